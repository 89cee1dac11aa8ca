// Every raster layer kind, opened through the layer factory from its good
// sample (and 32-bit grid TIFFs written here), through each public read of
// a pixel layer with a buffer of exactly the size asked: nothing is written
// past it (the sanitizer tree sees every byte), each read answers with data
// inside the buffer or raises the kernel's error, and a whole row read
// through the line reader comes back whole.
#include <cstring>
#include <filesystem>
#include <functional>

#include "gis/core/GisResource.h"
#include "gis/raster/GisLayerCADRG.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "tests/gis/raster/Jp2TestSupport.h"
#include "tests/gis/raster/TiffTestSupport.h"

namespace publicreads {

std::string Sample(const std::string& name) {
  const char* root = std::getenv("SK_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/" + name;
}

/// Runs a read; false (with a failure) when it raised anything but the
/// kernel's error.
bool Answers(const std::string& what, const std::function<void()>& read) {
  try {
    read();
    return true;
  } catch (const EGIS_Exception&) {
    return true;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << " raised " << e.what();
    return false;
  }
}

/// The byte ranges (offset, count) a caller may ask of a row `w` pixels
/// wide: the whole row, one pixel, the right half, a count that is no
/// whole pixel, and a part past the row's end.
std::vector<std::pair<int, int>> Ranges(int w) {
  return {{0, 3 * w}, {3 * (w / 2), 3}, {3 * (w / 2), 3 * (w - w / 2)}, {3, 7}, {3 * (w - 1), 30}};
}

void ReadEverything(TGIS_LayerPixel& layer, const std::string& name) {
  SCOPED_TRACE(name);
  const int w = layer.Width(), h = layer.Height();
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  layer.WakeUp();
  using TRead = int (TGIS_LayerPixel::*)(std::uint8_t*, int, int, int);
  const std::pair<const char*, TRead> lineReads[] = {
      {"ReadLine", &TGIS_LayerPixel::ReadLine},
      {"CallLineReader", &TGIS_LayerPixel::CallLineReader},
      {"ReadLineColored", &TGIS_LayerPixel::ReadLineColored},
      {"ReadLine8Bit", &TGIS_LayerPixel::ReadLine8Bit},
      {"ReadLine4Bit", &TGIS_LayerPixel::ReadLine4Bit},
      {"ReadLine1Bit", &TGIS_LayerPixel::ReadLine1Bit},
  };
  for (const int row : {0, h / 2, h - 1}) {
    for (const auto& reader : lineReads)
      for (const auto& range : Ranges(w)) {
        const char* what = reader.first;
        const TRead read = reader.second;
        const int offset = range.first, count = range.second;
        SCOPED_TRACE(std::string(what) + " row " + IntToStr(row) + " offset " + IntToStr(offset) +
                     " count " + IntToStr(count));
        // exactly the bytes asked for, on the heap, where a byte past them is seen
        auto buffer = std::make_unique<std::uint8_t[]>(std::size_t(count));
        int got = -1;
        if (!Answers(what, [&] { got = (layer.*read)(buffer.get(), row, count, offset); })) continue;
        if (got != -1) {
          EXPECT_GE(got, 0);
          EXPECT_LE(got, count);
        }
      }
    {
      // the line reader gives a whole row of the picture
      std::vector<std::uint8_t> whole(std::size_t(3) * std::size_t(w));
      int got = -1;
      try {
        got = layer.CallLineReader(whole.data(), row, 3 * w, 0);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "a whole row raised " << e.what();
      }
      EXPECT_EQ(got, 3 * w) << "row " << row;
    }
    for (const int count : {w, 1, w - w / 2}) {
      const int first = count == w ? 0 : w / 2;
      std::vector<float> values(static_cast<std::size_t>(count));
      int got = -1;
      Answers("ReadGridLine", [&] { got = layer.ReadGridLine(values, row, count, first); });
      EXPECT_LE(got, count) << "ReadGridLine row " << row << " from " << first;
    }
    int peeked = -1;
    Answers("PeekLine", [&] { layer.PeekLine(row, 3 * w, 0, peeked); });
    EXPECT_LE(peeked, 3 * w);
    std::vector<double> cellValues;
    Answers("GetGridValue", [&] { layer.GetGridValue(TPoint{w / 2, row}, cellValues); });
  }
  const TGIS_Extent e = layer.Extent();
  for (const double fx : {0.01, 0.5, 0.99})
    for (const double fy : {0.01, 0.5, 0.99}) {
      std::uint32_t rgb = 0;
      bool transparent = false;
      std::vector<double> values;
      const TGIS_Point p{e.XMin + fx * (e.XMax - e.XMin), e.YMin + fy * (e.YMax - e.YMin)};
      Answers("Locate", [&] { layer.Locate(p, rgb, transparent, values); });
    }
  TGIS_GridArray grid(5, std::vector<float>(7, 0.0f));
  Answers("GetGrid", [&] { layer.GetGrid(e, grid); });
  TBitmap bitmap(7, 5, pf24bit);
  Answers("GetBitmap", [&] { layer.GetBitmap(e, bitmap); });
}

class RasterPublicReads : public jp2test::TDecoderTest {};

TEST_F(RasterPublicReads, EveryLayerKindFillsNoMoreThanTheBufferAsked) {
  UseLibraries(jp2test::kAdapters);
  GisRasterRegisterLayers();
  TTempFolder dir;
  std::vector<std::string> files = {
      Sample("adf/good/hdr.adf"),      Sample("bil/good.bil"),     Sample("bmp/good-4bit.bmp"),
      Sample("bmp/good-v5-24bit.bmp"), Sample("bt/good.bt"),       Sample("cadrg/good/A.TOC"),
      Sample("dem/good.dem"),          Sample("dted/good.dt0"),    Sample("flt/good.flt"),
      Sample("grd/good.grd"),          Sample("img/good-rgb.img"), Sample("jp2/good.jp2"),
      Sample("jpeg/good.jpg"),         Sample("png/good.png"),     Sample("tiff/good-lzw.tif"),
      Sample("tiff/good-grid-geo.tif"),
  };
  // the JPEG 2000 picture under the other decoder's extension
  std::filesystem::copy_file(Sample("jp2/good.jp2"), dir.File("good.ecw"));
  files.push_back(dir.File("good.ecw"));
  // grids of 32-bit samples, 700 cells a row (a row of 2,100 colour bytes)
  const std::pair<const char*, TTestTiff> grids[] = {
      {"float32.tif", tifftest::Grid(700, 3, 32, 3)},
      {"int32.tif", tifftest::Grid(700, 3, 32, 2)},
      {"uint32.tif", tifftest::Grid(700, 3, 32, 1)},
      {"int16.tif", tifftest::Grid(700, 3, 16, 2)},
  };
  for (const auto& [name, tiff] : grids) {
    WriteFile(dir.File(name), tifftest::Write(tiff));
    files.push_back(dir.File(name));
  }
  for (const std::string& file : files) {
    std::unique_ptr<TGIS_LayerAbstract> layer = GisCreateLayer("r", file);
    ASSERT_NE(layer, nullptr) << file;
    auto* pixel = dynamic_cast<TGIS_LayerPixel*>(layer.get());
    ASSERT_NE(pixel, nullptr) << file;
    layer->Open();
    ReadEverything(*pixel, file);
  }
}

// A grid TIFF's ReadLine gives the cells as stored (the coloured cells are
// the line reader's), offset and count counted three bytes a cell: 16-bit
// cells fill two bytes of each three asked, 32-bit cells no more of them
// than the buffer holds (they once ran 700 bytes past a 2,100-byte row).
TEST(RasterPublicReadsTiff, GridRowsReadAsStoredWithinTheBuffer) {
  GisRasterRegisterLayers();
  TTempFolder dir;
  struct TCase {
    int Bits, SampleFormat, Cells; // cells delivered of the 700 asked
  };
  for (const TCase& c : {TCase{32, 3, 525}, TCase{32, 2, 525}, TCase{32, 1, 525}, TCase{16, 1, 700},
                         TCase{16, 2, 700}}) {
    SCOPED_TRACE(IntToStr(c.Bits) + " bits, format " + IntToStr(c.SampleFormat));
    const TTestTiff tiff = tifftest::Grid(700, 3, c.Bits, c.SampleFormat);
    WriteFile(dir.File("g.tif"), tifftest::Write(tiff));
    std::unique_ptr<TGIS_LayerAbstract> layer = GisCreateLayer("r", dir.File("g.tif"));
    ASSERT_NE(layer, nullptr);
    layer->Open();
    auto& pixel = dynamic_cast<TGIS_LayerPixel&>(*layer);
    // exactly the bytes asked: AddressSanitizer reports any byte past them
    std::vector<std::uint8_t> read(2100);
    ASSERT_EQ(pixel.ReadLine(read.data(), 1, 2100, 0), 3 * c.Cells);
    const std::size_t size = std::size_t(c.Bits / 8);
    // the value of the stored cell at `p` (little-endian)
    const auto cell = [&](const std::uint8_t* p) {
      if (c.Bits == 16) {
        const std::uint16_t u = std::uint16_t(p[0] | (p[1] << 8));
        return c.SampleFormat == 2 ? double(std::int16_t(u)) : double(u);
      }
      std::uint32_t u = 0;
      std::memcpy(&u, p, 4);
      if (c.SampleFormat != 3) return c.SampleFormat == 2 ? double(std::int32_t(u)) : double(u);
      float f = 0;
      std::memcpy(&f, &u, 4);
      return double(f);
    };
    for (int x = 0; x < c.Cells; ++x)
      ASSERT_EQ(cell(read.data() + size * std::size_t(x)), tiff.Values[std::size_t(700 + x)]) << "cell " << x;
    // from a later cell on, the cells from there
    const int later = c.Bits == 32 ? 7 : 10;
    std::vector<std::uint8_t> tail(30);
    ASSERT_EQ(pixel.ReadLine(tail.data(), 1, 30, 3 * 690), 3 * later);
    for (int x = 0; x < later; ++x)
      EXPECT_EQ(cell(tail.data() + size * std::size_t(x)), tiff.Values[std::size_t(700 + 690 + x)]) << "cell " << x;
  }
}

} // namespace publicreads
