// A second start under a real X server brings the registered window and the
// program's other shown window back to the user, whatever took them away:
// the user went to another desktop, the window manager iconified them, or
// (without a window manager) another client unmapped them behind Qt's back.
// A box the program waits on comes first, to the user's desktop too. Each
// case runs again in a child process under Xvfb (with openbox where a window
// manager is wanted); the windows are read back from the X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <ostream>
#include <string>

#include "platform/forms/Forms.h"
#include "platform/forms/SingleInstance.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/forms/FormsTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/X11Session.h"

namespace {

using namespace sktest;

std::string WindowId(TForm* form) {
  return IntToStr(static_cast<unsigned long long>(form->Widget()->winId()));
}

bool Viewable(TForm* form) {
  return Run("xwininfo", {"-id", QString::fromStdString(WindowId(form))}).find("IsViewable") !=
         std::string::npos;
}

std::string Trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

/// Shown to the user: viewable, and on the desktop the user is on (where a
/// window manager keeps desktops).
bool BeforeTheUser(TForm* form, bool windowManager) {
  if (!Viewable(form)) return false;
  if (!windowManager) return true;
  const std::string current = Trimmed(Run("xdotool", {"get_desktop"}));
  return !current.empty() &&
         Trimmed(Run("xdotool", {"get_desktop_for_window",
                                 QString::fromStdString(WindowId(form))})) == current;
}

struct TAwayCase {
  const char* Name;
  bool WindowManager;
  /// The xdotool command that takes a window away ("" for the user going
  /// to the second desktop).
  const char* Away;
};

void ASecondStartBringsTheWindowsBack(const TAwayCase& c) {
  std::unique_ptr<TWindowManager> wm;
  if (c.WindowManager) {
    wm = std::make_unique<TWindowManager>();
    ASSERT_TRUE(wm->Ready);
  }
  const std::string title = std::string("Skorva Plinth X11 ") + c.Name;
  auto tool = std::make_unique<TForm>(nullptr);
  tool->SetCaption("instance tool");
  tool->SetFormStyle(TFormStyle::fsStayOnTop);
  tool->SetBounds(100, 100, 300, 120);
  auto map = std::make_unique<TForm>(nullptr);
  map->SetCaption("instance map");
  map->SetBounds(0, 0, 500, 400);
  TInstanceRegistration registration("TFSkorvaplinth", title, tool.get());
  ASSERT_TRUE(registration.Listening());
  map->Show();
  tool->Show();
  ASSERT_TRUE(RunUntil([&] {
    return BeforeTheUser(tool.get(), c.WindowManager) && BeforeTheUser(map.get(), c.WindowManager);
  }));

  if (*c.Away == 0) {
    Run("xdotool", {"set_num_desktops", "2"});
    ASSERT_TRUE(RunUntil([] { return Trimmed(Run("xdotool", {"get_num_desktops"})) == "2"; }));
    Run("xdotool", {"set_desktop", "1"});
  } else {
    for (TForm* f : {tool.get(), map.get()})
      Run("xdotool", {c.Away, QString::fromStdString(WindowId(f))});
  }
  ASSERT_TRUE(RunUntil([&] { return !Viewable(tool.get()) && !Viewable(map.get()); }));

  ASSERT_TRUE(ActivateRunningInstance("TFSkorvaplinth", title));
  EXPECT_TRUE(RunUntil(
      [&] {
        return BeforeTheUser(tool.get(), c.WindowManager) &&
               BeforeTheUser(map.get(), c.WindowManager);
      },
      60000))
      << "tool " << Viewable(tool.get()) << ", map " << Viewable(map.get());
  if (c.WindowManager) {
    // The user stays where they are: the windows came to them.
    EXPECT_EQ(Trimmed(Run("xdotool", {"get_desktop"})), *c.Away == 0 ? "1" : "0");
  }
}

void PrintTo(const TAwayCase& c, std::ostream* os) {
  *os << c.Name;
}

/// Shown on the user's desktop: the window titled `title` (xdotool's search).
bool TitledWindowBeforeTheUser(const std::string& title) {
  const std::string found =
      Run("xdotool", {"search", "--onlyvisible", "--name", QString::fromStdString("^" + title + "$")});
  if (found.empty()) return false;
  const std::string id = Trimmed(found.substr(0, found.find('\n')));
  const std::string current = Trimmed(Run("xdotool", {"get_desktop"}));
  return !current.empty() &&
         Trimmed(Run("xdotool", {"get_desktop_for_window", QString::fromStdString(id)})) == current;
}

/// A box the program waits on comes to the user on another desktop before
/// the window behind it.
void AnOpenBoxComesToTheUsersDesktop() {
  TWindowManager wm;
  ASSERT_TRUE(wm.Ready);
  const std::string title = "Skorva Plinth X11 box";
  const std::string caption = "instance box";
  auto tool = std::make_unique<TForm>(nullptr);
  tool->SetCaption("instance tool");
  tool->SetBounds(100, 100, 300, 120);
  TInstanceRegistration registration("TFSkorvaplinth", title, tool.get());
  ASSERT_TRUE(registration.Listening());
  tool->Show();
  bool shown = false, left = false, came = false;
  // Runs inside the box's own loop.
  QTimer::singleShot(0, [&] {
    auto closeBox = ScopeExit([] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    shown = RunUntil([&] { return TitledWindowBeforeTheUser(caption); }, 60000);
    if (!shown) return;
    Run("xdotool", {"set_num_desktops", "2"});
    RunUntil([] { return Trimmed(Run("xdotool", {"get_num_desktops"})) == "2"; });
    Run("xdotool", {"set_desktop", "1"});
    left = RunUntil([&] { return !TitledWindowBeforeTheUser(caption); }, 60000);
    if (!left || !ActivateRunningInstance("TFSkorvaplinth", title)) return;
    came = RunUntil([&] { return TitledWindowBeforeTheUser(caption); }, 60000);
  });
  ShowMessageBox("waiting", caption, MB_OK);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(left);
  EXPECT_TRUE(came);
  EXPECT_EQ(Trimmed(Run("xdotool", {"get_desktop"})), "1");
}

TEST(SingleInstanceX11, AnOpenBoxComesToTheUsersDesktop) {
  SK_REQUIRE_ORACLE(HaveX11Tools(true), "xvfb-run, xdotool, xwininfo, xprop or openbox",
                    "xvfb, xdotool, x11-utils and openbox");
  if (InX11Child("SingleInstanceX11.AnOpenBoxComesToTheUsersDesktop", true))
    AnOpenBoxComesToTheUsersDesktop();
}

const TAwayCase kAwayCases[] = {
    {"TheUserOnAnotherDesktop", true, ""},
    {"IconifiedByTheWindowManager", true, "windowminimize"},
    {"UnmappedByAnotherClient", false, "windowunmap"},
};

class SingleInstanceX11 : public ::testing::TestWithParam<TAwayCase> {};

TEST_P(SingleInstanceX11, ASecondStartBringsTheWindowsBack) {
  const TAwayCase& c = GetParam();
  if (c.WindowManager)
    SK_REQUIRE_ORACLE(HaveX11Tools(true), "xvfb-run, xdotool, xwininfo, xprop or openbox",
                      "xvfb, xdotool, x11-utils and openbox");
  else
    SK_REQUIRE_ORACLE(HaveX11Tools(false), "xvfb-run, xdotool, xwininfo or xprop",
                      "xvfb, xdotool and x11-utils");
  const std::string filter =
      std::string("Away/SingleInstanceX11.ASecondStartBringsTheWindowsBack/") + c.Name;
  if (InX11Child(filter.c_str(), c.WindowManager)) ASecondStartBringsTheWindowsBack(c);
}

INSTANTIATE_TEST_SUITE_P(Away, SingleInstanceX11, ::testing::ValuesIn(kAwayCases),
                         [](const ::testing::TestParamInfo<TAwayCase>& info) {
                           return std::string(info.param.Name);
                         });

} // namespace
