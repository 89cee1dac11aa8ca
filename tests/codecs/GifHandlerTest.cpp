// A painter's event handler may do whatever a program does: stop the play,
// halt or stop the picture's drawing, free the picture or the canvas, load
// another picture, paint, open a modal loop. Every such action, from every
// event, under every combination of the draw flags that choose the
// painter's paths (on a thread or inside the drawing call, into the
// snapshot or straight onto the canvas, plain or through buffers, once,
// a counted loop or for ever): the action returns, a play it ends ends, and
// every painter is gone at the end. The event loop serves the asynchronous
// painters' steps, as in the program. A deadlock ends the test program with
// the case's name (a watchdog) instead of hanging the run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#undef forever // Qt's keyword macro

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "codecs/GifPicture.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/Streams.h"
#include "tests/codecs/GifAnimation.h"
#include "tests/support/EventLoopWait.h"

namespace gif_handler_test {

using gif_anim::FrameSpec;

/// Ends the test program, naming the case, when one case runs past a bound
/// many times what it takes on a busy machine: a deadlock fails the run
/// instead of holding it until the test runner's limit.
class TDeadlockWatch {
public:
  explicit TDeadlockWatch(std::chrono::seconds bound) : bound_(bound) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~TDeadlockWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cond_.notify_all();
    thread_.join();
  }
  void Enter(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    since_ = std::chrono::steady_clock::now();
  }

private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      cond_.wait_for(lock, std::chrono::seconds(1));
      if (!done_ && !name_.empty() && std::chrono::steady_clock::now() - since_ > bound_) {
        std::fprintf(stderr, "GIF handler case did not end (deadlock): %s\n", name_.c_str());
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  }
  std::chrono::seconds bound_;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool done_ = false;
  std::string name_;
  std::chrono::steady_clock::time_point since_;
  std::thread thread_;
};

/// Painters' time passes only when they wait: no frame waits for real. A
/// synchronous painter's pump serves the thread's events.
class TInstantPainterClock : public TGIFPainterClock {
public:
  TInstantPainterClock() { SetGIFPainterClock(this); }
  ~TInstantPainterClock() override { SetGIFPainterClock(nullptr); }
  std::uint32_t Now() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void Sleep(std::uint32_t ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += ms;
  }
  bool Wait(TEvent&, std::uint32_t ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ms != INFINITE) now_ += ms;
    return false;
  }

private:
  std::mutex mutex_;
  std::uint32_t now_ = 1000;
};

/// Serves the event loop until `done` holds (the watchdog bounds the wait).
void ServeUntil(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

enum class TAction {
  kStop,
  kHalt,
  kStopAll,
  kFreePicture,
  kFreeCanvas,
  kLoadAnother,
  kPaint,
  kModalLoop,
  kFreeInModalLoop,
  kHaltAndRedraw
};

enum TEventKind { kPlayStart, kFramePaint, kFrameDone, kPlayLoop, kPlayEnd };

struct TTrigger {
  const char* name;
  TEventKind event;
  int occurrence; // the event's n-th firing acts
};

const TTrigger kTriggers[] = {
    {"OnPlayStart", kPlayStart, 1}, {"first OnFramePaint", kFramePaint, 1},
    {"third OnFramePaint", kFramePaint, 3}, {"second OnFrameDone", kFrameDone, 2},
    {"OnPlayLoop", kPlayLoop, 1},   {"OnPlayEnd", kPlayEnd, 1},
};

struct TFlagSet {
  std::string name;
  std::uint16_t flags;
  bool buffered; // frames that restore the background or the previous screen
  int loops;     // the looping extension's count, -1 for none
};

std::vector<TFlagSet> FlagSets() {
  std::vector<TFlagSet> sets;
  for (bool async : {true, false})
    for (bool direct : {false, true})
      for (bool buffered : {false, true})
        for (int loop = 0; loop < 3; ++loop) {
          std::uint16_t flags = GifDrawFlag(dfAnimate);
          if (async) flags |= GifDrawFlag(dfAsync);
          if (direct) flags |= GifDrawFlag(dfDirectDraw);
          if (buffered)
            flags |= GifDrawFlag(dfTransparent) | GifDrawFlag(dfClearOnLoop) | GifDrawFlag(dfCheckCanvas);
          if (loop > 0) flags |= GifDrawFlag(dfLoop);
          if (loop == 2) flags |= GifDrawFlag(dfLoopForever);
          const char* loopName[] = {"once", "loop twice", "loop for ever"};
          sets.push_back({std::string(async ? "async" : "sync") + (direct ? ", direct" : ", snapshot") +
                              (buffered ? ", buffered" : ", plain") + ", " + loopName[loop],
                          flags, buffered, loop == 1 ? 2 : -1});
        }
  return sets;
}

const std::vector<TGIFColor> kColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

std::unique_ptr<TGifPicture> Animation(bool buffered, int loops) {
  const int d0 = buffered ? dpBackground : dpKeep, d1 = buffered ? dpPrevious : dpKeep;
  return gif_anim::MakeAnimation(4, 4, kColours,
                                 {FrameSpec{0, 0, 4, 4, {}, 1, d0, 1}, FrameSpec{1, 1, 2, 2, {}, 2, d1, 1},
                                  FrameSpec{0, 0, 4, 4, {}, 3, dpKeep, 1, 0}},
                                 loops);
}

/// After this many events of a case every painter stops itself (its own
/// Stop, which a handler may always call): a play that loops for ever, or
/// one that an action leaves playing, ends.
constexpr int kEventBound = 40;

struct TCaseResult {
  bool acted = false, returned = false;
  int eventsAfter = 0; // events of the acting painter after its action returned
  // after the action returned: events before a new play's start, and
  // frames of a play started after it (painters are told apart by their
  // starts: a new one may take the place in memory of one that ended)
  int eventsBeforeNewPlay = 0, framesOfNewPlay = 0;
  bool newPlay = false;
};

TCaseResult RunCase(TAction action, const TTrigger& trigger, const TFlagSet& set,
                    const std::vector<std::uint8_t>& another) {
  TCaseResult result;
  auto gif = Animation(set.buffered, set.loops);
  gif->DrawFlags = set.flags;
  auto canvas = std::make_unique<TBitmap>(8, 8, pf24bit);
  auto other = std::make_unique<TBitmap>(8, 8, pf24bit);
  int events = 0, seen = 0;
  TGIFPainter* actor = nullptr;
  // every painter holds a copy of the handlers, and so of this token: the
  // painters are all gone when it has expired
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> painters = token;
  auto act = [&](TGIFPainter* p) {
    switch (action) {
    case TAction::kStop: p->Stop(); break;
    case TAction::kHalt: gif->HaltDrawing(); break;
    case TAction::kStopAll: gif->StopAllPainters(); break;
    case TAction::kFreePicture: gif.reset(); break;
    case TAction::kFreeCanvas: canvas.reset(); break;
    case TAction::kLoadAnother: {
      TMemoryStream stream;
      stream.WriteBuffer(another.data(), std::int64_t(another.size()));
      stream.SetPosition(0);
      gif->LoadFromStream(stream);
      break;
    }
    case TAction::kPaint: gif->Draw(other->Canvas(), TRect(0, 0, 8, 8)); break;
    case TAction::kHaltAndRedraw:
      gif->HaltDrawing();
      gif->Draw(canvas->Canvas(), TRect(0, 0, 8, 8));
      break;
    case TAction::kModalLoop:
    case TAction::kFreeInModalLoop: {
      QEventLoop loop;
      QMetaObject::invokeMethod(
          &loop,
          [&] {
            if (action == TAction::kFreeInModalLoop) gif.reset();
            loop.quit();
          },
          Qt::QueuedConnection);
      loop.exec();
      break;
    }
    }
  };
  auto handler = [&](TEventKind kind) {
    return [&, token, act, kind](TGIFPainter* p) {
      ++events;
      if (result.returned && p == actor) ++result.eventsAfter;
      if (!result.acted && kind == trigger.event && ++seen == trigger.occurrence) {
        result.acted = true;
        actor = p;
        try {
          act(p);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "the action raised: " << e.what();
        }
        result.returned = true;
        return;
      }
      if (result.acted) {
        if (kind == kPlayStart) result.newPlay = true;
        else if (!result.newPlay && result.returned) ++result.eventsBeforeNewPlay;
        if (result.newPlay && kind == kFramePaint) ++result.framesOfNewPlay;
      }
      if (events > kEventBound) p->Stop();
    };
  };
  gif->OnPlayStart = handler(kPlayStart);
  gif->OnFramePaint = handler(kFramePaint);
  gif->OnFrameDone = handler(kFrameDone);
  gif->OnPlayLoop = handler(kPlayLoop);
  gif->OnPlayEnd = handler(kPlayEnd);
  token.reset();
  gif->Draw(canvas->Canvas(), TRect(0, 0, 8, 8));
  // the asynchronous painters play in the event loop until the action has
  // run or the play has ended
  ServeUntil([&] {
    // (a redraw's new play: until it has painted a frame)
    if (result.returned && (action != TAction::kHaltAndRedraw || result.framesOfNewPlay > 0))
      return true;
    if (gif == nullptr) return true;
    TList& list = gif->PainterList().LockList();
    const bool playing = list.Count() > 0;
    gif->PainterList().UnlockList();
    return !playing;
  });
  // what is left is stopped from outside, as a program ends
  if (gif != nullptr) {
    gif->StopAllPainters();
    EXPECT_EQ(gif->ActivePainter(), nullptr);
    TList& list = gif->PainterList().LockList();
    EXPECT_EQ(list.Count(), 0);
    gif->PainterList().UnlockList();
    gif.reset();
  }
  ServeUntil([&] { return painters.expired(); });
  return result;
}

/// The actions after which the acting painter shows nothing more.
bool EndsThePlay(TAction action) {
  switch (action) {
  case TAction::kStop:
  case TAction::kHalt:
  case TAction::kStopAll:
  case TAction::kFreePicture:
  case TAction::kFreeCanvas:
  case TAction::kLoadAnother:
  case TAction::kFreeInModalLoop: return true;
  default: return false;
  }
}

void RunTable(TAction action) {
  Application(); // the program's event loop serves the painters' steps
  TInstantPainterClock clock;
  TDeadlockWatch watch(std::chrono::seconds(90));
  const std::vector<std::uint8_t> another = gif_anim::SavedBytes(*Animation(false, -1));
  int acted = 0;
  for (const TFlagSet& set : FlagSets())
    for (const TTrigger& trigger : kTriggers) {
      const std::string name = set.name + ", " + trigger.name;
      SCOPED_TRACE(name);
      watch.Enter(name);
      const TCaseResult r = RunCase(action, trigger, set, another);
      // the events a play fires: a loop event needs a loop, the end event a
      // play that ends by itself
      const bool fires = (trigger.event != kPlayLoop || (set.flags & GifDrawFlag(dfLoop)) != 0) &&
                         (trigger.event != kPlayEnd || (set.flags & GifDrawFlag(dfLoopForever)) == 0);
      if (fires) {
        EXPECT_TRUE(r.acted);
      }
      EXPECT_EQ(r.returned, r.acted);
      if (EndsThePlay(action)) {
        EXPECT_EQ(r.eventsAfter, 0) << "the play went on after the action";
      }
      acted += r.acted;
    }
  watch.Enter("");
  EXPECT_GT(acted, 100);
}

TEST(GifHandler, StopsItsOwnPainter) { RunTable(TAction::kStop); }

// A handler of an asynchronous play that halts the drawing and draws the
// picture again restarts the animation, from the first frame's events (which
// the drawing call still waits for) as from later ones: a new painter paints
// frames. Before, a Draw from OnPlayStart or the first OnFramePaint did
// nothing and the animation stayed stopped.
TEST(GifHandler, HaltAndRedrawFromAnyEventRestartsTheAnimation) {
  Application();
  TInstantPainterClock clock;
  TDeadlockWatch watch(std::chrono::seconds(90));
  const std::vector<std::uint8_t> another = gif_anim::SavedBytes(*Animation(false, -1));
  for (const TFlagSet& set : FlagSets()) {
    if ((set.flags & GifDrawFlag(dfAsync)) == 0) continue;
    for (const TTrigger& trigger : kTriggers) {
      if (trigger.event == kPlayLoop || trigger.event == kPlayEnd) continue;
      const std::string name = set.name + ", " + trigger.name;
      SCOPED_TRACE(name);
      watch.Enter(name);
      const TCaseResult r = RunCase(TAction::kHaltAndRedraw, trigger, set, another);
      EXPECT_TRUE(r.acted);
      EXPECT_TRUE(r.returned);
      EXPECT_EQ(r.eventsBeforeNewPlay, 0) << "the halted play went on";
      EXPECT_GT(r.framesOfNewPlay, 0) << "no new play after the redraw";
    }
  }
  watch.Enter("");
}
TEST(GifHandler, HaltsThePicturesDrawing) { RunTable(TAction::kHalt); }
TEST(GifHandler, StopsEveryPainterOfThePicture) { RunTable(TAction::kStopAll); }
TEST(GifHandler, FreesThePicture) { RunTable(TAction::kFreePicture); }
TEST(GifHandler, FreesTheCanvas) { RunTable(TAction::kFreeCanvas); }
TEST(GifHandler, LoadsAnotherPicture) { RunTable(TAction::kLoadAnother); }
TEST(GifHandler, PaintsThePicture) { RunTable(TAction::kPaint); }
TEST(GifHandler, OpensAModalLoop) { RunTable(TAction::kModalLoop); }
TEST(GifHandler, FreesThePictureInAModalLoop) { RunTable(TAction::kFreeInModalLoop); }

} // namespace gif_handler_test

namespace gif_handler_test {

// A bitmap assigned an animated picture takes the picture's snapshot (its
// first frame), as the picture's own AssignTo gives it: no play starts, so
// none is left playing into the snapshot after the copy.
TEST(GifHandler, ABitmapAssignedAnAnimationTakesItsSnapshot) {
  Application();
  TInstantPainterClock clock;
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "plain");
    auto gif = Animation(buffered, 0);
    gif->DrawFlags = 0x068F; // the default: on a thread, animated, looping
    TBitmap bitmap;
    bitmap.Assign(gif.get());
    EXPECT_EQ(gif->ActivePainter(), nullptr);
    TList& list = gif->PainterList().LockList();
    EXPECT_EQ(list.Count(), 0) << "a play was left running";
    gif->PainterList().UnlockList();
    ASSERT_EQ(bitmap.Width(), 4);
    ASSERT_EQ(bitmap.Height(), 4);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), TColor(0x0000FF)); // frame 0 is red
    gif.reset();
  }
}

} // namespace gif_handler_test

namespace gif_handler_test {

// In a program with a Qt event loop but none of the windowing layer's
// application object, a picture drawn with the default flags plays all its
// frames: the painter's steps are served by whatever event loop runs. Run
// in a child of this test program, where nothing has made the application
// object.
TEST(GifHandler, AnAnimationPlaysInAPlainQtEventLoop) {
  const char* kChild = "SK_GIF_PLAIN_QT_LOOP";
  if (std::getenv(kChild) == nullptr) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChild, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=GifHandler.AnAnimationPlaysInAPlainQtEventLoop"});
    ASSERT_TRUE(child.waitForStarted(60000));
    const bool finished = child.waitForFinished(300000); // a hang's bound
    if (!finished) {
      child.kill();
      child.waitForFinished(60000);
    }
    const std::string output = child.readAll().toStdString();
    EXPECT_TRUE(finished);
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  // the platform's clock: the frames wait their delays of 24 ms, so each
  // comes in an event of its own after the draw has returned
  auto gif = gif_anim::MakeAnimation(4, 4, kColours,
                                     {FrameSpec{0, 0, 4, 4, {}, 1, 1, 2}, FrameSpec{0, 0, 4, 4, {}, 2, 1, 2},
                                      FrameSpec{0, 0, 4, 4, {}, 3, 1, 2}});
  ASSERT_NE(gif->DrawFlags & GifDrawFlag(dfAsync), 0);
  std::vector<int> painted;
  gif->OnFramePaint = [&](TGIFPainter* p) {
    if (painted.empty() || painted.back() != p->ActiveImage) painted.push_back(p->ActiveImage);
  };
  TBitmap canvas(4, 4, pf24bit);
  gif->Draw(canvas.Canvas(), TRect(0, 0, 4, 4));
  const bool advanced = sktest::WaitUntil([&] { return painted.size() >= 3; });
  gif->HaltDrawing();
  EXPECT_TRUE(advanced) << painted.size() << " frame(s) painted";
  gif.reset();
}

} // namespace gif_handler_test
