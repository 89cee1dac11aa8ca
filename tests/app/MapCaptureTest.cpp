// The capture engine on a stand-in browser and the manual clock: the page
// rebuild and its wait, the position step, the ticks and what they publish,
// and the re-entrancy of the rebuild's wait.
#include "app/MapCapture.h"
#include "app/CaptureFiles.h"
#include "app/MapPage.h"
#include "app/WebMercator.h"
#include "gis/core/GisKernel.h"
#include "gis/raster/GisLayerJPG.h"
#include "gis/viewer/GisViewerLayer.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timers.h"
#include "platform/graphics/Jpeg.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "tests/app/CodedPage.h"
#include "tests/app/DrawingPage.h"
#include "tests/browser/FakeWebHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace apptest;

/// The capture layer as the picture layers open it: the picture's size
/// placed by its world file (whose lines 5 and 6 name the top-left pixel's
/// centre).
class TPictureLayer : public TGIS_LayerAbstract {
public:
  TPictureLayer(const std::string& name, const std::string& path) : path_(path) { SetName(name); }
  void Open() override {
    TGIS_LayerAbstract::Open();
    TJPEGImage picture;
    picture.LoadFromFile(path_);
    TStringList world;
    world.LoadFromFile(path_.substr(0, path_.size() - 3) + "jgw");
    const double x = StrToFloat(world[4]), y = StrToFloat(world[5]);
    extent_ = {x - 0.5, y + 0.5 - picture.Height(), x - 0.5 + picture.Width(), y + 0.5};
    projectedExtent_ = extent_;
  }
  bool DrawDefault() override { return true; }
  void DiscardChanges() override {}

private:
  std::string path_;
};

/// The empty layer that widens the full extent.
class TRoomLayer : public TGIS_LayerAbstract {
public:
  bool DrawDefault() override { return true; }
  void DiscardChanges() override {}
};

constexpr const char* kWorldFile = kFreshWorldFile;

struct MapCaptureTest : ::testing::Test {
  sktest::TTempDir dir{"app-capture"};
  std::string appDir = dir.Path() + "/";
  TManualTimerClock clock{1000};
  TForm* form = nullptr;
  TGIS_ViewerWnd* viewer = nullptr;
  FakeWebHost web{3, 50};
  std::vector<std::string> messages;
  std::function<void()> duringWait; // runs inside the rebuild's wait
  bool layerThrows = false;
  bool realPictureLayer = false;       // the program's JPEG layer instead of the stand-in
  bool closing = false;                // the program is closing
  std::function<void()> duringMessage; // runs while a message box is open
  int messageDepth = 0, deepestMessage = 0;
  std::unique_ptr<TMapCapture> capture;

  // The page draws a frame each step while the clock moves on by it.
  void Turn(TDrawingPage& page, int ms, int step) {
    for (int t = 0; t < ms; t += step) {
      page.Frame();
      clock.Advance(step);
    }
  }

  void SetUp() override {
    GisKernelInit();
    PrepareAppDir(dir);
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 900, 700);
    viewer = new TGIS_ViewerWnd(form);
    viewer->KeyPoll = [](HWND) { return false; };
    viewer->SetBorderStyle(TBorderStyle::bsNone);
    viewer->SetScrollBars(TScrollStyle::ssNone);
    viewer->SetParent(form);
    viewer->SetBounds(0, 0, 796, 613);
    viewer->Handle();
    web.SetBounds(0, 0, 826, 643);
    web.cannedSnapshot = CodedSnapshot(6, 46, 14, 796, 613);

    TCaptureEnvironment env;
    env.AppDir = appDir;
    env.Web = &web;
    env.Viewer = viewer;
    env.ShowMessage = [this](const std::string& text) {
      messages.push_back(text);
      deepestMessage = std::max(deepestMessage, ++messageDepth);
      if (duringMessage) duringMessage();
      --messageDepth;
    };
    env.CreateLayer = [this](const std::string& name, const std::string& path) {
      if (layerThrows) throw Exception("bad picture");
      if (realPictureLayer) {
        auto layer = std::make_unique<TGIS_LayerJPG>();
        layer->SetName(name);
        layer->SetPath(path);
        return std::unique_ptr<TGIS_LayerAbstract>(std::move(layer));
      }
      return std::unique_ptr<TGIS_LayerAbstract>(new TPictureLayer(name, path));
    };
    env.CreateEmptyLayer = [] { return std::unique_ptr<TGIS_LayerAbstract>(new TRoomLayer); };
    env.ProcessMessages = [this] {
      if (duringWait) std::exchange(duringWait, nullptr)();
      Application()->ProcessMessages();
    };
    env.Terminated = [this] { return closing; };
    capture = std::make_unique<TMapCapture>(env);
  }
  void TearDown() override {
    capture.reset();
    delete form;
  }

  std::string Line(const std::string& file, int index) {
    TStringList lines;
    lines.LoadFromFile(appDir + file);
    return index < lines.Count() ? lines[index] : "<none>";
  }
  /// The first rebuild and the start page's position step.
  void Start() {
    capture->BtInicClick();
    capture->RecentrePending = true;
    capture->ApplyPosition();
  }
  /// Advances the clock until the next tick has made a capture.
  void Tick() {
    const int before = capture->CaptureCount();
    for (int i = 0; i < 500 && capture->CaptureCount() == before; ++i)
      clock.Advance(10);
    ASSERT_EQ(capture->CaptureCount(), before + 1);
  }
};

TEST_F(MapCaptureTest, RebuildWritesThePageAndWaitsForItsDownloads) {
  capture->BtInicClick();
  ASSERT_EQ(web.navigations.size(), 1u);
  EXPECT_EQ(web.navigations[0], appDir + "mapg.htm");
  const std::string page = sktest::TTempDir::Read(appDir + "mapg.htm");
  EXPECT_NE(page.find("width: 796px; height: 613px"), std::string::npos);
  EXPECT_NE(page.find("map.setCenter(new OpenLayers.LonLat(14, 46), 6);"), std::string::npos);
  EXPECT_NE(page.find("yahoo.type=YAHOO_MAP_REG;"), std::string::npos);
  EXPECT_EQ(capture->DownloadCount, 3);
  EXPECT_FALSE(capture->BuildingPage);
  EXPECT_EQ(capture->CaptureWidth, 796);
  EXPECT_EQ(capture->CaptureHeight, 613);
  EXPECT_TRUE(capture->googleTimer().Enabled());
  EXPECT_EQ(capture->googleTimer().Interval(), 300u);
  EXPECT_TRUE(web.scripts.empty());

  capture->ApplyPosition(); // nothing pending: nothing sent
  EXPECT_TRUE(web.scripts.empty());
  capture->RecentrePending = true;
  capture->ApplyPosition();
  ASSERT_EQ(web.scripts.size(), 1u);
  EXPECT_EQ(web.scripts[0], "map.setCenter(new OpenLayers.LonLat(14, 46), 6 );");
  EXPECT_EQ(capture->CaptureCount(), 1);
  EXPECT_EQ(capture->googleTimer().Interval(), 100u);
  EXPECT_EQ(capture->SentLat, 46);
  EXPECT_FALSE(capture->RecentrePending);
}

TEST_F(MapCaptureTest, WaitEndsAfter15SecondsWithoutDownloads) {
  FakeWebHost silent{0, 0};
  silent.SetBounds(0, 0, 826, 643);
  TCaptureEnvironment env;
  env.AppDir = appDir;
  env.Web = &silent;
  env.Viewer = viewer;
  env.ProcessMessages = [] { Application()->ProcessMessages(); };
  TMapCapture quiet(env);
  const UInt64 start = clock.Now();
  quiet.BtInicClick();
  EXPECT_GE(clock.Now() - start, 15000u);
  EXPECT_LT(clock.Now() - start, 15100u);
  EXPECT_TRUE(quiet.googleTimer().Enabled());
}

TEST_F(MapCaptureTest, StartPageIsTheRegularYahooMapAtTheBarsZoom) {
  dir.Write("gmaps.htm", "<html></html>");
  capture->MapSource = "ve";
  capture->MapType = "VEMapStyle.Aerial";
  capture->OpenStartPage(9);
  ASSERT_EQ(web.navigations.size(), 2u);
  EXPECT_EQ(web.navigations[0], appDir + "gmaps.htm");
  EXPECT_EQ(web.navigations[1], appDir + "mapg.htm");
  const std::string page = sktest::TTempDir::Read(appDir + "mapg.htm");
  EXPECT_NE(page.find("yahoo.type=YAHOO_MAP_REG;"), std::string::npos);
  ASSERT_EQ(web.scripts.size(), 1u);
  EXPECT_EQ(web.scripts[0], "map.setCenter(new OpenLayers.LonLat(14, 46), 9 );");
  EXPECT_TRUE(capture->googleTimer().Enabled());
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapCaptureTest, MissingStartPageBuildsNothing) {
  capture->OpenStartPage(6);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "SDatoteka ne obstaja: gmaps.htm!");
  EXPECT_TRUE(web.navigations.empty());
  EXPECT_FALSE(std::filesystem::exists(appDir + "mapg.htm"));
  EXPECT_FALSE(capture->googleTimer().Enabled());
  EXPECT_TRUE(capture->BuildingPage);
}

TEST_F(MapCaptureTest, MissingTemplateLeavesCapturingOff) {
  std::filesystem::remove(appDir + "mapgd.htm");
  capture->BtInicClick();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Script ne obstaja: mapgd.htm!");
  EXPECT_TRUE(web.navigations.empty());
  EXPECT_FALSE(capture->googleTimer().Enabled());
}

TEST_F(MapCaptureTest, DamagedTemplateIsReportedAndLeavesCapturingOff) {
  const char* data = std::getenv("SK_TEST_DATA");
  const std::string samples = std::string(data ? data : "tests/data") + "/app/";
  for (const char* sample : {"mapgd-truncated.htm", "mapgd-random.htm", "mapgd-empty.htm"}) {
    messages.clear();
    web.navigations.clear();
    dir.Write("mapgd.htm", sktest::TTempDir::Read(samples + sample));
    std::filesystem::remove(appDir + "mapg.htm");
    capture->BtInicClick();
    ASSERT_EQ(messages.size(), 1u) << sample;
    EXPECT_EQ(messages[0], "Script ni veljaven: mapgd.htm!") << sample;
    EXPECT_TRUE(web.navigations.empty()) << sample;
    EXPECT_FALSE(std::filesystem::exists(appDir + "mapg.htm")) << sample;
    EXPECT_FALSE(capture->googleTimer().Enabled()) << sample;
  }
  // The good template again: the page is built and capturing runs.
  messages.clear();
  PrepareAppDir(dir);
  capture->BtInicClick();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(web.navigations.size(), 1u);
  EXPECT_TRUE(capture->googleTimer().Enabled());
}

TEST_F(MapCaptureTest, TicksPublishTheCaptureAndSpaceOut) {
  Start();
  std::vector<UInt64> tickTimes;
  for (int i = 0; i < 4; ++i) {
    const int before = capture->CaptureCount();
    const UInt64 t = clock.Now();
    while (capture->CaptureCount() == before && clock.Now() - t < 5000)
      clock.Advance(10);
    tickTimes.push_back(clock.Now());
  }
  EXPECT_EQ(tickTimes[1] - tickTimes[0], 200u);
  EXPECT_EQ(tickTimes[2] - tickTimes[1], 250u);
  EXPECT_EQ(tickTimes[3] - tickTimes[2], 300u);

  EXPECT_EQ(Line("image1.jgw", 4), "8431.15555555556");
  EXPECT_EQ(Line("image1.jgw", 5), "5522.30094339771");
  EXPECT_EQ(std::filesystem::file_size(appDir + "image1.bmp"), 1463898u);
  ASSERT_EQ(viewer->Items(), 2);
  TGIS_LayerAbstract* picture = viewer->Get("image1.jpg");
  TGIS_LayerAbstract* room = viewer->Get("Ext");
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(room, nullptr);
  const TGIS_Extent e = picture->Extent();
  const double w = e.XMax - e.XMin, h = e.YMax - e.YMin;
  EXPECT_DOUBLE_EQ(room->Extent().XMin, e.XMin - w);
  EXPECT_DOUBLE_EQ(room->Extent().XMax, e.XMax + 2 * w);
  EXPECT_DOUBLE_EQ(room->Extent().YMin, e.YMin - h);
  EXPECT_DOUBLE_EQ(room->Extent().YMax, e.YMax + 2 * h);
  EXPECT_NEAR(viewer->Zoom(), 1.0, 1e-9);

  // The read-outs (one capture behind) name the view's corners and centre.
  EXPECT_NEAR(static_cast<double>(capture->Readouts.TopLeft.X), 8430.655555555555, 1e-6);
  EXPECT_NEAR(static_cast<double>(capture->Readouts.TopLeft.Y), 5521.80094339771, 1e-6);
  EXPECT_NEAR(static_cast<double>(capture->Readouts.BottomRight.X), 9226.655555555555, 1e-6);
  EXPECT_EQ(capture->Readouts.Width, 796);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapCaptureTest, TheJpegLayerPlacesTheCaptureOnItsWorldFile) {
  realPictureLayer = true;
  Start();
  for (int i = 0; i < 100 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  ASSERT_EQ(capture->CaptureCount(), 3);
  TGIS_LayerAbstract* picture = viewer->Get("image1.jpg");
  ASSERT_NE(picture, nullptr);
  const TGlobalPixel topLeft = CaptureTopLeft(6, 46, 14, 796, 613);
  EXPECT_NEAR(picture->Extent().XMin, static_cast<double>(topLeft.X) - 0.5, 1e-6);
  EXPECT_NEAR(picture->Extent().YMax, static_cast<double>(topLeft.Y) + 0.5, 1e-6);
  EXPECT_NEAR(picture->Extent().XMax - picture->Extent().XMin, 796, 1e-6);
  EXPECT_NEAR(picture->Extent().YMax - picture->Extent().YMin, 613, 1e-6);
  EXPECT_NEAR(viewer->Zoom(), 1.0, 1e-9);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapCaptureTest, TicksWithoutASnapshotGoOnAndKeepTheOldFiles) {
  Start();
  web.cannedSnapshot.reset();
  for (int i = 0; i < 100 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  EXPECT_EQ(capture->CaptureCount(), 3);
  EXPECT_FALSE(std::filesystem::exists(appDir + "image1.bmp"));
  EXPECT_TRUE(capture->googleTimer().Enabled());
  EXPECT_EQ(capture->googleTimer().Interval(), 250u);

  // A viewer of no size captures nothing either.
  web.cannedSnapshot = CodedSnapshot(6, 46, 14, 796, 613);
  capture->CaptureWidth = 0;
  for (int i = 0; i < 100 && capture->CaptureCount() < 4; ++i)
    clock.Advance(10);
  EXPECT_EQ(capture->CaptureCount(), 4);
  EXPECT_FALSE(std::filesystem::exists(appDir + "image1.bmp"));
  EXPECT_TRUE(messages.empty());
}

/// True when the two 24-bit bitmaps have the same size and pixels.
bool SamePixels(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + 3 * a.Width(), b.ScanLine(y))) return false;
  return true;
}

// A tick draws the browser's page straight into the capture it keeps: the
// bytes of the crop of the page's snapshot, white where a page smaller than
// the capture does not reach; a tick without a page leaves the capture and
// its files as they were.
TEST_F(MapCaptureTest, TicksDrawTheCropOfThePageIntoTheKeptCapture) {
  Start();
  Tick();
  TBitmap* kept = capture->CaptureBitmap();
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(SamePixels(*kept, *CropSnapshotShifted(*web.Snapshot(), 796, 613)));
  const std::string bitmapFile = sktest::TTempDir::Read(appDir + "image1.bmp");
  const std::string jpegFile = sktest::TTempDir::Read(appDir + "image1.jpg");

  auto page = std::move(web.cannedSnapshot);
  Tick();
  EXPECT_EQ(capture->CaptureBitmap(), kept);
  EXPECT_TRUE(SamePixels(*kept, *CropSnapshotShifted(*page, 796, 613)));
  EXPECT_EQ(sktest::TTempDir::Read(appDir + "image1.bmp"), bitmapFile);
  EXPECT_EQ(sktest::TTempDir::Read(appDir + "image1.jpg"), jpegFile);

  web.cannedSnapshot = CodedSnapshot(6, 46, 14, 700, 500); // 730 x 530
  Tick();
  EXPECT_EQ(capture->CaptureBitmap(), kept);
  auto expected = CropSnapshotShifted(*web.Snapshot(), 796, 613);
  EXPECT_TRUE(SamePixels(*kept, *expected));
  const std::uint8_t* corner = expected->ScanLine(612) + 3 * 795;
  EXPECT_EQ(corner[0] & corner[1] & corner[2], 0xFF);
  EXPECT_NE(sktest::TTempDir::Read(appDir + "image1.bmp"), bitmapFile);
  EXPECT_TRUE(messages.empty());
  // The files' temporaries hold the last capture for the next one to write
  // over, and go with the capture.
  EXPECT_EQ(sktest::TTempDir::Read(appDir + "image1.bmp.new"), bitmapFile);
  capture.reset();
  for (const char* name : {"image1.bmp.new", "image1.jpg.new", "image1.jgw.new"})
    EXPECT_FALSE(std::filesystem::exists(appDir + name)) << name;
}

/// The pixels a window shows.
struct TShownPixels {
  QImage image;
  int Width() const { return image.width(); }
  int Height() const { return image.height(); }
  TRgb At(int x, int y) const {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
  }
};

/// What the viewer's window holds in its buffer, or, with `onScreen`, what
/// its widget paints.
TShownPixels ShownBy(TGIS_ViewerWnd& viewer, bool onScreen) {
  if (!onScreen) return {viewer.BackBuffer()->copy()};
  return {viewer.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32)};
}

/// The first place where the window does not show `expected(x, y)`, or ""
/// when it shows it everywhere.
std::string FirstDifference(const TShownPixels& shown, int width, int height,
                            const std::function<TRgb(int x, int y)>& expected) {
  if (shown.Width() != width || shown.Height() != height)
    return Format("size %d x %d, expected %d x %d", {shown.Width(), shown.Height(), width, height});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TRgb a = shown.At(x, y), e = expected(x, y);
      if (a.R != e.R || a.G != e.G || a.B != e.B)
        return Format("(%d, %d): shows %d %d %d, expected %d %d %d",
                      {x, y, a.R, a.G, a.B, e.R, e.G, e.B});
    }
  return "";
}

/// The pixel of a 24-bit bitmap as the viewer draws a picture: black becomes
/// the darkest non-black grey.
TRgb DrawnPixel(TBitmap& picture, int x, int y) {
  const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
  if ((p[0] | p[1] | p[2]) == 0) return {1, 1, 1};
  return {p[2], p[1], p[0]};
}

// What the map window shows after a tick is the capture just written, in its
// buffer and on the screen: after a tick with another page the new capture
// and nothing of the old one, after a scroll the capture moved by the scroll
// with the background where it no longer reaches, and after a resize what
// the viewer renders afresh for the new size.
TEST_F(MapCaptureTest, TheWindowShowsTheLastCaptureAfterTicksAScrollAndAResize) {
  realPictureLayer = true;
  Start();
  auto written = [&] {
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(pf24bit);
    const std::string bytes = sktest::TTempDir::Read(appDir + "image1.jpg");
    DecodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), *picture);
    return picture;
  };
  const COLORREF c = ColorToRGB(viewer->Color());
  const TRgb background{GetRValue(c), GetGValue(c), GetBValue(c)};

  Tick();
  Tick();
  std::unique_ptr<TBitmap> first = written();
  ASSERT_EQ(first->Width(), 796);
  ASSERT_EQ(first->Height(), 613);
  auto showsCapture = [&](TBitmap& picture, int dx, int dy) {
    return [&picture, dx, dy, background](int x, int y) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= picture.Width() || py >= picture.Height()) return background;
      return DrawnPixel(picture, px, py);
    };
  };
  for (bool onScreen : {false, true}) {
    SCOPED_TRACE(onScreen ? "on the screen" : "in the buffer");
    EXPECT_EQ(FirstDifference(ShownBy(*viewer, onScreen), 796, 613, showsCapture(*first, 0, 0)),
              "");
  }

  // Another page: every pixel of the window changes to the new capture.
  web.cannedSnapshot = CodedSnapshot(7, 46.2, 14.3, 796, 613);
  Tick();
  std::unique_ptr<TBitmap> second = written();
  ASSERT_FALSE(SamePixels(*first, *second));
  for (bool onScreen : {false, true}) {
    SCOPED_TRACE(onScreen ? "on the screen" : "in the buffer");
    EXPECT_EQ(FirstDifference(ShownBy(*viewer, onScreen), 796, 613, showsCapture(*second, 0, 0)),
              "");
  }

  // A scroll moves the picture: as the repaint that follows it shows it.
  capture->googleTimer().SetEnabled(false);
  viewer->ScrollBy(37, -21);
  UpdateWindow(viewer->Handle());
  clock.Advance(400);
  viewer->FullRepaintStep();
  for (bool onScreen : {false, true}) {
    SCOPED_TRACE(onScreen ? "on the screen" : "in the buffer");
    EXPECT_EQ(FirstDifference(ShownBy(*viewer, onScreen), 796, 613, showsCapture(*second, 37, -21)),
              "");
  }

  // A resize: the window shows the view rendered afresh at its new size.
  viewer->SetBounds(0, 0, 640, 480);
  UpdateWindow(viewer->Handle());
  clock.Advance(400);
  viewer->FullRepaintStep();
  TBitmap fresh(640, 480, pf32bit);
  viewer->RenderToBitmap(&fresh);
  ASSERT_EQ(fresh.Width(), 640);
  ASSERT_EQ(fresh.Height(), 480);
  for (bool onScreen : {false, true}) {
    SCOPED_TRACE(onScreen ? "on the screen" : "in the buffer");
    EXPECT_EQ(FirstDifference(ShownBy(*viewer, onScreen), 640, 480,
                              [&](int x, int y) {
                                const std::uint8_t* p = fresh.ScanLine(y) + 4 * x;
                                return TRgb{p[2], p[1], p[0]};
                              }),
              "");
  }
  EXPECT_TRUE(messages.empty());
}

// A tick captures only once the page has said that it shows the position it
// was sent or built with, and only a picture drawn after that answer (one
// that shows the answer's mark): a snapshot taken before may still show the
// place before. The capture, its world file and the place Save describes are
// then of that position; a page that says it shows another place (one loaded
// anew, at the position it was built with) is not captured.
TEST_F(MapCaptureTest, ATickCapturesOnlyThePositionThePageSaysItShows) {
  TDrawingPage page(web);
  web.cannedSnapshot = CodedSnapshot(5, 10, 10, 796, 613); // the browser's last picture
  auto turn = [&](int ms) {
    for (int i = 0; i < ms / 10; ++i)
      clock.Advance(10);
  };
  auto worldCorner = [&] { return std::make_pair(Line("image1.jgw", 4), Line("image1.jgw", 5)); };
  auto expectCaptureOf = [&](double lat, double lon, const char* what) {
    SCOPED_TRACE(what);
    const TGlobalPixel topLeft = CaptureTopLeft(6, lat, lon, 796, 613);
    EXPECT_EQ(worldCorner(), std::make_pair(GeneralNumber(topLeft.X), GeneralNumber(topLeft.Y)));
    EXPECT_EQ(WrongCapturePixels(appDir + "image1.bmp", double(topLeft.X), double(topLeft.Y)), 0);
    ASSERT_TRUE(capture->HasCurrentCapture());
    const std::optional<TCapturePlace> place = capture->CurrentCapture();
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->Zoom, 6);
    EXPECT_NEAR(double(place->Lat), lat, 1e-12);
    EXPECT_NEAR(double(place->Lon), lon, 1e-12);
    EXPECT_EQ(place->Width, 796);
    EXPECT_EQ(place->Height, 613);
  };

  // The start: built, sent, but not drawn yet. One frame is not enough.
  Start();
  turn(1000);
  EXPECT_FALSE(std::filesystem::exists(appDir + "image1.bmp"));
  EXPECT_FALSE(capture->HasCurrentCapture());
  page.Frame();
  turn(1000);
  // It says so now, but its picture is still the frame before the answer.
  EXPECT_TRUE(capture->PositionShown());
  EXPECT_FALSE(std::filesystem::exists(appDir + "image1.bmp"));
  page.Frame();
  turn(300);
  expectCaptureOf(46, 14, "the start");
  turn(1000); // the read-outs follow one capture later

  // One view east: until the page has drawn it, the old capture stays, and
  // it is no capture of the current position.
  const std::string before = sktest::TTempDir::Read(appDir + "image1.bmp");
  const auto cornerBefore = worldCorner();
  Extended nx = 0, ny = 0;
  capture->StepMap("r", nx, ny);
  ASSERT_EQ(nx, 1);
  const double lat = double(capture->MapLat), lon = double(capture->MapLon);
  turn(2000);
  EXPECT_FALSE(capture->HasCurrentCapture());
  EXPECT_EQ(sktest::TTempDir::Read(appDir + "image1.bmp"), before);
  EXPECT_EQ(worldCorner(), cornerBefore);
  page.Frames(2);
  turn(300);
  EXPECT_FALSE(capture->HasCurrentCapture()); // no frame since the answer
  page.Frame();
  turn(300);
  expectCaptureOf(lat, lon, "one view east");

  // A page whose map stays where it was: it is never captured as the next
  // view. Loaded again, it is sent the position and captured there.
  page.ignoreScripts = true;
  capture->StepMap("r", nx, ny);
  const double lat2 = double(capture->MapLat), lon2 = double(capture->MapLon);
  for (int i = 0; i < 10; ++i) {
    page.Frame();
    turn(200);
  }
  EXPECT_FALSE(capture->HasCurrentCapture());
  EXPECT_EQ(worldCorner().first, GeneralNumber(CaptureTopLeft(6, lat, lon, 796, 613).X));
  page.ignoreScripts = false;
  web.Complete(); // the browser loaded the page again
  turn(300);
  page.Frames(2);
  turn(300);
  page.Frame();
  turn(300);
  expectCaptureOf(lat2, lon2, "loaded again");
  EXPECT_TRUE(messages.empty());
}

// The browser's picture a frame behind the page, as the engine's can be:
// steps, frames and ticks in the orders a generator makes. Whenever the
// program holds a capture of the current position, the capture's picture is
// the coded map at that position: never the frame drawn before the page
// answered.
TEST_F(MapCaptureTest, OnlyAPictureDrawnAfterThePagesAnswerIsACaptureOfThePosition) {
  TDrawingPage page(web);
  page.pictureLag = true;
  Start();
  std::mt19937 random(93);
  int checked = 0;
  Extended nx = 0, ny = 0;
  const char* codes[] = {"r", "rb", "b", "lb", "l", "lt", "t", "rt"};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + IntToStr(round));
    // A capture of the current position before the next step, then the step.
    for (int i = 0; i < 400 && !capture->HasCurrentCapture(); ++i) {
      if (random() % 3 == 0) page.Frame();
      clock.Advance(10 * (1 + int(random() % 12)));
      if (!capture->HasCurrentCapture()) continue;
      const std::optional<TCapturePlace> place = capture->CurrentCapture();
      ASSERT_TRUE(place.has_value());
      // The capture is described where the page shows its map (the script
      // carries 15 digits); its picture is judged at the page's own numbers,
      // as a view centred on the frame's top edge has its rows' centres on
      // whole pixels, where a last bit decides the row.
      ASSERT_TRUE(page.Shown().has_value());
      ASSERT_NEAR(double(place->Lat), page.Shown()->Lat, 1e-9);
      ASSERT_NEAR(double(place->Lon), page.Shown()->Lon, 1e-9);
      const TGlobalPixel topLeft =
          CaptureTopLeft(place->Zoom, page.Shown()->Lat, page.Shown()->Lon, 796, 613);
      ASSERT_EQ(WrongCapturePixels(appDir + "image1.bmp", double(topLeft.X), double(topLeft.Y)), 0);
      ++checked;
    }
    ASSERT_TRUE(capture->HasCurrentCapture());
    // A step measures the read-outs, which follow a capture later.
    for (int i = 0; i < 100 && capture->Readouts.Width != 796; ++i) {
      page.Frame();
      clock.Advance(50);
    }
    const Extended before = nx + 3 * ny;
    capture->StepMap(codes[random() % 8], nx, ny);
    ASSERT_NE(nx + 3 * ny, before);
  }
  EXPECT_EQ(checked, 60);
  EXPECT_TRUE(messages.empty());
}

// A page without a map that can tell where it is is never captured, and the
// user is told once for the page (again for a page built anew); a map that
// gets to a position late is captured there once it has.
TEST_F(MapCaptureTest, AMapThatCannotTellIsReportedOnceAndALateOneIsAskedAgain) {
  TDrawingPage page(web);
  page.noMap = true;
  Start();
  for (int i = 0; i < 15; ++i) { // not at once: a page may make its map late
    page.Frame();
    clock.Advance(100);
  }
  EXPECT_TRUE(messages.empty());
  for (int i = 0; i < 15; ++i) {
    page.Frame();
    clock.Advance(100);
  }
  EXPECT_FALSE(capture->HasCurrentCapture());
  EXPECT_FALSE(std::filesystem::exists(appDir + "image1.bmp"));
  EXPECT_EQ(messages, std::vector<std::string>{kMapDoesNotReportPosition});
  capture->BtInicClick();
  for (int i = 0; i < 40; ++i) {
    page.Frame();
    clock.Advance(100);
  }
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages.back(), kMapDoesNotReportPosition);

  // The map can tell; it stays where it was for a while after a step.
  page.noMap = false;
  for (int i = 0; i < 20 && !capture->HasCurrentCapture(); ++i) {
    page.Frame();
    clock.Advance(100);
  }
  ASSERT_TRUE(capture->HasCurrentCapture());
  for (int i = 0; i < 100 && capture->Readouts.Width != 796; ++i) {
    page.Frame();
    clock.Advance(50);
  }
  Extended nx = 0, ny = 0;
  page.ignoreScripts = true;
  capture->StepMap("r", nx, ny);
  ASSERT_EQ(nx, 1);
  for (int i = 0; i < 20; ++i) {
    page.Frame();
    clock.Advance(100);
  }
  EXPECT_FALSE(capture->HasCurrentCapture());
  page.ignoreScripts = false; // it moves
  for (int i = 0; i < 20 && !capture->HasCurrentCapture(); ++i) {
    page.Frame();
    clock.Advance(100);
  }
  ASSERT_TRUE(capture->HasCurrentCapture());
  const TGlobalPixel topLeft =
      CaptureTopLeft(6, double(capture->MapLat), double(capture->MapLon), 796, 613);
  EXPECT_EQ(WrongCapturePixels(appDir + "image1.bmp", double(topLeft.X), double(topLeft.Y)), 0);
  EXPECT_EQ(messages.size(), 2u);
}

// A step is one capture less 4 pixels each way, whatever the read-outs last
// measured of the viewer: they follow it one capture late, and right after a
// wheel zoom they measure its zoomed preview, which would step two thirds of
// a view under the next tile number.
TEST_F(MapCaptureTest, AStepIsOneCaptureWhateverTheReadoutsMeasured) {
  Start();
  for (int i = 0; i < 100 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  for (const double zoom : {1.0, 1.5625, 0.8}) {
    SCOPED_TRACE(zoom);
    viewer->SetZoom(zoom);
    capture->UpdatePositionReadouts();
    EXPECT_NEAR(double(capture->Readouts.BottomRight.X - capture->Readouts.TopLeft.X),
                796 / zoom, 1);
    const TGlobalPixel before = LatLonToPixel(6, capture->MapLat, capture->MapLon);
    Extended nx = 0, ny = 0;
    capture->StepMap("rb", nx, ny);
    const TGlobalPixel after = LatLonToPixel(6, capture->MapLat, capture->MapLon);
    EXPECT_NEAR(double(after.X - before.X), 792, 1e-6);
    EXPECT_NEAR(double(after.Y - before.Y), 609, 1e-6);
    EXPECT_EQ(nx, 1);
    EXPECT_EQ(ny, 1);
  }
}

// At the frame's top edge a step north cannot move the view: the tile
// counters keep its row, and a step that moves it no way sends nothing and
// counts no tile. East and south they count as ever.
TEST_F(MapCaptureTest, AStepPastTheFramesEdgeCountsNoRow) {
  Start();
  capture->MapLat = 90;
  capture->RecentrePending = true;
  capture->ApplyPosition();
  for (int i = 0; i < 200 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  ASSERT_GT(capture->Readouts.Width, 0);
  struct TCase {
    const char* Code;
    Extended Nx, Ny; // after the step
    bool Sent;
  };
  const TCase cases[] = {{"t", 0, 0, false}, {"lt", -1, 0, true}, {"rt", 0, 0, true},
                         {"b", 0, 1, true},  {"t", 0, 0, true}};
  Extended nx = 0, ny = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    const std::size_t scripts = web.scripts.size();
    const Extended lon = capture->MapLon;
    capture->StepMap(c.Code, nx, ny);
    EXPECT_EQ(nx, c.Nx);
    EXPECT_EQ(ny, c.Ny);
    EXPECT_EQ(web.scripts.size() > scripts, c.Sent);
    EXPECT_EQ(capture->MapLon != lon, c.Nx != 0 || std::string(c.Code) == "rt");
  }
}

TEST_F(MapCaptureTest, LatitudeNinetyIsKeptOnTheFrame) {
  Start();
  capture->MapLat = 90;
  capture->RecentrePending = true;
  capture->ApplyPosition();
  // The page goes to the frame's top edge, and the world file says so.
  EXPECT_EQ(capture->MapLat, kFrameLatitude);
  for (int i = 0; i < 100 && capture->CaptureCount() < 2; ++i)
    clock.Advance(10);
  EXPECT_EQ(Line("image1.jgw", 4), "8431.15555555556");
  EXPECT_EQ(Line("image1.jgw", 5), GeneralNumber(LatLonToPixel(6, kFrameLatitude, 14).Y - 306.5L));
  EXPECT_TRUE(messages.empty());
  capture->MapLat = 46;
  capture->RecentrePending = true;
  capture->ApplyPosition();
  for (int i = 0; i < 100 && capture->CaptureCount() < 2; ++i)
    clock.Advance(10);
  EXPECT_EQ(Line("image1.jgw", 4), "8431.15555555556");
}

TEST_F(MapCaptureTest, AMissingOrShortWorldFileKeepsTheShownCaptureSilently) {
  Start();
  for (int i = 0; i < 100 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  TGIS_LayerAbstract* shown = viewer->Get("image1.jpg");
  ASSERT_NE(shown, nullptr);
  for (const char* world : {"", "1\r\n0\r\n0\r\n-1\r\n0\r\n"}) {
    if (*world == 0)
      std::filesystem::remove(appDir + "image1.jgw");
    else
      dir.Write("image1.jgw", world);
    std::filesystem::remove(appDir + "image1.bmp");
    std::filesystem::remove(appDir + "image1.jpg");
    const int count = capture->CaptureCount();
    for (int i = 0; i < 100 && capture->CaptureCount() < count + 2; ++i)
      clock.Advance(10);
    EXPECT_EQ(capture->CaptureCount(), count + 2) << world;
    // The pictures are written again; the viewer keeps the capture it showed.
    EXPECT_EQ(std::filesystem::file_size(appDir + "image1.bmp"), 1463898u) << world;
    EXPECT_TRUE(std::filesystem::exists(appDir + "image1.jpg")) << world;
    EXPECT_EQ(viewer->Get("image1.jpg"), shown) << world;
    EXPECT_EQ(*world == 0, !std::filesystem::exists(appDir + "image1.jgw")) << world;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapCaptureTest, ALayerThatCannotOpenIsReportedOnEveryTick) {
  Start();
  layerThrows = true;
  // The box's own message loop runs for 5 s: the timers due meanwhile start
  // no tick inside the tick that shows it, and the capture is left alone.
  TBitmap* held = nullptr;
  duringMessage = [&] {
    held = capture->CaptureBitmap();
    clock.Advance(5000);
    EXPECT_EQ(capture->CaptureBitmap(), held);
  };
  for (int i = 0; i < 100 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "File can't be open\rbad picture");
  EXPECT_EQ(deepestMessage, 1);
  EXPECT_EQ(viewer->Get("image1.jpg"), nullptr);
}

TEST_F(MapCaptureTest, ClosingEndsTheWaitAndStartsNoTimer) {
  FakeWebHost silent{0, 0};
  silent.SetBounds(0, 0, 826, 643);
  TCaptureEnvironment env;
  env.AppDir = appDir;
  env.Web = &silent;
  env.Viewer = viewer;
  int turns = 0;
  env.ProcessMessages = [&] {
    if (++turns == 3) closing = true;
    Application()->ProcessMessages();
  };
  env.Terminated = [this] { return closing; };
  TMapCapture quiet(env);
  const UInt64 start = clock.Now();
  quiet.BtInicClick();
  EXPECT_LT(clock.Now() - start, 1000u);
  EXPECT_FALSE(quiet.googleTimer().Enabled());
  clock.Advance(2000);
  EXPECT_EQ(quiet.CaptureCount(), 0);
}

TEST_F(MapCaptureTest, PositionAskedForDuringTheWaitIsSentAfterIt) {
  capture->BtInicClick();
  capture->RecentrePending = true;
  capture->ApplyPosition();
  web.scripts.clear();
  // A drag released while the page loads.
  duringWait = [this] {
    capture->MapLat = 45;
    capture->RecentrePending = true;
    capture->ApplyPosition();
    EXPECT_TRUE(web.scripts.empty());
    EXPECT_FALSE(capture->googleTimer().Enabled());
  };
  capture->BtInicClick();
  ASSERT_EQ(web.scripts.size(), 1u);
  EXPECT_EQ(web.scripts[0], "map.setCenter(new OpenLayers.LonLat(14, 45), 6 );");
  EXPECT_EQ(capture->SentLat, 45);
}

TEST_F(MapCaptureTest, ARebuildAskedForDuringTheWaitFollowsIt) {
  capture->BtInicClick();
  web.navigations.clear();
  duringWait = [this] {
    capture->MapSource = "ve";
    capture->MapType = "VEMapStyle.Road";
    capture->BtInicClick(); // a source change while the page loads
    EXPECT_EQ(web.navigations.size(), 1u);
  };
  capture->BtInicClick();
  EXPECT_EQ(web.navigations.size(), 2u);
  EXPECT_NE(sktest::TTempDir::Read(appDir + "mapg.htm").find("ve.type=VEMapStyle.Road;"),
            std::string::npos);
  EXPECT_TRUE(capture->googleTimer().Enabled());
}

TEST_F(MapCaptureTest, ADragHoldsTheTicksUntilTheRelease) {
  Start();
  capture->BeginDrag();
  const int count = capture->CaptureCount();
  clock.Advance(2000);
  EXPECT_EQ(capture->CaptureCount(), count);
  capture->EndDrag();
  EXPECT_TRUE(capture->googleTimer().Enabled());

  // A rebuild ending mid-drag starts no tick before the release.
  capture->BeginDrag();
  capture->BtInicClick();
  EXPECT_FALSE(capture->googleTimer().Enabled());
  capture->EndDrag();
  EXPECT_TRUE(capture->googleTimer().Enabled());
}

TEST_F(MapCaptureTest, ResizesRebuildOnceWhenTheyRest) {
  Start();
  const std::size_t navigations = web.navigations.size();
  for (int i = 0; i < 40; ++i) {
    viewer->SetBounds(0, 0, 700 + i, 500 + i);
    capture->gisResize();
    clock.Advance(50);
  }
  EXPECT_EQ(web.navigations.size(), navigations);
  // The tick that rebuilds captures nothing and leaves count and interval.
  int count = capture->CaptureCount();
  Cardinal interval = capture->googleTimer().Interval();
  for (int i = 0; i < 300 && web.navigations.size() == navigations; ++i) {
    count = capture->CaptureCount();
    interval = capture->googleTimer().Interval();
    clock.Advance(5);
  }
  ASSERT_EQ(web.navigations.size(), navigations + 1);
  EXPECT_EQ(capture->CaptureCount(), count);
  EXPECT_EQ(capture->googleTimer().Interval(), interval);
  clock.Advance(1500);
  EXPECT_EQ(web.navigations.size(), navigations + 1);
  EXPECT_EQ(capture->CaptureWidth, 739);
  EXPECT_EQ(capture->CaptureHeight, 539);
  EXPECT_FALSE(capture->ResizePending);
}

TEST_F(MapCaptureTest, ZoomStepTable) {
  Start();
  for (int i = 0; i < 100 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  std::vector<int> bar;
  struct TCase {
    double Zoom;
    int StartZoom;
    int Change;
  };
  for (const TCase c : {TCase{1.25, 6, 0}, TCase{1.5625, 6, 1}, TCase{0.8, 6, -1}, TCase{4.5, 6, 3},
                        TCase{0.4, 6, -3}, TCase{1.5625, 18, 1}}) {
    viewer->SetZoom(c.Zoom);
    capture->MapZoom = c.StartZoom;
    web.scripts.clear();
    capture->gisZoomChange();
    EXPECT_EQ(capture->MapZoom, c.StartZoom + c.Change) << c.Zoom;
    EXPECT_EQ(web.scripts.size(), c.Change == 0 ? 0u : 1u) << c.Zoom;
  }
  // Ignored while a page is being built or a resize waits.
  viewer->SetZoom(2);
  capture->MapZoom = 6;
  capture->BuildingPage = true;
  capture->gisZoomChange();
  capture->BuildingPage = false;
  capture->ResizePending = true;
  capture->gisZoomChange();
  EXPECT_EQ(capture->MapZoom, 6);
}

TEST_F(MapCaptureTest, DragReleaseRecentresOnlyRightAfterAMove) {
  Start();
  for (int i = 0; i < 100 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  web.scripts.clear();
  const TGIS_Point centre = viewer->Center();
  const TLatLon expected = PixelToLatLon(6, centre.X, 2 * capture->CaptureTopY - centre.Y);

  capture->gisMouseDown(TMouseButton::mbLeft, 100, 100);
  EXPECT_FALSE(capture->googleTimer().Enabled());
  capture->gisMouseMove(TShiftState{TShiftStateItem::ssLeft}, 90, 100);
  clock.Advance(100);
  EXPECT_FALSE(capture->googleTimer().Enabled());
  capture->gisMouseUp(TMouseButton::mbLeft, 90, 100);
  ASSERT_EQ(web.scripts.size(), 1u);
  EXPECT_NEAR(static_cast<double>(capture->MapLat), static_cast<double>(expected.Lat), 1e-12);
  EXPECT_NEAR(static_cast<double>(capture->MapLon), static_cast<double>(expected.Lon), 1e-12);
  EXPECT_TRUE(capture->googleTimer().Enabled());

  // A release after a 600 ms rest, or a move with Shift held, sends nothing.
  capture->gisMouseDown(TMouseButton::mbLeft, 100, 100);
  capture->gisMouseMove(TShiftState{TShiftStateItem::ssLeft}, 90, 100);
  clock.Advance(600);
  capture->gisMouseMove(TShiftState{TShiftStateItem::ssLeft, TShiftStateItem::ssShift}, 80, 100);
  capture->gisMouseUp(TMouseButton::mbLeft, 80, 100);
  EXPECT_EQ(web.scripts.size(), 1u);
  EXPECT_TRUE(capture->googleTimer().Enabled());
}

TEST_F(MapCaptureTest, MouseMoveAndTwoQuickSteps) {
  Start();
  for (int i = 0; i < 100 && capture->CaptureCount() < 3; ++i)
    clock.Advance(10);
  web.scripts.clear();

  // Before the read-outs know the view, no step is taken.
  TMapCapture fresh([&] {
    TCaptureEnvironment env;
    env.Web = &web;
    env.Viewer = viewer;
    return env;
  }());
  Extended nx = 0, ny = 0;
  fresh.StepMap("r", nx, ny);
  EXPECT_EQ(nx, 0);
  EXPECT_TRUE(web.scripts.empty());

  const TGIS_Point p = viewer->ScreenToMap(TPoint(398, 306));
  const Extended gx = p.X, gy = 2 * capture->CaptureTopY - p.Y;
  capture->gisMouseMove(TShiftState{}, 398, 306);
  EXPECT_EQ(capture->CursorPixel.X, gx);
  EXPECT_EQ(capture->CursorPixel.Y, gy);

  // "r" twice within one tick: two views east, two counter steps.
  const TGlobalPixel before = LatLonToPixel(6, capture->MapLat, capture->MapLon);
  const Extended span = capture->Readouts.BottomRight.X - capture->Readouts.TopLeft.X;
  capture->StepMap("r", nx, ny);
  clock.Advance(50);
  capture->StepMap("r", nx, ny);
  const TGlobalPixel after = LatLonToPixel(6, capture->MapLat, capture->MapLon);
  EXPECT_NEAR(static_cast<double>(after.X - before.X), 2 * static_cast<double>(span - 4), 1e-6);
  EXPECT_NEAR(static_cast<double>(after.Y - before.Y), 0, 1e-6);
  EXPECT_EQ(nx, 2);
  EXPECT_EQ(web.scripts.size(), 2u);
}

} // namespace

// A healthy page that has answered where its map is, then is busy drawing
// (it neither answers nor hands over a new picture) for a while on both
// sides of the bound: it is never told that its pictures cannot be tied, and
// it is captured once it has drawn. One that keeps answering while its
// pictures keep coming without the mark is told once, after the bound.
TEST_F(MapCaptureTest, APageThatHasNotDrawnYetIsNeverToldItCannotBeTied) {
  struct TCase {
    int BusyMs; // after its first answers; -1: it never draws, and keeps answering
    bool Told;
  };
  for (const TCase c : {TCase{0, false}, TCase{14900, false}, TCase{15100, false},
                        TCase{20000, false}, TCase{60000, false}, TCase{-1, true}}) {
    SCOPED_TRACE("busy for " + IntToStr(c.BusyMs) + " ms");
    // A program of its own for each case.
    TearDown();
    SetUp(); // its browser's picture is the map without the mark
    messages.clear();
    TDrawingPage page(web);
    page.pictureLag = true; // the picture is the frame before the page's
    bool busy = false;
    const auto answer = web.evaluate;
    web.evaluate = [&](const std::string& script) -> std::optional<std::string> {
      if (busy) return std::nullopt;
      return answer(script);
    };
    auto turn = [&](int ms) {
      for (int i = 0; i < ms / 10; ++i)
        clock.Advance(10);
    };
    Start();
    page.Frame(); // its map is there; no picture of it has been handed over
    turn(500);
    EXPECT_TRUE(capture->PositionShown());
    EXPECT_FALSE(capture->HasCurrentCapture());
    if (c.BusyMs >= 0) {
      busy = true;
      turn(c.BusyMs);
      busy = false;
      turn(500);
      page.Frames(3);
      turn(1000);
      EXPECT_TRUE(capture->HasCurrentCapture());
      turn(20000);
    } else {
      turn(int(kUntiedPicturesMs) - 1000);
      EXPECT_TRUE(messages.empty());
      turn(3000);
    }
    EXPECT_EQ(messages, c.Told ? std::vector<std::string>{kMapPicturesNotTied}
                               : std::vector<std::string>{});
  }
}

// A page that answers where its map is at once but has drawn nothing yet
// (its pictures blank) for a while on both sides of the bound is never told
// that its pictures cannot be tied, and is captured once it draws; one whose
// pictures show the map without the mark for as long is told once.
TEST_F(MapCaptureTest, APageThatAnswersButHasDrawnNothingIsNeverToldItCannotBeTied) {
  struct TCase {
    int ForMs;
    bool Blank; // else the map without the mark
    bool Told;
  };
  for (const TCase c : {TCase{14900, true, false}, TCase{25000, true, false},
                        TCase{60000, true, false}, TCase{25000, false, true}}) {
    SCOPED_TRACE(std::string(c.Blank ? "blank" : "no mark") + " for " + IntToStr(c.ForMs) +
                 " ms");
    TearDown();
    SetUp();
    messages.clear();
    TDrawingPage page(web);
    page.blank = c.Blank;
    page.markHidden = !c.Blank;
    Start();
    for (int t = 0; t < c.ForMs; t += 100) {
      page.Frame();
      clock.Advance(100);
    }
    EXPECT_TRUE(capture->PositionShown());
    EXPECT_FALSE(capture->HasCurrentCapture());
    // It draws the map with the mark.
    page.blank = page.markHidden = false;
    for (int i = 0; i < 30 && !capture->HasCurrentCapture(); ++i) {
      page.Frame();
      clock.Advance(100);
    }
    EXPECT_TRUE(capture->HasCurrentCapture());
    EXPECT_EQ(messages, c.Told ? std::vector<std::string>{kMapPicturesNotTied}
                               : std::vector<std::string>{});
  }
}

// A page that stays where it is, whatever it is sent (a map kept inside a
// region, positions snapped, a script lost): it is sent the place once more,
// never captured as the place sent, and once it kept its place through that
// send for as long again it is captured and described where it stays. When
// it gets to the place sent after all, it is captured there at once.
TEST_F(MapCaptureTest, APageThatKeepsItsPlaceIsCapturedWhereItStays) {
  TDrawingPage page(web);
  auto turn = [&](int ms) { Turn(page, ms, 100); };
  Start();
  turn(1000);
  ASSERT_TRUE(capture->HasCurrentCapture());
  turn(1000); // the read-outs follow one capture later
  const std::optional<TCapturePlace> left = capture->CurrentCapture();
  ASSERT_TRUE(left.has_value());
  page.ignoreScripts = true;
  web.scripts.clear();
  Extended nx = 0, ny = 0;
  capture->StepMap("r", nx, ny);
  ASSERT_EQ(nx, 1);
  const Extended sentLat = capture->MapLat, sentLon = capture->MapLon;
  int captures = 0;
  std::optional<UInt64> firstAt;
  const UInt64 sentAt = clock.Now();
  for (int t = 0; t < 20000; t += 100) {
    const int before = capture->CaptureCount();
    turn(100);
    if (capture->CaptureCount() == before || !capture->HasCurrentCapture()) continue;
    ++captures;
    if (!firstAt) firstAt = clock.Now();
    // Every capture is of the place the page shows, and described there.
    const std::optional<TCapturePlace> place = capture->CurrentCapture();
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->Lat, left->Lat);
    EXPECT_EQ(place->Lon, left->Lon);
    const TGlobalPixel topLeft =
        CaptureTopLeft(place->Zoom, double(place->Lat), double(place->Lon), 796, 613);
    EXPECT_EQ(WrongCapturePixels(appDir + "image1.bmp", double(topLeft.X), double(topLeft.Y)), 0);
  }
  ASSERT_GT(captures, 0);
  EXPECT_GE(*firstAt - sentAt, 2 * kOwnPositionMs);
  EXPECT_EQ(capture->MapLon, left->Lon);
  // The step, one send again before the map is described where it stays,
  // and one at twice the wait after it (the place asked for is sent on).
  EXPECT_EQ(web.scripts.size(), 3u);
  // The page moves to the place sent after all.
  page.ignoreScripts = false;
  const UInt64 movedAt = clock.Now();
  for (int i = 0; i < 50 && capture->MapLon != sentLon; ++i)
    turn(100);
  EXPECT_LT(clock.Now() - movedAt, 1000u);
  turn(1000);
  const std::optional<TCapturePlace> place = capture->CurrentCapture();
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->Lat, sentLat);
  EXPECT_EQ(place->Lon, sentLon);
  const TGlobalPixel topLeft =
      CaptureTopLeft(place->Zoom, double(place->Lat), double(place->Lon), 796, 613);
  EXPECT_EQ(WrongCapturePixels(appDir + "image1.bmp", double(topLeft.X), double(topLeft.Y)), 0);
  EXPECT_TRUE(messages.empty());
}

// The wait for a map that is not where it was sent: one that stays where it
// was, and one that keeps moving (a page that follows a vehicle), for 20 s
// after a step. No picture is taken while the page answers another place,
// and it is asked every 50 ms only just after the step, less often as the
// wait goes on; the map that stays is still taken where it stays at the
// bound (within a tick of it), the moving one once it stops, after
// kOwnPositionMs.
TEST_F(MapCaptureTest, AWaitForTheMapAsksLessOftenAndTakesNoPictures) {
  for (const bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "a map that keeps moving" : "a map that stays");
    TearDown();
    SetUp();
    TDrawingPage page(web);
    Start();
    for (int i = 0; i < 20 && !capture->HasCurrentCapture(); ++i) {
      page.Frame();
      clock.Advance(100);
    }
    ASSERT_TRUE(capture->HasCurrentCapture());
    page.Frame();
    clock.Advance(1000); // the read-outs
    ASSERT_GT(capture->Readouts.Width, 0);
    page.ignoreScripts = !moving;
    Extended nx = 0, ny = 0;
    const Extended leftLon = capture->MapLon;
    capture->StepMap("r", nx, ny);
    const UInt64 sentAt = clock.Now();
    const std::size_t questions = web.evaluations.size();
    const int snapshots = web.snapshots;
    std::size_t firstAsks = 0;
    std::optional<UInt64> takenAt;
    for (int t = 0; t < 20000; t += 10) {
      // The moving page goes on by a pixel every 100 ms, on its own.
      if (moving && t % 100 == 0)
        web.ExecScript(PositionScript(46, leftLon + 0.01 * (1 + t / 100), 6, "yahoo"));
      if (t % 100 == 0) page.Frame();
      clock.Advance(10);
      if (t == 400) firstAsks = web.evaluations.size() - questions;
      if (!takenAt && capture->PositionShown()) {
        takenAt = clock.Now();
        // No picture was taken while the page answered another place.
        EXPECT_EQ(web.snapshots, snapshots);
      }
    }
    const std::size_t asked = web.evaluations.size() - questions;
    // Quickly just after the step: at every 50 ms tick at first.
    EXPECT_GE(firstAsks, 7u);
    if (moving) {
      EXPECT_FALSE(takenAt.has_value());
      EXPECT_EQ(web.snapshots, snapshots);
      // Over 20 s at an eighth of the wait so far, and at least every 0.4 s
      // (every 50 ms: 400 questions).
      EXPECT_LE(asked, 100u);
      EXPECT_GE(asked, 20000 / kWaitLongestAskMs);
      // It stops: a place of its own once kept for kOwnPositionMs.
      const UInt64 stoppedAt = clock.Now();
      for (int t = 0; t < 10000 && !capture->PositionShown(); t += 10) {
        if (t % 100 == 0) page.Frame();
        clock.Advance(10);
      }
      EXPECT_TRUE(capture->PositionShown());
      // (Its last place answered within a tick of the stop.)
      EXPECT_LE(clock.Now() - stoppedAt, kOwnPositionMs + kWaitLongestAskMs + 100);
    } else {
      // Taken where it stays at the bound of the send again and as long
      // after it, within a tick.
      ASSERT_TRUE(takenAt.has_value());
      EXPECT_EQ(capture->MapLon, leftLon);
      EXPECT_GE(*takenAt - sentAt, 2 * kOwnPositionMs);
      EXPECT_LE(*takenAt - sentAt, 2 * kOwnPositionMs + 100);
      EXPECT_LE(asked, 100u);
    }
  }
}

// A wheel notch (and two) whose zoom the viewer makes on its timer, with
// captures due before the viewer paints again, as on a busy machine: the
// zoom moves the map, once, and the paint that comes late adds nothing.
TEST_F(MapCaptureTest, AWheelZoomMovesTheMapWhateverCapturesComeBeforeThePaint) {
  TDrawingPage page(web);
  viewer->OnZoomChange = [this](TPersistent*) { capture->gisZoomChange(); };
  auto turn = [&](int ms) { Turn(page, ms, 50); };
  Start();
  struct TCase {
    const char* Name;
    int Notches; // away from the user when negative
    int Change;
  };
  for (const TCase c : {TCase{"one notch away", -1, -1}, TCase{"two notches near", 2, 1},
                        TCase{"one notch away again", -1, -1}}) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i < 100 && !capture->HasCurrentCapture(); ++i)
      turn(100);
    ASSERT_TRUE(capture->HasCurrentCapture());
    turn(1000);
    Application()->ProcessMessages(); // the viewer has painted the capture
    const int zoom = capture->MapZoom;
    const std::size_t scripts = web.scripts.size();
    for (int i = 0; i < std::abs(c.Notches); ++i)
      viewer->ZoomBy(398, 306, 3, c.Notches < 0 ? 0.8 : 1.25);
    // The viewer's timer zooms; captures are due all the while, no paint.
    const int captures = capture->CaptureCount();
    for (int i = 0; i < 100 && capture->MapZoom == zoom; ++i)
      turn(100);
    EXPECT_EQ(capture->MapZoom, zoom + c.Change);
    EXPECT_NE(capture->CaptureCount(), captures); // captures came meanwhile
    Application()->ProcessMessages();
    turn(500);
    Application()->ProcessMessages();
    EXPECT_EQ(capture->MapZoom, zoom + c.Change);
    EXPECT_EQ(web.scripts.size(), scripts + 1);
  }
}

// Wheel notches with captures landing between them: a notch under a step's
// threshold is kept by the capture's fit, so notches split by captures zoom
// the map as the same notches together do (two in: one level; in and out:
// none), and the held zoom stays over the new pictures until the next notch.
TEST_F(MapCaptureTest, WheelNotchesSplitByCapturesZoomAsTheyDoTogether) {
  TDrawingPage page(web);
  viewer->OnZoomChange = [this](TPersistent*) { capture->gisZoomChange(); };
  auto turn = [&](int ms) { Turn(page, ms, 50); };
  Start();
  struct TCase {
    const char* Name;
    std::vector<double> Notches; // a capture lands after each but the last
    int CapturesBetween;
    int Change;
  };
  for (const TCase& c : {TCase{"in, a capture, in", {1.25, 1.25}, 1, 1},
                         TCase{"in, three captures, in", {1.25, 1.25}, 3, 1},
                         TCase{"in, a capture, out", {1.25, 0.8}, 1, 0}}) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i < 100 && !capture->HasCurrentCapture(); ++i)
      turn(100);
    ASSERT_TRUE(capture->HasCurrentCapture());
    turn(1000);
    Application()->ProcessMessages(); // the viewer has painted the capture
    const int zoom = capture->MapZoom;
    const std::size_t scripts = web.scripts.size();
    const double fit = viewer->Zoom();
    for (std::size_t n = 0; n < c.Notches.size(); ++n) {
      const double before = viewer->Zoom();
      viewer->ZoomBy(398, 306, 3, c.Notches[n]);
      // The viewer zooms on its timer.
      for (int i = 0; i < 100 && viewer->Zoom() == before; ++i) {
        turn(100);
        Application()->ProcessMessages();
      }
      ASSERT_NE(viewer->Zoom(), before);
      if (n + 1 == c.Notches.size()) break;
      // Under the threshold: no step yet; captures land and are fitted.
      for (int k = 0; k < c.CapturesBetween; ++k) {
        const int captures = capture->CaptureCount();
        for (int i = 0; i < 100 && capture->CaptureCount() == captures; ++i)
          turn(100);
        ASSERT_GT(capture->CaptureCount(), captures);
        Application()->ProcessMessages();
      }
      EXPECT_EQ(capture->MapZoom, zoom);
      EXPECT_EQ(web.scripts.size(), scripts);
      // The fit kept the notch.
      EXPECT_NEAR(viewer->Zoom() / fit, c.Notches[n], 1e-3);
    }
    for (int i = 0; i < 30 && capture->MapZoom == zoom; ++i)
      turn(100);
    Application()->ProcessMessages();
    turn(500);
    EXPECT_EQ(capture->MapZoom, zoom + c.Change);
    EXPECT_EQ(web.scripts.size(), scripts + (c.Change != 0 ? 1 : 0));
  }
}

// A drag's release counts by the times the user made the last move and the
// release (the input's own times), not by when the program got to them: a
// release right after the move, both handled late as on a busy machine,
// recentres the map; one after a rest of 600 ms sends nothing, however soon
// it is handled.
TEST_F(MapCaptureTest, ADragIsJudgedByWhenTheUserMadeIt) {
  TDrawingPage page(web);
  viewer->SetMode(gisDrag);
  viewer->OnMouseMove = [this](TPersistent*, TShiftState shift, int x, int y) {
    capture->gisMouseMove(shift, x, y);
  };
  viewer->OnMouseDown = [this](TPersistent*, TMouseButton button, TShiftState, int x, int y) {
    capture->gisMouseDown(button, x, y);
  };
  viewer->OnMouseUp = [this](TPersistent*, TMouseButton button, TShiftState, int x, int y) {
    capture->gisMouseUp(button, x, y);
  };
  Start();
  for (int i = 0; i < 100 && !capture->HasCurrentCapture(); ++i) {
    page.Frame();
    clock.Advance(100);
  }
  ASSERT_TRUE(capture->HasCurrentCapture());
  QWidget* widget = viewer->Widget();
  ASSERT_NE(widget, nullptr);
  const auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held,
                        quint64 at) {
    QMouseEvent event(type, QPointF(x, 300), widget->mapToGlobal(QPointF(x, 300)), button, held,
                      Qt::NoModifier);
    event.setTimestamp(at);
    QCoreApplication::sendEvent(widget, &event);
  };
  struct TCase {
    const char* Name;
    quint64 RestMs;    // between the last move and the release, as the user made them
    UInt64 HandledMs;  // how much later the program handles the release
    bool Recentres;
  };
  quint64 at = 500000;
  for (const TCase c : {TCase{"released at once, handled late", 30, 800, true},
                        TCase{"released at once, handled at once", 30, 0, true},
                        TCase{"rested, handled at once", 600, 0, false},
                        TCase{"rested, handled late", 600, 800, false}}) {
    SCOPED_TRACE(c.Name);
    const std::size_t scripts = web.scripts.size();
    send(QEvent::MouseButtonPress, 400, Qt::LeftButton, Qt::LeftButton, at);
    send(QEvent::MouseMove, 380, Qt::NoButton, Qt::LeftButton, at + 10);
    send(QEvent::MouseMove, 360, Qt::NoButton, Qt::LeftButton, at + 20);
    clock.Stall(c.HandledMs);
    send(QEvent::MouseButtonRelease, 360, Qt::LeftButton, Qt::NoButton, at + 20 + c.RestMs);
    EXPECT_EQ(web.scripts.size(), scripts + (c.Recentres ? 1 : 0));
    at += 10000;
    for (int i = 0; i < 30; ++i) {
      page.Frame();
      clock.Advance(100);
    }
  }
}
