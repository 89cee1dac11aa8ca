// The tool window built from its stored definition: its defaults in a fresh
// program folder, its settings file, and every button driving the map window
// over a stand-in browser.
#include "app/AppFiles.h"
#include "app/UnitFearth1.h"
#include "app/UnitSkorvaplinth.h"
#include "controls/ImagePicker.h"
#include "controls/OwPageControl.h"
#include "controls/OwPaintUtil.h"
#include "controls/OwTrackBar.h"
#include "controls/zq/zqCheckCtrls.h"
#include "formstate/ComboEdits.h"
#include "formstate/NumericEdits.h"
#include "formstate/Placement.h"
#include "gis/core/GisKernel.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/ClientDataSet.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Properties.h"
#include "platform/forms/Shell.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/TestInput.h"
#include "platform/forms/Timers.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "tests/app/CodedPage.h"
#include "tests/app/ProgramWindows.h"
#include "tests/browser/FakeWebHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace apptest;

// Every test here works through the fields it inherits: tool and map for the two windows, web for
// the browser host, dir for the program folder and clock for timed steps.
struct ToolWindowTest : ProgramWindows {};

TEST_F(ToolWindowTest, FreshProgramFolderGivesTheDefaults) {
  // With no settings file in dir, every value checked below comes from the window's stored
  // definition.
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  EXPECT_EQ(tool->Caption(), "Skorva Plinth 1.01");
  EXPECT_EQ(tool->lver->Caption(), "1.01");
  EXPECT_EQ(tool->AppDir, dir / "");
  EXPECT_EQ(tool->Egzoom->Position(), 6);
  EXPECT_EQ(tool->Egzoom->Min(), 2);
  EXPECT_EQ(tool->Egzoom->Max(), 18);
  // There are nine map choices in groups of three. Items 0 to 2 use image 0, items 3 to 5 use
  // image 1, and items 6 to 8 use image 2, as i / 3 gives.
  EXPECT_EQ(tool->mapPick->ItemCountOfItems(), 9);
  EXPECT_EQ(tool->mapPick->ItemIndex(), 0);
  // One image per service: Google, VE, Yahoo.
  ASSERT_NE(tool->mapPick->Images(), nullptr);
  EXPECT_EQ(tool->mapPick->Images()->Count(), 3);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(tool->mapPick->Items(i)->ImageIndex(), i / 3) << i;
  // The zoom bar's stored look.
  for (auto [path, text] : {std::pair{"Egzoom.Thumb.Shape", "tsPointer"},
                            {"Egzoom.Thumb.Size", "20"},
                            {"Egzoom.Slider.Rounded", "True"},
                            {"Egzoom.TickMark.Position", "tmBottomRight"},
                            {"Egzoom.TrackLabel.Position", "lpBottomCenter"},
                            {"OwPageControl1.TabOverlap", "0"},
                            {"TabSheet3.TabColor", "14342874"}})
    EXPECT_EQ(GetComponentPropText(*tool, path), text) << path;
  EXPECT_EQ(double(tool->elat->Value()), 46.0);
  EXPECT_EQ(double(tool->elon->Value()), 5.0);
  EXPECT_EQ(double(tool->Erwidth->Value()), 500.0);
  EXPECT_EQ(double(tool->Erheight->Value()), 500.0);
  EXPECT_EQ(double(tool->nx->Value()), 0.0);
  EXPECT_EQ(double(tool->ny->Value()), 0.0);
  EXPECT_EQ(tool->filep->Text(), "ym");
  EXPECT_TRUE(tool->Cstayontop->Checked());
  EXPECT_TRUE(tool->cdescr->Checked());
  EXPECT_EQ(tool->FormStyle(), TFormStyle::fsStayOnTop);
  // The store folder is the program folder plus tmp, and creating the window has already made it
  // on disk.
  EXPECT_EQ(tool->eloc->Text(), dir / "tmp");
  EXPECT_TRUE(DirectoryExists(dir / "tmp"));
  // The world-file template has six CRLF-ended lines; a saved .jgw takes the first four as they
  // are and puts the corner read-outs in the last two.
  EXPECT_EQ(tool->Mtemplate->MemoText(), "1\r\n0\r\n0\r\n-1\r\n<#WX>\r\n<#WY>\r\n");
  // Eleven properties are saved in this order, and the settings file must list them in the same
  // order, so the first and last are pinned.
  ASSERT_EQ(tool->fs->StoredProps().Count(), 11);
  EXPECT_EQ(tool->fs->StoredProps()[0], "elat.Value");
  EXPECT_EQ(tool->fs->StoredProps()[10], "mapPick.ItemIndex");
  // Each caption has a leading and a trailing space, and the tab-width test trims only the
  // trailing one.
  const char* pages[] = {" Map position ", " Map size ", " Navigation ", " Settings ",
                         " About "};
  ASSERT_EQ(tool->OwPageControl1->PageCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tool->OwPageControl1->Pages(i)->Caption(), pages[i]);
  // The fourth page, Navigation, is the one active at start, not the first.
  EXPECT_EQ(tool->OwPageControl1->ActivePage()->Caption(), " Navigation ");
}

TEST_F(ToolWindowTest, EveryPageTabHoldsItsCaptionWhenActive) {
  // The window's font is the active tab's face, so the tabs measured in it
  // hold the captions drawn in ActiveFont.
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  TOwPageControl* pc = tool->OwPageControl1;
  EXPECT_EQ(tool->Font()->Name(), "Tahoma");
  EXPECT_EQ(tool->Font()->Height(), -11);
  // ParentFont makes the page control use the window's Tahoma font, which ties the measured widths
  // to the tab rectangles.
  EXPECT_TRUE(pc->ParentFont());
  for (int active = 0; active < pc->PageCount(); ++active) {
    pc->SetActivePage(pc->Pages(active));
    const TRect r = pc->PageTabRect(active);
    std::string caption = pc->Pages(active)->Caption();
    // Only trailing spaces are removed; the leading space stays in the measured text.
    while (!caption.empty() && caption.back() == ' ')
      caption.pop_back();
    int w = 0, h = 0;
    MeasureTextInFont(*pc->ActiveFont(), caption, w, h);
    // Four pixels of left margin plus the caption's width must fit before the tab's right edge.
    // For example, a tab from 10 to 90 holds a caption up to 76 wide.
    EXPECT_LE(r.Left + 4 + w, r.Right) << caption;
  }
}

TEST_F(ToolWindowTest, SettingsFileRoundTrips) {
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  // Values are long double, so the checks cast to double; 12.5, -1 and 3 are exact in both.
  tool->elat->SetValue(12.5L);
  tool->Egzoom->SetPosition(9);
  tool->filep->SetText("tile");
  tool->nx->SetValue(3);
  tool->ny->SetValue(-1);
  tool->Cstayontop->SetChecked(false);
  tool->fs->SaveState();
  // Destroying the window also saves, so the file is read only after reset, and the new window
  // must load everything from disk.
  tool.reset();
  const std::string ini = sktest::TTempDir::Read(dir / "skorvaplinth.ini");
  EXPECT_NE(ini.find("[TFSkorvaplinth]"), std::string::npos);
  // Keys are the stored property paths with the dot turned into an underscore. elon_Value=5 shows
  // that unchanged defaults are written too, and every line ends in CRLF.
  for (const char* line : {"elat_Value=12.5\r\n", "elon_Value=5\r\n", "Egzoom_Position=9\r\n",
                           "Cstayontop_Checked=False\r\n", "filep_Text=tile\r\n",
                           "nx_Value=3\r\n", "ny_Value=-1\r\n", "mapPick_ItemIndex=0\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  // The file follows StoredProps order: elat.Value comes first and mapPick.ItemIndex last.
  EXPECT_LT(ini.find("elat_Value"), ini.find("mapPick_ItemIndex"));

  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  EXPECT_EQ(double(tool->elat->Value()), 12.5);
  EXPECT_EQ(tool->Egzoom->Position(), 9);
  EXPECT_EQ(tool->filep->Text(), "tile");
  EXPECT_EQ(double(tool->ny->Value()), -1.0);
  EXPECT_FALSE(tool->Cstayontop->Checked());
  // The stored state does not click the box: the window still stays on top.
  EXPECT_EQ(tool->FormStyle(), TFormStyle::fsStayOnTop);
}

TEST_F(ToolWindowTest, StartPageIsTheRegularYahooMapAtTheStoredZoom) {
  // Only three values are stored; anything missing keeps its default.
  dir.Write("skorvaplinth.ini",
            "[TFSkorvaplinth]\r\nelat_Value=10\r\nEgzoom_Position=9\r\nmapPick_ItemIndex=7\r\n");
  StartBoth();
  EXPECT_EQ(tool->mapPick->ItemIndex(), 7);
  // Item 7 lies in the third group of three, which gives the yahoo source with its regular map
  // type.
  EXPECT_EQ(map->Capture().MapSource, "yahoo");
  EXPECT_EQ(map->Capture().MapType, "YAHOO_MAP_REG");
  EXPECT_EQ(map->Capture().MapZoom, 9);
  EXPECT_EQ(map->Left(), 0);
  EXPECT_EQ(map->Top(), 0);
  ASSERT_FALSE(web->scripts.empty());
  // The stored latitude of 10 does not reach the script; only the zoom of 9 does, with the centre
  // at lon 14, lat 46.
  EXPECT_EQ(web->scripts.back(), "map.setCenter(new OpenLayers.LonLat(14, 46), 9 );");
  const std::string page = sktest::TTempDir::Read(dir / "mapg.htm");
  EXPECT_FALSE(page.empty());
}

// The browser starts at its stored 796x593; the map window's first showing
// reports the viewer's size, which sets the browser to the viewer + 30, so the
// first page is built at the viewer's 796x613.
TEST_F(ToolWindowTest, FirstShowingSizesTheBrowserSoTheFirstPageFillsTheViewer) {
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  auto fake = std::make_unique<FakeWebHost>(3, 50);
  web = fake.get();
  web->SetBounds(0, 0, 796, 593);
  // The snapshot is built for the 796 x 613 viewer the first showing produces, not for the
  // browser's stored 593 rows.
  web->cannedSnapshot = CodedSnapshot(6, 46, 14, 796, 613);
  map = std::make_unique<TFEarth1>(nullptr, tool.get(), ProgramCaptureLayers(), std::move(fake));
  EXPECT_EQ(map->gis->Width(), 796);
  EXPECT_EQ(map->gis->Height(), 613);
  EXPECT_EQ(map->Capture().CaptureWidth, 796);
  EXPECT_EQ(map->Capture().CaptureHeight, 613);
  const std::string page = sktest::TTempDir::Read(dir / "mapg.htm");
  EXPECT_NE(page.find("width: 796px; height: 613px"), std::string::npos);
  // Until the first capture rewrites the world file (at most 5 s).
  const std::string fresh = sktest::TTempDir::Read(dir / "image1.jgw");
  // The loop polls in 10 ms steps for up to 500 steps and stops as soon as the file's text
  // changes.
  for (int i = 0; i < 500 && sktest::TTempDir::Read(dir / "image1.jgw") == fresh; ++i)
    clock.Advance(10);
  TStringList lines;
  lines.LoadFromFile(dir / "image1.jgw");
  // A world file has six lines; only the last two depend on the capture, and here both follow from
  // the 796 x 613 page.
  ASSERT_EQ(lines.Count(), 6);
  EXPECT_EQ(lines[4], "8431.15555555556");
  EXPECT_EQ(lines[5], "5522.30094339771");
}

TEST_F(ToolWindowTest, EveryButtonDrivesTheMapWindow) {
  StartBoth();
  // Three captures give the read-outs real values, so the right edge lies beyond the left one and
  // the width reads 796.
  CaptureThreeTimes();
  ASSERT_GT(map->Capture().Readouts.BottomRight.X, map->Capture().Readouts.TopLeft.X);
  EXPECT_EQ(tool->Ewidth->Caption(), "796");
  EXPECT_NE(tool->utmleft1->Text(), "0");

  std::vector<std::string> opened;
  // The launcher records the target instead of opening it; returning true reports success.
  SetShellLauncher([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  struct TRow {
    TSpeedButton* button;
    int nx, ny; // the counters after the click
  };
  // Navigation: the counters move as the direction says and the map follows.
  const TRow steps[] = {
      {tool->SpeedButton1, 1, 0},  {tool->SpeedButton2, 2, 1},  {tool->SpeedButton3, 2, 2},
      {tool->SpeedButton4, 1, 3},  {tool->SpeedButton5, 0, 3},  {tool->SpeedButton6, -1, 2},
      {tool->SpeedButton7, -1, 1}, {tool->SpeedButton8, 0, 0},  {tool->SpeedButton9, 0, 0},
  };
  for (const TRow& row : steps) {
    const std::size_t scripts = web->scripts.size();
    row.button->Click();
    EXPECT_EQ(double(tool->nx->Value()), row.nx) << row.button->Name();
    EXPECT_EQ(double(tool->ny->Value()), row.ny) << row.button->Name();
    // Each move sends exactly one script to the browser; SpeedButton9 sends none.
    EXPECT_EQ(web->scripts.size(), scripts + (row.button == tool->SpeedButton9 ? 0 : 1))
        << row.button->Name();
  }

  tool->elat->SetValue(45.5L);
  tool->elon->SetValue(13.25L);
  tool->SpeedButton10->Click();
  // SpeedButton10 centres on the typed position at the current zoom of 6, with the longitude
  // written first.
  EXPECT_EQ(web->scripts.back(), "map.setCenter(new OpenLayers.LonLat(13.25, 45.5), 6 );");

  tool->Egzoom->SetPosition(8);
  // Setting Position alone moves nothing; the map follows only after EgzoomClick.
  tool->EgzoomClick();
  EXPECT_EQ(map->Capture().MapZoom, 8);
  EXPECT_EQ(web->scripts.back(), "map.setCenter(new OpenLayers.LonLat(13.25, 45.5), 8 );");

  tool->Erwidth->SetValue(10);
  tool->Erheight->SetValue(10);
  const std::size_t navigations = web->navigations.size();
  // SpeedButton13 sizes the map window from Erwidth and Erheight. Its frame adds 8 across and 54
  // down around the 10 x 10 viewer, giving 18 x 64.
  tool->SpeedButton13->Click();
  EXPECT_EQ(map->Width(), 18);
  EXPECT_EQ(map->Height(), 64);
  // The viewer measures 10 x 10 and, once the resize has rested, one
  // rebuild makes a page of that size.
  EXPECT_EQ(map->gis->Width(), 10);
  EXPECT_EQ(map->gis->Height(), 10);
  // The rebuild waits until the resize has rested; after 1.5 s of test clock exactly one new
  // navigation has happened.
  clock.Advance(1500);
  EXPECT_EQ(web->navigations.size(), navigations + 1);
  EXPECT_NE(sktest::TTempDir::Read(dir / "mapg.htm").find("width: 10px; height: 10px"),
            std::string::npos);

  // SpeedButton12 hands print.bmp in the program folder to the launcher once.
  tool->SpeedButton12->Click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir / "print.bmp");
  SetShellLauncher(nullptr);

  tool->nx->SetValue(3);
  tool->ny->SetValue(-1);
  // SpeedButton15 saves the current capture in the store folder as filep_nx_ny, here ym_3_-1.bmp.
  // It is a byte copy of image1.bmp and comes with a matching .jgw.
  tool->SpeedButton15->Click();
  EXPECT_EQ(sktest::TTempDir::Read(dir / "tmp/ym_3_-1.bmp"),
            sktest::TTempDir::Read(dir / "image1.bmp"));
  // The default description names the corner the read-outs show, with more
  // digits.
  TStringList lines;
  lines.LoadFromFile(dir / "tmp/ym_3_-1.jgw");
  ASSERT_EQ(lines.Count(), 6) << lines.Text();
  // The first four lines come straight from the template: 1, 0, 0 and -1, joined as 100-1.
  EXPECT_EQ(lines[0] + lines[1] + lines[2] + lines[3], "100-1");
  EXPECT_NEAR(StrToFloat(lines[4]), StrToFloat(tool->wleft->Text()), 5e-6) << lines[4];
  EXPECT_NEAR(StrToFloat(lines[5]), StrToFloat(tool->wtop->Text()), 5e-6) << lines[5];
  EXPECT_NE(tool->lfilename->Caption().find("ym_3_-1.bmp file created at: "), std::string::npos);
  // Saving leaves the counters as they were.
  EXPECT_EQ(double(tool->nx->Value()), 3.0);

  tool->Cstayontop->SetChecked(false);
  // Setting Checked alone does not change the style; the change happens in CstayontopClick.
  tool->CstayontopClick();
  EXPECT_EQ(tool->FormStyle(), TFormStyle::fsNormal);
}

TEST_F(ToolWindowTest, AUserPickRebuildsOnceAProgrammaticChoiceNever) {
  StartBoth();
  CaptureThreeTimes();
  const std::size_t navigations = web->navigations.size();
  const int emptied = map->Cltstanje->EmptiedCount();
  // Chosen by the program (a restore, say): nothing happens, even when the
  // list reports it.
  tool->SetActiveControl(nullptr);
  tool->mapPick->SetItemIndex(4);
  tool->mapPick->Perform(CN_COMMAND, MakeWParam(0, CBN_SELCHANGE), 0);
  EXPECT_EQ(web->navigations.size(), navigations);
  EXPECT_EQ(map->Capture().MapSource, "yahoo");
  // Chosen by the person: one rebuild for the selection's two changes, at
  // the web map's centre and zoom, with no position script; the focus is on
  // the zoom bar afterwards and the picker shows the choice.
  web->scripts.clear();
  // Item 4 lies in the second group of three, which gives the ve source with the aerial style.
  UserPicks(4);
  EXPECT_EQ(web->navigations.size(), navigations + 1);
  // The capture state list is emptied exactly once for the new map.
  EXPECT_EQ(map->Cltstanje->EmptiedCount(), emptied + 1);
  EXPECT_EQ(map->Capture().MapSource, "ve");
  EXPECT_EQ(map->Capture().MapType, "VEMapStyle.Aerial");
  EXPECT_TRUE(web->scripts.empty());
  const std::string page = sktest::TTempDir::Read(dir / "mapg.htm");
  EXPECT_NE(page.find("ve.type=VEMapStyle.Aerial;"), std::string::npos);
  EXPECT_NE(page.find("map.setCenter(new OpenLayers.LonLat(14, 46), 5);"), std::string::npos);
  EXPECT_EQ(tool->ActiveControl(), static_cast<TWinControl*>(tool->Egzoom));
  EXPECT_EQ(tool->mapPick->ItemIndex(), 4);
  // The capture timer runs again after the rebuild.
  EXPECT_TRUE(map->Capture().googleTimer().Enabled());
}

TEST_F(ToolWindowTest, StartUpRestoresTheStoredValuesThreeTimes) {
  dir.Write("skorvaplinth.ini", "[TFSkorvaplinth]\r\nelat_Value=10\r\n");
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  EXPECT_EQ(double(tool->elat->Value()), 10.0); // 1: the tool window's creation
  int restores = 1;
  // The hook counts each later restore. Setting elat between steps shows whether a restore
  // happened, because every restore puts 10 back.
  tool->fs->OnRestorePlacement = [&](TPersistent*) { ++restores; };
  tool->elat->SetValue(1);
  auto fake = std::make_unique<FakeWebHost>(3, 50);
  web = fake.get();
  // 826 x 643 is the 796 x 613 viewer plus 30 each way, so the first showing leaves the browser's
  // size unchanged.
  web->SetBounds(0, 0, 826, 643);
  web->cannedSnapshot = CodedSnapshot(6, 46, 14, 796, 613);
  map = std::make_unique<TFEarth1>(nullptr, tool.get(), Layers(), std::move(fake));
  EXPECT_EQ(restores, 2); // 2: the start page
  EXPECT_EQ(double(tool->elat->Value()), 10.0);
  tool->elat->SetValue(2);
  tool->Show();
  EXPECT_EQ(restores, 3); // 3: the first showing
  EXPECT_EQ(double(tool->elat->Value()), 10.0);
  // Neither the map window's showing nor a stay-on-top toggle restores.
  tool->elat->SetValue(3);
  map->Show();
  // The two clicks turn stay-on-top off and back on, and the typed 3 survives both.
  TestInput::Click(tool->Cstayontop, TMouseButton::mbLeft, 5, 5);
  TestInput::Click(tool->Cstayontop, TMouseButton::mbLeft, 5, 5);
  EXPECT_EQ(restores, 3);
  EXPECT_EQ(double(tool->elat->Value()), 3.0);
  // Both windows are hidden again so the test leaves none shown.
  map->Hide();
  tool->Hide();
}

TEST_F(ToolWindowTest, ClosingTheMapWindowOnlyHidesIt) {
  StartBoth();
  CaptureThreeTimes();
  ASSERT_TRUE(map->Visible());
  // Close hides the map window instead of ending the program.
  map->Close();
  EXPECT_FALSE(map->Visible());
  EXPECT_FALSE(Application()->Terminated());
  // Every command that works on the map shows it again, and capturing goes on.
  tool->SpeedButton10->Click();
  EXPECT_TRUE(map->Visible());
  const int count = map->Capture().CaptureCount();
  // One second of test clock brings at least one more capture, so capturing resumed after the map
  // was shown again.
  clock.Advance(1000);
  EXPECT_GT(map->Capture().CaptureCount(), count);
  map->Hide();
}

TEST_F(ToolWindowTest, WithoutTheStartFileAMessageAndNoMap) {
  // Without gmaps.htm in the program folder, the start page cannot be built.
  std::remove((dir / "gmaps.htm").c_str());
  std::vector<std::string> boxes;
  {
    // The recorder collects message-box texts only while it exists, so they are copied out before
    // its scope ends.
    TBoxRecorder recorder;
    StartBoth();
    boxes = recorder.texts;
  }
  ASSERT_EQ(boxes.size(), 1u);
  // The message names only the file, not its folder.
  EXPECT_EQ(boxes[0], "SDatoteka ne obstaja: gmaps.htm!");
  EXPECT_FALSE(FileExists(dir / "mapg.htm"));
  EXPECT_FALSE(map->Capture().googleTimer().Enabled());
  // BuildingPage stays set and the timer stays off, so no capture ever starts.
  EXPECT_TRUE(map->Capture().BuildingPage);
}

TEST_F(ToolWindowTest, AStoreFolderThatCannotBeMadeIsReportedAndStartUpGoesOn) {
  struct TCase {
    const char* What;
    std::string Exe;     // the program's path
    bool SettingsStored; // whether the settings file can be written at the end
  };
  // A plain file named tmp in the blocked folder keeps the store folder from being created there.
  std::filesystem::create_directories(dir / "blocked");
  dir.Write("blocked/tmp", "a file where the store folder would be");
  const TCase cases[] = {
      {"a file in the way", dir / "blocked/skorvaplinth", true},
      {"a folder nobody may write", "/proc/skorvaplinth", false},
  };
  for (const TCase& c : cases) {
    // The program path decides the folder from which eloc and the settings file are derived in
    // each case.
    SetExeNameForTests(c.Exe);
    TBoxRecorder recorder;
    // This is a reference, so it also sees boxes raised later, such as one during tool.reset().
    const std::vector<std::string>& boxes = recorder.texts;
    tool = std::make_unique<TFSkorvaplinth>(nullptr);
    const std::string folder = ExtractFilePath(c.Exe);
    ASSERT_EQ(boxes.size(), 1u) << c.What;
    // The single box starts with "Exception: " and names the folder that could not be made.
    EXPECT_EQ(boxes[0].rfind("Exception: ", 0), 0u) << c.What;
    EXPECT_NE(boxes[0].find(folder + "tmp"), std::string::npos) << c.What;
    // The window is made all the same, with its defaults.
    EXPECT_EQ(tool->Caption(), "Skorva Plinth 1.01") << c.What;
    EXPECT_EQ(tool->eloc->Text(), folder + "tmp") << c.What;
    EXPECT_EQ(tool->Egzoom->Position(), 6) << c.What;
    // At the end the settings are stored, or the failure is reported.
    tool.reset();
    if (c.SettingsStored) {
      EXPECT_EQ(boxes.size(), 1u) << c.What;
      EXPECT_TRUE(FileExists(folder + "skorvaplinth.ini")) << c.What;
    } else {
      ASSERT_EQ(boxes.size(), 2u) << c.What;
      EXPECT_NE(boxes[1].find(folder + "skorvaplinth.ini"), std::string::npos) << c.What;
    }
  }
}

TEST_F(ToolWindowTest, AMapPageThatCannotBeWrittenIsReportedAndTheWindowsStay) {
  // A folder named mapg.htm blocks any file of that name.
  std::filesystem::create_directories(dir / "mapg.htm"); // no file can take its name
  std::vector<std::string> boxes;
  {
    TBoxRecorder recorder;
    StartBoth();
    boxes = recorder.texts;
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(dir / "mapg.htm"), std::string::npos) << boxes[0];
  // The viewer stays in drag mode and capturing never starts, so no capture appears even after 2
  // s.
  EXPECT_EQ(map->gis->Mode(), gisDrag);
  EXPECT_FALSE(map->Capture().googleTimer().Enabled());
  clock.Advance(2000);
  EXPECT_EQ(map->Capture().CaptureCount(), 0);
}

TEST_F(ToolWindowTest, TogglingStayOnTopKeepsWhatWasTyped) {
  dir.Write("skorvaplinth.ini", "[TFSkorvaplinth]\r\nelat_Value=10\r\n");
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  tool->Show();
  tool->elat->SetValue(12.5L);
  tool->elon->SetValue(-3.25L);
  // Each toggle makes the window anew; showing it again restores nothing.
  for (bool onTop : {false, true, false}) {
    TestInput::Click(tool->Cstayontop, TMouseButton::mbLeft, 5, 5);
    ASSERT_EQ(tool->Cstayontop->Checked(), onTop);
    EXPECT_EQ(tool->FormStyle(), onTop ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
    EXPECT_TRUE(tool->Visible());
    EXPECT_EQ(double(tool->elat->Value()), 12.5);
    EXPECT_EQ(double(tool->elon->Value()), -3.25);
  }
  // Hidden and shown again, the window restores its stored state.
  tool->Hide();
  tool->Show();
  // Showing after a hide restores the stored 10, unlike the toggles.
  EXPECT_EQ(double(tool->elat->Value()), 10.0);
  tool->Hide();
}

TEST_F(ToolWindowTest, ClosingSavesTheStoredValues) {
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  tool->Show();
  tool->nx->SetValue(4);
  // Closing saves at once, so the file holds nx_Value=4 while tool still exists.
  tool->Close();
  const std::string ini = sktest::TTempDir::Read(dir / "skorvaplinth.ini");
  EXPECT_NE(ini.find("[TFSkorvaplinth]"), std::string::npos);
  EXPECT_NE(ini.find("nx_Value=4\r\n"), std::string::npos);
}

TEST_F(ToolWindowTest, HelpOpensTheHomePage) {
  tool = std::make_unique<TFSkorvaplinth>(nullptr);
  std::vector<std::string> opened;
  SetShellLauncher([&](const std::string& target) {
    opened.push_back(target);
    return false; // offline: the desktop fails, quietly
  });
  // SpeedButton14 and the About link both open the link's own text, and a false from the launcher
  // stops neither.
  tool->SpeedButton14->Click();
  // The About page's link, clicked where it lies.
  TestInput::Click(tool->OwPageControl1->Pages(4), TMouseButton::mbLeft, tool->lhome->Left() + 3,
                   tool->lhome->Top() + 3);
  SetShellLauncher(nullptr);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
  EXPECT_EQ(opened[0], tool->lhome->Caption()); // the link's own text
  EXPECT_EQ(opened[1], opened[0]);
}

} // namespace
