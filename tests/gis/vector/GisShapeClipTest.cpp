// Clipped copies of the four shape classes and the window clipper.
#include <gtest/gtest.h>

#include "ShapeTestSupport.h"
#include "gis/vector/GisShapeClip.h"
#include "gis/viewer/GisViewer.h"

namespace {
// The window shared by every test here, spanning 0 to 10 on both axes; a point on its border, such
// as {10, 10}, counts as inside.
const TGIS_Extent WINDOW{0, 0, 10, 10};

// Point by point within GisIsSamePoint's tolerance (SameParts of the
// geometry helpers compares exactly).
bool NearlySameParts(const TParts& a, const TParts& b) {
  // A difference in part count or in any part's length fails before any points are compared.
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].size() != b[k].size()) return false;
    for (std::size_t i = 0; i < a[k].size(); ++i)
      if (!GisIsSamePoint(a[k][i], b[k][i])) return false;
  }
  return true;
}
} // namespace

TEST(GisShapeClip, AZigZagPartGivesMoreThanTwoPointsPerVertex) {
  // Each segment leaves and re-enters around a corner: three points each.
  const std::vector<TGIS_Point> zigzag{{-1, -2}, {20, 30}, {-2, -1}, {21, 29}, {-1, -3}, {22, 30}};
  // The six vertices make five segments, and each gives three clipped points, so the buffer holds
  // 15; the bound 2n + 2 for n = 6 would allow only 14.
  const auto buffer = GisClipPart(WINDOW, zigzag);
  EXPECT_EQ(buffer.size(), 15u) << "2n + 2 would be 14";
  for (const TGIS_Point& p : buffer)
    EXPECT_TRUE(p.X >= 0 && p.X <= 10 && p.Y >= 0 && p.Y <= 10) << p.X << " " << p.Y;
  // Both shape classes take the whole buffer.
  auto line = MakeShape(gisShapeTypeArc, {zigzag});
  auto clipped = line->CreateClippedCopy(WINDOW, false);
  ASSERT_NE(clipped, nullptr);
  EXPECT_GT(clipped->GetLength(), 0);
  // Repeating the first point closes the ring, so the same zigzag can also be built as a polygon.
  std::vector<TGIS_Point> ring = zigzag;
  ring.push_back(zigzag.front());
  auto polygon = MakeShape(gisShapeTypePolygon, {ring});
  auto clippedRing = polygon->CreateClippedCopy(WINDOW, false);
  // The clipped ring may enclose no area, in which case no copy comes back. When a copy does
  // exist, its part is the clip buffer plus one closing point.
  if (clippedRing != nullptr) {
    EXPECT_EQ(clippedRing->GetPartSize(0), int(GisClipPart(WINDOW, ring).size()) + 1);
  }
}

TEST(GisShapeClip, LinesKeepTheirInsidePieces) {
  struct Row {
    const char* name;
    TParts line, expected;
  } rows[] = {
      {"inside: unchanged", {{{1, 1}, {5, 5}, {5, 5}}}, {{{1, 1}, {5, 5}, {5, 5}}}},
      {"leaves and comes back: two parts",
       {{{2, 5}, {15, 5}, {15, 8}, {5, 8}}},
       {{{2, 5}, {10, 5}}, {{10, 8}, {5, 8}}}},
      {"crosses", {{{-5, 5}, {15, 5}}}, {{{0, 5}, {10, 5}}}},
      {"two parts, one outside", {{{1, 1}, {2, 2}}, {{20, 20}, {30, 30}}}, {{{1, 1}, {2, 2}}}},
      {"along the border", {{{0, -5}, {0, 15}}}, {}},
      {"on the top border, wholly inside: unchanged", {{{2, 10}, {8, 10}}}, {{{2, 10}, {8, 10}}}},
      {"along the top border, beyond it", {{{2, 10}, {18, 10}}}, {}},
      {"outside", {{{20, 20}, {30, 30}}}, {}},
  };
  for (const Row& row : rows) {
    auto line = MakeShape(gisShapeTypeArc, row.line);
    // A distinctive UID lets the test check below that the copy carries it over.
    line->SetUid(7);
    auto clipped = line->CreateClippedCopy(WINDOW, false);
    // An empty expectation means the whole line vanishes, so the copy is null rather than a shape
    // with no parts.
    if (row.expected.empty()) {
      EXPECT_EQ(clipped, nullptr) << row.name;
      continue;
    }
    ASSERT_NE(clipped, nullptr) << row.name;
    EXPECT_TRUE(NearlySameParts(PartsOfShape(*clipped), row.expected)) << row.name;
    // The box starts inverted, so the first point sets both its minimum and its maximum. For the
    // "crosses" row this gives {0, 5, 10, 5}.
    TGIS_Extent box{1e9, 1e9, -1e9, -1e9};
    for (const auto& part : row.expected)
      for (const TGIS_Point& p : part)
        box = {std::min(box.XMin, p.X), std::min(box.YMin, p.Y), std::max(box.XMax, p.X),
               std::max(box.YMax, p.Y)};
    EXPECT_TRUE(GisIsSameExtent(clipped->GetExtentRaw(), box)) << row.name;
    EXPECT_EQ(clipped->Uid(), 7);
    // With the second argument false, the copy ends unlocked; the drawing copy further down keeps
    // level 4 instead.
    EXPECT_EQ(clipped->LockLevel(), 0);
    EXPECT_EQ(clipped->ShapeType(), gisShapeTypeArc);
  }
}

TEST(GisShapeClip, PolygonsFollowTheWindow) {
  const std::vector<TGIS_Point> acrossCorner{{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};
  auto corner = MakeShape(gisShapeTypePolygon, {acrossCorner});
  // Clipping the square from 5 to 15 to the window leaves the square from 5 to 10, which has an
  // area of 5 × 5 = 25 and runs through the window corner {10, 10}.
  auto c = corner->CreateClippedCopy(WINDOW, false);
  ASSERT_NE(c, nullptr);
  EXPECT_DOUBLE_EQ(c->GetArea(), 25);
  const TParts parts = PartsOfShape(*c);
  const auto& ring = parts[0];
  bool throughCorner = false;
  for (const TGIS_Point& p : ring)
    throughCorner = throughCorner || GisIsSamePoint(p, {10, 10});
  EXPECT_TRUE(throughCorner);
  EXPECT_TRUE(GisIsSamePoint(ring.front(), ring.back())) << "the ring stays closed";

  // Wholly inside: the rings come back as they were.
  const TParts holed{{{1, 1}, {1, 9}, {9, 9}, {9, 1}, {1, 1}},
                     {{3, 3}, {6, 3}, {6, 6}, {3, 6}, {3, 3}}};
  // Passing true asks for a drawing copy, which keeps both the outer ring and the hole unchanged.
  auto inside = MakeShape(gisShapeTypePolygon, holed)->CreateClippedCopy(WINDOW, true);
  ASSERT_NE(inside, nullptr);
  EXPECT_TRUE(NearlySameParts(PartsOfShape(*inside), holed));
  EXPECT_EQ(inside->LockLevel(), 4) << "a drawing copy stays at level 4";

  // Outside, or a window inside a hole: nothing.
  auto far = MakeShape(gisShapeTypePolygon, {{{20, 20}, {20, 30}, {30, 30}, {20, 20}}});
  EXPECT_EQ(far->CreateClippedCopy(WINDOW, false), nullptr);
  // The hole spans -5 to 15 and so contains the whole window; only the band between the two rings
  // is filled, and it lies entirely outside the window.
  const TParts ringAroundWindow{{{-10, -10}, {-10, 20}, {20, 20}, {20, -10}, {-10, -10}},
                                {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}, {-5, -5}}};
  EXPECT_EQ(MakeShape(gisShapeTypePolygon, ringAroundWindow)->CreateClippedCopy(WINDOW, false),
            nullptr);
}

TEST(GisShapeClip, ClippedPolygonsHoldOnlyRingsThatBoundAnArea) {
  // Rings passing a corner or running along an edge of the window leave runs
  // along its border (one or two distinct vertices, or no area): those are
  // no rings to other readers.
  const TParts parts{{{2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}},
                     {{-5, 8}, {2, 15}, {-5, 15}, {-5, 8}},
                     {{-1, 11}, {11, 11}, {11, 12}, {-1, 12}, {-1, 11}},
                     {{10, 2}, {10, 8}, {15, 5}, {10, 2}},
                     {{-5, -5}, {15, -5}, {15, 0}, {-5, 0}, {-5, -5}}};
  // Of the five rings, only the first, the square from 2 to 8 with area 6 × 6 = 36, encloses area
  // inside the window. The others leave only corner or edge runs and are dropped.
  auto c = MakeShape(gisShapeTypePolygon, parts)->CreateClippedCopy(WINDOW, false);
  ASSERT_NE(c, nullptr);
  const TParts rings = PartsOfShape(*c);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_DOUBLE_EQ(c->GetArea(), 36);
  // Nothing but such runs: no copy at all.
  const TParts outside{parts[1], parts[2], parts[3]};
  EXPECT_EQ(MakeShape(gisShapeTypePolygon, outside)->CreateClippedCopy(WINDOW, false), nullptr);
}

TEST(GisShapeClip, PointsAndMultipoints) {
  auto in = MakeShape(gisShapeTypePoint, {{{5, 5}}});
  // A point inside the window comes back unchanged; a point just past the border at x = 11 gives
  // null.
  auto copy = in->CreateClippedCopy(WINDOW, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(GisIsSamePoint(copy->GetPoint(0, 0), {5, 5}));
  EXPECT_EQ(MakeShape(gisShapeTypePoint, {{{11, 5}}})->CreateClippedCopy(WINDOW, false), nullptr);

  // The inside points survive in their original order, including {10, 10} on the border; {20, 20}
  // and {-1, 5} are dropped.
  auto partly = MakeShape(gisShapeTypeMultiPoint, {{{1, 1}, {20, 20}, {10, 10}, {-1, 5}}});
  auto some = partly->CreateClippedCopy(WINDOW, false);
  ASSERT_NE(some, nullptr);
  EXPECT_TRUE(NearlySameParts(PartsOfShape(*some), {{{1, 1}, {10, 10}}}));
  auto whole =
      MakeShape(gisShapeTypeMultiPoint, {{{1, 1}, {2, 2}}})->CreateClippedCopy(WINDOW, true);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->GetNumPoints(), 2);
  EXPECT_EQ(
      MakeShape(gisShapeTypeMultiPoint, {{{20, 20}, {30, 30}}})->CreateClippedCopy(WINDOW, false),
      nullptr);
}

TEST(GisShapeClip, CopiesOfLayerShapesTakeTheLayerAndKeepItsExtent) {
  TGIS_LayerVector layer;
  layer.Open();
  TGIS_Shape* s = layer.CreateShape(gisShapeTypeArc);
  s->AddPart();
  s->AddPoint({-5, 5});
  s->AddPoint({15, 5});
  const TGIS_Extent before = layer.Extent();
  // The clipped copy is a separate object: it points back to the layer and keeps the shape's UID.
  // Neither the layer's extent nor its shape count changes.
  auto clipped = s->CreateClippedCopy(WINDOW, false);
  ASSERT_NE(clipped, nullptr);
  EXPECT_EQ(clipped->Layer(), &layer);
  EXPECT_EQ(clipped->Uid(), s->Uid());
  EXPECT_TRUE(GisIsSameExtent(layer.Extent(), before));
  EXPECT_EQ(layer.ShapeCount(), 1);
}

TEST(GisShapeClip, CopiesStoreTheViewersCoordinatesAsTheirOwn) {
  // Kept as it is: a clipped copy reads the vertices in the viewer's
  // coordinates and stores them unconverted, which is right while layer and
  // viewer share their coordinate system (as in the application). A
  // kilometre layer in a metre viewer shows it: the copy holds metres.
  TGIS_Viewer viewer(nullptr);
  auto* layer = new TGIS_LayerVector();
  layer->Units().SetType(gisUnitsKilometer);
  viewer.Add(layer);
  TGIS_Shape* s = layer->CreateShape(gisShapeTypeArc);
  // Under lock level 2 the points are added in layer units (kilometres). After Unlock they read in
  // viewer metres, so {2, 3} becomes {2000, 3000}.
  s->Lock(2);
  s->AddPart();
  s->AddPoint({2, 3});
  s->AddPoint({4, 5});
  s->Unlock();
  ASSERT_TRUE(GisIsSamePoint(s->GetPoint(0, 0), {2000, 3000}));
  // The first window holds the whole line; the second cuts it at x = 3000. Both keep the last
  // point, {4000, 5000}.
  for (const TGIS_Extent& window : {TGIS_Extent{0, 0, 1e4, 1e4}, TGIS_Extent{3000, 0, 1e4, 1e4}}) {
    auto copy = s->GetClipped(window);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Layer(), layer);
    // At level 2 the stored coordinates read unconverted, so the metre values show as raw. After
    // Unlock the kilometre-to-metre factor of 1000 applies again, turning 4000 into 4e6.
    copy->Lock(2);
    EXPECT_TRUE(GisIsSamePoint(copy->GetLastPoint(), {4000, 5000})) << "metres stored as raw";
    copy->Unlock();
    EXPECT_TRUE(GisIsSamePoint(copy->GetLastPoint(), {4e6, 5e6})) << "and converted once more";
  }
}
