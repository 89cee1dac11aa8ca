// Tests that compare against an outside tool (GDAL, libtiff's tools,
// ImageMagick, sqlite3, ...). scripts/install-deps.sh installs every such
// tool; where one is still missing, a test skips with the reason on a
// developer's machine, and fails under CI (CI=true, as .ci/run runs) or
// with SK_REQUIRE_ORACLES=1, so that no oracle is lost without a word.
// The message names the Debian package that should have brought the tool.
// tests/oracles/oracle_support.py makes the same decision for the Python
// oracles (exit 77, a skip, only where oracles are not required).
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "RunTool.h"

namespace sktest {

/// Whether a missing oracle fails the test instead of skipping it.
inline bool OraclesRequired() {
  const char* ci = std::getenv("CI");
  const char* required = std::getenv("SK_REQUIRE_ORACLES");
  return (ci != nullptr && std::string(ci) == "true") ||
         (required != nullptr && std::string(required) == "1");
}

/// What a test says of a missing oracle: what is missing and which package
/// of scripts/install-deps.sh brings it.
inline std::string MissingOracle(const std::string& what, const std::string& package) {
  return what + " is missing (scripts/install-deps.sh installs the package " + package + ")";
}

/// Whether an optional oracle is here: a test that compares against it
/// only where it is gets a failure where oracles are required and it is not.
inline bool OracleAvailable(bool have, const std::string& what, const std::string& package) {
  if (!have && OraclesRequired()) ADD_FAILURE() << MissingOracle(what, package) << " (oracles are required here)";
  return have;
}

/// The package of scripts/install-deps.sh that brings an oracle known by a
/// short name ("GDAL": its Python bindings, "ezdxf", ...).
inline std::string OraclePackage(const std::string& what) {
  static const struct {
    const char* What;
    const char* Package;
  } kKnown[] = {{"GDAL", "python3-gdal"},     {"ezdxf", "python3-ezdxf"},   {"ImageMagick", "imagemagick"},
                {"sqlite3", "sqlite3"},       {"gdalinfo", "gdal-bin"},     {"ogr2ogr", "gdal-bin"},
                {"ogrinfo", "gdal-bin"},      {"shapely", "python3-shapely"}, {"libxml2", "libxml2-utils"}};
  for (const auto& k : kKnown)
    if (what == k.What) return k.Package;
  return "named there for " + what;
}

/// As above, for an oracle known by its short name.
inline bool OracleAvailable(bool have, const std::string& what) {
  return OracleAvailable(have, what, OraclePackage(what));
}

/// Whether GDAL's Python bindings (python3-gdal) can be run.
inline bool HaveGdalPython() {
  static const bool have = std::system("/usr/bin/python3 -c 'import osgeo.ogr' >/dev/null 2>&1") == 0;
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

/// Ends the test unless the oracle is here (`have`), naming what is missing
/// and the package that brings it.
#define SK_REQUIRE_ORACLE(have, what, package)                                                     \
  do {                                                                                             \
    if (!(have)) SK_ORACLE_MISSING(sktest::MissingOracle((what), (package)));                      \
  } while (false)

/// Ends the test unless the command-line tool is on the path.
#define SK_REQUIRE_TOOL(tool, package) SK_REQUIRE_ORACLE(sktest::HasTool(tool), (tool), (package))
