// The OpenGIS simple-features layer on both engines and in both storages:
// the command set and catalogue condition, import and the cursor against the
// source, the rows of normalized storage, well-known binary against OGR,
// editing and saving, the rewrite of a normalized shape, rows without a
// shape, the extent beside a reserved UID, and bad input.
#include "gis/database/GisLayerSqlOgis.h"

#include "gis/database/GisDatabaseLayers.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisResource.h"
#include "gis/database/GisSqlRetry.h"
#include "gis/vector/GisGeometryWkb.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DataEngines.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/Oracles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace ogis_test {

// Parameter of the layer suite: Engine selects the test database, while Dialect and Storage are
// written into each inline configuration that Cfg builds.
struct TOgisCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
};

// Lets gtest print a case readably in failure output, such as "sqlite_OpenGisBlob".
std::ostream& operator<<(std::ostream& os, const TOgisCase& c) {
  return os << c.Engine << "_" << c.Storage;
}

// A storage counts as binary when its name contains "Blob": "OpenGisBlob2" gives true and
// "OpenGisNormalized2" gives false. The match is case-sensitive, so a lowercase "blob" would count
// as normalized.
bool OgisIsBinary(const TOgisCase& c) {
  return std::string(c.Storage).find("Blob") != std::string::npos;
}

/// Adds a shape of `type` with `parts` (each a list of points) to `layer`.
TGIS_Shape* OgisAddShape(TGIS_LayerVector& layer, TGIS_ShapeType type,
                         const std::vector<std::vector<TGIS_Point>>& parts) {
  // Points are added between Lock(2) and Unlock. Each part starts with AddPart, so the points that
  // follow fall into that part. The returned shape still belongs to `layer`.
  TGIS_Shape* s = layer.CreateShape(type);
  s->Lock(2);
  for (const auto& part : parts) {
    s->AddPart();
    for (const TGIS_Point& p : part) s->AddPoint(p);
  }
  s->Unlock();
  return s;
}

/// Replaces the geometry of an editable shape by `parts`.
void OgisSetParts(TGIS_Shape& s, const std::vector<std::vector<TGIS_Point>>& parts) {
  // Reset empties the shape first, so the new parts replace the old geometry instead of adding to
  // it.
  s.Reset();
  s.Lock(2);
  for (const auto& part : parts) {
    s.AddPart();
    for (const TGIS_Point& p : part) s.AddPoint(p);
  }
  s.Unlock();
}

// Open polyline of n points. X steps by 1.5, and Y mixes (i % 3) * 0.25 with i * 0.125. For
// example, OgisRing(3, 5, 5) gives (5, 5), (6.5, 5.375) and (8, 5.75).
std::vector<TGIS_Point> OgisRing(int n, double x0, double y0) {
  std::vector<TGIS_Point> pts;
  for (int i = 0; i < n; ++i) pts.push_back({x0 + i * 1.5, y0 + (i % 3) * 0.25 + i * 0.125});
  return pts;
}

/// A closed ring of `n` points.
std::vector<TGIS_Point> OgisClosed(int n, double x0, double y0) {
  // n - 1 points from OgisRing, then the first point again. OgisClosed(5, ...) therefore has 4
  // distinct points plus the repeat, 5 in all.
  std::vector<TGIS_Point> pts = OgisRing(n - 1, x0, y0);
  pts.push_back(pts.front());
  return pts;
}

/// Points, a multipoint, arcs and polygons, one of them with rings of 20 and
/// 5 points and one with a first part of exactly 16 points; a number and a
/// text field.
std::unique_ptr<TGIS_LayerVector> OgisSource() {
  // Import assigns UIDs 1 to 5 in this order: point, multipoint, arc, polygon, arc. The test
  // expectations depend on that order.
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("NUM", gisFieldTypeNumber, 9, 0);
  source->AddField("LABEL", gisFieldTypeString, 20, 0);
  OgisAddShape(*source, gisShapeTypePoint, {{{10.5, -20.25}}});
  OgisAddShape(*source, gisShapeTypeMultiPoint, {{{1, 2}, {3.5, 4.75}}});
  // A first part of exactly 16 points fills one normalized row to its last pair. The 3-point part
  // needs a row of its own.
  OgisAddShape(*source, gisShapeTypeArc, {OgisRing(16, 100, 100), OgisRing(3, 5, 5)});
  OgisAddShape(*source, gisShapeTypePolygon, {OgisClosed(20, -50, 40), OgisClosed(5, -45, 41)});
  // 33 points take three normalized rows: 16 + 16 + 1.
  OgisAddShape(*source, gisShapeTypeArc, {OgisRing(33, 7, 8)});
  // NUM is (i + 1) * 11, giving 11, 22, 33, 44 and 55. LABEL is "s" plus the index, except at
  // index 1, where a fixed non-ASCII byte string tests text round-trips.
  for (int i = 0; i < source->ShapeCount(); ++i) {
    TGIS_Shape* s = source->ShapeAt(i);
    s->SetField("NUM", (i + 1) * 11);
    s->SetField("LABEL", i == 1 ? std::string("\xC5\x81\xC3\xB3\x64\xC5\xBA") : "s" + IntToStr(i));
  }
  return source;
}

/// Points as pairs, for comparison.
using TOgisParts = std::vector<std::vector<std::pair<double, double>>>;

// Turns expected parts into the same pair form that OgisParts returns, so `==` compares geometry
// point by point.
TOgisParts OgisPairs(const std::vector<std::vector<TGIS_Point>>& parts) {
  TOgisParts out;
  for (const auto& part : parts) {
    out.emplace_back();
    for (const TGIS_Point& p : part) out.back().emplace_back(p.X, p.Y);
  }
  return out;
}

// Reads every part of `s` as (X, Y) pairs between Lock(3) and Unlock. It works on source shapes
// and stored shapes alike.
TOgisParts OgisParts(TGIS_Shape& s) {
  TOgisParts out;
  s.Lock(3);
  for (int p = 0; p < s.GetNumParts(); ++p) {
    out.emplace_back();
    for (int i = 0; i < s.GetPartSize(p); ++i) out.back().emplace_back(s.GetPoint(p, i).X, s.GetPoint(p, i).Y);
  }
  s.Unlock();
  return out;
}

// Setup shared by the layer, race and WKB suites. Prepare must run before anything touches
// engine_, because it fills engine_.
class OgisFixture {
protected:
  void Prepare(const char* engine) {
    // The share directory is required, and it is exported as CommonFilesDir before the engine is
    // made.
    const char* share = std::getenv("SK_SHARE_DIR");
    ASSERT_NE(share, nullptr);
    ::setenv("CommonFilesDir", share, 1);
    SK_MAKE_TEST_ENGINE(engine_, engine);
    // A no-op retry pause keeps retried statements from sleeping in tests. TearDown puts the
    // default back with nullptr.
    GisSetSqlRetryPause([](int) {});
  }
  // "\\n" in the source is a backslash followed by n, which is the separator of the inline
  // configuration; it is not a newline. `extra` goes after ADO, so it must start with its own
  // separator, as in "\\nReadOnly=yes".
  std::string Config(const std::string& storage, const std::string& dialect,
                     const std::string& layer = "ROADS", const std::string& extra = "") const {
    return "Storage=" + storage + "\\nLayer=" + layer + "\\nDialect=" + dialect + "\\nADO=" +
           engine_.ConnectionString + extra;
  }
  // Returns the layer unopened. Callers then choose Open, ImportLayer or Build.
  std::unique_ptr<TGIS_LayerSqlOgisAdo> NewLayer(const std::string& config) {
    auto l = std::make_unique<TGIS_LayerSqlOgisAdo>();
    l->SetPath(config);
    l->SetName("roads");
    return l;
  }
  std::unique_ptr<TGIS_LayerSqlOgisAdo> Opened(const std::string& config) {
    auto l = NewLayer(config);
    l->Open();
    return l;
  }
  // Each call opens its own connection, separate from any layer's, so the statement is not seen by
  // a layer's hooks.
  void Sql(const std::string& sql) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute(sql);
  }
  /// Rows of `sql`, each row's columns as text ("NULL" for a null).
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    // Opens a fresh connection and reads every row, turning each column into text.
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open(sql, c);
    std::vector<std::vector<std::string>> out;
    for (; !rs.Eof(); rs.MoveNext()) {
      out.emplace_back();
      for (int i = 0; i < rs.Fields().Count(); ++i) {
        const Variant v = rs.Fields()[i].Value();
        out.back().push_back(v.IsNull() ? "NULL" : v.AsString());
      }
    }
    return out;
  }
  // First column of the first row as an integer, or -1 when there is no row. A NULL cell arrives
  // as the text "NULL", which std::stoll cannot parse.
  std::int64_t Scalar(const std::string& sql) {
    const auto rows = Rows(sql);
    return rows.empty() ? -1 : std::stoll(rows[0][0]);
  }
  bool Pg() const { return engine_.Engine == data::TEngine::PostgreSQL; }

  // Filled by SK_MAKE_TEST_ENGINE in Prepare. ConnectionString is the database that every helper
  // and layer uses.
  sktest::TTestEngine engine_;
};

class OgisLayerTest : public ::testing::TestWithParam<TOgisCase>, public OgisFixture {
protected:
  // Each case gets a fresh engine of its own kind before the test body runs.
  void SetUp() override { Prepare(GetParam().Engine); }
  void TearDown() override { GisSetSqlRetryPause(nullptr); }
  std::string Cfg(const std::string& layer = "ROADS", const std::string& extra = "") const {
    return Config(GetParam().Storage, GetParam().Dialect, layer, extra);
  }
  bool Binary() const { return OgisIsBinary(GetParam()); }
  // Imports every shape of `source` (type unknown means no filter) under `layer`, and returns the
  // layer that did the import.
  std::unique_ptr<TGIS_LayerSqlOgisAdo> Imported(TGIS_LayerVector& source, const std::string& layer = "ROADS") {
    auto l = NewLayer(Cfg(layer));
    l->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    return l;
  }
};

// ---- the command set without a database -------------------------------------------------------

TEST(OgisCommands, StorageKeysAndLayerFields) {
  // One expectation row for ParseStorage: the Storage, OpenGIS and Layer keys in, and the storage
  // kind and the three names out.
  struct Row {
    const char* Storage;
    const char* OpenGis;
    const char* Layer;
    bool Binary, Short;
    const char *Table, *Schema, *Catalog;
  };
  // Storage names match in any letter case, and a trailing 2 gives short reference names. With
  // Storage empty, OpenGIS "2" gives normalized storage and "1" gives binary. Layer splits on ';'
  // into table, schema and catalog with spaces trimmed, and four parts leave all three names
  // empty.
  const Row rows[] = {
      {"opengisnormalized2", "", "roads", false, true, "roads", "", ""},
      {"Native", "", "roads", true, false, "roads", "", ""},
      {"OpenGisBlob2", "", " roads ; public ", true, true, "roads", "public", ""},
      {"", "2", "roads;public;gis", false, false, "roads", "public", "gis"},
      {"", "1", "roads", true, false, "roads", "", ""},
      {"", "", "a;b;c;d", false, false, "", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Storage) + "/" + r.OpenGis + "/" + r.Layer);
    TGIS_LayerSqlOgisAdo l;
    l.Config().SetValues("Storage", r.Storage);
    l.Config().SetValues("OpenGIS", r.OpenGis);
    l.Config().SetValues("Layer", r.Layer);
    // ParseStorage reads the keys set just above. Nothing in this test opens a database.
    l.ParseStorage();
    EXPECT_EQ(l.IsBinaryStorage(), r.Binary);
    EXPECT_EQ(l.IsShortReferenceName(), r.Short);
    EXPECT_EQ(l.TableName(), r.Table);
    EXPECT_EQ(l.SchemaName(), r.Schema);
    EXPECT_EQ(l.CatalogName(), r.Catalog);
  }
  // A blank name, a name of spaces only, and a schema without a table all leave no table name, so
  // each must be refused.
  for (const char* empty : {"", " ", ";public"}) {
    TGIS_LayerSqlOgisAdo l;
    l.Config().SetValues("Layer", empty);
    try {
      l.ParseStorage();
      ADD_FAILURE() << "accepted '" << empty << "'";
    } catch (const EGIS_Exception& e) {
      // What is wrong, and where: the source and the key.
      EXPECT_NE(e.Message().find("inline configuration: the layer has no table name"), std::string::npos)
          << e.Message();
      // The refusal must also name the configuration key it came from.
      EXPECT_NE(e.Message().find("(key Layer)"), std::string::npos) << e.Message();
    }
  }
}

TEST(OgisCommands, TemplatesConditionAndRenames) {
  TGIS_LayerSqlOgisAdo l;
  // FillCommands builds the full template set. Its size must match the class's declared count.
  l.FillCommands();
  ASSERT_EQ(l.Commands().Count(), TGIS_LayerSqlOgisAdo::OgisCommandCount);
  // With the alias flag set, the condition uses the GC. prefix, and an empty catalog or schema
  // matches either '' or NULL. With names given and the flag clear, there is plain equality
  // without an alias.
  EXPECT_EQ(l.CatalogueCondition("", "", "roads", true),
            "((GC.G_TABLE_CATALOG='') OR (GC.G_TABLE_CATALOG IS NULL))  AND ((GC.G_TABLE_SCHEMA='') OR "
            "(GC.G_TABLE_SCHEMA IS NULL))  AND (GC.G_TABLE_NAME='roads')");
  EXPECT_EQ(l.CatalogueCondition("gis", "public", "roads", false),
            "(G_TABLE_CATALOG='gis') AND (G_TABLE_SCHEMA='public') AND (G_TABLE_NAME='roads')");
  // Normalized table template: four key columns, then X/Y pairs up to X16 and Y16, so 16 points
  // per row.
  EXPECT_EQ(l.Command(3).substr(0, 80),
            "CREATE TABLE %s ( GID INTEGER, ESEQ INTEGER,ETYPE INTEGER,SEQ INTEGER,X1 DOUBLE,");
  EXPECT_NE(l.Command(3).find("X16 DOUBLE, Y16 DOUBLE )"), std::string::npos);
  // Command 35 binds the same columns as parameters, in the same order.
  EXPECT_EQ(l.Command(35).substr(0, 30), ":GID,:ESEQ,:ETYPE,:SEQ,:X1,:Y1");

  // Renames come from configuration keys. The expectations pin where each rename lands: FID
  // reaches command 10 and UidEquals, command 69 still indexes GID, and the YMIN key changes only
  // the alias in command 12.
  TGIS_LayerSqlOgisAdo renamed;
  renamed.Config().SetValues("GID", "FID");
  renamed.Config().SetValues("YMIN", "LOWY");
  renamed.Config().SetValues("OPERATOR", "AS");
  renamed.FillCommands();
  EXPECT_EQ(renamed.Command(10), "SELECT MAX(FID) AS FID FROM %s");
  EXPECT_EQ(renamed.Command(69), "CREATE UNIQUE INDEX %s_IDX_UID ON %s (GID)");
  EXPECT_EQ(renamed.Command(12).substr(0, 33), "SELECT MIN(YMIN) AS LOWY FROM %s ");
  EXPECT_EQ(renamed.UidEquals(7), "FID=7");

  struct Code {
    int In;
    TGIS_ShapeType Out;
  };
  // Arc codes 3 and 9, polygon codes 5 and 11, and multipoint code 7. Every other code, 0 and 42
  // included, reads as a point.
  for (const Code c : {Code{3, gisShapeTypeArc}, Code{9, gisShapeTypeArc}, Code{5, gisShapeTypePolygon},
                       Code{11, gisShapeTypePolygon}, Code{7, gisShapeTypeMultiPoint},
                       Code{0, gisShapeTypePoint}, Code{42, gisShapeTypePoint}})
    EXPECT_EQ(TGIS_LayerSqlOgisAdo::ShapeTypeOfCode(c.In), c.Out) << c.In;
  // The reverse mapping: multipoint gives 7, and unknown gives 0.
  EXPECT_EQ(TGIS_LayerSqlOgisAdo::GeometryTypeCode(gisShapeTypeMultiPoint), 7);
  EXPECT_EQ(TGIS_LayerSqlOgisAdo::GeometryTypeCode(gisShapeTypeUnknown), 0);
}

// ---- both engines, both storages ----------------------------------------------------------------

TEST_P(OgisLayerTest, ImportThenCursorEqualsSource) {
  auto source = OgisSource();
  Imported(*source);
  auto l = Opened(Cfg());
  // The import was untyped, so the catalogue holds code 0, which ShapeTypeOfCode maps to point.
  EXPECT_EQ(l->GetDefaultShapeType(), gisShapeTypePoint) << "the import's type is unknown: code 0";
  // InfoText names the storage kind, which tells the two storages apart.
  EXPECT_NE(l->InfoText().find(Binary() ? "Binary Geometry" : "Normalized Geometry"), std::string::npos);
  ASSERT_GE(l->FindFieldIndex("NUM"), 0);
  ASSERT_GE(l->FindFieldIndex("LABEL"), 0);
  // The cursor must return shapes in import order, so the n-th shape pairs with source index n and
  // has UID n + 1.
  int n = 0;
  for (l->MoveFirst(GisWholeWorldExtent()); !l->Eof(); l->MoveNext(), ++n) {
    ASSERT_LT(n, source->ShapeCount());
    TGIS_Shape* got = l->GetCurrentShape();
    TGIS_Shape* want = source->ShapeAt(n);
    SCOPED_TRACE(n);
    EXPECT_EQ(got->Uid(), n + 1);
    // Normalized rows keep a multipoint as point elements; it reads back whole.
    EXPECT_EQ(got->ShapeType(), want->ShapeType());
    EXPECT_EQ(OgisParts(*got), OgisParts(*want));
    EXPECT_EQ(got->GetField("NUM").AsInteger(), (n + 1) * 11);
    EXPECT_EQ(got->GetField("LABEL").AsString(), want->GetField("LABEL").AsString());
  }
  EXPECT_EQ(n, source->ShapeCount());
  // Binary storage bounds its rows; normalized storage's extent comes from
  // its coordinate columns.
  const TGIS_Extent e = l->Extent();
  // XMin comes from the polygon's outer ring, which starts at x0 = -50. YMax comes from the
  // 16-point arc at y0 = 100, point i = 14: (14 % 3) * 0.25 + 14 * 0.125 = 2.25, giving 102.25.
  EXPECT_DOUBLE_EQ(e.XMin, -50);
  EXPECT_DOUBLE_EQ(e.YMax, 100 + 2 * 0.25 + 14 * 0.125);
  // A window query: binary storage puts it into the SQL, normalized applies
  // it to the rows it reads; both give the same shapes, with or without a viewer.
  int inWindow = 0;
  // Inside the window: the point (10.5, -20.25), the multipoint near (1, 2), the arc whose 3-point
  // part lies near (5, 5), and the long arc starting at (7, 8). The polygon, at Y of 40 and above,
  // falls outside.
  for (l->MoveFirst(TGIS_Extent{0, -30, 20, 10}); !l->Eof(); l->MoveNext()) ++inWindow;
  EXPECT_EQ(inWindow, 4) << "point, multipoint, the short arc part's shape, the long arc";
  // UID 4 is the polygon, which is source index 3 and has label "s3".
  TGIS_Shape* four = l->GetShape(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(OgisParts(*four), OgisParts(*source->ShapeAt(3)));
  EXPECT_EQ(four->GetField("LABEL").AsString(), "s3");
}

TEST_P(OgisLayerTest, NormalizedRowsOfEachShape) {
  // Normalized storage is required, because the test reads the point columns of the geometry table
  // directly.
  if (Binary()) GTEST_SKIP() << "normalized storage only";
  auto source = OgisSource();
  Imported(*source);
  // Columns 0 to 6 are GID, ESEQ, ETYPE, SEQ, X1, X16 and X3, and rows are sorted by shape,
  // element and sequence.
  auto rows = Rows("SELECT GID, ESEQ, ETYPE, SEQ, X1, X16, X3 FROM ROADS ORDER BY GID, ESEQ, SEQ");
  using R = std::vector<std::string>;
  // The key is GID/ESEQ/ETYPE/SEQ. The arc gives two one-row elements of type 2. The polygon's
  // 20-point ring spans SEQ 1 and 2 (16 + 4) beside a one-row hole. The 33-point arc spans SEQ 1
  // to 3.
  auto key = [](const R& r) { return r[0] + "/" + r[1] + "/" + r[2] + "/" + r[3]; };
  std::vector<std::string> keys;
  for (const R& r : rows) keys.push_back(key(r));
  // The multipoint (GID 2) is two point elements.
  EXPECT_EQ(keys, (std::vector<std::string>{"1/1/1/1", "2/1/1/1", "2/2/1/1", "3/1/2/1", "3/2/2/1", "4/1/3/1",
                                            "4/1/3/2", "4/2/3/1", "5/1/2/1", "5/1/2/2", "5/1/2/3"}));
  ASSERT_EQ(rows.size(), 11u);
  // Row 0 is the lone point, so X16 is empty.
  EXPECT_EQ(rows[0][5], "NULL") << "a single point leaves the other pairs NULL";
  // Row 2 is the multipoint's second element, whose X1 is 3.5.
  EXPECT_EQ(rows[2][4], "3.5") << "the multipoint's second point";
  // Row 3 is the arc's 16-point first element, which fills X16.
  EXPECT_NE(rows[3][5], "NULL") << "16 points fill the row";
  // Row 6 is the outer ring's second row, which holds points 17 to 20.
  EXPECT_EQ(rows[6][5], "NULL") << "20 points: the second row holds 4";
  EXPECT_NE(rows[6][6], "NULL");
  // The catalogue records normalized storage (0), 16 points per row and 2 ordinates.
  EXPECT_EQ(Rows("SELECT STORAGE_TYPE, MAX_PPR, COORD_DIMENSION FROM GEOMETRY_COLUMNS")[0],
            (R{"0", "16", "2"}));

  // A NULL X3 ends that row's points; a catalogue MAX_PPR of 8 caps each row.
  Sql("UPDATE ROADS SET X3=NULL WHERE GID=5 AND SEQ=1");
  // Each row is read only up to MAX_PPR pairs from here on, whatever it holds.
  Sql("UPDATE GEOMETRY_COLUMNS SET MAX_PPR=8");
  auto l = Opened(Cfg());
  TGIS_Shape* five = l->GetShape(5);
  ASSERT_NE(five, nullptr);
  // Shape 5: row 1 stops at the NULL X3 after 2 points, row 2 is capped at 8 of its 16, and row 3
  // keeps its 1 point, for 11 in all.
  EXPECT_EQ(five->GetNumPoints(), 2 + 8 + 1);
  TGIS_Shape* four = l->GetShape(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->GetNumParts(), 2);
  // The outer ring gets 8 capped points plus the 4 in its second row. The hole's 5 points fit
  // within the cap.
  EXPECT_EQ(four->GetPartSize(0), 8 + 4);
  EXPECT_EQ(four->GetPartSize(1), 5);
}

TEST_P(OgisLayerTest, EditSaveAndReopen) {
  auto source = OgisSource();
  Imported(*source);
  {
    auto l = Opened(Cfg());
    TGIS_Shape* s = l->GetShape(3);
    ASSERT_NE(s, nullptr);
    // Edits go to the shape that MakeEditable returns, not to the cursor's shape.
    s = s->MakeEditable();
    ASSERT_NE(s, nullptr);
    OgisSetParts(*s, {{{1, 1}, {2, 3}}});
    s->SetField("LABEL", "edited");
    // Shape 2, the multipoint, is deleted before the save.
    TGIS_Shape* gone = l->GetShape(2);
    ASSERT_NE(gone, nullptr);
    gone->MakeEditable()->Delete();
    // 40 points take three normalized rows (16 + 16 + 8). The new shape takes UID 6, the next
    // after the five imported shapes.
    TGIS_Shape* added = l->CreateShape(gisShapeTypeArc);
    ASSERT_NE(added, nullptr);
    added->Lock(2);
    added->AddPart();
    for (const TGIS_Point& p : OgisRing(40, 500, 500)) added->AddPoint(p);
    added->Unlock();
    added->SetField("NUM", 999);
    EXPECT_EQ(added->Uid(), 6);
    // The save writes every pending edit and leaves the layer unmodified.
    l->SaveData();
    EXPECT_FALSE(l->IsModified());
  }
  // A freshly opened layer sees only what the save stored.
  auto l = Opened(Cfg());
  std::map<int, TGIS_Shape*> seen;
  std::map<int, TOgisParts> parts;
  std::map<int, std::string> labels;
  for (l->MoveFirst(GisWholeWorldExtent()); !l->Eof(); l->MoveNext()) {
    TGIS_Shape* s = l->GetCurrentShape();
    parts[s->Uid()] = OgisParts(*s);
    labels[s->Uid()] = s->GetField("LABEL").AsString();
  }
  // 5 imported shapes, minus 1 deleted, plus 1 added, gives 5.
  EXPECT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts.count(2), 0u);
  EXPECT_EQ(parts[3], OgisPairs({{{1, 1}, {2, 3}}}));
  EXPECT_EQ(labels[3], "edited");
  EXPECT_EQ(parts[6], OgisPairs({OgisRing(40, 500, 500)}));
  // The new shape has exactly one attribute row.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS_FEA WHERE GID=6"), 1);
  if (Binary()) {
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS WHERE GID=6"), 1) << "the placeholder is overwritten";
  } else {
    // The 40-point shape is rewritten with 5 points: its three rows become one.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS WHERE GID=6"), 3);
    // Shrinking shape 6 to 5 points must rewrite its rows, not update them in place. The count
    // drops from 3 rows to 1.
    auto again = Opened(Cfg());
    TGIS_Shape* s = again->GetShape(6)->MakeEditable();
    OgisSetParts(*s, {OgisRing(5, 1, 1)});
    again->SaveData();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS WHERE GID=6"), 1);
    auto reread = Opened(Cfg());
    // The rewritten rows read back as the 5-point ring.
    EXPECT_EQ(OgisParts(*reread->GetShape(6)), OgisPairs({OgisRing(5, 1, 1)}));
  }
  EXPECT_EQ(Rows("SELECT GEOMETRY_TYPE FROM GEOMETRY_COLUMNS")[0][0], "1");
}

TEST_P(OgisLayerTest, ReservedUidLeavesExtentAndCursorAlone) {
  auto source = OgisSource();
  Imported(*source);
  auto l = Opened(Cfg());
  const TGIS_Extent before = l->Extent();
  // Reserves UID 6 on `l` without creating a shape. The reservation leaves a geometry row for GID
  // 6, as the count at the end shows.
  EXPECT_EQ(l->GetNewUid(), 6);
  // A reserved UID that was never saved: no shape, no stretched extent.
  auto again = Opened(Cfg());
  // The binary extent must not grow to cover the placeholder's bounds.
  if (Binary()) {
    EXPECT_DOUBLE_EQ(again->Extent().XMin, before.XMin);
    EXPECT_DOUBLE_EQ(again->Extent().XMax, before.XMax);
    EXPECT_DOUBLE_EQ(again->Extent().YMin, before.YMin);
    EXPECT_DOUBLE_EQ(again->Extent().YMax, before.YMax);
  }
  int n = 0, empty = 0;
  for (again->MoveFirst(GisWholeWorldExtent()); !again->Eof(); again->MoveNext()) {
    ++n;
    if (again->GetCurrentShape()->IsEmpty()) ++empty;
  }
  // The reservation writes no feature row, so the join leaves the placeholder out.
  EXPECT_EQ(n, 5);
  EXPECT_EQ(empty, 0);
  // The placeholder row stays in the geometry table, even though the cursor skips it.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS WHERE GID=6"), 1);
}

TEST_P(OgisLayerTest, BuildTwiceUpdatesTheCatalogueRow) {
  auto l = NewLayer(Cfg());
  // Build writes the tables and one catalogue row: arc code 9, feature table ROADS_FEA, geometry
  // table ROADS, key column GID.
  l->Build(Cfg(), GisWholeWorldExtent(), gisShapeTypeArc);
  EXPECT_EQ(Rows("SELECT GEOMETRY_TYPE, F_TABLE_NAME, G_TABLE_NAME, F_GEOMETRY_COLUMN FROM GEOMETRY_COLUMNS"),
            (std::vector<std::vector<std::string>>{{"9", "ROADS_FEA", "ROADS", "GID"}}));
  // Storages whose name ends in '2' use the short reference table name; the others use the long
  // one. Build writes one row either way.
  const bool shortName = std::string(GetParam().Storage).back() == '2';
  EXPECT_EQ(Scalar(shortName ? "SELECT COUNT(*) FROM SPATIAL_REFERENCE_SYS"
                             : "SELECT COUNT(*) FROM SPATIAL_REFERENCE_SYSTEMS"),
            1);
  auto other = NewLayer(Cfg());
  // Building the same name again replaces the catalogue row. The single row now holds polygon code
  // 11.
  other->Build(Cfg(), GisWholeWorldExtent(), gisShapeTypePolygon);
  EXPECT_EQ(Rows("SELECT GEOMETRY_TYPE FROM GEOMETRY_COLUMNS"), (std::vector<std::vector<std::string>>{{"11"}}));
  // The default shape type on open follows the catalogue row.
  auto opened = Opened(Cfg());
  EXPECT_EQ(opened->GetDefaultShapeType(), gisShapeTypePolygon);
}

TEST_P(OgisLayerTest, BadInputGivesClearErrors) {
  auto source = OgisSource();
  Imported(*source);
  try {
    // No catalogue row exists for RIVERS. The refusal must carry the text "0081" and the layer
    // name.
    Opened(Cfg("RIVERS"));
    ADD_FAILURE() << "a layer without a catalogue row opened";
  } catch (const EGIS_Exception& e) {
    EXPECT_NE(e.Message().find("0081"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("RIVERS"), std::string::npos);
  }
  // Three ordinates are refused with exactly this message. The value is set back to 2 right after
  // the check.
  Sql("UPDATE GEOMETRY_COLUMNS SET COORD_DIMENSION=3");
  try {
    Opened(Cfg());
    ADD_FAILURE() << "three ordinates accepted";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Message(), "Unsupported number of ordinates");
  }
  Sql("UPDATE GEOMETRY_COLUMNS SET COORD_DIMENSION=2");
  // The data is still there after the refused opens.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS_FEA"), 5);
  // On the PostgreSQL engine, a configuration with the MSJET dialect must be refused with the text
  // "0146".
  if (Pg()) {
    try {
      Opened(Config(GetParam().Storage, "MSJET"));
      ADD_FAILURE() << "a Jet dialect on PostgreSQL";
    } catch (const EGIS_Exception& e) {
      EXPECT_NE(e.Message().find("0146"), std::string::npos) << e.Message();
    }
  }
}

TEST_P(OgisLayerTest, SqlOfTheCursorAndGetShape) {
  auto source = OgisSource();
  Imported(*source);
  auto l = Opened(Cfg());
  std::vector<std::string> log;
  // Hooks on the layer's own connection see every statement the cursor runs.
  data::Connection* c = l->Connection();
  ASSERT_NE(c, nullptr);
  c->Hooks().StatementLog = [&](const std::string& sql) { log.push_back(sql); };
  // The GIS_UID filter becomes a key condition in the SQL itself, so only one shape comes back.
  l->MoveFirst(GisWholeWorldExtent(), "GIS_UID=2");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("(GEO.GID=2)"), std::string::npos) << log.back();
  int n = 0;
  for (; !l->Eof(); l->MoveNext()) ++n;
  EXPECT_EQ(n, 1);
  log.clear();
  // The GIS_AREA filter must stay out of the SQL text.
  l->MoveFirst(GisWholeWorldExtent(), "GIS_AREA>0");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().find("GIS_AREA"), std::string::npos) << log.back();
  log.clear();
  // A fresh layer with no cursor yet, so GetShape(4) is a read out of sequence.
  auto fresh = Opened(Cfg());
  fresh->Connection()->Hooks().StatementLog = [&](const std::string& sql) { log.push_back(sql); };
  ASSERT_NE(fresh->GetShape(4), nullptr);
  bool window = false;
  // A read out of sequence: the shape's own key only.
  for (const std::string& sql : log) window = window || sql.find("(GEO.GID>=4) and (GEO.GID<=4)") != std::string::npos;
  EXPECT_TRUE(window) << (log.empty() ? std::string() : log.back());
  // The hooks capture `log` by reference. Clearing them stops them from being called once `log` is
  // gone.
  c->Hooks().StatementLog = nullptr;
  fresh->Connection()->Hooks().StatementLog = nullptr;
}

// A read-only layer reads as usual, and every writing operation (save,
// import, build, UID reservation, field changes) does nothing: the database
// stays as it was, and the edits stay in memory, the layer modified.
TEST_P(OgisLayerTest, AReadOnlyLayerWritesNothing) {
  auto source = OgisSource();
  Imported(*source);
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  // The same layer as Cfg(), with ReadOnly=yes added after ADO.
  const std::string readOnly = Cfg("ROADS", "\\nReadOnly=yes");
  auto l = Opened(readOnly);
  EXPECT_TRUE(l->IsReadOnly());
  // Only the writable configuration reports GIS_CAPABILITY_OWN_FILE.
  EXPECT_EQ(l->Capabilities() & GIS_CAPABILITY_OWN_FILE, 0);
  EXPECT_NE(Opened(Cfg())->Capabilities() & GIS_CAPABILITY_OWN_FILE, 0);
  int n = 0;
  for (l->MoveFirst(GisWholeWorldExtent()); !l->Eof(); l->MoveNext()) ++n;
  EXPECT_EQ(n, source->ShapeCount());
  EXPECT_EQ(l->GetShape(4)->GetField("LABEL").AsString(), "s3");

  // Edits and deletes are still accepted in memory.
  TGIS_Shape* s = l->GetShape(3)->MakeEditable();
  OgisSetParts(*s, {{{1, 1}, {2, 3}}});
  s->SetField("LABEL", "edited");
  l->GetShape(2)->MakeEditable()->Delete();
  // No UID is reserved, so no shape can be made: a shape without a UID of
  // its own would hide the layer's other edits.
  EXPECT_EQ(l->GetNewUid(), -1);
  // Both ways of adding a shape, CreateShape and AddShapeCopy, must throw an error that mentions
  // "read-only".
  for (int copy = 0; copy < 2; ++copy) {
    try {
      if (copy == 0)
        l->CreateShape(gisShapeTypePoint);
      else
        l->AddShapeCopy(*source->ShapeAt(0), true);
      ADD_FAILURE() << "a read-only layer took a new shape";
    } catch (const EGIS_Exception& e) {
      EXPECT_NE(e.Message().find("read-only"), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(l->ShapeCount(), 2);
  EXPECT_EQ(l->GetShape(3)->GetField("LABEL").AsString(), "edited");
  // A field change, a save, an import and a build each return without writing. The dump comparison
  // at the end proves it.
  l->AddField("EXTRA", gisFieldTypeString, 10, 0);
  l->SaveData();
  EXPECT_TRUE(l->IsModified()) << "the edits are kept";
  EXPECT_EQ(l->GetShape(3)->GetField("LABEL").AsString(), "edited");
  EXPECT_EQ(OgisParts(*l->GetShape(3)), OgisPairs({{{1, 1}, {2, 3}}}));
  l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeArc, "", false);
  l->Build(readOnly, GisWholeWorldExtent(), gisShapeTypePolygon);
  // A read-only configuration never opened: import and build write nothing either.
  auto fresh = NewLayer(readOnly);
  fresh->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypePoint, "", false);
  NewLayer(readOnly)->Build(readOnly, GisWholeWorldExtent(), gisShapeTypeArc);
  EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before);
}

// A Features table other than the layer's feature table (here a view of it)
// gives the attributes; saving writes geometry rows only. Naming the feature
// table itself, in any letter case, is no other table.
TEST_P(OgisLayerTest, AFeaturesViewGivesAttributesAndSavesWriteGeometryOnly) {
  auto source = OgisSource();
  Imported(*source);
  // The view doubles NUM as NUM2, so shape 4's NUM of 44 reads as 88.
  Sql("CREATE VIEW ROADS_V AS SELECT GID, NUM * 2 AS NUM2, LABEL FROM ROADS_FEA");
  struct Case {
    const char* Features;
    bool External;
  };
  // The cases run in turn on one database, and each save adds a shape. The counts are therefore
  // taken afresh at the start of each case.
  for (const Case c : {Case{"ROADS_V", true}, Case{"ROADS_FEA", false}, Case{"roads_fea", false}}) {
    SCOPED_TRACE(c.Features);
    const std::int64_t geoRows = Scalar("SELECT COUNT(*) FROM ROADS");
    const std::int64_t feaRows = Scalar("SELECT COUNT(*) FROM ROADS_FEA");
    std::int32_t newUid = 0;
    {
      // The Features key is added after ADO, naming the view or the feature table itself.
      auto l = Opened(Cfg("ROADS", std::string("\\nFeatures=") + c.Features));
      if (c.External) {
        EXPECT_GE(l->FindFieldIndex("NUM2"), 0);
        EXPECT_LT(l->FindFieldIndex("NUM"), 0);
        EXPECT_EQ(l->GetShape(4)->GetField("NUM2").AsInteger(), 88);
      }
      // Each case edits shape 4's label and adds one point shape, then saves.
      TGIS_Shape* s = l->GetShape(4)->MakeEditable();
      s->SetField("LABEL", std::string("edited ") + c.Features);
      TGIS_Shape* added = l->CreateShape(gisShapeTypePoint);
      added->Lock(2);
      added->AddPoint({-7, 7});
      added->Unlock();
      newUid = added->Uid();
      l->SaveData();
      EXPECT_FALSE(l->IsModified());
    }
    // Geometry rows grow in every case.
    EXPECT_GT(Scalar("SELECT COUNT(*) FROM ROADS"), geoRows) << "the new shape's geometry";
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS WHERE GID=" + IntToStr(newUid)), 1);
    auto plain = Opened(Cfg());
    // With a view, nothing reaches ROADS_FEA, and shape 4 keeps "s3". The new shape has geometry
    // but no attribute row, so a plain layer's join cannot see it.
    if (c.External) {
      EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS_FEA"), feaRows) << "no attribute row";
      EXPECT_EQ(plain->GetShape(4)->GetField("LABEL").AsString(), "s3");
      EXPECT_EQ(plain->GetShape(newUid), nullptr) << "without its attribute row the join leaves it out";
    } else {
      // Naming the feature table in any letter case saves the attributes too: one new row and the
      // edited label.
      EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS_FEA"), feaRows + 1);
      EXPECT_EQ(plain->GetShape(4)->GetField("LABEL").AsString(), std::string("edited ") + c.Features);
      ASSERT_NE(plain->GetShape(newUid), nullptr);
    }
  }
}

// An import of one shape type writes the shapes of that type only.
TEST_P(OgisLayerTest, AnImportOfOneTypeWritesThatTypeOnly) {
  auto source = OgisSource();
  auto l = NewLayer(Cfg());
  // The arc filter keeps source indexes 2 and 4, which have NUM 33 and 55, and writes no other
  // shape.
  l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeArc, "", false);
  EXPECT_EQ(Rows("SELECT GEOMETRY_TYPE FROM GEOMETRY_COLUMNS")[0][0], "9");
  auto back = Opened(Cfg());
  EXPECT_EQ(back->GetDefaultShapeType(), gisShapeTypeArc);
  std::vector<std::int64_t> nums;
  for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext()) {
    TGIS_Shape* s = back->GetCurrentShape();
    EXPECT_EQ(s->ShapeType(), gisShapeTypeArc);
    nums.push_back(s->GetField("NUM").AsInt64());
    // NUM / 11 - 1 maps a stored shape back to its source index: 33 gives 2 and 55 gives 4.
    EXPECT_EQ(OgisParts(*s), OgisParts(*source->ShapeAt(static_cast<int>(nums.back() / 11 - 1))));
  }
  EXPECT_EQ(nums, (std::vector<std::int64_t>{33, 55}));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS_FEA"), 2);
}

// Each engine is run with one binary storage and one normalized storage.
INSTANTIATE_TEST_SUITE_P(Engines, OgisLayerTest,
                         ::testing::Values(TOgisCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TOgisCase{"sqlite", "SQLITE", "OpenGisNormalized2"},
                                           TOgisCase{"postgres", "POSTGRES", "OpenGisBlob2"},
                                           TOgisCase{"postgres", "POSTGRES", "OpenGisNormalized"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

// ---- two clients at once ----------------------------------------------------------------------

struct TOgisRaceCase {
  const char* Engine;
  const char* Storage;
};

// Same fixture as the layer suite, parameterized by engine and storage only; the dialect follows
// the engine.
class OgisRaceTest : public ::testing::TestWithParam<TOgisRaceCase>, public OgisFixture {
protected:
  void SetUp() override { Prepare(GetParam().Engine); }
  void TearDown() override { GisSetSqlRetryPause(nullptr); }
};

// Two programs add 500 shapes each to one layer at the same moment, each over
// its own connection, and save: 1000 UIDs, each shape stored once with its
// own geometry and attributes.
TEST_P(OgisRaceTest, TwoClientsAddingShapesNeverShareAUid) {
  // The real random pause between attempts lets the other client move on.
  GisSetSqlRetryPause(nullptr);
  const std::string dialect = Pg() ? "POSTGRES" : "MSJET";
  const std::string storage = GetParam().Storage;
  // Only the exact name "OpenGisBlob" counts as binary here, and this suite's parameters use
  // nothing else.
  const bool binary = storage == "OpenGisBlob";
  auto source = OgisSource();
  // Five shapes are imported first, so new UIDs must start at 6.
  NewLayer(Config(storage, dialect))
      ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  // A second spelling of the same database gives a second connection.
  std::string second = engine_.ConnectionString + ";application_name=second";
  // On SQLite, a directory symlink gives a second path to the same database file. Removing it
  // first clears a link left by an earlier run, which would make create_directory_symlink throw.
  std::string link;
  if (!Pg()) {
    const std::string folder = ExtractFileDir(data::DataSourceFile(engine_.ConnectionString));
    link = folder + "-race";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(folder, link);
    second = "Provider=SQLite;Data Source=" + link + "/Layers.mdb";
  }
  // configs[0] uses the engine's own connection string and configs[1] the second spelling, so the
  // two threads share no connection.
  const std::string configs[2] = {Config(storage, dialect),
                                  "Storage=" + storage + "\\nLayer=ROADS\\nDialect=" + dialect + "\\nADO=" + second};
  constexpr int kEach = 500;
  std::vector<std::int32_t> uids[2];
  std::string errors[2];
  // Each thread opens its own layer, adds 500 points, records their UIDs and saves once. Errors
  // are kept as text per thread, so nothing is thrown across the thread boundary.
  auto work = [&](int k) {
    try {
      TGIS_LayerSqlOgisAdo layer;
      layer.SetPath(configs[k]);
      layer.Open();
      for (int i = 0; i < kEach; ++i) {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
        s->Lock(2);
        // X equals NUM, which ties geometry to attributes. For k = 1, i = 7, both are 1007.
        s->AddPoint({k * 1000.0 + i, 0.5 * i});
        s->Unlock();
        s->SetField("NUM", k * 1000 + i);
        uids[k].push_back(s->Uid());
      }
      layer.SaveData();
    } catch (const Exception& e) {
      errors[k] = e.Message();
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  if (!link.empty()) std::filesystem::remove(link);
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  // 1000 distinct UIDs across both lists means no UID was handed to both clients.
  std::set<std::int32_t> all(uids[0].begin(), uids[0].end());
  all.insert(uids[1].begin(), uids[1].end());
  EXPECT_EQ(all.size(), 2u * kEach);
  EXPECT_EQ(*all.begin(), 6) << "after the five imported shapes";
  // 1000 new GIDs plus the 5 imported.
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT GID) FROM ROADS"), 2 * kEach + 5);
  // Normalized storage: one row per point shape, none left of a reservation.
  EXPECT_EQ(Scalar(binary ? "SELECT COUNT(*) FROM ROADS" : "SELECT COUNT(*) FROM ROADS WHERE GID > 5"),
            binary ? 2 * kEach + 5 : 2 * kEach);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS_FEA"), 2 * kEach + 5);
  // Each shape once, its point where its client put it.
  auto back = Opened(Config(storage, dialect));
  // Counted by NUM: each value must appear once, and its point must agree with it.
  std::map<std::int64_t, int> seen;
  int mismatched = 0;
  for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext()) {
    TGIS_Shape* s = back->GetCurrentShape();
    // The five imported shapes are left out; their NUM values are not client numbers.
    if (s->Uid() <= 5) continue;
    const std::int64_t num = s->GetField("NUM").AsInt64();
    ++seen[num];
    if (s->GetPoint(0, 0).X != static_cast<double>(num)) ++mismatched;
  }
  EXPECT_EQ(seen.size(), 2u * kEach);
  for (const auto& [num, n] : seen) EXPECT_EQ(n, 1) << num;
  EXPECT_EQ(mismatched, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, OgisRaceTest,
                         ::testing::Values(TOgisRaceCase{"sqlite", "OpenGisBlob"}, TOgisRaceCase{"postgres", "OpenGisBlob"},
                                           TOgisRaceCase{"sqlite", "OpenGisNormalized"},
                                           TOgisRaceCase{"postgres", "OpenGisNormalized"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

// ---- well-known binary: rows without a shape, the samples, and OGR ------------------------------

class OgisWkbTest : public ::testing::TestWithParam<const char*>, public OgisFixture {
protected:
  // The parameter is the engine name only. The storage is always OpenGisBlob, and the dialect
  // follows the engine.
  void SetUp() override { Prepare(GetParam()); }
  void TearDown() override { GisSetSqlRetryPause(nullptr); }
  std::string Cfg() const {
    return Config("OpenGisBlob", Pg() ? "POSTGRES" : "MSJET");
  }
  /// Writes `blob` (nullptr: NULL) as the geometry of row `gid`.
  void PutBlob(int gid, const std::vector<std::uint8_t>* blob) {
    // Writes a row straight into the tables, without any layer. The bounds span ±1e6, and the
    // matching attribute row lets the cursor's join reach the geometry.
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open("SELECT * FROM ROADS", c, 2, 3, 0);
    rs.AddNew();
    rs.Item("GID").SetValue(Variant(gid));
    // PostgreSQL's dialect renames the X bounds (xmin and xmax are system columns there).
    rs.Item(Pg() ? "GIS_XMIN" : "XMIN").SetValue(Variant(-1e6));
    rs.Item(Pg() ? "GIS_XMAX" : "XMAX").SetValue(Variant(1e6));
    rs.Item("YMIN").SetValue(Variant(-1e6));
    rs.Item("YMAX").SetValue(Variant(1e6));
    // Without a blob, the geometry column is left NULL.
    if (blob != nullptr) rs.Item("WKB_GEOMETRY").AppendChunk(*blob);
    rs.Update();
    rs.Close();
    c.Execute("INSERT INTO ROADS_FEA (GID) VALUES (" + IntToStr(gid) + ")");
  }
  // The root comes from SK_TEST_DATA, or tests/data relative to the working directory. A missing
  // file yields an empty vector, which callers assert against.
  static std::vector<std::uint8_t> ReadSample(const std::string& name) {
    const char* root = std::getenv("SK_TEST_DATA");
    std::ifstream in(std::string(root != nullptr ? root : "tests/data") + "/wkb/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_P(OgisWkbTest, RowsWithoutAShapeAreSkipped) {
  auto l = NewLayer(Cfg());
  // Build makes empty tables, so the six rows below are the only ones.
  l->Build(Cfg(), GisWholeWorldExtent(), gisShapeTypeArc);
  // A 3D point (type 1001), little-endian.
  std::vector<std::uint8_t> point3d = {1, 0xE9, 3, 0, 0};
  // A 5-byte header followed by three zeroed 8-byte ordinates, 29 bytes in all.
  point3d.resize(5 + 24, 0);
  const std::vector<std::uint8_t> good = ReadSample("good.wkb"), damaged = ReadSample("damaged.wkb");
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(damaged.empty());
  // The sample must parse on its own, so skipping the rows that use it would be the layer's doing.
  ASSERT_NE(GisCreateShapeFromWKB(good), nullptr);
  // Rows 1 to 6 hold good, NULL, good, 3D, damaged and good. Only 1, 3 and 6 may come back.
  PutBlob(1, &good);
  PutBlob(2, nullptr);
  PutBlob(3, &good);
  PutBlob(4, &point3d);
  PutBlob(5, &damaged);
  PutBlob(6, &good);
  auto opened = Opened(Cfg());
  std::vector<int> uids;
  for (opened->MoveFirst(GisWholeWorldExtent()); !opened->Eof(); opened->MoveNext())
    uids.push_back(opened->GetCurrentShape()->Uid());
  EXPECT_EQ(uids, (std::vector<int>{1, 3, 6}));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ROADS"), 6) << "nothing is removed by reading";
}

TEST_P(OgisWkbTest, StoredBlobsMatchOgr) {
  // Requires GDAL's Python bindings as the reference reader.
  SK_REQUIRE_ORACLE(sktest::HaveGdalPython(), "GDAL's Python bindings", "python3-gdal");
  auto source = OgisSource();
  {
    // The importing layer is scoped so that it is gone before the tables are read.
    auto l = NewLayer(Cfg());
    l->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  sktest::TTempDir dir;
  data::Connection c;
  c.Open(engine_.ConnectionString);
  data::Recordset rs;
  rs.Open("SELECT GID, WKB_GEOMETRY FROM ROADS ORDER BY GID", c);
  std::vector<std::vector<std::uint8_t>> blobs;
  for (; !rs.Eof(); rs.MoveNext()) {
    const Variant v = rs.Fields()[1].Value();
    // The geometry must arrive as a byte array.
    ASSERT_EQ(v.VarType(), varArray | varByte);
    const auto b = v.Bytes();
    blobs.emplace_back(b.begin(), b.end());
    // Files 1.wkb to 5.wkb are written in GID order, which is what the script's range(1, 6) reads.
    std::ofstream(dir.Path() + "/" + IntToStr(static_cast<int>(blobs.size())) + ".wkb", std::ios::binary)
        .write(reinterpret_cast<const char*>(blobs.back().data()), static_cast<std::streamsize>(b.size()));
  }
  ASSERT_EQ(blobs.size(), 5u);
  // OGR reads each blob and writes it again (little-endian, 2D): the bytes must not change;
  // it also names the type and point count. The two rings of the polygon do not nest, so
  // they are written as two polygons.
  const std::string script =
      "import sys\nfrom osgeo import ogr\n"
      "def count(g):\n"
      "    if g.GetGeometryCount() == 0: return max(g.GetPointCount(), 1)\n"
      "    return sum(count(g.GetGeometryRef(k)) for k in range(g.GetGeometryCount()))\n"
      "for i in range(1, 6):\n"
      "    b = open(sys.argv[1] + '/%d.wkb' % i, 'rb').read()\n"
      "    g = ogr.CreateGeometryFromWkb(b)\n"
      "    out = bytes(g.ExportToWkb(ogr.wkbNDR))\n"
      "    n = count(g)\n"
      "    print(g.GetGeometryName(), n, 'same' if out == b else 'differs')\n";
  std::ofstream(dir.Path() + "/check.py") << script;
  const std::string out = sktest::RunCommand("/usr/bin/python3 " + dir.Path() + "/check.py " + dir.Path());
  // Point counts: 1, 2, 16 + 3 = 19 for the arc, 20 + 5 = 25 for the polygon, and 33.
  EXPECT_EQ(out, "POINT 1 same\nMULTIPOINT 2 same\nMULTILINESTRING 19 same\nMULTIPOLYGON 25 same\nLINESTRING 33 same\n");
  // And the other way: OGR's WKB of a polygon with a hole reads back here.
  const std::string made = sktest::RunCommand(
      "/usr/bin/python3 -c \"from osgeo import ogr; import sys; "
      "sys.stdout.write(bytes(ogr.CreateGeometryFromWkt('POLYGON((0 0,10 0,10 10,0 0),(1 1,2 1,2 2,1 1))')"
      ".ExportToWkb(ogr.wkbXDR)).hex())\"");
  ASSERT_FALSE(made.empty());
  std::vector<std::uint8_t> bytes;
  // Hex is decoded two characters at a time, and a trailing odd character is dropped.
  for (std::size_t i = 0; i + 1 < made.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(made.substr(i, 2), nullptr, 16)));
  auto shape = GisCreateShapeFromWKB(bytes);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->ShapeType(), gisShapeTypePolygon);
  EXPECT_EQ(shape->GetNumParts(), 2);
  // Two rings of 4 points each: 8 points.
  EXPECT_EQ(shape->GetNumPoints(), 8);
}

// One case per engine. The storage is fixed by Cfg.
INSTANTIATE_TEST_SUITE_P(Engines, OgisWkbTest, ::testing::Values("sqlite", "postgres"));

TEST(OgisFactory, VrklsRowsGiveTheOpenGisClass) {
  const char* share = std::getenv("SK_SHARE_DIR");
  ASSERT_NE(share, nullptr);
  ::setenv("CommonFilesDir", share, 1);
  // Registers the database layer classes, so that GisCreateLayer can map a .VRKLS file to a class.
  GisDatabaseRegisterLayers();
  sktest::TTempDir dir("ogis");
  const std::string path = dir / "Rivers.VRKLS";
  {
    TGIS_LayerSqlOgisAdo layer;
    // Building from a file path rather than an inline configuration. The layer is scoped so it is
    // released before the factory opens the same path.
    layer.Build(path, TGIS_Extent{0, 0, 10, 10}, gisShapeTypeArc);
  }
  std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("rivers", path);
  // The factory must return the OpenGIS class itself; the dynamic_cast checks that.
  auto* layer = dynamic_cast<TGIS_LayerSqlOgisAdo*>(made.get());
  ASSERT_NE(layer, nullptr);
  layer->Open();
  EXPECT_TRUE(layer->IsBinaryStorage());
  EXPECT_EQ(layer->GetDefaultShapeType(), gisShapeTypeArc);
  // Build writes no shape rows, so the extent is empty.
  EXPECT_TRUE(GisIsEmptyExtent(layer->Extent())) << "no rows yet";
  // A normalized configuration over the same database.
  const std::string other = dir / "Normal.VRKLS";
  // A hand-written file for a normalized layer, whose ADO line names Layers.mdb.
  std::ofstream(other) << "[Vornakel Layer]\nStorage=opengisnormalized2\nLayer=LAKES\nDialect=MSJET\n"
                       << "ADO=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Layers.mdb\n";
  made = GisCreateLayer("lakes", other);
  auto* lakes = dynamic_cast<TGIS_LayerSqlOgisAdo*>(made.get());
  ASSERT_NE(lakes, nullptr);
  // LAKES has no tables yet, so Build must come before Open.
  lakes->Build(other, GisWholeWorldExtent(), gisShapeTypePolygon);
  lakes->Open();
  EXPECT_FALSE(lakes->IsBinaryStorage());
  EXPECT_EQ(lakes->GetDefaultShapeType(), gisShapeTypePolygon);
}

} // namespace ogis_test
