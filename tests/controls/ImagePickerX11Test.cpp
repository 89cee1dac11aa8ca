// The image picker's list under a real X server, with and without a window
// manager: opened by a click that xdotool gives the X server, closed with
// Escape and opened again, it shows its images and captions each time. The
// list's pixels are read back from the X server, so what is compared is
// what the user sees.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <set>
#include <string>

#include "AppDefinitions.h"
#include "ControlsTestSupport.h"
#include "controls/ImagePicker.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Loading.h"
#include "tests/support/Oracles.h"
#include "tests/support/X11Session.h"

namespace {

using namespace sktest;

/// The list window's pixels as the X server holds them.
QImage ShownList(TComboListWindow* list) {
  QWidget* w = list->Widget();
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

/// The number of distinct colours inside the frame: a list drawn with its
/// images and captions has many, an empty box one.
std::size_t Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 1; y + 1 < image.height(); ++y)
    for (int x = 1; x + 1 < image.width(); ++x)
      seen.insert(image.pixel(x, y) & 0xFFFFFFu);
  return seen.size();
}

/// A click of the X server's pointer at the control's client point (the
/// server takes the move before the click; a synchronised move would wait
/// for a motion that never comes when the pointer is there already).
void XClick(TWinControl* control, int x, int y) {
  const QPoint at = control->Widget()->mapToGlobal(QPoint(x, y));
  Run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

/// What the list's own buffer holds, as far as the X server shows it
/// inside the list window's one-pixel border.
QImage DrawnList(TComboListWindow* list) {
  const QImage drawn = list->BackBuffer()->convertToFormat(QImage::Format_RGB32);
  return drawn.copy(0, 0, drawn.width() - 2, drawn.height() - 2);
}

QImage Inside(const QImage& shown) {
  return shown.copy(1, 1, shown.width() - 2, shown.height() - 2);
}

/// The picker on a host window; `likeTheProgram`: the host stays on top of
/// a plain window, as the tool window stays above the map, and the first
/// click is what gives it the keyboard.
void TheListIsDrawnAtEveryOpen(bool likeTheProgram) {
  std::unique_ptr<TWindowManager> wm;
  if (X11ChildKind() == "wm") {
    wm = std::make_unique<TWindowManager>();
    ASSERT_TRUE(wm->Ready);
  }
  std::unique_ptr<TForm> map;
  if (likeTheProgram) {
    map = std::make_unique<TForm>(nullptr);
    map->SetCaption("picker map");
    map->SetBounds(0, 0, 700, 500);
    map->Show();
  }
  THostForm host(340, 220, clWhite);
  host.form->SetCaption("picker host");
  if (likeTheProgram) host.form->SetFormStyle(TFormStyle::fsStayOnTop);
  ReadDefinition(host.form, kPickerDefinition);
  auto* picker = dynamic_cast<TImagePicker*>(host.form->FindComponent("mapPick"));
  ASSERT_NE(picker, nullptr);
  auto* images = new TImageList(host.form);
  images->SetWidth(16);
  images->SetHeight(16);
  for (TColor c : {clRed, clLime, clBlue}) {
    auto b = FilledBitmap(16, 16, c);
    images->Add(b.get(), nullptr);
  }
  picker->SetImages(images);
  for (int i = 0; i < 9; ++i)
    picker->AddItem(i / 3, kPickerCaptions[i]);
  picker->RebuildListStrings();
  picker->SetItemIndex(0);
  host.Show();
  QWindow* hostWindow = host.form->Widget()->windowHandle();
  ASSERT_TRUE(RunUntil([&] { return hostWindow->isExposed(); }));
  if (!likeTheProgram) {
    // The host takes the keyboard (a window manager that has just started
    // may drop the first request).
    bool focused = false;
    for (int attempt = 0; attempt < 60 && !focused; ++attempt) {
      host.form->Activate();
      picker->SetFocus();
      focused = RunUntil([&] { return QGuiApplication::focusWindow() == hostWindow; }, 2000);
    }
    ASSERT_TRUE(focused);
  }

  QImage first;
  for (int open = 0; open < 3; ++open) {
    XClick(picker, picker->Width() - 8, picker->Height() / 2);
    ASSERT_TRUE(RunUntil([&] {
      return picker->DroppedDown() && picker->ListWindow()->Widget()->isVisible();
    })) << "open "
        << open;
    TComboListWindow* list = picker->ListWindow();
    // The map window comes up anew while the list is open (as the
    // program's map window does): the host that stays on top is raised
    // above it, and the list must stay above the host.
    if (map) {
      map->Hide();
      map->Show();
      QWindow* mapWindow = map->Widget()->windowHandle();
      ASSERT_TRUE(RunUntil([&] { return mapWindow->isExposed(); })) << "open " << open;
      // What the exposure set going has run once this later call runs.
      bool settled = false;
      QTimer::singleShot(0, [&] { settled = true; });
      ASSERT_TRUE(RunUntil([&] { return settled; })) << "open " << open;
    }
    // The list drew its images and captions (many colours, not one), and
    // the X server shows them: over every other window, as drawn the first
    // time (the same item is selected).
    QImage shown;
    EXPECT_TRUE(RunUntil([&] {
      shown = ShownList(list);
      return Colours(DrawnList(list)) > 4 && Inside(shown) == DrawnList(list) &&
             (open == 0 || shown == first);
    })) << "open "
        << open << ": colours drawn " << Colours(DrawnList(list)) << ", shown " << Colours(shown)
        << ", shown as drawn " << (Inside(shown) == DrawnList(list));
    if (open == 0) first = shown;
    // Closed with Escape where the keyboard is, or by a click on the button.
    if (QGuiApplication::focusWindow() == hostWindow)
      Run("xdotool", {"key", "Escape"});
    else
      XClick(picker, picker->Width() - 8, picker->Height() / 2);
    ASSERT_TRUE(RunUntil([&] { return !picker->DroppedDown() && !list->Widget()->isVisible(); }))
        << "open " << open;
  }
}

struct TX11Case {
  const char* name;
  bool windowManager;
  bool likeTheProgram;
};

class ImagePickerX11 : public ::testing::TestWithParam<TX11Case> {};

TEST_P(ImagePickerX11, TheListIsDrawnAtEveryOpen) {
  const TX11Case& c = GetParam();
  SK_REQUIRE_ORACLE(HaveX11Tools(c.windowManager), "xvfb-run, xdotool, xwininfo, xprop or openbox",
                    "xvfb, xdotool, x11-utils and openbox");
  const std::string filter =
      std::string("Pickers/ImagePickerX11.TheListIsDrawnAtEveryOpen/") + c.name;
  if (InX11Child(filter.c_str(), c.windowManager)) TheListIsDrawnAtEveryOpen(c.likeTheProgram);
}

INSTANTIATE_TEST_SUITE_P(
    Pickers, ImagePickerX11,
    ::testing::Values(TX11Case{"Bare", false, false}, TX11Case{"UnderAWindowManager", true, false},
                      TX11Case{"BareOverAMapWindow", false, true},
                      TX11Case{"UnderAWindowManagerOverAMapWindow", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
