// The work a viewer asks of each shape beside its paint (the extent, the
// drawable copy, the in-extent test, the label point and a locate at it) in
// a viewer that shows one hemisphere (orthographic), beside the same work on
// the same shapes in a viewer of another projection (Lambert conformal
// conic): 1,000 polygons and 1,000 lines of 64 vertices in degrees, about
// random centres over the globe, so that about half of them lie beyond the
// horizon or cross it. Each run starts from a view no shape has been seen
// in (the viewer's projection set again), so every shape's shown copy is
// made once within it, as in the first paint of a view; the passes then
// show each operation alone, again from a new view.
//
// SK_HEMISPHERE_BENCH_SMOKE=1 keeps 100 shapes of each kind (CI runs it so).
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
#include "gis/viewer/GisViewerWnd.h"
#include "platform/rtl/Ticks.h"

namespace {

constexpr int kSide = 800;
constexpr int kVertices = 64;

int ShapesOfEachKind() {
  const char* smoke = std::getenv("SK_HEMISPHERE_BENCH_SMOKE");
  return smoke != nullptr && std::string(smoke) == "1" ? 100 : 1000;
}

/// One shape's vertices in degrees (a closed ring for a polygon).
struct TBenchShape {
  bool Polygon;
  std::vector<TGIS_Point> Points;
};

/// The shapes, the same for every run (fixed seed): rings of 3 to 15
/// degrees about their centre, lines winding over 10 to 40 degrees.
const std::vector<TBenchShape>& Shapes() {
  static const std::vector<TBenchShape> all = [] {
    TRandomGenerator random(20261214);
    std::vector<TBenchShape> out;
    const int count = ShapesOfEachKind();
    for (int k = 0; k < 2 * count; ++k) {
      TBenchShape s{k % 2 == 0, {}};
      const double cx = -160 + random.Next() * 320, cy = -65 + random.Next() * 140;
      if (s.Polygon) {
        const double r = 3 + random.Next() * 12;
        for (int i = 0; i < kVertices; ++i) {
          const double a = 2 * std::numbers::pi * i / kVertices, f = i % 2 == 0 ? 1.0 : 0.8;
          s.Points.push_back({cx + f * r * std::cos(a), cy + f * r * std::sin(a)});
        }
        s.Points.push_back(s.Points.front());
      } else {
        const double span = 10 + random.Next() * 30, heading = random.Next() * 2 * std::numbers::pi;
        for (int i = 0; i < kVertices; ++i) {
          const double t = double(i) / (kVertices - 1) - 0.5, wave = std::sin(6 * t) * span / 10;
          s.Points.push_back({cx + t * span * std::cos(heading) - wave * std::sin(heading),
                              cy + t * span * std::sin(heading) + wave * std::cos(heading)});
        }
      }
      out.push_back(std::move(s));
    }
    return out;
  }();
  return all;
}

enum TProjectionKind { kOrthographic = 0, kLambert = 1 };

/// The viewer's projection about longitude 10, latitude 45.
std::unique_ptr<TGIS_ProjectionAbstract> ViewerProjection(TProjectionKind kind) {
  auto p = GisProjectionList().FindProjection(kind == kOrthographic ? "ORT" : "LAM")->Create();
  p->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp s = p->Parameters();
  s.CentralMeridian = 10 * std::numbers::pi / 180;
  s.OriginLatitude = 45 * std::numbers::pi / 180;
  s.StandardParallel1 = 30 * std::numbers::pi / 180;
  s.StandardParallel2 = 60 * std::numbers::pi / 180;
  s.FalseEasting = 0;
  s.FalseNorthing = 0;
  p->SetUp(s);
  return p;
}

/// A viewer window in the projection over a layer of the shapes in degrees,
/// showing the whole layer.
struct TBenchScene : bench_viewer::TBenchViewerWindow {
  explicit TBenchScene(TProjectionKind kind)
      : TBenchViewerWindow(kSide, kSide), projection(ViewerProjection(kind)) {
    viewer->KeyPoll = [](HWND) { return false; };
    viewer->Units().SetType(gisUnitsMeter);
    layer = new TGIS_LayerVector;
    layer->SetName("shapes");
    layer->Units().SetType(gisUnitsDegreeDecimal);
    layer->Open();
    for (const TBenchShape& s : Shapes()) {
      TGIS_Shape* shape = layer->CreateShape(s.Polygon ? gisShapeTypePolygon : gisShapeTypeArc);
      shape->Lock(2); // the points as the layer stores them
      shape->AddPart();
      for (const TGIS_Point& p : s.Points)
        shape->AddPoint(p);
      shape->Unlock();
    }
    layer->GetParamsSection().GetLabel().SetValue("X");
    viewer->Add(layer);
    viewer->SetProjection(projection.get());
    layer->RecalcProjectedExtent();
    viewer->RecalcExtent();
    viewer->SetVisibleExtent(layer->ProjectedExtent());
    for (int i = 0; i < layer->ShapeCount(); ++i)
      shapes.push_back(layer->ShapeAt(i));
  }
  /// A view no shape has been seen in: the same projection set again.
  void NewView() { viewer->SetProjection(projection.get()); }

  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_LayerVector* layer;
  std::vector<TGIS_Shape*> shapes;
};

TBenchScene& Scene(TProjectionKind kind) {
  static TBenchScene* scenes[2] = {nullptr, nullptr};
  if (scenes[kind] == nullptr) scenes[kind] = new TBenchScene(kind);
  return *scenes[kind];
}

enum TWork : int {
  kExtent = 1,
  kDrawableCopy = 2,
  kInExtent = 4,
  kLabel = 8,
  kLocate = 16,
  kAll = 31,
};

/// One view's work on every shape: the operations of `work`, each shape's
/// in turn.
void RunView(benchmark::State& state, TProjectionKind kind, int work) {
  TBenchScene& scene = Scene(kind);
  const TGIS_Extent visible = scene.viewer->GetVisibleExtent();
  const double precision = 5000; // metres: the same reach in both viewers
  std::int64_t found = 0;
  for (auto _ : state) {
    scene.NewView();
    for (TGIS_Shape* shape : scene.shapes) {
      if (work & kExtent) benchmark::DoNotOptimize(shape->GetExtent());
      if (work & kDrawableCopy) {
        TGIS_DrawableCopy copy = shape->GetDrawableCopy(1);
        benchmark::DoNotOptimize(copy.Get());
      }
      if (work & kInExtent) benchmark::DoNotOptimize(shape->IsInExtent(visible, 2));
      TGIS_Point anchor;
      const bool labelled = (work & (kLabel | kLocate)) != 0 && shape->GetLabelAnchor(anchor);
      if ((work & kLocate) && labelled) {
        double distance = 0;
        found += scene.layer->LocateShape(anchor, precision, false, distance) != nullptr;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["shapes"] = double(scene.shapes.size());
}

const struct {
  const char* Name;
  int Work;
} kPasses[] = {
    {"extent_copy_in_extent", kExtent | kDrawableCopy | kInExtent},
    {"extent", kExtent},
    {"drawable_copy", kDrawableCopy},
    {"in_extent", kInExtent},
    {"label", kLabel},
    {"locate", kLocate | kLabel},
    {"all", kAll},
};

} // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  bench_viewer::UseScreenOf(kSide + 100, kSide + 100);
  // Both viewers exist before the first run, so that every run meets the
  // same process.
  Scene(kOrthographic);
  Scene(kLambert);
  std::vector<TBenchRatio> ratios;
  for (const auto& pass : kPasses) {
    const std::string ours = std::string("BM_Orthographic/") + pass.Name;
    const std::string baseline = std::string("BM_Lambert/") + pass.Name;
    const int work = pass.Work;
    benchmark::RegisterBenchmark(ours.c_str(), [work](benchmark::State& state) {
      RunView(state, kOrthographic, work);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(baseline.c_str(), [work](benchmark::State& state) {
      RunView(state, kLambert, work);
    })->Unit(benchmark::kMillisecond);
    ratios.push_back({std::string("per shape, ") + pass.Name, ours, baseline});
  }
  std::vector<char*> args = PooledRounds(argc, argv);
  return RunBenchmarksWithRatios(argc, args.data(), ratios, "hemisphere / Lambert");
}
