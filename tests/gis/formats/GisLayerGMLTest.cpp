// GML: GDAL's GML 2 and GML 3 files read as GDAL reads them, hand-made
// documents of the reader's rules and its mends, the errors, and the
// writer's text, names and files (read again by us, by xmllint and by GDAL).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisResource.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerGML.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"

namespace gmltest {

using fmttest::DataFile;
using fmttest::Split;
using sktest::TTempDir;

std::unique_ptr<TGIS_LayerGML> OpenGml(const std::string& path) {
  auto layer = std::make_unique<TGIS_LayerGML>();
  layer->SetPath(path);
  layer->Open();
  return layer;
}

std::unique_ptr<TGIS_LayerGML> OpenGmlText(const TTempDir& dir, const std::string& text) {
  dir.Write("doc.gml", text);
  return OpenGml(dir / "doc.gml");
}

std::string Wrap(const std::string& features) {
  return "<?xml version=\"1.0\"?><c xmlns:gml=\"http://www.opengis.net/gml\" "
         "xmlns:o=\"urn:o\">" +
         features + "</c>";
}

std::string FieldText(TGIS_Shape* shape, const std::string& name) {
  const Variant v = shape->GetField(name);
  return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString();
}

/// Every part of a shape as "x y" points joined by ",", parts by "|".
std::string Parts(TGIS_Shape* s) {
  std::string out;
  s->Lock(2);
  for (int p = 0; p < s->GetNumParts(); ++p) {
    if (p > 0) out += "|";
    for (int i = 0; i < s->GetPartSize(p); ++i) {
      const TGIS_Point pt = s->GetPoint(p, i);
      out += (i > 0 ? "," : "") + GisFloatToStr(pt.X) + " " + GisFloatToStr(pt.Y);
    }
  }
  s->Unlock();
  return out;
}

/// Compares a layer with a dump made by make_gml.sh: the shapes in order of
/// GDAL's features with geometry, vertices bit-equal, values by field name.
int CompareGml(TGIS_LayerVector& layer, const std::string& dump) {
  std::vector<std::string> names;
  int uid = 0, compared = 0;
  for (const std::string& line : Split(dump, '\n')) {
    if (line.empty()) continue;
    const auto columns = Split(line, '\t');
    if (columns[0] == "#fields") {
      names.assign(columns.begin() + 1, columns.end());
      continue;
    }
    SCOPED_TRACE(line);
    const auto geometry = Split(columns[0], '|');
    if (geometry.size() == 1) continue; // no geometry: no shape
    TGIS_Shape* shape = layer.GetShape(++uid);
    if (shape == nullptr) {
      ADD_FAILURE() << "no shape " << uid;
      continue;
    }
    // A multipoint is one part of points in our model, points in GDAL's.
    std::vector<std::string> gdalParts(geometry.begin() + 1, geometry.end());
    if (shape->ShapeType() == gisShapeTypeMultiPoint) {
      std::string all;
      for (const std::string& part : gdalParts)
        all += (all.empty() ? "" : " ") + part;
      gdalParts = {all};
    }
    EXPECT_EQ(shape->GetNumParts(), int(gdalParts.size()));
    if (shape->GetNumParts() != int(gdalParts.size())) continue;
    shape->Lock(2);
    for (int p = 0; p < shape->GetNumParts(); ++p) {
      const auto vertices = Split(gdalParts[std::size_t(p)], ' ');
      EXPECT_EQ(shape->GetPartSize(p), int(vertices.size()));
      for (int i = 0; i < shape->GetPartSize(p) && i < int(vertices.size()); ++i) {
        const auto xy = Split(vertices[std::size_t(i)], ',');
        const TGIS_Point pt = shape->GetPoint(p, i);
        EXPECT_EQ(fmttest::BitsOf(pt.X), fmttest::HexBits(xy[0]));
        EXPECT_EQ(fmttest::BitsOf(pt.Y), fmttest::HexBits(xy[1]));
      }
    }
    shape->Unlock();
    for (std::size_t c = 1; c < columns.size(); ++c) {
      const std::string& name = names[c - 1];
      if (layer.FindField(name) < 0 || name == "fid" || name == "gml_id") continue;
      EXPECT_EQ(FieldText(shape, name), columns[c] == "<null>" ? "" : columns[c]) << name;
    }
    ++compared;
  }
  EXPECT_EQ(layer.GetShape(uid + 1), nullptr);
  return compared;
}

using fmttest::MessageOf;

/// Every field of the layer is one GDAL reads (the "#fields" line of a
/// stored dump), or the feature's identifier attribute ("..._id",
/// "..._fid"), or a reference a feature holds in place of its geometry
/// ("..._href": the feature has no shape, and a save keeps it with the
/// reference): no field named after a geometry's elements, a collection's
/// attributes or a schema attribute (xsi:nil).
void ExpectGdalsFields(TGIS_LayerVector& layer, const std::string& dump) {
  const std::string first = dump.substr(0, dump.find('\n'));
  const auto names = Split(first, '\t');
  ASSERT_EQ(names[0], "#fields");
  for (int f = 0; f < layer.FieldCount(); ++f) {
    const std::string name = layer.GetFieldInfo(f)->NewName;
    const auto endsWith = [&](const char* tail) {
      const std::string t = tail;
      return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    const bool identifier = endsWith("_id") || endsWith("_fid") || endsWith("_href");
    EXPECT_TRUE(identifier || std::find(names.begin() + 1, names.end(), name) != names.end())
        << name << " is no field of GDAL's: " << first;
  }
}

} // namespace gmltest

using gmltest::OpenGml;
using gmltest::OpenGmlText;
using gmltest::Parts;
using gmltest::Wrap;

TEST(GmlLayer, GdalsFilesReadAsGdalReadsThem) {
  struct TCase {
    const char* Stem;
    int Shapes;
  };
  // gdal3multi, gdal32multi: MultiCurve and MultiSurface members are parts
  // of one shape; gdal3epsg and gdal32epsg: EPSG:4326 in its URN and URL
  // forms is latitude first, the short form of gdal2epsg is not; gdal3null:
  // null values (xsi:nil) are empty, no field of their own.
  const TCase cases[] = {{"gdal2", 7},      {"gdal3", 3},       {"gdal2z", 3},
                         {"gdal3z", 3},     {"gdal3multi", 4},  {"gdal32multi", 4},
                         {"gdal2epsg", 3},  {"gdal3epsg", 3},   {"gdal32epsg", 3},
                         {"gdal3null", 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stem);
    auto layer = OpenGml(fmttest::DataFile(std::string("gml/") + c.Stem + ".gml"));
    EXPECT_EQ(layer->InfoText(), "Geographic Markup Language (GML)");
    const std::string dump =
        sktest::TTempDir::Read(fmttest::DataFile(std::string("gml/") + c.Stem + ".dump"));
    EXPECT_EQ(gmltest::CompareGml(*layer, dump), c.Shapes);
    gmltest::ExpectGdalsFields(*layer, dump);
    // Members of a collection or a geometry give no field of their own.
    for (int f = 0; f < layer->FieldCount(); ++f) {
      const std::string name = layer->GetFieldInfo(f)->NewName;
      EXPECT_FALSE(name.size() >= 6 && name.compare(name.size() - 6, 6, "Member") == 0) << name;
    }
  }
  // Every member of a multi-geometry keeps the feature's properties.
  auto multi = OpenGml(fmttest::DataFile("gml/gdal3multi.gml"));
  EXPECT_EQ(gmltest::FieldText(multi->GetShape(1), "name"), "lines");
  EXPECT_EQ(gmltest::FieldText(multi->GetShape(2), "name"), "surfaces");
  // The fields of GML 2's feature.
  auto two = OpenGml(fmttest::DataFile("gml/gdal2.gml"));
  TGIS_Shape* first = two->GetShape(1);
  EXPECT_EQ(gmltest::FieldText(first, "mixed_fid"), "mixed.0");
  EXPECT_EQ(gmltest::FieldText(first, "note"), "a&b <c>");
  EXPECT_EQ(two->GetShape(2)->ShapeType(), gisShapeTypeMultiPoint);
}

// Documents as servers write them and GML 3 curves and surfaces: features
// by their place (wfs:member, gml:featureMembers, the members of WFS 2.0's
// collections inside members and of its additional objects), never by a
// property's name (boardMember, staffMember); Curve segments joined into
// one line, Surface patches read as polygons, the Curve members of a
// MultiCurve kept apart; the members of a CompositeCurve, and the Curve and
// LineString members of a Ring, joined into one line or ring; a feature
// holding an arc left out with a message, never spliced into another. Each
// against its stored dump and GDAL's live reading.
TEST(GmlLayer, ServersDocumentsAndGml3CurvesReadAsGdalReadsThem) {
  struct TCase {
    const char* Stem;
    int Shapes;
    std::vector<std::string> Geometries; // ours, in shape order
    std::map<std::string, std::string> FirstFields;
  };
  const TCase cases[] = {
      {"wfs20", 3,
       {"10.5 50.5", "10 50,11 50,11 51,10 50", "10.75 50.25,10.5 50.5"},
       {{"name", "Acme  Corp GmbH"}, {"boardMember", "Alice"}, {"staffMember", "Bob"},
        {"company_id", "company.1"}}},
      {"wfs11", 3,
       {"0 0,1 1,2 0", "5 5,6 6|7 7,8 9", "0 0,4 0,4 4,0 0"},
       {{"name", "A1"}, {"lanes", "2"}}},
      {"gml3curves", 6,
       {"0 0,1 1,2 0,3 3", "0 0,10 0,10 10,0 10,0 0|2 2,2 4,4 4,2 2", "0 0,1 1|5 5,6 6|7 7,8 8",
        "0 0,1 0,1 1,0 0|5 5,6 5,6 6,5 5", "0 0,3 0,3 3,0 0", "9 9"},
       {{"name", "curve"}}},
      // town.3's geometry is a reference only: no shape
      {"wfs20nested", 4,
       {"11.52 48.04", "12 49", "11.25 47.5", "11 47"},
       {{"name", "Grünwald"}, {"mayor", "Jan"}}},
      // and multi-geometries of one kind, each one shape
      {"gml3composite", 7,
       {"0 0,1 1,2 0,3 0,4 4", "0 0,10 0,10 10,0 10,0 0|2 2,2 4,4 4,2 2",
        "0 0,1 0|5 5,6 5,6 6|7 7,8 8,9 7", "0 0,1 0,1 1,0 0|1 0,2 0,1 1,1 0", "5 5,6 6",
        "0 0,1 1|2 2,3 3|4 4,5 4", "9 9"},
       {{"name", "composite curve"}, {"note", ""}}},
  };
  std::vector<std::string> paths;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stem);
    const std::string path = fmttest::DataFile(std::string("gml/") + c.Stem + ".gml");
    paths.push_back(path);
    auto layer = OpenGml(path);
    ASSERT_EQ(layer->GetLastUid(), c.Shapes);
    for (int i = 0; i < c.Shapes; ++i)
      EXPECT_EQ(Parts(layer->GetShape(i + 1)), c.Geometries[std::size_t(i)]) << i + 1;
    for (const auto& [name, value] : c.FirstFields)
      EXPECT_EQ(gmltest::FieldText(layer->GetShape(1), name), value) << name;
    // No field named after a member, a collection or an envelope.
    for (int f = 0; f < layer->FieldCount(); ++f) {
      const std::string name = layer->GetFieldInfo(f)->NewName;
      EXPECT_TRUE(name.find("member") == std::string::npos && name != "featureMembers" &&
                  name.find("Corner") == std::string::npos && name != "FeatureCollection")
          << name;
    }
    const std::string dump =
        sktest::TTempDir::Read(fmttest::DataFile(std::string("gml/") + c.Stem + ".dump"));
    EXPECT_EQ(gmltest::CompareGml(*layer, dump), c.Shapes);
    gmltest::ExpectGdalsFields(*layer, dump);
  }
  // The arc's feature is left out with a message; the feature after it reads.
  auto curves = OpenGml(paths[2]);
  ASSERT_EQ(curves->Refusals().size(), 1u);
  EXPECT_NE(curves->Refusals()[0].find("Arc"), std::string::npos) << curves->Refusals()[0];
  EXPECT_EQ(gmltest::FieldText(curves->GetShape(6), "name"), "after the arc");
  EXPECT_TRUE(OpenGml(paths[0])->Refusals().empty());
  // A multi-geometry of points and lines together: its feature is left out
  // with a message, the features around it keep their own shapes.
  {
    sktest::TTempDir dir("gml-mixed");
    auto mixed = OpenGmlText(
        dir, Wrap("<gml:featureMember><o:f><o:n>1</o:n><gml:Point><gml:pos>1 1</gml:pos>"
                  "</gml:Point></o:f></gml:featureMember><gml:featureMember><o:f><o:n>2</o:n>"
                  "<o:g><gml:MultiGeometry><gml:geometryMember><gml:Point><gml:pos>2 2</gml:pos>"
                  "</gml:Point></gml:geometryMember><gml:geometryMember><gml:LineString>"
                  "<gml:posList>3 3 4 4</gml:posList></gml:LineString></gml:geometryMember>"
                  "<gml:geometryMember><gml:Point><gml:pos>5 5</gml:pos></gml:Point>"
                  "</gml:geometryMember></gml:MultiGeometry></o:g></o:f></gml:featureMember>"
                  "<gml:featureMember><o:f><o:n>3</o:n><gml:Point><gml:pos>6 6</gml:pos>"
                  "</gml:Point></o:f></gml:featureMember>"));
    ASSERT_EQ(mixed->Refusals().size(), 1u);
    EXPECT_NE(mixed->Refusals()[0].find("MultiGeometry"), std::string::npos) << mixed->Refusals()[0];
    int shapes = 0;
    for (int uid = 1; uid <= mixed->GetLastUid(); ++uid)
      if (TGIS_Shape* s = mixed->GetShape(uid); s != nullptr && !s->IsDeleted()) {
        ++shapes;
        EXPECT_EQ(Parts(s), gmltest::FieldText(s, "n") == "1" ? "1 1" : "6 6");
      }
    EXPECT_EQ(shapes, 2);
  }
  SK_REQUIRE_ORACLE(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal");
  const auto dumps = fmttest::GdalDumps(paths);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const auto it = dumps.find(paths[i]);
    ASSERT_NE(it, dumps.end());
    auto layer = OpenGml(paths[i]);
    // the live dump has no "#fields" line: compare the values by the stored names
    const std::string stored =
        sktest::TTempDir::Read(fmttest::DataFile(std::string("gml/") + cases[i].Stem + ".dump"));
    EXPECT_EQ(gmltest::CompareGml(*layer, stored.substr(0, stored.find('\n') + 1) + it->second),
              cases[i].Shapes);
  }
}

TEST(GmlLayer, RulesOfTheReader) {
  sktest::TTempDir dir("gml-rules");
  struct TCase {
    const char* Name;
    std::string Doc;
    int Shapes;
    std::string Geometry; // of the first shape
    std::map<std::string, std::string> Fields;
  };
  const TCase cases[] = {
      {"point with properties",
       Wrap("<gml:featureMember><o:f><o:name>a</o:name><gml:Point><gml:coordinates>1.5,2.5"
            "</gml:coordinates></gml:Point></o:f></gml:featureMember>"),
       1, "1.5 2.5", {{"name", "a"}}},
      {"coordinates and posList",
       Wrap("<gml:featureMember><o:f><gml:LineString><gml:posList>1 2 3 4 5 6</gml:posList>"
            "</gml:LineString></o:f></gml:featureMember><gml:featureMember><o:f><gml:LineString>"
            "<gml:coordinates>1,2 3,4 5,6</gml:coordinates></gml:LineString></o:f>"
            "</gml:featureMember>"),
       2, "1 2,3 4,5 6", {}},
      {"coord with X and Y",
       Wrap("<gml:featureMember><o:f><gml:LineString><gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y>"
            "</gml:coord><gml:coord><gml:X>3</gml:X><gml:Y>4</gml:Y></gml:coord></gml:LineString>"
            "</o:f></gml:featureMember>"),
       1, "1 2,3 4", {}},
      {"attributes of a property",
       Wrap("<gml:featureMember><o:f><o:Road type=\"main\">A1</o:Road><gml:Point><gml:pos>1 2"
            "</gml:pos></gml:Point></o:f></gml:featureMember>"),
       1, "1 2", {{"Road_type", "main"}, {"f", "A1"}}},
      {"any other Member starts a feature",
       Wrap("<o:roadMember><gml:Point><gml:pos>7 8</gml:pos></gml:Point><o:n>x</o:n></o:roadMember>"),
       1, "7 8", {{"n", "x"}}},
      // A Box inside a feature leaves the feature going, with its properties.
      {"feature box",
       Wrap("<gml:featureMember><o:f><o:before>b</o:before><gml:boundedBy><gml:Box><gml:coord>"
            "<gml:X>0</gml:X><gml:Y>0</gml:Y></gml:coord><gml:coord><gml:X>9</gml:X><gml:Y>9</gml:Y>"
            "</gml:coord></gml:Box></gml:boundedBy><gml:Point><gml:coordinates>1,1</gml:coordinates>"
            "</gml:Point><o:after>a</o:after></o:f></gml:featureMember>"),
       1, "1 1", {{"before", "b"}, {"after", "a"}}},
      // Line breaks separate coordinates; a long text is read whole.
      {"line-broken coordinates",
       Wrap("<gml:featureMember><o:f><gml:LineString><gml:coordinates>1,2\n3,4\r\n5,6\t7,8"
            "</gml:coordinates></gml:LineString></o:f></gml:featureMember>"),
       1, "1 2,3 4,5 6,7 8", {}},
      // The standard members are parts of their multi-geometry.
      {"geometry members",
       Wrap("<gml:featureMember><o:f><o:n>m</o:n><gml:MultiPoint><gml:pointMember><gml:Point>"
            "<gml:coordinates>1,2</gml:coordinates></gml:Point></gml:pointMember><gml:pointMember>"
            "<gml:Point><gml:coordinates>3,4</gml:coordinates></gml:Point></gml:pointMember>"
            "</gml:MultiPoint></o:f></gml:featureMember>"),
       1, "1 2,3 4", {{"n", "m"}}},
      {"line string members",
       Wrap("<gml:featureMember><o:f><o:n>l</o:n><gml:MultiLineString><gml:lineStringMember>"
            "<gml:LineString><gml:coordinates>0,0 1,1</gml:coordinates></gml:LineString>"
            "</gml:lineStringMember><gml:lineStringMember><gml:LineString><gml:coordinates>2,2 3,3"
            "</gml:coordinates></gml:LineString></gml:lineStringMember></gml:MultiLineString>"
            "</o:f></gml:featureMember>"),
       1, "0 0,1 1|2 2,3 3", {{"n", "l"}}},
      // A feature without geometry gives no shape and leaves the last one alone.
      {"feature without geometry",
       Wrap("<gml:featureMember><o:f><o:n>one</o:n><gml:Point><gml:pos>1 1</gml:pos></gml:Point>"
            "</o:f></gml:featureMember><gml:featureMember><o:f><o:n>none</o:n></o:f>"
            "</gml:featureMember>"),
       1, "1 1", {{"n", "one"}}},
      {"multipolygon",
       Wrap("<gml:featureMember><o:f><gml:MultiPolygon><gml:polygonMember><gml:Polygon>"
            "<gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>0,0 1,0 1,1 0,0</gml:coordinates>"
            "</gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></gml:polygonMember>"
            "<gml:polygonMember><gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>"
            "5,5 6,5 6,6 5,5</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs>"
            "</gml:Polygon></gml:polygonMember></gml:MultiPolygon></o:f></gml:featureMember>"),
       1, "0 0,1 0,1 1,0 0|5 5,6 5,6 6,5 5", {}},
      // Values keep the white space inside and after them (as GDAL does);
      // the indentation before them goes.
      {"white space inside values",
       Wrap("<gml:featureMember><o:f><o:note>\n  line1\nline2\tand  two </o:note><gml:Point>"
            "<gml:pos>1 2</gml:pos></gml:Point></o:f></gml:featureMember>"),
       1, "1 2", {{"note", "line1\nline2\tand  two "}}},
      // A property named like a member belongs to its feature.
      {"property named boardMember",
       Wrap("<gml:featureMember><o:f><o:boardMember>Alice</o:boardMember><gml:Point><gml:pos>1 2"
            "</gml:pos></gml:Point><o:name>A</o:name></o:f></gml:featureMember>"),
       1, "1 2", {{"boardMember", "Alice"}, {"name", "A"}}},
      // The features of a featureMembers element, each with its own fields.
      {"featureMembers",
       Wrap("<gml:featureMembers><o:f><o:n>1</o:n><gml:Point><gml:pos>1 1</gml:pos></gml:Point>"
            "</o:f><o:f><o:n>2</o:n><gml:Point><gml:pos>2 2</gml:pos></gml:Point></o:f>"
            "</gml:featureMembers>"),
       2, "1 1", {{"n", "1"}}},
      // A feature right under the collection.
      {"feature child of the collection",
       Wrap("<o:f><o:n>own</o:n><gml:Point><gml:pos>3 4</gml:pos></gml:Point></o:f>"),
       1, "3 4", {{"n", "own"}}},
      {"three dimensions",
       Wrap("<gml:featureMember><o:f><gml:Point srsDimension=\"3\"><gml:pos>1 2 3</gml:pos>"
            "</gml:Point></o:f></gml:featureMember>"),
       1, "1 2", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto layer = OpenGmlText(dir, c.Doc);
    EXPECT_EQ(layer->GetLastUid(), c.Shapes);
    TGIS_Shape* s = layer->GetShape(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Parts(s), c.Geometry);
    for (const auto& [name, value] : c.Fields)
      EXPECT_EQ(gmltest::FieldText(s, name), value) << name;
  }
  // A long coordinate text is read whole, whatever its line breaks.
  std::string many;
  for (int i = 0; i < 2000; ++i)
    many += (i % 3 == 0 ? "\n" : " ") + IntToStr(i) + "," + IntToStr(-i);
  auto longLine = OpenGmlText(dir, Wrap("<gml:featureMember><o:f><gml:LineString><gml:coordinates>" +
                                     many + "</gml:coordinates></gml:LineString></o:f>"
                                     "</gml:featureMember>"));
  ASSERT_EQ(longLine->GetShape(1)->GetPartSize(0), 2000);
  EXPECT_EQ(longLine->GetShape(1)->GetPoint(0, 1999).Y, -1999);
  // A property holding a geometry is no field, whatever blanks stand around
  // the geometry (nor are the geometry's own elements); a property without
  // text, blank or empty, is an empty field.
  auto empty = OpenGmlText(dir, Wrap("<gml:featureMember><o:f><o:geom>\n <gml:Point><gml:pos>1 2"
                                  "</gml:pos></gml:Point>\n</o:geom> <o:blank> </o:blank>"
                                  "<o:none/><o:next>x</o:next></o:f></gml:featureMember>"));
  for (const char* name : {"geom", "Point", "pos"})
    EXPECT_LT(empty->FindField(name), 0) << name;
  for (const char* name : {"blank", "none", "next"})
    EXPECT_GE(empty->FindField(name), 0) << name;
  EXPECT_EQ(gmltest::FieldText(empty->GetShape(1), "next"), "x");
  auto none = OpenGmlText(dir, cases[9].Doc);
  // The second feature of a featureMembers element keeps its own value.
  auto members = OpenGmlText(dir, cases[13].Doc);
  EXPECT_EQ(gmltest::FieldText(members->GetShape(2), "n"), "2");
  EXPECT_EQ(gmltest::FieldText(none->GetShape(1), "n"), "one");
  // A feature left out for its arc takes nothing into the layer: no shape,
  // and the straight segment read before the arc does not widen the extent.
  auto refused = OpenGmlText(
      dir, Wrap("<gml:featureMember><o:f><gml:LineString><gml:posList>0 0 1 1</gml:posList>"
                "</gml:LineString></o:f></gml:featureMember><gml:featureMember><o:f><gml:Curve>"
                "<gml:segments><gml:LineStringSegment><gml:posList>100 100 200 200</gml:posList>"
                "</gml:LineStringSegment><gml:Arc><gml:posList>200 200 250 260 300 200"
                "</gml:posList></gml:Arc></gml:segments></gml:Curve></o:f></gml:featureMember>"));
  EXPECT_EQ(refused->GetLastUid(), 1);
  EXPECT_EQ(refused->Refusals().size(), 1u);
  EXPECT_EQ(refused->Extent().XMax, 1);
  EXPECT_EQ(refused->Extent().YMax, 1);
}

TEST(GmlLayer, RingsKeepEveryVertexTheFileGives) {
  // A ring whose closing vertex is repeated and one that passes through its
  // first vertex again, in each form of coordinates: every vertex stays, as
  // GDAL reads them.
  sktest::TTempDir dir("gml-rings");
  auto polygon = [](const std::string& ring) {
    return "<gml:featureMember><o:f><gml:Polygon><gml:outerBoundaryIs><gml:LinearRing>" + ring +
           "</gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></o:f></gml:featureMember>";
  };
  std::string coords;
  for (const char* xy : {"0 0", "2 0", "2 2", "0 0", "-2 2", "-2 0", "0 0"})
    coords += "<gml:coord><gml:X>" + fmttest::Split(xy, ' ')[0] + "</gml:X><gml:Y>" +
              fmttest::Split(xy, ' ')[1] +
              "</gml:Y></gml:coord>";
  auto positions = [](std::initializer_list<const char*> list) {
    std::string text;
    for (const char* xy : list)
      text += std::string("<gml:pos>") + xy + "</gml:pos>";
    return text;
  };
  const std::string closedRings =
      polygon("<gml:coordinates>0,0 4,0 4,4 0,0 0,0</gml:coordinates>") +
      polygon("<gml:posList>0 0 2 0 2 2 0 0 -2 2 -2 0 0 0</gml:posList>") + polygon(coords) +
      polygon(positions({"0 0", "2 0", "2 2", "0 0", "-2 2", "-2 0", "0 0"})) +
      polygon(positions({"0 0", "4 0", "4 4", "0 0", "0 0"}));
  const std::string doc = Wrap(closedRings + polygon("<gml:posList>0 0 1 0 1 1</gml:posList>"));
  dir.Write("rings.gml", doc);
  auto layer = OpenGml(dir / "rings.gml");
  const std::vector<std::string> expected = {
      "0 0,4 0,4 4,0 0,0 0",           "0 0,2 0,2 2,0 0,-2 2,-2 0,0 0",
      "0 0,2 0,2 2,0 0,-2 2,-2 0,0 0", "0 0,2 0,2 2,0 0,-2 2,-2 0,0 0",
      "0 0,4 0,4 4,0 0,0 0",           "0 0,1 0,1 1,0 0"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NE(layer->GetShape(std::int32_t(i) + 1), nullptr);
    EXPECT_EQ(Parts(layer->GetShape(std::int32_t(i) + 1)), expected[i]) << i;
  }
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    // GDAL leaves the open ring open: the closed ones are compared.
    dir.Write("closed.gml", Wrap(closedRings));
    auto closed = OpenGml(dir / "closed.gml");
    EXPECT_EQ(gmltest::CompareGml(*closed, fmttest::GdalDump(dir / "closed.gml")), 5);
  }
}

// The URN and URL forms of an EPSG system run in the register's axis order:
// latitude-first geographic systems (also outside the 4000 block),
// northing-first projected systems, easting-first projected systems numbered
// among the geographic ones; each file read by GDAL too.
TEST(GmlLayer, EpsgSystemsInUrnAndUrlFormsRunInTheRegistersAxisOrder) {
  sktest::TTempDir dir("gml-axes");
  struct TCase {
    std::string SrsName;
    bool Swapped;
  };
  const TCase cases[] = {
      {"urn:ogc:def:crs:EPSG::4326", true},
      {"urn:ogc:def:crs:EPSG:6.6:4258", true},
      {"urn:x-ogc:def:crs:EPSG:4269", true},
      {"http://www.opengis.net/def/crs/EPSG/0/4326", true},
      {"http://www.opengis.net/def/crs/EPSG/0/4283", true},
      {"urn:ogc:def:crs:EPSG::4979", true},
      {"urn:ogc:def:crs:EPSG::6318", true},
      {"http://www.opengis.net/def/crs/EPSG/0/7844", true},
      {"urn:ogc:def:crs:EPSG::4619", true},
      {"urn:ogc:def:crs:EPSG::3035", true},
      {"http://www.opengis.net/def/crs/EPSG/0/2193", true},
      {"urn:ogc:def:crs:EPSG::4258", true},
      {"urn:ogc:def:crs:EPSG::7844", true},
      {"urn:ogc:def:crs:EPSG::4499", true}, // CGCS2000 Gauss-Kruger, northing first
      // older URN forms, and a compound system by its horizontal member
      {"urn:opengis:def:crs:epsg::4326", true},
      {"urn:EPSG:geographicCRS:4326", true},
      {"urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5783", true},
      {"urn:ogc:def:crs,crs:EPSG::25832,crs:EPSG::7837", false},
      // easting first: projected and geocentric systems, also those
      // numbered among the geographic ones
      {"urn:ogc:def:crs:EPSG::4093", false},
      {"http://www.opengis.net/def/crs/EPSG/0/4082", false},
      {"urn:ogc:def:crs:EPSG::3857", false},
      {"urn:ogc:def:crs:EPSG::32633", false},
      {"http://www.opengis.net/def/crs/EPSG/0/27700", false},
      {"urn:ogc:def:crs:EPSG::4087", false},
      // The short and the GML 2 forms keep longitude first.
      {"EPSG:4326", false},
      {"http://www.opengis.net/gml/srs/epsg.xml#4326", false},
      {"urn:ogc:def:crs:OGC:1.3:CRS84", false},
  };
  std::vector<std::string> files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.SrsName);
    // The srsName of the geometry holds for its members and its coordinates
    // of every form; a later feature's geometry that names no system runs in
    // that of the collection's envelope (here: none, so as written).
    files.push_back(dir / ("axes" + IntToStr(int(i)) + ".gml"));
    dir.Write("axes" + IntToStr(int(i)) + ".gml",
              Wrap("<gml:featureMember><o:f><o:g><gml:MultiPoint srsName=\"" + c.SrsName +
                   "\"><gml:pointMember><gml:Point><gml:pos>50 10</gml:pos></gml:Point>"
                   "</gml:pointMember><gml:pointMember><gml:Point><gml:coordinates>51,11"
                   "</gml:coordinates></gml:Point></gml:pointMember></gml:MultiPoint></o:g></o:f>"
                   "</gml:featureMember><gml:featureMember><o:f><o:g><gml:Point><gml:pos>52 12"
                   "</gml:pos></gml:Point></o:g></o:f></gml:featureMember>"));
    auto layer = OpenGml(files.back());
    ASSERT_EQ(layer->GetLastUid(), 2);
    EXPECT_EQ(Parts(layer->GetShape(1)), c.Swapped ? "10 50,11 51" : "50 10,51 11");
    EXPECT_EQ(Parts(layer->GetShape(2)), "52 12");
  }
  // The system of the collection's envelope holds for the geometries that
  // name none, not for those that name one.
  const struct {
    const char* Envelope;
    const char* Geometry; // srsName attribute, or nothing
    const char* Expected;
  } enveloped[] = {
      {"urn:ogc:def:crs:EPSG::4326", "", "10 50"},
      {"urn:ogc:def:crs:EPSG::4326", " srsName=\"EPSG:4326\"", "50 10"},
      {"EPSG:4326", "", "50 10"},
      {"EPSG:4326", " srsName=\"urn:ogc:def:crs:EPSG::4326\"", "10 50"},
  };
  for (const auto& e : enveloped) {
    SCOPED_TRACE(std::string(e.Envelope) + e.Geometry);
    files.push_back(dir / ("enveloped" + IntToStr(int(files.size())) + ".gml"));
    dir.Write(ExtractFileName(files.back()),
              Wrap(std::string("<gml:boundedBy><gml:Envelope srsName=\"") + e.Envelope +
                   "\"><gml:lowerCorner>50 10</gml:lowerCorner><gml:upperCorner>50 10"
                   "</gml:upperCorner></gml:Envelope></gml:boundedBy><gml:featureMember><o:f>"
                   "<o:g><gml:Point" + e.Geometry + "><gml:pos>50 10</gml:pos></gml:Point></o:g>"
                   "</o:f></gml:featureMember>"));
    auto layer = OpenGml(files.back());
    ASSERT_EQ(layer->GetLastUid(), 1);
    EXPECT_EQ(Parts(layer->GetShape(1)), e.Expected);
  }
  SK_REQUIRE_ORACLE(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal");
  const auto dumps = fmttest::GdalDumps(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto it = dumps.find(files[i]);
    ASSERT_NE(it, dumps.end()) << files[i];
    auto layer = OpenGml(files[i]);
    EXPECT_EQ(gmltest::CompareGml(*layer, "#fields\n" + it->second), layer->GetLastUid())
        << files[i] << "\n" << it->second;
  }
}

TEST(GmlLayer, NestedAndRepeatedPropertiesKeptApartAsGdalKeepsThem) {
  // A feature's own "name" and its owner's nested one; repeated names
  // (INSPIRE's spellings) as a list in GDAL's form.
  auto layer = OpenGml(fmttest::DataFile("gml/nested.gml"));
  ASSERT_NE(layer->GetShape(2), nullptr);
  const struct {
    int Uid;
    const char* Field;
    const char* Value;
  } expected[] = {{1, "name", "p1"},        {1, "owner|Person|name", "Owner Ann"},
                  {1, "age", "40"},         {2, "name", "(2:Paris,Pariz)"},
                  {2, "owner|Person|name", "Bob"}};
  for (const auto& e : expected)
    EXPECT_EQ(gmltest::FieldText(layer->GetShape(e.Uid), e.Field), e.Value) << e.Uid << e.Field;
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
    const std::string info = sktest::RunTool("ogrinfo -ro -al -q -oo WRITE_GFS=NO '" +
                                             fmttest::DataFile("gml/nested.gml") + "'");
    for (const char* line : {"  name (StringList) = (1:p1)\n", "  owner|Person|name (String) = Owner Ann\n",
                             "  age (Integer) = 40\n", "  name (StringList) = (2:Paris,Pariz)\n",
                             "  owner|Person|name (String) = Bob\n"})
      EXPECT_NE(info.find(line), std::string::npos) << line << info;
  }
}

// Points of gml:coord elements are coordinates and no fields; a text
// value keeps the blanks it ends in (GDAL's reading of the same document).
TEST(GmlLayer, CoordPointsGiveNoFieldsAndValuesKeepTheirTrailingBlanks) {
  TTempDir dir("gml-coord");
  const std::string doc = gmltest::Wrap(
      "<gml:featureMember><o:f><o:geom><gml:Point><gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y>"
      "</gml:coord></gml:Point></o:geom><o:name>Main street </o:name><o:lead>  lead</o:lead>"
      "<o:both> both\t </o:both><o:plain>plain</o:plain><o:blank>  </o:blank></o:f>"
      "</gml:featureMember><gml:featureMember><o:f><o:geom><gml:LineString><gml:coord><gml:X>0"
      "</gml:X><gml:Y>0</gml:Y></gml:coord><gml:coord><gml:X>3</gml:X><gml:Y>4</gml:Y>"
      "<gml:Z>5</gml:Z></gml:coord></gml:LineString></o:geom><o:name>x </o:name></o:f>"
      "</gml:featureMember>");
  auto layer = OpenGmlText(dir, doc);
  ASSERT_NE(layer->GetShape(2), nullptr);
  EXPECT_EQ(gmltest::Parts(layer->GetShape(1)), "1 2");
  EXPECT_EQ(gmltest::Parts(layer->GetShape(2)), "0 0,3 4");
  std::vector<std::string> fields;
  for (int i = 0; i < layer->FieldCount(); ++i)
    fields.push_back(layer->GetFieldInfo(i)->NewName);
  EXPECT_EQ(fields, (std::vector<std::string>{"name", "lead", "both", "plain", "blank"}));
  const std::pair<const char*, const char*> values[] = {
      {"name", "Main street "}, {"lead", "lead"}, {"both", "both\t "}, {"plain", "plain"},
      {"blank", ""}};
  for (const auto& [name, value] : values)
    EXPECT_EQ(gmltest::FieldText(layer->GetShape(1), name), value) << name;
  EXPECT_EQ(gmltest::FieldText(layer->GetShape(2), "name"), "x ");
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
    const std::string info =
        sktest::RunTool("ogrinfo -ro -al -q -oo WRITE_GFS=NO '" + (dir / "doc.gml") + "'");
    for (const char* line : {"  name (String) = Main street \n", "  lead (String) = lead\n",
                             "  both (String) = both\t \n", "  name (String) = x \n"})
      EXPECT_NE(info.find(line), std::string::npos) << line << info;
    EXPECT_EQ(info.find(" X ("), std::string::npos) << info;
    EXPECT_EQ(info.find(" Y ("), std::string::npos) << info;
  }
}

TEST(GmlLayer, ErrorsNameTheFileAndLine) {
  sktest::TTempDir dir("gml-errors");
  struct TCase {
    const char* Name;
    std::string Doc;
    std::string Start; // of the message
    int Value;
  };
  const std::string point = "<gml:featureMember><o:f><gml:Point><gml:coordinates>";
  const TCase cases[] = {
      {"malformed", "<c>\n<a>\n</b></c>", "0090", 3},
      {"unbound prefix", "<c>\n<q:x/></c>", "0090", 2},
      // (outside a feature: a feature's own is left out, see below)
      {"bad number", Wrap("<gml:Point><gml:coordinates>1,x</gml:coordinates></gml:Point>"), "0034",
       0},
      {"no coordinates", Wrap("<gml:Point><gml:coordinates>,</gml:coordinates></gml:Point>"),
       "0034", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    dir.Write("bad.gml", c.Doc);
    TGIS_LayerGML layer;
    layer.SetPath(dir / "bad.gml");
    try {
      layer.Open();
      ADD_FAILURE() << "no error";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, 4), c.Start) << e.what();
      EXPECT_NE(std::string(e.what()).find(dir / "bad.gml"), std::string::npos);
      EXPECT_EQ(e.ErrorValue(), c.Value);
    }
  }
  // A feature whose coordinates are damaged is left out and named; the
  // features after it are read.
  const std::pair<const char*, std::string> damagedFeatures[] = {
      {"bad number", "1,x"}, {"no coordinates", ","}, {"letters", "a b c"}, {"one of many", "0,0 1,1 2,y"}};
  for (const auto& [what, coordinates] : damagedFeatures) {
    SCOPED_TRACE(what);
    auto layer = OpenGmlText(
        dir, Wrap("<gml:featureMember><o:f><o:n>a</o:n>" + point.substr(point.find("<gml:Point>")) +
                  "1,2</gml:coordinates></gml:Point></o:f></gml:featureMember>" + point + coordinates +
                  "</gml:coordinates></gml:Point><o:n>b</o:n></o:f></gml:featureMember>"
                  "<gml:featureMember><o:f><o:n>c</o:n><gml:LineString><gml:coordinates>3,4 5,6"
                  "</gml:coordinates></gml:LineString></o:f></gml:featureMember>"));
    ASSERT_EQ(layer->GetLastUid(), 2);
    EXPECT_EQ(gmltest::FieldText(layer->GetShape(1), "n"), "a");
    EXPECT_EQ(gmltest::FieldText(layer->GetShape(2), "n"), "c");
    EXPECT_EQ(gmltest::Parts(layer->GetShape(2)), "3 4,5 6");
    ASSERT_EQ(layer->Refusals().size(), 1u);
    EXPECT_NE(layer->Refusals()[0].find("coordinate text \"" + coordinates + "\""), std::string::npos)
        << layer->Refusals()[0];
  }

  // A missing file is refused as a missing MIF file is, naming it.
  auto missing = [&](TGIS_LayerVector& layer, const std::string& name) {
    layer.SetPath(dir / name);
    try {
      layer.Open();
    } catch (const Exception& e) {
      return StringReplace(e.Message(), dir / name, "<path>", rfReplaceAll);
    }
    return std::string("no error");
  };
  TGIS_LayerGML noGml;
  TGIS_LayerMIF noMif;
  const std::string mifMessage = missing(noMif, "missing.mif");
  EXPECT_EQ(mifMessage.substr(0, 4), "0030");
  EXPECT_EQ(missing(noGml, "missing.gml"), mifMessage);

  // The damaged sample keeps the shapes read before the fault.
  TGIS_LayerGML damaged;
  damaged.SetPath(fmttest::DataFile("gml/damaged.gml"));
  EXPECT_NE(gmltest::MessageOf([&] { damaged.Open(); }).find("0090"), std::string::npos);
  ASSERT_NE(damaged.GetShape(1), nullptr);
  EXPECT_EQ(gmltest::FieldText(damaged.GetShape(1), "name"), "first");
}

TEST(GmlLayer, FactoryRowOpensIt) {
  GisFormatsRegisterLayers();
  auto layer = GisCreateLayer("a", fmttest::DataFile("gml/gdal2.gml"));
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(dynamic_cast<TGIS_LayerGML*>(layer.get()), nullptr);
}

// ---- writing ---------------------------------------------------------------------------

namespace gmltest {

std::unique_ptr<TGIS_LayerVector> SampleLayer() {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->Open();
  source->AddField("Name", gisFieldTypeString, 20, 0);
  source->AddField("a b", gisFieldTypeString, 20, 0);
  source->AddField("n", gisFieldTypeNumber, 10, 0);
  auto add = [&](TGIS_ShapeType type, const std::vector<std::vector<TGIS_Point>>& parts) {
    TGIS_Shape* s = source->CreateShape(type);
    s->Lock(2);
    for (const auto& part : parts) {
      s->AddPart();
      for (const TGIS_Point& p : part)
        s->AddPoint(p);
    }
    s->Unlock();
    return s;
  };
  TGIS_Shape* p = add(gisShapeTypePoint, {{{1.5, 2.5}}});
  p->SetField("Name", "A&B <'\"> \x01\xC5\x81");
  p->SetField("a b", "x");
  p->SetField("n", 7);
  add(gisShapeTypeArc, {{{0, 0}, {1, 1}}});
  add(gisShapeTypeArc, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
  add(gisShapeTypePolygon, {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {{2, 2}, {3, 2}, {3, 3}, {2, 2}}});
  add(gisShapeTypeMultiPoint, {{{5, 6}}, {{7, 8}}});
  // No parts: written as a feature without a geometry, so that its values
  // are not lost (a save once dropped such a shape and its values with it).
  TGIS_Shape* empty = add(gisShapeTypeArc, {});
  empty->SetField("Name", "emptied");
  return source;
}

bool XmlLintAccepts(const std::string& path) {
  return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

} // namespace gmltest

TEST(GmlWriter, GoldenTextNamesAndRoundTrip) {
  sktest::TTempDir dir("gml-write");
  auto source = gmltest::SampleLayer();
  TGIS_LayerGML out;
  out.SetPath(dir / "out.gml");
  out.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_EQ(out.ExportedNames(), (std::vector<std::string>{"Name", "NAME_1", "n"}));
  const std::string text = sktest::TTempDir::Read(dir / "out.gml");
  const std::string ns = "http://www.opengis.net/gml";
  const std::string golden =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><Vornakel xmlns:gml=\"" + ns +
      "\" xmlns:g=\"" + ns +
      "\"><gml:boundedBy><gml:Box><gml:coordinates>0,0 10,10</gml:coordinates></gml:Box>"
      "</gml:boundedBy><gml:featureMember><g:PROPERTIES fid=\"UID.1\"><g:Name>A&amp;B "
      "&lt;&apos;&quot;&gt;  \xC5\x81</g:Name><g:NAME_1>x</g:NAME_1><g:n>7</g:n>"
      "<g:GEOMETRY><gml:Point><gml:coordinates>1.5,2.5</gml:coordinates></gml:Point></g:GEOMETRY>"
      "</g:PROPERTIES></gml:featureMember>";
  EXPECT_EQ(text.substr(0, golden.size()), golden);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find("<gml:MultiLineString><gml:LineStringMember><gml:LineString>"),
            std::string::npos);
  EXPECT_NE(text.find("<gml:innerBoundaryIs>"), std::string::npos);
  EXPECT_NE(text.find("<gml:MultiPoint><pointMember><gml:Point>"), std::string::npos);
  // The shape without vertices: its values, no geometry.
  EXPECT_NE(text.find("<g:PROPERTIES fid=\"UID.6\"><g:Name>emptied</g:Name><g:NAME_1></g:NAME_1>"
                      "<g:n></g:n></g:PROPERTIES>"),
            std::string::npos)
      << text;
  EXPECT_TRUE(gmltest::XmlLintAccepts(dir / "out.gml"));

  // Our reader.
  auto back = OpenGml(dir / "out.gml");
  ASSERT_EQ(back->GetLastUid(), 5);
  EXPECT_EQ(gmltest::FieldText(back->GetShape(1), "NAME"), "A&B <'\">  \xC5\x81");
  EXPECT_EQ(Parts(back->GetShape(3)), "0 0,1 1|2 2,3 3");
  EXPECT_EQ(Parts(back->GetShape(4)), "0 0,10 0,10 10,0 0|2 2,3 2,3 3,2 2");
  EXPECT_EQ(Parts(back->GetShape(5)), "5 6,7 8");

  // GDAL.
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    const std::string dump = fmttest::GdalDump(dir / "out.gml");
    EXPECT_EQ(fmttest::Split(dump, '\n').size(), 7u) << dump;
    EXPECT_NE(dump.find("emptied"), std::string::npos) << dump;
    EXPECT_NE(dump.find("A&B <'\">"), std::string::npos) << dump;
  }

  // Without gml:coordinates, and building an empty document.
  TGIS_LayerGML coord;
  coord.UseCoordinates = false;
  coord.SetPath(dir / "coord.gml");
  coord.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  const std::string c = sktest::TTempDir::Read(dir / "coord.gml");
  EXPECT_NE(c.find("<gml:Box><gml:coord><gml:X>0</gml:X><gml:Y>0</gml:Y></gml:coord>"),
            std::string::npos);
  EXPECT_EQ(Parts(OpenGml(dir / "coord.gml")->GetShape(2)), "0 0,1 1");
  TGIS_LayerGML built;
  built.Build(dir / "new.gml", GisWholeWorldExtent());
  EXPECT_TRUE(gmltest::XmlLintAccepts(dir / "new.gml"));
  EXPECT_NE(sktest::TTempDir::Read(dir / "new.gml").find("<gml:boundedBy><gml:Box>"),
            std::string::npos);
  TGIS_LayerGML again;
  EXPECT_EQ(gmltest::MessageOf([&] { again.Build(dir / "new.gml", GisWholeWorldExtent()); })
                .substr(0, 4),
            "0033");
}

TEST(GmlWriter, TheSchemaBesideTheDocumentKeepsTextAsTextAndNumbersAsNumbers) {
  // Readers that take a field's type from its values would read the text
  // "00100" as the number 100: the schema written beside the document names
  // each field's type, text as text and numbers as whole numbers (of 64
  // bits where a value needs them) or any number.
  sktest::TTempDir dir("gml-schema");
  TGIS_LayerVector source;
  source.Open();
  source.AddField("CODE", gisFieldTypeString, 5, 0);
  source.AddField("N", gisFieldTypeNumber, 5, 0);
  source.AddField("BIG", gisFieldTypeNumber, 12, 0);
  source.AddField("F", gisFieldTypeFloat, 10, 2);
  source.AddField("D", gisFieldTypeNumber, 8, 3);
  // Without a value: the type its width says.
  source.AddField("NONE", gisFieldTypeNumber, 12, 0);
  const struct {
    const char* code;
    int n;
    double big, f, d;
  } rows[] = {{"00100", 7, 3000000000.0, 2.5, 4}, {"0042", -3, 1, 1, 1.25}};
  for (const auto& r : rows) {
    TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
    p->Lock(2);
    p->AddPoint({1, 2});
    p->Unlock();
    p->SetField("CODE", r.code);
    p->SetField("N", r.n);
    p->SetField("BIG", r.big);
    p->SetField("F", r.f);
    p->SetField("D", r.d);
  }
  TGIS_LayerGML out;
  out.SetPath(dir / "s.gml");
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  ASSERT_EQ(GisGmlSchemaPath(dir / "s.gml"), dir / "s.xsd");
  const std::string schema = sktest::TTempDir::Read(dir / "s.xsd");
  for (const char* element : {"name=\"CODE\" type=\"xs:string\"", "name=\"N\" type=\"xs:integer\"",
                              "name=\"BIG\" type=\"xs:long\"", "name=\"F\" type=\"xs:double\"",
                              "name=\"D\" type=\"xs:double\"", "name=\"NONE\" type=\"xs:long\""})
    EXPECT_NE(schema.find(element), std::string::npos) << element << "\n" << schema;
  // Our reader reads the document alone, as before.
  auto back = OpenGml(dir / "s.gml");
  EXPECT_EQ(gmltest::FieldText(back->GetShape(1), "CODE"), "00100");
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    const std::string dump = fmttest::GdalDump(dir / "s.gml");
    const auto lines = fmttest::Split(dump, '\n');
    ASSERT_GE(lines.size(), 2u) << dump;
    // fid, CODE, N, BIG, F, D, NONE
    EXPECT_EQ(fmttest::Split(lines[0], '\t').size(), 8u) << dump;
    EXPECT_NE(lines[0].find("\t00100\t7\t3000000000\t2.5\t4"), std::string::npos) << dump;
    EXPECT_NE(lines[1].find("\t0042\t-3\t1\t1"), std::string::npos) << dump;
    EXPECT_NE(lines[1].find("\t1.25"), std::string::npos) << dump;
    // GDAL's own description of the types.
    const std::string info = sktest::RunTool("ogrinfo -so -al '" + dir / "s.gml" + "'");
    for (const char* field : {"CODE: String", "N: Integer (", "BIG: Integer64", "F: Real",
                              "D: Real"})
      EXPECT_NE(info.find(field), std::string::npos) << field << "\n" << info;
  }
}

TEST(GmlWriter, NamesAreDeterministic) {
  struct TCase {
    std::vector<std::string> Fields;
    std::vector<std::string> Names;
  };
  const TCase cases[] = {
      // Letters keep their case, as other writers keep it; names are unique
      // in any case.
      {{"roads 2004", "2roads", "ab cd"}, {"roads_2004", "_roads", "ab_cd"}},
      {{"a b", "A_B", "", "x"}, {"NAME_0", "A_B", "NAME_2", "x"}},
      // '_' is no replaced character: short names with it stay themselves.
      {{"f_id", "_a", "a__b", "a-b"}, {"f_id", "_a", "a__b", "NAME_3"}},
      {{"name", "Name", "NAME"}, {"name", "Name_2", "NAME_3"}},
      // Letters of any script are name characters, with their combining
      // marks; a name is judged by its characters, not its bytes.
      {{"Название", "Größe", "Straße", "東京都 港区"},
       {"Название", "Größe", "Straße", "東京都_港区"}},
      {{"Код-1", "Ö-Ü"}, {"Код_1", "NAME_1"}},
      {{"ชื่อ", "नाम", "ที่ตั้ง"}, {"ชื่อ", "नाम", "ที่ตั้ง"}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GisGmlElementNames(c.Fields), c.Names);
}

TEST(GmlWriter, FailedWritesLeaveTheOldFile) {
  sktest::TTempDir dir("gml-safe");
  auto source = gmltest::SampleLayer();
  const std::string old = "<old/>", oldSchema = "<xs:schema/>";
  dir.Write("t.gml", old);
  dir.Write("t.xsd", oldSchema);
  dir.Write("t.gml~tmp", "stale");
  // A full disk in a child process: 0032, the old file as it was.
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    TGIS_LayerGML out;
    out.SetPath(dir / "t.gml");
    std::string message;
    try {
      out.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    } catch (const EGIS_Exception& e) {
      message = e.what();
    }
    _exit(message.substr(0, 4) == "0032" ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(sktest::TTempDir::Read(dir / "t.gml"), old);
  EXPECT_EQ(sktest::TTempDir::Read(dir / "t.xsd"), oldSchema);
  EXPECT_FALSE(FileExists(dir / "t.xsd~tmp"));
  // A stale temporary is overwritten; the backup keeps the old file.
  TGIS_LayerGML out;
  out.SetPath(dir / "t.gml");
  out.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_TRUE(gmltest::XmlLintAccepts(dir / "t.gml"));
  EXPECT_EQ(sktest::TTempDir::Read(dir / "t.~gml"), old);
  EXPECT_EQ(sktest::TTempDir::Read(dir / "t.~xsd"), oldSchema);
  EXPECT_FALSE(FileExists(dir / "t.gml~tmp"));
  EXPECT_FALSE(FileExists(dir / "t.xsd~tmp"));
  // A folder we may not write: 0032.
  if (geteuid() != 0) {
    chmod(dir.Path().c_str(), 0555);
    TGIS_LayerGML ro;
    ro.SetPath(dir / "t.gml");
    EXPECT_EQ(gmltest::MessageOf([&] {
                ro.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
              }).substr(0, 4),
              "0032");
    chmod(dir.Path().c_str(), 0755);
  }
}

TEST(GmlWriter, LineBreaksInTextComeBackAsTheyWere) {
  // A carriage return, alone or before a line feed, is a value's own
  // character (a drawing's label "C:\Projects\rNext"): XML readers turn a
  // written one into a line feed, so it is written as a reference.
  const std::vector<std::string> values = {"C:\\Projects\rNext", "two\r\nlines", "one\nline",
                                           "end\r", "tab\there"};
  sktest::TTempDir dir("gml-breaks");
  TGIS_LayerVector source;
  source.Open();
  source.AddField("T", gisFieldTypeString, 40, 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
    p->Lock(2);
    p->AddPoint({double(i), 1});
    p->Unlock();
    p->SetField("T", values[i]);
  }
  GisFormatsRegisterLayers();
  auto made = GisCreateLayer("out", dir / "b.gml");
  auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
  ASSERT_NE(out, nullptr);
  out->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_TRUE(gmltest::XmlLintAccepts(dir / "b.gml"));
  auto back = OpenGml(dir / "b.gml");
  std::vector<std::string> read;
  for (int uid = 1; uid <= back->GetLastUid(); ++uid)
    read.push_back(gmltest::FieldText(back->GetShape(uid), "T"));
  EXPECT_EQ(read, values);
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    // GDAL's dump gives the values as they are, after a tab.
    const std::string dump = fmttest::GdalDump(dir / "b.gml");
    for (const std::string& v : values)
      EXPECT_NE(dump.find("\t" + v + (v == "end\r" ? "\n" : "")), std::string::npos)
          << v << "\n" << dump;
  }
}

TEST(GmlWriter, CharactersXmlCannotHoldBecomeBlanksAndTheDocumentStaysReadable) {
  // U+FFFE and U+FFFF are valid UTF-8 but no XML characters: written as the
  // writer writes a control character, a blank, and the characters about
  // them (U+FFFD, U+FFFC, a plane-1 letter) kept as they are.
  struct TCase {
    std::string value, expected;
  };
  const std::vector<TCase> cases = {
      {"a\xEF\xBF\xBE" "b", "a b"},
      {"a\xEF\xBF\xBF" "b", "a b"},
      {"\xEF\xBF\xBF", ""}, // a lone blank is a value's trailing blank: read as no text
      {"x\xEF\xBF\xBE\xEF\xBF\xBFy", "x  y"},
      {"end\xEF\xBF\xBF", "end "},
      {"ctl\x01z", "ctl z"},
      {"keep\xEF\xBF\xBD\xEF\xBF\xBC", "keep\xEF\xBF\xBD\xEF\xBF\xBC"},
      {"plane1 \xF0\x90\x80\x80!", "plane1 \xF0\x90\x80\x80!"},
      {"\xEF\xBF\xBEkept?", " kept?"},
      {"in\xEF\xBF\xBEside", "in side"},
  };
  sktest::TTempDir dir("gml-nonchars");
  TGIS_LayerVector source;
  source.Open();
  source.AddField("T", gisFieldTypeString, 40, 0);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
    p->Lock(2);
    p->AddPoint({double(i), 1});
    p->Unlock();
    p->SetField("T", cases[i].value);
  }
  GisFormatsRegisterLayers();
  auto made = GisCreateLayer("out", dir / "n.gml");
  auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
  ASSERT_NE(out, nullptr);
  out->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_TRUE(gmltest::XmlLintAccepts(dir / "n.gml"));
  auto back = gmltest::OpenGml(dir / "n.gml");
  ASSERT_EQ(back->GetLastUid(), int(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].expected);
    const std::string read = gmltest::FieldText(back->GetShape(int(i) + 1), "T");
    // Both readers take a value's blanks at its ends for layout.
    EXPECT_EQ(Trim(read), Trim(cases[i].expected));
  }
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    const std::string dump = fmttest::GdalDump(dir / "n.gml");
    EXPECT_EQ(dump.rfind("#error", 0), std::string::npos) << dump;
    for (const TCase& c : cases) {
      if (!Trim(c.expected).empty()) {
        EXPECT_NE(dump.find("\t" + Trim(c.expected)), std::string::npos)
            << c.expected << "\n" << dump;
      }
    }
  }
}
