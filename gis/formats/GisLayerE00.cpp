// TGIS_E00LineReader and TGIS_LayerE00.
#include "gis/formats/GisLayerE00.h"

#include <memory>
#include <vector>

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisDefsTokenizer.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// The registered description, which is E00_INFO_PREFIX followed by ".PAT", the same text Open sets
// as info text for a polygon part.
constexpr char E00_DESCRIPTION[] = "Arcinfo Export Format (E00) .PAT";
constexpr char E00_INFO_PREFIX[] = "Arcinfo Export Format (E00) ";

// Sections seen in a pass.
constexpr int E00_SEEN_LAB = 4;
// Bits OR-ed into TPass::seen_ as sections are met. Open picks the part from them: PAL first, then
// ARC, then LAB.
constexpr int E00_SEEN_ARC = 16;
constexpr int E00_SEEN_PAL = 32;

// Upper bound, in characters, on one decoded compressed line. DecodeLine fails once the line it is
// building passes it.
constexpr std::size_t E00_MAX_DECODED_LINE = 65536;

} // namespace

// Reads the integer before the first dash, so an item token such as "4-1" gives 4. A token without
// a dash, such as "14", is read whole.
std::int32_t E00IntBeforeDash(const std::string& token) {
  const std::size_t dash = token.find('-');
  return std::int32_t(StrToInt(dash == std::string::npos ? token : token.substr(0, dash)));
}

// ---- logical lines ---------------------------------------------------------------------

TGIS_E00LineReader::TGIS_E00LineReader(TGIS_StreamAbstract& stream, std::string path)
    : stream_(stream), path_(std::move(path)) {}

// Raises the text-structure error with the path and the count of logical lines read so far, so the
// message points at the line being read.
void TGIS_E00LineReader::Fail() const {
  throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, path_, lineCounter_);
}

// Makes the next logical line current and rewinds TakeChars to its start. Compressed files are
// decoded from the raw buffer, while plain ones take one physical line. With a line width set,
// short lines are padded with blanks so fixed-width fields whose trailing blanks were stripped
// keep their columns. At end of file the line stays empty.
void TGIS_E00LineReader::ReadLogicalLine() {
  line_.clear();
  taken_ = 0;
  if (compressed_) {
    DecodeLine();
  } else if (stream_.Eof()) {
    eof_ = true;
  } else {
    stream_.ReadLine(line_, 0);
    ++lineCounter_;
    if (OnLine) OnLine();
  }
  if (!eof_ && lineWidth_ > 0 && line_.size() < std::size_t(lineWidth_))
    line_.resize(std::size_t(lineWidth_), ' ');
}

// Decodes one compressed logical line from physical lines in buffer_, which may end mid-line and
// continue in the next read. After '~', a blank starts a run of blanks, '-' or '~' stands for
// itself and '}' ends the line. Any other character from '!' to 'z' is a number header. At end of
// input the partly decoded line is kept with eof_ set.
void TGIS_E00LineReader::DecodeLine() {
  int state = 0;
  // The number being decoded: its header and where its characters begin.
  int point = 0, exponent = 0, digits = 0;
  bool drop = false;
  std::size_t numberStart = 0;

  // Each character carries c - 33, a pair of decimal digits. The point goes after the digit whose
  // count equals point. With header '#' (point 2), the pairs '.' (13) and '8' (23) decode to
  // "13.23". Point 0 puts no point in.
  auto appendDigits = [&](int v) {
    // A pair stands for two decimal digits.
    if (v < 0 || v > 99) Fail();
    for (int d : {v / 10, v % 10}) {
      line_ += char('0' + d);
      if (++digits == point) line_ += '.';
    }
  };
  // With drop set, the last digit only pads an odd digit count and is removed. With an exponent,
  // the last two digits become it, so "12345" with exponent 1 becomes "123E+45", and with 2
  // becomes "123E-45".
  auto endNumber = [&] {
    // Only the characters of this number are ever removed.
    if (drop) {
      if (line_.size() <= numberStart) Fail();
      line_.pop_back();
    }
    if (exponent != 0) {
      if (line_.size() < numberStart + 2) Fail();
      const std::string e = line_.substr(line_.size() - 2);
      line_.resize(line_.size() - 2);
      line_ += exponent == 1 ? "E+" : "E-";
      line_ += e;
    }
  };
  // A compressed line is counted only once fully decoded, so errors and progress refer to logical
  // lines.
  auto endLine = [&] {
    ++lineCounter_;
    if (OnLine) OnLine();
  };

  for (;;) {
    // When the buffer is used up, the next physical line is loaded. The end of the stream ends
    // decoding.
    if (readIndex_ >= buffer_.size()) {
      if (stream_.Eof()) {
        eof_ = true;
        return;
      }
      stream_.ReadLine(buffer_, 0);
      readIndex_ = 0;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(buffer_[readIndex_++]);
    // Characters below 32 carry no data and are skipped in every state.
    if (c < 32) continue;
    // Export lines hold 80 characters: a decoded line far beyond that is no
    // line of the format (blank runs would otherwise grow it 70 times
    // faster than the file).
    if (line_.size() > E00_MAX_DECODED_LINE) Fail();
    switch (state) {
    case 0:
      if (c == '~')
        state = 1;
      else
        line_ += char(c);
      break;
    case 1:
      if (c == ' ') {
        state = 2;
      } else if (c == '-' || c == '~') {
        line_ += char(c);
        state = 0;
      } else if (c == '}') {
        endLine();
        return;
      } else if ((c >= '!' && c <= ',') || (c >= '.' && c <= 'z')) {
        // The header minus 33 packs three values. v % 15 is the digit count before the point, v /
        // 15 % 3 the exponent (0 none, 1 plus, 2 minus), and v >= 45 the dropped digit. For
        // example '0' gives v = 15: no point, a positive exponent and no drop.
        const int v = c - 33;
        point = v % 15;
        drop = v >= 45;
        exponent = (v / 15) % 3;
        digits = 0;
        numberStart = line_.size();
        state = 3;
      } else {
        Fail();
      }
      break;
    case 2:
      // The character after "~ " gives a run of c - 32 blanks, so '$' adds four.
      if (c != ' ') line_.append(std::size_t(c - 32), ' ');
      state = 0;
      break;
    case 3:
      // A blank ends the number and is itself kept. A '~' ends it and leads to state 5, which
      // takes the next character as a blank run, a line end or a literal, never as a number
      // header.
      if (c == ' ' || c == '~') {
        endNumber();
        if (c == ' ') {
          line_ += ' ';
          state = 0;
        } else {
          state = 5;
        }
      } else if (c == '}') {
        // '}' escapes the next character, whose value is 92 + (c - 33). This gives the pairs 92 to
        // 99; anything above 99 fails in appendDigits.
        state = 4;
      } else {
        appendDigits(c - 33);
      }
      break;
    case 4:
      appendDigits(92 + c - 33);
      state = 3;
      break;
    default: // 5
      if (c == ' ') {
        state = 2;
      } else if (c == '}') {
        endLine();
        return;
      } else {
        line_ += char(c);
        state = 0;
      }
      break;
    }
  }
}

// Returns the next n characters, continuing into following logical lines when the current one runs
// out, so records spanning lines read as one stream. At end of file it returns what it has, which
// may be fewer characters or none.
std::string TGIS_E00LineReader::TakeChars(int n) {
  std::string out;
  if (n <= 0) return out;
  const std::size_t want = std::size_t(n);
  while (out.size() < want) {
    if (taken_ >= line_.size()) {
      if (eof_) break;
      ReadLogicalLine();
      continue;
    }
    const std::size_t k = std::min(want - out.size(), line_.size() - taken_);
    out.append(line_, taken_, k);
    taken_ += k;
  }
  return out;
}

// Drops the rest of the current line without reading, so the next TakeChars starts on a fresh
// line.
void TGIS_E00LineReader::DiscardLine() {
  line_.clear();
  taken_ = 0;
}

// ---- the layer -------------------------------------------------------------------------

/// One read of the file: the survey pass notes which sections exist, the load
/// pass builds the part's shapes and reads its table.
class TGIS_LayerE00::TPass {
public:
  // A survey pass only notes sections. twoPass marks a load that follows a survey and changes only
  // the progress scale.
  TPass(TGIS_LayerE00& layer, bool survey, bool twoPass)
      : layer_(layer), survey_(survey), twoPass_(twoPass) {}

  int Seen() const { return seen_; }

  // Each pass opens its own stream and reader, so it reads the file from the start. The first line
  // must be the EXP header, and later lines go to Dispatch, whose section readers consume their
  // own lines. Other Exception types raised while parsing become the structure error at the
  // current line.
  void Run() {
    TGIS_Viewer* viewer = layer_.viewer_;
    stream_ = std::make_unique<TGIS_MappedStream>(layer_.path_, false, layer_.OnAfterRead,
                                                  layer_.OnBeforeWrite);
    reader_ = std::make_unique<TGIS_E00LineReader>(*stream_, layer_.path_);
    reader_->OnLine = [this] { Progress(); };
    if (viewer != nullptr) viewer->BusyPrepare(&layer_);
    // Busy state and the kept arcs are released however the pass ends.
    auto release = ScopeExit([&] {
      if (viewer != nullptr) viewer->BusyRelease(&layer_);
      arcs_.clear();
    });
    try {
      while (!reader_->Eof()) {
        reader_->ReadLogicalLine();
        if (reader_->Eof() && reader_->CurrentLine().empty()) break;
        const std::string text = reader_->CurrentLine();
        const std::vector<std::string> t = Tokens(text);
        if (reader_->LineCounter() == 1) {
          Header(text, t);
          continue;
        }
        Dispatch(t);
      }
    } catch (const EGIS_Exception&) {
      throw;
    } catch (const Exception&) {
      Fail();
    }
    // Runs the guard now, so the busy state ends before the empty-extent check can throw.
    release.Run();
    // A load pass that produced no extent fails, naming the section its part is built from.
    if (!survey_ && GisIsEmptyExtent(layer_.extent_))
      throw EGIS_Exception(GIS_RS_ERR_E00ENTRY + PartSection(), layer_.path_);
  }

private:
  [[noreturn]] void Fail() const {
    throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, layer_.path_,
                         reader_ != nullptr ? reader_->LineCounter() : 0);
  }

  std::string PartSection() const {
    switch (layer_.part_) {
    case gisShapeTypePolygon:
      return "PAL";
    case gisShapeTypePoint:
      return "LAB";
    default:
      return "ARC";
    }
  }

  void Progress() {
    TGIS_Viewer* viewer = layer_.viewer_;
    if (viewer == nullptr || reader_->LineCounter() % 100 != 1) return;
    // Positions in KiB: the two passes of a surveyed open make one run.
    const std::int64_t pos = stream_->Seek(0, 1) >> 10, size = stream_->Size() >> 10;
    bool abort = false;
    // A survey fills the first half of a doubled range and the load after it the second half. With
    // a 400 KiB file, the survey reports 0 to 400 of 800 and the load 400 to 800.
    if (survey_)
      viewer->BusyShake(&layer_, int(pos), int(2 * size), abort);
    else if (twoPass_)
      viewer->BusyShake(&layer_, int(size + pos), int(2 * size), abort);
    else
      viewer->BusyShake(&layer_, int(pos), int(size), abort);
  }

  // Keeps at most seven fields and pads to seven with empty strings, so callers may index t[0] to
  // t[6] whatever the line holds.
  std::vector<std::string> Tokens(const std::string& text) {
    tokenizer_.ExecuteFields(text, ' ', '"');
    std::vector<std::string> out;
    for (int i = 0; i < tokenizer_.Result().Count() && i < 7; ++i)
      out.push_back(tokenizer_.Result()[i]);
    out.resize(7);
    return out;
  }

  // The first line must be "EXP 0" (plain) or "EXP 1" (compressed) followed by a name. The flag
  // applies from the next line on, since this one was read plain.
  void Header(const std::string& text, const std::vector<std::string>& t) {
    if (t[0] != "EXP" || (t[1] != "0" && t[1] != "1") || t[2].empty()) Fail();
    reader_->SetCompressed(t[1] == "1");
    // The coverage name: the file name in the rest of the line from token 3.
    std::size_t at = 0;
    for (int k = 0; k < 2; ++k) {
      while (at < text.size() && text[at] == ' ')
        ++at;
      while (at < text.size() && text[at] != ' ')
        ++at;
    }
    while (at < text.size() && text[at] == ' ')
      ++at;
    // The text after the first two tokens, with trailing blanks trimmed. The first INFO table's
    // prefix later replaces it.
    layer_.coverageName_ = GisFileNameWithoutExt(TrimRight(text.substr(at)));
  }

  // Sections are noted in seen_ in both passes but read only in a load pass whose part needs them.
  // An arc part and a polygon part both read ARC. Between IFO and EOI, any other line may start an
  // INFO table.
  void Dispatch(const std::vector<std::string>& t) {
    const std::string& key = t[0];
    if (key.empty()) return;
    if (key == "ARC") {
      seen_ |= E00_SEEN_ARC;
      if (!survey_ && (layer_.part_ == gisShapeTypeArc || layer_.part_ == gisShapeTypePolygon))
        ReadArcSection(Precision(t[1]));
    } else if (key == "LAB") {
      seen_ |= E00_SEEN_LAB;
      if (!survey_ && layer_.part_ == gisShapeTypePoint) ReadLabSection(Precision(t[1]));
    } else if (key == "PAL") {
      seen_ |= E00_SEEN_PAL;
      if (!survey_ && layer_.part_ == gisShapeTypePolygon) ReadPalSection(Precision(t[1]));
    } else if (key == "PRJ") {
      SkipProjection();
    } else if (key == "IFO") {
      inInfo_ = true;
    } else if (key == "EOI") {
      inInfo_ = false;
    } else if (inInfo_) {
      InfoTableHeader(key, t);
    }
  }

  /// A line of the INFO section that may start a table. The tables of the
  /// coverage carry its name as their prefix ("LANDUSE.PAT"), whatever the
  /// export file is called: the first table of the section gives it.
  void InfoTableHeader(const std::string& key, const std::vector<std::string>& t) {
    const std::size_t dot = key.rfind('.');
    // A key with no dot, or starting with one, names no table.
    if (dot == std::string::npos || dot == 0) return;
    const std::string prefix = key.substr(0, dot), kind = key.substr(dot);
    if (infoCoverage_.empty()) {
      infoCoverage_ = prefix;
      layer_.coverageName_ = prefix;
    }
    // Tables of any other coverage in the section are passed over.
    if (prefix != infoCoverage_) return;
    if (kind == ".AAT" || kind == ".PAT") ReadInfoTable(kind, t);
  }

  /// The width of a coordinate: 14 characters (single precision, "2") or
  /// 21 (double precision, "3").
  int Precision(const std::string& token) const {
    if (token == "2") return 14;
    if (token == "3") return 21;
    Fail();
  }

  // A blank or non-integer field fails the read.
  std::int64_t TakeInteger(int width) {
    Integer v = 0;
    if (!TryStrToInt(Trim(reader_->TakeChars(width)), v)) Fail();
    return v;
  }

  double TakeNumber(int width) {
    const std::string text = Trim(reader_->TakeChars(width));
    if (text.empty()) Fail();
    return GisStrToFloat(text);
  }

  // The first shape's extent seeds the layer's, and ShapeCount() == 1 identifies that shape. An
  // empty first shape leaves the extent unset.
  void FirstShapeExtent(TGIS_Shape* shape) {
    if (layer_.ShapeCount() == 1 && !shape->IsEmpty()) layer_.SetExtent(shape->GetExtentRaw());
  }

  // Each arc record opens with seven 10-character integers. A first value of -1 ends the section,
  // and the seventh is the point count. A polygon part keeps the arcs in arcs_ for PAL; other
  // parts make an arc shape of each.
  void ReadArcSection(int width) {
    const bool polygons = layer_.part_ == gisShapeTypePolygon;
    if (polygons) arcsRead_ = true;
    while (!reader_->Eof()) {
      reader_->ReadLogicalLine();
      if (reader_->Eof() && reader_->CurrentLine().empty()) break;
      std::int64_t header[7];
      for (std::int64_t& v : header)
        v = TakeInteger(10);
      if (header[0] == -1) break;
      if (header[6] < 0) Fail();
      ReadArcPoints(width, header[6], polygons);
    }
  }

  // Coordinates start on the line after the header. A single-precision line holds two points (4 x
  // 14 characters), so it is dropped after every second point. A double-precision line holds one
  // (2 x 21), so it is dropped after each.
  void ReadArcPoints(int width, std::int64_t count, bool stored) {
    TGIS_Shape* shape = nullptr;
    std::vector<TGIS_Point>* points = nullptr;
    if (stored) {
      arcs_.emplace_back();
      points = &arcs_.back();
    } else {
      shape = layer_.CreateShape(gisShapeTypeArc);
      if (shape == nullptr) Fail();
      // The guard below unlocks the shape even when a read fails.
      shape->Lock(1);
      shape->AddPart();
    }
    auto unlock = ScopeExit([&] {
      if (shape != nullptr) shape->Unlock();
    });
    reader_->ReadLogicalLine();
    for (std::int64_t i = 0; i < count; ++i) {
      TGIS_Point p;
      p.X = TakeNumber(width);
      p.Y = TakeNumber(width);
      if (points != nullptr)
        points->push_back(p);
      else
        shape->AddPoint(p);
      if (width == 21 || i % 2 == 1) reader_->DiscardLine();
    }
    if (shape != nullptr) {
      // Unlocked before FirstShapeExtent reads the shape's extent.
      unlock.Run();
      FirstShapeExtent(shape);
    }
  }

  void ReadLabSection(int width) {
    while (!reader_->Eof()) {
      reader_->ReadLogicalLine();
      if (reader_->Eof() && reader_->CurrentLine().empty()) break;
      // The first value is the label's id, and -1 marks the end line. That line is discarded so it
      // is not read as another label.
      if (TakeInteger(10) == -1) {
        reader_->DiscardLine();
        break;
      }
      ReadLabel(width);
    }
  }

  void ReadLabel(int width) {
    TGIS_Shape* shape = layer_.CreateShape(gisShapeTypePoint);
    if (shape == nullptr) Fail();
    shape->Lock(1);
    auto unlock = ScopeExit([&] { shape->Unlock(); });
    shape->AddPart();
    // The number of the polygon the label lies in: its row of the ".PAT".
    Integer polygon = 0;
    // A polygon number that is not an integer is stored as 0, which matches no row.
    labelPolygons_.push_back(TryStrToInt(Trim(reader_->TakeChars(10)), polygon) ? polygon : 0);
    TGIS_Point p;
    p.X = TakeNumber(width);
    p.Y = TakeNumber(width);
    shape->AddPoint(p);
    // The label's box: two corners.
    TakeNumber(width);
    TakeNumber(width);
    // Double precision puts one corner per line, so the first corner's line is closed here. In
    // single precision both corners share a line.
    if (width == 21) reader_->DiscardLine();
    TakeNumber(width);
    TakeNumber(width);
    reader_->DiscardLine();
    unlock.Run();
    FirstShapeExtent(shape);
  }

  // The first record is the universe polygon: its arcs are read but it makes no shape. Each record
  // gives its arc count and a box, which is skipped. Single precision holds the count and both
  // corners on one line; double precision spreads them over two.
  void ReadPalSection(int width) {
    // Polygons are made of the arcs of an ARC section read before.
    if (!arcsRead_) Fail();
    bool universe = true;
    while (!reader_->Eof()) {
      reader_->ReadLogicalLine();
      if (reader_->Eof() && reader_->CurrentLine().empty()) break;
      const std::int64_t count = TakeInteger(10);
      // The end line carries no box.
      if (count == -1) {
        reader_->DiscardLine();
        break;
      }
      // Any negative count other than -1 is a structure error.
      if (count < 0) Fail();
      reader_->TakeChars(2 * width);
      if (width == 21) reader_->DiscardLine();
      reader_->TakeChars(2 * width);
      reader_->DiscardLine();
      AssemblePolygon(count, universe);
      universe = false;
    }
  }

  // Reads count arc references as triples of 10-character integers, two triples per line. A
  // positive number adds that arc's points in stored order and a negative one adds them reversed.
  // 0 closes the current ring so the next arc starts another. For the universe, the shape stays
  // null but the references are still consumed.
  void AssemblePolygon(std::int64_t count, bool universe) {
    TGIS_Shape* shape = nullptr;
    if (!universe) {
      shape = layer_.CreateShape(gisShapeTypePolygon);
      if (shape == nullptr) Fail();
      shape->Lock(1);
    }
    auto unlock = ScopeExit([&] {
      if (shape != nullptr) shape->Unlock();
    });
    std::vector<TGIS_Point> part;
    TGIS_Point start, end;
    bool ringStarted = false;
    // A ring whose end is not its start is closed by walking its points back.
    auto closePart = [&] {
      if (ringStarted && !GisIsSamePoint(start, end)) {
        const std::size_t n = part.size();
        // For example, an open ring A, B, C becomes A, B, C, C, B, A.
        for (std::size_t k = n; k-- > 0;)
          part.push_back(part[k]);
      }
      if (shape != nullptr) {
        // the ring whole: a node it passes again is no closing vertex
        shape->AddPart();
        GisAppendRing(*shape, part);
      }
      part.clear();
      ringStarted = false;
    };
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t arc = TakeInteger(10);
      TakeInteger(10); // node
      TakeInteger(10); // polygon
      if (i % 2 == 1) reader_->DiscardLine();
      if (arc == 0) {
        closePart();
        continue;
      }
      // Arc numbers are 1-based, and a number beyond the arcs read fails.
      const std::int64_t index = arc < 0 ? -arc : arc;
      if (index > std::int64_t(arcs_.size())) Fail();
      const std::vector<TGIS_Point>& points = arcs_[std::size_t(index - 1)];
      if (points.empty()) continue;
      // An arc of the ring begins where the one before it ended: that node
      // is one vertex of the ring, not two.
      auto joins = [&](const TGIS_Point& p) {
        return !part.empty() && part.back().X == p.X && part.back().Y == p.Y;
      };
      // Reversed, the arc starts at its last point and ends at its first. With the ring ending at
      // (1,1) and arc 3 = (0,0),(0,1),(1,1), reference -3 skips the joining (1,1) and adds
      // (0,1),(0,0).
      if (arc < 0) {
        if (!ringStarted) start = points.back();
        for (std::size_t k = points.size() - (joins(points.back()) ? 1 : 0); k-- > 0;)
          part.push_back(points[k]);
        end = points.front();
      } else {
        if (!ringStarted) start = points.front();
        part.insert(part.end(), points.begin() + (joins(points.front()) ? 1 : 0), points.end());
        end = points.back();
      }
      ringStarted = true;
    }
    // The last ring ends with the record, with or without a closing 0.
    closePart();
    if (shape != nullptr) {
      unlock.Run();
      FirstShapeExtent(shape);
    }
  }

  // A PRJ section runs up to a line reading EOP, ignoring case and trailing blanks, and its
  // content is not used.
  void SkipProjection() {
    while (!reader_->Eof()) {
      reader_->ReadLogicalLine();
      if (UpperCase(TrimRight(reader_->CurrentLine())) == "EOP") break;
    }
  }

  // ---- INFO tables -----------------------------------------------------------------

  struct TItem {
    std::string Name;
    // The INFO type code: 10 date, 20 character, 30 number text, 40 float text, and 50 and 60
    // binary, as ReadInfoTable maps them.
    int Type = 0;
    int Width = 0;
    int Decimals = 0;
    // The number of characters the value takes in an export record.
    int TextWidth = 0;
  };

  /// The text width of a binary item: `narrowText` for the item width
  /// `narrow`, `wideText` for `wide`; any other width is an error.
  int BinaryTextWidth(int width, int narrow, int narrowText, int wide, int wideText) const {
    // For example, a 4-byte type-50 item takes 11 characters and a 2-byte one takes 6.
    if (width == narrow) return narrowText;
    if (width != wide) Fail();
    return wideText;
  }

  // The header gives the item and record counts, one token further right when the second token is
  // XX. Item definitions follow one per line, then the records. Fields are added only when the
  // table is this part's and shapes exist. Otherwise the definitions are still built, so the
  // records are read past at the right widths.
  void ReadInfoTable(const std::string& kind, const std::vector<std::string>& t) {
    const bool xx = t[1] == "XX";
    const std::int64_t items = StrToInt(xx ? t[3] : t[2]);
    const std::int64_t records = StrToInt(xx ? t[5] : t[4]);
    if (items < 0 || records < 0) Fail();
    const bool own = ((kind == ".AAT" && layer_.part_ == gisShapeTypeArc) ||
                      (kind == ".PAT" && (layer_.part_ == gisShapeTypePoint ||
                                          layer_.part_ == gisShapeTypePolygon))) &&
                     layer_.ShapeCount() > 0;
    std::vector<TItem> defs;
    for (std::int64_t i = 0; i < items && !reader_->Eof(); ++i) {
      reader_->ReadLogicalLine();
      const std::vector<std::string> d = Tokens(reader_->CurrentLine());
      TItem item;
      item.Name = d[0];
      item.Width = E00IntBeforeDash(d[1]);
      // The width and decimals INFO shows the item with; the storage width
      // only says how many bytes hold it.
      const int outputWidth = E00IntBeforeDash(d[3]);
      // When the output-width token holds a dash it has run into the next column, so the type
      // comes one token earlier and decimals stay 0.
      if (d[3].find('-') != std::string::npos) {
        item.Type = E00IntBeforeDash(d[4]);
      } else {
        item.Decimals = E00IntBeforeDash(d[4]);
        item.Type = E00IntBeforeDash(d[5]);
      }
      if (item.Width < 0 || item.Decimals < 0) Fail();
      std::uint8_t fieldType = gisFieldTypeString;
      int fieldWidth = item.Width, fieldDecimals = 0;
      // Type 60 of width 8 reads 24 characters and, with no output width, gets a field 24 wide.
      switch (item.Type) {
      case 10:
        fieldType = gisFieldTypeDate, fieldWidth = 0, item.TextWidth = 8;
        break;
      case 20:
        item.TextWidth = item.Width;
        break;
      case 30:
        fieldType = gisFieldTypeNumber, item.TextWidth = item.Width;
        fieldWidth = outputWidth > 0 ? outputWidth : item.Width, fieldDecimals = item.Decimals;
        break;
      case 40:
        fieldType = gisFieldTypeFloat, fieldWidth = 0, item.TextWidth = 14;
        break;
      case 50:
        fieldType = gisFieldTypeNumber, fieldWidth = 11;
        item.TextWidth = BinaryTextWidth(item.Width, 2, 6, 4, 11);
        break;
      case 60:
        fieldType = gisFieldTypeNumber, fieldDecimals = item.Decimals;
        item.TextWidth = BinaryTextWidth(item.Width, 4, 14, 8, 24);
        fieldWidth = outputWidth > 0 ? outputWidth : item.TextWidth;
        break;
      default:
        Fail();
      }
      // From here Width and Decimals hold the field's values, which InfoValue formats numbers
      // with. Type 50 thus gets no decimals.
      item.Decimals = fieldDecimals;
      item.Width = fieldWidth;
      if (own) layer_.AddField(item.Name, fieldType, fieldWidth, fieldDecimals);
      defs.push_back(item);
    }
    if (!own) {
      // A table of another part, or of a pass without shapes: read and dropped.
      for (std::int64_t r = 0; r < records && !reader_->Eof(); ++r)
        ReadInfoRecord(defs, nullptr);
      return;
    }
    // seen_ holds the sections met so far in this pass, so a PAL section read earlier marks a
    // polygon coverage.
    if (layer_.part_ == gisShapeTypePoint && (seen_ & E00_SEEN_PAL) != 0) {
      // Labels of a polygon coverage: each takes the row of the polygon it
      // lies in (row 1 is the universe polygon's); a label of no polygon
      // keeps empty values.
      std::vector<std::vector<Variant>> rows;
      for (std::int64_t r = 0; r < records && !reader_->Eof(); ++r)
        rows.push_back(ReadInfoValues(defs, true));
      // The table's fields were added last, so they start defs.size() from the end.
      const int firstField = layer_.FieldCount() - int(defs.size());
      // Label k's polygon number selects its row, so polygon 3 takes rows[2].
      for (int k = 0; k < layer_.ShapeCount() && std::size_t(k) < labelPolygons_.size(); ++k) {
        const std::int64_t polygon = labelPolygons_[std::size_t(k)];
        if (polygon >= 1 && polygon <= std::int64_t(rows.size()))
          StoreValues(layer_.ShapeAt(k), firstField, rows[std::size_t(polygon - 1)]);
      }
      return;
    }
    layer_.MoveFirst(GisWholeWorldExtent());
    // Reading stops when the shapes or the file run out. With four records and three polygons,
    // records 1 and 2 go to the first shape, 3 to the second and 4 to the third.
    for (std::int64_t r = 0; r < records && !layer_.Eof() && !reader_->Eof(); ++r) {
      ReadInfoRecord(defs, layer_.GetCurrentShape());
      // The universe polygon has no shape: its record is replaced by the next.
      if (layer_.part_ == gisShapeTypePolygon && r == 0) continue;
      layer_.MoveNext();
    }
  }

  /// One record's values, in the layer's output code page (none when not
  /// `keep`: the record is only passed over).
  std::vector<Variant> ReadInfoValues(const std::vector<TItem>& defs, bool keep) {
    // Records are fixed-width in 80-character lines. Padding restores stripped trailing blanks so
    // values keep their columns. The guard resets the width for later lines.
    reader_->SetLineWidth(80);
    auto plain = ScopeExit([&] { reader_->SetLineWidth(0); });
    reader_->ReadLogicalLine();
    std::vector<Variant> values;
    if (keep) values.reserve(defs.size());
    const int from = layer_.GetCodePage(), to = layer_.GetOutCodePage();
    for (const TItem& item : defs) {
      const std::string text = reader_->TakeChars(item.TextWidth);
      if (!keep) continue;
      Variant v = InfoValue(item, text);
      // Only character items are converted from the layer's code page to its output code page.
      if (!v.IsNull() && from != to && item.Type == 20)
        v = GisConvertCodePage(v.AsString(), from, to);
      values.push_back(std::move(v));
    }
    return values;
  }

  // Values go to consecutive fields from firstField by their NewName. A value the field cannot
  // take is stored as null rather than failing the load.
  void StoreValues(TGIS_Shape* shape, int firstField, const std::vector<Variant>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string& name = layer_.GetFieldInfo(firstField + int(i))->NewName;
      try {
        shape->SetField(name, values[i]);
      } catch (const EConvertError&) {
        shape->SetField(name, Variant::MakeNull());
      }
    }
  }

  void ReadInfoRecord(const std::vector<TItem>& defs, TGIS_Shape* shape) {
    const std::vector<Variant> values = ReadInfoValues(defs, shape != nullptr);
    if (shape != nullptr) StoreValues(shape, layer_.FieldCount() - int(defs.size()), values);
  }

  // Numeric text of types 30, 50 and 60 is parsed with a dot separator and reformatted to the
  // field's width and decimals. For example, width 8, decimals 2 and "3.14159" give "    3.14".
  // Unparsable text gives null.
  static Variant InfoValue(const TItem& item, const std::string& text) {
    switch (item.Type) {
    case 20:
      return Variant(TrimRight(text));
    case 30:
    case 50:
    case 60: {
      double d = 0;
      if (!TryStrToFloat(Trim(text), d, GisDotFormatSettings())) return Variant::MakeNull();
      return Variant(Format("%*.*f", {item.Width, item.Decimals, d}, GisDotFormatSettings()));
    }
    case 10: {
      std::string d = Trim(text);
      // Text shorter than 8 characters, or all zeros, is replaced by 18000101, so it yields that
      // date rather than null.
      if (d.size() <= 7 || d == "00000000") d = "18000101";
      Integer y = 0, m = 0, day = 0;
      TDateTime date = 0;
      // Read as YYYYMMDD. A part out of range, or a day past its month's end, gives null.
      if (d.size() >= 8 && TryStrToInt(Trim(d.substr(0, 4)), y) &&
          TryStrToInt(Trim(d.substr(4, 2)), m) && TryStrToInt(Trim(d.substr(6, 2)), day) && y > 0 &&
          y < 10000 && m > 0 && m < 13 && day > 0 && day < 32 &&
          TryEncodeDate(Word(y), Word(m), Word(day), date))
        return Variant::FromDate(date);
      return Variant::MakeNull();
    }
    default: { // 40: the text as it stands
      double d = 0;
      if (!TryStrToFloat(Trim(text), d, GisDotFormatSettings())) return Variant::MakeNull();
      return Variant(d);
    }
    }
  }

  TGIS_LayerE00& layer_;
  bool survey_, twoPass_;
  // The E00_SEEN_* bits of the sections met in this pass.
  int seen_ = 0;
  // Set when an ARC section is read for polygons. PAL requires it.
  bool arcsRead_ = false;
  // True between the IFO and EOI lines.
  bool inInfo_ = false;
  std::string infoCoverage_;           // the prefix of the INFO section's tables
  std::vector<std::int64_t> labelPolygons_; // per label shape: its polygon's number
  std::unique_ptr<TGIS_MappedStream> stream_;
  std::unique_ptr<TGIS_E00LineReader> reader_;
  // The points of each ARC record, indexed by arc number minus 1, for building polygons. Cleared
  // when the pass ends.
  std::vector<std::vector<TGIS_Point>> arcs_;
  TGIS_Tokenizer tokenizer_;
};

// part_ 0 lets Open choose the part from the file's sections; any other value is the shape type to
// build.
TGIS_LayerE00::TGIS_LayerE00(std::uint8_t part) : part_(part) {
  capabilities_ = GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_READS_WHOLE;
}

TGIS_LayerE00::~TGIS_LayerE00() = default;

// With no part given, a survey pass first finds which sections exist and picks polygons if PAL is
// present, else arcs for ARC, else points for LAB. A file with none of them fails. The load pass
// then rereads the file for that part.
void TGIS_LayerE00::Open() {
  TGIS_LayerVector::Open();
  if (path_.empty()) return;
  bool twoPass = false;
  if (part_ == 0) {
    TPass survey(*this, true, false);
    survey.Run();
    const int seen = survey.Seen();
    if (seen & E00_SEEN_PAL)
      part_ = gisShapeTypePolygon;
    else if (seen & E00_SEEN_ARC)
      part_ = gisShapeTypeArc;
    else if (seen & E00_SEEN_LAB)
      part_ = gisShapeTypePoint;
    else
      throw EGIS_Exception(GIS_RS_ERR_E00ENTRY + "ARC;PAL;LAB", path_);
    twoPass = true;
  }
  SetSupportedShapes(GisShapeTypeBit(TGIS_ShapeType(part_)));
  // Whether the load succeeds or throws, the layer ends unmodified and marked as stored.
  auto clean = ScopeExit([&] {
    modified_ = false;
    MarkStored();
  });
  TPass load(*this, false, twoPass);
  load.Run();
  clean.Run();
  if (FileExists(path_)) openTime_ = GisFileAge(path_);
  SetInfoText(std::string(E00_INFO_PREFIX) + (part_ == gisShapeTypePolygon ? ".PAT"
                                              : part_ == gisShapeTypePoint ? "LAB"
                                                                           : "ARC"));
}

// The factory passes the requested part, and an E00Part of 0 leaves the choice to Open.
void GisRegisterLayerE00() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerE00", E00_DESCRIPTION,
      [](TGIS_LayerFactoryArgs& args) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerE00>(args.E00Part);
      });
}
