// Labels along lines: the search for a straight stretch and the drawing.
#include "gis/viewer/GisArcLabel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gis/core/GisDefsStyles.h"
#include "gis/core/GisParams.h"
#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisLabelsArea.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Numerics.h"

namespace {

/// Vertices whose foot lies outside the chord count as this far away.
constexpr double kFarAway = 0xFFFFFF;
/// Points closer than this to the last one taken are dropped.
constexpr int kMinStep = 4;

// Rounds a double to the nearest whole pixel through the library Round.
int RoundPx(double v) {
  return int(Round(v));
}

// Both coordinates are converted to double before subtracting, so differences between distant
// screen points are not taken in int arithmetic.
double Dist(const TPoint& a, const TPoint& b) {
  return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// Lengths are rounded per segment, so a walked length is a sum of rounded pieces and can differ by
// a few pixels from the true polyline length.
int SegmentLength(const TPoint& a, const TPoint& b) {
  return RoundPx(Dist(a, b));
}

/// The distance of p from chord a-b; kFarAway when its foot lies outside.
double DistanceFromChord(const TPoint& p, const TPoint& a, const TPoint& b) {
  // t is the projection of p onto a-b as a fraction of the chord. For a=(0,0), b=(10,0), p=(5,3):
  // t=0.5 and the distance is 3. For p=(12,1): t=1.2, so kFarAway.
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double len2 = dx * dx + dy * dy;
  // A zero-length chord yields kFarAway, which makes any deviation test reject it.
  if (len2 == 0) return kFarAway;
  const double t = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2;
  if (t < 0 || t > 1) return kFarAway;
  return std::abs((double(p.x) - a.x) * dy - (double(p.y) - a.y) * dx) / std::sqrt(len2);
}

// Each offset is rounded on its own before it is added to the integer point.
TPoint Moved(const TPoint& p, double dx, double dy) {
  return TPoint(p.x + RoundPx(dx), p.y + RoundPx(dy));
}

/// The first vertex whose following segment ends beyond `d`; -1 when none.
int FirstStart(const std::vector<TPoint>& line, int d) {
  // With segment lengths 10, 10, 10 and d=15, walked reaches 20 at i=1, so the result is 1.
  int walked = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    walked += SegmentLength(line[i], line[i + 1]);
    if (walked > d) return int(i);
  }
  return -1;
}

/// The vertex ending the chord from `s` (straight distance ≥ tw); -1 when
/// the walk exceeds the allowance first or the line ends.
int ChordEnd(const std::vector<TPoint>& line, int s, int tw, int allowance) {
  // The straight distance is measured from `s` after each step, while `walked` counts only the
  // path from `s` and is checked against `allowance`.
  int walked = 0;
  for (std::size_t j = std::size_t(s) + 1; j < line.size(); ++j) {
    walked += SegmentLength(line[j - 1], line[j]);
    if (Dist(line[std::size_t(s)], line[j]) >= tw) return int(j);
    if (walked > allowance) return -1;
  }
  return -1;
}

// The result is the largest gap between the chord and the vertices strictly between s and e. It is
// 0 when e is s+1.
double Deviation(const std::vector<TPoint>& line, int s, int e) {
  double deviation = 0;
  for (int k = s + 1; k < e; ++k)
    deviation = std::max(deviation, DistanceFromChord(line[std::size_t(k)], line[std::size_t(s)],
                                                      line[std::size_t(e)]));
  return deviation;
}

/// The text's edges on the chord a-b shifted beside the line by `offset`.
TGIS_ArcLabelPlace PlaceOnChord(TPoint a, TPoint b, double offset, double deviation,
                                const TGIS_ArcLabelRequest& r) {
  // The caller guarantees a-b is at least textWidth long and textWidth is positive, so n and chord
  // below are never zero.
  TGIS_ArcLabelPlace place;
  place.deviation = deviation;
  {
    const double sx = double(a.x) - b.x, sy = double(a.y) - b.y, n = std::hypot(sx, sy);
    a = Moved(a, -sy * offset / n, sx * offset / n);
    b = Moved(b, -sy * offset / n, sx * offset / n);
  }
  // The endpoints are ordered left to right so the text never reads upside down.
  place.swapped = a.x >= b.x;
  if (place.swapped) std::swap(a, b);
  place.start = a;
  place.end = b;
  const double chord = Dist(a, b);
  const double ux = (double(b.x) - a.x) / chord, uy = (double(b.y) - a.y) / chord;
  // The text is centred on the chord. With a chord of 100 and a width of 60, lead is 20.
  const int lead = (RoundPx(chord) - r.textWidth) / 2;
  place.textStart = Moved(a, ux * lead, uy * lead);
  place.textEnd = Moved(place.textStart, ux * r.textWidth, uy * r.textWidth);
  const double sx = double(a.x) - b.x, sy = double(a.y) - b.y;
  // The swap reverses the perpendicular computed from a and b. Negating the height keeps the
  // opposite edge on the same side of the line as without the swap.
  const double th = place.swapped ? -r.textHeight : r.textHeight;
  const double px = -sy / chord * th, py = sx / chord * th;
  place.oppositeStart = Moved(place.textStart, px, py);
  place.oppositeEnd = Moved(place.textEnd, px, py);
  place.topLeft = place.swapped ? place.textStart : place.oppositeStart;
  place.angle = -std::atan2(double(a.y) - b.y, double(b.x) - a.x);
  return place;
}

} // namespace

// The first point is always kept; later points are kept only when more than kMinStep pixels from
// the last kept one. A count of zero or less gives an empty line.
std::vector<TPoint> GisArcLabelScreenLine(TGIS_Viewer& viewer, const TGIS_Point* points,
                                          int count) {
  std::vector<TPoint> line;
  for (int i = 0; i < count; ++i) {
    const TPoint p = viewer.MapToScreen(points[i]);
    if (line.empty() || SegmentLength(line.back(), p) > kMinStep) line.push_back(p);
  }
  return line;
}

// The search skips a quarter of the slack from the line's start, then tries each vertex as a
// start. It accepts the first chord straight enough and, when requested, accepted by the labels
// area.
bool GisFindArcLabelPlace(TGIS_Viewer& viewer, const std::vector<TPoint>& line,
                          const TGIS_ArcLabelRequest& request, TGIS_ArcLabelPlace& place) {
  const int tw = request.textWidth, th = request.textHeight;
  if (line.size() < 2 || tw <= 0) return false;
  int length = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    length += SegmentLength(line[i], line[i + 1]);
  // Integer division throughout. For length 200 and tw 80: d=(120/2)/2=30 and allowance=170.
  const int d = std::max(0, ((length - tw) / 2) / 2);
  const int allowance = length - d;
  const int first = FirstStart(line, d);
  if (first < 0) return false;
  for (int s = first; s + 1 < int(line.size()); ++s) {
    const int e = ChordEnd(line, s, tw, allowance);
    // Once no chord fits from one start, the search stops instead of trying later starts.
    if (e < 0) return false;
    const double deviation = Deviation(line, s, e);
    // th/6 is integer division. For th=20 the limit is 3 px; below th=6 only a deviation of 0
    // passes.
    if (deviation > th / 6) continue;
    const double offset = request.middleCenter ? -(th / 2) : deviation + request.lineOffset;
    const TGIS_ArcLabelPlace candidate =
        PlaceOnChord(line[std::size_t(s)], line[std::size_t(e)], offset, deviation, request);
    // The quad is tested in map coordinates. A refusal moves on to the next start.
    if (request.useAllocator &&
        !viewer.LabelsArea()->AllocateQuad(
            viewer.ScreenToMap(candidate.textStart), viewer.ScreenToMap(candidate.textEnd),
            viewer.ScreenToMap(candidate.oppositeEnd), viewer.ScreenToMap(candidate.oppositeStart)))
      continue;
    place = candidate;
    return true;
  }
  return false;
}

void GisDrawArcLabelText(TGIS_GDI& gdi, const std::string& text,
                         const TGIS_ArcLabelRequest& request, const TGIS_ArcLabelPlace& place,
                         bool halo) {
  TRect rect(place.topLeft.x, place.topLeft.y, place.topLeft.x + request.textWidth,
             place.topLeft.y + request.textHeight);
  gdi.DrawTextBox(text, rect, true, halo, place.angle, 4);
}

void GisSetLabelFont(TGIS_GDI& gdi, const TGIS_ParamsFont& font, int charset) {
  gdi.Font()->SetName(font.Name);
  gdi.Font()->SetSize(font.Size);
  gdi.Font()->SetStyle(font.Style);
  gdi.Font()->SetCharset(BYTE(charset));
  gdi.Font()->SetColor(GisNonBlackColor(font.Color));
}

// The font is set before the text is measured, so the width and height match the font used for
// drawing.
TGIS_ArcLabelRequest GisPrepareArcLabel(TGIS_Viewer& viewer, TGIS_GDI& gdi,
                                        TGIS_ParamsSectionVector& section, int charset,
                                        const std::string& text) {
  TGIS_ParamsLabel& label = section.GetLabel();
  TGIS_ParamsLine& line = section.GetLine();
  GisSetLabelFont(gdi, std::as_const(label).Font(), charset);
  gdi.Brush()->SetStyle(GIS_BRUSH_CLEAR);
  gdi.Pen()->SetColor(label.Color());
  TGIS_ArcLabelRequest request;
  request.textWidth = gdi.TextWidth(text);
  request.textHeight = gdi.TextHeight(text);
  // lineOffset is half the line's width plus both outlines, converted from twips to pixels.
  request.lineOffset = viewer.TwipsToPixels(line.Width() + 2 * line.OutlineWidth()) / 2;
  request.middleCenter = (label.Position() & LabelPositionBit(gisLabelPositionMiddleCenter)) != 0;
  request.useAllocator = label.Allocator();
  return request;
}

// Returns false for empty text, no GDI, or no place found. GDI font and pen are already set in the
// last case.
bool GisDrawArcLabelPoints(TGIS_Viewer& viewer, TGIS_ParamsSectionVector& section, int charset,
                           const TGIS_Point* points, int count, const std::string& text) {
  TGIS_GDI* gdi = viewer.GetGDI();
  if (text.empty() || gdi == nullptr) return false;
  const std::vector<TPoint> line = GisArcLabelScreenLine(viewer, points, count);
  const TGIS_ArcLabelRequest request = GisPrepareArcLabel(viewer, *gdi, section, charset, text);
  TGIS_ArcLabelPlace place;
  if (!GisFindArcLabelPlace(viewer, line, request, place)) return false;
  const TGIS_ParamsLabel& label = section.GetLabel();
  // A halo is drawn only when the label colour differs from the font colour.
  GisDrawArcLabelText(*gdi, text, request, place, label.Color() != label.Font().Color);
  return true;
}
