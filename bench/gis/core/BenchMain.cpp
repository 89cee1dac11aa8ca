// The benchmark program of the kernel foundation: the usual report followed
// by the ratios its files register (bench/support/RatioReporter.h), in
// pooled rounds (ours and the baselines interleaved, the median of each
// side's CPU time) unless the command line chooses repetitions itself.

#include "bench/support/RatioReporter.h"

int main(int argc, char** argv) {
  std::vector<char*> args = PooledRounds(argc, argv);
  RunBenchmarksWithRatios(argc, args.data());
  return 0;
}
