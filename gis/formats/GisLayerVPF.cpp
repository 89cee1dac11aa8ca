// TGIS_LayerVPF: primitives per tile, the row readers, shapes and the cursor.
#include "gis/formats/GisLayerVPF.h"

#include <cmath>
#include <numbers>

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/vector/GisGeometryBuilder.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char VPF_DESCRIPTION[] = "VPF (Vector Product Format)";

/// What a feature class reads, by its kind (0 point, 1 line, 2 area, 3 text).
struct TVpfKind {
  const char* Extension;
  const char* IdColumn;
  const char* Assertion;
  std::vector<const char*> Primitives;
  std::vector<int> PrimitiveKinds;
};

// There is no range check; kind must be 0 to 3, as Open sets it.
const TVpfKind& VpfKind(int kind) {
  static const TVpfKind kinds[] = {
      {".PFT", "end_id", "Point - Unsupported type", {"END"}, {0}},
      {".LFT", "edg_id", "Line - Unsupported type", {"EDG"}, {1}},
      {".AFT", "fac_id", "Area - Unsupported type", {"FAC", "RNG", "EDG"}, {2, 3, 4}},
      {".TFT", "txt_id", "text - Unsupported type", {"TXT"}, {5}},
  };
  return kinds[kind];
}

// The assertion is followed by a throw, so the row read stops even when assertions are off.
[[noreturn]] void VpfUnsupported(const char* text, int line) {
  ::Assert(false, text, "GisLayerVPF", line);
  throw EAssertionFailed(text, "GisLayerVPF", line);
}

/// Moves to a record offset of an index; one outside the file goes to its end.
void VpfSeekOffset(TGIS_BufferedFileStream& s, std::int32_t offset) {
  // An offset of -1, or one past the size, goes to the end, so Eof holds and no row is read.
  s.Seek(offset < 0 || offset > s.Size() ? s.Size() : offset, 0);
}

} // namespace

// Two work shapes are reused for every row: arc_ for lines, and point_ for points and texts.
TGIS_LayerVPF::TGIS_LayerVPF() {
  capabilities_ = GIS_CAPABILITY_OWN_FILE;
  const std::span<const std::uint8_t> none{};
  point_ = std::make_unique<TGIS_ShapePoint>(nullptr, none, false, -1);
  arc_ = std::make_unique<TGIS_ShapeArc>(nullptr, none, false, -1);
}

// Releases a busy state still held by an unfinished pass.
TGIS_LayerVPF::~TGIS_LayerVPF() {
  EndPass();
  current_ = nullptr;
}

// ---- opening -------------------------------------------------------------------------------

void TGIS_LayerVPF::Open() {
  // Everything from a previous open is dropped before the base layer opens again.
  EndPass();
  current_ = nullptr;
  stream_.reset();
  primitives_.clear();
  chars_.clear();
  feature_.Reset();
  TGIS_LayerVector::Open();
  lastUid_ = -1;
  folder_ = ExtractFilePath(ToSlashes(path_));
  stream_ = std::make_unique<TGIS_BufferedFileStream>(path_, false, OnAfterRead);
  attributesWanted_ = directAccess_ = false;
  currentTile_ = 0;
  // These three are read before the primitives and fields. OpenPrimitives walks tiles_, and
  // AddColumnField makes every field a string once chars_ has entries.
  OpenJoinTable();
  OpenValueTables();
  OpenTileReference();
  const std::string extension = UpperCase(ExtractFileExt(path_));
  // A feature table with an unknown extension is read as areas.
  feature_.Kind = 2;
  for (int k = 0; k < 4; ++k)
    if (extension == VpfKind(k).Extension) feature_.Kind = k;
  OpenPrimitives();
  // The fields come from the header; every pass reads it again.
  ReadTableHeader(*stream_, feature_);
  for (const T_Column& c : feature_.Columns)
    AddColumnField(c);
  // Text features label by "String", so the field is added when the table has none.
  if (feature_.Kind == 3 && FindFieldIndex("String") < 0)
    AddFieldEx("String", gisFieldTypeString, 1, 0, true, 0);
  // The header was consumed here, so it is read again on the next pass. Reading waits for
  // MoveFirst.
  headerPending_ = true;
  endOfTable_ = true;
  if (FileExists(path_)) openTime_ = GisFileAge(path_);
  SetInfoText(VPF_DESCRIPTION);
}

void TGIS_LayerVPF::OpenPrimitives() {
  const TVpfKind& kind = VpfKind(feature_.Kind);
  // Area features leave the supported shapes as the base layer set them.
  if (feature_.Kind == 0 || feature_.Kind == 3)
    SetSupportedShapes(GisShapeTypeBit(gisShapeTypePoint));
  else if (feature_.Kind == 1)
    SetSupportedShapes(GisShapeTypeBit(gisShapeTypeArc));
  ReadIndexFile(path_, &feature_, nullptr);
  // primitives_ gets one entry for each name in kind.Primitives for each tile, in tile order.
  for (std::size_t t = 0; t < tiles_.Tiles.size(); ++t) {
    const T_TileMgr::TTile& tile = tiles_.Tiles[t];
    // A gap in the tile ids is no tile: its places hold nothing.
    const bool listed = t == 0 || tile.Id == std::int32_t(t);
    for (std::size_t n = 0; n < kind.Primitives.size(); ++n) {
      if (!listed) {
        primitives_.push_back(nullptr);
        continue;
      }
      auto p = std::make_unique<T_Feature>();
      p->Kind = kind.PrimitiveKinds[n];
      p->Tile = int(t);
      const std::string name = kind.Primitives[n];
      // A tiled primitive is looked for under its tile's folder; for example, tile "A" gives
      // "A\EDG". If no file is found, the entry has no stream and BuildShape gives no shape from
      // it.
      const std::string file = FindFile(folder_, tile.Name.empty() ? name : tile.Name + "\\" + name);
      if (!file.empty()) {
        try {
          p->Stream = std::make_unique<TGIS_BufferedFileStream>(file, false, OnAfterRead);
          ReadTableHeader(*p->Stream, p->Table);
          // FirstRow is just after the header; ReadNode rescans from here when the index misses.
          p->FirstRow = p->Stream->GetPosition();
          ReadIndexFile(file, nullptr, p.get());
        } catch (const Exception&) {
          // A primitive table that cannot be set up gives no shapes; its
          // place in the list stays, so later tiles keep their own tables.
          p->Stream.reset();
          p->Offsets.clear();
          p->RecordCount = 0;
        }
      }
      primitives_.push_back(std::move(p));
    }
  }
}

void TGIS_LayerVPF::AddColumnField(const T_Column& c) {
  // Unnamed columns and fields already present are skipped, so reading the header on every pass
  // adds nothing twice.
  if (c.Name.empty() || FindFieldIndex(c.Name) >= 0) return;
  std::uint8_t type = gisFieldTypeString;
  switch (c.Type) {
  case 'D':
    type = gisFieldTypeDate;
    break;
  case 'F':
    type = gisFieldTypeFloat;
    break;
  case 'I':
  case 'K':
  case 'S':
    type = gisFieldTypeNumber;
    break;
  default:
    break;
  }
  // Described values are texts, so every field is a string when value tables are loaded.
  if (!chars_.empty()) type = gisFieldTypeString;
  switch (type) {
  case gisFieldTypeNumber:
    AddFieldEx(c.Name, type, 10, 0, true, 0);
    break;
  case gisFieldTypeFloat:
    AddFieldEx(c.Name, type, 10, 4, true, 0);
    break;
  case gisFieldTypeDate:
    AddFieldEx(c.Name, type, 15, 0, true, 0);
    break;
  default:
    AddFieldEx(c.Name, type, 1, 0, true, 0);
    break;
  }
}

// ---- rows of the feature table ---------------------------------------------------------------

void TGIS_LayerVPF::ReadRow() {
  TGIS_BufferedFileStream& s = *stream_;
  const TVpfKind& kind = VpfKind(feature_.Kind);
  // MoveFirst and GetShape rewind to the file start, so the header must be read before the first
  // row.
  if (headerPending_) {
    ReadTableHeader(s, feature_);
    for (const T_Column& c : feature_.Columns)
      AddColumnField(c);
    headerPending_ = false;
  }
  // Seeks straight to row wantedUid_ and sets row_ one below it. For example, UID 5 uses
  // Offsets[4] and row_ 4, and ++row_ makes 5. If the index is shorter, reading falls back to
  // sequential order.
  if (directAccess_) {
    if (feature_.Offsets.size() < std::size_t(wantedUid_)) {
      directAccess_ = false;
    } else {
      VpfSeekOffset(s, feature_.Offsets[std::size_t(wantedUid_) - 1]);
      row_ = wantedUid_ - 1;
    }
  }
  if (s.Eof()) {
    endOfTable_ = true;
    return;
  }
  const std::int64_t start = s.GetPosition();
  ++row_;
  bool joinDue = false;
  // Columns are read in header order. A "tile_id" column must come before the id column, because
  // BuildShape uses currentTile_ as it stands when the id column is read.
  for (T_Column& c : feature_.Columns) {
    switch (c.Type) {
    case 'F':
      c.Value = Variant(ReadFloat32(s));
      break;
    case 'I': {
      const std::int32_t v = ReadInt32(s);
      c.Value = Variant(v);
      // An "id" column builds through the join table after the row. The kind's own id column, such
      // as "edg_id" for lines, builds at once.
      if (c.Name == "id") {
        currentId_ = v;
        joinDue = true;
      } else if (c.Name == kind.IdColumn) {
        currentId_ = v;
        BuildShape(v);
      }
      break;
    }
    case 'S': {
      const std::int32_t v = ReadInt16(s);
      c.Value = Variant(v);
      if (c.Name == "tile_id") currentTile_ = v;
      break;
    }
    case 'T':
      c.Value = Variant(Trim(ReadText(s, c, true)));
      break;
    case 'D':
      // Date columns are accepted only in area tables.
      if (feature_.Kind != 2) VpfUnsupported(kind.Assertion, __LINE__);
      c.Value = Variant(Trim(ReadBytes(s, 20)));
      break;
    default:
      VpfUnsupported(kind.Assertion, __LINE__);
    }
  }
  if (joinDue) {
    // The join rows are searched one by one; the first row with this feature id gives both the
    // tile and the primitive id.
    const T_Join* found = nullptr;
    if (join_.Rows != nullptr)
      join_.Rows->ForEach(
        [&](void*, const TGIS_HashItem&, void* object, bool& cont) {
          const auto* j = static_cast<const T_Join*>(object);
          if (j->FeatureId == currentId_) {
            found = j;
            cont = false;
          }
        },
        nullptr);
    if (found != nullptr) {
      currentTile_ = found->TileId;
      BuildShape(found->PrimitiveId);
    }
  }
  // Progress is reported at UIDs 1, 1001 and so on, for every kind except areas.
  if (feature_.Kind != 2 && viewer_ != nullptr && current_ != nullptr &&
      current_->Uid() % 1000 == 1) {
    bool abort = false;
    viewer_->BusyShake(this, int(s.GetPosition() >> 10), int(s.Size() >> 10), abort);
  }
  // A row of no bytes (a header without columns) would never end the table.
  endOfTable_ = s.GetPosition() >= s.Size() || s.GetPosition() == start;
}

// ---- shapes ----------------------------------------------------------------------------------

void TGIS_LayerVPF::BuildShape(std::int32_t primitiveId) {
  // A tile outside the lists gives no shape; current_ stays null, so MoveNext reads the next row.
  if (currentTile_ < 0 || std::size_t(currentTile_) >= tiles_.Tiles.size() ||
      std::size_t(currentTile_) >= primitives_.size())
    return;
  if (primitives_[std::size_t(currentTile_)] == nullptr) return;
  T_Feature& p = *primitives_[std::size_t(currentTile_)];
  p.WantedId = primitiveId;
  // Tiles outside the cursor's search window are not read.
  if (!GisIsExtentIntersecting(tiles_.Tiles[std::size_t(currentTile_)].Extent, tileSearch_))
    return;
  if (p.Stream == nullptr) return;
  p.Table.Points.clear();
  switch (feature_.Kind) {
  case 0:
    ReadNode(p);
    if (!p.Table.Points.empty()) {
      TGIS_Shape* shape = BeginShape();
      shape->AddPart();
      shape->AddPoint(p.Table.Points.front());
      EndShape();
      if (attributesWanted_) SetAttributes(*shape);
    }
    break;
  case 1:
    ReadEdge(p);
    // Edges also need primitiveFound_; nodes and texts need only points.
    if (primitiveFound_ && !p.Table.Points.empty()) {
      TGIS_Shape* shape = BeginShape();
      shape->AddPart();
      GisAddPoints(*shape, p.Table.Points);
      EndShape();
      if (attributesWanted_) SetAttributes(*shape);
    }
    break;
  case 3:
    ReadTextPrimitive(p);
    if (!p.Table.Points.empty()) {
      TGIS_Shape* shape = BeginShape();
      shape->AddPart();
      shape->AddPoint(p.Table.Points.front());
      TGIS_ParamsSectionVector& section = shape->GetParamsSection();
      if (p.Table.Points.size() >= 2) {
        const TGIS_Point& a = p.Table.Points[0];
        const TGIS_Point& b = p.Table.Points[1];
        // Clockwise on screen is positive: the map angle turned over.
        double angle = -std::atan2(b.Y - a.Y, b.X - a.X);
        if (angle < 0) angle += 2 * std::numbers::pi;
        section.GetLabel().SetRotate(angle);
      }
      section.GetLabel().SetField("String");
      EndShape();
      if (attributesWanted_) {
        SetAttributes(*shape);
        // The primitive's string value is set after the feature's attributes, so it overrides
        // them.
        for (const T_Column& c : p.Table.Columns)
          if (SameText(c.Name, "string")) shape->SetField(c.Name, c.Value);
      }
    }
    break;
  default:
    break;
  }
  p.Table.Points.clear();
}

// A counted coordinate column starts with a 32-bit point count; an uncounted one is a single
// point. 3D points take 12 bytes each and 2D points 8. Points are kept only with keepAll or for
// the wanted row. The result is the row's "id", or -1 if there is none.
std::int32_t TGIS_LayerVPF::ReadPrimitiveRow(T_Feature& p, bool counted, bool keepAll,
                                             const char* assertion) {
  TGIS_BufferedFileStream& s = *p.Stream;
  std::int32_t rowId = -1;
  for (T_Column& c : p.Table.Columns) {
    switch (c.Type) {
    case 'C':
    case 'Z': {
      // Coordinates count only for the wanted row, whose id came first.
      const bool is3D = c.Type == 'Z';
      const std::int64_t n = counted ? CheckedCount(s, ReadInt32(s), is3D ? 12 : 8) : 1;
      const bool keep = keepAll || rowId == p.WantedId;
      if (keep) p.Table.Points.reserve(p.Table.Points.size() + std::size_t(n));
      for (std::int64_t i = 0; i < n; ++i) {
        const TGIS_Point pt = ReadCoordinate(s, is3D);
        if (keep) p.Table.Points.push_back(pt);
      }
      break;
    }
    case 'I': {
      const std::int32_t v = ReadInt32(s);
      c.Value = Variant(v);
      if (c.Name == "id") rowId = v;
      break;
    }
    case 'S':
      c.Value = Variant(std::int32_t(ReadInt16(s)));
      break;
    case 'F':
      c.Value = Variant(ReadFloat32(s));
      break;
    case 'K': {
      std::int32_t id = 0, tile = 0;
      // Only the id of the triplet is kept.
      ReadTriplet(s, id, tile);
      c.Value = Variant(id);
      break;
    }
    case 'T':
      c.Value = Variant(Trim(ReadText(s, c, true)));
      break;
    case 'X':
      break;
    default:
      VpfUnsupported(assertion, __LINE__);
    }
  }
  return rowId;
}

void TGIS_LayerVPF::ScanPrimitive(T_Feature& p, bool counted, const char* assertion) {
  TGIS_BufferedFileStream& s = *p.Stream;
  // Rows are read until the wanted id. Only that row's points are kept, so if the scan reaches the
  // end without it, no points are kept and no node or text shape is made.
  while (!s.Eof()) {
    const std::int64_t start = s.GetPosition();
    if (ReadPrimitiveRow(p, counted, false, assertion) == p.WantedId) break;
    if (s.GetPosition() == start) break; // a row of no bytes would never end
  }
  primitiveFound_ = shapeComplete_ = true;
}

void TGIS_LayerVPF::ReadEdge(T_Feature& p) {
  primitiveFound_ = false;
  // Edges are found only through the index; an id of 0 or less, or one beyond the index, gives
  // nothing.
  if (p.WantedId <= 0 || p.Offsets.size() < std::size_t(p.WantedId)) return;
  VpfSeekOffset(*p.Stream, p.Offsets[std::size_t(p.WantedId) - 1]);
  if (p.Stream->Eof()) return;
  ReadPrimitiveRow(p, true, true, "Primary edge - Unsupported type");
  primitiveFound_ = shapeComplete_ = true;
}

void TGIS_LayerVPF::ReadNode(T_Feature& p) {
  primitiveFound_ = false;
  if (p.WantedId <= 0) return;
  if (p.Offsets.size() >= std::size_t(p.WantedId)) {
    const std::int32_t offset = p.Offsets[std::size_t(p.WantedId) - 1];
    // An offset of 0 leaves the stream where it is, and the scan goes on from there.
    if (offset != 0) VpfSeekOffset(*p.Stream, offset);
  } else {
    // Without an index entry, the scan restarts at the first row.
    p.Stream->Seek(p.FirstRow, 0);
  }
  ScanPrimitive(p, false, "Primary node - Unsupported type");
}

void TGIS_LayerVPF::ReadTextPrimitive(T_Feature& p) {
  primitiveFound_ = false;
  if (p.WantedId <= 0) return;
  // When the index misses, the scan starts from the current position.
  if (p.Offsets.size() >= std::size_t(p.WantedId))
    VpfSeekOffset(*p.Stream, p.Offsets[std::size_t(p.WantedId) - 1]);
  ScanPrimitive(p, true, "Primary text - Unsupported type");
}

TGIS_Shape* TGIS_LayerVPF::BeginShape() {
  TGIS_Shape* work = feature_.Kind == 1 ? arc_.get() : point_.get();
  // The UID is the feature's row, whichever way the row was reached.
  work->Recreate(nullptr, {}, false, row_, this);
  current_ = work;
  work->Lock(2);
  work->Reset();
  return work;
}

void TGIS_LayerVPF::EndShape() {
  if (current_ != nullptr) current_->Unlock();
}

void TGIS_LayerVPF::SetAttributes(TGIS_Shape& shape) {
  for (const T_Column& c : feature_.Columns)
    if (!c.Name.empty()) DescribeValue(c, &shape);
}

// Both the attribute name and the value are uppercased, so the lookup ignores case. The first
// entry that matches replaces the value with its description; for example, column "use" with value
// "1" matches the entry USE/1.
Variant TGIS_LayerVPF::DescribeValue(const T_Column& c, TGIS_Shape* shape) {
  Variant v = c.Value;
  if (!chars_.empty()) {
    const std::string attribute = UpperCase(c.Name);
    const std::string value = UpperCase(VarToStr(v));
    for (const auto& ch : chars_)
      if (ch->Attribute == attribute && ch->Value == value) {
        v = Variant(ch->Description);
        break;
      }
  }
  if (shape != nullptr) shape->SetField(c.Name, v);
  return v;
}

// The uid is not used: values come from the row last read. "String" comes from the current tile's
// primitive table. If several columns match, the last one wins.
Variant TGIS_LayerVPF::FetchFieldValue(std::int32_t, const std::string& storedName) {
  const T_Table* table = &feature_;
  if (SameText(storedName, "String")) {
    if (currentTile_ < 0 || std::size_t(currentTile_) >= primitives_.size() ||
        primitives_[std::size_t(currentTile_)] == nullptr)
      return Variant();
    table = &primitives_[std::size_t(currentTile_)]->Table;
  }
  const std::string wanted = UpperCase(storedName);
  Variant result;
  for (const T_Column& c : table->Columns)
    if (UpperCase(c.Name) == wanted) result = DescribeValue(c, nullptr);
  return result;
}

Variant TGIS_LayerVPF::ReadFieldValue(TGIS_Shape* shape, int index) {
  const TGIS_FieldInfo* info = GetFieldInfo(index);
  if (info == nullptr || shape == nullptr) return Variant();
  return FetchFieldValue(shape->Uid(), info->Name);
}

// ---- the cursor ----------------------------------------------------------------------------

void TGIS_LayerVPF::BeginPass() {
  // Any earlier pass is ended first; busyHeld_ keeps BusyPrepare and BusyRelease paired.
  EndPass();
  if (viewer_ != nullptr) {
    viewer_->BusyPrepare(this);
    busyHeld_ = true;
  }
}

void TGIS_LayerVPF::EndPass() {
  if (!busyHeld_) return;
  busyHeld_ = false;
  if (viewer_ != nullptr) viewer_->BusyRelease(this);
}

void TGIS_LayerVPF::MoveFirst(const TGIS_Extent& extent, const std::string& query,
                              bool skipDeleted, const std::string& pattern, TGIS_Shape* shape) {
  current_ = nullptr;
  if (stream_ == nullptr) return;
  BeginPass();
  // Each pass rereads the table from the start, header included.
  stream_->Seek(0, 0);
  row_ = 0;
  endOfTable_ = false;
  headerPending_ = true;
  StartCursor(extent, query, skipDeleted, pattern, shape);
  MoveNext();
}

void TGIS_LayerVPF::StartCursor(const TGIS_Extent& extent, const std::string& query,
                                bool skipDeleted, const std::string& pattern, TGIS_Shape* shape) {
  CursorFirst(extent, query, skipDeleted, pattern, shape);
  // The tile search window follows the cursor's extent, so BuildShape can skip whole tiles.
  tileSearch_ = SearchWindow(CursorExtent());
}

void TGIS_LayerVPF::MoveNext() {
  // A failing row ends the pass: its busy state goes with it.
  auto failed = ScopeExit([&] {
    current_ = nullptr;
    EndPass();
  });
  // Rows are read until one builds a shape, which is swapped for its edited copy, if any. After
  // the end of the table, the shapes added in memory follow, with deleted shapes skipped and the
  // filter applied.
  for (;;) {
    current_ = nullptr;
    if (!endOfTable_ && stream_ != nullptr) {
      ReadRow();
      if (endOfTable_) EndPass();
      if (current_ != nullptr) {
        current_ = FindEditedShape(current_);
        break;
      }
      // A direct read stops after its row, even if the row built no shape.
      if (directAccess_) break; // exactly one row was asked for
      if (!endOfTable_) continue;
    }
    // Direct access never falls through to the in-memory shapes.
    if (directAccess_) break;
    // The file is done: the shapes added in memory follow.
    TGIS_Shape* shape = NextNewShape();
    if (shape == nullptr) break;
    current_ = shape;
    if (CursorSkipDeleted() && shape->IsDeleted()) continue;
    if (MatchesFilter(shape)) break;
  }
  failed.Dismiss();
}

TGIS_Shape* TGIS_LayerVPF::GetCurrentShape() const {
  return current_ != nullptr ? current_ : TGIS_LayerVector::GetCurrentShape();
}

TGIS_Shape* TGIS_LayerVPF::GetShape(std::int32_t uid) {
  // The lookup goes in this order: the current shape, the base layer's shapes, then a direct pass
  // over the file.
  if (uid <= 0) return nullptr;
  if (current_ != nullptr && current_->Uid() == uid) return current_;
  if (TGIS_Shape* s = TGIS_LayerVector::GetShape(uid)) return s;
  if (stream_ == nullptr) return nullptr;
  // Before any pass the search covers the whole world.
  const TGIS_Extent search =
      GisIsEmptyExtent(CursorExtent()) ? GisWholeWorldExtent() : CursorExtent();
  // Resets the direct-access state, so the next MoveFirst starts a normal pass.
  auto done = ScopeExit([&] {
    attributesWanted_ = directAccess_ = false;
    headerPending_ = true;
    EndPass();
  });
  BeginPass();
  stream_->Seek(0, 0);
  headerPending_ = true;
  row_ = 0;
  endOfTable_ = false;
  attributesWanted_ = directAccess_ = true;
  wantedUid_ = uid;
  StartCursor(search, "", true, "", nullptr);
  MoveNext();
  // Only a sequential fallback, when the index was too short, keeps reading until the UID is
  // found.
  while (current_ != nullptr && current_->Uid() != uid && !directAccess_)
    MoveNext();
  if (current_ != nullptr && current_->Uid() != uid) current_ = nullptr;
  return current_;
}

std::int32_t TGIS_LayerVPF::GetLastUid() const {
  // The last UID is scanned once and then cached in lastUid_.
  if (lastUid_ == -1) lastUid_ = ScanLastUid();
  return lastUid_;
}

std::int32_t TGIS_LayerVPF::GetNewUid() const {
  // Each new shape takes the next UID: two shapes added in memory never share one.
  GetLastUid();
  // For example, if the last UID is 120, new shapes get 121, then 122.
  return ++lastUid_;
}

void GisRegisterLayerVPF() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerVPF", VPF_DESCRIPTION,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerVPF>();
      });
}
