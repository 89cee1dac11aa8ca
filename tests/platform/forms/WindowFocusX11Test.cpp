// Showing a window under a real X server, with and without a window manager:
// it comes forward (above the others, below the windows that stay on top)
// and leaves the keyboard with the window the user types in. The keys are
// typed by xdotool, so they go where the X server sends them. Each case runs
// again in a child process under Xvfb (and, for the second, openbox).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "tests/platform/forms/FormsTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/X11Session.h"

namespace {

using namespace sktest;

void ShowingAWindowLeavesTheKeyboard() {
  std::unique_ptr<TWindowManager> wm;
  if (std::string(std::getenv("SK_X11_CHILD")) == "wm") {
    wm = std::make_unique<TWindowManager>();
    ASSERT_TRUE(wm->Ready);
  }
  auto* tool = new TForm(nullptr);
  tool->SetCaption("focus tool");
  tool->SetFormStyle(TFormStyle::fsStayOnTop);
  tool->SetBounds(100, 100, 300, 120);
  auto* edit = new TEdit(tool);
  edit->SetParent(tool);
  edit->SetBounds(10, 10, 200, 24);
  auto* map = new TForm(nullptr);
  map->SetCaption("focus map");
  map->SetBounds(0, 0, 500, 400);

  // The tool window takes the keyboard as the program says. A window
  // manager that has just started may still be taking over the display and
  // drop the first request, so it is asked again until it answers (a limit
  // that only catches a hang).
  QWindow* toolWindow = nullptr;
  bool focused = false;
  for (int attempt = 0; attempt < 60 && !focused; ++attempt) {
    tool->Activate();
    edit->SetFocus();
    toolWindow = tool->Widget()->windowHandle();
    focused = RunUntil([&] { return QGuiApplication::focusWindow() == toolWindow; }, 2000);
  }
  ASSERT_TRUE(focused);
  // Typed keys reach the edit ...
  Run("xdotool", {"type", "--delay", "20", "12"});
  ASSERT_TRUE(RunUntil([&] { return edit->Text() == "12"; })) << edit->Text();
  // ... and still do after the other window is shown and shown again.
  for (int round = 0; round < 2; ++round) {
    map->Show();
    QWindow* mapWindow = map->Widget()->windowHandle();
    ASSERT_TRUE(RunUntil([&] { return mapWindow->isExposed(); })) << round;
    const std::string typed = round == 0 ? "123" : "1234";
    Run("xdotool", {"type", "--delay", "20", typed.substr(typed.size() - 1).c_str()});
    EXPECT_TRUE(RunUntil([&] { return edit->Text() == typed; }))
        << round << ": " << edit->Text();
    EXPECT_EQ(QGuiApplication::focusWindow(), toolWindow) << round;
  }
  // Without a window manager, the window that stays on top is still the
  // topmost: xwininfo lists the root's children from the top.
  if (!wm) {
    const std::string tree = Run("xwininfo", {"-root", "-children"});
    const std::size_t toolAt = tree.find("\"focus tool\"");
    const std::size_t mapAt = tree.find("\"focus map\"");
    ASSERT_NE(toolAt, std::string::npos) << tree;
    ASSERT_NE(mapAt, std::string::npos) << tree;
    EXPECT_LT(toolAt, mapAt) << tree;
  }
  delete map;
  delete tool;
}

TEST(WindowFocusX11, ShowingAWindowLeavesTheKeyboardWithoutAWindowManager) {
  SK_REQUIRE_ORACLE(HaveX11Tools(false), "xvfb-run, xdotool, xwininfo or xprop",
                    "xvfb, xdotool and x11-utils");
  if (InX11Child("WindowFocusX11.ShowingAWindowLeavesTheKeyboardWithoutAWindowManager", false))
    ShowingAWindowLeavesTheKeyboard();
}

TEST(WindowFocusX11, ShowingAWindowLeavesTheKeyboardUnderAWindowManager) {
  SK_REQUIRE_ORACLE(HaveX11Tools(true), "xvfb-run, xdotool, xwininfo, xprop or openbox",
                    "xvfb, xdotool, x11-utils and openbox");
  if (InX11Child("WindowFocusX11.ShowingAWindowLeavesTheKeyboardUnderAWindowManager", true))
    ShowingAWindowLeavesTheKeyboard();
}

} // namespace
