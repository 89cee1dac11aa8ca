// A layer's R-tree in a viewer with a projection: 40,000 points in degrees
// (and a small layer of 400) over the world, in a Mercator viewer in metres
// whose layer keeps an R-tree, beside the same viewer without one and
// beside the unprojected viewer with one. Locate in a view zoomed in to
// about 50 km, a paint of that view and a paint of the whole world. The
// same in viewers that bend the layer's boxes, over points from 60°W to
// 80°E and 20°N to 75°N, with and without the R-tree: Lambert conformal
// conic (about 10°E, 45°N), north polar stereographic, transverse Mercator
// 50° off its meridian, Lambert over small polygons instead of points,
// Lambert over the points with one line across most of the map and one
// line with a stray vertex on the other side of the world, an
// orthographic map of the hemisphere about 10°E, 45°N, and the polar map
// over the points and a parallel drawn all round the pole. There the first
// search after a change of the viewer's conversions is answered from the
// tree's pages taken to the map (where that would visit too many, it goes
// through the shapes and notes their boxes on the map, and the next ones
// are answered from those notes or through a window widened by the
// layer's largest shape on the map). Rows of the first paint after such a
// change (the projection's meridian moved a little each time), of the
// first two paints after it, and of a paint after each step of a map
// turned step by step.
//
// SK_PROJECTED_INDEX_BENCH_SMOKE=1 keeps 4,000 points (CI runs it so).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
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
  kLambertScanned = 4,
  kPolarIndexed = 5,
  kPolarScanned = 6,
  kTransverseIndexed = 7,
  kTransverseScanned = 8,
  kPolygonsIndexed = 9,
  kPolygonsScanned = 10,
  kOutlierIndexed = 11,
  kOutlierScanned = 12,
  kOrthographicIndexed = 13,
  kOrthographicScanned = 14,
  kPolarRoundIndexed = 15,
  kPolarRoundScanned = 16,
};
constexpr int kKinds = 17;

bool Indexed(TViewerKind kind) {
  return kind == kMercatorIndexed || kind == kPlainIndexed || kind == kLambertIndexed ||
         kind == kPolarIndexed || kind == kTransverseIndexed || kind == kPolygonsIndexed ||
         kind == kOutlierIndexed || kind == kOrthographicIndexed || kind == kPolarRoundIndexed;
}

/// The projection's code, central meridian and latitude of origin (degrees).
struct TKindProjection {
  const char* Code;
  double Meridian, Origin;
};

TKindProjection ProjectionOf(TViewerKind kind) {
  switch (kind) {
  case kMercatorIndexed:
  case kMercatorScanned:
    return {"MER", 0, 0};
  case kPlainIndexed:
    return {"", 0, 0};
  case kPolarIndexed:
  case kPolarScanned:
  case kPolarRoundIndexed:
  case kPolarRoundScanned:
    return {"POL", 10, 90};
  case kTransverseIndexed:
  case kTransverseScanned:
    return {"TMR", -40, 0};
  case kOrthographicIndexed:
  case kOrthographicScanned:
    return {"ORT", 10, 45};
  default:
    return {"LAM", 10, 45};
  }
}

constexpr double kDeg = std::numbers::pi / 180;

/// A viewer window over one layer of `count` points in degrees (fixed seed),
/// or as many small squares, the layer indexed or not.
struct TIndexScene : bench_viewer::TBenchViewerWindow {
  TIndexScene(TViewerKind kind, int count) : TBenchViewerWindow(kSide, kSide), kind(kind) {
    viewer->KeyPoll = [](HWND) { return false; };
    const bool indexed = Indexed(kind);
    viewer->SetUseRTree(indexed);
    const TKindProjection p = ProjectionOf(kind);
    if (*p.Code != 0) {
      projection = GisProjectionList().FindProjection(p.Code)->Create();
      projection->SetDatum(GisDatumList().FindDatum("WGE"));
      setUp = projection->Parameters();
      setUp.CentralMeridian = p.Meridian * kDeg;
      setUp.OriginLatitude = p.Origin * kDeg;
      if (std::string(p.Code) == "LAM") {
        setUp.StandardParallel1 = 35 * kDeg;
        setUp.StandardParallel2 = 55 * kDeg;
      }
      projection->SetUp(setUp);
      viewer->Units().SetType(gisUnitsMeter);
    } else {
      viewer->Units().SetType(gisUnitsDegreeDecimal);
    }
    layer = new TGIS_LayerVector;
    layer->SetName("points");
    layer->Units().SetType(gisUnitsDegreeDecimal);
    layer->Open();
    TRandomGenerator random(20261215);
    const bool regional = kind != kMercatorIndexed && kind != kMercatorScanned &&
                          kind != kPlainIndexed;
    const bool squares = kind == kPolygonsIndexed || kind == kPolygonsScanned;
    for (int k = 0; k < count; ++k) {
      TGIS_Shape* shape = layer->CreateShape(squares ? gisShapeTypePolygon : gisShapeTypePoint);
      shape->AddPart();
      const double x = random.Next(), y = random.Next();
      const TGIS_Point at = regional ? TGIS_Point{-60 + x * 140, 20 + y * 55}
                                     : TGIS_Point{-179 + x * 358, -79 + y * 158};
      if (squares) {
        for (const TGIS_Point& d : {TGIS_Point{0, 0}, TGIS_Point{0, 0.2}, TGIS_Point{0.2, 0.2},
                                    TGIS_Point{0.2, 0}, TGIS_Point{0, 0}})
          shape->AddPoint({at.X + d.X, at.Y + d.Y});
      } else {
        shape->AddPoint(at);
      }
    }
    if (kind == kPolarRoundIndexed || kind == kPolarRoundScanned) {
      // A parallel all round the pole: the layer reaches every longitude.
      TGIS_Shape* round = layer->CreateShape(gisShapeTypeArc);
      round->AddPart();
      for (double x = -180; x <= 180; x += 2.5)
        round->AddPoint({x, 72});
    }
    if (kind == kOutlierIndexed || kind == kOutlierScanned) {
      TGIS_Shape* across = layer->CreateShape(gisShapeTypeArc);
      across->AddPart();
      for (double x = -60; x <= 80; x += 5)
        across->AddPoint({x, 25 + (x + 60) * 0.35});
      TGIS_Shape* stray = layer->CreateShape(gisShapeTypeArc);
      stray->AddPart();
      for (const TGIS_Point& q : {TGIS_Point{-20, 50}, TGIS_Point{-19.9, 50.1},
                                  TGIS_Point{150, -40}, TGIS_Point{-19.8, 50}})
        stray->AddPoint(q);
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
  /// Moves the projection's central meridian by a hair (and back the next
  /// time): a change of the viewer's conversions.
  void Change() {
    changed = !changed;
    TGIS_ProjectionSetUp s = setUp;
    if (changed) s.CentralMeridian += 1e-9;
    viewer->Projection()->SetUp(s);
  }
  /// Turns the map one step further (a hundredth of a radian, from 0.01 to
  /// 0.5 and again).
  void Turn() {
    turn = turn >= 0.5 ? 0.01 : turn + 0.01;
    viewer->SetRotationAngle(turn);
  }
  TViewerKind kind;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_ProjectionSetUp setUp{};
  TGIS_LayerVector* layer;
  TGIS_Extent whole, zoomed;
  TGIS_Point at;
  double precision = 0;
  bool changed = false;
  double turn = 0;
};

TIndexScene& Scene(TViewerKind kind, bool large) {
  static TIndexScene* scenes[kKinds][2] = {};
  TIndexScene*& s = scenes[kind][large ? 1 : 0];
  if (s == nullptr) s = new TIndexScene(kind, large ? LargeCount() : 400);
  return *s;
}

/// Puts the scene back unturned at `e`.
void Unturned(TIndexScene& s, const TGIS_Extent& e) {
  if (s.turn != 0) {
    s.turn = 0;
    s.viewer->SetRotationAngle(0);
  }
  s.viewer->SetVisibleExtent(e);
}

void Locate(benchmark::State& state, TViewerKind kind, bool large) {
  TIndexScene& s = Scene(kind, large);
  Unturned(s, s.zoomed);
  std::int64_t found = 0;
  for (auto _ : state)
    found += s.viewer->Locate(s.at, s.precision, true) != nullptr;
  benchmark::DoNotOptimize(found);
}

enum TPaintWork { kZoomed, kWhole, kChangedZoomed, kTurnedZoomed, kChangedTwiceZoomed };

void Paint(benchmark::State& state, TViewerKind kind, bool large, TPaintWork work) {
  TIndexScene& s = Scene(kind, large);
  Unturned(s, work == kWhole ? s.whole : s.zoomed);
  for (auto _ : state) {
    if (work == kChangedZoomed || work == kChangedTwiceZoomed) s.Change();
    if (work == kTurnedZoomed) s.Turn();
    s.viewer->DropCache();
    s.viewer->PaintAll();
    if (work == kChangedTwiceZoomed) {
      s.viewer->DropCache();
      s.viewer->PaintAll();
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  bench_viewer::UseScreenOf(kSide + 100, kSide + 100);
  const char* kinds[kKinds] = {
      "Mercator_indexed",   "Mercator_scanned",   "unprojected_indexed", "Lambert_indexed",
      "Lambert_scanned",    "polar_indexed",      "polar_scanned",       "transverse_indexed",
      "transverse_scanned", "polygons_indexed",   "polygons_scanned",    "outlier_indexed",
      "outlier_scanned",    "orthographic_indexed", "orthographic_scanned",
      "polar_round_indexed", "polar_round_scanned"};
  for (const bool large : {false, true})
    for (int kind = 0; kind < kKinds; ++kind)
      Scene(TViewerKind(kind), large);
  const char* works[] = {"locate_zoomed",       "paint_zoomed",        "paint_whole",
                         "changed_paint_zoomed", "turned_paint_zoomed", "changed_two_paints_zoomed"};
  // The bending viewers compared with and without the tree: the label, the
  // two kinds.
  const std::vector<std::tuple<std::string, TViewerKind, TViewerKind>> bending = {
      {"Lambert", kLambertIndexed, kLambertScanned},
      {"polar", kPolarIndexed, kPolarScanned},
      {"transverse off its meridian", kTransverseIndexed, kTransverseScanned},
      {"Lambert polygons", kPolygonsIndexed, kPolygonsScanned},
      {"Lambert with a far shape", kOutlierIndexed, kOutlierScanned},
      {"orthographic", kOrthographicIndexed, kOrthographicScanned},
      {"polar with a parallel all round the pole", kPolarRoundIndexed, kPolarRoundScanned}};
  std::vector<TBenchRatio> ratios;
  for (const bool large : {false, true}) {
    const std::string size = large ? "large" : "small";
    for (int k = 0; k < kKinds; ++k) {
      const TViewerKind kind = TViewerKind(k);
      const bool bends = kind != kMercatorIndexed && kind != kMercatorScanned &&
                         kind != kPlainIndexed;
      const std::string base = std::string("BM_") + kinds[kind] + "/" + size;
      benchmark::RegisterBenchmark((base + "/locate_zoomed").c_str(),
                                   [kind, large](benchmark::State& state) {
                                     Locate(state, kind, large);
                                   })
          ->Unit(benchmark::kMicrosecond);
      for (const TPaintWork work :
           {kZoomed, kWhole, kChangedZoomed, kTurnedZoomed, kChangedTwiceZoomed}) {
        if (!bends && work != kZoomed && work != kWhole) continue;
        benchmark::RegisterBenchmark((base + "/" + works[1 + int(work)]).c_str(),
                                     [kind, large, work](benchmark::State& state) {
                                       Paint(state, kind, large, work);
                                     })
            ->Unit(benchmark::kMicrosecond);
      }
    }
    for (const char* work : {"locate_zoomed", "paint_zoomed", "paint_whole"}) {
      const std::string tail = "/" + size + "/" + work;
      ratios.push_back({std::string("Mercator index / no index, ") + size + " " + work,
                        std::string("BM_Mercator_indexed") + tail,
                        std::string("BM_Mercator_scanned") + tail});
      ratios.push_back({std::string("Mercator / unprojected (indexed), ") + size + " " + work,
                        std::string("BM_Mercator_indexed") + tail,
                        std::string("BM_unprojected_indexed") + tail});
    }
    for (const auto& [label, withTree, without] : bending)
      for (const char* work : works) {
        const std::string tail = "/" + size + "/" + work;
        ratios.push_back({label + " index / no index, " + size + " " + work,
                          std::string("BM_") + kinds[withTree] + tail,
                          std::string("BM_") + kinds[without] + tail});
      }
  }
  std::vector<char*> args = PooledRounds(argc, argv);
  return RunBenchmarksWithRatios(argc, args.data(), ratios, "projected index");
}
