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

namespace {

/// Runs the events until `done` or at most `ms` milliseconds.
bool RunUntil(const std::function<bool()>& done, int ms = 10000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
  return done();
}

std::string Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished(5000);
    return {};
  }
  return p.readAllStandardOutput().toStdString();
}

bool HaveX11Tools(bool windowManager) {
  for (const char* tool : {"xvfb-run", "xdotool", "xwininfo", "xprop"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
  return !windowManager || !QStandardPaths::findExecutable("openbox").isEmpty();
}

/// Runs this test again in a child process under Xvfb; true when this is
/// the child and the test goes on here.
bool InX11Child(const char* filter, bool windowManager) {
  if (std::getenv("SK_FORMS_FOCUS_CHILD") != nullptr) return true;
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("SK_FORMS_FOCUS_CHILD", windowManager ? "wm" : "bare");
  const QString asan = env.value("ASAN_OPTIONS");
  env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(xvfbRun, {"-a", "-s", "-screen 0 1024x768x24", QCoreApplication::applicationFilePath(),
                        QString("--gtest_filter=") + filter});
  EXPECT_TRUE(child.waitForFinished(120000));
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  return false;
}

/// openbox running on the display while it lives. It is ready once it has
/// run its start-up command, which marks the root window: it announces
/// itself on the root before it takes the display's windows over, and a
/// window shown in between is never managed (nor ever focused).
class TWindowManager {
public:
  TWindowManager() {
    wm_.start(QStandardPaths::findExecutable("openbox"),
              {"--startup", "xprop -root -f _SK_WM_STARTED 8s -set _SK_WM_STARTED yes"});
    Ready = wm_.waitForStarted(10000) && RunUntil([] {
              return Run("xprop", {"-root", "_SK_WM_STARTED"}).find("\"yes\"") !=
                     std::string::npos;
            });
  }
  ~TWindowManager() {
    wm_.terminate();
    if (!wm_.waitForFinished(5000)) {
      wm_.kill();
      wm_.waitForFinished(5000);
    }
  }
  bool Ready = false;

private:
  QProcess wm_;
};

void ShowingAWindowLeavesTheKeyboard() {
  std::unique_ptr<TWindowManager> wm;
  if (std::string(std::getenv("SK_FORMS_FOCUS_CHILD")) == "wm") {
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
    EXPECT_TRUE(RunUntil([&] { return edit->Text() == typed; }, 5000))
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
  SK_REQUIRE_ORACLE(HaveX11Tools(false), "xvfb-run, xdotool, xwininfo or xprop", "xvfb, xdotool and x11-utils");
  if (InX11Child("WindowFocusX11.ShowingAWindowLeavesTheKeyboardWithoutAWindowManager", false))
    ShowingAWindowLeavesTheKeyboard();
}

TEST(WindowFocusX11, ShowingAWindowLeavesTheKeyboardUnderAWindowManager) {
  SK_REQUIRE_ORACLE(HaveX11Tools(true), "xvfb-run, xdotool, xwininfo, xprop or openbox", "xvfb, xdotool, x11-utils and openbox");
  if (InX11Child("WindowFocusX11.ShowingAWindowLeavesTheKeyboardUnderAWindowManager", true))
    ShowingAWindowLeavesTheKeyboard();
}

} // namespace
