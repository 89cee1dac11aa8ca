// TGIS_LayerAbstract: conversions between the layer's and the viewer's
// coordinate systems, and the projected extent.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/viewer/GisViewer.h"

namespace {

bool UnitsApply(const TGIS_LayerAbstract& layer, const TGIS_Viewer* viewer) {
  return viewer != nullptr && layer.Units().Type() != gisUnitsNone &&
         viewer->Units().Type() != gisUnitsNone;
}

} // namespace

namespace {

/// The datum's shift of geodetic point `v` towards WGS 84 or from it. A
/// point outside the datum's area is taken without the shift, as a
/// transformation whose grid is optional takes a point beyond the grid: off
/// by the shift only, never at another place (left as it was, it would be a
/// geodetic point in radians that the next step reads as metres). What else
/// the shift raises, it raises.
void ShiftOrPassOutsideArea(const TGIS_Datum* datum, bool toWGS84, TGIS_Point3D& v) {
  if (datum == nullptr || !datum->Covers(v)) return;
  TGIS_Point3D r;
  if (toWGS84)
    datum->ToWGS84(v, r);
  else
    datum->FromWGS84(v, r);
  v = r;
}

} // namespace

// Layer projection inverse and datum to WGS 84 (failures pass on), then the
// viewer's datum (a point it cannot shift passes unshifted) and projection
// (a point it refuses keeps its geodetic value, which the refused flag
// tells; a viewer with a horizon leaves it out).
TGIS_Point3D TGIS_LayerAbstract::ToViewerSteps(TGIS_Point3D v) const {
  bool refused = false, placed = false;
  return ToViewerStepsChecked(v, refused, false, placed);
}

TGIS_Point3D TGIS_LayerAbstract::ToViewerStepsChecked(TGIS_Point3D v, bool& refused,
                                                      bool ontoHorizon, bool& placed) const {
  refused = false;
  placed = false;
  TGIS_ProjectionAbstract* target = viewer_->Projection();
  if (target == nullptr) return v;
  TGIS_Point3D r;
  if (projection_) {
    projection_->Unproject(v, r);
    v = r;
    ShiftOrPassOutsideArea(projection_->Datum(), true, v);
  }
  // The datum's refusal is no refusal of the projection: a viewer with a
  // horizon would cut the point away as if it lay beyond it.
  try {
    ShiftOrPassOutsideArea(target->Datum(), false, v);
  } catch (...) {
  }
  const TGIS_Point3D geodetic = v;
  // A point beyond a hemisphere's horizon is refused without an exception
  // (one a vertex was most of the cost of a shape in such a viewer).
  bool projected = false;
  try {
    projected = target->TryProject(v, r);
  } catch (...) {
  }
  if (projected) {
    v = r;
    return v;
  }
  refused = true;
  try {
    if (ontoHorizon && target->ProjectOntoHorizon(geodetic, r)) {
      v = r;
      placed = true;
    }
  } catch (...) {
  }
  return v;
}

TGIS_Point3D TGIS_LayerAbstract::FromViewerSteps(TGIS_Point3D v) const {
  TGIS_ProjectionAbstract* source = viewer_->Projection();
  if (source == nullptr) return v;
  TGIS_Point3D r;
  try {
    source->Unproject(v, r);
    v = r;
    ShiftOrPassOutsideArea(source->Datum(), true, v);
  } catch (...) {
  }
  if (projection_) {
    ShiftOrPassOutsideArea(projection_->Datum(), false, v);
    projection_->Project(v, r);
    v = r;
  }
  return v;
}

TGIS_Point TGIS_LayerAbstract::PointToViewer(const TGIS_Point& p) const {
  if (UnitsApply(*this, viewer_)) {
    const double lf = double(units_->Factor()), vf = double(viewer_->Units().Factor());
    TGIS_Point3D v = ToViewerSteps(TGIS_Point3D{p.X * lf, p.Y * lf, 0, 0});
    TGIS_Point r{v.X / vf, v.Y / vf};
    if (viewer_->RotationAngle() != 0) r = viewer_->RotatePoint(r);
    return r;
  }
  if (viewer_ != nullptr && viewer_->RotationAngle() != 0) return viewer_->RotatePoint(p);
  return p;
}

bool TGIS_LayerAbstract::ViewerHasHorizon() const {
  TGIS_Point centre;
  double radius = 0;
  return ViewerHorizon(centre, radius);
}

bool TGIS_LayerAbstract::ViewerHorizon(TGIS_Point& centre, double& radius) const {
  if (!UnitsApply(*this, viewer_) || viewer_->Projection() == nullptr) return false;
  TGIS_Point c;
  double r = 0;
  if (!viewer_->Projection()->HorizonDisc(c, r)) return false;
  const double vf = double(viewer_->Units().Factor());
  centre = {c.X / vf, c.Y / vf};
  if (viewer_->RotationAngle() != 0) centre = viewer_->RotatePoint(centre);
  radius = r / vf;
  return true;
}

TGIS_LayerAbstract::TOnDisc TGIS_LayerAbstract::PointToViewerOnDisc(const TGIS_Point& p,
                                                                    TGIS_Point& out) const {
  if (!UnitsApply(*this, viewer_)) {
    out = PointToViewer(p);
    return TOnDisc::Visible;
  }
  const double lf = double(units_->Factor()), vf = double(viewer_->Units().Factor());
  bool refused = false, placed = false;
  const TGIS_Point3D v =
      ToViewerStepsChecked(TGIS_Point3D{p.X * lf, p.Y * lf, 0, 0}, refused, true, placed);
  out = {v.X / vf, v.Y / vf};
  if (refused && !placed) {
    // As PointToViewer gives it.
    out = PointToViewer(p);
    return TOnDisc::Refused;
  }
  if (viewer_->RotationAngle() != 0) out = viewer_->RotatePoint(out);
  return refused ? TOnDisc::OnHorizon : TOnDisc::Visible;
}

TGIS_Point TGIS_LayerAbstract::LastShownPoint(const TGIS_Point& shown,
                                              const TGIS_Point& hidden) const {
  // Whether PointToViewerOnDisc would call a point Visible, without seeking
  // its place on the horizon when it is not.
  const bool units = UnitsApply(*this, viewer_);
  const double lf = units ? double(units_->Factor()) : 1;
  const auto visible = [&](const TGIS_Point& p) {
    if (!units) return true;
    bool refused = false, placed = false;
    ToViewerStepsChecked(TGIS_Point3D{p.X * lf, p.Y * lf, 0, 0}, refused, false, placed);
    return !refused;
  };
  TGIS_Point a = shown, b = hidden;
  // 48 halvings place it within 2^-48 of the segment's length.
  for (int i = 0; i < 48; ++i) {
    const TGIS_Point m{a.X + (b.X - a.X) / 2, a.Y + (b.Y - a.Y) / 2};
    if ((m.X == a.X && m.Y == a.Y) || (m.X == b.X && m.Y == b.Y)) break;
    if (visible(m)) {
      a = m;
    } else {
      b = m;
    }
  }
  return a;
}

TGIS_ViewerStepsState TGIS_LayerAbstract::ViewerStepsState() const {
  TGIS_ViewerStepsState s;
  s.Viewer = viewer_;
  s.LayerFactor = double(units_->Factor());
  s.LayerUnits = int(units_->Type());
  if (projection_) {
    s.LayerProjection = projection_->StateStamp();
    s.LayerParameters = projection_->Parameters();
  }
  if (viewer_ == nullptr) return s;
  s.ViewerFactor = double(viewer_->Units().Factor());
  s.ViewerUnits = int(viewer_->Units().Type());
  if (const TGIS_ProjectionAbstract* target = viewer_->Projection()) {
    s.ViewerProjection = target->StateStamp();
    s.ViewerParameters = target->Parameters();
  }
  s.Rotation = viewer_->RotationAngle();
  s.RotationX = viewer_->RotationPoint().X;
  s.RotationY = viewer_->RotationPoint().Y;
  return s;
}

TGIS_Point3D TGIS_LayerAbstract::Point3DToViewer(const TGIS_Point3D& p) const {
  if (UnitsApply(*this, viewer_)) {
    const double lf = double(units_->Factor()), vf = double(viewer_->Units().Factor());
    TGIS_Point3D v = ToViewerSteps(TGIS_Point3D{p.X * lf, p.Y * lf, p.Z, 0});
    TGIS_Point3D r{v.X / vf, v.Y / vf, v.Z, p.M};
    if (viewer_->RotationAngle() != 0) r = viewer_->RotatePoint3D(r);
    return r;
  }
  if (viewer_ != nullptr && viewer_->RotationAngle() != 0) return viewer_->RotatePoint3D(p);
  return p;
}

TGIS_Point TGIS_LayerAbstract::PointFromViewer(const TGIS_Point& p) const {
  if (UnitsApply(*this, viewer_)) {
    TGIS_Point q = p;
    if (viewer_->RotationAngle() != 0) q = viewer_->UnrotatePoint(q);
    const double lf = double(units_->Factor()), vf = double(viewer_->Units().Factor());
    TGIS_Point3D v = FromViewerSteps(TGIS_Point3D{q.X * vf, q.Y * vf, 0, 0});
    return TGIS_Point{v.X / lf, v.Y / lf};
  }
  if (viewer_ != nullptr && viewer_->RotationAngle() != 0) return viewer_->UnrotatePoint(p);
  return p;
}

namespace {

/// How a curve through `a`, `m` and `b` (its start, middle and end on one
/// axis), taken as the parabola through them, bends: how far it reaches
/// beyond its ends, whether its turning point lies within half its length
/// of it, and how far its middle lies from the chord's.
struct TBend {
  double Beyond = 0;
  bool Near = false;
  double Sag = 0;
};

TBend BendOf(double a, double m, double b) {
  TBend r;
  r.Sag = std::fabs(m - (a + b) / 2);
  const double c2 = 2 * (a + b - 2 * m), c1 = 4 * m - 3 * a - b;
  if (!(c2 != 0)) return r;
  const double t = -c1 / (2 * c2);
  r.Near = t > -0.5 && t < 1.5;
  if (!(t > 0 && t < 1)) return r;
  const double peak = a - c1 * c1 / (4 * c2);
  r.Beyond = GisMax(0.0, GisMax(peak - GisMax(a, b), GisMin(a, b) - peak));
  return r;
}

double Overshoot(double a, double m, double b) {
  return BendOf(a, m, b).Beyond;
}

template <class F> TGIS_Extent EightPoints(const TGIS_Extent& e, F convert) {
  const double mx = (e.XMin + e.XMax) / 2, my = (e.YMin + e.YMax) / 2;
  const TGIS_Point pts[8] = {{e.XMin, e.YMin}, {e.XMax, e.YMin}, {e.XMax, e.YMax}, {e.XMin, e.YMax},
                             {mx, e.YMin},     {e.XMax, my},     {mx, e.YMax},     {e.XMin, my}};
  TGIS_Extent r{0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const TGIS_Point q = convert(pts[i]);
    if (i == 0) {
      r = TGIS_Extent{q.X, q.Y, q.X, q.Y};
    } else {
      r.XMin = GisMin(r.XMin, q.X);
      r.YMin = GisMin(r.YMin, q.Y);
      r.XMax = GisMax(r.XMax, q.X);
      r.YMax = GisMax(r.YMax, q.Y);
    }
  }
  return r;
}

/// What the eight points give under a conversion that keeps every point: an
/// ordered extent within half the largest double (whose midpoints are
/// finite) is its own result (the same numbers; this runs for every extent a
/// search puts to its filter), any other goes through the eight points.
TGIS_Extent KeptExtent(const TGIS_Extent& e) {
  constexpr double half = std::numeric_limits<double>::max() / 2;
  if (e.XMin <= e.XMax && e.YMin <= e.YMax && std::fabs(e.XMin) <= half &&
      std::fabs(e.XMax) <= half && std::fabs(e.YMin) <= half && std::fabs(e.YMax) <= half)
    return e;
  return EightPoints(e, [](const TGIS_Point& p) { return p; });
}

/// The extent in viewer units of the part of `e` (layer units) the viewer's
/// disc shows: a grid of samples over the whole extent (a hemisphere's edge
/// runs through its middle, not along its sides), the shown ones taken, and
/// between a shown sample and a hidden neighbour the place where the
/// horizon passes. Empty when nothing of it is shown.
TGIS_Extent VisibleExtentOnDisc(const TGIS_LayerAbstract& layer, const TGIS_Extent& e) {
  constexpr int kSteps = 64;
  const double stepX = (e.XMax - e.XMin) / kSteps, stepY = (e.YMax - e.YMin) / kSteps;
  std::vector<TGIS_Point> at((kSteps + 1) * (kSteps + 1));
  std::vector<TGIS_Point> onMap(at.size());
  std::vector<std::uint8_t> shown(at.size());
  TGIS_Extent r = GisEmptyExtent();
  bool any = false;
  const auto grow = [&](const TGIS_Point& q) {
    if (!std::isfinite(q.X) || !std::isfinite(q.Y)) return;
    r = any ? GisExtentUnion(r, {q.X, q.Y, q.X, q.Y}) : TGIS_Extent{q.X, q.Y, q.X, q.Y};
    any = true;
  };
  for (int j = 0; j <= kSteps; ++j)
    for (int i = 0; i <= kSteps; ++i) {
      const std::size_t k = std::size_t(j) * (kSteps + 1) + std::size_t(i);
      at[k] = {i == kSteps ? e.XMax : e.XMin + i * stepX, j == kSteps ? e.YMax : e.YMin + j * stepY};
      TGIS_Point& q = onMap[k];
      shown[k] = layer.PointToViewerOnDisc(at[k], q) == TGIS_LayerAbstract::TOnDisc::Visible;
      if (shown[k]) grow(q);
    }
  const auto edge = [&](std::size_t a, std::size_t b) {
    if (shown[a] == shown[b]) return;
    TGIS_Point q;
    const TGIS_Point p = shown[a] ? layer.LastShownPoint(at[a], at[b])
                                  : layer.LastShownPoint(at[b], at[a]);
    if (layer.PointToViewerOnDisc(p, q) == TGIS_LayerAbstract::TOnDisc::Visible) grow(q);
  };
  for (int j = 0; j <= kSteps; ++j)
    for (int i = 0; i <= kSteps; ++i) {
      const std::size_t k = std::size_t(j) * (kSteps + 1) + std::size_t(i);
      if (i < kSteps) edge(k, k + 1);
      if (j < kSteps) edge(k, k + kSteps + 1);
    }
  if (!any) return GisEmptyExtent();
  // Along the extent's sides an edge may bend beyond its samples (a
  // parallel's lowest point between two of them): the box is widened by
  // twice what three shown samples in a row reach beyond their ends.
  double padX = 0, padY = 0;
  const auto finite = [](const TGIS_Point& p) { return std::isfinite(p.X) && std::isfinite(p.Y); };
  const auto side = [&](std::size_t first, std::size_t step) {
    for (int n = 0; n + 2 <= kSteps; ++n) {
      const std::size_t a = first + step * std::size_t(n), m = a + step, b = m + step;
      if (!shown[a] || !shown[m] || !shown[b] || !finite(onMap[a]) || !finite(onMap[m]) ||
          !finite(onMap[b]))
        continue;
      padX = GisMax(padX, Overshoot(onMap[a].X, onMap[m].X, onMap[b].X));
      padY = GisMax(padY, Overshoot(onMap[a].Y, onMap[m].Y, onMap[b].Y));
    }
  };
  const std::size_t row = kSteps + 1;
  side(0, 1);
  side(row * kSteps, 1);
  side(0, row);
  side(kSteps, row);
  return {r.XMin - 2 * padX, r.YMin - 2 * padY, r.XMax + 2 * padX, r.YMax + 2 * padY};
}

} // namespace

bool TGIS_LayerAbstract::ConvertsPointsAsTheyAre() const {
  if (viewer_ == nullptr) return true;
  if (viewer_->RotationAngle() != 0) return false;
  // Units of factor 1 without a projection step multiply and divide by 1.
  return !UnitsApply(*this, viewer_) ||
         (viewer_->Projection() == nullptr && double(units_->Factor()) == 1 &&
          double(viewer_->Units().Factor()) == 1);
}

bool TGIS_LayerAbstract::PointFromViewerChecked(const TGIS_Point& p, bool shifts, TGIS_Point& out,
                                                TGIS_Point3D* geodetic) const {
  TGIS_Point q = p;
  if (viewer_ != nullptr && viewer_->RotationAngle() != 0) q = viewer_->UnrotatePoint(q);
  if (!UnitsApply(*this, viewer_)) {
    out = q;
    return std::isfinite(q.X) && std::isfinite(q.Y);
  }
  const double lf = double(units_->Factor()), vf = double(viewer_->Units().Factor());
  TGIS_Point3D v{q.X * vf, q.Y * vf, 0, 0}, r;
  if (TGIS_ProjectionAbstract* source = viewer_->Projection()) {
    try {
      source->Unproject(v, r);
      v = r;
      if (geodetic != nullptr) *geodetic = v;
      if (shifts) ShiftOrPassOutsideArea(source->Datum(), true, v);
      if (projection_) {
        if (shifts) ShiftOrPassOutsideArea(projection_->Datum(), false, v);
        projection_->Project(v, r);
        v = r;
      }
    } catch (...) {
      return false;
    }
  }
  out = {v.X / lf, v.Y / lf};
  return std::isfinite(out.X) && std::isfinite(out.Y);
}

namespace {

/// Whether a projection maps longitude to x and latitude to y alone.
bool NormalCylindrical(const TGIS_ProjectionAbstract& projection) {
  const std::string code = projection.GetCode();
  return code == "MER" || code == "CEA" || code == "EQC" || code == "MIL";
}

/// The box on the map of the image of `e` (layer units) under a conversion
/// that bends straight lines. The image of the whole box is bounded by that
/// of its four edges (a projection neither folds nor tears the inside of a
/// box, whose poles lie on its edges). Each edge is walked from its ends
/// and middle, and a stretch that reaches beyond its ends on an axis (the
/// round of a parallel about a pole or on a cone, the bulge of an arc) is
/// halved until what it reaches beyond, and the sag of a stretch by its
/// turning point, are within a ten-thousandth of the box; the box is then
/// widened by twice what the last stretches reach beyond their samples and
/// by that ten-thousandth. A stretch that keeps well to its ends (a
/// meridian, a monotone arc) costs nothing more than its three points; one
/// that still reaches beyond them after every halving crosses a cut.
template <class F> TGIS_Extent SampledEdgesExtent(const TGIS_Extent& e, F convert) {
  const auto finite = [](const TGIS_Point& p) { return std::isfinite(p.X) && std::isfinite(p.Y); };
  const TGIS_Point corner[4] = {{e.XMin, e.YMin}, {e.XMax, e.YMin}, {e.XMax, e.YMax},
                                {e.XMin, e.YMax}};
  TGIS_Point at[4], middle[4], atMiddle[4];
  TGIS_Extent r = GisEmptyExtent();
  const auto grow = [&](const TGIS_Point& q) {
    if (!finite(q)) return;
    if (GisIsEmptyExtent(r))
      r = {q.X, q.Y, q.X, q.Y};
    else
      GisGrowShapeBox(r, q);
  };
  for (int k = 0; k < 4; ++k) {
    const TGIS_Point& a = corner[k];
    const TGIS_Point& b = corner[(k + 1) % 4];
    middle[k] = {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    at[k] = convert(a);
    atMiddle[k] = convert(middle[k]);
    grow(at[k]);
    grow(atMiddle[k]);
  }
  // Nothing on the map to measure by: the eight points as they come.
  if (GisIsEmptyExtent(r)) return EightPoints(e, convert);
  const double size = GisMax(r.XMax - r.XMin, r.YMax - r.YMin);
  const double magnitude = GisMax(GisMax(std::fabs(r.XMin), std::fabs(r.XMax)),
                                  GisMax(std::fabs(r.YMin), std::fabs(r.YMax)));
  // Within the rounding of the numbers a stretch is straight; where every
  // edge is, the eight points are the box (a conversion that bends nothing
  // gives their numbers).
  const double rounding = magnitude * 1e-12;
  bool bent = false;
  for (int k = 0; k < 4 && !bent; ++k) {
    const TGIS_Point &a = at[k], &m = atMiddle[k], &b = at[(k + 1) % 4];
    bent = !finite(a) || !finite(m) || !finite(b) || std::fabs(m.X - (a.X + b.X) / 2) > rounding ||
           std::fabs(m.Y - (a.Y + b.Y) / 2) > rounding;
  }
  if (!bent) return r;
  const double tolerance = GisMax(size * 1e-4, rounding);
  constexpr int kDepth = 8;
  double padX = 0, padY = 0;
  const auto walk = [&](const auto& self, const TGIS_Point& a, const TGIS_Point& pa,
                        const TGIS_Point& m, const TGIS_Point& pm, const TGIS_Point& b,
                        const TGIS_Point& pb, int depth) -> void {
    if (!finite(pa) || !finite(pm) || !finite(pb)) return;
    const TBend bx = BendOf(pa.X, pm.X, pb.X), by = BendOf(pa.Y, pm.Y, pb.Y);
    const double overX = bx.Beyond, overY = by.Beyond;
    // A turning point in or by the stretch is settled by halving until the
    // stretch's sag is within the tolerance, as the parabola may place it
    // just beyond the stretch's end.
    const bool beyond = overX > tolerance || overY > tolerance ||
                        (bx.Near && bx.Sag > tolerance) || (by.Near && by.Sag > tolerance);
    // Still reaching beyond its ends after every halving: a cut (the
    // antimeridian of a conic map, a datum's border), not a bend; its
    // samples on both sides hold the chords drawn across it.
    if (beyond && depth == kDepth) return;
    if (beyond) {
      const TGIS_Point m1{(a.X + m.X) / 2, (a.Y + m.Y) / 2}, m2{(m.X + b.X) / 2, (m.Y + b.Y) / 2};
      const TGIS_Point p1 = convert(m1), p2 = convert(m2);
      grow(p1);
      grow(p2);
      self(self, a, pa, m1, p1, m, pm, depth + 1);
      self(self, m, pm, m2, p2, b, pb, depth + 1);
      return;
    }
    padX = GisMax(padX, overX);
    padY = GisMax(padY, overY);
  };
  for (int k = 0; k < 4; ++k)
    walk(walk, corner[k], at[k], middle[k], atMiddle[k], corner[(k + 1) % 4], at[(k + 1) % 4], 0);
  padX = 2 * padX + tolerance;
  padY = 2 * padY + tolerance;
  return {r.XMin - padX, r.YMin - padY, r.XMax + padX, r.YMax + padY};
}

} // namespace

TGIS_Extent TGIS_LayerAbstract::ExtentToViewer(const TGIS_Extent& e) const {
  TGIS_Point corner;
  return ExtentToViewer(e, corner);
}

TGIS_Extent TGIS_LayerAbstract::ExtentToViewer(const TGIS_Extent& e, TGIS_Point& corner) const {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  corner = {nan, nan};
  // No place converts to no place.
  if (GisIsEmptyExtent(e)) return e;
  if (ConvertsPointsAsTheyAre()) return KeptExtent(e);
  // A box of no size (a point's) is one place, which each way below would
  // convert once per sample: converted once, its image is the box each way
  // gives (a shown place within half the largest double, where no sample
  // bends or pads it; anything else goes the long way).
  if (e.XMin == e.XMax && e.YMin == e.YMax) {
    constexpr double half = std::numeric_limits<double>::max() / 2;
    TGIS_Point q;
    if (PointToViewerOnDisc({e.XMin, e.YMin}, q) == TOnDisc::Visible && std::fabs(q.X) <= half &&
        std::fabs(q.Y) <= half) {
      // (On a hemisphere's disc the box is not made from corners.)
      if (!ViewerHasHorizon()) corner = q;
      return {q.X, q.Y, q.X, q.Y};
    }
  }
  // A viewer that shows one hemisphere: the part of the extent it shows (a
  // corner beyond the horizon has no place on its map).
  if (ViewerHasHorizon()) return VisibleExtentOnDisc(*this, e);
  // Both ways below convert the lower-left corner first: it is converted
  // as PointToViewer does, telling whether the projection took it (a
  // refused point's numbers are no place on the map).
  bool first = true;
  const auto convert = [this, &first, &corner, &e](const TGIS_Point& p) {
    if (!first) return PointToViewer(p);
    first = false;
    TGIS_Point q;
    if (PointToViewerOnDisc(p, q) != TOnDisc::Visible) return PointToViewer(p);
    if (p.X == e.XMin && p.Y == e.YMin) corner = q;
    return q;
  };
  // Units and a rotation keep straight lines straight, and a normal
  // cylindrical projection of degrees keeps a box's edges on its sides: the
  // corners and middles bound the box exactly.
  const TGIS_ProjectionAbstract* target =
      UnitsApply(*this, viewer_) ? viewer_->Projection() : nullptr;
  if (target == nullptr || (!projection_ && NormalCylindrical(*target)))
    return EightPoints(e, convert);
  return SampledEdgesExtent(e, convert);
}

bool TGIS_LayerAbstract::ExtentToViewerInFront(const TGIS_Extent& e, TGIS_Extent& out) const {
  out = GisEmptyExtent();
  TGIS_Point centre;
  double radius = 0;
  if (GisIsEmptyExtent(e) || projection_ || !ViewerHorizon(centre, radius)) return false;
  const TGIS_ProjectionAbstract* target = viewer_->Projection();
  const TGIS_Datum* datum = target->Datum();
  if (target->GetCode() != "ORT" || (datum != nullptr && datum->Kind != gisDatumWGS84)) return false;
  // The cosine of a place's distance from the centre is sin f0 sin f +
  // cos f0 cos f cos dl: at a latitude f it is least at an end of the box's
  // longitudes where those lie within a right angle of the centre's, and
  // along such a meridian (a sine and cosine of f, the latter's weight not
  // negative) least at an end of the box's latitudes. So the least over the
  // box is at a corner, and corners well in front of the horizon (their
  // images within 99% of its radius) put the whole box there.
  const double lf = double(units_->Factor());
  const double cm = target->Parameters().CentralMeridian;
  const double x0 = e.XMin * lf - cm, x1 = e.XMax * lf - cm, y0 = e.YMin * lf, y1 = e.YMax * lf;
  if (!(x0 > -M_PI / 2 && x1 < M_PI / 2 && y0 >= -M_PI / 2 && y1 <= M_PI / 2)) return false;
  const TGIS_Point corners[4] = {{e.XMin, e.YMin}, {e.XMax, e.YMin}, {e.XMax, e.YMax},
                                 {e.XMin, e.YMax}};
  for (const TGIS_Point& p : corners) {
    TGIS_Point q;
    if (PointToViewerOnDisc(p, q) != TOnDisc::Visible || !std::isfinite(q.X) ||
        !std::isfinite(q.Y) || !(std::hypot(q.X - centre.X, q.Y - centre.Y) <= 0.99 * radius))
      return false;
  }
  if (e.XMin == e.XMax && e.YMin == e.YMax) {
    const TGIS_Point q = PointToViewer({e.XMin, e.YMin});
    out = {q.X, q.Y, q.X, q.Y};
  } else {
    out = SampledEdgesExtent(e, [this](const TGIS_Point& p) { return PointToViewer(p); });
  }
  return !GisIsEmptyExtent(out) && std::isfinite(out.XMin) && std::isfinite(out.XMax) &&
         std::isfinite(out.YMin) && std::isfinite(out.YMax);
}

bool TGIS_LayerAbstract::LayerReachesViewerAntimeridian() const {
  if (!UnitsApply(*this, viewer_) || viewer_->Projection() == nullptr || projection_ ||
      GisIsEmptyExtent(extent_))
    return false;
  const double lf = double(units_->Factor());
  const double cm = viewer_->Projection()->Parameters().CentralMeridian;
  constexpr double kMargin = 1e-6;
  return !(extent_.XMin * lf > cm - M_PI + kMargin && extent_.XMax * lf < cm + M_PI - kMargin);
}

bool TGIS_LayerAbstract::ExtentWithinOneTurn(const TGIS_Extent& e) const {
  if (!UnitsApply(*this, viewer_) || viewer_->Projection() == nullptr || projection_ ||
      GisIsEmptyExtent(e))
    return true;
  const double lf = double(units_->Factor());
  constexpr double kMargin = 1e-9;
  return (e.XMax - e.XMin) * lf <= 2 * M_PI * (1 + kMargin) &&
         e.YMin * lf >= -M_PI / 2 * (1 + kMargin) && e.YMax * lf <= M_PI / 2 * (1 + kMargin);
}

bool TGIS_LayerAbstract::ViewerFollowsLayerAxes() const {
  if (viewer_ == nullptr || viewer_->RotationAngle() != 0) return false;
  TGIS_ProjectionAbstract* target = viewer_->Projection();
  // Units alone scale both axes.
  if (!UnitsApply(*this, viewer_) || target == nullptr) return true;
  // A shape across the viewer's antimeridian has its two sides at the two
  // ends of the map.
  return !projection_ && NormalCylindrical(*target) && !LayerReachesViewerAntimeridian();
}

namespace {

/// Whether two boxes hold the same numbers, bit for bit (a zero's sign
/// included: it can steer a conversion).
bool SameBits(const TGIS_Extent& a, const TGIS_Extent& b) {
  return std::memcmp(&a.XMin, &b.XMin, sizeof(double)) == 0 &&
         std::memcmp(&a.YMin, &b.YMin, sizeof(double)) == 0 &&
         std::memcmp(&a.XMax, &b.XMax, sizeof(double)) == 0 &&
         std::memcmp(&a.YMax, &b.YMax, sizeof(double)) == 0;
}

} // namespace

TGIS_Extent TGIS_LayerAbstract::ExtentFromViewer(const TGIS_Extent& given) const {
  if (GisIsEmptyExtent(given) || GisIsWholeWorld(given)) return given;
  if (ConvertsPointsAsTheyAre()) return KeptExtent(given);
  // A paint, its labels, a Locate and a database's windows ask the same
  // views again and again between two changes of the conversions: a window
  // depends on nothing but the view, the conversions' state and the
  // layer's extent, so one made under the same is given again.
  TKeptFromViewer& kept = keptFromViewer_;
  const TGIS_ViewerStepsState state = ViewerStepsState();
  if (!(kept.State == state) || !SameBits(kept.Layer, extent_)) {
    kept.State = state;
    kept.Layer = extent_;
    kept.Count = 0;
    kept.Next = 0;
  }
  for (std::size_t i = 0; i < kept.Count; ++i)
    if (SameBits(kept.Windows[i].first, given)) return kept.Windows[i].second;
  const TGIS_Extent r = ExtentFromViewerMade(given);
  kept.Windows[kept.Next] = {given, r};
  kept.Next = (kept.Next + 1) % kept.Windows.size();
  kept.Count = std::min(kept.Count + 1, kept.Windows.size());
  return r;
}

TGIS_Extent TGIS_LayerAbstract::ExtentFromViewerMade(const TGIS_Extent& given) const {
  const TGIS_Extent whole = GisWholeWorldExtent();
  const TGIS_Extent e{GisMin(given.XMin, given.XMax), GisMin(given.YMin, given.YMax),
                      GisMax(given.XMin, given.XMax), GisMax(given.YMin, given.YMax)};
  TGIS_ProjectionAbstract* target = UnitsApply(*this, viewer_) ? viewer_->Projection() : nullptr;
  // Units and a rotation alone keep straight lines straight: the corners
  // bound the box.
  if (target == nullptr)
    return EightPoints(e, [this](const TGIS_Point& p) { return PointFromViewer(p); });
  // The edges walked round in small steps (each step's middle as well, to
  // tell how far the edge bends between samples). A point of the view
  // beyond the map (a hemisphere's horizon) or a cut in the ring (across
  // the antimeridian) and the box cannot be told from them.
  constexpr int kSteps = 64;
  std::vector<TGIS_Point> ring;
  ring.reserve(8 * kSteps);
  const TGIS_Point corners[4] = {{e.XMin, e.YMin}, {e.XMax, e.YMin}, {e.XMax, e.YMax},
                                 {e.XMin, e.YMax}};
  for (int side = 0; side < 4; ++side) {
    const TGIS_Point a = corners[side], b = corners[(side + 1) % 4];
    for (int k = 0; k < 2 * kSteps; ++k) {
      const double t = double(k) / (2 * kSteps);
      ring.push_back({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t});
    }
  }
  // Only a datum other than WGS 84 shifts (within its area alone).
  const auto shifts = [](const TGIS_Datum* d) { return d != nullptr && d->Kind != gisDatumWGS84; };
  const bool shifted = shifts(target->Datum()) || (projection_ && shifts(projection_->Datum()));
  TGIS_Extent r = GisEmptyExtent();
  std::vector<TGIS_Point> back(ring.size());
  // What a datum shifts in the middle of its area, for a view that holds
  // its area whole (where no sample of the edge is shifted).
  double shift = 0;
  for (const TGIS_Datum* d : {target->Datum(), projection_ ? projection_->Datum() : nullptr}) {
    if (!shifts(d)) continue;
    const TGIS_Point3D mid{(d->ValidityXMin + d->ValidityXMax) / 2,
                           (d->ValidityYMin + d->ValidityYMax) / 2, 0, 0};
    TGIS_Point3D moved;
    try {
      d->ToWGS84(mid, moved);
    } catch (...) {
      return whole;
    }
    // Radians, or on a layer's own projection about as many Earth radii.
    const double per = projection_ ? 6.4e6 : 1, lf = double(units_->Factor());
    shift += 2 * per * GisMax(std::fabs(moved.X - mid.X), std::fabs(moved.Y - mid.Y)) / lf;
  }
  // The longitudes of every eighth sample, as the viewer's projection takes
  // them back (for the pole test below).
  std::vector<double> longitudes(ring.size() / 8);
  for (std::size_t k = 0; k < ring.size(); ++k) {
    TGIS_Point3D geodetic;
    if (!PointFromViewerChecked(ring[k], true, back[k], k % 8 == 0 ? &geodetic : nullptr))
      return whole;
    if (k % 8 == 0) longitudes[k / 8] = geodetic.X;
    if (shifted) {
      TGIS_Point bare;
      if (!PointFromViewerChecked(ring[k], false, bare)) return whole;
      shift = GisMax(shift, GisMax(std::fabs(back[k].X - bare.X), std::fabs(back[k].Y - bare.Y)));
    }
    r = k == 0 ? TGIS_Extent{back[k].X, back[k].Y, back[k].X, back[k].Y}
               : GisExtentUnion(r, {back[k].X, back[k].Y, back[k].X, back[k].Y});
  }
  // A pole in view: the shown part reaches every longitude. A pole may be a
  // line on the map (a cylindrical projection clamps it to its top), met at
  // the longitudes the view's edge passes.
  const double vf = double(viewer_->Units().Factor());
  // A pole the projection refuses at every longitude (at infinity on a
  // cone) is not asked at each: the refusal would raise each time.
  const bool askNorth = !target->RefusesPole(true), askSouth = !target->RefusesPole(false);
  const auto poleInView = [&](double lon) {
    for (const double lat : {M_PI / 2, -M_PI / 2}) {
      if (!(lat > 0 ? askNorth : askSouth)) continue;
      TGIS_Point3D at;
      bool projected = false;
      try {
        projected = target->TryProject(TGIS_Point3D{lon, lat, 0, 0}, at);
      } catch (...) {
      }
      if (!projected) continue;
      TGIS_Point q{at.X / vf, at.Y / vf};
      if (viewer_->RotationAngle() != 0) q = viewer_->RotatePoint(q);
      if (!std::isfinite(q.X) || !std::isfinite(q.Y)) continue;
      if (q.X >= e.XMin && q.X <= e.XMax && q.Y >= e.YMin && q.Y <= e.YMax) return true;
    }
    return false;
  };
  if (poleInView(0)) return whole;
  for (const double lon : longitudes)
    if (std::fabs(lon) <= M_PI && poleInView(lon)) return whole;
  const double lf = UnitsApply(*this, viewer_) ? double(units_->Factor()) : 1;
  const bool geodetic = !projection_;
  const auto onTurn = [&](const TGIS_Point& p) { return std::fabs(p.X * lf) <= M_PI * (1 + 1e-9); };
  double bendX = 0, bendY = 0;
  for (std::size_t k = 0; k < ring.size(); k += 2) {
    const TGIS_Point& a = back[k];
    const TGIS_Point& m = back[k + 1];
    const TGIS_Point& b = back[(k + 2) % back.size()];
    // Neighbours half a turn apart in longitude (a layer in degrees), or a
    // step of a quarter of the whole box (a layer with a projection of its
    // own): the ring is cut.
    const double stepX = std::fabs(b.X - a.X), stepY = std::fabs(b.Y - a.Y);
    if ((geodetic && stepX * lf > M_PI && onTurn(a) && onTurn(b)) ||
        stepX > (r.XMax - r.XMin) / 4 || stepY > (r.YMax - r.YMin) / 4)
      return whole;
    // A bend within the rounding of the numbers is none.
    const auto bend = [](double a, double m, double b) {
      const double d = std::fabs(m - (a + b) / 2);
      return d > 1e-12 * GisMax(std::fabs(m), GisMax(std::fabs(a), std::fabs(b))) ? d : 0.0;
    };
    bendX = GisMax(bendX, bend(a.X, m.X, b.X));
    bendY = GisMax(bendY, bend(a.Y, m.Y, b.Y));
  }
  // Twice the largest bend between samples, and the datums' shifts, which
  // a point inside the view may have and its edge not (at the border of a
  // datum's area).
  const double padX = 2 * bendX + 2 * shift, padY = 2 * bendY + 2 * shift;
  r = {r.XMin - padX, r.YMin - padY, r.XMax + padX, r.YMax + padY};
  // A shape of the layer across the viewer's antimeridian has its sides at
  // the two ends of the map, and its box there spans the map's width (in a
  // cylindrical projection; elsewhere it may span any part of the map). A
  // hemisphere's disc has no cut there.
  if (LayerReachesViewerAntimeridian() && !ViewerHasHorizon()) {
    if (!NormalCylindrical(*target)) return whole;
    r.XMin = GisMin(r.XMin, extent_.XMin);
    r.XMax = GisMax(r.XMax, extent_.XMax);
  }
  return r;
}

bool TGIS_LayerAbstract::ViewerKeepsLayerBoxes() const {
  if (ConvertsPointsAsTheyAre() || ViewerFollowsLayerAxes()) return true;
  // A normal cylindrical projection of degrees maps a box to the box of its
  // corners (a shape across the antimeridian, whose box spans the map's
  // width, ExtentFromViewer takes in).
  const TGIS_ProjectionAbstract* target =
      UnitsApply(*this, viewer_) ? viewer_->Projection() : nullptr;
  return viewer_->RotationAngle() == 0 && target != nullptr && !projection_ &&
         NormalCylindrical(*target);
}

TGIS_Extent TGIS_LayerAbstract::SearchWindow(const TGIS_Extent& given) const {
  if (GisIsEmptyExtent(given) || GisIsWholeWorld(given) || ViewerKeepsLayerBoxes())
    return ExtentFromViewer(given);
  TGIS_Point size, moved;
  if (!LargestShapeOnMap(size, moved)) return GisWholeWorldExtent();
  return SearchWindowFor(given, size, moved);
}

TGIS_Extent TGIS_LayerAbstract::SearchWindowFor(const TGIS_Extent& given, const TGIS_Point& size,
                                                const TGIS_Point& moved) const {
  if (!(size.X >= 0 && size.Y >= 0 && moved.X >= 0 && moved.Y >= 0 &&
        std::isfinite(size.X + size.Y) && std::isfinite(moved.X + moved.Y)))
    return GisWholeWorldExtent();
  // A round trip that may move a vertex across the whole layer leaves
  // nothing for a window to leave out.
  if (!GisIsEmptyExtent(extent_) && moved.X >= extent_.XMax - extent_.XMin &&
      moved.Y >= extent_.YMax - extent_.YMin)
    return GisWholeWorldExtent();
  const TGIS_Extent e{GisMin(given.XMin, given.XMax), GisMin(given.YMin, given.YMax),
                      GisMax(given.XMin, given.XMax), GisMax(given.YMin, given.YMax)};
  const TGIS_Extent grown{e.XMin - size.X, e.YMin - size.Y, e.XMax + size.X, e.YMax + size.Y};
  if (!std::isfinite(grown.XMin) || !std::isfinite(grown.YMin) || !std::isfinite(grown.XMax) ||
      !std::isfinite(grown.YMax))
    return GisWholeWorldExtent();
  const TGIS_Extent r = ExtentFromViewer(grown);
  if (GisIsWholeWorld(r)) return r;
  return {r.XMin - moved.X, r.YMin - moved.Y, r.XMax + moved.X, r.YMax + moved.Y};
}

void TGIS_LayerAbstract::RecalcProjectedExtent() {
  if (viewer_ == nullptr || GisIsEmptyExtent(extent_)) {
    projectedExtent_ = extent_;
    return;
  }
  if (ViewerHasHorizon()) {
    projectedExtent_ = VisibleExtentOnDisc(*this, extent_);
    return;
  }
  TGIS_Extent r = ExtentToViewer(extent_);
  const double stepX = (extent_.XMax - extent_.XMin) / 72;
  const double stepY = (extent_.YMax - extent_.YMin) / 72;
  if (stepX > 0 && stepY > 0) {
    for (int k = 0; k < 72; ++k) {
      const double x = extent_.XMin + k * stepX, y = extent_.YMin + k * stepY;
      GisGrowShapeBox(r, PointToViewer({x, extent_.YMin}));
      GisGrowShapeBox(r, PointToViewer({x, extent_.YMax}));
      GisGrowShapeBox(r, PointToViewer({extent_.XMin, y}));
      GisGrowShapeBox(r, PointToViewer({extent_.XMax, y}));
    }
  }
  projectedExtent_ = r;
}
