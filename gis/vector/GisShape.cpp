// TGIS_Shape: construction, geometry blocks and their growth, raw records,
// geometry blobs.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gis/core/GisResource.h"
#include "gis/vector/GisGeometryStrips.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisWorkShapes.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Copies four bytes with memcpy, so a count at an unaligned record offset is read without an
// alignment requirement. The bytes are taken in the host's byte order.
std::int32_t ReadInt(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// ValidateRaw raises this for any record whose counts do not fit its length.
[[noreturn]] void GeometryError() {
  throw EGIS_Exception(GIS_RS_ERR_GEOMETRY);
}

} // namespace

// ---- blocks ----------------------------------------------------------------------------

namespace {

// One counter shared by every block. It is atomic, so blocks touched on different threads never
// receive the same stamp. The pre-increment starts at 1, so the default Stamp of 0 is never handed
// out.
std::uint64_t NextBlockStamp() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

} // namespace

void TGIS_ShapeBlock::Touch() {
  Stamp = NextBlockStamp();
}

// Pairs with the calloc, malloc and realloc calls of the block methods; delete[] would not match
// them.
void TGIS_ShapeBlockFree::operator()(std::uint8_t* bytes) const {
  std::free(bytes);
}

namespace {

std::uint8_t* ZeroedBytes(std::size_t capacity) {
  // At least one byte is requested, so a capacity of 0 still yields a non-null owned pointer. A
  // failed allocation throws rather than returning nullptr.
  void* bytes = std::calloc(std::max<std::size_t>(capacity, 1), 1);
  if (bytes == nullptr) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(bytes);
}

} // namespace

void TGIS_ShapeBlock::Allocate(std::size_t capacity) {
  Touch();
  // reset frees any previously owned bytes. A mapped block simply stops pointing at the reader's
  // memory.
  Owned.reset(ZeroedBytes(capacity));
  Capacity = capacity;
  Data = Owned.get();
}

void TGIS_ShapeBlock::AllocateCopy(const std::uint8_t* bytes, std::size_t size) {
  // Every byte is written: no zeroing (and malloc, unlike calloc, takes the
  // blocks given back just before).
  void* copy = std::malloc(std::max<std::size_t>(size, 1));
  // The allocation fails before anything changes, so the block keeps its old state. Capacity is
  // the exact size, so for size 0 the one allocated byte is not counted.
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, bytes, size);
  Touch();
  Owned.reset(static_cast<std::uint8_t*>(copy));
  Capacity = size;
  Data = Owned.get();
}

void TGIS_ShapeBlock::Grow(std::size_t capacity) {
  // An owned block that is already large enough is left alone. A mapped block (Owned null) is
  // always copied, even when the requested capacity is smaller than its span.
  if (capacity <= Capacity && Owned != nullptr) return;
  Touch();
  if (Owned != nullptr) {
    // Our own bytes grow in place where the heap allows.
    void* grown = std::realloc(Owned.get(), capacity);
    if (grown == nullptr) throw std::bad_alloc();
    (void)Owned.release();
    Owned.reset(static_cast<std::uint8_t*>(grown));
    // Only the new tail is zeroed: growing from 256 to 512 clears bytes 256..511. The early return
    // guarantees capacity > Capacity here.
    std::memset(Owned.get() + Capacity, 0, capacity - Capacity);
  } else {
    // Mapped or absent bytes go to a fresh zeroed buffer that receives the visible part. The
    // reader's memory is only read.
    std::unique_ptr<std::uint8_t[], TGIS_ShapeBlockFree> bytes(ZeroedBytes(capacity));
    if (Data != nullptr) std::memcpy(bytes.get(), Data, std::min(Capacity, capacity));
    Owned = std::move(bytes);
  }
  Capacity = capacity;
  Data = Owned.get();
}

void TGIS_ShapeBlock::Trim(std::size_t size) {
  // Nothing is trimmed for a mapped block, for size 0, or when the block is no larger than size.
  if (Owned == nullptr || size == 0 || size >= Capacity) return;
  // A new block of the exact size, and the old one goes back whole: the next
  // shape built takes it again (shrinking in place would leave a small hole
  // behind every shape).
  void* kept = std::malloc(size);
  if (kept == nullptr) return; // the larger block stays, as good
  std::memcpy(kept, Owned.get(), size);
  Touch();
  Owned.reset(static_cast<std::uint8_t*>(kept));
  Capacity = size;
  Data = Owned.get();
}

void TGIS_ShapeBlock::Forget() {
  // The stamp changes even when nothing was held, so any cache built for the old bytes sees itself
  // stale.
  Touch();
  Owned.reset();
  Capacity = 0;
  Data = nullptr;
}

// ---- construction ----------------------------------------------------------------------

TGIS_Shape::TGIS_Shape(TGIS_ShapeType type, const TGIS_Shape* source,
                       std::span<const std::uint8_t> raw, bool mapped, std::int32_t uid,
                       TGIS_LayerVector* layer)
    : shapeType_(type) {
  Recreate(source, raw, mapped, uid, layer);
  // Without a source the requested type stands. With one, Recreate has already taken the source's
  // type, and that type is kept.
  if (source == nullptr) shapeType_ = type;
}

TGIS_Shape::~TGIS_Shape() {
  // The search reads the fields up to the blocks' sizes within the first
  // kSearchedBytes (its prefetches ask for those lines only).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(TGIS_Shape, layer_) < kSearchedBytes &&
                offsetof(TGIS_Shape, ownParams_) < kSearchedBytes &&
                offsetof(TGIS_Shape, uid_) + 8 <= kSearchedBytes && // the UID, the type, the flags
                offsetof(TGIS_Shape, header_) + offsetof(TGIS_ShapeBlock, Capacity) + 8 <=
                    kSearchedBytes &&
                offsetof(TGIS_Shape, points_) + offsetof(TGIS_ShapeBlock, Capacity) + 8 <=
                    kSearchedBytes);
#pragma GCC diagnostic pop
  // The blocks free themselves through their unique_ptr members; only the style section needs an
  // explicit release.
  DropOwnParams();
}

void TGIS_Shape::Recreate(const TGIS_Shape* source, std::span<const std::uint8_t> raw, bool mapped,
                          std::int32_t uid, TGIS_LayerVector* layer) {
  // Always detach from the previous geometry: owned blocks are freed, mapped
  // ones forgotten, so no pointer into a reader's buffer outlives this call.
  indexed_ = false;
  header_.Forget();
  points_.Forget();
  DropOwnParams();
  values_.Clear();
  if (source != nullptr) {
    mapped_ = source->mapped_;
    header_.Data = source->header_.Data;
    header_.Capacity = source->header_.Capacity;
    points_.Data = source->points_.Data;
    points_.Capacity = source->points_.Capacity;
    shapeType_ = source->shapeType_;
    deleted_ = source->deleted_;
    fixed_ = source->fixed_;
    hidden_ = source->hidden_;
    selected_ = source->selected_;
    Tag = source->Tag;
    // A uid of 0 or a null layer means the source's value is kept.
    uid_ = uid != 0 ? uid : source->uid_;
    layer_ = layer != nullptr ? layer : source->layer_;
  } else {
    mapped_ = mapped;
    uid_ = uid;
    layer_ = layer;
    deleted_ = fixed_ = hidden_ = selected_ = false;
    Tag = 0;
  }
  if (!raw.empty()) {
    // Raw replaces any borrowed geometry and is checked against shapeType_ before a pointer into
    // it is stored.
    ValidateRaw(shapeType_, raw);
    AttachGeometry(raw);
  }
  ComputeIsEmpty();
  // An unmapped shape must own its bytes. Raw or borrowed blocks are copied here with room to
  // grow; their sizes come from the counts they hold.
  if (!mapped_ && (header_.Data != nullptr || points_.Data != nullptr)) CopyGeometryBlocks();
  if (source != nullptr && source->ownParams_ != nullptr) {
    // The own style is deep-copied through Assign, not shared with the source.
    ownParams_ = TGIS_ParamsSectionHold(new TGIS_ParamsSectionVector());
    ownParams_->Assign(*source->ownParams_);
    NoteOwnStyle();
  }
  if (source != nullptr && source->values_.Count() > 0) {
    values_ = source->values_;
  }
}

void TGIS_Shape::ValidateRaw(TGIS_ShapeType type, std::span<const std::uint8_t> raw) {
  // The layout is a 32-byte box, counts at 32 (and 36), part starts from 40, then 16 bytes per
  // point. For example, 2 parts and 10 points need 40 + 8 + 160 = 208 bytes. The 64-bit arithmetic
  // keeps large counts read from a file from overflowing.
  const auto length = static_cast<std::int64_t>(raw.size());
  switch (type) {
  case gisShapeTypePoint:
    // A point needs one X/Y pair of doubles.
    if (length < 16) GeometryError();
    return;
  case gisShapeTypeMultiPoint: {
    if (length < 36) GeometryError();
    const std::int64_t n = ReadInt(raw.data() + 32);
    // A multipoint needs its 36-byte header plus 16 bytes per counted point.
    if (n < 0 || 36 + 16 * n > length) GeometryError();
    return;
  }
  case gisShapeTypeArc:
  case gisShapeTypePolygon: {
    if (length < 40) GeometryError();
    const std::int64_t parts = ReadInt(raw.data() + 32), n = ReadInt(raw.data() + 36);
    if (parts < 0 || n < 0 || 40 + 4 * parts + 16 * n > length) GeometryError();
    // Points without any part are rejected.
    if (parts == 0 && n > 0) GeometryError();
    std::int64_t previous = 0;
    for (std::int64_t p = 0; p < parts; ++p) {
      const std::int64_t start = ReadInt(raw.data() + 40 + 4 * p);
      // Starts must begin at 0, never decrease and never exceed n. With n = 10, the starts {0, 4,
      // 4} are accepted, with the middle part empty.
      if ((p == 0 && start != 0) || start < previous || start > n) GeometryError();
      previous = start;
    }
    return;
  }
  default:
    SK_ASSERT(false, GIS_RS_ERR_UNTESTED, "GisLayerVector", __LINE__);
  }
}

void TGIS_Shape::AttachGeometry(std::span<const std::uint8_t> raw) {
  // Only pointers into raw are stored. For a mapped shape the reader's buffer must stay valid
  // until UnmapGeometry or Recreate.
  const std::uint8_t* p = raw.data();
  switch (shapeType_) {
  // A point gets no header block, so GetHeaderSize reports 0 for it.
  case gisShapeTypePoint:
    points_.Data = p;
    points_.Capacity = raw.size();
    break;
  case gisShapeTypeMultiPoint:
    header_.Data = p;
    header_.Capacity = 36;
    points_.Data = p + 36;
    points_.Capacity = raw.size() - 36;
    break;
  default: {
    // The header is 40 bytes plus 4 per part. With 3 parts it is 52 bytes, and the points begin at
    // p + 52.
    const std::size_t h = 40 + 4 * static_cast<std::size_t>(ReadInt(p + 32));
    header_.Data = p;
    header_.Capacity = h;
    points_.Data = p + h;
    points_.Capacity = raw.size() - h;
  }
  }
}

void TGIS_Shape::ComputeIsEmpty() {
  // The shape is empty with no points block, with zero points, or, for any type but a point, with
  // zero parts.
  isEmpty_ = points_.Data == nullptr || GetNumPoints() == 0 ||
             (shapeType_ != gisShapeTypePoint && GetNumParts() == 0);
}

// ---- sizes and raw access -----------------------------------------------------------------

int TGIS_Shape::GetHeaderSize() const {
  if (header_.Data == nullptr) return 0;
  switch (shapeType_) {
  case gisShapeTypePoint:
    return 0;
  case gisShapeTypeMultiPoint:
    return 36;
  case gisShapeTypeArc:
  case gisShapeTypePolygon:
    // The part count at offset 32 sizes the list of starts.
    return 40 + 4 * HeaderInt(32);
  default:
    SK_ASSERT(false, GIS_RS_ERR_UNTESTED, "GisLayerVector", __LINE__);
    return 0;
  }
}

int TGIS_Shape::GetPointsSize() const {
  // Each vertex is an X and a Y double.
  return 16 * GetNumPoints();
}

void TGIS_Shape::HeaderReadFailed(int line) {
  // The assertion reports the caller's line before Abort ends the call, so no value is returned.
  SK_ASSERT(false, "", "GisLayerVector", line);
  Abort();
}

void TGIS_Shape::SetHeaderInt(int offset, std::int32_t value) {
  // Only owned headers are written; a mapped header is never changed. Touch renews the stamp so
  // derived caches notice the change.
  SK_ASSERT(header_.Owned != nullptr && offset + 4 <= static_cast<int>(header_.Capacity), "",
            "GisLayerVector", __LINE__);
  header_.Touch();
  std::memcpy(header_.Owned.get() + offset, &value, 4);
}

void TGIS_Shape::SetBox(const TGIS_Extent& box) {
  SK_ASSERT(header_.Owned != nullptr && header_.Capacity >= 32, "", "GisLayerVector", __LINE__);
  // The box is stored as four doubles in the first 32 bytes of the header.
  const double v[4] = {box.XMin, box.YMin, box.XMax, box.YMax};
  header_.Touch();
  std::memcpy(header_.Owned.get(), v, 32);
}

TGIS_Point TGIS_Shape::RawPoint(int index) const {
  // Index 0 is accepted even while the count reads 0, which the max with 1 allows.
  SK_ASSERT(points_.Data != nullptr && index >= 0 &&
                static_cast<std::size_t>(index + 1) * 16 <= points_.Capacity &&
                index < std::max(GetNumPoints(), 1),
            "", "GisLayerVector", __LINE__);
  TGIS_Point p;
  std::memcpy(&p.X, points_.Data + 16 * index, 8);
  std::memcpy(&p.Y, points_.Data + 16 * index + 8, 8);
  return p;
}

void TGIS_Shape::WriteRawPoint(int index, const TGIS_Point& p) {
  // Only the capacity is checked, not the count, so vertices can be written into grown room before
  // SetNumPoints raises the count.
  SK_ASSERT(points_.Owned != nullptr && index >= 0 &&
                static_cast<std::size_t>(index + 1) * 16 <= points_.Capacity,
            "", "GisLayerVector", __LINE__);
  points_.Touch();
  std::memcpy(points_.Owned.get() + 16 * index, &p.X, 8);
  std::memcpy(points_.Owned.get() + 16 * index + 8, &p.Y, 8);
}

void TGIS_Shape::SetNumPoints(int n) {
  // The point count sits at offset 32 for a multipoint and at 36 for an arc or polygon, after the
  // part count.
  SetHeaderInt(shapeType_ == gisShapeTypeMultiPoint ? 32 : 36, n);
}

// ---- growth ------------------------------------------------------------------------------------

void TGIS_Shape::CopyGeometryBlocks(bool exact) {
  // The sizes are read before the blocks are moved away, since they come from the header's counts.
  const std::size_t h = static_cast<std::size_t>(GetHeaderSize());
  const std::size_t s = static_cast<std::size_t>(GetPointsSize());
  const std::uint8_t* oldHeader = header_.Data;
  const std::uint8_t* oldPoints = points_.Data;
  // Keep the old bytes alive until they are copied (they may be our own).
  TGIS_ShapeBlock keepHeader = std::move(header_), keepPoints = std::move(points_);
  header_ = {};
  points_ = {};
  // Exact: a point's header (size 0) still holds its box, as a block of
  // the usual size.
  if (exact && oldHeader != nullptr && h > 0) {
    header_.AllocateCopy(oldHeader, h);
  } else if (oldHeader != nullptr) {
    // Header capacity is the next multiple of 64 above h, plus 64 more when 4 bytes or fewer would
    // be left. So h = 52 gives 64, h = 60 gives 128, and h = 64 gives 128.
    std::size_t c = (h / 64 + 1) * 64;
    if (c - h <= 4) c += 64;
    header_.Allocate(c);
    std::memcpy(header_.Owned.get(), oldHeader, h);
  }
  // Exact copies are made only for points with a non-zero size.
  if (exact && oldPoints != nullptr && s != 0) {
    points_.AllocateCopy(oldPoints, s);
  } else if (oldPoints != nullptr && s != 0) {
    // For example, s = 160 gives 256, and s = 240 leaves 16 bytes and so gives 512.
    std::size_t c = (s / 256 + 1) * 256;
    if (c - s <= 16) c += 256;
    points_.Allocate(c);
    std::memcpy(points_.Owned.get(), oldPoints, s);
  } else if (oldPoints != nullptr && shapeType_ == gisShapeTypePoint) {
    // A point whose size comes out as 0 still gets room for its one X/Y pair.
    points_.Allocate(16);
  }
}

namespace {
// The points block's capacity once GrowGeometry has run at points size s: the
// next 256-byte step, one more when fewer than 16 bytes would be left.
std::size_t PointsCapacityAt(std::size_t s) {
  // For example, s = 4000 gives 4096, leaving 96 bytes of room.
  std::size_t c = (s / 256 + 1) * 256;
  if (c - s <= 16) c += 256;
  return c;
}
} // namespace

void TGIS_Shape::GrowGeometry() {
  // Missing blocks start at 64 header and 256 points bytes. Existing ones take the next step; Grow
  // does nothing when an owned block is already that large.
  if (header_.Data == nullptr) {
    header_.Allocate(64);
  } else {
    const std::size_t h = static_cast<std::size_t>(GetHeaderSize());
    std::size_t c = (h / 64 + 1) * 64;
    if (c - h <= 4) c += 64;
    header_.Grow(c);
  }
  if (points_.Data == nullptr)
    points_.Allocate(256);
  else
    points_.Grow(PointsCapacityAt(static_cast<std::size_t>(GetPointsSize())));
}

void TGIS_Shape::ReservePoints(int count) {
  // For example, 10 stored points (160 bytes) plus 100 more need 1760 bytes, so the block grows to
  // 2048.
  if (count <= 0 || mapped_ || points_.Owned == nullptr) return;
  points_.Grow(PointsCapacityAt(static_cast<std::size_t>(GetPointsSize()) +
                                16 * static_cast<std::size_t>(count)));
}

void TGIS_Shape::UnmapGeometryExact() {
  // After the exact copy mapped_ is false, so UnmapGeometry only has work left for an empty mapped
  // shape.
  if (mapped_ && !isEmpty_) {
    CopyGeometryBlocks(true);
    mapped_ = false;
  }
  UnmapGeometry();
}

void TGIS_Shape::UnmapGeometry() {
  // A non-empty mapped shape is copied with room to grow.
  if (mapped_ && !isEmpty_) CopyGeometryBlocks();
  if (mapped_) {
    // An empty mapped shape keeps no pointer into the reader's buffer either.
    if (header_.Owned == nullptr) header_.Forget();
    if (points_.Owned == nullptr) points_.Forget();
  }
  mapped_ = false;
}

// ---- blobs ------------------------------------------------------------------------------------

void TGIS_Shape::SetGeometryBlob(std::span<const std::uint8_t> bytes) {
  // The undo copy and the modified mark come first. Recreate then validates the blob against the
  // current type and keeps the uid and layer, while flags and values are cleared.
  KeepUndoCopy();
  MarkModified();
  Recreate(nullptr, bytes, false, uid_, layer_);
}

std::vector<std::uint8_t> TGIS_Shape::GetGeometryBlob() const {
  if (isEmpty_) return {};
  const int h = GetHeaderSize(), s = GetPointsSize();
  // For example, a multipoint with 2 points gives 36 + 32 + 1 = 69 bytes, the last one zero.
  std::vector<std::uint8_t> blob(static_cast<std::size_t>(h + s + 1), 0);
  if (h > 0) std::memcpy(blob.data(), header_.Data, static_cast<std::size_t>(h));
  std::memcpy(blob.data() + h, points_.Data, static_cast<std::size_t>(s));
  return blob;
}

void TGIS_Shape::Reset() {
  KeepUndoCopy();
  MarkModified();
  // Unlike ForgetGeometry alone, this counts as an edit, with an undo copy and a modified mark.
  ForgetGeometry();
}

void TGIS_Shape::ForgetGeometry() {
  // Values, the other flags and the modified state are left as they are.
  fixed_ = false;
  header_.Forget();
  points_.Forget();
  mapped_ = false;
  isEmpty_ = true;
}

TGIS_Viewer* TGIS_Shape::GetViewer() const {
  return layer_ == nullptr ? nullptr : layer_->Viewer();
}

void TGIS_Shape::KeepUndoCopy() {
  // Only a shape that its layer holds in memory gets a revert copy.
  if (inMemory_ && layer_ != nullptr) layer_->KeepRevertCopy(*this);
}

void TGIS_Shape::MarkModified() {
  modified_ = true;
  geometryChanged_ = true;
  // At lock level 3 or more the layer is not marked modified.
  if (layer_ != nullptr && lockLevel_ < 3) layer_->SetModified(true);
}

std::unique_ptr<TGIS_Shape> GisCreateShapeOfType(TGIS_ShapeType type, std::int32_t uid,
                                                 TGIS_LayerVector* layer) {
  // Each new shape has no source and no raw bytes and is unmapped, so it starts empty.
  switch (type) {
  case gisShapeTypePoint:
    return std::make_unique<TGIS_ShapePoint>(nullptr, std::span<const std::uint8_t>{}, false, uid,
                                             layer);
  case gisShapeTypeMultiPoint:
    return std::make_unique<TGIS_ShapeMultiPoint>(nullptr, std::span<const std::uint8_t>{}, false,
                                                  uid, layer);
  case gisShapeTypeArc:
    return std::make_unique<TGIS_ShapeArc>(nullptr, std::span<const std::uint8_t>{}, false, uid,
                                           layer);
  case gisShapeTypePolygon:
    return std::make_unique<TGIS_ShapePolygon>(nullptr, std::span<const std::uint8_t>{}, false, uid,
                                               layer);
  default:
    return nullptr;
  }
}

namespace {

/// The slot of a work shape's type in TGIS_WorkShapes (-1: none).
int WorkShapeSlot(TGIS_ShapeType type) {
  switch (type) {
  case gisShapeTypePoint:
    return 0;
  case gisShapeTypeMultiPoint:
    return 1;
  case gisShapeTypeArc:
    return 2;
  case gisShapeTypePolygon:
    return 3;
  default:
    return -1;
  }
}

} // namespace

TGIS_WorkShapes::TGIS_WorkShapes() {
  // One work shape per type, each with uid -1 and no layer, placed at the slot WorkShapeSlot
  // gives.
  for (const TGIS_ShapeType type :
       {gisShapeTypePoint, gisShapeTypeMultiPoint, gisShapeTypeArc, gisShapeTypePolygon})
    shapes_[std::size_t(WorkShapeSlot(type))] = GisCreateShapeOfType(type, -1, nullptr);
}

TGIS_Shape* TGIS_WorkShapes::Of(TGIS_ShapeType type) const {
  const int slot = WorkShapeSlot(type);
  // Any type other than the four yields nullptr.
  return slot < 0 ? nullptr : shapes_[std::size_t(slot)].get();
}

void TGIS_WorkShapes::Reset() {
  // Closing a reader is no edit: its layer stays unmodified (an index built
  // alongside stays consistent).
  for (auto& shape : shapes_)
    shape->ForgetGeometry();
}
