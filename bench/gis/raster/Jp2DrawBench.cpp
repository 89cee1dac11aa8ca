// A 4000 x 3000 JPEG 2000 image (six resolution levels, made at start by
// opj_compress from a photo-like picture, fixed seed) drawn to fit an
// offscreen 1920 x 1080 viewer through TGIS_LayerMrSID and this platform's
// decoder adapter, beside OpenJPEG decoding the level the layer draws from
// (the whole level, once) in the same program. Also the ECW layer's draw
// of the same file. The layers go dormant before each draw, so that each
// draw opens and decodes the image again.
//
// A 2040 x 2040 image in 16 x 16 tiles (opj_compress -t 16,16: 16,384
// tiles) opened and drawn to fit through the MrSID layer, beside OpenJPEG
// decoding the whole image at full resolution as opj_decompress does.
#include "bench/gis/raster/RasterBenchViewer.h"
#include "bench/support/RatioReporter.h"
#include <QApplication>
#include <benchmark/benchmark.h>

#include <openjpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "gis/core/GisKernel.h"
#include "gis/raster/GisLayerECW.h"
#include "gis/raster/GisLayerMrSID.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/DynLib.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kJp2W = 4000, kJp2H = 3000;
constexpr int kTiledSide = 2040;

/// A photo-like picture of `w` x `h` written by opj_compress with `options`.
struct TJp2Input {
  std::string folder, path;
  TJp2Input(const std::string& name, int w, int h, const std::string& options) {
    folder = (std::filesystem::temp_directory_path() / ("sk_jp2_bench_" + name + "_" + IntToStr(::getpid())))
                 .string();
    std::filesystem::create_directories(folder);
    path = folder + "/" + name + ".jp2";
    std::string ppm = "P6\n" + IntToStr(w) + " " + IntToStr(h) + "\n255\n";
    std::uint32_t s = 20261211;
    ppm.reserve(ppm.size() + std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        s = s * 1664525u + 1013904223u;
        const int n = int(s >> 29);
        ppm += char(((x + 2 * y) % 300 < 150 ? 200 : 40) + n);
        ppm += char(128 + ((x * y) >> 12) % 100 + n);
        ppm += char((x / 23 + y / 17) * 3 + n);
      }
    std::ofstream(folder + "/" + name + ".ppm", std::ios::binary).write(ppm.data(), std::streamsize(ppm.size()));
    const std::string cmd =
        "opj_compress -i " + folder + "/" + name + ".ppm -o " + path + " " + options + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::abort();
  }
  ~TJp2Input() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

const TJp2Input& Jp2Input() {
  static const TJp2Input input("big", kJp2W, kJp2H, "-n 6 -r 20");
  return input;
}

/// 16 x 16 tiles of five resolution levels (the most such a tile has).
const TJp2Input& TiledInput() {
  static const TJp2Input input("tiled", kTiledSide, kTiledSide, "-t 16,16 -n 5 -r 20");
  return input;
}

/// The level TGIS_LayerMrSID draws a fit from (set by its first draw).
int gDrawLevel = -1;

template <class TLayer> void DrawFit(benchmark::State& state) {
  SetLibrarySearchFolder(SK_DECODERS_DIR);
  TBenchViewer v;
  auto* layer = new TLayer;
  layer->SetPath(Jp2Input().path);
  v.viewer->Add(layer);
  v.viewer->SetVisibleExtent(layer->Extent());
  v.viewer->RenderToBitmap(&v.target); // warm
  if constexpr (std::is_same_v<TLayer, TGIS_LayerMrSID>) {
    int level = 0;
    while ((1 << level) < layer->ResolutionFactor()) ++level;
    gDrawLevel = level;
  }
  // dormant before each draw: the decoder's image and the level it keeps go,
  // so every draw decodes the level again as the baseline does
  for (auto _ : state) {
    layer->MakeDormant();
    v.viewer->RenderToBitmap(&v.target);
  }
}

void BM_Jp2FitMrSID(benchmark::State& state) { DrawFit<TGIS_LayerMrSID>(state); }
void BM_Jp2FitECW(benchmark::State& state) { DrawFit<TGIS_LayerECW>(state); }

void Quiet(const char*, void*) {}

/// OpenJPEG decoding the whole level the layer draws from.
void BM_Jp2LevelOpenJpeg(benchmark::State& state) {
  const int level = gDrawLevel < 0 ? 1 : gDrawLevel;
  for (auto _ : state) {
    opj_stream_t* stream = opj_stream_create_default_file_stream(Jp2Input().path.c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    p.cp_reduce = OPJ_UINT32(level);
    opj_setup_decoder(codec, &p);
    opj_image_t* image = nullptr;
    opj_read_header(stream, codec, &image);
    opj_decode(codec, stream, image);
    opj_end_decompress(codec, stream);
    benchmark::DoNotOptimize(image->comps[0].data);
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
  }
  state.counters["level"] = level;
}

/// Opens the tiled image in a new MrSID layer and draws it to fit, each
/// time from the file.
void BM_Jp2TiledOpenFitMrSID(benchmark::State& state) {
  SetLibrarySearchFolder(SK_DECODERS_DIR);
  TBenchViewer v;
  for (auto _ : state) {
    auto* layer = new TGIS_LayerMrSID;
    layer->SetPath(TiledInput().path);
    v.viewer->Add(layer);
    v.viewer->SetVisibleExtent(layer->Extent());
    v.viewer->RenderToBitmap(&v.target);
    state.PauseTiming();
    v.viewer->Close();
    state.ResumeTiming();
  }
}

/// OpenJPEG decoding the whole tiled image at full resolution.
void BM_Jp2TiledOpenJpeg(benchmark::State& state) {
  for (auto _ : state) {
    opj_stream_t* stream = opj_stream_create_default_file_stream(TiledInput().path.c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    opj_setup_decoder(codec, &p);
    opj_image_t* image = nullptr;
    opj_read_header(stream, codec, &image);
    opj_decode(codec, stream, image);
    opj_end_decompress(codec, stream);
    benchmark::DoNotOptimize(image->comps[0].data);
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
  }
}

BENCHMARK(BM_Jp2FitMrSID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jp2FitECW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jp2LevelOpenJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jp2TiledOpenFitMrSID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jp2TiledOpenJpeg)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Jp2Input();
  TiledInput();
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"JPEG 2000 fit draw (MrSID layer) / OpenJPEG level decode", "BM_Jp2FitMrSID",
        "BM_Jp2LevelOpenJpeg"},
       {"JPEG 2000 fit draw (ECW layer) / OpenJPEG level decode", "BM_Jp2FitECW",
        "BM_Jp2LevelOpenJpeg"},
       {"JPEG 2000 in 16 x 16 tiles: open + fit draw (MrSID layer) / OpenJPEG whole decode",
        "BM_Jp2TiledOpenFitMrSID", "BM_Jp2TiledOpenJpeg"}});
}
