// TWinControl (window, widget, back buffer, children, alignment, keys, the
// routing of focus changes and dialog keys), TCustomControl and
// TGraphicControl.
#include <QApplication>
#include <QPainter>
#include <algorithm>

#include "platform/forms/Docking.h"
#include "platform/forms/Forms.h"
#include "platform/forms/WindowTable.h"
#include "platform/graphics/GdiGuards.h"
#include "platform/rtl/ScopeGuard.h"

using namespace forms_detail;

namespace forms_detail {
void LayoutScrollBars(TWinControl* control);
/// The class library's focus messages for a move of the focus from
/// `previous` to `now`: CM_EXIT to the containers left, CM_ENTER to the
/// containers entered and the control, then CM_FOCUSCHANGED to the form,
/// which passes it to every control.
void RouteFocusChange(TForm* form, TWinControl* previous, TWinControl* now);
/// A navigation key the focused control does not want goes to its form as
/// CM_DIALOGKEY; true when a control took it.
bool OfferDialogKey(TWinControl* control, Word key, LPARAM keyData);
/// A character the focused control does not want, or any typed with Alt,
/// goes to its form as CM_DIALOGCHAR (accelerators); true when a control
/// took it.
bool OfferDialogChar(TWinControl* control, WPARAM character, LPARAM keyData);

// Gives null for a null control, so callers may pass a control they have not checked; otherwise it
// returns whatever the control reports as its back-buffer data.
TBackBuffer* BufferOf(TWinControl* control) {
  return control ? control->BackBufferData() : nullptr;
}
} // namespace forms_detail

namespace {
// Pixels reserved for each scroll bar in NonClientSize: WS_VSCROLL takes 16 from the client width,
// and WS_HSCROLL takes 16 from the client height.
constexpr int kScrollBarSize = 16;
}

// ---------------------------------------------------------------------------
// Construction and destruction

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// Destroying() is called before anything is torn down; later steps here and in the methods they
// call test IsDestroying() to skip work such as realigning, reparenting widgets or routing focus.
TWinControl::~TWinControl() {
  Destroying();
  // Controls docked here are no longer.
  for (TControl* client : dockClients_)
    client->hostDockSite_ = nullptr;
  dockClients_.clear();
  // The form must not keep this control as its focused or active control once it is freed; a form
  // being destroyed skips this, since then f is this.
  if (TForm* f = GetParentForm(this); f != nullptr && f != this) {
    if (f->FocusedControl() == this) f->SetFocusedControl(nullptr);
    if (f->ActiveControl() == this) f->SetActiveControl(nullptr);
  }
  // Child controls go first, while this window still exists.
  while (!controls_.empty()) {
    // Children go from the back, so each RemoveControl erases the last element. Removing before
    // delete also clears the child's parent_, so the child's own destructor does not reach back
    // into this list.
    TControl* last = controls_.back();
    RemoveControl(last);
    delete last;
  }
  // The window goes only after every child is gone. handle_ is zeroed so nothing later in
  // destruction sees a destroyed handle.
  if (handle_ != 0) DestroyWindow(handle_);
  handle_ = 0;
  ReleaseWidget(widget_);
  widget_ = nullptr;
}

// ---------------------------------------------------------------------------
// The window

HWND TWinControl::Handle() {
  // The window is created on demand, so a caller gets a live handle, or 0 while the control is
  // being destroyed.
  HandleNeeded();
  return handle_;
}

// A control being destroyed never gets a window again (Handle() is 0 then):
// events Qt still sends to its widget while it goes must not bring it back.
void TWinControl::HandleNeeded() {
  if (handle_ != 0 || IsDestroying()) return;
  // Parents are created first so CreateParams finds a parent handle for WndParent. The parent's
  // CreateHandle also creates this control through createChildHandles, which is why handle_ is
  // tested again before CreateHandle.
  if (parent_ != nullptr) parent_->HandleNeeded();
  if (handle_ == 0) CreateHandle();
}

void TWinControl::CreateHandle() {
  // Creates this window before its children, so each child's CreateParams sees this handle as its
  // parent; it does nothing if a window already exists.
  if (handle_ != 0 || IsDestroying()) return;
  CreateWnd();
  createChildHandles();
}

// Only windowed children without a window are created. Each one in turn creates its own children,
// so one call builds the whole subtree in list order.
void TWinControl::createChildHandles() {
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->handle_ == 0) w->CreateHandle();
}

// Maps the control's properties to window styles. A single border becomes a sunken client edge
// with Ctl3D and a line border without it, which BorderWidth turns into 2 or 1 pixels.
void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = text_;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (visible_) p.Style |= WS_VISIBLE;
  if (!enabled_) p.Style |= WS_DISABLED;
  if (tabStop_) p.Style |= WS_TABSTOP;
  if (borderStyle_ == TBorderStyle::bsSingle) {
    if (ctl3D_)
      p.ExStyle |= WS_EX_CLIENTEDGE;
    else
      p.Style |= WS_BORDER;
  }
  p.X = left_;
  p.Y = top_;
  p.Width = width_;
  p.Height = height_;
  // 0 when the parent has no window yet; InsertControl later updates the child's parent in the
  // window table once both windows exist.
  p.WndParent = (parent_ != nullptr && parent_->HandleAllocated()) ? parent_->handle_ : 0;
  p.ClassStyle = classStyle_;
  // Double-clicks are reported only when csDoubleClicks is in the control style; otherwise
  // CS_DBLCLKS is removed from the class style.
  if (!controlStyle_.Contains(TControlStyleItem::csDoubleClicks)) p.ClassStyle &= ~CS_DBLCLKS;
  p.WinClassName = ClassName();
}

QWidget* TWinControl::CreateWidget(QWidget* parent) {
  return NewBufferWidget(parent, this);
}

// Routes an inner widget's events to this control as well; null is ignored.
void TWinControl::AttachInputWidget(QWidget* inner) {
  if (inner != nullptr) AttachEventFilter(inner, this);
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  style_ = p.Style;
  exStyle_ = p.ExStyle;
  // Keeps every earlier class-style bit except CS_DBLCLKS and takes CS_DBLCLKS only from the new
  // parameters. As a result, a change to csDoubleClicks shows up in the next window created.
  classStyle_ = p.ClassStyle | (classStyle_ & ~std::uint32_t(CS_DBLCLKS));
  QWidget* parentWidget = parent_ != nullptr ? parent_->widget_ : nullptr;
  // The widget outlives a recreated window: it is made once and only reparented when the control
  // has moved to another parent.
  if (widget_ == nullptr) {
    widget_ = CreateWidget(parentWidget);
    AttachEventFilter(widget_, this);
  } else if (widget_->parentWidget() != parentWidget) {
    widget_->setParent(parentWidget);
  }
  // Each message is wrapped in a TMessage and run through WindowProc under Guarded; the procedure
  // returns whatever Result the handlers left.
  LONG_PTR proc = MakeWndProc([this](HWND, UINT msg, WPARAM w, LPARAM l) {
    TMessage m{msg, w, l, 0};
    Guarded([&] { WindowProc(m); });
    return m.Result;
  });
  TWindowRecord& rec = NewRecord(p.WinClassName, this, proc);
  rec.style = p.Style;
  rec.exStyle = p.ExStyle;
  rec.parent = p.WndParent;
  rec.text = p.Caption;
  handle_ = rec.handle;
  // A scroll bar is marked present exactly when its style bit is set; SyncScrollBar then brings
  // each bar of the widget in line with the record.
  rec.bars[SB_HORZ].present = (p.Style & WS_HSCROLL) != 0;
  rec.bars[SB_VERT].present = (p.Style & WS_VSCROLL) != 0;
  for (int bar : {SB_HORZ, SB_VERT})
    SyncScrollBar(this, bar, rec.bars[bar]);
  // Buffer and geometry are set before the widget is shown, so the first paint covers the whole
  // client area.
  resizeBuffer();
  updateWidgetGeometry();
  // Only a child follows visible_ here; a top-level widget's visibility is not changed by
  // CreateWnd.
  if (parent_ != nullptr) widget_->setVisible(visible_);
  widget_->setEnabled(enabled_);
  // The whole window is invalidated with erase, so the first WM_PAINT draws everything.
  InvalidateRect(handle_, nullptr, true);
}

void TWinControl::DestroyWnd() {
  if (handle_ != 0) DestroyWindow(handle_);
}

void TWinControl::DestroyHandle() {
  // Returns at once without a window. RecreateWnd needs handle_ to be 0 afterwards, since
  // CreateHandle does nothing while a handle remains; HandleDestroyedByTable is what clears it.
  if (handle_ == 0) return;
  DestroyWnd();
}

// Clears handle_ when the window table destroys the window, so the control never keeps a handle to
// a destroyed window.
void TWinControl::HandleDestroyedByTable() {
  handle_ = 0;
}

// Used when a style change needs a new window, such as the border style or Ctl3D. A control
// without a window is left alone.
void TWinControl::RecreateWnd() {
  if (handle_ == 0) return;
  DestroyHandle();
  CreateHandle();
  // The client area may have changed with the styles.
  resizeBuffer();
  // WM_SIZE goes through Perform because the client size can change without SetBounds; Dispatch
  // then realigns the children and calls Resize.
  Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(ClientWidth(), ClientHeight()));
}

// ---------------------------------------------------------------------------
// Geometry

namespace {

// The frame's border width: 2 for a sunken client edge, 1 for a line border.
int BorderWidth(std::uint32_t style, std::uint32_t exStyle) {
  // Example: a bsSingle control with Ctl3D has WS_EX_CLIENTEDGE, giving a border of 2, so a 100x50
  // control loses 4 pixels each way.
  return (exStyle & WS_EX_CLIENTEDGE) ? 2 : (style & WS_BORDER) ? 1 : 0;
}

} // namespace

// With a window, these are the styles it was created with. Without one, they are what CreateParams
// would give now, so sizes computed before the window exists already include the border and scroll
// bars.
void TWinControl::FrameStyles(std::uint32_t& style, std::uint32_t& exStyle) const {
  style = style_;
  exStyle = exStyle_;
  if (handle_ != 0) return;
  TCreateParams p;
  const_cast<TWinControl*>(this)->CreateParams(p);
  style = p.Style;
  exStyle = p.ExStyle;
}

// Example: a client edge (2) plus WS_VSCROLL gives cx = 4 + 16 = 20 and cy = 4.
TSize TWinControl::NonClientSize() const {
  std::uint32_t st, ex;
  FrameStyles(st, ex);
  const int border = BorderWidth(st, ex);
  TSize s(2 * border, 2 * border);
  if (st & WS_VSCROLL) s.cx += kScrollBarSize;
  if (st & WS_HSCROLL) s.cy += kScrollBarSize;
  return s;
}

// Only the border shifts the client area; scroll bars add to NonClientSize but not to this offset.
TPoint TWinControl::ClientOffset() const {
  std::uint32_t st, ex;
  FrameStyles(st, ex);
  const int border = BorderWidth(st, ex);
  return TPoint(border, border);
}

int TWinControl::ClientWidth() const {
  // Clamped at 0: a control 10 pixels wide with a client edge and a vertical bar (20 non-client)
  // gets a client width of 0, not -10.
  return std::max(0, width_ - NonClientSize().cx);
}
int TWinControl::ClientHeight() const {
  return std::max(0, height_ - NonClientSize().cy);
}

// Sums position and border offset up the parent chain. Example: a parent whose origin works out to
// (12,22), with this child at (5,5) and a 1-pixel border, gives 12+5+1 = 18 and 22+5+1 = 28.
TPoint TWinControl::ClientOrigin() const {
  TPoint off = ClientOffset();
  if (parent_ == nullptr) return TPoint(left_ + off.x, top_ + off.y);
  TPoint p = parent_->ClientOrigin();
  return TPoint(p.x + left_ + off.x, p.y + top_ + off.y);
}

// Visible all the way up, and only the topmost control's widget decides the rest, so a hidden
// top-level widget makes every descendant not showing.
bool TWinControl::Showing() const {
  if (!visible_) return false;
  if (parent_ != nullptr) return parent_->Showing();
  return widget_ != nullptr && widget_->isVisible();
}

void TWinControl::resizeBuffer() {
  if (!HasBackBuffer()) return;
  // The buffer holds what can be shown, so that no stored size can exhaust
  // memory: beyond the screens' size drawing is clipped.
  QSize bound = BackBufferBound();
  // Example: a 5000x3000 client against a 1920x1080 bound gives a 1920x1080 buffer.
  int w = std::min(ClientWidth(), bound.width()), h = std::min(ClientHeight(), bound.height());
  if (!buffer_) buffer_ = std::make_unique<TBackBuffer>();
  // Nothing is reallocated when the size is unchanged and a surface already exists.
  if (buffer_->image.width() == w && buffer_->image.height() == h && buffer_->surface) return;
  // New pixels are filled with the control's colour, then the old image is copied at the origin.
  // Growing therefore keeps what was drawn, and the strips BoundsChanged invalidates start plain.
  QImage next(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
  COLORREF c = ColorToRGB(color_);
  next.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  if (!buffer_->image.isNull() && !next.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, buffer_->image);
  }
  buffer_->image = std::move(next);
  // The surface is created once; after that only Reset points it at the new image. Its OnChanged
  // shows each changed area of the buffer in the widget.
  if (!buffer_->surface) {
    buffer_->surface = std::make_unique<TQImageSurface>(&buffer_->image);
    buffer_->surface->OnChanged = [this](const TRect& area) {
      ShowBufferArea(this, ToQRect(area));
    };
  } else {
    buffer_->surface->Reset(&buffer_->image);
  }
  // DCs drawing on the buffer follow the new image.
  // (The surface object stays the same; only its image changed.)
}

QImage* TWinControl::BackBuffer() const {
  // Null until resizeBuffer has made a buffer, or for a control without one.
  return buffer_ ? &buffer_->image : nullptr;
}

void TWinControl::updateWidgetGeometry() {
  if (widget_ == nullptr) return;
  if (parent_ == nullptr) {
    // A form's window goes to its position (Form.cpp); another window of
    // its own to its client area's.
    TPoint o = dynamic_cast<const TForm*>(this) != nullptr ? TPoint(left_, top_) : ClientOrigin();
    if (widget_->isWindow()) {
      widget_->move(o.x, o.y);
      // Only a top-level window is moved; it is sized to the client size, raised to 1 when that is
      // 0.
      widget_->resize(std::max(ClientWidth(), 1), std::max(ClientHeight(), 1));
    }
  } else {
    TPoint off = parent_->ClientOffset();
    // A child widget sits inside the parent's widget at the parent's border offset plus the
    // child's position, and it covers the child's whole frame, not just its client area.
    widget_->setGeometry(off.x + left_, off.y + top_, std::max(width_, 0), std::max(height_, 0));
  }
  LayoutScrollBars(this);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Unchanged bounds return at once. With a window, WM_WINDOWPOSCHANGING lets handlers change or
  // cancel the move or resize before TControl::SetBounds applies it.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  if (handle_ != 0) {
    TWindowPos wp;
    wp.hwnd = handle_;
    wp.x = left;
    wp.y = top;
    wp.cx = width;
    wp.cy = height;
    wp.flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (left == left_ && top == top_) wp.flags |= SWP_NOMOVE;
    if (width == width_ && height == height_) wp.flags |= SWP_NOSIZE;
    SendMessage(handle_, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
    // SWP_NOMOVE set by a handler keeps the old position, and SWP_NOSIZE keeps the old size;
    // otherwise the values left in wp win. Example: a handler clamping wp.cx to 200 turns a
    // request 300 wide into 200.
    left = (wp.flags & SWP_NOMOVE) ? left_ : wp.x;
    top = (wp.flags & SWP_NOMOVE) ? top_ : wp.y;
    width = (wp.flags & SWP_NOSIZE) ? width_ : wp.cx;
    height = (wp.flags & SWP_NOSIZE) ? height_ : wp.cy;
  }
  TControl::SetBounds(left, top, width, height);
}

void TWinControl::BoundsChanged(bool sizeChanged) {
  if (sizeChanged) {
    // What the buffer held before: a window that grows without the redraw
    // class styles gets only its newly exposed strips painted, as the system
    // invalidates them (until then they show the plain colour).
    const QSize held = buffer_ ? buffer_->image.size() : QSize(0, 0);
    resizeBuffer();
    // With CS_HREDRAW or CS_VREDRAW, the whole window repaints on any size change.
    if (handle_ != 0 && (classStyle_ & (CS_HREDRAW | CS_VREDRAW)) != 0) {
      InvalidateRect(handle_, nullptr, true);
    } else if (handle_ != 0 && buffer_) {
      const int w = buffer_->image.width(), h = buffer_->image.height();
      // Example: a buffer growing from 100x50 to 150x80 invalidates (100,0)-(150,80) and
      // (0,50)-(150,80); shrinking invalidates nothing.
      if (w > held.width()) {
        RECT right{held.width(), 0, w, h};
        InvalidateRect(handle_, &right, true);
      }
      if (h > held.height()) {
        RECT bottom{0, held.height(), w, h};
        InvalidateRect(handle_, &bottom, true);
      }
    }
    // With a window, the size goes through SendMessage and the window procedure; without one,
    // Perform delivers it straight to the control.
    LPARAM size = MakeLParam(ClientWidth(), ClientHeight());
    if (handle_ != 0)
      SendMessage(handle_, WM_SIZE, SIZE_RESTORED, size);
    else
      Perform(WM_SIZE, SIZE_RESTORED, size);
  }
  updateWidgetGeometry();
  // A non-opaque control lets its parent show through, so the parent repaints over the area it
  // left or now covers.
  if (parent_ != nullptr && !controlStyle_.Contains(TControlStyleItem::csOpaque))
    parent_->Invalidate();
}

// ---------------------------------------------------------------------------
// Children and alignment

void TWinControl::InsertControl(TControl* control) {
  if (control == nullptr) return;
  // Appended at the end, so it paints last and is found first among its kind by ControlAtPos.
  controls_.push_back(control);
  control->parent_ = this;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    if (w->widget_ != nullptr) {
      w->widget_->setParent(widget_);
      w->updateWidgetGeometry();
      // Shown only if it is visible and this control has a widget to hold it.
      w->widget_->setVisible(w->visible_ && widget_ != nullptr);
    }
    // Once this window exists, the child gets a window now, or its existing window is given this
    // handle as parent in the window table.
    if (handle_ != 0) {
      if (w->handle_ == 0)
        w->CreateHandle();
      else if (TWindowRecord* r = FindRecord(w->handle_))
        r->parent = handle_;
    }
  }
  // A control that inherits colour or font takes them from its new parent.
  if (control->parentColor_) control->ParentColorChanged();
  if (control->parentFont_) control->ParentFontChanged();
  if (control->align_ != TAlign::alNone) Realign();
  control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  // A control not in the list is ignored. Invalidate runs while it still has its parent, so the
  // area it covered repaints.
  if (it == controls_.end()) return;
  control->Invalidate();
  controls_.erase(it);
  control->parent_ = nullptr;
  // Drops a pending mouse capture, so later mouse messages are not routed to a detached child.
  if (pressedChild_ == control) pressedChild_ = nullptr;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    // Parked under the application's hidden widget, so Qt does not delete it along with this
    // widget; this is skipped while this control is being destroyed.
    if (w->widget_ != nullptr && !IsDestroying()) {
      w->widget_->hide();
      w->widget_->setParent(Application()->HiddenWidget());
    }
    if (w->handle_ != 0) {
      if (TWindowRecord* r = FindRecord(w->handle_)) r->parent = 0;
    }
  }
  if (control->align_ != TAlign::alNone && !IsDestroying()) Realign();
}

void TWinControl::SetChildOrder(TControl* control, int index) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  controls_.erase(it);
  // Clamped after removal to 0..count. In a list of 3, an index of 10 puts the control last and -1
  // puts it first.
  index = std::clamp(index, 0, int(controls_.size()));
  controls_.insert(controls_.begin() + index, control);
  // Windowed siblings stack in the same order.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->widget_) w->widget_->raise();
}

void TWinControl::Broadcast(TMessage& message) {
  // Iterates a copy so handlers may change the list; stops at the first child that leaves a
  // nonzero Result.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (c->WindowProc)
      c->WindowProc(message);
    else
      c->WndProc(message);
    if (message.Result != 0) return;
  }
}

// p is in this control's client coordinates, with left/top inclusive and right/bottom exclusive.
// Windowed children win over windowless ones even when listed earlier; within each kind the last
// listed wins.
TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled) const {
  auto hit = [&](TControl* c) {
    return c->Visible() && (allowDisabled || c->Enabled()) && p.x >= c->Left() && p.y >= c->Top() &&
           p.x < c->Left() + c->Width() && p.y < c->Top() + c->Height();
  };
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if ((*it)->IsWindowed() && hit(*it)) return *it;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if (!(*it)->IsWindowed() && hit(*it)) return *it;
  return nullptr;
}

void TWinControl::Realign() {
  // aligning_ makes a Realign that arrives while children are being placed return at once, so
  // alignment never re-enters itself.
  if (aligning_ > 0 || IsDestroying()) return;
  ++aligning_;
  TRect rect = ClientRect();
  AlignControls(nullptr, rect);
  --aligning_;
}

// Passes run top, bottom, left, right, then client, each taking its strip from rect. Example: a
// 200x100 client with a 20-high top bar and a 50-wide left panel gives the bar (0,0,200,20), the
// panel (0,20,50,80) and a client control (50,20,150,80), as left, top, width and height.
void TWinControl::AlignControls(TControl* /*control*/, TRect& rect) {
  for (TAlign a :
       {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
      // Hidden controls take no space.
      if (c->align_ != a || !c->visible_) continue;
      // Size is read before SetBounds: top and bottom controls keep their height, and left and
      // right controls keep their width.
      int w = c->width_, h = c->height_;
      switch (a) {
      case TAlign::alTop:
        c->SetBounds(rect.Left, rect.Top, rect.Width(), h);
        rect.Top += h;
        break;
      case TAlign::alBottom:
        c->SetBounds(rect.Left, rect.Bottom - h, rect.Width(), h);
        rect.Bottom -= h;
        break;
      case TAlign::alLeft:
        c->SetBounds(rect.Left, rect.Top, w, rect.Height());
        rect.Left += w;
        break;
      case TAlign::alRight:
        c->SetBounds(rect.Right - w, rect.Top, w, rect.Height());
        rect.Right -= w;
        break;
      default:
        c->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Properties

void TWinControl::SetCtl3D(bool value) {
  if (value == ctl3D_) return;
  ctl3D_ = value;
  // Dispatch recreates the window on CM_CTL3DCHANGED only when a bsSingle border depends on Ctl3D.
  Perform(CM_CTL3DCHANGED, 0, 0);
}

void TWinControl::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  // With a window, the window is recreated with the new styles; without one, only the buffer and
  // client size follow the new border.
  if (handle_ != 0) {
    RecreateWnd();
  } else {
    resizeBuffer();
    Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(ClientWidth(), ClientHeight()));
  }
}

bool TWinControl::Focused() const {
  return widget_ != nullptr && widget_->hasFocus();
}

bool TWinControl::CanFocus() const {
  // Walks from this control up through every parent; any one that is hidden or disabled blocks
  // focus.
  for (const TControl* c = this; c != nullptr; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // The form's active control is set before the widget gets Qt focus; HandleNeeded makes sure a
  // widget exists first.
  if (TForm* f = GetParentForm(this)) f->SetActiveControl(this);
  HandleNeeded();
  widget_->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SetVisible(bool value) {
  TControl::SetVisible(value);
}

void TWinControl::VisibleChanged() {
  if (widget_ != nullptr && parent_ != nullptr) widget_->setVisible(visible_);
  // A control shown under a parent that already has a window gets its own window now.
  if (parent_ != nullptr && visible_ && handle_ == 0 && parent_->handle_ != 0) CreateHandle();
}

void TWinControl::SetEnabled(bool value) {
  TControl::SetEnabled(value);
  if (widget_ != nullptr) widget_->setEnabled(value);
}

void TWinControl::SetText(const std::string& value) {
  // Equal text returns early; with a window, the window text follows.
  if (value == text_) return;
  TControl::SetText(value);
  if (handle_ != 0) SetWindowText(handle_, value);
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  // Each child gets CM_PARENTCOLORCHANGED and decides for itself whether to follow; the copy lets
  // handlers change the list.
  for (TControl* c : std::vector<TControl*>(controls_))
    c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TWinControl::Invalidate() {
  // Erase only for controls that are not opaque.
  if (handle_ != 0)
    InvalidateRect(handle_, nullptr, !controlStyle_.Contains(TControlStyleItem::csOpaque));
}

void TWinControl::Update() {
  if (handle_ != 0) UpdateWindow(handle_);
}

// ---------------------------------------------------------------------------
// Messages

void TWinControl::DefaultHandler(TMessage& m) {
  // Without a window, the message is left with its Result unchanged.
  if (handle_ != 0) m.Result = DefWindowProc(handle_, m.Msg, m.WParam, m.LParam);
}

void TWinControl::PaintWindow(HDC /*dc*/) {}

void TWinControl::PaintHandler(TMessage& m) {
  // A DC in WParam means the caller paints into it directly, without BeginPaint.
  if (m.WParam != 0) {
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    PaintWindow(dc);
    PaintControls(dc, nullptr);
    return;
  }
  if (handle_ == 0) return;
  PAINTSTRUCT ps;
  const HWND h = handle_;
  HDC dc = BeginPaint(h, &ps);
  // A paint that raises is ended too: what it drew is shown, and the window's
  // later drawing is shown at once again.
  auto end = ScopeExit([h, &ps] { EndPaint(h, &ps); });
  if (dc != nullptr) {
    PaintWindow(dc);
    PaintControls(dc, nullptr);
  }
  end.Run();
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  // Painting starts at `first` when given, and null means every child. Each visible windowless
  // child draws with the DC clipped to its bounds and the origin moved to its top-left, so it uses
  // its own coordinates; windowed children paint in their own windows.
  bool started = first == nullptr;
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (!started) {
      started = c == first;
      if (!started) continue;
    }
    if (c->IsWindowed() || !c->Visible()) continue;
    TDCStateSaver saved(dc); // restored also when the child's paint raises
    IntersectClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
    POINT old;
    GetViewportOrgEx(dc, &old);
    SetViewportOrgEx(dc, old.x + c->Left(), old.y + c->Top(), nullptr);
    c->Perform(WM_PAINT, WPARAM(dc), 0);
  }
}

namespace {

bool isMouseMessage(UINT msg) {
  return msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK;
}

} // namespace

void TWinControl::Dispatch(TMessage& m) {
  // Mouse input over a windowless child goes to that child (the child that
  // took the press keeps it until the release).
  if (isMouseMessage(m.Msg)) {
    TControl*& pressed = pressedChild_;
    TPoint p(GetXLParam(m.LParam), GetYLParam(m.LParam));
    TControl* target = nullptr;
    // A child that took a press keeps getting mouse input, even outside its bounds, as long as it
    // is still this control's child.
    if (pressed != nullptr && pressed->Parent() == this)
      target = pressed;
    else if (TControl* c = ControlAtPos(p, false); c != nullptr && !c->IsWindowed())
      target = c;
    if (target != nullptr) {
      bool down = m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_MBUTTONDOWN ||
                  m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK ||
                  m.Msg == WM_MBUTTONDBLCLK;
      bool up = m.Msg == WM_LBUTTONUP || m.Msg == WM_RBUTTONUP || m.Msg == WM_MBUTTONUP;
      if (down) pressed = target;
      // Capture ends only when a release leaves no button held: with left and right down,
      // releasing left keeps the capture.
      if (up && (m.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) pressed = nullptr;
      m.Result =
          target->Perform(m.Msg, m.WParam, MakeLParam(p.x - target->Left(), p.y - target->Top()));
      if (m.Msg == WM_RBUTTONUP && handle_ != 0) SendContextMenu(handle_, m.LParam);
      return;
    }
  }
  switch (m.Msg) {
  case WM_SIZE:
    Realign();
    // Resize is not called while the component is loading; the children are realigned anyway.
    if (!IsLoading()) Resize();
    return;
  case WM_PAINT:
    PaintHandler(m);
    return;
  case WM_ERASEBKGND: {
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    if (dc != nullptr) {
      TRect r = ClientRect();
      HBRUSH b = CreateSolidBrush(ColorToRGB(color_));
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    // Result 1 reports the background as erased.
    m.Result = 1;
    return;
  }
  case WM_SETCURSOR: {
    TWMSetCursor sc{m};
    TCursor cur = Screen()->Cursor();
    // A screen-wide cursor other than crDefault wins everywhere; otherwise the control's own
    // cursor applies only in the client area.
    if (cur == crDefault && sc.HitTest() == HTCLIENT) cur = cursor_;
    if (cur != crDefault) {
      ApplyCursor(this, cur);
      m.Result = 1;
      return;
    }
    DefaultHandler(m);
    return;
  }
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
  case WM_KEYUP:
  case WM_SYSKEYUP: {
    Word key = Word(m.WParam);
    TShiftState s = KeyboardStateToShiftState();
    // Mouse-button states are removed from the shift state passed to the key handlers.
    s -= TShiftState{TShiftStateItem::ssLeft, TShiftStateItem::ssRight, TShiftStateItem::ssMiddle};
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN)
      KeyDown(key, s);
    else
      KeyUp(key, s);
    // A handler that sets key to 0 consumes it; otherwise the key, possibly changed, goes on to
    // the default handling.
    if (key == 0) return;
    m.WParam = key;
    DefaultHandler(m);
    return;
  }
  case WM_CHAR: {
    char c = char(m.WParam);
    KeyPress(c);
    // As with keys, a character set to 0 by KeyPress stops there.
    if (c == 0) return;
    m.WParam = WPARAM(static_cast<unsigned char>(c));
    DefaultHandler(m);
    return;
  }
  case WM_SETFOCUS: {
    // Focus moving inside the form enters the control; the form coming back
    // to the foreground does not, unless the focus lands somewhere new.
    TForm* f = GetParentForm(this);
    // LParam 0 marks a move within the form. Nonzero LParam with this control already focused is
    // the form regaining focus, which sends no enter.
    bool moved = m.LParam == 0 || f == nullptr || f->FocusedControl() != this;
    // Read before SetFocusedControl overwrites it, so the routing knows where focus came from.
    TWinControl* previous = f != nullptr ? f->FocusedControl() : nullptr;
    if (f != nullptr && f != this) {
      f->SetActiveControl(this);
      f->SetFocusedControl(this);
    }
    if (moved) forms_detail::RouteFocusChange(f, previous, this);
    DefaultHandler(m);
    return;
  }
  case WM_KILLFOCUS:
    // Only a move with LParam 0 sends CM_EXIT, matching the WM_SETFOCUS rule above.
    if (m.LParam == 0) Perform(CM_EXIT, 0, 0);
    DefaultHandler(m);
    return;
  case CM_ENTER:
    DoEnter();
    return;
  case CM_EXIT:
    DoExit();
    return;
  case CM_FOCUSCHANGED:
  case CM_DIALOGKEY:
  case CM_DIALOGCHAR:
    // Every child hears of it; a dialog key or character stops at the first
    // control that takes it. A window being freed passes nothing on.
    m.Result = 0;
    if (IsDestroying()) return;
    for (TControl* c : std::vector<TControl*>(controls_)) {
      if (c->IsDestroying()) continue; // a control being freed hears nothing
      const LRESULT r = c->Perform(m.Msg, m.WParam, m.LParam);
      // CM_FOCUSCHANGED reaches every child whatever they return. For the other two, if the second
      // of three children returns 1, the third never sees the message.
      if (m.Msg != CM_FOCUSCHANGED && r != 0) {
        m.Result = r;
        return;
      }
    }
    m.Result = 0;
    return;
  case CN_KEYDOWN:
    m.Result = forms_detail::OfferDialogKey(this, Word(m.WParam), m.LParam) ? 1 : 0;
    return;
  case CN_CHAR:
    m.Result = forms_detail::OfferDialogChar(this, m.WParam, m.LParam) ? 1 : 0;
    return;
  case CM_FONTCHANGED:
    for (TControl* c : std::vector<TControl*>(controls_))
      c->Perform(CM_PARENTFONTCHANGED, 0, 0);
    return;
  case CM_CTL3DCHANGED:
    if (handle_ != 0 && borderStyle_ == TBorderStyle::bsSingle) RecreateWnd();
    return;
  case CM_CURSORCHANGED:
    if (widget_ != nullptr && widget_->underMouse()) ApplyCursor(this, cursor_);
    return;
  case CM_DOCKCLIENT: {
    // The control goes where the drag object's rectangle lies.
    TDragDockObject* source = TCMDockClient{m}.DockSource();
    // DockRect is in screen coordinates; its top-left is converted to client coordinates and the
    // control docks at the rectangle's size.
    const TPoint at = ScreenToClient(TPoint(source->DockRect.Left, source->DockRect.Top));
    source->Control->Dock(
        this, TRect(at.x, at.y, at.x + source->DockRect.Width(), at.y + source->DockRect.Height()));
    m.Result = 0;
    return;
  }
  default:
    TControl::Dispatch(m);
  }
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  // key is passed by reference: the handler may change it, or set it to 0 so Dispatch stops there.
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ---------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {}

void TCustomControl::PaintWindow(HDC dc) {
  // Paint runs with the canvas drawing on the paint DC, through PaintThroughCanvas.
  forms_detail::PaintThroughCanvas(*canvas_, paintDC_, dc, [this] { Paint(); });
}

// ---------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Paint() {}

void TGraphicControl::Dispatch(TMessage& m) {
  // Only paints that come with a DC, as PaintControls sends them, reach Paint; everything else
  // goes on to TControl.
  if (m.Msg == WM_PAINT && m.WParam != 0) {
    forms_detail::PaintThroughCanvas(*canvas_, paintDC_, reinterpret_cast<HDC>(m.WParam),
                                     [this] { Paint(); });
    return;
  }
  TControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// Focus and dialog-key routing

namespace forms_detail {

namespace {
/// `ancestor` is `control` or one of its parents.
bool Contains(TWinControl* ancestor, TControl* control) {
  // Walks up from control, so a control contains itself and a null control gives false.
  for (TControl* c = control; c != nullptr; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}
} // namespace

void RouteFocusChange(TForm* form, TWinControl* previous, TWinControl* now) {
  // Nothing is sent to a control being destroyed. A previous control being destroyed is treated as
  // none, so neither it nor its containers get an exit.
  if (now->IsDestroying()) return;
  if (previous != nullptr && previous->IsDestroying()) previous = nullptr;
  // With no form, or the form itself focused, only the enter and the form's notice are sent.
  if (form == nullptr || form == now) {
    now->Perform(CM_ENTER, 0, 0);
    if (form != nullptr) form->Perform(CM_FOCUSCHANGED, 0, LPARAM(now));
    return;
  }
  // The previous control had its own exit when it lost the focus; its
  // containers that do not hold the new control exit now, innermost first.
  if (previous != nullptr && previous != now && Contains(form, previous))
    for (TWinControl* p = previous->Parent(); p != nullptr && p != form && !Contains(p, now);
         p = p->Parent())
      if (!p->IsDestroying()) p->Perform(CM_EXIT, 0, 0);
  // The containers of the new control that did not hold the previous one
  // enter, outermost first, then the control itself.
  std::vector<TWinControl*> entering;
  // Example: focus moves from panel A to panel B, both inside group G. A exits, B enters, and G
  // gets neither, because it holds the previous control.
  for (TWinControl* p = now->Parent(); p != nullptr && p != form; p = p->Parent())
    if (previous == nullptr || !Contains(p, previous)) entering.push_back(p);
  for (auto it = entering.rbegin(); it != entering.rend(); ++it)
    (*it)->Perform(CM_ENTER, 0, 0);
  // The control enters after its containers, and the form then tells every control of the change.
  now->Perform(CM_ENTER, 0, 0);
  form->Perform(CM_FOCUSCHANGED, 0, LPARAM(now));
}

namespace {
/// The form that offers a control's dialog keys (none while either goes).
TForm* OfferingForm(TWinControl* control) {
  // No offers while the control is being freed or is in design state, or when its form is being
  // freed.
  if (control->IsDestroying() ||
      control->ComponentState().Contains(TComponentStateItem::csDesigning))
    return nullptr;
  TForm* form = GetParentForm(control);
  return form != nullptr && !form->IsDestroying() ? form : nullptr;
}
} // namespace

// Example: Tab on a control whose WM_GETDLGCODE includes DLGC_WANTTAB stays with the control and
// returns false; without that flag the form gets CM_DIALOGKEY.
bool OfferDialogKey(TWinControl* control, Word key, LPARAM keyData) {
  TForm* form = OfferingForm(control);
  if (form == nullptr) return false;
  LRESULT mask = 0;
  switch (key) {
  case VK_TAB:
    mask = DLGC_WANTTAB;
    break;
  case VK_LEFT:
  case VK_RIGHT:
  case VK_UP:
  case VK_DOWN:
    mask = DLGC_WANTARROWS;
    break;
  case VK_RETURN:
  case VK_ESCAPE:
  case VK_CANCEL:
  case 0x2B: // execute
    mask = DLGC_WANTALLKEYS;
    break;
  default:
    return false;
  }
  // A control asking for the key through WM_GETDLGCODE keeps it, and nothing is offered.
  if ((control->Perform(WM_GETDLGCODE, 0, 0) & mask) != 0) return false;
  return form->Perform(CM_DIALOGKEY, key, keyData) != 0;
}

bool OfferDialogChar(TWinControl* control, WPARAM character, LPARAM keyData) {
  TForm* form = OfferingForm(control);
  if (form == nullptr) return false;
  // With Alt the character is a system character: offered whatever the
  // control takes (but Alt+Space belongs to the window menu).
  const bool alt = (keyData & 0x20000000) != 0;
  // The Alt flag is bit 29 of the key data, the context code set while Alt is held; Alt+Space is
  // never offered.
  if (alt && character == ' ') return false;
  // Without Alt, a control that wants characters keeps them.
  if (!alt && (control->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) != 0) return false;
  return form->Perform(CM_DIALOGCHAR, character, keyData) != 0;
}

} // namespace forms_detail
