// What each test program and each of its tests costs in processor time.
//
// Where SK_TEST_COST_LOG names a file, every test program appends to it one
// line per test and one for the whole program, each in a single write to a
// file opened for appending, so that the programs CTest runs side by side
// do not mix their lines:
//
//   test <program> <test> <cpu seconds> <wall seconds>
//   program <program> <cpu seconds> <wall seconds>
//
// The processor time is the program's own (every thread) and that of the
// child processes it waited for (the oracles, a second instance of the
// program). <program> is the executable's name, with "-<i>of<n>" for a shard
// of a sharded program. The test command sums the file at the end of each
// test phase (scripts/test-cost.py). Without the variable nothing is
// measured.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double SecondsOf(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// This process's processor time and that of the children it waited for.
double ProcessorSeconds() {
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  return SecondsOf(self.ru_utime) + SecondsOf(self.ru_stime) +
         SecondsOf(children.ru_utime) + SecondsOf(children.ru_stime);
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ProgramName() {
  std::string name = program_invocation_short_name;
  const char* total = std::getenv("GTEST_TOTAL_SHARDS");
  const char* index = std::getenv("GTEST_SHARD_INDEX");
  if (total != nullptr && index != nullptr && std::atoi(total) > 1)
    name += "-" + std::to_string(std::atoi(index) + 1) + "of" + total;
  return name;
}

// Appends one line in one write; a line that cannot be written is dropped
// (the measure never fails a test).
void AppendLine(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  ::close(fd);
}

class TTestCostListener : public ::testing::EmptyTestEventListener {
 public:
  TTestCostListener(std::string path, std::string program)
      : path_(std::move(path)), program_(std::move(program)) {}

  void OnTestStart(const ::testing::TestInfo&) override {
    cpuAtStart_ = ProcessorSeconds();
    wallAtStart_ = WallSeconds();
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %.3f %.3f\n", ProcessorSeconds() - cpuAtStart_,
                  WallSeconds() - wallAtStart_);
    AppendLine(path_, "test " + program_ + " " + info.test_suite_name() + "." + info.name() +
                          numbers);
  }

 private:
  std::string path_;
  std::string program_;
  double cpuAtStart_ = 0;
  double wallAtStart_ = 0;
};

struct TTestCost {
  std::string path;
  std::string program;
  pid_t owner = ::getpid();
  double wallAtStart = WallSeconds();

  TTestCost() {
    const char* log = std::getenv("SK_TEST_COST_LOG");
    if (log == nullptr || *log == '\0') return;
    path = log;
    program = ProgramName();
    // The listener list is the test program's own singleton: a program
    // with a main of its own keeps it through InitGoogleTest.
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new TTestCostListener(path, program));
  }

  ~TTestCost() {
    // A forked child (a death test) does not speak for the program.
    if (path.empty() || ::getpid() != owner) return;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %.3f %.3f\n", ProcessorSeconds(),
                  WallSeconds() - wallAtStart);
    AppendLine(path, "program " + program + numbers);
  }
};

const TTestCost kTestCost;

} // namespace
