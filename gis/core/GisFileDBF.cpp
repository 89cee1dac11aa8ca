// TGIS_FileDBF: header and descriptors, reading values, writing records.
#include "gis/core/GisFileDBF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsKeptTexts.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisResource.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char DUMMY[] = "_DUMMY";

const TFormatSettings& DotSettings() {
  return GisDotFormatSettings();
}

char TypeChar(std::uint8_t type) {
  switch (type) {
  case gisFieldTypeString:
    return 'C';
  case gisFieldTypeNumber:
    return 'N';
  case gisFieldTypeFloat:
    return 'F';
  case gisFieldTypeBoolean:
    return 'L';
  case gisFieldTypeDate:
    return 'D';
  default:
    throw EGIS_Exception(GIS_RS_ERR_WRONGFIELD);
  }
}

std::uint8_t TypeOfChar(char c) {
  switch (c) {
  case 'C':
    return gisFieldTypeString;
  case 'N':
    return gisFieldTypeNumber;
  case 'F':
    return gisFieldTypeFloat;
  case 'L':
    return gisFieldTypeBoolean;
  case 'D':
    return gisFieldTypeDate;
  default:
    throw EGIS_Exception(GIS_RS_ERR_WRONGFIELD);
  }
}

/// The width and decimals a field is written with.
void WrittenSize(std::uint8_t type, int& width, int& decimals) {
  switch (type) {
  case gisFieldTypeString:
    width = std::min(width, 254);
    decimals = 0;
    break;
  case gisFieldTypeNumber:
    // A column keeps its width (tables of other writers hold N(24,15),
    // N(31,15) and wider); a byte holds it.
    width = std::min(width, 254);
    if (width - decimals < 2) decimals = width - 2;
    if (decimals < 0) decimals = 0;
    break;
  case gisFieldTypeFloat:
    // At least the 20 characters of the scientific text; a wider column read
    // from a table keeps its width.
    width = std::clamp(width, 20, 254);
    decimals = 5;
    break;
  case gisFieldTypeBoolean:
    width = 1;
    decimals = 0;
    break;
  default:
    width = 8;
    decimals = 0;
  }
}

/// The name a message gives a field: the one the table holds it under.
const std::string& FieldLabel(const TGIS_FieldInfo& f) {
  return f.ExportName.empty() ? f.NewName : f.ExportName;
}

/// Refuses a number whose integer part does not fit its column.
[[noreturn]] void RaiseTooWide(const TGIS_FieldInfo& f, const std::string& value, int width) {
  throw EGIS_Exception(GIS_RS_ERR_BADPARAM,
                       Format("%s = %s (wider than %d characters)",
                              {f.ExportName.empty() ? f.NewName : f.ExportName, value, width}));
}

/// Whether a number's text reads back as exactly the value.
bool ReadsBackAs(const std::string& text, double value) {
  try {
    return GisStrToFloat(text) == value;
  } catch (const Exception&) {
    return false;
  }
}

/// A number with `decimals` decimals or, where that is wider than the
/// column, with as many as fit, rounded (so a value read from a table reads
/// back as it was: its own text fits); '' when even its rounded integer part
/// does not fit.
/// A number with `decimals` decimals (halves away from zero), in plain
/// digits however large it is: the runtime's text takes an exponent from
/// 1E18 on, which a number column does not hold.
std::string FixedText(double value, int decimals) {
  const std::string s = Format("%.*f", {decimals, value}, GisDotFormatSettings());
  if (s.find_first_of("eE") == std::string::npos) return s;
  // Such values are whole numbers: nothing to round.
  char buffer[400 + 255];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                               std::min(decimals, 254));
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : s;
}

std::string FittedNumberText(double value, int decimals, int width) {
  decimals = std::max(decimals, 0);
  std::string s = FixedText(value, decimals);
  if (static_cast<int>(s.size()) <= width) return s;
  // The sign and the integer digits take what they take; the decimals get
  // what is left (one fewer where rounding carries into a new digit).
  const int integer = static_cast<int>(std::min(s.find('.'), s.size()));
  for (int d = std::min(decimals - 1, std::max(width - integer - 1, 0)); d >= 0; --d) {
    s = FixedText(value, d);
    if (static_cast<int>(s.size()) <= width) return s;
  }
  return std::string();
}

/// The 20-character scientific text of a float field.
std::string FloatText(double value) {
  const std::string e = Format("%.15e", {value}, DotSettings()); // d.dddE+ddd
  const std::size_t at = e.find('E');
  std::string exponent = e.substr(at + 2);
  while (exponent.size() > 2 && exponent[0] == '0')
    exponent.erase(0, 1);
  const std::string sign = e.substr(at, 2);
  // A three-digit exponent keeps all its digits; the mantissa gives way.
  return e.substr(0, exponent.size() > 2 ? 15 : 16) + sign + exponent;
}

/// The text of a real in a float column `width` characters wide: the
/// scientific text where it reads back as the value; else the value with
/// the decimals that fit the column where that does (a value read from a
/// table with more digits than the scientific text holds); else the
/// shortest text that reads back, where the column is wide enough; else
/// the scientific text.
std::string FloatColumnText(double value, int width) {
  const std::string s = FloatText(value);
  if (s.size() != 20) throw EAssertionFailed("", "GisFileDBF", __LINE__);
  if (ReadsBackAs(s, value)) return s;
  const std::string fixed = FittedNumberText(value, width, width);
  if (!fixed.empty() && ReadsBackAs(fixed, value)) return fixed;
  const std::string exact = GisFloatToStrExact(value);
  if (static_cast<int>(exact.size()) <= width && ReadsBackAs(exact, value)) return exact;
  return s;
}

std::string PadLeft(const std::string& s, int width) {
  if (static_cast<int>(s.size()) >= width) return s.substr(0, static_cast<std::size_t>(width));
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

std::string PadRight(const std::string& s, int width) {
  if (static_cast<int>(s.size()) >= width) return s.substr(0, static_cast<std::size_t>(width));
  return s + std::string(static_cast<std::size_t>(width) - s.size(), ' ');
}

} // namespace

int GisDbfLanguageCodePage(std::uint8_t languageDriver) {
  return CodePageFromLanguageDriver(languageDriver);
}

std::uint8_t GisDbfLanguageDriver(int codePage) {
  return std::uint8_t(CodePageLanguageDriver(codePage));
}

int GisCpgCodePage(const std::string& text) {
  const int codePage = CodePageFromName(Trim(text));
  return codePage > 0 && IsCodePageSupported(codePage) ? codePage : 0;
}

std::string GisCpgText(int codePage) {
  return CodePageFileName(codePage);
}

void TGIS_FileDBF::WidenNumberColumnFor(double value, int& decimals, int& width) {
  constexpr int MAX_WIDTH = 32;
  if (!std::isfinite(value)) return;
  const int own = std::max(decimals, 0);
  if (ReadsBackAs(FixedText(value, own), value)) return;
  // The fewest decimals above the column's that give the value back.
  for (int d = own + 1; d < MAX_WIDTH; ++d) {
    const std::string s = FixedText(value, d);
    if (static_cast<int>(s.size()) > MAX_WIDTH) return;
    if (!ReadsBackAs(s, value)) continue;
    decimals = d;
    width = std::max(width, static_cast<int>(s.size()));
    return;
  }
}

void TGIS_FileDBF::WidenFloatColumnFor(double value, int& width) {
  constexpr int MAX_WIDTH = 254;
  if (!std::isfinite(value)) return;
  // As wide as the column is written at least.
  int w = std::clamp(width, 20, MAX_WIDTH);
  if (ReadsBackAs(FloatColumnText(value, w), value)) return;
  const std::string exact = GisFloatToStrExact(value);
  if (!ReadsBackAs(exact, value)) return;
  w = std::max(w, static_cast<int>(exact.size()));
  if (w <= MAX_WIDTH) width = std::max(width, w);
}

TGIS_FileDBF::TGIS_FileDBF(const std::string& path, TGIS_ReadWriteEvent afterRead,
                           TGIS_ReadWriteEvent beforeWrite, bool create, TGIS_FieldOwner& layer)
    : TGIS_BufferedFileStream(path, create, std::move(afterRead), std::move(beforeWrite)),
      layer_(layer), created_(create) {
  if (!create) {
    ReadHeader();
    ReadStructure();
  }
  cache_.assign(static_cast<std::size_t>(layer_.FieldCount()), Variant());
}

TGIS_FileDBF::~TGIS_FileDBF() {
  if (!created_) return;
  try {
    Seek(0, soEnd);
    const char mark = 0x1A;
    Write(&mark, 1);
  } catch (...) {
    // Destructors never throw; a table without its end mark still reads.
  }
}

std::uint32_t TGIS_FileDBF::RecordCount() const {
  std::uint32_t v;
  std::memcpy(&v, header_.data() + 4, 4);
  return v;
}

std::uint16_t TGIS_FileDBF::HeaderLength() const {
  std::uint16_t v;
  std::memcpy(&v, header_.data() + 8, 2);
  return v;
}

std::uint16_t TGIS_FileDBF::RecordLength() const {
  std::uint16_t v;
  std::memcpy(&v, header_.data() + 10, 2);
  return v;
}

void TGIS_FileDBF::SetHeaderU16(int offset, std::uint16_t v) {
  std::memcpy(header_.data() + offset, &v, 2);
}

void TGIS_FileDBF::SetHeaderU32(int offset, std::uint32_t v) {
  std::memcpy(header_.data() + offset, &v, 4);
}

// ---- reading the structure ------------------------------------------------------------------

void TGIS_FileDBF::ReadHeader() {
  layer_.ClearFields();
  Seek(0, soBeginning);
  if (Read(header_.data(), 32) != 32 || HeaderLength() < 33)
    throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path());
  // The count is what the file holds: whole records after the header (every
  // record has at least its deletion flag). The header's claim is kept.
  headerRecordCount_ = RecordCount();
  const std::int64_t body = std::max<std::int64_t>(0, Size() - HeaderLength());
  const std::int64_t held = body / std::max<int>(1, RecordLength());
  if (held < std::int64_t(headerRecordCount_)) SetHeaderU32(4, std::uint32_t(held));
}

void TGIS_FileDBF::ReadStructure() {
  const int count = (HeaderLength() - 33) / 32;
  fileWidths_.clear();
  Seek(32, soBeginning);
  for (int i = 0; i < count; ++i) {
    std::uint8_t d[32];
    if (Read(d, 32) != 32) throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path());
    std::string name(reinterpret_cast<const char*>(d), 11);
    name = Trim(name.substr(0, name.find('\0')));
    if (name.empty() || d[0] == 0x0D) break;
    // Names are in the table's code page, as its values are.
    name = GisTextFromCodePage(name, layer_.GetCodePage(), layer_.GetOutCodePage(),
                               layer_.IsCodePageNamed());
    const std::uint8_t type = TypeOfChar(static_cast<char>(d[11]));
    const int width = d[16], decimals = d[17];
    fileWidths_.push_back(width);
    try {
      layer_.AddFieldEx(name, type, width, decimals, true, 0);
    } catch (const EGIS_Exception&) {
      // A name the layer has already (any case) gets a numbered variant.
      for (int n = 1; n <= 255; ++n) {
        try {
          layer_.AddFieldEx(Format("%s%.2x", {GisCutToBytes(name, layer_.GetOutCodePage(), 9), n}),
                            type, width, decimals, true, 0);
          break;
        } catch (const EGIS_Exception&) {
        }
      }
    }
  }
  const int dummy = layer_.FindFieldIndexByStoredName(DUMMY);
  if (dummy >= 0) layer_.GetFieldInfo(dummy)->Deleted = true;
  offsets_.clear();
}

// ---- reading values ---------------------------------------------------------------------------

int TGIS_FileDBF::StoredWidth(int index, const TGIS_FieldInfo& field) const {
  // A field read from the file takes the width of the descriptor at its
  // position, whatever its owner made of the definition.
  if (index >= 0 && index < static_cast<int>(fileWidths_.size()))
    return fileWidths_[static_cast<std::size_t>(index)];
  return field.BinaryWidth != 0 ? field.BinaryWidth : field.Width;
}

void TGIS_FileDBF::ComputeOffsets() {
  offsets_.clear();
  int offset = 0;
  for (int i = 0; i < layer_.FieldCount(); ++i) {
    offsets_.push_back(offset);
    offset += StoredWidth(i, *layer_.GetFieldInfo(i));
  }
}

Variant TGIS_FileDBF::GetField(std::uint32_t record, const std::string& name) {
  if (record < 1 || record > RecordCount()) return Variant();
  const int index = layer_.FindFieldIndexByStoredName(name);
  if (index < 0) throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name);
  try {
    return ReadValue(record, index);
  } catch (const Exception&) {
    throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name);
  }
}

Variant TGIS_FileDBF::GetField(std::uint32_t record, int index) {
  if (record < 1 || record > RecordCount()) return Variant();
  try {
    return ReadValue(record, index);
  } catch (const Exception&) {
    throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, "");
  }
}

Variant TGIS_FileDBF::ReadValue(std::uint32_t record, int index) {
  if (static_cast<int>(cache_.size()) < layer_.FieldCount())
    cache_.resize(static_cast<std::size_t>(layer_.FieldCount()));
  if (record != cachedRecord_) {
    for (auto& v : cache_)
      v = Variant();
    cachedRecord_ = record;
  }
  const TGIS_FieldInfo* field = layer_.GetFieldInfo(index);
  if (field == nullptr) throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, "");
  Variant& slot = cache_[static_cast<std::size_t>(index)];
  if (!slot.IsEmpty() || !field->Stored) return slot;
  if (field->Name.empty()) throw EAssertionFailed("", "GisFileDBF", __LINE__);
  if (static_cast<int>(offsets_.size()) <= index) ComputeOffsets();
  const int size = StoredWidth(index, *field);
  // A field reaching beyond the record reads nothing of the next one.
  if (offsets_[static_cast<std::size_t>(index)] + size > RecordLength() - 1)
    throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, field->Name);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  Seek(HeaderLength() + std::int64_t(record - 1) * RecordLength() + 1 +
           offsets_[static_cast<std::size_t>(index)],
       soBeginning);
  if (Read(bytes.data(), size) != size) throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, field->Name);
  slot = Convert(*field, bytes);
  return slot;
}

namespace {

/// A raw binary value: at most `size` bytes into a zeroed T.
template <class T> T Binary(const std::vector<std::uint8_t>& bytes) {
  T v{};
  // A column of width 0 holds no bytes (and no buffer to copy from).
  if (!bytes.empty()) std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof(T)));
  return v;
}

Variant DateOf(int y, int m, int d) {
  TDateTime date = 0;
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31 ||
      !TryEncodeDate(Word(y), Word(m), Word(d), date))
    return Variant(1900); // a bad date reads as the integer 1900
  return Variant::FromDate(date);
}

/// The number at the start of a trimmed value's text, as other writers leave
/// it and other readers take it: a sign, digits with a point and decimals,
/// an exponent ("12.5", "-.75", "1.5E+09", "+5", "12abc" as 12); false for a
/// text that starts with no number or one beyond a double's range.
bool NumberAtStart(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  const char* digits = begin != end && *begin == '-' ? begin + 1 : begin;
  // Digits or a point first: no "inf", "nan" or a second sign.
  if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
  const auto r = std::from_chars(begin, end, value, std::chars_format::general);
  return r.ec == std::errc() && std::isfinite(value);
}

/// The number a trimmed value's text holds: the whole text as a number (a
/// decimal comma too), else the number at its start; false for none.
bool NumberOf(const std::string& text, double& value) {
  try {
    value = GisStrToFloat(text);
    if (std::isfinite(value)) return true;
  } catch (const Exception&) {
  }
  return NumberAtStart(text, value);
}

Variant FloatOf(const std::string& text) {
  if (text.empty() || text[0] == '*') return Variant::MakeNull();
  double d = 0;
  // A text that holds no number is a missing value, not a zero.
  return NumberOf(text, d) ? Variant(d) : Variant::MakeNull();
}

/// An integer column's value: the whole number its text holds exactly;
/// any other number (decimals, an exponent) cut to its integer part, as far
/// as the column's integer type goes; beyond 64 bits the number as a real.
Variant IntegerOf(const std::string& text, int width) {
  if (text.empty() || text[0] == '*') return Variant::MakeNull();
  if (width < 10) {
    Integer v = 0;
    if (TryStrToInt(text, v)) return Variant(static_cast<std::int32_t>(v));
  } else {
    Int64 v = 0;
    if (TryStrToInt64(text, v)) return Variant(static_cast<std::int64_t>(v));
  }
  double d = 0;
  if (!NumberOf(text, d)) return Variant::MakeNull();
  const double whole = std::trunc(d);
  if (width < 10 && whole >= -2147483648.0 && whole <= 2147483647.0)
    return Variant(static_cast<std::int32_t>(whole));
  if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
    return Variant(static_cast<std::int64_t>(whole));
  return Variant(d);
}

/// Whether a value read from a table is still `value` (integers by their
/// digits, anything else as a double).
bool SameNumber(const Variant& read, const Variant& value) {
  if (VarIsClear(read) || VarIsClear(value)) return false;
  try {
    if (VarIsOrdinal(read) && VarIsOrdinal(value)) return read.AsInt64() == value.AsInt64();
    return read.AsDouble() == value.AsDouble();
  } catch (const Exception&) {
    return false;
  }
}

} // namespace

Variant TGIS_FileDBF::Convert(const TGIS_FieldInfo& field,
                              const std::vector<std::uint8_t>& bytes) const {
  const bool binary = field.BinaryWidth != 0;
  const std::string raw(bytes.begin(), bytes.end());
  const std::string text = Trim(raw);
  switch (field.FieldType) {
  case gisFieldTypeString: {
    const std::string stored = TrimRight(raw);
    const bool named = layer_.IsCodePageNamed();
    // A text that by itself reads both ways reads as the table does.
    const bool tableUtf8 = !named && layer_.GetCodePage() == CP_UTF8 && !IsValidUtf8(stored) &&
                           TextReadsAsUtf8();
    const std::string s = GisTextFromCodePage(stored, layer_.GetCodePage(),
                                              layer_.GetOutCodePage(), named, tableUtf8);
    return Variant(s);
  }
  case gisFieldTypeNumber:
    if (field.Decimal != 0) return binary ? Variant(Binary<double>(bytes)) : FloatOf(text);
    if (binary) {
      // Short binary integers are signed.
      if (bytes.size() == 1) return Variant(std::int32_t(Binary<std::int8_t>(bytes)));
      if (bytes.size() == 2) return Variant(std::int32_t(Binary<std::int16_t>(bytes)));
      return Variant(Binary<std::int32_t>(bytes));
    }
    return IntegerOf(text, field.Width);
  case gisFieldTypeFloat:
    return binary ? Variant(Binary<double>(bytes)) : FloatOf(text);
  case gisFieldTypeBoolean: {
    const char c = bytes.empty() ? ' ' : static_cast<char>(bytes[0]);
    if (c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y') return Variant(true);
    if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return Variant(false);
    return Variant::MakeNull();
  }
  case gisFieldTypeDate: {
    if (binary) {
      const auto v = Binary<std::uint32_t>(bytes);
      if (v == 0) return Variant::MakeNull(); // no date
      return DateOf(int(v & 0xFFFF), int((v >> 16) & 0xFF), int(v >> 24));
    }
    // Other writers mark a missing date with zeros: it stays missing.
    if (text.empty() || text[0] == '*' || text == "00000000") return Variant::MakeNull();
    Integer y = 0, m = 0, d = 0;
    if (text.size() != 8 || !TryStrToInt(text.substr(0, 4), y) ||
        !TryStrToInt(text.substr(4, 2), m) || !TryStrToInt(text.substr(6, 2), d))
      return Variant(1900);
    return DateOf(y, m, d);
  }
  default:
    throw EGIS_Exception(GIS_RS_ERR_UNTESTED);
  }
}

// ---- writing -----------------------------------------------------------------------------------

void TGIS_FileDBF::WriteHeader() {
  header_[0] = 3;
  header_[29] = keptDriver_ >= 0 ? std::uint8_t(keptDriver_)
                                 : GisDbfLanguageDriver(layer_.GetCodePage());
  Word y = 0, m = 0, d = 0;
  DecodeDate(Now(), y, m, d);
  header_[1] = static_cast<std::uint8_t>((y - 1900) % 256);
  header_[2] = static_cast<std::uint8_t>(m);
  header_[3] = static_cast<std::uint8_t>(d);
  Seek(0, soBeginning);
  Write(header_.data(), 32);
}

void TGIS_FileDBF::WriteStructure() {
  for (int i = 0; i < layer_.FieldCount(); ++i)
    if (layer_.GetFieldInfo(i)->ExportName == DUMMY) layer_.GetFieldInfo(i)->Deleted = true;

  // Build every descriptor first: lengths that do not fit are refused before
  // a byte is written.
  std::string descriptors;
  int recordLength = 1;
  for (int i = 0; i < layer_.FieldCount(); ++i) {
    TGIS_FieldInfo& f = *layer_.GetFieldInfo(i);
    if (f.Deleted) continue;
    const char type = TypeChar(f.FieldType);
    int width = f.NewWidth, decimals = f.NewDecimal;
    WrittenSize(f.FieldType, width, decimals);
    f.NewWidth = width;
    f.NewDecimal = decimals;
    std::string d(32, '\0');
    // A column without a name would end the descriptor list for every reader.
    // The name in the table's code page, cut on a character boundary, with
    // its letters as they are: upper-casing only the ones of one script
    // would leave names such as "GRößE" (other writers keep the case too).
    const std::string name = GisCutToBytes(
        GisConvertCodePage(f.ExportName.empty() ? f.NewName : f.ExportName,
                           layer_.GetOutCodePage(), layer_.GetCodePage()),
        layer_.GetCodePage(), 11);
    std::memcpy(d.data(), name.data(), name.size());
    d[11] = type;
    d[16] = static_cast<char>(width);
    d[17] = static_cast<char>(decimals);
    descriptors += d;
    recordLength += width;
  }
  if (recordLength == 1) {
    std::string d(32, '\0');
    std::memcpy(d.data(), DUMMY, 6);
    d[11] = 'C';
    d[16] = 1;
    descriptors += d;
    recordLength = 2;
  }
  descriptors += '\x0D';
  const std::int64_t headerLength = GetPosition() + static_cast<std::int64_t>(descriptors.size());
  if (headerLength > 0xFFFF || recordLength > 0xFFFF)
    throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path(), 0);
  Write(descriptors.data(), static_cast<std::int64_t>(descriptors.size()));
  SetHeaderU16(8, static_cast<std::uint16_t>(headerLength));
  SetHeaderU16(10, static_cast<std::uint16_t>(recordLength));
}

std::string TGIS_FileDBF::FieldText(const TGIS_FieldInfo& f, const Variant& value,
                                    std::uint32_t sourceRecord) const {
  if (VarIsClear(value)) return std::string();
  // The value as text, and the code page that text is in.
  std::string text;
  int from = layer_.GetOutCodePage();
  try {
    if (value.VarType() == varString) {
      text = value.AsString();
    } else {
      // Wide text becomes UTF-8; numbers and dates their own text.
      Variant plain;
      GisVariantToCodePage(value, from, CP_UTF8, plain);
      text = VarToStr(plain, DotSettings());
      from = CP_UTF8;
    }
  } catch (const Exception&) {
    return std::string();
  }
  const int to = layer_.GetCodePage();
  // A text read with bytes its code page does not read goes back as it was:
  // the bytes of its own record and field, while it is the text they read as.
  if (bytesFrom_ != nullptr && bytesFrom_->layer_.GetOutCodePage() == from &&
      bytesFrom_->layer_.GetCodePage() == to) {
    std::string bytes;
    if (bytesFrom_->KeptTextBytes(bytesFrom_->SourceIndex(f), sourceRecord, text, keepWholeTexts_,
                                  bytes))
      return bytes;
  } else if (keptTexts_ && sourceRecord != 0 && from == layer_.GetOutCodePage()) {
    std::string bytes;
    if (keptTexts_(sourceRecord, f.NewName, text, bytes)) return bytes;
  }
  // A user's text goes in the page the table's text reads as; a value left
  // as its record has it goes as before.
  const int page = textCodePage_ != 0 && !(bytesFrom_ != nullptr &&
                                           bytesFrom_->RecordReadsAs(f, sourceRecord, text))
                       ? textCodePage_
                       : to;
  // In a table that names none every value must read back as it is; one
  // its record holds in UTF-8 stays UTF-8.
  std::string s = page == textCodePage_
                      ? GisUnnamedFieldText(FieldLabel(f), text, from, page,
                                            StoredUtf8(f, sourceRecord))
                      : GisFieldTextToCodePage(FieldLabel(f), text, from, page);
  // A table in UTF-8 never holds anything else.
  if (page == CP_UTF8) s = ToValidUtf8(s);
  return s;
}

int TGIS_FileDBF::SourceIndex(const TGIS_FieldInfo& f) const {
  // The reader's field of the same current name and kind, held as text.
  for (int i = 0; i < layer_.FieldCount(); ++i) {
    const TGIS_FieldInfo* s = layer_.GetFieldInfo(i);
    if (s != nullptr && !s->Deleted && s->Stored && s->NewName == f.NewName)
      return s->FieldType == f.FieldType && s->BinaryWidth == 0 ? i : -1;
  }
  return -1;
}

bool TGIS_FileDBF::RecordTextBytes(std::uint32_t record, const std::string& name,
                                   const std::string& text, std::string& bytes) const {
  TGIS_FieldInfo wanted;
  wanted.NewName = name;
  wanted.FieldType = gisFieldTypeString;
  return KeptTextBytes(SourceIndex(wanted), record, text, false, bytes);
}

bool TGIS_FileDBF::KeptTextBytes(int index, std::uint32_t record, const std::string& text,
                                 bool keepWholeTexts, std::string& bytes) const {
  // Only the value's own record and field: never another that reads alike.
  if (index < 0 || record == 0 || record > RecordCount()) return false;
  try {
    const std::string stored = TrimRight(StoredBytes(record, index));
    const TGIS_FieldInfo* field = layer_.GetFieldInfo(index);
    const std::vector<std::uint8_t> raw(stored.begin(), stored.end());
    const Variant read = Convert(*field, raw);
    if (read.VarType() != varString || read.AsString() != text ||
        !KeepsBytes(text, stored, keepWholeTexts))
      return false;
    bytes = stored;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::string TGIS_FileDBF::StoredBytes(std::uint32_t record, int index) const {
  const TGIS_FieldInfo* field = layer_.GetFieldInfo(index);
  if (field == nullptr || record < 1 || record > RecordCount()) return std::string();
  if (static_cast<int>(offsets_.size()) <= index) const_cast<TGIS_FileDBF*>(this)->ComputeOffsets();
  const int size = StoredWidth(index, *field);
  if (offsets_[static_cast<std::size_t>(index)] + size > RecordLength() - 1) return std::string();
  std::string bytes(static_cast<std::size_t>(size), ' ');
  auto* self = const_cast<TGIS_FileDBF*>(this);
  self->Seek(HeaderLength() + std::int64_t(record - 1) * RecordLength() + 1 +
                 offsets_[static_cast<std::size_t>(index)],
             soBeginning);
  if (self->Read(bytes.data(), size) != size) return std::string();
  return bytes;
}

bool TGIS_FileDBF::StoredUtf8(const TGIS_FieldInfo& f, std::uint32_t record) const {
  if (bytesFrom_ == nullptr || record == 0 || record > bytesFrom_->RecordCount()) return false;
  const int index = bytesFrom_->SourceIndex(f);
  return index >= 0 && Utf8EvidenceOf(TrimRight(bytesFrom_->StoredBytes(record, index))) ==
                           TUtf8Evidence::Utf8;
}

bool TGIS_FileDBF::RecordReadsAs(const TGIS_FieldInfo& f, std::uint32_t record,
                                 const std::string& text) const {
  const int index = record == 0 || record > RecordCount() ? -1 : SourceIndex(f);
  if (index < 0) return false;
  try {
    const std::string stored = TrimRight(StoredBytes(record, index));
    const Variant read =
        Convert(*layer_.GetFieldInfo(index), std::vector<std::uint8_t>(stored.begin(), stored.end()));
    return read.VarType() == varString && read.AsString() == text;
  } catch (const Exception&) {
    return false;
  }
}

bool TGIS_FileDBF::TextReadsAsUtf8() const {
  return TextTally().ReadsAsUtf8();
}

bool TGIS_FileDBF::TextIsSingleByte() const {
  return TextTally().IsSingleByte();
}

bool TGIS_FileDBF::TextHoldsSingleByte() const {
  return TextTally().HoldsSingleByte();
}

const TUtf8Tally& TGIS_FileDBF::TextTally() const {
  if (textTally_) return *textTally_;
  TUtf8Tally tally;
  std::vector<int> texts;
  for (int i = 0; i < layer_.FieldCount(); ++i) {
    const TGIS_FieldInfo* f = layer_.GetFieldInfo(i);
    if (f != nullptr && f->Stored && f->FieldType == gisFieldTypeString && f->BinaryWidth == 0)
      texts.push_back(i);
  }
  if (!texts.empty() && static_cast<int>(offsets_.size()) <= texts.back())
    const_cast<TGIS_FileDBF*>(this)->ComputeOffsets();
  auto* self = const_cast<TGIS_FileDBF*>(this);
  std::string record(RecordLength(), ' ');
  for (std::uint32_t r = 1; !texts.empty() && r <= RecordCount(); ++r) {
    self->Seek(HeaderLength() + std::int64_t(r - 1) * RecordLength(), soBeginning);
    if (self->Read(record.data(), RecordLength()) != RecordLength()) break;
    for (const int i : texts) {
      const int at = 1 + offsets_[static_cast<std::size_t>(i)];
      const int size = StoredWidth(i, *layer_.GetFieldInfo(i));
      if (at + size > RecordLength()) continue;
      tally.Add(TrimRight(record.substr(std::size_t(at), std::size_t(size))));
    }
  }
  textTally_ = tally;
  return *textTally_;
}

std::string TGIS_FileDBF::StoredText(std::uint32_t record, int index) const {
  return Trim(StoredBytes(record, index));
}

bool TGIS_FileDBF::KeepsBytes(const std::string& read, const std::string& stored,
                              bool wholeTexts) const {
  // A text with bytes its code page does not read (a character cut off by
  // its column, a stray byte) shows U+FFFD there; its own bytes are kept so
  // that a save that leaves it as it is writes them back. So is single-byte
  // text of a table that names no code page, where the table keeps naming
  // none (`wholeTexts`); elsewhere it goes as its characters.
  // A value handed out in another page than the table's (an output page)
  // is that page's reading of its bytes, '?' for a letter the page lacks:
  // left as it was, it keeps its bytes where the table it goes into reads
  // them as this one does (the same named page, or UTF-8 text under UTF-8),
  // for a text written back from that reading would lose letters or take
  // another page's bytes.
  const bool outPage = layer_.GetCodePage() != layer_.GetOutCodePage();
  if (read == stored && !outPage) return false;
  if (TGIS_KeptTexts::Keeps(read, stored)) return true;
  if (!wholeTexts)
    return outPage && (layer_.IsCodePageNamed() ||
                       (layer_.GetCodePage() == CP_UTF8 && IsValidUtf8(stored)));
  // A value whose bytes say both ways (Mixed, Cut) reads as 1252 here only
  // by the table; a table that is no 1252 table takes UTF-8 in a save, which
  // may turn the table: such a value goes as the text it reads as.
  const TUtf8Evidence evidence = Utf8EvidenceOf(stored);
  return TextIsSingleByte() ||
         (evidence != TUtf8Evidence::Mixed && evidence != TUtf8Evidence::Cut);
}

std::string TGIS_FileDBF::KeptNumberText(const TGIS_FieldInfo& f, std::uint32_t record,
                                         const Variant& value) const {
  if (bytesFrom_ == nullptr || record == 0) return std::string();
  const int index = bytesFrom_->SourceIndex(f);
  if (index < 0) return std::string();
  std::string text;
  Variant read;
  const TGIS_FieldInfo* source = bytesFrom_->layer_.GetFieldInfo(index);
  try {
    text = bytesFrom_->StoredText(record, index);
    read = bytesFrom_->Convert(*source, std::vector<std::uint8_t>(text.begin(), text.end()));
  } catch (const Exception&) {
    return std::string();
  }
  // Only a value that still reads as it did, and whose text fits.
  if (text.empty() || static_cast<int>(text.size()) > f.NewWidth) return std::string();
  const bool none = VarIsClear(read) && VarIsClear(value); // a text that holds no number
  if (!none && !SameNumber(read, value)) return std::string();
  // A table saved over itself keeps the text as it stands in a column of
  // the shape it was read from (another writer's exponents, decimals beyond
  // the column's, a text that holds no number included); a float column's
  // width and decimals say nothing (its texts are kept as they stand, the
  // column made as wide as our own texts need).
  const bool sameShape =
      f.FieldType == gisFieldTypeFloat ||
      (f.NewDecimal == source->Decimal && f.NewWidth == bytesFrom_->StoredWidth(index, *source));
  if (sameTable_ && sameShape) return text;
  // Elsewhere (a new table, a column of another shape) the number is
  // written from the value, a missing one as blanks; only plain decimals
  // reading back as the value stay as they are (every reader takes them as
  // that number), in a column of another shape no more than it says.
  // Another writer's spelling stays only where the value written from the
  // number would not fit the column, and its text does.
  if (none || !ReadsBackAs(text, value.AsDouble())) return std::string();
  if (text.find_first_not_of("+-.0123456789") != std::string::npos) {
    if (f.FieldType != gisFieldTypeNumber) return std::string();
    const bool fits = VarIsOrdinal(value)
                          ? static_cast<int>(VarToStr(value, DotSettings()).size()) <= f.NewWidth
                          : !FittedNumberText(value.AsDouble(), f.NewDecimal, f.NewWidth).empty();
    return fits ? std::string() : text;
  }
  const std::size_t point = text.find('.');
  if (!sameShape && point != std::string::npos &&
      static_cast<int>(text.size() - point - 1) > f.NewDecimal)
    return std::string();
  return text;
}

std::string TGIS_FileDBF::KeptStoredBytes(const TGIS_FieldInfo& f, std::uint32_t record,
                                          const Variant& value) const {
  if (bytesFrom_ == nullptr || record == 0 || !sameTable_) return std::string();
  const int index = bytesFrom_->SourceIndex(f);
  if (index < 0) return std::string();
  const TGIS_FieldInfo* source = bytesFrom_->layer_.GetFieldInfo(index);
  if (f.NewWidth != bytesFrom_->StoredWidth(index, *source)) return std::string();
  const std::string bytes = bytesFrom_->StoredBytes(record, index);
  if (static_cast<int>(bytes.size()) != f.NewWidth) return std::string();
  try {
    const std::string text = Trim(bytes);
    const Variant read =
        bytesFrom_->Convert(*source, std::vector<std::uint8_t>(text.begin(), text.end()));
    if (VarIsClear(read) || VarIsClear(value))
      return VarIsClear(read) && VarIsClear(value) ? bytes : std::string();
    const bool same = f.FieldType == gisFieldTypeBoolean
                          ? read.AsBoolean() == value.AsBoolean()
                          : read.AsDateTime() == value.AsDateTime();
    return same ? bytes : std::string();
  } catch (const Exception&) {
    return std::string();
  }
}

std::string TGIS_FileDBF::RenderValue(const TGIS_FieldInfo& f, const Variant& value,
                                      std::uint32_t sourceRecord) const {
  const int width = f.NewWidth;
  const bool null = VarIsClear(value);
  switch (f.FieldType) {
  case gisFieldTypeString: {
    const std::string s = FieldText(f, value, sourceRecord);
    if (static_cast<int>(s.size()) > width)
      GisRaiseFieldValue(FieldLabel(f), s, layer_.GetCodePage(),
                         Format("longer than %d bytes", {width}));
    return PadRight(s, width);
  }
  case gisFieldTypeNumber: {
    if (null) return PadLeft(KeptNumberText(f, sourceRecord, value), width);
    std::string s;
    try {
      if (VarIsOrdinal(value)) {
        s = KeptNumberText(f, sourceRecord, value);
        if (s.empty()) s = VarToStr(value, DotSettings());
      } else {
        const double d = value.AsDouble();
        // Not a number: blanks, as for a missing value.
        if (!std::isfinite(d)) return std::string(static_cast<std::size_t>(width), ' ');
        // The text the table it was read from holds, while it is that value;
        // else all the column's decimals, or as many as fit: the value
        // rounded to what the column holds, as other writers of these tables
        // do.
        s = KeptNumberText(f, sourceRecord, value);
        if (s.empty()) s = FittedNumberText(d, f.NewDecimal, width);
        // Named as the value it is.
        if (s.empty()) RaiseTooWide(f, FloatToShortestStr(d), width);
      }
    } catch (const EGIS_Exception&) {
      throw;
    } catch (const Exception&) {
      s = "0";
    }
    // Only a value whose integer part does not fit is refused: cutting it or
    // nines in its place would change it.
    if (static_cast<int>(s.size()) > width) RaiseTooWide(f, s, width);
    return PadLeft(s, width);
  }
  case gisFieldTypeFloat: {
    if (null) return PadLeft(KeptNumberText(f, sourceRecord, value), width);
    double d = 0;
    try {
      d = value.AsDouble();
    } catch (const Exception&) {
      d = 0;
    }
    if (!std::isfinite(d)) return std::string(static_cast<std::size_t>(width), ' ');
    const std::string kept = KeptNumberText(f, sourceRecord, Variant(d));
    if (!kept.empty()) return PadLeft(kept, width);
    return PadLeft(FloatColumnText(d, width), width);
  }
  case gisFieldTypeBoolean: {
    // A value left as its record reads keeps the bytes it had.
    const std::string kept = KeptStoredBytes(f, sourceRecord, value);
    if (!kept.empty()) return kept;
    if (null) return " ";
    try {
      return value.AsBoolean() ? "Y" : "N";
    } catch (const Exception&) {
      return " ";
    }
  }
  default: {
    const std::string kept = KeptStoredBytes(f, sourceRecord, value);
    if (!kept.empty()) return kept;
    if (null) return std::string(static_cast<std::size_t>(width), ' ');
    std::string s;
    try {
      s = FormatDateTime("yyyymmdd", value.AsDateTime());
    } catch (const Exception&) {
      s = "19000101";
    }
    return PadLeft(s, width);
  }
  }
}

void TGIS_FileDBF::AppendRecord(TGIS_ShapeAbstract* shape, std::uint32_t sourceRecord) {
  std::string record = " ";
  bool any = false;
  for (int i = 0; i < layer_.FieldCount(); ++i) {
    const TGIS_FieldInfo& f = *layer_.GetFieldInfo(i);
    if (f.Deleted) continue;
    // What the shape holds: a value never set is written as missing. A
    // number given since it was read is written from its value, never as
    // the text its record held, but for one equal to what its record reads
    // (a form writing every field back): it is left as stored. A Null given
    // is always written as missing.
    const Variant value = layer_.ShapeFieldValue(shape, f.NewName);
    const bool cleared = f.FieldType != gisFieldTypeString && bytesFrom_ != nullptr &&
                         sourceRecord != 0 && VarIsClear(value) &&
                         layer_.ShapeOwnsFieldValue(shape, f.NewName);
    const std::string rendered = RenderValue(f, value, cleared ? 0 : sourceRecord);
    if (keepWholeTexts_ && f.FieldType == gisFieldTypeString) {
      const std::string stored = TrimRight(rendered);
      const std::int64_t at =
          HeaderLength() + std::int64_t(RecordCount()) * RecordLength() + std::int64_t(record.size());
      tableReadings_.Add(stored, at, f.NewWidth, FieldLabel(f), [&] {
        try {
          return GisTextFromCodePage(value.AsString(), layer_.GetOutCodePage(), CP_UTF8);
        } catch (const Exception&) {
          return ToValidUtf8(stored, bytesFrom_ != nullptr && bytesFrom_->TextReadsAsUtf8());
        }
      });
    }
    record += rendered;
    any = true;
  }
  if (!any) record += ' ';
  Seek(0, soEnd);
  Write(record.data(), static_cast<std::int64_t>(record.size()));
  SetHeaderU32(4, RecordCount() + 1);
}

void TGIS_FileDBF::KeepReadings() {
  if (!keepWholeTexts_) return;
  // What these values read as: the table they come from as a whole.
  const bool readAsUtf8 = bytesFrom_ != nullptr && bytesFrom_->TextReadsAsUtf8();
  for (const TGIS_TableReadings::TReading& r : tableReadings_.Turned(readAsUtf8)) {
    const std::string bytes = PadRight(r.Utf8, r.Width);
    Seek(r.At, soBeginning);
    Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  tableReadings_.Clear();
}
