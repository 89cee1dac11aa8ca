// A CADRG product set whose rectangle lists every frame (100 x 100 frames of
// 1536 x 1536 pixels, a 330 KB table of contents, each entry naming one
// NITF frame file written at start) painted to fit an offscreen 1920 x 1080
// viewer by an open layer (a repaint: every frame shown is read and decoded
// once), against GDAL's decimated read of the same set to the same size
// (GDAL is linked here only as that reference), opening it each time as the
// layer reads its frames anew each paint. Every benchmark runs one untimed
// iteration of its own work first.
#include "bench/support/RatioReporter.h"
#include "bench/gis/raster/RasterBenchViewer.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal.h>

#include "gis/raster/GisLayerCADRG.h"
#include "tests/gis/raster/RpfTestWriter.h"

namespace {

constexpr int kFramesSide = 100;

const std::string& Folder() {
  return BenchFolder("sk_cadrg_bench_");
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) std::abort();
}

/// The table of contents, written once.
const std::string& Toc() {
  static const std::string toc = [] {
    const std::string dir = Folder();
    std::filesystem::create_directories(dir + "/rpf");
    rpftest::TRpfFrameSpec spec;
    spec.Seed = 3;
    spec.Colors = 217;
    spec.IndexModulus = 217;
    const std::string name = "00000F11.I21";
    Write(dir + "/rpf/" + name, rpftest::RpfNitfFrame(spec, name));
    rpftest::TRpfRect rect;
    rect.FramesNS = rect.FramesEW = kFramesSide;
    rect.North = 46, rect.South = 45, rect.West = 14, rect.East = 15;
    std::vector<rpftest::TRpfFrameRef> refs;
    for (int r = 0; r < kFramesSide; ++r)
      for (int c = 0; c < kFramesSide; ++c) refs.push_back({0, r, c, "./rpf/", name});
    Write(dir + "/A.TOC", rpftest::RpfToc({rect}, refs, true, false));
    return dir + "/A.TOC";
  }();
  return toc;
}

void BM_CadrgFitPaint(benchmark::State& state) {
  TBenchViewer view;
  auto* layer = new TGIS_LayerCADRG;
  layer->SetPath(Toc());
  view.Paint(layer); // opens, and the warm-up paint (after the window's own)
  const int before = layer->Decoder()->FrameFileReads();
  for (auto _ : state)
    view.Paint(layer);
  state.counters["frame reads a paint"] =
      double(layer->Decoder()->FrameFileReads() - before) / double(state.iterations());
}
BENCHMARK(BM_CadrgFitPaint)->Unit(benchmark::kMillisecond);

/// The set's one table-of-contents entry as GDAL names it.
std::string GdalEntry() {
  GDALDatasetH toc = GDALOpen(Toc().c_str(), GA_ReadOnly);
  if (toc == nullptr) std::abort();
  const char* name = CSLFetchNameValue(GDALGetMetadata(toc, "SUBDATASETS"), "SUBDATASET_1_NAME");
  const std::string entry = name != nullptr ? name : Toc();
  GDALClose(toc);
  return entry;
}

/// GDAL opens the set's entry, reads it decimated to the fitted size and
/// closes it (its block cache goes with it, as each frame's decoded blocks
/// would otherwise serve every frame naming the same file).
void GdalOpenAndDecimatedRead(const std::string& entry, std::vector<std::uint8_t>& bytes) {
  GDALDatasetH ds = GDALOpen(entry.c_str(), GA_ReadOnly);
  if (ds == nullptr) std::abort();
  const int sw = GDALGetRasterXSize(ds), sh = GDALGetRasterYSize(ds), bands = GDALGetRasterCount(ds);
  int w = 0, h = 0;
  BenchFitSize(sw, sh, w, h);
  bytes.resize(std::size_t(w) * std::size_t(h) * std::size_t(bands));
  if (GDALDatasetRasterIO(ds, GF_Read, 0, 0, sw, sh, bytes.data(), w, h, GDT_Byte, bands, nullptr, 0, 0, 0) !=
      CE_None)
    std::abort();
  GDALClose(ds);
}

void BM_GdalDecimatedRead(benchmark::State& state) {
  const std::string entry = GdalEntry();
  std::vector<std::uint8_t> bytes;
  GdalOpenAndDecimatedRead(entry, bytes); // warm-up
  for (auto _ : state) {
    GdalOpenAndDecimatedRead(entry, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_GdalDecimatedRead)->Unit(benchmark::kMillisecond);

const std::vector<TBenchRatio> kRatios = {
    {"CADRG 100x100 frames fit repaint / GDAL decimated read (goal <= 2)", "BM_CadrgFitPaint",
     "BM_GdalDecimatedRead"},
};

} // namespace

int main(int argc, char** argv) {
  GDALAllRegister();
  return RunRasterBench(argc, argv, kRatios, "ours / GDAL", [] { Toc(); }, Folder());
}
