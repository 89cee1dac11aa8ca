// TGIS_LayerTAB: opening the table, decoding object records, the cursor and
// direct access by row.
#include "gis/formats/GisLayerTAB.h"

#include <algorithm>
#include <vector>

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/vector/GisGeometryBuilder.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"

namespace {

constexpr char TAB_DESCRIPTION[] = "MapInfo Native Format (TAB/MAP)";
constexpr char TAB_LABEL[] = "TAB_LABEL";

/// The layer units of a ".map" distance units code; false leaves them as they are.
bool UnitsOfCode(int code, TGIS_UnitsType& type, double& custom) {
  // custom is zeroed first, so a caller can tell a named unit (custom still 0) from a custom
  // factor (custom nonzero) after a true return.
  custom = 0;
  switch (code) {
  case 0:
    custom = 1609.344;
    break;
  case 1:
    type = gisUnitsKilometer;
    return true;
  case 2:
    custom = 0.0254;
    break;
  case 3:
    type = gisUnitsFoot;
    return true;
  case 4:
    type = gisUnitsYardIndian;
    return true;
  case 5:
    custom = 0.001;
    break;
  case 6:
    custom = 0.01;
    break;
  case 7:
    type = gisUnitsMeter;
    return true;
  case 8:
    type = gisUnitsFootUS;
    return true;
  case 9:
    type = gisUnitsMileNautical;
    return true;
  case 10:
    custom = 0.0000176388888888888889;
    break;
  case 11:
    custom = 0.000351459803514598035;
    break;
  case 12:
    custom = 0.00421751764217517642;
    break;
  case 13:
    type = gisUnitsDegreeDecimal;
    return true;
  case 30: // link
    custom = 0.20116684023368047;
    break;
  case 31: // chain: a hundred links
    custom = 20.116684023368047;
    break;
  case 32:
    custom = 5.02921005842012;
    break;
  // An unknown code returns false with type as it was, though custom has already been zeroed.
  default:
    return false;
  }
  // Only the custom-factor codes reach this point. Code 5, for example, leaves custom at 0.001 and
  // type at gisUnitsLinearCustom, while code 7 has already returned gisUnitsMeter with custom 0.
  type = gisUnitsLinearCustom;
  return true;
}

} // namespace

TGIS_LayerTAB::TGIS_LayerTAB() {
  capabilities_ = GIS_CAPABILITY_OWN_FILE;
}

TGIS_LayerTAB::~TGIS_LayerTAB() {
  CloseFiles();
}

void TGIS_LayerTAB::CloseFiles() {
  current_ = nullptr;
  dbf_.reset();
  id_.reset();
  map_.reset();
}

std::string TGIS_LayerTAB::GetTabFileName() const {
  return path_;
}

std::string TGIS_LayerTAB::GetMapFileName() const {
  return GisPathWithoutExt(path_) + ".map";
}

std::string TGIS_LayerTAB::GetDatFileName() const {
  return GisPathWithoutExt(path_) + ".dat";
}

std::string TGIS_LayerTAB::GetDbfFileName() const {
  return GisPathWithoutExt(path_) + ".dbf";
}

std::string TGIS_LayerTAB::GetIdFileName() const {
  return GisPathWithoutExt(path_) + ".id";
}

std::string TGIS_LayerTAB::GetIndexPath() const {
  return GisPathWithoutExt(path_) + ".RTREE";
}

std::string TGIS_LayerTAB::CompanionName(const std::string& extension) const {
  const std::string found = GisFindCompanionFile(path_, extension);
  return found.empty() ? GisPathWithoutExt(path_) + extension : found;
}

bool TGIS_LayerTAB::StoredTextBytes(std::int32_t uid, const std::string& field,
                                    const std::string& text, int codePage,
                                    std::string& bytes) const {
  // Stored bytes are given back only for a request in the layer's own code page and for a row UID
  // of 1 or more; anything else returns false.
  if (codePage != GetCodePage() || uid < 1) return false;
  // The table's values in their own records; the labels kept as they were read.
  if (dbf_ != nullptr && dbf_->RecordTextBytes(std::uint32_t(uid), field, text, bytes)) return true;
  return TGIS_LayerVector::StoredTextBytes(uid, field, text, codePage, bytes);
}

void TGIS_LayerTAB::Open() {
  // Closing first lets Open run again on an open layer. The kept label bytes and the cursor are
  // reset with it, and lastUid_ = -1 makes GetLastUid scan again.
  CloseFiles();
  TGIS_LayerVector::Open();
  KeptTexts().Clear();
  row_ = 1;
  memoryPhase_ = false;
  lastUid_ = -1;

  TGIS_FileTAB tab(GetTabFileName());
  // Parse decides which attribute file pairs with the table: native tables use the ".dat"
  // companion and DBF tables the ".dbf" one. Any other kind throws before the map or id file is
  // opened.
  tableType_ = tab.Parse();
  if (tableType_ == gisTabNative)
    dbf_ = std::make_unique<TGIS_FileDBF>(CompanionName(".dat"), nullptr, nullptr, false, *this);
  else if (tableType_ == gisTabDbf)
    dbf_ = std::make_unique<TGIS_FileDBF>(CompanionName(".dbf"), nullptr, nullptr, false, *this);
  else
    throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, GetTabFileName(), 0);
  // Fields are read once the attribute file exists. A code page named in the ".tab" then replaces
  // the file's own.
  tab.ReadFields(*this);
  if (tab.CodePageNamed()) SetFileCodePage(tab.CodePage());

  map_ = std::make_unique<TGIS_FileTAB_MAP>(CompanionName(".map"), false);
  map_->ReadHeader();
  SetExtent(map_->MapExtent());
  id_ = std::make_unique<TGIS_FileTAB_ID>(CompanionName(".id"), false);
  id_->Prepare();

  // A string field of width 5 is added to carry each text object's label. If the table already has
  // a field of that name, the exception is swallowed and labels are set into that existing field.
  try {
    AddFieldEx(TAB_LABEL, gisFieldTypeString, 5, 0, false, 0);
  } catch (const EGIS_Exception&) {
    // The table has a field of that name already.
  }

  TGIS_UnitsType units = gisUnitsNone;
  double custom = 0;
  // A nonzero custom factor only comes from codes UnitsOfCode maps to gisUnitsLinearCustom, which
  // is how SetCustom and SetType are told apart. An unknown code leaves the layer's units
  // untouched.
  if (UnitsOfCode(map_->UnitsCode(), units, custom)) {
    if (custom != 0)
      Units().SetCustom(units, custom);
    else
      Units().SetType(units);
  }
  if (FileExists(GetTabFileName())) openTime_ = GisFileAge(GetTabFileName());
  SetInfoText(TAB_DESCRIPTION);
}

Variant TGIS_LayerTAB::FetchFieldValue(std::int32_t uid, const std::string& storedName) {
  // UIDs are attribute record numbers starting at 1, so the UID is passed straight through. A UID
  // below 1 or a closed table gives an empty Variant.
  if (dbf_ == nullptr || uid < 1) return Variant();
  return dbf_->GetField(std::uint32_t(uid), storedName);
}

Variant TGIS_LayerTAB::ReadFieldValue(TGIS_Shape* shape, int index) {
  if (dbf_ == nullptr || shape == nullptr || shape->Uid() < 1) return Variant();
  return dbf_->GetField(std::uint32_t(shape->Uid()), index);
}

// ---- object records --------------------------------------------------------------------

void TGIS_LayerTAB::ReadSections(TGIS_Shape& shape, bool compressed, bool wide,
                                 std::int64_t dataOffset, std::int32_t sectionCount) {
  TGIS_FileTAB_MAP& m = *map_;
  // A section header takes 24 bytes, or 28 in the wide forms whose vertex counts are 32-bit. A
  // vertex takes 4 bytes compressed or 8 otherwise.
  const std::int64_t headerSize = wide ? 28 : 24;
  const std::int64_t vertexSize = compressed ? 4 : 8;
  // The smallest a section header can take on disk.
  const std::int64_t storedHeader = (wide ? 4 : 2) + 2 + 2 * vertexSize + 4;
  m.SetPosition(dataOffset);
  // The count is checked before reserving. Narrow compressed headers need at least 2+2+8+4 = 16
  // bytes each, so 100 sections need 1600 bytes left. A negative count, or one that cannot fit,
  // throws instead of allocating.
  if (sectionCount < 0 || std::int64_t(sectionCount) * storedHeader > m.BytesLeft())
    throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, m.Path(), 0);
  struct TSection {
    std::int64_t Count, Start;
  };
  std::vector<TSection> sections;
  sections.reserve(std::size_t(sectionCount));
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < sectionCount; ++i) {
    const std::int64_t count =
        wide ? std::int64_t(m.ReadInt32()) : std::int64_t(std::uint16_t(m.ReadInt16()));
    m.ReadInt16();
    m.ReadMBR(compressed);
    const std::int64_t d = m.ReadInt32();
    // The stored start counts from the data offset as if headers were full-size and vertices 8
    // bytes. Subtracting the headers and dividing by 8 gives a vertex index, which is then scaled
    // to this object's vertex size. For two narrow sections with d = 64: rel = 64 - 48 = 16,
    // giving index 2, which is 8 bytes in when compressed.
    const std::int64_t rel = d - std::int64_t(sectionCount) * headerSize;
    // total is the running sum of vertex bytes of all sections so far, so their combined size
    // cannot exceed the file.
    total += count * vertexSize;
    // Vertices are bytes of this file: counts and starts beyond it are damage.
    if (count < 0 || rel < 0 || total > m.Size() || (rel / 8) * vertexSize > m.Size())
      throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, m.Path(), 0);
    sections.push_back({count, (rel / 8) * vertexSize});
  }
  // Vertices begin right after the last header. Each section seeks from there by its own start, so
  // the stored starts need not be in ascending order.
  const std::int64_t v0 = m.Position();
  std::vector<TGIS_Point> ring;
  for (const TSection& s : sections) {
    m.SetPosition(v0);
    m.SkipBytes(s.Start);
    shape.AddPart();
    ring.clear();
    for (std::int64_t k = 0; k < s.Count; ++k)
      ring.push_back(m.ReadCoord(compressed));
    // a region's ring whole: a vertex it passes again is no closing one
    GisAppendRing(shape, ring);
  }
}

void TGIS_LayerTAB::ReadObject(std::int32_t uid, std::int32_t offset) {
  HourglassShake();
  current_ = nullptr;
  TGIS_FileTAB_MAP& m = *map_;
  m.SetPosition(offset);
  const TGIS_TABObjectHeader h = m.ReadObjectHeader();
  const std::uint8_t code = h.Code;
  // begin resets the reused work shape of that type to an empty shape with this UID, locked while
  // it is filled. The single Unlock after the switch releases it for every case that built a
  // shape.
  auto begin = [&](TGIS_ShapeType type) -> TGIS_Shape& {
    TGIS_Shape& s = *work_.Of(type);
    s.Recreate(nullptr, std::span<const std::uint8_t>{}, false, uid, this);
    s.Lock(3);
    return s;
  };
  auto badFormat = [&] { throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, m.Path(), 0); };
  TGIS_Shape* shape = nullptr;
  switch (code) {
  // In each pair of codes the first stores compressed coordinates, which are read after the block
  // centre. The second stores full-size ones.
  case 1:
  case 2: {
    const bool c = code == 1;
    if (c) m.ReadBlockCenter();
    const TGIS_Point p = m.ReadCoord(c);
    shape = &begin(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(p);
    break;
  }
  case 4:
  case 5: {
    const bool c = code == 4;
    if (c) m.ReadBlockCenter();
    const TGIS_Point a = m.ReadCoord(c), b = m.ReadCoord(c);
    shape = &begin(gisShapeTypeArc);
    shape->AddPart();
    shape->AddPoint(a);
    shape->AddPoint(b);
    break;
  }
  case 7:
  case 8: {
    const bool c = code == 7;
    const std::int64_t dataOffset = m.ReadInt32();
    // The top bit is dropped before the size is used. n is the vertex count, so 40 bytes give 10
    // compressed vertices or 5 full-size ones.
    const std::int64_t size = m.ReadInt32() & 0x7FFFFFFF;
    if (c) {
      m.ReadInt16();
      m.ReadInt16();
    }
    m.ReadOrigin();
    m.ReadMBR(c);
    if (dataOffset < 0 || size > m.Size()) badFormat();
    m.SetPosition(dataOffset);
    const std::int64_t n = size / (c ? 4 : 8);
    shape = &begin(gisShapeTypeArc);
    shape->AddPart();
    std::vector<TGIS_Point> line;
    line.reserve(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k)
      line.push_back(m.ReadCoord(c));
    GisAddPoints(*shape, line);
    break;
  }
  case 13:
  case 14:
  case 46:
  case 47:
  case 37:
  case 38:
  case 49:
  case 50: {
    // For these eight codes: 13, 46, 37 and 49 are compressed, and codes from 46 up are wide.
    // Codes 13, 14, 46 and 47 become polygons and the rest become arcs. Code 47, for example, is
    // full-size, wide and a polygon.
    const bool c = code == 13 || code == 46 || code == 37 || code == 49;
    const bool wide = code >= 46;
    const bool region = code == 13 || code == 14 || code == 46 || code == 47;
    const std::int64_t dataOffset = m.ReadInt32();
    m.ReadInt32(); // data size
    const std::int32_t sectionCount = m.ReadInt16();
    if (c) {
      m.ReadInt16();
      m.ReadInt16();
    }
    m.ReadOrigin();
    m.ReadMBR(c);
    m.ReadByte();
    m.ReadByte();
    if (dataOffset < 0) badFormat();
    shape = &begin(region ? gisShapeTypePolygon : gisShapeTypeArc);
    ReadSections(*shape, c, wide, dataOffset, sectionCount);
    break;
  }
  case 16:
  case 17: {
    const bool c = code == 16;
    if (c) m.ReadBlockCenter();
    const std::int64_t textOffset = m.ReadInt32();
    // length is read as unsigned 16-bit, so it is at most 65535. It is checked against the bytes
    // left at the text offset before the buffer is filled.
    const std::int64_t length = std::uint16_t(m.ReadInt16());
    for (int k = 0; k < 3; ++k)
      m.ReadInt16();
    for (int k = 0; k < 6; ++k)
      m.ReadByte();
    m.ReadCoord(c); // the end of the label line
    if (c)
      m.ReadInt16();
    else
      m.ReadInt32();
    m.ReadByte();
    // The text stands at the lower left corner of its box.
    const TGIS_Extent box = m.ReadMBR(c);
    const TGIS_Point p{std::min(box.XMin, box.XMax), std::min(box.YMin, box.YMax)};
    m.ReadByte();
    if (textOffset < 0) badFormat();
    m.SetPosition(textOffset);
    if (length > m.BytesLeft()) badFormat();
    std::string text(std::size_t(length), '\0');
    m.ReadBytes(text.data(), length);
    // The label is a text of the table: it reads in the output code page
    // too, bytes the code page does not read (a cut character) as U+FFFD,
    // never as bytes that are no UTF-8; an export in the table's code page
    // writes its bytes back: they are kept for this object's label.
    const bool named = IsCodePageNamed();
    // A label that by itself reads both ways reads as the table does.
    const bool tableUtf8 = !named && GetCodePage() == CP_UTF8 && !IsValidUtf8(text) &&
                           dbf_ != nullptr && dbf_->TextReadsAsUtf8();
    const std::string read =
        GisTextFromCodePage(text, GetCodePage(), GetOutCodePage(), named, tableUtf8);
    shape = &begin(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(p);
    shape->SetField(TAB_LABEL, Variant(read));
    // The raw bytes are kept under this UID and the label field's index beside the decoded text,
    // which is how StoredTextBytes can give the original bytes back.
    KeptTexts().Keep(shape->Uid(), FindFieldIndex(TAB_LABEL), read, text);
    break;
  }
  case 40:
  case 41: {
    const bool c = code == 40;
    if (c) m.ReadBlockCenter();
    m.ReadByte();
    m.ReadByte();
    m.ReadInt16();
    for (int k = 0; k < 6; ++k)
      m.ReadByte();
    m.ReadInt16();
    const TGIS_Point p = m.ReadCoord(c);
    shape = &begin(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(p);
    break;
  }
  case 43:
  case 44: {
    const bool c = code == 43;
    if (c) m.ReadBlockCenter();
    m.ReadByte();
    m.ReadByte();
    const TGIS_Point p = m.ReadCoord(c);
    shape = &begin(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(p);
    break;
  }
  default:
    return; // arcs, ellipses, rectangles, multipoints, collections...: no shape
  }
  // Every case that reaches this point has built a shape. Which shape the cursor shows for this
  // UID is whatever FindEditedShape returns for it.
  shape->Unlock();
  current_ = FindEditedShape(shape);
}

// ---- the cursor ------------------------------------------------------------------------

void TGIS_LayerTAB::MoveFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                              const std::string& pattern, TGIS_Shape* shape) {
  current_ = nullptr;
  CursorFirst(extent, query, skipDeleted, pattern, shape);
  if (map_ != nullptr) map_->ReadHeader();
  row_ = 1;
  // With no map file open the cursor starts in the memory phase, so only in-memory shapes are
  // walked.
  memoryPhase_ = map_ == nullptr;
  MoveNext();
}

void TGIS_LayerTAB::MoveNext() {
  // Edited copies come with their rows: only new shapes follow.
  MoveNextInFile(current_, [this]() -> TGIS_Shape* {
    while (!memoryPhase_) {
      // Rows run from 1 to the id file's row count. Once past the last row, the walk turns to the
      // new in-memory shapes.
      if (row_ > id_->RowCount()) {
        memoryPhase_ = true;
        break;
      }
      const std::int32_t offset = id_->ReadEntry(row_);
      current_ = nullptr;
      // A row whose entry is not positive has no object. Such a row is skipped, as is one whose
      // code ReadObject builds no shape for; either way row_ still advances.
      if (offset > 0) ReadObject(row_, offset);
      ++row_;
      if (current_ != nullptr) return current_;
    }
    return nullptr;
  });
}

TGIS_Shape* TGIS_LayerTAB::GetCurrentShape() const {
  return current_ != nullptr ? current_ : CursorShape();
}

TGIS_Shape* TGIS_LayerTAB::GetShape(std::int32_t uid) {
  if (uid < 1) return nullptr;
  // Shapes the base layer holds are returned first. After that, the cursor's current shape is
  // reused when it has this UID, before any read.
  if (TGIS_Shape* s = TGIS_LayerVector::GetShape(uid)) return s;
  if (map_ == nullptr) return nullptr;
  if (current_ != nullptr && current_->Uid() == uid) return current_;
  const std::int32_t offset = id_->ReadEntry(uid);
  if (offset <= 0) return nullptr;
  // ReadObject refills the shared work shape of that type, so a pointer from an earlier call for a
  // shape of the same type now shows this record.
  ReadObject(uid, offset);
  // The running cursor goes on after this row.
  row_ = uid + 1;
  memoryPhase_ = false;
  return current_;
}

std::int32_t TGIS_LayerTAB::GetLastUid() const {
  // -1 means no count yet. The scan runs once and its result is cached in the mutable field.
  if (lastUid_ == -1) lastUid_ = ScanLastUid();
  return lastUid_;
}

std::int32_t TGIS_LayerTAB::GetNewUid() const {
  // This call makes sure the cache is filled, then hands out the next number. With a last UID of
  // 10, successive calls give 11, then 12.
  GetLastUid();
  return ++lastUid_;
}

void GisRegisterLayerTAB() {
  // The factory ignores its arguments and makes an unopened layer; reading starts in Open.
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerTAB", TAB_DESCRIPTION,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerTAB>();
      });
}
