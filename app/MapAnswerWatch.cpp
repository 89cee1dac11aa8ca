#include "app/MapAnswerWatch.h"

#include "platform/rtl/Ticks.h"

#include <utility>

TMapAnswerWatch::TMapAnswerWatch(std::function<bool()> answered,
                                 std::function<UInt64()> lastCapture,
                                 std::function<void(bool shown)> show)
    : answered_(std::move(answered)), lastCapture_(std::move(lastCapture)), show_(std::move(show)) {
}

void TMapAnswerWatch::Start() {
  if (watching_) return;
  watching_ = true;
  waitingSince_ = GetTickCount64();
  lookedWaited_.reset();
}

void TMapAnswerWatch::Stop() {
  watching_ = false;
  waitingSince_.reset();
  lookedWaited_.reset();
  Show(false);
}

void TMapAnswerWatch::Check() {
  if (!watching_) return;
  if (answered_ && answered_()) {
    waitingSince_.reset();
    lookedWaited_.reset();
    Show(false);
    return;
  }
  // Moves made while the map does not answer do not start the wait again:
  // a map that hangs is reported however often the user moves it.
  const UInt64 now = GetTickCount64();
  if (!waitingSince_) waitingSince_ = now;
  // The map answered, and was captured, since the last look: it waits
  // since then.
  if (const UInt64 captured = lastCapture_ ? lastCapture_() : 0; captured > *waitingSince_) {
    waitingSince_ = captured;
    lookedWaited_.reset();
  }
  const UInt64 waited = now - *waitingSince_;
  if (waited >= boundMs_ && !shown_) lastShown_ = TShown{waited, lookedWaited_, now};
  lookedWaited_ = waited;
  if (waited >= boundMs_) Show(true);
}

void TMapAnswerWatch::Show(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (show_) show_(shown);
}
