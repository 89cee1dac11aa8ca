// Adding shapes beside another client: each client reserves the UIDs of its
// new shapes as it makes them, whatever their number, and what it reserved
// but never saved leaves no row behind. And reading them back by uid on
// every storage gives what one query gives.
#include "gis/database/GisSharedConnections.h"
#include "gis/vector/GisGeometryBuilder.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <span>
#include <thread>
#include <vector>

namespace sqladd_test {

using sqltest_support::SqlStorageLayer;

struct TAddCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
  const char* GeometryTable; // the table of one row per stored shape
  const char* FeatureTable;  // the table of the attributes (may be the same)
};

std::ostream& operator<<(std::ostream& os, const TAddCase& c) {
  return os << c.Engine << "_" << c.Storage;
}

class SqlAddTest : public sqltest_support::TSqlEngineTest<TAddCase> {
protected:
  std::string Config(const std::string& ado) const {
    return std::string("Storage=") + GetParam().Storage + "\\nLayer=ROADS\\nDialect=" + GetParam().Dialect +
           "\\nADO=" + ado;
  }
  std::int64_t Scalar(const std::string& sql) const {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open(sql, c);
    return rs.Fields()[0].Value().AsInt64();
  }
  /// Rows of the geometry table and of the feature table.
  std::pair<std::int64_t, std::int64_t> Rows() const {
    return {Scalar(std::string("SELECT COUNT(*) FROM ") + GetParam().GeometryTable),
            Scalar(std::string("SELECT COUNT(*) FROM ") + GetParam().FeatureTable)};
  }
  /// A point shape numbered `num` at (num, 0.5).
  static void AddPoint(TGIS_LayerVector& layer, int num) {
    TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
    ASSERT_NE(s, nullptr) << "the layer takes no points";
    s->Lock(2);
    s->AddPoint({num * 1.0, 0.5});
    s->Unlock();
    s->SetField("NUM", num);
  }
  /// Imports `count` points numbered 1 ...
  void Seed(int count) {
    TGIS_LayerVector source;
    source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    source.AddField("NUM", gisFieldTypeNumber, 9, 0);
    for (int i = 1; i <= count; ++i) AddPoint(source, i);
    SqlStorageLayer(GetParam().Storage, Config(engine_.ConnectionString))
        ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypePoint, "", false);
  }
  /// A second spelling of the same database: a connection of its own.
  std::string SecondAdo() {
    if (Pg()) return engine_.ConnectionString + ";application_name=second";
    const std::string folder = ExtractFileDir(data::DataSourceFile(engine_.ConnectionString));
    link_ = folder + "-second";
    std::filesystem::remove(link_);
    std::filesystem::create_directory_symlink(folder, link_);
    return "Provider=SQLite;Data Source=" + link_ + "/Layers.mdb";
  }
  /// A shape as one query and a read by uid must both give it: its uid,
  /// NUM (-1 where the layer has none) and every vertex.
  static std::vector<double> ShapeOf(TGIS_Shape* s) {
    const Variant num = s->GetField("NUM");
    std::vector<double> out = {static_cast<double>(s->Uid()), VarIsClear(num) ? -1.0 : num.AsDouble()};
    out.reserve(2 + 2 * static_cast<std::size_t>(s->GetNumPoints()));
    for (int p = 0; p < s->GetNumParts(); ++p)
      for (int k = 0; k < s->GetPartSize(p); ++k) {
        const TGIS_Point pt = s->GetPoint(p, k);
        out.push_back(pt.X);
        out.push_back(pt.Y);
      }
    return out;
  }
  /// Imports `count` polygons, the i-th of vertices[(i - 1) % size] vertices,
  /// NUM 1000 + i (without `attributes`, a layer of no field); returns what
  /// one query reads of them, by uid.
  std::map<int, std::vector<double>> ImportPolygons(int count, std::span<const int> vertices,
                                                    bool attributes = true) {
    {
      TGIS_LayerVector source;
      source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
      if (attributes) source.AddField("NUM", gisFieldTypeNumber, 9, 0);
      for (int i = 1; i <= count; ++i) {
        const int n = vertices[static_cast<std::size_t>(i - 1) % vertices.size()];
        TGIS_Shape* s = source.CreateShape(gisShapeTypePolygon);
        s->Lock(2);
        s->AddPart();
        // AddPoint of each vertex, the points block grown once: grown a
        // vertex at a time, a ring of 70,000 is copied thousands of times.
        std::vector<TGIS_Point> ring;
        ring.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
          const double a = k == n - 1 ? 0 : 6.283185307179586 * k / (n - 1);
          ring.push_back({i * 10 + 4 * std::cos(a), 4 * std::sin(a) + (k % 7) * 1e-3});
        }
        GisAddPoints(*s, ring);
        s->Unlock();
        if (attributes) s->SetField("NUM", 1000 + i);
      }
      SqlStorageLayer(GetParam().Storage, Config(engine_.ConnectionString))
          ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypePolygon, "", false);
    }
    std::map<int, std::vector<double>> plain;
    auto layer = SqlStorageLayer(GetParam().Storage, Config(engine_.ConnectionString));
    layer->Open();
    for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
      plain[layer->GetCurrentShape()->Uid()] = ShapeOf(layer->GetCurrentShape());
    return plain;
  }
  void TearDown() override {
    if (!link_.empty()) std::filesystem::remove(link_);
    sqltest_support::TSqlEngineTest<TAddCase>::TearDown();
  }
  std::string link_;
};

// Two clients add 3,000 shapes each to one layer at the same moment, each
// over its own connection, and save: both succeed, twice as many UIDs, each shape
// stored once where its client put it, and no row is left of a reservation.
TEST_P(SqlAddTest, TwoClientsAddThousandsOfShapesAtOnce) {
  // The real random pause between attempts lets the other client move on.
  GisSetSqlRetryPause(nullptr);
  // Under the sanitizers a thousand shapes take the time three thousand do
  // without them: the two clients overlap as long.
  constexpr int kSeed = 5, kEach = SK_ADDRESS_SANITIZER ? 1000 : 3000;
  Seed(kSeed);
  const std::string configs[2] = {Config(engine_.ConnectionString), Config(SecondAdo())};
  std::vector<std::int32_t> uids[2];
  std::string errors[2];
  auto work = [&](int k) {
    const char* step = "opening";
    try {
      auto layer = SqlStorageLayer(GetParam().Storage, configs[k]);
      layer->Open();
      step = "adding";
      for (int i = 0; i < kEach; ++i) {
        AddPoint(*layer, (k + 1) * 10000 + i);
        uids[k].push_back(layer->ShapeAt(layer->ShapeCount() - 1)->Uid());
      }
      step = "saving";
      layer->SaveData();
    } catch (const Exception& e) {
      errors[k] = std::string(step) + ": " + e.Message();
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  std::set<std::int32_t> all(uids[0].begin(), uids[0].end());
  all.insert(uids[1].begin(), uids[1].end());
  EXPECT_EQ(all.size(), 2u * kEach);
  EXPECT_EQ(Rows(), std::make_pair(std::int64_t{2 * kEach + kSeed}, std::int64_t{2 * kEach + kSeed}));
  auto back = SqlStorageLayer(GetParam().Storage, configs[0]);
  back->Open();
  std::map<std::int64_t, int> seen;
  int misplaced = 0;
  for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext()) {
    TGIS_Shape* s = back->GetCurrentShape();
    const std::int64_t num = s->GetField("NUM").AsInt64();
    ++seen[num];
    if (s->GetPoint(0, 0).X != static_cast<double>(num)) ++misplaced;
  }
  EXPECT_EQ(seen.size(), 2u * kEach + kSeed);
  for (const auto& [num, n] : seen) EXPECT_EQ(n, 1) << num;
  EXPECT_EQ(misplaced, 0);
}

// Shapes made and then discarded, or left unsaved when the layer goes, or
// whose save failed and that were then discarded: their reserved UIDs leave
// no rows, and the stored shapes stay as they were.
TEST_P(SqlAddTest, UnsavedNewShapesLeaveNoRows) {
  constexpr int kSeed = 5;
  Seed(kSeed);
  const auto seeded = Rows();
  ASSERT_EQ(seeded, std::make_pair(std::int64_t{kSeed}, std::int64_t{kSeed}));
  const std::string config = Config(engine_.ConnectionString);
  {
    // Discarded.
    auto layer = SqlStorageLayer(GetParam().Storage, config);
    layer->Open();
    for (int i = 0; i < 30; ++i) AddPoint(*layer, 100 + i);
    layer->DiscardChanges();
    EXPECT_EQ(Rows(), seeded);
    // Never saved: the layer goes with its new shapes.
    for (int i = 0; i < 30; ++i) AddPoint(*layer, 200 + i);
  }
  EXPECT_EQ(Rows(), seeded);
  {
    // A save that fails (the attribute table is gone), then discarded.
    auto layer = SqlStorageLayer(GetParam().Storage, config);
    layer->Open();
    for (int i = 0; i < 30; ++i) AddPoint(*layer, 300 + i);
    const std::string fea = GetParam().FeatureTable;
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("ALTER TABLE " + fea + " RENAME TO AWAY_FEA");
    EXPECT_THROW(layer->SaveData(), Exception);
    c.Execute("ALTER TABLE AWAY_FEA RENAME TO " + fea);
    EXPECT_TRUE(layer->IsModified());
    layer->DiscardChanges();
  }
  EXPECT_EQ(Rows(), seeded);
  // A later add and save stores what it adds, and only that.
  {
    auto layer = SqlStorageLayer(GetParam().Storage, config);
    layer->Open();
    for (int i = 0; i < 30; ++i) AddPoint(*layer, 400 + i);
    layer->SaveData();
  }
  EXPECT_EQ(Rows(), std::make_pair(std::int64_t{kSeed + 30}, std::int64_t{kSeed + 30}));
}

// Shapes read by uid (in sequence, every third uid, out of sequence, and
// past the last) are the shapes one query reads, vertex for vertex and
// value for value, on every storage: polygons small and of hundreds, of
// thousands and of tens of thousands of vertices side by side, whose rows
// fill a window's memory below, about and above its bound.
TEST_P(SqlAddTest, ShapesReadByUidAreTheShapesOneQueryReads) {
  const int vertices[] = {8, 500, 2000, 9, 30000, 3, 70000, 2000, 500};
  constexpr int kCount = 27;
  const std::map<int, std::vector<double>> plain = ImportPolygons(kCount, vertices);
  const std::string config = Config(engine_.ConnectionString);
  ASSERT_EQ(plain.size(), static_cast<std::size_t>(kCount));
  std::vector<int> ascending, third, shuffled;
  for (int uid = 1; uid <= kCount + 3; ++uid) ascending.push_back(uid);
  for (int uid = 1; uid <= kCount + 3; uid += 3) third.push_back(uid);
  shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(107));
  const std::pair<const char*, std::vector<int>> orders[] = {
      {"in sequence", ascending}, {"every third", third}, {"out of sequence", shuffled}};
  for (const auto& [what, uids] : orders) {
    SCOPED_TRACE(what);
    auto layer = SqlStorageLayer(GetParam().Storage, config);
    layer->Open();
    // Twice over: the second walk reads into the first one's memory.
    for (int pass = 0; pass < 2; ++pass)
      for (const int uid : uids) {
        TGIS_Shape* s = layer->GetShape(uid);
        const auto it = plain.find(uid);
        if (it == plain.end()) {
          EXPECT_EQ(s, nullptr) << uid;
          continue;
        }
        ASSERT_NE(s, nullptr) << uid;
        ASSERT_TRUE(ShapeOf(s) == it->second) << "uid " << uid;
      }
  }
}

// A walk by uid that skips some (every third uid, a selection in uid
// order) reads windows that grow as a walk in sequence reads them: a uid
// ahead in the open window is reached by moving its cursor on, not by a
// statement of its own. The shapes are those one query reads, and a walk
// back to the first uid after the last reads them again.
TEST_P(SqlAddTest, AWalkThatSkipsUidsReadsWindowsNotAStatementPerUid) {
  constexpr int kCount = 600;
  const int vertices[] = {8, 8, 9, 40};
  const std::map<int, std::vector<double>> plain = ImportPolygons(kCount, vertices);
  ASSERT_EQ(plain.size(), static_cast<std::size_t>(kCount));
  std::vector<int> ascending, third, selection;
  for (int uid = 1; uid <= kCount; ++uid) ascending.push_back(uid);
  for (int uid = 1; uid <= kCount; uid += 3) third.push_back(uid);
  std::mt19937 rnd(113);
  for (int uid = 1; uid <= kCount; uid += 1 + static_cast<int>(rnd() % 12)) selection.push_back(uid);
  const std::pair<const char*, std::vector<int>> walks[] = {
      {"in sequence", ascending}, {"every third", third}, {"a selection in uid order", selection}};
  for (const auto& [what, uids] : walks) {
    SCOPED_TRACE(what);
    auto layer = SqlStorageLayer(GetParam().Storage, Config(engine_.ConnectionString));
    layer->Open();
    data::Connection* connection = dynamic_cast<TGIS_LayerSqlAdo&>(*layer).Connection();
    ASSERT_NE(connection, nullptr);
    int statements = 0;
    connection->Hooks().StatementLog = [&](const std::string&) { ++statements; };
    auto reset = ScopeExit([&] { connection->Hooks() = data::TDataHooks(); });
    for (int pass = 0; pass < 2; ++pass) {
      const int before = statements;
      for (const int uid : uids) {
        TGIS_Shape* s = layer->GetShape(uid);
        ASSERT_NE(s, nullptr) << uid;
        ASSERT_TRUE(ShapeOf(s) == plain.at(uid)) << "uid " << uid;
      }
      // Windows that double from one uid on cover the 600 uids in ten.
      EXPECT_LE(statements - before, 12) << "pass " << pass << " of " << uids.size() << " uids";
    }
  }
}

// A walk by uid in sequence asks the engine for each window's rows of the
// attribute table by their uids, as one query reads them, not for the whole
// table (PostgreSQL) or through the table's second index on the uid (SQLite,
// where that index holds all the table has: a layer of no field): judged by
// the plan the engine records for each window the walk ran, its rows read
// of the attribute table at most the window's uids.
class SqlAddNativeTest : public SqlAddTest {};

TEST_P(SqlAddNativeTest, AWalkInSequenceReadsOnlyTheWindowsRowsOfTheAttributeTable) {
  constexpr int kCount = 3000;
  const int vertices[] = {8, 9};
  const std::map<int, std::vector<double>> plain = ImportPolygons(kCount, vertices, false);
  ASSERT_EQ(plain.size(), static_cast<std::size_t>(kCount));
  if (Pg()) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    c.Execute("ANALYZE");
  }
  auto layer = SqlStorageLayer(GetParam().Storage, Config(engine_.ConnectionString));
  layer->Open();
  data::Connection* connection = dynamic_cast<TGIS_LayerSqlAdo&>(*layer).Connection();
  ASSERT_NE(connection, nullptr);
  std::vector<std::string> windows;
  connection->Hooks().StatementLog = [&](const std::string& sql) {
    if (sql.find(">=") != std::string::npos) windows.push_back(sql);
  };
  auto reset = ScopeExit([&] { connection->Hooks() = data::TDataHooks(); });
  for (int uid = 1; uid <= kCount; ++uid) {
    TGIS_Shape* s = layer->GetShape(uid);
    ASSERT_NE(s, nullptr) << uid;
    ASSERT_TRUE(ShapeOf(s) == plain.at(uid)) << "uid " << uid;
  }
  connection->Hooks() = data::TDataHooks();
  ASSERT_GE(windows.size(), 4u);
  data::Connection c;
  c.Open(engine_.ConnectionString);
  for (const std::string& sql : windows) {
    SCOPED_TRACE(sql);
    std::vector<std::string> plan;
    data::Recordset rs;
    rs.Open((Pg() ? "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " : "EXPLAIN QUERY PLAN ") + sql, c);
    for (; !rs.Eof(); rs.MoveNext()) plan.push_back(rs.Fields()[rs.Fields().Count() - 1].Value().AsString());
    std::string text;
    for (const std::string& line : plan) text += line + "\n";
    SCOPED_TRACE(text);
    if (!Pg()) {
      // The attribute table's rows found by its key, one per row of the window.
      bool byKey = false;
      for (const std::string& line : plan)
        if (line.find("FEA") != std::string::npos)
          byKey = line.find("SEARCH") != std::string::npos && line.find("PRIMARY KEY") != std::string::npos;
      EXPECT_TRUE(byKey);
      continue;
    }
    // The rows the attribute table's node read: those it gave and those its
    // filter removed.
    // A node's counts are a loop's: times its loops.
    std::int64_t read = 0, loops = 1;
    bool inFeature = false;
    for (const std::string& line : plan) {
      if (line.find("(actual") != std::string::npos) {
        inFeature = LowerCase(line).find("roads_fea") != std::string::npos;
        if (!inFeature) continue;
        const std::size_t rows = line.find("rows="), times = line.find("loops=");
        ASSERT_TRUE(rows != std::string::npos && times != std::string::npos);
        loops = std::atoll(line.c_str() + times + 6);
        read += std::atoll(line.c_str() + rows + 5) * loops;
      } else if (const std::size_t at = line.find("Rows Removed by Filter: "); inFeature && at != std::string::npos) {
        read += std::atoll(line.c_str() + at + 24) * loops;
      }
    }
    std::int64_t first = 0, last = 0;
    const std::size_t ge = sql.find(">="), le = sql.find("<=");
    ASSERT_TRUE(ge != std::string::npos && le != std::string::npos);
    first = std::atoll(sql.c_str() + ge + 2);
    last = std::atoll(sql.c_str() + le + 2);
    EXPECT_LE(read, std::min<std::int64_t>(last, kCount) - first + 1) << "uids " << first << " to " << last;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Storages, SqlAddTest,
    ::testing::Values(TAddCase{"sqlite", "MSJET", "Native", "ROADS_GEO", "ROADS_FEA"},
                      TAddCase{"sqlite", "MSJET", "Geomedia", "ROADS", "ROADS"},
                      TAddCase{"sqlite", "MSJET", "OpenGisBlob", "ROADS", "ROADS_FEA"},
                      TAddCase{"sqlite", "SQLITE", "OpenGisNormalized", "ROADS", "ROADS_FEA"},
                      TAddCase{"postgres", "POSTGRES", "Native", "ROADS_GEO", "ROADS_FEA"},
                      TAddCase{"postgres", "POSTGRES", "OpenGisBlob", "ROADS", "ROADS_FEA"},
                      TAddCase{"postgres", "POSTGRES", "OpenGisNormalized", "ROADS", "ROADS_FEA"}),
    [](const auto& info) { return std::string(info.param.Engine) + "_" + info.param.Storage; });

// The storage that keeps shapes and attributes in two tables joined by uid.
INSTANTIATE_TEST_SUITE_P(
    Storages, SqlAddNativeTest,
    ::testing::Values(TAddCase{"sqlite", "MSJET", "Native", "ROADS_GEO", "ROADS_FEA"},
                      TAddCase{"postgres", "POSTGRES", "Native", "ROADS_GEO", "ROADS_FEA"}),
    [](const auto& info) { return std::string(info.param.Engine) + "_" + info.param.Storage; });

} // namespace sqladd_test
