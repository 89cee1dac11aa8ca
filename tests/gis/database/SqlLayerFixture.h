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

#include <csignal>
#include <ostream>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

/// The end of a child that writes one byte to its progress pipe per
/// statement: the bytes read before the kill and the child's wait status.
struct TKilledChild {
  long Seen = 0;
  int Status = 0;
};

/// Reads the child's progress until `killAt` statements have passed (all of
/// them when `killAt` is negative, or until the child ends), then kills it
/// with SIGKILL, closes the pipe and waits for it.
inline TKilledChild KillAfterStatements(pid_t child, int progress, long killAt) {
  TKilledChild end;
  char buffer[4096];
  while (killAt < 0 || end.Seen < killAt) {
    const long want = killAt < 0 ? static_cast<long>(sizeof buffer)
                                 : std::min<long>(static_cast<long>(sizeof buffer), killAt - end.Seen);
    const ssize_t n = ::read(progress, buffer, static_cast<std::size_t>(want));
    if (n <= 0) break; // the child's work ended
    end.Seen += n;
  }
  ::kill(child, SIGKILL);
  ::close(progress);
  ::waitpid(child, &end.Status, 0);
  return end;
}

/// A case of a test run on each engine and storage: the engine ("sqlite",
/// "postgres"), the dialect and the storage the layer's configuration names.
struct TStorageCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
};

inline std::ostream& operator<<(std::ostream& os, const TStorageCase& c) {
  return os << c.Engine << "_" << c.Storage;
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
