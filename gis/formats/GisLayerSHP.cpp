// TGIS_LayerSHP: opening, the cursor, direct access by UID, attribute values,
// building an empty set and writing a set through TGIS_FileSet.
#include "gis/formats/GisLayerSHP.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisFormatsWriter.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/vector/GisShapeSegments.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"

namespace {

constexpr char SHP_DESCRIPTION[] = "ArcView Shape Files (SHP)";

constexpr char CPG_EXTENSION[] = ".cpg";

/// The longest name of a new table column: 10 characters and the zero that
/// ends them in the 11 bytes of its descriptor.
constexpr int DBF_NAME_LENGTH = 10;

/// The code page a ".cpg" companion names (0 for none); only its first
/// line counts, and only so much of it is read.
int CpgCodePage(const std::string& path) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    std::string text(64, '\0');
    text.resize(std::size_t(file.Read(text.data(), std::int64_t(text.size()))));
    return GisCpgCodePage(text.substr(0, text.find_first_of("\r\n")));
  } catch (const Exception&) {
    return 0; // an unreadable companion says nothing
  }
}

/// Sizes the text columns of a new table for the bytes the source's values
/// take in the table's code page (the source's widths count its own bytes or
/// characters), at least the width the source gives, at most what a table
/// holds; a longer value fails the write with its name. Number columns with
/// decimals take as many more as their values need to read back as they
/// are, float columns as many more characters.
void SizeExportColumns(TGIS_LayerVector& target, const TGIS_FileDBF& dbf, TGIS_LayerVector& source,
                     const TGIS_Extent& extent, const std::string& query,
                     TGIS_ShapeType shapeType) {
  std::vector<TGIS_FieldInfo*> texts, numbers;
  for (int i = 0; i < target.FieldCount(); ++i) {
    TGIS_FieldInfo* f = target.GetFieldInfo(i);
    if (f->Deleted) continue;
    if (f->FieldType == gisFieldTypeString) texts.push_back(f);
    // A column with decimals takes as many more as its numbers need to be
    // themselves (a value read with more decimals than its column says).
    if (f->FieldType == gisFieldTypeNumber && f->NewDecimal > 0) numbers.push_back(f);
    if (f->FieldType == gisFieldTypeFloat) numbers.push_back(f);
  }
  if (texts.empty() && numbers.empty()) return;
  std::vector<std::size_t> need(texts.size(), 1);
  std::vector<int> decimals, widths;
  for (const TGIS_FieldInfo* f : numbers) {
    decimals.push_back(f->NewDecimal);
    widths.push_back(f->NewWidth);
  }
  for (source.MoveFirst(extent, query, true, "", nullptr); !source.Eof(); source.MoveNext()) {
    TGIS_Shape* shape = source.GetCurrentShape();
    if (shape == nullptr || shape->IsDeleted()) continue;
    if (shapeType != gisShapeTypeUnknown && shape->ShapeType() != shapeType) continue;
    for (std::size_t k = 0; k < texts.size(); ++k)
      need[k] = std::max(
          need[k], dbf.FieldText(*texts[k], target.ShapeFieldValue(shape, texts[k]->NewName),
                                 shape->Uid() > 0 ? std::uint32_t(shape->Uid()) : 0)
                       .size());
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const Variant v = target.ShapeFieldValue(shape, numbers[k]->NewName);
      const bool real = numbers[k]->FieldType == gisFieldTypeFloat;
      if (VarIsClear(v) || (VarIsOrdinal(v) && !real)) continue;
      double d = 0;
      try {
        d = v.AsDouble();
      } catch (const Exception&) {
        continue;
      }
      if (real)
        TGIS_FileDBF::WidenFloatColumnFor(d, widths[k]);
      else
        TGIS_FileDBF::WidenNumberColumnFor(d, decimals[k], widths[k]);
    }
  }
  for (std::size_t k = 0; k < texts.size(); ++k)
    texts[k]->NewWidth =
        int(std::min<std::size_t>(254, std::max<std::size_t>(need[k], std::size_t(std::max(
                                                                          texts[k]->NewWidth, 1)))));
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    numbers[k]->NewDecimal = decimals[k];
    numbers[k]->NewWidth = widths[k];
  }
}

/// The error code of the failure being handled (EIO when none is known).
int CurrentErrorCode() {
  return errno != 0 ? errno : EIO;
}

} // namespace

TGIS_LayerSHP::TGIS_LayerSHP() {
  capabilities_ = GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_WRITES_FORMAT;
}

TGIS_LayerSHP::~TGIS_LayerSHP() {
  current_ = nullptr;
  CloseFiles();
}

void TGIS_LayerSHP::CloseFiles() {
  current_ = nullptr;
  // The work shapes view the main file's buffer: they let go first.
  work_.Reset();
  dbf_.reset();
  shx_.reset();
  shp_.reset();
  offsets_.clear();
  scanPos_ = 100;
}

std::string TGIS_LayerSHP::GetShpFileName() const {
  return path_;
}

std::string TGIS_LayerSHP::GetShxFileName() const {
  return GisPathWithoutExt(path_) + GetShxExtension();
}

std::string TGIS_LayerSHP::GetDbfFileName() const {
  return GisPathWithoutExt(path_) + GetDbfExtension();
}

std::string TGIS_LayerSHP::GetIndexPath() const {
  return GetShpFileName() + ".RTREE";
}

std::string TGIS_LayerSHP::CompanionName(const std::string& extension) const {
  const std::string found = GisFindCompanionFile(path_, extension);
  return found.empty() ? GisPathWithoutExt(path_) + extension : found;
}

void TGIS_LayerSHP::RecoverSet() const {
  // The names a save of this layer may have used: the derived ones (a new
  // set) and the companions found on disk (their letter case kept).
  TGIS_FileSet::Recover(std::vector<std::string>{
      GetShpFileName(), GetShxFileName(), GetDbfFileName(), CompanionName(GetShxExtension()),
      CompanionName(GetDbfExtension()), GisPathWithoutExt(path_) + CPG_EXTENSION,
      CompanionName(CPG_EXTENSION), GetIndexPath()});
}

void TGIS_LayerSHP::Open() {
  RecoverSet();
  CloseFiles();
  TGIS_LayerVector::Open();
  lastUid_ = -1;
  nextUid_ = 1;
  memoryPhase_ = false;

  shp_ = std::make_unique<TGIS_FileSHP>(GetShpFileName(), OnAfterRead, OnBeforeWrite, false);
  shp_->ReadHeader();
  const TGIS_ShapeType kind = TGIS_FileSHPInternal::CodeToShapeType(shp_->TypeCode());
  SetSupportedShapes(kind == gisShapeTypeUnknown ? 0 : GisShapeTypeBit(kind));
  SetExtent(shp_->BoundingBox());

  const std::string shx = GisFindCompanionFile(path_, GetShxExtension());
  if (!shx.empty()) {
    shx_ = std::make_unique<TGIS_FileSHX>(shx, OnAfterRead, OnBeforeWrite, false);
    shx_->ReadHeader();
  }
  dbf_ = std::make_unique<TGIS_FileDBF>(CompanionName(GetDbfExtension()), OnAfterRead,
                                        OnBeforeWrite, false, *this);
  // The text is in the table's own code page: the one its ".cpg" companion
  // names, else the one of its language driver, else the configured one.
  const std::string cpg = GisFindCompanionFile(path_, CPG_EXTENSION);
  int codePage = cpg.empty() ? 0 : CpgCodePage(cpg);
  // A page this build does not know names none.
  if (codePage == 0 || !IsCodePageSupported(codePage))
    codePage = GisDbfLanguageCodePage(dbf_->LanguageDriver());
  if (codePage != 0 && SetFileCodePage(codePage)) {
    // The column names are read again in the table's code page, as named.
    dbf_->ReadHeader();
    dbf_->ReadStructure();
  }
  if (FileExists(GetShpFileName())) openTime_ = GisFileAge(GetShpFileName());
  SetInfoText(SHP_DESCRIPTION);
}

Variant TGIS_LayerSHP::FetchFieldValue(std::int32_t uid, const std::string& storedName) {
  if (dbf_ == nullptr || uid < 1) return Variant();
  return dbf_->GetField(std::uint32_t(uid), storedName);
}

Variant TGIS_LayerSHP::ReadFieldValue(TGIS_Shape* shape, int index) {
  if (dbf_ == nullptr || shape == nullptr || shape->Uid() < 1) return Variant();
  return dbf_->GetField(std::uint32_t(shape->Uid()), index);
}

bool TGIS_LayerSHP::StoredTextBytes(std::int32_t uid, const std::string& field,
                                    const std::string& text, int codePage,
                                    std::string& bytes) const {
  // The table holds them in the value's own record.
  return dbf_ != nullptr && uid > 0 && codePage == GetCodePage() &&
         dbf_->RecordTextBytes(std::uint32_t(uid), field, text, bytes);
}

// ---- reading ---------------------------------------------------------------------------

bool TGIS_LayerSHP::RecordOffset(std::int32_t uid, std::int64_t& offset) {
  if (shp_ == nullptr || uid < 1) return false;
  if (shx_ != nullptr) {
    if (uid > shx_->RecordCount()) return false;
    offset = shx_->ReadEntry(uid).Offset;
    if (offset < 100 || offset + 8 > shp_->Size())
      throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, GetShpFileName(), 0);
    return true;
  }
  // Record headers are read until the record is reached (each one once).
  while (std::int64_t(offsets_.size()) + 1 < uid) {
    if (scanPos_ >= shp_->Size()) return false;
    shp_->Seek(scanPos_, 0);
    const TGIS_SHPRecordHeader& h = shp_->ReadRecordHeader();
    offsets_.push_back(scanPos_);
    scanPos_ += 8 + std::int64_t(h.ContentLength) * 2;
  }
  if (uid <= std::int64_t(offsets_.size())) {
    offset = offsets_[std::size_t(uid - 1)];
    return true;
  }
  if (scanPos_ >= shp_->Size()) return false;
  offset = scanPos_;
  return true;
}

void TGIS_LayerSHP::ReadRecord(std::int32_t uid, std::int64_t offset) {
  HourglassShake();
  current_ = nullptr;
  shp_->Seek(offset, 0);
  const TGIS_SHPRecordHeader& h = shp_->ReadRecordHeader();
  const std::span<const std::uint8_t> content = shp_->ReadRecordContent();
  ++recordsRead_;
  if (shx_ == nullptr && uid == std::int64_t(offsets_.size()) + 1) {
    offsets_.push_back(offset);
    scanPos_ = offset + 8 + std::int64_t(h.ContentLength) * 2;
  }
  kind_ = h.ShapeKind;
  TGIS_Shape* work = work_.Of(kind_);
  if (work == nullptr) {
    kind_ = gisShapeTypeUnknown;
    return;
  }
  work->Recreate(nullptr, content, true, uid, this);
  current_ = FindEditedShape(work);
}

void TGIS_LayerSHP::MoveFirst(const TGIS_Extent& extent, const std::string& query,
                              bool skipDeleted, const std::string& pattern, TGIS_Shape* shape) {
  current_ = nullptr;
  CursorFirst(extent, query, skipDeleted, pattern, shape);
  if (shp_ != nullptr) shp_->ReadHeader();
  nextUid_ = 1;
  memoryPhase_ = shp_ == nullptr;
  MoveNext();
}

void TGIS_LayerSHP::MoveNext() {
  // The edited copies of records come with their records: only new shapes follow.
  MoveNextInFile(current_, [this]() -> TGIS_Shape* {
    while (!memoryPhase_) {
      std::int64_t offset = 0;
      if (!RecordOffset(nextUid_, offset)) {
        memoryPhase_ = true;
        break;
      }
      ReadRecord(nextUid_, offset);
      ++nextUid_;
      if (current_ != nullptr) return current_;
    }
    return nullptr;
  });
}

TGIS_Shape* TGIS_LayerSHP::GetCurrentShape() const {
  return current_ != nullptr ? current_ : CursorShape();
}

TGIS_Shape* TGIS_LayerSHP::GetShape(std::int32_t uid) {
  if (uid < 1) return nullptr;
  if (TGIS_Shape* s = TGIS_LayerVector::GetShape(uid)) return s;
  if (shp_ == nullptr) return nullptr;
  if (current_ != nullptr && current_->Uid() == uid) return current_;
  std::int64_t offset = 0;
  if (!RecordOffset(uid, offset)) return nullptr;
  ReadRecord(uid, offset);
  // The running cursor goes on after this record.
  nextUid_ = uid + 1;
  memoryPhase_ = false;
  return current_;
}

std::int32_t TGIS_LayerSHP::GetLastUid() const {
  if (lastUid_ == -1) lastUid_ = ScanLastUid();
  return lastUid_;
}

std::int32_t TGIS_LayerSHP::GetNewUid() const {
  GetLastUid();
  return ++lastUid_;
}

// ---- writing -----------------------------------------------------------------------------

std::vector<std::int32_t> TGIS_LayerSHP::NullRecords() {
  std::vector<std::int32_t> out;
  if (shp_ == nullptr) return out;
  std::int64_t offset = 0;
  for (std::int32_t uid = 1; RecordOffset(uid, offset); ++uid) {
    shp_->Seek(offset, 0);
    const TGIS_SHPRecordHeader& h = shp_->ReadRecordHeader();
    if (h.ShapeKind == gisShapeTypeUnknown) out.push_back(uid);
  }
  return out;
}

void TGIS_LayerSHP::Build(const std::string& path, const TGIS_Extent& extent,
                          TGIS_ShapeType shapeType) {
  TGIS_LayerVector::Build(path, extent, shapeType);
  RecoverSet();
  PrepareExportNames(DBF_NAME_LENGTH, false, GetCodePage(), true);
  for (const std::string& name : {GetShpFileName(), GetDbfFileName(), GetShxFileName()})
    if (FileExists(name)) throw EGIS_Exception(GIS_RS_ERR_FILEEXIST, name, 0);

  TGIS_FileSet set({GetShpFileName(), GetShxFileName(), GetDbfFileName(), CompanionName(CPG_EXTENSION)});
  try {
    for (int member = 0; member < 2; ++member) {
      TGIS_FileSHPInternal file(set.Temp(member), OnAfterRead, OnBeforeWrite, true);
      file.SetBoundingBox(extent);
      file.SetTypeCode(TGIS_FileSHPInternal::ShapeTypeToCode(shapeType));
      file.WriteHeader();
    }
    {
      TGIS_FileDBF dbf(set.Temp(2), OnAfterRead, OnBeforeWrite, true, *this);
      dbf.WriteHeader();
      dbf.WriteStructure();
      dbf.WriteHeader();
    }
    WriteCodePageFile(set.Temp(3));
  } catch (const Exception&) {
    set.Fail(0, CurrentErrorCode());
  }
  set.Commit();
}

void TGIS_LayerSHP::SaveData() {
  TGIS_LayerVector::SaveData();
  if (IsModified()) ImportLayer(this, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

namespace {

/// The temporary files of one write, closed on every path.
struct TShpWriters {
  std::unique_ptr<TGIS_FileSHP> Shp;
  std::unique_ptr<TGIS_FileSHX> Shx;
  std::unique_ptr<TGIS_FileDBF> Dbf;
  std::unique_ptr<TGIS_RTree> RTree;
  void Close() {
    Shp.reset();
    Shx.reset();
    Dbf.reset();
    RTree.reset();
  }
};

/// A save of a 3-D or measured file over itself: the old records of the
/// shapes it writes, the heights and measures the shape model does not
/// hold, and the header's ranges over the records written.
class TKeptZM {
public:
  /// The measure a record gives for "no data" (anything below -1e38).
  static constexpr double NO_MEASURE = -1e39;

  /// `shxPath` names the index file ("" for none: the records are then
  /// found one after another).
  TKeptZM(const std::string& path, const std::string& shxPath,
          const TGIS_ReadWriteEvent& afterRead, const TGIS_ReadWriteEvent& beforeWrite)
      : file_(path, afterRead, beforeWrite, false) {
    if (!shxPath.empty()) {
      shx_ = std::make_unique<TGIS_FileSHX>(shxPath, afterRead, beforeWrite, false);
      shx_->ReadHeader();
    }
    file_.ReadHeader();
    code_ = file_.TypeCode();
    kind_ = TGIS_FileSHPInternal::CodeToShapeType(code_);
    hasZ_ = TGIS_FileSHPInternal::CodeHasZ(code_);
    // A 3-D file whose records carry measures gives its new shapes them too.
    for (std::int32_t uid = 1; hasZ_ && Applies(); ++uid) {
      const std::vector<std::uint8_t>* r = Record(uid);
      if (r == nullptr) break;
      if (r->size() < 4 || TGIS_FileSHPInternal::LoadLE(r->data()) == 0) continue;
      std::vector<double> z, m;
      zWithM_ = Values(*r, z, m) && !m.empty();
      break;
    }
  }

  /// Whether the file is of a 3-D or measured type that gives shapes.
  bool Applies() const {
    return kind_ != gisShapeTypeUnknown && (hasZ_ || TGIS_FileSHPInternal::CodeHasM(code_));
  }
  TGIS_ShapeType Kind() const { return kind_; }
  std::int32_t Code() const { return code_; }

  /// Writes `shape` as record `number` in the file's type, with its entry
  /// in the index file. `unclipped`: the shape `shape` was clipped from
  /// (nullptr: `shape` is no clipped copy).
  void Write(TGIS_FileSHP& out, TGIS_FileSHX& shx, const TGIS_Shape& shape, std::int32_t number,
             const TGIS_Shape* unclipped = nullptr) {
    const TGIS_Shape& source = unclipped != nullptr ? *unclipped : shape;
    const int headerSize = shape.GetHeaderSize(), pointsSize = shape.GetPointsSize();
    const std::size_t plane = std::size_t(headerSize + pointsSize);
    const std::vector<std::uint8_t>* old =
        source.Uid() > 0 && !source.IsNewShape() ? Record(source.Uid()) : nullptr;
    if (old != nullptr &&
        (old->size() < 4 ||
         TGIS_FileSHPInternal::CodeToShapeType(TGIS_FileSHPInternal::LoadLE(old->data())) != kind_))
      old = nullptr;
    std::vector<double> z, m;
    const bool parsed = old != nullptr && Values(*old, z, m);
    TGIS_SHPRecordHeader h;
    h.RecordNumber = number;
    h.ShapeKind = kind_;
    // A shape whose X and Y are the record's is written as the file held it.
    if (parsed && Same(*old, 4, shape.HeaderBlock().Data, std::size_t(headerSize)) &&
        Same(*old, 4 + std::size_t(headerSize), shape.PointsBlock().Data,
             std::size_t(pointsSize))) {
      h.ContentLength = std::int32_t(old->size() / 2);
      shx.WriteEntry(out.WritePosition(), h);
      out.WriteIntBE(number);
      out.WriteIntBE(h.ContentLength);
      out.WriteBytes(old->data(), old->size());
      Fold(z, m);
      return;
    }
    // A changed shape keeps the heights and measures of its vertices where
    // it has the record's vertices in the record's parts (it was moved, or
    // its vertices were dragged); other shapes have height 0 and no measures.
    // A clipped shape takes those of the shape it was clipped from.
    const std::size_t count = std::size_t(source.GetNumPoints());
    const int sourceHeader = source.GetHeaderSize();
    const bool sameParts =
        parsed && (hasZ_ ? z.size() : m.size()) == count &&
        (sourceHeader <= 32 ||
         Same(*old, 4 + 32, source.HeaderBlock().Data + 32, std::size_t(sourceHeader - 32)));
    const bool withM = !hasZ_ || (parsed ? !m.empty() : zWithM_);
    if (!sameParts) {
      z.assign(hasZ_ ? count : 0, 0.0);
      m.assign(withM ? count : 0, NO_MEASURE);
    } else if (withM && m.empty()) {
      m.assign(count, NO_MEASURE);
    }
    if (&source != &shape) Clipped(source, shape, z, m);
    const bool point = kind_ == gisShapeTypePoint;
    const std::size_t ranges = point ? 0 : 16;
    const std::size_t size = 4 + plane + (z.empty() ? 0 : ranges + 8 * z.size()) +
                             (m.empty() ? 0 : ranges + 8 * m.size());
    h.ContentLength = std::int32_t(size / 2);
    shx.WriteEntry(out.WritePosition(), h);
    out.WriteRecordHeader(h, code_);
    out.WriteShape(shape);
    auto series = [&](const std::vector<double>& v, bool measures) {
      if (v.empty()) return;
      if (!point) {
        double lo = 0, hi = 0;
        if (!Range(v, measures, lo, hi)) lo = hi = NO_MEASURE;
        out.WriteDouble(lo);
        out.WriteDouble(hi);
      }
      for (double d : v)
        out.WriteDouble(d);
    };
    series(z, false);
    series(m, true);
    Fold(z, m);
  }

  /// Sets the header's ranges to those of the records written.
  void SetHeader(TGIS_FileSHPInternal& out) const {
    out.SetZMRange(zSeen_ ? zMin_ : 0, zSeen_ ? zMax_ : 0, mSeen_ ? mMin_ : 0, mSeen_ ? mMax_ : 0);
  }

private:
  /// The heights and measures of the vertices of `clipped` (a clipped copy
  /// of `source`), from those of `source` (`z`, `m`, one a vertex, replaced):
  /// a vertex of the source keeps its own; a vertex the clip put on a
  /// segment of the source takes them linearly along the segment (by its
  /// length in the plane), a measure with no data at either end none; any
  /// other vertex (a corner of the extent) takes them linearly along its
  /// part between its nearest neighbours that have them.
  static void Clipped(const TGIS_Shape& source, const TGIS_Shape& clipped, std::vector<double>& z,
                      std::vector<double>& m) {
    std::vector<TGIS_Point> from;
    std::vector<bool> partEnd; // whether vertex k is the last of its part
    for (int p = 0; p < source.GetNumParts(); ++p) {
      const std::vector<TGIS_Point> points = GisShapePartPoints(source, p);
      from.insert(from.end(), points.begin(), points.end());
      partEnd.insert(partEnd.end(), points.size(), false);
      if (!points.empty()) partEnd.back() = true;
    }
    const std::size_t n = from.size();
    const bool hasZ = !z.empty(), hasM = !m.empty();
    if ((hasZ && z.size() != n) || (hasM && m.size() != n)) return;
    const auto noMeasure = [](double v) { return !(v >= -1e38); };
    std::vector<double> outZ, outM;
    std::vector<bool> found;
    std::size_t cursor = 0; // where the last vertex was found: the clip keeps the order
    // A vertex found nowhere (a corner) costs a pass over the source: past
    // a few, the search looks a little way ahead only, and such vertices
    // take their values between their neighbours.
    std::size_t misses = 0;
    for (int p = 0; p < clipped.GetNumParts(); ++p) {
      const std::vector<TGIS_Point> points = GisShapePartPoints(clipped, p);
      const std::size_t first = found.size();
      for (const TGIS_Point& q : points) {
        double vz = 0, vm = NO_MEASURE;
        bool hit = false;
        const std::size_t reach = misses > 8 ? std::min<std::size_t>(n, 256) : n;
        for (std::size_t step = 0; step < reach && !hit; ++step) {
          const std::size_t k = (cursor + step) % n;
          const TGIS_Point& a = from[k];
          if (q.X == a.X && q.Y == a.Y) {
            vz = hasZ ? z[k] : 0;
            vm = hasM ? m[k] : NO_MEASURE;
            hit = true;
            cursor = k;
            break;
          }
          if (partEnd[k]) continue;
          const TGIS_Point& b = from[k + 1];
          const double dx = b.X - a.X, dy = b.Y - a.Y, length = std::hypot(dx, dy);
          if (!(length > 0)) continue;
          const double t = ((q.X - a.X) * dx + (q.Y - a.Y) * dy) / (length * length);
          const double off = std::fabs((q.X - a.X) * dy - (q.Y - a.Y) * dx) / length;
          const double scale = std::fabs(a.X) + std::fabs(a.Y) + std::fabs(b.X) + std::fabs(b.Y) + length;
          if (t < -1e-9 || t > 1 + 1e-9 || off > 1e-9 * scale) continue;
          const double along = std::clamp(std::hypot(q.X - a.X, q.Y - a.Y) / length, 0.0, 1.0);
          if (hasZ) vz = z[k] + along * (z[k + 1] - z[k]);
          if (hasM)
            vm = noMeasure(m[k]) || noMeasure(m[k + 1]) ? NO_MEASURE : m[k] + along * (m[k + 1] - m[k]);
          hit = true;
          cursor = k;
        }
        if (!hit) ++misses;
        outZ.push_back(vz);
        outM.push_back(vm);
        found.push_back(hit);
      }
      // The vertices found on no segment, between those found along the
      // part (round a ring, whose last vertex is its first).
      const std::size_t size = found.size() - first;
      const bool ring = size > 2 && points.front().X == points.back().X &&
                        points.front().Y == points.back().Y;
      const std::size_t l = ring ? size - 1 : size;
      std::vector<double> along(l + 1, 0.0); // along[l]: once round a ring
      for (std::size_t i = 1; i < size; ++i)
        along[i] = along[i - 1] + std::hypot(points[i].X - points[i - 1].X, points[i].Y - points[i - 1].Y);
      const double round = ring ? along[l] : 0;
      for (std::size_t i = 0; i < l; ++i) {
        if (found[first + i]) continue;
        // The nearest found vertex before and after, and how far along.
        std::size_t lo = l, hi = l;
        double back = 0, ahead = 0;
        for (std::size_t step = 1; step < l && (ring || step <= i); ++step) {
          const std::size_t j = (i + l - step) % l;
          if (found[first + j]) {
            lo = j;
            back = j < i ? along[i] - along[j] : along[i] + round - along[j];
            break;
          }
        }
        for (std::size_t step = 1; step < l && (ring || i + step < l); ++step) {
          const std::size_t j = (i + step) % l;
          if (found[first + j]) {
            hi = j;
            ahead = j > i ? along[j] - along[i] : along[j] + round - along[i];
            break;
          }
        }
        if (lo == l && hi == l) continue;
        if (lo == l) lo = hi, back = 0;
        if (hi == l) hi = lo, ahead = 0;
        const double t = back + ahead > 0 ? back / (back + ahead) : 0;
        const std::size_t a = first + lo, b = first + hi;
        outZ[first + i] = outZ[a] + t * (outZ[b] - outZ[a]);
        outM[first + i] = noMeasure(outM[a]) || noMeasure(outM[b]) ? NO_MEASURE
                                                                   : outM[a] + t * (outM[b] - outM[a]);
      }
      if (ring) {
        outZ[first + l] = outZ[first];
        outM[first + l] = outM[first];
      }
    }
    if (hasZ) z = std::move(outZ);
    if (hasM) m = std::move(outM);
  }

  static bool Same(const std::vector<std::uint8_t>& record, std::size_t at,
                   const std::uint8_t* data, std::size_t count) {
    if (count == 0) return true;
    return data != nullptr && at + count <= record.size() &&
           std::memcmp(record.data() + at, data, count) == 0;
  }
  /// A measure below -1e38 says "no data" and counts in no range.
  static bool Range(const std::vector<double>& v, bool measures, double& lo, double& hi) {
    bool any = false;
    for (double d : v) {
      if (measures && !(d >= -1e38)) continue;
      lo = any ? std::min(lo, d) : d;
      hi = any ? std::max(hi, d) : d;
      any = true;
    }
    return any;
  }
  void Fold(const std::vector<double>& z, const std::vector<double>& m) {
    double lo = 0, hi = 0;
    if (Range(z, false, lo, hi)) {
      zMin_ = zSeen_ ? std::min(zMin_, lo) : lo;
      zMax_ = zSeen_ ? std::max(zMax_, hi) : hi;
      zSeen_ = true;
    }
    if (Range(m, true, lo, hi)) {
      mMin_ = mSeen_ ? std::min(mMin_, lo) : lo;
      mMax_ = mSeen_ ? std::max(mMax_, hi) : hi;
      mSeen_ = true;
    }
  }

  /// The heights and measures of a record of the file's kind (its content
  /// with the type word first); false when its counts do not fit its size.
  bool Values(const std::vector<std::uint8_t>& record, std::vector<double>& z,
              std::vector<double>& m) const {
    z.clear();
    m.clear();
    if (record.size() < 4) return false;
    const std::uint8_t* c = record.data() + 4;
    const std::size_t n = record.size() - 4;
    std::size_t points = 1, plane = 16;
    if (kind_ == gisShapeTypeMultiPoint) {
      if (n < 36) return false;
      const std::int32_t k = TGIS_FileSHPInternal::LoadLE(c + 32);
      if (k < 0 || std::size_t(k) > n / 16) return false;
      points = std::size_t(k);
      plane = 36 + 16 * points;
    } else if (kind_ != gisShapeTypePoint) {
      if (n < 40) return false;
      const std::int32_t parts = TGIS_FileSHPInternal::LoadLE(c + 32),
                         k = TGIS_FileSHPInternal::LoadLE(c + 36);
      if (parts < 0 || k < 0 || std::size_t(parts) > n / 4 || std::size_t(k) > n / 16) return false;
      points = std::size_t(k);
      plane = 40 + 4 * std::size_t(parts) + 16 * points;
    }
    if (plane > n) return false;
    const std::size_t ranges = kind_ == gisShapeTypePoint ? 0 : 16;
    std::size_t at = plane;
    auto take = [&](std::vector<double>& v) {
      if (at + ranges + 8 * points > n) return false;
      at += ranges;
      for (std::size_t i = 0; i < points; ++i, at += 8)
        v.push_back(TGIS_FileSHPInternal::LoadDouble(c + at));
      return true;
    };
    if (hasZ_ && !take(z)) return false;
    take(m); // optional after heights, the whole point of a measured record
    return hasZ_ || !m.empty();
  }

  /// The content of old record `uid` (nullptr past the end). The index
  /// file places records (a record rewritten elsewhere in the file by
  /// another program included); without one they are read in order.
  const std::vector<std::uint8_t>* Record(std::int32_t uid) {
    if (shx_ != nullptr) {
      if (uid < 1 || uid > shx_->RecordCount()) return nullptr;
      const std::int64_t offset = shx_->ReadEntry(uid).Offset;
      if (offset < 100 || offset + 8 > file_.Size())
        throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, file_.Path(), 0);
      file_.Seek(offset, 0);
      file_.ReadRecordHeader();
      file_.ReadRecordBytes(record_);
      return &record_;
    }
    if (uid < next_) {
      next_ = 1;
      at_ = 100;
    }
    while (at_ + 8 <= file_.Size()) {
      file_.Seek(at_, 0);
      const TGIS_SHPRecordHeader& h = file_.ReadRecordHeader();
      const std::int64_t start = at_;
      at_ += 8 + std::int64_t(h.ContentLength) * 2;
      if (next_++ < uid) continue;
      file_.Seek(start, 0);
      file_.ReadRecordHeader();
      file_.ReadRecordBytes(record_);
      return &record_;
    }
    return nullptr;
  }

  TGIS_FileSHP file_;
  std::unique_ptr<TGIS_FileSHX> shx_;
  std::int32_t code_ = 0;
  TGIS_ShapeType kind_ = gisShapeTypeUnknown;
  bool hasZ_ = false;
  bool zWithM_ = false;
  std::int32_t next_ = 1;
  std::int64_t at_ = 100;
  std::vector<std::uint8_t> record_;
  bool zSeen_ = false, mSeen_ = false;
  double zMin_ = 0, zMax_ = 0, mMin_ = 0, mMax_ = 0;
};

} // namespace

void TGIS_LayerSHP::ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent,
                                TGIS_ShapeType shapeType, const std::string& query, bool clip) {
  if (layer == nullptr) return;
  RecoverSet();
  const std::int32_t end = layer->GetLastUid();
  TGIS_SourcePass pass(*layer, end);

  const bool sameFile = GisIsSameLayerFile(*layer, *this);
  // Another layer over the same file hands its columns over as an export
  // does (one never opened has none of its own).
  if (!sameFile || layer != this) ImportStructure(*layer);
  PrepareExportNames(DBF_NAME_LENGTH, false, GetCodePage(), true);

  const bool withIndex = layer->IsIndexed();
  // A table saved over itself that names no code page keeps naming none:
  // its values stay the bytes they were, new ones go in the layer's page.
  // So does one whose ".cpg" names a page this build cannot read (a typo,
  // an unknown page). That companion is left as it is, for the programs
  // that read it, and so is one that names the page the table is written
  // in, in whatever words it does.
  const std::string cpgPath = CompanionName(CPG_EXTENSION);
  const int cpgPage = sameFile && FileExists(cpgPath) ? CpgCodePage(cpgPath) : -1;
  const bool cpgUnread = cpgPage == 0;
  const bool cpgKept = cpgUnread || (cpgPage > 0 && cpgPage == GetCodePage());
  // A page only the viewer gives every layer names nothing either, nor does
  // UTF-8 that the user named for a table holding values it does not read
  // (Windows-1252 bytes kept as they were): what the file says its bytes
  // are stays what other programs read them as.
  const int driverPage = dbf_ != nullptr ? GisDbfLanguageCodePage(dbf_->LanguageDriver()) : 0;
  const bool driverNames = driverPage > 0 && IsCodePageSupported(driverPage);
  const bool pageNamed = MayNameCodePage() &&
                         !(IsCodePageUserNamed() && GetCodePage() == CP_UTF8 && !driverNames &&
                           dbf_ != nullptr && dbf_->TextHoldsSingleByte());
  const bool namesNone = sameFile && !pageNamed && (cpgUnread || cpgPage < 0);
  std::vector<std::string> members = {GetShpFileName(), CompanionName(GetShxExtension()),
                                      CompanionName(GetDbfExtension())};
  if (!namesNone && !cpgKept) members.push_back(cpgPath);
  const int indexMember = int(members.size());
  if (withIndex) members.push_back(GetIndexPath());
  TGIS_FileSet set(members);
  TShpWriters out;
  auto closeWriters = ScopeExit([&] { out.Close(); });
  std::int32_t written = 0;
  bool aborted = false;
  TGIS_ShapeType typeUsed = shapeType;
  // Shapes of types other than the first one written, by type (when no type was asked for).
  std::map<TGIS_ShapeType, std::int64_t> leftOut;
  int member = 0; // the member being written, for the error message
  // The index's entries (extents and record numbers), packed at the end.
  std::vector<TGIS_RTreeEntry> indexEntries;
  try {
    out.Shp = std::make_unique<TGIS_FileSHP>(set.Temp(0), OnAfterRead, OnBeforeWrite, true);
    out.Shp->SetBoundingBox(GisExtentIntersection(extent, layer->Extent()));
    out.Shp->WriteHeader();
    member = 1;
    out.Shx = std::make_unique<TGIS_FileSHX>(set.Temp(1), OnAfterRead, OnBeforeWrite, true);
    out.Shx->WriteHeader();
    member = 2;
    out.Dbf = std::make_unique<TGIS_FileDBF>(set.Temp(2), OnAfterRead, OnBeforeWrite, true, *this);
    // A table saved over itself keeps its columns.
    // Texts the source read with bytes it could not decode, left as they
    // were, keep those bytes.
    // So do numbers still equal to what their records hold (their UIDs).
    if (auto* source = dynamic_cast<TGIS_LayerSHP*>(layer); source != nullptr)
      out.Dbf->KeepBytesOf(source->dbf_.get(), sameFile, namesNone);
    else
      out.Dbf->KeepTextsOf([layer, codePage = GetCodePage()](std::uint32_t record,
                                                             const std::string& field,
                                                             const std::string& text,
                                                             std::string& bytes) {
        return layer->StoredTextBytes(std::int32_t(record), field, text, codePage, bytes);
      });
    // A table that keeps naming no code page takes a user's text in the
    // page it is in: 1252 only where its values say so, else UTF-8.
    if (namesNone && dbf_ != nullptr && GetCodePage() == CP_UTF8 && dbf_->TextIsSingleByte())
      out.Dbf->SetTextCodePage(1252);
    // Nor does its language driver byte. A narrow standard has none of its
    // own: the byte of the Windows page that extends it, which the table's
    // ".cpg" overrides for every reader, stays as it was.
    if (namesNone && dbf_ != nullptr) out.Dbf->KeepLanguageDriver(dbf_->LanguageDriver());
    else if (sameFile && dbf_ != nullptr && GisDbfLanguageDriver(GetCodePage()) == 0 &&
             driverPage > 0 && driverPage == CodePageSuperset(GetCodePage()))
      out.Dbf->KeepLanguageDriver(dbf_->LanguageDriver());
    if (!sameFile) SizeExportColumns(*this, *out.Dbf, *layer, extent, query, shapeType);
    out.Dbf->WriteHeader();
    out.Dbf->WriteStructure();
    out.Dbf->WriteHeader();
    if (!namesNone && !cpgKept) {
      member = 3;
      WriteCodePageFile(set.Temp(3));
    }
    if (withIndex) {
      member = indexMember;
      out.RTree = std::make_unique<TGIS_RTree>(set.NewTemp(indexMember));
    }
    member = 0;

    // All shapes of a layer saving itself are written, whatever its scope.
    if (sameFile) pass.ClearScope();
    // So are its null records (a row without a shape): each keeps its place
    // among the records and its values. No cursor passes them.
    const std::vector<std::int32_t> nulls =
        sameFile && !clip && shapeType == gisShapeTypeUnknown && query.empty() &&
                GisIsWholeWorld(extent)
            ? NullRecords()
            : std::vector<std::int32_t>();
    std::size_t nullsWritten = 0;
    std::int32_t shapesWritten = 0;
    auto writeNullsBefore = [&](std::int64_t uid) {
      for (; nullsWritten < nulls.size() && nulls[nullsWritten] < uid; ++nullsWritten) {
        TGIS_SHPRecordHeader h;
        h.RecordNumber = written + 1;
        h.ContentLength = 2;
        h.ShapeKind = gisShapeTypeUnknown;
        out.Shx->WriteEntry(out.Shp->WritePosition(), h);
        out.Shp->WriteRecordHeader(h);
        ++written;
        const std::unique_ptr<TGIS_Shape> row =
            GisCreateShapeOfType(gisShapeTypePoint, nulls[nullsWritten], this);
        out.Dbf->AppendRecord(row.get(), std::uint32_t(nulls[nullsWritten]));
      }
    };
    // A 3-D or measured file saved over itself keeps its type, and the
    // heights and measures of its records (the shapes hold X and Y only);
    // clipped, each shape's vertices take those of the shape it was cut from.
    std::unique_ptr<TKeptZM> keptZM;
    if (sameFile && FileExists(GetShpFileName())) {
      keptZM = std::make_unique<TKeptZM>(GetShpFileName(),
                                         GisFindCompanionFile(path_, GetShxExtension()),
                                         OnAfterRead, OnBeforeWrite);
      if (!keptZM->Applies()) keptZM.reset();
    }
    TGIS_Extent box = GisEmptyExtent();
    layer->MoveFirst(extent, query, true, "", nullptr);
    for (int counter = 0; !layer->Eof(); ++counter) {
      TGIS_Shape* shape = layer->GetCurrentShape();
      if (!nulls.empty()) writeNullsBefore(shape->Uid());
      std::unique_ptr<TGIS_Shape> clipped;
      if (clip) clipped = shape->GetClipped(extent);
      TGIS_Shape* written_shape = clip ? clipped.get() : shape;
      bool take = written_shape != nullptr && !written_shape->IsDeleted();
      if (take && typeUsed != gisShapeTypeUnknown && written_shape->ShapeType() != typeUsed) {
        take = false;
        if (shapeType == gisShapeTypeUnknown) ++leftOut[written_shape->ShapeType()];
      }
      if (take) {
        if (typeUsed == gisShapeTypeUnknown) {
          typeUsed = written_shape->ShapeType();
          if (keptZM != nullptr && keptZM->Kind() != typeUsed) keptZM.reset();
        }
        const bool empty = written_shape->IsEmpty();
        if (!empty) {
          const TGIS_Extent e = written_shape->GetExtentRaw();
          box = GisIsEmptyExtent(box) ? e : GisExtentUnion(box, e);
        }
        if (keptZM != nullptr && !empty) {
          keptZM->Write(*out.Shp, *out.Shx, *written_shape, written + 1, clip ? shape : nullptr);
        } else {
          TGIS_SHPRecordHeader h;
          h.RecordNumber = written + 1;
          h.ContentLength =
              empty ? 2
                    : (written_shape->GetHeaderSize() + written_shape->GetPointsSize() + 4) / 2;
          h.ShapeKind = empty ? gisShapeTypeUnknown : written_shape->ShapeType();
          out.Shx->WriteEntry(out.Shp->WritePosition(), h);
          out.Shp->WriteRecordHeader(h);
          if (!empty) out.Shp->WriteShape(*written_shape);
        }
        ++written;
        ++shapesWritten;
        if (out.RTree != nullptr && !empty)
          indexEntries.push_back({written_shape->GetExtentRaw(), written});
        // The attributes come from the unclipped shape.
        out.Dbf->AppendRecord(shape, shape->Uid() > 0 ? std::uint32_t(shape->Uid()) : 0);
      }
      if (pass.Shake(counter, shape->Uid())) {
        aborted = true;
        break;
      }
      layer->MoveNext();
    }
    if (!aborted) writeNullsBefore(std::numeric_limits<std::int64_t>::max());
    pass.RestoreScope();
    // A file holds one type: the others would be lost without a word.
    if (!aborted && !leftOut.empty()) {
      throw EGIS_Exception(GIS_RS_ERR_WRONGSHAPE + " (%s)",
                           "a shapefile of " + GisShapeTypeWord(typeUsed, true) + " cannot hold " +
                               GisShapeCountsText(leftOut) + ": export one shape type at a time");
    }
    if (!aborted) {
      if (shapesWritten == 0 && shp_ != nullptr) {
        out.Shp->SetBoundingBox(shp_->BoundingBox());
        out.Shp->SetTypeCode(shp_->TypeCode());
        if (sameFile) out.Shp->CopyZMRange(*shp_);
      } else if (keptZM != nullptr) {
        out.Shp->SetBoundingBox(box);
        out.Shp->SetTypeCode(keptZM->Code());
        keptZM->SetHeader(*out.Shp);
      } else {
        if (shapesWritten > 0) out.Shp->SetBoundingBox(box);
        out.Shp->SetTypeCode(TGIS_FileSHPInternal::ShapeTypeToCode(typeUsed));
      }
      out.Shp->WriteHeader();
      // The index describes the main file: the same type and box.
      out.Shx->SetBoundingBox(out.Shp->BoundingBox());
      out.Shx->SetTypeCode(out.Shp->TypeCode());
      out.Shx->CopyZMRange(*out.Shp);
      out.Shp.reset();
      member = 1;
      out.Shx->WriteHeader();
      out.Shx.reset();
      member = 2;
      // A value whose bytes read as the table reads keeps its reading.
      out.Dbf->KeepReadings();
      out.Dbf->WriteHeader();
      const std::int64_t expected =
          std::int64_t(out.Dbf->HeaderLength()) + std::int64_t(out.Dbf->RecordLength()) * written +
          1;
      out.Dbf.reset();
      // The end mark is written quietly: a shorter table was cut off.
      if (FileSizeOf(set.Temp(2)) != expected) {
        errno = EFBIG;
        throw EWriteError("Stream write error");
      }
      if (out.RTree != nullptr) {
        member = 4;
        out.RTree->InsertAll(std::move(indexEntries));
        out.RTree->Commit(true);
        out.RTree.reset();
      }
    }
  } catch (const EGIS_Exception&) {
    // A damaged source, or a structure the table cannot hold: nothing is replaced.
    out.Close();
    set.Abort();
    throw;
  } catch (const Exception&) {
    const int code = CurrentErrorCode();
    out.Close();
    set.Fail(member, code);
  }
  out.Close();
  // A source without shapes gives a set without records where no set was;
  // one that was stays as it was.
  if (aborted || (written == 0 && !sameFile && FileExists(GetShpFileName()))) {
    set.Abort();
    return;
  }
  // A failed commit restores the old set under the open files: the layer
  // keeps its edits and its modified flag.
  set.Commit();

  // The files changed under an open layer: it reads them again.
  if (sameFile || shp_ != nullptr) {
    const bool wasIndexed = IsIndexed();
    SetIndexed(false);
    CloseFiles();
    ClearShapes();
    ClearFields();
    Open();
    if (wasIndexed) SetIndexed(true);
    // What the layer holds now is what its files hold.
    modified_ = false;
    if (viewer_ != nullptr) viewer_->InvalidateExtent(extent_, true);
  }
}

void TGIS_LayerSHP::WriteCodePageFile(const std::string& path) {
  // The table is written in the layer's code page (its language driver says
  // so too, where it has one).
  const std::string text = GisCpgText(GetCodePage());
  TFileStream file(path, fmCreateTemporary);
  file.WriteBuffer(text.data(), std::int64_t(text.size()));
}

void GisRegisterLayerSHP() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerSHP", SHP_DESCRIPTION,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerSHP>();
      });
}
