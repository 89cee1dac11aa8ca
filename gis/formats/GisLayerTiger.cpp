// TGIS_LayerTiger: the record decoders and the four passes of Open.
#include "gis/formats/GisLayerTiger.h"

#include <cerrno>
#include <map>
#include <memory>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisMappedFiles.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// Shared by the factory registration and by Open, which sets it as the layer's info text.
constexpr char TIGER_DESCRIPTION[] = "Census 2000 TIGER/Line (RT1)";

/// A decoding error of a record (the pass reports it with its file and line).
struct ETigerRecord {};

/// The fields of one line, taken column after column.
class T_record {
public:
  // The version is a class from SetVersion (0 to 5), not the raw version text.
  explicit T_record(std::uint8_t version) : version_(version) {}

  // Resets the column to 1, so a record object can decode another line.
  void Read(const std::string& line) {
    line_ = line;
    column_ = 1;
  }

  std::uint8_t Version() const { return version_; }

  /// The version class of a 4-character version text, or raises.
  static std::uint8_t SetVersion(const std::string& v) {
    // n stays -1 for any text that fails the checks, and -1 is in no range, so such text raises.
    // The digit check also rejects signs and spaces that TryStrToInt could accept.
    Integer n = -1;
    // The two halves swapped: "1002" gives 210.
    if (v.size() != 4 || !TryStrToInt(v.substr(2, 2) + v.substr(0, 2), n) ||
        v.find_first_not_of("0123456789") != std::string::npos)
      n = -1;
    // The tests run in this order, so every value above 306 is class 5. For example "0203" becomes
    // 302 and gives class 4, and "0003" becomes 300 and gives class 3.
    if (n > 306) return 5;
    if ((n >= 210 && n <= 301) || (n >= 305 && n <= 306)) return 3;
    if (n >= 302 && n <= 303) return 4;
    if (n >= 203 && n <= 205) return 2;
    if (n >= 103 && n <= 108) return 1;
    if (n >= 10 && n <= 11) return 0;
    throw EGIS_Exception("unsupported TIGER file version " + v);
  }

  // Columns count from 1. The column moves on by the full width even past the end of the line, so
  // the later fields of a short line come back empty rather than shifted. A field cut off by the
  // end of the line returns its partial text.
  std::string Take(int width) {
    const std::size_t from = std::size_t(column_ - 1);
    column_ += width;
    if (from >= line_.size()) return "";
    return line_.substr(from, std::size_t(width));
  }
  // A missing character raises rather than giving an empty value, so a line too short for a
  // one-character field is a decoding error.
  char TakeChar() {
    if (std::size_t(column_ - 1) >= line_.size()) throw ETigerRecord();
    return line_[std::size_t(column_++ - 1)];
  }
  std::string TakeText(int width) { return Trim(Take(width)); }
  // A blank field reads as 0. Any other text that is not an integer is a decoding error.
  std::int64_t TakeInteger(int width) {
    std::string t = Trim(Take(width));
    if (t.empty()) t = "0";
    Integer v = 0;
    if (!TryStrToInt(t, v)) throw ETigerRecord();
    return v;
  }
  // Any nonzero digit is true, and a blank is false.
  bool TakeFlag() {
    std::string t = Trim(Take(1));
    if (t.empty()) t = "0";
    Integer v = 0;
    if (!TryStrToInt(t, v)) throw ETigerRecord();
    return v != 0;
  }
  // The text is whole millionths of a degree: "-122123456" gives -122.123456. A dot-decimal parse
  // is tried first, then GisStrToFloat, and if that also fails the result is a decoding error.
  double TakeCoordinate(int width) {
    const std::string t = Trim(Take(width));
    double v = 0;
    if (t.empty() || !TryStrToFloat(t, v, GisDotFormatSettings())) {
      try {
        v = GisStrToFloat(t);
      } catch (const Exception&) {
        throw ETigerRecord();
      }
    }
    return v / 1000000.0;
  }
  // Ten columns for longitude and nine for latitude; the sign takes one of them.
  double TakeLongitude() { return TakeCoordinate(10); }
  /// The head of the records of a chain (RT2, RTZ): record type, version,
  /// chain identifier into `tlid`; returns the sequence number.
  std::int64_t TakeChainHead(std::string& tlid) {
    // The record type character and the four-column version are read only to move past them.
    TakeChar();
    TakeInteger(4);
    tlid = TakeText(10);
    return TakeInteger(3);
  }
  double TakeLatitude() { return TakeCoordinate(9); }

private:
  std::uint8_t version_;
  std::string line_;
  int column_ = 1;
};

/// One attribute of a complete chain: its field and how it is read.
enum class TTigerColumn { Text, Char, Integer, Flag };
// Width is the field's columns in the line; FieldWidth is the width of the layer field made from
// it.
struct TTigerField {
  const char* Name;
  const char* NameFp; // the name in classes 3 and 5, when it differs
  int Width;          // columns
  TTigerColumn Column;
  std::uint8_t FieldType;
  int FieldWidth;
};

// Entries follow the record's column order after the type and version. Decode reads them in
// sequence, so an entry's index here is its index in T_recordRT1::values.
constexpr TTigerField RT1_FIELDS[] = {
    {"TLID", nullptr, 10, TTigerColumn::Text, gisFieldTypeString, 10},
    {"SIDE1", nullptr, 1, TTigerColumn::Integer, gisFieldTypeNumber, 1},
    {"SOURCE", nullptr, 1, TTigerColumn::Char, gisFieldTypeString, 1},
    {"FEDIRP", nullptr, 2, TTigerColumn::Text, gisFieldTypeString, 2},
    {"FENAME", nullptr, 30, TTigerColumn::Text, gisFieldTypeString, 30},
    {"FETYPE", nullptr, 4, TTigerColumn::Text, gisFieldTypeString, 4},
    {"FEDIRS", nullptr, 2, TTigerColumn::Text, gisFieldTypeString, 2},
    {"CFCC", nullptr, 3, TTigerColumn::Text, gisFieldTypeString, 3},
    {"FRADDL", nullptr, 11, TTigerColumn::Text, gisFieldTypeString, 11},
    {"TOADDL", nullptr, 11, TTigerColumn::Text, gisFieldTypeString, 11},
    {"FRADDR", nullptr, 11, TTigerColumn::Text, gisFieldTypeString, 11},
    {"TOADDR", nullptr, 11, TTigerColumn::Text, gisFieldTypeString, 11},
    {"FRIADDL", nullptr, 1, TTigerColumn::Flag, gisFieldTypeBoolean, 1},
    {"TOIADDL", nullptr, 1, TTigerColumn::Flag, gisFieldTypeBoolean, 1},
    {"FRIADDR", nullptr, 1, TTigerColumn::Flag, gisFieldTypeBoolean, 1},
    {"TOIADDR", nullptr, 1, TTigerColumn::Flag, gisFieldTypeBoolean, 1},
    {"ZIPL", nullptr, 5, TTigerColumn::Text, gisFieldTypeString, 5},
    {"ZIPR", nullptr, 5, TTigerColumn::Text, gisFieldTypeString, 5},
    {"AIANHHL", "AIANHHFPL", 5, TTigerColumn::Integer, gisFieldTypeNumber, 5},
    {"AIANHHR", "AIANHHFPR", 5, TTigerColumn::Integer, gisFieldTypeNumber, 5},
    {"AIHHTLIL", nullptr, 1, TTigerColumn::Char, gisFieldTypeString, 1},
    {"AIHHTLIR", nullptr, 1, TTigerColumn::Char, gisFieldTypeString, 1},
    {"CENSUS1", nullptr, 1, TTigerColumn::Char, gisFieldTypeString, 1},
    {"CENSUS2", nullptr, 1, TTigerColumn::Char, gisFieldTypeString, 1},
    {"STATEL", nullptr, 2, TTigerColumn::Integer, gisFieldTypeNumber, 2},
    {"STATER", nullptr, 2, TTigerColumn::Integer, gisFieldTypeNumber, 2},
    {"COUNTYL", nullptr, 3, TTigerColumn::Integer, gisFieldTypeNumber, 3},
    {"COUNTYR", nullptr, 3, TTigerColumn::Integer, gisFieldTypeNumber, 3},
    {"COUSUBL", nullptr, 5, TTigerColumn::Text, gisFieldTypeString, 5},
    {"COUSUBR", nullptr, 5, TTigerColumn::Text, gisFieldTypeString, 5},
    {"SUBMCDL", nullptr, 5, TTigerColumn::Integer, gisFieldTypeNumber, 5},
    {"SUBMCDR", nullptr, 5, TTigerColumn::Integer, gisFieldTypeNumber, 5},
    // Text in classes 3 and 5, numbers in the others.
    {"PLACEL", nullptr, 5, TTigerColumn::Text, gisFieldTypeNumber, 5},
    {"PLACER", nullptr, 5, TTigerColumn::Text, gisFieldTypeNumber, 5},
    {"TRACTL", nullptr, 6, TTigerColumn::Integer, gisFieldTypeNumber, 6},
    {"TRACTR", nullptr, 6, TTigerColumn::Integer, gisFieldTypeNumber, 6},
    {"BLOCKL", nullptr, 4, TTigerColumn::Text, gisFieldTypeString, 4},
    {"BLOCKR", nullptr, 4, TTigerColumn::Text, gisFieldTypeString, 4},
};
// Indexes of PLACEL and PLACER in RT1_FIELDS; they must follow any change to that table.
constexpr int RT1_PLACEL = 32;
constexpr int RT1_PLACER = 33;

// Classes 3 and 5 use the NameFp names and make PLACEL and PLACER string fields.
bool IsFpClass(std::uint8_t version) {
  return version == 3 || version == 5;
}

/// A complete chain: its attribute values in field order and its end points.
class T_recordRT1 : public T_record {
public:
  using T_record::T_record;

  // There are 38 entries, so values holds 38 items.
  static constexpr int FieldCount = int(std::size(RT1_FIELDS));

  // Adds 42 fields: the 38 of the table plus four filled by joins. Apply sets fields by name, so
  // these names must match FieldName and Apply's literals.
  void AddFields(TGIS_LayerVector& layer) const {
    for (int i = 0; i < FieldCount; ++i) {
      const TTigerField& f = RT1_FIELDS[i];
      std::uint8_t type = f.FieldType;
      if ((i == RT1_PLACEL || i == RT1_PLACER) && IsFpClass(Version())) type = gisFieldTypeString;
      layer.AddField(FieldName(i), type, f.FieldWidth, 0);
    }
    for (const char* name : {"NAMEL", "NAMER"})
      layer.AddField(name, gisFieldTypeString, 60, 0);
    for (const char* name : {"ZIP4L", "ZIP4R"})
      layer.AddField(name, gisFieldTypeString, 4, 0);
  }

  // For example, entry 18 gives AIANHHFPL in class 3 and AIANHHL in class 1.
  std::string FieldName(int i) const {
    const TTigerField& f = RT1_FIELDS[i];
    return f.NameFp != nullptr && IsFpClass(Version()) ? f.NameFp : f.Name;
  }

  // Moves past the record type and version, reads the fields in table order, then the start
  // longitude and latitude and the end longitude and latitude.
  void Decode() {
    TakeChar();
    TakeInteger(4);
    for (int i = 0; i < FieldCount; ++i) {
      const TTigerField& f = RT1_FIELDS[i];
      switch (f.Column) {
      case TTigerColumn::Text:
        values[i] = Variant(TakeText(f.Width));
        break;
      case TTigerColumn::Char:
        // A blank column trims to an empty string.
        values[i] = Variant(Trim(std::string(1, TakeChar())));
        break;
      case TTigerColumn::Integer:
        values[i] = Variant(TakeInteger(f.Width));
        break;
      case TTigerColumn::Flag:
        values[i] = Variant(TakeFlag());
        break;
      }
    }
    start.X = TakeLongitude();
    start.Y = TakeLatitude();
    end.X = TakeLongitude();
    end.Y = TakeLatitude();
  }

  // The shape must already have a part. The two end points become its first two points.
  void Apply(TGIS_Shape& shape) const {
    for (int i = 0; i < FieldCount; ++i)
      shape.SetField(FieldName(i), values[i]);
    shape.SetField("NAMEL", Variant(namel));
    shape.SetField("NAMER", Variant(namer));
    shape.SetField("ZIP4L", Variant(zip4l));
    shape.SetField("ZIP4R", Variant(zip4r));
    shape.AddPoint(start);
    shape.AddPoint(end);
  }

  // The TLID is the key of the zip and chain maps. The place codes are trimmed text, looked up
  // against the trimmed codes of place records.
  std::string Tlid() const { return values[0].AsString(); }
  std::string PlaceL() const { return values[RT1_PLACEL].AsString(); }
  std::string PlaceR() const { return values[RT1_PLACER].AsString(); }

  Variant values[FieldCount];
  TGIS_Point start, end;
  std::string namel, namer, zip4l, zip4r;
};

// Up to ten shape points of one chain per record, ordered by the sequence number.
class T_recordRT2 : public T_record {
public:
  using T_record::T_record;

  void Decode() {
    sequence = TakeChainHead(tlid);
    for (TGIS_Point& p : points) {
      p.X = TakeLongitude();
      p.Y = TakeLatitude();
    }
  }

  /// The pairs in order, up to the first whose longitude is exactly 0.
  void Apply(TGIS_Shape& shape) const {
    for (const TGIS_Point& p : points) {
      if (p.X == 0) break;
      shape.AddPoint(p);
    }
  }

  std::string tlid;
  std::int64_t sequence = 0;
  TGIS_Point points[10];
};

struct TPlace {
  std::string Column; // columns 11-14
  std::string Name;
};

class T_recordRTC : public T_record {
public:
  using T_record::T_record;

  /// False when the version class has no decoder for place records.
  bool Decode() {
    // Only classes 1, 3 and 5 have a layout here; place records of other classes are ignored.
    const std::uint8_t v = Version();
    if (v != 1 && v != 3 && v != 5) return false;
    TakeChar();
    TakeInteger(4);
    // The skipped columns are read only to move past them; classes 3 and 5 have ten more columns
    // before the name.
    Take(2);
    Take(3);
    place.Column = TakeText(4);
    code = TakeText(5);
    Take(2);
    Take(3);
    // Only entity 'P' records are kept by PlacesLine.
    entity = TakeChar();
    Take(27);
    if (v != 1) Take(10);
    place.Name = TakeText(60);
    return true;
  }

  std::string code;
  char entity = ' ';
  TPlace place;
};

struct TZip {
  std::int64_t Left = 0, Right = 0;
};

class T_recordRTZ : public T_record {
public:
  using T_record::T_record;

  // Two ZIP+4 values, left then right, four columns each.
  void Decode() {
    TakeChainHead(tlid);
    zip.Left = TakeInteger(4);
    zip.Right = TakeInteger(4);
  }

  std::string tlid;
  TZip zip;
};

// A blank column reads as 0 and gives an empty text.
std::string ZipText(std::int64_t v) {
  return v != 0 ? IntToStr(v) : std::string();
}

} // namespace

// Holds the state shared by the four passes: the places and zips found first, the chains they are
// joined to, and progress counters.
class TGIS_LayerTiger::TReader {
public:
  explicit TReader(TGIS_LayerTiger& layer) : layer_(layer) {}

  /// False when the viewer's busy callback aborted the open.
  bool Run() {
    // Used only to name a missing file in the error.
    const std::string base = GisPathWithoutExt(layer_.path_);
    // The set's files, the ".rt1" first; companions are found in any letter case.
    files_[0] = layer_.path_;
    const char* extensions[] = {".rt1", ".rt2", ".rtc", ".rtz"};
    std::string version;
    for (int i = 0; i < 4; ++i) {
      // A missing companion raises with ENOENT and the path expected from the ".rt1" name.
      if (i > 0) files_[i] = GisFindCompanionFile(layer_.path_, extensions[i]);
      if (files_[i].empty() || !FileExists(files_[i]))
        throw EGIS_Exception(GIS_RS_ERR_FILEMAPPING,
                             files_[i].empty() ? base + extensions[i] : files_[i], ENOENT);
      // Each file is opened once here only for its size; total_ is the progress range.
      TGIS_MappedStream probe(files_[i], false);
      total_ += probe.Size();
      if (i == 0) {
        // The version follows the record type character on the first line: a line beginning
        // "10003" gives "0003".
        const std::string head = probe.ReadLine(5);
        if (head.size() > 1) version = head.substr(1);
      }
    }
    if (version.size() > 4) version.resize(4);
    version_ = version;

    TGIS_Viewer* viewer = layer_.viewer_;
    // BusyPrepare is matched by BusyRelease in done, which also runs when a pass raises.
    if (viewer != nullptr) viewer->BusyPrepare(&layer_);
    auto done = ScopeExit([&] {
      // Shapes loaded from the files are not edits, so the layer is marked unmodified and stored.
      layer_.modified_ = false;
      layer_.MarkStored();
      if (viewer != nullptr) viewer->BusyRelease(&layer_);
    });
    // The order is required. Places (".rtc") and zips (".rtz") are read before the chains
    // (".rt1"), so ChainLine can join names and zips. Chains are read before the points (".rt2"),
    // because PointsLine finds its chain by TLID. An aborted pass stops the later ones.
    const bool complete =
        Pass(2, [&] { return PlacesLine(); }) && Pass(3, [&] { return ZipLine(); }) &&
        Pass(0, [&] { return ChainLine(); }) && Pass(1, [&] { return PointsLine(); });
    // The last chain extended by ".rt2" gets its end point back, even after an abort.
    FinishChain();
    done.Run();
    return complete;
  }

private:
  /// One pass over file `index`; false when aborted.
  template <class Body> bool Pass(int index, Body&& body) {
    // file_ and lines_ name the place of an error.
    file_ = index;
    lines_ = 0;
    if (versionClass_ < 0) {
      try {
        versionClass_ = T_record::SetVersion(version_);
      } catch (const Exception&) {
        Fail();
      }
    }
    try {
      stream_ = std::make_unique<TGIS_MappedStream>(files_[index], false, layer_.OnAfterRead,
                                                    layer_.OnBeforeWrite);
      // Fields are added only when the version class is known, at the start of the ".rt1" pass.
      if (index == 0) T_recordRT1(std::uint8_t(versionClass_)).AddFields(layer_);
      while (!stream_->Eof()) {
        stream_->ReadLine(line_, 0);
        ++lines_;
        const bool shake = body();
        if (shake && lines_ % 1000 == 1 && Shake()) {
          // On abort the stream is released and Run skips the remaining passes.
          stream_.reset();
          return false;
        }
      }
    } catch (const ETigerRecord&) {
      // lines_ was counted before the body ran, so the error names the failing line.
      Fail();
    } catch (const Exception&) {
      Fail();
    }
    // Finished files add their full size, so progress keeps growing across passes.
    done_ += stream_->Size();
    stream_.reset();
    return true;
  }

  // The open chain is finished before raising, so no shape is left locked.
  [[noreturn]] void Fail() {
    stream_.reset();
    FinishChain();
    throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT, files_[file_], int(lines_));
  }

  // Position is finished files plus the offset in the current one, both in KiB. For example, 3 MiB
  // done of 8 MiB gives 3072 of 8192.
  bool Shake() {
    TGIS_Viewer* viewer = layer_.viewer_;
    if (viewer == nullptr) return false;
    bool abort = false;
    // Positions in KiB over the four files.
    viewer->BusyShake(&layer_, int((done_ + stream_->Seek(0, 1)) >> 10), int(total_ >> 10), abort);
    return abort;
  }

  // Only place entities with a code are kept. A repeated code is replaced by a record whose Column
  // is empty or sorts after the stored one; for example, a stored "1990" is replaced by "2000".
  bool PlacesLine() {
    T_recordRTC rec{std::uint8_t(versionClass_)};
    rec.Read(line_);
    if (!rec.Decode()) return true;
    if (rec.code.empty() || rec.entity != 'P') return true;
    auto it = places_.find(rec.code);
    if (it == places_.end())
      places_.emplace(rec.code, rec.place);
    else if (rec.place.Column.empty() || it->second.Column < rec.place.Column)
      it->second = rec.place;
    return true;
  }

  bool ZipLine() {
    T_recordRTZ rec{std::uint8_t(versionClass_)};
    rec.Read(line_);
    rec.Decode();
    // The two values are kept as numbers and turned to text by ChainLine.
    zips_.emplace(rec.tlid, rec.zip); // the first record of a chain wins
    return true;
  }

  // An unknown place code gives an empty name, and a TLID without a zip record leaves both ZIP4
  // values empty.
  bool ChainLine() {
    T_recordRT1 rec{std::uint8_t(versionClass_)};
    rec.Read(line_);
    rec.Decode();
    auto name = [&](const std::string& code) {
      auto it = places_.find(code);
      return it == places_.end() ? std::string() : it->second.Name;
    };
    rec.namel = name(rec.PlaceL());
    rec.namer = name(rec.PlaceR());
    auto zip = zips_.find(rec.Tlid());
    if (zip != zips_.end()) {
      rec.zip4l = ZipText(zip->second.Left);
      rec.zip4r = ZipText(zip->second.Right);
    }
    // A shape that cannot be created stops the open as a decoding error of this line.
    TGIS_Shape* shape = layer_.CreateShape(gisShapeTypeArc);
    if (shape == nullptr) throw ETigerRecord();
    // The shape is locked while it is filled; the guard unlocks it even when Apply raises.
    shape->Lock(2);
    {
      auto unlock = ScopeExit([&] { shape->Unlock(); });
      shape->AddPart();
      rec.Apply(*shape);
    }
    chains_.emplace(rec.Tlid(), shape); // a repeated chain id keeps its first shape
    return true;
  }

  // A record with sequence 1 starts a chain. The chain is rebuilt as its start point followed by
  // the points of each record, and FinishChain then appends the saved end point. An RT1 from A to
  // B with records of 10 and 3 points becomes A, the 13 points, then B.
  bool PointsLine() {
    T_recordRT2 rec{std::uint8_t(versionClass_)};
    rec.Read(line_);
    rec.Decode();
    const bool start = rec.sequence == 1;
    if (start) {
      FinishChain();
      auto it = chains_.find(rec.tlid);
      // Shape points for a TLID with no chain are a decoding error.
      if (it == chains_.end()) throw ETigerRecord();
      TGIS_Shape* shape = it->second;
      const TGIS_Point first = shape->GetPoint(0, 0);
      // The end point is saved before Reset clears the shape; a one-point shape reuses its start.
      savedEnd_ = shape->GetPartSize(0) > 1 ? shape->GetPoint(0, 1) : first;
      shape->Lock(2);
      current_ = shape;
      shape->Reset();
      shape->AddPart();
      shape->AddPoint(first);
    }
    // A continuation record before any sequence-1 record is a decoding error.
    if (current_ == nullptr) throw ETigerRecord();
    rec.Apply(*current_);
    // Progress may be checked only at a chain's start.
    return start;
  }

  /// The chain being extended gets its end point back.
  void FinishChain() {
    // current_ is cleared before the point is added, so a second call adds nothing.
    if (current_ == nullptr) return;
    TGIS_Shape* shape = current_;
    current_ = nullptr;
    shape->AddPoint(savedEnd_);
    shape->Unlock();
  }

  TGIS_LayerTiger& layer_;
  std::string files_[4];
  std::string version_;
  // -1 until the first pass resolves it.
  int versionClass_ = -1;
  std::int64_t total_ = 0, done_ = 0;
  int file_ = 0;
  std::int64_t lines_ = 0;
  std::string line_;
  std::unique_ptr<TGIS_MappedStream> stream_;
  std::map<std::string, TPlace> places_;
  std::map<std::string, TZip> zips_;
  // The shapes belong to the layer; these entries only find them again by TLID.
  std::map<std::string, TGIS_Shape*> chains_;
  TGIS_Shape* current_ = nullptr;
  TGIS_Point savedEnd_;
};

TGIS_LayerTiger::TGIS_LayerTiger() {
  // All four files are read at Open into shapes of the layer.
  capabilities_ = GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_READS_WHOLE;
}

TGIS_LayerTiger::~TGIS_LayerTiger() = default;

void TGIS_LayerTiger::Open() {
  TGIS_LayerVector::Open();
  // With no path the layer opens empty.
  if (path_.empty()) return;
  TReader reader(*this);
  // After an abort, the shapes created so far stay in the layer, but no open time or info text is
  // set.
  if (!reader.Run()) return;
  if (FileExists(path_)) openTime_ = GisFileAge(path_);
  SetInfoText(TIGER_DESCRIPTION);
}

void GisRegisterLayerTiger() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerTiger", TIGER_DESCRIPTION,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerTiger>();
      });
}
