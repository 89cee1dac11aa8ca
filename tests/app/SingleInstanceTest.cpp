// The single-instance guard within one process: the first guard registers
// its window, a second one finds it, brings the window back and halts.
#include "app/SingleInstance.h"

#include "platform/forms/Forms.h"
#include "platform/forms/SingleInstance.h"
#include "platform/forms/Windows.h"
#include "platform/rtl/Strings.h"
#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalServer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

/// A second start's guard within this process: the exit code it halts with
/// (-1 when it does not halt).
int SecondStartExitCode(const std::string& title) {
  auto second = std::make_unique<TForm>(nullptr);
  try {
    new TSingleInstance(second.get(), TSingleInstance::kClassName, title);
  } catch (const EHalt& halt) {
    return halt.ExitCode();
  }
  return -1;
}

TEST(SingleInstance, ASecondStartRaisesTheFirstAndHalts) {
  // An identity of this test's own, so that a running program is not disturbed.
  const std::string title = "Skorva Plinth test " + IntToStr(::getpid());
  auto first = std::make_unique<TForm>(nullptr);
  first->SetBounds(10, 10, 200, 100);
  auto* guard = new TSingleInstance(first.get(), TSingleInstance::kClassName, title);
  EXPECT_TRUE(guard->Registered());
  first->Show();
  first->SetWindowState(TWindowState::wsMinimized);

  EXPECT_EQ(SecondStartExitCode(title), 0);
  EXPECT_TRUE(
      sktest::WaitUntil([&] { return first->WindowState() == TWindowState::wsNormal; }, 30000));
  first->Hide();
}

TEST(SingleInstance, AWindowIconifiedByTheWindowManagerIsRestored) {
  // A window manager iconifies the window itself: the form's own state
  // stays normal while its window is iconic.
  const std::string title = "Skorva Plinth iconified " + IntToStr(::getpid());
  auto first = std::make_unique<TForm>(nullptr);
  first->SetBounds(10, 10, 200, 100);
  new TSingleInstance(first.get(), TSingleInstance::kClassName, title);
  first->Show();
  first->Widget()->showMinimized();
  ASSERT_TRUE(first->Widget()->isMinimized());
  ASSERT_EQ(first->WindowState(), TWindowState::wsNormal);

  auto second = std::make_unique<TForm>(nullptr);
  int exitCode = -1;
  try {
    new TSingleInstance(second.get(), TSingleInstance::kClassName, title);
  } catch (const EHalt& halt) {
    exitCode = halt.ExitCode();
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(sktest::WaitUntil([&] { return !first->Widget()->isMinimized(); }, 30000));
  EXPECT_EQ(first->WindowState(), TWindowState::wsNormal);
  EXPECT_TRUE(first->Widget()->isVisible());
  first->Hide();
}

TEST(SingleInstance, AnOpenBoxComesForwardBeforeItsWindow) {
  const std::string title = "Skorva Plinth box " + IntToStr(::getpid());
  auto first = std::make_unique<TForm>(nullptr);
  first->SetBounds(10, 10, 200, 100);
  new TSingleInstance(first.get(), TSingleInstance::kClassName, title);
  first->Show();
  first->SetWindowState(TWindowState::wsMinimized);
  auto other = std::make_unique<TForm>(nullptr); // a window above the box
  other->SetBounds(20, 20, 200, 100);

  const std::string caption = "Box of " + title;
  auto topWindowText = [] {
    std::string text;
    EnumWindows([&](HWND h) {
      text = GetWindowText(h);
      return false;
    });
    return text;
  };
  bool boxOnTop = false;
  TWindowState stateMeanwhile = TWindowState::wsNormal;
  const TDialogAnswerer previous = CurrentDialogAnswerer();
  SetDialogAnswerer([&](const TDialogRequest&) {
    other->Show();
    other->BringToFront();
    auto second = std::make_unique<TForm>(nullptr);
    try {
      new TSingleInstance(second.get(), TSingleInstance::kClassName, title);
    } catch (const EHalt&) {
    }
    boxOnTop = sktest::WaitUntil([&] { return topWindowText() == caption; }, 60000);
    stateMeanwhile = first->WindowState();
    return IDOK;
  });
  ShowMessageBox("waiting", caption, MB_OK);
  SetDialogAnswerer(previous);
  EXPECT_TRUE(boxOnTop);
  // The window behind the box stays as it was until the box is answered.
  EXPECT_EQ(stateMeanwhile, TWindowState::wsMinimized);
  other->Hide();
  first->Hide();
}

TEST(SingleInstance, EverySecondStartRestoresEveryWindowOfTheFirst) {
  const std::string title = "Skorva Plinth all " + IntToStr(::getpid());
  auto tool = std::make_unique<TForm>(nullptr);
  tool->SetBounds(10, 10, 200, 100);
  new TSingleInstance(tool.get(), TSingleInstance::kClassName, title);
  auto map = std::make_unique<TForm>(nullptr);
  map->SetBounds(40, 40, 300, 200);
  auto closed = std::make_unique<TForm>(nullptr); // hidden by the program: stays so
  closed->SetBounds(60, 60, 100, 100);
  tool->Show();
  map->Show();
  closed->Show();
  closed->Hide();

  auto onScreen = [](TForm* f) {
    QWidget* w = f->Widget();
    return w->isVisible() && !w->isMinimized() && f->WindowState() == TWindowState::wsNormal;
  };
  struct TRow {
    const char* How;
    std::function<void(TForm*)> Away;
  };
  const TRow rows[] = {
      {"minimised by the program", [](TForm* f) { f->SetWindowState(TWindowState::wsMinimized); }},
      {"iconified by a window manager", [](TForm* f) { f->Widget()->showMinimized(); }},
      {"unmapped", [](TForm* f) { f->Widget()->hide(); }},
  };
  for (const TRow& toolRow : rows)
    for (const TRow& mapRow : rows)
      for (int round = 0; round < 2; ++round) {
        const std::string what = std::string("tool ") + toolRow.How + ", map " + mapRow.How;
        toolRow.Away(tool.get());
        mapRow.Away(map.get());
        ASSERT_FALSE(onScreen(tool.get())) << what;
        ASSERT_FALSE(onScreen(map.get())) << what;
        EXPECT_EQ(SecondStartExitCode(title), 0) << what;
        EXPECT_TRUE(sktest::WaitUntil(
            [&] { return onScreen(tool.get()) && onScreen(map.get()); }, 60000))
            << what << ", round " << round;
        EXPECT_FALSE(closed->Widget()->isVisible()) << what;
      }
  closed.reset();
  map->Hide();
  tool->Hide();
}

TEST(SingleInstance, AnotherTestRunOnTheMachineIsNotARunningInstance) {
  // The tests of the program's windows use its own identity. Another run of
  // them listens under that identity in the temporary folder both runs were
  // started with; this run's guard must not find it (it would halt here).
  std::string socketName;
  {
    TInstanceRegistration probe(TSingleInstance::kClassName, TSingleInstance::kTitle, nullptr);
    socketName = std::filesystem::path(probe.SocketPath()).filename().string();
  }
  const char* shared = std::getenv("SK_SHARED_TMPDIR");
  const char* inherited = std::getenv("TMPDIR");
  const std::string sharedFolder = shared ? shared : inherited && *inherited ? inherited : "/tmp";
  // Listening there, or finding the name already taken (by another run, or
  // left by one that died): either way another copy seems to be there.
  const QString otherPath = QString::fromStdString(sharedFolder + "/" + socketName);
  QLocalServer otherRun;
  if (!otherRun.listen(otherPath)) {
    ASSERT_TRUE(QFileInfo::exists(otherPath)) << otherRun.errorString().toStdString();
  }

  auto form = std::make_unique<TForm>(nullptr);
  TSingleInstance* guard = nullptr;
  EXPECT_NO_THROW(guard = new TSingleInstance(form.get()));
  EXPECT_TRUE(guard != nullptr && guard->Registered());
}

TEST(SingleInstance, TheFirstStartRegisters) {
  const std::string title = "Skorva Plinth alone " + IntToStr(::getpid());
  auto form = std::make_unique<TForm>(nullptr);
  auto* guard = new TSingleInstance(form.get(), TSingleInstance::kClassName, title);
  EXPECT_TRUE(guard->Registered());
  EXPECT_EQ(form->FindComponent("SingleInstance1"), guard);
}

} // namespace
