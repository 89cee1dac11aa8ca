// TGIS_LayerMIF: reading the pair at Open, writing it through a file set.
#include "gis/formats/GisLayerMIF.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsUnits.h"
#include "gis/core/GisDefsTableReadings.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisDefsTokenizer.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisFileTAB.h"
#include "gis/formats/GisFormatsWriter.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/vector/GisGeometryBuilder.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char MIF_DESCRIPTION[] = "MapInfo Interchange Format (MIF/MID)";

/// Objects that give no shape but own a ".mid" row.
bool IsSkippedObject(const std::string& keyword) {
  for (const char* k : {"TEXT", "ARC", "ELLIPSE", "RECT", "ROUNDRECT", "NONE"})
    if (keyword == k) return true;
  return false;
}

/// Calls `cell(column, text)` for each cell of a ".mid" row as it stands
/// (quotes and blanks kept), split at the delimiters outside quotes.
template <class F> void ForEachRawCell(std::string_view row, char delimiter, F&& cell) {
  bool quoted = false;
  std::size_t column = 0, from = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '"') quoted = !quoted;
    if (row[i] == delimiter && !quoted) {
      cell(column++, row.substr(from, i - from));
      from = i + 1;
    }
  }
  cell(column, row.substr(from));
}

/// Longest text a column holds.
constexpr int MIF_MAX_CHAR = 254;

/// The words of a header line between any of `separators`.
std::vector<std::string> HeaderWords(const std::string& line, std::string_view separators = " \t") {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t from = line.find_first_not_of(separators, at);
    if (from == std::string::npos) break;
    const std::size_t to = std::min(line.find_first_of(separators, from), line.size());
    words.push_back(line.substr(from, to - from));
    at = to;
  }
  return words;
}

/// A header line as the file holds it, without its line end.
std::string HeaderLine(const std::string& line) {
  const std::size_t end = line.find_last_not_of("\r\n");
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

/// A text value as our older writer left it in a row: \n was a line break
/// and \\ a backslash; any other backslash stood for itself.
std::string MidUnescape(const std::string& text) {
  if (text.find('\\') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

/// Whether a Charset's name is one of a page this build cannot convert (a
/// name we do not know, or a page the converter lacks): the pair then reads
/// as naming none. "Neutral" names none by itself.
bool CharsetUnread(const std::string& name) {
  const std::string bare = Trim(GisDequote(name, '"'));
  if (bare.empty() || SameText(bare, "Neutral")) return false;
  const int page = GisMapInfoCharsetCodePage(name);
  return page == 0 || !IsCodePageSupported(page);
}

} // namespace

// ---- reading ---------------------------------------------------------------------------

class TGIS_LayerMIF::TReader {
public:
  explicit TReader(TGIS_LayerMIF& layer) : layer_(layer) {}

  void Run() {
    layer_.readDelimiter_ = ',';
    const std::string mid = GisFindCompanionFile(layer_.path_, layer_.GetMidExtension());
    mif_ = std::make_unique<TGIS_MappedStream>(layer_.GetMifFileName(), false, layer_.OnAfterRead,
                                               layer_.OnBeforeWrite);
    // The shapes' objects are kept as read: at most the file's bytes (and a
    // line end the last one may lack), kept in one block grown once.
    layer_.objectBytes_.reserve(std::size_t(mif_->Size()) + 2);
    if (!mid.empty()) {
      midPath_ = mid;
      mid_ = std::make_unique<TGIS_MappedStream>(mid, false, layer_.OnAfterRead,
                                                 layer_.OnBeforeWrite);
    }
    std::string line;
    bool pending = false;
    while (pending || !mif_->Eof()) {
      if (!pending) NextLine(line);
      pending = false;
      if (Dispatch(line)) pending = true;
    }
    EndObject(mif_->Size());
  }

private:
  /// The next line of the MIF file into `line` (its storage reused).
  void NextLine(std::string& line) {
    lineStart_ = mif_->Seek(0, 1);
    mif_->ReadLine(line, 0);
    ++mifLines_;
    if (mifLines_ % 100 == 1 && layer_.viewer_ != nullptr) {
      bool abort = false;
      layer_.viewer_->BusyShake(&layer_, int(mif_->Seek(0, 1) >> 10), int(mif_->Size() >> 10),
                                abort);
    }
  }
  std::string NextLine() {
    std::string line;
    NextLine(line);
    return line;
  }

  [[noreturn]] void MifError() const {
    throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, layer_.GetMifFileName(), int(mifLines_));
  }

  std::vector<std::string> Tokens(const std::string& line, const std::string& separators) {
    tokenizer_.Execute(line, separators, false);
    std::vector<std::string> out;
    for (int i = 0; i < tokenizer_.Result().Count(); ++i)
      out.push_back(tokenizer_.Result()[i]);
    return out;
  }

  /// Handles one line; true when the line that ended an object is left to be
  /// dispatched again (it is in `line`).
  bool Dispatch(std::string& line) {
    const auto t = Tokens(line, " \t");
    if (t.empty()) return false;
    const std::string key = UpperCase(t[0]);
    const auto last = ScopeExit([&] { lastKey_ = key; });
    auto arg = [&](std::size_t i) { return i < t.size() ? t[i] : std::string(); };
    if (key == "DELIMITER") {
      // The character between the quotes, a blank or a tab among them.
      const std::size_t quote = line.find('"');
      delimiter_ = quote != std::string::npos && quote + 2 < line.size() && line[quote + 2] == '"'
                       ? line.substr(quote + 1, 1)
                       : arg(1);
      layer_.readDelimiter_ = delimiter_.empty() ? ',' : delimiter_[0];
      return false;
    }
    const bool object = key == "REGION" || key == "PLINE" || key == "LINE" || key == "POINT" ||
                        key == "MULTIPOINT" || key == "COLLECTION" || IsSkippedObject(key);
    const bool part = collectionLeft_ > 0 && (key == "REGION" || key == "PLINE" ||
                                              key == "MULTIPOINT" || key == "POINT");
    // An object's lines run up to the next object's (its style lines with it).
    if (object && !part) EndObject(lineStart_);
    if (key == "CHARSET") {
      // The text of the pair is in this code page ("Neutral": the configured one).
      const int codePage = GisMapInfoCharsetCodePage(arg(1));
      if (codePage != 0) layer_.SetFileCodePage(codePage);
      layer_.charsetNamed_ = layer_.charsetNamed_ || (codePage != 0 && IsCodePageSupported(codePage));
      return false;
    }
    if (key == "COLUMNS") {
      ReadColumns(Count(arg(1)));
      return false;
    }
    if (key == "COORDSYS") {
      ownCoordSys_ = line.rfind("CoordSys NonEarth Units \"m\" Bounds (", 0) == 0;
      layer_.readCoordSys_ = HeaderLine(line);
      return false;
    }
    if (key == "BOUNDS" && !layer_.readCoordSys_.empty() && lastKey_ == "COORDSYS") {
      // a CoordSys clause's bounds on a line of their own
      layer_.readCoordSys_ += "\r\n" + HeaderLine(line);
      return false;
    }
    if (key == "VERSION") {
      layer_.readVersion_ = HeaderLine(line);
      return false;
    }
    if (collectionLeft_ > 0 &&
        (key == "REGION" || key == "PLINE" || key == "MULTIPOINT" || key == "POINT")) {
      // A collection's parts give no shapes; its row was taken with it.
      --collectionLeft_;
      return ReadObject(key, t, line, nullptr);
    }
    if (key == "REGION" || key == "PLINE" || key == "LINE" || key == "POINT" ||
        key == "MULTIPOINT") {
      TGIS_ShapeType type = key == "REGION"       ? gisShapeTypePolygon
                            : key == "POINT"      ? gisShapeTypePoint
                            : key == "MULTIPOINT" ? gisShapeTypeMultiPoint
                                                  : gisShapeTypeArc;
      TGIS_Shape* shape = layer_.CreateShape(type);
      if (shape == nullptr) MifError();
      const std::int64_t start = lineStart_;
      const bool pending = ReadObject(key, t, line, shape);
      // Its clauses (Pen, Brush, Symbol, Smooth, Center) follow its
      // geometry, up to the next object.
      shapeStart_ = start;
      shapeClauses_ = pending ? lineStart_ : mif_->Seek(0, 1);
      shapeUid_ = shape->Uid();
      return pending;
    }
    if (key == "COLLECTION" || IsSkippedObject(key)) {
      if (key == "COLLECTION") collectionLeft_ = Count(arg(1));
      unreadStart_ = lineStart_;
      TGIS_LayerMIF::TUnreadObject kept;
      kept.After = layer_.GetLastUid();
      layer_.unreadObjects_.push_back(std::move(kept));
      ReadRow(nullptr);
    }
    return false;
  }

  /// Ends the lines of the open object, where one is open, at `end` (a
  /// line's start, or the end of the file): an object that gives no shape
  /// keeps them with it, a shape's are kept by its uid.
  void EndObject(std::int64_t end) {
    if (unreadStart_ >= 0) {
      std::string& lines = layer_.unreadObjects_.back().Lines;
      AppendSpan(unreadStart_, end, lines);
      unreadStart_ = -1;
    }
    if (shapeStart_ >= 0) {
      std::string& bytes = layer_.objectBytes_;
      const std::size_t from = bytes.size();
      AppendSpan(shapeStart_, end, bytes);
      layer_.objectTexts_.push_back(
          {shapeUid_, bytes.size(),
           from + std::size_t(std::min(shapeClauses_, end) - shapeStart_)});
      shapeStart_ = -1;
    }
  }

  /// Appends the bytes of the ".mif" from `from` to `end` to `into`, with a
  /// line end where they end without one.
  void AppendSpan(std::int64_t from, std::int64_t end, std::string& into) {
    if (end <= from) return;
    const std::int64_t at = mif_->Seek(0, 1);
    const std::size_t size = std::size_t(end - from), was = into.size();
    into.resize(was + size);
    mif_->Seek(from, 0);
    if (mif_->Read(into.data() + was, std::int64_t(size)) != std::int64_t(size)) MifError();
    mif_->Seek(at, 0);
    if (into.back() != '\n') into += "\r\n";
  }

  int Count(const std::string& text) {
    Integer v = 0;
    if (!TryStrToInt(Trim(text), v)) return 0;
    return v < 0 ? 0 : int(v);
  }

  void ReadColumns(int n) {
    ownColumns_ = n > 0;
    for (int i = 0; i < n && !mif_->Eof(); ++i) {
      const std::string line = NextLine();
      // our older writer indented its column lines by one blank
      ownColumns_ = ownColumns_ && line.size() > 1 && line[0] == ' ' && line[1] != ' ' &&
                    line[1] != '\t';
      const auto t = Tokens(line, " \t(),");
      if (t.empty()) MifError();
      const std::string name = t[0], type = t.size() > 1 ? UpperCase(t[1]) : std::string();
      auto number = [&](std::size_t k) {
        if (k >= t.size()) return 0;
        Integer v = 0;
        if (!TryStrToInt(t[k], v)) MifError();
        return int(v);
      };
      std::uint8_t fieldType = gisFieldTypeString;
      int width = 0, decimals = 0;
      bool adds = true;
      if (type == "DECIMAL") {
        fieldType = gisFieldTypeNumber, width = number(2), decimals = number(3);
      } else if (type == "LOGICAL") {
        fieldType = gisFieldTypeBoolean, width = 1;
      } else if (type == "SMALLINT") {
        // Widths that hold every value with its sign (-32768, -2147483648).
        fieldType = gisFieldTypeNumber, width = 6;
        layer_.wholeColumns_.push_back({layer_.FieldCount(), "SmallInt"});
      } else if (type == "INTEGER") {
        fieldType = gisFieldTypeNumber, width = 11;
        layer_.wholeColumns_.push_back({layer_.FieldCount(), "Integer"});
      } else if (type == "FLOAT") {
        fieldType = gisFieldTypeFloat, width = 20, decimals = 5;
      } else if (type == "CHAR") {
        fieldType = gisFieldTypeString, width = number(2);
      } else if (type == "DATE") {
        fieldType = gisFieldTypeDate, width = 8;
      } else {
        adds = false;
      }
      // Names are in the file's code page, as its values are.
      std::string fieldName =
          GisTextFromCodePage(name, layer_.GetCodePage(), layer_.GetOutCodePage(),
                              layer_.IsCodePageNamed());
      // A column of a type without a field keeps its place: its values are skipped.
      if (!adds) {
        fieldName += "~" + IntToStr(i);
        layer_.unreadColumns_.push_back({layer_.FieldCount(), line});
      }
      layer_.AddFieldEx(fieldName, adds ? fieldType : std::uint8_t(gisFieldTypeString), adds ? width : 1,
                        decimals, true, 0);
      if (!adds) layer_.GetFieldInfo(layer_.FieldCount() - 1)->Deleted = true;
    }
  }

  /// Two coordinates of a line; false when it is no coordinate line.
  bool Coordinates(const std::string& line, TGIS_Point& p) {
    const auto t = Tokens(line, " \t");
    if (t.size() != 2) return false;
    try {
      p.X = GisStrToFloat(t[0]);
      p.Y = GisStrToFloat(t[1]);
    } catch (const Exception&) {
      return false;
    }
    return true;
  }

  /// Reads `k` coordinate lines into the shape's current part; false when a
  /// line was no coordinate line (it is left in `line`).
  bool Points(int k, TGIS_Shape* shape, std::string& line, bool& ended) {
    for (int i = 0; i < k; ++i) {
      if (mif_->Eof()) {
        ended = true;
        return false;
      }
      NextLine(line);
      TGIS_Point p;
      if (!Coordinates(line, p)) return false;
      if (shape != nullptr) shape->AddPoint(p);
    }
    return true;
  }

  /// Reads a ring of `k` coordinate lines into the shape's current part with
  /// every vertex the file gives (a ring that repeats its last vertex or
  /// passes through its first one again keeps them), closed where it is
  /// open; the vertices read before a line that is no coordinate line are
  /// kept, as with Points.
  bool Ring(int k, TGIS_Shape* shape, std::string& line, bool& ended) {
    ring_.clear();
    bool complete = true;
    for (int i = 0; i < k && complete; ++i) {
      if (mif_->Eof()) {
        ended = true;
        complete = false;
        break;
      }
      NextLine(line);
      TGIS_Point p;
      if (!Coordinates(line, p)) complete = false;
      else ring_.push_back(p);
    }
    if (shape != nullptr) GisAppendRing(*shape, ring_);
    return complete;
  }

  /// A count line; -1 (the line left in `line`) when it is none.
  int CountLine(std::string& line, bool& ended) {
    if (mif_->Eof()) {
      ended = true;
      return -1;
    }
    NextLine(line);
    const auto t = Tokens(line, " \t");
    Integer v = 0;
    if (t.size() != 1 || !TryStrToInt(t[0], v) || v < 0) return -1;
    return int(v);
  }

  /// Reads an object into `shape` (nullptr: read and drop). True when a line
  /// that is no part of the object ended it (left in `line` to dispatch again).
  bool ReadObject(const std::string& key, const std::vector<std::string>& t, std::string& line,
                  TGIS_Shape* shape) {
    auto arg = [&](std::size_t i) { return i < t.size() ? t[i] : std::string(); };
    bool complete = true, ended = false;
    if (shape != nullptr) shape->Lock(2);
    auto unlock = ScopeExit([&] {
      if (shape != nullptr) shape->Unlock();
    });
    auto part = [&] {
      if (shape != nullptr) shape->AddPart();
    };
    if (key == "POINT") {
      part();
      if (!arg(1).empty()) {
        TGIS_Point p;
        if (!Coordinates(arg(1) + " " + arg(2), p)) MifError();
        if (shape != nullptr) shape->AddPoint(p);
      } else {
        complete = Points(1, shape, line, ended);
      }
    } else if (key == "LINE") {
      part();
      TGIS_Point a, b;
      if (!Coordinates(arg(1) + " " + arg(2), a) || !Coordinates(arg(3) + " " + arg(4), b))
        MifError();
      if (shape != nullptr) {
        shape->AddPoint(a);
        shape->AddPoint(b);
      }
    } else if (key == "MULTIPOINT") {
      part();
      complete = Points(Count(arg(1)), shape, line, ended);
    } else if (key == "PLINE" && UpperCase(arg(1)) == "MULTIPLE") {
      const int sections = Count(arg(2));
      for (int s = 0; s < sections && complete; ++s) {
        const int k = CountLine(line, ended);
        if (k < 0) {
          complete = false;
          break;
        }
        part();
        complete = Points(k, shape, line, ended);
      }
    } else if (key == "PLINE") {
      int k = 0;
      if (arg(1).empty()) {
        k = CountLine(line, ended);
        if (k < 0) complete = false;
      } else {
        k = Count(arg(1));
      }
      if (complete) {
        part();
        complete = Points(k, shape, line, ended);
      }
    } else { // REGION
      const int rings = Count(arg(1));
      for (int r = 0; r < rings && complete; ++r) {
        const int k = CountLine(line, ended);
        if (k < 0) {
          complete = false;
          break;
        }
        if (k > 0) {
          part();
          complete = Ring(k, shape, line, ended);
        }
      }
    }
    unlock.Run();
    // The object's row, whether it ended early or not (rows never shift).
    if (shape != nullptr) ReadRow(shape);
    if (shape != nullptr && layer_.ShapeCount() == 1 && !shape->IsEmpty())
      layer_.SetExtent(shape->GetExtentRaw());
    return !complete && !ended;
  }

  void ReadRow(TGIS_Shape* shape) {
    if (mid_ == nullptr || mid_->Eof()) return;
    std::string& row = midRow_;
    mid_->ReadLine(row, 0);
    ++midLines_;
    // A quoted value may run over lines: the break is part of the value.
    while (std::count(row.begin(), row.end(), '"') % 2 == 1 && !mid_->Eof()) {
      mid_->ReadLine(nextLine_, 0);
      ++midLines_;
      row += '\n';
      row += nextLine_;
    }
    // A row of an object that gives no shape, and the cells of the columns
    // that add no field, are kept as they stand.
    if (shape == nullptr) {
      if (!layer_.unreadObjects_.empty() && unreadStart_ >= 0) {
        std::vector<std::string>& cells = layer_.unreadObjects_.back().Cells;
        ForEachRawCell(row, layer_.readDelimiter_,
                       [&](std::size_t, std::string_view text) { cells.emplace_back(text); });
      }
      return;
    }
    if (!layer_.unreadColumns_.empty()) {
      // The columns are in rising order: each row's cells follow in theirs.
      const auto& columns = layer_.unreadColumns_;
      std::size_t k = 0;
      ForEachRawCell(row, layer_.readDelimiter_, [&](std::size_t column, std::string_view text) {
        if (k < columns.size() && std::size_t(columns[k].Field) == column) {
          layer_.unreadCellBytes_ += text;
          layer_.unreadCellEnds_.push_back(layer_.unreadCellBytes_.size());
          ++k;
        }
      });
      for (; k < columns.size(); ++k) // a short row
        layer_.unreadCellEnds_.push_back(layer_.unreadCellBytes_.size());
      layer_.unreadCellUids_.push_back(shape->Uid());
    }
    try {
      tokenizer_.ExecuteFields(row, delimiter_.empty() ? ',' : delimiter_[0], '"');
      const TStringList& values = tokenizer_.Result();
      for (int i = 0; i < layer_.FieldCount() && i < values.Count(); ++i) {
        TGIS_FieldInfo& info = *layer_.GetFieldInfo(i);
        if (info.Deleted) continue;
        const std::string& v = values[i];
        if (v.empty()) {
          shape->SetField(info.NewName, Variant::MakeNull());
        } else if (info.FieldType == gisFieldTypeDate) {
          Integer y = 0, m = 0, d = 0;
          TDateTime date = 0;
          // A value that is no date stays unknown (no date is invented).
          if (v.size() >= 8 && TryStrToInt(v.substr(0, 4), y) && TryStrToInt(v.substr(4, 2), m) &&
              TryStrToInt(v.substr(6, 2), d) && y > 0 && m > 0 && d > 0 &&
              TryEncodeDate(Word(y), Word(m), Word(d), date))
            shape->SetField(info.NewName, Variant::FromDate(date));
          else
            shape->SetField(info.NewName, Variant::MakeNull());
        } else {
          const int from = layer_.GetCodePage(), to = layer_.GetOutCodePage();
          // Text stands as written (line breaks inside the quotes), but in
          // the pairs of our older writer, which escaped breaks and backslashes.
          const bool escaped = info.FieldType == gisFieldTypeString && ownCoordSys_ && ownColumns_;
          const std::string text = escaped ? MidUnescape(v) : v;
          // Bytes the code page does not read (a UTF-8 pair's last character
          // cut off) read as U+FFFD, never as bytes that are no UTF-8; a save
          // that leaves the value as it is writes its bytes back, kept for
          // this row's value.
          const bool named = layer_.IsCodePageNamed();
          // A text that by itself reads both ways reads as the pair does.
          const bool tableUtf8 =
              !named && from == CP_UTF8 && !IsValidUtf8(text) && layer_.MidTextReadsAsUtf8();
          const std::string read = GisTextFromCodePage(text, from, to, named, tableUtf8);
          // (Single-byte text of a file that names no code page is read
          // whole, and written as its characters in the page the file
          // then names.)
          if (info.FieldType == gisFieldTypeString && TGIS_KeptTexts::Keeps(read, text))
            layer_.KeptTexts().Keep(shape->Uid(), i, read, text);
          // A value of such a pair that reads as UTF-8 by itself among
          // text that reads as Windows-1252 is kept as it reads: a save over
          // the pair writes it as it was.
          else if (info.FieldType == gisFieldTypeString && !named && from == CP_UTF8 &&
                   read == text && Utf8EvidenceOf(text) == TUtf8Evidence::Utf8 &&
                   !layer_.MidTextReadsAsUtf8())
            layer_.KeptTexts().KeepAsRead(shape->Uid(), i, read);
          // Handed out in another page, a value keeps its bytes, in the
          // page they are text of: that page reads '?' for a letter it
          // lacks, and other letters for some bytes.
          else if (info.FieldType == gisFieldTypeString && from != to &&
                   Utf8EvidenceOf(text) != TUtf8Evidence::Ascii) {
            const int page = named || from != CP_UTF8 || IsValidUtf8(text) ? from
                             : tableUtf8                                    ? 0
                                                                            : 1252;
            if (page != 0) layer_.KeptTexts().KeepInPage(shape->Uid(), i, read, text, page);
          }
          shape->SetField(info.NewName, read);
        }
      }
    } catch (const EGIS_Exception&) {
      throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, midPath_, int(midLines_));
    } catch (const Exception&) {
      throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, midPath_, int(midLines_));
    }
  }

  TGIS_LayerMIF& layer_;
  std::unique_ptr<TGIS_MappedStream> mif_, mid_;
  std::string midPath_;
  std::string delimiter_ = ",";
  /// The header as our older writer wrote it: the NonEarth system in metres
  /// and column lines indented by one blank.
  bool ownCoordSys_ = false, ownColumns_ = false;
  std::string lastKey_; // of the header line read last
  std::int64_t mifLines_ = 0, midLines_ = 0;
  std::string midRow_; // the MID row being read, its storage kept between rows
  std::string nextLine_; // a further line of a row whose quoted value runs on
  std::vector<TGIS_Point> ring_; // the ring being read, its storage kept between rings
  int collectionLeft_ = 0;
  std::int64_t lineStart_ = 0;    // where the line last read starts in the ".mif"
  std::int64_t unreadStart_ = -1; // where the open object that gives no shape starts (-1: none)
  // The open shape's object: where it starts (-1: none), where its clauses
  // start, and its uid.
  std::int64_t shapeStart_ = -1, shapeClauses_ = 0;
  std::int32_t shapeUid_ = 0;
  TGIS_Tokenizer tokenizer_;
};

TGIS_LayerMIF::TGIS_LayerMIF() {
  capabilities_ =
      GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_WRITES_FORMAT | GIS_CAPABILITY_READS_WHOLE;
}

TGIS_LayerMIF::~TGIS_LayerMIF() = default;

std::string TGIS_LayerMIF::GetMidFileName() const {
  return GisPathWithoutExt(path_) + GetMidExtension();
}

std::string TGIS_LayerMIF::UnreadCharsetLine() const {
  if (!FileExists(GetMifFileName())) return std::string();
  std::string kept;
  try {
    TGIS_MappedStream mif(GetMifFileName(), false, OnAfterRead, OnBeforeWrite);
    TGIS_Tokenizer tokenizer;
    std::string line;
    while (!mif.Eof()) {
      mif.ReadLine(line, 0);
      tokenizer.Execute(line, " \t", false);
      if (tokenizer.Result().Count() == 0) continue;
      const std::string key = UpperCase(tokenizer.Result()[0]);
      if (key == "DATA") break;
      if (key != "CHARSET") continue;
      const std::string name =
          tokenizer.Result().Count() > 1 ? tokenizer.Result()[1] : std::string();
      // A Charset that names a page the pair is read in wins, as it does
      // when the pair is read.
      if (!CharsetUnread(name)) {
        if (GisMapInfoCharsetCodePage(name) != 0) return std::string();
        continue;
      }
      kept = line;
    }
  } catch (const Exception&) {
    return std::string(); // the reading itself reports what is wrong with the file
  }
  return kept;
}

bool TGIS_LayerMIF::MidTextReadsAsUtf8() const {
  return MidTally().ReadsAsUtf8();
}

bool TGIS_LayerMIF::MidTextIsSingleByte() const {
  return MidTally().IsSingleByte();
}

const TUtf8Tally& TGIS_LayerMIF::MidTally() const {
  if (midTally_) return *midTally_;
  TUtf8Tally tally;
  const std::string mid = GisFindCompanionFile(path_, GetMidExtension());
  if (!mid.empty()) {
    try {
      TGIS_MappedStream rows(mid, false, nullptr, nullptr);
      std::string row;
      while (!rows.Eof()) {
        rows.ReadLine(row, 0);
        tally.Add(row);
      }
    } catch (const Exception&) {
      // the reading itself reports what is wrong with the file
    }
  }
  midTally_ = tally;
  return *midTally_;
}

void TGIS_LayerMIF::Open() {
  TGIS_FileSet::Recover(std::vector<std::string>{GetMifFileName(), GetMidFileName()});
  TGIS_LayerVector::Open();
  KeptTexts().Clear();
  midTally_.reset();
  ClearUnread();
  charsetNamed_ = false;
  if (path_.empty()) return;
  if (viewer_ != nullptr) viewer_->BusyPrepare(this);
  auto done = ScopeExit([&] {
    modified_ = false;
    MarkStored();
    if (viewer_ != nullptr) viewer_->BusyRelease(this);
  });
  TReader reader(*this);
  try {
    reader.Run();
  } catch (const EGIS_Exception&) {
    throw;
  } catch (const EFOpenError&) {
    throw;
  } catch (const Exception&) {
    throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, GetMifFileName(), 0);
  }
  // The pair's CoordSys places its coordinates, unless the layer's
  // configuration gave it a projection.
  if (Projection() == nullptr) {
    std::unique_ptr<TGIS_ProjectionAbstract> projection;
    TGIS_Units units;
    if (GisMapInfoReadCoordSys(readCoordSys_, projection, units)) {
      SetProjection(projection.get());
      Units().Assign(units);
    }
  }
  readPage_ = GetCodePage();
  readNamed_ = IsCodePageNamed();
  readWidths_.clear();
  for (int i = 0; i < FieldCount(); ++i)
    readWidths_.push_back(GetFieldInfo(i)->NewWidth);
  readOrigin_ = codePageOrigin_;
  done.Run();
  if (FileExists(GetMifFileName())) openTime_ = GisFileAge(GetMifFileName());
  SetInfoText(MIF_DESCRIPTION);
}

// ---- writing -----------------------------------------------------------------------------

namespace {

/// A text value of a row: every line break (LF, CR LF or CR) is a CR LF
/// inside the quotes, a quote is doubled, a backslash stands for itself.
std::string MidText(const std::string& text) {
  if (text.find_first_of("\r\n\"") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '"') {
      out += "\"\"";
    } else {
      out += c;
    }
  }
  return out;
}

/// The bytes a row's text value `cell` (as RowValue gives it, between its
/// quotes) holds as the file is read: a doubled quote is one, a line break
/// the CR LF written.
int MidHeldBytes(const std::string& cell) {
  if (cell.size() < 2 || cell.front() != '"') return 0;
  int bytes = 0;
  for (std::size_t i = 1; i + 1 < cell.size(); ++i, ++bytes)
    if (cell[i] == '"') ++i;
  return bytes;
}

bool IsWholeKind(const Variant& v) {
  switch (v.VarType()) {
  case varShortInt: case varSmallint: case varInteger: case varInt64:
  case varByte: case varWord: case varLongWord: case varUInt64:
    return true;
  default:
    return false;
  }
}

/// A real of a column with decimals: with the column's decimals where that
/// reads back as the value, else with the digits it needs to (a value read
/// with more decimals than its column declares stays itself).
std::string Number(double v, int decimals) {
  const std::string text =
      Trim(FloatToStrF(v, ffFixed, 18, decimals < 0 ? 0 : decimals, GisDotFormatSettings()));
  try {
    if (GisStrToFloat(text) == v) return text;
  } catch (const Exception&) {
  }
  return GisFloatToStrExact(v);
}

/// The ".mid" value of a field of the source's shape `uid` (a text `source`
/// read with bytes its code page does not read, left as it was, as those
/// bytes), other texts in `codePage`.
/// `storedUtf8`, for a pair that names no code page (else nullptr): whether
/// the row's value of the field was stored in UTF-8.
/// `own`: the values this pair keeps of itself, for a pair saved over
/// itself (else nullptr).
std::string RowValue(TGIS_LayerVector& layer, const TGIS_LayerVector& source, std::int32_t uid,
                     const TGIS_FieldInfo& info, const Variant& v, int codePage,
                     const std::function<bool()>* storedUtf8, const TGIS_KeptTexts* own) {
  const bool null = v.IsNull() || v.IsEmpty();
  switch (info.FieldType) {
  case gisFieldTypeString: {
    std::string text;
    if (!null) {
      try {
        text = v.AsString();
      } catch (const Exception&) {
        text.clear();
      }
      // A character the pair's code page lacks fails the write, naming it.
      const int from = layer.GetOutCodePage(), to = codePage;
      std::string bytes;
      int keptPage = 0;
      // A value of this pair handed out in another page, left as it was:
      // its bytes as they are where the pair keeps naming none or is
      // written in their page, else their text in the page written.
      if (own != nullptr && from == layer.GetOutCodePage() &&
          own->Find(uid, layer.FindFieldIndex(info.NewName), text, bytes, &keptPage) &&
          keptPage != 0 &&
          (storedUtf8 != nullptr || keptPage == to ||
           TryConvertCodePage(std::string(bytes), keptPage, to, bytes))) {
        text = bytes;
      } else if (from == source.GetOutCodePage() &&
                 source.StoredTextBytes(uid, info.NewName, text,
                                        CodePageSuperset(layer.GetCodePage()) == to
                                            ? to
                                            : layer.GetCodePage(),
                                        bytes)) {
        text = bytes;
      } else if (storedUtf8 != nullptr) {
        // Every value of a pair that names none reads back as it is.
        text = GisUnnamedFieldText(info.NewName, text, from, to, (*storedUtf8)());
      } else {
        text = GisFieldTextToCodePage(info.NewName, text, from, to);
        if (to == CP_UTF8) text = ToValidUtf8(text);
      }
      // Its bytes as the row holds them: a line break is a CR LF there.
      const std::string held = MidText(text);
      if (int(held.size() - std::size_t(std::count(text.begin(), text.end(), '"'))) > MIF_MAX_CHAR)
        GisRaiseFieldValue(info.NewName, text, to,
                           Format("longer than %d bytes", {MIF_MAX_CHAR}));
      text = held;
    }
    return "\"" + text + "\"";
  }
  case gisFieldTypeNumber:
  case gisFieldTypeFloat: {
    if (null) return "";
    // A whole number keeps every digit; a real in a column with decimals
    // has them, or more where it needs more to read back as it is; any
    // other real is written with the digits it needs to.
    if (info.FieldType == gisFieldTypeNumber && IsWholeKind(v)) return GisNumberToStrExact(v);
    double d = 0;
    try {
      d = v.AsDouble();
    } catch (const Exception&) {
      d = 0;
    }
    if (info.FieldType == gisFieldTypeNumber && info.NewDecimal > 0)
      return Number(d, info.NewDecimal);
    return GisFloatToStrExact(d);
  }
  case gisFieldTypeBoolean:
    if (null) return "";
    try {
      return v.AsBoolean() ? "TRUE" : "FALSE";
    } catch (const Exception&) {
      return "FALSE";
    }
  default: {
    if (null) return "";
    Word y = 0, m = 0, d = 0;
    try {
      DecodeDate(v.AsDateTime(), y, m, d);
    } catch (const Exception&) {
      return "";
    }
    return Format("\"%.4d%.2d%.2d\"", {int(y), int(m), int(d)});
  }
  }
}

/// Appends a cell kept as the ".mid" held it to a row delimited by commas:
/// a cell of rows split at another delimiter that holds a comma or a quote
/// outside quotes is quoted; a break inside quotes stands as a CR LF, as
/// the rows' own breaks do.
void AppendKeptCell(std::string& row, std::string_view cell, char delimiter) {
  const std::size_t first = cell.find_first_not_of(" \t");
  const bool quote = delimiter != ',' && cell.find_first_of(",\"") != std::string_view::npos &&
                     (first == std::string_view::npos || cell[first] != '"');
  if (!quote && cell.find('\n') == std::string_view::npos) {
    row += cell;
    return;
  }
  if (quote) row += '"';
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\n' && (i == 0 || cell[i - 1] != '\r')) row += '\r';
    if (quote && cell[i] == '"') row += '"';
    row += cell[i];
  }
  if (quote) row += '"';
}

std::string PointLine(const TGIS_Point& p) {
  return GisFloatToStr(p.X) + " " + GisFloatToStr(p.Y) + "\r\n";
}

/// The ".mif" text of a shape ('' for a shape without a form here).
std::string ObjectText(TGIS_Shape& s) {
  std::string out;
  s.Lock(2);
  auto unlock = ScopeExit([&] { s.Unlock(); });
  const int parts = s.GetNumParts();
  if (parts == 0 || s.GetNumPoints() == 0) return out;
  auto partPoints = [&](int p) {
    for (int i = 0; i < s.GetPartSize(p); ++i)
      out += PointLine(s.GetPoint(p, i));
  };
  switch (s.ShapeType()) {
  case gisShapeTypePoint: {
    const TGIS_Point p = s.GetPoint(0, 0);
    out = "Point " + GisFloatToStr(p.X) + " " + GisFloatToStr(p.Y) + "\r\n";
    break;
  }
  case gisShapeTypeMultiPoint:
    out = "Multipoint " + IntToStr(s.GetNumPoints()) + "\r\n";
    for (int p = 0; p < parts; ++p)
      partPoints(p);
    break;
  case gisShapeTypeArc:
    if (parts == 1) {
      out = "PLine " + IntToStr(s.GetPartSize(0)) + "\r\n";
      partPoints(0);
    } else {
      out = "PLine Multiple " + IntToStr(parts) + "\r\n";
      for (int p = 0; p < parts; ++p) {
        out += IntToStr(s.GetPartSize(p)) + "\r\n";
        partPoints(p);
      }
    }
    break;
  case gisShapeTypePolygon:
    out = "Region " + IntToStr(parts) + "\r\n";
    for (int p = 0; p < parts; ++p) {
      out += IntToStr(s.GetPartSize(p)) + "\r\n";
      partPoints(p);
    }
    break;
  default:
    break;
  }
  return out;
}

/// Whether two shapes have one type and the same vertices in the same parts.
bool SameGeometry(TGIS_Shape& a, TGIS_Shape& b) {
  if (&a == &b) return true;
  if (a.ShapeType() != b.ShapeType()) return false;
  a.Lock(2);
  b.Lock(2);
  auto unlock = ScopeExit([&] {
    a.Unlock();
    b.Unlock();
  });
  if (a.GetNumParts() != b.GetNumParts()) return false;
  for (int p = 0; p < a.GetNumParts(); ++p) {
    if (a.GetPartSize(p) != b.GetPartSize(p)) return false;
    for (int i = 0; i < a.GetPartSize(p); ++i) {
      const TGIS_Point u = a.GetPoint(p, i), v = b.GetPoint(p, i);
      if (u.X != v.X || u.Y != v.Y) return false;
    }
  }
  return true;
}

/// The clauses of an object whose geometry changed: its style lines as they
/// stand, but a Center, which placed the old geometry's label.
std::string ClausesOfChanged(std::string_view clauses) {
  std::string out;
  for (std::size_t at = 0; at < clauses.size();) {
    const std::size_t end = std::min(clauses.find('\n', at), clauses.size() - 1) + 1;
    const std::string_view line = clauses.substr(at, end - at);
    const std::size_t from = std::min(line.find_first_not_of(" \t"), line.size());
    const std::size_t to = std::min(line.find_first_of(" \t\r\n(", from), line.size());
    const std::string_view word = line.substr(from, to - from);
    if (!SameText(std::string(word), "Center")) out += line;
    at = end;
  }
  return out;
}

} // namespace

std::string_view TGIS_LayerMIF::ObjectTextOf(std::int32_t uid, std::size_t& clauses) const {
  const auto found =
      std::lower_bound(objectTexts_.begin(), objectTexts_.end(), uid,
                       [](const TObjectText& o, std::int32_t u) { return o.Uid < u; });
  clauses = 0;
  if (found == objectTexts_.end() || found->Uid != uid) return std::string_view();
  const std::size_t from = found == objectTexts_.begin() ? 0 : (found - 1)->End;
  clauses = found->Clauses - from;
  return std::string_view(objectBytes_).substr(from, found->End - from);
}

std::string_view TGIS_LayerMIF::UnreadCell(std::int32_t uid, std::size_t k) const {
  const auto found = std::lower_bound(unreadCellUids_.begin(), unreadCellUids_.end(), uid);
  if (found == unreadCellUids_.end() || *found != uid) return std::string_view();
  const std::size_t at = std::size_t(found - unreadCellUids_.begin()) * unreadColumns_.size() + k;
  const std::size_t from = at == 0 ? 0 : unreadCellEnds_[at - 1];
  return std::string_view(unreadCellBytes_).substr(from, unreadCellEnds_[at] - from);
}

std::string TGIS_LayerMIF::KeptInPage(std::string_view bytes, int page, const std::string& what,
                                      bool quotedOnly) const {
  auto inPage = [&](std::string_view text) {
    const std::string raw(text);
    if (Utf8EvidenceOf(raw) == TUtf8Evidence::Ascii) return raw;
    // Read as the reader reads a row's value of these bytes.
    const bool valid = IsValidUtf8(raw);
    const bool tableUtf8 = !readNamed_ && readPage_ == CP_UTF8 && !valid && MidTextReadsAsUtf8();
    // A pair that named none reads UTF-8 as UTF-8 and other bytes as
    // Windows-1252: in the page they read as, they stay as they are (a byte
    // that page leaves undefined among them).
    if (!readNamed_ && readPage_ == CP_UTF8 &&
        ((valid && page == CP_UTF8) || (!valid && !tableUtf8 && page == 1252)))
      return raw;
    const std::string utf8 = GisTextFromCodePage(raw, readPage_, CP_UTF8, readNamed_, tableUtf8);
    return GisFieldTextToCodePage(what, utf8, CP_UTF8, page);
  };
  if (!quotedOnly) return inPage(bytes);
  // A quoted string runs to the next quote that is not doubled.
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t open = bytes.find('"', at);
    if (open == std::string_view::npos) break;
    std::size_t close = open + 1;
    for (;; close += 2) {
      close = bytes.find('"', close);
      if (close == std::string_view::npos || close + 1 >= bytes.size() || bytes[close + 1] != '"')
        break;
    }
    if (close == std::string_view::npos) break;
    out.append(bytes.substr(at, open + 1 - at));
    out += inPage(bytes.substr(open + 1, close - open - 1));
    out += '"';
    at = close + 1;
  }
  out.append(bytes.substr(at));
  return out;
}

namespace {

/// The CoordSys clause a save over a pair writes for the clause `read`:
/// itself, but for a NonEarth one whose bounds do not hold `box`, which
/// keeps its units and takes `ownBounds`.
std::string KeptCoordSys(const std::string& read, const TGIS_Extent& box,
                         const std::string& ownBounds) {
  const std::string upper = UpperCase(read);
  const std::size_t bounds = upper.find("BOUNDS");
  if (upper.find("NONEARTH") == std::string::npos || bounds == std::string::npos) return read;
  std::vector<double> numbers;
  for (const std::string& word : HeaderWords(read.substr(bounds + 6), " \t\r\n(),")) {
    double v = 0;
    if (!TryStrToFloat(word, v, GisDotFormatSettings())) break;
    numbers.push_back(v);
  }
  if (numbers.size() == 4 && !GisIsEmptyExtent(box) &&
      box.XMin >= std::min(numbers[0], numbers[2]) && box.XMax <= std::max(numbers[0], numbers[2]) &&
      box.YMin >= std::min(numbers[1], numbers[3]) && box.YMax <= std::max(numbers[1], numbers[3]))
    return read;
  if (numbers.size() == 4 && GisIsEmptyExtent(box)) return read;
  return TrimRight(read.substr(0, bounds)) + " " + ownBounds;
}

} // namespace

void TGIS_LayerMIF::ClearUnread() {
  readWidths_.clear();
  readVersion_.clear();
  readCoordSys_.clear();
  wholeColumns_.clear();
  unreadObjects_.clear();
  unreadColumns_.clear();
  unreadCellUids_.clear();
  unreadCellEnds_.clear();
  unreadCellBytes_.clear();
  objectTexts_.clear();
  objectBytes_.clear();
}

void TGIS_LayerMIF::Build(const std::string& path, const TGIS_Extent& extent,
                          TGIS_ShapeType shapeType) {
  TGIS_LayerVector::Build(path, extent, shapeType);
  // A new pair keeps nothing of one read before.
  ClearUnread();
  TGIS_FileSet::Recover(std::vector<std::string>{GetMifFileName(), GetMidFileName()});
  for (const std::string& name : {GetMifFileName(), GetMidFileName()})
    if (FileExists(name)) throw EGIS_Exception(GIS_RS_ERR_FILEEXIST, name, 0);
  ImportLayer(this, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

bool TGIS_LayerMIF::AsRead() {
  if (!ShapesAsStored() || GetCodePage() != readPage_ || IsCodePageNamed() != readNamed_ ||
      codePageOrigin_ != readOrigin_)
    return false;
  for (int i = 0; i < FieldCount(); ++i) {
    const TGIS_FieldInfo& f = *GetFieldInfo(i);
    const bool unread = std::any_of(unreadColumns_.begin(), unreadColumns_.end(),
                                    [&](const TUnreadColumn& c) { return c.Field == i; });
    if (!f.Stored || f.Deleted != unread || f.NewName != f.Name ||
        std::size_t(i) >= readWidths_.size() || f.NewWidth != readWidths_[std::size_t(i)] ||
        f.NewDecimal != f.Decimal)
      return false;
  }
  return true;
}

void TGIS_LayerMIF::SaveData() {
  // A pair with nothing changed since it was read or saved (every edit
  // undone) stays as it is.
  if (!path_.empty() && AsRead() && FileExists(GetMifFileName()) && FileExists(GetMidFileName())) {
    TGIS_LayerVector::SaveData();
    MarkStored();
    modified_ = false;
    return;
  }
  GisSaveByImport(*this);
}

void TGIS_LayerMIF::ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent,
                                TGIS_ShapeType shapeType, const std::string& query, bool clip) {
  if (layer == nullptr) return;
  TGIS_FileSet::Recover(std::vector<std::string>{GetMifFileName(), GetMidFileName()});
  const std::int32_t end = layer->GetLastUid();
  TGIS_SourcePass pass(*layer, end);
  const bool sameFile = GisIsSameLayerFile(*layer, *this);
  if (layer != this) ImportStructure(*layer);
  // A pair saved over itself that names no code page is written in the page
  // its text reads as, a user's text among the rest as well; it names that
  // page unless it keeps values as they were that are no text of it (UTF-8
  // among Windows-1252, bytes read with U+FFFD): it then keeps naming none.
  // A page only the viewer gives every layer is the reader's and names
  // nothing, nor does UTF-8 the user named over rows it does not read
  // (Windows-1252 bytes kept as they were): the pair keeps naming none.
  int page = GetCodePage();
  bool namesPage = true;
  const bool readersOnly =
      sameFile && !charsetNamed_ && IsCodePageNamed() &&
      !(MayNameCodePage() &&
        !(IsCodePageUserNamed() && page == CP_UTF8 && FileExists(GetMidFileName()) &&
          MidTally().HoldsSingleByte()));
  if (sameFile && (!IsCodePageNamed() || readersOnly) && page == CP_UTF8 &&
      FileExists(GetMidFileName()) && MidTextIsSingleByte()) {
    page = 1252;
    namesPage = !readersOnly && KeptTexts().Count() == 0;
  } else if (readersOnly) {
    namesPage = false;
  }
  // A pair saved over itself whose Charset names a page this build cannot
  // convert keeps that line word for word, for the programs that read it.
  // Its text reads as a pair naming none, and is written as one: its values
  // keep their bytes, a user's text goes in the page the rows are in
  // (Windows-1252 where they say so, else UTF-8). Where the layer is given
  // a page of its own, the rows are written in that page, as they are read.
  // (A pair read in the page a Charset of it names, wherever the line
  // stands, keeps none.)
  const std::string keptCharset = sameFile && codePageOrigin_ != TCodePageOrigin::File
                                      ? UnreadCharsetLine()
                                      : std::string();
  if (!keptCharset.empty() && !IsCodePageNamed()) namesPage = false;
  // A narrow standard (Shift_JIS, GB2312, TIS-620) has no MapInfo name, and
  // other programs read a pair naming it by its own name as naming no page:
  // a pair that does not name it already is written in the Windows page the
  // standard is part of, under that page's MapInfo name.
  if (namesPage && keptCharset.empty() && CodePageSuperset(page) > 0 &&
      !(sameFile && charsetNamed_ && readPage_ == page))
    page = CodePageSuperset(page);
  // A save over the pair keeps the objects that give no shape, with their
  // rows, and the columns that add no field, with their cells: the user
  // sees none of them, so none was changed.
  const bool keepsUnread = layer == this && sameFile;
  std::vector<int> unreadOf(std::size_t(FieldCount()), -1); // by field: its unread column
  if (keepsUnread)
    for (std::size_t k = 0; k < unreadColumns_.size(); ++k)
      if (unreadColumns_[k].Field < FieldCount()) unreadOf[std::size_t(unreadColumns_[k].Field)] = int(k);
  auto unreadColumn = [&](int field) { return unreadOf[std::size_t(field)]; };
  // What it keeps is in the page the pair was read in: where the save
  // writes (and names) another, or names one the pair did not, its text
  // goes as the text it reads as, in the page written.
  const bool recodeUnread = keepsUnread && namesPage && (!readNamed_ || readPage_ != page);
  auto kept = [&](std::string_view bytes, const std::string& what, bool quotedOnly) {
    return recodeUnread ? KeptInPage(bytes, page, what, quotedOnly) : std::string(bytes);
  };
  // A kept cell appended to a row: its text between the quotes where it
  // is quoted.
  auto appendKeptCell = [&](std::string& row, std::string_view cell, const std::string& what) {
    if (!recodeUnread) return AppendKeptCell(row, cell, readDelimiter_);
    const std::size_t first = cell.find_first_not_of(" \t");
    AppendKeptCell(row, kept(cell, what, first != std::string_view::npos && cell[first] == '"'),
                   readDelimiter_);
  };
  PrepareExportNames(32, false, page);

  TGIS_FileSet set({GetMifFileName(), GetMidFileName()});
  std::unique_ptr<TGIS_BufferedFileStream> mif, mid;
  // The objects, written before the header that declares the widths of
  // the columns their rows fill, to a file of their own: copied into the
  // ".mif" after the header at the end.
  std::unique_ptr<TGIS_BufferedFileStream> objects;
  const std::string objectsPath = GisTempFileName(set.Temp(0));
  auto dropObjects = ScopeExit([&] {
    objects.reset();
    DeleteFile(objectsPath);
  });
  std::string mifText, midText;
  std::int64_t midFlushed = 0; // bytes of the ".mid" written so far
  // The text of a pair that keeps naming none, told as a whole: where the
  // save turns how it reads, a value that reads both ways is written as the
  // UTF-8 of the text it read as.
  TGIS_TableReadings readings;
  int member = 0;
  auto flush = [&](bool all) {
    if (all || mifText.size() > (1 << 18)) {
      member = 0;
      objects->Write(mifText.data(), std::int64_t(mifText.size()));
      mifText.clear();
    }
    if (all || midText.size() > (1 << 18)) {
      member = 1;
      mid->Write(midText.data(), std::int64_t(midText.size()));
      midFlushed += std::int64_t(midText.size());
      midText.clear();
    }
  };
  int written = 0;
  bool aborted = false;
  // What a later save over the new pair keeps of each shape's object.
  std::vector<TObjectText> nextObjectTexts;
  std::string nextObjectBytes;
  nextObjectBytes.reserve(objectBytes_.size() + 2);
  try {
    objects = std::make_unique<TGIS_BufferedFileStream>(objectsPath, true);
    member = 1;
    mid = std::make_unique<TGIS_BufferedFileStream>(set.Temp(1), true, OnAfterRead, OnBeforeWrite);
    // The header.
    const TGIS_Extent box = GisExtentIntersection(layer->Extent(), extent);
    // A save over the pair keeps its Integer and SmallInt columns where the
    // field is as read and every value is a whole number of the type's range.
    std::vector<std::string> wholeType(static_cast<std::size_t>(FieldCount()));
    if (keepsUnread)
      for (const TWholeColumn& c : wholeColumns_) {
        if (c.Field >= FieldCount()) continue;
        const TGIS_FieldInfo& f = *GetFieldInfo(c.Field);
        if (f.Deleted || f.FieldType != gisFieldTypeNumber || f.NewWidth != f.Width ||
            f.NewDecimal != 0 || f.Decimal != 0)
          continue;
        wholeType[std::size_t(c.Field)] = c.Type;
      }
    if (std::any_of(wholeType.begin(), wholeType.end(), [](const std::string& t) { return !t.empty(); }))
      for (std::int32_t uid = 1; uid <= GetLastUid(); ++uid) {
        TGIS_Shape* shape = GetShape(uid);
        if (shape == nullptr || shape->IsDeleted()) continue;
        for (std::size_t i = 0; i < wholeType.size(); ++i) {
          if (wholeType[i].empty()) continue;
          const Variant v = shape->GetFieldEx(GetFieldInfo(int(i))->NewName);
          if (v.IsNull() || v.IsEmpty()) continue;
          const double limit = wholeType[i] == "SmallInt" ? 32767.0 : 2147483647.0;
          double d = 0;
          try {
            d = v.AsDouble();
          } catch (const Exception&) {
            wholeType[i].clear();
            continue;
          }
          if (!std::isfinite(d) || std::round(d) > limit || std::round(d) < -limit - 1)
            wholeType[i].clear();
        }
      }
    // A save over the pair in the page it was read in keeps a Char
    // column's width while every value in it is as read: their bytes in
    // that page are what the column held, though a text takes more bytes
    // as the layer holds it (UTF-8) than in a single-byte page.
    std::vector<char> readWidth(static_cast<std::size_t>(FieldCount()), 0);
    bool anyReadWidth = false;
    if (keepsUnread && page == readPage_ && !recodeUnread)
      for (int i = 0; i < FieldCount() && std::size_t(i) < readWidths_.size(); ++i) {
        const TGIS_FieldInfo& f = *GetFieldInfo(i);
        if (f.Deleted || f.FieldType != gisFieldTypeString || f.NewName != f.Name ||
            f.NewWidth != readWidths_[std::size_t(i)] || f.Width >= f.NewWidth || f.Width < 1)
          continue;
        readWidth[std::size_t(i)] = 1;
        anyReadWidth = true;
      }
    for (std::int32_t uid = 1; anyReadWidth && uid <= GetLastUid(); ++uid) {
      if (IsStoredUnedited(uid)) continue;
      TGIS_Shape* shape = GetShape(uid);
      if (shape == nullptr || shape->IsDeleted()) continue;
      TGIS_Shape* stored = StoredCopy(uid);
      for (std::size_t i = 0; i < readWidth.size(); ++i) {
        if (readWidth[i] == 0) continue;
        const std::string& name = GetFieldInfo(int(i))->NewName;
        const Variant now = shape->GetFieldEx(name);
        const Variant was = stored != nullptr ? stored->GetFieldEx(name) : Variant::MakeNull();
        const bool nowNull = now.IsNull() || now.IsEmpty(), wasNull = was.IsNull() || was.IsEmpty();
        if (stored == nullptr || nowNull != wasNull || (!nowNull && VarToStr(now) != VarToStr(was)))
          readWidth[i] = 0;
      }
      anyReadWidth = std::any_of(readWidth.begin(), readWidth.end(), [](char k) { return k != 0; });
    }
    // A Char column is as wide as the bytes of the values written to it,
    // as the rows hold them in the page written (a doubled quote is one, a
    // line break the CR LF written), measured as the rows are written: the
    // objects go to a file of their own and the header, which declares the
    // widths, is written before them at the end. A column kept at its
    // width, or at the source's, widens only where a value needs more.
    std::vector<int> needed(static_cast<std::size_t>(FieldCount()), 0);
    auto measure = [&](int i, const std::string& cell) {
      const TGIS_FieldInfo& f = *GetFieldInfo(i);
      if (f.Deleted || f.FieldType != gisFieldTypeString) return;
      const std::string trimmed = Trim(cell);
      const int bytes = trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"'
                            ? MidHeldBytes(trimmed)
                            : int(trimmed.size());
      needed[std::size_t(i)] = std::max(needed[std::size_t(i)], bytes);
    };
    auto headerText = [&] {
      std::string header;
      int columns = 0;
      std::string fieldLines;
      for (int i = 0; i < FieldCount(); ++i) {
        const TGIS_FieldInfo& f = *GetFieldInfo(i);
        if (f.Deleted) {
          const int k = unreadColumn(i);
          if (k < 0) continue;
          ++columns;
          fieldLines += kept(unreadColumns_[std::size_t(k)].Line, f.NewName, false) + "\r\n";
          continue;
        }
        ++columns;
        // The name in the file's code page, as the values are.
        const std::string name = GisConvertCodePage(f.ExportName, GetOutCodePage(), page);
        switch (f.FieldType) {
        case gisFieldTypeString:
          fieldLines +=
              Format("  %s %s(%d)\r\n",
                     {name, "Char",
                      std::clamp(std::max(readWidth[std::size_t(i)] != 0 ? f.Width : f.NewWidth,
                                          needed[std::size_t(i)]),
                                 1, MIF_MAX_CHAR)});
          break;
        case gisFieldTypeNumber:
          if (!wholeType[std::size_t(i)].empty())
            fieldLines += "  " + name + " " + wholeType[std::size_t(i)] + "\r\n";
          else
            fieldLines +=
                Format("  %s %s (%d,%d)\r\n", {name, "Decimal", f.NewWidth, f.NewDecimal});
          break;
        case gisFieldTypeFloat:
          fieldLines += "  " + name + " Float\r\n";
          break;
        case gisFieldTypeBoolean:
          fieldLines += "  " + name + " Logical\r\n";
          break;
        default:
          fieldLines += "  " + name + " Date\r\n";
        }
      }
      // The pair is written in the layer's code page, and says which (see
      // above for a pair that keeps naming none).
      // A save over the pair keeps its Version (300 at least: what the
      // writer writes) and its CoordSys: the pair stays where it was on the
      // earth. A NonEarth clause whose bounds no longer hold the shapes gets
      // theirs. A new pair names the coordinate system of the layer written
      // (the source's), where MapInfo's words can say it; else it is NonEarth
      // in metres over its shapes.
      const std::string ownBounds = "Bounds (" + GisFloatToStr(box.XMin) + ", " +
                                    GisFloatToStr(box.YMin) + ") (" + GisFloatToStr(box.XMax) +
                                    ", " + GisFloatToStr(box.YMax) + ")";
      std::string version = "Version 300",
                  coordSys = GisMapInfoCoordSys(layer->Projection(), layer->Units());
      if (coordSys.empty()) coordSys = "CoordSys NonEarth Units \"m\" " + ownBounds;
      if (keepsUnread) {
        if (const auto t = HeaderWords(readVersion_); t.size() >= 2 && StrToIntDef(t[1], 0) >= 300)
          version = readVersion_;
        if (!readCoordSys_.empty()) coordSys = KeptCoordSys(readCoordSys_, box, ownBounds);
      }
      header = version + "\r\n";
      if (!keptCharset.empty())
        header += keptCharset + "\r\n";
      else if (namesPage)
        header += "Charset \"" + GisMapInfoCharsetName(page) + "\"\r\n";
      header += "Delimiter \",\"\r\n";
      header += coordSys + "\r\n";
      header += "Columns " + IntToStr(columns) + "\r\n" + fieldLines + "Data\r\n\r\n";
      return header;
    };

    // A row ends: the pair's reader tells its text line by line.
    auto endRow = [&](const std::string& row) {
      if (!namesPage)
        for (std::size_t at = 0; at <= row.size();) {
          const std::size_t end = std::min(row.find('\n', at), row.size());
          readings.Tally(row.substr(at, end - at));
          at = end + 1;
        }
      midText += row + "\r\n";
      flush(false);
    };
    // The objects that give no shape read before the shape `uid`, each with
    // its row: its cells as they were, in the columns that are still there
    // (an empty one in a column added since).
    std::size_t nextUnread = 0;
    // An object's lines kept as the file held them, the `place`-th object
    // of the pair (in the page written: named by its kind and its place).
    auto keptObject = [&](std::string_view lines, int place) {
      if (!recodeUnread) return std::string(lines);
      const std::size_t from = std::min(lines.find_first_not_of(" \t"), lines.size());
      const std::string kind(
          lines.substr(from, std::min(lines.find_first_of(" \t\r\n", from), lines.size()) - from));
      return kept(lines, Format("%s object %d", {kind, place}), true);
    };
    auto unreadUpTo = [&](std::int32_t uid) {
      if (!keepsUnread) return;
      for (; nextUnread < unreadObjects_.size() && unreadObjects_[nextUnread].After < uid;
           ++nextUnread) {
        const TUnreadObject& o = unreadObjects_[nextUnread];
        mifText += keptObject(o.Lines, int(o.After) + int(nextUnread) + 1);
        std::string row;
        bool first = true;
        for (int i = 0; i < FieldCount(); ++i) {
          if (GetFieldInfo(i)->Deleted && unreadColumn(i) < 0) continue;
          if (!first) row += ',';
          first = false;
          if (std::size_t(i) < o.Cells.size()) {
            std::string cell;
            appendKeptCell(cell, o.Cells[std::size_t(i)], GetFieldInfo(i)->NewName);
            measure(i, cell);
            row += cell;
          }
        }
        endRow(row);
      }
    };

    // The source's scope is always set aside for the pass.
    aborted = !pass.Walk(extent, query, clip, shapeType, [&](TGIS_Shape& out, TGIS_Shape& shape) {
      unreadUpTo(shape.Uid());
      // A shape without a form here (one emptied of its vertices) keeps its
      // row under an object of none, which reads back as a row without a
      // shape. A save over the pair writes the object as the file held it
      // where its geometry is as read, else its geometry anew and the
      // clauses that followed it (its style: the user edits none of it).
      std::size_t clauses = 0;
      const std::string_view was =
          keepsUnread ? ObjectTextOf(shape.Uid(), clauses) : std::string_view();
      TGIS_Shape* stored = was.empty()                       ? nullptr
                           : IsStoredUnedited(shape.Uid()) ? &shape
                                                           : StoredCopy(shape.Uid());
      std::string object;
      if (stored != nullptr && SameGeometry(out, *stored)) {
        object = was;
      } else {
        object = ObjectText(out);
        const bool none = object.empty();
        if (none) object = "None\r\n";
        const std::size_t geometry = object.size();
        if (!none && !was.empty()) object += ClausesOfChanged(was.substr(clauses));
        clauses = geometry;
      }
      if (keepsUnread) {
        nextObjectBytes += object;
        nextObjectTexts.push_back({shape.Uid(), nextObjectBytes.size(),
                                   nextObjectBytes.size() - object.size() + clauses});
      }
      mifText += keptObject(object, int(shape.Uid()) + int(nextUnread));
      std::string row;
      bool first = true;
      for (int i = 0; i < FieldCount(); ++i) {
        const TGIS_FieldInfo& f = *GetFieldInfo(i);
        if (f.Deleted) {
          const int k = unreadColumn(i);
          if (k < 0) continue;
          if (!first) row += ',';
          first = false;
          appendKeptCell(row, UnreadCell(shape.Uid(), std::size_t(k)), f.NewName);
          continue;
        }
        if (!first) row += ',';
        first = false;
        // Values by this layer's field names, from the unclipped shape.
        const std::function<bool()> storedUtf8 = [&] {
          return KeptTexts().KeptAsRead(shape.Uid(), i);
        };
        const Variant value = shape.GetFieldEx(f.NewName);
        const std::string written = RowValue(*this, *layer, shape.Uid(), f, value, page,
                                             namesPage ? nullptr : &storedUtf8,
                                             layer == this ? &KeptTexts() : nullptr);
        measure(i, written);
        if (!namesPage && f.FieldType == gisFieldTypeString && written.size() >= 2)
          readings.Add(written.substr(1, written.size() - 2),
                       midFlushed + std::int64_t(midText.size() + row.size()) + 1, MIF_MAX_CHAR,
                       f.NewName, [&] {
                         try {
                           return GisTextFromCodePage(value.AsString(), GetOutCodePage(), CP_UTF8);
                         } catch (const Exception&) {
                           return std::string();
                         }
                       },
                       false);
        row += written;
      }
      endRow(row);
      ++written;
    });
    if (!aborted) unreadUpTo(std::numeric_limits<std::int32_t>::max());
    flush(true);
    // The header, then the objects.
    if (!aborted) {
      member = 0;
      mif = std::make_unique<TGIS_BufferedFileStream>(set.Temp(0), true, OnAfterRead, OnBeforeWrite);
      const std::string header = headerText();
      mif->Write(header.data(), std::int64_t(header.size()));
      std::string chunk(std::size_t(1) << 20, '\0');
      objects->Seek(0, soBeginning);
      for (std::int64_t left = objects->Size(); left > 0;) {
        const std::int64_t n = std::min(left, std::int64_t(chunk.size()));
        if (objects->Read(chunk.data(), n) != n)
          throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, GetMifFileName(), 0);
        mif->Write(chunk.data(), n);
        left -= n;
      }
    }
    dropObjects.Run();
    const std::vector<TGIS_TableReadings::TReading> turned =
        namesPage ? std::vector<TGIS_TableReadings::TReading>{}
                  : readings.Turned(MidTextReadsAsUtf8());
    if (!turned.empty()) {
      // The rows again, each such value as its UTF-8.
      member = 1;
      std::string rows(static_cast<std::size_t>(mid->Size()), '\0');
      mid->Seek(0, soBeginning);
      if (mid->Read(rows.data(), std::int64_t(rows.size())) != std::int64_t(rows.size()))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, GetMidFileName(), 0);
      std::string out;
      out.reserve(rows.size() + 64 * turned.size());
      std::size_t from = 0;
      for (const TGIS_TableReadings::TReading& r : turned) {
        out.append(rows, from, std::size_t(r.At) - from);
        out += MidText(r.Utf8);
        from = std::size_t(r.At) + std::size_t(r.Size);
      }
      out.append(rows, from, std::string::npos);
      mid.reset();
      mid = std::make_unique<TGIS_BufferedFileStream>(set.Temp(1), true, OnAfterRead, OnBeforeWrite);
      mid->Write(out.data(), std::int64_t(out.size()));
    }
    mif.reset();
    mid.reset();
  } catch (const EGIS_Exception&) {
    mif.reset();
    mid.reset();
    set.Abort();
    throw;
  } catch (const Exception&) {
    const int code = errno != 0 ? errno : EIO;
    mif.reset();
    mid.reset();
    set.Fail(member, code);
  }
  // A source without shapes gives a pair without objects where no pair
  // was; one that was stays as it was.
  if (aborted || (written == 0 && !sameFile && FileExists(GetMifFileName()))) {
    set.Abort();
    return;
  }
  set.Commit();
  if (keepsUnread) {
    objectTexts_ = std::move(nextObjectTexts);
    objectBytes_ = std::move(nextObjectBytes);
  }
}

void GisRegisterLayerMIF() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerMIF", MIF_DESCRIPTION,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerMIF>();
      });
}
