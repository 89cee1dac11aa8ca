// The program used as a person uses it, through the input events of its own
// windows: the map source picker by mouse and by keyboard, positions beyond
// what the page shows, the viewer's context menu, the window order, the
// read-outs of large values, and a program folder nobody may write.
#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "app/Readouts.h"
#include "app/TileSave.h"
#include "app/UnitFearth1.h"
#include "app/UnitSkorvaplinth.h"
#include "controls/ImagePicker.h"
#include "controls/OwMenus.h"
#include "controls/OwPageControl.h"
#include "controls/OwPaintUtil.h"
#include "controls/zq/zqCheckCtrls.h"
#include "formstate/NumericEdits.h"
#include "formstate/Placement.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/MenuWindow.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/Windows.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tests/app/DrawingPage.h"
#include "tests/app/GdalOracle.h"
#include "tests/app/ProgramWindows.h"
#include "tests/support/Oracles.h"
#include "tests/support/RunTool.h"
#include "tests/support/QtInput.h"
#include "tests/support/SystemInput.h"
#include "tests/support/ScreenOverride.h"

#include <gtest/gtest.h>

#include <QWheelEvent>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>

namespace {

using namespace apptest;

struct ProgramUseTest : ProgramWindows {
  /// Both windows shown, the map captured three times.
  void StartShown() {
    StartBoth();
    tool->Show();
    CaptureThreeTimes();
  }
  /// Turns the clock until `done` (at most 5 s of it).
  bool TurnUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i)
      clock.Advance(10);
    return done();
  }
  std::string Jgw(int line) {
    TStringList lines;
    lines.LoadFromFile(dir / "image1.jgw");
    return lines.Count() > line ? lines[line] : std::string();
  }
  int ListItemY(int i) {
    const int h = int(tool->mapPick->Perform(CB_GETITEMHEIGHT, 0, 0));
    return 1 + i * h + h / 2;
  }
  bool ListShown() {
    QWidget* w = tool->mapPick->ListWindow()->Widget();
    return w != nullptr && w->isVisible();
  }
};

// ---- the map source ----------------------------------------------------------------

TEST_F(ProgramUseTest, TheSourceChangesByMouse) {
  StartShown();
  const std::size_t navigations = web->navigations.size();
  // A click on the field opens the list (a window of its own, shown); a
  // click on an item closes it and rebuilds the page with that source.
  sktest::QtClick(tool->mapPick, 20, 8);
  ASSERT_TRUE(tool->mapPick->DroppedDown());
  EXPECT_TRUE(ListShown());
  sktest::QtClick(tool->mapPick->ListWindow(), 20, ListItemY(3));
  EXPECT_FALSE(tool->mapPick->DroppedDown());
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(tool->mapPick->ItemIndex(), 3);
  EXPECT_EQ(map->Capture().MapSource, "ve");
  EXPECT_EQ(map->Capture().MapType, "VEMapStyle.Road");
  EXPECT_EQ(web->navigations.size(), navigations + 1);
  EXPECT_NE(sktest::TTempDir::Read(dir / "mapg.htm").find("ve.type=VEMapStyle.Road;"),
            std::string::npos);
  // The arrow opens the list as well.
  sktest::QtClick(tool->mapPick, tool->mapPick->Width() - 6, 8);
  EXPECT_TRUE(ListShown());
  sktest::QtClick(tool->mapPick->ListWindow(), 20, ListItemY(7));
  EXPECT_EQ(map->Capture().MapType, "YAHOO_MAP_SAT");
  EXPECT_EQ(web->navigations.size(), navigations + 2);
  map->Hide();
  tool->Hide();
}

TEST_F(ProgramUseTest, TheSourceChangesByKeyboard) {
  StartShown();
  struct TRow {
    const char* What;
    std::function<void(TImagePicker*)> Keys;
    int Index; // the source afterwards
  };
  const TRow rows[] = {
      {"F4 opens, Down chooses",
       [](TImagePicker* p) {
         sktest::QtKey(p, Qt::Key_F4);
         EXPECT_TRUE(p->DroppedDown());
         sktest::QtKey(p, Qt::Key_Down);
       },
       1},
      {"Alt+Down opens, Down chooses",
       [](TImagePicker* p) {
         sktest::QtKey(p, Qt::Key_Down, Qt::AltModifier);
         EXPECT_TRUE(p->DroppedDown());
         sktest::QtKey(p, Qt::Key_Down);
       },
       2},
      {"Down on the closed field", [](TImagePicker* p) { sktest::QtKey(p, Qt::Key_Down); }, 3},
      {"a typed letter", [](TImagePicker* p) { sktest::QtType(p, "y"); }, 6},
      {"End", [](TImagePicker* p) { sktest::QtKey(p, Qt::Key_End); }, 8},
      {"Home", [](TImagePicker* p) { sktest::QtKey(p, Qt::Key_Home); }, 0},
  };
  for (const TRow& row : rows) {
    const std::size_t navigations = web->navigations.size();
    tool->mapPick->SetFocus();
    row.Keys(tool->mapPick);
    const TMapSourceRow& source = MapSourceRows()[std::size_t(row.Index)];
    EXPECT_EQ(tool->mapPick->ItemIndex(), row.Index) << row.What;
    EXPECT_EQ(map->Capture().MapType, source.MapType) << row.What;
    EXPECT_EQ(web->navigations.size(), navigations + 1) << row.What;
    // The choice made, the focus is on the zoom bar and no list is left open.
    EXPECT_FALSE(ListShown()) << row.What;
    EXPECT_NE(sktest::TTempDir::Read(dir / "mapg.htm").find(std::string(source.Source) + ".type=" +
                                                            source.MapType + ";"),
              std::string::npos)
        << row.What;
  }
  // Escape closes an open list and changes nothing.
  tool->mapPick->SetFocus();
  const std::size_t navigations = web->navigations.size();
  sktest::QtKey(tool->mapPick, Qt::Key_F4);
  EXPECT_TRUE(ListShown());
  sktest::QtKey(tool->mapPick, Qt::Key_Escape);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(web->navigations.size(), navigations);
  map->Hide();
  tool->Hide();
}

// ---- the keyboard ----------------------------------------------------------------------

bool IsActive(TForm* form) {
  return sktest::WaitUntil([&] { return QApplication::activeWindow() == form->Widget(); }, 60000);
}

TEST_F(ProgramUseTest, ShowingTheMapWindowLeavesTheKeyboardWithTheToolWindow) {
  StartShown();
  tool->Activate();
  ASSERT_TRUE(IsActive(tool.get()));
  tool->OwPageControl1->SetActivePage(tool->OwPageControl1->Pages(0));
  ASSERT_TRUE(map->Showing());
  auto clickOn = [](TControl* c) {
    auto* parent = static_cast<TWinControl*>(c->Parent());
    sktest::SystemClick(parent, c->Left() + 5, c->Top() + 5);
  };
  // Each of these shows the map window (shown already, as the start left it)
  // and brings it forward.
  struct TRow {
    const char* What;
    std::function<void()> Act;
  };
  const TRow rows[] = {
      {"a click on the zoom bar", [&] { sktest::QtClick(tool->Egzoom, 60, 20); }},
      {"a click on the top panel", [&] { sktest::SystemClick(tool->Panel1, 500, 30); }},
      {"Apply position", [&] { clickOn(tool->SpeedButton10); }},
  };
  int lat = 40;
  for (const TRow& row : rows) {
    row.Act();
    // Activation arrives as a window-system event: let it come.
    Application()->ProcessMessages();
    EXPECT_TRUE(QApplication::activeWindow() == tool->Widget()) << row.What;
    // A click into the latitude field and the typed latitude go there ...
    sktest::SystemClick(tool->elat, 5, 5);
    ASSERT_TRUE(sktest::HasKeyboard(tool->elat)) << row.What;
    sktest::SystemKey(Qt::Key_End);
    for (int i = 0; i < 12; ++i)
      sktest::SystemKey(Qt::Key_Backspace);
    sktest::SystemTypeDigits(IntToStr(lat));
    // ... and Apply position takes the map there.
    clickOn(tool->SpeedButton10);
    EXPECT_NEAR(double(map->Capture().MapLat), lat, 1e-9) << row.What;
    EXPECT_NEAR(double(tool->elat->Value()), lat, 1e-9) << row.What;
    lat += 1;
  }
  // The map window takes the keyboard when it is clicked, or when the
  // program says so.
  sktest::SystemClick(map->gis, 100, 100);
  EXPECT_TRUE(IsActive(map.get()));
  tool->Activate();
  EXPECT_TRUE(IsActive(tool.get()));
  map->Hide();
  tool->Hide();
}

// Signed positions typed into both fields through the window system's keys
// reach the map: a minus leads the number (typed first, or put before the
// digits afterwards), a minus anywhere else is refused and the rest taken,
// and a field left empty or holding a lone minus reads as 0. A pasted
// number goes in whole; pasted text that is no number leaves the field as
// it was.
TEST_F(ProgramUseTest, SignedPositionsTypedOrPastedReachTheMap) {
  StartShown();
  tool->Activate();
  ASSERT_TRUE(IsActive(tool.get()));
  tool->OwPageControl1->SetActivePage(tool->OwPageControl1->Pages(0));
  // Empties the field, then types `keys` ('^' is the Home key).
  auto typeInto = [](TWinControl* edit, const std::string& keys) {
    sktest::SystemClick(edit, 5, 5);
    ASSERT_TRUE(sktest::HasKeyboard(edit));
    sktest::SystemKey(Qt::Key_End);
    for (int i = 0; i < 12; ++i)
      sktest::SystemKey(Qt::Key_Backspace);
    for (char k : keys) {
      if (k == '^')
        sktest::SystemKey(Qt::Key_Home);
      else
        QTest::keyClick(QGuiApplication::focusWindow(), k);
    }
  };
  auto apply = [&] {
    TControl* b = tool->SpeedButton10;
    sktest::SystemClick(static_cast<TWinControl*>(b->Parent()), b->Left() + 5, b->Top() + 5);
  };
  struct TRow {
    const char* What;
    const char* Lat; // the keys typed
    const char* Lon;
    double WantLat, WantLon;
  };
  const TRow rows[] = {
      {"south and west", "-20.125", "-45.5", -20.125, -45.5},
      {"south and east", "-20.125", "45.5", -20.125, 45.5},
      {"north and west", "20.125", "-45.5", 20.125, -45.5},
      {"a minus after digits", "20-.125", "45.-5", 20.125, 45.5},
      {"a minus put before the digits", "20.125^-", "45.5^-", -20.125, -45.5},
      {"empty, a lone minus", "", "-", 0, 0},
  };
  for (const TRow& row : rows) {
    typeInto(tool->elat, row.Lat);
    typeInto(tool->elon, row.Lon);
    apply();
    EXPECT_EQ(double(map->Capture().MapLat), row.WantLat) << row.What;
    EXPECT_EQ(double(map->Capture().MapLon), row.WantLon) << row.What;
  }
  // Ctrl+V over the whole text of a field holding "12" (selected by
  // Shift+End from its start).
  struct TPaste {
    const char* Text;
    double Want; // the latitude applied
  };
  const TPaste pastes[] = {{"-20.125", -20.125}, {"abc", 12}, {"20.125-", 12}, {"--5", 12}};
  for (const TPaste& p : pastes) {
    typeInto(tool->elat, "12");
    typeInto(tool->elon, "-45.5");
    Clipboard()->SetAsText(p.Text);
    sktest::SystemClick(tool->elat, 5, 5);
    ASSERT_TRUE(sktest::HasKeyboard(tool->elat));
    sktest::SystemKey(Qt::Key_Home);
    sktest::SystemKey(Qt::Key_End, Qt::ShiftModifier);
    sktest::SystemKey(Qt::Key_V, Qt::ControlModifier);
    apply();
    EXPECT_EQ(double(map->Capture().MapLat), p.Want) << p.Text;
    EXPECT_EQ(double(map->Capture().MapLon), -45.5) << p.Text;
  }
  map->Hide();
  tool->Hide();
}

TEST_F(ProgramUseTest, ThePickerByKeyboardAfterAClick) {
  StartShown();
  tool->Activate();
  ASSERT_TRUE(IsActive(tool.get()));
  TImagePicker* pick = tool->mapPick;
  struct TRow {
    const char* What;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> Keys; // after the click opened the list
    int Index;                                               // the source afterwards (-1: unchanged)
    bool Open;                                               // the list open afterwards
  };
  const TRow rows[] = {
      {"Down", {{Qt::Key_Down, Qt::NoModifier}}, 1, false},
      {"Up", {{Qt::Key_Up, Qt::NoModifier}}, 0, false},
      {"Escape", {{Qt::Key_Escape, Qt::NoModifier}}, -1, false},
      {"Return", {{Qt::Key_Return, Qt::NoModifier}}, -1, false},
      {"F4 closes", {{Qt::Key_F4, Qt::NoModifier}}, -1, false},
      {"Alt+Down closes", {{Qt::Key_Down, Qt::AltModifier}}, -1, false},
      {"F4 closes, F4 opens", {{Qt::Key_F4, Qt::NoModifier}, {Qt::Key_F4, Qt::NoModifier}}, -1, true},
  };
  for (const TRow& row : rows) {
    pick->SetItemIndex(row.What[0] == 'U' ? 1 : 0);
    const int before = pick->ItemIndex();
    const std::size_t navigations = web->navigations.size();
    sktest::SystemClick(pick, 20, 8);
    ASSERT_TRUE(pick->DroppedDown()) << row.What;
    ASSERT_TRUE(ListShown()) << row.What;
    // The click showed the map window; the keys still come to the picker.
    ASSERT_TRUE(sktest::HasKeyboard(pick)) << row.What;
    for (const auto& [key, modifiers] : row.Keys)
      sktest::SystemKey(Qt::Key(key), modifiers);
    const int expected = row.Index < 0 ? before : row.Index;
    EXPECT_EQ(pick->ItemIndex(), expected) << row.What;
    EXPECT_EQ(web->navigations.size(), navigations + (expected != before ? 1 : 0)) << row.What;
    if (expected != before) {
      EXPECT_EQ(map->Capture().MapType,
                MapSourceRows()[std::size_t(expected)].MapType) << row.What;
    }
    EXPECT_EQ(ListShown(), row.Open) << row.What;
    EXPECT_EQ(pick->DroppedDown(), row.Open) << row.What;
    if (pick->DroppedDown()) sktest::SystemKey(Qt::Key_Escape);
  }
  // An open list closes when the picker loses the focus: to another control,
  // or to another window; the next click opens it again.
  const std::vector<std::pair<const char*, std::function<void()>>> away = {
      {"a click into the latitude field", [&] { sktest::SystemClick(tool->elat, 5, 5); }},
      {"a click on the map window", [&] { sktest::SystemClick(map->gis, 100, 100); }},
  };
  for (const auto& [what, act] : away) {
    tool->Activate();
    sktest::SystemClick(pick, 20, 8);
    ASSERT_TRUE(ListShown()) << what;
    act();
    EXPECT_TRUE(sktest::WaitUntil([&] { return !ListShown() && !pick->DroppedDown(); }, 60000))
        << what;
    tool->Activate();
    sktest::SystemClick(pick, 20, 8);
    EXPECT_TRUE(ListShown()) << what;
    EXPECT_TRUE(pick->DroppedDown()) << what;
    sktest::SystemKey(Qt::Key_Escape);
    EXPECT_FALSE(ListShown()) << what;
  }
  map->Hide();
  tool->Hide();
}

// ---- positions beyond the page -------------------------------------------------------

/// The page's position as the last script sent it.
struct TSent {
  double Lon = 0, Lat = 0;
  int Zoom = 0;
};

TSent LastSent(const FakeWebHost& web) {
  TSent s;
  if (web.scripts.empty()) return s;
  std::sscanf(web.scripts.back().c_str(), "map.setCenter(new OpenLayers.LonLat(%lf, %lf), %d );",
              &s.Lon, &s.Lat, &s.Zoom);
  return s;
}

/// The top-left global pixel of a W x H capture around (lat, lon) at a zoom,
/// computed here on its own.
std::pair<double, double> TopLeftOf(double lat, double lon, int zoom, int w, int h) {
  const double size = 256.0 * std::ldexp(1.0, zoom);
  const double x = (lon + 180.0) / 360.0 * size;
  const double y = (0.5 - std::log(std::tan(std::numbers::pi / 4 + lat * std::numbers::pi / 360)) /
                              (2 * std::numbers::pi)) *
                   size;
  return {x - w / 2.0, y - h / 2.0};
}

TEST_F(ProgramUseTest, EveryWorldFileDescribesThePositionThePageShows) {
  StartShown();
  TSpeedButton* apply = tool->SpeedButton10;
  auto clickApply = [&] {
    sktest::QtClick(static_cast<TWinControl*>(apply->Parent()), apply->Left() + 5,
                    apply->Top() + 5);
  };
  TSpeedButton* east = tool->SpeedButton1;
  auto stepEast = [&] {
    sktest::QtClick(static_cast<TWinControl*>(east->Parent()), east->Left() + 5, east->Top() + 5);
  };
  auto wheel = [&](int delta, int notches) {
    QWidget* w = sktest::WidgetOf(map->gis);
    for (int i = 0; i < notches; ++i) {
      QWheelEvent e(QPointF(398, 306), w->mapToGlobal(QPointF(398, 306)), QPoint(),
                    QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(w, &e);
    }
  };
  struct TRow {
    const char* What;
    std::function<void()> Act;
  };
  const TRow rows[] = {
      {"longitude 200 applied",
       [&] {
         tool->elat->SetValue(46);
         tool->elon->SetValue(200);
         clickApply();
       }},
      {"latitude -91 applied",
       [&] {
         tool->elat->SetValue(-91);
         tool->elon->SetValue(14);
         clickApply();
       }},
      {"latitude 90 applied",
       [&] {
         tool->elat->SetValue(90);
         clickApply();
       }},
      {"sixteen steps east at zoom 6",
       [&] {
         tool->elat->SetValue(46);
         tool->elon->SetValue(170);
         clickApply();
         for (int i = 0; i < 16; ++i) {
           TurnUntil([&] { return map->Capture().Readouts.Width > 0; });
           stepEast();
           clock.Advance(400);
         }
       }},
      {"wheel in past the last level",
       [&] {
         map->Capture().MapZoom = 22; // reached by earlier wheel turns
         clickApply();
         clock.Advance(400);
         wheel(-120, 6);
       }},
      {"wheel out past level 0",
       [&] {
         map->Capture().MapZoom = 0;
         clickApply();
         clock.Advance(400);
         wheel(120, 3);
       }},
  };
  for (const TRow& row : rows) {
    row.Act();
    clock.Advance(1500);
    const TSent sent = LastSent(*web);
    // The page was sent a position it shows ...
    EXPECT_GE(sent.Lon, -180) << row.What;
    EXPECT_LT(sent.Lon, 180) << row.What;
    EXPECT_LE(std::abs(sent.Lat), 85.0511287798066) << row.What;
    EXPECT_GE(sent.Zoom, 0) << row.What;
    EXPECT_LE(sent.Zoom, 22) << row.What;
    EXPECT_EQ(map->Capture().MapZoom, sent.Zoom) << row.What;
    // ... and the next capture's world file names it.
    const auto expected = TopLeftOf(sent.Lat, sent.Lon, sent.Zoom, 796, 613);
    auto near = [](const std::string& text, double want) {
      double value = 0;
      return TryStrToFloat(text, value) &&
             std::abs(value - want) <= 1e-9 * std::max(1.0, std::abs(want));
    };
    const bool described =
        TurnUntil([&] { return near(Jgw(4), expected.first) && near(Jgw(5), expected.second); });
    EXPECT_TRUE(described) << row.What << ": " << Jgw(4) << " " << Jgw(5) << " for "
                           << web->scripts.back();
    // The read-outs show the bounded position, never an infinity.
    TurnUntil([&] { return false; });
    for (TEdit* e : {tool->cleft, tool->ctop, tool->cleft1, tool->ctop1, tool->wleft, tool->wtop,
                     tool->rleft, tool->rtop})
      EXPECT_EQ(e->Text().find("INF"), std::string::npos) << row.What << " " << e->Name();
    EXPECT_EQ(tool->cleft->Text(), FormatDegreesReadout(map->Capture().MapLat)) << row.What;
    EXPECT_EQ(map->ezoom->Caption(), IntToStr(sent.Zoom)) << row.What;
  }
  // The typed position was brought onto the page: the edits say where.
  tool->elat->SetValue(46);
  tool->elon->SetValue(200);
  clickApply();
  EXPECT_EQ(double(tool->elon->Value()), -160.0);
  map->Hide();
  tool->Hide();
}

// ---- a page that goes with its render process -------------------------------------------

TEST_F(ProgramUseTest, APageThatWentIsBuiltAnewAndSaveWaitsForItsCapture) {
  StartShown();
  auto click = [](TControl* c) {
    sktest::QtClick(static_cast<TWinControl*>(c->Parent()), c->Left() + 5, c->Top() + 5);
  };
  const std::size_t navigations = web->navigations.size();
  ASSERT_TRUE(map->Capture().HasCurrentCapture());
  web->EndRenderProcess();

  // Until the new page is captured, Save stores nothing: not right away, and
  // not after a step, under whose tile number the old capture would lie.
  TBoxRecorder boxes;
  click(tool->SpeedButton15);
  click(tool->SpeedButton1);
  EXPECT_EQ(double(tool->nx->Value()), 1.0);
  const Extended lon = map->Capture().MapLon;
  click(tool->SpeedButton15);
  EXPECT_EQ(boxes.texts, std::vector<std::string>({kNoCaptureToSave, kNoCaptureToSave}));
  EXPECT_FALSE(FileExists(dir / "tmp/ym_0_0.bmp"));
  EXPECT_FALSE(FileExists(dir / "tmp/ym_1_0.bmp"));

  // The page is built anew at once, at the position the step reached, and
  // captured.
  ASSERT_TRUE(TurnUntil([&] { return map->Capture().HasCurrentCapture(); }));
  EXPECT_EQ(web->navigations.size(), navigations + 1);
  EXPECT_NE(sktest::TTempDir::Read(dir / "mapg.htm").find(GeneralNumber(lon)), std::string::npos)
      << GeneralNumber(lon);
  click(tool->SpeedButton15);
  EXPECT_TRUE(FileExists(dir / "tmp/ym_1_0.bmp"));
  EXPECT_EQ(boxes.texts.size(), 2u);

  // Apply position moves the new page: the world file names the position.
  tool->elat->SetValue(40);
  tool->elon->SetValue(10);
  click(tool->SpeedButton10);
  const TSent sent = LastSent(*web);
  EXPECT_EQ(sent.Lat, 40);
  EXPECT_EQ(sent.Lon, 10);
  const auto expected = TopLeftOf(40, 10, map->Capture().MapZoom, 796, 613);
  auto near = [](const std::string& text, double want) {
    double value = 0;
    return TryStrToFloat(text, value) && std::abs(value - want) <= 1e-9 * std::abs(want);
  };
  EXPECT_TRUE(TurnUntil([&] { return near(Jgw(4), expected.first) && near(Jgw(5), expected.second); }))
      << Jgw(4) << " " << Jgw(5);
  map->Hide();
  tool->Hide();
}

TEST_F(ProgramUseTest, APageThatWentDuringASourceChangeIsBuiltOnceMore) {
  StartShown();
  TBoxRecorder boxes;
  const std::size_t navigations = web->navigations.size();
  // The render process ends while the new source's page loads.
  web->onNavigate = [&] {
    web->onNavigate = nullptr;
    web->EndRenderProcess();
  };
  UserPicks(3);
  EXPECT_EQ(web->navigations.size(), navigations + 1);
  EXPECT_FALSE(map->Capture().HasCurrentCapture());
  ASSERT_TRUE(TurnUntil([&] { return map->Capture().HasCurrentCapture(); }));
  EXPECT_EQ(web->navigations.size(), navigations + 2);
  EXPECT_NE(sktest::TTempDir::Read(dir / "mapg.htm").find("ve.type=VEMapStyle.Road;"),
            std::string::npos);
  EXPECT_TRUE(boxes.texts.empty());
  map->Hide();
  tool->Hide();
}

// The browser's watchdog loads a page that stopped answering again: the page
// shows the position it was built with, so the current one is sent to it
// before it is captured.
TEST_F(ProgramUseTest, APageTheBrowserLoadedAgainIsSentThePosition) {
  StartShown();
  tool->elat->SetValue(40);
  tool->elon->SetValue(10);
  tool->zqButton2Click();
  ASSERT_TRUE(TurnUntil([&] { return map->Capture().HasCurrentCapture(); }));
  const std::size_t scripts = web->scripts.size();
  web->Complete(); // the page loaded again: three download completions
  EXPECT_FALSE(map->Capture().HasCurrentCapture());
  ASSERT_TRUE(TurnUntil([&] { return map->Capture().HasCurrentCapture(); }));
  ASSERT_EQ(web->scripts.size(), scripts + 1);
  const TSent sent = LastSent(*web);
  EXPECT_EQ(sent.Lat, 40);
  EXPECT_EQ(sent.Lon, 10);
  map->Hide();
  tool->Hide();
}

// A map that does not answer (its scripts fail) is told about over the map
// once 15 s of the clock have passed since the move, whatever moves come
// meanwhile; the notice goes when the map answers, and when the program
// tells that the page stopped for good, until the next page build.
TEST_F(ProgramUseTest, AMapThatDoesNotAnswerIsToldAboutAfterFifteenSeconds) {
  StartShown();
  TBoxRecorder boxes;
  TPanel* notice = map->MapNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->Caption(), "The map page is not answering; still waiting.");
  const auto quietFor = [&](int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      clock.Advance(10);
      if (notice->Visible()) return false;
    }
    return true;
  };
  // Clock time from now until the notice shows (-1: not in 30 s).
  const auto shownAfter = [&] {
    const UInt64 from = clock.Now();
    for (int i = 0; i < 3000 && !notice->Visible(); ++i)
      clock.Advance(10);
    return notice->Visible() ? static_cast<long long>(clock.Now() - from) : -1LL;
  };
  const auto fails = [](const std::string&) { return std::optional<std::string>(); };

  // A map that answers: never.
  tool->SpeedButton1Click();
  EXPECT_TRUE(quietFor(20000));
  ASSERT_TRUE(map->Capture().HasCurrentCapture());

  // It stops answering: told 15 s after the move, later moves or not.
  web->evaluate = fails;
  tool->SpeedButton1Click();
  EXPECT_TRUE(quietFor(5000));
  tool->SpeedButton3Click();
  const long long rest = shownAfter();
  EXPECT_GE(rest, 10000 - 250);
  EXPECT_LE(rest, 10000 + 250);
  EXPECT_FALSE(quietFor(1000));
  // It answers again: the notice goes.
  web->evaluate = nullptr;
  ASSERT_TRUE(TurnUntil([&] { return !notice->Visible(); }));
  EXPECT_TRUE(map->Capture().HasCurrentCapture());

  // It fails again for 10 s, answers and is captured once, and fails again
  // at once on the next move (before the program looks again): 15 s from
  // that capture, not from the first failure.
  web->evaluate = fails;
  tool->SpeedButton7Click();
  EXPECT_TRUE(quietFor(10000));
  web->evaluate = nullptr;
  const UInt64 captured = map->Capture().LastCountedCaptureAt();
  ASSERT_TRUE(TurnUntil([&] { return map->Capture().LastCountedCaptureAt() != captured; }));
  const UInt64 answered = map->Capture().LastCountedCaptureAt();
  web->evaluate = fails;
  tool->SpeedButton3Click();
  ASSERT_GE(shownAfter(), 0);
  EXPECT_GE(clock.Now() - answered, 15000u);
  EXPECT_LE(clock.Now() - answered, 15000u + 250);
  web->evaluate = nullptr;
  ASSERT_TRUE(TurnUntil([&] { return !notice->Visible(); }));

  // It stops answering, then goes and cannot be built anew: the message,
  // and no notice beside it.
  web->evaluate = fails;
  tool->SpeedButton5Click();
  const long long after = shownAfter();
  EXPECT_GE(after, 15000);
  EXPECT_LE(after, 15000 + 250);
  web->failLoads = true;
  web->EndRenderProcess();
  ASSERT_TRUE(TurnUntil([&] { return !boxes.texts.empty(); }));
  EXPECT_EQ(boxes.texts, std::vector<std::string>({kMapPageNotRebuilt}));
  EXPECT_FALSE(notice->Visible());
  EXPECT_TRUE(quietFor(30000));
  // The user chooses a source: a page that answers, and no notice.
  web->failLoads = false;
  web->evaluate = nullptr;
  UserPicks(1);
  ASSERT_TRUE(TurnUntil([&] { return map->Capture().HasCurrentCapture(); }));
  EXPECT_TRUE(quietFor(20000));
  EXPECT_EQ(boxes.texts.size(), 1u);
  map->Hide();
  tool->Hide();
}

TEST_F(ProgramUseTest, APageThatCannotBeBuiltAnewIsReported) {
  StartShown();
  struct TRow {
    const char* What;
    std::function<void()> Fail; // makes the new page fail
  };
  const TRow rows[] = {
      {"its load fails", [&] { web->failLoads = true; }},
      {"it goes again while it loads",
       [&] { web->onNavigate = [&] { web->EndRenderProcess(); }; }},
  };
  for (const TRow& row : rows) {
    ASSERT_TRUE(TurnUntil([&] { return map->Capture().HasCurrentCapture(); })) << row.What;
    TBoxRecorder boxes;
    const std::size_t navigations = web->navigations.size();
    row.Fail();
    web->EndRenderProcess();
    TurnUntil([&] { return !boxes.texts.empty(); });
    EXPECT_EQ(boxes.texts, std::vector<std::string>({kMapPageNotRebuilt})) << row.What;
    // Built once, and not again and again.
    TurnUntil([] { return false; });
    EXPECT_EQ(web->navigations.size(), navigations + 1) << row.What;
    EXPECT_FALSE(map->Capture().HasCurrentCapture()) << row.What;
    // A source chosen by the user builds it again.
    web->failLoads = false;
    web->onNavigate = nullptr;
    UserPicks(row.What[3] == 'l' ? 7 : 6);
    EXPECT_EQ(web->navigations.size(), navigations + 2) << row.What;
  }
  ASSERT_TRUE(TurnUntil([&] { return map->Capture().HasCurrentCapture(); }));
  map->Hide();
  tool->Hide();
}

// A page that goes again soon after it was built anew (one that stops a while
// after every load, which the browser gives up each time) is built once at
// the current position, then reported instead of built again and again. A
// rebuild of the user's, or time, gives the next fall its rebuild again.
TEST_F(ProgramUseTest, APageThatGoesAgainSoonAfterItWasBuiltAnewIsReported) {
  StartShown();
  auto click = [](TControl* c) {
    sktest::QtClick(static_cast<TWinControl*>(c->Parent()), c->Left() + 5, c->Top() + 5);
  };
  struct TStep {
    const char* What;
    std::function<void()> Before; // what the user does before the fall
    bool Rebuilt;                 // built anew (or else reported)
  };
  const TStep steps[] = {
      {"a first fall", [] {}, true},
      {"a fall of the page built anew", [] {}, false},
      {"a fall after the user chose a source", [&] { UserPicks(7); }, true},
      {"a fall once the trial of the page built anew is over",
       [&] { clock.Stall(kRebuiltPageTrialMs); }, true},
      {"a fall of the page built anew after a step", [&] { click(tool->SpeedButton1); }, false},
      {"a fall after a step and the source chosen", [&] {
         click(tool->SpeedButton1);
         UserPicks(6);
       }, true},
  };
  for (const TStep& step : steps) {
    step.Before();
    ASSERT_TRUE(TurnUntil([&] { return map->Capture().HasCurrentCapture(); })) << step.What;
    TBoxRecorder boxes;
    const std::size_t navigations = web->navigations.size();
    const Extended lon = map->Capture().MapLon;
    web->EndRenderProcess();
    TurnUntil([&] { return !boxes.texts.empty() || map->Capture().HasCurrentCapture(); });
    // Nothing more happens of itself.
    TurnUntil([] { return false; });
    if (step.Rebuilt) {
      EXPECT_TRUE(boxes.texts.empty()) << step.What;
      EXPECT_EQ(web->navigations.size(), navigations + 1) << step.What;
      EXPECT_TRUE(map->Capture().HasCurrentCapture()) << step.What;
      // At the position the map had reached.
      EXPECT_NE(sktest::TTempDir::Read(dir / "mapg.htm").find(GeneralNumber(lon)),
                std::string::npos)
          << step.What << ": " << GeneralNumber(lon);
    } else {
      EXPECT_EQ(boxes.texts, std::vector<std::string>({kMapPageNotRebuilt})) << step.What;
      EXPECT_EQ(web->navigations.size(), navigations) << step.What;
      EXPECT_FALSE(map->Capture().HasCurrentCapture()) << step.What;
    }
  }
  map->Hide();
  tool->Hide();
}

// ---- tiles saved as fast as the user clicks ------------------------------------------------

// A user tiles an area by "step, Save, step, Save", on a page that draws when
// it gets to it: every kind of step (the eight arrows, Apply position, the
// zoom bar), then Save clicked at once and again after each refusal while the
// page draws and the ticks come in every order a generator makes. Each saved
// tile is read back: its picture must be the coded map at the place the test
// computes on its own from the steps (for arrows, from the tile counters in
// its name), and its description must name that picture's corner; in half
// the rounds the browser's picture is a frame behind the page.
TEST_F(ProgramUseTest, EveryTileSavedAtOnceShowsAndDescribesThePlaceItsNumberNames) {
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  auto fake = std::make_unique<FakeWebHost>(3, 50);
  web = fake.get();
  web->SetBounds(0, 0, 826, 643);
  TDrawingPage page(*web);
  map = std::make_unique<TFEarth1>(nullptr, tool.get(), Layers(), std::move(fake));
  tool->Show();
  ASSERT_EQ(map->Capture().CaptureWidth, 796);
  ASSERT_EQ(map->Capture().CaptureHeight, 613);
  // The first capture and its read-outs (which steps measure).
  ASSERT_TRUE(TurnUntil([&] {
    page.Frame();
    return map->Capture().HasCurrentCapture() && map->Capture().Readouts.Width == 796;
  }));
  tool->Mtemplate->SetText("<#UX>\r\n<#UY>\r\n<#WX>\r\n<#WY>\r\n");
  auto click = [](TControl* c) {
    sktest::QtClick(static_cast<TWinControl*>(c->Parent()), c->Left() + 5, c->Top() + 5);
  };
  struct TArrow {
    TSpeedButton* Button;
    int Dx, Dy;
  };
  const TArrow arrows[] = {{tool->SpeedButton1, 1, 0},  {tool->SpeedButton2, 1, 1},
                           {tool->SpeedButton3, 0, 1},  {tool->SpeedButton4, -1, 1},
                           {tool->SpeedButton5, -1, 0}, {tool->SpeedButton6, -1, -1},
                           {tool->SpeedButton7, 0, -1}, {tool->SpeedButton8, 1, -1}};
  // Where the test puts the view: the zoom, the centre in global pixels and
  // the tile counters there, moved on by each step.
  int zoom = 6;
  std::pair<double, double> centre = TopLeftOf(46, 14, zoom, 0, 0);
  int nx = 0, ny = 0;
  std::mt19937 random(87);
  int arrowsSinceApply = 0, saved = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + IntToStr(round));
    // Every other round the browser's picture is a frame behind the page.
    page.pictureLag = round % 2 == 1;
    const unsigned kind = random() % 5;
    std::string what;
    if (kind < 3 && arrowsSinceApply < 4) {
      const TArrow& a = arrows[random() % 8];
      click(a.Button);
      nx += a.Dx;
      ny += a.Dy;
      centre.first += a.Dx * 792.0;  // one view less 4 pixels
      centre.second += a.Dy * 609.0;
      ++arrowsSinceApply;
      what = "arrow " + IntToStr(a.Dx) + "," + IntToStr(a.Dy);
    } else if (kind == 3) {
      const int level = 7 + int(random() % 6);
      tool->Egzoom->SetPosition(level);
      tool->EgzoomClick();
      centre = {centre.first * std::ldexp(1.0, level - zoom),
                centre.second * std::ldexp(1.0, level - zoom)};
      zoom = level;
      what = "zoom " + IntToStr(level);
    } else {
      const double lat = -50 + int(random() % 10001) / 100.0;
      const double lon = -120 + int(random() % 24001) / 100.0;
      tool->elat->SetValue(lat);
      tool->elon->SetValue(lon);
      click(tool->SpeedButton10);
      centre = TopLeftOf(lat, lon, zoom, 0, 0);
      arrowsSinceApply = 0;
      what = "apply " + GeneralNumber(lat) + " " + GeneralNumber(lon);
    }
    SCOPED_TRACE(what);
    ASSERT_EQ(double(tool->nx->Value()), nx);
    ASSERT_EQ(double(tool->ny->Value()), ny);
    // Save at once, and again after each refusal, while the page draws and
    // ticks come.
    const std::string tile = dir / ("tmp/ym_" + IntToStr(nx) + "_" + IntToStr(ny));
    TBoxRecorder boxes;
    for (int attempt = 0; attempt < 300 && !FileExists(tile + ".bmp"); ++attempt) {
      switch (random() % 4) {
      case 0: page.Frame(); break;
      case 1: clock.Advance(10); break;
      case 2: clock.Advance(110); break;
      default: break;
      }
      click(tool->SpeedButton15);
    }
    ASSERT_TRUE(FileExists(tile + ".bmp"));
    for (const std::string& text : boxes.texts)
      EXPECT_EQ(text, kNoCaptureToSave);
    // The tile is moved aside: the next Save at these counters is a new one.
    const std::string kept = dir / ("tmp/round" + IntToStr(round));
    std::filesystem::rename(tile + ".bmp", kept + ".bmp");
    std::filesystem::rename(tile + ".jgw", kept + ".jgw");
    ++saved;

    // The picture is the map at the place the steps name ...
    const double gx0 = centre.first - 398, gy0 = centre.second - 306.5;
    EXPECT_EQ(WrongCapturePixels(kept + ".bmp", gx0, gy0), 0);
    // ... and its description names that picture's corner.
    TStringList lines;
    lines.LoadFromFile(kept + ".jgw");
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_NEAR(StrToFloat(lines[0]), gx0 - 0.5, 1.5e-3) << lines.Text();
    EXPECT_NEAR(StrToFloat(lines[1]), gy0 - 0.5, 1.5e-3) << lines.Text();
    const TLatLon corner = PixelToLatLon(zoom, gx0 - 0.5, gy0 - 0.5);
    EXPECT_NEAR(StrToFloat(lines[2]), double(corner.Lat), 1e-5) << lines.Text();
    EXPECT_NEAR(StrToFloat(lines[3]), double(corner.Lon), 1e-5) << lines.Text();
  }
  EXPECT_EQ(saved, 40);
  map->Hide();
  tool->Hide();
}

// ---- the deepest and the first levels -------------------------------------------------

/// The program on a page that draws where it was sent, moved by the user's
/// input: the source picker, the zoom bar, the wheel, Apply position.
struct ProgramLevelsTest : ProgramUseTest {
  std::unique_ptr<TDrawingPage> page;

  void TearDown() override {
    page.reset(); // before the stand-in browser it draws for
    ProgramUseTest::TearDown();
  }
  void StartDrawn() {
    tool = std::make_unique<TFSkorvaplinth>(nullptr);
    auto fake = std::make_unique<FakeWebHost>(3, 50);
    web = fake.get();
    web->SetBounds(0, 0, 826, 643);
    page = std::make_unique<TDrawingPage>(*web);
    map = std::make_unique<TFEarth1>(nullptr, tool.get(), Layers(), std::move(fake));
    tool->Show();
    ASSERT_TRUE(Captured());
  }
  /// Frames, ticks and the windows' paints until `done` (at most 5 s of
  /// the clock).
  bool DrawUntil(const std::function<bool()>& done) {
    return TurnUntil([&] {
      page->Frame();
      Application()->ProcessMessages();
      return done();
    });
  }
  /// Until the capture files hold a capture of the current position and its
  /// read-outs are shown.
  bool Captured() {
    return DrawUntil([&] {
      return map->Capture().HasCurrentCapture() && map->Capture().Readouts.Width == 796;
    });
  }
  void Click(TControl* c) {
    sktest::QtClick(static_cast<TWinControl*>(c->Parent()), c->Left() + 5, c->Top() + 5);
  }
  /// The source of the picker's row `index`, as the user picks it.
  void Pick(int index) {
    UserPicks(index);
    page->firstLevel = FirstPageZoom(MapSourceRows()[std::size_t(index)].Source);
  }
  /// Wheel notches over the viewer at (x, y): toward the user (delta < 0)
  /// zooms in.
  void Wheel(int delta, int notches, int x, int y) {
    QWidget* w = sktest::WidgetOf(map->gis);
    for (int i = 0; i < notches; ++i) {
      QWheelEvent e(QPointF(x, y), w->mapToGlobal(QPointF(x, y)), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(w, &e);
    }
  }
  /// The zoom bar at its top, then bursts of wheel notches until `level`.
  void WheelTo(int level) {
    tool->Egzoom->SetPosition(tool->Egzoom->Max());
    tool->EgzoomClick();
    ASSERT_TRUE(Captured());
    for (int burst = 0; burst < 10 && map->Capture().MapZoom < level; ++burst) {
      const int before = map->Capture().MapZoom;
      Wheel(-120, 6, 398, 306);
      ASSERT_TRUE(DrawUntil([&] { return map->Capture().MapZoom != before; }));
      ASSERT_TRUE(Captured());
    }
    ASSERT_EQ(map->Capture().MapZoom, level);
  }
  void Apply(double lat, double lon) {
    tool->elat->SetValue(lat);
    tool->elon->SetValue(lon);
    Click(tool->SpeedButton10);
    ASSERT_TRUE(Captured());
  }
};

/// Global pixels of lat/lon at a level, computed here on their own (long
/// double: a level of 2^31 pixels).
std::pair<long double, long double> LongPixelOf(int zoom, long double lat, long double lon) {
  const long double size = 256.0L * std::ldexp(1.0L, zoom);
  const long double pi = std::numbers::pi_v<long double>;
  return {(lon + 180) / 360 * size,
          (0.5L - std::log(std::tan(pi / 4 + lat * pi / 360)) / (2 * pi)) * size};
}

/// The same from PROJ's spherical Mercator metres (none without cs2cs).
std::optional<std::pair<long double, long double>> Cs2csGlobalPixel(int zoom, double lat,
                                                                     double lon) {
  const std::string out = sktest::RunTool(
      "echo '" + GeneralNumber(lon) + " " + GeneralNumber(lat) +
      "' | cs2cs +proj=longlat +datum=WGS84 +over +to +proj=merc +a=6378137 +b=6378137 +k=1 "
      "+units=m +over +no_defs -f %.6f"); // +over: a corner west of the antimeridian stays there
  // "x<tab>y z": read by the runtime, whatever the locale.
  TStringList fields;
  fields.SetText(
      StringReplace(StringReplace(out, "\t", "\n", rfReplaceAll), " ", "\n", rfReplaceAll));
  double x = 0, y = 0;
  if (fields.Count() < 2 || !TryStrToFloat(Trim(fields[0]), x) ||
      !TryStrToFloat(Trim(fields[1]), y))
    return std::nullopt;
  const long double halfWorld = std::numbers::pi_v<long double> * 6378137.0L;
  const long double size = 256.0L * std::ldexp(1.0L, zoom);
  return std::make_pair((x / halfWorld + 1) / 2 * size, (1 - y / halfWorld) / 2 * size);
}

// A tile saved with the default description at the deepest level of each
// kind of source, at the frame's northern and southern edges, beside the
// antimeridian and in between: its description places it on its own
// picture within a tenth of a pixel, read by our numbers, by PROJ and by
// GDAL.
TEST_F(ProgramLevelsTest, TheDefaultDescriptionPlacesATileAtTheDeepestLevels) {
  ASSERT_NO_FATAL_FAILURE(StartDrawn());
  ASSERT_EQ(tool->Mtemplate->MemoText(), kDefaultDescriptionTemplate);
  const bool proj = sktest::OracleAvailable(sktest::HasTool("cs2cs"), "cs2cs", "proj-bin");
  const bool gdal = sktest::OracleAvailable(sktest::HasTool("gdalinfo"), "gdalinfo");
  struct TPlace {
    double Lat, Lon;
  };
  const TPlace places[] = {
      {85.05, 179.9999}, {-85.0511, -179.9999}, {84.9, 0.0001}, {-46.05123, 14.98765}}; // as the edits take them: five decimals
  int nx = 0;
  for (const int index : {0, 6, 3}) { // Google, Yahoo, VE
    const std::string source = MapSourceRows()[std::size_t(index)].Source;
    SCOPED_TRACE(source);
    Pick(index);
    ASSERT_TRUE(Captured());
    const int level = LastPageZoom(source);
    ASSERT_NO_FATAL_FAILURE(WheelTo(level));
    for (const TPlace& place : places) {
      SCOPED_TRACE(GeneralNumber(place.Lat) + " " + GeneralNumber(place.Lon));
      ASSERT_NO_FATAL_FAILURE(Apply(place.Lat, place.Lon));
      ASSERT_EQ(map->Capture().MapZoom, level);
      tool->nx->SetValue(++nx);
      Click(tool->SpeedButton15);
      const std::string name = "tmp/ym_" + IntToStr(nx) + "_0", tile = dir / name;
      ASSERT_TRUE(FileExists(tile + ".jgw"));
      // The picture is the map around the place applied ...
      const auto centre = LongPixelOf(level, place.Lat, place.Lon);
      const long double gx0 = centre.first - 398, gy0 = centre.second - 306.5L;
      EXPECT_EQ(WrongCapturePixels(tile + ".bmp", double(gx0), double(gy0)), 0);
      // ... and its description's corner is that picture's, half a pixel
      // beyond its top-left pixel's centre.
      TStringList lines;
      lines.LoadFromFile(tile + ".jgw");
      ASSERT_EQ(lines.Count(), 6) << lines.Text();
      EXPECT_EQ(lines[0] + lines[1] + lines[2] + lines[3], "100-1");
      const double lat = StrToFloat(lines[4]), lon = StrToFloat(lines[5]);
      const auto corner = LongPixelOf(level, lat, lon);
      EXPECT_NEAR(double(corner.first - (gx0 - 0.5L)), 0, 0.1) << lines.Text();
      EXPECT_NEAR(double(corner.second - (gy0 - 0.5L)), 0, 0.1) << lines.Text();
      if (proj) {
        const auto byProj = Cs2csGlobalPixel(level, lat, lon);
        ASSERT_TRUE(byProj.has_value());
        EXPECT_NEAR(double(byProj->first - (gx0 - 0.5L)), 0, 0.1) << lines.Text();
        EXPECT_NEAR(double(byProj->second - (gy0 - 0.5L)), 0, 0.1) << lines.Text();
      }
      if (gdal) {
        // GDAL reads the description as the world file beside the picture:
        // its origin is the corner less half a pixel of 1 x -1 units.
        dir.Write(name + ".wld", sktest::TTempDir::Read(tile + ".jgw"));
        const std::string origin = GdalOrigin(tile + ".bmp");
        const std::size_t comma = origin.find(',');
        ASSERT_NE(comma, std::string::npos) << origin;
        const double ox = StrToFloat(Trim(origin.substr(0, comma)));
        const double oy = StrToFloat(Trim(origin.substr(comma + 1)));
        EXPECT_NEAR(ox + 0.5, lat, 1e-12) << origin;
        EXPECT_NEAR(oy - 0.5, lon, 1e-12) << origin;
      }
    }
  }
  map->Hide();
  tool->Hide();
}

// An arrow step the page does not make at once: one whose map never moves
// (kept inside a region or the world), one that lands 12 s late (after the
// map was taken back to the place it stayed at), one that loses the step's
// call and the first call sent again. At every turn the tile counters name
// the place of the capture Save would store: back at the place before while
// the map is described there, on at the place sent once it lands there (it
// is sent that place on after it was taken back). Save at the end stores
// the view the counters name, under that name.
TEST_F(ProgramLevelsTest, TheTileCountersNameThePlaceTheMapIsTakenTo) {
  StartDrawn();
  struct TCase {
    const char* Name;
    int LandsAfterMs; // the page obeys from then on (never when negative)
    int LostCalls;    // or after it lost that many of the calls
    bool Lands;
  };
  const TCase cases[] = {
      {"a map that never moves", -1, -1, false},
      {"a map that lands 12 s late", 12000, -1, true},
      {"a map that loses the step's call and the first sent again", -1, 2, true},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // The window's first resize rebuilds the page (at the place then).
    ASSERT_TRUE(DrawUntil([&] {
      return !map->Capture().ResizePending && map->Capture().HasCurrentCapture() &&
             map->Capture().Readouts.Width == 796;
    }));
    const Int64 nx0 = Trunc(tool->nx->Value()), ny0 = Trunc(tool->ny->Value());
    const Extended leftLon = map->Capture().MapLon;
    const std::size_t scriptsBefore = web->scripts.size();
    page->ignoreScripts = true;
    Click(tool->SpeedButton1); // one view east
    ASSERT_EQ(Trunc(tool->nx->Value()), nx0 + 1);
    const Extended sentLon = map->Capture().MapLon;
    ASSERT_NE(sentLon, leftLon);
    bool sawLeft = false, sawSent = false;
    for (int t = 0; t < 40000; t += 100) {
      if ((k.LandsAfterMs >= 0 && t >= k.LandsAfterMs) ||
          (k.LostCalls >= 0 && web->scripts.size() - scriptsBefore > std::size_t(k.LostCalls)))
        page->ignoreScripts = false;
      page->Frame();
      Application()->ProcessMessages();
      clock.Advance(100);
      const std::optional<TCapturePlace> place = map->Capture().CurrentCapture();
      if (!place) continue;
      // The capture Save would store, and the counters it would name it by.
      const Int64 nx = Trunc(tool->nx->Value());
      ASSERT_EQ(Trunc(tool->ny->Value()), ny0) << "at " << t << " ms";
      if (std::fabs(place->Lon - leftLon) < 1e-9) {
        sawLeft = true;
        ASSERT_EQ(nx, nx0) << "at " << t << " ms";
      } else {
        ASSERT_LT(std::fabs(place->Lon - sentLon), 1e-9) << "at " << t << " ms";
        sawSent = true;
        ASSERT_EQ(nx, nx0 + 1) << "at " << t << " ms";
      }
    }
    // Each is taken back to the place before at the first send again's bound.
    EXPECT_TRUE(sawLeft);
    EXPECT_EQ(sawSent, k.Lands);
    ASSERT_TRUE(Captured());
    // Save stores the view the counters name, under their name.
    const std::string tile = dir / ("tmp/ym_" + IntToStr(Trunc(tool->nx->Value())) + "_" +
                                    IntToStr(Trunc(tool->ny->Value())));
    TBoxRecorder boxes;
    Click(tool->SpeedButton15);
    ASSERT_TRUE(FileExists(tile + ".bmp")) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    const Extended lon = k.Lands ? sentLon : leftLon;
    const TCapturePlace shown = *map->Capture().CurrentCapture();
    EXPECT_LT(std::fabs(shown.Lon - lon), 1e-9);
    const std::pair<double, double> topLeft = TopLeftOf(double(shown.Lat), double(lon), shown.Zoom, 0, 0);
    EXPECT_EQ(WrongCapturePixels(tile + ".bmp", topLeft.first - 398, topLeft.second - 306.5), 0);
  }
}

// Wheel notches over the viewer away from its centre, at each source's first
// level outward and at its last level inward, cannot zoom: the map stays
// where it is, the capture stays current and Save takes it; the viewer shows
// the capture again. One level inside, the same notches zoom about the
// cursor as before, also where the step is cut at the bound.
TEST_F(ProgramLevelsTest, ANotchThatCannotZoomLeavesTheMapWhereItIs) {
  ASSERT_NO_FATAL_FAILURE(StartDrawn());
  struct TRow {
    const char* What;
    int Index;      // the source's row
    bool Last;      // at the last level (else the first)
    int Inside;     // levels inside the bound before the notches
    int Delta;      // one notch
    int Notches;
  };
  const TRow rows[] = {
      {"Google, level 0, one notch out", 0, false, 0, 120, 1},
      {"Google, level 0, a burst out", 0, false, 0, 120, 4},
      {"Google, level 22, a burst in", 0, true, 0, -120, 6},
      {"Yahoo, level 0, one notch out", 6, false, 0, 120, 1},
      {"VE, level 1, one notch out", 3, false, 0, 120, 1},
      {"VE, level 1, a burst out", 3, false, 0, 120, 4},
      {"VE, level 23, one notch in", 3, true, 0, -120, 2},
      {"Google, level 1, one notch out", 0, false, 1, 120, 1},
      {"Google, level 1, a burst out", 0, false, 1, 120, 4},
      {"VE, level 2, one notch out", 3, false, 1, 120, 1},
      {"VE, level 22, one notch in", 3, true, 1, -120, 2},
  };
  int nx = 0;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    const std::string source = MapSourceRows()[std::size_t(row.Index)].Source;
    Pick(row.Index);
    ASSERT_TRUE(Captured());
    const int level =
        row.Last ? LastPageZoom(source) - row.Inside : FirstPageZoom(source) + row.Inside;
    map->Capture().MapZoom = level; // as earlier wheel turns leave it
    ASSERT_NO_FATAL_FAILURE(Apply(46.25, 14.5));
    const Extended lat = map->Capture().MapLat, lon = map->Capture().MapLon;
    const std::size_t scripts = web->scripts.size();
    const std::string corner = Jgw(4) + " " + Jgw(5);
    const int bar = tool->Egzoom->Position();
    Wheel(row.Delta, row.Notches, 120, 100);
    if (row.Inside == 0) {
      // Until the viewer's deferred zoom has run and a capture was counted
      // after it: the zoom's step, refused or not, is taken by then (with
      // the zoom, or by the publishing tick that finds it unseen).
      std::optional<UInt64> zoomedAt;
      EXPECT_TRUE(DrawUntil([&] {
        if (!zoomedAt && !map->gis->ZoomTimer()->Enabled()) zoomedAt = clock.Now();
        return zoomedAt && map->Capture().LastCountedCaptureAt() > *zoomedAt;
      }));
      EXPECT_EQ(map->Capture().MapZoom, level);
      EXPECT_EQ(web->scripts.size(), scripts);
      EXPECT_EQ(double(map->Capture().MapLat), double(lat));
      EXPECT_EQ(double(map->Capture().MapLon), double(lon));
      EXPECT_EQ(Jgw(4) + " " + Jgw(5), corner);
      EXPECT_EQ(tool->Egzoom->Position(), bar);
      EXPECT_TRUE(map->Capture().HasCurrentCapture());
      EXPECT_NEAR(map->gis->Zoom(), 1.0, 1e-9);
      tool->nx->SetValue(++nx);
      Click(tool->SpeedButton15);
      EXPECT_TRUE(FileExists(dir / ("tmp/ym_" + IntToStr(nx) + "_0.bmp")));
    } else {
      const int bound = row.Last ? LastPageZoom(source) : FirstPageZoom(source);
      ASSERT_TRUE(DrawUntil([&] { return map->Capture().MapZoom == bound; }));
      EXPECT_EQ(web->scripts.size(), scripts + 1);
      // About the cursor: the centre moved, north toward it when zooming in,
      // south away from it when zooming out (the longitude may wrap).
      EXPECT_NE(double(map->Capture().MapLon), double(lon));
      EXPECT_GT((row.Last ? 1 : -1) * double(map->Capture().MapLat - lat), 0);
    }
  }
  map->Hide();
  tool->Hide();
}

// ---- the viewer's context menu ---------------------------------------------------------

TEST_F(ProgramUseTest, TheContextMenuWorksWithTheMouse) {
  StartShown();
  map->Show();
  struct TSeen {
    int hot = -1;
    TPoint at;
  } seen;
  int opened = 0;
  const TPoint pointer(300, 200);
  SetMenuWindowHook([&](TMenuWindow* w) {
    ++opened;
    seen.at = TPoint(w->Left(), w->Top());
    const TRect second = w->ItemRect(1);
    // The pointer over the second item highlights it; a click runs it.
    sktest::QtMove(w, second.Left + 10, second.Top + 3);
    seen.hot = w->HotIndex();
    sktest::QtPress(w, second.Left + 10, second.Top + 3);
    sktest::QtRelease(w, second.Left + 10, second.Top + 3);
  });
  Clipboard()->SetAsText("before");
  // A right click in the viewer (the mouse moved there first).
  sktest::QtMove(map->gis, pointer.x, pointer.y);
  sktest::QtPress(map->gis, pointer.x, pointer.y, Qt::RightButton);
  sktest::QtRelease(map->gis, pointer.x, pointer.y, Qt::RightButton);
  SetMenuWindowHook(nullptr);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(seen.hot, 1);
  // The menu opened at the pointer on the screen (less the styled menu's
  // own shift of one pixel left and two up).
  const QPoint screen = map->gis->Widget()->mapToGlobal(QPoint(pointer.x, pointer.y));
  EXPECT_EQ(seen.at, TPoint(screen.x() - 1, screen.y() - 2));
  EXPECT_EQ(Clipboard()->AsText(), FormatClipboardPair(map->Capture().CursorPixel.X,
                                                       map->Capture().CursorPixel.Y));
  map->Hide();
  tool->Hide();
}

// ---- window order without a window manager ---------------------------------------------

/// The order of the windows on the screen as a display without a window
/// manager keeps it: a window raised goes to the top of the stack; showing
/// one again leaves it where it was.
struct TScreenStack : QObject {
  std::vector<QWidget*> raised; // the last raised last
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ZOrderChange) {
      auto* w = static_cast<QWidget*>(watched);
      raised.erase(std::remove(raised.begin(), raised.end(), w), raised.end());
      raised.push_back(w);
    }
    return false;
  }
  void Watch(TForm* f) { f->Widget()->installEventFilter(this); }
  bool Above(TForm* a, TForm* b) const {
    const auto ia = std::find(raised.begin(), raised.end(), a->Widget());
    const auto ib = std::find(raised.begin(), raised.end(), b->Widget());
    return ia != raised.end() && (ib == raised.end() || ia > ib);
  }
};

TEST_F(ProgramUseTest, TheToolWindowStaysOnTopAfterToggling) {
  StartShown();
  TScreenStack stack;
  stack.Watch(tool.get());
  stack.Watch(map.get());
  map->Show();
  ASSERT_TRUE(stack.Above(tool.get(), map.get()));
  // "Stay on top" off: the map window comes over the tool window ...
  tool->OwPageControl1->SetActivePage(tool->OwPageControl1->Pages(3));
  sktest::QtClick(tool->Cstayontop, 5, 5);
  ASSERT_FALSE(tool->Cstayontop->Checked());
  map->Show();
  EXPECT_TRUE(stack.Above(map.get(), tool.get()));
  // ... and on again, the tool window is over it at once and stays there.
  sktest::QtClick(tool->Cstayontop, 5, 5);
  ASSERT_TRUE(tool->Cstayontop->Checked());
  EXPECT_TRUE(stack.Above(tool.get(), map.get()));
  map->Show();
  EXPECT_TRUE(stack.Above(tool.get(), map.get()));
  map->Hide();
  tool->Hide();
}

TEST_F(ProgramUseTest, WithoutTheStartFileTheToolWindowStaysOnTop) {
  std::remove((dir / "gmaps.htm").c_str());
  {
    TBoxRecorder recorder;
    StartBoth();
  }
  tool->Show();
  TScreenStack stack;
  stack.Watch(tool.get());
  map->HandleNeeded();
  stack.Watch(map.get());
  // A command that works on the map shows it.
  sktest::QtClick(tool->Panel1, 500, 30);
  EXPECT_TRUE(map->Visible());
  EXPECT_TRUE(stack.Above(tool.get(), map.get()));
  map->Hide();
  tool->Hide();
}

// ---- cosmetics -------------------------------------------------------------------------

TEST_F(ProgramUseTest, ReadoutEditsHoldTheLargestValues) {
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  tool->Show();
  // The largest global pixel of the page's last level ("ve" counts one
  // more), and degrees.
  struct TRow {
    TEdit* Edit;
    std::string Text;
  };
  const TRow rows[] = {{tool->utmleft1, FormatPixelReadout(2147483647.999L)},
                       {tool->utmbottom1, FormatPixelReadout(2147483647.999L)},
                       {tool->rtop, FormatDegreesReadout(-179.99999L)},
                       {tool->cleft, FormatDegreesReadout(-85.05113L)}};
  for (const TRow& row : rows) {
    row.Edit->SetText(row.Text);
    int w = 0, h = 0;
    MeasureTextInFont(*row.Edit->Font(), row.Text, w, h);
    // The text and the edit's margins fit in its client area.
    EXPECT_LE(w + 4, row.Edit->ClientWidth()) << row.Edit->Name() << " " << row.Text;
  }
  tool->Hide();
}

TEST_F(ProgramUseTest, AnUnwritableFolderNamesTheMapPage) {
  StartShown();
  // The page cannot be written (its temporary file has no room).
  std::filesystem::create_directories(dir / "mapg.htm.new");
  std::vector<std::string> boxes;
  {
    TBoxRecorder recorder;
    tool->mapPick->SetFocus();
    sktest::QtKey(tool->mapPick, Qt::Key_Down); // another source: the page is rebuilt
    boxes = recorder.texts;
  }
  std::filesystem::remove_all(dir / "mapg.htm.new");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].find(dir / "mapg.htm"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("mapg.htm.new"), std::string::npos) << boxes[0];
  map->Hide();
  tool->Hide();
}

} // namespace

namespace {

TEST_F(ProgramUseTest, SettingsFromALargerScreenKeepTheToolWindowOnThisOne) {
  const sktest::TScreenOverride screen(1280, 1024);
  struct TRow {
    const char* What;
    const char* NormPos;
    TPoint At;
  } rows[] = {
      {"saved on a 2560 x 1440 screen", "1800,323,2429,666", TPoint(651, 323)},
      {"damaged", "-5000,-5000,-4371,-4657", TPoint(0, 0)},
  };
  for (const TRow& row : rows) {
    dir.Write("skorvaplinth.ini", std::string("[TFSkorvaplinth]\r\nPixelsPerInch=") +
                                      IntToStr(Screen()->PixelsPerInch()) + "\r\nNormPos=" +
                                      row.NormPos + "\r\n");
    tool = std::make_unique<TFSkorvaplinth>(nullptr);
    tool->Show();
    EXPECT_EQ(TPoint(tool->Left(), tool->Top()), row.At) << row.What;
    // Closing stores the visible position.
    tool->fs->SaveState();
    EXPECT_NE(sktest::TTempDir::Read(dir / "skorvaplinth.ini")
                  .find("NormPos=" + IntToStr(row.At.x) + "," + IntToStr(row.At.y) + ","),
              std::string::npos)
        << row.What;
    tool->Hide();
    tool.reset();
  }
}

} // namespace
