// What the raster layer benchmarks share: the offscreen viewer they paint
// into (a borderless 1920 x 1080 viewer without scroll bars or margin, and
// its target bitmap), the size of a fit into it, their temporary folder and
// their main.
#pragma once

#include "bench/support/RatioReporter.h"
#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "gis/core/GisKernel.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Strings.h"

constexpr int kBenchViewW = 1920, kBenchViewH = 1080;

struct TBenchViewer {
  TBenchViewer() {
    GisKernelInit();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, kBenchViewW + 40, kBenchViewH + 40);
    viewer = new TGIS_ViewerWnd(form);
    viewer->KeyPoll = [](HWND) { return false; };
    viewer->SetBorderStyle(TBorderStyle::bsNone);
    viewer->SetScrollBars(TScrollStyle::ssNone);
    viewer->SetParent(form);
    viewer->SetBounds(0, 0, kBenchViewW, kBenchViewH);
    viewer->SetBigExtentMargin(0);
    viewer->Handle();
  }
  ~TBenchViewer() { delete form; }
  TBenchViewer(const TBenchViewer&) = delete;
  TBenchViewer& operator=(const TBenchViewer&) = delete;
  /// Adds the layer (which opens it), places the view (to fit, or 1:1) and
  /// paints once. A layer already shown is painted again: the window's
  /// cache is dropped first, or the rendering would copy it.
  void Paint(TGIS_LayerPixel* layer, bool oneToOne = false) {
    if (layer->Viewer() == nullptr) {
      viewer->Add(layer);
      viewer->SetVisibleExtent(layer->Extent());
      if (oneToOne) viewer->SetZoom(1);
    } else {
      viewer->DropCache();
    }
    viewer->RenderToBitmap(&target);
  }
  /// Removes every layer.
  void Clear() { viewer->Close(); }
  TForm* form = nullptr;
  TGIS_ViewerWnd* viewer = nullptr;
  TBitmap target{kBenchViewW, kBenchViewH, pf24bit};
};

/// The size of a pictureW x pictureH picture fitted into the view.
inline void BenchFitSize(int pictureW, int pictureH, int& w, int& h) {
  const double s = std::min(double(kBenchViewW) / pictureW, double(kBenchViewH) / pictureH);
  w = int(pictureW * s), h = int(pictureH * s);
}

/// The program's temporary folder for its inputs ("<temp>/<prefix><pid>"),
/// made on the first call; the prefix of the first call names it.
inline const std::string& BenchFolder(const std::string& prefix) {
  static const std::string dir = [&] {
    const auto p = std::filesystem::temp_directory_path() / (prefix + IntToStr(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

/// The main of a raster benchmark: an offscreen application, the inputs
/// made before any benchmark runs, pooled rounds unless the command line
/// chooses repetitions, the ratios under `heading` at the end, and the
/// temporary folder removed.
inline int RunRasterBench(int argc, char** argv, const std::vector<TBenchRatio>& ratios,
                          const std::string& heading, const std::function<void()>& makeInputs,
                          const std::string& folder) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<char*> args = PooledRounds(argc, argv);
  QApplication app(argc, args.data());
  ::benchmark::Initialize(&argc, args.data());
  makeInputs();
  TRatioReporter reporter(ratios, heading);
  ::benchmark::RunSpecifiedBenchmarks(&reporter);
  ::benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
