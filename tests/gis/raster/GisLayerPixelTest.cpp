// The raster base: colour-pipeline tables, grid colours, strip arithmetic,
// world files, Locate, copies and ranges, drawing in a viewer, over layers
// of the tests' own whose rows come from memory.
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <random>

#include "platform/rtl/Numerics.h"
#include "platform/rtl/Strings.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiGuards.h"
#include "tests/gis/raster/RasterTestSupport.h"

namespace {

/// A 24-bit (or 1-bit) layer whose rows come from memory; counts row reads.
class TMemLayer : public TGIS_LayerPixel {
public:
  TMemLayer(int w, int h, std::vector<std::uint8_t> bgr, TGIS_Extent extent = {1, 1, -1, -1})
      : pixels(std::move(bgr)), placed(extent) {
    width_ = w;
    height_ = h;
    lineBytes_ = outLineBytes_ = w * 3;
  }
  /// A 1-bit layer: `bits` holds one byte a pixel (0 or 1), palette black/white.
  static TMemLayer* OneBit(int w, int h, const std::vector<std::uint8_t>& bits) {
    auto* l = new TMemLayer(w, h, {});
    l->bitsPerPixel_ = 1;
    l->lineBytes_ = (w + 7) / 8;
    l->packed.assign(std::size_t(l->lineBytes_) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (bits[std::size_t(y * w + x)])
          l->packed[std::size_t(y * l->lineBytes_ + x / 8)] |= std::uint8_t(128 >> (x % 8));
    l->info_.Info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    l->info_.Info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    l->outLineBytes_ = w * 3;
    return l;
  }
  /// An 8-bit layer of grey levels (one byte a pixel) through a grey palette.
  static TMemLayer* Grey(int w, int h, std::vector<std::uint8_t> levels) {
    auto* l = new TMemLayer(w, h, {});
    l->bitsPerPixel_ = 8;
    l->lineBytes_ = w;
    l->packed = std::move(levels);
    for (int i = 0; i < 256; ++i)
      l->info_.Info.bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    l->outLineBytes_ = w * 3;
    return l;
  }
  void Open() override {
    if (!GisIsEmptyExtent(placed)) SetExtent(placed);
    TGIS_LayerPixel::Open();
  }
  int ReadLine(std::uint8_t* buffer, int row, int count, int offset) override {
    rowsRead.push_back(row);
    if (OnRead) OnRead(row);
    const std::vector<std::uint8_t>& src = bitsPerPixel_ <= 8 ? packed : pixels;
    const int rowBytes = bitsPerPixel_ <= 8 ? lineBytes_ : width_ * 3;
    const int n = std::min(count, rowBytes - offset);
    if (row < 0 || row >= height_ || n <= 0) return 0;
    std::memcpy(buffer, src.data() + std::size_t(row) * rowBytes + offset, std::size_t(n));
    return n;
  }
  /// With `held`, 24-bit rows are handed out where the layer keeps them,
  /// as a decoded picture's are.
  const std::uint8_t* PeekLine(int row, int count, int offset, int& got) override {
    got = 0;
    if (!held || bitsPerPixel_ != 24 || row < 0 || row >= height_ || offset >= width_ * 3)
      return nullptr;
    rowsRead.push_back(row);
    if (OnRead) OnRead(row);
    got = std::min(count, width_ * 3 - offset);
    return pixels.data() + std::size_t(row) * width_ * 3 + offset;
  }
  TGIS_ParamsPixel& Px() { return PixelParams(); }
  void SetGrid(bool on) { isGrid_ = on; }
  using TGIS_LayerPixel::ApplyPipeline;

  std::vector<std::uint8_t> pixels, packed;
  TGIS_Extent placed;
  std::vector<int> rowsRead;
  std::function<void(int)> OnRead;
  bool held = false;
};

/// A grid layer over an array of values.
class TArrayLayer : public TGIS_LayerPixel {
public:
  TArrayLayer(int w, int h, std::vector<float> v, TGIS_Extent extent) : values(std::move(v)) {
    width_ = w;
    height_ = h;
    isGrid_ = true;
    placed = extent;
    inMemoryGrid_ = std::make_unique<TGIS_GridArray>();
    for (int y = 0; y < h; ++y)
      inMemoryGrid_->emplace_back(values.begin() + y * w, values.begin() + (y + 1) * w);
    lineBytes_ = outLineBytes_ = w * 3;
  }
  void Open() override {
    SetExtent(placed);
    TGIS_LayerPixel::Open();
  }
  bool GetGridValue(const TPoint& cell, std::vector<double>& out) override {
    out.assign(1, values[std::size_t(cell.y * width_ + cell.x)]);
    return true;
  }
  std::vector<float> values;
  TGIS_Extent placed;
};

std::vector<std::uint8_t> Gradient(int w, int h) {
  std::vector<std::uint8_t> v(std::size_t(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &v[std::size_t((y * w + x) * 3)];
      p[0] = std::uint8_t(x * 7 + 1), p[1] = std::uint8_t(y * 5 + 2),
      p[2] = std::uint8_t((x + y) * 3);
    }
  return v;
}

/// A photo-like 24-bit layer over (0, 0, w, h).
TMemLayer* PhotoLayer(int w, int h, std::uint32_t seed = 7) {
  auto photo = MakePhoto(w, h, seed);
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < h; ++y)
    rows.insert(rows.end(), photo->ScanLine(y), photo->ScanLine(y) + 3 * w);
  return new TMemLayer(w, h, std::move(rows), GisExtent(0, 0, w, h));
}

/// A full paint of the window into its cache.
void PaintWindow(TGIS_ViewerWnd& v) {
  v.DropCache();
  InvalidateRect(v.Handle(), nullptr, false);
  UpdateWindow(v.Handle());
}

/// RenderToBitmap into a fresh w x h bitmap of `format`, as B,G,R rows.
std::vector<std::uint8_t> RenderRows(TGIS_Viewer& v, int w, int h,
                                     TPixelFormat format = pf24bit) {
  TBitmap b(w, h, format);
  v.RenderToBitmap(&b);
  return RowsOf(b);
}

} // namespace

// ---- pure tables ----------------------------------------------------------------------------

TEST(PixelColour, AdjustChannelTable) {
  struct Row {
    int value, brightness, contrast, expected;
  };
  const Row rows[] = {
      {0, 10, 0, 25},    {100, 10, 0, 125},  {230, 10, 0, 255}, {231, 10, 0, 255},
      {100, 0, 100, 72}, {200, 0, 100, 255}, {50, -100, 0, 1},  {100, -7, 0, 83},
      {0, 0, 0, 0},      {128, 0, 100, 128}, {10, 0, 100, 1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(GisAdjustChannel(r.value, r.brightness, r.contrast), r.expected)
        << r.value << " " << r.brightness << " " << r.contrast;
}

TEST(PixelColour, MapZonesRampTheirRangeAtTheirPosition) {
  struct Row {
    std::string line;
    std::vector<std::pair<int, int>> entries; // index -> value at position 2
  };
  const Row rows[] = {
      {"0,255,255,0", {{0, 0}, {1, 255}, {128, 128}, {255, 0}}},
      {"10,10,99", {{10, 99}, {9, 9}, {11, 11}}},
      {"200,100,0,100", {{100, 0}, {150, 50}, {200, 100}}},
      {"50,60,7", {{50, 7}, {55, 7}, {60, 7}}},
      {"50,60", {{50, 50}, {60, 60}}}, // two values: counted, no output range
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    TGIS_ByteTable t;
    for (int i = 0; i < 256; ++i)
      t[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    TGIS_MapZone z;
    ASSERT_TRUE(GisParseMapZone(r.line, z));
    GisApplyZoneRamp(t, 2, z);
    for (auto [index, value] : r.entries) {
      EXPECT_EQ(t[std::size_t(index)][2], value) << "entry " << index;
      EXPECT_EQ(t[std::size_t(index)][0], index) << "other positions untouched";
    }
  }
  TGIS_MapZone z;
  EXPECT_FALSE(GisParseMapZone("7", z));
  EXPECT_EQ(GisSwap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(GisSwap16Pair(0x11223344u), 0x22114433u);
}

TEST(PixelStrips, StripCountTable) {
  struct Row {
    int dw, dh, sw, sh, expected;
  };
  const Row rows[] = {
      {1000, 1000, 4000, 4000, 8},    {100, 100, 100, 100, 1}, {100, 100, 100, 801, 2},
      {100, 2, 100, 100000, 2},       {10, 1, 10, 100000, 1},  {200000, 10, 200000, 10, 10},
      {1000, 5000, 1000, 100000, 16}, {200000, 120, 200000, 100000000, 120}, {200000, 300, 200000, 40, 40},
  };
  for (const Row& r : rows)
    EXPECT_EQ(GisComputeStripCount(r.dw, r.dh, r.sw, r.sh), r.expected)
        << r.dw << "x" << r.dh << " from " << r.sw << "x" << r.sh;
  // the bound: one strip's DIB plus a source row stays within 1,024,000
  // bytes unless the count reached 16 (or went per row)
  for (int dw : {200, 1920, 4000})
    for (int dh : {100, 1080, 3000})
      for (int rows : {300, 4000, 20000}) {
        const int n = GisComputeStripCount(dw, dh, 6000, rows);
        int t = 0, b = 0;
        GisStripRows(n, 0, 0, dh, t, b);
        const std::int64_t bytes = (std::int64_t(dw) * 3 + 4) * (b - t) + 6000 * 3 + 4;
        if (n < 16) { EXPECT_LE(bytes, 1024000) << dw << "x" << dh << " from " << rows; }
      }
  int t, b;
  GisStripRows(2, 0, 0, 1001, t, b);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(b, 501);
  GisStripRows(2, 1, 0, 1001, t, b);
  EXPECT_EQ(t, 500);
  EXPECT_EQ(b, 1001);
  // every row is covered, for every power-of-two count and height
  for (int n = 1; n <= 16; n *= 2) {
    for (int rows = 1; rows <= 2000; rows += 37) {
      std::vector<bool> covered(std::size_t(rows), false);
      for (int i = 0; i < n; ++i) {
        GisStripRows(n, i, 0, rows, t, b);
        for (int r = std::max(t, 0); r < std::min(b, rows); ++r)
          covered[std::size_t(r)] = true;
      }
      EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << n << " " << rows;
    }
  }
}

TEST(PixelStrips, EveryCopyOfARowPicksTheSamePixelsAtEveryScale) {
  // Enlargements (the capture fitted to a screen is 1.76), 1:1, reductions
  // that still let five pixels share one shuffle and ones that do not, with
  // whole and cut first pixels; each source row is exactly as long as it is,
  // so a read past its end shows under the sanitizers.
  struct Case {
    int srcPixels, width;
    double phase;
  };
  const Case cases[] = {{796, 1401, 1.76}, {796, 1401, 0.4},  {613, 1080, 1.0}, {7, 40, 5.7},
                        {1, 9, 9.0},      {2, 11, 3.2},     {100, 100, 1.0},  {100, 101, 1.0},
                        {300, 250, 1.0},  {6000, 1620, 1.0}, {640, 320, 1.0},  {31, 6, 1.0},
                        {5, 5, 1.0},      {6, 17, 2.5},      {1000, 999, 1.0}, {16, 1, 1.0}};
  std::uint32_t seed = 20261212;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> src(std::size_t(c.srcPixels) * 3);
    for (std::uint8_t& b : src) {
      seed = seed * 1664525u + 1013904223u;
      b = std::uint8_t(seed >> 24);
    }
    TGIS_PixelPick pick;
    pick.Plan(c.phase, c.width, c.width * (1 + 0.37 / c.srcPixels), c.srcPixels);
    const std::vector<int>& columns = pick.Columns();
    ASSERT_EQ(columns.size(), std::size_t(c.width));
    std::vector<std::uint8_t> expected(std::size_t(c.width) * 3 + 4, 0xA5);
    for (int i = 0; i < c.width; ++i) {
      ASSERT_GE(columns[std::size_t(i)], i > 0 ? columns[std::size_t(i) - 1] : 0);
      ASSERT_LT(columns[std::size_t(i)], c.srcPixels);
      std::memcpy(expected.data() + 3 * i, src.data() + 3 * columns[std::size_t(i)], 3);
    }
    for (const bool shuffles : {false, true}) {
      std::vector<std::uint8_t> out(expected.size(), 0xA5);
      pick.Copy(src.data(), out.data(), shuffles);
      EXPECT_EQ(out, expected) << c.srcPixels << " to " << c.width << " phase " << c.phase
                               << (shuffles ? " shuffled" : " pixel by pixel");
    }
  }
}

// ---- pipeline in a viewer
// -------------------------------------------------------------------------

class PixelLayer : public ::testing::Test {
protected:
  TMemLayer* Add(int w, int h, std::vector<std::uint8_t> px, TGIS_Extent e = {0, 0, 0, 0}) {
    auto* l = new TMemLayer(w, h, std::move(px),
                            GisIsSameExtent(e, {0, 0, 0, 0}) ? GisExtent(0, 0, w, h) : e);
    view.Show(l);
    return l;
  }
  TRasterView view{100, 60};
};

TEST_F(PixelLayer, GreyWeightsBandSelectionAndDefaults) {
  const std::vector<std::uint8_t> px = {255, 0, 0, 0, 0, 255, 0, 0, 0, 10, 20, 30};
  TMemLayer* l = Add(4, 1, px);
  l->Prepare();
  std::vector<std::uint8_t> row = px;
  l->ApplyPipeline(row.data(), 12);
  EXPECT_EQ(row, px) << "defaults leave the bytes alone";
  l->Px().SetGrayScale(true);
  l->Prepare();
  row = px;
  l->ApplyPipeline(row.data(), 12);
  // the first byte (blue) weighs 0.35, the third (red) 0.2; black becomes 1
  EXPECT_EQ(row[0], 89);
  EXPECT_EQ(row[3], 51);
  EXPECT_EQ(row[6], 1);
  EXPECT_EQ(row[9], 10 * 35 / 100 + 20 * 45 / 100 + 30 * 20 / 100);
  EXPECT_EQ(row[10], row[9]);
  l->Px().SetGrayScale(false);
  // the pipeline may give pure black (inverted white): nothing after it changes that
  l->Px().SetInversion(true);
  l->Prepare();
  std::uint8_t white[3] = {255, 255, 255};
  l->ApplyPipeline(white, 3);
  EXPECT_EQ(white[0] | white[1] | white[2], 0);
  l->Px().SetInversion(false);
  l->Px().SetRedBand(3);
  l->Prepare();
  EXPECT_EQ(l->BandIndex()[0], 2);
  l->Px().SetRedBand(4);
  l->Prepare();
  EXPECT_EQ(l->BandIndex()[0], 2) << "a band above the count keeps the index";
  l->Px().SetRedBand(0);
  l->Prepare();
  EXPECT_EQ(l->BandIndex()[0], 2);
}

TEST_F(PixelLayer, ZoneBytePositionsAndTransparency) {
  // a transparent zone "red" ($0000FF) marks pure blue B,G,R pixels
  const std::vector<std::uint8_t> px = {255, 0, 0, 0, 0, 255, 16, 16, 16, 17, 0, 0};
  TMemLayer* l = Add(4, 1, px);
  l->Px().TransparentZone().Add("red,red");
  l->Prepare();
  EXPECT_TRUE(l->HasTransparency());
  EXPECT_TRUE(l->IsTransparentPixel(&px[0]));
  EXPECT_FALSE(l->IsTransparentPixel(&px[3]));
  l->Px().TransparentZone().Clear();
  l->Px().TransparentZone().Add("$000000,$101010");
  l->Prepare();
  std::vector<std::uint8_t> row = px;
  l->ApplyPipeline(row.data(), 12);
  EXPECT_TRUE(l->IsTransparentPixel(&row[6]));
  EXPECT_FALSE(l->IsTransparentPixel(&row[9]));
}

TEST_F(PixelLayer, HistogramSamplesEvenlyAndEqualisationFollowsInversion) {
  TMemLayer* small = Add(2, 150, std::vector<std::uint8_t>(2 * 150 * 3, 9));
  small->ComputeHistogram();
  EXPECT_EQ(small->rowsRead.size(), 150u);
  auto* big =
      new TMemLayer(1, 10000, std::vector<std::uint8_t>(10000 * 3, 7), GisExtent(0, 0, 1, 10000));
  view.Viewer().Add(big);
  big->rowsRead.clear();
  big->ComputeHistogram();
  ASSERT_EQ(big->rowsRead.size(), 200u);
  for (std::size_t i = 0; i < 200; ++i)
    EXPECT_EQ(big->rowsRead[i], int(i) * 50);
  EXPECT_EQ(big->CombinedHistogram()[7], 200u);
  // transparent pixels are not counted
  TMemLayer* t = Add(2, 10, std::vector<std::uint8_t>(2 * 10 * 3, 100));
  t->Px().TransparentZone().Add("$646464,$646464");
  t->Px().SetHistogram(true);
  t->Prepare();
  EXPECT_TRUE(t->HistogramReady());
  EXPECT_EQ(t->CombinedHistogram()[100], 0u);
  // equalisation of a two-level picture, then inverted
  std::vector<std::uint8_t> two(2 * 100 * 3, 0);
  for (std::size_t i = 0; i < two.size(); i += 6)
    two[i] = two[i + 1] = two[i + 2] = 200;
  TMemLayer* e = Add(2, 100, two);
  e->Px().SetHistogram(true);
  e->Prepare();
  const std::uint8_t plain = e->ColorTable()[200][0];
  e->Px().SetInversion(true);
  e->Prepare();
  EXPECT_EQ(e->ColorTable()[200][0], 255 - plain);
}

TEST_F(PixelLayer, GridColoursRampZonesAndNoData) {
  auto* g = new TArrayLayer(3, 1, {0, 128, 255}, GisExtent(0, 0, 3, 1));
  view.Viewer().Add(g);
  g->Prepare();
  EXPECT_EQ(g->GridToColor(0), 0x202020u);
  EXPECT_EQ(g->GridToColor(128), 0x909090u);
  EXPECT_EQ(g->GridToColor(255), 0xFFFFFFu);
  EXPECT_EQ(g->GridToColor(std::numeric_limits<double>::quiet_NaN()), g->NoDataColor());
  EXPECT_EQ(g->GridToColor(std::numeric_limits<double>::infinity()), 0xFFFFFFu);
  g->PixelParams().AltitudeMapZone().Add("0,100,$0000FF");
  g->PixelParams().AltitudeMapZone().Add("100,200,$00FF00");
  g->Prepare();
  EXPECT_EQ(g->GridToColor(100), 0xFF0000u) << "first zone, drawn red (red byte high)";
  EXPECT_EQ(g->GridToColor(250), 0x00FF00u);
  EXPECT_EQ(g->GridToColor(-5), 0xFF0000u);
}

// Colours are remembered by value: every change of what colours a value
// (range, colours, zones) shows at once, as on a layer that never coloured.
TEST_F(PixelLayer, GridColoursFollowEveryChangeOfTheRamp) {
  struct TChange {
    const char* Name;
    std::function<void(TGIS_LayerPixel&)> Apply;
  };
  const TChange changes[] = {
      {"minimum", [](TGIS_LayerPixel& l) { l.SetMinValue(-50); }},
      {"maximum", [](TGIS_LayerPixel& l) { l.SetMaxValue(90); }},
      {"lowest colour", [](TGIS_LayerPixel& l) { l.SetMinColor(0x0000FF); }},
      {"highest colour", [](TGIS_LayerPixel& l) { l.SetMaxColor(0x00FF00); }},
      {"one value range", [](TGIS_LayerPixel& l) { l.SetMaxValue(l.MinValue()); }},
      {"no-data colour", [](TGIS_LayerPixel& l) { l.SetNoDataColor(0x123456); }},
      {"zones", [](TGIS_LayerPixel& l) {
         l.PixelParams().AltitudeMapZone().Add("0,60,$0000FF");
         l.Prepare();
       }},
      {"other zones", [](TGIS_LayerPixel& l) {
         l.PixelParams().AltitudeMapZone().Clear();
         l.PixelParams().AltitudeMapZone().Add("0,100,$00FF00");
         l.Prepare();
       }},
  };
  const double values[] = {-60, 0, 17, 60, 99.5, 128, 255, 300, std::numeric_limits<double>::quiet_NaN()};
  auto* coloured = new TArrayLayer(3, 1, {0, 128, 255}, GisExtent(0, 0, 3, 1));
  view.Viewer().Add(coloured);
  coloured->Prepare();
  // The viewer draws on its own time (a full repaint follows an incremental
  // one once 200 ms have passed, whenever events next run: here, as each
  // fresh viewer is made), and a drawing prepares the layer, which turns a
  // one-value range into 0..255. Locked, it draws nothing while the ramp
  // changes, as the fresh layers are not drawn either.
  view.Viewer().Lock();
  std::vector<const TChange*> applied;
  for (const TChange& c : changes) {
    for (double v : values)
      coloured->GridToColor(v); // remembered under the settings before the change
    c.Apply(*coloured);
    applied.push_back(&c);
    // in a viewer of its own: grids of one viewer share their value range
    TRasterView other{10, 10};
    auto* fresh = new TArrayLayer(3, 1, {0, 128, 255}, GisExtent(0, 0, 3, 1));
    other.Viewer().Add(fresh);
    fresh->Prepare();
    for (const TChange* a : applied)
      a->Apply(*fresh);
    for (double v : values)
      EXPECT_EQ(coloured->GridToColor(v), fresh->GridToColor(v)) << c.Name << ", value " << v;
  }
  view.Viewer().Unlock();
}

// Grids with decimals take their colours from spans of the ramp: every
// float in and around the range, the spans' ends and their neighbours get
// exactly the ramp's colour, channels rising and falling alike.
TEST_F(PixelLayer, GridColoursOfFloatValuesAreTheRampsExactly) {
  struct TRamp {
    float Min, Max;
    std::uint32_t MinColor, MaxColor;
  } ramps[] = {
      {-200.37f, 1312.9f, 0x102030, 0xF0E0D0},
      {0.001f, 0.002f, 0xFFFFFF, 0x000000},
      {-1e6f, 3e7f, 0x00FF00, 0xFF0080},
  };
  auto* g = new TArrayLayer(3, 1, {0, 128, 255}, GisExtent(0, 0, 3, 1));
  view.Viewer().Add(g);
  g->Prepare();
  std::mt19937 random(7);
  for (const TRamp& r : ramps) {
    SCOPED_TRACE(r.Min);
    g->SetMinValue(r.Min);
    g->SetMaxValue(r.Max);
    g->SetMinColor(r.MinColor);
    g->SetMaxColor(r.MaxColor);
    // the ramp: each channel from the lowest colour's towards the highest's
    auto expected = [&](double v) {
      const double span = double(r.Max) - double(r.Min);
      std::uint32_t out = 0;
      for (int shift : {0, 8, 16}) {
        const int lo = int((r.MinColor >> shift) & 0xFF), hi = int((r.MaxColor >> shift) & 0xFF);
        const double step = std::clamp((v - r.Min) * (hi - lo) / span, -1e6, 1e6);
        out |= std::uint32_t(std::clamp(int(lo + RoundDouble(step)), 0, 255)) << (16 - shift);
      }
      return out;
    };
    std::vector<float> values;
    const double width = double(r.Max) - double(r.Min);
    std::uniform_real_distribution<double> anywhere(double(r.Min) - width / 10, double(r.Max) + width / 10);
    for (int i = 0; i < 100000; ++i) values.push_back(float(anywhere(random)));
    for (int k = 0; k <= 8192; ++k) {
      const float end = float(double(r.Min) + width * k / 8192);
      values.insert(values.end(), {end, std::nextafter(end, -INFINITY), std::nextafter(end, INFINITY)});
    }
    int wrong = 0;
    for (float v : values)
      if (g->GridToColor(v) != expected(v) && ++wrong < 5) ADD_FAILURE() << "value " << v;
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PixelLayer, LocateEdgesBlackAndNaN) {
  std::vector<std::uint8_t> px = Gradient(4, 2);
  px[0] = px[1] = px[2] = 0;
  TMemLayer* l = Add(4, 2, px, GisExtent(10, 20, 14, 22));
  std::uint32_t rgb = 0;
  bool transparent = true;
  std::vector<double> values;
  ASSERT_TRUE(l->Locate({10.2, 21.9}, rgb, transparent, values));
  EXPECT_EQ(rgb, 0x010101u);
  EXPECT_EQ(values, (std::vector<double>{0, 0, 0}));
  EXPECT_FALSE(transparent);
  ASSERT_TRUE(l->Locate({13.5, 20.5}, rgb, transparent, values));
  const std::uint8_t* p = &px[(1 * 4 + 3) * 3];
  EXPECT_EQ(rgb, std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)));
  EXPECT_FALSE(l->Locate({14, 21}, rgb, transparent, values)) << "XMax";
  EXPECT_FALSE(l->Locate({11, 20}, rgb, transparent, values)) << "YMin";
  EXPECT_FALSE(l->Locate({std::nan(""), 21}, rgb, transparent, values));
}

TEST_F(PixelLayer, CreateCopySizesAndPixels) {
  const std::vector<std::uint8_t> px = Gradient(10, 5);
  TMemLayer* src = Add(10, 5, px, GisExtent(0, 0, 10, 5));
  struct Row {
    int w, h, expectW, expectH;
  };
  const Row rows[] = {
      {0, 0, 10, 5}, {20, 0, 20, 10}, {0, 10, 20, 10}, {5, 0, 5, 2}}; // 2.5 rows round to even
  for (const Row& r : rows) {
    SCOPED_TRACE(IntToStr(r.w) + "x" + IntToStr(r.h));
    TMemLayer copy(0, 0, {});
    copy.CreateCopy(*src, src->Extent(), r.w, r.h);
    EXPECT_EQ(copy.Width(), r.expectW);
    EXPECT_EQ(copy.Height(), r.expectH);
  }
  TGIS_LayerPixel copy;
  copy.CreateCopy(*src, src->Extent(), 0, 0);
  EXPECT_EQ(LayerRows(copy), px);
  TGIS_LayerPixel twice;
  twice.CreateCopy(*src, src->Extent(), 20, 10);
  const std::vector<std::uint8_t> big = LayerRows(twice);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(big[std::size_t((y * 20 + x) * 3)], px[std::size_t(((y / 2) * 10 + x / 2) * 3)])
          << x << "," << y;
}

TEST_F(PixelLayer, AfterConfigSharesTheRampRangeAcrossUnits) {
  auto* a = new TArrayLayer(1, 1, {0}, GisExtent(0, 0, 1, 1));
  a->SetMinValue(0), a->SetMaxValue(100);
  view.Viewer().Add(a);
  auto* b = new TArrayLayer(1, 1, {0}, GisExtent(0, 0, 1, 1));
  b->SetMinValue(50), b->SetMaxValue(500);
  view.Viewer().Add(b);
  b->AfterConfig();
  EXPECT_EQ(a->MinValue(), 0);
  EXPECT_EQ(a->MaxValue(), 500);
  EXPECT_EQ(b->MinValue(), 0);
  EXPECT_EQ(b->MaxValue(), 500);
  // kilometres against metres
  auto* km = new TArrayLayer(1, 1, {0}, GisExtent(0, 0, 1, 1));
  km->ValueUnits().SetType(gisUnitsKilometer);
  km->SetMinValue(-1), km->SetMaxValue(1);
  view.Viewer().Add(km);
  km->AfterConfig();
  EXPECT_FLOAT_EQ(a->MinValue(), -1000);
  EXPECT_FLOAT_EQ(km->MaxValue(), 1);
  EXPECT_FLOAT_EQ(a->MaxValue(), 1000);
}

TEST(PixelWorldFile, NumbersSeparatorsAndShortFiles) {
  TTempFolder dir;
  struct Row {
    std::string name, text;
    TGIS_Extent expected;
  };
  const Row rows[] = {
      {"hand row", "2\n0\n0\n-2\n100\n200\n", {99, 191, 119, 201}},
      {"five lines", "2\n0\n0\n-2\n100\n", {-0.5, -4.5, 9.5, 0.5}},
      {"blanks, comma, CR LF",
       "1 000\r\n0\r\n0\r\n-0,5\r\n0,5\r\n10\r\n",
       {-499.5, 7.75, 9500.5, 10.25}},
      {"positive line 4", "1\n0\n0\n1\n0\n10\n", {-0.5, 14.5, 9.5, 9.5}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(dir.File("w.bmp"), "");
    WriteFile(dir.File("w.BPW"), r.text);
    TMemLayer l(10, 5, Gradient(10, 5));
    l.SetPath(dir.File("w.bmp"));
    l.ReadWorldFile(".BPW");
    l.Open();
    EXPECT_NEAR(l.Extent().XMin, r.expected.XMin, 1e-9);
    EXPECT_NEAR(l.Extent().YMin, r.expected.YMin, 1e-9);
    EXPECT_NEAR(l.Extent().XMax, r.expected.XMax, 1e-9);
    EXPECT_NEAR(l.Extent().YMax, r.expected.YMax, 1e-9);
  }
}

// ---- drawing
// -------------------------------------------------------------------------------------

/// Shows a one-pixel red picture stretched over far more than the view:
/// what a window's cache holds from an earlier paint.
TMemLayer* ShowStalePicture(TRasterView& view) {
  auto* stale = new TMemLayer(1, 1, {0, 0, 200}, GisExtent(-1000, -1000, 1000, 1000));
  view.Show(stale);
  return stale;
}

TEST(PixelDraw, EnlargedPixelsFormBlocksAndReducedOnesLeaveNoGap) {
  const std::vector<std::uint8_t> px = Gradient(20, 12);
  {
    TRasterView view(60, 36);
    auto* l = new TMemLayer(20, 12, px, GisExtent(0, 0, 20, 12));
    view.Show(l);
    const std::vector<std::uint8_t> out = Render(view.Viewer(), 60, 36);
    for (int y = 3; y < 33; ++y)
      for (int x = 3; x < 57; ++x) {
        // interior pixels: each 3 x 3 block shows one source pixel
        const int bx = (x / 3) * 3 + 1, by = (y / 3) * 3 + 1;
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(out[std::size_t((y * 60 + x) * 3 + k)],
                    out[std::size_t((by * 60 + bx) * 3 + k)])
              << x << "," << y;
      }
  }
  for (double zoom : {0.37, 1.7}) {
    SCOPED_TRACE(zoom);
    const int w = 300, h = 3600;
    std::vector<std::uint8_t> big(std::size_t(w) * h * 3, 0x40);
    TRasterView view(int(w * zoom), int(h * zoom));
    auto* l = new TMemLayer(w, h, big, GisExtent(0, 0, w, h));
    view.Show(l);
    TBitmap b(int(w * zoom), int(h * zoom), pf24bit);
    view.Viewer().RenderToBitmap(&b);
    EXPECT_GE(l->StripCount(), 8);
    for (int y = 1; y < b.Height() - 1; ++y)
      ASSERT_EQ(b.ScanLine(y)[3 * (b.Width() / 2)], 0x40) << "background row " << y;
  }
}

TEST(PixelDraw, OneBitLineSurvivesFourToOneReduction) {
  const int w = 80, h = 8;
  std::vector<std::uint8_t> bits(std::size_t(w * h), 1);
  for (int y = 0; y < h; ++y)
    bits[std::size_t(y * w + 41)] = 0; // a black column
  TRasterView view(20, 2);
  TMemLayer* l = TMemLayer::OneBit(w, h, bits);
  l->placed = GisExtent(0, 0, w, h);
  view.Show(l);
  const std::vector<std::uint8_t> out = Render(view.Viewer(), 20, 2);
  int dark = 0;
  for (int x = 0; x < 20; ++x)
    dark += out[std::size_t(x * 3)] < 128;
  EXPECT_EQ(dark, 1);
}

TEST(PixelDraw, OneBitPictureIsTheFileAtOneToOneAndEnlarged) {
  // Output pixel x shows source pixel s(x); a reduced one is dark when any
  // source pixel passed since the previous output pixel is. At 1:1 and when
  // enlarging every output pixel is its own source pixel.
  const int w = 36, h = 6;
  std::vector<std::uint8_t> bits(std::size_t(w * h));
  std::uint32_t seed = 5;
  for (auto& b : bits) {
    seed = seed * 1664525u + 1013904223u;
    b = (seed >> 29) < 5 ? 1 : 0; // mostly white, black single pixels and runs
  }
  struct Row {
    const char* name;
    int num, den; // output pixels per source pixel
  };
  const Row rows[] = {{"1:1", 1, 1}, {"enlarged 2x", 2, 1}, {"enlarged 3x", 3, 1},
                      {"reduced 2:1", 1, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int ow = w * r.num / r.den, oh = h * r.num / r.den;
    auto source = [&](int x) { return x * r.den / r.num; };
    TRasterView view(ow, oh);
    TMemLayer* l = TMemLayer::OneBit(w, h, bits);
    l->placed = GisExtent(0, 0, w, h);
    view.Show(l);
    const std::vector<std::uint8_t> out = Render(view.Viewer(), ow, oh);
    int wrong = 0;
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x) {
        const int last = source(x), first = x == 0 ? last : std::min(last, source(x - 1) + 1);
        bool white = true;
        for (int sx = first; sx <= last; ++sx)
          white = white && bits[std::size_t(source(y) * w + sx)] != 0;
        wrong += (out[std::size_t((y * ow + x) * 3)] >= 128) != white;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PixelDraw, TransparentZoneShowsTheLayerBelow) {
  TRasterView view(4, 1);
  auto* below = new TMemLayer(4, 1, std::vector<std::uint8_t>(12, 0x33), GisExtent(0, 0, 4, 1));
  view.form.viewer->Add(below);
  const std::vector<std::uint8_t> px = {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255};
  auto* top = new TMemLayer(4, 1, px, GisExtent(0, 0, 4, 1));
  top->Px().TransparentZone().Add("red,red"); // pure blue B,G,R pixels
  view.Show(top);
  const std::vector<std::uint8_t> out = Render(view.Viewer(), 4, 1);
  const std::vector<std::uint8_t> expected = {0x33, 0x33, 0x33, 0, 255, 0,
                                              0x33, 0x33, 0x33, 0, 0,   255};
  EXPECT_EQ(out, expected);
}

TEST(PixelDraw, BlackInZoneListsIsBlackHoweverItIsSpelt) {
  // B,G,R pixels: black, a dark blue with zero bytes, (16,16,16), (0,0,17), white
  const std::vector<std::uint8_t> px = {0, 0, 0, 5, 0, 0, 16, 16, 16, 0, 0, 17, 255, 255, 255};
  const int n = 5;
  struct Row {
    const char* to;                 // the zone's upper bound ("" for black itself)
    std::vector<bool> transparent;  // per pixel
  };
  const Row rows[] = {{"$101010", {true, true, true, false, false}},
                      {"", {true, false, false, false, false}}};
  for (const char* black : {"0", "$0", "$000000", "black", "BLACK", "0:0:0"}) {
    for (const Row& r : rows) {
      const std::string zone = std::string(black) + "," + (*r.to ? r.to : black);
      SCOPED_TRACE(zone);
      TRasterView view(n, 1);
      view.form.viewer->Add(new TMemLayer(n, 1, std::vector<std::uint8_t>(3 * n, 0x33),
                                          GisExtent(0, 0, n, 1)));
      auto* top = new TMemLayer(n, 1, px, GisExtent(0, 0, n, 1));
      top->Px().TransparentZone().Add(zone);
      view.Show(top);
      const std::vector<std::uint8_t> out = Render(view.Viewer(), n, 1);
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(out[std::size_t(3 * i)] == 0x33 && out[std::size_t(3 * i + 1)] == 0x33,
                  r.transparent[std::size_t(i)])
            << "pixel " << i;
    }
    // a two-colour picture: its black is transparent, its white is not
    SCOPED_TRACE(black);
    TRasterView view(4, 1);
    view.form.viewer->Add(new TMemLayer(4, 1, std::vector<std::uint8_t>(12, 0x33),
                                        GisExtent(0, 0, 4, 1)));
    TMemLayer* mono = TMemLayer::OneBit(4, 1, {0, 1, 0, 1});
    mono->placed = GisExtent(0, 0, 4, 1);
    mono->Px().TransparentZone().Add(std::string(black) + "," + black);
    view.Show(mono);
    const std::vector<std::uint8_t> out = Render(view.Viewer(), 4, 1);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x33, 0x33, 0x33, 255, 255, 255, 0x33, 0x33, 0x33,
                                              255, 255, 255}));
  }
}

TEST(PixelDraw, NothingDrawnAtZoomZeroOrInvisibleAndInterruptStopsStrips) {
  TRasterView view(100, 1000);
  const int w = 100, h = 4000;
  auto* l = new TMemLayer(w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3, 0x50),
                          GisExtent(0, 0, w, h));
  view.Show(l);
  view.Viewer().SetVisibleExtent(l->Extent());
  TGIS_Extent e{0, 0, 0, 0};
  l->GetDrawExtent(e);
  l->Px();
  static_cast<TGIS_ParamsSection&>(l->GetParamsSection()).SetVisible(false);
  EXPECT_FALSE(l->DrawRaster(e));
  static_cast<TGIS_ParamsSection&>(l->GetParamsSection()).SetVisible(true);
  // interrupt while strip 2 of 8 reads: strips 3 to 7 are not drawn
  int firstRowOfStrip3 = -1;
  l->OnRead = [&](int row) {
    if (row >= 2 * h / 8 && firstRowOfStrip3 < 0) { // strip 2 reads
      firstRowOfStrip3 = row;
      view.Viewer().RequestInterrupt();
    }
  };
  l->rowsRead.clear();
  EXPECT_TRUE(l->DrawRaster(e));
  EXPECT_EQ(l->StripCount(), 8);
  EXPECT_LT(*std::max_element(l->rowsRead.begin(), l->rowsRead.end()), 3 * h / 8 + 4);
}

TEST(PixelDraw, DrawExtentCutsATileAndFramesIt) {
  TRasterView view(40, 20);
  auto* back = new TMemLayer(1, 1, {10, 10, 10}, GisExtent(0, 0, 40, 20));
  view.Show(back);
  auto* tile = new TMemLayer(20, 10, Gradient(20, 10), GisExtent(30, 5, 50, 15));
  view.form.viewer->Add(tile);
  view.Viewer().SetVisibleExtent(GisExtent(0, 0, 40, 20));
  tile->PaintHook = [](TGIS_Viewer*, TGIS_LayerAbstract* layer) {
    static_cast<TGIS_LayerPixel*>(layer)->DrawExtent(GisExtent(30, 5, 50, 15), true);
  };
  const std::vector<std::uint8_t> out = Render(view.Viewer(), 40, 20);
  auto at = [&](int x, int y) { return &out[std::size_t((y * 40 + x) * 3)]; };
  // the tile's left half lands at columns 30..39 (rows 5..14) with its own pixels
  const std::vector<std::uint8_t> g = Gradient(20, 10);
  EXPECT_EQ(at(31, 6)[0], g[std::size_t((1 * 20 + 1) * 3)]);
  EXPECT_EQ(at(39, 13)[0], g[std::size_t((8 * 20 + 9) * 3)]);
  EXPECT_EQ(at(29, 10)[0], 10) << "left of the tile: the layer below";
  // the frame ($FFFF00: B and G full) on the top and left edges, and one
  // pixel out at the bottom
  for (auto [x, y] : {std::pair{30, 5}, std::pair{35, 5}, std::pair{30, 10}, std::pair{35, 15}}) {
    EXPECT_EQ(at(x, y)[0], 0xFF) << x << "," << y;
    EXPECT_EQ(at(x, y)[1], 0xFF) << x << "," << y;
    EXPECT_EQ(at(x, y)[2], 0x00) << x << "," << y;
  }
  EXPECT_EQ(at(35, 14)[0], g[std::size_t((9 * 20 + 5) * 3)]);
}

TEST_F(PixelLayer, GridCopyKeepsValuesAndNoDataAndColourSourcesColourInGridMode) {
  const float nd = 32768;
  auto* g = new TArrayLayer(4, 2, {1, 2, nd, 4, 5, 6, 7, 8}, GisExtent(0, 0, 4, 2));
  g->SetMinValue(0), g->SetMaxValue(10);
  view.Viewer().Add(g);
  TGIS_LayerPixel copy;
  copy.CreateCopy(*g, g->Extent(), 0, 0);
  ASSERT_EQ(copy.Width(), 4);
  std::vector<float> row(4);
  EXPECT_EQ(copy.ReadGridLine(row, 0, 4, 0), 4);
  EXPECT_EQ(row, (std::vector<float>{1, 2, nd, 4}));
  TGIS_GridArray half(1, std::vector<float>(2, -1));
  ASSERT_TRUE(g->GetGrid(g->Extent(), half));
  EXPECT_EQ(half[0][0], 1);
  // a colour layer shown as a grid of its first byte
  TMemLayer* c = Add(2, 1, {0, 0, 0, 255, 255, 255});
  c->SetGridMode(true);
  EXPECT_TRUE(c->IsGrid());
  std::vector<std::uint8_t> px = {0, 9, 9, 255, 9, 9};
  c->ColorizeGridLine(px.data(), 6);
  EXPECT_EQ(px, (std::vector<std::uint8_t>{0x20, 0x20, 0x20, 0xFF, 0xFF, 0xFF}));
}

// ---- a rendering that copies the window's fresh paint ---------------------------------------

TEST(PixelDraw, RenderingRightAfterTheWindowsPaintCopiesItsPixels) {
  // 1:1 and fitted (the window smaller than the picture, and of another aspect)
  for (const auto& [viewW, viewH] : {std::pair{90, 60}, std::pair{61, 47}}) {
    SCOPED_TRACE(viewW);
    TRasterView view(viewW, viewH);
    TGIS_ViewerWnd& v = view.Viewer();
    auto* l = PhotoLayer(90, 60);
    view.Show(l);
    PaintWindow(v);
    const std::size_t readsAfterPaint = l->rowsRead.size();
    ASSERT_GT(readsAfterPaint, 0u);
    const std::vector<std::uint8_t> copied = RenderRows(v, viewW, viewH);
    EXPECT_EQ(l->rowsRead.size(), readsAfterPaint) << "the layer drew again";
    v.DropCache(); // the window's paint is no longer current: the rendering draws
    const std::vector<std::uint8_t> drawn = RenderRows(v, viewW, viewH);
    EXPECT_GT(l->rowsRead.size(), readsAfterPaint);
    EXPECT_TRUE(copied == drawn) << "the copy differs from a fresh paint";
    EXPECT_NE(drawn, std::vector<std::uint8_t>(drawn.size(), 255)) << "nothing was drawn";
  }
}

TEST(PixelDraw, TheWindowsPaintFillsTheBackgroundWhereverNoPictureCoversIt) {
  // The first layer drawn takes the background over and leaves it unfilled
  // under its opaque pixels. Each case is painted over a window that showed
  // a red picture all over, and compared with the same paint that fills the
  // whole background first (a paint handler leaves the layers to the viewer
  // after the fill).
  const int w = 61, h = 47;
  auto redPixels = [](int pw, int ph) {
    std::vector<std::uint8_t> px(std::size_t(pw) * ph * 3, 0x60);
    for (std::size_t i = 0; i < px.size(); i += 9)
      px[i] = px[i + 1] = 0, px[i + 2] = 255;
    return px;
  };
  struct TCase {
    const char* name;
    std::function<void(TGIS_ViewerWnd&, bool& interrupt)> show;
  };
  const TCase cases[] = {
      {"a picture fitted with room beside it",
       [](TGIS_ViewerWnd& v, bool&) {
         v.Add(PhotoLayer(90, 60));
         v.SetVisibleExtent(GisExtent(0, 0, 90, 60));
       }},
      {"a picture zoomed in over the whole window",
       [](TGIS_ViewerWnd& v, bool&) {
         v.Add(PhotoLayer(90, 60));
         v.SetVisibleExtent(GisExtent(20, 10, 50, 40));
       }},
      {"a picture beside the view", [](TGIS_ViewerWnd& v, bool&) {
         v.Add(PhotoLayer(90, 60));
         v.SetVisibleExtent(GisExtent(200, 10, 250, 40));
       }},
      {"a picture with a transparent zone",
       [&](TGIS_ViewerWnd& v, bool&) {
         auto* l = new TMemLayer(30, 20, redPixels(30, 20), GisExtent(0, 0, 30, 20));
         l->Px().TransparentZone().Add("red,red");
         v.Add(l);
         v.SetVisibleExtent(GisExtent(0, 0, 30, 20));
       }},
      {"a half transparent picture",
       [](TGIS_ViewerWnd& v, bool&) {
         auto* l = PhotoLayer(90, 60);
         l->SetTransparency(50);
         v.Add(l);
         v.SetVisibleExtent(GisExtent(0, 0, 90, 60));
       }},
      {"a paint hook drawing under a picture",
       [](TGIS_ViewerWnd& v, bool&) {
         auto* hooked = new TMemLayer(1, 1, {1, 2, 3}, GisExtent(0, 0, 90, 60));
         hooked->PaintHook = [](TGIS_Viewer* viewer, TGIS_LayerAbstract*) {
           TGIS_GDI* gdi = viewer->GetGDI();
           gdi->Brush()->SetStyle(GIS_BRUSH_SOLID);
           gdi->Brush()->SetColor(0x00FF00);
           gdi->FillRect(TRect(0, 0, 61, 20));
         };
         v.Add(hooked);
         v.Add(new TMemLayer(20, 20, Gradient(20, 20), GisExtent(30, 20, 50, 40)));
         v.SetVisibleExtent(GisExtent(0, 0, 90, 60));
       }},
      {"a tall picture whose drawing is cut short",
       [](TGIS_ViewerWnd& v, bool& interrupt) {
         auto* l = new TMemLayer(100, 4000, std::vector<std::uint8_t>(100 * 4000 * 3, 0x50),
                                 GisExtent(0, 0, 100, 4000));
         l->OnRead = [&v, &interrupt](int row) {
           if (row >= 1000 && interrupt) {
             interrupt = false;
             v.RequestInterrupt();
           }
         };
         v.Add(l);
         v.SetVisibleExtent(GisExtent(0, 0, 100, 4000));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRasterView view(w, h);
    TGIS_ViewerWnd& v = view.Viewer();
    TMemLayer* stale = ShowStalePicture(view);
    PaintWindow(v);
    stale->SetActive(false);
    bool interrupt = false;
    c.show(v, interrupt);
    auto paint = [&] {
      interrupt = true;
      v.HourglassPrepare(); // an interruption asked stays until the next busy spell
      v.HourglassRelease();
      PaintWindow(v);
    };
    paint();
    const std::vector<std::uint8_t> painted = RowsOf(*v.GetCacheBitmap());
    ASSERT_EQ(painted.size(), std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < painted.size(); i += 3) {
      ASSERT_FALSE(painted[i] == 0 && painted[i + 1] == 0 && painted[i + 2] == 200)
          << "the earlier picture shows at pixel " << i / 3;
    }
    v.OnPaint = [&v](TPersistent*) { v.DrawLayers(); };
    paint();
    EXPECT_TRUE(painted == RowsOf(*v.GetCacheBitmap()));
  }
}

TEST(PixelDraw, AChangeAfterTheWindowsPaintMakesTheRenderingDrawAfresh) {
  const int w = 80, h = 50;
  struct TCase {
    const char* name;
    std::function<void(TGIS_ViewerWnd&, TMemLayer*)> change;
    int bitmapW = w, bitmapH = h;
    TPixelFormat format = pf24bit;
  };
  const TCase cases[] = {
      {"a layer added on top",
       [](TGIS_ViewerWnd& v, TMemLayer*) {
         v.Add(new TMemLayer(1, 1, {0, 0, 200}, GisExtent(0, 0, 20, 20)));
       }},
      {"the view moved", [](TGIS_ViewerWnd& v,
                            TMemLayer*) { v.SetOffsets(v.OffsetX() + 7, v.OffsetY() - 3); }},
      {"the layer switched off", [](TGIS_ViewerWnd&, TMemLayer* l) { l->SetActive(false); }},
      {"the layer half transparent",
       [](TGIS_ViewerWnd&, TMemLayer* l) { l->SetTransparency(50); }},
      {"a layer freed and another put in", [](TGIS_ViewerWnd& v,
                                              TMemLayer* l) {
         delete l;
         v.Add(PhotoLayer(w, h, 99));
       }},
      {"a paint hook on the layer",
       [](TGIS_ViewerWnd&, TMemLayer* l) {
         l->PaintHook = [](TGIS_Viewer* viewer, TGIS_LayerAbstract*) {
           TGIS_GDI* gdi = viewer->GetGDI();
           gdi->Brush()->SetStyle(GIS_BRUSH_SOLID);
           gdi->Brush()->SetColor(clLime);
           gdi->FillRect(TRect(0, 0, 10, 10));
         };
       }},
      {"a bitmap of another size", [](TGIS_ViewerWnd&, TMemLayer*) {}, w / 2, h / 2},
      {"a 32-bit bitmap", [](TGIS_ViewerWnd&, TMemLayer*) {}, w, h, pf32bit},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRasterView view(w, h);
    TGIS_ViewerWnd& v = view.Viewer();
    auto* l = PhotoLayer(w, h);
    view.Show(l);
    PaintWindow(v);
    const std::vector<std::uint8_t> before = RenderRows(v, w, h);
    c.change(v, l);
    const std::vector<std::uint8_t> rendered = RenderRows(v, c.bitmapW, c.bitmapH, c.format);
    v.DropCache();
    const std::vector<std::uint8_t> fresh = RenderRows(v, c.bitmapW, c.bitmapH, c.format);
    EXPECT_TRUE(rendered == fresh) << "the rendering shows the view from before the change";
    if (c.bitmapW == w && c.format == pf24bit) {
      EXPECT_FALSE(fresh == before) << "the change shows no difference";
    }
  }
}

TEST(PixelDraw, AWindowPaintCutShortIsNotCopied) {
  TRasterView view(100, 1000);
  TGIS_ViewerWnd& v = view.Viewer();
  const int w = 100, h = 4000;
  auto* l = PhotoLayer(w, h);
  view.Show(l);
  // Esc while strip 2 of 8 reads: the rest of the window's cache stays background.
  bool armed = true;
  l->OnRead = [&](int row) {
    if (armed && row >= 2 * h / 8) {
      armed = false;
      v.RequestInterrupt();
    }
  };
  PaintWindow(v);
  ASSERT_FALSE(armed);
  EXPECT_EQ(BitmapPixel(*v.GetCacheBitmap(), 50, 990), RGB(255, 255, 255));
  const std::vector<std::uint8_t> rendered = RenderRows(v, 100, 1000);
  v.DropCache();
  EXPECT_TRUE(rendered == RenderRows(v, 100, 1000));
  EXPECT_NE(rendered[std::size_t(990 * 100 + 50) * 3], 255);
}

namespace {

/// The B,G,R pixels of a photo-like layer over (0, 0, w, h) with pure black
/// pixels and pixels with zero bytes here and there.
std::vector<std::uint8_t> PixelsWithBlack(int w, int h) {
  std::vector<std::uint8_t> px = Gradient(w, h);
  for (std::size_t i = 0; i < px.size(); i += 3) {
    const std::size_t pixel = i / 3;
    if (pixel % 11 == 3) px[i] = px[i + 1] = px[i + 2] = 0;
    if (pixel % 13 == 5) px[i + 1] = px[i + 2] = 0;
  }
  return px;
}

/// The viewer's rendering of `visible` into a w x h bitmap of `format` whose
/// pixels were a grey no drawing makes (pixels the drawing leaves keep it),
/// through the bitmap's DC as `prepare` sets it up; as B,G,R rows.
std::vector<std::uint8_t> RenderThroughDC(TGIS_Viewer& v, const TGIS_Extent& visible, int w, int h,
                                          TPixelFormat format,
                                          const std::function<void(HDC)>& prepare) {
  TBitmap b(w, h, format);
  for (int y = 0; y < h; ++y)
    std::memset(b.ScanLine(y), 0x5A, std::size_t(b.Dib()->RowBytes()));
  {
    TCanvasLock lock(*b.Canvas());
    HDC dc = b.Canvas()->Handle();
    if (prepare) prepare(dc);
    double scale = 0;
    v.RenderToDC(dc, 96, scale, visible, TRect(0, 0, w, h));
  }
  return RowsOf(b);
}

/// The first pixel where two renderings differ (-1 for none).
long FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return long(i / 3);
  return -1;
}

} // namespace

TEST(PixelDraw, StripsWrittenIntoTheBitmapEqualStripsCopiedThroughTheBuffer) {
  // Each case is rendered twice into a fresh bitmap, its strips once through
  // the strip buffer and the blit, once straight into the bitmap's rows where
  // the drawing allows it; the pixels must be the same to the byte.
  const int pw = 40, ph = 30;
  const TGIS_Extent whole = GisExtent(0, 0, pw, ph);
  auto photo = [=] { return new TMemLayer(pw, ph, PixelsWithBlack(pw, ph), whole); };
  auto held = [=] {
    TMemLayer* l = new TMemLayer(pw, ph, PixelsWithBlack(pw, ph), whole);
    l->held = true;
    return l;
  };
  auto grey = [=] {
    std::vector<std::uint8_t> levels(std::size_t(pw) * ph);
    for (std::size_t i = 0; i < levels.size(); ++i)
      levels[i] = i % 7 == 2 ? 0 : std::uint8_t(i * 9);
    TMemLayer* l = TMemLayer::Grey(pw, ph, std::move(levels));
    l->placed = whole;
    return l;
  };
  auto oneBit = [=] {
    std::vector<std::uint8_t> bits(std::size_t(pw) * ph);
    for (std::size_t i = 0; i < bits.size(); ++i)
      bits[i] = (i * 7 / 5) % 3 != 0;
    TMemLayer* l = TMemLayer::OneBit(pw, ph, bits);
    l->placed = whole;
    return l;
  };
  auto adjusted = [=] {
    TMemLayer* l = photo();
    l->Px().SetBrightness(30);
    l->Px().SetContrast(20);
    return l;
  };
  auto zoned = [=] {
    TMemLayer* l = photo();
    l->Px().TransparentZone().Add("0:0:0,0:0:40");
    return l;
  };
  auto tall = [] {
    return new TMemLayer(30, 2001, PixelsWithBlack(30, 2001), GisExtent(0, 0, 30, 2001));
  };
  struct TCase {
    const char* name;
    std::function<TMemLayer*()> layer;
    TGIS_Extent visible;
    int w, h;
    bool direct; // written straight into the bitmap's rows
    std::function<void(HDC)> prepare = nullptr;
    TPixelFormat format = pf24bit;
    int strips = 1; // at least
    bool exact = false; // the layer's pixels as they are, black made (1, 1, 1)
  };
  const TCase cases[] = {
      {"24-bit 1:1", photo, whole, 40, 30, true, nullptr, pf24bit, 1, true},
      {"24-bit enlarged 2.5 times", photo, whole, 100, 75, true},
      {"24-bit reduced to 0.4", photo, whole, 16, 12, true},
      {"24-bit at fractional offsets with room around", photo, GisExtent(-3.3, -2.7, 44.7, 33.3),
       96, 72, true},
      {"24-bit cut by the bitmap's top and bottom", photo, GisExtent(-5, 4.5, 45, 25.5), 100, 42,
       true},
      {"24-bit cut by the bitmap's left side", photo, GisExtent(3.5, 0, 43.5, 30), 80, 60, false},
      {"rows held by the layer 1:1", held, whole, 40, 30, true, nullptr, pf24bit, 1, true},
      {"rows held by the layer reduced at an offset", held, GisExtent(-1.5, -0.5, 42.5, 32.5), 32,
       24, true},
      {"8-bit grey 1:1", grey, whole, 40, 30, true},
      {"8-bit grey enlarged at an offset", grey, GisExtent(-2.25, -1.5, 42.75, 32.25), 120, 90,
       true},
      {"1-bit enlarged", oneBit, whole, 80, 60, true},
      {"brightness and contrast", adjusted, whole, 60, 45, true},
      {"strips overlapping by a row", tall, GisExtent(0, 0, 30, 2001), 15, 1000, true, nullptr,
       pf24bit, 2},
      {"a clip rectangle cutting rows", photo, whole, 40, 30, true,
       [](HDC dc) { IntersectClipRect(dc, 0, 6, 40, 23); }},
      // the fallbacks
      {"a transparent zone", zoned, whole, 40, 30, false},
      {"a clip rectangle cutting columns", photo, whole, 40, 30, false,
       [](HDC dc) { IntersectClipRect(dc, 5, 0, 33, 30); }},
      {"a clip region of two rectangles", photo, whole, 40, 30, false,
       [](HDC dc) {
         HRGN a = CreateRectRgn(0, 0, 40, 10), b = CreateRectRgn(0, 16, 40, 30);
         CombineRgn(a, a, b, RGN_OR);
         SelectClipRgn(dc, a);
         DeleteObject(a);
         DeleteObject(b);
       }},
      {"the viewport origin moved", photo, whole, 40, 30, false,
       [](HDC dc) { SetViewportOrgEx(dc, 4, 3, nullptr); }},
      {"a 32-bit bitmap", photo, whole, 40, 30, false, nullptr, pf32bit},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRasterView view(c.w, c.h);
    TMemLayer* l = c.layer();
    view.Show(l);
    std::vector<std::uint8_t> out[2];
    bool drewDirect[2] = {};
    for (int direct = 0; direct < 2; ++direct) {
      l->SetDirectStrips(direct == 1);
      out[direct] = RenderThroughDC(view.Viewer(), c.visible, c.w, c.h, c.format, c.prepare);
      drewDirect[direct] = l->DrewDirect();
    }
    EXPECT_FALSE(drewDirect[0]);
    EXPECT_EQ(drewDirect[1], c.direct);
    EXPECT_GE(l->StripCount(), c.strips);
    EXPECT_EQ(FirstDifference(out[0], out[1]), -1) << "first differing pixel";
    if (c.exact) {
      std::vector<std::uint8_t> expected = PixelsWithBlack(pw, ph);
      NonBlack(expected);
      EXPECT_EQ(FirstDifference(out[1], expected), -1) << "first pixel not the layer's";
    }
    std::size_t plain = 0; // background or untouched
    for (std::size_t i = 0; i < out[1].size(); i += 3)
      plain += (out[1][i] == 255 && out[1][i + 1] == 255 && out[1][i + 2] == 255) ||
               (out[1][i] == 0x5A && out[1][i + 1] == 0x5A && out[1][i + 2] == 0x5A);
    EXPECT_LT(plain, out[1].size() / 3) << "nothing was drawn";
  }
}

TEST(PixelDraw, TheWindowsCacheIsTheSameWrittenDirectlyOrThroughTheBuffer) {
  // The window's paint into its cache, where the picture takes the owed
  // background over: painted over a red picture each time, so that a pixel
  // the drawing leaves shows.
  const int w = 61, h = 47;
  struct TCase {
    const char* name;
    TGIS_Extent visible;
    bool interrupted;
  };
  const TCase cases[] = {
      {"the picture fitted with room beside it", GisExtent(0, 0, 400, 1000), false},
      {"the picture cut by the window's top and bottom", GisExtent(-20, 300, 420, 640), false},
      {"the picture's drawing cut short", GisExtent(0, 0, 400, 1000), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRasterView view(w, h);
    TGIS_ViewerWnd& v = view.Viewer();
    TMemLayer* stale = ShowStalePicture(view);
    auto* l = new TMemLayer(400, 1000, PixelsWithBlack(400, 1000), GisExtent(0, 0, 400, 1000));
    l->held = true;
    v.Add(l);
    v.SetVisibleExtent(c.visible);
    bool interrupt = false;
    l->OnRead = [&](int) {
      if (interrupt) {
        interrupt = false;
        v.RequestInterrupt();
      }
    };
    std::vector<std::uint8_t> out[2];
    for (int direct = 0; direct < 2; ++direct) {
      l->SetActive(false);
      stale->SetActive(true);
      PaintWindow(v);
      stale->SetActive(false);
      l->SetActive(true);
      l->SetDirectStrips(direct == 1);
      interrupt = c.interrupted;
      v.HourglassPrepare(); // an interruption asked stays until the next busy spell
      v.HourglassRelease();
      PaintWindow(v);
      EXPECT_EQ(l->DrewDirect(), direct == 1);
      EXPECT_FALSE(interrupt) << "not interrupted";
      out[direct] = RowsOf(*v.GetCacheBitmap());
    }
    if (c.interrupted) {
      EXPECT_EQ(l->StripCount(), 2);
    }
    EXPECT_EQ(FirstDifference(out[0], out[1]), -1) << "first differing pixel";
    for (std::size_t i = 0; i < out[1].size(); i += 3)
      ASSERT_FALSE(out[1][i] == 0 && out[1][i + 1] == 0 && out[1][i + 2] == 200)
          << "the earlier picture shows at pixel " << i / 3;
  }
}

// ---- rows far wider than their output ------------------------------------------------------

namespace {

/// A 24-bit layer of any width whose bytes follow from their place (some
/// pixels pure black); counts the bytes its reads ask for.
class TWideLayer : public TGIS_LayerPixel {
public:
  TWideLayer(int w, int h, int shownW, int shownH) {
    width_ = w;
    height_ = h;
    bandCount_ = 3;
    lineBytes_ = outLineBytes_ = w * 3;
    placed = GisExtent(0, 0, w, double(w) * shownH / shownW);
  }
  void Open() override {
    SetExtent(placed);
    TGIS_LayerPixel::Open();
  }
  static std::uint8_t Byte(std::int64_t x, int y, int k) {
    if ((x + y) % 7 == 0) return 0;
    return std::uint8_t((x * 2654435761u + std::uint64_t(y) * 40503u + std::uint64_t(k) * 97u) >> 7);
  }
  int ReadLine(std::uint8_t* buffer, int row, int count, int offset) override {
    requested += count;
    if (row < 0 || row >= height_ || offset < 0 || count <= 0) return 0;
    const int n = int(std::min<std::int64_t>(count, std::int64_t(width_) * 3 - offset));
    for (int i = 0; i < n; ++i) {
      const std::int64_t at = std::int64_t(offset) + i;
      buffer[i] = Byte(at / 3, row, int(at % 3));
    }
    return std::max(n, 0);
  }
  TGIS_ParamsPixel& Px() { return PixelParams(); }
  TGIS_Extent placed;
  std::int64_t requested = 0;
};

/// Restores whole-row reads' default at the end of a test.
struct TPieceGapScope {
  ~TPieceGapScope() { GisSetRowPieceGap(1024); }
};

} // namespace

// A drawing of a row millions of pixels wide reads about the columns it
// shows, not the row, and paints what reading every row whole paints:
// the whole picture, a window inside it (its first column far from 0), a
// window at the right edge, and bands swapped.
TEST(PixelDraw, AVeryWideRowIsReadOnlyWhereItsOutputTakesPixels) {
  TPieceGapScope restore;
  const int width = 1500000, height = 24, shownW = 160, shownH = 24;
  struct TCase {
    const char* Name;
    double Left, Right; // share of the width shown
    bool SwapBands;
  } cases[] = {
      {"whole", 0, 1, false},
      {"a window inside", 0.4137, 0.6021, false},
      {"the right edge", 0.93, 1, false},
      {"bands swapped", 0, 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRasterView view(shownW, shownH);
    auto* l = new TWideLayer(width, height, shownW, shownH);
    view.Show(l);
    if (c.SwapBands) {
      l->Px().SetRedBand(3);
      l->Px().SetBlueBand(1);
    }
    const TGIS_Extent e = l->Extent();
    const double w = e.XMax - e.XMin;
    view.Viewer().SetVisibleExtent(GisExtent(e.XMin + c.Left * w, e.YMin, e.XMin + c.Right * w, e.YMax));
    GisSetRowPieceGap(0);
    view.Viewer().DropCache();
    l->requested = 0;
    const std::vector<std::uint8_t> whole = Render(view.Viewer(), shownW, shownH);
    const std::int64_t wholeBytes = l->requested;
    GisSetRowPieceGap(1024);
    view.Viewer().DropCache();
    l->requested = 0;
    const std::vector<std::uint8_t> pieces = Render(view.Viewer(), shownW, shownH);
    EXPECT_TRUE(whole == pieces) << "the pictures differ";
    EXPECT_NE(pieces, std::vector<std::uint8_t>(pieces.size(), 255)) << "nothing was drawn";
    // one pixel for each output pixel of each source row read (a row read
    // per output row at most)
    EXPECT_LE(l->requested, std::int64_t(3) * shownW * shownH) << "whole rows asked " << wholeBytes;
    EXPECT_GT(wholeBytes, std::int64_t(100) * l->requested);
  }
}

// Every stored picture of the raster formats paints the same read in
// pieces as read whole (ExpectSamePaintReadInPieces).
TEST(PixelDraw, StoredPicturesPaintTheSameReadInPiecesOrWhole) {
  GisRasterRegisterLayers();
  const char* root = std::getenv("SK_TEST_DATA");
  const std::string data = root != nullptr ? root : "tests/data";
  const char* samples[] = {"bmp/good-4bit.bmp", "bmp/good-v5-24bit.bmp", "jpeg/good.jpg",
                           "png/good.png",      "tiff/good-lzw.tif",     "tiff/good-grid-geo.tif",
                           "img/good-rgb.img",  "adf/good/hdr.adf",      "bil/good.bil",
                           "bt/good.bt",        "dted/good.dt0",         "flt/good.flt",
                           "grd/good.grd",      "dem/good.dem",          "cadrg/good/A.TOC"};
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    auto made = GisCreateLayer("sample", data + "/" + sample);
    auto* layer = dynamic_cast<TGIS_LayerPixel*>(made.get());
    ASSERT_NE(layer, nullptr);
    layer->Open();
    made.release();
    EXPECT_EQ(ExpectSamePaintReadInPieces(layer), 3);
  }
}
