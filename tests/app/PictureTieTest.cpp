// Which place a picture of the page shows, over a page simulated on a clock
// of its own: the capture's ticks take a picture (the frame the engine drew a
// while before, with the mark of the last question answered by then), then
// ask the page where its map is, and send the place again when the tie says
// so; the map lands every move some time after it is sent, or never.
#include "app/PictureTie.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

const TPagePosition kLeft{46, 14, 6};

/// What the capture published over one run, judged against the pictures.
struct TOutcome {
  int Published = 0;
  int Wrong = 0;         // a picture described at a place it does not show
  int AtPlaceLeft = 0;   // described at the place the move left
  int AtTarget = 0;      // described at the place the move went to
  int Own = 0;           // a place taken as the map's own
  int SentAgain = 0;     // the position sent again
  int FirstAtLeft = -1;  // when the place left was first described after the send
  int FirstAtTarget = -1;
  int LandedAt = -1;     // when the map first showed the place it went to
  TPagePosition LastDescribed;
};

/// How the page's map moves when it is sent a place.
struct TMapModel {
  TPagePosition Lands;    // where it goes
  int DelayMs = 0;        // it starts that long after the send (never when negative)
  bool Restarts = false;  // a send again starts it over (a page that waits for the last call)
  int MoveMs = 0;         // the move itself, through places in between
  int LostCalls = 0;      // the first sends it loses (it does not move for them)
};

const int kSentAt = 1000;

/// The map is at `left`; at 1 s the capture sends `target` (expected), and
/// sends it again when the tie says so; the map moves as `map` says. The
/// ticks come every `tickMs`, the frame in a picture was drawn `lagMs`
/// before the tick, an answer comes 10 ms after its question.
TOutcome RunMap(const TPagePosition& target, const TMapModel& map, int lagMs, int tickMs,
                int endMs) {
  struct TTurn {
    int At;
    unsigned Mark;
  };
  std::vector<int> sends;
  const auto placeAt = [&](int t) {
    int from = -1;
    for (std::size_t i = std::size_t(std::max(map.LostCalls, 0)); i < sends.size(); ++i)
      if (sends[i] <= t && (map.Restarts || from < 0)) from = sends[i];
    if (from < 0 || map.DelayMs < 0 || t < from + map.DelayMs) return kLeft;
    const int along = t - from - map.DelayMs;
    if (along >= map.MoveMs) return map.Lands;
    // On its way: a place in between at every moment.
    const Extended f = Extended(along + 1) / Extended(map.MoveMs + 1);
    return TPagePosition{kLeft.Lat + (map.Lands.Lat - kLeft.Lat) * f,
                         kLeft.Lon + (map.Lands.Lon - kLeft.Lon) * f, kLeft.MapZoom};
  };
  TPictureTie tie;
  tie.Expect(kLeft, false, 0);
  std::vector<TTurn> turns; // the page's answers (and marks drawn), in order
  unsigned mark = 0;
  struct TPending {
    unsigned Mark, After;
    TPagePosition Shows;
  };
  std::optional<TPending> pending;
  TOutcome out;
  for (int t = 0; t < endMs; t += tickMs) {
    if (sends.empty() && t >= kSentAt) {
      sends.push_back(t);
      tie.Expect(target, true, UInt64(t));
      pending.reset();
    }
    if (pending) {
      if (tie.Stood(pending->Mark, pending->After)) {
        const TPagePosition described = tie.Expected();
        ++out.Published;
        if (!sends.empty()) {
          out.Wrong += SamePlace(described, pending->Shows) ? 0 : 1;
          if (SamePlace(described, kLeft)) {
            ++out.AtPlaceLeft;
            if (out.FirstAtLeft < 0) out.FirstAtLeft = t;
          }
          if (SamePlace(described, target)) {
            ++out.AtTarget;
            if (out.FirstAtTarget < 0) out.FirstAtTarget = t;
          }
        }
        out.LastDescribed = described;
      }
      pending.reset();
    }
    // The picture: the frame drawn lagMs ago, with the mark drawn last by then.
    const int drawn = t - lagMs;
    std::optional<unsigned> shows;
    for (const TTurn& turn : turns)
      if (turn.At <= drawn) shows = turn.Mark;
    if (shows && tie.Standing(*shows))
      pending = TPending{*shows, mark + 1, placeAt(drawn)};
    // The question after the picture, and its answer.
    ++mark;
    const int at = t + 10;
    turns.push_back({at, mark});
    const TPagePosition page = placeAt(at);
    if (out.LandedAt < 0 && !sends.empty() && SamePlace(page, target)) out.LandedAt = at;
    if (tie.Answered(mark, page, true, UInt64(at)) == TAnswerPlace::Own) {
      ++out.Own;
      tie.Adopt(page);
    }
    if (tie.SendAgain(UInt64(at))) {
      ++out.SentAgain;
      sends.push_back(at);
    }
  }
  return out;
}

TOutcome RunMove(const TPagePosition& target, const TPagePosition& lands, int delayMs, int lagMs,
                 int tickMs, int endMs) {
  return RunMap(target, TMapModel{lands, delayMs}, lagMs, tickMs, endMs);
}

/// A page that keeps a place it showed before is described there once it
/// kept it through a send again and kOwnPositionMs after it.
const int kKeptBound = 2 * int(kOwnPositionMs);

/// How many sends again fall before `at` to a map that stays where it was
/// since the send at kSentAt: one kOwnPositionMs after it, then at waits
/// that double up to kLongestSendAgainMs.
int SendsAgainBefore(int at) {
  int sends = 0;
  UInt64 wait = kOwnPositionMs;
  for (int t = kSentAt + int(wait); t < at; t += int(wait)) {
    ++sends;
    wait = std::min<UInt64>(2 * wait, kLongestSendAgainMs);
  }
  return sends;
}

// A move the map lands late, at delays on both sides of the time after which
// a place of its own is taken and of the bound after which the place left is
// taken as where the page stays, and never; frames that lag the answers by
// less than a tick and by more. No picture is ever described at a place it
// does not show. A map that lands before the bound is described only where
// it landed; one that stays past it is described at the place left, and once
// it lands, at once where it landed.
TEST(PictureTie, AMapThatLandsLateIsDescribedOnlyWhereItShows) {
  const TPagePosition moves[] = {{46, 25.0625, 6}, {46, 14, 7}, {12.5, 20.25, 6}, {-33, 151, 3}};
  for (const TPagePosition& target : moves) {
    for (const int delay : {0, 1500, 4900, 5000, 5100, 6000, 8000, kKeptBound - 100, kKeptBound,
                            kKeptBound + 100, 12000, 15000, 40000, -1}) {
      for (const int lag : {0, 30, 150}) {
        for (const int tick : {50, 100, 1150}) {
          SCOPED_TRACE("to " + FloatToStr(double(target.Lat)) + " " +
                       FloatToStr(double(target.Lon)) + " zoom " +
                       IntToStr(target.MapZoom) + ", late by " + IntToStr(delay) +
                       " ms, frames " + IntToStr(lag) + " ms behind, ticks every " +
                       IntToStr(tick) + " ms");
          const int end = kSentAt + (delay < 0 ? 60000 : delay) + 10 * tick + 3000;
          const TOutcome o = RunMove(target, target, delay, lag, tick, end);
          EXPECT_EQ(o.Wrong, 0);
          // The place left is never described before the bound.
          if (o.FirstAtLeft >= 0) {
            EXPECT_GE(o.FirstAtLeft, kSentAt + kKeptBound);
          }
          if (delay >= 0 && delay <= 8000) {
            EXPECT_EQ(o.AtPlaceLeft, 0);
            EXPECT_EQ(o.Own, 0);
          }
          if (delay < 0 || delay >= kKeptBound + 2 * tick + lag) {
            EXPECT_GT(o.AtPlaceLeft, 0);
          }
          if (delay < 0) {
            EXPECT_EQ(o.AtTarget, 0);
            EXPECT_EQ(o.Own, 1);
            EXPECT_TRUE(SamePlace(o.LastDescribed, kLeft));
          } else {
            EXPECT_GT(o.AtTarget, 0);
            EXPECT_TRUE(SamePlace(o.LastDescribed, target));
            // Taken where it landed at once, not after a place's wait.
            EXPECT_GE(o.LandedAt, 0);
            EXPECT_LT(o.FirstAtTarget - o.LandedAt, 2 * tick + lag + 100);
          }
          // The position is sent again to a map that stays, at waits that
          // double, until it lands (a tick's delay at every send).
          const int landed = kSentAt + (delay < 0 ? end : delay);
          EXPECT_GE(o.SentAgain, SendsAgainBefore(landed - 4 * tick - lag - 200));
          EXPECT_LE(o.SentAgain, SendsAgainBefore(landed + 4 * tick + 200));
          if (delay >= 0 && delay <= int(kOwnPositionMs) - 100) {
            EXPECT_EQ(o.SentAgain, 0);
          }
          if (delay < 0 || delay >= 8000) {
            EXPECT_GE(o.SentAgain, 1);
          }
        }
      }
    }
  }
}

// A page that starts its move over whenever it is sent again (it waits for
// the last call, for as long as the sends' first wait and longer), and one
// whose move takes longer than that, through places in between: each lands
// (once a wait between sends outlasts its own), and is described there; one
// on its way is never sent anything again.
TEST(PictureTie, AMapThatStartsOverWhenSentAgainLands) {
  const TPagePosition target{46, 25.0625, 6};
  struct TCase {
    const char* Name;
    TMapModel Map;
    int SentAgain; // at most
  };
  const TCase cases[] = {
      {"waits 5.5 s", {target, 5500, true, 0}, 1},
      {"waits 8 s", {target, 8000, true, 0}, 1},
      {"waits 12 s", {target, 12000, true, 0}, 2},
      {"waits 30 s", {target, 30000, true, 0}, 4},
      {"moves for 7 s", {target, 0, true, 7000}, 0},
      {"waits 1 s, moves for 20 s", {target, 1000, true, 20000}, 0},
      {"waits 6 s, moves for 9 s", {target, 6000, true, 9000}, 1},
  };
  for (const TCase& k : cases) {
    for (const int tick : {50, 300, 1150}) {
      SCOPED_TRACE(std::string(k.Name) + ", ticks every " + IntToStr(tick) + " ms");
      const TOutcome o = RunMap(target, k.Map, 30, tick, 120000);
      EXPECT_EQ(o.Wrong, 0);
      EXPECT_GT(o.AtTarget, 0);
      EXPECT_TRUE(SamePlace(o.LastDescribed, target));
      EXPECT_LE(o.SentAgain, k.SentAgain);
    }
  }
}

// A page that loses calls: the move and as many sends again as it loses.
// Past the bound it is described where it stays, and the place sent goes on
// being sent at the waits that double, until it lands there; it is
// described there at once, and sent nothing more.
TEST(PictureTie, APageThatLosesCallsIsSentThePlaceUntilItLands) {
  const TPagePosition target{46, 25.0625, 6};
  for (const int lost : {1, 2, 3, 5}) {
    for (const int tick : {50, 300}) {
      SCOPED_TRACE(IntToStr(lost) + " calls lost, ticks every " + IntToStr(tick) + " ms");
      TMapModel map{target, 0, false, 0};
      map.LostCalls = lost;
      const TOutcome o = RunMap(target, map, 30, tick, 400000);
      EXPECT_EQ(o.Wrong, 0);
      EXPECT_GT(o.AtTarget, 0);
      EXPECT_TRUE(SamePlace(o.LastDescribed, target));
      EXPECT_EQ(o.SentAgain, lost);
      // Described at the place left only once it stayed past the bound.
      EXPECT_EQ(o.AtPlaceLeft > 0, lost >= 2);
      ASSERT_GE(o.LandedAt, 0);
      EXPECT_GE(o.FirstAtTarget, o.LandedAt);
      EXPECT_LE(o.FirstAtTarget, o.LandedAt + 4 * tick);
    }
  }
}

// A map that keeps a place of its own (neither the one sent nor the one
// left) is described there once it has kept it for kOwnPositionMs, not
// before; a picture is never described at a place it does not show.
TEST(PictureTie, APlaceOfItsOwnIsTakenOnceKept) {
  const TPagePosition target{46, 25.0625, 6};
  const TPagePosition own{46, 25, 6};
  for (const int delay : {0, 1500, 6000}) {
    for (const int lag : {0, 150}) {
      SCOPED_TRACE("lands " + IntToStr(delay) + " ms late, frames " + IntToStr(lag) +
                   " ms behind");
      const TOutcome early =
          RunMove(target, own, delay, lag, 100, 1000 + delay + int(kOwnPositionMs) - 200);
      EXPECT_EQ(early.Own, 0);
      EXPECT_EQ(early.AtTarget, 0);
      const TOutcome o = RunMove(target, own, delay, lag, 100, 1000 + delay + int(kOwnPositionMs) + 2000);
      EXPECT_EQ(o.Own, 1);
      EXPECT_EQ(o.Wrong, 0);
      EXPECT_EQ(o.AtPlaceLeft, 0);
      EXPECT_GT(o.Published, 0);
      EXPECT_TRUE(SamePlace(o.LastDescribed, own));
    }
  }
}

// The places a map may still be on its way from: the one it showed and
// every one it was sent since; a page built anew has none. A page that keeps
// answering one of them is sent the place again once it kept it for
// kOwnPositionMs, and takes it as where it stays only once it kept it
// kOwnPositionMs after that send; another place is its own after
// kOwnPositionMs, without a send. A place the capture cannot describe is
// never taken.
TEST(PictureTie, PlacesInFlightAreTakenOnlyOnceKeptThroughASendAgain) {
  const TPagePosition a{46, 14, 6}, b{46, 25, 6}, c{40, 25, 6};
  struct TCase {
    const char* Name;
    bool Moved;              // c sent as a move (else a page built at c)
    TPagePosition Answered;  // what the page keeps answering
    bool InFlight;
  };
  const TCase cases[] = {
      {"the place left", true, a, true},
      {"a place sent before", true, b, true},
      {"another place", true, {10, 10, 6}, false},
      {"built anew, the place before", false, a, false},
  };
  for (const TCase& k : cases) {
    for (const bool describable : {true, false}) {
      SCOPED_TRACE(std::string(k.Name) + (describable ? "" : ", not describable"));
      TPictureTie tie;
      tie.Expect(a, false, 0);
      EXPECT_EQ(tie.Answered(1, a, true, 0), TAnswerPlace::Expected);
      tie.Expect(b, true, 50);
      // The page answers the place left with fewer digits.
      EXPECT_EQ(tie.Answered(2, TPagePosition{a.Lat + 0.5e-9L, a.Lon, a.MapZoom}, true, 100),
                TAnswerPlace::Behind);
      tie.Expect(c, k.Moved, 150);
      std::vector<UInt64> sends;
      std::optional<UInt64> own;
      TAnswerPlace last = TAnswerPlace::None;
      for (unsigned m = 3; m < 600 && !own; ++m) {
        const UInt64 now = 100 + 100 * m;
        last = tie.Answered(m, k.Answered, describable, now);
        if (last == TAnswerPlace::Own) own = now;
        // No picture is tied while it waits.
        EXPECT_FALSE(tie.Standing(m));
        if (tie.SendAgain(now)) sends.push_back(now);
      }
      if (!describable) {
        EXPECT_FALSE(own.has_value());
        // Sent again at waits that double, never more often.
        for (std::size_t i = 1; i < sends.size(); ++i) {
          EXPECT_GE(sends[i] - sends[i - 1], kOwnPositionMs << std::min<std::size_t>(i, 4));
        }
        EXPECT_EQ(sends.empty(), !k.InFlight);
        continue;
      }
      ASSERT_TRUE(own.has_value());
      if (k.InFlight) {
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_GE(sends[0], 400 + kOwnPositionMs); // the first answer at 400
        EXPECT_LT(sends[0], 400 + kOwnPositionMs + 200);
        EXPECT_GE(*own, sends[0] + kOwnPositionMs);
        EXPECT_LT(*own, sends[0] + kOwnPositionMs + 200);
      } else {
        EXPECT_TRUE(sends.empty());
        EXPECT_GE(*own, 400 + kOwnPositionMs);
        EXPECT_LT(*own, 400 + kOwnPositionMs + 200);
      }
      // A place in flight is known as it was sent, not as the page answered it.
      const std::optional<TPagePosition> known =
          tie.Known(TPagePosition{k.Answered.Lat + 0.5e-9L, k.Answered.Lon, k.Answered.MapZoom});
      EXPECT_EQ(known.has_value(), k.InFlight);
      if (known) {
        EXPECT_EQ(known->Lat, k.Answered.Lat);
      }
      // Taken: the answers since stand, and the pictures they drew are tied.
      tie.Adopt(k.Answered);
      EXPECT_TRUE(tie.Shown());
      EXPECT_EQ(tie.Answered(1000, k.Answered, true, *own + 100), TAnswerPlace::Expected);
      EXPECT_TRUE(tie.Standing(1000));
      // The place sent, reached after all, is taken at once.
      EXPECT_EQ(tie.Answered(1001, c, true, *own + 200), TAnswerPlace::Own);
      tie.Adopt(c);
      EXPECT_EQ(tie.Answered(1002, c, true, *own + 300), TAnswerPlace::Expected);
      EXPECT_FALSE(tie.SendAgain(*own + 100000));
    }
  }
}

// The rule of the picture's tie: the answers from its mark's through one
// asked after it name the place expected, without a break.
TEST(PictureTie, APictureIsTiedOnlyByAnswersThatStood) {
  const TPagePosition a{46, 14, 6}, b{46, 25, 6};
  TPictureTie tie;
  tie.Expect(a, false, 0);
  EXPECT_FALSE(tie.Standing(1)); // no evidence
  EXPECT_EQ(tie.Answered(1, std::nullopt, true, 0), TAnswerPlace::None);
  EXPECT_FALSE(tie.Standing(1));
  EXPECT_EQ(tie.Answered(2, a, true, 10), TAnswerPlace::Expected);
  EXPECT_EQ(tie.Answered(3, a, true, 20), TAnswerPlace::Expected);
  EXPECT_TRUE(tie.Standing(2));
  EXPECT_FALSE(tie.Standing(1));
  EXPECT_TRUE(tie.Stood(2, 3));
  EXPECT_FALSE(tie.Stood(3, 2)); // the confirming answer must come after
  EXPECT_FALSE(tie.Stood(1, 3));
  // The map moves off on its own: nothing of it stands.
  EXPECT_EQ(tie.Answered(4, b, true, 30), TAnswerPlace::Waiting);
  EXPECT_FALSE(tie.Stood(2, 4));
  EXPECT_FALSE(tie.Standing(4));
  // ... and comes back: only answers from then on tie.
  EXPECT_EQ(tie.Answered(5, a, true, 40), TAnswerPlace::Expected);
  EXPECT_EQ(tie.Answered(6, a, true, 50), TAnswerPlace::Expected);
  EXPECT_FALSE(tie.Stood(2, 6));
  EXPECT_TRUE(tie.Stood(5, 6));
  // Places the same within 1e-9 degrees, not beyond; another zoom is another place.
  EXPECT_TRUE(SamePlace(a, {46 + 0.9e-9L, 14 - 0.9e-9L, 6}));
  EXPECT_FALSE(SamePlace(a, {46 + 2e-9L, 14, 6}));
  EXPECT_FALSE(SamePlace(a, {46, 14, 7}));
  // A page gone: nothing stands.
  tie.Forget();
  EXPECT_FALSE(tie.Shown());
  EXPECT_FALSE(tie.Stood(5, 6));
}

// The engine hands its frames over late on a busy machine: a picture drawn
// with a mark asked hundreds of answers ago at the place still stands for
// it, however many answers came since; a mark whose answer never came
// (a gap) ties nothing, and the order of marks holds over the gap.
TEST(PictureTie, APictureFarBehindTheAnswersIsTiedWhileTheMapStood) {
  const TPagePosition a{46, 14, 6};
  TPictureTie tie;
  tie.Expect(a, false, 0);
  for (unsigned m = 1; m <= 500; ++m)
    if (m != 300) {
      EXPECT_EQ(tie.Answered(m, a, true, m), TAnswerPlace::Expected);
    }
  EXPECT_TRUE(tie.Standing(1));
  EXPECT_TRUE(tie.Stood(1, 500));
  EXPECT_TRUE(tie.Stood(2, 299));
  EXPECT_FALSE(tie.Standing(300));
  EXPECT_FALSE(tie.Stood(300, 500));
  EXPECT_FALSE(tie.Stood(400, 100));
  EXPECT_EQ(tie.LastMark(), std::optional<unsigned>(500));
  // Marks wrap at the mask: the run goes on through it.
  TPictureTie wrapped;
  wrapped.Expect(a, false, 0);
  for (unsigned i = 0; i < 200; ++i)
    wrapped.Answered((kShownMarkMask - 99 + i) & kShownMarkMask, a, true, i);
  EXPECT_TRUE(wrapped.Stood(kShownMarkMask - 99, 99));
  EXPECT_FALSE(wrapped.Stood(99, kShownMarkMask - 99));
  EXPECT_FALSE(wrapped.Standing(100));
}

// Each answer lost or not heeded starts a new run of marks; the latest 64
// runs are kept, so a picture of a mark before them is no longer tied.
TEST(PictureTie, TheLatestSixtyFourRunsOfMarksAreKept) {
  const TPagePosition a{46, 14, 6};
  for (const auto& [runs, firstTied] :
       {std::pair{63u, true}, std::pair{64u, true}, std::pair{65u, false}}) {
    SCOPED_TRACE(runs);
    TPictureTie tie;
    tie.Expect(a, false, 0);
    // Every other mark answered: each answer a run of its own.
    for (unsigned r = 0; r < runs; ++r)
      tie.Answered(1 + 2 * r, a, true, r);
    const unsigned last = 1 + 2 * (runs - 1);
    EXPECT_EQ(bool(tie.Standing(1)), firstTied);
    EXPECT_EQ(tie.Stood(1, last), firstTied);
    EXPECT_TRUE(tie.Stood(last - 2 * 62, last)); // the 63rd run from the end
    EXPECT_FALSE(tie.Standing(2));                // a gap ties nothing
  }
}

} // namespace
