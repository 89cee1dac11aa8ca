// Two layers of one database, sharing its connection: a walk of the large
// one with reads and saves of the other beside it, while another program
// holds the lock the saves need. The walk's rows stay in the engine but for
// a window, and every value of both layers reads back exactly.
#include "gis/database/GisLayerSqlAdo.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/database/GisSharedConnections.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace sqlbeside_test {

struct TEngineCase {
  const char* Engine;
  const char* Dialect;
};

std::ostream& operator<<(std::ostream& os, const TEngineCase& c) {
  return os << c.Engine;
}

constexpr int kShapes = 400;
// Each shape's outline: this many vertices (some 8 kB of geometry).
constexpr int kVertices = 500;

std::string Label(int uid) {
  return "shape " + IntToStr(uid) + std::string(static_cast<std::size_t>(uid % 97), '+');
}
std::int64_t Big(int uid) {
  return static_cast<std::int64_t>(uid) * 1099511627776LL + 3;
}

class SqlBesideTest : public sqltest_support::TSqlEngineTest<TEngineCase> {
protected:
  // The waits are set before anything can skip the test, so that TearDown
  // always puts back what was there (a skipped case must not leave the
  // process with no wait at all).
  void SetUp() override {
    stall_ = data::SetSqliteBusyStall(std::chrono::seconds(60));
    lockTimeout_ = data::SetPostgresLockTimeout(std::chrono::seconds(60));
    TSqlEngineTest::SetUp();
  }
  void TearDown() override {
    data::SetSqliteBusyStall(stall_);
    data::SetPostgresLockTimeout(lockTimeout_);
    TSqlEngineTest::TearDown();
  }
  std::string Config(const std::string& layer) const {
    return std::string("Storage=Native\\nLayer=") + layer + "\\nDialect=" + GetParam().Dialect +
           "\\nADO=" + engine_.ConnectionString;
  }
  std::unique_ptr<TGIS_LayerSqlAbstract> Opened(const std::string& layer) {
    auto l = sqltest_support::SqlStorageLayer("Native", Config(layer), layer);
    l->Open();
    return l;
  }

  // The large layer LARGE and the small one SMALL (see below).
  void ImportLayers();
  // Walks the large layer, checking every shape; every 60 shapes reads the
  // small layer's shape 2 (it holds the last count saved), gives it the
  // next count, saves it through `save` and reads it back. Returns the
  // counts saved.
  int WalkAndSave(TGIS_LayerSqlAbstract& large, TGIS_LayerSqlAbstract& small, const std::function<void()>& save);

  std::chrono::milliseconds stall_{0}, lockTimeout_{0};
};

// The large layer: lines of many vertices, a 64-bit number (NULL on every
// fifth) and a label.
std::unique_ptr<TGIS_LayerVector> LargeSource() {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("BIG", gisFieldTypeNumber, 20, 0);
  source->AddField("LABEL", gisFieldTypeString, 255, 0);
  for (int i = 1; i <= kShapes; ++i) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    for (int v = 0; v < kVertices; ++v) s->AddPoint({i + v * 0.001, v * 0.001});
    s->Unlock();
    if (i % 5 != 0) s->SetField("BIG", Variant(Big(i)));
    s->SetField("LABEL", Label(i));
  }
  return source;
}

std::unique_ptr<TGIS_LayerVector> SmallSource() {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("COUNT", gisFieldTypeNumber, 20, 0);
  for (int i = 1; i <= 3; ++i) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({i * 1.0, i * 1.0});
    s->Unlock();
    s->SetField("COUNT", Variant(std::int64_t{0}));
  }
  return source;
}

void SqlBesideTest::ImportLayers() {
  auto source = LargeSource();
  sqltest_support::SqlStorageLayer("Native", Config("LARGE"), "LARGE")
      ->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  auto small = SmallSource();
  sqltest_support::SqlStorageLayer("Native", Config("SMALL"), "SMALL")
      ->ImportLayer(small.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

// Checks the large layer's shape `uid` as the walk gives it.
void ExpectLargeShape(TGIS_Shape* s, int uid) {
  ASSERT_EQ(s->Uid(), uid);
  EXPECT_EQ(s->GetNumPoints(), kVertices) << uid;
  const Variant big = s->GetFieldEx("BIG");
  if (uid % 5 == 0)
    EXPECT_TRUE(big.IsNull() || big.IsEmpty()) << uid;
  else
    EXPECT_EQ(big.AsInt64(), Big(uid)) << uid;
  EXPECT_EQ(s->GetFieldEx("LABEL").AsString(), Label(uid)) << uid;
}

int SqlBesideTest::WalkAndSave(TGIS_LayerSqlAbstract& large, TGIS_LayerSqlAbstract& small,
                               const std::function<void()>& save) {
  int walked = 0, saved = 0;
  for (large.MoveFirst(GisWholeWorldExtent()); !large.Eof() && !HasFatalFailure(); large.MoveNext()) {
    ++walked;
    ExpectLargeShape(large.GetCurrentShape(), walked);
    if (HasFatalFailure()) break;
    if (walked % 60 != 5) continue;
    EXPECT_EQ(small.GetShape(2)->GetFieldEx("COUNT").AsInt64(), saved) << walked;
    ++saved;
    small.GetShape(2)->MakeEditable()->SetField("COUNT", Variant(static_cast<std::int64_t>(saved)));
    save();
    EXPECT_EQ(small.GetShape(2)->GetFieldEx("COUNT").AsInt64(), saved) << walked;
  }
  EXPECT_EQ(walked, kShapes);
  return saved;
}

// A walk of the large layer; every so many shapes the other layer's shape
// is read and saved with a new count while another program holds the lock
// (let go once the save waits for it). Both layers share the connection.
// The saves land and are read back beside the walk and after it; the walk
// gives every shape with its values; what the statements beside the walk
// had the engine read into memory stays within a window (the rest of the
// walk was read whole before).
TEST_P(SqlBesideTest, AWalkBesideAnotherLayersReadsAndSavesKeepsAWindow) {
  ImportLayers();
  auto large = Opened("LARGE");
  auto small = Opened("SMALL");
  data::Connection* shared = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
  auto release = ScopeExit([&] { GisSharedConnections().Release(shared); });
  const data::TReadsBeside before = shared->ReadsBeside();
  // Another program holds the lock each save needs, until it waits.
  const int saved = WalkAndSave(*large, *small, [&] {
    sktest::RunWhileAHolderWaits(engine_, small->AttributeTableName(), [&] { small->SaveData(); });
  });
  const data::TReadsBeside after = shared->ReadsBeside();
  // A window (1 MB) and the row that passes it, of the 3 MB and more the
  // rest of the walk held before.
  EXPECT_LE(after.PeakBytes, std::size_t{(1u << 20) + 64 * 1024});
  EXPECT_LT(after.Rows - before.Rows, static_cast<std::uint64_t>(kShapes / 2));
  large.reset();
  small.reset();
  auto again = Opened("SMALL");
  EXPECT_EQ(again->GetShape(2)->GetFieldEx("COUNT").AsInt64(), saved);
  EXPECT_EQ(again->GetShape(1)->GetFieldEx("COUNT").AsInt64(), 0);
}

// The walk and the other layer's reads and saves inside a transaction the
// caller began on the shared connection: the saves nest in it and land at
// its commit (or go with its rollback), the walk gives every shape, and
// beside it the engine holds no more than a window of the walk (PostgreSQL
// keeps the walk's cursor open in the transaction, on the one session).
TEST_P(SqlBesideTest, AWalkInsideTheCallersTransactionKeepsAWindowBesideTheSaves) {
  ImportLayers();
  // The rollback first: the commit then starts from the stored counts.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    auto large = Opened("LARGE");
    auto small = Opened("SMALL");
    data::Connection* shared = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
    auto release = ScopeExit([&] { GisSharedConnections().Release(shared); });
    const data::TReadsBeside before = shared->ReadsBeside();
    shared->BeginTrans();
    const int saved = WalkAndSave(*large, *small, [&] {
      small->SaveData();
      EXPECT_TRUE(shared->InTransaction()) << "the save ended the caller's transaction";
    });
    const data::TReadsBeside after = shared->ReadsBeside();
    EXPECT_LE(after.PeakBytes, std::size_t{(1u << 20) + 64 * 1024});
    EXPECT_LT(after.Rows - before.Rows, static_cast<std::uint64_t>(kShapes / 2));
    EXPECT_EQ(after.Sessions, 1) << "a statement left the caller's transaction";
    if (commit)
      shared->CommitTrans();
    else
      shared->RollbackTrans();
    large.reset();
    small.reset();
    auto again = Opened("SMALL");
    EXPECT_EQ(again->GetShape(2)->GetFieldEx("COUNT").AsInt64(), commit ? saved : 0);
    EXPECT_EQ(again->GetShape(1)->GetFieldEx("COUNT").AsInt64(), 0);
  }
}

// The caller's transaction committed half way through the walk, after the
// other layer's save in it: the save is stored at once (a layer on a
// connection of its own reads it while the walk is open), the saves after
// the commit land on their own, and the walk goes on to give every shape,
// holding no more than a window beside the commit and the saves (the rest
// of the walk was read whole at the commit before; on PostgreSQL the
// server now keeps it).
TEST_P(SqlBesideTest, AWalkGoesOnPastTheCommitOfTheCallersTransactionKeepingAWindow) {
  ImportLayers();
  auto large = Opened("LARGE");
  auto small = Opened("SMALL");
  data::Connection* shared = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
  auto release = ScopeExit([&] { GisSharedConnections().Release(shared); });
  // Another connection's view of the small layer's stored count.
  const auto stored = [&] {
    const std::string own = engine_.ConnectionString + ";application_name=sk_check";
    auto check = sqltest_support::SqlStorageLayer(
        "Native", "Storage=Native\\nLayer=SMALL\\nDialect=" + std::string(GetParam().Dialect) + "\\nADO=" + own, "SMALL");
    check->Open();
    return check->GetShape(2)->GetFieldEx("COUNT").AsInt64();
  };
  const data::TReadsBeside before = shared->ReadsBeside();
  shared->BeginTrans();
  int saved = 0;
  const int total = WalkAndSave(*large, *small, [&] {
    small->SaveData();
    if (!shared->InTransaction()) return;
    if (++saved < 3) return;
    shared->CommitTrans();
    EXPECT_EQ(stored(), saved) << "the commit did not store the save";
  });
  EXPECT_FALSE(shared->InTransaction());
  EXPECT_GT(total, saved) << "no save came after the commit";
  const data::TReadsBeside after = shared->ReadsBeside();
  EXPECT_LE(after.PeakBytes, std::size_t{(1u << 20) + 2 * 64 * 1024});
  EXPECT_LT(after.Rows - before.Rows, static_cast<std::uint64_t>(kShapes / 2));
  large.reset();
  small.reset();
  EXPECT_EQ(stored(), total);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlBesideTest,
                         ::testing::Values(TEngineCase{"sqlite", "MSJET"}, TEngineCase{"postgres", "POSTGRES"}),
                         [](const auto& info) { return std::string(info.param.Engine); });

} // namespace sqlbeside_test
