// The offscreen viewer the raster layer benchmarks paint into: a borderless
// 1920 x 1080 viewer without scroll bars or margin, and its target bitmap.
#pragma once

#include "gis/core/GisKernel.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Bitmap.h"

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
  /// paints once.
  void Paint(TGIS_LayerPixel* layer, bool oneToOne = false) {
    if (layer->Viewer() == nullptr) {
      viewer->Add(layer);
      viewer->SetVisibleExtent(layer->Extent());
      if (oneToOne) viewer->SetZoom(1);
    }
    viewer->RenderToBitmap(&target);
  }
  /// Removes every layer.
  void Clear() { viewer->Close(); }
  TForm* form = nullptr;
  TGIS_ViewerWnd* viewer = nullptr;
  TBitmap target{kBenchViewW, kBenchViewH, pf24bit};
};
