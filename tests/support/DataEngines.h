// The database engines of the data-access tests: a SQLite file in a temporary
// folder, or a schema of a PostgreSQL database made for this test program.
//
// The server comes from the environment (scripts/pg-test-server.sh, started
// by scripts/test.sh, exports PGHOST, PGPORT, PGUSER, PGPASSWORD and
// GIS_REQUIRE_PG=1). Without a reachable server a PostgreSQL test fails when
// GIS_REQUIRE_PG is set and is skipped with the reason otherwise
// (SK_PG_CONNECTION below).
#pragma once

#include "platform/data/DataAccess.h"
#include "platform/rtl/Strings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace sktest {

inline bool PgRequired() {
  const char* v = std::getenv("GIS_REQUIRE_PG");
  return v != nullptr && std::string(v) == "1";
}

/// The database of this test program on the test server: made on first use
/// (UTF-8, from template0), dropped when the program ends.
class TPgTestDatabase {
public:
  static TPgTestDatabase& Instance() {
    static TPgTestDatabase db;
    return db;
  }
  /// '' with `reason` set when there is no server.
  const std::string& Name(std::string& reason) {
    reason = reason_;
    return name_;
  }
  ~TPgTestDatabase() {
    if (name_.empty()) return;
    try {
      data::Connection c;
      c.Open("Provider=PostgreSQL;Database=postgres");
      c.Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const Exception&) {
    }
  }

private:
  TPgTestDatabase() {
    if (std::getenv("PGHOST") == nullptr) {
      reason_ = "no PostgreSQL test server (PGHOST is not set; scripts/test.sh starts one)";
      return;
    }
    try {
      data::Connection c;
      c.Open("Provider=PostgreSQL;Database=postgres");
      const std::string name = "sktest_" + IntToStr(static_cast<long long>(::getpid()));
      c.Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
      c.Execute("CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0");
      name_ = name;
    } catch (const Exception& e) {
      reason_ = "the PostgreSQL test server cannot be reached: " + e.Message();
    }
  }
  std::string name_;
  std::string reason_;
};

/// Runs `work` on a connection of `connectionString` that the calling thread
/// keeps when it is a PostgreSQL one: for the helpers that read or lay out a
/// test database between a test's actions (DatabaseDump,
/// PgSchemaConnection), which run before and after most actions, while a new
/// session costs the server tens of milliseconds of processor time (a
/// process forked, its caches filled, its exit). One session a database: the
/// schema the string names (options=-csearch_path=) is set for each use. A
/// new session is opened for another database or another lock timeout
/// (data::SetPostgresLockTimeout), in a forked child (which never touches
/// its parent's session), and after a failure, when the work is tried once
/// more (the server may have restarted since). Other engines' connections
/// are opened for the work alone: tests replace and delete SQLite files.
inline void WithKeptSession(const std::string& connectionString,
                            const std::function<void(data::Connection&)>& work) {
  std::string key, schema, provider;
  bool keepable = true;
  for (const data::TConnectionPair& p : data::ParseConnectionString(connectionString)) {
    const std::string name = LowerCase(p.Key);
    if (name == "provider") provider = LowerCase(p.Value);
    if (p.Value.find_first_of(";\"") != std::string::npos) keepable = false; // kept as written only
    if (name != "options") {
      key += p.Key + "=" + p.Value + ";";
    } else if (p.Value.rfind("-csearch_path=", 0) == 0 && p.Value.find(' ') == std::string::npos) {
      schema = p.Value.substr(std::string("-csearch_path=").size());
    } else {
      keepable = false;
    }
  }
  if (!keepable || provider != "postgresql") {
    data::Connection c;
    c.Open(connectionString);
    work(c);
    return;
  }
  struct TKept {
    std::string Key;
    std::chrono::milliseconds Timeout{};
    pid_t Owner = 0;
    std::unique_ptr<data::Connection> Session;
    void Drop() {
      if (Session && Owner != ::getpid()) {
        // A forked child's copy of its parent's session: never closed here
        // (that would end the parent's), and kept where it can be found.
        static auto* inherited = new std::vector<std::unique_ptr<data::Connection>>();
        inherited->push_back(std::move(Session));
      }
      Session.reset();
    }
    ~TKept() { Drop(); }
  };
  thread_local TKept kept;
  const std::chrono::milliseconds timeout = data::PostgresLockTimeout();
  if (kept.Session && (kept.Owner != ::getpid() || kept.Key != key || kept.Timeout != timeout))
    kept.Drop();
  const auto use = [&] {
    if (!kept.Session) {
      auto session = std::make_unique<data::Connection>();
      session->Open(key);
      kept.Session = std::move(session);
      kept.Key = key;
      kept.Timeout = timeout;
      kept.Owner = ::getpid();
    }
    std::string quoted;
    for (const char ch : schema)
      quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    kept.Session->Execute(schema.empty()
                              ? std::string("RESET search_path")
                              : "SELECT set_config('search_path', '" + quoted + "', false)");
    work(*kept.Session);
  };
  if (!kept.Session) {
    use();
    return;
  }
  try {
    use();
  } catch (const Exception&) {
    kept.Drop();
    use();
  }
}

/// A connection string to a fresh schema `schema` (lower case letters, digits
/// and '_') of the test database; '' with `reason` when there is no server.
inline std::string PgSchemaConnection(const std::string& schema, std::string& reason) {
  const std::string& db = TPgTestDatabase::Instance().Name(reason);
  if (db.empty()) return "";
  WithKeptSession("Provider=PostgreSQL;Database=" + db, [&](data::Connection& c) {
    c.Execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    c.Execute("CREATE SCHEMA " + schema);
  });
  return "Provider=PostgreSQL;Database=" + db + ";options=-csearch_path=" + schema;
}

/// The schema name of the running test (its suite and name, lower case).
inline std::string PgSchemaOfTest() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string s = std::string("t_") + info->test_suite_name() + "_" + info->name();
  std::string out;
  for (char c : LowerCase(s))
    out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out.substr(0, 60);
}

/// One engine of a test: a SQLite file or a PostgreSQL schema.
struct TTestEngine {
  std::unique_ptr<TTempDir> Dir;
  std::string ConnectionString;
  data::TEngine Engine = data::TEngine::None;
};

/// Every table of a test database (the SQLite file, or the test's schema) and
/// its rows as text: the table names in order, each followed by its rows
/// sorted (a row's place may move on an update). Blobs are shown in hex.
/// Two equal dumps: nothing was written.
inline std::string DatabaseDump(const std::string& connectionString) {
  std::string out;
  WithKeptSession(connectionString, [&](data::Connection& c) {
    out.clear();
    std::vector<std::string> tables;
    {
      data::Recordset rs;
      rs.Open(c.Engine() == data::TEngine::PostgreSQL
                  ? "SELECT CAST(table_name AS VARCHAR(128)) FROM information_schema.tables WHERE "
                    "table_schema = current_schema() "
                    "AND table_type = 'BASE TABLE' ORDER BY 1"
                  : "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1",
              c);
      for (; !rs.Eof(); rs.MoveNext())
        tables.push_back(rs.Fields()[0].Value().AsString());
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (const std::string& table : tables) {
      out += "[" + table + "]\n";
      data::Recordset rs;
      std::string quoted;
      for (const char ch : table)
        quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      rs.Open("SELECT * FROM \"" + quoted + "\"", c);
      std::vector<std::string> rows;
      for (; !rs.Eof(); rs.MoveNext()) {
        std::string row;
        for (int i = 0; i < rs.Fields().Count(); ++i) {
          const Variant v = rs.Fields()[i].Value();
          if (v.IsNull()) {
            row += "NULL";
          } else if (v.VarType() == (varArray | varByte)) {
            for (const std::uint8_t b : v.Bytes())
              row += {kHex[b >> 4], kHex[b & 15]};
          } else {
            row += v.AsString();
          }
          row += "|";
        }
        rows.push_back(row);
      }
      std::sort(rows.begin(), rows.end());
      for (const std::string& row : rows)
        out += row + "\n";
    }
  });
  return out;
}

/// Runs `work` while another connection holds the lock a write of `table`
/// needs (SQLite's write lock; on PostgreSQL the table kept from writers),
/// and lets go once a statement waits for it (SQLite: a wait begun in the
/// process; PostgreSQL: a lock on the table not granted), or once `work`
/// ended without a wait.
inline void RunWhileAHolderWaits(const TTestEngine& engine, const std::string& table,
                                 const std::function<void()>& work) {
  const bool pg = engine.Engine == data::TEngine::PostgreSQL;
  data::Connection holder;
  holder.Open(engine.ConnectionString);
  holder.BeginTrans();
  if (pg) holder.Execute("LOCK TABLE " + table + " IN EXCLUSIVE MODE");
  data::Connection watcher;
  if (pg) watcher.Open(engine.ConnectionString);
  const std::uint64_t begun = data::LockWaitsBegun();
  std::mutex m;
  std::condition_variable cv;
  bool over = false;
  std::thread letGo([&] {
    for (;;) {
      std::unique_lock<std::mutex> lock(m);
      if (over || (!pg && data::LockWaitsBegun() > begun)) break;
      if (pg) {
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
  const auto join = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      over = true;
    }
    cv.notify_all();
    letGo.join();
  };
  try {
    work();
  } catch (...) {
    join();
    throw;
  }
  join();
}

/// Runs `sql` in another program on the engine's database: the sqlite3
/// shell on the file, psql on the test's schema, the statements given on
/// its input. Returns the program's exit status (0: it ended well).
inline int RunOtherProgram(const TTestEngine& engine, const std::string& sql) {
  std::string command;
  if (engine.Engine == data::TEngine::PostgreSQL) {
    std::string database, schema;
    for (const data::TConnectionPair& p : data::ParseConnectionString(engine.ConnectionString)) {
      if (SameText(p.Key, "Database")) database = p.Value;
      if (SameText(p.Key, "options")) schema = p.Value.substr(p.Value.find('=') + 1);
    }
    command = "PGOPTIONS='-csearch_path=" + schema + "' psql -q -X -v ON_ERROR_STOP=1 -d " + database + " > /dev/null";
  } else {
    command = "sqlite3 -bail '" + data::DataSourceFile(engine.ConnectionString) + "'";
  }
  FILE* in = ::popen(command.c_str(), "w");
  if (in == nullptr) return -1;
  std::fputs((sql + "\n").c_str(), in);
  return ::pclose(in);
}

} // namespace sktest

/// Fills `engine` (a sktest::TTestEngine) for `kind` ("sqlite" or
/// "postgres"); a PostgreSQL engine without a server fails or skips the test.
#define SK_MAKE_TEST_ENGINE(engine, kind)                                                          \
  do {                                                                                             \
    if (std::string(kind) == "sqlite") {                                                           \
      (engine).Dir = std::make_unique<sktest::TTempDir>("data");                                   \
      const std::string file_ = *(engine).Dir / "Layers.mdb";                                      \
      data::CreateDatabaseFile(file_);                                                             \
      (engine).ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file_;        \
      (engine).Engine = data::TEngine::SQLite;                                                     \
    } else {                                                                                       \
      std::string reason_;                                                                         \
      (engine).ConnectionString = sktest::PgSchemaConnection(sktest::PgSchemaOfTest(), reason_);   \
      if ((engine).ConnectionString.empty()) {                                                     \
        if (sktest::PgRequired()) FAIL() << reason_;                                               \
        GTEST_SKIP() << reason_;                                                                   \
      }                                                                                            \
      (engine).Engine = data::TEngine::PostgreSQL;                                                 \
    }                                                                                              \
  } while (0)
