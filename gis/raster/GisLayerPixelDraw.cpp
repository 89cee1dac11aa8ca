// TGIS_LayerPixel: drawing in strips (DrawRaster), drawing a tile in one
// piece (DrawExtent), and the strip arithmetic.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "gis/core/GisParams.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/viewer/GisGDI.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/ScopeGuard.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace {

constexpr std::int64_t kStripBytes = 1024000;

// Source columns closer than this are read in one piece when a row is read
// in pieces (passing over a few kilobytes costs less than a read), and a
// row is read in pieces where its output takes fewer than one column in
// this many; 0 reads rows whole.
int pieceGap = 1024;

// The steps drawings have taken (GisRasterPaintSteps).
std::atomic<std::int64_t> paintSteps{0};

void CountSteps(std::int64_t n) {
  paintSteps.fetch_add(n, std::memory_order_relaxed);
}

// Where one output pixel or row spans more source ones than this, the
// source passed over is stepped in groups instead of one by one (the one by
// one steps cost what the source holds, not what is drawn).
constexpr double kFarStep = 1.0 / 4096;

/// Takes steps `a += e` for as long as `a` stays in its binade below 1, in
/// one go, and returns their number (0 where `e` is no far step or the
/// steps do not add one constant amount). Within a binade every single
/// addition rounds to the same grid and so adds the same amount (from an
/// even last digit, also where it ties): the group leaves `a` exactly where
/// the single additions would.
double FarSteps(double& a, double e) {
  if (!(e > 0) || e >= kFarStep || !(a > 0) || !(a < 1)) return 0;
  int x = 0;
  std::frexp(a, &x);
  const double top = std::ldexp(1.0, x); // a in [top / 2, top), top <= 1
  const double a1 = a + e;
  const double a2 = a1 + e;
  if (!(a2 < top)) return 0;
  const double d = a1 - a; // exact: both on the binade's grid
  if (!(d > 0) || a2 - a1 != d) return 0;
  double k = std::floor((top - a) / d);
  while (k > 0 && a + k * d >= top) k -= 1;
  while (a + (k + 1) * d < top) k += 1;
  a += k * d; // k * d and the sum are multiples of the grid below top: exact
  return k;
}

std::int64_t RowBytes(int width) {
  return (std::int64_t(width) * 3 + 3) / 4 * 4;
}

int CeilHalf(int v) {
  return v / 2 + v % 2;
}

double FracOf(double v) {
  return v - std::trunc(v);
}

int ClampToInt(double v) {
  if (std::isnan(v)) return 0;
  return int(Round(std::clamp(v, -1.0e9, 1.0e9)));
}

/// Whether any of n values is `noData` or NaN.
bool HasNoDataCell(const float* values, int n, float noData) {
  int i = 0;
#ifdef __SSE2__
  const __m128 nd = _mm_set1_ps(noData);
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(values + i);
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(v, nd), _mm_cmpunord_ps(v, v))) != 0) return true;
  }
#endif
  for (; i < n; ++i)
    if (values[i] == noData || std::isnan(values[i])) return true;
  return false;
}

/// memcpy and MakeRowNonBlack in one pass over the row: bytes move sixteen
/// at a time, and the pixels of a group of sixteen with a zero byte are
/// looked at one by one (the same groups MakeRowNonBlack looks at).
void CopyRowNonBlack(const std::uint8_t* src, std::uint8_t* out, int byteCount) {
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 48 <= byteCount; i += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 32), c);
    const __m128i zeros = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
                                       _mm_cmpeq_epi8(c, zero));
    if (_mm_movemask_epi8(zeros) == 0) continue;
    for (int k = i; k < i + 48; k += 3)
      if ((out[k] | out[k + 1] | out[k + 2]) == 0) out[k] = out[k + 1] = out[k + 2] = 1;
  }
#endif
  for (; i + 2 < byteCount; i += 3) {
    const bool black = (src[i] | src[i + 1] | src[i + 2]) == 0;
    out[i] = black ? 1 : src[i];
    out[i + 1] = black ? 1 : src[i + 1];
    out[i + 2] = black ? 1 : src[i + 2];
  }
}

/// The source window of a strip cut to the rows and columns read: the
/// first column and the column count; false when it holds no source pixel.
bool ClampStripWindow(double x0, double& x1, double y0, double& y1, int readWidth, int readHeight,
                      int& first, int& columns) {
  if (x1 - x0 > readWidth) x1 = x0 + readWidth;
  if (y1 - y0 > readHeight) y1 = y0 + readHeight;
  if (x1 <= x0 || y1 <= y0) return false;
  first = int(std::trunc(std::fabs(x0)));
  columns = int(std::trunc(x1)) - int(std::trunc(x0)) + 1;
  columns = std::min(columns, readWidth - first);
  return columns > 0;
}

/// One strip of a drawing: source rows (fractional) and destination rows.
struct TStrip {
  double SrcTop = 0, SrcBottom = 0;
  int DestTop = 0, DestBottom = 0;
};

} // namespace

// ---- strip arithmetic ------------------------------------------------------------------------

int GisComputeStripCount(int destWidth, int destHeight, int srcWidth, int srcHeight) {
  const std::int64_t d = std::int64_t(destWidth) * 3 + 4;
  const std::int64_t s = std::int64_t(srcWidth) * 3 + 4;
  std::int64_t r = srcHeight, h = destHeight;
  // one strip per source row, but never more strips than destination rows:
  // each destination row is then a strip of its own, as it was with more
  // strips than rows (those strips beyond one a row held no row at all)
  if (d + s > kStripBytes) return std::max(1, std::min(srcHeight, destHeight));
  int count = 1;
  while ((d * h + s > kStripBytes || r > 800) && count < 16 && h > 1) {
    r = r / 2 + r % 2;
    h = h / 2 + h % 2;
    count *= 2;
  }
  return count;
}

void GisStripRows(int count, int index, int top, int bottom, int& outTop, int& outBottom) {
  int lo = 0, hi = count - 1, n = count;
  while (n > 1) {
    const int g = CeilHalf(bottom - top);
    const int mid = lo + n / 2;
    if (index < mid) {
      bottom = top + g;
      hi = mid - 1;
    } else {
      top = bottom - g;
      lo = mid;
    }
    n = hi - lo + 1;
  }
  outTop = top;
  outBottom = bottom;
}

// ---- per-row helpers ---------------------------------------------------------------------------

void TGIS_LayerPixel::MakeRowNonBlack(std::uint8_t* row, int byteCount) const {
  // One test per pixel (a black pixel is rare), skipped sixteen pixels at a
  // time where none of their bytes is zero.
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 48 <= byteCount; i += 48) {
    const std::uint8_t* p = row + i;
    const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i b =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), zero);
    const __m128i c =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), zero);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), c)) == 0) continue;
    for (int k = i; k < i + 48; k += 3)
      if ((row[k] | row[k + 1] | row[k + 2]) == 0) row[k] = row[k + 1] = row[k + 2] = 1;
  }
#endif
  for (; i + 2 < byteCount; i += 3)
    if ((row[i] | row[i + 1] | row[i + 2]) == 0) row[i] = row[i + 1] = row[i + 2] = 1;
}

// ---- TGIS_PixelPick ---------------------------------------------------------------------------

void TGIS_PixelPick::Plan(double phase, int width, double span, int srcPixels) {
  if (planned_ && phase == phase_ && span == span_ && srcPixels == srcPixels_ &&
      columns_.size() == std::size_t(std::max(width, 0)))
    return;
  planned_ = true;
  phase_ = phase;
  span_ = span;
  srcPixels_ = srcPixels;
  columns_.resize(std::size_t(std::max(width, 0)));
  const double e = width / span;
  double a = phase;
  int j = 0;
  std::int64_t steps = 0;
  for (int i = 0; i < width; ++steps) {
    if (a >= 1) {
      columns_[std::size_t(i++)] = j;
      a -= 1;
    } else {
      // the columns passed over far from any output pixel in groups
      if (const double k = FarSteps(a, e); k > 0)
        j = int(std::min<double>(double(j) + k, std::max(srcPixels - 1, j)));
      if (j < srcPixels - 1) ++j;
      a += e;
    }
  }
  CountSteps(steps);
  identity_ = true;
  for (std::size_t i = 0; i < columns_.size() && identity_; ++i)
    identity_ = columns_[i] == int(i);
  // A group's sixteenth byte lands on the next output pixel, which is
  // written after it; its sixteen source bytes lie inside the row.
  const std::size_t n = columns_.size();
  const std::size_t groups = n > 0 ? (n - 1) / 5 : 0;
  groupFrom_.assign(groups, -1);
  groupOrder_.resize(groups);
  shuffledGroups_ = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const int* c = columns_.data() + 5 * g;
    if (c[4] - c[0] > 4 || 3 * std::int64_t(c[0]) + 16 > 3 * std::int64_t(srcPixels)) continue;
    ++shuffledGroups_;
    groupFrom_[g] = 3 * c[0];
    std::array<std::uint8_t, 16>& order = groupOrder_[g];
    for (int k = 0; k < 5; ++k)
      for (int b = 0; b < 3; ++b)
        order[std::size_t(3 * k + b)] = std::uint8_t(3 * (c[k] - c[0]) + b);
    order[15] = 0x80;
  }
}

void TGIS_PixelPick::CopyPixels(const std::uint8_t* src, std::uint8_t* out, std::size_t from) const {
  // Each pixel moves as four bytes (the fourth is the next pixel's first,
  // written over by that pixel) while both the source pixel and the output
  // pixel have one after them (the picks never decrease).
  const std::size_t n = columns_.size();
  std::size_t i = from;
  out += 3 * from;
  for (; i + 1 < n && columns_[i] < srcPixels_ - 1; ++i, out += 3) {
    std::uint32_t v;
    std::memcpy(&v, src + 3 * std::size_t(columns_[i]), 4);
    std::memcpy(out, &v, 4);
  }
  for (; i < n; ++i, out += 3)
    std::memcpy(out, src + 3 * std::size_t(columns_[i]), 3);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) std::size_t TGIS_PixelPick::CopyShuffled(const std::uint8_t* src,
                                                                         std::uint8_t* out) const {
  for (std::size_t g = 0; g < groupFrom_.size(); ++g, out += 15) {
    const int from = groupFrom_[g];
    if (from >= 0) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + from));
      const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groupOrder_[g].data()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(in, order));
    } else {
      // a pixel follows the group, and its source pixel is not before
      // this one's: four bytes move where the source has them
      for (std::size_t k = 5 * g; k < 5 * g + 5; ++k) {
        std::uint8_t* o = out + 3 * (k - 5 * g);
        const std::uint8_t* p = src + 3 * std::size_t(columns_[k]);
        if (columns_[k] < srcPixels_ - 1) {
          std::uint32_t v;
          std::memcpy(&v, p, 4);
          std::memcpy(o, &v, 4);
        } else {
          std::memcpy(o, p, 3);
        }
      }
    }
  }
  return 5 * groupFrom_.size();
}

bool TGIS_PixelPick::ShufflesAvailable() {
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
}
#else
std::size_t TGIS_PixelPick::CopyShuffled(const std::uint8_t*, std::uint8_t*) const {
  return 0;
}

bool TGIS_PixelPick::ShufflesAvailable() {
  return false;
}
#endif

void TGIS_PixelPick::Copy(const std::uint8_t* src, std::uint8_t* out, bool shuffles) const {
  if (columns_.empty()) return;
  if (identity_) {
    std::memcpy(out, src, columns_.size() * 3);
    return;
  }
  const std::size_t done =
      shuffles && shuffledGroups_ > 0 && ShufflesAvailable() ? CopyShuffled(src, out) : 0;
  CopyPixels(src, out, done);
}

// ---- scaling a row ----------------------------------------------------------------------------

void TGIS_LayerPixel::ScaleLine(const std::uint8_t* src, std::uint8_t* out, double phase, int width,
                                double span, int srcPixels) const {
  if (srcPixels <= 0) return;
  const int b0 = bandIndex_[0], b1 = bandIndex_[1], b2 = bandIndex_[2];
  if (bitsPerPixel_ != 1) {
    TGIS_PixelPick pick;
    pick.Plan(phase, width, span, srcPixels);
    CopyPicked(src, out, pick);
    return;
  }
  const double e = width / span;
  double a = phase;
  int j = 0;
  // For 1-bit sources an output pixel is the AND of the source pixels passed
  // since the previous output pixel and its own; a source pixel already
  // written out is not taken in again when it is left behind.
  std::uint8_t acc[3] = {255, 255, 255};
  bool written = false; // source pixel j has gone into an output pixel
  for (int i = 0; i < width;) {
    if (a >= 1) {
      const std::uint8_t* p = src + 3 * j;
      std::uint8_t* o = out + 3 * i;
      o[0] = std::uint8_t(acc[0] & p[b0]);
      o[1] = std::uint8_t(acc[1] & p[b1]);
      o[2] = std::uint8_t(acc[2] & p[b2]);
      acc[0] = acc[1] = acc[2] = 255;
      written = true;
      ++i;
      a -= 1;
    } else {
      if (!written) {
        const std::uint8_t* p = src + 3 * j;
        acc[0] &= p[b0];
        acc[1] &= p[b1];
        acc[2] &= p[b2];
      }
      if (j < srcPixels - 1) {
        ++j;
        written = false;
      }
      a += e;
    }
  }
}

void TGIS_LayerPixel::CopyPicked(const std::uint8_t* src, std::uint8_t* out,
                                 const TGIS_PixelPick& pick) const {
  const int b0 = bandIndex_[0], b1 = bandIndex_[1], b2 = bandIndex_[2];
  if (b0 == 0 && b1 == 1 && b2 == 2) {
    pick.Copy(src, out);
    return;
  }
  for (const int j : pick.Columns()) {
    const std::uint8_t* p = src + 3 * j;
    out[0] = p[b0];
    out[1] = p[b1];
    out[2] = p[b2];
    out += 3;
  }
}

void TGIS_LayerPixel::PutPieces(const std::uint8_t* src, std::uint8_t* out,
                                const std::vector<int>& at) const {
  const int b0 = bandIndex_[0], b1 = bandIndex_[1], b2 = bandIndex_[2];
  for (const int j : at) {
    const std::uint8_t* p = src + 3 * std::size_t(j);
    out[0] = p[b0];
    out[1] = p[b1];
    out[2] = p[b2];
    out += 3;
  }
}

void GisSetRowPieceGap(int columns) {
  pieceGap = std::max(columns, 0);
}

int TGIS_LayerPixel::RowPieceGap() const {
  return pieceGap;
}

std::int64_t GisRasterPaintSteps() {
  return paintSteps.load(std::memory_order_relaxed);
}

bool TGIS_LayerPixel::StripHasPixels(double x0, double y0, double x1, double y1) const {
  int first = 0, columns = 0;
  return ClampStripWindow(x0, x1, y0, y1, readWidth_, readHeight_, first, columns);
}

void TGIS_LayerPixel::FillStrip(const TStripRows& rows, double x0, double y0, double x1, double y1,
                                int w, int h) {
  int first = 0, columns = 0;
  if (!ClampStripWindow(x0, x1, y0, y1, readWidth_, readHeight_, first, columns)) return;
  const double sx = w / (x1 - x0), sy = h / (y1 - y0);
  // the first source pixel covers sx x (1 - fraction) output pixels (a
  // further +1 here would widen it by one and shift the rest right)
  const double r = sx > 1 ? sx * (1 - FracOf(x0)) : 1;
  double q = sy > 1 ? sy * (1 - FracOf(y0)) : 1;
  int srcRow = int(std::trunc(std::min(std::fabs(y0), std::fabs(y1))));
  const int end = std::min(h, rows.End);
  // Rows the layer holds (or reads) whole are used where they are; others
  // are read into `row`, cleared before each read.
  const bool peek = !isGrid_ && bitsPerPixel_ != 1 && lineReader_ == &TGIS_LayerPixel::ReadLine;
  std::vector<std::uint8_t> row;
  const std::uint8_t* src = nullptr;
  int loaded = -1;
  int got = 0;
  TGIS_PixelPick& pick = stripPick_;
  int pickedFor = 0;
  const bool nonBlack = !isGrid_ && bitsPerPixel_ > 8;
  const bool nonBlackAfter = w < columns;
  bool nonBlackOnOutput = nonBlack && nonBlackAfter;
  // the output row written last: a following output row of the same source
  // row is the same (every step after the read is a function of the row)
  const std::uint8_t* previous = nullptr;
  // Grid rows whose values the layer holds are coloured on the output:
  // only the cells drawn.
  const bool gridPeek = isGrid_ && isGridSource_ && bitsPerPixel_ != 1;
  const float* values = nullptr;
  bool noDataTested = false;
  // A row far wider than its output is read in pieces around the columns
  // the output takes, so that a drawing costs what it shows, not what the
  // row holds. Grid sources colour (and mark no-data in) every cell they
  // read, and 1-bit rows combine every pixel they pass: both read whole.
  const int gap = RowPieceGap();
  const bool piecewise = gap > 0 && bitsPerPixel_ != 1 && !(isGrid_ && isGridSource_) &&
                         std::int64_t(columns) > std::int64_t(w) * gap;
  std::vector<std::array<int, 3>> pieces; // first column, columns, first pixel in `row`
  std::vector<int> pieceAt;               // each output pixel's pixel in `row`
  int piecePixels = 0;
  bool readInPieces = false;
  if (piecewise) {
    pick.Plan(r, w, x1 - x0, columns);
    pickedFor = columns;
    pieceAt.resize(std::size_t(w));
    for (int i = 0; i < w; ++i) {
      const int c = pick.Columns()[std::size_t(i)];
      if (pieces.empty() || c - (pieces.back()[0] + pieces.back()[1] - 1) > gap) {
        pieces.push_back({c, 1, piecePixels});
        ++piecePixels;
      } else if (c >= pieces.back()[0] + pieces.back()[1]) {
        piecePixels += c - (pieces.back()[0] + pieces.back()[1]) + 1;
        pieces.back()[1] = c - pieces.back()[0] + 1;
      }
      pieceAt[std::size_t(i)] = pieces.back()[2] + c - pieces.back()[0];
    }
  }
  // reads the pieces of source row `rr` into `row`; false when a read came
  // short (the row is then read whole, as it would be otherwise)
  auto readPieces = [&](int rr) {
    row.assign(std::size_t(piecePixels) * 3 + 4, 0);
    for (const auto& [c, n, at] : pieces)
      if (CallLineReader(row.data() + 3 * std::size_t(at), rr, n * 3, (first + c) * 3) < n * 3)
        return false;
    return true;
  };
  std::int64_t steps = 0;
  const auto countSteps = ScopeExit([&] { CountSteps(steps); });
  for (int out = 0; out < end; ++steps) {
    if (q < 1) {
      // the rows passed over far from any output row in groups (rows past
      // the last read as the last: none is passed beyond it)
      if (const double k = FarSteps(q, sy); k > 0)
        srcRow = int(std::min<double>(double(srcRow) + k, std::max(readHeight_, srcRow)));
      ++srcRow;
      q += sy;
      continue;
    }
    if (out < rows.First) {
      // a row not written: nothing read for it
      q -= 1;
      ++out;
      continue;
    }
    const int rr = std::min(srcRow, readHeight_ - 1);
    std::uint8_t* dib = rows.Base + rows.Stride * (out - rows.First);
    if (rr == loaded && previous != nullptr) {
      std::memcpy(dib, previous, std::size_t(w) * 3);
      q -= 1;
      ++out;
      continue;
    }
    if (rr != loaded) {
      int peeked = 0;
      readInPieces = false;
      src = peek && !piecewise ? PeekLine(rr, columns * 3, first * 3, peeked) : nullptr;
      values = gridPeek ? PeekGridValues(rr, first, columns, peeked, noDataTested) : nullptr;
      if (values != nullptr && peeked > 0) {
        got = peeked;
        // as colouring the whole row would: a no-data cell read makes the
        // layer transparent, drawn or not
        if (noDataTested && !hasTransparency_ && HasNoDataCell(values, got, noDataValue_))
          hasTransparency_ = true;
      } else if (src != nullptr && peeked >= 3) {
        values = nullptr;
        got = peeked / 3;
        // a row held by the layer is not changed: black is replaced on the
        // output (scaling copies whole pixels, so the result is the same)
        nonBlackOnOutput = nonBlack;
      } else if (piecewise && readPieces(rr)) {
        values = nullptr;
        got = columns;
        if (isGrid_) ColorizeGridLine(row.data(), piecePixels * 3);
        nonBlackOnOutput = nonBlack && nonBlackAfter;
        src = row.data();
        readInPieces = true;
      } else {
        values = nullptr;
        if (row.size() != std::size_t(columns) * 3 + 4)
          row.assign(std::size_t(columns) * 3 + 4, 0);
        else
          std::memset(row.data(), 0, row.size());
        got = CallLineReader(row.data(), rr, columns * 3, first * 3) / 3;
        if (isGrid_) {
          if (!isGridSource_) ColorizeGridLine(row.data(), got * 3);
        } else if (nonBlack && !nonBlackAfter) {
          MakeRowNonBlack(row.data(), got * 3);
        }
        nonBlackOnOutput = nonBlack && nonBlackAfter;
        src = row.data();
      }
      loaded = rr;
      previous = nullptr;
    }
    if (bitsPerPixel_ == 1) {
      ScaleLine(src, dib, r, w, x1 - x0, std::max(got, 1));
    } else {
      // the columns picked depend on the row's length only: found once
      if (std::max(got, 1) != pickedFor) {
        pickedFor = std::max(got, 1);
        pick.Plan(r, w, x1 - x0, pickedFor);
      }
      if (readInPieces) {
        PutPieces(src, dib, pieceAt);
        if (nonBlackOnOutput) MakeRowNonBlack(dib, w * 3);
      } else if (values != nullptr) {
        PutGridPixels(dib, values, pick.Columns().data(), w, noDataTested);
      } else if (nonBlackOnOutput && pick.Identity() && bandIndex_[0] == 0 && bandIndex_[1] == 1 &&
                 bandIndex_[2] == 2) {
        // the row as it stands: copied and made non-black in one pass
        CopyRowNonBlack(src, dib, w * 3);
      } else {
        CopyPicked(src, dib, pick);
        if (nonBlackOnOutput) MakeRowNonBlack(dib, w * 3);
      }
    }
    ApplyPipeline(dib, w * 3);
    previous = dib;
    q -= 1;
    ++out;
  }
}

void TGIS_LayerPixel::BlitStrip(const std::uint8_t* bits, int x, int y, int w, int h,
                                std::int64_t size) {
  TGIS_GDI* gdi = viewer_->GetGDI();
  info_.Info.bmiHeader.biSize = 40;
  info_.Info.bmiHeader.biWidth = w;
  info_.Info.bmiHeader.biHeight = h;
  info_.Info.bmiHeader.biPlanes = 1;
  info_.Info.bmiHeader.biBitCount = 24;
  info_.Info.bmiHeader.biCompression = 0;
  info_.Info.bmiHeader.biSizeImage = DWORD(size);
  if (!hasTransparency_) {
    gdi->StretchDIBits(x, y, w, h, 0, 0, w, h, bits, &info_.Info, DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  const std::int64_t stride = RowBytes(w);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(size)), masked(bits, bits + size);
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      const std::int64_t at = stride * yy + 3 * xx;
      const bool t = IsTransparentPixel(bits + at);
      std::memset(mask.data() + at, t ? 255 : 0, 3);
      if (t) std::memset(masked.data() + at, 0, 3);
    }
  }
  gdi->StretchDIBits(x, y, w, h, 0, 0, w, h, mask.data(), &info_.Info, DIB_RGB_COLORS, SRCAND);
  gdi->StretchDIBits(x, y, w, h, 0, 0, w, h, masked.data(), &info_.Info, DIB_RGB_COLORS, SRCPAINT);
}

// ---- DrawRaster ------------------------------------------------------------------------------

bool TGIS_LayerPixel::StartDrawing(const TGIS_Extent& extent) {
  if (viewer_ == nullptr || viewer_->Zoom() <= 0) return false;
  SelectParamsSections("");
  if (activeSections_.empty()) return false;
  UseParamsSection(int(activeSections_.size()) - 1);
  if (!paramsSection_->Visible()) return false;
  Prepare();
  if (viewer_->IncrementalPainting() && !incrementalPaint_) return false;
  if (!GisIsExtentIntersecting(extent, extent_)) return false;
  WakeUp();
  return true;
}

bool TGIS_LayerPixel::DrawRaster(const TGIS_Extent& extent) {
  if (!StartDrawing(extent)) return false;
  const TGIS_Extent px = viewer_->ScreenToMapRect(TRect{-1, -1, 1, 1});
  const double dx = std::fabs(px.XMax - px.XMin), dy = std::fabs(px.YMax - px.YMin);
  TGIS_Extent wide =
      GisExtent(extent.XMin - dx, extent.YMin - dy, extent.XMax + dx, extent.YMax + dy);
  wide = GisExtentIntersection(wide, extent_);
  const TRect dest = viewer_->MapToScreenRect(wide);
  double c0 = (wide.XMin - extent_.XMin) / pixelSizeX_;
  double c1 = (wide.XMax - extent_.XMin) / pixelSizeX_;
  double r0 = (wide.YMax - extent_.YMax) / pixelSizeY_;
  double r1 = (wide.YMin - extent_.YMax) / pixelSizeY_;
  if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(r0) || !std::isfinite(r1))
    return false;
  const double s = GetOverviewScale(c1 - c0, dest.Right - dest.Left);
  if (s < 1) {
    c0 *= s, c1 *= s, r0 *= s, r1 *= s;
  }
  sourceWindow_ = TRect{ClampToInt(c0), ClampToInt(r0), ClampToInt(c1), ClampToInt(r1)};
  const int destW = dest.Right - dest.Left, destH = dest.Bottom - dest.Top;
  if (destW <= 0 || destH <= 0) return false;
  stripCount_ = GisComputeStripCount(destW, destH, sourceWindow_.Right - sourceWindow_.Left,
                                     sourceWindow_.Bottom - sourceWindow_.Top);
  const bool perRow =
      std::int64_t(destW) * 3 + 4 + std::int64_t(sourceWindow_.Right - sourceWindow_.Left) * 3 + 4 >
      kStripBytes;
  // The source rows of a strip follow from its destination rows: where a
  // halving met an odd row count, neighbouring strips overlap by one
  // destination row, and that row must show the same source row in both
  // (halving the source window separately would shift the lower strip by
  // a row).
  auto stripOf = [&](int i) {
    TStrip st;
    if (perRow) {
      // one strip per source row: the destination rows split evenly
      st.DestTop = dest.Top + int(std::int64_t(destH) * i / stripCount_);
      st.DestBottom = dest.Top + int(std::int64_t(destH) * (i + 1) / stripCount_);
    } else {
      GisStripRows(stripCount_, i, dest.Top, dest.Bottom, st.DestTop, st.DestBottom);
    }
    st.SrcTop = r0 + (r1 - r0) * (st.DestTop - dest.Top) / destH;
    st.SrcBottom = r0 + (r1 - r0) * (st.DestBottom - dest.Top) / destH;
    return st;
  };
  CountSteps(std::int64_t(stripCount_) * 3);
  int maxH = 0;
  for (int i = 0; i < (perRow ? stripCount_ : 1); ++i) {
    const TStrip st = stripOf(i);
    maxH = std::max(maxH, st.DestBottom - st.DestTop);
  }
  if (maxH <= 0) return false;
  // An opaque picture goes straight into the rows of a 24-bit target where
  // the blit of a strip would copy it there unchanged (SRCCOPY at its own
  // size, TGIS_GDI::PlainCopyTarget) with every column of `dest` inside the
  // target's clip rectangle; rows outside it are not written, as the blit
  // leaves them. Every strip must fill its rows (the blit of an empty one
  // shows the buffer as it stands), and a grid may turn transparent while
  // its strips are filled. The target is asked again for each strip, as
  // each blit finds it anew.
  auto plainTarget = [&](TSurface*& surface, TRect& clip) {
    TGIS_GDI* gdi = viewer_->GetGDI();
    return gdi != nullptr && gdi->PlainCopyTarget(surface, clip) && clip.Left <= dest.Left &&
           dest.Left + destW <= clip.Right;
  };
  TSurface* surface = nullptr;
  TRect clip{0, 0, 0, 0};
  bool direct = directStrips_ && !isGrid_ && !hasTransparency_ && plainTarget(surface, clip);
  for (int i = 0; i < stripCount_ && direct; ++i) {
    const TStrip st = stripOf(i);
    direct = st.DestBottom <= st.DestTop || StripHasPixels(c0, st.SrcTop, c1, st.SrcBottom);
  }
  drewDirect_ = direct;
  std::vector<std::uint8_t> buffer;
  // The strips of a picture without transparency paint every pixel of
  // `dest`: the background the viewer still owes there is not filled under
  // them. Rows that no strip reaches (an interrupted drawing, a failure)
  // are filled as the strips move on, or on the way out.
  const bool opaque = !isGrid_ && !hasTransparency_;
  TRect owed = viewer_->TakeOwedBackground(
      viewer_->GetGDI(), opaque ? TRect{dest.Left, dest.Top, dest.Left + destW, dest.Bottom}
                                : TRect{0, 0, 0, 0});
  auto fillOwed = ScopeExit([&] {
    if (owed.Bottom > owed.Top) viewer_->FillBackground(owed);
  });
  bool drawn = false;
  for (int i = 0; i < stripCount_; ++i) {
    if (viewer_->HourglassShake()) break;
    const TStrip st = stripOf(i);
    const int h = st.DestBottom - st.DestTop;
    if (h <= 0) continue;
    const std::int64_t size = RowBytes(destW) * h;
    const bool stripDirect = direct && plainTarget(surface, clip);
    if (!stripDirect) {
      drewDirect_ = false;
      if (buffer.empty()) buffer.resize(std::size_t(RowBytes(destW) * maxH));
    }
    if (stripDirect) {
      const int top = std::max(st.DestTop, int(clip.Top));
      const int bottom = std::min(st.DestBottom, int(clip.Bottom));
      if (bottom > top)
        FillStrip({surface->Row(top) + 3 * std::int64_t(dest.Left), surface->Stride(),
                   top - st.DestTop, bottom - st.DestTop},
                  c0, st.SrcTop, c1, st.SrcBottom, destW, h);
    } else {
      FillStrip({buffer.data() + RowBytes(destW) * (h - 1), -RowBytes(destW), 0, h}, c0, st.SrcTop,
                c1, st.SrcBottom, destW, h);
    }
    // rows above the strip (none after a strip drawn)
    if (st.DestTop > owed.Top && owed.Bottom > owed.Top)
      viewer_->FillBackground({owed.Left, owed.Top, owed.Right, std::min(st.DestTop, owed.Bottom)});
    if (stripDirect) {
      // the strip's rectangle inside the surface, as the blit reports it
      const int left = int(dest.Left);
      const TRect touched{std::max(left, 0), std::max(st.DestTop, 0),
                          std::min(left + destW, surface->Width()),
                          std::min(st.DestBottom, surface->Height())};
      if (touched.Right > touched.Left && touched.Bottom > touched.Top) surface->Changed(touched);
    } else {
      BlitStrip(buffer.data(), dest.Left, st.DestTop, destW, h, size);
    }
    owed.Top = std::max(owed.Top, st.DestBottom);
    drawn = true;
  }
  fillOwed.Run();
  return drawn;
}

// ---- DrawExtent ------------------------------------------------------------------------------

bool TGIS_LayerPixel::DrawExtent(const TGIS_Extent& extent, bool frame) {
  if (!StartDrawing(extent)) return false;
  if (viewer_->HourglassShake()) return false;
  TGIS_Extent tile = extent;
  double x0 = 0, y0 = 0, x1 = readWidth_, y1 = readHeight_;
  TGIS_Extent draw{0, 0, 0, 0};
  GetDrawExtent(draw);
  draw = GisExtentIntersection(draw, extent_);
  const double tw = extent.XMax - extent.XMin, th = extent.YMax - extent.YMin;
  if (tw <= 0 || th <= 0) return false;
  if (tile.XMin < draw.XMin) {
    x0 = (draw.XMin - extent.XMin) / tw * readWidth_;
    tile.XMin = draw.XMin;
  }
  if (tile.XMax > draw.XMax) {
    x1 = readWidth_ - (extent.XMax - draw.XMax) / tw * readWidth_;
    tile.XMax = draw.XMax;
  }
  if (tile.YMax > draw.YMax) {
    y0 = (extent.YMax - draw.YMax) / th * readHeight_;
    tile.YMax = draw.YMax;
  }
  if (tile.YMin < draw.YMin) {
    y1 = readHeight_ - (draw.YMin - extent.YMin) / th * readHeight_;
    tile.YMin = draw.YMin;
  }
  sourceWindow_ = TRect{ClampToInt(x0), ClampToInt(y0), ClampToInt(x1), ClampToInt(y1)};
  const TRect dest = viewer_->MapToScreenRect(tile);
  const int w = dest.Right - dest.Left, h = dest.Bottom - dest.Top;
  if (w <= 0 || h <= 0 || x1 <= x0 || y1 <= y0) return false;
  const std::int64_t size = RowBytes(w) * h;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  FillStrip({buffer.data() + RowBytes(w) * (h - 1), -RowBytes(w), 0, h}, x0, y0, x1, y1, w, h);
  viewer_->SettleBackground();
  BlitStrip(buffer.data(), dest.Left, dest.Top, w, h, size);
  if (frame) {
    TGIS_GDI* gdi = viewer_->GetGDI();
    gdi->Brush()->SetStyle(GIS_BRUSH_SOLID);
    gdi->Brush()->SetColor(0xFFFF00);
    gdi->FrameRect(TRect{dest.Left, dest.Top, dest.Right + 1, dest.Bottom + 1});
  }
  return true;
}
