// The console report of a benchmark program plus, at the end, the ratios it
// exists to show: for each pair, our run's CPU time per iteration over the
// baseline's (a reference library, or the floor of the standard library) in
// the same run. CPU time, since the programs are single-threaded and wall
// time follows whatever else the machine runs. A ratio above 1 is how many
// times slower ours is. With repetitions (--benchmark_repetitions=N) each
// side counts with the median of its runs; PooledRounds() makes a program
// run its benchmarks in several rounds, ours and the baseline interleaved.
// The machine's load (/proc/loadavg) is printed at the start and at the end,
// since a ratio read on a busy machine is not one read on a quiet one.
//
//   int main(int argc, char** argv) {
//     return RunBenchmarksWithRatios(argc, argv, {{"float to text", "BM_FloatToStr",
//                                                  "BM_FloatToChars"}});
//   }
#pragma once

#include "platform/rtl/Format.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// The machine's load averages and running/total tasks as /proc/loadavg
/// gives them ("7.12 6.40 5.98 9/812"); "unknown" where it cannot be read.
inline std::string MachineLoad() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen, tasks;
  if (!(in >> one >> five >> fifteen >> tasks)) return "unknown";
  return one + " " + five + " " + fifteen + " " + tasks;
}

/// Prints "machine load (<when>): <MachineLoad()>" on its own line.
inline void PrintMachineLoad(const std::string& when) {
  const std::string line = "machine load (" + when + "): " + MachineLoad() + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

/// The command line with pooled rounds added unless it chooses them itself:
/// each benchmark runs `rounds` times, the runs of all benchmarks in random
/// order (so ours and its baseline alternate through the run), and each
/// side's ratio counts with its median. Keep the returned arguments alive
/// while the benchmarks run; `argc` is updated.
inline std::vector<char*> PooledRounds(int& argc, char** argv, int rounds = 5) {
  static std::vector<std::string> added;
  std::vector<char*> args(argv, argv + argc);
  bool chosen = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0 ||
        std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0)
      chosen = true;
  if (!chosen) {
    added = {Format("--benchmark_repetitions=%d", {rounds}),
             "--benchmark_enable_random_interleaving=true"};
    for (std::string& a : added)
      args.push_back(a.data());
  }
  argc = int(args.size());
  args.push_back(nullptr);
  return args;
}

/// One line of the ratio table: full benchmark names (with their arguments,
/// "BM_Add/10000"), ours first.
struct TBenchRatio {
  std::string Label;
  std::string Ours;
  std::string Baseline;
  /// Also the ratio of wall-clock times (work shared with a server process).
  bool Wall = false;
  /// Printed after the ratio on its line (the peak memory of both sides, say).
  std::string Note{};
};

class TRatioReporter : public ::benchmark::ConsoleReporter {
public:
  explicit TRatioReporter(std::vector<TBenchRatio> ratios, std::string heading = "ours / baseline")
      : ConsoleReporter(OO_Tabular), ratios_(std::move(ratios)), heading_(std::move(heading)) {}

  bool ReportContext(const Context& context) override {
    PrintMachineLoad("start");
    return ConsoleReporter::ReportContext(context);
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        perIteration_[r.benchmark_name()].push_back(r.cpu_accumulated_time / double(r.iterations));
        wallPerIteration_[r.benchmark_name()].push_back(r.real_accumulated_time / double(r.iterations));
      }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintMachineLoad("end");
    for (const TBenchRatio& ratio : ratios_) {
      auto ours = perIteration_.find(ratio.Ours), base = perIteration_.find(ratio.Baseline);
      if (ours == perIteration_.end() || base == perIteration_.end()) continue;
      const double baseTime = Median(base->second);
      if (baseTime <= 0) continue;
      const std::string line =
          Format("%s, %s: %.2f", {heading_, ratio.Label, Median(ours->second) / baseTime}) +
          (ratio.Note.empty() ? std::string() : "; " + ratio.Note) + "\n";
      std::fputs(line.c_str(), stdout);
      if (!ratio.Wall) continue;
      const double baseWall = Median(wallPerIteration_[ratio.Baseline]);
      if (baseWall <= 0) continue;
      const std::string wall = Format("%s (wall clock), %s: %.2f\n",
                                      {heading_, ratio.Label, Median(wallPerIteration_[ratio.Ours]) / baseWall});
      std::fputs(wall.c_str(), stdout);
    }
  }

private:
  /// The middle value (the mean of the two middle ones for an even count).
  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  std::vector<TBenchRatio> ratios_;
  std::string heading_;
  std::map<std::string, std::vector<double>> perIteration_;
  std::map<std::string, std::vector<double>> wallPerIteration_;
};

/// Runs the benchmarks the command line selects and prints the ratios.
inline int RunBenchmarksWithRatios(int argc, char** argv, std::vector<TBenchRatio> ratios,
                                   std::string heading = "ours / baseline") {
  ::benchmark::Initialize(&argc, argv);
  TRatioReporter reporter(std::move(ratios), std::move(heading));
  ::benchmark::RunSpecifiedBenchmarks(&reporter);
  ::benchmark::Shutdown();
  return 0;
}

/// Ratio rows added from the files of a program with several benchmark files
/// (each adds its own rows from a static initializer); returns true so that
/// `const bool ratios = AddBenchRatio(...) && ...;` reads as a registration.
inline std::vector<TBenchRatio>& RegisteredBenchRatios() {
  static std::vector<TBenchRatio> rows;
  return rows;
}

inline bool AddBenchRatio(const std::string& label, const std::string& ours,
                          const std::string& baseline) {
  RegisteredBenchRatios().push_back({label, ours, baseline});
  return true;
}

/// Runs the benchmarks the command line selects and prints the registered ratios.
inline int RunBenchmarksWithRatios(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, RegisteredBenchRatios());
}
