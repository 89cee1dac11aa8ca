// Relate: the DE-9IM matrix of two shapes from the cut boundaries (lines and
// polygons) or from point tests (points), the pattern test, prepared shapes
// and pattern transposition.
//
// Line boundaries follow the endpoint rule: every chain end is a boundary
// point, also where two chain ends meet.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "gis/vector/GisTopology.h"

namespace {

enum TPos { II = 0, IB, IE, BI, BB, BE, EI, EB, EE };

/// Candidates of at most this many segments are looked at for a clear
/// crossing with the prepared polygon before the cutting.
constexpr int ClearCrossingSegments = 256;
/// The clearance of such a crossing in merge radii: far beyond what cutting
/// and merging can move.
constexpr double ClearCrossingRadii = 64;
/// How much more automatic tolerance than the prepared shape's own a
/// candidate may ask for and still be related through the prepared contour.
constexpr double PreparedToleranceMargin = 2;

/// The relation with the prepared contour that builds its point-test raster.
constexpr int PreparedUsesBeforeRaster = 4;
/// A prepared polygon with more edges than this builds its raster at once.
constexpr int PreparedRasterAtOnceEdges = 4096;

/// Some chain end of a line contour lies outside the box.
bool EndOutside(const T_Contour& c, const TGIS_Extent& box) {
  const auto outside = [&](const TGIS_Point& p) {
    return p.X < box.XMin || p.X > box.XMax || p.Y < box.YMin || p.Y > box.YMax;
  };
  for (const T_ContourPart& part : c.Parts)
    if (outside(part.Points.front()) || outside(part.Points.back())) return true;
  return false;
}

/// The matrix of a line or polygon wholly inside or wholly apart from a
/// polygon, the prepared one being operand `prepared` (0 = first).
const T_RelateMatrix& WithinOrApart(bool line, bool within, int prepared) {
  // [line][within][prepared is the first operand], read once.
  static const auto Matrices = [] {
    const char* const texts[2][2] = {{"FF2FF1212", "2FF1FF212"}, {"FF1FF0212", "1FF0FF212"}};
    std::array<T_RelateMatrix, 8> all;
    for (int k = 0; k < 4; ++k) {
      T_RelateMatrix& m = all[static_cast<std::size_t>(2 * k)];
      const char* text = texts[k / 2][k % 2];
      for (int i = 0; i < 9; ++i)
        m.Cell[i] = text[i] == 'F' ? -1 : text[i] - '0';
      all[static_cast<std::size_t>(2 * k + 1)] = m.Transposed();
    }
    return all;
  }();
  return Matrices[static_cast<std::size_t>(4 * (line ? 1 : 0) + 2 * (within ? 1 : 0) +
                                           (prepared == 0 ? 1 : 0))];
}

int KindRank(TGIS_ShapeType t) {
  return t == gisShapeTypeMultiPoint ? gisShapeTypePoint : t;
}

/// Segment `i` of a contour part (rings wrap around).
std::pair<TGIS_Point, TGIS_Point> SegmentOf(const T_Contour& c, int part, int i) {
  const std::vector<TGIS_Point>& pts = c.Parts[static_cast<std::size_t>(part)].Points;
  return {pts[static_cast<std::size_t>(i)],
          pts[(static_cast<std::size_t>(i) + 1) % pts.size()]};
}

/// Whether segments (p, q) and (c, d) cross at a single point far from all
/// four ends: each end lies farther than `rho` from the other segment's line,
/// on opposite sides, and the two meet at an angle of at least 1/16 radian
/// or so. The crossing point goes to `x`.
bool WideCrossing(const TGIS_Point& p, const TGIS_Point& q, const TGIS_Point& c,
                  const TGIS_Point& d, double rho, TGIS_Point& x) {
  // About p: small differences keep the side tests exact enough.
  const double qx = q.X - p.X, qy = q.Y - p.Y;
  const double cx = c.X - p.X, cy = c.Y - p.Y, dx = d.X - p.X, dy = d.Y - p.Y;
  const double ex = dx - cx, ey = dy - cy;
  const double lpq = std::hypot(qx, qy), lcd = std::hypot(ex, ey);
  const double eps = 8 * std::numeric_limits<double>::epsilon();
  // Sides of p and q from (c, d), of c and d from (p, q).
  const double sp = ex * (0 - cy) - ey * (0 - cx), sq = ex * (qy - cy) - ey * (qx - cx);
  const double sc = qx * cy - qy * cx, sd = qx * dy - qy * dx;
  const auto clear = [&](double side, double length, double scale) {
    return std::fabs(side) > rho * length + eps * scale;
  };
  const double scale = (std::fabs(qx) + std::fabs(qy) + std::fabs(cx) + std::fabs(cy) +
                        std::fabs(dx) + std::fabs(dy)) *
                       (std::fabs(ex) + std::fabs(ey) + std::fabs(qx) + std::fabs(qy));
  if (!clear(sp, lcd, scale) || !clear(sq, lcd, scale) || !clear(sc, lpq, scale) ||
      !clear(sd, lpq, scale))
    return false;
  if ((sp > 0) == (sq > 0) || (sc > 0) == (sd > 0)) return false;
  if (!(std::fabs(qx * ey - qy * ex) > lpq * lcd / 16)) return false;
  const double u = sp / (sp - sq);
  x = {p.X + u * qx, p.Y + u * qy};
  return std::isfinite(x.X) && std::isfinite(x.Y);
}

/// Some boundary segment of the candidate crosses one of the prepared
/// polygon's at a point that no other segment of either comes within `rho`
/// of. About that point the two boundaries are two straight lines crossing
/// once, and both kinds of side of each lie on both sides of the other: the
/// relation holds the facts of such a crossing whatever else it holds.
bool ClearCrossing(const T_Contour& prepared, const T_Contour& candidate, double rho) {
  bool found = false;
  for (int pi = 0; pi < static_cast<int>(candidate.Parts.size()) && !found; ++pi) {
    const int n = static_cast<int>(candidate.Parts[static_cast<std::size_t>(pi)].Points.size());
    const int edges = candidate.Closed ? n : n - 1;
    for (int i = 0; i < edges && !found; ++i) {
      const std::pair<TGIS_Point, TGIS_Point> segPQ = SegmentOf(candidate, pi, i);
      const TGIS_Point& p = segPQ.first;
      const TGIS_Point& q = segPQ.second;
      const TGIS_Extent box{std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X),
                            std::max(p.Y, q.Y)};
      prepared.ForEachSegmentIn(box, [&](int part, int index) {
        if (found) return;
        const std::pair<TGIS_Point, TGIS_Point> segCD = SegmentOf(prepared, part, index);
        const TGIS_Point& c = segCD.first;
        const TGIS_Point& d = segCD.second;
        TGIS_Point x{};
        if (!WideCrossing(p, q, c, d, rho, x)) return;
        const TGIS_Extent near{x.X - rho, x.Y - rho, x.X + rho, x.Y + rho};
        bool crowded = false;
        prepared.ForEachSegmentIn(near, [&](int op, int oi) {
          if (crowded || (op == part && oi == index)) return;
          const std::pair<TGIS_Point, TGIS_Point> segEF = SegmentOf(prepared, op, oi);
          const TGIS_Point& e = segEF.first;
          const TGIS_Point& f = segEF.second;
          if (!(GisPointToSegmentDistance(e, f, x) > rho)) crowded = true;
        });
        for (int pj = 0; pj < static_cast<int>(candidate.Parts.size()) && !crowded; ++pj) {
          const int m = static_cast<int>(candidate.Parts[static_cast<std::size_t>(pj)].Points.size());
          for (int j = 0; j < (candidate.Closed ? m : m - 1) && !crowded; ++j) {
            if (pj == pi && j == i) continue;
            const std::pair<TGIS_Point, TGIS_Point> segEF = SegmentOf(candidate, pj, j);
            const TGIS_Point& e = segEF.first;
            const TGIS_Point& f = segEF.second;
            if (!(GisPointToSegmentDistance(e, f, x) > rho)) crowded = true;
          }
        }
        found = !crowded;
      });
    }
  }
  return found;
}

/// Whether no point of segment (p, q) lies within `rho` of segment (c, d):
/// their boxes lie apart, or one lies wholly to one side of the other's
/// line beyond `rho` (and beyond the rounding of the side tests).
bool SegmentsApart(const TGIS_Point& p, const TGIS_Point& q, const TGIS_Point& c,
                   const TGIS_Point& d, double rho) {
  if (std::max(c.X, d.X) < std::min(p.X, q.X) - rho ||
      std::min(c.X, d.X) > std::max(p.X, q.X) + rho ||
      std::max(c.Y, d.Y) < std::min(p.Y, q.Y) - rho ||
      std::min(c.Y, d.Y) > std::max(p.Y, q.Y) + rho)
    return true;
  return GisSegmentApartBeyond(p, q, c, d, rho) || GisSegmentApartBeyond(c, d, p, q, rho);
}

/// Whether the candidate lies clear of the prepared polygon's boundary:
/// every candidate segment longer than `rho` and none within `rho` of a
/// prepared segment, and (a polygon candidate) no prepared segment inside
/// it. Each candidate part then lies in one face of the prepared polygon
/// and, a polygon candidate, holds none of its boundary.
bool ClearOfBoundary(const T_Contour& prepared, const T_Contour& candidate, double rho) {
  bool clear = true;
  for (int pi = 0; pi < static_cast<int>(candidate.Parts.size()) && clear; ++pi) {
    const int n = static_cast<int>(candidate.Parts[static_cast<std::size_t>(pi)].Points.size());
    const int edges = candidate.Closed ? n : n - 1;
    for (int i = 0; i < edges && clear; ++i) {
      const std::pair<TGIS_Point, TGIS_Point> segPQ = SegmentOf(candidate, pi, i);
      const TGIS_Point& p = segPQ.first;
      const TGIS_Point& q = segPQ.second;
      if (!(GisPointDistance(p, q) > rho)) return false;
      const TGIS_Extent box{std::min(p.X, q.X) - rho, std::min(p.Y, q.Y) - rho,
                            std::max(p.X, q.X) + rho, std::max(p.Y, q.Y) + rho};
      prepared.ForEachSegmentIn(box, [&](int part, int index) {
        if (!clear) return;
        const std::pair<TGIS_Point, TGIS_Point> segCD = SegmentOf(prepared, part, index);
        if (!SegmentsApart(p, q, segCD.first, segCD.second, rho)) clear = false;
      });
    }
  }
  if (clear && candidate.Closed) {
    // The prepared segments about the candidate lie apart from its rings,
    // so one end of each tells whether it lies inside.
    prepared.ForEachSegmentIn(candidate.Extent, [&](int part, int index) {
      if (clear && candidate.PointInContour(SegmentOf(prepared, part, index).first))
        clear = false;
    });
  }
  return clear;
}

/// One point against a polygon contour.
void RelatePointWithPolygon(const TGIS_Point& p, const T_Contour& b, T_RelateTally& m) {
  // A point within the extent in a raster cell clear of every edge lies
  // apart from the boundary, on the cell's side.
  const TGIS_Extent& e = b.Extent;
  if (p.X >= e.XMin && p.X <= e.XMax && p.Y >= e.YMin && p.Y <= e.YMax) {
    const int side = b.RasterSide(p);
    if (side >= 0) {
      m.Raise(side == 1 ? II : IE, 0);
      return;
    }
  }
  if (b.PointOnBoundary(p)) {
    m.Raise(IB, 0);
  } else if (b.PointInContour(p)) {
    m.Raise(II, 0);
  } else {
    m.Raise(IE, 0);
  }
}

} // namespace

// ---- the matrix ----------------------------------------------------------------------------

std::string T_RelateMatrix::ToString() const {
  std::string s;
  for (int c : Cell)
    s.push_back(c < 0 ? 'F' : static_cast<char>('0' + c));
  return s;
}

T_RelateMatrix T_RelateMatrix::Transposed() const {
  T_RelateMatrix t;
  for (int j = 0; j < 9; ++j)
    t.Cell[j] = Cell[(j % 3) * 3 + j / 3];
  return t;
}

bool T_RelateMatrix::Matches(const std::string& pattern) const {
  const std::size_t n = std::min<std::size_t>(pattern.size(), 9);
  for (std::size_t i = 0; i < n; ++i) {
    const int c = Cell[i];
    switch (pattern[i]) {
    case 'T':
    case 't':
      if (c < 0) return false;
      break;
    case 'F':
    case 'f':
      if (c >= 0) return false;
      break;
    case '0':
    case '1':
    case '2':
      if (c != pattern[i] - '0') return false;
      break;
    default:
      break;
    }
  }
  return true;
}

std::string TGIS_Topology::TransposePattern(const std::string& pattern) {
  std::string full = "*********";
  for (std::size_t i = 0; i < std::min<std::size_t>(9, pattern.size()); ++i)
    full[i] = pattern[i];
  std::string out(9, '*');
  for (int j = 0; j < 9; ++j)
    out[static_cast<std::size_t>(j)] = full[static_cast<std::size_t>((j % 3) * 3 + j / 3)];
  while (!out.empty() && out.back() == '*')
    out.pop_back();
  return out;
}

// ---- the tally -----------------------------------------------------------------------------

T_RelateTally::T_RelateTally(const std::string& pattern) : watching_(true), pattern_(pattern) {
  const std::size_t n = std::min<std::size_t>(pattern.size(), 9);
  for (std::size_t i = 0; i < n; ++i) {
    const auto bit = static_cast<std::uint16_t>(1u << i);
    switch (pattern[i]) {
    case 'T':
    case 't':
      wantNonEmpty_ |= bit;
      break;
    case 'F':
    case 'f':
      wantEmpty_ |= bit;
      break;
    case '0':
    case '1':
    case '2':
      wantDim_ |= bit;
      dim_[i] = static_cast<std::int8_t>(pattern[i] - '0');
      break;
    default:
      break;
    }
  }
}

void T_RelateTally::Raise(int pos, int dim) {
  int& cell = M.Cell[pos];
  if (dim <= cell) return;
  cell = dim;
  if (!watching_ || settled_) return;
  const auto bit = static_cast<std::uint16_t>(1u << pos);
  // An empty or lower cell can still be met; a cell beyond its demand cannot
  // come back.
  if ((wantEmpty_ & bit) != 0 || ((wantDim_ & bit) != 0 && cell > dim_[pos])) {
    settled_ = true;
    answer_ = false;
    return;
  }
  wantNonEmpty_ = static_cast<std::uint16_t>(wantNonEmpty_ & ~bit);
  // Only "T" positions left open, and all of them met.
  if (wantNonEmpty_ == 0 && wantEmpty_ == 0 && wantDim_ == 0) {
    settled_ = true;
    answer_ = true;
  }
}

bool T_RelateTally::Answer() const {
  return settled_ ? answer_ : M.Matches(pattern_);
}

// ---- prepared shapes -----------------------------------------------------------------------

void TGIS_Topology::SetPreparedShape(TGIS_Shape* shape) {
  DropPreparedContour();
  prepared_ = shape;
}

void TGIS_Topology::DropPreparedContour() {
  // The contour's storage (its raster and tables above all) serves the next
  // prepared shape: a query prepares shape after shape, and fresh tables
  // would cost page faults and zero-filling each time.
  if (preparedContour_ != nullptr) spareContour_ = std::move(preparedContour_);
}

int TGIS_Topology::PreparedVertexCount() const {
  return preparedContour_ == nullptr ? -1 : preparedContour_->VertexCount();
}

const T_Contour* TGIS_Topology::OperandContour(TGIS_Shape* shape, T_Contour& scratch,
                                               bool usePrepared, bool pointsOnly) {
  const bool polygon = shape->ShapeType() == gisShapeTypePolygon;
  if (usePrepared && shape == prepared_ && prepared_ != nullptr) {
    if (preparedContour_ == nullptr) {
      preparedContour_ = spareContour_ != nullptr ? std::move(spareContour_)
                                                  : std::make_unique<T_Contour>();
      if (polygon) {
        preparedContour_->AssignPolygon(*shape, snapRadius_);
      } else {
        preparedContour_->AssignLine(*shape, snapRadius_);
      }
      preparedUses_ = 0;
    }
    // The raster answers most point tests at once but costs about as much
    // as a few dozen exact tests to build; the exact tests give the same
    // answers, so the first candidates of a small polygon go without it. A
    // large one builds it at once: its exact tests need the edge index,
    // which costs more to build than the raster. Point candidates of a
    // small polygon never bring the raster: a hundred of its exact tests
    // cost less than the raster with its tables, and the answers are the
    // same.
    const bool large = polygon && preparedContour_->SegmentCount() > PreparedRasterAtOnceEdges;
    if (polygon && preparedUses_ < PreparedUsesBeforeRaster && (large || !pointsOnly) &&
        (++preparedUses_ == PreparedUsesBeforeRaster || large)) {
      preparedUses_ = PreparedUsesBeforeRaster;
      preparedContour_->BuildRaster();
    }
    return preparedContour_.get();
  }
  if (polygon) {
    scratch.AssignPolygon(*shape, snapRadius_);
  } else {
    scratch.AssignLine(*shape, snapRadius_);
  }
  return &scratch;
}

// ---- relate --------------------------------------------------------------------------------

bool TGIS_Topology::Relate(TGIS_Shape* a, TGIS_Shape* b, const std::string& pattern) {
  if (a == nullptr || b == nullptr) return false;
  if (a->ShapeType() < gisShapeTypePoint || b->ShapeType() < gisShapeTypePoint) return false;
  if (pattern.empty()) return true;
  if (a->ShapeType() > gisShapeTypePolygon || b->ShapeType() > gisShapeTypePolygon) return false;
  // The lower kind goes first; the pattern is turned to match.
  const bool swapped = KindRank(b->ShapeType()) < KindRank(a->ShapeType());
  T_RelateTally m(swapped ? TransposePattern(pattern) : pattern);
  if (!(swapped ? RelateInto(b, a, m) : RelateInto(a, b, m))) return false;
  return m.Answer();
}

bool TGIS_Topology::RelateMatrix(TGIS_Shape* a, TGIS_Shape* b, T_RelateMatrix& matrix) {
  if (a == nullptr || b == nullptr) return false;
  if (a->ShapeType() < gisShapeTypePoint || b->ShapeType() < gisShapeTypePoint) return false;
  if (a->ShapeType() > gisShapeTypePolygon || b->ShapeType() > gisShapeTypePolygon) return false;
  // The lower kind goes first; the matrix is transposed back at the end.
  const bool swapped = KindRank(b->ShapeType()) < KindRank(a->ShapeType());
  T_RelateTally m;
  if (!(swapped ? RelateInto(b, a, m) : RelateInto(a, b, m))) return false;
  matrix = swapped ? m.M.Transposed() : m.M;
  return true;
}

bool TGIS_Topology::RelateInto(TGIS_Shape* a, TGIS_Shape* b, T_RelateTally& m) {
  const TOperandScope operands(*this, a, b, false);
  try {
    // The prepared contour is built at the tolerance the prepared shape asks
    // for alone. A candidate asking for at most twice that (the automatic
    // tolerance is far above the spacing of the coordinates, a factor of two
    // is within its margin) is related at it; one that asks for more (far
    // off, much larger, or given more by the user's tolerance) is related
    // without the prepared contour, at the tolerance of the two, and the
    // next candidate at the prepared tolerance again.
    bool usePrepared = false;
    if (prepared_ != nullptr && (a == prepared_ || b == prepared_)) {
      const TGIS_Shape* const preparedOnly[] = {prepared_};
      const TGIS_Shape* const both[] = {a, b};
      if (preparedContour_ == nullptr) preparedTolerance_ = ToleranceFor(preparedOnly).T;
      const T_ToleranceNeed pair = ToleranceFor(both);
      usePrepared = pair.T <= preparedTolerance_ ||
                    (pair.T == pair.D && pair.D <= PreparedToleranceMargin * preparedTolerance_);
      ApplyTolerance(usePrepared ? preparedTolerance_ : pair.T);
    } else {
      AutoTolerance();
    }
    if (a->IsEmpty() || b->IsEmpty()) return false;
    const TGIS_ShapeType tb = b->ShapeType();
    if (KindRank(a->ShapeType()) == gisShapeTypePoint) {
      if (KindRank(tb) == gisShapeTypePoint) {
        RelatePointSets(a, b, m);
        return true;
      }
      const T_Contour* cb = OperandContour(b, operandContours_[1], usePrepared, true);
      if (cb->IsEmpty()) return false;
      if (tb == gisShapeTypePolygon) {
        RelatePointsWithPolygon(a, *cb, m);
      } else {
        RelatePointsWithLine(a, *cb, m);
      }
      return true;
    }
    const T_Contour* ca = OperandContour(a, operandContours_[0], usePrepared);
    const T_Contour* cb = OperandContour(b, operandContours_[1], usePrepared);
    if (ca->IsEmpty() || cb->IsEmpty()) return false;
    // A prepared operand enters only near the other one.
    T_Window w;
    if (ca == preparedContour_.get() && cb != ca) w.Operand = 0;
    if (cb == preparedContour_.get() && ca != cb) w.Operand = 1;
    if (w.Operand >= 0) {
      const TGIS_Extent e = (w.Operand == 0 ? cb : ca)->Extent;
      const double grow = 2 * mergeRadius_;
      w.Box = {e.XMin - grow, e.YMin - grow, e.XMax + grow, e.YMax + grow};
    }
    // A candidate in cells of the prepared polygon's raster that are all
    // inside or all outside (clear of every edge) needs no cutting.
    const int region = w.Operand >= 0 ? preparedContour_->RasterRegion(w.Box) : -1;
    if (region >= 0) {
      const bool line = (w.Operand == 0 ? tb : a->ShapeType()) == gisShapeTypeArc;
      const T_RelateMatrix& known = WithinOrApart(line, region == 1, w.Operand);
      for (int pos = 0; pos < 9; ++pos)
        m.Raise(pos, known.Cell[pos]);
      return true;
    }
    if (a->ShapeType() == gisShapeTypeArc && tb == gisShapeTypeArc)
      return RelateLines(*ca, *cb, w, m);
    // A small candidate whose boundary crosses the prepared polygon's in the
    // clear has a piece in its interior and one in its exterior: facts that
    // often settle the pattern before any cutting.
    const T_Contour& candidate = w.Operand == 0 ? *cb : *ca;
    // A candidate clear of the prepared polygon's boundary lies part by
    // part wholly inside or outside it (a polygon candidate of one ring,
    // whose interior is one piece).
    if (w.Operand >= 0 && preparedContour_->Closed && mergeRadius_ > 0 &&
        (!candidate.Closed || candidate.Parts.size() == 1) &&
        candidate.SegmentCount() <= ClearCrossingSegments &&
        ClearOfBoundary(*preparedContour_, candidate, ClearCrossingRadii * mergeRadius_)) {
      const bool line = !candidate.Closed;
      for (const T_ContourPart& part : candidate.Parts) {
        const T_RelateMatrix& known =
            WithinOrApart(line, preparedContour_->PointInContour(part.Points.front()), w.Operand);
        for (int pos = 0; pos < 9; ++pos)
          m.Raise(pos, known.Cell[pos]);
      }
      return true;
    }
    if (w.Operand >= 0 && m.Watching() && preparedContour_->Closed && mergeRadius_ > 0 &&
        candidate.SegmentCount() <= ClearCrossingSegments &&
        ClearCrossing(*preparedContour_, candidate, ClearCrossingRadii * mergeRadius_)) {
      if (a->ShapeType() == gisShapeTypeArc) {
        m.Raise(II, 1);
        m.Raise(IE, 1);
        m.Raise(IB, 0);
      } else {
        for (const int pos : {II, IE, EI})
          m.Raise(pos, 2);
        for (const int pos : {IB, BI, EB, BE})
          m.Raise(pos, 1);
        m.Raise(BB, 0);
      }
      if (m.Settled()) return true;
    }
    if (a->ShapeType() == gisShapeTypeArc) {
      // A line vertex in a raster pixel of the prepared polygon that is clear
      // of its edges starts a piece of the line inside (or outside) it: a
      // fact of the matrix that may settle the pattern before any cutting.
      if (w.Operand == 1 && m.Watching()) {
        for (const T_ContourPart& part : ca->Parts) {
          for (const TGIS_Point& p : part.Points) {
            const int side = preparedContour_->RasterSide(p);
            if (side >= 0) m.Raise(side == 1 ? II : IE, 1);
            if (m.Settled()) return true;
          }
        }
      }
      return RelateLineWithPolygon(*ca, *cb, w, m);
    }
    return RelatePolygons(*ca, *cb, w, m);
  } catch (const T_OverlayOverrun&) {
    return false;
  }
}

bool TGIS_Topology::RelatePolygons(const T_Contour& a, const T_Contour& b, const T_Window& w,
                                   T_RelateTally& m) {
  T_OverlayGraph g(a, &b, Params(), w.Operand >= 0 ? &w.Box : nullptr, w.Operand,
                   &cutScratch_);
  m.Raise(EE, 2);
  // Boundary left out of the window lies apart from the other operand, with
  // its own interior on one side.
  if (g.OutsideWindow) {
    m.Raise(w.Operand == 0 ? BE : EB, 1);
    m.Raise(w.Operand == 0 ? IE : EI, 2);
  }
  // Edges are classified one by one, and only until the pattern is settled.
  for (int i = 0; i < static_cast<int>(g.Edges.size()) && !m.Settled(); ++i) {
    g.ClassifyEdge(i);
    const T_Edge& e = g.Edges[static_cast<std::size_t>(i)];
    const bool sides[2][2] = {{e.LeftA, e.LeftB}, {e.RightA, e.RightB}};
    for (const auto& s : sides) {
      if (s[0] && s[1]) m.Raise(II, 2);
      if (s[0] && !s[1]) m.Raise(IE, 2);
      if (!s[0] && s[1]) m.Raise(EI, 2);
    }
    const bool boundaryA = e.CountA % 2 == 1, boundaryB = e.CountB % 2 == 1;
    if (boundaryA && boundaryB) m.Raise(BB, 1);
    if (boundaryB && !boundaryA) {
      if (e.LeftA && e.RightA) m.Raise(IB, 1);
      if (!e.LeftA && !e.RightA) m.Raise(EB, 1);
    }
    if (boundaryA && !boundaryB) {
      if (e.LeftB && e.RightB) m.Raise(BI, 1);
      if (!e.LeftB && !e.RightB) m.Raise(BE, 1);
    }
  }
  for (std::size_t n = 0; n < g.Nodes.size() && !m.Settled(); ++n)
    if (g.NodeBoundaryA[n] && g.NodeBoundaryB[n]) m.Raise(BB, 0);
  return true;
}

bool TGIS_Topology::RelateLineWithPolygon(const T_Contour& a, const T_Contour& b, const T_Window& w,
                                          T_RelateTally& m) {
  T_OverlayGraph g(a, &b, Params(), w.Operand >= 0 ? &w.Box : nullptr, w.Operand,
                   &cutScratch_);
  m.Raise(EI, 2);
  m.Raise(EE, 2);
  if (g.OutsideWindow) {
    if (w.Operand == 1) m.Raise(EB, 1);
    if (w.Operand == 0) {
      m.Raise(IE, 1);
      if (EndOutside(a, w.Box)) m.Raise(BE, 0);
    }
  }
  // Per node, the membership in B of an edge of A that ends there.
  std::vector<signed char> nodeInB(g.Nodes.size(), -1);
  for (int i = 0; i < static_cast<int>(g.Edges.size()) && !m.Settled(); ++i) {
    g.ClassifyEdge(i);
    const T_Edge& e = g.Edges[static_cast<std::size_t>(i)];
    const bool boundaryB = e.CountB % 2 == 1;
    if (e.CountA > 0) {
      if (boundaryB) {
        m.Raise(IB, 1);
      } else {
        m.Raise(e.LeftB ? II : IE, 1);
        nodeInB[static_cast<std::size_t>(e.N0)] = e.LeftB ? 1 : 0;
        nodeInB[static_cast<std::size_t>(e.N1)] = e.LeftB ? 1 : 0;
      }
    } else if (boundaryB) {
      m.Raise(EB, 1);
    }
  }
  for (std::size_t n = 0; n < g.Nodes.size() && !m.Settled(); ++n) {
    const T_Node& node = g.Nodes[n];
    if (!g.NodeOnA[n]) continue;
    if (!node.EndA) {
      if (g.NodeBoundaryB[n]) m.Raise(IB, 0);
      continue;
    }
    if (g.NodeBoundaryB[n]) {
      m.Raise(BB, 0);
    } else if (nodeInB[n] == 1) {
      m.Raise(BI, 0);
    } else {
      m.Raise(BE, 0);
    }
  }
  return true;
}

bool TGIS_Topology::RelateLines(const T_Contour& a, const T_Contour& b, const T_Window& w,
                                T_RelateTally& m) {
  T_OverlayGraph g(a, &b, Params(), w.Operand >= 0 ? &w.Box : nullptr, w.Operand,
                   &cutScratch_);
  m.Raise(EE, 2);
  if (g.OutsideWindow) {
    m.Raise(w.Operand == 0 ? IE : EI, 1);
    if (EndOutside(w.Operand == 0 ? a : b, w.Box)) m.Raise(w.Operand == 0 ? BE : EB, 0);
  }
  for (std::size_t i = 0; i < g.Edges.size() && !m.Settled(); ++i) {
    const T_Edge& e = g.Edges[i];
    if (e.CountA > 0 && e.CountB > 0) m.Raise(II, 1);
    if (e.CountA > 0 && e.CountB == 0) m.Raise(IE, 1);
    if (e.CountB > 0 && e.CountA == 0) m.Raise(EI, 1);
  }
  for (std::size_t n = 0; n < g.Nodes.size() && !m.Settled(); ++n) {
    const T_Node& node = g.Nodes[n];
    const bool onA = g.NodeOnA[n] != 0, onB = g.NodeOnB[n] != 0;
    const bool interiorA = onA && !node.EndA, interiorB = onB && !node.EndB;
    if (interiorA && interiorB) m.Raise(II, 0);
    if (interiorA && node.EndB) m.Raise(IB, 0);
    if (node.EndA && interiorB) m.Raise(BI, 0);
    if (node.EndA && node.EndB) m.Raise(BB, 0);
    if (node.EndA && !onB) m.Raise(BE, 0);
    if (node.EndB && !onA) m.Raise(EB, 0);
  }
  return true;
}

void TGIS_Topology::RelatePointsWithPolygon(TGIS_Shape* points, const T_Contour& b,
                                            T_RelateTally& m) const {
  m.Raise(EI, 2);
  m.Raise(EB, 1);
  m.Raise(EE, 2);
  for (int part = 0; part < points->GetNumParts() && !m.Settled(); ++part)
    for (int i = 0; i < points->GetPartSize(part) && !m.Settled(); ++i)
      RelatePointWithPolygon(points->GetPoint(part, i), b, m);
}

void TGIS_Topology::RelatePointsWithLine(TGIS_Shape* points, const T_Contour& b,
                                         T_RelateTally& m) const {
  m.Raise(EI, 1);
  m.Raise(EE, 2);
  const std::vector<TGIS_Point> all = Vertices(*points);
  for (const TGIS_Point& p : all) {
    if (m.Settled()) return;
    if (b.NearChainEnd(p, mergeRadius_)) {
      m.Raise(IB, 0);
    } else if (b.PointOnBoundary(p)) {
      m.Raise(II, 0);
    } else {
      m.Raise(IE, 0);
    }
  }
  // A chain end without a point on it is boundary left in the exterior.
  for (const T_ContourPart& part : b.Parts) {
    for (const TGIS_Point& end : {part.Points.front(), part.Points.back()}) {
      const bool covered = std::any_of(all.begin(), all.end(), [&](const TGIS_Point& p) {
        return GisPointDistance(p, end) <= mergeRadius_;
      });
      if (!covered) m.Raise(EB, 0);
    }
  }
}

void TGIS_Topology::RelatePointSets(TGIS_Shape* a, TGIS_Shape* b, T_RelateTally& m) const {
  m.Raise(EE, 2);
  const std::vector<TGIS_Point> pa = Vertices(*a), pb = Vertices(*b);
  const auto nearAny = [&](const TGIS_Point& p, const std::vector<TGIS_Point>& set) {
    return std::any_of(set.begin(), set.end(),
                       [&](const TGIS_Point& q) { return GisPointDistance(p, q) <= mergeRadius_; });
  };
  for (const TGIS_Point& p : pa)
    m.Raise(nearAny(p, pb) ? II : IE, 0);
  for (const TGIS_Point& p : pb)
    if (!nearAny(p, pa)) m.Raise(EI, 0);
}
