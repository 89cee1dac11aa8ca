// Which place a picture of the page shows, over a page simulated on a clock
// of its own: the capture's ticks take a picture (the frame the engine drew a
// while before, with the mark of the last question answered by then), then
// ask the page where its map is; the map lands every move some time after it
// is sent, or never.
#include "app/PictureTie.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <gtest/gtest.h>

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
  TPagePosition LastDescribed;
};

/// The map is at `left`; at 1 s the capture sends `target` (expected);
/// the map lands at `lands` `delayMs` after that (never when negative). The
/// ticks come every `tickMs`, the frame in a picture was drawn `lagMs`
/// before the tick, an answer comes 10 ms after its question.
TOutcome RunMove(const TPagePosition& target, const TPagePosition& lands, int delayMs, int lagMs,
             int tickMs, int endMs) {
  struct TTurn {
    int At;
    unsigned Mark;
  };
  const int sentAt = 1000;
  const auto placeAt = [&](int t) {
    return delayMs >= 0 && t >= sentAt + delayMs ? lands : kLeft;
  };
  TPictureTie tie;
  tie.Expect(kLeft, false);
  std::vector<TTurn> turns; // the page's answers (and marks drawn), in order
  unsigned mark = 0;
  bool sent = false;
  struct TPending {
    unsigned Mark, After;
    TPagePosition Shows;
  };
  std::optional<TPending> pending;
  TOutcome out;
  for (int t = 0; t < endMs; t += tickMs) {
    if (!sent && t >= sentAt) {
      sent = true;
      tie.Expect(target, true);
      pending.reset();
    }
    if (pending) {
      if (tie.Stood(pending->Mark, pending->After)) {
        const TPagePosition described = tie.Expected();
        ++out.Published;
        if (sent) {
          out.Wrong += SamePlace(described, pending->Shows) ? 0 : 1;
          out.AtPlaceLeft += SamePlace(described, kLeft) ? 1 : 0;
          out.AtTarget += SamePlace(described, target) ? 1 : 0;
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
    turns.push_back({t + 10, mark});
    if (tie.Answered(mark, placeAt(t + 10), true, UInt64(t + 10)) == TAnswerPlace::Own) {
      ++out.Own;
      tie.Adopt(placeAt(t + 10));
    }
  }
  return out;
}

// A move the map lands late, at delays around the time after which a place
// kept is taken as the map's own, and never; frames that lag the answers by
// less than a tick and by more: no picture is described at a place it does
// not show, none at the place left, the place left is never taken as the
// map's own, and a map that lands is described there.
TEST(PictureTie, AMapThatLandsLateIsDescribedOnlyWhereItLanded) {
  const TPagePosition moves[] = {{46, 25.0625, 6}, {46, 14, 7}, {12.5, 20.25, 6}, {-33, 151, 3}};
  for (const TPagePosition& target : moves) {
    for (const int delay : {0, 1500, 4900, 5000, 5100, 6000, 8000, 15000, -1}) {
      for (const int lag : {0, 30, 150}) {
        for (const int tick : {50, 100, 1150}) {
          SCOPED_TRACE("to " + FloatToStr(double(target.Lat)) + " " +
                       FloatToStr(double(target.Lon)) + " zoom " +
                       IntToStr(target.MapZoom) + ", late by " + IntToStr(delay) +
                       " ms, frames " + IntToStr(lag) + " ms behind, ticks every " +
                       IntToStr(tick) + " ms");
          const int end = 1000 + (delay < 0 ? 30000 : delay) + 10 * tick + 3000;
          const TOutcome o = RunMove(target, target, delay, lag, tick, end);
          EXPECT_EQ(o.Wrong, 0);
          EXPECT_EQ(o.AtPlaceLeft, 0);
          EXPECT_EQ(o.Own, 0);
          if (delay < 0) {
            EXPECT_EQ(o.AtTarget, 0);
          } else {
            EXPECT_GT(o.AtTarget, 0);
          }
        }
      }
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
// every one it was sent since; a page built anew has none.
TEST(PictureTie, PlacesInFlightAreNeverTakenAsTheMapsOwn) {
  const TPagePosition a{46, 14, 6}, b{46, 25, 6}, c{40, 25, 6};
  struct TCase {
    const char* Name;
    bool Moved;              // c sent as a move (else a page built at c)
    TPagePosition Answered;  // what the page keeps answering
    bool TakenAsOwn;
  };
  const TCase cases[] = {
      {"the place left", true, a, false},
      {"a place sent before", true, b, false},
      {"another place", true, {10, 10, 6}, true},
      {"built anew, the place before", false, a, true},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TPictureTie tie;
    tie.Expect(a, false);
    EXPECT_EQ(tie.Answered(1, a, true, 0), TAnswerPlace::Expected);
    tie.Expect(b, true);
    EXPECT_EQ(tie.Answered(2, a, true, 100), TAnswerPlace::Behind);
    tie.Expect(c, k.Moved);
    TAnswerPlace last = TAnswerPlace::None;
    for (unsigned m = 3; m < 200; ++m) last = tie.Answered(m, k.Answered, true, 100 + 100 * m);
    EXPECT_EQ(last, k.TakenAsOwn ? TAnswerPlace::Own : TAnswerPlace::Behind);
    // A place the capture cannot describe is never its own.
    EXPECT_NE(tie.Answered(200, k.Answered, false, 100000), TAnswerPlace::Own);
    // No picture is tied while it waits.
    EXPECT_FALSE(tie.Standing(150));
    EXPECT_FALSE(tie.Stood(150, 199));
  }
}

// The rule of the picture's tie: the answers from its mark's through one
// asked after it name the place expected, without a break.
TEST(PictureTie, APictureIsTiedOnlyByAnswersThatStood) {
  const TPagePosition a{46, 14, 6}, b{46, 25, 6};
  TPictureTie tie;
  tie.Expect(a, false);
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

} // namespace
