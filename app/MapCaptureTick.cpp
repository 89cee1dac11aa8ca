// The timer's tick, the publication of a capture and the read-outs.
#include "app/CaptureFiles.h"
#include "app/MapCapture.h"
#include "app/MapPage.h"
#include "browser/WebHostIntf.h"
#include "gis/viewer/GisViewer.h"
#include "gis/viewer/GisViewerLayer.h"
#include "platform/forms/Timers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Ticks.h"

#include <exception>

void TMapCapture::gisResize() {
  ResizeTick = GetTickCount();
  ResizePending = true;
  env_.Web->SetBounds(0, 0, env_.Viewer->Width() + 30, env_.Viewer->Height() + 30);
}

void TMapCapture::googleTimerTimer() {
  if (!schedule_.BeginTick()) return;
  auto endTick = ScopeExit([this] {
    schedule_.EndTick();
    ResumeCapture();
  });
  timer_->SetEnabled(false);
  if (pageGone_) {
    if (rebuiltForGoneAt_ && GetTickCount64() - *rebuiltForGoneAt_ < kRebuiltPageTrialMs) {
      // The page built anew for one that went has gone as well: the user
      // is told instead of a rebuild after every fall.
      pageGone_ = false;
      pageReloaded_ = false;
      rebuiltForGoneAt_.reset();
      if (env_.ShowMessage) env_.ShowMessage(kMapPageNotRebuilt);
      return;
    }
    BuildingPage = true;
    BtInicClick();
    return;
  }
  if (pageReloaded_) {
    pageReloaded_ = false;
    RecentrePending = true;
    ApplyPosition();
    return;
  }
  if (ResizePending && static_cast<Cardinal>(GetTickCount() - ResizeTick) > 500) {
    ResizePending = false;
    BuildingPage = true;
    BtInicClick();
    return;
  }
  if (answerless_) {
    // A browser that cannot answer shows what it is sent at once, once it
    // has a page to ask.
    if (!positionShown_) {
      AskShown();
      return;
    }
    CaptureSnapshot();
    schedule_.CountCapture();
    lastCountedCaptureAt_ = GetTickCount64();
    return;
  }
  // The page answers in turn: a tick while a question is on its way waits
  // for the answer (it says whether the last picture may be published).
  if (shownAsked_ && GetTickCount64() - askedAt_ < kQuestionLostMs) return;
  PublishPendingPicture();
  // No picture is taken while the last answer names another place: none
  // could be tied to the place expected (a map on its way, or one that
  // stays elsewhere, is only asked).
  if (positionShown_) CaptureSnapshot();
  // Asked after every picture: the answer says whether the map stood while
  // the picture was drawn, and whether the page may have moved since.
  AskShown();
}

void TMapCapture::PublishPendingPicture() {
  if (!pending_) return;
  const TPendingPicture picture = *pending_;
  pending_.reset();
  if (TakeUnseenZoom()) return; // the picture is of the place before the zoom
  // The answers from the one drawn with the picture's mark through the one
  // asked after the picture was taken name one place: the picture is a
  // frame of it. A map that moved meanwhile leaves it unpublished.
  if (!captureBitmap_ || !tie_.Stood(picture.Mark, picture.After)) return;
  pictureShown_ = true;
  untiedSince_.reset();
  const TPagePosition& place = tie_.Expected();
  PublishCapture(place.MapZoom, place.Lat, place.Lon);
  schedule_.CountCapture();
  lastCountedCaptureAt_ = GetTickCount64();
}

void TMapCapture::ReportUntiedPictures() {
  if (!marked_ || untiedTold_ || markSeen_) return;
  // Only pictures that keep coming from a page that keeps answering count:
  // one taken after an answer of the page's other than its first, since
  // the last one counted; a page that has not drawn since it answered (busy
  // with a heavy layer, or let stand by a loaded machine) answers nothing
  // meanwhile, and after a long pause the count starts again.
  if (answers_ < 2 || answers_ == answersAtUntied_) return;
  answersAtUntied_ = answers_;
  const UInt64 now = GetTickCount64();
  if (!untiedSince_ || now - untiedLast_ > kUntiedPauseMs) untiedSince_ = now;
  untiedLast_ = now;
  if (now - *untiedSince_ < untiedBoundMs_) return;
  // The page answers, and none of its pictures shows the answer's mark:
  // the user is told once for the page; the ticks go on looking.
  untiedTold_ = true;
  if (env_.ShowMessage) env_.ShowMessage(kMapPicturesNotTied);
}

void TMapCapture::CaptureSnapshot() {
  // A capture that cannot be drawn (no page, a failed drawing, a viewer of
  // no size) publishes nothing; the old files and layer stay.
  try {
    if (CaptureWidth <= 0 || CaptureHeight <= 0) return;
    // The last capture's bitmap is drawn over when its size still fits.
    std::optional<unsigned> mark;
    if (!DrawCaptureFromPage(*env_.Web, CaptureWidth, CaptureHeight, captureBitmap_,
                             marked_ && !answerless_ ? &mark : nullptr))
      return;
    if (answerless_) {
      if (TakeUnseenZoom()) return;
      pictureShown_ = true;
      PublishCapture(tie_.Expected().MapZoom, tie_.Expected().Lat, tie_.Expected().Lon);
      return;
    }
    // Only a picture of the map without the mark is evidence that the
    // template hides it: one where the page has drawn nothing yet is not.
    if (mark)
      markSeen_ = true;
    else if (marked_ && !IsBlankCapture(*captureBitmap_))
      ReportUntiedPictures();
    // The view's picture is the frame the engine last handed over, which
    // may be older than the page's last answer: it shows the place of the
    // answers that stood since the one drawn with its mark, and is
    // published once the next answer says the map stood still. A picture
    // without marks goes with the last answer.
    const std::optional<unsigned> tied = marked_ ? mark : tie_.LastMark();
    if (!tied || !tie_.Standing(*tied)) {
      if (untiedPictures_++ % 64 == 0)
        TraceMapInput(IntToStr(Int64(untiedPictures_)) + " pictures since the move tied to no answer at " +
                      "the place: the last shows mark " + (tied ? IntToStr(Int64(*tied)) : std::string("none")) +
                      ", the last asked is " + IntToStr(Int64(lastMark_)));
      return;
    }
    pending_ = TPendingPicture{*tied, (lastMark_ + 1) & kShownMarkMask};
  } catch (const std::exception&) {
    return;
  }
}

void TMapCapture::PublishCapture(int zoom, Extended lat, Extended lon) {
  try {
    if (!captureBitmap_) return;
    capturedPlace_.reset();
    WriteCaptureBitmap(*captureBitmap_, env_.AppDir);
    // image1.bmp, the picture Save copies, is this capture from here on.
    capturedPlace_ = TCapturePlace{zoom, lat, lon, captureBitmap_->Width(), captureBitmap_->Height()};
    WriteCaptureJpeg(*captureBitmap_, env_.AppDir);
    UpdatePositionReadouts();
    CaptureTopY = RewriteWorldFile(env_.AppDir + "image1.jgw", zoom, lat, lon, CaptureWidth,
                                   CaptureHeight, worldFileMemo_)
                      .Y;
    LoadImageLayer(env_.AppDir + "image1.jpg");
    TGIS_LayerAbstract* layer = env_.Viewer->Get("Image1.jpg");
    if (!layer) return;
    const TGIS_Extent capture = layer->Extent();
    {
      // The fit and the new room are shown by the one repaint below: the
      // viewer is locked meanwhile, so the fit does not paint on its own.
      env_.Viewer->Lock();
      auto unlock = ScopeExit([this] { env_.Viewer->Unlock(); });
      FitViewer(capture);
      ShowDraggableRoom(capture);
    }
    if (env_.OnZoomText) env_.OnZoomText(IntToStr(zoom));
    env_.Viewer->Update();
  } catch (const std::exception&) {
    // The capture files are written as far as they got; the next tick tries again.
  }
}

void TMapCapture::FitViewer(const TGIS_Extent& capture) {
  env_.Viewer->SetVisibleExtent(capture);
  const std::optional<TFit> before = fit_;
  fit_ = TFit{env_.Viewer->Zoom(), capture};
  // A zoom of the user's that no step took yet is kept over the same part
  // of the new picture: a notch before the capture and one after it zoom
  // as two notches together.
  const std::optional<THeldZoom> held = steppedSinceFit_ ? std::nullopt : heldZoom_;
  steppedSinceFit_ = false;
  heldZoom_.reset();
  const auto width = [](const TGIS_Extent& e) { return e.XMax - e.XMin; };
  const auto height = [](const TGIS_Extent& e) { return e.YMax - e.YMin; };
  if (held && before && before->Zoom > 0 && width(before->Capture) > 0 &&
      height(before->Capture) > 0) {
    const TGIS_Point was = GisExtentCenter(before->Capture);
    const TGIS_Point now = GisExtentCenter(capture);
    const double u = (held->Centre.X - was.X) / width(before->Capture);
    const double v = (held->Centre.Y - was.Y) / height(before->Capture);
    env_.Viewer->SetZoom(fit_->Zoom * (held->Zoom / before->Zoom));
    env_.Viewer->SetCenter({now.X + u * width(capture), now.Y + v * height(capture)});
    heldZoom_ = THeldZoom{env_.Viewer->Zoom(), env_.Viewer->Center()};
  }
  // The fit is the program's own zoom, no step of the user's.
  seenZoom_ = env_.Viewer->Zoom();
}

void TMapCapture::ShowDraggableRoom(const TGIS_Extent& e) {
  // Each line uses the values already changed: one capture left and below,
  // two right and above.
  TGIS_Extent d = e;
  d.XMin = e.XMin - (e.XMax - e.XMin);
  d.XMax = e.XMax + (e.XMax - d.XMin);
  d.YMin = e.YMin - (e.YMax - e.YMin);
  d.YMax = e.YMax + (e.YMax - d.YMin);
  delete env_.Viewer->Get("ext");
  std::unique_ptr<TGIS_LayerAbstract> room = env_.CreateEmptyLayer();
  room->SetName("Ext");
  room->SetExtent(d);
  env_.Viewer->Add(room.get());
  room.release();
}

void TMapCapture::LoadImageLayer(const std::string& path) {
  try {
    const std::string name = ExtractFileName(path);
    delete env_.Viewer->Get(name);
    std::unique_ptr<TGIS_LayerAbstract> layer = env_.CreateLayer(name, path);
    if (!layer) return;
    layer->LoadConfig();
    env_.Viewer->Add(layer.get());
    layer.release();
  } catch (const std::exception& e) {
    if (env_.ShowMessage) env_.ShowMessage(std::string("File can't be open\r") + e.what());
  }
}

TViewPoint TMapCapture::ViewPointAt(int clientX, int clientY) {
  const TGIS_Point p = env_.Viewer->ScreenToMap(TPoint(clientX, clientY));
  TViewPoint v;
  v.X = p.X;
  v.Y = 2 * CaptureTopY - p.Y;
  const TLatLon ll = PixelToLatLon(MapZoom, v.X, v.Y);
  v.Lat = ll.Lat;
  v.Lon = ll.Lon;
  v.ClientX = clientX;
  v.ClientY = clientY;
  return v;
}

void TMapCapture::UpdatePositionReadouts() {
  const TGIS_Extent visible = env_.Viewer->GetVisibleExtent();
  if (visible.XMin == 0 || env_.Viewer->GetVisibleExtent().XMax == 0) return;
  const int width = env_.Viewer->Width();
  const int height = env_.Viewer->Height();
  Readouts.TopLeft = ViewPointAt(0, 0);
  Readouts.BottomRight = ViewPointAt(width, height);
  const TGlobalPixel centre = LatLonToPixel(MapZoom, MapLat, MapLon);
  Readouts.Centre = {centre.X, centre.Y, MapLat, MapLon, width / 2.0L, height / 2.0L};
  Readouts.Width = width;
  Readouts.Height = height;
  if (env_.OnReadouts) env_.OnReadouts(Readouts);
}
