// TGIS_Viewer: full extent, offsets, zoom, scale, rotation, dragging and the
// map <-> screen transforms.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numerics.h"

namespace {

// GetScale treats angular coordinates as radians to project only when both scaled coordinates of
// its first point lie below this bound.
constexpr double kTwoPi = 6.283185307179586;

} // namespace

// ------------------------------------------------------------------ transforms

TGIS_Point TGIS_Viewer::MapToScreenFloat(const TGIS_Point& p) {
  // `!(zoom_ > 0)` is also true for NaN, so a zero, negative or NaN zoom stops through Abort. The
  // result is not rounded. Example: with XMin 100, YMax 50, no offsets, zoom 2 and no print
  // offset, map (110, 40) gives screen (20, 20).
  if (!(zoom_ > 0)) Abort();
  SK_ASSERT(!GisIsEmptyExtent(extent_), "Assertion failure", "GisViewer", __LINE__);
  return TGIS_Point{(p.X - extent_.XMin - offX_) * zoom_ + printOffset_.x,
                    (extent_.YMax - p.Y - offY_) * zoom_ + printOffset_.y};
}

// The members are read once into the value, so a loop over many points skips the checks per point.
// The copy is stale after any change to the zoom, offsets, extent or print offset.
TGIS_Viewer::TScreenTransform TGIS_Viewer::ScreenTransform() {
  if (!(zoom_ > 0)) Abort();
  SK_ASSERT(!GisIsEmptyExtent(extent_), "Assertion failure", "GisViewer", __LINE__);
  return {extent_.XMin, extent_.YMax, offX_, offY_, zoom_, printOffset_.x, printOffset_.y};
}

TPoint TGIS_Viewer::MapToScreen(const TGIS_Point& p) {
  return ScreenTransform()(p);
}

// A count of zero or less leaves `out` untouched. The transform, with its checks, is taken once
// for the whole array.
void TGIS_Viewer::MapToScreenArray(const TGIS_Point* points, int count, TPoint* out) {
  if (count <= 0) return;
  const TScreenTransform map = ScreenTransform();
  for (int i = 0; i < count; ++i)
    out[i] = map(points[i]);
}

// This reverses MapToScreenFloat: it removes the print offset, divides by the zoom, then adds the
// offset and the extent's left edge. Y is flipped because screen Y grows downward. With the
// numbers above, screen (20, 20) gives back (110, 40).
TGIS_Point TGIS_Viewer::ScreenToMapFloat(const TGIS_Point& p) {
  if (!(zoom_ > 0)) Abort();
  SK_ASSERT(!GisIsEmptyExtent(extent_), "Assertion failure", "GisViewer", __LINE__);
  return TGIS_Point{(p.X - printOffset_.x) / zoom_ + offX_ + extent_.XMin,
                    extent_.YMax - ((p.Y - printOffset_.y) / zoom_ + offY_)};
}

TGIS_Point TGIS_Viewer::ScreenToMap(const TPoint& p) {
  return ScreenToMapFloat(TGIS_Point{double(p.x), double(p.y)});
}

// The top-left comes from the extent's XMin/YMax corner and the bottom-right from XMax/YMin, so an
// inverted extent gives an inverted rectangle; nothing is normalised.
TRect TGIS_Viewer::MapToScreenRect(const TGIS_Extent& e) {
  if (!(zoom_ > 0)) Abort();
  SK_ASSERT(!GisIsEmptyExtent(extent_), "Empty viewer", "GisViewer", __LINE__);
  const TPoint tl = MapToScreen(TGIS_Point{e.XMin, e.YMax});
  const TPoint br = MapToScreen(TGIS_Point{e.XMax, e.YMin});
  return TRect(tl.x, tl.y, br.x, br.y);
}

// Screen top-left supplies XMin and YMax and bottom-right supplies XMax and YMin, so a normal
// rectangle yields a normal extent.
TGIS_Extent TGIS_Viewer::ScreenToMapRect(const TRect& r) {
  if (!(zoom_ > 0)) Abort();
  SK_ASSERT(!GisIsEmptyExtent(extent_), "Empty viewer", "GisViewer", __LINE__);
  const TGIS_Point tl = ScreenToMap(TPoint(r.Left, r.Top));
  const TGIS_Point br = ScreenToMap(TPoint(r.Right, r.Bottom));
  return TGIS_Extent{tl.X, br.Y, br.X, tl.Y};
}

// Without a drawing context, or with a font reporting zero or fewer pixels per inch, 96 is used.
int TGIS_Viewer::PixelsPerInch() {
  TGIS_GDI* gdi = GetGDI();
  return gdi != nullptr && gdi->Font()->PixelsPerInch() > 0 ? gdi->Font()->PixelsPerInch() : 96;
}

// Example: 10 pixels at 96 ppi give 10 * 1440 / 96 = 150 twips.
int TGIS_Viewer::PixelsToTwips(int n) {
  // Sizes beyond what an int holds in twips keep the largest one.
  const double twips = double(n) * 1440 / PixelsPerInch();
  return int(Round(std::clamp(twips, double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max()))));
}

int TGIS_Viewer::TwipsToPixels(int t) {
  // A negative size is pixels; the most negative int has no positive
  // counterpart and gives the largest.
  if (t == std::numeric_limits<int>::min()) return std::numeric_limits<int>::max();
  // Positive twips are rounded to pixels, but any positive size gives at least one pixel. At 96
  // ppi, 1440 twips give 96 pixels and 10 twips give 1.
  if (t < 0) return -t;
  if (t == 0) return 0;
  const double n = double(t) * PixelsPerInch();
  if (n <= 1440) return 1;
  return int(RoundDouble(n / 1440));
}

// ------------------------------------------------------------------------ zoom

double TGIS_Viewer::FitZoom() {
  // This is the zoom at which the whole full extent fits the target. A positive margin enlarges
  // the map size by that percent. A negative margin shrinks the target by that percent of its
  // pixels. Example: extent 1000 x 500, target 800 x 600, margin -10: w 720, h 540, zoom min(0.72,
  // 1.08) = 0.72.
  if (GisIsEmptyExtent(extent_)) return 1.0;
  double mx = std::fabs(extent_.XMax - extent_.XMin);
  double my = std::fabs(extent_.YMax - extent_.YMin);
  double w = GetTargetWidth(), h = GetTargetHeight();
  const int m = bigExtentMargin_;
  if (m >= 1) {
    mx += mx * m / 100.0;
    my += my * m / 100.0;
  } else if (m < 0) {
    w -= double(Round(w * -m / 100.0));
    h -= double(Round(h * -m / 100.0));
  }
  if (!layers_.empty() && w >= 1 && h >= 1 && mx > 0 && my > 0) return std::min(w / mx, h / my);
  return 1.0;
}

void TGIS_Viewer::SetZoom(double zoom) {
  if (std::isnan(zoom)) return; // a NaN zoom would stop every transform for good
  if (zoom > 1e10) zoom = 1e10;
  // With no layers there is nothing to fit or centre on, so the zoom is stored as given.
  if (layers_.empty()) {
    zoom_ = zoom;
    return;
  }
  // Under the restricted drag, a zoom more than 1% below the fitting zoom is raised to it.
  if (GetRestrictedDrag()) {
    const double fit = FitZoom();
    if (fit > zoom * 1.01) zoom = fit;
  }
  // The offsets are reset and the labels cleared because their positions belong to the old zoom.
  // Recenter then drags the view back to center_, so the zoom keeps the same centre.
  offX_ = 0;
  offY_ = 0;
  labelsArea_->Clear();
  zoom_ = zoom;
  Recenter();
}

// Example: zoom 2 at 96 ppi is 2 / 96 * 1440 = 30.
double TGIS_Viewer::GetZoomTwips() {
  return zoom_ / PixelsPerInch() * 1440;
}

void TGIS_Viewer::SetZoomTwips(double twips) {
  SetZoom(twips * PixelsPerInch() / 1440);
}

// ------------------------------------------------------------------------ scale

double TGIS_Viewer::GetScale() {
  // The scale measures a 10-pixel horizontal span at the target's centre in map units times the
  // units factor. It divides that span's paper length in metres (twips to inches to centimetres to
  // metres) by the map distance. Example: 150 twips are 0.0026458 m; over 26.458 m the scale is
  // 0.0001, shown as 1:10000.
  if (IsEmpty()) return 1.0;
  const double w = GetTargetWidth(), h = GetTargetHeight();
  TGIS_Point a = ScreenToMapFloat(TGIS_Point{w / 2, h / 2});
  TGIS_Point b = ScreenToMapFloat(TGIS_Point{w / 2 + 10, h / 2});
  const double f = double(units_.Factor());
  a = TGIS_Point{a.X * f, a.Y * f};
  b = TGIS_Point{b.X * f, b.Y * f};
  if (units_.Type() >= gisUnitsAngularCustom && a.X < kTwoPi && a.Y < kTwoPi) {
    // An exception from the lookup or the projection is swallowed; the points stay as scaled.
    try {
      TGIS_ProjectionAbstract* gec = GisProjectionList().FindProjection("GEC");
      if (gec != nullptr) {
        TGIS_Point3D pa, pb;
        gec->Project(TGIS_Point3D{a.X, a.Y, 0, 0}, pa);
        gec->Project(TGIS_Point3D{b.X, b.Y, 0, 0}, pb);
        a = TGIS_Point{pa.X, pa.Y};
        b = TGIS_Point{pb.X, pb.Y};
      }
    } catch (...) {
    }
  }
  const double d = std::hypot(b.X - a.X, b.Y - a.Y);
  // Coincident points would divide by zero, so 1 is returned instead.
  if (d == 0) return 1.0;
  return (PixelsToTwips(10) / 1440.0 * 2.54 / 100) / d;
}

void TGIS_Viewer::SetScale(double scale) {
  // Zero, negative and non-finite scales ("0", "1:0", "0:0") change nothing.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  // Each round scales the zoom by the ratio of the wanted scale to the current one. It repeats
  // because a projected measure is not exactly proportional to the zoom. The loop stops after ten
  // rounds, within a relative error of 1e-7, or on an unusable scale. SetZoom may raise the zoom
  // to the fitting zoom, so the target scale can stay unreached.
  for (int round = 0; round < 10; ++round) {
    const double cur = GetScale();
    if (!(cur > 0) || !std::isfinite(cur)) return;
    if (std::fabs(cur - scale) / cur <= 1e-7) return;
    SetZoom(scale * zoom_ / cur);
  }
}

// Example: 0.0001 gives "1:10000" and 2 gives "2:1". A zero scale, or one above 1e300, gives empty
// text.
std::string TGIS_Viewer::GetScaleAsText() {
  const double s = GetScale();
  if (s == 0 || s > 1e300) return std::string();
  if (s >= 1) return Format("%.0f:1", {s});
  return Format("1:%.0f", {1 / s});
}

// The colon is looked for first, then the slash; without either, the text is one number. Each side
// is cut to at most 1024 characters.
void TGIS_Viewer::SetScaleAsText(const std::string& text) {
  size_t sep = text.find(':');
  if (sep == std::string::npos) sep = text.find('/');
  if (sep == std::string::npos) {
    SetScale(GisStrToFloat(text));
    return;
  }
  const std::string a = text.substr(0, std::min<size_t>(sep, 1024));
  const std::string b = text.substr(sep + 1, 1024);
  SetScale(GisStrToFloat(a) / GisStrToFloat(b));
}

// ------------------------------------------------------------------ visible extent

TGIS_Extent TGIS_Viewer::TargetExtent(bool withPrintOffset) {
  // When drawing into a device context, an overlay, or under a device-context or printer-tile
  // outer target, the drawing rectangle is used. Otherwise the whole target from (0, 0) is used.
  if (GisIsEmptyExtent(extent_)) return TGIS_Extent{0, 0, 0, 0};
  const bool forDC = target_ == gisTargetDC || target_ == gisTargetLabels ||
                     target_ == gisTargetCharts || outerTarget_ == gisTargetDC ||
                     outerTarget_ == gisTargetPrinterTile;
  if (forDC) return ScreenToMapRect(GetDrawingRect(withPrintOffset));
  return ScreenToMapRect(TRect(0, 0, GetTargetWidth(), GetTargetHeight()));
}

TGIS_Extent TGIS_Viewer::ComputeVisibleExtent() {
  return TargetExtent(true);
}

TGIS_Extent TGIS_Viewer::ComputeVisibleExtentUnshifted() {
  return TargetExtent(false);
}

TGIS_Extent TGIS_Viewer::GetVisibleExtent() {
  // Inside a paint, the extent frozen for that paint is returned, so every layer draws against the
  // same view.
  if (paintDepth_ > 0) return frozenExtent_;
  FollowConversions();
  return ComputeVisibleExtent();
}

void TGIS_Viewer::SetVisibleExtent(const TGIS_Extent& e) {
  // An extent outside the full extent, or an empty viewer, changes nothing. The zoom is set
  // directly, bypassing SetZoom's fitting rule. A zero width or height falls back to the other
  // axis, and when both are zero the zoom stays.
  if (IsEmpty() || !GisIsExtentIntersecting(e, extent_)) return;
  center_ = GisExtentCenter(e);
  const double mx = std::fabs(e.XMax - e.XMin), my = std::fabs(e.YMax - e.YMin);
  const double w = GetTargetWidth(), h = GetTargetHeight();
  double z = 0;
  if (mx != 0 && my != 0)
    z = std::min(w / mx, h / my);
  else if (mx != 0)
    z = w / mx;
  else if (my != 0)
    z = h / my;
  if (z > 0 && std::isfinite(z)) zoom_ = z;
  Recenter();
}

void TGIS_Viewer::SetCenter(const TGIS_Point& p) {
  SetCenterPoint(p);
}

void TGIS_Viewer::SetCenterPoint(const TGIS_Point& p) {
  center_ = p;
  Recenter();
}

// This compares the map point under the target's centre with center_ and drags by the difference;
// the Y move is reversed because offY_ grows downward. Example: the centre shows (10, 20) and
// center_ is (12, 25), giving DragMap(2, -5). A restricted drag may clamp the move.
void TGIS_Viewer::Recenter() {
  if (!(zoom_ > 0) || GisIsEmptyExtent(extent_)) return;
  const TGIS_Point p =
      ScreenToMapFloat(TGIS_Point{GetTargetWidth() / 2.0, GetTargetHeight() / 2.0});
  if (p.X != center_.X || p.Y != center_.Y) {
    DragMap(center_.X - p.X, p.Y - center_.Y);
    Update();
  }
}

// ------------------------------------------------------------------------ dragging

bool TGIS_Viewer::GetRestrictedDrag() const {
  // Rendering into a device context is never restricted.
  return restrictedDrag_ && target_ != gisTargetDC && outerTarget_ != gisTargetDC;
}

// The big extent is the area a restricted drag may show. A positive margin widens the full extent
// on each side. A negative margin adds half that percent of the target's pixels per side, turned
// into map units by the zoom. Example: margin -10, zoom 2, target 800 x 600: 20 and 15 map units.
TGIS_Extent TGIS_Viewer::ComputeBigExtent(double zoom) {
  TGIS_Extent e = extent_;
  const int m = bigExtentMargin_;
  if (m > 0) {
    const double f = m / 100.0 * 0.5;
    e.XMin = extent_.XMin - (extent_.XMax - extent_.XMin) * f;
    e.XMax = extent_.XMax + (extent_.XMax - e.XMin) * f;
    e.YMin = extent_.YMin - (extent_.YMax - extent_.YMin) * f;
    e.YMax = extent_.YMax + (extent_.YMax - e.YMin) * f;
  } else if (m < 0) {
    const double b = -m / 100.0 * 0.5 / zoom;
    const double dx = GetTargetWidth() * b, dy = GetTargetHeight() * b;
    e.XMin -= dx;
    e.XMax += dx;
    e.YMin -= dy;
    e.YMax += dy;
  }
  return e;
}

TGIS_Extent TGIS_Viewer::GetBigExtent() {
  return ComputeBigExtent(zoom_);
}

namespace {

/// A restricted move along one axis, in map units: when the big extent is
/// wider than the view, the offset stays within it; otherwise the map is
/// centred. Empty when the move stands as asked.
std::optional<double> RestrictedMove(double move, double off, double bigLo, double bigHi,
                                     double worldLo, double worldHi, double visible) {
  // Example: big extent 0..100, world minimum 0, 40 visible: the offset may range over 0..60, so
  // offset 50 with a move of 20 becomes a move of 10. When the big extent is no wider than the
  // view, the move centres the map: 40 visible over a 20-wide world puts the offset at -10.
  if (std::fabs(bigHi - bigLo) > visible) {
    const double lo = bigLo - worldLo, hi = bigHi - worldLo - visible;
    if (off + move < lo) return lo - off;
    if (off + move > hi) return hi - off;
    return std::nullopt;
  }
  return -(visible - std::fabs(worldHi - worldLo)) / 2 - off;
}

} // namespace

// The move is in map units; the window's cached picture, drawn at the old offsets, is dropped.
void TGIS_Viewer::DragMap(double mx, double my) {
  SK_ASSERT(zoom_ > 0, "Zoom must be > 0", "GisViewer", __LINE__);
  if (GetRestrictedDrag()) {
    const double visW = GetTargetWidth() / zoom_, visH = GetTargetHeight() / zoom_;
    const TGIS_Extent& w = extent_;
    const TGIS_Extent b = GetBigExtent();
    mx = RestrictedMove(mx, offX_, b.XMin, b.XMax, w.XMin, w.XMax, visW).value_or(mx);
    my = RestrictedMove(my, offY_, b.YMin, b.YMax, w.YMin, w.YMax, visH).value_or(my);
  }
  offX_ += mx;
  offY_ += my;
  if (target_ == gisTargetWindow && cachedPaint_) DropCache();
}

// A clamped move is written back in pixels, so the caller can scroll the window by what was
// actually applied.
void TGIS_Viewer::DragPixels(int& mx, int& my) {
  SK_ASSERT(zoom_ > 0, "Zoom must be > 0", "GisViewer", __LINE__);
  if (GetRestrictedDrag()) {
    const double visW = GetTargetWidth() / zoom_, visH = GetTargetHeight() / zoom_;
    const TGIS_Extent& w = extent_;
    const TGIS_Extent b = GetBigExtent();
    if (auto m = RestrictedMove(mx / zoom_, offX_, b.XMin, b.XMax, w.XMin, w.XMax, visW))
      mx = int(Round(*m * zoom_));
    if (auto m = RestrictedMove(my / zoom_, offY_, b.YMin, b.YMax, w.YMin, w.YMax, visH))
      my = int(Round(*m * zoom_));
  }
  offX_ += mx / zoom_;
  offY_ += my / zoom_;
  if (target_ == gisTargetWindow && cachedPaint_) DropCache();
}

// Unlike the drags, this drops the cache whatever the target is.
void TGIS_Viewer::SetOffsets(double x, double y) {
  if (x == offX_ && y == offY_) return;
  offX_ = x;
  offY_ = y;
  DropCache();
}

// --------------------------------------------------------------------- full extent

const TGIS_Extent& TGIS_Viewer::Extent() const {
  // The viewer is never a constant object: only this getter is constant.
  const_cast<TGIS_Viewer*>(this)->FollowConversions();
  return extent_;
}

bool TGIS_Viewer::FollowConversions() {
  // A paint asks for the extent once a layer and draws under one state: it
  // follows what changed during it as it ends (PaintAll).
  if (paintDepth_ > 0) return false;
  // A change in layer count, order, identity or any layer's conversion state counts as a change.
  bool changed = followed_.size() != layers_.size();
  for (std::size_t i = 0; !changed && i < layers_.size(); ++i)
    changed = followed_[i].first != layers_[i] || !(followed_[i].second == layers_[i]->ViewerStepsState());
  if (!changed) return false;
  RecalcExtent();
  // The view keeps its top-left map point and zoom, under the drag's rule
  // as the new full extent gives it (where the drag is kept to the map):
  // where a fresh viewer of the same state, asked for the same view, puts
  // it.
  if (GetRestrictedDrag() && zoom_ > 0 && !GisIsEmptyExtent(extent_)) DragMap(0, 0);
  DropCache();
  return true;
}

// The full extent is the union of the layers' projected extents, clipped to the restricted extent.
// conversionsVersion_ grows only when the layers' noted states differ.
void TGIS_Viewer::RecalcExtent() {
  // Noted first: a handler of the extent's change that asks for it finds
  // nothing more to follow.
  std::vector<std::pair<const TGIS_LayerAbstract*, TGIS_ViewerStepsState>> now;
  now.reserve(layers_.size());
  for (const TGIS_LayerAbstract* layer : layers_)
    now.emplace_back(layer, layer->ViewerStepsState());
  if (now != followed_) ++conversionsVersion_;
  followed_ = std::move(now);
  const TGIS_Extent old = extent_;
  const bool oldEmpty = GisIsEmptyExtent(old);
  TGIS_Point origin{0, 0};
  const bool noted = !oldEmpty && zoom_ > 0;
  // This is the map point at screen (0, 0) under the old extent, kept there afterwards.
  if (noted) origin = ScreenToMap(TPoint(0, 0));

  TGIS_Extent e = GisEmptyExtent();
  for (TGIS_LayerAbstract* layer : layers_) {
    layer->RecalcProjectedExtent();
    if (!GisIsEmptyExtent(layer->ProjectedExtent()))
      e = GisIsEmptyExtent(e) ? layer->ProjectedExtent()
                              : GisExtentUnion(e, layer->ProjectedExtent());
  }
  if (!GisIsEmptyExtent(e)) e = GisExtentIntersection(e, restrictedExtent_);
  extent_ = e;
  if (!GisIsSameExtent(e, old)) {
    // A first extent after an empty one takes its offsets from its own corner. Otherwise the
    // offsets shift by how far the corner moved.
    if (oldEmpty) {
      offX_ = e.XMin;
      offY_ = -e.YMax;
    } else {
      offX_ += e.XMin - old.XMin;
      offY_ += old.YMax - e.YMax;
    }
    ExtentChanged();
  }
  // The noted origin overrides the shift. Example: origin (105, 48), new XMin 100 and YMax 50 give
  // offsets (5, 2).
  if (!GisIsEmptyExtent(extent_) && noted) {
    const double nx = origin.X - extent_.XMin;
    const double ny = extent_.YMax - origin.Y;
    SetOffsets(nx, ny);
  }
}

// Example: offsets (5, 2) noted with XMin 100 and YMax 50; now XMin is 90 and YMax 60, so the
// offsets become (15, 12), keeping map (105, 48) at the top-left.
void TGIS_Viewer::RestoreOffsets(double offX, double offY, const TGIS_Extent& then) {
  const bool moved = !GisIsEmptyExtent(then) && !GisIsEmptyExtent(extent_);
  offX_ = moved && then.XMin != extent_.XMin ? offX + then.XMin - extent_.XMin : offX;
  offY_ = moved && then.YMax != extent_.YMax ? offY + extent_.YMax - then.YMax : offY;
}

// Each side grows by one pixel's size in map units (1 / zoom), or by nothing at a zero zoom.
void TGIS_Viewer::SetRestrictedExtent(const TGIS_Extent& e) {
  const double m = zoom_ != 0 ? 1 / zoom_ : 0;
  restrictedExtent_ = TGIS_Extent{e.XMin - m, e.YMin - m, e.XMax + m, e.YMax + m};
  RecalcExtent();
}

// ------------------------------------------------------------------------ rotation

void TGIS_Viewer::SetRotationAngle(double angle) {
  // Both signs are cached so RotatePoint and UnrotatePoint need no trigonometry per point.
  rotationAngle_ = angle;
  cosMinus_ = std::cos(-angle);
  sinMinus_ = std::sin(-angle);
  cosPlus_ = std::cos(angle);
  sinPlus_ = std::sin(angle);
  // The rotation is one of the layers' conversions (inside a paint it is
  // followed as the paint ends); without a layer nothing is to be followed.
  if (!FollowConversions() && paintDepth_ == 0) RecalcExtent();
}

// This rotates by minus the angle about the rotation point, and UnrotatePoint reverses it.
// Example: at a quarter turn about the origin, (1, 0) becomes (0, -1).
TGIS_Point TGIS_Viewer::RotatePoint(const TGIS_Point& p) const {
  const double dx = p.X - rotationPoint_.X, dy = p.Y - rotationPoint_.Y;
  return TGIS_Point{rotationPoint_.X + cosMinus_ * dx - sinMinus_ * dy,
                    rotationPoint_.Y + sinMinus_ * dx + cosMinus_ * dy};
}

TGIS_Point3D TGIS_Viewer::RotatePoint3D(const TGIS_Point3D& p) const {
  const TGIS_Point r = RotatePoint(TGIS_Point{p.X, p.Y});
  return TGIS_Point3D{r.X, r.Y, p.Z, p.M};
}

TGIS_Point TGIS_Viewer::UnrotatePoint(const TGIS_Point& p) const {
  const double dx = p.X - rotationPoint_.X, dy = p.Y - rotationPoint_.Y;
  return TGIS_Point{rotationPoint_.X + cosPlus_ * dx - sinPlus_ * dy,
                    rotationPoint_.Y + sinPlus_ * dx + cosPlus_ * dy};
}

// The point is stored unrotated. The offsets shift by how far the rotated centre moved (Y reversed
// for screen direction). SetRotationAngle then makes the extent follow.
void TGIS_Viewer::SetRotationPoint(const TGIS_Point& p) {
  const TGIS_Point c1 = RotatePoint(center_);
  rotationPoint_ = UnrotatePoint(p);
  const TGIS_Point c2 = RotatePoint(center_);
  SetOffsets(offX_ + c2.X - c1.X, offY_ + c1.Y - c2.Y);
  SetRotationAngle(rotationAngle_);
}
