// The layer root: opening, configuration, style sections and conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjectionLambert.h"
#include "gis/coords/GisProjectionPolarStereographic.h"
#include "gis/coords/GisProjectionUTM.h"
#include "gis/coords/GisProjections.h"
#include "gis/core/GisIni.h"
#include "gis/core/GisParams.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/viewer/ViewerTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class TOpenProbeLayer : public TTestLayer {
public:
  using TTestLayer::TTestLayer;
  std::string FolderDuringOpen;
  void Open() override {
    FolderDuringOpen = GetCurrentDir();
    TTestLayer::Open();
  }
};

struct TTempFolder {
  TTempFolder() {
    ForceDirectories(root + "/data");
    TFileStreamWriter(root + "/data/roads.shp");
  }
  static void TFileStreamWriter(const std::string& path) {
    TStringList l;
    l.Add("x");
    l.SaveToFile(path);
  }
  sktest::TTempDir temp{"viewer-layer"};
  std::string root = temp.Path();
};

class LayerRoot : public ::testing::Test {
protected:
  void SetUp() override { GisKernelInit(); }
};

TEST_F(LayerRoot, EnsureOpenMakesThePathAbsoluteOpensOnceAndKeepsTheCurrentFolder) {
  TTempFolder tmp;
  TCurrentDirGuard keep;
  ASSERT_TRUE(SetCurrentDir(tmp.root));
  const std::string before = GetCurrentDir();

  TOpenProbeLayer layer("roads");
  layer.SetPath("data/roads.shp");
  layer.EnsureOpen();
  EXPECT_EQ(layer.Path(), tmp.root + "/data/roads.shp");
  EXPECT_EQ(layer.FolderDuringOpen, tmp.root + "/data"); // companion files open relative
  EXPECT_EQ(GetCurrentDir(), before);
  EXPECT_EQ(layer.ConfigPath(), tmp.root + "/data/roads.shp");
  layer.EnsureOpen();
  EXPECT_EQ(layer.Opens, 1);

  TOpenProbeLayer failing("bad");
  failing.SetPath("data/roads.shp");
  failing.ThrowOnOpen = true;
  EXPECT_THROW(failing.EnsureOpen(), EGIS_Exception);
  EXPECT_EQ(GetCurrentDir(), before);
  EXPECT_TRUE(failing.Opened());
}

TEST_F(LayerRoot, PathlessLayersGetADummyFileOnlyWithTheOwnFileCapability) {
  TTestLayer own("own"), memory("memory");
  own.SetCapabilities(GIS_CAPABILITY_OWN_FILE);
  own.EnsureOpen();
  memory.EnsureOpen();
  ASSERT_NE(own.ConfigFile(), nullptr);
  EXPECT_EQ(own.ConfigPath(), "_DUMMY");
  EXPECT_EQ(ExtractFileName(own.ConfigFile()->Path()), "_DUMMY.ini");
  ASSERT_NE(memory.ConfigFile(), nullptr);
  EXPECT_EQ(memory.ConfigPath(), "");
  EXPECT_EQ(memory.ConfigFile()->Path(), ""); // memory only, never written
}

TEST_F(LayerRoot, ExtentAfterOpeningIsCheckedOrRecalculated) {
  struct Row {
    const char* name;
    TGIS_Extent extent;
    bool bad;
    int recalcs;
  };
  const Row rows[] = {
      {"ordinary", {0, 0, 10, 10}, false, 0},        {"huge", {0, 0, 2e100, 1}, true, 0},
      {"huge negative", {-2e100, 0, 1, 1}, true, 0}, {"nan", {0, kNaN, 10, 10}, true, 0},
      {"infinite", {0, 0, kInf, 10}, true, 0},       {"empty", {1, 1, -1, -1}, false, 1},
      {"inverted", {5, 0, 1, 10}, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TTestLayer layer("L", row.extent);
    if (row.bad) {
      try {
        layer.EnsureOpen();
        ADD_FAILURE() << "no exception";
      } catch (const EGIS_Exception& e) {
        EXPECT_NE(std::string(e.Message()).find("0082 Layer \"L\""), std::string::npos);
      }
      EXPECT_TRUE(layer.Opened());
    } else {
      EXPECT_NO_THROW(layer.EnsureOpen());
    }
    EXPECT_EQ(layer.Recalcs, row.recalcs);
  }
}

TEST_F(LayerRoot, ConfigurationIsWrittenInOrderAndReadBackClamped) {
  TTestLayer layer("roads");
  layer.SetConfigPath("");
  TGIS_Ini& ini = *layer.ConfigFile();
  layer.SetCaption("Roads");
  layer.SetTransparency(40);
  layer.SetDormantMode(gisDormantAgressive);
  layer.SetCodePage(1250);
  layer.WriteConfig(ini);
  TStringList keys;
  ini.IniFile().ReadSection(ini.Section(), keys);
  std::vector<std::string> names;
  for (int i = 0; i < keys.Count(); ++i)
    names.push_back(keys[i]);
  ASSERT_GE(names.size(), 13u);
  const std::vector<std::string> expected = {
      "Caption",     "Comments",         "Active",       "LabelsOnTop", "HideFromLegend",
      "CachedPaint", "IncrementalPaint", "Transparency", "Addition",    "DormantMode",
      "CodePage",    "OutCodePage",      "Units"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 13), expected);
  EXPECT_EQ(std::find(names.begin(), names.end(), "UseFileParams"), names.end());

  TTestLayer copy("copy");
  copy.ReadConfig(ini);
  EXPECT_EQ(copy.Caption(), "Roads");
  EXPECT_EQ(copy.Transparency(), 40);
  EXPECT_EQ(copy.DormantMode(), gisDormantAgressive);
  EXPECT_EQ(copy.CodePage(), 1250);

  ini.WriteInteger("Transparency", 150);
  ini.WriteInteger("Addition", -5);
  copy.ReadConfig(ini);
  EXPECT_EQ(copy.Transparency(), 100);
  EXPECT_EQ(copy.Addition(), 0);
}

// A datum scale written in another unit than the fraction (here as the
// factor 1 + s) is converted where the layer reads its coordinate system,
// and the layer's projection carries the warning.
TEST_F(LayerRoot, ADatumScaleInAnotherUnitLeavesAWarningOnTheLayersProjection) {
  struct Case {
    const char* Code;
    const char* Scale;
    const char* Warnings;
  } cases[] = {{"LAYERFRACTION", "0.0000067", ""},
               {"LAYERFACTOR", "1.0000067", "0248 Scale factor out of scope - corrected."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    TTestLayer layer("datum");
    layer.SetConfigPath("");
    TGIS_Ini& ini = *layer.ConfigFile();
    ini.WriteRaw("Datum.Code", c.Code);
    ini.WriteRaw("Datum.Ellipsoid", "BR");
    ini.WriteRaw("Datum.Delta.X", "582");
    ini.WriteRaw("Datum.Rotation.Z", "-3.08");
    ini.WriteRaw("Datum.Scale", c.Scale);
    ini.WriteRaw("Projection.Code", "UTM");
    ini.WriteRaw("Projection.Datum", c.Code);
    ini.WriteRaw("Projection.Zone", "33");
    layer.ReadCoordinateSystem(ini);
    ASSERT_NE(layer.Projection(), nullptr);
    ASSERT_NE(layer.Projection()->Datum(), nullptr);
    EXPECT_EQ(layer.Projection()->Datum()->Code, c.Code);
    EXPECT_NEAR(layer.Projection()->Datum()->Scale, 6.7e-6, 1e-15);
    EXPECT_EQ(layer.Projection()->Warnings(), c.Warnings);
  }
}

TEST_F(LayerRoot, AMissingCodePageFixesTheCodePageEffectiveAtThatMoment) {
  TViewerForm f;
  f.viewer->SetViewerCodePage(1250);
  auto* layer = new TTestLayer("a");
  f.viewer->Add(layer);
  EXPECT_EQ(layer->CodePage(), 1250); // LoadConfig read a section without the key
  f.viewer->SetViewerCodePage(1251);
  EXPECT_EQ(layer->GetCodePage(), 1250);
}

TEST_F(LayerRoot, AProjectConfigurationOverridesTheLayersOwnAndReceivesItsSaves) {
  TViewerForm f;
  auto project = std::make_unique<TGIS_Ini>(nullptr, "");
  project->SelectSection(0);
  project->WriteString("Caption", "From the project");
  project->WriteInteger("Transparency", 30);
  TGIS_Units km;
  km.SetType(gisUnitsKilometer);
  project->WriteUnits("Units", km);
  project->SelectSection(1);
  project->WriteString("Caption", "old second style");
  TGIS_Ini* ini = project.get();
  f.viewer->SetProjectConfig(std::move(project));
  ASSERT_EQ(f.viewer->ProjectConfig(), ini);

  // Adding reads the coordinate system and then the layer keys from it, over
  // what the layer's own configuration says.
  auto* layer = new TTestLayer("roads");
  layer->SetCaption("Own");
  f.viewer->Add(layer);
  EXPECT_EQ(layer->Units().Type(), gisUnitsKilometer);
  EXPECT_EQ(layer->Caption(), "From the project");
  EXPECT_EQ(layer->Transparency(), 30);

  // Saving writes sub-section 0; the further ones are erased and written
  // anew from the layer's style sections (the second came from the project),
  // so the key that is no style key is gone from it.
  layer->SetCaption("Saved");
  layer->SaveConfig();
  EXPECT_EQ(ini->IniFile().ReadString("Vornakel Layer", "Caption", ""), "Saved");
  EXPECT_EQ(ini->IniFile().ReadString("Vornakel Layer 1", "Caption", "none"), "none");
  EXPECT_TRUE(ini->Changed());

  // A layer's save without a project writes nothing anywhere.
  f.viewer->Close();
  EXPECT_EQ(f.viewer->ProjectConfig(), nullptr);
  EXPECT_EQ(f.viewer->ProjectPath(), "");
  TTestLayer alone("alone");
  alone.SetConfigPath("");
  alone.SaveConfig();
  EXPECT_FALSE(alone.ConfigFile()->Changed());
}

TEST_F(LayerRoot, TransparencyAndAdditionStayWithinPercent) {
  const int cases[][2] = {{150, 100}, {100, 100}, {50, 50}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    TTestLayer layer;
    layer.SetTransparency(c[0]);
    layer.SetAddition(c[0]);
    EXPECT_EQ(layer.Transparency(), c[1]) << c[0];
    EXPECT_EQ(layer.Addition(), c[1]) << c[0];
  }
}

TEST_F(LayerRoot, RenamingInAViewerRejectsTakenNamesInAnyCase) {
  TViewerForm f;
  auto* a = f.AddLayer("roads", {0, 0, 10, 10}, clRed);
  f.AddLayer("rivers", {0, 0, 10, 10}, clBlue);
  EXPECT_THROW(a->SetName("ROADS"), EGIS_Exception); // finds itself
  EXPECT_THROW(a->SetName("Rivers"), EGIS_Exception);
  EXPECT_NO_THROW(a->SetName("roads"));
  a->SetName("lakes");
  EXPECT_EQ(f.viewer->Get("LAKES"), a);
}

TEST_F(LayerRoot, StyleSectionsAreChosenByZoomOrScale) {
  TViewerForm f(200, 100);
  f.viewer->SetRestrictedDrag(false);
  auto* layer = f.AddLayer("a", {0, 0, 1000, 1000}, clRed);
  TGIS_ParamsList& list = layer->ParamsList();
  list.Add(); // 1: pixels per map unit at least 2
  list.GetItem(1).SetMinZoom(-2);
  list.Add(); // 2: twips zoom at least 2000 (zoom 133.3 at 96 ppi)
  list.GetItem(2).SetMinZoom(2000);
  list.Add(); // 3: another style
  list.GetItem(3).SetStyle("Big");
  list.Add(); // 4: a scale range
  list.GetItem(4).SetMinScale(1e-6);
  list.GetItem(4).SetMaxScale(1e-3);

  auto active = [&](const std::string& style) {
    layer->SelectParamsSections(style);
    std::vector<int> r;
    for (TGIS_ParamsSection* s : layer->ActiveSections())
      for (int i = 0; i < list.GetCount(); ++i)
        if (&list.GetItem(i) == s) r.push_back(i);
    return r;
  };
  // Zoom 1 and 2 also lie within the scale range of section 4.
  f.viewer->SetZoom(1);
  EXPECT_EQ(active(""), (std::vector<int>{0, 4}));
  f.viewer->SetZoom(2);
  EXPECT_EQ(active(""), (std::vector<int>{0, 1, 4}));
  f.viewer->SetZoom(140);
  EXPECT_EQ(active(""), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(active("big"), (std::vector<int>{3}));
  EXPECT_EQ(list.Current(), 0);
  // 1 pixel = 0.0264583 cm of paper; at zoom 0.1 one pixel is 10 m.
  f.viewer->SetZoom(0.1);
  const double scale = f.viewer->GetScale();
  EXPECT_NEAR(scale, 0.000264583 / 10, 1e-9);
  EXPECT_EQ(active(""), (std::vector<int>{0, 4}));

  layer->SelectParamsSections("");
  layer->UseParamsSection(1);
  EXPECT_EQ(list.Current(), 4);
  EXPECT_EQ(layer->ActiveSections().back(), &list.GetItem(4));
}

// ---------------------------------------------------------------- conversions

/// A projection of the tests' own: x and y pass unchanged, except that y
/// bends along x by sin(4 pi x) / 10, and that x beyond `Limit` raises.
class TFakeProjection : public TGIS_ProjectionAbstract {
public:
  TFakeProjection() { UpdateConstants(); }
  double Bend = 0;
  double Limit = 1e300;
  std::string GetCode() const override { return "TESTBEND"; }
  std::string GetDescription() const override { return "bending test projection"; }
  std::unique_ptr<TGIS_ProjectionAbstract> Create() const override {
    return std::make_unique<TFakeProjection>();
  }
  void CopyExtraState(TGIS_ProjectionAbstract& target) const override {
    auto& t = static_cast<TFakeProjection&>(target);
    t.Bend = Bend;
    t.Limit = Limit;
  }
  void Project(const TGIS_Point3D& in, TGIS_Point3D& out) override {
    if (in.X > Limit) throw EGIS_Exception("outside");
    out = TGIS_Point3D{in.X, in.Y + Bend * std::sin(4 * M_PI * in.X), in.Z, in.M};
  }
  void Unproject(const TGIS_Point3D& in, TGIS_Point3D& out) override {
    if (in.X > Limit) throw EGIS_Exception("outside");
    out = TGIS_Point3D{in.X, in.Y - Bend * std::sin(4 * M_PI * in.X), in.Z, in.M};
  }
};

TEST_F(LayerRoot, UnitsAndRotationConvertWithoutAViewerProjection) {
  TViewerForm f;
  auto* layer = f.AddLayer("km", {0, 0, 10, 10}, clRed);
  layer->Units().SetType(gisUnitsKilometer);
  const TGIS_Point p = layer->PointToViewer({1, 2});
  EXPECT_DOUBLE_EQ(p.X, 1000);
  EXPECT_DOUBLE_EQ(p.Y, 2000);
  const TGIS_Point back = layer->PointFromViewer({1000, 2000});
  EXPECT_DOUBLE_EQ(back.X, 1);
  EXPECT_DOUBLE_EQ(back.Y, 2);
  // A layer projection alone changes nothing.
  TFakeProjection bend;
  bend.Bend = 0.5;
  layer->SetProjection(&bend);
  EXPECT_DOUBLE_EQ(layer->PointToViewer({0.125, 0}).Y, 0);

  const TGIS_Extent empty = GisEmptyExtent();
  EXPECT_TRUE(GisIsSameExtent(layer->ExtentFromViewer(empty), empty));
  layer->Units().SetType(gisUnitsMeter);
  layer->SetProjection(nullptr);
  f.viewer->SetRotationAngle(M_PI / 2);
  const TGIS_Point r = layer->PointToViewer({1, 0});
  EXPECT_NEAR(r.X, 0, 1e-12);
  EXPECT_NEAR(r.Y, -1, 1e-12); // a positive angle turns the map clockwise
  const TGIS_Point u = layer->PointFromViewer(r);
  EXPECT_NEAR(u.X, 1, 1e-12);
  EXPECT_NEAR(u.Y, 0, 1e-12);
}

TEST_F(LayerRoot, ProjectionFailuresPassOnTheLayerSideOnly) {
  TViewerForm f;
  auto* layer = f.AddLayer("a", {0, 0, 1, 1}, clRed);
  TFakeProjection layerSide, viewerSide;
  layerSide.Limit = 0.5;
  viewerSide.Bend = 0.1;
  viewerSide.Limit = 0.7;
  f.viewer->SetProjection(&viewerSide);
  layer->SetProjection(&layerSide);
  EXPECT_THROW(layer->PointToViewer({0.6, 0}), EGIS_Exception);
  layer->SetProjection(nullptr);
  // The viewer's projection raises beyond 0.7: the point keeps its value
  // from the datum step.
  const TGIS_Point kept = layer->PointToViewer({0.8, 0.25});
  EXPECT_NEAR(kept.X, 0.8, 1e-9);
  EXPECT_NEAR(kept.Y, 0.25, 1e-9);
  const TGIS_Point bent = layer->PointToViewer({0.125, 0.25});
  EXPECT_NEAR(bent.Y, 0.35, 1e-9);
}

TEST_F(LayerRoot, ProjectedExtentSamplesCurvedEdges) {
  TViewerForm f;
  auto* layer = f.AddLayer("a", {0, 0, 1, 1}, clRed);
  TFakeProjection bend;
  bend.Bend = 0.1;
  f.viewer->SetProjection(&bend);
  // The eight corner and midpoint samples all sit where the sine is 0.
  const TGIS_Extent eight = layer->ExtentToViewer(layer->Extent());
  EXPECT_NEAR(eight.YMax, 1, 1e-9);
  layer->RecalcProjectedExtent();
  const TGIS_Extent sampled = layer->ProjectedExtent();
  EXPECT_GT(sampled.YMax, 1.09); // the top edge bulges near x = 1/8
  EXPECT_LT(sampled.YMin, -0.09);
}

TEST_F(LayerRoot, ExtentFromViewerHoldsEveryPointOfTheView) {
  // The view's edges bend between the eight corner and midpoint samples
  // (the sine is 0 at all of them for the unit square): every point of the
  // view comes back inside the box. A view with points no conversion takes
  // back (beyond the projection's limit) gives the whole world.
  TViewerForm f;
  auto* layer = f.AddLayer("a", {0, 0, 1, 1}, clRed);
  TFakeProjection bend;
  bend.Bend = 0.1;
  bend.Limit = 5;
  f.viewer->SetProjection(&bend);
  const struct {
    TGIS_Extent View;
    bool Whole;
  } cases[] = {{{0, 0, 1, 1}, false},
               {{0.05, -0.2, 0.3, 0.4}, false},
               {{-2.6, 3, -1.1, 3.5}, false},
               {{4, 0, 6, 1}, true}};
  for (const auto& c : cases) {
    const TGIS_Extent& e = c.View;
    SCOPED_TRACE(FloatToStr(e.XMin) + " " + FloatToStr(e.YMin) + " " + FloatToStr(e.XMax) + " " +
                 FloatToStr(e.YMax));
    const TGIS_Extent box = layer->ExtentFromViewer(e);
    EXPECT_EQ(GisIsWholeWorld(box), c.Whole);
    if (c.Whole) continue;
    for (int j = 0; j <= 40; ++j)
      for (int i = 0; i <= 40; ++i) {
        const TGIS_Point p = layer->PointFromViewer(
            {e.XMin + (e.XMax - e.XMin) * i / 40, e.YMin + (e.YMax - e.YMin) * j / 40});
        EXPECT_TRUE(p.X >= box.XMin && p.X <= box.XMax && p.Y >= box.YMin && p.Y <= box.YMax)
            << p.X << " " << p.Y;
      }
  }
}

/// A layer that knows its largest shape on the map as the test sets it.
class TLargestShapeLayer : public TTestLayer {
public:
  using TTestLayer::TTestLayer;
  bool Known = false;
  TGIS_Point Size, RoundTrip;
  mutable int Asked = 0;
  bool LargestShapeOnMap(TGIS_Point& size, TGIS_Point& roundTrip) const override {
    ++Asked;
    size = Size;
    roundTrip = RoundTrip;
    return Known;
  }
};

TEST_F(LayerRoot, SearchWindowWidensByTheLargestShapeWhereTheViewerBendsBoxes) {
  // A straight edge (0, 0)-(0.25, 0) of the layer is drawn through the
  // bending projection as the chord from (0, 0) to (0.25, 0) while the
  // filter's box of it (its eight points) reaches y = 0.1: a view on the
  // chord's middle goes back to y near -0.1, away from the edge's box. The
  // window widened by the largest shape on the map meets it; where the
  // layer cannot tell that, or a number is no size, the window is the
  // whole world; a viewer that keeps boxes asks nothing.
  TViewerForm f;
  auto* layer = new TLargestShapeLayer("a", {0, 0, 1, 1});
  f.viewer->Add(layer);
  TFakeProjection bend;
  bend.Bend = 0.1;
  bend.Limit = 5;
  const TGIS_Extent edgeBox{0, 0, 0.25, 0};
  const TGIS_Extent onChord{0.115, -0.01, 0.135, 0.01};
  const double nan = std::numeric_limits<double>::quiet_NaN(),
               inf = std::numeric_limits<double>::infinity();
  enum TWant { kAsFromViewer, kWidened, kWhole };
  const struct {
    const char* Name;
    bool Projected;
    double Rotation;
    bool Known;
    TGIS_Point Size, RoundTrip;
    TGIS_Extent View;
    TWant Want;
    bool Meets; // the window meets the edge's box (bent viewers)
  } cases[] = {
      {"no projection", false, 0, false, {0.25, 0.1}, {0, 0}, onChord, kAsFromViewer, true},
      {"bent, unknown", true, 0, false, {0.25, 0.1}, {0, 0}, onChord, kWhole, true},
      {"bent, points only", true, 0, true, {0, 0}, {0, 0}, onChord, kWidened, false},
      {"bent, the edge's box", true, 0, true, {0.25, 0.1}, {0, 0}, onChord, kWidened, true},
      // Widened in y alone: by less than the bend at the view, and by it.
      {"bent, 0.08 high", true, 0, true, {0, 0.08}, {0, 0}, onChord, kWidened, false},
      {"bent, 0.1 high", true, 0, true, {0, 0.1}, {0, 0}, onChord, kWidened, true},
      {"bent, with a round trip", true, 0, true, {0.25, 0.1}, {0.01, 0.02}, onChord, kWidened, true},
      {"bent, not a number", true, 0, true, {nan, 0.1}, {0, 0}, onChord, kWhole, true},
      {"bent, infinite round trip", true, 0, true, {0.25, 0.1}, {0, inf}, onChord, kWhole, true},
      {"bent, a negative size", true, 0, true, {-0.25, 0.1}, {0, 0}, onChord, kWhole, true},
      {"bent, widened past the limit", true, 0, true, {1.5, 0.1}, {0, 0}, {3, 0, 4, 1}, kWhole,
       true},
      {"rotated, unknown", false, 0.3, false, {0.25, 0.1}, {0, 0}, onChord, kWhole, true},
      {"rotated", false, 0.3, true, {0.25, 0.1}, {0, 0}, onChord, kWidened, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    f.viewer->SetProjection(c.Projected ? &bend : nullptr);
    f.viewer->SetRotationPoint({0, 0});
    f.viewer->SetRotationAngle(c.Rotation);
    layer->Known = c.Known;
    layer->Size = c.Size;
    layer->RoundTrip = c.RoundTrip;
    layer->Asked = 0;
    const TGIS_Extent& e = c.View;
    const TGIS_Extent window = layer->SearchWindow(e);
    EXPECT_EQ(layer->ViewerKeepsLayerBoxes(), !c.Projected && c.Rotation == 0);
    if (c.Want == kWhole) {
      EXPECT_TRUE(GisIsWholeWorld(window));
      continue;
    }
    TGIS_Extent want = layer->ExtentFromViewer(e);
    if (c.Want == kWidened) {
      const TGIS_Extent r = layer->ExtentFromViewer(
          {e.XMin - c.Size.X, e.YMin - c.Size.Y, e.XMax + c.Size.X, e.YMax + c.Size.Y});
      want = {r.XMin - c.RoundTrip.X, r.YMin - c.RoundTrip.Y, r.XMax + c.RoundTrip.X,
              r.YMax + c.RoundTrip.Y};
    }
    EXPECT_EQ(layer->Asked, c.Want == kWidened ? 1 : 0);
    EXPECT_EQ(window.XMin, want.XMin);
    EXPECT_EQ(window.YMin, want.YMin);
    EXPECT_EQ(window.XMax, want.XMax);
    EXPECT_EQ(window.YMax, want.YMax);
    if (c.Projected) {
      // The view's own box misses the edge's; the window meets it once
      // widened by as much as the edge's box on the map.
      EXPECT_FALSE(GisIsExtentIntersecting(layer->ExtentFromViewer(e), edgeBox));
      EXPECT_EQ(GisIsExtentIntersecting(window, edgeBox), c.Meets);
    }
  }
  f.viewer->SetRotationAngle(0);
  f.viewer->SetProjection(nullptr);
}

/// A projection of class P whose TryProject counts its raises; with
/// `AsksEveryPole` it tells no pole refused, so that a caller asks each pole
/// at each longitude (as of a projection that cannot tell).
template <class P, bool AsksEveryPole>
class TPoleProbe : public P {
public:
  static inline int Raised = 0;
  bool TryProject(const TGIS_Point3D& input, TGIS_Point3D& output) override {
    try {
      return P::TryProject(input, output);
    } catch (...) {
      ++Raised;
      throw;
    }
  }
  bool RefusesPole(bool north) const override {
    return !AsksEveryPole && P::RefusesPole(north);
  }
  std::unique_ptr<TGIS_ProjectionAbstract> Create() const override {
    return std::make_unique<TPoleProbe>();
  }
};

template <class P>
void ExpectPoleTestsAsWhenEveryPoleIsAsked(const char* name, const TGIS_ProjectionSetUp& setUp,
                                           std::initializer_list<std::pair<double, double>> centres) {
  using Told = TPoleProbe<P, false>;
  using Asked = TPoleProbe<P, true>;
  Told told;
  Asked asked;
  for (TGIS_ProjectionAbstract* p : {static_cast<TGIS_ProjectionAbstract*>(&told),
                                     static_cast<TGIS_ProjectionAbstract*>(&asked)}) {
    p->SetDatum(GisDatumList().FindDatum("WGE"));
    p->SetUp(setUp);
  }
  TViewerForm f;
  f.viewer->Units().SetType(gisUnitsMeter);
  // A layer in degrees and one of a projection of its own (metres).
  auto* degrees = new TTestLayer("degrees", {-30, -70, 50, 75});
  degrees->Units().SetType(gisUnitsDegreeDecimal);
  f.viewer->Add(degrees);
  auto* own = new TTestLayer("own", {-3e6, -8e6, 5e6, 8e6});
  own->Units().SetType(gisUnitsMeter);
  f.viewer->Add(own);
  auto mercator = GisProjectionList().FindProjection("MER")->Create();
  mercator->SetDatum(GisDatumList().FindDatum("WGE"));
  own->SetProjection(mercator.get());
  int views = 0, whole = 0, raisedAsked = 0, raisedTold = 0;
  for (const double rotation : {0.0, 0.4}) {
    for (const auto& [lon, lat] : centres) {
      TGIS_Point3D c;
      told.Project(TGIS_Point3D{lon * M_PI / 180, lat * M_PI / 180, 0, 0}, c);
      for (const double half : {1e4, 6e5, 3e6}) {
        const TGIS_Extent view{c.X - half, c.Y - half, c.X + half, c.Y + half * 0.7};
        for (TGIS_LayerAbstract* layer : {static_cast<TGIS_LayerAbstract*>(degrees),
                                          static_cast<TGIS_LayerAbstract*>(own)}) {
          SCOPED_TRACE(std::string(name) + " " + layer->Name() + " at " + FloatToStr(lon) + " " +
                       FloatToStr(lat) + " half " + FloatToStr(half) + " turned " +
                       FloatToStr(rotation));
          f.viewer->SetProjection(&asked);
          f.viewer->SetRotationPoint({c.X, c.Y});
          f.viewer->SetRotationAngle(rotation);
          Asked::Raised = 0;
          const TGIS_Extent want = layer->ExtentFromViewer(view);
          raisedAsked += Asked::Raised;
          f.viewer->SetProjection(&told);
          Told::Raised = 0;
          const TGIS_Extent got = layer->ExtentFromViewer(view);
          raisedTold += Told::Raised;
          EXPECT_EQ(got.XMin, want.XMin);
          EXPECT_EQ(got.YMin, want.YMin);
          EXPECT_EQ(got.XMax, want.XMax);
          EXPECT_EQ(got.YMax, want.YMax);
          ++views;
          whole += GisIsWholeWorld(want);
        }
      }
    }
  }
  f.viewer->SetRotationAngle(0);
  f.viewer->SetProjection(nullptr);
  SCOPED_TRACE(name);
  // Some views hold a pole (the whole world), most do not.
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, views);
  // Asked at each longitude, the refused pole raised; told, it raised never.
  EXPECT_GT(raisedAsked, 0);
  EXPECT_EQ(raisedTold, 0);
}

TEST_F(LayerRoot, APoleTheProjectionRefusesEverywhereIsNotAskedAndTheWindowIsAsBefore) {
  // The windows a view converts back to are those of the pole test that
  // asks each pole at each longitude of the view's edge, in viewers whose
  // projection refuses a pole at every longitude: cones with the apex at
  // either pole and the grid of zones, plain and turned, for a layer in
  // degrees and one of a projection of its own. Views near the apex, near
  // the refused pole, across the cone's cut and in town.
  TGIS_ProjectionSetUp north = GisProjectionList().FindProjection("LAM")->Parameters();
  north.CentralMeridian = 10 * M_PI / 180;
  north.OriginLatitude = 45 * M_PI / 180;
  north.StandardParallel1 = 35 * M_PI / 180;
  north.StandardParallel2 = 55 * M_PI / 180;
  ExpectPoleTestsAsWhenEveryPoleIsAsked<TGIS_ProjectionLambert>(
      "apex north", north, {{11, 48}, {10, 86}, {40, 5}, {-150, 20}, {10, -60}});
  TGIS_ProjectionSetUp south = north;
  south.OriginLatitude = -north.OriginLatitude;
  south.StandardParallel1 = -north.StandardParallel1;
  south.StandardParallel2 = -north.StandardParallel2;
  ExpectPoleTestsAsWhenEveryPoleIsAsked<TGIS_ProjectionLambert>(
      "apex south", south, {{11, -48}, {10, -86}, {40, -5}, {-150, -20}, {10, 60}});
  TGIS_ProjectionSetUp zone = GisProjectionList().FindProjection("UTM")->Parameters();
  zone.Zone = 33;
  ExpectPoleTestsAsWhenEveryPoleIsAsked<TGIS_ProjectionUTM>(
      "zone 33", zone, {{15, 50}, {15, 84}, {13, 1}, {17, 30}});
}

/// A polar stereographic projection that counts the points it and its
/// copies (a viewer's) take back.
class TCountingPolar : public TGIS_ProjectionPolarStereographic {
public:
  static inline int Unprojected = 0;
  void Unproject(const TGIS_Point3D& input, TGIS_Point3D& output) override {
    ++Unprojected;
    TGIS_ProjectionPolarStereographic::Unproject(input, output);
  }
  std::unique_ptr<TGIS_ProjectionAbstract> Create() const override {
    return std::make_unique<TCountingPolar>();
  }
};

bool SameNumbers(const TGIS_Extent& a, const TGIS_Extent& b) {
  return std::memcmp(&a, &b, sizeof(TGIS_Extent)) == 0;
}

TEST_F(LayerRoot, AWindowFromTheViewerIsKeptUntilAPartOfItsStateChanges) {
  // A view asked again under the same conversions is answered without
  // converting a point, with the same numbers; asked after a change of any
  // part of what the window depends on (the viewer's projection, set up
  // again, written without a set-up or replaced; the viewer's units; the
  // rotation and its point; the layer's units, projection and extent), it
  // gives the numbers of a layer that never made a window, and not the
  // window before the change. (A turned map, so that its point counts.)
  const double deg = M_PI / 180;
  TGIS_ProjectionSetUp polar = GisProjectionList().FindProjection("POL")->Parameters();
  polar.CentralMeridian = 10 * deg;
  polar.OriginLatitude = 90 * deg;
  TGIS_ProjectionSetUp turned = polar;
  turned.CentralMeridian = 25 * deg;
  auto lambert = GisProjectionList().FindProjection("LAM")->Create();
  lambert->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp cone = lambert->Parameters();
  cone.CentralMeridian = 10 * deg;
  cone.OriginLatitude = 45 * deg;
  cone.StandardParallel1 = 35 * deg;
  cone.StandardParallel2 = 55 * deg;
  lambert->SetUp(cone);
  auto own = GisProjectionList().FindProjection("MER")->Create();
  own->SetDatum(GisDatumList().FindDatum("WGE"));
  const TGIS_Extent europe{-30, 30, 50, 75};
  struct TCase {
    const char* Name;
    std::function<void(TGIS_ViewerWnd&, TGIS_ProjectionAbstract&)> Viewer;
    std::function<void(TGIS_LayerAbstract&)> Layer;
  };
  const auto none = [](TGIS_LayerAbstract&) {};
  const auto same = [](TGIS_ViewerWnd&, TGIS_ProjectionAbstract&) {};
  const TCase cases[] = {
      {"nothing changed", same, none},
      {"projection set up again", [&](TGIS_ViewerWnd&, TGIS_ProjectionAbstract& p) { p.SetUp(turned); }, none},
      {"projection written without a set-up",
       [&](TGIS_ViewerWnd&, TGIS_ProjectionAbstract& p) { p.CentralMeridian = 25 * deg; }, none},
      {"projection replaced", [&](TGIS_ViewerWnd& v, TGIS_ProjectionAbstract&) { v.SetProjection(lambert.get()); },
       none},
      {"viewer's units", [](TGIS_ViewerWnd& v, TGIS_ProjectionAbstract&) { v.Units().SetType(gisUnitsKilometer); },
       none},
      {"rotation", [](TGIS_ViewerWnd& v, TGIS_ProjectionAbstract&) { v.SetRotationAngle(0.5); }, none},
      {"rotation point",
       [](TGIS_ViewerWnd& v, TGIS_ProjectionAbstract&) { v.SetRotationPoint({v.RotationPoint().X + 5e4, 0}); },
       none},
      {"layer's units", same, [](TGIS_LayerAbstract& l) { l.Units().SetType(gisUnitsGrad); }},
      {"layer's projection", same,
       [&](TGIS_LayerAbstract& l) {
         l.Units().SetType(gisUnitsMeter);
         l.SetProjection(own.get());
       }},
      // Across the antimeridian the layer's shapes reach both ends of the
      // map: no window holds them.
      {"layer's extent", same, [](TGIS_LayerAbstract& l) { l.SetExtent({-179.5, 30, 179.5, 75}); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TViewerForm f;
    TCountingPolar projection;
    projection.SetDatum(GisDatumList().FindDatum("WGE"));
    projection.SetUp(polar);
    f.viewer->Units().SetType(gisUnitsMeter);
    f.viewer->SetProjection(&projection);
    auto* kept = new TTestLayer("kept", europe);
    kept->Units().SetType(gisUnitsDegreeDecimal);
    f.viewer->Add(kept);
    const TGIS_Point at = kept->PointToViewer({11.003, 48.001});
    f.viewer->SetRotationPoint(at);
    f.viewer->SetRotationAngle(0.2);
    const TGIS_Extent view{at.X - 1e4, at.Y - 1e4, at.X + 1e4, at.Y + 1e4};
    TCountingPolar::Unprojected = 0;
    const TGIS_Extent before = kept->ExtentFromViewer(view);
    ASSERT_GT(TCountingPolar::Unprojected, 0);
    ASSERT_FALSE(GisIsWholeWorld(before));
    // Asked again: the same numbers, no point converted.
    TCountingPolar::Unprojected = 0;
    EXPECT_TRUE(SameNumbers(kept->ExtentFromViewer(view), before));
    EXPECT_EQ(TCountingPolar::Unprojected, 0);
    // The viewer's own copy of the projection.
    c.Viewer(*f.viewer, *f.viewer->Projection());
    c.Layer(*kept);
    const TGIS_Extent after = kept->ExtentFromViewer(view);
    auto* fresh = new TTestLayer("fresh", europe);
    fresh->Units().SetType(gisUnitsDegreeDecimal);
    f.viewer->Add(fresh);
    c.Layer(*fresh);
    const TGIS_Extent want = fresh->ExtentFromViewer(view);
    EXPECT_TRUE(SameNumbers(after, want));
    EXPECT_EQ(SameNumbers(after, before), std::string(c.Name) == "nothing changed");
    // Eight other views asked since push the first one out: made again,
    // with the same numbers.
    for (int k = 1; k <= 8; ++k)
      kept->ExtentFromViewer({view.XMin + k, view.YMin, view.XMax + k, view.YMax});
    TCountingPolar::Unprojected = 0;
    EXPECT_TRUE(SameNumbers(kept->ExtentFromViewer(view), want));
    if (std::string(c.Name) != "projection replaced") EXPECT_GT(TCountingPolar::Unprojected, 0);
    f.viewer->SetRotationAngle(0);
    f.viewer->SetProjection(nullptr);
  }
}

TEST_F(LayerRoot, ConversionsThatKeepPointsGiveTheEightPointsExtents) {
  // Without a projection step an extent converts at once; a projection that
  // moves no point converts it through its eight points: both give the same
  // numbers, for boxes, points, lines without width or height, extents far
  // out and inverted ones (which come back in order).
  TViewerForm f;
  auto* layer = f.AddLayer("a", {0, 0, 1, 1}, clRed);
  TFakeProjection still; // Bend 0
  const TGIS_Extent cases[] = {{1, 2, 3, 4},          {5.5, -7.25, 5.5, -7.25},
                               {-3, 2, 8, 2},         {4, -9, 4, 6},
                               {3, 4, 1, 2},          {6, 1, 9, -5},
                               {-1e300, 3, 1e300, 7}, {1e-300, 2e-300, 3e-300, 4e-300}};
  for (const TGIS_Extent& e : cases) {
    SCOPED_TRACE(FloatToStr(e.XMin) + " " + FloatToStr(e.YMin) + " " + FloatToStr(e.XMax) + " " +
                 FloatToStr(e.YMax));
    f.viewer->SetProjection(&still);
    ASSERT_FALSE(layer->ConvertsPointsAsTheyAre());
    const TGIS_Extent to = layer->ExtentToViewer(e), from = layer->ExtentFromViewer(e);
    f.viewer->SetProjection(nullptr);
    ASSERT_TRUE(layer->ConvertsPointsAsTheyAre());
    for (const auto& [got, want] :
         {std::pair{layer->ExtentToViewer(e), to}, std::pair{layer->ExtentFromViewer(e), from}}) {
      EXPECT_EQ(got.XMin, want.XMin);
      EXPECT_EQ(got.YMin, want.YMin);
      EXPECT_EQ(got.XMax, want.XMax);
      EXPECT_EQ(got.YMax, want.YMax);
    }
  }
}

TEST_F(LayerRoot, APointsBoxOnTheMapIsItsOneImageInEveryViewer) {
  // A box of no size converted once gives what its eight samples give: the
  // box of the point's image (and that image as the corner the box was made
  // from), in viewers that bend boxes, turned or not; a place beyond a
  // hemisphere's horizon has nothing on the map, and one the projection
  // refuses keeps the long way's box.
  struct TViewerCase {
    const char* Code;
    double Meridian, Origin; // degrees
  };
  const TViewerCase viewers[] = {
      {"LAM", 10, 45}, {"POL", 10, 90}, {"TMR", -40, 0}, {"ORT", 10, 45}};
  const TGIS_Point places[] = {{10, 45}, {-60, 20}, {80, 75}, {-170, -60}, {179.5, 89.99}};
  const double deg = M_PI / 180;
  for (const TViewerCase& v : viewers) {
    for (const double turn : {0.0, 0.7}) {
      SCOPED_TRACE(std::string(v.Code) + " turned " + FloatToStr(turn));
      TViewerForm f;
      auto* layer = f.AddLayer("places", {-180, -90, 180, 90}, clRed);
      layer->Units().SetType(gisUnitsDegreeDecimal);
      std::unique_ptr<TGIS_ProjectionAbstract> projection =
          GisProjectionList().FindProjection(v.Code)->Create();
      projection->SetDatum(GisDatumList().FindDatum("WGE"));
      TGIS_ProjectionSetUp s = projection->Parameters();
      s.CentralMeridian = v.Meridian * deg;
      s.OriginLatitude = v.Origin * deg;
      s.StandardParallel1 = 35 * deg;
      s.StandardParallel2 = 55 * deg;
      projection->SetUp(s);
      f.viewer->Units().SetType(gisUnitsMeter);
      f.viewer->SetProjection(projection.get());
      f.viewer->SetRotationAngle(turn);
      const bool horizon = layer->ViewerHasHorizon();
      EXPECT_EQ(horizon, std::string(v.Code) == "ORT");
      int shown = 0, hidden = 0;
      for (const TGIS_Point& p : places) {
        SCOPED_TRACE(FloatToStr(p.X) + " " + FloatToStr(p.Y));
        TGIS_Point q, corner;
        const TGIS_LayerAbstract::TOnDisc on = layer->PointToViewerOnDisc(p, q);
        const TGIS_Extent got = layer->ExtentToViewer({p.X, p.Y, p.X, p.Y}, corner);
        if (on == TGIS_LayerAbstract::TOnDisc::Visible) {
          ++shown;
          const TGIS_Point image = layer->PointToViewer(p);
          EXPECT_EQ(got.XMin, image.X);
          EXPECT_EQ(got.XMax, image.X);
          EXPECT_EQ(got.YMin, image.Y);
          EXPECT_EQ(got.YMax, image.Y);
          if (horizon) {
            EXPECT_TRUE(std::isnan(corner.X) && std::isnan(corner.Y));
          } else {
            EXPECT_EQ(corner.X, image.X);
            EXPECT_EQ(corner.Y, image.Y);
          }
        } else if (horizon) {
          ++hidden;
          EXPECT_TRUE(GisIsEmptyExtent(got));
        } else {
          // Refused: the box of the eight conversions of the same place.
          const TGIS_Point image = layer->PointToViewer(p);
          for (const auto& [a, b] : {std::pair{got.XMin, image.X}, std::pair{got.XMax, image.X},
                                     std::pair{got.YMin, image.Y}, std::pair{got.YMax, image.Y}})
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b)));
        }
      }
      EXPECT_GT(shown, 0);
      if (horizon) {
        EXPECT_GT(hidden, 0);
      }
    }
  }
}


TEST_F(LayerRoot, ABoxWellInFrontOfAHemispheresHorizonIsToldAndItsBoxHoldsEachImage) {
  // In an orthographic viewer about (10, 45), turned or not, in metres or
  // kilometres: a box of the layer in degrees is told wholly in front of
  // the horizon only where it is, and then its box on the map holds the
  // image of every point of a dense grid over it (a parallel's bulge
  // between the corners included). Boxes across the horizon, beyond it,
  // with a corner by the rim or reaching a right angle of longitude from
  // the centre are not told so.
  struct TBoxCase {
    const char* Name;
    TGIS_Extent Box;
    bool InFront;
  };
  const TBoxCase cases[] = {
      {"about the centre", {0, 30, 20, 50}, true},
      {"a long strip along 60N (its top bulges)", {-70, 60, 85, 62}, true},
      {"one place", {12, 44, 12, 44}, true},
      {"across the horizon at the equator", {90, -10, 110, 10}, false},
      {"a corner beyond the horizon", {60, -50, 80, -30}, false},
      {"a corner by the rim", {-75, 0, -70, 5}, false},
      {"wholly beyond", {150, -60, 170, -40}, false},
      {"a right angle of longitude from the centre", {95, 70, 120, 80}, false},
  };
  const double deg = M_PI / 180;
  for (const bool kilometres : {false, true})
    for (const double turn : {0.0, 0.7}) {
      SCOPED_TRACE((kilometres ? "km turned " : "m turned ") + FloatToStr(turn));
      TViewerForm f;
      auto* layer = f.AddLayer("boxes", {-180, -90, 180, 90}, clRed);
      layer->Units().SetType(gisUnitsDegreeDecimal);
      std::unique_ptr<TGIS_ProjectionAbstract> projection =
          GisProjectionList().FindProjection("ORT")->Create();
      projection->SetDatum(GisDatumList().FindDatum("WGE"));
      TGIS_ProjectionSetUp s = projection->Parameters();
      s.CentralMeridian = 10 * deg;
      s.OriginLatitude = 45 * deg;
      projection->SetUp(s);
      f.viewer->Units().SetType(kilometres ? gisUnitsKilometer : gisUnitsMeter);
      f.viewer->SetProjection(projection.get());
      f.viewer->SetRotationAngle(turn);
      ASSERT_TRUE(layer->ViewerHasHorizon());
      for (const TBoxCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIS_Extent got;
        ASSERT_EQ(layer->ExtentToViewerInFront(c.Box, got), c.InFront);
        if (!c.InFront) continue;
        constexpr int kSteps = 40;
        for (int j = 0; j <= kSteps; ++j)
          for (int i = 0; i <= kSteps; ++i) {
            const TGIS_Point p{c.Box.XMin + (c.Box.XMax - c.Box.XMin) * i / kSteps,
                               c.Box.YMin + (c.Box.YMax - c.Box.YMin) * j / kSteps};
            TGIS_Point q;
            ASSERT_EQ(layer->PointToViewerOnDisc(p, q), TGIS_LayerAbstract::TOnDisc::Visible);
            EXPECT_TRUE(q.X >= got.XMin && q.X <= got.XMax && q.Y >= got.YMin && q.Y <= got.YMax)
                << FloatToStr(p.X) << " " << FloatToStr(p.Y);
          }
      }
    }
}

} // namespace
