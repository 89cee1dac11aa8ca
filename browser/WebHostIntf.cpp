/*
 * Forwards IWebHost calls to a TWebHost that the adapter does not own, and gives IWebHost's
 * default answers for hosts that have no script results, no bitmap reuse and no sampling of their
 * own. The constructor routes the host's download-complete and render-process-gone events to the
 * adapter's callbacks, and the destructor takes them off again, so a host that outlives the
 * adapter never calls into it.
 */
#include "browser/WebHostIntf.h"

#include "browser/WebDocument.h"
#include "browser/WebHost.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelPacking.h"
#include "platform/web/WebEngineHost.h"

TWebHostAdapter::TWebHostAdapter(TWebHost& host) : host_(host) {
  // Each callback is checked when the event fires, so it may be assigned after construction.
  host_.OnDownloadComplete = [this](TPersistent*) {
    if (OnDownloadComplete) OnDownloadComplete();
  };
  host_.OnRenderProcessGone = [this](TPersistent*) {
    if (OnPageGone) OnPageGone();
  };
}

TWebHostAdapter::~TWebHostAdapter() {
  host_.OnDownloadComplete = nullptr;
  host_.OnRenderProcessGone = nullptr;
}

void TWebHostAdapter::Navigate(const std::string& url) {
  host_.Navigate(url);
}
bool TWebHostAdapter::HasDocument() {
  return host_.Document() != nullptr;
}

void TWebHostAdapter::ExecScript(const std::string& text) {
  if (WebDocument* doc = host_.Document()) doc->ExecScript(text, "JavaScript");
}

// The default browser gives no script results: `done` is dropped uncalled.
bool IWebHost::EvaluateScript(const std::string&,
                              std::function<void(std::optional<std::string>)>) {
  return false;
}

bool TWebHostAdapter::EvaluateScript(const std::string& text,
                                     std::function<void(std::optional<std::string>)> done) {
  // True even without a document; then nothing runs and `done` is never called.
  if (WebDocument* doc = host_.Document()) doc->Engine().EvaluateScript(text, std::move(done));
  return true;
}

std::unique_ptr<TBitmap> IWebHost::SnapshotReusing(std::unique_ptr<TBitmap> reuse) {
  // The default cannot draw into the old bitmap, so it frees it before taking a new one.
  reuse.reset();
  return Snapshot();
}

TSampledSnapshot IWebHost::SnapshotSampled(TBitmap& target, const TPixelTablesFor& tablesFor,
                                           std::vector<std::uint8_t>* below) {
  std::unique_ptr<TBitmap> picture = Snapshot();
  if (!picture) return TSampledSnapshot::None;
  // Only 24-bit pictures are sampled, matching the 3 bytes per pixel given to the source below.
  if (picture->PixelFormat() != pf24bit) return TSampledSnapshot::Declined;
  const std::optional<TPixelTables> tables = tablesFor(picture->Width(), picture->Height());
  if (!tables) return TSampledSnapshot::Declined;
  // Runs only after both checks pass, so None and Declined leave `target` and `below` untouched.
  RequireSampleTarget(target, *tables, below);
  const TPixelSource source{picture->Width(), picture->Height(), 3,
                            [&](int y) { return picture->ScanLine(y); }};
  SamplePixels(source, *tables, SampleTargetRows(target, *tables, below));
  return TSampledSnapshot::Drawn;
}

std::unique_ptr<TBitmap> TWebHostAdapter::Snapshot() {
  return host_.Snapshot();
}

std::unique_ptr<TBitmap> TWebHostAdapter::SnapshotReusing(std::unique_ptr<TBitmap> reuse) {
  return host_.Snapshot(std::move(reuse));
}
TSampledSnapshot TWebHostAdapter::SnapshotSampled(TBitmap& target,
                                                  const TPixelTablesFor& tablesFor,
                                                  std::vector<std::uint8_t>* below) {
  return host_.SnapshotSampled(target, tablesFor, below);
}

int TWebHostAdapter::Width() const {
  return host_.Width();
}
int TWebHostAdapter::Height() const {
  return host_.Height();
}
void TWebHostAdapter::SetBounds(int left, int top, int width, int height) {
  host_.SetBounds(left, top, width, height);
}
