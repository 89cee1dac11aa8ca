// Drawing a decoded picture (opaque, with a key colour, or blended by its
// alpha), its transparency kind, its logical palette and pixel access.
#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/png/PngInternal.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiGuards.h"

using namespace png;

// Draws a decoded picture and gives per-pixel access to its header chunk's buffers.
// TransparencyKind sorts the picture into three kinds, and Draw uses it to pick a drawing path: 0
// stretches the bitmap as it is, 1 draws with one transparent key colour, 2 blends per-pixel alpha
// over what the destination already shows. Key drawing relies on the header's KeyMask, which marks
// the pixels whose file samples equal the tRNS key; MarkWrittenKey keeps that mask in step when
// WritePixel changes a pixel. Palette builds a GDI palette from the header's colour table, keeps
// it in palette_ for later calls, and DropPalette releases it.
int TPngPicture::TransparencyKind() const {
  const TChunkIHDR& header = HeaderChunk();
  const auto* trns = chunkList_.ItemFromClass<TChunktRNS>();
  switch (header.ColorType) {
  case 0:
  case 2: return trns != nullptr ? 1 : 0;
  case 3:
    if (trns == nullptr) return 0;
    return trns->OneKey ? 1 : 2;
  case 4:
  case 6: return 2;
  default: return 0;
  }
}

COLORREF TPngPicture::TransparentKeyColor() const {
  const auto* trns = chunkList_.ItemFromClass<TChunktRNS>();
  return trns != nullptr ? trns->KeyColor() : 0;
}

// HasHeader is checked first because TransparencyKind reads the header chunk.
bool TPngPicture::Transparent() const {
  return HasHeader() && TransparencyKind() != 0;
}

// Nothing is drawn without a canvas, a header or an image buffer. The plain path stretches the
// whole image to rect and puts the earlier stretch mode back afterwards.
void TPngPicture::Draw(TCanvas* canvas, const TRect& rect) {
  if (Empty() || canvas == nullptr || !HasHeader()) return;
  TChunkIHDR& header = HeaderChunk();
  if (header.ImageData() == nullptr) return;
  HDC dc = canvas->Handle();
  switch (TransparencyKind()) {
  case 1: DrawWithKeyColor(dc, rect, TransparentKeyColor()); break;
  case 2: DrawBlended(dc, rect); break;
  default: {
    const int mode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top, 0, 0,
                  int(header.Width), int(header.Height), header.ImageData(), &header.BitmapInfo(),
                  DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, mode);
    break;
  }
  }
}

namespace {

inline std::uint32_t Bgr(COLORREF c) {
  return std::uint32_t(GetBValue(c)) | std::uint32_t(GetGValue(c)) << 8 |
         std::uint32_t(GetRValue(c)) << 16;
}

} // namespace

// True when some pixel that the mask does not mark still reads back as the key colour; the scan
// stops at the first such pixel. A mask whose size is not width × height, such as an empty one,
// gives false, and the image is then drawn directly.
bool TPngPicture::KeyColorShared(COLORREF key) const {
  const TChunkIHDR& h = HeaderChunk();
  if (h.KeyMask.size() != std::size_t(h.Width) * std::size_t(h.Height)) return false;
  for (std::uint32_t y = 0; y < h.Height; ++y)
    for (std::uint32_t x = 0; x < h.Width; ++x)
      if (h.KeyMask[std::size_t(y) * h.Width + x] == 0 && ReadPixel(int(x), int(y)) == key)
        return true;
  return false;
}

void TPngPicture::DrawWithKeyColor(HDC dc, const TRect& rect, COLORREF key) {
  TChunkIHDR& header = HeaderChunk();
  TPngBitmapInfo info = header.BitmapInfo();
  const std::uint8_t* bits = header.ImageData();
  // Pixels whose file sample differs from the key may show the key's colour
  // after the gamma table: then the picture is drawn from a 24-bit copy in
  // which only the key's pixels carry a colour no other pixel has.
  std::vector<std::uint8_t> copy;
  // The copy keeps 24-bit rows padded to a multiple of 4 bytes, so a width of 5 gives 15 bytes
  // rounded to 16. Image row y goes to copy row h - 1 - y.
  if (KeyColorShared(key)) {
    const std::uint32_t w = header.Width, h = header.Height;
    const std::size_t rowBytes = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    std::vector<bool> used;
    try {
      // One flag for each of the 2^24 colours, set for every colour that appears in the picture.
      used.assign(std::size_t(1) << 24, false);
      copy.assign(rowBytes * h, 0);
    } catch (const std::bad_alloc&) {
      Fail<EPNGOutMemory>(PngTexts::OutMemory);
    }
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t* out = copy.data() + std::size_t(h - 1 - y) * rowBytes;
      for (std::uint32_t x = 0; x < w; ++x, out += 3) {
        const COLORREF c = ReadPixel(int(x), int(y));
        used[Bgr(c)] = true;
        out[0] = GetBValue(c), out[1] = GetGValue(c), out[2] = GetRValue(c);
      }
    }
    // Takes the lowest colour no pixel uses as the new key. If every colour is taken, decoding
    // fails with the out-of-memory error.
    std::uint32_t free = 0;
    while (free < (1u << 24) && used[free]) ++free; // w × h < 2^24 leaves one
    if (free == (1u << 24)) Fail<EPNGOutMemory>(PngTexts::OutMemory);
    key = RGB(int((free >> 16) & 0xFF), int((free >> 8) & 0xFF), int(free & 0xFF));
    // Only the pixels the mask marks get the new key colour, so TransparentBlt leaves out exactly
    // those pixels.
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t* out = copy.data() + std::size_t(h - 1 - y) * rowBytes;
      for (std::uint32_t x = 0; x < w; ++x, out += 3)
        if (header.KeyMask[std::size_t(y) * w + x] != 0)
          out[0] = GetBValue(key), out[1] = GetGValue(key), out[2] = GetRValue(key);
    }
    // The copy is plain 24-bit data, so the bitmap info drops its colour table.
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biClrUsed = 0;
    bits = copy.data();
  }
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP source = CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS);
  auto cleanup = ScopeExit([&] {
    if (memory != nullptr) DeleteDC(memory);
    if (source != nullptr) DeleteObject(source);
  });
  if (memory == nullptr || source == nullptr) Fail<EPNGOutMemory>(PngTexts::OutMemory);
  const HGDIOBJ old = SelectObject(memory, source);
  // the key colour's pixels leave the destination as it was
  const int mode = SetStretchBltMode(dc, COLORONCOLOR);
  TransparentBlt(dc, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top, memory,
                 0, 0, int(header.Width), int(header.Height), key);
  SetStretchBltMode(dc, mode);
  SelectObject(memory, old);
}

// The edges are sorted first, so a reversed rect still draws, and a zero-sized one draws nothing.
// The destination area is copied into a 32-bit work bitmap, the picture is blended over it, and
// the result is copied back.
void TPngPicture::DrawBlended(HDC dc, const TRect& rect) {
  int left = std::min(rect.Left, rect.Right), right = std::max(rect.Left, rect.Right);
  int top = std::min(rect.Top, rect.Bottom), bottom = std::max(rect.Top, rect.Bottom);
  const int w = right - left, h = bottom - top;
  if (w == 0 || h == 0) return;
  TChunkIHDR& header = HeaderChunk();
  const std::uint32_t width = header.Width, height = header.Height;
  const bool scaled = std::uint32_t(w) != width || std::uint32_t(h) != height;
  const double sx = scaled ? double(w) / double(width) : 1.0;
  const double sy = scaled ? double(h) / double(height) : 1.0;
  std::unique_ptr<TBitmap> work;
  std::vector<std::uint32_t> columns;
  try {
    work = std::make_unique<TBitmap>(w, h, pf32bit);
    columns.resize(std::size_t(w));
  } catch (const std::bad_alloc&) {
    Fail<EPNGOutMemory>(PngTexts::OutMemory);
  }
  // Nearest-neighbour scaling, clamped to the last column. For example, a width of 100 drawn 50
  // wide gives sx = 0.5, so column c reads source column 2c and column 49 reads 98.
  for (int c = 0; c < w; ++c)
    columns[std::size_t(c)] =
        std::min(width - 1, scaled ? std::uint32_t(double(c) / sx) : std::uint32_t(c));
  HDC workDc = work->Canvas()->Handle();
  BitBlt(workDc, 0, 0, w, h, dc, left, top, SRCCOPY);
  const std::uint8_t* alphaPlane = header.ImageAlpha();
  const auto* trns = chunkList_.ItemFromClass<TChunktRNS>();
  const auto* plte = chunkList_.ItemFromClass<TChunkPLTE>();
  const int bits = header.BufferBits();
  // Adding 255 and shifting by 8 stands in for dividing by 255 and keeps both ends exact. With a =
  // 0, d = 255 gives (65025 + 255) >> 8 = 255; with a = 255, x = 200 gives 51255 >> 8 = 200.
  auto blend = [](std::uint8_t* d, int b, int g, int r, int a) {
    d[0] = std::uint8_t((b * a + (255 - a) * d[0] + 255) >> 8);
    d[1] = std::uint8_t((g * a + (255 - a) * d[1] + 255) >> 8);
    d[2] = std::uint8_t((r * a + (255 - a) * d[2] + 255) >> 8);
  };
  for (int r = 0; r < h; ++r) {
    const std::uint32_t sr = std::min(height - 1, scaled ? std::uint32_t(double(r) / sy)
                                                         : std::uint32_t(r));
    const std::uint8_t* in = header.ImageRow(sr);
    const std::uint8_t* alpha = alphaPlane != nullptr ? alphaPlane + std::size_t(sr) * width
                                                      : nullptr;
    std::uint8_t* out = work->ScanLine(r);
    for (int c = 0; c < w; ++c, out += 4) {
      const std::uint32_t s = columns[std::size_t(c)];
      // Fully transparent pixels leave the destination untouched, and fully opaque ones are copied
      // without blending. Palette pixels are blended only when both PLTE and tRNS exist; any other
      // colour type leaves the destination as it was.
      if (header.ColorType == 6) {
        const int a = alpha[s];
        if (a == 0) continue;
        const std::uint8_t* p = in + 3 * std::size_t(s);
        if (a == 255) {
          out[0] = p[0], out[1] = p[1], out[2] = p[2];
        } else {
          blend(out, p[0], p[1], p[2], a);
        }
      } else if (header.ColorType == 4) {
        const int v = in[s]; // the raw grey sample
        blend(out, v, v, v, alpha[s]);
      } else if (header.ColorType == 3 && plte != nullptr && trns != nullptr) {
        // the source column decides both the byte and the bits of the index
        const unsigned index = SampleAt(in, s, bits);
        // The low byte of a palette entry is blue and bits 16 to 23 are red, the same order
        // ReadPixel uses.
        const std::uint32_t e = plte->Entry(index);
        blend(out, int(e & 0xFF), int((e >> 8) & 0xFF), int((e >> 16) & 0xFF),
              trns->AlphaTable[index]);
      }
    }
  }
  BitBlt(dc, left, top, w, h, workDc, 0, 0, SRCCOPY);
}

// Only grey and palette pictures get a palette, with 256 entries taken from the header's colour
// table. It is built on the first call and kept after that; other colour types just return
// whatever palette_ holds.
HPALETTE TPngPicture::Palette() const {
  const TChunkIHDR& header = HeaderChunk();
  if ((header.ColorType == 0 || header.ColorType == 3) && palette_ == nullptr) {
    LOGPALETTE lp;
    lp.palVersion = 0x300;
    lp.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
      const RGBQUAD& q = header.BitmapInfo().bmiColors[i];
      lp.palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    palette_ = CreatePalette(&lp);
  }
  return palette_;
}

// Clearing the handle makes the next Palette call build a new palette.
void TPngPicture::DropPalette() const {
  if (palette_ != nullptr) DeleteObject(palette_);
  palette_ = nullptr;
}

namespace {

bool Inside(const TChunkIHDR& h, int x, int y) {
  // The sign checks come before the unsigned casts, so negative coordinates cannot wrap into
  // range.
  return x >= 0 && y >= 0 && std::uint32_t(x) < h.Width && std::uint32_t(y) < h.Height;
}

/// Types whose buffer holds indices into the colour table (grey + alpha
/// keeps its grey there).
bool Indexed(const TChunkIHDR& h) {
  return h.ColorType == 0 || h.ColorType == 3 || h.ColorType == 4;
}

} // namespace

// Out-of-range coordinates or a missing buffer give 0. Palette pictures look the sample up in
// PLTE, grey ones in the colour table, and all other types read a B,G,R triple.
COLORREF TPngPicture::ReadPixel(int x, int y) const {
  TChunkIHDR& h = HeaderChunk();
  if (!Inside(h, x, y) || h.ImageData() == nullptr) return 0;
  const std::uint8_t* row = h.ImageRow(std::uint32_t(y));
  if (Indexed(h)) {
    // The sample width is capped at 8 bits.
    const int b = std::min(h.BufferBits(), 8);
    const unsigned s = SampleAt(row, std::uint32_t(x), b);
    if (h.ColorType == 3) {
      const auto* plte = chunkList_.ItemFromClass<TChunkPLTE>();
      if (plte == nullptr) Fail<EPngError>(PngTexts::NoSuchPaletteEntry);
      const std::uint32_t e = plte->Entry(s);
      return RGB(int((e >> 16) & 0xFF), int((e >> 8) & 0xFF), int(e & 0xFF));
    }
    const RGBQUAD& q = h.BitmapInfo().bmiColors[s];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  const std::uint8_t* p = row + 3 * std::size_t(x);
  return RGB(p[2], p[1], p[0]);
}

void TPngPicture::WritePixel(int x, int y, COLORREF color) {
  TChunkIHDR& h = HeaderChunk();
  if (!Inside(h, x, y) || h.ImageData() == nullptr) return;
  std::uint8_t* row = h.ImageRow(std::uint32_t(y));
  if (Indexed(h)) {
    const int b = std::min(h.BufferBits(), 8);
    // Only the entries a sample can name are searched: 1 << b of them, and for palette pictures no
    // more than PLTE holds. For example, 4 bits with a 10-entry PLTE gives 10.
    int entries = 1 << b;
    if (h.ColorType == 3) {
      const auto* plte = chunkList_.ItemFromClass<TChunkPLTE>();
      entries = std::min(entries, plte != nullptr ? plte->Count : 0);
    }
    if (entries <= 0) return;
    // the nearest of the entries the pixel can name, the lowest on ties
    int index = 0;
    long best = -1;
    for (int i = 0; i < entries; ++i) {
      const RGBQUAD& q = h.BitmapInfo().bmiColors[i];
      const long dr = long(q.rgbRed) - GetRValue(color), dg = long(q.rgbGreen) - GetGValue(color),
                 db = long(q.rgbBlue) - GetBValue(color);
      const long d = dr * dr + dg * dg + db * db;
      // A strict less-than keeps the lowest index when two entries are equally near.
      if (best < 0 || d < best) {
        best = d;
        index = i;
      }
    }
    SetSampleAt(row, std::uint32_t(x), b, unsigned(index));
    MarkWrittenKey(x, y);
    return;
  }
  std::uint8_t* p = row + 3 * std::size_t(x);
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
  MarkWrittenKey(x, y);
}

// Does nothing when there is no mask. Otherwise a written pixel is marked as key only when its
// colour, read back, equals the key colour, so key drawing treats it like decoded key pixels.
void TPngPicture::MarkWrittenKey(int x, int y) {
  // a written pixel has no file sample: its colour decides
  TChunkIHDR& h = HeaderChunk();
  if (h.KeyMask.empty()) return;
  h.KeyMask[std::size_t(y) * h.Width + std::size_t(x)] =
      ReadPixel(x, y) == TransparentKeyColor() ? 1 : 0;
}
