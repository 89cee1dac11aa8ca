// TGIS_Viewer: output through a device context: RenderToDC, bitmaps,
// metafiles and the clipboard. Printing is in GisViewerPrint.cpp.
#include <cmath>

#include "gis/core/GisDefsMetafile.h"
#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisViewer.h"
#include "platform/forms/Clipboard.h"
#include "platform/graphics/GdiGuards.h"
#include "platform/graphics/Metafile.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"

// Draws the view into the caller's device context, fitted to extent inside rect, then puts back
// all the view state it changed. scale is both input and output: a value above 1e-10 is applied
// after the extent is fitted, and on return it holds the scale actually used.
void TGIS_Viewer::RenderToDC(HDC dc, int ppi, double& scale, const TGIS_Extent& extent,
                             const TRect& rect) {
  if (dc == nullptr) return;
  FollowConversions();
  const std::uint8_t savedTarget = target_;
  const double savedZoom = zoom_;
  const double savedOffX = offX_, savedOffY = offY_;
  const TGIS_Extent savedExtent = extent_;
  const TPoint savedPrintOffset = printOffset_;
  const TGIS_Point savedCenter = center_;
  // The window's drawing context is moved out so that gdiDC_ can wrap the caller's DC during the
  // paint. The restore guard moves it back.
  std::unique_ptr<TGIS_GDI> savedDC = std::move(gdiDC_);
  const int savedWidth = outputWidth_, savedHeight = outputHeight_;

  // restore runs on a normal return and on any exception. SetZoom may throw, so zoom_ is also
  // assigned directly afterwards.
  auto restore = ScopeExit([&]() {
    // The view must come back exactly as it was, whatever the paint did.
    try {
      SetZoom(savedZoom);
    } catch (...) {
    }
    zoom_ = savedZoom;
    RestoreOffsets(savedOffX, savedOffY, savedExtent);
    printOffset_ = savedPrintOffset;
    center_ = savedCenter;
    gdiDC_ = std::move(savedDC);
    outputWidth_ = savedWidth;
    outputHeight_ = savedHeight;
    target_ = savedTarget;
    // Label positions taken on the foreign DC would otherwise keep labels off those spots in the
    // next window paint.
    labelsArea_->Clear();
  });

  gdiDC_ = TGIS_GDI::CreateForDC(dc);
  gdiDC_->Font()->SetPixelsPerInch(ppi);
  target_ = gisTargetDC;
  outputWidth_ = rect.Width();
  outputHeight_ = rect.Height();
  SetVisibleExtent(extent);
  // With a scale of 0, which RenderToBitmap and RenderToMetafile pass, the extent alone decides
  // the zoom.
  if (scale > 1e-10) SetScale(scale);
  scale = GetScale();
  labelsArea_->Clear();
  // Drawing adds printOffset_ so that the picture lands at rect's corner and not at the DC's
  // origin.
  printOffset_ = TPoint(rect.Left, rect.Top);
  gdiDC_->IntersectClipRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
  auto unclip = ScopeExit([&] { gdiDC_->SelectClipRgn(nullptr); });
  // The window cache is addressed from 0,0, so it is copied only when the caller allowed it and
  // rect starts at the origin. CacheHoldsTheView must also confirm that the cache shows this exact
  // view.
  if (cacheCopyAllowed_ && rect.Left == 0 && rect.Top == 0 &&
      CacheHoldsTheView(rect.Width(), rect.Height()))
    gdiDC_->CopyRect(rect, gdiCache_.get(), rect);
  else
    PaintAll();
  // The clip is removed before restore swaps gdiDC_ back, so it is cleared on the caller's DC and
  // not on the window's.
  unclip.Run();
  restore.Run();
}

void TGIS_Viewer::RenderToBitmap(TBitmap* bitmap) {
  if (bitmap == nullptr) return;
  int w = bitmap->Width(), h = bitmap->Height();
  const TGIS_Extent e = GetVisibleExtent();
  const double ew = e.XMax - e.XMin, eh = e.YMax - e.YMin;
  // An empty viewer or a zero-span extent gives no usable aspect ratio: the
  // missing sizes then come from the window.
  const double ratio = ew / eh;
  const bool usable = !IsEmpty() && std::isfinite(ratio) && ratio > 0;
  // If both sizes are zero, the window's height is used and the width then follows the extent. A
  // 2:1 extent with a 400-pixel client height gives an 800x400 bitmap.
  if (w == 0 && h == 0) h = ClientHeight();
  if (!usable) {
    if (w == 0) w = ClientWidth();
    if (h == 0) h = ClientHeight();
  } else if (w == 0) {
    w = int(Round(ratio * h));
  } else if (h == 0) {
    // A 1000-unit-wide, 500-unit-high extent and w = 600 give h = Round(0.5 * 600) = 300.
    h = int(Round(eh / ew * w));
  }
  bitmap->SetSize(w, h);
  TCanvas* canvas = bitmap->Canvas();
  TCanvasLock lock(*canvas);
  double scale = 0;
  // When the window has just painted this view at this size, its cache
  // holds the same pixels a 24-bit rendering would draw.
  cacheCopyAllowed_ = bitmap->PixelFormat() == pf24bit;
  // The flag is cleared however RenderToDC ends, so a later direct RenderToDC call never copies
  // the cache.
  auto disallow = ScopeExit([this] { cacheCopyAllowed_ = false; });
  RenderToDC(canvas->Handle(), canvas->Font()->PixelsPerInch(), scale, e, TRect(0, 0, w, h));
}

void TGIS_Viewer::RenderToMetafile(TMetafile* metafile) {
  if (metafile == nullptr) return;
  TGIS_MetafileTarget target(metafile, ClientWidth(), ClientHeight());
  TCanvas* canvas = GisMetafileCanvas(target);
  {
    TCanvasLock lock(*canvas);
    double scale = 0;
    RenderToDC(canvas->Handle(), canvas->Font()->PixelsPerInch(), scale, GetVisibleExtent(),
               ClientRect());
  }
  target.Canvas.reset(); // completes the metafile
}

void TGIS_Viewer::CopyToClipboard() {
  TMetafile metafile;
  RenderToMetafile(&metafile);
  TStringStream svg;
  metafile.SaveToStream(svg);
  // A metafile that reports a zero size still gets a 1x1 bitmap, so the rendering step always has
  // a valid target.
  TBitmap rendering(std::max(1, metafile.Width()), std::max(1, metafile.Height()), pf32bit);
  metafile.Draw(rendering.Canvas(), TRect(0, 0, rendering.Width(), rendering.Height()));
  // The clipboard receives both the saved metafile stream and a 32-bit raster of the same picture.
  Clipboard()->SetPicture(svg.DataString(), *rendering.Dib());
}
