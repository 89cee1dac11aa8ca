// TWebHost with the real engine on local pages, in a form where another
// control covers the browser as the map window's viewer does.
#include "browser/WebHost.h"
#include "browser/WebHostIntf.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GraphicsObjects.h"
#include "platform/graphics/PixelPacking.h"
#include "platform/web/WebEngineEnvironment.h"
#include "platform/web/WebEngineHost.h"
#include "platform/web/WebEngineQt.h"
#include "tests/browser/TestWait.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kOpenLayers = "/usr/share/javascript/openlayers/OpenLayers.js";

/// A control painted in one colour, raised over the browser.
class TCover : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  // Fills the whole client area with one colour. A snapshot that matches the grid therefore comes
  // from the browser, not from what the cover shows on screen.
  void Paint() override {
    Canvas()->Brush()->SetColor(TColor(0x00FF00FF));
    Canvas()->FillRect(ClientRect());
  }
};

// Converts with to_chars, then left-pads with zeros to `width`. Cell(0,0) = 0x282880 gives
// "282880" in base 16 with width 6.
std::string Digits(unsigned long value, int base = 10, int width = 0) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value, base);
  std::string s(buf, r.ptr);
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
  return s;
}

/// The pages of this run, in a folder of its own that goes when the program ends.
fs::path PageDir() {
  // A function-local static, so every test of the run shares one folder and the pages written
  // earlier stay there.
  static const sktest::TTempDir folder("browser-test");
  return folder.Path();
}

std::string WritePage(const std::string& name, const std::string& html) {
  const fs::path path = PageDir() / name;
  // The temporary stream closes at the end of the statement, so the page is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << html;
  return path.string();
}

/// The colour of grid cell (i, j) as 0xRRGGBB.
std::uint32_t Cell(int i, int j) {
  // Red grows by 20 per column and green by 25 per row, with blue fixed. For example, Cell(6,4) =
  // red 160, green 140 = 0xA08C80.
  return std::uint32_t((40 + 20 * i) << 16 | (40 + 25 * j) << 8 | 0x80);
}

// Nine by seven cells of 100 px make 900×700, more than the 826×643 browser. Margin 0 and hidden
// overflow keep scrollbars from shifting the cells.
std::string GridPage() {
  std::string cells;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 7; ++j)
      cells += "<div style='position:absolute;left:" + Digits(unsigned(i * 100)) +
               "px;top:" + Digits(unsigned(j * 100)) + "px;width:100px;height:100px;background:#" +
               Digits(Cell(i, j), 16, 6) + "'></div>";
  // The title "Grid" later tells which of two navigations won.
  return WritePage("grid.htm", "<html><head><title>Grid</title></head>"
                               "<body style='margin:0;overflow:hidden'>" +
                                   cells + "</body></html>");
}

std::uint32_t PixelAt(TBitmap& bitmap, int x, int y) {
  // Three bytes per pixel. The third byte is taken as red and the first as blue, giving the same
  // 0xRRGGBB layout as Cell.
  const std::uint8_t* p = bitmap.ScanLine(y) + x * 3;
  return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Samples the centres of columns 0–7 and rows 0–5, up to (750,550), all inside 826×643. The partly
// shown ninth column and seventh row are not checked.
bool GridMatches(TBitmap& bitmap) {
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 6; ++j)
      if (PixelAt(bitmap, i * 100 + 50, j * 100 + 50) != Cell(i, j)) return false;
  return true;
}

/// A page dialog presenter that records what it is asked.
struct RecordingPresenter : TWebDialogPresenter {
  struct Call {
    web::WebDialogKind kind;
    std::string caption, message;
  };
  std::vector<Call> calls;
  // Always accepts and types "typed", so a page's confirm gives true and its prompt gives "typed".
  web::WebDialogAnswer Present(const web::WebDialogRequest& r,
                               const std::string& caption) override {
    calls.push_back({r.Kind, caption, r.Message});
    web::WebDialogAnswer a;
    a.Accepted = true;
    a.Text = "typed";
    return a;
  }
};

/// The map window's arrangement: the browser under a viewer-like control.
struct MapWindow : ::testing::Test {
  std::unique_ptr<TForm> form;
  TWebHost* web = nullptr;
  TCover* gis = nullptr;
  int downloadCount = 0;
  RecordingPresenter presenter;

  // The browser is sized 826×643 and covered by a larger control raised above it. Loaded() runs
  // before the presenter and the counting handler are attached, and the form is shown last.
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 900, 720);
    web = new TWebHost(form.get());
    web->SetParent(form.get());
    web->SetBounds(0, 0, 826, 643);
    gis = new TCover(form.get());
    gis->SetParent(form.get());
    gis->SetBounds(0, 0, 900, 700);
    gis->BringToFront();
    web->Loaded();
    web->SetDialogPresenter(&presenter);
    web->OnDownloadComplete = [this](TPersistent*) { ++downloadCount; };
    form->Show();
  }
  // FreeForm can already have run inside a test; with the form reset it hides nothing.
  void TearDown() override { FreeForm(); }
  /// Hidden before it is freed: under X11, freeing a shown window sends
  /// enter and leave events to controls that are going.
  void FreeForm() {
    if (form) form->Hide();
    form.reset();
  }

  /// The page rebuild's wait: more than two completions or 15 s.
  bool Load(const std::string& path) {
    // The counter is reset before navigating, so only this navigation's completions count. The
    // wait ends at the third completion or at the timeout, whichever comes first, and returns
    // false on timeout.
    downloadCount = 0;
    web->Navigate(path);
    return WaitUntil([this] { return downloadCount > 2; }, 60000);
  }
  std::string Eval(const std::string& script) {
    return web->Engine().EvaluateScriptAndWait(script).value_or("<none>");
  }
};

} // namespace

TEST_F(MapWindow, NoSnapshotAndNoDocumentBeforeAnyPage) {
  EXPECT_EQ(web->Document(), nullptr);
  EXPECT_FALSE(IsHtmlDocument(web->Document()));
  EXPECT_EQ(web->Snapshot(), nullptr);
  // A null document gives no picture whatever the size.
  EXPECT_EQ(SnapshotDocument(nullptr, 0, 826, 643), nullptr);
}

// The page load fires exactly three download completions.
TEST_F(MapWindow, CoveredBrowserGivesSnapshotsOfItsOwnSize) {
  ASSERT_TRUE(Load(GridPage()));
  EXPECT_EQ(downloadCount, 3);
  ASSERT_NE(web->Document(), nullptr);
  EXPECT_TRUE(IsHtmlDocument(web->Document()));
  std::unique_ptr<TBitmap> shot;
  // The snapshot is retried until it shows the grid, since painting can lag the completions.
  EXPECT_TRUE(WaitUntil([&] {
    shot = web->Snapshot();
    return shot && GridMatches(*shot);
  }));
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->Width(), 826);
  EXPECT_EQ(shot->Height(), 643);
  EXPECT_EQ(shot->PixelFormat(), pf24bit);

  // A browser of no size gives no picture.
  web->SetBounds(0, 0, 0, 0);
  // A browser of zero size yields no snapshot.
  EXPECT_EQ(web->Snapshot(), nullptr);
  // A resized browser snapshots at its new size.
  web->SetBounds(0, 0, 700, 500);
  // Point (650,450) falls in cell (6,4) and lies inside the picture only once it is 700×500.
  EXPECT_TRUE(WaitUntil([&] {
    shot = web->Snapshot();
    return shot && shot->Width() == 700 && shot->Height() == 500 &&
           PixelAt(*shot, 650, 450) == Cell(6, 4);
  }));
}

// A 796×613 OpenLayers map with a vector base layer and no controls, centred at 0,0 on zoom 2.
TEST_F(MapWindow, PositionScriptMovesTheOpenLayersMap) {
  const std::string page = WritePage(
      "mapg.htm",
      std::string("<html><head><script src='file://") + kOpenLayers +
          "'></script></head><body style='margin:0'><div id='map' style='width:796px;height:613px'>"
          "</div><script>var map = new OpenLayers.Map('map', {controls: []});"
          "map.addLayer(new OpenLayers.Layer.Vector('v', {isBaseLayer: true}));"
          "map.setCenter(new OpenLayers.LonLat(0, 0), 2);</script></body></html>");
  ASSERT_TRUE(Load(page));
  ASSERT_NE(web->Document(), nullptr);
  EXPECT_EQ(Eval("map.getCenter().lon + ',' + map.getCenter().lat + ',' + map.getZoom()"), "0,0,2");
  // The same position script the application sends, run through the document with the JavaScript
  // language.
  web->Document()->ExecScript("map.setCenter(new OpenLayers.LonLat(14, 46), 6 );", "JavaScript");
  EXPECT_EQ(Eval("map.getCenter().lon + ',' + map.getCenter().lat + ',' + map.getZoom()"),
            "14,46,6");
  // Any language other than JavaScript is rejected with an EOleException.
  EXPECT_THROW(web->Document()->ExecScript("x = 1", "VBScript"), EOleException);
}

TEST_F(MapWindow, FailedAndReplacedNavigations) {
  // A missing file still completes three downloads but leaves no document and no picture.
  ASSERT_TRUE(Load((PageDir() / "missing.htm").string()));
  EXPECT_EQ(downloadCount, 3);
  EXPECT_EQ(web->Document(), nullptr);
  EXPECT_EQ(web->Snapshot(), nullptr);

  // A navigation replaced by a newer one fires nothing of its own.
  const std::string slow =
      WritePage("slow.htm", std::string("<html><head><script src='file://") + kOpenLayers +
                                "'></script></head><body>slow</body></html>");
  downloadCount = 0;
  // The slow page is replaced at once by the grid; only the grid's three completions must arrive.
  web->Navigate(slow);
  web->Navigate(GridPage());
  ASSERT_TRUE(WaitUntil([&] { return downloadCount > 2; }));
  // A predicate that is never true makes this a plain 300 ms pause, so late completions from the
  // replaced navigation would be counted.
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(downloadCount, 3);
  ASSERT_NE(web->Document(), nullptr);
  EXPECT_EQ(web->Document()->Title(), "Grid");

  // Leaving a loaded page unloads it.
  int unloads = 0;
  web->OnUnload = [&](TPersistent*) { ++unloads; };
  // Leaving the loaded grid for a fresh grid fires OnUnload once.
  ASSERT_TRUE(Load(GridPage()));
  EXPECT_EQ(unloads, 1);
}

TEST_F(MapWindow, ScriptErrorsReachTheEventAndTheDialogRule) {
  std::vector<TScriptErrorInfo> errors;
  // The handler only records each error; the action argument is left as it is.
  web->OnScriptError = [&](TPersistent*, const TScriptErrorInfo& e, TScriptErrorAction&) {
    errors.push_back(e);
  };
  const std::string page = WritePage(
      "error.htm", "<html><head><title>Errors</title></head><body>\n<script>\nvar a = 1;\n"
                   "undefinedFn();\n</script></body></html>");
  ASSERT_TRUE(Load(page));
  ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0].Line, "4");
  EXPECT_EQ(errors[0].Character, "0");
  EXPECT_EQ(errors[0].Code, "0");
  EXPECT_NE(errors[0].Message.find("undefinedFn"), std::string::npos) << errors[0].Message;
  EXPECT_EQ(errors[0].Url, web::WebEngineHost::UrlFromText(page));
  EXPECT_TRUE(presenter.calls.empty()); // eaContinue: nothing shown

  // Asking the user: shown unless script errors are suppressed (the caption
  // holds "Script").
  web->SetScriptErrorAction(TScriptErrorAction::eaAskUser);
  // Asking the user while errors are suppressed still raises the event but shows no dialog.
  web->Document()->ExecScript("undefinedFn();");
  ASSERT_TRUE(WaitUntil([&] { return errors.size() == 2; }));
  EXPECT_TRUE(presenter.calls.empty());
  // Once errors are no longer suppressed, the next error reaches the presenter with the
  // script-error caption.
  web->DisableErrors()->SetScriptErrorsSuppressed(false);
  web->Document()->ExecScript("undefinedFn();");
  ASSERT_TRUE(WaitUntil([&] { return errors.size() == 3; }));
  ASSERT_EQ(presenter.calls.size(), 1u);
  EXPECT_EQ(presenter.calls[0].caption, "Web Browser:  Script Error");
  EXPECT_NE(presenter.calls[0].message.find("undefinedFn"), std::string::npos);
  // The load step puts suppressed errors back to eaContinue.
  web->DisableErrors()->SetScriptErrorsSuppressed(true);
  // Loaded() sees suppressed errors and resets the action.
  web->Loaded();
  EXPECT_EQ(web->ScriptErrorAction(), TScriptErrorAction::eaContinue);
}

TEST_F(MapWindow, PageDialogsFollowTheDialogOptions) {
  const std::string script =
      "alert('hello'); window.c = confirm('Sure?'); window.p = prompt('Name?', 'def');"
      " String(window.c) + '/' + window.p";
  ASSERT_TRUE(Load(WritePage("dialogs.htm",
                             "<html><head><title>Dialog page</title></head><body></body></html>")));
  std::vector<std::string> shown;
  web->OnShowDialog = [&](TPersistent*, TWebDialogKind, const std::string& caption) {
    shown.push_back(caption);
  };
  // The presenter accepts everything, so confirm is true and prompt returns "typed".
  EXPECT_EQ(Eval(script), "true/typed");
  ASSERT_EQ(presenter.calls.size(), 3u);
  // The caption is the dialog caption, two spaces and the page title.
  EXPECT_EQ(presenter.calls[0].caption, "Web Browser:  Dialog page");
  EXPECT_EQ(presenter.calls[0].message, "hello");
  EXPECT_EQ(presenter.calls[1].kind, web::WebDialogKind::Confirm);
  EXPECT_EQ(presenter.calls[2].kind, web::WebDialogKind::Prompt);
  // OnShowDialog hears of every dialog, as well as the presenter.
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(web->DialogBoxes()->NewCaption(), "Web Browser");

  // Modeless windows are disabled while a dialog of the host's own is up.
  std::vector<std::string> order;
  // Each call records the presenter's call count too. The result "disable, 0, enable, 1" shows
  // disabling happens before the alert is shown and enabling after.
  web->OnEnableModeless = [&](TPersistent*, bool enable) {
    order.push_back(enable ? "enable" : "disable");
    order.push_back(Digits(presenter.calls.size()));
    return S_OK;
  };
  presenter.calls.clear();
  Eval("alert('x')");
  EXPECT_EQ(order, (std::vector<std::string>{"disable", "0", "enable", "1"}));
  web->OnEnableModeless = nullptr;

  // Own caption, no replacement.
  web->DialogBoxes()->SetNewCaption("Map");
  presenter.calls.clear();
  Eval("alert('x')");
  ASSERT_EQ(presenter.calls.size(), 1u);
  // A new caption replaces the "Web Browser" prefix.
  EXPECT_EQ(presenter.calls[0].caption, "Map:  Dialog page");
  web->DialogBoxes()->SetReplaceCaption(false);
  presenter.calls.clear();
  Eval("alert('x')");
  ASSERT_EQ(presenter.calls.size(), 1u);
  // Without replacement the caption is the page title alone.
  EXPECT_EQ(presenter.calls[0].caption, "Dialog page");

  // Everything disabled: nothing shown, confirm and prompt say no.
  web->DialogBoxes()->SetDisableAll(true);
  presenter.calls.clear();
  shown.clear();
  // With everything disabled, confirm answers false and prompt null, yet OnShowDialog is still
  // told of all three dialogs.
  EXPECT_EQ(Eval(script), "false/null");
  EXPECT_TRUE(presenter.calls.empty());
  EXPECT_EQ(shown.size(), 3u);

  // OnShowMessage answering S_OK handles the box itself.
  web->DialogBoxes()->SetDisableAll(false);
  // Answering S_OK with result 1 makes confirm true without reaching the presenter.
  web->OnShowMessage = [](TPersistent*, const std::string&, const std::string&, std::uint32_t,
                          int& result) {
    result = 1;
    return S_OK;
  };
  presenter.calls.clear();
  EXPECT_EQ(Eval("String(confirm('Sure?'))"), "true");
  EXPECT_TRUE(presenter.calls.empty());

  // A page whose title says "error" gets no dialogs while errors are suppressed.
  web->OnShowMessage = nullptr;
  ASSERT_TRUE(Load(WritePage("errtitle.htm",
                             "<html><head><title>Load error</title></head><body></body></html>")));
  // A title containing "error" makes confirm answer false without showing anything.
  EXPECT_EQ(Eval("String(confirm('Sure?'))"), "false");
  EXPECT_TRUE(presenter.calls.empty());
}

TEST_F(MapWindow, ImagesAndFolderListingsAreNoHtmlDocumentsAndGiveNoSnapshot) {
  const std::string folder = (PageDir() / "listed").string();
  fs::create_directories(folder);
  const std::string image = folder + "/shown.bmp";
  TBitmap bitmap(64, 32, pf24bit);
  bitmap.SaveToFile(image);
  // An image and a folder listing each load a document that is not HTML, so no snapshot is taken.
  for (const std::string& target : {image, folder}) {
    ASSERT_TRUE(Load(target)) << target;
    ASSERT_NE(web->Document(), nullptr) << target;
    EXPECT_FALSE(IsHtmlDocument(web->Document())) << target;
    EXPECT_EQ(web->Snapshot(), nullptr) << target;
  }
  ASSERT_TRUE(Load(GridPage()));
  EXPECT_TRUE(IsHtmlDocument(web->Document()));
  // After the grid loads again, snapshots come back.
  EXPECT_TRUE(WaitUntil([&] { return web->Snapshot() != nullptr; }));
}

// Without a presenter of its own the control's dialogs are the windowing
// layer's boxes: the test answerers answer them, nothing blocks.
TEST_F(MapWindow, PageDialogsWithoutPresenterGoThroughTheDialogBoxes) {
  // With no presenter, dialogs go to the global answerers set below.
  web->SetDialogPresenter(nullptr);
  ASSERT_TRUE(Load(WritePage("box-dialogs.htm",
                             "<html><head><title>Box page</title></head><body></body></html>")));
  std::vector<TDialogRequest> boxes;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    boxes.push_back(r);
    // IDOK dismisses the alert and makes confirm true.
    return IDOK;
  });
  std::vector<std::string> prompts;
  SetInputAnswerer([&](TInputRequest& r) {
    prompts.push_back(r.Caption + "|" + r.Prompt);
    r.Value = "typed";
    return true;
  });
  EXPECT_EQ(Eval("alert('hello'); window.c = confirm('Sure?'); window.p = prompt('Name?', 'def');"
                 " String(window.c) + '/' + window.p"),
            "true/typed");
  // The prompt goes to the input answerer, so only the alert and the confirm reach the message
  // boxes.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Caption, "Web Browser:  Box page");
  EXPECT_EQ(boxes[0].Text, "hello");
  EXPECT_EQ(boxes[1].Caption, "Web Browser:  Box page");
  // The low four bits of the flags hold the button set; confirm asks OK/Cancel.
  EXPECT_EQ(boxes[1].Flags & 0x0F, UINT(MB_OKCANCEL));
  EXPECT_EQ(prompts, std::vector<std::string>{"Web Browser:  Box page|Name?"});

  // The script-error dialog too, when the user is to be asked.
  web->DisableErrors()->SetScriptErrorsSuppressed(false);
  web->SetScriptErrorAction(TScriptErrorAction::eaAskUser);
  boxes.clear();
  web->Engine().RunScript("undefinedFunctionOfThePage();");
  ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes[0].Caption, "Web Browser:  Script Error");
  EXPECT_NE(boxes[0].Text.find("undefinedFunctionOfThePage"), std::string::npos);
  // The answerers are global, so they are cleared for the tests that follow.
  SetDialogAnswerer(nullptr);
  SetInputAnswerer(nullptr);
}

TEST_F(MapWindow, ProcessSettingsOfTheLoadStep) {
  ASSERT_TRUE(Load(GridPage()));
  const std::string engine = web::DefaultWebUserAgent();
  // The user agent is the engine's default plus the product text.
  EXPECT_EQ(Eval("navigator.userAgent"), engine + " " + kWebHostProductText);
  web->SetUserAgent("Token/2");
  EXPECT_EQ(web->UserAgent(), std::string("Token/2 ") + kWebHostProductText);
  // The process-wide user agent puts the token between the engine's text and the product text.
  EXPECT_EQ(web::WebUserAgent(), engine + " Token/2 " + kWebHostProductText);

  // The proxy as "Address:Port"; with a login the port is not appended.
  web->ProxySettings()->SetAutoLoadProxy(true);
  web->ProxySettings()->SetAddress("127.0.0.1");
  web->ProxySettings()->SetPort(3128);
  // Loaded() applies the stored proxy because auto-load is on.
  web->Loaded();
  EXPECT_EQ(web::CurrentWebProxy().Address, "127.0.0.1");
  EXPECT_EQ(web::CurrentWebProxy().Port, 3128);
  web->SetProxyWithLogin("agent", "proxy.invalid", 8080, "user", "secret");
  EXPECT_EQ(web::CurrentWebProxy().Address, "proxy.invalid");
  // With a login, the given 8080 is not used and the port is the default 80.
  EXPECT_EQ(web::CurrentWebProxy().Port, 80);
  EXPECT_EQ(web::CurrentWebProxy().UserName, "user");
  // Only a decimal port of 1-65535 after the last colon is split off; the
  // whole text is the address with port 80 otherwise.
  const struct {
    const char* text;
    const char* address;
    int port;
  } proxies[] = {
      {"proxy.invalid:65535", "proxy.invalid", 65535},
      {"[::1]:3128", "[::1]", 3128},
      {"proxy.invalid:0008080", "proxy.invalid", 8080},
      {"proxy.invalid:65536", "proxy.invalid:65536", 80},
      {"proxy.invalid:0", "proxy.invalid:0", 80},
      {"proxy.invalid:-1", "proxy.invalid:-1", 80},
      {"proxy.invalid:+8080", "proxy.invalid:+8080", 80},
      {"proxy.invalid:0x50", "proxy.invalid:0x50", 80},
      {"proxy.invalid: 8080", "proxy.invalid: 8080", 80},
      {"proxy.invalid:99999999999999999999", "proxy.invalid:99999999999999999999", 80},
      {"proxy.invalid:", "proxy.invalid:", 80},
      {"[::1]", "[::1]", 80},
  };
  // Per the table, the port must be plain decimal after the last colon, with leading zeros
  // allowed, in 1–65535. Otherwise the whole text is the address with port 80; a bracketed address
  // without a port also gets 80.
  for (const auto& row : proxies) {
    SCOPED_TRACE(row.text);
    web->SetProxy("agent", row.text);
    EXPECT_EQ(web::CurrentWebProxy().Address, row.address);
    EXPECT_EQ(web::CurrentWebProxy().Port, row.port);
  }
  // The proxy and user agent are process-wide, so they are restored for later tests.
  web::SetWebProxy({});
  web::SetWebUserAgentToken("");
}

TEST_F(MapWindow, TextSizeIsTheProcessFontSizeNotAZoom) {
  const std::string page = WritePage("text.htm", "<html><body><p id='t'>text</p></body></html>");
  const char* size = "getComputedStyle(document.getElementById('t')).fontSize";
  // With no document the call changes nothing, and the default stays 16.
  web->SetTextSize(4); // no document yet: left alone
  EXPECT_EQ(web::WebDefaultFontSize(), 16);
  ASSERT_TRUE(Load(page));
  struct Case {
    int size;
    const char* px;
  } cases[] = {{4, "20px"}, {0, "12px"}, {9, "20px"}, {-3, "12px"}, {2, "16px"}};
  for (const Case& c : cases) {
    web->SetTextSize(c.size);
    EXPECT_TRUE(WaitUntil([&] { return Eval(size) == c.px; }, 30000)) << c.size << " " << Eval(size);
    // Text size changes the font size only; the page zoom stays 1.
    EXPECT_DOUBLE_EQ(web->Engine().ZoomFactor(), 1.0);
  }
  // A control whose stored text size is not 2 sets it back when it goes.
  web->SetTextSize(3);
  // A stored size of 3 (18 px) makes freeing the control put the process size back to 16.
  web->VisualEffects()->SetTextSize(3);
  EXPECT_EQ(web::WebDefaultFontSize(), 18);
  FreeForm();
  EXPECT_EQ(web::WebDefaultFontSize(), 16);
}

TEST_F(MapWindow, TextSizeGoesBackAtDestructionEvenWithoutADocument) {
  ASSERT_TRUE(Load(WritePage("size.htm", "<html><body>size</body></html>")));
  web->SetTextSize(4);
  web->VisualEffects()->SetTextSize(4);
  EXPECT_EQ(web::WebDefaultFontSize(), 20);
  // The failed navigation leaves no document, yet destruction must still restore the size.
  ASSERT_TRUE(Load((PageDir() / "no-such-page.htm").string()));
  ASSERT_EQ(web->Document(), nullptr);
  web->SetTextSize(0); // no document: left alone
  EXPECT_EQ(web::WebDefaultFontSize(), 20);
  FreeForm();
  EXPECT_EQ(web::WebDefaultFontSize(), 16);
}

TEST_F(MapWindow, RefreshAndCloseGoThroughTheControl) {
  ASSERT_TRUE(Load(GridPage()));
  web->Document()->ExecScript("window.marker = 1;");
  std::vector<std::uint32_t> refreshes;
  // The handler records the refresh id and cancels, so the page is not reloaded.
  web->OnRefresh = [&](TPersistent*, std::uint32_t id, bool& cancel) {
    refreshes.push_back(id);
    cancel = true;
  };
  web->Engine().Reload();
  EXPECT_EQ(refreshes, std::vector<std::uint32_t>{2300});
  WaitUntil([] { return false; }, 200);
  // After a 200 ms pause the marker is still there, so the reload did not happen.
  EXPECT_EQ(Eval("window.marker"), "1");
  bool asked = false;
  web->OnCloseQuery = [&](TPersistent*, bool& canClose) { asked = canClose; };
  // WM_CLOSE to the control asks OnCloseQuery, which receives canClose as true.
  web->Perform(WM_CLOSE);
  EXPECT_TRUE(asked);
  // A close of the engine's own window asks too.
  asked = false;
  // Closing the engine's own widget goes through the same query.
  web::HostWidget(web->Engine())->close();
  EXPECT_TRUE(asked);
}

TEST_F(MapWindow, OptionSetsActAtTheNextNavigation) {
  const std::string page =
      WritePage("opts.htm", "<html><head><title>Opts</title></head><body><p id='t'>x</p>"
                            "<script>document.title = 'ran';</script></body></html>");
  // DontExecuteScripts keeps the page script from renaming the title. Images are off because
  // DownloadImages is not in the set.
  web->SetDownloadOptions({TDownloadControlOption::DontExecuteScripts});
  ASSERT_TRUE(Load(page));
  EXPECT_EQ(web->Document()->Title(), "Opts");
  EXPECT_FALSE(web->Engine().Options().JavascriptEnabled);
  EXPECT_FALSE(web->Engine().Options().AutoLoadImages);

  // These options, the UI options and the host CSS take effect at the next Load.
  web->SetDownloadOptions({TDownloadControlOption::DownloadImages, TDownloadControlOption::Silent});
  web->SetUserInterfaceOptions(
      {TUserInterfaceOption::DisableTextSelect, TUserInterfaceOption::ScrollNo});
  web->SetHostCSS("body { border-left: 7px solid red; }");
  ASSERT_TRUE(Load(page));
  EXPECT_EQ(web->Document()->Title(), "ran");
  EXPECT_TRUE(
      WaitUntil([&] { return Eval("getComputedStyle(document.body).borderLeftWidth") == "7px"; }));
  EXPECT_EQ(Eval("getComputedStyle(document.body).userSelect"), "none");
  // ScrollNo turns the engine's scrollbars off.
  EXPECT_FALSE(web->Engine().Options().ShowScrollBars);
  // Silent: the page's dialogs are answered "no" without showing anything.
  EXPECT_EQ(Eval("String(confirm('Sure?'))"), "false");
  EXPECT_TRUE(presenter.calls.empty());

  const struct {
    TDragDropHandlingType type;
    web::WebDropHandling handling;
  } drops[] = {{TDragDropHandlingType::ddtNo, web::WebDropHandling::None},
               {TDragDropHandlingType::ddtMy, web::WebDropHandling::Host},
               {TDragDropHandlingType::ddtCustom, web::WebDropHandling::Host},
               {TDragDropHandlingType::ddtMS, web::WebDropHandling::Engine}};
  // ddtMy and ddtCustom both give host handling; ddtMS gives engine handling.
  for (const auto& d : drops) {
    web->SetDropHandlingType(d.type);
    EXPECT_EQ(web->Engine().Options().DropHandling, d.handling) << int(d.type);
  }
}

TEST_F(MapWindow, FileDownloadsNeedTheEvent) {
  const fs::path data = PageDir() / "data.bin";
  std::ofstream(data, std::ios::binary) << std::string(100, '\x01');
  ASSERT_TRUE(Load(GridPage()));
  std::vector<std::string> asked;
  const fs::path target = PageDir() / "saved" / "copy.bin";
  // The handler names the target path and accepts with S_OK. The "saved" folder is not made here,
  // yet the copy must appear.
  web->OnFileDownload = [&](TPersistent*, const std::string& url, const std::string& name,
                            std::string& path) {
    asked.push_back(url + " " + name);
    path = target.string();
    return S_OK;
  };
  web->Document()->ExecScript("location.href = 'data.bin';");
  ASSERT_TRUE(WaitUntil([&] { return asked.size() == 1; }));
  // The URL ends in data.bin and the suggested name is data.bin.
  EXPECT_NE(asked[0].find("data.bin data.bin"), std::string::npos) << asked[0];
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(target) && fs::file_size(target) == 100; }));
}

TEST_F(MapWindow, WindowServicesMoveTheFormOnlyWhenFloating) {
  std::vector<std::string> events;
  auto record = [&](const char* name) {
    return [&events, name](TPersistent*, int a, int b) {
      events.push_back(std::string(name) + " " + Digits(unsigned(a)) + "," + Digits(unsigned(b)));
    };
  };
  web->OnMove = record("move");
  web->OnMoveBy = record("moveBy");
  web->OnResize = record("resize");
  web->OnResizeBy = record("resizeBy");
  form->SetBounds(10, 10, 900, 720);
  // Not floating, so the event fires but the form stays at 10.
  web->moveTo(40, 50);
  EXPECT_EQ(form->Left(), 10);
  web->SetFloatingHosting(true);
  // Floating: moveTo puts the form at 40,50 and moveBy adds 5,6 to give 45,56. resizeTo gives
  // 800×600 and resizeBy adds 10,20 to give 810×620.
  web->moveTo(40, 50);
  web->moveBy(5, 6);
  web->resizeTo(800, 600);
  web->resizeBy(10, 20);
  EXPECT_EQ(form->Left(), 45);
  EXPECT_EQ(form->Top(), 56);
  EXPECT_EQ(form->Width(), 810);
  EXPECT_EQ(form->Height(), 620);
  EXPECT_EQ(events, (std::vector<std::string>{"move 40,50", "move 40,50", "moveBy 5,6",
                                              "resize 800,600", "resizeBy 10,20"}));
  bool answered = false;
  // The window-services query is answered while floating.
  EXPECT_EQ(web->QueryService(SID_IHTMLOMWindowServices, "", answered), S_OK);
  EXPECT_TRUE(answered);

  // The same asked by the page itself.
  ASSERT_TRUE(Load(WritePage("mover.htm", "<html><body>moves</body></html>")));
  events.clear();
  // The page's calls give 60−5 = 55 and 70+4 = 74 for the position. resizeBy truncates 1.9 to 1
  // and converts '2' to 2, giving 701×502.
  web->Document()->ExecScript("window.moveTo(60, 70); window.moveBy(-5, 4);"
                              " window.resizeTo(700, 500); window.resizeBy(1.9, '2');");
  ASSERT_TRUE(WaitUntil([&] { return events.size() == 4; }));
  // The −5 is formatted the same way as in `record`, so the texts compare equal.
  EXPECT_EQ(events, (std::vector<std::string>{"move 60,70", "moveBy " + Digits(unsigned(-5)) + ",4",
                                              "resize 700,500", "resizeBy 1,2"}));
  EXPECT_EQ(form->Left(), 55);
  EXPECT_EQ(form->Top(), 74);
  EXPECT_EQ(form->Width(), 701);
  EXPECT_EQ(form->Height(), 502);

  // Without the window services (not floating, no events) the page moves
  // nothing and nothing is told.
  web->SetFloatingHosting(false);
  web->OnMove = nullptr;
  web->OnMoveBy = nullptr;
  web->OnResize = nullptr;
  web->OnResizeBy = nullptr;
  bool done = false;
  // The console message "done" marks that the page's earlier calls have been handled.
  web->Engine().OnConsoleMessage = [&](int, const std::string& text, int, const std::string&) {
    done = done || text == "done";
  };
  // (Console messages arrive in order: "done" comes after the bridge's.)
  web->Document()->ExecScript(
      "window.moveTo(0, 0); window.resizeTo(300, 200); console.log('done');");
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  // Neither the position nor the size changed.
  EXPECT_EQ(form->Left(), 55);
  EXPECT_EQ(form->Width(), 701);
}

TEST_F(MapWindow, PageSurvivesANewParentAndANewWindowHandle) {
  ASSERT_TRUE(Load(GridPage()));
  web->Document()->ExecScript("window.marker = 7;");
  auto other = std::make_unique<TForm>(nullptr);
  other->SetBounds(0, 0, 900, 720);
  other->Show();
  // Moving the browser to another form keeps its page, its script state and its picture.
  web->SetParent(other.get());
  std::unique_ptr<TBitmap> shot;
  EXPECT_TRUE(WaitUntil([&] {
    shot = web->Snapshot();
    return shot && GridMatches(*shot);
  }));
  EXPECT_EQ(Eval("window.marker"), "7");
  // A new window handle keeps the page too.
  web->RecreateWnd();
  EXPECT_EQ(Eval("window.marker"), "7");
  EXPECT_NE(web->Document(), nullptr);
  web->SetParent(form.get());
  other->Hide();
  other.reset();
  EXPECT_TRUE(WaitUntil([&] {
    shot = web->Snapshot();
    return shot && GridMatches(*shot);
  }));
  // Still three completions: neither move reloaded the page.
  EXPECT_EQ(downloadCount, 3); // no reload on the way
}

TEST_F(MapWindow, AdapterLeavesNoHandlerBehindWhenItGoes) {
  {
    // The adapter installs the control's completion handler while it lives.
    TWebHostAdapter adapter(*web);
    EXPECT_TRUE(bool(web->OnDownloadComplete));
  }
  // The adapter's destructor cleared the handler.
  EXPECT_FALSE(bool(web->OnDownloadComplete));
  // A load afterwards reaches no freed adapter.
  web->Navigate(GridPage());
  EXPECT_TRUE(WaitUntil([&] { return web->Document() != nullptr; }));
}

TEST_F(MapWindow, ApplicationInterfaceOverTheControl) {
  TWebHostAdapter adapter(*web);
  int completions = 0;
  adapter.OnDownloadComplete = [&] { ++completions; };
  EXPECT_FALSE(adapter.HasDocument());
  // With no document the script is dropped; the later check finds window.never undefined.
  adapter.ExecScript("window.never = 1;"); // no document: nothing
  EXPECT_EQ(adapter.Snapshot(), nullptr);
  adapter.SetBounds(0, 0, 826, 643);
  EXPECT_EQ(adapter.Width(), 826);
  EXPECT_EQ(adapter.Height(), 643);
  adapter.Navigate(GridPage());
  ASSERT_TRUE(WaitUntil([&] { return completions > 2; }));
  EXPECT_TRUE(adapter.HasDocument());
  EXPECT_EQ(Eval("typeof window.never"), "undefined");
  adapter.ExecScript("window.sent = 'yes';");
  EXPECT_EQ(Eval("window.sent"), "yes");
  std::unique_ptr<TBitmap> shot;
  EXPECT_TRUE(WaitUntil([&] {
    shot = adapter.Snapshot();
    return shot && GridMatches(*shot);
  }));
  // A later snapshot may draw over the last one: the same bitmap, drawn
  // whole again (a grey one of the right size becomes the page).
  ASSERT_NE(shot, nullptr);
  shot->Canvas()->Brush()->SetColor(clGray);
  shot->Canvas()->FillRect(TRect(0, 0, 826, 643));
  TBitmap* buffer = shot.get();
  // A bitmap of the control's size is reused and redrawn whole, so the grey fill is replaced by
  // the grid.
  shot = adapter.SnapshotReusing(std::move(shot));
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot.get(), buffer);
  EXPECT_TRUE(GridMatches(*shot));
  // One of another size is not used.
  auto small = std::make_unique<TBitmap>(10, 10, pf24bit);
  TBitmap* smallBuffer = small.get();
  // A 10×10 bitmap does not fit, so a new 826×643 one is returned.
  shot = adapter.SnapshotReusing(std::move(small));
  ASSERT_NE(shot, nullptr);
  EXPECT_NE(shot.get(), smallBuffer);
  EXPECT_EQ(shot->Width(), 826);
  EXPECT_TRUE(GridMatches(*shot));
  // Sampled straight from the page: every other pixel of the control's
  // picture, as the same tables sample the snapshot's bitmap.
  std::vector<std::pair<int, int>> asked;
  // Every second column and row: 0,2,…,824 gives 413 columns and 0,2,…,642 gives 322 rows, the
  // target's size.
  auto halves = [&](int width, int height) {
    asked.emplace_back(width, height);
    TPixelTables tables;
    for (int x = 0; x < width; x += 2)
      tables.Columns.push_back(x);
    for (int y = 0; y < height; y += 2)
      tables.Rows.push_back(y);
    return std::optional<TPixelTables>(tables);
  };
  TBitmap sampled(413, 322, pf24bit);
  ASSERT_EQ(adapter.SnapshotSampled(sampled, halves), TSampledSnapshot::Drawn);
  // The tables were asked for once, at the control's 826×643 size.
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{826, 643}}));
  int wrong = 0;
  for (int y = 0; y < 322; ++y)
    for (int x = 0; x < 413; ++x)
      wrong += !std::equal(sampled.ScanLine(y) + 3 * x, sampled.ScanLine(y) + 3 * x + 3,
                           shot->ScanLine(2 * y) + 6 * x);
  EXPECT_EQ(wrong, 0);
  // Rows past the target's height, into the rows below: the page's last
  // two rows, of the same picture.
  auto halvesAndLast = [&](int width, int height) {
    std::optional<TPixelTables> tables = halves(width, height);
    // Rows 641 and 642 go past the target's 322 rows into `below`: 2·413·3 = 2478 bytes.
    tables->Rows.push_back(height - 2);
    tables->Rows.push_back(height - 1);
    return tables;
  };
  std::vector<std::uint8_t> below;
  ASSERT_EQ(adapter.SnapshotSampled(sampled, halvesAndLast, &below), TSampledSnapshot::Drawn);
  ASSERT_EQ(below.size(), std::size_t(2 * 413 * 3));
  wrong = 0;
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 413; ++x)
      wrong += !std::equal(below.begin() + (r * 413 + x) * 3, below.begin() + (r * 413 + x) * 3 + 3,
                           shot->ScanLine(641 + r) + 6 * x);
  EXPECT_EQ(wrong, 0);
  // No tables: nothing drawn, before the engine is asked for a picture.
  sampled.Canvas()->Brush()->SetColor(clGray);
  sampled.Canvas()->FillRect(TRect(0, 0, 413, 322));
  const std::vector<std::uint8_t> grey(sampled.ScanLine(0), sampled.ScanLine(0) + 413 * 3);
  // With no tables the call declines, and the grey fill is left as it was.
  EXPECT_EQ(
      adapter.SnapshotSampled(sampled, [](int, int) { return std::optional<TPixelTables>(); }),
      TSampledSnapshot::Declined);
  EXPECT_TRUE(std::equal(grey.begin(), grey.end(), sampled.ScanLine(0)));
}
