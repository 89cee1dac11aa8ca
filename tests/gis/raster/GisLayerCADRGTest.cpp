// The CADRG/CIB decoder and layer over product sets written by the test's
// RPF writer (RpfTestWriter.h): frames in both byte orders, plain and
// NITF-wrapped tables of contents, palettes of 216 and 217 colours, masks,
// several scales, the frame slots, and damage.
#include "tests/gis/raster/RpfTestWriter.h"
#include "tests/gis/raster/RasterTestSupport.h"

#include <cstring>
#include <functional>
#include <filesystem>
#include <set>

#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/raster/GisLayerCADRG.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tests/support/Oracles.h"

namespace cadrgtest {

using rpftest::TRpfFrameRef;
using rpftest::TRpfFrameSpec;
using rpftest::TRpfRect;

/// Compares `n` pixels of a decoded row with the frame's tables; the
/// mismatches (at most a few are reported).
int RowMismatches(const TRpfFrameSpec& f, const std::uint8_t* row, int y, int first, int n) {
  int wrong = 0;
  for (int i = 0; i < n; ++i) {
    const auto want = f.Pixel(first + i, y);
    if (row[3 * i] != want[0] || row[3 * i + 1] != want[1] || row[3 * i + 2] != want[2]) {
      if (++wrong <= 3)
        ADD_FAILURE() << "pixel " << first + i << "," << y << ": " << int(row[3 * i]) << " "
                      << int(row[3 * i + 1]) << " " << int(row[3 * i + 2]) << " instead of "
                      << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
    }
  }
  return wrong;
}

struct TProductSet {
  std::string Toc;
};

/// One rectangle of frames (`ns` x `ew`), each frame of spec `spec(row, col)`.
template <class TSpec>
TProductSet WriteSet(const TTempFolder& dir, bool big, bool nitf, int ns, int ew, TSpec spec,
                     const std::string& path = "./RPF/ZONE2/") {
  std::vector<TRpfFrameRef> refs;
  std::filesystem::create_directories(dir.path / "rpf" / "zone2");
  for (int r = 0; r < ns; ++r)
    for (int c = 0; c < ew; ++c) {
      const std::string name = "F" + IntToStr(r) + "X" + IntToStr(c) + ".I21";
      refs.push_back({0, r, c, path, name});
      WriteFile((dir.path / "rpf" / "zone2" / LowerCase(name)).string(),
                rpftest::RpfFrame(spec(r, c), big, false));
    }
  TRpfRect rect;
  rect.FramesNS = ns;
  rect.FramesEW = ew;
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc({rect}, refs, big, nitf));
  return {dir.File("A.TOC")};
}

TEST(FileCADRG, FramesDecodeAsTheirTablesSay) {
  struct TCase {
    const char* Name;
    bool Big, Nitf;
    int Colors;
    bool Grey, Masked;
  } cases[] = {
      {"big-endian, plain, 216", true, false, 216, false, false},
      {"little-endian, NITF, 217", false, true, 217, false, false},
      {"grey elements", true, false, 216, true, false},
      {"masked subframes", false, false, 217, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder dir;
    TRpfFrameSpec spec;
    spec.Seed = 3;
    spec.Colors = c.Colors;
    spec.GreyElements = c.Grey;
    spec.Masked = c.Masked;
    spec.Missing[0] = spec.Missing[7] = spec.Missing[35] = c.Masked;
    const TProductSet set = WriteSet(dir, c.Big, c.Nitf, 1, 1, [&](int, int) { return spec; });
    TGIS_FileCADRGDecoder d(set.Toc);
    EXPECT_EQ(d.BigEndian(), c.Big);
    ASSERT_EQ(d.Frames().size(), 1u);
    EXPECT_EQ(d.PathOf(d.Frames()[0].PathOffset), "./RPF/ZONE2/");
    EXPECT_EQ(d.ProductKind(), 0);
    std::vector<std::uint8_t> row(1536 * 3);
    for (int y : {0, 3, 255, 256, 700, 1535})
      for (int first : {0, 5, 300, 1535}) {
        const int n = 1536 - first;
        ASSERT_EQ(d.DecodeFrameRow(0, y, row.data(), n * 3, first), n * 3);
        EXPECT_EQ(RowMismatches(spec, row.data(), y, first, n), 0) << "row " << y << " from " << first;
      }
    // the count limits the bytes written
    std::fill(row.begin(), row.end(), 0xAB);
    EXPECT_EQ(d.DecodeFrameRow(0, 10, row.data(), 7, 1), 6);
    EXPECT_EQ(row[6], 0xAB);
    EXPECT_EQ(d.DecodeFrameRow(0, 1536, row.data(), 30, 0), 0);
    EXPECT_EQ(d.FrameFileReads(), 1);
  }
}

TEST(FileCADRG, SlotsKeepFiftyOneFramesAndNamesIgnoreCase) {
  TTempFolder dir;
  // 52 frames of one row; upper-case names and paths find lower-case files
  const TProductSet set = WriteSet(dir, true, false, 1, 52, [](int, int c) {
    TRpfFrameSpec s;
    s.Seed = c % 5;
    return s;
  });
  TGIS_FileCADRGDecoder d(set.Toc);
  std::vector<std::uint8_t> row(30);
  for (int f = 0; f < 52; ++f)
    ASSERT_EQ(d.DecodeFrameRow(f, 0, row.data(), 30, 0), 30);
  EXPECT_EQ(d.FrameFileReads(), 52);
  d.DecodeFrameRow(51, 1, row.data(), 30, 0); // still held
  EXPECT_EQ(d.FrameFileReads(), 52);
  d.DecodeFrameRow(0, 1, row.data(), 30, 0); // the first gave its slot to the 52nd
  EXPECT_EQ(d.FrameFileReads(), 53);
  TRpfFrameSpec s;
  s.Seed = 0;
  EXPECT_EQ(RowMismatches(s, row.data(), 1, 0, 10), 0);
}

TEST(LayerCADRG, ChildrenByScaleFramesFromTheSouthAndTransparency) {
  TTempFolder dir;
  std::filesystem::create_directories(dir.path / "rpf");
  // a 1:50K rectangle of 2 x 2 frames (one missing) and a 1:250K one of 1
  TRpfFrameSpec specs[3];
  for (int i = 0; i < 3; ++i)
    specs[i].Seed = i + 1;
  std::vector<TRpfFrameRef> refs = {
      {0, 0, 0, "./rpf/", "S00.I42"}, {0, 1, 0, "./rpf/", "S10.I42"}, {0, 1, 1, "./rpf/", "S11.I42"},
      {1, 0, 0, "./rpf/", "L00.I21"}};
  WriteFile(dir.File("rpf/S00.I42"), rpftest::RpfFrame(specs[0], true, false));
  WriteFile(dir.File("rpf/S10.I42"), rpftest::RpfFrame(specs[1], true, false));
  WriteFile(dir.File("rpf/S11.I42"), rpftest::RpfFrame(specs[2], true, false));
  WriteFile(dir.File("rpf/L00.I21"), rpftest::RpfFrame(specs[0], true, false));
  TRpfRect small, large;
  small.Scale = "1:50K";
  small.North = 46, small.South = 45.5, small.West = 14, small.East = 14.5;
  small.FramesNS = small.FramesEW = 2;
  large.Scale = "1:250K ";
  large.North = 47, large.South = 45, large.West = 13, large.East = 15;
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc({small, large}, refs, true, true));
  GisRasterRegisterLayers();
  auto made = GisCreateLayer("set", dir.File("A.TOC"));
  auto* layer = dynamic_cast<TGIS_LayerCADRG*>(made.get());
  ASSERT_NE(layer, nullptr);
  layer->Open();
  ASSERT_EQ(layer->Children().size(), 2u);
  EXPECT_EQ(layer->Children()[0]->ScaleDenominator(), 250000);
  EXPECT_EQ(layer->Children()[1]->ScaleDenominator(), 50000);
  EXPECT_DOUBLE_EQ(layer->Extent().XMin, 13);
  EXPECT_DOUBLE_EQ(layer->Extent().YMax, 47);
  EXPECT_NE(layer->InfoText().find("CADRG - Compressed ARC Digitized Raster Graphics (TOC)\r\n"),
            std::string::npos);
  T_LayerCADRG_Child& child = *layer->Children()[1];
  EXPECT_EQ(child.Width(), 3072);
  EXPECT_DOUBLE_EQ(child.Extent().XMax, 14.5);
  // the top frame row is index row 1 (counted from the south); the bottom
  // right frame is missing and shows the transparent colour
  std::vector<std::uint8_t> row(3072 * 3);
  ASSERT_EQ(child.ReadLine(row.data(), 10, 3072 * 3, 0), 3072 * 3);
  EXPECT_EQ(RowMismatches(specs[1], row.data(), 10, 0, 1536), 0);
  EXPECT_EQ(RowMismatches(specs[2], row.data() + 1536 * 3, 10, 0, 1536), 0);
  ASSERT_EQ(child.ReadLine(row.data(), 1536 + 20, 1000 * 3, 1000 * 3), 3000);
  EXPECT_EQ(RowMismatches(specs[0], row.data(), 20, 1000, 536), 0);
  for (int i = 536; i < 1000; ++i)
    ASSERT_TRUE(row[3 * i] == 255 && row[3 * i + 1] == 0 && row[3 * i + 2] == 0) << i;
  // the viewer's Add loads the configuration: the transparent colour's zone
  TRasterView view(200, 200);
  view.Viewer().Add(made.release());
  EXPECT_EQ(layer->PixelParams().TransparentZone().Count(), 1);
  EXPECT_EQ(layer->PixelParams().TransparentZone()[0], "$000000FF,$000000FF");
  view.Viewer().SetVisibleExtent(GisExtent(14, 45.5, 14.5, 46));
  const auto shown = Render(view.Viewer(), 200, 200);
  EXPECT_NE(shown, std::vector<std::uint8_t>(shown.size(), 255)) << "nothing was drawn";
}

TEST(LayerCADRG, DamagedTablesAndFrames) {
  TTempFolder dir;
  TRpfFrameSpec spec;
  const TProductSet set = WriteSet(dir, false, false, 1, 2, [&](int, int) { return spec; });
  const std::string toc = ReadFile(set.Toc);
  struct TCut {
    const char* Name;
    std::string Bytes;
  } cuts[] = {
      {"empty", ""},
      {"header only", toc.substr(0, 60)},
      {"half", toc.substr(0, toc.size() / 2)},
      {"NITF without an RPF header", "NITF02.00" + std::string(500, ' ')},
  };
  for (const TCut& c : cuts) {
    WriteFile(dir.File("B.TOC"), c.Bytes);
    TGIS_LayerCADRG l;
    l.SetPath(dir.File("B.TOC"));
    try {
      l.Open();
      ADD_FAILURE() << c.Name << " opened";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.ErrorText(), dir.File("B.TOC")) << c.Name;
    }
  }
  // a frame cut short, and one whose file is gone, draw transparent
  const std::string frame = dir.File("rpf/zone2/f0x0.i21");
  WriteFile(frame, ReadFile(frame).substr(0, 100000));
  std::filesystem::remove(dir.File("rpf/zone2/f0x1.i21"));
  TGIS_LayerCADRG l;
  l.SetPath(set.Toc);
  l.Open();
  std::vector<std::uint8_t> row(3072 * 3, 7);
  ASSERT_EQ(l.Children()[0]->ReadLine(row.data(), 5, 3072 * 3, 0), 3072 * 3);
  for (int i = 0; i < 3072; ++i)
    ASSERT_TRUE(row[3 * i] == 255 && row[3 * i + 1] == 0 && row[3 * i + 2] == 0) << i;
}

} // namespace cadrgtest

namespace cadrgtest {

std::string CadrgSample(const std::string& name) {
  const char* root = std::getenv("SK_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/cadrg/" + name;
}

/// The stored samples: a product set of one masked frame, and a table of
/// contents cut short. SK_WRITE_RPF_SAMPLES=<source folder> writes them
/// (and the fuzz seeds) again.
TEST(LayerCADRG, StoredSamples) {
  TRpfFrameSpec spec;
  spec.Seed = 4;
  spec.Colors = 217;
  spec.Masked = true;
  spec.Missing.fill(true);
  spec.Missing[7] = false;
  if (const char* out = std::getenv("SK_WRITE_RPF_SAMPLES")) {
    const std::filesystem::path root(out);
    const auto good = root / "tests/data/cadrg/good", damaged = root / "tests/data/cadrg/damaged";
    std::filesystem::create_directories(good / "rpf");
    std::filesystem::create_directories(damaged);
    const std::string frame = rpftest::RpfFrame(spec, true, true);
    TRpfRect rect;
    const std::string toc =
        rpftest::RpfToc({rect}, {{0, 0, 0, "./RPF/", "F0X0.I21"}}, true, true);
    WriteFile((good / "A.TOC").string(), toc);
    WriteFile((good / "rpf/f0x0.i21").string(), frame);
    WriteFile((damaged / "A.TOC").string(), toc.substr(0, toc.size() - 40));
    const auto corpus = root / "fuzz/corpus/cadrg";
    std::filesystem::create_directories(corpus);
    auto seed = [](const std::string& t, const std::string& f) {
      std::string s(4, '\0');
      for (int i = 0; i < 4; ++i)
        s[std::size_t(i)] = char((t.size() >> (24 - 8 * i)) & 0xFF);
      return s + t + f;
    };
    WriteFile((corpus / "good").string(), seed(toc, frame));
    WriteFile((corpus / "damaged-frame").string(), seed(toc, frame.substr(0, 30000)));
    WriteFile((corpus / "damaged-toc").string(), seed(toc.substr(0, toc.size() - 40), frame));
  }
  TGIS_LayerCADRG good;
  good.SetPath(CadrgSample("good/A.TOC"));
  good.Open();
  ASSERT_EQ(good.Children().size(), 1u);
  std::vector<std::uint8_t> row(1536 * 3);
  for (int y : {0, 300, 511, 1535}) {
    ASSERT_EQ(good.Children()[0]->ReadLine(row.data(), y, 1536 * 3, 0), 1536 * 3);
    EXPECT_EQ(RowMismatches(spec, row.data(), y, 0, 1536), 0) << "row " << y;
  }
  TGIS_LayerCADRG damaged;
  damaged.SetPath(CadrgSample("damaged/A.TOC"));
  EXPECT_THROW(damaged.Open(), EGIS_Exception);
}

} // namespace cadrgtest

namespace cadrgtest {

// A dormant product set draws the same picture again (its frames stay in
// the decoder's slots; the children read them again).
TEST(LayerCADRG, DrawsTheSameAfterGoingDormant) {
  auto* layer = new TGIS_LayerCADRG;
  layer->SetPath(CadrgSample("good/A.TOC"));
  layer->Open();
  ExpectSameDrawAfterDormancy(layer);
}

} // namespace cadrgtest

namespace cadrgtest {

// GDAL's RPF reader over a product set of NITF frames (2 x 2 frames of a
// 1:250K rectangle) shows what the layer shows, pixel for pixel, but for
// the palette's own (0, 0, 255), which the layer draws as (0, 0, 254) so
// that it stays apart from the transparent colour.
TEST(LayerCADRG, AgreesWithGdalPixelForPixel) {
  SK_REQUIRE_TOOL("gdal_translate", "gdal-bin");
  TTempFolder dir;
  std::filesystem::create_directories(dir.path / "rpf");
  std::vector<TRpfFrameRef> refs;
  TRpfFrameSpec specs[2][2];
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      TRpfFrameSpec& s = specs[r][c];
      s.Seed = 1 + 2 * r + c;
      s.Colors = 217;
      s.IndexModulus = 217;
      s.PaletteSeed = 9; // one palette for the set, as GDAL shows the first frame's for all
      const double south = 45 + 0.5 * r, west = 14 + 0.5 * c;
      s.Coverage = {south + 0.5, west, south, west, south + 0.5, west + 0.5, south, west + 0.5,
                    100, 100, 0.5 / 1536, 0.5 / 1536};
      const std::string name = "000" + IntToStr(r) + IntToStr(c) + "F11.I21";
      refs.push_back({0, r, c, "./rpf/", name});
      WriteFile(dir.File("rpf/" + name), rpftest::RpfNitfFrame(s, name));
    }
  TRpfRect rect;
  rect.FramesNS = rect.FramesEW = 2;
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc({rect}, refs, true, false));
  // the set's one table-of-contents entry, as GDAL names it
  const std::string info = RunTool("gdalinfo " + dir.File("A.TOC"));
  const std::string key = "SUBDATASET_1_NAME=";
  const std::size_t at = info.find(key);
  ASSERT_NE(at, std::string::npos) << info;
  const std::string entry = info.substr(at + key.size(), info.find('\n', at) - at - key.size());
  RunTool("gdal_translate -q -of ENVI -expand rgb \"" + entry + "\" " + dir.File("g.raw"));
  const std::string g = ReadFile(dir.File("g.raw"));
  constexpr int side = 3072;
  ASSERT_EQ(g.size(), std::size_t(side) * side * 3)
      << "GDAL did not read the set: " << sktest::RunCommand("gdalinfo " + dir.File("A.TOC") + " 2>&1");
  TGIS_LayerCADRG layer;
  layer.SetPath(dir.File("A.TOC"));
  layer.Open();
  ASSERT_EQ(layer.Children().size(), 1u);
  T_LayerCADRG_Child& child = *layer.Children()[0];
  ASSERT_EQ(child.Width(), side);
  std::vector<std::uint8_t> row(side * 3);
  std::int64_t differ = 0, palette255 = 0;
  for (int y = 0; y < side; ++y) {
    ASSERT_EQ(child.ReadLine(row.data(), y, side * 3, 0), side * 3);
    for (int x = 0; x < side; ++x) {
      const std::size_t plane = std::size_t(side) * side, at = std::size_t(y) * side + std::size_t(x);
      const std::uint8_t r = std::uint8_t(g[at]), gr = std::uint8_t(g[plane + at]),
                         b = std::uint8_t(g[2 * plane + at]);
      const std::uint8_t* ours = row.data() + 3 * x;
      if (ours[0] == b && ours[1] == gr && ours[2] == r) continue;
      if (r == 0 && gr == 0 && b == 255 && ours[0] == 254 && ours[1] == 0 && ours[2] == 0) {
        ++palette255;
        continue;
      }
      if (++differ <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": GDAL " << int(r) << " " << int(gr) << " "
                      << int(b) << ", ours " << int(ours[2]) << " " << int(ours[1]) << " " << int(ours[0]);
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(palette255, 0) << "no pixel of the palette's (0, 0, 255) was seen";
  // GDAL places the set as the layer does
  EXPECT_NE(info.find("Upper Left  (  14.0000000,  46.0000000)"), std::string::npos) << info;
  EXPECT_DOUBLE_EQ(child.Extent().XMin, 14);
  EXPECT_DOUBLE_EQ(child.Extent().YMax, 46);
}

} // namespace cadrgtest

namespace cadrgtest {

// A rectangle may claim far more frames than its index lists: the widest
// the index can number (65536 frames, 100 million pixels east-west) with
// one frame at each end draws at the cost of what it shows, the frames
// where they are and the transparent colour (the background) between them.
TEST(LayerCADRG, AWideRectangleOfFewFramesDrawsWhatItShows) {
  TTempFolder dir;
  std::filesystem::create_directories(dir.path / "rpf");
  TRpfFrameSpec west, east;
  west.Seed = 2;
  east.Seed = 5;
  WriteFile(dir.File("rpf/W.I21"), rpftest::RpfFrame(west, true, false));
  WriteFile(dir.File("rpf/E.I21"), rpftest::RpfFrame(east, true, false));
  TRpfRect rect;
  rect.West = -180, rect.East = 180, rect.South = 0, rect.North = 36;
  rect.FramesEW = 65536;
  WriteFile(dir.File("A.TOC"),
            rpftest::RpfToc({rect}, {{0, 0, 0, "./rpf/", "W.I21"}, {0, 0, 65535, "./rpf/", "E.I21"}},
                            true, false));
  auto* layer = new TGIS_LayerCADRG;
  layer->SetPath(dir.File("A.TOC"));
  layer->Open();
  ASSERT_EQ(layer->Children().size(), 1u);
  T_LayerCADRG_Child& child = *layer->Children()[0];
  ASSERT_EQ(child.Width(), 65536 * 1536);
  // a row read across the gap: the east frame at its place, transparent before
  std::vector<std::uint8_t> row(3 * 3000);
  const int from = 65535 * 1536 - 1000;
  ASSERT_EQ(child.ReadLine(row.data(), 7, 3 * 3000, 3 * from), 3 * 2536);
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(row[3 * i] == 255 && row[3 * i + 1] == 0 && row[3 * i + 2] == 0) << i;
  EXPECT_EQ(RowMismatches(east, row.data() + 3 * 1000, 7, 0, 1536), 0);
  // the whole rectangle in a window 200 pixels wide: the west frame shows
  // in the first column (each column spans 330 frames), the background in
  // every other
  TRasterView view(200, 20);
  view.Viewer().Add(layer);
  view.Viewer().SetVisibleExtent(layer->Extent());
  const std::vector<std::uint8_t> shown = Render(view.Viewer(), 200, 20);
  const auto isWhite = [&](int x, int y) {
    const std::uint8_t* p = &shown[std::size_t(3 * (y * 200 + x))];
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  int framed = 0;
  for (int y = 0; y < 20; ++y) {
    framed += !isWhite(0, y);
    for (int x = 1; x < 200; ++x)
      ASSERT_TRUE(isWhite(x, y)) << "pixel " << x << "," << y << " where no frame is";
  }
  EXPECT_GE(framed, 10) << "the west frame was not drawn";
  EXPECT_LE(layer->Decoder()->FrameFileReads(), 2);
}

// Tables whose frames cannot exist: more frames in a row or column than the
// index can number, or an index entry outside its rectangle.
TEST(LayerCADRG, TablesWhoseFramesCannotExistAreRefused) {
  struct TCase {
    const char* Name;
    int FramesNS, FramesEW;
    TRpfFrameRef Frame;
  } cases[] = {
      {"65537 frames east-west", 1, 65537, {0, 0, 0, "./", "A.I21"}},
      {"65537 frames north-south", 65537, 1, {0, 0, 0, "./", "A.I21"}},
      {"a frame east of the rectangle", 2, 2, {0, 1, 2, "./", "A.I21"}},
      {"a frame north of the rectangle", 2, 2, {0, 2, 0, "./", "A.I21"}},
      {"a frame of a rectangle the table lacks", 2, 2, {1, 0, 0, "./", "A.I21"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder dir;
    TRpfRect rect;
    rect.FramesNS = c.FramesNS;
    rect.FramesEW = c.FramesEW;
    WriteFile(dir.File("A.TOC"), rpftest::RpfToc({rect}, {c.Frame}, false, false));
    TGIS_LayerCADRG l;
    l.SetPath(dir.File("A.TOC"));
    try {
      l.Open();
      ADD_FAILURE() << "opened";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.ErrorText(), dir.File("A.TOC"));
    }
  }
}

} // namespace cadrgtest

namespace cadrgtest {

// Of rectangles that are the same, frames and all, the last listed stands
// for them: it draws after a rectangle of the same scale listed between
// them, as the drawing's own rule has the last one seen.
TEST(LayerCADRG, OfTheSameRectanglesTheLastStandsForThem) {
  TTempFolder dir;
  std::filesystem::create_directories(dir.path / "rpf");
  TRpfFrameSpec a, b;
  a.Seed = 1;
  b.Seed = 4;
  WriteFile(dir.File("rpf/A.I21"), rpftest::RpfFrame(a, true, false));
  WriteFile(dir.File("rpf/B.I21"), rpftest::RpfFrame(b, true, false));
  TRpfRect first, between;
  between.West = 14.5, between.East = 15.5; // overlaps the other half
  WriteFile(dir.File("A.TOC"),
            rpftest::RpfToc({first, between, first},
                            {{0, 0, 0, "./rpf/", "A.I21"}, {1, 0, 0, "./rpf/", "B.I21"},
                             {2, 0, 0, "./rpf/", "A.I21"}},
                            true, false));
  auto layer = std::make_unique<TGIS_LayerCADRG>();
  layer->SetPath(dir.File("A.TOC"));
  layer->Open();
  ASSERT_EQ(layer->Children().size(), 2u);
  EXPECT_EQ(layer->Children()[0]->Rectangle(), 1);
  EXPECT_EQ(layer->Children()[1]->Rectangle(), 2);
  // the picture is that of the table listing the rectangle between first
  auto picture = [&](const std::string& toc) {
    auto* l = new TGIS_LayerCADRG;
    l->SetPath(toc);
    l->Open();
    TRasterView view(100, 50);
    view.Viewer().Add(l);
    view.Viewer().SetVisibleExtent(GisExtent(14, 45, 15.5, 46));
    return Render(view.Viewer(), 100, 50);
  };
  WriteFile(dir.File("B.TOC"),
            rpftest::RpfToc({between, first}, {{0, 0, 0, "./rpf/", "B.I21"}, {1, 0, 0, "./rpf/", "A.I21"}},
                            true, false));
  WriteFile(dir.File("C.TOC"),
            rpftest::RpfToc({first, between}, {{0, 0, 0, "./rpf/", "A.I21"}, {1, 0, 0, "./rpf/", "B.I21"}},
                            true, false));
  const std::vector<std::uint8_t> shown = picture(dir.File("A.TOC"));
  EXPECT_TRUE(shown == picture(dir.File("B.TOC")));
  EXPECT_FALSE(shown == picture(dir.File("C.TOC"))) << "the order of the rectangles shows";
}

// Two rectangles of one place, size and scale but other frames each draw
// their own, with or without many rectangles elsewhere before them (past
// the children kept by place, rectangles share a child): the picture is
// that of the two as layers of their own stacked in order, pixel for pixel,
// and Locate answers what it shows.
TEST(LayerCADRG, RectanglesAlikeButForTheirFramesDrawAsTheirOwnLayers) {
  TTempFolder dir;
  std::filesystem::create_directories(dir.path / "rpf");
  TRpfFrameSpec a, b, c;
  a.Seed = 1, b.Seed = 4, c.Seed = 9;
  a.IndexModulus = b.IndexModulus = c.IndexModulus = 1; // one colour a frame
  c.Masked = true, c.Missing[14] = true; // the rectangle below shows through
  WriteFile(dir.File("rpf/A.I21"), rpftest::RpfFrame(a, true, false));
  WriteFile(dir.File("rpf/B.I21"), rpftest::RpfFrame(b, true, false));
  WriteFile(dir.File("rpf/C.I21"), rpftest::RpfFrame(c, true, false));
  TRpfRect two;
  two.West = 14, two.East = 16, two.FramesEW = 2;
  // the first: frames at both columns; the second only at the east one,
  // with a subframe missing
  const std::vector<TRpfFrameRef> first = {{0, 0, 0, "./rpf/", "A.I21"}, {0, 0, 1, "./rpf/", "B.I21"}};
  const std::vector<TRpfFrameRef> second = {{0, 0, 1, "./rpf/", "C.I21"}};
  WriteFile(dir.File("FIRST.TOC"), rpftest::RpfToc({two}, first, true, false));
  WriteFile(dir.File("SECOND.TOC"), rpftest::RpfToc({two}, second, true, false));
  constexpr int w = 160, h = 80;
  const TGIS_Extent shownExtent = GisExtent(14, 45, 16, 46);
  auto open = [](const std::string& toc) {
    auto* l = new TGIS_LayerCADRG;
    l->SetPath(toc);
    l->Open();
    return l;
  };
  TRasterView own(w, h);
  own.Viewer().Add(open(dir.File("FIRST.TOC")));
  own.Viewer().Add(open(dir.File("SECOND.TOC")));
  own.Viewer().SetVisibleExtent(shownExtent);
  const std::vector<std::uint8_t> want = Render(own.Viewer(), w, h);
  for (const int fillers : {0, 300}) {
    SCOPED_TRACE(IntToStr(fillers) + " rectangles before them");
    // rectangles of one frame each, every one at a place of its own far
    // from the two
    std::vector<TRpfRect> rects;
    std::vector<TRpfFrameRef> refs;
    for (int k = 0; k < fillers; ++k) {
      TRpfRect r;
      r.West = -170 + k * 0.5, r.East = r.West + 0.4, r.North = -40, r.South = -41;
      refs.push_back({int(rects.size()), 0, 0, "./rpf/", "A.I21"});
      rects.push_back(r);
    }
    for (const auto* set : {&first, &second}) {
      for (TRpfFrameRef f : *set) {
        f.Rect = int(rects.size());
        refs.push_back(f);
      }
      rects.push_back(two);
    }
    WriteFile(dir.File("ALL.TOC"), rpftest::RpfToc(rects, refs, true, false));
    TGIS_LayerCADRG* layer = open(dir.File("ALL.TOC"));
    TRasterView view(w, h);
    view.Viewer().Add(layer);
    view.Viewer().SetVisibleExtent(shownExtent);
    const std::vector<std::uint8_t> shown = Render(view.Viewer(), w, h);
    ASSERT_EQ(shown.size(), want.size());
    int differ = 0;
    for (std::size_t i = 0; i < shown.size(); i += 3)
      differ += std::memcmp(&shown[i], &want[i], 3) != 0;
    EXPECT_EQ(differ, 0) << "pixels unlike the two layers' of " << w * h;
    // Locate at every pixel's centre away from an edge of what is painted
    auto at = [&](int x, int y) { return &want[std::size_t(3 * (y * w + x))]; };
    int compared = 0, wrong = 0;
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < w; ++x) {
        bool even = true;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            even = even && std::memcmp(at(x + dx, y + dy), at(x, y), 3) == 0;
        const std::uint8_t* p = at(x, y);
        if (!even || (p[0] == 255 && p[1] == 255 && p[2] == 255)) continue;
        ++compared;
        const std::uint32_t rgbWanted = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
        std::uint32_t rgb = 0;
        bool transparent = false;
        std::vector<double> values;
        const TGIS_Point point = view.Viewer().ScreenToMapFloat(TGIS_Point{x + 0.5, y + 0.5});
        if (!(layer->Locate(point, rgb, transparent, values) && !transparent && rgb == rgbWanted) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << rgbWanted << ", Locate "
                        << rgb << (transparent ? " transparent" : "");
      }
    EXPECT_EQ(wrong, 0) << "of " << compared << " points";
    // more than the east half: the first rectangle's west frame is seen
    EXPECT_GT(compared, w * h / 2);
  }
}

} // namespace cadrgtest

namespace cadrgtest {

// A product set whose table names its folders and files in another case
// than the disc holds them: each frame's file is found once for the
// layer, each folder on the way listed once, however often the set is
// painted; the picture is that of the same set with exact names.
TEST(LayerCADRG, FramesNamedInAnotherCaseAreFoundOnceAFolder) {
  struct TCase {
    const char* Name;
    const char* Path; // the folder as the table names it; the files are lower-case
    bool UpperNames;
    int Listings; // folders listed: the set's own, rpf and zone2, as far as needed
  } cases[] = {
      {"exact names", "./rpf/zone2/", false, 0},
      {"file names in another case", "./rpf/zone2/", true, 1},
      {"folders and files in another case", "./RPF/ZONE2/", true, 3},
      {"folders in another case", "./Rpf/Zone2/", false, 2},
  };
  std::vector<std::uint8_t> first;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder dir;
    std::filesystem::create_directories(dir.path / "rpf" / "zone2");
    std::vector<TRpfFrameRef> refs;
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col) {
        const std::string name = "f" + IntToStr(r) + "x" + IntToStr(col) + ".i21";
        TRpfFrameSpec spec;
        spec.Seed = 1 + r * 4 + col;
        WriteFile((dir.path / "rpf" / "zone2" / name).string(), rpftest::RpfFrame(spec, true, false));
        refs.push_back({0, r, col, c.Path, c.UpperNames ? UpperCase(name) : name});
      }
    TRpfRect rect;
    rect.FramesNS = 3;
    rect.FramesEW = 4;
    WriteFile(dir.File("A.TOC"), rpftest::RpfToc({rect}, refs, true, false));
    GisRasterRegisterLayers();
    auto made = GisCreateLayer("set", dir.File("A.TOC"));
    auto* layer = dynamic_cast<TGIS_LayerCADRG*>(made.get());
    ASSERT_NE(layer, nullptr);
    TRasterView view(160, 120);
    view.Viewer().Add(made.release());
    view.Viewer().SetVisibleExtent(layer->Extent());
    const std::vector<std::uint8_t> shown = Render(view.Viewer(), 160, 120);
    const TGIS_FileCADRGDecoder& d = *layer->Decoder();
    EXPECT_EQ(d.FolderListings(), c.Listings);
    // painted again, and with room for fewer frames than it has: the
    // frames are read again, their files not looked for again
    for (int k = 0; k < 2; ++k) {
      view.Viewer().DropCache();
      EXPECT_TRUE(Render(view.Viewer(), 160, 120) == shown);
    }
    EXPECT_EQ(d.FolderListings(), c.Listings);
    for (int f = 0; f < int(d.Frames().size()); ++f)
      EXPECT_EQ(ExtractFileName(d.FrameFilePath(f)), LowerCase(d.Frames()[std::size_t(f)].FileName));
    EXPECT_EQ(d.FolderListings(), c.Listings);
    if (first.empty())
      first = shown;
    else
      EXPECT_TRUE(shown == first) << "the picture differs from that of the exact names";
    EXPECT_NE(shown, std::vector<std::uint8_t>(shown.size(), 255)) << "nothing was drawn";
  }
}

// A frame path record of tens of thousands of folders (its field holds up
// to 65,535 bytes) names a missing frame: the set opens and paints its
// other frames, the path looked for up to the first folder missing.
TEST(LayerCADRG, AFramePathOfManyFoldersIsAMissingFrame) {
  TTempFolder dir;
  std::filesystem::create_directories(dir.path / "rpf");
  TRpfFrameSpec spec;
  spec.Seed = 2;
  spec.IndexModulus = 1;
  WriteFile(dir.File("rpf/A.I21"), rpftest::RpfFrame(spec, true, false));
  std::string many = "./";
  for (int i = 0; i < 32000; ++i)
    many += "m/";
  TRpfRect rect;
  rect.West = 14, rect.East = 16, rect.FramesEW = 2;
  WriteFile(dir.File("A.TOC"),
            rpftest::RpfToc({rect}, {{0, 0, 0, many, "A.I21"}, {0, 0, 1, "./rpf/", "A.I21"}}, true, false));
  GisRasterRegisterLayers();
  auto made = GisCreateLayer("set", dir.File("A.TOC"));
  auto* layer = dynamic_cast<TGIS_LayerCADRG*>(made.get());
  ASSERT_NE(layer, nullptr);
  TRasterView view(80, 40);
  view.Viewer().Add(made.release());
  view.Viewer().SetVisibleExtent(layer->Extent());
  const std::vector<std::uint8_t> shown = Render(view.Viewer(), 80, 40);
  const TGIS_FileCADRGDecoder& d = *layer->Decoder();
  EXPECT_EQ(d.FrameFilePath(0), "");
  EXPECT_FALSE(d.FrameFilePath(1).empty());
  EXPECT_LE(d.FolderListings(), 1);
  // the west half blank, the east half painted
  int westPainted = 0, eastPainted = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      const std::uint8_t* p = &shown[std::size_t(3 * (y * 80 + x))];
      const bool painted = !(p[0] == 255 && p[1] == 255 && p[2] == 255);
      (x < 40 ? westPainted : eastPainted) += painted;
    }
  EXPECT_EQ(westPainted, 0);
  EXPECT_GT(eastPainted, 30 * 40);
}

// A frame file renamed while the set is open (its folder in another case,
// the file itself in another case, twice) is found again where it now is
// once its frame is read again; a file gone, or its folder moved away, is
// missing until it comes back, and then read again. A folder is listed
// again once it has changed, not once a frame or a read.
TEST(LayerCADRG, FramesRenamedWhileOpenAreFoundAgain) {
  TTempFolder dir;
  std::filesystem::create_directories(dir.path / "rpf" / "zone2");
  std::vector<TRpfFrameRef> refs;
  std::vector<TRpfFrameSpec> specs;
  for (int r = 0; r < 2; ++r)
    for (int col = 0; col < 2; ++col) {
      const std::string name = "f" + IntToStr(r) + "x" + IntToStr(col) + ".i21";
      TRpfFrameSpec spec;
      spec.Seed = 3 + r * 2 + col;
      WriteFile((dir.path / "rpf" / "zone2" / name).string(), rpftest::RpfFrame(spec, true, false));
      refs.push_back({0, r, col, "./rpf/zone2/", name});
      specs.push_back(spec);
    }
  TRpfRect rect;
  rect.FramesNS = rect.FramesEW = 2;
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc({rect}, refs, true, false));
  auto layer = std::make_unique<TGIS_LayerCADRG>();
  layer->SetPath(dir.File("A.TOC"));
  layer->Open();
  TGIS_FileCADRGDecoder& d = *layer->Decoder();
  ASSERT_EQ(d.Frames().size(), 4u);
  // each frame read as the drawing reads it: its file opened, some rows decoded
  auto frameDecodes = [&](int f) {
    d.LoadFrame(f);
    int wrong = 0;
    std::vector<std::uint8_t> row(3 * TGIS_FileCADRGDecoder::kFrameSide);
    for (const int y : {0, 700, 1535}) {
      d.DecodeFrameRow(f, y, row.data(), int(row.size()), 0);
      wrong += RowMismatches(specs[std::size_t(f)], row.data(), y, 0, TGIS_FileCADRGDecoder::kFrameSide);
    }
    return wrong == 0;
  };
  for (int f = 0; f < 4; ++f)
    ASSERT_TRUE(frameDecodes(f)) << "frame " << f;
  ASSERT_EQ(d.FolderListings(), 0);
  const std::filesystem::path zone = dir.path / "rpf" / "ZONE2";
  struct TStep {
    const char* Name;
    std::function<void()> Rename;
    int Listings;           // more folders listed
    std::vector<int> Found; // frames whose file is there after it
  } steps[] = {
      {"the folder in another case",
       [&] { std::filesystem::rename(dir.path / "rpf" / "zone2", zone); }, 1, {0, 1, 2, 3}},
      {"a file in another case", [&] { std::filesystem::rename(zone / "f0x1.i21", zone / "F0X1.I21"); },
       1, {0, 1, 2, 3}},
      {"the same file in another case again",
       [&] { std::filesystem::rename(zone / "F0X1.I21", zone / "F0x1.i21"); }, 1, {0, 1, 2, 3}},
      {"a file gone",
       [&] { std::filesystem::rename(zone / "f1x1.i21", dir.path / "f1x1.i21"); }, 1, {0, 1, 2}},
      {"the file back", [&] { std::filesystem::rename(dir.path / "f1x1.i21", zone / "f1x1.i21"); },
       0, {0, 1, 2, 3}},
      {"the folder moved away", [&] { std::filesystem::rename(zone, dir.path / "away"); }, 1, {}},
      // (each file found where it was before)
      {"the folder back", [&] { std::filesystem::rename(dir.path / "away", zone); }, 0, {0, 1, 2, 3}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    const int before = d.FolderListings();
    step.Rename();
    for (int round = 0; round < 2; ++round)
      for (int f = 0; f < 4; ++f) {
        // read first, as a drawing reads it, then its file asked for
        const bool found = std::count(step.Found.begin(), step.Found.end(), f) != 0;
        if (found) {
          EXPECT_TRUE(frameDecodes(f)) << "frame " << f;
        }
        EXPECT_EQ(FileExists(d.FrameFilePath(f)), found) << "frame " << f;
      }
    EXPECT_EQ(d.FolderListings(), before + step.Listings);
  }
}

// A product set whose frames cannot be opened when it is first painted
// (its folder moved away, as a share that drops for a moment) draws them
// once they are back, as a layer opened afresh draws them; painting the
// set again lists no folder again.
TEST(LayerCADRG, FramesThatComeBackAreDrawnAgain) {
  TTempFolder dir;
  const TProductSet set = WriteSet(dir, true, false, 2, 3, [](int r, int c) {
    TRpfFrameSpec spec;
    spec.Seed = 7 + r * 3 + c;
    return spec;
  });
  auto picture = [&](TGIS_LayerCADRG*& shown) {
    GisRasterRegisterLayers();
    auto made = GisCreateLayer("set", set.Toc);
    shown = dynamic_cast<TGIS_LayerCADRG*>(made.get());
    auto view = std::make_unique<TRasterView>(120, 80);
    view->Viewer().Add(made.release());
    view->Viewer().SetVisibleExtent(shown->Extent());
    return view;
  };
  TGIS_LayerCADRG* fresh = nullptr;
  auto freshView = picture(fresh);
  ASSERT_NE(fresh, nullptr);
  const std::vector<std::uint8_t> whole = Render(freshView->Viewer(), 120, 80);
  ASSERT_NE(whole, std::vector<std::uint8_t>(whole.size(), 255)) << "nothing was drawn";
  const std::filesystem::path zone = dir.path / "rpf" / "zone2", away = dir.path / "away";
  std::filesystem::rename(zone, away);
  TGIS_LayerCADRG* layer = nullptr;
  auto view = picture(layer);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(Render(view->Viewer(), 120, 80), std::vector<std::uint8_t>(whole.size(), 255));
  std::filesystem::rename(away, zone);
  view->Viewer().DropCache();
  EXPECT_TRUE(Render(view->Viewer(), 120, 80) == whole) << "the frames back are not drawn";
  const int listings = layer->Decoder()->FolderListings();
  view->Viewer().DropCache();
  EXPECT_TRUE(Render(view->Viewer(), 120, 80) == whole);
  EXPECT_EQ(layer->Decoder()->FolderListings(), listings);
}

// Locate answers what the picture shows at the point: on three scales of
// overlapping rectangles, each with frames missing from the index, a frame
// file missing from the disc and a masked subframe, every point of a
// viewer's picture away from an edge is located as the pixel painted
// there: the finest rectangle with a frame at the point, the coarser ones
// where it has none or its pixels are transparent, and no answer (or a
// transparent one) where nothing is painted.
TEST(LayerCADRG, LocateAnswersWhatThePictureShows) {
  TTempFolder dir;
  std::filesystem::create_directories(dir.path / "rpf");
  // frames of one colour each
  auto flat = [](int seed) {
    TRpfFrameSpec s;
    s.Seed = seed;
    s.IndexModulus = 1;
    return s;
  };
  TRpfRect coarse, middle, fine;
  coarse.Scale = "1:1M";
  coarse.North = 46, coarse.South = 44, coarse.West = 13, coarse.East = 15;
  coarse.FramesNS = coarse.FramesEW = 2;
  middle.Scale = "1:250K";
  middle.North = 45.5, middle.South = 44.5, middle.West = 13.5, middle.East = 14.5;
  middle.FramesNS = middle.FramesEW = 2;
  fine.Scale = "1:50K";
  fine.North = 45.75, fine.South = 45.25, fine.West = 13.75, fine.East = 14.25;
  struct TFrame {
    int Rect, Row, Column, Seed;
    bool OnDisc, Masked;
  } frames[] = {
      // the coarse rectangle's north-east frame is not in the index
      {0, 0, 0, 10, true, false}, {0, 0, 1, 11, true, false}, {0, 1, 0, 12, true, false},
      // the middle one's south-east and north-west are not; its north-east
      // file is missing
      {1, 0, 0, 20, true, false}, {1, 1, 1, 21, false, false},
      // the fine one's frame has a subframe masked out
      {2, 0, 0, 30, true, true},
  };
  std::vector<TRpfFrameRef> refs;
  for (const TFrame& f : frames) {
    const std::string name = "S" + IntToStr(f.Seed) + ".I21";
    refs.push_back({f.Rect, f.Row, f.Column, "./rpf/", name});
    TRpfFrameSpec spec = flat(f.Seed);
    spec.Masked = f.Masked;
    spec.Missing[14] = f.Masked;
    if (f.OnDisc) WriteFile(dir.File("rpf/" + name), rpftest::RpfFrame(spec, true, false));
  }
  // the rectangles listed finest first: the drawing puts the coarsest first
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc({fine, middle, coarse},
                                               [&] {
                                                 auto r = refs;
                                                 for (auto& x : r) x.Rect = 2 - x.Rect;
                                                 return r;
                                               }(),
                                               true, false));
  GisRasterRegisterLayers();
  auto made = GisCreateLayer("set", dir.File("A.TOC"));
  auto* layer = dynamic_cast<TGIS_LayerCADRG*>(made.get());
  ASSERT_NE(layer, nullptr);
  constexpr int side = 120;
  TRasterView view(side, side);
  view.Viewer().Add(made.release());
  view.Viewer().SetVisibleExtent(GisExtent(13, 44, 15, 46));
  const std::vector<std::uint8_t> shown = Render(view.Viewer(), side, side);
  auto at = [&](int x, int y) { return &shown[std::size_t(3 * (y * side + x))]; };
  int compared = 0, painted = 0, blank = 0, wrong = 0;
  std::set<std::uint32_t> colours;
  for (int y = 1; y + 1 < side; ++y)
    for (int x = 1; x + 1 < side; ++x) {
      // away from an edge of what is painted
      bool even = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          even = even && std::memcmp(at(x + dx, y + dy), at(x, y), 3) == 0;
      if (!even) continue;
      ++compared;
      const std::uint8_t* p = at(x, y);
      const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
      const TGIS_Point point = view.Viewer().ScreenToMapFloat(TGIS_Point{x + 0.5, y + 0.5});
      std::uint32_t rgb = 0;
      bool transparent = false;
      std::vector<double> values;
      const bool answer = layer->Locate(point, rgb, transparent, values);
      const std::uint32_t want = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
      bool right = false;
      if (white) {
        ++blank;
        right = !answer || transparent;
      } else {
        ++painted;
        colours.insert(want);
        right = answer && !transparent && rgb == want;
      }
      if (!right && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << want << (white ? " (nothing)" : "")
                      << ", Locate " << (answer ? "answers " : "does not answer ") << rgb
                      << (transparent ? " transparent" : "");
    }
  EXPECT_EQ(wrong, 0) << "of " << compared << " points";
  // every frame drawn is seen (the coarse three, the middle one, the fine
  // one), and the places where nothing is
  EXPECT_EQ(colours.size(), 5u);
  EXPECT_GT(blank, side * side / 8);
  EXPECT_GT(painted, side * side / 2);
}

} // namespace cadrgtest
