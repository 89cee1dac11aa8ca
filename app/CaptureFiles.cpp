#include "app/CaptureFiles.h"

#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "browser/WebHostIntf.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/Jpeg.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

/// For each of `size` pixels, the pixel it shows when the span (2, size) is
/// stretched onto (0, size) by nearest sample, kept below `limit`.
std::vector<int> StretchSources(int size, int limit) {
  std::vector<int> sources(static_cast<std::size_t>(std::max(size, 0)));
  for (int i = 0; i < size; ++i) {
    const std::int64_t s = 2 + (2 * std::int64_t(i) + 1) * (size - 2) / (2 * std::int64_t(size));
    sources[std::size_t(i)] = static_cast<int>(std::clamp<std::int64_t>(s, 0, limit - 1));
  }
  return sources;
}

/// The sources of `size` pixels when the crop's stretch of a picture `limit`
/// pixels across is stretched again by the shift: one table into the picture.
std::vector<int> ShiftedCropSources(int size, int limit) {
  const std::vector<int> crop = StretchSources(size, limit);
  std::vector<int> sources = StretchSources(size, size);
  for (int& s : sources)
    s = crop[std::size_t(s)];
  return sources;
}

/// Draws `target` (24-bit, as `source`) from `source` through index tables:
/// target pixel (x, y) is source pixel (columns[x], rows[y]). When each
/// target pixel's source lies at or after it, `target` may be `source`
/// itself (SamplePixels works left to right and top down).
void CopyThroughTables(TBitmap& source, TBitmap& target, std::vector<int> columns,
                       std::vector<int> rows) {
  const TPixelSource from{source.Width(), source.Height(), 3,
                          [&source](int y) -> const std::uint8_t* { return source.ScanLine(y); }};
  SamplePixels(from, TPixelTables{std::move(columns), std::move(rows)},
               [&target](int y) { return target.ScanLine(y); });
}

/// The stretch of (2, 2)-(width, height) of `source` onto all of `target`
/// (both 24-bit, target width x height); `target` may be `source` itself.
void StretchRows(TBitmap& source, TBitmap& target) {
  CopyThroughTables(source, target, StretchSources(target.Width(), source.Width()),
                    StretchSources(target.Height(), source.Height()));
}

/// True when `bitmap` is a 24-bit bitmap of width x height: a capture of
/// that size is drawn into it.
bool FitsCapture(const TBitmap* bitmap, int width, int height) {
  return bitmap && bitmap->Width() == width && bitmap->Height() == height &&
         bitmap->PixelFormat() == pf24bit;
}

/// A new capture bitmap. It keeps its rows bottom first, as image1.bmp holds
/// them: the file is then written straight from the rows.
std::unique_ptr<TBitmap> NewCapture(int width, int height) {
  auto capture = std::make_unique<TBitmap>();
  capture->SetPixelFormat(pf24bit);
  capture->Dib()->SetBottomUp(true); // while empty: no rows to reorder
  capture->SetSize(width, height);
  return capture;
}

/// `reuse` when it fits a capture of width x height, a new one otherwise.
std::unique_ptr<TBitmap> CaptureSized(int width, int height, std::unique_ptr<TBitmap> reuse) {
  if (FitsCapture(reuse.get(), width, height)) return reuse;
  return NewCapture(width, height);
}

} // namespace

std::unique_ptr<TBitmap> CropSnapshot(TBitmap& snapshot, int width, int height,
                                      std::unique_ptr<TBitmap> reuse) {
  const TBitmap* last = reuse.get();
  std::unique_ptr<TBitmap> crop = CaptureSized(width, height, std::move(reuse));
  if (snapshot.PixelFormat() == pf24bit && snapshot.Width() >= width &&
      snapshot.Height() >= height) {
    StretchRows(snapshot, *crop);
    return crop;
  }
  // A snapshot smaller than the capture leaves part of it uncovered: white,
  // as in a new bitmap, not the last capture's pixels.
  if (crop.get() == last && (snapshot.Width() < width || snapshot.Height() < height))
    for (int y = 0; y < height; ++y)
      std::memset(crop->ScanLine(y), 0xFF, std::size_t(width) * 3);
  crop->Canvas()->CopyRect(TRect(0, 0, width, height), snapshot.Canvas(),
                           TRect(2, 2, width, height));
  return crop;
}

std::unique_ptr<TBitmap> CropSnapshotShifted(TBitmap& snapshot, int width, int height,
                                             std::unique_ptr<TBitmap> reuse) {
  if (snapshot.PixelFormat() != pf24bit || snapshot.Width() < width || snapshot.Height() < height) {
    std::unique_ptr<TBitmap> crop = CropSnapshot(snapshot, width, height, std::move(reuse));
    ShiftStretchInPlace(*crop);
    return crop;
  }
  std::unique_ptr<TBitmap> crop = CaptureSized(width, height, std::move(reuse));
  CopyThroughTables(snapshot, *crop, ShiftedCropSources(width, snapshot.Width()),
                    ShiftedCropSources(height, snapshot.Height()));
  return crop;
}

TPixelTables CaptureTables(int width, int height, int pictureWidth, int pictureHeight) {
  return {ShiftedCropSources(width, pictureWidth), ShiftedCropSources(height, pictureHeight)};
}

bool DrawCaptureFromPage(IWebHost& web, int width, int height, std::unique_ptr<TBitmap>& capture,
                         std::optional<unsigned>* mark) {
  if (mark) mark->reset();
  const int markRow = ShownMarkRow(height);
  std::vector<int> markColumns; // the page columns of the mark row sampled
  std::vector<std::uint8_t> below;
  std::unique_ptr<TBitmap> fresh;
  TBitmap* target = capture.get();
  if (!FitsCapture(target, width, height)) {
    fresh = NewCapture(width, height);
    target = fresh.get();
  }
  // A page picture that covers the capture is sampled straight into it, as
  // CropSnapshotShifted's one pass samples a snapshot of it.
  const TSampledSnapshot sampled =
      web.SnapshotSampled(*target, [&](int pictureWidth, int pictureHeight) {
        std::optional<TPixelTables> tables;
        if (pictureWidth >= width && pictureHeight >= height) {
          tables = CaptureTables(width, height, pictureWidth, pictureHeight);
          // The mark's row of the same picture, through the capture's columns.
          if (mark && markRow < pictureHeight) {
            tables->Rows.push_back(markRow);
            markColumns = tables->Columns;
          }
        }
        return tables;
      },
      mark ? &below : nullptr);
  if (sampled == TSampledSnapshot::None) return false;
  if (sampled == TSampledSnapshot::Drawn) {
    if (fresh) capture = std::move(fresh);
    if (mark && !markColumns.empty() && below.size() >= markColumns.size() * 3)
      *mark = ReadShownMark([&](int column) -> std::optional<unsigned> {
        // Columns run in order: the first that shows the page column.
        const auto at = std::lower_bound(markColumns.begin(), markColumns.end(), column);
        if (at == markColumns.end() || *at != column) return std::nullopt;
        const std::uint8_t* p = below.data() + std::size_t(at - markColumns.begin()) * 3;
        return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
      });
    return true;
  }
  // A smaller one (or one of another kind) goes the crop's way, white where
  // it does not reach. (The browser declines before it grabs the page; a
  // stand-in that samples its snapshot's bitmap is asked for it again.)
  std::unique_ptr<TBitmap> snapshot = web.Snapshot();
  if (!snapshot) return false;
  if (mark && snapshot->PixelFormat() == pf24bit && markRow < snapshot->Height()) {
    const std::uint8_t* row = static_cast<const std::uint8_t*>(snapshot->ScanLine(markRow));
    const int columns = snapshot->Width();
    *mark = ReadShownMark([&](int column) -> std::optional<unsigned> {
      if (column < 0 || column >= columns) return std::nullopt;
      const std::uint8_t* p = row + std::size_t(column) * 3;
      return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
    });
  }
  capture = CropSnapshotShifted(*snapshot, width, height, std::move(capture));
  return true;
}

bool IsBlankCapture(TBitmap& capture) {
  const int width = capture.Width();
  const int height = capture.Height();
  if (width <= 0 || height <= 0) return true;
  capture.SetPixelFormat(pf24bit);
  const std::uint8_t* first = capture.ScanLine(0);
  const std::uint8_t colour[3] = {first[0], first[1], first[2]};
  // A picture of the map differs from its first pixel within a few rows.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = capture.ScanLine(y);
    for (int x = 0; x < width; ++x, row += 3)
      if (row[0] != colour[0] || row[1] != colour[1] || row[2] != colour[2]) return false;
  }
  return true;
}

void ShiftStretchInPlace(TBitmap& bitmap) {
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  if (bitmap.PixelFormat() == pf24bit) {
    StretchRows(bitmap, bitmap);
    return;
  }
  bitmap.Canvas()->CopyRect(TRect(0, 0, width, height), bitmap.Canvas(),
                            TRect(2, 2, width, height));
}

void WriteCaptureImages(TBitmap& bitmap, const std::string& folder) {
  WriteCaptureBitmap(bitmap, folder);
  WriteCaptureJpeg(bitmap, folder);
}

void WriteCaptureBitmap(TBitmap& bitmap, const std::string& folder) {
  bitmap.SetPixelFormat(pf24bit);
  // Written straight into the temporary file, which the last capture's
  // picture left: the replacing write keeps the old picture until the new
  // one is whole.
  SaveFileRecycling(folder + "image1.bmp", [&](TStream& file) { bitmap.SaveToStream(file); });
}

void WriteCaptureJpeg(const TBitmap& bitmap, const std::string& folder) {
  // Encoded from the capture's own rows, without an image object's copy,
  // straight into the temporary file.
  SaveFileRecycling(folder + "image1.jpg",
                    [&](TStream& file) { EncodeJpeg(bitmap, 90, false, file); });
}
