// Input as the window system delivers it: clicks and keys enter Qt as
// window-system events (spontaneous ones), so a click gives the focus by the
// widget's focus policy and picks its widget by position, and a key goes to
// the focus of the window that holds the keyboard, or nowhere when no window
// of the program holds it.
#pragma once

#include "platform/forms/Controls.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>

namespace sktest {

/// A left click at client point (x, y) of `control`, given to its window.
inline void SystemClick(TWinControl* control, int x, int y) {
  control->HandleNeeded();
  QWidget* w = control->Widget();
  const TPoint off = control->ClientOffset();
  QWidget* top = w->window();
  const QPoint at = w->mapTo(top, QPoint(x + off.x, y + off.y));
  QTest::mouseMove(top->windowHandle(), at);
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

/// A key pressed and released where the keyboard is; false when no window
/// of the program holds it (the key is lost).
inline bool SystemKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWindow* focus = QGuiApplication::focusWindow();
  if (focus == nullptr) return false;
  QTest::keyClick(focus, key, modifiers);
  return true;
}

/// Digits typed where the keyboard is.
inline void SystemTypeDigits(const std::string& digits) {
  for (char c : digits)
    SystemKey(Qt::Key(Qt::Key_0 + (c - '0')));
}

/// True once the keyboard is at the control or inside it (the wait only
/// catches a hang: a busy machine can take many seconds).
inline bool HasKeyboard(TWinControl* control) {
  control->HandleNeeded();
  QWidget* w = control->Widget();
  return WaitUntil(
      [&] {
        auto* f = qobject_cast<QWidget*>(QGuiApplication::focusObject());
        return f != nullptr && (f == w || w->isAncestorOf(f));
      },
      60000);
}

} // namespace sktest
