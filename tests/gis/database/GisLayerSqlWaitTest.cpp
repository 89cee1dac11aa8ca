// Waiting for another program: every statement path of the SQL layers and
// the pixel store (open, read, create a shape, save, delete, import, the
// store's writes) gives up after one wait when another program holds the
// database and makes no progress (a SQLite connection holding its lock, a
// PostgreSQL session holding LOCK TABLE), names the file or the table, and
// leaves the database as it was; a save the user stops is rolled back.
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisFilePixelStoreAdo2.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace sqlwait_test {

using sqltest_support::SqlStorageLayer;

struct TWaitCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
};

std::ostream& operator<<(std::ostream& os, const TWaitCase& c) {
  return os << c.Engine << "_" << c.Storage;
}

constexpr int kCount = 250;
/// The engines' wait while these tests run: SQLite's stall, PostgreSQL's
/// lock timeout.
constexpr std::chrono::milliseconds kWait{300};

/// The engines' waits set to kWait from before a fixture's SetUp to after
/// its TearDown, the settings before restored.
class TShortWaits {
public:
  TShortWaits()
      : stall_(data::SetSqliteBusyStall(kWait)), lockTimeout_(data::SetPostgresLockTimeout(kWait)) {}
  ~TShortWaits() {
    data::SetSqliteBusyStall(stall_);
    data::SetPostgresLockTimeout(lockTimeout_);
  }
  TShortWaits(const TShortWaits&) = delete;
  TShortWaits& operator=(const TShortWaits&) = delete;

private:
  std::chrono::milliseconds stall_, lockTimeout_;
};

/// `kCount` arcs; shape k has NUM = generation * 10000 + k.
std::unique_ptr<TGIS_LayerVector> Source(int generation) {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("NUM", gisFieldTypeNumber, 9, 0);
  source->AddField("LABEL", gisFieldTypeString, 20, 0);
  for (int k = 1; k <= kCount; ++k) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    s->AddPoint({k * 1.0, generation * 1.0});
    s->AddPoint({k + 0.5, generation + 1.0});
    s->Unlock();
    s->SetField("NUM", generation * 10000 + k);
    s->SetField("LABEL", "g" + IntToStr(generation));
  }
  return source;
}

/// Another program that holds the database and makes no progress: a SQLite
/// connection in a write transaction (`reads`: in exclusive locking mode with
/// a write made, which keeps readers out too), or a PostgreSQL session that
/// locked every table of the schema (SHARE MODE, or ACCESS EXCLUSIVE for
/// `reads`). Released when it goes; nothing it did stays.
class THolder {
public:
  THolder(const sktest::TTestEngine& engine, bool reads) {
    c_.Open(engine.ConnectionString);
    if (engine.Engine == data::TEngine::SQLite) {
      if (reads) {
        c_.Execute("PRAGMA locking_mode=EXCLUSIVE");
        // A write committed in exclusive locking mode keeps the file's
        // exclusive lock (in a rollback journal a writer takes it only as
        // it commits); the database is as it was.
        c_.BeginTrans();
        c_.Execute("CREATE TABLE sk_holder_mark (a INTEGER)");
        c_.Execute("DROP TABLE sk_holder_mark");
        c_.CommitTrans();
      }
      c_.BeginTrans();
      if (reads) c_.Execute("CREATE TABLE sk_holder_mark (a INTEGER)");
      Held = {data::DataSourceFile(engine.ConnectionString)};
      return;
    }
    std::vector<std::string>& tables = Held;
    {
      data::Recordset rs;
      rs.Open("SELECT CAST(table_name AS VARCHAR(128)) FROM information_schema.tables WHERE table_schema = "
              "current_schema() AND table_type = 'BASE TABLE'",
              c_);
      for (; !rs.Eof(); rs.MoveNext()) tables.push_back(rs.Fields()[0].Value().AsString());
    }
    std::string list;
    for (const std::string& t : tables) list += (list.empty() ? "\"" : ", \"") + t + "\"";
    c_.BeginTrans();
    c_.Execute("LOCK TABLE " + list + (reads ? " IN ACCESS EXCLUSIVE MODE" : " IN SHARE MODE"));
  }
  ~THolder() {
    try {
      c_.RollbackTrans();
      c_.Close();
    } catch (const Exception&) {
    }
  }

  /// What a refusal may name: the file, or the tables locked.
  std::vector<std::string> Held;

private:
  data::Connection c_;
};

/// A new shape of the type the layer takes (a GeoMedia layer of lines
/// takes its own default type only).
TGIS_Shape* NewShape(TGIS_LayerSqlAbstract& layer) {
  TGIS_Shape* made = layer.CreateShape(gisShapeTypeArc);
  return made != nullptr ? made : layer.CreateShape(gisShapeTypeUnknown);
}

class SqlWaitTest : public sqltest_support::TSqlEngineTest<TWaitCase> {
protected:
  std::string Config() const {
    return std::string("Storage=") + GetParam().Storage + "\\nLayer=ROADS\\nDialect=" + GetParam().Dialect +
           "\\nADO=" + engine_.ConnectionString;
  }
  void Import(int generation) {
    auto source = Source(generation);
    SqlStorageLayer(GetParam().Storage, Config())
        ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  std::unique_ptr<TGIS_LayerSqlAbstract> Opened() {
    auto layer = SqlStorageLayer(GetParam().Storage, Config());
    layer->Open();
    return layer;
  }
  TShortWaits waits_;
};

// Each path meets a holder that makes no progress: it raises at once after
// one wait, naming the file or the table, without a retry; once the holder
// is gone the database is as it was and the path goes through.
TEST_P(SqlWaitTest, EveryPathGivesUpAfterOneWaitNamingWhatItWaitedFor) {
  Import(1);
  struct TPath {
    const char* Name;
    bool Reads; // a path that only reads waits only for a holder that keeps readers out
    // Ready before the holder comes (a layer opened, an edit made), run while it holds.
    std::function<std::function<void()>()> Prepare;
  };
  std::unique_ptr<TGIS_LayerSqlAbstract> layer;
  const std::vector<TPath> paths = {
      {"open", true,
       [&] {
         return std::function<void()>([&] { Opened(); });
       }},
      {"read", true,
       [&] {
         // A layer opened before keeps a reader on SQLite, which keeps the
         // holder out: opened and read through in one go.
         return std::function<void()>([&] {
           layer = Opened();
           int n = 0;
           for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
             n += layer->GetCurrentShape()->GetField("NUM").AsInteger() > 0;
           EXPECT_EQ(n, kCount) << "read everything while the holder kept readers out";
         });
       }},
      {"create a shape", false,
       [&] {
         layer = Opened();
         return std::function<void()>([&] {
           EXPECT_NE(NewShape(*layer), nullptr) << "no shape of that type";
         });
       }},
      {"save", false,
       [&] {
         layer = Opened();
         for (int uid = 1; uid <= 20; ++uid) layer->GetShape(uid)->MakeEditable()->SetField("NUM", -uid);
         return std::function<void()>([&] { layer->SaveData(); });
       }},
      {"save, a transaction per shape", false,
       [&] {
         // Engine option 1: each shape written in a transaction of its own.
         layer = SqlStorageLayer(GetParam().Storage, Config() + "\\nENGINEOPTIONS=1");
         layer->Open();
         for (int uid = 1; uid <= 20; ++uid) layer->GetShape(uid)->MakeEditable()->SetField("NUM", -uid);
         return std::function<void()>([&] { layer->SaveData(); });
       }},
      {"delete", false,
       [&] {
         layer = Opened();
         layer->GetShape(3)->MakeEditable()->Delete();
         return std::function<void()>([&] { layer->SaveData(); });
       }},
      {"import", false,
       [&] {
         return std::function<void()>([&] { Import(2); });
       }},
  };
  for (const bool reads : {false, true})
    for (const TPath& path : paths) {
      // A holder that keeps readers out can take the database only from a
      // layer that reads nothing yet: the paths that read are run with it.
      if (path.Reads != reads) continue;
      SCOPED_TRACE(std::string(path.Name) + (reads ? " / readers kept out" : " / writers kept out"));
      std::string before;
      std::function<void()> run;
      try {
        before = sktest::DatabaseDump(engine_.ConnectionString);
        run = path.Prepare();
      } catch (const Exception& e) {
        FAIL() << "before the holder came: " << e.Message();
      }
      int retries = 0;
      GisSetSqlRetryPause([&](int) {
        // A retry after a lock timeout would wait once more per attempt.
        if (++retries >= 5) throw Exception("retried after the lock was refused");
      });
      std::string message;
      std::vector<std::string> held;
      data::TLockWaits waitsBefore, waitsAfter;
      {
        std::unique_ptr<THolder> holder;
        try {
          holder = std::make_unique<THolder>(engine_, reads);
        } catch (const Exception& e) {
          FAIL() << "the holder did not get the database: " << e.Message();
        }
        held = holder->Held;
        waitsBefore = data::ThreadLockWaits();
        try {
          run();
        } catch (const Exception& e) {
          message = e.Message();
        }
        waitsAfter = data::ThreadLockWaits();
      }
      GisSetSqlRetryPause([](int) {});
      EXPECT_EQ(retries, 0);
      ASSERT_FALSE(message.empty()) << "went through while another program held the database";
      bool named = false;
      for (const std::string& h : held)
        named = named || UpperCase(message).find(UpperCase(Pg() ? "\"" + h + "\"" : h)) != std::string::npos;
      EXPECT_TRUE(named) << message;
      EXPECT_EQ(message.find("lock timeout") == std::string::npos && message.find("another program holds") ==
                                                                          std::string::npos,
                false)
          << message;
      // One wait, not one per statement (the old loop took 999 waits).
      EXPECT_EQ(waitsAfter.GivenUp - waitsBefore.GivenUp, 1u) << message;
      EXPECT_TRUE(sktest::DatabaseDump(engine_.ConnectionString) == before) << "the database changed";
      if (std::string(path.Name).rfind("save", 0) == 0) {
        // Nothing is lost: the edits wait in memory, and the next save stores them.
        EXPECT_TRUE(layer->IsModified());
        EXPECT_EQ(layer->GetShape(1)->GetField("NUM").AsInteger(), -1);
        layer->SaveData();
        EXPECT_FALSE(layer->IsModified());
        layer.reset();
        auto back = Opened();
        EXPECT_EQ(back->GetShape(1)->GetField("NUM").AsInteger(), -1);
        back.reset();
        Import(1); // the first state again for the next path
      }
      layer.reset();
    }
}

/// The engines' waits set to `wait` while it lives (the settings before
/// restored).
class TWaits {
public:
  explicit TWaits(std::chrono::milliseconds wait)
      : stall_(data::SetSqliteBusyStall(wait)), lockTimeout_(data::SetPostgresLockTimeout(wait)) {}
  ~TWaits() {
    data::SetSqliteBusyStall(stall_);
    data::SetPostgresLockTimeout(lockTimeout_);
  }
  TWaits(const TWaits&) = delete;
  TWaits& operator=(const TWaits&) = delete;

private:
  std::chrono::milliseconds stall_, lockTimeout_;
};

/// The engines' wait in the tests of one wait.
constexpr std::chrono::milliseconds kOneWait{1200};

/// Runs `action` while another program holds the database and keeps readers
/// out: it gives one message, naming the lock, after one wait (not less,
/// and never a second one), and leaves the database as it was.
void ExpectOneWait(const sktest::TTestEngine& engine, const std::string& what, const std::function<void()>& action) {
  SCOPED_TRACE(what);
  const std::string before = sktest::DatabaseDump(engine.ConnectionString);
  std::string message;
  std::chrono::steady_clock::duration took{};
  data::TLockWaits waitsBefore, waitsAfter;
  {
    std::unique_ptr<THolder> holder;
    try {
      holder = std::make_unique<THolder>(engine, true);
    } catch (const Exception& e) {
      FAIL() << "the holder did not get the database: " << e.Message();
    }
    waitsBefore = data::ThreadLockWaits();
    const auto start = std::chrono::steady_clock::now();
    try {
      action();
    } catch (const Exception& e) {
      message = e.Message();
    }
    took = std::chrono::steady_clock::now() - start;
    waitsAfter = data::ThreadLockWaits();
  }
  ASSERT_FALSE(message.empty()) << "went through while another program held the database";
  EXPECT_FALSE(message.find("lock timeout") == std::string::npos &&
               message.find("another program holds") == std::string::npos)
      << message;
  const auto ms = [](std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  EXPECT_GE(took, kOneWait * 95 / 100) << "gave up before one wait, after " << ms(took) << " ms: " << message;
  // One wait, given up once (the engine's count of this thread's waits).
  EXPECT_EQ(waitsAfter.GivenUp - waitsBefore.GivenUp, 1u) << "more than one wait: " << message;
  if (engine.Engine == data::TEngine::SQLite) {
    EXPECT_EQ(waitsAfter.Begun - waitsBefore.Begun, 1u) << "more than one wait: " << message;
  }
  EXPECT_TRUE(sktest::DatabaseDump(engine.ConnectionString) == before) << "the database changed";
}

// Each action that opens the database first (a layer opened through the
// layer factory into a viewer, an import, a new layer built, a layer
// opened and a value read), beside a program that holds the database and
// keeps readers out, waits once in all, its open included.
TEST_P(SqlWaitTest, AnActionThatOpensTheDatabaseWaitsOnce) {
  Import(1);
  TWaits waits(kOneWait);
  GisDatabaseRegisterLayers();
  sktest::TTempDir dir("onewait");
  const std::string file = dir.Write("Roads.VRKLS", std::string("[Vornakel Layer]\nStorage=") + GetParam().Storage +
                                                        "\nLayer=ROADS\nDialect=" + GetParam().Dialect +
                                                        "\nADO=" + engine_.ConnectionString + "\n");
  {
    // The factory knows the storage (outside any lock).
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("roads", file);
    ASSERT_NE(dynamic_cast<TGIS_LayerSqlAbstract*>(made.get()), nullptr);
  }
  ExpectOneWait(engine_, "a layer opened into a viewer", [&] {
    TGIS_Viewer viewer(nullptr);
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("roads", file);
    viewer.Add(made.get());
    made.release(); // the viewer's now
  });
  ExpectOneWait(engine_, "an import", [&] { Import(2); });
  ExpectOneWait(engine_, "a new layer built", [&] {
    SqlStorageLayer(GetParam().Storage, Config())->Build(Config(), GisWholeWorldExtent(), gisShapeTypeArc);
  });
  ExpectOneWait(engine_, "a layer opened and a value read",
                [&] { Opened()->GetShape(7)->GetField("NUM"); });
  // Once the holder is gone the layer opens as it was.
  auto layer = Opened();
  EXPECT_EQ(layer->GetShape(7)->GetField("NUM").AsInteger(), 10007);
}

// Labels and an attribute list over shapes held in memory (edited, their
// stored values read from their rows), while another program holds the
// database: the first read gives one message after one wait, never a blank
// label or value; once the holder is gone every value reads and a save keeps
// them.
TEST_P(SqlWaitTest, LabelsAndAttributesUnderALockGiveOneMessageNotBlanks) {
  Import(1);
  if (!Pg()) {
    // Every connection to a file in write-ahead logging keeps a shared lock
    // while it is open, which keeps a holder of the whole file out: in a
    // rollback journal an idle layer holds nothing.
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("PRAGMA journal_mode=DELETE");
  }
  TWaits waits(kOneWait);
  auto layer = Opened();
  layer->GetParamsSection().GetLabel().SetField("LABEL");
  std::vector<TGIS_Shape*> held;
  for (int uid = 1; uid <= 5; ++uid) {
    TGIS_Shape* s = layer->GetShape(uid);
    ASSERT_NE(s, nullptr);
    held.push_back(s->MakeEditable());
  }
  std::vector<std::string> shown;
  ExpectOneWait(engine_, "labels", [&] {
    for (TGIS_Shape* s : held) shown.push_back(s->GetLabelText());
  });
  ExpectOneWait(engine_, "an attribute list", [&] {
    for (TGIS_Shape* s : held)
      for (const char* field : {"NUM", "LABEL"}) shown.push_back(VarToStr(s->GetField(field)));
  });
  ExpectOneWait(engine_, "an attribute list by field number", [&] {
    for (TGIS_Shape* s : held)
      for (int i = 0; i < layer->FieldCount(); ++i)
        if (!layer->GetFieldInfo(i)->Hidden) shown.push_back(VarToStr(layer->GetFieldValue(s, i)));
  });
  EXPECT_TRUE(shown.empty()) << "shown while the database was held: \"" << (shown.empty() ? "" : shown.front()) << "\"";
  for (std::size_t k = 0; k < held.size(); ++k) {
    EXPECT_EQ(held[k]->GetLabelText(), "g1");
    EXPECT_EQ(held[k]->GetField("NUM").AsInteger(), 10001 + static_cast<int>(k));
  }
  held.front()->SetField("LABEL", "edited");
  layer->SaveData();
  layer.reset();
  auto back = Opened();
  EXPECT_EQ(back->GetShape(1)->GetField("LABEL").AsString(), "edited");
  for (int uid = 2; uid <= 5; ++uid) {
    EXPECT_EQ(back->GetShape(uid)->GetField("LABEL").AsString(), "g1");
    EXPECT_EQ(back->GetShape(uid)->GetField("NUM").AsInteger(), 10000 + uid);
  }
}

// An empty layer built over its own older one (Build with a path) while
// another program holds the database reports the lock, naming the file or
// the table, not the table the drop could not remove ("already exists");
// the database is as it was, and the build goes through once it is free.
TEST_P(SqlWaitTest, ABuildUnderAnotherProgramsLockReportsTheLock) {
  Import(1);
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  std::string message;
  std::vector<std::string> held;
  {
    THolder holder(engine_, false);
    held = holder.Held;
    try {
      SqlStorageLayer(GetParam().Storage, Config())->Build(Config(), GisWholeWorldExtent(), gisShapeTypeArc);
    } catch (const Exception& e) {
      message = e.Message();
    }
  }
  ASSERT_FALSE(message.empty()) << "built while another program held the database";
  EXPECT_EQ(message.find("already exist"), std::string::npos) << message;
  EXPECT_FALSE(message.find("lock timeout") == std::string::npos &&
               message.find("another program holds") == std::string::npos)
      << message;
  bool named = false;
  for (const std::string& h : held)
    named = named || UpperCase(message).find(UpperCase(Pg() ? "\"" + h + "\"" : h)) != std::string::npos;
  EXPECT_TRUE(named) << message;
  EXPECT_TRUE(sktest::DatabaseDump(engine_.ConnectionString) == before) << "the database changed";
  SqlStorageLayer(GetParam().Storage, Config())->Build(Config(), GisWholeWorldExtent(), gisShapeTypeArc);
  auto layer = Opened();
  layer->MoveFirst(GisWholeWorldExtent());
  EXPECT_TRUE(layer->Eof()) << "the layer built is not empty";
}

// A stopped save is rolled back: the database is as it was, the edits stay
// in memory and the layer stays modified; the next save stores every edit.
TEST_P(SqlWaitTest, AStoppedSaveLeavesTheDatabaseAsItWas) {
  Import(1);
  int added = 0;
  // The save's steps come after 1, 101 and 201 shapes written.
  for (const int stopAt : {0, 100, 200}) {
    SCOPED_TRACE("stopped at " + IntToStr(stopAt));
    auto layer = Opened();
    TGIS_Viewer viewer(nullptr);
    layer->SetViewer(&viewer);
    auto detach = ScopeExit([&] {
      if (layer != nullptr) layer->SetViewer(nullptr);
    });
    for (int uid = 1; uid <= kCount; ++uid) layer->GetShape(uid)->MakeEditable()->SetField("NUM", -uid);
    TGIS_Shape* shape = NewShape(*layer);
    ASSERT_NE(shape, nullptr);
    shape->Lock(2);
    shape->AddPart();
    shape->AddPoint({-1, -1});
    shape->AddPoint({-2, -2});
    shape->Unlock();
    shape->SetField("NUM", 77);
    const std::int32_t addedUid = shape->Uid();
    ++added;
    const std::string reserved = sktest::DatabaseDump(engine_.ConnectionString);
    std::vector<int> steps;
    viewer.OnBusy = [&](void*, int pos, int end, bool& abort) {
      if (end <= 0) return;
      steps.push_back(pos);
      abort = pos >= stopAt;
    };
    layer->SaveData();
    // Stopped after stopAt + 1 shapes were written.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), stopAt) << ::testing::PrintToString(steps);
    EXPECT_TRUE(sktest::DatabaseDump(engine_.ConnectionString) == reserved) << "the stopped save left rows";
    EXPECT_TRUE(layer->IsModified());
    EXPECT_EQ(layer->GetShape(7)->GetField("NUM").AsInteger(), -7);
    ASSERT_NE(layer->GetShape(addedUid), nullptr);
    // The next save, not stopped, stores every edit and the new shape.
    viewer.OnBusy = nullptr;
    layer->SaveData();
    EXPECT_FALSE(layer->IsModified());
    layer.reset();
    auto back = Opened();
    int negative = 0, shapes = 0;
    for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext()) {
      ++shapes;
      negative += back->GetCurrentShape()->GetField("NUM").AsInteger() < 0;
    }
    EXPECT_EQ(negative, kCount);
    EXPECT_EQ(shapes, kCount + added);
  }
}

// The pixel store's writes (a cell, a new store over an older one, the
// pyramid) give up after one wait as the layers' do, naming the file or the
// table, with the store as it was.
class PixelStoreWaitTest : public sqltest_support::TSqlEngineTest<TWaitCase> {
protected:
  std::string Config() const {
    return std::string("Storage=PixelStore2\\nLayer=ORTHO\\nDialect=") + GetParam().Dialect +
           "\\nADO=" + engine_.ConnectionString;
  }
  TShortWaits waits_;
};

TEST_P(PixelStoreWaitTest, EveryWriteGivesUpAfterOneWait) {
  {
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore(Config(), {0, 0, 1024, 1024}, 1, 3, 75);
    store.WriteBitmapBytes(0, 0, {1, 2, 3});
  }
  struct TWrite {
    const char* Name;
    bool Reads; // run with a holder that keeps readers out, by a store opened under it
    std::function<void(TGIS_FilePixelStoreAdo2&)> Run;
  };
  const TWrite writes[] = {
      {"a cell", false, [](TGIS_FilePixelStoreAdo2& s) { s.WriteBitmapBytes(512, 0, {4, 5, 6}); }},
      {"a cell over another", false, [](TGIS_FilePixelStoreAdo2& s) { s.WriteBitmapBytes(0, 0, {7, 8, 9}); }},
      {"a new store", false,
       [&](TGIS_FilePixelStoreAdo2& s) { s.CreateStore(Config(), {0, 0, 512, 512}, 1, 3, 75); }},
      {"open and read", true,
       [&](TGIS_FilePixelStoreAdo2&) {
         TGIS_FilePixelStoreAdo2 reader;
         reader.ConfigPath = Config();
         reader.ReadCatalogue();
         reader.StartCells(reader.Extent(), 1.0L);
         while (reader.NextCell()) {
         }
       }},
  };
  for (const TWrite& w : writes) {
    SCOPED_TRACE(w.Name);
    const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
    TGIS_FilePixelStoreAdo2 store;
    if (!w.Reads) {
      store.ConfigPath = Config();
      store.ReadCatalogue();
    }
    std::string message;
    std::vector<std::string> held;
    data::TLockWaits waitsBefore, waitsAfter;
    {
      THolder holder(engine_, w.Reads);
      held = holder.Held;
      waitsBefore = data::ThreadLockWaits();
      try {
        w.Run(store);
      } catch (const Exception& e) {
        message = e.Message();
      }
      waitsAfter = data::ThreadLockWaits();
    }
    ASSERT_FALSE(message.empty()) << "went through while another program held the database";
    bool named = false;
    for (const std::string& h : held)
      named = named || UpperCase(message).find(UpperCase(Pg() ? "\"" + h + "\"" : h)) != std::string::npos;
    EXPECT_TRUE(named) << message;
    EXPECT_EQ(waitsAfter.GivenUp - waitsBefore.GivenUp, 1u) << "one wait, given up once: " << message;
    EXPECT_TRUE(sktest::DatabaseDump(engine_.ConnectionString) == before) << "the database changed";
  }
}

/// A neighbour that works normally: another session that takes the
/// database by a schedule of holds and gaps (in waits; an endless hold lasts
/// until it is stopped; the schedule's last hold and gap repeat until it is
/// stopped) and records each hold as it had it. On PostgreSQL it
/// locks every table of the schema (ACCESS EXCLUSIVE: readers are kept out
/// too); on SQLite it holds the write lock without writing, a holder that
/// shows no progress.
class TScheduledNeighbour {
public:
  using TClock = std::chrono::steady_clock;
  struct THold {
    double Hold, Gap;
  };
  struct THad {
    TClock::time_point From, To;
    // When the neighbour asked for the lock: the hold began between this
    // and From (SQLite's lock is taken inside BeginTrans, before From).
    TClock::time_point Asked;
  };
  TScheduledNeighbour(const sktest::TTestEngine& engine, std::vector<THold> schedule, std::chrono::milliseconds wait)
      : engine_(engine), schedule_(std::move(schedule)), wait_(wait) {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return holding_ || done_; });
  }
  ~TScheduledNeighbour() { Stop(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  std::vector<THad> Had() {
    std::lock_guard<std::mutex> lock(mutex_);
    return had_;
  }

private:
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
    data::Connection c;
    const bool pg = engine_.Engine == data::TEngine::PostgreSQL;
    bool go = true;
    try {
      c.Open(engine_.ConnectionString);
    } catch (const Exception&) {
      go = false;
    }
    for (std::size_t i = 0; go && !schedule_.empty(); ++i) {
      const THold& h = schedule_[std::min(i, schedule_.size() - 1)];
      // On PostgreSQL from the moment it asks: a request waiting in the
      // server's queue keeps the requests behind it out as a granted one
      // does. On SQLite once it has the lock: a connection waiting for it
      // keeps nobody out.
      const TClock::time_point asked = TClock::now();
      TClock::time_point from = asked;
      try {
        c.BeginTrans();
        if (!pg) from = TClock::now();
        if (pg) {
          std::string list;
          data::Recordset rs;
          rs.Open("SELECT CAST(table_name AS VARCHAR(128)) FROM information_schema.tables WHERE table_schema = "
                  "current_schema() AND table_type = 'BASE TABLE'",
                  c);
          for (; !rs.Eof(); rs.MoveNext()) list += (list.empty() ? "\"" : ", \"") + rs.Fields()[0].Value().AsString() + "\"";
          rs.Close();
          c.Execute("LOCK TABLE " + list + " IN ACCESS EXCLUSIVE MODE");
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          holding_ = true;
        }
        changed_.notify_all();
        go = Nap(h.Hold);
        c.RollbackTrans();
        std::lock_guard<std::mutex> lock(mutex_);
        had_.push_back({from, TClock::now(), asked});
      } catch (const Exception&) {
        // A table the user's import replaced at that moment, or a lock
        // it did not get in time: the next hold.
        try {
          c.RollbackTrans();
        } catch (const Exception&) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (pg) had_.push_back({from, TClock::now(), asked});
      }
      go = go && Nap(h.Gap);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }

  const sktest::TTestEngine& engine_;
  std::vector<THold> schedule_;
  std::chrono::milliseconds wait_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<THad> had_;
  bool holding_ = false;
  bool stop_ = false;
  bool done_ = false;
};

// The user's actions on one opened layer and one store (a read, a save, a
// new shape, an import, a pixel-store write, in turn) while a neighbour
// works: one long hold then short ones, or a hold that never ends. An
// action is refused only after a whole wait that one hold filled, naming
// what it waited for: every action after the long hold goes through (they
// failed at once for as long as they kept failing), and against the endless
// hold each action waits once, not twice. The short holds go on until five
// actions, one of each kind, began after the long one: on a busy machine an
// import alone can outlast a fixed number of them.
// One storage an engine: the waits are the engine's, the paths the other
// tests' matrix covers.
class SqlNeighbourTest : public SqlWaitTest {};

TEST_P(SqlNeighbourTest, ANeighbourThatLetsGoIsWaitedForByEveryAction) {
  using TClock = TScheduledNeighbour::TClock;
  const double kForEver = std::numeric_limits<double>::infinity();
  constexpr std::chrono::milliseconds wait{800};
  const auto stall = data::SetSqliteBusyStall(wait);
  const auto lockTimeout = data::SetPostgresLockTimeout(wait);
  auto restore = ScopeExit([&] {
    data::SetSqliteBusyStall(stall);
    data::SetPostgresLockTimeout(lockTimeout);
  });
  const auto part = [&](double units) {
    return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double, std::milli>(units * wait.count()));
  };
  const std::string storeConfig =
      std::string("Storage=PixelStore2\\nLayer=ORTHO\\nDialect=") + GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
  const char* const kinds[] = {"read", "save", "new shape", "import", "pixel write"};
  for (const bool endless : {false, true}) {
    SCOPED_TRACE(endless ? "a hold that never ends" : "one long hold, then short ones");
    Import(1);
    {
      TGIS_FilePixelStoreAdo2 made;
      made.CreateStore(storeConfig, {0, 0, 1024, 1024}, 1, 3, 75);
      made.WriteBitmapBytes(0, 0, {1, 2, 3});
    }
    auto layer = Opened();
    TGIS_FilePixelStoreAdo2 store;
    store.ConfigPath = storeConfig;
    store.ReadCatalogue();
    std::vector<TScheduledNeighbour::THold> schedule = {{endless ? kForEver : 4.0, 0.2}};
    if (!endless) schedule.push_back({0.15, 0.2});
    struct TAction {
      int Kind;
      TClock::time_point Start, End;
      std::string Refusal;
      data::TLockWaits Before, After;
    };
    std::vector<TAction> actions;
    std::vector<TScheduledNeighbour::THad> had;
    {
      TScheduledNeighbour neighbour(engine_, schedule, wait);
      // Against the long hold and the short ones: until five actions began
      // after the long hold ended (a bound that only catches a hang).
      int begunAfterLong = 0;
      for (int k = 0; endless ? k < 5 : begunAfterLong < 5 && k < 500; ++k) {
        TAction a{k % 5, TClock::now(), {}, {}, data::ThreadLockWaits(), {}};
        try {
          switch (a.Kind) {
          case 0: {
            int n = 0;
            for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++n;
            EXPECT_GE(n, kCount);
            break;
          }
          case 1:
            layer->GetShape(1 + k % 20)->MakeEditable()->SetField("NUM", -k);
            layer->SaveData();
            break;
          case 2:
            EXPECT_NE(NewShape(*layer), nullptr);
            break;
          case 3: {
            auto source = Source(2);
            SqlStorageLayer(GetParam().Storage, std::string("Storage=") + GetParam().Storage + "\\nLayer=OTHER\\nDialect=" +
                                                    GetParam().Dialect + "\\nADO=" + engine_.ConnectionString)
                ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
            break;
          }
          default:
            store.WriteBitmapBytes(512, 0, {static_cast<std::uint8_t>(k), 5, 6});
            break;
          }
        } catch (const Exception& e) {
          a.Refusal = e.Message();
        }
        a.End = TClock::now();
        a.After = data::ThreadLockWaits();
        actions.push_back(a);
        if (const auto now = neighbour.Had(); !endless && !now.empty() && a.Start > now.front().To) ++begunAfterLong;
      }
      neighbour.Stop();
      had = neighbour.Had();
    }
    ASSERT_FALSE(had.empty());
    int refused = 0, afterLong = 0;
    for (const TAction& a : actions) {
      const std::string what =
          std::string(kinds[a.Kind]) + " at +" +
          IntToStr(static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(a.Start - had.front().From).count())) +
          " ms, " + IntToStr(static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(a.End - a.Start).count())) +
          " ms";
      afterLong += !endless && a.Start > had.front().To;
      if (a.Refusal.empty()) continue;
      ++refused;
      EXPECT_TRUE(a.Refusal.find("lock timeout") != std::string::npos ||
                  a.Refusal.find("another program holds") != std::string::npos)
          << what << ": " << a.Refusal;
      EXPECT_GE(a.End - a.Start, wait - part(0.05)) << what << ": a quick give-up: " << a.Refusal;
      // Only a hold that filled the wait refuses. SQLite's wait says when it
      // began: one hold was had then (asked for before it, since a wait
      // begins only on a lock held) and still half a wait later. A
      // PostgreSQL server's wait lies inside the action: one hold was had
      // from a wait before the action ended to a wait after it began.
      bool filled = false;
      for (const TScheduledNeighbour::THad& h : had)
        filled = filled || (Pg() ? h.From <= a.End - wait && h.To >= a.Start + wait
                                 : h.Asked <= a.After.LastBegan && h.To >= a.After.LastBegan + part(0.5));
      EXPECT_TRUE(filled) << what << ": no hold of the neighbour lasted a wait: " << a.Refusal;
      // One wait, given up once (the engine's count of this thread's waits).
      EXPECT_EQ(a.After.GivenUp - a.Before.GivenUp, 1u) << what << ": " << a.Refusal;
      if (endless && !Pg()) {
        EXPECT_EQ(a.After.Begun - a.Before.Begun, 1u) << what << ": waited more than once";
      }
    }
    if (endless) {
      // SQLite's writer keeps no reader out.
      EXPECT_EQ(refused, Pg() ? 5 : 4);
    } else {
      EXPECT_GE(afterLong, 5);
    }
    layer.reset();
  }
}

/// What the other sessions of the database hold while this program is
/// idle, one text a hold. PostgreSQL: the client sessions not idle ("idle
/// in transaction" among them) and every table lock they keep; the server's
/// own workers are left out (autovacuum analyses a table, under a lock of
/// it, at any moment after its rows changed). SQLite (a file
/// in rollback-journal mode, where a reader keeps writers out): a connection
/// that would write finds a reader in its way (it cannot commit while
/// another connection holds the file's shared lock).
std::vector<std::string> IdleHolds(const sktest::TTestEngine& engine) {
  data::Connection c;
  c.Open(engine.ConnectionString);
  std::vector<std::string> held;
  if (engine.Engine == data::TEngine::PostgreSQL) {
    data::Recordset rs;
    rs.Open("SELECT CAST(a.state AS VARCHAR(64)), CAST(COALESCE(r.relname, '') AS VARCHAR(128)), "
            "CAST(COALESCE(l.mode, '') AS VARCHAR(64)), CAST(a.query AS VARCHAR(200)) FROM pg_stat_activity a "
            "LEFT JOIN pg_locks l ON l.pid = a.pid AND l.locktype = 'relation' LEFT JOIN pg_class r ON r.oid = "
            "l.relation WHERE a.datname = current_database() AND a.pid <> pg_backend_pid() AND a.backend_type = "
            "'client backend' AND (a.state <> 'idle' OR l.pid IS NOT NULL)",
            c);
    for (; !rs.Eof(); rs.MoveNext())
      held.push_back(rs.Fields()[0].Value().AsString() + " " + rs.Fields()[1].Value().AsString() + " " +
                     rs.Fields()[2].Value().AsString() + " after " + rs.Fields()[3].Value().AsString());
    return held;
  }
  try {
    c.BeginTrans();
    c.Execute("CREATE TABLE sk_idle_probe (a INTEGER)");
    c.Execute("DROP TABLE sk_idle_probe");
    c.CommitTrans();
  } catch (const Exception& e) {
    held.push_back(e.Message());
    try {
      c.RollbackTrans();
    } catch (const Exception&) {
    }
  }
  return held;
}

// An idle program holds nothing another program waits for: after every
// action on a layer and on a pixel store of the same database (open, a read
// through, a shape fetched, a save, the store's catalogue, cells read and
// written) no session of ours stays in a transaction or keeps a lock.
TEST_P(SqlWaitTest, AnIdleLayerOrStoreHoldsNoLock) {
  if (!Pg()) {
    // A file of another program, in the mode where readers keep writers
    // out (a file of ours logs ahead, where they do not).
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("PRAGMA journal_mode=DELETE");
  }
  Import(1);
  const std::string storeConfig =
      std::string("Storage=PixelStore2\\nLayer=ORTHO\\nDialect=") + GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
  {
    TGIS_FilePixelStoreAdo2 made;
    made.CreateStore(storeConfig, {0, 0, 1024, 1024}, 1, 3, 75);
    made.WriteBitmapBytes(0, 0, {1, 2, 3});
  }
  std::unique_ptr<TGIS_LayerSqlAbstract> layer;
  TGIS_FilePixelStoreAdo2 store;
  const std::vector<std::pair<const char*, std::function<void()>>> actions = {
      {"nothing open", [] {}},
      {"layer opened", [&] { layer = Opened(); }},
      {"layer read through",
       [&] {
         int n = 0;
         for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++n;
         EXPECT_EQ(n, kCount);
       }},
      {"a shape fetched", [&] { EXPECT_NE(layer->GetShape(7), nullptr); }},
      {"the next shape fetched, and its field read",
       [&] { EXPECT_EQ(layer->GetShape(8)->GetField("NUM").AsInteger(), 10008); }},
      {"a shape of another window fetched", [&] { EXPECT_NE(layer->GetShape(200), nullptr); }},
      {"a new shape", [&] { EXPECT_NE(NewShape(*layer), nullptr); }},
      {"a save",
       [&] {
         layer->GetShape(3)->MakeEditable()->SetField("NUM", -3);
         layer->SaveData();
       }},
      {"store opened",
       [&] {
         store.ConfigPath = storeConfig;
         store.ReadCatalogue();
       }},
      {"store cells read",
       [&] {
         int cells = 0;
         for (store.StartCells(store.Extent(), 1.0L); store.NextCell();) ++cells;
         EXPECT_EQ(cells, 4);
       }},
      {"store cell written", [&] { store.WriteBitmapBytes(512, 0, {4, 5, 6}); }},
      {"layer read again after the store's work",
       [&] {
         int n = 0;
         for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++n;
         EXPECT_GE(n, kCount); // and the new shape where the storage lists it
       }},
  };
  for (const auto& [name, run] : actions) {
    SCOPED_TRACE(name);
    ASSERT_NO_THROW(run());
    for (const std::string& h : IdleHolds(engine_)) ADD_FAILURE() << "held while idle: " << h;
  }
}

// A shape fetched by its uid out of sequence reads its own row only: the
// rows after it are read when they are asked for, so that a change another
// program made to the next shape in between shows, and the walk on in
// sequence reads on through later windows.
TEST_P(SqlWaitTest, AShapeFetchedByUidKeepsNoRowItWasNotAskedFor) {
  Import(1);
  auto layer = Opened();
  std::map<int, int> changed;
  for (const int uid : {40, 7, 180}) {
    SCOPED_TRACE(uid);
    ASSERT_NE(layer->GetShape(uid), nullptr);
    {
      auto other = Opened();
      other->GetShape(uid + 1)->MakeEditable()->SetField("NUM", -uid);
      other->SaveData();
    }
    TGIS_Shape* next = layer->GetShape(uid + 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetField("NUM").AsInteger(), -uid);
    changed[uid + 1] = -uid;
    for (int k = uid + 2; k <= std::min(uid + 60, kCount); ++k) {
      TGIS_Shape* s = layer->GetShape(k);
      ASSERT_NE(s, nullptr) << k;
      EXPECT_EQ(s->Uid(), k);
      EXPECT_EQ(s->GetField("NUM").AsInteger(), changed.count(k) ? changed[k] : 10000 + k) << k;
    }
    for (const std::string& h : IdleHolds(engine_)) ADD_FAILURE() << "held while idle: " << h;
  }
}

// Column names come back as the engine keeps them, one rule for every
// letter: SQLite keeps them as given, PostgreSQL folds every letter to lower
// case, not only the ASCII ones ("ŁÓDŹ" came back "ŁÓdŹ").
TEST_P(SqlWaitTest, ColumnNamesFoldEveryLetterOrNone) {
  const char* const names[] = {"\xc5\x81\xc3\x93" "D" "\xc5\xb9", "Gr\xc3\xb6\xc3\x9f" "e", "NAME", "\xc3\x86" "BLE",
                               "\xce\xa3\xce\x99\xce\xa3"};
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  for (const char* n : names) source->AddField(n, gisFieldTypeNumber, 9, 0);
  for (int k = 1; k <= 3; ++k) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    s->AddPoint({k * 1.0, 0});
    s->AddPoint({k + 0.5, 1});
    s->Unlock();
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) s->SetField(names[i], k * 10 + i);
  }
  SqlStorageLayer(GetParam().Storage, Config())
      ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  auto layer = Opened();
  std::vector<std::string> stored;
  for (int i = 0; i < layer->FieldCount(); ++i)
    if (!layer->GetFieldInfo(i)->IsUID && !layer->GetFieldInfo(i)->Hidden) stored.push_back(layer->GetFieldInfo(i)->Name);
  for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
    // GeoMedia's names are ASCII identifiers: their letters are not asked about.
    const std::string want = Pg() ? AnsiLowerCase(names[i]) : std::string(names[i]);
    if (SameText(GetParam().Storage, "Geomedia")) continue;
    EXPECT_NE(std::find(stored.begin(), stored.end(), want), stored.end())
        << want << " among " << ::testing::PrintToString(stored);
    int k = 0;
    for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) {
      ++k;
      EXPECT_EQ(layer->GetCurrentShape()->GetField(want).AsInteger(), k * 10 + i) << want;
    }
    EXPECT_EQ(k, 3);
  }
}

// A name the source gave a column stays that column's name or answers to
// no column; a column whose name must change (PostgreSQL folds "ŁÓDŹ" onto
// "łódź", a space becomes "_", a name cut to fit) gets a name no other
// column has or was given. Over generated sets of names that
// differ in the case of ASCII and other letters (and names like the
// counters a renamed column takes), imported and then added to the saved
// layer; every column's values come back whole under one name.
TEST_P(SqlWaitTest, AColumnKeepsItsNameOrGetsOneNoOtherColumnHas) {
  // Each word as UTF-8 code points, lower and upper case of each letter.
  struct TLetter {
    const char* Lower;
    const char* Upper;
  };
  const std::vector<std::vector<TLetter>> words = {
      {{"\xc5\x82", "\xc5\x81"}, {"\xc3\xb3", "\xc3\x93"}, {"d", "D"}, {"\xc5\xba", "\xc5\xb9"}}, // łódź
      {{"n", "N"}, {"a", "A"}, {"m", "M"}, {"e", "E"}},                                             // name
      {{"g", "G"}, {"r", "R"}, {"\xc3\xb6", "\xc3\x96"}, {"e", "E"}},                               // gröe
      {{"\xc3\xa6", "\xc3\x86"}, {"b", "B"}, {"l", "L"}, {"e", "E"}},                               // æble
      {{"\xcf\x83", "\xce\xa3"}, {"\xce\xb9", "\xce\x99"}, {"x", "X"}},                             // σιx
      {{"a", "A"}, {" ", " "}, {"b", "B"}},                                                          // made a_b
      {{"a", "A"}, {"_", "_"}, {"b", "B"}},                                                          // a_b
  };
  std::mt19937 rnd(94);
  const auto spelling = [&](const std::vector<TLetter>& word) {
    std::string out;
    for (const TLetter& l : word) out += std::uniform_int_distribution<int>(0, 1)(rnd) ? l.Upper : l.Lower;
    return out;
  };
  /// A set of names: a few spellings of one or two words, some with the
  /// two hex digits a renamed column is given.
  const auto names = [&] {
    std::vector<std::string> out;
    const int first = std::uniform_int_distribution<int>(0, static_cast<int>(words.size()) - 1)(rnd);
    const int second = std::uniform_int_distribution<int>(0, static_cast<int>(words.size()) - 1)(rnd);
    const int count = std::uniform_int_distribution<int>(2, 6)(rnd);
    for (int n = 0; n < count; ++n) {
      std::string name = spelling(words[static_cast<std::size_t>(n % 2 ? second : first)]);
      const int suffix = std::uniform_int_distribution<int>(0, 5)(rnd);
      if (suffix < 2) name += suffix ? "01" : "00";
      out.push_back(name);
    }
    return out;
  };
  /// Adds the fields of `set` the layer takes (it refuses a name it does
  /// not tell from one it has); their indexes in `columns`.
  const auto addFields = [](TGIS_LayerVector& layer, const std::vector<std::string>& set,
                            std::vector<std::string>& columns) {
    for (const std::string& n : set) {
      try {
        layer.AddField(n, gisFieldTypeNumber, 9, 0);
        columns.push_back(n);
      } catch (const Exception&) {
      }
    }
  };
  const auto value = [](int column, int shape) { return 1000 * (column + 1) + shape; };
  /// Every column of `columns` (the values of column i, shape k: value(i, k))
  /// comes back whole under one name, no other column's; a column the
  /// layer finds by a name of `columns` is that column. The names holding
  /// the columns.
  const auto check = [&](const std::vector<std::string>& columns, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<std::string> holders;
    auto layer = Opened();
    std::vector<std::string> stored;
    for (int i = 0; i < layer->FieldCount(); ++i)
      if (!layer->GetFieldInfo(i)->IsUID && !layer->GetFieldInfo(i)->Hidden)
        stored.push_back(layer->GetFieldInfo(i)->Name);
    std::map<std::string, std::vector<int>> values;
    for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
      for (const std::string& n : stored) {
        const Variant v = layer->GetCurrentShape()->GetField(n);
        values[n].push_back(v.IsNull() || v.IsEmpty() ? -1 : v.AsInteger());
      }
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
      std::vector<int> want;
      for (int k = 1; k <= 2; ++k) want.push_back(value(i, k));
      std::string holder;
      for (const auto& [n, v] : values)
        if (v == want) holder = n;
      EXPECT_FALSE(holder.empty()) << "the values of " << columns[i] << " are lost among "
                                   << ::testing::PrintToString(stored);
      holders.push_back(holder);
      for (int j = 0; j < static_cast<int>(columns.size()); ++j)
        if (j != i) {
          EXPECT_FALSE(SameText(holder, columns[j])) << columns[i] << " is kept under " << columns[j] << "'s name";
        }
      // The storage's own columns (its key) keep their names.
      const int found = layer->FindField(columns[i]);
      if (found >= 0 && found < layer->FieldCount() && !layer->GetFieldInfo(found)->IsUID &&
          !layer->GetFieldInfo(found)->Hidden) {
        const std::string& n = layer->GetFieldInfo(found)->Name;
        EXPECT_EQ(values[n], want) << "the name " << columns[i] << " reads the column " << n << " of "
                                   << ::testing::PrintToString(stored);
      }
    }
    return holders;
  };
  const int sets = SK_ADDRESS_SANITIZER ? 4 : 12;
  for (int round = 0; round < sets; ++round) {
    // The first set the cases of the report: a source's "a b" made a_b
    // over its a_b, ŁÓDŹ folded onto its łódź.
    const std::vector<std::string> imported =
        round == 0 ? std::vector<std::string>{"a b", "a_b", "\xc5\x81\xc3\x93" "D" "\xc5\xb9", "\xc5\x82\xc3\xb3" "d" "\xc5\xba"}
                   : names();
    const std::vector<std::string> added = names();
    SCOPED_TRACE("imported " + ::testing::PrintToString(imported) + ", then added " + ::testing::PrintToString(added));
    auto source = std::make_unique<TGIS_LayerVector>();
    source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    std::vector<std::string> columns;
    addFields(*source, imported, columns);
    for (int k = 1; k <= 2; ++k) {
      TGIS_Shape* s = source->CreateShape(gisShapeTypeArc);
      s->Lock(2);
      s->AddPart();
      s->AddPoint({k * 1.0, 0});
      s->AddPoint({k + 0.5, 1});
      s->Unlock();
      for (int i = 0; i < static_cast<int>(columns.size()); ++i) s->SetField(columns[i], value(i, k));
    }
    SqlStorageLayer(GetParam().Storage, Config())
        ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    // The layer knows its columns by the names they were stored under.
    columns = check(columns, "imported");
    // Columns added to the saved layer meet the stored ones.
    {
      auto layer = Opened();
      std::vector<std::string> more;
      addFields(*layer, added, more);
      const int base = static_cast<int>(columns.size());
      for (int k = 1; k <= 2; ++k) {
        TGIS_Shape* s = layer->GetShape(k)->MakeEditable();
        for (int i = 0; i < static_cast<int>(more.size()); ++i) s->SetField(more[i], value(base + i, k));
      }
      layer->SaveData();
      columns.insert(columns.end(), more.begin(), more.end());
    }
    check(columns, "added");
  }
}

// A source column named like one of the storage's own columns (its key,
// its geometry, its extent or point columns), in any case, keeps its
// values under a name of its own, neither the storage's column's nor
// another column's; the shapes keep their geometry and keys. All the names
// at once, then each on its own; imported, then added to the saved layer.
TEST_P(SqlWaitTest, AColumnNamedLikeTheStoragesOwnGetsANameOfItsOwn) {
  const std::string storage = GetParam().Storage;
  std::vector<std::string> own;
  if (SameText(storage, "Native")) {
    own = {"uid", "xmin", "xmax", "ymin", "ymax", "shapetype", "geometry"};
  } else if (SameText(storage, "Geomedia")) {
    own = {"gdo_id", "geometry", "geometry_sk"};
  } else if (storage.rfind("OpenGisBlob", 0) == 0) {
    own = {"gid", "xmin", "ymin", "xmax", "ymax", "wkb_geometry"};
  } else {
    own = {"gid", "eseq", "etype", "seq"};
    for (int k = 1; k <= 16; ++k) {
      own.push_back("x" + IntToStr(k));
      own.push_back("y" + IntToStr(k));
    }
  }
  std::mt19937 rnd(9494);
  const auto anyCase = [&](const std::string& name) {
    std::string out = name;
    for (char& c : out)
      if (std::uniform_int_distribution<int>(0, 1)(rnd)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  const auto value = [](int column, int shape) { return 1000 * (column + 1) + shape; };
  /// Every column comes back whole under a name that is neither one of the
  /// storage's nor another column's; the shapes keep their keys and lines.
  const auto check = [&](const std::vector<std::string>& wanted, const std::string& what) {
    SCOPED_TRACE(what);
    auto layer = Opened();
    std::vector<std::string> stored;
    for (int i = 0; i < layer->FieldCount(); ++i)
      if (!layer->GetFieldInfo(i)->IsUID && !layer->GetFieldInfo(i)->Hidden) stored.push_back(layer->GetFieldInfo(i)->Name);
    std::map<std::string, std::vector<int>> values;
    int k = 0;
    for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) {
      TGIS_Shape* s = layer->GetCurrentShape();
      ++k;
      EXPECT_EQ(s->Uid(), k);
      const TGIS_Extent e = s->GetExtentRaw();
      EXPECT_EQ(e.XMin, k * 1.0);
      EXPECT_EQ(e.XMax, k + 0.5);
      EXPECT_EQ(e.YMin, 0.0);
      EXPECT_EQ(e.YMax, 1.0);
      EXPECT_EQ(s->GetNumPoints(), 2);
      for (const std::string& n : stored) {
        const Variant v = s->GetField(n);
        values[n].push_back(v.IsNull() || v.IsEmpty() ? -1 : v.AsInteger());
      }
    }
    EXPECT_EQ(k, 2);
    // Found by their extents in a window (the storage's extent columns).
    try {
      int inside = 0;
      for (layer->MoveFirst(TGIS_Extent{0, -1, 1.8, 2}); !layer->Eof(); layer->MoveNext()) ++inside;
      EXPECT_EQ(inside, 1);
    } catch (const Exception& e) {
      ADD_FAILURE() << "a read in a window: " << e.Message();
    }
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
      const std::vector<int> want = {value(i, 1), value(i, 2)};
      std::string holder;
      for (const auto& [n, v] : values)
        if (v == want) holder = n;
      EXPECT_FALSE(holder.empty()) << "the values of " << wanted[i] << " are lost among "
                                   << ::testing::PrintToString(stored);
      for (const std::string& n : own) {
        EXPECT_FALSE(SameText(holder, n)) << wanted[i] << " is kept under the storage's column " << n;
      }
      for (int j = 0; j < static_cast<int>(wanted.size()); ++j) {
        if (j != i) {
          EXPECT_FALSE(SameText(holder, wanted[j])) << wanted[i] << " is kept under " << wanted[j] << "'s name";
        }
      }
    }
  };
  int added = 0;
  for (int round = 0; round <= static_cast<int>(own.size()); ++round) {
    // The names of the storage's own columns asked about, in any case; with
    // them a plain column and one named like the name a renamed column
    // would take first.
    const std::vector<std::string> names =
        round == 0 ? own : std::vector<std::string>{own[static_cast<std::size_t>(round - 1)]};
    std::vector<std::string> columns;
    for (const std::string& n : names) columns.push_back(anyCase(n));
    columns.push_back("NAME");
    columns.push_back(anyCase(names.front()) + "00");
    auto source = std::make_unique<TGIS_LayerVector>();
    source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    for (const std::string& n : columns) source->AddField(n, gisFieldTypeNumber, 9, 0);
    for (int k = 1; k <= 2; ++k) {
      TGIS_Shape* s = source->CreateShape(gisShapeTypeArc);
      s->Lock(2);
      s->AddPart();
      s->AddPoint({k * 1.0, 0});
      s->AddPoint({k + 0.5, 1});
      s->Unlock();
      for (int i = 0; i < static_cast<int>(columns.size()); ++i) s->SetField(columns[i], value(i, k));
    }
    try {
      SqlStorageLayer(storage, Config())
          ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    } catch (const Exception& e) {
      ADD_FAILURE() << "importing " << ::testing::PrintToString(columns) << ": " << e.Message();
      continue;
    }
    check(columns, "imported " + ::testing::PrintToString(columns));
    // Added to the saved layer in another case: those the layer takes (it
    // refuses a name it already lists, as its key).
    try {
      auto layer = Opened();
      std::vector<std::string> more;
      for (const std::string& n : names) {
        const std::string name = anyCase(n);
        try {
          layer->AddField(name, gisFieldTypeNumber, 9, 0);
          more.push_back(name);
        } catch (const Exception&) {
        }
      }
      const int base = static_cast<int>(columns.size());
      for (int k = 1; k <= 2; ++k) {
        TGIS_Shape* s = layer->GetShape(k);
        if (s == nullptr) throw Exception("no shape " + IntToStr(k));
        s = s->MakeEditable();
        for (int i = 0; i < static_cast<int>(more.size()); ++i) s->SetField(more[i], value(base + i, k));
      }
      layer->SaveData();
      columns.insert(columns.end(), more.begin(), more.end());
      added += static_cast<int>(more.size());
    } catch (const Exception& e) {
      ADD_FAILURE() << "adding " << ::testing::PrintToString(names) << " to the saved layer: " << e.Message();
      continue;
    }
    check(columns, "added, all " + ::testing::PrintToString(columns));
  }
  // A GeoMedia layer lists every column of its own (hidden); the others
  // list their key alone.
  if (!SameText(storage, "Geomedia")) {
    EXPECT_GE(added, static_cast<int>(own.size()) * 2 - 2);
  }
}

// A folder, a link to nothing or to a folder, or a FIFO where a layer's or a
// store's configuration file should be is refused at open, naming the file
// and what it is (it read as a layer without a name); a link to a
// configuration file is read through.
TEST(SqlConfigFile, NamesTheFileAndWhatIsWrongWithIt) {
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  sktest::TTempDir dir("config");
  const std::string db = dir / "Layers.mdb";
  data::CreateDatabaseFile(db);
  const std::string real = dir / "real.VRKLS";
  {
    std::ofstream(real) << "[Vornakel Layer]\r\nStorage=Native\r\nLayer=ROADS\r\nDialect=MSJET\r\nADO=\"Provider=SQLite;Data Source="
                        << db << "\"\r\n";
    auto source = Source(1);
    SqlStorageLayer("Native", real)->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  struct TOdd {
    const char* Name;
    const char* Says;
    std::function<void(const std::string&)> Make;
  };
  const TOdd odd[] = {
      {"folder.VRKLS", "is a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"dangling.VRKLS", "is a symbolic link to nothing",
       [&](const std::string& p) { std::filesystem::create_symlink(dir / "none.VRKLS", p); }},
      {"tofolder.VRKLS", "is a symbolic link to a folder",
       [&](const std::string& p) { std::filesystem::create_directory_symlink(dir.Path(), p); }},
      {"pipe.VRKLS", "not a regular file", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"pipe.VRKPS", "not a regular file", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"folder.VRKPS", "is a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
  };
  for (const TOdd& o : odd) {
    SCOPED_TRACE(o.Name);
    const std::string path = dir / o.Name;
    o.Make(path);
    std::string message;
    try {
      if (std::string(o.Name).find(".VRKPS") != std::string::npos) {
        TGIS_FilePixelStoreAdo2 store;
        store.ConfigPath = path;
        store.ReadCatalogue();
      } else {
        SqlStorageLayer("Native", path)->Open();
      }
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(o.Says), std::string::npos) << message;
  }
  // A link to the configuration file opens the layer.
  const std::string link = dir / "link.VRKLS";
  std::filesystem::create_symlink(real, link);
  auto layer = SqlStorageLayer("Native", link);
  layer->Open();
  int n = 0;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++n;
  EXPECT_EQ(n, kCount);
}

INSTANTIATE_TEST_SUITE_P(Engines, PixelStoreWaitTest,
                         ::testing::Values(TWaitCase{"sqlite", "MSJET", "PixelStore2"},
                                           TWaitCase{"postgres", "POSTGRES", "PixelStore2"}),
                         [](const auto& info) { return std::string(info.param.Engine); });

INSTANTIATE_TEST_SUITE_P(Engines, SqlNeighbourTest,
                         ::testing::Values(TWaitCase{"sqlite", "MSJET", "Native"},
                                           TWaitCase{"postgres", "POSTGRES", "Native"}),
                         [](const auto& info) { return std::string(info.param.Engine); });

INSTANTIATE_TEST_SUITE_P(Storages, SqlWaitTest,
                         ::testing::Values(TWaitCase{"sqlite", "MSJET", "Native"},
                                           TWaitCase{"sqlite", "MSJET", "Geomedia"},
                                           TWaitCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TWaitCase{"sqlite", "SQLITE", "OpenGisNormalized"},
                                           TWaitCase{"postgres", "POSTGRES", "Native"},
                                           TWaitCase{"postgres", "POSTGRES", "OpenGisBlob2"},
                                           TWaitCase{"postgres", "POSTGRES", "OpenGisNormalized"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

} // namespace sqlwait_test
