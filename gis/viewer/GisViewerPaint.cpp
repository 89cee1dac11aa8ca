// TGIS_Viewer: drawing targets and the paint pipeline.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/ScopeGuard.h"

// ------------------------------------------------------------------- targets

TGIS_GDI* TGIS_Viewer::GdiOf(std::uint8_t kind) const {
  // Maps a target kind to the wrapper the viewer owns. An unknown kind, or a wrapper that has not
  // been created, gives null.
  switch (kind) {
  case gisTargetWindow:
    return gdiWindow_.get();
  case gisTargetDC:
    return gdiDC_.get();
  case gisTargetBitmap:
    return gdiBitmap_.get();
  case gisTargetCache:
    return gdiCache_.get();
  case gisTargetLabels:
    return gdiLabels_.get();
  case gisTargetCharts:
    return gdiCharts_.get();
  case gisTargetBlend:
    return gdiBlend_.get();
  default:
    return nullptr;
  }
}

TBitmap* TGIS_Viewer::BitmapOf(std::uint8_t kind) const {
  // The external bitmap is returned as given, not through its wrapper. The window and DC targets
  // have no backing bitmap, so they give null.
  if (kind == gisTargetBitmap) return externalBitmap_;
  TGIS_GDI* gdi = GdiOf(kind);
  return gdi != nullptr && kind != gisTargetWindow && kind != gisTargetDC ? gdi->Bitmap() : nullptr;
}

TGIS_GDI* TGIS_Viewer::GetGDI() {
  // Whoever takes an overlay's context may draw on it.
  if (target_ == gisTargetLabels) labelsBlack_ = false;
  if (target_ == gisTargetCharts) chartsBlack_ = false;
  return GdiOf(target_);
}

TCanvas* TGIS_Viewer::GetTargetCanvas() {
  TGIS_GDI* gdi = GetGDI();
  return gdi != nullptr ? gdi->GetCanvas() : nullptr;
}

TBitmap* TGIS_Viewer::GetCacheBitmap() {
  // gdiCache_ is dereferenced unchecked, so it must exist before any call.
  return gdiCache_->Bitmap();
}

TBitmap* TGIS_Viewer::GetExternalBitmap() {
  return externalBitmap_;
}

void TGIS_Viewer::SetExternalBitmap(TBitmap* bitmap) {
  // The old wrapper is dropped before the pointer changes, so no wrapper outlives its bitmap. A
  // null bitmap leaves gdiBitmap_ empty, and GdiOf(gisTargetBitmap) then returns null.
  gdiBitmap_.reset();
  externalBitmap_ = bitmap;
  if (bitmap != nullptr) gdiBitmap_ = TGIS_GDI::CreateForBitmap(bitmap);
}

TPoint TGIS_Viewer::TargetSize() {
  const TPoint output(outputWidth_, outputHeight_);
  const TPoint client(ClientWidth(), ClientHeight());
  const TPoint external = externalBitmap_ != nullptr
                              ? TPoint(externalBitmap_->Width(), externalBitmap_->Height())
                              : TPoint(0, 0);
  // Intermediate targets (cache, overlays, blend) report the size of the outer target the paint
  // started on. During a RenderToDC at 300x200, a cache paint reports 300x200 whatever the client
  // size is.
  switch (target_) {
  case gisTargetDC:
    return output;
  case gisTargetBitmap:
    return external;
  case gisTargetCache:
  case gisTargetLabels:
  case gisTargetCharts:
    if (outerTarget_ == gisTargetDC) return output;
    if (outerTarget_ == gisTargetBitmap && externalBitmap_ != nullptr) return external;
    return client;
  case gisTargetBlend:
    // For a blend, the target saved when the blend began is checked first. A layer blended while
    // drawing into the external bitmap therefore gets the bitmap's size.
    if (blendSavedTarget_ == gisTargetBitmap && externalBitmap_ != nullptr) return external;
    if (outerTarget_ == gisTargetDC) return output;
    return client;
  default:
    return client;
  }
}

int TGIS_Viewer::GetTargetWidth() {
  return TargetSize().x;
}

int TGIS_Viewer::GetTargetHeight() {
  return TargetSize().y;
}

bool TGIS_Viewer::WindowPartlyCovered() {
  return HandleAllocated() && IsPartlyCovered(Handle());
}

TRect TGIS_Viewer::GetDrawingRect(bool withPrintOffset) {
  // withPrintOffset moves the DC rectangle to where RenderToDC placed the picture. The other
  // targets report their own bounds or clip boxes.
  switch (target_) {
  case gisTargetDC:
    if (withPrintOffset)
      return TRect(printOffset_.x, printOffset_.y, printOffset_.x + outputWidth_,
                   printOffset_.y + outputHeight_);
    return TRect(0, 0, outputWidth_, outputHeight_);
  case gisTargetBitmap:
    return externalBitmap_ != nullptr
               ? TRect(0, 0, externalBitmap_->Width(), externalBitmap_->Height())
               : TRect();
  case gisTargetCache:
    // In a tiled DC render the cache holds one tile, so its clip box bounds the drawing.
    if (outerTarget_ == gisTargetDC) return gdiCache_->GetClipBox();
    // An incremental paint, or a partial paint of a window nothing covers, is limited to the
    // window's clip box. Other window paints use the cache's whole clip box.
    if (incremental_ || (!fullPaint_ && !WindowPartlyCovered())) return gdiWindow_->GetClipBox();
    return gdiCache_->GetClipBox();
  case gisTargetBlend:
    if (outerTarget_ == gisTargetDC) return gdiCache_->GetClipBox();
    return gdiBlend_->GetClipBox();
  default: {
    TGIS_GDI* gdi = GetGDI();
    return gdi != nullptr ? gdi->GetClipBox() : TRect();
  }
  }
}

// Returns the previous target so that the caller can hand it back to RestoreTarget.
std::uint8_t TGIS_Viewer::SwitchToLabelsOverlay() {
  const std::uint8_t previous = target_;
  target_ = gisTargetLabels;
  labelsBlack_ = false;
  return previous;
}

std::uint8_t TGIS_Viewer::SwitchToChartsOverlay() {
  const std::uint8_t previous = target_;
  target_ = gisTargetCharts;
  chartsBlack_ = false;
  return previous;
}

void TGIS_Viewer::RestoreTarget(std::uint8_t kind) {
  if (kind == gisTargetLabels) labelsBlack_ = false;
  if (kind == gisTargetCharts) chartsBlack_ = false;
  // While target_ is gisTargetNone it is left as it is, although the black flag for kind is still
  // cleared.
  if (target_ != gisTargetNone) target_ = kind;
}

void TGIS_Viewer::SetColor(TColor c) {
  if (destroying_) return;
  // The control's own colour is set only for the window, cache, blend and printer-tile targets.
  // Rendering to a DC or bitmap changes only gisColor_.
  if (target_ == gisTargetWindow || target_ == gisTargetCache || target_ == gisTargetBlend ||
      target_ == gisTargetPrinterTile)
    TControl::SetColor(c);
  // An unchanged colour returns before Update, so SetParentColor with the same colour does not
  // repaint.
  if (c == gisColor_) return;
  gisColor_ = c;
  Update();
}

void TGIS_Viewer::SetParentColor(bool value) {
  TControl::SetParentColor(value);
  SetColor(TControl::Color());
}

// ------------------------------------------------------------------ pipeline

void TGIS_Viewer::Paint() {
  // An EAbort ends the paint quietly. Any other exception propagates to the caller.
  try {
    PaintAll();
  } catch (const EAbort&) {
  }
}

void TGIS_Viewer::PaintIncremental() {
  // Does nothing while a paint or a busy operation runs. Otherwise incremental_ stays set until
  // PaintAll's finish guard clears it.
  if (IsPainting() || IsBusy()) return;
  incremental_ = true;
  PaintAll();
}

namespace {

// The cache can be reused only when it is 24-bit and exactly the target's size.
bool CacheMatches(TBitmap* cache, int w, int h) {
  return cache->PixelFormat() == pf24bit && cache->Width() == w && cache->Height() == h;
}

} // namespace

void TGIS_Viewer::PaintAll() {
  // A nested paint (an Update from a handler) does nothing, and must not
  // replace the extent the outer paint froze.
  if (paintDepth_ > 0) return;
  FollowConversions();
  // The extent is computed once per paint, so every layer draws against the same view even if the
  // offsets move during the paint (tiles).
  frozenExtent_ = ComputeVisibleExtent();
  if (fullPaint_ && !incremental_) labelsArea_->Clear();
  const int w = GetTargetWidth(), h = GetTargetHeight();
  // For an empty target nothing is drawn and no events fire. incremental_ is reset here because
  // the finish guard is not armed yet.
  if (w <= 0 || h <= 0) {
    incremental_ = false;
    return;
  }

  // At most one change event fires per paint, and a zoom change takes precedence over an extent
  // change.
  if (zoom_ != prevZoom_) {
    if (OnZoomChange) OnZoomChange(this);
  } else if (!GisIsSameExtent(frozenExtent_, prevVisibleExtent_)) {
    if (OnVisibleExtentChange) OnVisibleExtentChange(this);
  }
  if (OnBeforePaint) {
    OnBeforePaint(this);
    // A change the handler made is this paint's.
    if (FollowConversions()) frozenExtent_ = ComputeVisibleExtent();
  }
  // The version is taken after the before-paint handler, so a change made there does not cause the
  // repaint at the end.
  const std::uint64_t conversions = conversionsVersion_;
  prevZoom_ = zoom_;
  prevVisibleExtent_ = frozenExtent_;
  // From here until finish runs, a nested PaintAll returns at once.
  ++paintDepth_;

  const std::uint8_t savedTarget = target_;
  const TPoint savedPrintOffset = printOffset_;
  // finish runs even when drawing throws. RestoreOffsets uses the values saved below, so the
  // offsets moved by RenderTiled are undone.
  auto finish = ScopeExit([&]() {
    incremental_ = false;
    renderNeeded_ = false;
    tiled_ = false;
    outerTarget_ = gisTargetNone;
    target_ = savedTarget;
    paintPhase_ = 0;
    printOffset_ = savedPrintOffset;
    // The view as the paint found it, also when the full extent was
    // recalculated during it.
    RestoreOffsets(savedOffX_, savedOffY_, savedExtent_);
    --paintDepth_;
  });

  {
    // The cache takes the current target's resolution, so text drawn into the cache is sized as on
    // the window or DC.
    if (TGIS_GDI* current = GetGDI(); current != nullptr)
      gdiCache_->Font()->SetPixelsPerInch(current->Font()->PixelsPerInch());
    savedOffX_ = offX_;
    savedOffY_ = offY_;
    savedExtent_ = extent_;
    bool cachedWindow = false;
    TRect tileRect;

    if (target_ == gisTargetWindow && cachedPaint_) {
      TBitmap* cache = gdiCache_->Bitmap();
      // If the cache has this size and these offsets, the cached layers are not drawn again. Only
      // the copy to the window and the non-cached layers remain.
      if (CacheMatches(cache, w, h) && cachedOffX_ == offX_ && cachedOffY_ == offY_) {
        renderNeeded_ = false;
      } else {
        renderNeeded_ = true;
        cache->SetPixelFormat(pf24bit);
        cache->SetSize(w, h);
      }
      outerTarget_ = gisTargetWindow;
      target_ = gisTargetCache;
      // An incremental paint draws some layers over the old cache, so it keeps the offsets the
      // cache was rendered at.
      if (!incremental_) {
        cachedOffX_ = offX_;
        cachedOffY_ = offY_;
      }
      cachedWindow = true;
    } else if (target_ == gisTargetDC && cachedPaint_) {
      bool blends = false;
      // Blending needs pixels to mix into. A DC render with any active translucent or additive
      // layer, or with a translucent selection on a layer, is therefore drawn in printerTileSize_
      // square tiles through the cache.
      for (TGIS_LayerAbstract* layer : layers_) {
        if (!layer->Active()) continue;
        if (layer->Transparency() != 100 || layer->Addition() != 0) blends = true;
        if (selectionTransparency_ != 100 && layer->HoldsSelectedShape()) blends = true;
      }
      if (blends) {
        TBitmap* cache = gdiCache_->Bitmap();
        cache->SetPixelFormat(pf24bit);
        cache->SetSize(printerTileSize_, printerTileSize_);
        tileRect = GetDrawingRect(true);
        outerTarget_ = gisTargetDC;
        target_ = gisTargetCache;
        tiled_ = true;
      }
      renderNeeded_ = true;
    } else {
      renderNeeded_ = true;
    }

    if (renderNeeded_) {
      // Whatever is drawn into the cache now replaces what it held; it is
      // stamped again only when this render covers it whole and ends.
      if (cachedWindow || tiled_) cacheStamp_.valid = false;
      const TRect drawing = cachedWindow ? GetDrawingRect(true) : TRect();
      // The cache is stamped only when the drawing rectangle covers all of w x h. A partial redraw
      // leaves older pixels in the cache.
      const bool wholeCache = cachedWindow && !incremental_ && drawing.Left <= 0 &&
                              drawing.Top <= 0 && drawing.Right >= w && drawing.Bottom >= h;
      if (tiled_)
        RenderTiled(tileRect);
      else
        DrawBackgroundAndLayers();
      // When interrupted_ is set, the cache is only partly drawn and stays unstamped.
      if (wholeCache && !interrupted_) {
        cacheStamp_.zoom = zoom_;
        cacheStamp_.offX = offX_;
        cacheStamp_.offY = offY_;
        cacheStamp_.width = w;
        cacheStamp_.height = h;
        cacheStamp_.color = gisColor_;
        cacheStamp_.layersVersion = layersVersion_;
        // These fields are exactly what CacheHoldsTheView compares before RenderToDC may copy the
        // cache.
        cacheStamp_.layers = LayerStates();
        cacheStamp_.valid = true;
      }
    }

    // Phase 2 copies the cached pixels to the window, then draws straight onto it the layers above
    // the topmost cached one. DrawLayers picks those layers by paintPhase_.
    if (cachedWindow) {
      const TRect r = GetDrawingRect(true);
      target_ = gisTargetWindow;
      gdiWindow_->CopyRect(r, gdiCache_.get(), r);
      paintPhase_ = 2;
      if (OnPaint)
        OnPaint(this);
      else
        DrawLayers();
      paintPhase_ = 0;
    }
  }
  finish.Run();
  // A change of the conversions made during the paint (in a layer's
  // PaintHook) left a picture drawn partly under each state: it is followed
  // and the view painted again, once.
  FollowConversions();
  // repaintingForChange_ allows a single repeat, because the nested PaintAll sees the flag and
  // goes on to OnAfterPaint. The outer call returns, so OnAfterPaint fires once.
  if (conversionsVersion_ != conversions && !repaintingForChange_) {
    repaintingForChange_ = true;
    auto repainted = ScopeExit([this] { repaintingForChange_ = false; });
    PaintAll();
    return;
  }
  if (OnAfterPaint) OnAfterPaint(this);
}

// Three values per layer: its address, its drawing state, and one packed word. That word holds
// active in bit 0, cached paint in bit 1, transparency from bit 2 and addition from bit 34. Two
// vectors compare equal only for the same layers in the same order with the same values.
std::vector<std::uint64_t> TGIS_Viewer::LayerStates() const {
  std::vector<std::uint64_t> states;
  states.reserve(3 * layers_.size());
  for (const TGIS_LayerAbstract* layer : layers_) {
    states.push_back(std::uint64_t(reinterpret_cast<std::uintptr_t>(layer)));
    states.push_back(layer->DrawingState());
    states.push_back(std::uint64_t(layer->Active()) | std::uint64_t(layer->CachedPaint()) << 1 |
                     std::uint64_t(std::uint32_t(layer->Transparency())) << 2 |
                     std::uint64_t(std::uint32_t(layer->Addition())) << 34);
  }
  return states;
}

bool TGIS_Viewer::CacheHoldsTheView(int w, int h) {
  // Paint handlers, an edit in progress or a tiled background picture can draw differently on a
  // DC, so any of them rules the cache out.
  if (!cacheStamp_.valid || !cachedPaint_ || OnPaint || OnBeforePaint || OnAfterPaint) return false;
  if (editor_->InEdit() || !tilePicture_->Empty()) return false;
  const TCacheStamp& s = cacheStamp_;
  if (!CacheMatches(gdiCache_->Bitmap(), w, h) || s.width != w || s.height != h) return false;
  // Fitting the view to its own visible extent again (as a rendering does)
  // may move the offsets by a rounding error of the extent's centre; a
  // billionth of a pixel is far more than that and far less than any
  // drawing step rounds away.
  const double slack = 1e-9 / zoom_;
  // At zoom 2 the slack is 5e-10 map units, which is 1e-9 pixels.
  if (s.zoom != zoom_ || std::fabs(s.offX - offX_) > slack || std::fabs(s.offY - offY_) > slack ||
      s.color != gisColor_)
    return false;
  if (s.layersVersion != layersVersion_ || s.layers != LayerStates()) return false;
  // A layer that draws per target, has a hook, or blends may not look on the DC as it does in the
  // cache, so any such layer rules the copy out.
  for (const TGIS_LayerAbstract* layer : layers_)
    if (!layer->DrawsAlikeOnEveryTarget() || layer->PaintHook || layer->PaintLabelsHook ||
        layer->PaintChartsHook || layer->Transparency() != 100 || layer->Addition() != 0)
      return false;
  // A paint that would tell of a zoom or extent change is not skipped.
  if (!OnZoomChange && !OnVisibleExtentChange) return true;
  // With change handlers present, the copy is allowed only when the last paint already reported
  // this zoom and this extent.
  return zoom_ == prevZoom_ && GisIsSameExtent(ComputeVisibleExtent(), prevVisibleExtent_);
}

void TGIS_Viewer::RenderTiled(const TRect& rect) {
  const int tileW = printerTileSize_, tileH = printerTileSize_;
  // Counts round up: a rect 1000 pixels wide with 512-pixel tiles gives 999 / 512 + 1 = 2 columns.
  // The counts only feed the progress report.
  const int rows = (rect.Bottom - rect.Top - 1) / tileH + 1;
  const int columns = (rect.Right - rect.Left - 1) / tileW + 1;
  // Each tile is drawn at the cache's origin, and the tile's position is carried by offX_/offY_
  // instead.
  printOffset_ = TPoint(0, 0);
  BusyPrepare(this);
  struct TRelease {
    TGIS_Viewer* viewer;
    ~TRelease() {
      try {
        viewer->BusyRelease(viewer);
      } catch (...) {
      }
    }
  } release{this};
  bool abort = false;
  int tile = 0;
  for (int y = rect.Top; y < rect.Bottom && !abort; y += tileH) {
    for (int x = rect.Left; x < rect.Right; x += tileW) {
      // The pixel distance from rect's corner is converted to map units. At zoom 2, the tile at
      // rect.Left + 512 starts 256 units to the right of savedOffX_.
      offY_ = (y - rect.Top) / zoom_ + savedOffY_;
      offX_ = (x - rect.Left) / zoom_ + savedOffX_;
      labelsArea_->Clear();
      DrawBackgroundAndLayers();
      // Edge tiles are copied whole, so their overhang beyond rect depends on the DC's clip, which
      // RenderToDC sets.
      gdiDC_->CopyRect(TRect(x, y, x + tileW, y + tileH), gdiCache_.get(),
                       TRect(0, 0, tileW, tileH));
      ++tile;
      // BusyShake reports progress and may set abort. The outer loop's condition also checks
      // abort, so both loops stop.
      BusyShake(this, tile, rows * columns, abort);
      if (abort) break;
    }
  }
  // PaintAll's finish guard then restores savedOffX_/savedOffY_ anyway.
  offX_ = savedOffX_ - rect.Left / zoom_;
  offY_ = savedOffY_ - rect.Top / zoom_;
  target_ = gisTargetDC;
  // The tile-sized cache is emptied. The next cached window paint sees the size mismatch, resizes
  // the cache and renders again.
  gdiCache_->Bitmap()->SetSize(0, 0);
}

void TGIS_Viewer::FillBackground(const TRect& r, TGIS_GDI* gdi) {
  // A null gdi means the current target.
  if (gdi == nullptr) gdi = GetGDI();
  gdi->Brush()->SetStyle(GIS_BRUSH_SOLID);
  gdi->Brush()->SetColor(gisColor_);
  gdi->FillRect(r);
}

// Lets a layer that paints opaque itself take over part of the owed background. Only the owed area
// outside opaque is filled, and the overlap is returned. Owed 0,0,100,100 with opaque 20,20,80,80
// fills rows 0-20 and 80-100 at full width, then columns 0-20 and 80-100 between them. A different
// gdi or no overlap fills everything and returns an empty rect.
TRect TGIS_Viewer::TakeOwedBackground(TGIS_GDI* gdi, const TRect& opaque) {
  const TRect owed = owedBackground_;
  if (owed.Right <= owed.Left || owed.Bottom <= owed.Top) return TRect(0, 0, 0, 0);
  TRect kept(std::max(owed.Left, opaque.Left), std::max(owed.Top, opaque.Top),
             std::min(owed.Right, opaque.Right), std::min(owed.Bottom, opaque.Bottom));
  if (gdi != owedGdi_ || kept.Right <= kept.Left || kept.Bottom <= kept.Top) {
    SettleBackground();
    return TRect(0, 0, 0, 0);
  }
  // The debt is cleared before filling, so a later SettleBackground does not paint over the kept
  // area.
  owedBackground_ = TRect(0, 0, 0, 0);
  // the owed rectangle around the kept one: the bands above and below it,
  // then the parts beside it
  const TRect around[] = {{owed.Left, owed.Top, owed.Right, kept.Top},
                          {owed.Left, kept.Bottom, owed.Right, owed.Bottom},
                          {owed.Left, kept.Top, kept.Left, kept.Bottom},
                          {kept.Right, kept.Top, owed.Right, kept.Bottom}};
  for (const TRect& part : around)
    if (part.Right > part.Left && part.Bottom > part.Top) FillBackground(part, gdi);
  return kept;
}

void TGIS_Viewer::SettleBackground() {
  // The debt is emptied first, so repeated calls fill nothing and a failing fill is not tried
  // again.
  const TRect owed = std::exchange(owedBackground_, TRect(0, 0, 0, 0));
  if (owed.Right > owed.Left && owed.Bottom > owed.Top) FillBackground(owed, owedGdi_);
}

void TGIS_Viewer::DrawBackgroundAndLayers() {
  TGIS_GDI* gdi = GetGDI();
  const TRect r = GetDrawingRect(true);
  if (tilePicture_->Empty()) {
    // A paint into a bitmap that the layers draw leaves the background
    // to the first layer drawn (TakeOwedBackground).
    if (OnPaint == nullptr && (target_ == gisTargetCache || target_ == gisTargetBitmap)) {
      owedBackground_ = r;
      owedGdi_ = gdi;
    } else {
      FillBackground(r);
    }
  } else {
    const int tw = tilePicture_->Width(), th = tilePicture_->Height();
    // The phase of the pixel offsets, in [0, size) also for negative offsets
    // (a remainder toward zero would leave a strip at the left and top).
    const double fx = Int(offX_ * zoom_), fy = Int(offY_ * zoom_);
    // With a tile width of 100 and a pixel offset of -30, floor(-0.3) is -1, so ox = -30 + 100 =
    // 70.
    const int ox = int(Trunc(fx - std::floor(fx / tw) * tw));
    const int oy = int(Trunc(fy - std::floor(fy / th) * th));
    TLockScope<TGIS_GDI> lock(*gdi);
    // Tiles start on the tile grid at r's left and top, shifted back by the phase, so the pattern
    // stays fixed to map offsets as the view pans.
    for (int x = int(idiv(r.Left, tw)) * tw - ox; x < r.Right; x += tw)
      for (int y = int(idiv(r.Top, th)) * th - oy; y <= r.Bottom; y += th)
        gdi->DrawGraphic(x, y, tilePicture_.get());
  }
  // Phase 1 is the part of a cached window paint that renders into the cache. DrawLayers then
  // stops at the topmost cached layer and leaves the editor out.
  paintPhase_ = cachedPaint_ && outerTarget_ == gisTargetWindow ? 1 : 0;
  // The guard makes sure the owed background is filled even if a handler draws nothing or throws.
  auto settle = ScopeExit([this] { SettleBackground(); });
  if (OnPaint)
    OnPaint(this);
  else
    DrawLayers();
  settle.Run();
}

bool TGIS_Viewer::IsLayerVisible(TGIS_LayerAbstract* layer) {
  bool visible = layer->Active() && !GisIsEmptyExtent(layer->ProjectedExtent());
  if (visible) {
    const TGIS_Extent e =
        layer->UsesLiveVisibleExtent() ? ComputeVisibleExtent() : GetVisibleExtent();
    visible = GisIsExtentIntersecting(layer->ProjectedExtent(), e);
  }
  // Layers outside the view are made dormant unless their dormant mode is off.
  if (!visible && layer->DormantMode() != gisDormantOff) layer->MakeDormant();
  return visible;
}

void TGIS_Viewer::DormantOthers(TGIS_LayerAbstract* layer) {
  for (TGIS_LayerAbstract* other : layers_) {
    // The scan stops at the first layer whose dormant mode is off, so only the layers before it
    // are considered. Layers of the same concrete type as layer are made dormant, and layer itself
    // only in aggressive mode.
    if (other->DormantMode() == gisDormantOff) break;
    if (other == layer) {
      if (layer->DormantMode() == gisDormantAgressive) layer->MakeDormant();
    } else if (typeid(*other) == typeid(*layer)) {
      other->MakeDormant();
    }
  }
}

void TGIS_Viewer::DrawLayerSafely(TGIS_LayerAbstract* layer, int step) {
  // A layer whose drawing throws is deactivated, so later paints skip it, and the exception still
  // propagates. It is dismissed on success.
  auto deactivate = ScopeExit([layer] { layer->SetActive(false); });
  switch (step) {
  case 0: {
    // The background owed is filled before a layer draws, or, for one that
    // takes it over (TakesOwedBackground), before anything after it draws.
    auto settle = ScopeExit([this] { SettleBackground(); });
    // A layer that does not take over the background gets it filled first. For one that does, the
    // second Run fills what it left. An extra call is harmless because SettleBackground empties
    // the debt.
    if (!layer->TakesOwedBackground()) settle.Run();
    layer->Draw();
    settle.Run();
    // Charts and labels of layers that are not on top are drawn with the layer. Labels-on-top
    // layers get them in steps 1 and 2 of DrawLayerRange.
    if (!layer->LabelsOnTop()) {
      layer->DrawCharts();
      layer->DrawLabels();
    }
    break;
  }
  case 1:
    layer->DrawCharts();
    break;
  default:
    layer->DrawLabels();
    break;
  }
  deactivate.Dismiss();
}

void TGIS_Viewer::DrawLayers() {
  // A zoom that is not positive (NaN included) or an empty viewer draws nothing.
  if (!(zoom_ > 0) || IsEmpty()) return;
  const int n = int(layers_.size());
  int top = n - 1;
  // top ends as the index of the highest cached layer, or -1 if there is none.
  while (top >= 0 && !layers_[size_t(top)]->CachedPaint())
    --top;
  const bool nonCachedOnTop = top < n - 1;
  int first = 0, last = n - 1;
  bool drawEditor = true;
  // With five layers and layer 2 the topmost cached one, phase 1 draws 0-2 into the cache and
  // phase 2 draws 3-4 on the window. Phase 0 draws all five. If no non-cached layer is on top,
  // phase 2 gets last < first, an empty range.
  if (paintPhase_ == 1) {
    last = top;
    drawEditor = false;
  } else if (paintPhase_ == 2) {
    first = top + 1;
    if (!nonCachedOnTop) last = first - 1;
  }
  DrawLayerRange(first, last, drawEditor);
}

void TGIS_Viewer::DrawLayerRange(int first, int last, bool drawEditor) {
  // If an exception leaves the range, the destructor still fills the owed background and draws the
  // selection, and swallows any error from these.
  struct TSelection {
    TGIS_Viewer* viewer;
    bool failing = true;
    ~TSelection() {
      viewer->overlaysInUse_ = false;
      if (failing) {
        try {
          viewer->SettleBackground();
          viewer->DrawSelection();
        } catch (...) {
        }
      }
    }
  } selection{this};

  // Decides later whether the overlays are merged or labels and charts are drawn here in steps 1
  // and 2.
  const bool overlays = PrepareOverlays();
  bool interrupted = false;
  for (int i = first; i <= last && i < int(layers_.size()); ++i) {
    TGIS_LayerAbstract* layer = layers_[size_t(i)];
    if (IsLayerVisible(layer) && (!incremental_ || layer->IncrementalPaint())) {
      // If the draw throws while in a blend (code is not 100), leaveBlend puts back the saved
      // target. On success EndLayerBlend does that work.
      const int code = BeginLayerBlend(layer->Transparency(), layer->Addition());
      auto leaveBlend = ScopeExit([&] {
        if (code != 100 && target_ == gisTargetBlend) target_ = blendSavedTarget_;
      });
      DrawLayerSafely(layer, 0);
      leaveBlend.Dismiss();
      EndLayerBlend(code);
    }
    DormantOthers(layer);
    // A true HourglassShake stops the remaining layers and also skips overlays, editor points and
    // labels.
    if (HourglassShake()) {
      interrupted = true;
      break;
    }
  }

  // what no layer took over of the background is filled before the
  // overlays, labels and selection
  SettleBackground();
  if (!interrupted) {
    if (overlays) {
      MergeOverlays();
    } else if (!incremental_) {
      if (drawEditor && editor_->InEdit()) editor_->DrawEditingPoints();
      for (int step = 1; step <= 2 && !interrupted; ++step) {
        for (int i = first; i <= last && i < int(layers_.size()); ++i) {
          TGIS_LayerAbstract* layer = layers_[size_t(i)];
          if (!layer->LabelsOnTop() || !IsLayerVisible(layer)) continue;
          DrawLayerSafely(layer, step);
          if (step == 2) DormantOthers(layer);
          if (HourglassShake()) {
            interrupted = true;
            break;
          }
        }
      }
    }
  }
  // On the normal path the guard is disarmed, so the selection is drawn exactly once, here.
  selection.failing = false;
  overlaysInUse_ = false;
  DrawSelection();
}

void TGIS_Viewer::FlushPartial() {
  // Copies what has been drawn so far from the cache to the window in the middle of a paint. This
  // happens only in a cached window paint (not old cached mode, DC or printer tile) while the
  // target is the cache.
  if (!cachedPaint_ || oldCachedPaint_) return;
  if (outerTarget_ == gisTargetDC || outerTarget_ == gisTargetPrinterTile) return;
  if (target_ != gisTargetCache) return;
  TGIS_GDI* outer = GdiOf(outerTarget_);
  if (outer == nullptr) return;
  const TRect r = GetDrawingRect(true);
  const std::uint8_t saved = target_;
  // The target is switched to the outer context for the copy, and the guard puts the cache back
  // even if the copy throws.
  target_ = outerTarget_;
  auto restore = ScopeExit([&] { target_ = saved; });
  outer->CopyRect(r, gdiCache_.get(), r);
}
