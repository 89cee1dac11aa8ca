// A walk of a large native SQL layer with another layer of the same
// database read and saved beside it, against the walk alone, on both
// engines. The two layers share their connection; every
// SK_BENCH_BESIDE_EVERY shapes (50) the walk stops, the other layer's shape
// is read and saved while another connection holds the lock the save needs
// (let go once the save waits for it: on SQLite the write lock, on
// PostgreSQL the other layer's table). Before, the rest of the walk was read
// into memory for the save (on PostgreSQL for every statement).
//
// A third walk runs inside a transaction begun on the shared connection:
// half way the other layer is saved in it, the transaction committed with
// the walk open, and a column added to the other layer's table beside the
// rest of the walk. Before, the commit and the change each read the rest
// of the walk into memory.
//
// Printed: the CPU and wall time of each against the walk alone, and the
// peak memory of one walk of each in a child process of its own, with the
// most bytes the connection held in memory beside the walk
// (Connection::ReadsBeside). SK_BENCH_ROWS sets the walked shapes (2,000 of
// 1,000 vertices, some 32 MB). Without a PostgreSQL server (PGHOST unset)
// the PostgreSQL part is skipped and says so.
#include "bench/gis/database/BenchSqlSetup.h"
#include "bench/support/PeakMemory.h"
#include "bench/support/RatioReporter.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

int Shapes() { return sqlbench::EnvCount("SK_BENCH_ROWS", 2000); }
int Every() { return sqlbench::EnvCount("SK_BENCH_BESIDE_EVERY", 50); }
constexpr int kVertices = 1000;

struct TEngineData {
  std::string Skip;
  std::string Ado, Dialect;
  bool Pg = false;
  std::string Config(const std::string& layer) const {
    return "Storage=Native\\nLayer=" + layer + "\\nDialect=" + Dialect + "\\nADO=" + Ado;
  }
};

void Prepare(const TEngineData& d) {
  auto large = std::make_unique<TGIS_LayerVector>();
  large->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  large->AddField("NUM", gisFieldTypeNumber, 20, 0);
  for (int i = 1; i <= Shapes(); ++i) {
    TGIS_Shape* s = large->CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    for (int v = 0; v < kVertices; ++v) s->AddPoint({(i % 100) + v * 0.001, (i / 100) + v * 0.0005});
    s->Unlock();
    s->SetField("NUM", i);
  }
  TGIS_LayerSqlAdo importer;
  importer.SetPath(d.Config("LARGE"));
  importer.ImportLayer(large.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  auto small = std::make_unique<TGIS_LayerVector>();
  small->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  small->AddField("COUNT", gisFieldTypeNumber, 20, 0);
  TGIS_Shape* s = small->CreateShape(gisShapeTypePoint);
  s->Lock(2);
  s->AddPoint({1, 1});
  s->Unlock();
  s->SetField("COUNT", 0);
  TGIS_LayerSqlAdo other;
  other.SetPath(d.Config("SMALL"));
  other.ImportLayer(small.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

/// The layers made in a child process: the memory the import takes (and
/// frees into the heap) stays out of the walks' children, which would
/// reuse it unseen.
void Prepared(const TEngineData& d) {
  PeakMemoryKiB([&] { Prepare(d); });
}

TEngineData& Sqlite() {
  static TEngineData d = [] {
    sqlbench::StartKernel();
    TEngineData e;
    e.Ado = "Provider=SQLite;Data Source=" + sqlbench::FreshSqliteFile("sk-bench-sql-beside");
    e.Dialect = "MSJET";
    Prepared(e);
    return e;
  }();
  return d;
}

TEngineData& Pg() {
  static TEngineData d = [] {
    sqlbench::StartKernel();
    TEngineData e;
    e.Pg = true;
    PGconn* server = sqlbench::PgServer(e.Skip);
    if (server == nullptr) return e;
    const bool made = sqlbench::MakePgDatabase(server, "skbenchbeside", e.Skip);
    PQfinish(server);
    if (!made) return e;
    e.Ado = "Provider=PostgreSQL;Database=skbenchbeside";
    e.Dialect = "POSTGRES";
    Prepared(e);
    return e;
  }();
  return d;
}

/// Runs `save` while another connection holds the lock it needs, and lets
/// go once the save waits for it (or ended without a wait).
void SaveBesideAHolder(const TEngineData& d, const std::string& table, const std::function<void()>& save) {
  data::Connection holder;
  holder.Open(d.Ado);
  holder.BeginTrans();
  if (d.Pg) holder.Execute("LOCK TABLE " + table + " IN EXCLUSIVE MODE");
  data::Connection watcher;
  if (d.Pg) watcher.Open(d.Ado);
  const std::uint64_t begun = data::LockWaitsBegun();
  std::mutex m;
  std::condition_variable cv;
  bool over = false;
  std::thread letGo([&] {
    for (;;) {
      std::unique_lock<std::mutex> lock(m);
      if (over || (!d.Pg && data::LockWaitsBegun() > begun)) break;
      if (d.Pg) {
        data::Recordset waiting;
        waiting.Open("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = '" + LowerCase(table) +
                         "'::regclass",
                     watcher);
        if (waiting.Fields()[0].Value().AsInt64() > 0) break;
      }
      cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    holder.RollbackTrans();
  });
  save();
  {
    std::lock_guard<std::mutex> lock(m);
    over = true;
  }
  cv.notify_all();
  letGo.join();
}

/// What runs beside a walk: nothing, the other layer's reads and saves, or
/// the commit half way of a transaction the walk began in, and a change of
/// the other layer's table after it.
enum class TBeside { Nothing, Saves, Commit };

/// One walk of the large layer (every shape's points and number read), with
/// `beside` beside it; the most bytes the connection held in memory beside
/// the walk.
std::size_t Walk(const TEngineData& d, TBeside beside) {
  TGIS_LayerSqlAdo large, small;
  large.SetPath(d.Config("LARGE"));
  large.Open();
  small.SetPath(d.Config("SMALL"));
  small.Open();
  std::int64_t sum = 0;
  int walked = 0;
  data::Connection* shared = large.Connection();
  if (beside == TBeside::Commit) shared->BeginTrans();
  for (large.MoveFirst(GisWholeWorldExtent()); !large.Eof(); large.MoveNext()) {
    TGIS_Shape* s = large.GetCurrentShape();
    sum += s->GetNumPoints() + s->GetFieldEx("NUM").AsInt64();
    ++walked;
    if (beside == TBeside::Commit && walked == Shapes() / 2) {
      const std::int64_t count = small.GetShape(1)->GetFieldEx("COUNT").AsInt64();
      small.GetShape(1)->MakeEditable()->SetField("COUNT", Variant(count + 1));
      small.SaveData();
      shared->CommitTrans();
      // A column of a name of its own in every walk of every process.
      static int added = 0;
      shared->Execute("ALTER TABLE " + small.AttributeTableName() + " ADD BENCH_" + IntToStr(::getpid()) + "_" +
                      IntToStr(++added) + " INTEGER");
    }
    if (beside != TBeside::Saves || walked % Every() != 0) continue;
    const std::int64_t count = small.GetShape(1)->GetFieldEx("COUNT").AsInt64();
    small.GetShape(1)->MakeEditable()->SetField("COUNT", Variant(count + 1));
    SaveBesideAHolder(d, small.AttributeTableName(), [&] { small.SaveData(); });
  }
  benchmark::DoNotOptimize(sum);
  return shared->ReadsBeside().PeakBytes;
}

void RunWalk(benchmark::State& state, TEngineData& d, TBeside beside) {
  if (!d.Skip.empty()) {
    state.SkipWithError(d.Skip.c_str());
    return;
  }
  for (auto _ : state) Walk(d, beside);
}

void BM_SqliteWalkAlone(benchmark::State& s) { RunWalk(s, Sqlite(), TBeside::Nothing); }
void BM_SqliteWalkBeside(benchmark::State& s) { RunWalk(s, Sqlite(), TBeside::Saves); }
void BM_SqliteWalkCommit(benchmark::State& s) { RunWalk(s, Sqlite(), TBeside::Commit); }
void BM_PgWalkAlone(benchmark::State& s) { RunWalk(s, Pg(), TBeside::Nothing); }
void BM_PgWalkBeside(benchmark::State& s) { RunWalk(s, Pg(), TBeside::Saves); }
void BM_PgWalkCommit(benchmark::State& s) { RunWalk(s, Pg(), TBeside::Commit); }

/// "peak memory beside/alone r (a / b KiB, c KiB before the walk)", each
/// walk in a child process of its own (`beside`: Saves or Commit).
std::string MemoryNote(TEngineData& d, TBeside what) {
  if (!d.Skip.empty()) return "";
  // The children share nothing open with the parent.
  const auto walk = [&](TBeside beside) {
    return PeakMemoryKiB([&] {
      const std::size_t held = Walk(d, beside);
      if (beside != TBeside::Nothing)
        std::fputs(("held beside the walk: " + IntToStr(held) + " bytes\n").c_str(), stdout);
      std::fflush(stdout);
    });
  };
  const long idle = PeakMemoryKiB([] {});
  const long alone = walk(TBeside::Nothing), beside = walk(what);
  return "peak memory beside/alone " + FloatToStrF(alone > 0 ? double(beside) / double(alone) : 0.0, ffFixed, 15, 2) +
         " (" + IntToStr(beside) + " / " + IntToStr(alone) + " KiB, " + IntToStr(idle) + " KiB before the walk)";
}

} // namespace

#define SK_BESIDE_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(sqlbench::Repeats())
SK_BESIDE_BENCH(BM_SqliteWalkAlone);
SK_BESIDE_BENCH(BM_SqliteWalkBeside);
SK_BESIDE_BENCH(BM_SqliteWalkCommit);
SK_BESIDE_BENCH(BM_PgWalkAlone);
SK_BESIDE_BENCH(BM_PgWalkBeside);
SK_BESIDE_BENCH(BM_PgWalkCommit);

int main(int argc, char** argv) {
  const std::string runs = "/iterations:1/repeats:" + IntToStr(sqlbench::Repeats());
  const std::string what = IntToStr(Shapes()) + " shapes walked, the other layer saved every " + IntToStr(Every());
  // Made before the children are forked, so that each walks the same tables.
  const std::string commit = "the walk's transaction committed half way, a column added beside the rest";
  const std::string sqlite = MemoryNote(Sqlite(), TBeside::Saves);
  const std::string sqliteCommit = MemoryNote(Sqlite(), TBeside::Commit);
  const std::string pg = MemoryNote(Pg(), TBeside::Saves);
  const std::string pgCommit = MemoryNote(Pg(), TBeside::Commit);
  if (!Pg().Skip.empty()) sqlbench::SaySkipped(Pg().Skip);
  return RunBenchmarksWithRatios(
      argc, argv,
      {TBenchRatio{"SQLite, " + what + " / the walk alone", "BM_SqliteWalkBeside" + runs, "BM_SqliteWalkAlone" + runs,
                   true, sqlite},
       TBenchRatio{"SQLite, " + commit + " / the walk alone", "BM_SqliteWalkCommit" + runs,
                   "BM_SqliteWalkAlone" + runs, true, sqliteCommit},
       TBenchRatio{"PostgreSQL, " + what + " / the walk alone", "BM_PgWalkBeside" + runs, "BM_PgWalkAlone" + runs,
                   true, pg},
       TBenchRatio{"PostgreSQL, " + commit + " / the walk alone", "BM_PgWalkCommit" + runs, "BM_PgWalkAlone" + runs,
                   true, pgCommit}});
}
