// The map window's mouse, drag and zoom handling and the navigation steps.
#include "app/MapCapture.h"
#include "app/Navigation.h"
#include "app/Readouts.h"
#include "gis/viewer/GisViewer.h"
#include "platform/forms/MessageTime.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Strings.h"

#include <cmath>

TLatLon TMapCapture::MapPointToLatLon(const TGIS_Point& p) const {
  return PixelToLatLon(MapZoom, p.X, 2 * CaptureTopY - p.Y);
}

void TMapCapture::gisMouseMove(TShiftState shift, int x, int y) {
  // The time the user moved, not when a busy program got to the move: the
  // rest before the release is the user's.
  if (shift == TShiftState{TShiftStateItem::ssLeft}) DragTick = GetMessageTime();
  if (env_.Viewer->IsEmpty()) return;
  const TGIS_Point p = env_.Viewer->ScreenToMap(TPoint(x, y));
  CursorPixel = {p.X, 2 * CaptureTopY - p.Y};
  const TLatLon ll = MapPointToLatLon(p);
  CursorLat = ll.Lat;
  CursorLon = ll.Lon;
  if (env_.OnCursorTexts)
    env_.OnCursorTexts(FormatStatusPixels(CursorPixel.X, CursorPixel.Y),
                       FormatStatusDegrees(CursorLat, CursorLon),
                       IntToStr(x) + " | " + IntToStr(y));
}

void TMapCapture::gisMouseDown(TMouseButton, int x, int y) {
  if (env_.Viewer->IsEmpty()) return;
  BeginDrag();
  MouseDownX = x;
  MouseDownY = y;
}

void TMapCapture::RecentreOnViewer() {
  const TLatLon ll = MapPointToLatLon(env_.Viewer->Center());
  CursorLat = MapLat = ll.Lat;
  CursorLon = MapLon = ll.Lon;
}

void TMapCapture::gisMouseUp(TMouseButton button, int, int) {
  EndDrag();
  if (button != TMouseButton::mbLeft) return;
  if (static_cast<Cardinal>(GetMessageTime() - DragTick) >= 500) return;
  RecentreOnViewer();
  // A zoom held meanwhile stays about the viewer's centre, the place sent.
  if (heldZoom_ && fit_) heldZoom_->Centre = GisExtentCenter(fit_->Capture);
  RecentrePending = true;
  ApplyPosition();
}

void TMapCapture::gisZoomChange() {
  // Each zoom of the viewer's is taken once, by whichever comes first: the
  // paint that finds it or a tick that is about to refit the viewer.
  const double z = env_.Viewer->Zoom();
  if (seenZoom_ && z == *seenZoom_) return;
  seenZoom_ = z;
  if (BuildingPage || ResizePending) {
    heldZoom_.reset();
    return;
  }
  int step = 0;
  if (z > 1.3)
    step = z > 4.0 ? 3 : 1;
  else if (z < 0.97)
    step = z < 0.5 ? -3 : -1;
  if (step == 0) {
    // Under the threshold the zoom is still the user's: the next capture's
    // fit keeps it, and the next notch adds to it.
    if (!steppedSinceFit_ && fit_ && z != fit_->Zoom)
      heldZoom_ = THeldZoom{z, env_.Viewer->Center()};
    else
      heldZoom_.reset();
    return;
  }
  // A step takes the zoom (or, where it cannot zoom, gives it up): the next
  // capture's fit shows the view anew.
  steppedSinceFit_ = true;
  heldZoom_.reset();
  // The page's first and last levels bound the steps. A step that cannot
  // zoom (the map is at that level already) leaves the map where it is: the
  // viewer zoomed about the cursor, and its centre is no place to go. The
  // next capture shows the view again.
  const int zoom = KeepOnPage(MapSource, {MapLat, MapLon, MapZoom + step}).MapZoom;
  if (zoom == MapZoom) return;
  RecentreOnViewer();
  MapZoom = zoom;
  KeepPositionOnPage();
  if (env_.OnMapZoom) env_.OnMapZoom(MapZoom);
  RecentrePending = true;
  ApplyPosition();
}

bool TMapCapture::TakeUnseenZoom() {
  // The viewer zoomed (the wheel's deferred zoom, a zoom band) and no paint
  // has reported it yet: a capture published now would refit the viewer to
  // the place before and undo the zoom. It is taken first.
  if (!seenZoom_ || env_.Viewer->Zoom() == *seenZoom_) return false;
  const unsigned serial = shownSerial_;
  gisZoomChange();
  return shownSerial_ != serial;
}

void TMapCapture::StepMap(const std::string& code, Extended& nx, Extended& ny) {
  // One capture less 4 pixels, the size of the tiles Save stores: the
  // read-outs follow the viewer one capture late, and right after a wheel
  // zoom they measure its zoomed preview (a step of two thirds of a view,
  // under the next tile number).
  if (Readouts.Width == 0) { // nothing before the first read-outs
    TraceMapInput("step " + code + " not taken: no read-outs yet");
    return;
  }
  const auto step =
      ComputeMapStep(code, MapZoom, MapLat, MapLon, CaptureWidth, CaptureHeight, nx, ny);
  if (!step) {
    TraceMapInput("step " + code + " not taken: no step from here");
    return;
  }
  // A view kept on the page where it is (at the frame's top or bottom edge)
  // does not move north or south: its row stays; one that moves no way is
  // no new tile.
  const TPagePosition here = KeepOnPage(MapSource, {MapLat, MapLon, MapZoom});
  const TPagePosition to = KeepOnPage(MapSource, {step->Centre.Lat, step->Centre.Lon, MapZoom});
  if (SamePlace(to, here)) {
    TraceMapInput("step " + code + " not taken: the page keeps the view where it is");
    return;
  }
  const Int64 toNy = std::fabs(to.Lat - here.Lat) <= 1e-9L ? Trunc(ny) : step->Ny;
  stepsX_ += step->Nx - Trunc(nx);
  stepsY_ += toNy - Trunc(ny);
  nx = static_cast<Extended>(step->Nx);
  ny = static_cast<Extended>(toNy);
  MapLat = step->Centre.Lat;
  MapLon = step->Centre.Lon;
  RecentrePending = true;
  ApplyPosition();
}
