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
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The first statement waits once and raises naming what it waited for; each
// statement after it waits a whole wait of its own (an earlier refusal
// leaves no quick give-up behind: the holder may have moved on); once the
// holder is gone the connection writes again.
TEST_P(DataLockWaitTest, EveryStatementWaitsItsOwnWait) {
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
    for (int i = 0; i < 3; ++i) {
      const data::TLockWaits before = data::ThreadLockWaits();
      const auto start = std::chrono::steady_clock::now();
      try {
        waiter.Execute("UPDATE " + quoted + " SET ID = ID + 1");
        ADD_FAILURE() << "wrote past the holder";
      } catch (const data::EDataLockTimeout& e) {
        EXPECT_NE(e.Message().find(named), std::string::npos) << e.Message();
      }
      // A whole wait (they gave up at once before, for as long as they kept failing).
      EXPECT_GE(std::chrono::steady_clock::now() - start, kWait) << "statement " << i;
      const data::TLockWaits after = data::ThreadLockWaits();
      EXPECT_EQ(after.GivenUp - before.GivenUp, 1u) << "statement " << i;
      if (!Pg()) {
        EXPECT_EQ(after.Begun - before.Begun, 1u) << "statement " << i << ": a wait of its own";
      }
    }
    holder.RollbackTrans();
    holder.Close();
    EXPECT_EQ(waiter.Execute("UPDATE " + quoted + " SET ID = ID + 1"), 1);
  }
}

// Another program that took the lock and was then stopped (SIGSTOP): the
// statement gives up after one wait naming the file or the table, and once
// that program is gone the statement goes through.
TEST_P(DataLockWaitTest, AStoppedProgramIsGivenUpOnAfterOneWait) {
  const std::string table = "roads_geo";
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

// A connection opened beside a program that holds the database and keeps
// readers out (SQLite's exclusive locking mode with a write made, a
// PostgreSQL session holding ACCESS EXCLUSIVE), for writing or for reading
// only, whose first statement reads: the open and the statement wait once
// in all, and give one message naming what they waited for.
TEST_P(DataLockWaitTest, AnOpenAndItsFirstStatementWaitOnce) {
  constexpr std::chrono::milliseconds wait{1200};
  data::SetSqliteBusyStall(wait);
  data::SetPostgresLockTimeout(wait);
  const std::string table = "roads_geo";
  {
    Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("CREATE TABLE " + table + " (ID INTEGER)");
    c.Execute("INSERT INTO " + table + " VALUES (1)");
  }
  const std::string named = Pg() ? "\"" + table + "\"" : data::DataSourceFile(engine_.ConnectionString);
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "for reading" : "for writing");
    Connection holder;
    holder.Open(engine_.ConnectionString);
    if (!Pg()) holder.Execute("PRAGMA locking_mode=EXCLUSIVE");
    holder.BeginTrans();
    holder.Execute(Pg() ? "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE" : "UPDATE " + table + " SET ID = 2");
    std::string message;
    const data::TLockWaits before = data::ThreadLockWaits();
    const auto start = std::chrono::steady_clock::now();
    try {
      Connection c;
      c.Open(engine_.ConnectionString + (readOnly ? ";Mode=Read" : ""));
      data::Recordset rs;
      rs.Open("SELECT ID FROM " + table, c);
      ADD_FAILURE() << "read past the holder";
    } catch (const data::EDataLockTimeout& e) {
      message = e.Message();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const data::TLockWaits after = data::ThreadLockWaits();
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_GE(took, wait * 95 / 100) << message;
    // One wait, not one for the open and another for the statement.
    EXPECT_EQ(after.GivenUp - before.GivenUp, 1u) << message;
    if (!Pg()) {
      EXPECT_EQ(after.Begun - before.Begun, 1u) << message;
    }
    holder.RollbackTrans();
    if (!Pg()) holder.Execute("PRAGMA locking_mode=NORMAL");
    holder.Close();
  }
  // Once the holder is gone the connection reads (and the open set what it
  // sets: a save in the log syncs normally).
  Connection c;
  c.Open(engine_.ConnectionString);
  data::Recordset rs;
  rs.Open("SELECT ID FROM " + table, c);
  EXPECT_EQ(rs.Fields()[0].Value().AsInteger(), 1);
  if (!Pg()) {
    data::Recordset sync;
    sync.Open("PRAGMA synchronous", c);
    EXPECT_EQ(sync.Fields()[0].Value().AsInteger(), 1) << "NORMAL (1) in a database with a log";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DataLockWaitTest, ::testing::Values("sqlite", "postgres"));

// A neighbour that works normally: another connection that takes the table
// and lets it go by a schedule, as an index build, a bulk update or another
// user's import do (on PostgreSQL every reader and writer kept out; on
// SQLite the write lock, without writing: a holder that shows no progress).
// Each hold is recorded as the neighbour had it.
class TNeighbour {
public:
  using TClock = std::chrono::steady_clock;
  struct THold {
    double Hold; // in waits; infinity: until the neighbour is stopped
    double Gap;
  };
  struct THad {
    TClock::time_point From, To;
    // When the neighbour asked for the lock: the hold began between this
    // and From (SQLite's lock is taken inside BeginTrans, before From).
    TClock::time_point Asked;
  };

  TNeighbour(const sktest::TTestEngine& engine, const std::string& table, std::vector<THold> schedule,
             std::chrono::milliseconds wait)
      : engine_(engine), table_(table), schedule_(std::move(schedule)), wait_(wait) {
    thread_ = std::thread([this] { Run(); });
    // Started once it holds the table the first time.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !had_.empty() || holding_ || done_; });
  }
  ~TNeighbour() { Stop(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }
  std::vector<THad> Had() {
    std::lock_guard<std::mutex> lock(mutex_);
    return had_;
  }
  std::string Error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

private:
  // Sleeps `units` waits, or until stopped; false when stopped.
  bool Nap(double units) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (units == std::numeric_limits<double>::infinity()) {
      changed_.wait(lock, [&] { return stop_; });
      return false;
    }
    return !changed_.wait_for(lock, std::chrono::duration<double, std::milli>(units * wait_.count()),
                              [&] { return stop_; });
  }
  void Run() {
    try {
      Connection c;
      const bool isPg = engine_.Engine == data::TEngine::PostgreSQL;
      c.Open(engine_.ConnectionString);
      // The neighbour itself waits for its lock as long as it takes (false
      // when stopped first): on a busy machine a statement of the session
      // under test may hold the table past the wait the sessions are given.
      // On PostgreSQL a hold counts from the moment its request was made: a
      // request waiting in the server's queue keeps the requests behind it
      // out as a granted one does. On SQLite from when it was had.
      TClock::time_point asked;
      const auto take = [&] {
        for (;;) {
          try {
            asked = TClock::now();
            c.BeginTrans();
            if (isPg) c.Execute("LOCK TABLE " + table_ + " IN ACCESS EXCLUSIVE MODE");
            return true;
          } catch (const data::EDataLockTimeout&) {
            if (c.InTransaction()) c.RollbackTrans();
            if (!Nap(0)) return false;
          }
        }
      };
      for (const THold& h : schedule_) {
        {
          if (!take()) break;
          const TClock::time_point from = isPg ? asked : TClock::now();
          {
            std::lock_guard<std::mutex> lock(mutex_);
            holding_ = true;
          }
          changed_.notify_all();
          const bool go = Nap(h.Hold);
          c.RollbackTrans();
          std::lock_guard<std::mutex> lock(mutex_);
          holding_ = false;
          had_.push_back({from, TClock::now(), asked});
          if (!go) break;
        }
        if (!Nap(h.Gap)) break;
      }
    } catch (const Exception& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = e.Message();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }

  const sktest::TTestEngine& engine_;
  std::string table_;
  std::vector<THold> schedule_;
  std::chrono::milliseconds wait_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<THad> had_;
  bool holding_ = false;
  bool stop_ = false;
  bool done_ = false;
  std::string error_;
};

constexpr std::chrono::milliseconds kScheduleWait{500};

class DataNeighbourTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    stall_ = data::SetSqliteBusyStall(kScheduleWait);
    lockTimeout_ = data::SetPostgresLockTimeout(kScheduleWait);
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

// Generated neighbour schedules against a connection that keeps reading and
// writing (a read through the cursor, a statement, a transaction, in turn).
// An action gives up only after a whole wait that one hold of the neighbour
// filled: one that could have had the table within a wait succeeds, also
// right after a long hold (the quick give-up that followed a refusal made
// every action fail at once for as long as they kept failing), and a hold
// that never ends refuses each action once, after one wait, naming what it
// waited for (a read waited twice: its cursor, then the same query again).
TEST_P(DataNeighbourTest, ANeighbourThatLetsGoIsWaitedForEveryTime) {
  using TClock = TNeighbour::TClock;
  const double kForEver = std::numeric_limits<double>::infinity();
  const std::string table = "roads_geo";
  {
    Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("CREATE TABLE " + table + " (ID INTEGER)");
    for (int i = 0; i < 20; ++i) c.Execute("INSERT INTO " + table + " VALUES (" + IntToStr(i) + ")");
  }
  const std::string named = Pg() ? "\"" + table + "\"" : data::DataSourceFile(engine_.ConnectionString);
  struct TSchedule {
    const char* Name;
    std::vector<TNeighbour::THold> Holds;
  };
  std::vector<TSchedule> schedules;
  {
    TSchedule longThenShort{"one long hold, then short ones", {{4.0, 0.2}}};
    for (int i = 0; i < 12; ++i) longThenShort.Holds.push_back({0.2, 0.2});
    schedules.push_back(longThenShort);
    TSchedule shortOnly{"short holds only", {}};
    for (int i = 0; i < 14; ++i) shortOnly.Holds.push_back({0.1 + 0.05 * (i % 4), 0.2});
    schedules.push_back(shortOnly);
    TSchedule around{"holds around the wait", {}};
    for (const double h : {0.6, 1.6, 0.9, 1.2, 0.3, 2.2, 0.8})
      around.Holds.push_back({h, 0.25});
    schedules.push_back(around);
    schedules.push_back({"a hold that never ends", {{kForEver, 0}}});
  }
  const auto wait = std::chrono::duration_cast<TClock::duration>(kScheduleWait);
  const auto part = [&](double units) {
    return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double, std::milli>(units * kScheduleWait.count()));
  };
  const char* const kinds[] = {"read", "statement", "transaction"};
  for (const TSchedule& schedule : schedules) {
    SCOPED_TRACE(schedule.Name);
    Connection waiter;
    waiter.Open(engine_.ConnectionString);
    const bool endless = schedule.Holds.front().Hold == kForEver;
    struct TAction {
      int Kind;
      TClock::time_point Start, End;
      std::string Refusal;
      data::TLockWaits Before, After;
    };
    std::vector<TAction> actions;
    {
      TNeighbour neighbour(engine_, table, schedule.Holds, kScheduleWait);
      for (int k = 0; endless ? k < 6 : !neighbour.Done(); ++k) {
        TAction a{k % 3, TClock::now(), {}, {}, data::ThreadLockWaits(), {}};
        try {
          if (a.Kind == 0) {
            data::Recordset rs;
            rs.Open("SELECT ID FROM " + table, waiter);
            int n = 0;
            for (; !rs.Eof(); rs.MoveNext()) ++n;
            EXPECT_EQ(n, 20);
          } else if (a.Kind == 1) {
            waiter.Execute("UPDATE " + table + " SET ID = ID + 1 WHERE ID < 0");
          } else {
            waiter.BeginTrans();
            auto rollback = ScopeExit([&] { waiter.RollbackTrans(); });
            waiter.Execute("UPDATE " + table + " SET ID = ID + 1 WHERE ID < 0");
            rollback.Dismiss();
            waiter.CommitTrans();
          }
        } catch (const data::EDataLockTimeout& e) {
          a.Refusal = e.Message();
        }
        a.End = TClock::now();
        a.After = data::ThreadLockWaits();
        actions.push_back(a);
      }
      neighbour.Stop();
      const std::vector<TNeighbour::THad> had = neighbour.Had();
      EXPECT_EQ(neighbour.Error(), "");
      ASSERT_FALSE(had.empty());
      int refused = 0, afterLong = 0;
      for (const TAction& a : actions) {
        const std::string what = std::string(kinds[a.Kind]) + " at +" +
                                 IntToStr(static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     a.Start - had.front().From)
                                                                     .count())) +
                                 " ms, " +
                                 IntToStr(static_cast<long long>(
                                     std::chrono::duration_cast<std::chrono::milliseconds>(a.End - a.Start).count())) +
                                 " ms";
        if (!endless && schedule.Holds.front().Hold > 1 && a.Start > had.front().To) ++afterLong;
        if (a.Refusal.empty()) continue;
        ++refused;
        EXPECT_NE(a.Refusal.find(named), std::string::npos) << what << ": " << a.Refusal;
        // A whole wait, never a quick give-up.
        EXPECT_GE(a.End - a.Start, wait - part(0.05)) << what << ": " << a.Refusal;
        // Only a hold that filled that wait refuses. SQLite's wait says when
        // it began: one hold was had then (asked for before it, since a wait
        // begins only on a lock held) and still half a wait later. A
        // PostgreSQL server's wait lies inside the action: one hold was had
        // from a wait before the action ended to a wait after it began.
        bool filled = false;
        for (const TNeighbour::THad& h : had)
          filled = filled || (Pg() ? h.From <= a.End - wait && h.To >= a.Start + wait
                                   : h.Asked <= a.After.LastBegan && h.To >= a.After.LastBegan + part(0.5));
        EXPECT_TRUE(filled) << what << ": no hold of the neighbour lasted a wait: " << a.Refusal;
        // One wait per action, given up once (a read waited two).
        EXPECT_EQ(a.After.GivenUp - a.Before.GivenUp, 1u) << what;
        if (endless && !Pg()) {
          EXPECT_EQ(a.After.Begun - a.Before.Begun, 1u) << what;
        }
      }
      if (endless) {
        // SQLite's writer keeps no reader out.
        int kept = 0;
        for (const TAction& a : actions) kept += Pg() || a.Kind != 0;
        EXPECT_EQ(refused, kept);
      } else if (schedule.Holds.front().Hold > 1) {
        EXPECT_GE(afterLong, 6);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DataNeighbourTest, ::testing::Values("sqlite", "postgres"));

// A write on a connection that has a read open (a cursor half way through
// its rows) while another connection holds the write lock: it waits its
// turn as any write does, and goes through once the holder lets go (it was
// refused at once, without a wait, naming the holder as one that made no
// progress); the open read still gives every row it had to give.
TEST(DataSqliteWaits, AWriteBesideAnOpenReadWaitsItsTurn) {
  sktest::TTempDir dir("openread");
  const std::string file = dir / "Layers.mdb";
  data::CreateDatabaseFile(file);
  const std::string cs = "Provider=SQLite;Data Source=" + file;
  // Long: the holder lets go once the wait began, whatever the machine does.
  const auto stall = data::SetSqliteBusyStall(std::chrono::seconds(60));
  auto restore = ScopeExit([&] { data::SetSqliteBusyStall(stall); });
  Connection waiter;
  waiter.Open(cs);
  waiter.Execute("CREATE TABLE T (ID INTEGER)");
  for (int i = 0; i < 20; ++i) waiter.Execute("INSERT INTO T VALUES (" + IntToStr(i) + ")");
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "a transaction begun" : "a statement");
    data::Recordset rs;
    rs.Open("SELECT ID FROM T ORDER BY ID", waiter);
    ASSERT_FALSE(rs.Eof());
    rs.MoveNext();
    Connection holder;
    holder.Open(cs);
    holder.BeginTrans();
    const std::uint64_t begun = data::LockWaitsBegun();
    std::mutex m;
    std::condition_variable cv;
    bool over = false;
    std::thread letGo([&] {
      // Lets go once a wait began, or when the write ended without one.
      for (;;) {
        std::unique_lock<std::mutex> lock(m);
        if (over || data::LockWaitsBegun() > begun) break;
        cv.wait_for(lock, std::chrono::milliseconds(1));
      }
      holder.RollbackTrans();
    });
    const data::TLockWaits before = data::ThreadLockWaits();
    std::string refused;
    try {
      if (inTransaction) waiter.BeginTrans();
      waiter.Execute("UPDATE T SET ID = ID + 100 WHERE ID = 0");
      if (inTransaction) waiter.CommitTrans();
    } catch (const data::EDataLockTimeout& e) {
      refused = e.Message();
      if (waiter.InTransaction()) waiter.RollbackTrans();
    }
    {
      std::lock_guard<std::mutex> lock(m);
      over = true;
    }
    cv.notify_all();
    letGo.join();
    const data::TLockWaits after = data::ThreadLockWaits();
    EXPECT_EQ(refused, "");
    EXPECT_EQ(after.GivenUp - before.GivenUp, 0u);
    EXPECT_EQ(after.Begun - before.Begun, 1u) << "waited for the holder once";
    int rows = 1;
    for (; !rs.Eof(); rs.MoveNext()) ++rows;
    EXPECT_EQ(rows, 20);
  }
  data::Recordset rs;
  rs.Open("SELECT COUNT(*) FROM T WHERE ID >= 100", waiter);
  EXPECT_EQ(rs.Fields()[0].Value().AsInteger(), 1) << "the first write went through, the second found no row 0";
}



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

namespace companions_through_links {

// What one open, read and write in a child process came to: 0 refused with
// the message `says` (and `names`), 1 opened, read and wrote, 2 another
// error (printed), a signal: the open hung (the child's alarm).
int OpenReadWrite(const std::string& db, const std::vector<std::string>& says) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::alarm(60);
    int code = 2;
    try {
      Connection c;
      c.Open("Provider=SQLite;Data Source=" + db);
      data::Recordset rs;
      rs.Open("SELECT COUNT(*) FROM T", c);
      c.Execute("INSERT INTO T VALUES (2)");
      c.Execute("DELETE FROM T WHERE ID = 2");
      code = 1;
    } catch (const data::EDataError& e) {
      code = 0;
      for (const std::string& s : says) code = e.Message().find(s) == std::string::npos ? 2 : code;
      if (code == 2) std::fprintf(stderr, "%s\n", e.Message().c_str());
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A database reached through a link (to the file, a chain of links, a
// linked folder, a relative link through "..") works; the journal, log and
// index files checked are those beside the file the engine really opens:
// a FIFO there hung the open, a hard or symbolic link there was written
// through, and both are refused naming that file and what it is. The same
// things beside the link's own name are no concern of the engine's.
TEST(DataSqliteCompanions, TheFilesTheEngineOpensThroughALinkAreChecked) {
  sktest::TTempDir dir("links");
  std::filesystem::create_directories(dir / "real");
  std::filesystem::create_directories(dir / "other/sub");
  const std::string real = dir / "real/Layers.mdb";
  data::CreateDatabaseFile(real);
  {
    Connection c;
    c.Open("Provider=SQLite;Data Source=" + real);
    c.Execute("CREATE TABLE T (ID INTEGER)");
    c.Execute("INSERT INTO T VALUES (1)");
  }
  const std::string opened = std::filesystem::canonical(real).string();
  std::filesystem::create_symlink(real, dir / "other/link.mdb");
  std::filesystem::create_symlink(dir / "other/link.mdb", dir / "other/chain.mdb");
  std::filesystem::create_directory_symlink(dir / "real", dir / "other/folder");
  std::filesystem::create_symlink("../../real/Layers.mdb", dir / "other/sub/rel.mdb");
  const std::string ways[] = {dir / "other/link.mdb", dir / "other/chain.mdb",
                              dir / "other/folder/Layers.mdb", dir / "other/sub/rel.mdb"};
  const std::string outside = dir / "elsewhere.bin";
  const std::string kept(4096, 'k');
  struct TOdd {
    const char* Kind;
    const char* Says;
  };
  const TOdd odds[] = {{"fifo", "is a FIFO"},
                       {"folder", "is a folder"},
                       {"hard", "2 names (hard links)"},
                       {"symbolic", "is a symbolic link"},
                       {"dangling", "is a symbolic link to nothing"}};
  const auto make = [&](const std::string& kind, const std::string& at) {
    std::filesystem::remove(outside);
    std::ofstream(outside, std::ios::binary) << kept;
    if (kind == "fifo")
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    else if (kind == "folder")
      std::filesystem::create_directory(at);
    else if (kind == "hard")
      std::filesystem::create_hard_link(outside, at);
    else if (kind == "symbolic")
      std::filesystem::create_symlink(outside, at);
    else
      std::filesystem::create_symlink(dir / "nothing.bin", at);
  };
  for (const std::string& way : ways) {
    SCOPED_TRACE(way);
    EXPECT_EQ(OpenReadWrite(way, {}), 1) << "through the link without odd files";
    for (const char* suffix : {"-journal", "-wal", "-shm"})
      for (const TOdd& odd : odds) {
        SCOPED_TRACE(std::string(suffix) + " " + odd.Kind);
        // Beside the file the engine opens: refused, naming it.
        const std::string companion = opened + suffix;
        make(odd.Kind, companion);
        EXPECT_EQ(OpenReadWrite(way, {companion, odd.Says}), 0);
        EXPECT_EQ(Contents(outside), kept) << "wrote through the link into another file";
        EXPECT_FALSE(std::filesystem::exists(dir / "nothing.bin"));
        std::filesystem::remove_all(companion);
        // Beside the link's own name: the engine never opens it.
        if (way.find("folder") == std::string::npos) {
          const std::string beside = way + suffix;
          make(odd.Kind, beside);
          EXPECT_EQ(OpenReadWrite(way, {}), 1) << "refused a file the engine does not open";
          EXPECT_EQ(Contents(outside), kept);
          std::filesystem::remove_all(beside);
        }
      }
  }
  // A new database made through a linked folder: its journal lies beside
  // the file in the real folder, and a FIFO there is refused at once,
  // naming it, the new file gone again (it was made, and then every open
  // refused it).
  {
    const std::string made = dir / "other/folder/New.mdb";
    const std::string fifo = dir / "real/New.mdb-journal";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);
      int code = 1;
      try {
        data::CreateDatabaseFile(made);
      } catch (const data::EDataError& e) {
        code = e.Message().find(fifo + " is a FIFO") != std::string::npos ? 0 : 2;
        if (code == 2) std::fprintf(stderr, "%s\n", e.Message().c_str());
      }
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(std::filesystem::exists(dir / "real/New.mdb"));
    std::filesystem::remove(fifo);
  }
  // A link that leads nowhere, or round in a loop, names itself and what it is.
  std::filesystem::create_symlink(dir / "real/gone.mdb", dir / "other/dangling.mdb");
  std::filesystem::create_symlink(dir / "other/loop2.mdb", dir / "other/loop1.mdb");
  std::filesystem::create_symlink(dir / "other/loop1.mdb", dir / "other/loop2.mdb");
  EXPECT_EQ(OpenReadWrite(dir / "other/dangling.mdb",
                          {dir / "other/dangling.mdb", "is a symbolic link to nothing"}),
            0);
  EXPECT_EQ(OpenReadWrite(dir / "other/loop1.mdb", {dir / "other/loop1.mdb", "loop of symbolic links"}), 0);
  // The database is as it was.
  Connection c;
  c.Open("Provider=SQLite;Data Source=" + ways[0]);
  data::Recordset rs;
  rs.Open("SELECT COUNT(*) FROM T", c);
  EXPECT_EQ(rs.Fields()[0].Value().AsInt64(), 1);
}

// A file the engine opens only when it writes (the journal of a database
// without the log) that turns out to be a folder: "unable to open database
// file" named no file; it names the database reached through the link and
// what is wrong.
TEST(DataSqliteCompanions, AnEngineErrorOfTheFilesNamesTheFileAndWhatIsWrong) {
  sktest::TTempDir dir("errors");
  std::filesystem::create_directories(dir / "real");
  const std::string real = dir / "real/Plain.mdb";
  data::CreateDatabaseFile(real);
  {
    Connection c;
    c.Open("Provider=SQLite;Data Source=" + real);
    c.Execute("PRAGMA journal_mode=DELETE");
    c.Execute("CREATE TABLE T (ID INTEGER)");
  }
  const std::string link = dir / "link.mdb";
  std::filesystem::create_symlink(real, link);
  const std::string opened = std::filesystem::canonical(real).string();
  Connection c;
  c.Open("Provider=SQLite;Data Source=" + link);
  std::filesystem::create_directory(opened + "-journal");
  std::string message;
  try {
    c.Execute("INSERT INTO T VALUES (1)");
  } catch (const data::EDataError& e) {
    message = e.Message();
  }
  EXPECT_NE(message.find(opened + "-journal is a folder"), std::string::npos) << message;
  std::filesystem::remove(opened + "-journal");
  EXPECT_EQ(c.Execute("INSERT INTO T VALUES (1)"), 1);
}

} // namespace companions_through_links
