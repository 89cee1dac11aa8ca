// What a shape's box on the map costs (the box the drawing's cull, the
// cursor's filter and Locate test): 20,000 lines in degrees, each three
// vertices about a degree across, between 20°N and 75°N, and 200 lines
// along parallels round the pole, in a Mercator viewer (whose boxes come
// from their corners and edge middles), a Lambert conformal conic viewer
// and a north polar stereographic viewer (whose boxes come from their edges
// walked where they bend). The boxes of every shape, a search of a view
// about 50 km wide and its paint, each beside the same work in Mercator.
//
// SK_SHAPE_BOX_BENCH_SMOKE=1 keeps 2,000 lines (CI runs it so).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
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
#include "gis/vector/GisShapeDraw.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/rtl/Ticks.h"

namespace {

constexpr int kSide = 400;

int LineCount() {
  const char* smoke = std::getenv("SK_SHAPE_BOX_BENCH_SMOKE");
  return smoke != nullptr && std::string(smoke) == "1" ? 2000 : 20000;
}

enum TKind { kMercator = 0, kLambert = 1, kPolar = 2 };
const char* const kNames[] = {"Mercator", "Lambert", "polar"};

struct TBoxScene : bench_viewer::TBenchViewerWindow {
  explicit TBoxScene(TKind kind) : TBenchViewerWindow(kSide, kSide) {
    constexpr double deg = std::numbers::pi / 180;
    viewer->KeyPoll = [](HWND) { return false; };
    viewer->SetUseRTree(false);
    const char* codes[] = {"MER", "LAM", "POL"};
    projection = GisProjectionList().FindProjection(codes[kind])->Create();
    projection->SetDatum(GisDatumList().FindDatum("WGE"));
    TGIS_ProjectionSetUp setUp = projection->Parameters();
    setUp.CentralMeridian = 10 * deg;
    setUp.OriginLatitude = kind == kLambert ? 45 * deg : kind == kPolar ? 90 * deg : 0;
    setUp.StandardParallel1 = 35 * deg;
    setUp.StandardParallel2 = 55 * deg;
    projection->SetUp(setUp);
    viewer->Units().SetType(gisUnitsMeter);
    layer = new TGIS_LayerVector;
    layer->SetName("lines");
    layer->Units().SetType(gisUnitsDegreeDecimal);
    layer->Open();
    TRandomGenerator random(20261215);
    const int count = LineCount();
    for (int k = 0; k < count; ++k) {
      TGIS_Shape* shape = layer->CreateShape(gisShapeTypeArc);
      shape->AddPart();
      const double x = -60 + random.Next() * 140, y = 20 + random.Next() * 55;
      shape->AddPoint({x, y});
      shape->AddPoint({x + 0.5, y + 0.3});
      shape->AddPoint({x + 1, y});
    }
    for (int k = 0; k < count / 100; ++k) {
      TGIS_Shape* shape = layer->CreateShape(gisShapeTypeArc);
      shape->AddPart();
      const double lat = 50 + 35.0 * k / (count / 100);
      for (double lon = -180; lon <= 180; lon += 10)
        shape->AddPoint({lon, lat});
    }
    layer->RecalcExtent();
    viewer->Add(layer);
    viewer->SetProjection(projection.get());
    layer->RecalcProjectedExtent();
    viewer->RecalcExtent();
    const TGIS_Point c = layer->PointToViewer({10, 45});
    zoomed = {c.X - 25000, c.Y - 25000, c.X + 25000, c.Y + 25000};
    for (TGIS_Shape* s = layer->FindFirst(GisWholeWorldExtent()); s != nullptr;
         s = layer->FindNext())
      shapes.push_back(s);
  }
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_LayerVector* layer;
  TGIS_Extent zoomed;
  std::vector<TGIS_Shape*> shapes;
};

TBoxScene& Scene(TKind kind) {
  static TBoxScene* scenes[3] = {};
  if (scenes[kind] == nullptr) scenes[kind] = new TBoxScene(kind);
  return *scenes[kind];
}

void Boxes(benchmark::State& state, TKind kind) {
  TBoxScene& s = Scene(kind);
  double sum = 0;
  for (auto _ : state)
    for (const TGIS_Shape* shape : s.shapes) {
      const TGIS_Extent e = GisShapeViewerExtent(*shape);
      sum += e.XMax - e.XMin;
    }
  benchmark::DoNotOptimize(sum);
}

void Search(benchmark::State& state, TKind kind) {
  TBoxScene& s = Scene(kind);
  std::int64_t found = 0;
  for (auto _ : state)
    for (TGIS_Shape* shape = s.layer->FindFirst(s.zoomed); shape != nullptr;
         shape = s.layer->FindNext())
      ++found;
  benchmark::DoNotOptimize(found);
}

void Paint(benchmark::State& state, TKind kind) {
  TBoxScene& s = Scene(kind);
  s.viewer->SetVisibleExtent(s.zoomed);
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
  for (const TKind kind : {kMercator, kLambert, kPolar})
    Scene(kind);
  std::vector<TBenchRatio> ratios;
  const struct {
    const char* Name;
    void (*Run)(benchmark::State&, TKind);
  } works[] = {{"boxes", Boxes}, {"search_zoomed", Search}, {"paint_zoomed", Paint}};
  for (const auto& work : works) {
    for (const TKind kind : {kMercator, kLambert, kPolar})
      benchmark::RegisterBenchmark((std::string("BM_") + kNames[kind] + "/" + work.Name).c_str(),
                                   [run = work.Run, kind](benchmark::State& state) {
                                     run(state, kind);
                                   })
          ->Unit(benchmark::kMicrosecond);
    for (const TKind kind : {kLambert, kPolar})
      ratios.push_back({std::string(kNames[kind]) + " / Mercator, " + work.Name,
                        std::string("BM_") + kNames[kind] + "/" + work.Name,
                        std::string("BM_Mercator/") + work.Name});
  }
  std::vector<char*> args = PooledRounds(argc, argv);
  return RunBenchmarksWithRatios(argc, args.data(), ratios, "shape box on the map");
}
