// A window query gives the shapes that meet the window, and only those, on
// every storage: the ones whose query applies the window (bound columns)
// and the ones whose rows are filtered as they are read.
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Format.h"
#include "tests/gis/database/SqlLayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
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

// A layer in degrees in a Lambert viewer in metres: arcs 60° long along
// parallels are drawn as chords that bow away from their parallels (a box
// without height in the layer). A window on a chord's middle gives that
// arc, and every window gives the shapes whose box on the map meets it, as
// a walk over the whole layer tells, no more and no fewer.
TEST_P(SqlWindowTest, AWindowOfABendingViewerGivesTheShapesMeetingItOnTheMap) {
  TGIS_LayerVector source;
  source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source.AddField("NUM", gisFieldTypeNumber, 9, 0);
  const auto add = [&](const TGIS_Point& a, const TGIS_Point& b, int num) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    s->AddPoint(a);
    s->AddPoint(b);
    s->Unlock();
    s->SetField("NUM", num);
  };
  for (int j = 0; j < 5; ++j)
    add({-30, 40.0 + 5 * j}, {30, 40.0 + 5 * j}, 100 + j);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      add({-20.0 + 5 * i, 38.0 + 3 * j}, {-19.5 + 5 * i, 38.5 + 3 * j}, 10 * i + j);
  const std::string config = std::string("Storage=") + GetParam().Storage + "\\nLayer=BENT\\nDialect=" +
                             GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
  SqlStorageLayer(GetParam().Storage, config)
      ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeArc, "", false);
  constexpr double deg = M_PI / 180;
  std::unique_ptr<TGIS_ProjectionAbstract> lambert =
      GisProjectionList().FindProjection("LAM")->Create();
  lambert->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp setUp = lambert->Parameters();
  setUp.OriginLatitude = 45 * deg;
  setUp.StandardParallel1 = 35 * deg;
  setUp.StandardParallel2 = 55 * deg;
  lambert->SetUp(setUp);
  TGIS_Viewer viewer(nullptr);
  viewer.SetBounds(0, 0, 200, 200);
  viewer.Units().SetType(gisUnitsMeter);
  viewer.SetProjection(lambert.get());
  auto made = SqlStorageLayer(GetParam().Storage, config);
  TGIS_LayerSqlAbstract* layer = made.get();
  layer->Units().SetType(gisUnitsDegreeDecimal);
  viewer.Add(made.release());
  // Each arc's box on the map, by a walk over the whole layer.
  std::vector<std::pair<std::int64_t, TGIS_Extent>> boxes;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
    boxes.push_back({layer->GetCurrentShape()->GetField("NUM").AsInt64(),
                     layer->GetCurrentShape()->GetExtent()});
  ASSERT_EQ(boxes.size(), 69u);
  std::vector<std::pair<TGIS_Extent, std::int64_t>> views; // with the arc it lies on (-1: none)
  for (int j = 0; j < 5; ++j) {
    const TGIS_Point a = layer->PointToViewer({-30, 40.0 + 5 * j}),
                     b = layer->PointToViewer({30, 40.0 + 5 * j});
    const TGIS_Point c{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    for (const double h : {2000.0, 200.0})
      views.push_back({{c.X - h, c.Y - h, c.X + h, c.Y + h}, 100 + j});
  }
  const TGIS_Point far = layer->PointToViewer({100, -30});
  views.push_back({{far.X - 1000, far.Y - 1000, far.X + 1000, far.Y + 1000}, -1});
  for (const auto& [w, on] : views) {
    SCOPED_TRACE(GisFloatToStr(w.XMin) + " " + GisFloatToStr(w.YMin));
    std::set<std::int64_t> want, got;
    for (const auto& [num, e] : boxes)
      if (e.XMax > w.XMin && e.XMin < w.XMax && e.YMax > w.YMin && e.YMin < w.YMax)
        want.insert(num);
    EXPECT_EQ(want.count(on), on < 0 ? 0u : 1u);
    for (layer->MoveFirst(w); !layer->Eof(); layer->MoveNext())
      EXPECT_TRUE(got.insert(layer->GetCurrentShape()->GetField("NUM").AsInt64()).second);
    EXPECT_EQ(got, want);
  }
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
