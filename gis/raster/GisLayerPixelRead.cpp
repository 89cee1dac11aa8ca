// TGIS_LayerPixel: line readers, ReadGridLine, Locate, GetGrid, GetBitmap,
// CreateCopy and the grid range harmonisation of AfterConfig.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "gis/core/GisParams.h"
#include "gis/raster/GisLayerPixel.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Numerics.h"

namespace {

/// A double to an int for file or caller data: NaN gives `fallback`, the
/// rest is clamped to the int range before truncation.
int SafeTrunc(double v, int fallback) {
  if (std::isnan(v)) return fallback;
  // The clamp to ±2e9 stays inside the 32-bit int range, so infinities and huge quotients become
  // ±2000000000 instead of overflowing the conversion to int.
  return int(Trunc(std::clamp(v, -2.0e9, 2.0e9)));
}
int SafeRound(double v, int fallback) {
  if (std::isnan(v)) return fallback;
  // The same clamp as SafeTrunc, with Round in place of Trunc; callers pass 0 as the fallback
  // where a NaN count or offset must mean none.
  return int(Round(std::clamp(v, -2.0e9, 2.0e9)));
}

/// The walk over source cells that fills output cells by a running ratio.
struct TAxisWalk {
  int FirstSource = 0; // first source cell read
  int FirstOutput = 0; // first output cell written
  double Phase = 0;    // the part of the first source cell inside the extent
  double Ratio = 1;    // output cells per source cell
};

/// One axis of a resampling; rows pass their coordinates negated, so that
/// both axes grow from their minimum.
TAxisWalk PlanAxis(double extMin, double layerMin, double outCell, double srcCell) {
  TAxisWalk w;
  // Output cells per source cell: a source cell of 2 units and an output cell of 0.5 give 4, so
  // one source cell fills four output cells; a ratio of 0.5 means every other source cell is
  // taken.
  w.Ratio = srcCell / outCell;
  // Where the extent starts, counted in source cells from the layer's minimum; an extent that
  // starts before the layer starts at cell 0. With extMin 10.5, layerMin 10 and srcCell 0.2, start
  // is 2.5.
  double start = (std::max(extMin, layerMin) - layerMin) / srcCell;
  // NaN, as from a zero cell size, and negative starts fall back to the layer's first cell.
  if (std::isnan(start) || start < 0) start = 0;
  w.FirstSource = SafeTrunc(start, 0);
  // The part of the first source cell left inside the extent: start 2.5 gives FirstSource 2 and
  // Phase 0.5, while a whole-number start gives Phase 1.
  w.Phase = 1 - (start - w.FirstSource);
  // Output cells lying before the layer begins: extMin 9, layerMin 10 and outCell 0.25 give 4, so
  // writing starts at output cell 4; an extent inside the layer keeps FirstOutput 0.
  const double before = (layerMin - extMin) / outCell;
  if (before > 0) w.FirstOutput = SafeRound(before, 0);
  return w;
}

} // namespace

// ---- line readers ----------------------------------------------------------------------------

namespace {

/// A row buffer of the line readers, kept per thread so that rows are read without
/// allocating once it has grown to the widest row.
std::vector<std::uint8_t>& PixelLineScratch(std::size_t size) {
  // One buffer per thread, grown to the largest size asked for and never shrunk; its contents are
  // whatever the last read left, so callers use only the bytes their own read fills.
  thread_local std::vector<std::uint8_t> scratch;
  if (scratch.size() < size) scratch.resize(size);
  return scratch;
}

} // namespace

void TGIS_LayerPixel::SetUpLineReader() {
  // The inversion table is rebuilt on every set-up, before a reader is chosen.
  BuildInversionTable();
  paletteCount_ = 256;
  if (bitsPerPixel_ == 1) {
    lineReader_ = &TGIS_LayerPixel::ReadLine1Bit;
    // Pixel 0 of a byte is its most significant bit and pixel 7 its least.
    bitMasks_ = {128, 64, 32, 16, 8, 4, 2, 1};
  } else if (bitsPerPixel_ == 4) {
    lineReader_ = &TGIS_LayerPixel::ReadLine4Bit;
    // An even pixel takes the high nibble and an odd pixel the low one; the other six masks stay
    // unused.
    bitMasks_ = {240, 15, 0, 0, 0, 0, 0, 0};
  } else {
    // Other depths keep a reader that is already chosen and only get the default when none is set.
    SetLineReader(lineReader_);
  }
  // The source window covers the whole read area.
  sourceWindow_ = TRect{0, 0, readWidth_, readHeight_};
}

void TGIS_LayerPixel::SetLineReader(TLineReader& reader) {
  // A reader set earlier is left in place; only an empty one is filled.
  if (reader != nullptr) return;
  reader = bitsPerPixel_ == 8 ? &TGIS_LayerPixel::ReadLine8Bit : &TGIS_LayerPixel::ReadLine;
}

int TGIS_LayerPixel::ReadLine1Bit(std::uint8_t* buffer, int row, int count, int offset) {
  // count and offset are output bytes, three per pixel, so they become a pixel count and a first
  // pixel; a count below 3 reads nothing.
  const int pixels = count / 3, first = offset / 3;
  if (pixels <= 0) return 0;
  // These are the packed bytes that hold the pixels. Offset 30 and count 48 give pixels 10 to 25,
  // byteFirst 1 and byteLast 3, so three bytes are read starting at byte 1.
  const int byteFirst = first / 8, byteLast = (first + pixels - 1) / 8;
  std::vector<std::uint8_t>& src = PixelLineScratch(std::size_t(byteLast - byteFirst + 1));
  const int got = ReadLine(src.data(), row, byteLast - byteFirst + 1, byteFirst);
  // The two colours, blue-green-red, and the pixels the bytes read cover.
  const std::uint8_t colours[2][3] = {
      {info_.Info.bmiColors[0].rgbBlue, info_.Info.bmiColors[0].rgbGreen,
       info_.Info.bmiColors[0].rgbRed},
      {info_.Info.bmiColors[1].rgbBlue, info_.Info.bmiColors[1].rgbGreen,
       info_.Info.bmiColors[1].rgbRed}};
  // Only pixels whose byte arrived are written: with got 2 in that example, (1 + 2) * 8 - 10 = 14
  // pixels; a failed or empty read writes none.
  const int covered = got <= 0 ? 0 : std::min(pixels, (byteFirst + got) * 8 - first);
  std::uint8_t* out = buffer;
  for (int i = 0; i < covered; ++i, out += 3) {
    const int x = first + i;
    const int bit = (src[std::size_t(x / 8 - byteFirst)] & bitMasks_[std::size_t(x % 8)]) != 0;
    std::memcpy(out, colours[bit], 3);
  }
  // The result counts output bytes, like count: three per pixel written.
  return 3 * covered;
}

int TGIS_LayerPixel::ReadLine4Bit(std::uint8_t* buffer, int row, int count, int offset) {
  const int pixels = count / 3, first = offset / 3;
  if (pixels <= 0) return 0;
  // Two pixels share a byte, so pixels 3 to 6 lie in bytes 1 to 3.
  const int byteFirst = first / 2, byteLast = (first + pixels - 1) / 2;
  // This reader allocates its packed bytes on each call rather than using the shared per-thread
  // buffer.
  std::vector<std::uint8_t> src(std::size_t(byteLast - byteFirst + 1));
  const int got = ReadLine(src.data(), row, int(src.size()), byteFirst);
  int done = 0;
  for (int i = 0; i < pixels; ++i) {
    const int x = first + i;
    const int at = x / 2 - byteFirst;
    // The first pixel whose byte was not read ends the row; a zero or negative got writes nothing.
    if (at >= got) break;
    const std::uint8_t b = src[std::size_t(at)];
    // The high nibble is shifted down so that both halves give a palette index from 0 to 15.
    const int index = x % 2 == 0 ? (b & bitMasks_[0]) >> 4 : (b & bitMasks_[1]);
    const RGBQUAD& q = info_.Info.bmiColors[index];
    buffer[3 * i] = q.rgbBlue;
    buffer[3 * i + 1] = q.rgbGreen;
    buffer[3 * i + 2] = q.rgbRed;
    done += 3;
  }
  return done;
}

int TGIS_LayerPixel::ReadLine8Bit(std::uint8_t* buffer, int row, int count, int offset) {
  const int pixels = count / 3;
  if (pixels <= 0) return 0;
  std::vector<std::uint8_t>& src = PixelLineScratch(std::size_t(pixels));
  // Each pixel is one palette byte, so count/3 bytes are read starting at pixel offset/3.
  const int got = ReadLine(src.data(), row, pixels, offset / 3);
  // A failed or empty read writes nothing.
  if (got <= 0) return 0;
  // The palette as blue-green-red triples, one copy per pixel.
  std::uint8_t colours[256][3];
  // The 256-entry palette is turned into blue-green-red triples once per call, so that each pixel
  // then takes a single 3-byte copy.
  for (int c = 0; c < 256; ++c) {
    const RGBQUAD& q = info_.Info.bmiColors[c];
    colours[c][0] = q.rgbBlue;
    colours[c][1] = q.rgbGreen;
    colours[c][2] = q.rgbRed;
  }
  const std::uint8_t* in = src.data();
  std::uint8_t* out = buffer;
  // Only the got pixels read are expanded, and the result is 3 * got bytes.
  for (int i = 0; i < got; ++i, out += 3) std::memcpy(out, colours[in[i]], 3);
  return got * 3;
}

int TGIS_LayerPixel::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  // The base layer reads rows only from its in-memory bitmap or grid.
  return ReadMemoryLine(buffer, row, count, offset);
}

const std::uint8_t* TGIS_LayerPixel::PeekLine(int row, int count, int offset, int& got) {
  (void)row, (void)count, (void)offset;
  // The base layer offers no direct view of a row: got 0 and a null pointer tell callers to read
  // through a copy.
  got = 0;
  return nullptr;
}

const std::uint8_t* TGIS_LayerPixel::BitmapRowAt(TBitmap& bitmap, int rowBytes, int row, int count,
                                                int offset, int& got) {
  got = 0;
  // Rows outside the bitmap and offsets outside the row give null with got 0.
  if (row < 0 || row >= bitmap.Height() || offset < 0 || offset >= rowBytes) return nullptr;
  // The span is clipped at the row's end: rowBytes 300, offset 270 and count 60 give 30 bytes.
  const int n = std::min(count, rowBytes - offset);
  if (n <= 0) return nullptr;
  got = n;
  // The pointer leads into the bitmap's own pixels and is valid for as long as the bitmap is.
  return bitmap.ScanLine(row) + offset;
}

int TGIS_LayerPixel::CopyBitmapRow(TBitmap& bitmap, int rowBytes, std::uint8_t* buffer, int row,
                                   int count, int offset) {
  int n = 0;
  const std::uint8_t* at = BitmapRowAt(bitmap, rowBytes, row, count, offset, n);
  // Nothing is copied when the row or offset is out of range, and 0 is returned.
  if (at != nullptr) std::memcpy(buffer, at, std::size_t(n));
  return n;
}

int TGIS_LayerPixel::ReadMemoryLine(std::uint8_t* buffer, int row, int count, int offset) {
  // Negative rows or offsets and empty counts read nothing.
  if (row < 0 || offset < 0 || count <= 0) return 0;
  // A bitmap copy takes precedence over a grid copy; its rows are 24-bit, three bytes a pixel.
  if (inMemoryBitmap_)
    return CopyBitmapRow(*inMemoryBitmap_, 3 * inMemoryBitmap_->Width(), buffer, row, count,
                         offset);
  if (inMemoryGrid_) {
    // The row must lie inside both the read height and the rows the grid actually holds.
    if (row >= readHeight_ || row >= int(inMemoryGrid_->size())) return 0;
    const std::vector<float>& values = (*inMemoryGrid_)[std::size_t(row)];
    const int column = offset / 3;
    // Cells are limited by the bytes asked for, the read width and the stored row, each counted
    // from column offset/3. Offset 30 and count 300 with read width 50 on a 50-cell row give 40
    // cells.
    const int n = std::min({count / 3, readWidth_ - column, int(values.size()) - column});
    // PutGridPixels turns each float value into three colour bytes.
    if (n > 0) PutGridPixels(buffer, values.data() + column, nullptr, n, true);
    // A column past the row gives a negative n, which is reported as 0 bytes.
    return std::max(n, 0) * 3;
  }
  return 0;
}

const float* TGIS_LayerPixel::PeekGridValues(int row, int first, int count, int& got, bool& noDataTested) {
  (void)row, (void)first, (void)count, (void)noDataTested;
  // The base layer exposes no grid values directly.
  got = 0;
  return nullptr;
}

const float* TGIS_LayerPixel::PeekMemoryGrid(int row, int first, int count, int& got, bool& noDataTested) {
  got = 0;
  // noDataTested is set even when no pointer is returned.
  noDataTested = true;
  // only where ReadMemoryLine colours the rows, with the same bounds
  if (lineReader_ != &TGIS_LayerPixel::ReadLine || inMemoryBitmap_ || !inMemoryGrid_) return nullptr;
  if (row < 0 || first < 0 || count <= 0 || row >= readHeight_ || row >= int(inMemoryGrid_->size()))
    return nullptr;
  const std::vector<float>& values = (*inMemoryGrid_)[std::size_t(row)];
  // This is the same clipping as ReadMemoryLine, but counted in cells: first 10 and count 100 on a
  // 50-cell row give 40.
  got = std::max(0, std::min({count, readWidth_ - first, int(values.size()) - first}));
  // The pointer reaches into the stored grid row and stays valid while that grid is unchanged.
  return got > 0 ? values.data() + first : nullptr;
}

int TGIS_LayerPixel::ReadLineColored(std::uint8_t* buffer, int row, int count, int offset) {
  // Whatever the reader delivers, all count bytes are then coloured and count is returned, so the
  // buffer must hold count bytes.
  CallLineReader(buffer, row, count, offset);
  ColorizeGridLine(buffer, count);
  return count;
}

bool TGIS_LayerPixel::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  (void)cell, (void)values;
  // The base layer has no stored values for a cell.
  return false;
}

int TGIS_LayerPixel::ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) {
  // An empty destination reads nothing.
  if (values.empty()) return 0;
  // count is cut to the cells left in the row from firstColumn and then to the room in values.
  count = std::min(count, readWidth_ - firstColumn);
  count = std::min(count, int(values.size()));
  if (count <= 0 || firstColumn < 0) return 0;
  // An in-memory grid copy is returned as stored, without colouring.
  if (inMemoryGrid_) {
    if (row < 0 || row >= readHeight_ || row >= int(inMemoryGrid_->size())) return 0;
    const std::vector<float>& src = (*inMemoryGrid_)[std::size_t(row)];
    const int n = std::min(count, int(src.size()) - firstColumn);
    for (int i = 0; i < n; ++i)
      values[std::size_t(i)] = src[std::size_t(firstColumn + i)];
    return count;
  }
  // Bytes to read are count cells times the overview scale, three bytes each, capped at a whole
  // row; 100 cells at scale 4 ask for 1200 bytes.
  const int bytes = std::min(SafeRound(count * overviewScale_ * 3, 0), readWidth_ * 3);
  // the cells asked for, not the whole row (a row may hold millions)
  std::vector<std::uint8_t> buf(std::size_t(std::max(bytes, 3 * count)) + 4);
  CallLineReader(buf.data(), row, bytes, firstColumn * 3);
  // gridBand_ 2 selects byte 1 and 3 selects byte 2 of each three-byte cell; any other value
  // selects byte 0.
  const int band = gridBand_ == 2 ? 1 : gridBand_ == 3 ? 2 : 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = buf.data() + 3 * i;
    // The transparency test runs on the colour-table mapped bytes, while the value stored is the
    // raw byte of the band.
    const std::uint8_t t[3] = {colorTable_[p[0]][0], colorTable_[p[1]][1], colorTable_[p[2]][2]};
    // Pure black is never transparent on a grid layer.
    const bool transparent = hasTransparency_ && IsTransparentPixel(t) &&
                             !(isGrid_ && t[0] == 0 && t[1] == 0 && t[2] == 0);
    // Transparent cells become noDataValue_.
    values[std::size_t(i)] = transparent ? noDataValue_ : float(p[band]);
  }
  return count;
}

// ---- Locate -------------------------------------------------------------------------------------

bool TGIS_LayerPixel::PixelAt(const TGIS_Point& point, int& column, int& row) const {
  // NaN coordinates never match a pixel.
  if (std::isnan(point.X) || std::isnan(point.Y)) return false;
  if (point.X < extent_.XMin || point.X > extent_.XMax || point.Y < extent_.YMin ||
      point.Y > extent_.YMax)
    return false;
  // Columns count from XMin in pixel widths; a NaN quotient gives -1, which fails the range test.
  column = SafeTrunc((point.X - extent_.XMin) / pixelSizeX_, -1);
  // Rows count down from YMax, which gives non-negative rows when pixelSizeY_ is negative.
  row = SafeTrunc((point.Y - extent_.YMax) / pixelSizeY_, -1);
  // A point exactly on XMax or YMin can yield a column or row one past the last, and is rejected.
  return column >= 0 && column <= readWidth_ - 1 && row >= 0 && row <= readHeight_ - 1;
}

bool TGIS_LayerPixel::Locate(const TGIS_Point& point, std::uint32_t& rgb, bool& transparent,
                             std::vector<double>& values) {
  int column = -1, row = -1;
  if (!PixelAt(point, column, row)) return false;
  // The layer is woken before reading.
  WakeUp();
  GetOverviewScale(width_, width_);
  // the pixel asked for, not its row (a row may hold millions)
  std::uint8_t buf[3] = {0, 0, 0};
  // Three bytes at offset column * 3 read just that one pixel.
  CallLineReader(buf, row, 3, column * 3);
  std::uint8_t* p = buf;
  if (isGrid_) {
    // Grid layers report their one stored value; if GetGridValue finds none, the values are
    // cleared and Locate fails.
    values.assign(1, 0);
    if (!GetGridValue(TPoint{column, row}, values)) {
      values.clear();
      return false;
    }
  } else if (flagUseBandValues_) {
    // With band values, the three stored samples are asked for instead of the shown bytes.
    values.assign(3, 0);
    if (!GetGridValue(TPoint{column, row}, values)) {
      values.clear();
      return false;
    }
  } else {
    // Otherwise the values are the pixel's raw bytes, taken before the display pipeline changes
    // them.
    values = {double(p[0]), double(p[1]), double(p[2])};
  }
  // Pixels of more than 8 bits go through MakeRowNonBlack, and non-grid pixels through the display
  // pipeline, before the colour is taken.
  if (bitsPerPixel_ > 8) MakeRowNonBlack(p, 3);
  if (!isGrid_) ApplyPipeline(p, 3);
  // The first byte lands in the low byte. With the blue-green-red order the palette readers write,
  // blue takes bits 0-7 and red bits 16-23.
  rgb = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
  // Transparency is judged on the bytes after the pipeline.
  transparent = hasTransparency_ && IsTransparentPixel(p);
  return true;
}

// ---- resampling ---------------------------------------------------------------------------------

/// Resampling by running ratios: each source row that fills an output row
/// is read (`readRow(row, column, count, at)` reads `count` cells from
/// source column `column` into the line from its cell `at`, and gives the
/// cells read) and fills as many output rows as the accumulated row ratio
/// allows (rows that fill none are passed over unread); within a row each
/// source cell fills as many output cells as the column ratio allows
/// (`put(outRow, outCol, cell)` with the cell's place in the line), a ratio
/// below 1 skipping cells. A row far wider than the output is read in
/// pieces around the cells taken, so that the cost follows the output.
template <class TReadRow, class TPut>
void TGIS_LayerPixel::Resample(const TGIS_Extent& extent, int rows, int cols, TReadRow readRow,
                               TPut put) {
  // Output cell sizes, in map units.
  const double w = (extent.XMax - extent.XMin) / cols, h = (extent.YMax - extent.YMin) / rows;
  // Source cell sizes, from the layer extent and the read size.
  const double sx = (extent_.XMax - extent_.XMin) / readWidth_;
  const double sy = (extent_.YMax - extent_.YMin) / readHeight_;
  const TAxisWalk cx = PlanAxis(extent.XMin, extent_.XMin, w, sx);
  // Rows are walked from the top: negating YMax lets PlanAxis treat them as a growing axis.
  const TAxisWalk cy = PlanAxis(-extent.YMax, -extent_.YMax, h, sy);
  // the cell of the row (from cx.FirstSource) each output column takes, the
  // same on every row (-1: none)
  const int avail = std::max(0, readWidth_ - cx.FirstSource);
  std::vector<int> cellOf(std::size_t(std::max(cols, 0)), -1);
  {
    // A first cell that lies partly outside the extent contributes only its Phase of Ratio.
    double accX = cx.Ratio * cx.Phase;
    for (int j = 0, outCol = cx.FirstOutput; outCol < cols && j < avail;) {
      // A source cell fills an output cell while at least half an output cell is accumulated. With
      // Ratio 0.5 and Phase 1, acc 0.5 gives column 0 cell 0; acc then runs -0.5, 0, 0.5, giving
      // column 1 cell 2, so every other cell is taken.
      if (accX >= 0.5) {
        if (outCol >= 0) cellOf[std::size_t(outCol)] = j;
        ++outCol;
        accX -= 1;
      } else {
        ++j;
        accX += cx.Ratio;
      }
    }
  }
  // the pieces read of a row far wider than the output: runs of the cells
  // taken (first cell, count, place in the line)
  std::vector<std::array<int, 3>> pieces;
  // Where each output column's cell sits in the read line when pieces are used (-1: none).
  std::vector<int> placeOf(cellOf.size(), -1);
  constexpr int kPieceGap = 64;
  // Pieces are used only for rows longer than both 64 cells per output column and 2^20 cells; with
  // 1000 output columns, a row must exceed 1048576 cells.
  if (avail > std::max(cols * kPieceGap, 1 << 20)) {
    int placed = 0;
    for (std::size_t c = 0; c < cellOf.size(); ++c) {
      const int j = cellOf[c];
      if (j < 0) continue;
      // A cell more than 64 cells past the current piece starts a new one; nearer cells extend the
      // piece, and the cells in between are read too. Cells 0, 10 and 200 give pieces {0, 11, 0}
      // and {200, 1, 11}, placed at 0, 10 and 11.
      if (pieces.empty() || j - (pieces.back()[0] + pieces.back()[1] - 1) > kPieceGap) {
        pieces.push_back({j, 1, placed});
        ++placed;
      } else if (j >= pieces.back()[0] + pieces.back()[1]) {
        placed += j - (pieces.back()[0] + pieces.back()[1]) + 1;
        pieces.back()[1] = j - pieces.back()[0] + 1;
      }
      // The place is the piece's start in the line plus the cell's distance from the piece's first
      // cell.
      placeOf[c] = pieces.back()[2] + j - pieces.back()[0];
    }
  }
  std::vector<int> readOf; // cells read of each piece
  double accY = cy.Ratio * cy.Phase;
  int srcRow = cy.FirstSource, outRow = cy.FirstOutput;
  // The loop stops once all output rows are filled or the source rows run out, allowing rows + 2
  // past the layer's height; source rows past the last are read as the last row.
  while (outRow < rows && srcRow < readHeight_ + rows + 2) {
    if (accY >= 0.5) {
      const int row = std::min(srcRow, readHeight_ - 1);
      int got = 0;
      // Each row's piece reads are recorded afresh.
      readOf.clear();
      if (pieces.empty()) {
        got = readRow(row, cx.FirstSource, avail, 0);
      } else {
        for (const auto& [first, count, at] : pieces)
          readOf.push_back(readRow(row, cx.FirstSource + first, count, at));
      }
      // One source row fills output rows while half a row or more is accumulated, and each output
      // row takes one off.
      for (; accY >= 0.5 && outRow < rows; accY -= 1, ++outRow) {
        if (outRow < 0) continue;
        for (int c = std::max(cx.FirstOutput, 0); c < cols; ++c) {
          const int j = cellOf[std::size_t(c)];
          // Columns are filled from FirstOutput without gaps, so the first column with no cell
          // ends the row.
          if (j < 0) break;
          if (pieces.empty()) {
            // A short read leaves the remaining columns of this output row unwritten.
            if (j >= got) break;
            put(outRow, c, j);
          } else {
            // the piece holding the cell, and whether its read reached it
            const int place = placeOf[std::size_t(c)];
            // Pieces are in order of place, so the last piece starting at or before place holds
            // the cell.
            const auto it = std::upper_bound(pieces.begin(), pieces.end(), place,
                                             [](int v, const std::array<int, 3>& p) { return v < p[2]; });
            const std::size_t k = std::size_t(it - pieces.begin()) - 1;
            // A piece whose read stopped short ends the row at its first unread cell.
            if (place - pieces[k][2] >= readOf[k]) break;
            put(outRow, c, place);
          }
        }
      }
    }
    // Every source row advances the accumulator, including rows that fill no output row and are
    // never read.
    ++srcRow;
    accY += cy.Ratio;
  }
}

bool TGIS_LayerPixel::GetGrid(const TGIS_Extent& extent, TGIS_GridArray& grid) {
  // Extents that do not meet, and empty grids, give false without touching the grid.
  if (!GisIsExtentIntersecting(extent, extent_) || grid.empty() || grid[0].empty()) return false;
  WakeUp();
  // All grid rows are taken to be as wide as the first.
  const int rows = int(grid.size()), cols = int(grid[0].size());
  const double sx = (extent_.XMax - extent_.XMin) / readWidth_;
  // Source cells across the overlap of both extents, at least 1, from which GetOverviewScale picks
  // the scale for reading.
  const int needed = std::max(
      1, SafeTrunc((std::min(extent.XMax, extent_.XMax) - std::max(extent.XMin, extent_.XMin)) / sx,
                   1));
  // ReadGridLine reads count * overviewScale_ bytes while this scale is set; the scale is put back
  // to 1 after resampling.
  overviewScale_ = GetOverviewScale(needed, cols);
  std::vector<float> line, piece;
  Resample(
      extent, rows, cols,
      [&](int row, int first, int count, int at) {
        // A whole row, from first to the row's end, is read straight into line, which gets one
        // cell of slack beyond the picture's width.
        if (at == 0 && count == readWidth_ - first) {
          // a whole row: read as it always was, the line as wide as the picture
          line.resize(std::size_t(readWidth_) + 1);
          return ReadGridLine(line, row, count, first);
        }
        piece.assign(std::size_t(count), 0.0f);
        // A piece is read into its own buffer and copied into line at its place, with the line
        // growing to hold it; the count is clamped so that a negative result copies nothing.
        const int got = std::clamp(ReadGridLine(piece, row, count, first), 0, count);
        if (line.size() < std::size_t(at) + std::size_t(count)) line.resize(std::size_t(at) + std::size_t(count));
        std::copy_n(piece.begin(), got, line.begin() + at);
        return got;
      },
      [&](int r, int c, int j) {
        const float v = line[std::size_t(j)];
        // No-data cells keep the grid's existing value, so such cells hold whatever the caller
        // filled in.
        if (v != noDataValue_) grid[std::size_t(r)][std::size_t(c)] = v;
      });
  overviewScale_ = 1.0;
  return true;
}

bool TGIS_LayerPixel::GetBitmap(const TGIS_Extent& extent, TBitmap& bitmap) {
  // Extents that do not meet, or an empty bitmap, give false.
  if (!GisIsExtentIntersecting(extent, extent_) || bitmap.Width() <= 0 || bitmap.Height() <= 0)
    return false;
  WakeUp();
  // The 24-bit format makes each pixel three bytes in ScanLine.
  bitmap.SetPixelFormat(pf24bit);
  std::vector<std::uint8_t> line;
  Resample(
      extent, bitmap.Height(), bitmap.Width(),
      [&](int row, int first, int count, int at) {
        // The line is grown to hold the piece at its place, with 12 bytes of slack.
        const std::size_t end = (std::size_t(at) + std::size_t(count)) * 3 + 12;
        if (line.size() < end) line.resize(end);
        // Bytes read are turned back into cells for Resample.
        return CallLineReader(line.data() + 3 * std::size_t(at), row, count * 3, first * 3) / 3;
      },
      [&](int r, int c, int j) {
        // Output pixels that are not reached keep what the bitmap held.
        std::memcpy(bitmap.ScanLine(r) + 3 * c, line.data() + 3 * j, 3);
      });
  return true;
}

void TGIS_LayerPixel::CreateCopy(TGIS_LayerPixel& source, const TGIS_Extent& extent, int width,
                                 int height) {
  const double ew = extent.XMax - extent.XMin, eh = extent.YMax - extent.YMin;
  // A flat or NaN extent leaves the layer unchanged.
  if (ew == 0 || eh == 0 || std::isnan(ew) || std::isnan(eh)) return;
  int cols = width, rows = height;
  // A missing width follows the extent's aspect from the height, or else the source's pixel size:
  // a 1000 × 500 extent and height 200 give 400 columns.
  if (cols <= 0)
    cols = height > 0 ? SafeRound(ew / eh * height, 0) : SafeRound(ew / source.pixelSizeX_, 0);
  // A missing height is found the same way; fabs keeps it positive whatever the sign of the extent
  // ratio or of pixelSizeY_.
  if (rows <= 0)
    rows = width > 0 ? SafeRound(std::fabs(eh / ew * width), 0)
                     : SafeRound(std::fabs(eh / source.pixelSizeY_), 0);
  // Sizes that still round to zero or below leave the layer unchanged.
  if (cols <= 0 || rows <= 0) return;
  width_ = readWidth_ = cols;
  height_ = readHeight_ = rows;
  SetExtent(extent);
  // The copy's rows are served by ReadMemoryLine from the grid or bitmap made below.
  lineReader_ = &TGIS_LayerPixel::ReadLine;
  if (source.isGrid_) {
    noDataValue_ = source.noDataValue_;
    minValue_ = source.minValue_;
    maxValue_ = source.maxValue_;
    minColor_ = source.minColor_;
    maxColor_ = source.maxColor_;
    transparentMask_[0] = {true, true, true};
    inMemoryGrid_ = std::make_unique<TGIS_GridArray>(
        std::size_t(rows), std::vector<float>(std::size_t(cols), noDataValue_));
    source.WakeUp();
    // Grid sources are copied as values; other sources are copied as their drawn 24-bit pixels.
    source.GetGrid(extent, *inMemoryGrid_);
  } else {
    inMemoryBitmap_ = std::make_unique<TBitmap>(cols, rows, pf24bit);
    source.WakeUp();
    source.GetBitmap(extent, *inMemoryBitmap_);
  }
  // The copy is always 24-bit, three bytes a pixel.
  outLineBytes_ = 3 * cols;
  bitsPerPixel_ = 24;
  outBitsPerPixel_ = 24;
  GetParamsSection().Assign(source.GetParamsSection());
  isGrid_ = source.isGrid_;
  isGridSource_ = source.isGridSource_;
  info_ = source.info_;
  info_.Info.bmiHeader.biPlanes = 1;
  info_.Info.bmiHeader.biBitCount = 24;
  useColorTable_ = source.useColorTable_;
  histogramEqualised_ = false;
  // The histogram is taken over only when the source allows it, and is computed first if not yet
  // ready.
  if (source.CopiesHistogram()) {
    if (!source.histogramReady_) source.ComputeHistogram();
    channelHistograms_ = source.channelHistograms_;
    histogram_ = source.histogram_;
    histogramReady_ = source.histogramReady_;
  }
  inversionApplied_ = source.inversionApplied_;
  hasTransparency_ = source.hasTransparency_;
  // The source's transparency settings replace those set for the grid above.
  transparentMask_ = source.transparentMask_;
  colorTable_ = source.colorTable_;
}

// ---- AfterConfig
// ----------------------------------------------------------------------------------

void TGIS_LayerPixel::AfterConfig() {
  // Only a grid layer attached to a viewer shares its range.
  if (!isGrid_ || viewer_ == nullptr) return;
  // The viewer's other grid pixel layers, gathered anew for each pass.
  auto others = [this] {
    std::vector<TGIS_LayerPixel*> list;
    for (TGIS_LayerAbstract* l : viewer_->Layers()) {
      auto* p = dynamic_cast<TGIS_LayerPixel*>(l);
      if (p != nullptr && p != this && p->isGrid_) list.push_back(p);
    }
    return list;
  };
  // Values are compared as value times unit factor, so layers in different units share one range.
  const double f = double(valueUnits_->Factor());
  for (TGIS_LayerPixel* l : others()) {
    const double g = double(l->valueUnits_->Factor());
    // The other grids are walked in order. Each one whose minimum is higher takes this layer's
    // minimum; the first with a lower or equal minimum gives its minimum to this layer and ends
    // the walk. With all factors 1, this minimum 5 and others at 10, 2 and 0: the first becomes 5,
    // this layer becomes 2, and the third is left alone.
    if (f * minValue_ >= g * l->minValue_) {
      minValue_ = float(g * l->minValue_ / f);
      break;
    }
    l->minValue_ = float(f * minValue_ / g);
  }
  // The maximum is shared the same way, with the comparison reversed.
  for (TGIS_LayerPixel* l : others()) {
    const double g = double(l->valueUnits_->Factor());
    if (f * maxValue_ <= g * l->maxValue_) {
      maxValue_ = float(g * l->maxValue_ / f);
      break;
    }
    l->maxValue_ = float(f * maxValue_ / g);
  }
}
