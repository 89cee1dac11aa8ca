// Spatial queries of the vector layer beside GEOS's STRtree on the same boxes.
//
// The layer: 1M seeded points and 200k 10-vertex arcs in a 1e6 x 1e6 square,
// built under Lock(3) in an offscreen viewer with the R-tree switched on.
// GEOS's STRtree (node capacity 10) holds the same shapes' bare extents, as
// points and rectangles made before any timing.
//
// Rows, each per iteration over the same windows (1e-2, 1e-4 and 1e-6 of the
// area):
// - BM_IndexBuild: SetIndexed(true) on the layer (the index is dropped again
//   untimed), beside BM_GeosBuild: creating the STRtree, inserting every
//   geometry and its first query (which builds it);
// - BM_TreeSearch: the layer's R-tree alone (FindFirst/FindNext on the
//   window), beside BM_GeosQuery: the STRtree's query with a callback that
//   counts; both must count the same hits;
// - BM_LayerFind: the layer's FindFirst/FindNext (the tree, then each shape
//   fetched and put to the filter), beside BM_BoxScan: a loop over a plain
//   vector of the extents that applies the filter's rule itself (paint
//   extents: the layer style's pen widens lines, markers widen points; the
//   window widened by a ten-billionth of its size), which must count the
//   same shapes;
// - BM_LayerCursor: the linear cursor (MoveFirst) on a few windows, per
//   window, for scale.
// Counters: hits per window, mismatches (must be 0), peak resident memory.
// The ratios are of CPU time, each side's median over pooled rounds (the
// rows interleaved, five rounds unless the command line chooses); the
// machine's load is printed at the start and the end.
//
// SK_VECTOR_QUERY_BENCH_SMOKE=1 shrinks the layer to 24k shapes (CI runs it
// so, and fails on a mismatch).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "gis/core/GisKernel.h"
#include "gis/core/GisRTree.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisShapeDraw.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

bool Smoke() {
  const char* v = std::getenv("SK_VECTOR_QUERY_BENCH_SMOKE");
  return v != nullptr && v[0] == '1';
}

int Points() {
  return Smoke() ? 20000 : 1000000;
}
int Arcs() {
  return Smoke() ? 4000 : 200000;
}

// Windows per iteration by the exponent of their area fraction.
int WindowCount(int exponent) {
  const int full = exponent == 2 ? 50 : exponent == 4 ? 500 : 2000;
  return Smoke() ? std::min(full, 20) : full;
}
constexpr int kCursorWindows = 3;

long mismatches = 0;

struct TWorld {
  TGIS_Viewer* Viewer = nullptr;
  TGIS_LayerVector* Layer = nullptr;
  std::vector<TGIS_Extent> Boxes; // bare extents
  std::vector<bool> IsPoint;
  GEOSContextHandle_t Ctx = nullptr;
  std::vector<GEOSGeometry*> Geometries; // the same extents for GEOS
  GEOSSTRtree* Tree = nullptr;           // built from them, for the queries
};

GEOSSTRtree* GeosTree(const TWorld& w) {
  GEOSSTRtree* tree = GEOSSTRtree_create_r(w.Ctx, 10);
  for (std::size_t k = 0; k < w.Geometries.size(); ++k)
    GEOSSTRtree_insert_r(w.Ctx, tree, w.Geometries[k], reinterpret_cast<void*>(k + 1));
  // The first query builds the tree.
  GEOSGeometry* nowhere = GEOSGeom_createPointFromXY_r(w.Ctx, -1e9, -1e9);
  GEOSSTRtree_query_r(
      w.Ctx, tree, nowhere, [](void*, void*) {}, nullptr);
  GEOSGeom_destroy_r(w.Ctx, nowhere);
  return tree;
}

TWorld& World() {
  static TWorld world = [] {
    GisKernelInit();
    TWorld w;
    w.Viewer = new TGIS_Viewer(nullptr);
    w.Viewer->SetUseRTree(false); // indexed below, in the timed rows
    w.Layer = new TGIS_LayerVector();
    w.Viewer->Add(w.Layer);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> pos(0, 1e6), step(-50, 50);
    const int total = Points() + Arcs();
    for (int i = 0; i < total; ++i) {
      TGIS_Shape* s = w.Layer->CreateShape(i < Points() ? gisShapeTypePoint : gisShapeTypeArc);
      s->Lock(3);
      s->AddPart();
      double x = pos(rng), y = pos(rng);
      s->AddPoint({x, y});
      for (int k = 1; i >= Points() && k < 10; ++k)
        s->AddPoint({x += step(rng), y += step(rng)});
      s->Unlock();
    }
    w.Layer->SetExtent({0, 0, 1e6, 1e6});
    // The viewer's zoom stays as it is: the paint extents hold for every query.
    w.Boxes.reserve(std::size_t(total));
    w.Ctx = GEOS_init_r();
    for (int uid = 1; uid <= total; ++uid) {
      TGIS_Shape* shape = w.Layer->GetShape(uid);
      const TGIS_Extent e = shape->GetExtent();
      w.Boxes.push_back(e);
      const bool point = shape->ShapeType() == gisShapeTypePoint;
      w.IsPoint.push_back(point);
      w.Geometries.push_back(
          point ? GEOSGeom_createPointFromXY_r(w.Ctx, e.XMin, e.YMin)
                : GEOSGeom_createRectangle_r(w.Ctx, e.XMin, e.YMin, e.XMax, e.YMax));
    }
    w.Tree = GeosTree(w);
    w.Layer->SetIndexed(true);
    return w;
  }();
  return world;
}

std::vector<TGIS_Extent> Windows(int exponent) {
  std::mt19937 rng(7 + std::uint32_t(exponent));
  const double side = 1e6 * std::sqrt(std::pow(10.0, -exponent));
  std::uniform_real_distribution<double> pos(0, 1e6 - side);
  std::vector<TGIS_Extent> out;
  for (int i = 0; i < WindowCount(exponent); ++i) {
    const double x = pos(rng), y = pos(rng);
    out.push_back({x, y, x + side, y + side});
  }
  return out;
}

// The hits of every window, as counted by the first row that ran them.
std::vector<long>& Expected(const std::string& kind, int exponent) {
  static std::map<std::string, std::vector<long>> counts;
  return counts[kind + IntToStr(exponent)];
}

void Check(std::vector<long>& expected, const std::vector<long>& got) {
  if (expected.empty()) {
    expected = got;
    return;
  }
  for (std::size_t k = 0; k < got.size(); ++k)
    mismatches += got[k] != expected[k];
}

void Report(benchmark::State& state, const std::vector<long>& hits) {
  long sum = 0;
  for (long h : hits)
    sum += h;
  state.counters["hits_per_window"] = double(sum) / double(std::max<std::size_t>(hits.size(), 1));
  state.counters["mismatches"] = double(mismatches);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_mb"] = double(u.ru_maxrss) / 1024;
}

void BM_IndexBuild(benchmark::State& state) {
  TWorld& w = World();
  for (auto _ : state) {
    state.PauseTiming();
    w.Viewer->SetUseRTree(true);
    w.Layer->SetIndexed(false);
    state.ResumeTiming();
    w.Layer->SetIndexed(true);
  }
  if (w.Layer->RTree() == nullptr || w.Layer->RTree()->EntryCount() != int32_t(w.Boxes.size()))
    ++mismatches;
  state.counters["mismatches"] = double(mismatches);
}

void BM_GeosBuild(benchmark::State& state) {
  TWorld& w = World();
  for (auto _ : state) {
    GEOSSTRtree* tree = GeosTree(w);
    state.PauseTiming();
    GEOSSTRtree_destroy_r(w.Ctx, tree);
    state.ResumeTiming();
  }
}

void BM_TreeSearch(benchmark::State& state) {
  TWorld& w = World();
  const int exponent = int(state.range(0));
  const auto windows = Windows(exponent);
  TGIS_RTree& tree = *w.Layer->RTree();
  std::vector<long> hits(windows.size());
  for (auto _ : state)
    for (std::size_t i = 0; i < windows.size(); ++i) {
      long n = 0;
      for (std::int32_t uid = tree.FindFirst(windows[i], -1); uid >= 0; uid = tree.FindNext())
        ++n;
      hits[i] = n;
    }
  Check(Expected("tree", exponent), hits);
  Report(state, hits);
}

void BM_GeosQuery(benchmark::State& state) {
  TWorld& w = World();
  const int exponent = int(state.range(0));
  const auto windows = Windows(exponent);
  std::vector<GEOSGeometry*> queries;
  for (const TGIS_Extent& e : windows)
    queries.push_back(GEOSGeom_createRectangle_r(w.Ctx, e.XMin, e.YMin, e.XMax, e.YMax));
  std::vector<long> hits(windows.size());
  for (auto _ : state)
    for (std::size_t i = 0; i < windows.size(); ++i) {
      long n = 0;
      GEOSSTRtree_query_r(
          w.Ctx, w.Tree, queries[i], [](void*, void* count) { ++*static_cast<long*>(count); }, &n);
      hits[i] = n;
    }
  for (GEOSGeometry* g : queries)
    GEOSGeom_destroy_r(w.Ctx, g);
  Check(Expected("tree", exponent), hits);
  Report(state, hits);
}

void BM_LayerFind(benchmark::State& state) {
  TWorld& w = World();
  const int exponent = int(state.range(0));
  const auto windows = Windows(exponent);
  std::vector<long> hits(windows.size());
  for (auto _ : state)
    for (std::size_t i = 0; i < windows.size(); ++i) {
      long n = 0;
      for (TGIS_Shape* s = w.Layer->FindFirst(windows[i]); s != nullptr; s = w.Layer->FindNext())
        ++n;
      hits[i] = n;
    }
  Check(Expected("layer", exponent), hits);
  Report(state, hits);
}

// The filter's rule over a plain vector of extents.
long BoxScan(const TWorld& w, const TGIS_Extent& e) {
  const double grow = std::max(e.XMax - e.XMin, e.YMax - e.YMin) / 1e10;
  const TGIS_Extent search{e.XMin - grow, e.YMin - grow, e.XMax + grow, e.YMax + grow};
  TGIS_ParamsSectionVector& style = w.Layer->GetParamsSection();
  const TGIS_Point lineMargin = GisPaintMargins(style, *w.Viewer);
  const TGIS_Point pointMargin = GisMarkerPaintMargins(style, *w.Viewer, true);
  long n = 0;
  for (std::size_t k = 0; k < w.Boxes.size(); ++k) {
    const TGIS_Extent& box = w.Boxes[k];
    const TGIS_Point& m = w.IsPoint[k] ? pointMargin : lineMargin;
    const TGIS_Extent painted{box.XMin - m.X, box.YMin - m.Y, box.XMax + m.X, box.YMax + m.Y};
    n += GisIsExtentIntersecting(painted, search) ? 1 : 0;
  }
  return n;
}

void BM_BoxScan(benchmark::State& state) {
  TWorld& w = World();
  const int exponent = int(state.range(0));
  const auto windows = Windows(exponent);
  std::vector<long> hits(windows.size());
  for (auto _ : state)
    for (std::size_t i = 0; i < windows.size(); ++i)
      hits[i] = BoxScan(w, windows[i]);
  Check(Expected("layer", exponent), hits);
  Report(state, hits);
}

void BM_LayerCursor(benchmark::State& state) {
  TWorld& w = World();
  auto windows = Windows(int(state.range(0)));
  windows.resize(kCursorWindows);
  std::vector<long> hits(windows.size());
  for (auto _ : state)
    for (std::size_t i = 0; i < windows.size(); ++i) {
      long n = 0;
      for (w.Layer->MoveFirst(windows[i]); !w.Layer->Eof(); w.Layer->MoveNext())
        ++n;
      hits[i] = n;
    }
  for (std::size_t i = 0; i < windows.size(); ++i)
    mismatches += hits[i] != BoxScan(w, windows[i]);
  Report(state, hits);
}

} // namespace

BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GeosBuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TreeSearch)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosQuery)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerFind)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxScan)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerCursor)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::vector<char*> args = PooledRounds(argc, argv);
  benchmark::Initialize(&argc, args.data());
  std::vector<TBenchRatio> rows{
      {"index build / STRtree build", "BM_IndexBuild/iterations:1", "BM_GeosBuild/iterations:1"},
      {"layer find / box scan, 1e-2 windows", "BM_LayerFind/2", "BM_BoxScan/2"}};
  for (const int exponent : {2, 4, 6}) {
    const std::string args = "/" + IntToStr(exponent);
    rows.push_back({Format("R-tree search / STRtree query, 1e-%d windows", {exponent}),
                    "BM_TreeSearch" + args, "BM_GeosQuery" + args});
    rows.push_back({Format("layer find / STRtree query, 1e-%d windows", {exponent}),
                    "BM_LayerFind" + args, "BM_GeosQuery" + args});
  }
  TRatioReporter reporter(rows, "ours / reference");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fputs(Format("mismatches: %d\n", {int(mismatches)}).c_str(), stdout);
  return mismatches == 0 ? 0 : 1;
}
