// The map source picked with the mouse under a real X server, while the new
// page takes its time to load: the user's next click on the picker, made
// during the load, opens its list, and the list stays open once the page is
// there (the pick's handling moves the focus off the picker only as the pick
// is taken, not again after the load).
#include "app/UnitFearth1.h"
#include "app/UnitSkorvaplinth.h"
#include "controls/ImagePicker.h"
#include "platform/forms/ComboBox.h"
#include "tests/app/ProgramWindows.h"
#include "tests/support/Oracles.h"
#include "tests/support/X11Session.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace apptest;

/// Counts the presses that reach a widget.
struct TPressCounter : QObject {
  int presses = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) ++presses;
    return false;
  }
};

TEST(ProgramPickerX11, TheNextClickOnThePickerOpensItsListWhileThePageLoads) {
  SK_REQUIRE_ORACLE(sktest::HaveX11Tools(false), "xvfb-run, xdotool, xwininfo or xprop",
                    "xvfb, xdotool and x11-utils");
  if (!sktest::InX11Child("ProgramPickerX11.*", false)) return;
  sktest::TTempDir dir{"app-picker"};
  PrepareProgramFolder(dir);
  auto tool = std::make_unique<TFSkorvaplinth>(nullptr);
  auto fake = std::make_unique<FakeWebHost>(3, 50);
  FakeWebHost* web = fake.get();
  web->SetBounds(0, 0, 826, 643);
  auto map =
      std::make_unique<TFEarth1>(nullptr, tool.get(), ProgramCaptureLayers(), std::move(fake));
  tool->Show();
  tool->Activate();
  ASSERT_TRUE(
      sktest::RunUntil([&] { return QApplication::activeWindow() == tool->Widget(); }, 60000));

  TImagePicker* pick = tool->mapPick;
  TPressCounter counter;
  pick->Widget()->installEventFilter(&counter);
  const int h = int(pick->Perform(CB_GETITEMHEIGHT, 0, 0));
  const QPoint field = pick->Widget()->mapToGlobal(QPoint(20, 8));
  const QPoint item = pick->Widget()->mapToGlobal(QPoint(20, pick->Height() + 1 + 3 * h + h / 2));
  // Open the list (the map window's first page loads meanwhile). The page
  // is settled once no rebuild runs and none waits for the window's size:
  // on a busy machine the map window's resize comes late, and the page it
  // builds would count as one more.
  sktest::Run("xdotool",
              {"mousemove", QString::number(field.x()), QString::number(field.y()), "click", "1"});
  ASSERT_TRUE(sktest::RunUntil(
      [&] {
        return pick->DroppedDown() && !map->Capture().Schedule().InRebuild() &&
               !map->Capture().ResizePending;
      },
      60000));
  ASSERT_EQ(counter.presses, 1);
  // From now on the page is there only once the user has clicked the picker
  // again: the pick's page load lasts until then, however slow the machine.
  const std::size_t navigations = web->navigations.size();
  web->withhold = true;
  QProcess xdotool;
  bool clickedAgain = false;
  std::size_t completed = navigations;
  QTimer loads;
  loads.setInterval(20);
  QObject::connect(&loads, &QTimer::timeout, [&] {
    if (!clickedAgain)
      clickedAgain = xdotool.state() == QProcess::NotRunning && counter.presses >= 2;
    if (clickedAgain && web->navigations.size() > completed) {
      completed = web->navigations.size();
      web->Complete();
    }
  });
  loads.start();
  // Pick the fourth source; click the picker again a moment later.
  xdotool.start("xdotool", {"mousemove", QString::number(item.x()), QString::number(item.y()),
                            "click", "1", "sleep", "1", "mousemove", QString::number(field.x()),
                            QString::number(field.y()), "click", "1"});
  ASSERT_TRUE(sktest::RunUntil(
      [&] { return clickedAgain && !map->Capture().Schedule().InRebuild(); }, 60000));
  loads.stop();
  // One page for the one pick, and the list the last click opened is open.
  EXPECT_EQ(web->navigations.size(), navigations + 1);
  EXPECT_EQ(map->Capture().MapType, "VEMapStyle.Road");
  EXPECT_EQ(pick->ItemIndex(), 3);
  EXPECT_TRUE(pick->DroppedDown());
  EXPECT_TRUE(pick->Focused());
  QWidget* list = pick->ListWindow()->Widget();
  EXPECT_TRUE(list != nullptr && list->isVisible());
  map.reset();
  tool.reset();
  SetExeNameForTests("");
}

} // namespace
