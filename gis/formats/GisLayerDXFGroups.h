// What the DXF layer reads its drawings with: the group reader over the
// file's bytes (ASCII lines, or binary groups decoded by their code's type),
// the 4x4 matrices of object coordinates and block inserts, and the colour
// index palette.
//
// Binary drawings start with the 22-byte sentinel "AutoCAD Binary DXF" CR LF
// SUB NUL. The first group code follows: two bytes when they are 0, 0 (codes
// are little-endian 16-bit integers), else one byte (255 escapes to a 16-bit
// code). Each value is decoded by its code's type: 16-bit, 32-bit and 64-bit
// integers, doubles, one-byte booleans, length-prefixed chunks, or strings
// ending in a NUL. Every read is bounded by the file's end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TGIS_DxfGroups {
public:
  /// Reads `size` bytes from `data` (kept, not copied); `path` names the file
  /// in errors. Binary mode is chosen from the sentinel.
  TGIS_DxfGroups(const std::uint8_t* data, std::int64_t size, std::string path);

  bool IsBinary() const { return binary_; }
  /// Whether a binary drawing's codes take one byte (255 escaping to two).
  bool ShortCodes() const { return shortCodes_; }
  /// True once the last group of the data has been read.
  bool EndOfData() const { return pos_ >= size_; }
  /// Advances to the next group. A malformed group raises 0090 with the item
  /// counter; at the end of data nothing changes.
  void Read();
  /// Whether the last Read failed: where the next group starts is not
  /// known, so nothing after it can be read. (A value that is no number
  /// fails only Double() and Int(): the groups after it read on.)
  bool Broken() const { return broken_; }

  int Code() const { return code_; }
  /// Whether the value is a binary number (Raw() is then empty).
  bool IsNumeric() const { return numeric_; }
  /// Whether the current group has the code (and the exact value text).
  bool Is(int code) const { return code_ == code; }
  bool Is(int code, std::string_view value) const;
  /// The value as text (binary numbers formatted through the runtime).
  std::string Text() const;
  /// The value text without surrounding blanks (ASCII) or as stored.
  std::string_view Raw() const { return raw_; }
  /// The value as a finite number; 0090 when it is none.
  double Double() const;
  /// The value as a 32-bit integer; 0090 when it is none or out of range.
  int Int() const;
  /// Int() when the trimmed text is not empty; false for an empty value.
  bool TryIntNonEmpty(int& value) const;

  /// The position where the next group starts; Seek returns there.
  std::int64_t Position() const { return pos_; }
  /// The position where the current group starts.
  std::int64_t Start() const { return start_; }
  void Seek(std::int64_t position) { pos_ = position; }
  std::int64_t Size() const { return size_; }
  std::int64_t Items() const { return items_; }
  /// Raises 0090 with the file's path and the item counter.
  [[noreturn]] void Fail() const;

private:
  void ReadAscii();
  void ReadBinary();
  std::string_view Line(bool keepBlanks = false);
  void Need(std::int64_t count) const;

  const std::uint8_t* data_;
  std::int64_t size_;
  std::int64_t pos_ = 0;
  std::int64_t start_ = 0;
  std::int64_t items_ = 0;
  std::string path_;
  bool binary_ = false;
  bool broken_ = false;
  bool shortCodes_ = false;
  int code_ = -1;
  std::string_view raw_;
  bool numeric_ = false;
  double number_ = 0;
};

/// Whether the value of a group of `code` is text (a string ending in a NUL
/// in a binary drawing; not a number or a chunk of bytes).
bool GisDxfIsTextCode(int code);
/// A value as a group is compared with a name (an entity's kind, a
/// section's name): without the blanks and control bytes at its end, so
/// that "VERTEX" followed by one of them in a binary drawing is one name
/// wherever it is compared (a drawing is refused by some readers for such
/// a byte, or read as if it were blank).
std::string_view GisDxfName(std::string_view value);
/// Whether the groups of a subclass (the value of a group 100) are a TEXT's
/// or an MTEXT's own. An MTEXT is made of AcDbEntity and AcDbMText; another
/// subclass, added by the program that wrote the drawing, holds groups of
/// its own: a text, a height or an angle there is none of the MTEXT's. A
/// TEXT's groups are its own in every subclass, as other readers take them
/// (the last of a code read twice holds).
bool GisDxfTextSubclass(bool mtext, std::string_view name);
/// One group of a binary drawing: the code (one byte, 255 escaping to two,
/// where `shortCodes`; else two) and the value given as its ASCII drawing
/// writes it, in the code's type. A value that is no number of the type
/// raises EGIS_Exception.
std::string GisDxfBinaryGroup(int code, std::string_view value, bool shortCodes);
/// The groups of an ASCII drawing's text (a code line and a value line
/// each) as a binary drawing holds them.
std::string GisDxfBinaryGroups(std::string_view ascii, bool shortCodes);

/// Whether a reader here takes the text of a drawing before AC1021 (its
/// bytes, `size` of them) as UTF-8 when the drawing is read in `page`:
/// UTF-8 does so where the text is valid UTF-8; a one-byte page where its
/// text beyond ASCII is valid UTF-8 whose characters are all the page's, or
/// whose bytes are no text of the page; a page of several bytes never.
/// `ascii`: whether the drawing's text is all ASCII (it reads alike then).
bool GisDxfTextReadsAsUtf8(const std::uint8_t* data, std::int64_t size, const std::string& path,
                           int page, bool& ascii);

/// 4x4 doubles, row-vector convention: row 3 is the translation; A·B applies
/// A first, then B.
using TGIS_DxfMatrix = std::array<std::array<double, 4>, 4>;

struct TGIS_DxfVec {
  double X = 0, Y = 0, Z = 0;
};

TGIS_DxfMatrix DxfIdentity();
TGIS_DxfMatrix DxfMultiply(const TGIS_DxfMatrix& a, const TGIS_DxfMatrix& b);
/// Counter-clockwise rotation by `angle` radians.
TGIS_DxfMatrix DxfRotation(double angle);
TGIS_DxfMatrix DxfScale(const TGIS_DxfVec& s);
TGIS_DxfMatrix DxfTranslation(const TGIS_DxfVec& p);
/// The object coordinate system of an extrusion direction (arbitrary-axis
/// rule); the identity for (0, 0, 1), a zero or a non-finite direction.
TGIS_DxfMatrix DxfOcs(const TGIS_DxfVec& n);
TGIS_DxfVec DxfApply(const TGIS_DxfMatrix& m, const TGIS_DxfVec& p);

/// An arc of an ellipse: its centre, the axes at angle 0 and a quarter turn,
/// and its start and sweep in radians.
struct TGIS_DxfArc {
  TGIS_DxfVec C, U, V;
  double Start = 0, Sweep = 0;
};
/// The arc of a polyline's segment from `a` to `b` whose bulge is `bulge`.
TGIS_DxfArc DxfBulgeArc(const TGIS_DxfVec& a, const TGIS_DxfVec& b, double bulge);
/// The points the reader cuts an arc into (first and last at its ends), in
/// the arc's coordinates.
std::vector<TGIS_DxfVec> DxfArcPoints(const TGIS_DxfArc& arc);

/// The colour index palette: (red, green, blue) of index 0..255.
const std::array<std::array<std::uint8_t, 3>, 256>& DxfPalette();
