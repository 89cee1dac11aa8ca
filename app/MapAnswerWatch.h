// The watch on a map that does not answer: after a move or a page build the
// map window waits for the page to say that it shows the position and for a
// capture of it. The browser's watchdog ends a page only once it is sure
// that it hangs, which on a busy machine takes minutes; meanwhile the user
// is told, after a bounded wait on the wall clock, that the map is waited
// for.
//
// Files: MapAnswerWatch.cpp.
#pragma once

#include "platform/rtl/Types.h"

#include <functional>
#include <optional>

/// What the map window shows while the map has not answered for
/// kMapNotAnsweringMs.
inline constexpr const char* kMapNotAnswering = "The map page is not answering; still waiting.";

/// How long the map may leave a move or a page build unanswered before the
/// user is told (wall clock, whatever the machine's load).
inline constexpr UInt64 kMapNotAnsweringMs = 15000;

class TMapAnswerWatch {
public:
  /// `answered`: true while the map has answered the last move or build
  /// (it said that it shows the position, or it was captured there).
  /// `lastCapture`: when the map was last captured after it had answered
  /// (tick clock): an answer that came and went between two looks.
  /// `show`: shows (true) or clears (false) the notice; called on changes
  /// only.
  TMapAnswerWatch(std::function<bool()> answered, std::function<UInt64()> lastCapture,
                  std::function<void(bool shown)> show);

  /// A page build begins. After Stop, the wait starts afresh here; while
  /// watching, a build (one the program makes for a page that went) is part
  /// of the same wait.
  void Start();
  /// The user was told that the map stopped (or that it cannot be built):
  /// the notice goes, and nothing is watched until the next Start.
  void Stop();
  /// Looks at the map now (called often, on the window's timer).
  void Check();

  bool NoticeShown() const { return shown_; }
  /// The last notice shown: how long the map had been waited for at the
  /// look that showed it, and at the look of the same wait before it (none
  /// when that look was the wait's first), and when that look was (the
  /// tick count). The notice comes at the first look past the bound,
  /// however late a busy machine makes the looks.
  struct TShown {
    UInt64 WaitedMs = 0;
    std::optional<UInt64> WaitedBeforeMs;
    UInt64 At = 0;
  };
  const std::optional<TShown>& LastShown() const { return lastShown_; }
  /// The bound (kMapNotAnsweringMs; tests set a shorter one).
  void SetBoundMs(UInt64 ms) { boundMs_ = ms; }
  UInt64 BoundMs() const { return boundMs_; }

private:
  void Show(bool shown);

  std::function<bool()> answered_;
  std::function<UInt64()> lastCapture_;
  std::function<void(bool)> show_;
  UInt64 boundMs_ = kMapNotAnsweringMs;
  bool watching_ = false;
  bool shown_ = false;
  /// Since when the map has not answered (none while it has).
  std::optional<UInt64> waitingSince_;
  /// How long the map had been waited for at the last look (none when the
  /// wait began after it).
  std::optional<UInt64> lookedWaited_;
  std::optional<TShown> lastShown_;
};
