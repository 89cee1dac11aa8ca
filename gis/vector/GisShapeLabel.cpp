// Shape labels: the label text and its template language, the placement of
// the label box at the first free position around the label point, and
// labels along lines for arcs.
#include <algorithm>
#include <cmath>
#include <utility>

#include "gis/core/GisDefsGeometry.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/viewer/GisArcLabel.h"
#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisLabelsArea.h"
#include "gis/viewer/GisStyleBitmap.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

/// What one label placement works with (TGIS_Shape::DrawLabel).
struct TGIS_LabelPlacement {
  // The viewer, GDI and label parameters are set once by DrawLabel and read by every PlaceLabel
  // attempt.
  TGIS_Viewer* Viewer = nullptr;
  TGIS_GDI* Gdi = nullptr;
  TGIS_ParamsLabel* Label = nullptr;
  std::string Text;
  /// The base point (the screen label point, or (0, 0) under a rotation).
  TPoint Base;
  /// The screen label point.
  TPoint Screen;
  /// The local label rectangle.
  TRect Local;
  /// The distance kept from the label point, in pixels.
  int Offset = 0;
  /// The label's rotation in radians (0: none).
  double Rotate = 0;
  // Set when the box is transparent (a clear brush and no bitmap) and its colour differs from the
  // font colour. The frame pen then takes the label colour and the text is drawn with a halo in
  // that colour.
  bool Halo = false;
};

namespace {

/// The order in which label positions are tried.
constexpr TGIS_LabelPosition POSITION_ORDER[] = {
    gisLabelPositionMiddleCenter, gisLabelPositionMiddleRight, gisLabelPositionMiddleLeft,
    gisLabelPositionUpCenter,     gisLabelPositionDownCenter,  gisLabelPositionUpRight,
    gisLabelPositionUpLeft,       gisLabelPositionDownRight,   gisLabelPositionDownLeft};

// These four tests sort the nine positions into columns and rows. Centre positions match neither
// test on an axis, so PlaceLabel centres the box on that axis.
bool IsLeft(TGIS_LabelPosition p) {
  return p == gisLabelPositionUpLeft || p == gisLabelPositionMiddleLeft ||
         p == gisLabelPositionDownLeft;
}
bool IsRight(TGIS_LabelPosition p) {
  return p == gisLabelPositionUpRight || p == gisLabelPositionMiddleRight ||
         p == gisLabelPositionDownRight;
}
bool IsUp(TGIS_LabelPosition p) {
  return p == gisLabelPositionUpLeft || p == gisLabelPositionUpCenter ||
         p == gisLabelPositionUpRight;
}
bool IsDown(TGIS_LabelPosition p) {
  return p == gisLabelPositionDownLeft || p == gisLabelPositionDownCenter ||
         p == gisLabelPositionDownRight;
}

/// One field value put into a label template: as text with an empty format,
/// else through the runtime's validating Format by its kind. A value that
/// does not format gives nothing.
std::string FormattedValue(const Variant& v, const std::string& format) {
  // The format is prefixed with '%' to make a Format spec: ".2f" on the double 3.14159 gives
  // "%.2f", which gives "3.14". Bytes and words are widened to unsigned 32-bit values. Dates take
  // the format as a date-time pattern without the '%'. Booleans ignore the format. An exception
  // from Format, such as "d" given a string, yields "".
  try {
    if (format.empty()) return VarToStr(v);
    const std::string spec = "%" + format;
    switch (VarType(v)) {
    case varShortInt:
    case varSmallint:
    case varInteger:
      return Format(spec, {v.AsInteger()});
    case varByte:
    case varWord:
    case varLongWord:
      return Format(spec, {std::uint32_t(v.AsInt64())});
    case varSingle:
    case varDouble:
      return Format(spec, {Extended(v.AsDouble())});
    case varCurrency:
      return Format(spec, {v.AsCurrency()});
    case varInt64:
    case varUInt64:
      return Format(spec, {v.AsInt64()});
    case varString:
    case varOleStr:
    case varStrArg:
      return Format(spec, {v.AsString()});
    case varDate:
      return FormatDateTime(format, v.AsDateTime());
    case varBoolean:
      return VarToStr(v);
    default:
      return "";
    }
  } catch (const Exception&) {
    return "";
  }
}

} // namespace

// ---- the label text -----------------------------------------------------------------------------

std::string TGIS_Shape::GetLabelText() {
  // A non-empty Value that does not start with ':' is literal text. Otherwise the pattern is the
  // Value template or, when Value is empty, the Field entry.
  const TGIS_ParamsLabel& label = GetParamsSection().GetLabel();
  const std::string& value = label.Value();
  if (!value.empty() && value[0] != ':') return value;
  const std::string& pattern = value.empty() ? label.Field() : value;
  if (pattern.empty()) return "";
  auto field = [this](const std::string& name) {
    try {
      return GetField(name);
    } catch (const Exception&) {
      // A stored value the layer could not read (a database under another
      // program's lock) is an error, not a blank label.
      if (layer_ != nullptr && layer_->RaisesFieldReadErrors()) throw;
      return Variant();
    }
  };
  // A pattern without the leading ':' is a single field name whose value is shown without a
  // format.
  if (pattern[0] != ':') return FormattedValue(field(pattern), "");

  // The walk starts after the ':'. For example, ":Area <.1f:AREA> ha" collects "Area ", gathers
  // ".1f" in FORMAT and "AREA" in NAME, and at '>' formats 12.34 as "12.3", giving "Area 12.3 ha".
  // A pattern that ends before '>' drops the unfinished field.
  enum { TEXT, ESCAPE, FORMAT, NAME } state = TEXT;
  std::string text, format, name;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    const char c = pattern[i];
    switch (state) {
    case TEXT:
      if (c == '\\')
        state = ESCAPE;
      else if (c == '<')
        state = FORMAT;
      else
        text += c;
      break;
    case ESCAPE:
      // "\n" becomes a carriage return. Any other escaped character is kept literally, so "\<"
      // yields '<'.
      text += c == 'n' ? '\r' : c;
      state = TEXT;
      break;
    case FORMAT:
      // '>' without a field name keeps what was gathered for the next brace.
      if (c == ':')
        state = NAME;
      else if (c == '>')
        state = TEXT;
      else
        format += c;
      break;
    case NAME:
      if (c == '>') {
        text += FormattedValue(field(name), format);
        format.clear();
        name.clear();
        state = TEXT;
      } else if (c != ' ') {
        // Only the field name skips spaces, so "< :AREA >" reads the name "AREA" but keeps the
        // space in the format.
        name += c;
      }
      break;
    }
  }
  return text;
}

// There are three sources for the anchor. A flow position under full paint uses the label point of
// the drawable copy and then frees the copy. A disc view uses the shown copy. Otherwise the
// shape's own label point is used. A false result makes DrawLabel draw nothing.
bool TGIS_Shape::GetLabelAnchor(TGIS_Point& point) {
  TGIS_Viewer* viewer = GetViewer();
  if (viewer != nullptr && viewer->FullPaint() &&
      (GetParamsSection().GetLabel().Position() & LabelPositionBit(gisLabelPositionFlow)) != 0) {
    TGIS_DrawableCopy copy = GetDrawableCopy(2);
    if (!copy) return false;
    point = copy->GetLabelPoint();
    FreeDrawableCopy(copy);
    return true;
  }
  // A viewer that shows one hemisphere labels the part it shows, where it
  // draws it; nothing of a shape wholly beyond the horizon.
  if (SeenOnDisc()) {
    const std::shared_ptr<TGIS_Shape> shown = SharedShownCopy();
    if (shown == nullptr) return false;
    point = shown->GetLabelPoint();
    return true;
  }
  point = GetLabelPoint();
  return true;
}

// ---- placing and drawing the label --------------------------------------------------------------

void TGIS_Shape::DrawLabel() {
  TGIS_Viewer* viewer = GetViewer();
  if (IsHidden() || IsDeleted() || IsEmpty() || viewer == nullptr) return;
  TGIS_ParamsSectionVector& section = GetParamsSection();
  TGIS_ParamsLabel& label = section.GetLabel();
  if (!label.Visible()) return;
  TGIS_LabelsArea& area = *viewer->LabelsArea();

  TGIS_LabelPlacement place;
  place.Viewer = viewer;
  place.Label = &label;
  place.Text = GetLabelText();
  if (place.Text.empty()) return;
  // With duplicates off, text already drawn by another shape is skipped.
  if (!label.Duplicates() && area.IsTextDrawn(place.Text)) return;

  // A shape smaller on screen than its smart size gets no label; points
  // always get theirs.
  if (ShapeType() != gisShapeTypePoint) {
    // For example, an extent of 100 by 50 map units at zoom 0.5 gives (100 + 50) × 0.5 = 75
    // pixels. If the smart size converts to 80 pixels, the label is skipped.
    const int smart = SmartSizeOf(label, false);
    const TGIS_Extent e = GetExtent();
    if (smart > 0 &&
        ((e.XMax - e.XMin) + (e.YMax - e.YMin)) * viewer->Zoom() <= viewer->TwipsToPixels(smart))
      return;
  }

  // Width and height bound the box in pixels. The measured text is clipped to them at the Local
  // rectangle.
  const int w = viewer->TwipsToPixels(label.Width()), h = viewer->TwipsToPixels(label.Height());
  if (w <= 0 || h <= 0) return;

  TGIS_Point anchor;
  if (!GetLabelAnchor(anchor)) return;
  place.Screen = viewer->MapToScreen(anchor);

  TGIS_GDI* gdi = viewer->GetGDI();
  if (gdi == nullptr) return;
  place.Gdi = gdi;
  // The font charset is 0 when the shape has no layer.
  GisSetLabelFont(*gdi, std::as_const(label).Font(), Layer() != nullptr ? Layer()->OutCharset() : 0);
  TBitmap* boxBitmap = GisStyleBitmap(label.GetBitmap());
  gdi->PrepareBrush(label.Color(), boxBitmap, label.Pattern());
  gdi->PrepareOutlinePen(label.OutlineColor(), label.OutlineStyle(), false,
                         viewer->TwipsToPixels(label.OutlineWidth()), label.OutlinePattern(),
                         GisStyleBitmap(label.GetOutlineBitmap()));
  // Advanced mode is needed for the world transform. The scope guard restores the transform and
  // then the mode on every return path, including when no position fits.
  const int oldMode = gdi->SetGraphicsMode(GM_ADVANCED);
  const XFORM oldTransform = gdi->GetWorldTransform();
  auto restore = ScopeExit([&] {
    gdi->SetWorldTransform(oldTransform);
    gdi->SetGraphicsMode(oldMode);
  });

  place.Rotate = label.Rotate();
  // The transform rotates about the screen label point and moves the origin there. Boxes are then
  // built around (0, 0), which is why Base is zeroed.
  if (place.Rotate != 0) {
    const float c = float(std::cos(place.Rotate)), s = float(std::sin(place.Rotate));
    gdi->ModifyWorldTransform(XFORM{c, s, -s, c, float(place.Screen.x), float(place.Screen.y)},
                              MWT_LEFTMULTIPLY);
    place.Base = TPoint(0, 0);
  } else {
    place.Base = place.Screen;
  }

  const TPoint used = area.MeasureText(*gdi, place.Text, label.Alignment(), TPoint(w, h));
  place.Local = TRect(0, 0, std::min(used.x, w), std::min(used.y, h));

  // The label keeps clear of the marker and of the chart.
  if (ShapeType() == gisShapeTypePoint || ShapeType() == gisShapeTypeMultiPoint) {
    const TGIS_ParamsMarker& marker = section.GetMarker();
    place.Offset =
        viewer->TwipsToPixels(marker.Size()) / 2 + viewer->TwipsToPixels(marker.OutlineWidth());
  }
  const TGIS_ParamsChart& chart = section.GetChart();
  if (chart.Size() != 0 && !chart.Values().empty())
    place.Offset = std::max(place.Offset, viewer->TwipsToPixels(chart.Size()) / 2);
  place.Offset += viewer->TwipsToPixels(label.OutlineWidth());

  place.Halo = label.Pattern() == bsClear && boxBitmap == nullptr &&
               ColorToRGB(label.Color()) != ColorToRGB(GisNonBlackColor(std::as_const(label).Font().Color));

  // Enabled positions are tried in the fixed order until one is placed. If none is free, no label
  // is drawn.
  for (TGIS_LabelPosition position : POSITION_ORDER)
    if ((label.Position() & LabelPositionBit(position)) != 0 && PlaceLabel(position, place)) break;
}

bool TGIS_Shape::PlaceLabel(TGIS_LabelPosition position, TGIS_LabelPlacement& place) {
  TGIS_Viewer& viewer = *place.Viewer;
  TGIS_ParamsLabel& label = *place.Label;
  TRect local = place.Local;
  const int o = place.Offset;
  TPoint origin;
  // With Base at (100, 100), Local at 0, 0, 40, 10 and an offset of 12, MiddleRight gives an
  // origin of (112, 95) and a box of (112, 95, 152, 105). UpLeft gives an origin of (48, 78).
  origin.x = IsLeft(position)    ? place.Base.x - local.Right - o
             : IsRight(position) ? place.Base.x + o
                                 : place.Base.x - local.Right / 2;
  origin.y = IsUp(position)     ? place.Base.y - local.Bottom - o
             : IsDown(position) ? place.Base.y + o
                                : place.Base.y - local.Bottom / 2;
  // The hook may move the origin or change the local box before the final rectangle is built from
  // them.
  if (TGIS_LayerVector* layer = Layer(); layer != nullptr && layer->PlaceLabelHook)
    layer->PlaceLabelHook(&viewer, this, position, origin, local);
  TRect rect(origin.x + local.Left, origin.y + local.Top, origin.x + local.Right,
             origin.y + local.Bottom);

  if (label.Allocator()) {
    TGIS_LabelsArea& area = *viewer.LabelsArea();
    bool free;
    // Space is reserved in map coordinates. Without an allocator, the first enabled position is
    // always used.
    if (place.Rotate == 0) {
      free = area.Allocate(viewer.ScreenToMapRect(rect));
    } else {
      // The corners of the rotated box on the map.
      TGIS_Point corners[4];
      const TPoint box[4] = {TPoint(rect.Left, rect.Top), TPoint(rect.Right, rect.Top),
                             TPoint(rect.Right, rect.Bottom), TPoint(rect.Left, rect.Bottom)};
      for (int i = 0; i < 4; ++i) {
        // Each corner is rotated about (0, 0) and then shifted by the screen point, matching the
        // world transform, before being converted to the map.
        const TGIS_Point turned =
            GisRotatePoint({0, 0}, {double(box[i].x), double(box[i].y)}, place.Rotate);
        corners[i] =
            viewer.ScreenToMapFloat({turned.X + place.Screen.x, turned.Y + place.Screen.y});
      }
      free = area.AllocateQuad(corners[0], corners[1], corners[2], corners[3]);
    }
    // A refused box makes DrawLabel try the next position.
    if (!free) return false;
  }
  // The text is recorded so that later shapes with the same text skip their labels while
  // duplicates are off.
  if (!label.Duplicates()) viewer.LabelsArea()->AddText(place.Text);

  // The frame is padded by half the outline width plus 3 pixels across and 1 pixel down. It is
  // drawn with the brush and pen prepared in DrawLabel.
  const int hw = viewer.TwipsToPixels(label.OutlineWidth()) / 2;
  const TPoint frame[4] = {TPoint(rect.Left - hw - 3, rect.Top - hw - 1),
                           TPoint(rect.Right + hw + 3, rect.Top - hw - 1),
                           TPoint(rect.Right + hw + 3, rect.Bottom + hw + 1),
                           TPoint(rect.Left - hw - 3, rect.Bottom + hw + 1)};
  place.Gdi->PolygonArray(frame, 3);
  if (place.Halo) place.Gdi->Pen()->SetColor(label.Color());
  viewer.LabelsArea()->DrawText(*place.Gdi, place.Text, rect, label.Alignment(), place.Halo);
  return true;
}

// ---- labels along lines -------------------------------------------------------------------------

bool GisDrawArcLabel(TGIS_ShapeArc& styled, TGIS_Shape& points, int part, const std::string& text) {
  // Returns false for empty text, an empty shape, a missing viewer or a part out of range.
  // Otherwise the part's vertices are copied into one array, and the result is whatever
  // GisDrawArcLabelPoints reports.
  TGIS_Viewer* viewer = styled.GetViewer();
  if (text.empty() || points.IsEmpty() || viewer == nullptr) return false;
  if (part < 0 || part >= points.GetNumParts()) return false;
  std::vector<TGIS_Point> line;
  for (int i = 0; i < points.GetPartSize(part); ++i)
    line.push_back(points.GetPoint(part, i));
  const int charset = styled.Layer() != nullptr ? styled.Layer()->OutCharset() : 0;
  return GisDrawArcLabelPoints(*viewer, styled.GetParamsSection(), charset, line.data(),
                               int(line.size()), text);
}

void TGIS_ShapeArc::DrawLabel() {
  if (IsEmpty()) return;
  TGIS_Viewer* viewer = GetViewer();
  TGIS_ParamsLabel& label = GetParamsSection().GetLabel();
  // Labels follow the line only under full paint, with follow alignment and no placement hook.
  // Every other case uses the box placement of the base class.
  const bool hooked = Layer() != nullptr && bool(Layer()->PlaceLabelHook);
  if (viewer == nullptr || !viewer->FullPaint() || label.Alignment() != gisLabelAlignmentFollow ||
      hooked) {
    TGIS_Shape::DrawLabel();
    return;
  }
  // Hidden or deleted lines, and invisible labels, get no label along the
  // line either.
  if (IsHidden() || IsDeleted() || !label.Visible()) return;
  TGIS_DrawableCopy copy = GetDrawableCopy(2);
  if (!copy) return;
  const std::string text = GetLabelText();
  TGIS_LabelsArea& area = *viewer->LabelsArea();
  // With duplicates on, every part is labelled. With duplicates off, the text is recorded after
  // the first part that draws, so at most one part gets it. A part that fails lets the next part
  // try.
  for (int part = 0; part < copy->GetNumParts(); ++part) {
    if (label.Duplicates()) {
      GisDrawArcLabel(*this, *copy, part, text);
      continue;
    }
    if (area.IsTextDrawn(text)) break;
    if (GisDrawArcLabel(*this, *copy, part, text)) area.AddText(text);
  }
  FreeDrawableCopy(copy);
}
