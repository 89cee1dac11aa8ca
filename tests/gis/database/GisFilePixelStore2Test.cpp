// The second-version pixel store over both engines: schema and catalogue,
// cells in and out, the level count, the level and range choice.
#include "gis/database/GisFilePixelStoreAdo2.h"

#include "gis/core/GisResource.h"
#include "gis/database/GisSharedConnections.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace pixelstore2_test {

// Every test of this fixture runs once per engine, "sqlite" and "postgres", against the engine
// SetUp builds. The dialect in the configuration follows that engine.
class PixelStore2Test : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    // The share directory must be set, and it is exported as CommonFilesDir before the engine is
    // made.
    const char* share = std::getenv("SK_SHARE_DIR");
    ASSERT_NE(share, nullptr);
    ::setenv("CommonFilesDir", share, 1);
    SK_MAKE_TEST_ENGINE(engine_, GetParam());
    dialect_ = engine_.Engine == data::TEngine::PostgreSQL ? "POSTGRES" : "MSJET";
  }
  // The lines are joined by the two characters backslash and n, not by newlines. An empty dialect
  // argument means the engine's own dialect.
  std::string Config(const std::string& dialect = "") const {
    return "Storage=PixelStore2\\nLayer=ORTHO\\nDialect=" + (dialect.empty() ? dialect_ : dialect) +
           "\\nADO=" + engine_.ConnectionString;
  }
  // A store of `cols` x `rows` cells of pixel size `p` with its west-north
  // corner at (1000, 2000).
  void Create(TGIS_FilePixelStoreAbstract2& store, int cols, int rows, long double p) {
    // A cell is 512 pixels a side. For 3 x 2 cells of size 0.5, the extent runs in x from 1000 to
    // 1000 + 3 * 256 = 1768 and in y from 2000 down to 2000 - 2 * 256 = 1488.
    TGIS_Extent e{1000, static_cast<double>(2000 - rows * 512 * p), static_cast<double>(1000 + cols * 512 * p), 2000};
    // Creates the store with image type 3 and compression 75, the values the first test reads
    // back.
    store.CreateStore(Config(), e, p, 3, 75);
  }
  // Opens a connection of its own and returns the first column of the first row as a 64-bit
  // integer, so counts are taken outside the store's connection.
  std::int64_t Scalar(const std::string& sql) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open(sql, c);
    return rs.Fields()[0].Value().AsInt64();
  }

  sktest::TTestEngine engine_;
  std::string dialect_;
};

// Creating a store leaves one level and one catalogue row, and a second store of the same name
// replaces that row.
TEST_P(PixelStore2Test, CreatedStoreHasItsCatalogueRow) {
  TGIS_FilePixelStoreAdo2 store;
  Create(store, 3, 2, 0.5L);
  EXPECT_EQ(store.StoreName(), "ORTHO");
  EXPECT_EQ(store.Levels(), 1);
  EXPECT_EQ(store.ImageType(), 3);
  EXPECT_EQ(store.Compress(), 75);
  EXPECT_EQ(store.PixelSize(), 0.5L);
  EXPECT_EQ(store.Extent().XMax, 1768.0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vrkGISPixelStore2"), 1);
  // A second store of the same name replaces the first.
  TGIS_FilePixelStoreAdo2 again;
  Create(again, 1, 1, 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vrkGISPixelStore2"), 1);
  // The replacement's XMax is 1000 + 1 * 512 * 2 = 2024, which shows that the row kept is the new
  // one.
  EXPECT_EQ(again.Extent().XMax, 2024.0);
}

TEST_P(PixelStore2Test, CellsGoInWithATrailingZeroAndComeBackWithout) {
  TGIS_FilePixelStoreAdo2 store;
  Create(store, 3, 2, 1);
  std::vector<std::uint8_t> bytes(10000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  store.WriteBitmapBytes(512, 512, bytes); // column 1, row 1
  // The cell holds 10001 bytes, one more than the 10000 written: the trailing zero.
  EXPECT_EQ(Scalar("SELECT length(CELL) FROM ORTHO WHERE NCOL = 1 AND NROW = 1"), 10001);
  // Overwriting replaces the cell.
  bytes[0] = 99;
  store.WriteBitmapBytes(512, 512, bytes);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ORTHO"), 1);

  TGIS_FilePixelStoreAdo2 reader;
  reader.ConfigPath = Config();
  reader.ReadCatalogue();
  reader.StartCells(reader.Extent(), 1.0L); // one screen pixel per store pixel: factor 1
  int cells = 0, data = 0;
  // The reader walks every cell of the range, including the ones without a row, and only cells in
  // the Data state carry bytes.
  while (reader.NextCell()) {
    ++cells;
    if (reader.CellState() != TGIS_PixelStoreCellState::Data) continue;
    ++data;
    EXPECT_EQ(reader.CellColumn(), 1);
    EXPECT_EQ(reader.CellRow(), 1);
    EXPECT_TRUE(reader.CellBytes() == bytes);
    const TGIS_Extent e = reader.CellExtent();
    // With pixel size 1, column 1 starts at x 1000 + 512 = 1512 and row 1 ends at y 2000 - 512 =
    // 1488.
    EXPECT_EQ(e.XMin, 1512.0);
    EXPECT_EQ(e.YMax, 1488.0);
  }
  // A 3 x 2 store yields all six cells: five without a row and one with data.
  EXPECT_EQ(cells, 6);
  EXPECT_EQ(data, 1);
  // Missing cells are read again, stored ones come from the cache.
  const int queries = reader.CellQueries();
  reader.StartCells(reader.Extent(), 1.0L);
  while (reader.NextCell()) {
  }
  // A second pass over the same extent issues five more queries, one for each missing cell and
  // none for the stored one.
  EXPECT_EQ(reader.CellQueries() - queries, 5);
}

TEST_P(PixelStore2Test, LevelCountGrowsWithOneUpdate) {
  TGIS_FilePixelStoreAdo2 store;
  Create(store, 4, 4, 1);
  data::Connection* shared = nullptr;
  std::vector<std::string> log;
  store.Connect();
  shared = store.Connection();
  // Logs every statement on the store's connection, so the catalogue updates caused by one write
  // can be counted.
  shared->Hooks().StatementLog = [&](const std::string& sql) { log.push_back(sql); };
  store.StartCells(store.Extent(), -0.25L); // pyramid pass: factor 2 x NLEVEL halved to <= 4
  ASSERT_TRUE(store.FirstCell());
  EXPECT_EQ(store.CellFactor(), 2);
  store.WriteCell({1, 2, 3});
  EXPECT_EQ(store.Levels(), 2);
  int updates = 0;
  for (const std::string& s : log) updates += s.rfind("UPDATE vrkGISPixelStore2", 0) == 0;
  // Raising the level count from 1 to 2 takes exactly one UPDATE of the catalogue.
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(Scalar("SELECT NLEVEL FROM vrkGISPixelStore2"), 2);
  // The hook captures the local log by reference, so the hooks are reset before the log goes away.
  shared->Hooks() = data::TDataHooks();
}

TEST_P(PixelStore2Test, WrittenCellsAreFullResolutionWhenPixelsAreSmall) {
  TGIS_FilePixelStoreAdo2 store;
  Create(store, 2, 2, 0.25L);
  store.Connect();
  store.StartCells(store.Extent(), -0.25L);
  ASSERT_TRUE(store.FirstCell());
  store.WriteCell({5}); // a factor-2 cell: NLEVEL 2
  ASSERT_EQ(store.Levels(), 2);
  // Once the store has two levels, a write at (0, 0) still lands at level 1, the full resolution.
  store.WriteBitmapBytes(0, 0, {7, 7});
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ORTHO WHERE NLEVEL = 1 AND NCOL = 0 AND NROW = 0"), 1);
}

TEST_P(PixelStore2Test, PostgreSqlNeedsItsDialect) {
  if (engine_.Engine != data::TEngine::PostgreSQL) GTEST_SKIP() << "PostgreSQL only";
  TGIS_FilePixelStoreAdo2 store;
  store.ConfigPath = Config("MSJET");
  try {
    store.ReadCatalogue();
    FAIL() << "MSJET opened on PostgreSQL";
  } catch (const EGIS_Exception& e) {
    EXPECT_NE(e.Message().find("0146 Unsupported dialect MSJET"), std::string::npos) << e.Message();
  }
  // The refused open leaves no shared connection behind.
  EXPECT_EQ(GisSharedConnections().Count(), 0);
}

TEST_P(PixelStore2Test, LevelAndRangeChoice) {
  TGIS_FilePixelStoreAdo2 store;
  Create(store, 8, 8, 1);
  data::Connection c;
  c.Open(engine_.ConnectionString);
  // The level count is raised directly in the database, so ReadCatalogue must pick up the 8 before
  // the zooms are tried.
  c.Execute("UPDATE vrkGISPixelStore2 SET NLEVEL = 8");
  store.ReadCatalogue();
  // Pairs each zoom with the cell factor the store must choose when it has 8 levels.
  const struct {
    long double Zoom;
    int Factor;
  } levels[] = {{0.3L, 2}, {1, 1}, {0.01L, 8}};
  for (const auto& l : levels) {
    store.StartCells(store.Extent(), l.Zoom);
    EXPECT_EQ(store.CellFactor(), l.Factor) << static_cast<double>(l.Zoom);
  }
  // The exclusive end column on, just past and clearly past a cell border.
  const struct {
    double Beyond;
    int End;
  } borders[] = {{0, 2}, {1e-7, 2}, {1e-3, 3}};
  for (const auto& b : borders) {
    // Cells are 512 units wide here, so the right edge lies (2 + Beyond) cells past x 1000. An
    // edge exactly on the border, or 1e-7 of a cell past it (about 5e-5 units), still ends at
    // column 2. An edge 1e-3 of a cell past it (0.512 units) reaches into column 3.
    TGIS_Extent e{1000, 1000, 1000 + (2 + b.Beyond) * 512, 2000};
    store.StartCells(e, 1);
    EXPECT_EQ(store.FirstColumn(), 0);
    EXPECT_EQ(store.EndColumn(), b.End) << b.Beyond;
  }
}

TEST_P(PixelStore2Test, HostileNamesAreNamesOrRefusedAndHostileValuesAreRefused) {
  // A store and a vector-like table that a hostile configuration must not reach.
  TGIS_FilePixelStoreAdo2 victim;
  Create(victim, 1, 1, 1);
  victim.WriteBitmapBytes(0, 0, {1, 2, 3});
  {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("CREATE TABLE VICTIM_FEA (UID INTEGER, TAG VARCHAR(8))");
    c.Execute("INSERT INTO VICTIM_FEA VALUES (1, 'kept')");
  }
  // Whole-database dump; every case below must leave the database equal to it.
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  struct THostile {
    const char* What;
    const char* Key;   // the key refused (a name the store may take)
    std::string Lines; // configuration lines (Layer first)
  };
  const THostile cases[] = {
      {"trailing comment", "Layer", "Layer=VICTIM_FEA --"},
      {"quote that widens a condition", "Layer", "Layer=X' OR '1'='1"},
      {"second statement", "Layer", "Layer=PV2 (A INT); --"},
      {"chained drop", "Layer", "Layer=Z; DROP TABLE VICTIM_FEA"},
      {"double quote", "Layer", "Layer=ORTHO\""},
      {"leading digit", "Layer", "Layer=9LIVES"},
      {"100,000 characters", "Layer", "Layer=" + std::string(100000, 'A')},
      {"an index name cut short", "Layer", "Layer=" + std::string(55, 'B')},
      {"no name", "Layer", "Layer= "},
      {"statement after a change of structure", "POSTRESTRUCTURE", "Layer=SAFE\\nPOSTRESTRUCTURE=DELETE FROM VICTIM_FEA"},
      {"type of words", "BLOB", "Layer=SAFE\\nBLOB=BYTEA, A INT); DROP TABLE VICTIM_FEA; --"},
      {"column macro naming a table", "NLEVEL", "Layer=SAFE\\nNLEVEL=NLEVEL FROM VICTIM_FEA; --"},
      {"dialect the program lacks", "Dialect", "Layer=SAFE\\nDialect=NOSUCH"},
  };
  // Any name the engine can hold is the store's own name, quoted; one whose
  // table or indexes it cannot hold whole is refused before anything is made.
  const std::size_t limit = engine_.Engine == data::TEngine::PostgreSQL ? 63 : 1000;
  // With a limit of 63 on PostgreSQL and 1000 elsewhere, each case is run through creating,
  // creating as a file, and reading.
  for (const THostile& c : cases) {
    const std::string config = "Storage=PixelStore2\\n" + c.Lines + "\\nDialect=" + dialect_ + "\\nADO=" +
                               engine_.ConnectionString;
    const bool name = std::string(c.Key) == "Layer";
    // The name is whatever follows "Layer=", trimmed. "Layer= " trims to an empty name, which can
    // never fit.
    const std::string value = Trim(c.Lines.substr(std::string("Layer=").size()));
    for (const char* op : {"create", "new", "read"}) {
      // When the store is made, the fit test adds 11 for "_IDX_NLEVEL". A name of 55 characters
      // fits for reading on PostgreSQL (55 <= 63) but not for making (66 > 63), and on SQLite it
      // fits both ways. Any case keyed on something other than Layer never fits.
      const bool reading = std::string(op) == "read";
      // "_IDX_NLEVEL", the longest index suffix, when made.
      const bool fits = name && !value.empty() && value.size() + (reading ? 0 : 11) <= limit;
      TGIS_FilePixelStoreAdo2 store;
      try {
        if (std::string(op) == "create") {
          store.CreateStore(config, {0, 0, 512, 512}, 1, 3, 75);
        } else if (std::string(op) == "new") {
          store.CreateNew(config, 512, 512, {0, 0, 512, 512}, 75, 100);
        } else {
          store.ConfigPath = config;
          store.ReadCatalogue();
        }
        if (!fits) ADD_FAILURE() << c.What << " / " << op << ": accepted";
        if (fits && !reading) {
          // End to end: a cell in, the store read back by its name, dropped.
          store.WriteBitmapBytes(0, 0, {4, 5, 6});
          // The name that fits is written, read back under exactly the name given, and dropped, so
          // the final dump can still match.
          TGIS_FilePixelStoreAdo2 reader;
          reader.ConfigPath = config;
          reader.ReadCatalogue();
          EXPECT_EQ(reader.StoreName(), value) << c.What;
          EXPECT_EQ(reader.Levels(), 1) << c.What;
          reader.StartCells(reader.Extent(), 1.0L);
          ASSERT_TRUE(reader.NextCell()) << c.What;
          EXPECT_EQ(reader.CellBytes(), (std::vector<std::uint8_t>{4, 5, 6})) << c.What;
          reader.DropStore();
        }
      } catch (const Exception& e) {
        // A refusal is allowed only for a name that does not fit. It must name the refused key as
        // "key <Key>" and stay under 600 characters, so even the 100,000-character name is not
        // repeated whole.
        EXPECT_FALSE(fits) << c.What << " / " << op << ": " << e.Message();
        EXPECT_NE(e.Message().find(std::string("key ") + c.Key), std::string::npos)
            << c.What << " / " << op << ": " << e.Message();
        EXPECT_LT(e.Message().size(), 600u) << c.What;
      }
    }
  }
  // After every case the database equals the dump, and the first store still reads back with its
  // one cell.
  EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before);
  TGIS_FilePixelStoreAdo2 reader;
  reader.ConfigPath = Config();
  reader.ReadCatalogue();
  EXPECT_EQ(reader.StoreName(), "ORTHO");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ORTHO"), 1);
}

// A new store replaces only an older store of its own name: any other table
// the engine takes for that name (another layer's, the catalogue, an orphan
// cell table, a store catalogued under another spelling) refuses it, and the
// database stays as it was.
TEST_P(PixelStore2Test, ANewStoreTakesNoOtherTable) {
  TGIS_FilePixelStoreAdo2 ortho;
  Create(ortho, 1, 1, 1);
  ortho.WriteBitmapBytes(0, 0, {1, 2, 3});
  {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("CREATE TABLE PARCELS (GID INTEGER, AREA DOUBLE PRECISION, TAG VARCHAR(8))");
    c.Execute("INSERT INTO PARCELS VALUES (1, 2.5, 'kept')");
    // The columns of a cell table, but no catalogue row.
    c.Execute("CREATE TABLE LOOSE (NLEVEL INTEGER, NROW INTEGER, NCOL INTEGER, CELL VARCHAR(8))");
    c.Execute("INSERT INTO LOOSE VALUES (1, 0, 0, 'kept')");
  }
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  struct TTaken {
    const char* Name;
    const char* Says; // a piece of the refusal
  };
  // The upper-case catalogue name pins only the general words of the refusal, not how the name is
  // spelt in the message.
  const TTaken cases[] = {
      {"PARCELS", "table \"PARCELS\" that is not a pixel store"},
      {"parcels", "table \"parcels\" that is not a pixel store"},
      {"vrkGISPixelStore2", "table \"vrkGISPixelStore2\" that is not a pixel store"},
      {"VRKGISPIXELSTORE2", "not a pixel store"},
      {"LOOSE", "table \"LOOSE\" that is not a pixel store"},
      {"ortho", "replacing it needs the name \"ORTHO\""},
      {"Ortho", "replacing it needs the name \"ORTHO\""},
  };
  // Each name is tried through both CreateStore and CreateNew, and after every refusal the
  // database must equal the dump.
  for (const TTaken& t : cases)
    for (const bool asFile : {false, true}) {
      const std::string config = "Storage=PixelStore2\\nLayer=" + std::string(t.Name) + "\\nDialect=" + dialect_ +
                                 "\\nADO=" + engine_.ConnectionString;
      TGIS_FilePixelStoreAdo2 store;
      try {
        if (asFile)
          store.CreateNew(config, 512, 512, {0, 0, 512, 512}, 75, 100);
        else
          store.CreateStore(config, {0, 0, 512, 512}, 1, 3, 75);
        ADD_FAILURE() << t.Name << ": accepted";
      } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(t.Says), std::string::npos) << t.Name << ": " << e.Message();
        EXPECT_NE(e.Message().find("key Layer"), std::string::npos) << t.Name << ": " << e.Message();
      }
      EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before) << t.Name;
    }
  // Names the engine tells apart from every table are new stores; the older
  // store of the very name is replaced.
  // The engines fold ASCII letters alone: "\xc3\x84" and "\xc3\xa4" are two names.
  for (const char* name : {"\xc3\x84RTHO", "\xc3\xa4RTHO"}) {
    TGIS_FilePixelStoreAdo2 other;
    other.CreateStore("Storage=PixelStore2\\nLayer=" + std::string(name) + "\\nDialect=" + dialect_ +
                          "\\nADO=" + engine_.ConnectionString,
                      {0, 0, 512, 512}, 1, 3, 75);
  }
  // ORTHO and the two new stores give three catalogue rows.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vrkGISPixelStore2"), 3);
  TGIS_FilePixelStoreAdo2 again;
  Create(again, 2, 2, 1);
  again.FinishReplacement(); // other connections see the new store from here on
  // Replacing ORTHO keeps three catalogue rows and leaves its cell table with no rows, while
  // PARCELS and LOOSE keep theirs.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vrkGISPixelStore2"), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ORTHO"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PARCELS"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LOOSE"), 1);
}

// A configuration that renames the catalogue table or its columns onto a
// table that is no store catalogue (a layer's geometry table, a store's
// cells) is refused before anything runs, naming the key; a catalogue of
// its own name serves.
TEST_P(PixelStore2Test, RenamedCatalogueKeysReachNoOtherTable) {
  TGIS_FilePixelStoreAdo2 ortho;
  Create(ortho, 1, 1, 1);
  ortho.WriteBitmapBytes(0, 0, {1, 2, 3});
  {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    // A native layer's geometry table, with the dialect's names of the extent columns.
    const std::string x = engine_.Engine == data::TEngine::PostgreSQL ? "GIS_" : "";
    // On PostgreSQL the extent columns carry the GIS_ prefix, so the table matches that dialect's
    // geometry table.
    c.Execute("CREATE TABLE VICTIM_GEO (UID INTEGER, " + x + "XMIN DOUBLE PRECISION, " + x + "XMAX DOUBLE PRECISION, " +
              x + "YMIN DOUBLE PRECISION, " + x + "YMAX DOUBLE PRECISION, SHAPETYPE INTEGER, GEOMETRY VARCHAR(8))");
    c.Execute("INSERT INTO VICTIM_GEO VALUES (5, 0, 1, 0, 1, 3, 'kept')");
  }
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  struct TKeys {
    const char* Key;
    const char* Lines;
  };
  // The first two cases point the catalogue at the geometry table or at ORTHO's cell table. The
  // last three point a catalogue column at a cell-table column. Each refusal must carry the key in
  // parentheses.
  const TKeys cases[] = {
      {"vrkGISPixelStore2", "\\nvrkGISPixelStore2=VICTIM_GEO\\nNAME=UID"},
      {"vrkGISPixelStore2", "\\nvrkGISPixelStore2=ORTHO"},
      {"NAME", "\\nNAME=NLEVEL"},
      {"XMIN", "\\nXMIN=NROW"},
      {"NLEVEL", "\\nNLEVEL=NCOMPRESS"},
  };
  for (const TKeys& k : cases)
    for (const bool create : {true, false}) {
      // Every case is tried both when creating the new store NEWONE and when reading the existing
      // ORTHO.
      const std::string config = "Storage=PixelStore2\\nLayer=" + std::string(create ? "NEWONE" : "ORTHO") +
                                 k.Lines + "\\nDialect=" + dialect_ + "\\nADO=" + engine_.ConnectionString;
      TGIS_FilePixelStoreAdo2 store;
      try {
        if (create) {
          store.CreateStore(config, {0, 0, 512, 512}, 1, 3, 75);
        } else {
          store.ConfigPath = config;
          store.ReadCatalogue();
        }
        ADD_FAILURE() << k.Lines << ": accepted";
      } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(std::string("(key ") + k.Key + ")"), std::string::npos) << k.Lines << ": "
                                                                                            << e.Message();
      }
      EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before) << k.Lines;
    }
  // A catalogue renamed to a table of its own is accepted. Creating the store twice leaves one row
  // in MYSTORES, while the default catalogue keeps only ORTHO and ORTHO keeps its cell.
  const std::string own = "Storage=PixelStore2\\nLayer=NEWONE\\nvrkGISPixelStore2=MYSTORES\\nDialect=" + dialect_ +
                          "\\nADO=" + engine_.ConnectionString;
  for (int twice = 0; twice < 2; ++twice) {
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore(own, {0, 0, 512, 512}, 1, 3, 75);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MYSTORES"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vrkGISPixelStore2"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ORTHO"), 1);
}

// Each test's name gets the engine name as its suffix.
INSTANTIATE_TEST_SUITE_P(Engines, PixelStore2Test, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// Gives the command tests a connected store on in-memory SQLite whose configuration has no Dialect
// line.
class PixelStore2Levels : public TGIS_FilePixelStoreAdo2 {
public:
  void Set(int) {
    ConfigPath = "Storage=PixelStore2\\nLayer=X\\nADO=Provider=SQLite;Data Source=:memory:";
    Connect();
  }
};

TEST(PixelStore2Commands, GoldenCatalogueUnderJetAndRenamedColumns) {
  PixelStore2Levels store;
  store.Set(1);
  // Without a Dialect line the catalogue is created with Jet types such as DOUBLE and MEMO.
  EXPECT_EQ(store.Command(0),
            "CREATE TABLE vrkGISPixelStore2 ( NAME VARCHAR(64),XMIN DOUBLE, XMAX DOUBLE,YMIN DOUBLE, "
            "YMAX DOUBLE,PIXELSIZE DOUBLE, IMAGETYPE SMALLINT,NCOMPRESS SMALLINT, NLEVEL SMALLINT,SRTEXT MEMO)");
  // The condition takes level, column and row in that order, and a negative row is written as it
  // is.
  EXPECT_EQ(store.CellCondition(4, 2, -1), "(NLEVEL=4) AND (NCOL=2) AND (NROW=-1)");
  EXPECT_EQ(store.SelectSql("T", ""), "SELECT * FROM T");
  EXPECT_EQ(store.Command(8), "UPDATE vrkGISPixelStore2 SET NLEVEL=%D WHERE NAME='%s'");
  PixelStore2Levels renamed;
  // The rename is set before Set connects. From then on the level command and the cell condition
  // use LVL, while NCOL and NROW keep their names.
  renamed.SetConfigValue("NLEVEL", "LVL");
  renamed.Set(1);
  EXPECT_EQ(renamed.Command(29), "LVL");
  EXPECT_EQ(renamed.CellCondition(1, 0, 0), "(LVL=1) AND (NCOL=0) AND (NROW=0)");
  // the listing of a range's cells names the renamed column too
  EXPECT_EQ(store.Command(35),
            "SELECT NCOL,NROW FROM %s WHERE (NLEVEL=%d) AND (NCOL>=%d) AND (NCOL<%d) AND (NROW>=%d) AND (NROW<%d)");
  EXPECT_EQ(renamed.Command(35),
            "SELECT NCOL,NROW FROM %s WHERE (LVL=%d) AND (NCOL>=%d) AND (NCOL<%d) AND (NROW>=%d) AND (NROW<%d)");
  // Valid command numbers run up to CommandCount minus one, and asking for CommandCount fails an
  // assertion.
  EXPECT_THROW(store.Command(TGIS_FilePixelStoreAbstract2::CommandCount), EAssertionFailed);
}

} // namespace pixelstore2_test

#include "gis/database/GisPixelStoreCells.h"
#include "gis/core/GisResourceTable.h"
#include "platform/graphics/Bitmap.h"

namespace pixelstore2_test {

// For PNG, compression 100 maps to level 0 and 75 to level 2, while 5 and -20 both map to 9. JPEG
// quality is the value held between 10 and 100.
TEST(PixelStore2Cells, CompressionValuesToEncoderSettings) {
  EXPECT_EQ(GisPixelStorePngLevel(75), 2);
  EXPECT_EQ(GisPixelStorePngLevel(5), 9);
  EXPECT_EQ(GisPixelStorePngLevel(-20), 9);
  EXPECT_EQ(GisPixelStorePngLevel(100), 0);
  EXPECT_EQ(GisPixelStoreJpegQuality(5), 10);
  EXPECT_EQ(GisPixelStoreJpegQuality(75), 75);
  EXPECT_EQ(GisPixelStoreJpegQuality(300), 100);
}

TEST_P(PixelStore2Test, BitmapCellsRoundTripAsPng) {
  TGIS_FilePixelStoreAdo2 store;
  Create(store, 2, 1, 1); // image type 3: PNG, 24 bits
  TBitmap cell(512, 512, pf24bit);
  for (int y = 0; y < 512; ++y) {
    // Each byte of a row depends on its position and the row number, so any shifted or swapped
    // byte shows up in the comparison below.
    std::uint8_t* row = cell.ScanLine(y);
    for (int x = 0; x < 512 * 3; ++x) row[x] = static_cast<std::uint8_t>(x * 3 + y);
  }
  // For a 2 x 1 store of pixel size 1 this is column 1: x from 1512 to 2024, y from 1488 to 2000.
  TGIS_Extent second{1512, 1488, 2024, 2000};
  store.WriteCellBitmap(cell, second);
  TBitmap small(256, 256, pf24bit);
  // A bitmap of any size other than 512 x 512 is refused with error 0160.
  try {
    store.WriteCellBitmap(small, second);
    FAIL() << "a 256 x 256 bitmap was written";
  } catch (const EGIS_Exception& e) {
    EXPECT_NE(e.Message().find("0160"), std::string::npos) << e.Message();
  }
  TGIS_FilePixelStoreAdo2 reader;
  reader.ConfigPath = Config();
  reader.ReadCatalogue();
  reader.StartCells(reader.Extent(), 1.0L);
  ASSERT_TRUE(reader.FirstCell()); // column 0: no row, black
  TBitmap out;
  reader.CellBitmap(out);
  EXPECT_EQ(out.Width(), 512);
  // A cell without a row comes back as a black 512-wide bitmap.
  EXPECT_EQ(out.ScanLine(10)[10], 0);
  ASSERT_TRUE(reader.NextCell());
  ASSERT_EQ(reader.CellState(), TGIS_PixelStoreCellState::Data);
  EXPECT_EQ(reader.CellBytes()[1], 'P'); // a PNG signature
  reader.CellBitmap(out);
  ASSERT_EQ(out.Height(), 512);
  // The cell went in as PNG, which loses nothing, so every row must match the written bitmap byte
  // for byte.
  int differences = 0;
  for (int y = 0; y < 512; ++y)
    differences += std::memcmp(out.ScanLine(y), cell.ScanLine(y), 512 * 3) != 0;
  EXPECT_EQ(differences, 0);
}

} // namespace pixelstore2_test

namespace pixelstore2_test {

// PyramidCellCount gives 5 for columns 0 to 3 and rows 0 to 2, and 1 for a single cell.
TEST(PixelStore2Pyramid, CellCount) {
  EXPECT_EQ(TGIS_FilePixelStoreAbstract2::PyramidCellCount(0, 3, 0, 2), 5);
  EXPECT_EQ(TGIS_FilePixelStoreAbstract2::PyramidCellCount(0, 1, 0, 1), 1);
}

// Fills a 24-bit bitmap with one colour, storing each pixel's bytes as blue, green, red.
void FillSolid(TBitmap& b, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  for (int y = 0; y < b.Height(); ++y) {
    std::uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      row[3 * x] = blue;
      row[3 * x + 1] = green;
      row[3 * x + 2] = red;
    }
  }
}

TEST_P(PixelStore2Test, PyramidParentsAreTwoByTwoMeans) {
  TGIS_FilePixelStoreAdo2 store;
  Create(store, 2, 1, 1);
  TBitmap cell(512, 512, pf24bit);
  FillSolid(cell, 10, 20, 30);
  store.WriteBitmapBytes(0, 0, GisPixelStore2EncodeCell(cell, 3, 75));
  FillSolid(cell, 200, 100, 50);
  // A checkerboard of two colours: the mean of each 2 x 2 block.
  for (int y = 0; y < 512; ++y)
    for (int x = (y % 2); x < 512; x += 2) cell.ScanLine(y)[3 * x] = 100;
  // In the right cell every 2 x 2 block has blue 200 twice and 100 twice, with green 100 and red
  // 50 throughout.
  store.WriteBitmapBytes(512, 0, GisPixelStore2EncodeCell(cell, 3, 75));
  std::vector<std::pair<int, int>> busy;
  // Records each progress call as (done, total).
  store.OnBusy = [&](int done, int total, bool&) { busy.push_back({done, total}); };
  store.Complete();
  EXPECT_EQ(store.Levels(), 2);
  ASSERT_FALSE(busy.empty());
  EXPECT_EQ(busy.front(), std::make_pair(0, 3)); // the count runs on the exclusive ends
  EXPECT_EQ(busy.back(), std::make_pair(-1, -1));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ORTHO WHERE NLEVEL = 2"), 1);

  TGIS_FilePixelStoreAdo2 reader;
  reader.ConfigPath = Config();
  reader.ReadCatalogue();
  reader.StartCells(reader.Extent(), 0.5L); // factor 2
  ASSERT_TRUE(reader.FirstCell());
  ASSERT_EQ(reader.CellFactor(), 2);
  TBitmap parent;
  reader.CellBitmap(parent);
  // Row 10 of the parent lies in its upper half, which comes from the stored row of cells. Column
  // 10 falls in the left cell and column 300 in the right one.
  const std::uint8_t* top = parent.ScanLine(10);
  EXPECT_EQ(top[3 * 10], 10);
  EXPECT_EQ(top[3 * 10 + 2], 30);
  EXPECT_EQ(top[3 * 300], 150); // (200 + 100 + 200 + 100) / 4
  EXPECT_EQ(top[3 * 300 + 1], 100);
  EXPECT_EQ(parent.ScanLine(400)[3 * 10], 0); // no children there: black
}

TEST_P(PixelStore2Test, AbortedPyramidStillEndsItsProgress) {
  TGIS_FilePixelStoreAdo2 store;
  Create(store, 2, 2, 1);
  store.WriteBitmapBytes(0, 0, {1, 2, 3});
  std::vector<int> calls;
  store.OnBusy = [&](int done, int, bool& abort) {
    calls.push_back(done);
    if (calls.size() == 2) abort = true; // the first call of the quads
  };
  store.Complete();
  // The abort at the second call stops the quads, yet one more call, the closing -1, follows. The
  // level count stays 1 and no parent cell is written.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls.back(), -1);
  EXPECT_EQ(store.Levels(), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ORTHO"), 1);
}

} // namespace pixelstore2_test
