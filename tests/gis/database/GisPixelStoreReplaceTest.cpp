// Replacing a second-version pixel store: a writer killed at any statement
// of the replacement (the drop, the new tables, a cell, a pyramid level)
// leaves the older store whole or the new one whole, on both engines; other
// connections see the older store until the new one is done. Making a new
// store likewise: a failure or a kill at any statement of its making leaves
// no store or the whole new one, and the name can be used again.
#include "gis/database/GisFilePixelStoreAdo2.h"
#include "gis/database/GisSharedConnections.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace pixelreplace_test {

using sqltest_support::KillAfterStatements;
using sqltest_support::TKilledChild;

class PixelStoreReplaceTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    const char* share = std::getenv("SK_SHARE_DIR");
    ASSERT_NE(share, nullptr);
    ::setenv("CommonFilesDir", share, 1);
    SK_MAKE_TEST_ENGINE(engine_, GetParam());
    pg_ = engine_.Engine == data::TEngine::PostgreSQL;
  }
  std::string Config(const std::string& ado) const {
    return std::string("Storage=PixelStore2\\nLayer=ORTHO\\nDialect=") + (pg_ ? "POSTGRES" : "MSJET") +
           "\\nADO=" + ado;
  }
  /// A store of 2 x 2 cells of generation `generation` (each cell one grey
  /// of its own) with its pyramid, over the store of the name.
  void Build(const std::string& ado, int generation) {
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore(Config(ado), {0, 0, 1024, 1024}, 1, 3, 75);
    for (int cell = 0; cell < 4; ++cell) {
      TBitmap bitmap(512, 512, pf24bit);
      for (int y = 0; y < 512; ++y) std::memset(bitmap.ScanLine(y), 40 * generation + 10 * cell, 512 * 3);
      store.WriteBitmap((cell % 2) * 512, (cell / 2) * 512, bitmap);
    }
    store.Complete();
  }

  sktest::TTestEngine engine_;
  bool pg_ = false;
};

// The first child replaces the store to its end (counting its statements);
// the others are killed after a number of statements a generator picks.
// The database is then the one before the replacement or the one after it,
// never a store without its cells or a cell without its level.
TEST_P(PixelStoreReplaceTest, AKilledReplacementLeavesTheOldOrTheNewStore) {
  Build(engine_.ConnectionString, 1);
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  // The child's own connection: another spelling of the same database.
  std::string childAdo = engine_.ConnectionString + ";application_name=killed";
  std::string link;
  if (!pg_) {
    const std::string folder = ExtractFileDir(data::DataSourceFile(engine_.ConnectionString));
    link = folder + "-killed";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
    childAdo = "Provider=SQLite;Data Source=" + link + "/Layers.mdb";
  }
  std::mt19937 rnd(88);
  std::string after;
  long statements = 0;
  int kept = 0, replaced = 0;
  constexpr int kTrials = 7;
  for (int trial = 0; trial < kTrials; ++trial) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      try {
        data::Connection* c = GisSharedConnections().Acquire(childAdo, "", "");
        c->Hooks().StatementLog = [fd = progress[1]](const std::string&) {
          const char tick = 1;
          if (::write(fd, &tick, 1) != 1) ::_exit(3);
        };
        Build(childAdo, 2);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(progress[1]);
    const long killAt = trial == 0 ? -1 : std::uniform_int_distribution<long>(1, statements)(rnd);
    const TKilledChild end = KillAfterStatements(child, progress[0], killAt);
    const std::string now = sktest::DatabaseDump(engine_.ConnectionString);
    if (trial == 0) {
      ASSERT_TRUE(WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == 0) << "the replacement failed";
      statements = end.Seen;
      ASSERT_GT(statements, 10);
      after = now;
      ASSERT_NE(after, before);
    } else {
      ASSERT_TRUE(now == before || now == after)
          << "killed after " << end.Seen << " of " << statements << " statements: neither the old nor the new store";
    }
    if (now == after) {
      ++replaced;
      Build(engine_.ConnectionString, 1); // the older store again for the next trial
      ASSERT_TRUE(sktest::DatabaseDump(engine_.ConnectionString) == before);
    } else {
      ++kept;
    }
  }
  if (!link.empty()) std::filesystem::remove(link);
  const std::string line = std::string("[ killed store replacements ] ") + GetParam() + ": " + IntToStr(kTrials - 1) +
                           " killed, " + IntToStr(kept) + " kept the old store; " + IntToStr(statements) +
                           " statements per replacement\n";
  std::fputs(line.c_str(), stdout);
}

// While a replacement runs, another connection reads the older store whole
// (SQLite), or waits for it and gives up after its lock timeout naming the
// table (PostgreSQL, where the replacement holds the dropped table): never
// a half-made store. Once it is done, the new one.
TEST_P(PixelStoreReplaceTest, OtherConnectionsSeeTheOldStoreUntilTheNewOneIsDone) {
  const auto timeout = data::SetPostgresLockTimeout(std::chrono::milliseconds(300));
  auto restore = ScopeExit([&] { data::SetPostgresLockTimeout(timeout); });
  Build(engine_.ConnectionString, 1);
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  std::string childAdo = engine_.ConnectionString + ";application_name=other";
  std::string link;
  if (!pg_) {
    const std::string folder = ExtractFileDir(data::DataSourceFile(engine_.ConnectionString));
    link = folder + "-other";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
    childAdo = "Provider=SQLite;Data Source=" + link + "/Layers.mdb";
  }
  {
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore(Config(childAdo), {0, 0, 1024, 1024}, 1, 3, 75);
    EXPECT_TRUE(store.Replacing());
    TBitmap bitmap(512, 512, pf24bit);
    for (int y = 0; y < 512; ++y) std::memset(bitmap.ScanLine(y), 200, 512 * 3);
    store.WriteBitmap(0, 0, bitmap);
    try {
      EXPECT_TRUE(sktest::DatabaseDump(engine_.ConnectionString) == before) << "the half-made store shows";
      EXPECT_FALSE(pg_) << "read a table the replacement dropped";
    } catch (const data::EDataLockTimeout& e) {
      EXPECT_TRUE(pg_) << e.Message();
      EXPECT_NE(e.Message().find("\"ortho\""), std::string::npos) << e.Message();
    }
    store.Complete();
    EXPECT_FALSE(store.Replacing());
  }
  EXPECT_FALSE(sktest::DatabaseDump(engine_.ConnectionString) == before);
  if (!link.empty()) std::filesystem::remove(link);
}

/// The databases a new store is made in: an empty one, and one holding
/// another store (its catalogue made already).
struct TNewStoreStart {
  const char* What;
  bool OtherStore;
};
const TNewStoreStart kNewStoreStarts[] = {{"an empty database", false}, {"a database with another store", true}};

/// Takes the database back to `before` after a new store ORTHO was made
/// there: the tables it made dropped, its catalogue row deleted.
void DropNewStore(const std::string& ado, const std::string& before) {
  const std::string now = sktest::DatabaseDump(ado);
  data::Connection c;
  c.Open(ado);
  const auto tables = [](const std::string& dump) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < dump.size()) {
      const std::size_t end = dump.find('\n', at);
      const std::string line = dump.substr(at, end - at);
      if (line.size() > 2 && line.front() == '[' && line.back() == ']')
        names.push_back(line.substr(1, line.size() - 2));
      at = end == std::string::npos ? dump.size() : end + 1;
    }
    return names;
  };
  const std::vector<std::string> had = tables(before);
  for (const std::string& t : tables(now)) {
    if (std::find(had.begin(), had.end(), t) == had.end())
      c.Execute("DROP TABLE \"" + t + "\"");
    else if (UpperCase(t) == "VRKGISPIXELSTORE2")
      c.Execute("DELETE FROM \"" + t + "\" WHERE NAME = 'ORTHO'");
  }
}

// A failure at each statement of a new store's making (injected into the
// store's connection) leaves the database as it was, or the whole new store
// (a statement whose failure is expected, such as the catalogue's creation
// when it exists, or the reading of the store's row once it is made); the
// next attempt at the name makes the store.
TEST_P(PixelStoreReplaceTest, AFailedNewStoreLeavesNoTableBehind) {
  for (const TNewStoreStart& start : kNewStoreStarts) {
    SCOPED_TRACE(start.What);
    std::string ado = engine_.ConnectionString;
    if (start.OtherStore) {
      TGIS_FilePixelStoreAdo2 other;
      other.CreateStore(std::string("Storage=PixelStore2\\nLayer=OTHER\\nDialect=") + (pg_ ? "POSTGRES" : "MSJET") +
                            "\\nADO=" + ado,
                        {0, 0, 512, 512}, 1, 3, 75);
    }
    const std::string before = sktest::DatabaseDump(ado);
    data::Connection* c = GisSharedConnections().Acquire(ado, "", "");
    auto release = ScopeExit([&] { GisSharedConnections().Release(c); });
    long statements = 0;
    c->Hooks().StatementLog = [&](const std::string&) { ++statements; };
    {
      TGIS_FilePixelStoreAdo2 store;
      store.CreateStore(Config(ado), {0, 0, 1024, 1024}, 1, 3, 75);
    }
    c->Hooks().StatementLog = nullptr;
    const std::string after = sktest::DatabaseDump(ado);
    ASSERT_NE(after, before);
    ASSERT_GT(statements, 4);
    DropNewStore(ado, before);
    ASSERT_EQ(sktest::DatabaseDump(ado), before);
    int refused = 0;
    for (long k = 1; k <= statements; ++k) {
      SCOPED_TRACE("statement " + IntToStr(k) + " of " + IntToStr(statements) + " failed");
      c->Hooks().FailAt = c->StatementCount() + static_cast<int>(k);
      bool failed = false;
      try {
        TGIS_FilePixelStoreAdo2 store;
        store.CreateStore(Config(ado), {0, 0, 1024, 1024}, 1, 3, 75);
      } catch (const Exception&) {
        failed = true;
      }
      c->Hooks().FailAt = 0;
      const std::string now = sktest::DatabaseDump(ado);
      // A failure after the store was made (reading its catalogue row back)
      // leaves the whole store.
      EXPECT_TRUE(now == (failed ? before : after) || now == after) << "the failed store left a part behind:\n" << now;
      if (now == before) {
        ++refused;
        // The name is free: the next attempt makes the store.
        try {
          TGIS_FilePixelStoreAdo2 store;
          store.CreateStore(Config(ado), {0, 0, 1024, 1024}, 1, 3, 75);
        } catch (const Exception& e) {
          ADD_FAILURE() << "the next attempt was refused: " << e.Message();
        }
      }
      EXPECT_EQ(sktest::DatabaseDump(ado), after);
      DropNewStore(ado, before);
      ASSERT_EQ(sktest::DatabaseDump(ado), before);
    }
    EXPECT_GT(refused, 0);
  }
}

// A failure at each statement of a new store's first cell (injected into
// the store's connection) reports that statement's error, never the cell
// column that a failed lookup of the cell's row leaves unfound; the next
// attempt writes the cell.
TEST_P(PixelStoreReplaceTest, AFailedFirstCellReportsTheStatementsError) {
  const std::string ado = engine_.ConnectionString;
  data::Connection* c = GisSharedConnections().Acquire(ado, "", "");
  auto release = ScopeExit([&] { GisSharedConnections().Release(c); });
  long statements = 0;
  {
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore(Config(ado), {0, 0, 1024, 1024}, 1, 3, 75);
    c->Hooks().StatementLog = [&](const std::string&) { ++statements; };
    store.WriteBitmapBytes(0, 0, {1, 2, 3});
    c->Hooks().StatementLog = nullptr;
  }
  ASSERT_GT(statements, 1);
  int failed = 0;
  for (long k = 1; k <= statements; ++k) {
    SCOPED_TRACE("statement " + IntToStr(k) + " of " + IntToStr(statements) + " failed");
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore(Config(ado), {0, 0, 1024, 1024}, 1, 3, 75); // over the last: no cell yet
    c->Hooks().FailAt = c->StatementCount() + static_cast<int>(k);
    std::string message;
    try {
      store.WriteBitmapBytes(0, 0, {1, 2, 3});
    } catch (const Exception& e) {
      message = e.Message();
    }
    c->Hooks().FailAt = 0;
    ASSERT_FALSE(message.empty()) << "the failed statement went unreported";
    ++failed;
    EXPECT_NE(message.find("statement failed"), std::string::npos) << message;
    EXPECT_EQ(message.find("cannot be found"), std::string::npos) << message;
    store.WriteBitmapBytes(0, 0, {1, 2, 3});
    store.StartCells(store.Extent(), 1.0L);
    ASSERT_TRUE(store.NextCell());
    EXPECT_EQ(store.CellState(), TGIS_PixelStoreCellState::Data);
  }
  EXPECT_EQ(failed, statements);
}

// A writer killed before each statement of a new store's making in turn
// leaves no store or the whole new one, never a table without its catalogue
// row; the next attempt at the name makes the store.
TEST_P(PixelStoreReplaceTest, AKilledNewStoreLeavesNoStoreOrTheWholeStore) {
  std::string childAdo = engine_.ConnectionString + ";application_name=killed";
  std::string link;
  if (!pg_) {
    const std::string folder = ExtractFileDir(data::DataSourceFile(engine_.ConnectionString));
    link = folder + "-killednew";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
    childAdo = "Provider=SQLite;Data Source=" + link + "/Layers.mdb";
  }
  auto unlink = ScopeExit([&] {
    if (!link.empty()) std::filesystem::remove(link);
  });
  for (const TNewStoreStart& start : kNewStoreStarts) {
    // Under the sanitizers the same code runs from the empty database only.
    if (SK_ADDRESS_SANITIZER && start.OtherStore) continue;
    SCOPED_TRACE(start.What);
    const std::string ado = engine_.ConnectionString;
    if (start.OtherStore) {
      TGIS_FilePixelStoreAdo2 other;
      other.CreateStore(std::string("Storage=PixelStore2\\nLayer=OTHER\\nDialect=") + (pg_ ? "POSTGRES" : "MSJET") +
                            "\\nADO=" + ado,
                        {0, 0, 512, 512}, 1, 3, 75);
    }
    const std::string before = sktest::DatabaseDump(ado);
    std::string after;
    long statements = 0;
    int kept = 0, made = 0;
    // Run 0 makes the store to its end and counts its statements; run k is
    // stopped before its statement k and killed.
    for (long k = 0; k == 0 || k <= statements; ++k) {
      SCOPED_TRACE("killed before statement " + IntToStr(k));
      int progress[2], go[2];
      ASSERT_EQ(::pipe(progress), 0);
      ASSERT_EQ(::pipe(go), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(progress[0]);
        ::close(go[1]);
        try {
          data::Connection* c = GisSharedConnections().Acquire(childAdo, "", "");
          // Each statement waits for the test's word before it is sent.
          c->Hooks().StatementLog = [out = progress[1], in = go[0]](const std::string&) {
            char tick = 1;
            if (::write(out, &tick, 1) != 1 || ::read(in, &tick, 1) != 1) ::_exit(3);
          };
          TGIS_FilePixelStoreAdo2 store;
          store.CreateStore(Config(childAdo), {0, 0, 1024, 1024}, 1, 3, 75);
        } catch (...) {
          ::_exit(2);
        }
        ::_exit(0);
      }
      ::close(progress[1]);
      ::close(go[0]);
      long seen = 0;
      char tick = 0;
      while (::read(progress[0], &tick, 1) == 1) {
        ++seen;
        if (k > 0 && seen == k) break; // statement k waits: killed before it is sent
        if (::write(go[1], &tick, 1) != 1) break;
      }
      if (k > 0) ::kill(child, SIGKILL);
      ::close(progress[0]);
      ::close(go[1]);
      int status = 0;
      ::waitpid(child, &status, 0);
      const std::string now = sktest::DatabaseDump(ado);
      if (k == 0) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the new store failed";
        statements = seen;
        ASSERT_GT(statements, 4);
        after = now;
        ASSERT_NE(after, before);
      } else {
        EXPECT_EQ(seen, k);
        EXPECT_TRUE(now == before || now == after) << "neither no store nor the whole new one";
        (now == before ? kept : made) += 1;
        // The next attempt at the name makes the store.
        if (now != after) {
          try {
            TGIS_FilePixelStoreAdo2 store;
            store.CreateStore(Config(ado), {0, 0, 1024, 1024}, 1, 3, 75);
          } catch (const Exception& e) {
            ADD_FAILURE() << "the next attempt was refused: " << e.Message();
          }
          EXPECT_EQ(sktest::DatabaseDump(ado), after);
        }
      }
      DropNewStore(ado, before);
      ASSERT_EQ(sktest::DatabaseDump(ado), before);
    }
    const std::string line = std::string("[ killed new stores ] ") + GetParam() + ", " + start.What + ": " +
                             IntToStr(statements) + " statements, " + IntToStr(kept) + " kills left no store, " +
                             IntToStr(made) + " the whole store\n";
    std::fputs(line.c_str(), stdout);
    EXPECT_GT(kept, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, PixelStoreReplaceTest, ::testing::Values("sqlite", "postgres"));

} // namespace pixelreplace_test
