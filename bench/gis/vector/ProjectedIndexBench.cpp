// A layer's R-tree in a viewer with a projection: 40,000 points in degrees
// (and a small layer of 400) over the world, in a Mercator viewer in metres
// whose layer keeps an R-tree, beside the same viewer without one and
// beside the unprojected viewer with one. Locate in a view zoomed in to
// about 50 km, a paint of that view and a paint of the whole world. The
// same in a Lambert conformal conic viewer (about 10°E, 45°N) over points
// from 60°W to 80°E and 20°N to 75°N, with and without the R-tree: a
// viewer that bends the layer's boxes, where the tree answers through a
// window widened by the layer's largest shape on the map (measured once a
// viewer's conversion).
//
// SK_PROJECTED_INDEX_BENCH_SMOKE=1 keeps 4,000 points (CI runs it so).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/gis/viewer/BenchViewerWindow.h"
#include "bench/support/RatioReporter.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/rtl/Ticks.h"

namespace {

constexpr int kSide = 400;

int LargeCount() {
  const char* smoke = std::getenv("SK_PROJECTED_INDEX_BENCH_SMOKE");
  return smoke != nullptr && std::string(smoke) == "1" ? 4000 : 40000;
}

enum TViewerKind {
  kMercatorIndexed = 0,
  kMercatorScanned = 1,
  kPlainIndexed = 2,
  kLambertIndexed = 3,
  kLambertScanned = 4
};
constexpr int kKinds = 5;

/// A viewer window over one layer of `count` points in degrees (fixed seed),
/// Mercator in metres or unprojected in degrees, the layer indexed or not.
struct TIndexScene : bench_viewer::TBenchViewerWindow {
  TIndexScene(TViewerKind kind, int count) : TBenchViewerWindow(kSide, kSide) {
    viewer->KeyPoll = [](HWND) { return false; };
    const bool indexed = kind != kMercatorScanned && kind != kLambertScanned;
    viewer->SetUseRTree(indexed);
    if (kind != kPlainIndexed) {
      const bool lambert = kind == kLambertIndexed || kind == kLambertScanned;
      projection = GisProjectionList().FindProjection(lambert ? "LAM" : "MER")->Create();
      projection->SetDatum(GisDatumList().FindDatum("WGE"));
      if (lambert) {
        constexpr double deg = std::numbers::pi / 180;
        TGIS_ProjectionSetUp setUp = projection->Parameters();
        setUp.CentralMeridian = 10 * deg;
        setUp.OriginLatitude = 45 * deg;
        setUp.StandardParallel1 = 35 * deg;
        setUp.StandardParallel2 = 55 * deg;
        projection->SetUp(setUp);
      }
      viewer->Units().SetType(gisUnitsMeter);
    } else {
      viewer->Units().SetType(gisUnitsDegreeDecimal);
    }
    layer = new TGIS_LayerVector;
    layer->SetName("points");
    layer->Units().SetType(gisUnitsDegreeDecimal);
    layer->Open();
    TRandomGenerator random(20261215);
    const bool regional = kind == kLambertIndexed || kind == kLambertScanned;
    for (int k = 0; k < count; ++k) {
      TGIS_Shape* shape = layer->CreateShape(gisShapeTypePoint);
      shape->AddPart();
      const double x = random.Next(), y = random.Next();
      shape->AddPoint(regional ? TGIS_Point{-60 + x * 140, 20 + y * 55}
                               : TGIS_Point{-179 + x * 358, -79 + y * 158});
    }
    layer->RecalcExtent();
    viewer->Add(layer);
    if (projection) viewer->SetProjection(projection.get());
    layer->RecalcProjectedExtent();
    viewer->RecalcExtent();
    whole = layer->ProjectedExtent();
    // About 50 km around longitude 10, latitude 45.
    const TGIS_Point c = layer->PointToViewer({10, 45});
    const double h = kind == kPlainIndexed ? 0.25 : 25000;
    zoomed = {c.X - h, c.Y - h, c.X + h, c.Y + h};
    at = c;
    precision = h / 50;
    if (layer->IsIndexed() != indexed) std::abort();
  }
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_LayerVector* layer;
  TGIS_Extent whole, zoomed;
  TGIS_Point at;
  double precision = 0;
};

TIndexScene& Scene(TViewerKind kind, bool large) {
  static TIndexScene* scenes[kKinds][2] = {};
  TIndexScene*& s = scenes[kind][large ? 1 : 0];
  if (s == nullptr) s = new TIndexScene(kind, large ? LargeCount() : 400);
  return *s;
}

void Locate(benchmark::State& state, TViewerKind kind, bool large) {
  TIndexScene& s = Scene(kind, large);
  s.viewer->SetVisibleExtent(s.zoomed);
  std::int64_t found = 0;
  for (auto _ : state)
    found += s.viewer->Locate(s.at, s.precision, true) != nullptr;
  benchmark::DoNotOptimize(found);
}

void Paint(benchmark::State& state, TViewerKind kind, bool large, bool zoomed) {
  TIndexScene& s = Scene(kind, large);
  s.viewer->SetVisibleExtent(zoomed ? s.zoomed : s.whole);
  for (auto _ : state) {
    s.viewer->DropCache();
    s.viewer->PaintAll();
  }
}

} // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  bench_viewer::UseScreenOf(kSide + 100, kSide + 100);
  const char* kinds[] = {"Mercator_indexed", "Mercator_scanned", "unprojected_indexed",
                         "Lambert_indexed", "Lambert_scanned"};
  const TViewerKind all[] = {kMercatorIndexed, kMercatorScanned, kPlainIndexed, kLambertIndexed,
                             kLambertScanned};
  for (const bool large : {false, true})
    for (const TViewerKind kind : all)
      Scene(kind, large);
  std::vector<TBenchRatio> ratios;
  for (const bool large : {false, true}) {
    const std::string size = large ? "large" : "small";
    for (const TViewerKind kind : all) {
      const std::string base = std::string("BM_") + kinds[kind] + "/" + size;
      benchmark::RegisterBenchmark((base + "/locate_zoomed").c_str(),
                                   [kind, large](benchmark::State& state) {
                                     Locate(state, kind, large);
                                   })
          ->Unit(benchmark::kMicrosecond);
      for (const bool zoomed : {true, false})
        benchmark::RegisterBenchmark((base + (zoomed ? "/paint_zoomed" : "/paint_whole")).c_str(),
                                     [kind, large, zoomed](benchmark::State& state) {
                                       Paint(state, kind, large, zoomed);
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
    for (const char* work : {"locate_zoomed", "paint_zoomed", "paint_whole"}) {
      const std::string tail = "/" + size + "/" + work;
      ratios.push_back({std::string("Mercator index / no index, ") + size + " " + work,
                        std::string("BM_Mercator_indexed") + tail,
                        std::string("BM_Mercator_scanned") + tail});
      ratios.push_back({std::string("Mercator / unprojected (indexed), ") + size + " " + work,
                        std::string("BM_Mercator_indexed") + tail,
                        std::string("BM_unprojected_indexed") + tail});
      ratios.push_back({std::string("Lambert index / no index, ") + size + " " + work,
                        std::string("BM_Lambert_indexed") + tail,
                        std::string("BM_Lambert_scanned") + tail});
    }
  }
  std::vector<char*> args = PooledRounds(argc, argv);
  return RunBenchmarksWithRatios(argc, args.data(), ratios, "projected index");
}
