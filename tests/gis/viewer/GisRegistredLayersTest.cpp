// The layer factory: the extension table in order, letter case, "?" params,
// empty slots, the special rows through fake hooks, relative paths.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include <unistd.h>

#include "gis/core/GisResource.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"

namespace {

/// A layer that remembers the class name it was built for and its arguments.
class TFakeLayer : public TGIS_LayerAbstract {
public:
  // Copies the class name and the TabPath, Param and E00Part fields of the factory arguments, so
  // each test can check what the factory handed to the creator it chose.
  explicit TFakeLayer(std::string cls, const TGIS_LayerFactoryArgs& a)
      : ClassName(std::move(cls)), TabPath(a.TabPath), Param(a.Param), E00Part(a.E00Part) {}
  // Freed is static and is never reset by the fixture, so a test reads it before and after a scope
  // and compares the two values.
  ~TFakeLayer() override { ++Freed; }
  void DiscardChanges() override {}
  bool DrawDefault() override { return false; }
  std::string ClassName, TabPath, Param;
  std::uint8_t E00Part;
  // Holds the reader that the creator moves out of the factory arguments, so the reader lives
  // exactly as long as the fake layer.
  std::unique_ptr<TGIS_BaseObject> Reader;
  static inline int Freed = 0;
};

// Counts its own destructions, so the SDTS test can tell whether the layer kept the reader or the
// factory freed it.
struct TFakeReader : TGIS_BaseObject {
  ~TFakeReader() override { ++Freed; }
  static inline int Freed = 0;
};

/// Registers a fake creator for every class of every row and clears the
/// hooks; undoes both at the end.
class RegistredLayersTest : public ::testing::Test {
protected:
  // Registers one fake creator for every class name of every table row, so any known extension
  // reaches a TFakeLayer. Clearing the hooks then leaves each special row without a hook, and such
  // a row gives no layer until a test sets one.
  void SetUp() override {
    for (const auto& row : TGIS_RegistredLayers::Rows())
      for (const auto& c : row.ClassNames)
        Register(c);
    TGIS_RegistredLayers::Hooks() = {};
  }
  // Unregisters every class and clears the hooks again, so hook lambdas that capture a test's
  // locals by reference are dropped before those locals go out of scope.
  void TearDown() override {
    for (const auto& row : TGIS_RegistredLayers::Rows())
      for (const auto& c : row.ClassNames)
        TGIS_RegistredLayers::UnregisterLayer(c);
    TGIS_RegistredLayers::Hooks() = {};
  }
  static void Register(const std::string& cls) {
    // The lambda captures the class name by value. The description "<class> files" is what the
    // empty-slot test expects back from Description.
    TGIS_RegistredLayers::RegisterLayer(cls, cls + " files", [cls](TGIS_LayerFactoryArgs& a) {
      auto l = std::make_unique<TFakeLayer>(cls, a);
      // Moving the reader into the layer is what keeps TFakeReader::Freed at 0 while the layer is
      // alive.
      l->Reader = std::move(a.Reader);
      return l;
    });
  }
  // An absent layer maps to "", so the tables can write "" for "no layer". The static_cast holds
  // because the fixture registered only fake creators.
  static std::string ClassOf(const std::unique_ptr<TGIS_LayerAbstract>& l) {
    return l == nullptr ? "" : static_cast<TFakeLayer*>(l.get())->ClassName;
  }
  // Writes a one-character file and returns its path. The DEM choice depends on which sibling
  // files really exist.
  std::string Touch(const std::string& name) { return dir_.Write(name, "x"); }
  sktest::TTempDir dir_{"factory"};
};

// Each row pairs a path with its expected class, with "" meaning no layer. The mixed-case rows
// show that extensions match in any case. The last rows cover no extension, a dot only in a folder
// name, and a double extension, where only the final part counts.
TEST_F(RegistredLayersTest, ExtensionTableInOrderAnyCaseWithParams) {
  struct Row {
    const char* path;
    const char* cls;
  } rows[] = {
      {"/d/roads.shp", "TGIS_LayerSHP"},
      {"/d/roads.SHP", "TGIS_LayerSHP"},
      {"/d/a.mif", "TGIS_LayerMIF"},
      {"/d/a.e00", "TGIS_LayerE00"},
      {"/d/a.DGN", "TGIS_LayerDGN"},
      {"/d/a.gml", "TGIS_LayerGML"},
      {"/d/a.Xml", "TGIS_LayerGML"},
      {"/d/a.dlg", "TGIS_LayerDLG"},
      {"/d/a.opt", "TGIS_LayerDLG"},
      {"/d/a.dxf", "TGIS_LayerDXF"},
      {"/d/a.gdf", "TGIS_LayerGDF"},
      {"/d/a.rt1", "TGIS_LayerTiger"},
      {"/d/a.lft", "TGIS_LayerVPF"},
      {"/d/a.pft", "TGIS_LayerVPF"},
      {"/d/a.tft", "TGIS_LayerVPF"},
      {"/d/a.bt", "TGIS_LayerBT"},
      {"/d/a.adf", "TGIS_LayerADF"},
      {"/d/a.dt0", "TGIS_LayerDTED"},
      {"/d/a.DT2", "TGIS_LayerDTED"},
      {"/d/a.flt", "TGIS_LayerFLT"},
      {"/d/a.grd", "TGIS_LayerGRD"},
      {"/d/a.bmp", "TGIS_LayerBMP"},
      {"/d/a.toc", "TGIS_LayerCADRG"},
      {"/d/a.tif", "TGIS_LayerTIFF"},
      {"/d/a.TIFF", "TGIS_LayerTIFF"},
      {"/d/a.img", "TGIS_LayerIMG"},
      {"/d/a.bil", "TGIS_LayerBIL"},
      {"/d/a.ecw", "TGIS_LayerECW"},
      {"/d/a.sid", "TGIS_LayerMrSID"},
      {"/d/a.jp2", "TGIS_LayerMrSID"},
      {"/d/a.j2k", "TGIS_LayerMrSID"},
      {"/d/image1.jpg", "TGIS_LayerJPG"},
      {"/d/a.JPEG", "TGIS_LayerJPG"},
      {"/d/a.png", "TGIS_LayerPNG"},
      {"/d/a.png?x=1", "TGIS_LayerPNG"},
      {"/d/notes.txt", ""},
      {"/d/noext", ""},
      {"/d.dir/noext", ""},
      {"/d/a.shp.bak", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    auto layer = GisCreateLayer("L", r.path);
    EXPECT_EQ(ClassOf(layer), r.cls);
    if (layer != nullptr) {
      EXPECT_EQ(layer->Name(), "L");
      std::string p = r.path;
      // The expected path is everything before '?'. When find returns npos, substr keeps the whole
      // path. For example, "/d/a.png?x=1" gives "/d/a.png".
      EXPECT_EQ(layer->Path(), p.substr(0, p.find('?')));
    }
  }
}

// An unregistered class leaves its slot empty: .xml and .bil then give no layer, and no other
// class takes the extension over. Registering a class name that the table does not know throws.
TEST_F(RegistredLayersTest, EmptySlotGivesNoLayerAndNeverFallsThrough) {
  TGIS_RegistredLayers::UnregisterLayer("TGIS_LayerGML");
  EXPECT_EQ(GisCreateLayer("x", "/d/a.xml"), nullptr);
  TGIS_RegistredLayers::UnregisterLayer("TGIS_LayerBIL");
  EXPECT_EQ(GisCreateLayer("x", "/d/a.bil"), nullptr);
  EXPECT_FALSE(TGIS_RegistredLayers::IsRegistered("TGIS_LayerBIL"));
  EXPECT_EQ(TGIS_RegistredLayers::Description("TGIS_LayerSHP"), "TGIS_LayerSHP files");
  try {
    TGIS_RegistredLayers::RegisterLayer("TGIS_LayerNone", "", nullptr);
    FAIL() << "an unknown class was registered";
  } catch (const EGIS_Exception& e) {
    // rfind with position 0 succeeds only at the start, so this checks that the message begins
    // with the text.
    EXPECT_EQ(e.Message().rfind("0002 Untested case", 0), 0u);
  }
}

// The part after '?' picks the E00 part in any case: PAL gives 5, ARC gives 4, LAB gives 2, and
// both TIC and a missing parameter give 0.
TEST_F(RegistredLayersTest, E00SelectorFromParameter) {
  struct Row {
    const char* path;
    int part;
  } rows[] = {{"cover.e00?PAL", 5},
              {"cover.e00?arc", 4},
              {"cover.E00?Lab", 2},
              {"cover.e00?tic", 0},
              {"cover.e00", 0}};
  for (const auto& r : rows) {
    auto layer = GisCreateLayer("e", std::string("/data/") + r.path);
    ASSERT_NE(layer, nullptr) << r.path;
    EXPECT_EQ(static_cast<TFakeLayer*>(layer.get())->E00Part, r.part) << r.path;
    // Characters 6 to 8 of "cover.E00?Lab" are "E00", so the expected path keeps the extension's
    // case and drops the parameter.
    EXPECT_EQ(layer->Path(), "/data/cover." + std::string(r.path).substr(6, 3));
  }
}

// A relative path is joined to the current folder, and backslashes act as separators. That is why
// "sub.shp\\roads" has no extension and gives no layer, while "sub\\dir.x\\roads.shp" is a shape
// file.
TEST_F(RegistredLayersTest, RelativeAndBackslashPathsResolveAgainstLogicalFolder) {
  const std::string before = GetCurrentDir();
  {
    // The guard restores the current folder when the scope ends, which the check after the block
    // confirms.
    TCurrentDirGuard guard;
    ASSERT_TRUE(SetCurrentDir(dir_.Path()));
    auto layer = GisCreateLayer("r", "roads.SHP");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Path(), dir_ / "roads.SHP");
    EXPECT_EQ(ClassOf(GisCreateLayer("r", "sub\\dir.x\\roads.shp")), "TGIS_LayerSHP");
    EXPECT_EQ(GisCreateLayer("r", "sub.shp\\roads"), nullptr);
  }
  EXPECT_EQ(GetCurrentDir(), before);
  EXPECT_EQ(std::filesystem::current_path().string().empty(), false);
}

// BIL is chosen only when a sibling named with a lowercase ".hdr" exists; "terrain.HDR" alone
// still gives DEM. A "?x" parameter does not stop the sibling lookup.
TEST_F(RegistredLayersTest, DemChoosesBilBesideHdrWithExactCase) {
  const std::string dem = Touch("terrain.dem");
  EXPECT_EQ(ClassOf(GisCreateLayer("t", dem)), "TGIS_LayerDEM");
  Touch("terrain.HDR");
  EXPECT_EQ(ClassOf(GisCreateLayer("t", dem + "?x")), "TGIS_LayerDEM");
  Touch("terrain.hdr");
  EXPECT_EQ(ClassOf(GisCreateLayer("t", dem + "?x")), "TGIS_LayerBIL");
}

// The TabParse hook returns the table type and may set an image path. Type 0 gives no layer, and
// types 1 and 2 give TAB. Type 3 gives a raster layer for the image, resolved against the folder
// of the .tab file and chosen by the image's extension. That layer also keeps the .tab path in
// TabPath.
TEST_F(RegistredLayersTest, TabByTableType) {
  const std::string tab = dir_ / "map.tab";
  int type = 0;
  int calls = 0;
  TGIS_RegistredLayers::Hooks().TabParse = [&](const std::string& path, std::string& image) {
    ++calls;
    EXPECT_EQ(path, tab);
    image = "img/scan.JPG";
    return type;
  };
  EXPECT_EQ(GisCreateLayer("t", tab), nullptr); // type 0
  type = 1;
  EXPECT_EQ(ClassOf(GisCreateLayer("t", tab)), "TGIS_LayerTAB");
  type = 2;
  EXPECT_EQ(ClassOf(GisCreateLayer("t", tab)), "TGIS_LayerTAB");
  type = 3;
  auto raster = GisCreateLayer("t", tab);
  ASSERT_EQ(ClassOf(raster), "TGIS_LayerJPG");
  EXPECT_EQ(raster->Path(), dir_ / "img/scan.JPG");
  EXPECT_EQ(static_cast<TFakeLayer*>(raster.get())->TabPath, tab);
  // One hook call for each of the four GisCreateLayer calls, including the one for type 0.
  EXPECT_EQ(calls, 4);
  // An exception from the hook is not caught by the factory and reaches the caller.
  TGIS_RegistredLayers::Hooks().TabParse = [](const std::string& p, std::string&) -> int {
    throw EGIS_Exception(GIS_RS_ERR_UNTESTED, p, 0);
  };
  EXPECT_THROW(GisCreateLayer("t", tab), EGIS_Exception);
}

// SdtsOpen reports a vector part and a raster part. Vector wins when both are present, raster
// alone gives RPE, and neither gives no layer. In every row the reader is freed exactly once: by
// the factory when no layer is built, or by the layer when it leaves the inner scope.
TEST_F(RegistredLayersTest, SdtsVectorFirstThenRasterReaderTakenOverOrFreed) {
  struct Row {
    bool vector, raster;
    const char* cls;
  } rows[] = {
      {true, true, "TGIS_LayerSDTS_TVP"}, {false, true, "TGIS_LayerSDTS_RPE"}, {false, false, ""}};
  for (const auto& r : rows) {
    TFakeReader::Freed = 0;
    TGIS_RegistredLayers::Hooks().SdtsOpen = [&](const std::string&, bool& v, bool& ra) {
      v = r.vector, ra = r.raster;
      return std::make_unique<TFakeReader>();
    };
    {
      auto layer = GisCreateLayer("s", "/d/TR01CATD.DDF");
      EXPECT_EQ(ClassOf(layer), r.cls);
      if (layer != nullptr) {
        EXPECT_NE(static_cast<TFakeLayer*>(layer.get())->Reader, nullptr);
        EXPECT_EQ(TFakeReader::Freed, 0);
      } else {
        EXPECT_EQ(TFakeReader::Freed, 1);
      }
    }
    EXPECT_EQ(TFakeReader::Freed, 1);
  }
}

// With kind 1, Storage is matched after trimming and in any case. Empty or native storage gives
// SqlAdo, OpenGIS 1 or 2 or the two OpenGis storages give OgisAdo, 3 gives GmAdo, and any other
// OpenGIS value falls back to SqlAdo.
TEST_F(RegistredLayersTest, DatabaseConfigurationsByKindAndStorage) {
  struct Row {
    int kind;
    const char* storage;
    const char* opengis;
    const char* cls;
  } rows[] = {
      {1, "", "", "TGIS_LayerSqlAdo"},
      {1, " native ", "", "TGIS_LayerSqlAdo"},
      {1, "", "1", "TGIS_LayerSqlOgisAdo"},
      {1, "", "2", "TGIS_LayerSqlOgisAdo"},
      {1, "OPENGISBLOB2", "", "TGIS_LayerSqlOgisAdo"},
      {1, "OpenGisNormalized2", "", "TGIS_LayerSqlOgisAdo"},
      {1, "", "3", "TGIS_LayerSqlGmAdo"},
      {1, "", "9", "TGIS_LayerSqlAdo"},
      // A storage no class serves is an error naming the key.
      {1, "Oracle", "", "error: key Storage"},
      // A file that does not exist and is no ADO configuration: no layer.
      {2, "Native", "", ""},
      {0, "", "", ""},
  };
  for (const auto& r : rows) {
    TGIS_RegistredLayers::Hooks().ReadLayerConfigValue =
        [&](const std::string&, const std::string& key, std::string& value) {
          // The hook answers only the Storage and OpenGIS keys and leaves every other key empty.
          value = key == "Storage" ? r.storage : key == "OpenGIS" ? r.opengis : "";
          return r.kind;
        };
    std::string cls;
    try {
      cls = ClassOf(GisCreateLayer("db", "/d/roads.VRKLS"));
    } catch (const EGIS_Exception& e) {
      // Any error that names the Storage key collapses to one label, so the row can state it.
      // Other errors compare by their full message.
      cls = e.Message().find("(key Storage)") != std::string::npos ? "error: key Storage" : e.Message();
    }
    EXPECT_EQ(cls, r.cls) << r.kind << " " << r.storage << " " << r.opengis;
  }
}

// The hook receives the full path, including the parameter. True gives the version-two class,
// false gives the older one, and an unset hook gives no layer even though the extension is known.
TEST_F(RegistredLayersTest, PixelStoreVersionTwoElseOne) {
  std::string seen;
  bool accept = true;
  TGIS_RegistredLayers::Hooks().PixelStoreV2Accepts = [&](const std::string& p) {
    seen = p;
    return accept;
  };
  EXPECT_EQ(ClassOf(GisCreateLayer("p", "/d/tiles.vrkps?t=1")), "TGIS_LayerPixelStoreAdo2");
  EXPECT_EQ(seen, "/d/tiles.vrkps?t=1");
  accept = false;
  EXPECT_EQ(ClassOf(GisCreateLayer("p", "/d/tiles.VRKPS")), "TGIS_LayerPixelStore");
  TGIS_RegistredLayers::Hooks().PixelStoreV2Accepts = nullptr;
  EXPECT_EQ(GisCreateLayer("p", "/d/tiles.VRKPS"), nullptr);
}

TEST_F(RegistredLayersTest, UnsetHooksGiveNoLayer) {
  for (const char* p : {"/d/a.tab", "/d/a.ddf", "/d/a.VRKLS", "/d/a.VRKPS"})
    EXPECT_EQ(GisCreateLayer("h", p), nullptr) << p;
}

// The viewer compares names without regard to case, so "SAME" clashes with "same". A refused Add
// throws without taking the layer, so the unique_ptr still frees it at the end of the scope,
// adding exactly one to Freed.
TEST_F(RegistredLayersTest, AddRefusingADuplicateNameLeavesTheLayerToItsOwner) {
  TGIS_Viewer viewer(nullptr);
  auto first = GisCreateLayer("same", "/d/a.shp");
  // release hands the first layer over to the viewer, so its destruction is not counted inside
  // this test.
  viewer.Add(first.release());
  const int freed = TFakeLayer::Freed;
  {
    auto second = GisCreateLayer("SAME", "/d/b.shp");
    ASSERT_NE(second, nullptr);
    EXPECT_THROW(viewer.Add(second.get()), EGIS_Exception);
  }
  EXPECT_EQ(TFakeLayer::Freed, freed + 1);
}

} // namespace
