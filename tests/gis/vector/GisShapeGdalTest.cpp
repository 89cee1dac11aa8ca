// Shape records against GDAL: shapes built vertex by vertex must hold the
// very bytes GDAL writes into a shapefile's record bodies.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include <random>
#include <unistd.h>

#include "VectorTestSupport.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/Strings.h"
#include "tests/support/Oracles.h"

namespace {

// Assembles a 32-bit unsigned value from the four bytes at at..at+3, most significant first; each
// char goes through uint8_t so bytes above 0x7F are not sign-extended into the high bits.
std::uint32_t BigEndian(const std::string& s, std::size_t at) {
  return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

/// The record bodies of a .shp file, without their type words.
std::vector<std::vector<std::uint8_t>> RecordBodies(const std::string& shp) {
  std::vector<std::vector<std::uint8_t>> out;
  // Records begin after the 100-byte file header, and each has an 8-byte header holding two
  // big-endian words, the second being the content length; the loop stops once fewer than 12 bytes
  // remain, so a trailing fragment without a type word is ignored.
  for (std::size_t at = 100; at + 12 <= shp.size();) {
    // The length word counts 16-bit units, so a value of 10 means 20 bytes of content; the body
    // then spans at+12 to at+28, which is 16 bytes after the 4-byte type word.
    const std::size_t length = 2 * BigEndian(shp, at + 4); // content, type word included
    out.emplace_back(shp.begin() + std::ptrdiff_t(at + 12),
                     shp.begin() + std::ptrdiff_t(at + 8 + length));
    // The next record starts past this record's 8-byte header and its content.
    at += 8 + length;
  }
  return out;
}

/// The same geometry added part by part and vertex by vertex.
std::unique_ptr<TGIS_Shape> Rebuilt(TGIS_Shape& source) {
  // A fresh shape of the source's type with no layer; each part is opened before its points are
  // added, so every point lands in the part it came from.
  auto shape = GisCreateShapeOfType(source.ShapeType(), 0, nullptr);
  for (int part = 0; part < source.GetNumParts(); ++part) {
    shape->AddPart();
    for (int i = 0; i < source.GetPartSize(part); ++i)
      shape->AddPoint(source.GetPoint(part, i));
  }
  return shape;
}

} // namespace

TEST(GisShapeGdal, BuiltShapesHoldGdalRecordBodies) {
  // The test shells out to ogr2ogr, so that tool must be present on the path.
  SK_REQUIRE_TOOL("ogr2ogr", "gdal-bin");
  struct Row {
    const char* type;
    TGIS_ShapeType shapeType;
    std::vector<const char*> wkt;
  } rows[] = {
      {"MULTIPOINT",
       gisShapeTypeMultiPoint,
       {"MULTIPOINT ((1 2),(-3 4.5))", "MULTIPOINT ((10 10),(11 9),(-5 20),(0 0))"}},
      {"MULTILINESTRING",
       gisShapeTypeArc,
       {"MULTILINESTRING ((0 0,10 0,10 5),(20 20,25 30))", "LINESTRING (1.5 2.5,3 4)"}},
      {"POLYGON",
       gisShapeTypePolygon,
       {"POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))",
        "POLYGON ((5 5,5 6,6 6,5 5))"}},
  };
  const sktest::TTempDir dir("shp");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    // The CSV is rewritten for each row; its WKT column carries the geometry that ogr2ogr reads.
    const std::string csv = dir / "in.csv";
    {
      std::ofstream f(csv);
      f << "id,WKT\n";
      for (std::size_t i = 0; i < r.wkt.size(); ++i)
        f << i << ",\"" << r.wkt[i] << "\"\n";
    }
    const std::string shp = dir / (std::string(r.type) + ".shp");
    // -nlt forces the layer type, so the lone LINESTRING is stored as a multi-line record like the
    // others; each row writes its own file named after its type.
    const std::string cmd = "ogr2ogr -f 'ESRI Shapefile' -nlt " + std::string(r.type) + " " + shp +
                            " " + csv + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto bodies = RecordBodies(sktest::TTempDir::Read(shp));
    // One record per WKT feature, in the order they were written.
    ASSERT_EQ(bodies.size(), r.wkt.size());
    for (const auto& body : bodies) {
      auto read = GisCreateShapeOfType(r.shapeType, 0, nullptr);
      read->SetGeometryBlob(body);
      auto blob = Rebuilt(*read)->GetGeometryBlob();
      ASSERT_FALSE(blob.empty());
      // The rebuilt blob holds one byte more than GDAL's body, and that byte must be zero; it is
      // dropped before the byte-for-byte comparison.
      EXPECT_EQ(blob.back(), 0);
      blob.pop_back();
      EXPECT_EQ(blob, body);
    }
  }
}

TEST(GisShapeGdal, DistancesOfApartShapesMatchGeos) {
  SK_REQUIRE_TOOL("ogrinfo", "gdal-bin");
  // A box topology factory is installed for this test and cleared again at its end.
  GisSetTopologyFactory([] { return std::make_unique<TBoxTopology>(); });
  // A fixed seed keeps the six generated pairs the same on every run.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(0, 10);
  // Writes part 0 as WKT: an arc becomes LINESTRING, any other type MULTIPOINT.
  auto wkt = [](const TGIS_Shape& s) {
    std::string t = s.ShapeType() == gisShapeTypeArc ? "LINESTRING(" : "MULTIPOINT(";
    for (int i = 0; i < s.GetNumPoints(); ++i) {
      const TGIS_Point p = s.GetPoint(0, i);
      t += (i ? "," : "") + GisFloatToStr(p.X) + " " + GisFloatToStr(p.Y);
    }
    return t + ")";
  };
  for (int k = 0; k < 6; ++k) {
    TGIS_ShapeArc a;
    TGIS_ShapeMultiPoint b;
    a.AddPart();
    b.AddPart();
    for (int i = 0; i < 4; ++i) {
      // Six decimals: the text handed to GDAL holds the very same points.
      a.AddPoint({std::round(u(rng) * 1e6) / 1e6, std::round(u(rng) * 1e6) / 1e6});
      // b's X values start at 20 while a's stay below 10, so the two shapes are always at least 10
      // apart.
      b.AddPoint({20 + std::round(u(rng) * 1e6) / 1e6, std::round(u(rng) * 1e6) / 1e6});
    }
    const std::string sql = "SELECT ST_Distance(ST_GeomFromText('" + wkt(a) +
                            "'), ST_GeomFromText('" + wkt(b) + "')) AS d";
    FILE* p = popen(
        ("ogrinfo :memory: -q -dialect sqlite -sql \"" + sql + "\" 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr)
      out += buf;
    pclose(p);
    // The distance is parsed from the text after the first "= " in ogrinfo's output; the whole
    // output is printed if that marker is missing.
    const std::size_t at = out.find("= ");
    ASSERT_NE(at, std::string::npos) << out;
    const double geos = GisStrToFloat(Trim(out.substr(at + 2)));
    // The tolerance is relative, so a distance of 12 allows an error of 1.3e-8.
    EXPECT_NEAR(a.DistanceToShape(&b), geos, 1e-9 * (1 + geos)) << sql;
  }
  GisSetTopologyFactory(nullptr);
}
