#include "platform/web/WebEngineHost.h"

#include "platform/rtl/Strings.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace web {

namespace {

std::function<WebCpuReading(int64_t)>& CpuSource() {
  static std::function<WebCpuReading(int64_t)> source;
  return source;
}

/// The first `most` bytes of a file of /proc.
std::string ReadProcFile(const std::string& path, size_t most = 4096) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "re")) {
    text.resize(most);
    text.resize(std::fread(text.data(), 1, most, f));
    std::fclose(f);
  }
  return text;
}

uint64_t TicksToMs(unsigned long long ticks) {
  static const long perSecond = ::sysconf(_SC_CLK_TCK);
  return perSecond > 0 ? ticks * 1000ull / static_cast<unsigned long long>(perSecond) : 0;
}

/// user + system time of a stat line ("pid (name) state ... utime stime ...");
/// the name may hold spaces and parentheses, so fields count from the last ')'.
bool StatCpuMs(const std::string& stat, uint64_t& ms) {
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  unsigned long long utime = 0, stime = 0;
  // After ") ": state, ppid, pgrp, session, tty, tpgid, flags, minflt,
  // cminflt, majflt, cmajflt, utime, stime.
  if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                  &utime, &stime) != 2)
    return false;
  ms = TicksToMs(utime + stime);
  return true;
}

/// The idle time of the processors the process may run on (of all of them
/// when its set cannot be read): when the machine's other processors idle
/// while the process's own are busy (a program pinned to a few busy cores),
/// the process had no time to spare that it did not take.
bool IdleCpuMs(int64_t pid, uint64_t& ms) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const bool pinned = ::sched_getaffinity(static_cast<pid_t>(pid), sizeof allowed, &allowed) == 0;
  // The per-processor lines follow the machine's line, before the long ones.
  const std::string stat = ReadProcFile("/proc/stat", 1 << 16);
  unsigned long long idle = 0, machine = 0;
  bool any = false, whole = false;
  size_t at = 0;
  while (at < stat.size()) {
    const size_t end = std::min(stat.find('\n', at), stat.size());
    const std::string line = stat.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 3, "cpu") != 0) break;
    unsigned long long user = 0, nice = 0, system = 0, lineIdle = 0;
    int cpu = -1;
    if (line[3] == ' ') {
      whole = std::sscanf(line.c_str(), "cpu %llu %llu %llu %llu", &user, &nice, &system,
                          &machine) == 4;
    } else if (std::sscanf(line.c_str(), "cpu%d %llu %llu %llu %llu", &cpu, &user, &nice, &system,
                           &lineIdle) == 5 &&
               cpu >= 0 && cpu < CPU_SETSIZE && (!pinned || CPU_ISSET(cpu, &allowed))) {
      idle += lineIdle;
      any = true;
    }
  }
  if (!any && !whole) return false;
  ms = TicksToMs(any ? idle : machine);
  return true;
}

} // namespace

WebCpuReading ReadRenderProcessCpu(int64_t pid) {
  if (CpuSource()) return CpuSource()(pid);
  WebCpuReading r;
  if (pid <= 0) return r;
  r.RealMs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
  // The page's scripts run on the process's first thread.
  const std::string id = IntToStr(pid);
  if (!StatCpuMs(ReadProcFile("/proc/" + id + "/task/" + id + "/stat"), r.ThreadMs)) return r;
  if (!IdleCpuMs(pid, r.IdleMs)) return r;
  r.Valid = true;
  return r;
}

void SetRenderProcessCpuSourceForTests(std::function<WebCpuReading(int64_t pid)> source) {
  CpuSource() = std::move(source);
}

const char* RenderProcessHangRule(const WebWatchdogLimits& limits, uint64_t waitedMs,
                                  const WebCpuReading& since, const WebCpuReading& now) {
  if (waitedMs < limits.AnswerMs) return nullptr;
  if (waitedMs >= limits.StarvedMs) return "no answer while starved";
  // Without readings, as on a quiet machine.
  if (!since.Valid || !now.Valid || now.RealMs < since.RealMs) return "no answer";
  const uint64_t real = now.RealMs - since.RealMs;
  const uint64_t used = now.ThreadMs >= since.ThreadMs ? now.ThreadMs - since.ThreadMs : 0;
  const uint64_t idle = now.IdleMs >= since.IdleMs ? now.IdleMs - since.IdleMs : 0;
  // The thread had as much time as on a quiet machine and did not answer.
  if (used >= limits.AnswerMs) return "no answer in a quiet machine's time";
  // Readings count in ticks of the system's clock (10 ms): a shorter span
  // tells nothing yet.
  constexpr uint64_t kMinSpanMs = 100;
  if (real < kMinSpanMs) return nullptr;
  // It spins.
  if (2 * used >= real) return "spins";
  // It could have run and did not: it blocks.
  if (2 * idle >= real) return "blocks";
  // Starved: it waits for the processor.
  return nullptr;
}

bool RenderProcessHung(const WebWatchdogLimits& limits, uint64_t waitedMs,
                       const WebCpuReading& since, const WebCpuReading& now) {
  return RenderProcessHangRule(limits, waitedMs, since, now) != nullptr;
}

} // namespace web
