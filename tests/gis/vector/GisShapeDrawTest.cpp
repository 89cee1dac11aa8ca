// The drawing every shape shares: paint extents, drawable copies, markers and
// the selection frame, vertex marks and numbers, flashing and charts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "DrawTestSupport.h"
#include "ShapeTestSupport.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Ticks.h"

namespace {

/// A horizontal line at y = 50 from x0 to x1 (map units = pixels).
TGIS_Shape* Line(TDrawViewer& d, double x0, double x1) {
  return d.Add(gisShapeTypeArc, {{{x0, 50}, {x1, 50}}});
}

} // namespace

TEST(GisShapeDraw, DrawableCopiesClipOnlyWhatReachesTooFar) {
  TDrawViewer d(200, 100);
  struct Row {
    const char* what;
    int kind;
    double x0, x1;
    bool copy;      // a clipped copy rather than the shape itself
    double copyMax; // its right end
  };
  // Kind 0 judges the shape's size on screen; kinds 1 and 2 the window
  // (one inch = 96 pixels here).
  const Row rows[] = {
      {"15999 pixels wide: the shape itself, though it reaches past 16000", 0, 100, 16099, false,
       0},
      {"16000 pixels wide: clipped at +16000", 0, 100, 16100, true, 16000},
      {"16000 pixels wide but inside the ±16000 window: itself", 0, -8000, 8000, false, 0},
      {"inside the window and its inch", 1, 10, 290, false, 0},
      {"beyond the inch", 1, 10, 400, true, 296},
      {"inside the window", 2, 10, 190, false, 0},
      {"beyond the window", 2, 10, 250, true, 200},
  };
  for (const Row& r : rows) {
    TGIS_Shape* s = Line(d, r.x0, r.x1);
    TGIS_DrawableCopy c = s->GetDrawableCopy(r.kind);
    ASSERT_TRUE(bool(c)) << r.what;
    EXPECT_EQ(c.IsCopy(), r.copy) << r.what;
    if (r.copy) {
      EXPECT_NE(c.Get(), s) << r.what;
      EXPECT_DOUBLE_EQ(c->GetExtent().XMax, r.copyMax) << r.what;
      EXPECT_DOUBLE_EQ(c->GetExtent().XMin, r.x0) << r.what;
      EXPECT_EQ(c->Uid(), s->Uid()) << r.what;
      EXPECT_EQ(c->LockLevel(), 4) << r.what << ": a drawing copy keeps viewer coordinates";
    } else {
      EXPECT_EQ(c.Get(), s) << r.what;
    }
    s->FreeDrawableCopy(c);
    EXPECT_FALSE(bool(c)) << r.what;
    s->Delete();
  }
  // Nothing of the shape on screen: no copy at all.
  TGIS_Shape* far = Line(d, 1000, 2000);
  EXPECT_FALSE(bool(far->GetDrawableCopy(2)));
  EXPECT_FALSE(bool(far->GetDrawableCopy(1)));
  EXPECT_TRUE(bool(far->GetDrawableCopy(0))) << "kind 0 only guards against huge coordinates";
}

TEST(GisShapeDraw, PaintExtentsWidenForPensAndLabels) {
  TDrawViewer d(200, 100);
  TGIS_Shape* s = Line(d, 20, 80); // extent (20, 50, 80, 50)
  struct Row {
    const char* what;
    std::function<void(TGIS_ParamsSectionVector&)> style;
    double zoom;
    double mx, my; // the widening in pixels
  };
  const Row rows[] = {
      {"defaults: the 4-pixel minimum", [](TGIS_ParamsSectionVector&) {}, 1, 4, 4},
      {"line width 200 twips: (600 div 4 + 1) twips = 10 px",
       [](TGIS_ParamsSectionVector& p) { p.GetLine().SetWidth(200); }, 1, 10, 10},
      {"line width -10 (pixels): -30 div 4 + 1 = -6 twips, that is 6 px",
       [](TGIS_ParamsSectionVector& p) { p.GetLine().SetWidth(-10); }, 1, 6, 6},
      {"the widest of line outline and area outline: -60 div 4 + 1 → 14 px",
       [](TGIS_ParamsSectionVector& p) {
         p.GetLine().SetOutlineWidth(-8);
         p.GetArea().SetOutlineWidth(-20);
       },
       1, 14, 14},
      {"a label value adds its box: 1 + 1500 + 1 twips = 100 px",
       [](TGIS_ParamsSectionVector& p) { p.GetLabel().SetValue("x"); }, 1, 104, 104},
      {"an invisible label counts as well; height apart from width",
       [](TGIS_ParamsSectionVector& p) {
         p.GetLabel().SetField("NAME");
         p.GetLabel().SetVisible(false);
         p.GetLabel().SetHeight(-30);
       },
       1, 104, 32},
      {"zoom 2 halves the map margins", [](TGIS_ParamsSectionVector&) {}, 2, 4, 4},
  };
  for (const Row& r : rows) {
    d.ResetStyle();
    r.style(d.Style());
    d.viewer->SetZoom(r.zoom);
    const TGIS_Extent e = s->GetPaintExtentEx();
    EXPECT_DOUBLE_EQ(e.XMin, 20 - r.mx / r.zoom) << r.what;
    EXPECT_DOUBLE_EQ(e.XMax, 80 + r.mx / r.zoom) << r.what;
    EXPECT_DOUBLE_EQ(e.YMin, 50 - r.my / r.zoom) << r.what;
    EXPECT_DOUBLE_EQ(e.YMax, 50 + r.my / r.zoom) << r.what;
    EXPECT_TRUE(GisIsSameExtent(s->GetPaintExtent(), e)) << r.what << ": outside painting";
  }
  d.ResetStyle();
  d.viewer->SetZoom(1);

  // A render size in a width neither overflows nor shrinks the margin.
  d.Style().GetLine().SetWidth(GIS_RENDER_SIZE);
  EXPECT_LT(s->GetPaintExtentEx().XMin, -1e6);
  d.ResetStyle();

  // While the viewer paints in full the extent is the bare one.
  TGIS_Extent painted{0, 0, 0, 0};
  d.viewer->SetFullPaint(true);
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { painted = s->GetPaintExtent(); });
  EXPECT_TRUE(GisIsSameExtent(painted, {20, 50, 80, 50}));
  d.viewer->SetFullPaint(false);
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { painted = s->GetPaintExtent(); });
  EXPECT_TRUE(GisIsSameExtent(painted, {16, 46, 84, 54}));

  // An empty shape's extent stays empty.
  TGIS_Shape* empty = d.layer->CreateShape(gisShapeTypeArc);
  EXPECT_TRUE(GisIsEmptyExtent(empty->GetPaintExtentEx()));
}

TEST(GisShapeDraw, PointPaintExtentsWidenByTheMarker) {
  TDrawViewer d(200, 100);
  TGIS_Shape* point = d.Add(gisShapeTypePoint, {{{50, 50}}});
  TGIS_Shape* multi = d.Add(gisShapeTypeMultiPoint, {{{40, 40}, {60, 60}}});
  struct Row {
    const char* what;
    std::function<void(TGIS_ParamsSectionVector&)> style;
    double pointX, pointY; // the point's widening in pixels
    double multiX;         // the multipoint's, beside its vertices
  };
  // Marker 100 twips: s = 3 × 100 twips = 20 px, m = 20 div 4 + 1 = 6.
  const Row rows[] = {
      {"defaults", [](TGIS_ParamsSectionVector&) {}, 6, 6, 6},
      {"outline 2 px: o = 6 px more",
       [](TGIS_ParamsSectionVector& p) { p.GetMarker().SetOutlineWidth(-2); }, 12, 12, 12},
      {"a render size counts as 1000 px for a point: 3000 div 4 + 1 = 751",
       [](TGIS_ParamsSectionVector& p) { p.GetMarker().SetSize(GIS_RENDER_SIZE); }, 751, 751,
       3 * 268435455.0 / 4 + 1},
      {"a label text: m + (px(1 + 1500 + m twips) + s / 2 + o + 1)",
       [](TGIS_ParamsSectionVector& p) { p.GetLabel().SetValue("label"); }, 6 + 100 + 11,
       6 + 100 + 11, 6 + 100 + 11},
  };
  for (const Row& r : rows) {
    d.ResetStyle();
    r.style(d.Style());
    const TGIS_Extent e = point->GetPaintExtentEx();
    EXPECT_DOUBLE_EQ(e.XMin, 50 - r.pointX) << r.what;
    EXPECT_DOUBLE_EQ(e.XMax, 50 + r.pointX) << r.what;
    EXPECT_DOUBLE_EQ(e.YMax, 50 + r.pointY) << r.what;
    EXPECT_NEAR(multi->GetPaintExtentEx().XMin, 40 - r.multiX, 1) << r.what;
  }
  d.ResetStyle();
}

TEST(GisShapeDraw, MarkersOfEveryStyleAndSize) {
  TDrawViewer d(100, 100);
  TGIS_Shape* s = d.Add(gisShapeTypePoint, {{{50, 50}}});
  // Box and circle cover [-h, h) like a GDI rectangle; the polygon styles
  // reach their vertices at ±h with the one-pixel pen. A 1-pixel marker has
  // h = 0: every vertex at the centre, nothing drawn. Probes keep a pixel
  // away from slanted edges.
  struct Probe {
    int dx, dy;
    bool ink;
  };
  struct Row {
    TGIS_MarkerStyle style;
    bool rectangular;
    std::vector<Probe> probes8; // at size 8 (h 4, q 2, e 1)
  };
  const Row rows[] = {
      {gisMarkerStyleBox, true, {{-4, -4, true}, {3, 3, true}, {4, 0, false}}},
      {gisMarkerStyleCircle, true, {{-4, -4, false}, {0, -4, true}, {0, 0, true}}},
      {gisMarkerStyleCross, false, {{-3, -3, false}, {-4, 0, true}, {0, 4, true}, {3, 3, false}}},
      {gisMarkerStyleDiagCross,
       false,
       {{-4, -4, false}, {-3, -3, true}, {0, -4, false}, {0, 0, true}}},
      {gisMarkerStyleTriangleUp, false, {{-3, -3, false}, {0, -3, true}, {-3, 3, true}}},
      {gisMarkerStyleTriangleDown, false, {{-3, 3, false}, {0, 2, true}, {-3, -3, true}}},
      {gisMarkerStyleTriangleLeft, false, {{-3, -3, false}, {-3, 0, true}, {3, -3, true}}},
      {gisMarkerStyleTriangleRight, false, {{3, -3, false}, {2, 0, true}, {-3, -3, true}}},
  };
  for (const Row& r : rows)
    for (const int size : {1, 2, 7, 8}) {
      d.Style().GetMarker().SetStyle(r.style);
      d.RenderWith([&](TGIS_Viewer&, TGIS_GDI& gdi) {
        gdi.PrepareBrush(kRed, nullptr, GIS_BRUSH_SOLID);
        gdi.PrepareOutlinePen(kRed, GIS_PEN_SOLID, false, 1, GIS_BRUSH_SOLID, nullptr);
        s->DrawMarker(size, TPoint(50, 50), false);
      });
      const std::string what =
          "style " + IntToStr(int(r.style)) + " size " + IntToStr(size);
      const int h = size / 2;
      if (h == 0) {
        EXPECT_EQ(d.Count(kRed), 0) << what;
        continue;
      }
      const int far = r.rectangular ? h : h + 1;
      EXPECT_EQ(d.InkBox(kRed), TRect(50 - h, 50 - h, 50 + far, 50 + far)) << what;
      if (size == 8) {
        for (const Probe& p : r.probes8)
          EXPECT_EQ(d.Pixel(50 + p.dx, 50 + p.dy) == kRed, p.ink)
              << what << " at " << p.dx << ", " << p.dy;
      }
    }
  // Size 0 draws nothing, not even the frame of a selected shape.
  s->SetIsSelected(true);
  HRGN selection = nullptr;
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI& gdi) {
    s->DrawMarker(0, TPoint(50, 50), false);
    selection = gdi.SelectionRegion();
  });
  EXPECT_EQ(selection, nullptr);
  EXPECT_EQ(d.Count(kWhite), 100 * 100);
}

TEST(GisShapeDraw, SelectionFrameIsDottedAndJoinsTheSelectionRegion) {
  TDrawViewer d(100, 100);
  TGIS_Shape* s = d.Add(gisShapeTypePoint, {{{50, 50}}});
  s->SetIsSelected(true);
  struct Row {
    const char* what;
    TColor selection;
    COLORREF frame;
  };
  const Row rows[] = {{"white selection colour: a red frame", 0xFFFFFF, kRed},
                      {"another colour frames in it", 0x00FF00, kLime}};
  for (const Row& r : rows) {
    d.viewer->SetSelectionColor(r.selection);
    // Size 8 and the selection width of 100 twips (7 px): r = 4 + 3.
    std::vector<COLORREF> top;
    TRect region;
    d.RenderWith([&](TGIS_Viewer&, TGIS_GDI& gdi) {
      gdi.PrepareBrush(kBlue, nullptr, GIS_BRUSH_SOLID);
      gdi.PrepareOutlinePen(kBlue, GIS_PEN_SOLID, false, 1, GIS_BRUSH_SOLID, nullptr);
      s->DrawMarker(8, TPoint(50, 50), false);
      for (int x = 43; x < 57; ++x)
        top.push_back(GetPixel(gdi.GetHandle(), x, 43));
      region = gdi.GetRgnBox(gdi.SelectionRegion());
    });
    int frame = 0, gaps = 0;
    for (const COLORREF c : top) {
      frame += c == r.frame;
      gaps += c != r.frame;
    }
    EXPECT_GE(frame, 5) << r.what;
    EXPECT_GE(gaps, 5) << r.what << ": dotted";
    EXPECT_EQ(region, TRect(44, 44, 57, 57)) << r.what << ": the frame less its left and top";
  }
  // selectedOnly draws the frame alone.
  int marker = -1;
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI& gdi) {
    gdi.PrepareBrush(kBlue, nullptr, GIS_BRUSH_SOLID);
    s->DrawMarker(8, TPoint(50, 50), true);
    marker = GetPixel(gdi.GetHandle(), 50, 50) == kBlue;
  });
  EXPECT_EQ(marker, 0);
}

namespace {

/// Pixels of a colour in a rectangle of the rendered bitmap.
int CountIn(const TDrawViewer& d, COLORREF c, const TRect& r) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      n += d.Pixel(x, y) == c;
  return n;
}

} // namespace

TEST(GisShapeDraw, VertexSquaresKeepTheirDistanceAndTheWindow) {
  TDrawViewer d(200, 100);
  // (22, 50) is 2 pixels from (20, 50): closer than two squares, skipped;
  // (300, 50) lies outside the window.
  TGIS_Shape* s = d.Add(gisShapeTypeArc, {{{20, 50}, {22, 50}, {40, 50}, {300, 50}}});
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { s->DrawVertices(); });
  // A square is Rectangle (p − 3, p + 3): a black frame around 4 × 4 yellow.
  EXPECT_EQ(d.Pixel(20, 50), kYellow);
  EXPECT_EQ(d.Pixel(17, 50), kNearBlack);
  EXPECT_EQ(d.Pixel(24, 50), kWhite) << "no square for the close vertex";
  EXPECT_EQ(d.Pixel(40, 50), kYellow);
  EXPECT_EQ(d.Count(kYellow), 2 * 16);
  // Hidden shapes get none.
  s->SetIsHidden(true);
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { s->DrawVertices(); });
  EXPECT_EQ(d.Count(kYellow), 0);
}

TEST(GisShapeDraw, VertexLabelsColourTheEditedPartAndNumberTheVertices) {
  TDrawViewer d(200, 100);
  TGIS_Shape* points = d.Add(gisShapeTypeMultiPoint, {{{20, 50}, {22, 50}, {60, 50}, {70, 50}}});
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { points->DrawVertexLabels(); });
  // Part 0 is the editor's part: green squares; its current vertex 0 red.
  EXPECT_EQ(d.Pixel(20, 50), kRed);
  EXPECT_EQ(d.Pixel(60, 50), kGreen);
  EXPECT_EQ(d.Pixel(70, 50), kGreen);
  EXPECT_EQ(d.Pixel(25, 50), kWhite) << "vertex 1 is too close for a square";
  // Numbers go below right of their vertex, white on the square colour, at
  // least two text heights (16 pixels at 6 points) apart: 0 and 2, not 3.
  EXPECT_GT(CountIn(d, kWhite, TRect(23, 53, 32, 66)) + CountIn(d, kWhite, TRect(63, 53, 72, 66)),
            0);
  EXPECT_GT(CountIn(d, kGreen, TRect(63, 53, 72, 66)), 0) << "the number's background";
  EXPECT_EQ(CountIn(d, kGreen, TRect(74, 54, 90, 70)), 0) << "no number for vertex 3";

  // A polygon of two rings with the second one being edited.
  TGIS_Shape* rings = d.Add(gisShapeTypePolygon, {{{120, 20}, {150, 20}, {150, 80}, {120, 80}},
                                                  {{170, 20}, {190, 20}, {190, 80}}});
  const TRecordingTopologyScope noNormalising;
  d.viewer->Editor()->StartEdit(rings, 1);
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { rings->DrawVertexLabels(); });
  EXPECT_EQ(d.Pixel(150, 80), kBlue) << "another part";
  EXPECT_EQ(d.Pixel(190, 80), kGreen) << "the edited part";
  EXPECT_EQ(d.Pixel(170, 80), kRed) << "the editor's current vertex";
  // The outline under the marks: dotted yellow on near black.
  EXPECT_EQ(CountIn(d, kYellow, TRect(155, 30, 165, 70)), 0) << "nothing between the rings";
  const TRect edge(150, 30, 151, 70);
  EXPECT_GT(CountIn(d, kYellow, edge), 5);
  EXPECT_GT(CountIn(d, kNearBlack, edge), 5);
  // An edited part the shape does not have marks no current vertex.
  d.viewer->Editor()->StartEdit(rings, 5);
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { rings->DrawVertexLabels(); });
  EXPECT_EQ(d.Count(kRed), 0);
  d.viewer->Editor()->EndEdit();
}

TEST(GisShapeDraw, PartsAreThinnedToDistinctPixelsAndBelowTheCap) {
  TDrawViewer d(200, 100);
  auto line = [&](int n, double step) {
    std::vector<TGIS_Point> part;
    for (int i = 0; i < n; ++i)
      part.push_back({10 + std::fmod(i * step, 180.0), 10 + std::floor(i * step / 180) * 0.5});
    return d.Add(gisShapeTypeArc, {part});
  };
  struct Row {
    const char* what;
    TGIS_Shape* shape;
    int cap;
    double threshold;
    int expected; // -1: below the cap
  };
  const Row rows[] = {
      {"10000 vertices on distinct pixels stay", line(10000, 1.0), 0, 0, 10000},
      {"a run on one pixel keeps its first and last point",
       d.Add(gisShapeTypeArc, {{{20, 20}, {20.1, 20}, {20.2, 20}, {40, 20}, {40.2, 20}, {60, 20}}}),
       0, 0, 3},
      {"all on one pixel: first and last",
       d.Add(gisShapeTypeArc, {{{20, 20}, {20.1, 20}, {20.2, 20}}}), 0, 0, 2},
      {"a threshold of 1 pixel drops every other unit step", line(101, 1.0), 0, 1, 51},
      {"a cap of 10 thins until fewer points remain", line(100, 1.0), 10, 0, -1},
      {"a cap of 3 ends at the two ends", line(100, 1.0), 3, 0, 2},
  };
  for (const Row& r : rows) {
    GisSetMaxDrawPointsForTests(r.cap);
    std::vector<TPoint> out(std::size_t(r.shape->GetNumPoints()));
    const int n = GisDecimatePart(*d.viewer, *r.shape, 0, r.threshold, true, out.data());
    if (r.expected >= 0)
      EXPECT_EQ(n, r.expected) << r.what;
    else
      EXPECT_LT(n, r.cap) << r.what;
    EXPECT_EQ(out[0], d.viewer->MapToScreen(r.shape->GetPoint(0, 0))) << r.what;
    EXPECT_EQ(out[std::size_t(n - 1)],
              d.viewer->MapToScreen(r.shape->GetPoint(0, r.shape->GetPartSize(0) - 1)))
        << r.what;
  }
  GisSetMaxDrawPointsForTests(0);
  EXPECT_EQ(GisMaxDrawPoints(), 134217728);
  // Without the cap loop a part keeps what one pass keeps.
  GisSetMaxDrawPointsForTests(10);
  TGIS_Shape* long_ = line(100, 1.0);
  std::vector<TPoint> out(100);
  EXPECT_EQ(GisDecimatePart(*d.viewer, *long_, 0, 0, false, out.data()), 100);
  // The vertex outline of a line obeys the cap as well and still shows
  // between the squares of its 15 vertices.
  std::vector<TGIS_Point> sparse;
  for (int i = 0; i < 15; ++i)
    sparse.push_back({10.0 + 10 * i, 30});
  TGIS_Shape* outlined = d.Add(gisShapeTypeArc, {sparse});
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { outlined->DrawVertexLabels(); });
  EXPECT_GT(CountIn(d, kYellow, TRect(10, 70, 150, 71)), 10);
}

TEST(GisShapeDraw, FlashAlternatesRedAndYellowOnTheWindowOnly) {
  TDrawViewer d(200, 100);
  TGIS_Shape* s = d.Add(gisShapeTypePolygon, {{{20, 20}, {80, 20}, {80, 80}, {20, 80}}});
  d.Style().GetArea().SetColor(0x808080);
  std::vector<Cardinal> pauses;
  std::vector<COLORREF> seen;
  SetSleepForTests([&](Cardinal ms) {
    pauses.push_back(ms);
    seen.push_back(d.WindowPixel(50, 50));
  });
  auto restore = ScopeExit([] { SetSleepForTests(nullptr); });
  s->Flash(50, 60000);
  ASSERT_EQ(pauses.size(), 40u) << "at most 20 flashes of two colours";
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    EXPECT_EQ(pauses[i], 10000u) << i << ": pauses last at most 10 s";
    EXPECT_EQ(seen[i], i % 2 == 0 ? kRed : kYellow) << i;
  }
  EXPECT_EQ(d.Style().GetArea().Color(), 0x808080u) << "the layer's style is untouched";
  EXPECT_FALSE(s->HasOwnParams());

  pauses.clear();
  s->Flash(3, 20);
  EXPECT_EQ(pauses, (std::vector<Cardinal>{20, 20, 20, 20, 20, 20}));

  // A locked viewer: nothing.
  pauses.clear();
  d.viewer->Lock();
  s->Flash(3, 20);
  d.viewer->Unlock();
  EXPECT_TRUE(pauses.empty());

  // Another target (here a bitmap rendering): once in red, without pauses.
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { s->Flash(50, 60000); });
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(d.Pixel(50, 50), kRed);
  EXPECT_EQ(d.Pixel(50, 20), kYellow) << "the outline of colour set A";

  // A shape with a style of its own flashes in the same colours and keeps it.
  s->UseOwnParams(true);
  s->GetParamsSection().GetArea().SetColor(kBlue);
  d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { s->Flash(1, 0); });
  EXPECT_EQ(d.Pixel(50, 50), kRed);
  EXPECT_EQ(s->GetParamsSection().GetArea().Color(), kBlue);
  d.Render();
  EXPECT_EQ(d.Pixel(50, 50), kBlue);
}

TEST(GisShapeDraw, ChartsStandAtTheLabelPoint) {
  TDrawViewer d(200, 100);
  // A square reaching beyond the window: its own centroid is (200, 50), the
  // centroid of what shows is (150, 50).
  TGIS_Shape* s = d.Add(gisShapeTypePolygon, {{{100, 20}, {300, 20}, {300, 80}, {100, 80}}});
  d.Style().GetChart().SetValues("0:0:1:1");
  d.Style().GetChart().SetSize(-40);
  struct Row {
    const char* what;
    bool fullPaint, flow;
    int centre;
  };
  const Row rows[] = {{"the shape's label point", false, false, 200},
                      {"flow without full paint: still the shape's", false, true, 200},
                      {"flow in a full paint: the visible part's", true, true, 150}};
  for (const Row& r : rows) {
    d.viewer->SetFullPaint(r.fullPaint);
    d.Style().GetLabel().SetPosition(r.flow ? LabelPositionBit(gisLabelPositionFlow)
                                            : LabelPositionBit(gisLabelPositionUpLeft));
    d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { s->DrawChart(); });
    // Two equal values: the right half red, the left half lime.
    EXPECT_EQ(d.Pixel(r.centre - 10, 50), kLime) << r.what;
    if (r.centre + 10 < 200) {
      EXPECT_EQ(d.Pixel(r.centre + 10, 50), kRed) << r.what;
    }
  }
  d.viewer->SetFullPaint(false);
}

// ---- a viewer that shows one hemisphere ---------------------------------------------------

namespace {

/// A viewer of 200 x 200 pixels in the orthographic projection about
/// longitude 0, latitude 0, showing the whole disc, over a layer in degrees
/// whose shapes are drawn red.
struct THemisphere {
  explicit THemisphere(double lon0 = 0, double lat0 = 0, double rotation = 0) : d(200, 200) {
    d.viewer->Units().SetType(gisUnitsMeter);
    d.layer->Units().SetType(gisUnitsDegreeDecimal);
    ort = GisProjectionList().FindProjection("ORT")->Create();
    ort->SetDatum(GisDatumList().FindDatum("WGE"));
    TGIS_ProjectionSetUp s = ort->Parameters();
    s.CentralMeridian = lon0 * M_PI / 180;
    s.OriginLatitude = lat0 * M_PI / 180;
    s.FalseEasting = 0;
    s.FalseNorthing = 0;
    ort->SetUp(s);
    TGIS_Point centre;
    EXPECT_TRUE(ort->HorizonDisc(centre, R));
    d.viewer->SetProjection(ort.get());
    d.layer->SetExtent({-180, -90, 180, 90});
    d.viewer->RecalcExtent();
    if (rotation != 0) {
      d.viewer->SetRotationAngle(rotation);
      d.layer->SetExtent({-180, -90, 180, 90});
      d.viewer->RecalcExtent();
    }
    const TGIS_Point c = d.viewer->RotationAngle() != 0 ? d.viewer->RotatePoint({0, 0})
                                                       : TGIS_Point{0, 0};
    d.viewer->SetVisibleExtent(
        {c.X - 1.05 * R, c.Y - 1.05 * R, c.X + 1.05 * R, c.Y + 1.05 * R});
    d.Style().GetArea().SetColor(kRed);
    d.Style().GetArea().SetOutlineColor(kBlue);
    d.Style().GetLine().SetColor(kRed);
    d.Style().GetLine().SetOutlineWidth(0);
  }
  /// A shape of the layer from points in degrees.
  void Add(TGIS_ShapeType type, const std::vector<std::vector<TGIS_Point>>& parts) {
    TGIS_Shape* s = d.layer->CreateShape(type);
    s->Lock(2); // the points as the layer stores them
    for (const auto& part : parts) {
      s->AddPart();
      for (const TGIS_Point& p : part)
        s->AddPoint(p);
    }
    s->Unlock();
  }
  /// The viewer point of map point (x, y) given in disc radii.
  TGIS_Point Viewer(double x, double y) const {
    const TGIS_Point p{x * R, y * R};
    return d.viewer->RotationAngle() != 0 ? d.viewer->RotatePoint(p) : p;
  }
  /// The colour at map point (x, y) given in disc radii.
  COLORREF At(double x, double y) {
    const TPoint p = d.viewer->MapToScreen(Viewer(x, y));
    return d.Pixel(p.x, p.y);
  }
  /// The colour where the layer's point (degrees) is drawn.
  COLORREF AtDegrees(double lon, double lat) {
    const TPoint p = d.viewer->MapToScreen(d.layer->PointToViewer({lon, lat}));
    return d.Pixel(p.x, p.y);
  }
  /// Pixels of colour `colour` within r disc radii of the centre.
  int NearCentre(double r, COLORREF colour) {
    int n = 0;
    const TPoint c = d.viewer->MapToScreen(Viewer(0, 0));
    const double reach = r * R * d.viewer->Zoom();
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        n += std::hypot(x - c.x, y - c.y) < reach && d.Pixel(x, y) == colour;
    return n;
  }

  TDrawViewer d;
  std::unique_ptr<TGIS_ProjectionAbstract> ort;
  double R = 0;
};

} // namespace

// A viewer that shows one hemisphere draws what of a shape it shows: a line
// ends at the horizon, a polygon is closed along it, a shape wholly beyond
// it is not drawn, and a world polygon fills the disc; nothing reaches back
// to the centre, where points beyond the horizon used to land. A layer's
// extent is that of its part the disc shows.
TEST(GisShapeDraw, AHemisphereViewerCutsShapesAtTheHorizon) {
  const double s10 = std::sin(10 * M_PI / 180), c10 = std::cos(10 * M_PI / 180);
  const double s20 = std::sin(20 * M_PI / 180), c20 = std::cos(20 * M_PI / 180);
  const double s60 = std::sin(60 * M_PI / 180);
  struct TProbe {
    double X, Y; // disc radii
    bool Red;
  };
  const struct {
    const char* Name;
    TGIS_ShapeType Type;
    std::vector<std::vector<TGIS_Point>> Parts;
    std::vector<TProbe> Probes;
    double CentreFree; // nothing drawn within this many radii of the centre
    double OutlineFree; // no outline within this many radii of the centre
    bool Empty;        // nothing drawn, an empty extent
    TGIS_Extent Visible; // in radii
  } cases[] = {
      {"line crossing the horizon",
       gisShapeTypeArc,
       {{{60, 10}, {120, 10}}},
       {{c10 * std::sin(75 * M_PI / 180), s10, true}, {1.03, s10, false}},
       0.8,
       0.8,
       false,
       {c10 * s60, s10, c10, s10}},
      {"polygon crossing the horizon",
       gisShapeTypePolygon,
       {{{60, -20}, {60, 20}, {120, 20}, {120, -20}, {60, -20}}},
       {{0.93, 0, true}, {0.99, 0.1, true}, {0.99, -0.1, true}, {1.03, 0, false}},
       0.75,
       0.75,
       false,
       {c20 * s60, -s20, 1, s20}},
      {"polygon wholly beyond the horizon",
       gisShapeTypePolygon,
       {{{150, -10}, {150, 10}, {170, 10}, {170, -10}, {150, -10}}},
       {},
       1.1,
       1.1,
       true,
       {}},
      {"line wholly beyond the horizon",
       gisShapeTypeArc,
       {{{100, -50}, {150, 0}, {100, 50}}},
       {},
       1.1,
       1.1,
       true,
       {}},
      {"points on both sides of the horizon",
       gisShapeTypeMultiPoint,
       {{{30, 0}, {150, 0}}},
       {{0.5, 0, true}},
       0.3,
       0.3,
       false,
       {0.5, 0, 1, 0}},
      {"world polygon",
       gisShapeTypePolygon,
       {{{-180, -90}, {-180, 90}, {180, 90}, {180, -90}, {-180, -90}}},
       {{0, 0, true}, {0.95, 0, true}, {-0.95, 0, true}, {0, 0.95, true}, {0, -0.95, true},
        {1.02, 1.02, false}},
       0,
       0.95,
       false,
       {-1, -1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THemisphere h;
    h.Add(c.Type, c.Parts);
    h.d.Render();
    if (c.Empty) {
      EXPECT_EQ(h.d.Count(kRed), 0);
    } else {
      EXPECT_GT(h.d.Count(kRed), 0);
    }
    for (const TProbe& p : c.Probes)
      EXPECT_EQ(h.At(p.X, p.Y) == kRed, p.Red) << "at " << p.X << ", " << p.Y;
    if (c.CentreFree > 0) {
      EXPECT_EQ(h.NearCentre(c.CentreFree, kRed), 0);
    }
    EXPECT_EQ(h.NearCentre(c.OutlineFree, kBlue), 0) << "no outline across the disc";
    // The layer's extent as the shape's: the part the disc shows.
    TGIS_Extent e = GisEmptyExtent();
    for (const auto& part : c.Parts)
      for (const TGIS_Point& p : part)
        e = GisExtentUnion(e, {p.X, p.Y, p.X, p.Y});
    h.d.layer->SetExtent(e);
    h.d.layer->RecalcProjectedExtent();
    const TGIS_Extent got = h.d.layer->ProjectedExtent();
    if (c.Empty) {
      EXPECT_TRUE(GisIsEmptyExtent(got));
      continue;
    }
    ASSERT_FALSE(GisIsEmptyExtent(got));
    EXPECT_NEAR(got.XMin / h.R, c.Visible.XMin, 2e-3);
    EXPECT_NEAR(got.YMin / h.R, c.Visible.YMin, 2e-3);
    EXPECT_NEAR(got.XMax / h.R, c.Visible.XMax, 2e-3);
    EXPECT_NEAR(got.YMax / h.R, c.Visible.YMax, 2e-3);
  }
}

// The same about another centre and with the map turned: what is drawn and
// the layer's extent follow the disc wherever it lies; the extent equals
// that of a dense grid of the points the disc shows.
TEST(GisShapeDraw, AHemisphereViewerAboutAnotherCentreTurned) {
  for (const double rotation : {0.0, 0.4}) {
    SCOPED_TRACE(rotation);
    THemisphere h(30, 45, rotation);
    // From 100 to 160 degrees east the square passes the horizon.
    h.Add(gisShapeTypePolygon, {{{100, 0}, {100, 40}, {160, 40}, {160, 0}, {100, 0}}});
    h.d.Render();
    EXPECT_EQ(h.AtDegrees(110, 20), kRed);
    EXPECT_EQ(h.AtDegrees(105, 30), kRed);
    EXPECT_EQ(h.NearCentre(0.4, kRed), 0);
    EXPECT_EQ(h.NearCentre(0.4, kBlue), 0);
    const TGIS_Extent layerExtent{100, 0, 160, 40};
    h.d.layer->SetExtent(layerExtent);
    h.d.layer->RecalcProjectedExtent();
    const TGIS_Extent got = h.d.layer->ProjectedExtent();
    TGIS_Extent want = GisEmptyExtent();
    bool any = false;
    for (int j = 0; j <= 400; ++j)
      for (int i = 0; i <= 400; ++i) {
        const TGIS_Point p{100 + 60.0 * i / 400, 40.0 * j / 400};
        TGIS_Point q;
        if (h.d.layer->PointToViewerOnDisc(p, q) != TGIS_LayerAbstract::TOnDisc::Visible)
          continue;
        want = any ? GisExtentUnion(want, {q.X, q.Y, q.X, q.Y}) : TGIS_Extent{q.X, q.Y, q.X, q.Y};
        any = true;
      }
    ASSERT_TRUE(any);
    EXPECT_NEAR(got.XMin, want.XMin, 0.01 * h.R);
    EXPECT_NEAR(got.YMin, want.YMin, 0.01 * h.R);
    EXPECT_NEAR(got.XMax, want.XMax, 0.01 * h.R);
    EXPECT_NEAR(got.YMax, want.YMax, 0.01 * h.R);
  }
}

// Vertex marks of a shape whose vertices lie on both sides of the horizon
// stand at the shown ones only (a vertex beyond it was marked at the centre).
TEST(GisShapeDraw, AHemisphereViewerMarksOnlyTheVerticesItShows) {
  THemisphere h;
  h.Add(gisShapeTypeArc, {{{30, 0}, {120, 0}, {150, 10}}});
  TGIS_Shape* s = h.d.layer->ShapeAt(0);
  for (const bool numbers : {false, true}) {
    SCOPED_TRACE(numbers);
    h.d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) {
      if (numbers) {
        s->DrawVertexLabels();
      } else {
        s->DrawVertices();
      }
    });
    // The editor's part is part 0: green marks, its vertex 0 red.
    const COLORREF mark = numbers ? kGreen : kYellow;
    EXPECT_EQ(h.At(0.5, 0), numbers ? kRed : kYellow) << "the shown vertex";
    EXPECT_EQ(h.NearCentre(0.3, mark), 0);
    EXPECT_EQ(h.NearCentre(0.3, kRed), 0);
  }
}

namespace {

/// A shape of the hemisphere viewer's cases: its parts in degrees.
struct THemisphereShape {
  TGIS_ShapeType Type;
  std::vector<std::vector<TGIS_Point>> Parts;
};

const THemisphereShape kPointBeyond{gisShapeTypePoint, {{{150, 0}}}};
const THemisphereShape kPointShown{gisShapeTypePoint, {{{30, 0}}}};
const THemisphereShape kLineCrossing{gisShapeTypeArc, {{{60, 10}, {120, 10}}}};
const THemisphereShape kPolygonCrossing{gisShapeTypePolygon,
                                        {{{60, -20}, {60, 20}, {120, 20}, {120, -20}, {60, -20}}}};
const THemisphereShape kPolygonBeyond{gisShapeTypePolygon,
                                      {{{150, -10}, {150, 10}, {170, 10}, {170, -10}, {150, -10}}}};
const THemisphereShape kLineBeyond{gisShapeTypeArc, {{{100, -50}, {150, 0}, {100, 50}}}};

/// Lime pixels within r disc radii of map point (x, y) given in radii.
int LimeNear(THemisphere& h, double x, double y, double r) {
  int n = 0;
  const TPoint c = h.d.viewer->MapToScreen(h.Viewer(x, y));
  const double reach = r * h.R * h.d.viewer->Zoom();
  for (int py = 0; py < h.d.height; ++py)
    for (int px = 0; px < h.d.width; ++px)
      n += std::hypot(px - c.x, py - c.y) < reach && h.d.Pixel(px, py) == kLime;
  return n;
}

} // namespace

// A viewer that shows one hemisphere labels and measures what of a shape it
// shows, where it draws it: no label and an empty extent for a shape wholly
// beyond the horizon, and the label of a shape that crosses it on its shown
// part (a point beyond it stood beside the disc's centre, and drew the label
// and stretched the extent there).
TEST(GisShapeDraw, AHemisphereViewerLabelsAndMeasuresWhatItShows) {
  const double s10 = std::sin(10 * M_PI / 180), c10 = std::cos(10 * M_PI / 180);
  const double s20 = std::sin(20 * M_PI / 180), c20 = std::cos(20 * M_PI / 180);
  const double s60 = std::sin(60 * M_PI / 180);
  const struct {
    const char* Name;
    THemisphereShape Shape;
    bool Hidden;
    TGIS_Point Label;    // radii: where the label stands
    TGIS_Extent Visible; // radii
  } cases[] = {
      {"point beyond the horizon", kPointBeyond, true, {}, {}},
      {"point in view", kPointShown, false, {0.5, 0}, {0.5, 0, 0.5, 0}},
      {"line crossing the horizon",
       kLineCrossing,
       false,
       {(c10 * s60 + c10) / 2, s10},
       {c10 * s60, s10, c10, s10}},
      {"polygon crossing the horizon",
       kPolygonCrossing,
       false,
       {0.93, 0},
       {c20 * s60, -s20, 1, s20}},
      {"polygon wholly beyond the horizon", kPolygonBeyond, true, {}, {}},
      {"line wholly beyond the horizon", kLineBeyond, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THemisphere h;
    h.Add(c.Shape.Type, c.Shape.Parts);
    TGIS_Shape* s = h.d.layer->ShapeAt(0);
    TGIS_ParamsLabel& label = h.d.Style().GetLabel();
    label.SetValue("X");
    label.SetColor(kLime);
    label.SetPattern(bsSolid);
    label.SetOutlineColor(kLime);
    label.SetWidth(-12);
    label.SetHeight(-10);
    label.SetPosition(LabelPositionBit(gisLabelPositionMiddleCenter));
    h.d.RenderWith([&](TGIS_Viewer&, TGIS_GDI&) { s->DrawLabel(); });
    // (The shown point's label stands half a radius from the centre.)
    EXPECT_EQ(h.NearCentre(c.Shape.Parts[0][0].X == 30 ? 0.35 : 0.6, kLime), 0)
        << "no label beside the centre";
    if (c.Hidden) {
      EXPECT_EQ(h.d.Count(kLime), 0);
    } else {
      EXPECT_GT(LimeNear(h, c.Label.X, c.Label.Y, 0.12), 0) << "the label on the shown part";
      EXPECT_EQ(h.d.Count(kLime), LimeNear(h, c.Label.X, c.Label.Y, 0.3)) << "and nowhere else";
    }
    // The extent in viewer units is that of the shown part.
    const TGIS_Extent e = s->GetExtent();
    EXPECT_EQ(GisIsEmptyExtent(e), c.Hidden);
    EXPECT_EQ(GisIsEmptyExtent(s->GetPaintExtentEx()), c.Hidden);
    if (!c.Hidden) {
      EXPECT_NEAR(e.XMin / h.R, c.Visible.XMin, 2e-3);
      EXPECT_NEAR(e.YMin / h.R, c.Visible.YMin, 2e-3);
      EXPECT_NEAR(e.XMax / h.R, c.Visible.XMax, 2e-3);
      EXPECT_NEAR(e.YMax / h.R, c.Visible.YMax, 2e-3);
    }
    // A search of the whole disc finds what it shows only.
    const TGIS_Extent disc{-1.05 * h.R, -1.05 * h.R, 1.05 * h.R, 1.05 * h.R};
    EXPECT_EQ(s->IsInExtent(disc, 0), !c.Hidden);
  }
}

// A viewer that shows one hemisphere locates a shape by what of it it shows,
// where it draws it: nothing at the place beside the centre where a point
// beyond the horizon used to stand, nothing between the centre and a shape
// that crosses the horizon, and the shown part where it is drawn (with the
// part of the shape it comes from).
TEST(GisShapeDraw, AHemisphereViewerLocatesWhatItShowsWhereItIsDrawn) {
  const double s10 = std::sin(10 * M_PI / 180), c10 = std::cos(10 * M_PI / 180);
  const double s60 = std::sin(60 * M_PI / 180);
  const THemisphereShape twoParts{gisShapeTypeArc, {{{150, 0}, {170, 0}}, {{30, 20}, {40, 20}}}};
  const struct {
    const char* Name;
    THemisphereShape Shape;
    bool OldPlace; // at the layer's PointToViewer of `At`
    TGIS_Point At; // radii, or degrees with OldPlace
    bool Found;
    int Part;
  } cases[] = {
      {"point beyond the horizon, at its old place", kPointBeyond, true, {150, 0}, false, -1},
      {"point in view, where drawn", kPointShown, false, {0.5, 0}, true, 0},
      {"line crossing, at its hidden end's old place", kLineCrossing, true, {120, 10}, false, -1},
      {"line crossing, on its drawn part",
       kLineCrossing,
       false,
       {(c10 * s60 + c10) / 2, s10},
       true,
       0},
      {"polygon crossing, between the centre and its drawn part",
       kPolygonCrossing,
       false,
       {0.4, 0},
       false,
       -1},
      {"polygon crossing, inside its drawn part", kPolygonCrossing, false, {0.93, 0}, true, 0},
      {"polygon wholly beyond, at its old place", kPolygonBeyond, true, {160, 0}, false, -1},
      {"polygon wholly beyond, at the centre", kPolygonBeyond, false, {0, 0}, false, -1},
      {"line wholly beyond, at its old place", kLineBeyond, true, {150, 0}, false, -1},
      {"two-part line, its shown second part",
       twoParts,
       false,
       {std::cos(20 * M_PI / 180) * std::sin(35 * M_PI / 180), std::sin(20 * M_PI / 180)},
       true,
       1},
      {"two-part line, its hidden first part's old place", twoParts, true, {160, 0}, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THemisphere h;
    h.Add(c.Shape.Type, c.Shape.Parts);
    TGIS_Shape* s = h.d.layer->ShapeAt(0);
    const TGIS_Point at = c.OldPlace ? h.d.layer->PointToViewer(c.At) : h.Viewer(c.At.X, c.At.Y);
    const double tolerance = 0.02 * h.R;
    EXPECT_EQ(h.d.viewer->Locate(at, tolerance, true), c.Found ? s : nullptr);
    double distance = 0;
    int part = -2;
    TGIS_Point nearest;
    TGIS_Shape* found = h.d.layer->LocateEx(at, tolerance, -1, distance, part, nearest, true);
    EXPECT_EQ(found, c.Found ? s : nullptr);
    if (c.Found) {
      EXPECT_EQ(part, c.Part);
      EXPECT_LE(distance, tolerance);
    }
  }
}

// The rule over random lines and polygons, about random disc centres, with
// the map turned or not: a shape is measured, labelled and found by what of
// it the disc shows. The extent equals that of its shown vertices, of the
// places where it passes the horizon and (polygons) of a dense grid of its
// inside the disc shows; the label stands on the shown part; every shown
// vertex is found where it is drawn; and nothing is found at the place
// beside the centre where a hidden vertex used to stand unless a shown part
// lies there.
TEST(GisShapeDraw, AHemisphereViewerMeasuresLabelsAndLocatesRandomShapes) {
  std::mt19937 rng(20261214);
  const auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(rng);
  };
  using TOnDisc = TGIS_LayerAbstract::TOnDisc;
  // Edges of at most 2 degrees: the drawn chords follow the projected edges.
  const auto densified = [](const std::vector<TGIS_Point>& pts) {
    std::vector<TGIS_Point> out;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const TGIS_Point a = pts[i], b = pts[i + 1];
      const int n = std::max(1, int(std::ceil(std::hypot(b.X - a.X, b.Y - a.Y) / 2)));
      for (int k = 0; k < n; ++k)
        out.push_back({a.X + (b.X - a.X) * k / n, a.Y + (b.Y - a.Y) * k / n});
    }
    out.push_back(pts.back());
    return out;
  };
  const auto inRing = [](const std::vector<TGIS_Point>& ring, const TGIS_Point& p) {
    bool inside = false;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
      const TGIS_Point& v = ring[i];
      const TGIS_Point& w = ring[(i + 1) % n];
      if (!((v.Y <= p.Y && p.Y < w.Y) || (w.Y <= p.Y && p.Y < v.Y))) continue;
      if (p.X < v.X + (w.X - v.X) * (p.Y - v.Y) / (w.Y - v.Y)) inside = !inside;
    }
    return inside;
  };
  int shownCases = 0, hiddenCases = 0, oldPlacesTried = 0;
  for (int round = 0; round < 48; ++round) {
    const bool polygon = round % 2 == 1;
    const double lon0 = uniform(-40, 40), lat0 = uniform(-40, 40);
    const double rotation = round % 4 < 2 ? 0.0 : 0.4;
    std::vector<TGIS_Point> pts;
    if (polygon) {
      const TGIS_Point c{uniform(-150, 150), uniform(-50, 50)};
      std::vector<double> angles;
      for (int k = 0; k < 6; ++k)
        angles.push_back(uniform(0, 2 * M_PI));
      std::sort(angles.begin(), angles.end());
      for (const double a : angles) {
        const double r = uniform(10, 25);
        pts.push_back({c.X + r * std::cos(a), c.Y + r * std::sin(a)});
      }
      pts.push_back(pts.front());
    } else {
      for (int k = 0; k < 4; ++k)
        pts.push_back({uniform(-170, 170), uniform(-75, 75)});
    }
    pts = densified(pts);
    SCOPED_TRACE(Format("round %d: %s about %.1f %.1f turned %.1f",
                        {round, polygon ? "polygon" : "line", lon0, lat0, rotation}));
    THemisphere h(lon0, lat0, rotation);
    h.Add(polygon ? gisShapeTypePolygon : gisShapeTypeArc, {pts});
    TGIS_Shape* s = h.d.layer->ShapeAt(0);
    const TGIS_LayerVector& layer = *h.d.layer;
    TGIS_Point centre;
    double radius = 0;
    ASSERT_TRUE(layer.ViewerHorizon(centre, radius));

    // What the disc shows, found without the code under test.
    std::vector<TGIS_Point> shown;         // viewer units
    std::vector<TGIS_Point> shownVertices; // viewer units, a run per stretch
    std::vector<std::pair<TGIS_Point, TGIS_Point>> chords;
    std::vector<TGIS_Point> hidden; // layer units
    for (std::size_t i = 0; i < pts.size(); ++i) {
      TGIS_Point q;
      const bool on = layer.PointToViewerOnDisc(pts[i], q) == TOnDisc::Visible;
      if (on) {
        shown.push_back(q);
        shownVertices.push_back(q);
      } else {
        hidden.push_back(pts[i]);
      }
      if (i == 0) continue;
      TGIS_Point p;
      const bool before = layer.PointToViewerOnDisc(pts[i - 1], p) == TOnDisc::Visible;
      if (on && before) chords.push_back({p, q});
      if (on == before) continue;
      // Where the edge passes the horizon, by halving.
      TGIS_Point a = on ? pts[i] : pts[i - 1], b = on ? pts[i - 1] : pts[i], ignored;
      for (int k = 0; k < 60; ++k) {
        const TGIS_Point m{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
        if (layer.PointToViewerOnDisc(m, ignored) == TOnDisc::Visible) {
          a = m;
        } else {
          b = m;
        }
      }
      TGIS_Point e;
      layer.PointToViewerOnDisc(a, e);
      shown.push_back(e);
      chords.push_back({on ? e : p, on ? q : e});
    }
    if (polygon) {
      double xmin = 1e9, ymin = 1e9, xmax = -1e9, ymax = -1e9;
      for (const TGIS_Point& p : pts) {
        xmin = std::min(xmin, p.X), xmax = std::max(xmax, p.X);
        ymin = std::min(ymin, p.Y), ymax = std::max(ymax, p.Y);
      }
      for (double y = ymin; y <= ymax; y += 0.5)
        for (double x = xmin; x <= xmax; x += 0.5) {
          TGIS_Point q;
          if (inRing(pts, {x, y}) && layer.PointToViewerOnDisc({x, y}, q) == TOnDisc::Visible)
            shown.push_back(q);
        }
    }
    const auto nearestShown = [&](const TGIS_Point& p) {
      double d = HUGE_VAL;
      for (const TGIS_Point& q : shown)
        d = std::min(d, std::hypot(q.X - p.X, q.Y - p.Y));
      for (const auto& c : chords)
        d = std::min(d, GisPointToSegmentDistance(c.first, c.second, p));
      return d;
    };

    const TGIS_Extent got = s->GetExtent();
    TGIS_Point anchor;
    if (shown.empty()) {
      ++hiddenCases;
      EXPECT_TRUE(GisIsEmptyExtent(got));
      EXPECT_FALSE(s->GetLabelAnchor(anchor));
    } else {
      ++shownCases;
      TGIS_Extent want{shown[0].X, shown[0].Y, shown[0].X, shown[0].Y};
      for (const TGIS_Point& q : shown)
        want = GisExtentUnion(want, {q.X, q.Y, q.X, q.Y});
      const double tolerance = (polygon ? 0.02 : 2e-3) * radius;
      ASSERT_FALSE(GisIsEmptyExtent(got));
      EXPECT_NEAR(got.XMin, want.XMin, tolerance);
      EXPECT_NEAR(got.YMin, want.YMin, tolerance);
      EXPECT_NEAR(got.XMax, want.XMax, tolerance);
      EXPECT_NEAR(got.YMax, want.YMax, tolerance);
      ASSERT_TRUE(s->GetLabelAnchor(anchor));
      EXPECT_LE(std::hypot(anchor.X - centre.X, anchor.Y - centre.Y), radius * (1 + 1e-9));
      EXPECT_LE(nearestShown(anchor), (polygon ? 0.02 : 0.002) * radius) << "the label stands "
                                                                            "on the shown part";
    }
    const double tolerance = 0.01 * radius;
    for (std::size_t i = 0; i < shownVertices.size(); i += 5) {
      const TGIS_Point& q = shownVertices[i];
      if (std::hypot(q.X - centre.X, q.Y - centre.Y) > 0.99 * radius) continue;
      EXPECT_EQ(h.d.viewer->Locate(q, tolerance, true), s) << "a shown vertex where it is drawn";
    }
    for (std::size_t i = 0; i < hidden.size(); i += 5) {
      const TGIS_Point old = layer.PointToViewer(hidden[i]);
      if (nearestShown(old) < 5 * tolerance) continue;
      ++oldPlacesTried;
      EXPECT_EQ(h.d.viewer->Locate(old, tolerance, true), nullptr)
          << "nothing at a hidden vertex's old place";
    }
  }
  // The generator gives both kinds of case.
  EXPECT_GT(shownCases, 10);
  EXPECT_GT(hiddenCases, 0);
  EXPECT_GT(oldPlacesTried, 20);
}

// Snapping in a viewer that shows one hemisphere goes to the vertices and
// sides it shows: a vertex beyond the horizon, which used to stand a few
// metres from the disc's centre, is not snapped to there, nor a side ending
// at it.
TEST(GisShapeDraw, AHemisphereViewerSnapsToTheVerticesItShows) {
  THemisphere h;
  // The shown side runs up from the centre; the hidden vertex stood 2.6 m
  // east of it, and the side to it ran back to the centre.
  h.Add(gisShapeTypeArc, {{{0, 0}, {0, 5}, {150, 0}}});
  TGIS_Editor* editor = h.d.viewer->Editor();
  editor->SetSnapLayer(h.d.layer);
  auto release = ScopeExit([&] { editor->SetSnapLayer(nullptr); });
  const TGIS_Point old = h.d.layer->PointToViewer({150, 0});
  const TGIS_Point shownVertex = h.d.layer->PointToViewer({0, 0});
  ASSERT_GT(std::hypot(old.X - shownVertex.X, old.Y - shownVertex.Y), 1.0);
  ASSERT_LT(std::hypot(old.X - shownVertex.X, old.Y - shownVertex.Y), 0.01 * h.R);
  for (const int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    editor->SetSnapKind(kind);
    // At the hidden vertex's old place: the shown vertex beside it, the
    // nearest point of the shown side too.
    const TGIS_Point got = editor->SnapPoint(old);
    EXPECT_NEAR(got.X, shownVertex.X, 1e-3);
    EXPECT_NEAR(got.Y, shownVertex.Y, 1e-3);
  }
}

// A layer's extent conversion in a viewer that shows one hemisphere gives
// the part of the extent it shows: nothing for a box beyond the horizon
// (its corners stood beside the disc's centre), and the shown part of a box
// that crosses it.
TEST(GisShapeDraw, AHemisphereViewerConvertsExtentsByWhatItShows) {
  const double s10 = std::sin(10 * M_PI / 180);
  const double s20 = std::sin(20 * M_PI / 180), c20 = std::cos(20 * M_PI / 180);
  const double s60 = std::sin(60 * M_PI / 180);
  const struct {
    const char* Name;
    TGIS_Extent Degrees;
    bool Empty;
    TGIS_Extent Radii;
  } cases[] = {
      {"beyond the horizon", {150, -10, 170, 10}, true, {}},
      {"crossing the horizon", {60, -20, 120, 20}, false, {c20 * s60, -s20, 1, s20}},
      {"about the centre", {-10, -10, 10, 10}, false, {-s10, -s10, s10, s10}},
  };
  THemisphere h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TGIS_Extent got = h.d.layer->ExtentToViewer(c.Degrees);
    ASSERT_EQ(GisIsEmptyExtent(got), c.Empty);
    if (c.Empty) continue;
    EXPECT_NEAR(got.XMin / h.R, c.Radii.XMin, 2e-3);
    EXPECT_NEAR(got.YMin / h.R, c.Radii.YMin, 2e-3);
    EXPECT_NEAR(got.XMax / h.R, c.Radii.XMax, 2e-3);
    EXPECT_NEAR(got.YMax / h.R, c.Radii.YMax, 2e-3);
  }
}

namespace {

/// A ring or line in degrees with edges of at most 2 degrees, so that the
/// chords the viewer draws between projected vertices follow the edges.
std::vector<TGIS_Point> EdgesOfTwoDegrees(const std::vector<TGIS_Point>& pts) {
  std::vector<TGIS_Point> out;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const TGIS_Point a = pts[i], b = pts[i + 1];
    const int n = std::max(1, int(std::ceil(std::hypot(b.X - a.X, b.Y - a.Y) / 2)));
    for (int k = 0; k < n; ++k)
      out.push_back({a.X + (b.X - a.X) * k / n, a.Y + (b.Y - a.Y) * k / n});
  }
  out.push_back(pts.back());
  return out;
}

/// Whether p lies within the ring (even-odd).
bool WithinDegrees(const std::vector<TGIS_Point>& ring, const TGIS_Point& p) {
  bool inside = false;
  for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
    const TGIS_Point& v = ring[i];
    const TGIS_Point& w = ring[(i + 1) % n];
    if (!((v.Y <= p.Y && p.Y < w.Y) || (w.Y <= p.Y && p.Y < v.Y))) continue;
    if (p.X < v.X + (w.X - v.X) * (p.Y - v.Y) / (w.Y - v.Y)) inside = !inside;
  }
  return inside;
}

} // namespace

// A ring about the point opposite the disc's centre whose image on the disc
// encloses the rest of the disc: what the viewer shows of it is that rest,
// and it is measured, labelled, found and outlined by that part alone. (Its
// copy held the image and the whole disc as two rings: the pixels were
// right, but its extent was the disc, its label stood on the rim outside
// it, it was found all along the rim and its outline ran round the disc.)
TEST(GisShapeDraw, AHemisphereViewerMeasuresARingAboutTheFarPointByWhatItShows) {
  using TOnDisc = TGIS_LayerAbstract::TOnDisc;
  // About longitude 30 the point opposite the centre is (-150, 0); the
  // horizon runs along longitude -60 at the equator.
  const struct {
    const char* Name;
    std::vector<TGIS_Point> Ring; // degrees
    std::vector<TGIS_Point> Shown; // degrees: inside the ring and in view
  } cases[] = {
      {"a hook reaching into view below the centre (clockwise)",
       {{-179, -30}, {-179, 30}, {-120, 30}, {-120, -20}, {-20, -20}, {-20, -25}, {-120, -25},
        {-120, -30}, {-179, -30}},
       {{-40, -22.5}}},
      {"a wide lune at the rim",
       {{-179, -60}, {-179, 60}, {-20, 60}, {-20, -60}, {-179, -60}},
       {{-40, 0}, {-35, 40}}},
      {"two prongs above and below (counter-clockwise)",
       {{-179, -30}, {-120, -30}, {-120, -25}, {-20, -25}, {-20, -20}, {-120, -20}, {-120, 20},
        {-20, 20}, {-20, 25}, {-120, 25}, {-120, 30}, {-179, 30}, {-179, -30}},
       {{-40, 22.5}, {-40, -22.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THemisphere h(30, 0);
    const std::vector<TGIS_Point> ring = EdgesOfTwoDegrees(c.Ring);
    h.Add(gisShapeTypePolygon, {ring});
    TGIS_Shape* s = h.d.layer->ShapeAt(0);
    const TGIS_LayerVector& layer = *h.d.layer;

    // What the disc shows of the ring, found without the code under test: a
    // dense grid of its inside and its shown vertices.
    TGIS_Extent want = GisEmptyExtent();
    bool any = false;
    const auto grow = [&](const TGIS_Point& p) {
      TGIS_Point q;
      if (layer.PointToViewerOnDisc(p, q) != TOnDisc::Visible) return;
      want = any ? GisExtentUnion(want, {q.X, q.Y, q.X, q.Y}) : TGIS_Extent{q.X, q.Y, q.X, q.Y};
      any = true;
    };
    for (const TGIS_Point& p : ring)
      grow(p);
    for (double y = -60; y <= 60; y += 0.25)
      for (double x = -70; x <= -15; x += 0.25)
        if (WithinDegrees(ring, {x, y})) grow({x, y});
    ASSERT_TRUE(any);

    const TGIS_Extent got = s->GetExtent();
    ASSERT_FALSE(GisIsEmptyExtent(got));
    EXPECT_NEAR(got.XMin, want.XMin, 0.01 * h.R);
    EXPECT_NEAR(got.YMin, want.YMin, 0.01 * h.R);
    EXPECT_NEAR(got.XMax, want.XMax, 0.01 * h.R);
    EXPECT_NEAR(got.YMax, want.YMax, 0.01 * h.R);

    // The label stands on the shown part: inside the ring, in view.
    TGIS_Point anchor;
    ASSERT_TRUE(s->GetLabelAnchor(anchor));
    const TGIS_Point back = layer.PointFromViewer(anchor);
    TGIS_Point ignored;
    EXPECT_TRUE(WithinDegrees(ring, back)) << back.X << ", " << back.Y;
    EXPECT_EQ(layer.PointToViewerOnDisc(back, ignored), TOnDisc::Visible);

    // Drawn where it is shown, and nothing (no outline along the rim
    // either) on the other side of the disc.
    h.d.Render();
    for (const TGIS_Point& p : c.Shown)
      EXPECT_EQ(h.AtDegrees(p.X, p.Y), kRed) << "at " << p.X << ", " << p.Y;
    const TPoint middle = h.d.viewer->MapToScreen(h.Viewer(0, 0));
    int across = 0;
    for (int y = 0; y < h.d.height; ++y)
      for (int x = middle.x; x < h.d.width; ++x)
        across += h.d.Pixel(x, y) == kRed || h.d.Pixel(x, y) == kBlue;
    EXPECT_EQ(across, 0) << "nothing drawn on the right half of the disc";

    // Found on its shown part, not along the rest of the rim.
    const double tolerance = 0.02 * h.R;
    for (const TGIS_Point& p : c.Shown) {
      double distance = 0;
      int part = -2;
      TGIS_Point nearest;
      EXPECT_EQ(h.d.layer->LocateEx(layer.PointToViewer(p), tolerance, -1, distance, part,
                                    nearest, true),
                s);
      EXPECT_EQ(part, 0);
    }
    for (const TGIS_Point& rim : {h.Viewer(0.99, 0), h.Viewer(0, 0.99), h.Viewer(0, -0.99)})
      EXPECT_EQ(h.d.viewer->Locate(rim, tolerance, true), nullptr)
          << "at " << rim.X / h.R << ", " << rim.Y / h.R;
  }
}

// The shape keeps the copy of what such a viewer shows of it while its
// geometry and the viewer's state stay, and makes it again when either
// changes: its extent, label point, in-extent test and drawable copy are
// then those of a copy made afresh. A drawable copy taken before a change
// stays readable after the copy is made again.
TEST(GisShapeDraw, AHemisphereViewerKeepsAShownCopyWhileTheShapeAndTheViewStay) {
  const double degree = M_PI / 180;
  THemisphere h;
  h.Add(gisShapeTypePolygon, {EdgesOfTwoDegrees(kPolygonCrossing.Parts[0])});
  h.Add(gisShapeTypePolygon, {EdgesOfTwoDegrees({{20, 30}, {20, 50}, {110, 50}, {110, 30}, {20, 30}})});
  TGIS_LayerVector& layer = *h.d.layer;
  TGIS_Shape* s = layer.ShapeAt(0);
  TGIS_Viewer& viewer = *h.d.viewer;
  const struct {
    const char* Name;
    std::function<void()> Change;
  } changes[] = {
      {"the viewer's projection set up about another centre",
       [&] {
         TGIS_ProjectionSetUp p = viewer.Projection()->Parameters();
         p.CentralMeridian += 20 * degree;
         viewer.Projection()->SetUp(p);
       }},
      {"the projection's centre written without a set-up",
       [&] { viewer.Projection()->CentralMeridian -= 10 * degree; }},
      {"another projection for the viewer",
       [&] {
         std::unique_ptr<TGIS_ProjectionAbstract> other = viewer.Projection()->CreateCopy();
         TGIS_ProjectionSetUp p = other->Parameters();
         p.OriginLatitude = 30 * degree;
         other->SetUp(p);
         viewer.SetProjection(other.get());
       }},
      {"the map turned", [&] { viewer.SetRotationAngle(0.3); }},
      {"a vertex moved",
       [&] {
         // Onto the disc's middle, well inside what the disc shows (in
         // place: the points keep their block).
         s->SetPoint(0, 1, h.Viewer(0.1, 0.1));
       }},
      {"the geometry of another shape taken",
       [&] { s->Recreate(layer.ShapeAt(1), {}, false, s->Uid(), &layer); }},
      {"the layer's units", [&] { layer.Units().SetType(gisUnitsGrad); }},
  };
  const TGIS_Extent disc{-1.05 * h.R, -1.05 * h.R, 1.05 * h.R, 1.05 * h.R};
  for (const auto& c : changes) {
    SCOPED_TRACE(c.Name);
    const TGIS_Extent before = s->GetExtent();
    ASSERT_FALSE(GisIsEmptyExtent(before));
    // Made once: asked again, the same copy.
    const std::shared_ptr<TGIS_Shape> kept = s->SharedShownCopy();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(s->SharedShownCopy(), kept);
    TGIS_DrawableCopy held = s->GetDrawableCopy(0);
    ASSERT_TRUE(held);
    const TGIS_Point heldFirst = held->GetPoint(0, 0);

    c.Change();
    const std::unique_ptr<TGIS_Shape> fresh = s->CreateShownCopy();
    ASSERT_NE(fresh, nullptr);
    const TGIS_Extent after = s->GetExtent();
    EXPECT_TRUE(GisIsSameExtent(after, fresh->GetExtent()));
    EXPECT_FALSE(GisIsSameExtent(after, before)) << "the change moves the shown part";
    EXPECT_NE(s->SharedShownCopy(), kept);
    TGIS_Point anchor;
    ASSERT_TRUE(s->GetLabelAnchor(anchor));
    const TGIS_Point label = fresh->GetLabelPoint();
    EXPECT_EQ(anchor.X, label.X);
    EXPECT_EQ(anchor.Y, label.Y);
    EXPECT_EQ(s->IsInExtent(disc, 0), fresh->IsInExtent(disc, 0));
    TGIS_DrawableCopy drawn = s->GetDrawableCopy(0);
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->GetNumPoints(), fresh->GetNumPoints());
    for (int i = 0; i < fresh->GetPartSize(0); ++i) {
      EXPECT_EQ(drawn->GetPoint(0, i).X, fresh->GetPoint(0, i).X);
      EXPECT_EQ(drawn->GetPoint(0, i).Y, fresh->GetPoint(0, i).Y);
    }
    // The copy drawn from before the change is still there to read.
    EXPECT_EQ(held->GetPoint(0, 0).X, heldFirst.X);
    EXPECT_EQ(held->GetPoint(0, 0).Y, heldFirst.Y);
  }
}
