// Topology contours: building from shapes, point tests, the point-test
// raster and writing back into shapes.
#include "gis/vector/GisTopologyContour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "gis/vector/GisShape.h"
#include "gis/vector/GisShapePolygon.h"

namespace {

TGIS_Extent ExtentOf(const std::vector<TGIS_Point>& points) {
  TGIS_Extent e = GisEmptyExtent();
  for (const TGIS_Point& p : points) {
    // GisIsEmptyExtent, inline: this runs once per vertex.
    if (!(e.XMax >= e.XMin && e.YMax >= e.YMin)) {
      e = {p.X, p.Y, p.X, p.Y};
    } else {
      e.XMin = std::min(e.XMin, p.X);
      e.YMin = std::min(e.YMin, p.Y);
      e.XMax = std::max(e.XMax, p.X);
      e.YMax = std::max(e.YMax, p.Y);
    }
  }
  return e;
}

bool InsideBox(const TGIS_Extent& e, const TGIS_Point& p) {
  return !GisIsEmptyExtent(e) && p.X >= e.XMin && p.X <= e.XMax && p.Y >= e.YMin && p.Y <= e.YMax;
}

/// Whether b lies at least `minGap` from a, as GisPointDistance(a, b) >=
/// minGap decides it: squared distances settle all but near-ties, which go
/// to the square root.
bool AtLeastApart(const TGIS_Point& a, const TGIS_Point& b, double minGap) {
  const double dx = a.X - b.X, dy = a.Y - b.Y;
  const double d2 = dx * dx + dy * dy, g2 = minGap * minGap;
  // The square root is monotonic and correctly rounded, and a normal g2 lies
  // within a unit in the last place of minGap's exact square: beyond 1e-12
  // relative of it the two tests cannot disagree.
  if (g2 >= std::numeric_limits<double>::min() && g2 <= std::numeric_limits<double>::max() / 2) {
    if (d2 > g2 * (1 + 1e-12)) return true;
    if (d2 < g2 * (1 - 1e-12)) return false;
  }
  return GisPointDistance(a, b) >= minGap;
}

/// The stored vertices of one part, thinned into `out`: non-finite vertices
/// and a vertex closer than `minGap` to the last taken one are dropped.
void ThinPart(const TGIS_Shape& shape, int part, double minGap, std::vector<TGIS_Point>& out) {
  shape.GetPartPoints(part, out);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const TGIS_Point p = out[i];
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
    if (kept == 0 || AtLeastApart(out[kept - 1], p, minGap)) out[kept++] = p;
  }
  out.resize(kept);
}

/// std::lround of a raster coordinate, without the library call: a
/// truncated value below 2^52 leaves its fraction exact, and halves go away
/// from zero as there.
long RasterCell(double v) {
  if (std::fabs(v) < 0x1p52) {
    const auto whole = static_cast<long>(v);
    const double rest = v - static_cast<double>(whole);
    if (rest >= 0.5) return whole + 1;
    if (rest <= -0.5) return whole - 1;
    return whole;
  }
  return std::lround(v);
}

/// The number of edges a part has: a ring closes, a chain does not.
int EdgeCount(const T_ContourPart& part, bool closed) {
  const int n = static_cast<int>(part.Points.size());
  return closed ? n : std::max(0, n - 1);
}

} // namespace

double GisRingDoubledArea(const std::vector<TGIS_Point>& ring) {
  if (ring.size() < 3) return 0;
  const TGIS_Point o = ring.front();
  double sum = 0;
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
    const double x0 = ring[i].X - o.X, y0 = ring[i].Y - o.Y;
    const double x1 = ring[i + 1].X - o.X, y1 = ring[i + 1].Y - o.Y;
    sum += x0 * y1 - y0 * x1;
  }
  return sum;
}

// ---- parts ---------------------------------------------------------------------------------

void T_ContourPart::RecomputeExtent() {
  Extent = ExtentOf(Points);
}

void T_ContourPart::RecomputeArea() {
  Area = GisRingDoubledArea(Points);
}

void T_ContourPart::Reverse() {
  std::reverse(Points.begin(), Points.end());
  // Keep the first vertex first so the area sums about the same origin.
  if (!Points.empty()) std::rotate(Points.begin(), Points.end() - 1, Points.end());
  Area = -Area;
  Reversed = !Reversed;
}

// ---- building ------------------------------------------------------------------------------

std::unique_ptr<T_Contour> T_Contour::CreateFromPolygon(const TGIS_Shape& shape, double t,
                                                        bool raster) {
  auto c = std::make_unique<T_Contour>();
  c->AssignPolygon(shape, t);
  if (raster) c->BuildRaster();
  return c;
}

std::unique_ptr<T_Contour> T_Contour::CreateFromLine(const TGIS_Shape& shape, double t) {
  auto c = std::make_unique<T_Contour>();
  c->AssignLine(shape, t);
  return c;
}

void T_Contour::Restart(bool closed, double t) {
  Closed = closed;
  Tolerance = t;
  AreaEpsilon = 0.05 * t;
  // The tables keep their storage for the next raster.
  raster_.clear();
}

void T_Contour::AssignPolygon(const TGIS_Shape& shape, double t) {
  Restart(true, t);
  // A part's slot is kept (with its storage) until a ring fills it.
  std::size_t used = 0;
  const int parts = shape.IsEmpty() ? 0 : shape.GetNumParts();
  for (int part = 0; part < parts; ++part) {
    if (shape.GetPartSize(part) <= 3) continue;
    if (used == Parts.size()) Parts.emplace_back();
    T_ContourPart& p = Parts[used];
    std::vector<TGIS_Point>& pts = p.Points;
    ThinPart(shape, part, 0.9 * t, pts);
    // The stored closing vertex and trailing vertices near the first go.
    while (pts.size() > 3 && GisPointDistance(pts.back(), pts.front()) < t)
      pts.pop_back();
    if (pts.size() < 3) continue;
    p.Container = -1;
    p.Reversed = false;
    p.RecomputeExtent();
    p.RecomputeArea();
    ++used;
  }
  Parts.resize(used);
  RecomputeExtent();
}

void T_Contour::AssignLine(const TGIS_Shape& shape, double t) {
  Restart(false, t);
  std::size_t used = 0;
  const int parts = shape.IsEmpty() ? 0 : shape.GetNumParts();
  for (int part = 0; part < parts; ++part) {
    if (shape.GetPartSize(part) <= 1) continue;
    if (used == Parts.size()) Parts.emplace_back();
    T_ContourPart& p = Parts[used];
    ThinPart(shape, part, 0.9 * t, p.Points);
    if (p.Points.size() < 2) continue;
    p.Area = 0;
    p.Container = -1;
    p.Reversed = false;
    p.RecomputeExtent();
    ++used;
  }
  Parts.resize(used);
  RecomputeExtent();
}

int T_Contour::VertexCount() const {
  int n = 0;
  for (const T_ContourPart& p : Parts)
    n += static_cast<int>(p.Points.size());
  return n;
}

void T_Contour::RecomputeExtent() {
  Extent = GisEmptyExtent();
  for (const T_ContourPart& p : Parts)
    Extent = GisExtentUnion(Extent, p.Extent);
  strips_.clear();
  index_.Clear();
  SelfCut = {};
}

// ---- point tests ---------------------------------------------------------------------------

void T_Contour::BuildStrips() const {
  int edges = 0;
  for (const T_ContourPart& p : Parts)
    edges += EdgeCount(p, Closed);
  const int count = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(edges))), 1, 4096);
  strips_.assign(static_cast<std::size_t>(count), {});
  stripHeights_.clear();
  for (const T_ContourPart& part : Parts)
    for (const TGIS_Point& p : part.Points)
      stripHeights_.push_back(p.Y);
  stripScale_.Build(stripHeights_, count);
  for (int pi = 0; pi < static_cast<int>(Parts.size()); ++pi) {
    const T_ContourPart& part = Parts[static_cast<std::size_t>(pi)];
    const int n = static_cast<int>(part.Points.size());
    for (int i = 0; i < EdgeCount(part, Closed); ++i) {
      const TGIS_Point& a = part.Points[static_cast<std::size_t>(i)];
      const TGIS_Point& b = part.Points[static_cast<std::size_t>((i + 1) % n)];
      const int s0 = StripOf(std::min(a.Y, b.Y)), s1 = StripOf(std::max(a.Y, b.Y));
      for (int s = s0; s <= s1; ++s)
        strips_[static_cast<std::size_t>(s)].push_back(
            {pi, i, std::min(a.X, b.X), std::max(a.X, b.X)});
    }
  }
  stripsByX_ = true;
  stripWidth_.assign(strips_.size(), 0);
  for (std::size_t s = 0; s < strips_.size(); ++s) {
    for (const TEdgeRef& e : strips_[s]) {
      if (!std::isfinite(e.XMin) || !std::isfinite(e.XMax)) stripsByX_ = false;
      stripWidth_[s] = std::max(stripWidth_[s], e.XMax - e.XMin);
    }
  }
  if (!stripsByX_) return;
  for (std::vector<TEdgeRef>& strip : strips_)
    std::stable_sort(strip.begin(), strip.end(),
                     [](const TEdgeRef& x, const TEdgeRef& y) { return x.XMin < y.XMin; });
}

void T_Contour::BuildIndex() const {
  std::vector<TGIS_SegmentStrips::TSegment>& segments = indexScratch_;
  segments.clear();
  segments.reserve(static_cast<std::size_t>(SegmentCount()));
  for (int pi = 0; pi < static_cast<int>(Parts.size()); ++pi) {
    const T_ContourPart& part = Parts[static_cast<std::size_t>(pi)];
    const std::size_t n = part.Points.size();
    for (int i = 0; i < EdgeCount(part, Closed); ++i)
      segments.push_back({part.Points[static_cast<std::size_t>(i)],
                          part.Points[(static_cast<std::size_t>(i) + 1) % n], pi});
  }
  index_.Build(segments);
}

bool T_Contour::ExactPointInContour(const TGIS_Point& p, int part) const {
  if (!index_.IsBuilt()) BuildIndex();
  return index_.OddCrossings(p, part);
}

bool T_Contour::OddCrossings(const TGIS_Point& p) const {
  return ExactPointInContour(p, -1);
}

bool T_Contour::PointInContour(const TGIS_Point& p, int part) const {
  if (!Closed || !InsideBox(Extent, p)) return false;
  if (part < 0 && HasRaster()) {
    const std::uint8_t v = RasterValue(p);
    if (v == 0) return true;
    if (v == 255) return false;
  }
  return ExactPointInContour(p, part);
}

bool T_Contour::PointOnBoundary(const TGIS_Point& p, int part) const {
  const TGIS_Extent grown{Extent.XMin - AreaEpsilon, Extent.YMin - AreaEpsilon,
                          Extent.XMax + AreaEpsilon, Extent.YMax + AreaEpsilon};
  if (!InsideBox(grown, p)) return false;
  if (part < 0 && HasRaster()) {
    const std::uint8_t v = RasterValue(p);
    if (v == 0 || v == 255) return false;
  }
  if (!index_.IsBuilt()) BuildIndex();
  return index_.AnyWithin(p, AreaEpsilon, part);
}

void T_Contour::EnsureStrips() const {
  if (strips_.empty()) BuildStrips();
}

int T_Contour::SegmentCount() const {
  int n = 0;
  for (const T_ContourPart& p : Parts)
    n += EdgeCount(p, Closed);
  return n;
}

bool T_Contour::SnapVertex(const TGIS_Point& source, TGIS_Point& working, double d) const {
  bool snapped = false;
  double best = 0;
  for (const T_ContourPart& cp : Parts) {
    const std::size_t n = cp.Points.size();
    for (int i = 0; i < EdgeCount(cp, Closed); ++i) {
      const TGIS_Point& q = cp.Points[static_cast<std::size_t>(i)];
      const TGIS_Point& q1 = cp.Points[(static_cast<std::size_t>(i) + 1) % n];
      if (source.X < std::min(q.X, q1.X) - d || source.X > std::max(q.X, q1.X) + d ||
          source.Y < std::min(q.Y, q1.Y) - d || source.Y > std::max(q.Y, q1.Y) + d)
        continue;
      if (GisIsSamePoint(source, q) || GisIsSamePoint(source, q1)) {
        working = source;
        return true;
      }
      const double u = GisPointToSegmentDistance(q, q1, source);
      if (u > d) continue;
      if (!snapped || u < best) {
        working = GisNearestPointOnSegment(q, q1, source);
        best = u;
      }
      snapped = true;
    }
  }
  return snapped;
}

bool T_Contour::NearChainEnd(const TGIS_Point& p, double d) const {
  for (const T_ContourPart& cp : Parts) {
    if (cp.Points.empty()) continue;
    if (GisPointDistance(p, cp.Points.front()) <= d || GisPointDistance(p, cp.Points.back()) <= d)
      return true;
  }
  return false;
}

// ---- raster --------------------------------------------------------------------------------

std::uint8_t T_Contour::RasterValue(const TGIS_Point& p) const {
  const double fx = (p.X - rasterOrigin_.X) * rasterScaleX_;
  const double fy = (p.Y - rasterOrigin_.Y) * rasterScaleY_;
  const long col = RasterCell(fx) + RasterMargin, row = RasterCell(fy) + RasterMargin;
  if (col < 0 || row < 0 || col >= rasterSize_ || row >= rasterSize_) return 128;
  return raster_[static_cast<std::size_t>(row) * static_cast<std::size_t>(rasterSize_) +
                 static_cast<std::size_t>(col)];
}

int T_Contour::RasterSide(const TGIS_Point& p) const {
  if (!HasRaster()) return -1;
  if (!InsideBox(Extent, p)) return 0;
  const std::uint8_t v = RasterValue(p);
  return v == 0 ? 1 : v == 255 ? 0 : -1;
}

int T_Contour::RasterRegion(const TGIS_Extent& box) const {
  if (!HasRaster()) return -1;
  if (box.XMin > Extent.XMax || box.XMax < Extent.XMin || box.YMin > Extent.YMax ||
      box.YMax < Extent.YMin)
    return 0;
  const long c0 = RasterCell((box.XMin - rasterOrigin_.X) * rasterScaleX_) + RasterMargin;
  const long c1 = RasterCell((box.XMax - rasterOrigin_.X) * rasterScaleX_) + RasterMargin;
  const long r0 = RasterCell((box.YMin - rasterOrigin_.Y) * rasterScaleY_) + RasterMargin;
  const long r1 = RasterCell((box.YMax - rasterOrigin_.Y) * rasterScaleY_) + RasterMargin;
  if (c0 < 0 || r0 < 0 || c1 >= rasterSize_ || r1 >= rasterSize_) return -1;
  const std::uint32_t cells = static_cast<std::uint32_t>((c1 - c0 + 1) * (r1 - r0 + 1));
  const std::size_t stride = static_cast<std::size_t>(rasterSize_) + 1;
  const auto at = [&](long r, long c) {
    return &sums_[2 * (static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c))];
  };
  const std::uint32_t *a = at(r1 + 1, c1 + 1), *b = at(r0, c1 + 1), *d = at(r1 + 1, c0),
                      *e = at(r0, c0);
  if (a[0] - b[0] - d[0] + e[0] == cells) return 1;
  if (a[1] - b[1] - d[1] + e[1] == cells) return 0;
  return -1;
}

void T_Contour::BuildRaster() {
  raster_.clear();
  const double w = Extent.XMax - Extent.XMin, h = Extent.YMax - Extent.YMin;
  if (!Closed || Parts.empty() || !(w > 0) || !(h > 0) || !std::isfinite(w) ||
      !std::isfinite(h))
    return;
  // About eight cells a side per square root of the edge count, and no more
  // than keeps the boundary's length in cells (what marking and the
  // crossings of the rows cost) within eight cells per edge: a dense
  // boundary fills its cells at any size.
  const int edges = SegmentCount();
  double across = 0; // the boundary's length in raster widths and heights
  for (const T_ContourPart& cp : Parts) {
    const std::size_t n = cp.Points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const TGIS_Point& a = cp.Points[i];
      const TGIS_Point& b = cp.Points[(i + 1) % n];
      across += std::fabs(b.X - a.X) / w + std::fabs(b.Y - a.Y) / h;
    }
  }
  double fit = 8 * std::sqrt(static_cast<double>(edges));
  if (across > 0) fit = std::min(fit, 8 * edges / across);
  const int size = static_cast<int>(std::clamp(fit, double(RasterMinSize), double(RasterMaxSize)));
  const auto cellsPerSide = static_cast<std::size_t>(size);
  rasterSize_ = size;
  const int span = size - 2 * RasterMargin - 1;
  rasterOrigin_ = {Extent.XMin, Extent.YMin};
  rasterScaleX_ = span / w;
  rasterScaleY_ = span / h;
  // Each cell takes the answer of its centre (row - margin, col - margin in
  // raster units) by the crossings of its row's centre line, ray towards +X
  // (an odd count of crossings beyond the centre is inside): per row the
  // crossings, sorted, then the spans between them. Cells near an edge are
  // marked for the exact test afterwards, so the cells that keep an answer
  // lie clear of every crossing.
  std::vector<std::uint8_t>& cells = raster_;
  cells.assign(cellsPerSide * cellsPerSide, 255);
  const auto toRaster = [&](const TGIS_Point& p) {
    return TGIS_Point{(p.X - rasterOrigin_.X) * rasterScaleX_,
                      (p.Y - rasterOrigin_.Y) * rasterScaleY_};
  };
  // The rows an edge's y range covers (centre lines at row - margin).
  const auto rowsOf = [&](double ay, double by, long& first, long& last) {
    first = std::max(0L, static_cast<long>(std::floor(std::min(ay, by))) + RasterMargin);
    last = std::min(static_cast<long>(size) - 1,
                    static_cast<long>(std::ceil(std::max(ay, by))) + RasterMargin);
  };
  std::vector<std::uint32_t>& rowStart = rowScratch_;
  rowStart.assign(cellsPerSide + 1, 0);
  const auto forEachCrossing = [&](auto&& visit) {
    for (const T_ContourPart& cp : Parts) {
      const std::size_t n = cp.Points.size();
      for (std::size_t i = 0; i < n; ++i) {
        const TGIS_Point a = toRaster(cp.Points[i]), b = toRaster(cp.Points[(i + 1) % n]);
        if (a.Y == b.Y) continue;
        long first = 0, last = -1;
        rowsOf(a.Y, b.Y, first, last);
        for (long r = first; r <= last; ++r) {
          const double fy = static_cast<double>(r - RasterMargin);
          if ((a.Y > fy) == (b.Y > fy)) continue;
          visit(static_cast<std::size_t>(r), a.X + (fy - a.Y) * (b.X - a.X) / (b.Y - a.Y));
        }
      }
    }
  };
  forEachCrossing([&](std::size_t r, double) { ++rowStart[r + 1]; });
  for (std::size_t r = 0; r < cellsPerSide; ++r)
    rowStart[r + 1] += rowStart[r];
  std::vector<double>& crossings = crossingScratch_;
  crossings.resize(rowStart[cellsPerSide]);
  {
    std::vector<std::uint32_t>& fill = fillScratch_;
    fill.assign(rowStart.begin(), rowStart.end() - 1);
    forEachCrossing([&](std::size_t r, double x) { crossings[fill[r]++] = x; });
  }
  for (std::size_t r = 0; r < cellsPerSide; ++r) {
    double* const xs = crossings.data() + rowStart[r];
    const std::size_t k = rowStart[r + 1] - rowStart[r];
    if (k == 0) continue;
    std::sort(xs, xs + k);
    std::uint8_t* const row = cells.data() + r * cellsPerSide;
    // Between the j-th and the next crossing k - j - 1 crossings lie beyond.
    for (std::size_t j = 0; j + 1 < k; ++j) {
      if ((k - j - 1) % 2 == 0) continue;
      const double from = std::max(std::ceil(xs[j]) + RasterMargin, 0.0);
      const double to = std::min(std::ceil(xs[j + 1]) - 1 + RasterMargin, double(size - 1));
      if (from > to) continue;
      std::memset(row + static_cast<std::size_t>(from), 0, static_cast<std::size_t>(to - from) + 1);
    }
  }
  // Cells an edge passes through or near answer through the exact test:
  // row by row, the columns of the edge's piece within a cell and a half of
  // the row's centre line, widened by a cell on either side (every cell
  // whose square comes within a cell of the edge).
  for (const T_ContourPart& cp : Parts) {
    const std::size_t n = cp.Points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const TGIS_Point a = toRaster(cp.Points[i]), b = toRaster(cp.Points[(i + 1) % n]);
      const double ylo = std::min(a.Y, b.Y), yhi = std::max(a.Y, b.Y);
      const long first = std::max(0L, static_cast<long>(std::ceil(ylo - 1.5)) + RasterMargin);
      const long last = std::min(static_cast<long>(size) - 1,
                                 static_cast<long>(std::floor(yhi + 1.5)) + RasterMargin);
      for (long r = first; r <= last; ++r) {
        const double fy = static_cast<double>(r - RasterMargin);
        double xlo = std::min(a.X, b.X), xhi = std::max(a.X, b.X);
        if (a.Y != b.Y) {
          const double y0 = std::max(ylo, fy - 1.5), y1 = std::min(yhi, fy + 1.5);
          const double x0 = a.X + (y0 - a.Y) * (b.X - a.X) / (b.Y - a.Y);
          const double x1 = a.X + (y1 - a.Y) * (b.X - a.X) / (b.Y - a.Y);
          xlo = std::min(x0, x1);
          xhi = std::max(x0, x1);
        }
        const double from = std::max(std::floor(xlo) - 1 + RasterMargin, 0.0);
        const double to = std::min(std::ceil(xhi) + 1 + RasterMargin, double(size - 1));
        if (from > to) continue;
        std::memset(cells.data() + static_cast<std::size_t>(r) * cellsPerSide +
                        static_cast<std::size_t>(from),
                    128, static_cast<std::size_t>(to - from) + 1);
      }
    }
  }
  // Summed-area tables of the inside and the outside cells, a row's running
  // counts added to the row above. Every entry is written (the first row
  // and column with zeros), so the tables need no clearing: they grow to
  // the largest raster and keep their storage.
  const std::size_t stride = cellsPerSide + 1;
  if (sums_.size() < 2 * stride * stride) sums_.resize(2 * stride * stride);
  std::fill_n(sums_.begin(), 2 * stride, 0u);
  for (std::size_t r = 0; r < cellsPerSide; ++r) {
    std::uint32_t inside = 0, outside = 0;
    const std::uint8_t* const row = raster_.data() + r * cellsPerSide;
    std::uint32_t* const above = sums_.data() + 2 * (r * stride + 1);
    std::uint32_t* const here = sums_.data() + 2 * ((r + 1) * stride + 1);
    here[-2] = here[-1] = 0;
    for (std::size_t c = 0; c < cellsPerSide; ++c) {
      inside += row[c] == 0;
      outside += row[c] == 255;
      here[2 * c] = inside + above[2 * c];
      here[2 * c + 1] = outside + above[2 * c + 1];
    }
  }
}

// ---- writing -------------------------------------------------------------------------------

void T_Contour::WriteToShape(TGIS_Shape& shape) const {
  if (IsEmpty()) return;
  shape.Lock(1);
  shape.Reset();
  auto* polygon = dynamic_cast<TGIS_ShapePolygon*>(&shape);
  for (const T_ContourPart& cp : Parts) {
    if (cp.Points.empty()) continue;
    shape.AddPart();
    for (const TGIS_Point& p : cp.Points) {
      if (polygon != nullptr) {
        polygon->AddRingPoint(p);
      } else {
        shape.AddPoint(p);
      }
    }
  }
  shape.SetIsFixed(true);
  shape.Unlock();
}
