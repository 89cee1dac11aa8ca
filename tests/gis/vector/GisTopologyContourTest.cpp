// Contours: building (thinning, dropped rings), the point tests and the
// snap of a point onto a line, writing back into shapes.
#include <gtest/gtest.h>

#include "tests/gis/vector/TopologyTestSupport.h"

using namespace topotest;

namespace {

TEST(TopologyContour, VerticesCloserThanTheToleranceGo) {
  // One ring of vertices all within 0.9 t of each other, one clean square.
  const auto shape = Polygon({{{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, Square(5, 5, 2)});
  const auto c = T_Contour::CreateFromPolygon(*shape, 1, false);
  ASSERT_EQ(c->Parts.size(), 1u);
  EXPECT_EQ(c->VertexCount(), 4);
  EXPECT_LT(c->Parts[0].Area, 0) << "a clockwise ring keeps a negative doubled area";
  EXPECT_DOUBLE_EQ(c->Parts[0].Area, -8);
  const auto tiny = Polygon({{{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}});
  EXPECT_TRUE(T_Contour::CreateFromPolygon(*tiny, 1, false)->IsEmpty());
  // Lines keep their last vertex; a chain left with one vertex goes.
  const auto line = Line({{{0, 0}, {0.5, 0}, {3, 0}}, {{9, 9}, {9.1, 9}}});
  const auto l = T_Contour::CreateFromLine(*line, 1);
  ASSERT_EQ(l->Parts.size(), 1u);
  EXPECT_EQ(l->Parts[0].Points.size(), 2u);
}

// Thinning keeps a vertex exactly when its distance to the last kept one,
// as GisPointDistance computes it, reaches 0.9 x t: also for gaps a few units
// in the last place from that, in every direction and at many scales.
TEST(TopologyContour, ThinningTiesFollowTheComputedDistance) {
  int kept = 0, dropped = 0, exactTies = 0;
  for (const double t : {1.0, 0.1, 1.0 / 3, 7e-9, 123.456, 2.5e6}) {
    const double gap = 0.9 * t;
    for (const TGIS_Point a : {TGIS_Point{0, 0}, TGIS_Point{5e5 + 0.1, 5e6 + 0.3}}) {
      for (int k = 0; k < 16; ++k) {
        const double angle = k * 0.4;
        TGIS_Point b{a.X + gap * std::cos(angle), a.Y + gap * std::sin(angle)};
        // The computed gap at, just below and just above the threshold.
        for (int step = -3; step <= 3; ++step) {
          TGIS_Point c = b;
          for (int i = 0; i < std::abs(step); ++i)
            c.X = std::nextafter(c.X, (step > 0) == (c.X > a.X) ? HUGE_VAL : -HUGE_VAL);
          const double d = GisPointDistance(a, c);
          const bool keep = d >= gap;
          exactTies += d == gap ? 1 : 0;
          (keep ? kept : dropped) += 1;
          const TGIS_Point far{a.X + 10 * t, a.Y - 10 * t};
          const auto line = Line({{a, c, far}});
          const auto contour = T_Contour::CreateFromLine(*line, t);
          ASSERT_EQ(contour->Parts.size(), 1u);
          EXPECT_EQ(contour->Parts[0].Points.size(), keep ? 3u : 2u)
              << "t " << t << " angle " << angle << " step " << step;
          // Rings thin the same way.
          const TGIS_Point side{a.X - 10 * t, a.Y - 10 * t};
          const auto ring = Polygon({{a, c, far, side}});
          const auto polygon = T_Contour::CreateFromPolygon(*ring, t, false);
          ASSERT_EQ(polygon->Parts.size(), 1u);
          EXPECT_EQ(polygon->Parts[0].Points.size(), keep ? 4u : 3u)
              << "t " << t << " angle " << angle << " step " << step;
        }
      }
    }
  }
  // The table reaches both answers and the exact ties themselves.
  EXPECT_GT(kept, 100);
  EXPECT_GT(dropped, 100);
  EXPECT_GT(exactTies, 10);
}

TEST(TopologyContour, PointTestsAreHalfOpen) {
  const auto shape = Polygon({Square(0, 0, 2), Reversed(Square(0.5, 0.5, 1))});
  const auto c = T_Contour::CreateFromPolygon(*shape, 1e-9, false);
  struct TCase {
    TGIS_Point P;
    bool Inside, OnBoundary;
  };
  const TCase cases[] = {
      {{0.25, 0.25}, true, false}, {{1, 1}, false, false},  {{1, 0}, true, true},
      {{1, 2}, false, true},       {{3, 1}, false, false},  {{0.5, 1}, false, true},
      {{1.25, 0.5}, false, true}, // on the bottom edge of the hole: in the hole
  };
  for (const TCase& t : cases) {
    EXPECT_EQ(c->PointInContour(t.P), t.Inside) << t.P.X << " " << t.P.Y;
    EXPECT_EQ(c->PointOnBoundary(t.P), t.OnBoundary) << t.P.X << " " << t.P.Y;
  }
  EXPECT_TRUE(c->PointInContour({1, 1}, 0)) << "the outer ring alone";
}

TEST(TopologyContour, SnapVertexMovesOntoTheNearestEdge) {
  const auto line = Line({{{0, 0}, {10, 0}}});
  const auto c = T_Contour::CreateFromLine(*line, 1e-9);
  TGIS_Point w{};
  EXPECT_TRUE(c->SnapVertex({4, 0.5}, w, 1));
  EXPECT_EQ(w.X, 4);
  EXPECT_EQ(w.Y, 0);
  w = {4, 0.5};
  EXPECT_FALSE(c->SnapVertex({4, 0.5}, w, 0.4));
  EXPECT_EQ(w.Y, 0.5) << "left where it was";
  EXPECT_TRUE(c->SnapVertex({10, 0}, w, 0.4));
  EXPECT_EQ(w.X, 10);
}

TEST(TopologyContour, WriteToShapeRingsAndFixedFlag) {
  const auto shape = Polygon({Square(0, 0, 2), Reversed(Square(0.5, 0.5, 1))});
  const auto c = T_Contour::CreateFromPolygon(*shape, 1e-9, false);
  TGIS_ShapePolygon out;
  c->WriteToShape(out);
  EXPECT_TRUE(out.IsFixed());
  const auto parts = PartsOf(out);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].size(), 5u) << "rings are stored closed";
  EXPECT_NEAR(AreaOf(&out), 3, 1e-12);
  // A contour without vertices leaves the shape alone.
  T_Contour empty;
  empty.WriteToShape(out);
  EXPECT_EQ(PartsOf(out).size(), 2u);
}

} // namespace
