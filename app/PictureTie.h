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

/// What an answer makes of the place the page names.
enum class TAnswerPlace {
  None,     // the map cannot tell where it is now
  Expected, // the place sent or built
  Behind,   // a place it showed or was sent before: a slow map, waited for
  Waiting,  // elsewhere: a place it has not kept long enough to be its own,
            // or one the capture cannot describe
  Own,      // a place of its own, kept for kOwnPositionMs: describe it there
};

class TPictureTie {
public:
  /// The page was sent `expected` (`moved`: it may still show the places it
  /// showed or was sent before, which are never taken as its own) or built
  /// at it (a new page has shown no other place). Every answer so far is
  /// forgotten.
  void Expect(const TPagePosition& expected, bool moved);
  /// The page is replaced or went: no answer of it holds, and no place it
  /// showed is one the next page may be on its way from.
  void Forget();
  /// The capture describes the map at `own` from here on (after an Own
  /// answer): the answers so far stand.
  void Adopt(const TPagePosition& own);
  /// The page answered the question that drew `mark` at `now` (tick clock):
  /// its map is at `page` (web zoom), or cannot tell (none). `describable`:
  /// the capture can describe `page` (inside the frame, at a zoom offered).
  TAnswerPlace Answered(unsigned mark, const std::optional<TPagePosition>& page, bool describable,
                        UInt64 now);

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
    return run_.empty() ? std::nullopt : std::optional<unsigned>(run_.back());
  }
  /// True while the last answer names the place expected.
  bool Shown() const { return shown_; }
  const TPagePosition& Expected() const { return expected_; }

private:
  bool InFlight(const TPagePosition& p) const;

  TPagePosition expected_;
  /// Places the page showed or was sent before the one expected, that it
  /// may still be on its way from or to (the latest ones).
  std::deque<TPagePosition> inFlight_;
  /// The marks of the answers that named the last answer's place, oldest
  /// first (the latest ones), that place and since when it was answered.
  std::deque<unsigned> run_;
  std::optional<TPagePosition> runPlace_;
  UInt64 runSince_ = 0;
  bool shown_ = false;
};

/// True when two places are the same: the same web zoom and the centre within
/// 1e-9 degrees (the script's numbers carry 15 significant digits).
bool SamePlace(const TPagePosition& a, const TPagePosition& b);
