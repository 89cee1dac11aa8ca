// The TIFF layer: every compression, layout and byte order that libtiff and
// GDAL write, against the pixels the test wrote (and libtiff's uncompressed
// twin where the tools re-encode); pages, GeoTIFF placement against
// gdalinfo, grids, descriptions and damaged files.
#include <cmath>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/raster/GisLayerTIFF.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/Format.h"
#include "tests/gis/raster/RasterTestSupport.h"
#include "tests/gis/raster/TiffTestSupport.h"
#include "tests/support/GdalBatch.h"
#include "tests/support/Oracles.h"
#include "tests/support/Sanitizers.h"

using namespace tifftest;

namespace {

std::unique_ptr<TGIS_LayerTIFF> OpenTiff(const std::string& path) {
  auto layer = std::make_unique<TGIS_LayerTIFF>();
  layer->SetPath(path);
  layer->Open();
  return layer;
}

/// The B,G,R rows the layer must deliver for a written image.
std::vector<std::uint8_t> Expected(const TTestTiff& t) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < t.Height; ++y)
    for (int x = 0; x < t.Width; ++x) {
      std::uint8_t b = 0, g = 0, r = 0;
      if (t.Bits == 1) {
        const bool set = t.Packed[std::size_t(y * ((t.Width + 7) / 8) + x / 8)] & (0x80 >> (x % 8));
        const bool black = t.Photometric == 0 ? set : !set;
        b = g = r = black ? 0 : 255;
      } else if (t.Photometric == 2) {
        const std::uint8_t* p = &t.Packed[std::size_t((y * t.Width + x) * t.Samples)];
        b = p[2], g = p[1], r = p[0];
      } else if (t.Photometric == 3) {
        const int i = t.Packed[std::size_t(y * t.Width + x)];
        r = std::uint8_t(t.ColorMap[std::size_t(i)] >> 8);
        g = std::uint8_t(t.ColorMap[std::size_t(256 + i)] >> 8);
        b = std::uint8_t(t.ColorMap[std::size_t(512 + i)] >> 8);
      } else {
        const std::uint8_t v = t.Packed[std::size_t((y * t.Width + x) * t.Samples)];
        b = g = r = t.Photometric == 0 ? std::uint8_t(255 - v) : v;
      }
      out.insert(out.end(), {b, g, r});
    }
  if (t.Bits < 24 && t.Photometric != 2) NonBlack(out);
  return out;
}

/// The rows of a file, or a note of what failed.
std::vector<std::uint8_t> RowsOfFile(const std::string& path, std::string& failure) {
  try {
    auto layer = OpenTiff(path);
    return LayerRows(*layer);
  } catch (const Exception& e) {
    failure = e.Message();
    return {};
  }
}

// The tests' sources are made by GDAL and libtiff's tools.
#define RequireTools()                                                                             \
  do {                                                                                             \
    SK_REQUIRE_TOOL("gdal_translate", "gdal-bin");                                                 \
    SK_REQUIRE_TOOL("tiffcp", "libtiff-tools");                                                    \
  } while (false)

struct TVariant {
  const char* Name;
  const char* Command; // %s source, %s target
};

} // namespace

// Every compression and layout the reference tools write, against the pixels
// the test wrote into the uncompressed source.
TEST(LayerTIFF, CompressionsAndLayoutsGiveTheWrittenPixels) {
  RequireTools();
  TTempFolder dir;
  struct TSource {
    const char* Name;
    TTestTiff Image;
  };
  TTestTiff rgba = Terrain(37, 29, 4, 2);
  std::vector<TSource> sources = {{"grey", Terrain(37, 29, 1, 1)},
                                  {"rgb", Terrain(37, 29, 3, 2)},
                                  {"rgba", rgba},
                                  {"palette", MapLike(37, 29)},
                                  {"minwhite", Terrain(37, 29, 1, 0)}};
  const std::vector<TVariant> variants = {
      {"stored", "cp %s %s"},
      {"lzw", "gdal_translate -q -co COMPRESS=LZW %s %s"},
      {"lzw-pred", "gdal_translate -q -co COMPRESS=LZW -co PREDICTOR=2 %s %s"},
      {"lzw-strips", "tiffcp -c lzw:2 -r 3 %s %s"},
      {"packbits", "gdal_translate -q -co COMPRESS=PACKBITS %s %s"},
      {"packbits-strips", "tiffcp -c packbits -r 1 %s %s"},
      {"tiled", "gdal_translate -q -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 %s %s"},
      {"tiled-lzw", "gdal_translate -q -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=LZW -co PREDICTOR=2 %s %s"},
      {"tiled-packbits", "gdal_translate -q -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=PACKBITS %s %s"},
      {"big", "gdal_translate -q -co ENDIANNESS=BIG %s %s"},
      {"big-lzw-pred", "gdal_translate -q -co ENDIANNESS=BIG -co COMPRESS=LZW -co PREDICTOR=2 %s %s"},
      {"band", "gdal_translate -q -co INTERLEAVE=BAND %s %s"},
      {"band-lzw", "gdal_translate -q -co INTERLEAVE=BAND -co COMPRESS=LZW -co PREDICTOR=2 %s %s"},
      {"band-tiled-packbits", "gdal_translate -q -co INTERLEAVE=BAND -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=PACKBITS -co ENDIANNESS=BIG %s %s"},
  };
  // GDAL's conversions in one process, the others one by one.
  const std::string gdalCommand = "gdal_translate -q ";
  std::vector<sktest::TGdalTranslateJob> gdalJobs;
  for (const TSource& s : sources) {
    const std::string src = dir.File(std::string(s.Name) + ".tif");
    WriteFile(src, Write(s.Image));
    for (const TVariant& v : variants) {
      const std::string out = dir.File(std::string(s.Name) + "-" + v.Name + ".tif");
      const std::string command = v.Command;
      if (command.rfind(gdalCommand, 0) == 0)
        gdalJobs.push_back({src, out, command.substr(gdalCommand.size(),
                                                     command.size() - gdalCommand.size() - 6)});
      else
        RunTool(Format(v.Command, {Q(src), Q(out)}));
    }
  }
  const std::string refused = sktest::GdalTranslateBatch(gdalJobs);
  EXPECT_EQ(refused, "");
  for (const TSource& s : sources) {
    const std::vector<std::uint8_t> expected = Expected(s.Image);
    for (const TVariant& v : variants) {
      const std::string out = dir.File(std::string(s.Name) + "-" + v.Name + ".tif");
      ASSERT_TRUE(std::filesystem::exists(out)) << v.Name;
      std::string failure;
      const std::vector<std::uint8_t> rows = RowsOfFile(out, failure);
      EXPECT_TRUE(rows == expected) << s.Name << " " << v.Name << " " << failure;
    }
  }
}

// Bilevel images in both CCITT codings and both bit orders, for widths
// around byte and code-table edges and strips of 1 and 16 rows, equal
// libtiff's uncompressed twin and the written bits.
TEST(LayerTIFF, CcittImagesEqualTheirUncompressedTwins) {
  RequireTools();
  TTempFolder dir;
  struct TBilevel {
    int Width;
    bool Drifting; // shapes coded against the row above rather than text
  };
  const std::vector<TBilevel> images = {{1, false},    {7, false},    {8, false},
                                        {9, false},    {1728, false}, {10001, false},
                                        {9, true},     {333, true},   {1728, true}};
  const std::vector<TVariant> variants = {
      {"g4", "tiffcp -c g4 -r %s %s %s"},
      {"g4-lsb", "tiffcp -c g4 -f lsb2msb -r %s %s %s"},
      {"rle", "gdal_translate -q -co COMPRESS=CCITTRLE -co NBITS=1 -co BLOCKYSIZE=%s %s %s"},
  };
  auto makeImage = [](const TBilevel& b) {
    return b.Drifting ? DriftingShapes(b.Width, 120, std::uint32_t(b.Width))
                      : TextLike(b.Width, 40, std::uint32_t(b.Width));
  };
  auto name = [&](std::size_t i, int rows, const TVariant& v) {
    return dir.File(IntToStr(int(i)) + "-" + IntToStr(rows) + "-" + v.Name + ".tif");
  };
  // Every file written first, GDAL's in one process (see GdalBatch.h).
  std::vector<sktest::TGdalTranslateJob> gdalJobs;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string src = dir.File("src" + IntToStr(int(i)) + ".tif");
    WriteFile(src, Write(makeImage(images[i])));
    for (int rows : {1, 16})
      for (const TVariant& v : variants) {
        if (std::string(v.Name) == "rle")
          gdalJobs.push_back({src, name(i, rows, v),
                              "-co COMPRESS=CCITTRLE -co NBITS=1 -co BLOCKYSIZE=" + IntToStr(rows)});
        else
          RunTool(Format(v.Command, {IntToStr(rows), Q(src), Q(name(i, rows, v))}));
      }
  }
  EXPECT_EQ(sktest::GdalTranslateBatch(gdalJobs), "");
  for (std::size_t i = 0; i < images.size(); ++i) {
    const TBilevel& b = images[i];
    const int width = b.Width;
    const std::vector<std::uint8_t> expected = Expected(makeImage(b));
    for (int rows : {1, 16}) {
      for (const TVariant& v : variants) {
        const std::string out = name(i, rows, v);
        const std::string twin = out + "-twin.tif";
        ASSERT_TRUE(std::filesystem::exists(out)) << v.Name;
        RunTool("tiffcp -c none -f msb2lsb " + Q(out) + " " + Q(twin));
        std::string failure;
        const std::vector<std::uint8_t> got = RowsOfFile(out, failure);
        const std::vector<std::uint8_t> twinRows = RowsOfFile(twin, failure);
        EXPECT_TRUE(got == twinRows) << v.Name << " width " << width << " rows " << rows
                                     << (b.Drifting ? " drifting" : "") << failure;
        if (std::string(v.Name) != "rle") { // GDAL writes its own bilevel photometric
          EXPECT_TRUE(got == expected) << v.Name << " width " << width << " rows " << rows
                                       << (b.Drifting ? " drifting" : "");
        }
      }
    }
  }
  // FillOrder 2 of RLE data: libtiff re-encodes GDAL's file
  const TTestTiff image = TextLike(300, 20, 9);
  WriteFile(dir.File("s.tif"), Write(image));
  RunTool("gdal_translate -q -co COMPRESS=CCITTRLE -co NBITS=1 " + Q(dir.File("s.tif")) + " " +
          Q(dir.File("rle.tif")));
  RunTool("tiffcp -f lsb2msb " + Q(dir.File("rle.tif")) + " " + Q(dir.File("rle2.tif")));
  std::string failure;
  EXPECT_EQ(OpenTiff(dir.File("rle2.tif"))->DecoderKind(), GIS_TIFF_DECODER_HUFFMAN);
  EXPECT_TRUE(RowsOfFile(dir.File("rle.tif"), failure) == RowsOfFile(dir.File("rle2.tif"), failure));
  // Group 3 (compression 3), one- or two-dimensional, stays unsupported
  for (const char* g3 : {"g3:1d", "g3:2d"}) {
    const std::string out = dir.File("g3.tif");
    std::filesystem::remove(out);
    RunTool("tiffcp -c " + std::string(g3) + " " + Q(dir.File("s.tif")) + " " + Q(out));
    ASSERT_TRUE(std::filesystem::exists(out)) << g3;
    int number = 0;
    try {
      OpenTiff(out);
    } catch (const EGIS_Exception& e) {
      number = e.ErrorNumber();
      EXPECT_EQ(std::string(e.Message()).rfind("0997 Unsupported TIFF format", 0), 0u) << g3;
    }
    EXPECT_EQ(number, 99) << g3;
  }
}

// JPEG strips and tiles (grey, RGB, YCbCr, and grey or RGB with alpha,
// pixel- and band-interleaved) decode as GDAL decodes them.
TEST(LayerTIFF, JpegImagesDecodeAsGdalDoes) {
  RequireTools();
  TTempFolder dir;
  struct TCase {
    const char* Name;
    TTestTiff Image;
    const char* Options;
  };
  const std::vector<TCase> cases = {
      {"grey", Terrain(70, 45, 1, 1), "-co COMPRESS=JPEG"},
      {"rgb", Terrain(70, 45, 3, 2), "-co COMPRESS=JPEG"},
      {"ycbcr", Terrain(70, 45, 3, 2), "-co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR"},
      {"ycbcr-tiled", Terrain(70, 45, 3, 2),
       "-co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32"},
      {"rgb-strips", Terrain(70, 45, 3, 2), "-co COMPRESS=JPEG -co BLOCKYSIZE=8"},
      // pixels of red, green, blue and alpha: the alpha left out
      {"rgba", Terrain(70, 45, 4, 2), "-co COMPRESS=JPEG -co ALPHA=YES"},
      {"rgba-tiled", Terrain(70, 45, 4, 2),
       "-co COMPRESS=JPEG -co ALPHA=YES -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32"},
      // grey and alpha: JPEG images of two components, or one a plane
      {"grey-alpha", Terrain(70, 45, 2, 1), "-co COMPRESS=JPEG"},
      {"grey-alpha-tiled", Terrain(70, 45, 2, 1),
       "-co COMPRESS=JPEG -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32"},
      {"grey-alpha-strips", Terrain(70, 45, 2, 1), "-co COMPRESS=JPEG -co BLOCKYSIZE=8"},
      {"grey-alpha-band", Terrain(70, 45, 2, 1), "-co COMPRESS=JPEG -co INTERLEAVE=BAND"},
      {"grey-alpha-band-tiled", Terrain(70, 45, 2, 1),
       "-co COMPRESS=JPEG -co INTERLEAVE=BAND -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32"},
  };
  for (const TCase& c : cases) {
    const std::string src = dir.File(std::string(c.Name) + "-src.tif");
    const std::string out = dir.File(std::string(c.Name) + ".tif");
    const std::string raw = dir.File(std::string(c.Name) + ".raw");
    WriteFile(src, Write(c.Image));
    RunTool("gdal_translate -q " + std::string(c.Options) + " " + Q(src) + " " + Q(out));
    RunTool("gdal_translate -q -of ENVI -co INTERLEAVE=BIP " + Q(out) + " " + Q(raw));
    const std::string bytes = ReadFile(raw);
    const int bands = c.Image.Samples;
    const bool colour = c.Image.Photometric == 2;
    ASSERT_EQ(bytes.size(), std::size_t(70 * 45 * bands)) << c.Name;
    if (bands == 2) // GDAL reads the second sample as the alpha
      EXPECT_NE(RunTool("gdalinfo " + Q(out)).find("ColorInterp=Alpha"), std::string::npos);
    std::string failure;
    const std::vector<std::uint8_t> got = RowsOfFile(out, failure);
    ASSERT_EQ(got.size(), std::size_t(70 * 45 * 3)) << c.Name << " " << failure;
    int worst = 0;
    for (int i = 0; i < 70 * 45; ++i)
      for (int k = 0; k < 3; ++k) {
        const int want = std::uint8_t(bytes[std::size_t(i * bands + (colour ? 2 - k : 0))]);
        const int have = got[std::size_t(3 * i + k)];
        worst = std::max(worst, std::abs(std::max(want, 1) - std::max(have, 1)));
      }
    // the same libjpeg decodes both; GDAL's colour conversion may round apart
    EXPECT_LE(worst, 1) << c.Name;
    EXPECT_NE(OpenTiff(out)->InfoText().find("; Compression: Unknown"), std::string::npos);
  }
}

// Grids: signed and unsigned 16-bit, 32-bit floats (no data at -3.4e38),
// compressed with the predictor equal to their stored twins; columns of a row.
TEST(LayerTIFF, GridsReadTheirValues) {
  RequireTools();
  TTempFolder dir;
  struct TCase {
    const char* Name;
    TTestTiff Image;
  };
  TTestTiff floats = Grid(160, 30, 32, 3);
  floats.Values[5 * 160 + 7] = -3.4028234663852886e38;
  const std::vector<TCase> cases = {{"u16", Grid(160, 30, 16, 1)},
                                    {"i16", Grid(160, 30, 16, 2)},
                                    {"f32", floats},
                                    {"f32-big", Grid(160, 30, 32, 3, true)}};
  for (const TCase& c : cases) {
    const std::string src = dir.File(std::string(c.Name) + ".tif");
    WriteFile(src, Write(c.Image));
    for (const char* options : {"", "-co COMPRESS=LZW -co PREDICTOR=2", "-co COMPRESS=PACKBITS -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=16"}) {
      const std::string out = dir.File(std::string(c.Name) + "-x.tif");
      std::filesystem::remove(out);
      RunTool("gdal_translate -q " + std::string(options) + " " + Q(src) + " " + Q(out));
      auto layer = OpenTiff(out);
      ASSERT_TRUE(layer->IsGridData()) << c.Name;
      layer->WakeUp();
      std::vector<float> row(50);
      ASSERT_EQ(layer->ReadGridLine(row, 12, 50, 100), 50) << c.Name << options;
      for (int i = 0; i < 50; ++i)
        EXPECT_EQ(row[std::size_t(i)], float(c.Image.Values[std::size_t(12 * 160 + 100 + i)]))
            << c.Name << " " << options << " column " << 100 + i;
      std::vector<double> v(1);
      EXPECT_TRUE(layer->GetGridValue(TPoint{3, 29}, v));
      EXPECT_EQ(float(v[0]), float(c.Image.Values[std::size_t(29 * 160 + 3)]));
      if (std::string(c.Name) == "f32") {
        EXPECT_FALSE(layer->GetGridValue(TPoint{7, 5}, v)) << "-3.4e38 is no data";
        EXPECT_FLOAT_EQ(layer->NoDataValue(), -3.4028234663852886e38f);
      }
      if (std::string(c.Name) == "i16") {
        EXPECT_EQ(layer->NoDataValue(), -32768.0f);
      }
      float lo = 3.4e38f, hi = -3.4e38f;
      for (std::size_t i = 0; i < c.Image.Values.size(); ++i)
        if (c.Image.Values[i] > -1e38) {
          lo = std::min(lo, float(c.Image.Values[i]));
          hi = std::max(hi, float(c.Image.Values[i]));
        }
      EXPECT_EQ(layer->MinValue(), lo) << c.Name << " (30 rows: every row scanned)";
      EXPECT_EQ(layer->MaxValue(), hi) << c.Name;
      EXPECT_EQ(LayerRows(*layer).size(), std::size_t(160 * 30 * 3));
    }
  }
}

// 16-bit RGB: 12-bit data draws with divisor 16; RGBA reports its extra byte.
TEST(LayerTIFF, SixteenBitRgbAndAlphaBytes) {
  TTempFolder dir;
  TTestTiff t;
  t.Width = 5;
  t.Height = 300;
  t.Samples = 3;
  t.Bits = 16;
  t.Photometric = 2;
  for (int i = 0; i < 5 * 300 * 3; ++i)
    t.Values.push_back(double((i * 37) % 4096));
  WriteFile(dir.File("rgb16.tif"), Write(t));
  auto layer = OpenTiff(dir.File("rgb16.tif"));
  EXPECT_EQ(layer->SampleDivisor(), 16);
  const std::vector<std::uint8_t> rows = LayerRows(*layer);
  for (int i = 0; i < 5 * 300; ++i)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(rows[std::size_t(3 * i + k)], std::uint8_t(int(t.Values[std::size_t(3 * i + 2 - k)]) / 16));
  EXPECT_NE(layer->InfoText().find("; 48 bit"), std::string::npos);
  WriteFile(dir.File("rgba.tif"), Write(Terrain(6, 4, 4, 2)));
  auto rgba = OpenTiff(dir.File("rgba.tif"));
  EXPECT_EQ(rgba->ExtraBytes(), 1);
  EXPECT_EQ(rgba->InfoText(),
            "TIFF - Tag Image File Format (TIF)\r\n6 x 4; 24 bit; 1 byte(s) Alfa Associated; "
            "Compression: None; 1/1 Page");
  TTestTiff ga = Terrain(6, 4, 2, 1); // grey and alpha: one extra byte
  WriteFile(dir.File("ga.tif"), Write(ga));
  auto grey = OpenTiff(dir.File("ga.tif"));
  EXPECT_EQ(grey->ExtraBytes(), 1);
  EXPECT_TRUE(LayerRows(*grey) == Expected(ga));
}

// Pages: three pages, a switch between draws, and next-IFD values that point
// back, at themselves or past the end.
TEST(LayerTIFF, PagesAndBrokenPageChains) {
  RequireTools();
  TTempFolder dir;
  const TTestTiff a = Terrain(20, 10, 3, 2, 1), b = MapLike(30, 12), c = Terrain(25, 8, 1, 1, 2);
  WriteFile(dir.File("a.tif"), Write(a));
  WriteFile(dir.File("b.tif"), Write(b));
  WriteFile(dir.File("c.tif"), Write(c));
  RunTool("tiffcp -c lzw " + Q(dir.File("a.tif")) + " " + Q(dir.File("b.tif")) + " " +
          Q(dir.File("c.tif")) + " " + Q(dir.File("abc.tif")));
  auto layer = OpenTiff(dir.File("abc.tif"));
  EXPECT_EQ(layer->PageCount(), 3);
  EXPECT_TRUE(LayerRows(*layer) == Expected(a));
  layer->SetPage(3);
  EXPECT_EQ(layer->Width(), 25);
  EXPECT_TRUE(LayerRows(*layer) == Expected(c));
  EXPECT_NE(layer->InfoText().find("; 3/3 Page"), std::string::npos);
  layer->PixelParams().SetPage(2);
  layer->Prepare(); // without a viewer the page still switches
  EXPECT_EQ(layer->CurrentPage(), 2);
  EXPECT_TRUE(LayerRows(*layer) == Expected(b));
  // big-endian files count their pages too
  RunTool("tiffcp -B " + Q(dir.File("a.tif")) + " " + Q(dir.File("b.tif")) + " " + Q(dir.File("mm.tif")));
  auto mm = OpenTiff(dir.File("mm.tif"));
  EXPECT_TRUE(mm->BigEndian());
  EXPECT_EQ(mm->PageCount(), 2);
  mm->SetPage(2);
  EXPECT_TRUE(LayerRows(*mm) == Expected(b));
  // patched chains: the second IFD's next pointer
  std::string bytes = ReadFile(dir.File("abc.tif"));
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
  };
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes[at + std::size_t(i)] = char(v >> (8 * i));
  };
  const std::uint32_t first = u32(4);
  const std::size_t firstNext = first + 2 + 12 * (std::uint8_t(bytes[first]) | std::uint8_t(bytes[first + 1]) << 8);
  const std::uint32_t second = u32(firstNext);
  const std::size_t secondNext = second + 2 + 12 * (std::uint8_t(bytes[second]) | std::uint8_t(bytes[second + 1]) << 8);
  for (std::uint32_t patch : {first, second, std::uint32_t(bytes.size() + 100)}) {
    std::string p = bytes;
    std::swap(p, bytes);
    put(secondNext, patch);
    WriteFile(dir.File("patched.tif"), bytes);
    std::swap(p, bytes);
    EXPECT_EQ(OpenTiff(dir.File("patched.tif"))->PageCount(), 2) << patch;
  }
}

// GeoTIFF: PixelIsArea and PixelIsPoint twins land on gdalinfo's corners;
// a .TFW wins and the description drops "Geo".
TEST(LayerTIFF, GeoTiffPlacementMatchesGdal) {
  RequireTools();
  SK_REQUIRE_TOOL("gdalinfo", "gdal-bin");
  TTempFolder dir;
  WriteFile(dir.File("src.tif"), Write(Terrain(40, 30, 1, 1)));
  const std::string area = dir.File("area.tif"), point = dir.File("point.tif");
  RunTool("gdal_translate -q -a_srs EPSG:32633 -a_ullr 100 230 300 80 " + Q(dir.File("src.tif")) + " " + Q(area));
  RunTool("gdal_translate -q -a_srs EPSG:32633 -a_ullr 100 230 300 80 -mo AREA_OR_POINT=Point " +
          Q(dir.File("src.tif")) + " " + Q(point));
  for (const std::string& f : {area, point}) {
    const std::string info = RunTool("gdalinfo " + Q(f));
    ASSERT_NE(info.find("Upper Left  (     100.000,     230.000)"), std::string::npos) << info;
    auto layer = OpenTiff(f);
    EXPECT_DOUBLE_EQ(layer->Extent().XMin, 100) << f;
    EXPECT_DOUBLE_EQ(layer->Extent().YMax, 230) << f;
    EXPECT_DOUBLE_EQ(layer->Extent().XMax, 300) << f;
    EXPECT_DOUBLE_EQ(layer->Extent().YMin, 80) << f;
    EXPECT_EQ(layer->InfoText().rfind("GeoTIFF - Tag Image File Format (TIF)\r\n40 x 30; 8 bit ; Grayscale; Compression: None; 1/1 Page", 0), 0u) << layer->InfoText();
  }
  WriteFile(dir.File("area.tfw"), "2\n0\n0\n-2\n1001\n2001\n");
  auto layer = OpenTiff(area);
  EXPECT_DOUBLE_EQ(layer->Extent().XMin, 1000);
  EXPECT_DOUBLE_EQ(layer->Extent().YMax, 2002);
  EXPECT_EQ(layer->InfoText().rfind("TIFF - Tag Image File Format (TIF)\r\n40 x 30; 8 bit; Grayscale", 0), 0u);
}

// A dormant layer drops its decoders and tile mappings; drawn again it
// rebuilds them and shows the same picture: tiled LZW with a predictor,
// PackBits strips, Group 4 strips and planar LZW.
TEST(LayerTIFF, DrawsTheSameAfterGoingDormant) {
  RequireTools();
  TTempFolder dir;
  const std::string rgb = dir.File("rgb.tif"), text = dir.File("text.tif");
  WriteFile(rgb, Write(Terrain(61, 47, 3, 2)));
  WriteFile(text, Write(TextLike(300, 90)));
  const std::vector<std::pair<std::string, std::string>> variants = {
      {"tiled-lzw", "gdal_translate -q -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=LZW -co PREDICTOR=2 " + Q(rgb)},
      {"packbits", "tiffcp -c packbits -r 5 " + Q(rgb)},
      {"band-lzw", "gdal_translate -q -co INTERLEAVE=BAND -co COMPRESS=LZW " + Q(rgb)},
      {"g4", "tiffcp -c g4 -r 16 " + Q(text)}};
  for (const auto& [name, command] : variants) {
    SCOPED_TRACE(name);
    const std::string out = dir.File(name + ".tif");
    RunTool(command + " " + Q(out));
    auto layer = OpenTiff(out);
    std::vector<std::uint8_t> rows = LayerRows(*layer);
    NonBlack(rows);
    EXPECT_TRUE(ExpectSameDrawAfterDormancy(layer.release()) == rows) << "the drawing differs from the rows";
  }
}

// Unsupported and damaged files: 0997 at open (ErrorNumber 99), 0031 while
// reading, never a read outside the file.
TEST(LayerTIFF, DamagedFilesGiveClearErrors) {
  TTempFolder dir;
  const std::string good = Write(Terrain(16, 8, 3, 2));
  auto openError = [&](const std::string& bytes) {
    WriteFile(dir.File("bad.tif"), bytes);
    try {
      OpenTiff(dir.File("bad.tif"));
    } catch (const EGIS_Exception& e) {
      return e.ErrorNumber();
    }
    return 0;
  };
  EXPECT_EQ(openError("II*\0"), 99);
  EXPECT_EQ(openError(good.substr(0, 40)), 99);
  std::string notTiff = good;
  notTiff[2] = 43; // BigTIFF
  EXPECT_EQ(openError(notTiff), 99);
  TTestTiff deflate = Terrain(4, 4, 1, 1);
  std::string d = Write(deflate);
  // compression 8 (Deflate) stays unsupported
  const std::size_t at = d.find(std::string("\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10));
  ASSERT_NE(at, std::string::npos);
  d[at + 8] = 8;
  EXPECT_EQ(openError(d), 99);
  try {
    WriteFile(dir.File("bad.tif"), notTiff);
    OpenTiff(dir.File("bad.tif"));
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(std::string(e.Message()).rfind("0997 Unsupported TIFF format", 0), 0u);
  }
  // pixel data cut short: the header opens, reading the rows is 0031
  WriteFile(dir.File("cut.tif"), good.substr(0, good.size() - 20));
  auto layer = OpenTiff(dir.File("cut.tif"));
  layer->WakeUp();
  std::vector<std::uint8_t> row(16 * 3);
  EXPECT_EQ(layer->CallLineReader(row.data(), 0, 48, 0), 48);
  try {
    layer->CallLineReader(row.data(), 7, 48, 0);
    ADD_FAILURE() << "the last row lies past the end";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.ErrorNumber(), 3);
  }
}

TEST(LayerTIFF, OpensThroughTheFactory) {
  GisRasterRegisterLayers();
  TTempFolder dir;
  WriteFile(dir.File("f.TIFF"), Write(Terrain(8, 8, 3, 2)));
  auto layer = GisCreateLayer("f", dir.File("f.TIFF"));
  ASSERT_NE(dynamic_cast<TGIS_LayerTIFF*>(layer.get()), nullptr);
  layer->Open();
  EXPECT_EQ(static_cast<TGIS_LayerTIFF*>(layer.get())->Width(), 8);
}

namespace {

/// An uncompressed chunky 8-bit image of `samples` samples a pixel whose
/// bytes follow from their place.
TTestTiff WideRows(int w, int h, int samples) {
  TTestTiff t;
  t.Width = w;
  t.Height = h;
  t.Samples = samples;
  t.Photometric = samples >= 3 ? 2 : 1;
  if (samples == 4) t.Extra[338] = {3, std::string("\x02\x00", 2)}; // unassociated alpha
  t.Packed.resize(std::size_t(w) * std::size_t(h) * std::size_t(samples));
  for (std::size_t i = 0; i < t.Packed.size(); ++i) t.Packed[i] = std::uint8_t((i * 2654435761u) >> 13);
  return t;
}

} // namespace

// Uncompressed rows over 8 MiB (2,796,203 RGB columns and more) are read:
// in pieces from the file, each pixel where the file has it, and drawn at
// the cost of what is shown. Compressed rows that wide, whose decoder would
// hold whole rows, stay refused as unsupported.
TEST(LayerTIFF, UncompressedRowsOverEightMebibytesAreRead) {
  TTempFolder dir;
  const struct {
    const char* Name;
    int W, H, Samples, RowsPerStrip;
  } cases[] = {{"RGB, 8,388,609 bytes a row", 2796203, 3, 3, 0},
               {"RGB, strips of a row", 2796203, 3, 3, 1},
               {"RGBA, 16,777,216 bytes a row", 4194304, 2, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestTiff t = WideRows(c.W, c.H, c.Samples);
    t.RowsPerStrip = c.RowsPerStrip;
    WriteFile(dir.File("wide.tif"), Write(t));
    auto layer = OpenTiff(dir.File("wide.tif"));
    ASSERT_EQ(layer->Width(), c.W);
    layer->WakeUp();
    // pieces at the start, in the middle and at the end of each row
    for (int y = 0; y < c.H; ++y)
      for (const int x : {0, c.W / 2 - 3, c.W - 1000}) {
        std::vector<std::uint8_t> got(1000 * 3);
        ASSERT_EQ(layer->CallLineReader(got.data(), y, 1000 * 3, 3 * x), 1000 * 3) << y << " " << x;
        int wrong = 0;
        for (int i = 0; i < 1000; ++i) {
          const std::uint8_t* p = &t.Packed[(std::size_t(y) * c.W + x + i) * c.Samples];
          std::uint8_t want[3] = {p[0], p[0], p[0]};
          if (c.Samples >= 3) want[0] = p[2], want[1] = p[1], want[2] = p[0];
          if (c.Samples == 1 && want[0] == 0) want[0] = want[1] = want[2] = 1; // grey's black
          wrong += std::memcmp(&got[std::size_t(3 * i)], want, 3) != 0;
        }
        EXPECT_EQ(wrong, 0) << "row " << y << " from " << x;
      }
    // the last 300 columns in 200 x 20 pixels are drawn
    TRasterView view(200, 20);
    TGIS_LayerTIFF* shownLayer = layer.release();
    view.Viewer().Add(shownLayer);
    const TGIS_Extent e = shownLayer->Extent();
    const double px = (e.XMax - e.XMin) / c.W;
    view.Viewer().SetVisibleExtent(GisExtent(e.XMax - 300 * px, e.YMin, e.XMax, e.YMax));
    const std::vector<std::uint8_t> shown = Render(view.Viewer(), 200, 20);
    EXPECT_NE(shown, std::vector<std::uint8_t>(shown.size(), 255)) << "nothing was drawn";
  }
  // the same rows LZW-compressed (the header's claim is enough)
  std::string lzw = Write(WideRows(2796203, 1, 3));
  const std::size_t at = lzw.find(std::string("\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10));
  ASSERT_NE(at, std::string::npos);
  lzw[at + 8] = 5;
  WriteFile(dir.File("lzw.tif"), lzw);
  try {
    OpenTiff(dir.File("lzw.tif"));
    ADD_FAILURE() << "opened";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(std::string(e.Message()).rfind("0997 Unsupported TIFF format", 0), 0u) << e.Message();
  }
}

// GDAL reads the same wide rows as the layer does.
TEST(LayerTIFF, WideRowsAgreeWithGdal) {
  SK_REQUIRE_TOOL("gdallocationinfo", "gdal-bin");
  TTempFolder dir;
  const TTestTiff t = WideRows(2796203, 2, 3);
  WriteFile(dir.File("wide.tif"), Write(t));
  auto layer = OpenTiff(dir.File("wide.tif"));
  layer->WakeUp();
  const int xs[] = {0, 1234567, 2796202};
  const int y = 1;
  // GDAL's bands 1 to 3 at each place, a line each, from one run.
  std::string places;
  for (const int x : xs) places += IntToStr(x) + " " + IntToStr(y) + "\n";
  std::istringstream values(RunTool("printf '" + places + "' | gdallocationinfo -valonly " + Q(dir.File("wide.tif"))));
  for (const int x : xs) {
    std::vector<std::uint8_t> got(3);
    ASSERT_EQ(layer->CallLineReader(got.data(), y, 3, 3 * x), 3);
    for (int b = 1; b <= 3; ++b) {
      std::string v;
      ASSERT_TRUE(std::getline(values, v)) << "GDAL answered band " << b << " at " << x;
      EXPECT_EQ(Trim(v), IntToStr(got[std::size_t(3 - b)])) << "band " << b << " at " << x;
    }
  }
}

namespace {

/// A chunky uncompressed image of `samples` samples of `bits` bits a pixel,
/// RGB and the rest extra samples; `withPixels` false leaves the pixels out
/// (a header claiming rows the file does not hold).
TTestTiff ManySamples(int w, int bits, int samples, bool withPixels) {
  TTestTiff t;
  t.Width = w;
  t.Height = 1;
  t.Samples = samples;
  t.Bits = bits;
  t.Photometric = 2;
  if (!withPixels) return t;
  const std::size_t n = std::size_t(w) * std::size_t(samples);
  if (bits == 8) {
    t.Packed.resize(n);
    for (std::size_t i = 0; i < n; ++i) t.Packed[i] = std::uint8_t((i * 2654435761u) >> 13);
  } else {
    t.Values.resize(n);
    for (std::size_t i = 0; i < n; ++i) t.Values[i] = double(((i * 2654435761u) >> 7) & 0x3FFF);
  }
  return t;
}

} // namespace

// A header claiming rows of half a gigabyte in a file of a kilobyte: the open
// and the reads of a row take the memory of the pixels asked for, in pieces,
// not of the row the header claims (the 16-bit file was refused only after
// 537 MB were allocated and cleared for its sample statistics; the line
// reader of the 8-bit one made a 268 MB row). Bounded by what the same
// layout costs at 64 columns, plus the caller's own output row.
TEST(LayerTIFF, ARowTheHeaderClaimsCostsWhatIsAskedNotWhatIsClaimed) {
  if (SK_ADDRESS_SANITIZER) GTEST_SKIP() << "resident sizes mean nothing under AddressSanitizer";
  TTempFolder dir;
  const int wide = 4194304;
  for (const int bits : {16, 8}) {
    SCOPED_TRACE(IntToStr(bits) + "-bit samples");
    // the good sample: the same layout, 64 columns with their pixels
    WriteFile(dir.File("good.tif"), Write(ManySamples(64, bits, 64, true)));
    std::vector<std::uint8_t> row(std::size_t(wide) * 3);
    std::fill(row.begin(), row.end(), std::uint8_t(1)); // resident before the measures
    const long good = PeakRssGrowth([&] {
      auto layer = OpenTiff(dir.File("good.tif"));
      EXPECT_EQ(layer->CallLineReader(row.data(), 0, 64 * 3, 0), 64 * 3);
    });
    if (good < 0) GTEST_SKIP() << "no /proc/self/clear_refs";
    const std::string hostile = Write(ManySamples(wide, bits, 64, false));
    EXPECT_LT(hostile.size(), 1300u);
    WriteFile(dir.File("claims.tif"), hostile);
    std::string outcome;
    const long grown = PeakRssGrowth([&] {
      try {
        auto layer = OpenTiff(dir.File("claims.tif"));
        layer->CallLineReader(row.data(), 0, wide * 3, 0);
        outcome = "read";
      } catch (const std::exception& e) {
        outcome = e.what();
      }
    });
    EXPECT_NE(outcome, "read") << "a row the file does not hold";
    EXPECT_LE(grown, good + (std::int64_t(16) << 20)) << "the good sample: " << good;
  }
}

// Rows of many pieces (16-bit RGB with extra samples, 2.6 MB a row): the
// sample statistics see the largest value wherever it stands, and the line
// and grid readers give every pixel across the pieces' seams.
TEST(LayerTIFF, SixteenBitRowsReadInPiecesGiveEveryPixel) {
  TTempFolder dir;
  const int w = 327680; // 8 bytes a pixel: two and a half mebibytes
  TTestTiff t = ManySamples(w, 16, 4, true);
  // the row's largest value in its last piece: the statistics halve the rest
  t.Values[std::size_t(w - 2) * 4 + 1] = 40000;
  WriteFile(dir.File("pieces.tif"), Write(t));
  auto layer = OpenTiff(dir.File("pieces.tif"));
  int divisor = 1;
  for (int limit = 255; limit < 40000; limit = 2 * limit + 1) divisor *= 2;
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  ASSERT_EQ(layer->CallLineReader(row.data(), 0, w * 3, 0), w * 3);
  std::vector<float> grid(std::size_t(w) * 3);
  ASSERT_EQ(layer->ReadGridLine(grid, 0, w, 0), w * 3);
  int wrongLine = 0, wrongGrid = 0;
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < 3; ++k) {
      const double v = t.Values[std::size_t(x) * 4 + std::size_t(2 - k)];
      wrongLine += row[std::size_t(3 * x + k)] != std::uint8_t(std::min(255, int(v) / divisor));
      wrongGrid += grid[std::size_t(3 * x + k)] != float(t.Values[std::size_t(x) * 4 + std::size_t(k)]);
    }
  EXPECT_EQ(wrongLine, 0);
  EXPECT_EQ(wrongGrid, 0);
}

namespace {

/// The layer for `path` through the layer factory, shown in `view` (whose
/// Add loads its configuration).
TGIS_LayerTIFF* AddedTiff(TRasterView& view, const std::string& path) {
  GisRasterRegisterLayers();
  auto made = GisCreateLayer("tiff", path);
  auto* layer = dynamic_cast<TGIS_LayerTIFF*>(made.get());
  if (layer == nullptr) return nullptr;
  view.Viewer().Add(made.release());
  view.Viewer().SetVisibleExtent(layer->Extent());
  return layer;
}

} // namespace

// Band-interleaved (planar) RGB and RGBA images, striped and tiled, stored
// and JPEG-compressed: the public row read, the line reader and GetBitmap
// give GDAL's pixels, for whole rows and parts of them.
TEST(LayerTIFF, PlanarImagesGiveGdalsPixelsThroughEveryRead) {
  RequireTools();
  struct TCase {
    const char* Name;
    int Samples;
    const char* Options;
  } cases[] = {
      {"rgb strips", 3, "-co INTERLEAVE=BAND"},
      {"rgb strips of 2 rows", 3, "-co INTERLEAVE=BAND -co BLOCKYSIZE=2"},
      {"rgba strips", 4, "-co INTERLEAVE=BAND"},
      {"rgb tiles", 3, "-co INTERLEAVE=BAND -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16"},
      {"rgba big-endian tiles", 4,
       "-co INTERLEAVE=BAND -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co ENDIANNESS=BIG"},
      // a JPEG image of one component a strip or tile of each plane
      {"rgb JPEG strips", 3, "-co INTERLEAVE=BAND -co COMPRESS=JPEG"},
      {"rgb JPEG strips of 8 rows", 3, "-co INTERLEAVE=BAND -co COMPRESS=JPEG -co BLOCKYSIZE=8"},
      {"rgba JPEG strips", 4, "-co INTERLEAVE=BAND -co COMPRESS=JPEG"},
      {"rgb JPEG big-endian tiles", 3,
       "-co INTERLEAVE=BAND -co COMPRESS=JPEG -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co ENDIANNESS=BIG"},
  };
  const int w = 37, h = 29;
  TTempFolder dir;
  const auto file = [&](std::size_t i, const char* what) { return dir.File(IntToStr(int(i)) + "-" + what); };
  // Every case's files made first, GDAL's in one process (see GdalBatch.h):
  // the planar image, then GDAL's red, green and blue of each of its pixels.
  std::vector<sktest::TGdalTranslateJob> gdalJobs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    WriteFile(file(i, "chunky.tif"), Write(Terrain(w, h, cases[i].Samples, 2)));
    gdalJobs.push_back({file(i, "chunky.tif"), file(i, "planar.tif"), cases[i].Options});
    gdalJobs.push_back({file(i, "planar.tif"), file(i, "gdal.raw"), "-of ENVI -co INTERLEAVE=BIP -b 1 -b 2 -b 3"});
  }
  EXPECT_EQ(sktest::GdalTranslateBatch(gdalJobs), "");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string g = ReadFile(file(i, "gdal.raw"));
    ASSERT_EQ(g.size(), std::size_t(w * h * 3));
    auto gdal = [&](int x, int y, int k) { return std::uint8_t(g[std::size_t(3 * (y * w + x) + k)]); };
    TRasterView view(w, h);
    TGIS_LayerTIFF* layer = AddedTiff(view, file(i, "planar.tif"));
    ASSERT_NE(layer, nullptr);
    if (layer->IsChunky()) {
      ADD_FAILURE() << "read as interleaved";
      continue;
    }
    int wrong = 0;
    using TRead = int (TGIS_LayerPixel::*)(std::uint8_t*, int, int, int);
    const std::pair<const char*, TRead> reads[] = {{"ReadLine", &TGIS_LayerPixel::ReadLine},
                                                   {"CallLineReader", &TGIS_LayerPixel::CallLineReader}};
    for (const auto& [what, read] : reads)
      for (int y = 0; y < h; ++y)
        for (const auto& [first, n] : std::vector<std::pair<int, int>>{{0, w}, {5, 20}, {w - 1, 1}}) {
          std::vector<std::uint8_t> row(std::size_t(3 * n));
          ASSERT_EQ((layer->*read)(row.data(), y, 3 * n, 3 * first), 3 * n) << what;
          for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
              if (row[std::size_t(3 * i + k)] != gdal(first + i, y, 2 - k) && ++wrong <= 3)
                ADD_FAILURE() << what << " pixel " << first + i << "," << y << " byte " << k;
        }
    TBitmap bitmap(w, h, pf24bit);
    ASSERT_TRUE(layer->GetBitmap(layer->Extent(), bitmap));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          if (bitmap.ScanLine(y)[3 * x + k] != gdal(x, y, 2 - k) && ++wrong <= 3)
            ADD_FAILURE() << "GetBitmap pixel " << x << "," << y << " byte " << k;
    EXPECT_EQ(wrong, 0);
  }
}

// GetGrid of 16-bit RGB pictures gives one value a cell, the byte of the
// pixel the picture shows there (as an 8-bit picture's grid does), at 1:1
// and reduced, narrow and wider than the rows read in pieces (2^20 pixels):
// every cell is filled and equals the picture's pixel.
TEST(LayerTIFF, GridsOfSixteenBitRgbArePicturePixels) {
  struct TCase {
    const char* Name;
    int Width, Columns, Alpha;
  } cases[] = {
      {"narrow, 1:1", 300, 300, 0},
      {"narrow with alpha, reduced", 300, 70, 1},
      {"under the width read in pieces, reduced", (1 << 20) - 64, 1024, 0},
      {"at that width, reduced", 1 << 20, 1024, 0},
      {"just past it, with alpha, reduced", (1 << 20) + 1, 700, 1},
      {"far past it, reduced", (1 << 20) + 40000, 1000, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder dir;
    TTestTiff t;
    t.Width = c.Width;
    t.Height = 2;
    t.Samples = 3 + c.Alpha;
    t.Bits = 16;
    t.Photometric = 2;
    // the three samples of a pixel alike: whichever band the grid takes
    for (int y = 0; y < t.Height; ++y)
      for (int x = 0; x < t.Width; ++x)
        for (int k = 0; k < t.Samples; ++k)
          t.Values.push_back(k < 3 ? double((x * 37 + y * 11) % 4096) : 65535.0);
    WriteFile(dir.File("rgb16.tif"), Write(t));
    t.Values.clear();
    TRasterView view(100, 10);
    TGIS_LayerTIFF* layer = AddedTiff(view, dir.File("rgb16.tif"));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->SampleDivisor(), 16);
    TGIS_GridArray grid(2, std::vector<float>(std::size_t(c.Columns), -1.0f));
    ASSERT_TRUE(layer->GetGrid(layer->Extent(), grid));
    TBitmap bitmap(c.Columns, 2, pf24bit);
    ASSERT_TRUE(layer->GetBitmap(layer->Extent(), bitmap));
    int wrong = 0, unfilled = 0;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < c.Columns; ++x) {
        const float cell = grid[std::size_t(y)][std::size_t(x)];
        unfilled += cell == -1.0f;
        const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
        const bool grey = p[0] == p[1] && p[1] == p[2];
        // at 1:1 the picture's pixel is the sample shown
        const bool placed = c.Columns != c.Width || p[0] == ((x * 37 + y * 11) % 4096) / 16;
        if ((cell != float(p[0]) || !grey || !placed) && ++wrong <= 3)
          ADD_FAILURE() << "cell " << x << "," << y << ": " << cell << ", the picture " << int(p[0]) << " "
                        << int(p[1]) << " " << int(p[2]);
      }
    EXPECT_EQ(unfilled, 0);
    EXPECT_EQ(wrong, 0);
  }
}

// Luma, chroma and alpha in JPEG pixels (GDAL refuses to write them, and
// libtiff and so GDAL refuse to read them) are refused at the open as an
// unsupported TIFF, bare and through the layer factory, where they opened
// and then failed at every paint: GDAL's red, green, blue and alpha pixels
// relabelled as luma and chroma.
TEST(LayerTIFF, JpegLumaAndChromaWithAlphaAreRefusedAtTheOpen) {
  RequireTools();
  TTempFolder dir;
  WriteFile(dir.File("src.tif"), Write(Terrain(37, 29, 4, 2)));
  RunTool("gdal_translate -q -co COMPRESS=JPEG -co ALPHA=YES " + Q(dir.File("src.tif")) + " " +
          Q(dir.File("rgba.tif")));
  std::string bytes = ReadFile(dir.File("rgba.tif"));
  ASSERT_GT(bytes.size(), 8u);
  ASSERT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
  auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(bytes[at])) | unsigned(std::uint8_t(bytes[at + 1])) << 8; };
  const std::size_t ifd = u16(4) | std::size_t(u16(6)) << 16;
  bool relabelled = false;
  for (unsigned i = 0; i < u16(ifd); ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) == 262 && u16(entry + 8) == 2) {
      bytes[entry + 8] = 6;
      relabelled = true;
    }
  }
  ASSERT_TRUE(relabelled);
  WriteFile(dir.File("ycbcr-alpha.tif"), bytes);
  EXPECT_EQ(RunTool("(gdal_translate -q -of ENVI " + Q(dir.File("ycbcr-alpha.tif")) + " " +
                    Q(dir.File("ycbcr-alpha.raw")) + " && echo read)"),
            "")
      << "GDAL reads luma, chroma and alpha";
  std::string failure;
  EXPECT_EQ(RowsOfFile(dir.File("rgba.tif"), failure).size(), std::size_t(37 * 29 * 3)) << failure;
  for (bool factory : {false, true}) {
    try {
      if (factory) {
        GisRasterRegisterLayers();
        auto created = GisCreateLayer("ycbcr", dir.File("ycbcr-alpha.tif"));
        ASSERT_NE(dynamic_cast<TGIS_LayerTIFF*>(created.get()), nullptr);
        created->Open();
      } else {
        OpenTiff(dir.File("ycbcr-alpha.tif"));
      }
      ADD_FAILURE() << "the layer opened" << (factory ? " through the factory" : "");
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.Message()).find("0997 Unsupported TIFF format"), std::string::npos) << e.Message();
    }
  }
}

// JPEG planes of luma and chroma (libtiff writes them; GDAL's own reading of
// them is no picture) are refused as an unsupported TIFF, opened bare and
// through the layer factory; the same pixels interleaved are read.
TEST(LayerTIFF, JpegPlanesOfLumaAndChromaAreRefused) {
  RequireTools();
  TTempFolder dir;
  WriteFile(dir.File("src.tif"), Write(Terrain(37, 29, 3, 2)));
  RunTool("tiffcp -c jpeg -p separate " + Q(dir.File("src.tif")) + " " + Q(dir.File("planes.tif")));
  RunTool("tiffcp -c jpeg -p contig " + Q(dir.File("src.tif")) + " " + Q(dir.File("chunky.tif")));
  std::string failure;
  EXPECT_EQ(RowsOfFile(dir.File("chunky.tif"), failure).size(), std::size_t(37 * 29 * 3)) << failure;
  EXPECT_TRUE(RowsOfFile(dir.File("planes.tif"), failure).empty());
  EXPECT_EQ(failure.rfind("0997 Unsupported TIFF format", 0), 0u) << failure;
  GisRasterRegisterLayers();
  auto layer = GisCreateLayer("planes", dir.File("planes.tif"));
  ASSERT_NE(dynamic_cast<TGIS_LayerTIFF*>(layer.get()), nullptr);
  try {
    layer->Open();
    ADD_FAILURE() << "the layer opened";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.Message()).find("0997 Unsupported TIFF format"), std::string::npos) << e.Message();
  }
}
