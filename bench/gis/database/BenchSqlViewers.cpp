// A native SQL layer zoomed to a town in viewers that bend its boxes
// (Lambert, polar stereographic, orthographic, transverse Mercator 15, 20
// and 40 degrees off its meridian at the town, a turned map, and a layer in
// a projection of its own) against
// the same view in a Mercator viewer, in the same run: the paint of a
// 600 x 400 window (RenderToBitmap through the viewer) and a Locate at the
// view's middle. The layer: SK_BENCH_ROWS small square polygons (200 000 by
// default) on a grid over 5..15°E, 43..51°N, in degrees, and the same
// polygons in metres of a transverse Mercator zone for the layer of its
// own projection; the view 6 km across at 10°E 45°N. On SQLite, and on
// PostgreSQL where a server is up (PGHOST; skipped and said so otherwise).
// Ratios of CPU time of this process and of wall-clock time; the counter
// "rows" is the rows of the layer a paint or a Locate read, on average.
// SK_BENCH_REPEATS sets the repetitions (3), SK_BENCH_ITERATIONS the
// iterations of each (3); SK_SHARE_DIR names the build's share folder.
#include <QApplication>

#include "bench/gis/database/BenchSqlSetup.h"
#include "bench/gis/viewer/BenchViewerWindow.h"
#include "bench/support/RatioReporter.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "gis/viewer/GisViewer.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = M_PI / 180;
constexpr int kWidth = 600, kHeight = 400;
const TGIS_Point kTown{10, 45};
constexpr double kHalfView = 3000; // metres

struct TKind {
  const char* Name;
  const char* Code;
  TGIS_Point Centre; // of the projection, degrees
  double Rotation;   // radians
  bool Zone;         // the layer in metres of a zone of its own
};

const TKind kKinds[] = {
    {"Mercator", "MER", {10, 45}, 0, false},
    {"Lambert", "LAM", {10, 45}, 0, false},
    {"polar", "POL", {0, 90}, 0, false},
    {"orthographic", "ORT", {15, 50}, 0, false},
    {"transverse", "TMR", {-5, 0}, 0, false},
    {"transverse 20 degrees off its meridian", "TMR", {-10, 0}, 0, false},
    {"transverse 40 degrees off its meridian", "TMR", {-30, 0}, 0, false},
    {"rotated", "MER", {10, 45}, 0.5, false},
    {"own projection", "MER", {10, 45}, 0, true},
};

/// The projection of `code` about `centre` (degrees) on WGS 84.
std::unique_ptr<TGIS_ProjectionAbstract> Projection(const char* code, const TGIS_Point& centre) {
  std::unique_ptr<TGIS_ProjectionAbstract> r = GisProjectionList().FindProjection(code)->Create();
  r->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp s = r->Parameters();
  s.FalseEasting = 500000;
  s.FalseNorthing = 1000000;
  s.CentralMeridian = centre.X * kDeg;
  s.OriginLatitude = std::string(code) == "MER" ? 0 : centre.Y * kDeg;
  s.StandardParallel1 = (centre.Y - 10) * kDeg;
  s.StandardParallel2 = std::min(centre.Y + 10, 89.0) * kDeg;
  r->SetUp(s);
  return r;
}

std::unique_ptr<TGIS_ProjectionAbstract> ZoneProjection() { return Projection("TMR", {15, 0}); }

int Rows() { return sqlbench::EnvCount("SK_BENCH_ROWS", 200000); }

std::string RunId() { return IntToStr(static_cast<long long>(getpid())); }
std::string SqliteFolder() { return "sk-bench-sqlviewers-" + RunId(); }
std::string SqliteFile() {
  return (std::filesystem::temp_directory_path() / SqliteFolder() / "Layers.mdb").string();
}
std::string PgDatabase() { return "skbenchviewers_" + RunId(); }

std::string Config(const std::string& engine, bool zone) {
  const std::string ado = engine == "Sqlite" ? "Provider=SQLite;Data Source=" + SqliteFile()
                                             : "Provider=PostgreSQL;Database=" + PgDatabase();
  return std::string("Storage=Native\\nLayer=") + (zone ? "ZONEPOLY" : "POLY") +
         "\\nDialect=" + (engine == "Sqlite" ? "MSJET" : "POSTGRES") + "\\nADO=" + ado;
}

/// The polygons in degrees, or in metres of the zone.
std::unique_ptr<TGIS_LayerVector> Source(bool zone) {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetName("source");
  source->Open();
  TGIS_Viewer scratch(nullptr);
  scratch.SetBounds(0, 0, 200, 200);
  const std::unique_ptr<TGIS_ProjectionAbstract> projection = ZoneProjection();
  TGIS_LayerVector* degrees = nullptr;
  if (zone) {
    scratch.Units().SetType(gisUnitsMeter);
    scratch.SetProjection(projection.get());
    degrees = new TGIS_LayerVector();
    degrees->SetName("degrees");
    degrees->Units().SetType(gisUnitsDegreeDecimal);
    degrees->Open();
    scratch.Add(degrees);
  }
  const auto at = [&](double x, double y) {
    return degrees != nullptr ? degrees->PointToViewer({x, y}) : TGIS_Point{x, y};
  };
  constexpr int kColumns = 500;
  const int n = Rows();
  for (int i = 0; i < n; ++i) {
    const double x = 5 + (i % kColumns) * 0.02, y = 43 + (i / kColumns) * (8.0 * kColumns / n);
    TGIS_Shape* s = source->CreateShape(gisShapeTypePolygon);
    s->Lock(2);
    s->AddPart();
    for (const TGIS_Point& p : {at(x, y), at(x, y + 0.012), at(x + 0.012, y + 0.012), at(x + 0.012, y), at(x, y)})
      s->AddPoint(p);
    s->Unlock();
  }
  source->RecalcExtent();
  return source;
}

void Import(const std::string& engine) {
  for (const bool zone : {false, true}) {
    std::unique_ptr<TGIS_LayerVector> source = Source(zone);
    TGIS_LayerSqlAdo layer;
    layer.SetPath(Config(engine, zone));
    layer.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypePolygon, "", false);
  }
}

std::string& PgSkip() {
  static std::string skip;
  return skip;
}

void BuildPg() {
  PGconn* server = sqlbench::PgServer(PgSkip());
  if (server == nullptr) return;
  const bool made = sqlbench::MakePgDatabase(server, PgDatabase(), PgSkip());
  PQfinish(server);
  if (!made) return;
  try {
    Import("Pg");
  } catch (const Exception& e) {
    PgSkip() = "PostgreSQL: " + e.Message();
  }
}

void RemoveRunData() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / SqliteFolder(), ignored);
  if (!PgSkip().empty()) return;
  std::string skip;
  if (PGconn* server = sqlbench::PgServer(skip)) {
    PQclear(PQexec(server, ("DROP DATABASE IF EXISTS " + PgDatabase() + " WITH (FORCE)").c_str()));
    PQfinish(server);
  }
}

/// A viewer window of the kind showing the SQL layer zoomed to the town.
struct TKindView {
  TKindView(const std::string& engine, const TKind& kind) : window(kWidth, kHeight) {
    TGIS_ViewerWnd& v = *window.viewer;
    v.SetBigExtentMargin(0);
    projection = Projection(kind.Code, kind.Centre);
    v.Units().SetType(gisUnitsMeter);
    v.SetProjection(projection.get());
    layer = new TGIS_LayerSqlAdo();
    layer->SetPath(Config(engine, kind.Zone));
    layer->SetName("polygons");
    layer->Units().SetType(kind.Zone ? gisUnitsMeter : gisUnitsDegreeDecimal);
    v.Add(layer);
    if (kind.Zone) {
      const std::unique_ptr<TGIS_ProjectionAbstract> zone = ZoneProjection();
      layer->SetProjection(zone.get());
      layer->RecalcProjectedExtent();
    }
    auto* degrees = new TGIS_LayerVector();
    degrees->SetName("degrees");
    degrees->Units().SetType(gisUnitsDegreeDecimal);
    degrees->Open();
    v.Add(degrees);
    centre = degrees->PointToViewer(kTown);
    if (kind.Rotation != 0) {
      v.SetRotationPoint(centre);
      v.SetRotationAngle(kind.Rotation);
    }
    v.SetVisibleExtent({centre.X - kHalfView * 1.5, centre.Y - kHalfView, centre.X + kHalfView * 1.5,
                        centre.Y + kHalfView});
  }
  bench_viewer::TBenchViewerWindow window;
  std::unique_ptr<TGIS_ProjectionAbstract> projection;
  TGIS_LayerSqlAdo* layer = nullptr; // the viewer's
  TGIS_Point centre{};
};

std::string CaseName(const std::string& engine, const TKind& kind, const char* what) {
  std::string name = kind.Name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return "BM_" + engine + "_" + name + "_" + what;
}

} // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  bench_viewer::UseScreenOf(1920, 1080);
  sqlbench::StartKernel();
  sqlbench::FreshSqliteFile(SqliteFolder());
  Import("Sqlite");
  BuildPg();
  const int repeats = sqlbench::Repeats(), iterations = sqlbench::EnvCount("SK_BENCH_ITERATIONS", 3);
  const std::string runs = "/iterations:" + IntToStr(iterations) + "/repeats:" + IntToStr(repeats);
  std::vector<TBenchRatio> ratios;
  for (const std::string engine : {"Sqlite", "Pg"}) {
    if (engine == "Pg" && !PgSkip().empty()) {
      sqlbench::SaySkipped(PgSkip());
      continue;
    }
    for (const TKind& kind : kKinds) {
      benchmark::RegisterBenchmark(CaseName(engine, kind, "Paint").c_str(),
                                   [engine, kind](benchmark::State& state) {
                                     TKindView view(engine, kind);
                                     TBitmap bitmap(kWidth, kHeight, pf24bit);
                                     const std::uint64_t before = view.layer->RowsRead();
                                     for (auto _ : state) view.window.viewer->RenderToBitmap(&bitmap);
                                     // The rows a paint read, on average.
                                     state.counters["rows"] =
                                         double(view.layer->RowsRead() - before) / double(state.iterations());
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(iterations)
          ->Repetitions(repeats);
      benchmark::RegisterBenchmark(CaseName(engine, kind, "Locate").c_str(),
                                   [engine, kind](benchmark::State& state) {
                                     TKindView view(engine, kind);
                                     const double precision = 5 * 2 * kHalfView / kHeight;
                                     int found = 0;
                                     const std::uint64_t before = view.layer->RowsRead();
                                     for (auto _ : state)
                                       found += view.window.viewer->Locate(view.centre, precision, true) != nullptr;
                                     state.counters["found"] = found;
                                     state.counters["rows"] =
                                         double(view.layer->RowsRead() - before) / double(state.iterations());
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(iterations)
          ->Repetitions(repeats);
      if (std::string(kind.Name) == "Mercator") continue;
      const std::string label = std::string(engine == "Sqlite" ? "SQLite" : "PostgreSQL") + ", " +
                                IntToStr(Rows()) + " polygons, " + kind.Name + " against Mercator";
      for (const char* what : {"Paint", "Locate"})
        ratios.push_back({label + ", " + (std::string(what) == "Paint" ? "zoomed paint" : "Locate"),
                          CaseName(engine, kind, what) + runs, CaseName(engine, kKinds[0], what) + runs, true});
    }
  }
  const int rc = RunBenchmarksWithRatios(argc, argv, ratios, "viewer kind / Mercator");
  RemoveRunData();
  return rc;
}
