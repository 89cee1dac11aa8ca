// Overlay: union, intersection, difference and symmetric difference of
// polygons against GEOS and the area identities, on random polygons with
// holes near the origin and at projected coordinates; a robustness table;
// lines; the list union.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/rtl/Strings.h"
#include "gis/core/GisResource.h"
#include "tests/gis/vector/TopologyTestSupport.h"

using namespace topotest;

namespace {

const TGIS_TopologyOperation Operations[] = {gisTopologyUnion, gisTopologyIntersection,
                                             gisTopologyDifference, gisTopologySymmetricDifference};
const char* OpName(TGIS_TopologyOperation op) {
  switch (op) {
  case gisTopologyUnion:
    return "union";
  case gisTopologyIntersection:
    return "intersection";
  case gisTopologyDifference:
    return "difference";
  case gisTopologySymmetricDifference:
    return "symdiff";
  }
  return "";
}

/// Outer rings clockwise, each hole counter-clockwise right after its outer ring.
void ExpectOriented(const TGIS_Shape* s) {
  if (s == nullptr) return;
  const auto parts = PartsOf(*s);
  ASSERT_FALSE(parts.empty());
  EXPECT_LT(StoredRingArea(parts[0]), 0) << "the first ring is an outer ring";
}

struct TPair {
  std::unique_ptr<TGIS_Shape> A, B;
};

/// Seeded pairs of stars with holes; every third pair on a coarse grid so
/// that the two share vertices and sides.
std::vector<TPair> RandomPairs(unsigned seed, int count, const TPlacement& at) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> shift(-60, 60);
  std::vector<TPair> pairs;
  for (int i = 0; i < count; ++i) {
    const double grid = i % 3 == 0 ? 10 : 0;
    const TGIS_Point ca{0, 0}, cb{shift(rng), shift(rng)};
    auto ra = StarWithHoles(rng, ca, 100, grid);
    auto rb =
        StarWithHoles(rng, grid > 0 ? TGIS_Point{std::round(cb.X / 10) * 10, 0} : cb, 100, grid);
    if (grid > 0) rb.resize(1); // holes of grid-snapped stars could touch: keep them simple
    if (grid > 0) ra.resize(1);
    pairs.push_back({Polygon(at.Apply(ra)), Polygon(at.Apply(rb))});
  }
  return pairs;
}

class OverlayPlacement : public ::testing::TestWithParam<TPlacement> {};

TEST_P(OverlayPlacement, RandomPolygonsMatchGeosAndKeepTheAreaIdentities) {
  const auto pairs = RandomPairs(1234, 40, GetParam());
  TGIS_Topology t;
  std::vector<std::string> requests;
  std::vector<std::string> labels;
  std::vector<std::array<double, 4>> areas;
  std::vector<std::unique_ptr<TGIS_Shape>> keep;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    TGIS_Shape* a = pairs[i].A.get();
    TGIS_Shape* b = pairs[i].B.get();
    std::array<double, 4> area{};
    for (TGIS_TopologyOperation op : Operations) {
      auto r = t.Combine(a, b, false, op);
      ExpectOriented(r.get());
      area[op] = AreaOf(r.get());
      requests.push_back(std::string("overlay ") + OpName(op) + " " + Hex(a) + " " + Hex(b) + " " +
                         Hex(r.get()));
      labels.push_back("pair " + IntToStr(i) + " " + OpName(op));
      keep.push_back(std::move(r));
    }
    T_RelateMatrix m;
    ASSERT_TRUE(t.RelateMatrix(a, b, m));
    requests.push_back("relate " + Hex(a) + " " + Hex(b));
    labels.push_back("pair " + IntToStr(i) + " relate " + m.ToString());
    areas.push_back(area);
    // Relating the other way asks the transposed question.
    EXPECT_TRUE(t.Relate(b, a, TGIS_Topology::TransposePattern(m.ToString())));
  }
  const auto answers = AskGeos(requests);
  ASSERT_EQ(answers.size(), requests.size()) << "the GEOS oracle (python3-shapely) did not answer";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE("pair " + IntToStr(i) + " A=" + Hex(pairs[i].A.get()) +
                 " B=" + Hex(pairs[i].B.get()));
    const auto& ar = areas[i];
    const double areaA = AreaOf(pairs[i].A.get()), areaB = AreaOf(pairs[i].B.get());
    const double scale = ar[gisTopologyUnion];
    EXPECT_NEAR(ar[gisTopologyUnion] + ar[gisTopologyIntersection], areaA + areaB, 1e-9 * scale);
    EXPECT_NEAR(ar[gisTopologyDifference] + ar[gisTopologyIntersection], areaA, 1e-9 * scale);
    EXPECT_NEAR(ar[gisTopologySymmetricDifference],
                ar[gisTopologyUnion] - ar[gisTopologyIntersection], 1e-9 * scale);
    for (int op = 0; op < 4; ++op) {
      const std::size_t k = i * 5 + static_cast<std::size_t>(op);
      const auto v = Numbers(answers[k]);
      ASSERT_EQ(v.size(), 3u) << labels[k] << ": " << answers[k];
      EXPECT_NEAR(ar[op], v[0], 1e-9 * scale) << labels[k];
      EXPECT_LE(v[1], 1e-9 * scale) << labels[k];
      EXPECT_EQ(v[2], 1) << labels[k] << " is not valid";
    }
    // Rotated far from the origin, GEOS sees rounding where the grid-snapped
    // pairs share sides; its matrix is exact only for moved shapes.
    const std::size_t k = i * 5 + 4;
    if (GetParam().Angle == 0) {
      EXPECT_EQ(labels[k].substr(labels[k].size() - 9), answers[k]) << labels[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, OverlayPlacement,
                         ::testing::Values(TPlacement{0, 0, 0}, TPlacement{0, 5e5, 5e6},
                                           TPlacement{0.7, 5e5, 5e6}));

// Awkward configurations at three placements: no overrun, valid results,
// the same ring counts and areas wherever they lie.
TEST(Overlay, RobustnessTable) {
  const double rSmall = 1e-12; // well below the merge radius at every placement
  struct TCase {
    const char* Name;
    std::vector<TRing> A, B;
  };
  const TCase cases[] = {
      {"shared side, other vertices",
       {Square(0, 0, 10)},
       {{{10, -3}, {10, 4}, {10, 13}, {20, 13}, {20, -3}}}},
      {"T-junction", {Square(0, 0, 10)}, {{{10, 5}, {10, 8}, {15, 8}, {15, 5}}}},
      {"vertex at half a merge radius from a side",
       {Square(0, 0, 10)},
       {{{10 + rSmall, 5}, {15, 8}, {15, 2}}}},
      {"identical, shifted start and reversed",
       {Square(0, 0, 10)},
       {Reversed({{0, 10}, {10, 10}, {10, 0}, {0, 0}})}},
      {"hole touching its outer ring",
       {Square(0, 0, 10), Reversed({{0, 5}, {3, 7}, {3, 3}})},
       {Square(2, 2, 4)}},
      {"sliver", {Square(0, 0, 10)}, {{{10, 0}, {10, 10}, {10.0000000001, 5}}}},
      {"edges a hair apart",
       {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
       {{{0, 0}, {10, 10 + 1e-11}, {20, 0}}}},
  };
  const TPlacement placements[] = {{0.4, 0, 0}, {0.4, 5e5, 5e6}, {0.4, 1e7, -1e7}};
  std::vector<std::string> requests;
  std::vector<std::string> labels;
  for (const TCase& c : cases) {
    for (TGIS_TopologyOperation op : Operations) {
      std::vector<double> area;
      std::vector<std::size_t> rings;
      for (const TPlacement& at : placements) {
        const auto a = Polygon(at.Apply(c.A)), b = Polygon(at.Apply(c.B));
        TGIS_Topology t;
        std::unique_ptr<TGIS_Shape> r;
        EXPECT_NO_THROW(r = t.Combine(a.get(), b.get(), false, op)) << c.Name;
        area.push_back(AreaOf(r.get()));
        rings.push_back(r == nullptr ? 0 : PartsOf(*r).size());
        requests.push_back("overlay " + std::string(OpName(op)) + " " + Hex(a.get()) + " " +
                           Hex(b.get()) + " " + Hex(r.get()));
        labels.push_back(std::string(c.Name) + " " + OpName(op));
      }
      for (std::size_t i = 1; i < area.size(); ++i) {
        EXPECT_EQ(rings[i], rings[0]) << c.Name << " " << OpName(op);
        EXPECT_NEAR(area[i], area[0], 1e-9 * std::max(1.0, area[0])) << c.Name << " " << OpName(op);
      }
    }
  }
  const auto answers = AskGeos(requests);
  ASSERT_EQ(answers.size(), requests.size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto v = Numbers(answers[i]);
    ASSERT_EQ(v.size(), 3u) << labels[i] << ": " << answers[i];
    EXPECT_EQ(v[2], 1) << labels[i] << " is not valid";
  }
}

TEST(Overlay, SquaresSharingASide) {
  // Two clockwise squares sharing the side x = 1.
  const auto a = Polygon({Square(0, 0, 1)}), b = Polygon({Square(1, 0, 1)});
  TGIS_Topology t;
  const auto u = t.Combine(a.get(), b.get(), false, gisTopologyUnion);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(PartsOf(*u).size(), 1u);
  EXPECT_NEAR(AreaOf(u.get()), 2, 1e-12);
  EXPECT_EQ(t.Combine(a.get(), b.get(), false, gisTopologyIntersection), nullptr);
  EXPECT_NEAR(AreaOf(t.Combine(a.get(), b.get(), false, gisTopologyDifference).get()), 1, 1e-12);
  EXPECT_NEAR(AreaOf(t.Combine(a.get(), b.get(), false, gisTopologySymmetricDifference).get()), 2,
              1e-12);
  // Identical squares.
  const auto c = Polygon({Square(0, 0, 1)});
  EXPECT_NEAR(AreaOf(t.Combine(a.get(), c.get(), false, gisTopologyUnion).get()), 1, 1e-12);
  EXPECT_NEAR(AreaOf(t.Combine(a.get(), c.get(), false, gisTopologyIntersection).get()), 1, 1e-12);
  EXPECT_EQ(t.Combine(a.get(), c.get(), false, gisTopologyDifference), nullptr);
  EXPECT_EQ(t.Combine(a.get(), c.get(), false, gisTopologySymmetricDifference), nullptr);
  // A vertex touching a side: two rings.
  const auto d = Polygon({{{1, 0.5}, {2, 1}, {2, 0}}});
  const auto touch = t.Combine(a.get(), d.get(), false, gisTopologyUnion);
  ASSERT_NE(touch, nullptr);
  EXPECT_EQ(PartsOf(*touch).size(), 2u);
}

TEST(Overlay, ResultCarriesTheFirstOperandsUidAndFixedFlag) {
  auto a = Polygon({Square(0, 0, 2)});
  a->SetUid(42);
  const auto b = Polygon({Square(1, 1, 2)});
  TGIS_Topology t;
  const auto r = t.Combine(a.get(), b.get(), false, gisTopologyIntersection);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Uid(), 42);
  EXPECT_TRUE(r->IsFixed());
  EXPECT_EQ(r->ShapeType(), gisShapeTypePolygon);
}

// An operand is empty only when nothing of it is left, not when its first
// ring is degenerate (one point stored closed: two stored vertices, left out
// of the contour).
TEST(Overlay, DegenerateFirstRingDoesNotEmptyTheOperand) {
  auto a = std::make_unique<TGIS_ShapePolygon>();
  a->AddPart();
  a->AddPoint({50, 50});
  a->AddPart();
  for (const TGIS_Point& p : Closed(Square(0, 0, 2)))
    a->AddPoint(p);
  ASSERT_EQ(a->GetPartSize(0), 2);
  const auto b = Polygon({Square(1, 0, 2)});
  TGIS_Topology t;
  EXPECT_NEAR(AreaOf(t.Combine(a.get(), b.get(), false, gisTopologyUnion).get()), 6, 1e-12);
  EXPECT_NEAR(AreaOf(t.Combine(a.get(), b.get(), false, gisTopologyDifference).get()), 2, 1e-12);
  EXPECT_NEAR(AreaOf(t.Combine(b.get(), a.get(), false, gisTopologyIntersection).get()), 2, 1e-12);
  // A line along the square's bottom is cut by it, not kept whole.
  const auto l = Line({{{-1, 1}, {3, 1}}});
  EXPECT_NEAR(LengthOf(t.Combine(l.get(), a.get(), false, gisTopologyDifference).get()), 2, 1e-12);
  // A polygon of only a degenerate ring is empty: the other polygon's copy.
  const auto flat = Polygon({{{0, 0}, {0, 0}, {0, 0}}});
  EXPECT_NEAR(AreaOf(t.Combine(b.get(), flat.get(), false, gisTopologyUnion).get()), 4, 1e-12);
  EXPECT_EQ(t.Combine(b.get(), flat.get(), false, gisTopologyIntersection), nullptr);
}

// ---- lines -----------------------------------------------------------------------------------

TEST(Overlay, LinesMatchGeos) {
  struct TCase {
    const char* Name;
    std::vector<TRing> A;
    std::vector<TRing> B;
    bool BIsPolygon;
  };
  const TCase cases[] = {
      {"crossing", {{{0, 0}, {4, 4}}}, {{{0, 4}, {4, 0}}}, false},
      {"overlapping", {{{0, 0}, {4, 0}, {6, 2}}}, {{{2, 0}, {5, 0}}}, false},
      {"collinear, reversed", {{{0, 0}, {4, 0}}}, {{{3, 0}, {1, 0}}}, false},
      {"two parts", {{{0, 0}, {4, 0}}, {{0, 1}, {4, 1}}}, {{{2, -1}, {2, 3}}}, false},
      {"line through polygon", {{{-1, 1}, {3, 1}, {3, 5}}}, {Square(0, 0, 2)}, true},
      {"line along side", {{{-1, 0}, {3, 0}}}, {Square(0, 0, 2)}, true},
      {"line through hole",
       {{{-1, 5}, {11, 5}}},
       {Square(0, 0, 10), Reversed(Square(3, 3, 4))},
       true},
  };
  // Far from the origin the cases only move: rotated there, GEOS itself would
  // see rounding where the lines run along each other.
  for (const TPlacement& at : {TPlacement{0, 0, 0}, TPlacement{0, 5e5, 5e6}}) {
    std::vector<std::string> requests, labels;
    std::vector<double> lengths, radii;
    for (const TCase& c : cases) {
      const auto a = Line(at.Apply(c.A));
      const auto b = c.BIsPolygon ? Polygon(at.Apply(c.B)) : Line(at.Apply(c.B));
      for (TGIS_TopologyOperation op : Operations) {
        if (c.BIsPolygon && (op == gisTopologyUnion || op == gisTopologySymmetricDifference))
          continue;
        TGIS_Topology t;
        const auto r = t.Combine(a.get(), b.get(), false, op);
        requests.push_back(std::string("lines ") + OpName(op) + " " + Hex(a.get()) + " " +
                           Hex(b.get()) + " " + Hex(r.get()));
        labels.push_back(std::string(c.Name) + " " + OpName(op));
        lengths.push_back(LengthOf(r.get()));
        radii.push_back(t.MergeRadius());
      }
    }
    const auto answers = AskGeos(requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const auto v = Numbers(answers[i]);
      ASSERT_EQ(v.size(), 3u) << labels[i] << ": " << answers[i];
      EXPECT_NEAR(lengths[i], v[0], 1e-9 * std::max(1.0, v[0])) << labels[i];
      if (v[0] > 0) {
        EXPECT_LE(v[2], 10 * radii[i]) << labels[i] << " Hausdorff";
      }
    }
  }
}

TEST(Overlay, PolygonMinusLineIsNothing) {
  const auto p = Polygon({Square(0, 0, 2)});
  const auto l = Line({{{-1, 1}, {3, 1}}});
  TGIS_Topology t;
  EXPECT_EQ(t.Combine(p.get(), l.get(), false, gisTopologyDifference), nullptr);
  const auto inside = t.Combine(p.get(), l.get(), false, gisTopologyIntersection);
  EXPECT_NEAR(LengthOf(inside.get()), 2, 1e-12);
  const auto outside = t.Combine(l.get(), p.get(), false, gisTopologyDifference);
  EXPECT_NEAR(LengthOf(outside.get()), 2, 1e-12);
}

// ---- the list union ------------------------------------------------------------------------

TEST(Overlay, UnionShapesMatchesGeos) {
  std::mt19937 rng(99);
  std::vector<std::string> requests;
  std::vector<std::string> labels;
  const auto run = [&](const std::string& name, std::vector<std::unique_ptr<TGIS_Shape>>& shapes) {
    std::vector<TGIS_Shape*> list;
    std::vector<std::string> before;
    for (auto& s : shapes) {
      list.push_back(s.get());
      before.push_back(Hex(s.get()));
    }
    TGIS_Topology t;
    const auto u = t.UnionShapes(list);
    ASSERT_NE(u, nullptr) << name;
    EXPECT_EQ(u->Uid(), list[0]->Uid()) << name;
    for (std::size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(Hex(list[i]), before[i]) << name;
    std::string request = "unary " + Hex(u.get());
    for (const std::string& h : before)
      request += " " + h;
    requests.push_back(request);
    labels.push_back(name);
  };
  std::vector<std::unique_ptr<TGIS_Shape>> nine;
  for (int i = 0; i < 9; ++i) {
    nine.push_back(Polygon({Square((i % 3) * 1.5, (i / 3) * 1.5, 2)}));
    nine.back()->SetUid(100 + i);
  }
  run("nine squares", nine);
  for (int count : {1, 2, 7, 60, 200}) {
    std::vector<std::unique_ptr<TGIS_Shape>> shapes;
    std::uniform_real_distribution<double> pos(0, 300);
    for (int i = 0; i < count; ++i)
      shapes.push_back(Polygon({Star(rng, {pos(rng) + 5e5, pos(rng) + 5e6}, 12, 10, 40)}));
    run(IntToStr(count) + " stars", shapes);
  }
  // A fan of triangles that together make one polygon.
  std::vector<std::unique_ptr<TGIS_Shape>> faces;
  const TRing outline = Star(rng, {0, 0}, 30, 50, 100);
  for (std::size_t i = 0; i < outline.size(); ++i)
    faces.push_back(Polygon({{{0, 0}, outline[(i + 1) % outline.size()], outline[i]}}));
  run("triangle fan", faces);
  const auto answers = AskGeos(requests);
  ASSERT_EQ(answers.size(), requests.size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto v = Numbers(answers[i]);
    ASSERT_EQ(v.size(), 2u) << labels[i] << ": " << answers[i];
    EXPECT_LE(v[1], 1e-9 * v[0]) << labels[i];
  }
}

// Each step of a list's union works at the tolerance of the shapes it meets:
// a far triangle (a vertex at 1e15) neither closes the 5 m gap between two
// squares nor is lost itself (also when it is thinner than its own
// tolerance), in whatever order the list holds them.
TEST(Overlay, UnionOfAListKeepsAFarShapeApart) {
  const auto a = Polygon({Square(0, 0, 1000)});
  const auto b = Polygon({Square(1005, 0, 1000)});
  for (const double width : {1000.0, 10.0}) {
    SCOPED_TRACE(width);
    const auto far = Polygon({{{3000, 0}, {1e15, width / 2}, {3000, width}}});
    const std::vector<std::vector<TGIS_Shape*>> orders = {{a.get(), b.get(), far.get()},
                                                          {a.get(), far.get(), b.get()},
                                                          {far.get(), a.get(), b.get()}};
    std::vector<std::string> requests;
    for (const auto& list : orders) {
      TGIS_Topology t;
      const auto u = t.UnionShapes(list);
      ASSERT_NE(u, nullptr);
      EXPECT_EQ(PartsOf(*u).size(), 3u);
      std::string request = "unary " + Hex(u.get());
      for (const TGIS_Shape* s : list)
        request += " " + Hex(s);
      requests.push_back(request);
    }
    const auto answers = AskGeos(requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const auto v = Numbers(answers[i]);
      ASSERT_EQ(v.size(), 2u) << answers[i];
      EXPECT_NEAR(v[0], width / 2 * (1e15 - 3000) + 2e6, 1e3) << "order " << i;
      // Far less than the gap's 5000 m2 or the squares' area.
      EXPECT_LE(v[1], 100) << "order " << i;
    }
  }
}

/// WKB hex of a box as a polygon.
std::string BoxHex(const TGIS_Extent& e) {
  TWkb w;
  w.Header(3);
  w.UInt(1);
  w.Points(Closed({{e.XMin, e.YMin}, {e.XMin, e.YMax}, {e.XMax, e.YMax}, {e.XMax, e.YMin}}));
  return w.Text();
}

/// A list for a union: near polygons, the box about them, and the order
/// to unite them in.
struct TFarList {
  std::string Name;
  std::vector<std::unique_ptr<TGIS_Shape>> Shapes;
  TGIS_Extent Near = GisEmptyExtent();
};

/// Unites every list in each of its orders and holds the result to GEOS:
/// the same number of polygons, the same area within the near polygons' box
/// (grown by 20 m) to a millionth of theirs, and over all to 1e-8 of the
/// union (a far vertex at 1e15 makes any far area vast); no refusal.
void ExpectUnionsLikeGeos(const std::vector<TFarList>& lists, std::size_t ordersEach,
                          unsigned seed, double userTolerance = 0) {
  std::mt19937 rng(seed);
  std::vector<std::string> requests, labels;
  std::vector<double> nearAreas;
  std::vector<std::size_t> ourParts;
  std::vector<std::unique_ptr<TGIS_Shape>> keep;
  for (const TFarList& list : lists) {
    std::vector<TGIS_Shape*> order;
    double nearArea = 0;
    for (const auto& s : list.Shapes) {
      order.push_back(s.get());
      nearArea += std::fabs(AreaOf(s.get()));
    }
    const TGIS_Extent& e = list.Near;
    const std::string box = BoxHex({e.XMin - 20, e.YMin - 20, e.XMax + 20, e.YMax + 20});
    std::vector<std::vector<TGIS_Shape*>> orders;
    if (ordersEach == 0) {
      std::sort(order.begin(), order.end());
      do {
        orders.push_back(order);
      } while (std::next_permutation(order.begin(), order.end()));
    } else {
      for (std::size_t k = 0; k < ordersEach; ++k) {
        orders.push_back(order);
        std::shuffle(order.begin(), order.end(), rng);
      }
    }
    for (std::size_t k = 0; k < orders.size(); ++k) {
      const std::string label = list.Name + ", order " + IntToStr(k);
      TGIS_Topology t;
      t.SetTolerance(userTolerance);
      std::unique_ptr<TGIS_Shape> u;
      try {
        u = t.UnionShapes(orders[k]);
      } catch (const Exception& error) {
        ADD_FAILURE() << label << " raised " << error.Message();
        continue;
      }
      std::string request = "unaryparts " + box + " " + Hex(u.get());
      for (const TGIS_Shape* s : orders[k])
        request += " " + Hex(s);
      requests.push_back(request);
      labels.push_back(label);
      nearAreas.push_back(nearArea);
      keep.push_back(std::move(u));
    }
  }
  const auto answers = AskGeos(requests);
  ASSERT_EQ(answers.size(), requests.size()) << "the GEOS oracle (python3-shapely) did not answer";
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto v = Numbers(answers[i]);
    ASSERT_EQ(v.size(), 6u) << labels[i] << ": " << answers[i];
    EXPECT_EQ(v[4], v[3]) << labels[i] << ": polygons (GEOS has " << v[3] << ")";
    EXPECT_LE(v[2], 1e-6 * nearAreas[i]) << labels[i] << ": area apart from GEOS near the list";
    EXPECT_LE(v[1], 1e-8 * v[0]) << labels[i] << ": area apart from GEOS";
    EXPECT_EQ(v[5], 1) << labels[i] << " is not valid";
  }
}

// The union of a list unites its near polygons at their own tolerance before
// anything meets a far one, and a far polygon's coarse tolerance never merges
// the others: two squares 5 m apart and a thin triangle reaching 1e15, whose
// extent covers the squares, stay three polygons in every order.
TEST(Overlay, AFarPolygonCoveringItsNeighboursNeverFusesThem) {
  std::vector<TFarList> lists(1);
  lists[0].Name = "two squares and a triangle to 1e15";
  lists[0].Shapes.push_back(Polygon({Square(402000, 4000000, 1000)}));
  lists[0].Shapes.push_back(Polygon({Square(403005, 4000000, 1000)}));
  lists[0].Shapes.push_back(Polygon({{{400000, 4000000}, {400010, 4000000}, {1e15, 1e15}}}));
  lists[0].Near = {402000, 4000000, 404005, 4001000};
  {
    // The triangle's extent covers the squares.
    const TGIS_Extent far = lists[0].Shapes[2]->GetExtent();
    ASSERT_TRUE(GisIsExtentInside(lists[0].Near, far));
  }
  ExpectUnionsLikeGeos(lists, 0, 1);
  // A tolerance the user set (below the gap) works near the squares; the
  // far triangle's coarser one still does not reach them.
  ExpectUnionsLikeGeos(lists, 0, 1, 2);
}

// The same rule on generated lists: a few near stars and squares (some
// overlapping, some a few metres apart) at projected coordinates, and a far
// member whose extent covers them (a thin triangle passing beside or through
// them, a near polygon with one damaged vertex, a triangle about them with a
// hole a few metres about them or cutting through them), or one whose
// extent misses them; each list in several orders.
TEST(Overlay, FarMembersOfGeneratedListsNeverFuseTheOthers) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto in = [&](double a, double b) { return a + (b - a) * unit(rng); };
  std::vector<TFarList> lists;
  for (int n = 0; n < 420; ++n) {
    TFarList list;
    const TGIS_Point c{in(3e5, 7e5), in(3e6, 7e6)};
    const int kind = n % 7;
    const int near = 2 + n % 3;
    for (int i = 0; i < near; ++i) {
      if (i == 1 && n % 2 == 0) {
        // A square a few metres beside the first one's box.
        const TGIS_Extent first = list.Shapes[0]->GetExtent();
        const double gap = in(1, 8);
        list.Shapes.push_back(
            Polygon({Square(first.XMax + gap, first.YMin, in(100, 400))}));
      } else {
        list.Shapes.push_back(Polygon(
            {Star(rng, {c.X + in(-500, 500), c.Y + in(-500, 500)}, 5 + n % 7, 80, 250)}));
      }
      list.Near = GisExtentUnion(list.Near, list.Shapes.back()->GetExtent());
    }
    const TGIS_Extent& e = list.Near;
    const double width = kind == 0 ? 10 : in(20, 300);
    const double far = n % 4 == 3 ? 1e12 : 1e15;
    switch (kind) {
    case 0: // beside them: from well below-left of them to far up-right
    case 1: {
      const TGIS_Point base{e.XMin - in(100, 2000), e.YMin - in(3e4, 1e5)};
      list.Name = "triangle beside";
      list.Shapes.push_back(
          Polygon({{base, {base.X + width, base.Y}, {far, far}}}));
      break;
    }
    case 2: { // through them: from their lower left corner to far up-right
      const TGIS_Point base{e.XMin - in(30, 60), e.YMin - in(30, 60)};
      list.Name = "triangle through";
      list.Shapes.push_back(Polygon({{base, {base.X + width, base.Y}, {far, far}}}));
      break;
    }
    case 3: { // a near polygon of eight vertices, one of them damaged
      // (far along its own direction from the centre: still a simple ring)
      list.Name = "damaged vertex";
      const TGIS_Point centre{c.X + in(-300, 300), c.Y + in(-300, 300)};
      TRing ring = Star(rng, centre, 8, 200, 400);
      // Vertex 7 lies at 45 degrees, vertex 5 at 135.
      if (n % 2 == 0) {
        ring[7] = {centre.X + far, centre.Y + far};
      } else {
        ring[5] = {centre.X - far, centre.Y + far};
      }
      list.Shapes.push_back(Polygon({ring}));
      break;
    }
    case 4: // a tall triangle about them with a hole about them, or one
    case 5: { // cutting through them
      const double w = e.XMax - e.XMin, hgt = e.YMax - e.YMin;
      const TGIS_Point a{e.XMin - 1e4, e.YMin - 1e4}, b{e.XMax + 1e4, e.YMin - 1e4};
      const TGIS_Point top{e.XMin + w / 2, far};
      TRing hole;
      if (kind == 4) {
        list.Name = "holed triangle about them";
        const double g = in(3, 40);
        hole = {{e.XMin - g, e.YMin - g}, {e.XMax + g, e.YMin - g}, {e.XMax + g, e.YMax + g},
                {e.XMin - g, e.YMax + g}};
      } else {
        list.Name = "holed triangle through them";
        hole = {{e.XMin + w / 4, e.YMin + hgt / 4}, {e.XMax - w / 3, e.YMin + hgt / 4},
                {e.XMax - w / 3, e.YMax - hgt / 5}, {e.XMin + w / 4, e.YMax - hgt / 5}};
      }
      list.Shapes.push_back(Polygon({{a, top, b}, hole}));
      break;
    }
    default: { // a triangle whose extent misses them
      const TGIS_Point base{e.XMax + in(5, 50), e.YMin - in(0, 50)};
      list.Name = "triangle missing";
      list.Shapes.push_back(Polygon({{base, {base.X + width, base.Y}, {far, far}}}));
      break;
    }
    }
    list.Name += " " + IntToStr(n);
    lists.push_back(std::move(list));
  }
  ExpectUnionsLikeGeos(lists, 4, 90);
  // The same under a tolerance the user set, below the gaps.
  ExpectUnionsLikeGeos(lists, 2, 91, 0.5);
}

// A polygon alone that is smaller than its own tolerance is kept as a repair
// keeps it, wherever it lies.
TEST(Overlay, UnionOfOnePolygonSmallerThanItsToleranceKeepsIt) {
  const struct {
    const char* Name;
    TRing Ring;
  } cases[] = {
      {"triangle at 1e6", {{1e6, 1e6}, {1e6 + 4e-9, 1e6}, {1e6, 1e6 + 4e-9}}},
      {"square at 1e12", Square(1e12, 1e12, 1e-3)},
      {"triangle of 5 m at 1e15", {{1e15, 1e15}, {1e15 + 5, 1e15}, {1e15, 1e15 + 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto shape = Polygon({c.Ring});
    TGIS_Topology t;
    const auto fixed = t.FixShape(shape.get(), true);
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(AreaOf(fixed.get()), 0);
    const auto u = t.UnionShapes({shape.get()});
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(PartsOf(*u).size(), PartsOf(*fixed).size());
    EXPECT_EQ(std::fabs(AreaOf(u.get())), std::fabs(AreaOf(fixed.get())));
  }
}

} // namespace

namespace {

// A line whose first part has a single vertex is still a line.
TEST(Overlay, LineWithDegenerateFirstPartIsNotEmpty) {
  auto b = std::make_unique<TGIS_ShapeArc>();
  b->AddPart();
  b->AddPoint({9, 9});
  b->AddPart();
  b->AddPoint({2, -1});
  b->AddPoint({2, 1});
  const auto a = Line({{{0, 0}, {4, 0}}});
  TGIS_Topology t;
  const auto u = t.Combine(a.get(), b.get(), false, gisTopologyUnion);
  ASSERT_NE(u, nullptr);
  EXPECT_NEAR(LengthOf(u.get()), 6, 1e-12);
  const auto d = t.Combine(a.get(), b.get(), false, gisTopologyIntersection);
  EXPECT_EQ(d, nullptr); // the lines only cross
}

// Random rings with random vertex order (self-crossing, repeated and
// collinear vertices): every operation ends, raises nothing but the repair
// refusal, and repaired polygons keep the area identities. SK_TOPOLOGY_SEED
// picks other inputs for a longer fuzz run.
TEST(Overlay, RandomTangledInputsAlwaysEnd) {
  const char* seed = std::getenv("SK_TOPOLOGY_SEED");
  std::mt19937 rng(seed != nullptr ? static_cast<unsigned>(StrToIntDef(seed, 17)) : 17u);
  std::uniform_int_distribution<int> coord(0, 8), count(3, 12), kind(0, 2);
  const auto tangled = [&](bool line) {
    std::vector<TRing> parts(line ? 1 : 1 + kind(rng) % 2);
    for (TRing& r : parts) {
      const int n = count(rng);
      for (int i = 0; i < n; ++i)
        r.push_back({double(coord(rng)), double(coord(rng))});
    }
    return line ? Line(parts) : Polygon(parts);
  };
  for (int round = 0; round < 150; ++round) {
    const auto a = tangled(kind(rng) == 0), b = tangled(kind(rng) == 0);
    TGIS_Topology t;
    try {
      for (TGIS_TopologyOperation op : {gisTopologyUnion, gisTopologyIntersection,
                                        gisTopologyDifference, gisTopologySymmetricDifference})
        t.Combine(a.get(), b.get(), false, op);
      t.Relate(a.get(), b.get(), "T*F**F***");
      const auto fa = t.FixShape(a.get(), true), fb = t.FixShape(b.get(), true);
      if (fa && fb && fa->ShapeType() == gisShapeTypePolygon &&
          fb->ShapeType() == gisShapeTypePolygon) {
        const auto ru = t.Combine(fa.get(), fb.get(), false, gisTopologyUnion);
        const auto ri = t.Combine(fa.get(), fb.get(), false, gisTopologyIntersection);
        const double u = AreaOf(ru.get()), i = AreaOf(ri.get());
        EXPECT_NEAR(u + i, AreaOf(fa.get()) + AreaOf(fb.get()), 1e-9 * std::max(1.0, u))
            << "A=" << Hex(a.get()) << " B=" << Hex(b.get()) << " FA=" << Hex(fa.get())
            << " FB=" << Hex(fb.get()) << " U=" << Hex(ru.get()) << " I=" << Hex(ri.get());
      }
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, 4), "0150") << e.what();
    }
  }
}

} // namespace

namespace {

// Found by the tangled-input run: repaired polygons touching at many points,
// where a crossing computed on a level side lies a rounding step below it.
// The intersection once lost a piece; GEOS gives 7.2867981189872 here.
TEST(Overlay, NearlyLevelCutEdgesKeepTheirSides) {
  const std::vector<TRing> fa{
      {{4.0, 4.0},
       {4.947368421052632, 3.6842105263157894},
       {5.111111111111111, 3.111111111111111},
       {3.0, 1.0},
       {1.0, 1.0},
       {4.035714285714286, 4.642857142857142},
       {4.823529411764706, 4.117647058823529},
       {4.857142857142858, 4.0}},
      {{7.0, 3.0},
       {6.0, 3.333333333333333},
       {5.6, 3.6},
       {6.0, 4.0},
       {5.0, 4.0},
       {4.823529411764706, 4.117647058823529},
       {4.51063829787234, 5.212765957446809},
       {4.979591836734694, 5.775510204081632},
       {8.0, 2.0},
       {6.7368421052631575, 2.8421052631578947}},
      {{3.6666666666666665, 1.0}, {5.414634146341464, 2.048780487804878}, {6.0, 0.0}, {4.0, 1.0}},
      {{4.25, 6.125},
       {4.51063829787234, 5.212765957446809},
       {4.035714285714286, 4.642857142857142},
       {2.0, 6.0},
       {4.0, 6.0}},
      {{5.5, 3.5},
       {6.0, 3.333333333333333},
       {6.7368421052631575, 2.8421052631578947},
       {6.0, 2.4000000000000004},
       {5.414634146341464, 2.048780487804878},
       {5.111111111111111, 3.111111111111111}},
      {{4.979591836734694, 5.775510204081632}, {4.571428571428571, 6.285714285714286}, {6.0, 7.0}},
      {{2.0, 0.0}, {3.0, 1.0}, {3.6666666666666665, 1.0}},
      {{5.5, 3.5},
       {4.947368421052632, 3.6842105263157894},
       {4.857142857142858, 4.0},
       {5.0, 4.0},
       {5.6, 3.6}},
      {{4.25, 6.125}, {4.0, 7.0}, {4.571428571428571, 6.285714285714286}}};
  const std::vector<TRing> fb{{{6.3076923076923075, 6.153846153846154},
                               {6.0, 6.0},
                               {4.0, 0.0},
                               {1.0, 0.0},
                               {5.199999999999999, 5.6},
                               {7.0, 8.0}},
                              {{6.3076923076923075, 6.153846153846154}, {8.0, 7.0}, {4.0, 0.0}}};
  const auto a = Polygon(fa), b = Polygon(fb);
  TGIS_Topology t;
  const double u = AreaOf(t.Combine(a.get(), b.get(), false, gisTopologyUnion).get());
  const double i = AreaOf(t.Combine(a.get(), b.get(), false, gisTopologyIntersection).get());
  EXPECT_NEAR(u + i, AreaOf(a.get()) + AreaOf(b.get()), 1e-9 * u);
  EXPECT_NEAR(i, 7.2867981189872, 1e-9);
}

} // namespace

namespace {

// Cutting the boundaries settles in one pass that finds cuts (and one that
// finds none) on random pairs and on tangled rings: the budget's peak stays
// below a tenth of it. A budget that is too small raises.
TEST(Overlay, CuttingSettlesWellWithinItsBudget) {
  int peak = 0;
  const auto settle = [&](const TGIS_Shape& a, const TGIS_Shape* b) {
    TGIS_Topology t;
    if (b != nullptr) {
      t.Combine(const_cast<TGIS_Shape*>(&a), const_cast<TGIS_Shape*>(b), false, gisTopologyUnion);
    } else {
      t.FixShape(const_cast<TGIS_Shape*>(&a), true);
    }
    const auto ca = T_Contour::CreateFromPolygon(a, t.SnapRadius(), false);
    const auto cb =
        b != nullptr ? T_Contour::CreateFromPolygon(*b, t.SnapRadius(), false) : nullptr;
    const T_OverlayGraph g(*ca, cb.get(), {t.Tolerance(), t.MergeRadius()});
    peak = std::max(peak, g.CutPasses);
  };
  for (const TPlacement& at : {TPlacement{0, 0, 0}, TPlacement{0.7, 5e5, 5e6}})
    for (const TPair& p : RandomPairs(4321, 40, at))
      settle(*p.A, p.B.get());
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coord(0, 8);
  for (int i = 0; i < 100; ++i) {
    TRing r;
    for (int k = 0; k < 12; ++k)
      r.push_back({double(coord(rng)), double(coord(rng))});
    settle(*Polygon({r}), nullptr);
  }
  EXPECT_LT(10 * peak, T_OverlayParams{}.MaxCutPasses) << "peak " << peak;

  const auto a = Polygon({Square(0, 0, 2)}), b = Polygon({Square(1, 1, 2)});
  const auto ca = T_Contour::CreateFromPolygon(*a, 1e-12, false);
  const auto cb = T_Contour::CreateFromPolygon(*b, 1e-12, false);
  T_OverlayParams tight{1e-12, 1e-12};
  tight.MaxCutPasses = 1;
  EXPECT_THROW(GisCombineContours(*ca, cb.get(), gisTopologyUnion, tight), T_OverlayOverrun);
  tight.MaxCutPasses = 2;
  EXPECT_NE(GisCombineContours(*ca, cb.get(), gisTopologyUnion, tight), nullptr);
}

// Found by the long randomized run against GEOS, where GEOS itself was off:
// lines that run back over themselves and overlap the other line between
// crossings. The lengths and matrices here are exact (rational arithmetic
// over the pieces between all meeting points); GEOS missed the overlap of
// the first case, kept the doubled-back piece of the second twice in its
// union, and saw a boundary overlap in the third where there are only points.
TEST(Overlay, LinesFromTheLongRunAgreeWithExactArithmetic) {
  struct TCase {
    const char* Name;
    std::vector<TRing> A, B;
    bool BIsPolygon;
    double Union, Intersection, Difference, SymDifference; // < 0: not asked
    const char* Matrix;
  };
  const TCase cases[] = {
      {"overlap cut by a crossing",
       {{{-20, 0},
         {-10, 10},
         {-10, -10},
         {-40, 20},
         {-70, 50},
         {-100, 80},
         {-90, 90},
         {-110, 90},
         {-140, 100},
         {-180, 120},
         {-210, 90},
         {-220, 120}}},
       {{{-10, -30}, {-50, -20}, {-50, -50}},
        {{10, -50},
         {-20, -10},
         {-20, 0},
         {-40, -20},
         {-20, 10},
         {-10, -30},
         {-20, -60},
         {10, -30},
         {-20, 0}},
        {{-10, -10},
         {-20, -20},
         {-50, -20},
         {-20, 20},
         {-60, 0},
         {-70, 40},
         {-40, 20},
         {-10, 50},
         {-40, 30}}},
       false,
       979.7241465307665,
       14.142135623730951,
       331.81467586186574,
       965.5820109070355,
       "101F00102"},
      {"a line doubling back over itself",
       {{{10, 40}, {-10, 30}},
        {{-10, 30}, {-10, 40}, {-20, 10}, {-60, 10}, {-40, 0}, {0, -20}},
        {{20, 20}, {40, 30}, {10, 50}, {40, 70}, {10, 110}, {30, 150}, {20, 180}}},
       {{{-20, 20},
         {-10, 30},
         {-10, 50},
         {20, 10},
         {40, 10},
         {30, 30},
         {0, 0},
         {20, 20},
         {-10, 40},
         {10, 70}},
        {{10, -20}, {-10, -30}},
        {{30, -20},
         {0, -60},
         {-30, -90},
         {0, -80},
         {10, -80},
         {40, -120},
         {30, -130},
         {-10, -170},
         {-20, -200}}},
       false,
       931.6649028850472,
       10.0,
       381.8813371376326,
       921.6649028850472,
       "1F10F0102"},
      {"lines crossing each other on a polygon side",
       {{{40, 30}, {60, 10}, {40, -20}},
        {{-40, -30}, {-50, -10}, {-70, -30}, {-40, 0}},
        {{40, 0}, {60, -30}, {80, 10}}},
       {TRing{{40, 0},    {50, -10},  {40, -10},  {50, -30},  {40, -30},  {30, -30},  {30, -50},
              {20, -40},  {10, -40},  {0, -50},   {-10, -40}, {-20, -50}, {-30, -50}, {-30, -40},
              {-30, -20}, {-40, -20}, {-40, -10}, {-60, 0},   {-40, 10},  {-50, 20},  {-40, 20},
              {-40, 30},  {-30, 30},  {-30, 40},  {-20, 40},  {-10, 50},  {0, 50},    {0, 60},
              {10, 50},   {10, 30},   {20, 30},   {30, 30},   {50, 30},   {50, 20},   {50, 10}},
        Reversed(Square(20, 0, 10)), Reversed(Square(-10, 20, 10)), Reversed(Square(-10, -20, 10))},
       true,
       -1,
       43.14321867778467,
       166.76052427514355,
       -1,
       "101000212"},
  };
  for (const TCase& c : cases) {
    for (const TPlacement& at : {TPlacement{0, 0, 0}, TPlacement{0, 5e5, 5e6}}) {
      SCOPED_TRACE(std::string(c.Name) + (at.Dx == 0 ? " at the origin" : " moved"));
      const auto a = Line(at.Apply(c.A));
      const auto b = c.BIsPolygon ? Polygon(at.Apply(c.B)) : Line(at.Apply(c.B));
      const double expected[] = {c.Union, c.Intersection, c.Difference, c.SymDifference};
      TGIS_Topology t;
      for (TGIS_TopologyOperation op : Operations) {
        if (expected[op] < 0) continue;
        const auto r = t.Combine(a.get(), b.get(), false, op);
        EXPECT_NEAR(LengthOf(r.get()), expected[op], 1e-9 * expected[gisTopologyDifference])
            << OpName(op);
      }
      T_RelateMatrix m;
      ASSERT_TRUE(t.RelateMatrix(a.get(), b.get(), m));
      EXPECT_EQ(m.ToString(), c.Matrix);
    }
  }
}

} // namespace

namespace {

/// Hex of the bytes of a text (the oracle's fields carry no blanks).
std::string TextHex(const std::string& text) {
  TWkb w;
  for (char c : text)
    w.Byte(static_cast<std::uint8_t>(c));
  return w.Text();
}

std::string BytesHex(const TBytes& bytes) {
  TWkb w;
  for (std::uint8_t b : bytes)
    w.Byte(b);
  return w.Text();
}

} // namespace

// What the exchange writers make of overlay results: rings whose first
// vertex lies on another ring (holes touching their outer ring, islands
// touching holes) must keep their nesting, so that every exported result is
// a valid polygon of the engine's area, symmetric differences included.
TEST(Overlay, ExportedResultsAreValidPolygonsOfTheirArea) {
  struct TExported {
    std::string Label;
    double Area;
  };
  std::vector<std::string> requests;
  std::vector<TExported> expected;
  auto add = [&](const std::string& label, TGIS_Shape& r) {
    const double area = r.GetArea();
    TBytes wkb;
    r.ExportToWKB(wkb);
    requests.push_back("exported " + BytesHex(wkb));
    expected.push_back({label + " wkb", area});
    requests.push_back("exportedwkt " + TextHex(r.ExportToWKT()));
    expected.push_back({label + " wkt", area});
  };
  TGIS_Topology t;
  const TPlacement placements[] = {{0, 0, 0}, {0, 5e5, 5e6}, {0.7, 5e5, 5e6}};
  for (const TPlacement& at : placements) {
    const auto pairs = RandomPairs(4321, 40, at);
    for (std::size_t i = 0; i < pairs.size(); ++i)
      for (TGIS_TopologyOperation op : Operations) {
        auto r = t.Combine(pairs[i].A.get(), pairs[i].B.get(), false, op);
        if (r != nullptr) add("pair " + IntToStr(int(i)) + " " + OpName(op), *r);
      }
  }
  // By hand: a hole whose first vertex lies on its outer ring, an island in a
  // hole touching it, islands touching each other.
  const std::vector<TRing> shell{{{0, 0}, {0, 10}, {10, 10}, {10, 0}}};
  const struct {
    const char* Name;
    std::vector<TRing> A, B;
  } cases[] = {
      {"notch hole", shell, {{{10, 5}, {7, 4}, {7, 6}}}},
      {"island in a touching hole",
       {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
       {{{10, 5}, {2, 2}, {2, 8}}, {{2, 5}, {6, 4}, {6, 6}}}},
      {"touching islands", shell, {{{10, 5}, {15, 0}, {15, 10}}, {{0, 5}, {-5, 0}, {-5, 10}}}},
  };
  for (const auto& c : cases)
    for (TGIS_TopologyOperation op : Operations) {
      const auto a = Polygon(c.A), b = Polygon(c.B);
      auto r = t.Combine(a.get(), b.get(), false, op);
      if (r != nullptr) add(std::string(c.Name) + " " + OpName(op), *r);
    }
  ASSERT_GT(requests.size(), 800u);
  const auto answers = AskGeos(requests);
  ASSERT_EQ(answers.size(), requests.size()) << "the GEOS oracle (python3-shapely) did not answer";
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto v = Numbers(answers[i]);
    ASSERT_EQ(v.size(), 2u) << expected[i].Label << ": " << answers[i];
    EXPECT_EQ(v[0], 1) << expected[i].Label << " is not valid";
    EXPECT_NEAR(v[1], expected[i].Area, 1e-9 * std::max(1.0, expected[i].Area))
        << expected[i].Label;
  }
}

namespace strip_sweep_test {

/// The two contours hold the same rings with the same vertices, bit for bit.
bool SameContours(const T_Contour* x, const T_Contour* y) {
  if (x == nullptr || y == nullptr) return x == y;
  if (x->Parts.size() != y->Parts.size()) return false;
  for (std::size_t i = 0; i < x->Parts.size(); ++i) {
    const auto& p = x->Parts[i].Points;
    const auto& q = y->Parts[i].Points;
    if (p.size() != q.size() || x->Parts[i].Container != y->Parts[i].Container) return false;
    for (std::size_t k = 0; k < p.size(); ++k)
      if (std::memcmp(&p[k], &q[k], sizeof(TGIS_Point)) != 0) return false;
  }
  return true;
}

} // namespace strip_sweep_test

// Cutting passes over many segments find their pairs through horizontal
// strips; the pairs and their order are those of the plain sweep, so every
// result is the same to the last bit: a layer united pair by pair (stars on
// a jittered grid, some snapped to a coarse grid so vertices and sides
// coincide), and two tangled 1500-vertex stars under every operation.
TEST(Overlay, StripSweepGivesTheResultsOfThePlainSweep) {
  for (const TPlacement& at : {TPlacement{0, 0, 0}, TPlacement{0.3, 5e5, 5e6}}) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> jitter(-10, 10);
    std::vector<std::unique_ptr<TGIS_Shape>> shapes;
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j)
        shapes.push_back(Polygon(at.Apply(
            StarWithHoles(rng, {i * 100.0 + jitter(rng), j * 100.0 + jitter(rng)}, 70,
                          (i + j) % 3 == 0 ? 5 : 0))));
    TGIS_Topology t;
    t.Combine(shapes[0].get(), shapes[1].get(), false, gisTopologyUnion);
    const T_OverlayParams plain{t.Tolerance(), t.MergeRadius(), 16, SIZE_MAX};
    const T_OverlayParams strips{t.Tolerance(), t.MergeRadius(), 16, 0};
    std::vector<std::unique_ptr<T_Contour>> work;
    for (const auto& s : shapes)
      work.push_back(T_Contour::CreateFromPolygon(*s, t.SnapRadius(), false));
    int compared = 0;
    while (work.size() > 1) {
      std::vector<std::unique_ptr<T_Contour>> next;
      for (std::size_t i = 0; i + 1 < work.size(); i += 2) {
        auto u = GisCombineContours(*work[i], work[i + 1].get(), gisTopologyUnion, plain);
        const auto v = GisCombineContours(*work[i], work[i + 1].get(), gisTopologyUnion, strips);
        EXPECT_TRUE(strip_sweep_test::SameContours(u.get(), v.get())) << i << " " << work.size();
        ++compared;
        next.push_back(std::move(u));
      }
      if (work.size() % 2 == 1) next.push_back(std::move(work.back()));
      work = std::move(next);
    }
    EXPECT_GT(work.front()->SegmentCount(), 3000) << "the last unions sweep many segments";
    EXPECT_EQ(compared, 143);

    const auto a = Polygon(at.Apply(std::vector<TRing>{Star(rng, {0, 0}, 1500, 300, 1000)}));
    const auto b = Polygon(at.Apply(std::vector<TRing>{Star(rng, {150, 80}, 1500, 300, 1000)}));
    const auto ca = T_Contour::CreateFromPolygon(*a, t.SnapRadius(), false);
    const auto cb = T_Contour::CreateFromPolygon(*b, t.SnapRadius(), false);
    for (TGIS_TopologyOperation op : {gisTopologyUnion, gisTopologyIntersection,
                                      gisTopologyDifference, gisTopologySymmetricDifference}) {
      const auto u = GisCombineContours(*ca, cb.get(), op, plain);
      const auto v = GisCombineContours(*ca, cb.get(), op, strips);
      ASSERT_NE(u, nullptr);
      EXPECT_TRUE(strip_sweep_test::SameContours(u.get(), v.get())) << int(op);
    }
  }
}
