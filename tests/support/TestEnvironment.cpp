// The environment every test program starts in, before any test runs.
//
// A test program started by hand (not by CTest) finds its fixtures as under
// CTest: SK_SOURCE_DIR and SK_TEST_DATA default to this source tree. A value
// already set is kept.
//
// Each test program gets a temporary folder of its own as TMPDIR, removed
// when it ends. Everything a test makes there stays out of other programs'
// way: temporary files, and the local sockets by which a running copy of the
// program is found (another test program, a second run of the test command
// or a user's own copy of the program would otherwise answer and end the
// test's instance). Processes a test starts inherit the folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TDefaultTestEnvironment {
  std::string privateTemp;
  pid_t owner = ::getpid();

  TDefaultTestEnvironment() {
    const std::string source = SK_DEFAULT_SOURCE_DIR;
    ::setenv("SK_SOURCE_DIR", source.c_str(), 0);
    ::setenv("SK_TEST_DATA", (source + "/tests/data").c_str(), 0);

    // The programs a test starts (the oracles: Python with GDAL, ImageMagick,
    // libtiff's tools; hundreds a run) take the heap's memory in huge pages
    // where the kernel gives them on request. Their time went mostly to
    // page faults (a raster test program's shard: 1.3 million faults and
    // 31 CPU-s, 26 of them its children's; with this 0.35 million and
    // 20-23 CPU-s), on machines where a fault is dear (virtual machines) and
    // more so when every core is busy. This program's own allocator read
    // the setting when it started, so what its tests measure of its own
    // memory stays in ordinary pages (a test program started by another
    // one takes it for itself too). A value already set is kept.
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 0);

    // A test program started by another one (a second instance, say) stays
    // in its parent's folder.
    const char* base = std::getenv("TMPDIR");
    const char* inherited = std::getenv("SK_TEST_TMPDIR");
    if (base != nullptr && inherited != nullptr && *inherited != '\0' &&
        std::string(base) == inherited)
      return;
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/sk-test-program-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    // Open to every user as /tmp is: tests drop root's rights in children.
    ::chmod(pattern.c_str(), 01777);
    privateTemp = pattern;
    // The folder the program was started with, where other programs meet.
    ::setenv("SK_SHARED_TMPDIR", pattern.substr(0, pattern.rfind('/')).c_str(), 1);
    ::setenv("TMPDIR", privateTemp.c_str(), 1);
    ::setenv("SK_TEST_TMPDIR", privateTemp.c_str(), 1);
  }

  ~TDefaultTestEnvironment() {
    // A forked child (a death test, a process killed on purpose) ending
    // normally must not take its parent's folder with it.
    if (privateTemp.empty() || ::getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(privateTemp, ignored);
  }
};

const TDefaultTestEnvironment kDefaultTestEnvironment;

} // namespace
