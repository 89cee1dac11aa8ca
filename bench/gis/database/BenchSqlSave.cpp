// Saving and importing a native SQL layer against the engines' own client
// libraries doing the same writes in one transaction with statements
// prepared once: SQLite through prepare/bind/step, PostgreSQL through libpq
// (PQprepare / PQexecPrepared, the geometry as binary).
//
//   - save: every polygon of a layer edited (geometry moved, an attribute
//     changed) and saved; the reference updates both rows of each shape.
//   - import: a layer of polygons in memory imported into a new layer; the
//     reference makes the same tables and indexes (the statements the
//     layer sent) and inserts both rows of each shape.
//
//   - normalized read: every shape of an OpenGIS layer in normalized storage
//     (a row per element and 16 vertices) read by the layer; the reference
//     runs the SQL the layer sent through sqlite3 and reads every column.
//
// SK_BENCH_ROWS sets the polygons saved (10 000 by default); the import takes
// ten times as many. Without a PostgreSQL server (PGHOST unset) the
// PostgreSQL part is skipped and says so. Ratios are printed for CPU time
// and for wall-clock time (the server's share of the work counts there).
#include "bench/gis/database/BenchSqlSetup.h"
#include "bench/support/RatioReporter.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisKernel.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "gis/database/GisLayerSqlOgis.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

int SaveRows() {
  return sqlbench::EnvCount("SK_BENCH_ROWS", 10000);
}
int ImportRows() { return 10 * SaveRows(); }

/// Polygon i of generation g: a 10-vertex ring.
void SetPolygon(TGIS_Shape& s, int i, int g) {
  // Generation g only shifts x, so each new generation moves the whole ring. Worked example for i
  // = 1234, g = 0: x = 234 * 10 = 2340 and y = 1 * 10 = 10. Nine points lie on a circle of radius
  // 3 at steps of 0.7 radians, and the tenth point (x + 3, y) repeats the first one (k = 0), which
  // closes the ring.
  const double x = (i % 1000) * 10.0 + g, y = (i / 1000) * 10.0;
  s.Lock(2);
  s.Reset();
  s.AddPart();
  for (int k = 0; k < 9; ++k) s.AddPoint({x + 3 * std::cos(k * 0.7), y + 3 * std::sin(k * 0.7)});
  s.AddPoint({x + 3, y});
  s.Unlock();
}

std::unique_ptr<TGIS_LayerVector> PolygonSource(int count) {
  // The source layer stays in memory. Each shape gets NUM = i and LABEL "label " + (i % 977), the
  // same values the reference clients bind for import.
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("NUM", gisFieldTypeNumber, 9, 0);
  source->AddField("LABEL", gisFieldTypeString, 20, 0);
  for (int i = 1; i <= count; ++i) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypePolygon);
    SetPolygon(*s, i, 0);
    s->SetField("NUM", i);
    s->SetField("LABEL", "label " + IntToStr(i % 977));
  }
  return source;
}

/// One engine's layers and what the reference client needs.
struct TEngineData {
  // A non-empty Skip means the engine cannot be used; it holds the message that each benchmark
  // reports through SkipWithError.
  std::string Skip;
  // Ado and Dialect go into the layer configuration. Conninfo is the libpq connection string, and
  // File is the SQLite database path.
  std::string Ado, Dialect, Conninfo, File;
  std::string SaveConfig, ImportConfig;
  /// Column names: key, xmin, xmax, ymin, ymax, type, geometry.
  std::vector<std::string> Columns;
  /// The statements the layer's import sent that make its tables.
  std::vector<std::string> Ddl;
  /// Geometry bytes of each saved polygon, as the layer writes them.
  std::vector<std::vector<std::uint8_t>> Geometry;
  // Extents holds one entry per saved polygon, matched by index with Geometry. The reference
  // clients bind it to the four extent columns.
  std::vector<TGIS_Extent> Extents;
  // ImportSource is built once, outside any timing, so every import iteration reads the same
  // ImportRows() shapes.
  std::unique_ptr<TGIS_LayerVector> ImportSource;
};

std::vector<std::uint8_t> ShapeBytes(TGIS_Shape& s) {
  std::vector<std::uint8_t> b;
  const int h = s.GetHeaderSize(), p = s.GetPointsSize();
  // The buffer is the header block followed by the points block, h + p bytes in total. The copy
  // from the header is skipped when it has no size.
  b.resize(static_cast<std::size_t>(h + p));
  if (h > 0) std::memcpy(b.data(), s.HeaderBlock().Data, static_cast<std::size_t>(h));
  std::memcpy(b.data() + h, s.PointsBlock().Data, static_cast<std::size_t>(p));
  return b;
}

void Prepare(TEngineData& d) {
  d.SaveConfig = "Storage=Native\\nLayer=SAVED\\nDialect=" + d.Dialect + "\\nADO=" + d.Ado;
  d.ImportConfig = "Storage=Native\\nLayer=IMPORTED\\nDialect=" + d.Dialect + "\\nADO=" + d.Ado;
  {
    auto source = PolygonSource(SaveRows());
    TGIS_LayerSqlAdo layer;
    layer.SetPath(d.SaveConfig);
    // Creates and fills the SAVED layer that LayerSave edits and the raw save updates. It stays
    // outside any timed loop.
    layer.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  d.ImportSource = PolygonSource(ImportRows());
  TGIS_LayerSqlAdo layer;
  layer.SetPath(d.ImportConfig);
  layer.Open();
  // Columns are ordered key, xmin, xmax, ymin, ymax, type, geometry. Index 0 is the key used in
  // every WHERE clause and as the last parameter, and indexes 1 to 6 are the bound columns.
  d.Columns = {layer.UidColumn(false), layer.Command(47), layer.Command(48), layer.Command(49),
               layer.Command(50),      layer.Command(51), layer.Command(53)};
  TGIS_LayerVector scratch;
  scratch.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  TGIS_Shape* s = scratch.CreateShape(gisShapeTypePolygon);
  // Geometry is generated with generation 1 for keys 1 to SaveRows(). Every raw write reuses these
  // bytes instead of rebuilding shapes inside the timed loop.
  for (int i = 1; i <= SaveRows(); ++i) {
    SetPolygon(*s, i, 1);
    d.Geometry.push_back(ShapeBytes(*s));
    d.Extents.push_back(s->GetExtentRaw());
  }
  // The tables' statements, from one small import.
  auto small = PolygonSource(10);
  // The log keeps only statements that start with CREATE and mention IMPORTED. These are the table
  // and index statements the raw import replays.
  layer.Connection()->Hooks().StatementLog = [&](const std::string& sql) {
    if (UpperCase(sql).rfind("CREATE", 0) == 0 && Pos("IMPORTED", UpperCase(sql)) > 0) d.Ddl.push_back(sql);
  };
  data::Connection* c = layer.Connection();
  TGIS_LayerSqlAdo importer;
  importer.SetPath(d.ImportConfig);
  importer.ImportLayer(small.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  // Clearing the hooks stops logging. The logging lambda captures d by reference, so it must not
  // be called after Prepare returns.
  c->Hooks() = data::TDataHooks();
}

TEngineData& Sqlite() {
  static TEngineData d = [] {
    // StartKernel runs once, inside the function-local static. Pg() calls Sqlite() first, so the
    // kernel is started before any PostgreSQL layer is made.
    sqlbench::StartKernel();
    TEngineData e;
    e.File = sqlbench::FreshSqliteFile("sk-bench-sql-save");
    e.Ado = "Provider=SQLite;Data Source=" + e.File;
    e.Dialect = "MSJET";
    Prepare(e);
    return e;
  }();
  return d;
}

TEngineData& Pg() {
  static TEngineData d = [] {
    Sqlite();
    TEngineData e;
    PGconn* c = sqlbench::PgServer(e.Skip);
    // When no server is reachable, PgServer fills e.Skip and e is returned without layers. Every
    // PostgreSQL benchmark then reports that message.
    if (c == nullptr) return e;
    const bool ok = sqlbench::MakePgDatabase(c, "skbenchsave", e.Skip);
    PQfinish(c);
    if (!ok) return e;
    e.Conninfo = "dbname=skbenchsave";
    e.Ado = "Provider=PostgreSQL;Database=skbenchsave";
    e.Dialect = "POSTGRES";
    Prepare(e);
    return e;
  }();
  return d;
}

// ---- ours ------------------------------------------------------------------------------------

void LayerSave(benchmark::State& state, TEngineData& d) {
  if (!d.Skip.empty()) {
    state.SkipWithError(d.Skip.c_str());
    return;
  }
  int generation = 1;
  for (auto _ : state) {
    // Opening the layer and editing its shapes are paused, so only SaveData and the loop overhead
    // are timed. Destroying the layer is paused as well.
    state.PauseTiming();
    auto layer = std::make_unique<TGIS_LayerSqlAdo>();
    layer->SetPath(d.SaveConfig);
    layer->Open();
    // The first iteration edits to generation 2, and each later one goes one higher. The saved
    // geometry and NUM therefore always differ from what is stored.
    ++generation;
    for (int i = 1; i <= SaveRows(); ++i) {
      TGIS_Shape* s = layer->GetShape(i)->MakeEditable();
      SetPolygon(*s, i, generation);
      s->SetField("NUM", i + generation);
    }
    state.ResumeTiming();
    layer->SaveData();
    state.PauseTiming();
    layer.reset();
    state.ResumeTiming();
  }
  state.counters["shapes"] = SaveRows();
}

void LayerImport(benchmark::State& state, TEngineData& d) {
  if (!d.Skip.empty()) {
    state.SkipWithError(d.Skip.c_str());
    return;
  }
  // The layer is built, configured and imported inside the timed loop. Each iteration imports the
  // same in-memory source into IMPORTED again.
  for (auto _ : state) {
    TGIS_LayerSqlAdo layer;
    layer.SetPath(d.ImportConfig);
    layer.ImportLayer(d.ImportSource.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  state.counters["shapes"] = ImportRows();
}

// ---- SQLite's own client -----------------------------------------------------------------------

sqlite3* SqliteHandle() {
  static sqlite3* db = [] {
    sqlite3* h = nullptr;
    sqlite3_open(Sqlite().File.c_str(), &h);
    // A busy timeout of 5000 ms makes SQLite wait while the database file is locked by another
    // connection instead of failing at once.
    sqlite3_busy_timeout(h, 5000);
    return h;
  }();
  return db;
}

void SqliteWriteRows(sqlite3* db, sqlite3_stmt* geo, sqlite3_stmt* fea, int count, int generation) {
  const TEngineData& d = Sqlite();
  for (int i = 1; i <= count; ++i) {
    // k wraps around the SaveRows() precomputed geometries. With 10 000 save rows, import row i =
    // 10001 uses k = 0, so each geometry is written ten times during an import.
    const std::size_t k = static_cast<std::size_t>((i - 1) % SaveRows());
    const TGIS_Extent& e = d.Extents[k];
    sqlite3_bind_double(geo, 1, e.XMin);
    sqlite3_bind_double(geo, 2, e.XMax);
    sqlite3_bind_double(geo, 3, e.YMin);
    sqlite3_bind_double(geo, 4, e.YMax);
    sqlite3_bind_int(geo, 5, static_cast<int>(gisShapeTypePolygon));
    // SQLITE_STATIC is used because d.Geometry lives for the whole program and outlives every
    // step.
    sqlite3_bind_blob(geo, 6, d.Geometry[k].data(), static_cast<int>(d.Geometry[k].size()), SQLITE_STATIC);
    sqlite3_bind_int(geo, 7, i);
    sqlite3_step(geo);
    // The reset lets the prepared statement run again with the next row's bindings.
    sqlite3_reset(geo);
    const std::string label = "label " + IntToStr(i % 977);
    // NUM is i + generation, the value LayerSave writes. The import passes generation 0, so NUM =
    // i, matching PolygonSource.
    sqlite3_bind_int(fea, 1, i + generation);
    // SQLITE_TRANSIENT makes SQLite copy the text, because label is a local string made again on
    // every pass.
    sqlite3_bind_text(fea, 2, label.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(fea, 3, i);
    sqlite3_step(fea);
    sqlite3_reset(fea);
  }
  (void)db;
}

void SqliteRawSave(benchmark::State& state) {
  const TEngineData& d = Sqlite();
  const auto& c = d.Columns;
  sqlite3* db = SqliteHandle();
  int generation = 1;
  for (auto _ : state) {
    sqlite3_stmt *geo = nullptr, *fea = nullptr;
    // Both statements are prepared inside the timed loop, once per iteration, and are reused for
    // every row of that iteration.
    sqlite3_prepare_v2(db,
                       ("UPDATE SAVED_GEO SET " + c[1] + "=?1, " + c[2] + "=?2, " + c[3] + "=?3, " + c[4] + "=?4, " +
                        c[5] + "=?5, " + c[6] + "=?6 WHERE " + c[0] + "=?7")
                           .c_str(),
                       -1, &geo, nullptr);
    sqlite3_prepare_v2(db, ("UPDATE SAVED_FEA SET NUM=?1, LABEL=?2 WHERE " + c[0] + "=?3").c_str(), -1, &fea, nullptr);
    // BEGIN IMMEDIATE takes the write lock at the start, so all rows are written in one
    // transaction.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    SqliteWriteRows(db, geo, fea, SaveRows(), ++generation);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(geo);
    sqlite3_finalize(fea);
  }
  state.counters["shapes"] = SaveRows();
}

void SqliteRawImport(benchmark::State& state) {
  const TEngineData& d = Sqlite();
  const auto& c = d.Columns;
  sqlite3* db = SqliteHandle();
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Dropping and then recreating the tables gives each iteration an empty IMPORTED table set, as
    // a fresh import would.
    sqlite3_exec(db, "DROP TABLE IF EXISTS IMPORTED_GEO", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DROP TABLE IF EXISTS IMPORTED_FEA", nullptr, nullptr, nullptr);
    for (const std::string& sql : d.Ddl) sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // The two attribute columns are added by hand because only CREATE statements naming IMPORTED
    // were logged.
    sqlite3_exec(db, "ALTER TABLE IMPORTED_FEA ADD NUM INTEGER", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "ALTER TABLE IMPORTED_FEA ADD LABEL VARCHAR(20)", nullptr, nullptr, nullptr);
    sqlite3_stmt *geo = nullptr, *fea = nullptr;
    sqlite3_prepare_v2(db,
                       ("INSERT INTO IMPORTED_GEO (" + c[1] + "," + c[2] + "," + c[3] + "," + c[4] + "," + c[5] + "," +
                        c[6] + "," + c[0] + ") VALUES (?1,?2,?3,?4,?5,?6,?7)")
                           .c_str(),
                       -1, &geo, nullptr);
    sqlite3_prepare_v2(db, ("INSERT INTO IMPORTED_FEA (NUM, LABEL, " + c[0] + ") VALUES (?1,?2,?3)").c_str(), -1, &fea,
                       nullptr);
    SqliteWriteRows(db, geo, fea, ImportRows(), 0);
    sqlite3_finalize(geo);
    sqlite3_finalize(fea);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.counters["shapes"] = ImportRows();
}

// ---- libpq -----------------------------------------------------------------------------------

PGconn* PgHandle() {
  // The connection is made on the first call and reused by every later PostgreSQL reference run.
  static PGconn* pg = PQconnectdb(Pg().Conninfo.c_str());
  return pg;
}

void PgWriteRows(PGconn* pg, const char* geo, const char* fea, int count, int generation) {
  const TEngineData& d = Pg();
  for (int i = 1; i <= count; ++i) {
    const std::size_t k = static_cast<std::size_t>((i - 1) % SaveRows());
    const TGIS_Extent& e = d.Extents[k];
    const std::string v[7] = {FloatToStr(e.XMin), FloatToStr(e.XMax), FloatToStr(e.YMin), FloatToStr(e.YMax),
                              IntToStr(static_cast<int>(gisShapeTypePolygon)), std::string(), IntToStr(i)};
    const char* values[7];
    int lengths[7], formats[7];
    // Every parameter starts as text, so libpq ignores the lengths. Only parameter 5, the
    // geometry, is switched to binary below.
    for (int n = 0; n < 7; ++n) values[n] = v[n].c_str(), lengths[n] = 0, formats[n] = 0;
    values[5] = reinterpret_cast<const char*>(d.Geometry[k].data());
    lengths[5] = static_cast<int>(d.Geometry[k].size());
    // Format 1 sends the geometry bytes unchanged, with the explicit length set on the line above.
    formats[5] = 1;
    // Each result is cleared at once. The results are not checked.
    PQclear(PQexecPrepared(pg, geo, 7, values, lengths, formats, 0));
    const std::string f[3] = {IntToStr(i + generation), "label " + IntToStr(i % 977), IntToStr(i)};
    const char* fv[3] = {f[0].c_str(), f[1].c_str(), f[2].c_str()};
    // Passing null lengths and formats makes all three attribute parameters text.
    PQclear(PQexecPrepared(pg, fea, 3, fv, nullptr, nullptr, 0));
  }
}

void PgRawSave(benchmark::State& state) {
  TEngineData& d = Pg();
  if (!d.Skip.empty()) {
    state.SkipWithError(d.Skip.c_str());
    return;
  }
  const auto& c = d.Columns;
  PGconn* pg = PgHandle();
  int generation = 1;
  for (auto _ : state) {
    // Prepared statement names belong to the session. Dropping them here lets "geo" and "fea" be
    // prepared again in each iteration without a name clash.
    PQclear(PQexec(pg, "DEALLOCATE ALL"));
    PQclear(PQprepare(pg, "geo",
                      ("UPDATE SAVED_GEO SET " + c[1] + "=$1, " + c[2] + "=$2, " + c[3] + "=$3, " + c[4] + "=$4, " +
                       c[5] + "=$5, " + c[6] + "=$6 WHERE " + c[0] + "=$7")
                          .c_str(),
                      0, nullptr));
    PQclear(PQprepare(pg, "fea", ("UPDATE SAVED_FEA SET NUM=$1, LABEL=$2 WHERE " + c[0] + "=$3").c_str(), 0, nullptr));
    PQclear(PQexec(pg, "BEGIN"));
    PgWriteRows(pg, "geo", "fea", SaveRows(), ++generation);
    PQclear(PQexec(pg, "COMMIT"));
  }
  state.counters["shapes"] = SaveRows();
}

void PgRawImport(benchmark::State& state) {
  TEngineData& d = Pg();
  if (!d.Skip.empty()) {
    state.SkipWithError(d.Skip.c_str());
    return;
  }
  const auto& c = d.Columns;
  PGconn* pg = PgHandle();
  for (auto _ : state) {
    PQclear(PQexec(pg, "DEALLOCATE ALL"));
    PQclear(PQexec(pg, "BEGIN"));
    PQclear(PQexec(pg, "DROP TABLE IF EXISTS IMPORTED_GEO"));
    PQclear(PQexec(pg, "DROP TABLE IF EXISTS IMPORTED_FEA"));
    for (const std::string& sql : d.Ddl) PQclear(PQexec(pg, sql.c_str()));
    PQclear(PQexec(pg, "ALTER TABLE IMPORTED_FEA ADD NUM INTEGER"));
    PQclear(PQexec(pg, "ALTER TABLE IMPORTED_FEA ADD LABEL VARCHAR(20)"));
    // The statements are prepared after the DDL in the same transaction, because they refer to the
    // tables created just above.
    PQclear(PQprepare(pg, "geo",
                      ("INSERT INTO IMPORTED_GEO (" + c[1] + "," + c[2] + "," + c[3] + "," + c[4] + "," + c[5] + "," +
                       c[6] + "," + c[0] + ") VALUES ($1,$2,$3,$4,$5,$6,$7)")
                          .c_str(),
                      0, nullptr));
    PQclear(PQprepare(pg, "fea", ("INSERT INTO IMPORTED_FEA (NUM, LABEL, " + c[0] + ") VALUES ($1,$2,$3)").c_str(), 0,
                      nullptr));
    PgWriteRows(pg, "geo", "fea", ImportRows(), 0);
    PQclear(PQexec(pg, "COMMIT"));
  }
  state.counters["shapes"] = ImportRows();
}

// ---- normalized storage read (SQLite) ----------------------------------------------------------

struct TNormalized {
  std::string Config, Sql;
};

const TNormalized& Normalized() {
  static const TNormalized n = [] {
    TNormalized r;
    // This configuration uses OpenGisNormalized storage in the same SQLite file as the native
    // layers.
    r.Config = "Storage=OpenGisNormalized\nLayer=NRM\nDialect=MSJET\nADO=" + Sqlite().Ado;
    auto source = PolygonSource(SaveRows());
    TGIS_LayerSqlOgisAdo importer;
    importer.SetPath(r.Config);
    importer.ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    TGIS_LayerSqlOgisAdo layer;
    layer.SetPath(r.Config);
    layer.Open();
    // Only the first statement sent after the log is installed is kept. MoveFirst issues it, and
    // it is the query the raw read runs.
    layer.Connection()->Hooks().StatementLog = [&](const std::string& sql) {
      if (r.Sql.empty()) r.Sql = sql;
    };
    layer.MoveFirst(GisWholeWorldExtent());
    // The hooks are reset because the lambda captures r by reference.
    layer.Connection()->Hooks() = data::TDataHooks();
    return r;
  }();
  return n;
}

void BM_SqliteNormalizedLayerRead(benchmark::State& state) {
  TGIS_LayerSqlOgisAdo layer;
  layer.SetPath(Normalized().Config);
  layer.Open();
  // The field indexes are looked up once, outside the timed loop.
  const int num = layer.FindField("NUM"), label = layer.FindField("LABEL");
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
      TGIS_Shape* s = layer.GetCurrentShape();
      // Uid, point count, NUM and label length are all summed so that every value is read.
      // DoNotOptimize keeps the sum from being discarded.
      sum += s->Uid() + s->GetNumPoints();
      sum += layer.GetFieldValue(s, num).AsInteger();
      sum += static_cast<std::int64_t>(layer.GetFieldValue(s, label).AsString().size());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["shapes"] = SaveRows();
}

void BM_SqliteNormalizedRawRead(benchmark::State& state) {
  const std::string sql = Normalized().Sql;
  sqlite3* db = SqliteHandle();
  std::int64_t rows = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(sqlbench::SqliteReadAll(db, sql, rows));
  state.counters["shapes"] = SaveRows();
}

void BM_SqliteLayerSave(benchmark::State& s) { LayerSave(s, Sqlite()); }
void BM_SqliteRawSave(benchmark::State& s) { SqliteRawSave(s); }
void BM_SqliteLayerImport(benchmark::State& s) { LayerImport(s, Sqlite()); }
void BM_SqliteRawImport(benchmark::State& s) { SqliteRawImport(s); }
void BM_PgLayerSave(benchmark::State& s) { LayerSave(s, Pg()); }
void BM_PgRawSave(benchmark::State& s) { PgRawSave(s); }
void BM_PgLayerImport(benchmark::State& s) { LayerImport(s, Pg()); }
void BM_PgRawImport(benchmark::State& s) { PgRawImport(s); }

using sqlbench::Repeats;

} // namespace

// Each benchmark runs one iteration per repetition, Repeats() times, and reports in milliseconds.
#define SK_SAVE_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(Repeats())
SK_SAVE_BENCH(BM_SqliteLayerSave);
SK_SAVE_BENCH(BM_SqliteRawSave);
SK_SAVE_BENCH(BM_SqliteLayerImport);
SK_SAVE_BENCH(BM_SqliteRawImport);
SK_SAVE_BENCH(BM_SqliteNormalizedLayerRead);
SK_SAVE_BENCH(BM_SqliteNormalizedRawRead);
SK_SAVE_BENCH(BM_PgLayerSave);
SK_SAVE_BENCH(BM_PgRawSave);
SK_SAVE_BENCH(BM_PgLayerImport);
SK_SAVE_BENCH(BM_PgRawImport);

int main(int argc, char** argv) {
  // The suffix added to each benchmark name matches the run names produced by Iterations(1) and
  // Repetitions(Repeats()), so each ratio finds its runs.
  const std::string runs = "/iterations:1/repeats:" + IntToStr(Repeats());
  auto pair = [&](const std::string& label, const std::string& ours, const std::string& base) {
    return TBenchRatio{label, ours + runs, base + runs, true};
  };
  const std::string saved = IntToStr(SaveRows()) + " edited polygons saved";
  const std::string imported = IntToStr(ImportRows()) + " polygons imported";
  // Each pair puts the layer benchmark first and its reference client second.
  return RunBenchmarksWithRatios(argc, argv,
                                 {pair("SQLite, " + saved, "BM_SqliteLayerSave", "BM_SqliteRawSave"),
                                  pair("SQLite, " + imported, "BM_SqliteLayerImport", "BM_SqliteRawImport"),
                                  pair("SQLite, " + IntToStr(SaveRows()) + " polygons read from normalized storage",
                                       "BM_SqliteNormalizedLayerRead", "BM_SqliteNormalizedRawRead"),
                                  pair("PostgreSQL, " + saved, "BM_PgLayerSave", "BM_PgRawSave"),
                                  pair("PostgreSQL, " + imported, "BM_PgLayerImport", "BM_PgRawImport")});
}
