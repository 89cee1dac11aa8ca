// IWebHost: what the application uses of its browser, so that it can be
// driven by a stand-in in tests. TWebHost implements it through
// TWebHostAdapter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/WebHostTypes.h"

class TBitmap;
class TWebHost;

class IWebHost {
public:
  virtual ~IWebHost() = default;
  /// A URL or a local path.
  virtual void Navigate(const std::string& url) = 0;
  /// True while a document is loaded.
  virtual bool HasDocument() = 0;
  /// Runs a script in the document; nothing without a document.
  virtual void ExecScript(const std::string& text) = 0;
  /// The page at the host's size; none when there is no page to draw.
  virtual std::unique_ptr<TBitmap> Snapshot() = 0;
  /// Snapshot that may draw into `reuse` (the caller's last snapshot) instead
  /// of a new bitmap.
  virtual std::unique_ptr<TBitmap> SnapshotReusing(std::unique_ptr<TBitmap> reuse);
  /// Snapshot's picture drawn into `target` (24-bit, of the tables' size)
  /// through the tables `tablesFor` gives for the picture's size: target
  /// pixel (x, y) is the picture's (Columns[x], Rows[y]), white outside it.
  /// None when there is no page to draw, Declined when the tables are none;
  /// `target` is drawn only when the result is Drawn. This one samples
  /// Snapshot's bitmap, and declines one that is not 24-bit; a host that can
  /// sample its page without a bitmap of it does so. With `below`, the
  /// tables may have rows past the target's height: those rows of the same
  /// picture go into `below` instead, one after another, Columns.size() x 3
  /// bytes each (it is sized to them; left alone unless Drawn).
  virtual TSampledSnapshot SnapshotSampled(TBitmap& target, const TPixelTablesFor& tablesFor,
                                           std::vector<std::uint8_t>* below = nullptr);
  /// Runs a script in the document, in order with ExecScript's, and hands
  /// its result to `done` once the page answers: text as JavaScript prints
  /// it, none when the script failed or gave nothing. Without a document
  /// nothing runs; a page that goes first may never answer. False when this
  /// browser cannot give a script's result (`done` is never called); this
  /// one cannot.
  virtual bool EvaluateScript(const std::string& text,
                              std::function<void(std::optional<std::string>)> done);
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetBounds(int left, int top, int width, int height) = 0;
  /// Fired for each completed download (three per finished page load).
  std::function<void()> OnDownloadComplete;
  /// The page went with its render process (a crash, a kill, or the
  /// browser's watchdog gave up a page that kept hanging): no document
  /// until the next navigation.
  std::function<void()> OnPageGone;
};

/// IWebHost over a TWebHost (which it does not own). Assigning the adapter's
/// OnDownloadComplete and OnPageGone is enough: the host's events are
/// routed to them.
class TWebHostAdapter : public IWebHost {
public:
  explicit TWebHostAdapter(TWebHost& host);
  /// Takes its handler off the host, which may outlive it.
  ~TWebHostAdapter() override;
  TWebHostAdapter(const TWebHostAdapter&) = delete;
  TWebHostAdapter& operator=(const TWebHostAdapter&) = delete;
  void Navigate(const std::string& url) override;
  bool HasDocument() override;
  void ExecScript(const std::string& text) override;
  std::unique_ptr<TBitmap> Snapshot() override;
  std::unique_ptr<TBitmap> SnapshotReusing(std::unique_ptr<TBitmap> reuse) override;
  TSampledSnapshot SnapshotSampled(TBitmap& target, const TPixelTablesFor& tablesFor,
                                   std::vector<std::uint8_t>* below = nullptr) override;
  bool EvaluateScript(const std::string& text,
                      std::function<void(std::optional<std::string>)> done) override;
  int Width() const override;
  int Height() const override;
  void SetBounds(int left, int top, int width, int height) override;

private:
  TWebHost& host_;
};
