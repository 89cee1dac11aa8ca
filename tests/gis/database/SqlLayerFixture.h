// Test helper of the SQL layer tests: the setup every fixture run on one
// engine shares, and the layer class of each storage.
#pragma once

#include "gis/database/GisLayerSqlAdo.h"
#include "gis/database/GisLayerSqlGm.h"
#include "gis/database/GisLayerSqlOgis.h"
#include "gis/database/GisSqlRetry.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace sqltest_support {

/// A layer of `storage` ("Native", "Geomedia", else OpenGIS) on `config`,
/// named `name`.
inline std::unique_ptr<TGIS_LayerSqlAbstract> SqlStorageLayer(const std::string& storage,
                                                              const std::string& config,
                                                              const std::string& name = "layer") {
  std::unique_ptr<TGIS_LayerSqlAbstract> l;
  if (SameText(storage, "Native"))
    l = std::make_unique<TGIS_LayerSqlAdo>();
  else if (SameText(storage, "Geomedia"))
    l = std::make_unique<TGIS_LayerSqlGmAdo>();
  else
    l = std::make_unique<TGIS_LayerSqlOgisAdo>();
  l->SetPath(config);
  l->SetName(name);
  return l;
}

/// A test on the engine its case names (`Engine`: "sqlite" or "postgres"):
/// the build's dialect files, a fresh database of that engine in `engine_`,
/// and the write retries without their pauses.
template <class TCase>
class TSqlEngineTest : public ::testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    const char* share = std::getenv("SK_SHARE_DIR");
    ASSERT_NE(share, nullptr);
    ::setenv("CommonFilesDir", share, 1);
    SK_MAKE_TEST_ENGINE(engine_, this->GetParam().Engine);
    GisSetSqlRetryPause([](int) {});
  }
  void TearDown() override { GisSetSqlRetryPause(nullptr); }

  bool Pg() const { return engine_.Engine == data::TEngine::PostgreSQL; }

  sktest::TTestEngine engine_;
};

} // namespace sqltest_support
