// A test program started by hand (not by CTest) finds its fixtures as under
// CTest: SK_SOURCE_DIR and SK_TEST_DATA default to this source tree, before
// any test runs. A value already set is kept.
#include <cstdlib>
#include <string>

namespace {

struct TDefaultTestEnvironment {
  TDefaultTestEnvironment() {
    const std::string source = SK_DEFAULT_SOURCE_DIR;
    ::setenv("SK_SOURCE_DIR", source.c_str(), 0);
    ::setenv("SK_TEST_DATA", (source + "/tests/data").c_str(), 0);
  }
};

const TDefaultTestEnvironment kDefaultTestEnvironment;

} // namespace
