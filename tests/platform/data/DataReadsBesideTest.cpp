// Statements beside an open read: reads and saves of other tables while a
// walk of a large table is half way, with another program holding the lock
// the save needs. The engines read at most a window of the walk's rows into
// memory for them (the rest stays in the engine: PostgreSQL's cursor, or
// SQLite's statement, its statement going to a session of its own), and
// every value comes back exactly: 64-bit integers, NULLs, long texts, in
// every order of walks and saves.
#include "platform/data/DataAccess.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using data::Connection;
using data::Recordset;

constexpr int kRows = 1500;
// Each row's text: its number and a comma, this many times (some 4 kB).
constexpr int kRepeats = 800;
// One row holds a text of 300,000 characters.
constexpr int kLongRow = 701;
constexpr int kLongChars = 300000;
// What a window of the walk may hold beside a statement: the engines' window
// (1 MB) and the row that passes it.
constexpr std::size_t kMostHeld = (1u << 20) + kLongChars + 4096;
// And the batch on its way from a PostgreSQL cursor, received before a
// commit or a change of a table's definition (some 64 kB; the long row
// counted above may be in it instead).
constexpr std::size_t kMostHeldWithABatch = kMostHeld + (64u << 10);

std::string RowText(int id) {
  if (id == kLongRow) return std::string(kLongChars, 'L');
  std::string out;
  const std::string piece = IntToStr(id) + ",";
  for (int i = 0; i < kRepeats; ++i) out += piece;
  return out;
}
std::int64_t RowNumber(int id) {
  return static_cast<std::int64_t>(id) * 1099511627776LL + 7;
}
bool RowNull(int id) {
  return id % 7 == 0;
}

class DataReadsBesideTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    stall_ = data::SetSqliteBusyStall(std::chrono::seconds(60));
    lockTimeout_ = data::SetPostgresLockTimeout(std::chrono::seconds(60));
    SK_MAKE_TEST_ENGINE(engine_, GetParam());
    Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("CREATE TABLE big (id INTEGER, n BIGINT, t TEXT)");
    c.Execute("CREATE TABLE other (id INTEGER, v BIGINT, t TEXT)");
    c.Execute("INSERT INTO other VALUES (1, 0, NULL)");
    const std::string count = IntToStr(kRows), repeats = IntToStr(kRepeats);
    c.Execute(Pg() ? "INSERT INTO big SELECT i, i * 1099511627776 + 7, CASE WHEN i % 7 = 0 THEN NULL ELSE "
                     "repeat(i || ',', " + repeats + ") END FROM generate_series(1, " + count + ") AS s(i)"
                   : "INSERT INTO big WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                         count + ") SELECT i, i * 1099511627776 + 7, CASE WHEN i % 7 = 0 THEN NULL ELSE "
                                 "replace(hex(zeroblob(" + repeats + ")), '00', i || ',') END FROM s");
    c.Execute(Pg() ? "UPDATE big SET t = repeat('L', " + IntToStr(kLongChars) + ") WHERE id = " + IntToStr(kLongRow)
                   : "UPDATE big SET t = replace(hex(zeroblob(" + IntToStr(kLongChars / 2) + ")), '0', 'L') WHERE id = " +
                         IntToStr(kLongRow));
  }
  void TearDown() override {
    data::SetSqliteBusyStall(stall_);
    data::SetPostgresLockTimeout(lockTimeout_);
  }
  bool Pg() const { return engine_.Engine == data::TEngine::PostgreSQL; }

  // Runs `save` while another program holds the lock it needs, let go
  // once the save waits for it: the save gives up no wait.
  void SaveBesideAHolder(const std::function<void()>& save) {
    const data::TLockWaits before = data::ThreadLockWaits();
    sktest::RunWhileAHolderWaits(engine_, "other", save);
    EXPECT_EQ(data::ThreadLockWaits().GivenUp, before.GivenUp) << "the save gave up its wait";
  }

  sktest::TTestEngine engine_;
  std::chrono::milliseconds stall_{0}, lockTimeout_{0};
};

// Checks the walk's current row against what was stored.
void ExpectRow(Recordset& rs, int id, const std::string& what) {
  ASSERT_FALSE(rs.Eof()) << what << ": ended before row " << id;
  ASSERT_EQ(rs.Fields()[0].Value().AsInt64(), id) << what;
  EXPECT_EQ(rs.Fields()[1].Value().AsInt64(), RowNumber(id)) << what << " row " << id;
  if (RowNull(id))
    EXPECT_TRUE(rs.Fields()[2].Value().IsNull()) << what << " row " << id;
  else
    EXPECT_EQ(rs.Fields()[2].Value().AsString(), RowText(id)) << what << " row " << id;
}

// A walk of the large table, and beside it every so many rows a read of the
// other table, a save of it (a statement, a transaction, a row added
// through an updatable recordset) while another program holds its lock, and
// a second walk of the large table opened, read a while and left open: the
// saves land and are read back at once, both walks give every row exactly,
// and what the statements beside them had the engines read into memory
// stays within a window (the whole rest of the walk was read before: on
// PostgreSQL at every statement, on SQLite when a save met the lock).
TEST_P(DataReadsBesideTest, AWalkKeepsAWindowInMemoryBesideReadsAndSaves) {
  struct TOrder {
    const char* Name;
    bool InTransaction; // the saves in a transaction of their own
    bool SecondWalk;    // a second walk opened beside the first
    bool Added;         // a row added through an updatable recordset
  };
  const TOrder orders[] = {{"statements", false, false, false},
                           {"transactions", true, false, true},
                           {"two walks", false, true, false},
                           {"two walks, transactions", true, true, true}};
  for (const TOrder& order : orders) {
    SCOPED_TRACE(order.Name);
    Connection c;
    c.Open(engine_.ConnectionString);
    Recordset walk, second;
    walk.Open("SELECT id, n, t FROM big ORDER BY id", c);
    int id = 1, secondId = kRows, saved = 0;
    for (; id <= kRows && !HasFatalFailure(); ++id, walk.MoveNext()) {
      ExpectRow(walk, id, "the walk");
      if (id % 250 != 10) continue;
      // A read of the other table sees the last save.
      {
        Recordset read;
        read.Open("SELECT v FROM other WHERE id = 1", c);
        ASSERT_FALSE(read.Eof());
        EXPECT_EQ(read.Fields()[0].Value().AsInt64(), saved) << "row " << id;
      }
      ++saved;
      SaveBesideAHolder([&] {
        if (order.InTransaction) c.BeginTrans();
        EXPECT_EQ(c.Execute("UPDATE other SET v = " + IntToStr(saved) + " WHERE id = 1"), 1);
        if (order.Added) {
          Recordset table;
          table.Open("SELECT * FROM other WHERE id = 2", c, 1, 3);
          table.AddNew();
          table.Item("id").SetValue(Variant(std::int32_t{2}));
          table.Item("v").SetValue(Variant(RowNumber(saved)));
          table.Item("t").SetValue(Variant(RowText(saved)));
          table.Update();
        }
        if (order.InTransaction) c.CommitTrans();
      });
      if (order.SecondWalk) {
        if (second.State() == 0) second.Open("SELECT id, n, t FROM big ORDER BY id DESC", c);
        for (int k = 0; k < 40 && !second.Eof(); ++k, --secondId, second.MoveNext()) ExpectRow(second, secondId, "the second walk");
      }
    }
    EXPECT_EQ(id, kRows + 1);
    EXPECT_TRUE(walk.Eof());
    if (order.SecondWalk) {
      for (; secondId >= 1 && !HasFatalFailure(); --secondId, second.MoveNext()) ExpectRow(second, secondId, "the second walk");
      EXPECT_TRUE(second.Eof());
    }
    Recordset read;
    read.Open("SELECT v FROM other WHERE id = 1", c);
    EXPECT_EQ(read.Fields()[0].Value().AsInt64(), saved);
    read.Close();
    if (order.Added) {
      Recordset added;
      added.Open("SELECT v, t FROM other WHERE id = 2", c);
      int rows = 0;
      for (; !added.Eof(); added.MoveNext(), ++rows) {
        const std::int64_t v = added.Fields()[0].Value().AsInt64();
        EXPECT_EQ(added.Fields()[1].Value().AsString(), RowText(static_cast<int>((v - 7) / 1099511627776LL)));
      }
      EXPECT_EQ(rows, saved);
      c.Execute("DELETE FROM other WHERE id = 2");
    }
    c.Execute("UPDATE other SET v = 0 WHERE id = 1");
    const data::TReadsBeside beside = c.ReadsBeside();
    EXPECT_LE(beside.PeakBytes, kMostHeld) << beside.Rows << " rows read beside the walks";
    EXPECT_LT(beside.Rows, static_cast<std::uint64_t>(kRows / 2));
    EXPECT_GE(beside.Sessions, 2) << "the saves went to a session of their own";
  }
}

// A change of the walked table's definition beside the walk, after a save
// took a session of its own: it does not wait for this program's own walk
// (on PostgreSQL the other session's open read is read into memory first,
// as it would hold the table), and the walk gives every row as it was.
TEST_P(DataReadsBesideTest, AChangeOfTheWalkedTableDoesNotWaitForTheWalk) {
  data::SetPostgresLockTimeout(std::chrono::seconds(2));
  Connection c;
  c.Open(engine_.ConnectionString);
  Recordset walk;
  walk.Open("SELECT id, n, t FROM big ORDER BY id", c);
  int id = 1;
  for (; id <= 20; ++id, walk.MoveNext()) ExpectRow(walk, id, "before");
  SaveBesideAHolder([&] { EXPECT_EQ(c.Execute("UPDATE other SET v = 1 WHERE id = 1"), 1); });
  EXPECT_GE(c.ReadsBeside().Sessions, 2);
  const data::TLockWaits before = data::ThreadLockWaits();
  c.Execute("ALTER TABLE big ADD extra INTEGER");
  EXPECT_EQ(data::ThreadLockWaits().GivenUp, before.GivenUp);
  for (; id <= kRows && !HasFatalFailure(); ++id, walk.MoveNext()) ExpectRow(walk, id, "after");
  EXPECT_TRUE(walk.Eof());
  Recordset read;
  read.Open("SELECT count(*) FROM big WHERE extra IS NULL", c);
  EXPECT_EQ(read.Fields()[0].Value().AsInt64(), kRows);
}

// A walk of the large table inside a transaction the caller began, and
// beside it reads and saves of the other table, a statement that fails and
// a second walk: everything runs in that transaction on the one session
// (PostgreSQL keeps the walk's cursor open beside the statements, holding
// the batch on its way), the walks give every row exactly, what was read
// into memory beside them stays within a window, and the saves land at the
// commit, or go with the rollback. A walk left half way before more
// statements and the commit leaves the saves made beside it in place (its
// cursor is closed, not rolled back to where it began).
TEST_P(DataReadsBesideTest, AWalkInsideTheCallersTransactionKeepsAWindowBesideItsStatements) {
  enum class TEnd { Commit, Rollback, LeftHalfWay };
  struct TCase {
    const char* Name;
    TEnd End;
  };
  const TCase cases[] = {{"commit", TEnd::Commit}, {"rollback", TEnd::Rollback}, {"left half way", TEnd::LeftHalfWay}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Connection c;
    c.Open(engine_.ConnectionString);
    c.BeginTrans();
    Recordset walk, second;
    walk.Open("SELECT id, n, t FROM big ORDER BY id", c);
    const int last = test.End == TEnd::LeftHalfWay ? 760 : kRows;
    int id = 1, secondId = kRows, saved = 0;
    for (; id <= last && !HasFatalFailure(); ++id, walk.MoveNext()) {
      ExpectRow(walk, id, "the walk");
      if (id % 250 != 10) continue;
      {
        Recordset read;
        read.Open("SELECT v FROM other WHERE id = 1", c);
        ASSERT_FALSE(read.Eof());
        EXPECT_EQ(read.Fields()[0].Value().AsInt64(), saved) << "row " << id;
      }
      ++saved;
      EXPECT_EQ(c.Execute("UPDATE other SET v = " + IntToStr(saved) + " WHERE id = 1"), 1);
      Recordset table;
      table.Open("SELECT * FROM other WHERE id = 2", c, 1, 3);
      table.AddNew();
      table.Item("id").SetValue(Variant(std::int32_t{2}));
      table.Item("v").SetValue(Variant(RowNumber(saved)));
      table.Item("t").SetValue(Variant(RowText(saved)));
      table.Update();
      table.Close();
      // A statement that fails takes nothing of the transaction with it.
      EXPECT_THROW(c.Execute("INSERT INTO missing VALUES (1)"), data::EDataError);
      if (second.State() == 0) second.Open("SELECT id, n, t FROM big ORDER BY id DESC", c);
      for (int k = 0; k < 40 && !second.Eof(); ++k, --secondId, second.MoveNext()) ExpectRow(second, secondId, "the second walk");
    }
    if (test.End == TEnd::LeftHalfWay) {
      EXPECT_FALSE(walk.Eof());
      walk.Close();
      second.Close();
      ++saved;
      EXPECT_EQ(c.Execute("UPDATE other SET v = " + IntToStr(saved) + " WHERE id = 1"), 1);
    } else {
      EXPECT_EQ(id, kRows + 1);
      EXPECT_TRUE(walk.Eof());
      for (; secondId >= 1 && !HasFatalFailure(); --secondId, second.MoveNext()) ExpectRow(second, secondId, "the second walk");
      EXPECT_TRUE(second.Eof());
    }
    const data::TReadsBeside beside = c.ReadsBeside();
    EXPECT_LE(beside.PeakBytes, kMostHeld) << beside.Rows << " rows read beside the walks";
    EXPECT_LT(beside.Rows, static_cast<std::uint64_t>(kRows / 2));
    EXPECT_EQ(beside.Sessions, 1) << "a statement left the caller's transaction";
    if (test.End == TEnd::Rollback)
      c.RollbackTrans();
    else
      c.CommitTrans();
    // What another connection reads: the saves, or none of them.
    const int landed = test.End == TEnd::Rollback ? 0 : saved;
    Connection other;
    other.Open(engine_.ConnectionString);
    Recordset read;
    read.Open("SELECT v FROM other WHERE id = 1", other);
    ASSERT_FALSE(read.Eof());
    EXPECT_EQ(read.Fields()[0].Value().AsInt64(), landed);
    read.Close();
    Recordset added;
    added.Open("SELECT v, t FROM other WHERE id = 2", other);
    int rows = 0;
    for (; !added.Eof(); added.MoveNext(), ++rows) {
      const std::int64_t v = added.Fields()[0].Value().AsInt64();
      EXPECT_EQ(added.Fields()[1].Value().AsString(), RowText(static_cast<int>((v - 7) / 1099511627776LL)));
    }
    added.Close();
    EXPECT_EQ(rows, test.End == TEnd::Rollback ? 0 : test.End == TEnd::LeftHalfWay ? saved - 1 : saved);
    other.Execute("DELETE FROM other WHERE id = 2");
    other.Execute("UPDATE other SET v = 0 WHERE id = 1");
  }
}

// A walk inside the caller's transaction whose query fails half way (a
// division by zero at row 1000, worked out as the rows are given), or whose transaction a failed statement
// aborted: the walk reports the failure instead of ending early, and the
// transaction ends as it stands. Before any statement ran beside the walk,
// its failure leaves the transaction usable (the statements after it are
// committed); once one did, the transaction is aborted and the commit
// fails, nothing stored. A rollback of a transaction aborted under an open
// walk goes through, and the walk then fails at its next batch; a walk
// whose last batch was already on its way gives every row and ends.
TEST_P(DataReadsBesideTest, AWalkThatFailsInsideTheCallersTransactionSaysSo) {
  if (!Pg()) GTEST_SKIP() << "SQLite's division by zero gives NULL";
  enum class TCase { FailsAlone, FailsAfterASave, AbortedByAStatement, AbortedAfterItsLastBatch };
  for (const TCase test :
       {TCase::FailsAlone, TCase::FailsAfterASave, TCase::AbortedByAStatement, TCase::AbortedAfterItsLastBatch}) {
    const bool aborted = test == TCase::AbortedByAStatement || test == TCase::AbortedAfterItsLastBatch;
    // Rows of a few bytes: the walk's second batch holds the rest.
    const int rows = test == TCase::AbortedAfterItsLastBatch ? 30 : kRows;
    SCOPED_TRACE(static_cast<int>(test));
    Connection c;
    c.Open(engine_.ConnectionString);
    c.BeginTrans();
    Recordset walk;
    walk.Open(test == TCase::AbortedAfterItsLastBatch ? "SELECT id FROM big WHERE id <= 30 ORDER BY id"
              : aborted ? "SELECT id, t FROM big ORDER BY id"
                        : "SELECT id, t, 1 / (id - 1000) AS d FROM (SELECT id, t FROM big ORDER BY id OFFSET 0) AS s",
              c);
    int id = 1;
    bool failed = false;
    try {
      for (; !walk.Eof() && !HasFatalFailure(); ++id, walk.MoveNext()) {
        ASSERT_EQ(walk.Fields()[0].Value().AsInt64(), id);
        if (id != 20) continue;
        if (test == TCase::FailsAfterASave) {
          EXPECT_EQ(c.Execute("UPDATE other SET v = 5 WHERE id = 1"), 1);
        } else if (aborted) {
          const bool was = c.SetRecoverable(false);
          EXPECT_THROW(c.Execute("INSERT INTO missing VALUES (1)"), data::EDataError);
          c.SetRecoverable(was);
          c.RollbackTrans();
        }
      }
    } catch (const data::EDataError& e) {
      failed = true;
      const std::string said = e.what();
      EXPECT_NE(said.find(aborted ? "transaction" : "division by zero"), std::string::npos) << said;
    }
    if (test == TCase::AbortedAfterItsLastBatch) {
      EXPECT_FALSE(failed) << "the walk failed at row " << id;
      EXPECT_EQ(id, rows + 1);
    } else {
      EXPECT_TRUE(failed) << "the walk ended at row " << id << " without an error";
      EXPECT_LT(id, aborted ? rows : 1000);
    }
    walk.Close();
    if (test == TCase::FailsAlone) {
      EXPECT_EQ(c.Execute("UPDATE other SET v = 7 WHERE id = 1"), 1);
      c.CommitTrans();
    } else if (test == TCase::FailsAfterASave) {
      try {
        c.CommitTrans();
        ADD_FAILURE() << "the commit of the aborted transaction reported success";
      } catch (const data::EDataError& e) {
        EXPECT_NE(std::string(e.what()).find("rolled back"), std::string::npos) << e.what();
      }
    }
    EXPECT_FALSE(c.InTransaction());
    // The connection goes on, and another one reads what was stored.
    EXPECT_EQ(c.Execute("UPDATE other SET t = 'after' WHERE id = 1"), 1);
    Connection other;
    other.Open(engine_.ConnectionString);
    Recordset read;
    read.Open("SELECT v, t FROM other WHERE id = 1", other);
    ASSERT_FALSE(read.Eof());
    EXPECT_EQ(read.Fields()[0].Value().AsInt64(), test == TCase::FailsAlone ? 7 : 0);
    EXPECT_EQ(read.Fields()[1].Value().AsString(), "after");
    read.Close();
    other.Execute("UPDATE other SET v = 0, t = NULL WHERE id = 1");
  }
}

// The commit of the caller's transaction half way through walks it
// opened: the saves made beside them land at once (another connection reads
// them while the walks are open), a save after the commit lands too, and
// the walks go on to give every row as it was when they began. What the
// commit had the engine read into memory is a window of each walk (the
// rest of each was read whole before: on PostgreSQL the server now keeps
// it, the walk's cursor held past the commit). Words of a locking clause in
// a literal or a quoted name lock nothing: such a walk is held too.
TEST_P(DataReadsBesideTest, AWalkLeftOpenAtTheCommitKeepsAWindow) {
  struct TCase {
    const char* Name;
    bool SaveBefore; // a save beside the walk before the commit
    bool TwoWalks;
    const char* Query = "SELECT id, n, t FROM big ORDER BY id";
  };
  const TCase cases[] = {
      {"the commit alone", false, false},
      {"a save beside it, then the commit", true, false},
      {"two walks", true, true},
      {"a literal and a quoted name holding 'for update'", false, false,
       "SELECT id, n, t AS \"for update\" FROM big WHERE id > 0 OR t = 'for update' -- FOR SHARE\nORDER BY id"}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Connection c;
    c.Open(engine_.ConnectionString);
    c.BeginTrans();
    Recordset walk, second;
    walk.Open(test.Query, c);
    if (test.TwoWalks) second.Open("SELECT id, n, t FROM big ORDER BY id DESC", c);
    int id = 1, secondId = kRows;
    for (; id <= 300 && !HasFatalFailure(); ++id, walk.MoveNext()) ExpectRow(walk, id, "before the commit");
    if (test.TwoWalks)
      for (; secondId > kRows - 100 && !HasFatalFailure(); --secondId, second.MoveNext())
        ExpectRow(second, secondId, "the second walk before the commit");
    if (test.SaveBefore) {
      EXPECT_EQ(c.Execute("UPDATE other SET v = 11 WHERE id = 1"), 1);
    }
    c.CommitTrans();
    EXPECT_FALSE(c.InTransaction());
    const auto stored = [&] {
      Connection other;
      other.Open(engine_.ConnectionString);
      Recordset read;
      read.Open("SELECT v FROM other WHERE id = 1", other);
      return read.Eof() ? std::int64_t{-1} : read.Fields()[0].Value().AsInt64();
    };
    EXPECT_EQ(stored(), test.SaveBefore ? 11 : 0) << "the commit did not land";
    EXPECT_EQ(c.Execute("UPDATE other SET v = 12 WHERE id = 1"), 1);
    EXPECT_EQ(stored(), 12) << "a save after the commit did not land";
    for (; id <= kRows && !HasFatalFailure(); ++id, walk.MoveNext()) ExpectRow(walk, id, "after the commit");
    EXPECT_TRUE(walk.Eof());
    if (test.TwoWalks) {
      for (; secondId >= 1 && !HasFatalFailure(); --secondId, second.MoveNext())
        ExpectRow(second, secondId, "the second walk after the commit");
      EXPECT_TRUE(second.Eof());
    }
    const data::TReadsBeside beside = c.ReadsBeside();
    EXPECT_LE(beside.PeakBytes, (test.TwoWalks ? 2 : 1) * kMostHeldWithABatch) << beside.Rows << " rows read beside the walks";
    EXPECT_LT(beside.Rows, static_cast<std::uint64_t>(kRows / 2));
    c.Execute("UPDATE other SET v = 0 WHERE id = 1");
  }
}

// A walk left open at the commit of the caller's transaction while another
// program (psql, the sqlite3 shell) then changes the walked table: rows
// ahead of the walk updated, some deleted, one added. The walk gives the
// rows as its query found them when it began (on PostgreSQL the server
// kept them at the commit; SQLite's read keeps its snapshot), within a
// window in memory; a read begun afterwards sees the change.
TEST_P(DataReadsBesideTest, AWalkPastTheCommitShowsTheRowsAsItFoundThemWhileAnotherProgramChangesThem) {
  Connection c;
  c.Open(engine_.ConnectionString);
  c.BeginTrans();
  Recordset walk;
  walk.Open("SELECT id, n, t FROM big ORDER BY id", c);
  int id = 1;
  for (; id <= 300 && !HasFatalFailure(); ++id, walk.MoveNext()) ExpectRow(walk, id, "before the commit");
  c.CommitTrans();
  ASSERT_EQ(sktest::RunOtherProgram(engine_, "UPDATE big SET n = -1, t = 'changed' WHERE id > 300;\n"
                                             "DELETE FROM big WHERE id > 1400;\n"
                                             "INSERT INTO big VALUES (5000, -1, 'added');"),
            0);
  for (; id <= kRows && !HasFatalFailure(); ++id, walk.MoveNext()) ExpectRow(walk, id, "after the other program");
  EXPECT_TRUE(walk.Eof());
  const data::TReadsBeside beside = c.ReadsBeside();
  EXPECT_LE(beside.PeakBytes, kMostHeldWithABatch) << beside.Rows << " rows read beside the walk";
  EXPECT_LT(beside.Rows, static_cast<std::uint64_t>(kRows / 2));
  Recordset now;
  now.Open("SELECT count(*), min(n) FROM big", c);
  ASSERT_FALSE(now.Eof());
  EXPECT_EQ(now.Fields()[0].Value().AsInt64(), 1401);
  EXPECT_EQ(now.Fields()[1].Value().AsInt64(), -1);
}

// A walk left open at the commit whose query fails in the rows it has not
// given (a division by zero at row 1000), with a save beside it: the server
// meets the failure while it keeps those rows past the commit, and the
// commit fails saying the transaction was rolled back, naming the error;
// nothing is stored, the connection is out of the transaction, and the walk
// gives the rows it had and then fails instead of ending early.
TEST_P(DataReadsBesideTest, AWalkWhoseRestFailsAtTheCommitRollsTheTransactionBack) {
  if (!Pg()) GTEST_SKIP() << "SQLite's division by zero gives NULL";
  Connection c;
  c.Open(engine_.ConnectionString);
  c.BeginTrans();
  Recordset walk;
  walk.Open("SELECT id, t, 1 / (id - 1000) AS d FROM (SELECT id, t FROM big ORDER BY id OFFSET 0) AS s", c);
  int id = 1;
  for (; id <= 20; ++id, walk.MoveNext()) ASSERT_EQ(walk.Fields()[0].Value().AsInt64(), id);
  EXPECT_EQ(c.Execute("UPDATE other SET v = 5 WHERE id = 1"), 1);
  try {
    c.CommitTrans();
    ADD_FAILURE() << "the commit reported success";
  } catch (const data::EDataError& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find("rolled back"), std::string::npos) << said;
    EXPECT_NE(said.find("division by zero"), std::string::npos) << said;
  }
  EXPECT_FALSE(c.InTransaction());
  bool failed = false;
  try {
    for (; !walk.Eof(); ++id, walk.MoveNext()) ASSERT_EQ(walk.Fields()[0].Value().AsInt64(), id);
  } catch (const data::EDataError& e) {
    failed = true;
    EXPECT_NE(std::string(e.what()).find("transaction"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(failed) << "the walk ended at row " << id << " without an error";
  EXPECT_LT(id, 1000);
  walk.Close();
  EXPECT_EQ(c.Execute("UPDATE other SET t = 'after' WHERE id = 1"), 1);
  Connection other;
  other.Open(engine_.ConnectionString);
  Recordset read;
  read.Open("SELECT v, t FROM other WHERE id = 1", other);
  ASSERT_FALSE(read.Eof());
  EXPECT_EQ(read.Fields()[0].Value().AsInt64(), 0);
  EXPECT_EQ(read.Fields()[1].Value().AsString(), "after");
}

// A change of a table's definition (ALTER, DROP, TRUNCATE) beside a walk
// half way, outside a transaction and inside one the caller began, of
// another table or of the walked one: the change lands, the walk gives
// every row as it was when it began, and what the change had the engines
// read into memory stays within a window (the rest of the walk was read
// whole before). Inside the caller's transaction PostgreSQL refuses the
// change of a table an open cursor of it reads, and SQLite drops no table
// while a read of the connection is open: those still read the walk into
// memory, and are not here.
TEST_P(DataReadsBesideTest, AChangeOfATablesDefinitionBesideAWalkKeepsAWindow) {
  struct TCase {
    const char* Name;
    bool InTransaction;
    bool OnSqlite; // SQLite keeps the window too
    const char* Change;
    const char* Check; // a count that shows the change landed
    std::int64_t Count; // -1: the table is gone
  };
  const TCase cases[] = {
      {"another table, outside a transaction", false, true, "ALTER TABLE other ADD e1 INTEGER",
       "SELECT count(*) FROM other WHERE e1 IS NULL", 1},
      {"the walked table, outside a transaction", false, true, "ALTER TABLE big ADD e2 INTEGER",
       "SELECT count(*) FROM big WHERE e2 IS NULL", kRows},
      {"another table dropped, outside a transaction", false, true, "DROP TABLE spare1",
       "SELECT count(*) FROM spare1", -1},
      {"another table, inside the caller's transaction", true, true, "ALTER TABLE other ADD e3 INTEGER",
       "SELECT count(*) FROM other WHERE e3 IS NULL", 1},
      {"another table dropped, inside the caller's transaction", true, false, "DROP TABLE spare2",
       "SELECT count(*) FROM spare2", -1},
  };
  {
    Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("CREATE TABLE spare1 (id INTEGER)");
    c.Execute("CREATE TABLE spare2 (id INTEGER)");
  }
  for (const TCase& test : cases) {
    if (!Pg() && !test.OnSqlite) continue;
    SCOPED_TRACE(test.Name);
    Connection c;
    c.Open(engine_.ConnectionString);
    if (test.InTransaction) c.BeginTrans();
    Recordset walk;
    walk.Open("SELECT id, n, t FROM big ORDER BY id", c);
    int id = 1;
    for (; id <= 300 && !HasFatalFailure(); ++id, walk.MoveNext()) ExpectRow(walk, id, "before the change");
    c.Execute(test.Change);
    for (; id <= kRows && !HasFatalFailure(); ++id, walk.MoveNext()) ExpectRow(walk, id, "after the change");
    EXPECT_TRUE(walk.Eof());
    if (test.InTransaction) c.CommitTrans();
    const data::TReadsBeside beside = c.ReadsBeside();
    EXPECT_LE(beside.PeakBytes, kMostHeldWithABatch) << beside.Rows << " rows read beside the walk";
    EXPECT_LT(beside.Rows, static_cast<std::uint64_t>(kRows / 2));
    Connection other;
    other.Open(engine_.ConnectionString);
    Recordset read;
    if (test.Count < 0) {
      EXPECT_THROW(read.Open(test.Check, other), data::EDataError) << "the table is still there";
      continue;
    }
    read.Open(test.Check, other);
    ASSERT_FALSE(read.Eof());
    EXPECT_EQ(read.Fields()[0].Value().AsInt64(), test.Count);
  }
}

// A walk of the caller's transaction whose failure is met while its rows
// are read ahead for another statement: its own query failing (a division
// by zero at row 100, within the window the commit reads ahead), or its
// transaction ended under it (a failed statement aborted it, then the
// rollback or the commit). The failure is the walk's: the statement runs
// (the commit says the transaction was rolled back, nothing is stored, and
// the connection is out of the transaction), a save after it lands, and the
// walk gives the rows it had and then fails instead of ending early.
TEST_P(DataReadsBesideTest, AFailureMetReadingAWalkAheadIsTheWalksNotTheStatements) {
  if (!Pg()) GTEST_SKIP() << "SQLite's division by zero gives NULL, and its reads stay open beside statements";
  enum class TEnd { Commit, Rollback };
  struct TCase {
    const char* Name;
    bool QueryFails; // else a failed statement aborts the transaction
    TEnd End;
    const char* WalkSays;
  };
  const TCase cases[] = {
      {"its query fails within the window the commit reads ahead", true, TEnd::Commit, "division by zero"},
      {"the rollback of a transaction a failed statement aborted", false, TEnd::Rollback, "transaction"},
      {"the commit of a transaction a failed statement aborted", false, TEnd::Commit, "transaction"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Connection c;
    c.Open(engine_.ConnectionString);
    c.BeginTrans();
    Recordset walk;
    walk.Open(test.QueryFails
                  ? "SELECT id, t, 1 / (id - 100) AS d FROM (SELECT id, t FROM big ORDER BY id OFFSET 0) AS s"
                  : "SELECT id, t FROM big ORDER BY id",
              c);
    int id = 1;
    for (; id <= 20; ++id, walk.MoveNext()) ASSERT_EQ(walk.Fields()[0].Value().AsInt64(), id);
    EXPECT_EQ(c.Execute("UPDATE other SET v = 5 WHERE id = 1"), 1);
    if (!test.QueryFails) {
      const bool was = c.SetRecoverable(false);
      EXPECT_THROW(c.Execute("INSERT INTO missing VALUES (1)"), data::EDataError);
      c.SetRecoverable(was);
    }
    if (test.End == TEnd::Rollback) {
      c.RollbackTrans();
    } else {
      try {
        c.CommitTrans();
        ADD_FAILURE() << "the commit reported success";
      } catch (const data::EDataError& e) {
        EXPECT_NE(std::string(e.what()).find("rolled back"), std::string::npos) << e.what();
      }
    }
    EXPECT_FALSE(c.InTransaction());
    // A save of the program's own after the end, before the walk goes on.
    try {
      EXPECT_EQ(c.Execute("UPDATE other SET t = 'after' WHERE id = 1"), 1);
    } catch (const data::EDataError& e) {
      ADD_FAILURE() << "the save after the end failed: " << e.what();
    }
    bool failed = false;
    try {
      for (; !walk.Eof(); ++id, walk.MoveNext()) ASSERT_EQ(walk.Fields()[0].Value().AsInt64(), id);
    } catch (const data::EDataError& e) {
      failed = true;
      EXPECT_NE(std::string(e.what()).find(test.WalkSays), std::string::npos) << e.what();
    }
    EXPECT_TRUE(failed) << "the walk ended at row " << id << " without an error";
    EXPECT_LE(id, test.QueryFails ? 100 : kRows);
    walk.Close();
    Connection other;
    other.Open(engine_.ConnectionString);
    Recordset read;
    read.Open("SELECT v, t FROM other WHERE id = 1", other);
    ASSERT_FALSE(read.Eof());
    EXPECT_EQ(read.Fields()[0].Value().AsInt64(), 0) << "a save of the transaction was stored";
    const Variant after = read.Fields()[1].Value();
    EXPECT_EQ(after.IsNull() ? std::string("NULL") : after.AsString(), "after");
    read.Close();
    other.Execute("UPDATE other SET v = 0, t = NULL WHERE id = 1");
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DataReadsBesideTest, ::testing::Values("sqlite", "postgres"));

} // namespace
