// What the shape classes share about vertices and segments (see
// GisShapeSegments.h).
#include "gis/vector/GisShapeSegments.h"

#include <cmath>

#include "gis/core/GisDefsLists.h"
#include "gis/core/GisResource.h"
#include "gis/vector/GisGeometry.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GdiGuards.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numerics.h"

namespace {
// Points and multipoints are treated as sets of vertices rather than segments.
bool IsPointLike(const TGIS_Shape& s) {
  return s.ShapeType() == gisShapeTypePoint || s.ShapeType() == gisShapeTypeMultiPoint;
}

} // namespace

std::vector<TGIS_Point> GisShapePartPoints(const TGIS_Shape& shape, int part) {
  std::vector<TGIS_Point> out;
  shape.GetPartPoints(part, out);
  return out;
}

// Sums the distances between consecutive vertices, so fewer than two points give 0. For example,
// (0,0), (3,4), (3,8) gives 5 + 4 = 9. A ring's closing segment counts only if its last vertex
// repeats the first.
double GisShapePathLength(const std::vector<TGIS_Point>& points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    length += GisPointDistance(points[i - 1], points[i]);
  return length;
}

// A part index out of range gives length 0.
double GisShapePartLength(const TGIS_Shape& shape, int part) {
  if (part < 0 || part >= shape.GetNumParts()) return 0;
  return GisShapePathLength(GisShapePartPoints(shape, part));
}

double GisShapeLength(const TGIS_Shape& shape) {
  double length = 0;
  for (int part = 0; part < shape.GetNumParts(); ++part)
    length += GisShapePartLength(shape, part);
  return length;
}

// The walk stops at the first visit that returns true. A visitor that always returns false sees
// every segment of every part.
bool GisShapeAnySegment(const TGIS_Shape& shape,
                        const std::function<bool(const TGIS_Point&, const TGIS_Point&)>& visit) {
  for (int part = 0; part < shape.GetNumParts(); ++part) {
    const auto points = GisShapePartPoints(shape, part);
    for (std::size_t i = 1; i < points.size(); ++i)
      if (visit(points[i - 1], points[i])) return true;
  }
  return false;
}

bool GisShapePointOnLine(const TGIS_Point& p, const TGIS_Shape& line) {
  return GisShapeAnySegment(line, [&](const TGIS_Point& a, const TGIS_Point& b) {
    // r places the projection of p along the segment (0 to 1 means within it), and s is the scaled
    // perpendicular offset, which must be exactly zero. For example, a = (0,0), b = (2,0), p =
    // (1,0) gives l = 4, r = 0.5 and s = 0, which is true. A zero-length segment falls back to a
    // point comparison.
    const double l = (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y);
    if (l == 0) return GisIsSamePoint(p, a);
    const double r = ((p.X - a.X) * (b.X - a.X) + (p.Y - a.Y) * (b.Y - a.Y)) / l;
    const double s = ((a.Y - p.Y) * (b.X - a.X) - (a.X - p.X) * (b.Y - a.Y)) / l;
    return r >= 0 && r <= 1 && s == 0;
  });
}

bool GisShapeIsNear(const TGIS_Shape& shape, const TGIS_Point& point, int mode, double distance) {
  if (shape.IsEmpty()) return false;
  auto within = [&](const TGIS_Point& v) { return GisPointDistance(v, point) <= distance; };
  // Mode 0 needs every vertex within the distance, mode 2 needs any vertex, and mode 1 tests the
  // centroid. An empty shape is never near.
  switch (mode) {
  case 0:
  case 2:
    for (int part = 0; part < shape.GetNumParts(); ++part)
      for (const TGIS_Point& v : GisShapePartPoints(shape, part))
        if (within(v) == (mode == 2)) return mode == 2;
    return mode == 0;
  case 1:
    return within(shape.GetCentroid());
  default:
    SK_ASSERT(false, GIS_RS_ERR_UNTESTED, "GisLayerVector", __LINE__);
    return false;
  }
}

bool GisShapeIsInside(TGIS_Shape& shape, TGIS_Shape* other, int mode) {
  if (other == nullptr || shape.IsEmpty() || other->IsEmpty()) return false;
  switch (mode) {
  case 0:
    // Modes 0 and 2 pass the pattern to a fresh engine. Mode 1 tests a one-point shape at the
    // centroid instead.
    return GisCreateTopology()->Relate(&shape, other, "**F");
  case 1: {
    TGIS_ShapePoint centre(nullptr, {}, false, 0, other->Layer());
    centre.AddPart();
    centre.Lock(1); // converted to the layer, without touching its extent
    centre.AddPoint(shape.GetCentroid());
    return GisCreateTopology()->Relate(&centre, other, "**F");
  }
  case 2:
    return GisCreateTopology()->Relate(&shape, other, "T");
  default:
    return false;
  }
}

bool GisShapeIsKnownPartner(const TGIS_Shape* other) {
  // other is dereferenced, so it must not be null. Other shape types assert and return false.
  switch (other->ShapeType()) {
  case gisShapeTypePoint:
  case gisShapeTypeMultiPoint:
  case gisShapeTypeArc:
  case gisShapeTypePolygon:
    return true;
  default:
    SK_ASSERT(false, GIS_RS_ERR_UNTESTED, "GisLayerVector", __LINE__);
    return false;
  }
}

std::unique_ptr<TGIS_PointList> GisShapeLineIntersections(const TGIS_Shape& line,
                                                          TGIS_Shape* other) {
  if (!GisShapeIsKnownPartner(other)) return nullptr;
  auto list = std::make_unique<TGIS_PointList>();
  // Only the first part of a point shape is used. A point at a shared vertex lies on two segments
  // and is added once for each.
  if (IsPointLike(*other)) {
    for (const TGIS_Point& p : GisShapePartPoints(*other, 0))
      GisShapeAnySegment(line, [&](const TGIS_Point& a, const TGIS_Point& b) {
        if (GisPointToSegmentDistance(a, b, p) == 0) list->Add(p);
        return false;
      });
  } else {
    // Both visitors return false, so every pair of segments is tested. An empty result is returned
    // as nullptr rather than an empty list.
    GisShapeAnySegment(*other, [&](const TGIS_Point& q1, const TGIS_Point& q2) {
      return GisShapeAnySegment(line, [&](const TGIS_Point& p1, const TGIS_Point& p2) {
        TGIS_Point at;
        if (GisSegmentsIntersection({q1, q2}, {p1, p2}, at)) list->Add(at);
        return false;
      });
    });
  }
  if (list->Count() == 0) return nullptr;
  return list;
}

double GisShapeDistanceToSegments(const std::vector<TGIS_Point>& part, const TGIS_Point& point,
                                  TGIS_Point& nearest, double best) {
  // best is the bound to beat, which lets callers chain parts. When no segment beats it, nearest
  // stays the query point and best comes back unchanged. A single-vertex part ignores best. An
  // empty part returns best.
  nearest = point;
  if (part.size() == 1) {
    nearest = part[0];
    return GisPointDistance(part[0], point);
  }
  for (std::size_t i = 1; i < part.size(); ++i) {
    const double d = GisPointToSegmentDistance(part[i - 1], part[i], point);
    if (d < best) {
      best = d;
      nearest = GisNearestPointOnSegment(part[i - 1], part[i], point);
    }
  }
  return best;
}

void GisShapeCheckPart(const TGIS_Shape& shape, int part) {
  SK_ASSERT(part >= 0 && part < shape.GetNumParts(), "Assertion failure", "GisLayerVector",
            __LINE__);
}

void GisShapeDrawToBitmap(const TGIS_Shape& shape, TBitmap& bitmap, int margin, TGIS_Point& scale,
                          bool filled) {
  scale = {0, 0};
  const TGIS_Extent e = shape.GetExtentRaw();
  const double w = e.XMax - e.XMin, h = e.YMax - e.YMin;
  if (shape.IsEmpty() || !(w != 0 && h != 0)) return;
  // The extent is stretched to the bitmap minus the margin on each side. For example, X from 0 to
  // 100 on a 120-pixel bitmap with a margin of 10 gives a scale of 1, so X = 50 maps to 60. A zero
  // width or height leaves the scale at 0 and draws nothing.
  scale = {(bitmap.Width() - 2.0 * margin) / w, (bitmap.Height() - 2.0 * margin) / h};
  std::vector<TPoint> points;
  std::vector<DWORD> counts;
  for (int part = 0; part < shape.GetNumParts(); ++part) {
    const auto raw = GisShapePartPoints(shape, part);
    // Empty parts are skipped so that the counts stay in step with the points.
    if (raw.empty()) continue;
    for (const TGIS_Point& p : raw)
      points.push_back(TPoint(LONG(Round((p.X - e.XMin) * scale.X) + margin),
                              LONG(Round((p.Y - e.YMin) * scale.Y) + margin)));
    counts.push_back(DWORD(raw.size()));
  }
  TCanvas* canvas = bitmap.Canvas();
  canvas->Pen()->SetColor(0xC0C0C0);
  canvas->Pen()->SetWidth(3);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetColor(0);
  canvas->Brush()->SetStyle(bsSolid);
  const HDC dc = canvas->Handle();
  // The DC state and the selected pen and brush are restored when these guards go out of scope, on
  // both return paths.
  TDCStateSaver state(dc);
  TObjectSelector pen(dc, canvas->Pen()->Handle());
  TObjectSelector brush(dc, canvas->Brush()->Handle());
  if (!filled) {
    PolyPolyline(dc, points.data(), counts.data(), DWORD(counts.size()));
    return;
  }
  std::vector<int> polygonCounts(counts.begin(), counts.end());
  // ALTERNATE fill leaves an inner ring inside an outer one unfilled.
  SetPolyFillMode(dc, ALTERNATE);
  PolyPolygon(dc, points.data(), polygonCounts.data(), int(polygonCounts.size()));
}

// ---- the base's answers for shapes without these operations ----------------------------------

std::unique_ptr<TGIS_PointList> TGIS_Shape::GetIntersectionPoints(TGIS_Shape*) {
  return nullptr;
}

// The scale is zeroed so callers see that nothing was drawn.
void TGIS_Shape::DrawToBitmap(TBitmap&, int, TGIS_Point& scale) {
  scale = {0, 0};
}
