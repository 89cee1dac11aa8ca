// Shapes made in one step by the shape builder with a layer: box, layer
// extent and state as a shape a reader fills vertex by vertex leaves them.
#include <gtest/gtest.h>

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
