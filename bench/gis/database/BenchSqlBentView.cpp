// A zoomed view of a native SQL layer in viewers that bend its boxes
// (Lambert, north polar stereographic, orthographic, transverse Mercator,
// a turned Mercator map, a layer with a projection of its own in Lambert)
// against the same view in a Mercator viewer, in the same run: the rows a
// view of about 20 km reads (the paint's and FindFirst's cursor walk), the
// same view panned a metre further at each search (no window made for an
// earlier view serves it) and a Locate at its centre. SQLite and, where a
// server is reachable (PGHOST), PostgreSQL.
//
// Data: SK_BENCH_ROWS polygons (200 000 by default) of 5 vertices, squares
// of 0.02 degrees a little apart over Europe, and a few of 0.2 degrees,
// built once per run through the layer's import. SK_SHARE_DIR names the
// build's share folder (build/share), where the SQL dialects are.
#include "bench/gis/database/BenchSqlSetup.h"
#include "bench/support/RatioReporter.h"
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = M_PI / 180;

int Rows() { return sqlbench::EnvCount("SK_BENCH_ROWS", 200000); }

std::string& SqliteFile() {
  static std::string file;
  return file;
}
std::string PgDatabase() { return "sk_bench_bent_" + IntToStr(::getpid()); }
std::string& PgSkip() {
  static std::string skip;
  return skip;
}

std::string Config(const std::string& engine, const std::string& layer) {
  return engine == "Sqlite"
             ? "Storage=Native\\nLayer=" + layer + "\\nDialect=MSJET\\nADO=Provider=SQLite;Data Source=" + SqliteFile()
             : "Storage=Native\\nLayer=" + layer + "\\nDialect=POSTGRES\\nADO=Provider=PostgreSQL;Database=" +
                   PgDatabase();
}

/// The layer's own projection: transverse Mercator on 10°E.
std::unique_ptr<TGIS_ProjectionAbstract> OwnProjection() {
  auto p = GisProjectionList().FindProjection("TMR")->Create();
  p->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp s = p->Parameters();
  s.CentralMeridian = 10 * kDeg;
  s.ScaleFactor = 0.9996;
  s.FalseEasting = 500000;
  p->SetUp(s);
  return p;
}

/// A point of the data in the layer's units.
TGIS_Point At(bool own, double lon, double lat) {
  if (!own) return {lon, lat};
  static const std::unique_ptr<TGIS_ProjectionAbstract> p = OwnProjection();
  TGIS_Point3D v{lon * kDeg, lat * kDeg, 0, 0};
  p->Project(v, v);
  return {v.X, v.Y};
}

/// Builds layer `name` of Rows() squares (in degrees, or in metres of the
/// own projection).
void MakeLayer(const std::string& engine, const std::string& name, bool own) {
  TGIS_LayerVector source;
  source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  const int n = Rows();
  const int side = int(std::ceil(std::sqrt(double(n) * 1.5)));
  const double step = 40.0 / side;
  int made = 0;
  for (int i = 0; i < side && made < n; ++i)
    for (int j = 0; j < side && made < n; ++j, ++made) {
      const double lon = -10 + i * step, lat = 36 + j * step * (2.0 / 3.0);
      const double w = made % 5000 == 7 ? 0.2 : 0.6 * step;
      TGIS_Shape* s = source.CreateShape(gisShapeTypePolygon);
      s->Lock(2);
      s->AddPart();
      for (const TGIS_Point& p : {At(own, lon, lat), At(own, lon, lat + w), At(own, lon + w, lat + w),
                                  At(own, lon + w, lat), At(own, lon, lat)})
        s->AddPoint(p);
      s->Unlock();
    }
  TGIS_LayerSqlAdo layer;
  layer.SetPath(Config(engine, name));
  layer.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypePolygon, "", false);
}

struct TKind {
  const char* Name;
  const char* Code;
  double Meridian, Origin, Rotation;
  bool Own;
};

const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds = {
      {"Mercator", "MER", 0, 0, 0, false},
      {"Lambert", "LAM", 10, 45, 0, false},
      {"polar stereographic", "POL", 10, 90, 0, false},
      {"orthographic", "ORT", 10, 50, 0, false},
      {"transverse Mercator", "TMR", 0, 0, 0, false},
      {"turned Mercator", "MER", 0, 0, 0.6, false},
      {"Mercator, layer of its own projection", "MER", 0, 0, 0, true},
      {"Lambert, layer of its own projection", "LAM", 10, 45, 0, true},
  };
  return kinds;
}

/// A viewer of `kind` with the layer added and the view around (11°E,
/// 48°N) `half` metres each way.
struct TBentView {
  TBentView(const std::string& engine, const TKind& kind) : viewer(nullptr) {
    projection = GisProjectionList().FindProjection(kind.Code)->Create();
    projection->SetDatum(GisDatumList().FindDatum("WGE"));
    TGIS_ProjectionSetUp s = projection->Parameters();
    s.CentralMeridian = kind.Meridian * kDeg;
    s.OriginLatitude = kind.Origin * kDeg;
    s.StandardParallel1 = 35 * kDeg;
    s.StandardParallel2 = 55 * kDeg;
    projection->SetUp(s);
    viewer.SetBounds(0, 0, 800, 800);
    viewer.Units().SetType(gisUnitsMeter);
    viewer.SetProjection(projection.get());
    viewer.SetRotationAngle(kind.Rotation);
    layer = new TGIS_LayerSqlAdo();
    layer->SetPath(Config(engine, kind.Own ? "BENTOWN" : "BENTDEG"));
    layer->SetName("bent");
    viewer.Add(layer);
    if (kind.Own) {
      own = OwnProjection();
      layer->Units().SetType(gisUnitsMeter);
      layer->SetProjection(own.get());
    } else {
      layer->Units().SetType(gisUnitsDegreeDecimal);
    }
    const TGIS_Point c = layer->PointToViewer(At(kind.Own, 11.003, 48.001));
    view = {c.X - 10000, c.Y - 10000, c.X + 10000, c.Y + 10000};
    centre = c;
  }
  /// The zoomed view's walk: the shapes it gives.
  std::int64_t Walk() {
    std::int64_t n = 0;
    for (layer->MoveFirst(view); !layer->Eof(); layer->MoveNext()) ++n;
    return n;
  }
  /// The walk of the view moved by `metres` east (a pan: no window of an
  /// earlier view serves it).
  std::int64_t WalkMoved(double metres) {
    const TGIS_Extent at = view;
    view = {at.XMin + metres, at.YMin, at.XMax + metres, at.YMax};
    const std::int64_t n = Walk();
    view = at;
    return n;
  }
  bool Locate() { return viewer.Locate(centre, 2000, false) != nullptr; }

  TGIS_Viewer viewer;
  std::unique_ptr<TGIS_ProjectionAbstract> projection, own;
  TGIS_LayerSqlAdo* layer = nullptr;
  TGIS_Extent view{};
  TGIS_Point centre{};
};

std::string CaseName(const std::string& engine, const TKind& kind, const char* what) {
  std::string name = std::string("BM_") + engine + "_" + what + "_" + kind.Name;
  for (char& c : name)
    if (c == ' ' || c == ',') c = '_';
  return name;
}

} // namespace

int main(int argc, char** argv) {
  sqlbench::StartKernel();
  SqliteFile() = sqlbench::FreshSqliteFile("sk-bench-bent-" + IntToStr(::getpid()));
  std::vector<std::string> engines = {"Sqlite"};
  if (PGconn* server = sqlbench::PgServer(PgSkip())) {
    if (sqlbench::MakePgDatabase(server, PgDatabase(), PgSkip())) engines.push_back("Pg");
    PQfinish(server);
  }
  if (!PgSkip().empty()) sqlbench::SaySkipped(PgSkip());
  for (const std::string& engine : engines) {
    MakeLayer(engine, "BENTDEG", false);
    MakeLayer(engine, "BENTOWN", true);
  }
  const int repeats = sqlbench::Repeats();
  std::vector<TBenchRatio> ratios;
  const std::string runs = "/repeats:" + IntToStr(repeats);
  for (const std::string& engine : engines) {
    for (const TKind& kind : Kinds()) {
      for (const char* what : {"view", "locate", "pan"}) {
        const bool locate = std::string(what) == "locate", pan = std::string(what) == "pan";
        benchmark::RegisterBenchmark(CaseName(engine, kind, what).c_str(),
                                     [engine, kind, locate, pan](benchmark::State& state) {
                                       TBentView v(engine, kind);
                                       // The first search measures the layer.
                                       v.Walk();
                                       const std::uint64_t before = v.layer->RowsRead();
                                       std::int64_t n = 0, searches = 0;
                                       for (auto _ : state) {
                                         // A pan moves the view by a metre more each time.
                                         n = locate ? std::int64_t(v.Locate())
                                             : pan  ? v.WalkMoved(double(searches + 1))
                                                    : v.Walk();
                                         ++searches;
                                       }
                                       state.counters["found"] = double(n);
                                       state.counters["rows read"] =
                                           double(v.layer->RowsRead() - before) / double(searches);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(repeats);
      }
      if (&kind == &Kinds()[0]) continue;
      const TKind& reference = Kinds()[0];
      const std::string label = std::string(engine == "Sqlite" ? "SQLite" : "PostgreSQL") + ", " +
                                IntToStr(Rows()) + " polygons, " + kind.Name;
      ratios.push_back({label + ": a 20 km view against the same view in Mercator",
                        CaseName(engine, kind, "view") + runs, CaseName(engine, reference, "view") + runs, true});
      ratios.push_back({label + ": a 20 km view panned a metre each time against the same in Mercator",
                        CaseName(engine, kind, "pan") + runs, CaseName(engine, reference, "pan") + runs, true});
      ratios.push_back({label + ": Locate against the same in Mercator",
                        CaseName(engine, kind, "locate") + runs, CaseName(engine, reference, "locate") + runs,
                        true});
    }
  }
  const int rc = RunBenchmarksWithRatios(argc, argv, ratios);
  std::filesystem::remove_all(std::filesystem::path(SqliteFile()).parent_path());
  if (engines.size() > 1)
    if (PGconn* server = sqlbench::PgServer(PgSkip())) {
      PQclear(PQexec(server, ("DROP DATABASE IF EXISTS " + PgDatabase() + " WITH (FORCE)").c_str()));
      PQfinish(server);
    }
  return rc;
}
