// The bitmap layer: rows of every served depth against ImageMagick, header
// forms written by the test, damaged and unsupported files, drawing.
#include <cstring>
#include <set>

#include "platform/rtl/Strings.h"
#include "gis/core/GisResource.h"
#include "gis/raster/GisLayerBMP.h"
#include "tests/gis/raster/RasterTestSupport.h"
#include "tests/support/Oracles.h"

namespace {

/// ImageMagick's R,G,B rows (top row first) as B,G,R.
std::vector<std::uint8_t> RgbToBgr(const std::string& rgb) {
  // The output keeps the input's size, and each whole triple is reversed: "abc" becomes c,b,a. One
  // or two trailing bytes that make no full triple stay zero.
  std::vector<std::uint8_t> out(rgb.size());
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out[i] = std::uint8_t(rgb[i + 2]);
    out[i + 1] = std::uint8_t(rgb[i + 1]);
    out[i + 2] = std::uint8_t(rgb[i]);
  }
  return out;
}

// Writes little-endian, as BMP headers store numbers: 0x00FF0000 at 54 puts 00 00 FF 00 into bytes
// 54..57.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}

/// A BMP written byte by byte: 24- or 32-bit BI_RGB (or bit fields), bottom-up
/// or top-down, from B,G,R pixels given top row first.
std::string MakeBmp(int w, int h, int bits, bool topDown, const std::vector<std::uint8_t>& bgr,
                    std::uint32_t compression = 0) {
  // Each stored row is padded to a multiple of four bytes. For w=33 at 24 bits that is
  // (792+31)/32=25 words, or 100 bytes for 99 bytes of pixels; for w=9 it is 28 bytes for 27.
  const int line = ((w * bits + 31) / 32) * 4;
  // Bit fields (compression 3) put three 4-byte masks after the 14-byte file header and the
  // 40-byte info header, so pixels start at 66 instead of 54.
  const int masks = compression == 3 ? 12 : 0;
  const int off = 54 + masks;
  std::string s(std::size_t(off + line * h), '\0');
  s[0] = 'B', s[1] = 'M';
  Put32(s, 2, std::uint32_t(s.size()));
  Put32(s, 10, std::uint32_t(off));
  Put32(s, 14, 40);
  Put32(s, 18, std::uint32_t(w));
  // A negative height marks top-down rows; the cast stores its two's complement.
  Put32(s, 22, std::uint32_t(topDown ? -h : h));
  Put16(s, 26, 1);
  Put16(s, 28, std::uint16_t(bits));
  Put32(s, 30, compression);
  if (masks) {
    // Masks in red, green, blue order over little-endian pixels whose bytes are B,G,R. These are
    // the only masks the damage test does not refuse.
    Put32(s, 54, 0x00FF0000);
    Put32(s, 58, 0x0000FF00);
    Put32(s, 62, 0x000000FF);
  }
  for (int y = 0; y < h; ++y) {
    const int stored = topDown ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      // Pixels take 3 or 4 bytes. Only the three colour bytes are copied; at 32 bits the fourth
      // gets a fixed filler, which the expected 3-byte pixels must not show.
      const std::size_t at = std::size_t(off + stored * line + x * (bits / 8));
      std::memcpy(&s[at], &bgr[std::size_t(3 * (y * w + x))], 3);
      if (bits == 32) s[at + 3] = char(0x7F);
    }
  }
  return s;
}

std::vector<std::uint8_t> Pixels(int w, int h) {
  auto photo = MakePhoto(w, h, 11);
  return RowsOf(*photo);
}

// If Open throws, the unique_ptr destroys the layer and the exception reaches the caller; the
// damage test catches it there.
std::unique_ptr<TGIS_LayerBMP> OpenBmp(const std::string& path) {
  auto layer = std::make_unique<TGIS_LayerBMP>();
  layer->SetPath(path);
  layer->Open();
  return layer;
}

} // namespace

TEST(LayerBMP, RowsOfEveryDepthEqualImageMagick) {
  SK_REQUIRE_TOOL("convert", "imagemagick");
  TTempFolder dir;
  struct Row {
    std::string options; // ImageMagick's operators, then the output format
    std::string format;
    int bits;
  };
  const Row rows[] = {
      {"-monochrome", "BMP3:", 1},
      {"-colors 16 -type Palette", "BMP3:", 4},
      {"-colors 200 -type Palette", "BMP3:", 8},
      {"-type TrueColor", "BMP3:", 24},
      {"-monochrome", "BMP:", 1},
      {"-colors 16 -type Palette", "BMP:", 4},
      {"-colors 200 -type Palette", "BMP:", 8},
      {"-type TrueColor", "BMP:", 24},
      {"-alpha on", "BMP:", 32},
  };
  // These widths give rows whose pixel bytes are not a multiple of four. At 24 bits they are 3,
  // 21, 27 and 99 bytes, so every padding length is read.
  const int widths[] = {1, 7, 9, 33};
  auto variant = [&](int w, std::size_t k) { return dir.File("t" + IntToStr(w) + "-" + IntToStr(int(k)) + ".bmp"); };
  // ImageMagick starts twice, not once a file: every variant of every width
  // written by one command (each from a clone of its source, settings kept
  // inside the parentheses), then every variant's pixels read by another.
  std::string write = "convert -respect-parentheses";
  std::string read = "convert";
  for (int w : widths) {
    auto photo = MakePhoto(w, 5, std::uint32_t(w));
    const std::string src = dir.File("src" + IntToStr(w) + ".bmp");
    photo->SaveToFile(src);
    // -compress None keeps the palette variants out of RLE, which the layer refuses.
    write += " '" + src + "' -compress None";
    for (std::size_t k = 0; k < std::size(rows); ++k) {
      // Parentheses are escaped for the shell. +clone works on a copy of the source, and +delete
      // drops that copy once written, so the next variant starts from the source again.
      write += " \\( +clone " + rows[k].options + " -write " + rows[k].format + "'" + variant(w, k) + "' +delete \\)";
      // Each variant is read back as raw 8-bit R,G,B, top row first, into <variant>.rgb.
      read += " '" + variant(w, k) + "' -depth 8 -write 'rgb:" + variant(w, k) + ".rgb' +delete";
    }
    // This drops the width's source, so the next width's variants clone their own picture.
    write += " +delete";
  }
  // The trailing xc:black written to null: gives convert the final output argument it needs
  // without producing a file.
  RunTool(write + " xc:black null:");
  RunTool(read + " xc:black null:");
  std::set<int> seen;
  for (int w : widths) {
    for (std::size_t k = 0; k < std::size(rows); ++k) {
      const Row& r = rows[k];
      SCOPED_TRACE(r.options + " " + r.format + " width " + IntToStr(w));
      const std::string path = variant(w, k);
      const std::string bytes = ReadFile(path);
      ASSERT_GT(bytes.size(), 54u);
      // ImageMagick picks the smallest depth for the colours a narrow picture has
      const int fileBits = std::uint8_t(bytes[28]);
      EXPECT_LE(fileBits, r.bits);
      seen.insert(fileBits);
      std::unique_ptr<TGIS_LayerBMP> layer;
      ASSERT_NO_THROW(layer = OpenBmp(path))
          << "biSize " << int(std::uint8_t(bytes[14])) << " compression " << int(bytes[30]);
      EXPECT_EQ(layer->BitsPerPixel(), fileBits);
      EXPECT_EQ(layer->InfoText(), "Windows Bitmap (BMP)\r\n" + IntToStr(w) + " x 5; " +
                                       IntToStr(fileBits) + " bit");
      std::vector<std::uint8_t> expected = RgbToBgr(ReadFile(path + ".rgb"));
      ASSERT_EQ(expected.size(), std::size_t(w * 5 * 3));
      // Pure black in the palette depths is adjusted the way the layer draws palette entries; the
      // 8-bit test below shows entry 0 read as 1,1,1.
      if (r.bits <= 8) NonBlack(expected); // palette entries never are pure black
      EXPECT_EQ(LayerRows(*layer), expected);
    }
  }
  // ImageMagick may shrink the depth, so every served depth must still turn up once across all
  // widths.
  EXPECT_EQ(seen, (std::set<int>{1, 4, 8, 24, 32}));
}

TEST(LayerBMP, PartialRowsAtOddOffsetsAndTheDeliveredCount) {
  TTempFolder dir;
  const int w = 33, h = 4;
  const std::vector<std::uint8_t> px = Pixels(w, h);
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    // The 32-bit file uses bit fields, so the masked form is the one read partially.
    WriteFile(dir.File("p.bmp"), MakeBmp(w, h, bits, false, px, bits == 32 ? 3 : 0));
    auto layer = OpenBmp(dir.File("p.bmp"));
    layer->WakeUp();
    std::vector<std::uint8_t> row(200);
    // The offset and count are in 3-byte output pixels. Offset 21 is pixel 7, and 15 bytes are
    // pixels 7..11 of row 2. At 32 bits this reads 20 file bytes, but the result is still 15.
    EXPECT_EQ(layer->ReadLine(row.data(), 2, 15, 21), 15) << "bytes delivered, not read";
    EXPECT_EQ(
        std::vector<std::uint8_t>(row.begin(), row.begin() + 15),
        std::vector<std::uint8_t>(px.begin() + (2 * w + 7) * 3, px.begin() + (2 * w + 12) * 3));
  }
}

TEST(LayerBMP, TestWrittenHeaderFormsReadAlike) {
  TTempFolder dir;
  const int w = 9, h = 6;
  const std::vector<std::uint8_t> px = Pixels(w, h);
  struct Row {
    std::string name;
    int bits;
    bool topDown;
    std::uint32_t compression;
  };
  const Row rows[] = {{"bottom-up 24", 24, false, 0},
                      {"top-down 24", 24, true, 0},
                      {"32-bit without bit fields", 32, false, 0},
                      {"32-bit bit fields top-down", 32, true, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(dir.File("f.bmp"), MakeBmp(w, h, r.bits, r.topDown, px, r.compression));
    auto layer = OpenBmp(dir.File("f.bmp"));
    EXPECT_EQ(LayerRows(*layer), px);
    // StoredHeight keeps the header's sign: -6 for the top-down rows.
    EXPECT_EQ(layer->StoredHeight(), r.topDown ? -h : h);
  }
}

TEST(LayerBMP, TopDownAndBottomUpDrawIdentically) {
  TTempFolder dir;
  const int w = 40, h = 30;
  const std::vector<std::uint8_t> px = Pixels(w, h);
  std::vector<std::vector<std::uint8_t>> drawn;
  for (bool topDown : {false, true}) {
    WriteFile(dir.File("d.bmp"), MakeBmp(w, h, 24, topDown, px));
    TRasterView view(w, h);
    auto* layer = new TGIS_LayerBMP();
    layer->SetPath(dir.File("d.bmp"));
    view.Show(layer);
    drawn.push_back(Render(view.Viewer(), w, h));
  }
  std::vector<std::uint8_t> expected = px;
  NonBlack(expected);
  // Both orientations must draw the same picture, the one written with palette-style black
  // adjustment.
  EXPECT_EQ(drawn[0], expected);
  EXPECT_EQ(drawn[1], expected);
}

// 24-bit rows are scaled where the layer reads them, 32-bit rows through a
// copy of three bytes a pixel: the same pixels (black ones among them) draw
// alike at every scale, up and down.
TEST(LayerBMP, RowsScaledInPlaceDrawAsRowsCopiedFirst) {
  TTempFolder dir;
  const int w = 57, h = 43;
  std::vector<std::uint8_t> px = Pixels(w, h);
  // A step of 21 bytes blackens every seventh pixel. The two depths must treat black alike, not
  // only coloured pixels.
  for (std::size_t i = 0; i < px.size(); i += 3 * 7)
    px[i] = px[i + 1] = px[i + 2] = 0;
  const struct {
    int Width, Height;
  } sizes[] = {{w, h}, {131, 97}, {23, 17}, {200, 60}, {40, 150}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(IntToStr(size.Width) + " x " + IntToStr(size.Height));
    std::vector<std::vector<std::uint8_t>> drawn;
    for (int bits : {24, 32}) {
      WriteFile(dir.File("s.bmp"), MakeBmp(w, h, bits, false, px));
      TRasterView view(w, h);
      auto* layer = new TGIS_LayerBMP();
      layer->SetPath(dir.File("s.bmp"));
      view.Show(layer);
      drawn.push_back(Render(view.Viewer(), size.Width, size.Height));
    }
    // The two depths are compared with each other, not with px, since scaling changes the pixels.
    EXPECT_EQ(drawn[0], drawn[1]);
  }
}

TEST(LayerBMP, DamagedAndUnsupportedFilesRaise0031) {
  TTempFolder dir;
  const int w = 8, h = 4;
  const std::string good = MakeBmp(w, h, 24, false, Pixels(w, h));
  // Each case is a copy of the good file with one 16- or 32-bit field overwritten.
  auto patched = [&](std::size_t at, std::uint32_t v, bool word = false) {
    std::string s = good;
    if (word)
      Put16(s, at, std::uint16_t(v));
    else
      Put32(s, at, v);
    return s;
  };
  struct Row {
    std::string name, bytes;
  };
  std::vector<Row> rows = {
      {"empty", ""},
      {"cut header", good.substr(0, 30)},
      {"biSize 12", patched(14, 12)},
      {"bfOffBits 0", patched(10, 0)},
      {"bfOffBits huge", patched(10, 0x7FFFFFF0)},
      {"16 bits", patched(28, 16, true)},
      {"2 bits", patched(28, 2, true)},
      {"RLE8", patched(30, 1)},
      {"bit fields at 24 bits", patched(30, 3)},
      {"width 0", patched(18, 0)},
      {"width negative", patched(18, 0xFFFFFFF0)},
      {"height 0", patched(22, 0)},
      {"height -2^31", patched(22, 0x80000000)},
      {"huge width", patched(18, 0x7FFFFFFF)},
      {"pixel data cut", good.substr(0, good.size() - 40)},
  };
  {
    std::string masks = MakeBmp(w, h, 32, false, Pixels(w, h), 3);
    // With red and blue swapped, the masks no longer match the B,G,R order the layer reads, so it
    // must refuse the file.
    Put32(masks, 54, 0x000000FF); // R and B masks exchanged
    Put32(masks, 62, 0x00FF0000);
    rows.push_back({"bit fields R,G,B order", masks});
  }
  // Without convert, only the hand-made cases run.
  if (sktest::OracleAvailable(HasTool("convert"), "ImageMagick's convert", "imagemagick")) {
    auto photo = MakePhoto(w, h);
    photo->SaveToFile(dir.File("src.bmp"));
    RunTool("convert '" + dir.File("src.bmp") + "' -colors 200 -type Palette -compress RLE BMP3:'" +
            dir.File("rle.bmp") + "'");
    RunTool("convert '" + dir.File("src.bmp") + "' -define bmp:subtype=RGB565 BMP:'" +
            dir.File("565.bmp") + "'");
    rows.push_back({"ImageMagick RLE8", ReadFile(dir.File("rle.bmp"))});
    rows.push_back({"ImageMagick RGB565", ReadFile(dir.File("565.bmp"))});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.File("bad.bmp");
    WriteFile(path, r.bytes);
    try {
      OpenBmp(path);
      // FAIL returns from the test rather than throwing, so the catch below never swallows it.
      FAIL() << "opened";
    } catch (const EGIS_Exception& e) {
      // the reason follows the code
      const std::string head = "0031 Error during reading file \"" + path + "\" (code 0): ";
      EXPECT_EQ(std::string(e.Message()).substr(0, head.size()), head);
    }
  }
}

TEST(LayerBMP, EightBitsWithoutColourCountUseTheWholePaletteAndNeverBlack) {
  TTempFolder dir;
  const int w = 4, h = 1;
  // 8-bit, biClrUsed 0: 256 entries; entry 0 pure black, entry 255 red
  const int line = 4, off = 54 + 1024;
  std::string s(std::size_t(off + line * h), '\0');
  s[0] = 'B', s[1] = 'M';
  Put32(s, 10, off);
  Put32(s, 14, 40);
  Put32(s, 18, w);
  Put32(s, 22, h);
  Put16(s, 26, 1);
  Put16(s, 28, 8);
  // Entries are B,G,R,reserved, so byte 2 of entry 255 makes it pure red.
  s[54 + 255 * 4 + 2] = char(255);
  // Byte 0 of entry 7 makes it pure blue at 200.
  s[54 + 7 * 4] = char(200);
  // The pixels index entries 0, 255, 7 and 255.
  s[off] = 0, s[off + 1] = char(255), s[off + 2] = 7, s[off + 3] = char(255);
  WriteFile(dir.File("p8.bmp"), s);
  auto layer = OpenBmp(dir.File("p8.bmp"));
  // Entry 0 reads as 1,1,1 instead of black, 255 as 0,0,255 and 7 as 200,0,0, all in B,G,R.
  const std::vector<std::uint8_t> expected = {1, 1, 1, 0, 0, 255, 200, 0, 0, 0, 0, 255};
  EXPECT_EQ(LayerRows(*layer), expected);
}

TEST(LayerBMP, FileGoneAfterOpenRaises0031WhenRead) {
  TTempFolder dir;
  WriteFile(dir.File("g.bmp"), MakeBmp(4, 4, 24, false, Pixels(4, 4)));
  auto layer = OpenBmp(dir.File("g.bmp"));
  // Open has already succeeded, so the failure must come from ReadLine going back to the deleted
  // file.
  std::filesystem::remove(dir.File("g.bmp"));
  layer->WakeUp();
  std::vector<std::uint8_t> row(12);
  EXPECT_THROW(layer->ReadLine(row.data(), 0, 12, 0), EGIS_Exception);
}
