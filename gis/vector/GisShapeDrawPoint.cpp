// Drawing of points and multipoints: marker symbols or marker shapes at their
// vertices, the paint extent of a marker and the vertex labels (see
// GisShapePoint.h).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "gis/core/GisDefsStyles.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisShapeDraw.h"
#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisStyleBitmap.h"
#include "gis/viewer/GisSymbol.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// Clamps the 64-bit twip count to ±INT_MAX before converting, because the margin sums below triple
// sizes and add them: 3 × 1,000,000,000 twips would overflow an int and becomes 2147483647
// instead.
int Pixels(TGIS_Viewer& viewer, std::int64_t twips) {
  return viewer.TwipsToPixels(int(std::clamp<std::int64_t>(twips, -INT_MAX, INT_MAX)));
}

/// The paint extent of a marker shape.
TGIS_Extent MarkerPaintExtent(const TGIS_Shape& shape, TGIS_PaintMarginsKind kind) {
  const TGIS_Extent e = GisShapeViewerExtent(shape);
  TGIS_Viewer* viewer = shape.GetViewer();
  // With no viewer, an empty extent, or a zoom that is not positive (NaN included), the bare
  // viewer extent is returned, since the margins are divided by the zoom.
  if (viewer == nullptr || GisIsEmptyExtent(e) || !(viewer->Zoom() > 0)) return e;
  const TGIS_Point d =
      shape.Layer()->PaintMargins(const_cast<TGIS_Shape&>(shape).GetParamsSection(), *viewer, kind);
  // The margin widens the extent by the same amount on both sides of each axis.
  return {e.XMin - d.X, e.YMin - d.Y, e.XMax + d.X, e.YMax + d.Y};
}

/// Markers at screen points in the shape's marker style: its symbol, or the
/// marker shape with the style's brush and outline pen; the selection frame
/// when the shape is selected.
void DrawMarkers(TGIS_Shape& shape, const std::vector<TPoint>& points) {
  TGIS_Viewer* viewer = shape.GetViewer();
  TGIS_GDI* gdi = viewer != nullptr ? viewer->GetGDI() : nullptr;
  if (gdi == nullptr || points.empty()) return;
  TGIS_ParamsMarker& marker = shape.GetParamsSection().GetMarker();
  // A zero marker size draws nothing, not even a symbol or a selection frame.
  if (marker.Size() == 0) return;
  const int size = viewer->TwipsToPixels(marker.Size());
  // The symbol is prepared once for all points; the scope guard unprepares it even if a Draw
  // throws.
  if (TGIS_SymbolAbstract* symbol = marker.Symbol(); symbol != nullptr) {
    symbol->Prepare(viewer, marker.Size(), nullptr, 4, 0, marker.SymbolRotate(),
                    marker.OutlineColor(), marker.Color());
    auto unprepare = ScopeExit([symbol] { symbol->Unprepare(); });
    for (const TPoint& p : points) {
      symbol->Draw(p.x, p.y);
      // The selection frame is drawn after each symbol so that it lies on top of it.
      if (shape.IsSelected()) shape.DrawMarker(size, p, true);
    }
    return;
  }
  TBitmap* bitmap = GisStyleBitmap(marker.GetBitmap());
  // The pattern is aligned only when the fill has a pattern beyond bsClear or a bitmap.
  if (marker.Pattern() > bsClear || bitmap != nullptr)
    GisAlignPattern(*viewer, *gdi, shape, bitmap);
  gdi->PrepareBrush(marker.Color(), bitmap, marker.Pattern());
  gdi->PrepareOutlinePen(marker.OutlineColor(), marker.OutlineStyle(), false,
                         viewer->TwipsToPixels(marker.OutlineWidth()), marker.OutlinePattern(),
                         GisStyleBitmap(marker.GetOutlineBitmap()));
  // Brush and outline pen are set once above, and every DrawMarker call with false paints with
  // them.
  for (const TPoint& p : points)
    shape.DrawMarker(size, p, false);
}

} // namespace

TGIS_Point GisMarkerPaintMargins(TGIS_ParamsSectionVector& section, TGIS_Viewer& viewer,
                                 bool renderAsThousand) {
  const double zoom = viewer.Zoom();
  // A zoom that is not positive gives zero margins, since every margin below is divided by the
  // zoom.
  if (!(zoom > 0)) return {0, 0};
  TGIS_ParamsMarker& marker = section.GetMarker();
  auto stored = [&](std::int32_t v) -> std::int64_t {
    return renderAsThousand && v == GIS_RENDER_SIZE ? -1000 : v;
  };
  const std::int64_t s = marker.Symbol() != nullptr ? 3 * std::int64_t(marker.Symbol()->GetSize())
                                                    : Pixels(viewer, 3 * stored(marker.Size()));
  const std::int64_t o = Pixels(viewer, 3 * stored(marker.OutlineWidth()));
  // Worked example: a symbol of size 40 gives s = 120; with o = 0, m = 120 / 4 + 1 = 31 pixels,
  // and at zoom 2 dx = 15.5.
  const std::int64_t m = s / 4 + 1 + o;
  const TGIS_ParamsLabel& label = section.GetLabel();
  double dx = m / zoom, dy = m / zoom;
  // A label, set by a field or a fixed value, adds room for its width or height, its outline and
  // the marker margin, plus half the marker.
  if (!label.Field().empty() || !label.Value().empty()) {
    const double q = s / zoom / 2 + o + 1;
    const std::int64_t outline = label.OutlineWidth();
    dx += (Pixels(viewer, outline + label.Width() + m) + q) / zoom;
    dy += (Pixels(viewer, outline + label.Height() + m) + q) / zoom;
  }
  return {dx, dy};
}

// ---- points -------------------------------------------------------------------------------------

TGIS_Extent TGIS_ShapePoint::GetPaintExtentEx() const {
  return MarkerPaintExtent(*this, TGIS_PaintMarginsKind::Point);
}

void TGIS_ShapePoint::Draw() {
  if (GisShapeDrawContext(*this) == nullptr) return;
  // The drawable copy leaves out a point the viewer does not show.
  TGIS_DrawableCopy c = GetDrawableCopy(0);
  if (!c) return;
  DrawMarkers(*this, {GetViewer()->MapToScreen(c->GetPoint(0, 0))});
  FreeDrawableCopy(c);
}

void TGIS_ShapePoint::DrawVertexLabels() {
  // Hidden, deleted or empty points get no vertex labels.
  if (IsHidden() || IsDeleted() || IsEmpty()) return;
  DrawVertexLabelsSimple();
}

// ---- multipoints --------------------------------------------------------------------------------

TGIS_Extent TGIS_ShapeMultiPoint::GetPaintExtentEx() const {
  return MarkerPaintExtent(*this, TGIS_PaintMarginsKind::MultiPoint);
}

void TGIS_ShapeMultiPoint::Draw() {
  if (GisShapeDrawContext(*this) == nullptr) return;
  TGIS_DrawableCopy c = GetDrawableCopy(0);
  if (!c) return;
  TGIS_Viewer& viewer = *GetViewer();
  std::vector<TPoint> points;
  // A multipoint keeps all its vertices in its single part 0, so reserving the total point count
  // covers the loop.
  points.reserve(std::size_t(c->GetNumPoints()));
  for (int i = 0; i < c->GetPartSize(0); ++i)
    points.push_back(viewer.MapToScreen(c->GetPoint(0, i)));
  // One call for all the points, so a symbol is prepared and unprepared only once per shape.
  DrawMarkers(*this, points);
  FreeDrawableCopy(c);
}

void TGIS_ShapeMultiPoint::DrawVertexLabels() {
  // Hidden, deleted or empty multipoints get no vertex labels.
  if (IsHidden() || IsDeleted() || IsEmpty()) return;
  DrawVertexLabelsSimple();
}
