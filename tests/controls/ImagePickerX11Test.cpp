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
#include <QWidget>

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

void TheListIsDrawnAtEveryOpen() {
  std::unique_ptr<TWindowManager> wm;
  if (X11ChildKind() == "wm") {
    wm = std::make_unique<TWindowManager>();
    ASSERT_TRUE(wm->Ready);
  }
  THostForm host(340, 220, clWhite);
  host.form->SetCaption("picker host");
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
  // The host takes the keyboard, so that Escape reaches the picker (a
  // window manager that has just started may drop the first request).
  bool focused = false;
  for (int attempt = 0; attempt < 60 && !focused; ++attempt) {
    host.form->Activate();
    picker->SetFocus();
    focused = RunUntil(
        [&] { return QGuiApplication::focusWindow() == host.form->Widget()->windowHandle(); },
        2000);
  }
  ASSERT_TRUE(focused);

  QImage first;
  for (int open = 0; open < 3; ++open) {
    XClick(picker, picker->Width() - 8, picker->Height() / 2);
    ASSERT_TRUE(RunUntil([&] {
      return picker->DroppedDown() && picker->ListWindow()->Widget()->isVisible();
    })) << "open "
        << open;
    TComboListWindow* list = picker->ListWindow();
    QImage shown;
    if (open == 0) {
      // Drawn: the images and captions give the box many colours.
      EXPECT_TRUE(RunUntil([&] {
        shown = ShownList(list);
        return Colours(shown) > 4;
      })) << "colours: "
          << Colours(shown);
      first = shown;
    } else {
      // Drawn as the first time (the same item is selected).
      EXPECT_TRUE(RunUntil([&] {
        shown = ShownList(list);
        return shown == first;
      })) << "open "
          << open << ", colours " << Colours(shown) << " against " << Colours(first);
    }
    Run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(RunUntil([&] { return !picker->DroppedDown() && !list->Widget()->isVisible(); }))
        << "open " << open;
  }
}

TEST(ImagePickerX11, TheListIsDrawnAtEveryOpenWithoutAWindowManager) {
  SK_REQUIRE_ORACLE(HaveX11Tools(false), "xvfb-run, xdotool, xwininfo or xprop",
                    "xvfb, xdotool and x11-utils");
  if (InX11Child("ImagePickerX11.TheListIsDrawnAtEveryOpenWithoutAWindowManager", false))
    TheListIsDrawnAtEveryOpen();
}

TEST(ImagePickerX11, TheListIsDrawnAtEveryOpenUnderAWindowManager) {
  SK_REQUIRE_ORACLE(HaveX11Tools(true), "xvfb-run, xdotool, xwininfo, xprop or openbox",
                    "xvfb, xdotool, x11-utils and openbox");
  if (InX11Child("ImagePickerX11.TheListIsDrawnAtEveryOpenUnderAWindowManager", true))
    TheListIsDrawnAtEveryOpen();
}

} // namespace
