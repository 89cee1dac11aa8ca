// Invalidation, paint DCs, window DCs and scrolling of back buffers.
#include <QPainter>
#include <cstring>
#include <map>

#include "platform/forms/WindowTable.h"
#include "platform/rtl/ScopeGuard.h"

using namespace forms_detail;

namespace {

// Maps each DC that newWindowDC hands out to its window. ReleaseDC uses it to refuse a DC that
// belongs to another window, and WindowFromDC uses it to answer; an entry leaves the map only
// through ReleaseDC.
std::map<HDC, HWND>& windowDCs() {
  static std::map<HDC, HWND> m;
  return m;
}

// The client rectangle starts at 0,0. A record without a control yields an empty rect, so any
// invalidation of such a window clips to nothing.
QRect clientQRect(TWindowRecord* r) {
  if (r->control == nullptr) return QRect();
  return QRect(0, 0, r->control->ClientWidth(), r->control->ClientHeight());
}

HRGN regionToHrgn(const QRegion& region) {
  return CreateRegionFromQRegion(region);
}

QRegion hrgnToRegion(HRGN rgn) {
  return RegionToQRegion(rgn);
}

// Returns null when the control has no back buffer or the buffer has no surface. Callers then skip
// the clip and the release, and WM_ERASEBKGND is sent with a null DC.
HDC newWindowDC(HWND h, TWindowRecord* r) {
  TBackBuffer* b = r->control ? BufferOf(r->control) : nullptr;
  if (b == nullptr || !b->surface) return nullptr;
  HDC dc = CreateSurfaceDC(b->surface.get());
  if (dc != nullptr) windowDCs()[dc] = h;
  return dc;
}

/// Moves the pixels of `area` whose source lies inside it by (dx, dy); the
/// buffer may hold less than the client area, so both ends are clipped to it.
void moveBufferPixels(QImage& img, const QRect& area, int dx, int dy) {
  QRect held = area.intersected(img.rect());
  QRect dest = held.translated(dx, dy).intersected(held);
  if (dest.isEmpty()) return;
  QRect src = dest.translated(-dx, -dy);
  int bpl = img.bytesPerLine();
  // Four bytes per pixel are assumed for the image; memmove also copes with a source and target
  // that overlap within one row.
  int rowBytes = dest.width() * 4;
  auto moveRow = [&](int y) {
    std::memmove(img.bits() + (dest.top() + y) * bpl + dest.left() * 4,
                 img.constBits() + (src.top() + y) * bpl + src.left() * 4, size_t(rowBytes));
  };
  // When moving down, every target row lies below its source, so copying from the bottom up reads
  // each source row before it is overwritten. Example: area 100x100 with dy=10 gives target rows
  // 10..99 from source rows 0..89, copied row 99 first.
  if (dy > 0) {
    for (int y = dest.height() - 1; y >= 0; --y)
      moveRow(y);
  } else {
    for (int y = 0; y < dest.height(); ++y)
      moveRow(y);
  }
}

/// Ends one paint of the window (a BeginPaint or an UpdateWindow): what was
/// drawn meanwhile, with `area`, is shown once when the outermost one ends.
void EndPaintOf(HWND h, const QRect& area) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return;
  // Areas add up across nested paints, and only the end that brings paintDepth to zero shows the
  // bounding rect once. Example: painted (0,0,10,10) and (50,50,10,10) show (0,0,60,60).
  r->paintedArea += area;
  if (r->paintDepth > 0) --r->paintDepth;
  if (r->paintDepth > 0) return;
  const QRect shown = r->paintedArea.boundingRect();
  r->paintedArea = QRegion();
  if (r->control) ShowBufferArea(r->control, shown);
}

} // namespace

bool InvalidateRect(HWND h, const TRect* rect, bool erase) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return false;
  // A null rect means the whole client. An area that is empty after clipping returns true without
  // marking an erase or requesting a paint.
  QRect area = rect ? ToQRect(*rect).intersected(clientQRect(r)) : clientQRect(r);
  if (area.isEmpty()) return true;
  r->invalid += area;
  if (erase) r->erasePending = true;
  RequestPaint(*r);
  return true;
}

bool InvalidateRgn(HWND h, HRGN rgn, bool erase) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return false;
  if (rgn == nullptr) return InvalidateRect(h, nullptr, erase);
  QRegion area = hrgnToRegion(rgn).intersected(clientQRect(r));
  if (area.isEmpty()) return true;
  r->invalid += area;
  if (erase) r->erasePending = true;
  RequestPaint(*r);
  return true;
}

bool ValidateRect(HWND h, const TRect* rect) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return false;
  // The erase flag is dropped only when nothing is left invalid.
  if (rect == nullptr)
    r->invalid = QRegion();
  else
    r->invalid -= ToQRect(*rect);
  if (r->invalid.isEmpty()) r->erasePending = false;
  return true;
}

bool GetUpdateRect(HWND h, TRect* rect, bool /*erase*/) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return false;
  if (rect) *rect = r->invalid.isEmpty() ? TRect() : FromQRect(r->invalid.boundingRect());
  return !r->invalid.isEmpty();
}

bool UpdateWindow(HWND h) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return false;
  // If nothing is invalid or redraw is off, this returns true without sending any message.
  if (r->invalid.isEmpty() || r->redrawOff) return true;
  // The erase and the paint are shown together when both are done.
  ++r->paintDepth;
  // endPaint ends the paint begun here, including on the early return below if the window went
  // away during the erase.
  auto endPaint = ScopeExit([h] { EndPaintOf(h, QRect()); });
  if (r->erasePending) {
    r->erasePending = false;
    HDC dc = newWindowDC(h, r);
    if (dc != nullptr) {
      // The erase DC is clipped to the invalid region, so WM_ERASEBKGND touches only what WM_PAINT
      // will redraw.
      HRGN clip = regionToHrgn(r->invalid);
      SelectClipRgn(dc, clip);
      DeleteObject(clip);
    }
    SendMessage(h, WM_ERASEBKGND, WPARAM(dc), 0);
    if (dc != nullptr) ReleaseDC(h, dc);
  }
  // The erase handler may have destroyed the window, so the record is looked up again rather than
  // trusting r.
  r = FindRecord(h);
  if (r == nullptr) return true;
  SendMessage(h, WM_PAINT, 0, 0);
  // A procedure that neither painted nor validated would be asked again and
  // again; the window is taken as painted.
  if ((r = FindRecord(h)) != nullptr) {
    r->invalid = QRegion();
    r->erasePending = false;
  }
  endPaint.Run();
  return true;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return nullptr;
  // The invalid region is captured before the erase and before it is cleared below; it becomes
  // both the clip and rcPaint.
  QRegion area = r->invalid;
  HDC dc = newWindowDC(h, r);
  if (dc != nullptr) {
    HRGN clip = regionToHrgn(area);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
  }
  bool erase = r->erasePending;
  if (erase) {
    r->erasePending = false;
    SendMessage(h, WM_ERASEBKGND, WPARAM(dc), 0);
    r = FindRecord(h);
  }
  if (r != nullptr) {
    r->invalid = QRegion();
    // Depth is raised only with a PAINTSTRUCT, since EndPaint needs one to end the paint;
    // BeginPaint(h, nullptr) only validates and erases.
    if (ps != nullptr) ++r->paintDepth;
  }
  if (ps != nullptr) {
    ps->hdc = dc;
    ps->fErase = erase;
    ps->rcPaint = area.isEmpty() ? TRect() : FromQRect(area.boundingRect());
  }
  return dc;
}

bool EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (ps == nullptr) return false;
  if (ps->hdc != nullptr) ReleaseDC(h, ps->hdc);
  // rcPaint is the area reported as drawn; it is shown when the outermost paint ends.
  EndPaintOf(h, ToQRect(ps->rcPaint));
  return true;
}

HDC GetDC(HWND h) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return nullptr;
  return newWindowDC(h, r);
}

HDC GetWindowDC(HWND h) {
  // Same as GetDC: both hand out a DC on the client back buffer.
  return GetDC(h);
}

int ReleaseDC(HWND h, HDC dc) {
  auto& m = windowDCs();
  auto it = m.find(dc);
  // An h of 0 releases a DC of any window. A DC not in the map, or given out for another window,
  // returns 0 and is not deleted.
  if (it == m.end() || (h != 0 && it->second != h)) return 0;
  m.erase(it);
  DeleteDC(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  auto& m = windowDCs();
  auto it = m.find(dc);
  return it == m.end() ? 0 : it->second;
}

int ScrollWindowEx(HWND h, int dx, int dy, const TRect* scroll, const TRect* clip, HRGN updateRgn,
                   TRect* updateRect, UINT flags) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr) return ERROR;
  QRect client = clientQRect(r);
  // The scrolled area is the scroll rect (or the whole client) clipped to the client and then to
  // clip. Example: area (0,0,100,100) with dy=-20 gives dest (0,0,100,80), so uncovered is rows
  // 80..99.
  QRect area = scroll ? ToQRect(*scroll).intersected(client) : client;
  if (clip) area = area.intersected(ToQRect(*clip));
  QRegion uncovered;
  if (!area.isEmpty() && (dx != 0 || dy != 0)) {
    // Pixels: the part of `area` whose source lies inside `area` moves.
    QRect dest = area.translated(dx, dy).intersected(area);
    TBackBuffer* b = r->control ? BufferOf(r->control) : nullptr;
    uncovered = QRegion(area) - QRegion(dest);
    if (b != nullptr) {
      moveBufferPixels(b->image, area, dx, dy);
      // What moves in from beyond the buffer was never held: it is
      // uncovered too.
      QRect shown = b->image.rect();
      // Example: buffer 100x50, area 100x100, dy=-20: rows 30..49 of the buffer would come from
      // rows 50..69, which the buffer never held, so they join uncovered.
      uncovered += QRegion(dest & shown) - QRegion((area & shown).translated(dx, dy));
    }
    // A pending invalid region moves with the pixels.
    QRegion inside = r->invalid.intersected(area);
    QRegion outside = r->invalid - QRegion(area);
    // The invalid part outside the area stays put. The part inside moves and is clipped to the
    // area.
    r->invalid = outside + inside.translated(dx, dy).intersected(area);
    // Without SW_INVALIDATE the uncovered part is only reported, never made invalid, and no paint
    // is requested.
    if (flags & SW_INVALIDATE) {
      r->invalid += uncovered;
      if (flags & SW_ERASE) r->erasePending = true;
      if (!r->invalid.isEmpty()) RequestPaint(*r);
    }
    if (r->control) ShowBufferArea(r->control, area);
  }
  if (updateRect) *updateRect = uncovered.isEmpty() ? TRect() : FromQRect(uncovered.boundingRect());
  if (updateRgn) {
    HRGN tmp = regionToHrgn(uncovered);
    CombineRgn(updateRgn, tmp, nullptr, RGN_COPY);
    DeleteObject(tmp);
  }
  // Any non-empty uncovered area reports SIMPLEREGION, even when it is not one rectangle; ERROR is
  // returned only for an unknown window.
  return uncovered.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int SetWindowRgn(HWND h, HRGN rgn, bool /*redraw*/) {
  TWindowRecord* r = FindRecord(h);
  if (r == nullptr || r->control == nullptr || r->control->Widget() == nullptr) {
    // The region passed in is deleted on failure as well, so the caller never deletes it
    // afterwards. The redraw flag is ignored.
    if (rgn != nullptr) DeleteObject(rgn);
    return 0;
  }
  QWidget* w = r->control->Widget();
  if (rgn == nullptr) {
    w->clearMask();
  } else {
    w->setMask(RegionToQRegion(rgn));
    DeleteObject(rgn); // the window owns the region from now on
  }
  return 1;
}
