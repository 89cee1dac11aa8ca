// The watchdog with the real engine: pages whose script never returns,
// during and after their load. The watchdog runs on the runtime's timers and
// clock, so a manual clock decides when time passes; the engine itself is
// waited for in the event loop with generous bounds.
#include "platform/forms/Timers.h"
#include "platform/web/WebEngineHost.h"
#include "platform/web/WebEngineQt.h"
#include "tests/platform/web/WebTestSupport.h"
#include "tests/support/X11Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace web;
using webtest::Pump;
using webtest::WaitUntil;
using webtest::WritePage;

namespace {

constexpr unsigned kStepMs = 250;

std::string ColourPage(const QString& name, const QString& colour) {
  return WritePage(name, QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head>"
                                        "<body style='margin:0;background:%2'></body></html>")
                             .arg(name, colour));
}

/// A host with counters, created under the test's manual clock.
struct WatchedHost {
  WebEngineHost host;
  int completes = 0;
  int succeeded = 0;
  int failed = 0;
  int givenUp = 0;
  /// "failed" and "given up" in the order they were reported.
  std::vector<std::string> reports;
  WatchedHost() {
    host.SetBounds(0, 0, 240, 160);
    host.SetVisible(true);
    host.OnDownloadComplete = [this] { ++completes; };
    host.OnLoadFinished = [this](bool ok) {
      ++(ok ? succeeded : failed);
      if (!ok) reports.push_back("failed");
    };
    host.OnPageGivenUp = [this] {
      ++givenUp;
      reports.push_back("given up");
    };
  }
  int Finished() const { return succeeded + failed; }
};

/// Moves the clock on in watchdog periods, letting every answer of a live
/// page in before the next step (a healthy page is never taken for hung).
bool AdvanceAnswered(TManualTimerClock& clock, WebEngineHost& host,
                     const std::function<bool()>& until, int maxSteps = 200) {
  for (int i = 0; i < maxSteps && !until(); ++i) {
    clock.Advance(kStepMs);
    WaitUntil([&] { return !host.ScriptAnswerPending() || until(); }, 60000);
  }
  return until();
}

/// Moves the clock on in watchdog periods with short breaks for the engine,
/// for a page that is known to hang. It gives up once maxSteps have passed
/// and the engine has had two minutes: on a busy machine a page that spins
/// gets little of the processor, and the watchdog takes it for starved
/// until the last resort.
bool AdvanceUntil(TManualTimerClock& clock, const std::function<bool()>& until,
                  int maxSteps = 400) {
  QElapsedTimer real;
  real.start();
  for (int i = 0; (i < maxSteps || real.elapsed() < 120000) && !until(); ++i) {
    clock.Advance(kStepMs);
    Pump(10);
  }
  return until();
}

/// Moves the clock on by `steps` watchdog periods with short breaks for the
/// engine.
void AdvanceFor(TManualTimerClock& clock, int steps) {
  for (int i = 0; i < steps; ++i) {
    clock.Advance(kStepMs);
    Pump(10);
  }
}

uint32_t Centre(const WebSnapshot& shot) {
  return shot.Rgb(shot.Width / 2, shot.Height / 2);
}

} // namespace

TEST(WebWatchdog, HealthyPageIsNeverTakenForHung) {
  TManualTimerClock clock(1000);
  WatchedHost w;
  w.host.Navigate(ColourPage("healthy.htm", "#2040c0"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  // A minute of the clock with a live page.
  AdvanceAnswered(
      clock, w.host, [] { return false; }, 240);
  EXPECT_EQ(w.host.WatchdogRecoveries(), 0);
  EXPECT_TRUE(w.host.HasDocument());
  ASSERT_TRUE(w.host.Snapshot().has_value());
  EXPECT_EQ(Centre(*w.host.Snapshot()), 0x2040c0u);
}

TEST(WebWatchdog, PageHungDuringItsLoadIsEndedTriedAgainThenFailed) {
  TManualTimerClock clock(1000);
  WatchedHost w;
  const std::string hung = WritePage(
      "hung-load.htm", "<!DOCTYPE html><html><body>x<script>while(true){}</script></body></html>");
  w.host.Navigate(hung);
  ASSERT_TRUE(WaitUntil([&] { return w.host.LoadState() == WebLoadState::Loading; }));
  const int64_t firstProcess = w.host.RenderProcessId();

  // The first hang: the render process is ended and the page loaded again;
  // the ended load is not reported.
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.host.WatchdogRecoveries() == 1; }));
  EXPECT_FALSE(w.host.Snapshot().has_value());
  ASSERT_TRUE(WaitUntil(
      [&] { return w.host.RenderProcessId() != 0 && w.host.RenderProcessId() != firstProcess; }));
  EXPECT_EQ(w.Finished(), 0);
  EXPECT_EQ(w.completes, 0);

  // The second hang ends it for good: one failed load, three completions.
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.Finished() > 0; }));
  EXPECT_EQ(w.host.WatchdogRecoveries(), 2);
  EXPECT_EQ(w.failed, 1);
  EXPECT_EQ(w.completes, kDownloadCompletesPerLoad);
  EXPECT_EQ(w.host.LoadState(), WebLoadState::Failed);
  EXPECT_EQ(w.host.LastError(), kPageDidNotRespond);
  EXPECT_FALSE(w.host.HasDocument());
  EXPECT_FALSE(w.host.Snapshot().has_value());
  // The owner hears of the failed load, then that the page is gone.
  EXPECT_EQ(w.reports, std::vector<std::string>({"failed", "given up"}));

  // The next navigation completes at once and gives a picture of its page
  // as soon as it has shown a frame.
  w.completes = 0;
  w.host.Navigate(ColourPage("after-hung-load.htm", "#30a050"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }, 60000));
  EXPECT_EQ(w.succeeded, 1);
  ASSERT_TRUE(AdvanceAnswered(clock, w.host, [&] { return w.host.Snapshot().has_value(); }));
  EXPECT_EQ(Centre(*w.host.Snapshot()), 0x30a050u);
  EXPECT_EQ(w.host.WatchdogRecoveries(), 2);
}

TEST(WebWatchdog, ScriptCallWithoutAnswerEndsTheRenderProcessAndReloads) {
  TManualTimerClock clock(1000);
  WatchedHost w;
  w.host.Navigate(ColourPage("hang-later.htm", "#c03020"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  // (Frames follow the end of a load closely but not at once.)
  ASSERT_TRUE(WaitUntil([&] {
    auto shot = w.host.Snapshot();
    return shot && Centre(*shot) == 0xc03020u;
  }));

  int ended = 0; // the watchdog's own end is no news to the host's owner
  w.host.OnRenderProcessTerminated = [&] { ++ended; };
  w.host.RunScript("while(true){}");
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.host.WatchdogRecoveries() == 1; }));
  // Until the page loaded again has shown a frame, no picture of the hung one.
  EXPECT_FALSE(w.host.HasDocument());
  EXPECT_FALSE(w.host.Snapshot().has_value());
  ASSERT_TRUE(WaitUntil([&] { return w.succeeded == 2; }, 60000));
  ASSERT_TRUE(AdvanceAnswered(clock, w.host, [&] { return w.host.Snapshot().has_value(); }));
  EXPECT_EQ(Centre(*w.host.Snapshot()), 0xc03020u);
  EXPECT_EQ(w.host.LoadState(), WebLoadState::Succeeded);

  // Then a navigation that must complete.
  w.completes = 0;
  w.host.Navigate(ColourPage("after-hang.htm", "#8020a0"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }, 60000));
  ASSERT_TRUE(AdvanceAnswered(clock, w.host, [&] {
    auto shot = w.host.Snapshot();
    return shot && Centre(*shot) == 0x8020a0u;
  }));
  EXPECT_EQ(w.host.WatchdogRecoveries(), 1);
  EXPECT_EQ(w.failed, 0);
  EXPECT_EQ(ended, 0);
}

TEST(WebWatchdog, NavigationWhilePageHangsCompletesAfterTheWatchdogActs) {
  TManualTimerClock clock(1000);
  WatchedHost w;
  w.host.Navigate(ColourPage("stuck.htm", "#405060"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  w.host.RunScript("while(true){}");
  // The host navigates on while the page hangs: the new load cannot start
  // in the hung render process until the watchdog ends it.
  w.completes = 0;
  w.host.Navigate(ColourPage("rescued.htm", "#a0a020"));
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.host.WatchdogRecoveries() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }, 60000));
  EXPECT_EQ(w.host.WatchdogRecoveries(), 1);
  EXPECT_EQ(w.host.LoadState(), WebLoadState::Succeeded);
  EXPECT_EQ(w.failed, 0);
  ASSERT_TRUE(AdvanceAnswered(clock, w.host, [&] { return w.host.Snapshot().has_value(); }));
  EXPECT_EQ(Centre(*w.host.Snapshot()), 0xa0a020u);
}

// The page loaded again after the first hang may hang before or after the
// engine reports the end of that load (on a busy machine its script often
// runs first): when before, that load failed, and the owner hears of it
// before the give-up. The second page hangs in the middle of every load but
// its first, which takes that path every time.
TEST(WebWatchdog, PageThatHangsAfterEveryLoadIsGivenUpAfterTheSecond) {
  const struct {
    const char* Name;
    const char* Body;
    bool ReloadFails; // the load after the first hang surely fails
  } pages[] = {
      {"hangs-after-load.htm",
       "<body onload='setTimeout(function(){while(true){}}, 0)'>x</body>", false},
      {"hangs-during-reload.htm",
       "<body onload='setTimeout(function(){while(true){}}, 0)'>x<script>"
       "if(sessionStorage.getItem('loaded')){while(true){}}"
       "sessionStorage.setItem('loaded','1');</script></body>",
       true},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.Name);
    TManualTimerClock clock(1000);
    WatchedHost w;
    const std::string hangs =
        WritePage(page.Name, QString("<!DOCTYPE html><html>%1</html>").arg(page.Body));
    w.host.Navigate(hangs);
    ASSERT_TRUE(WaitUntil([&] { return w.succeeded == 1; }));
    // Ended and loaded again, then ended for good.
    ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.host.WatchdogRecoveries() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return w.host.LoadState() == WebLoadState::Failed; }));
    EXPECT_EQ(w.host.LastError(), kPageDidNotRespond);
    EXPECT_FALSE(w.host.HasDocument());
    EXPECT_FALSE(w.host.Snapshot().has_value());
    // The owner is told: of the load that failed, when one was under way,
    // then that the page is given up. Each load is reported once, the
    // give-up once, last.
    if (page.ReloadFails) {
      EXPECT_EQ(w.succeeded, 1);
    }
    if (w.succeeded == 2) {
      EXPECT_EQ(w.reports, std::vector<std::string>({"given up"}));
    } else {
      EXPECT_EQ(w.succeeded, 1);
      EXPECT_EQ(w.reports, std::vector<std::string>({"failed", "given up"}));
    }
    // Nothing more happens to it.
    AdvanceFor(clock, 60);
    EXPECT_EQ(w.host.WatchdogRecoveries(), 2);
    EXPECT_EQ(w.givenUp, 1);
    EXPECT_EQ(w.Finished(), 2);

    w.completes = 0;
    w.host.Navigate(ColourPage("after-given-up.htm", "#208080"));
    ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }, 60000));
    ASSERT_TRUE(AdvanceAnswered(clock, w.host, [&] {
      auto shot = w.host.Snapshot();
      return shot && Centre(*shot) == 0x208080u;
    }));
  }
}

// A page that shows itself after every load and stops answering a while
// later: each time it has answered in between, so no two hangs come in a
// row. It is loaded again a few times within the window, then given up and
// the owner told, instead of being ended and loaded again for as long as it
// is shown. The host's own navigation, and time, give it its reloads again.
TEST(WebWatchdog, PageThatHangsAWhileAfterEveryLoadIsReloadedAFewTimesThenGivenUp) {
  TManualTimerClock clock(1000);
  WatchedHost w;
  int ended = 0;
  w.host.OnRenderProcessTerminated = [&] { ++ended; };
  const WebWatchdogLimits limits = w.host.WatchdogLimits();
  ASSERT_GT(limits.MaxReloads, 0u);
  const std::string page = ColourPage("hangs-a-while-after-load.htm", "#3060a0");
  // The page is shown (a frame of its own: a good answer), then hangs. True
  // when the watchdog ended it.
  auto showThenHang = [&] {
    const int recoveries = w.host.WatchdogRecoveries();
    const bool shown = AdvanceAnswered(clock, w.host, [&] {
      auto shot = w.host.Snapshot();
      return shot && Centre(*shot) == 0x3060a0u;
    });
    w.host.RunScript("while(true){}");
    return shown &&
           AdvanceUntil(clock, [&] { return w.host.WatchdogRecoveries() == recoveries + 1; });
  };
  // Loaded again after each hang: the load is reported, the page is there.
  auto reloaded = [&](int loads) {
    return WaitUntil([&] { return w.succeeded == loads && w.host.HasDocument(); }, 60000);
  };

  w.host.Navigate(page);
  ASSERT_TRUE(WaitUntil([&] { return w.succeeded == 1; }));
  int loads = 1;
  for (unsigned i = 0; i < limits.MaxReloads; ++i) {
    ASSERT_TRUE(showThenHang()) << i;
    ASSERT_TRUE(reloaded(++loads)) << i;
  }
  EXPECT_EQ(w.givenUp, 0);
  // The next hang within the window gives it up: the owner is told once.
  ASSERT_TRUE(showThenHang());
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.givenUp > 0; }));
  EXPECT_EQ(w.reports, std::vector<std::string>({"given up"}));
  EXPECT_EQ(w.host.LoadState(), WebLoadState::Failed);
  EXPECT_EQ(w.host.LastError(), kPageDidNotRespond);
  EXPECT_FALSE(w.host.HasDocument());
  EXPECT_FALSE(w.host.Snapshot().has_value());
  AdvanceFor(clock, 60);
  EXPECT_EQ(w.host.WatchdogRecoveries(), int(limits.MaxReloads) + 1);
  EXPECT_EQ(w.succeeded, loads);
  EXPECT_EQ(w.givenUp, 1);

  // The host loads it anew (as its owner rebuilds a page that went): the
  // reloads are counted afresh.
  w.host.Navigate(page);
  ASSERT_TRUE(reloaded(++loads));
  ASSERT_TRUE(showThenHang());
  ASSERT_TRUE(reloaded(++loads));
  // Reloads older than the window no longer count: a page that hangs now
  // and then is loaded again each time. (The clock moves on at once, as
  // over a thread that did not run: the page's wait does not count it.)
  clock.Stall(limits.ReloadWindowMs);
  for (unsigned i = 0; i < limits.MaxReloads; ++i) {
    ASSERT_TRUE(showThenHang()) << i;
    ASSERT_TRUE(reloaded(++loads)) << i;
  }
  EXPECT_EQ(w.givenUp, 1);
  EXPECT_EQ(w.failed, 0);
  EXPECT_EQ(ended, 0);
}

// The owner is told of a page given up while it loads after the failure of
// that load; an owner that navigates on when it hears of the failure has a
// new page under way, which is not given up.
TEST(WebWatchdog, PageGivenUpDuringALoadIsReportedUnlessTheOwnerNavigatedOn) {
  TManualTimerClock clock(1000);
  WatchedHost w;
  const std::string hung = WritePage(
      "hung-load-again.htm",
      "<!DOCTYPE html><html><body>x<script>while(true){}</script></body></html>");
  const std::string next = ColourPage("navigated-on.htm", "#50a030");
  w.host.OnLoadFinished = [&](bool ok) {
    ++(ok ? w.succeeded : w.failed);
    if (!ok) w.host.Navigate(next);
  };
  w.host.Navigate(hung);
  ASSERT_TRUE(WaitUntil([&] { return w.host.LoadState() == WebLoadState::Loading; }));
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.failed > 0; }));
  EXPECT_EQ(w.host.WatchdogRecoveries(), 2);
  EXPECT_EQ(w.givenUp, 0);
  ASSERT_TRUE(WaitUntil([&] { return w.succeeded == 1; }, 60000));
  ASSERT_TRUE(AdvanceAnswered(clock, w.host, [&] {
    auto shot = w.host.Snapshot();
    return shot && Centre(*shot) == 0x50a030u;
  }));
  EXPECT_EQ(w.givenUp, 0);
  EXPECT_TRUE(w.host.HasDocument());
}

TEST(WebWatchdog, TimeInAPageDialogDoesNotCount) {
  TManualTimerClock clock(1000);
  WatchedHost w;
  int dialogs = 0;
  w.host.OnDialog = [&](const WebDialogRequest&) {
    ++dialogs;
    // The user reads the alert for half a minute; the page waits meanwhile.
    clock.Advance(30000);
    return WebDialogAnswer{true, {}, {}};
  };
  w.host.Navigate(ColourPage("alerting.htm", "#102030"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  w.host.RunScript("alert('read me')");
  ASSERT_TRUE(WaitUntil([&] { return dialogs == 1; }));
  AdvanceAnswered(
      clock, w.host, [] { return false; }, 40);
  EXPECT_EQ(w.host.WatchdogRecoveries(), 0);
  EXPECT_TRUE(w.host.HasDocument());
}

// Time in which the user-interface thread did not run does not count; a
// call sent in that time, when the thread ran late, waits from the check
// that follows it, not from a moment after it.
TEST(WebWatchdog, ACallSentByALateThreadIsNotTakenForHung) {
  TManualTimerClock clock(1000);
  WatchedHost w;
  w.host.Navigate(ColourPage("late.htm", "#406080"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  AdvanceAnswered(
      clock, w.host, [] { return false; }, 8);
  ASSERT_FALSE(w.host.ScriptAnswerPending());
  // 300 ms after the last check the thread sends a call; the next check
  // comes a second after the last.
  clock.Stall(300);
  std::optional<std::string> answer;
  bool answered = false;
  w.host.EvaluateScript("6 * 7", [&](std::optional<std::string> r) {
    answered = true;
    answer = std::move(r);
  });
  clock.Stall(700);
  clock.Advance(0);
  ASSERT_EQ(w.host.WatchdogRecoveries(), 0);
  ASSERT_TRUE(WaitUntil([&] { return answered; }, 60000));
  EXPECT_EQ(answer, "42");
  EXPECT_EQ(w.host.WatchdogRecoveries(), 0);
}

// ---- a busy machine is not a hung page ----------------------------------------------

TEST(WebWatchdogVerdict, JudgesByWhatTheRenderProcessDid) {
  const WebWatchdogLimits limits; // AnswerMs 4000, StarvedMs 60000
  const WebCpuReading since{true, 1000, 50000, 100000};
  auto after = [&](uint64_t realMs, uint64_t threadMs, uint64_t idleMs) {
    return WebCpuReading{true, since.ThreadMs + threadMs, since.IdleMs + idleMs,
                         since.RealMs + realMs};
  };
  struct Case {
    const char* what;
    uint64_t waited;
    WebCpuReading now;
    bool hung;
  };
  const Case cases[] = {
      {"answer not yet due", 3999, after(3999, 3999, 0), false},
      {"spins on a quiet machine", 4000, after(4000, 3990, 28000), true},
      {"spins, half the real time", 4000, after(4000, 2000, 0), true},
      {"blocks on a quiet machine", 4000, after(4000, 0, 28000), true},
      {"starved on a busy machine", 4000, after(4000, 600, 100), false},
      {"starved for long", 59999, after(59999, 5, 0), false},
      {"spins on a busy machine: a quiet machine's time used", 40000, after(40000, 4000, 0),
       true},
      {"neither runs nor answers: the last resort", 60000, after(60000, 0, 0), true},
      {"too short a span to tell", 4000, after(60, 0, 0), false},
      {"no reading", 4000, WebCpuReading{}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenderProcessHung(limits, c.waited, since, c.now), c.hung) << c.what;
  EXPECT_TRUE(RenderProcessHung(limits, 4000, WebCpuReading{}, after(4000, 0, 0)));
}

namespace {

/// Stands in for the operating system's reading: the real time is the
/// test's clock; the page's main thread runs all of it (spinning) or none
/// of it (starved), and the machine has no time to spare.
struct CpuStandIn {
  bool runs = false;
  uint64_t threadMs = 0;
  uint64_t lastReal = 0;
  explicit CpuStandIn(TManualTimerClock& clock) {
    lastReal = clock.Now();
    SetRenderProcessCpuSourceForTests([this, &clock](int64_t) {
      const uint64_t now = clock.Now();
      if (runs) threadMs += now - lastReal;
      lastReal = now;
      return WebCpuReading{true, threadMs, 0, now};
    });
  }
  ~CpuStandIn() { SetRenderProcessCpuSourceForTests(nullptr); }
};

} // namespace

TEST(WebWatchdog, StarvedRenderProcessIsNotEndedOneThatSpinsIs) {
  TManualTimerClock clock(1000);
  CpuStandIn cpu(clock);
  WatchedHost w;
  w.host.Navigate(ColourPage("starved.htm", "#305070"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  // The page answers nothing from now on; the reading says that it gets no
  // processor time on a machine with none to spare.
  w.host.RunScript("while(true){}");
  AdvanceFor(clock, 80); // 20 s
  EXPECT_EQ(w.host.WatchdogRecoveries(), 0);
  EXPECT_TRUE(w.host.ScriptAnswerPending());

  // Now it gets the processor and still does not answer: it spins.
  cpu.runs = true;
  const UInt64 runsFrom = clock.Now();
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.host.WatchdogRecoveries() == 1; }));
  EXPECT_LE(clock.Now() - runsFrom, 4000u + 2 * kStepMs);
  ASSERT_TRUE(WaitUntil([&] { return w.succeeded == 2; }, 60000));
}

TEST(WebWatchdog, RenderProcessThatNeitherRunsNorAnswersIsEndedAtTheLastResort) {
  TManualTimerClock clock(1000);
  CpuStandIn cpu(clock);
  WatchedHost w;
  WebWatchdogLimits limits;
  w.host.Navigate(ColourPage("never-runs.htm", "#705030"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  w.host.RunScript("while(true){}");
  const UInt64 from = clock.Now();
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return w.host.WatchdogRecoveries() == 1; }));
  EXPECT_GE(clock.Now() - from, UInt64(limits.StarvedMs));
  EXPECT_LE(clock.Now() - from, UInt64(limits.StarvedMs) + 2 * kStepMs);
  ASSERT_TRUE(WaitUntil([&] { return w.succeeded == 2; }, 60000));
}

TEST(WebWatchdog, ReadsTheProcessorTimeOfTheRenderProcess) {
  WatchedHost w;
  w.host.Navigate(ColourPage("spins-for-reading.htm", "#507030"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  const int64_t pid = w.host.RenderProcessId();
  ASSERT_GT(pid, 0);
  const WebCpuReading before = ReadRenderProcessCpu(pid);
  ASSERT_TRUE(before.Valid);
  // Spells of spinning until the main thread has run 300 ms of them (a busy
  // machine gives it less than the real time).
  WebCpuReading after;
  ASSERT_TRUE(WaitUntil(
      [&] {
        w.host.RunScript("var t=Date.now();while(Date.now()-t<100){}");
        if (!w.host.EvaluateScriptAndWait("1", 60000)) return false;
        after = ReadRenderProcessCpu(pid);
        return after.Valid && after.ThreadMs - before.ThreadMs >= 300;
      },
      120000));
  // One thread runs no longer than the real time (the clock ticks in 10 ms).
  EXPECT_LE(after.ThreadMs - before.ThreadMs, after.RealMs - before.RealMs + 20);
  EXPECT_FALSE(ReadRenderProcessCpu(0).Valid);
}

namespace {

/// The idle time of processor `cpu` from /proc/stat, in milliseconds (the
/// kernel counts it in hundredths of a second).
uint64_t ProcessorIdleMs(int cpu) {
  QFile f("/proc/stat");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray head = "cpu" + QByteArray::number(cpu) + " ";
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(head)) return line.simplified().split(' ').value(4).toULongLong() * 10;
  return 0;
}

/// The first processor this process may run on.
int FirstAllowedProcessor() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("Cpus_allowed_list:")) {
      const QByteArray list = line.mid(18).trimmed();
      int n = 0;
      for (char c : list) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
      }
      return n;
    }
  return 0;
}

} // namespace

// The idle time that tells a page that blocks from one that waits for the
// processor is that of the processors the render process may run on: a
// program pinned to two busy cores of a machine whose other cores idle
// gives its page no time to spare.
TEST(WebWatchdog, CountsTheIdleTimeOfTheProcessorsTheProcessMayUse) {
  const int cpu = FirstAllowedProcessor();
  QProcess pinned;
  pinned.start("taskset", {"-c", QString::number(cpu), "sleep", "60"});
  ASSERT_TRUE(pinned.waitForStarted(60000));
  const int64_t pid = pinned.processId();
  // taskset pins itself, then becomes sleep: wait for the pin.
  ASSERT_TRUE(WaitUntil([&] {
    QFile f("/proc/" + QString::number(pid) + "/status");
    return f.open(QIODevice::ReadOnly) &&
           f.readAll().contains("Cpus_allowed_list:\t" + QByteArray::number(cpu) + "\n");
  }));
  const uint64_t before = ProcessorIdleMs(cpu);
  const WebCpuReading r = ReadRenderProcessCpu(pid);
  const uint64_t after = ProcessorIdleMs(cpu);
  pinned.kill();
  pinned.waitForFinished(60000);
  ASSERT_TRUE(r.Valid);
  // Ticks of the system's clock: the reading rounds to 10 ms.
  EXPECT_GE(r.IdleMs + 10, before);
  EXPECT_LE(r.IdleMs, after + 10);
}

// The engine draws no hidden view: a snapshot then would be a stale frame
// (offscreen) or the background (X11). None is given while the view or its
// window is hidden or minimized, and none until the page has drawn anew once
// it is shown again. The same test runs again under a real X server.
TEST(WebSnapshotVisibility, NoSnapshotWhileHiddenAndAFreshOneWhenShown) {
  if (std::getenv("SK_WEB_X11_CHILD") == nullptr && !qEnvironmentVariableIsSet("SK_WEB_NO_X11")) {
    if (!QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("SK_WEB_X11_CHILD", "1");
      const QString asan = env.value("ASAN_OPTIONS");
      env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
      child.setProcessEnvironment(env);
      sktest::StartUnderXvfb(child, "1024x768x24",
                             {QCoreApplication::applicationFilePath(),
                              "--gtest_filter=WebSnapshotVisibility.NoSnapshotWhileHidden*"});
      ASSERT_TRUE(sktest::FinishXvfbRun(child, 180000));
      const std::string out = child.readAll().toStdString();
      EXPECT_EQ(child.exitCode(), 0) << out;
      EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    }
  }
  QWidget window;
  WatchedHost w;
  webtest::ShowIn(window, w.host, 300, 200);
  w.host.Navigate(ColourPage("visible.htm", "#1080f0"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  auto showsPage = [&] {
    auto shot = w.host.Snapshot();
    return shot && Centre(*shot) == 0x1080f0u;
  };
  ASSERT_TRUE(WaitUntil(showsPage));

  // The window hidden (the map window closed), then shown again.
  window.hide();
  EXPECT_FALSE(w.host.Snapshot().has_value());
  w.host.RunScript("document.body.style.background = '#f0a010'");
  Pump(200);
  EXPECT_FALSE(w.host.Snapshot().has_value());
  window.show();
  EXPECT_FALSE(w.host.Snapshot().has_value()); // the frame it holds is stale
  ASSERT_TRUE(WaitUntil([&] { return w.host.Snapshot().has_value(); }));
  EXPECT_EQ(Centre(*w.host.Snapshot()), 0xf0a010u);

  // The control hidden inside a shown window.
  w.host.SetVisible(false);
  EXPECT_FALSE(w.host.Snapshot().has_value());
  w.host.SetVisible(true);
  ASSERT_TRUE(WaitUntil([&] { return w.host.Snapshot().has_value(); }));
  EXPECT_EQ(Centre(*w.host.Snapshot()), 0xf0a010u);

  // The window minimized.
  window.showMinimized();
  if (WaitUntil([&] { return window.isMinimized(); }, 3000)) {
    EXPECT_FALSE(w.host.Snapshot().has_value());
  }
  window.showNormal();
  EXPECT_TRUE(WaitUntil([&] { return w.host.Snapshot().has_value(); }));
}

// Without scripts the frames cannot be counted: the view shown again gives
// its picture at the next check instead of never.
TEST(WebSnapshotVisibility, PageWithoutScriptsIsSnapshotAgainWhenShown) {
  QWidget window;
  WatchedHost w;
  webtest::ShowIn(window, w.host, 200, 120);
  WebEngineOptions options;
  options.JavascriptEnabled = false;
  w.host.SetOptions(options);
  w.host.Navigate(ColourPage("no-scripts.htm", "#60c0e0"));
  ASSERT_TRUE(WaitUntil([&] { return w.completes == kDownloadCompletesPerLoad; }));
  window.hide();
  EXPECT_FALSE(w.host.Snapshot().has_value());
  window.show();
  ASSERT_TRUE(WaitUntil([&] {
    auto shot = w.host.Snapshot();
    return shot && Centre(*shot) == 0x60c0e0u;
  }));
}
