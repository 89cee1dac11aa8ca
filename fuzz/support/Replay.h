// The replay of fuzz inputs without libFuzzer (ReplayMain.cpp): the driver
// behind both replay programs, the one of a single harness (ReplayOne.cpp)
// and the one of many (ReplayMany.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace skfuzz {

using TTestOneInput = int (*)(const std::uint8_t* data, std::size_t size);
using TInitialize = int (*)(int* argc, char*** argv);

/// Hands every file named in argv[1..] (and every file below every folder
/// named there) to `test` once, in name order, after `init` (when there is
/// one) has seen the arguments. Returns the process's exit status: 0 when
/// there were inputs and none failed.
int Replay(int argc, char** argv, TTestOneInput test, TInitialize init);

}  // namespace skfuzz
