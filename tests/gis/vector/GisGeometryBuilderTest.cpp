// Shapes made in one step by the shape builder with a layer: box, layer
// extent and state as a shape a reader fills vertex by vertex leaves them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gis/vector/GisGeometryBuilder.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/Strings.h"

namespace {

/// The bits of a box, so that -0.0 and 0.0 differ.
std::string BoxBits(const TGIS_Extent& e) {
  std::string out;
  for (double d : {e.XMin, e.YMin, e.XMax, e.YMax}) {
    std::uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    out += IntToHexBits(u, 16) + " ";
  }
  return out;
}

using TParts = std::vector<std::vector<TGIS_Point>>;

} // namespace

TEST(GisGeometryBuilder, MadeWithALayerAsFilledVertexByVertex) {
  struct TCase {
    const char* Name;
    TGIS_ShapeType Type;
    TParts Parts;
    TGIS_Extent LayerBefore; // the layer's extent before the shape comes
  };
  const TGIS_Extent none = GisEmptyExtent();
  const TCase cases[] = {
      {"line", gisShapeTypeArc, {{{1, 2}, {-3, 5}, {4, -6}}}, none},
      {"two lines", gisShapeTypeArc, {{{1, 2}, {3, 4}}, {{-10, 20}, {30, -40}}}, none},
      {"polygon with a hole",
       gisShapeTypePolygon,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {4, 2}, {4, 4}}},
       none},
      // the first of equal coordinates decides the box's sign of zero
      {"signed zeros", gisShapeTypeArc, {{{-0.0, 0.0}, {0.0, -0.0}, {1, 1}}}, none},
      // a box equal to the zero box of a shape being made: the layer's
      // extent does not grow by it
      {"all at the origin", gisShapeTypeArc, {{{0, 0}, {0, 0}}}, TGIS_Extent{5, 5, 6, 6}},
      {"grows a layer's extent", gisShapeTypePolygon, {{{7, 7}, {9, 7}, {9, 9}}},
       TGIS_Extent{0, 0, 8, 8}},
      {"an empty last part", gisShapeTypeArc, {{{1, 1}, {2, 2}}, {}}, none},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGIS_LayerVector filledLayer, madeLayer;
    filledLayer.Open();
    madeLayer.Open();
    filledLayer.SetExtent(c.LayerBefore);
    madeLayer.SetExtent(c.LayerBefore);
    // vertex by vertex, as a reader without the builder
    std::unique_ptr<TGIS_Shape> filled = GisNewReadShape(c.Type, {nullptr, {}, false, 1, &filledLayer});
    for (const auto& part : c.Parts) {
      filled->AddPart();
      for (const TGIS_Point& p : part)
        filled->AddPoint(p);
    }
    GisEndReadShape(*filled);
    // in one step
    TGIS_ShapeBuilder builder(c.Type);
    for (const auto& part : c.Parts) {
      builder.AddPart();
      for (const TGIS_Point& p : part)
        builder.AddPoint(p);
    }
    std::unique_ptr<TGIS_Shape> made = builder.Make({nullptr, {}, false, 1, &madeLayer});
    EXPECT_EQ(BoxBits(made->GetExtentRaw()), BoxBits(filled->GetExtentRaw()));
    EXPECT_EQ(BoxBits(madeLayer.Extent()), BoxBits(filledLayer.Extent()));
    EXPECT_EQ(made->LockLevel(), filled->LockLevel());
    EXPECT_EQ(made->GeometryChanged(), filled->GeometryChanged());
    EXPECT_EQ(made->GetNumParts(), filled->GetNumParts());
    EXPECT_EQ(made->GetNumPoints(), filled->GetNumPoints());
  }
}

TEST(GisGeometryBuilder, RingsAppendedAtOnceEqualRingsAddedVertexByVertex) {
  // GisAppendRing and GisAddPoints make room for a ring in one step; the
  // shape, its bytes and the capacity of its blocks are those of the
  // vertex-by-vertex path. Rings of every length around the 256-byte steps,
  // open and closed, into a new shape and after a part that is already there.
  for (const TGIS_ShapeType type :
       {gisShapeTypePolygon, gisShapeTypeArc, gisShapeTypeMultiPoint}) {
    for (const int before : {0, 5, 40}) {
      for (const int n : {1, 2, 3, 4, 14, 15, 16, 17, 18, 31, 32, 33, 100, 1000, 4099}) {
        for (const bool closed : {false, true}) {
          SCOPED_TRACE(IntToStr(int(type)) + " after " + IntToStr(before) + ", ring of " +
                       IntToStr(n) + (closed ? " closed" : " open"));
          std::vector<TGIS_Point> ring;
          for (int i = 0; i < n; ++i)
            ring.push_back({std::cos(i * 0.01) * (i + 1), std::sin(i * 0.01) * (i + 2)});
          if (closed && n > 1) ring.push_back(ring.front());
          auto atOnce = GisCreateShapeOfType(type, 1, nullptr);
          auto oneByOne = GisCreateShapeOfType(type, 1, nullptr);
          for (TGIS_Shape* shape : {atOnce.get(), oneByOne.get()}) {
            if (before > 0) {
              shape->AddPart();
              for (int i = 0; i < before; ++i)
                shape->AddPoint({-double(i), double(i)});
              shape->AddPart();
            }
          }
          if (type == gisShapeTypeMultiPoint)
            GisAddPoints(*atOnce, ring);
          else
            GisAppendRing(*atOnce, ring);
          auto* polygon = dynamic_cast<TGIS_ShapePolygon*>(oneByOne.get());
          const std::size_t open =
              closed && n > 1 && polygon != nullptr ? ring.size() - 1 : ring.size();
          for (std::size_t i = 0; i < open; ++i) {
            if (polygon != nullptr)
              polygon->AddRingPoint(ring[i]);
            else
              oneByOne->AddPoint(ring[i]);
          }
          ASSERT_EQ(atOnce->GetNumPoints(), oneByOne->GetNumPoints());
          ASSERT_EQ(atOnce->GetNumParts(), oneByOne->GetNumParts());
          EXPECT_EQ(atOnce->PointsBlock().Capacity, oneByOne->PointsBlock().Capacity);
          EXPECT_EQ(atOnce->HeaderBlock().Capacity, oneByOne->HeaderBlock().Capacity);
          EXPECT_EQ(std::memcmp(atOnce->PointsBlock().Data, oneByOne->PointsBlock().Data,
                                atOnce->PointsBlock().Capacity),
                    0);
          EXPECT_EQ(BoxBits(atOnce->GetExtentRaw()), BoxBits(oneByOne->GetExtentRaw()));
        }
      }
    }
  }
}
