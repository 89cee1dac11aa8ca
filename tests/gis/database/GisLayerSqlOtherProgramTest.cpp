// What a SQL layer keeps from one statement to the next, when another
// program (the sqlite3 shell, psql) changes its tables in between: the
// largest stored box a bending viewer's window is made from, and the rows of
// a window of uids read ahead. The layers are opened through the layer
// factory and added to a viewer window; the other program copies rows the test
// stored beforehand in a second layer of the same database.
#include "gis/coords/GisDatums.h"
#include "gis/coords/GisProjections.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/gis/viewer/ViewerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sqlotherprogram_test {

constexpr double kDeg = M_PI / 180;

using TOtherCase = sqltest_support::TStorageCase;

class SqlOtherProgramTest : public sqltest_support::TSqlEngineTest<TOtherCase> {
protected:
  std::filesystem::path Dir() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sk-sqlother-" + IntToStr(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
  }
  /// The configuration file of layer `name` on the case's engine and storage.
  std::string ConfigFile(const std::string& name) {
    const std::string path = (Dir() / (name + ".VRKLS")).string();
    std::ofstream out(path, std::ios::trunc);
    out << "[Vornakel Layer]\nStorage=" << GetParam().Storage << "\nLayer=" << name
        << "\nDialect=" << GetParam().Dialect << "\nADO=" << engine_.ConnectionString << "\n";
    return path;
  }
  /// Runs `sql` in another program on the test's database: the sqlite3
  /// shell on the file, psql on the test's schema; fails the test when it
  /// does not end well.
  void RunOtherProgram(const std::string& sql) {
    ASSERT_EQ(sktest::RunOtherProgram(engine_, sql), 0) << sql;
  }
};

/// A polygon of the points given, or a line of them (NUM `num`).
void AddShape(TGIS_LayerVector& layer, TGIS_ShapeType type, const std::vector<TGIS_Point>& points, int num) {
  TGIS_Shape* s = layer.CreateShape(type);
  s->Lock(2);
  s->AddPart();
  for (const TGIS_Point& p : points) s->AddPoint(p);
  s->Unlock();
  s->SetField("NUM", num);
}

/// The shape of NUM `num` given the points `points` instead of its own.
void Reshape(TGIS_LayerVector& layer, int num, const std::vector<TGIS_Point>& points) {
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext())
    if (layer.GetCurrentShape()->GetField("NUM").AsInteger() == num) {
      TGIS_Shape* s = layer.GetCurrentShape()->MakeEditable();
      s->Lock(2);
      s->Reset();
      s->AddPart();
      for (const TGIS_Point& p : points) s->AddPoint(p);
      s->Unlock();
      return;
    }
  FAIL() << "no shape " << num;
}

/// 30 x 20 squares of 0.04 degrees a fifth of a degree apart from 5E 45N
/// (NUM 0 ...).
void FillSquares(TGIS_LayerVector& layer) {
  int num = 0;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 20; ++j, ++num) {
      const double lon = 5 + 0.2 * i, lat = 45 + 0.2 * j;
      AddShape(layer, gisShapeTypePolygon,
               {{lon, lat}, {lon, lat + 0.04}, {lon + 0.04, lat + 0.04}, {lon + 0.04, lat}, {lon, lat}}, num);
    }
}

/// The Lambert map the searches are made in: conic on 10E 45N, WGS 84.
std::unique_ptr<TGIS_ProjectionAbstract> Lambert() {
  auto p = GisProjectionList().FindProjection("LAM")->Create();
  p->SetDatum(GisDatumList().FindDatum("WGE"));
  TGIS_ProjectionSetUp s = p->Parameters();
  s.CentralMeridian = 10 * kDeg;
  s.OriginLatitude = 45 * kDeg;
  s.StandardParallel1 = 35 * kDeg;
  s.StandardParallel2 = 55 * kDeg;
  p->SetUp(s);
  return p;
}

/// The shapes far larger than the squares, along the parallel of 47N from
/// 10W to 30E: a line of its two ends, and a strip of a twentieth of a
/// degree. Their straight sides on a Lambert map leave the parallel by more
/// than a degree in the middle.
const std::vector<TGIS_Point> kLongLine{{-10, 47}, {30, 47}};
const std::vector<TGIS_Point> kLongStrip{{-10, 47}, {30, 47}, {30, 47.05}, {-10, 47.05}, {-10, 47}};
constexpr int kMovedNum = 123, kAddedNum = 5000;

// The layer is searched in a Lambert viewer (its largest stored box is
// measured), then another program stores a row far larger than the rest:
// it moves a square to the long strip, or inserts the long line. Searches,
// the index's FindFirst and Locate on the middle of the new shape, where its
// straight sides run on the map far from its stored box, find it, and
// find what the same shapes held in memory find. A search with nothing
// changed measures nothing again.
TEST_P(SqlOtherProgramTest, ARowAnotherProgramStoresLargerThanTheRestIsFoundAtTheNextSearch) {
  GisDatabaseRegisterLayers();
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "a square moved to a long strip" : "a long line inserted");
    const std::string name = moved ? "MOVED" : "ADDED", spareName = name + "SPARE";
    const std::string path = ConfigFile(name), sparePath = ConfigFile(spareName);
    std::map<int, std::int32_t> spareUids;
    {
      TGIS_LayerVector source;
      source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
      source.AddField("NUM", gisFieldTypeNumber, 9, 0);
      FillSquares(source);
      sqltest_support::SqlStorageLayer(GetParam().Storage, path)
          ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      // The spare layer: the same squares, the one moved as the other
      // program will move it, and the one added.
      TGIS_LayerVector spare;
      spare.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
      spare.AddField("NUM", gisFieldTypeNumber, 9, 0);
      FillSquares(spare);
      Reshape(spare, kMovedNum, kLongStrip);
      AddShape(spare, gisShapeTypeArc, kLongLine, kAddedNum);
      auto stored = sqltest_support::SqlStorageLayer(GetParam().Storage, sparePath);
      stored->ImportLayer(&spare, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    }
    const std::unique_ptr<TGIS_ProjectionAbstract> projection = Lambert();
    // Viewer windows as a user has them: the SQL layer's, and one of the
    // same shapes held in memory.
    TViewerForm form(100, 100), memoryForm(100, 100);
    TGIS_Viewer& viewer = *form.viewer;
    TGIS_Viewer& memoryViewer = *memoryForm.viewer;
    for (TGIS_Viewer* v : {&viewer, &memoryViewer}) {
      v->Units().SetType(gisUnitsMeter);
      v->SetProjection(projection.get());
    }
    // The pixels each window paints of a view.
    const auto painted = [&](TViewerForm& f, const TGIS_Extent& e) {
      f.viewer->SetVisibleExtent(e);
      f.viewer->Invalidate();
      TViewerForm::Pump();
      TBitmap bitmap(100, 100, pf24bit);
      f.viewer->RenderToBitmap(&bitmap);
      std::vector<COLORREF> pixels;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) pixels.push_back(f.Pixel(x, y)), pixels.push_back(BitmapPixel(bitmap, x, y));
      return pixels;
    };
    auto* memory = new TGIS_LayerVector();
    memory->SetName("memory");
    memory->Open();
    memory->AddField("NUM", gisFieldTypeNumber, 9, 0);
    FillSquares(*memory);
    memoryViewer.Add(memory);
    memory->Units().SetType(gisUnitsDegreeDecimal);
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer(name, path);
    auto* layer = dynamic_cast<TGIS_LayerSqlAbstract*>(made.get());
    ASSERT_NE(layer, nullptr);
    made.release();
    viewer.Add(layer);
    layer->Units().SetType(gisUnitsDegreeDecimal);
    ASSERT_FALSE(layer->ViewerKeepsLayerBoxes());
    std::unique_ptr<TGIS_LayerAbstract> spareMade = GisCreateLayer(spareName, sparePath);
    auto* spare = dynamic_cast<TGIS_LayerSqlAbstract*>(spareMade.get());
    ASSERT_NE(spare, nullptr);
    spare->Open();
    for (spare->MoveFirst(GisWholeWorldExtent()); !spare->Eof(); spare->MoveNext())
      spareUids[spare->GetCurrentShape()->GetField("NUM").AsInteger()] = spare->GetCurrentShape()->Uid();
    ASSERT_EQ(spareUids.size(), 601u);
    for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
      if (layer->GetCurrentShape()->GetField("NUM").AsInteger() == kMovedNum)
        ASSERT_EQ(layer->GetCurrentShape()->Uid(), spareUids.at(kMovedNum));

    // The aggregate queries of a measure, as this layer's connection sends them.
    int measures = 0;
    auto* ado = dynamic_cast<TGIS_LayerSqlAdo*>(layer);
    ASSERT_NE(ado, nullptr);
    ado->Connection()->Hooks().StatementLog = [&](const std::string& sql) {
      if (sql.find("MAX(") != std::string::npos || sql.find("max(") != std::string::npos) ++measures;
    };
    auto unhook = ScopeExit([&] { ado->Connection()->Hooks() = data::TDataHooks(); });

    // Views 4 km wide on the middle of the long shapes on the map (the
    // middle of their straight sides, north of 47N), and on a square.
    const double lat = moved ? 47.02 : 47;
    const TGIS_Point ends[2] = {layer->PointToViewer({-10, lat}), layer->PointToViewer({30, lat})};
    const TGIS_Point middle{(ends[0].X + ends[1].X) / 2, (ends[0].Y + ends[1].Y) / 2};
    ASSERT_GT(layer->PointFromViewer(middle).Y, 48);
    const TGIS_Point square = layer->PointToViewer({7.02, 46.02});
    const auto viewAt = [](const TGIS_Point& c) {
      return TGIS_Extent{c.X - 2000, c.Y - 2000, c.X + 2000, c.Y + 2000};
    };
    const auto nums = [](TGIS_LayerVector& l, const TGIS_Extent& w) {
      std::set<std::int64_t> found;
      for (l.MoveFirst(w); !l.Eof(); l.MoveNext()) found.insert(l.GetCurrentShape()->GetField("NUM").AsInt64());
      return found;
    };
    const auto check = [&](const TGIS_Extent& w) -> std::set<std::int64_t> {
      const std::set<std::int64_t> want = nums(*memory, w);
      EXPECT_EQ(nums(*layer, w), want);
      std::set<std::int64_t> viaFind;
      for (TGIS_Shape* s = layer->FindFirst(w); s != nullptr; s = layer->FindNext())
        viaFind.insert(s->GetField("NUM").AsInt64());
      EXPECT_EQ(viaFind, want);
      const TGIS_Point c{(w.XMin + w.XMax) / 2, (w.YMin + w.YMax) / 2};
      double got = -1, near = -1;
      auto* hit = dynamic_cast<TGIS_Shape*>(layer->LocateShape(c, 100, false, got));
      auto* wanted = dynamic_cast<TGIS_Shape*>(memory->LocateShape(c, 100, false, near));
      EXPECT_EQ(hit != nullptr, wanted != nullptr);
      if (hit != nullptr && wanted != nullptr) EXPECT_EQ(hit->GetField("NUM").AsInt64(), wanted->GetField("NUM").AsInt64());
      return want;
    };
    EXPECT_TRUE(check(viewAt(middle)).empty());
    EXPECT_EQ(check(viewAt(square)).size(), 1u);
    const std::vector<COLORREF> empty = painted(form, viewAt(middle));
    EXPECT_EQ(empty, painted(memoryForm, viewAt(middle)));
    ASSERT_GE(measures, 1);
    // Nothing changed: the measure stays.
    measures = 0;
    check(viewAt(middle));
    check(viewAt(square));
    if (!Pg()) EXPECT_EQ(measures, 0); // a PostgreSQL server's other databases may write

    const int num = moved ? kMovedNum : kAddedNum;
    const std::int32_t uid = spareUids.at(num);
    std::string sql = "BEGIN;\n";
    std::vector<std::string> tables{layer->GeometryTableName()};
    std::vector<std::string> spareTables{spare->GeometryTableName()};
    if (layer->FeatureTableName() != layer->GeometryTableName()) {
      tables.push_back(layer->FeatureTableName());
      spareTables.push_back(spare->FeatureTableName());
    }
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const std::string key = layer->UidColumn(false) + "=" + IntToStr(uid);
      if (moved) sql += "DELETE FROM " + tables[t] + " WHERE " + key + ";\n";
      sql += "INSERT INTO " + tables[t] + " SELECT * FROM " + spareTables[t] + " WHERE " + key + ";\n";
    }
    RunOtherProgram(sql + "COMMIT;");
    if (moved)
      Reshape(*memory, kMovedNum, kLongStrip);
    else
      AddShape(*memory, gisShapeTypeArc, kLongLine, kAddedNum);
    memory->RecalcExtent();
    // The next paint draws the new shape, as the window of the shapes
    // held in memory does.
    const std::vector<COLORREF> drawn = painted(form, viewAt(middle));
    EXPECT_NE(drawn, empty);
    EXPECT_EQ(drawn, painted(memoryForm, viewAt(middle)));
    const std::set<std::int64_t> want = check(viewAt(middle));
    EXPECT_EQ(want, std::set<std::int64_t>{num});
    check(viewAt(square));
    EXPECT_GE(measures, 1);
  }
}

// A walk by uid (GetShape of each uid in turn: windows of uids read ahead,
// without a statement per uid) goes on after another program changed the
// values and the shape of rows ahead of it, and deleted one: the uids of the
// window read before the change show the rows as that window read them (as
// a cursor's walk shows the rows as its query found them); every uid past
// that window, and a walk begun again, shows the stored rows, and the
// deleted row is not found.
TEST_P(SqlOtherProgramTest, AWalkByUidShowsAnotherProgramsChangesFromTheNextWindowOn) {
  GisDatabaseRegisterLayers();
  const std::string path = ConfigFile("WALKED"), sparePath = ConfigFile("WALKEDSPARE");
  {
    TGIS_LayerVector source;
    source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    source.AddField("NUM", gisFieldTypeNumber, 9, 0);
    FillSquares(source);
    sqltest_support::SqlStorageLayer(GetParam().Storage, path)
        ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    Reshape(source, kMovedNum, kLongStrip);
    sqltest_support::SqlStorageLayer(GetParam().Storage, sparePath)
        ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("WALKED", path);
  auto* layer = dynamic_cast<TGIS_LayerSqlAbstract*>(made.get());
  ASSERT_NE(layer, nullptr);
  layer->Open();
  std::unique_ptr<TGIS_LayerAbstract> spareMade = GisCreateLayer("WALKEDSPARE", sparePath);
  auto* spare = dynamic_cast<TGIS_LayerSqlAbstract*>(spareMade.get());
  ASSERT_NE(spare, nullptr);
  spare->Open();
  std::vector<std::int32_t> uids;
  std::map<std::int32_t, std::int64_t> nums;
  for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) {
    uids.push_back(layer->GetCurrentShape()->Uid());
    nums[uids.back()] = layer->GetCurrentShape()->GetField("NUM").AsInt64();
  }
  ASSERT_EQ(uids.size(), 600u);
  std::sort(uids.begin(), uids.end());
  // The walk reads windows growing from one uid to many: after 40 uids the
  // window holds the next ones.
  std::size_t at = 0;
  for (; at < 40; ++at) {
    TGIS_Shape* s = layer->GetShape(uids[at]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetField("NUM").AsInt64(), nums[uids[at]]);
  }
  // Ahead of the walk: values changed, a shape moved (the one of kMovedNum,
  // taken from the spare layer, of the same uid) and a row deleted.
  const std::string key = layer->UidColumn(false), fields = layer->FeatureTableName();
  const std::int32_t moved = [&] {
    for (const auto& [uid, num] : nums)
      if (num == kMovedNum) return uid;
    return -1;
  }();
  ASSERT_GT(moved, uids[at]);
  const std::int32_t gone = uids[at + 30];
  std::string sql = "BEGIN;\nUPDATE " + fields + " SET NUM=NUM+10000 WHERE " + key + ">" + IntToStr(uids[at]) +
                    " AND " + key + "<=" + IntToStr(uids[at + 60]) + ";\n";
  std::vector<std::string> tables{layer->GeometryTableName()}, spareTables{spare->GeometryTableName()};
  if (layer->FeatureTableName() != layer->GeometryTableName()) {
    tables.push_back(layer->FeatureTableName());
    spareTables.push_back(spare->FeatureTableName());
  }
  for (std::size_t t = 0; t < tables.size(); ++t) {
    sql += "DELETE FROM " + tables[t] + " WHERE " + key + "=" + IntToStr(moved) + " OR " + key + "=" +
           IntToStr(gone) + ";\n";
    sql += "INSERT INTO " + tables[t] + " SELECT * FROM " + spareTables[t] + " WHERE " + key + "=" +
           IntToStr(moved) + ";\n";
  }
  RunOtherProgram(sql + "COMMIT;");
  // The last window read before the change: its uids from `at` on, by the
  // statements the walk sends (none for a uid of the window).
  int statements = 0;
  auto* ado = dynamic_cast<TGIS_LayerSqlAdo*>(layer);
  ASSERT_NE(ado, nullptr);
  ado->Connection()->Hooks().StatementLog = [&](const std::string&) { ++statements; };
  auto unhook = ScopeExit([&] { ado->Connection()->Hooks() = data::TDataHooks(); });
  const auto stored = [&](std::size_t k, TGIS_Shape* s) {
    const std::int32_t uid = uids[k];
    SCOPED_TRACE(uid);
    if (uid == gone) {
      EXPECT_EQ(s, nullptr);
      return;
    }
    ASSERT_NE(s, nullptr);
    const std::int64_t changed = k >= 41 && k <= 100 ? 10000 : 0;
    if (uid == moved) {
      EXPECT_GE(s->GetExtent().XMax - s->GetExtent().XMin, 39);
      EXPECT_EQ(s->GetField("NUM").AsInt64(), kMovedNum);
    } else {
      EXPECT_EQ(s->GetField("NUM").AsInt64(), nums[uid] + changed);
      EXPECT_LE(s->GetExtent().XMax - s->GetExtent().XMin, 0.05);
    }
  };
  std::size_t past = at;
  for (; past < uids.size(); ++past) {
    const int before = statements;
    TGIS_Shape* s = layer->GetShape(uids[past]);
    if (statements != before) {
      // The first uid past the window: read now.
      stored(past, s);
      break;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetField("NUM").AsInt64(), nums[uids[past]]);
  }
  ASSERT_LT(past, uids.size());
  for (std::size_t k = past + 1; k < uids.size(); ++k) stored(k, layer->GetShape(uids[k]));
  // A walk begun again reads the stored rows.
  for (std::size_t k = 0; k < uids.size(); ++k) stored(k, layer->GetShape(uids[k]));
}

// Two layer objects of one table share a connection. The second searches in
// a Lambert viewer while the first's save of the long strip made a small
// square stands in a transaction the caller began; a later statement of
// that transaction fails and the caller rolls it back. The rows the second
// layer measured never were: its next search finds the strip again, as a
// fresh layer object does.
TEST_P(SqlOtherProgramTest, AMeasureTakenInsideATransactionThatRollsBackIsNotKept) {
  GisDatabaseRegisterLayers();
  const std::string path = ConfigFile("ROLLED");
  {
    TGIS_LayerVector source;
    source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    source.AddField("NUM", gisFieldTypeNumber, 9, 0);
    FillSquares(source);
    Reshape(source, kMovedNum, kLongStrip);
    sqltest_support::SqlStorageLayer(GetParam().Storage, path)
        ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  const std::unique_ptr<TGIS_ProjectionAbstract> projection = Lambert();
  // The layer that saves, opened by itself, and the one that searches, in
  // a viewer window.
  std::unique_ptr<TGIS_LayerAbstract> savingMade = GisCreateLayer("ROLLED", path);
  auto* saving = dynamic_cast<TGIS_LayerSqlAdo*>(savingMade.get());
  ASSERT_NE(saving, nullptr);
  saving->Open();
  TViewerForm form(100, 100);
  TGIS_Viewer& viewer = *form.viewer;
  viewer.Units().SetType(gisUnitsMeter);
  viewer.SetProjection(projection.get());
  const auto searching = [&](TGIS_Viewer& v) {
    std::unique_ptr<TGIS_LayerAbstract> made = GisCreateLayer("ROLLED", path);
    auto* layer = dynamic_cast<TGIS_LayerSqlAdo*>(made.get());
    made.release();
    v.Add(layer);
    layer->Units().SetType(gisUnitsDegreeDecimal);
    return layer;
  };
  TGIS_LayerSqlAdo* layer = searching(viewer);
  ASSERT_NE(layer, nullptr);
  ASSERT_FALSE(layer->ViewerKeepsLayerBoxes());
  data::Connection* connection = layer->Connection();
  ASSERT_EQ(connection, saving->Connection());
  // A view 4 km wide on the middle of the strip on the map, north of 47N,
  // where its straight sides run far from its stored box.
  const TGIS_Point ends[2] = {layer->PointToViewer({-10, 47.02}), layer->PointToViewer({30, 47.02})};
  const TGIS_Point middle{(ends[0].X + ends[1].X) / 2, (ends[0].Y + ends[1].Y) / 2};
  ASSERT_GT(layer->PointFromViewer(middle).Y, 48);
  const TGIS_Extent view{middle.X - 2000, middle.Y - 2000, middle.X + 2000, middle.Y + 2000};
  const auto nums = [&](TGIS_LayerVector& l) {
    std::set<std::int64_t> found;
    for (l.MoveFirst(view); !l.Eof(); l.MoveNext()) found.insert(l.GetCurrentShape()->GetField("NUM").AsInt64());
    return found;
  };
  ASSERT_EQ(nums(*layer), std::set<std::int64_t>{kMovedNum});

  connection->BeginTrans();
  Reshape(*saving, kMovedNum, {{7, 47}, {7, 47.04}, {7.04, 47.04}, {7.04, 47}, {7, 47}});
  saving->SaveData();
  // The second layer sees the transaction's rows: no strip.
  EXPECT_TRUE(nums(*layer).empty());
  // A later statement of the transaction fails, and the caller rolls it back.
  connection->Hooks().FailAt = connection->StatementCount() + 1;
  EXPECT_THROW(connection->Execute("DELETE FROM " + layer->GeometryTableName() + " WHERE 1=0"), data::EDataError);
  connection->Hooks() = data::TDataHooks();
  connection->RollbackTrans();
  EXPECT_EQ(nums(*layer), std::set<std::int64_t>{kMovedNum});
  // A fresh layer object finds the same.
  TViewerForm freshForm(100, 100);
  freshForm.viewer->Units().SetType(gisUnitsMeter);
  freshForm.viewer->SetProjection(projection.get());
  EXPECT_EQ(nums(*searching(*freshForm.viewer)), std::set<std::int64_t>{kMovedNum});
}

INSTANTIATE_TEST_SUITE_P(Storages, SqlOtherProgramTest,
                         ::testing::Values(TOtherCase{"sqlite", "MSJET", "Native"},
                                           TOtherCase{"sqlite", "MSJET", "OpenGisBlob"},
                                           TOtherCase{"postgres", "POSTGRES", "Native"},
                                           TOtherCase{"postgres", "POSTGRES", "OpenGisBlob"}),
                         [](const auto& info) {
                           return std::string(info.param.Engine) + "_" + info.param.Storage;
                         });

} // namespace sqlotherprogram_test
