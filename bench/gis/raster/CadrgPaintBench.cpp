// A CADRG product set whose rectangle lists every frame (100 x 100 frames of
// 1536 x 1536 pixels, a 330 KB table of contents, each entry naming one
// NITF frame file written at start) painted to fit an offscreen 1920 x 1080
// viewer by an open layer (a repaint: every frame shown is read and decoded
// once), against GDAL's decimated read of the same set to the same size
// (GDAL is linked here only as that reference), opening it each time as the
// layer reads its frames anew each paint. Every benchmark runs one untimed
// iteration of its own work first.
//
// A real product set has one file per frame, so the same pair runs again on
// a second table of contents whose entries each name their own path: hard
// links to the one frame file, made once in the temporary folder (no copies
// of 2.9 GB; the pair is skipped if the file system cannot link). GDAL reads
// that set in tens of seconds, so its side runs one timed iteration in each
// of three rounds, warmed up once.
//
// A product set copied from a disc mounted with lower-case names holds its
// files in another case than the table of contents names them: the set of
// one file per frame is painted again through a third table whose entries
// spell the folder and the file names in lower case, against the
// exact-case paint of the same files (and GDAL's read).
#include "bench/support/RatioReporter.h"
#include "bench/gis/raster/RasterBenchViewer.h"
#include "platform/rtl/Strings.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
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

const std::string kFrameName = "00000F11.I21";

/// The own file name of the frame at (`r`, `c`).
std::string OwnName(int r, int c) {
  const std::string n = IntToStr(r * kFramesSide + c);
  return std::string(8 - n.size(), '0') + n + ".I21";
}

/// Writes `dir`/`file`, a table of contents whose rectangle lists every frame,
/// each at `folder` under the name `nameOf`(row, column) gives; the path.
template <class TNameOf>
std::string WriteTable(const std::string& dir, const std::string& file, const std::string& folder, TNameOf nameOf) {
  rpftest::TRpfRect rect;
  rect.FramesNS = rect.FramesEW = kFramesSide;
  rect.North = 46, rect.South = 45, rect.West = 14, rect.East = 15;
  std::vector<rpftest::TRpfFrameRef> refs;
  for (int r = 0; r < kFramesSide; ++r)
    for (int c = 0; c < kFramesSide; ++c)
      refs.push_back({0, r, c, folder, nameOf(r, c)});
  Write(dir + "/" + file, rpftest::RpfToc({rect}, refs, true, false));
  return dir + "/" + file;
}

/// A table of contents at `dir`/A.TOC whose rectangle lists every frame of the
/// frame file written at `dir`/rpf/; with `ownPaths` each frame names its own
/// hard link to that file (empty when a link cannot be made).
std::string WriteToc(const std::string& dir, bool ownPaths) {
  std::filesystem::create_directories(dir + "/rpf");
  const std::string frame = dir + "/rpf/" + kFrameName;
  if (!std::filesystem::exists(frame)) {
    rpftest::TRpfFrameSpec spec;
    spec.Seed = 3;
    spec.Colors = 217;
    spec.IndexModulus = 217;
    Write(frame, rpftest::RpfNitfFrame(spec, kFrameName));
  }
  if (!ownPaths) return WriteTable(dir, "A.TOC", "./rpf/", [](int, int) { return kFrameName; });
  for (int r = 0; r < kFramesSide; ++r)
    for (int c = 0; c < kFramesSide; ++c) {
      std::error_code ec;
      std::filesystem::create_hard_link(frame, dir + "/rpf/" + OwnName(r, c), ec);
      if (ec) {
        std::fprintf(stderr, "cannot hard-link a frame file in %s (%s): the own-path pair is skipped\n",
                     dir.c_str(), ec.message().c_str());
        return {};
      }
    }
  return WriteTable(dir, "A.TOC", "./rpf/", OwnName);
}

/// A table of contents at `dir`/other.toc listing the frames of the own-path
/// set at `dir` with the folder and file names in lower case.
std::string WriteOtherCaseToc(const std::string& dir) {
  return WriteTable(dir, "other.toc", "./RPF/", [](int r, int c) { return LowerCase(OwnName(r, c)); });
}

/// The table of contents whose entries all name one frame file, written once.
const std::string& Toc() {
  static const std::string toc = WriteToc(Folder(), false);
  return toc;
}

/// The table of contents whose entries each name their own path (hard links
/// to the one frame file), written once; empty if the links cannot be made.
const std::string& OwnPathsToc() {
  static const std::string toc = WriteToc(Folder() + "/own", true);
  return toc;
}

/// OwnPathsToc()'s frames named in another case, written once; empty if the
/// links cannot be made.
const std::string& OtherCaseToc() {
  static const std::string toc = OwnPathsToc().empty() ? std::string() : WriteOtherCaseToc(Folder() + "/own");
  return toc;
}

void CadrgFitPaint(benchmark::State& state, const std::string& toc) {
  TBenchViewer view;
  auto* layer = new TGIS_LayerCADRG;
  layer->SetPath(toc);
  view.Paint(layer); // opens, and the warm-up paint (after the window's own)
  const int before = layer->Decoder()->FrameFileReads();
  for (auto _ : state)
    view.Paint(layer);
  state.counters["frame reads a paint"] =
      double(layer->Decoder()->FrameFileReads() - before) / double(state.iterations());
}

void BM_CadrgFitPaint(benchmark::State& state) {
  CadrgFitPaint(state, Toc());
}
BENCHMARK(BM_CadrgFitPaint)->Unit(benchmark::kMillisecond);

void BM_CadrgFitPaintOwnPaths(benchmark::State& state) {
  if (OwnPathsToc().empty()) {
    state.SkipWithError("the frames' own paths could not be hard-linked");
    return;
  }
  CadrgFitPaint(state, OwnPathsToc());
}
BENCHMARK(BM_CadrgFitPaintOwnPaths)->Unit(benchmark::kMillisecond);

void BM_CadrgFitPaintOtherCase(benchmark::State& state) {
  if (OtherCaseToc().empty()) {
    state.SkipWithError("the frames' own paths could not be hard-linked");
    return;
  }
  CadrgFitPaint(state, OtherCaseToc());
}
BENCHMARK(BM_CadrgFitPaintOtherCase)->Unit(benchmark::kMillisecond);

/// The set's one table-of-contents entry as GDAL names it.
std::string GdalEntry(const std::string& tocPath) {
  GDALDatasetH toc = GDALOpen(tocPath.c_str(), GA_ReadOnly);
  if (toc == nullptr) std::abort();
  const char* name = CSLFetchNameValue(GDALGetMetadata(toc, "SUBDATASETS"), "SUBDATASET_1_NAME");
  const std::string entry = name != nullptr ? name : tocPath;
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
  const std::string entry = GdalEntry(Toc());
  std::vector<std::uint8_t> bytes;
  GdalOpenAndDecimatedRead(entry, bytes); // warm-up
  for (auto _ : state) {
    GdalOpenAndDecimatedRead(entry, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_GdalDecimatedRead)->Unit(benchmark::kMillisecond);

void BM_GdalDecimatedReadOwnPaths(benchmark::State& state) {
  if (OwnPathsToc().empty()) {
    state.SkipWithError("the frames' own paths could not be hard-linked");
    return;
  }
  const std::string entry = GdalEntry(OwnPathsToc());
  std::vector<std::uint8_t> bytes;
  static bool warm = false; // a read takes tens of seconds: warmed up in the first round only
  if (!warm) GdalOpenAndDecimatedRead(entry, bytes);
  warm = true;
  for (auto _ : state) {
    GdalOpenAndDecimatedRead(entry, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_GdalDecimatedReadOwnPaths)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

const std::vector<TBenchRatio> kRatios = {
    {"CADRG 100x100 frames fit repaint / GDAL decimated read (goal <= 2)", "BM_CadrgFitPaint",
     "BM_GdalDecimatedRead"},
    {"CADRG 100x100 frames, one file per frame, fit repaint / GDAL decimated read", "BM_CadrgFitPaintOwnPaths",
     "BM_GdalDecimatedReadOwnPaths/iterations:1/repeats:3"},
    {"CADRG 100x100 frames, one file per frame named in another case, fit repaint / exact names (goal <= 1.1)",
     "BM_CadrgFitPaintOtherCase", "BM_CadrgFitPaintOwnPaths"},
    {"CADRG 100x100 frames, one file per frame named in another case, fit repaint / GDAL decimated read",
     "BM_CadrgFitPaintOtherCase", "BM_GdalDecimatedReadOwnPaths/iterations:1/repeats:3"},
};

} // namespace

int main(int argc, char** argv) {
  GDALAllRegister();
  return RunRasterBench(argc, argv, kRatios, "ours / GDAL", [] {
    Toc();
    OwnPathsToc();
    OtherCaseToc();
  }, Folder());
}
