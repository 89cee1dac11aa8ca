// The DXF layer's writer (private to GisLayerDXF*.cpp): the text a save
// builds and the helpers that write a shape's entity and a value's line,
// shared by the drawing written anew (GisLayerDXFWriter.cpp) and the save
// over a kept drawing (GisLayerDXFKept.cpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisMappedFiles.h"

class TGIS_LayerDXF;
class TGIS_Shape;

/// The longest value line: extended data strings hold 255 bytes, and
/// readers cut longer lines.
constexpr int GIS_DXF_MAX_VALUE_BYTES = 255;

/// The drawing a save writes: lines gathered in a buffer that goes to the
/// file a piece at a time.
class TDxfText {
public:
  void Line(const std::string& text) {
    out_ += text;
    out_ += "\r\n";
  }
  void Lines(std::initializer_list<const char*> lines) {
    for (const char* l : lines)
      Line(l);
  }
  /// Coordinates read back exactly: as many digits as the value needs.
  void Number(const char* code, double value) {
    Line(code);
    Line(GisFloatToStrExact(value));
  }
  std::string& Buffer() { return out_; }
  /// The file the buffer goes to.
  void SetFile(TGIS_BufferedFileStream* file) { file_ = file; }
  /// Writes the buffer to the file when it has grown large, or `all` of it.
  void Flush(bool all) {
    if (all || out_.size() > (1 << 18)) {
      file_->Write(out_.data(), std::int64_t(out_.size()));
      flushed_ += std::int64_t(out_.size());
      out_.clear();
    }
  }
  /// Where the next byte stands in the file.
  std::int64_t At() const { return flushed_ + std::int64_t(out_.size()); }

private:
  std::string out_;
  TGIS_BufferedFileStream* file_ = nullptr;
  std::int64_t flushed_ = 0;
};

/// The code page a drawing is written in: the layer's where a drawing can
/// name it ($DWGCODEPAGE "ANSI_<n>"), else UTF-8, which AC1021 declares.
int GisDxfDrawingCodePage(int codePage);

/// The page a save over a kept drawing writes its text in, where that is
/// not the layer's (a drawing whose version makes its text UTF-8); 0: none.
int& GisDxfKeptDrawingPage();

/// The first value a save wrote beyond ASCII in a one-byte page, and the
/// first it wrote in UTF-8 that the page the drawing is read in lacks
/// (`Bytes` as written, `Page` the page written in), with the entity or
/// shape it went with, once known: the values a drawing that would read
/// in another page than its text is in is refused for.
struct TDxfPageText {
  std::string Where, What, Text, Bytes;
  int Page = 0;
};
struct TDxfPageTexts {
  /// The page a reader takes the drawing in (its header's; 0: none asked).
  int ReadPage = 0;
  std::vector<TDxfPageText> Texts;
};
TDxfPageTexts& GisDxfPageTexts();

/// Names the values of `GisDxfPageTexts` written since `from` as `where`'s.
void GisDxfPageTextsOf(std::size_t from, const std::string& where);

/// A value as one line of the drawing, in its code page. Where `escaped`
/// (text entities and extended data), line breaks and carets take the
/// drawing's escape, so the text comes back whole; `prefix` (already in
/// the drawing's code page) goes before it on the line. A value that would
/// still break the line, or make it longer than 255 bytes, fails the write
/// naming the field and the value: nothing is cut or replaced.
std::string GisDxfValueLine(TGIS_LayerDXF& target, const std::string& what, const std::string& text,
                            bool escaped, const std::string& prefix = "");

/// A field's value as text; empty where it has none (no default of its type
/// stands in for it: a missing date is no 1900-01-01).
std::string GisDxfFieldText(TGIS_Shape& shape, const std::string& name);

/// One shape's entities; false for a shape without parts (nothing written).
bool GisDxfWriteShape(TDxfText& out, TGIS_Shape& shape, TGIS_LayerDXF& target);

/// A label written as MTEXT so that GisDxfMTextPlain gives it back: the
/// backslash and the braces taken as characters, the special characters as
/// in TEXT.
std::string GisDxfMTextLabelEscape(const std::string& text);

/// Where the line after the one `at` stands in starts (the end of the data
/// at its last line).
std::int64_t GisDxfNextLine(const std::uint8_t* data, std::int64_t size, std::int64_t at);
