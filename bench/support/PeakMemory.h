// Peak resident memory of one piece of work, measured in a child process of
// its own so that what the parent holds (and the other side's allocations)
// do not count.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

/// Peak resident memory (KiB) of a child process that runs `work` once;
/// -1 when the child could not be made.
inline long PeakMemoryKiB(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) < 0) return -1;
  return usage.ru_maxrss;
}
