// Another program's hold on a database: a wait that gave up raises
// EDataLockTimeout naming the file (SQLite) or the table (PostgreSQL, names
// of any letters), and the statements the same connection sends after it
// give up at once while the holder has done nothing, instead of waiting once
// each. Links at SQLite's journal, log and index files are refused, naming
// the file and what it is.
#include "platform/data/DataAccess.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DataEngines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using data::Connection;

constexpr std::chrono::milliseconds kWait{300};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataLockWaitTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    stall_ = data::SetSqliteBusyStall(kWait);
    lockTimeout_ = data::SetPostgresLockTimeout(kWait);
    SK_MAKE_TEST_ENGINE(engine_, GetParam());
  }
  void TearDown() override {
    data::SetSqliteBusyStall(stall_);
    data::SetPostgresLockTimeout(lockTimeout_);
  }
  bool Pg() const { return engine_.Engine == data::TEngine::PostgreSQL; }

  sktest::TTestEngine engine_;
  std::chrono::milliseconds stall_{0}, lockTimeout_{0};
};

// The first statement waits once and raises naming what it waited for; the
// twenty that follow while the holder still does nothing give up at once
// (each waited a whole stall or lock timeout before); once the holder is
// gone the connection writes again.
TEST_P(DataLockWaitTest, OneWaitThenTheNextStatementsGiveUpAtOnce) {
  // A table name of letters beyond ASCII: the refusal names it whole.
  const std::string table = "\xc5\x81\xc3\x93" "D\xc5\xb9 roads";
  const std::string quoted = "\"" + table + "\"";
  Connection waiter;
  waiter.Open(engine_.ConnectionString);
  waiter.Execute("CREATE TABLE " + quoted + " (ID INTEGER)");
  waiter.Execute("INSERT INTO " + quoted + " VALUES (1)");
  const std::string named = Pg() ? quoted : data::DataSourceFile(engine_.ConnectionString);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + IntToStr(round));
    Connection holder;
    holder.Open(engine_.ConnectionString);
    holder.BeginTrans();
    if (Pg()) holder.Execute("LOCK TABLE " + quoted + " IN SHARE MODE");
    std::string first;
    try {
      waiter.Execute("INSERT INTO " + quoted + " VALUES (2)");
    } catch (const data::EDataLockTimeout& e) {
      first = e.Message();
    }
    EXPECT_NE(first.find(named), std::string::npos) << first;
    const auto start = std::chrono::steady_clock::now();
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
      try {
        waiter.Execute("UPDATE " + quoted + " SET ID = ID + 1");
      } catch (const data::EDataLockTimeout& e) {
        ++refused;
        EXPECT_NE(e.Message().find(named), std::string::npos) << e.Message();
      }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(refused, 20);
    // A bound far below the twenty waits they took before.
    EXPECT_LT(took, 8 * kWait);
    holder.RollbackTrans();
    holder.Close();
    EXPECT_EQ(waiter.Execute("UPDATE " + quoted + " SET ID = ID + 1"), 1);
  }
}

// Another program that took the lock and was then stopped (SIGSTOP): the
// statement gives up after one wait naming the file or the table, and once
// that program is gone the statement goes through.
TEST_P(DataLockWaitTest, AStoppedProgramIsGivenUpOnAfterOneWait) {
  const std::string table = "ROADS_GEO";
  {
    Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("CREATE TABLE " + table + " (ID INTEGER)");
    c.Execute("INSERT INTO " + table + " VALUES (1)");
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    try {
      Connection holder;
      holder.Open(engine_.ConnectionString + (Pg() ? ";application_name=stopped" : ""));
      holder.BeginTrans();
      if (Pg())
        holder.Execute("LOCK TABLE " + table + " IN SHARE MODE");
      else
        holder.Execute("INSERT INTO " + table + " VALUES (9)");
      const char tick = 1;
      if (::write(ready[1], &tick, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    } catch (...) {
      ::_exit(2);
    }
  }
  ::close(ready[1]);
  char tick = 0;
  const bool holding = ::read(ready[0], &tick, 1) == 1;
  ::close(ready[0]);
  auto reap = ScopeExit([&] {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  });
  ASSERT_TRUE(holding) << "the holder did not take the lock";
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  Connection waiter;
  waiter.Open(engine_.ConnectionString);
  const std::string named = Pg() ? "\"" + table + "\"" : data::DataSourceFile(engine_.ConnectionString);
  for (int i = 0; i < 3; ++i) {
    try {
      waiter.Execute("UPDATE " + table + " SET ID = ID + 1");
      ADD_FAILURE() << "wrote past a stopped holder";
    } catch (const data::EDataLockTimeout& e) {
      EXPECT_NE(e.Message().find(named), std::string::npos) << e.Message();
    }
  }
  reap.Run();
  // The holder's end reaches the engine soon: its lock goes with it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string last;
  for (;;) {
    try {
      EXPECT_EQ(waiter.Execute("UPDATE " + table + " SET ID = ID + 1"), 1);
      break;
    } catch (const data::EDataLockTimeout& e) {
      last = e.Message();
    }
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DataLockWaitTest, ::testing::Values("sqlite", "postgres"));

// A hard link, a symbolic link or a dangling one at the journal, log or index
// file is refused at open naming the file and what it is; the file a link
// leads to is not written.
TEST(DataSqliteCompanions, LinksAreRefusedNamingTheFile) {
  sktest::TTempDir dir("data");
  const std::string db = dir / "Layers.mdb";
  data::CreateDatabaseFile(db);
  {
    Connection c;
    c.Open("Provider=SQLite;Data Source=" + db);
    c.Execute("CREATE TABLE T (ID INTEGER)");
    c.Execute("INSERT INTO T VALUES (1)");
  }
  const std::string outside = dir / "elsewhere.bin";
  const std::string kept(4096, 'k');
  struct TLink {
    const char* Kind;
    const char* Says;
  };
  const TLink links[] = {{"hard", "2 names (hard links)"},
                         {"symbolic", "is a symbolic link"},
                         {"dangling", "is a symbolic link to nothing"}};
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    for (const TLink& l : links) {
      SCOPED_TRACE(std::string(suffix) + " " + l.Kind);
      const std::string companion = db + suffix;
      std::filesystem::remove(companion);
      std::filesystem::remove(outside);
      std::ofstream(outside, std::ios::binary) << kept;
      const std::string kind = l.Kind;
      if (kind == "hard")
        std::filesystem::create_hard_link(outside, companion);
      else if (kind == "symbolic")
        std::filesystem::create_symlink(outside, companion);
      else
        std::filesystem::create_symlink(dir / "nothing.bin", companion);
      try {
        Connection c;
        c.Open("Provider=SQLite;Data Source=" + db);
        data::Recordset rs;
        rs.Open("SELECT COUNT(*) FROM T", c);
        c.Execute("INSERT INTO T VALUES (2)");
        ADD_FAILURE() << "opened and wrote";
      } catch (const data::EDataError& e) {
        EXPECT_NE(e.Message().find(companion), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(l.Says), std::string::npos) << e.Message();
      }
      EXPECT_EQ(Contents(outside), kept);
      EXPECT_FALSE(std::filesystem::exists(dir / "nothing.bin"));
      std::filesystem::remove(companion);
    }
  // Without the links the database opens as it was.
  Connection c;
  c.Open("Provider=SQLite;Data Source=" + db);
  data::Recordset rs;
  rs.Open("SELECT COUNT(*) FROM T", c);
  EXPECT_EQ(rs.Fields()[0].Value().AsInt64(), 1);
}

} // namespace
