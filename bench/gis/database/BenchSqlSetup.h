// What the database benchmarks share: their settings from the environment,
// the kernel started with the build's SQL dialects, a fresh SQLite file and
// a fresh PostgreSQL database, and sqlite3's own read of a query (the
// reference of the layers' reads).
#pragma once

#include "gis/core/GisKernel.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace sqlbench {

/// The positive number in the environment variable `name`, else `fallback`.
inline int EnvCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v != nullptr ? StrToIntDef(v, 0) : 0;
  return n > 0 ? n : fallback;
}

/// The peak resident set of the process, in kB; 0 where it cannot be read.
inline long PeakRssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) {
      // "VmHWM:    123456 kB"
      const std::string kb = Trim(line.substr(6));
      return static_cast<long>(StrToInt64Def(kb.substr(0, kb.find(' ')), 0));
    }
  return 0;
}

/// Repetitions of each case: 3, or SK_BENCH_REPEATS (more samples for profiling).
inline int Repeats() { return EnvCount("SK_BENCH_REPEATS", 3); }

/// Starts the kernel; SK_SHARE_DIR names the build's share folder
/// (build/share), where the SQL dialects are.
inline void StartKernel() {
  GisKernelInit();
  const char* share = std::getenv("SK_SHARE_DIR");
  if (share != nullptr) ::setenv("CommonFilesDir", share, 1);
}

/// The database file Layers.mdb in the temporary folder `folder`, made
/// anew (the folder emptied first).
inline std::string FreshSqliteFile(const std::string& folder) {
  const auto dir = std::filesystem::temp_directory_path() / folder;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "Layers.mdb").string();
  data::CreateDatabaseFile(file);
  return file;
}

/// A connection to the server the PG* variables name; nullptr, with the
/// reason the PostgreSQL part is skipped in `skip`, when there is none.
inline PGconn* PgServer(std::string& skip) {
  if (std::getenv("PGHOST") == nullptr) {
    skip = "no PostgreSQL server (PGHOST is not set)";
    return nullptr;
  }
  PGconn* c = PQconnectdb("");
  if (PQstatus(c) == CONNECTION_OK) return c;
  skip = std::string("the PostgreSQL server cannot be reached: ") + PQerrorMessage(c);
  PQfinish(c);
  return nullptr;
}

/// Says that the PostgreSQL part is skipped, and why.
inline void SaySkipped(const std::string& skip) {
  std::fputs(("PostgreSQL part skipped: " + skip + "\n").c_str(), stdout);
}

/// Drops and makes the UTF-8 database `name` through `server`; false, with
/// the reason in `skip`, when the server refuses.
inline bool MakePgDatabase(PGconn* server, const std::string& name, std::string& skip) {
  PQclear(PQexec(server, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str()));
  PGresult* made = PQexec(server, ("CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0").c_str());
  const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
  if (!ok) skip = std::string("PostgreSQL: ") + PQerrorMessage(server);
  PQclear(made);
  return ok;
}

/// Writes rows 1..`count` into the SQLite file `file` in one transaction
/// (after `first`, a statement run before them, when not empty): the
/// geometry row through `geoSql` and the attribute row through `feaSql`,
/// both prepared once; `bind(i, geo, fea)` binds row i's values to them.
inline void SqliteInsertRows(const std::string& file, const std::string& first, const std::string& geoSql,
                             const std::string& feaSql, int count,
                             const std::function<void(int, sqlite3_stmt*, sqlite3_stmt*)>& bind) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  if (!first.empty()) sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt *geo = nullptr, *fea = nullptr;
  sqlite3_prepare_v2(db, geoSql.c_str(), -1, &geo, nullptr);
  sqlite3_prepare_v2(db, feaSql.c_str(), -1, &fea, nullptr);
  for (int i = 1; i <= count; ++i) {
    bind(i, geo, fea);
    sqlite3_step(geo);
    sqlite3_reset(geo);
    sqlite3_step(fea);
    sqlite3_reset(fea);
  }
  sqlite3_finalize(geo);
  sqlite3_finalize(fea);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

/// sqlite3's own read of `sql`: every column of every row, as its type
/// gives it (a blob copied out, as a caller keeping it would). Returns a
/// sum of what was read; `rows` gets the number of rows.
inline std::int64_t SqliteReadAll(sqlite3* db, const std::string& sql, std::int64_t& rows) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::int64_t n = 0, sum = 0;
  const int columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        sum += sqlite3_column_int64(st, c);
        break;
      case SQLITE_FLOAT:
        sum += static_cast<std::int64_t>(sqlite3_column_double(st, c));
        break;
      case SQLITE_TEXT:
        sum += static_cast<std::int64_t>(std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        break;
      case SQLITE_BLOB: {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
        const std::vector<std::uint8_t> copy(p, p + sqlite3_column_bytes(st, c));
        sum += static_cast<std::int64_t>(copy.size());
        break;
      }
      default:
        break;
      }
    }
    ++n;
  }
  sqlite3_finalize(st);
  rows = n;
  return sum;
}

} // namespace sqlbench
