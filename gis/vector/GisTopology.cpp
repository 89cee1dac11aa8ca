// The topology object: tolerance, dispatch by kinds, the point operations,
// shape repair and the union of a list of shapes.
#include "gis/vector/GisTopology.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>

#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/vector/GisShapeSegments.h"

namespace {

constexpr double Sqrt05 = 0.70710678118654752440;

bool IsPoints(const TGIS_Shape* s) {
  return s->ShapeType() == gisShapeTypePoint || s->ShapeType() == gisShapeTypeMultiPoint;
}

/// A new shape of `type` in `layer` under lock level 1 holding `points`; a
/// multipoint of one point becomes a point shape when `collapse` is set;
/// nullptr without points.
std::unique_ptr<TGIS_Shape> PointsShape(TGIS_ShapeType type, TGIS_Shape* like,
                                        const std::vector<TGIS_Point>& points, bool collapse) {
  if (points.empty()) return nullptr;
  if (collapse && points.size() == 1) type = gisShapeTypePoint;
  auto out = GisCreateShapeOfType(type, like->Uid(), like->Layer());
  out->Lock(1);
  out->AddPart();
  for (const TGIS_Point& p : points)
    out->AddPoint(p);
  out->Unlock();
  return out;
}

/// The nearest point of `set` within `t` of p (the scan stops at distance 0;
/// a later point replaces only when strictly nearer).
const TGIS_Point* NearestWithin(const std::vector<TGIS_Point>& set, const TGIS_Point& p, double t) {
  const TGIS_Point* best = nullptr;
  double bestD = 0;
  for (const TGIS_Point& q : set) {
    const double d = GisPointDistance(p, q);
    if (d > t || (best != nullptr && d >= bestD)) continue;
    best = &q;
    bestD = d;
    if (d == 0) break;
  }
  return best;
}

/// Whether some ring of a polygon encloses a non-zero area.
bool CoversArea(const TGIS_Shape& polygon) {
  if (polygon.IsEmpty()) return false;
  for (int ring = 0; ring < polygon.GetNumParts(); ++ring)
    if (GisRingDoubledArea(GisShapePartPoints(polygon, ring)) != 0) return true;
  return false;
}

} // namespace

TGIS_Topology::~TGIS_Topology() = default;

TGIS_Topology::TOperandScope::TOperandScope(TGIS_Topology& t, TGIS_Shape* a,
                                                  TGIS_Shape* b, bool autoTolerance)
    : t_(t), savedA_(t.shapeA_), savedB_(t.shapeB_) {
  t.shapeA_ = a;
  t.shapeB_ = b;
  if (autoTolerance) t.AutoTolerance();
}

TGIS_Topology::TOperandScope::~TOperandScope() {
  t_.shapeA_ = savedA_;
  t_.shapeB_ = savedB_;
}

std::vector<TGIS_Point> TGIS_Topology::Vertices(const TGIS_Shape& s) {
  std::vector<TGIS_Point> all;
  if (s.IsEmpty()) return all;
  for (int part = 0; part < s.GetNumParts(); ++part)
    for (int i = 0; i < s.GetPartSize(part); ++i)
      all.push_back(s.GetPoint(part, i));
  return all;
}

// ---- tolerance -----------------------------------------------------------------------------

void TGIS_Topology::SetTolerance(double t) {
  userTolerance_ = t > 0 ? t : 0;
  // A prepared contour was built at the tolerance of the one before.
  DropPreparedContour();
  ApplyTolerance(userTolerance_);
}

void TGIS_Topology::ApplyTolerance(double t) {
  tolerance_ = t;
  snapRadius_ = tolerance_ / 2 * Sqrt05;
  mergeRadius_ = 0.9 * snapRadius_;
}

TGIS_Topology::T_ToleranceNeed
TGIS_Topology::ToleranceFor(std::span<const TGIS_Shape* const> shapes) const {
  TGIS_Extent extents[2];
  std::vector<TGIS_Extent> more;
  std::size_t n = 0;
  for (const TGIS_Shape* s : shapes) {
    if (s == nullptr || s->IsEmpty()) continue;
    if (n < 2) {
      extents[n++] = s->GetExtent();
    } else {
      if (more.empty()) more.assign(extents, extents + 2);
      more.push_back(s->GetExtent());
    }
  }
  return more.empty() ? ToleranceOfExtents({extents, n}) : ToleranceOfExtents(more);
}

TGIS_Topology::T_ToleranceNeed
TGIS_Topology::ToleranceOfExtents(std::span<const TGIS_Extent> extents) const {
  double w = 0, h = 0, m = 0;
  for (const TGIS_Extent& e : extents) {
    w = std::max(w, e.XMax - e.XMin);
    h = std::max(h, e.YMax - e.YMin);
    m = std::max({m, std::fabs(e.XMin), std::fabs(e.XMax), std::fabs(e.YMin), std::fabs(e.YMax)});
  }
  const double d0 = std::max(w, h);
  // The tolerance never falls below the resolution of the coordinates
  // themselves: far from the origin the extent alone would ask for less
  // than the spacing of representable numbers there.
  const double d = 2 * std::max(d0, m) / (1e14 * Sqrt05);
  // Capping by the height must not bring a flat operand's tolerance to 0.
  // The automatic part comes from these operands alone: one far or huge
  // shape does not coarsen the operations after it.
  return {d, std::max(d, std::min(userTolerance_, 0.49 * h))};
}

double TGIS_Topology::AutoTolerance() {
  const TGIS_Shape* const operands[] = {shapeA_, shapeB_};
  const T_ToleranceNeed need = ToleranceFor(operands);
  ApplyTolerance(need.T);
  return need.D;
}

T_OverlayParams TGIS_Topology::Params() const {
  return {tolerance_, mergeRadius_};
}

std::unique_ptr<T_Contour> TGIS_Topology::PolygonContour(const TGIS_Shape& shape,
                                                               bool raster) const {
  return T_Contour::CreateFromPolygon(shape, snapRadius_, raster);
}

std::unique_ptr<T_Contour> TGIS_Topology::LineContour(const TGIS_Shape& shape) const {
  return T_Contour::CreateFromLine(shape, snapRadius_);
}

// ---- dispatch ------------------------------------------------------------------------------

std::unique_ptr<TGIS_Shape> TGIS_Topology::Combine(TGIS_Shape* a, TGIS_Shape* b, bool fix,
                                                         TGIS_TopologyOperation operation) {
  try {
    return CombineChecked(a, b, fix, operation);
  } catch (const T_OverlayOverrun&) {
    throw EGIS_Exception(GIS_RS_ERR_TOPOLOGY_CANTBEFIXED);
  }
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombineChecked(TGIS_Shape* a, TGIS_Shape* b,
                                                                bool fix,
                                                                TGIS_TopologyOperation op) {
  if (a == nullptr && b == nullptr) return nullptr;
  if (a == nullptr)
    return op == gisTopologyUnion || op == gisTopologySymmetricDifference ? b->CreateCopy()
                                                                          : nullptr;
  if (b == nullptr) return op != gisTopologyIntersection ? a->CreateCopy() : nullptr;
  const auto fixPolygon = [&](TGIS_Shape* s) {
    if (fix && s->ShapeType() == gisShapeTypePolygon) FixShape(s, false);
  };
  const TGIS_ShapeType ta = a->ShapeType(), tb = b->ShapeType();
  switch (ta) {
  case gisShapeTypePoint:
    if (tb == gisShapeTypePoint) return CombinePoints(a, b, op);
    if (tb == gisShapeTypeMultiPoint) return CombinePointWithPoints(a, b, op);
    if (tb == gisShapeTypeArc) return CombinePointsWithLine(a, b, op);
    if (tb == gisShapeTypePolygon) return fixPolygon(b), CombinePointsWithPolygon(a, b, op);
    return nullptr;
  case gisShapeTypeMultiPoint:
    if (tb == gisShapeTypePoint)
      return op == gisTopologyDifference ? SubtractPoint(a, b) : CombinePointWithPoints(b, a, op);
    if (tb == gisShapeTypeMultiPoint) return CombinePointSets(a, b, op);
    if (tb == gisShapeTypeArc) return CombinePointsWithLine(a, b, op);
    if (tb == gisShapeTypePolygon) return fixPolygon(b), CombinePointsWithPolygon(a, b, op);
    return nullptr;
  case gisShapeTypeArc:
    if (IsPoints(b)) return CombinePointsWithLine(b, a, op);
    if (tb == gisShapeTypeArc) return CombineLines(a, b, op);
    if (tb == gisShapeTypePolygon) return fixPolygon(b), CombineLineWithPolygon(a, b, op);
    return nullptr;
  case gisShapeTypePolygon:
    fixPolygon(a);
    if (IsPoints(b)) return CombinePointsWithPolygon(b, a, op);
    if (tb == gisShapeTypeArc)
      return op == gisTopologyIntersection ? CombineLineWithPolygon(b, a, op) : nullptr;
    if (tb == gisShapeTypePolygon) return fixPolygon(b), CombinePolygons(a, b, op);
    return nullptr;
  default:
    return nullptr;
  }
}

// ---- polygons and lines --------------------------------------------------------------------

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePolygons(TGIS_Shape* a, TGIS_Shape* b,
                                                                 TGIS_TopologyOperation op) {
  const TOperandScope operands(*this, a, b);
  if (op == gisTopologyUnion && !a->IsEmpty() && !b->IsEmpty()) {
    // A polygon reaching far from the other (a damaged vertex, a spike)
    // meets it as in the union of a list: cut first, so that its coarse
    // tolerance works only away from the other.
    const std::vector<TGIS_Shape*> both{a, b};
    std::vector<std::uint8_t> far;
    TGIS_Extent nearBox;
    if (FindFar(both, far, nearBox)) {
      const auto united = UniteWithFar(both, far, nearBox);
      auto out = GisCreateShapeOfType(gisShapeTypePolygon, a->Uid(), a->Layer());
      united->WriteToShape(*out);
      return out;
    }
  }
  const auto ca = PolygonContour(*a, false);
  const auto cb = PolygonContour(*b, false);
  // An operand is empty when its contour has no vertices at all, whatever
  // its first ring looks like.
  if (ca->IsEmpty() || cb->IsEmpty()) {
    if (ca->IsEmpty() && cb->IsEmpty()) return nullptr;
    if (op == gisTopologyIntersection) return nullptr;
    if (op == gisTopologyDifference) return ca->IsEmpty() ? nullptr : a->CreateCopy();
    return ca->IsEmpty() ? b->CreateCopy() : a->CreateCopy();
  }
  const auto result = GisCombineContours(*ca, cb.get(), op, Params());
  if (result == nullptr) return nullptr;
  auto out = GisCreateShapeOfType(gisShapeTypePolygon, a->Uid(), a->Layer());
  result->WriteToShape(*out);
  return out;
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombineLineWithPolygon(TGIS_Shape* line,
                                                                        TGIS_Shape* polygon,
                                                                        TGIS_TopologyOperation op) {
  const TOperandScope operands(*this, line, polygon);
  const auto cl = LineContour(*line);
  const auto cp = PolygonContour(*polygon, false);
  if (cl->IsEmpty()) return nullptr;
  if (cp->IsEmpty()) return op == gisTopologyDifference ? line->CreateCopy() : nullptr;
  const auto result = GisCombineLineWithPolygon(*cl, *cp, op, Params());
  if (result == nullptr) return nullptr;
  auto out = GisCreateShapeOfType(gisShapeTypeArc, line->Uid(), line->Layer());
  result->WriteToShape(*out);
  return out;
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombineLines(TGIS_Shape* a, TGIS_Shape* b,
                                                              TGIS_TopologyOperation op) {
  const TOperandScope operands(*this, a, b);
  const auto ca = LineContour(*a);
  const auto cb = LineContour(*b);
  if (ca->IsEmpty() && cb->IsEmpty()) return nullptr;
  if (ca->IsEmpty())
    return op == gisTopologyUnion || op == gisTopologySymmetricDifference ? b->CreateCopy()
                                                                          : nullptr;
  if (cb->IsEmpty()) return op == gisTopologyIntersection ? nullptr : a->CreateCopy();
  const auto result = GisOverlayLines(*ca, *cb, op, Params());
  if (result == nullptr) return nullptr;
  auto out = GisCreateShapeOfType(gisShapeTypeArc, a->Uid(), a->Layer());
  result->WriteToShape(*out);
  return out;
}

// ---- points --------------------------------------------------------------------------------

std::unique_ptr<TGIS_Shape>
TGIS_Topology::CombinePointsWithPolygon(TGIS_Shape* points, TGIS_Shape* polygon,
                                              TGIS_TopologyOperation op) {
  if (op != gisTopologyIntersection && op != gisTopologyDifference) return nullptr;
  const TOperandScope operands(*this, points, polygon);
  const auto c = PolygonContour(*polygon, false);
  std::vector<TGIS_Point> taken;
  for (const TGIS_Point& v : Vertices(*points)) {
    if (c->PointInContour(v)) {
      if (op == gisTopologyIntersection) taken.push_back(v);
      continue;
    }
    TGIS_Point w = v;
    const bool onBoundary = c->SnapVertex(v, w, tolerance_);
    if (op == gisTopologyIntersection && onBoundary) taken.push_back(w);
    if (op == gisTopologyDifference && !onBoundary) taken.push_back(v);
  }
  return PointsShape(points->ShapeType(), points, taken, false);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePointsWithLine(TGIS_Shape* points,
                                                                       TGIS_Shape* line,
                                                                       TGIS_TopologyOperation op) {
  if (op != gisTopologyIntersection && op != gisTopologyDifference) return nullptr;
  const TOperandScope operands(*this, points, line);
  const auto c = LineContour(*line);
  std::vector<TGIS_Point> taken;
  for (const TGIS_Point& v : Vertices(*points)) {
    TGIS_Point w = v;
    const bool onLine = c->SnapVertex(v, w, tolerance_);
    if (op == gisTopologyIntersection && onLine) taken.push_back(w);
    if (op == gisTopologyDifference && !onLine) taken.push_back(v);
  }
  return PointsShape(points->ShapeType(), points, taken, false);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePointSets(TGIS_Shape* a, TGIS_Shape* b,
                                                                  TGIS_TopologyOperation op) {
  const TOperandScope operands(*this, a, b);
  const std::vector<TGIS_Point> pa = Vertices(*a), pb = Vertices(*b);
  std::vector<TGIS_Point> out;
  for (const TGIS_Point& p : pa) {
    const TGIS_Point* n = NearestWithin(pb, p, tolerance_);
    if (op == gisTopologyIntersection && n != nullptr) out.push_back(*n);
    if (op != gisTopologyIntersection && (n == nullptr || op == gisTopologyUnion)) out.push_back(p);
  }
  if (op == gisTopologyUnion || op == gisTopologySymmetricDifference)
    for (const TGIS_Point& p : pb)
      if (NearestWithin(pa, p, tolerance_) == nullptr) out.push_back(p);
  return PointsShape(gisShapeTypeMultiPoint, a, out, false);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePointWithPoints(TGIS_Shape* point,
                                                                        TGIS_Shape* points,
                                                                        TGIS_TopologyOperation op) {
  const TOperandScope operands(*this, point, points);
  if (point->IsEmpty()) return nullptr;
  const TGIS_Point q = point->GetPoint(0, 0);
  const std::vector<TGIS_Point> set = Vertices(*points);
  const auto near = [&](const TGIS_Point& p) { return GisPointDistance(p, q) <= tolerance_; };
  const bool anyNear = std::any_of(set.begin(), set.end(), near);
  std::vector<TGIS_Point> out;
  switch (op) {
  case gisTopologyUnion:
    out = set;
    if (!anyNear) out.push_back(q);
    break;
  case gisTopologyIntersection:
    for (const TGIS_Point& p : set)
      if (near(p)) {
        out.push_back(p);
        break;
      }
    break;
  case gisTopologyDifference:
    if (!anyNear) out.push_back(q);
    break;
  case gisTopologySymmetricDifference:
    for (const TGIS_Point& p : set)
      if (!near(p)) out.push_back(p);
    if (!anyNear) out.push_back(q);
    break;
  }
  return PointsShape(gisShapeTypeMultiPoint, point, out, true);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::SubtractPoint(TGIS_Shape* points,
                                                               TGIS_Shape* point) {
  const TOperandScope operands(*this, points, point);
  if (point->IsEmpty()) return points->CreateCopy();
  const TGIS_Point q = point->GetPoint(0, 0);
  std::vector<TGIS_Point> out;
  for (const TGIS_Point& p : Vertices(*points))
    if (GisPointDistance(p, q) > tolerance_) out.push_back(p);
  return PointsShape(gisShapeTypeMultiPoint, points, out, true);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePoints(TGIS_Shape* a, TGIS_Shape* b,
                                                               TGIS_TopologyOperation op) {
  const TOperandScope operands(*this, a, b);
  if (a->IsEmpty() || b->IsEmpty()) return nullptr;
  const TGIS_Point pa = a->GetPoint(0, 0), pb = b->GetPoint(0, 0);
  const bool apart = GisPointDistance(pa, pb) > tolerance_;
  std::vector<TGIS_Point> out;
  switch (op) {
  case gisTopologyUnion:
    out = apart ? std::vector<TGIS_Point>{pa, pb} : std::vector<TGIS_Point>{pa};
    break;
  case gisTopologyIntersection:
    if (!apart) out = {pa};
    break;
  case gisTopologyDifference:
    if (apart) out = {pa};
    break;
  case gisTopologySymmetricDifference:
    if (apart) out = {pa, pb};
    break;
  }
  if (out.empty()) return nullptr;
  auto result = GisCreateShapeOfType(out.size() == 1 ? gisShapeTypePoint : gisShapeTypeMultiPoint,
                                     a->Uid(), a->Layer());
  result->AddPart();
  for (const TGIS_Point& p : out)
    result->AddPoint(p);
  return result;
}

// ---- repair --------------------------------------------------------------------------------

std::unique_ptr<TGIS_Shape> TGIS_Topology::FixShape(TGIS_Shape* shape, bool makeNew) {
  bool changed = false;
  return FixShapeEx(shape, makeNew, changed);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::FixShapeEx(TGIS_Shape* shape, bool makeNew,
                                                            bool& changed) {
  changed = false;
  if (shape == nullptr) return nullptr;
  const TGIS_ShapeType type = shape->ShapeType();
  if (type != gisShapeTypePolygon && type != gisShapeTypeArc) return nullptr;
  if (!makeNew && shape->IsMapped()) throw EGIS_Exception(GIS_RS_ERR_NOEDITABLE);
  const TOperandScope operands(*this, shape, nullptr);
  std::unique_ptr<T_Contour> fixed;
  try {
    if (type == gisShapeTypePolygon) {
      auto c = PolygonContour(*shape, false);
      fixed =
          c->IsEmpty() ? std::move(c) : GisCombineContours(*c, nullptr, gisTopologyUnion, Params());
    } else {
      auto c = LineContour(*shape);
      fixed = c->IsEmpty() ? std::move(c) : GisSplitLine(*c, Params());
    }
  } catch (const T_OverlayOverrun&) {
    throw EGIS_Exception(GIS_RS_ERR_TOPOLOGY_CANTBEFIXED);
  }
  if (fixed == nullptr) fixed = std::make_unique<T_Contour>();
  // A polygon that covers some area is never emptied: what the engine could
  // not keep stays as it was.
  if (type == gisShapeTypePolygon && fixed->IsEmpty() && CoversArea(*shape)) {
    if (!makeNew) return nullptr;
    auto out = GisCreateShapeOfType(type, shape->Uid(), shape->Layer());
    out->CopyGeometry(*shape);
    return out;
  }

  // Changed: the stored vertices differ from what the contour writes back.
  std::vector<std::vector<TGIS_Point>> before;
  if (!shape->IsEmpty())
    for (int part = 0; part < shape->GetNumParts(); ++part) {
      std::vector<TGIS_Point> pts;
      for (int i = 0; i < shape->GetPartSize(part); ++i)
        pts.push_back(shape->GetPoint(part, i));
      if (type == gisShapeTypePolygon && !pts.empty()) pts.pop_back();
      before.push_back(std::move(pts));
    }
  if (before.size() != fixed->Parts.size()) {
    changed = true;
  } else {
    for (std::size_t i = 0; i < before.size() && !changed; ++i) {
      const auto& after = fixed->Parts[i].Points;
      changed = before[i].size() != after.size() ||
                !std::equal(
                    after.begin(), after.end(), before[i].begin(),
                    [](const TGIS_Point& x, const TGIS_Point& y) { return GisIsSamePoint(x, y); });
    }
  }

  if (makeNew) {
    auto out = GisCreateShapeOfType(type, shape->Uid(), shape->Layer());
    fixed->WriteToShape(*out);
    return out;
  }
  if (changed) {
    if (fixed->IsEmpty()) {
      shape->Lock(1);
      shape->Reset();
      shape->Unlock();
    } else {
      fixed->WriteToShape(*shape);
    }
  }
  shape->SetIsFixed(true);
  return nullptr;
}

// ---- union of a list -----------------------------------------------------------------------

namespace {

/// The parent of i in a disjoint-set forest (paths halved on the way).
std::size_t RootOf(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

/// The polygons as groups that may meet: two whose extents, each grown by
/// its own tolerance, overlap (directly or through others) fall in one
/// group. Groups and their members keep the order of the list.
std::vector<std::vector<std::size_t>> ReachGroups(const std::vector<TGIS_Extent>& reach) {
  const std::size_t n = reach.size();
  std::vector<std::size_t> parent(n), byX(n);
  for (std::size_t i = 0; i < n; ++i)
    parent[i] = byX[i] = i;
  std::sort(byX.begin(), byX.end(),
            [&](std::size_t a, std::size_t b) { return reach[a].XMin < reach[b].XMin; });
  for (std::size_t k = 0; k < n; ++k) {
    const TGIS_Extent& a = reach[byX[k]];
    for (std::size_t j = k + 1; j < n && reach[byX[j]].XMin <= a.XMax; ++j) {
      const TGIS_Extent& b = reach[byX[j]];
      if (b.YMin <= a.YMax && a.YMin <= b.YMax)
        parent[RootOf(parent, byX[k])] = RootOf(parent, byX[j]);
    }
  }
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> groupOfRoot(n, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = RootOf(parent, i);
    if (groupOfRoot[r] == n) {
      groupOfRoot[r] = groups.size();
      groups.emplace_back();
    }
    groups[groupOfRoot[r]].push_back(i);
  }
  return groups;
}

/// The results of groups apart from each other as one contour: outer rings
/// by size, each followed by its holes, as one overlay writes them.
std::unique_ptr<T_Contour> JoinApart(std::vector<std::unique_ptr<T_Contour>>& results) {
  if (results.size() == 1) return std::move(results.front());
  struct TShell {
    double Area;
    std::size_t Result, First, End;
  };
  std::vector<TShell> shells;
  double tolerance = 0;
  for (std::size_t r = 0; r < results.size(); ++r) {
    const std::vector<T_ContourPart>& parts = results[r]->Parts;
    tolerance = std::max(tolerance, results[r]->Tolerance);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].Container >= 0 && !shells.empty() && shells.back().Result == r) {
        shells.back().End = i + 1;
      } else {
        shells.push_back({parts[i].Area, r, i, i + 1});
      }
    }
  }
  std::stable_sort(shells.begin(), shells.end(),
                   [](const TShell& x, const TShell& y) { return x.Area < y.Area; });
  auto out = std::make_unique<T_Contour>();
  out->Closed = true;
  out->Tolerance = tolerance;
  out->AreaEpsilon = 0.05 * tolerance;
  for (const TShell& shell : shells) {
    const int first = static_cast<int>(out->Parts.size());
    for (std::size_t i = shell.First; i < shell.End; ++i) {
      out->Parts.push_back(std::move(results[shell.Result]->Parts[i]));
      out->Parts.back().Container = i == shell.First ? -1 : first;
    }
  }
  out->RecomputeExtent();
  return out;
}

/// The rings of a polygon with every vertex as stored (only repeats and the
/// closing vertex left out): what a repair keeps of a polygon smaller than
/// its own tolerance.
std::unique_ptr<T_Contour> StoredRings(const TGIS_Shape& shape) {
  auto c = T_Contour::CreateFromPolygon(shape, 0, false);
  std::erase_if(c->Parts, [](T_ContourPart& part) {
    std::vector<TGIS_Point>& pts = part.Points;
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const TGIS_Point& a, const TGIS_Point& b) {
                            return a.X == b.X && a.Y == b.Y;
                          }),
              pts.end());
    while (pts.size() > 1 && pts.back().X == pts.front().X && pts.back().Y == pts.front().Y)
      pts.pop_back();
    if (pts.size() < 3) return true;
    part.RecomputeExtent();
    part.RecomputeArea();
    return part.Area == 0;
  });
  c->RecomputeExtent();
  return c;
}

/// Whether p lies in the ring (even-odd, half-open in Y).
bool InRingPoints(const std::vector<TGIS_Point>& ring, const TGIS_Point& p);

/// Orients a contour kept as it was built (no overlay ran on it): rings
/// inside an even number of others are outer rings, clockwise, the others
/// holes of the smallest ring about them, counter-clockwise, each after its
/// outer ring.
void OrientKept(T_Contour& c) {
  const std::size_t n = c.Parts.size();
  std::vector<int> depth(n, 0), holder(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const TGIS_Point& p = c.Parts[i].Points.front();
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i || !GisIsExtentInside({p.X, p.Y, p.X, p.Y}, c.Parts[j].Extent) ||
          !InRingPoints(c.Parts[j].Points, p))
        continue;
      ++depth[i];
      if (holder[i] < 0 ||
          std::fabs(c.Parts[j].Area) < std::fabs(c.Parts[static_cast<std::size_t>(holder[i])].Area))
        holder[i] = static_cast<int>(j);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const bool hole = depth[i] % 2 == 1;
    if (hole != (c.Parts[i].Area > 0)) c.Parts[i].Reverse();
  }
  std::vector<std::size_t> shells;
  for (std::size_t i = 0; i < n; ++i)
    if (depth[i] % 2 == 0) shells.push_back(i);
  std::stable_sort(shells.begin(), shells.end(), [&](std::size_t x, std::size_t y) {
    return c.Parts[x].Area < c.Parts[y].Area;
  });
  std::vector<T_ContourPart> parts;
  for (std::size_t s : shells) {
    const int first = static_cast<int>(parts.size());
    parts.push_back(c.Parts[s]);
    parts.back().Container = -1;
    for (std::size_t i = 0; i < n; ++i)
      if (depth[i] % 2 == 1 && holder[i] == static_cast<int>(s)) {
        parts.push_back(c.Parts[i]);
        parts.back().Container = first;
      }
  }
  c.Parts = std::move(parts);
}

/// A clockwise box as a contour of tolerance t.
std::unique_ptr<T_Contour> BoxContour(const TGIS_Extent& w, double t) {
  auto c = std::make_unique<T_Contour>();
  c->Closed = true;
  c->Tolerance = t;
  c->AreaEpsilon = 0.05 * t;
  T_ContourPart part;
  part.Points = {{w.XMin, w.YMin}, {w.XMin, w.YMax}, {w.XMax, w.YMax}, {w.XMax, w.YMin}};
  part.RecomputeExtent();
  part.RecomputeArea();
  c->Parts.push_back(std::move(part));
  c->RecomputeExtent();
  return c;
}

/// Whether p lies in the ring (even-odd, half-open in Y).
bool InRingPoints(const std::vector<TGIS_Point>& ring, const TGIS_Point& p) {
  bool inside = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TGIS_Point& v = ring[i];
    const TGIS_Point& w = ring[(i + 1) % n];
    if (!((v.Y <= p.Y && p.Y < w.Y) || (w.Y <= p.Y && p.Y < v.Y))) continue;
    if (p.X < v.X + (w.X - v.X) * (p.Y - v.Y) / (w.Y - v.Y)) inside = !inside;
  }
  return inside;
}

/// The union of two results whose areas do not overlap and which meet only
/// along edges both hold with the very same end points (the pieces of one
/// polygon cut apart by one overlay, one of them united with other shapes
/// since): every edge one runs along and the other runs back along goes,
/// and the rest is traced into rings. Both results keep their area on the
/// right of their edges, as the overlay writes them.
std::unique_ptr<T_Contour> StitchApart(const T_Contour& a, const T_Contour& b, double tolerance) {
  std::map<std::pair<double, double>, int> ids;
  std::vector<TGIS_Point> points;
  const auto id = [&](const TGIS_Point& p) {
    const auto [it, added] = ids.emplace(std::pair{p.X, p.Y}, static_cast<int>(points.size()));
    if (added) points.push_back(p);
    return it->second;
  };
  std::vector<std::pair<int, int>> edges;
  std::vector<std::uint8_t> gone;
  std::map<std::pair<int, int>, std::vector<int>> open;
  for (const T_Contour* c : {&a, &b}) {
    for (const T_ContourPart& part : c->Parts) {
      const std::size_t n = part.Points.size();
      for (std::size_t i = 0; i < n; ++i) {
        const int from = id(part.Points[i]), to = id(part.Points[(i + 1) % n]);
        if (from == to) continue;
        const auto back = open.find({to, from});
        if (back != open.end() && !back->second.empty()) {
          gone[static_cast<std::size_t>(back->second.back())] = 1;
          back->second.pop_back();
          continue;
        }
        open[{from, to}].push_back(static_cast<int>(edges.size()));
        edges.emplace_back(from, to);
        gone.push_back(0);
      }
    }
  }
  const auto angle = [&](int from, int to) {
    const TGIS_Point& p = points[static_cast<std::size_t>(from)];
    const TGIS_Point& q = points[static_cast<std::size_t>(to)];
    return std::atan2(q.Y - p.Y, q.X - p.X);
  };
  // The edges leaving each point by angle.
  std::vector<std::vector<std::pair<double, int>>> leaving(points.size());
  for (int e = 0; e < static_cast<int>(edges.size()); ++e)
    if (!gone[static_cast<std::size_t>(e)]) {
      const auto [from, to] = edges[static_cast<std::size_t>(e)];
      leaving[static_cast<std::size_t>(from)].emplace_back(angle(from, to), e);
    }
  for (auto& list : leaving)
    std::sort(list.begin(), list.end());
  // Walks leave each point by the first edge counter-clockwise from the way
  // back (the area stays on the right), and a walk through a point twice is
  // split there into loops.
  std::vector<std::vector<TGIS_Point>> loops;
  std::vector<std::uint8_t> used(edges.size(), 0);
  for (int start = 0; start < static_cast<int>(edges.size()); ++start) {
    if (gone[static_cast<std::size_t>(start)] || used[static_cast<std::size_t>(start)]) continue;
    std::vector<int> walk;
    int cur = start;
    while (cur >= 0 && !used[static_cast<std::size_t>(cur)]) {
      used[static_cast<std::size_t>(cur)] = 1;
      const auto [from, to] = edges[static_cast<std::size_t>(cur)];
      walk.push_back(from);
      const auto& out = leaving[static_cast<std::size_t>(to)];
      if (out.empty()) return nullptr;
      const double back = angle(to, from);
      auto it = std::upper_bound(out.begin(), out.end(), std::pair<double, int>{back, INT32_MAX});
      cur = -1;
      for (std::size_t tries = 0; tries < out.size(); ++tries, ++it) {
        if (it == out.end()) it = out.begin();
        if (!used[static_cast<std::size_t>(it->second)]) {
          cur = it->second;
          break;
        }
      }
    }
    std::vector<int> stack;
    std::map<int, std::size_t> at;
    const auto close = [&](std::size_t from) {
      std::vector<TGIS_Point> loop;
      for (std::size_t k = from; k < stack.size(); ++k)
        loop.push_back(points[static_cast<std::size_t>(stack[k])]);
      if (loop.size() >= 3) loops.push_back(std::move(loop));
    };
    for (int n : walk) {
      const auto it = at.find(n);
      if (it != at.end()) {
        close(it->second);
        for (std::size_t k = it->second + 1; k < stack.size(); ++k)
          at.erase(stack[k]);
        stack.resize(it->second + 1);
        continue;
      }
      at[n] = stack.size();
      stack.push_back(n);
    }
    close(0);
  }
  // Outer rings (clockwise) by size, each followed by the holes it holds
  // (each in the smallest outer ring about it).
  struct TLoop {
    double Area;
    TGIS_Extent Box;
    int Shell = -1;
  };
  std::vector<TLoop> info;
  for (const auto& loop : loops) {
    TGIS_Extent box = GisEmptyExtent();
    for (const TGIS_Point& p : loop)
      box = GisExtentUnion(box, {p.X, p.Y, p.X, p.Y});
    info.push_back({GisRingDoubledArea(loop), box});
  }
  std::vector<int> shells;
  for (int i = 0; i < static_cast<int>(loops.size()); ++i)
    if (info[static_cast<std::size_t>(i)].Area < 0) shells.push_back(i);
  std::stable_sort(shells.begin(), shells.end(), [&](int x, int y) {
    return info[static_cast<std::size_t>(x)].Area < info[static_cast<std::size_t>(y)].Area;
  });
  for (std::size_t h = 0; h < loops.size(); ++h) {
    if (info[h].Area <= 0) continue;
    const TGIS_Point& p = loops[h][0];
    const TGIS_Point& q = loops[h][1];
    const TGIS_Point mid{(p.X + q.X) / 2, (p.Y + q.Y) / 2};
    // Shells from the largest: the last one found about the hole is the smallest.
    for (int s : shells)
      if (GisIsExtentInside(info[h].Box, info[static_cast<std::size_t>(s)].Box) &&
          InRingPoints(loops[static_cast<std::size_t>(s)], mid))
        info[h].Shell = s;
    // A hole outside every outer ring is no result.
    if (info[h].Shell < 0) return nullptr;
  }
  auto out = std::make_unique<T_Contour>();
  out->Closed = true;
  out->Tolerance = tolerance;
  out->AreaEpsilon = 0.05 * tolerance;
  for (int s : shells) {
    const int first = static_cast<int>(out->Parts.size());
    for (std::size_t k = 0; k < loops.size(); ++k) {
      if (static_cast<int>(k) != s && info[k].Shell != s) continue;
      T_ContourPart part;
      part.Points = loops[k];
      part.RecomputeExtent();
      part.RecomputeArea();
      part.Container = static_cast<int>(k) == s ? -1 : first;
      if (static_cast<int>(k) == s) {
        out->Parts.insert(out->Parts.begin() + first, std::move(part));
      } else {
        out->Parts.push_back(std::move(part));
      }
    }
  }
  out->RecomputeExtent();
  if (out->Parts.empty()) return nullptr;
  return out;
}

/// Where the segment p-q crosses the line x = at (`vertical`) or y = at:
/// computed from the end nearer that line, so that a segment reaching far
/// away still crosses exactly where it passes the near data. Both ways
/// along the segment give the same point.
TGIS_Point CrossingAt(const TGIS_Point& p, const TGIS_Point& q, double at, bool vertical) {
  const double dp = vertical ? std::fabs(p.X - at) : std::fabs(p.Y - at);
  const double dq = vertical ? std::fabs(q.X - at) : std::fabs(q.Y - at);
  const bool fromP = dp < dq || (dp == dq && (p.X < q.X || (p.X == q.X && p.Y < q.Y)));
  const TGIS_Point& a = fromP ? p : q;
  const TGIS_Point& b = fromP ? q : p;
  if (vertical) return {at, a.Y + (b.Y - a.Y) * ((at - a.X) / (b.X - a.X))};
  return {a.X + (b.X - a.X) * ((at - a.Y) / (b.Y - a.Y)), at};
}

/// One step of a ring's cut: the half plane x >= at (`Y` unset, `Above`
/// set), x <= at, y >= at or y <= at.
struct TCutStep {
  bool Y;
  bool Above;
  double At;
};

/// The part of a ring within the half planes, one after another (where the
/// ring leaves one and comes back it runs along its edge between: such runs
/// back and forth enclose nothing). Pieces cut by the same steps up to a
/// step and its opposite share their crossings bit for bit.
std::vector<TGIS_Point> ClipRing(std::vector<TGIS_Point> ring, std::span<const TCutStep> steps) {
  for (const TCutStep& step : steps) {
    if (ring.empty()) break;
    const auto inside = [&](const TGIS_Point& p) {
      const double v = step.Y ? p.Y : p.X;
      return step.Above ? v >= step.At : v <= step.At;
    };
    std::vector<TGIS_Point> out;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      const TGIS_Point& p = ring[i];
      const TGIS_Point& q = ring[(i + 1) % n];
      const bool pin = inside(p), qin = inside(q);
      if (pin) out.push_back(p);
      if (pin == qin) continue;
      const TGIS_Point& in = pin ? p : q;
      if ((step.Y ? in.Y : in.X) != step.At) out.push_back(CrossingAt(p, q, step.At, !step.Y));
    }
    ring = std::move(out);
  }
  return ring;
}

/// The cuts of a box: its inside, and the four pieces of the plane about it
/// (left, right, below and above it between its sides).
std::vector<std::vector<TCutStep>> BoxCuts(const TGIS_Extent& b) {
  return {{{false, true, b.XMin}, {false, false, b.XMax}, {true, true, b.YMin}, {true, false, b.YMax}},
          {{false, false, b.XMin}},
          {{false, true, b.XMin}, {false, true, b.XMax}},
          {{false, true, b.XMin}, {false, false, b.XMax}, {true, false, b.YMin}},
          {{false, true, b.XMin}, {false, false, b.XMax}, {true, true, b.YMin}, {true, true, b.YMax}}};
}

/// A contour's rings parted by a box: those that may meet what lies beyond
/// it and those that cannot.
struct TRingsApart {
  /// The outer rings reaching beyond the box, each followed by those of its
  /// holes that do too (null when there are none).
  std::unique_ptr<T_Contour> Meeting;
  /// The outer rings inside the box with all their holes (or null).
  std::unique_ptr<T_Contour> Kept;
  /// The holes inside the box of the outer rings in Meeting.
  std::vector<T_ContourPart> Holes;
};

/// Parts a contour written as the overlay writes it (outer rings, each
/// followed by its holes) by the extents of its rings against `box`.
TRingsApart SplitApart(const T_Contour& c, const TGIS_Extent& box) {
  TRingsApart out;
  const auto make = [&c] {
    auto k = std::make_unique<T_Contour>();
    k->Closed = true;
    k->Tolerance = c.Tolerance;
    k->AreaEpsilon = c.AreaEpsilon;
    return k;
  };
  out.Meeting = make();
  out.Kept = make();
  // Where each outer ring went (-1 while none).
  std::vector<int> shellAt(c.Parts.size(), -1);
  std::vector<std::uint8_t> shellMeets(c.Parts.size(), 0);
  for (std::size_t i = 0; i < c.Parts.size(); ++i) {
    const T_ContourPart& part = c.Parts[i];
    const bool inside = GisIsExtentInside(part.Extent, box);
    if (part.Container < 0) {
      shellMeets[i] = inside ? 0 : 1;
      T_Contour& to = inside ? *out.Kept : *out.Meeting;
      shellAt[i] = static_cast<int>(to.Parts.size());
      to.Parts.push_back(part);
      continue;
    }
    const auto shell = static_cast<std::size_t>(part.Container);
    if (!shellMeets[shell]) {
      out.Kept->Parts.push_back(part);
      out.Kept->Parts.back().Container = shellAt[shell];
    } else if (!inside) {
      out.Meeting->Parts.push_back(part);
      out.Meeting->Parts.back().Container = shellAt[shell];
    } else {
      out.Holes.push_back(part);
      out.Holes.back().Container = -1;
    }
  }
  for (auto* k : {&out.Meeting, &out.Kept}) {
    if ((*k)->Parts.empty()) {
      k->reset();
    } else {
      (*k)->RecomputeExtent();
    }
  }
  return out;
}

/// Adds `holes` to the contour (outer rings, each followed by its holes),
/// each to the smallest outer ring about the middle of its first edge, as
/// the overlay places the holes it traces. False when some hole lies in no
/// outer ring.
bool PlaceHoles(T_Contour& c, std::vector<T_ContourPart>& holes) {
  if (holes.empty()) return true;
  std::vector<int> shells;
  for (int i = 0; i < static_cast<int>(c.Parts.size()); ++i)
    if (c.Parts[static_cast<std::size_t>(i)].Container < 0) shells.push_back(i);
  // A large outer ring asked about more than once answers through a strip
  // index of its edges (the same half-open ray test).
  std::vector<int> asked(c.Parts.size(), 0);
  std::vector<std::unique_ptr<TGIS_SegmentStrips>> index(c.Parts.size());
  const auto inShell = [&](int s, const TGIS_Point& p) {
    const std::vector<TGIS_Point>& ring = c.Parts[static_cast<std::size_t>(s)].Points;
    if (ring.size() < 64 || ++asked[static_cast<std::size_t>(s)] < 2)
      return InRingPoints(ring, p);
    std::unique_ptr<TGIS_SegmentStrips>& strips = index[static_cast<std::size_t>(s)];
    if (strips == nullptr) {
      std::vector<TGIS_SegmentStrips::TSegment> segments;
      segments.reserve(ring.size());
      for (std::size_t i = 0; i < ring.size(); ++i)
        segments.push_back({ring[i], ring[(i + 1) % ring.size()], 0});
      strips = std::make_unique<TGIS_SegmentStrips>();
      strips->Build(segments);
    }
    return strips->OddCrossings(p);
  };
  std::vector<std::vector<std::size_t>> held(c.Parts.size());
  for (std::size_t h = 0; h < holes.size(); ++h) {
    const T_ContourPart& hole = holes[h];
    if (hole.Points.size() < 2) return false;
    const TGIS_Point& p = hole.Points[0];
    const TGIS_Point& q = hole.Points[1];
    const TGIS_Point mid{(p.X + q.X) / 2, (p.Y + q.Y) / 2};
    int best = -1;
    for (int s : shells) {
      const T_ContourPart& shell = c.Parts[static_cast<std::size_t>(s)];
      if (!GisIsExtentInside(hole.Extent, shell.Extent)) continue;
      if (best >= 0 && -shell.Area >= -c.Parts[static_cast<std::size_t>(best)].Area) continue;
      if (inShell(s, mid)) best = s;
    }
    if (best < 0) return false;
    held[static_cast<std::size_t>(best)].push_back(h);
  }
  std::vector<T_ContourPart> parts;
  parts.reserve(c.Parts.size() + holes.size());
  for (std::size_t i = 0; i < c.Parts.size(); ++i) {
    if (c.Parts[i].Container >= 0) continue;
    const int first = static_cast<int>(parts.size());
    parts.push_back(std::move(c.Parts[i]));
    for (std::size_t j = i + 1; j < c.Parts.size() && c.Parts[j].Container >= 0; ++j) {
      parts.push_back(std::move(c.Parts[j]));
      parts.back().Container = first;
    }
    for (std::size_t h : held[i]) {
      parts.push_back(std::move(holes[h]));
      parts.back().Container = first;
    }
  }
  c.Parts = std::move(parts);
  c.RecomputeExtent();
  return true;
}

} // namespace

std::unique_ptr<T_Contour>
TGIS_Topology::UniteGroup(const std::vector<TGIS_Shape*>& shapes) {
  // The first pass meets the shapes two by two, each pair at the tolerance
  // of its own two shapes, as a combination of the two would.
  std::vector<std::unique_ptr<T_Contour>> work;
  for (std::size_t i = 0; i < shapes.size(); i += 2) {
    TGIS_Shape* a = shapes[i];
    TGIS_Shape* b = i + 1 < shapes.size() ? shapes[i + 1] : nullptr;
    const TGIS_Shape* const pair[] = {a, b};
    ApplyTolerance(ToleranceFor(pair).T);
    auto ca = PolygonContour(*a, false);
    auto cb = b != nullptr ? PolygonContour(*b, false) : nullptr;
    if (ca->IsEmpty()) std::swap(ca, cb);
    if (cb != nullptr && cb->IsEmpty()) cb.reset();
    if (ca == nullptr || ca->IsEmpty()) {
      // A polygon alone that is smaller than its tolerance stays as stored,
      // as a repair keeps it.
      if (shapes.size() == 1 && CoversArea(*a)) {
        auto raw = StoredRings(*a);
        OrientKept(*raw);
        if (!raw->IsEmpty()) work.push_back(std::move(raw));
      }
      continue;
    }
    auto u = GisCombineContours(*ca, cb.get(), gisTopologyUnion, Params());
    // A polygon alone is its own union: as in a repair, one that covers
    // some area is never emptied (a ring thinner than its tolerance).
    if (u == nullptr && cb == nullptr &&
        std::any_of(ca->Parts.begin(), ca->Parts.end(),
                    [](const T_ContourPart& p) { return p.Area != 0; })) {
      u = std::move(ca);
      OrientKept(*u);
    }
    if (u != nullptr) work.push_back(std::move(u));
  }
  std::size_t passes = 1;
  // Then the results two by two, each step at the tolerance of what it
  // meets. An odd last one meets the union of the pair before it: carried
  // over, it would reach the top alone and cost a step over the whole union.
  const auto unite = [&](std::unique_ptr<T_Contour> a,
                         std::unique_ptr<T_Contour> b) -> std::unique_ptr<T_Contour> {
    if (a == nullptr) return b;
    const TGIS_Extent pair[] = {a->Extent, b->Extent};
    ApplyTolerance(ToleranceOfExtents(pair).T);
    return GisCombineContours(*a, b.get(), gisTopologyUnion, Params());
  };
  while (work.size() > 1) {
    if (++passes > 4 * 64 + 16) throw T_OverlayOverrun{};
    std::vector<std::unique_ptr<T_Contour>> next;
    for (std::size_t i = 0; i + 1 < work.size(); i += 2) {
      auto u = unite(std::move(work[i]), std::move(work[i + 1]));
      if (i + 3 == work.size()) u = unite(std::move(u), std::move(work[i + 2]));
      if (u != nullptr) next.push_back(std::move(u));
    }
    work = std::move(next);
  }
  return work.empty() ? nullptr : std::move(work.front());
}

std::unique_ptr<T_Contour>
TGIS_Topology::UniteByTolerance(const std::vector<TGIS_Shape*>& shapes,
                                const std::vector<double>& tolerances) {
  // Polygons whose own tolerances lie within this factor of the finest one
  // left are united together; a coarser one (a far vertex, a huge extent)
  // meets their union afterwards.
  constexpr double kFar = 16;
  {
    std::vector<std::uint8_t> far;
    TGIS_Extent nearBox;
    if (FindFar(shapes, far, nearBox)) return UniteWithFar(shapes, far, nearBox);
  }
  std::vector<std::size_t> order(shapes.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return tolerances[x] < tolerances[y]; });
  std::unique_ptr<T_Contour> united;
  for (std::size_t k = 0; k < order.size();) {
    const double finest = tolerances[order[k]];
    std::size_t end = k;
    while (end < order.size() && tolerances[order[end]] <= kFar * finest)
      ++end;
    std::vector<std::size_t> layer(order.begin() + static_cast<std::ptrdiff_t>(k),
                                   order.begin() + static_cast<std::ptrdiff_t>(end));
    std::sort(layer.begin(), layer.end()); // in the order of the list
    std::vector<TGIS_Shape*> members;
    for (std::size_t i : layer)
      members.push_back(shapes[i]);
    auto c = UniteGroup(members);
    if (c != nullptr && c->IsEmpty()) c.reset();
    united = united == nullptr ? std::move(c) : MeetFar(std::move(united), std::move(c));
    k = end;
  }
  return united;
}

std::unique_ptr<T_Contour> TGIS_Topology::MeetFar(std::unique_ptr<T_Contour> near,
                                                  std::unique_ptr<T_Contour> far) {
  if (far == nullptr) return near;
  if (near == nullptr) return far;
  const TGIS_Extent both[] = {near->Extent, far->Extent};
  const double coarse = ToleranceOfExtents(both).T;
  // The far polygon is cut by a box about the near union, wide enough for
  // the coarse tolerance to keep it a box. Its piece inside meets the near
  // union at their own fine tolerance; the piece outside is joined back
  // along the very edges the cut made, and so the coarse tolerance works
  // only away from the near polygons.
  const TGIS_Extent& e = near->Extent;
  const double margin = std::max({e.XMax - e.XMin, e.YMax - e.YMin, 4 * coarse});
  // The doubled area of a contour (outer rings negative).
  const auto areaOf = [](const T_Contour* c) {
    double sum = 0;
    if (c != nullptr)
      for (const T_ContourPart& part : c->Parts)
        sum += part.Area;
    return sum;
  };
  const double farArea = areaOf(far.get());
  // A box whose corner or side lies within the coarse tolerance of a side
  // of the far polygon snaps that side: near a far vertex the pieces would
  // no longer make the polygon up. Another box is tried then.
  // (Its sides move apart by different steps, so that no corner moves
  // along a side of the far polygon.)
  for (int k = 0; k < 5; ++k) {
    const TGIS_Extent box{e.XMin - margin * (1 + 0.31 * k), e.YMin - margin * (1 + 0.53 * k),
                          e.XMax + margin * (1 + 0.47 * k), e.YMax + margin * (1 + 0.23 * k)};
    try {
      const TGIS_Extent cut[] = {far->Extent, box};
      ApplyTolerance(ToleranceOfExtents(cut).T);
      T_OverlayParams params = Params();
      // The pieces of a thin polygon are kept, as the polygon itself was.
      params.KeepSlivers = true;
      // The cut is computed about the box, where it must be exact.
      params.HasOrigin = true;
      params.Origin = {box.XMin, box.YMin};
      const auto boxContour = BoxContour(box, tolerance_);
      auto inside = GisCombineContours(*far, boxContour.get(), gisTopologyIntersection, params);
      if (inside == nullptr) {
        // Nothing of the far polygon comes near: both stay as they are.
        std::vector<std::unique_ptr<T_Contour>> apart;
        apart.push_back(std::move(near));
        apart.push_back(std::move(far));
        ApplyTolerance(coarse);
        return JoinApart(apart);
      }
      auto outside = GisCombineContours(*far, boxContour.get(), gisTopologyDifference, params);
      const double pieces = areaOf(inside.get()) + areaOf(outside.get());
      if (!(std::fabs(pieces - farArea) <= 1e-9 * std::fabs(farArea) + 4 * coarse * coarse))
        continue;
      const TGIS_Extent fine[] = {near->Extent, inside->Extent};
      ApplyTolerance(ToleranceOfExtents(fine).T);
      auto united = GisCombineContours(*near, inside.get(), gisTopologyUnion, Params());
      // The union's tolerance is the coarsest any of its steps worked at.
      ApplyTolerance(coarse);
      if (united == nullptr) break;
      if (outside == nullptr) return united;
      if (auto joined = StitchApart(*united, *outside, coarse)) return joined;
    } catch (const T_OverlayOverrun&) {
    }
  }
  // The cut did not serve: one step at the coarse tolerance.
  ApplyTolerance(coarse);
  return GisCombineContours(*near, far.get(), gisTopologyUnion, Params());
}

bool TGIS_Topology::FindFar(const std::vector<TGIS_Shape*>& shapes,
                            std::vector<std::uint8_t>& far, TGIS_Extent& nearBox) const {
  // The data the polygons lie about: their vertices nearest the middle of
  // all of them (the median in x and in y), the nearer half first, then
  // every vertex that does not coarsen that half's tolerance more than
  // this factor. A damaged vertex or a spike's far end lies beyond.
  constexpr double kFar = 16;
  std::vector<TGIS_Point> all;
  for (const TGIS_Shape* s : shapes)
    for (const TGIS_Point& p : Vertices(*s))
      if (std::isfinite(p.X) && std::isfinite(p.Y)) all.push_back(p);
  if (all.size() < 3) return false;
  std::vector<double> xs, ys;
  for (const TGIS_Point& p : all) {
    xs.push_back(p.X);
    ys.push_back(p.Y);
  }
  const auto mid = static_cast<std::ptrdiff_t>(all.size() / 2);
  std::nth_element(xs.begin(), xs.begin() + mid, xs.end());
  std::nth_element(ys.begin(), ys.begin() + mid, ys.end());
  const TGIS_Point m{xs[static_cast<std::size_t>(mid)], ys[static_cast<std::size_t>(mid)]};
  const auto reach = [&](const TGIS_Point& p) {
    return std::max(std::fabs(p.X - m.X), std::fabs(p.Y - m.Y));
  };
  std::sort(all.begin(), all.end(),
            [&](const TGIS_Point& a, const TGIS_Point& b) { return reach(a) < reach(b); });
  TGIS_Extent core = GisEmptyExtent();
  for (std::size_t i = 0; i <= static_cast<std::size_t>(mid); ++i)
    core = GisExtentUnion(core, {all[i].X, all[i].Y, all[i].X, all[i].Y});
  const TGIS_Extent coreOnly[] = {core};
  const double limit = kFar * ToleranceOfExtents(coreOnly).D;
  nearBox = core;
  for (std::size_t i = static_cast<std::size_t>(mid) + 1; i < all.size(); ++i) {
    const TGIS_Extent with[] = {core, {all[i].X, all[i].Y, all[i].X, all[i].Y}};
    if (ToleranceOfExtents(with).D > limit) break;
    nearBox = GisExtentUnion(nearBox, with[1]);
  }
  far.assign(shapes.size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const TGIS_Extent e = shapes[i]->GetExtent();
    if (!GisIsExtentInside(e, nearBox)) far[i] = 1, any = true;
  }
  return any;
}

std::unique_ptr<T_Contour> TGIS_Topology::UniteWithFar(const std::vector<TGIS_Shape*>& shapes,
                                                       const std::vector<std::uint8_t>& far,
                                                       const TGIS_Extent& nearBox) {
  std::vector<TGIS_Extent> extents;
  for (const TGIS_Shape* s : shapes)
    extents.push_back(s->GetExtent());
  const double coarse = ToleranceOfExtents(extents).T;
  const TGIS_Extent& e = nearBox;
  const double margin = std::max({e.XMax - e.XMin, e.YMax - e.YMin, 4 * coarse});
  // The far polygons' stored rings, the vertices as they are: their detail
  // near the data may be finer than their own tolerance.
  std::vector<std::unique_ptr<T_Contour>> stored(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i)
    if (far[i]) stored[i] = StoredRings(*shapes[i]);
  // The far polygons are cut exactly, and the pieces meet about the box
  // (where the engine keeps every digit) at the box's own tolerance: the
  // pieces outside share no more than the box's sides with the others.
  // Should that not settle, a larger box is tried.
  for (int k = 0; k < 3; ++k) {
    const double grow = margin * (1 + 2 * k);
    const TGIS_Extent box{e.XMin - grow, e.YMin - grow, e.XMax + grow, e.YMax + grow};
    const auto cuts = BoxCuts(box);
    try {
      // Inside the box: the near polygons and the far ones' pieces there,
      // united at their own tolerances.
      std::vector<std::unique_ptr<TGIS_Shape>> pieces;
      std::vector<TGIS_Shape*> inside;
      std::vector<std::unique_ptr<T_Contour>> outside;
      for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (!far[i]) {
          inside.push_back(shapes[i]);
          continue;
        }
        auto piece = GisCreateShapeOfType(gisShapeTypePolygon, shapes[i]->Uid(), nullptr);
        auto out = std::make_unique<T_Contour>();
        out->Closed = true;
        piece->Lock(1);
        for (const T_ContourPart& part : stored[i]->Parts) {
          for (std::size_t c = 0; c < cuts.size(); ++c) {
            std::vector<TGIS_Point> ring = ClipRing(part.Points, cuts[c]);
            if (ring.size() < 3) continue;
            if (c == 0) {
              piece->AddPart();
              for (const TGIS_Point& p : ring)
                piece->AddPoint(p);
              piece->AddPoint(ring.front());
              continue;
            }
            T_ContourPart cut;
            cut.Points = std::move(ring);
            cut.RecomputeExtent();
            cut.RecomputeArea();
            if (cut.Area != 0) out->Parts.push_back(std::move(cut));
          }
        }
        piece->Unlock();
        if (!piece->IsEmpty() && CoversArea(*piece)) {
          inside.push_back(piece.get());
          pieces.push_back(std::move(piece));
        }
        if (!out->Parts.empty()) {
          out->RecomputeExtent();
          outside.push_back(std::move(out));
        }
      }
      std::unique_ptr<T_Contour> united = inside.empty() ? nullptr : UniteGroup(inside);
      if (united != nullptr && united->IsEmpty()) united.reset();
      const TGIS_Extent only[] = {box};
      ApplyTolerance(ToleranceOfExtents(only).T);
      T_OverlayParams params = Params();
      params.KeepSlivers = true; // a thin far polygon is kept, as it was given
      params.HasOrigin = true;
      params.Origin = {box.XMin, box.YMin};
      const auto meetOutside = [&](std::unique_ptr<T_Contour> u) {
        for (auto& out : outside) {
          out->Tolerance = tolerance_;
          out->AreaEpsilon = 0.05 * tolerance_;
          u = GisCombineContours(u != nullptr ? *u : *out, u != nullptr ? out.get() : nullptr,
                                 gisTopologyUnion, params);
          if (u == nullptr) break;
        }
        return u;
      };
      // The pieces outside lie beyond the box's sides: only the outer rings
      // reaching toward them (a far polygon's piece inside and what it met)
      // take part in these steps, with those of their holes that do too.
      // The rest stays as the union inside made it and joins afterwards.
      if (united != nullptr && !outside.empty()) {
        const double away = grow / 2;
        const TGIS_Extent core{box.XMin + away, box.YMin + away, box.XMax - away,
                               box.YMax - away};
        TRingsApart split = SplitApart(*united, core);
        auto met = meetOutside(std::move(split.Meeting));
        if (met != nullptr && PlaceHoles(*met, split.Holes)) {
          std::vector<std::unique_ptr<T_Contour>> results;
          results.push_back(std::move(met));
          if (split.Kept != nullptr) results.push_back(std::move(split.Kept));
          united = JoinApart(results);
          outside.clear();
        }
      }
      united = meetOutside(std::move(united));
      // The union's tolerance is the coarsest any of its steps worked at.
      ApplyTolerance(coarse);
      if (united != nullptr && !united->IsEmpty()) {
        united->Tolerance = coarse;
        united->AreaEpsilon = 0.05 * coarse;
        return united;
      }
    } catch (const T_OverlayOverrun&) {
    }
  }
  ApplyTolerance(coarse);
  // No box served: no sound union (never an empty one).
  throw T_OverlayOverrun{};
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::UnionShapes(const std::vector<TGIS_Shape*>& list) {
  if (list.empty()) return nullptr;
  try {
    if (list.front()->ShapeType() == gisShapeTypePolygon) {
      const TOperandScope operands(*this, list[0], list.size() > 1 ? list[1] : nullptr, false);
      // Each step of the union works at the tolerance of the shapes it
      // meets, and shapes too far apart to meet are not combined at all:
      // one far or huge polygon does not coarsen the union of the others.
      // Within a group the polygons of fine tolerance are united first, and
      // a far one meets their union without coarsening it.
      std::vector<TGIS_Shape*> polygons;
      std::vector<double> tolerances;
      std::vector<TGIS_Extent> reach;
      for (TGIS_Shape* s : list) {
        if (s == nullptr || s->ShapeType() != gisShapeTypePolygon || s->IsEmpty()) continue;
        const TGIS_Shape* const one[] = {s};
        const T_ToleranceNeed need = ToleranceFor(one);
        const double t = need.T;
        const TGIS_Extent e = s->GetExtent();
        polygons.push_back(s);
        // Near and far are told by what the data asks for, not by a
        // tolerance the user set for all.
        tolerances.push_back(need.D);
        reach.push_back({e.XMin - t, e.YMin - t, e.XMax + t, e.YMax + t});
      }
      std::vector<std::unique_ptr<T_Contour>> results;
      for (const std::vector<std::size_t>& group : ReachGroups(reach)) {
        std::vector<TGIS_Shape*> members;
        std::vector<double> own;
        for (std::size_t i : group) {
          members.push_back(polygons[i]);
          own.push_back(tolerances[i]);
        }
        auto c = UniteByTolerance(members, own);
        if (c != nullptr && !c->IsEmpty()) results.push_back(std::move(c));
      }
      if (results.empty()) return nullptr;
      const auto joined = JoinApart(results);
      auto out = list.front()->CreateCopy();
      joined->WriteToShape(*out);
      return out;
    }
    std::vector<std::unique_ptr<TGIS_Shape>> work;
    for (TGIS_Shape* s : list)
      if (s != nullptr) work.push_back(s->CreateCopy());
    while (work.size() > 1) {
      std::vector<std::unique_ptr<TGIS_Shape>> next;
      for (std::size_t i = 0; i < work.size(); i += 2) {
        if (i + 1 == work.size()) {
          next.push_back(std::move(work[i]));
          break;
        }
        auto u = CombineChecked(work[i].get(), work[i + 1].get(), false, gisTopologyUnion);
        if (u != nullptr) next.push_back(std::move(u));
      }
      work = std::move(next);
    }
    return work.empty() ? nullptr : std::move(work.front());
  } catch (const T_OverlayOverrun&) {
    throw EGIS_Exception(GIS_RS_ERR_TOPOLOGY_CANTBEFIXED);
  }
}
