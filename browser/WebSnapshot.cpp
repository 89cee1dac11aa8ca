/*
 * Takes pictures of an HTML document's rendered page for a web host. SnapshotDocument has the
 * engine fill a 24-bit bitmap of the given size, reusing a passed bitmap when it matches.
 * SampleDocument gets pixel tables from a caller's callback and has the engine draw through them
 * into a target bitmap, with rows past the target going to an optional byte buffer. Both give an
 * empty result for a non-HTML document, a non-positive size or an error thrown during the engine
 * call. TWebHost's methods pass its document and size.
 */
#include "browser/WebHost.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelPacking.h"
#include "platform/rtl/Exceptions.h"
#include "platform/web/WebEngineHost.h"

#include <algorithm>
#include <cstring>

bool IsHtmlDocument(const WebDocument* document) {
  return document && document->IsHtml();
}

std::unique_ptr<TBitmap> SnapshotDocument(WebDocument* document, HWND, int width, int height,
                                          std::unique_ptr<TBitmap> reuse) {
  if (!IsHtmlDocument(document) || width <= 0 || height <= 0) return nullptr;
  try {
    // The engine's rows go straight into the bitmap's.
    std::unique_ptr<TBitmap> bitmap = std::move(reuse);
    // A reused bitmap is kept only when its size and 24-bit format both match; otherwise a new one
    // is made, so the engine's row writes always fit.
    if (!bitmap || bitmap->Width() != width || bitmap->Height() != height ||
        bitmap->PixelFormat() != pf24bit)
      bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    if (!document->Engine().SnapshotInto(
            width, height, [&](int y) { return static_cast<std::uint8_t*>(bitmap->ScanLine(y)); }))
      return nullptr;
    return bitmap;
  } catch (...) {
    return nullptr;
  }
}

void RequireSampleTarget(const TBitmap& target, const TPixelTables& tables,
                         const std::vector<std::uint8_t>* below) {
  // With a below buffer the target may hold fewer rows than the tables, e.g. 300 of 500, leaving
  // 200 rows for the buffer; without one the heights must be equal.
  const bool rows = below ? target.Height() <= int(tables.Rows.size())
                          : target.Height() == int(tables.Rows.size());
  if (target.PixelFormat() != pf24bit || target.Width() != int(tables.Columns.size()) || !rows)
    throw Exception("The sampled page's bitmap is not 24-bit of its tables' size");
}

std::function<std::uint8_t*(int y)> SampleTargetRows(TBitmap& target, const TPixelTables& tables,
                                                     std::vector<std::uint8_t>* below) {
  const int height = target.Height();
  const std::size_t rowBytes = tables.Columns.size() * 3;
  if (below)
    below->assign((tables.Rows.size() - std::size_t(height)) * rowBytes, std::uint8_t(0xFF));
  // Captures the target by reference, so the callback must not outlive it.
  return [&target, below, height, rowBytes](int y) -> std::uint8_t* {
    if (y < height) return static_cast<std::uint8_t*>(target.ScanLine(y));
    return below->data() + std::size_t(y - height) * rowBytes;
  };
}

TSampledSnapshot SampleDocument(WebDocument* document, int width, int height, TBitmap& target,
                                const TPixelTablesFor& tablesFor,
                                std::vector<std::uint8_t>* below) {
  if (!IsHtmlDocument(document) || width <= 0 || height <= 0) return TSampledSnapshot::None;
  const std::optional<TPixelTables> tables = tablesFor(width, height);
  // Declined means the callback gave no tables, apart from None for failures.
  if (!tables) return TSampledSnapshot::Declined;
  // Runs outside the try, so a mismatched target's exception reaches the caller instead of turning
  // into None.
  RequireSampleTarget(target, *tables, below);
  try {
    std::vector<std::uint8_t> rows; // `below` is left alone unless drawn
    if (!document->Engine().SnapshotSampled(width, height, *tables,
                                            SampleTargetRows(target, *tables, below ? &rows : nullptr)))
      return TSampledSnapshot::None;
    if (below) *below = std::move(rows);
    return TSampledSnapshot::Drawn;
  } catch (...) {
    return TSampledSnapshot::None;
  }
}

std::unique_ptr<TBitmap> TWebHost::Snapshot() {
  // Passes a null window handle, which SnapshotDocument ignores.
  return SnapshotDocument(Document(), 0, Width(), Height());
}

std::unique_ptr<TBitmap> TWebHost::Snapshot(std::unique_ptr<TBitmap> reuse) {
  return SnapshotDocument(Document(), 0, Width(), Height(), std::move(reuse));
}

TSampledSnapshot TWebHost::SnapshotSampled(TBitmap& target, const TPixelTablesFor& tablesFor,
                                           std::vector<std::uint8_t>* below) {
  return SampleDocument(Document(), Width(), Height(), target, tablesFor, below);
}
