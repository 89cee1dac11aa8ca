// Which place a picture of the map page shows. The page answers the
// capture's questions with where its map is and, in the same turn, draws the
// question's mark below the map; a picture that shows a mark is a frame drawn
// after that answer and before the next question's. A picture is tied to a
// place only when the answer drawn with its mark and the answer to a question
// asked after the picture was taken name that same place: the map stood there
// all the while the frame could have been drawn. A map that moves after it
// answered (one that lands late) breaks the run of answers, and its pictures
// wait for answers that stand again.
//
// A page that does not show the place it was sent is sent it again, but only
// while it is not on its way (its answers have named one place for a while):
// a page that moves slowly, or waits before it moves, is let be, and waits
// between sends grow, as a page that starts its move over at every send
// would never land. A page that keeps a place it showed before through a
// send and for kOwnPositionMs after it cannot show the place sent (a map
// kept inside a region or the world, positions snapped, or calls lost): it
// is described where it stays, is sent the place again at the growing
// waits, and the place sent is taken at once whenever it lands there after
// all.
//
// Files: PictureTie.cpp.
#pragma once

#include "app/MapPage.h"
#include "platform/rtl/Types.h"

#include <deque>
#include <optional>

/// How long a page must keep answering one and the same place other than the
/// one it was sent or built with, and other than every place it may still be
/// on its way from or to, before that place is taken as the map's own (a map
/// that keeps a place of its own at some zoom, or cannot show the place sent)
/// (tick clock).
inline constexpr UInt64 kOwnPositionMs = 5000;

/// The longest wait between two sends of one position to a page that keeps
/// a place it showed before (the wait starts at kOwnPositionMs and doubles
/// at every send) (tick clock).
inline constexpr UInt64 kLongestSendAgainMs = 80000;

/// What an answer makes of the place the page names.
enum class TAnswerPlace {
  None,     // the map cannot tell where it is now
  Expected, // the place sent or built
  Behind,   // a place it showed or was sent before: a slow map, waited for
            // (and sent the place again while it stays, SendAgain)
  Waiting,  // elsewhere: a place it has not kept long enough to be its own,
            // or one the capture cannot describe
  Own,      // describe the map where it is: a place of its own kept for
            // kOwnPositionMs, a place it showed before kept through a send
            // and for kOwnPositionMs after, or the place last sent, reached
            // after the map was described elsewhere
};

class TPictureTie {
public:
  /// The page was sent `expected` at `now` (tick clock; `moved`: it may
  /// still show the places it showed or was sent before, which are taken as
  /// where it stays only once it kept one through a send, SendAgain) or built
  /// at it (a new page has shown no other place). Every answer so far is
  /// forgotten.
  void Expect(const TPagePosition& expected, bool moved, UInt64 now);
  /// The page is replaced or went: no answer of it holds, and no place it
  /// showed is one the next page may be on its way from.
  void Forget();
  /// The capture describes the map at `own` from here on (after an Own
  /// answer): the answers so far stand. The place expected until then, when
  /// another, is taken at once should the map get there.
  void Adopt(const TPagePosition& own);
  /// The place the page should be sent again at `now`, if any: the place
  /// expected when the last answer names a place it showed or was sent
  /// before, and the place last sent while the map is described at a place
  /// of its own (Adopt) until it gets there or is sent another; in both
  /// when its answers named one place, unchanged, since the last send for
  /// the wait (kOwnPositionMs, doubled at every send up to
  /// kLongestSendAgainMs). A page whose answers change is on its way and is
  /// not sent anything. The send is counted.
  std::optional<TPagePosition> SendAgain(UInt64 now);
  /// The page answered the question that drew `mark` at `now` (tick clock):
  /// its map is at `page` (web zoom), or cannot tell (none). `describable`:
  /// the capture can describe `page` (inside the frame, at a zoom offered).
  TAnswerPlace Answered(unsigned mark, const std::optional<TPagePosition>& page, bool describable,
                        UInt64 now);

  /// When the next answer may be judged otherwise than the last for the
  /// time alone (a place kept long enough to be taken, a send again due),
  /// none while no time changes it: the capture asks the page by then.
  std::optional<UInt64> DueAt() const;
  /// When the place expected was last sent (or the page built at it).
  UInt64 SentAt() const { return sentAt_; }

  /// The place a picture that shows `mark` shows, while the answers since
  /// that mark's (the last one included) all name it and it is the place
  /// expected; none otherwise.
  std::optional<TPagePosition> Standing(unsigned mark) const;
  /// True when every answer from `mark`'s through `after`'s (a question
  /// asked after the picture was taken, answered) named the place expected:
  /// a picture showing `mark` is a frame of that place.
  bool Stood(unsigned mark, unsigned after) const;
  /// The mark of the last answer, none before the first since Expect.
  std::optional<unsigned> LastMark() const {
    return run_.empty() ? std::nullopt : std::optional<unsigned>(run_.back().To);
  }
  /// The place the page was sent, or may be on its way from, that `p` (a
  /// place the page answered) names, as the capture knows it (the page's
  /// answers carry fewer digits); none when `p` is no such place.
  std::optional<TPagePosition> Known(const TPagePosition& p) const;
  /// True while the last answer names the place expected.
  bool Shown() const { return shown_; }
  const TPagePosition& Expected() const { return expected_; }

private:
  bool InFlight(const TPagePosition& p) const;
  /// The wait before the next send again.
  UInt64 SendAgainWait() const;
  TAnswerPlace Judge(const std::optional<TPagePosition>& page, bool describable, UInt64 now) const;

  TPagePosition expected_;
  /// The place the page was sent last, while the map is described at
  /// another it keeps (Adopt): taken at once when the map gets there.
  std::optional<TPagePosition> wanted_;
  /// When the place expected was sent last, how often it was sent again,
  /// and what the last answer made of the place it named.
  UInt64 sentAt_ = 0;
  unsigned sentAgain_ = 0;
  TAnswerPlace last_ = TAnswerPlace::None;
  /// Places the page showed or was sent before the one expected, that it
  /// may still be on its way from or to (the latest ones).
  std::deque<TPagePosition> inFlight_;
  /// The marks of the answers that named the last answer's place, oldest
  /// first, as runs of consecutive marks: a frame the engine hands over late
  /// still finds its mark however many answers came since (only the gaps,
  /// answers lost or not heeded, take room; the latest 64 runs are kept);
  /// that place and since when it was answered.
  struct TMarkRange {
    unsigned From, To;
  };
  std::deque<TMarkRange> run_;
  /// The place of `mark` among the run's marks, if it is one of them.
  std::optional<UInt64> RunOrdinal(unsigned mark) const;
  std::optional<TPagePosition> runPlace_;
  UInt64 runSince_ = 0;
  bool shown_ = false;
};

/// True when two places are the same: the same web zoom and the centre within
/// 1e-9 degrees (the script's numbers carry 15 significant digits).
bool SamePlace(const TPagePosition& a, const TPagePosition& b);
