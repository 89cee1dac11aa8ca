// The native SQL vector layer on both engines: import and the read cursor
// against the source, the SQL it sends, editing and saving (with failures
// half-way), field synchronisation, the factory row, and UIDs under a
// two-client race.
#include "gis/database/GisLayerSqlAdo.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisResource.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisSharedConnections.h"
#include "gis/database/GisSqlRetry.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/gis/database/SqlLayerTestFields.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace sqllayer_test {

// The parameter of every test here: the engine the fixture connects to, and the dialect written
// into the layer's configuration. Four of the five cases run different dialects over the one
// sqlite engine.
struct TSqlCase {
  const char* Engine;
  const char* Dialect;
};

// Prints a case as engine, underscore, dialect (for example "sqlite_MSJET"), the same text the
// instantiation's name generator builds.
std::ostream& operator<<(std::ostream& os, const TSqlCase& c) {
  return os << c.Engine << "_" << c.Dialect;
}

/// A source layer of `count` shapes cycling through points, arcs, polygons
/// and multipoints, with an integer, a text and a float field.
std::unique_ptr<TGIS_LayerVector> MakeSqlSource(int count, bool withFields = true) {
  // Each call builds a fresh in-memory vector layer; the caller owns it. Field order is NUM,
  // LABEL, VAL, and is left out entirely when withFields is false.
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  if (withFields) {
    source->AddField("NUM", gisFieldTypeNumber, 9, 0);
    source->AddField("LABEL", gisFieldTypeString, 20, 0);
    source->AddField("VAL", gisFieldTypeFloat, 20, 6);
  }
  // A fixed seed gives the same coordinates on every call, so a failing window or shape can be
  // reproduced with the same numbers.
  std::mt19937 rnd(7);
  std::uniform_real_distribution<double> coord(-1000, 1000);
  for (int i = 0; i < count; ++i) {
    // Shape i takes type value 2 + i % 4, so the four types repeat every four shapes: 1000 shapes
    // give 250 of each, and 20 give 5 of each.
    const TGIS_ShapeType type = static_cast<TGIS_ShapeType>(2 + i % 4);
    TGIS_Shape* s = source->CreateShape(type);
    s->Lock(2);
    const double x = coord(rnd), y = coord(rnd);
    switch (type) {
    case gisShapeTypePoint:
      s->AddPoint({x, y});
      break;
    case gisShapeTypeMultiPoint:
      s->AddPoint({x, y});
      s->AddPoint({x + 1.25, y - 3.5});
      break;
    // An arc gets two parts: five points zig-zagging by 1.1 in y, then a short two-point part, so
    // multi-part geometry is carried through the import.
    case gisShapeTypeArc:
      s->AddPart();
      for (int k = 0; k < 5; ++k) s->AddPoint({x + k * 0.7, y + (k % 2) * 1.1});
      s->AddPart();
      s->AddPoint({x - 2, y - 2});
      s->AddPoint({x - 3, y - 1});
      break;
    // The remaining type gets one closed ring of four points, the first repeated as the last,
    // enclosing a 5 by 5 triangle.
    default:
      s->AddPart();
      for (TGIS_Point q : {TGIS_Point{x, y}, TGIS_Point{x, y + 5}, TGIS_Point{x + 5, y + 5},
                           TGIS_Point{x, y}})
        s->AddPoint(q);
    }
    s->Unlock();
    if (withFields) {
      s->SetField("NUM", i * 3);
      // Shape index 1 gets a non-ASCII UTF-8 label and the others "s" plus their index. With UIDs
      // one above the index, UID 4 holds NUM 9, LABEL "s3" and VAL 1.5, the values later tests
      // expect for that shape.
      s->SetField("LABEL", i == 1 ? std::string("\xC5\x81\xC3\xB3\x64\xC5\xBA") : "s" + IntToStr(i));
      s->SetField("VAL", 0.5 * i);
    }
  }
  return source;
}

/// The geometry blocks of a shape, for byte comparison.
std::string SqlShapeBytes(TGIS_Shape& s) {
  // The header block is appended only when its size is above zero, then the points block. The
  // comparison is byte for byte, so every coordinate must survive the round trip bit-exact.
  std::string out;
  if (s.GetHeaderSize() > 0)
    out.append(reinterpret_cast<const char*>(s.HeaderBlock().Data), static_cast<std::size_t>(s.GetHeaderSize()));
  out.append(reinterpret_cast<const char*>(s.PointsBlock().Data), static_cast<std::size_t>(s.GetPointsSize()));
  return out;
}

// Each test gets a fresh database from the fixture through engine_; the helpers below open their
// own layers and connections against it.
class SqlLayerTest : public sqltest_support::TSqlEngineTest<TSqlCase> {
protected:
  // Entries are separated by a literal backslash followed by n, not a newline. Text in extra is
  // appended after the ADO entry, so it must start with its own separator, as "\\nUID=ID" does.
  std::string Config(const std::string& layer = "ROADS", const std::string& extra = "") const {
    return "Storage=Native\\nLayer=" + layer + "\\nDialect=" + GetParam().Dialect + "\\nADO=" +
           engine_.ConnectionString + extra;
  }
  // The layer is configured but not opened, because ImportLayer is called on an unopened layer to
  // create its tables.
  std::unique_ptr<TGIS_LayerSqlAdo> NewLayer(const std::string& config) {
    auto l = std::make_unique<TGIS_LayerSqlAdo>();
    l->SetPath(config);
    l->SetName("roads");
    return l;
  }
  std::unique_ptr<TGIS_LayerSqlAdo> Opened(const std::string& config) {
    auto l = NewLayer(config);
    l->Open();
    return l;
  }
  std::unique_ptr<TGIS_LayerSqlAdo> Imported(TGIS_LayerVector& source, const std::string& config) {
    auto l = NewLayer(config);
    // gisShapeTypeUnknown imports every shape type; ImportByTypeWritesThatTypeOnly passes a single
    // type instead and gets only that type.
    l->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    return l;
  }
  /// Runs one statement on a connection of its own.
  void SqlExecute(const std::string& sql) {
    // The connection is a local object, so it is closed when the call returns and the statement is
    // not sent through any layer's connection or hooks.
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute(sql);
  }
  std::int64_t SqlScalar(const std::string& sql) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open(sql, c);
    // Returns -1 when the query yields no row, so a missing row is distinguished from a zero
    // count.
    return rs.Eof() ? -1 : rs.Fields()[0].Value().AsInt64();
  }
  // Hand-written SQL must use the key column's name: FUID under the ORACLE dialect, UID under the
  // others.
  std::string Uid() const { return std::string(GetParam().Dialect) == "ORACLE" ? "FUID" : "UID"; }
};

TEST_P(SqlLayerTest, ImportedLayerReadsBackAsItsSource) {
  auto source = MakeSqlSource(400);
  Imported(*source, Config());
  // Every imported shape gets one row in the geometry table and one in the feature table.
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_GEO"), 400);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA"), 400);

  auto layer = Opened(Config());
  EXPECT_EQ(layer->InfoText(), "Vornakel SQL Vector Coverage (VRKLS)");
  EXPECT_EQ(layer->GetDefaultShapeType(), gisShapeTypeUnknown);
  // At least the three source fields plus the key column, which is kept as a protected field.
  EXPECT_GE(layer->FieldCount(), 4); // the key column is a protected field
  int seen = 0;
  layer->MoveFirst(GisWholeWorldExtent());
  source->MoveFirst(GisWholeWorldExtent());
  while (!layer->Eof() && !source->Eof()) {
    TGIS_Shape* a = layer->GetCurrentShape();
    TGIS_Shape* b = source->GetCurrentShape();
    // UIDs are assigned 1, 2, 3 and so on in the source's order, so the two cursors walk in step.
    ASSERT_EQ(a->Uid(), ++seen);
    ASSERT_EQ(a->ShapeType(), b->ShapeType()) << seen;
    // Under MYSQL, points are read back with about 14 digits, so only closeness is checked; every
    // other shape must match byte for byte.
    if (std::string(GetParam().Dialect) == "MYSQL" && a->ShapeType() == gisShapeTypePoint) {
      // MySQL's doubles keep 14 digits; points come from the bound columns.
      EXPECT_NEAR(a->GetPoint(0, 0).X, b->GetPoint(0, 0).X, 1e-9);
    } else {
      ASSERT_EQ(SqlShapeBytes(*a), SqlShapeBytes(*b)) << seen;
    }
    EXPECT_EQ(a->GetField("NUM").AsInteger(), b->GetField("NUM").AsInteger());
    EXPECT_EQ(a->GetField("LABEL").AsString(), b->GetField("LABEL").AsString());
    EXPECT_EQ(a->GetField("VAL").AsDouble(), b->GetField("VAL").AsDouble());
    layer->MoveNext();
    source->MoveNext();
  }
  EXPECT_EQ(seen, 400);
  EXPECT_TRUE(layer->Eof());
  // The last UID equals the count because nothing was deleted.
  EXPECT_EQ(layer->GetLastUid(), 400);
  // The catalogue row holds the union of the shapes' extents.
  TGIS_Extent all = GisEmptyExtent();
  // The first shape's extent seeds the union, since starting from the empty extent would take part
  // in the union.
  for (int i = 0; i < source->ShapeCount(); ++i)
    all = i == 0 ? source->ShapeAt(i)->GetExtentRaw() : GisExtentUnion(all, source->ShapeAt(i)->GetExtentRaw());
  // (written into the catalogue with 15 significant digits)
  EXPECT_NEAR(layer->Extent().XMin, all.XMin, 1e-9);
  EXPECT_NEAR(layer->Extent().YMax, all.YMax, 1e-9);
}

TEST_P(SqlLayerTest, WindowsSelectWhatAStrictFilterSelects) {
  auto source = MakeSqlSource(300);
  Imported(*source, Config());
  auto layer = Opened(Config());
  std::mt19937 rnd(11);
  std::uniform_real_distribution<double> c(-1100, 1100);
  for (int w = 0; w < 40; ++w) {
    double x1 = c(rnd), x2 = c(rnd), y1 = c(rnd), y2 = c(rnd);
    // Some windows sit exactly on a shape's edge.
    if (w % 5 == 0) {
      // Every fifth window starts exactly at shape w's right edge. Such a shape passes the strict
      // test below only because of the margin d: with win.XMin equal to e.XMax, the check e.XMax >
      // win.XMin - d holds only when d > 0.
      const TGIS_Extent e = source->ShapeAt(w)->GetExtentRaw();
      x1 = e.XMax, y1 = e.YMin - 10, x2 = e.XMax + 50, y2 = e.YMax + 10;
    }
    const TGIS_Extent win{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    std::set<int> expected, got;
    for (int i = 0; i < source->ShapeCount(); ++i) {
      const TGIS_Extent e = source->ShapeAt(i)->GetExtentRaw();
      // The cursor widens its window by a ten-billionth of its size.
      const double d = std::max(win.XMax - win.XMin, win.YMax - win.YMin) / 1e10;
      // Strict comparisons on every side, so an extent that ends a full margin outside the window
      // is excluded.
      if (e.XMax > win.XMin - d && e.XMin < win.XMax + d && e.YMax > win.YMin - d && e.YMin < win.YMax + d)
        expected.insert(source->ShapeAt(i)->Uid());
    }
    // The set of UIDs from the cursor must equal the set computed in memory, which compares only
    // the order-free contents.
    for (layer->MoveFirst(win); !layer->Eof(); layer->MoveNext()) got.insert(layer->GetCurrentShape()->Uid());
    EXPECT_EQ(got, expected) << "window " << w;
  }
}

TEST_P(SqlLayerTest, QueriesAreSentAsSqlOrAppliedInMemory) {
  auto source = MakeSqlSource(1000);
  Imported(*source, Config());
  auto layer = Opened(Config());
  std::vector<std::string> log;
  // Every statement the layer's own connection sends is recorded. The scope guard restores default
  // hooks even when an ASSERT leaves the test early.
  layer->Connection()->Hooks().StatementLog = [&](const std::string& s) { log.push_back(s); };
  auto reset = ScopeExit([&] { layer->Connection()->Hooks() = data::TDataHooks(); });

  // A UID filter is turned into SQL on the geometry key: exactly one statement, holding the key
  // condition and, because the window is the whole world, no XMAX bound.
  layer->MoveFirst(GisWholeWorldExtent(), "GIS_UID=10");
  ASSERT_FALSE(layer->Eof());
  EXPECT_EQ(layer->GetCurrentShape()->Uid(), 10);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("(GEO." + Uid() + "=10)"), std::string::npos) << log[0];
  EXPECT_EQ(log[0].find("XMAX"), std::string::npos); // whole world: no window
  // Only shape 10 matches, so the next step ends the cursor.
  layer->MoveNext();
  EXPECT_TRUE(layer->Eof());

  log.clear();
  // GIS_AREA never appears in the SQL, so this filter is evaluated in memory. Of 1000 cycled
  // shapes, the 250 polygons pass.
  layer->MoveFirst(GisWholeWorldExtent(), "GIS_AREA > 0");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].find("GIS_AREA"), std::string::npos) << log[0];
  int polygons = 0;
  for (; !layer->Eof(); layer->MoveNext()) {
    EXPECT_EQ(layer->GetCurrentShape()->ShapeType(), gisShapeTypePolygon);
    ++polygons;
  }
  EXPECT_EQ(polygons, 250);

  // A shape asked for by UID out of sequence comes from a query of its own
  // UID; the next UIDs, asked for in sequence, from windows that double.
  log.clear();
  // A cursor is opened and then run to its end, so the GetShape calls below cannot be served from
  // it; the log is cleared after each step to count only their statements.
  layer->MoveFirst(GisWholeWorldExtent(), "GIS_UID=1");
  log.clear();
  layer->MoveNext(); // the cursor ends
  // Out of sequence, 500 is fetched by a range of width one (>=500 and <=500). Asking next for 501
  // doubles the range to 501..502, so 502 comes from that same query and the log stays at two.
  TGIS_Shape* s500 = layer->GetShape(500);
  ASSERT_NE(s500, nullptr);
  EXPECT_EQ(s500->Uid(), 500);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(">=500) and"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("<=500)"), std::string::npos) << log[0];
  TGIS_Shape* s501 = layer->GetShape(501);
  ASSERT_NE(s501, nullptr);
  EXPECT_EQ(s501->Uid(), 501);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find(">=501) and"), std::string::npos) << log[1];
  EXPECT_NE(log[1].find("<=502)"), std::string::npos) << log[1];
  TGIS_Shape* s502 = layer->GetShape(502);
  ASSERT_NE(s502, nullptr);
  EXPECT_EQ(s502->Uid(), 502);
  EXPECT_EQ(log.size(), 2u);
  // Opening the same text again rewinds it.
  layer->MakeDormant();
  layer->MoveFirst(GisWholeWorldExtent());
  EXPECT_FALSE(layer->Eof());
}

TEST_P(SqlLayerTest, ALayerWithoutCatalogueRowIsEmpty) {
  auto source = MakeSqlSource(4);
  Imported(*source, Config());
  // No catalogue row exists for NOSUCH, so the layer opens with an unknown type, no fields and an
  // empty cursor instead of failing.
  auto layer = Opened(Config("NOSUCH"));
  EXPECT_EQ(layer->GetDefaultShapeType(), gisShapeTypeUnknown);
  EXPECT_EQ(layer->FieldCount(), 0);
  layer->MoveFirst(GisWholeWorldExtent());
  EXPECT_TRUE(layer->Eof());
}

TEST_P(SqlLayerTest, EditsAreSavedAndReadBack) {
  auto source = MakeSqlSource(40);
  Imported(*source, Config());
  auto layer = Opened(Config());
  // Without this call, CreateShape below could not add arcs and points to a layer whose default
  // type is unknown.
  layer->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  // Move a point, rename a label, delete a shape, add two.
  TGIS_Shape* p = layer->GetShape(5)->MakeEditable();
  ASSERT_EQ(p->ShapeType(), gisShapeTypePoint);
  p->Lock(2);
  p->Reset();
  p->AddPoint({12.5, -7.25});
  p->Unlock();
  layer->GetShape(6)->MakeEditable()->SetField("LABEL", "changed");
  layer->DeleteShape(7);
  TGIS_Shape* n1 = layer->CreateShape(gisShapeTypeArc);
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->Uid(), 41); // reserved in the database at once
  n1->Lock(2);
  n1->AddPart();
  n1->AddPoint({0, 0});
  n1->AddPoint({3, 4});
  n1->Unlock();
  n1->SetField("LABEL", "new one");
  n1->SetField("NUM", 77);
  TGIS_Shape* n2 = layer->CreateShape(gisShapeTypePoint);
  EXPECT_EQ(n2->Uid(), 42);
  n2->Lock(2);
  n2->AddPoint({1, 1});
  n2->Unlock();
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_GEO WHERE SHAPETYPE = 0"), 2); // placeholders
  ASSERT_TRUE(layer->IsModified());
  layer->SaveData();
  EXPECT_FALSE(layer->IsModified());
  // After a save, the layer keeps no edited shapes in memory.
  EXPECT_EQ(layer->ShapeCount(), 0);

  auto back = Opened(Config());
  TGIS_Shape* q = back->GetShape(5);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GetPoint(0, 0).X, 12.5);
  EXPECT_EQ(q->GetPoint(0, 0).Y, -7.25);
  EXPECT_EQ(back->GetShape(6)->GetField("LABEL").AsString(), "changed");
  EXPECT_EQ(back->GetShape(7), nullptr);
  TGIS_Shape* a = back->GetShape(41);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ShapeType(), gisShapeTypeArc);
  EXPECT_EQ(a->GetField("LABEL").AsString(), "new one");
  EXPECT_EQ(a->GetField("NUM").AsInteger(), 77);
  ASSERT_NE(back->GetShape(42), nullptr);
  // Shape 42's label was never set, and it reads back as an empty text.
  EXPECT_EQ(back->GetShape(42)->GetField("LABEL").AsString(), "");
  // 40 imported, minus 1 deleted, plus 2 added gives 41 rows in each table, so the placeholders
  // became real rows rather than extra ones.
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_GEO"), 41);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA"), 41);
}

TEST_P(SqlLayerTest, ADeleteOnlySaveLeavesTheCatalogueRowAlone) {
  auto source = MakeSqlSource(10);
  Imported(*source, Config());
  // Concatenates every column of the catalogue table as text with "|" after each, so any changed
  // column changes the string.
  const auto row = [&] {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open("SELECT * FROM vrkGISLayerSQL", c);
    std::string out;
    for (int i = 0; i < rs.Fields().Count(); ++i) out += rs.Fields()[i].Value().AsString() + "|";
    return out;
  };
  const std::string before = row();
  auto layer = Opened(Config());
  layer->DeleteShape(3);
  layer->SaveData();
  EXPECT_EQ(row(), before);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_GEO"), 9);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA"), 9);
}

TEST_P(SqlLayerTest, FieldsFollowTheLayer) {
  auto source = MakeSqlSource(5);
  Imported(*source, Config());
  // A column added directly in the database, behind the layer's back, appears as a field the next
  // time the layer is opened.
  SqlExecute("ALTER TABLE ROADS_FEA ADD EXTRA INTEGER");
  auto layer = Opened(Config());
  EXPECT_GE(layer->FindFieldIndex("EXTRA"), 0); // the column was read as a field
  // A column the layer does not know takes the plain name: the field gets 00.
  layer->AddField("NOTE", gisFieldTypeString, 12, 0);
  layer->DbExecute("ALTER TABLE ROADS_FEA ADD NOTE INTEGER");
  // Asks for LABEL's width to go from 20 to 30; the check at the end expects 30 on one engine and
  // the old 20 on the other.
  layer->ChangeField("LABEL", "LABEL", 30, 0);
  layer->GetShape(1)->MakeEditable()->SetField("NOTE", "hello");
  layer->SaveData();
  auto back = Opened(Config());
  EXPECT_GE(back->FindFieldIndex("NOTE00"), 0);
  EXPECT_EQ(back->GetShape(1)->GetField("NOTE00").AsString(), "hello");
  const TGIS_FieldInfo* label = back->GetFieldInfo(back->FindFieldIndex("LABEL"));
  ASSERT_NE(label, nullptr);
  // SQLite cannot widen a column: the width falls back.
  EXPECT_EQ(label->Width, Pg() ? 30 : 20);
}

TEST_P(SqlLayerTest, ImportOfAFieldlessSourceKeepsEveryShape) {
  auto source = MakeSqlSource(12, false);
  Imported(*source, Config());
  auto layer = Opened(Config());
  int n = 0;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) ++n;
  EXPECT_EQ(n, 12);
}

TEST_P(SqlLayerTest, ImportByTypeWritesThatTypeOnly) {
  auto source = MakeSqlSource(20);
  auto layer = NewLayer(Config());
  // Of 20 cycled shapes, only the 5 arcs are imported, and the layer's default type becomes arc.
  layer->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeArc, "", false);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_GEO"), 5);
  EXPECT_EQ(SqlScalar("SELECT SHAPETYPE FROM vrkGISLayerSQL"), 4);
  auto back = Opened(Config());
  EXPECT_EQ(back->GetDefaultShapeType(), gisShapeTypeArc);
}

TEST_P(SqlLayerTest, AnExternalAttributeTableGetsNoRows) {
  auto source = MakeSqlSource(6);
  Imported(*source, Config());
  SqlExecute("CREATE TABLE ROADS_FEA2 (" + Uid() + " INTEGER NOT NULL PRIMARY KEY)");
  // The Features entry points the layer at another attribute table, ROADS_FEA2, created empty just
  // before.
  auto layer = Opened(Config("ROADS", "\\nFeatures=ROADS_FEA2"));
  TGIS_Shape* s = layer->CreateShape(gisShapeTypePoint);
  ASSERT_NE(s, nullptr);
  s->Lock(2);
  s->AddPoint({2, 2});
  s->Unlock();
  layer->SaveData();
  // The new shape gets its geometry row (6 + 1 = 7), but neither feature table gets a row for it.
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_GEO"), 7);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA"), 6);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA2"), 0);
}

// A save fails half-way; nothing is lost, and a second save finishes it
// without storing anything twice.
TEST_P(SqlLayerTest, AFailedSaveIsDoneAgainByTheNextSave) {
  auto source = MakeSqlSource(30);
  Imported(*source, Config());
  auto layer = Opened(Config());
  // Ten shapes edited, ten added (UIDs 31 to 40) and shape 20 deleted, so the save has to update,
  // insert and delete.
  for (int uid = 1; uid <= 10; ++uid) layer->GetShape(uid)->MakeEditable()->SetField("NUM", 1000 + uid);
  for (int k = 0; k < 10; ++k) {
    TGIS_Shape* s = layer->CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({k * 1.0, -k * 1.0});
    s->Unlock();
    s->SetField("LABEL", "n" + IntToStr(k));
  }
  layer->DeleteShape(20);
  // Held here, the shared connection outlives the layer's reconnecting.
  data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
  auto release = ScopeExit([&] { GisSharedConnections().Release(c); });
  // Half-way: the save runs fewer than 60 statements, the edited shapes'
  // first.
  c->Hooks().FailAt = c->StatementCount() + 30;
  c->Hooks().FailKind = data::TInjectedFailure::ConnectionLost;
  EXPECT_THROW(layer->SaveData(), data::EDataConnectionLost);
  c->Hooks().FailAt = 0;
  EXPECT_TRUE(layer->IsModified());
  // Nothing was dropped: 10 edited, 10 new and 1 deleted shape, 21 in all, are still held for the
  // next save.
  EXPECT_EQ(layer->ShapeCount(), 21);
  layer->SaveData();
  EXPECT_FALSE(layer->IsModified());

  auto back = Opened(Config());
  std::set<int> uids;
  int count = 0;
  for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext()) {
    TGIS_Shape* s = back->GetCurrentShape();
    uids.insert(s->Uid());
    ++count;
    if (s->Uid() <= 10) {
      EXPECT_EQ(s->GetField("NUM").AsInteger(), 1000 + s->Uid());
    }
    if (s->Uid() > 30) {
      // New shapes got UIDs from 31, so UID 31 carries "n0" and UID 40 carries "n9".
      EXPECT_EQ(s->GetField("LABEL").AsString(), "n" + IntToStr(s->Uid() - 31));
    }
  }
  // 30 imported, minus 1 deleted, plus 10 added gives 39, all distinct, so the second save stored
  // nothing twice.
  EXPECT_EQ(count, 39);
  EXPECT_EQ(uids.size(), 39u);
  EXPECT_EQ(uids.count(20), 0u);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA"), 39);
}

// A save writes only the values a shape holds: the fields an edit left
// alone are neither read back nor written, so they keep their stored values
// by construction. A write of the shape's row that fails (a lost
// connection, a failed statement, a real server restart) fails the save
// and leaves the stored row as it was; the next save finishes the work.
TEST_P(SqlLayerTest, AFailedRowWriteFailsTheSaveAndKeepsTheStoredValues) {
  if (std::string(GetParam().Dialect) != "MSJET" && std::string(GetParam().Dialect) != "POSTGRES")
    GTEST_SKIP() << "one dialect per engine";
  auto source = MakeSqlSource(6);
  Imported(*source, Config());
  // The restart case runs only on the server engine and when this variable names a command;
  // otherwise it is skipped.
  const char* restart = std::getenv("GIS_PG_RESTART");
  struct Case {
    const char* Name;
    data::TInjectedFailure Kind;
    bool Restart;
    int Num;
  };
  const Case cases[] = {{"connection lost", data::TInjectedFailure::ConnectionLost, false, 7001},
                        {"statement failed", data::TInjectedFailure::Generic, false, 7002},
                        {"server restarted", data::TInjectedFailure::ConnectionLost, true, 7003}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    if (k.Restart && (!Pg() || restart == nullptr || *restart == 0)) continue;
    auto layer = Opened(Config());
    // Only NUM is set: LABEL and VAL stay in the feature table.
    layer->GetShape(4)->MakeEditable()->SetField("NUM", k.Num);
    data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
    auto release = ScopeExit([&] { GisSharedConnections().Release(c); });
    bool failed = false, readBack = false;
    std::string update;
    // The hook notes any read-back of row 4 from the feature table. At the first UPDATE on
    // ROADS_FEA, it either runs the restart command or makes that same statement fail by setting
    // FailAt to the current count.
    c->Hooks().StatementLog = [&](const std::string& sql) {
      const std::string u = UpperCase(sql);
      // rfind with position 0 is a starts-with test, and "=4)" picks out a query for shape 4.
      if (u.rfind("SELECT * FROM ROADS_FEA", 0) == 0 && sql.find("=4)") != std::string::npos) readBack = true;
      // The write of shape 4's row, the only one edited.
      if (failed || u.rfind("UPDATE", 0) != 0 || u.find("ROADS_FEA") == std::string::npos) return;
      failed = true;
      update = u;
      if (k.Restart) {
        ASSERT_EQ(std::system(restart), 0);
        return;
      }
      c->Hooks().FailKind = k.Kind;
      c->Hooks().FailAt = c->StatementCount();
    };
    EXPECT_THROW(layer->SaveData(), data::EDataError);
    // Hooks are cleared before anything else runs, so the checks and the second save send
    // statements without injected failures.
    c->Hooks() = data::TDataHooks();
    ASSERT_TRUE(failed) << "the save wrote no row of shape 4";
    EXPECT_FALSE(readBack) << "the save read back the stored row";
    // The recorded UPDATE names NUM and neither LABEL nor VAL, which shows only the held value was
    // written.
    EXPECT_NE(update.find("NUM"), std::string::npos) << update;
    EXPECT_EQ(update.find("LABEL"), std::string::npos) << update;
    EXPECT_EQ(update.find("VAL"), std::string::npos) << update;
    EXPECT_TRUE(layer->IsModified());
    {
      auto stored = Opened(Config());
      TGIS_Shape* s = stored->GetShape(4);
      ASSERT_NE(s, nullptr);
      // The stored row still holds the source's values for UID 4 ("s3", 0.5 * 3 = 1.5), so the
      // failed write changed nothing.
      EXPECT_EQ(s->GetField("LABEL").AsString(), "s3");
      EXPECT_DOUBLE_EQ(s->GetField("VAL").AsDouble(), 1.5);
    }
    layer->SaveData();
    EXPECT_FALSE(layer->IsModified());
    auto back = Opened(Config());
    TGIS_Shape* s = back->GetShape(4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetField("NUM").AsInteger(), k.Num);
    EXPECT_EQ(s->GetField("LABEL").AsString(), "s3");
    EXPECT_DOUBLE_EQ(s->GetField("VAL").AsDouble(), 1.5);
  }
}

// A feature table whose columns another program named like SQL keywords:
// the layer reads them and its saves write them.
TEST_P(SqlLayerTest, ColumnsNamedLikeKeywordsAreSaved) {
  auto source = MakeSqlSource(4);
  Imported(*source, Config());
  {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    // The names are quoted so the database accepts them as column names.
    for (const char* name : {"WHEN", "ORDER", "GROUP"})
      c.Execute(std::string("ALTER TABLE ROADS_FEA ADD \"") + name + "\" VARCHAR(12)");
  }
  {
    auto layer = Opened(Config());
    ASSERT_GE(layer->FindFieldIndex("ORDER"), 0);
    TGIS_Shape* s = layer->GetShape(2)->MakeEditable();
    s->SetField("ORDER", "first");
    s->SetField("WHEN", "now");
    TGIS_Shape* added = layer->CreateShape(gisShapeTypePoint);
    added->Lock(2);
    added->AddPoint({3, 4});
    added->Unlock();
    added->SetField("GROUP", "new");
    layer->SaveData();
  }
  auto back = Opened(Config());
  // The helper maps each UID to its WHEN/ORDER/GROUP/LABEL values, with a slash after each. Shape
  // 2 shows both edits next to its non-ASCII label; the new shape 5 has only GROUP.
  EXPECT_EQ(sqltest_support::SqlFieldTexts(*back, {"WHEN", "ORDER", "GROUP", "LABEL"}),
            (std::map<int, std::string>{{1, "///s0/"},
                                        {2, "now/first//\xC5\x81\xC3\xB3\x64\xC5\xBA/"},
                                        {3, "///s2/"},
                                        {4, "///s3/"},
                                        {5, "//new//"}}));
}

TEST_P(SqlLayerTest, InjectedFailuresAreRetriedThenRaised) {
  auto source = MakeSqlSource(3);
  Imported(*source, Config());
  auto layer = Opened(Config());
  data::Connection* c = layer->Connection();
  // One duplicate key: the next UID is taken.
  c->Hooks().FailKind = data::TInjectedFailure::DuplicateKey;
  std::vector<std::string> log;
  c->Hooks().StatementLog = [&](const std::string& s) {
    if (s.rfind("INSERT INTO \"ROADS_GEO\"", 0) == 0 || s.rfind("INSERT INTO \"roads_geo\"", 0) == 0) log.push_back(s);
  };
  // Per the test's own comment, three statements from here is the reservation's first INSERT; it
  // fails once.
  c->Hooks().FailAt = c->StatementCount() + 3; // the first INSERT
  const std::int32_t uid = layer->GetNewUid();
  // With 3 shapes imported, UID 4 would come next; it is treated as taken, and a second INSERT
  // reserves 5.
  EXPECT_EQ(uid, 5);
  EXPECT_EQ(log.size(), 2u);
  c->Hooks() = data::TDataHooks();
}

TEST_P(SqlLayerTest, ValuesKeepTheirKinds) {
  if (std::string(GetParam().Dialect) != "MSJET" && std::string(GetParam().Dialect) != "POSTGRES" &&
      std::string(GetParam().Dialect) != "MYSQL")
    GTEST_SKIP() << "one dialect per engine, and MYSQL's rounding";
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("FLAG", gisFieldTypeBoolean, 1, 0);
  source->AddField("NAME", gisFieldTypeString, 10, 0);
  source->AddField("X", gisFieldTypeFloat, 20, 6);
  TGIS_Shape* s = source->CreateShape(gisShapeTypePoint);
  s->Lock(2);
  s->AddPoint({1, 2});
  s->Unlock();
  s->SetField("FLAG", true);
  s->SetField("NAME", std::string("\xC5\x81\xC3\xB3\x64\xC5\xBA"));
  s->SetField("X", 0.1 + 0.2);
  Imported(*source, Config());
  // A hand-made table with a NOT NULL text column, used through the layer's generic table cursor
  // below.
  SqlExecute("CREATE TABLE T_NN (" + Uid() + " INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(10) NOT NULL)");
  auto layer = Opened(Config());
  TGIS_Shape* r = layer->GetShape(1);
  ASSERT_NE(r, nullptr);
  // A boolean stored as true reads back as the text "Y".
  EXPECT_EQ(r->GetField("FLAG").AsString(), "Y");
  EXPECT_EQ(r->GetField("NAME").AsString(), "\xC5\x81\xC3\xB3\x64\xC5\xBA");
  // 0.1 + 0.2 is not exactly 0.3 as a double; MYSQL rounds it to 0.3, while the others keep every
  // bit.
  if (std::string(GetParam().Dialect) == "MYSQL")
    EXPECT_EQ(r->GetField("X").AsDouble(), 0.3);
  else
    EXPECT_EQ(r->GetField("X").AsDouble(), 0.1 + 0.2);
  // NULL into a NOT NULL text column stores an empty text.
  layer->TableAppend(2, "T_NN");
  layer->TableSetField(2, Uid(), 1);
  layer->TableSetField(2, "TXT", Variant::MakeNull());
  layer->TablePost(2);
  layer->TableClose(2);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM T_NN WHERE TXT = ''"), 1);
  // At the end of a table cursor it closes, and stays at its end.
  layer->TableOpen(2, "T_NN", "");
  EXPECT_FALSE(layer->TableEof(2));
  layer->TableClose(2);
  // The only row has key 1, so a filter on key 2 gives an empty cursor, and asking again still
  // reports its end.
  layer->TableOpen(2, "T_NN", Uid() + "=2");
  EXPECT_TRUE(layer->TableEof(2));
  EXPECT_TRUE(layer->TableEof(2));
}

TEST_P(SqlLayerTest, SavedNullIntoANotNullTextColumnStoresAnEmptyText) {
  // The save's statements are not guarded one by one, but a row with NULLs
  // is: the empty text follows the refused NULL in the same transaction.
  if (!Pg()) GTEST_SKIP() << "SQLite cannot make a column NOT NULL afterwards";
  auto source = MakeSqlSource(4);
  Imported(*source, Config());
  // The column is made NOT NULL after the import, so the save's NULL for LABEL is refused by the
  // database.
  SqlExecute("ALTER TABLE ROADS_FEA ALTER COLUMN LABEL SET NOT NULL");
  auto layer = Opened(Config());
  for (int uid : {2, 3}) {
    TGIS_Shape* s = layer->GetShape(uid)->MakeEditable();
    s->SetField("LABEL", Variant::MakeNull());
    s->SetField("NUM", 100 + uid);
  }
  layer->SaveData();
  // Both rows get an empty label, and their NUM values (102 and 103) are written in the same save.
  // Imported NUM values stay below 10, so only these two exceed 100.
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA WHERE LABEL = ''"), 2);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA WHERE NUM > 100"), 2);
}

TEST_P(SqlLayerTest, UidConfigurationRenamesTheKeyEverywhere) {
  if (std::string(GetParam().Dialect) != "MSJET" && std::string(GetParam().Dialect) != "POSTGRES")
    GTEST_SKIP() << "one dialect per engine";
  auto source = MakeSqlSource(8);
  // The key column is renamed to ID both at import and at open. MAX(ID) equal to 8 shows the
  // imported rows use it.
  Imported(*source, Config("ROADS", "\\nUID=ID"));
  EXPECT_EQ(SqlScalar("SELECT MAX(ID) FROM ROADS_GEO"), 8);
  auto layer = Opened(Config("ROADS", "\\nUID=ID"));
  std::vector<std::string> log;
  layer->Connection()->Hooks().StatementLog = [&](const std::string& s) { log.push_back(s); };
  layer->MoveFirst(GisWholeWorldExtent(), "GIS_UID=3");
  ASSERT_FALSE(layer->Eof());
  EXPECT_EQ(layer->GetCurrentShape()->Uid(), 3);
  // The join and the ordering name the configured key on both tables.
  EXPECT_NE(log.back().find("GEO.ID=FEA.ID"), std::string::npos) << log.back();
  EXPECT_NE(log.back().find("ORDER BY GEO.ID"), std::string::npos) << log.back();
  layer->Connection()->Hooks() = data::TDataHooks();
}

// Two clients reserve UIDs at the same time through two connections.
TEST_P(SqlLayerTest, TwoClientsNeverShareAUid) {
  if (std::string(GetParam().Dialect) != "MSJET" && std::string(GetParam().Dialect) != "POSTGRES")
    GTEST_SKIP() << "one dialect per engine";
  GisSetSqlRetryPause(nullptr);
  auto source = MakeSqlSource(3);
  Imported(*source, Config());
  // A second spelling of the same database gives a second connection.
  std::string second = engine_.ConnectionString + ";application_name=second";
  if (!Pg()) {
    const std::string folder = ExtractFileDir(data::DataSourceFile(engine_.ConnectionString));
    const std::string link = folder + "-link";
    // A link left over from an earlier run is removed first, because creating the symlink fails if
    // the path exists.
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
    second = "Provider=SQLite;Data Source=" + link + "/Layers.mdb";
  }
  const std::string configs[2] = {Config(), "Storage=Native\\nLayer=ROADS\\nDialect=" +
                                                std::string(GetParam().Dialect) + "\\nADO=" + second};
  std::vector<std::int32_t> uids[2];
  std::string errors[2];
  std::unique_ptr<TGIS_LayerSqlAdo> layers[2];
  auto work = [&](int k) {
    try {
      layers[k] = std::make_unique<TGIS_LayerSqlAdo>();
      layers[k]->SetPath(configs[k]);
      layers[k]->Open();
      // Each thread reserves 200 UIDs through its own layer. Errors are caught per thread, since
      // an exception escaping a std::thread would end the process.
      for (int i = 0; i < 200; ++i) uids[k].push_back(layers[k]->GetNewUid());
    } catch (const Exception& e) {
      errors[k] = e.Message();
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  std::set<std::int32_t> all(uids[0].begin(), uids[0].end());
  all.insert(uids[1].begin(), uids[1].end());
  // 400 distinct values means no UID was handed to both clients; the smallest is 4, the first
  // after the 3 imported shapes.
  EXPECT_EQ(all.size(), 400u);
  EXPECT_EQ(*all.begin(), 4);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_GEO"), 403);
  // The reservations go with the layers that never used them.
  layers[0].reset();
  layers[1].reset();
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_GEO"), 3);
}

// Four dialects run over the sqlite engine and one over postgres; each test's name is
// engine_dialect.
INSTANTIATE_TEST_SUITE_P(Dialects, SqlLayerTest,
                         ::testing::Values(TSqlCase{"sqlite", "MSJET"}, TSqlCase{"sqlite", "SQLITE"},
                                           TSqlCase{"sqlite", "MYSQL"}, TSqlCase{"sqlite", "ORACLE"},
                                           TSqlCase{"postgres", "POSTGRES"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Dialect;
                         });

} // namespace sqllayer_test

namespace sqllayer_test {

// The factory opens a native ".VRKLS" configuration with the native layer;
// Build writes a new configuration and its database beside it.
TEST(SqlLayerFactory, NativeConfigurationsOpenTheNativeLayer) {
  // The test needs SK_SHARE_DIR and exposes it as CommonFilesDir before the layer types are
  // registered.
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  GisDatabaseRegisterLayers();
  sktest::TTempDir dir("vrkls");
  // The file name has spaces and a digit. The configuration written for it is expected to name the
  // layer ROADS_MAP_2.
  const std::string path = dir / "Roads Map 2.VRKLS";
  {
    // The layer is scoped so that it is destroyed before the file is read back.
    TGIS_LayerSqlAdo layer;
    layer.Build(path, TGIS_Extent{0, 0, 10, 10}, gisShapeTypeArc);
  }
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Storage=Native"), std::string::npos) << text;
  EXPECT_NE(text.find("Layer=ROADS_MAP_2"), std::string::npos) << text;
  EXPECT_NE(text.find("Dialect=MSJET"), std::string::npos) << text;
  EXPECT_NE(text.find("Data Source=Layers.mdb"), std::string::npos) << text;
  EXPECT_TRUE(FileExists(dir / "Layers.mdb"));
  // The factory is given only the path and must return the native layer type, which then reports
  // the arc type and the 0..10 extent given to Build.
  std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("roads", path);
  auto* layer = dynamic_cast<TGIS_LayerSqlAdo*>(made.get());
  ASSERT_NE(layer, nullptr);
  layer->Open();
  EXPECT_EQ(layer->GetDefaultShapeType(), gisShapeTypeArc);
  EXPECT_EQ(layer->Extent().XMax, 10.0);
}

} // namespace sqllayer_test

namespace sqllayer_test {

// Writers give up after 999 attempts, at once on a lost connection; a
// column name is tried plain and with 256 suffixes.
TEST_P(SqlLayerTest, AttemptsAreCountedAndALostConnectionStopsAtOnce) {
  if (std::string(GetParam().Dialect) != "MSJET" && std::string(GetParam().Dialect) != "POSTGRES")
    GTEST_SKIP() << "one dialect per engine";
  auto source = MakeSqlSource(3);
  Imported(*source, Config());
  auto layer = Opened(Config());
  data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
  auto release = ScopeExit([&] {
    c->Hooks() = data::TDataHooks();
    GisSharedConnections().Release(c);
  });
  int inserts = 0, alters = 0;
  bool lost = false;
  // The hook throws from inside the statement log, and the test relies on that failing the
  // statement. Every geometry INSERT fails, as a duplicate or, once lost is set, as a lost
  // connection; every ADD COLUMN on the feature table is refused.
  c->Hooks().StatementLog = [&](const std::string& s) {
    if (UpperCase(s).rfind("INSERT INTO \"ROADS_GEO\"", 0) == 0) {
      ++inserts;
      if (lost) throw data::EDataConnectionLost("database connection lost: test", "08006");
      throw data::EDataError("duplicate", "23505");
    }
    if (UpperCase(s).rfind("ALTER TABLE \"ROADS_FEA\" ADD", 0) == 0) {
      ++alters;
      throw data::EDataError("refused", "42701");
    }
  };
  if (!Pg()) {
    // (On the server each attempt costs round trips: the count is the same.)
    EXPECT_THROW(layer->GetNewUid(), data::EDataError);
    // Plain duplicate failures are retried until GIS_SQL_WRITE_ATTEMPTS INSERTs have been sent,
    // and then the error is raised.
    EXPECT_EQ(inserts, GIS_SQL_WRITE_ATTEMPTS);
  }
  inserts = 0;
  lost = true;
  EXPECT_THROW(layer->GetNewUid(), data::EDataConnectionLost);
  // A lost connection is raised after its first attempt, with no retry.
  EXPECT_EQ(inserts, 1);
  layer->AddField("NAME", gisFieldTypeString, 10, 0);
  EXPECT_THROW(layer->SaveData(), data::EDataError);
  // The new column is tried as NAME and with 256 suffixes before the save fails: 1 + 256 = 257
  // refused statements.
  EXPECT_EQ(alters, 257);
}

// A provider that names the joined key GEO.UID still gives the UIDs.
TEST_P(SqlLayerTest, AQualifiedKeyColumnStillGivesUids) {
  if (std::string(GetParam().Dialect) != "MSJET" && std::string(GetParam().Dialect) != "POSTGRES")
    GTEST_SKIP() << "one dialect per engine";
  auto source = MakeSqlSource(6);
  Imported(*source, Config());
  auto layer = Opened(Config());
  // The provider hook renames any column called UID, in any letter case, to GEO.UID, the form some
  // providers give for the joined key.
  layer->Connection()->Hooks().RenameColumn = [](const std::string& n) {
    return SameText(n, "UID") ? std::string("GEO.UID") : n;
  };
  std::vector<int> uids;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
    uids.push_back(layer->GetCurrentShape()->Uid());
  layer->Connection()->Hooks() = data::TDataHooks();
  // All six shapes come back with UIDs 1 to 6 in order, despite the qualified column name.
  EXPECT_EQ(uids, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

} // namespace sqllayer_test

namespace sqllayer_test {

// An aborted save is rolled back: it keeps every edit in memory and stays
// modified; the next save writes them all.
TEST_P(SqlLayerTest, AnAbortedSaveKeepsWhatItDidNotWrite) {
  if (std::string(GetParam().Dialect) != "MSJET" && std::string(GetParam().Dialect) != "POSTGRES")
    GTEST_SKIP() << "one dialect per engine";
  auto source = MakeSqlSource(250);
  Imported(*source, Config());
  auto layer = Opened(Config());
  TGIS_Viewer viewer(nullptr);
  layer->SetViewer(&viewer);
  auto detach = ScopeExit([&] { layer->SetViewer(nullptr); });
  // Every one of the 250 shapes is edited, so the save has 250 steps to report.
  for (int uid = 1; uid <= 250; ++uid) layer->GetShape(uid)->MakeEditable()->SetField("NUM", -uid);
  std::vector<int> steps;
  viewer.OnBusy = [&](void*, int pos, int end, bool& abort) {
    // Only callbacks whose end is 250 are recorded. Any call at position 100 or later aborts, so
    // the save reports positions 0 and 100 and stops at the second.
    if (end == 250) steps.push_back(pos); // the save's own steps (list position, length)
    abort = pos >= 100;
  };
  layer->SaveData();
  EXPECT_EQ(steps, (std::vector<int>{0, 100}));
  EXPECT_TRUE(layer->IsModified());
  EXPECT_EQ(layer->ShapeCount(), 250);
  // No row has a negative NUM, so the aborted save's writes were all rolled back, while all 250
  // edits stay in memory.
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA WHERE NUM < 0"), 0);
  viewer.OnBusy = nullptr;
  layer->SaveData();
  EXPECT_FALSE(layer->IsModified());
  // With the callback removed, the next save writes all 250 rows, and the row count stays 250.
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA WHERE NUM < 0"), 250);
  EXPECT_EQ(SqlScalar("SELECT COUNT(*) FROM ROADS_FEA"), 250);
}

} // namespace sqllayer_test
