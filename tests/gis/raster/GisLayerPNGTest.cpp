// The PNG layer: GDAL and ImageMagick files against ImageMagick's picture
// flattened on white, damaged files, description and placement.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "gis/core/GisResource.h"
#include "codecs/PngPicture.h"
#include "gis/raster/GisLayerPNG.h"
#include "platform/graphics/Bitmap.h"
#include "tests/gis/raster/RasterTestSupport.h"
#include "tests/support/Oracles.h"

namespace {

/// ImageMagick's rows of the picture flattened on white.
std::vector<std::uint8_t> FlattenedOnWhite(const std::string& png, const std::string& bmp) {
  // The command flattens the picture's alpha onto white and writes an uncompressed BMP3 at `bmp`;
  // the rows of that file are what every layer result is compared with.
  return OracleRows(
      "convert '" + png + "' -background white -flatten -compress none BMP3:'" + bmp + "'", bmp);
}

/// The largest difference between two rows of bytes of equal size.
int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Unequal lengths return 256, one more than any two bytes can differ, so a size mismatch fails
  // every tolerance used here.
  if (a.size() != b.size()) return 256;
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

// The spaces on both sides let this sit between other convert arguments. It keeps ImageMagick from
// writing these ancillary chunks, so gamma and similar chunks cannot change how the picture is
// shown.
const std::string kNoAncillary = " -define png:exclude-chunks=gAMA,cHRM,bKGD,date,tIME,pHYs ";

/// The message of the error `layer` raises opening `bytes` written to
/// `path`; none when it opens.
std::optional<std::string> OpenError(TGIS_LayerPNG& layer, const std::string& path,
                                     const std::string& bytes) {
  // The layer reads from its path, so the bytes must be on disk before Open. Only EGIS_Exception
  // is turned into a message; any other exception passes through.
  WriteFile(path, bytes);
  layer.SetPath(path);
  try {
    layer.Open();
  } catch (const EGIS_Exception& e) {
    return std::string(e.Message());
  }
  return std::nullopt;
}

} // namespace

// Whatever the file's depth, palette or alpha, the layer must present 24-bit rows that match the
// white-flattened oracle.
TEST(LayerPNG, FilesOfEveryKindEqualImageMagickOnWhite) {
  SK_REQUIRE_TOOL("convert", "imagemagick");
  SK_REQUIRE_TOOL("gdal_translate", "gdal-bin");
  TTempFolder dir;
  const std::string src = dir.File("src.bmp"), pal = dir.File("pal.bmp");
  // A 21 x 9 photo, plus a 16-colour palette copy of it for the GDAL palette row.
  MakePhoto(21, 9)->SaveToFile(src);
  RunTool("convert '" + src + "' -colors 16 -type Palette -compress none BMP3:'" + pal + "'");
  struct Row {
    std::string name, command;
    int tolerance; // blended pixels may differ by one
  };
  const std::string out = dir.File("t.png");
  const Row rows[] = {
      {"GDAL RGB", "gdal_translate -q -of PNG '" + src + "' '" + out + "'", 0},
      {"GDAL grey", "gdal_translate -q -of PNG -b 2 '" + src + "' '" + out + "'", 0},
      {"GDAL palette", "gdal_translate -q -of PNG '" + pal + "' '" + out + "'", 0},
      {"PNG8 with tRNS",
       "convert '" + src + "' -colors 8 -transparent \"$(convert '" + src +
           "' -colors 8 -format '%[pixel:p{0,0}]' info:)\"" + kNoAncillary + "PNG8:'" + out + "'",
       0},
      {"PNG32 alpha",
       "convert '" + src +
           "' \\( -size 21x9 gradient:white-black \\) -alpha off -compose "
           "CopyOpacity -composite" +
           kNoAncillary + "PNG32:'" + out + "'",
       1},
      {"16-bit RGB", "convert '" + src + "' -depth 16" + kNoAncillary + "PNG48:'" + out + "'", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The old output is removed so that the check at 83 proves this row's command wrote the file.
    std::filesystem::remove(out);
    RunTool(r.command);
    ASSERT_TRUE(std::filesystem::exists(out));
    TGIS_LayerPNG layer;
    layer.SetPath(out);
    layer.Open();
    EXPECT_EQ(layer.BitsPerPixel(), 24);
    // The description is compared as a literal, its spelling included.
    EXPECT_EQ(layer.InfoText(), "Portable Network Graphicp (PNG)\r\n21 x 9, 24 bit");
    const std::vector<std::uint8_t> oracle = FlattenedOnWhite(out, dir.File("o.bmp"));
    EXPECT_LE(MaxDifference(LayerRows(layer), oracle), r.tolerance);
  }
}

TEST(LayerPNG, AlphaBlendsOverWhiteByTheFormula) {
  SK_REQUIRE_TOOL("convert", "imagemagick");
  TTempFolder dir;
  const std::string png = dir.File("a.png");
  // one red pixel at alpha 0, 128 and 255
  RunTool("convert -size 3x1 xc:red -alpha set -channel A -fx 'i==0?0:(i==1?128/255:1)' +channel" +
          kNoAncillary + "PNG32:'" + png + "'");
  TGIS_LayerPNG layer;
  layer.SetPath(png);
  layer.Open();
  // This is the blend that blending over white should reproduce. Worked: s=0, a=128 gives 0 +
  // 127*255 + 255 = 32640, and 32640 >> 8 = 127. With a=0 any s gives 65280 >> 8 = 255, and s=255,
  // a=128 also gives 255.
  auto blend = [](int s, int a) { return std::uint8_t((s * a + (255 - a) * 255 + 255) >> 8); };
  const std::vector<std::uint8_t> expected = {
      255, 255, 255, blend(0, 128), blend(0, 128), blend(255, 128), 0, 0, 255};
  EXPECT_EQ(blend(0, 128), 127);
  EXPECT_EQ(LayerRows(layer), expected);
}

TEST(LayerPNG, DamagedFilesFailAtOpenWith0031) {
  SK_REQUIRE_TOOL("convert", "imagemagick");
  TTempFolder dir;
  const std::string good = dir.File("good.png");
  // A 40 x 30 gradient is large enough for a real IDAT chunk to damage.
  RunTool("convert -size 40x30 gradient:red-blue" + kNoAncillary + "PNG24:'" + good + "'");
  const std::string bytes = ReadFile(good);
  ASSERT_GT(bytes.size(), 100u);
  const std::size_t idat = bytes.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::string flipped = bytes;
  // Bit 4 of a byte sixteen bytes into the IDAT data is flipped, which corrupts the compressed
  // stream.
  flipped[idat + 20] = char(flipped[idat + 20] ^ 0x10);
  struct Row {
    std::string name, bytes;
  };
  const Row rows[] = {{"empty", ""},
                      {"cut IDAT", bytes.substr(0, idat + 30)},
                      {"bit-flipped IDAT", flipped},
                      {"not a PNG", "GIF89a not a png at all"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.File("bad.png");
    TGIS_LayerPNG layer;
    const std::optional<std::string> error = OpenError(layer, path, r.bytes);
    ASSERT_TRUE(error) << "opened";
    // the reason follows the code
    const std::string head = "0031 Error during reading file \"" + path + "\" (code 0): ";
    EXPECT_EQ(error->substr(0, head.size()), head);
    // A failed open must leave no decoded picture behind.
    EXPECT_EQ(layer.DecodedBitmap(), nullptr);
  }
}

TEST(LayerPNG, HeaderSizesWhoseProductOverflowsAreRefusedWithTheReason) {
  // sizes of nearly 2^32 each (their product is beyond 64 bits), and one
  // just past the limit with a width of 1
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {0xD0511E00u, 0xF0600000u}, {0xFFFFFFFFu, 0xFFFFFFFFu},
      {1u, std::uint32_t(kMaxPicturePixels + 1)}};
  TTempFolder dir;
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(width);
    // The explicit length of 16 keeps the embedded NULs: the 8-byte signature, the 13-byte length
    // and the IHDR tag.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Width, then height, each written big-endian, most significant byte first.
    for (const std::uint32_t v : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char(v >> shift);
    // Depth 8, colour type 2, compression, filter and interlace 0, then four zero bytes where the
    // CRC goes; the size reason is still expected in the error.
    bytes += std::string("\x08\x02\0\0\0\0\0\0\0", 9);
    TGIS_LayerPNG layer;
    const std::optional<std::string> error = OpenError(layer, dir.File("huge.png"), bytes);
    ASSERT_TRUE(error) << "opened";
    EXPECT_NE(error->find(PictureTooLarge(width, height)), std::string::npos) << *error;
  }
}

TEST(LayerPNG, PlacedByItsWorldFileAndDormantAfterOpen) {
  SK_REQUIRE_TOOL("convert", "imagemagick");
  TTempFolder dir;
  const std::string png = dir.File("p.png");
  RunTool("convert -size 10x5 xc:green" + kNoAncillary + "PNG24:'" + png + "'");
  // Pixel size is 2 by -2 with the first pixel's centre at (100, 200). For 10 x 5 pixels: XMin =
  // 100 - 1 = 99, XMax = 99 + 20 = 119, YMax = 200 + 1 = 201, YMin = 201 - 10 = 191.
  WriteFile(dir.File("p.pgw"), "2\n0\n0\n-2\n100\n200\n");
  TGIS_LayerPNG layer;
  layer.SetPath(png);
  layer.Open();
  // Open reads the placement only; the picture is decoded by WakeUp.
  EXPECT_EQ(layer.DecodedBitmap(), nullptr);
  const TGIS_Extent e = layer.Extent();
  EXPECT_DOUBLE_EQ(e.XMin, 99);
  EXPECT_DOUBLE_EQ(e.YMin, 191);
  EXPECT_DOUBLE_EQ(e.XMax, 119);
  EXPECT_DOUBLE_EQ(e.YMax, 201);
  layer.WakeUp();
  EXPECT_NE(layer.DecodedBitmap(), nullptr);
}

TEST(LayerPNG, GammaOfTheFileApplies) {
  // a grey 128 pixel in a file with gAMA 100000 shows (128/255)^(1/2.2) × 255 = 186
  TTempFolder dir;
  const std::string path = dir.File("g.png");
  // A 2 x 1 picture whose six bytes are all grey 128.
  TBitmap source(2, 1, pf24bit);
  std::memset(source.ScanLine(0), 128, 6);
  TPngPicture png;
  png.Assign(&source);
  auto gamma = std::make_unique<TChunkgAMA>(&png);
  gamma->SetChunkType(reinterpret_cast<const std::uint8_t*>("gAMA"));
  gamma->SetValue(100000);
  TPNGList& list = png.ChunkList();
  // Add grows the list by one slot. The loop then shifts the items from index 1 upward, back to
  // front, so gAMA can go at index 1, just after the first chunk and before the image data. The
  // list takes the released pointer.
  list.Add(nullptr);
  for (std::uint32_t i = list.Count() - 1; i > 1; --i) list.Set(i, list.Item(i - 1));
  list.Set(1, gamma.release());
  png.SaveToFile(path);
  TGIS_LayerPNG layer;
  layer.SetPath(path);
  layer.Open();
  // Both pixels, all three channels, must show the gamma-corrected level.
  EXPECT_EQ(LayerRows(layer), std::vector<std::uint8_t>(6, 186));
}
