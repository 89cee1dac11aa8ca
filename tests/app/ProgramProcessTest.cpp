// The built program as a process: copied into a temporary program folder
// with the shipped files, it captures the offline map and rewrites the world
// file; a second start beside it ends at once with exit code 0, and brings
// the first to the user (on a real X server, on the user's desktop).
#include "tests/support/Oracles.h"
#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

using TFolder = std::map<std::string, std::string>;

/// Every file under `root` (but the ".new" files a replacing write is
/// making) with its bytes.
TFolder ReadFolder(const std::string& root) {
  TFolder files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    if (entry.is_directory()) {
      files[path + "/"] = "";
      continue;
    }
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".new") == 0) continue;
    files[path] = ReadFile(path);
  }
  return files;
}

/// The folder once two readings 300 ms apart agree (at most 15 s): the
/// running program rewrites its capture files with the same bytes.
TFolder SettledFolder(const std::string& root) {
  TFolder last = ReadFolder(root);
  for (int i = 0; i < 50; ++i) {
    QThread::msleep(300);
    TFolder now = ReadFolder(root);
    if (now == last) return now;
    last = std::move(now);
  }
  return last;
}

struct ProgramProcessTest : ::testing::Test {
  sktest::TTempDir dir{"app-process"};
  sktest::TTempDir tmp{"app-process-tmp"};
  std::string program;
  std::string shippedJgw;

  void SetUp() override {
    const char* exe = std::getenv("SK_APP_PROGRAM");
    if (exe == nullptr || *exe == 0) GTEST_SKIP() << "SK_APP_PROGRAM is not set";
    const std::string built = exe;
    // The shipped files from the sources: the build folder's copies are the
    // program's own once it has run there.
    const char* source = std::getenv("SK_SOURCE_DIR");
    const std::string folder = std::string(source ? source : "..") + "/resources/app/";
    for (const char* name : {"mapgd.htm", "gmaps.htm", "image1.jgw"})
      dir.Write(name, ReadFile(folder + name));
    shippedJgw = ReadFile(folder + "image1.jgw");
    program = dir / "skorvaplinth";
    // A copy, not a link: the program's folder is where its executable lies.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(built), QString::fromStdString(program)));
    QFile::setPermissions(QString::fromStdString(program),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void Start(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", QString::fromStdString(tmp.Path()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(tmp.Path()));
    p.setProgram(QString::fromStdString(program));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    ASSERT_TRUE(p.waitForStarted(10000));
  }

  /// Waits until the world file differs from the shipped one (the bound
  /// only catches a hang: a busy machine starts the program and its engine
  /// slowly).
  bool WaitForCapture() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 180000) {
      const std::string jgw = ReadFile(dir / "image1.jgw");
      if (!jgw.empty() && jgw != shippedJgw) return true;
      QThread::msleep(100);
    }
    return false;
  }

  static void Stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.kill();
    p.waitForFinished(10000);
  }

  /// Runs the shell script under a fresh Xvfb (the program's path its first
  /// argument, the X platform of Qt) and returns what it printed.
  std::string RunUnderXvfb(const std::string& script) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("TMPDIR", QString::fromStdString(tmp.Path()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(tmp.Path()));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24", "bash", QString::fromStdString(script),
                         QString::fromStdString(program)});
    EXPECT_TRUE(p.waitForStarted(10000));
    const bool ended = p.waitForFinished(300000);
    if (!ended) Stop(p);
    EXPECT_TRUE(ended);
    return p.readAll().toStdString();
  }
};

/// The start of a script run by RunUnderXvfb: waits for the X server and
/// starts the program ($pid), again when it could not reach the new server
/// yet (a busy machine), a few times at most, until its first window is
/// there.
const char* const kStartTheProgram = R"SH(
for i in $(seq 1 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
for try in 1 2 3 4 5; do
  "$1" >program.log 2>&1 &
  pid=$!
  for i in $(seq 1 600); do
    xwininfo -root -tree 2>/dev/null | grep -q '("skorvaplinth"' && break 2
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  grep -q "could not connect to display" program.log || break
  sleep 1
done
)SH";

TEST_F(ProgramProcessTest, CapturesTheOfflineMapIntoTheWorldFile) {
  QProcess p;
  Start(p);
  const bool captured = WaitForCapture();
  EXPECT_EQ(p.state(), QProcess::Running);
  Stop(p);
  ASSERT_TRUE(captured);
  const std::string jgw = ReadFile(dir / "image1.jgw");
  EXPECT_EQ(jgw.substr(0, 13), "1\r\n0\r\n0\r\n-1\r\n"); // lines 1-4 untouched
  // Lines 5-6: the page's top-left global pixel at zoom 6 around 46 N, 14 E
  // (centre 8829.16 | 5828.80 less half the 796x613 first page: the map
  // window's first showing sized the browser to the viewer + 30).
  const std::size_t line5 = jgw.find("\r\n", 10) + 2;
  const std::size_t line6 = jgw.find("\r\n", line5) + 2;
  EXPECT_EQ(jgw.substr(line5, line6 - line5), "8431.15555555556\r\n");
  EXPECT_EQ(jgw.substr(line6), "5522.30094339771\r\n");
  EXPECT_FALSE(ReadFile(dir / "image1.jpg").empty());
  EXPECT_FALSE(ReadFile(dir / "image1.bmp").empty());
}

TEST_F(ProgramProcessTest, ASecondStartEndsAtOnceWithExitCodeZero) {
  QProcess first;
  Start(first);
  ASSERT_TRUE(WaitForCapture());
  const TFolder before = SettledFolder(dir.Path());
  QProcess second;
  Start(second);
  const bool ended = second.waitForFinished(60000);
  if (!ended) Stop(second);
  EXPECT_TRUE(ended);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  // The second start read and wrote nothing of the program's folder.
  const TFolder after = SettledFolder(dir.Path());
  Stop(first);
  EXPECT_EQ(before.size(), after.size());
  for (const auto& [path, bytes] : before) {
    const auto it = after.find(path);
    ASSERT_NE(it, after.end()) << path;
    EXPECT_TRUE(it->second == bytes) << path;
  }
}

TEST_F(ProgramProcessTest, AfterTheFirstIsKilledANewStartRuns) {
  QProcess first;
  Start(first);
  ASSERT_TRUE(WaitForCapture());
  first.kill(); // SIGKILL: its socket stays behind
  ASSERT_TRUE(first.waitForFinished(10000));
  dir.Write("image1.jgw", shippedJgw);
  QProcess next;
  Start(next);
  EXPECT_TRUE(WaitForCapture());
  EXPECT_EQ(next.state(), QProcess::Running);
  Stop(next);
}

// The program on an X server without a window manager, started without its
// start page: it says so, the message is answered by a key typed through the
// X server, and the tool window (which stays on top) must end above the
// empty map window in the server's own stacking order, also after the map
// window's native window is made anew for the browser's surface.
TEST_F(ProgramProcessTest, WithoutTheStartPageTheToolWindowStaysOnTopOfABareXServer) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  std::remove((dir / "gmaps.htm").c_str());
  // The script prints "ABOVE" once the tool window has stood above the map
  // window in twenty readings in a row, "BELOW" when it never did.
  const std::string script = tmp.Write("stacking.sh", kStartTheProgram + std::string(R"SH(
order() { xwininfo -root -children | grep -o '"Skorva Plinth 1.01"\|"Skorva plinth"' | tr -d '"' | head -2 | paste -sd '|'; }
for i in $(seq 1 600); do
  xwininfo -root -children | grep -q '("skorvaplinth"' && break
  kill -0 $pid 2>/dev/null || { echo "ENDED before its first window"; cat program.log; exit 0; }
  sleep 0.1
done
# the message box is the only window of the program: answer it
xdotool key Return
result=BELOW; run=0
for i in $(seq 1 600); do
  kill -0 $pid 2>/dev/null || { echo "ENDED"; cat program.log; exit 0; }
  if [ "$(order)" = "Skorva Plinth 1.01|Skorva plinth" ]; then run=$((run + 1)); else run=0; fi
  if [ "$run" -ge 20 ]; then result=ABOVE; break; fi
  sleep 0.1
done
echo "$result"
xwininfo -root -children
kill $pid
)SH"));
  const std::string out = RunUnderXvfb(script);
  EXPECT_EQ(out.substr(0, 6), "ABOVE\n") << out;
}

// The program under a window manager with several desktops: the user goes
// to another desktop, where the program's windows are not shown, and starts
// the program again. The second start ends with exit code 0, and both
// windows of the first, the tool window and the map window, come to the
// user: shown on the desktop the user is on (whether the manager brought
// them there or went to theirs).
TEST_F(ProgramProcessTest, ASecondStartBringsBothWindowsToTheUsersDesktop) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("openbox", "openbox");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xprop", "x11-utils");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  // The script prints "CAME" once both windows are shown on the user's
  // desktop after the second start, else what went otherwise.
  const std::string script = tmp.Write("desktops.sh", R"SH(
for i in $(seq 1 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# The manager marks the root window once it has started: a window shown
# before it took the display over would never be managed.
openbox --startup "xprop -root -f _SK_WM_STARTED 8s -set _SK_WM_STARTED yes" >openbox.log 2>&1 &
wm=$!
for i in $(seq 1 600); do xprop -root _SK_WM_STARTED 2>/dev/null | grep -q '"yes"' && break; sleep 0.1; done
xdotool set_num_desktops 2
for i in $(seq 1 600); do [ "$(xdotool get_num_desktops)" = 2 ] && break; sleep 0.1; done
)SH" + std::string(kStartTheProgram) + R"SH(
finish() { xwininfo -root -tree 2>/dev/null | grep '"Skorva'; cat program.log; kill $pid $wm; exit 0; }
# Both windows shown on the current desktop.
here() {
  current=$(xdotool get_desktop 2>/dev/null) || return 1
  for name in '^Skorva Plinth 1\.01$' '^Skorva plinth$'; do
    w=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
    [ -n "$w" ] || return 1
    [ "$(xdotool get_desktop_for_window "$w" 2>/dev/null)" = "$current" ] || return 1
  done
}
gone() {
  for name in '^Skorva Plinth 1\.01$' '^Skorva plinth$'; do
    [ -z "$(xdotool search --onlyvisible --name "$name" 2>/dev/null)" ] || return 1
  done
}
# Each wait's limit (in seconds) only catches a hang.
shown=no
end=$((SECONDS + 120))
while [ $SECONDS -lt $end ]; do here && { shown=yes; break; }; sleep 0.1; done
[ $shown = yes ] || { echo "NEVER SHOWN"; finish; }
xdotool set_desktop 1
left=no
end=$((SECONDS + 60))
while [ $SECONDS -lt $end ]; do [ "$(xdotool get_desktop)" = 1 ] && gone && { left=yes; break; }; sleep 0.1; done
[ $left = yes ] || { echo "NOT LEFT BEHIND on desktop $(xdotool get_desktop)"; finish; }
"$1" >second.log 2>&1
code=$?
[ $code = 0 ] || { echo "SECOND START ENDED WITH $code"; cat second.log; finish; }
result=STAYED
end=$((SECONDS + 60))
while [ $SECONDS -lt $end ]; do
  kill -0 $pid 2>/dev/null || { echo "ENDED"; finish; }
  here && { result=CAME; break; }
  sleep 0.1
done
echo "$result on desktop $(xdotool get_desktop)"
finish
)SH");
  const std::string out = RunUnderXvfb(script);
  EXPECT_NE(out.find("CAME on desktop "), std::string::npos) << out;
}

} // namespace
