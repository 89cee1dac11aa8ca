// The paged R-tree index file of a vector layer.
//
// A file of 512-byte pages beside the layer (or a memory block when the
// layer has no file) maps the extent of every shape to its 32-bit unique
// identifier. Page 0 is the header; every other page is a node (kind 1
// internal, 2 leaf, up to 13 entries at rest) or a free page. Every change
// marks the file inconsistent on disk first; only Commit(true) marks it
// consistent again, so an index left behind by an interrupted run is thrown
// away and rebuilt empty on the next open (IsEmpty then tells the layer to
// refill it).
//
// A writable index holds an exclusive lock on its file; a second opener (in
// this process or another) gets a read-only index, which is never written.
// Writer and readers take turns through a second lock: the writer holds it
// from its first write after a commit until the next commit is on disk (and
// moves the file's modification time on with every commit); a reader holds
// it shared while it reads the header on open and while it walks a search,
// which it takes whole at FindFirst. So every answer is that of one commit.
// A reader waits at most 2 seconds, then raises 0031; the writer waits at
// most 10 seconds, then raises 0032 before it writes anything (code EBUSY). A read-only index looks at
// the file at the start of every search: when its header, size or
// modification time changed since it read them (another program
// committed), it forgets the pages it read and reads afresh. It keeps
// at most ReadOnlyCacheChunks x NodesPerChunk pages (64 x 256 pages of 528
// bytes, about 8.7 MB) besides those on the running walk's path.
//
// The header is checked on open (page count against the root and the file
// size), and every page read from the file (kind, entry count, child page
// numbers, depth, pages visited per walk): a damaged file raises
// EGIS_Exception "RTIndex:<path>" and, when the index is writable, is marked
// inconsistent so that the next open rebuilds it.
//
// The node pages are kept in memory as read and checked (and as written:
// every change still goes to the file at once), so a search reads each page
// from the file once while the index is open. An in-memory index keeps only
// these copies (and its header page).
//
// One search runs at a time through FindFirst/FindNext. The index may change
// during a walk (Insert, InsertAll, Delete, Clear): the change first takes
// the rest of the walk as the index stands, so the walk goes on over the
// entries the index held when it started.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <functional>
#include <vector>

#include "gis/core/GisDefsGeometry.h"

/// One entry of a node page: an extent and, in a leaf, the shape's unique
/// identifier, in an internal node the child's page number.
struct TGIS_RTreeEntry {
  TGIS_Extent Extent;
  int32_t Ref = 0;
};

/// One node page in memory, with the page numbers on the path from the root
/// down to its parent (the last one is the parent).
struct TGIS_RTreePage {
  /// Room for one entry more than a page holds at rest: the insert that
  /// fills it splits it.
  static constexpr int MaxEntries = 14;
  static constexpr int MaxAtRest = MaxEntries - 1;
  int32_t Kind = 2;
  int32_t Count = 0;
  TGIS_RTreeEntry Entries[MaxEntries];
  int32_t PageNo = 0;
  std::vector<int32_t> Parents;
};

class T_RTreeStorage;

class TGIS_RTree {
public:
  static constexpr int PageSize = 512;
  static constexpr uint32_t Magic = 0x04407AAD;
  static constexpr int32_t Version = 6;
  static constexpr int32_t SubVersion = 2;
  static constexpr int32_t ConsistentMarker = 73;

  /// Opens or creates the index at `path`; an empty path makes an in-memory
  /// index. Raises EGIS_Exception for a foreign (0034), newer (0035) or
  /// damaged ("RTIndex:") file.
  explicit TGIS_RTree(const std::string& path);
  /// Writes the header when it was modified and the index is writable; does
  /// not mark the index consistent. Never raises.
  ~TGIS_RTree();
  TGIS_RTree(const TGIS_RTree&) = delete;
  TGIS_RTree& operator=(const TGIS_RTree&) = delete;

  /// Adds an entry; nothing on a read-only index.
  void Insert(const TGIS_Extent& extent, int32_t uid);
  /// Adds every entry (an extent and its identifier). An index that never
  /// held an entry is packed at once: the entries are sorted into full
  /// leaves by place (in slices along x, each slice along y) and the levels
  /// above are packed the same way. Otherwise the entries are inserted one
  /// by one. Nothing on a read-only index.
  void InsertAll(std::vector<TGIS_RTreeEntry> entries);
  /// Removes the entry of `uid` found within `extent`; false when read-only
  /// or not found. Underfull pages are kept as they are.
  bool Delete(const TGIS_Extent& extent, int32_t uid);
  /// Starts a walk over the leaf entries whose extent meets `extent`
  /// (touching counts) and, when uid >= 0, whose identifier is `uid`.
  /// Returns the first identifier or -1.
  int32_t FindFirst(const TGIS_Extent& extent, int32_t uid);
  /// The next identifier of the walk or -1 at its end.
  int32_t FindNext();
  /// The next identifiers of the walk, up to `capacity` of them, into `out`;
  /// how many were written (0 at the end of the walk).
  std::size_t FindNext(int32_t* out, std::size_t capacity);
  /// Appends to `out` the identifiers of every leaf entry below the pages
  /// `enter` takes: a walk from the root that asks `enter(extent)` of each
  /// child page of a page it entered: 0 leaves the child out, 1 enters it,
  /// 2 takes every leaf entry below it without asking again. Every entry of
  /// a leaf page entered is taken. A walk begun by FindFirst ends (as a new
  /// FindFirst ends it).
  void CollectEntered(const std::function<int(const TGIS_Extent&)>& enter,
                      std::vector<int32_t>& out);
  bool IsEmpty() const;
  /// With flag true marks the index consistent.
  void Commit(bool flag);
  /// Throws everything away (when neither empty nor read-only) and starts a
  /// new empty index; when the file cannot be deleted the index continues in
  /// memory.
  void Clear();

  /// The file's modification time when an existing index was opened, the
  /// current local time when it was created or rebuilt.
  double TimeStamp() const { return timeStamp_; }
  /// Renewed (never to a value any index had before) whenever the entries
  /// may have changed: opened, inserted, deleted, cleared, or read afresh
  /// after another opener's change. What is derived from the indexed
  /// shapes is current while it stays.
  uint64_t Generation() const { return generation_; }
  bool IsReadOnly() const { return readOnly_; }
  bool IsInMemory() const { return path_.empty(); }
  const std::string& Path() const { return path_; }
  /// Header fields, for inspection.
  int32_t PageCount() const;
  int32_t EntryCount() const;
  int32_t FreeListHead() const;
  int32_t RootPage() const;
  /// The node pages memory has room for now (whole chunks of them).
  int64_t CachedPages() const { return int64_t(liveChunks_) * NodesPerChunk; }

private:
  /// A node page as read and checked (Kind 0: not in memory; -1: a free
  /// page of an in-memory index).
  struct TNode {
    int32_t Kind = 0;
    int32_t Count = 0;
    TGIS_RTreeEntry Entries[TGIS_RTreePage::MaxAtRest];
  };
  static constexpr std::size_t MaxDepth = 64;
  /// A walk resumable between calls: for each level from the root down, the
  /// page, its number and the index of the next entry to look at.
  struct SearchState {
    struct TLevel {
      const TNode* node = nullptr;
      int32_t page = 0;
      int32_t next = 0;
    };
    std::array<TLevel, MaxDepth + 1> levels;
    std::size_t depth = 0; // levels in use; 0: the walk is over
    TGIS_Extent extent;
    int32_t uid = -1;
    int64_t descents = 0, pageLimit = 0;
    /// The rest of a walk taken whole before the index changed under it.
    bool detached = false;
    std::vector<int32_t> rest;
    std::size_t restAt = 0;
  };

  void Open();
  void Close() noexcept;
  void ReadHeader();
  void InitHeader();
  void WriteHeader();
  void MarkModified();
  void MarkConsistent();
  /// A writable file index: before its first write after a commit, takes the
  /// change lock (raises 0032 when readers keep it too long) and notes the
  /// file's modification time.
  void BeginChange();
  /// After a commit: moves the modification time on and lets go of the
  /// change lock.
  void EndChange() noexcept;
  /// Every write of a writable index goes through here.
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count);
  int32_t HeaderInt(int offset) const;
  void SetHeaderInt(int offset, int32_t value);

  /// A read-only index: the header, size and modification time looked at
  /// again; when any changed, the pages read so far are forgotten and the
  /// header is read and checked afresh.
  void RefreshIfCommitted();
  void ForgetAllNodes();
  /// Lets go of every chunk of pages but those of the walks' paths.
  void ForgetUnpinnedNodes();
  void ReadPage(TGIS_RTreePage& page, int32_t n);
  void WritePage(const TGIS_RTreePage& page);
  /// Page n as read and checked, from memory when it was read before.
  const TNode& LoadNode(int32_t n);
  /// The memory slot of page n (made on first use; its address never moves).
  TNode& NodeSlot(int32_t n);
  void ForgetNode(int32_t n);
  /// Raises for a node whose children cannot be live pages.
  void CheckChildren(const TNode& node, int32_t n);
  /// Writes `count` consecutive node pages from page `first` on.
  void WriteNodes(const TNode* nodes, int32_t first, int32_t count);
  int32_t AllocPage(bool makeRoot);
  void FreePage(int32_t n);
  [[noreturn]] void RaisePageError();
  [[noreturn]] void RaiseDamaged();
  int64_t FilePages() const;

  void SplitPage(TGIS_RTreePage& page);
  void AdjustPath(TGIS_RTreePage& page);
  void RemoveEntry(TGIS_RTreePage& page, int index);
  /// Walks on, handing each hit to `take` until it returns false.
  template <class F> void Walk(SearchState& s, F&& take);
  void StartSearch(SearchState& s, const TGIS_Extent& extent, int32_t uid);
  void PushSearchPage(SearchState& s, int32_t n);
  /// Before a change: the rest of the running search is taken whole.
  void DetachSearch();
  /// An index that never held an entry: a fresh header and an empty root.
  bool IsPristine() const;

  /// A new Generation.
  void Renew();

  std::string path_;
  double timeStamp_ = 0;
  uint64_t generation_ = 0;
  bool readOnly_ = false;
  std::unique_ptr<T_RTreeStorage> storage_;
  uint8_t header_[PageSize] = {};
  bool headerModified_ = false;
  SearchState search_;
  SearchState work_;
  TGIS_RTreePage page_;
  static constexpr int32_t NodesPerChunk = 256;
  static constexpr int32_t ReadOnlyCacheChunks = 64;
  std::vector<std::unique_ptr<TNode[]>> nodes_;
  int32_t liveChunks_ = 0;
  /// A read-only index: the file's size and modification time when its
  /// header was last read.
  std::pair<int64_t, int64_t> seen_{-1, -1};
  /// A writer between its first write after a commit and the next commit
  /// (holding the change lock), and the modification time before it.
  bool changing_ = false;
  int64_t changeBase_ = 0;
};
