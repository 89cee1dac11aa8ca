// A window query gives the shapes that meet the window, and only those, on
// every storage: the ones whose query applies the window (bound columns)
// and the ones whose rows are filtered as they are read.
#include "gis/core/GisDefsNumbers.h"
#include "platform/rtl/Format.h"
#include "tests/gis/database/SqlLayerFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace sqlwindow_test {

using sqltest_support::SqlStorageLayer;

struct TWindowCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
};

std::ostream& operator<<(std::ostream& os, const TWindowCase& c) {
  return os << c.Engine << "_" << c.Storage;
}

class SqlWindowTest : public sqltest_support::TSqlEngineTest<TWindowCase> {};

// A 10 x 10 grid of short arcs, arc (i, j) from (i, j) to (i + 0.5, j + 0.5)
// numbered 10 i + j; windows, with and without a condition, give the arcs
// whose extent meets the window.
TEST_P(SqlWindowTest, AWindowGivesTheShapesMeetingIt) {
  TGIS_LayerVector source;
  source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source.AddField("NUM", gisFieldTypeNumber, 9, 0);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      TGIS_Shape* s = source.CreateShape(gisShapeTypeArc);
      s->Lock(2);
      s->AddPart();
      s->AddPoint({i * 1.0, j * 1.0});
      s->AddPoint({i + 0.5, j + 0.5});
      s->Unlock();
      s->SetField("NUM", 10 * i + j);
    }
  const std::string config = std::string("Storage=") + GetParam().Storage + "\\nLayer=GRID\\nDialect=" +
                             GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
  SqlStorageLayer(GetParam().Storage, config)
      ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeArc, "", false);
  auto layer = SqlStorageLayer(GetParam().Storage, config);
  layer->Open();
  struct TWindow {
    TGIS_Extent Window;
    const char* Query;
    std::set<std::int64_t> Expected;
  };
  const TWindow windows[] = {
      {{2.2, 3.2, 4.4, 5.4}, "", {23, 24, 25, 33, 34, 35, 43, 44, 45}},
      {{2.2, 3.2, 4.4, 5.4}, "NUM > 30", {33, 34, 35, 43, 44, 45}},
      // Between arcs (7, 7), (7, 8), (8, 7) and (8, 8): none meets it.
      {{7.6, 7.6, 7.9, 7.9}, "", {}},
      {{-100, -100, -50, -50}, "", {}},
      {{8.9, 0.1, 9.1, 0.4}, "", {90}},
  };
  for (const TWindow& w : windows) {
    SCOPED_TRACE(std::string(w.Query) + " " + GisFloatToStr(w.Window.XMin) + " " + GisFloatToStr(w.Window.YMin));
    std::set<std::int64_t> got;
    for (layer->MoveFirst(w.Window, w.Query); !layer->Eof(); layer->MoveNext())
      EXPECT_TRUE(got.insert(layer->GetCurrentShape()->GetField("NUM").AsInt64()).second);
    EXPECT_EQ(got, w.Expected);
  }
  // The whole world gives every shape.
  int all = 0;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++all;
  EXPECT_EQ(all, 100);
}

INSTANTIATE_TEST_SUITE_P(Storages, SqlWindowTest,
                         ::testing::Values(TWindowCase{"sqlite", "MSJET", "Native"},
                                           TWindowCase{"sqlite", "MSJET", "Geomedia"},
                                           TWindowCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TWindowCase{"sqlite", "SQLITE", "OpenGisNormalized"},
                                           TWindowCase{"postgres", "POSTGRES", "Native"},
                                           TWindowCase{"postgres", "POSTGRES", "OpenGisBlob"},
                                           TWindowCase{"postgres", "POSTGRES", "OpenGisNormalized"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

} // namespace sqlwindow_test
