// The shipped map page and the test page on the real engine: the shipped
// page draws its offline map at every source, the test page's pixel codes
// come through a snapshot unchanged.
#include "app/MapCapture.h"
#include "app/MapPage.h"
#include "app/UnitFearth1.h"
#include "browser/WebHost.h"
#include "browser/WebHostIntf.h"
#include "gis/core/GisKernel.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/web/WebEngineHost.h"
#include "app/WebMercator.h"
#include "tests/app/CodedPage.h"
#include "tests/app/DrawingPage.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace apptest;

std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("SK_SOURCE_DIR");
  return sktest::TTempDir::Read(std::string(root ? root : ".") + "/" + relative);
}

struct PageWindow : ::testing::Test {
  sktest::TTempDir dir{"app-page"};
  std::unique_ptr<TForm> form;
  TWebHost* web = nullptr;
  int downloads = 0;

  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 900, 720);
    web = new TWebHost(form.get());
    web->SetParent(form.get());
    web->SetBounds(0, 0, 826, 643);
    web->Loaded();
    web->OnDownloadComplete = [this](TPersistent*) { ++downloads; };
    form->Show();
  }
  void TearDown() override {
    form->Hide();
    form.reset();
  }

  bool Load(const std::string& templateText, int rowIndex, Extended lat, Extended lon, int zoom) {
    const TMapSourceRow& row = MapSourceRows()[rowIndex];
    TMapPageValues values;
    values.Width = 796;
    values.Height = 613;
    values.Lat = lat;
    values.Lon = lon;
    values.MapZoom = zoom;
    values.Source = row.Source;
    values.MapType = row.MapType;
    const std::string page = dir.Write("mapg.htm", FillMapTemplate(templateText, values));
    downloads = 0;
    web->Navigate(page);
    return sktest::WaitUntil([this] { return downloads > 2; }, 60000);
  }
  std::string Eval(const std::string& script) {
    return web->Engine().EvaluateScriptAndWait(script).value_or("<none>");
  }
};

TEST_F(PageWindow, ShippedPageDrawsItsOfflineMapForEverySource) {
  const std::string page = ReadSource("resources/app/mapgd.htm");
  ASSERT_FALSE(page.empty());
  struct TCase {
    int Row;
    const char* Level; // the drawn level at MapZoom 6
  };
  for (const TCase c : {TCase{6, "6"}, TCase{0, "6"}, TCase{4, "6"}}) {
    ASSERT_TRUE(Load(page, c.Row, 46, 14, 6)) << c.Row;
    EXPECT_EQ(Eval("map.baseLayer.mapObject.level + ',' + map.baseLayer.mapObject.canvas.width + "
                   "',' + map.baseLayer.mapObject.canvas.height"),
              std::string(c.Level) + ",796,613")
        << c.Row;
    EXPECT_EQ(Eval("map.getCenter().lon + ',' + map.getCenter().lat"), "14,46") << c.Row;
    web->Engine().EvaluateScriptAndWait(PositionScript(45, 15, 6, MapSourceRows()[c.Row].Source));
    EXPECT_EQ(Eval("map.getCenter().lon + ',' + map.getCenter().lat"), "15,45") << c.Row;
  }
  // The map shows something other than the page's white.
  std::unique_ptr<TBitmap> shot;
  EXPECT_TRUE(sktest::WaitUntil([&] {
    shot = web->Snapshot();
    return shot && PixelAt(*shot, 100, 100).R != 255;
  }));
}

TEST_F(PageWindow, TestPageCodesSurviveTheSnapshot) {
  const std::string page = ReadSource("tests/data/app/mapgd.htm");
  ASSERT_FALSE(page.empty());
  ASSERT_TRUE(Load(page, 6, 46, 14, 6));
  EXPECT_EQ(Eval("JSON.stringify(window.calls)"), "[{\"lon\":14,\"lat\":46,\"zoom\":6}]");
  const TPageFrame frame = PageFrame(6, 46, 14, 796, 613);
  int wrong = -1;
  std::unique_ptr<TBitmap> shot;
  sktest::WaitUntil([&] {
    shot = web->Snapshot();
    if (!shot) return false;
    wrong = 0;
    for (int y = 0; y < 613; ++y)
      for (int x = 0; x < 796; ++x) {
        const TRgb got = PixelAt(*shot, x, y);
        const TRgb want = PixelCode(frame.Gx(x), frame.Gy(y));
        if (std::abs(got.R - want.R) > 7 || std::abs(got.G - want.G) > 7 ||
            std::abs(got.B - want.B) > 7)
          ++wrong;
      }
    return wrong == 0;
  });
  EXPECT_EQ(wrong, 0);
}

TEST_F(PageWindow, ShippedPageIsCapturedIntoTheViewer) {
  GisKernelInit();
  GisRasterRegisterLayers();
  dir.Write("mapgd.htm", ReadSource("resources/app/mapgd.htm"));
  dir.Write("image1.jgw", ReadSource("resources/app/image1.jgw"));
  auto* viewer = new TGIS_ViewerWnd(form.get());
  viewer->KeyPoll = [](HWND) { return false; };
  viewer->SetBorderStyle(TBorderStyle::bsNone);
  viewer->SetScrollBars(TScrollStyle::ssNone);
  viewer->SetParent(form.get());
  viewer->SetBounds(0, 0, 796, 613);
  TWebHostAdapter host(*web);
  const TCaptureLayers layers = ProgramCaptureLayers();
  TCaptureEnvironment env;
  env.AppDir = dir.Path() + "/";
  env.Web = &host;
  env.Viewer = viewer;
  env.CreateLayer = layers.CreateLayer;
  env.CreateEmptyLayer = layers.CreateEmptyLayer;
  env.ProcessMessages = [] { Application()->ProcessMessages(); };
  TMapCapture capture(env);
  capture.BtInicClick();
  capture.RecentrePending = true;
  capture.ApplyPosition();
  // The capture shows the grid map: its ground colour, not the page's white
  // (the wait only catches a hang: on a busy machine the engine's first page
  // and capture take long).
  EXPECT_TRUE(sktest::WaitUntil([&] {
    TBitmap* shot = capture.CaptureBitmap();
    if (!shot || viewer->Items() != 2) return false;
    const TRgb c = PixelAt(*shot, 100, 100);
    return c.R == 0xF2 && c.G == 0xEF && c.B == 0xE6;
  }));
  EXPECT_NE(viewer->Get("image1.jpg"), nullptr);
  EXPECT_NE(viewer->Get("Ext"), nullptr);
  TStringList world;
  world.LoadFromFile(dir / "image1.jgw");
  EXPECT_EQ(world[4], "8431.15555555556");
  EXPECT_EQ(world[5], "5522.30094339771");
}


// ---- the capture on the engine ------------------------------------------------------

/// The capture of the program over the fixture's browser, with the page
/// template `templateText` in its folder.
struct TEngineCapture {
  std::unique_ptr<TWebHostAdapter> host;
  std::unique_ptr<TMapCapture> capture;
  std::vector<std::string> messages;
  std::string folder;
  TGIS_ViewerWnd* viewer = nullptr;

  TEngineCapture(PageWindow& w, const std::string& templateText) {
    GisKernelInit();
    GisRasterRegisterLayers();
    folder = w.dir.Path() + "/";
    w.dir.Write("mapgd.htm", templateText);
    w.dir.Write("image1.jgw", ReadSource("resources/app/image1.jgw"));
    viewer = new TGIS_ViewerWnd(w.form.get());
    viewer->KeyPoll = [](HWND) { return false; };
    viewer->SetBorderStyle(TBorderStyle::bsNone);
    viewer->SetScrollBars(TScrollStyle::ssNone);
    viewer->SetParent(w.form.get());
    viewer->SetBounds(0, 0, 796, 613);
    host = std::make_unique<TWebHostAdapter>(*w.web);
    const TCaptureLayers layers = ProgramCaptureLayers();
    TCaptureEnvironment env;
    env.AppDir = folder;
    env.Web = host.get();
    env.Viewer = viewer;
    env.CreateLayer = layers.CreateLayer;
    env.CreateEmptyLayer = layers.CreateEmptyLayer;
    env.ProcessMessages = [] { Application()->ProcessMessages(); };
    env.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
    capture = std::make_unique<TMapCapture>(env);
  }
  /// A page built at the position and source, as a source's pick does.
  void Build(int row, Extended lat, Extended lon) {
    capture->MapSource = MapSourceRows()[std::size_t(row)].Source;
    capture->MapType = MapSourceRows()[std::size_t(row)].MapType;
    capture->MapLat = lat;
    capture->MapLon = lon;
    capture->BtInicClick();
    capture->RecentrePending = true;
    capture->ApplyPosition();
  }
  /// Waits for a capture of the current position (the bound only catches a
  /// hang).
  bool WaitForCapture(int ms = 120000) {
    return sktest::WaitUntil([&] { return capture->HasCurrentCapture(); }, ms);
  }
  /// A step once the read-outs it measures are there (they follow a capture
  /// later); false when it did not move.
  bool Step(const char* code) {
    if (!sktest::WaitUntil([&] { return capture->Readouts.Width == 796; })) return false;
    Extended nx = 0, ny = 0;
    capture->StepMap(code, nx, ny);
    return nx != 0 || ny != 0;
  }
};

/// The coded test page with `script` run after the page has built its map.
std::string TestPageWith(const std::string& script) {
  std::string page = ReadSource("tests/data/app/mapgd.htm");
  const std::size_t end = page.rfind("</body>");
  return page.insert(end, "<script>\n" + script + "\n</script>\n");
}

// Every source of the shipped page is captured at the position it was built
// with and after a step, with its offline map in the picture.
TEST_F(PageWindow, EveryShippedSourceIsCapturedAtItsPositionAndAfterAStep) {
  TEngineCapture e(*this, ReadSource("resources/app/mapgd.htm"));
  for (int row = 0; row < int(MapSourceRows().size()); ++row) {
    SCOPED_TRACE(MapSourceRows()[std::size_t(row)].Caption);
    e.Build(row, 46, 14);
    ASSERT_TRUE(e.WaitForCapture());
    ASSERT_TRUE(e.Step("rb"));
    ASSERT_TRUE(e.WaitForCapture());
    const std::optional<TCapturePlace> place = e.capture->CurrentCapture();
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->Lat, e.capture->MapLat);
    EXPECT_EQ(place->Lon, e.capture->MapLon);
    TBitmap picture;
    picture.LoadFromFile(e.folder + "image1.bmp");
    const TRgb c = PixelAt(picture, 100, 100);
    EXPECT_FALSE(c.R == 255 && c.G == 255 && c.B == 255);
  }
  EXPECT_TRUE(e.messages.empty());
}

// A step, and the first capture of the current position the moment it is
// there: its picture is the coded map at that position, for every step.
TEST_F(PageWindow, TheFirstCaptureAfterAStepShowsTheStep) {
  TEngineCapture e(*this, ReadSource("tests/data/app/mapgd.htm"));
  e.Build(6, 46, 14);
  ASSERT_TRUE(e.WaitForCapture());
  const char* codes[] = {"r", "b", "l", "t", "rb", "lt", "rt", "lb"};
  int wrong = 0;
  std::string which;
  for (int round = 0; round < 24; ++round) {
    ASSERT_TRUE(e.Step(codes[round % 8])) << round;
    ASSERT_TRUE(e.WaitForCapture()) << round;
    const std::optional<TCapturePlace> place = e.capture->CurrentCapture();
    ASSERT_TRUE(place.has_value());
    const TGlobalPixel topLeft =
        CaptureTopLeft(place->Zoom, double(place->Lat), double(place->Lon), 796, 613);
    if (WrongCapturePixels(e.folder + "image1.bmp", double(topLeft.X), double(topLeft.Y)) != 0) {
      ++wrong;
      which += " " + IntToStr(round);
    }
  }
  EXPECT_EQ(wrong, 0) << "rounds whose picture is not of their position:" << which;
}

// Edited templates: a map that cannot say where it is is reported once and
// never captured; a map that moves a while after it is sent a position is
// captured there once it has moved.
TEST_F(PageWindow, EditedTemplatesAreReportedOrCapturedWhenTheirMapGetsThere) {
  {
    SCOPED_TRACE("no getCenter");
    TEngineCapture e(*this, TestPageWith("map.getCenter = undefined;"));
    e.Build(6, 46, 14);
    EXPECT_TRUE(sktest::WaitUntil([&] { return !e.messages.empty(); }, 60000));
    sktest::WaitUntil([] { return false; }, 1500); // more ticks ask
    EXPECT_EQ(e.messages, std::vector<std::string>{kMapDoesNotReportPosition});
    EXPECT_FALSE(e.capture->HasCurrentCapture());
  }
  {
    SCOPED_TRACE("moves late");
    TEngineCapture e(*this, TestPageWith(
        "(function () { var now = map.setCenter;\n"
        "  map.setCenter = function (ll, z) { var m = this;\n"
        "    setTimeout(function () { now.call(m, ll, z); }, 1500); }; })();"));
    e.Build(6, 46, 14);
    ASSERT_TRUE(e.WaitForCapture());
    ASSERT_TRUE(e.Step("r"));
    ASSERT_TRUE(e.WaitForCapture());
    const std::optional<TCapturePlace> place = e.capture->CurrentCapture();
    ASSERT_TRUE(place.has_value());
    const TGlobalPixel topLeft =
        CaptureTopLeft(place->Zoom, double(place->Lat), double(place->Lon), 796, 613);
    EXPECT_EQ(WrongCapturePixels(e.folder + "image1.bmp", double(topLeft.X), double(topLeft.Y)), 0);
    EXPECT_EQ(place->Lon, e.capture->MapLon);
    EXPECT_TRUE(e.messages.empty());
  }
  {
    SCOPED_TRACE("waits for the last call");
    // The map moves 6 s after the last place it was sent, and starts the
    // wait over at every send: sent again while it waits, it lands later.
    TEngineCapture e(*this, TestPageWith(
        "(function () { var now = map.setCenter, wait = null;\n"
        "  map.setCenter = function (ll, z) { var m = this; clearTimeout(wait);\n"
        "    wait = setTimeout(function () { now.call(m, ll, z); }, 6000); }; })();"));
    e.Build(6, 46, 14);
    ASSERT_TRUE(e.WaitForCapture());
    ASSERT_TRUE(e.Step("r"));
    const Extended sentLat = e.capture->MapLat, sentLon = e.capture->MapLon;
    ASSERT_TRUE(sktest::WaitUntil(
        [&] {
          const std::optional<TCapturePlace> place = e.capture->CurrentCapture();
          return place && place->Lat == sentLat && place->Lon == sentLon;
        },
        120000));
    const std::optional<TCapturePlace> place = e.capture->CurrentCapture();
    ASSERT_TRUE(place.has_value());
    const TGlobalPixel topLeft =
        CaptureTopLeft(place->Zoom, double(place->Lat), double(place->Lon), 796, 613);
    EXPECT_EQ(WrongCapturePixels(e.folder + "image1.bmp", double(topLeft.X), double(topLeft.Y)), 0);
    EXPECT_TRUE(e.messages.empty());
  }
  {
    SCOPED_TRACE("keeps a place of its own");
    // The map snaps every place it is sent to whole degrees: a place it
    // keeps, neither the one sent nor one it left.
    TEngineCapture e(*this, TestPageWith(
        "(function () { var now = map.setCenter;\n"
        "  map.setCenter = function (ll, z) { now.call(this,\n"
        "    new OpenLayers.LonLat(Math.round(ll.lon), Math.round(ll.lat)), z); }; })();"));
    e.Build(6, 46, 14);
    ASSERT_TRUE(e.WaitForCapture());
    ASSERT_TRUE(e.Step("r"));
    const Extended sent = e.capture->MapLon;
    EXPECT_NE(sent, std::round(sent));
    // Not waited for for ever: captured where it stays, and described so.
    ASSERT_TRUE(e.WaitForCapture());
    const std::optional<TCapturePlace> place = e.capture->CurrentCapture();
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(double(place->Lon), double(std::round(sent)));
    EXPECT_EQ(double(place->Lat), 46);
    EXPECT_EQ(place->Lon, e.capture->MapLon);
    const TGlobalPixel topLeft =
        CaptureTopLeft(place->Zoom, double(place->Lat), double(place->Lon), 796, 613);
    EXPECT_EQ(WrongCapturePixels(e.folder + "image1.bmp", double(topLeft.X), double(topLeft.Y)), 0);
    EXPECT_TRUE(e.messages.empty());
  }
}

/// The coded test page whose map lands every position it is sent `delayMs`
/// after it is sent (never when negative), the one it is built with as well
/// when `builtLate`: a slow map service.
std::string LatePage(int delayMs, bool builtLate) {
  std::string page = ReadSource("tests/data/app/mapgd.htm");
  const std::size_t end = page.find("</script>");
  return page.insert(end,
      "(function () { var now = TestMap.prototype.setCenter, built = " +
      std::string(builtLate ? "true" : "false") + ";\n"
      "  TestMap.prototype.setCenter = function (ll, z) { var m = this;\n"
      "    if (!built) { built = true; now.call(m, ll, z); return; }\n" +
      (delayMs < 0 ? std::string()
                   : "    setTimeout(function () { now.call(m, ll, z); }, " + IntToStr(delayMs) +
                         ");\n") +
      "  }; })();\n");
}

// A map that lands every move late, at delays on both sides of the time
// after which a place kept is taken as the map's own and of the bound after
// which a place left is taken as where the page stays, and never: whatever
// the move, every capture published after it is a frame of the place its
// description names, and that place is the move's or, for a map that stayed
// past the bound, the place left; a map that lands is captured there and the
// move stands; one that never does is described where it stays. Each delay
// is a test of its own: most of the time is the map's waits, and as tests of
// their own the delays wait side by side in the program's shards.
struct PageWindowLate : PageWindow, ::testing::WithParamInterface<int> {};

TEST_P(PageWindowLate, AMapThatLandsLateIsDescribedOnlyWhereItShows) {
  const int delay = GetParam();
  struct TMove {
    const char* Name;
    std::function<void(TEngineCapture&, int round)> Make;
  };
  const TMove moves[] = {
      {"arrow", [](TEngineCapture& e, int) { ASSERT_TRUE(e.Step("rb")); }},
      {"zoom bar",
       [](TEngineCapture& e, int round) {
         e.capture->MapZoom += round % 2 ? -1 : 1;
         e.capture->RecentrePending = true;
         e.capture->ApplyPosition();
       }},
      {"wheel",
       [](TEngineCapture& e, int round) {
         e.viewer->SetZoom(e.viewer->Zoom() * (round % 2 ? 0.8 : 1.5625));
         e.capture->gisZoomChange();
       }},
      {"apply position",
       [](TEngineCapture& e, int round) {
         e.capture->MapLat = 12.5 + round;
         e.capture->MapLon = 20.25 + 3 * round;
         e.capture->RecentrePending = true;
         e.capture->ApplyPosition();
       }},
      {"source", [&](TEngineCapture& e, int round) {
         // The new page's map lands late as well.
         dir.Write("mapgd.htm", LatePage(delay, true));
         e.Build(round % 2 ? 6 : 0, e.capture->MapLat, e.capture->MapLon);
       }}};
  TEngineCapture e(*this, LatePage(delay, false));
  e.Build(6, 46, 14);
  ASSERT_TRUE(e.WaitForCapture());
  int round = 0;
  for (const TMove& move : moves) {
    SCOPED_TRACE(move.Name);
    ASSERT_TRUE(sktest::WaitUntil([&] { return e.capture->Readouts.Width == 796; }));
    const std::optional<TCapturePlace> left = e.capture->CurrentCapture();
    const UInt64 counted = e.capture->LastCountedCaptureAt();
    move.Make(e, round++);
    const TPagePosition target{e.capture->MapLat, e.capture->MapLon, e.capture->MapZoom};
    const bool moved = !left || left->Lat != target.Lat || left->Lon != target.Lon ||
                       left->Zoom != target.MapZoom;
    EXPECT_TRUE(moved || std::string(move.Name) == "source");
    // Every capture published until the move's is judged by its picture,
    // and the one of the move as well.
    int judged = 0, wrong = 0, atTarget = 0, atLeft = 0;
    std::string wrongOnes;
    UInt64 seen = counted;
    const bool source = std::string(move.Name) == "source";
    const UInt64 waitMs = delay < 0 ? (source ? 8000 : 60000) : UInt64(delay) + 120000;
    sktest::WaitUntil(
        [&] {
          if (e.capture->LastCountedCaptureAt() == seen) return false;
          seen = e.capture->LastCountedCaptureAt();
          const std::optional<TCapturePlace> place = e.capture->CurrentCapture();
          if (!place) return false;
          ++judged;
          const TGlobalPixel topLeft =
              CaptureTopLeft(place->Zoom, double(place->Lat), double(place->Lon), 796, 613);
          const bool there = place->Lat == target.Lat && place->Lon == target.Lon &&
                             place->Zoom == target.MapZoom;
          const bool stays = left && place->Lat == left->Lat && place->Lon == left->Lon &&
                             place->Zoom == left->Zoom;
          const int wrongPixels =
              WrongCapturePixels(e.folder + "image1.bmp", double(topLeft.X), double(topLeft.Y));
          if (wrongPixels != 0 || !(there || stays)) {
            ++wrong;
            wrongOnes += " [" + FloatToStr(double(place->Lat)) + " " +
                         FloatToStr(double(place->Lon)) + " z" + IntToStr(place->Zoom) + ", " +
                         IntToStr(wrongPixels) + " wrong pixels]";
          }
          if (stays && !there) ++atLeft;
          if (delay < 0) return atLeft >= 2;
          return there && ++atTarget >= 2;
        },
        int(waitMs));
    EXPECT_EQ(wrong, 0) << judged << " captures judged; the move went to "
                        << double(target.Lat) << " " << double(target.Lon) << " z"
                        << target.MapZoom << ", wrong:" << wrongOnes;
    if (delay >= 0) {
      // The move stands, and a map that lands is captured there.
      EXPECT_EQ(e.capture->MapLat, target.Lat);
      EXPECT_EQ(e.capture->MapLon, target.Lon);
      EXPECT_EQ(e.capture->MapZoom, target.MapZoom);
      EXPECT_GE(atTarget, 1);
    } else if (!source) {
      // Described where it stays, and captured there.
      EXPECT_GE(atLeft, 1);
      ASSERT_TRUE(left.has_value());
      EXPECT_EQ(e.capture->MapLat, left->Lat);
      EXPECT_EQ(e.capture->MapLon, left->Lon);
      EXPECT_EQ(e.capture->MapZoom, left->Zoom);
    }
  }
  EXPECT_TRUE(e.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Delays, PageWindowLate,
                         ::testing::Values(0, 1500, 4900, 5100, 6000, 8000, 15000, -1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param < 0 ? std::string("Never")
                                                 : "LateBy" + IntToStr(info.param) + "ms";
                         });

// Every row of the source list at its lowest and highest zoom, at the
// latitude clamp and across the antimeridian, its page built there by a
// source pick and by a resize: each is captured, and the capture names the
// place the map shows (where a page keeps a place of its own, the map's
// position follows it), never a wait without end.
TEST_F(PageWindow, EveryShippedSourceIsCapturedAtItsLowestAndHighestZoomAtTheWorldsEdges) {
  TEngineCapture e(*this, ReadSource("resources/app/mapgd.htm"));
  TGIS_ViewerWnd* viewer = e.viewer;
  const auto captured = [&](const char* how) {
    SCOPED_TRACE(how);
    if (!e.WaitForCapture()) {
      ADD_FAILURE() << "no capture " << how << " at zoom " << e.capture->MapZoom;
      return false;
    }
    const std::optional<TCapturePlace> place = e.capture->CurrentCapture();
    EXPECT_TRUE(place.has_value());
    if (!place) return false;
    EXPECT_EQ(place->Lat, e.capture->MapLat);
    EXPECT_EQ(place->Lon, e.capture->MapLon);
    EXPECT_EQ(place->Zoom, e.capture->MapZoom);
    // The page shows the place the capture names.
    double lon = 0, lat = 0;
    int pageZoom = -1;
    const std::string shown = Eval("map.getCenter().lon + ' ' + map.getCenter().lat + ' ' + map.getZoom()");
    EXPECT_EQ(std::sscanf(shown.c_str(), "%lf %lf %d", &lon, &lat, &pageZoom), 3) << shown;
    EXPECT_NEAR(lon, double(place->Lon), 1e-9);
    EXPECT_NEAR(lat, double(place->Lat), 1e-9);
    EXPECT_EQ(pageZoom, PageZoom(e.capture->MapSource, place->Zoom));
    // ... and so does the map it draws (its level counts in web zooms).
    const std::string drawn = Eval("var o = map.baseLayer.mapObject; o.center.lon + ' ' + "
                                   "o.center.lat + ' ' + o.level");
    EXPECT_EQ(std::sscanf(drawn.c_str(), "%lf %lf %d", &lon, &lat, &pageZoom), 3) << drawn;
    EXPECT_NEAR(lon, double(place->Lon), 1e-9);
    EXPECT_NEAR(lat, double(place->Lat), 1e-9);
    EXPECT_EQ(pageZoom, place->Zoom);
    return true;
  };
  for (int row = 0; row < int(MapSourceRows().size()); ++row) {
    const std::string source = MapSourceRows()[std::size_t(row)].Source;
    for (const int zoom : {FirstPageZoom(source), LastPageZoom(source)}) {
      SCOPED_TRACE(std::string(MapSourceRows()[std::size_t(row)].Caption) + " at zoom " +
                   IntToStr(zoom));
      // Picked at the northern clamp just west of the antimeridian.
      e.capture->MapZoom = zoom;
      e.Build(row, 85.05, 179.9999);
      if (!captured("picked")) continue;
      // A step east goes across the antimeridian.
      if (!sktest::WaitUntil([&] { return e.capture->Readouts.Width == viewer->Width(); })) {
        ADD_FAILURE() << "no read-outs";
        continue;
      }
      const Extended before = e.capture->MapLon;
      Extended nx = 0, ny = 0;
      e.capture->StepMap("r", nx, ny);
      if (zoom == LastPageZoom(source)) {
        EXPECT_NE(e.capture->MapLon, before);
      }
      if (!captured("stepped")) continue;
      // A resize builds the page at the southern clamp, east of the
      // antimeridian; the next row builds at the first size again.
      e.capture->MapLat = -85.05;
      e.capture->MapLon = -179.9999;
      e.capture->MapZoom = zoom;
      const int width = viewer->Width() == 796 ? 700 : 796;
      viewer->SetBounds(0, 0, width, width == 796 ? 613 : 540);
      e.capture->gisResize();
      EXPECT_TRUE(sktest::WaitUntil([&] { return !e.capture->HasCurrentCapture(); }));
      captured("resized");
    }
  }
  EXPECT_TRUE(e.messages.empty());
}

/// The coded test page with `style` in its head.
std::string TestPageStyled(const std::string& style) {
  std::string page = ReadSource("tests/data/app/mapgd.htm");
  const std::size_t end = page.find("</head>");
  return page.insert(end, "<style>" + style + "</style>\n");
}

// A template that scales or fades the margin below the map answers where its
// map is, but none of its pictures shows the mark drawn with the answer: it
// is not captured, and the user is told once, naming the template.
TEST_F(PageWindow, APageWhosePicturesNeverShowTheMarkIsToldOnce) {
  for (const char* style : {"html { zoom: 1.25 }", "body { opacity: 0.5 }"}) {
    SCOPED_TRACE(style);
    TEngineCapture e(*this, TestPageStyled(style));
    e.capture->SetUntiedPicturesMs(3000);
    e.Build(6, 46, 14);
    EXPECT_TRUE(sktest::WaitUntil([&] { return !e.messages.empty(); }, 60000));
    EXPECT_TRUE(e.capture->PositionShown());
    // More ticks look, and say nothing more.
    sktest::WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(e.messages, std::vector<std::string>{kMapPicturesNotTied});
    EXPECT_FALSE(e.capture->HasCurrentCapture());
    EXPECT_FALSE(e.capture->PictureShown());
  }
}

} // namespace
