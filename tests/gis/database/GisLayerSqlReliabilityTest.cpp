// Saving through a lost connection: a PostgreSQL server restarted in the
// middle of a save loses nothing and the next save finishes the work; a
// SQLite writer killed in the middle of a save leaves a sound database; a
// writer killed at any point of a save leaves the layer of the save before
// or the one being saved, on both engines.
#include "gis/database/GisLayerSqlAdo.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisSharedConnections.h"
#include "gis/database/GisSqlRetry.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/DataEngines.h"
#include "tests/support/TempDir.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace sqlreliability_test {

using sqltest_support::KillAfterStatements;
using sqltest_support::TKilledChild;

/// What a shape must read back as.
struct TExpectedShape {
  std::string Bytes;
  std::int64_t Num = 0;
  std::string Label;
};

std::string ReliabilityBytes(TGIS_Shape& s) {
  std::string out;
  if (s.GetHeaderSize() > 0)
    out.append(reinterpret_cast<const char*>(s.HeaderBlock().Data), static_cast<std::size_t>(s.GetHeaderSize()));
  out.append(reinterpret_cast<const char*>(s.PointsBlock().Data), static_cast<std::size_t>(s.GetPointsSize()));
  return out;
}

/// An imported layer of `count` arcs with NUM and LABEL fields.
void ImportArcs(const std::string& config, int count) {
  TGIS_LayerVector source;
  source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source.AddField("NUM", gisFieldTypeNumber, 9, 0);
  source.AddField("LABEL", gisFieldTypeString, 20, 0);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    s->AddPoint({i * 1.0, 0});
    s->AddPoint({i * 1.0 + 0.5, 1});
    s->Unlock();
    s->SetField("NUM", i + 1);
    s->SetField("LABEL", "a" + IntToStr(i + 1));
  }
  TGIS_LayerSqlAdo layer;
  layer.SetPath(config);
  layer.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

/// Edits an opened layer: `edited` shapes moved and renumbered, `added` new
/// ones, `deleted` removed; returns what the layer must hold afterwards.
std::map<int, TExpectedShape> EditLayer(TGIS_LayerSqlAdo& layer, int count, int edited, int added,
                                        int deleted) {
  std::map<int, TExpectedShape> expected;
  for (int uid = 1; uid <= count; ++uid) {
    TGIS_Shape* s = layer.GetShape(uid);
    expected[uid] = {ReliabilityBytes(*s), uid, "a" + IntToStr(uid)};
  }
  for (int k = 0; k < edited; ++k) {
    const int uid = 1 + k * 7 % count;
    TGIS_Shape* s = layer.GetShape(uid)->MakeEditable();
    s->Lock(2);
    s->Reset();
    s->AddPart();
    s->AddPoint({-1.0 * uid, 5});
    s->AddPoint({-1.0 * uid, 6});
    s->AddPoint({-1.0 * uid - 1, 7});
    s->Unlock();
    s->SetField("NUM", 100000 + uid);
    expected[uid].Bytes = ReliabilityBytes(*s);
    expected[uid].Num = 100000 + uid;
  }
  for (int k = 0; k < added; ++k) {
    TGIS_Shape* s = layer.CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    s->AddPoint({k * 2.0, -10});
    s->AddPoint({k * 2.0, -11});
    s->Unlock();
    s->SetField("NUM", 200000 + k);
    s->SetField("LABEL", "new" + IntToStr(k));
    expected[s->Uid()] = {ReliabilityBytes(*s), 200000 + k, "new" + IntToStr(k)};
  }
  for (int k = 0; k < deleted; ++k) {
    const int uid = count - k * 3;
    if (expected.count(uid) == 0) continue;
    layer.DeleteShape(uid);
    expected.erase(uid);
  }
  return expected;
}

/// Reads the layer back and compares it with what it must hold.
void ExpectLayerHolds(const std::string& config, const std::map<int, TExpectedShape>& expected) {
  TGIS_LayerSqlAdo back;
  back.SetPath(config);
  back.Open();
  std::map<int, int> seen;
  for (back.MoveFirst(GisWholeWorldExtent()); !back.Eof(); back.MoveNext()) {
    TGIS_Shape* s = back.GetCurrentShape();
    ++seen[s->Uid()];
    auto it = expected.find(s->Uid());
    ASSERT_NE(it, expected.end()) << "unexpected shape " << s->Uid();
    EXPECT_EQ(ReliabilityBytes(*s), it->second.Bytes) << s->Uid();
    EXPECT_EQ(s->GetField("NUM").AsInt64(), it->second.Num) << s->Uid();
    EXPECT_EQ(s->GetField("LABEL").AsString(), it->second.Label) << s->Uid();
  }
  EXPECT_EQ(seen.size(), expected.size());
  for (const auto& [uid, n] : seen) EXPECT_EQ(n, 1) << uid;
}

struct TRestartCase {
  int Options;  // ENGINEOPTIONS
  int Fraction; // per cent of the save's statements before the restart (0: the 5th)
};

class SqlRestartTest : public ::testing::TestWithParam<TRestartCase> {};

TEST_P(SqlRestartTest, ASaveThroughARestartLosesNothing) {
  const char* restart = std::getenv("GIS_PG_RESTART");
  sktest::TTestEngine engine;
  SK_MAKE_TEST_ENGINE(engine, "postgres");
  if (restart == nullptr || *restart == 0) {
    if (sktest::PgRequired()) FAIL() << "GIS_PG_RESTART is not set";
    GTEST_SKIP() << "GIS_PG_RESTART is not set";
  }
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  GisSetSqlRetryPause([](int) {});
  const std::string config = "Storage=Native\\nLayer=ROADS\\nDialect=POSTGRES\\nENGINEOPTIONS=" +
                             IntToStr(GetParam().Options) + "\\nADO=" + engine.ConnectionString;
  constexpr int kCount = 1000, kEdited = 120, kAdded = 80, kDeleted = 20;
  ImportArcs(config, kCount);
  // About two statements per edited shape (its two rows written by key),
  // three per new one (its rows appended after a key that changes no row)
  // and two per deleted one: the values an edit left alone are not read.
  const int total = 2 * kEdited + 3 * kAdded + 2 * kDeleted;
  TGIS_LayerSqlAdo layer;
  layer.SetPath(config);
  layer.Open();
  const std::map<int, TExpectedShape> expected = EditLayer(layer, kCount, kEdited, kAdded, kDeleted);
  // Held here, the shared connection outlives the layer's reconnecting.
  data::Connection* c = GisSharedConnections().Acquire(engine.ConnectionString, "", "");
  const int at = GetParam().Fraction == 0 ? 5 : total * GetParam().Fraction / 100;
  int counted = 0;
  bool restarted = false;
  // A lost connection ends the save at the statement that met it: no retry
  // pause, no statement after it but the rollback's.
  int pauses = 0;
  GisSetSqlRetryPause([&](int) { ++pauses; });
  c->Hooks().StatementLog = [&](const std::string&) {
    if (++counted != at || restarted) return;
    restarted = true;
    ASSERT_EQ(std::system(restart), 0);
  };
  std::string message;
  try {
    layer.SaveData();
  } catch (const Exception& e) {
    message = e.Message();
  }
  c->Hooks() = data::TDataHooks();
  ASSERT_TRUE(restarted) << "the save ran " << counted << " statements";
  EXPECT_NE(message.find("connection lost"), std::string::npos) << message;
  EXPECT_EQ(pauses, 0);
  EXPECT_LE(counted - at, 2) << "statements after the restart";
  GisSetSqlRetryPause([](int) {});
  EXPECT_TRUE(layer.IsModified());
  layer.SaveData();
  EXPECT_FALSE(layer.IsModified());
  GisSharedConnections().Release(c);
  ExpectLayerHolds(config, expected);
  GisSetSqlRetryPause(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Points, SqlRestartTest,
                         ::testing::Values(TRestartCase{0, 0}, TRestartCase{0, 40}, TRestartCase{0, 90},
                                           TRestartCase{1, 0}, TRestartCase{1, 40}, TRestartCase{1, 90}),
                         [](const auto& info) {
                           return "options" + IntToStr(info.param.Options) + "_at" +
                                  IntToStr(info.param.Fraction);
                         });

// A damaged database opened through its layer file into a viewer and read
// (a layer's tables gone, the file's pages overwritten): the message names
// the database file, so that of several database layers the damaged one
// shows, whatever the storage.
TEST(SqlDamagedDatabase, TheMessageNamesTheDatabaseFile) {
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  GisDatabaseRegisterLayers();
  struct TDamage {
    const char* What;
    std::function<void(const std::string& file, const std::string& ado)> Harm;
  };
  const TDamage damages[] = {
      {"the layer's tables dropped",
       [](const std::string&, const std::string& ado) {
         data::Connection c;
         c.Open(ado);
         std::vector<std::string> tables;
         {
           data::Recordset rs;
           rs.Open("SELECT name FROM sqlite_master WHERE type = 'table' AND upper(name) LIKE 'ROADS%'", c);
           for (; !rs.Eof(); rs.MoveNext()) tables.push_back(rs.Fields()[0].Value().AsString());
         }
         ASSERT_FALSE(tables.empty());
         for (const std::string& t : tables) c.Execute("DROP TABLE \"" + t + "\"");
       }},
      {"the pages after the schema overwritten",
       [](const std::string& file, const std::string&) {
         const auto size = std::filesystem::file_size(file);
         ASSERT_GT(size, 6u * 4096u);
         std::FILE* f = std::fopen(file.c_str(), "r+b");
         ASSERT_NE(f, nullptr);
         std::fseek(f, 4 * 4096, SEEK_SET);
         const std::string junk(size - 4 * 4096, '\x5a');
         std::fwrite(junk.data(), 1, junk.size(), f);
         std::fclose(f);
       }},
  };
  for (const char* storage : {"Native", "OpenGisBlob"}) {
    for (const TDamage& damage : damages) {
      SCOPED_TRACE(std::string(storage) + ", " + damage.What);
      sktest::TTempDir dir("damaged");
      const std::string file = dir / "Layers.mdb";
      data::CreateDatabaseFile(file);
      const std::string ado = "Provider=SQLite;Data Source=" + file;
      const std::string lines = std::string("Storage=") + storage + "\nLayer=ROADS\nDialect=MSJET\nADO=" + ado;
      {
        TGIS_LayerVector source;
        source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
        source.AddField("NUM", gisFieldTypeNumber, 9, 0);
        for (int i = 1; i <= 3000; ++i) {
          TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
          s->Lock(2);
          s->AddPoint({i * 1.0, 0.5});
          s->Unlock();
          s->SetField("NUM", i);
        }
        sqltest_support::SqlStorageLayer(storage, StringReplace(lines, "\n", "\\n", true))
            ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypePoint, "", false);
      }
      damage.Harm(file, ado);
      const std::string layerFile = dir.Write("Roads.VRKLS", "[Vornakel Layer]\n" + lines + "\n");
      std::string message;
      try {
        TGIS_Viewer viewer(nullptr);
        std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("roads", layerFile);
        auto* layer = dynamic_cast<TGIS_LayerVector*>(made.get());
        ASSERT_NE(layer, nullptr);
        viewer.Add(made.get());
        made.release(); // the viewer's now
        for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
          layer->GetCurrentShape()->GetField("NUM");
      } catch (const Exception& e) {
        message = e.Message();
      }
      EXPECT_NE(message.find(file), std::string::npos) << message;
    }
  }
}

// A writer killed in the middle of a save: the file stays sound and opens.
TEST(SqlKilledWriter, TheDatabaseStaysSound) {
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  sktest::TTestEngine engine;
  SK_MAKE_TEST_ENGINE(engine, "sqlite");
  const std::string config = "Storage=Native\\nLayer=ROADS\\nDialect=MSJET\\nADO=" + engine.ConnectionString;
  constexpr int kCount = 1500;
  ImportArcs(config, kCount);
  // The child reaches the same file under another folder name: its own connection.
  const std::string folder = ExtractFileDir(data::DataSourceFile(engine.ConnectionString));
  const std::string link = folder + "-kill";
  std::filesystem::remove(link);
  std::filesystem::create_directory_symlink(folder, link);
  const std::string childConfig =
      "Storage=Native\\nLayer=ROADS\\nDialect=MSJET\\nADO=Provider=SQLite;Data Source=" + link + "/Layers.mdb";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    try {
      TGIS_LayerSqlAdo layer;
      layer.SetPath(childConfig);
      layer.Open();
      EditLayer(layer, kCount, 1200, 100, 50);
      // A byte per statement of the save: the parent kills it mid-way.
      data::Connection* c = GisSharedConnections().Acquire(
          "Provider=SQLite;Data Source=" + link + "/Layers.mdb", "", "");
      c->Hooks().StatementLog = [fd = ready[1]](const std::string&) {
        const char go = 1;
        if (::write(fd, &go, 1) != 1) ::_exit(3);
      };
      layer.SaveData();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  // Killed after 2,000 of the save's statements (about 5 per shape).
  char buffer[256];
  for (int seen = 0; seen < 2000;) {
    const ssize_t n = ::read(ready[0], buffer, std::min<std::size_t>(sizeof buffer, 2000 - seen));
    ASSERT_GT(n, 0) << "the save ended after " << seen << " statements";
    seen += static_cast<int>(n);
  }
  ::kill(child, SIGKILL);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the save ended before the kill";

  data::Connection c;
  c.Open(engine.ConnectionString);
  data::Recordset rs;
  rs.Open("PRAGMA integrity_check", c);
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Fields()[0].Value().AsString(), "ok");
  rs.Close();
  TGIS_LayerSqlAdo back;
  back.SetPath(config);
  back.Open();
  int shapes = 0;
  for (back.MoveFirst(GisWholeWorldExtent()); !back.Eof(); back.MoveNext()) ++shapes;
  EXPECT_GE(shapes, kCount - 50);
  EXPECT_LE(shapes, kCount + 100);
  std::filesystem::remove(link);
}

// ---- killed saves ----------------------------------------------------------------------------

/// Shape `uid` as save number `generation` writes it: the generation in its
/// geometry (Y) and in both attributes.
void SetGeneration(TGIS_Shape& s, int uid, int generation) {
  s.Lock(2);
  s.Reset();
  s.AddPart();
  s.AddPoint({uid * 1.0, generation * 1.0});
  s.AddPoint({uid + 0.5, generation + 1.0});
  s.AddPoint({uid + 0.25, generation + 2.0});
  s.Unlock();
  s.SetField("NUM", generation * 10000 + uid);
  s.SetField("LABEL", "g" + IntToStr(generation));
}

/// The generation every shape of the layer holds, or -1 with `problem` set
/// when shapes are missing, doubled, of different saves, or have geometry
/// and attributes of different saves.
int StoredGeneration(const std::string& config, int count, std::string& problem) {
  TGIS_LayerSqlAdo back;
  back.SetPath(config);
  back.Open();
  std::map<int, int> seen;
  int generation = -2;
  for (back.MoveFirst(GisWholeWorldExtent()); !back.Eof(); back.MoveNext()) {
    TGIS_Shape* s = back.GetCurrentShape();
    const int uid = s->Uid();
    ++seen[uid];
    const int geometry = static_cast<int>(s->GetPoint(0, 0).Y);
    const std::int64_t num = s->GetField("NUM").AsInt64();
    const int attributes = static_cast<int>(num / 10000);
    if (num % 10000 != uid || s->GetField("LABEL").AsString() != "g" + IntToStr(attributes)) {
      problem = "shape " + IntToStr(uid) + " has attributes of another shape";
      return -1;
    }
    if (geometry != attributes) {
      problem = "shape " + IntToStr(uid) + " has the geometry of save " + IntToStr(geometry) +
                " and the attributes of save " + IntToStr(attributes);
      return -1;
    }
    if (generation == -2) generation = geometry;
    if (geometry != generation) {
      problem = "shapes of saves " + IntToStr(generation) + " and " + IntToStr(geometry);
      return -1;
    }
  }
  if (static_cast<int>(seen.size()) != count) {
    problem = IntToStr(static_cast<long long>(seen.size())) + " shapes";
    return -1;
  }
  for (const auto& [uid, n] : seen)
    if (n != 1) {
      problem = "shape " + IntToStr(uid) + " stored twice";
      return -1;
    }
  return generation;
}

class SqlKilledSaveTest : public ::testing::TestWithParam<const char*> {};

// Each trial: a child process rewrites every shape of a 1,000-shape layer
// (a new generation in geometry and attributes) and saves; it is killed
// after a random number of the save's statements. The layer then holds
// the generation of the save before or the new one, whole. The first
// trial runs to the end and counts the save's statements. SK_KILL_TRIALS
// sets the number of trials (3 by default).
TEST_P(SqlKilledSaveTest, TheLayerIsTheOldOrTheNewOne) {
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  sktest::TTestEngine engine;
  SK_MAKE_TEST_ENGINE(engine, GetParam());
  const bool pg = engine.Engine == data::TEngine::PostgreSQL;
  const std::string dialect = pg ? "POSTGRES" : "MSJET";
  const std::string config = "Storage=Native\\nLayer=ROADS\\nDialect=" + dialect + "\\nADO=" + engine.ConnectionString;
  constexpr int kCount = 1000;
  {
    TGIS_LayerVector source;
    source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    source.AddField("NUM", gisFieldTypeNumber, 9, 0);
    source.AddField("LABEL", gisFieldTypeString, 20, 0);
    for (int uid = 1; uid <= kCount; ++uid) SetGeneration(*source.CreateShape(gisShapeTypeArc), uid, 0);
    TGIS_LayerSqlAdo layer;
    layer.SetPath(config);
    layer.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  std::string problem;
  int stored = StoredGeneration(config, kCount, problem);
  ASSERT_EQ(stored, 0) << problem;
  // The child's own connection: another spelling of the same database.
  std::string childAdo = engine.ConnectionString + ";application_name=killed";
  std::string link;
  if (!pg) {
    const std::string folder = ExtractFileDir(data::DataSourceFile(engine.ConnectionString));
    link = folder + "-killed";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
    childAdo = "Provider=SQLite;Data Source=" + link + "/Layers.mdb";
  }
  const std::string childConfig = "Storage=Native\\nLayer=ROADS\\nDialect=" + dialect + "\\nADO=" + childAdo;
  const char* env = std::getenv("SK_KILL_TRIALS");
  const int trials = env != nullptr && StrToIntDef(env, 0) > 0 ? StrToIntDef(env, 0) : 3;
  std::mt19937 rnd(static_cast<unsigned>(::getpid()));
  long statements = 0;
  int killed = 0, finished = 0;
  for (int trial = 1; trial <= trials; ++trial) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      try {
        TGIS_LayerSqlAdo layer;
        layer.SetPath(childConfig);
        layer.Open();
        for (int uid = 1; uid <= kCount; ++uid) SetGeneration(*layer.GetShape(uid)->MakeEditable(), uid, trial);
        // One byte per statement of the save.
        data::Connection* c = GisSharedConnections().Acquire(childAdo, "", "");
        c->Hooks().StatementLog = [fd = progress[1]](const std::string&) {
          const char tick = 1;
          if (::write(fd, &tick, 1) != 1) ::_exit(3);
        };
        layer.SaveData();
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(progress[1]);
    // The first trial is not killed: it measures the save.
    const long killAt = trial == 1 ? -1 : std::uniform_int_distribution<long>(1, statements)(rnd);
    const TKilledChild end = KillAfterStatements(child, progress[0], killAt);
    const long seen = end.Seen;
    const int status = end.Status;
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "trial " << trial << ": the save failed";
      ++finished;
    } else {
      ++killed;
    }
    if (trial == 1) {
      ASSERT_TRUE(WIFEXITED(status));
      statements = seen;
      ASSERT_GT(statements, kCount);
    }
    const int now = StoredGeneration(config, kCount, problem);
    ASSERT_TRUE(now == stored || now == trial)
        << "trial " << trial << " killed after " << seen << " of " << statements << " statements: " << problem;
    if (trial == 1) {
      EXPECT_EQ(now, 1);
    }
    stored = now;
  }
  if (!link.empty()) std::filesystem::remove(link);
  const std::string line = std::string("[ killed saves ] ") + GetParam() + ": " + IntToStr(trials) +
                           " trials, " + IntToStr(killed) + " killed, " + IntToStr(finished) +
                           " finished first; " + IntToStr(statements) + " statements per save\n";
  std::fputs(line.c_str(), stdout);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlKilledSaveTest, ::testing::Values("sqlite", "postgres"));

} // namespace sqlreliability_test
