// The replay program of many harnesses: the first argument names the
// harness, the rest are its inputs.
//   fuzz_replay <harness> <inputs or folders>...
// The harnesses are compiled in with their entry points renamed to
// SkReplay_<harness>_TestOneInput and SkReplay_<harness>_Initialize
// (ReplayGroups.cmake); fuzz_replay_harnesses.inc, made there, lists them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/support/Replay.h"

#define SK_REPLAY_HARNESS(name)                                                           \
  extern "C" int SkReplay_##name##_TestOneInput(const std::uint8_t* data, std::size_t size); \
  extern "C" __attribute__((weak)) int SkReplay_##name##_Initialize(int* argc, char*** argv);
#include "fuzz_replay_harnesses.inc"
#undef SK_REPLAY_HARNESS

namespace {

struct THarness {
  const char* name;
  skfuzz::TTestOneInput test;
  skfuzz::TInitialize init;
};

const THarness kHarnesses[] = {
#define SK_REPLAY_HARNESS(name) {#name, &SkReplay_##name##_TestOneInput, SkReplay_##name##_Initialize},
#include "fuzz_replay_harnesses.inc"
#undef SK_REPLAY_HARNESS
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    for (const THarness& h : kHarnesses) {
      if (std::strcmp(h.name, argv[1]) != 0) continue;
      // The harness sees the program's name and its inputs, as its own
      // program would give them.
      argv[1] = argv[0];
      return skfuzz::Replay(argc - 1, argv + 1, h.test, h.init);
    }
  }
  std::fprintf(stderr, "usage: fuzz_replay <harness> <inputs or folders>...\nharnesses:");
  for (const THarness& h : kHarnesses) std::fprintf(stderr, " %s", h.name);
  std::fprintf(stderr, "\n");
  return 2;
}
