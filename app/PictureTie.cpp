#include "app/PictureTie.h"

#include <algorithm>
#include <cmath>

namespace {

/// How many runs of consecutive marks (split where an answer was lost or not
/// heeded), and places in flight, are kept: a picture that shows a mark
/// older than that is no longer tied.
constexpr std::size_t kKeptMarks = 64;
constexpr std::size_t kKeptPlaces = 16;

} // namespace

bool SamePlace(const TPagePosition& a, const TPagePosition& b) {
  return a.MapZoom == b.MapZoom && std::fabs(a.Lat - b.Lat) <= 1e-9L &&
         std::fabs(a.Lon - b.Lon) <= 1e-9L;
}

void TPictureTie::Expect(const TPagePosition& expected, bool moved, UInt64 now) {
  if (moved) {
    // The one it was sent before (the page may not have got there yet) and
    // the place it showed last: places it may be on its way from. The place
    // sent first: a place answered carries fewer digits, and one taken as
    // where the map stays is described as it was sent.
    for (const std::optional<TPagePosition>& p : {std::optional<TPagePosition>(expected_), runPlace_})
      if (p && !SamePlace(*p, expected) && !InFlight(*p)) inFlight_.push_back(*p);
    while (inFlight_.size() > kKeptPlaces) inFlight_.pop_front();
    // The place sent may have been in flight before; it is expected now.
    for (auto it = inFlight_.begin(); it != inFlight_.end();)
      it = SamePlace(*it, expected) ? inFlight_.erase(it) : it + 1;
  } else {
    inFlight_.clear();
  }
  expected_ = expected;
  wanted_.reset();
  sentAt_ = now;
  sentAgain_ = 0;
  last_ = TAnswerPlace::None;
  run_.clear();
  runPlace_.reset();
  shown_ = false;
}

void TPictureTie::Forget() {
  inFlight_.clear();
  wanted_.reset();
  last_ = TAnswerPlace::None;
  run_.clear();
  runPlace_.reset();
  shown_ = false;
}

void TPictureTie::Adopt(const TPagePosition& own) {
  // The map keeps a place of its own: where it was sent or came from is no
  // longer a place it is on its way to. The place it was sent stays
  // wanted: a map that gets there after all is described there at once.
  if (wanted_ && SamePlace(*wanted_, own))
    wanted_.reset();
  else if (!wanted_ && !SamePlace(expected_, own))
    wanted_ = expected_;
  expected_ = own;
  inFlight_.clear();
  shown_ = runPlace_ && SamePlace(*runPlace_, own);
}

std::optional<TPagePosition> TPictureTie::Known(const TPagePosition& p) const {
  if (wanted_ && SamePlace(*wanted_, p)) return wanted_;
  for (const TPagePosition& q : inFlight_)
    if (SamePlace(p, q)) return q;
  return std::nullopt;
}

bool TPictureTie::InFlight(const TPagePosition& p) const {
  for (const TPagePosition& q : inFlight_)
    if (SamePlace(p, q)) return true;
  return false;
}

TAnswerPlace TPictureTie::Answered(unsigned mark, const std::optional<TPagePosition>& page,
                                   bool describable, UInt64 now) {
  if (!page || !runPlace_ || !SamePlace(*page, *runPlace_)) {
    // The map moved (or cannot tell): the pictures of the answers before
    // are no frames of where it is now.
    run_.clear();
    runPlace_ = page;
    runSince_ = now;
  }
  if (!run_.empty() && mark == ((run_.back().To + 1) & kShownMarkMask))
    run_.back().To = mark;
  else
    run_.push_back({mark, mark});
  while (run_.size() > kKeptMarks) run_.pop_front();
  shown_ = page && SamePlace(*page, expected_);
  last_ = Judge(page, describable, now);
  return last_;
}

TAnswerPlace TPictureTie::Judge(const std::optional<TPagePosition>& page, bool describable,
                                UInt64 now) const {
  if (!page) return TAnswerPlace::None;
  if (shown_) return TAnswerPlace::Expected;
  // The map got to the place it was sent after all.
  if (wanted_ && describable && SamePlace(*page, *wanted_)) return TAnswerPlace::Own;
  if (InFlight(*page)) {
    // A place it may still leave is waited for while the map may be slow;
    // kept all through a send and for as long after it, it is where the
    // page stays.
    if (describable && sentAgain_ > 0 && runSince_ <= sentAt_ && now - sentAt_ >= kOwnPositionMs)
      return TAnswerPlace::Own;
    return TAnswerPlace::Behind;
  }
  if (!describable || now - runSince_ < kOwnPositionMs) return TAnswerPlace::Waiting;
  return TAnswerPlace::Own;
}

UInt64 TPictureTie::SendAgainWait() const {
  // The wait doubles at every send: a page that starts its move over when
  // it is sent again lands once a wait outlasts its move.
  return std::min<UInt64>(kOwnPositionMs << std::min(sentAgain_, 16u), kLongestSendAgainMs);
}

std::optional<UInt64> TPictureTie::DueAt() const {
  std::optional<UInt64> due;
  const auto by = [&due](UInt64 at) { due = due ? std::min(*due, at) : at; };
  switch (last_) {
  case TAnswerPlace::Waiting: by(runSince_ + kOwnPositionMs); break;
  case TAnswerPlace::Behind:
    if (sentAgain_ > 0 && runSince_ <= sentAt_) by(sentAt_ + kOwnPositionMs);
    by(std::max(sentAt_, runSince_) + SendAgainWait());
    break;
  case TAnswerPlace::Expected:
  case TAnswerPlace::Own:
    if (wanted_) by(std::max(sentAt_, runSince_) + SendAgainWait());
    break;
  case TAnswerPlace::None: break;
  }
  return due;
}

std::optional<TPagePosition> TPictureTie::SendAgain(UInt64 now) {
  // A map behind the place expected, or one described where it stays while
  // the place it was sent is still wanted: a page that lost the call and
  // its first sends lands at a later one.
  const bool stays = wanted_ && (last_ == TAnswerPlace::Expected || last_ == TAnswerPlace::Own);
  if (last_ != TAnswerPlace::Behind && !stays) return std::nullopt;
  const UInt64 wait = SendAgainWait();
  // Answers that changed within the wait: the map is on its way.
  if (now - sentAt_ < wait || now - runSince_ < wait) return std::nullopt;
  sentAt_ = now;
  ++sentAgain_;
  return wanted_ ? wanted_ : expected_;
}

std::optional<UInt64> TPictureTie::RunOrdinal(unsigned mark) const {
  UInt64 before = 0;
  for (const TMarkRange& r : run_) {
    const unsigned offset = (mark - r.From) & kShownMarkMask;
    const unsigned length = (r.To - r.From) & kShownMarkMask;
    if (offset <= length) return before + offset;
    before += UInt64(length) + 1;
  }
  return std::nullopt;
}

std::optional<TPagePosition> TPictureTie::Standing(unsigned mark) const {
  if (!shown_ || !RunOrdinal(mark)) return std::nullopt;
  return expected_;
}

bool TPictureTie::Stood(unsigned mark, unsigned after) const {
  if (!shown_) return false;
  const std::optional<UInt64> from = RunOrdinal(mark), to = RunOrdinal(after);
  return from && to && *to >= *from;
}
