// DIB sections, DIB read-back, masks, monochrome conversions and palettes.
#include "GraphicsTestUtil.h"

namespace {

// Checks bitmap behaviour against Win32 rules. It covers DIB sections written both through a DC
// and through their bits pointer, 24-bit fills and 24-to-32-bit copies that must touch only their
// own bytes, and 8-bit sections that keep palette indices. It also covers GetDIBits conversions,
// monochrome conversions steered by text and background colours, MaskBlt, and palette lookup and
// deletion. Info builds a bare header from width, height and depth, where a negative height asks
// for top-down rows. TMemDc selects a bitmap into a new memory DC and owns both, restoring the old
// object before deleting them.
BITMAPINFO Info(int w, int h, int bpp) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biBitCount = WORD(bpp);
  return info;
}

/// A memory DC with a bitmap selected; frees both.
struct TMemDc {
  // Member order matters: dc is declared before old, so the DC already exists when SelectObject
  // runs in the initialiser list.
  explicit TMemDc(HBITMAP b) : dc(CreateCompatibleDC(nullptr)), bmp(b), old(SelectObject(dc, b)) {}
  // The old object goes back first so bmp is no longer selected, since GDI refuses to delete a
  // bitmap still selected into a DC.
  ~TMemDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
};

TEST(DibSection, MemoryFollowsTheRowOrderOfTheHeader) {
  // Height 3 gives a bottom-up section and -3 a top-down one, so the same top-line pixel must land
  // in the last or the first row of memory.
  for (int height : {3, -3}) {
    BITMAPINFO info = Info(2, height, 32);
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(bits, nullptr);
    TMemDc mem(h);
    SetPixel(mem.dc, 1, 0, RGB(1, 2, 3)); // top line
    const auto* b = static_cast<const std::uint8_t*>(bits);
    // Two 32-bit pixels make 8 bytes per row; bottom-up with 3 rows, the top line is the third
    // stored row at offset 16, while top-down it is at 0.
    std::size_t topRow = height > 0 ? 2 * 8 : 0; // 8 bytes per row
    // Pixel 1 starts 4 bytes into the row and is stored blue, green, red, so red 1 sits at +2 and
    // blue 3 at +0.
    EXPECT_EQ(b[topRow + 4 + 2], 1) << "height " << height;
    EXPECT_EQ(b[topRow + 4 + 0], 3) << "height " << height;
    // and writes through the pointer show in the DC
    static_cast<std::uint8_t*>(bits)[topRow + 2] = 200;
    // Byte topRow+2 is the red of pixel (0,0); the rest of that pixel is still zero from the new
    // section, so the DC must read RGB(200,0,0).
    EXPECT_EQ(GetPixel(mem.dc, 0, 0), RGB(200, 0, 0));
  }
}

TEST(DibSection, SolidFillsAndCopiesOfTwentyFourBitRowsTouchExactlyTheirPixels) {
  // Runs shorter than, equal to and across the 16-pixel blocks a row is
  // filled in, at odd starts; the bytes around each run stay as they were.
  constexpr int kWidth = 80;
  // Start 0, 1 and 5 vary the alignment, and n covers one pixel, one short of a block, a block,
  // one over, and multi-block runs; start 5 with n 75 ends exactly at the row's last pixel.
  for (int start : {0, 1, 5}) {
    for (int n : {1, 15, 16, 17, 33, 47, 75}) {
      // Height -1 gives one top-down row of 240 bytes, a multiple of 4, so the checked range holds
      // no padding.
      BITMAPINFO info = Info(kWidth, -1, 24);
      void* bits = nullptr;
      HBITMAP h = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(h, nullptr);
      TMemDc mem(h);
      auto* b = static_cast<std::uint8_t*>(bits);
      // Neighbouring bytes always differ in this pattern, so a stray write just outside the run
      // shows.
      for (int i = 0; i < kWidth * 3; ++i)
        b[i] = std::uint8_t(i * 7 + 1);
      HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
      RECT r{start, 0, start + n, 1};
      FillRect(mem.dc, &r, brush);
      DeleteObject(brush);
      for (int i = 0; i < kWidth * 3; ++i) {
        const int x = i / 3;
        // Inside the run, each pixel's bytes read blue 30, green 20, red 10 in memory order; for
        // example, byte 4 is pixel 1's green, 20.
        const std::uint8_t want =
            x >= start && x < start + n ? std::uint8_t(i % 3 == 0 ? 30 : i % 3 == 1 ? 20 : 10)
                                        : std::uint8_t(i * 7 + 1);
        ASSERT_EQ(b[i], want) << "start " << start << " n " << n << " byte " << i;
      }
    }
  }
  // A 1:1 copy of 24-bit rows into 32-bit ones keeps each target's fourth byte.
  for (int n : {1, 2, 7, 17, 64}) {
    // Negative heights make both sections top-down with two rows, so row 0 is first in memory for
    // the index arithmetic below.
    BITMAPINFO in = Info(n, -2, 24), out = Info(n, -2, 32);
    void* inBits = nullptr;
    void* outBits = nullptr;
    HBITMAP hi = CreateDIBSection(nullptr, &in, DIB_RGB_COLORS, &inBits, nullptr, 0);
    HBITMAP ho = CreateDIBSection(nullptr, &out, DIB_RGB_COLORS, &outBits, nullptr, 0);
    ASSERT_NE(hi, nullptr);
    ASSERT_NE(ho, nullptr);
    TMemDc src(hi), dst(ho);
    // 24-bit rows are padded to 4 bytes: n 1 gives 3 rounded to 4, and n 7 gives 21 rounded to 24;
    // 32-bit rows need no padding.
    const int inStride = (n * 3 + 3) & ~3;
    auto* s = static_cast<std::uint8_t*>(inBits);
    auto* d = static_cast<std::uint8_t*>(outBits);
    for (int i = 0; i < inStride * 2; ++i)
      s[i] = std::uint8_t(i * 13 + 5);
    for (int i = 0; i < n * 4 * 2; ++i)
      d[i] = std::uint8_t(i * 3 + 2);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, n, 2, src.dc, 0, 0, SRCCOPY));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < n; ++x)
        for (int c = 0; c < 4; ++c) {
          const int o = (y * n + x) * 4 + c;
          const std::uint8_t want =
              c < 3 ? std::uint8_t((y * inStride + x * 3 + c) * 13 + 5) : std::uint8_t(o * 3 + 2);
          ASSERT_EQ(d[o], want) << "n " << n << " x " << x << " y " << y << " byte " << c;
        }
  }
}

TEST(DibSection, EightBitSectionKeepsIndicesAfterDrawing) {
  BITMAPINFO info = Info(4, 2, 8);
  // Only three table entries are declared, so GetDIBColorTable must report 3 even when asked for
  // 4.
  info.bmiHeader.biClrUsed = 3;
  info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
  // RGBQUAD lists blue, green, red, so {0, 0, 255} is pure red.
  info.bmiColors[1] = RGBQUAD{0, 0, 255, 0}; // red
  info.bmiColors[2] = RGBQUAD{255, 255, 255, 0};
  void* bits = nullptr;
  // Height 2 makes the memory bottom-up, 4 one-byte pixels per row with no padding, 8 bytes in
  // all.
  TMemDc mem(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  RECT all{0, 0, 4, 2};
  HBRUSH red = CreateSolidBrush(RGB(250, 10, 10)); // nearest entry: 1
  FillRect(mem.dc, &all, red);
  DeleteObject(red);
  const auto* b = static_cast<const std::uint8_t*>(bits);
  // Bytes 0 and 7 are the first and last of the 8 pixels: both hold palette index 1, not colour
  // values.
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[7], 1);
  RGBQUAD table[4];
  EXPECT_EQ(GetDIBColorTable(mem.dc, 0, 4, table), 3u);
  EXPECT_EQ(table[1].rgbRed, 255);
}

TEST(DibSection, GetDIBitsConvertsToTheRequestedLayout) {
  TTestCanvas screen(1, 1);
  // The bitmap takes its format from the canvas DC, and GetDIBits reports that format as 32 bits
  // per pixel.
  TMemDc mem(CreateCompatibleBitmap(screen.dc, 3, 2));
  SetPixel(mem.dc, 0, 0, RGB(10, 20, 30));
  SetPixel(mem.dc, 2, 1, RGB(40, 50, 60));
  BITMAPINFO info{};
  // With null bits and a zeroed header, the call only fills in the header and returns the line
  // count.
  EXPECT_EQ(GetDIBits(mem.dc, mem.bmp, 0, 2, nullptr, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.bmiHeader.biWidth, 3);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  // At 24 bits a 3-pixel row is 9 bytes padded to 12, hence 2*12 bytes; the 0xEE fill shows which
  // bytes get written.
  info.bmiHeader.biBitCount = 24;
  std::vector<std::uint8_t> rows(2 * 12, 0xEE);
  EXPECT_EQ(GetDIBits(mem.dc, mem.bmp, 0, 2, rows.data(), &info, DIB_RGB_COLORS), 2);
  // bottom-up: the first row is the bottom line
  EXPECT_EQ(rows[6 + 2], 40);
  // Pixel (0,0) is on the top line, so it is stored second at offset 12, with red 10 at +2.
  EXPECT_EQ(rows[12 + 2], 10);
  EXPECT_EQ(rows[9], 0); // padding zeroed
}

// Colour to mono turns pixels equal to the source DC's background colour into 1 and all others
// into 0; mono to colour maps them back through the destination's text and background colours.
TEST(MonoBlits, ColourToMonoByBackgroundAndMonoToColourByTextAndBackground) {
  TTestCanvas colour(3, 1, RGB(0, 0, 255));
  SetPixel(colour.dc, 1, 0, RGB(0, 255, 0));
  SetBkColor(colour.dc, RGB(0, 255, 0));
  // One plane of one bit with no initial bits makes a monochrome bitmap.
  TMemDc mono(CreateBitmap(3, 1, 1, 1, nullptr));
  BitBlt(mono.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono.dc, 0, 0), 0u);
  EXPECT_EQ(GetPixel(mono.dc, 1, 0), 0xFFFFFFu); // the background colour became 1
  TTestCanvas back(3, 1);
  SetTextColor(back.dc, RGB(255, 0, 0));
  SetBkColor(back.dc, RGB(0, 0, 255));
  BitBlt(back.dc, 0, 0, 3, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(back.At(0, 0), RGB(255, 0, 0)); // 0 bits: text colour
  EXPECT_EQ(back.At(1, 0), RGB(0, 0, 255)); // 1 bits: background colour
}

TEST(MonoBlits, CreateBitmapReadsRowsPaddedToSixteenBits) {
  // Each 3-pixel row uses 2 bytes, with the leftmost pixel in the high bit: row 0 sets only pixel
  // 0 and row 1 only pixel 1.
  const std::uint8_t bits[] = {0x80, 0x00, 0x40, 0x00}; // 3 wide, 2 high
  TMemDc mono(CreateBitmap(3, 2, 1, 1, bits));
  // A set bit reads back white and a clear bit black.
  EXPECT_EQ(GetPixel(mono.dc, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(mono.dc, 1, 0), 0u);
  EXPECT_EQ(GetPixel(mono.dc, 1, 1), 0xFFFFFFu);
}

TEST(MonoBlits, MaskBltKeepsTheDestinationWhereTheMaskIsOne) {
  const std::uint8_t maskBits[] = {0x40, 0x00}; // 0 1 0
  HBITMAP mask = CreateBitmap(3, 1, 1, 1, maskBits);
  TTestCanvas src(3, 1, RGB(9, 9, 9)), dst(3, 1, RGB(200, 0, 0));
  // MAKEROP4 applies its first code where the mask is 1 and its second where it is 0; 0x00AA0029
  // leaves the destination as it is, and SRCCOPY copies the source.
  ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, mask, 0, 0, MAKEROP4(0x00AA0029, SRCCOPY)));
  EXPECT_EQ(dst.At(0, 0), RGB(9, 9, 9));
  EXPECT_EQ(dst.At(1, 0), RGB(200, 0, 0));
  EXPECT_EQ(dst.At(2, 0), RGB(9, 9, 9));
  // The mask is not held by a TMemDc, so it is deleted here by hand.
  DeleteObject(mask);
}

// The stock palette has 20 entries, with light grey at 7 and white at 19; the halftone palette has
// 256.
TEST(Palettes, DefaultHalftoneAndNearestEntry) {
  PALETTEENTRY e[20];
  EXPECT_EQ(GetPaletteEntries(GetStockObject(DEFAULT_PALETTE), 0, 20, e), 20u);
  EXPECT_EQ(RGB(e[7].peRed, e[7].peGreen, e[7].peBlue), 0xC0C0C0u);
  EXPECT_EQ(RGB(e[19].peRed, e[19].peGreen, e[19].peBlue), 0xFFFFFFu);
  HPALETTE half = CreateHalftonePalette(nullptr);
  // A null buffer with count 0 only asks for the number of entries.
  EXPECT_EQ(GetPaletteEntries(half, 0, 0, nullptr), 256u);
  DeleteObject(half);
  LOGPALETTE lp;
  lp.palNumEntries = 3;
  lp.palPalEntry[0] = {0, 0, 0, PC_NOCOLLAPSE};
  lp.palPalEntry[1] = {100, 100, 100, 0};
  lp.palPalEntry[2] = {100, 100, 100, 0};
  HPALETTE p = CreatePalette(&lp);
  EXPECT_EQ(GetNearestPaletteIndex(p, RGB(90, 90, 90)), 1u); // lowest index on ties
  EXPECT_EQ(GetNearestPaletteIndex(p, RGB(10, 0, 0)), 0u);
  TTestCanvas c(1, 1);
  HPALETTE old = SelectPalette(c.dc, p, FALSE);
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  // A palette still selected into a DC cannot be deleted; once the old one is selected back,
  // deletion succeeds.
  EXPECT_FALSE(DeleteObject(p));
  SelectPalette(c.dc, old, FALSE);
  EXPECT_TRUE(DeleteObject(p));
}

} // namespace
