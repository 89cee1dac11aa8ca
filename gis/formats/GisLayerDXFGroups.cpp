// TGIS_DxfGroups, the DXF matrices and the colour index palette.
#include "gis/formats/GisLayerDXFGroups.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Reads DXF groups (a code with its value) from an in-memory buffer in either the ASCII or the
// binary form, and converts ASCII groups into the binary encoding. TGIS_DxfGroups keeps a cursor
// pos_ into data it never copies. Each Read parses one group into code_ plus either number_
// (binary numbers) or raw_, a view into the buffer, so the buffer must outlive the values read.
// Text, Double and Int convert the current value on demand and throw through Fail on malformed
// input. The free functions supply 4x4 matrices in row-vector form (the point multiplies from the
// left, translation sits in the last row), the object coordinate system of an extrusion direction,
// a 256-entry colour table, and bulge arcs cut into segments.
constexpr char BINARY_SENTINEL[] = "AutoCAD Binary DXF\r\n\x1a";
// Binary groups start here, after the 21 compared sentinel characters and the one byte that
// follows them, which is skipped without a check.
constexpr std::int64_t BINARY_START = 22;

enum class TBinaryType { Int16, Int32, Int64, Double, Bool, Chunk, String };

// Maps a group code to the width and kind of its binary value; codes in no listed range, negative
// ones included, are NUL-terminated strings.
TBinaryType TypeOf(int code) {
  auto in = [code](int a, int b) { return code >= a && code <= b; };
  if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) ||
      in(1060, 1070))
    return TBinaryType::Int16;
  if (in(90, 99) || in(420, 459) || code == 1071) return TBinaryType::Int32;
  if (in(160, 169)) return TBinaryType::Int64;
  if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059))
    return TBinaryType::Double;
  if (in(290, 299)) return TBinaryType::Bool;
  if (in(310, 319) || code == 1004) return TBinaryType::Chunk;
  return TBinaryType::String;
}

// memcpy reads the value from any alignment, so groups need not be aligned within the buffer.
template <class T> T LittleEndian(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T)); // x86-64 and every target of this build are little-endian
  return v;
}

// Drops every trailing byte up to and including the space, so CR, tabs and NULs go as well.
std::string_view TrimRightView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
  return s;
}

/// Whether the value of a text group keeps its blanks at the end (a label,
/// a layer, block or line type name, extended text): they are part of it.
/// Other values (entity and section markers, names of header variables,
/// numbers) lose them.
bool KeepsTrailingBlanks(int code) {
  return (code >= 1 && code <= 8) || (code >= 300 && code <= 309) || code == 1000;
}

std::string_view TrimBoth(std::string_view s) {
  s = TrimRightView(s);
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  return s;
}

} // namespace

// A null buffer gets size 0, so every later bounds check sees no data.
TGIS_DxfGroups::TGIS_DxfGroups(const std::uint8_t* data, std::int64_t size, std::string path)
    : data_(data), size_(data == nullptr ? 0 : size), path_(std::move(path)) {
  const std::int64_t sentinel = std::int64_t(sizeof(BINARY_SENTINEL) - 1);
  if (size_ >= BINARY_START &&
      std::memcmp(data_, BINARY_SENTINEL, std::size_t(sentinel)) == 0) {
    binary_ = true;
    pos_ = BINARY_START;
    // Two zero bytes at the start read as a 16-bit code 0; anything else makes every code one
    // byte, with 255 escaping to a 16-bit code.
    shortCodes_ = !(size_ >= BINARY_START + 2 && data_[22] == 0 && data_[23] == 0);
  } else if (size_ >= 3 && data_[0] == 0xEF && data_[1] == 0xBB && data_[2] == 0xBF) {
    pos_ = 3; // a byte-order mark before the first code
  }
}

// items_ counts the lines or binary items consumed so far, and it is clamped to int so it can go
// into the message.
void TGIS_DxfGroups::Fail() const {
  throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, path_,
                       items_ > INT_MAX ? INT_MAX : int(items_));
}

// Comparing count with the remaining bytes, rather than pos_ + count with size_, cannot overflow;
// a negative count fails too.
void TGIS_DxfGroups::Need(std::int64_t count) const {
  if (count < 0 || count > size_ - pos_) Fail();
}

// A binary number compares by its formatted text, so a value matches only if the caller's string
// is written the way GisFloatToStr formats it.
bool TGIS_DxfGroups::Is(int code, std::string_view value) const {
  if (code_ != code) return false;
  if (numeric_) return Text() == value;
  return GisDxfName(raw_) == value;
}

std::string TGIS_DxfGroups::Text() const {
  if (numeric_) return GisFloatToStr(number_);
  return std::string(raw_);
}

// Text is trimmed at both ends and parsed with a dot as the decimal separator; NaN and infinities
// fail even when they come from a binary double.
double TGIS_DxfGroups::Double() const {
  double v = number_;
  if (!numeric_ && !TryStrToFloat(TrimBoth(raw_), v, GisDotFormatSettings())) Fail();
  if (!std::isfinite(v)) Fail();
  return v;
}

// Integer text is taken as is; anything else, such as "12.7", goes through Double and is truncated
// toward zero (12) after a range check against int.
int TGIS_DxfGroups::Int() const {
  if (!numeric_) {
    Integer v = 0;
    if (TryStrToInt(TrimBoth(raw_), v)) return int(v);
  }
  const double d = Double();
  if (d < double(INT_MIN) || d > double(INT_MAX)) Fail();
  return int(d);
}

// A blank text value gives false and leaves value unchanged; a non-blank one that is no number
// still throws from Int.
bool TGIS_DxfGroups::TryIntNonEmpty(int& value) const {
  if (!numeric_ && TrimBoth(raw_).empty()) return false;
  value = Int();
  return true;
}

// broken_ stays true if ReadBinary or ReadAscii throws, marking the group starting at start_ as
// half read.
void TGIS_DxfGroups::Read() {
  if (EndOfData()) return;
  start_ = pos_;
  broken_ = true; // until the group is read whole
  if (binary_)
    ReadBinary();
  else
    ReadAscii();
  broken_ = false;
}

// Takes the bytes up to the next LF, or up to the end of data when there is none, and moves pos_
// past the LF.
std::string_view TGIS_DxfGroups::Line(bool keepBlanks) {
  ++items_;
  const std::uint8_t* start = data_ + pos_;
  const void* nl = std::memchr(start, '\n', std::size_t(size_ - pos_));
  const std::int64_t len =
      nl == nullptr ? size_ - pos_ : static_cast<const std::uint8_t*>(nl) - start;
  pos_ += len + (nl == nullptr ? 0 : 1);
  std::string_view line(reinterpret_cast<const char*>(start), std::size_t(len));
  // Without keepBlanks every trailing blank and CR is removed; with it only one CR is.
  if (!keepBlanks) return TrimRightView(line);
  // Only the line's end goes.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void TGIS_DxfGroups::ReadAscii() {
  numeric_ = false;
  const std::string_view codeLine = Line();
  // The usual code: blanks, then one to four digits.
  std::size_t i = 0;
  while (i < codeLine.size() && codeLine[i] == ' ')
    ++i;
  int quick = 0;
  const std::size_t digits = i;
  // At most five digits are taken, so a fifth digit fails the check below and sends the line to
  // the general parse.
  while (i < codeLine.size() && i - digits < 5 && codeLine[i] >= '0' && codeLine[i] <= '9')
    quick = quick * 10 + (codeLine[i++] - '0');
  // The fast path applies only when the line is spaces and one to four digits, e.g. "  10" gives
  // 10; signs, other characters or longer numbers fall back to TryStrToInt.
  if (i == codeLine.size() && i > digits && i - digits < 5) {
    code_ = quick;
  } else {
    Integer code = 0;
    if (!TryStrToInt(codeLine, code)) Fail();
    code_ = int(code);
  }
  // A code on the last line gets an empty value instead of failing.
  raw_ = EndOfData() ? std::string_view() : Line(KeepsTrailingBlanks(code_));
}

void TGIS_DxfGroups::ReadBinary() {
  numeric_ = false;
  raw_ = std::string_view();
  // The code.
  if (shortCodes_) {
    // In short-code form one byte is the code, and 255 means that a 16-bit code follows.
    Need(1);
    code_ = data_[pos_++];
    if (code_ == 255) {
      Need(2);
      code_ = LittleEndian<std::int16_t>(data_ + pos_);
      pos_ += 2;
    }
  } else {
    Need(2);
    code_ = LittleEndian<std::int16_t>(data_ + pos_);
    pos_ += 2;
  }
  // Code and value count as two items, matching the two lines of an ASCII group.
  ++items_;
  // The value, by the code's type.
  ++items_;
  switch (TypeOf(code_)) {
  case TBinaryType::Int16:
    Need(2);
    number_ = LittleEndian<std::int16_t>(data_ + pos_), numeric_ = true, pos_ += 2;
    return;
  case TBinaryType::Int32:
    Need(4);
    number_ = LittleEndian<std::int32_t>(data_ + pos_), numeric_ = true, pos_ += 4;
    return;
  case TBinaryType::Int64:
    Need(8);
    number_ = double(LittleEndian<std::int64_t>(data_ + pos_)), numeric_ = true, pos_ += 8;
    return;
  case TBinaryType::Double:
    Need(8);
    // a value that is no finite number fails where it is used (Double)
    number_ = LittleEndian<double>(data_ + pos_), numeric_ = true, pos_ += 8;
    return;
  case TBinaryType::Bool:
    Need(1);
    number_ = data_[pos_], numeric_ = true, pos_ += 1;
    return;
  // A chunk is a length byte (0 to 255) followed by that many bytes, and raw_ views them without
  // decoding.
  case TBinaryType::Chunk: {
    Need(1);
    const std::int64_t n = data_[pos_++];
    Need(n);
    raw_ = std::string_view(reinterpret_cast<const char*>(data_ + pos_), std::size_t(n));
    pos_ += n;
    return;
  }
  // A string runs up to its NUL, which is consumed; a string with no NUL before the end of data
  // fails.
  case TBinaryType::String: {
    const std::uint8_t* start = data_ + pos_;
    const void* nul = std::memchr(start, 0, std::size_t(size_ - pos_));
    if (nul == nullptr) Fail();
    const std::int64_t n = static_cast<const std::uint8_t*>(nul) - start;
    raw_ = std::string_view(reinterpret_cast<const char*>(start), std::size_t(n));
    pos_ += n + 1;
    return;
  }
  }
}

namespace {

// Thrown by the converters below when a code or value cannot be written as its binary type.
[[noreturn]] void NoValue(std::string_view text) {
  throw EGIS_Exception("A DXF group's code or value is no number of its type: \"%s\"",
                       std::string(text));
}

} // namespace

// Names are compared without trailing blanks.
std::string_view GisDxfName(std::string_view value) {
  return TrimRightView(value);
}

bool GisDxfTextSubclass(bool mtext, std::string_view name) {
  // A TEXT's groups are read whatever subclass holds them, as other readers
  // read them; an MTEXT's by its subclasses.
  if (!mtext) return true;
  name = GisDxfName(name);
  // Names are compared after trailing blanks are dropped.
  return SameText(name, "AcDbEntity") || SameText(name, mtext ? "AcDbMText" : "AcDbText");
}

// True for every code whose binary value is a NUL-terminated string, the default of TypeOf
// included.
bool GisDxfIsTextCode(int code) {
  return TypeOf(code) == TBinaryType::String;
}

// Encodes one group the way ReadBinary reads it: the code, then the value in the width TypeOf
// gives.
std::string GisDxfBinaryGroup(int code, std::string_view value, bool shortCodes) {
  std::string out;
  auto put = [&out](const auto& v) {
    char bytes[sizeof(v)];
    std::memcpy(bytes, &v, sizeof(v)); // little-endian, as the reader takes it
    out.append(bytes, sizeof(v));
  };
  // Codes 0 to 254 fit one byte; 255, negative and larger codes are written as 255 followed by a
  // 16-bit code, and without short codes every code is 16 bits.
  if (shortCodes && code >= 0 && code < 255) {
    out += char(code);
  } else {
    if (shortCodes) out += char(255);
    put(std::int16_t(code));
  }
  // Numbers and chunks are parsed from the value trimmed at both ends, while strings are written
  // from the untrimmed value.
  const std::string_view text = TrimBoth(value);
  Integer whole = 0;
  double number = 0;
  auto integer = [&] {
    if (!TryStrToInt(text, whole)) NoValue(text);
    return whole;
  };
  switch (TypeOf(code)) {
  case TBinaryType::Int16:
    put(std::int16_t(integer()));
    break;
  case TBinaryType::Int32:
    put(std::int32_t(integer()));
    break;
  case TBinaryType::Int64:
    put(std::int64_t(integer()));
    break;
  case TBinaryType::Bool:
    // Any non-zero integer becomes the byte 1.
    out += char(integer() != 0 ? 1 : 0);
    break;
  case TBinaryType::Double:
    if (!TryStrToFloat(text, number, GisDotFormatSettings())) NoValue(text);
    put(number);
    break;
  case TBinaryType::Chunk: {
    // hexadecimal digits, two a byte
    auto nibble = [&](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      NoValue(text);
    };
    std::string bytes;
    // Two hex digits make each byte, and the length must fit the one length byte: "0AFF" gives a
    // length byte 2 and then bytes 0x0A and 0xFF.
    if (text.size() % 2 != 0 || text.size() > 2 * 255) NoValue(text);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
      bytes += char(nibble(text[i]) * 16 + nibble(text[i + 1]));
    out += char(bytes.size());
    out += bytes;
    break;
  }
  // The string is followed by a NUL terminator.
  case TBinaryType::String:
    out.append(value.data(), value.size());
    out += '\0';
    break;
  }
  return out;
}

// Converts ASCII text, read as alternating code and value lines, into binary groups only; the
// binary sentinel is not written.
std::string GisDxfBinaryGroups(std::string_view ascii, bool shortCodes) {
  std::string out;
  std::size_t at = 0;
  auto line = [&] {
    std::size_t end = ascii.find('\n', at);
    if (end == std::string_view::npos) end = ascii.size();
    std::string_view l = ascii.substr(at, end - at);
    at = end + 1;
    // A CR before the LF is removed, so text with CRLF line ends converts like text with LF ends.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  };
  while (at < ascii.size()) {
    const std::string_view code = TrimBoth(line());
    Integer c = 0;
    if (!TryStrToInt(code, c)) NoValue(code);
    const std::string_view value = line();
    // Value lines lose trailing blanks except for the codes whose text keeps them, as ReadAscii
    // does.
    out += GisDxfBinaryGroup(int(c), KeepsTrailingBlanks(int(c)) ? value : TrimRightView(value),
                             shortCodes);
  }
  return out;
}

// ---- matrices ------------------------------------------------------------------------------

TGIS_DxfMatrix DxfIdentity() {
  TGIS_DxfMatrix m{};
  for (int i = 0; i < 4; ++i)
    m[i][i] = 1;
  return m;
}

// Row-vector product: DxfApply of the result applies a first and then b.
TGIS_DxfMatrix DxfMultiply(const TGIS_DxfMatrix& a, const TGIS_DxfMatrix& b) {
  TGIS_DxfMatrix c{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += a[i][k] * b[k][j];
      c[i][j] = s;
    }
  return c;
}

// Under DxfApply this turns a point counter-clockwise by angle: x' = x cos a - y sin a, y' = x sin
// a + y cos a.
TGIS_DxfMatrix DxfRotation(double angle) {
  TGIS_DxfMatrix m = DxfIdentity();
  const double s = std::sin(-angle), c = std::cos(-angle);
  m[0][0] = c, m[0][1] = -s, m[1][0] = s, m[1][1] = c;
  return m;
}

TGIS_DxfMatrix DxfScale(const TGIS_DxfVec& s) {
  TGIS_DxfMatrix m = DxfIdentity();
  m[0][0] = s.X, m[1][1] = s.Y, m[2][2] = s.Z;
  return m;
}

// The offset goes in the last row, which DxfApply adds after the linear part.
TGIS_DxfMatrix DxfTranslation(const TGIS_DxfVec& p) {
  TGIS_DxfMatrix m = DxfIdentity();
  m[3][0] = p.X, m[3][1] = p.Y, m[3][2] = p.Z;
  return m;
}

namespace {

TGIS_DxfVec Cross(const TGIS_DxfVec& a, const TGIS_DxfVec& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

double Length(const TGIS_DxfVec& v) {
  return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
}

TGIS_DxfVec Normalize(const TGIS_DxfVec& v) {
  const double l = Length(v);
  return {v.X / l, v.Y / l, v.Z / l};
}

} // namespace

// Builds the object coordinate system of an extrusion direction by the arbitrary axis rule: the
// rows are the X axis, the Y axis and the unit normal.
TGIS_DxfMatrix DxfOcs(const TGIS_DxfVec& direction) {
  const double l = Length(direction);
  // A zero, NaN or infinite direction falls back to identity.
  if (!(l > 0) || !std::isfinite(l)) return DxfIdentity();
  // A unit normal: the axes are an orthonormal basis whatever length the file gives.
  const TGIS_DxfVec n = Normalize(direction);
  if (n.X == 0 && n.Y == 0 && n.Z == 1) return DxfIdentity();
  // When the normal is within 1/64 of the Z axis in both X and Y, world Y is crossed with it
  // instead of world Z, which would be nearly parallel.
  const double limit = 1.0 / 64;
  const TGIS_DxfVec w = std::fabs(n.X) < limit && std::fabs(n.Y) < limit
                            ? TGIS_DxfVec{0, 1, 0}
                            : TGIS_DxfVec{0, 0, 1};
  // Both axes are normalized because the cross product of w and n is not of unit length unless the
  // two are perpendicular.
  const TGIS_DxfVec ax = Normalize(Cross(w, n));
  const TGIS_DxfVec ay = Normalize(Cross(n, ax));
  TGIS_DxfMatrix m = DxfIdentity();
  m[0] = {ax.X, ax.Y, ax.Z, 0};
  m[1] = {ay.X, ay.Y, ay.Z, 0};
  m[2] = {n.X, n.Y, n.Z, 0};
  return m;
}

// Treats p as a row vector with w = 1, so the last row adds the translation.
TGIS_DxfVec DxfApply(const TGIS_DxfMatrix& m, const TGIS_DxfVec& p) {
  return {p.X * m[0][0] + p.Y * m[1][0] + p.Z * m[2][0] + m[3][0],
          p.X * m[0][1] + p.Y * m[1][1] + p.Z * m[2][1] + m[3][1],
          p.X * m[0][2] + p.Y * m[1][2] + p.Z * m[2][2] + m[3][2]};
}

// ---- palette -------------------------------------------------------------------------------

const std::array<std::array<std::uint8_t, 3>, 256>& DxfPalette() {
  // A function-local static, built once on the first call, indexed by colour number 0 to 255.
  static const std::array<std::array<std::uint8_t, 3>, 256> palette = {{
    {255,255,255}, {255,0,0}, {255,255,0}, {0,255,0}, {0,255,255}, {0,0,255}, {255,0,255}, {255,255,255},
    {128,128,128}, {192,192,192}, {255,0,0}, {255,127,127}, {204,0,0}, {204,102,102}, {153,0,0}, {153,76,76},
    {127,0,0}, {127,63,63}, {76,0,0}, {76,38,38}, {255,63,0}, {255,159,127}, {204,51,0}, {204,127,102},
    {153,38,0}, {153,95,76}, {127,31,0}, {127,79,63}, {76,19,0}, {76,47,38}, {255,127,0}, {255,191,127},
    {204,102,0}, {204,153,102}, {153,76,0}, {153,114,76}, {127,63,0}, {127,95,63}, {76,38,0}, {76,57,38},
    {255,191,0}, {255,223,127}, {204,153,0}, {204,178,102}, {153,114,0}, {153,133,76}, {127,95,0}, {127,111,63},
    {76,57,0}, {76,66,38}, {255,255,0}, {255,255,127}, {204,204,0}, {204,204,102}, {153,153,0}, {153,153,76},
    {127,127,0}, {127,127,63}, {76,76,0}, {76,76,38}, {191,255,0}, {223,255,127}, {153,204,0}, {178,204,102},
    {114,153,0}, {133,153,76}, {95,127,0}, {111,127,63}, {57,76,0}, {66,76,38}, {127,255,0}, {191,255,127},
    {102,204,0}, {153,204,102}, {76,153,0}, {114,153,76}, {63,127,0}, {95,127,63}, {38,76,0}, {57,76,38},
    {63,255,0}, {159,255,127}, {51,204,0}, {127,204,102}, {38,153,0}, {95,153,76}, {31,127,0}, {79,127,63},
    {19,76,0}, {47,76,38}, {0,255,0}, {127,255,127}, {0,204,0}, {102,204,102}, {0,153,0}, {76,153,76},
    {0,127,0}, {63,127,63}, {0,76,0}, {38,76,38}, {0,255,63}, {127,255,159}, {0,204,51}, {102,204,127},
    {0,153,38}, {76,153,95}, {0,127,31}, {63,127,79}, {0,76,19}, {38,76,47}, {0,255,127}, {127,255,191},
    {0,204,102}, {102,204,153}, {0,153,76}, {76,153,114}, {0,127,63}, {63,127,95}, {0,76,38}, {38,76,57},
    {0,255,191}, {127,255,223}, {0,204,153}, {102,204,178}, {0,153,114}, {76,153,133}, {0,127,95}, {63,127,111},
    {0,76,57}, {38,76,66}, {0,255,255}, {127,255,255}, {0,204,204}, {102,204,204}, {0,153,153}, {76,153,153},
    {0,127,127}, {63,127,127}, {0,76,76}, {38,76,76}, {0,191,255}, {127,223,255}, {0,153,204}, {102,178,204},
    {0,114,153}, {76,133,153}, {0,95,127}, {63,111,127}, {0,57,76}, {38,66,76}, {0,127,255}, {127,191,255},
    {0,102,204}, {102,153,204}, {0,76,153}, {76,114,153}, {0,63,127}, {63,95,127}, {0,38,76}, {38,57,76},
    {0,63,255}, {127,159,255}, {0,51,204}, {102,127,204}, {0,38,153}, {76,95,153}, {0,31,127}, {63,79,127},
    {0,19,76}, {38,47,76}, {0,0,255}, {127,127,255}, {0,0,204}, {102,102,204}, {0,0,153}, {76,76,153},
    {0,0,127}, {63,63,127}, {0,0,76}, {38,38,76}, {63,0,255}, {159,127,255}, {51,0,204}, {127,102,204},
    {38,0,153}, {95,76,153}, {31,0,127}, {79,63,127}, {19,0,76}, {47,38,76}, {127,0,255}, {191,127,255},
    {102,0,204}, {153,102,204}, {76,0,153}, {114,76,153}, {63,0,127}, {95,63,127}, {38,0,76}, {57,38,76},
    {191,0,255}, {223,127,255}, {153,0,204}, {178,102,204}, {114,0,153}, {133,76,153}, {95,0,127}, {111,63,127},
    {57,0,76}, {66,38,76}, {255,0,255}, {255,127,255}, {204,0,204}, {204,102,204}, {153,0,153}, {153,76,153},
    {127,0,127}, {127,63,127}, {76,0,76}, {76,38,76}, {255,0,191}, {255,127,223}, {204,0,153}, {204,102,178},
    {153,0,114}, {153,76,133}, {127,0,95}, {127,63,111}, {76,0,57}, {76,38,66}, {255,0,127}, {255,127,191},
    {204,0,102}, {204,102,153}, {153,0,76}, {153,76,114}, {127,0,63}, {127,63,95}, {76,0,38}, {76,38,57},
    {255,0,63}, {255,127,159}, {204,0,51}, {204,102,127}, {153,0,38}, {153,76,95}, {127,0,31}, {127,63,79},
    {76,0,19}, {76,38,47}, {51,51,51}, {91,91,91}, {132,132,132}, {173,173,173}, {214,214,214}, {255,255,255},
  }};
  return palette;
}

// ---- arcs --------------------------------------------------------------------------------

namespace {

constexpr double TWO_PI = 2 * M_PI;
/// Most vertices an arc is cut into, half of a full turn.
constexpr double MAX_ARC_STEPS = 1024;

// Angle of the direction from p to q, in [0, 2π), found by quadrant from acos; e.g. a step of (1,
// -1) gives 2π - π/4 = 7π/4. A zero-length step gives 0.
double DirectionAngle(double px, double py, double qx, double qy) {
  const double ex = qx - px, ey = qy - py, e = std::sqrt(ex * ex + ey * ey);
  if (e == 0) return 0;
  if (ex >= 0 && ey >= 0) return std::acos(ex / e);
  if (ex >= 0) return TWO_PI - std::acos(ex / e);
  if (ey >= 0) return M_PI - std::acos(-ex / e);
  return M_PI + std::acos(-ex / e);
}

} // namespace

// Turns a polyline bulge between a and b into a circular arc. The included angle is 4·atan|bulge|
// and the sign picks the side of the centre and the direction of the sweep.
TGIS_DxfArc DxfBulgeArc(const TGIS_DxfVec& a, const TGIS_DxfVec& b, double bulge) {
  const bool negative = bulge < 0;
  const double theta = 4 * std::atan(std::fabs(bulge));
  const double d = std::hypot(b.X - a.X, b.Y - a.Y);
  const double h = M_PI / 2 - theta / 2;
  // h is the angle between the chord and the line from a to the centre; with bulge 1, theta = π
  // and h = 0, so r = d/2 and the centre is the midpoint of the chord.
  const double r = (d / 2) / std::cos(h);
  const double alpha = DirectionAngle(a.X, a.Y, b.X, b.Y);
  const double beta = negative ? alpha - h : alpha + h;
  const TGIS_DxfVec c{a.X + r * std::cos(beta), a.Y + r * std::sin(beta), a.Z};
  // The arc is circular with U and V of length r along X and Y, starting at a's angle seen from
  // the centre, with a signed sweep.
  return {c, {r, 0, 0}, {0, r, 0}, DirectionAngle(c.X, c.Y, a.X, a.Y), negative ? -theta : theta};
}

// Cuts an arc, centre plus ct·U + st·V, into straight segments, returned as consecutive pairs of
// end points, so each inner join point appears twice.
std::vector<TGIS_DxfVec> DxfArcPoints(const TGIS_DxfArc& arc) {
  const TGIS_DxfVec &c = arc.C, &u = arc.U, &v = arc.V;
  const double start = arc.Start, sweep = std::clamp(arc.Sweep, -TWO_PI, TWO_PI);
  const double rx = std::sqrt(u.X * u.X + u.Y * u.Y + u.Z * u.Z);
  // The number of steps per half turn grows with the length of U: radius 10 gives 6 steps of π/6,
  // and 2048 or more gives 1024.
  const double n = std::clamp(rx / 2, 6.0, MAX_ARC_STEPS);
  const double step = M_PI / n, s = sweep < 0 ? -step : step;
  std::vector<TGIS_DxfVec> out;
  auto at = [&](double t) {
    const double ct = std::cos(t), st = std::sin(t);
    out.push_back(
        {c.X + ct * u.X + st * v.X, c.Y + ct * u.Y + st * v.Y, c.Z + ct * u.Z + st * v.Z});
  };
  // The tiny addition lets a sweep that is an exact multiple of the step count that step despite
  // rounding.
  const double a = std::fabs(sweep) + 1e-15;
  // A sweep shorter than one step becomes a single segment from start to end.
  if (a < step) {
    at(start);
    at(start + sweep);
    return out;
  }
  // k full steps plus the remainder: a sweep of π/2 with a step of π/6 gives k = 3 and a remainder
  // of about 0.
  const int k = int(std::floor(a / step));
  const double rem = a - k * step;
  // The middle steps are centred in the sweep, so the first and last segments each cover (rem +
  // step)/2. With k = 3 and rem = 0 that gives the joins start+step/2, start+3step/2 and
  // start+5step/2, and 8 points in all.
  double m = start + (sweep < 0 ? -1 : 1) * (rem - step) / 2;
  out.reserve(std::size_t(2 * k + 2));
  at(start);
  at(m + s);
  m += s;
  // Each pass adds one full-step segment; k - 1 of them lie between the two shorter end segments.
  for (int i = 1; i < k; ++i, m += s) {
    at(m);
    at(m + s);
  }
  at(m);
  at(start + sweep);
  return out;
}
