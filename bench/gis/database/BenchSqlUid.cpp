// Reading a native SQL layer's shapes by uid (GetShape), at random, in
// sequence and every third uid in sequence (a walk that skips, as a
// selection in uid order reads), against reading the same shapes through the
// layer's cursor in one query. Every vertex of every shape is read on each side. Four layers
// on each engine: many small polygons (SK_BENCH_UID_SMALL, 200 000 by
// default, 8 vertices each), polygons of middle size as boundaries, rivers
// and parcels are (SK_BENCH_UID_MIDDLE, 10 000 by default, of 500 vertices;
// SK_BENCH_UID_BIG, 2 500 by default, of 2 000 vertices) and few very large
// ones (SK_BENCH_UID_LARGE, 150 by default, of SK_BENCH_UID_VERTICES
// vertices, 100 000 by default).
// Ratios of CPU time of this process and of wall-clock time (on PostgreSQL
// the server's share of the work shows in the latter). The peak resident
// memory of a fresh process doing one random pass, and of one doing the
// one-query pass, is printed after each random ratio.
// Without a PostgreSQL server (PGHOST unset or unreachable) the PostgreSQL
// part is skipped and says so. SK_BENCH_REPEATS sets the repetitions (3);
// SK_SHARE_DIR names the build's share folder (build/share), where the SQL
// dialects are.
#include "bench/gis/database/BenchSqlSetup.h"
#include "bench/support/RatioReporter.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct TLayerSize {
  const char* Name;  // "small" / "middle" / "big" / "large"
  const char* Table; // the layer's name
  int Count;
  int Vertices;
};

std::vector<TLayerSize> Sizes() {
  return {{"small", "SMALLPOLY", sqlbench::EnvCount("SK_BENCH_UID_SMALL", 200000), 8},
          {"middle", "MIDDLEPOLY", sqlbench::EnvCount("SK_BENCH_UID_MIDDLE", 10000), 500},
          {"big", "BIGPOLY", sqlbench::EnvCount("SK_BENCH_UID_BIG", 2500), 2000},
          {"large", "LARGEPOLY", sqlbench::EnvCount("SK_BENCH_UID_LARGE", 150),
           sqlbench::EnvCount("SK_BENCH_UID_VERTICES", 100000)}};
}

/// The native geometry value of polygon i: one closed ring of `vertices`
/// points around a centre of its own.
std::vector<std::uint8_t> PolygonBytes(int i, int vertices, double ext[4]) {
  const double cx = (i % 1000) * 10.0 + 5, cy = (i / 1000) * 10.0 + 5;
  ext[0] = cx - 4, ext[1] = cy - 4, ext[2] = cx + 4, ext[3] = cy + 4;
  std::vector<std::uint8_t> b(44 + 16 * static_cast<std::size_t>(vertices));
  std::memcpy(b.data(), ext, 32);
  const std::int32_t parts = 1, points = vertices, start = 0;
  std::memcpy(b.data() + 32, &parts, 4);
  std::memcpy(b.data() + 36, &points, 4);
  std::memcpy(b.data() + 40, &start, 4);
  for (int k = 0; k < vertices; ++k) {
    const double a = k == vertices - 1 ? 0 : 2 * M_PI * k / (vertices - 1);
    const double p[2] = {cx + 4 * std::cos(a), cy + 4 * std::sin(a)};
    std::memcpy(b.data() + 44 + 16 * static_cast<std::size_t>(k), p, 16);
  }
  return b;
}

std::string Config(const std::string& ado, const std::string& dialect, const TLayerSize& size) {
  return "Storage=Native\\nLayer=" + std::string(size.Table) + "\\nDialect=" + dialect + "\\nADO=" + ado;
}

/// Makes the layer's tables through the layer, then `fill` writes its rows.
void MakeLayer(const std::string& config, const TLayerSize& size, const std::function<void()>& fill) {
  {
    TGIS_LayerSqlAdo builder;
    builder.SetPath(config);
    builder.Build(config, TGIS_Extent{0, 0, 10000, 10000}, gisShapeTypePolygon);
  }
  fill();
  TGIS_LayerSqlAdo writer;
  writer.SetPath(config);
  writer.Open();
  writer.UpdateCatalogue(TGIS_Extent{0, 0, 10000, 10.0 * (size.Count / 1000 + 1)}, gisShapeTypePolygon);
}

/// This run's own name, so that two runs at once (two build folders on one
/// machine) share no file and no database: the process id of the run; its
/// children, which make one pass each for their peak memory, are given their
/// parent's in SK_BENCH_UID_RUN.
std::string RunId() {
  const char* run = std::getenv("SK_BENCH_UID_RUN");
  return run != nullptr ? std::string(run) : IntToStr(static_cast<long long>(getpid()));
}
std::string SqliteFolder() { return "sk-bench-uid-" + RunId(); }
std::string SqliteFile() { return (std::filesystem::temp_directory_path() / SqliteFolder() / "Layers.mdb").string(); }
std::string SqliteAdo() { return "Provider=SQLite;Data Source=" + SqliteFile(); }
std::string PgDatabase() { return "skbenchuid_" + RunId(); }
std::string PgAdo() { return "Provider=PostgreSQL;Database=" + PgDatabase(); }

void BuildSqlite() {
  sqlbench::FreshSqliteFile(SqliteFolder());
  for (const TLayerSize& size : Sizes())
    MakeLayer(Config(SqliteAdo(), "MSJET", size), size, [&] {
      const std::string t = size.Table;
      sqlbench::SqliteInsertRows(SqliteFile(), "", "INSERT INTO " + t + "_GEO VALUES (?,?,?,?,?,?,?)",
                                 "INSERT INTO " + t + "_FEA VALUES (?)", size.Count,
                                 [&](int i, sqlite3_stmt* geo, sqlite3_stmt* fea) {
                                   double e[4];
                                   const std::vector<std::uint8_t> g = PolygonBytes(i, size.Vertices, e);
                                   sqlite3_bind_int(geo, 1, i);
                                   sqlite3_bind_double(geo, 2, e[0]);
                                   sqlite3_bind_double(geo, 3, e[2]);
                                   sqlite3_bind_double(geo, 4, e[1]);
                                   sqlite3_bind_double(geo, 5, e[3]);
                                   sqlite3_bind_int(geo, 6, gisShapeTypePolygon);
                                   sqlite3_bind_blob(geo, 7, g.data(), int(g.size()), SQLITE_TRANSIENT);
                                   sqlite3_bind_int(fea, 1, i);
                                 });
    });
}

/// Why the PostgreSQL part does not run ('' when it does).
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
    for (const TLayerSize& size : Sizes())
      MakeLayer(Config(PgAdo(), "POSTGRES", size), size, [&] {
        PGconn* pg = PQconnectdb(("dbname=" + PgDatabase()).c_str());
        PQclear(PQexec(pg, "BEGIN"));
        const std::string t = size.Table;
        const std::string insert = "INSERT INTO " + t + "_GEO VALUES ($1::int,$2::float8,$3::float8,$4::float8,"
                                                        "$5::float8,$6::int,$7::bytea)";
        PQclear(PQprepare(pg, "geo", insert.c_str(), 7, nullptr));
        PQclear(PQprepare(pg, "fea", ("INSERT INTO " + t + "_FEA VALUES ($1::int)").c_str(), 1, nullptr));
        for (int i = 1; i <= size.Count; ++i) {
          double e[4];
          const std::vector<std::uint8_t> g = PolygonBytes(i, size.Vertices, e);
          TFormatSettings dot = FormatSettings();
          dot.DecimalSeparator = '.';
          auto num = [&](double v) { return FloatToStrF(v, ffGeneral, 17, 0, dot); };
          const std::string texts[6] = {IntToStr(i), num(e[0]), num(e[2]), num(e[1]), num(e[3]),
                                        IntToStr(int(gisShapeTypePolygon))};
          const char* values[7];
          int lengths[7] = {0, 0, 0, 0, 0, 0, int(g.size())}, formats[7] = {0, 0, 0, 0, 0, 0, 1};
          for (int k = 0; k < 6; ++k) values[k] = texts[k].c_str();
          values[6] = reinterpret_cast<const char*>(g.data());
          PQclear(PQexecPrepared(pg, "geo", 7, values, lengths, formats, 0));
          PQclear(PQexecPrepared(pg, "fea", 1, values, nullptr, nullptr, 0));
        }
        PQclear(PQexec(pg, "COMMIT"));
        PQclear(PQexec(pg, "ANALYZE"));
        PQfinish(pg);
      });
  } catch (const Exception& e) {
    PgSkip() = "PostgreSQL: " + e.Message();
  }
}

/// Removes this run's SQLite folder and PostgreSQL database.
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

std::unique_ptr<TGIS_LayerSqlAdo> OpenLayer(const std::string& config) {
  auto layer = std::make_unique<TGIS_LayerSqlAdo>();
  layer->SetPath(config);
  layer->Open();
  return layer;
}

/// Every vertex of a shape, summed.
double Vertices(TGIS_Shape* s) {
  double sum = s->Uid();
  for (int p = 0, parts = s->GetNumParts(); p < parts; ++p)
    for (int k = 0, n = s->GetPartSize(p); k < n; ++k) {
      const TGIS_Point pt = s->GetPoint(p, k);
      sum += pt.X + pt.Y;
    }
  return sum;
}

enum class TPass { Random, Sequential, OneQuery, Skip };

/// One pass over every shape of the layer: by uid in a shuffled order, by
/// uid from the first to the last, or through the cursor of one query; or
/// over every third shape by uid, from the first on.
/// Returns the number of shapes read; the layer is left idle.
std::int64_t Pass(TGIS_LayerSqlAdo& layer, TPass pass, int count) {
  std::int64_t n = 0;
  double sum = 0;
  if (pass == TPass::OneQuery) {
    for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext(), ++n)
      sum += Vertices(layer.GetCurrentShape());
  } else {
    std::vector<int> uids;
    for (int uid = 1; uid <= count; uid += pass == TPass::Skip ? 3 : 1) uids.push_back(uid);
    if (pass == TPass::Random) std::shuffle(uids.begin(), uids.end(), std::mt19937(20261214));
    for (const int uid : uids)
      if (TGIS_Shape* s = layer.GetShape(uid)) {
        sum += Vertices(s);
        ++n;
      }
  }
  layer.MakeDormant();
  benchmark::DoNotOptimize(sum);
  return n;
}

const char* PassName(TPass pass) {
  return pass == TPass::Random       ? "Random"
         : pass == TPass::Sequential ? "Sequential"
         : pass == TPass::Skip       ? "EveryThird"
                                     : "OneQuery";
}

std::string CaseName(const std::string& engine, const TLayerSize& size, TPass pass) {
  return "BM_" + engine + "_" + size.Name + "_" + PassName(pass);
}

/// The peak resident memory (kB) of a fresh run of this program that makes
/// one pass; 0 where it could not be read.
long PeakOfPass(const std::string& engine, int size, TPass pass) {
  const std::string command = "SK_BENCH_UID_RUN=" + RunId() + " SK_BENCH_UID_PEAK=" + engine + ":" + IntToStr(size) + ":" +
                              IntToStr(static_cast<int>(pass)) + " /proc/" + IntToStr(getpid()) + "/exe";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return 0;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return read ? static_cast<long>(StrToInt64Def(Trim(line), 0)) : 0;
}

std::string EngineConfig(const std::string& engine, const TLayerSize& size) {
  return engine == "Sqlite" ? Config(SqliteAdo(), "MSJET", size) : Config(PgAdo(), "POSTGRES", size);
}

} // namespace

int main(int argc, char** argv) {
  sqlbench::StartKernel();
  const std::vector<TLayerSize> sizes = Sizes();
  if (const char* peak = std::getenv("SK_BENCH_UID_PEAK")) {
    // A child of the run below: one pass, then its peak memory.
    const std::vector<std::string> parts = [&] {
      std::vector<std::string> out(1);
      for (const char* c = peak; *c; ++c)
        if (*c == ':')
          out.emplace_back();
        else
          out.back() += *c;
      return out;
    }();
    if (parts.size() != 3) return 1;
    const TLayerSize& size = sizes[static_cast<std::size_t>(StrToInt(parts[1]))];
    auto layer = OpenLayer(EngineConfig(parts[0], size));
    Pass(*layer, static_cast<TPass>(StrToInt(parts[2])), size.Count);
    std::fputs((IntToStr(sqlbench::PeakRssKb()) + "\n").c_str(), stdout);
    return 0;
  }
  BuildSqlite();
  BuildPg();
  const int repeats = sqlbench::Repeats();
  std::vector<TBenchRatio> ratios;
  for (const std::string engine : {"Sqlite", "Pg"}) {
    if (engine == "Pg" && !PgSkip().empty()) {
      sqlbench::SaySkipped(PgSkip());
      continue;
    }
    for (std::size_t z = 0; z < sizes.size(); ++z) {
      const TLayerSize size = sizes[z];
      const std::string config = EngineConfig(engine, size);
      for (const TPass pass : {TPass::Random, TPass::Sequential, TPass::Skip, TPass::OneQuery})
        benchmark::RegisterBenchmark(CaseName(engine, size, pass).c_str(),
                                     [config, pass, size](benchmark::State& state) {
                                       auto layer = OpenLayer(config);
                                       std::int64_t n = 0;
                                       for (auto _ : state) n = Pass(*layer, pass, size.Count);
                                       state.counters["shapes"] = static_cast<double>(n);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repeats);
      const std::string runs = "/iterations:1/repeats:" + IntToStr(repeats);
      const std::string label = (engine == "Sqlite" ? "SQLite, " : "PostgreSQL, ") + IntToStr(size.Count) + " " +
                                size.Name + " polygons of " + IntToStr(size.Vertices) + " vertices";
      const long randomKb = PeakOfPass(engine, int(z), TPass::Random);
      const long oneKb = PeakOfPass(engine, int(z), TPass::OneQuery);
      ratios.push_back({label + ", random reads by uid against one query",
                        CaseName(engine, size, TPass::Random) + runs, CaseName(engine, size, TPass::OneQuery) + runs,
                        true,
                        Format("peak resident memory of a fresh process: random by uid %.1f MB, one query %.1f MB",
                               {randomKb / 1024.0, oneKb / 1024.0})});
      ratios.push_back({label + ", sequential reads by uid against one query",
                        CaseName(engine, size, TPass::Sequential) + runs,
                        CaseName(engine, size, TPass::OneQuery) + runs, true});
      ratios.push_back({label + ", every third uid in sequence against one query of all",
                        CaseName(engine, size, TPass::Skip) + runs, CaseName(engine, size, TPass::OneQuery) + runs,
                        true});
    }
  }
  const int rc = RunBenchmarksWithRatios(argc, argv, ratios);
  RemoveRunData();
  return rc;
}
