// The built program as a process: copied into a temporary program folder
// with the shipped files, it captures the offline map and rewrites the world
// file; a second start beside it ends at once with exit code 0, and brings
// the first to the user (on a real X server, on the user's desktop).
#include "app/AppFiles.h"
#include "app/UnitSkorvaplinth.h"
#include "controls/ImagePicker.h"
#include "controls/OwPageControl.h"
#include "controls/zq/zqCheckCtrls.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/StdCtrls.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/app/CodedPage.h"
#include "tests/support/Oracles.h"
#include "tests/support/TempDir.h"
#include "tests/support/X11Session.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  /// argument, the X platform of Qt) and returns what it printed. The run is
  /// a process group of its own: what it started (the X server, the
  /// program, a window manager) ends with it even when the bound ends it.
  /// Then the output ends with the last commands the script ran. The bound
  /// only catches a hang: the scripts judge by their own waits, and in three
  /// test commands at once under busy loops a script that saved every tile
  /// ran past 300 s.
  std::string RunUnderXvfb(const std::string& script, int boundMs = 900000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", QString::fromStdString(tmp.Path()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(tmp.Path()));
    const std::string trace = script + ".trace";
    sktest::StartUnderXvfb(p, "1280x1024x24",
                           {"bash", "-c",
                            "exec 9>\"$0.trace\"; BASH_XTRACEFD=9; set -x; . \"$0\" \"$1\"",
                            QString::fromStdString(script), QString::fromStdString(program)});
    const bool ended = sktest::FinishXvfbRun(p, boundMs);
    EXPECT_TRUE(ended);
    std::string out = p.readAll().toStdString();
    if (!ended) {
      const std::string ran = ReadFile(trace);
      std::size_t from = ran.size();
      for (int lines = 0; lines < 40 && from > 0; ++lines)
        from = ran.rfind('\n', from - 1);
      out += "\n--- the script's last commands:\n" + ran.substr(from == std::string::npos ? 0 : from);
    }
    return out;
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
  SK_REQUIRE_TOOL("xprop", "x11-utils");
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
# the message box is the only window of the program: answer it once it has
# the keyboard (a window exists before it is shown, and a key sent to it then
# is lost)
for i in $(seq 1 600); do
  xprop -id "$(xdotool getwindowfocus 2>/dev/null)" WM_CLASS 2>/dev/null | grep -q '"skorvaplinth"' && break
  sleep 0.1
done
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
  // The verdict is a line of its own: a start that could not reach the new X
  // server yet and was tried again leaves the shell's notice of its end
  // (Qt aborts without a display) before it.
  EXPECT_NE(("\n" + out).find("\nABOVE\n"), std::string::npos) << out;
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
# before it took the display over would never be managed. A manager that
# ended before it got there is started again; one that never comes ends the
# run with its log (once the test's bound cut a run short that had gone on
# without one).
started() { xprop -root _SK_WM_STARTED 2>/dev/null | grep -q '"yes"'; }
for try in 1 2 3; do
  openbox --startup "xprop -root -f _SK_WM_STARTED 8s -set _SK_WM_STARTED yes" >>openbox.log 2>&1 &
  wm=$!
  for i in $(seq 1 300); do started && break; kill -0 $wm 2>/dev/null || break; sleep 0.1; done
  started && break
  kill $wm 2>/dev/null; wait $wm 2>/dev/null
done
started || { echo "NO WINDOW MANAGER"; cat openbox.log; exit 0; }
xdotool set_num_desktops 2
for i in $(seq 1 600); do [ "$(xdotool get_num_desktops 2>/dev/null)" = 2 ] && break; sleep 0.1; done
[ "$(xdotool get_num_desktops 2>/dev/null)" = 2 ] || { echo "NO SECOND DESKTOP"; cat openbox.log; kill $wm; exit 0; }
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

// ---- saving tiles through the program's windows ------------------------------------

/// Where a person clicks in the tool window, as "x y" from its top-left
/// corner: the page tabs (from the page shown before the click) and the
/// controls the tile tests use. Measured on the tool window this program
/// folder gives, made here and gone again before the program starts.
struct TToolClicks {
  std::string PositionTab, NavigationTabFromPosition, NavigationTabFromSettings, SettingsTab;
  std::string Apply, Save, Describe;
  /// The zoom bar's track near its left and right ends (a click there moves
  /// the bar one page down or up), the page, and the map-source picker.
  std::string ZoomDown, ZoomUp;
  int ZoomPage = 1;
  std::string Picker;
  int PickerItemHeight = 0; // of a row of the picker's list
  std::string Latitude, Longitude; // the position to apply
  /// The navigation buttons by direction: "r", "rb", "b", "lb", "l", "lt", "t", "rt".
  std::map<std::string, std::string> Arrows;
};

TToolClicks MeasureToolClicks(const std::string& folder) {
  SetExeNameForTests(folder + "/skorvaplinth");
  auto tool = std::make_unique<TFSkorvaplinth>(nullptr);
  tool->Show();
  const TPoint origin = tool->ClientToScreen(TPoint{0, 0});
  const auto at = [&](TControl* c, TPoint p) {
    const TPoint s = c->ClientToScreen(p);
    return IntToStr(s.x - origin.x) + " " + IntToStr(s.y - origin.y);
  };
  const auto centre = [&](TControl* c) { return at(c, TPoint{c->Width() / 2, c->Height() / 2}); };
  TOwPageControl* pages = tool->OwPageControl1;
  const auto tab = [&](int shown, int page) {
    pages->SetActivePage(pages->Pages(shown));
    const TRect r = pages->PageTabRect(page);
    return at(pages, TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  };
  TToolClicks clicks;
  clicks.PositionTab = tab(2, 0);
  clicks.NavigationTabFromPosition = tab(0, 2);
  clicks.NavigationTabFromSettings = tab(3, 2);
  clicks.SettingsTab = tab(0, 3);
  pages->SetActivePage(pages->Pages(0));
  clicks.Apply = centre(tool->SpeedButton10);
  const TRect track = tool->Egzoom->TrackRect();
  clicks.ZoomDown = at(tool->Egzoom, TPoint{track.Left + 2, (track.Top + track.Bottom) / 2});
  clicks.ZoomUp = at(tool->Egzoom, TPoint{track.Right - 3, (track.Top + track.Bottom) / 2});
  clicks.ZoomPage = tool->Egzoom->PageSize();
  clicks.Picker = centre(tool->mapPick);
  clicks.PickerItemHeight = int(tool->mapPick->Perform(CB_GETITEMHEIGHT, 0, 0));
  clicks.Latitude = centre(tool->elat);
  clicks.Longitude = centre(tool->elon);
  pages->SetActivePage(pages->Pages(2));
  clicks.Save = centre(tool->SpeedButton15);
  const std::pair<const char*, TControl*> arrows[] = {
      {"r", tool->SpeedButton1}, {"rb", tool->SpeedButton2}, {"b", tool->SpeedButton3},
      {"lb", tool->SpeedButton4}, {"l", tool->SpeedButton5}, {"lt", tool->SpeedButton6},
      {"t", tool->SpeedButton7}, {"rt", tool->SpeedButton8}};
  for (const auto& [code, button] : arrows)
    clicks.Arrows[code] = centre(button);
  pages->SetActivePage(pages->Pages(3));
  clicks.Describe = at(tool->cdescr, TPoint{6, tool->cdescr->Height() / 2});
  tool.reset();
  SetExeNameForTests("");
  return clicks;
}

/// Shell functions for the tile scripts, on the program folder $dir: the
/// tool window's clicks, the start of the program (its command line the
/// arguments), and the wait for a capture.
const char* const kTileScriptFunctions = R"SH(
# The map window's top-left corner on the screen.
mapxy() { xwininfo -name "Skorva plinth" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'; }
# Types text into the tool window's edit at x y, over what it held ("--":
# xdotool would take a text such as -20.125 for an option and type nothing).
typein() { click $1 $2; xdotool key End; xdotool key --repeat 12 BackSpace; xdotool type -- "$3"; }
# A drag of the map by dx dy from viewer pixel (120, 120), clear of the tool
# window, released at once.
drag() {
  set -- $1 $2 $(mapxy)
  x=$(($3 + 120)); y=$(($4 + 120))
  xdotool mousemove $x $y mousedown 1 mousemove $((x + $1 / 3)) $((y + $2 / 3))     mousemove $((x + 2 * $1 / 3)) $((y + 2 * $2 / 3)) mousemove $((x + $1)) $((y + $2)) mouseup 1
}
for i in $(seq 1 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
finish() { echo "$1"; cat program.log; kill $pid 2>/dev/null; exit 0; }
# The window under the pointer (a window of the root's), its name and place.
under() {
  w=$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p')
  echo "$w \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xdotool getwindowgeometry "$w" 2>/dev/null | tr '\n' ' ')"
}
# A click at x y of the tool window, through the X server. Without a window
# manager a window shown after the tool window (the map window, which Save
# shows) may lie over the point: the tool window is raised first, as a
# click on it would with one, and the click goes to it.
click() {
  set -- $1 $2 $(xwininfo -name "Skorva Plinth 1.01" | awk '/Window id:/ {w=$4} /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y, w}')
  xdotool mousemove $(($3 + $1)) $(($4 + $2))
  for i in $(seq 1 50); do
    [ "$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p')" = "$(($5))" ] && break
    [ $i = 1 ] && echo "CLICK $1 $2 OVER $(under): the tool window raised"
    xdotool windowraise $(($5))
    sleep 0.05
  done
  xdotool click 1
}
# Starts the program ($pid the command's), again when it could not reach the
# new server yet, until its tool window is shown.
start() {
  for try in 1 2 3 4 5; do
    "$@" >program.log 2>&1 &
    pid=$!
    for i in $(seq 1 600); do
      xwininfo -name "Skorva Plinth 1.01" 2>/dev/null | grep -q IsViewable && return 0
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
    grep -q "could not connect to display" program.log || break
    sleep 1
  done
  finish "NOT STARTED"
}
stamp() { stat -c %y "$dir/image1.jgw" 2>/dev/null; }
# Waits until the world file's line 5 passes the test the arguments give
# (e.g. = 8431.15555555556), then for three more captures: the read-outs
# show a capture from the next one on. The limit only catches a hang.
settle() {
  end=$((SECONDS + 180))
  until [ "$(sed -n 5p "$dir/image1.jgw" 2>/dev/null | tr -d '\r')" "$@" ]; do
    [ $SECONDS -lt $end ] || finish "NEVER CAPTURED $*"
    kill -0 $pid 2>/dev/null || finish "ENDED"
    sleep 0.1
  done
  seen=0
  last=$(stamp)
  while [ $seen -lt 3 ]; do
    [ $SECONDS -lt $end ] || finish "NO MORE CAPTURES"
    now=$(stamp)
    [ "$now" != "$last" ] && { seen=$((seen + 1)); last=$now; }
    sleep 0.05
  done
}
# Wheel notches at viewer pixel (120, 120): two toward the user (5) zoom the
# view by 1.25 twice, one web zoom level in; one away (4) by 1 / 1.25, one
# level out (two would be two levels where the first is taken before the
# second comes).
notches() {
  set -- $1 $(mapxy)
  n=2; [ $1 = 4 ] && n=1
  xdotool mousemove $(($2 + 120)) $(($3 + 120)) click --repeat $n --delay 30 $1
}
# Save at once, and again at once after each refusal; the tile saved is
# moved aside as round<k> (a later Save at the same counters is a new tile).
save_now() {
  tile="$dir/tmp/ym_$2_$3"
  refusals=0
  click $SAVE
  end=$((SECONDS + 60))
  until [ -f "$tile.bmp" ] && [ -f "$tile.jgw" ]; do
    [ $SECONDS -lt $end ] || finish "NOT SAVED round $1 refusals $refusals $(boxes)"
    if [ -n "$(boxes)" ]; then
      for i in $(seq 1 200); do boxfocused && break; sleep 0.02; done
      xdotool key Return
      for i in $(seq 1 200); do [ -z "$(boxes)" ] && break; sleep 0.02; done
      refusals=$((refusals + 1))
      click $SAVE
    fi
    sleep 0.02
  done
  mv "$tile.bmp" "round$1.bmp"
  mv "$tile.jgw" "round$1.jgw"
  echo "SAVED $1 refusals $refusals"
}
boxfocused() {
  n=$(xdotool getwindowname "$(xdotool getwindowfocus 2>/dev/null)" 2>/dev/null)
  [ -n "$n" ] && [ "$n" != "Skorva Plinth 1.01" ] && [ "$n" != "Skorva plinth" ]
}
# The names of the program's shown windows but its two own.
boxes() {
  for w in $(xdotool search --onlyvisible --class skorvaplinth 2>/dev/null); do
    xdotool getwindowname $w
  done | grep -v '^Skorva Plinth 1\.01$' | grep -v '^Skorva plinth$'
}
)SH";

/// Shell functions of the move scripts, after kTileScriptFunctions: the
/// wait for the first capture after a move, and a pick in the source list.
const char* const kMoveScriptFunctions = R"SH(
corner() { sed -n 5,6p "$dir/image1.jgw" 2>/dev/null | tr -d '\r\n'; }
stamp_of() { stat -c %y "$1" 2>/dev/null; }
# Runs the move, then waits, looking as often as it can, until the world
# file names another place: the first capture after the move.
moved_place() {
  before=$(corner)
  eval "$1"
  end=$((SECONDS + 60))
  while [ "$(corner)" = "$before" ]; do
    [ $SECONDS -lt $end ] || finish "NO CAPTURE AFTER $1: under the pointer $(under); the map's corner before $before, after $(corner) (a zoom level doubles it); windows from the top: $(xwininfo -root -children | grep -i skorva | tr '\n' ';')"
  done
}
# The picker's list window, once it is shown.
list_window() {
  for w in $(xdotool search --onlyvisible --class skorvaplinth 2>/dev/null); do
    n=$(xdotool getwindowname $w)
    [ "$n" != "Skorva Plinth 1.01" ] && [ "$n" != "Skorva plinth" ] && { echo $w; return 0; }
  done
  return 1
}
# Opens the picker and clicks row $1 of its list, then waits until the page
# was written anew and the picture rewritten after it.
moved_source() {
  page=$(stamp_of "$dir/mapg.htm")
  click $PICKER
  list=""
  for i in $(seq 1 500); do list=$(list_window) && break; sleep 0.02; done
  [ -n "$list" ] || finish "NO LIST"
  eval $(xdotool getwindowgeometry --shell $list)
  xdotool mousemove $((X + 20)) $((Y + 1 + $1 * ITEM + ITEM / 2)) click 1
  end=$((SECONDS + 60))
  while [ "$(stamp_of "$dir/mapg.htm")" = "$page" ]; do
    [ $SECONDS -lt $end ] || finish "NO PAGE AFTER $1"
  done
  picture=$(stamp_of "$dir/image1.bmp")
  while [ "$(stamp_of "$dir/image1.bmp")" = "$picture" ]; do
    [ $SECONDS -lt $end ] || finish "NO CAPTURE AFTER $1"
  done
}
)SH";

/// The program folder's settings: the position to apply far from the one
/// the map starts at (46 N, 14 E), and the description box as given.
std::string TileSettings(bool describe) {
  return std::string("[TFSkorvaplinth]\r\nelat_Value=-33.87\r\nelon_Value=151.21\r\n") +
         "cdescr_Checked=" + (describe ? "True" : "False") + "\r\n";
}

/// The latitude and longitude on lines 5 and 6 of a description.
std::pair<double, double> DescribedCorner(const std::string& description) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = description.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(description.substr(from, at - from));
  if (lines.size() < 6) return {0, 0};
  return {StrToFloat(lines[4]), StrToFloat(lines[5])};
}

/// A view of zoom 6 around Sydney (33.87 S, 151.21 E) has its top-left corner
/// within a few degrees; the start view's is 50.48826 N, 5.2439 E.
bool DescribesSydney(const std::string& description) {
  const auto [lat, lon] = DescribedCorner(description);
  return lat > -34 && lat < -20 && lon > 140 && lon < 152;
}

// Save without a description, another position, the description asked for,
// Save again: the picture shows the first view, so the program names it as
// in the way and writes no description of the second view beside it.
TEST_F(ProgramProcessTest, APictureSavedWithoutDescriptionIsNotDescribedByAnotherView) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  dir.Write("skorvaplinth.ini", TileSettings(false));
  const TToolClicks c = MeasureToolClicks(dir.Path());
  const std::string script = tmp.Write("undescribed.sh", "dir='" + dir.Path() + "'\n" +
      kTileScriptFunctions + R"SH(
start "$1"
settle = 8431.15555555556
click )SH" + c.Save + R"SH(
end=$((SECONDS + 60))
until [ -f "$dir/tmp/ym_0_0.bmp" ]; do [ $SECONDS -lt $end ] || finish "NOT SAVED"; sleep 0.1; done
cp "$dir/tmp/ym_0_0.bmp" first.bmp
click )SH" + c.PositionTab + R"SH(
sleep 0.2
click )SH" + c.Apply + R"SH(
settle != 8431.15555555556
click )SH" + c.SettingsTab + R"SH(
sleep 0.2
click )SH" + c.Describe + R"SH(
sleep 0.2
click )SH" + c.NavigationTabFromSettings + R"SH(
sleep 0.2
click )SH" + c.Save + R"SH(
end=$((SECONDS + 60))
until [ -n "$(boxes)" ] || [ -e "$dir/tmp/ym_0_0.jgw" ]; do
  [ $SECONDS -lt $end ] || break
  sleep 0.1
done
echo "BOXES $(boxes | wc -l)"
finish "DONE"
)SH");
  const std::string out = RunUnderXvfb(script);
  ASSERT_NE(out.find("DONE"), std::string::npos) << out;
  EXPECT_EQ(out.find("BOXES 0\n"), std::string::npos) << "no message was shown\n" << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp/ym_0_0.jgw"))
      << sktest::TTempDir::Read(dir / "tmp/ym_0_0.jgw");
  EXPECT_EQ(ReadFile(dir / "tmp/ym_0_0.bmp"), ReadFile(tmp / "first.bmp"));
  EXPECT_FALSE(ReadFile(tmp / "first.bmp").empty());
}

// A save of a view of Sydney killed at each of its renames, then the
// program started anew (its map at 46 N, 14 E again) and Save: the tile is
// finished with the description of the picture it holds (Sydney's, kept
// beside it), or, when the kill came before the picture was in place, saved
// whole from the new capture.
TEST_F(ProgramProcessTest, ATileKilledAtARenameIsFinishedWithItsOwnDescription) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  SK_REQUIRE_TOOL("strace", "strace");
  {
    // A machine may forbid tracing (a container without it).
    QProcess probe;
    probe.start("strace", {"-o", "/dev/null", "-e", "trace=rename", "true"});
    SK_REQUIRE_ORACLE(probe.waitForFinished(20000) && probe.exitCode() == 0, "tracing by strace",
                      "strace, and a machine that allows tracing");
  }
  const struct {
    const char* KilledAt;    // a name the rename that kills the save touches
    bool PictureKept;        // the picture of the killed save stays
    const char* PictureLeft; // the killed save's picture left in its temporary, or ''
  } cases[] = {
      {"ym_0_0.jgw", true, ""},                // the description put in place
      {"ym_0_0.bmp", false, "ym_0_0.bmp.new"}, // the picture put in place
      {"ym_0_0.jgw.new.new", false, ""},       // the description kept beside its place
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.KilledAt);
    for (const auto& entry : std::filesystem::directory_iterator(tmp.Path()))
      std::filesystem::remove_all(entry.path());
    std::filesystem::remove_all(dir / "tmp");
    dir.Write("skorvaplinth.ini", TileSettings(true));
    const TToolClicks c = MeasureToolClicks(dir.Path());
    const std::string store = std::filesystem::canonical(dir.Path()).string() + "/tmp/";
    const std::string script = tmp.Write("killed.sh", "dir='" + dir.Path() + "'\n" +
        kTileScriptFunctions + R"SH(
# The save is killed as it renames a file to the name given (only the
# program's own thread is traced).
start strace -o strace.log -P ')SH" + store + k.KilledAt + R"SH(' -e trace=rename,renameat,renameat2,link,linkat \
  -e inject=rename,renameat,renameat2,link,linkat:signal=KILL "$1"
settle = 8431.15555555556
click )SH" + c.PositionTab + R"SH(
sleep 0.2
click )SH" + c.Apply + R"SH(
settle != 8431.15555555556
click )SH" + c.NavigationTabFromPosition + R"SH(
sleep 0.2
click )SH" + c.Save + R"SH(
end=$((SECONDS + 60))
while kill -0 $pid 2>/dev/null; do [ $SECONDS -lt $end ] || finish "NOT KILLED"; sleep 0.1; done
mkdir killed && cp -a "$dir/tmp/." killed/
start "$1"
settle = 8431.15555555556
click )SH" + c.Save + R"SH(
end=$((SECONDS + 60))
until [ -n "$(boxes)" ] || [ -e "$dir/tmp/ym_0_0.jgw" ]; do
  [ $SECONDS -lt $end ] || break
  sleep 0.1
done
sleep 0.5
echo "BOXES $(boxes | wc -l)"
finish "DONE"
)SH");
    const std::string out = RunUnderXvfb(script);
    ASSERT_NE(out.find("DONE"), std::string::npos) << out;
    EXPECT_NE(out.find("BOXES 0\n"), std::string::npos) << "a message was shown\n" << out;
    // What the kill left: the picture in place or not, never its description.
    EXPECT_EQ(std::filesystem::exists(tmp / "killed/ym_0_0.bmp"), k.PictureKept);
    EXPECT_FALSE(std::filesystem::exists(tmp / "killed/ym_0_0.jgw"));
    const std::string description = ReadFile(dir / "tmp/ym_0_0.jgw");
    if (k.PictureKept) {
      EXPECT_EQ(ReadFile(dir / "tmp/ym_0_0.bmp"), ReadFile(tmp / "killed/ym_0_0.bmp"));
      EXPECT_TRUE(DescribesSydney(description)) << description;
    } else {
      EXPECT_FALSE(ReadFile(dir / "tmp/ym_0_0.bmp").empty());
      if (*k.PictureLeft != '\0') {
        // Not the killed save's picture (Sydney's), left in its temporary.
        EXPECT_FALSE(ReadFile(tmp / (std::string("killed/") + k.PictureLeft)).empty());
        EXPECT_NE(ReadFile(dir / "tmp/ym_0_0.bmp"), ReadFile(tmp / (std::string("killed/") + k.PictureLeft)));
      }
      // The start view's corner, as its read-outs show it to five decimals.
      EXPECT_NEAR(DescribedCorner(description).first, 50.48826, 5e-6) << description;
      EXPECT_NEAR(DescribedCorner(description).second, 5.2439, 5e-6) << description;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp/ym_0_0.jgw.new"));
  }
}

// The map window minimised under a window manager, a step (the map cannot
// be drawn, so nothing of the new place is captured), then Save clicked and
// again after each refusal: Save shows the map window again as its first
// step, restored, and the tile is saved once the map is captured there.
// Every refusal opens in front of the tool window that asked, which stays
// on top.
TEST_F(ProgramProcessTest, SaveWithTheMapWindowMinimisedRestoresItAndSaves) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("openbox", "openbox");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xprop", "x11-utils");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  dir.Write("skorvaplinth.ini", TileSettings(true));
  const TToolClicks c = MeasureToolClicks(dir.Path());
  const std::string script = tmp.Write("minimised.sh", "dir='" + dir.Path() + "'\n" +
      kTileScriptFunctions + R"SH(
started() { xprop -root _SK_WM_STARTED 2>/dev/null | grep -q '"yes"'; }
for try in 1 2 3; do
  openbox --startup "xprop -root -f _SK_WM_STARTED 8s -set _SK_WM_STARTED yes" >>openbox.log 2>&1 &
  wm=$!
  for i in $(seq 1 300); do started && break; kill -0 $wm 2>/dev/null || break; sleep 0.1; done
  started && break
  kill $wm 2>/dev/null; wait $wm 2>/dev/null
done
started || { echo "NO WINDOW MANAGER"; cat openbox.log; exit 0; }
start "$1"
settle = 8431.15555555556
map=$(xdotool search --onlyvisible --name '^Skorva plinth$' | head -1)
tool=$(xdotool search --onlyvisible --name '^Skorva Plinth 1\.01$' | head -1)
mapstate() { xwininfo -id $map | awk '/Map State/ {print $3}'; }
xdotool windowminimize $map
end=$((SECONDS + 60))
until [ "$(mapstate)" = IsUnMapped ]; do [ $SECONDS -lt $end ] || finish "NOT MINIMISED"; sleep 0.1; done
echo "MINIMISED"
click )SH" + c.Arrows.at("r") + R"SH(
# The program's box: its window, and whether it stands above the tool
# window in the manager's stacking order (bottom to top).
boxid() {
  for w in $(xdotool search --onlyvisible --class skorvaplinth 2>/dev/null); do
    n=$(xdotool getwindowname $w)
    [ "$n" != "Skorva Plinth 1.01" ] && [ "$n" != "Skorva plinth" ] && { echo $w; return; }
  done
}
above() {
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g')
  b=$(printf '0x%x' $1); t=$(printf '0x%x' $tool); at=0; bi=-1; ti=-1
  for w in $order; do
    [ $((w)) = $((b)) ] && bi=$at
    [ $((w)) = $((t)) ] && ti=$at
    at=$((at + 1))
  done
  [ $bi -gt $ti ] && [ $ti -ge 0 ]
}
tile="$dir/tmp/ym_1_0"
refusals=0
click )SH" + c.Save + R"SH(
end=$((SECONDS + 60))
until [ -f "$tile.bmp" ] && [ -f "$tile.jgw" ]; do
  [ $SECONDS -lt $end ] || finish "NOT SAVED refusals $refusals map $(mapstate)"
  box=$(boxid)
  if [ -n "$box" ]; then
    # Once the manager has placed it (it stacks a window as it maps it).
    for i in $(seq 1 50); do above $box && break; sleep 0.02; done
    if above $box; then echo "BOX ABOVE"; else echo "BOX BELOW"; xprop -root _NET_CLIENT_LIST_STACKING; fi
    for i in $(seq 1 100); do [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ] && break; sleep 0.02; done
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ] || xdotool windowactivate --sync $box 2>/dev/null
    xdotool key Return
    for i in $(seq 1 200); do [ -z "$(boxid)" ] && break; sleep 0.02; done
    refusals=$((refusals + 1))
    click )SH" + c.Save + R"SH(
  fi
  sleep 0.05
done
echo "SAVED refusals $refusals map $(mapstate)"
kill $wm
finish "DONE"
)SH");
  const std::string out = RunUnderXvfb(script);
  ASSERT_NE(out.find("DONE"), std::string::npos) << out;
  ASSERT_NE(out.find("MINIMISED"), std::string::npos) << out;
  EXPECT_NE(out.find("map IsViewable"), std::string::npos) << out;
  EXPECT_EQ(out.find("BOX BELOW"), std::string::npos) << out;
  EXPECT_FALSE(ReadFile(dir / "tmp/ym_1_0.bmp").empty());
  EXPECT_FALSE(ReadFile(dir / "tmp/ym_1_0.jgw").empty());
  std::fputs(out.c_str(), stdout);
}

// ---- step, then Save at once ----------------------------------------------------------

/// The global pixel of (lat, lon) at a zoom level, computed here on its own.
std::pair<double, double> GlobalPixelOf(double lat, double lon, int zoom) {
  const double size = 256.0 * std::ldexp(1.0, zoom);
  const double pi = 3.14159265358979323846;
  return {(lon + 180.0) / 360.0 * size,
          (0.5 - std::log(std::tan(pi / 4 + lat * pi / 360)) / (2 * pi)) * size};
}

/// True when a picture of the coded page whose top-left page pixel shows
/// global pixel `shownModulo` (modulo 64) agrees with a description that
/// puts that pixel at `g` (a pixel either side where the description's
/// rounding meets a pixel's edge).
bool PictureShowsGlobalPixel(double g, int shownModulo) {
  const double at = g + 0.5;
  const auto modulo = [](long v) { return int(((v % 64) + 64) % 64); };
  if (modulo(long(std::floor(at))) == shownModulo) return true;
  const double edge = at - std::floor(at);
  return (edge < 0.01 && modulo(long(std::floor(at)) - 1) == shownModulo) ||
         (edge > 0.99 && modulo(long(std::floor(at)) + 1) == shownModulo);
}

/// One step of the tiling run: an arrow, a position applied, a drag of the
/// map by the mouse, or a wheel zoom, each followed by Save.
struct TTilingStep {
  char Kind;        // 'a' arrow, 'p' position, 'd' drag, 'w' wheel
  const char* Code; // the arrow
  int Dx, Dy;       // the arrow's move in views; the drag's mouse move in pixels
  const char* Lat;  // the position typed
  const char* Lon;
};

// A user tiles an area by "step, Save, step, Save" through the program's
// windows on an X server: every kind of step (arrows, Apply position north
// and east and south and west, a drag, a wheel zoom), then Save clicked at
// once and again at once after each refusal (or, after a wheel zoom, as soon
// as the world file names the new view). Each saved tile is read back: its
// picture, the coded page, says where it was taken; its description must name
// that picture's corner, and the place must be the one the step went to (for
// an arrow, the place the tile counters in its name give from the tile
// before).
TEST_F(ProgramProcessTest, StepThenSaveAtOnceSavesOnePlaceUnderItsNumberAndDescription) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  // The coded page: every pixel shows the global pixel it lies on.
  const char* data = std::getenv("SK_TEST_DATA");
  dir.Write("mapgd.htm", ReadFile(std::string(data ? data : "tests/data") + "/app/mapgd.htm"));
  dir.Write("skorvaplinth.ini", TileSettings(true));
  const TToolClicks c = MeasureToolClicks(dir.Path());
  const TTilingStep steps[] = {
      {'a', "r", 1, 0, "", ""},       {'a', "b", 0, 1, "", ""},
      {'d', "", -50, -30, "", ""},    {'a', "rb", 1, 1, "", ""},
      {'w', "", 0, 0, "", ""},        {'a', "l", -1, 0, "", ""},
      {'p', "", 0, 0, "12.5", "20.25"}, {'a', "t", 0, -1, "", ""},
      {'a', "lt", -1, -1, "", ""},    {'d', "", 40, 25, "", ""},
      {'a', "rt", 1, -1, "", ""},     {'w', "", 0, 0, "", ""},
      {'a', "lb", -1, 1, "", ""},     {'p', "", 0, 0, "-8.75", "-33.5"},
      {'a', "r", 1, 0, "", ""},
  };
  std::string rounds;
  int nx = 0, ny = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const TTilingStep& t = steps[i];
    const std::string k = IntToStr(i);
    switch (t.Kind) {
    case 'a':
      nx += t.Dx;
      ny += t.Dy;
      rounds += "click " + c.Arrows.at(t.Code) + "\n";
      break;
    case 'p':
      rounds += "click " + c.PositionTab + "\nsleep 0.2\ntypein " + c.Latitude + " " + t.Lat +
                "\ntypein " + c.Longitude + " " + t.Lon + "\nclick " + c.Apply + "\nclick " +
                c.NavigationTabFromPosition + "\n";
      break;
    case 'd':
      rounds += "drag " + IntToStr(t.Dx) + " " + IntToStr(t.Dy) + "\n";
      break;
    case 'w':
      rounds += "wheel\n";
      break;
    }
    rounds += "save_now " + k + " " + IntToStr(nx) + " " + IntToStr(ny) + "\n";
  }
  const std::string script = tmp.Write("tiling.sh", "dir='" + dir.Path() + "'\n" +
      kTileScriptFunctions + R"SH(
# Two wheel notches toward the user at viewer pixel (120, 120): one web zoom
# level in. Save follows once the world file names the new view.
wheel() {
  before=$(sed -n 5p "$dir/image1.jgw")
  notches 5
  end=$((SECONDS + 60))
  while [ "$(sed -n 5p "$dir/image1.jgw")" = "$before" ]; do
    [ $SECONDS -lt $end ] || finish "NO ZOOM"
    sleep 0.02
  done
}
SAVE=")SH" + c.Save + R"SH("
start "$1"
settle = 8431.15555555556
xwininfo -name "Skorva plinth" | grep -E 'Absolute|Width|Height'
xwininfo -name "Skorva Plinth 1.01" | grep -E 'Absolute|Width|Height'
)SH" + rounds + R"SH(
finish "DONE"
)SH");
  const std::string out = RunUnderXvfb(script);
  ASSERT_NE(out.find("DONE"), std::string::npos) << out;

  // Each tile read back, the place of the view carried from one to the next.
  int zoom = 6;
  std::pair<double, double> centre = GlobalPixelOf(46, 14, zoom);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const TTilingStep& t = steps[i];
    SCOPED_TRACE("round " + IntToStr(i) + " (" + t.Kind + ")");
    const std::string base = tmp / ("round" + IntToStr(i));
    TBitmap picture;
    ASSERT_NO_THROW(picture.LoadFromFile(base + ".bmp"));
    ASSERT_EQ(picture.Width(), 796);
    ASSERT_EQ(picture.Height(), 613);
    const std::optional<std::pair<int, int>> shown = apptest::CodedOriginModulo64(picture);
    ASSERT_TRUE(shown.has_value()) << "not a picture of the map at one place";
    // The description: the latitude and longitude of the picture's corner.
    const auto [lat, lon] = DescribedCorner(ReadFile(base + ".jgw"));
    if (t.Kind == 'w') ++zoom;
    const std::pair<double, double> corner = GlobalPixelOf(lat, lon, zoom);
    // The page's global pixel at the picture's top-left page pixel, as the
    // description says (its corner is that pixel's centre less half a pixel).
    const double gx0 = corner.first + 0.5, gy0 = corner.second + 0.5;
    // ... which the picture shows (a pixel either side where the description's
    // rounding meets a pixel's edge).
    const auto agrees = PictureShowsGlobalPixel;
    EXPECT_TRUE(agrees(gx0, shown->first) && agrees(gy0, shown->second))
        << "the description names " << gx0 << ", " << gy0 << "; the picture shows "
        << shown->first << ", " << shown->second << " modulo 64";
    // The place the step went to.
    double wantX = 0, wantY = 0, tolerance = 0.05;
    switch (t.Kind) {
    case 'a': // one view less 4 pixels per counter step
      centre = {centre.first + t.Dx * 792.0, centre.second + t.Dy * 609.0};
      break;
    case 'p':
      centre = GlobalPixelOf(StrToFloat(t.Lat), StrToFloat(t.Lon), zoom);
      break;
    case 'd': // the viewer's centre lies half a pixel north-west of the page's
      centre = {centre.first - t.Dx - 0.5, centre.second - t.Dy - 0.5};
      tolerance = 2;
      break;
    case 'w': {
      // The wheel zooms the view by 1.25 twice about the pointer; the web map
      // takes the viewer's centre one level in.
      const double px = centre.first - 398.5 + 120, py = centre.second - 307 + 120;
      const double vx = centre.first - 0.5, vy = centre.second - 0.5;
      centre = {2 * (px + (vx - px) / 1.5625), 2 * (py + (vy - py) / 1.5625)};
      tolerance = 24;
      break;
    }
    }
    wantX = centre.first - 398;
    wantY = centre.second - 306.5;
    EXPECT_NEAR(gx0, wantX, tolerance);
    EXPECT_NEAR(gy0, wantY, tolerance);
    // A drag or a zoom goes where the viewer's own arithmetic takes it: the
    // next step starts from the place the tile shows.
    if (t.Kind == 'd' || t.Kind == 'w') centre = {gx0 + 398, gy0 + 306.5};
  }
  std::fputs(out.c_str(), stdout);
}

// ---- Save at the first capture after a move ----------------------------------------------

/// The coded page of the tests with every pixel's code raised by a small
/// amount per map type (0 to 7; kRowTint): a picture then also tells which
/// source drew it. The codes still read as before. The page's frames come
/// late (see below).
std::string TintedCodedPage(const std::string& page) {
  std::string tinted = page;
  std::size_t at = 0;
  for (int n = 0; n < 3; ++n) {
    at = tinted.find(" * 16 + 8;", at);
    if (at == std::string::npos) return {};
    tinted.replace(at, 10, " * 16 + 8 + tint;");
  }
  const std::string draw = "var g = c.getContext(\"2d\")";
  at = tinted.find(draw);
  if (at == std::string::npos) return {};
  tinted.insert(at, "var tint = { G_NORMAL_MAP: 1, G_SATELLITE_MAP: 1, G_HYBRID_MAP: 2, "
                    "\"VEMapStyle.Road\": 3, \"VEMapStyle.Aerial\": 4, \"VEMapStyle.Hybrid\": 5, "
                    "YAHOO_MAP_REG: 0, YAHOO_MAP_SAT: 6, YAHOO_MAP_HYB: 7 }"
                    "[this.layer && this.layer.type] || 0;\n  ");
  // Behind the map, a large blurred layer that turns all the time: the
  // engine's compositor works hard on every frame, as on a heavy web map or
  // a busy machine, and hands its frames to the view late.
  const std::size_t body = tinted.find("<div id=\"map\"></div>");
  if (body == std::string::npos) return {};
  tinted.insert(body,
                "<style>@keyframes turn { to { transform: rotate(360deg); } }</style>\n"
                "<div style=\"position: fixed; left: -200px; top: -200px; width: 1226px; "
                "height: 1043px; z-index: -1; will-change: transform; filter: blur(40px); "
                "background: repeating-linear-gradient(45deg, #f00 0 10px, #00f 10px 20px); "
                "animation: turn 0.7s linear infinite\"></div>\n");
  return tinted;
}

/// The tint of the picker's rows in TintedCodedPage (the test picks among
/// rows 3 to 6, each of its own).
constexpr int kRowTint[] = {1, 1, 2, 3, 4, 5, 0, 6, 7};

// The user saves the moment the picture is rewritten after a move, for every
// kind of move: an arrow, the zoom bar, Apply position, a wheel zoom in and
// out, a drag, a map source chosen by the keyboard. Save is clicked through
// the X server at the first capture after the move (the world file naming
// the new place; for a source, the first picture after the page was built
// anew) and again after each refusal. Each saved tile is read back: its
// picture (the coded page, tinted by the source that drew it) must show the
// place the move went to, drawn by the source chosen, and its description
// must name that picture's corner. The rounds: SK_MOVE_ROUNDS (30 by
// default).
TEST_F(ProgramProcessTest, SaveAtTheFirstCaptureAfterAnyMoveStoresAFrameOfThatMove) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  const char* data = std::getenv("SK_TEST_DATA");
  const std::string page =
      TintedCodedPage(ReadFile(std::string(data ? data : "tests/data") + "/app/mapgd.htm"));
  ASSERT_FALSE(page.empty());
  dir.Write("mapgd.htm", page);
  dir.Write("skorvaplinth.ini", TileSettings(true));
  const TToolClicks c = MeasureToolClicks(dir.Path());
  const char* envRounds = std::getenv("SK_MOVE_ROUNDS");
  const int count = envRounds && std::atoi(envRounds) > 0 ? std::atoi(envRounds) : 30;
  const char* arrowCodes[] = {"r", "b", "lt", "rb", "l", "t", "lb", "rt"};
  const std::pair<int, int> arrowMoves[] = {{1, 0}, {0, 1}, {-1, -1}, {1, 1},
                                            {-1, 0}, {0, -1}, {-1, 1}, {1, -1}};
  const std::pair<const char*, const char*> places[] = {
      {"12.5", "20.25"}, {"20.125", "45.5"}, {"30.5", "100.25"}, {"8.75", "33.5"}};
  struct TRound {
    char Kind; // 'a' arrow, 'z' zoom bar, 'p' position, 'w' wheel, 'd' drag, 's' source
    int Arg;   // the arrow; the zoom bar's or wheel's direction (+1 in); the place; the pick's
  };
  std::vector<TRound> plan;
  const char kinds[] = {'a', 'z', 'p', 'w', 'd', 's'};
  for (int i = 0; int(plan.size()) < count; ++i) {
    const int cycle = i / 6;
    switch (kinds[i % 6]) {
    case 'a': plan.push_back({'a', cycle % 8}); break;
    case 'z': plan.push_back({'z', cycle % 2 ? 1 : -1}); break;
    case 'p': plan.push_back({'p', cycle % 4}); break;
    case 'w': plan.push_back({'w', cycle % 2 ? -1 : 1}); break;
    case 'd': plan.push_back({'d', cycle % 2 ? -1 : 1}); break;
    case 's': plan.push_back({'s', cycle % 6 < 3 ? -1 : 1}); break;
    }
  }
  std::string rounds;
  int nx = 0, ny = 0, row = 6;
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const TRound& r = plan[k];
    const std::string n = IntToStr(Int64(k));
    switch (r.Kind) {
    case 'a':
      nx += arrowMoves[r.Arg].first;
      ny += arrowMoves[r.Arg].second;
      rounds += "moved_place \"click " + c.Arrows.at(arrowCodes[r.Arg]) + "\"\n";
      break;
    case 'z':
      rounds += "moved_place \"click " + (r.Arg > 0 ? c.ZoomUp : c.ZoomDown) + "\"\n";
      break;
    case 'p':
      rounds += "click " + c.PositionTab + "\nsleep 0.2\ntypein " + c.Latitude + " " +
                places[r.Arg].first + "\ntypein " + c.Longitude + " " + places[r.Arg].second +
                "\nmoved_place \"click " + c.Apply + "; click " + c.NavigationTabFromPosition +
                "\"\n";
      break;
    case 'w':
      rounds += std::string("moved_place \"notches ") + (r.Arg > 0 ? "5" : "4") + "\"\n";
      break;
    case 'd':
      rounds += "moved_place \"drag " + IntToStr(r.Arg * 50) + " " + IntToStr(r.Arg * 30) + "\"\n";
      break;
    case 's':
      row += r.Arg;
      rounds += "moved_source " + IntToStr(row) + "\n";
      break;
    }
    rounds += "save_now " + n + " " + IntToStr(nx) + " " + IntToStr(ny) + "\n";
  }
  const std::string script = tmp.Write("moves.sh", "dir='" + dir.Path() + "'\n" +
      kTileScriptFunctions + kMoveScriptFunctions + R"SH(
SAVE=")SH" + c.Save + R"SH("
PICKER=")SH" + c.Picker + R"SH("
ITEM=)SH" + IntToStr(c.PickerItemHeight) + R"SH(
# The program writes every move asked of it and what became of it to its
# log, which a failure prints: a click lost on the way, or a move dropped.
export SK_TRACE_INPUT=1
start "$1"
settle = 8431.15555555556
)SH" + rounds + R"SH(
finish "DONE"
)SH");
  const std::string out = RunUnderXvfb(script, 1500000);
  ASSERT_NE(out.find("DONE"), std::string::npos) << out;

  // Each tile read back; the place of the view, its zoom and the source
  // carried from one round to the next.
  int zoom = 6;
  row = 6;
  std::pair<double, double> centre = GlobalPixelOf(46, 14, zoom);
  std::string wrong;
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const TRound& r = plan[k];
    SCOPED_TRACE("round " + IntToStr(Int64(k)) + " (" + r.Kind + ")");
    const std::string base = tmp / ("round" + IntToStr(Int64(k)));
    TBitmap picture;
    ASSERT_NO_THROW(picture.LoadFromFile(base + ".bmp"));
    ASSERT_EQ(picture.Width(), 796);
    ASSERT_EQ(picture.Height(), 613);
    const std::optional<std::pair<int, int>> shown = apptest::CodedOriginModulo64(picture);
    ASSERT_TRUE(shown.has_value()) << "not a picture of the map at one place";
    const int tint = (apptest::PixelAt(picture, 10, 10).R & 15) - 8;
    double tolerance = 0.05;
    switch (r.Kind) {
    case 'a': // one view less 4 pixels per counter step
      centre = {centre.first + arrowMoves[r.Arg].first * 792.0,
                centre.second + arrowMoves[r.Arg].second * 609.0};
      break;
    case 'z':
      zoom += r.Arg * c.ZoomPage;
      centre = {centre.first * std::ldexp(1.0, r.Arg * c.ZoomPage),
                centre.second * std::ldexp(1.0, r.Arg * c.ZoomPage)};
      tolerance = 0.1;
      break;
    case 'p':
      centre = GlobalPixelOf(StrToFloat(places[r.Arg].first), StrToFloat(places[r.Arg].second), zoom);
      break;
    case 'w': {
      // The wheel zooms the view about the pointer by 1.25 twice in or once
      // out; the web map takes the viewer's centre one level in or out.
      const double px = centre.first - 398.5 + 120, py = centre.second - 307 + 120;
      const double vx = centre.first - 0.5, vy = centre.second - 0.5;
      const double f = r.Arg > 0 ? 1 / 1.5625 : 1.25;
      const double s = r.Arg > 0 ? 2 : 0.5;
      centre = {s * (px + (vx - px) * f), s * (py + (vy - py) * f)};
      zoom += r.Arg;
      tolerance = 24;
      break;
    }
    case 'd': // the viewer's centre lies half a pixel north-west of the page's
      centre = {centre.first - r.Arg * 50 - 0.5, centre.second - r.Arg * 30 - 0.5};
      tolerance = 2;
      break;
    case 's':
      row += r.Arg;
      break;
    }
    const auto [lat, lon] = DescribedCorner(ReadFile(base + ".jgw"));
    const std::pair<double, double> corner = GlobalPixelOf(lat, lon, zoom);
    const double gx0 = corner.first + 0.5, gy0 = corner.second + 0.5;
    const bool described = PictureShowsGlobalPixel(gx0, shown->first) &&
                           PictureShowsGlobalPixel(gy0, shown->second);
    const bool there = std::fabs(gx0 - (centre.first - 398)) <= tolerance &&
                       std::fabs(gy0 - (centre.second - 306.5)) <= tolerance;
    const bool source = tint == kRowTint[row];
    if (!described || !there || !source)
      wrong += " " + IntToStr(Int64(k)) + r.Kind;
    EXPECT_TRUE(described) << "the description names " << gx0 << ", " << gy0
                           << "; the picture shows " << shown->first << ", " << shown->second
                           << " modulo 64";
    EXPECT_TRUE(there) << "the description names " << gx0 << ", " << gy0 << "; the move went to "
                       << centre.first - 398 << ", " << centre.second - 306.5;
    EXPECT_EQ(tint, kRowTint[row]) << "the picture was drawn by another source";
    // A drag or a wheel zoom goes where the viewer's own arithmetic takes
    // it: the next move starts from the place the tile shows.
    if (r.Kind == 'd' || r.Kind == 'w') centre = {gx0 + 398, gy0 + 306.5};
  }
  EXPECT_EQ(wrong, "") << "rounds whose tile is not a frame of their move";
  std::fputs(out.c_str(), stdout);
}

// ---- the world's edges and templates whose pictures cannot be tied ----------------------

// The user wheels the map out as far as it goes and picks a VE row: its page
// is built at VE's lowest zoom, and is captured (the picture rewritten) and
// saved. A screenshot of the screen is left in SK_SHOT_DIR when it is set.
TEST_F(ProgramProcessTest, AVeRowPickedAtTheLowestZoomIsCapturedAndSaved) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  dir.Write("skorvaplinth.ini", TileSettings(true));
  const TToolClicks c = MeasureToolClicks(dir.Path());
  const char* shots = std::getenv("SK_SHOT_DIR");
  const std::string script = tmp.Write("lowest.sh", "dir='" + dir.Path() + "'\n" +
      kTileScriptFunctions + kMoveScriptFunctions + R"SH(
SAVE=")SH" + c.Save + R"SH("
PICKER=")SH" + c.Picker + R"SH("
ITEM=)SH" + IntToStr(c.PickerItemHeight) + R"SH(
SHOTS=')SH" + (shots ? shots : "") + R"SH('
shot() { [ -n "$SHOTS" ] && command -v import >/dev/null && import -window root "$SHOTS/$1.png"; }
start "$1"
settle = 8431.15555555556
# Six notches away from the user: zoom 6 to 0, Yahoo's lowest.
for k in 1 2 3 4 5 6; do moved_place "notches 4"; done
echo "ZOOM $(sed -n 5,6p "$dir/image1.jgw" | tr -d '\r' | paste -sd ' ')"
# VE Normal: its page is built at the lowest zoom VE offers.
moved_source 3
shot lowest-ve
save_now 0 0 0
echo "CAPTURED $(sed -n 5,6p "$dir/image1.jgw" | tr -d '\r' | paste -sd ' ')"
finish "DONE"
)SH");
  const std::string out = RunUnderXvfb(script);
  ASSERT_NE(out.find("DONE"), std::string::npos) << out;
  EXPECT_NE(out.find("SAVED 0 refusals"), std::string::npos) << out;
  // The saved tile is the whole world at zoom 1 (512 pixels square) in the
  // 796 x 613 view: its corner lies within half a view of the world's.
  const auto [lat, lon] = DescribedCorner(ReadFile(tmp / "round0.jgw"));
  const std::pair<double, double> corner = GlobalPixelOf(lat, lon, 1);
  EXPECT_NEAR(corner.first, 256 - 398, 256.5);
  EXPECT_NEAR(corner.second, 256 - 306.5, 256.5);
  std::fputs(out.c_str(), stdout);
}

// A template that scales the page: it answers where its map is, but its
// pictures never show the mark drawn with the answer. The user is told by a
// message box, and nothing is captured.
TEST_F(ProgramProcessTest, ATemplateWhosePicturesCannotBeTiedIsToldAndNotCaptured) {
  SK_REQUIRE_TOOL("xvfb-run", "xvfb");
  SK_REQUIRE_TOOL("xdotool", "xdotool");
  SK_REQUIRE_TOOL("xwininfo", "x11-utils");
  SK_REQUIRE_TOOL("xdpyinfo", "x11-utils");
  std::string page = ReadFile(dir / "mapgd.htm");
  page.insert(page.find("</style>"), "html { zoom: 1.25 }\n");
  dir.Write("mapgd.htm", page);
  const char* shots = std::getenv("SK_SHOT_DIR");
  const std::string script = tmp.Write("untied.sh", "dir='" + dir.Path() + "'\n" +
      kTileScriptFunctions + R"SH(
SHOTS=')SH" + (shots ? shots : "") + R"SH('
shot() { [ -n "$SHOTS" ] && command -v import >/dev/null && import -window root "$SHOTS/$1.png"; }
start "$1"
end=$((SECONDS + 120))
until [ -n "$(boxes)" ]; do
  [ $SECONDS -lt $end ] || finish "NO MESSAGE"
  sleep 0.1
done
sleep 0.5
shot untied
echo "BOX $(boxes)"
finish "DONE"
)SH");
  const std::string out = RunUnderXvfb(script);
  ASSERT_NE(out.find("DONE"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir / "image1.jgw"), shippedJgw) << out;
  std::fputs(out.c_str(), stdout);
}

} // namespace
