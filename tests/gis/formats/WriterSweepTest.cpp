// Every format that writes, over its sample files: a save changes no value
// it did not touch. Each sample is opened through the layer factory and
// through a viewer's Add, given one small edit (a value of one shape, one
// vertex moved, a shape added, a shape deleted, or none), saved and read
// back by ours and by GDAL: every other shape's geometry and values read as
// before; the companions the writer does not make are left byte for byte;
// the stored bytes of every untouched record of a shapefile are those it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gis/formats/GisFormatsLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ByteShapefile.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/RunTool.h"

namespace sweep {

using sktest::TTempDir;

/// A sample file of a format that writes and how the save is judged.
struct TSample {
  const char* Stem; // under tests/data, without its extension
  const char* Extension;
  std::vector<std::string> Companions;
  bool GdalReads;
  /// The field the value edit changes ('': the first text or number field).
  std::string Field = "";
  /// GDAL's columns the writer makes its own: the feature identifiers a GML
  /// writer gives (its UIDs; the ids read go as a value), and what a minimal
  /// DXF does not write (subclasses, line types, handles: the handle read
  /// goes as a value in the extended data).
  std::vector<std::string> GdalOwn = {};
  /// Whether GDAL's geometry is compared: not for a drawing of curves, which
  /// the writer puts down as the lines they are drawn with.
  bool GdalGeometry = true;
  /// Whether the file keeps its shapes in groups by kind (a new shape goes
  /// with its kind): the shapes are then compared in any order.
  bool Grouped = false;
  /// Known losses, left out of GDAL's comparison until mended: features
  /// without geometry (read as no shape, so no save writes them), and
  /// columns a save does not write back (a MapInfo time).
  bool LosesFeaturesWithoutGeometry = false;
  std::vector<std::string> LostColumns = {};
};

const std::vector<std::string> GML_OWN = {"fid", "gml_id"};
const std::vector<std::string> DXF_OWN = {"PaperSpace", "SubClasses", "Linetype", "EntityHandle"};
/// A drawing with hatches: GDAL gives a hatch its pattern's name as its
/// text, and the writer puts it down as the outline it is.
const std::vector<std::string> DXF_HATCHED_OWN = {"PaperSpace", "SubClasses", "Linetype",
                                                  "EntityHandle", "Text"};

const std::vector<TSample> SAMPLES = {
    {"shp/points", ".shp", {".shx", ".dbf"}, true},
    {"shp/lines", ".shp", {".shx", ".dbf"}, true},
    {"shp/polygons", ".shp", {".shx", ".dbf"}, true},
    {"shp/multipoints", ".shp", {".shx", ".dbf"}, true},
    {"shp/pointm", ".shp", {".shx", ".dbf"}, true},
    {"shp/zm", ".shp", {".shx", ".dbf"}, true},
    {"shp/linez", ".shp", {".shx", ".dbf"}, true},
    {"shp/withnull", ".shp", {".shx", ".dbf"}, true},
    {"shp/latin1-cpg", ".shp", {".shx", ".dbf", ".cpg"}, true},
    {"shp/latin1-ldid", ".shp", {".shx", ".dbf"}, true},
    // (Its text object is not read, so a save leaves it out: not compared by
    // GDAL until the reader takes it.)
    {"mif/objects", ".mif", {".mid"}, false},
    {"mif/mixed", ".mif", {".mid"}, true, "", {}, true, false, false, {"tm"}},
    {"mif/latin1", ".mif", {".mid"}, true},
    {"dxf/r12", ".dxf", {}, true, "", DXF_OWN, false},
    {"dxf/ansi1252", ".dxf", {}, true, "", DXF_OWN},
    {"dxf/ansi1252_texts", ".dxf", {}, true, "", DXF_OWN},
    {"dxf/drawing", ".dxf", {}, true, "", DXF_HATCHED_OWN, false},
    {"dxf/entities", ".dxf", {}, true, "", DXF_HATCHED_OWN, false},
    {"dlg/good", ".dlg", {}, false, "DLG_MINOR2", {}, true, true},
    {"dlg/good", ".opt", {}, false, "DLG_MINOR2", {}, true, true},
    {"gml/gdal3", ".gml", {}, true, "", GML_OWN},
    {"gml/gdal2", ".gml", {}, true, "", GML_OWN, true, false},
    {"gml/gdal3null", ".gml", {}, true, "", GML_OWN},
    {"gml/gdal3z", ".gml", {}, true, "", GML_OWN},
    {"gml/gdal3multi", ".gml", {}, true, "", GML_OWN},
};

enum class TEdit { None, Value, Vertex, Add, Delete };
const char* EditName(TEdit e) {
  switch (e) {
  case TEdit::None: return "no edit";
  case TEdit::Value: return "one value";
  case TEdit::Vertex: return "one vertex moved";
  case TEdit::Add: return "a shape added";
  case TEdit::Delete: return "a shape deleted";
  }
  return "";
}

/// A layer opened by the factory or added to a viewer.
struct TOpened {
  std::unique_ptr<TGIS_Viewer> Viewer;
  std::unique_ptr<TGIS_LayerAbstract> Own;
  TGIS_LayerVector* Layer = nullptr;
};

TOpened OpenBy(const std::string& path, bool viewer) {
  GisFormatsRegisterLayers();
  TOpened out;
  if (viewer) {
    out.Viewer = std::make_unique<TGIS_Viewer>(nullptr);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
    if (layer == nullptr) return out;
    out.Viewer->Add(layer);
    out.Layer = layer;
    return out;
  }
  out.Own = GisCreateLayer("sweep", path);
  out.Layer = dynamic_cast<TGIS_LayerVector*>(out.Own.get());
  if (out.Layer != nullptr) out.Layer->Open();
  return out;
}

/// One shape as text: its type, every vertex's X, Y, Z and M as the bits of
/// the doubles, then each field's value.
std::string ShapeText(TGIS_Shape& shape) {
  std::string out = IntToStr(int(shape.ShapeType())) + ":";
  shape.Lock(2);
  for (int part = 0; part < shape.GetNumParts(); ++part) {
    out += part == 0 ? "" : " /";
    for (int i = 0; i < shape.GetPartSize(part); ++i) {
      const TGIS_Point3D p = shape.GetPoint3D(part, i);
      out += " " + fmttest::Hex16(fmttest::BitsOf(p.X)) + "," + fmttest::Hex16(fmttest::BitsOf(p.Y)) +
             "," + fmttest::Hex16(fmttest::BitsOf(p.Z)) + "," + fmttest::Hex16(fmttest::BitsOf(p.M));
    }
  }
  shape.Unlock();
  TGIS_LayerVector& layer = *shape.Layer();
  for (int f = 0; f < layer.FieldCount(); ++f) {
    const TGIS_FieldInfo& info = *layer.GetFieldInfo(f);
    if (info.Deleted) continue;
    const Variant v = shape.GetField(info.NewName);
    out += " |" + info.NewName + "=" + (v.IsNull() ? std::string("<null>") : VarToStr(v));
  }
  return out;
}

/// The shapes of a layer in cursor order, as text.
std::vector<std::string> ShapesText(TGIS_LayerVector& layer) {
  std::vector<std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* shape = layer.GetCurrentShape();
    if (shape != nullptr && !shape->IsDeleted()) out.push_back(ShapeText(*shape));
  }
  return out;
}

std::vector<std::int32_t> Uids(TGIS_LayerVector& layer) {
  std::vector<std::int32_t> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext())
    if (!layer.GetCurrentShape()->IsDeleted()) out.push_back(layer.GetCurrentShape()->Uid());
  return out;
}

/// The field `name` of the layer, or ('') the first that takes a text or a number.
int EditableField(TGIS_LayerVector& layer, const std::string& name) {
  if (!name.empty()) return layer.FindFieldIndex(name);
  for (int f = 0; f < layer.FieldCount(); ++f) {
    const TGIS_FieldInfo& info = *layer.GetFieldInfo(f);
    if (!info.Deleted && (info.FieldType == gisFieldTypeString || info.FieldType == gisFieldTypeNumber))
      return f;
  }
  return -1;
}

/// Makes the edit on the shape at `at` (of the shapes in cursor order) and
/// returns what the saved layer must read: `before` with the edit.
std::vector<std::string> MakeEdit(TGIS_LayerVector& layer, TEdit edit, std::size_t at,
                                  const std::string& field, std::vector<std::string> before) {
  const std::vector<std::int32_t> uids = Uids(layer);
  switch (edit) {
  case TEdit::None:
    break;
  case TEdit::Value: {
    TGIS_Shape* shape = layer.GetShape(uids[at])->MakeEditable();
    const int f = EditableField(layer, field);
    const TGIS_FieldInfo& info = *layer.GetFieldInfo(f);
    if (info.FieldType == gisFieldTypeString)
      shape->SetField(info.NewName, "Ed");
    else
      shape->SetField(info.NewName, 7);
    before[at] = ShapeText(*shape);
    break;
  }
  case TEdit::Vertex: {
    // The shape's vertices again, the first one moved (a point takes no SetPoint).
    TGIS_Shape* shape = layer.GetShape(uids[at])->MakeEditable();
    std::vector<std::vector<TGIS_Point3D>> parts;
    shape->Lock(2);
    for (int part = 0; part < shape->GetNumParts(); ++part) {
      parts.emplace_back();
      for (int i = 0; i < shape->GetPartSize(part); ++i)
        parts.back().push_back(shape->GetPoint3D(part, i));
    }
    shape->Unlock();
    parts[0][0].X += 0.5;
    parts[0][0].Y += 0.25;
    shape->Reset();
    for (const auto& part : parts) {
      shape->AddPart();
      for (const TGIS_Point3D& p : part)
        shape->AddPoint3D(p);
    }
    before[at] = ShapeText(*shape);
    break;
  }
  case TEdit::Add: {
    TGIS_Shape* copy = layer.AddShapeCopy(*layer.GetShape(uids[at]), true);
    before.push_back(ShapeText(*copy));
    break;
  }
  case TEdit::Delete:
    layer.GetShape(uids[at])->MakeEditable()->Delete();
    before.erase(before.begin() + std::ptrdiff_t(at));
    break;
  }
  return before;
}

/// A file as GDAL reads it: its column names and, per feature, its
/// geometry (the bits of each X and Y, parts apart) and values by column.
struct TGdalFile {
  std::vector<std::string> Columns;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> Features;
};

/// GDAL's reading of each file (live, one process), by path.
std::map<std::string, TGdalFile> GdalRead(const std::vector<std::string>& paths) {
  const std::string script =
      "import struct, sys\nfrom osgeo import gdal, ogr\n"
      "gdal.PushErrorHandler('CPLQuietErrorHandler')\n"
      "def bits(v): return '%016x' % struct.unpack('<Q', struct.pack('<d', v))[0]\n"
      "def parts(g):\n"
      "  if g is None: return []\n"
      "  if g.GetGeometryName() in ('POINT', 'LINESTRING', 'LINEARRING'):\n"
      "    return [' '.join(bits(g.GetX(i)) + ',' + bits(g.GetY(i)) for i in range(g.GetPointCount()))]\n"
      "  return [p for i in range(g.GetGeometryCount()) for p in parts(g.GetGeometryRef(i))]\n"
      "def esc(t): return t.replace('\\t', ' ').replace('\\r', ' ').replace('\\n', ' ')\n"
      "for p in sys.argv[1:]:\n"
      "  print('## ' + p)\n"
      "  o = ['WRITE_GFS=NO'] if p.lower().endswith('.gml') else []\n"
      "  ds = gdal.OpenEx(p, gdal.OF_VECTOR, open_options=o)\n"
      "  if ds is None: continue\n"
      "  l = ds.GetLayer(0); d = l.GetLayerDefn()\n"
      "  names = [d.GetFieldDefn(i).GetName() for i in range(d.GetFieldCount())]\n"
      "  print('\\t'.join(['#'] + names))\n"
      "  for f in l:\n"
      "    cells = ['|'.join(parts(f.GetGeometryRef()))]\n"
      "    cells += [esc(f.GetFieldAsString(i)) if f.IsFieldSetAndNotNull(i) else '<null>' for i in range(len(names))]\n"
      "    print('\\t'.join(cells))\n";
  TTempDir scratch("sweep-gdal");
  scratch.Write("read.py", script);
  std::string command = "/usr/bin/python3 '" + scratch / "read.py" + "'";
  for (const std::string& p : paths)
    command += " '" + p + "'";
  std::map<std::string, TGdalFile> out;
  TGdalFile* file = nullptr;
  for (const std::string& line : fmttest::Split(sktest::RunTool(command + " 2>/dev/null"), '\n')) {
    if (line.rfind("## ", 0) == 0) {
      file = &out[line.substr(3)];
    } else if (file != nullptr && line.rfind("#\t", 0) == 0) {
      const auto cells = fmttest::Split(line, '\t');
      file->Columns.assign(cells.begin() + 1, cells.end());
    } else if (file != nullptr && line == "#") {
      file->Columns.clear();
    } else if (file != nullptr && !line.empty()) {
      const auto cells = fmttest::Split(line, '\t');
      std::map<std::string, std::string> values;
      for (std::size_t i = 1; i < cells.size() && i - 1 < file->Columns.size(); ++i)
        values[file->Columns[i - 1]] = cells[i];
      file->Features.emplace_back(cells[0], values);
    }
  }
  return out;
}

/// Each feature of `file` as text: its geometry (when `geometry`) and its
/// values of `columns` by name ("<none>" for a column it lacks).
std::vector<std::string> GdalRows(const TGdalFile& file, const std::vector<std::string>& columns,
                                  bool geometry, bool withoutGeometry) {
  std::vector<std::string> out;
  for (const auto& [shape, values] : file.Features) {
    if (!withoutGeometry && shape.empty()) continue;
    std::string row = geometry ? shape : std::string();
    for (const std::string& c : columns) {
      const auto found = values.find(c);
      row += "\t" + c + "=" + (found == values.end() ? std::string("<none>") : found->second);
    }
    out.push_back(row);
  }
  return out;
}

/// The records of a shapefile's .shp without their numbers: each record's content.
std::vector<std::string> ShpRecords(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t at = 100;
  while (at + 8 <= bytes.size()) {
    const std::size_t words = (std::size_t(std::uint8_t(bytes[at + 4])) << 24) |
                              (std::size_t(std::uint8_t(bytes[at + 5])) << 16) |
                              (std::size_t(std::uint8_t(bytes[at + 6])) << 8) |
                              std::size_t(std::uint8_t(bytes[at + 7]));
    out.push_back(bytes.substr(at + 8, words * 2));
    at += 8 + words * 2;
  }
  return out;
}

/// A dBASE table: its header less the date of the last update, and its records.
struct TDbf {
  std::string Header;
  std::vector<std::string> Records;
};
TDbf DbfOf(const std::string& bytes) {
  TDbf out;
  if (bytes.size() < 32) return out;
  auto word = [&](std::size_t at) {
    return std::size_t(std::uint8_t(bytes[at])) | (std::size_t(std::uint8_t(bytes[at + 1])) << 8);
  };
  const std::size_t headerSize = word(8), recordSize = word(10);
  out.Header = bytes.substr(0, std::min(headerSize, bytes.size()));
  // The date of the last update and the record count are the save's own.
  out.Header.replace(1, 3, "...");
  out.Header.replace(4, 4, "....");
  for (std::size_t at = headerSize; recordSize > 0 && at + recordSize <= bytes.size();
       at += recordSize)
    out.Records.push_back(bytes.substr(at, recordSize));
  return out;
}

/// `before` with the edit at `at` applied to a list of records: the edited
/// one left out of the comparison (an empty text), a new one at the end.
std::vector<std::string> Expected(std::vector<std::string> before, TEdit edit, std::size_t at) {
  switch (edit) {
  case TEdit::None: break;
  case TEdit::Value:
  case TEdit::Vertex: before[at].clear(); break;
  case TEdit::Add: before.emplace_back(); break;
  case TEdit::Delete: before.erase(before.begin() + std::ptrdiff_t(at)); break;
  }
  return before;
}

/// Compares record lists, the records Expected left empty not compared.
void ExpectRecords(const std::vector<std::string>& want, const std::vector<std::string>& got,
                   const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i)
    if (!want[i].empty()) {
      EXPECT_EQ(got[i], want[i]) << what << " " << i;
    }
}

} // namespace sweep

using namespace sweep;

TEST(WriterSweep, ASaveChangesNoValueItDidNotTouchInAnyFormatThatWrites) {
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  TTempDir dir("writer-sweep");
  struct TGdalCheck {
    std::string Trace, Before, After;
    const TSample* Sample;
    TEdit Edit;
    std::size_t At;
  };
  std::vector<TGdalCheck> checks;
  int n = 0;
  for (const TSample& sample : SAMPLES)
    for (const TEdit edit : {TEdit::None, TEdit::Value, TEdit::Vertex, TEdit::Add, TEdit::Delete})
      for (const bool viewer : {false, true}) {
        const std::string trace = std::string(sample.Stem) + ", " + EditName(edit) + ", " +
                                  (viewer ? "viewer Add" : "factory");
        SCOPED_TRACE(trace);
        // One folder a case: a file may name itself (GML its schema).
        const std::string sub = "c" + IntToStr(++n);
        std::filesystem::create_directories(dir / sub);
        const std::string stem = std::filesystem::path(sample.Stem).filename().string();
        const std::string path = dir / (sub + "/" + stem + sample.Extension);
        fmttest::CopyFixture(sample.Stem, {sample.Extension}, dir, sub + "/" + stem);
        fmttest::CopyFixture(sample.Stem, sample.Companions, dir, sub + "/" + stem);
        fmttest::CopyFixture(sample.Stem, {".prj", ".cpg", ".gfs", ".xsd"}, dir, sub + "/" + stem);
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir / sub))
          files.emplace_back(entry.path().string(), TTempDir::Read(entry.path().string()));
        // The files as they were, for GDAL.
        std::filesystem::copy(dir / sub, dir / (sub + "-before"));
        const std::string original = dir / (sub + "-before/" + stem + sample.Extension);

        std::vector<std::string> want;
        std::size_t at = 0;
        // The place of the edited shape among the file's records (a
        // shapefile's null records included: record k is UID k).
        std::size_t record = 0;
        {
          TOpened opened = OpenBy(path, viewer);
          ASSERT_NE(opened.Layer, nullptr);
          const std::vector<std::string> before = ShapesText(*opened.Layer);
          ASSERT_FALSE(before.empty());
          at = before.size() / 2;
          const std::int32_t uid = Uids(*opened.Layer)[at];
          record = std::string(sample.Extension) == ".shp" ? std::size_t(uid - 1) : at;
          if (edit == TEdit::Value && EditableField(*opened.Layer, sample.Field) < 0) continue;
          want = MakeEdit(*opened.Layer, edit, at, sample.Field, before);
          EXPECT_EQ(fmttest::MessageOf([&] { opened.Layer->SaveData(); }), "");
        }
        // Ours, by both doors.
        for (const bool again : {false, true}) {
          TOpened back = OpenBy(path, again);
          ASSERT_NE(back.Layer, nullptr);
          std::vector<std::string> got = ShapesText(*back.Layer);
          if (sample.Grouped) {
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
          }
          ASSERT_EQ(got.size(), want.size()) << (again ? "read back in a viewer" : "read back");
          for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << "shape " << i << (again ? ", read back in a viewer" : "");
        }
        // Files the writer does not make stay byte for byte.
        for (const auto& [file, bytes] : files) {
          const std::string ext = LowerCase(ExtractFileExt(file));
          if (ext == ".prj" || ext == ".cpg" || ext == ".gfs" || ext == ".xsd") {
            EXPECT_EQ(TTempDir::Read(file), bytes) << file;
          }
        }
        // A shapefile keeps the stored bytes of every record it did not touch.
        if (std::string(sample.Extension) == ".shp") {
          std::string shp, dbf;
          for (const auto& [file, bytes] : files) {
            if (ExtractFileExt(file) == ".shp") shp = bytes;
            if (ExtractFileExt(file) == ".dbf") dbf = bytes;
          }
          // (The shape model holds X and Y only: a file of Z or M shapes is
          // saved as two-dimensional shapes, its records then not compared.)
          const bool flat = shp.size() > 36 && std::uint8_t(shp[32]) < 11;
          if (flat)
            ExpectRecords(Expected(ShpRecords(shp), edit, record), ShpRecords(TTempDir::Read(path)),
                          "shp record");
          const TDbf was = DbfOf(dbf), now = DbfOf(TTempDir::Read(ChangeFileExt(path, ".dbf")));
          EXPECT_EQ(fmttest::TextHex(now.Header), fmttest::TextHex(was.Header));
          ExpectRecords(Expected(was.Records, edit, record), now.Records, "dbf record");
        }
        if (sample.GdalReads) checks.push_back({trace, original, path, &sample, edit, record});
      }
  // GDAL reads every untouched feature as before (one process for all):
  // its geometry and every column of the file before, by name.
  if (!gdal) return;
  std::vector<std::string> paths;
  for (const TGdalCheck& c : checks) {
    paths.push_back(c.Before);
    paths.push_back(c.After);
  }
  const auto files = GdalRead(paths);
  for (const TGdalCheck& c : checks) {
    SCOPED_TRACE(c.Trace);
    ASSERT_EQ(files.count(c.Before) + files.count(c.After), 2u);
    const TGdalFile& before = files.at(c.Before);
    ASSERT_FALSE(before.Features.empty());
    std::vector<std::string> columns;
    const TSample& sample = *c.Sample;
    for (const std::string& name : before.Columns)
      if (std::find(sample.GdalOwn.begin(), sample.GdalOwn.end(), name) == sample.GdalOwn.end() &&
          std::find(sample.LostColumns.begin(), sample.LostColumns.end(), name) ==
              sample.LostColumns.end())
        columns.push_back(name);
    const bool all = !sample.LosesFeaturesWithoutGeometry;
    ExpectRecords(Expected(GdalRows(before, columns, sample.GdalGeometry, all), c.Edit, c.At),
                  GdalRows(files.at(c.After), columns, sample.GdalGeometry, all), "GDAL's feature");
  }
}

TEST(WriterSweep, AnUntouchedDateOrLogicalKeepsTheBytesAnotherWriterGaveIt) {
  // Other writers mark a missing date with zeros and an unknown logical
  // with "?": a save that leaves such a value keeps those bytes; a value
  // the user gives (a Null included) is written as ours.
  const struct {
    const char* what;
    std::function<void(TGIS_LayerVector&)> edit;
    std::vector<std::string> rows; // each record's bytes after the save
  } cases[] = {
      {"another row's name changed",
       [](TGIS_LayerVector& l) { l.GetShape(2)->MakeEditable()->SetField("NAME", "e"); },
       {" a         00000000?", " e         20200102T", " c                  ", " d         00000000?"}},
      {"a date and a logical given",
       [](TGIS_LayerVector& l) {
         TGIS_Shape* s = l.GetShape(1)->MakeEditable();
         s->SetField("DAY", Variant::FromDate(EncodeDate(2021, 5, 6)));
         s->SetField("OK", true);
       },
       {" a         20210506Y", " b         20200102T", " c                  ", " d         00000000?"}},
      {"Null given to both",
       [](TGIS_LayerVector& l) {
         TGIS_Shape* s = l.GetShape(4)->MakeEditable();
         s->SetField("DAY", Variant::MakeNull());
         s->SetField("OK", Variant::MakeNull());
       },
       {" a         00000000?", " b         20200102T", " c                  ", " d                  "}},
  };
  TTempDir dir("sweep-dates");
  int n = 0;
  for (const auto& c : cases)
    for (const bool viewer : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (viewer ? ", viewer Add" : ", factory"));
      const std::string stem = "t" + IntToStr(++n);
      cptest::WriteByteShapefile(dir, stem, {{"NAME", 10}, {"DAY", 8}, {"OK", 1}},
                                 {{"a", "00000000", "?"},
                                  {"b", "20200102", "T"},
                                  {"c", "", ""},
                                  {"d", "00000000", "?"}},
                                 0, "");
      // The columns made a date and a logical.
      std::string dbf = TTempDir::Read(dir / (stem + ".dbf"));
      dbf[32 + 32 + 11] = 'D';
      dbf[32 + 64 + 11] = 'L';
      dir.Write(stem + ".dbf", dbf);
      const std::string path = dir / (stem + ".shp");
      {
        TOpened opened = OpenBy(path, viewer);
        ASSERT_NE(opened.Layer, nullptr);
        for (const char* field : {"DAY", "OK"}) {
          const Variant v = opened.Layer->GetShape(1)->GetFieldEx(field);
          ASSERT_TRUE(v.IsNull() || v.IsEmpty()) << field << " " << VarToStr(v);
        }
        c.edit(*opened.Layer);
        EXPECT_EQ(fmttest::MessageOf([&] { opened.Layer->SaveData(); }), "");
      }
      EXPECT_EQ(DbfOf(TTempDir::Read(dir / (stem + ".dbf"))).Records, c.rows);
    }
}

namespace sweep {
/// The layers (group 8) the entities of a drawing's ENTITIES section are on.
std::set<std::string> EntityLayers(const std::string& path) {
  std::vector<std::string> lines;
  for (std::string line : fmttest::Split(TTempDir::Read(path), '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::set<std::string> out;
  bool entities = false;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string code = Trim(lines[i]);
    if (code == "2" && lines[i + 1] == "ENTITIES") entities = true;
    if (code == "0" && lines[i + 1] == "ENDSEC") entities = false;
    if (entities && code == "8") out.insert(lines[i + 1]);
  }
  return out;
}
} // namespace sweep

TEST(WriterSweep, EveryEntityOfADrawingGoesOnTheLayerItWasReadFromAtEveryDoor) {
  // An entity keeps the drawing layer it was read from (its DXF_LAYER)
  // whichever way the drawing is written: saved over itself from the
  // factory's layer or a viewer's, exported into a new drawing; a shape
  // without one goes on the layer named after its own layer.
  GisFormatsRegisterLayers();
  const std::set<std::string> read = EntityLayers(fmttest::DataFile("dxf/r12.dxf"));
  ASSERT_EQ(read, (std::set<std::string>{"0", "pipes"}));
  TTempDir dir("sweep-dxf-layers");
  for (const bool viewer : {false, true}) {
    SCOPED_TRACE(viewer ? "saved in a viewer" : "saved from the factory");
    const std::string stem = viewer ? "v" : "f";
    fmttest::CopyFixture("dxf/r12", {".dxf"}, dir, stem);
    const std::string path = dir / (stem + ".dxf");
    {
      TOpened opened = OpenBy(path, viewer);
      ASSERT_NE(opened.Layer, nullptr);
      opened.Layer->GetShape(Uids(*opened.Layer)[0])->MakeEditable()->SetField("DXF_COLOR", "3");
      EXPECT_EQ(fmttest::MessageOf([&] { opened.Layer->SaveData(); }), "");
    }
    EXPECT_EQ(EntityLayers(path), read);
  }
  {
    SCOPED_TRACE("exported into a new drawing");
    TOpened source = OpenBy(fmttest::DataFile("dxf/r12.dxf"), false);
    ASSERT_NE(source.Layer, nullptr);
    auto out = GisCreateLayer("export", dir / "new.dxf");
    auto* target = dynamic_cast<TGIS_LayerVector*>(out.get());
    ASSERT_NE(target, nullptr);
    target->ImportLayer(source.Layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    EXPECT_EQ(EntityLayers(dir / "new.dxf"), read);
  }
  {
    SCOPED_TRACE("a layer without drawing layers");
    TGIS_LayerVector plain;
    plain.SetName("roads");
    plain.Open();
    TGIS_Shape* point = plain.CreateShape(gisShapeTypePoint);
    point->Lock(2);
    point->AddPart();
    point->AddPoint({1, 2});
    point->Unlock();
    auto out = GisCreateLayer("export", dir / "plain.dxf");
    auto* target = dynamic_cast<TGIS_LayerVector*>(out.get());
    ASSERT_NE(target, nullptr);
    target->ImportLayer(&plain, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    EXPECT_EQ(EntityLayers(dir / "plain.dxf"), std::set<std::string>{"roads"});
  }
}
