// The paged R-tree index file.

#include "gis/core/GisRTree.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "gis/core/GisResource.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Streams.h"

namespace {

constexpr int OFF_MAGIC = 0;
constexpr int OFF_VERSION = 4;
constexpr int OFF_SUBVERSION = 8;
constexpr int OFF_TITLE = 12;
constexpr int OFF_MARKER = 268;
constexpr int OFF_PAGES = 272;
constexpr int OFF_ENTRIES = 276;
constexpr int OFF_FREE = 280;
constexpr int OFF_ROOT = 284;
constexpr int ENTRY_SIZE = 36;
constexpr int NODE_HEADER = 8;
// The kind of a free page's copy in memory (an in-memory index): its count
// holds the next free page.
constexpr int32_t kFreeNode = -1;
const char TITLE[] = "Vornakel QZ6 RTree";

void PutU32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    p[k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k)
    v |= static_cast<uint32_t>(p[k]) << (8 * k);
  return v;
}
void PutDouble(uint8_t* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  for (int k = 0; k < 8; ++k)
    p[k] = static_cast<uint8_t>(u >> (8 * k));
}
double GetDouble(const uint8_t* p) {
  uint64_t u = 0;
  for (int k = 0; k < 8; ++k)
    u |= static_cast<uint64_t>(p[k]) << (8 * k);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

TGIS_Extent UnionOf(const TGIS_RTreeEntry* entries, int count) {
  TGIS_Extent u = entries[0].Extent;
  for (int k = 1; k < count; ++k)
    u = GisExtentUnion(u, entries[k].Extent);
  return u;
}

TGIS_Extent UnionOf(const TGIS_RTreePage& page) {
  return UnionOf(page.Entries, page.Count);
}

// Every stored extent is widened against rounding: the lower edges down and
// the upper edges up by |min(1e-12, v * 1e-12)|, v being the edge itself.
TGIS_Extent Widened(const TGIS_Extent& extent) {
  auto widen = [](double v) { return std::fabs(std::min(1e-12, v * 1e-12)); };
  return {extent.XMin - widen(extent.XMin), extent.YMin - widen(extent.YMin),
          extent.XMax + widen(extent.XMax), extent.YMax + widen(extent.YMax)};
}

// Meets (touching counts), as GisIsExtentIntersecting, written out for the
// search loop.
inline bool Meets(const TGIS_Extent& a, const TGIS_Extent& b) {
  return a.XMin <= b.XMax && a.XMax >= b.XMin && a.YMin <= b.YMax && a.YMax >= b.YMin;
}

// ---- packing a whole set of entries
// Sort-tile-recursive: the entries of one level, sorted by the x of their
// centres, are cut into vertical slices of whole pages; each slice, sorted by
// the y of the centres, fills its pages in turn. The pages' covers are the
// entries of the level above, packed the same way, up to a single root.

double CentreX(const TGIS_RTreeEntry& e) {
  return e.Extent.XMin / 2 + e.Extent.XMax / 2;
}
double CentreY(const TGIS_RTreeEntry& e) {
  return e.Extent.YMin / 2 + e.Extent.YMax / 2;
}

/// Orders one level's entries into pages of `capacity`; returns the page
/// sizes in order.
std::vector<int> TileLevel(std::vector<TGIS_RTreeEntry>& level, int capacity) {
  const std::size_t n = level.size();
  const std::size_t pages = (n + std::size_t(capacity) - 1) / std::size_t(capacity);
  std::size_t slices = std::size_t(std::ceil(std::sqrt(double(pages))));
  if (slices == 0) slices = 1;
  const std::size_t perSlice = std::size_t(capacity) * ((pages + slices - 1) / slices);
  // By the centres along one axis, then along the other, then by reference.
  auto centresBefore = [](int axis) {
    return [axis](const TGIS_RTreeEntry& a, const TGIS_RTreeEntry& b) {
      const double a0 = axis == 0 ? CentreX(a) : CentreY(a);
      const double b0 = axis == 0 ? CentreX(b) : CentreY(b);
      if (a0 != b0) return a0 < b0;
      const double a1 = axis == 0 ? CentreY(a) : CentreX(a);
      const double b1 = axis == 0 ? CentreY(b) : CentreX(b);
      if (a1 != b1) return a1 < b1;
      return a.Ref < b.Ref;
    };
  };
  const auto byX = centresBefore(0), byY = centresBefore(1);
  std::sort(level.begin(), level.end(), byX);
  std::vector<int> sizes;
  sizes.reserve(pages);
  for (std::size_t from = 0; from < n; from += perSlice) {
    const std::size_t to = std::min(n, from + perSlice);
    std::sort(level.begin() + std::ptrdiff_t(from), level.begin() + std::ptrdiff_t(to), byY);
    for (std::size_t at = from; at < to; at += std::size_t(capacity))
      sizes.push_back(int(std::min(to - at, std::size_t(capacity))));
  }
  return sizes;
}

// ---- choosing the halves of a split
// The entries of a full page are sorted along one axis (by their lower, then
// by their upper edge) and cut in two; the axis is the one whose cuts have the
// least total perimeter, the cut along it the one whose halves overlap least
// (then cover the least area). Each half keeps at least kMinFill entries.

constexpr int kMinFill = 5;

struct TBox {
  double lo[2], hi[2];
};

TBox BoxOf(const TGIS_Extent& e) {
  return {{e.XMin, e.YMin}, {e.XMax, e.YMax}};
}

TBox Cover(const TBox& a, const TBox& b) {
  return {{std::min(a.lo[0], b.lo[0]), std::min(a.lo[1], b.lo[1])},
          {std::max(a.hi[0], b.hi[0]), std::max(a.hi[1], b.hi[1])}};
}

double Perimeter(const TBox& b) {
  return (b.hi[0] - b.lo[0]) + (b.hi[1] - b.lo[1]);
}

double Area(const TBox& b) {
  return (b.hi[0] - b.lo[0]) * (b.hi[1] - b.lo[1]);
}

double OverlapArea(const TBox& a, const TBox& b) {
  const double w = std::min(a.hi[0], b.hi[0]) - std::max(a.lo[0], b.lo[0]);
  const double h = std::min(a.hi[1], b.hi[1]) - std::max(a.lo[1], b.lo[1]);
  return w > 0 && h > 0 ? w * h : 0;
}

constexpr int kFull = TGIS_RTreePage::MaxEntries;

// The entries in one sort order, with the covers of every head and tail.
struct TSortedEntries {
  int order[kFull];
  TBox head[kFull], tail[kFull]; // head[k]: entries 0..k, tail[k]: entries k..end

  TSortedEntries(const TGIS_RTreePage& page, int axis, bool byUpper) {
    TBox boxes[kFull];
    for (int k = 0; k < kFull; ++k) {
      order[k] = k;
      boxes[k] = BoxOf(page.Entries[k].Extent);
    }
    std::stable_sort(order, order + kFull, [&](int a, int b) {
      const TBox &p = boxes[a], &q = boxes[b];
      return byUpper ? std::pair(p.hi[axis], p.lo[axis]) < std::pair(q.hi[axis], q.lo[axis])
                     : std::pair(p.lo[axis], p.hi[axis]) < std::pair(q.lo[axis], q.hi[axis]);
    });
    head[0] = boxes[order[0]];
    for (int k = 1; k < kFull; ++k)
      head[k] = Cover(head[k - 1], boxes[order[k]]);
    tail[kFull - 1] = boxes[order[kFull - 1]];
    for (int k = kFull - 2; k >= 0; --k)
      tail[k] = Cover(tail[k + 1], boxes[order[k]]);
  }
  // Cut before entry k: the first half holds k entries.
  double Margins() const {
    double sum = 0;
    for (int k = kMinFill; k <= kFull - kMinFill; ++k)
      sum += Perimeter(head[k - 1]) + Perimeter(tail[k]);
    return sum;
  }
};

struct TSplitChoice {
  int order[kFull];
  int cut = kFull / 2;
};

TSplitChoice ChooseSplit(const TGIS_RTreePage& page) {
  const TSortedEntries sorts[2][2] = {{{page, 0, false}, {page, 0, true}},
                                      {{page, 1, false}, {page, 1, true}}};
  const int axis =
      sorts[1][0].Margins() + sorts[1][1].Margins() < sorts[0][0].Margins() + sorts[0][1].Margins()
          ? 1
          : 0;
  // Least overlap, then least area, then the halves nearest in size; areas
  // that differ in their last bits only (the entries are widened a little)
  // count as equal.
  struct TCost {
    double overlap, area;
    int imbalance;
    bool operator<(const TCost& o) const {
      auto near = [](double a, double b) {
        return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
      };
      if (!near(overlap, o.overlap)) return overlap < o.overlap;
      if (!near(area, o.area)) return area < o.area;
      return imbalance < o.imbalance;
    }
  };
  TSplitChoice best;
  TCost bestCost{};
  bool found = false;
  for (const TSortedEntries& sorted : sorts[axis])
    for (int k = kMinFill; k <= kFull - kMinFill; ++k) {
      const TCost cost{OverlapArea(sorted.head[k - 1], sorted.tail[k]),
                       Area(sorted.head[k - 1]) + Area(sorted.tail[k]), std::abs(2 * k - kFull)};
      if (found && !(cost < bestCost)) continue;
      found = true;
      bestCost = cost;
      std::copy(sorted.order, sorted.order + kFull, best.order);
      best.cut = k;
    }
  return best;
}

// The child of an internal page a new entry goes to: just above the leaves,
// the one whose overlap with its siblings grows least, then the one that
// grows least, then the smallest; higher up the one that grows least, then
// the smallest (weighing the overlaps there costs much and gains little).
int ChooseChild(const TGIS_RTreePage& page, const TGIS_Extent& extent, bool leavesBelow) {
  TBox boxes[TGIS_RTreePage::MaxEntries];
  for (int k = 0; k < page.Count; ++k)
    boxes[k] = BoxOf(page.Entries[k].Extent);
  const TBox added = BoxOf(extent);
  int best = 0;
  double leastOverlap = 0, leastGrowth = 0, leastArea = 0;
  for (int k = 0; k < page.Count; ++k) {
    const TBox grown = Cover(boxes[k], added);
    const double area = Area(boxes[k]);
    const double growth = Area(grown) - area;
    double overlap = 0;
    if (growth > 0 && leavesBelow)
      for (int j = 0; j < page.Count; ++j)
        if (j != k) overlap += OverlapArea(grown, boxes[j]) - OverlapArea(boxes[k], boxes[j]);
    if (k == 0 || overlap < leastOverlap ||
        (overlap == leastOverlap &&
         (growth < leastGrowth || (growth == leastGrowth && area < leastArea)))) {
      best = k;
      leastOverlap = overlap;
      leastGrowth = growth;
      leastArea = area;
    }
  }
  return best;
}

int FindRef(const TGIS_RTreePage& page, int32_t ref) {
  for (int k = 0; k < page.Count; ++k)
    if (page.Entries[k].Ref == ref) return k;
  return -1;
}

} // namespace

// ------------------------------------------------------------------ storage

/// Where the pages live: a file or a memory block.
class T_RTreeStorage {
public:
  virtual ~T_RTreeStorage() = default;
  /// Bytes transferred; fewer than asked at the end or on an error.
  virtual int64_t Read(int64_t offset, void* buffer, int64_t count) = 0;
  virtual int64_t Write(int64_t offset, const void* buffer, int64_t count) = 0;
  virtual int64_t Size() = 0;
  /// Cuts the storage to 0 bytes; false when that failed.
  virtual bool Truncate() = 0;
  /// False when the node pages live only in memory (TGIS_RTree's copies):
  /// their bytes are then neither encoded nor kept, only counted.
  virtual bool KeepsNodePages() const { return true; }
  /// The storage's size and modification time (nanoseconds) as they are
  /// now; what another program's write changes.
  virtual std::pair<int64_t, int64_t> Stamp() { return {Size(), 0}; }
  /// Takes (shared or exclusive) an advisory lock on bytes of the file,
  /// waiting up to `waitMs`; false when another opener kept it that long.
  /// Storage that cannot be shared, or a file system without such locks,
  /// grants every lock.
  virtual bool Lock(int64_t, bool, uint32_t) { return true; }
  virtual void Unlock(int64_t) noexcept {}
  /// Moves the modification time on, past `after`, so that every commit
  /// shows as a change of it.
  virtual void Touch(int64_t) {}
};

namespace {

/// The header page of an in-memory index; the node pages and the free
/// list live in TGIS_RTree's copies, and only their extent is counted here.
class T_MemoryStorage : public T_RTreeStorage {
public:
  int64_t Read(int64_t offset, void* buffer, int64_t count) override {
    const int64_t held = std::min<int64_t>(size_, TGIS_RTree::PageSize);
    if (offset < 0 || offset >= held) return 0;
    int64_t n = std::min<int64_t>(count, held - offset);
    std::memcpy(buffer, header_ + offset, static_cast<size_t>(n));
    return n;
  }
  int64_t Write(int64_t offset, const void* buffer, int64_t count) override {
    if (offset < 0 || count < 0) return 0;
    if (offset < TGIS_RTree::PageSize)
      std::memcpy(header_ + offset, buffer,
                  static_cast<size_t>(std::min<int64_t>(count, TGIS_RTree::PageSize - offset)));
    size_ = std::max(size_, offset + count);
    return count;
  }
  int64_t Size() override { return size_; }
  bool Truncate() override {
    size_ = 0;
    return true;
  }
  bool KeepsNodePages() const override { return false; }

private:
  uint8_t header_[TGIS_RTree::PageSize] = {};
  int64_t size_ = 0;
};

class T_FileStorage : public T_RTreeStorage {
public:
  T_FileStorage(int fd, bool writable) : file_(fd), writable_(writable) {
    size_ = std::max<int64_t>(file_.Seek(0, soEnd), 0);
  }
  ~T_FileStorage() override { CloseFile(file_.Handle()); } // also releases the lock

  int64_t Read(int64_t offset, void* buffer, int64_t count) override {
    return file_.ReadAt(buffer, count, offset);
  }
  int64_t Write(int64_t offset, const void* buffer, int64_t count) override {
    if (!writable_) return 0;
    const int64_t done = file_.WriteAt(buffer, count, offset);
    if (offset + done > size_) size_ = offset + done;
    return done;
  }
  int64_t Size() override {
    if (!writable_) { // another process may be writing it
      const int64_t size = file_.Seek(0, soEnd);
      if (size >= 0) size_ = size;
    }
    return size_;
  }
  bool Truncate() override {
    if (!writable_) return false;
    try {
      file_.SetSize(0);
    } catch (const EStreamError&) {
      return false;
    }
    size_ = 0;
    return true;
  }
  std::pair<int64_t, int64_t> Stamp() override {
    int64_t size = -1, modified = -1;
    if (!GetFileHandleStamp(file_.Handle(), size, modified)) return {-1, -1};
    return {size, modified};
  }
  bool Lock(int64_t offset, bool exclusive, uint32_t waitMs) override {
    if (LockFileRange(file_.Handle(), offset, 1, exclusive, waitMs)) return true;
    return GetLastError() != EBUSY; // no such locks here: as before, unlocked
  }
  void Unlock(int64_t offset) noexcept override { UnlockFileRange(file_.Handle(), offset, 1); }
  void Touch(int64_t after) override {
    AdvanceFileHandleModified(file_.Handle(), after); // a failure leaves the write's own time
  }

private:
  THandleStream file_;
  bool writable_;
  int64_t size_ = 0;
};

} // namespace

// ------------------------------------------------------------ sharing
// A writer and the read-only openers of one file take turns through two
// advisory locks on bytes far beyond any page. The writer holds the change
// lock exclusively from its first write after a commit until the next
// commit is on disk; a reader holds it shared while it reads the header and
// walks a search, so it sees committed pages only. To take the change lock
// either side first passes the turnstile (the writer exclusively, a reader
// shared): a reader waiting for a change to end holds the turnstile and so
// keeps the writer's next change back until its search is done, and a writer
// waiting for searches to end keeps new readers back. Every wait is bounded;
// a lock not granted in time raises 0031 (a reader, after 2 s) or 0032 (the
// writer, after 10 s) with the code EBUSY.

namespace {

constexpr int64_t kTurnstileLock = INT64_MAX - 64;
constexpr int64_t kChangeLock = kTurnstileLock + 1;
// A reader waits for one change of the writer (a change runs from the first
// write after a commit to the next commit, which the vector layer may hold
// open while it edits); the writer waits for searches under way.
constexpr uint32_t kReaderWaitMs = 2000;
constexpr uint32_t kWriterWaitMs = 10000;

/// A reader's turn: the change lock held shared for the lifetime.
class T_ReadTurn {
public:
  T_ReadTurn(T_RTreeStorage& storage, const std::string& path) : storage_(storage) {
    if (!storage_.Lock(kTurnstileLock, false, kReaderWaitMs))
      throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path, EBUSY);
    const bool held = storage_.Lock(kChangeLock, false, kReaderWaitMs);
    storage_.Unlock(kTurnstileLock);
    if (!held) throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path, EBUSY);
  }
  ~T_ReadTurn() { storage_.Unlock(kChangeLock); }
  T_ReadTurn(const T_ReadTurn&) = delete;
  T_ReadTurn& operator=(const T_ReadTurn&) = delete;

private:
  T_RTreeStorage& storage_;
};

} // namespace

void TGIS_RTree::BeginChange() {
  if (changing_ || readOnly_ || !storage_) return;
  if (!storage_->Lock(kTurnstileLock, true, kWriterWaitMs))
    throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path_, EBUSY);
  const bool held = storage_->Lock(kChangeLock, true, kWriterWaitMs);
  storage_->Unlock(kTurnstileLock);
  if (!held) throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path_, EBUSY);
  changing_ = true;
  changeBase_ = storage_->Stamp().second;
}

void TGIS_RTree::EndChange() noexcept {
  if (!changing_) return;
  changing_ = false;
  try {
    storage_->Touch(changeBase_);
  } catch (...) {
  }
  storage_->Unlock(kChangeLock);
}

int64_t TGIS_RTree::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  BeginChange();
  return storage_->Write(offset, buffer, count);
}

// ---------------------------------------------------------------- lifecycle

TGIS_RTree::TGIS_RTree(const std::string& path) : path_(path) {
  Open();
}

TGIS_RTree::~TGIS_RTree() {
  Close();
}

void TGIS_RTree::Close() noexcept {
  if (!storage_) return;
  try {
    WriteHeader();
  } catch (...) {
    // A header that cannot be written leaves the file inconsistent on disk
    // (its marker is 0 while it is modified): it is rebuilt on the next open.
  }
  storage_.reset(); // closing the file lets go of its locks
  changing_ = false;
  ForgetAllNodes();
}

void TGIS_RTree::Renew() {
  static std::atomic<uint64_t> last{0};
  generation_ = ++last;
}

void TGIS_RTree::Open() {
  Renew();
  readOnly_ = false;
  headerModified_ = false;
  std::memset(header_, 0, sizeof header_);
  // A walk detached before a Clear goes on over what it took.
  search_.depth = 0;
  work_.depth = 0;
  ForgetAllNodes();

  bool fresh = false;
  if (path_.empty()) {
    storage_ = std::make_unique<T_MemoryStorage>();
    timeStamp_ = Now();
    fresh = true;
  } else {
    std::string file = ExpandFileName(path_);
    // A new file is created only where none exists, so that a file another
    // opener made in the meantime is opened rather than emptied. An existing
    // one is written in place only when it is a regular file at this name
    // (never through a link); a FIFO or a device is refused at once.
    int fd = CreateNewFile(file);
    if (fd >= 0) {
      TryLockFileExclusively(fd);
      storage_ = std::make_unique<T_FileStorage>(fd, true);
      timeStamp_ = Now();
      fresh = true;
    } else {
      if (GetLastError() != EEXIST) throw EGIS_Exception("RTIndex:%s", path_);
      timeStamp_ = FileAge(file);
      fd = OpenRegularFile(file, ofReadWrite | ofNoFollow);
      if (fd >= 0 && TryLockFileExclusively(fd)) {
        storage_ = std::make_unique<T_FileStorage>(fd, true);
      } else {
        CloseFile(fd);
        fd = OpenRegularFile(file, ofRead);
        if (fd < 0) throw EGIS_Exception("RTIndex:%s", path_);
        storage_ = std::make_unique<T_FileStorage>(fd, false);
        readOnly_ = true;
      }
    }
  }

  if (fresh) InitHeader();
  // A reader reads the header between a writer's changes.
  std::optional<T_ReadTurn> turn;
  if (readOnly_) {
    turn.emplace(*storage_, path_);
    seen_ = storage_->Stamp();
  }
  try {
    ReadHeader();
  } catch (const EAbort&) {
    if (readOnly_) throw; // cannot be rebuilt
    timeStamp_ = Now();
    InitHeader();
    ReadHeader();
  }
}

void TGIS_RTree::RefreshIfCommitted() {
  if (!readOnly_ || !storage_) return;
  const std::pair<int64_t, int64_t> now = storage_->Stamp();
  uint8_t header[PageSize];
  if (storage_->Read(0, header, PageSize) < PageSize) throw EGIS_Exception("RTIndex:%s", path_);
  if (now == seen_ && std::memcmp(header, header_, PageSize) == 0) return;
  // Another program changed the file: every page is read afresh, under the
  // header as it is now.
  seen_ = now;
  Renew();
  ForgetAllNodes();
  try {
    ReadHeader();
  } catch (const EAbort&) {
    throw EGIS_Exception("RTIndex:%s", path_);
  }
}

void TGIS_RTree::ReadHeader() {
  int64_t size = storage_->Size();
  if (size == 0) Abort(); // a run died between truncation and a new header: rebuild
  if (storage_->Read(0, header_, PageSize) < PageSize) throw EGIS_Exception("RTIndex:%s", path_);
  headerModified_ = false;
  if (GetU32(header_ + OFF_MAGIC) != Magic || size < 2 * PageSize || size % PageSize != 0)
    throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, path_);
  if (HeaderInt(OFF_VERSION) >= 7) throw EGIS_Exception(GIS_RS_ERR_FILENEWERVERSION, path_);
  if (HeaderInt(OFF_VERSION) < Version || HeaderInt(OFF_SUBVERSION) < SubVersion) {
    if (!readOnly_) {
      BeginChange();
      storage_->Truncate(); // a failure is ignored
    }
    ForgetAllNodes();
    Abort();
  }
  if (HeaderInt(OFF_MARKER) == 0) {
    if (!readOnly_) BeginChange();
    if (readOnly_ || !storage_->Truncate())
      throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path_, readOnly_ ? EACCES : errno);
    ForgetAllNodes();
    Abort();
  }
  // The fields every later step trusts. Without free pages the pages in use
  // are exactly 0 .. count - 1, so the root lies below the count (a new page
  // is taken at the count and must not be a live one).
  int64_t pages = FilePages();
  int32_t used = HeaderInt(OFF_PAGES), root = HeaderInt(OFF_ROOT), free = HeaderInt(OFF_FREE);
  if (used < 2 || used > pages || root < 1 || root >= pages || free < 0 || free >= pages ||
      free == root || (free == 0 && root >= used) || HeaderInt(OFF_ENTRIES) < 0)
    RaiseDamaged();
}

void TGIS_RTree::InitHeader() {
  std::memset(header_, 0, sizeof header_);
  headerModified_ = true;
  AllocPage(false);
  PutU32(header_ + OFF_MAGIC, Magic);
  SetHeaderInt(OFF_VERSION, Version);
  SetHeaderInt(OFF_SUBVERSION, SubVersion);
  std::memcpy(header_ + OFF_TITLE, TITLE, sizeof TITLE - 1);
  SetHeaderInt(OFF_MARKER, 0);
  SetHeaderInt(OFF_PAGES, 1);
  SetHeaderInt(OFF_ENTRIES, 0);
  SetHeaderInt(OFF_FREE, 0);
  AllocPage(true);
  MarkConsistent();
}

int32_t TGIS_RTree::HeaderInt(int offset) const {
  return static_cast<int32_t>(GetU32(header_ + offset));
}

void TGIS_RTree::SetHeaderInt(int offset, int32_t value) {
  // An unchanged value leaves the file alone (its modification time too).
  if (HeaderInt(offset) == value) return;
  PutU32(header_ + offset, static_cast<uint32_t>(value));
  headerModified_ = true;
}

int32_t TGIS_RTree::PageCount() const {
  return HeaderInt(OFF_PAGES);
}
int32_t TGIS_RTree::EntryCount() const {
  return HeaderInt(OFF_ENTRIES);
}
int32_t TGIS_RTree::FreeListHead() const {
  return HeaderInt(OFF_FREE);
}
int32_t TGIS_RTree::RootPage() const {
  return HeaderInt(OFF_ROOT);
}

void TGIS_RTree::WriteHeader() {
  if (!headerModified_ || readOnly_ || !storage_) return;
  if (WriteAt(0, header_, PageSize) < PageSize) throw EGIS_Exception("RTIndex:%s", path_);
  headerModified_ = false;
}

void TGIS_RTree::MarkModified() {
  // A change refused by the readers' lock leaves the header as it was.
  BeginChange();
  SetHeaderInt(OFF_MARKER, 0);
  WriteHeader();
}

void TGIS_RTree::MarkConsistent() {
  SetHeaderInt(OFF_MARKER, ConsistentMarker);
  WriteHeader();
  EndChange(); // the commit is on disk: readers may look
}

bool TGIS_RTree::IsEmpty() const {
  return HeaderInt(OFF_ENTRIES) < 1;
}

void TGIS_RTree::Commit(bool flag) {
  if (flag && !readOnly_) MarkConsistent();
}

void TGIS_RTree::Clear() {
  if (IsEmpty() || readOnly_) return;
  DetachSearch();
  MarkConsistent();
  Close();
  if (!path_.empty() && !DeleteFile(ExpandFileName(path_))) path_.clear();
  Open();
}

// ------------------------------------------------------------------- pages

int64_t TGIS_RTree::FilePages() const {
  return storage_->Size() / PageSize;
}

void TGIS_RTree::RaisePageError() {
  if (!readOnly_) {
    try {
      MarkModified();
    } catch (...) {
    }
  }
  throw EGIS_Exception("RTIndex:%s", path_);
}

void TGIS_RTree::RaiseDamaged() {
  RaisePageError();
}

TGIS_RTree::TNode& TGIS_RTree::NodeSlot(int32_t n) {
  const std::size_t chunk = std::size_t(n / NodesPerChunk);
  if (chunk >= nodes_.size()) nodes_.resize(chunk + 1);
  if (!nodes_[chunk]) {
    // A read-only index reads its pages again when needed: past its bound
    // it lets go of every chunk but those of the running walk's path.
    if (readOnly_ && liveChunks_ >= ReadOnlyCacheChunks) ForgetUnpinnedNodes();
    nodes_[chunk] = std::make_unique<TNode[]>(NodesPerChunk);
    ++liveChunks_;
  }
  return nodes_[chunk][n % NodesPerChunk];
}

void TGIS_RTree::ForgetAllNodes() {
  nodes_.clear();
  liveChunks_ = 0;
}

void TGIS_RTree::ForgetUnpinnedNodes() {
  std::vector<bool> pinned(nodes_.size(), false);
  for (const SearchState* s : {&search_, &work_})
    for (std::size_t k = 0; k < s->depth; ++k)
      if (const std::size_t c = std::size_t(s->levels[k].page / NodesPerChunk); c < pinned.size())
        pinned[c] = true;
  for (std::size_t c = 0; c < nodes_.size(); ++c)
    if (nodes_[c] && !pinned[c]) {
      nodes_[c].reset();
      --liveChunks_;
    }
}

void TGIS_RTree::ForgetNode(int32_t n) {
  const std::size_t chunk = std::size_t(n / NodesPerChunk);
  if (chunk < nodes_.size() && nodes_[chunk]) nodes_[chunk][n % NodesPerChunk].Kind = 0;
}

void TGIS_RTree::CheckChildren(const TNode& node, int32_t n) {
  if (node.Kind != 1) return;
  // Without free pages every live page lies below the page count.
  const int64_t limit = HeaderInt(OFF_FREE) == 0 ? HeaderInt(OFF_PAGES) : FilePages();
  for (int k = 0; k < node.Count; ++k) {
    const int32_t ref = node.Entries[k].Ref;
    if (ref <= 0 || ref >= limit || ref == n) RaiseDamaged();
  }
}

const TGIS_RTree::TNode& TGIS_RTree::LoadNode(int32_t n) {
  if (n <= 0) RaiseDamaged();
  const std::size_t chunk = std::size_t(n / NodesPerChunk);
  if (chunk < nodes_.size() && nodes_[chunk]) {
    const TNode& known = nodes_[chunk][n % NodesPerChunk];
    if (known.Kind > 0) return known;
  }
  if (n >= FilePages()) RaiseDamaged();
  uint8_t raw[PageSize];
  if (storage_->Read(static_cast<int64_t>(n) * PageSize, raw, PageSize) < PageSize)
    RaisePageError();
  TNode node;
  node.Kind = static_cast<int32_t>(GetU32(raw));
  node.Count = static_cast<int32_t>(GetU32(raw + 4));
  if ((node.Kind != 1 && node.Kind != 2) || node.Count < 0 ||
      node.Count > TGIS_RTreePage::MaxAtRest || (node.Kind == 1 && node.Count == 0))
    RaiseDamaged();
  for (int k = 0; k < node.Count; ++k) {
    const uint8_t* e = raw + NODE_HEADER + k * ENTRY_SIZE;
    TGIS_RTreeEntry& entry = node.Entries[k];
    entry.Extent.XMin = GetDouble(e);
    entry.Extent.YMin = GetDouble(e + 8);
    entry.Extent.XMax = GetDouble(e + 16);
    entry.Extent.YMax = GetDouble(e + 24);
    entry.Ref = static_cast<int32_t>(GetU32(e + 32));
  }
  CheckChildren(node, n);
  TNode& slot = NodeSlot(n);
  slot = node;
  return slot;
}

void TGIS_RTree::ReadPage(TGIS_RTreePage& page, int32_t n) {
  SK_ASSERT(n > 0, "Assertion failure", "GisRTree", __LINE__);
  const TNode& node = LoadNode(n);
  // The page count and the free list change with every edit: the children
  // are checked against them as they are now.
  CheckChildren(node, n);
  page.Kind = node.Kind;
  page.Count = node.Count;
  std::copy(node.Entries, node.Entries + node.Count, page.Entries);
  page.PageNo = n;
}

namespace {

void EncodePage(uint8_t* raw, int32_t kind, int32_t count, const TGIS_RTreeEntry* entries) {
  std::memset(raw, 0, TGIS_RTree::PageSize);
  PutU32(raw, static_cast<uint32_t>(kind));
  PutU32(raw + 4, static_cast<uint32_t>(count));
  for (int k = 0; k < count && k < TGIS_RTreePage::MaxEntries; ++k) {
    uint8_t* e = raw + NODE_HEADER + k * ENTRY_SIZE;
    const TGIS_RTreeEntry& entry = entries[k];
    PutDouble(e, entry.Extent.XMin);
    PutDouble(e + 8, entry.Extent.YMin);
    PutDouble(e + 16, entry.Extent.XMax);
    PutDouble(e + 24, entry.Extent.YMax);
    PutU32(e + 32, static_cast<uint32_t>(entry.Ref));
  }
}

} // namespace

void TGIS_RTree::WritePage(const TGIS_RTreePage& page) {
  SK_ASSERT(page.PageNo > 0, "Assertion failure", "GisRTree", __LINE__);
  uint8_t raw[PageSize];
  const bool encode = storage_->KeepsNodePages();
  if (encode) EncodePage(raw, page.Kind, page.Count, page.Entries);
  // Until the page is written whole, memory holds no copy of it.
  ForgetNode(page.PageNo);
  if (WriteAt(static_cast<int64_t>(page.PageNo) * PageSize, raw, PageSize) < PageSize)
    throw EGIS_Exception("RTIndex:%s", path_);
  if (page.Count > TGIS_RTreePage::MaxAtRest) return; // read back (and refused) when needed
  TNode& slot = NodeSlot(page.PageNo);
  slot.Kind = page.Kind;
  slot.Count = page.Count;
  std::copy(page.Entries, page.Entries + page.Count, slot.Entries);
}

void TGIS_RTree::WriteNodes(const TNode* nodes, int32_t first, int32_t count) {
  // A few hundred pages at a time, in one write each.
  constexpr int32_t kBatch = 256;
  const bool encode = storage_->KeepsNodePages();
  std::vector<uint8_t> raw(encode ? std::size_t(std::min(count, kBatch)) * PageSize : PageSize);
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(kBatch, count - done);
    for (int32_t k = 0; k < n; ++k) {
      const TNode& node = nodes[done + k];
      if (encode)
        EncodePage(raw.data() + std::size_t(k) * PageSize, node.Kind, node.Count, node.Entries);
      ForgetNode(first + done + k);
    }
    const int64_t bytes = int64_t(n) * PageSize;
    if (WriteAt(int64_t(first + done) * PageSize, raw.data(), bytes) < bytes)
      throw EGIS_Exception("RTIndex:%s", path_);
    for (int32_t k = 0; k < n; ++k)
      NodeSlot(first + done + k) = nodes[done + k];
    done += n;
  }
}

int32_t TGIS_RTree::AllocPage(bool makeRoot) {
  SetHeaderInt(OFF_PAGES, HeaderInt(OFF_PAGES) + 1);
  int32_t n;
  int32_t head = HeaderInt(OFF_FREE);
  if (head != 0) {
    n = head;
    int32_t nextHead = 0;
    if (n >= FilePages()) RaiseDamaged();
    if (storage_->KeepsNodePages()) {
      uint8_t next[4];
      if (storage_->Read(static_cast<int64_t>(n) * PageSize, next, 4) < 4) RaiseDamaged();
      nextHead = static_cast<int32_t>(GetU32(next));
    } else {
      const TNode& free = NodeSlot(n);
      if (free.Kind != kFreeNode) RaiseDamaged();
      nextHead = free.Count;
    }
    if (nextHead < 0 || nextHead >= FilePages() || nextHead == n) RaiseDamaged();
    SetHeaderInt(OFF_FREE, nextHead);
  } else {
    // A fresh page is always written where it belongs, also when the file
    // runs on beyond its pages in use.
    n = HeaderInt(OFF_PAGES) - 1;
    uint8_t raw[PageSize] = {};
    PutU32(raw, 2);
    ForgetNode(n);
    if (WriteAt(static_cast<int64_t>(n) * PageSize, raw, PageSize) < PageSize)
      throw EGIS_Exception("RTIndex:%s", path_);
    if (n > 0) {
      TNode& slot = NodeSlot(n);
      slot.Kind = 2;
      slot.Count = 0;
    }
  }
  if (makeRoot) SetHeaderInt(OFF_ROOT, n);
  MarkModified();
  return n;
}

void TGIS_RTree::FreePage(int32_t n) {
  SK_ASSERT(n > 0, "Assertion failure", "GisRTree", __LINE__);
  uint8_t raw[PageSize] = {};
  PutU32(raw, static_cast<uint32_t>(HeaderInt(OFF_FREE)));
  ForgetNode(n);
  if (WriteAt(static_cast<int64_t>(n) * PageSize, raw, PageSize) < PageSize)
    throw EGIS_Exception("RTIndex:%s", path_);
  if (!storage_->KeepsNodePages()) {
    TNode& slot = NodeSlot(n);
    slot.Kind = kFreeNode;
    slot.Count = HeaderInt(OFF_FREE);
  }
  SetHeaderInt(OFF_FREE, n);
  SetHeaderInt(OFF_PAGES, HeaderInt(OFF_PAGES) - 1);
}

// ------------------------------------------------------------------ insert

void TGIS_RTree::Insert(const TGIS_Extent& extent, int32_t uid) {
  if (readOnly_) return;
  DetachSearch();
  Renew();
  if (HeaderInt(OFF_MARKER) != 0) MarkModified(); // inconsistent on disk before any page changes

  TGIS_RTreeEntry entry;
  entry.Extent = Widened(extent);
  entry.Ref = uid;

  TGIS_RTreePage& page = page_;
  page.Parents.clear();
  ReadPage(page, HeaderInt(OFF_ROOT));
  while (page.Kind == 1) {
    if (page.Parents.size() >= MaxDepth) RaiseDamaged();
    page.Parents.push_back(page.PageNo);
    const bool leavesBelow = LoadNode(page.Entries[0].Ref).Kind == 2;
    ReadPage(page, page.Entries[ChooseChild(page, entry.Extent, leavesBelow)].Ref);
  }

  int at = page.Count;
  for (int k = 0; k < page.Count; ++k)
    if (GisIsExtentInside(entry.Extent, page.Entries[k].Extent)) {
      at = k;
      break;
    }
  SK_ASSERT(page.Count < TGIS_RTreePage::MaxEntries, "Assertion failure", "GisRTree", __LINE__);
  for (int k = page.Count; k > at; --k)
    page.Entries[k] = page.Entries[k - 1];
  page.Entries[at] = entry;
  ++page.Count;

  if (page.Count == TGIS_RTreePage::MaxEntries) {
    SplitPage(page);
  } else {
    WritePage(page);
    AdjustPath(page);
  }
  SetHeaderInt(OFF_ENTRIES, HeaderInt(OFF_ENTRIES) + 1);
  MarkModified();
}

bool TGIS_RTree::IsPristine() const {
  return HeaderInt(OFF_ENTRIES) == 0 && HeaderInt(OFF_PAGES) == 2 && HeaderInt(OFF_FREE) == 0 &&
         HeaderInt(OFF_ROOT) == 1;
}

void TGIS_RTree::InsertAll(std::vector<TGIS_RTreeEntry> entries) {
  if (readOnly_ || entries.empty()) return;
  if (!IsPristine() || entries.size() > std::size_t(INT32_MAX / 2)) {
    for (const TGIS_RTreeEntry& e : entries)
      Insert(e.Extent, e.Ref);
    return;
  }
  DetachSearch();
  Renew();
  MarkModified(); // inconsistent on disk before any page changes
  const int32_t count = static_cast<int32_t>(entries.size());
  for (TGIS_RTreeEntry& e : entries)
    e.Extent = Widened(e.Extent);
  // The pages go from page 1 (the empty root leaf's) on, level by level from
  // the leaves up; the last one written is the root.
  int32_t next = 1;
  std::vector<TNode> batch;
  int32_t batchFirst = next;
  auto flush = [&] {
    WriteNodes(batch.data(), batchFirst, static_cast<int32_t>(batch.size()));
    batchFirst += static_cast<int32_t>(batch.size());
    batch.clear();
  };
  std::vector<TGIS_RTreeEntry> level = std::move(entries);
  for (int32_t kind = 2;; kind = 1) {
    const std::vector<int> sizes = TileLevel(level, TGIS_RTreePage::MaxAtRest);
    std::vector<TGIS_RTreeEntry> above(sizes.size());
    std::size_t at = 0;
    for (std::size_t p = 0; p < sizes.size(); ++p) {
      TNode& node = batch.emplace_back();
      node.Kind = kind;
      node.Count = sizes[p];
      std::copy_n(level.begin() + std::ptrdiff_t(at), sizes[p], node.Entries);
      at += std::size_t(sizes[p]);
      above[p] = {UnionOf(node.Entries, node.Count), next++};
      if (batch.size() == 256) flush();
    }
    if (above.size() == 1) break;
    level = std::move(above);
  }
  if (!batch.empty()) flush();
  SetHeaderInt(OFF_PAGES, next); // the header and pages 1 .. next - 1
  SetHeaderInt(OFF_ENTRIES, count);
  SetHeaderInt(OFF_ROOT, next - 1);
  MarkModified();
}

void TGIS_RTree::SplitPage(TGIS_RTreePage& page) {
  SK_ASSERT(page.Count == TGIS_RTreePage::MaxEntries, "Assertion failure", "GisRTree", __LINE__);
  const TSplitChoice split = ChooseSplit(page);
  TGIS_RTreePage other;
  other.Kind = page.Kind;
  other.PageNo = AllocPage(false);
  other.Parents = page.Parents;
  TGIS_RTreeEntry all[TGIS_RTreePage::MaxEntries];
  std::copy(page.Entries, page.Entries + page.Count, all);
  for (int k = 0; k < split.cut; ++k)
    page.Entries[k] = all[split.order[k]];
  for (int k = split.cut; k < page.Count; ++k)
    other.Entries[k - split.cut] = all[split.order[k]];
  other.Count = page.Count - split.cut;
  page.Count = split.cut;
  WritePage(page);
  WritePage(other);

  TGIS_RTreeEntry r{UnionOf(page), page.PageNo};
  TGIS_RTreeEntry s{UnionOf(other), other.PageNo};

  if (page.Parents.empty()) {
    TGIS_RTreePage root;
    root.Kind = 1;
    root.Count = 2;
    root.Entries[0] = r;
    root.Entries[1] = s;
    root.PageNo = AllocPage(true);
    WritePage(root);
    return;
  }

  TGIS_RTreePage parent;
  parent.Parents = page.Parents;
  int32_t parentNo = parent.Parents.back();
  parent.Parents.pop_back();
  ReadPage(parent, parentNo);
  SK_ASSERT(parent.Kind == 1, "Assertion failure", "GisRTree", __LINE__);
  int at = FindRef(parent, page.PageNo);
  SK_ASSERT(at >= 0, "Assertion failure", "GisRTree", __LINE__);
  SK_ASSERT(parent.Count < TGIS_RTreePage::MaxEntries, "Assertion failure", "GisRTree", __LINE__);
  for (int k = parent.Count; k > at + 1; --k)
    parent.Entries[k] = parent.Entries[k - 1];
  parent.Entries[at] = r;
  parent.Entries[at + 1] = s;
  ++parent.Count;
  if (parent.Count == TGIS_RTreePage::MaxEntries) {
    SplitPage(parent); // writes the unions above on its way
  } else {
    WritePage(parent);
    AdjustPath(parent);
  }
}

void TGIS_RTree::AdjustPath(TGIS_RTreePage& page) {
  while (!page.Parents.empty() && page.Parents.back() != page.PageNo && page.Count > 0) {
    TGIS_Extent u = UnionOf(page);
    int32_t child = page.PageNo;
    int32_t parentNo = page.Parents.back();
    page.Parents.pop_back();
    ReadPage(page, parentNo);
    int at = FindRef(page, child);
    SK_ASSERT(at >= 0, "Assertion failure", "GisRTree", __LINE__);
    if (GisIsSameExtent(page.Entries[at].Extent, u)) break;
    page.Entries[at].Extent = u;
    WritePage(page);
  }
}

// ------------------------------------------------------------------ search

void TGIS_RTree::StartSearch(SearchState& s, const TGIS_Extent& extent, int32_t uid) {
  s.depth = 0;
  s.detached = false;
  s.rest.clear();
  s.restAt = 0;
  s.extent = extent;
  s.uid = uid;
  s.descents = 0;
  s.pageLimit = FilePages();
  PushSearchPage(s, HeaderInt(OFF_ROOT));
}

void TGIS_RTree::PushSearchPage(SearchState& s, int32_t n) {
  // In a sound tree every page is entered at most once per walk.
  if (s.depth > 0 && (++s.descents > s.pageLimit || s.depth >= MaxDepth)) RaiseDamaged();
  SK_ASSERT(n > 0, "Assertion failure", "GisRTree", __LINE__);
  s.levels[s.depth] = {&LoadNode(n), n, 0};
  ++s.depth;
}

// A depth-first walk: each level keeps the index of the next entry to look at
// in its page, and each page is entered once. Nothing changes the pages while
// a walk holds them (a change detaches the running search first).
template <class F> void TGIS_RTree::Walk(SearchState& s, F&& take) {
  const TGIS_Extent q = s.extent;
  while (s.depth > 0) {
    SearchState::TLevel& level = s.levels[s.depth - 1];
    const TNode& node = *level.node;
    int k = level.next;
    if (node.Kind == 2) {
      for (; k < node.Count; ++k) {
        const TGIS_RTreeEntry& e = node.Entries[k];
        if (!Meets(e.Extent, q) || (s.uid >= 0 && e.Ref != s.uid)) continue;
        if (!take(e.Ref)) {
          level.next = k + 1;
          return;
        }
      }
      --s.depth;
      continue;
    }
    while (k < node.Count && !Meets(node.Entries[k].Extent, q))
      ++k;
    if (k == node.Count) {
      --s.depth;
      continue;
    }
    level.next = k + 1;
    PushSearchPage(s, node.Entries[k].Ref);
  }
}

void TGIS_RTree::CollectEntered(const std::function<int(const TGIS_Extent&)>& enter,
                                std::vector<int32_t>& out) {
  search_.depth = 0; // nothing of the last walk stays pinned
  const auto collect = [&] {
    SearchState& s = search_;
    StartSearch(s, GisWholeWorldExtent(), -1);
    // Whether each level's page is taken whole.
    std::array<bool, MaxDepth + 1> whole{};
    while (s.depth > 0) {
      SearchState::TLevel& level = s.levels[s.depth - 1];
      const TNode& node = *level.node;
      if (node.Kind == 2) {
        for (int k = 0; k < node.Count; ++k)
          out.push_back(node.Entries[k].Ref);
        --s.depth;
        continue;
      }
      int k = level.next, how = 0;
      for (; k < node.Count; ++k)
        if ((how = whole[s.depth - 1] ? 2 : enter(node.Entries[k].Extent)) != 0) break;
      if (k == node.Count) {
        --s.depth;
        continue;
      }
      level.next = k + 1;
      PushSearchPage(s, node.Entries[k].Ref);
      whole[s.depth - 1] = how == 2;
    }
  };
  if (readOnly_ && !path_.empty()) {
    // One commit's pages, as FindFirst reads them.
    const T_ReadTurn turn(*storage_, path_);
    RefreshIfCommitted();
    collect();
    return;
  }
  collect();
}

void TGIS_RTree::DetachSearch() {
  SearchState& s = search_;
  if (s.detached || s.depth == 0) return;
  std::vector<int32_t> rest;
  Walk(s, [&](int32_t ref) {
    rest.push_back(ref);
    return true;
  });
  s.rest = std::move(rest);
  s.restAt = 0;
  s.detached = true;
}

int32_t TGIS_RTree::FindFirst(const TGIS_Extent& extent, int32_t uid) {
  search_.depth = 0; // nothing of the last walk stays pinned
  if (readOnly_ && !path_.empty()) {
    // A reader of a file another program may write walks the whole search
    // in one turn: the answer is that of one commit, and a caller that
    // leaves the walk unfinished holds no writer up.
    const T_ReadTurn turn(*storage_, path_);
    RefreshIfCommitted();
    StartSearch(search_, extent, uid);
    DetachSearch();
    return FindNext();
  }
  StartSearch(search_, extent, uid);
  return FindNext();
}

int32_t TGIS_RTree::FindNext() {
  int32_t found = -1;
  FindNext(&found, 1);
  return found;
}

std::size_t TGIS_RTree::FindNext(int32_t* out, std::size_t capacity) {
  SearchState& s = search_;
  if (s.detached) {
    const std::size_t n = std::min(capacity, s.rest.size() - s.restAt);
    std::copy_n(s.rest.begin() + std::ptrdiff_t(s.restAt), n, out);
    s.restAt += n;
    return n;
  }
  std::size_t n = 0;
  if (capacity == 0) return 0;
  Walk(s, [&](int32_t ref) {
    out[n++] = ref;
    return n < capacity;
  });
  return n;
}

// ------------------------------------------------------------------ delete

bool TGIS_RTree::Delete(const TGIS_Extent& extent, int32_t uid) {
  if (readOnly_) return false;
  DetachSearch();
  Renew();
  StartSearch(work_, extent, uid);
  bool found = false;
  Walk(work_, [&](int32_t) {
    found = true;
    return false;
  });
  if (!found) return false;
  if (HeaderInt(OFF_MARKER) != 0) MarkModified();

  const SearchState::TLevel& leaf = work_.levels[work_.depth - 1];
  TGIS_RTreePage& page = page_;
  page.Kind = leaf.node->Kind;
  page.Count = leaf.node->Count;
  std::copy(leaf.node->Entries, leaf.node->Entries + leaf.node->Count, page.Entries);
  page.PageNo = leaf.page;
  page.Parents.clear();
  for (std::size_t k = 0; k + 1 < work_.depth; ++k)
    page.Parents.push_back(work_.levels[k].page);
  const int index = leaf.next - 1;
  work_.depth = 0;
  RemoveEntry(page, index);
  SetHeaderInt(OFF_ENTRIES, HeaderInt(OFF_ENTRIES) - 1);
  MarkModified();
  return true;
}

void TGIS_RTree::RemoveEntry(TGIS_RTreePage& page, int index) {
  for (;;) {
    SK_ASSERT(index >= 0 && index < page.Count, "Assertion failure", "GisRTree", __LINE__);
    for (int k = index; k + 1 < page.Count; ++k)
      page.Entries[k] = page.Entries[k + 1];
    --page.Count;
    if (page.Count > 0) {
      WritePage(page);
      AdjustPath(page);
      return;
    }
    if (page.PageNo == HeaderInt(OFF_ROOT)) {
      page.Kind = 2;
      WritePage(page);
      return;
    }
    SK_ASSERT(!page.Parents.empty(), "Assertion failure", "GisRTree", __LINE__);
    int32_t child = page.PageNo;
    int32_t parentNo = page.Parents.back();
    page.Parents.pop_back();
    FreePage(child);
    ReadPage(page, parentNo);
    index = FindRef(page, child);
    SK_ASSERT(index >= 0, "Assertion failure", "GisRTree", __LINE__);
  }
}
