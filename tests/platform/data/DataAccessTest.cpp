// The data-access layer on both engines: a SQLite file and a PostgreSQL
// schema of the test server (skipped visibly, or failed under
// GIS_REQUIRE_PG, without one).
#include "platform/data/DataAccess.h"
#include "platform/data/DataBackend.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DataEngines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <iterator>

namespace dataaccess_test {

using data::Connection;
using data::Recordset;
namespace FT = data::FieldType;

class DataEngineTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    SK_MAKE_TEST_ENGINE(engine_, GetParam());
    conn_.Open(engine_.ConnectionString);
  }
  bool Pg() const { return engine_.Engine == data::TEngine::PostgreSQL; }
  // Declared types: SQLite takes the Jet names, PostgreSQL its own.
  std::string T(const char* jet, const char* pg) const { return Pg() ? pg : jet; }
  std::int64_t Count(const std::string& table) {
    Recordset rs;
    rs.Open("SELECT COUNT(*) AS N FROM " + table, conn_);
    return rs.Item("N").Value().AsInt64();
  }

  sktest::TTestEngine engine_;
  Connection conn_;
};

struct TTypeCase {
  const char* Sqlite;
  const char* Postgres;
  int Type;
  int Size;
  int Scale;
};

TEST_P(DataEngineTest, DeclaredTypesGiveFieldTypesWithAndWithoutRows) {
  const TTypeCase cases[] = {
      {"SMALLINT", "SMALLINT", FT::SmallInt, 0, 0},
      {"INTEGER", "INTEGER", FT::Integer, 0, 0},
      {"BIGINT", "BIGINT", FT::BigInt, 0, 0},
      {"SINGLE", "REAL", FT::Single, 0, 0},
      {"DOUBLE", "DOUBLE PRECISION", FT::Double, 0, 0},
      {"NUMERIC(10,3)", "NUMERIC(10,3)", FT::Numeric, 10, 3},
      {"DATE", "DATE", FT::DBDate, 0, 0},
      {"DATETIME", "TIMESTAMP", FT::DBTimeStamp, 0, 0},
      {"BIT", "BOOLEAN", FT::Boolean, 0, 0},
      {"CHAR(1)", "CHAR(1)", FT::Char, 1, 0},
      {"VARCHAR(20)", "VARCHAR(20)", FT::VarWChar, 20, 0},
      {"TEXT", "TEXT", FT::VarWChar, 255, 0},
      {"LONGBINARY", "BYTEA", FT::LongVarBinary, 0, 0},
  };
  std::string ddl = "CREATE TABLE TYPES (";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    ddl += (i ? ", C" : "C") + IntToStr(static_cast<int>(i)) + " " + (Pg() ? cases[i].Postgres : cases[i].Sqlite);
  conn_.Execute(ddl + ")");
  for (int withRow = 0; withRow < 2; ++withRow) {
    if (withRow) {
      Recordset w;
      w.Open("SELECT * FROM TYPES", conn_, 2, 3);
      w.AddNew();
      w.Item("C1").SetValue(Variant(7));
      w.Update();
    }
    Recordset rs;
    rs.Open("SELECT * FROM TYPES", conn_);
    ASSERT_EQ(rs.Fields().Count(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(rs.Eof(), withRow == 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].Sqlite);
      data::Field& f = rs.Item("c" + IntToStr(static_cast<int>(i)));
      EXPECT_EQ(f.Type(), cases[i].Type);
      if (cases[i].Size != 0) { EXPECT_EQ(f.DefinedSize(), cases[i].Size); }
      EXPECT_EQ(f.NumericScale(), cases[i].Scale);
    }
  }
}

TEST_P(DataEngineTest, ValuesRoundTripExactly) {
  conn_.Execute("CREATE TABLE V (ID INTEGER, D " + T("DOUBLE", "DOUBLE PRECISION") +
                ", S VARCHAR(40), W " + T("DATETIME", "TIMESTAMP") + ", B " + T("LONGBINARY", "BYTEA") + ")");
  const double tricky = 0.1 + 0.2;
  const TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 7, 250);
  std::vector<std::uint8_t> blob(10 * 1024 * 1024 + 3);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
  {
    Recordset w;
    w.Open("SELECT * FROM V", conn_, 2, 3);
    w.AddNew();
    w.Item("ID").SetValue(Variant(1));
    w.Item("D").SetValue(Variant(tricky));
    w.Item("S").SetValue(Variant(std::string("Łódź 'quoted' \\ back")));
    w.Item("W").SetValue(Variant::FromDate(when));
    w.Item("B").AppendChunk({blob.begin(), blob.begin() + 1000});
    w.Item("B").AppendChunk({blob.begin() + 1000, blob.end()});
    w.Update();
  }
  Recordset rs;
  rs.Open("SELECT * FROM V", conn_);
  ASSERT_FALSE(rs.Eof());
  const double d = rs.Item("D").Value().AsDouble();
  EXPECT_EQ(std::memcmp(&d, &tricky, sizeof d), 0);
  EXPECT_EQ(rs.Item("S").Value().AsString(), "Łódź 'quoted' \\ back");
  EXPECT_NEAR(rs.Item("W").Value().AsDateTime(), when, 1e-8);
  data::Field& b = rs.Item("B");
  EXPECT_EQ(b.ActualSize(), static_cast<std::int64_t>(blob.size()));
  std::vector<std::uint8_t> back;
  for (;;) {
    const auto chunk = b.GetChunk(1 << 20);
    if (chunk.empty()) break;
    back.insert(back.end(), chunk.begin(), chunk.end());
  }
  EXPECT_TRUE(back == blob);
}

TEST_P(DataEngineTest, FailedUpdateKeepsThePendingRowAndAddNewFollowsUpdate) {
  conn_.Execute("CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
  conn_.Execute("INSERT INTO K VALUES (1, 'one')");
  Recordset w;
  w.Open("SELECT * FROM K", conn_, 2, 3);
  w.AddNew();
  w.Item("ID").SetValue(Variant(1));
  w.Item("NAME").SetValue(Variant("dup"));
  try {
    w.Update();
    FAIL() << "a duplicate key was stored";
  } catch (const data::EDataError& e) {
    EXPECT_TRUE(e.IsDuplicateKey()) << e.Message();
  }
  EXPECT_EQ(w.Item("NAME").Value().AsString(), "dup");
  w.Item("ID").SetValue(Variant(2));
  w.Update();
  w.AddNew();
  w.Item("ID").SetValue(Variant(3));
  w.Update();
  // Editing a fetched row goes by the hidden key.
  w.MoveFirst();
  w.Item("NAME").SetValue(Variant("ONE"));
  w.Update();
  EXPECT_EQ(Count("K"), 3);
  Recordset rs;
  rs.Open("SELECT * FROM K WHERE ID = 1", conn_);
  EXPECT_EQ(rs.Item("NAME").Value().AsString(), "ONE");
  EXPECT_EQ(rs.Fields().Count(), 2); // the hidden key is no field
}

TEST_P(DataEngineTest, RewindRunsTheQueryAgain) {
  conn_.Execute("CREATE TABLE R (ID INTEGER)");
  conn_.Execute("INSERT INTO R VALUES (1)");
  Recordset rs;
  rs.Open("SELECT * FROM R ORDER BY ID", conn_);
  conn_.Execute("INSERT INTO R VALUES (2)"); // while the stream is open
  int n = 0;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_THROW(rs.MoveNext(), data::EDataError);
}

TEST_P(DataEngineTest, StatementErrorInsideATransactionRollsBackThatStatementOnly) {
  conn_.Execute("CREATE TABLE TR (ID INTEGER NOT NULL PRIMARY KEY)");
  conn_.BeginTrans();
  conn_.Execute("INSERT INTO TR VALUES (1)");
  EXPECT_THROW(conn_.Execute("INSERT INTO TR VALUES (1)"), data::EDataError);
  EXPECT_THROW(conn_.Execute("SELECT * FROM NO_SUCH_TABLE"), data::EDataError);
  conn_.Execute("INSERT INTO TR VALUES (2)");
  conn_.CommitTrans();
  EXPECT_EQ(Count("TR"), 2);
  conn_.BeginTrans();
  conn_.Execute("INSERT INTO TR VALUES (3)");
  conn_.RollbackTrans();
  EXPECT_EQ(Count("TR"), 2);
}

TEST_P(DataEngineTest, FailedWritesInsideATransactionFollowTheRecoverableSetting) {
  conn_.Execute("CREATE TABLE RW (ID INTEGER NOT NULL PRIMARY KEY)");
  Recordset w;
  w.Open("SELECT * FROM RW", conn_, 2, 3);
  auto insert = [&](int id) {
    w.AddNew();
    w.Item("ID").SetValue(Variant(id));
    w.Update();
  };
  // Recoverable (the default): a failed write, also of a statement sent
  // before (on PostgreSQL its savepoint goes in the same round trip),
  // leaves the transaction usable.
  EXPECT_TRUE(conn_.Recoverable());
  conn_.BeginTrans();
  insert(1);
  insert(2);
  for (int round = 0; round < 2; ++round) {
    try {
      insert(1);
      FAIL() << "a duplicate key was stored";
    } catch (const data::EDataError& e) {
      EXPECT_TRUE(e.IsDuplicateKey()) << e.Message();
    }
    w.Item("ID").SetValue(Variant(3 + round));
    w.Update();
  }
  conn_.CommitTrans();
  EXPECT_EQ(Count("RW"), 4);
  // Not recoverable: the caller rolls back after a failure; PostgreSQL
  // refuses every statement until then.
  EXPECT_TRUE(conn_.SetRecoverable(false));
  conn_.BeginTrans();
  insert(5);
  EXPECT_THROW(insert(1), data::EDataError);
  if (Pg()) {
    w.Item("ID").SetValue(Variant(6));
    EXPECT_THROW(w.Update(), data::EDataError);
  }
  conn_.RollbackTrans();
  EXPECT_EQ(Count("RW"), 4);
  // A commit after a failure the caller let pass: PostgreSQL ends the
  // transaction as a rollback, so the commit fails rather than report
  // rows stored that were not.
  if (Pg()) {
    conn_.BeginTrans();
    insert(8);
    EXPECT_THROW(insert(1), data::EDataError);
    try {
      conn_.CommitTrans();
      ADD_FAILURE() << "a commit that stored nothing reported success";
    } catch (const data::EDataError& e) {
      EXPECT_NE(e.Message().find("rolled back"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Count("RW"), 4);
    conn_.Execute("INSERT INTO RW VALUES (8)");
    conn_.Execute("DELETE FROM RW WHERE ID = 8");
  }
  EXPECT_FALSE(conn_.SetRecoverable(true));
  EXPECT_EQ(Count("RW"), 4);
  // Outside a transaction the setting changes nothing.
  conn_.SetRecoverable(false);
  EXPECT_THROW(conn_.Execute("INSERT INTO RW VALUES (1)"), data::EDataError);
  conn_.Execute("INSERT INTO RW VALUES (7)");
  conn_.SetRecoverable(true);
  EXPECT_EQ(Count("RW"), 5);
}

TEST_P(DataEngineTest, DropTableWhileAStreamIsOpen) {
  conn_.Execute("CREATE TABLE A (ID INTEGER)");
  conn_.Execute("CREATE TABLE GONE (ID INTEGER)");
  for (int i = 0; i < 5; ++i) conn_.Execute("INSERT INTO A VALUES (" + IntToStr(i) + ")");
  Recordset rs;
  rs.Open("SELECT * FROM A ORDER BY ID", conn_);
  rs.MoveNext();
  conn_.Execute("DROP TABLE GONE");
  int n = 1;
  for (; !rs.Eof(); rs.MoveNext()) ++n;
  EXPECT_EQ(n, 5);
}

// Long streams: typed reads straight from the engine's row agree with
// Value(), also across PostgreSQL's fetch batches, after another statement
// made the stream buffer itself mid-way, and for NULLs.
TEST_P(DataEngineTest, TypedReadsOfAStreamAgreeWithValues) {
  conn_.Execute("CREATE TABLE S (ID INTEGER, X " + T("DOUBLE", "DOUBLE PRECISION") + ", T VARCHAR(20), B " +
                T("LONGBINARY", "BYTEA") + ")");
  conn_.Execute("CREATE TABLE OTHER (ID INTEGER)");
  const int rows = 3000;
  conn_.Execute(Pg() ? "INSERT INTO S SELECT i, i * 0.5, 'row ' || i, CASE WHEN i % 7 = 0 THEN NULL ELSE "
                       "decode(repeat('5a', 2000 + i % 3), 'hex') END FROM generate_series(1, 3000) i"
                     : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO S SELECT i, i * 0.5, 'row ' || i, CASE WHEN i % 7 = 0 THEN NULL ELSE "
                       "CAST(replace(hex(zeroblob(2000 + i % 3)), '00', 'Z') AS BLOB) END FROM n");
  Recordset rs;
  rs.Open("SELECT * FROM S ORDER BY ID", conn_);
  int n = 0;
  for (; !rs.Eof(); rs.MoveNext()) {
    ++n;
    data::Field& id = rs.Item("ID");
    data::Field& x = rs.Item("X");
    data::Field& t = rs.Item("T");
    data::Field& b = rs.Item("B");
    ASSERT_EQ(id.AsInt64(), n);
    ASSERT_EQ(id.Value().AsInt64(), n);
    ASSERT_EQ(x.AsDouble(), n * 0.5);
    ASSERT_FALSE(t.IsNull());
    ASSERT_TRUE(t.ByteView().empty()); // text is not bytes
    ASSERT_EQ(t.Value().AsString(), "row " + IntToStr(n));
    ASSERT_EQ(b.IsNull(), n % 7 == 0) << n;
    ASSERT_EQ(b.Value().IsNull(), n % 7 == 0) << n;
    const auto view = b.ByteView();
    if (n % 7 == 0) {
      ASSERT_TRUE(view.empty());
    } else {
      ASSERT_EQ(view.size(), static_cast<std::size_t>(2000 + n % 3)) << n;
      ASSERT_EQ(view.front(), 'Z');
      ASSERT_EQ(view.back(), 'Z');
      ASSERT_TRUE(std::equal(view.begin(), view.end(), b.Value().Bytes().begin()));
    }
    if (n == 1500) {
      // Another statement while the stream is open: the current row stays.
      conn_.Execute("INSERT INTO OTHER VALUES (1)");
      ASSERT_EQ(id.AsInt64(), 1500);
      ASSERT_EQ(t.Value().AsString(), "row 1500");
      ASSERT_EQ(b.ByteView().size(), static_cast<std::size_t>(2000));
    }
  }
  EXPECT_EQ(n, rows);
  EXPECT_EQ(Count("OTHER"), 1);
}

// A stream left half-read, or failing mid-way, inside and outside a
// transaction: the session goes on, the transaction keeps its good rows, and
// an error names the query as the engine reports it.
TEST_P(DataEngineTest, AbandonedAndFailingStreamsLeaveTheSessionUsable) {
  conn_.Execute("CREATE TABLE Q (ID INTEGER)");
  conn_.Execute(Pg() ? "INSERT INTO Q SELECT i FROM generate_series(1, 2000) i"
                     : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                       "INSERT INTO Q SELECT i FROM n");
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "autocommit");
    if (inTransaction) conn_.BeginTrans();
    {
      Recordset half;
      half.Open("SELECT * FROM Q WHERE ID > 0 ORDER BY ID", conn_);
      for (int i = 0; i < 100; ++i) half.MoveNext();
      EXPECT_EQ(half.Item("ID").AsInt64(), 101);
    }
    conn_.Execute("INSERT INTO Q VALUES (-1)");
    if (Pg()) {
      // Division by zero at the 1500th row, after some batches were read.
      Recordset failing;
      EXPECT_THROW(
          {
            failing.Open("SELECT 10 / (ID - 1500) AS V FROM Q WHERE ID > 0 ORDER BY ID", conn_);
            while (!failing.Eof()) failing.MoveNext();
          },
          data::EDataError);
    }
    try {
      Recordset missing;
      missing.Open("SELECT * FROM NO_SUCH_TABLE", conn_);
      ADD_FAILURE() << "a missing table was read";
    } catch (const data::EDataError& e) {
      EXPECT_NE(LowerCase(e.Message()).find("no_such_table"), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().find("DECLARE"), std::string::npos) << e.Message();
    }
    conn_.Execute("INSERT INTO Q VALUES (-2)");
    if (inTransaction) conn_.CommitTrans();
  }
  Recordset rs;
  rs.Open("SELECT COUNT(*) AS N FROM Q WHERE ID < 0", conn_);
  EXPECT_EQ(rs.Item("N").AsInt64(), 4);
}

// A stream asked for a first batch of its own size gives the rows a stream
// with the engine's first batch gives, read one by one or into memory at
// once, outside and inside a transaction (where the cursor is declared and
// its first batch asked in one round trip); a query that fails in its first
// batch, or that the engine refuses, raises with the engine's own error and
// leaves the session and the transaction usable.
TEST_P(DataEngineTest, AStreamAskedForAFirstBatchOfItsSizeGivesTheSameRows) {
  conn_.Execute("CREATE TABLE F (ID INTEGER)");
  conn_.Execute(Pg() ? "INSERT INTO F SELECT i FROM generate_series(1, 2000) i"
                     : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                       "INSERT INTO F SELECT i FROM n");
  int inserted = 0;
  for (const bool inTransaction : {false, true}) {
    if (inTransaction) conn_.BeginTrans();
    for (const int first : {0, 1, 7, 1999, 2000, 2001, 5000}) {
      for (const bool buffered : {false, true}) {
        SCOPED_TRACE(std::string(inTransaction ? "in a transaction, " : "autocommit, ") + "first batch " +
                     IntToStr(first) + (buffered ? ", buffered" : ", walked"));
        Recordset rs;
        rs.SetFirstBatch(first);
        rs.Open("SELECT ID FROM F WHERE ID > 0 ORDER BY ID", conn_);
        if (buffered) rs.BufferStream();
        int n = 0;
        for (; !rs.Eof(); rs.MoveNext())
          if (rs.Item("ID").AsInt64() != ++n) break;
        EXPECT_EQ(n, 2000);
        // Read again from the first row, with the same first batch.
        rs.MoveFirst();
        EXPECT_EQ(rs.Item("ID").AsInt64(), 1);
      }
      if (Pg()) {
        Recordset failing;
        failing.SetFirstBatch(first);
        EXPECT_THROW(
            {
              failing.Open("SELECT 10 / (ID - 1) AS V FROM F WHERE ID > 0 ORDER BY ID", conn_);
              while (!failing.Eof()) failing.MoveNext();
            },
            data::EDataError);
      }
      try {
        Recordset missing;
        missing.SetFirstBatch(first);
        missing.Open("SELECT * FROM NO_SUCH_TABLE", conn_);
        ADD_FAILURE() << "a missing table was read";
      } catch (const data::EDataError& e) {
        EXPECT_NE(LowerCase(e.Message()).find("no_such_table"), std::string::npos) << e.Message();
        EXPECT_EQ(e.Message().find("DECLARE"), std::string::npos) << e.Message();
      }
      conn_.Execute("INSERT INTO F VALUES (-1)");
      ++inserted;
    }
    if (inTransaction) conn_.CommitTrans();
  }
  Recordset rs;
  rs.Open("SELECT COUNT(*) AS N FROM F WHERE ID < 0", conn_);
  EXPECT_EQ(rs.Item("N").AsInt64(), inserted);
}

// A stream buffered up to a number of bytes keeps its current row and the
// rows after it that fit, in order, and then ends: the engine's read of the
// rest is over (the session runs its next statement, the rows left unread
// are still in the table). Unbounded, it keeps every row.
TEST_P(DataEngineTest, AStreamBufferedUpToSomeBytesEndsWithTheLastRowThatFits) {
  conn_.Execute(T("CREATE TABLE B (ID INTEGER, V LONGBINARY)", "CREATE TABLE B (ID INTEGER, V BYTEA)"));
  conn_.Execute(Pg() ? "INSERT INTO B SELECT i, decode(repeat('ab', 1000), 'hex') FROM generate_series(1, 40) i"
                     : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                       "INSERT INTO B SELECT i, zeroblob(1000) FROM n");
  for (const bool inTransaction : {false, true}) {
    for (const std::size_t bound : {std::size_t(0), std::size_t(3500), std::size_t(-1)}) {
      SCOPED_TRACE(std::string(inTransaction ? "in a transaction, " : "autocommit, ") + IntToStr(bound));
      if (inTransaction) conn_.BeginTrans();
      {
        Recordset rs;
        rs.Open("SELECT ID, V FROM B ORDER BY ID", conn_);
        rs.MoveNext(); // the stream's second row is the current one
        const std::size_t kept = rs.BufferStream(bound);
        int n = 0;
        for (; !rs.Eof(); rs.MoveNext()) {
          EXPECT_EQ(rs.Item("ID").AsInt64(), n + 2);
          EXPECT_EQ(rs.Item("V").Value().Bytes().size(), 1000u);
          ++n;
        }
        ASSERT_GE(n, 1);
        const std::size_t row = kept / std::size_t(n);
        EXPECT_GE(row, 1000u);
        if (bound == std::size_t(-1)) {
          EXPECT_EQ(n, 39);
        } else {
          // The current row whatever its size, then the rows while all
          // kept fit.
          if (n > 1) {
            EXPECT_LE(kept, bound);
          }
          EXPECT_GT(kept + row, bound);
          EXPECT_LT(n, 39);
        }
        conn_.Execute("INSERT INTO B VALUES (-1, NULL)");
        conn_.Execute("DELETE FROM B WHERE ID = -1");
      }
      if (inTransaction) conn_.CommitTrans();
      EXPECT_EQ(Count("B"), 40);
    }
  }
}

// Rows read into memory give what the engine's rows give: every column's
// value and view, byte values of every size about the bounds of the
// memory they are copied into (empty, a byte, just below, at and just above
// the size that shares memory with other values, a block, far beyond),
// NULL beside them, bounded and unbounded, and streams one after another
// on one connection, each reusing the memory of the last (a value read
// from an earlier stream's memory would show as another row's bytes).
TEST_P(DataEngineTest, RowsReadIntoMemoryGiveWhatTheEnginesRowsGive) {
  conn_.Execute("CREATE TABLE M (ID INTEGER, T VARCHAR(40), B " + T("LONGBINARY", "BYTEA") + ", N INTEGER)");
  const std::size_t kShared = 64u << 10, kBlock = 256u << 10;
  const std::vector<std::size_t> sizes = {0,       1,          kShared - 1, kShared,   kShared + 1, 7,
                                          kBlock - 1, kBlock,  kBlock + 1,  3 * kBlock + 5, 1000,  kShared + 1,
                                          2,       kBlock / 3, kBlock / 3,  kBlock / 3, 5000};
  {
    Recordset w;
    w.Open("SELECT * FROM M", conn_, 2, 3);
    for (std::size_t i = 0; i < sizes.size() + 1; ++i) {
      w.AddNew();
      w.Item("ID").SetValue(Variant(static_cast<int>(i)));
      w.Item("T").SetValue(Variant("row " + IntToStr(static_cast<long long>(i))));
      if (i < sizes.size()) {
        std::vector<std::uint8_t> b(sizes[i]);
        for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(i * 37 + k * 11 + (k >> 8));
        w.Item("B").SetValue(Variant(b));
      } // the last row's B is NULL
      w.Item("N").SetValue(i % 3 == 0 ? Variant::MakeNull() : Variant(static_cast<int>(i * 1000)));
      w.Update();
    }
  }
  struct TSeen {
    std::vector<Variant> Values;
    std::vector<std::uint8_t> View;
    bool Null = false;
  };
  const auto readAll = [&](std::optional<std::size_t> buffer, std::size_t skip) {
    std::vector<TSeen> seen;
    Recordset rs;
    rs.Open("SELECT ID, T, B, N FROM M ORDER BY ID", conn_);
    for (std::size_t i = 0; i < skip && !rs.Eof(); ++i) rs.MoveNext();
    if (buffer) rs.BufferStream(*buffer);
    for (; !rs.Eof(); rs.MoveNext()) {
      TSeen row;
      const auto view = rs.Item("B").ByteView();
      row.View.assign(view.begin(), view.end());
      row.Null = rs.Item("B").IsNull();
      for (const char* c : {"ID", "T", "B", "N"}) row.Values.push_back(rs.Item(c).Value());
      seen.push_back(std::move(row));
    }
    return seen;
  };
  const std::vector<TSeen> live = readAll(std::nullopt, 0);
  ASSERT_EQ(live.size(), sizes.size() + 1);
  for (std::size_t i = 0; i < sizes.size(); ++i) ASSERT_EQ(live[i].View.size(), sizes[i]) << i;
  EXPECT_TRUE(live.back().Null);
  for (const std::size_t bound : {std::size_t(-1), kBlock + kShared, std::size_t(0)}) {
    for (const std::size_t skip : {std::size_t(0), std::size_t(3), std::size_t(8)}) {
      SCOPED_TRACE("bound " + IntToStr(static_cast<long long>(bound)) + ", from row " +
                   IntToStr(static_cast<long long>(skip)));
      // Twice: the second stream copies into the first one's memory.
      for (int pass = 0; pass < 2; ++pass) {
        const std::vector<TSeen> kept = readAll(bound, skip);
        ASSERT_GE(kept.size(), 1u);
        ASSERT_LE(kept.size() + skip, live.size());
        if (bound == std::size_t(-1)) {
          EXPECT_EQ(kept.size() + skip, live.size());
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
          const TSeen& a = live[i + skip];
          const TSeen& b = kept[i];
          ASSERT_EQ(b.Null, a.Null) << i + skip;
          ASSERT_TRUE(b.View == a.View) << "row " << i + skip;
          for (std::size_t c = 0; c < a.Values.size(); ++c) {
            ASSERT_EQ(b.Values[c].VarType(), a.Values[c].VarType()) << i + skip << " column " << c;
            if (a.Values[c].VarType() == (varArray | varByte)) {
              ASSERT_TRUE(b.Values[c].Bytes() == a.Values[c].Bytes()) << i + skip;
            } else if (!a.Values[c].IsNull()) {
              ASSERT_EQ(b.Values[c].AsString(), a.Values[c].AsString()) << i + skip << " column " << c;
            }
          }
        }
      }
    }
  }
}

// A row read into memory gives each column as the engine's row gives it:
// the same kind of Variant and value, NULL, and the same view through the
// field's readers, for every type the engines read, and for the values a
// SQLite column holds against its declared type (a big integer in an
// INTEGER column, an integer in a DOUBLE one, a text in a NUMERIC one, bytes
// in an INTEGER one, a number in a text one).
TEST_P(DataEngineTest, KeptRowsGiveEveryTypeAsTheEnginesRowsGive) {
  conn_.Execute(Pg() ? "CREATE TABLE K (ID INTEGER, I INTEGER, SI SMALLINT, BI BIGINT, TI SMALLINT, D DOUBLE "
                       "PRECISION, N NUMERIC(10,3), S REAL, T VARCHAR(20), C CHAR(3), DT TIMESTAMP, DA DATE, "
                       "B BOOLEAN, BL BYTEA)"
                     : "CREATE TABLE K (ID INTEGER, I INTEGER, SI SMALLINT, BI BIGINT, TI TINYINT, D DOUBLE, "
                       "N NUMERIC(10,3), S SINGLE, T VARCHAR(20), C CHAR(3), DT DATETIME, DA DATE, B BIT, "
                       "BL LONGBINARY)");
  conn_.Execute(Pg() ? "INSERT INTO K VALUES (1, -7, -32768, 9000000000000000000, 200, 2.5, 12.345, 1.5, "
                       "'text', 'ab', '2026-12-15 10:11:12', '2026-12-15', true, '\\x00ff10')"
                     : "INSERT INTO K VALUES (1, -7, -32768, 9000000000000000000, 200, 2.5, 12.345, 1.5, "
                       "'text', 'ab', '2026-12-15 10:11:12', '2026-12-15', 1, x'00ff10')");
  conn_.Execute("INSERT INTO K (ID) VALUES (2)");
  conn_.Execute(Pg() ? "INSERT INTO K VALUES (3, 2147483647, 7, -1, 0, 7, -0.5, -0.25, '', '', "
                       "'1999-01-01 00:00:00', '1999-01-01', false, '')"
                     : "INSERT INTO K VALUES (3, 3000000000, 7, -1, 300, 7, 'abc', -0.25, 42, '', "
                       "'not a date', 5.5, 0, '')");
  if (!Pg()) conn_.Execute("INSERT INTO K VALUES (4, x'0102', 7, 2.75, -1, x'', 1e300, 3, 4.5, 'é', 45000, 'x', 2, 'b')");
  // Numbers the engine's row converts by the column: a SMALLINT past 16
  // bits, a SINGLE that a float rounds, a BIT other than 0 and 1.
  if (!Pg()) conn_.Execute("INSERT INTO K VALUES (5, 1, 70000, 1, 1, 1, 1, 0.1, 1, 'x', 1, 1, -3, x'01')");
  const char* columns[] = {"ID", "I", "SI", "BI", "TI", "D", "N", "S", "T", "C", "DT", "DA", "B", "BL"};
  struct TSeen {
    Variant Value;
    bool Null = false;
    std::vector<std::uint8_t> View;
    std::string Int, Float;
    // What the Value itself gives as a number.
    std::string ValueInt, ValueFloat;
  };
  const auto readAll = [&](bool keep) {
    std::vector<std::vector<TSeen>> rows;
    Recordset rs;
    rs.Open("SELECT * FROM K ORDER BY ID", conn_);
    if (keep) rs.BufferStream(std::size_t(-1));
    for (; !rs.Eof(); rs.MoveNext()) {
      std::vector<TSeen> row;
      for (const char* c : columns) {
        data::Field& f = rs.Item(c);
        TSeen seen;
        seen.Null = f.IsNull();
        const auto view = f.ByteView();
        seen.View.assign(view.begin(), view.end());
        // The number readers raise for a value that is not one; the
        // message is what both rows must give then.
        try {
          seen.Int = IntToStr(static_cast<long long>(f.AsInt64()));
        } catch (const Exception& e) {
          seen.Int = "raises " + e.Message();
        }
        try {
          seen.Float = FloatToStr(f.AsDouble());
        } catch (const Exception& e) {
          seen.Float = "raises " + e.Message();
        }
        seen.Value = f.Value();
        try {
          seen.ValueInt = IntToStr(static_cast<long long>(seen.Value.AsInt64()));
        } catch (const Exception& e) {
          seen.ValueInt = "raises " + e.Message();
        }
        try {
          seen.ValueFloat = FloatToStr(seen.Value.AsDouble());
        } catch (const Exception& e) {
          seen.ValueFloat = "raises " + e.Message();
        }
        row.push_back(std::move(seen));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  };
  const auto live = readAll(false);
  ASSERT_EQ(live.size(), Pg() ? 3u : 5u);
  for (int pass = 0; pass < 2; ++pass) {
    const auto kept = readAll(true);
    ASSERT_EQ(kept.size(), live.size());
    for (std::size_t r = 0; r < live.size(); ++r)
      for (std::size_t c = 0; c < std::size(columns); ++c) {
        SCOPED_TRACE("row " + IntToStr(static_cast<long long>(r + 1)) + ", column " + columns[c]);
        const TSeen &a = live[r][c], &b = kept[r][c];
        ASSERT_EQ(b.Value.VarType(), a.Value.VarType());
        EXPECT_TRUE(b.Value == a.Value || (a.Value.IsNull() && b.Value.IsNull()));
        if (a.Value.VarType() == (varArray | varByte)) {
          EXPECT_TRUE(b.Value.Bytes() == a.Value.Bytes());
        } else if (!a.Value.IsNull()) {
          EXPECT_EQ(b.Value.AsString(), a.Value.AsString());
        }
        EXPECT_EQ(b.Null, a.Null);
        EXPECT_TRUE(b.View == a.View);
        EXPECT_EQ(b.Int, a.Int);
        EXPECT_EQ(b.Float, a.Float);
        // The typed reads give what the Value gives, live or kept.
        EXPECT_EQ(a.Int, a.ValueInt);
        EXPECT_EQ(a.Float, a.ValueFloat);
        EXPECT_EQ(b.Int, b.ValueInt);
        EXPECT_EQ(b.Float, b.ValueFloat);
      }
  }
}

/// How a message names the database of a connection string: the SQLite
/// file's full name, or the PostgreSQL database's quoted name.
std::string DatabaseNamed(const std::string& connectionString) {
  for (const data::TConnectionPair& p : data::ParseConnectionString(connectionString)) {
    if (SameText(p.Key, "Data Source")) return std::filesystem::weakly_canonical(p.Value).string();
    if (SameText(p.Key, "Database")) return "\"" + p.Value + "\"";
  }
  return "?";
}

// Every error of a statement names the database it ran in, whatever the
// statement and wherever it fails (preparing, running, reading its rows,
// a transaction's end), so that of several databases the one at fault shows.
TEST_P(DataEngineTest, EveryErrorOfAStatementNamesItsDatabase) {
  conn_.Execute("CREATE TABLE E (ID INTEGER PRIMARY KEY, V INTEGER)");
  conn_.Execute("INSERT INTO E VALUES (1, 0)");
  const std::string named = DatabaseNamed(engine_.ConnectionString);
  struct TCase {
    const char* What;
    std::function<void()> Run;
    bool RaisesOnPostgres = true; // it takes two statements, and ends no transaction quietly
  };
  const std::vector<TCase> cases = {
      {"a missing table", [&] { Recordset rs; rs.Open("SELECT * FROM NO_SUCH_TABLE", conn_); }},
      {"a missing column", [&] { Recordset rs; rs.Open("SELECT NO_SUCH_COLUMN FROM E", conn_); }},
      {"a malformed statement", [&] { conn_.Execute("CREATE TABLE ("); }},
      {"a duplicate key", [&] { conn_.Execute("INSERT INTO E VALUES (1, 1)"); }},
      {"a failure while reading rows", [&] {
         Recordset rs;
         rs.Open(Pg() ? "SELECT CAST('x' || ID AS INTEGER) AS N FROM E"
                      : "SELECT * FROM E WHERE V = abs(-9223372036854775807 - 1)",
                 conn_);
         while (!rs.Eof()) rs.MoveNext();
       }},
      {"two statements in one call", [&] { conn_.Execute("SELECT 1; SELECT 2"); }, false},
      {"an end of no transaction", [&] { conn_.CommitTrans(); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      c.Run();
      if (!Pg() || c.RaisesOnPostgres) ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("in the database " + named), std::string::npos) << e.Message();
    }
  }
  // The session goes on.
  EXPECT_EQ(Count("E"), 1);
}

// The updatable row names its columns as the engine returned them, quoted:
// keywords, a mixed-case name and one with a double quote are written by
// both the INSERT and the UPDATE.
TEST_P(DataEngineTest, UpdatableRowsWriteColumnsNamedLikeKeywords) {
  conn_.Execute("CREATE TABLE KW (ID INTEGER, \"WHEN\" VARCHAR(10), \"order\" INTEGER, \"Group\" VARCHAR(10), "
                "\"a\"\"b\" VARCHAR(10))");
  Recordset w;
  w.Open("SELECT * FROM KW", conn_, 2, 3);
  ASSERT_EQ(w.Fields().Count(), 5);
  w.AddNew();
  w.Item("ID").SetValue(Variant(1));
  w.Item("WHEN").SetValue(Variant("now"));
  w.Item("order").SetValue(Variant(7));
  w.Item("Group").SetValue(Variant("g"));
  w.Item("a\"b").SetValue(Variant("q"));
  w.Update();
  w.MoveFirst();
  w.Item("order").SetValue(Variant(8));
  w.Item("a\"b").SetValue(Variant("r"));
  w.Update();
  Recordset rs;
  rs.Open("SELECT ID, \"WHEN\", \"order\", \"Group\", \"a\"\"b\" FROM KW", conn_);
  ASSERT_FALSE(rs.Eof());
  std::string row;
  for (int i = 0; i < rs.Fields().Count(); ++i) row += rs.Fields()[i].Value().AsString() + "|";
  EXPECT_EQ(row, "1|now|8|g|r|");
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
}

TEST_P(DataEngineTest, OneStatementPerCall) {
  conn_.Execute("CREATE TABLE ONE (ID INTEGER)");
  EXPECT_THROW(conn_.Execute("INSERT INTO ONE VALUES (1); DROP TABLE ONE"), data::EDataError);
  EXPECT_EQ(Count("ONE"), 0);
}

TEST_P(DataEngineTest, PrepareChecksAStatementWithoutRunningIt) {
  conn_.Execute("CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
  const int statements = conn_.StatementCount();
  conn_.Prepare("INSERT INTO P VALUES (1, 'a')");
  conn_.Prepare("UPDATE P SET NAME='b' WHERE ID=1");
  conn_.Prepare("CREATE INDEX P_NAME ON P (NAME)");
  EXPECT_EQ(conn_.StatementCount(), statements);
  EXPECT_EQ(Count("P"), 0);
  // Refused as Execute would refuse it.
  for (const char* bad : {"SELECT * FROM NO_SUCH_TABLE", "SELECT NO_SUCH_COLUMN FROM P", "SELEC * FROM P",
                          "INSERT INTO P VALUES (2, 'b'); DROP TABLE P"})
    EXPECT_THROW(conn_.Prepare(bad), data::EDataError) << bad;
  // A refused statement inside a transaction leaves the transaction usable.
  conn_.BeginTrans();
  conn_.Execute("INSERT INTO P VALUES (3, 'c')");
  EXPECT_THROW(conn_.Prepare("DELETE FROM NO_SUCH_TABLE"), data::EDataError);
  conn_.Execute("INSERT INTO P VALUES (4, 'd')");
  conn_.CommitTrans();
  EXPECT_EQ(Count("P"), 2);
}

TEST_P(DataEngineTest, UpdatableRecordsetsNeedTheSelectFromForm) {
  conn_.Execute("CREATE TABLE U (ID INTEGER)");
  Recordset rs;
  EXPECT_THROW(rs.Open("SELECT ID FROM U", conn_, 2, 3), data::EDataError);
  EXPECT_EQ(rs.State(), 0);
  rs.Open("select * from U where ID > 0", conn_, 2, 3);
  EXPECT_TRUE(rs.Eof());
  EXPECT_TRUE(rs.Bof());
}

TEST_P(DataEngineTest, HooksLogFailAndRename) {
  conn_.Execute("CREATE TABLE H (UID INTEGER)");
  std::vector<std::string> log;
  conn_.Hooks().StatementLog = [&](const std::string& sql) { log.push_back(sql); };
  conn_.Hooks().RenameColumn = [](const std::string& n) { return "GEO." + n; };
  Recordset rs;
  rs.Open("SELECT * FROM H", conn_);
  EXPECT_NE(rs.Fields().Find("GEO.UID"), nullptr);
  conn_.Hooks().FailAt = conn_.StatementCount() + 2;
  conn_.Hooks().FailKind = data::TInjectedFailure::DuplicateKey;
  conn_.Execute("INSERT INTO H VALUES (1)");
  try {
    conn_.Execute("INSERT INTO H VALUES (2)");
    FAIL();
  } catch (const data::EDataError& e) {
    EXPECT_TRUE(e.IsDuplicateKey());
  }
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "SELECT * FROM H");
  conn_.Hooks() = data::TDataHooks();
  EXPECT_EQ(Count("H"), 1); // the failed statement was never sent
}

INSTANTIATE_TEST_SUITE_P(Engines, DataEngineTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// ---- PostgreSQL only ---------------------------------------------------------------

class DataPostgresTest : public DataEngineTest {};

TEST_P(DataPostgresTest, TruncatedIdentifierIsAnError) {
  const std::string longName(70, 'x');
  try {
    conn_.Execute("CREATE TABLE " + longName + " (ID INTEGER)");
    FAIL() << "a 70-character name was cut silently";
  } catch (const data::EDataError& e) {
    EXPECT_EQ(e.SqlState(), "42622") << e.Message();
  }
}

TEST_P(DataPostgresTest, LostConnectionIsReportedAndTheNextCallReconnects) {
  conn_.Execute("CREATE TABLE L (ID INTEGER)");
  try {
    conn_.Execute("SELECT pg_terminate_backend(pg_backend_pid())");
    FAIL() << "the connection was not lost";
  } catch (const data::EDataConnectionLost& e) {
    EXPECT_NE(e.Message().find("database connection lost"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("not confirmed"), std::string::npos);
  }
  conn_.Execute("INSERT INTO L VALUES (1)");
  EXPECT_EQ(Count("L"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engine, DataPostgresTest, ::testing::Values("postgres"),
                         [](const auto& info) { return std::string(info.param); });

// ---- SQLite only ----------------------------------------------------------------------

class DataSqliteTest : public DataEngineTest {};

TEST_P(DataSqliteTest, MultiColumnAddIsSplitIntoOneAddPerColumn) {
  conn_.Execute("CREATE TABLE M (ID INTEGER)");
  conn_.Execute("ALTER TABLE M ADD A VARCHAR(10), B NUMERIC(10,2), C DOUBLE");
  Recordset rs;
  rs.Open("SELECT * FROM M", conn_);
  EXPECT_EQ(rs.Fields().Count(), 4);
  // All or nothing: the second column exists already.
  EXPECT_THROW(conn_.Execute("ALTER TABLE M ADD D INTEGER, A INTEGER"), data::EDataError);
  Recordset again;
  again.Open("SELECT * FROM M", conn_);
  EXPECT_EQ(again.Fields().Count(), 4);
}

TEST_P(DataSqliteTest, PrepareChecksEachColumnOfAMultiColumnAdd) {
  conn_.Execute("CREATE TABLE M (ID INTEGER)");
  conn_.Prepare("ALTER TABLE M ADD A VARCHAR(10), B DOUBLE");
  Recordset rs;
  rs.Open("SELECT * FROM M", conn_);
  EXPECT_EQ(rs.Fields().Count(), 1);
  rs.Close();
  EXPECT_THROW(conn_.Prepare("ALTER TABLE M ADD A VARCHAR(10), ID INTEGER"), data::EDataError);
  EXPECT_THROW(conn_.Prepare("ALTER TABLE NO_SUCH_TABLE ADD A VARCHAR(10), B DOUBLE"), data::EDataError);
}

INSTANTIATE_TEST_SUITE_P(Engine, DataSqliteTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return std::string(info.param); });

// ---- connection strings and files ----------------------------------------------------

TEST(DataConnectionString, PairsAreTrimmedAndQuotedValuesKeepSemicolons) {
  const auto pairs = data::ParseConnectionString(
      "\"Provider = SQLite ; Data Source=\"a;b.db\"; Jet OLEDB:Engine Type=4;;x\"");
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].Key, "Provider");
  EXPECT_EQ(pairs[0].Value, "SQLite");
  EXPECT_EQ(pairs[1].Value, "a;b.db");
  EXPECT_EQ(pairs[2].Key, "Jet OLEDB:Engine Type");
  EXPECT_EQ(pairs[3].Key, "x");
}

TEST(DataConnectionString, UnknownProvidersAndJetFilesAreRefused) {
  sktest::TTempDir dir("data");
  Connection c;
  try {
    c.Open("Provider=SQLOLEDB;Data Source=x");
    FAIL();
  } catch (const data::EDataError& e) {
    EXPECT_EQ(e.Message(), "Provider not supported: SQLOLEDB");
  }
  std::string jet(2048, '\0');
  std::memcpy(&jet[4], "Standard Jet DB", 15);
  const std::string mdb = dir.Write("old.mdb", jet);
  try {
    c.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb);
    FAIL();
  } catch (const data::EDataError& e) {
    EXPECT_EQ(e.Message(), "Jet/Access database files are not supported: " + mdb);
  }
  EXPECT_THROW(c.Open("Provider=SQLite;Data Source=" + (dir / "missing.db")), data::EDataError);
  // A FIFO or a folder as the database is refused at once, naming it.
  const std::string fifo = dir / "pipe.db";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& odd : {fifo, dir.Path()}) {
    try {
      c.Open("Provider=SQLite;Data Source=" + odd);
      ADD_FAILURE() << "opened " << odd;
    } catch (const data::EDataError& e) {
      EXPECT_NE(e.Message().find(odd), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(c.State(), 0);
}

// A FIFO (or a folder) where the engine would open the database's journal,
// log or index file is refused at open, naming it, instead of waiting for
// ever. Each open runs in a child process that an alarm ends if it hangs.
TEST(DataConnectionString, CompanionsThatAreNotFilesAreRefused) {
  sktest::TTempDir dir("data");
  const std::string db = dir / "Layers.mdb";
  data::CreateDatabaseFile(db);
  {
    Connection c;
    c.Open("Provider=SQLite;Data Source=" + db);
    c.Execute("CREATE TABLE T (ID INTEGER)");
    c.Execute("INSERT INTO T VALUES (1)");
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    for (const bool fifo : {true, false}) {
      const std::string companion = db + suffix;
      std::filesystem::remove(companion);
      if (fifo)
        ASSERT_EQ(::mkfifo(companion.c_str(), 0600), 0);
      else
        std::filesystem::create_directory(companion);
      // 0 refused naming the companion, 1 opened and read, 2 another error.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::alarm(60);
        int code = 2;
        try {
          Connection c;
          c.Open("Provider=SQLite;Data Source=" + db);
          Recordset rs;
          rs.Open("SELECT COUNT(*) FROM T", c);
          code = 1;
        } catch (const data::EDataError& e) {
          code = e.Message() == "Not a regular file: " + companion + (fifo ? " is a FIFO" : " is a folder") ? 0 : 2;
          if (code == 2) std::fprintf(stderr, "%s\n", e.Message().c_str());
        }
        ::_exit(code);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status)) << suffix << (fifo ? " FIFO" : " folder") << ": the open hung";
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << suffix << (fifo ? " FIFO" : " folder");
      }
      std::filesystem::remove(companion);
    }
  // Regular companions are the engine's own.
  Connection c;
  c.Open("Provider=SQLite;Data Source=" + db);
  Recordset rs;
  rs.Open("SELECT COUNT(*) FROM T", c);
  EXPECT_EQ(rs.Fields()[0].Value().AsInt64(), 1);
}

// Another connection's long save: the writer waits while the holder of the
// lock keeps writing (its log grows), longer than any fixed wait would, and
// gives up after a stall with a message that names the file.
TEST(DataSqliteBusy, AWriterWaitsWhileTheLockHolderMakesProgress) {
  sktest::TTempDir dir("data");
  const std::string db = dir / "Layers.mdb";
  data::CreateDatabaseFile(db);
  const std::string source = "Provider=SQLite;Data Source=" + db;
  Connection holder, waiter;
  holder.Open(source);
  waiter.Open(source);
  holder.Execute("CREATE TABLE T (ID INTEGER, PAD BLOB)");
  holder.Execute("PRAGMA cache_size=1"); // every change reaches the log at once
  const auto stall = data::SetSqliteBusyStall(std::chrono::milliseconds(2000));
  auto restore = ScopeExit([&] { data::SetSqliteBusyStall(stall); });
  // A save that keeps writing for 70 rounds of 100 ms (7 s and more on a busy
  // machine), past the 5 s a fixed wait allowed: counted, not timed, so that
  // a slow machine stretches the save rather than cutting it short.
  holder.BeginTrans();
  holder.Execute("INSERT INTO T VALUES (1, zeroblob(8192))");
  std::atomic<bool> done{false};
  std::string failure;
  std::thread other([&] {
    try {
      waiter.Execute("INSERT INTO T VALUES (2, NULL)");
    } catch (const Exception& e) {
      failure = e.Message();
    }
    done = true;
  });
  for (int i = 3; i < 73 && !done; ++i) {
    holder.Execute("INSERT INTO T VALUES (" + IntToStr(i) + ", zeroblob(8192))");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  holder.CommitTrans();
  other.join();
  EXPECT_EQ(failure, "");
  {
    Recordset rs;
    rs.Open("SELECT COUNT(*) FROM T WHERE ID = 2", holder);
    EXPECT_EQ(rs.Fields()[0].Value().AsInt64(), 1);
  }
  // A holder that makes no progress: given up after the stall, naming the file.
  holder.BeginTrans();
  holder.Execute("INSERT INTO T VALUES (100, NULL)");
  try {
    waiter.Execute("INSERT INTO T VALUES (101, NULL)");
    ADD_FAILURE() << "written past another connection's lock";
  } catch (const data::EDataError& e) {
    EXPECT_NE(e.Message().find("another program holds " + db), std::string::npos) << e.Message();
  }
  holder.RollbackTrans();
}

TEST(DataConnectionString, RelativeSourcesResolveAgainstTheCurrentFolder) {
  sktest::TTempDir dir("data");
  data::CreateDatabaseFile(dir / "Layers.mdb");
  EXPECT_EQ(dir.Read(dir / "Layers.mdb").substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_THROW(data::CreateDatabaseFile(dir / "Layers.mdb"), data::EDataError); // never overwritten
  TCurrentDirGuard keep;
  SetCurrentDir(dir.Path());
  for (const char* source : {"Layers.mdb", "LAYERS.MDB"}) {
    Connection c;
    c.Open(std::string("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + source);
    c.Execute("CREATE TABLE IF NOT EXISTS T (ID INTEGER)");
    EXPECT_EQ(c.Engine(), data::TEngine::SQLite);
  }
}


// ---- write-ahead-log files the user may not write ------------------------------------

/// What a child process running as an unprivileged user (root may write
/// any file) read from table T of `source`: 0 the `rows` rows, 1 fewer
/// (read past the log), 2 another error, 4 refused with the message that
/// names the file, 3 the rights could not be dropped.
int CountAsUnprivileged(const std::string& source, const std::string& file, std::int64_t rows) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    int code = 2;
    try {
      Connection c;
      c.Open(source);
      Recordset rs;
      rs.Open("SELECT COUNT(*) AS N FROM T", c);
      code = rs.Item("N").Value().AsInt64() == rows ? 0 : 1;
    } catch (const data::EDataError& e) {
      code = e.Message().find(file + " has unsaved journal content and its folder is not writable") !=
                     std::string::npos
                 ? 4
                 : 2;
      if (code == 2) std::fprintf(stderr, "%s\n", e.Message().c_str());
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A database copied with its log (committed transactions the file does not
// hold yet) and without the log's index file into a folder nobody may
// write, as on read-only media: the transactions are read, or the file is
// refused with a message naming it, never read as it was before them. A
// database file the user may write in such a folder reads as one he may
// not write.
TEST(DataSqliteWal, ALogInAFolderNobodyMayWriteIsNeverPassedOver) {
  sktest::TTempDir dir("wal");
  // The unprivileged user passes through it to the folders below.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string source = dir / "src.db";
  data::CreateDatabaseFile(source);
  {
    Connection c;
    c.Open("Provider=SQLite;Data Source=" + source);
    c.Execute("CREATE TABLE T (A INTEGER)");
    for (int i = 0; i < 3; ++i) c.Execute("INSERT INTO T VALUES (" + IntToStr(i) + ")");
  }
  ASSERT_FALSE(FileExists(source + "-wal")) << "the last connection checkpoints and removes the log";
  struct TCase {
    const char* Name;
    bool WithLog;
    mode_t FileMode;
  };
  const TCase cases[] = {
      {"log, read-only file", true, 0444},
      {"log, writable file", true, 0666},
      {"no log, writable file", false, 0666},
  };
  std::vector<std::string> folders;
  {
    // Two more rows, held in the log while this connection is open.
    Connection writer;
    writer.Open("Provider=SQLite;Data Source=" + source);
    for (int i = 3; i < 5; ++i) writer.Execute("INSERT INTO T VALUES (" + IntToStr(i) + ")");
    ASSERT_GT(FileSizeOf(source + "-wal"), 32);
    for (const TCase& c : cases) {
      if (!c.WithLog) continue;
      const std::string folder = dir / ("media" + IntToStr(static_cast<long long>(folders.size())));
      ASSERT_TRUE(ForceDirectories(folder));
      ASSERT_TRUE(std::filesystem::copy_file(source, folder + "/copy.db"));
      ASSERT_TRUE(std::filesystem::copy_file(source + "-wal", folder + "/copy.db-wal"));
      folders.push_back(folder);
    }
  }
  for (const TCase& c : cases) {
    if (c.WithLog) continue;
    const std::string folder = dir / ("media" + IntToStr(static_cast<long long>(folders.size())));
    ASSERT_TRUE(ForceDirectories(folder));
    ASSERT_TRUE(std::filesystem::copy_file(source, folder + "/copy.db"));
    folders.push_back(folder);
  }
  std::size_t next = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = folders[next++], file = folder + "/copy.db";
    ASSERT_EQ(::chmod(file.c_str(), c.FileMode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    for (const char* mode : {"", ";Mode=Read"}) {
      SCOPED_TRACE(mode);
      const int code = CountAsUnprivileged("Provider=SQLite;Data Source=" + file + mode, file, 5);
      if (c.WithLog)
        EXPECT_TRUE(code == 0 || code == 4) << code << " (1: the log was passed over, 2: another error)";
      else
        EXPECT_EQ(code, 0) << "(2: an error)";
    }
    ::chmod(folder.c_str(), 0700);
    EXPECT_FALSE(FileExists(file + "-shm"));
  }
}

// A result recorded from the test server (tests/data/pgrows/record_pgrows.py)
// goes through the engine's row decoding without a server.
std::string ReadRecording(const std::string& name) {
  std::ifstream in(std::string(std::getenv("SK_TEST_DATA")) + "/pgrows/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A recording of one row; each column: type OID, format (0 text, 1 binary)
/// and value (nullopt: NULL).
struct TRecordedValue {
  unsigned Oid;
  int Format;
  std::optional<std::string> Value;
};
std::string OneRowRecording(const std::vector<TRecordedValue>& values) {
  std::string out = "SKPGROWS";
  const auto big = [&](std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  big(values.size(), 2);
  for (const TRecordedValue& v : values) {
    big(v.Oid, 4);
    big(0xFFFFFFFFu, 4);
    out += static_cast<char>(v.Format);
    out += "\x01"
           "c";
  }
  big(1, 4);
  for (const TRecordedValue& v : values) {
    big(v.Value ? v.Value->size() : 0xFFFFFFFFu, 4);
    if (v.Value) out += *v.Value;
  }
  return out;
}

TEST(DataPostgresRecording, RecordedRowGivesTheServersValues) {
  const data::detail::TPostgresRows r = data::detail::DecodePostgresRecording(ReadRecording("all_types.pgrows"));
  ASSERT_EQ(r.Columns.size(), 16u);
  ASSERT_EQ(r.Rows.size(), 2u);
  const data::detail::TRow& row = r.Rows[0];
  const auto at = [&](const std::string& name) -> const Variant& {
    for (std::size_t i = 0; i < r.Columns.size(); ++i)
      if (r.Columns[i].Name == name) return row[i];
    ADD_FAILURE() << "no column " << name;
    return row[0];
  };
  EXPECT_EQ(at("i2").AsInt64(), 1);
  EXPECT_EQ(at("i4").AsInt64(), -70000);
  EXPECT_EQ(at("i8").AsInt64(), 5000000000LL);
  EXPECT_EQ(at("f4").AsDouble(), 1.5);
  EXPECT_EQ(at("f8").AsDouble(), -2.25);
  EXPECT_NEAR(at("num").AsDouble(), 12345.678, 1e-9);
  EXPECT_TRUE(at("b").AsBoolean());
  EXPECT_EQ(data::detail::DaysToIso(at("d").AsDouble()).substr(0, 10), "2024-02-29");
  EXPECT_NEAR(at("t").AsDouble(), 12.5 / 24, 1e-9);
  EXPECT_EQ(data::detail::DaysToIso(at("ts").AsDouble()), "2024-02-29 12:30:00");
  EXPECT_EQ(data::detail::DaysToIso(at("tz").AsDouble()), "2024-02-29 12:30:00");
  EXPECT_EQ(at("tx").AsString(), "text");
  EXPECT_EQ(at("ch").AsString(), "ab  ");
  EXPECT_EQ(at("vc").AsString(), "vc");
  EXPECT_EQ(at("nm").AsString(), "nm");
  EXPECT_EQ(at("bt").Bytes(), (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
  for (const Variant& v : r.Rows[1]) EXPECT_TRUE(v.IsNull());
}

TEST(DataPostgresRecording, ValuesOfTheWrongWidthAndCutRecordingsAreErrors) {
  // The recorded server row with its int4 sent in 2 bytes.
  EXPECT_THROW(data::detail::DecodePostgresRecording(ReadRecording("short_int.pgrows")), data::EDataError);
  const std::string good = ReadRecording("all_types.pgrows");
  for (const std::size_t cut : {std::size_t{0}, std::size_t{9}, std::size_t{40}, good.size() - 1})
    EXPECT_THROW(data::detail::DecodePostgresRecording(good.substr(0, cut)), data::EDataError) << cut;
  // Each fixed-width binary type, one byte short and with no bytes at all.
  for (const unsigned oid : {21u, 23u, 20u, 700u, 701u, 1082u, 1083u, 1114u, 1184u})
    for (const std::string& value : {std::string(), std::string(1, '\x01')})
      EXPECT_THROW(data::detail::DecodePostgresRecording(OneRowRecording({{oid, 1, value}})), data::EDataError)
          << oid << " " << value.size();
}

TEST(DataPostgresRecording, TextValuesKeepTheirTextAndEmptyValuesAreNotNull) {
  const data::detail::TPostgresRows r = data::detail::DecodePostgresRecording(
      OneRowRecording({{23, 0, "42"}, {25, 1, ""}, {17, 1, std::nullopt}, {1700, 1, std::string(1, '\0')}}));
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0][0].AsString(), "42");
  EXPECT_FALSE(r.Rows[0][1].IsNull());
  EXPECT_EQ(r.Rows[0][1].AsString(), "");
  EXPECT_TRUE(r.Rows[0][2].IsNull());
  EXPECT_EQ(r.Rows[0][3].AsDouble(), 0.0);
}

} // namespace dataaccess_test
