// Relate: named cases against the matrices GEOS gives (endpoint boundary
// rule), each also swapped, prepared and moved far from the origin; the
// pattern language; prepared shapes that stay as built.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "gis/vector/GisLayerVector.h"
#include "gis/viewer/GisViewer.h"
#include "tests/gis/vector/TopologyTestSupport.h"

using namespace topotest;

namespace {

enum class TKind { Polygon, Line, Points };

struct TGeom {
  TKind Kind;
  std::vector<TRing> Parts;
};

std::unique_ptr<TGIS_Shape> Make(const TGeom& g, const TPlacement& at) {
  const std::vector<TRing> parts = at.Apply(g.Parts);
  switch (g.Kind) {
  case TKind::Polygon:
    return Polygon(parts);
  case TKind::Line:
    return Line(parts);
  case TKind::Points:
    return Points(parts[0]);
  }
  return nullptr;
}

TGeom Poly(std::vector<TRing> rings) {
  return {TKind::Polygon, std::move(rings)};
}
TGeom Ln(std::vector<TRing> parts) {
  return {TKind::Line, std::move(parts)};
}
TGeom Pts(TRing points) {
  return {TKind::Points, {std::move(points)}};
}

struct TRelateCase {
  const char* Name;
  TGeom A, B;
  const char* Matrix; // as GEOS answers
};

std::vector<TRelateCase> RelateCases() {
  const TRing big = Square(0, 0, 10), small = Square(2, 2, 3);
  return {
      {"small in big", Poly({small}), Poly({big}), "2FF1FF212"},
      {"big with small", Poly({big}), Poly({small}), "212FF1FF2"},
      {"disjoint", Poly({Square(0, 0, 1)}), Poly({Square(5, 5, 1)}), "FF2FF1212"},
      {"shared side", Poly({Square(0, 0, 1)}), Poly({Square(1, 0, 1)}), "FF2F11212"},
      {"identical", Poly({big}), Poly({Reversed(big)}), "2FFF1FFF2"},
      {"overlap", Poly({Square(0, 0, 2)}), Poly({Square(1, 1, 2)}), "212101212"},
      {"vertex touches side", Poly({Square(0, 0, 2)}), Poly({{{2, 1}, {3, 2}, {3, 0}}}),
       "FF2F01212"},
      {"lake fills hole", Poly({Reversed(small)}), Poly({big, Reversed(small)}), "FF2F1F212"},
      {"line crosses polygon", Ln({{{-1, 1}, {3, 1}}}), Poly({Square(0, 0, 2)}), "101FF0212"},
      {"line inside polygon", Ln({{{0.5, 1}, {1.5, 1}}}), Poly({Square(0, 0, 2)}), "1FF0FF212"},
      {"line on side", Ln({{{0, 0.5}, {0, 1.5}}}), Poly({Square(0, 0, 2)}), "F1FF0F212"},
      {"line ends on side", Ln({{{-1, 1}, {0, 1}}}), Poly({Square(0, 0, 2)}), "FF1F00212"},
      {"lines cross", Ln({{{0, 0}, {2, 2}}}), Ln({{{0, 2}, {2, 0}}}), "0F1FF0102"},
      {"lines overlap", Ln({{{0, 0}, {2, 0}}}), Ln({{{1, 0}, {3, 0}}}), "1010F0102"},
      {"lines share end", Ln({{{0, 0}, {1, 0}}}), Ln({{{1, 0}, {1, 1}}}), "FF1F00102"},
      {"T-junction", Ln({{{0, 0}, {2, 0}}}), Ln({{{1, 0}, {1, 1}}}), "F01FF0102"},
      {"line inside line", Ln({{{1, 0}, {2, 0}}}), Ln({{{0, 0}, {3, 0}}}), "1FF0FF102"},
      {"point on boundary", Pts({{0, 1}}), Poly({Square(0, 0, 2)}), "F0FFFF212"},
      {"point in hole", Pts({{3, 3}}), Poly({big, Reversed(small)}), "FF0FFF212"},
      {"point at line end", Pts({{2, 0}}), Ln({{{0, 0}, {2, 0}}}), "F0FFFF102"},
      {"point mid-line", Pts({{1, 0}}), Ln({{{0, 0}, {2, 0}}}), "0FFFFF102"},
      {"multipoint on both ends", Pts({{0, 0}, {2, 0}}), Ln({{{0, 0}, {2, 0}}}), "F0FFFF1F2"},
      {"polygon with inner point", Poly({Square(0, 0, 2)}), Pts({{1, 1}}), "0F2FF1FF2"},
      {"point at closed line start", Pts({{0, 0}}), Ln({{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}),
       "F0FFFF1F2"},
      {"points and points", Pts({{0, 0}, {1, 1}}), Pts({{1, 1}, {2, 2}}), "0F0FFF0F2"},
  };
}

/// Cases whose matrix is the point-set answer where not every GEOS release
/// gives it.
std::vector<TRelateCase> PointSetCases() {
  return {
      // A line that doubles back ends on the square's side and below it,
      // whether or not the turn-back passes a vertex at its end.
      {"line doubling back", Ln({{{14, 9}, {14, 14}, {14, 10}}}), Poly({Square(10, 10, 10)}),
       "1F1F00212"},
      {"line doubling back over a vertex", Ln({{{14, 9}, {14, 10}, {14, 14}, {14, 10}}}),
       Poly({Square(10, 10, 10)}), "1F1F00212"},
  };
}

class RelateTable : public ::testing::TestWithParam<TPlacement> {};

TEST_P(RelateTable, EveryPositionAsGeosAnswers) {
  std::vector<TRelateCase> cases = RelateCases();
  for (TRelateCase& c : PointSetCases())
    cases.push_back(std::move(c));
  for (const TRelateCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto a = Make(c.A, GetParam());
    const auto b = Make(c.B, GetParam());
    TGIS_Topology topology;
    T_RelateMatrix m;
    ASSERT_TRUE(topology.RelateMatrix(a.get(), b.get(), m));
    EXPECT_EQ(m.ToString(), c.Matrix);
    ASSERT_TRUE(topology.RelateMatrix(b.get(), a.get(), m));
    EXPECT_EQ(m.Transposed().ToString(), c.Matrix);
    // The full matrix as a pattern, and swapped with the transposed pattern.
    EXPECT_TRUE(topology.Relate(a.get(), b.get(), c.Matrix));
    EXPECT_TRUE(topology.Relate(b.get(), a.get(), TGIS_Topology::TransposePattern(c.Matrix)));
    // Prepared, either operand.
    TGIS_Topology prepared;
    prepared.SetPreparedShape(b.get());
    EXPECT_TRUE(prepared.Relate(a.get(), b.get(), c.Matrix));
    EXPECT_TRUE(prepared.Relate(a.get(), b.get(), c.Matrix));
    prepared.SetPreparedShape(a.get());
    EXPECT_TRUE(prepared.Relate(a.get(), b.get(), c.Matrix));
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, RelateTable,
                         ::testing::Values(TPlacement{0, 0, 0}, TPlacement{0.3, 5e5, 5e6},
                                           TPlacement{-1.1, 1e7, -1e7}));

TEST(Relate, NamedMatricesAreWhatGeosAnswers) {
  // The table above is GEOS's own answer; this keeps it honest.
  std::vector<std::string> requests;
  const auto cases = RelateCases();
  for (const TRelateCase& c : cases) {
    const auto a = Make(c.A, {}), b = Make(c.B, {});
    requests.push_back("relate " + Hex(a.get()) + " " + Hex(b.get()));
  }
  const auto answers = AskGeos(requests);
  ASSERT_EQ(answers.size(), cases.size()) << "the GEOS oracle (python3-shapely) did not answer";
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(answers[i], cases[i].Matrix) << cases[i].Name;
}

TEST(Relate, PatternLanguage) {
  const auto inner = Polygon({Square(2, 2, 3)}), outer = Polygon({Square(0, 0, 10)});
  const auto far = Polygon({Square(20, 20, 1)}), next = Polygon({Square(10, 0, 10)});
  TGIS_Topology t;
  struct TCase {
    TGIS_Shape* A;
    TGIS_Shape* B;
    const char* Pattern;
    bool Expected;
  };
  const TCase cases[] = {
      {inner.get(), outer.get(), "**F", true},
      {inner.get(), outer.get(), "T", true},
      {outer.get(), inner.get(), "**F", false},
      {inner.get(), far.get(), "T", false},
      {inner.get(), far.get(), "F", true},
      {inner.get(), far.get(), "FF*FF****", true},
      {outer.get(), next.get(), "F***T****", true},
      {outer.get(), next.get(), "f***1", true},
      {outer.get(), next.get(), "F***0", false},
      {inner.get(), outer.get(), "", true},
      {inner.get(), outer.get(), "2FF1FF212xyz", true},
      {inner.get(), outer.get(), "1", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(t.Relate(c.A, c.B, c.Pattern), c.Expected) << c.Pattern;
}

TEST(Relate, TransposePattern) {
  const std::pair<const char*, const char*> cases[] = {
      {"**F", "******F"}, {"T*F**F***", "T*****FF"},  {"*********", ""},
      {"", ""},           {"012345678", "036147258"}, {"FF*FF", "FF*FF"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(TGIS_Topology::TransposePattern(in), out);
}

TEST(Relate, NoGeometryKindOrEmptyShapeIsNeverRelated) {
  TGIS_Topology t;
  const auto square = Polygon({Square(0, 0, 1)});
  TGIS_ShapePolygon empty;
  EXPECT_FALSE(t.Relate(square.get(), &empty, "F"));
  // An empty pattern asks nothing of shapes with geometry kinds.
  EXPECT_TRUE(t.Relate(&empty, square.get(), ""));
  EXPECT_FALSE(t.Relate(&empty, square.get(), "*"));
  // Only vertices closer than the tolerance: no contour vertices, so no
  // relation at all.
  const auto flat = Polygon({{{0, 0}, {1e-20, 0}, {0, 1e-20}, {1e-20, 1e-20}}});
  EXPECT_FALSE(t.Relate(square.get(), flat.get(), "F"));
  EXPECT_FALSE(t.Relate(square.get(), nullptr, ""));
}

TEST(Relate, PolygonWithPointNeverLiesWithin) {
  TGIS_Topology t;
  const auto square = Polygon({Square(0, 0, 2)});
  const auto p = Points({{1, 1}});
  EXPECT_FALSE(t.Relate(square.get(), p.get(), "**F"));
  EXPECT_TRUE(t.Relate(p.get(), square.get(), "**F"));
}

// A prepared shape answers like an unprepared one in any candidate order,
// and its contour is the same after every candidate.
TEST(Relate, PreparedShapeStaysAsBuiltAndOrderDoesNotMatter) {
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<TGIS_Shape>> prepares;
  prepares.push_back(Polygon(StarWithHoles(rng, {0, 0}, 100)));
  TRing zigzag;
  for (int i = 0; i <= 60; ++i)
    zigzag.push_back({-100 + i * 200.0 / 60, i % 2 == 0 ? -40.0 : 40.0});
  prepares.push_back(Line({zigzag}));
  std::vector<std::unique_ptr<TGIS_Shape>> candidates;
  std::uniform_real_distribution<double> pos(-120, 120), size(1, 30);
  for (int i = 0; i < 10000; ++i) {
    const TGIS_Point c{pos(rng), pos(rng)};
    if (i % 3 == 0) candidates.push_back(Points({c}));
    if (i % 3 == 1)
      candidates.push_back(Line({{c, {c.X + size(rng), c.Y - size(rng)}, {c.X + 5, c.Y + 9}}}));
    if (i % 3 == 2) candidates.push_back(Polygon({Star(rng, c, 8, 1, size(rng))}));
  }
  for (const auto& big : prepares) {
    SCOPED_TRACE(big->ShapeType() == gisShapeTypeArc ? "prepared line" : "prepared polygon");
    TGIS_Topology plain, prepared, shuffled;
    prepared.SetPreparedShape(big.get());
    shuffled.SetPreparedShape(big.get());
    std::vector<std::string> first(candidates.size()), second(candidates.size());
    int built = -1;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      T_RelateMatrix expected, got;
      ASSERT_TRUE(plain.RelateMatrix(big.get(), candidates[i].get(), expected));
      ASSERT_TRUE(prepared.RelateMatrix(big.get(), candidates[i].get(), got));
      EXPECT_EQ(got.ToString(), expected.ToString()) << i;
      EXPECT_EQ(prepared.Relate(big.get(), candidates[i].get(), "T*F**F***"),
                expected.Matches("T*F**F***"));
      first[i] = expected.ToString();
      if (built < 0) built = prepared.PreparedVertexCount();
      EXPECT_EQ(prepared.PreparedVertexCount(), built);
    }
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t i : order) {
      T_RelateMatrix m;
      ASSERT_TRUE(shuffled.RelateMatrix(candidates[i].get(), big.get(), m));
      second[i] = m.Transposed().ToString();
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(shuffled.PreparedVertexCount(), built);
    // And the matrices are GEOS's.
    std::vector<std::string> requests;
    for (const auto& c : candidates)
      requests.push_back("relate " + Hex(big.get()) + " " + Hex(c.get()));
    const auto answers = AskGeos(requests);
    ASSERT_EQ(answers.size(), requests.size()) << "the GEOS oracle did not answer";
    for (std::size_t i = 0; i < answers.size(); ++i)
      EXPECT_EQ(first[i], answers[i]) << "candidate " << i << " " << Hex(candidates[i].get());
  }
}

// One topology object rebuilds its operands' contours in place, relation
// after relation: shapes of more parts, fewer parts, other kinds and holes in
// turn answer as they do on an object of their own.
TEST(Relate, ContoursRebuiltInPlaceForgetThePreviousShape) {
  std::mt19937 rng(31);
  std::vector<std::unique_ptr<TGIS_Shape>> shapes;
  shapes.push_back(Polygon(StarWithHoles(rng, {0, 0}, 20)));
  shapes.push_back(Line({{{-30, -5}, {30, 5}}, {{-5, 30}, {5, -30}, {8, -31}}}));
  shapes.push_back(Polygon({Square(-3, -3, 6)}));
  shapes.push_back(Polygon({Square(40, 40, 2), Square(-50, 45, 3)}));
  shapes.push_back(Line({{{-25, 0}, {25, 0}}}));
  shapes.push_back(Polygon({Star(rng, {2, 1}, 9, 4, 15)}));
  shapes.push_back(Points({{0, 0}, {1, 1}}));
  // Far out and far below the tolerance there: its contour is empty.
  shapes.push_back(Polygon({Square(1e6, 1e6, 1e-9)}));
  const auto prepared = Polygon({Star(rng, {0, 0}, 40, 10, 25)});
  TGIS_Topology shared, sharedPrepared;
  sharedPrepared.SetPreparedShape(prepared.get());
  for (int round = 0; round < 2; ++round) {
    for (const auto& a : shapes) {
      for (TGIS_Shape* other :
           {shapes[0].get(), shapes[1].get(), shapes[3].get(), prepared.get()}) {
        TGIS_Topology alone;
        T_RelateMatrix expected;
        const bool related = alone.RelateMatrix(a.get(), other, expected);
        for (TGIS_Topology* t : {&shared, &sharedPrepared}) {
          T_RelateMatrix got;
          ASSERT_EQ(t->RelateMatrix(a.get(), other, got), related) << round << " " << Hex(a.get());
          if (related) {
            EXPECT_EQ(got.ToString(), expected.ToString()) << round << " " << Hex(a.get());
          }
        }
      }
    }
  }
}

// A pattern is answered as soon as the facts gathered so far settle it; the
// answer is always the full matrix's. Random pairs of every kind (on a
// coarse grid, so that sides and vertices are shared), both orders, plain
// and with either operand prepared, against a table of patterns that
// settle early to true, to false, or only at the end.
TEST(Relate, PatternAnswerIsTheFullMatrixAnswer) {
  const char* const patterns[] = {"T",         "F",  "**F",  "T*F**F***", "FF*FF****", "F***T****",
                                  "T*T***T**", "2",  "1",    "0********", "*1",        "1*2",
                                  "******F",   "*T", "***T", "T*****FF*", "FF2FF1212", "212101212",
                                  "2FF1FF212", "**", "t**f", "T********x"};
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> pos(-12, 12), size(2, 14);
  std::uniform_int_distribution<int> kind(0, 3);
  const auto shape = [&](int k) -> std::unique_ptr<TGIS_Shape> {
    const TGIS_Point c{std::round(pos(rng)), std::round(pos(rng))};
    switch (k) {
    case 0:
      return Polygon({Star(rng, c, 7, 0.4 * size(rng), size(rng), 1)});
    case 1:
      return Polygon(StarWithHoles(rng, c, size(rng), 1));
    case 2: {
      TRing chain{c};
      for (int i = 0; i < 5; ++i)
        chain.push_back(
            {std::round(chain.back().X + pos(rng) / 2), std::round(chain.back().Y + pos(rng) / 2)});
      return Line({chain});
    }
    default: {
      TRing points;
      for (int i = 0; i < 1 + static_cast<int>(rng() % 3); ++i)
        points.push_back({std::round(c.X + pos(rng) / 3), std::round(c.Y + pos(rng) / 3)});
      return Points(points);
    }
    }
  };
  int settledTrue = 0, answeredFalse = 0;
  for (int pair = 0; pair < 400; ++pair) {
    const auto a = shape(kind(rng)), b = shape(kind(rng));
    for (int prepare = 0; prepare < 3; ++prepare) {
      TGIS_Topology t;
      if (prepare == 1) t.SetPreparedShape(a.get());
      if (prepare == 2) t.SetPreparedShape(b.get());
      for (const auto& [x, y] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
        T_RelateMatrix full;
        ASSERT_TRUE(t.RelateMatrix(x, y, full)) << pair;
        for (const char* p : patterns) {
          const bool got = t.Relate(x, y, p);
          EXPECT_EQ(got, full.Matches(p))
              << "pair " << pair << " prepared " << prepare << " pattern " << p << " matrix "
              << full.ToString() << "\n"
              << Hex(x) << "\n"
              << Hex(y);
          (got ? settledTrue : answeredFalse) += 1;
        }
      }
    }
  }
  // Both answers occur often enough for the table to mean something.
  EXPECT_GT(settledTrue, 5000);
  EXPECT_GT(answeredFalse, 5000);
}

// The point raster of a prepared polygon answers as the exact test does,
// also for points a fraction of a pixel from the edges.
TEST(Relate, RasterAgreesWithExactTest) {
  // The raster is sized to the edge count and the boundary's length: a few
  // edges (the smallest raster), a thousand, many on a smooth outline (the
  // largest), many on a jagged one (a smaller raster); each with holes.
  struct TCase {
    const char* Name;
    int Vertices;   // of an added outer star; 0: none
    double Inner;   // its inner radius (the outer one is 1000)
    int Min, Max;   // cells a side
  };
  const TCase cases[] = {{"few edges", 0, 0, T_Contour::RasterMinSize, 64},
                         {"a thousand edges", 1000, 900, 128, 8 * 33},
                         {"many edges, smooth", 5000, 995, T_Contour::RasterMaxSize,
                          T_Contour::RasterMaxSize},
                         {"many edges, jagged", 5000, 700, 64, 256}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::mt19937 rng(11);
    auto rings = StarWithHoles(rng, {5e5, 5e6}, 1000);
    if (c.Vertices > 0) rings[0] = Star(rng, {5e5, 5e6}, c.Vertices, c.Inner, 1000);
    const auto shape = Polygon(rings);
    const auto withRaster = T_Contour::CreateFromPolygon(*shape, 1e-9, true);
    const auto exact = T_Contour::CreateFromPolygon(*shape, 1e-9, false);
    ASSERT_TRUE(withRaster->HasRaster());
    EXPECT_GE(withRaster->RasterSize(), c.Min);
    EXPECT_LE(withRaster->RasterSize(), c.Max);
    const TGIS_Extent e = exact->Extent;
    const double pixel =
        (e.XMax - e.XMin) / (withRaster->RasterSize() - 2 * T_Contour::RasterMargin - 1);
    std::uniform_real_distribution<double> x(e.XMin - 10, e.XMax + 10),
        y(e.YMin - 10, e.YMax + 10);
    std::uniform_int_distribution<int> vertex(0, static_cast<int>(exact->Parts[0].Points.size()) - 1);
    const double offsets[] = {-1, -0.5, 0.5, 1};
    int mismatches = 0, known = 0;
    for (int i = 0; i < 100000; ++i) {
      TGIS_Point p{x(rng), y(rng)};
      if (i % 2 == 1) {
        // Near a vertex of the outer ring, a pixel fraction away.
        const TGIS_Point v = exact->Parts[0].Points[static_cast<std::size_t>(vertex(rng))];
        p = {v.X + offsets[i % 4] * pixel, v.Y + offsets[(i / 4) % 4] * pixel};
      }
      if (withRaster->PointInContour(p) != exact->PointInContour(p)) ++mismatches;
      if (withRaster->RasterSide(p) >= 0) ++known;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(known, 20000) << "the raster answers most random points itself";
  }
}

// A contour rebuilt in place keeps the storage of its raster and tables
// from one shape to the next (a large raster, then smaller ones, then a
// large one again): every answer is the one of a contour built afresh, and
// so is every relation of a topology object that prepares shape after shape.
TEST(Relate, RastersRebuiltInPlaceAnswerAsFreshOnes) {
  std::mt19937 rng(23);
  std::vector<std::unique_ptr<TGIS_Shape>> shapes;
  shapes.push_back(Polygon({Star(rng, {0, 0}, 3000, 995, 1000)}));
  shapes.push_back(Polygon({Star(rng, {100, -50}, 12, 200, 600)}));
  shapes.push_back(Polygon(StarWithHoles(rng, {-40, 30}, 300)));
  shapes.push_back(Polygon({Star(rng, {0, 0}, 1500, 700, 1000)}));
  std::uniform_real_distribution<double> at(-1100, 1100), size(1, 80);
  std::vector<TGIS_Point> points;
  std::vector<TGIS_Extent> boxes;
  std::vector<std::unique_ptr<TGIS_Shape>> candidates;
  for (int i = 0; i < 60; ++i) {
    const TGIS_Point p{at(rng), at(rng)};
    const double d = size(rng);
    points.push_back(p);
    boxes.push_back({p.X, p.Y, p.X + d, p.Y + d});
    candidates.push_back(i % 2 == 0 ? Points({p}) : Polygon({Star(rng, p, 8, d / 4, d)}));
  }
  T_Contour reused;
  TGIS_Topology preparing;
  std::vector<std::vector<bool>> expected(shapes.size());
  for (int round = 0; round < 2; ++round) {
    for (std::size_t s = 0; s < shapes.size(); ++s) {
      const auto& shape = shapes[s];
      SCOPED_TRACE(Hex(shape.get()).substr(0, 40));
      reused.AssignPolygon(*shape, 1e-9);
      reused.BuildRaster();
      const auto fresh = T_Contour::CreateFromPolygon(*shape, 1e-9, true);
      ASSERT_EQ(reused.RasterSize(), fresh->RasterSize());
      int differing = 0;
      for (std::size_t i = 0; i < points.size(); ++i) {
        differing += reused.RasterSide(points[i]) != fresh->RasterSide(points[i]);
        differing += reused.RasterRegion(boxes[i]) != fresh->RasterRegion(boxes[i]);
        differing += reused.PointInContour(points[i]) != fresh->PointInContour(points[i]);
      }
      EXPECT_EQ(differing, 0);
      preparing.SetPreparedShape(shape.get());
      int wrong = 0;
      std::size_t k = 0;
      for (const auto& c : candidates) {
        for (const char* pattern : {"T********", "T*F**F***", "FF*FF****"}) {
          if (round == 0) {
            TGIS_Topology alone;
            expected[s].push_back(alone.Relate(c.get(), shape.get(), pattern));
          }
          wrong += preparing.Relate(c.get(), shape.get(), pattern) != expected[s][k++];
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// A vertex half a merge radius from a side is a point of that side; at one
// and a half it is apart.
TEST(Relate, AVertexWithinTheMergeRadiusOfASideLiesOnIt) {
  for (const TPlacement& at : {TPlacement{0, 0, 0}, TPlacement{0, 5e5, 5e6}}) {
    const auto a = Polygon(at.Apply(std::vector<TRing>{Square(0, 0, 10)}));
    const auto touching = Polygon(at.Apply(std::vector<TRing>{{{10, 5}, {15, 8}, {15, 2}}}));
    TGIS_Topology t;
    T_RelateMatrix m;
    ASSERT_TRUE(t.RelateMatrix(a.get(), touching.get(), m));
    const double r = t.MergeRadius();
    for (const auto& [offset, matrix] :
         {std::pair{0.5, "FF2F01212"}, std::pair{1.5, "FF2FF1212"}}) {
      const TGIS_Point v = at.Apply(TGIS_Point{10, 5});
      const auto b = Polygon(
          {{{v.X + offset * r, v.Y}, at.Apply(TGIS_Point{15, 8}), at.Apply(TGIS_Point{15, 2})}});
      ASSERT_TRUE(t.RelateMatrix(a.get(), b.get(), m));
      EXPECT_EQ(m.ToString(), matrix) << offset << " R from the side, R = " << r;
    }
  }
}

// A box the raster calls wholly inside or wholly outside meets no edge, and
// its centre answers the same by the exact test; most boxes away from the
// boundary get an answer.
/// Whether the segment ab passes through the box (clipping its parameter).
bool SegmentMeetsBox(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Extent& box) {
  double t0 = 0, t1 = 1;
  const double d[2] = {b.X - a.X, b.Y - a.Y};
  const double lo[2] = {box.XMin - a.X, box.YMin - a.Y}, hi[2] = {box.XMax - a.X, box.YMax - a.Y};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (lo[k] > 0 || hi[k] < 0) return false;
      continue;
    }
    double u = lo[k] / d[k], v = hi[k] / d[k];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
  }
  return t0 <= t1;
}

TEST(Relate, RasterRegionsOfBoxes) {
  std::mt19937 rng(13);
  const auto shape = Polygon(StarWithHoles(rng, {5e5, 5e6}, 1000));
  const auto c = T_Contour::CreateFromPolygon(*shape, 1e-9, true);
  const auto exact = T_Contour::CreateFromPolygon(*shape, 1e-9, false);
  const TGIS_Extent e = c->Extent;
  std::uniform_real_distribution<double> x(e.XMin - 300, e.XMax + 300),
      y(e.YMin - 300, e.YMax + 300), size(0.1, 150);
  int known = 0;
  for (int i = 0; i < 20000; ++i) {
    const TGIS_Point p{x(rng), y(rng)};
    const double w = size(rng), h = size(rng);
    const TGIS_Extent box{p.X, p.Y, p.X + w, p.Y + h};
    const int region = c->RasterRegion(box);
    if (region < 0) continue;
    ++known;
    int edges = 0;
    c->ForEachSegmentIn(box, [&](int part, int index) {
      const TRing& ring = c->Parts[static_cast<std::size_t>(part)].Points;
      const std::size_t k = static_cast<std::size_t>(index);
      if (SegmentMeetsBox(ring[k], ring[(k + 1) % ring.size()], box)) ++edges;
    });
    EXPECT_EQ(edges, 0) << i;
    const TGIS_Point centre{p.X + w / 2, p.Y + h / 2};
    EXPECT_EQ(exact->PointInContour(centre), region == 1) << i;
  }
  EXPECT_GT(known, 10000);
}

// A point set against a line: a chain end without a point is boundary in the
// exterior.
TEST(Relate, PointsOnBothLineEndsLeaveNoBoundaryOutside) {
  TGIS_Topology t;
  const auto line = Line({{{0, 0}, {2, 0}}});
  const auto both = Points({{0, 0}, {2, 0}}), one = Points({{0, 0}, {5, 5}});
  EXPECT_TRUE(t.Relate(both.get(), line.get(), "*******F"));
  EXPECT_TRUE(t.Relate(one.get(), line.get(), "*******0"));
}

} // namespace

namespace {

// A kilometre layer in a metre viewer: the prepared polygon's raster is
// built from the contour's own (viewer) points, so its pixels answer for
// viewer positions like the exact test does.
TEST(Relate, PreparedPolygonOfAKilometreLayerInAMetreViewer) {
  TGIS_Viewer viewer(nullptr);
  auto* layer = new TGIS_LayerVector();
  layer->Units().SetType(gisUnitsKilometer);
  viewer.Add(layer);
  TGIS_Shape* square = layer->CreateShape(gisShapeTypePolygon);
  square->AddPart();
  for (const TGIS_Point& p : TRing{{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}, {0, 0}})
    square->AddPoint(p);
  ASSERT_DOUBLE_EQ(square->GetExtentRaw().XMax, 10) << "stored in kilometres";
  struct TCase {
    TGIS_Point P; // metres
    bool Inside;
  };
  const TCase cases[] = {{{5000, 5000}, true},   {{9990, 20}, true},   {{20000, 5000}, false},
                         {{10010, 5000}, false}, {{5000, -15}, false}, {{15, 9985}, true}};
  TGIS_Topology prepared, plain;
  prepared.SetPreparedShape(square);
  for (const TCase& c : cases) {
    const auto p = Points({c.P});
    EXPECT_EQ(prepared.Relate(p.get(), square, "T"), c.Inside) << c.P.X << " " << c.P.Y;
    EXPECT_EQ(plain.Relate(p.get(), square, "T"), c.Inside) << c.P.X << " " << c.P.Y;
  }
}

// One far candidate (a vertex at 1e15, as a damaged or unit-confused file
// holds) does not coarsen a prepared shape's answers for the candidates
// after it: each candidate is related at the tolerance it and the prepared
// shape ask for, the prepared or unprepared way, and answers as alone.
TEST(Relate, AFarCandidateLeavesThePreparedToleranceAlone) {
  const auto query = Polygon({Square(0, 0, 1000)});
  std::vector<std::unique_ptr<TGIS_Shape>> candidates;
  candidates.push_back(Line({{{500, 500}, {1e15, 500}}}));
  std::mt19937 rng(67);
  std::uniform_real_distribution<double> pos(10, 988);
  for (int i = 0; i < 1000; ++i) {
    const double x = pos(rng), y = pos(rng);
    if (i % 2 == 0) candidates.push_back(Polygon({Square(x, y, 2)}));
    if (i % 2 == 1) candidates.push_back(Line({{{x, y}, {x + 1, y + 1.5}}}));
  }
  // And the far one again midway and at the end.
  candidates.insert(candidates.begin() + 500, Line({{{1e15, 1e15}, {200, 300}}}));
  candidates.push_back(Polygon({{{100, 100}, {1e15, 100}, {1e15, 1e15}}}));
  TGIS_Topology prepared, reused;
  prepared.SetPreparedShape(query.get());
  int found = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    TGIS_Shape* c = candidates[i].get();
    TGIS_Topology alone;
    T_RelateMatrix expected, got, again;
    ASSERT_TRUE(alone.RelateMatrix(query.get(), c, expected)) << i;
    ASSERT_TRUE(prepared.RelateMatrix(query.get(), c, got)) << i;
    ASSERT_TRUE(reused.RelateMatrix(c, query.get(), again)) << i;
    EXPECT_EQ(got.ToString(), expected.ToString()) << i;
    EXPECT_EQ(again.Transposed().ToString(), expected.ToString()) << i;
    if (prepared.Relate(query.get(), c, "T*****FF*")) ++found;
  }
  EXPECT_EQ(found, 1000) << "every small candidate lies within the square";
}

// The same through a layer's spatial query, the linear and the indexed way:
// with the far shape first, the kilometre square finds every small shape.
TEST(Relate, SpatialQueryWithAFarShapeFirstFindsEverySmallShape) {
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "linear");
    TGIS_Viewer viewer(nullptr);
    viewer.SetUseRTree(indexed);
    auto* layer = new TGIS_LayerVector();
    viewer.Add(layer);
    ASSERT_EQ(layer->IsIndexed(), indexed);
    const auto add = [&](TGIS_ShapeType type, const TRing& points) {
      TGIS_Shape* s = layer->CreateShape(type);
      s->AddPart();
      for (const TGIS_Point& p : points)
        s->AddPoint(p);
      return s->Uid();
    };
    const std::int32_t far = add(gisShapeTypeArc, {{500, 500}, {1e15, 500}});
    std::mt19937 rng(64);
    std::uniform_real_distribution<double> pos(10, 988);
    std::vector<std::int32_t> expected{far};
    for (int i = 0; i < 1000; ++i) {
      const double x = pos(rng), y = pos(rng);
      if (i % 2 == 0) expected.push_back(add(gisShapeTypePolygon, Square(x, y, 2)));
      if (i % 2 == 1) expected.push_back(add(gisShapeTypeArc, {{x, y}, {x + 1, y + 1.5}}));
    }
    add(gisShapeTypePolygon, Square(2000, 2000, 2)); // outside
    const auto query = Polygon({Square(0, 0, 1000)});
    std::vector<std::int32_t> found;
    for (TGIS_Shape* s = layer->FindFirst({0, 0, 1000, 1000}, "", true, "T********", query.get());
         s != nullptr; s = layer->FindNext())
      found.push_back(s->Uid());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
  }
}

} // namespace

namespace {

// Candidates that cross a prepared polygon's boundary settle many patterns
// from one crossing before any cutting; the answer stays the full matrix's
// also where the crossing is not clear of everything else: through a
// vertex, a hair from one, beside a second crossing, along a doubled
// candidate part, across a hole's ring. Candidates clear of the boundary
// are placed whole; one around a hole holds boundary and is not.
TEST(Relate, CrossingCandidatesAnswerAsTheFullMatrix) {
  std::mt19937 rng(41);
  const std::vector<TRing> rings = StarWithHoles(rng, {0, 0}, 12, 0);
  const auto prepared = Polygon(rings);
  const TRing& shell = rings[0];
  const char* const patterns[] = {"T", "**F", "T*F**F***", "F", "*T", "***T", "****0", "1",
                                  "FF*FF****"};
  std::uniform_real_distribution<double> offset(-3, 3);
  std::uniform_int_distribution<int> vertex(0, static_cast<int>(shell.size()) - 1);
  // Candidate ends about a vertex of the shell: on it, a hair from it, or
  // well away.
  const double hairs[] = {0, 1e-12, 1e-9, 1e-6, 0.5};
  std::vector<std::unique_ptr<TGIS_Shape>> candidates;
  for (int i = 0; i < 60; ++i) {
    const TGIS_Point v = shell[static_cast<std::size_t>(vertex(rng))];
    const double hair = hairs[i % std::size(hairs)];
    const TGIS_Point through{v.X + hair, v.Y - hair};
    const TGIS_Point from{through.X + offset(rng), through.Y + offset(rng)};
    const TGIS_Point to{2 * through.X - from.X, 2 * through.Y - from.Y};
    candidates.push_back(Line({{from, through, to}}));
    candidates.push_back(Line({{from, to}, {from, to}}));
    candidates.push_back(Polygon({{from, {from.X, to.Y}, to, {to.X, from.Y}}}));
  }
  // Across a hole's ring, around it, inside it, and a hair from a vertex
  // of the shell without touching it.
  const TRing& hole = rings.back();
  candidates.push_back(Line({{{hole[0].X - 5, hole[0].Y - 5}, {hole[0].X + 5, hole[0].Y + 5}}}));
  TGIS_Extent around = GisEmptyExtent();
  for (const TGIS_Point& v : hole)
    around = GisExtentUnion(around, {v.X, v.Y, v.X, v.Y});
  const TGIS_Point mid{(around.XMin + around.XMax) / 2, (around.YMin + around.YMax) / 2};
  const double w = around.XMax - around.XMin, h = around.YMax - around.YMin;
  candidates.push_back(Polygon({{{around.XMin - w, around.YMin - h},
                                 {around.XMin - w, around.YMax + h},
                                 {around.XMax + w, around.YMax + h},
                                 {around.XMax + w, around.YMin - h}}}));
  candidates.push_back(Polygon({{{mid.X - w / 50, mid.Y - h / 50},
                                 {mid.X - w / 50, mid.Y + h / 50},
                                 {mid.X + w / 50, mid.Y + h / 50},
                                 {mid.X + w / 50, mid.Y - h / 50}}}));
  candidates.push_back(Line({{{mid.X - w / 50, mid.Y}, {mid.X + w / 50, mid.Y}}}));
  for (const double hair : hairs) {
    const TGIS_Point v = shell[0];
    const double r = std::hypot(v.X, v.Y), ux = v.X / r, uy = v.Y / r;
    const TGIS_Point out{v.X + ux * (hair + 1e-12), v.Y + uy * (hair + 1e-12)};
    candidates.push_back(Line({{out, {out.X + ux, out.Y + uy}}}));
    candidates.push_back(Polygon({{out, {out.X + ux - uy, out.Y + uy + ux},
                                   {out.X + ux + uy, out.Y + uy - ux}}}));
  }
  TGIS_Topology t;
  t.SetPreparedShape(prepared.get());
  int decided = 0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    TGIS_Shape* c = candidates[k].get();
    T_RelateMatrix full;
    ASSERT_TRUE(TGIS_Topology().RelateMatrix(c, prepared.get(), full)) << k;
    for (const char* p : patterns) {
      EXPECT_EQ(t.Relate(c, prepared.get(), p), full.Matches(p))
          << "candidate " << k << " pattern " << p << " matrix " << full.ToString() << "\n"
          << Hex(c);
      EXPECT_EQ(t.Relate(prepared.get(), c, TGIS_Topology::TransposePattern(p)), full.Matches(p))
          << "candidate " << k << " swapped, pattern " << p;
    }
    decided += full.Cell[2] >= 0 ? 1 : 0;
  }
  // Most candidates leave the polygon somewhere.
  EXPECT_GT(decided, 100);
}

} // namespace

// Point candidates of a small prepared polygon go by the exact point tests,
// however many come; once other candidates have brought the raster, points
// go by it. Both answer every placement as an unprepared relation does.
TEST(Relate, PreparedPointsAnswerAlikeWithAndWithoutTheRaster) {
  const auto polygon = Polygon({Square(0, 0, 100), Reversed(Square(40, 40, 20))});
  // Each case with the first row of its matrix (the point's interior).
  const std::tuple<const char*, TGIS_Point, const char*> cases[] = {
      {"inside", {20, 20}, "0FF"},          {"outside", {150, 50}, "FF0"},
      {"on a vertex", {0, 0}, "F0F"},       {"on an edge", {100, 30}, "F0F"},
      {"in the hole", {50, 50}, "FF0"},     {"on the hole's edge", {40, 50}, "F0F"},
      {"on the hole's vertex", {60, 60}, "F0F"}};
  TGIS_Topology plain, prepared;
  prepared.SetPreparedShape(polygon.get());
  const auto relateAll = [&] {
    for (const auto& [name, p, row] : cases) {
      SCOPED_TRACE(name);
      const auto point = Points({p});
      T_RelateMatrix expected, got, gotSwapped;
      ASSERT_TRUE(plain.RelateMatrix(point.get(), polygon.get(), expected));
      ASSERT_TRUE(prepared.RelateMatrix(point.get(), polygon.get(), got));
      ASSERT_TRUE(prepared.RelateMatrix(polygon.get(), point.get(), gotSwapped));
      EXPECT_EQ(expected.ToString().substr(0, 3), row);
      EXPECT_EQ(got.ToString(), expected.ToString());
      EXPECT_EQ(gotSwapped.ToString(), expected.Transposed().ToString());
      for (const char* pattern : {"T", "**F", "T*F**F***", "F*T******"})
        EXPECT_EQ(prepared.Relate(point.get(), polygon.get(), pattern), expected.Matches(pattern))
            << pattern;
    }
  };
  relateAll();
  relateAll();
  // Polygon candidates bring the raster.
  const auto square = Polygon({Square(10, 10, 5)});
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(prepared.Relate(square.get(), polygon.get(), "T*F**F***"));
  relateAll();
  EXPECT_EQ(prepared.PreparedVertexCount(), 8);
}
