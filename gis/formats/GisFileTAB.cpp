/*
 * Reads MapInfo ".tab" descriptions and the binary ".map" and ".id" files of native tables. Parse
 * loads and trims every line, skips the preamble, then takes lines one at a time through TakeLine,
 * which keeps the file line numbers used in 0090 errors. A Type line decides whether field lines
 * or control-point lines follow; they wait in itemLines_ until ReadFields or
 * ApplyRasterRegistration consumes them. CoordSys clauses are written and read against small
 * tables of datum numbers and unit names. The ".map" reader follows chains of linked 512-byte
 * blocks and stamps each block it enters, so a looping chain raises instead of reading forever.
 */
#include "gis/formats/GisFileTAB.h"
#include "gis/viewer/GisRegistredLayers.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsUnits.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsTokenizer.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Strings.h"

namespace {

// Case-insensitive prefix test: rfind with start 0 can only match at position 0.
bool StartsWith(const std::string& line, const char* keyword) {
  return UpperCase(line).rfind(UpperCase(keyword), 0) == 0;
}

/// A control point: map position and image position.
struct TControlPoint {
  double X = 0, Y = 0;
  Int64 Column = 0, Row = 0;
};

} // namespace

// The code page starts as the process's ANSI page (GetACP) and changes only when a Type line's
// charset names a supported page.
TGIS_FileTAB::TGIS_FileTAB(const std::string& path)
    : path_(path), headerLines_(std::make_unique<TStringList>()),
      itemLines_(std::make_unique<TStringList>()), codePage_(GetACP()) {}

TGIS_FileTAB::~TGIS_FileTAB() = default;

void TGIS_FileTAB::StructureError(int line) const {
  throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, path_, line);
}

std::string TGIS_FileTAB::TakeLine() {
  std::string line = headerLines_->Get(0);
  headerLines_->Delete(0);
  lastLine_ = nextLine_++;
  return line;
}

std::int32_t TGIS_FileTAB::Parse() {
  // Reset before reading, so a file with no Type line reads as a native table.
  tableType_ = gisTabNative;
  headerLines_->LoadFromFile(path_); // a missing file raises the runtime's error
  // Trimmed lines let every keyword prefix test ignore indentation.
  for (int i = 0; i < headerLines_->Count(); ++i)
    headerLines_->Put(i, Trim(headerLines_->Get(i)));
  nextLine_ = 1;
  lastLine_ = 0;
  try {
    SkipPreamble();
    while (headerLines_->Count() > 0) {
      const std::string line = TakeLine();
      if (StartsWith(line, "File")) {
        TGIS_Tokenizer t;
        t.Execute(line, " ", true);
        // The image name is the second token of the File line; it is empty when there is none.
        rasterFile_ = t.Result().Count() > 1 ? t.Result().Get(1) : std::string();
      } else if (StartsWith(line, "Type")) {
        ParseTypeLine(line);
        if (tableType_ == gisTabNative || tableType_ == gisTabDbf)
          ReadFieldLines();
        else if (tableType_ == gisTabRaster)
          ReadControlPointLines();
      } else if (StartsWith(line, "FIELDS:")) {
        // The FIELDS line goes back on the list and nextLine_ steps back, so ReadFieldLines takes
        // it again under its own line number.
        headerLines_->Insert(0, line);
        --nextLine_;
        ReadFieldLines();
      } else if (StartsWith(line, "CoordSys")) {
        // When several CoordSys lines appear, the last one is kept.
        coordSysLine_ = line;
      }
    }
  } catch (const EGIS_Exception&) {
    // An EGIS_Exception already carries its line and passes through unchanged. Any other runtime
    // exception is reported as 0090 at the last line taken.
    throw;
  } catch (const Exception&) {
    StructureError(lastLine_);
  }
  return tableType_;
}

// Stops before a "FIELDS:" line, which stays on the list, or just after a "Definition Table" line.
// Without either, every line is consumed and Parse returns the native type.
void TGIS_FileTAB::SkipPreamble() {
  while (headerLines_->Count() > 0) {
    if (StartsWith(headerLines_->Get(0), "FIELDS:")) return;
    const std::string line = TakeLine();
    if (StartsWith(line, "Definition Table")) return;
  }
}

void TGIS_FileTAB::ParseTypeLine(const std::string& line) {
  // A Type line without a second word gives the unknown type.
  tableType_ = gisTabUnknown;
  TGIS_Tokenizer t;
  // The line is upper-cased, so the charset word arrives in capitals. Example: `Type NATIVE
  // Charset "WindowsLatin1"` gives the tokens TYPE, NATIVE, CHARSET and the quoted name as the
  // fourth.
  t.Execute(UpperCase(line), " ", true);
  const TStringList& r = t.Result();
  if (r.Count() >= 2) {
    const std::string kind = r.Get(1);
    tableType_ = kind == "NATIVE"   ? gisTabNative
                 : kind == "DBF"    ? gisTabDbf
                 : kind == "RASTER" ? gisTabRaster
                                    : gisTabUnknown;
  }
  if (r.Count() >= 4) {
    const int codePage = GisMapInfoCharsetCodePage(r.Get(3));
    // Only a nonzero page that this build supports replaces the default, and only then is the page
    // marked as named.
    if (codePage != 0 && IsCodePageSupported(codePage)) codePage_ = codePage, codePageNamed_ = true;
  }
}

int GisMapInfoCharsetCodePage(const std::string& name) {
  // MapInfo's own names, else any name of the page ("GB18030", as written
  // for a page MapInfo has no name for).
  const std::string bare = GisDequote(name, '"');
  // The quotes are removed first. MapInfo's own charset names are tried before general code-page
  // names.
  const int codePage = CodePageFromMapInfoCharset(bare);
  return codePage != 0 ? codePage : CodePageFromName(bare);
}

std::string GisMapInfoCharsetName(int codePage) {
  // Zero or a negative page writes "Neutral". A page with no MapInfo name writes the page's file
  // name.
  if (codePage <= 0) return "Neutral";
  const std::string name = CodePageMapInfoCharset(codePage);
  return name.empty() ? CodePageFileName(codePage) : name;
}

namespace {

/// MapInfo's datum numbers: each with the datum read back for it and the
/// prefix of the datum codes written as it (the regional variants of a datum
/// are one MapInfo datum).
struct TMapInfoDatum {
  // Number is what a clause carries. Code is looked up in the datum list when a clause is read.
  // Prefix is matched against a layer datum's code when a clause is written.
  int Number;
  const char* Code;
  const char* Prefix;
};
constexpr TMapInfoDatum kMapInfoDatums[] = {
    {104, "WGE", "WGE"},    {103, "WGD", "WGD"},    {28, "EUR-M", "EUR-"},
    {62, "NAS-C", "NAS-"},  {74, "NAR-C", "NAR-"},  {79, "OGB-M", "OGB-"},
};

/// MapInfo's unit names of the units a CoordSys clause may give.
struct TMapInfoUnit {
  const char* Name;
  TGIS_UnitsType Type;
};
// Only these four units can be written into a clause or read back from one.
constexpr TMapInfoUnit kMapInfoUnits[] = {
    {"m", gisUnitsMeter}, {"km", gisUnitsKilometer}, {"ft", gisUnitsFoot}, {"survey ft", gisUnitsFootUS}};

constexpr double kDegree = M_PI / 180;

/// An angle in degrees as a clause says it: rounded to 1e-10 degrees, so
/// that 9° stored in radians reads 9.
std::string ClauseDegrees(double radians) {
  // Worked number: 9° converted to radians and back may come out as 8.999999999999998; rounding to
  // ten decimals gives 9. Adding 0.0 turns -0.0 into 0.
  return GisFloatToStrExact(std::round(radians / kDegree * 1e10) / 1e10 + 0.0);
}

} // namespace

std::string GisMapInfoCoordSys(const TGIS_ProjectionAbstract* projection, const TGIS_Units& units) {
  const TGIS_Datum* datum = projection != nullptr ? projection->Datum() : nullptr;
  // With no projection, or a projection without a datum, the datum is number 104. A datum whose
  // code matches no prefix leaves 0, and nothing is written.
  int number = datum == nullptr ? 104 : 0;
  for (const TMapInfoDatum& d : kMapInfoDatums)
    if (datum != nullptr && datum->Code.rfind(d.Prefix, 0) == 0) number = d.Number;
  if (number == 0) return std::string();
  // No projection is handled like the geodetic "GED" code.
  const std::string code = projection != nullptr ? projection->GetCode() : std::string("GED");
  // Longitude and latitude can be said only in decimal degrees, giving "CoordSys Earth Projection
  // 1, <datum>".
  if (code == "GED")
    return units.Type() == gisUnitsDegreeDecimal ? "CoordSys Earth Projection 1, " + IntToStr(number)
                                                 : std::string();
  std::string unit;
  for (const TMapInfoUnit& u : kMapInfoUnits)
    if (units.Type() == u.Type) unit = u.Name;
  if (unit.empty()) return std::string();
  // The "%d" stays in place for Format, which later fills in the projection type (8, 3 or 10).
  const std::string head =
      "CoordSys Earth Projection %d, " + IntToStr(number) + ", \"" + unit + "\", ";
  const TGIS_ProjectionAbstract& p = *projection;
  auto numbers = [](std::initializer_list<std::string> list) {
    std::string r;
    for (const std::string& n : list) r += (r.empty() ? "" : ", ") + n;
    return r;
  };
  const std::string fe = GisFloatToStrExact(p.FalseEasting), fn = GisFloatToStrExact(p.FalseNorthing);
  // Transverse Mercator, and UTM with a fixed zone, are written as type 8 with their own central
  // meridian, origin, scale and false origin.
  if (code == "TMR" || (code == "UTM" && p.Zone != 0))
    return Format(head, {8}) + numbers({ClauseDegrees(p.CentralMeridian), ClauseDegrees(p.OriginLatitude),
                                        GisFloatToStrExact(p.ScaleFactor), fe, fn});
  // Lambert is written only with scale factor 1.
  if (code == "LAM" && p.ScaleFactor == 1)
    return Format(head, {3}) +
           numbers({ClauseDegrees(p.CentralMeridian), ClauseDegrees(p.OriginLatitude),
                    ClauseDegrees(p.StandardParallel1), ClauseDegrees(p.StandardParallel2), fe, fn});
  // MapInfo's Mercator has its true scale on the equator and no false origin.
  if (code == "MER" && p.OriginLatitude == 0 && p.FalseEasting == 0 && p.FalseNorthing == 0 &&
      p.ScaleFactor == 1)
    return Format(head, {10}) + ClauseDegrees(p.CentralMeridian);
  return std::string();
}

// Any clause it cannot read returns false before `projection` and `units` are assigned. Both are
// set only on the success paths at the end.
bool GisMapInfoReadCoordSys(const std::string& clause,
                            std::unique_ptr<TGIS_ProjectionAbstract>& projection, TGIS_Units& units) {
  // CoordSys Earth Projection <type>, <datum>[, "<unit>", <parameters>...]
  const std::string upper = UpperCase(clause);
  const std::size_t at = upper.find("PROJECTION");
  // at + 10 skips the ten letters of "PROJECTION".
  if (upper.find("EARTH") == std::string::npos || at == std::string::npos) return false;
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  // Splits on commas and line breaks outside quotes and drops the quote marks. Example: `8, 104,
  // "m", 3, 0, 0.9996, 500000, 0` gives eight words, with "m" as the third.
  for (char c : clause.substr(at + 10)) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == ',' || c == '\r' || c == '\n')) {
      words.push_back(Trim(word));
      word.clear();
      continue;
    }
    word += c;
  }
  words.push_back(Trim(word));
  // a clause's Bounds or Affine part reads nothing here
  for (std::size_t i = 0; i < words.size(); ++i)
    if (const std::string u = UpperCase(words[i]); u.rfind("BOUNDS", 0) == 0 || u.rfind("AFFINE", 0) == 0)
      words.resize(i);
  std::vector<double> v;
  std::string unit;
  for (std::size_t i = 0; i < words.size(); ++i) {
    double n = 0;
    // The third word is the unit. Every other word must be a finite number in dot notation.
    if (i == 2 && words.size() > 2) {
      unit = words[i];
      continue;
    }
    if (!TryStrToFloat(words[i], n, GisDotFormatSettings()) || !std::isfinite(n)) return false;
    v.push_back(n);
  }
  // The type and the datum are small whole numbers: one out of any range
  // (a damaged clause) names no system.
  if (v.size() < 2 || std::fabs(v[0]) > 1e6 || std::fabs(v[1]) > 1e6) return false;
  const int type = int(v[0]), number = int(v[1]);
  const char* datumCode = nullptr;
  for (const TMapInfoDatum& d : kMapInfoDatums)
    if (d.Number == number) datumCode = d.Code;
  TGIS_Datum* datum = datumCode != nullptr ? GisDatumList().FindDatum(datumCode) : nullptr;
  // Comparing the doubles with their int values rejects a fractional type or datum.
  if (datum == nullptr || v[0] != type || v[1] != number) return false;
  // Type 1 with only a datum means longitude and latitude. WGS 84 gives no projection; any other
  // datum gives the geodetic one.
  if (type == 1 && v.size() == 2) {
    if (number == 104) {
      projection.reset();
    } else {
      projection = GisProjectionList().FindProjection("GED")->Create();
      projection->SetDatum(datum);
    }
    units.SetType(gisUnitsDegreeDecimal);
    return true;
  }
  TGIS_UnitsType unitType = gisUnitsNone;
  for (const TMapInfoUnit& u : kMapInfoUnits)
    if (unit == u.Name) unitType = u.Type;
  if (unitType == gisUnitsNone) return false;
  // The count of numbers must match the type exactly: type, datum and 5 parameters for 8, 6
  // parameters for 3, and 1 for Mercator (10).
  const char* code = type == 8 && v.size() == 7    ? "TMR"
                     : type == 3 && v.size() == 8  ? "LAM"
                     : type == 10 && v.size() == 3 ? "MER"
                                                   : nullptr;
  if (code == nullptr) return false;
  std::unique_ptr<TGIS_ProjectionAbstract> p = GisProjectionList().FindProjection(code)->Create();
  p->SetDatum(datum);
  TGIS_ProjectionSetUp s = p->Parameters();
  // Mercator sets only its central meridian. Every other parameter keeps the value Parameters()
  // returned.
  s.CentralMeridian = v[2] * kDegree;
  if (type == 8) {
    s.OriginLatitude = v[3] * kDegree;
    s.ScaleFactor = v[4];
    s.FalseEasting = v[5];
    s.FalseNorthing = v[6];
  } else if (type == 3) {
    s.OriginLatitude = v[3] * kDegree;
    s.StandardParallel1 = v[4] * kDegree;
    s.StandardParallel2 = v[5] * kDegree;
    s.FalseEasting = v[6];
    s.FalseNorthing = v[7];
  }
  // Parameters that SetUp rejects give false, and `projection` keeps its old value.
  try {
    p->SetUp(s);
  } catch (const EGIS_Exception&) {
    return false;
  }
  projection = std::move(p);
  units.SetType(unitType);
  return true;
}

void TGIS_FileTAB::ReadFieldLines() {
  itemLines_->Clear();
  if (headerLines_->Count() == 0) return;
  const std::string line = TakeLine();
  TGIS_Tokenizer t;
  // Splitting on space and colon reads both "Fields 3" and "Fields:3".
  t.Execute(UpperCase(line), " :", false);
  if (t.Result().Count() < 2) return;
  const std::string count = t.Result().Get(1);
  // The count must be 1 to 9 digits, so StrToInt cannot overflow. Otherwise no item lines are
  // read.
  if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos ||
      count.size() > 9)
    return;
  // Item i lies on file line firstItemLine_ + 1 + i.
  firstItemLine_ = lastLine_;
  const int n = int(StrToInt(count));
  // Fewer lines than the count are taken when the file ends first.
  for (int i = 0; i < n && headerLines_->Count() > 0; ++i)
    itemLines_->Add(TakeLine());
}

void TGIS_FileTAB::ReadControlPointLines() {
  itemLines_->Clear();
  // Control points are the lines right after the Type line that begin with "(". Their numbering
  // starts at the Type line.
  firstItemLine_ = lastLine_;
  while (headerLines_->Count() > 0 && headerLines_->Get(0).rfind("(", 0) == 0)
    itemLines_->Add(TakeLine());
}

void TGIS_FileTAB::ApplyRasterRegistration(TGIS_LayerPixel& layer) {
  // Each extreme column keeps the X of its point, and each extreme row keeps its Y.
  Int64 minCol = INT_MAX, minRow = INT_MAX, maxCol = -INT_MAX, maxRow = -INT_MAX;
  double xMinCol = 0, xMaxCol = 0, yMinRow = 0, yMaxRow = 0;
  TControlPoint p;
  const int count = itemLines_->Count();
  for (int i = 0; i < count; ++i) {
    const int lineNo = firstItemLine_ + 1 + i;
    // The first character of an item line is skipped; an empty line gives
    // no item text.
    const std::string line = itemLines_->Get(i);
    // Text is limited to 1024 characters after the skipped one.
    const std::string text = line.empty() ? std::string() : line.substr(1, 1024);
    TGIS_Tokenizer t;
    // Example: `(100,50) (0,0) Label "Pt 1"` gives the tokens 100, 50, 0, 0 first.
    t.Execute(text, " (),", true);
    const TStringList& r = t.Result();
    try {
      if (r.Count() > 0) p.X = GisStrToFloat(r.Get(0));
      if (r.Count() > 1) p.Y = GisStrToFloat(r.Get(1));
      if (r.Count() > 2) p.Column = checkedRound(GisStrToFloat(r.Get(2)));
      if (r.Count() > 3) p.Row = checkedRound(GisStrToFloat(r.Get(3)));
    } catch (const Exception&) {
      StructureError(lineNo);
    }
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) StructureError(lineNo);
    if (p.Column < minCol) minCol = p.Column, xMinCol = p.X;
    if (p.Column > maxCol) maxCol = p.Column, xMaxCol = p.X;
    if (p.Row < minRow) minRow = p.Row, yMinRow = p.Y;
    if (p.Row > maxRow) maxRow = p.Row, yMaxRow = p.Y;
  }
  itemLines_->Clear();
  if (count == 0) {
    layer.SetExtent(TGIS_Extent{0, 0, 0, 0});
    return;
  }
  // Equal extremes would divide by zero below.
  if (maxCol == minCol || maxRow == minRow) StructureError(firstItemLine_ + count);
  const double w = layer.Width(), h = layer.Height();
  if (w <= 0 || h <= 0) StructureError(firstItemLine_ + count);
  // Worked number: width 1000, x = 100 at column 0 and x = 150 at column 500 give mapWidth = 1000
  // / 500 * 50 = 100, so XMin = 100 and XMax = 200.
  const double mapWidth = w / double(maxCol - minCol) * (xMaxCol - xMinCol);
  const double mapHeight = h / double(maxRow - minRow) * (yMaxRow - yMinRow);
  TGIS_Extent e;
  e.XMin = xMinCol - (double(minCol) / w) * mapWidth;
  e.XMax = e.XMin + mapWidth;
  // Rows grow downward. With height 800, y = 50 at row 0 and y = 10 at row 400, mapHeight = -80,
  // YMax = 50 and YMin = -30.
  e.YMax = yMinRow - (double(minRow) / h) * mapHeight;
  e.YMin = e.YMax + mapHeight;
  layer.SetExtent(e);
}

// ---- field definitions -----------------------------------------------------------------

namespace {

/// The definition a field line's type keyword gives; false for a keyword
/// that adds no field.
bool FieldDefinition(const std::string& keyword, const std::string& widthToken,
                     const std::string& decimalsToken, std::uint8_t& type, int& width,
                     int& decimals, int& binary) {
  // An empty or non-integer token falls back to the default.
  auto number = [](const std::string& token, int fallback) {
    Integer v = 0;
    return token.empty() || !TryStrToInt(token, v) ? fallback : int(v);
  };
  // Example: "Name Char (20);" gives CHAR with width 20. "Amount Decimal (12,3)" gives width 12
  // with 3 decimals. Without a size, Decimal gives 10 and 2 and Char gives 10.
  const std::string k = UpperCase(keyword);
  decimals = 0;
  binary = 0;
  if (k == "DECIMAL") {
    type = gisFieldTypeNumber;
    width = number(widthToken, 10);
    decimals = number(decimalsToken, 2);
  } else if (k == "LOGICAL") {
    type = gisFieldTypeBoolean;
    width = 1;
  } else if (k == "SMALLINT") {
    // Widths that hold every value with its sign (-32768, -2147483648).
    type = gisFieldTypeNumber;
    width = 6;
    // Binary is the value's byte size in a native row; 0 means text.
    binary = 2;
  } else if (k == "INTEGER") {
    type = gisFieldTypeNumber;
    width = 11;
    binary = 4;
  } else if (k == "FLOAT") {
    type = gisFieldTypeFloat;
    width = 20;
    decimals = 5;
    binary = 8;
  } else if (k == "CHAR") {
    type = gisFieldTypeString;
    width = number(widthToken, 10);
  } else if (k == "DATE") {
    type = gisFieldTypeDate;
    width = 10;
    binary = 4;
  } else {
    return false;
  }
  return true;
}

} // namespace

void TGIS_FileTAB::ReadFields(TGIS_LayerVector& layer) {
  layer.ClearFields();
  const int count = itemLines_->Count();
  for (int i = 0; i < count; ++i) {
    const int lineNo = firstItemLine_ + 1 + i;
    TGIS_Tokenizer t;
    t.Execute(itemLines_->Get(i), " (),;", true);
    const TStringList& r = t.Result();
    // A token past the end of the line is empty.
    auto token = [&r](int k) { return r.Count() > k ? r.Get(k) : std::string(); };
    std::uint8_t type = gisFieldTypeString;
    int width = 0, decimals = 0, binary = 0;
    const bool known = FieldDefinition(token(1), token(2), token(3), type, width, decimals, binary);
    // A dBASE table keeps every value as text.
    if (tableType_ != gisTabNative) binary = 0;
    try {
      if (!known) {
        // The column still takes its bytes in every row: a placeholder
        // keeps the later fields at their positions, under a name of its
        // own, so that its bytes are never read as the column's values.
        layer.AddFieldEx(token(0) + "~" + IntToStr(i), gisFieldTypeString, 1, 0, true, 0);
        layer.GetFieldInfo(layer.FieldCount() - 1)->Deleted = true;
        continue;
      }
      // Names are in the table's code page, as its values are.
      layer.AddFieldEx(GisTextFromCodePage(token(0), CodePage(), layer.GetOutCodePage(),
                                           codePageNamed_ || layer.IsCodePageNamed()), type,
                       width, decimals, true, binary);
    } catch (const Exception&) {
      StructureError(lineNo);
    }
  }
  itemLines_->Clear();
}

// ---- the .map file -------------------------------------------------------------------------

namespace {

// These helpers read in host byte order; memcpy needs no alignment.
std::int16_t I16(const std::uint8_t* p) {
  std::int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

std::int32_t I32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

double F64(const std::uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

} // namespace

TGIS_FileTAB_MAPInternal::TGIS_FileTAB_MAPInternal(const std::string& path, bool create)
    : TGIS_BufferedFileStream(path, create) {}

TGIS_FileTAB_MAPInternal::~TGIS_FileTAB_MAPInternal() = default;

void TGIS_FileTAB_MAPInternal::BadFormat() const {
  throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0);
}

void TGIS_FileTAB_MAPInternal::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) {
  // The bound is written as offset > Size() - count so that offset + count cannot overflow.
  if (offset < 0 || count < 0 || offset > Size() - count) BadFormat();
  // Seeks only when the stream is not already at the offset.
  if (GetPosition() != offset) Seek(offset, 0);
  if (Read(buffer, count) != count) BadFormat();
}

void TGIS_FileTAB_MAPInternal::ReadHeader() {
  std::uint8_t h[BlockSize];
  ReadAt(0, h, BlockSize);
  version_ = I16(h + 260);
  const std::int32_t bx0 = I32(h + 272), by0 = I32(h + 276), bx1 = I32(h + 280), by1 = I32(h + 284);
  precision_ = h[352];
  quadrant_ = h[353];
  unitsCode_ = h[367];
  xScale_ = F64(h + 368);
  yScale_ = F64(h + 376);
  xDisplacement_ = F64(h + 384);
  yDisplacement_ = F64(h + 392);
  // Versions up to 100 take the scale from the precision. Example: precision 6 gives scale 1e6 on
  // both axes and no displacement.
  if (version_ <= 100) {
    xScale_ = yScale_ = std::pow(10.0, double(precision_));
    xDisplacement_ = yDisplacement_ = 0;
  }
  // A header with zero displacements and zero bounds gives an empty extent.
  if (xDisplacement_ == 0 && yDisplacement_ == 0 && bx0 == 0 && by0 == 0 && bx1 == 0 && by1 == 0) {
    mapExtent_ = GisEmptyExtent();
    return;
  }
  const TGIS_Point a = Convert(bx0, by0), b = Convert(bx1, by1);
  // The corners are ordered with min and max, because the quadrant may negate either axis.
  mapExtent_ =
      TGIS_Extent{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

TGIS_Point TGIS_FileTAB_MAPInternal::Convert(std::int32_t ix, std::int32_t iy) const {
  const std::uint8_t q = quadrant_;
  TGIS_Point p;
  // Quadrants 0, 2 and 3 negate X; quadrants 0, 3 and 4 negate Y. Example for quadrant 1: ix =
  // 1500000, displacement 0 and scale 1e6 give X = 1.5.
  if (q == 0 || q == 2 || q == 3)
    p.X = -(double(ix) + xDisplacement_) / xScale_;
  else
    p.X = (double(ix) - xDisplacement_) / xScale_;
  if (q == 0 || q == 3 || q == 4)
    p.Y = -(double(iy) + yDisplacement_) / yScale_;
  else
    p.Y = (double(iy) - yDisplacement_) / yScale_;
  return p;
}

TGIS_FileTAB_MAP::TGIS_FileTAB_MAP(const std::string& path, bool create)
    : TGIS_FileTAB_MAPInternal(path, create) {
  // One stamp per block, plus one for a partial last block.
  visited_.assign(std::size_t(Size() / BlockSize + 1), 0);
}

void TGIS_FileTAB_MAP::SetPosition(std::int64_t position) {
  if (position < 0 || position > Size()) BadFormat();
  pos_ = position;
  // When the uint32 walk number wraps, every stamp is cleared and walks restart at 1, so no old
  // stamp can match the new walk.
  if (++walk_ == 0) {
    std::fill(visited_.begin(), visited_.end(), 0);
    walk_ = 1;
  }
  // The block the walk starts in counts as entered.
  if (position % BlockSize != 0) visited_[std::size_t(position / BlockSize)] = walk_;
}

std::int64_t TGIS_FileTAB_MAP::BytesLeft() {
  return Size() - pos_;
}

void TGIS_FileTAB_MAP::Jump() {
  // The link is read from the block that holds the byte before the position, 4 bytes past that
  // block's start.
  const std::int64_t block = ((pos_ - 1) / BlockSize) * BlockSize;
  std::uint8_t link[4];
  ReadAt(block + 4, link, 4);
  const std::int64_t next = I32(link);
  // A chain ends at a link that is no block of this file or was entered
  // already: data that still remain are damaged.
  if (next <= 0 || next >= 0x40000000 || next >= Size() || next % BlockSize != 0) BadFormat();
  std::uint32_t& stamp = visited_[std::size_t(next / BlockSize)];
  // Entering a block twice in one walk would mean a looping chain.
  if (stamp == walk_) BadFormat();
  stamp = walk_;
  // A linked block's data start 8 bytes into the block.
  pos_ = next + 8;
}

void TGIS_FileTAB_MAP::Before(int count) {
  // Values never straddle blocks. Example: pos = 510 and count 4 give r = 2, so the read jumps and
  // the last 2 bytes of the block are skipped. pos = 508 and count 4 give r = 0, so the value
  // fits. pos = 512 and count 2 give r = 2, so the read jumps.
  const std::int64_t r = (pos_ + count) % BlockSize;
  if (r != 0 && r <= count) Jump();
}

void TGIS_FileTAB_MAP::ReadBytes(void* buffer, std::int64_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    // Unlike Before, a byte run is split: it fills the rest of the current block, then continues
    // in the linked one.
    if (pos_ % BlockSize == 0) Jump();
    const std::int64_t room = BlockSize - pos_ % BlockSize;
    const std::int64_t n = std::min(room, count);
    ReadAt(pos_, out, n);
    pos_ += n;
    out += n;
    count -= n;
  }
}

std::uint8_t TGIS_FileTAB_MAP::ReadByte() {
  Before(1);
  std::uint8_t v;
  ReadAt(pos_, &v, 1);
  pos_ += 1;
  return v;
}

std::int16_t TGIS_FileTAB_MAP::ReadInt16() {
  Before(2);
  std::uint8_t v[2];
  ReadAt(pos_, v, 2);
  pos_ += 2;
  return I16(v);
}

std::int32_t TGIS_FileTAB_MAP::ReadInt32() {
  Before(4);
  std::uint8_t v[4];
  ReadAt(pos_, v, 4);
  pos_ += 4;
  return I32(v);
}

const TGIS_TABObjectHeader& TGIS_FileTAB_MAP::ReadObjectHeader() {
  header_.Code = ReadByte();
  header_.RowId = ReadInt32();
  // A new object resets the origin, so compressed coordinates never use another object's origin.
  originX_ = originY_ = 0;
  return header_;
}

void TGIS_FileTAB_MAP::ReadBlockCenter() {
  const std::int64_t block = ((pos_ - 1) / BlockSize) * BlockSize;
  std::uint8_t c[8];
  ReadAt(block + 4, c, 8);
  originX_ = I32(c);
  originY_ = I32(c + 4);
}

void TGIS_FileTAB_MAP::ReadOrigin() {
  originX_ = ReadInt32();
  originY_ = ReadInt32();
}

TGIS_Point TGIS_FileTAB_MAP::ReadCoord(bool compressed) {
  std::int32_t ix, iy;
  if (compressed) {
    const std::int16_t dx = ReadInt16();
    const std::int16_t dy = ReadInt16();
    // 32-bit sums, wrapping as the stored integers do.
    ix = std::int32_t(std::uint32_t(originX_) + std::uint32_t(std::int32_t(dx)));
    iy = std::int32_t(std::uint32_t(originY_) + std::uint32_t(std::int32_t(dy)));
  } else {
    ix = ReadInt32();
    iy = ReadInt32();
  }
  return Convert(ix, iy);
}

TGIS_Extent TGIS_FileTAB_MAP::ReadMBR(bool compressed) {
  const TGIS_Point a = ReadCoord(compressed);
  const TGIS_Point b = ReadCoord(compressed);
  // The corners come as stored and are not reordered.
  return TGIS_Extent{a.X, a.Y, b.X, b.Y};
}

void TGIS_FileTAB_MAP::SkipBytes(std::int64_t count) {
  if (count < 0 || count > Size()) BadFormat();
  while (count > 0) {
    if (pos_ % BlockSize == 0) Jump();
    const std::int64_t b = pos_ % BlockSize;
    if (b + count < BlockSize) {
      pos_ += count;
      return;
    }
    // Only whole 4-byte values are counted, matching Before. Example: at block offset 500 with
    // count 20, 12 are counted, the skip jumps, and 8 more are moved past in the linked block's
    // data. At offset 510, 0 are counted.
    count -= ((BlockSize - b) / 4) * 4;
    pos_ = (pos_ / BlockSize) * BlockSize + BlockSize;
    Jump();
  }
}

// ---- the .id file ------------------------------------------------------------------------

TGIS_FileTAB_ID::TGIS_FileTAB_ID(const std::string& path, bool create)
    : TGIS_BufferedFileStream(path, create) {
  // One 4-byte entry per row; the count is capped at INT_MAX.
  rowCount_ = std::int32_t(std::min<std::int64_t>(Size() / 4, INT_MAX));
}

std::int32_t TGIS_FileTAB_ID::ReadEntry(std::int32_t n) {
  SK_ASSERT(n >= 1, "Assertion failure", "GisFileTAB", __LINE__);
  // A row past the count, or a short read, gives 0.
  if (n > rowCount_) return 0;
  Seek(std::int64_t(n - 1) * 4, 0);
  std::uint8_t v[4];
  if (Read(v, 4) != 4) return 0;
  return I32(v);
}

void GisRegisterRasterRegistration() {
  // A ".tab" that is not a raster returns false without touching the layer.
  GisSetRasterRegistrationReader([](const std::string& path, TGIS_LayerPixel& layer) {
    TGIS_FileTAB tab(path);
    if (tab.Parse() != gisTabRaster) return false;
    tab.ApplyRasterRegistration(layer);
    return true;
  });
  TGIS_RegistredLayers::Hooks().TabParse = [](const std::string& tabPath, std::string& imageName) {
    TGIS_FileTAB tab(tabPath);
    const std::int32_t type = tab.Parse();
    // The image name is filled only for a raster table; the type is returned in every case.
    if (type == gisTabRaster) imageName = tab.RasterFile();
    return static_cast<int>(type);
  };
}
