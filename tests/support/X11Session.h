// A test under a real X server: the test runs again in a child process
// under Xvfb (optionally with openbox managing the windows), and the child
// drives it through the X server's own input and reads back what it shows.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace sktest {

/// Runs the events until `done` or at most `ms` milliseconds (a limit that
/// only catches a hang: a busy machine is slow to start, show and focus
/// windows, and a wait that holds returns as soon as it does).
inline bool RunUntil(const std::function<bool()>& done, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
  return done();
}

inline std::string Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished(5000);
    return {};
  }
  return p.readAllStandardOutput().toStdString();
}

inline bool HaveX11Tools(bool windowManager) {
  for (const char* tool : {"xvfb-run", "xdotool", "xwininfo", "xprop"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
  return !windowManager || !QStandardPaths::findExecutable("openbox").isEmpty();
}

/// Starts `command` under a fresh Xvfb of `screen` ("1024x768x24"), with the
/// X platform of Qt and without GoogleTest's shard of the parent, as a
/// process group of its own (see FinishXvfbRun).
inline void StartUnderXvfb(QProcess& p, const QString& screen, const QStringList& command) {
  QProcessEnvironment env = p.processEnvironment();
  if (env.isEmpty()) env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  // A child test runs what its filter names, not a share of it: the parent
  // may be one of a sharded program's runs.
  env.remove("GTEST_TOTAL_SHARDS");
  env.remove("GTEST_SHARD_INDEX");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setChildProcessModifier([] { ::setpgid(0, 0); });
  p.start(QStandardPaths::findExecutable("xvfb-run"),
          QStringList{"-a", "-s", "-screen 0 " + screen} + command);
}

/// The processes of process group `group` that still run: those that ended
/// but were not reaped yet (an orphan's parent need not reap it) are not
/// counted.
inline int RunningInGroup(pid_t group) {
  int running = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (command) state ppid pgrp ...": the command may hold anything.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0, pgrp = 0;
    if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z' && state != 'X')
      ++running;
  }
  return running;
}

/// Waits up to `ms` for a run of StartUnderXvfb to end, then ends what is
/// left of its group: the X server and whatever the run started, also when
/// the bound cut it short (left behind, they would hold the test runner's
/// output open). They are asked first and given time to end: an X server
/// killed while it ends leaves its lock file in /tmp for good. True when
/// the run ended within the bound.
inline bool FinishXvfbRun(QProcess& p, int ms) {
  if (!p.waitForStarted(10000)) return false;
  // The group's number is the run's first process's, which QProcess forgets
  // once that has ended.
  const auto group = static_cast<pid_t>(p.processId());
  const bool ended = p.waitForFinished(ms);
  if (group > 0 && RunningInGroup(group) > 0) {
    ::kill(-group, SIGTERM);
    const QDeadlineTimer deadline(10000);
    while (RunningInGroup(group) > 0 && !deadline.hasExpired()) QThread::msleep(20);
    if (RunningInGroup(group) > 0) ::kill(-group, SIGKILL);
  }
  if (!ended) p.waitForFinished(10000);
  return ended;
}

/// Runs this test again in a child process under Xvfb; true when this is
/// the child and the test goes on here.
inline bool InX11Child(const char* filter, bool windowManager) {
  if (std::getenv("SK_X11_CHILD") != nullptr) return true;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("SK_X11_CHILD", windowManager ? "wm" : "bare");
  const QString asan = env.value("ASAN_OPTIONS");
  env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
  child.setProcessEnvironment(env);
  StartUnderXvfb(child, "1024x768x24",
                 {QCoreApplication::applicationFilePath(), QString("--gtest_filter=") + filter});
  // A bound for a hang only: longer than the waits of any test run so add
  // up to (a map waited for, a notice, a page built anew), so that a run a
  // busy machine makes slow ends on its own and says what it waited for.
  EXPECT_TRUE(FinishXvfbRun(child, 420000));
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  return false;
}

/// openbox running on the display while it lives. It is ready once it has
/// run its start-up command, which marks the root window: it announces
/// itself on the root before it takes the display's windows over, and a
/// window shown in between is never managed (nor ever focused).
class TWindowManager {
public:
  TWindowManager() {
    wm_.start(QStandardPaths::findExecutable("openbox"),
              {"--startup", "xprop -root -f _SK_WM_STARTED 8s -set _SK_WM_STARTED yes"});
    Ready = wm_.waitForStarted(10000) && RunUntil([] {
              return Run("xprop", {"-root", "_SK_WM_STARTED"}).find("\"yes\"") != std::string::npos;
            });
  }
  ~TWindowManager() {
    wm_.terminate();
    if (!wm_.waitForFinished(5000)) {
      wm_.kill();
      wm_.waitForFinished(5000);
    }
  }
  bool Ready = false;

private:
  QProcess wm_;
};

/// The child's kind: "wm" under a window manager, "bare" without one.
inline std::string X11ChildKind() {
  const char* kind = std::getenv("SK_X11_CHILD");
  return kind != nullptr ? kind : "";
}

} // namespace sktest
