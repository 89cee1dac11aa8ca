// Windows brought to the user through the window manager of an X display.
//
// A window on another desktop, or iconified by the window manager, is
// unmapped by the manager while Qt still believes it shown: Qt neither maps
// it again nor asks for its activation then. The program maps it itself and
// asks the manager, as a pager does for the user (source indication 2), to
// move it to the user's current desktop (_NET_WM_DESKTOP) and to activate
// it (_NET_ACTIVE_WINDOW, with a current server time). The move comes
// first: a manager may refuse to activate a window of another desktop on
// such a request and only mark it as wanting attention. The current time
// comes from the X server: a property of the window is touched and the time
// of the change is read from its notification.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

#include "platform/forms/WindowTable.h"

namespace {

#if QT_CONFIG(xcb)

xcb_connection_t* X11Connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

/// The 32-bit values of a property of `type` (at most `limit` of them).
std::vector<uint32_t> PropertyValues(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, uint32_t limit) {
  std::vector<uint32_t> values;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, limit), nullptr);
  if (reply == nullptr) return values;
  if (reply->type == type && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window) {
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (reply == nullptr) return XCB_WINDOW_NONE;
  const xcb_window_t root = reply->root;
  std::free(reply);
  return root;
}

/// What the window manager running on the screen of `root` supports (none
/// without one): the window it names as its own names itself back (a name
/// left behind by a manager that ended does not).
std::vector<uint32_t> ManagerSupports(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t check = InternAtom(c, "_NET_SUPPORTING_WM_CHECK");
  const xcb_atom_t supported = InternAtom(c, "_NET_SUPPORTED");
  if (check == XCB_ATOM_NONE || supported == XCB_ATOM_NONE) return {};
  const std::vector<uint32_t> named = PropertyValues(c, root, check, XCB_ATOM_WINDOW, 1);
  if (named.empty() || named[0] == XCB_WINDOW_NONE) return {};
  const std::vector<uint32_t> self = PropertyValues(c, named[0], check, XCB_ATOM_WINDOW, 1);
  if (self.empty() || self[0] != named[0]) return {};
  return PropertyValues(c, root, supported, XCB_ATOM_ATOM, 4096);
}

bool Supports(const std::vector<uint32_t>& supported, xcb_atom_t atom) {
  return atom != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), atom) != supported.end();
}

/// The desktop a window is on, or the user's current desktop for the root
/// (-1 when not known; 0xFFFFFFFF is every desktop).
int64_t DesktopOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  const std::vector<uint32_t> desktop = PropertyValues(c, window, property, XCB_ATOM_CARDINAL, 1);
  return desktop.empty() ? -1 : int64_t(desktop[0]);
}

xcb_window_t NativeWindow(QWidget* w) {
  QWindow* handle = w->windowHandle();
  return handle != nullptr ? static_cast<xcb_window_t>(handle->winId()) : xcb_window_t(XCB_WINDOW_NONE);
}

/// Waits for the notification of a change of `property` on `window` and
/// hands its time on, once; it goes with the widget that owns it.
class TServerTimeWait final : public QObject, public QAbstractNativeEventFilter {
public:
  TServerTimeWait(QWidget* owner, xcb_window_t window, xcb_atom_t property,
                  std::function<void(xcb_timestamp_t)> then)
      : QObject(owner), window_(window), property_(property), then_(std::move(then)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (done_ || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->window != window_ || change->atom != property_) return false;
    done_ = true;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    then_(change->time);
    deleteLater();
    return true;
  }

private:
  xcb_window_t window_;
  xcb_atom_t property_;
  std::function<void(xcb_timestamp_t)> then_;
  bool done_ = false;
};

/// A request of the user (source indication 2) about `window` to the
/// window manager of `root`.
void SendRequest(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                 uint32_t first, uint32_t second) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = first;
  event.data.data32[1] = second;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
}

constexpr uint32_t kFromTheUser = 2;
constexpr uint32_t kEveryDesktop = 0xFFFFFFFFu;

/// Moves each window to the user's current desktop (where the manager
/// supports desktops) and activates it, in order: the last ends active.
void MoveAndActivate(xcb_connection_t* c, xcb_window_t root, const std::vector<xcb_window_t>& windows,
                     xcb_timestamp_t time) {
  const std::vector<uint32_t> supported = ManagerSupports(c, root);
  const xcb_atom_t activeWindow = InternAtom(c, "_NET_ACTIVE_WINDOW");
  const xcb_atom_t wmDesktop = InternAtom(c, "_NET_WM_DESKTOP");
  const xcb_atom_t currentDesktop = InternAtom(c, "_NET_CURRENT_DESKTOP");
  if (!Supports(supported, activeWindow)) return;
  const int64_t current = Supports(supported, wmDesktop) && Supports(supported, currentDesktop)
                              ? DesktopOf(c, root, currentDesktop)
                              : -1;
  for (xcb_window_t window : windows) {
    const int64_t desktop = current >= 0 ? DesktopOf(c, window, wmDesktop) : -1;
    if (desktop >= 0 && desktop != current && desktop != kEveryDesktop)
      SendRequest(c, root, window, wmDesktop, uint32_t(current), kFromTheUser);
    SendRequest(c, root, window, activeWindow, kFromTheUser, time);
  }
  xcb_flush(c);
}

#endif

} // namespace

namespace forms_detail {

void BringToUserThroughWindowManager(const std::vector<QWidget*>& windows) {
#if QT_CONFIG(xcb)
  xcb_connection_t* c = X11Connection();
  if (c == nullptr || xcb_connection_has_error(c)) return;
  std::vector<QPointer<QWidget>> shown;
  for (QWidget* w : windows)
    if (w != nullptr && w->isWindow() && w->isVisible() && NativeWindow(w) != XCB_WINDOW_NONE) {
      // Mapped whatever Qt believes: a window the manager iconified comes
      // back; one already mapped (or kept on another desktop) is left as
      // it is, by the server or by the manager.
      xcb_map_window(c, NativeWindow(w));
      shown.emplace_back(w);
    }
  xcb_flush(c);
  if (shown.empty()) return;
  const xcb_window_t last = NativeWindow(shown.back());
  const xcb_window_t root = RootOf(c, last);
  if (root == XCB_WINDOW_NONE || !Supports(ManagerSupports(c, root), InternAtom(c, "_NET_ACTIVE_WINDOW")))
    return;
  const xcb_atom_t stamp = InternAtom(c, "_SKORVAPLINTH_TIME");
  if (stamp == XCB_ATOM_NONE) return;
  new TServerTimeWait(shown.back(), last, stamp, [c, root, stamp, last, shown](xcb_timestamp_t time) {
    xcb_delete_property(c, last, stamp);
    std::vector<xcb_window_t> windows;
    for (const QPointer<QWidget>& w : shown)
      if (w != nullptr && w->isVisible() && NativeWindow(w) != XCB_WINDOW_NONE)
        windows.push_back(NativeWindow(w));
    MoveAndActivate(c, root, windows, time);
  });
  xcb_change_property(c, XCB_PROP_MODE_APPEND, last, stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
  xcb_flush(c);
#else
  (void)windows;
#endif
}

} // namespace forms_detail
