// Tests that compare against an outside tool (GDAL, libtiff's tools,
// ImageMagick, sqlite3, ...). scripts/install-deps.sh installs every such
// tool; where one is still missing, a test skips with the reason on a
// developer's machine, and fails under CI (CI=true, as .ci/run runs) or
// with SK_REQUIRE_ORACLES=1, so that no oracle is lost without a word.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace sktest {

/// Whether a missing oracle fails the test instead of skipping it.
inline bool OraclesRequired() {
  const char* ci = std::getenv("CI");
  const char* required = std::getenv("SK_REQUIRE_ORACLES");
  return (ci != nullptr && std::string(ci) == "true") ||
         (required != nullptr && std::string(required) == "1");
}

/// Whether an optional oracle is here: a test that compares against it
/// only where it is gets a failure where oracles are required and it is not.
inline bool OracleAvailable(bool have, const std::string& what) {
  if (!have && OraclesRequired()) ADD_FAILURE() << what << " is missing (oracles are required here)";
  return have;
}

} // namespace sktest

/// Ends the test for a missing oracle: a skip, or a failure where oracles
/// are required (see above). Use it in the test body or its SetUp.
#define SK_ORACLE_MISSING(why)                                                                     \
  do {                                                                                             \
    if (sktest::OraclesRequired()) FAIL() << (why) << " (oracles are required here)";             \
    GTEST_SKIP() << (why);                                                                         \
  } while (false)
