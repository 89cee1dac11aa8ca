/*
 * AllocatePixelMemory and FreePixelMemory must be given the same byte count. Blocks of 4 MiB and
 * more are aligned to 2 MiB pages and, once freed, kept in a small shared pool for reuse at the
 * same padded size. TDibData stores rows at 32, 24, 16, 8, 4 or 1 bits per pixel, with a palette
 * for the indexed depths. Where Direct() is false, Bits() hands out a 32-bit B, G, R shadow;
 * Changed marks it dirty, and Flush writes it back and drops it, which most methods touching
 * stored rows call first.
 */
#include "platform/graphics/Dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>

namespace {

RGBQUAD Quad(COLORREF c) {
  RGBQUAD q;
  q.rgbRed = GetRValue(c);
  q.rgbGreen = GetGValue(c);
  q.rgbBlue = GetBValue(c);
  return q;
}

COLORREF QuadColor(const RGBQUAD& q) {
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

std::vector<RGBQUAD> SixteenColourPalette() {
  static const COLORREF colours[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                       0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                       0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  std::vector<RGBQUAD> p;
  for (COLORREF c : colours)
    p.push_back(Quad(c));
  return p;
}

// Blocks from this size on are aligned to and padded to whole huge pages.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeBlock = 2 * kHugePage;

std::size_t HugeRounded(std::size_t bytes) {
  // Rounds up to whole 2 MiB pages, e.g. 5,000,000 bytes become 3 pages, 6,291,456 bytes.
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Large blocks freed lately are kept for the next picture of the same
// padded size: a picture drawn, decoded or rendered again and again (a
// capture, a layer opened anew) then writes into memory already mapped
// instead of taking a page fault on each page it touches first. A few
// blocks and a bounded number of bytes are kept; the oldest go first. A
// block that kPoolIdleTakes large allocations in a row passed over is let
// go, and an allocation that fails empties the pool and tries again.
constexpr std::size_t kPoolBlocks = 4;
constexpr std::size_t kPoolBytes = std::size_t(192) << 20;
constexpr int kPoolIdleTakes = 8;

class TPixelPool {
public:
  // Only a block of exactly the rounded size is reused, the first one found. Every block still
  // kept then counts one more pass whether or not a match was found, and a block whose count
  // reaches kPoolIdleTakes is freed outside the lock, e.g. on the eighth Take that skips it.
  void* Take(std::size_t rounded) {
    void* found = nullptr;
    std::vector<void*> freed;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
        if (it->bytes == rounded) {
          found = it->memory;
          held_ -= rounded;
          blocks_.erase(it);
          break;
        }
      for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (++it->passedOver < kPoolIdleTakes) {
          ++it;
          continue;
        }
        freed.push_back(it->memory);
        held_ -= it->bytes;
        it = blocks_.erase(it);
      }
    }
    for (void* old : freed)
      std::free(old);
    return found;
  }
  /// Keeps the block (the pool then owns it); false when it is too large.
  bool Keep(void* p, std::size_t rounded) {
    // A block over 192 MiB is never kept; the caller frees it.
    if (rounded > kPoolBytes) return false;
    std::vector<void*> freed;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      blocks_.push_back(TBlock{p, rounded, 0});
      held_ += rounded;
      // Eviction starts at the front, with the oldest block. The new block sits at the back and is
      // at most kPoolBytes, so its own arrival never evicts it.
      while (blocks_.size() > kPoolBlocks || held_ > kPoolBytes) {
        freed.push_back(blocks_.front().memory);
        held_ -= blocks_.front().bytes;
        blocks_.erase(blocks_.begin());
      }
    }
    for (void* old : freed)
      std::free(old);
    return true;
  }
  /// Frees every kept block; false when there was none.
  bool Empty() {
    std::vector<TBlock> freed;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      freed.swap(blocks_);
      held_ = 0;
    }
    for (const TBlock& b : freed)
      std::free(b.memory);
    return !freed.empty();
  }

private:
  struct TBlock {
    void* memory;
    std::size_t bytes;
    int passedOver;
  };
  std::mutex lock_;
  std::vector<TBlock> blocks_;
  std::size_t held_ = 0;
};

// Never destroyed: pictures in static objects may be freed after it would be.
TPixelPool& PixelPool() {
  static TPixelPool* pool = new TPixelPool;
  return *pool;
}

void* AllocateHugeAligned(std::size_t rounded) {
  // aligned_alloc gets a whole number of 2 MiB pages, since it requires a multiple of the
  // alignment. A failure is retried once, and only if emptying the pool released something.
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr && PixelPool().Empty()) p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, rounded, MADV_HUGEPAGE); // a hint: without it, ordinary pages
#endif
  return p;
}

} // namespace

void* AllocatePixelMemory(std::size_t bytes) {
  // The path is chosen by byte count, so FreePixelMemory must receive the same count to release
  // the block the way it was allocated.
  if (bytes >= kHugeBlock) {
    const std::size_t rounded = HugeRounded(bytes);
    if (void* kept = PixelPool().Take(rounded)) return kept;
    return AllocateHugeAligned(rounded);
  }
  try {
    return ::operator new(bytes);
  } catch (const std::bad_alloc&) {
    // A failure with an empty pool rethrows at once; otherwise the pool is emptied and the
    // allocation is tried once more, which may throw in turn.
    if (!PixelPool().Empty()) throw;
  }
  return ::operator new(bytes);
}

void FreePixelMemory(void* p, std::size_t bytes) noexcept {
  if (bytes < kHugeBlock) {
    ::operator delete(p);
    return;
  }
  bool kept = false;
  // Keep can throw while growing its list; the exception is caught to keep this function noexcept,
  // and the block is freed instead.
  try {
    kept = PixelPool().Keep(p, HugeRounded(bytes));
  } catch (...) {
  }
  if (!kept) std::free(p);
}

std::vector<RGBQUAD> GreyRampPalette(int entries) {
  std::vector<RGBQUAD> p(entries);
  for (int i = 0; i < entries; ++i) {
    // Spreads grey evenly from 0 to 255: 256 entries give v = i and 16 entries give steps of 17,
    // while one entry gives black and zero entries an empty palette.
    int v = entries > 1 ? i * 255 / (entries - 1) : 0;
    p[i] = Quad(RGB(v, v, v));
  }
  return p;
}

std::vector<RGBQUAD> BlackWhitePalette() {
  return {Quad(0), Quad(0xFFFFFF)};
}

TDibData::TDibData(int width, int height, int bitsPerPixel) {
  bpp_ = bitsPerPixel;
  if (bpp_ == 1)
    palette_ = BlackWhitePalette();
  else if (bpp_ == 4)
    palette_ = SixteenColourPalette();
  else if (bpp_ == 8)
    palette_ = GreyRampPalette(256);
  Resize(width, height);
}

std::int64_t TDibData::Stride() const {
  // When Direct() is false, callers get the shadow, whose rows are width × 4 bytes stored top
  // down; stored bottom-up rows give a negative stride.
  if (!Direct()) return std::int64_t(width_) * 4;
  return bottomUp_ ? -rowBytes_ : rowBytes_;
}

void TDibData::SetBottomUp(bool bottomUp) {
  if (bottomUp == bottomUp_) return;
  // Flushing first makes pending shadow edits part of the rows that get flipped; row y moves to
  // row height - 1 - y.
  Flush();
  TDibBytes flipped(bits_.size());
  for (int y = 0; y < height_; ++y)
    std::memcpy(flipped.data() + std::size_t(height_ - 1 - y) * std::size_t(rowBytes_),
                bits_.data() + std::size_t(y) * std::size_t(rowBytes_), std::size_t(rowBytes_));
  bits_ = std::move(flipped);
  bottomUp_ = bottomUp;
}

std::uint8_t* TDibData::Bits() {
  if (width_ <= 0 || height_ <= 0) return nullptr;
  if (Direct()) return RowPtr(0);
  if (shadow_.empty()) MakeShadow();
  return shadow_.data();
}

// The rectangle is ignored: the whole shadow is marked dirty, and with MapBackAfterDrawing set it
// is written back and dropped at once.
void TDibData::Changed(const TRect&) {
  if (Direct()) return;
  shadowDirty_ = true;
  if (MapBackAfterDrawing) Flush();
}

void TDibData::MakeShadow() const {
  shadow_.assign(std::size_t(width_) * height_ * 4, 0);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = RowPtr(y);
    std::uint8_t* out = shadow_.data() + std::size_t(y) * width_ * 4;
    for (int x = 0; x < width_; ++x) {
      COLORREF c = StoredColor(row, x);
      out[4 * x] = GetBValue(c);
      out[4 * x + 1] = GetGValue(c);
      out[4 * x + 2] = GetRValue(c);
    }
  }
  shadowDirty_ = false;
}

void TDibData::Flush() const {
  // Without a shadow nothing happens. A clean shadow is dropped without writing; a dirty one is
  // converted back pixel by pixel, through the palette for indexed depths.
  if (shadow_.empty()) return;
  if (shadowDirty_) {
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* row = RowPtr(y);
      const std::uint8_t* in = shadow_.data() + std::size_t(y) * width_ * 4;
      for (int x = 0; x < width_; ++x)
        StoreColor(row, x, RGB(in[4 * x + 2], in[4 * x + 1], in[4 * x]));
    }
  }
  shadow_.clear();
  shadow_.shrink_to_fit();
  shadowDirty_ = false;
}

std::uint8_t* TDibData::StoredRow(int y) {
  Flush();
  return RowPtr(y);
}

const std::uint8_t* TDibData::StoredRow(int y) const {
  Flush();
  return RowPtr(y);
}

TDibBytes& TDibData::StoredBits() {
  Flush();
  return bits_;
}

COLORREF TDibData::StoredColor(const std::uint8_t* row, int x) const {
  switch (bpp_) {
  case 32:
  case 24: {
    const std::uint8_t* p = row + x * (bpp_ / 8);
    return RGB(p[2], p[1], p[0]);
  }
  case 16: {
    // 16-bit pixels are little-endian 5-5-5 with the top bit ignored. Each 5-bit value is widened
    // by repeating its high bits, so 31 gives 255 and 16 gives 132.
    unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
    int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return RGB((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
  }
  default: {
    int index;
    // 4-bit rows keep the even pixel in the high nibble, and 1-bit rows hold the leftmost pixel in
    // the top bit. An index past the end of the palette reads as black.
    if (bpp_ == 8)
      index = row[x];
    else if (bpp_ == 4)
      index = (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    else
      index = (row[x / 8] >> (7 - (x & 7))) & 1;
    return index < int(palette_.size()) ? QuadColor(palette_[index]) : 0;
  }
  }
}

void TDibData::StoreColor(std::uint8_t* row, int x, COLORREF c) const {
  switch (bpp_) {
  case 32:
  case 24: {
    std::uint8_t* p = row + x * (bpp_ / 8);
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
    return;
  }
  case 16: {
    // Writing drops the low three bits of each channel, so 200 stored and read back gives 206.
    unsigned v = ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
    row[2 * x] = std::uint8_t(v);
    row[2 * x + 1] = std::uint8_t(v >> 8);
    return;
  }
  default: {
    int index = NearestIndex(c);
    if (bpp_ == 8)
      row[x] = std::uint8_t(index);
    else if (bpp_ == 4) {
      std::uint8_t& b = row[x / 2];
      b = (x & 1) ? std::uint8_t((b & 0xF0) | index) : std::uint8_t((b & 0x0F) | (index << 4));
    } else {
      std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
      row[x / 8] = index ? (row[x / 8] | mask) : (row[x / 8] & ~mask);
    }
  }
  }
}

// Picks the nearest entry by squared RGB distance: ties keep the lower index, an exact match stops
// the search, and an empty palette gives 0.
int TDibData::NearestIndex(COLORREF c) const {
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < int(palette_.size()); ++i) {
    long dr = long(palette_[i].rgbRed) - GetRValue(c);
    long dg = long(palette_[i].rgbGreen) - GetGValue(c);
    long db = long(palette_[i].rgbBlue) - GetBValue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

COLORREF TDibData::PixelColor(int x, int y) const {
  // An existing shadow may hold unflushed edits, so it is read instead of the stored row; nothing
  // is flushed here.
  if (!shadow_.empty()) {
    const std::uint8_t* p = shadow_.data() + (std::size_t(y) * width_ + x) * 4;
    return RGB(p[2], p[1], p[0]);
  }
  return StoredColor(RowPtr(y), x);
}

void TDibData::SetPixelColor(int x, int y, COLORREF c) {
  StoreColor(StoredRow(y), x, c);
}

void TDibData::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  Flush();
  std::int64_t newRow = DibRowBytes(width, bpp_);
  TDibBytes bits(std::size_t(newRow * height), 0);
  int keepRows = std::min(height, height_);
  std::int64_t keepBytes = std::min(newRow, rowBytes_);
  // The condition means width != width_. The bytes kept per row are those covering the narrower
  // width, e.g. at 8 bits going from width 10 to 6 keeps 6 bytes, and at 1 bit going from 10 to 3
  // keeps 1 byte.
  if (width < width_ || width > width_)
    keepBytes = std::min(keepBytes, (std::int64_t(std::min(width, width_)) * bpp_ + 7) / 8);
  if (keepBytes > 0)
    for (int y = 0; y < keepRows; ++y)
      std::memcpy(bits.data() + (bottomUp_ ? height - 1 - y : y) * newRow, RowPtr(y),
                  std::size_t(keepBytes));
  bits_ = std::move(bits);
  width_ = width;
  height_ = height;
  rowBytes_ = newRow;
}

void TDibData::ResizeForOverwrite(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  Flush();
  rowBytes_ = DibRowBytes(width, bpp_);
  bits_ = TDibBytes(); // the old pixels go first: no two pictures at once
  bits_.resize(std::size_t(rowBytes_ * height));
  width_ = width;
  height_ = height;
}

void TDibData::SetBitsPerPixel(int bpp) {
  if (bpp == bpp_) return;
  Flush();
  TDibData old = *this;
  bpp_ = bpp;
  // A 4-bit target keeps a palette of 16 entries. An 8-bit target keeps the palette it had when
  // coming from an indexed depth that had one; otherwise a default palette is set. Above 8 bits
  // there is no palette. Any palette longer than 2^bpp is then cut, and each pixel is converted
  // through its colour to the nearest new entry.
  if (bpp == 1)
    palette_ = BlackWhitePalette();
  else if (bpp == 4 && palette_.size() != 16)
    palette_ = SixteenColourPalette();
  else if (bpp == 8 && (old.bpp_ > 8 || palette_.empty()))
    palette_ = GreyRampPalette(256);
  else if (bpp > 8)
    palette_.clear();
  if (bpp <= 8 && int(palette_.size()) > (1 << bpp)) palette_.resize(std::size_t(1) << bpp);
  rowBytes_ = DibRowBytes(width_, bpp_);
  bits_.assign(std::size_t(rowBytes_ * height_), 0);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* src = old.RowPtr(y);
    std::uint8_t* dst = RowPtr(y);
    for (int x = 0; x < width_; ++x)
      StoreColor(dst, x, old.StoredColor(src, x));
  }
}

void TDibData::SetPalette(const std::vector<RGBQUAD>& palette) {
  // Flush first maps a dirty shadow onto the old palette; the stored indices are then read through
  // the new one.
  Flush();
  palette_ = palette;
}

// Compares colours, not bytes, so pictures of different depths match when every pixel has the same
// colour.
bool TDibData::SameImage(const TDibData& other) const {
  if (width_ != other.width_ || height_ != other.height_) return false;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (PixelColor(x, y) != other.PixelColor(x, y)) return false;
  return true;
}
