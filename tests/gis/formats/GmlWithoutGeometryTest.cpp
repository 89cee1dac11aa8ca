// A GML feature without a geometry (none given, a nil geometry property, an
// empty one) gives no shape, and a save over the file keeps it: in its place
// among the features, with its values. GML 2 and GML 3 documents, opened
// bare, through the layer factory and in a viewer, each given one edit (a
// value typed, a shape moved, a shape deleted, a shape added, a shape
// emptied of its vertices, which is written as a feature without a
// geometry), saved, then opened again by the same door, given a second edit and saved once more;
// GDAL reads every feature the edits did not touch as it read it before,
// and ours reads every shape as it was.
//
// The features the layer refuses (an arc, an arc string, a circle or a
// spline in a curve, a MultiGeometry mixing kinds, coordinate text without
// a number) are kept the same way: a save over the file writes each back in
// its place, its element byte for byte (the namespace prefixes declared
// around it in the file declared on its own start tag).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerGML.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/RunTool.h"

namespace gmlnogeom {

using sktest::TTempDir;

enum class TDoor { Bare, Factory, Viewer };
enum class TEdit { Value, Moved, Deleted, Added, Emptied };

const char* DoorName(TDoor d) {
  switch (d) {
  case TDoor::Bare: return "bare layer";
  case TDoor::Factory: return "layer factory";
  case TDoor::Viewer: return "viewer Add";
  }
  return "";
}

const char* EditName(TEdit e) {
  switch (e) {
  case TEdit::Value: return "a value typed";
  case TEdit::Moved: return "a shape moved";
  case TEdit::Deleted: return "a shape deleted";
  case TEdit::Added: return "a shape added";
  case TEdit::Emptied: return "a shape emptied";
  }
  return "";
}

/// A layer opened by one door.
struct TOpened {
  std::unique_ptr<TGIS_Viewer> Viewer;
  std::unique_ptr<TGIS_LayerAbstract> Own;
  TGIS_LayerVector* Layer = nullptr;
};

TOpened OpenBy(const std::string& path, TDoor door) {
  GisFormatsRegisterLayers();
  TOpened out;
  switch (door) {
  case TDoor::Bare: {
    auto layer = std::make_unique<TGIS_LayerGML>();
    layer->SetPath(path);
    layer->Open();
    out.Layer = layer.get();
    out.Own = std::move(layer);
    break;
  }
  case TDoor::Factory:
    out.Own = GisCreateLayer("sites", path);
    out.Layer = dynamic_cast<TGIS_LayerVector*>(out.Own.get());
    if (out.Layer != nullptr) out.Layer->Open();
    break;
  case TDoor::Viewer: {
    out.Viewer = std::make_unique<TGIS_Viewer>(nullptr);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
    if (layer == nullptr) return out;
    out.Viewer->Add(layer);
    out.Layer = layer;
    break;
  }
  }
  return out;
}

std::string Bits(double v) {
  return fmttest::Hex16(fmttest::BitsOf(v));
}

/// One shape as text: its vertices (the bits of X and Y) and every field's
/// value by name.
std::string ShapeText(TGIS_Shape& shape) {
  std::string out;
  shape.Lock(2);
  for (int part = 0; part < shape.GetNumParts(); ++part)
    for (int i = 0; i < shape.GetPartSize(part); ++i) {
      const TGIS_Point p = shape.GetPoint(part, i);
      out += (part > 0 && i == 0 ? "|" : " ") + Bits(p.X) + "," + Bits(p.Y);
    }
  shape.Unlock();
  TGIS_LayerVector& layer = *shape.Layer();
  for (int f = 0; f < layer.FieldCount(); ++f) {
    const TGIS_FieldInfo& info = *layer.GetFieldInfo(f);
    if (info.Deleted) continue;
    const Variant v = shape.GetFieldEx(info.NewName);
    const std::string text = v.IsNull() || v.IsEmpty() ? std::string() : VarToStr(v);
    // (an empty value and a missing one read alike in our layer)
    if (!text.empty()) out += " |" + info.NewName + "=" + text;
  }
  return out;
}

std::map<std::string, std::string> ShapesByName(TGIS_LayerVector& layer) {
  std::map<std::string, std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    if (s != nullptr && !s->IsDeleted()) out[VarToStr(s->GetFieldEx("name"))] = ShapeText(*s);
  }
  return out;
}

TGIS_Shape* ShapeNamed(TGIS_LayerVector& layer, const std::string& name) {
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    if (s != nullptr && !s->IsDeleted() && VarToStr(s->GetFieldEx("name")) == name) return s;
  }
  return nullptr;
}

/// A feature as GDAL reads it: its vertices ("" without a geometry) and
/// its values of the compared columns.
struct TRow {
  std::string Geometry;
  std::map<std::string, std::string> Values;
  bool operator==(const TRow& o) const { return Geometry == o.Geometry && Values == o.Values; }
};

std::ostream& operator<<(std::ostream& os, const TRow& r) {
  os << "[" << r.Geometry << "]";
  for (const auto& [k, v] : r.Values)
    os << " " << k << "=" << v;
  return os;
}

/// GDAL's reading of each file, its `columns` compared (one process).
std::map<std::string, std::vector<TRow>> GdalRows(const std::vector<std::string>& paths,
                                                  const std::vector<std::string>& columns) {
  const std::string script =
      "import struct, sys\nfrom osgeo import gdal\n"
      "gdal.PushErrorHandler('CPLQuietErrorHandler')\n"
      "def bits(v): return '%016x' % struct.unpack('<Q', struct.pack('<d', v))[0]\n"
      "def parts(g):\n"
      "  if g is None: return []\n"
      "  if g.GetGeometryName() in ('POINT', 'LINESTRING', 'LINEARRING'):\n"
      "    return [' '.join(bits(g.GetX(i)) + ',' + bits(g.GetY(i)) for i in range(g.GetPointCount()))]\n"
      "  return [p for i in range(g.GetGeometryCount()) for p in parts(g.GetGeometryRef(i))]\n"
      "for p in sys.argv[1:]:\n"
      "  print('## ' + p)\n"
      "  ds = gdal.OpenEx(p, gdal.OF_VECTOR, open_options=['WRITE_GFS=NO'])\n"
      "  if ds is None: continue\n"
      "  l = ds.GetLayer(0); d = l.GetLayerDefn()\n"
      "  names = [d.GetFieldDefn(i).GetName() for i in range(d.GetFieldCount())]\n"
      "  for f in l:\n"
      "    cells = ['|'.join(parts(f.GetGeometryRef()))]\n"
      "    cells += [n + '=' + (f.GetFieldAsString(i).replace('\\t', ' ').replace('\\n', ' ')"
      " if f.IsFieldSetAndNotNull(i) else '') for i, n in enumerate(names)]\n"
      "    print('\\t'.join(cells))\n";
  TTempDir scratch("nogeom-gdal");
  scratch.Write("read.py", script);
  std::string command = "/usr/bin/python3 '" + scratch / "read.py" + "'";
  for (const std::string& p : paths)
    command += " '" + p + "'";
  std::map<std::string, std::vector<TRow>> out;
  std::vector<TRow>* file = nullptr;
  for (const std::string& line : fmttest::Split(sktest::RunTool(command + " 2>/dev/null"), '\n')) {
    if (line.rfind("## ", 0) == 0) {
      file = &out[line.substr(3)];
    } else if (file != nullptr && !line.empty()) {
      const auto cells = fmttest::Split(line, '\t');
      TRow row{cells[0], {}};
      for (const std::string& c : columns)
        row.Values[c] = "";
      for (std::size_t i = 1; i < cells.size(); ++i) {
        const std::size_t eq = cells[i].find('=');
        const std::string name = cells[i].substr(0, eq);
        if (row.Values.count(name) != 0) row.Values[name] = cells[i].substr(eq + 1);
      }
      file->push_back(row);
    }
  }
  return out;
}

/// The rows with the edit made on the shape named "b" (a point at 1, 2).
std::vector<TRow> Edited(std::vector<TRow> rows, TEdit edit) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Values["name"] != "b") continue;
    switch (edit) {
    case TEdit::Value: rows[i].Values["name"] = "Ed"; break;
    case TEdit::Moved: rows[i].Geometry = Bits(1.5) + "," + Bits(2.25); break;
    case TEdit::Deleted: rows.erase(rows.begin() + std::ptrdiff_t(i)); break;
    // Written without a geometry, with its values, in its place.
    case TEdit::Emptied: rows[i].Geometry = ""; break;
    case TEdit::Added: {
      TRow added = rows[i];
      added.Geometry = Bits(7) + "," + Bits(8);
      added.Values["name"] = "new";
      rows.push_back(added);
      break;
    }
    }
    break;
  }
  return rows;
}

/// The edit on the shape named "b", and its expected reading by ours.
void MakeEdit(TGIS_LayerVector& layer, TEdit edit, std::map<std::string, std::string>& shapes) {
  TGIS_Shape* b = ShapeNamed(layer, "b");
  ASSERT_NE(b, nullptr);
  switch (edit) {
  case TEdit::Value: {
    TGIS_Shape* s = b->MakeEditable();
    s->SetField("name", "Ed");
    shapes.erase("b");
    shapes["Ed"] = ShapeText(*s);
    break;
  }
  case TEdit::Moved: {
    TGIS_Shape* s = b->MakeEditable();
    s->Reset();
    s->AddPart();
    s->AddPoint({1.5, 2.25});
    shapes["b"] = ShapeText(*s);
    break;
  }
  case TEdit::Deleted:
    b->MakeEditable()->Delete();
    shapes.erase("b");
    break;
  case TEdit::Emptied: // it reads back as a feature without a geometry: no shape
    b->MakeEditable()->Reset();
    shapes.erase("b");
    break;
  case TEdit::Added: {
    TGIS_Shape* s = layer.AddShapeCopy(*b, true);
    s->Reset();
    s->AddPart();
    s->AddPoint({7, 8});
    s->SetField("name", "new");
    shapes["new"] = ShapeText(*s);
    break;
  }
  }
}

struct TFixture {
  const char* Stem;
  std::vector<std::string> Columns; // GDAL's columns compared
  std::vector<std::string> Kept;    // the names of the features without a geometry
};

/// A case's folder: the fixture copied as "sites.gml", a copy of it kept
/// as "before.gml", and the names of the first and second saves' copies.
struct TCaseFiles {
  std::string Folder, Path, Before, First, Second;
};
TCaseFiles CaseFiles(const TTempDir& dir, int n, const std::string& stem) {
  const std::string sub = "c" + IntToStr(n);
  std::filesystem::create_directories(dir / sub);
  fmttest::CopyFixture(stem, {".gml"}, dir, sub + "/sites");
  TCaseFiles out{dir / sub, dir / (sub + "/sites.gml"), dir / (sub + "/before.gml"),
                 dir / (sub + "/first.gml"), dir / (sub + "/second.gml")};
  std::filesystem::copy_file(out.Path, out.Before);
  return out;
}

TEST(GmlWithoutGeometry, ASaveKeepsFeaturesWithoutAGeometryInTheirPlacesWithTheirValues) {
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  const TFixture fixtures[] = {
      // GML 2: before every shape, between shapes (two in a row, one with a
      // property no shape has), after every shape
      {"gml/nogeom2", {"name", "note", "extra"}, {"lead", "c", "d", "f"}},
      // GML 3.2 in a WFS answer: the geometry property absent, nil, empty
      {"gml/nogeom3", {"name", "note"}, {"lost", "nil", "last"}},
  };
  TTempDir dir("gml-nogeom");
  struct TCheck {
    std::string Trace, Before, First, Second;
    const TFixture* Fixture;
    TEdit Edit;
  };
  std::vector<TCheck> checks;
  int n = 0;
  for (const TFixture& fixture : fixtures)
    for (const TEdit edit :
         {TEdit::Value, TEdit::Moved, TEdit::Deleted, TEdit::Added, TEdit::Emptied})
      for (const TDoor door : {TDoor::Bare, TDoor::Factory, TDoor::Viewer}) [&] {
        const std::string trace =
            std::string(fixture.Stem) + ", " + EditName(edit) + ", " + DoorName(door);
        SCOPED_TRACE(trace);
        const TCaseFiles files = CaseFiles(dir, ++n, fixture.Stem);
        const std::string &path = files.Path, &before = files.Before, &first = files.First,
                          &second = files.Second;

        std::map<std::string, std::string> shapes;
        {
          TOpened opened = OpenBy(path, door);
          ASSERT_NE(opened.Layer, nullptr);
          shapes = ShapesByName(*opened.Layer);
          // No shape for a feature without a geometry.
          for (const std::string& name : fixture.Kept)
            EXPECT_EQ(shapes.count(name), 0u) << name;
          MakeEdit(*opened.Layer, edit, shapes);
          EXPECT_EQ(fmttest::MessageOf([&] { opened.Layer->SaveData(); }), "");
        }
        std::filesystem::copy_file(path, first);
        // Again by the same door, a second edit (another shape's note).
        {
          TOpened opened = OpenBy(path, door);
          ASSERT_NE(opened.Layer, nullptr);
          EXPECT_EQ(ShapesByName(*opened.Layer), shapes) << "read back after the first save";
          TGIS_Shape* e = ShapeNamed(*opened.Layer, "e");
          ASSERT_NE(e, nullptr);
          TGIS_Shape* s = e->MakeEditable();
          s->SetField("note", "again");
          shapes["e"] = ShapeText(*s);
          EXPECT_EQ(fmttest::MessageOf([&] { opened.Layer->SaveData(); }), "");
        }
        std::filesystem::copy_file(path, second);
        for (const TDoor again : {TDoor::Factory, TDoor::Viewer}) {
          TOpened back = OpenBy(path, again);
          ASSERT_NE(back.Layer, nullptr);
          EXPECT_EQ(ShapesByName(*back.Layer), shapes)
              << "read back after the second save, " << DoorName(again);
        }
        checks.push_back({trace, before, first, second, &fixture, edit});
      }();
  if (!gdal) return;
  std::vector<std::string> paths;
  for (const TCheck& c : checks)
    for (const std::string* p : {&c.Before, &c.First, &c.Second})
      paths.push_back(*p);
  std::map<std::string, std::vector<TRow>> read;
  for (const TFixture& fixture : fixtures) {
    std::vector<std::string> these;
    for (const TCheck& c : checks)
      if (c.Fixture == &fixture)
        for (const std::string* p : {&c.Before, &c.First, &c.Second})
          these.push_back(*p);
    read.merge(GdalRows(these, fixture.Columns));
  }
  for (const TCheck& c : checks) [&] {
    SCOPED_TRACE(c.Trace);
    ASSERT_EQ(read.count(c.Before) + read.count(c.First) + read.count(c.Second), 3u);
    const std::vector<TRow>& was = read.at(c.Before);
    // GDAL sees every feature without a geometry in the file before.
    int without = 0;
    for (const TRow& r : was)
      without += r.Geometry.empty() ? 1 : 0;
    ASSERT_EQ(without, int(c.Fixture->Kept.size()));
    std::vector<TRow> want = Edited(was, c.Edit);
    const std::vector<TRow>& first = read.at(c.First);
    ASSERT_EQ(first.size(), want.size()) << "after the first save";
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(first[i], want[i]) << "feature " << i << " after the first save";
    for (TRow& r : want)
      if (r.Values["name"] == "e") r.Values["note"] = "again";
    const std::vector<TRow>& second = read.at(c.Second);
    ASSERT_EQ(second.size(), want.size()) << "after the second save";
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(second[i], want[i]) << "feature " << i << " after the second save";
  }();
}

/// A feature as GDAL reads it, by its name: its layer, its geometry as
/// ISO WKT and its values (null ones left out).
struct TGdalFeature {
  std::string Layer, Wkt;
  std::map<std::string, std::string> Values;
};

/// GDAL's reading of each file, every layer (one process; a feature whose
/// geometry GDAL cannot read is skipped alike in every file).
std::map<std::string, std::map<std::string, TGdalFeature>> GdalByName(
    const std::vector<std::string>& paths) {
  const std::string script =
      "import sys\nfrom osgeo import gdal, ogr\n"
      "gdal.PushErrorHandler('CPLQuietErrorHandler')\n"
      "gdal.SetConfigOption('GML_SKIP_CORRUPTED_FEATURES', 'YES')\n"
      "def esc(t): return t.replace('\\t', ' ').replace('\\n', ' ')\n"
      "for p in sys.argv[1:]:\n"
      "  print('## ' + p)\n"
      "  ds = gdal.OpenEx(p, gdal.OF_VECTOR, open_options=['WRITE_GFS=NO'])\n"
      "  if ds is None: continue\n"
      "  for li in range(ds.GetLayerCount()):\n"
      "    l = ds.GetLayer(li); d = l.GetLayerDefn()\n"
      "    for f in l:\n"
      "      g = f.GetGeometryRef()\n"
      "      cells = [l.GetName(), g.ExportToIsoWkt() if g is not None else '']\n"
      "      cells += [d.GetFieldDefn(i).GetName() + '=' + esc(f.GetFieldAsString(i))"
      " for i in range(d.GetFieldCount()) if f.IsFieldSetAndNotNull(i)]\n"
      "      print('\\t'.join(cells))\n";
  TTempDir scratch("refused-gdal");
  scratch.Write("read.py", script);
  std::string command = "/usr/bin/python3 '" + scratch / "read.py" + "'";
  for (const std::string& p : paths)
    command += " '" + p + "'";
  std::map<std::string, std::map<std::string, TGdalFeature>> out;
  std::map<std::string, TGdalFeature>* file = nullptr;
  for (const std::string& line : fmttest::Split(sktest::RunTool(command + " 2>/dev/null"), '\n')) {
    if (line.rfind("## ", 0) == 0) {
      file = &out[line.substr(3)];
    } else if (file != nullptr && !line.empty()) {
      const auto cells = fmttest::Split(line, '\t');
      TGdalFeature f{cells[0], cells.size() > 1 ? cells[1] : "", {}};
      for (std::size_t i = 2; i < cells.size(); ++i) {
        const std::size_t eq = cells[i].find('=');
        f.Values[cells[i].substr(0, eq)] = cells[i].substr(eq + 1);
      }
      (*file)[f.Values["name"]] = f;
    }
  }
  return out;
}

/// The names of the features in document order, ours and the kept ones.
std::vector<std::string> NamesInOrder(const std::string& text) {
  static const std::regex name("<(?:[A-Za-z_]+:)?name>([^<]*)</");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator();
       ++it)
    out.push_back((*it)[1]);
  return out;
}

/// The element of the feature `tag` named `name` in a document ("" when
/// none).
std::string ElementNamed(const std::string& text, const std::string& tag, const std::string& name) {
  const std::size_t at = text.find(">" + name + "</");
  if (at == std::string::npos) return "";
  const std::size_t from = text.rfind("<" + tag, at);
  const std::size_t to = text.find("</" + tag + ">", at);
  if (from == std::string::npos || to == std::string::npos) return "";
  return text.substr(from, to + tag.size() + 3 - from);
}

/// The namespace declarations a kept element gained on its start tag (after
/// its name), and the element without them.
std::pair<std::set<std::string>, std::string> SplitDeclarations(const std::string& element,
                                                                const std::string& tag) {
  static const std::regex declaration(R"(^ xmlns(:[A-Za-z_][A-Za-z0-9_.-]*)?="[^"]*")");
  std::set<std::string> found;
  std::string rest = element.substr(std::min(element.size(), tag.size() + 1));
  std::smatch m;
  while (std::regex_search(rest, m, declaration)) {
    found.insert(m.str().substr(1));
    rest = m.suffix();
  }
  return {found, element.substr(0, std::min(element.size(), tag.size() + 1)) + rest};
}

struct TRefusedFixture {
  const char* Stem;
  const char* Tag;                       // the features' element
  std::vector<std::string> Refused;      // the names of the refused features
  std::set<std::string> Declared;        // what each kept start tag gains
  bool Latin1 = false;                   // the document is in ISO-8859-1
};

/// ISO-8859-1 text in UTF-8.
std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

TEST(GmlRefusedFeatures, ASaveOverTheFileKeepsEveryRefusedFeatureInItsPlaceByteForByte) {
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  const TRefusedFixture fixtures[] = {
      // A WFS 2.0 answer in GML 3.2 (after a byte order mark): its prefixes
      // (GML 3.2 among them) declared on the collection only.
      {"gml/refused3",
       "app:site",
       {"arc", "arcs", "circle", "spline", "mixed", "badtext"},
       {R"(xmlns:wfs="http://www.opengis.net/wfs/2.0")",
        R"(xmlns:gml="http://www.opengis.net/gml/3.2")", R"(xmlns:app="urn:example:app")",
        R"(xmlns:xlink="http://www.w3.org/1999/xlink")",
        R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"}},
      // GML in the namespace this layer writes, its features in the
      // document's default namespace.
      {"gml/refused2",
       "site",
       {"arc", "badtext", "spline", "mixed"},
       {R"(xmlns="urn:example:places")"}},
      // The same in ISO-8859-1: a kept element is written in UTF-8, the
      // written document's encoding.
      {"gml/refused1",
       "site",
       {"arc", "badtext", "spline", "mixed"},
       {R"(xmlns="urn:example:places")"},
       true},
  };
  TTempDir dir("gml-refused");
  struct TCheck {
    std::string Trace, Before, First, Second;
    const TRefusedFixture* Fixture;
    TEdit Edit;
  };
  std::vector<TCheck> checks;
  int n = 0;
  for (const TRefusedFixture& fixture : fixtures)
    for (const TEdit edit : {TEdit::Value, TEdit::Moved, TEdit::Deleted, TEdit::Added})
      for (const TDoor door : {TDoor::Bare, TDoor::Factory, TDoor::Viewer}) [&] {
        const std::string trace =
            std::string(fixture.Stem) + ", " + EditName(edit) + ", " + DoorName(door);
        SCOPED_TRACE(trace);
        const TCaseFiles files = CaseFiles(dir, ++n, fixture.Stem);
        const std::string &path = files.Path, &before = files.Before, &first = files.First,
                          &second = files.Second;
        const std::string was = fixture.Latin1 ? Latin1ToUtf8(TTempDir::Read(before))
                                               : TTempDir::Read(before);

        std::map<std::string, std::string> shapes;
        std::size_t refusals = 0;
        {
          TOpened opened = OpenBy(path, door);
          ASSERT_NE(opened.Layer, nullptr);
          auto* gml = dynamic_cast<TGIS_LayerGML*>(opened.Layer);
          ASSERT_NE(gml, nullptr);
          refusals = gml->Refusals().size();
          ASSERT_EQ(refusals, fixture.Refused.size());
          shapes = ShapesByName(*opened.Layer);
          for (const std::string& name : fixture.Refused)
            EXPECT_EQ(shapes.count(name), 0u) << name;
          MakeEdit(*opened.Layer, edit, shapes);
          EXPECT_EQ(fmttest::MessageOf([&] { opened.Layer->SaveData(); }), "");
        }
        // (the schema written beside goes with each copy: GDAL reads by it)
        std::filesystem::copy_file(path, first);
        std::filesystem::copy_file(files.Folder + "/sites.xsd", files.Folder + "/first.xsd");
        const std::string saved = TTempDir::Read(first);

        // In their places: the names in document order are those before,
        // with the edit.
        std::vector<std::string> order = NamesInOrder(was);
        if (edit == TEdit::Value) std::replace(order.begin(), order.end(), std::string("b"), std::string("Ed"));
        if (edit == TEdit::Deleted) order.erase(std::find(order.begin(), order.end(), "b"));
        if (edit == TEdit::Added) order.push_back("new");
        EXPECT_EQ(NamesInOrder(saved), order);
        // Byte for byte inside the element; the start tag gains the prefixes
        // declared around it.
        for (const std::string& name : fixture.Refused) {
          const std::string original = ElementNamed(was, fixture.Tag, name);
          ASSERT_FALSE(original.empty()) << name;
          const auto [declared, bare] =
              SplitDeclarations(ElementNamed(saved, fixture.Tag, name), fixture.Tag);
          EXPECT_EQ(bare, original) << name;
          EXPECT_EQ(declared, fixture.Declared) << name;
        }

        // Ours reads the save back: the same shapes and the same refusals;
        // a second edit and save keep the refused features as the first did.
        {
          TOpened opened = OpenBy(path, door);
          ASSERT_NE(opened.Layer, nullptr);
          EXPECT_EQ(dynamic_cast<TGIS_LayerGML*>(opened.Layer)->Refusals().size(), refusals);
          EXPECT_EQ(ShapesByName(*opened.Layer), shapes) << "read back after the first save";
          TGIS_Shape* e = ShapeNamed(*opened.Layer, "e");
          ASSERT_NE(e, nullptr);
          TGIS_Shape* s = e->MakeEditable();
          s->SetField("note", "again");
          shapes["e"] = ShapeText(*s);
          EXPECT_EQ(fmttest::MessageOf([&] { opened.Layer->SaveData(); }), "");
        }
        std::filesystem::copy_file(path, second);
        std::filesystem::copy_file(files.Folder + "/sites.xsd", files.Folder + "/second.xsd");
        const std::string again = TTempDir::Read(second);
        EXPECT_EQ(NamesInOrder(again), order);
        for (const std::string& name : fixture.Refused)
          EXPECT_EQ(ElementNamed(again, fixture.Tag, name), ElementNamed(saved, fixture.Tag, name))
              << name;
        for (const TDoor by : {TDoor::Bare, TDoor::Viewer}) {
          TOpened back = OpenBy(path, by);
          ASSERT_NE(back.Layer, nullptr);
          EXPECT_EQ(dynamic_cast<TGIS_LayerGML*>(back.Layer)->Refusals().size(), refusals);
          EXPECT_EQ(ShapesByName(*back.Layer), shapes)
              << "read back after the second save, " << DoorName(by);
        }
        checks.push_back({trace, before, first, second, &fixture, edit});
      }();
  if (!gdal) return;
  std::vector<std::string> paths;
  for (const TCheck& c : checks)
    for (const std::string* p : {&c.Before, &c.First, &c.Second})
      paths.push_back(*p);
  const auto read = GdalByName(paths);
  for (const TCheck& c : checks) [&] {
    SCOPED_TRACE(c.Trace);
    ASSERT_EQ(read.count(c.Before) + read.count(c.First) + read.count(c.Second), 3u);
    const auto& was = read.at(c.Before);
    for (const std::string* p : {&c.First, &c.Second}) {
      const auto& now = read.at(*p);
      for (const auto& [name, before] : was) {
        SCOPED_TRACE(*p + ": " + name);
        const bool refused = std::find(c.Fixture->Refused.begin(), c.Fixture->Refused.end(),
                                       name) != c.Fixture->Refused.end();
        if (!refused && name == "b" && c.Edit != TEdit::Value) continue; // the edited shape
        const std::string key = !refused && name == "b" ? "Ed" : name;
        const auto found = now.find(key);
        ASSERT_NE(found, now.end());
        const TGdalFeature& after = found->second;
        // GDAL reads the curve and every value as in the file before (a
        // refused feature keeps its identifier, a shape is given ours).
        if (refused) {
          EXPECT_EQ(after.Layer, before.Layer);
        }
        if (name != "b") {
          EXPECT_EQ(after.Wkt, before.Wkt);
        }
        for (const auto& [field, value] : before.Values) {
          if (field == "gml_id" && !refused) continue;
          if (field == "name" || (field == "note" && name == "e" && p == &c.Second)) continue;
          const auto v = after.Values.find(field);
          EXPECT_TRUE(v != after.Values.end() && v->second == value) << field << "=" << value;
        }
      }
    }
  }();
}

TEST(GmlRefusedFeatures, AMemberIsKeptAsItStandsAndAnElementThatCannotStandAloneIsLeftOut) {
  // A feature declaring again a prefix declared around it (nothing added
  // to its start tag: no attribute twice), a member holding its mixed
  // MultiGeometry right inside it (written as it stands, not wrapped in a
  // second member), a refused feature holding entities the document's type
  // declares (kept with each written as the text it stands for, escaped),
  // and one holding an entity whose text is markup (it would not read in
  // the written document: left out, and the save reads).
  const std::string own =
      R"(<o:f xmlns:o="urn:o2"><o:name>own</o:name><o:g><gml:Curve><gml:segments><gml:Arc>)"
      R"(<gml:posList>0 0 1 1 2 0</gml:posList></gml:Arc></gml:segments></gml:Curve></o:g></o:f>)";
  const std::string member =
      "<gml:featureMember><gml:MultiGeometry><gml:geometryMember><gml:Point><gml:coordinates>3,3"
      "</gml:coordinates></gml:Point></gml:geometryMember><gml:geometryMember><gml:LineString>"
      "<gml:coordinates>4,4 5,5</gml:coordinates></gml:LineString></gml:geometryMember>"
      "</gml:MultiGeometry></gml:featureMember>";
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE c [<!ENTITY place \"Grand Place\"><!ENTITY cmp 'x > \"y\"'>"
      "<!ENTITY mark \"<b>x</b>\">]>\n"
      "<c xmlns:gml=\"http://www.opengis.net/gml\" xmlns:o=\"urn:o\">\n"
      " <gml:featureMember><o:f><o:name>a</o:name><gml:Point><gml:coordinates>1,2"
      "</gml:coordinates></gml:Point></o:f></gml:featureMember>\n"
      " <gml:featureMember>" +
      own + "</gml:featureMember>\n " + member +
      "\n"
      " <gml:featureMember><o:f><o:name>at &place; &cmp;</o:name><o:g><gml:Curve>"
      "<gml:segments><gml:Circle><gml:posList>0 0 1 1 2 0</gml:posList></gml:Circle>"
      "</gml:segments></gml:Curve></o:g></o:f></gml:featureMember>\n"
      " <gml:featureMember><o:f><o:name>&mark;</o:name><o:g><gml:Curve><gml:segments>"
      "<gml:Circle><gml:posList>0 0 1 1 2 0</gml:posList></gml:Circle></gml:segments>"
      "</gml:Curve></o:g></o:f></gml:featureMember>\n"
      " <gml:featureMember><o:f><o:name>z</o:name><gml:Point><gml:coordinates>9,9"
      "</gml:coordinates></gml:Point></o:f></gml:featureMember>\n"
      "</c>\n";
  TTempDir dir("gml-refused-forms");
  for (const TDoor door : {TDoor::Bare, TDoor::Factory, TDoor::Viewer}) {
    SCOPED_TRACE(DoorName(door));
    const std::string path = dir.Write(std::string("forms") + IntToStr(int(door)) + ".gml", document);
    {
      TOpened opened = OpenBy(path, door);
      ASSERT_NE(opened.Layer, nullptr);
      EXPECT_EQ(dynamic_cast<TGIS_LayerGML*>(opened.Layer)->Refusals().size(), 4u);
      // An export to another file leaves them out (as the features without
      // a geometry).
      {
        TGIS_LayerGML other;
        other.SetPath(dir / (std::string("other") + IntToStr(int(door)) + ".gml"));
        other.ImportLayer(opened.Layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
        const std::string exported = TTempDir::Read(other.Path());
        EXPECT_EQ(NamesInOrder(exported), (std::vector<std::string>{"a", "z"}));
        EXPECT_EQ(exported.find("MultiGeometry"), std::string::npos);
      }
      TGIS_Shape* a = ShapeNamed(*opened.Layer, "a");
      ASSERT_NE(a, nullptr);
      TGIS_Shape* s = a->MakeEditable();
      s->Reset();
      s->AddPart();
      s->AddPoint({1.5, 2.25});
      EXPECT_EQ(fmttest::MessageOf([&] { opened.Layer->SaveData(); }), "");
    }
    const std::string saved = TTempDir::Read(path);
    EXPECT_NE(saved.find("<gml:featureMember>" + own + "</gml:featureMember>"), std::string::npos)
        << saved;
    // (the member's start tag gains the prefix declared around it)
    const std::string inside = member.substr(std::string("<gml:featureMember>").size());
    EXPECT_NE(saved.find("<gml:featureMember xmlns:o=\"urn:o\">" + inside), std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("<gml:featureMember><gml:featureMember"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<o:f xmlns:o=\"urn:o\"><o:name>at Grand Place x &gt; &quot;y&quot;"
                         "</o:name><o:g><gml:Curve><gml:segments><gml:Circle>"),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("&place;"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("mark"), std::string::npos) << saved;
    EXPECT_EQ(NamesInOrder(saved),
              (std::vector<std::string>{"a", "own", "at Grand Place x &gt; &quot;y&quot;", "z"}));
    TOpened back = OpenBy(path, door);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(dynamic_cast<TGIS_LayerGML*>(back.Layer)->Refusals().size(), 3u);
    // GDAL reads the kept feature's name as the document before gave it
    if (door == TDoor::Bare && sktest::OracleAvailable(sktest::HasTool("ogrinfo"), "ogrinfo")) {
      const std::string listed = sktest::RunTool("ogrinfo -al -q '" + path + "'");
      EXPECT_NE(listed.find("name (String) = at Grand Place x > \"y\""), std::string::npos)
          << listed;
    }
    const auto shapes = ShapesByName(*back.Layer);
    EXPECT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes.count("z"), 1u);
  }
}

} // namespace gmlnogeom
