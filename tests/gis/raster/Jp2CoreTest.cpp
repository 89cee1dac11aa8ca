// The JPEG 2000 core under the decoder adapters: tiled images decoded tile by
// tile through one decoder give what the reference decoder gives for any
// area and level, and tile grids beyond what the file can hold are refused
// before decoding.
#include "tests/gis/raster/Jp2TestSupport.h"

#include "platform/decoders/Jp2Core.h"

#include <cstdlib>
#include <random>
#include "tests/support/Oracles.h"

namespace jp2core {

/// The samples of component `c` of area `a`, row by row.
std::vector<std::int32_t> AreaSamples(const skdec::TJp2Area& a, int c) {
  std::vector<std::int32_t> out;
  for (int r = 0; r < a.Height; ++r)
    for (int x = 0; x < a.Width; ++x)
      out.push_back(a.At(c, r, x));
  return out;
}

TEST(Jp2Core, TiledAreasEqualTheReferenceDecoderAtEveryLevel) {
  SK_REQUIRE_TOOL("gdal_translate", "gdal-bin");
  SK_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  TTempFolder dir;
  const int w = 240, h = 180;
  auto photo = MakePhoto(w, h, 5);
  const auto bgr = RowsOf(*photo);
  std::vector<std::uint8_t> rgb(bgr.size());
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3)
    rgb[i] = bgr[i + 2], rgb[i + 1] = bgr[i + 1], rgb[i + 2] = bgr[i];
  jp2test::WritePpm(dir.File("src.ppm"), w, h, rgb);
  // tiles that divide the image, tiles that leave partial ones, one tile
  const char* tilings[] = {"-co BLOCKXSIZE=64 -co BLOCKYSIZE=48", "-co BLOCKXSIZE=100 -co BLOCKYSIZE=70",
                           ""};
  std::mt19937 rng(3);
  for (const char* tiling : tilings) {
    SCOPED_TRACE(tiling);
    const std::string jp2 = dir.File("t.jp2");
    RunTool("gdal_translate -q -of JP2OpenJPEG -co REVERSIBLE=YES -co QUALITY=100 -co RESOLUTIONS=4 " +
            std::string(tiling) + " " + dir.File("src.ppm") + " " + jp2);
    skdec::TJp2Source source;
    ASSERT_TRUE(source.Open(jp2));
    ASSERT_EQ(source.Info().Width, w);
    for (int level = 0; level < 3; ++level) {
      RunTool("opj_decompress -quiet -i " + jp2 + " -o " + dir.File("r.ppm") + " -r " + IntToStr(level));
      int rw = 0, rh = 0;
      const auto expected = jp2test::ReadPnmAsBgr(dir.File("r.ppm"), rw, rh);
      ASSERT_EQ(rw, source.LevelWidth(level));
      ASSERT_EQ(rh, source.LevelHeight(level));
      // areas in a mixed order, so that kept tiles and fresh ones meet
      for (int round = 0; round < 12; ++round) {
        const int x0 = int(rng() % unsigned(w - 1)), y0 = int(rng() % unsigned(h - 1));
        const int x1 = x0 + 1 + int(rng() % unsigned(w - x0)), y1 = y0 + 1 + int(rng() % unsigned(h - y0));
        SCOPED_TRACE(IntToStr(level) + ": " + IntToStr(x0) + "," + IntToStr(y0) + " " + IntToStr(x1) + "," +
                     IntToStr(y1));
        skdec::TJp2Area a;
        const int step = 1 << level;
        if ((x1 + step - 1) / step == (x0 + step - 1) / step || (y1 + step - 1) / step == (y0 + step - 1) / step) {
          EXPECT_FALSE(source.Decode(level, x0, y0, x1, y1, a)); // no pixel at this level
          continue;
        }
        ASSERT_TRUE(source.Decode(level, x0, y0, x1, y1, a));
        ASSERT_EQ(a.X0, (x0 + (1 << level) - 1) >> level);
        ASSERT_EQ(a.Y0, (y0 + (1 << level) - 1) >> level);
        ASSERT_EQ(a.X0 + a.Width, (x1 + (1 << level) - 1) >> level);
        ASSERT_EQ(a.Y0 + a.Height, (y1 + (1 << level) - 1) >> level);
        int wrong = 0;
        for (int c = 0; c < 3; ++c) {
          const auto got = AreaSamples(a, c);
          for (int r = 0; r < a.Height; ++r)
            for (int x = 0; x < a.Width; ++x)
              if (got[std::size_t(r * a.Width + x)] !=
                  expected[std::size_t(((a.Y0 + r) * rw + a.X0 + x) * 3 + std::size_t(2 - c))])
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// An image of 600 tiles of 8 x 8 (opj_compress -t 8,8): the image and its
// levels as the main header gives them; the whole image at a level is one
// pass of the decoder, after which its tiles are kept; an area of a few
// tiles decodes them one by one; areas in a mixed order give the reference
// decoder's samples; a call whose tiles cost more than the work limit,
// counted in samples and tiles, is refused before decoding anything.
TEST(Jp2Core, ManySmallTilesDecodeInOnePassWithinTheWorkLimit) {
  if (!HasTool("opj_compress") || !HasTool("opj_decompress")) SK_ORACLE_MISSING("no OpenJPEG tools");
  TTempFolder dir;
  const int w = 240, h = 160;
  auto photo = MakePhoto(w, h, 9);
  const auto bgr = RowsOf(*photo);
  std::vector<std::uint8_t> rgb(bgr.size());
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3)
    rgb[i] = bgr[i + 2], rgb[i + 1] = bgr[i + 1], rgb[i + 2] = bgr[i];
  jp2test::WritePpm(dir.File("src.ppm"), w, h, rgb);
  const std::string jp2 = dir.File("tiles.jp2");
  RunTool("opj_compress -i " + dir.File("src.ppm") + " -o " + jp2 + " -t 8,8 -n 3 >/dev/null");
  std::vector<std::uint8_t> reference[2];
  int levelWidth[2] = {0, 0};
  for (int level : {0, 1}) {
    RunTool("opj_decompress -quiet -i " + jp2 + " -o " + dir.File("r.ppm") + " -r " + IntToStr(level));
    int rh = 0;
    reference[level] = jp2test::ReadPnmAsBgr(dir.File("r.ppm"), levelWidth[level], rh);
  }
  auto wrong = [&](const skdec::TJp2Area& a, int level) {
    int n = 0;
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < a.Height; ++r)
        for (int x = 0; x < a.Width; ++x)
          if (a.At(c, r, x) != reference[level][std::size_t(((a.Y0 + r) * levelWidth[level] + a.X0 + x) * 3 +
                                                            std::size_t(2 - c))])
            ++n;
    return n;
  };
  skdec::TJp2Source source;
  ASSERT_TRUE(source.Open(jp2));
  EXPECT_EQ(source.Info().Width, w);
  EXPECT_EQ(source.Info().Height, h);
  EXPECT_EQ(source.Info().Components, 3);
  EXPECT_EQ(source.Info().Precision, 8);
  EXPECT_FALSE(source.Info().Signed);
  EXPECT_EQ(source.Info().Resolutions, 3);
  for (int level : {1, 0}) {
    SCOPED_TRACE(level);
    const skdec::TJp2DecodeCounts before = source.Counts();
    skdec::TJp2Area whole;
    ASSERT_TRUE(source.Decode(level, 0, 0, w, h, whole));
    EXPECT_EQ(whole.Width, source.LevelWidth(level));
    EXPECT_EQ(wrong(whole, level), 0);
    EXPECT_EQ(source.Counts().AreaDecodes, before.AreaDecodes + 1);
    EXPECT_EQ(source.Counts().TileDecodes, before.TileDecodes);
    // every tile is kept: an area inside decodes nothing
    skdec::TJp2Area inner;
    ASSERT_TRUE(source.Decode(level, 37, 21, 203, 150, inner));
    EXPECT_EQ(wrong(inner, level), 0);
    EXPECT_EQ(source.Counts().AreaDecodes, before.AreaDecodes + 1);
    EXPECT_EQ(source.Counts().TileDecodes, before.TileDecodes);
  }
  // a source of its own: four tiles one by one, then areas in a mixed order
  skdec::TJp2Source mixed;
  ASSERT_TRUE(mixed.Open(jp2));
  skdec::TJp2Area few;
  ASSERT_TRUE(mixed.Decode(0, 104, 64, 120, 80, few));
  EXPECT_EQ(wrong(few, 0), 0);
  EXPECT_EQ(mixed.Counts().TileDecodes, 4);
  EXPECT_EQ(mixed.Counts().AreaDecodes, 0);
  std::mt19937 rng(11);
  for (int round = 0; round < 16; ++round) {
    const int level = int(rng() % 2u), step = 1 << level;
    const int x0 = int(rng() % unsigned(w - 2 * step)), y0 = int(rng() % unsigned(h - 2 * step));
    const int x1 = x0 + 2 * step + int(rng() % unsigned(w - x0 - 2 * step + 1));
    const int y1 = y0 + 2 * step + int(rng() % unsigned(h - y0 - 2 * step + 1));
    SCOPED_TRACE(IntToStr(level) + ": " + IntToStr(x0) + "," + IntToStr(y0) + " " + IntToStr(x1) + "," +
                 IntToStr(y1));
    skdec::TJp2Area a;
    ASSERT_TRUE(mixed.Decode(level, x0, y0, x1, y1, a));
    EXPECT_EQ(wrong(a, level), 0);
  }
  // the 3 x 3 tiles an area of 20 x 20 pixels meets, 24 x 24 pixels of three
  // components, meet the limit exactly
  skdec::TJp2Source bounded;
  ASSERT_TRUE(bounded.Open(jp2));
  bounded.SetWorkLimit(24 * 24 * 3 + 9 * skdec::kJp2TileWork);
  skdec::TJp2Area a;
  EXPECT_TRUE(bounded.Decode(0, 0, 0, 20, 20, a));
  EXPECT_EQ(bounded.Counts().TileDecodes, 9);
  EXPECT_FALSE(bounded.Decode(0, 0, 40, 25, 64, a)); // one column of tiles more
  EXPECT_FALSE(bounded.Decode(0, 0, 0, w, h, a));
  EXPECT_EQ(bounded.Counts().TileDecodes, 9);
  EXPECT_EQ(bounded.Counts().AreaDecodes, 0);
}

TEST(Jp2Core, TileGridsTheFileCannotHoldAreRefused) {
  const char* root = std::getenv("SK_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::string seeds = std::string(root) + "/fuzz/corpus/jp2_adapter/";
  const std::string good = ReadFile(seeds + "good.j2k");
  ASSERT_GT(good.size(), 42u);
  TTempFolder dir;
  struct TCase {
    const char* Name;
    std::size_t At;
    std::string Bytes;
    bool Opens;
  } cases[] = {
      {"as made", 0, "", true},
      // width 1,114,144 in 32 x 24 tiles: 34,817 tiles in 2 kB
      {"wide", 9, std::string("\x11", 1), false},
      // 65,536 x 65,536 pixels in one tile per 2 x 2 pixels
      {"many tiles", 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8), false},
      // 4 tiles of 32,768 x 32,768 pixels over 3 components
      {"huge tiles", 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x80\x00\x00\x00\x80\x00", 24), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = good;
    bytes.replace(c.At, c.Bytes.size(), c.Bytes);
    WriteFile(dir.File("c.j2k"), bytes);
    skdec::TJp2Source source;
    EXPECT_EQ(source.Open(dir.File("c.j2k")), c.Opens);
  }
}

} // namespace jp2core
