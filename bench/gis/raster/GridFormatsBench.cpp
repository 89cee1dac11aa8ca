// Grid and image file layers beside GDAL reading the same files in the same
// run (GDAL is linked here only as that reference and to write the inputs):
// - a 2000 x 2000 grid (BIL, USGS DEM, ASCII grid; whole-number heights in
//   16 bits, and floats with decimals) painted to fit an offscreen
//   1920 x 1080 viewer by an open layer (a repaint), against GDAL's
//   decimated read of the open data set to the same size; and opened and
//   painted (the first view), against GDAL opening it, reading it decimated
//   and closing it;
// - a 6000 x 4000 three-band IMAGINE file opened and read whole, and opened
//   and painted to fit, against GDAL opening it and reading all three bands
//   whole, or decimated to the fitted size;
// - a 2000 x 2000 Binary Terrain file likewise (one band of floats).
// The inputs are written at start in a temporary folder through GDAL's
// drivers. Every benchmark runs one untimed iteration of its own work first,
// so that both sides of each ratio are measured warm.
#include "bench/support/RatioReporter.h"
#include "bench/gis/raster/RasterBenchViewer.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gdal.h>
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include "gis/core/GisKernel.h"
#include "gis/raster/GisLayerBIL.h"
#include "gis/raster/GisLayerBT.h"
#include "gis/raster/GisLayerDEM.h"
#include "gis/raster/GisLayerGRD.h"
#include "gis/raster/GisLayerIMG.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kGrid = 2000, kImgW = 6000, kImgH = 4000;

const std::string& Folder() {
  return BenchFolder("sk_grid_bench_");
}

/// Writes a w x h data set of `bands` bands of `type` through `driver`, its
/// cells from `value` (band, x, y), placed at (500000, 4000000) in UTM 33N
/// with 10-unit cells.
void Write(const char* driver, const std::string& path, GDALDataType type, int w, int h, int bands,
           const std::function<double(int, int, int)>& value, const char* const* options = nullptr) {
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, bands, type, nullptr);
  double gt[6] = {500000, 10, 0, 4000000 + 10.0 * h, 0, -10};
  GDALSetGeoTransform(mem, gt);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 32633);
  char* wkt = nullptr;
  OSRExportToWkt(srs, &wkt);
  GDALSetProjection(mem, wkt);
  CPLFree(wkt);
  OSRDestroySpatialReference(srs);
  std::vector<double> row(std::size_t(w), 0.0);
  for (int b = 1; b <= bands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(mem, b);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        row[std::size_t(x)] = value(b, x, y);
      if (GDALRasterIO(band, GF_Write, 0, y, w, 1, row.data(), w, 1, GDT_Float64, 0, 0) != CE_None) std::abort();
    }
  }
  GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), mem, FALSE,
                                    const_cast<char**>(options), nullptr, nullptr);
  if (out == nullptr) std::abort();
  GDALClose(out);
  GDALClose(mem);
}

/// Heights of a smooth terrain with some texture.
double Height(int x, int y) {
  return double((x * 7 + y * 3) % 1500 + (x * y) % 37) - 200;
}

/// Heights with decimals: quarters and tenths over the whole-number ones.
double DecimalHeight(int x, int y) {
  return Height(x, y) + 0.25 * (x % 4) + 0.1 * (y % 3);
}

constexpr int kGrids = 6; // BIL, USGS DEM, ASCII grid; each Int16, then Float32

struct TInputs {
  std::string grids[kGrids], img, bt;
  TInputs() {
    GDALAllRegister();
    const char* names[3] = {"grid.bil", "grid.dem", "grid.grd"};
    const char* drivers[3] = {"EHdr", "USGSDEM", "AAIGrid"};
    for (int i = 0; i < kGrids; ++i) {
      const bool decimals = i >= 3;
      grids[i] = Folder() + "/" + (decimals ? "f_" : "i_") + names[i % 3];
      const char* const demOptions[] = {"ZRESOLUTION=0.05", nullptr};
      const char* const grdOptions[] = {"DECIMAL_PRECISION=2", nullptr};
      const char* const* options = !decimals ? nullptr : i % 3 == 1 ? demOptions : i % 3 == 2 ? grdOptions : nullptr;
      if (decimals)
        Write(drivers[i % 3], grids[i], GDT_Float32, kGrid, kGrid, 1,
              [](int, int x, int y) { return DecimalHeight(x, y); }, options);
      else
        Write(drivers[i % 3], grids[i], GDT_Int16, kGrid, kGrid, 1, [](int, int x, int y) { return Height(x, y); });
    }
    img = Folder() + "/rgb.img";
    bt = Folder() + "/grid.bt";
    Write("BT", bt, GDT_Float32, kGrid, kGrid, 1, [](int, int x, int y) { return Height(x, y) + 0.25 * (x % 4); });
    Write("HFA", img, GDT_Byte, kImgW, kImgH, 3,
          [](int b, int x, int y) { return double((x / (3 + b) + y / 5 + b * 40 + (x * y >> 9)) % 256); });
  }
};

const TInputs& Inputs() {
  static const TInputs inputs;
  return inputs;
}


template <class TLayer> TLayer* NewLayer(const std::string& path) {
  auto* layer = new TLayer;
  layer->SetPath(path);
  return layer;
}

const std::string& GridPath(int which) {
  return Inputs().grids[which];
}

TGIS_LayerPixel* NewGridLayer(int which) {
  switch (which % 3) {
  case 0: return NewLayer<TGIS_LayerBIL>(GridPath(which));
  case 1: return NewLayer<TGIS_LayerDEM>(GridPath(which));
  default: return NewLayer<TGIS_LayerGRD>(GridPath(which));
  }
}

// ---- grids painted to fit: a repaint by an open layer, and the first view ----------------------

void BM_GridFitPaint(benchmark::State& state) {
  TBenchViewer view;
  TGIS_LayerPixel* layer = NewGridLayer(int(state.range(0)));
  view.Paint(layer); // opens, and the warm-up paint
  for (auto _ : state)
    view.Paint(layer);
}
BENCHMARK(BM_GridFitPaint)->DenseRange(0, kGrids - 1)->Unit(benchmark::kMillisecond);

void BM_GridOpenAndFitPaint(benchmark::State& state) {
  TBenchViewer view;
  auto run = [&] {
    view.Clear();
    view.Paint(NewGridLayer(int(state.range(0))));
  };
  run(); // warm-up
  for (auto _ : state)
    run();
}
BENCHMARK(BM_GridOpenAndFitPaint)->DenseRange(0, kGrids - 1)->Unit(benchmark::kMillisecond);

/// GDAL's decimated read of band 1 to the fitted size, as floats.
void GdalDecimatedRead(GDALDatasetH ds, std::vector<float>& out) {
  int w = 0, h = 0;
  BenchFitSize(GDALGetRasterXSize(ds), GDALGetRasterYSize(ds), w, h);
  out.resize(std::size_t(w) * std::size_t(h));
  if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, GDALGetRasterXSize(ds), GDALGetRasterYSize(ds),
                   out.data(), w, h, GDT_Float32, 0, 0) != CE_None)
    std::abort();
}

void BM_GdalGridDecimatedRead(benchmark::State& state) {
  GDALDatasetH ds = GDALOpen(GridPath(int(state.range(0))).c_str(), GA_ReadOnly);
  if (ds == nullptr) std::abort();
  std::vector<float> out;
  GdalDecimatedRead(ds, out); // warm-up
  for (auto _ : state) {
    GdalDecimatedRead(ds, out);
    benchmark::DoNotOptimize(out.data());
  }
  GDALClose(ds);
}
BENCHMARK(BM_GdalGridDecimatedRead)->DenseRange(0, kGrids - 1)->Unit(benchmark::kMillisecond);

void BM_GdalGridOpenAndDecimatedRead(benchmark::State& state) {
  std::vector<float> out;
  auto run = [&] {
    GDALDatasetH ds = GDALOpen(GridPath(int(state.range(0))).c_str(), GA_ReadOnly);
    if (ds == nullptr) std::abort();
    GdalDecimatedRead(ds, out);
    GDALClose(ds);
  };
  run(); // warm-up
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_GdalGridOpenAndDecimatedRead)->DenseRange(0, kGrids - 1)->Unit(benchmark::kMillisecond);

// ---- IMAGINE and Binary Terrain: open and read whole, open and paint to fit --------------------

/// Opens the file and reads every row through the layer's line reader (the
/// image) or its grid lines (a grid).
template <class TLayer> void OpenAndReadAll(const std::string& path, std::vector<std::uint8_t>& rgb,
                                            std::vector<float>& values) {
  std::unique_ptr<TLayer> layer(NewLayer<TLayer>(path));
  layer->Open();
  layer->WakeUp();
  const int w = layer->Width(), h = layer->Height();
  if (layer->IsGrid()) {
    values.resize(std::size_t(w));
    for (int y = 0; y < h; ++y)
      if (layer->ReadGridLine(values, y, w, 0) != w) std::abort();
  } else {
    rgb.resize(std::size_t(w) * 3 + 4);
    for (int y = 0; y < h; ++y)
      if (layer->CallLineReader(rgb.data(), y, w * 3, 0) != w * 3) std::abort();
  }
}

void BM_LayerOpenAndReadAll(benchmark::State& state) {
  const bool bt = state.range(0) == 1;
  std::vector<std::uint8_t> rgb;
  std::vector<float> values;
  auto run = [&] {
    if (bt)
      OpenAndReadAll<TGIS_LayerBT>(Inputs().bt, rgb, values);
    else
      OpenAndReadAll<TGIS_LayerIMG>(Inputs().img, rgb, values);
  };
  run(); // warm-up
  for (auto _ : state)
    run();
}
BENCHMARK(BM_LayerOpenAndReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LayerOpenAndFitPaint(benchmark::State& state) {
  const bool bt = state.range(0) == 1;
  TBenchViewer view;
  auto run = [&] {
    view.Clear();
    if (bt)
      view.Paint(NewLayer<TGIS_LayerBT>(Inputs().bt));
    else
      view.Paint(NewLayer<TGIS_LayerIMG>(Inputs().img));
  };
  run(); // warm-up
  for (auto _ : state)
    run();
}
BENCHMARK(BM_LayerOpenAndFitPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// GDAL opens the file and reads all bands, whole (fit false) or decimated
/// to the fitted size, and closes it (its block cache goes with it).
void GdalOpenAndRead(const std::string& path, bool fit, std::vector<std::uint8_t>& bytes) {
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  if (ds == nullptr) std::abort();
  const int sw = GDALGetRasterXSize(ds), sh = GDALGetRasterYSize(ds), bands = GDALGetRasterCount(ds);
  int w = sw, h = sh;
  if (fit) BenchFitSize(sw, sh, w, h);
  const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(ds, 1));
  const int size = GDALGetDataTypeSizeBytes(type);
  bytes.resize(std::size_t(w) * std::size_t(h) * std::size_t(bands) * std::size_t(size));
  if (GDALDatasetRasterIO(ds, GF_Read, 0, 0, sw, sh, bytes.data(), w, h, type, bands, nullptr, 0, 0, 0) !=
      CE_None)
    std::abort();
  GDALClose(ds);
}

void BM_GdalOpenAndRead(benchmark::State& state) {
  const std::string& path = state.range(0) == 1 ? Inputs().bt : Inputs().img;
  const bool fit = state.range(1) == 1;
  std::vector<std::uint8_t> bytes;
  GdalOpenAndRead(path, fit, bytes); // warm-up
  for (auto _ : state) {
    GdalOpenAndRead(path, fit, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_GdalOpenAndRead)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

std::vector<TBenchRatio> Ratios() {
  std::vector<TBenchRatio> list;
  const char* names[kGrids] = {"BIL Int16", "USGS DEM Int16", "ASCII grid Int16",
                               "BIL Float32", "USGS DEM Float32", "ASCII grid Float32"};
  for (int i = 0; i < kGrids; ++i) {
    const std::string n = IntToStr(i);
    list.push_back({std::string(names[i]) + " 2000x2000 open + fit paint / GDAL open + decimated read (goal <= 1.5)",
                    "BM_GridOpenAndFitPaint/" + n, "BM_GdalGridOpenAndDecimatedRead/" + n});
    list.push_back({std::string(names[i]) + " 2000x2000 repaint / GDAL decimated read (goal <= 1.5)",
                    "BM_GridFitPaint/" + n, "BM_GdalGridDecimatedRead/" + n});
  }
  list.push_back({"IMAGINE 6000x4000 RGB open + full read / GDAL (goal <= 1.0)", "BM_LayerOpenAndReadAll/0", "BM_GdalOpenAndRead/0/0"});
  list.push_back({"IMAGINE 6000x4000 RGB open + fit paint / GDAL decimated (goal <= 1.5)", "BM_LayerOpenAndFitPaint/0", "BM_GdalOpenAndRead/0/1"});
  list.push_back({"BT 2000x2000 open + full read / GDAL (goal <= 1.5)", "BM_LayerOpenAndReadAll/1", "BM_GdalOpenAndRead/1/0"});
  list.push_back({"BT 2000x2000 open + fit paint / GDAL decimated (goal <= 1.5)", "BM_LayerOpenAndFitPaint/1", "BM_GdalOpenAndRead/1/1"});
  return list;
}

const std::vector<TBenchRatio> kRatios = Ratios();

} // namespace

int main(int argc, char** argv) {
  return RunRasterBench(argc, argv, kRatios, "ours / GDAL", [] { Inputs(); }, Folder());
}
