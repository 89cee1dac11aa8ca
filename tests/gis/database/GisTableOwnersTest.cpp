// A new or replaced layer or pixel store takes only the tables its own
// catalogue gives it: over every pair of storages (the victim made first,
// the newcomer imported or created after it) and every relation of their
// names (the same, another ASCII case, the names one storage derives from
// another's), on both engines, a newcomer whose tables another layer or
// store owns is refused naming the table's owner, with the whole database
// unchanged, and one whose tables are its own goes through with the
// victim's tables as they were. A configuration that renames a catalogue
// onto a table any catalogue gives is refused whatever its columns.
#include "gis/database/GisFilePixelStoreAdo2.h"
#include "gis/database/GisPixelStore.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/DataEngines.h"
#include "tests/support/Oracles.h"
#include "tests/support/RunTool.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tableowners_test {

using sqltest_support::SqlStorageLayer;

enum class TKind { Native, OgisBlob, OgisNormalized, Geomedia, Store2, Store1 };

const char* KindName(TKind k) {
  switch (k) {
  case TKind::Native: return "Native";
  case TKind::OgisBlob: return "OgisBlob";
  case TKind::OgisNormalized: return "OgisNormalized";
  case TKind::Geomedia: return "Geomedia";
  case TKind::Store2: return "Store2";
  case TKind::Store1: return "Store1";
  }
  return "";
}

/// How the refusals name the storage that owns a table.
const char* OwnerText(TKind k) {
  switch (k) {
  case TKind::Native: return "native SQL layer";
  case TKind::OgisBlob: return "OpenGIS binary layer";
  case TKind::OgisNormalized: return "OpenGIS normalized layer";
  case TKind::Geomedia: return "GeoMedia warehouse layer";
  case TKind::Store2: return "pixel store";
  case TKind::Store1: return "first-version pixel store";
  }
  return "";
}

bool IsSqlLayer(TKind k) { return k != TKind::Store1 && k != TKind::Store2; }

std::string FoldAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

/// The tables a layer or store of `kind` named `name` has (ASCII folded).
std::set<std::string> TablesOf(TKind kind, const std::string& name, const std::string& extra) {
  switch (kind) {
  case TKind::Native: {
    const std::string geo = extra.find("GEO=") != std::string::npos ? extra.substr(extra.find("GEO=") + 4) : "GEO";
    return {FoldAscii(name + "_" + geo), FoldAscii(name + "_FEA")};
  }
  case TKind::OgisBlob:
  case TKind::OgisNormalized: return {FoldAscii(name), FoldAscii(name + "_FEA")};
  case TKind::Store1: return {"VRKGISPIXELSTORE", "VRKGISPIXELSTORE_CELL"};
  default: return {FoldAscii(name)};
  }
}

/// A source of `count` points, each with its number in TAG.
std::unique_ptr<TGIS_LayerVector> Points(int count, int generation) {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("TAG", gisFieldTypeString, 12, 0);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({i + 0.5, generation + 0.25});
    s->Unlock();
    s->SetField("TAG", "g" + IntToStr(generation) + "_" + IntToStr(i));
  }
  return source;
}

/// The tables of a dump ("[table]" then its rows), by name.
std::map<std::string, std::string> DumpTables(const std::string& dump) {
  std::map<std::string, std::string> tables;
  std::string current;
  std::size_t at = 0;
  while (at < dump.size()) {
    const std::size_t end = dump.find('\n', at);
    const std::string line = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? dump.size() : end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
      current = line.substr(1, line.size() - 2);
    else
      tables[current] += line + "\n";
  }
  return tables;
}

/// One database of a case: a SQLite file, or a schema of its own.
struct TCaseDatabase {
  std::unique_ptr<sktest::TTempDir> Dir;
  std::string Connection;
  bool Pg = false;
  std::string Dialect(TKind k) const {
    if (Pg) return "POSTGRES";
    return k == TKind::OgisNormalized ? "SQLITE" : "MSJET";
  }
  std::string Storage(TKind k) const {
    switch (k) {
    case TKind::Native: return "Native";
    case TKind::OgisBlob: return Pg ? "OpenGisBlob2" : "OpenGisBlob";
    case TKind::OgisNormalized: return "OpenGisNormalized";
    case TKind::Geomedia: return "Geomedia";
    default: return "PixelStore2";
    }
  }
  std::string Config(TKind k, const std::string& name, const std::string& extra = "") const {
    return "Storage=" + Storage(k) + "\\nLayer=" + name + "\\nDialect=" + Dialect(k) + extra + "\\nADO=" + Connection;
  }
};

/// Makes (an import, a new store) or opens the layer or store of `kind`
/// that `config` names, and answers the error it raised; one that is
/// accepted is a failure of the test and answers "".
std::string RefusalOf(const TCaseDatabase& db, TKind kind, const std::string& config, bool create) {
  try {
    if (kind == TKind::Store2) {
      TGIS_FilePixelStoreAdo2 store;
      if (create) {
        store.CreateStore(config, {0, 0, 512, 512}, 1, 3, 75);
      } else {
        store.ConfigPath = config;
        store.ReadCatalogue();
      }
    } else if (create) {
      auto source = Points(2, 5);
      SqlStorageLayer(db.Storage(kind), config)
          ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    } else {
      SqlStorageLayer(db.Storage(kind), config)->Open();
    }
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

class TableOwnersTest : public ::testing::TestWithParam<std::tuple<const char*, TKind>> {
protected:
  void SetUp() override {
    const char* share = std::getenv("SK_SHARE_DIR");
    ASSERT_NE(share, nullptr);
    ::setenv("CommonFilesDir", share, 1);
    GisSetSqlRetryPause([](int) {});
    pg_ = std::string(std::get<0>(GetParam())) == "postgres";
    if (pg_) {
      std::string reason;
      if (sktest::TPgTestDatabase::Instance().Name(reason).empty()) {
        if (sktest::PgRequired()) FAIL() << reason;
        GTEST_SKIP() << reason;
      }
    }
  }
  void TearDown() override { GisSetSqlRetryPause(nullptr); }

  TCaseDatabase NewDatabase() {
    TCaseDatabase db;
    db.Pg = pg_;
    if (pg_) {
      std::string reason;
      db.Connection = sktest::PgSchemaConnection(
          "t_owners_" + LowerCase(KindName(std::get<1>(GetParam()))) + "_" + IntToStr(++cases_), reason);
    } else {
      db.Dir = std::make_unique<sktest::TTempDir>("owners");
      const std::string file = *db.Dir / "Layers.mdb";
      data::CreateDatabaseFile(file);
      db.Connection = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
    }
    return db;
  }

  /// Makes a layer or store of `kind` named `name` (the first-version store
  /// has its own names), generation `generation` of its contents.
  static void Make(const TCaseDatabase& db, TKind kind, const std::string& name, int generation,
                   const std::string& extra = "") {
    if (IsSqlLayer(kind)) {
      auto source = Points(3, generation);
      SqlStorageLayer(db.Storage(kind), db.Config(kind, name, extra))
          ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    } else if (kind == TKind::Store2) {
      TGIS_FilePixelStoreAdo2 store;
      store.CreateStore(db.Config(kind, name), {0, 0, 512, 512}, 1, 3, 75);
      store.WriteBitmapBytes(0, 0, {1, 2, static_cast<std::uint8_t>(generation)});
    } else {
      data::Connection c;
      c.Open(db.Connection);
      // PostgreSQL keeps xmin and xmax as system columns: quoted there.
      const std::string q = db.Pg ? "\"" : "";
      c.Execute("CREATE TABLE vrkGISPixelStore (" + q + "XMin" + q + " DOUBLE PRECISION, " + q + "XMax" + q +
                " DOUBLE PRECISION, YMin DOUBLE PRECISION, YMax DOUBLE PRECISION, CellWidth INTEGER, CellHeight "
                "INTEGER, PixelWidth DOUBLE PRECISION, PixelHeight DOUBLE PRECISION, Compress INTEGER, ImgType "
                "INTEGER, MaxFactor INTEGER)");
      c.Execute(std::string("CREATE TABLE vrkGISPixelStore_CELL (Factor INTEGER, Col INTEGER, Row INTEGER, Img ") +
                (db.Pg ? "BYTEA" : "LONGBINARY") + ", ImgType INTEGER)");
      c.Execute("INSERT INTO vrkGISPixelStore VALUES (0, 100, 0, 100, 100, 100, 1, 1, 0, 0, 1)");
      c.Execute("INSERT INTO vrkGISPixelStore_CELL VALUES (1, 0, 0, NULL, " + IntToStr(generation) + ")");
    }
  }

  /// What a layer or store of `kind` named `name` reads back: its shapes'
  /// tags, its cell, or its catalogue row; "unreadable: ..." when it fails.
  static std::string ReadBack(const TCaseDatabase& db, TKind kind, const std::string& name) {
    try {
      if (IsSqlLayer(kind)) {
        auto l = SqlStorageLayer(db.Storage(kind), db.Config(kind, name));
        l->Open();
        std::string tags;
        for (l->MoveFirst(GisWholeWorldExtent()); !l->Eof(); l->MoveNext())
          tags += l->GetCurrentShape()->GetField("TAG").AsString() + ";";
        return tags;
      }
      if (kind == TKind::Store2) {
        TGIS_FilePixelStoreAdo2 store;
        store.ConfigPath = db.Config(kind, name);
        store.ReadCatalogue();
        store.StartCells({0, 0, 512, 512}, 1);
        if (!store.FirstCell()) return "no cell";
        std::string bytes;
        for (const std::uint8_t b : store.CellBytes()) bytes += IntToStr(b) + ",";
        return bytes;
      }
      TGIS_PixelStore store;
      store.ConnectionString = db.Connection;
      store.Open();
      return IntToStr(store.CellWidth());
    } catch (const Exception& e) {
      return "unreadable: " + e.Message();
    }
  }

  bool pg_ = false;
  int cases_ = 0;
};

/// How a newcomer's name relates to the victim's.
struct TRelation {
  const char* What;
  const char* Victim;   // the victim's name (the first-version store ignores it)
  const char* Newcomer; // the newcomer's name
  const char* Extra;    // configuration lines of a native newcomer
  bool Store1;          // a relation to the first-version store's names
  bool Catalogue = false; // the newcomer takes the name of the victim storage's catalogue
};

/// The catalogue of a storage, by the name a database has without renames.
const char* CatalogueOf(TKind k) {
  switch (k) {
  case TKind::Native: return "vrkGISLayerSQL";
  case TKind::OgisBlob:
  case TKind::OgisNormalized: return "GEOMETRY_COLUMNS";
  case TKind::Geomedia: return "GFeatures";
  case TKind::Store2: return "vrkGISPixelStore2";
  case TKind::Store1: return "vrkGISPixelStore";
  }
  return "";
}

const TRelation kRelations[] = {
    {"same name", "Parcels", "Parcels", "", false},
    {"ASCII case", "Parcels", "PARCELS", "", false},
    {"newcomer is victim_GEO", "Parcels", "Parcels_GEO", "", false},
    {"newcomer is victim_FEA", "Parcels", "Parcels_FEA", "", false},
    {"victim is newcomer_GEO", "Parcels_GEO", "Parcels", "", false},
    {"victim is newcomer_FEA", "Parcels_FEA", "Parcels", "", false},
    {"victim is newcomer_geo in another case", "Parcels_geo", "PARCELS", "", false},
    {"cell table", "", "vrkGISPixelStore_CELL", "", true},
    {"cell table in another case", "", "VRKGISPIXELSTORE_cell", "", true},
    {"cell table derived with a renamed suffix", "", "vrkGISPixelStore", "\\nGEO=CELL", true},
    {"catalogue", "", "vrkGISPixelStore", "", true},
    {"the victim storage's catalogue", "Parcels", "", "", false, true},
    {"the victim storage's catalogue in another case", "Parcels", "", "", false, true},
};

// The whole matrix for one victim storage: every newcomer storage and
// every name relation, each in a fresh database.
TEST_P(TableOwnersTest, ANewLayerOrStoreTakesOnlyItsOwnTables) {
  const TKind victim = std::get<1>(GetParam());
  if (pg_ && victim == TKind::Geomedia) GTEST_SKIP() << "warehouses are not kept on PostgreSQL";
  std::vector<TKind> newcomers = {TKind::Native, TKind::OgisBlob, TKind::OgisNormalized, TKind::Store2};
  if (!pg_) newcomers.push_back(TKind::Geomedia);
  int refused = 0, taken = 0;
  for (const TRelation& r : kRelations) {
    if (r.Store1 != (victim == TKind::Store1)) continue;
    // Under the sanitizers the same code runs over fewer names.
    if (SK_ADDRESS_SANITIZER && std::string(r.What) != "same name" && std::string(r.What) != "victim is newcomer_GEO" &&
        std::string(r.What) != "cell table")
      continue;
    for (const TKind newcomer : newcomers) {
      const std::string extra = newcomer == TKind::Native ? r.Extra : "";
      if (std::string(r.Extra).size() > 0 && extra.empty()) continue;
      std::string name = r.Newcomer;
      if (r.Catalogue) {
        name = CatalogueOf(victim);
        if (std::string(r.What).find("case") != std::string::npos) name = LowerCase(name);
      }
      const std::string what = std::string(KindName(newcomer)) + " over " + KindName(victim) + ", " + r.What;
      SCOPED_TRACE(what);
      const TCaseDatabase db = NewDatabase();
      if (db.Connection.empty()) FAIL() << "no database";
      Make(db, victim, r.Victim, 1);
      const std::string victimBack = ReadBack(db, victim, r.Victim);
      ASSERT_EQ(victimBack.find("unreadable"), std::string::npos) << victimBack;
      const std::string before = sktest::DatabaseDump(db.Connection);
      // The engines fold the ASCII letters of table names (PostgreSQL's
      // quoted names the way this system writes them).
      std::set<std::string> mine = TablesOf(newcomer, name, extra), theirs = TablesOf(victim, r.Victim, "");
      if (r.Catalogue) theirs = {FoldAscii(name)};
      bool meet = false;
      for (const std::string& t : mine) meet = meet || theirs.count(t) > 0;
      const bool replace = newcomer == victim && name == r.Victim;
      try {
        Make(db, newcomer, name, 2, extra);
        if (meet && !replace) ADD_FAILURE() << "took the victim's table";
      } catch (const Exception& e) {
        if (!meet || replace) {
          ADD_FAILURE() << "refused: " << e.Message();
          continue;
        }
        ++refused;
        // The refusal names the owner: its storage, or (a layer of the same
        // storage) the name it is kept under.
        const std::string owner = r.Catalogue         ? std::string("a catalogue table of the")
                                  : newcomer == victim ? "\"" + std::string(r.Victim) + "\""
                                                       : std::string(OwnerText(victim));
        EXPECT_NE(e.Message().find(owner), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("nothing was changed"), std::string::npos) << e.Message();
        EXPECT_EQ(sktest::DatabaseDump(db.Connection), before);
        EXPECT_EQ(ReadBack(db, victim, r.Victim), victimBack);
        continue;
      }
      ++taken;
      if (replace) {
        EXPECT_NE(ReadBack(db, victim, r.Victim), victimBack);
        EXPECT_EQ(ReadBack(db, victim, r.Victim).find("unreadable"), std::string::npos);
        continue;
      }
      // Beside the victim: its tables are as they were, and both read back.
      EXPECT_EQ(ReadBack(db, victim, r.Victim), victimBack);
      EXPECT_EQ(ReadBack(db, newcomer, name).find("unreadable"), std::string::npos);
      const std::map<std::string, std::string> was = DumpTables(before), now = DumpTables(sktest::DatabaseDump(db.Connection));
      for (const auto& [table, rows] : was) {
        if (TablesOf(victim, r.Victim, "").count(FoldAscii(table)) == 0) continue;
        EXPECT_EQ(now.count(table) ? now.at(table) : "gone", rows) << table;
      }
    }
  }
  const std::string line = "[ table owners ] " + std::string(std::get<0>(GetParam())) + "_" + KindName(victim) +
                           ": " + IntToStr(refused + taken) + " newcomers, " + IntToStr(refused) +
                           " refused with the database unchanged, " + IntToStr(taken) +
                           " went through (beside it, or replacing a layer of its own)\n";
  std::fputs(line.c_str(), stdout);
  EXPECT_GT(refused, 0);
  if (victim != TKind::Store1) {
    EXPECT_GT(taken, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Storages, TableOwnersTest,
    ::testing::Combine(::testing::Values("sqlite", "postgres"),
                       ::testing::Values(TKind::Native, TKind::OgisBlob, TKind::OgisNormalized, TKind::Geomedia,
                                         TKind::Store2, TKind::Store1)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param)) + "_" + KindName(std::get<1>(info.param));
    });

using BuiltLayerTest = TableOwnersTest;

// A layer made empty (Build) asks the same check before it drops or makes
// its tables.
TEST_P(BuiltLayerTest, AnEmptyLayerBuiltTakesOnlyItsOwnTables) {
  const TCaseDatabase db = NewDatabase();
  Make(db, TKind::Native, "Parcels", 1);
  const std::string before = sktest::DatabaseDump(db.Connection);
  std::vector<std::pair<TKind, std::string>> cases = {
      {TKind::OgisBlob, "Parcels_GEO"}, {TKind::OgisNormalized, "PARCELS"}, {TKind::OgisBlob, "parcels_fea"}};
  if (!db.Pg) cases.push_back({TKind::Geomedia, "Parcels_FEA"});
  for (const auto& [kind, name] : cases) {
    SCOPED_TRACE(std::string(KindName(kind)) + " " + name);
    auto layer = SqlStorageLayer(db.Storage(kind), db.Config(kind, name));
    try {
      layer->Build(db.Config(kind, name), GisWholeWorldExtent(), gisShapeTypePoint);
      ADD_FAILURE() << "built over the native layer's table";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("native SQL layer \"Parcels\""), std::string::npos) << e.Message();
    }
    EXPECT_EQ(sktest::DatabaseDump(db.Connection), before);
  }
  EXPECT_EQ(ReadBack(db, TKind::Native, "Parcels"), "g1_0;g1_1;g1_2;");
  // A name of its own is built.
  SqlStorageLayer(db.Storage(TKind::OgisBlob), db.Config(TKind::OgisBlob, "Lots"))
      ->Build(db.Config(TKind::OgisBlob, "Lots"), GisWholeWorldExtent(), gisShapeTypePoint);
  EXPECT_EQ(ReadBack(db, TKind::OgisBlob, "Lots"), "");
  EXPECT_EQ(ReadBack(db, TKind::Native, "Parcels"), "g1_0;g1_1;g1_2;");
}

// A warehouse of the older naming (its feature name column is Name) owns
// its classes as well: another storage may not take them, and the class is
// replaced by an import of its own configuration.
TEST_P(BuiltLayerTest, AnOlderWarehouseOwnsItsClasses) {
  if (pg_) GTEST_SKIP() << "warehouses are not kept on PostgreSQL";
  const TCaseDatabase db = NewDatabase();
  const std::string older = db.Config(TKind::Geomedia, "Lakes", "\\nVersion=OLD");
  const auto import = [](const std::string& storage, const std::string& config, int generation) {
    auto source = Points(3, generation);
    SqlStorageLayer(storage, config)->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  };
  import("Geomedia", older, 1);
  const std::string before = sktest::DatabaseDump(db.Connection);
  for (const TKind kind : {TKind::OgisBlob, TKind::Store2}) {
    try {
      if (kind == TKind::Store2)
        Make(db, kind, "LAKES", 2);
      else
        import(db.Storage(kind), db.Config(kind, "LAKES"), 2);
      ADD_FAILURE() << KindName(kind) << ": took the class's table";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("GeoMedia warehouse layer \"Lakes\""), std::string::npos) << e.Message();
    }
    EXPECT_EQ(sktest::DatabaseDump(db.Connection), before) << KindName(kind);
  }
  import("Geomedia", older, 3);
  auto back = SqlStorageLayer("Geomedia", older);
  back->Open();
  int n = 0;
  for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext()) {
    EXPECT_EQ(back->GetCurrentShape()->GetField("TAG").AsString().substr(0, 3), "g3_");
    ++n;
  }
  EXPECT_EQ(n, 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, BuiltLayerTest,
                         ::testing::Combine(::testing::Values("sqlite", "postgres"), ::testing::Values(TKind::Native)),
                         [](const auto& info) { return std::string(std::get<0>(info.param)); });

// ---- a catalogue's own name ------------------------------------------------------------------

using CatalogueNameTest = TableOwnersTest;

// A table of another storage that carries a storage's catalogue name (a
// layer or store named so) is refused by that storage, at an import, a new
// store and an open, naming the table and its owner, with the database
// unchanged; the engines' own errors ("no such column") never reach the
// user.
TEST_P(CatalogueNameTest, AnotherStoragesTableUnderTheCatalogueNameIsRefused) {
  struct TCase {
    TKind Victim;
    const char* Name;  // the victim's name
    const char* Extra; // configuration lines of the victim
    TKind Newcomer;    // the storage whose catalogue the victim's table is named as
    const char* Key;   // the key that names the catalogue
    bool SqliteOnly;
  };
  const TCase cases[] = {
      {TKind::OgisBlob, "vrkGISLayerSQL", "", TKind::Native, "vrkGISLayerSQL", false},
      {TKind::Store2, "vrkGISLayerSQL", "", TKind::Native, "vrkGISLayerSQL", false},
      {TKind::Geomedia, "vrkGISLayerSQL", "", TKind::Native, "vrkGISLayerSQL", true},
      {TKind::Store2, "GFeatures", "", TKind::Geomedia, "GFeatures", true},
      {TKind::Store2, "GEOMETRY_COLUMNS", "", TKind::OgisNormalized, "GEOMETRY_COLUMNS", false},
      {TKind::OgisNormalized, "GFeatures", "", TKind::Geomedia, "GFeatures", true},
      {TKind::OgisBlob, "vrkGISPixelStore2", "", TKind::Store2, "vrkGISPixelStore2", false},
  };
  int refused = 0;
  for (const TCase& c : cases) {
    if (pg_ && c.SqliteOnly) continue;
    const std::string what = std::string(KindName(c.Victim)) + " " + c.Name + " under the catalogue of " +
                             KindName(c.Newcomer);
    SCOPED_TRACE(what);
    const TCaseDatabase db = NewDatabase();
    if (db.Connection.empty()) FAIL() << "no database";
    Make(db, c.Victim, c.Name, 1, c.Extra);
    const std::string victimBack = ReadBack(db, c.Victim, c.Name);
    ASSERT_EQ(victimBack.find("unreadable"), std::string::npos) << victimBack;
    const std::string before = sktest::DatabaseDump(db.Connection);
    for (const bool create : {true, false}) {
      SCOPED_TRACE(create ? "made" : "opened");
      const std::string message = RefusalOf(db, c.Newcomer, db.Config(c.Newcomer, "Fresh"), create);
      if (message.empty()) continue;
      ++refused;
      EXPECT_NE(message.find(OwnerText(c.Victim)), std::string::npos) << message;
      EXPECT_NE(UpperCase(message).find("\"" + UpperCase(c.Name)), std::string::npos) << message;
      EXPECT_NE(message.find(std::string("(key ") + c.Key + ")"), std::string::npos) << message;
      EXPECT_NE(message.find("nothing was changed"), std::string::npos) << message;
      EXPECT_EQ(sktest::DatabaseDump(db.Connection), before);
    }
    EXPECT_EQ(ReadBack(db, c.Victim, c.Name), victimBack);
  }
  EXPECT_GT(refused, 0);
}

// A plain table of the user's own under a storage's catalogue name (no
// storage's table: the columns are the user's) is refused at an import, a
// new store and an open, naming the table and saying it is not this
// storage's catalogue, with the database unchanged; the engine's words
// ("no such column", "has 2 columns but 10 values were supplied") never
// reach the user.
TEST_P(CatalogueNameTest, AUsersOwnTableUnderTheCatalogueNameIsRefused) {
  struct TCase {
    TKind Newcomer;
    const char* Table;
    const char* Columns;
    bool SqliteOnly;
  };
  const TCase cases[] = {
      {TKind::Native, "vrkGISLayerSQL", "NAME VARCHAR(40), NOTE VARCHAR(40)", false},
      {TKind::Native, "vrkGISLayerSQL", "NOTE VARCHAR(40)", false},
      {TKind::OgisNormalized, "GEOMETRY_COLUMNS", "F_TABLE_NAME VARCHAR(40), NOTE VARCHAR(40)", false},
      // Another program's geometry catalogues: the layer's table and
      // geometry column are there, the catalogue's other columns are not.
      {TKind::OgisNormalized, "GEOMETRY_COLUMNS",
       "F_TABLE_NAME VARCHAR(40), F_GEOMETRY_COLUMN VARCHAR(40), GEOMETRY_TYPE INTEGER, COORD_DIMENSION INTEGER, "
       "SRID INTEGER, GEOMETRY_FORMAT VARCHAR(8), NOTE VARCHAR(40)",
       false},
      {TKind::OgisBlob, "GEOMETRY_COLUMNS",
       "F_TABLE_NAME VARCHAR(40), F_GEOMETRY_COLUMN VARCHAR(40), GEOMETRY_TYPE INTEGER, COORD_DIMENSION INTEGER, "
       "SRID INTEGER, SPATIAL_INDEX_ENABLED INTEGER, NOTE VARCHAR(40)",
       false},
      // Every column of the catalogue but one.
      {TKind::OgisBlob, "GEOMETRY_COLUMNS",
       "F_TABLE_CATALOG VARCHAR(40), F_TABLE_SCHEMA VARCHAR(40), F_TABLE_NAME VARCHAR(40), F_GEOMETRY_COLUMN "
       "VARCHAR(40), G_TABLE_CATALOG VARCHAR(40), G_TABLE_SCHEMA VARCHAR(40), G_TABLE_NAME VARCHAR(40), STORAGE_TYPE "
       "INTEGER, GEOMETRY_TYPE INTEGER, COORD_DIMENSION INTEGER, SRID INTEGER, NOTE VARCHAR(40)",
       false},
      {TKind::Geomedia, "GFeatures", "NOTE VARCHAR(40), KIND INTEGER", true},
      {TKind::Store2, "vrkGISPixelStore2", "NAME VARCHAR(40), NOTE VARCHAR(40)", false},
      {TKind::Store2, "vrkGISPixelStore2", "NOTE VARCHAR(40)", false},
  };
  for (const TCase& c : cases) {
    if (pg_ && c.SqliteOnly) continue;
    SCOPED_TRACE(std::string(KindName(c.Newcomer)) + ": " + c.Table + " (" + c.Columns + ")");
    const TCaseDatabase db = NewDatabase();
    if (db.Connection.empty()) FAIL() << "no database";
    {
      data::Connection conn;
      conn.Open(db.Connection);
      // Named as users name tables: unquoted, which PostgreSQL folds.
      conn.Execute(std::string("CREATE TABLE ") + c.Table + " (" + c.Columns + ")");
      conn.Execute(std::string("INSERT INTO ") + c.Table + " (NOTE) VALUES ('mine')");
    }
    const std::string before = sktest::DatabaseDump(db.Connection);
    for (const bool create : {true, false}) {
      SCOPED_TRACE(create ? "made" : "opened");
      const std::string message = RefusalOf(db, c.Newcomer, db.Config(c.Newcomer, "Fresh"), create);
      EXPECT_NE(UpperCase(message).find(UpperCase(c.Table)), std::string::npos) << message;
      EXPECT_NE(message.find("not this storage's"), std::string::npos) << message;
      EXPECT_NE(message.find("nothing was changed"), std::string::npos) << message;
      EXPECT_EQ(message.find("no such column"), std::string::npos) << message;
      EXPECT_EQ(message.find("values were supplied"), std::string::npos) << message;
      EXPECT_EQ(sktest::DatabaseDump(db.Connection), before);
    }
  }
}

// A database OGR made (its own flavour and SpatiaLite's) has a
// geometry_columns of its own with the layer's table and geometry column:
// an OpenGIS layer made or opened there is refused, naming the table and
// saying it is not this storage's catalogue, with the database unchanged;
// the engine's words never reach the user.
TEST_P(CatalogueNameTest, AGeometryCatalogueOgrMadeIsRefusedByName) {
  if (pg_) GTEST_SKIP() << "OGR's databases here are SQLite files";
  SK_REQUIRE_TOOL("ogr2ogr", "gdal-bin");
  for (const char* flavour : {"OGC", "SpatiaLite"}) {
    for (const TKind kind : {TKind::OgisNormalized, TKind::OgisBlob}) {
      SCOPED_TRACE(std::string(flavour) + ", " + KindName(kind));
      sktest::TTempDir dir("ogr");
      const std::string csv = dir / "parcels.csv", file = dir / "Layers.mdb";
      std::FILE* f = std::fopen(csv.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("id,WKT\n1,\"POLYGON((0 0,1 0,1 1,0 0))\"\n", f);
      std::fclose(f);
      const std::string out = sktest::RunCommand(
          "ogr2ogr -q -f SQLite " + file + " " + csv + " -oo GEOM_POSSIBLE_NAMES=WKT -nln parcels" +
          (std::string(flavour) == "SpatiaLite" ? " -dsco SPATIALITE=YES" : "") + " 2>&1 && echo made");
      ASSERT_NE(out.find("made"), std::string::npos) << out;
      TCaseDatabase db;
      db.Connection = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
      // The file's bytes (SpatiaLite's virtual tables are read by its own
      // engine only).
      const auto bytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      };
      const std::string before = bytes();
      ASSERT_NE(before.find("parcels"), std::string::npos);
      for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "made" : "opened");
        const std::string message = RefusalOf(db, kind, db.Config(kind, "Fresh"), create);
        EXPECT_NE(UpperCase(message).find("GEOMETRY_COLUMNS"), std::string::npos) << message;
        EXPECT_NE(message.find("not this storage's"), std::string::npos) << message;
        EXPECT_NE(message.find("nothing was changed"), std::string::npos) << message;
        EXPECT_EQ(message.find("no such column"), std::string::npos) << message;
        EXPECT_TRUE(bytes() == before) << "the database was written";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, CatalogueNameTest,
                         ::testing::Combine(::testing::Values("sqlite", "postgres"), ::testing::Values(TKind::Native)),
                         [](const auto& info) { return std::string(std::get<0>(info.param)); });

// ---- renamed catalogues --------------------------------------------------------------------

using RenamedCatalogueTest = TableOwnersTest;

// A configuration may rename its catalogue and the catalogue's columns: the
// catalogue may still not be a table any catalogue of the database gives
// to a layer or store, whatever its columns and whatever else the same
// configuration renames. Refused at open and at import, naming the key,
// with the whole database unchanged; a catalogue of its own still serves.
TEST_P(RenamedCatalogueTest, ARenamedCatalogueIsNoOtherLayersTable) {
  const TCaseDatabase db = NewDatabase();
  // The victims: a native layer, an OpenGIS binary layer, a store, and (on
  // SQLite) a warehouse class.
  Make(db, TKind::Native, "VICTIM", 1);
  {
    // A native layer whose attribute table has five text fields.
    auto source = std::make_unique<TGIS_LayerVector>();
    source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    for (const char* f : {"F1", "F2", "F3", "F4", "F5"}) source->AddField(f, gisFieldTypeString, 12, 0);
    for (int i = 0; i < 3; ++i) {
      TGIS_Shape* s = source->CreateShape(gisShapeTypePoint);
      s->Lock(2);
      s->AddPoint({i * 1.0, i * 2.0});
      s->Unlock();
      for (const char* f : {"F1", "F2", "F3", "F4", "F5"}) s->SetField(f, std::string(f) + "_" + IntToStr(i));
    }
    SqlStorageLayer("Native", db.Config(TKind::Native, "TEXTS"))
        ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  Make(db, TKind::OgisBlob, "OGV", 1);
  Make(db, TKind::Store2, "ORTHO", 1);
  if (!db.Pg) Make(db, TKind::Geomedia, "GMV", 1);
  const std::string before = sktest::DatabaseDump(db.Connection);
  struct TCase {
    TKind Kind;
    const char* Key;
    std::string Lines;
    bool SqliteOnly;
  };
  const std::string columns = "\\nNAME=UID\\nXMIN=F1\\nXMAX=F2\\nYMIN=F3\\nYMAX=F4\\nSHAPETYPE=F5";
  const std::vector<TCase> cases = {
      // The geometry table, its geometry column renamed away.
      {TKind::Native, "vrkGISLayerSQL", "\\nvrkGISLayerSQL=VICTIM_GEO\\nNAME=UID\\nGEOMETRY=GEOM2", false},
      {TKind::Native, "vrkGISLayerSQL", "\\nvrkGISLayerSQL=victim_geo\\nNAME=UID\\nGEOMETRY=GEOM2", false},
      // An attribute table of five text fields, the catalogue's columns on them.
      {TKind::Native, "vrkGISLayerSQL", "\\nvrkGISLayerSQL=TEXTS_FEA" + columns, false},
      // An OpenGIS binary geometry table.
      {TKind::Native, "vrkGISLayerSQL",
       "\\nvrkGISLayerSQL=OGV\\nNAME=GID\\nXMIN=XMIN\\nSHAPETYPE=WKB_GEOMETRY\\nUID=UID2\\nGEOMETRY=GEOM2", false},
      {TKind::Native, "vrkGISLayerSQL", "\\nvrkGISLayerSQL=ORTHO", false},
      {TKind::Native, "vrkGISLayerSQL", "\\nvrkGISLayerSQL=vrkGISPixelStore2", false},
      {TKind::Native, "vrkGISLayerSQL", "\\nvrkGISLayerSQL=GMV", true},
      {TKind::OgisBlob, "GEOMETRY_COLUMNS", "\\nGEOMETRY_COLUMNS=VICTIM_FEA\\nF_TABLE_NAME=UID", false},
      {TKind::OgisBlob, "GEOMETRY_COLUMNS", "\\nGEOMETRY_COLUMNS=vrkGISLayerSQL", false},
      {TKind::Store2, "vrkGISPixelStore2", "\\nvrkGISPixelStore2=VICTIM_GEO\\nNAME=UID", false},
      {TKind::Store2, "vrkGISPixelStore2", "\\nvrkGISPixelStore2=OGV_FEA", false},
      {TKind::Geomedia, "GFeatures", "\\nGFeatures=TEXTS_FEA\\nFeatureName=UID", true},
  };
  for (const TCase& c : cases) {
    if (db.Pg && c.SqliteOnly) continue;
    for (const bool create : {true, false}) {
      SCOPED_TRACE(c.Lines + (create ? " (made)" : " (opened)"));
      const char* name = c.Kind == TKind::Store2 ? "NEWS" : create ? "NEWL" : "VICTIM";
      const std::string message = RefusalOf(db, c.Kind, db.Config(c.Kind, name, c.Lines), create);
      EXPECT_NE(message.find(std::string("(key ") + c.Key + ")"), std::string::npos) << message;
      EXPECT_EQ(sktest::DatabaseDump(db.Connection), before);
    }
  }
  EXPECT_EQ(ReadBack(db, TKind::Native, "VICTIM"), "g1_0;g1_1;g1_2;");
  EXPECT_EQ(ReadBack(db, TKind::OgisBlob, "OGV"), "g1_0;g1_1;g1_2;");
  // A catalogue of its own, new or made already, serves.
  const std::string own = db.Config(TKind::Native, "MINE", "\\nvrkGISLayerSQL=MYCAT");
  for (int generation : {6, 7}) {
    auto source = Points(2, generation);
    SqlStorageLayer("Native", own)->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  auto mine = SqlStorageLayer("Native", own);
  mine->Open();
  int n = 0;
  for (mine->MoveFirst(GisWholeWorldExtent()); !mine->Eof(); mine->MoveNext()) {
    EXPECT_EQ(mine->GetCurrentShape()->GetField("TAG").AsString().substr(0, 3), "g7_");
    ++n;
  }
  EXPECT_EQ(n, 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, RenamedCatalogueTest,
                         ::testing::Combine(::testing::Values("sqlite", "postgres"), ::testing::Values(TKind::Native)),
                         [](const auto& info) { return std::string(std::get<0>(info.param)); });

} // namespace tableowners_test
