// What a drawing costs: it follows the output pixels and the data that
// exist, not the sizes a header claims. Work is counted through
// GisRasterPaintSteps (strips walked, rows and columns stepped over), never
// timed; pictures are held to the hashes of what the drawing code painted
// before its strips and steps were reworked.
#include "tests/gis/raster/RpfTestWriter.h"
#include "tests/gis/raster/RasterTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <functional>
#include <iostream>

#include "gis/raster/GisLayerCADRG.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "tests/support/Sanitizers.h"

namespace paintcost_test {

using rpftest::TRpfFrameRef;
using rpftest::TRpfFrameSpec;
using rpftest::TRpfRect;

std::string Sample(const std::string& name) {
  const char* root = std::getenv("SK_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/" + name;
}

std::uint64_t Fnv(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

/// A 24-bit layer of any size whose bytes follow from their place, over
/// (0, 0)-(4, 3) whatever its size.
class TPlacedLayer : public TGIS_LayerPixel {
public:
  TPlacedLayer(int w, int h) {
    width_ = w;
    height_ = h;
    bandCount_ = 3;
    lineBytes_ = outLineBytes_ = w * 3;
  }
  void Open() override {
    SetExtent(GisExtent(0, 0, 4, 3));
    TGIS_LayerPixel::Open();
  }
  int ReadLine(std::uint8_t* buffer, int row, int count, int offset) override {
    if (row < 0 || row >= height_ || offset < 0 || count <= 0) return 0;
    const int n = int(std::min<std::int64_t>(count, std::int64_t(width_) * 3 - offset));
    for (int i = 0; i < n; ++i) {
      const std::uint64_t at = std::uint64_t(offset) + std::uint64_t(i);
      buffer[i] = std::uint8_t((at / 3 * 2654435761u + std::uint64_t(row) * 40503u + at % 3 * 97u) >> 9);
    }
    return std::max(n, 0);
  }
};

/// The views a layer is drawn in: the whole extent reduced, at about its
/// size, enlarged, and a middle part.
struct TView {
  const char* Name;
  double Left, Bottom, Right, Top; // fractions of the layer's extent
  int W, H;
};
const TView kViews[] = {
    {"whole 160x120", 0, 0, 1, 1, 160, 120},     {"whole 37x23", 0, 0, 1, 1, 37, 23},
    {"whole 301x203", 0, 0, 1, 1, 301, 203},     {"middle 90x70", 0.3, 0.25, 0.7, 0.8, 90, 70},
    {"corner 64x48", 0.8, 0.7, 1.05, 1.1, 64, 48},
};

std::uint64_t Drawn(TGIS_LayerPixel* layer, const TView& v) {
  TRasterView view(v.W, v.H);
  view.Viewer().Add(layer);
  const TGIS_Extent e = layer->Extent();
  const double w = e.XMax - e.XMin, h = e.YMax - e.YMin;
  view.Viewer().SetVisibleExtent(
      GisExtent(e.XMin + v.Left * w, e.YMin + v.Bottom * h, e.XMin + v.Right * w, e.YMin + v.Top * h));
  return Fnv(Render(view.Viewer(), v.W, v.H));
}

// Every raster sample of the test data, and rows wider than a strip (one
// strip per output row), paint what the drawing painted before. With
// SK_RECORD_PAINT_HASHES set the hashes are printed instead.
TEST(PaintCost, PicturesStayAsTheyWere) {
  GisRasterRegisterLayers();
  struct TCase {
    const char* Sample; // or a placed layer of W x H
    int W, H;
    std::uint64_t Hashes[5];
  };
  const TCase cases[] = {
#include "RasterPaintCostHashes.inc"
  };
  const bool record = std::getenv("SK_RECORD_PAINT_HASHES") != nullptr;
  for (const TCase& c : cases) {
    std::uint64_t got[5] = {};
    for (std::size_t k = 0; k < std::size(kViews); ++k) {
      TGIS_LayerPixel* layer = nullptr;
      if (*c.Sample != 0) {
        auto made = GisCreateLayer("sample", Sample(c.Sample));
        layer = dynamic_cast<TGIS_LayerPixel*>(made.get());
        ASSERT_NE(layer, nullptr) << c.Sample;
        made.release();
      } else {
        layer = new TPlacedLayer(c.W, c.H);
      }
      layer->Open();
      got[k] = Drawn(layer, kViews[k]);
      if (!record) {
        EXPECT_EQ(got[k], c.Hashes[k]) << (*c.Sample ? c.Sample : "placed") << " " << c.W << "x" << c.H << ", "
                                       << kViews[k].Name;
      }
    }
    if (record) {
      std::cout << "    {\"" << c.Sample << "\", " << c.W << ", " << c.H << ", {";
      for (std::size_t k = 0; k < std::size(kViews); ++k) std::cout << (k ? ", " : "") << got[k] << "ull";
      std::cout << "}},\n";
    }
  }
}


/// The source columns of `width` output pixels as stepping one source
/// column at a time picks them (what TGIS_PixelPick::Plan must pick).
std::vector<int> PickedOneByOne(double phase, int width, double span, int srcPixels) {
  std::vector<int> out;
  const double e = width / span;
  double a = phase;
  int j = 0;
  while (int(out.size()) < width) {
    if (a >= 1) {
      out.push_back(j);
      a -= 1;
    } else {
      if (j < srcPixels - 1) ++j;
      a += e;
    }
  }
  return out;
}

// The columns a drawing picks are those of stepping one source column at a
// time, at every ratio (far reductions step in groups), and the steps taken
// follow the output columns.
TEST(PaintCost, PickedColumnsAreThoseOfSingleSteps) {
  std::mt19937 rng(90);
  std::uniform_real_distribution<double> unit(0, 1);
  int far = 0;
  for (int n = 0; n < 400; ++n) {
    const int width = 1 + int(rng() % 300);
    // from enlargements to a million source columns an output one; the
    // row spans the source window (a part of the row's pixels)
    const double ratio = std::pow(10.0, -1 + 7 * unit(rng));
    const int srcPixels = int(std::min(2.0e9, std::max(1.0, std::ceil(width * ratio))));
    const double span = std::max(1.0, srcPixels * (0.8 + 0.2 * unit(rng)));
    const double e = width / span;
    const double phase = n % 3 == 0 ? 1 : e > 1 ? e * (0.01 + unit(rng)) : 1;
    if (1 / e > 4096) {
      if (srcPixels > 5000000) continue; // the single steps would be slow here
      ++far;
    }
    TGIS_PixelPick pick;
    const std::int64_t before = GisRasterPaintSteps();
    pick.Plan(phase, width, span, srcPixels);
    const std::int64_t steps = GisRasterPaintSteps() - before;
    ASSERT_EQ(pick.Columns(), PickedOneByOne(phase, width, span, srcPixels))
        << "phase " << phase << ", " << width << " of " << srcPixels << " over " << span;
    EXPECT_LE(steps, std::int64_t(4096 + 256) * width + 4096) << width << " of " << srcPixels;
  }
  EXPECT_GT(far, 30);
  // a row of two billion pixels into 160: a few steps an output pixel
  TGIS_PixelPick pick;
  const std::int64_t before = GisRasterPaintSteps();
  pick.Plan(1, 160, 2.0e9, 2000000000);
  EXPECT_LE(GisRasterPaintSteps() - before, 160 * 256);
  EXPECT_NEAR(pick.Columns().back(), 159 * 12500000, 1);
}

/// A table of contents of `count` rectangles of `side` x `side` frames over
/// the same place, each listing one frame (the stored sample's).
std::string HugeRectangles(const TTempFolder& dir, int count, int side) {
  std::filesystem::create_directories(dir.path / "rpf");
  std::filesystem::copy_file(Sample("cadrg/good/rpf/f0x0.i21"), dir.path / "rpf" / "F0X0.I21");
  std::vector<TRpfRect> rects(static_cast<std::size_t>(count));
  std::vector<TRpfFrameRef> refs;
  for (int i = 0; i < count; ++i) {
    rects[std::size_t(i)].FramesNS = rects[std::size_t(i)].FramesEW = side;
    refs.push_back({i, side - 1, 0, "./rpf/", "F0X0.I21"});
  }
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc(rects, refs, true, false));
  return dir.File("A.TOC");
}

/// The steps one drawing of the layer's whole extent in `w` x `h` takes;
/// `shown` looks at the picture while the viewer (which owns the layer)
/// still holds it.
std::int64_t StepsOfDrawing(TGIS_LayerPixel* layer, int w, int h,
                            const std::function<void(const std::vector<std::uint8_t>&)>& shown = nullptr) {
  TRasterView view(w, h);
  view.Viewer().Add(layer);
  view.Viewer().SetVisibleExtent(layer->Extent());
  view.Viewer().DropCache();
  const std::int64_t before = GisRasterPaintSteps();
  const std::vector<std::uint8_t> drawn = Render(view.Viewer(), w, h);
  const std::int64_t steps = GisRasterPaintSteps() - before;
  if (shown) shown(drawn);
  return steps;
}

// Rectangles claiming the most frames the index numbers (65,536 x 65,536,
// each 100 million pixels a side) draw at the cost of what they show: each
// takes no more steps than the stored sample of one frame, and no more
// strips than the view has rows.
TEST(PaintCost, RectanglesOfTheMostFramesCostWhatTheyShow) {
  auto* good = new TGIS_LayerCADRG;
  good->SetPath(Sample("cadrg/good/A.TOC"));
  good->Open();
  const std::int64_t goodSteps = StepsOfDrawing(good, 160, 120);
  ASSERT_GT(goodSteps, 0);
  for (const int count : {1, 10, 40}) {
    SCOPED_TRACE(IntToStr(count) + " rectangles");
    TTempFolder dir;
    auto* layer = new TGIS_LayerCADRG;
    layer->SetPath(HugeRectangles(dir, count, 65536));
    layer->Open();
    // the rectangles are the same, frames and all: one child stands for them
    ASSERT_EQ(layer->Children().size(), 1u);
    const std::int64_t steps = StepsOfDrawing(layer, 160, 120, [&](const std::vector<std::uint8_t>& picture) {
      for (const auto& child : layer->Children()) EXPECT_LE(child->StripCount(), 120);
      // the one frame sits in the north-west corner, 1 / 65536 of a side:
      // the rest is the transparent colour, the background
      int white = 0;
      for (std::size_t i = 0; i + 2 < picture.size(); i += 3)
        white += picture[i] == 255 && picture[i + 1] == 255 && picture[i + 2] == 255;
      EXPECT_GE(white, 160 * 120 - 2);
    });
    EXPECT_LE(steps, count * goodSteps) << "the good sample: " << goodSteps;
  }
}

/// A table of contents of `count` rectangles of `side` x `side` frames, each
/// `shift` degrees east of the one before, each listing the stored sample's
/// frame in its north-west corner.
std::string ShiftedRectangles(const TTempFolder& dir, int count, int side, double shift) {
  std::filesystem::create_directories(dir.path / "rpf");
  std::filesystem::copy_file(Sample("cadrg/good/rpf/f0x0.i21"), dir.path / "rpf" / "F0X0.I21",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<TRpfRect> rects(static_cast<std::size_t>(count));
  std::vector<TRpfFrameRef> refs;
  for (int i = 0; i < count; ++i) {
    TRpfRect& r = rects[std::size_t(i)];
    r.FramesNS = r.FramesEW = side;
    r.West += i * shift;
    r.East += i * shift;
    refs.push_back({i, side - 1, 0, "./rpf/", "F0X0.I21"});
  }
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc(rects, refs, true, false));
  return dir.File("A.TOC");
}

// Rectangles that differ by a hair each draw, but only where their frames
// are: 40 rectangles 1e-7 degrees apart, each with one frame in its
// north-west corner. A frame's drawing steps over its source rows and
// columns (1,536 each) whatever the pixels it takes: frames of 10 x 7
// pixels cost no more than twice a frame over the whole view each
// (DrawRaster's pixel around them takes in part of the next frame), frames
// under a pixel all together no more than one frame over the view. Each
// rectangle painted the whole view before: 924,800 and 19,200 steps. The
// pictures are those of the whole-view drawing, but for one pixel at the
// edge of the 10 x 7 frames that takes the neighbouring source column.
TEST(PaintCost, RectanglesApartByAHairCostWhatTheirFramesCost) {
  auto* good = new TGIS_LayerCADRG;
  good->SetPath(Sample("cadrg/good/A.TOC"));
  good->Open();
  const std::int64_t goodSteps = StepsOfDrawing(good, 160, 120);
  ASSERT_GT(goodSteps, 0);
  const struct {
    int Side; // frames a side
    std::int64_t MostSteps;
    std::uint64_t Hash;
  } cases[] = {{16, 2 * 40 * goodSteps, 1774442899285505543ull}, {65536, goodSteps, 7523206366849714307ull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(IntToStr(c.Side) + " frames a side");
    TTempFolder dir;
    auto* layer = new TGIS_LayerCADRG;
    layer->SetPath(ShiftedRectangles(dir, 40, c.Side, 1e-7));
    layer->Open();
    ASSERT_EQ(layer->Children().size(), 40u);
    const int before = layer->Decoder()->FrameFileReads();
    std::uint64_t hash = 0;
    const std::int64_t steps = StepsOfDrawing(layer, 160, 120, [&](const std::vector<std::uint8_t>& p) {
      hash = Fnv(p);
      EXPECT_GT(layer->Decoder()->FrameFileReads(), before) << "the frames were not drawn";
    });
    EXPECT_LE(steps, c.MostSteps) << "one frame over the view: " << goodSteps;
    if (std::getenv("SK_RECORD_PAINT_HASHES") != nullptr)
      std::cout << c.Side << ": " << hash << "ull\n";
    else
      EXPECT_EQ(hash, c.Hash);
  }
}

/// A table of contents of `count` rectangles of `side` x `side` frames over
/// the same place; those for which `listed` says so list the stored
/// sample's frame in their north-west corner, the others no frame.
std::string RectanglesListing(const TTempFolder& dir, int count, int side,
                              const std::function<bool(int)>& listed) {
  std::filesystem::create_directories(dir.path / "rpf");
  std::filesystem::copy_file(Sample("cadrg/good/rpf/f0x0.i21"), dir.path / "rpf" / "F0X0.I21",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<TRpfRect> rects(static_cast<std::size_t>(count));
  std::vector<TRpfFrameRef> refs;
  for (int i = 0; i < count; ++i) {
    rects[std::size_t(i)].FramesNS = rects[std::size_t(i)].FramesEW = side;
    if (listed(i)) refs.push_back({i, side - 1, 0, "./rpf/", "F0X0.I21"});
  }
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc(rects, refs, true, false));
  return dir.File("A.TOC");
}

// Rectangles that show the same frame at the same place, or no frame at all,
// add nothing to a drawing: a table of 400 over one place (66 KB) and one of
// the 65,535 the count field holds take the steps of one rectangle and show
// the same picture; so does a drawing of a part without frames. Before, each
// rectangle covering the view cost a whole drawing (400 took 23 s a paint).
TEST(PaintCost, RectanglesWithTheSameOrNoFramesInViewAddNothing) {
  TTempFolder one;
  auto* single = new TGIS_LayerCADRG;
  single->SetPath(RectanglesListing(one, 1, 65536, [](int) { return true; }));
  single->Open();
  std::vector<std::uint8_t> singlePicture;
  const std::int64_t singleSteps =
      StepsOfDrawing(single, 160, 120, [&](const std::vector<std::uint8_t>& p) { singlePicture = p; });
  ASSERT_GT(singleSteps, 0);
  const struct {
    const char* Name;
    int Count;
    std::function<bool(int)> Listed;
  } cases[] = {
      {"400 rectangles, each listing the frame", 400, [](int) { return true; }},
      {"400 rectangles, the first listing the frame", 400, [](int i) { return i == 0; }},
      {"400 rectangles, the last listing the frame", 400, [](int i) { return i == 399; }},
      {"400 rectangles, every tenth listing the frame", 400, [](int i) { return i % 10 == 3; }},
      {"65,535 rectangles, each listing the frame", 65535, [](int) { return true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder dir;
    auto* layer = new TGIS_LayerCADRG;
    layer->SetPath(RectanglesListing(dir, c.Count, 65536, c.Listed));
    layer->Open();
    // one child stands for the rectangles that are the same, frames and
    // all, and none for those without frames
    ASSERT_EQ(layer->Children().size(), 1u);
    std::vector<std::uint8_t> picture;
    const std::int64_t steps =
        StepsOfDrawing(layer, 160, 120, [&](const std::vector<std::uint8_t>& p) { picture = p; });
    EXPECT_LE(steps, singleSteps);
    EXPECT_EQ(picture, singlePicture);
  }
}

/// A table of contents of `count` rectangles of one frame, each listing
/// the stored sample's frame, whose west edges lie a step of the last bit
/// apart (each one below the one before).
std::string RectanglesApartInTheLastBit(const TTempFolder& dir, int count) {
  std::filesystem::create_directories(dir.path / "rpf");
  std::filesystem::copy_file(Sample("cadrg/good/rpf/f0x0.i21"), dir.path / "rpf" / "F0X0.I21",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<TRpfRect> rects(static_cast<std::size_t>(count));
  std::vector<TRpfFrameRef> refs;
  double west = rects[0].West;
  for (int i = 0; i < count; ++i) {
    rects[std::size_t(i)].West = west;
    west = std::nextafter(west, 0.0);
    refs.push_back({i, 0, 0, "./rpf/", "F0X0.I21"});
  }
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc(rects, refs, true, false));
  return dir.File("A.TOC");
}

// The memory of the 65,535 rectangles the count field holds follows the
// table's bytes (8.3 MB of the same rectangle, 10.8 MB of rectangles apart
// in the last bit or by 1e-7 degrees), not the rectangles: no more than one
// rectangle's and eight times the table. The same rectangles are opened and
// painted, those apart (each of which draws) opened through the layer
// factory and a viewer's Add. Each took 1 GB, a child layer of 12 to 16 KB
// a rectangle.
TEST(PaintCost, RepeatedRectanglesTakeTheMemoryOfTheirTable) {
  if (SK_ADDRESS_SANITIZER) GTEST_SKIP() << "resident sizes mean nothing under AddressSanitizer";
  TTempFolder one, many, apart, shifted;
  const std::string single = RectanglesListing(one, 1, 65536, [](int) { return true; });
  auto OpenAndPaint = [](const std::string& toc) {
    auto* layer = new TGIS_LayerCADRG;
    layer->SetPath(toc);
    layer->Open();
    StepsOfDrawing(layer, 160, 120);
  };
  auto AddToViewer = [](const std::string& toc) {
    GisRasterRegisterLayers();
    auto made = GisCreateLayer("set", toc);
    ASSERT_NE(dynamic_cast<TGIS_LayerCADRG*>(made.get()), nullptr);
    TRasterView view(160, 120);
    view.Viewer().Add(made.release());
  };
  const struct {
    const char* Name;
    std::string Table;
    std::function<void(const std::string&)> Use;
  } cases[] = {
      {"the same rectangle, opened and painted", RectanglesListing(many, 65535, 65536, [](int) { return true; }),
       OpenAndPaint},
      {"rectangles apart in the last bit, added", RectanglesApartInTheLastBit(apart, 65535), AddToViewer},
      {"rectangles 1e-7 degrees apart, added", ShiftedRectangles(shifted, 65535, 1, 1e-7), AddToViewer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const long singleGrowth = PeakRssGrowth([&] { c.Use(single); });
    if (singleGrowth < 0) GTEST_SKIP() << "no /proc/self/clear_refs";
    const long growth = PeakRssGrowth([&] { c.Use(c.Table); });
    const long tableBytes = long(std::filesystem::file_size(c.Table));
    EXPECT_LE(growth, singleGrowth + 8 * tableBytes)
        << "one rectangle: " << singleGrowth << ", the table's bytes: " << tableBytes;
  }
}

// Rectangles at as many places as children are kept for, and just and far
// past that, listing five frame files in turn: one child a place up to the
// limit, then one more for all the rest; the picture is that of each
// rectangle's own layer drawn one over the other in the table's order.
TEST(PaintCost, RectanglesPastTheChildrenKeptByPlaceShareOne) {
  const int most = int(TGIS_LayerCADRG::kMostPlacedChildren);
  for (const int count : {most - 1, most, most + 1, most + 40}) {
    SCOPED_TRACE(IntToStr(count) + " rectangles");
    TTempFolder dir;
    std::filesystem::create_directories(dir.path / "rpf");
    std::vector<TRpfRect> rects(static_cast<std::size_t>(count));
    std::vector<TRpfFrameRef> refs;
    for (int i = 0; i < count; ++i) {
      TRpfRect& r = rects[std::size_t(i)];
      r.West += 0.003 * i, r.East += 0.003 * i;
      r.North -= 0.002 * i, r.South -= 0.002 * i;
      // five frame files, named in turn
      const std::string name = "F" + IntToStr(i % 5) + ".I21";
      TRpfFrameSpec spec;
      spec.Seed = i % 5;
      spec.IndexModulus = 2 + i % 5;
      if (i < 5) WriteFile(dir.File("rpf/" + name), rpftest::RpfFrame(spec, true, false));
      refs.push_back({i, 0, 0, "./rpf/", name});
      WriteFile(dir.File("own" + IntToStr(i) + ".toc"), rpftest::RpfToc({r}, {{0, 0, 0, "./rpf/", name}}, true, false));
    }
    WriteFile(dir.File("A.TOC"), rpftest::RpfToc(rects, refs, true, false));
    const TGIS_Extent all = GisExtent(14, 45 - 0.002 * (count - 1), 15 + 0.003 * (count - 1), 46);
    auto* layer = new TGIS_LayerCADRG;
    layer->SetPath(dir.File("A.TOC"));
    layer->Open();
    EXPECT_EQ(int(layer->Children().size()), count <= most ? count : most + 1);
    EXPECT_EQ(layer->RectangleCount(), count);
    TRasterView view(160, 120), stacked(160, 120);
    view.Viewer().Add(layer);
    view.Viewer().SetVisibleExtent(all);
    for (int i = 0; i < count; ++i) {
      auto* own = new TGIS_LayerCADRG;
      own->SetPath(dir.File("own" + IntToStr(i) + ".toc"));
      own->SetName("own" + IntToStr(i));
      stacked.Viewer().Add(own);
    }
    stacked.Viewer().SetVisibleExtent(all);
    const std::vector<std::uint8_t> picture = Render(view.Viewer(), 160, 120);
    EXPECT_TRUE(picture == Render(stacked.Viewer(), 160, 120));
    EXPECT_NE(picture, std::vector<std::uint8_t>(picture.size(), 255)) << "nothing was drawn";
  }
}

// Rectangles apart in the last bit share one child layer (two where the
// bits kept cross a boundary), each drawing at its own place: 300 of them
// draw the picture of the last one alone, which is on top.
TEST(PaintCost, RectanglesApartInTheLastBitShareAChild) {
  TTempFolder dir, last;
  auto* layer = new TGIS_LayerCADRG;
  layer->SetPath(RectanglesApartInTheLastBit(dir, 300));
  layer->Open();
  EXPECT_LE(layer->Children().size(), 2u);
  EXPECT_EQ(layer->RectangleCount(), 300);
  std::vector<std::uint8_t> picture, lastPicture;
  StepsOfDrawing(layer, 160, 120, [&](const std::vector<std::uint8_t>& p) { picture = p; });
  // the last rectangle alone, listed as the 300th
  TRpfRect rect;
  for (int i = 0; i < 299; ++i)
    rect.West = std::nextafter(rect.West, 0.0);
  std::filesystem::create_directories(last.path / "rpf");
  std::filesystem::copy_file(Sample("cadrg/good/rpf/f0x0.i21"), last.path / "rpf" / "F0X0.I21");
  WriteFile(last.File("A.TOC"), rpftest::RpfToc({rect}, {{0, 0, 0, "./rpf/", "F0X0.I21"}}, true, false));
  auto* alone = new TGIS_LayerCADRG;
  alone->SetPath(last.File("A.TOC"));
  alone->Open();
  StepsOfDrawing(alone, 160, 120, [&](const std::vector<std::uint8_t>& p) { lastPicture = p; });
  EXPECT_TRUE(picture == lastPicture);
  EXPECT_NE(picture, std::vector<std::uint8_t>(picture.size(), 255)) << "nothing was drawn";
}

} // namespace paintcost_test

namespace paintcost_test {

/// One rectangle of `ns` x `ew` frames, every frame listed (all the stored
/// sample's frame file).
std::string FullRectangle(const TTempFolder& dir, int ns, int ew) {
  std::filesystem::create_directories(dir.path / "rpf");
  std::filesystem::copy_file(Sample("cadrg/good/rpf/f0x0.i21"), dir.path / "rpf" / "F0X0.I21",
                             std::filesystem::copy_options::overwrite_existing);
  TRpfRect rect;
  rect.FramesNS = ns;
  rect.FramesEW = ew;
  rect.East = rect.West + double(ew) / ns; // square frames
  std::vector<TRpfFrameRef> refs;
  for (int r = 0; r < ns; ++r)
    for (int c = 0; c < ew; ++c) refs.push_back({0, r, c, "./rpf/", "F0X0.I21"});
  WriteFile(dir.File("A.TOC"), rpftest::RpfToc({rect}, refs, true, false));
  return dir.File("A.TOC");
}

// A row of the picture meets more frames than the decoder keeps by default
// (51): a drawing still reads and decodes each frame it shows once, not
// once for every row (70 frames a row took 70 reads a drawn row, 2,100 a
// render of 15 rows). Of a row far wider than the picture only the pixels
// shown are decoded, one for each pixel of the picture at most (the whole
// rows were: 3.2 million pixels for the 350 x 15 picture).
TEST(PaintCost, EachFrameShownIsReadOnceADrawing) {
  for (const std::array<int, 4>& size : {std::array<int, 4>{3, 70, 350, 15}, std::array<int, 4>{2, 52, 200, 8}}) {
    const int ns = size[0], ew = size[1], w = size[2], h = size[3];
    SCOPED_TRACE(IntToStr(ns) + " x " + IntToStr(ew) + " frames");
    TTempFolder dir;
    auto* layer = new TGIS_LayerCADRG;
    layer->SetPath(FullRectangle(dir, ns, ew));
    layer->Open();
    const int before = layer->Decoder()->FrameFileReads();
    const std::int64_t decodedBefore = layer->Decoder()->PixelsDecoded();
    StepsOfDrawing(layer, w, h, [&](const std::vector<std::uint8_t>& picture) {
      // the render draws the layer twice (its slots given back between):
      // each drawing reads each frame once
      EXPECT_EQ(layer->Decoder()->FrameFileReads() - before, 2 * ns * ew);
      const std::int64_t decoded = layer->Decoder()->PixelsDecoded() - decodedBefore;
      EXPECT_GT(decoded, 0);
      EXPECT_LE(decoded, std::int64_t(2) * w * h);
      int white = 0;
      for (std::size_t i = 0; i + 2 < picture.size(); i += 3)
        white += picture[i] == 255 && picture[i + 1] == 255 && picture[i + 2] == 255;
      EXPECT_LT(white, w * h) << "the frames were not drawn"; // the frame is mostly masked
      // the room taken for the drawing is given back
      EXPECT_EQ(layer->Decoder()->SlotCount(), TGIS_FileCADRGDecoder::kSlots);
    });
  }
}

// A rectangle of 65,536 x 65,536 frames (100 million pixels a side) with
// one frame: a Locate reads the pixel asked for, not its row (300 MB each).
TEST(PaintCost, LocateReadsThePixelAskedFor) {
  TTempFolder dir;
  auto* layer = new TGIS_LayerCADRG;
  layer->SetPath(HugeRectangles(dir, 1, 65536));
  layer->Open();
  TRasterView view(160, 120);
  view.Viewer().Add(layer);
  view.Viewer().SetVisibleExtent(layer->Extent());
  const TGIS_Extent e = layer->Extent();
  // inside the north-west frame, and where no frame is
  const double frameW = (e.XMax - e.XMin) / 65536, frameH = (e.YMax - e.YMin) / 65536;
  const TGIS_Point inFrame{e.XMin + frameW * 0.5, e.YMax - frameH * 0.5};
  const TGIS_Point outside{e.XMin + (e.XMax - e.XMin) * 0.5, e.YMin + (e.YMax - e.YMin) * 0.5};
  std::uint32_t rgb = 0;
  bool transparent = false;
  std::vector<double> values;
  EXPECT_TRUE(layer->Locate(inFrame, rgb, transparent, values));
  // nothing is painted where no frame is
  EXPECT_FALSE(layer->Locate(outside, rgb, transparent, values));
  if (SK_ADDRESS_SANITIZER) return; // resident sizes mean nothing there
  const long growth = PeakRssGrowth([&] {
    for (int i = 0; i < 3; ++i) layer->Locate(inFrame, rgb, transparent, values);
  });
  if (growth >= 0) {
    EXPECT_LT(growth, 32L << 20);
  }
}

} // namespace paintcost_test

namespace paintcost_test {

// GetBitmap and GetGrid of a rectangle of 65,536 x 65,536 frames with one
// frame step over the frames as a drawing does: a 64 x 64 copy of the whole
// shows the frame in its north-west cell and the transparent colour
// elsewhere (they read every cell of every row before and never finished).
TEST(PaintCost, CopiesOfAHugeRectangleCostWhatTheyShow) {
  TTempFolder dir;
  auto* layer = new TGIS_LayerCADRG;
  layer->SetPath(HugeRectangles(dir, 1, 65536));
  layer->Open();
  TRasterView view(160, 120);
  view.Viewer().Add(layer);
  view.Viewer().SetVisibleExtent(layer->Extent());
  const TGIS_Extent e = layer->Extent();
  TBitmap whole(64, 64, pf24bit);
  EXPECT_TRUE(layer->GetBitmap(e, whole));
  // two frames a side at the north-west corner: the frame shows in the
  // north-west quarter of the copy, the transparent colour in the rest
  const double fw = (e.XMax - e.XMin) / 65536, fh = (e.YMax - e.YMin) / 65536;
  TBitmap corner(64, 64, pf24bit);
  ASSERT_TRUE(layer->GetBitmap(GisExtent(e.XMin, e.YMax - 2 * fh, e.XMin + 2 * fw, e.YMax), corner));
  int shown = 0, outside = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t* p = corner.ScanLine(y) + 3 * x;
      const bool isTransparent = p[0] == 255 && p[1] == 0 && p[2] == 0;
      if (x < 32 && y < 32) shown += !isTransparent;
      else if (x > 32 && y > 32) outside += !isTransparent;
    }
  EXPECT_GT(shown, 0) << "the frame (mostly masked) is not in the copy";
  EXPECT_EQ(outside, 0);
  layer->SetGridMode(true);
  TGIS_GridArray grid(64, std::vector<float>(64, -1.0f));
  EXPECT_TRUE(layer->GetGrid(e, grid));
  EXPECT_EQ(layer->Decoder()->SlotCount(), TGIS_FileCADRGDecoder::kSlots);
}

} // namespace paintcost_test
