// What a user does last with a file: the layer drawn. Every layer harness
// ends by showing its layer in one small viewer, fitted to the layer's
// extent and then zoomed in around its middle; damaged geometry and pixel
// values reach the drawing code this way. Call StartDrawing from
// LLVMFuzzerInitialize (it starts the window layer), DrawLayer with the
// opened layer; the layer stays the caller's.
#pragma once

#include <cmath>

#include "fuzz/support/FuzzForms.h"
#include "gis/viewer/GisViewerLayer.h"
#include "gis/viewer/GisViewerWnd.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/ScopeGuard.h"

namespace skfuzz {

inline TGIS_ViewerWnd*& DrawingViewer() {
  static TGIS_ViewerWnd* viewer = nullptr;
  return viewer;
}

inline void StartDrawing(int* argc, char*** argv) {
  StartForms(argc, argv);
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 96, 72);
  auto* viewer = new TGIS_ViewerWnd(form);
  viewer->KeyPoll = [](HWND) { return false; };
  viewer->SetParent(form);
  viewer->SetBounds(0, 0, 64, 48);
  viewer->SetBigExtentMargin(0);
  DrawingViewer() = viewer;
}

/// Draws `layer` fitted and zoomed in 8 times around its middle; the
/// kernel's errors pass to the caller, the layer leaves the viewer either way.
inline void DrawLayer(TGIS_LayerAbstract& layer) {
  TGIS_ViewerWnd* viewer = DrawingViewer();
  if (viewer == nullptr) return;
  viewer->Add(&layer);
  auto leave = ScopeExit([&] { viewer->RemoveLayer(&layer); });
  TBitmap picture(64, 48, pf24bit);
  const TGIS_Extent e = layer.Extent();
  if (!(std::isfinite(e.XMin) && std::isfinite(e.XMax) && std::isfinite(e.YMin) &&
        std::isfinite(e.YMax)))
    return; // a layer without a usable extent shows nothing
  viewer->SetVisibleExtent(e);
  viewer->RenderToBitmap(&picture);
  const double cx = e.XMin / 2 + e.XMax / 2, cy = e.YMin / 2 + e.YMax / 2;
  const double dx = (e.XMax - e.XMin) / 16, dy = (e.YMax - e.YMin) / 16;
  viewer->SetVisibleExtent({cx - dx, cy - dy, cx + dx, cy + dy});
  viewer->RenderToBitmap(&picture);
}

} // namespace skfuzz
