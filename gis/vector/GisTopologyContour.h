// Topology contours: one operand of the topology engine as rings (polygons)
// or chains (lines) of working points, with the point tests the engine and
// the relation tests ask (part of the GisTopology module; see GisTopology.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "gis/core/GisDefsGeometry.h"
#include "gis/vector/GisGeometryStrips.h"

class TGIS_Shape;

/// One ring (stored without its closing vertex) or one chain.
struct T_ContourPart {
  std::vector<TGIS_Point> Points;
  TGIS_Extent Extent{};
  /// Doubled signed area about the first point: positive counter-clockwise
  /// in y-up coordinates (0 for chains).
  double Area = 0;
  /// Index of the part whose hole this ring is, or -1.
  int Container = -1;
  /// Toggled by every Reverse.
  bool Reversed = false;

  void RecomputeExtent();
  void RecomputeArea();
  void Reverse();
};

/// Doubled signed area of a closed ring, summed about its first point (the
/// local origin keeps projected coordinates exact enough to orient small rings).
double GisRingDoubledArea(const std::vector<TGIS_Point>& ring);

class T_Contour {
public:
  /// Builds from a polygon: rings of more than 3 stored vertices, vertices
  /// closer than 0.9 x t to the previous taken one dropped, rings left with
  /// fewer than 3 vertices dropped. `raster` adds the point-test bitmap.
  static std::unique_ptr<T_Contour> CreateFromPolygon(const TGIS_Shape& shape, double t,
                                                      bool raster);
  /// Builds from a line: chains of more than 1 stored vertex, the same
  /// thinning, chains left with fewer than 2 vertices dropped.
  static std::unique_ptr<T_Contour> CreateFromLine(const TGIS_Shape& shape, double t);
  /// CreateFromPolygon (without the raster) and CreateFromLine into this
  /// contour, which keeps its storage: one contour serves shape after shape.
  void AssignPolygon(const TGIS_Shape& shape, double t);
  void AssignLine(const TGIS_Shape& shape, double t);

  bool Closed = false;
  double Tolerance = 0;
  /// 0.05 x tolerance: the distance within which a point lies on the boundary.
  double AreaEpsilon = 0;
  TGIS_Extent Extent = GisEmptyExtent();
  std::vector<T_ContourPart> Parts;

  int VertexCount() const;

  /// What the overlay engine found when it cut the contour against itself
  /// (GisContourCutsNothing), for merge radius R.
  struct TSelfCutCheck {
    bool Known = false;
    double R = 0;
    bool Clean = false;
  };
  mutable TSelfCutCheck SelfCut;
  bool IsEmpty() const { return VertexCount() == 0; }
  void RecomputeExtent();

  /// Even-odd over the parts (one part, or all for -1), half-open in Y:
  /// a point on a bottom edge is inside, on a top edge outside.
  bool PointInContour(const TGIS_Point& p, int part = -1) const;
  /// Within the area epsilon of an edge of the selected parts.
  bool PointOnBoundary(const TGIS_Point& p, int part = -1) const;
  /// Snaps `working` (a copy of `source`) onto the nearest edge within d;
  /// true when some edge lies within d.
  bool SnapVertex(const TGIS_Point& source, TGIS_Point& working, double d) const;
  /// Calls `visit` once for every segment (part, index of its first vertex)
  /// whose box meets `box`.
  template <class TVisit>
  void ForEachSegmentIn(const TGIS_Extent& box, TVisit&& visit) const;
  /// The number of segments (edges of rings, of chains).
  int SegmentCount() const;
  /// The parity of the crossings of the ray from `p` towards +X with every
  /// segment (half-open in Y), with no box or raster shortcut.
  bool OddCrossings(const TGIS_Point& p) const;
  /// Whether a point lies within d of the first or last point of a chain.
  bool NearChainEnd(const TGIS_Point& p, double d) const;

  /// Rewrites the shape (locked at level 1) with one part per contour part;
  /// rings go through AddRingPoint. Sets the shape's IsFixed flag. Does
  /// nothing for a contour without vertices.
  void WriteToShape(TGIS_Shape& shape) const;

  /// Builds the point-test raster (rings only): square, sized to the edge
  /// count (RasterMinSize to RasterMaxSize cells a side).
  void BuildRaster();
  bool HasRaster() const { return !raster_.empty(); }
  /// Where a box lies by the raster alone: 1 wholly inside (every cell it
  /// covers is an inside cell, and so clear of every edge), 0 wholly outside
  /// (likewise, or the box misses the extent), -1 unknown (no raster, a box
  /// near the boundary or beyond the raster).
  int RasterRegion(const TGIS_Extent& box) const;

  /// Where a point lies by the raster alone: 1 inside, 0 outside (its pixel
  /// is clear of every edge), -1 unknown (no raster, or near the boundary).
  int RasterSide(const TGIS_Point& p) const;

  static constexpr int RasterMinSize = 32;
  static constexpr int RasterMaxSize = 512;
  static constexpr int RasterMargin = 2;
  /// The raster's side in cells (0 without a raster).
  int RasterSize() const { return HasRaster() ? rasterSize_ : 0; }

private:
  /// Empties the contour for a shape of tolerance t (storage kept).
  void Restart(bool closed, double t);
  /// Raster answer for a point: 0 inside, 255 outside, other: ask the exact test.
  std::uint8_t RasterValue(const TGIS_Point& p) const;
  bool ExactPointInContour(const TGIS_Point& p, int part) const;
  void BuildStrips() const;
  void EnsureStrips() const;
  /// The strip holding height y (clamped to the strips; they are built).
  int StripOf(double y) const { return stripScale_.StripOf(y); }

  std::vector<std::uint8_t> raster_;
  int rasterSize_ = 0;
  // Summed-area tables ((size + 1) x (size + 1)) of the inside and the outside cells,
  // interleaved (inside, outside) so that a box reads both from the same
  // cache lines.
  // Only the first 2 x (size + 1)^2 entries belong to the raster: the
  // tables keep the storage of the largest raster built.
  std::vector<std::uint32_t> sums_;
  // Working rows of the raster's build, kept with their storage.
  std::vector<std::uint32_t> rowScratch_, fillScratch_;
  std::vector<double> crossingScratch_;
  TGIS_Point rasterOrigin_{};
  double rasterScaleX_ = 0, rasterScaleY_ = 0;

  // Horizontal strips of edge references (part, index, x range), built on
  // first use. With finite coordinates each strip is ordered by XMin and
  // knows its widest segment, so a box reads only the references about its
  // own x range.
  struct TEdgeRef {
    int Part;
    int Index;
    double XMin, XMax;
  };
  mutable std::vector<std::vector<TEdgeRef>> strips_;
  mutable std::vector<double> stripWidth_;
  mutable bool stripsByX_ = false;
  mutable TGIS_StripScale stripScale_;
  mutable std::vector<double> stripHeights_; // the vertices' heights, kept with their storage
  // Fine strips of copied segments for the exact point tests, built on
  // first use.
  void BuildIndex() const;
  mutable TGIS_SegmentStrips index_;
  // The index's segments before they are sorted into strips, kept with
  // their storage for the next shape.
  mutable std::vector<TGIS_SegmentStrips::TSegment> indexScratch_;
};

template <class TVisit>
void T_Contour::ForEachSegmentIn(const TGIS_Extent& box, TVisit&& visit) const {
  EnsureStrips();
  const int s0 = StripOf(box.YMin), s1 = StripOf(box.YMax);
  for (int s = s0; s <= s1; ++s) {
    const std::vector<TEdgeRef>& strip = strips_[static_cast<std::size_t>(s)];
    auto from = strip.begin();
    if (stripsByX_) {
      // Nothing that starts left of this reaches the box.
      const double left = box.XMin - stripWidth_[static_cast<std::size_t>(s)];
      from = std::partition_point(strip.begin(), strip.end(),
                                  [left](const TEdgeRef& e) { return e.XMin < left; });
    }
    for (auto it = from; it != strip.end(); ++it) {
      const TEdgeRef& e = *it;
      if (stripsByX_ && e.XMin > box.XMax) break;
      const T_ContourPart& cp = Parts[static_cast<std::size_t>(e.Part)];
      const TGIS_Point& a = cp.Points[static_cast<std::size_t>(e.Index)];
      const TGIS_Point& b = cp.Points[(static_cast<std::size_t>(e.Index) + 1) % cp.Points.size()];
      if (std::max(a.X, b.X) < box.XMin || std::min(a.X, b.X) > box.XMax ||
          std::max(a.Y, b.Y) < box.YMin || std::min(a.Y, b.Y) > box.YMax)
        continue;
      // A segment spanning several strips is visited from the first of them
      // that the box covers.
      const int first = StripOf(std::min(a.Y, b.Y));
      if (s != std::max(first, s0)) continue;
      visit(e.Part, e.Index);
    }
  }
}
