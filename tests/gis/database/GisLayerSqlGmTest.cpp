// GeoMedia warehouse layers on SQLite files: the metadata tables and rows of
// both namings, feature classes with GDO geometry read back as written,
// keys, editing and saving, fields and their metadata, refusals (dialects,
// PostgreSQL, missing metadata, bad geometry) and the factory row.
#include "gis/database/GisLayerSqlGm.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisResource.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisSharedConnections.h"
#include "gis/database/GisSqlRetry.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/database/SqlLayerTestFields.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace gmlayer_test {

/// `count` shapes of one type with a number, a text, a float and a boolean.
std::unique_ptr<TGIS_LayerVector> MakeGmSource(int count, TGIS_ShapeType type) {
  // Shape i sits at x = 100 + 3.25 i and y = -50 + 1.5 i, and its UID is i + 1, so the values can
  // be traced back: UID 3 has NUM 6, LABEL s2 and VAL 1.0, and UID 6 has NUM 15.
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("NUM", gisFieldTypeNumber, 5, 0);
  source->AddField("LABEL", gisFieldTypeString, 20, 0);
  source->AddField("VAL", gisFieldTypeFloat, 20, 6);
  source->AddField("FLAG", gisFieldTypeBoolean, 1, 0);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape* s = source->CreateShape(type);
    s->Lock(2);
    const double x = 100.0 + i * 3.25, y = -50.0 + i * 1.5;
    switch (type) {
    case gisShapeTypePoint:
      s->AddPoint({x, y});
      break;
    case gisShapeTypeArc:
      s->AddPart();
      for (int k = 0; k < 4; ++k) s->AddPoint({x + k, y + (k % 2) * 0.5});
      break;
    // Any type other than point or arc, the polygon included, gets one closed ring of four
    // vertices, the last repeating the first.
    default:
      s->AddPart();
      for (TGIS_Point q : {TGIS_Point{x, y}, TGIS_Point{x, y + 2}, TGIS_Point{x + 2, y + 2},
                           TGIS_Point{x, y}})
        s->AddPoint(q);
    }
    s->Unlock();
    s->SetField("NUM", i * 3);
    // Only shape index 1 gets a label of escaped multi-byte characters; every other shape gets the
    // plain text s followed by its index.
    s->SetField("LABEL", i == 1 ? std::string("\xC5\x81\xC3\xB3\x64\xC5\xBA") : "s" + IntToStr(i));
    s->SetField("VAL", 0.5 * i);
    // FLAG is true for even i, so UID 1 holds true and UID 2 holds false (the stored 1 and 0
    // checked later).
    s->SetField("FLAG", i % 2 == 0);
  }
  return source;
}

// Gathers the vertices of every part into one flat list, so two shapes compare by their points in
// order and not by where the parts break.
std::vector<TGIS_Point> GmPoints(TGIS_Shape& s) {
  std::vector<TGIS_Point> out;
  for (int p = 0; p < s.GetNumParts(); ++p)
    for (int k = 0; k < s.GetPartSize(p); ++k) out.push_back(s.GetPoint(p, k));
  return out;
}

class GmLayerTest : public ::testing::Test {
protected:
  // SK_SHARE_DIR must be set, and its value replaces CommonFilesDir for the whole process; the
  // retry pause is made a no-op so the injected failures below are retried without waiting.
  void SetUp() override {
    const char* share = std::getenv("SK_SHARE_DIR");
    ASSERT_NE(share, nullptr);
    ::setenv("CommonFilesDir", share, 1);
    SK_MAKE_TEST_ENGINE(engine_, "sqlite");
    GisSetSqlRetryPause([](int) {});
  }
  // Passing nullptr puts back the default retry pause, so later tests wait as usual.
  void TearDown() override { GisSetSqlRetryPause(nullptr); }

  // The text in extra goes after the ADO key, so it must open with the same escaped newline
  // separator, as every call below writes it.
  std::string Config(const std::string& layer = "ROADS", const std::string& extra = "") const {
    return "Storage=Geomedia\\nLayer=" + layer + "\\nDialect=MSJET\\nADO=" + engine_.ConnectionString + extra;
  }
  // The name roads set here is the prefix of the layer's own error texts, as the refusal without
  // an ADO key shows.
  std::unique_ptr<TGIS_LayerSqlGmAdo> NewLayer(const std::string& config) {
    auto l = std::make_unique<TGIS_LayerSqlGmAdo>();
    l->SetPath(config);
    l->SetName("roads");
    return l;
  }
  std::unique_ptr<TGIS_LayerSqlGmAdo> Opened(const std::string& config) {
    auto l = NewLayer(config);
    l->Open();
    return l;
  }
  void Import(TGIS_LayerVector& source, const std::string& config, TGIS_ShapeType type) {
    NewLayer(config)->ImportLayer(&source, GisWholeWorldExtent(), type, "", false);
  }
  // Each call opens a connection of its own, so it reads what is stored and not what a layer still
  // holds; it gives -1 for no row or a NULL value.
  std::int64_t Scalar(const std::string& sql) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open(sql, c);
    return rs.Eof() || rs.Fields()[0].Value().IsNull() ? -1 : rs.Fields()[0].Value().AsInt64();
  }
  std::string Text(const std::string& sql) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open(sql, c);
    return rs.Eof() || rs.Fields()[0].Value().IsNull() ? "<none>" : rs.Fields()[0].Value().AsString();
  }
  void Exec(const std::string& sql) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute(sql);
  }
  std::set<std::string> Columns(const std::string& table) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open("SELECT name FROM pragma_table_info('" + table + "')", c);
    std::set<std::string> out;
    for (; !rs.Eof(); rs.MoveNext()) out.insert(rs.Fields()[0].Value().AsString());
    return out;
  }
  /// The message of what `f` raises ('' when nothing).
  template <class F> static std::string Raised(F&& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  sktest::TTestEngine engine_;
};

// ---- metadata -------------------------------------------------------------------------------

struct TGmNamingCase {
  // Name labels the case, Version is written into the configuration, and the three sets are the
  // exact column names that naming gives to FieldLookup, AttributeProperties and GFeatures.
  const char* Name;
  const char* Version;
  std::set<std::string> FieldLookup, AttributeProperties, GFeatures;
};

class GmNamingTest : public GmLayerTest, public ::testing::WithParamInterface<TGmNamingCase> {};

TEST_P(GmNamingTest, TheFirstClassMakesTheMetadataAndTheSecondAddsOnlyItsRows) {
  const TGmNamingCase& c = GetParam();
  const std::string version = std::string("\\nVersion=") + c.Version;
  auto source = MakeGmSource(3, gisShapeTypePolygon);
  Import(*source, Config("ROADS", version), gisShapeTypePolygon);

  std::set<std::string> tables;
  {
    data::Connection conn;
    conn.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open("SELECT name FROM sqlite_master WHERE type='table'", conn);
    for (; !rs.Eof(); rs.MoveNext()) tables.insert(rs.Fields()[0].Value().AsString());
  }
  // The exact set: nine metadata tables plus the class table ROADS and nothing else.
  EXPECT_EQ(tables, (std::set<std::string>{"GFeatures", "GeometryProperties", "AttributeProperties",
                                           "FieldLookup", "GCoordSystem", "GAliasTable", "ModificationLog",
                                           "ModifiedTables", "GSQLOperatorTable", "ROADS"}));
  EXPECT_EQ(Columns("FieldLookup"), c.FieldLookup);
  EXPECT_EQ(Columns("AttributeProperties"), c.AttributeProperties);
  EXPECT_EQ(Columns("GFeatures"), c.GFeatures);
  // The coordinate system table has 118 columns, the same count as the 118 values of the default
  // row that the SQL Server text holds.
  EXPECT_EQ(Columns("GCoordSystem").size(), 118u);
  // Three columns of the storage's own (key, geometry, spatial key) plus the source's four
  // attributes: 7, which is the count of FieldLookup rows checked below.
  EXPECT_EQ(Columns("ROADS"), (std::set<std::string>{"GDO_ID", "GEOMETRY", "GEOMETRY_SK", "NUM", "LABEL",
                                                      "VAL", "FLAG"}));

  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GAliasTable"), 9);
  EXPECT_EQ(Text("SELECT TableName FROM GAliasTable WHERE TableType='INGRSQLOperatorsTable'"),
            "GSQLOperatorTable");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GSQLOperatorTable"), 20);
  EXPECT_EQ(Text("SELECT Description FROM GSQLOperatorTable WHERE Operator='AVG'"),
            "Finds the average of a column's values.");
  EXPECT_EQ(Text("SELECT OperatorClass FROM GSQLOperatorTable WHERE Operator='||'"), "gdbArithmetic");
  EXPECT_EQ(Text("SELECT Operator FROM GSQLOperatorTable WHERE rowid=20"), "TRUE");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GCoordSystem"), 1);
  EXPECT_EQ(Scalar("SELECT Ellipsoid FROM GCoordSystem"), 21);
  EXPECT_EQ(Text("SELECT Description FROM GCoordSystem"), "Default");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GCoordSystem WHERE AverageUndulation IS NULL AND Stor2CompMatrix16=1 "
                   "AND Stor2CompMatrix2=0"),
            1);

  // The class: key, geometry and spatial key, then one row per attribute.
  const std::string table = c.FieldLookup.count("Table") ? "[Table]" : "FeatureName";
  const std::string field = c.FieldLookup.count("Field") ? "Field" : "FieldName";
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FieldLookup WHERE " + table + "='ROADS'"), 7);
  const std::string key = c.AttributeProperties.count("Key") ? "[Key]" : "IsKeyField";
  // The key field's flag is expected to read -1 for GDO_ID.
  EXPECT_EQ(Scalar("SELECT a." + key + " FROM AttributeProperties a, FieldLookup f WHERE f.IndexID=a.IndexID "
                   "AND f." + field + "='GDO_ID'"),
            -1);
  // A polygon class has geometry type 2, the same code the per-type test expects from GFeatures
  // for polygons.
  EXPECT_EQ(Scalar("SELECT g.GeometryType FROM GeometryProperties g, FieldLookup f WHERE f.IndexID=g.IndexID "
                   "AND f." + field + "='GEOMETRY'"),
            2);
  EXPECT_EQ(Text("SELECT g.GCoordSystemGUID FROM GeometryProperties g"),
            TGIS_LayerSqlGmAbstract::DefaultCsGuid);
  const std::string type = c.AttributeProperties.count("Type") ? "[Type]" : "FieldType";
  EXPECT_EQ(Scalar("SELECT a." + type + " FROM AttributeProperties a, FieldLookup f WHERE f.IndexID=a.IndexID "
                   "AND f." + field + "='VAL'"),
            7);
  EXPECT_EQ(Scalar("SELECT a." + type + " FROM AttributeProperties a, FieldLookup f WHERE f.IndexID=a.IndexID "
                   "AND f." + field + "='GEOMETRY_SK'"),
            10);
  EXPECT_EQ(Scalar("SELECT GeometryType FROM GFeatures"), 2);

  // A second class adds its own rows and no fixed ones.
  auto points = MakeGmSource(2, gisShapeTypePoint);
  // A point class of two shapes in the same warehouse with the same naming.
  Import(*points, Config("WELLS", version), gisShapeTypePoint);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GAliasTable"), 9);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GSQLOperatorTable"), 20);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GCoordSystem"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GFeatures"), 2);
  // Two classes of seven columns each: 14 rows.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FieldLookup"), 14);

  auto wells = Opened(Config("WELLS", version));
  // Only the Old version gives the old naming.
  EXPECT_EQ(wells->IsNewNaming(), std::string(c.Version) != "Old");
  EXPECT_EQ(wells->GetDefaultShapeType(), gisShapeTypePoint);
  EXPECT_EQ(wells->SupportedShapes(), GisShapeTypeBit(gisShapeTypePoint));
  EXPECT_EQ(wells->InfoText(), "GeoMedia Access Warehouse (VRKLS)");

  // The other Version opens the same warehouse (the naming is switched).
  auto other = Opened(Config("WELLS", std::string("\\nVersion=") +
                                          (std::string(c.Version) == "Old" ? "New" : "Old")));
  EXPECT_EQ(other->IsNewNaming(), std::string(c.Version) != "Old");
  int n = 0;
  // The two wells are read through the switched configuration just the same.
  for (other->MoveFirst(GisWholeWorldExtent()); !other->Eof(); other->MoveNext()) ++n;
  EXPECT_EQ(n, 2);

  // Dropping the class removes its rows and its table; the shared rows stay.
  wells.reset();
  // Both open layers on WELLS are released before the class is dropped.
  other.reset();
  {
    // DropTables runs on a connected layer that was never opened.
    auto drop = NewLayer(Config("WELLS", version));
    drop->Connect();
    drop->DropTables();
    drop->Disconnect();
  }
  // After the drop only the ROADS rows remain: 7 in FieldLookup, 1 in GeometryProperties for its
  // one geometry column, and 6 in AttributeProperties (its 7 fields less the geometry, which has
  // its row in GeometryProperties instead).
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FieldLookup"), 7);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GeometryProperties"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM AttributeProperties"), 6);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GFeatures"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name='WELLS'"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GCoordSystem"), 1);
}

// Both namings run the same test; the old one uses the shorter column names Table, Field, Key,
// Type and so on.
INSTANTIATE_TEST_SUITE_P(
    Namings, GmNamingTest,
    ::testing::Values(
        TGmNamingCase{"New", "New",
                      {"IndexID", "FeatureName", "FieldName"},
                      {"IndexID", "IsKeyField", "FieldDescription", "FieldFormat", "FieldType",
                       "IsFieldDisplayable", "FieldPrecision"},
                      {"FeatureName", "GeometryType", "PrimaryGeometryFieldName", "FeatureDescription"}},
        TGmNamingCase{"Old", "Old",
                      {"IndexID", "Table", "Field"},
                      {"IndexID", "Key", "Description", "Format", "Type", "Displayable", "Precision"},
                      {"Name", "GeometryType", "PrimaryGeometryFieldName", "Description"}}),
    [](const ::testing::TestParamInfo<TGmNamingCase>& i) { return std::string(i.param.Name); });

// ---- feature classes ------------------------------------------------------------------------

TEST_F(GmLayerTest, ClassesOfEveryTypeReadBackAsTheirSource) {
  // Each shape type with the geometry code GFeatures is expected to hold for it; the class is
  // named C followed by that code, such as C10 for points.
  const struct {
    TGIS_ShapeType Type;
    int Code;
  } cases[] = {{gisShapeTypePoint, 10}, {gisShapeTypeArc, 1}, {gisShapeTypePolygon, 2}};
  for (const auto& c : cases) {
    const std::string name = "C" + IntToStr(c.Code);
    auto source = MakeGmSource(25, c.Type);
    Import(*source, Config(name), c.Type);
    EXPECT_EQ(Scalar("SELECT GeometryType FROM GFeatures WHERE FeatureName='" + name + "'"), c.Code);
    auto layer = Opened(Config(name));
    EXPECT_EQ(layer->GetDefaultShapeType(), c.Type);
    int seen = 0;
    source->MoveFirst(GisWholeWorldExtent());
    // The source is walked in step with the layer, which relies on both giving their shapes in UID
    // order.
    for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext(), source->MoveNext()) {
      TGIS_Shape* a = layer->GetCurrentShape();
      TGIS_Shape* b = source->GetCurrentShape();
      // UIDs run 1 to 25 without gaps, one per source shape.
      ASSERT_EQ(a->Uid(), ++seen);
      ASSERT_EQ(a->ShapeType(), c.Type);
      EXPECT_EQ(GmPoints(*a).size(), GmPoints(*b).size());
      const auto pa = GmPoints(*a), pb = GmPoints(*b);
      for (std::size_t k = 0; k < pa.size() && k < pb.size(); ++k) {
        // The coordinates must come back exactly, not just close.
        EXPECT_EQ(pa[k].X, pb[k].X);
        EXPECT_EQ(pa[k].Y, pb[k].Y);
      }
      EXPECT_EQ(a->GetField("NUM").AsInteger(), b->GetField("NUM").AsInteger());
      EXPECT_EQ(a->GetField("LABEL").AsString(), b->GetField("LABEL").AsString());
      EXPECT_EQ(a->GetField("VAL").AsDouble(), b->GetField("VAL").AsDouble());
    }
    EXPECT_EQ(seen, 25) << name;
    // Booleans are stored as "1" and "0".
    EXPECT_EQ(Text("SELECT CAST(FLAG AS TEXT) FROM " + name + " WHERE GDO_ID=1"), "1");
    EXPECT_EQ(Text("SELECT CAST(FLAG AS TEXT) FROM " + name + " WHERE GDO_ID=2"), "0");
    // The key and geometry columns are protected fields.
    for (const char* hidden : {"GDO_ID", "GEOMETRY_SK"}) {
      // Both the key and the spatial key column are reported as UID, read-only and hidden fields.
      const TGIS_FieldInfo* f = layer->GetFieldInfo(layer->FindFieldIndex(hidden));
      ASSERT_NE(f, nullptr) << hidden;
      EXPECT_TRUE(f->IsUID && f->ReadOnly && f->Hidden) << hidden;
    }
  }
}

TEST_F(GmLayerTest, TheCursorSendsNoWindowToAnAccessWarehouseAndFiltersTheRows) {
  auto source = MakeGmSource(30, gisShapeTypePoint);
  Import(*source, Config(), gisShapeTypePoint);
  auto layer = Opened(Config());
  std::vector<std::string> log;
  // Every statement the layer's connection runs is logged, and the scope guard puts back empty
  // hooks whatever the test's outcome.
  layer->Connection()->Hooks().StatementLog = [&](const std::string& s) { log.push_back(s); };
  auto reset = ScopeExit([&] { layer->Connection()->Hooks() = data::TDataHooks(); });
  // Points 0..29 at x = 100 + 3.25 i: the window holds i = 2..5.
  const TGIS_Extent window{106, -100, 117, 100};
  std::set<int> got;
  for (layer->MoveFirst(window); !layer->Eof(); layer->MoveNext()) got.insert(layer->GetCurrentShape()->Uid());
  // Without a viewer a vector layer's cursor hands out every row it reads.
  for (int uid : {3, 4, 5, 6}) EXPECT_EQ(got.count(uid), 1u) << uid;
  ASSERT_FALSE(log.empty());
  // The first statement carries no extent condition at all, just the ordering by key.
  EXPECT_EQ(log[0], "SELECT * FROM ROADS GEO ORDER BY GEO.[GDO_ID]");

  log.clear();
  // The GIS_UID filter turns into a condition on GDO_ID in the statement the warehouse gets.
  layer->MoveFirst(GisWholeWorldExtent(), "GIS_UID=10");
  ASSERT_FALSE(layer->Eof());
  EXPECT_EQ(layer->GetCurrentShape()->Uid(), 10);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "SELECT * FROM ROADS GEO WHERE (GEO.GDO_ID=10) ORDER BY GEO.GDO_ID");
  // The filter matched a single row, so the cursor ends after it.
  layer->MoveNext();
  EXPECT_TRUE(layer->Eof());

  log.clear();
  TGIS_Shape* s = layer->GetShape(20);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Uid(), 20);
  ASSERT_EQ(log.size(), 1u);
  // Out of sequence: the shape's own key only; the next key goes on in
  // sequence with a window of two.
  EXPECT_NE(log[0].find("(GEO.GDO_ID>=20) and (GEO.GDO_ID<=20)"), std::string::npos) << log[0];
  // The next key in sequence reads a window of two keys, 21 and 22, in one statement.
  log.clear();
  ASSERT_NE(layer->GetShape(21), nullptr);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("(GEO.GDO_ID>=21) and (GEO.GDO_ID<=22)"), std::string::npos) << log[0];
}

TEST_F(GmLayerTest, KeysFollowTheGreatestStoredKeyPlusOne) {
  // An empty class: the first new shape gets key 1.
  auto empty = MakeGmSource(0, gisShapeTypePoint);
  // A source of no shapes still makes the class and its metadata.
  Import(*empty, Config("EMPTY"), gisShapeTypePoint);
  auto e = Opened(Config("EMPTY"));
  // With no rows the stored last UID is 0, and the first new shape gets 1.
  EXPECT_EQ(e->GetStoredLastUid(), 0);
  TGIS_Shape* first = e->CreateShape(gisShapeTypePoint);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Uid(), 1);

  // Keys 1 to 5: the stored last UID is 6, and the next new shape gets 7.
  auto source = MakeGmSource(5, gisShapeTypePoint);
  Import(*source, Config(), gisShapeTypePoint);
  auto layer = Opened(Config());
  EXPECT_EQ(layer->GetStoredLastUid(), 6);
  TGIS_Shape* n = layer->CreateShape(gisShapeTypePoint);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Uid(), 7);
  // Reserved at once: a row with the key alone, which the cursor passes over.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS WHERE GDO_ID=7 AND GEOMETRY IS NULL"), 1);
  n->Lock(2);
  n->AddPoint({1.5, 2.5});
  n->Unlock();
  n->SetField("LABEL", "new");
  n->SetField("FLAG", true);
  layer->SaveData();
  // Five imported rows plus the reserved row, now filled in: 6, so the save updated the reserved
  // row and added no second one.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS"), 6);
  EXPECT_EQ(Text("SELECT LABEL FROM ROADS WHERE GDO_ID=7"), "new");
}

TEST_F(GmLayerTest, EditsAreSavedAndASaveThatFailedHalfWayIsRedone) {
  auto source = MakeGmSource(40, gisShapeTypePolygon);
  Import(*source, Config(), gisShapeTypePolygon);
  auto layer = Opened(Config());
  // Shape 5's geometry is replaced by a new ring whose third vertex has X = 9.
  TGIS_Shape* p = layer->GetShape(5)->MakeEditable();
  p->Lock(2);
  p->Reset();
  p->AddPart();
  for (TGIS_Point q : {TGIS_Point{0, 0}, TGIS_Point{0, 9}, TGIS_Point{9, 9}, TGIS_Point{0, 0}}) p->AddPoint(q);
  p->Unlock();
  layer->GetShape(6)->MakeEditable()->SetField("LABEL", "changed");
  layer->DeleteShape(7);
  // Twenty-one updates of NUM, for UIDs 10 to 30, so the save runs more updates than the five
  // needed to reach the failure.
  for (int uid = 10; uid <= 30; ++uid) layer->GetShape(uid)->MakeEditable()->SetField("NUM", 1000 + uid);
  // Held here, the shared connection outlives the layer's reconnecting.
  data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
  auto release = ScopeExit([&] { GisSharedConnections().Release(c); });
  // The fifth row update fails: the connection is lost there.
  int updates = 0;
  c->Hooks().StatementLog = [&](const std::string& sql) {
    // When the fifth UPDATE ROADS statement is logged, FailAt is set to the connection's statement
    // count at that moment, with a lost connection as the failure.
    if (sql.rfind("UPDATE ROADS", 0) == 0 && ++updates == 5) c->Hooks().FailAt = c->StatementCount();
  };
  c->Hooks().FailKind = data::TInjectedFailure::ConnectionLost;
  EXPECT_THROW(layer->SaveData(), data::EDataConnectionLost);
  // The hooks are emptied before the second save, so it runs without the failure.
  c->Hooks() = data::TDataHooks();
  EXPECT_EQ(updates, 5);
  // The failed save leaves the layer modified, so the second save writes every edit again.
  EXPECT_TRUE(layer->IsModified());
  layer->SaveData();
  EXPECT_FALSE(layer->IsModified());

  // Forty imported rows less shape 7, which was deleted: 39.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS"), 39);
  auto back = Opened(Config());
  TGIS_Shape* q = back->GetShape(5);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GetPoint(0, 2).X, 9.0);
  EXPECT_EQ(back->GetShape(6)->GetField("LABEL").AsString(), "changed");
  // Only LABEL of shape 6 was edited, so NUM keeps its imported value 15 (i = 5, times 3).
  EXPECT_EQ(back->GetShape(6)->GetField("NUM").AsInteger(), 15);
  EXPECT_EQ(back->GetShape(7), nullptr);
  for (int uid = 10; uid <= 30; ++uid) EXPECT_EQ(back->GetShape(uid)->GetField("NUM").AsInteger(), 1000 + uid);
}

// A save reads back the stored values an edit left alone. A read through a
// lost connection fails the save, a failed read statement is tried again:
// never is a Null written over a stored value.
TEST_F(GmLayerTest, AFailedValueReadNeverWritesNullOverAStoredValue) {
  auto source = MakeGmSource(5, gisShapeTypePoint);
  Import(*source, Config(), gisShapeTypePoint);
  struct Case {
    data::TInjectedFailure Kind;
    bool Raises;
    int Num;
  };
  // A lost connection is expected to end the save with an exception, while a generic failure is
  // expected to be tried again within the same save; each case writes its own NUM so the two stay
  // apart.
  for (const Case k : {Case{data::TInjectedFailure::ConnectionLost, true, 7001},
                       Case{data::TInjectedFailure::Generic, false, 7002}}) {
    SCOPED_TRACE(k.Num);
    auto layer = Opened(Config());
    layer->GetShape(3)->MakeEditable()->SetField("NUM", k.Num);
    data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
    auto release = ScopeExit([&] { GisSharedConnections().Release(c); });
    int reads = 0;
    c->Hooks().FailKind = k.Kind;
    c->Hooks().StatementLog = [&](const std::string& sql) {
      // The read of shape 3's stored row (not the updatable row).
      if (sql.rfind("SELECT * FROM ROADS ", 0) == 0 && sql.find("GDO_ID=3)") != std::string::npos && ++reads == 1)
        c->Hooks().FailAt = c->StatementCount();
    };
    if (k.Raises) {
      EXPECT_THROW(layer->SaveData(), data::EDataConnectionLost);
      EXPECT_TRUE(layer->IsModified());
      // After the failed save, the stored LABEL of shape 3 is still its imported s2, not NULL.
      EXPECT_EQ(Text("SELECT LABEL FROM ROADS WHERE GDO_ID=3"), "s2");
      c->Hooks() = data::TDataHooks();
      layer->SaveData();
    } else {
      layer->SaveData();
      // The generic failure made the read run at least twice within the one save.
      EXPECT_GE(reads, 2) << "the failed read is tried again";
    }
    c->Hooks() = data::TDataHooks();
    EXPECT_FALSE(layer->IsModified());
    auto back = Opened(Config());
    TGIS_Shape* s = back->GetShape(3);
    ASSERT_NE(s, nullptr);
    // The new NUM is stored, while LABEL (s2) and VAL (1.0, that is 0.5 times 2) keep their stored
    // values.
    EXPECT_EQ(s->GetField("NUM").AsInteger(), k.Num);
    EXPECT_EQ(s->GetField("LABEL").AsString(), "s2");
    EXPECT_DOUBLE_EQ(s->GetField("VAL").AsDouble(), 1.0);
  }
}

TEST_F(GmLayerTest, FieldsAddedAndDroppedKeepTheirMetadataRows) {
  auto source = MakeGmSource(4, gisShapeTypePoint);
  Import(*source, Config(), gisShapeTypePoint);
  auto layer = Opened(Config());
  // A width of 8 is above 6 digits and a width of 6 is not, which splits the two number fields
  // into different column types below.
  layer->AddField("WIDE", gisFieldTypeNumber, 8, 0);
  layer->AddField("NARROW", gisFieldTypeNumber, 6, 0);
  layer->AddField("SEEN", gisFieldTypeDate, 8, 0);
  layer->DeleteField("LABEL");
  layer->GetShape(1)->MakeEditable()->SetField("WIDE", 12345678);
  layer->SaveData();

  data::Connection conn;
  conn.Open(engine_.ConnectionString);
  data::Recordset rs;
  rs.Open("SELECT name, type FROM pragma_table_info('ROADS')", conn);
  std::map<std::string, std::string> types;
  for (; !rs.Eof(); rs.MoveNext()) types[rs.Fields()[0].Value().AsString()] = rs.Fields()[1].Value().AsString();
  // Wider than 6 digits: the big integer column (the Jet dialect's DOUBLE).
  EXPECT_EQ(types["WIDE"], "DOUBLE");
  EXPECT_EQ(types["NARROW"], "INTEGER");
  EXPECT_EQ(types["SEEN"], "DATE");
  // The 8-digit value comes back whole through the wider column.
  EXPECT_EQ(Scalar("SELECT WIDE FROM ROADS WHERE GDO_ID=1"), 12345678);
  EXPECT_EQ(Text("SELECT a.FieldFormat FROM AttributeProperties a, FieldLookup f WHERE f.IndexID=a.IndexID "
                 "AND f.FieldName='SEEN'"),
            "Date");
  // The new field's displayable flag reads -1, like the key flag of GDO_ID.
  EXPECT_EQ(Scalar("SELECT a.IsFieldDisplayable FROM AttributeProperties a, FieldLookup f WHERE "
                   "f.IndexID=a.IndexID AND f.FieldName='NARROW'"),
            -1);
  // LABEL's rows are gone (its column may stay: SQLite keeps some columns).
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FieldLookup WHERE FieldName='LABEL'"), 0);
  // No AttributeProperties row is left without its FieldLookup row once LABEL is deleted.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM AttributeProperties a WHERE a.IndexID NOT IN (SELECT IndexID FROM "
                   "FieldLookup)"),
            0);
}

// Fields named like SQL keywords: the warehouse's bracketed ADD makes the
// columns under those names, and every row written names them safely.
TEST_F(GmLayerTest, FieldsNamedLikeKeywordsAreWrittenAndSaved) {
  TGIS_LayerVector source;
  source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  // Three string fields named after SQL keywords, each value being the name followed by the shape
  // index.
  for (const char* name : {"WHEN", "ORDER", "GROUP"}) source.AddField(name, gisFieldTypeString, 12, 0);
  for (int i = 0; i < 3; ++i) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({i * 1.0, i * 2.0});
    s->Unlock();
    for (const char* name : {"WHEN", "ORDER", "GROUP"}) s->SetField(name, std::string(name) + IntToStr(i));
  }
  Import(source, Config(), gisShapeTypePoint);
  // The column keeps the keyword name itself, with no change to it.
  EXPECT_EQ(Columns("ROADS").count("ORDER"), 1u);
  {
    auto layer = Opened(Config());
    TGIS_Shape* s = layer->GetShape(2)->MakeEditable();
    s->SetField("ORDER", "first");
    s->SetField("WHEN", "now");
    layer->SaveData();
  }
  auto back = Opened(Config());
  // Each shape's texts are joined in field order, each followed by a slash; shape 2 (i = 1) keeps
  // GROUP1, the one field not edited.
  EXPECT_EQ(sqltest_support::SqlFieldTexts(*back, {"WHEN", "ORDER", "GROUP"}),
            (std::map<int, std::string>{{1, "WHEN0/ORDER0/GROUP0/"}, {2, "now/first/GROUP1/"},
                                        {3, "WHEN2/ORDER2/GROUP2/"}}));
}

// An import of one shape type from a mixed source writes that type only.
TEST_F(GmLayerTest, AnImportOfOneTypeWritesThatTypeOnly) {
  // Four arcs (UIDs 1 to 4, NUM 0, 3, 6, 9) followed by three points with NUM 900 to 902.
  auto source = MakeGmSource(4, gisShapeTypeArc);
  for (int i = 0; i < 3; ++i) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({-1.0 * i, 1.0 * i});
    s->Unlock();
    s->SetField("NUM", 900 + i);
  }
  Import(*source, Config(), gisShapeTypeArc);
  // Only the four arcs are written, and the class gets the arc code 1.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS"), 4);
  EXPECT_EQ(Scalar("SELECT GeometryType FROM GFeatures WHERE FeatureName='ROADS'"), 1);
  auto layer = Opened(Config());
  std::vector<std::int64_t> nums;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) {
    EXPECT_EQ(layer->GetCurrentShape()->ShapeType(), gisShapeTypeArc);
    nums.push_back(layer->GetCurrentShape()->GetField("NUM").AsInt64());
  }
  EXPECT_EQ(nums, (std::vector<std::int64_t>{0, 3, 6, 9}));
}

// A read-only class reads as usual; saving, importing, building, field
// changes and new shapes leave the warehouse as it was, and the edits stay
// in memory.
TEST_F(GmLayerTest, AReadOnlyClassWritesNothing) {
  auto source = MakeGmSource(4, gisShapeTypeArc);
  Import(*source, Config(), gisShapeTypeArc);
  // The whole database is dumped before anything runs with ReadOnly, so any write by any step
  // below shows in the final comparison.
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  const std::string readOnly = Config("ROADS", "\\nReadOnly=TRUE");
  auto layer = Opened(readOnly);
  EXPECT_TRUE(layer->IsReadOnly());
  // A read-only class does not report its own file.
  EXPECT_EQ(layer->Capabilities() & GIS_CAPABILITY_OWN_FILE, 0);
  int n = 0;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++n;
  EXPECT_EQ(n, 4);
  layer->GetShape(2)->MakeEditable()->SetField("LABEL", "edited");
  layer->DeleteShape(3);
  // A read-only class gives -1 for a new UID, and creating a shape raises an error whose text
  // mentions read-only.
  EXPECT_EQ(layer->GetNewUid(), -1);
  EXPECT_NE(Raised([&] { layer->CreateShape(gisShapeTypeArc); }).find("read-only"), std::string::npos);
  layer->AddField("EXTRA", gisFieldTypeNumber, 5, 0);
  layer->SaveData();
  // The save wrote nothing, so the edits are still pending and still visible in memory.
  EXPECT_TRUE(layer->IsModified());
  EXPECT_EQ(layer->GetShape(2)->GetField("LABEL").AsString(), "edited");
  // Importing through the open read-only layer, building through it, importing through a fresh
  // read-only layer and building a new class LAKES with ReadOnly=1 are all expected to leave the
  // dump unchanged.
  layer->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeArc, "", false);
  layer->Build(readOnly, GisWholeWorldExtent(), gisShapeTypePolygon);
  NewLayer(readOnly)->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeArc, "", false);
  NewLayer(Config("LAKES", "\\nReadOnly=1"))->Build(Config("LAKES", "\\nReadOnly=1"), GisWholeWorldExtent(),
                                                    gisShapeTypePolygon);
  EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before);
}

TEST_F(GmLayerTest, AKeyColumnNamedByTheMetadataIsUsedEverywhere) {
  auto source = MakeGmSource(6, gisShapeTypeArc);
  Import(*source, Config(), gisShapeTypeArc);
  // The key column is renamed both in the class table and in FieldLookup, so only the metadata
  // tells the layer its name.
  Exec("ALTER TABLE ROADS RENAME COLUMN GDO_ID TO FID");
  Exec("UPDATE FieldLookup SET FieldName='FID' WHERE FieldName='GDO_ID'");
  auto layer = Opened(Config());
  EXPECT_EQ(layer->UidColumn(false), "FID");
  EXPECT_EQ(layer->Command(25), "SELECT MAX([FID]) AS LASTUID FROM %s");
  EXPECT_NE(layer->Command(19).find("[FID] INTEGER NOT NULL"), std::string::npos) << layer->Command(19);
  int n = 0;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++n;
  EXPECT_EQ(n, 6);
  // UID 4 is i = 3, so NUM is 9, read back through the renamed key.
  EXPECT_EQ(layer->GetShape(4)->GetField("NUM").AsInteger(), 9);
}

TEST_F(GmLayerTest, SqlServerTextsAndDialects) {
  // SQL Server warehouses keep their texts (there is no such server here).
  auto layer = NewLayer("Storage=Geomedia\\nLayer=ROADS\\nDialect=mssql\\nADO=" + engine_.ConnectionString);
  layer->Connect();
  EXPECT_TRUE(layer->IsSqlServer());
  EXPECT_EQ(layer->Command(14),
            "CREATE TABLE %s ( [GDO_ID] INTEGER IDENTITY(1,1) NOT NULL, [GEOMETRY_XLO] DOUBLE PRECISION NULL, "
            "[GEOMETRY_YLO] DOUBLE PRECISION NULL, [GEOMETRY_XHI] DOUBLE PRECISION NULL, [GEOMETRY_YHI] DOUBLE "
            "PRECISION NULL, [GEOMETRY] IMAGE NULL, CONSTRAINT PK_%s PRIMARY KEY ([GDO_ID]) )");
  EXPECT_EQ(layer->Command(60),
            "SET IDENTITY_INSERT %s ON INSERT INTO %s ( GDO_ID ) VALUES ( %d ) SET IDENTITY_INSERT %s OFF");
  EXPECT_EQ(layer->Command(59), "INSERT INTO [GFieldMapping] ([TABLE_NAME],[COLUMN_NAME],[DATA_TYPE],  "
                                "[DATA_SUBTYPE],[CSGUID],[AUTOINCREMENT]) VALUES('%s','%s',%s,%s,%s,%s)");
  EXPECT_EQ(layer->Command(103), "GDO_ID\r\nGEOMETRY_XLO\r\nGEOMETRY_YLO\r\nGEOMETRY_XHI\r\nGEOMETRY_YHI\r\nGEOMETRY");
  EXPECT_EQ(layer->Command(100), "");
  // The default coordinate system: 118 values.
  const std::string cs = layer->Command(58);
  // 117 commas separate 118 values, matching the column count of GCoordSystem.
  EXPECT_EQ(std::count(cs.begin(), cs.end(), ','), 117);
  EXPECT_EQ(cs.substr(cs.size() - 10), "NULL,NULL)");
  layer->Disconnect();

  // The Jet texts on SQLite: COUNTER is SQLite's self-numbered INTEGER key.
  auto jet = NewLayer(Config());
  // Under the Jet dialect, the create text declares the key as INTEGER, and SQLite numbers such a
  // primary key itself.
  jet->Connect();
  EXPECT_EQ(jet->Command(19), "CREATE TABLE %s ( [GDO_ID] INTEGER NOT NULL, [GEOMETRY] LONGBINARY NULL, "
                              "[GEOMETRY_SK] VARCHAR(15) NULL, CONSTRAINT PK_%s PRIMARY KEY ([GDO_ID]) )");
  EXPECT_EQ(jet->Command(26),
            "SELECT [FieldName] FROM [AttributeProperties] AP, [FieldLookup] FL WHERE FL.[FeatureName]='%s' AND "
            "(AP.[IsKeyField]=%d OR AP.[FieldDescription] LIKE 'Primary Key') AND FL.[IndexID]=AP.[IndexID]");
  jet->Disconnect();
}

TEST_F(GmLayerTest, RefusalsGiveClearErrors) {
  const struct {
    const char* Name;
    std::string Config;
    const char* Message;
  } cases[] = {
      {"oracle", "Storage=Geomedia\\nLayer=R\\nDialect=ORACLE\\nADO=" + engine_.ConnectionString,
       "0146 Unsupported dialect ORACLE"},
      {"postgres dialect", "Storage=Geomedia\\nLayer=R\\nDialect=POSTGRES\\nADO=" + engine_.ConnectionString,
       "0146 Unsupported dialect POSTGRES"},
      // Refused before any connection is tried.
      {"postgresql server", "Storage=Geomedia\\nLayer=R\\nDialect=MSJET\\nADO=Provider=PostgreSQL;Host=/nowhere",
       "0146 Unsupported dialect POSTGRES"},
      {"no ADO", "Storage=Geomedia\\nLayer=R\\nDialect=MSJET", "roads: the connection names no database file (key ADO)"},
      {"no class", Config("MISSING"), "0081 Layer \"MISSING\" does not exist"},
  };
  // The metadata exists (another class), but not MISSING.
  auto source = MakeGmSource(2, gisShapeTypePoint);
  // ROADS is imported first, so the metadata tables exist and only the class MISSING is absent.
  Import(*source, Config(), gisShapeTypePoint);
  for (const auto& c : cases) {
    auto layer = NewLayer(c.Config);
    const std::string msg = Raised([&] { layer->Open(); });
    EXPECT_NE(msg.find(c.Message), std::string::npos) << c.Name << ": " << msg;
  }
  // A warehouse without metadata tables at all.
  Exec("DROP TABLE GeometryProperties");
  const std::string msg = Raised([&] { Opened(Config()); });
  EXPECT_FALSE(msg.empty());
}

TEST_F(GmLayerTest, BadGeometryIsPassedOverAndNothingIsLost) {
  auto source = MakeGmSource(6, gisShapeTypePolygon);
  Import(*source, Config(), gisShapeTypePolygon);
  // Rows 2, 4 and 5 get a NULL, a three-byte and a twenty-byte geometry, so the walk gives only 1,
  // 3 and 6.
  Exec("UPDATE ROADS SET GEOMETRY=NULL WHERE GDO_ID=2");
  Exec("UPDATE ROADS SET GEOMETRY=X'C0FF00' WHERE GDO_ID=4");
  Exec("UPDATE ROADS SET GEOMETRY=X'DEADBEEF0102030405060708090A0B0C0D0E0F10' WHERE GDO_ID=5");
  auto layer = Opened(Config());
  std::vector<int> uids;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
    uids.push_back(layer->GetCurrentShape()->Uid());
  EXPECT_EQ(uids, (std::vector<int>{1, 3, 6}));
  // Saving an edit of another shape leaves the damaged rows as they were.
  layer->GetShape(3)->MakeEditable()->SetField("LABEL", "kept");
  layer->SaveData();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS"), 6);
  // The save of shape 3 leaves the damaged row 4 byte for byte as it was, and all six rows remain.
  EXPECT_EQ(Text("SELECT hex(GEOMETRY) FROM ROADS WHERE GDO_ID=4"), "C0FF00");
  EXPECT_EQ(Text("SELECT LABEL FROM ROADS WHERE GDO_ID=3"), "kept");

  // An unsupported geometry type code.
  Exec("UPDATE GeometryProperties SET GeometryType=7");
  layer.reset();
  const std::string msg = Raised([&] { Opened(Config()); });
  EXPECT_NE(msg.find("0145 Unsupported feature"), std::string::npos) << msg;
  EXPECT_NE(msg.find("(7)"), std::string::npos) << msg;
}

TEST_F(GmLayerTest, TheFactoryRowAndTheSampleWarehouses) {
  // Registering the database layers lets the factory make a warehouse layer from a .VRKLS file.
  GisDatabaseRegisterLayers();
  const char* root = std::getenv("SK_TEST_DATA");
  const std::string data = std::string(root != nullptr ? root : "tests/data") + "/geomedia/";
  sktest::TTempDir dir("gm");
  // The samples are copied together, the .mdb files with them, because each .VRKLS names its data
  // source by file name alone.
  for (const char* f : {"good.VRKLS", "good.mdb", "damaged.VRKLS", "damaged.mdb", "legacy.VRKLS"})
    std::filesystem::copy_file(data + f, dir / f);
  // The legacy sample uses the OpenGIS key and the old Version but points at good.mdb, so both
  // give the same three arcs.
  for (const char* name : {"good.VRKLS", "legacy.VRKLS"}) {
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("sample", dir / name);
    auto* layer = dynamic_cast<TGIS_LayerSqlGmAdo*>(made.get());
    ASSERT_NE(layer, nullptr) << name;
    layer->Open();
    int n = 0;
    for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) {
      EXPECT_EQ(layer->GetCurrentShape()->ShapeType(), gisShapeTypeArc);
      ++n;
    }
    EXPECT_EQ(n, 3) << name;
  }
  // The damaged sample: one blob cut short, one class without metadata.
  std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("sample", dir / "damaged.VRKLS");
  auto* layer = dynamic_cast<TGIS_LayerSqlGmAdo*>(made.get());
  ASSERT_NE(layer, nullptr);
  layer->Open();
  int n = 0;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++n;
  // The damaged sample gives two of its three roads, since the cut blob is passed over, and the
  // class listed without its metadata does not stop the open.
  EXPECT_EQ(n, 2);
}

TEST_F(GmLayerTest, BuildMakesAConfigurationAndAnEmptyClassThatTakesShapes) {
  GisDatabaseRegisterLayers();
  sktest::TTempDir dir("gmbuild");
  const std::string path = dir / "Rivers.VRKLS";
  {
    // The layer is scoped so it is destroyed before its configuration file is read.
    TGIS_LayerSqlGmAdo layer;
    layer.Build(path, TGIS_Extent{0, 0, 10, 10}, gisShapeTypeArc);
  }
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Storage=Geomedia"), std::string::npos) << text;
  // Build writes the class name in capitals, RIVERS, and creates Layers.mdb beside the
  // configuration.
  EXPECT_NE(text.find("Layer=RIVERS"), std::string::npos) << text;
  EXPECT_TRUE(FileExists(dir / "Layers.mdb"));
  std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("rivers", path);
  auto* layer = dynamic_cast<TGIS_LayerSqlGmAdo*>(made.get());
  ASSERT_NE(layer, nullptr);
  layer->Open();
  EXPECT_EQ(layer->GetDefaultShapeType(), gisShapeTypeArc);
  layer->MoveFirst(GisWholeWorldExtent());
  EXPECT_TRUE(layer->Eof());
  TGIS_Shape* s = layer->CreateShape(gisShapeTypeArc);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Uid(), 1);
  s->Lock(2);
  s->AddPart();
  s->AddPoint({1, 2});
  s->AddPoint({3, 4});
  s->Unlock();
  layer->SaveData();
  // The built layer is released before the configuration is opened again, so the shape read back
  // comes from what the save stored.
  made.reset();
  auto again = GisCreateLayer("rivers", path);
  again->Open();
  auto* back = dynamic_cast<TGIS_LayerSqlGmAdo*>(again.get());
  ASSERT_NE(back, nullptr);
  TGIS_Shape* r = back->GetShape(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetPoint(0, 1).X, 3.0);
}

// Remakes the samples of tests/data/geomedia (SK_GM_MAKE_SAMPLES=1).
TEST_F(GmLayerTest, MakeSamples) {
  // Without SK_GM_MAKE_SAMPLES the test is skipped, so normal runs never rewrite tests/data.
  if (std::getenv("SK_GM_MAKE_SAMPLES") == nullptr) GTEST_SKIP() << "remakes tests/data/geomedia when asked";
  const char* root = std::getenv("SK_TEST_DATA");
  ASSERT_NE(root, nullptr);
  const std::string out = std::string(root) + "/geomedia/";
  std::filesystem::create_directories(out);
  for (const char* name : {"good", "damaged"}) {
    const std::string file = out + name + ".mdb";
    // Any old file is removed so each sample is made from an empty database.
    std::filesystem::remove(file);
    data::CreateDatabaseFile(file);
    const std::string ado = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
    auto source = MakeGmSource(3, gisShapeTypeArc);
    {
      auto l = std::make_unique<TGIS_LayerSqlGmAdo>();
      l->SetPath("Storage=Geomedia\\nLayer=ROADS\\nDialect=MSJET\\nADO=" + ado);
      l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeArc, "", false);
    }
    data::Connection c;
    c.Open(ado);
    if (std::string(name) == "damaged") {
      // A blob cut short, and a class listed without its other metadata.
      c.Execute("UPDATE ROADS SET GEOMETRY=substr(GEOMETRY, 1, 30) WHERE GDO_ID=2");
      c.Execute("INSERT INTO GFeatures (FeatureName, GeometryType, PrimaryGeometryFieldName, "
                "FeatureDescription) VALUES ('GHOST', 1, 'GEOMETRY', '')");
    }
    // Switching the journal mode to DELETE leaves no journal file of SQLite's beside the sample.
    c.Execute("PRAGMA journal_mode=DELETE");
    c.Close();
    // Each sample's configuration names its data source relative to itself, so the pair can be
    // copied together anywhere.
    std::ofstream(out + name + ".VRKLS") << "[Vornakel Layer]\nStorage=Geomedia\nLayer=ROADS\nDialect=MSJET\n"
                                            "ADO=Provider=Microsoft.Jet.OLEDB.4.0;Data Source="
                                         << name << ".mdb\n";
  }
  // The legacy configuration uses the OpenGIS key instead of Storage, a lower-case dialect and the
  // old Version, over the good sample's database.
  std::ofstream(out + "legacy.VRKLS") << "[Vornakel Layer]\nOpenGIS=3\nLayer=ROADS\nDialect=msjet\n"
                                         "Version=Old\nADO=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=good.mdb\n";
}

} // namespace gmlayer_test
