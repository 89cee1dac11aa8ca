// The program in this process on the real browser engine, started by its own
// start-up function on the coded test page: the first capture and its
// read-outs, a drag, a wheel zoom, saving tiles, a navigation step and the
// close that stores the settings. The first capture runs on the real clock;
// from then on the manual clock moves only between turns of the event loop,
// so the engine's answers arrive before any timer could miss them.
#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "app/ProgramStart.h"
#include "app/Readouts.h"
#include "app/UnitFearth1.h"
#include "app/UnitSkorvaplinth.h"
#include "app/WebMercator.h"
#include "browser/WebHost.h"
#include "controls/OwPageControl.h"
#include "controls/OwTrackBar.h"
#include "formstate/NumericEdits.h"
#include "gis/core/GisKernel.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/TestInput.h"
#include "platform/forms/Timers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Ticks.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/web/WebEngineHost.h"
#include "tests/app/CodedPage.h"
#include "tests/app/GdalOracle.h"
#include "tests/app/ProgramWindows.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/Oracles.h"
#include "tests/support/SystemInput.h"
#include "tests/support/TempDir.h"
#include "tests/support/X11Session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace apptest;

std::string WorldLine(const std::string& path, int index) {
  TStringList lines;
  lines.LoadFromFile(path);
  return index < lines.Count() ? lines[index] : std::string();
}

/// The number of pixels of image1.bmp that differ from the coded page at
/// zoom/lat/lon after the crop's two shifts (-1 when it cannot be read).
int WrongPixels(const std::string& path, int zoom, double lat, double lon) {
  TBitmap bmp;
  try {
    bmp.LoadFromFile(path);
  } catch (const std::exception&) {
    return -1;
  }
  if (bmp.Width() != 796 || bmp.Height() != 613) return -1;
  const TPageFrame frame = PageFrame(zoom, lat, lon, 796, 613);
  int wrong = 0;
  for (int y = 0; y < 613; ++y)
    for (int x = 0; x < 796; ++x) {
      const TRgb got = PixelAt(bmp, x, y);
      const TRgb want =
          PixelCode(frame.Gx(CaptureSource(x, 796)), frame.Gy(CaptureSource(y, 613)));
      if (std::abs(got.R - want.R) > 7 || std::abs(got.G - want.G) > 7 ||
          std::abs(got.B - want.B) > 7)
        ++wrong;
    }
  return wrong;
}

struct EndToEndTest : ::testing::Test {
  sktest::TTempDir dir{"app-e2e"};
  TFSkorvaplinth* tool = nullptr;
  TFEarth1* map = nullptr;
  std::unique_ptr<TManualTimerClock> clock;

  void SetUp() override {
    PrepareProgramFolder(dir);
    Application()->ClearTerminatedForTests();
  }
  void TearDown() override {
    clock.reset();
    // Also after a start that failed half-way: the windows are the program's.
    if (tool == nullptr) tool = dynamic_cast<TFSkorvaplinth*>(Application()->MainForm());
    if (tool != nullptr && map == nullptr) map = tool->MapWindow();
    delete map;
    delete tool;
    Application()->ClearTerminatedForTests();
    SetExeNameForTests("");
  }

  TMapCapture& Capture() { return map->Capture(); }
  std::string Jgw(int index) { return WorldLine(dir / "image1.jgw", index); }

  /// Starts the program and waits, on the real clock, for its first capture
  /// to be described; then the manual clock takes over.
  void StartAndWaitForTheFirstCapture() {
    tool = CreateProgramWindows();
    map = tool->MapWindow();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(sktest::WaitUntil(
        [&] { return Jgw(4) == "8431.15555555556" && Jgw(5) == "5522.30094339771"; }, 120000))
        << Jgw(4) << " " << Jgw(5);
    clock = std::make_unique<TManualTimerClock>(1000000);
  }

  /// Lets the engine run for a moment, then the manual clock moves 10 ms.
  void Turn() {
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
    clock->Advance(10);
  }
  /// Turns until `done` holds. It gives up once `ms` of clock have passed
  /// and the engine has had a minute: the engine renders on its own time,
  /// which a busy machine stretches far beyond the clock's.
  bool TurnUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer real;
    real.start();
    for (int i = 0; i < ms / 10 || real.elapsed() < 60000; ++i) {
      if (done()) return true;
      Turn();
    }
    return done();
  }
  /// The capture shows the web map's current centre, pixel for pixel.
  bool CaptureShowsTheMap() {
    return WrongPixels(dir / "image1.bmp", Capture().MapZoom, double(Capture().MapLat),
                       double(Capture().MapLon)) == 0;
  }
  /// The top-left corner of the capture at the web map's current centre, in
  /// global pixels and degrees, as a description gives it: the top-left
  /// pixel's centre less half a pixel each way.
  struct TCorner {
    std::string X, Y, Lat, Lon;
    std::string DescribedLat, DescribedLon; // as the default description writes them
  };
  TCorner CurrentCorner() {
    const TGlobalPixel c = LatLonToPixel(Capture().MapZoom, Capture().MapLat, Capture().MapLon);
    const Extended x = c.X - 398.5L, y = c.Y - 307;
    const TLatLon ll = PixelToLatLon(Capture().MapZoom, x, y);
    return {FormatPixelReadout(x),          FormatPixelReadout(y),
            FormatDegreesReadout(ll.Lat),   FormatDegreesReadout(ll.Lon),
            FormatDescriptionDegrees(ll.Lat), FormatDescriptionDegrees(ll.Lon)};
  }
  /// The world file's line 5 and 6 for the web map's current centre.
  std::pair<std::string, std::string> ExpectedCorner() {
    const TGlobalPixel c = LatLonToPixel(Capture().MapZoom, Capture().MapLat, Capture().MapLon);
    return {GeneralNumber(c.X - 398), GeneralNumber(c.Y - 306.5L)};
  }
};

TEST_F(EndToEndTest, StartCaptureDragZoomSaveAndClose) {
  // 1. The first capture, on the real clock: the first page fills the viewer.
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheFirstCapture());
  // The read-outs lag one capture; the picture may need a frame to settle.
  ASSERT_TRUE(TurnUntil([&] { return tool->utmleft1->Text() != "0" && CaptureShowsTheMap(); }));
  EXPECT_EQ(Jgw(0) + Jgw(1) + Jgw(2) + Jgw(3), "100-1");
  struct TReadout {
    TEdit* Edit;
    const char* Text;
  };
  for (const TReadout& r : {TReadout{tool->utmleft1, "8430.656"}, {tool->utmtop1, "5521.801"},
                            {tool->wleft, "50.48826"}, {tool->wtop, "5.2439"},
                            {tool->cleft1, "8829.156"}, {tool->cleft, "46"}, {tool->ctop, "14"},
                            {tool->utmright1, "9226.656"}})
    EXPECT_EQ(r.Edit->Text(), r.Text) << r.Edit->Name();
  EXPECT_EQ(tool->Ewidth->Caption(), "796");

  // 2. A drag 100 px to the left, released at once: the web map follows the
  // viewer's centre, which lies half a pixel north-west of the page's.
  TestInput::MouseDown(map->gis, TMouseButton::mbLeft, 398, 306);
  EXPECT_FALSE(Capture().googleTimer().Enabled());
  TestInput::MouseMove(map->gis, 348, 306, TShiftState{TShiftStateItem::ssLeft});
  TestInput::MouseMove(map->gis, 298, 306, TShiftState{TShiftStateItem::ssLeft});
  TestInput::MouseUp(map->gis, TMouseButton::mbLeft, 298, 306);
  EXPECT_TRUE(Capture().googleTimer().Enabled());
  EXPECT_TRUE(TurnUntil([&] {
    return Jgw(4) == "8530.65555555556" && Jgw(5) == "5521.80094339771" && CaptureShowsTheMap();
  })) << Jgw(4) << " " << Jgw(5);

  // 3. Two wheel notches toward the user at the viewer's centre: one web zoom
  // step, and the bar and the status bar follow.
  // The viewer zooms its preview at once and the view a moment later: one
  // web zoom step for the whole burst.
  TestInput::Wheel(map->gis, -120, 398, 306);
  TestInput::Wheel(map->gis, -120, 398, 306);
  EXPECT_EQ(Capture().MapZoom, 6);
  EXPECT_TRUE(TurnUntil([&] { return Capture().MapZoom != 6; }, 2000));
  EXPECT_EQ(Capture().MapZoom, 7);
  EXPECT_EQ(tool->Egzoom->Position(), 7);
  EXPECT_TRUE(TurnUntil([&] {
    const auto corner = ExpectedCorner();
    return Jgw(4) == corner.first && Jgw(5) == corner.second && CaptureShowsTheMap() &&
           map->ezoom->Caption() == "7";
  })) << Jgw(4) << " " << Jgw(5);
  // 4. Save at this first capture of the new view: the picture as it is in
  // this turn of the loop, and the description of the view it shows (the
  // read-outs, one capture late, may still show the view before).
  const std::string picture = sktest::TTempDir::Read(dir / "image1.bmp");
  tool->SpeedButton15->Click();
  EXPECT_EQ(sktest::TTempDir::Read(dir / "tmp/ym_0_0.bmp"), picture);
  EXPECT_EQ(WrongPixels(dir / "tmp/ym_0_0.bmp", Capture().MapZoom, double(Capture().MapLat),
                        double(Capture().MapLon)),
            0);
  EXPECT_EQ(sktest::TTempDir::Read(dir / "tmp/ym_0_0.jgw"),
            "1\r\n0\r\n0\r\n-1\r\n" + CurrentCorner().DescribedLat + "\r\n" +
                CurrentCorner().DescribedLon + "\r\n");
  // Once the read-outs show this capture, they say the same, to their digits.
  EXPECT_TRUE(TurnUntil([&] {
    const TCorner c = CurrentCorner();
    return tool->utmleft1->Text() == c.X && tool->utmtop1->Text() == c.Y &&
           tool->wleft->Text() == c.Lat && tool->wtop->Text() == c.Lon;
  })) << tool->utmleft1->Text() << " " << tool->wleft->Text();

  // 5. One view to the right: 796 - 4 pixels east, the counter moves on.
  const double line5 = StrToFloat(Jgw(4));
  tool->SpeedButton1->Click();
  EXPECT_EQ(double(tool->nx->Value()), 1.0);
  EXPECT_TRUE(TurnUntil([&] {
    return std::fabs(StrToFloat(Jgw(4)) - (line5 + 792)) < 1e-6 && CaptureShowsTheMap();
  })) << Jgw(4);
  // A description that places the tile in global pixels, saved at once.
  tool->Mtemplate->SetText("1\r\n0\r\n0\r\n-1\r\n<#UX>\r\n<#UY>\r\n");
  tool->SpeedButton15->Click();
  EXPECT_EQ(WrongPixels(dir / "tmp/ym_1_0.bmp", Capture().MapZoom, double(Capture().MapLat),
                        double(Capture().MapLon)),
            0);
  const std::string description = sktest::TTempDir::Read(dir / "tmp/ym_1_0.jgw");
  EXPECT_EQ(description,
            "1\r\n0\r\n0\r\n-1\r\n" + CurrentCorner().X + "\r\n" + CurrentCorner().Y + "\r\n");
  dir.Write("tmp/ym_1_0.wld", description); // the name gdalinfo looks for beside a .bmp
  const std::string origin = GdalOrigin(dir / "tmp/ym_1_0.bmp");
  if (!origin.empty()) {
    const std::size_t comma = origin.find(',');
    ASSERT_NE(comma, std::string::npos) << origin;
    EXPECT_NEAR(StrToFloat(origin.substr(0, comma)), StrToFloat(CurrentCorner().X) - 0.5, 1e-6);
    EXPECT_NEAR(StrToFloat(origin.substr(comma + 1)), StrToFloat(CurrentCorner().Y) + 0.5, 1e-6);
  }

  // 6. Closing the tool window ends the message loop and stores the settings.
  QTimer::singleShot(0, [this] { tool->Close(); });
  Application()->Run();
  EXPECT_TRUE(Application()->Terminated());
  const std::string ini = sktest::TTempDir::Read(dir / "skorvaplinth.ini");
  EXPECT_NE(ini.find("Egzoom_Position=7\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("nx_Value=1\r\n"), std::string::npos) << ini;
}

// The page's render process killed under a real X server: the program builds
// the page anew at the current position and captures it again, and a
// position applied afterwards reaches the new page and its world file.
TEST_F(EndToEndTest, AKilledRenderProcessIsReplaced) {
  SK_REQUIRE_ORACLE(sktest::HaveX11Tools(false), "xvfb-run, xdotool, xwininfo or xprop",
                    "xvfb, xdotool and x11-utils");
  if (!sktest::InX11Child("EndToEndTest.AKilledRenderProcessIsReplaced", false)) return;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheFirstCapture());
  ASSERT_TRUE(TurnUntil([&] { return CaptureShowsTheMap() && Capture().HasCurrentCapture(); }));

  // The render process is one this test's program started (through the engine).
  const int64_t renderer = map->web->Engine().RenderProcessId();
  ASSERT_GT(renderer, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
  ASSERT_TRUE(TurnUntil([&] { return !Capture().HasCurrentCapture(); }));
  // Capturing resumes: a new capture of the map, in a new render process,
  // a moment later (the clock counts ticks of 100 ms and the page's load).
  std::remove((dir / "image1.bmp").c_str());
  QElapsedTimer real;
  real.start();
  const UInt64 from = clock->Now();
  ASSERT_TRUE(TurnUntil([&] { return Capture().HasCurrentCapture() && CaptureShowsTheMap(); }));
  std::fputs(("[ note     ] captured again after " + IntToStr(real.elapsed()) + " ms (" +
              IntToStr(clock->Now() - from) + " ms of the clock)\n")
                 .c_str(),
             stdout);
  EXPECT_NE(map->web->Engine().RenderProcessId(), renderer);

  // A position typed and applied through the tool window's input.
  tool->OwPageControl1->SetActivePage(tool->OwPageControl1->Pages(0));
  tool->Activate();
  auto type = [&](TWinControl* edit, const std::string& digits) {
    sktest::SystemClick(edit, 5, 5);
    ASSERT_TRUE(sktest::HasKeyboard(edit));
    sktest::SystemKey(Qt::Key_End);
    for (int i = 0; i < 12; ++i)
      sktest::SystemKey(Qt::Key_Backspace);
    sktest::SystemTypeDigits(digits);
  };
  type(tool->elat, "40");
  type(tool->elon, "10");
  TControl* apply = tool->SpeedButton10;
  sktest::SystemClick(static_cast<TWinControl*>(apply->Parent()), apply->Left() + 5,
                      apply->Top() + 5);
  EXPECT_EQ(double(Capture().MapLat), 40.0);
  EXPECT_EQ(double(Capture().MapLon), 10.0);
  EXPECT_TRUE(TurnUntil([&] {
    const auto corner = ExpectedCorner();
    return Jgw(4) == corner.first && Jgw(5) == corner.second && CaptureShowsTheMap();
  })) << Jgw(4) << " " << Jgw(5);
}

/// The render processes' reading for the watchdog: while the test's page
/// spins, a main thread that used all of the clock's time (as a spin on a
/// quiet machine), so that the verdict follows the clock on a busy machine
/// as well; while a page loads, or when nothing spins, none of it with
/// nothing idle (starved), which is never taken for a hang before the last
/// resort. (A rebuild's wait moves the clock on much faster than the page
/// loads.)
struct TRenderCpuStandIn {
  bool spins = false;
  UInt64 threadMs = 0, last = 0;
  TRenderCpuStandIn(TManualTimerClock& clock, web::WebEngineHost& engine) : last(clock.Now()) {
    web::SetRenderProcessCpuSourceForTests([this, &clock, &engine](int64_t) {
      const UInt64 now = clock.Now();
      if (spins && engine.LoadState() != web::WebLoadState::Loading) threadMs += now - last;
      last = now;
      return web::WebCpuReading{true, threadMs, 0, now};
    });
  }
  ~TRenderCpuStandIn() { web::SetRenderProcessCpuSourceForTests(nullptr); }
  TRenderCpuStandIn(const TRenderCpuStandIn&) = delete;
  TRenderCpuStandIn& operator=(const TRenderCpuStandIn&) = delete;
};

// A page that stops answering a while after every load, under a real X
// server: the browser's watchdog ends it and loads it again, then gives it
// up; the program builds it anew once, at the position the map has reached
// meanwhile, and when that page is given up too, it tells the user and
// builds nothing more. A source chosen then brings the map back.
TEST_F(EndToEndTest, APageThatHangsAfterEveryLoadIsBuiltAnewOnceThenReported) {
  SK_REQUIRE_ORACLE(sktest::HaveX11Tools(false), "xvfb-run, xdotool, xwininfo or xprop",
                    "xvfb, xdotool and x11-utils");
  if (!sktest::InX11Child("EndToEndTest.APageThatHangsAfterEveryLoadIsBuiltAnewOnceThenReported",
                          false))
    return;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheFirstCapture());
  ASSERT_TRUE(TurnUntil([&] { return CaptureShowsTheMap() && Capture().HasCurrentCapture(); }));
  web::WebEngineHost& engine = map->web->Engine();
  // A position typed into the tool window, applied later.
  tool->OwPageControl1->SetActivePage(tool->OwPageControl1->Pages(0));
  tool->Activate();
  auto type = [&](TWinControl* edit, const std::string& digits) {
    sktest::SystemClick(edit, 5, 5);
    ASSERT_TRUE(sktest::HasKeyboard(edit));
    sktest::SystemKey(Qt::Key_End);
    for (int i = 0; i < 12; ++i)
      sktest::SystemKey(Qt::Key_Backspace);
    sktest::SystemTypeDigits(digits);
  };
  type(tool->elat, "40");
  type(tool->elon, "10");
  ASSERT_NE(double(Capture().MapLon), 10.0);

  TRenderCpuStandIn cpu(*clock, engine);
  // A hang is told after a second of the clock: the test waits for several.
  const web::WebWatchdogLimits limits = engine.WatchdogLimits();
  web::WebWatchdogLimits quick = limits;
  quick.AnswerMs = 1000;
  quick.LoadMs = 2000;
  engine.SetWatchdogLimits(quick);
  int loads = 0;
  engine.OnLoadStarted = [&] { ++loads; };
  // From now on the page spins a while after every load.
  const std::string good = sktest::TTempDir::Read(dir / "mapgd.htm");
  std::string spinning = good;
  const std::size_t bodyEnd = spinning.rfind("</body>");
  ASSERT_NE(bodyEnd, std::string::npos);
  spinning.insert(bodyEnd, "<script>window.addEventListener('load', function () {\n"
                           "  setTimeout(function () { for (;;) {} }, 300); });</script>\n");
  dir.Write("mapgd.htm", spinning);
  cpu.spins = true;

  TBoxRecorder boxes;
  // The user chooses the next source through the input of the windows (the
  // page is built with it), then applies the position typed.
  TImagePicker* pick = tool->mapPick;
  const int source = pick->ItemIndex() + 1;
  sktest::SystemClick(pick, 20, 8);
  ASSERT_TRUE(sktest::HasKeyboard(pick));
  sktest::SystemKey(Qt::Key_Down);
  ASSERT_EQ(pick->ItemIndex(), source);
  const TMapSourceRow& chosen = MapSourceRows()[std::size_t(source)];
  ASSERT_EQ(Capture().MapType, chosen.MapType);
  TControl* apply = tool->SpeedButton10;
  sktest::SystemClick(static_cast<TWinControl*>(apply->Parent()), apply->Left() + 5,
                      apply->Top() + 5);
  ASSERT_EQ(double(Capture().MapLat), 40.0);
  ASSERT_EQ(double(Capture().MapLon), 10.0);

  // Given up (the first page and the one built anew): the user is told.
  // Meanwhile, whenever the program holds a capture as the current one (the
  // one Save would store), its picture shows the place it is described as:
  // a page loaded again shows the position it was built with until the
  // position sent reaches it, and a page that hangs may never show it.
  int captures = -1, checked = 0, wrong = 0;
  auto checkCapture = [&] {
    if (Capture().CaptureCount() == captures) return;
    captures = Capture().CaptureCount();
    const std::optional<TCapturePlace> place = Capture().CurrentCapture();
    if (!place) return;
    ++checked;
    if (WrongPixels(dir / "image1.bmp", place->Zoom, double(place->Lat), double(place->Lon)) != 0)
      ++wrong;
  };
  ASSERT_TRUE(TurnUntil(
      [&] {
        checkCapture();
        return !boxes.texts.empty();
      },
      60000))
      << engine.WatchdogRecoveries() << " render processes ended, " << loads << " loads";
  EXPECT_EQ(wrong, 0) << "of " << checked << " captures";
  EXPECT_EQ(boxes.texts, std::vector<std::string>({kMapPageNotRebuilt}));
  EXPECT_EQ(engine.LoadState(), web::WebLoadState::Failed);
  EXPECT_FALSE(engine.HasDocument());
  EXPECT_FALSE(Capture().HasCurrentCapture());
  // The page built anew was built at the position applied, with the source
  // chosen.
  const std::string page = sktest::TTempDir::Read(dir / "mapg.htm");
  EXPECT_NE(page.find("map.setCenter(new OpenLayers.LonLat(10, 40), "), std::string::npos)
      << page;
  EXPECT_NE(page.find(std::string(chosen.Source) + ".type=" + chosen.MapType + ";"),
            std::string::npos);
  // The first page and the one built anew were each ended at most once
  // more than the watchdog loads a page again.
  EXPECT_GE(engine.WatchdogRecoveries(), 2);
  EXPECT_LE(engine.WatchdogRecoveries(), 2 * (1 + int(quick.MaxReloads)));
  // Nothing more of itself: no build, no load, no box (5 s of the clock,
  // the capture's ticks come every second or sooner).
  const int recoveries = engine.WatchdogRecoveries();
  const int loadsThen = loads;
  for (int i = 0; i < 500; ++i)
    Turn();
  EXPECT_EQ(engine.WatchdogRecoveries(), recoveries);
  EXPECT_EQ(loads, loadsThen);
  EXPECT_EQ(boxes.texts.size(), 1u);

  // With a page that does not hang, a source the user chooses brings the
  // map back at the same place.
  cpu.spins = false;
  engine.SetWatchdogLimits(limits);
  dir.Write("mapgd.htm", good);
  tool->Activate();
  sktest::SystemClick(pick, 20, 8);
  ASSERT_TRUE(sktest::HasKeyboard(pick));
  sktest::SystemKey(Qt::Key_Up);
  ASSERT_EQ(pick->ItemIndex(), source - 1);
  EXPECT_TRUE(TurnUntil([&] { return Capture().HasCurrentCapture() && CaptureShowsTheMap(); }));
  EXPECT_EQ(double(Capture().MapLat), 40.0);
  EXPECT_EQ(double(Capture().MapLon), 10.0);
  EXPECT_EQ(boxes.texts.size(), 1u);
}

} // namespace

namespace {

/// The notice that the map does not answer, shown anywhere in the window.
bool ShowsNotAnswering(TWinControl* root) {
  for (int i = 0; i < root->ControlCount(); ++i) {
    TControl* c = root->Controls(i);
    if (!c->Visible()) continue;
    if (c->Caption() == "The map page is not answering; still waiting.") return true;
    if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && ShowsNotAnswering(w)) return true;
  }
  return false;
}

/// Watches the map window's notice on the real clock, also while a handler
/// holds the event loop in a wait of its own: how long after Begin it first
/// showed, and how long after the map's last capture of a position it had
/// said it shows (the tick clock's).
struct TNoticeWatch {
  TFEarth1* map;
  QTimer poll;
  QElapsedTimer clock;
  qint64 begunAt = -1, shownAt = -1;
  explicit TNoticeWatch(TFEarth1* m) : map(m) {
    clock.start();
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [this] { Look(); });
    poll.start();
  }
  void Begin() {
    begunAt = clock.elapsed();
    shownAt = -1;
  }
  void Look() {
    if (shownAt >= 0 || begunAt < 0 || !ShowsNotAnswering(map)) return;
    shownAt = clock.elapsed();
  }
  /// Since Begin, or -1 while it has not shown.
  qint64 ShownAfter() const { return shownAt < 0 ? -1 : shownAt - begunAt; }
  qint64 Waited() const { return clock.elapsed() - begunAt; }
  bool Shown() { return ShowsNotAnswering(map); }
};

} // namespace

// The map stops answering on a busy machine, where the page that spins gets
// so little of the processor that the browser's watchdog does not end it
// for a minute: the user is told within fifteen seconds of the build, on
// the wall clock, that the map is waited for; no render process is ended
// meanwhile, a move made while it hangs does not put the notice off, and it
// goes once the map answers again. Then a move of a map that answers is
// never reported.
struct MapNotAnsweringTest : EndToEndTest {
  void Run(const char* name, const std::string& script) {
    SK_REQUIRE_ORACLE(sktest::HaveX11Tools(false), "xvfb-run, xdotool, xwininfo or xprop",
                      "xvfb, xdotool and x11-utils");
    if (!sktest::InX11Child(("MapNotAnsweringTest." + std::string(name)).c_str(), false)) return;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheFirstCapture());
    // The wall clock throughout: the promise is one of wall time.
    clock.reset();
    const auto waitUntil = [](const std::function<bool()>& done, int ms) {
      return sktest::WaitUntil(done, ms);
    };
    ASSERT_TRUE(waitUntil([&] { return CaptureShowsTheMap() && Capture().HasCurrentCapture(); },
                          60000));
    web::WebEngineHost& engine = map->web->Engine();
    // Every render process starved, as a spinning page on a loaded machine:
    // the watchdog's rules end it only after a minute.
    web::SetRenderProcessCpuSourceForTests(
        [](int64_t) { return web::WebCpuReading{true, 0, 0, GetTickCount64()}; });
    auto restoreCpu = ScopeExit([] { web::SetRenderProcessCpuSourceForTests(nullptr); });
    constexpr qint64 kBoundMs = 15000; // the program's promise
    TBoxRecorder boxes;
    TNoticeWatch notice(map);
    const auto arrow = [&] {
      tool->OwPageControl1->SetActivePage(tool->OwPageControl1->Pages(2));
      tool->Activate();
      TControl* right = tool->SpeedButton1;
      sktest::SystemClick(static_cast<TWinControl*>(right->Parent()), right->Left() + 5,
                          right->Top() + 5);
    };

    const std::string good = sktest::TTempDir::Read(dir / "mapgd.htm");
    std::string page = good;
    const std::size_t bodyEnd = page.rfind("</body>");
    ASSERT_NE(bodyEnd, std::string::npos);
    page.insert(bodyEnd, script);
    dir.Write("mapgd.htm", page);
    const int recoveries = engine.WatchdogRecoveries();
    // The user chooses the next source through the picker: the page is
    // built anew from the template.
    notice.Begin();
    TImagePicker* pick = tool->mapPick;
    const int source = pick->ItemIndex() + 1;
    tool->Activate();
    sktest::SystemClick(pick, 20, 8);
    ASSERT_TRUE(sktest::HasKeyboard(pick));
    sktest::SystemKey(Qt::Key_Down);
    ASSERT_EQ(pick->ItemIndex(), source);
    ASSERT_TRUE(waitUntil([&] { return notice.ShownAfter() >= 0; }, int(kBoundMs + 60000)))
        << notice.Waited() << " ms without the notice";
    // The notice comes at the watch's first look past the bound, as the
    // watch recorded it: never before the bound, and the look before it
    // had waited less (a busy machine makes every look late, the test's
    // own too, but never has the program pass the bound by unseen).
    const auto& shown = map->AnswerWatch().LastShown();
    ASSERT_TRUE(shown.has_value());
    // The map had not been captured for the bound when the notice came
    // (it may have been waited for since before the pick: a page build
    // for the window's size can run for a while after the first capture).
    // Judged at the watch's look: a capture counted after it, which a busy
    // machine can bring before the test's own look, is none of the wait
    // (the wait is then the one the watch recorded, below).
    if (const UInt64 captured = map->Capture().LastCountedCaptureAt(); captured <= shown->At)
      EXPECT_GE(shown->At - captured, UInt64(kBoundMs));
    EXPECT_GE(shown->WaitedMs, UInt64(kBoundMs));
    ASSERT_TRUE(shown->WaitedBeforeMs.has_value());
    EXPECT_LT(*shown->WaitedBeforeMs, UInt64(kBoundMs));
    EXPECT_EQ(engine.WatchdogRecoveries(), recoveries);
    EXPECT_FALSE(Capture().HasCurrentCapture());
    // A move while the map hangs leaves the notice up.
    arrow();
    EXPECT_TRUE(notice.Shown());
    EXPECT_FALSE(waitUntil([&] { return !notice.Shown(); }, 1000));
    EXPECT_EQ(engine.WatchdogRecoveries(), recoveries);

    // The render process goes (here ended by the test) and the program
    // builds the page anew, from a template that answers: the notice goes
    // once the map has answered.
    dir.Write("mapgd.htm", good);
    const int64_t process = engine.RenderProcessId();
    ASSERT_GT(process, 0);
    ASSERT_EQ(::kill(pid_t(process), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return Capture().HasCurrentCapture(); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return !notice.Shown(); }, 60000));
    EXPECT_TRUE(CaptureShowsTheMap());

    // A map that answers is never reported.
    notice.Begin();
    arrow();
    ASSERT_TRUE(waitUntil([&] { return Capture().HasCurrentCapture(); }, 60000));
    EXPECT_FALSE(waitUntil([&] { return notice.Shown(); }, 1000));
    EXPECT_EQ(notice.ShownAfter(), -1);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  }
};

// Its build never ends on its own: the program's wait for it runs out.
TEST_F(MapNotAnsweringTest, APageThatSpinsFromItsLoad) {
  Run("APageThatSpinsFromItsLoad", "<script>for (;;) {}</script>\n");
}

TEST_F(MapNotAnsweringTest, APageThatHangsRightAfterEveryLoad) {
  Run("APageThatHangsRightAfterEveryLoad",
      "<script>window.addEventListener('load', function () {\n"
      "  setTimeout(function () { for (;;) {} }, 0); });</script>\n");
}
