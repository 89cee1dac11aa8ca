// TGIS_LayerDLG: reading the standard and optional formats, writing the
// optional format through a file set.
#include "gis/formats/GisLayerDLG.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisFormatsWriter.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char DLG_DESCRIPTION[] = "USGS Digital Line Graph (DLG)";
constexpr int DLG_RECORD = 80;
/// How far the first line feed is looked for to tell a standard file.
constexpr std::int64_t DLG_SNIFF = 1200;
/// The blank lines in a row of a standard-format file a save keeps.
constexpr std::size_t DLG_KEPT_BLANKS = 64;

std::string Column(const std::string& record, int from, int to) {
  if (int(record.size()) < from) return "";
  return Trim(record.substr(std::size_t(from - 1), std::size_t(to - from + 1)));
}

/// A fixed-width coordinate of the writer: right-aligned in `width`, '.' as
/// separator, with the format's two decimals. False when that text is wider
/// than `width` (a coordinate is never written with fewer decimals), or for
/// a value that is no number.
bool FixedNumber(double v, int width, std::string& out, bool apart = false) {
  if (!std::isfinite(v)) return false;
  const std::string text = FloatToStrF(v, ffFixed, 18, 2, GisDotFormatSettings());
  if (int(text.size()) > width) return false;
  if (apart && int(text.size()) == width) out += ' ';
  out += std::string(std::size_t(width - int(text.size())), ' ') + text;
  return true;
}

/// `apart`: a number that fills its width gets a blank before it, for the
/// standard format's records, split at blanks.
bool FixedInt(std::int64_t v, int width, std::string& out, bool apart = false) {
  const std::string text = IntToStr(v);
  if (int(text.size()) > width) return false;
  if (apart && int(text.size()) == width) out += ' ';
  out += std::string(std::size_t(width - int(text.size())), ' ') + text;
  return true;
}

void PutRecord(std::string& out, const std::string& text) {
  out += text;
  if (text.size() < std::size_t(DLG_RECORD)) out.append(std::size_t(DLG_RECORD) - text.size(), ' ');
}

/// The code of field `name` as an integer (0 when the layer lacks it or it
/// holds nothing numeric).
std::int64_t CodeOf(TGIS_Shape& shape, const std::string& name) {
  try {
    const Variant v = shape.GetField(name);
    if (v.IsNull() || v.IsEmpty()) return 0;
    return std::int64_t(v.AsDouble());
  } catch (const Exception&) {
    return 0;
  }
}

std::string TypeOf(TGIS_Shape& shape) {
  try {
    const Variant v = shape.GetField("DLG_TYPE");
    if (v.IsNull() || v.IsEmpty()) return "";
    return v.AsString();
  } catch (const Exception&) {
    return "";
  }
}

/// The next record of an optional-format file: 80 bytes, or fewer at the end
/// of the file or before a line end; a line end after it belongs to it.
void OptionalRecord(TGIS_MappedStream& s, std::string& record) {
  const std::int64_t left = s.Size() - s.Seek(0, 1);
  const std::int64_t n = left < DLG_RECORD ? left : DLG_RECORD;
  const std::uint8_t* p = s.Peek(n);
  std::int64_t taken = 0;
  while (taken < n && p[taken] != '\n')
    ++taken;
  record.assign(reinterpret_cast<const char*>(p), std::size_t(taken));
  s.Seek(taken, 1);
  if (!record.empty() && record.back() == '\r' && taken < n) record.pop_back();
  if (!s.Eof() && *s.Peek(1) == '\r') s.Seek(1, 1);
  if (!s.Eof() && *s.Peek(1) == '\n') s.Seek(1, 1);
}

/// Whether the file at `stream` is in the optional format: an ".opt" name,
/// or no line feed near its start.
bool IsOptionalFile(const std::string& path, TGIS_MappedStream& stream) {
  if (SameText(ExtractFileExt(path), ".opt")) return true;
  const std::int64_t n = stream.Size() < DLG_SNIFF ? stream.Size() : DLG_SNIFF;
  const std::uint8_t* p = n > 0 ? stream.Peek(n) : nullptr;
  for (std::int64_t i = 0; i < n; ++i)
    if (p[i] == '\n') return false;
  return true;
}

/// The header a save over a file keeps: its records before the category
/// record as they stand (its banner, scale, projection and control points;
/// the first 14 records of the optional format, each padded to 80 bytes, or
/// the lines up to the 15th that is not empty of the standard format) and
/// the category name. `lineEnd`: "" for the optional format, else the line
/// end of the file's first line. False for a file that ends before its
/// category record.
bool KeptHeader(const std::string& path, std::vector<std::string>& records,
                std::string& category, std::string& lineEnd) {
  records.clear();
  lineEnd.clear();
  try {
    TGIS_MappedStream s(path, false);
    std::string record;
    if (IsOptionalFile(path, s)) {
      while (records.size() < 15) {
        if (s.Eof()) return false;
        OptionalRecord(s, record);
        record.append(std::size_t(DLG_RECORD) - record.size(), ' ');
        records.push_back(record);
      }
    } else {
      const std::int64_t n = s.Size() < DLG_SNIFF ? s.Size() : DLG_SNIFF;
      const std::uint8_t* p = s.Peek(n);
      lineEnd = "\n";
      for (std::int64_t i = 0; i < n; ++i)
        if (p[i] == '\n') {
          if (i > 0 && p[i - 1] == '\r') lineEnd = "\r\n";
          break;
        }
      int lines = 0;
      std::size_t blanks = 0;
      while (lines < 16) {
        if (s.Eof()) return false;
        s.ReadLine(record, 1024);
        const bool blank = Trim(record).empty();
        blanks = blank ? blanks + 1 : 0;
        if (blanks <= DLG_KEPT_BLANKS) records.push_back(record);
        if (!blank) ++lines;
      }
    }
  } catch (const Exception&) {
    records.clear();
    return false;
  }
  category = Column(records.back(), 1, 20);
  records.pop_back();
  return true;
}

constexpr const char* CODE_FIELDS[6] = {"DLG_MAJOR1", "DLG_MINOR1", "DLG_MAJOR2",
                                        "DLG_MINOR2", "DLG_MAJOR3", "DLG_MINOR3"};

/// The whole number in columns `from`-`to` of a kept record; false when they
/// hold anything else.
bool ColumnInt(const std::string& record, int from, int to, std::int64_t& value) {
  Integer v = 0;
  if (!TryStrToInt(Column(record, from, to), v)) return false;
  value = v;
  return true;
}

/// The new number of the element `old` of one kind: unchanged when the save
/// does not know it (a reference the file itself left dangling), 0 for one
/// no longer written.
std::int64_t Renumbered(const std::map<std::int64_t, std::int64_t>& numbers, std::int64_t old) {
  if (old == 0) return 0;
  const auto it = numbers.find(old < 0 ? -old : old);
  if (it == numbers.end()) return old;
  return old < 0 ? -it->second : it->second;
}

/// Where the blank-separated tokens of a standard-format record stand.
std::vector<std::pair<std::size_t, std::size_t>> TokenSpans(const std::string& record) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t i = 0;
  while (i < record.size()) {
    while (i < record.size() && (record[i] == ' ' || record[i] == '\t'))
      ++i;
    const std::size_t from = i;
    while (i < record.size() && record[i] != ' ' && record[i] != '\t')
      ++i;
    if (i > from) spans.emplace_back(from, i - from);
  }
  return spans;
}

bool TokenInt(const std::string& record, int token, std::int64_t& value) {
  const auto spans = TokenSpans(record);
  if (token >= int(spans.size())) return false;
  Integer v = 0;
  if (!TryStrToInt(record.substr(spans[std::size_t(token)].first, spans[std::size_t(token)].second),
                   v))
    return false;
  value = v;
  return true;
}

bool PutToken(std::string& record, int token, const std::string& text) {
  const auto spans = TokenSpans(record);
  if (token >= int(spans.size())) return false;
  record.replace(spans[std::size_t(token)].first, spans[std::size_t(token)].second, text);
  return true;
}

/// The element letter of an element record, upper case ('?' for none).
char ElementLetter(const std::string& record, bool optional) {
  if (optional) return record.empty() ? '?' : char(std::toupper(static_cast<unsigned char>(record[0])));
  const auto spans = TokenSpans(record);
  if (spans.empty() || spans[0].second != 1) return '?';
  return char(std::toupper(static_cast<unsigned char>(record[spans[0].first])));
}

/// The number of an element record.
bool ElementNumber(const std::string& record, bool optional, std::int64_t& value) {
  return optional ? ColumnInt(record, 2, 6, value) : TokenInt(record, 1, value);
}

/// A digest of the points of the locked `shape`'s first part (their count,
/// each coordinate's bits, 0 and -0 alike), kept in place of the points to
/// tell a move at a save: two lists of points give the same digest only by a
/// chance of about 2^-64.
std::uint64_t PointsDigest(TGIS_Shape& shape) {
  const int n = shape.GetNumParts() > 0 ? shape.GetPartSize(0) : 0;
  auto mix = [](std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
  };
  std::uint64_t h = mix(0, std::uint64_t(n));
  for (int i = 0; i < n; ++i) {
    const TGIS_Point p = shape.GetPoint(0, i);
    for (const double v : {p.X, p.Y})
      h = mix(h, std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v));
  }
  return h;
}

/// The letter the element of a point-like shape is written with.
bool IsArea(TGIS_Shape& shape) {
  return UpperCase(Trim(TypeOf(shape))) == "A";
}

} // namespace

TGIS_LayerDLG::TGIS_LayerDLG() {
  capabilities_ =
      GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_WRITES_FORMAT | GIS_CAPABILITY_READS_WHOLE;
}

TGIS_LayerDLG::~TGIS_LayerDLG() = default;

// ---- reading ---------------------------------------------------------------------------

void TGIS_LayerDLG::StructureError() const {
  throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, path_, int(records_));
}

bool TGIS_LayerDLG::ReadRecord() {
  TGIS_MappedStream& s = *stream_;
  skipped_ = 0;
  for (;;) {
    if (s.Eof()) return false;
    recordStart_ = s.Seek(0, 1);
    if (optional_) {
      OptionalRecord(s, record_);
      if (record_.size() > std::size_t(DLG_RECORD - 1)) record_.resize(std::size_t(DLG_RECORD - 1));
    } else {
      s.ReadLine(record_, 1024);
      if (Trim(record_).empty()) {
        ++skipped_;
        continue;
      }
    }
    ++records_;
    if (records_ % 1000 == 1 && viewer_ != nullptr) {
      bool abort = false;
      viewer_->BusyShake(this, int(s.Seek(0, 1) >> 10), int(s.Size() >> 10), abort);
    }
    return true;
  }
}

std::vector<std::string> TGIS_LayerDLG::Tokens() const {
  std::vector<std::string> out;
  tokenizer_.Execute(record_, " \t", true);
  for (int i = 0; i < tokenizer_.Result().Count(); ++i)
    if (!tokenizer_.Result()[i].empty()) out.push_back(tokenizer_.Result()[i]);
  return out;
}

std::vector<std::string> TGIS_LayerDLG::CoordinateFields() const {
  if (!optional_) return Tokens();
  std::vector<std::string> out;
  for (int from = 1; from <= int(record_.size()); from += 12) {
    const std::string field = Column(record_, from, from + 11);
    if (field.empty()) break;
    out.push_back(field);
  }
  return out;
}

void TGIS_LayerDLG::ReadHeader() {
  const std::int32_t last = optional_ ? 14 : 15;
  while (records_ < last)
    if (!ReadRecord()) return;
  if (!ReadRecord()) return;
  leadStart_ = stream_->Seek(0, 1);
  category_ = Column(record_, 1, 20);
  Integer n = 0, a = 0, l = 0;
  if (TryStrToInt(Column(record_, 25, 30), n) && TryStrToInt(Column(record_, 41, 46), a) &&
      TryStrToInt(Column(record_, 57, 62), l)) {
    nodes_ = int(n), areas_ = int(a), lines_ = int(l);
  } else {
    nodes_ = areas_ = lines_ = 0;
  }
}

void TGIS_LayerDLG::ReadNodeOrArea(const std::string& type, const std::string& x,
                                   const std::string& y) {
  TGIS_Shape* shape = nullptr;
  try {
    shape = CreateShape(gisShapeTypePoint);
    if (shape == nullptr) StructureError();
    shape->Lock(1);
    shape->AddPart();
    shape->AddPoint({GisStrToFloat(x), GisStrToFloat(y)});
    shape->SetField("DLG_TYPE", type);
    shape->Unlock();
  } catch (const EGIS_Exception& e) {
    if (e.ErrorNumber() == 90) throw;
    StructureError();
  } catch (const Exception&) {
    StructureError();
  }
  shape_ = shape;
  KeepRecord(true);
  if (ShapeCount() == 1) SetExtent(shape->GetExtentRaw());
}

void TGIS_LayerDLG::ReadLine(const std::string& type, int pairs) {
  TGIS_Shape* shape = CreateShape(gisShapeTypeArc);
  if (shape == nullptr) StructureError();
  shape_ = shape;
  KeepRecord(true);
  shape->Lock(1);
  auto unlock = ScopeExit([&] { shape->Unlock(); });
  shape->AddPart();
  std::int64_t numbers = std::int64_t(pairs < 0 ? 0 : pairs) * 2;
  while (numbers > 0) {
    if (!ReadRecord()) {
      kept_.erase(shape->Uid()); // the file ended: no type, nothing a save could keep
      keeping_ = nullptr;
      return;
    }
    KeepRecord(false);
    if (keeping_ != nullptr) keeping_->coordinateRecords += skipped_ + 1;
    const std::vector<std::string> t = CoordinateFields();
    if (t.size() % 2 != 0) StructureError();
    try {
      for (std::size_t i = 0; i < t.size() && numbers > 0; i += 2, numbers -= 2)
        shape->AddPoint({GisStrToFloat(t[i]), GisStrToFloat(t[i + 1])});
    } catch (const Exception&) {
      StructureError();
    }
  }
  shape->SetField("DLG_TYPE", type);
}

void TGIS_LayerDLG::KeepRecord(bool element) {
  if (shape_ == nullptr) return;
  const std::int64_t end = stream_->Seek(0, 1);
  if (element) {
    // Empty lines before an element belong to the one before it.
    if (keeping_ != nullptr) keeping_->end = recordStart_;
    keeping_ = &kept_[shape_->Uid()];
    *keeping_ = TKeptElement();
    keeping_->start = recordStart_;
    keeping_->letter = ElementLetter(record_, optional_);
    if (!ElementNumber(record_, optional_, keeping_->number)) keeping_->number = -1;
  }
  if (keeping_ != nullptr) keeping_->end = end;
}

void TGIS_LayerDLG::ReadAttributeCodes(const std::vector<std::string>& t) {
  // A record before any element belongs to no shape.
  if (shape_ == nullptr || t.empty()) return;
  auto code = [&](std::size_t i) {
    Integer v = 0;
    if (!TryStrToInt(t[i], v)) StructureError();
    return std::int32_t(v < 0 ? -std::int64_t(v) : v);
  };
  const std::int32_t major = code(0);
  const std::int32_t minor = t.size() >= 2 ? code(1) : -1;
  const auto group = GisDlgCodeGroup(major);
  shape_->SetField("DLG_DESC", DlgFindDescription(group, int(group.size()) - 1, major, minor));
  static const char* const names[6] = {"DLG_MAJOR1", "DLG_MINOR1", "DLG_MAJOR2",
                                       "DLG_MINOR2", "DLG_MAJOR3", "DLG_MINOR3"};
  for (std::size_t round = 0; round + 2 <= t.size(); round += 6)
    for (std::size_t k = 0; k < 6 && round + k < t.size(); ++k)
      shape_->SetField(names[k], Variant(code(round + k)));
}

void TGIS_LayerDLG::Open() {
  TGIS_FileSet::Recover(path_);
  TGIS_LayerVector::Open();
  category_ = "Unknown";
  nodes_ = areas_ = lines_ = 0;
  records_ = 0;
  shape_ = nullptr;
  kept_.clear();
  keeping_ = nullptr;
  keptSize_ = -1;
  leadStart_ = leadEnd_ = tailStart_ = tailEnd_ = -1;
  if (path_.empty()) return;

  stream_ = std::make_unique<TGIS_MappedStream>(path_, false, OnAfterRead, OnBeforeWrite);
  optional_ = IsOptionalFile(path_, *stream_);
  AddFieldEx("DLG_TYPE", gisFieldTypeString, 1, 0, true, 0);
  AddFieldEx("DLG_DESC", gisFieldTypeString, 1, 0, true, 0);
  for (const char* name :
       {"DLG_MAJOR1", "DLG_MINOR1", "DLG_MAJOR2", "DLG_MINOR2", "DLG_MAJOR3", "DLG_MINOR3"})
    AddFieldEx(name, gisFieldTypeNumber, 10, 0, true, 0);
  if (viewer_ != nullptr) viewer_->BusyPrepare(this);
  auto done = ScopeExit([&] {
    modified_ = false;
    MarkStored();
    if (viewer_ != nullptr) viewer_->BusyRelease(this);
    stream_.reset();
  });

  ReadHeader();
  bool complete = true;
  // A record before the first element that an element letter begins would
  // be read as one once the counts change: such records are not kept.
  bool leadKept = true;
  // Nodes and areas, then lines; every other record is an attribute record.
  auto elements = [&](int wanted, bool lines) {
    int read = 0;
    while (read < wanted) {
      if (!ReadRecord()) return false;
      const std::vector<std::string> t = Tokens();
      if (t.empty()) {
        KeepRecord(false);
        continue;
      }
      const std::string letter = optional_ ? UpperCase(record_.substr(0, 1)) : UpperCase(t[0]);
      const bool element = lines ? letter == "L" : (letter == "N" || letter == "A");
      if (!element) {
        if (shape_ == nullptr && (letter == "N" || letter == "A" || letter == "L")) leadKept = false;
        ReadAttributeCodes(t);
        KeepRecord(false);
        continue;
      }
      if (leadEnd_ < 0) leadEnd_ = recordStart_;
      ++read;
      const std::string type = optional_ ? record_.substr(0, 1) : t[0];
      if (lines) {
        Integer pairs = 0;
        const std::string text = optional_ ? Column(record_, 43, 48) : (t.size() > 6 ? t[6] : "");
        if (!TryStrToInt(text, pairs)) StructureError();
        ReadLine(type, int(pairs));
      } else if (optional_) {
        ReadNodeOrArea(type, Column(record_, 7, 18), Column(record_, 19, 30));
      } else {
        if (t.size() < 4) StructureError();
        ReadNodeOrArea(type, t[2], t[3]);
      }
    }
    return true;
  };
  complete = elements(nodes_ + areas_, false) && elements(lines_, true);
  // The attribute records of the last element; what follows them (pad
  // records, an element past the counts and all after it) is the tail.
  std::int64_t tail = stream_->Seek(0, 1);
  if (complete)
    while (ReadRecord()) {
      const std::vector<std::string> t = Tokens();
      const std::string letter =
          t.empty() ? "" : optional_ ? UpperCase(record_.substr(0, 1)) : UpperCase(t[0]);
      if (letter == "N" || letter == "A" || letter == "L") break;
      if (t.empty()) continue;
      ReadAttributeCodes(t);
      KeepRecord(false);
      tail = stream_->Seek(0, 1);
    }
  if (leadStart_ >= 0) {
    // Without an element the records the reader passed over are the lead.
    if (leadEnd_ < 0) leadEnd_ = complete ? tail : stream_->Size();
    if (!leadKept) leadEnd_ = leadStart_;
    tailStart_ = complete ? tail : stream_->Size();
    tailEnd_ = stream_->Size();
  }
  // What reading made of each kept element, to tell an edit at a save.
  for (auto it = kept_.begin(); it != kept_.end();) {
    TGIS_Shape* shape = GetShape(it->first);
    if (shape == nullptr) {
      it = kept_.erase(it);
      continue;
    }
    shape->Lock(2);
    it->second.points = PointsDigest(*shape);
    shape->Unlock();
    it->second.type = TypeOf(*shape);
    for (int k = 0; k < 6; ++k)
      it->second.codes[k] = CodeOf(*shape, CODE_FIELDS[k]);
    ++it;
  }
  keptSize_ = stream_->Size();
  keptAge_ = GisFileAge(path_);
  done.Run();
  if (FileExists(path_)) openTime_ = GisFileAge(path_);
  if (complete)
    SetInfoText((optional_ ? "DLG Optional Format - " : "DLG Standard Format - ") + category_);
}

// ---- writing -----------------------------------------------------------------------------

void TGIS_LayerDLG::WriteHeader(std::string& out, int lines, int areas, int nodes,
                                const std::vector<std::string>& kept,
                                const std::string& category) {
  if (!kept.empty()) {
    for (const std::string& record : kept)
      Put(out, record);
    Put(out, Format("%-24s%6d%6d 01 %6d%6d 010%6d%6d 000%6d%2d",
                          {category, nodes, nodes, areas, areas, lines, lines, 0, 0}));
    return;
  }
  const std::string zeros = "     0.000000000000000       0.000000000000000       0.000000000000000";
  Put(out, "*** DLG-OPTIONAL FORMAT PRODUCED BY VORNAKEL");
  Put(out, std::string(41, ' ') + "0" + std::string(11, ' ') + "Unknown" +
                     std::string(4, ' ') + "0");
  Put(out, std::string(44, ' ') + "01,  01  202,  02    bbbbbbbb");
  Put(out,
            "     3     1    16     2     0.00000000000     4     0     4     1  1  0");
  for (int i = 0; i < 5; ++i)
    Put(out, zeros);
  Put(out, "   1.00000000000     0.00000000000     0.00000000000     0.00000000000");
  for (const char* corner : {"SW", "NW", "NE", "SE"})
    Put(out, std::string(corner) +
                       "       000000000  0000000000         000000000  0000000000");
  Put(out, Format("%-24s%6d%6d 01 %6d%6d 010%6d%6d 000%6d%2d",
                        {"VECTOR_DATA", nodes, nodes, areas, areas, lines, lines, 0, 0}));
}

bool TGIS_LayerDLG::WriteElement(std::string& out, TGIS_Shape& shape, int& nodeNo, int& areaNo,
                                 int& lineNo) {
  shape.Lock(2);
  auto unlock = ScopeExit([&] { shape.Unlock(); });
  if (shape.GetNumParts() == 0) return false;
  const bool apart = !lineEnd_.empty(); // standard records are split at blanks
  // An attribute record is read as blank-separated numbers in both
  // formats: a code that fills its six columns gets a blank before it, or it
  // would run into the code before it and read back as one number.
  std::string codes;
  bool fits = true;
  for (const char* name :
       {"DLG_MAJOR1", "DLG_MINOR1", "DLG_MAJOR2", "DLG_MINOR2", "DLG_MAJOR3", "DLG_MINOR3"})
    fits = FixedInt(CodeOf(shape, name), 6, codes, true) && fits;
  // What a fixed-width record cannot hold fails the write, naming the file
  // and the cause.
  auto overflow = [&](const std::string& cause) {
    throw EGIS_Exception(GIS_RS_ERR_FILEWRITE + ": " + StringReplace(cause, "%", "%%", rfReplaceAll),
                         path_, EOVERFLOW);
  };
  if (!fits) overflow("an attribute code wider than 6 digits");
  auto fixedCoordinates = [&](const TGIS_Point& p, std::string& r) {
    for (const double v : {p.X, p.Y})
      if (!FixedNumber(v, 12, r, apart))
        overflow("a coordinate wider than 12 characters with two decimals: " +
                 GisFloatToStrExact(v));
  };
  switch (shape.ShapeType()) {
  case gisShapeTypePoint:
  case gisShapeTypeMultiPoint: {
    const bool area = IsArea(shape);
    for (int part = 0; part < shape.GetNumParts(); ++part)
      for (int i = 0; i < shape.GetPartSize(part); ++i) {
        const TGIS_Point p = shape.GetPoint(part, i);
        int& number = area ? areaNo : nodeNo;
        std::string r = area ? "A" : "N";
        if (!FixedInt(number, 5, r, apart))
          overflow(area ? "more than 99999 areas (5 digits number them)"
                        : "more than 99999 nodes (5 digits number them)");
        fixedCoordinates(p, r);
        for (int v : {0, 1, 0, 3, 0, 0})
          FixedInt(v, 6, r, apart);
        Put(out, r);
        Put(out, codes);
        ++number;
      }
    return true;
  }
  case gisShapeTypeArc:
    for (int part = 0; part < shape.GetNumParts(); ++part) {
      const int n = shape.GetPartSize(part);
      std::string r = "L";
      if (!FixedInt(lineNo, 5, r, apart)) overflow("more than 99999 lines (5 digits number them)");
      for (int v : {0, 0, 0, 0})
        FixedInt(v, 6, r, apart);
      r += std::string(12, ' ');
      if (!FixedInt(n, 6, r, apart)) overflow("a line of more than 999999 points");
      FixedInt(3, 6, r, apart);
      FixedInt(0, 6, r, apart);
      Put(out, r);
      std::string c;
      for (int i = 0; i < n; ++i) {
        const TGIS_Point p = shape.GetPoint(part, i);
        fixedCoordinates(p, c);
        if (i % 3 == 2 || i == n - 1) {
          Put(out, c);
          c.clear();
        }
      }
      Put(out, codes);
      ++lineNo;
    }
    return true;
  default:
    return true; // refused before anything is written (ImportLayer)
  }
}

void TGIS_LayerDLG::Put(std::string& out, const std::string& text) {
  if (lineEnd_.empty())
    PutRecord(out, text);
  else
    out += text + lineEnd_;
}

void TGIS_LayerDLG::WriteKept(std::string& out, TGIS_Shape& shape, const TKeptElement& kept,
                              std::vector<std::string> records, std::int64_t number,
                              const TRenumbering& renumbering, TKeptElement& written) {
  auto overflow = [&](const std::string& cause) {
    throw EGIS_Exception(GIS_RS_ERR_FILEWRITE + ": " + StringReplace(cause, "%", "%%", rfReplaceAll),
                         path_, EOVERFLOW);
  };
  // The optional format's numbers stand in columns, the standard format's
  // are the record's blank-separated tokens, in the same order.
  const bool opt = lineEnd_.empty();
  const bool apart = !opt;
  std::string& element = records[0];
  const char letter = kept.letter;
  written.letter = letter;
  written.number = number;
  auto getInt = [&](const std::string& r, int from, int token, std::int64_t& v) {
    return opt ? ColumnInt(r, from, from + (from == 2 ? 4 : 5), v) : TokenInt(r, token, v);
  };
  auto putText = [&](std::string& r, int from, int width, int token, const std::string& text) {
    if (!opt) return PutToken(r, token, text);
    if (int(text.size()) > width) return false;
    r.replace(std::size_t(from - 1), std::size_t(width),
              std::string(std::size_t(width) - text.size(), ' ') + text);
    return true;
  };
  auto putInt = [&](std::string& r, int from, int token, std::int64_t v) {
    return putText(r, from, from == 2 ? 5 : 6, token, IntToStr(v));
  };
  auto tokens = [&](const std::string& r) {
    std::vector<std::string> t;
    tokenizer_.Execute(opt ? r.substr(0, std::size_t(DLG_RECORD - 1)) : r, " \t", true);
    for (int i = 0; i < tokenizer_.Result().Count(); ++i)
      if (!tokenizer_.Result()[i].empty()) t.push_back(tokenizer_.Result()[i]);
    return t;
  };
  auto finish = [&](std::string r) {
    if (opt) r.resize(std::size_t(DLG_RECORD), ' ');
    return r;
  };

  written.type = TypeOf(shape);
  for (int k = 0; k < 6; ++k)
    written.codes[k] = CodeOf(shape, CODE_FIELDS[k]);
  std::vector<TGIS_Point> points;
  shape.Lock(2);
  for (int i = 0; i < shape.GetPartSize(0); ++i)
    points.push_back(shape.GetPoint(0, i));
  written.points = PointsDigest(shape);
  shape.Unlock();

  // Its own number and the numbers of the elements it names.
  std::int64_t old = 0;
  if (getInt(element, 2, 1, old) && old != number && !putInt(element, 2, 1, number))
    overflow(Format("more than 99999 %s (5 digits number them)",
                    {letter == 'L' ? "lines" : letter == 'A' ? "areas" : "nodes"}));
  if (letter == 'L') {
    const struct {
      int from, token;
      const std::map<std::int64_t, std::int64_t>& numbers;
    } names[] = {{7, 2, renumbering.node},
                 {13, 3, renumbering.node},
                 {19, 4, renumbering.area},
                 {25, 5, renumbering.area}};
    for (const auto& n : names) {
      std::int64_t ref = 0;
      if (getInt(element, n.from, n.token, ref) && Renumbered(n.numbers, ref) != ref)
        putInt(element, n.from, n.token, Renumbered(n.numbers, ref));
    }
  }

  // The points, where the user moved them.
  const bool moved = written.points != kept.points;
  auto fixed = [&](double v, std::string& r) {
    if (!FixedNumber(v, 12, r, apart))
      overflow("a coordinate wider than 12 characters with two decimals: " + GisFloatToStrExact(v));
  };
  std::size_t first = 1; // the first record after the coordinates
  if (letter == 'L') {
    first = std::min(records.size(), 1 + std::size_t(kept.coordinateRecords));
    if (moved) {
      std::vector<std::string> coordinates;
      std::string c;
      const std::size_t n = points.size();
      for (std::size_t i = 0; i < n; ++i) {
        fixed(points[i].X, c);
        fixed(points[i].Y, c);
        if (i % 3 == 2 || i == n - 1) {
          coordinates.push_back(finish(c));
          c.clear();
        }
      }
      if (!putInt(element, 43, 6, std::int64_t(n))) overflow("a line of more than 999999 points");
      records.erase(records.begin() + 1, records.begin() + std::ptrdiff_t(first));
      records.insert(records.begin() + 1, coordinates.begin(), coordinates.end());
      first = 1 + coordinates.size();
    }
  } else if (moved) {
    for (int k = 0; k < 2; ++k) {
      std::string text;
      fixed(k == 0 ? points[0].X : points[0].Y, text);
      putText(element, 7 + 12 * k, 12, 2 + k, opt ? text : Trim(text));
    }
  }
  written.coordinateRecords = int(first) - 1;

  // A node's or area's list of lines: the records after it holding as many
  // numbers as it says (12 a record in the optional format), when the
  // records after those hold as many attribute codes as it says.
  std::int64_t listed = 0, pairs = 0;
  if (letter != 'L' && getInt(element, 37, 5, listed) && getInt(element, 49, 7, pairs) &&
      listed > 0 && pairs >= 0) {
    std::vector<std::int64_t> entries;
    std::size_t at = first;
    bool readable = true;
    while (readable && std::int64_t(entries.size()) < listed && at < records.size() &&
           !Trim(records[at]).empty()) {
      if (opt) {
        for (int i = 0; readable && i < 12 && std::int64_t(entries.size()) < listed; ++i) {
          std::int64_t v = 0;
          readable = ColumnInt(records[at], 1 + 6 * i, 6 + 6 * i, v);
          entries.push_back(v);
        }
      } else {
        for (const std::string& t : tokens(records[at])) {
          Integer v = 0;
          readable = readable && TryStrToInt(t, v);
          entries.push_back(v);
        }
      }
      ++at;
    }
    std::int64_t codes = 0;
    for (std::size_t i = at; i < records.size(); ++i)
      codes += std::int64_t(tokens(records[i]).size());
    if (readable && std::int64_t(entries.size()) == listed && codes == 2 * pairs) {
      bool changed = false;
      std::vector<std::int64_t> lines;
      for (const std::int64_t ref : entries) {
        const std::int64_t now = Renumbered(renumbering.line, ref);
        changed = changed || now != ref;
        // A line no longer written leaves the list; 0 parts an area's islands.
        if (now != 0 || ref == 0) lines.push_back(now);
      }
      if (changed) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          if (i % 12 == 0) list.emplace_back();
          FixedInt(lines[i], 6, list.back(), apart);
        }
        for (std::string& r : list)
          r = finish(r);
        putInt(element, 37, 5, std::int64_t(lines.size()));
        records.erase(records.begin() + std::ptrdiff_t(first), records.begin() + std::ptrdiff_t(at));
        records.insert(records.begin() + std::ptrdiff_t(first), list.begin(), list.end());
        first += list.size();
      } else {
        first = at;
      }
    }
  }

  // A value typed: the last round of codes of the last attribute record
  // (what the fields hold) becomes the fields' values; earlier records and
  // rounds stay.
  if (!std::equal(std::begin(kept.codes), std::end(kept.codes), std::begin(written.codes))) {
    auto countCodes = [&] {
      std::int64_t n = 0;
      for (std::size_t i = first; i < records.size(); ++i)
        n += std::int64_t(tokens(records[i]).size());
      return n;
    };
    const std::int64_t oldTotal = countCodes();
    std::size_t last = records.size();
    for (std::size_t i = records.size(); i > first; --i)
      if (!Trim(records[i - 1]).empty()) {
        last = i - 1;
        break;
      }
    const std::vector<std::string> old = last < records.size() ? tokens(records[last])
                                                                : std::vector<std::string>();
    std::size_t round = 0;
    while (round + 6 + 2 <= old.size())
      round += 6;
    // Codes past the old round's end that are still what reading gave come
    // from earlier rounds and need no writing; pairs stay whole.
    std::size_t n = 6;
    const std::size_t oldRound = std::min<std::size_t>(6, old.size() - round);
    while (n > std::max<std::size_t>(2, oldRound) && written.codes[n - 1] == kept.codes[n - 1])
      --n;
    n += n % 2;
    std::vector<std::string> fresh;
    for (std::size_t k = 0; k < n; ++k) {
      std::string text;
      if (!FixedInt(written.codes[k], 6, text, true)) overflow("an attribute code wider than 6 digits");
      fresh.push_back(text);
    }
    const std::size_t tail = std::min(old.size(), round + 6);
    auto laid = [&](std::vector<std::string>::const_iterator from,
                    std::vector<std::string>::const_iterator to) {
      std::string r;
      for (auto it = from; it != to; ++it)
        r += (it->size() < 6 ? std::string(6 - it->size(), ' ') : std::string(" ")) + *it;
      return r;
    };
    std::string one = laid(old.begin(), old.begin() + std::ptrdiff_t(round));
    for (const std::string& f : fresh)
      one += f;
    one += laid(old.begin() + std::ptrdiff_t(tail), old.end());
    std::vector<std::string> attribute;
    const std::size_t room = opt ? std::size_t(DLG_RECORD - 1) : 1000;
    if (one.size() <= room) {
      attribute.push_back(finish(one));
    } else {
      // The earlier rounds in records of their own, the new one last.
      for (std::size_t r = 0; r < round; r += 6)
        attribute.push_back(finish(laid(old.begin() + std::ptrdiff_t(r),
                                        old.begin() + std::ptrdiff_t(r + 6))));
      std::string final;
      for (const std::string& f : fresh)
        final += f;
      attribute.push_back(finish(final + laid(old.begin() + std::ptrdiff_t(tail), old.end())));
    }
    if (last < records.size()) records.erase(records.begin() + std::ptrdiff_t(last));
    records.insert(records.begin() + std::ptrdiff_t(last), attribute.begin(), attribute.end());
    // The count of attribute pairs follows when it was the file's own.
    std::int64_t before = 0;
    if (getInt(element, 49, 7, before) && before * 2 == oldTotal)
      putInt(element, 49, 7, countCodes() / 2);
  }

  for (const std::string& r : records)
    Put(out, r);
}

void TGIS_LayerDLG::Build(const std::string& path, const TGIS_Extent& extent,
                          TGIS_ShapeType shapeType) {
  GisBuildByImport(*this, path, extent, shapeType);
}

void TGIS_LayerDLG::SaveData() {
  GisSaveByImport(*this);
}

void TGIS_LayerDLG::ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent,
                                TGIS_ShapeType shapeType, const std::string& query, bool clip) {
  if (layer == nullptr) return;
  TGIS_FileSet::Recover(path_);
  const std::int32_t end = layer->GetLastUid();
  TGIS_SourcePass pass(*layer, end);
  const bool sameFile = GisIsSameLayerFile(*layer, *this);
  if (sameFile) pass.ClearScope();

  // The shapes are collected first, by element kind: nodes, areas, then
  // lines, the order a reader takes them in.
  std::vector<std::int32_t> kinds[3];
  int nodes = 0, areas = 0, lines = 0;
  std::map<TGIS_ShapeType, std::int64_t> refused;
  layer->MoveFirst(extent, query, true, "", nullptr);
  while (!layer->Eof()) {
    TGIS_Shape* shape = layer->GetCurrentShape();
    std::unique_ptr<TGIS_Shape> clipped;
    if (clip) clipped = shape->GetClipped(extent);
    TGIS_Shape* s = clip ? clipped.get() : shape;
    if (s != nullptr && !s->IsDeleted() &&
        (shapeType == gisShapeTypeUnknown || s->ShapeType() == shapeType)) {
      s->Lock(2);
      const TGIS_ShapeType type = s->ShapeType();
      int count = 0, kind = 0;
      if (type == gisShapeTypeArc) {
        count = s->GetNumParts();
        lines += count;
        kind = 2;
      } else if (type == gisShapeTypePoint || type == gisShapeTypeMultiPoint) {
        count = s->GetNumPoints();
        kind = IsArea(*s) ? 1 : 0;
        (kind == 1 ? areas : nodes) += count;
      } else if (s->GetNumPoints() > 0) {
        // The format keeps an area as its label point and the lines around
        // it, never as a polygon: one would be lost without a word.
        ++refused[type];
      }
      s->Unlock();
      // Shapes without points give no element.
      if (count > 0) kinds[kind].push_back(shape->Uid());
    }
    layer->MoveNext();
  }
  pass.RestoreScope();
  if (!refused.empty())
    throw EGIS_Exception(GIS_RS_ERR_WRONGSHAPE + " (%s)",
                         "a DLG file cannot hold " + GisShapeCountsText(refused));
  layer->PrepareExportNames(32, false);

  // A save over the file keeps its header: the projection and control
  // points of the coordinates it holds, and its banner and category.
  // A standard-format file stays one, with its line end.
  std::vector<std::string> keptHeader;
  std::string category, lineEnd;
  if (sameFile && FileExists(path_) && !KeptHeader(path_, keptHeader, category, lineEnd))
    keptHeader.clear();
  if (keptHeader.empty()) {
    category = "VECTOR_DATA";
    lineEnd.clear();
  }
  lineEnd_ = lineEnd;
  auto restore = ScopeExit([&] { lineEnd_.clear(); });

  // A save of a layer over its own file keeps each element the file held
  // as it held it. The numbers every element gets are known first, so that
  // the lines a node lists and the nodes and areas a line joins follow.
  TGIS_LayerDLG* own = sameFile ? dynamic_cast<TGIS_LayerDLG*>(layer) : nullptr;
  // The kept elements are read again from the file they stand in, as it
  // was opened or last saved.
  std::unique_ptr<TGIS_MappedStream> keptFile;
  if (own != nullptr && !clip && !keptHeader.empty() && own->optional_ == lineEnd_.empty() &&
      own->keptSize_ >= 0) {
    try {
      keptFile = std::make_unique<TGIS_MappedStream>(path_, false);
      if (keptFile->Size() != own->keptSize_ || GisFileAge(path_) != own->keptAge_) keptFile.reset();
    } catch (const Exception&) {
      keptFile.reset();
    }
  }
  const bool keep = keptFile != nullptr;
  // The records of a kept element; none when the file no longer holds it.
  auto keptRecords = [&](const TKeptElement& k) {
    std::vector<std::string> records;
    if (k.start < 0 || k.end > keptFile->Size() || k.start >= k.end) return records;
    keptFile->Seek(k.start, 0);
    std::string r;
    while (keptFile->Seek(0, 1) < k.end && !keptFile->Eof()) {
      if (own->optional_) {
        OptionalRecord(*keptFile, r);
        r.resize(std::size_t(DLG_RECORD), ' ');
      } else {
        keptFile->ReadLine(r, 1024);
      }
      records.push_back(r);
    }
    if (!records.empty() && ElementLetter(records[0], own->optional_) != k.letter) records.clear();
    return records;
  };
  TRenumbering renumbering;
  std::map<std::int32_t, std::int64_t> keptNumber; // UID: the number it is written with
  if (keep) {
    std::map<std::int32_t, std::pair<int, std::int64_t>> placed; // UID: kind, first number
    std::int64_t next[3] = {1, 1, 1};
    for (int kind = 0; kind < 3; ++kind)
      for (const std::int32_t uid : kinds[kind]) {
        TGIS_Shape* shape = layer->GetShape(uid);
        if (shape == nullptr) continue;
        shape->Lock(2);
        const int count = kind == 2 ? shape->GetNumParts() : shape->GetNumPoints();
        const bool single = shape->GetNumParts() == 1 && (kind == 2 || count == 1);
        shape->Unlock();
        placed[uid] = {kind, next[kind]};
        const auto k = own->kept_.find(uid);
        if (k != own->kept_.end() && single && TypeOf(*shape) == k->second.type) {
          const char letter = k->second.letter;
          if ((letter == 'L' ? 2 : letter == 'A' ? 1 : 0) == kind) keptNumber[uid] = next[kind];
        }
        next[kind] += count;
      }
    for (const auto& [uid, k] : own->kept_) {
      const std::int64_t old = k.number;
      if (old < 0) continue;
      const char letter = k.letter;
      const int kind = letter == 'L' ? 2 : letter == 'A' ? 1 : 0;
      const auto p = placed.find(uid);
      (kind == 2 ? renumbering.line : kind == 1 ? renumbering.area : renumbering.node)[old] =
          p != placed.end() && p->second.first == kind ? p->second.second : 0;
    }
  }
  std::map<std::int32_t, TKeptElement> nextKept;
  std::int64_t nextLead[2] = {-1, -1}, nextTail[2] = {-1, -1};

  TGIS_FileSet set({path_});
  std::unique_ptr<TGIS_BufferedFileStream> file;
  std::string text;
  bool aborted = false;
  int written = 0;
  try {
    file = std::make_unique<TGIS_BufferedFileStream>(set.Temp(0), true, OnAfterRead,
                                                     OnBeforeWrite);
    std::int64_t flushed = 0; // bytes of `text` already in the file
    auto flush = [&](std::size_t above) {
      if (text.size() <= above) return;
      file->Write(text.data(), std::int64_t(text.size()));
      flushed += std::int64_t(text.size());
      text.clear();
    };
    // The records between the category record and the first element, or
    // after the last element's, as the file held them: a standard file's
    // bytes, an optional file's records each padded to 80 bytes (the line
    // ends a save drops elsewhere dropped too). Written where they stood;
    // where they now stand in the file written goes to `range`.
    auto copyKept = [&](std::int64_t from, std::int64_t to, std::int64_t (&range)[2]) {
      range[0] = range[1] = flushed + std::int64_t(text.size());
      if (!keep || from < 0 || from >= to || to > keptFile->Size()) return;
      keptFile->Seek(from, 0);
      std::string r;
      while (keptFile->Seek(0, 1) < to && !keptFile->Eof()) {
        if (own->optional_) {
          OptionalRecord(*keptFile, r);
          r.resize(std::size_t(DLG_RECORD), ' ');
          text += r;
        } else {
          const std::int64_t n = std::min<std::int64_t>(to - keptFile->Seek(0, 1), 1 << 18);
          text.append(reinterpret_cast<const char*>(keptFile->Peek(n)), std::size_t(n));
          keptFile->Seek(n, 1);
        }
        range[1] = flushed + std::int64_t(text.size());
        flush(1 << 18);
      }
    };
    WriteHeader(text, lines, areas, nodes, keptHeader, category);
    copyKept(keep ? own->leadStart_ : -1, keep ? own->leadEnd_ : -1, nextLead);
    int nodeNo = 1, areaNo = 1, lineNo = 1;
    int counter = 0;
    std::vector<std::int32_t> uids = kinds[0];
    uids.insert(uids.end(), kinds[1].begin(), kinds[1].end());
    uids.insert(uids.end(), kinds[2].begin(), kinds[2].end());
    for (const std::int32_t uid : uids) {
      TGIS_Shape* shape = layer->GetShape(uid);
      if (shape == nullptr) continue;
      std::unique_ptr<TGIS_Shape> clipped;
      if (clip) clipped = shape->GetClipped(extent);
      TGIS_Shape* s = clip ? clipped.get() : shape;
      if (s == nullptr) continue;
      const auto number = keptNumber.find(uid);
      const std::size_t at = text.size();
      TKeptElement now;
      bool single = false;
      std::vector<std::string> records;
      if (number != keptNumber.end()) records = keptRecords(own->kept_.at(uid));
      if (!records.empty()) {
        WriteKept(text, *s, own->kept_.at(uid), std::move(records), number->second, renumbering,
                  now);
        ++(now.letter == 'L' ? lineNo : now.letter == 'A' ? areaNo : nodeNo);
        single = true;
      } else {
        // A shape without parts ends the writing.
        if (!WriteElement(text, *s, nodeNo, areaNo, lineNo))
          throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path_, EINVAL);
        // What a later save keeps of a shape written as one element.
        s->Lock(2);
        const bool arc = s->ShapeType() == gisShapeTypeArc;
        single = s->GetNumParts() == 1 && (arc || s->GetNumPoints() == 1);
        if (single) {
          now.points = PointsDigest(*s);
          now.coordinateRecords = arc ? (s->GetPartSize(0) + 2) / 3 : 0;
          now.type = TypeOf(*s);
          for (int k = 0; k < 6; ++k)
            now.codes[k] = CodeOf(*s, CODE_FIELDS[k]);
          const std::string first =
              lineEnd_.empty() ? text.substr(at, std::size_t(DLG_RECORD))
                               : text.substr(at, text.find(lineEnd_, at) - at);
          now.letter = ElementLetter(first, lineEnd_.empty());
          if (!ElementNumber(first, lineEnd_.empty(), now.number)) now.number = -1;
        }
        s->Unlock();
      }
      if (single) {
        now.start = flushed + std::int64_t(at);
        now.end = flushed + std::int64_t(text.size());
        nextKept[uid] = std::move(now);
      }
      ++written;
      flush(1 << 18);
      if (pass.Shake(counter++, uid)) {
        aborted = true;
        break;
      }
    }
    copyKept(keep ? own->tailStart_ : -1, keep ? own->tailEnd_ : -1, nextTail);
    file->Write(text.data(), std::int64_t(text.size()));
    file.reset();
    keptFile.reset();
  } catch (const EGIS_Exception& e) {
    file.reset();
    if (e.ErrorNumber() == 32 && e.ErrorText().empty()) set.Fail(0, e.ErrorValue());
    set.Abort();
    throw;
  } catch (const Exception&) {
    const int code = errno != 0 ? errno : EIO;
    file.reset();
    set.Fail(0, code);
  }
  // A source without shapes gives a file without elements where no file
  // was; one that was stays as it was.
  if (aborted || (written == 0 && !sameFile && FileExists(path_))) {
    set.Abort();
    return;
  }
  set.Commit();
  if (layer == this) modified_ = false;
  // The file now holds what was written.
  if (own != nullptr) {
    own->kept_.clear();
    own->keptSize_ = -1;
    own->leadStart_ = own->leadEnd_ = own->tailStart_ = own->tailEnd_ = -1;
    if (!clip) {
      own->kept_ = std::move(nextKept);
      own->leadStart_ = nextLead[0];
      own->leadEnd_ = nextLead[1];
      own->tailStart_ = nextTail[0];
      own->tailEnd_ = nextTail[1];
      try {
        own->keptSize_ = TGIS_MappedStream(path_, false).Size();
        own->keptAge_ = GisFileAge(path_);
      } catch (const Exception&) {
        own->kept_.clear();
      }
    }
  }
  if (own != this) {
    kept_.clear();
    keptSize_ = -1;
    leadStart_ = leadEnd_ = tailStart_ = tailEnd_ = -1;
  }
}

void GisRegisterLayerDLG() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerDLG", DLG_DESCRIPTION,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerDLG>();
      });
}
