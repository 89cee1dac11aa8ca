// A stand-in browser for tests of the browser's users: it completes N
// downloads a while after each navigation (or none), records the scripts it
// is given and returns a canned snapshot (or none).
#pragma once

#include "browser/WebHostIntf.h"
#include "platform/forms/Timers.h"
#include "platform/graphics/Bitmap.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FakeWebHost : public IWebHost {
public:
  /// completions: download completions per navigation (0: none ever);
  /// delayMs: the time from Navigate to the first completion.
  FakeWebHost(int completions, unsigned delayMs) : completions_(completions) {
    timer_.SetEnabled(false);
    timer_.SetInterval(delayMs > 0 ? delayMs : 1);
    timer_.SetOnTimer([this](TPersistent*) { Complete(); });
  }

  /// While set, navigations wait for Complete() instead of the delay.
  bool withhold = false;
  /// Completes the navigation under way now (the document is there).
  void Complete() {
    timer_.SetEnabled(false);
    hasDocument_ = !failLoads;
    for (int i = 0; i < completions_; ++i)
      if (OnDownloadComplete) OnDownloadComplete();
  }

  /// The page goes as with its render process: no document, and a load
  /// under way ends without a word.
  void EndRenderProcess() {
    timer_.SetEnabled(false);
    hasDocument_ = false;
    if (OnPageGone) OnPageGone();
  }
  /// While set, loads complete without a document (they fail).
  bool failLoads = false;

  /// Called at every navigation, after it is recorded.
  std::function<void()> onNavigate;

  void Navigate(const std::string& url) override {
    navigations.push_back(url);
    if (completions_ > 0 && !withhold) {
      timer_.SetEnabled(false);
      timer_.SetEnabled(true);
    }
    if (onNavigate) onNavigate();
  }
  bool HasDocument() override { return hasDocument_; }
  /// While set, this stand-in evaluates scripts: `evaluate` gives the page's
  /// answer to one (none for a failed script), handed to `done` at once.
  /// Unset, it cannot give a script's result.
  std::function<std::optional<std::string>(const std::string& script)> evaluate;
  bool EvaluateScript(const std::string& text,
                      std::function<void(std::optional<std::string>)> done) override {
    if (!evaluate) return false;
    if (!hasDocument_) return true;
    evaluations.push_back(text);
    std::optional<std::string> answer = evaluate(text);
    if (done) done(std::move(answer));
    return true;
  }
  void ExecScript(const std::string& text) override {
    if (hasDocument_) scripts.push_back(text);
  }
  std::unique_ptr<TBitmap> Snapshot() override {
    ++snapshots;
    if (!hasDocument_ || !cannedSnapshot) return nullptr;
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(cannedSnapshot.get());
    return copy;
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetBounds(int, int, int width, int height) override {
    width_ = width;
    height_ = height;
  }

  std::vector<std::string> navigations;
  std::vector<std::string> scripts;
  std::vector<std::string> evaluations;
  std::unique_ptr<TBitmap> cannedSnapshot;
  /// How often the page's picture was asked for.
  int snapshots = 0;

private:
  int completions_;
  bool hasDocument_ = false;
  int width_ = 0, height_ = 0;
  TTimer timer_{nullptr};
};
