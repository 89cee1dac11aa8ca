// Importing over an existing layer: a writer killed at any point of the
// import, or a PostgreSQL server restarted in its middle, leaves the old
// layer whole or the new one whole, on every storage and both engines.
#include "gis/database/GisSharedConnections.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace sqlimport_test {

using sqltest_support::KillAfterStatements;
using sqltest_support::SqlStorageLayer;
using sqltest_support::TKilledChild;

struct TImportCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
};

std::ostream& operator<<(std::ostream& os, const TImportCase& c) {
  return os << c.Engine << "_" << c.Storage;
}

constexpr int kCount = 1000;

/// A source layer of `kCount` arcs of import number `generation`: shape k
/// (1-based) has the generation in its geometry (Y) and attributes.
std::unique_ptr<TGIS_LayerVector> GenerationSource(int generation) {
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
    s->AddPoint({k + 0.25, generation + 2.0});
    s->Unlock();
    s->SetField("NUM", generation * 10000 + k);
    s->SetField("LABEL", "g" + IntToStr(generation));
  }
  return source;
}

/// The generation every shape of the layer holds, or -1 with `problem` set
/// when the layer cannot be opened, shapes are missing or doubled, or are of
/// different imports (geometry or attributes).
int StoredGeneration(const std::string& storage, const std::string& config, std::string& problem) {
  try {
    auto back = SqlStorageLayer(storage, config);
    back->Open();
    std::map<int, int> seen;
    int generation = -2;
    for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext()) {
      TGIS_Shape* s = back->GetCurrentShape();
      const std::int64_t num = s->GetField("NUM").AsInt64();
      const int k = static_cast<int>(num % 10000), attributes = static_cast<int>(num / 10000);
      ++seen[k];
      const int geometry = static_cast<int>(s->GetPoint(0, 0).Y);
      if (s->GetNumPoints() != 3 || s->GetPoint(0, 0).X != k * 1.0 ||
          s->GetField("LABEL").AsString() != "g" + IntToStr(attributes)) {
        problem = "shape " + IntToStr(k) + " has the geometry or attributes of another shape";
        return -1;
      }
      if (geometry != attributes) {
        problem = "shape " + IntToStr(k) + " has the geometry of import " + IntToStr(geometry) +
                  " and the attributes of import " + IntToStr(attributes);
        return -1;
      }
      if (generation == -2) generation = geometry;
      if (geometry != generation) {
        problem = "shapes of imports " + IntToStr(generation) + " and " + IntToStr(geometry);
        return -1;
      }
    }
    if (static_cast<int>(seen.size()) != kCount) {
      problem = IntToStr(static_cast<long long>(seen.size())) + " shapes";
      return -1;
    }
    for (const auto& [k, n] : seen)
      if (n != 1) {
        problem = "shape " + IntToStr(k) + " stored twice";
        return -1;
      }
    return generation;
  } catch (const Exception& e) {
    problem = "the layer does not open: " + e.Message();
    return -1;
  }
}

class SqlImportTest : public sqltest_support::TSqlEngineTest<TImportCase> {
protected:
  std::string Config(const std::string& ado) const {
    return std::string("Storage=") + GetParam().Storage + "\\nLayer=ROADS\\nDialect=" + GetParam().Dialect +
           "\\nADO=" + ado;
  }
  void Import(const std::string& config, int generation) {
    auto source = GenerationSource(generation);
    SqlStorageLayer(GetParam().Storage, config)
        ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
};

// Each trial: a child process imports generation `trial` over the layer and
// is killed after a random number of the import's statements (it writes a
// byte per statement). The layer then holds the import before or the new
// one, whole. The first trial runs to the end and counts the statements.
// SK_KILL_TRIALS sets the number of trials (3 by default).
TEST_P(SqlImportTest, AKilledImportLeavesTheOldOrTheNewLayer) {
  const std::string config = Config(engine_.ConnectionString);
  Import(config, 0);
  std::string problem;
  int stored = StoredGeneration(GetParam().Storage, config, problem);
  ASSERT_EQ(stored, 0) << problem;
  // The child's own connection: another spelling of the same database.
  std::string childAdo = engine_.ConnectionString + ";application_name=killed";
  std::string link;
  if (!Pg()) {
    const std::string folder = ExtractFileDir(data::DataSourceFile(engine_.ConnectionString));
    link = folder + "-killed";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
    childAdo = "Provider=SQLite;Data Source=" + link + "/Layers.mdb";
  }
  const char* env = std::getenv("SK_KILL_TRIALS");
  const int trials = env != nullptr && StrToIntDef(env, 0) > 0 ? StrToIntDef(env, 0) : 3;
  std::mt19937 rnd(static_cast<unsigned>(::getpid()));
  long statements = 0;
  int killed = 0, finished = 0, kept = 0;
  for (int trial = 1; trial <= trials; ++trial) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      try {
        auto source = GenerationSource(trial);
        data::Connection* c = GisSharedConnections().Acquire(childAdo, "", "");
        c->Hooks().StatementLog = [fd = progress[1]](const std::string&) {
          const char tick = 1;
          if (::write(fd, &tick, 1) != 1) ::_exit(3);
        };
        SqlStorageLayer(GetParam().Storage, Config(childAdo))
            ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(progress[1]);
    const long killAt = trial == 1 ? -1 : std::uniform_int_distribution<long>(1, statements)(rnd);
    const TKilledChild end = KillAfterStatements(child, progress[0], killAt);
    const long seen = end.Seen;
    const int status = end.Status;
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "trial " << trial << ": the import failed";
      ++finished;
    } else {
      ++killed;
    }
    if (trial == 1) {
      ASSERT_TRUE(WIFEXITED(status));
      statements = seen;
      ASSERT_GT(statements, kCount);
    }
    const int now = StoredGeneration(GetParam().Storage, config, problem);
    ASSERT_TRUE(now == stored || now == trial)
        << "trial " << trial << " killed after " << seen << " of " << statements << " statements: " << problem;
    if (trial == 1) {
      EXPECT_EQ(now, 1);
    }
    if (now == stored) ++kept;
    stored = now;
  }
  if (!link.empty()) std::filesystem::remove(link);
  const std::string line = "[ killed imports ] " + std::string(GetParam().Engine) + "_" + GetParam().Storage +
                           ": " + IntToStr(trials) + " trials, " + IntToStr(killed) + " killed (" +
                           IntToStr(kept) + " kept the old layer), " + IntToStr(finished) + " finished first; " +
                           IntToStr(statements) + " statements per import\n";
  std::fputs(line.c_str(), stdout);
}

// A server restart in the middle of an import (at a tenth, half and nine
// tenths of its statements): the import raises, the old layer is whole,
// and the next import makes the new one.
TEST_P(SqlImportTest, AnImportThroughARestartKeepsTheOldLayer) {
  if (!Pg()) {
    GTEST_SKIP() << "a server restart is a PostgreSQL matter";
  }
  const char* restart = std::getenv("GIS_PG_RESTART");
  if (restart == nullptr || *restart == 0) {
    if (sktest::PgRequired()) FAIL() << "GIS_PG_RESTART is not set";
    GTEST_SKIP() << "GIS_PG_RESTART is not set";
  }
  const std::string config = Config(engine_.ConnectionString);
  Import(config, 0);
  // Held here, the shared connection outlives the layer's; it counts the
  // import's statements.
  data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
  long counted = 0, at = -1;
  bool restarted = false;
  c->Hooks().StatementLog = [&](const std::string&) {
    if (++counted != at || restarted) return;
    restarted = true;
    EXPECT_EQ(std::system(restart), 0);
  };
  Import(config, 1);
  const long statements = counted;
  std::string problem;
  ASSERT_EQ(StoredGeneration(GetParam().Storage, config, problem), 1) << problem;
  int generation = 1;
  for (const int percent : {10, 50, 90}) {
    SCOPED_TRACE(percent);
    counted = 0;
    at = statements * percent / 100;
    restarted = false;
    std::string message;
    try {
      Import(config, generation + 1);
    } catch (const Exception& e) {
      message = e.Message();
    }
    ASSERT_TRUE(restarted) << "the import ran " << counted << " statements";
    EXPECT_FALSE(message.empty()) << "the import went through a restart without a word";
    EXPECT_EQ(StoredGeneration(GetParam().Storage, config, problem), generation) << problem;
    at = -1;
    Import(config, generation + 1);
    ++generation;
    EXPECT_EQ(StoredGeneration(GetParam().Storage, config, problem), generation) << problem;
  }
  c->Hooks() = data::TDataHooks();
  GisSharedConnections().Release(c);
}

// The user stops an import through the busy callback, at its first chance,
// in the middle and at its last chance before the end: the import raises
// EAbort and the database is as it was, over an existing layer and for a
// new one.
TEST_P(SqlImportTest, AStoppedImportLeavesTheDatabaseAsItWas) {
  const std::string config = Config(engine_.ConnectionString);
  Import(config, 0);
  {
    // Another layer beside it, whose tables must not change either.
    auto other = GenerationSource(7);
    const std::string otherConfig = std::string("Storage=") + GetParam().Storage + "\\nLayer=OTHER\\nDialect=" +
                                    GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
    SqlStorageLayer(GetParam().Storage, otherConfig)
        ->ImportLayer(other.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  const std::string fresh = std::string("Storage=") + GetParam().Storage + "\\nLayer=FRESH\\nDialect=" +
                            GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
  int generation = 1;
  // The callback's steps come at source UIDs 1, 101, ..., 901.
  for (const int stopAt : {1, 501, 901})
    for (const std::string& target : {config, fresh}) {
      auto source = GenerationSource(generation++);
      TGIS_Viewer viewer(nullptr);
      source->SetViewer(&viewer);
      auto detach = ScopeExit([&] { source->SetViewer(nullptr); });
      int steps = 0;
      viewer.OnBusy = [&](void*, int pos, int end, bool& abort) {
        if (end != kCount) return;
        ++steps;
        abort = pos >= stopAt;
      };
      bool stopped = false;
      try {
        SqlStorageLayer(GetParam().Storage, target)
            ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      } catch (const EAbort& e) {
        stopped = true;
        EXPECT_NE(e.Message().find("stopped"), std::string::npos) << e.Message();
      }
      EXPECT_TRUE(stopped) << "stopped at " << stopAt << ": the import went on without a word";
      EXPECT_EQ(steps, stopAt / 100 + 1);
      EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before) << "stopped at " << stopAt;
    }
  std::string problem;
  EXPECT_EQ(StoredGeneration(GetParam().Storage, config, problem), 0) << problem;
  // The next import, not stopped, goes through.
  Import(config, 20);
  EXPECT_EQ(StoredGeneration(GetParam().Storage, config, problem), 20) << problem;
}

// The engines fold the case of ASCII letters in table names: a layer whose
// name differs from a stored one's in that case alone is that layer, and an
// import under the other spelling is refused naming both, with the
// database unchanged. Names that differ in a non-ASCII letter's case are two
// layers.
TEST_P(SqlImportTest, NamesThatDifferInCaseAloneAreOneLayer) {
  const auto named = [&](const std::string& name) {
    return std::string("Storage=") + GetParam().Storage + "\\nLayer=" + name + "\\nDialect=" + GetParam().Dialect +
           "\\nADO=" + engine_.ConnectionString;
  };
  Import(named("Roads"), 0);
  Import(named("OTHER"), 7);
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  const bool own = std::string(GetParam().Storage).rfind("OpenGis", 0) != 0; // OpenGIS has its own refusal
  for (const char* spelling : {"ROADS", "roads", "rOADS"}) {
    try {
      Import(named(spelling), 1);
      ADD_FAILURE() << spelling << ": imported over Roads";
    } catch (const Exception& e) {
      if (own) {
        EXPECT_NE(e.Message().find("\"" + std::string(spelling) + "\" would replace the layer \"Roads\""), std::string::npos)
            << e.Message();
        EXPECT_NE(e.Message().find("needs the name \"Roads\""), std::string::npos) << e.Message();
      }
    }
    EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before) << spelling;
  }
  std::string problem;
  EXPECT_EQ(StoredGeneration(GetParam().Storage, named("Roads"), problem), 0) << problem;
  // The name the catalogue holds replaces the layer.
  Import(named("Roads"), 2);
  EXPECT_EQ(StoredGeneration(GetParam().Storage, named("Roads"), problem), 2) << problem;
  EXPECT_EQ(StoredGeneration(GetParam().Storage, named("OTHER"), problem), 7) << problem;
  if (std::string(GetParam().Storage) == "Native") {
    Import(named("\xc3\x84RGER"), 3);
    Import(named("\xc3\xa4RGER"), 4);
    EXPECT_EQ(StoredGeneration(GetParam().Storage, named("\xc3\x84RGER"), problem), 3) << problem;
    EXPECT_EQ(StoredGeneration(GetParam().Storage, named("\xc3\xa4RGER"), problem), 4) << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, SqlImportTest,
                         ::testing::Values(TImportCase{"sqlite", "MSJET", "Native"},
                                           TImportCase{"sqlite", "MSJET", "Geomedia"},
                                           TImportCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TImportCase{"sqlite", "SQLITE", "OpenGisNormalized"},
                                           TImportCase{"postgres", "POSTGRES", "Native"},
                                           TImportCase{"postgres", "POSTGRES", "OpenGisBlob2"},
                                           TImportCase{"postgres", "POSTGRES", "OpenGisNormalized"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

} // namespace sqlimport_test

namespace sqlimport_test {

using SqlCatalogueKeyTest = SqlImportTest;

// A configuration that renames the catalogue table or its columns so that
// they fall on another layer's tables is refused at open and at import,
// naming the key, with every other layer unchanged; a new catalogue of its
// own name serves.
TEST_P(SqlCatalogueKeyTest, RenamedCatalogueKeysReachNoOtherLayer) {
  const auto named = [&](const std::string& name, const std::string& lines) {
    return std::string("Storage=Native\\nLayer=") + name + "\\nDialect=" + GetParam().Dialect + lines +
           "\\nADO=" + engine_.ConnectionString;
  };
  Import(named("VICTIM", ""), 0);
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  struct TKeys {
    const char* Key; // the key the refusal names
    const char* Lines;
  };
  const TKeys cases[] = {
      {"vrkGISLayerSQL", "\\nvrkGISLayerSQL=VICTIM_GEO\\nNAME=UID"},
      {"vrkGISLayerSQL", "\\nvrkGISLayerSQL=VICTIM_GEO"},
      {"vrkGISLayerSQL", "\\nvrkGISLayerSQL=VICTIM_FEA\\nNAME=UID"},
      {"vrkGISLayerSQL", "\\nvrkGISLayerSQL=victim_geo\\nNAME=UID\\nSHAPETYPE=SHAPETYPE"},
      {"NAME", "\\nNAME=UID"},
      {"XMIN", "\\nXMIN=NUM"},
      {"SHAPETYPE", "\\nSHAPETYPE=LABEL"},
  };
  for (const TKeys& c : cases) {
    const std::string config = named("5", c.Lines);
    for (const bool import : {true, false}) {
      try {
        if (import) {
          Import(config, 1);
        } else {
          auto layer = SqlStorageLayer("Native", config);
          layer->Open();
        }
        ADD_FAILURE() << c.Lines << ": accepted";
      } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(std::string("(key ") + c.Key + ")"), std::string::npos) << c.Lines << ": "
                                                                                            << e.Message();
      }
      EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before) << c.Lines;
    }
  }
  std::string problem;
  EXPECT_EQ(StoredGeneration("Native", named("VICTIM", ""), problem), 0) << problem;
  // A catalogue of its own, new or already made, serves.
  Import(named("5", "\\nvrkGISLayerSQL=MYCAT"), 2);
  Import(named("5", "\\nvrkGISLayerSQL=MYCAT"), 3);
  EXPECT_EQ(StoredGeneration("Native", named("5", "\\nvrkGISLayerSQL=MYCAT"), problem), 3) << problem;
  EXPECT_EQ(StoredGeneration("Native", named("VICTIM", ""), problem), 0) << problem;
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlCatalogueKeyTest,
                         ::testing::Values(TImportCase{"sqlite", "MSJET", "Native"},
                                           TImportCase{"postgres", "POSTGRES", "Native"}),
                         [](const auto& info) { return std::string(info.param.Engine); });

} // namespace sqlimport_test

namespace sqlimport_test {

using SqlStorageCatalogueKeyTest = SqlImportTest;

// The OpenGIS and GeoMedia storages: a configuration that renames one of
// their catalogue or metadata tables, or one of its columns, onto another
// layer's table (of any storage) or onto a column the table does not hold
// is refused at open and at import, naming the key, with the whole
// database unchanged.
TEST_P(SqlStorageCatalogueKeyTest, RenamedCatalogueKeysReachNoOtherLayer) {
  const bool pg = Pg();
  const std::string ogis = pg ? "OpenGisBlob2" : "OpenGisBlob";
  const auto named = [&](const std::string& storage, const std::string& name, const std::string& lines) {
    return "Storage=" + storage + "\\nLayer=" + name + "\\nDialect=" + GetParam().Dialect + lines +
           "\\nADO=" + engine_.ConnectionString;
  };
  const auto importAs = [](const std::string& storage, const std::string& config, int generation) {
    auto source = GenerationSource(generation);
    SqlStorageLayer(storage, config)->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  };
  importAs("Native", named("Native", "VICTIM", ""), 0);
  importAs(ogis, named(ogis, "OGV", ""), 0);
  if (!pg) importAs("Geomedia", named("Geomedia", "GMV", ""), 0);
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  struct TKeys {
    bool Geomedia; // else OpenGIS
    bool SqliteOnly;
    const char* Key; // the key the refusal names
    const char* Lines;
  };
  const TKeys cases[] = {
      {false, false, "GEOMETRY_COLUMNS", "\\nGEOMETRY_COLUMNS=VICTIM_GEO"},
      {false, false, "GEOMETRY_COLUMNS", "\\nGEOMETRY_COLUMNS=OGV"},
      {false, false, "GEOMETRY_COLUMNS", "\\nGEOMETRY_COLUMNS=ogv_fea\\nG_TABLE_NAME=GID"},
      {false, false, "GEOMETRY_COLUMNS", "\\nGEOMETRY_COLUMNS=vrkGISLayerSQL"},
      {false, true, "GEOMETRY_COLUMNS", "\\nGEOMETRY_COLUMNS=GFeatures"},
      {false, false, "G_TABLE_NAME", "\\nG_TABLE_NAME=F_TABLE_NAME"},
      {false, false, "F_TABLE_NAME", "\\nF_TABLE_NAME=UID"},
      {false, false, "G_TABLE_CATALOG", "\\nG_TABLE_CATALOG=G_TABLE_SCHEMA"},
      {false, false, "GEOMETRY_TYPE", "\\nGEOMETRY_TYPE=STORAGE_TYPE"},
      {false, false, "SRID", "\\nSRID=AUTH_SRID"},
      {false, true, "SPATIAL_REFERENCE_SYSTEMS", "\\nSPATIAL_REFERENCE_SYSTEMS=VICTIM_FEA"},
      {false, true, "SPATIAL_REFERENCE_SYSTEMS", "\\nSPATIAL_REFERENCE_SYSTEMS=OGV_FEA"},
      {true, true, "GFeatures", "\\nGFeatures=VICTIM_GEO"},
      {true, true, "GFeatures", "\\nGFeatures=GEOMETRY_COLUMNS"},
      {true, true, "FeatureName", "\\nFeatureName=PrimaryGeometryFieldName"},
      {true, true, "GeometryProperties", "\\nGeometryProperties=GMV"},
      {true, true, "AttributeProperties", "\\nAttributeProperties=VICTIM_FEA"},
      {true, true, "FieldLookup", "\\nFieldLookup=OGV_FEA"},
      {true, true, "FieldLookup", "\\nFieldLookup=vrkGISLayerSQL"},
      {true, true, "Table", "\\nTable=FieldName"},
      {true, true, "IndexID", "\\nIndexID=GDO_ID"},
      {true, true, "IsKeyField", "\\nIsKeyField=FieldType"},
  };
  std::vector<TKeys> all(std::begin(cases), std::end(cases));
  if (pg) {
    all.push_back({false, false, "SPATIAL_REFERENCE_SYS", "\\nSPATIAL_REFERENCE_SYS=VICTIM_FEA"});
    all.push_back({false, false, "SPATIAL_REFERENCE_SYS", "\\nSPATIAL_REFERENCE_SYS=OGV_FEA"});
  }
  for (const TKeys& c : all) {
    if (pg && c.SqliteOnly) continue;
    const std::string storage = c.Geomedia ? "Geomedia" : ogis;
    const std::string config = named(storage, "NEWL", c.Lines);
    for (const bool import : {true, false}) {
      try {
        if (import) {
          importAs(storage, config, 1);
        } else {
          auto layer = SqlStorageLayer(storage, config);
          layer->Open();
        }
        ADD_FAILURE() << storage << c.Lines << ": accepted";
      } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(std::string("(key ") + c.Key + ")"), std::string::npos)
            << storage << c.Lines << ": " << e.Message();
      }
      EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before) << storage << c.Lines;
    }
  }
  // From a configuration file, the refusal names the file too.
  sktest::TTempDir dir("catkeys");
  std::vector<std::pair<std::string, std::string>> files = {{ogis, "GEOMETRY_COLUMNS"}};
  if (!pg) files.emplace_back("Geomedia", "GFeatures");
  for (const auto& [storage, key] : files) {
    const std::string file =
        dir.Write(storage + ".VRKLS", "[Vornakel Layer]\nStorage=" + storage + "\nLayer=NEWL\nDialect=" +
                                          GetParam().Dialect + "\n" + key + "=VICTIM_GEO\nADO=" +
                                          engine_.ConnectionString + "\n");
    try {
      importAs(storage, file, 1);
      ADD_FAILURE() << file << ": accepted";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("(key " + key + ")"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before) << file;
  }
  std::string problem;
  EXPECT_EQ(StoredGeneration("Native", named("Native", "VICTIM", ""), problem), 0) << problem;
  EXPECT_EQ(StoredGeneration(ogis, named(ogis, "OGV", ""), problem), 0) << problem;
  if (!pg) {
    EXPECT_EQ(StoredGeneration("Geomedia", named("Geomedia", "GMV", ""), problem), 0) << problem;
  }
  // A geometry catalogue of its own, new or already made, serves.
  const std::string own = named(ogis, "NEWL", "\\nGEOMETRY_COLUMNS=MYCAT");
  importAs(ogis, own, 2);
  importAs(ogis, own, 3);
  EXPECT_EQ(StoredGeneration(ogis, own, problem), 3) << problem;
  EXPECT_EQ(StoredGeneration(ogis, named(ogis, "OGV", ""), problem), 0) << problem;
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlStorageCatalogueKeyTest,
                         ::testing::Values(TImportCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TImportCase{"postgres", "POSTGRES", "OpenGisBlob2"}),
                         [](const auto& info) { return std::string(info.param.Engine); });

} // namespace sqlimport_test
