// The replay program of a single harness: the harness linked in beside it
// defines LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize).
//   fuzz_<name> <inputs or folders>...
#include <cstddef>
#include <cstdint>

#include "fuzz/support/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  return skfuzz::Replay(argc, argv, &LLVMFuzzerTestOneInput, LLVMFuzzerInitialize);
}
