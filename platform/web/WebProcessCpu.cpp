#include "platform/web/WebEngineHost.h"

#include "platform/rtl/Strings.h"

#include <unistd.h>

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

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "re")) {
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    text.assign(buf, n);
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
  if (!StatCpuMs(ReadSmallFile("/proc/" + id + "/task/" + id + "/stat"), r.ThreadMs)) return r;
  const std::string all = ReadSmallFile("/proc/stat");
  unsigned long long user = 0, nice = 0, system = 0, idle = 0;
  if (std::sscanf(all.c_str(), "cpu %llu %llu %llu %llu", &user, &nice, &system, &idle) != 4)
    return r;
  r.IdleMs = TicksToMs(idle);
  r.Valid = true;
  return r;
}

void SetRenderProcessCpuSourceForTests(std::function<WebCpuReading(int64_t pid)> source) {
  CpuSource() = std::move(source);
}

bool RenderProcessHung(const WebWatchdogLimits& limits, uint64_t waitedMs,
                       const WebCpuReading& since, const WebCpuReading& now) {
  if (waitedMs < limits.AnswerMs) return false;
  if (waitedMs >= limits.StarvedMs) return true;
  // Without readings, as on a quiet machine.
  if (!since.Valid || !now.Valid || now.RealMs < since.RealMs) return true;
  const uint64_t real = now.RealMs - since.RealMs;
  const uint64_t used = now.ThreadMs >= since.ThreadMs ? now.ThreadMs - since.ThreadMs : 0;
  const uint64_t idle = now.IdleMs >= since.IdleMs ? now.IdleMs - since.IdleMs : 0;
  // The thread had as much time as on a quiet machine and did not answer.
  if (used >= limits.AnswerMs) return true;
  // Readings count in ticks of the system's clock (10 ms): a shorter span
  // tells nothing yet.
  constexpr uint64_t kMinSpanMs = 100;
  if (real < kMinSpanMs) return false;
  // It spins.
  if (2 * used >= real) return true;
  // It could have run and did not: it blocks.
  if (2 * idle >= real) return true;
  // Starved: it waits for the processor.
  return false;
}

} // namespace web
