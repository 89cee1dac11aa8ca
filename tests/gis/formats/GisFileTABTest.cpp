// The MapInfo ".tab" reader: table types and character sets, field lines,
// raster registration (against gdalinfo), its errors, and its use by the
// raster layers' georeference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/rtl/Strings.h"
#include "gis/core/GisResource.h"
#include "gis/formats/GisFileTAB.h"
#include "gis/raster/GisLayerJPG.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "tests/gis/formats/SizedLayer.h"
#include "tests/gis/raster/RasterTestSupport.h"
#include "tests/support/Oracles.h"

namespace {

const char* kThreePoints =
    "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
    "  File \"pic.bmp\"\r\n  Type \"RASTER\"\r\n"
    "  (100,200) (0,0) Label \"Pt 1\",\r\n"
    "  (300,200) (1000,0) Label \"Pt 2\",\r\n"
    "  (300,100) (1000,500) Label \"Pt 3\"\r\n"
    "  CoordSys Earth Projection 1, 104\r\n";

// Fails the test but still applies the registration if the table is not of raster type. The layer
// gives the registration its pixel size, and the extent is read back from the layer afterwards.
TGIS_Extent Registered(const std::string& path, int w, int h) {
  TGIS_FileTAB tab(path);
  EXPECT_EQ(tab.Parse(), gisTabRaster);
  TSizedLayer layer(w, h);
  tab.ApplyRasterRegistration(layer);
  return layer.Extent();
}

} // namespace

// Covers each table type and code page reading, and how many field lines are collected.
TEST(FileTAB, TypesCharsetsAndFieldLines) {
  TTempFolder dir;
  struct Row {
    std::string name, text;
    std::int32_t type;
    int codePage; // 0: the system's
    int items;
  };
  // "no type line" still parses as native, and its field count comes from "FIELDS:1". "fields cut
  // short" declares five fields but holds one line, so only that line is collected. "linked" gives
  // the unknown type with no field lines.
  const Row rows[] = {
      {"native latin1",
       "!table\nDefinition Table\n Type NATIVE Charset \"WindowsLatin1\"\n Fields 2\n"
       "  ID Integer ;\n  Name Char (30) ;\n",
       gisTabNative, 1252, 2},
      {"dbf latin2", "Definition Table\nType DBF Charset \"WindowsLatin2\"\nFields 1\n A Float ;\n",
       gisTabDbf, 1250, 1},
      {"linked", "Definition Table\nType LINKED\n", gisTabUnknown, 0, 0},
      {"no type line", "Definition Table\nFIELDS:1\n X Integer ;\n", gisTabNative, 0, 1},
      {"fields cut short", "Definition Table\nType NATIVE\nFields 5\n X Integer ;\n", gisTabNative,
       0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(dir.File("t.tab"), r.text);
    TGIS_FileTAB tab(dir.File("t.tab"));
    EXPECT_EQ(tab.Parse(), r.type);
    // A zero code page in a row stands for the system's ANSI code page, which differs between
    // machines.
    EXPECT_EQ(tab.CodePage(), r.codePage == 0 ? GetACP() : r.codePage);
    EXPECT_EQ(tab.ItemLines().Count(), r.items);
  }
}

// The EGIS_Exception handler comes first, so a GIS error fails the test even if that class derives
// from Exception.
TEST(FileTAB, MissingFileRaisesTheRuntimeError) {
  TGIS_FileTAB tab("/nonexistent/none.tab");
  try {
    tab.Parse();
    FAIL();
  } catch (const EGIS_Exception&) {
    FAIL() << "the runtime's file error, not 0090";
  } catch (const Exception&) {
  }
}

// In kThreePoints, pixel (0,0) maps to (100,200) and pixel (1000,500) maps to (300,100). On a 1000
// x 500 layer this is 0.2 map units per pixel, so the extent runs x 100..300 and y 100..200.
TEST(FileTAB, RegistrationPointsInAnyOrderGiveThePixelEdgeExtent) {
  TTempFolder dir;
  WriteFile(dir.File("a.tab"), kThreePoints);
  TGIS_Extent e = Registered(dir.File("a.tab"), 1000, 500);
  EXPECT_DOUBLE_EQ(e.XMin, 100);
  EXPECT_DOUBLE_EQ(e.YMin, 100);
  EXPECT_DOUBLE_EQ(e.XMax, 300);
  EXPECT_DOUBLE_EQ(e.YMax, 200);
  // The same points in reverse order, with LF endings, no labels and no CoordSys, must give the
  // same extent.
  WriteFile(dir.File("b.tab"), "Definition Table\nFile \"pic.bmp\"\nType RASTER\n"
                               "(300,100) (1000,500)\n(300,200) (1000,0)\n(100,200) (0,0)\n");
  e = Registered(dir.File("b.tab"), 1000, 500);
  EXPECT_DOUBLE_EQ(e.XMin, 100);
  EXPECT_DOUBLE_EQ(e.YMin, 100);
  EXPECT_DOUBLE_EQ(e.XMax, 300);
  EXPECT_DOUBLE_EQ(e.YMax, 200);
  // a comma always separates: 100,5 are two numbers
  WriteFile(dir.File("c.tab"), "Definition Table\nType RASTER\n(100.5,200) (0,0)\n"
                               "(300.5,100) (1000,500)\n");
  e = Registered(dir.File("c.tab"), 1000, 500);
  EXPECT_DOUBLE_EQ(e.XMin, 100.5);
  // no points: the empty extent
  WriteFile(dir.File("d.tab"), "Definition Table\nType RASTER\n");
  e = Registered(dir.File("d.tab"), 10, 10);
  EXPECT_TRUE(GisIsSameExtent(e, GisExtent(0, 0, 0, 0)));
}

// Checks that gdalinfo reads the .tab next to the JPEG the same way, and that the raster layer
// uses the .tab once registration is registered.
TEST(FileTAB, RegistrationAgreesWithGdalinfo) {
  SK_REQUIRE_TOOL("gdalinfo", "gdal-bin");
  TTempFolder dir;
  auto photo = MakePhoto(1000, 500);
  SaveJpeg(*photo, dir.File("pic.jpg"), 50);
  WriteFile(dir.File("pic.tab"), kThreePoints);
  // gdalinfo finds pic.tab beside pic.jpg by itself and prints the corners it derives from it.
  const std::string info = RunTool("gdalinfo '" + dir.File("pic.jpg") + "'");
  EXPECT_NE(info.find("Upper Left  (     100.000,     200.000)"), std::string::npos) << info;
  EXPECT_NE(info.find("Lower Right (     300.000,     100.000)"), std::string::npos) << info;
  GisRegisterRasterRegistration();
  TGIS_LayerJPG layer;
  layer.SetPath(dir.File("pic.jpg"));
  layer.Open();
  EXPECT_DOUBLE_EQ(layer.Extent().XMin, 100);
  EXPECT_DOUBLE_EQ(layer.Extent().YMax, 200);
  EXPECT_DOUBLE_EQ(layer.Extent().XMax, 300);
  EXPECT_DOUBLE_EQ(layer.Extent().YMin, 100);
  // 0.2 = (300 - 100) / 1000 pixels.
  EXPECT_DOUBLE_EQ(layer.PixelSizeX(), 0.2);
}

// Each bad table parses as raster but fails on registration. The message names the file and the
// line of the offending point.
TEST(FileTAB, BadPointsRaise0090WithTheirLine) {
  TTempFolder dir;
  struct Row {
    std::string name, text;
    int line;
  };
  const Row rows[] = {
      {"one point", "Definition Table\nType RASTER\n(1,2) (3,4)\n", 3},
      {"equal columns", "Definition Table\nType RASTER\n(1,2) (3,4)\n(5,6) (3,9)\n", 4},
      {"not a number", "Definition Table\nType RASTER\n(1,2) (0,0)\n(x,6) (7,9)\n", 4},
      {"NaN column", "Definition Table\nType RASTER\n(1,2) (0,0)\n(5,6) (nan,9)\n", 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(dir.File("bad.tab"), r.text);
    TGIS_FileTAB tab(dir.File("bad.tab"));
    ASSERT_EQ(tab.Parse(), gisTabRaster);
    TSizedLayer layer(10, 10);
    try {
      tab.ApplyRasterRegistration(layer);
      FAIL();
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(std::string(e.Message()), "0090 File structure error in file \"" +
                                              dir.File("bad.tab") + "\" as line " +
                                              IntToStr(r.line));
    }
  }
}

// The order of precedence checked here is: an explicit TabPath, then the default "<name>.tab",
// then a .jgw only when the .tab has no points. A .jfw outranks the .tab.
TEST(FileTAB, RasterLayerPrecedenceTabPathAndWorldFile) {
  TTempFolder dir;
  GisRegisterRasterRegistration();
  auto photo = MakePhoto(1000, 500);
  SaveJpeg(*photo, dir.File("pic.jpg"), 50);
  WriteFile(dir.File("pic.tab"), kThreePoints);
  // Pixel (1000,500) maps to (10,-5), so an extent with XMax 10 shows that this file was used
  // rather than pic.tab.
  WriteFile(dir.File("other.TAB"),
            "Definition Table\nType RASTER\n(0,0) (0,0)\n(10,-5) (1000,500)\n");
  auto open = [&](const std::string& tabPath) {
    auto layer = std::make_unique<TGIS_LayerJPG>();
    layer->SetPath(dir.File("pic.jpg"));
    layer->SetTabPath(tabPath);
    layer->Open();
    return layer->Extent();
  };
  EXPECT_DOUBLE_EQ(open("").XMin, 100) << "the default .tab name";
  EXPECT_DOUBLE_EQ(open(dir.File("other.TAB")).XMax, 10) << "TabPath beats the default name";
  // a .tab with points beats a .jgw
  WriteFile(dir.File("pic.jgw"), "1\n0\n0\n-1\n5000\n6000\n");
  EXPECT_DOUBLE_EQ(open("").XMin, 100);
  // a .jfw beats the .tab
  WriteFile(dir.File("pic.jfw"), "1\n0\n0\n-1\n7000\n8000\n");
  // The .jfw places the centre of the upper-left pixel at x 7000 with a pixel size of 1. The
  // extent's left edge is therefore half a pixel further out, at 7000 - 0.5 = 6999.5.
  EXPECT_DOUBLE_EQ(open("").XMin, 6999.5);
}

TEST(FileTAB, SamplesAndMutations) {
  const char* root = std::getenv("SK_TEST_DATA");
  // The sample folder comes from SK_TEST_DATA, or from the relative "tests/data" when that
  // variable is unset.
  const std::string data = std::string(root != nullptr ? root : "tests/data") + "/tab/";
  TSizedLayer good(17, 9);
  TGIS_FileTAB tab(data + "good-raster.tab");
  ASSERT_EQ(tab.Parse(), gisTabRaster);
  EXPECT_EQ(tab.RasterFile(), "good.jpg");
  tab.ApplyRasterRegistration(good);
  EXPECT_DOUBLE_EQ(good.Extent().XMax, 134);
  EXPECT_DOUBLE_EQ(good.Extent().YMin, 182);
  // Each damaged sample still parses as raster, so the failure comes from the registration step.
  for (const char* name : {"damaged-one-point.tab", "damaged-numbers.tab", "regression-empty-item-line.tab"}) {
    SCOPED_TRACE(name);
    TGIS_FileTAB bad(data + name);
    ASSERT_EQ(bad.Parse(), gisTabRaster);
    TSizedLayer layer(17, 9);
    EXPECT_THROW(bad.ApplyRasterRegistration(layer), EGIS_Exception);
  }
  // mutations: a type, an error of the kernel, never anything else
  TTempFolder dir;
  const std::string text = ReadFile(data + "good-raster.tab");
  // A fixed seed makes every run apply the same mutations.
  std::mt19937 rng(9);
  const char* values = "(),. \"0123456789-eE\r\nTypeRASTERFIELDS:";
  const char* env = std::getenv("SK_FUZZ_ITERATIONS");
  // SK_FUZZ_ITERATIONS scales the run by four; without it, 600 mutated tables are tried.
  const int n = env != nullptr ? std::atoi(env) * 4 : 600;
  for (int i = 0; i < n; ++i) {
    std::string s = text;
    // Each table gets one to five edits. A quarter of them erase one to eight bytes; the rest
    // overwrite one byte with a character from values.
    for (int k = 0, m = 1 + int(rng() % 5); k < m; ++k) {
      const std::size_t at = rng() % s.size();
      if (rng() % 4 == 0)
        s.erase(at, 1 + rng() % 8);
      else
        s[at] = values[rng() % std::strlen(values)];
      // Keeps s non-empty so that the next rng() % s.size() never divides by zero.
      if (s.empty()) s = "x";
    }
    WriteFile(dir.File("m.tab"), s);
    TGIS_FileTAB m(dir.File("m.tab"));
    // Only EGIS_Exception is caught, so any other exception, or a crash, fails the test.
    try {
      if (m.Parse() == gisTabRaster) {
        TSizedLayer layer(17, 9);
        m.ApplyRasterRegistration(layer);
      }
    } catch (const EGIS_Exception&) {
    }
  }
}

// A clause whose projection type or datum is no whole number of their small
// range names no system (the sanitizers hold the reading to numbers that
// convert).
TEST(FileTAB, ACoordSysOfNumbersOutOfRangeNamesNoSystem) {
  const struct {
    const char* clause;
    bool read;
  } clauses[] = {
      {"CoordSys Earth Projection 1, 104", true},
      {"CoordSys Earth Projection 1, 6e90", false},
      {"CoordSys Earth Projection 6e90, 104", false},
      {"CoordSys Earth Projection -1e300, -1e300, \"m\", 9", false},
      {"CoordSys Earth Projection 1.5, 104", false},
  };
  for (const auto& c : clauses) {
    SCOPED_TRACE(c.clause);
    std::unique_ptr<TGIS_ProjectionAbstract> projection;
    TGIS_Units units;
    EXPECT_EQ(GisMapInfoReadCoordSys(c.clause, projection, units), c.read);
  }
}
