// Reading a native SQL layer against the engines' own client libraries
// doing the same work: the same SQL text (taken from the layer's statement
// log), every column of every row read. SQLite through prepare/step/column;
// PostgreSQL through libpq with binary results in single-row mode, through a
// server-side cursor fetched in binary batches of about 64 kB (as the layer
// reads), and a plain PQexec for reference. Ratios of CPU time of this
// process (on PostgreSQL the client's share of the work) and of wall-clock
// time (what a user waits for, the server's work included).
//
// Data: a layer of points and one of 16-vertex arcs (about 300-byte
// geometry values), each shape with an INTEGER and a VARCHAR(20) attribute,
// built once per run in one transaction. On SQLite also the same arcs in
// OpenGIS binary storage (well-known binary), read through the layer and
// by sqlite3 parsing the same values, both sides reading every vertex. SK_BENCH_ROWS sets the number of
// shapes (1 000 000 by default). Without a PostgreSQL server (PGHOST unset
// or unreachable) the PostgreSQL part is skipped and says so.
// For profiling: SK_BENCH_KEEP=1 reads the SQLite file and the PostgreSQL
// database of the last run again instead of building them, and
// SK_BENCH_REPEATS sets the number of repetitions (3). SK_SHARE_DIR names
// the build's share folder (build/share), where the SQL dialects are.
#include "bench/gis/database/BenchSqlSetup.h"
#include "bench/support/RatioReporter.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisKernel.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "gis/database/GisLayerSqlOgis.h"
#include "gis/database/GisSharedConnections.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

int Rows() {
  return sqlbench::EnvCount("SK_BENCH_ROWS", 1000000);
}

/// The number of shapes as the ratio labels show it: "1M", "100k", "2500".
std::string RowsLabel() {
  const int n = Rows();
  if (n % 1000000 == 0) return IntToStr(n / 1000000) + "M";
  if (n % 1000 == 0) return IntToStr(n / 1000) + "k";
  return IntToStr(n);
}

/// The geometry value of shape i: a point has none (it is read from the
/// bound columns); an arc has its header block and 16 points.
std::vector<std::uint8_t> ArcBytes(int i, double& xmin, double& ymin, double& xmax, double& ymax) {
  const double x = (i % 1000) * 10.0, y = (i / 1000) * 10.0;
  std::vector<std::uint8_t> b(44 + 16 * 16);
  xmin = x, ymin = y, xmax = x + 7.5, ymax = y + 1;
  const double ext[4] = {xmin, ymin, xmax, ymax};
  std::memcpy(b.data(), ext, 32);
  const std::int32_t parts = 1, points = 16, start = 0;
  std::memcpy(b.data() + 32, &parts, 4);
  std::memcpy(b.data() + 36, &points, 4);
  std::memcpy(b.data() + 40, &start, 4);
  for (int k = 0; k < 16; ++k) {
    const double p[2] = {x + k * 0.5, y + (k % 2)};
    std::memcpy(b.data() + 44 + 16 * k, p, 16);
  }
  return b;
}

struct TBenchLayer {
  std::string Config;
  std::unique_ptr<TGIS_LayerSqlAdo> Layer;
  std::string Sql;       // the whole-world query the layer sends
  std::string WindowSql; // a 1 % window
  TGIS_Extent Window;
};

/// Builds the tables through the layer (catalogue, indexes), the attribute
/// columns through the layer's save path, and fills the rows in bulk.
void OpenBenchLayer(TBenchLayer& b, bool wkb = false);

/// Arc i of ArcBytes as well-known binary: a little-endian line string.
std::vector<std::uint8_t> ArcWkb(int i, double& xmin, double& ymin, double& xmax, double& ymax) {
  const std::vector<std::uint8_t> arc = ArcBytes(i, xmin, ymin, xmax, ymax);
  std::vector<std::uint8_t> b(9 + 16 * 16);
  b[0] = 1;
  const std::uint32_t type = 2, points = 16;
  std::memcpy(b.data() + 1, &type, 4);
  std::memcpy(b.data() + 5, &points, 4);
  std::memcpy(b.data() + 9, arc.data() + 44, 16 * 16);
  return b;
}

TBenchLayer MakeLayer(const std::string& ado, const std::string& dialect, const std::string& name,
                      bool arcs, const std::function<void(const std::string& table, bool arcs)>& fill) {
  TBenchLayer b;
  b.Config = "Storage=Native\\nLayer=" + name + "\\nDialect=" + dialect + "\\nADO=" + ado;
  {
    TGIS_LayerSqlAdo builder;
    builder.SetPath(b.Config);
    builder.Build(b.Config, TGIS_Extent{0, 0, 10000, 10000}, arcs ? gisShapeTypeArc : gisShapeTypePoint);
    builder.Open();
    builder.AddField("NUM", gisFieldTypeNumber, 9, 0);
    builder.AddField("LABEL", gisFieldTypeString, 20, 0);
    builder.SaveData();
  }
  fill(name, arcs);
  const double side = 10.0 * 1000;
  const double rows = Rows();
  const double top = 10.0 * (rows / 1000.0);
  {
    TGIS_LayerSqlAdo writer;
    writer.SetPath(b.Config);
    writer.Open();
    writer.UpdateCatalogue(TGIS_Extent{0, 0, side, top + 1}, arcs ? gisShapeTypeArc : gisShapeTypePoint);
  }
  OpenBenchLayer(b);
  return b;
}

/// Opens the layer of a configuration and notes the SQL it sends for the
/// whole world and for a 1 % window.
void OpenBenchLayer(TBenchLayer& b, bool wkb) {
  const double side = 10.0 * 1000;
  const double top = 10.0 * (Rows() / 1000.0);
  if (wkb)
    b.Layer = std::make_unique<TGIS_LayerSqlOgisAdo>();
  else
    b.Layer = std::make_unique<TGIS_LayerSqlAdo>();
  b.Layer->SetPath(b.Config);
  b.Layer->Open();
  b.Window = {side * 0.45, top * 0.45, side * 0.55, top * 0.55};
  std::vector<std::string> log;
  b.Layer->Connection()->Hooks().StatementLog = [&](const std::string& s) { log.push_back(s); };
  b.Layer->MoveFirst(GisWholeWorldExtent());
  b.Layer->MoveFirst(b.Window);
  b.Layer->Connection()->Hooks() = data::TDataHooks();
  // An open read keeps SQLite's snapshot: the next layer's writes would wait on it.
  b.Layer->MakeDormant();
  b.Sql = log.size() > 0 ? log[0] : "";
  b.WindowSql = log.size() > 1 ? log[1] : "";
}

// ---- SQLite -------------------------------------------------------------------------------

struct TSqliteData {
  std::string File;
  TBenchLayer Points, Arcs, Wkb;
};

/// The arcs in OpenGIS binary storage: tables made by the layer's import
/// (of one shape, then removed), the rows filled in bulk.
TBenchLayer MakeWkbLayer(const std::string& ado, const std::string& file) {
  TBenchLayer b;
  b.Config = "Storage=OpenGisBlob\\nLayer=WKBARCS\\nDialect=MSJET\\nADO=" + ado;
  {
    TGIS_LayerVector source;
    source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    source.AddField("NUM", gisFieldTypeNumber, 9, 0);
    source.AddField("LABEL", gisFieldTypeString, 20, 0);
    TGIS_Shape* s = source.CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    s->AddPoint({0, 0});
    s->AddPoint({1, 1});
    s->Unlock();
    TGIS_LayerSqlOgisAdo builder;
    builder.SetPath(b.Config);
    builder.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeArc, "", false);
  }
  sqlbench::SqliteInsertRows(
      file, "DELETE FROM WKBARCS; DELETE FROM WKBARCS_FEA",
      "INSERT INTO WKBARCS (GID, XMIN, YMIN, XMAX, YMAX, WKB_GEOMETRY) VALUES (?,?,?,?,?,?)",
      "INSERT INTO WKBARCS_FEA (GID, NUM, LABEL) VALUES (?,?,?)", Rows(),
      [](int i, sqlite3_stmt* geo, sqlite3_stmt* fea) {
        double x0, y0, x1, y1;
        const std::vector<std::uint8_t> wkb = ArcWkb(i, x0, y0, x1, y1);
        sqlite3_bind_int(geo, 1, i);
        sqlite3_bind_double(geo, 2, x0);
        sqlite3_bind_double(geo, 3, y0);
        sqlite3_bind_double(geo, 4, x1);
        sqlite3_bind_double(geo, 5, y1);
        sqlite3_bind_blob(geo, 6, wkb.data(), int(wkb.size()), SQLITE_TRANSIENT);
        const std::string label = "label " + IntToStr(i % 977);
        sqlite3_bind_int(fea, 1, i);
        sqlite3_bind_int(fea, 2, i * 3);
        sqlite3_bind_text(fea, 3, label.c_str(), -1, SQLITE_TRANSIENT);
      });
  OpenBenchLayer(b, true);
  return b;
}

const TSqliteData& Sqlite() {
  static const TSqliteData data = [] {
    sqlbench::StartKernel();
    TSqliteData d;
    d.File = (std::filesystem::temp_directory_path() / "sk-bench-sql" / "Layers.mdb").string();
    const std::string ado = "Provider=SQLite;Data Source=" + d.File;
    // SK_BENCH_KEEP=1 reads the file of the last run again (for profiling).
    const char* keep = std::getenv("SK_BENCH_KEEP");
    if (keep != nullptr && *keep == '1' && std::filesystem::exists(d.File)) {
      for (auto [layer, name] : {std::pair{&d.Points, "PTS"}, std::pair{&d.Arcs, "ARCS"}}) {
        layer->Config = "Storage=Native\\nLayer=" + std::string(name) + "\\nDialect=MSJET\\nADO=" + ado;
        OpenBenchLayer(*layer);
      }
      d.Wkb.Config = "Storage=OpenGisBlob\\nLayer=WKBARCS\\nDialect=MSJET\\nADO=" + ado;
      OpenBenchLayer(d.Wkb, true);
      return d;
    }
    d.File = sqlbench::FreshSqliteFile("sk-bench-sql");
    auto fill = [&](const std::string& t, bool arcs) {
      sqlbench::SqliteInsertRows(
          d.File, "", "INSERT INTO " + t + "_GEO VALUES (?,?,?,?,?,?,?)", "INSERT INTO " + t + "_FEA VALUES (?,?,?)",
          Rows(), [arcs](int i, sqlite3_stmt* geo, sqlite3_stmt* fea) {
            double x0, y0, x1, y1;
            const std::vector<std::uint8_t> arc = ArcBytes(i, x0, y0, x1, y1);
            if (!arcs) x1 = x0, y1 = y0;
            sqlite3_bind_int(geo, 1, i);
            sqlite3_bind_double(geo, 2, x0);
            sqlite3_bind_double(geo, 3, x1);
            sqlite3_bind_double(geo, 4, y0);
            sqlite3_bind_double(geo, 5, y1);
            sqlite3_bind_int(geo, 6, arcs ? 4 : 2);
            if (arcs)
              sqlite3_bind_blob(geo, 7, arc.data(), int(arc.size()), SQLITE_TRANSIENT);
            else
              sqlite3_bind_null(geo, 7);
            const std::string label = "label " + IntToStr(i % 977);
            sqlite3_bind_int(fea, 1, i);
            sqlite3_bind_int(fea, 2, i * 3);
            sqlite3_bind_text(fea, 3, label.c_str(), -1, SQLITE_TRANSIENT);
          });
    };
    d.Points = MakeLayer(ado, "MSJET", "PTS", false, fill);
    d.Arcs = MakeLayer(ado, "MSJET", "ARCS", true, fill);
    d.Wkb = MakeWkbLayer(ado, d.File);
    return d;
  }();
  return data;
}

/// One pass of the layer's cursor: UID, extent, point count and both
/// attributes of every shape.
/// The attributes are read by their field numbers, found once, as the raw
/// side reads columns by position.
std::int64_t ReadLayer(TGIS_LayerSqlAdo& layer, const TGIS_Extent& extent) {
  std::int64_t n = 0, sum = 0;
  const int num = layer.FindField("NUM"), label = layer.FindField("LABEL");
  for (layer.MoveFirst(extent); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    const TGIS_Extent e = s->GetExtentRaw();
    sum += s->Uid() + s->GetNumPoints() + static_cast<std::int64_t>(e.XMax);
    sum += layer.GetFieldValue(s, num).AsInteger();
    sum += static_cast<std::int64_t>(layer.GetFieldValue(s, label).AsString().size());
    ++n;
  }
  benchmark::DoNotOptimize(sum);
  return n;
}

/// One pass of the layer's cursor reading every vertex of every shape and
/// both attributes.
std::int64_t ReadLayerVertices(TGIS_LayerSqlAdo& layer) {
  std::int64_t n = 0;
  double sum = 0;
  const int num = layer.FindField("NUM"), label = layer.FindField("LABEL");
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    for (int p = 0, parts = s->GetNumParts(); p < parts; ++p)
      for (int k = 0, size = s->GetPartSize(p); k < size; ++k) {
        const TGIS_Point pt = s->GetPoint(p, k);
        sum += pt.X + pt.Y;
      }
    sum += s->Uid();
    sum += static_cast<double>(layer.GetFieldValue(s, num).AsInteger());
    sum += static_cast<double>(layer.GetFieldValue(s, label).AsString().size());
    ++n;
  }
  benchmark::DoNotOptimize(sum);
  return n;
}

void LayerRun(benchmark::State& state, TBenchLayer& b, bool window) {
  const long rss0 = sqlbench::PeakRssKb();
  std::int64_t rows = 0;
  for (auto _ : state) rows = ReadLayer(*b.Layer, window ? b.Window : GisWholeWorldExtent());
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
  state.counters["peakRSS+MB"] = static_cast<double>(sqlbench::PeakRssKb() - rss0) / 1024.0;
}

/// Every column of every row of the layer's own SQL text.
void SqliteRun(benchmark::State& state, const std::string& sql) {
  // One connection for the whole run: its page cache stays warm, as the
  // layer's does.
  static sqlite3* db = [] {
    sqlite3* h = nullptr;
    sqlite3_open(Sqlite().File.c_str(), &h);
    return h;
  }();
  std::int64_t rows = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(sqlbench::SqliteReadAll(db, sql, rows));
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

/// Every column of every row of the layer's own SQL text, the geometry
/// values parsed as well-known binary (points and line strings, either byte
/// order) with every vertex read.
void SqliteWkbRun(benchmark::State& state, const std::string& sql) {
  static sqlite3* db = [] {
    sqlite3* h = nullptr;
    sqlite3_open(Sqlite().File.c_str(), &h);
    return h;
  }();
  auto u32 = [](const std::uint8_t* p, bool little) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return little ? v : __builtin_bswap32(v);
  };
  auto f64 = [](const std::uint8_t* p, bool little) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (!little) v = __builtin_bswap64(v);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  };
  std::int64_t rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::int64_t n = 0;
    double sum = 0;
    const int columns = sqlite3_column_count(st);
    std::vector<double> xy;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
          sum += static_cast<double>(sqlite3_column_int64(st, c));
          break;
        case SQLITE_FLOAT:
          sum += sqlite3_column_double(st, c);
          break;
        case SQLITE_TEXT:
          sum += static_cast<double>(std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
          break;
        case SQLITE_BLOB: {
          const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
          const std::size_t size = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
          if (size < 5) break;
          const bool little = p[0] == 1;
          const std::uint32_t type = u32(p + 1, little);
          const std::uint8_t* v = p + 5;
          std::size_t count = 1;
          if (type == 2) {
            if (size < 9) break;
            count = u32(p + 5, little);
            v = p + 9;
          }
          if (static_cast<std::size_t>(v - p) + count * 16 > size) break;
          // The vertices taken out, as a reader keeps them.
          xy.resize(count * 2);
          for (std::size_t k = 0; k < count * 2; ++k) xy[k] = f64(v + 8 * k, little);
          for (const double d : xy) sum += d;
          break;
        }
        default:
          break;
        }
      }
      ++n;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    rows = n;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void BM_SqliteLayerWkbArcs(benchmark::State& state) {
  TBenchLayer& b = const_cast<TSqliteData&>(Sqlite()).Wkb;
  std::int64_t rows = 0;
  for (auto _ : state) rows = ReadLayerVertices(*b.Layer);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}
void BM_SqliteRawWkbArcs(benchmark::State& s) { SqliteWkbRun(s, Sqlite().Wkb.Sql); }

void BM_SqliteLayerPoints(benchmark::State& s) { LayerRun(s, const_cast<TSqliteData&>(Sqlite()).Points, false); }
void BM_SqliteRawPoints(benchmark::State& s) { SqliteRun(s, Sqlite().Points.Sql); }
void BM_SqliteLayerArcs(benchmark::State& s) { LayerRun(s, const_cast<TSqliteData&>(Sqlite()).Arcs, false); }
void BM_SqliteRawArcs(benchmark::State& s) { SqliteRun(s, Sqlite().Arcs.Sql); }
void BM_SqliteLayerArcsWindow(benchmark::State& s) { LayerRun(s, const_cast<TSqliteData&>(Sqlite()).Arcs, true); }
void BM_SqliteRawArcsWindow(benchmark::State& s) { SqliteRun(s, Sqlite().Arcs.WindowSql); }

// ---- PostgreSQL --------------------------------------------------------------------------------

struct TPgData {
  std::string Skip; // why the PostgreSQL part does not run
  std::string Conninfo;
  TBenchLayer Points, Arcs;
};

std::string Hex(const std::vector<std::uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s = "\\\\x";
  for (std::uint8_t v : b) {
    s += d[v >> 4];
    s += d[v & 15];
  }
  return s;
}

TPgData& Pg() {
  static TPgData data = [] {
    Sqlite(); // the kernel is started there
    TPgData d;
    PGconn* c = sqlbench::PgServer(d.Skip);
    if (c == nullptr) return d;
    const std::string ado = "Provider=PostgreSQL;Database=skbench";
    // SK_BENCH_KEEP=1 reads the database of the last run again (for profiling).
    const char* keep = std::getenv("SK_BENCH_KEEP");
    if (keep != nullptr && *keep == '1') {
      PGresult* have = PQexec(c, "SELECT 1 FROM pg_database WHERE datname = 'skbench'");
      const bool kept = PQresultStatus(have) == PGRES_TUPLES_OK && PQntuples(have) == 1;
      PQclear(have);
      if (kept) {
        PQfinish(c);
        d.Conninfo = "dbname=skbench";
        try {
          for (auto [layer, name] : {std::pair{&d.Points, "PTS"}, std::pair{&d.Arcs, "ARCS"}}) {
            layer->Config = "Storage=Native\\nLayer=" + std::string(name) + "\\nDialect=POSTGRES\\nADO=" + ado;
            OpenBenchLayer(*layer);
          }
        } catch (const Exception& e) {
          d.Skip = "PostgreSQL: " + e.Message();
        }
        return d;
      }
    }
    const bool ok = sqlbench::MakePgDatabase(c, "skbench", d.Skip);
    PQfinish(c);
    if (!ok) return d;
    d.Conninfo = "dbname=skbench";
    auto fill = [&](const std::string& t, bool arcs) {
      PGconn* pg = PQconnectdb(d.Conninfo.c_str());
      PQclear(PQexec(pg, "BEGIN"));
      for (const bool geoTable : {true, false}) {
        PQclear(PQexec(pg, ("COPY " + t + (geoTable ? "_GEO" : "_FEA") + " FROM STDIN").c_str()));
        std::string chunk;
        for (int i = 1, n = Rows(); i <= n; ++i) {
          double x0, y0, x1, y1;
          const std::vector<std::uint8_t> arc = ArcBytes(i, x0, y0, x1, y1);
          if (!arcs) x1 = x0, y1 = y0;
          if (geoTable) {
            TFormatSettings dot = FormatSettings();
            dot.DecimalSeparator = '.';
            auto num = [&](double v) { return FloatToStrF(v, ffGeneral, 17, 0, dot); };
            chunk += IntToStr(i) + "\t" + num(x0) + "\t" + num(x1) + "\t" + num(y0) + "\t" + num(y1) +
                     "\t" + IntToStr(arcs ? 4 : 2) + "\t";
            chunk += arcs ? Hex(arc) : std::string("\\N");
            chunk += "\n";
          } else {
            chunk += IntToStr(i) + "\t" + IntToStr(i * 3) + "\tlabel " + IntToStr(i % 977) + "\n";
          }
          if (chunk.size() > (1 << 20)) {
            PQputCopyData(pg, chunk.data(), static_cast<int>(chunk.size()));
            chunk.clear();
          }
        }
        PQputCopyData(pg, chunk.data(), static_cast<int>(chunk.size()));
        PQputCopyEnd(pg, nullptr);
        PQclear(PQgetResult(pg));
      }
      PQclear(PQexec(pg, "COMMIT"));
      PQclear(PQexec(pg, "ANALYZE"));
      PQfinish(pg);
    };
    try {
      d.Points = MakeLayer(ado, "POSTGRES", "PTS", false, fill);
      d.Arcs = MakeLayer(ado, "POSTGRES", "ARCS", true, fill);
    } catch (const Exception& e) {
      d.Skip = "PostgreSQL: " + e.Message();
    }
    return d;
  }();
  return data;
}

/// Every column of every row: binary results streamed row by row.
void PgSingleRowRun(benchmark::State& state, const std::string& sql) {
  if (!Pg().Skip.empty()) {
    state.SkipWithError(Pg().Skip.c_str());
    return;
  }
  static PGconn* pg = PQconnectdb(Pg().Conninfo.c_str());
  std::int64_t rows = 0;
  for (auto _ : state) {
    PQsendQueryParams(pg, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
    PQsetSingleRowMode(pg);
    std::int64_t n = 0, sum = 0;
    while (PGresult* r = PQgetResult(pg)) {
      if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
        const int columns = PQnfields(r);
        for (int c = 0; c < columns; ++c) {
          if (PQgetisnull(r, 0, c)) continue;
          std::vector<char> copy(PQgetvalue(r, 0, c), PQgetvalue(r, 0, c) + PQgetlength(r, 0, c));
          sum += static_cast<std::int64_t>(copy.size()) + PQftype(r, c);
        }
        ++n;
      }
      PQclear(r);
    }
    benchmark::DoNotOptimize(sum);
    rows = n;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

/// Every column of every row through a server-side cursor with binary
/// results, read as the layer reads: batches of about 64 kB (sized from the
/// previous batch), the next one asked for before the current one is read,
/// so the server fills it meanwhile. The reference for wall-clock time (the
/// server's work included).
/// Batches of 10 000 rows (megabytes each) made this side slower than the
/// layer: each batch's thousands of result blocks, freed together, left the
/// allocator sorting them and the heap shrinking and growing again, which
/// cost three times the single-row client's CPU.
void PgCursorRun(benchmark::State& state, const std::string& sql) {
  if (!Pg().Skip.empty()) {
    state.SkipWithError(Pg().Skip.c_str());
    return;
  }
  static PGconn* pg = [] {
    PGconn* c = PQconnectdb(Pg().Conninfo.c_str());
    // Planned for the whole result, as the layer's session plans its cursors.
    PQclear(PQexec(c, "SET cursor_tuple_fraction = 1.0"));
    return c;
  }();
  constexpr std::size_t kBatchBytes = 64u << 10;
  constexpr int kFirstBatch = 8, kMostRows = 4096;
  auto ask = [](int rows) {
    const std::string fetch = "FETCH " + IntToStr(rows) + " FROM bench_cursor";
    PQsendQueryParams(pg, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
  };
  // The batch asked for last, its (empty) end-of-command result consumed.
  auto receive = [] {
    PGresult* r = PQgetResult(pg);
    while (PGresult* rest = PQgetResult(pg)) PQclear(rest);
    return r;
  };
  std::int64_t rows = 0;
  for (auto _ : state) {
    PQclear(PQexec(pg, "BEGIN"));
    PQclear(PQexec(pg, ("DECLARE bench_cursor NO SCROLL CURSOR FOR " + sql).c_str()));
    std::int64_t n = 0, sum = 0;
    int asked = kFirstBatch;
    ask(asked);
    for (;;) {
      PGresult* r = receive();
      const int count = PQntuples(r);
      const bool last = PQresultStatus(r) != PGRES_TUPLES_OK || count < asked;
      if (count > 0) {
        const std::size_t perRow = std::max<std::size_t>(1, PQresultMemorySize(r) / static_cast<std::size_t>(count));
        asked = static_cast<int>(std::clamp<std::size_t>(kBatchBytes / perRow, 1, kMostRows));
      }
      if (!last) ask(asked);
      const int columns = PQnfields(r);
      for (int i = 0; i < count; ++i) {
        for (int c = 0; c < columns; ++c) {
          if (PQgetisnull(r, i, c)) continue;
          std::vector<char> copy(PQgetvalue(r, i, c), PQgetvalue(r, i, c) + PQgetlength(r, i, c));
          sum += static_cast<std::int64_t>(copy.size()) + PQftype(r, c);
        }
        ++n;
      }
      PQclear(r);
      if (last) break;
    }
    PQclear(PQexec(pg, "CLOSE bench_cursor"));
    PQclear(PQexec(pg, "COMMIT"));
    benchmark::DoNotOptimize(sum);
    rows = n;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

/// The whole result at once, as text (for reference: memory grows with it).
void PgExecRun(benchmark::State& state, const std::string& sql) {
  if (!Pg().Skip.empty()) {
    state.SkipWithError(Pg().Skip.c_str());
    return;
  }
  static PGconn* pg = PQconnectdb(Pg().Conninfo.c_str());
  for (auto _ : state) {
    PGresult* r = PQexec(pg, sql.c_str());
    std::int64_t sum = 0;
    for (int i = 0, n = PQntuples(r); i < n; ++i)
      for (int c = 0, m = PQnfields(r); c < m; ++c) sum += PQgetlength(r, i, c);
    benchmark::DoNotOptimize(sum);
    PQclear(r);
  }
}

void PgLayerRun(benchmark::State& state, TBenchLayer TPgData::*which, bool window) {
  if (!Pg().Skip.empty()) {
    state.SkipWithError(Pg().Skip.c_str());
    return;
  }
  LayerRun(state, Pg().*which, window);
}

void BM_PgLayerPoints(benchmark::State& s) { PgLayerRun(s, &TPgData::Points, false); }
void BM_PgRawPoints(benchmark::State& s) { PgSingleRowRun(s, Pg().Points.Sql); }
void BM_PgExecPoints(benchmark::State& s) { PgExecRun(s, Pg().Points.Sql); }
void BM_PgCursorPoints(benchmark::State& s) { PgCursorRun(s, Pg().Points.Sql); }
void BM_PgLayerArcs(benchmark::State& s) { PgLayerRun(s, &TPgData::Arcs, false); }
void BM_PgRawArcs(benchmark::State& s) { PgSingleRowRun(s, Pg().Arcs.Sql); }
void BM_PgExecArcs(benchmark::State& s) { PgExecRun(s, Pg().Arcs.Sql); }
void BM_PgCursorArcs(benchmark::State& s) { PgCursorRun(s, Pg().Arcs.Sql); }
void BM_PgLayerArcsWindow(benchmark::State& s) { PgLayerRun(s, &TPgData::Arcs, true); }
void BM_PgRawArcsWindow(benchmark::State& s) { PgSingleRowRun(s, Pg().Arcs.WindowSql); }
void BM_PgCursorArcsWindow(benchmark::State& s) { PgCursorRun(s, Pg().Arcs.WindowSql); }

} // namespace

using sqlbench::Repeats;

#define SK_SQL_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(Repeats())
SK_SQL_BENCH(BM_SqliteLayerPoints);
SK_SQL_BENCH(BM_SqliteRawPoints);
SK_SQL_BENCH(BM_SqliteLayerArcs);
SK_SQL_BENCH(BM_SqliteRawArcs);
SK_SQL_BENCH(BM_SqliteLayerArcsWindow);
SK_SQL_BENCH(BM_SqliteRawArcsWindow);
SK_SQL_BENCH(BM_SqliteLayerWkbArcs);
SK_SQL_BENCH(BM_SqliteRawWkbArcs);
SK_SQL_BENCH(BM_PgLayerPoints);
SK_SQL_BENCH(BM_PgRawPoints);
SK_SQL_BENCH(BM_PgExecPoints);
SK_SQL_BENCH(BM_PgCursorPoints);
SK_SQL_BENCH(BM_PgLayerArcs);
SK_SQL_BENCH(BM_PgRawArcs);
SK_SQL_BENCH(BM_PgExecArcs);
SK_SQL_BENCH(BM_PgCursorArcs);
SK_SQL_BENCH(BM_PgLayerArcsWindow);
SK_SQL_BENCH(BM_PgRawArcsWindow);
SK_SQL_BENCH(BM_PgCursorArcsWindow);

int main(int argc, char** argv) {
  const std::string runs = "/iterations:1/repeats:" + IntToStr(Repeats());
  const std::string n = RowsLabel();
  auto pair = [&](const std::string& label, const std::string& ours, const std::string& base) {
    return TBenchRatio{label, ours + runs, base + runs, true};
  };
  return RunBenchmarksWithRatios(
      argc, argv,
      {pair("SQLite, " + n + " points", "BM_SqliteLayerPoints", "BM_SqliteRawPoints"),
       pair("SQLite, " + n + " arcs", "BM_SqliteLayerArcs", "BM_SqliteRawArcs"),
       pair("SQLite, 1% window of arcs", "BM_SqliteLayerArcsWindow", "BM_SqliteRawArcsWindow"),
       pair("SQLite, " + n + " arcs in binary (WKB) storage, every vertex", "BM_SqliteLayerWkbArcs",
            "BM_SqliteRawWkbArcs"),
       pair("PostgreSQL, " + n + " points", "BM_PgLayerPoints", "BM_PgRawPoints"),
       pair("PostgreSQL, " + n + " arcs", "BM_PgLayerArcs", "BM_PgRawArcs"),
       pair("PostgreSQL, 1% window of arcs", "BM_PgLayerArcsWindow", "BM_PgRawArcsWindow"),
       pair("PostgreSQL, " + n + " points, against a binary cursor", "BM_PgLayerPoints", "BM_PgCursorPoints"),
       pair("PostgreSQL, " + n + " arcs, against a binary cursor", "BM_PgLayerArcs", "BM_PgCursorArcs"),
       pair("PostgreSQL, 1% window of arcs, against a binary cursor", "BM_PgLayerArcsWindow",
            "BM_PgCursorArcsWindow")});
}
