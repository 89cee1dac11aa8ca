// The SQL layers against hostile and damaged configurations, failing reads,
// and read-only database files: names that would become SQL are refused
// before anything is sent (the other layers of the database stay as they
// were), a read that fails says so and leaves the layer usable, and a file
// the user may not write opens read-only without its journal mode changed.
#include "gis/database/GisLayerSqlAdo.h"
#include "gis/database/GisLayerSqlGm.h"
#include "gis/database/GisLayerSqlOgis.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisSharedConnections.h"
#include "gis/database/GisSqlRetry.h"
#include "gis/database/GisSqlTemplates.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sqlsafety_test {

using sqltest_support::SqlStorageLayer;

/// A source of `count` points (uid i at (i, -i)) with one text field.
std::unique_ptr<TGIS_LayerVector> PointSource(int count) {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("TAG", gisFieldTypeString, 12, 0);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({i + 0.5, -i - 0.25});
    s->Unlock();
    s->SetField("TAG", "t" + IntToStr(i));
  }
  return source;
}

int CountShapes(TGIS_LayerVector& layer, const std::string& query = "") {
  int n = 0;
  for (layer.MoveFirst(GisWholeWorldExtent(), query); !layer.Eof(); layer.MoveNext()) ++n;
  return n;
}

struct TStorageCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
};

std::ostream& operator<<(std::ostream& os, const TStorageCase& c) {
  return os << c.Engine << "_" << c.Storage;
}

class SqlSafetyTest : public sqltest_support::TSqlEngineTest<TStorageCase> {
protected:
  std::string Config(const std::string& layer, const std::string& extra = "") const {
    return std::string("Storage=") + GetParam().Storage + "\\nLayer=" + layer + "\\nDialect=" +
           GetParam().Dialect + "\\nADO=" + engine_.ConnectionString + extra;
  }
  /// A layer of `count` points named `name` in this storage.
  void Import(const std::string& name, int count) {
    auto source = PointSource(count);
    auto l = SqlStorageLayer(GetParam().Storage, Config(name));
    l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
};

// ---- names from the configuration -----------------------------------------------------------

TEST_P(SqlSafetyTest, HostileNamesAreNamesOrRefusedAndTheOtherLayersStayAsTheyWere) {
  // Two layers of the database that a hostile name must not reach.
  Import("VICTIM", 3);
  Import("OTHER", 2);
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  const std::string victimTable = SameText(GetParam().Storage, "Native")     ? "VICTIM_FEA"
                                  : SameText(GetParam().Storage, "Geomedia") ? "VICTIM"
                                                                             : "VICTIM_FEA";
  struct THostile {
    const char* What;
    std::string Key;   // the key refused (a name a quoting storage may take)
    std::string Lines; // configuration lines (Layer first)
  };
  const std::vector<THostile> cases = {
      {"trailing comment", "Layer", "Layer=" + victimTable + " --"},
      {"quote that widens a condition", "Layer", "Layer=X' OR '1'='1"},
      {"second statement", "Layer", "Layer=K3 (A INT); --"},
      {"chained drop", "Layer", "Layer=Z; DROP TABLE " + victimTable},
      {"double quote", "Layer", "Layer=VICTIM\""},
      {"closing bracket", "Layer", "Layer=VICTIM] --"},
      {"leading digit", "Layer", "Layer=9LIVES"},
      {"blank inside", "Layer", "Layer=TWO WORDS"},
      {"100,000 characters", "Layer", "Layer=" + std::string(100000, 'A')},
      {"longer than a database keeps", "Layer", "Layer=" + std::string(64, 'B')},
      {"attribute table", "Features", "Layer=SAFE\\nFeatures=" + victimTable + "; --"},
      {"macro naming a table", "GEO", "Layer=SAFE\\nGEO=GEO, " + victimTable},
      {"macro naming a function", "MAX", "Layer=SAFE\\nMAX=MAX(0) FROM OTHER_FEA; --"},
      {"type macro with a statement", "VARCHAR", "Layer=SAFE\\nVARCHAR=INTEGER); DROP TABLE OTHER_FEA; --"},
      {"type macro with a comment", "DOUBLE", "Layer=SAFE\\nDOUBLE=DOUBLE /* x */"},
      // Statements come from the dialect only; type, keyword and number
      // keys take a value of their kind.
      {"statement emptying a table", "POSTRESTRUCTURE", "Layer=SAFE\\nPOSTRESTRUCTURE=DELETE FROM " + victimTable},
      {"statement dropping a table", "POSTRESTRUCTURE", "Layer=SAFE\\nPOSTRESTRUCTURE=DROP TABLE " + victimTable},
      {"engine's own statement", "POSTRESTRUCTURE", "Layer=SAFE\\nPOSTRESTRUCTURE=COMMIT"},
      {"alias keyword naming a table", "OPERATOR", "Layer=SAFE\\nOPERATOR=AS UID FROM " + victimTable},
      {"widening keyword of words", "ALTER", "Layer=SAFE\\nALTER=DROP TABLE OTHER_FEA CASCADE"},
      {"dropping keyword of words", "DROP COLUMN", "Layer=SAFE\\nDROP COLUMN=DROP TABLE OTHER_FEA"},
      {"type of words", "VARCHAR", "Layer=SAFE\\nVARCHAR=INTEGER PRIMARY KEY"},
      {"type of another kind's list", "BLOB", "Layer=SAFE\\nBLOB=AS"},
      {"number of words", "MAX_NAMELENGTH", "Layer=SAFE\\nMAX_NAMELENGTH=32 OR 1"},
      {"engine options of words", "ENGINEOPTIONS", "Layer=SAFE\\nENGINEOPTIONS=1; DROP TABLE OTHER_FEA"},
      {"dialect the program lacks", "Dialect", "Layer=SAFE\\nDialect=NOSUCH"},
      {"dialect from another folder", "Dialect", "Layer=SAFE\\nDialect=../../SQLDIALECT/POSTGRES"},
  };
  std::vector<THostile> all = cases;
  // The tables of a native or OpenGIS layer are its name and a suffix: a
  // name that fits alone may make a table name too long to stay whole.
  if (!SameText(GetParam().Storage, "Geomedia"))
    all.push_back({"its table name cut short", "Layer", "Layer=" + std::string(60, 'B')});
  // A storage that quotes the names it puts in SQL serves any name the
  // engine can hold as a name of its own (never as SQL) and refuses one
  // whose tables or indexes the engine cannot hold whole; the warehouse
  // refuses every such name.
  const bool quoted = !SameText(GetParam().Storage, "Geomedia");
  const std::size_t limit = Pg() ? 63 : 1000;
  auto source = PointSource(2);
  for (const THostile& c : all) {
    // A name the Layer key of this storage takes apart differently is still
    // a name: the OpenGIS form "table;schema;catalog" splits at ';'.
    const std::string config = std::string("Storage=") + GetParam().Storage + "\\n" + c.Lines + "\\nDialect=" +
                               GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
    const bool layerName = quoted && c.Key == "Layer";
    // The table part of the name ("table;schema;catalog" for OpenGIS).
    std::string table = c.Lines.substr(std::string("Layer=").size());
    if (!SameText(GetParam().Storage, "Native")) table = Trim(table.substr(0, table.find(';')));
    for (const char* op : {"open", "import", "build"}) {
      const bool opening = std::string(op) == "open";
      // Served when the engine holds the longest name made whole (an index,
      // at most 17 more bytes, "_GEO_IDX_GIS_XMIN"); refused when it cannot
      // hold even a table ("_GEO", "_FEA").
      const bool fits = layerName && table.size() + (opening ? 4 : 17) <= limit;
      const bool tooLong = !layerName || table.size() + 4 > limit;
      auto l = SqlStorageLayer(GetParam().Storage, config);
      try {
        if (opening)
          l->Open();
        else if (std::string(op) == "import")
          l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
        else
          l->Build(config, GisWholeWorldExtent(), gisShapeTypePoint);
        if (tooLong && !(quoted && c.Key == "Features")) ADD_FAILURE() << c.What << " / " << op << ": accepted";
        if (fits && std::string(op) == "import") {
          auto back = SqlStorageLayer(GetParam().Storage, config);
          back->Open();
          EXPECT_EQ(CountShapes(*back), 2) << c.What;
        }
      } catch (const EGIS_Exception& e) {
        // An OpenGIS layer not in the catalogue does not exist.
        if (opening && quoted && (c.Key == "Layer" || c.Key == "Features") &&
            e.Message().find("does not exist") != std::string::npos)
          continue;
        EXPECT_FALSE(fits) << c.What << " / " << op << ": " << e.Message();
        EXPECT_NE(e.Message().find("key " + c.Key), std::string::npos) << c.What << " / " << op << ": " << e.Message();
        EXPECT_LT(e.Message().size(), 600u) << c.What;
      } catch (const Exception& e) {
        // A quoted attribute table that does not exist is a missing table.
        EXPECT_TRUE(quoted && c.Key == "Features") << c.What << " / " << op << ": " << e.Message();
      }
    }
    if (layerName || (quoted && c.Key == "Features")) {
      // The layer the name made goes again, whole.
      auto l = SqlStorageLayer(GetParam().Storage, config);
      try {
        l->Connect();
        l->DropTables();
        l->Disconnect();
      } catch (const EGIS_Exception&) { // refused: nothing was made
      }
    }
  }
  EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before);
  auto victim = SqlStorageLayer(GetParam().Storage, Config("VICTIM"));
  victim->Open();
  EXPECT_EQ(CountShapes(*victim), 3);
}

// Names users have: each works end to end (import, read, edit, save, drop)
// or is refused before anything changes.
TEST_P(SqlSafetyTest, NamesUsersHaveWorkEndToEndOrAreRefusedBeforeAnythingChanges) {
  Import("OTHER", 2);
  const bool quoted = !SameText(GetParam().Storage, "Geomedia");
  const std::size_t limit = Pg() ? 63 : 1000;
  const std::vector<std::string> names = {
      "\xC5\x81\xC3\xB3\x64\xC5\xBA", // Łódź
      "Stra\xC3\x9F" "e",             // Straße
      "Caf\xC3\xA9_2",                // Café_2
      "MixedCase",
      "9LIVES",
      "SELECT",
      "order",
      std::string(46, 'N'),
      std::string(63, 'M'),
      "O'Brien",
      "A -- B",
      "Say \"cheese\"",
      "A /* B */ C",
  };
  auto source = PointSource(3);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
    // On a quoting storage, served when the engine holds the longest name
    // made whole (at most 17 more bytes, "_GEO_IDX_GIS_XMIN").
    const bool fits = name.size() + 17 <= limit;
    try {
      auto l = SqlStorageLayer(GetParam().Storage, Config(name));
      l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypePoint, "", false);
    } catch (const EGIS_Exception& e) {
      EXPECT_FALSE(quoted && fits) << e.Message();
      EXPECT_NE(e.Message().find("key Layer"), std::string::npos) << e.Message();
      EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before);
      continue;
    }
    EXPECT_TRUE(!quoted || name.size() + 4 <= limit) << "a table the engine cannot hold whole was made";
    {
      auto l = SqlStorageLayer(GetParam().Storage, Config(name));
      l->Open();
      EXPECT_EQ(CountShapes(*l), 3);
      EXPECT_EQ(CountShapes(*l, "TAG='t1'"), 1);
      l->GetShape(2)->MakeEditable()->SetField("TAG", "edited");
      TGIS_Shape* added = l->CreateShape(gisShapeTypePoint);
      ASSERT_NE(added, nullptr);
      added->Lock(2);
      added->AddPoint({7, 7});
      added->Unlock();
      added->SetField("TAG", "added");
      l->SaveData();
    }
    auto l = SqlStorageLayer(GetParam().Storage, Config(name));
    l->Open();
    EXPECT_EQ(CountShapes(*l), 4);
    EXPECT_EQ(CountShapes(*l, "TAG='edited'"), 1);
    EXPECT_EQ(CountShapes(*l, "TAG='added'"), 1);
    l->Connect();
    l->DropTables();
    l->Disconnect();
    // Dropped whole: the database is as it was before the name.
    EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before);
  }
  auto other = SqlStorageLayer(GetParam().Storage, Config("OTHER"));
  other->Open();
  EXPECT_EQ(CountShapes(*other), 2);
}

// Layers earlier builds made put their names in SQL unquoted: PostgreSQL
// folded the ASCII capitals of their tables, SQLite kept them. They open,
// read, save and drop as they did, also read-only.
TEST_P(SqlSafetyTest, LayersEarlierBuildsMadeKeepServing) {
  if (SameText(GetParam().Storage, "Geomedia")) GTEST_SKIP() << "the storages that quote names";
  const bool native = SameText(GetParam().Storage, "Native");
  const std::vector<std::string> names = {"Roads", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "Caf\xC3\xA9_2",
                                          std::string(30, 'L') + "ong" + std::string(26, 'n')};
  auto tableCount = [&] {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open(Pg() ? "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()"
                 : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'",
            c);
    return rs.Fields()[0].Value().AsInt64();
  };
  Import("OTHER", 2); // the catalogue
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::int64_t tables = tableCount();
    // Made as the earlier build made it: the statements with the bare name.
    Import("TMPL", 3);
    {
      data::Connection c;
      c.Open(engine_.ConnectionString);
      const std::string first = native ? "_GEO" : "";
      c.Execute("ALTER TABLE TMPL" + first + " RENAME TO " + name + first);
      c.Execute("ALTER TABLE TMPL_FEA RENAME TO " + name + "_FEA");
      c.Execute(native ? "UPDATE vrkGISLayerSQL SET NAME='" + name + "' WHERE NAME='TMPL'"
                       : "UPDATE GEOMETRY_COLUMNS SET G_TABLE_NAME='" + name + "', F_TABLE_NAME='" + name +
                             "_FEA' WHERE G_TABLE_NAME='TMPL'");
      data::Recordset rs;
      rs.Open(Pg() ? "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() AND "
                     "table_name = '" + LowerCase(name + first) + "'"
                   : "SELECT COUNT(*) FROM sqlite_master WHERE name = '" + name + first + "'",
              c);
      ASSERT_EQ(rs.Fields()[0].Value().AsInt64(), 1) << "the table as the earlier build named it";
    }
    {
      auto readOnly = SqlStorageLayer(GetParam().Storage, Config(name, "\\nReadOnly=1"));
      readOnly->Open();
      EXPECT_EQ(CountShapes(*readOnly), 3);
    }
    {
      auto l = SqlStorageLayer(GetParam().Storage, Config(name));
      l->Open();
      EXPECT_EQ(CountShapes(*l), 3);
      l->GetShape(1)->MakeEditable()->SetField("TAG", "edited");
      l->SaveData();
    }
    auto l = SqlStorageLayer(GetParam().Storage, Config(name));
    l->Open();
    EXPECT_EQ(CountShapes(*l, "TAG='edited'"), 1);
    l->Connect();
    l->DropTables();
    l->Disconnect();
    EXPECT_EQ(tableCount(), tables) << "dropped whole";
  }
}

TEST_P(SqlSafetyTest, TypesAndKeywordsOfTheShippedDialectsStillServe) {
  // Values the program's own dialects use, in any letter case and spacing.
  const std::string extra = "\\nVARCHAR=varchar\\nOPERATOR= AS \\nDOUBLE=DOUBLE   PRECISION\\nMAX_NAMELENGTH=32"
                            "\\nENGINEOPTIONS=0\\nPOSTRESTRUCTURE=";
  auto source = PointSource(3);
  {
    auto l = SqlStorageLayer(GetParam().Storage, Config("TYPED", extra));
    l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  auto l = SqlStorageLayer(GetParam().Storage, Config("TYPED", extra));
  l->Open();
  EXPECT_EQ(CountShapes(*l), 3);
  EXPECT_EQ(CountShapes(*l, "TAG='t2'"), 1);
}

TEST_P(SqlSafetyTest, SafeNamesOfAnyCaseStillServe) {
  Import("lower_case_9", 2);
  auto l = SqlStorageLayer(GetParam().Storage, Config("lower_case_9"));
  l->Open();
  EXPECT_EQ(CountShapes(*l), 2);
}

// ---- reads that fail ----------------------------------------------------------------------------

TEST_P(SqlSafetyTest, AFailingFilterRaisesAndTheLayerReadsOn) {
  Import("ROADS", 5);
  auto l = SqlStorageLayer(GetParam().Storage, Config("ROADS"));
  l->Open();
  for (const char* filter : {"TAG='", "0=1 UNION SELECT 1", "NOSUCHCOLUMN=1"}) {
    EXPECT_THROW(CountShapes(*l, filter), Exception) << filter;
    EXPECT_TRUE(l->Eof()) << filter;
    EXPECT_EQ(l->GetCurrentShape(), nullptr) << filter;
    EXPECT_EQ(CountShapes(*l), 5) << filter;
  }
  EXPECT_EQ(CountShapes(*l, "TAG='t3'"), 1);
}

// ---- shapes of several elements ----------------------------------------------------------------

using TParts = std::vector<std::vector<TGIS_Point>>;

TParts PartsOf(TGIS_Shape& s) {
  TParts parts;
  for (int p = 0; p < s.GetNumParts(); ++p) {
    parts.emplace_back();
    for (int i = 0; i < s.GetPartSize(p); ++i) parts.back().push_back(s.GetPoint(p, i));
  }
  return parts;
}

TEST_P(SqlSafetyTest, ShapesOfSeveralElementsComeBackWhole) {
  const bool warehouse = SameText(GetParam().Storage, "Geomedia");
  struct TShapeCase {
    const char* What;
    TGIS_ShapeType Type;
    TParts Parts;
  };
  std::vector<TShapeCase> cases = {
      {"line whose second part starts where the first ends", gisShapeTypeArc,
       {{{0, 0}, {1, 1}}, {{1, 1}, {2, 0}, {3, 1}}}},
      {"line of two apart", gisShapeTypeArc, {{{10, 10}, {11, 12}}, {{20, 20}, {21, 19}}}},
  };
  if (!warehouse) {
    cases.push_back({"multipoint of three", gisShapeTypeMultiPoint, {{{5, 6}, {7, 8}, {9, -1}}}});
    cases.push_back({"polygon with a hole", gisShapeTypePolygon,
                     {{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}}});
  }
  TGIS_LayerVector source;
  source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  for (const TShapeCase& c : cases) {
    TGIS_Shape* s = source.CreateShape(c.Type);
    s->Lock(2);
    for (const auto& part : c.Parts) {
      s->AddPart();
      for (const TGIS_Point& p : part) s->AddPoint(p);
    }
    s->Unlock();
  }
  auto l = SqlStorageLayer(GetParam().Storage, Config("SHAPES"));
  l->ImportLayer(&source, GisWholeWorldExtent(), warehouse ? gisShapeTypeArc : gisShapeTypeUnknown, "", false);
  auto read = SqlStorageLayer(GetParam().Storage, Config("SHAPES"));
  read->Open();
  std::size_t i = 0;
  for (read->MoveFirst(GisWholeWorldExtent()); !read->Eof(); read->MoveNext(), ++i) {
    ASSERT_LT(i, cases.size());
    TGIS_Shape* s = read->GetCurrentShape();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ShapeType(), cases[i].Type) << cases[i].What;
    const TParts parts = PartsOf(*s);
    ASSERT_EQ(parts.size(), cases[i].Parts.size()) << cases[i].What;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      ASSERT_EQ(parts[p].size(), cases[i].Parts[p].size()) << cases[i].What << " part " << p;
      for (std::size_t k = 0; k < parts[p].size(); ++k) {
        EXPECT_EQ(parts[p][k].X, cases[i].Parts[p][k].X) << cases[i].What;
        EXPECT_EQ(parts[p][k].Y, cases[i].Parts[p][k].Y) << cases[i].What;
      }
    }
  }
  EXPECT_EQ(i, cases.size());
  // The extent of what was stored, also where the catalogue keeps none.
  if (!warehouse) {
    const TGIS_Extent e = read->Extent();
    EXPECT_EQ(e.XMin, 0);
    EXPECT_EQ(e.YMin, -1);
    EXPECT_EQ(e.XMax, 21);
    EXPECT_EQ(e.YMax, 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, SqlSafetyTest,
                         ::testing::Values(TStorageCase{"sqlite", "MSJET", "Native"},
                                           TStorageCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TStorageCase{"sqlite", "MSJET", "OpenGisBlob2"},
                                           TStorageCase{"sqlite", "SQLITE", "OpenGisNormalized"},
                                           TStorageCase{"sqlite", "MSJET", "OpenGisNormalized2"},
                                           TStorageCase{"sqlite", "MSJET", "Geomedia"},
                                           TStorageCase{"postgres", "POSTGRES", "Native"},
                                           TStorageCase{"postgres", "POSTGRES", "OpenGisBlob"},
                                           TStorageCase{"postgres", "POSTGRES", "OpenGisBlob2"},
                                           TStorageCase{"postgres", "POSTGRES", "OpenGisNormalized"},
                                           TStorageCase{"postgres", "POSTGRES", "OpenGisNormalized2"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

/// The PostgreSQL session of a layer's connection ends under it (a server
/// restart, a killed backend) while its cursor reads.
TEST(SqlLostConnection, AReadCutShortRaisesAndTheNextReadIsWhole) {
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  sktest::TTestEngine engine;
  SK_MAKE_TEST_ENGINE(engine, "postgres");
  const std::string config = "Storage=Native\\nLayer=MANY\\nDialect=POSTGRES\\nADO=" + engine.ConnectionString;
  {
    auto source = PointSource(1);
    auto l = SqlStorageLayer("Native", config);
    l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  // Enough rows that the cursor fetches several batches.
  constexpr int kRows = 6000;
  {
    data::Connection c;
    c.Open(engine.ConnectionString);
    c.Execute("INSERT INTO MANY_GEO SELECT g, GIS_XMIN + g, GIS_XMAX + g, YMIN, YMAX, SHAPETYPE, GEOMETRY "
              "FROM MANY_GEO, generate_series(2, " + IntToStr(kRows) + ") g WHERE UID = 1");
    c.Execute("INSERT INTO MANY_FEA SELECT g, TAG FROM MANY_FEA, generate_series(2, " + IntToStr(kRows) +
              ") g WHERE UID = 1");
  }
  auto l = SqlStorageLayer("Native", config);
  l->Open();
  auto* layer = static_cast<TGIS_LayerSqlAdo*>(l.get());
  auto backendPid = [&] {
    data::Recordset rs;
    rs.Open("SELECT pg_backend_pid()", *layer->Connection());
    return rs.Fields()[0].Value().AsInt64();
  };
  auto terminate = [&](std::int64_t pid) {
    data::Connection killer;
    killer.Open(engine.ConnectionString);
    data::Recordset rs;
    rs.Open("SELECT pg_terminate_backend(" + IntToStr(pid) + ")", killer);
  };
  const std::int64_t pid = backendPid();
  int read = 0;
  l->MoveFirst(GisWholeWorldExtent());
  for (; read < 20 && !l->Eof(); l->MoveNext()) ++read;
  terminate(pid);
  try {
    for (; !l->Eof(); l->MoveNext()) ++read;
    ADD_FAILURE() << "the cursor ended quietly after " << read << " of " << kRows << " shapes";
  } catch (const Exception& e) {
    EXPECT_LT(read, kRows);
    EXPECT_FALSE(e.Message().empty());
  }
  EXPECT_TRUE(l->Eof());
  // The layer reads on, whole.
  EXPECT_EQ(CountShapes(*l), kRows);

  // A shape the cursor listed is found, or its read fails aloud; never nil.
  terminate(backendPid());
  try {
    TGIS_Shape* s = l->GetShape(kRows / 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Uid(), kRows / 2);
  } catch (const Exception&) {
  }
  TGIS_Shape* again = l->GetShape(kRows / 2 + 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Uid(), kRows / 2 + 1);
}

// ---- damaged configuration files --------------------------------------------------------------

TEST(SqlDamagedConfiguration, EachSaysWhatIsWrongNamingTheFileAndTheKey) {
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  GisDatabaseRegisterLayers();
  sktest::TTempDir dir("cfg");
  const std::string db = dir / "Layers.mdb";
  data::CreateDatabaseFile(db);
  const std::string good = "[Vornakel Layer]\nStorage=Native\nLayer=ROADS\nDialect=MSJET\nADO=\"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Layers.mdb\"\n";
  std::string random(512, '\0');
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct TDamaged {
    const char* Name;
    std::string Text;
    const char* Key;
  } cases[] = {
      {"truncated.VRKLS", good.substr(0, good.find("Dialect") + 3), "ADO"},
      {"random.VRKLS", random, "ADO"},
      {"bogus.VRKLS", "[Vornakel Layer]\nStorage=Bogus\nLayer=ROADS\nADO=Provider=SQLite;Data Source=Layers.mdb\n", "Storage"},
      {"nolayer.VRKLS", "[Vornakel Layer]\nStorage=Native\nDialect=MSJET\nADO=Provider=SQLite;Data Source=Layers.mdb\n", "Layer"},
      {"longlayer.VRKLS", "[Vornakel Layer]\nStorage=Native\nLayer=" + std::string(100000, 'L') +
                              "\nADO=Provider=SQLite;Data Source=Layers.mdb\n", "Layer"},
      {"nosuchdialect.VRKLS", "[Vornakel Layer]\nStorage=Native\nLayer=ROADS\nDialect=NOSUCH\n"
                              "ADO=Provider=SQLite;Data Source=Layers.mdb\n", "Dialect"},
      {"twoado.VRKLS", "[Vornakel Layer]\nStorage=Native\nLayer=ROADS\nADO=Provider=SQLite;Data Source=Layers.mdb\n"
                       "Dialect=MSJET\nADO=Provider=SQLite;Data Source=Other.mdb\n", "ADO"},
      {"statement.VRKLS", "[Vornakel Layer]\nStorage=Native\nLayer=ROADS\nPOSTRESTRUCTURE=DROP TABLE ROADS_FEA\n"
                          "ADO=Provider=SQLite;Data Source=Layers.mdb\n", "POSTRESTRUCTURE"},
      {"opengisnolayer.VRKLS", "[Vornakel Layer]\nStorage=OpenGisBlob\nLayer= \nDialect=MSJET\n"
                               "ADO=Provider=SQLite;Data Source=Layers.mdb\n", "Layer"},
      {"opengisemptytable.VRKLS", "[Vornakel Layer]\nStorage=OpenGisBlob\nLayer=;SCHEMA\nDialect=MSJET\n"
                                  "ADO=Provider=SQLite;Data Source=Layers.mdb\n", "Layer"},
  };
  const std::string before = sktest::DatabaseDump("Provider=SQLite;Data Source=" + db);
  for (const TDamaged& c : cases) {
    const std::string file = dir.Write(c.Name, c.Text);
    try {
      auto layer = GisCreateLayer("damaged", file);
      ASSERT_NE(layer, nullptr) << c.Name;
      layer->EnsureOpen();
      ADD_FAILURE() << c.Name << ": opened";
    } catch (const EGIS_Exception& e) {
      EXPECT_NE(e.Message().find(file), std::string::npos) << c.Name << ": " << e.Message();
      EXPECT_NE(e.Message().find(std::string("key ") + c.Key), std::string::npos) << c.Name << ": " << e.Message();
      EXPECT_LT(e.Message().size(), 1000u) << c.Name;
    }
  }
  EXPECT_EQ(sktest::DatabaseDump("Provider=SQLite;Data Source=" + db), before);
  // The good file serves.
  const std::string goodFile = dir.Write("good.VRKLS", good);
  {
    auto layer = GisCreateLayer("good", goodFile);
    auto* sql = dynamic_cast<TGIS_LayerSqlAdo*>(layer.get());
    ASSERT_NE(sql, nullptr);
    auto source = PointSource(2);
    sql->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  auto layer = GisCreateLayer("good", goodFile);
  auto* sql = dynamic_cast<TGIS_LayerSqlAdo*>(layer.get());
  ASSERT_NE(sql, nullptr);
  sql->Open();
  EXPECT_EQ(CountShapes(*sql), 2);
}

// ---- read-only database files -------------------------------------------------------------------

std::string JournalMode(const std::string& file) {
  data::Connection c;
  c.Open("Provider=SQLite;Data Source=" + file + ";Mode=Read");
  data::Recordset rs;
  rs.Open("PRAGMA journal_mode", c);
  return LowerCase(rs.Fields()[0].Value().AsString());
}

class SqlReadOnlyFileTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    const char* share = std::getenv("SK_SHARE_DIR");
    ASSERT_NE(share, nullptr);
    ::setenv("CommonFilesDir", share, 1);
    dir_ = std::make_unique<sktest::TTempDir>("ro");
    file_ = *dir_ / "Layers.mdb";
    data::CreateDatabaseFile(file_);
    if (std::string(GetParam()) != "wal") {
      data::Connection c;
      c.Open("Provider=SQLite;Data Source=" + file_);
      data::Recordset rs;
      rs.Open(std::string("PRAGMA journal_mode=") + GetParam(), c);
    }
    ASSERT_EQ(JournalMode(file_), GetParam());
  }
  std::string Config(bool readOnly) const {
    return "Storage=Native\\nLayer=ROADS\\nDialect=MSJET\\nADO=Provider=SQLite;Data Source=" + file_ +
           (readOnly ? "\\nReadOnly=1" : "");
  }
  std::unique_ptr<sktest::TTempDir> dir_;
  std::string file_;
};

TEST_P(SqlReadOnlyFileTest, TheLayerKeepsTheFilesJournalMode) {
  {
    auto source = PointSource(4);
    auto l = SqlStorageLayer("Native", Config(false));
    l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    auto again = SqlStorageLayer("Native", Config(false));
    again->Open();
    EXPECT_EQ(CountShapes(*again), 4);
  }
  EXPECT_EQ(JournalMode(file_), GetParam());
}

TEST_P(SqlReadOnlyFileTest, AReadOnlyLayerWritesNothing) {
  {
    auto source = PointSource(3);
    auto l = SqlStorageLayer("Native", Config(false));
    l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  const std::string before = sktest::DatabaseDump("Provider=SQLite;Data Source=" + file_);
  auto l = SqlStorageLayer("Native", Config(true));
  l->Open();
  EXPECT_EQ(CountShapes(*l), 3);
  // Its connection refuses to write: nothing the layer does can change the file.
  auto* layer = static_cast<TGIS_LayerSqlAdo*>(l.get());
  EXPECT_THROW(layer->Connection()->Execute("CREATE TABLE STRAY (A INTEGER)"), Exception);
  // A writing layer of the same file gets a connection of its own.
  auto writer = SqlStorageLayer("Native", Config(false));
  writer->Open();
  EXPECT_NE(static_cast<TGIS_LayerSqlAdo*>(writer.get())->Connection(), layer->Connection());
  l.reset();
  writer.reset();
  EXPECT_EQ(sktest::DatabaseDump("Provider=SQLite;Data Source=" + file_), before);
  EXPECT_EQ(JournalMode(file_), GetParam());
}

TEST_P(SqlReadOnlyFileTest, AFileTheUserMayNotWriteOpensAndReads) {
  {
    auto source = PointSource(5);
    auto l = SqlStorageLayer("Native", Config(false));
    l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  // Closed by its last connection: no log or index file beside it.
  ASSERT_FALSE(FileExists(file_ + "-wal"));
  ASSERT_FALSE(FileExists(file_ + "-shm"));
  // Nobody may write the file or its folder (as on read-only media).
  ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir_->Path().c_str(), 0555), 0);
  // An unprivileged user reads it, with and without the ReadOnly key: a
  // child process drops root's rights (root may write any file).
  for (const bool readOnlyKey : {true, false}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
      int code = 0;
      try {
        auto l = SqlStorageLayer("Native", Config(readOnlyKey));
        l->Open();
        code = CountShapes(*l) == 5 ? 0 : 1;
      } catch (const Exception&) {
        code = 2;
      }
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "ReadOnly key " << readOnlyKey << " (1: wrong count, 2: refused)";
  }
  // A save there fails, naming the file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    int code = 0;
    try {
      auto l = SqlStorageLayer("Native", Config(false));
      l->Open();
      TGIS_Shape* s = l->GetShape(2);
      if (s == nullptr) ::_exit(1);
      s->MakeEditable()->SetField("TAG", "edited");
      l->SaveData();
      code = 4;
    } catch (const Exception& e) {
      code = e.Message().find(file_) != std::string::npos ? 0 : 5;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no shape, 4: saved, 5: the message does not name the file";
  ::chmod(dir_->Path().c_str(), 0700);
  ::chmod(file_.c_str(), 0644);
  EXPECT_EQ(JournalMode(file_), GetParam());
}

// A database file with a second name (a hard link): the engine keeps its
// journal, log and locks beside each name, so a program writing through the
// other name would not see this one's locks. Through either name the layer
// reads; a save or an import is refused, naming the file and why, and the
// file stays as it was. Once the second name is gone, the save goes through.
TEST_P(SqlReadOnlyFileTest, ADatabaseFileOfTwoNamesIsReadAndNotWritten) {
  {
    auto source = PointSource(3);
    SqlStorageLayer("Native", Config(false))->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  sktest::TTempDir other("ro-other");
  const std::string second = other / "Second.mdb";
  ASSERT_EQ(::link(file_.c_str(), second.c_str()), 0);
  const std::string before = sktest::DatabaseDump("Provider=SQLite;Data Source=" + file_ + ";Mode=Read");
  for (const std::string& name : {file_, second}) {
    SCOPED_TRACE(name);
    const std::string path = dir_->Write("Roads.VRKLS", "[Vornakel Layer]\nStorage=Native\nLayer=ROADS\nDialect=MSJET\n"
                                                       "ADO=Provider=SQLite;Data Source=" + name + "\n");
    GisDatabaseRegisterLayers();
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("roads", path);
    auto* layer = dynamic_cast<TGIS_LayerSqlAdo*>(made.get());
    ASSERT_NE(layer, nullptr);
    layer->Open();
    EXPECT_EQ(CountShapes(*layer), 3);
    const std::vector<std::function<void()>> writes = {
        [&] {
          layer->GetShape(2)->MakeEditable()->SetField("TAG", "edited");
          layer->SaveData();
        },
        [&] {
          auto source = PointSource(4);
          SqlStorageLayer("Native", "Storage=Native\\nLayer=MORE\\nDialect=MSJET\\nADO=Provider=SQLite;Data Source=" + name)
              ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
        }};
    for (const auto& write : writes) {
      std::string message;
      try {
        write();
      } catch (const Exception& e) {
        message = e.Message();
      }
      ASSERT_FALSE(message.empty()) << "written through a file of two names";
      EXPECT_NE(message.find(name), std::string::npos) << message;
      EXPECT_NE(message.find("2 names (hard links)"), std::string::npos) << message;
    }
    made.reset();
    EXPECT_EQ(sktest::DatabaseDump("Provider=SQLite;Data Source=" + file_ + ";Mode=Read"), before);
  }
  ASSERT_EQ(::unlink(second.c_str()), 0);
  auto l = SqlStorageLayer("Native", Config(false));
  l->Open();
  l->GetShape(2)->MakeEditable()->SetField("TAG", "edited");
  l->SaveData();
  l.reset();
  auto back = SqlStorageLayer("Native", Config(false));
  back->Open();
  EXPECT_EQ(back->GetShape(2)->GetField("TAG").AsString(), "edited");
}

INSTANTIATE_TEST_SUITE_P(Journals, SqlReadOnlyFileTest, ::testing::Values("wal", "delete"));

} // namespace sqlsafety_test
