#include "app/MapCapture.h"

#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "browser/WebHostIntf.h"
#include "platform/forms/Timers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

/// How many places keep the tile counters they were sent with: more than
/// the places a page may still be on its way from.
constexpr std::size_t kCountedPlaces = 64;

} // namespace

TMapCapture::TMapCapture(TCaptureEnvironment environment)
    : env_(std::move(environment)), timer_(std::make_unique<TTimer>(nullptr)) {
  timer_->SetEnabled(false);
  timer_->SetInterval(300);
  timer_->SetOnTimer([this](TPersistent*) { googleTimerTimer(); });
  if (env_.Web) {
    env_.Web->OnDownloadComplete = [this] { webDownloadComplete(); };
    env_.Web->OnPageGone = [this] { PageGone(); };
  }
}

TMapCapture::~TMapCapture() {
  if (env_.Web) {
    env_.Web->OnDownloadComplete = nullptr;
    env_.Web->OnPageGone = nullptr;
  }
  // The temporaries the capture's files keep between ticks go with it.
  if (!env_.AppDir.empty())
    for (const char* name : {"image1.bmp", "image1.jpg", "image1.jgw"})
      RemoveRecycledTemporary(env_.AppDir + name);
}

void TraceMapInput(const std::string& line) {
  static const bool on = !GetEnvironmentVariable("SK_TRACE_INPUT").empty();
  if (!on) return;
  std::fprintf(stderr, "input: %s\n", line.c_str());
  std::fflush(stderr);
}

namespace {

// (in the trace a decimal point whatever the user's locale)
std::string PlaceText(Extended lat, Extended lon, int zoom) {
  const TFormatSettings point;
  return FormatFloat("0.000000", double(lat), point) + " " + FormatFloat("0.000000", double(lon), point) +
         " zoom " + IntToStr(zoom);
}

} // namespace

void TMapCapture::ResumeCapture() {
  timer_->SetEnabled(false);
  // A page that went is built anew at the next tick: soon. A page that has
  // not said yet that it shows the position is asked again: soon just after
  // a send, less often the longer it takes; one that shows it is captured
  // soon.
  Cardinal interval = schedule_.Interval();
  if (!positionShown_)
    interval = WaitInterval();
  else if (!pictureShown_)
    interval = std::min<Cardinal>(interval, kWaitFirstAskMs);
  if (pageGone_ || pageReloaded_) interval = std::min<Cardinal>(interval, 100);
  timer_->SetInterval(interval);
  timer_->SetEnabled(schedule_.TimerMayRun());
}

Cardinal TMapCapture::WaitInterval() const {
  // An eighth of the wait so far (a map that lands late is seen within an
  // eighth of its delay), never past the moment an answer is judged
  // otherwise for the time alone: the take and the sends again come when
  // they came at the shortest interval.
  const UInt64 now = GetTickCount64();
  const UInt64 since = now - tie_.SentAt();
  UInt64 wait = std::clamp<UInt64>(since / 8, kWaitFirstAskMs, kWaitLongestAskMs);
  if (const std::optional<UInt64> due = tie_.DueAt())
    wait = std::min(wait, std::max<UInt64>(*due > now ? *due - now : 0, kWaitFirstAskMs));
  return static_cast<Cardinal>(wait);
}

void TMapCapture::CountPlace(const TPagePosition& place) {
  // The latest counters of a place replace those it had.
  for (auto it = countedPlaces_.begin(); it != countedPlaces_.end();)
    it = SamePlace(it->Place, place) ? countedPlaces_.erase(it) : it + 1;
  countedPlaces_.push_back({place, stepsX_, stepsY_});
  while (countedPlaces_.size() > kCountedPlaces) countedPlaces_.pop_front();
}

void TMapCapture::ExpectShown(const TPagePosition& position, bool moved) {
  CountPlace(position);
  ++shownSerial_;
  untiedPictures_ = 0;
  tie_.Expect(position, moved, GetTickCount64());
  shownSource_ = MapSource;
  shownAsked_ = false;
  positionShown_ = false;
  pictureShown_ = false;
  pending_.reset();
  capturedPlace_.reset();
  // A capture too narrow to hold the mark below it is tied on the answers
  // alone.
  marked_ = CaptureWidth > kShownMarkLeft + kShownMarkBlock * kShownMarkBlocks;
  // Asked at once: the question goes to the page right behind the script.
  AskShown();
}

void TMapCapture::ForgetShown() {
  ++shownSerial_;
  tie_.Forget();
  shownAsked_ = false;
  positionShown_ = false;
  pictureShown_ = false;
  pending_.reset();
  capturedPlace_.reset();
}

void TMapCapture::AskShown() {
  if (!env_.Web || !env_.Web->HasDocument()) return;
  // The last question is waited for; one the page has not answered for a
  // while (an answer lost on the way) does not hold the ticks for ever: the
  // next is asked, and whichever answers come later are heeded in order.
  if (shownAsked_ && GetTickCount64() - askedAt_ < kQuestionLostMs) return;
  const unsigned serial = shownSerial_;
  // Every question draws a mark of its own: a picture that shows it is a
  // frame drawn after this answer, not one of an earlier answer.
  lastMark_ = (lastMark_ + 1) & kShownMarkMask;
  const unsigned mark = lastMark_;
  shownAsked_ = true;
  askedAt_ = GetTickCount64();
  const UInt64 question = ++lastQuestion_;
  const std::weak_ptr<int> alive = life_;
  const bool asked = env_.Web->EvaluateScript(
      ShownQueryScript(serial, mark, CaptureHeight),
      [this, alive, serial, mark, question](std::optional<std::string> answer) {
        if (alive.expired() || question <= lastAnswered_) return;
        // Answers come in the order of their questions; one overtaken by
        // a later one (given up as lost) is not heeded.
        lastAnswered_ = question;
        if (question == lastQuestion_) shownAsked_ = false;
        ShownAnswer(serial, mark, answer);
      });
  answerless_ = !asked;
  if (!asked) {
    // A browser that cannot answer (a stand-in) shows what it is sent at
    // once, and its pictures carry no mark.
    shownAsked_ = false;
    positionShown_ = true;
    marked_ = false;
    pictureShown_ = true;
  }
}

void TMapCapture::ShownAnswer(unsigned serial, unsigned mark,
                              const std::optional<std::string>& answer) {
  if (serial != shownSerial_) return; // a question about an earlier position
  if (!answer) return;
  const std::optional<TShownReport> report = ParseShownReport(*answer);
  if (!report || report->Serial != serial) return;
  if (report->NoMap) {
    // No answer will show a position: once the page has said so for a
    // while (a page may make its map a little after it has loaded), the
    // user is told once for the page; the ticks go on asking.
    if (!noMapSince_) noMapSince_ = GetTickCount64();
    if (!noMapTold_ && GetTickCount64() - *noMapSince_ >= kNoMapReportMs) {
      noMapTold_ = true;
      if (env_.ShowMessage) env_.ShowMessage(kMapDoesNotReportPosition);
    }
    return;
  }
  noMapSince_.reset();
  if (report->Mark != mark) return;
  // A page whose map tells where it is has made its map: its pictures may
  // be expected to show the mark from here on.
  if (report->HasPosition) ++answers_;
  // Where the map is, in web zooms; a place the program can describe is
  // inside the frame, at a zoom it offers (the longitude taken into
  // [-180, 180)).
  std::optional<TPagePosition> page;
  TPagePosition kept;
  bool describable = false;
  if (report->HasPosition && shownSource_ == MapSource) {
    page = TPagePosition{report->Lat, report->Lon,
                         report->Zoom + (MapZoom - PageZoom(MapSource, MapZoom))};
    kept = KeepOnPage(MapSource, *page);
    describable = kept.MapZoom == page->MapZoom && kept.Lat == page->Lat;
  }
  const std::string answered = page ? PlaceText(page->Lat, page->Lon, page->MapZoom) : "no place";
  if (answered != tracedAnswer_) {
    tracedAnswer_ = answered;
    TraceMapInput("the page answers " + answered);
  }
  // A map that has not got there yet (one that moves a while after it is
  // sent a position) is asked again at the next tick, and read anew; it is
  // waited for while it may be on its way. One that stays at a place of its
  // own, or keeps a place it showed before whatever it is sent, is described
  // where it is (TPictureTie decides when).
  const UInt64 now = GetTickCount64();
  const TAnswerPlace place = tie_.Answered(mark, page, describable, now);
  if (place == TAnswerPlace::Own) {
    // A place it was sent or showed before is described as it was sent.
    TakeOwnPosition(tie_.Known(kept).value_or(kept));
  }
  if (const std::optional<TPagePosition> sent = tie_.SendAgain(now)) {
    // A map that stays at a place it was to leave: the position is sent
    // again (a script the page lost is not waited for for ever; a slow map
    // lands at the same place), never to one on its way. Once the map is
    // described where it stays, the place the user asked for is sent on.
    TraceMapInput("move to " + PlaceText(sent->Lat, sent->Lon, sent->MapZoom) + " sent again");
    ExecuteScript(PositionScript(sent->Lat, sent->Lon, sent->MapZoom, MapSource));
  }
  positionShown_ = tie_.Shown();
}

void TMapCapture::TakeOwnPosition(const TPagePosition& kept) {
  // The map is where the page says: the position, the read-outs, the zoom
  // bar and every capture from here on name that place.
  const bool zoomChanged = MapZoom != kept.MapZoom;
  TraceMapInput("the map taken where the page stays: " + PlaceText(kept.Lat, kept.Lon, kept.MapZoom));
  // The capture files hold a picture of the place taken before (one the map
  // kept, then left for the place it was sent): no capture of this one,
  // which the ticks look for soon.
  capturedPlace_.reset();
  pictureShown_ = false;
  MapLat = SentLat = kept.Lat;
  MapLon = SentLon = kept.Lon;
  MapZoom = kept.MapZoom;
  tie_.Adopt(kept);
  if (zoomChanged && env_.OnMapZoom) env_.OnMapZoom(MapZoom);
  // The tile counters name the place the map is at: those it was sent with
  // (back before a step the map did not make, on to a step it made late). A
  // place it was never sent keeps the counters of the last step.
  for (auto it = countedPlaces_.rbegin(); it != countedPlaces_.rend(); ++it) {
    if (!SamePlace(it->Place, kept)) continue;
    const Int64 dx = it->Nx - stepsX_, dy = it->Ny - stepsY_;
    stepsX_ = it->Nx;
    stepsY_ = it->Ny;
    if ((dx != 0 || dy != 0) && env_.OnTileCounters) env_.OnTileCounters(dx, dy);
    break;
  }
  CountPlace(kept);
}

void TMapCapture::webDownloadComplete() {
  ++DownloadCount;
  if (schedule_.InRebuild() || BuildingPage || pageReloaded_) return;
  pageReloaded_ = true;
  captureBitmap_.reset();
  ForgetShown();
  ResumeCapture();
}

void TMapCapture::PageGone() {
  // What the page showed is gone with it: no capture of the current
  // position until the page is built anew and captured.
  captureBitmap_.reset();
  pageGone_ = true;
  ForgetShown();
  ResumeCapture();
}

void TMapCapture::BeginDrag() {
  schedule_.BeginDrag();
  ResumeCapture();
}

void TMapCapture::EndDrag() {
  schedule_.EndDrag();
  ResumeCapture();
}

void TMapCapture::Terminate() {
  schedule_.Terminate();
  ResumeCapture();
}

void TMapCapture::OpenStartPage(int zoom) {
  MapSource = "yahoo";
  MapType = "YAHOO_MAP_REG";
  const std::string startPage = env_.AppDir + "gmaps.htm";
  if (!FileExists(startPage)) {
    if (env_.ShowMessage) env_.ShowMessage("SDatoteka ne obstaja: gmaps.htm!");
    return;
  }
  if (env_.ShowMapWindow) env_.ShowMapWindow();
  env_.Web->Navigate(startPage);
  MapZoom = zoom;
  BtInicClick();
  RecentrePending = true;
  ApplyPosition();
}

void TMapCapture::BtInicClick() {
  if (schedule_.InRebuild()) {
    rebuildAgain_ = true;
    return;
  }
  schedule_.BeginRebuild();
  timer_->SetEnabled(false);
  if (env_.BeforeRebuild) env_.BeforeRebuild();
  // The page is replaced: what the old one showed is no capture of the new,
  // and its first capture is fitted anew.
  ForgetShown();
  heldZoom_.reset();
  noMapTold_ = false;
  noMapSince_.reset();
  untiedTold_ = false;
  untiedSince_.reset();
  answers_ = 0;
  answersAtUntied_ = 0;
  markSeen_ = false;
  // A rebuild for a page that went; the page may go again during the wait.
  const bool replacing = pageGone_;
  pageGone_ = false;
  pageReloaded_ = false;
  bool loaded = false;
  {
    auto endRebuild = ScopeExit([&] {
      schedule_.EndRebuild(loaded);
      if (env_.Terminated && env_.Terminated()) schedule_.Terminate();
      BuildingPage = false;
      ResumeCapture();
    });
    do {
      rebuildAgain_ = false;
      loaded = BuildMapPage();
    } while (rebuildAgain_ && !(env_.Terminated && env_.Terminated()));
    // A page built for one that went is on trial; any other rebuild ends
    // the trial.
    rebuiltForGoneAt_.reset();
    if (replacing && loaded &&
        (pageGone_ || (DownloadCount > 2 && !env_.Web->HasDocument()))) {
      // The page could not be built anew: the user is told, and no tick
      // tries again on its own (a page that takes its render process down
      // every time would be built for ever). A load that is only slow goes
      // on, and the ticks capture it once it is there.
      pageGone_ = false;
      if (env_.ShowMessage) env_.ShowMessage(kMapPageNotRebuilt);
    } else if (replacing && loaded) {
      rebuiltForGoneAt_ = GetTickCount64();
    }
    // The new page shows the position it was built with once it has drawn.
    if (loaded) ExpectShown({MapLat, MapLon, MapZoom}, false);
    endRebuild.Run();
  }
  if (loaded && RecentrePending) ApplyPosition();
}

bool TMapCapture::BuildMapPage() {
  timer_->SetEnabled(false);
  const std::string templateName = env_.AppDir + "mapgd.htm";
  if (!FileExists(templateName)) {
    if (env_.ShowMessage) env_.ShowMessage("Script ne obstaja: mapgd.htm!");
    return false;
  }
  TStringList lines;
  lines.LoadFromFile(templateName);
  const std::string templateText = lines.Text();
  if (!IsUsableMapTemplate(templateText)) {
    // A blank page would be captured as the map, world files and all.
    if (env_.ShowMessage) env_.ShowMessage("Script ni veljaven: mapgd.htm!");
    return false;
  }
  KeepPositionOnPage();
  TMapPageValues values;
  values.Width = env_.Web->Width() - 30;
  values.Height = env_.Web->Height() - 30;
  values.Lat = MapLat;
  values.Lon = MapLon;
  values.MapZoom = MapZoom;
  values.Source = MapSource;
  values.MapType = MapType;
  const std::string page = env_.AppDir + "mapg.htm";
  SaveTextReplacing(page, FillMapTemplate(templateText, values));

  DownloadCount = 0;
  const Cardinal t0 = GetTickCount();
  env_.Web->Navigate(page);
  CaptureWidth = values.Width;
  CaptureHeight = values.Height;
  while (static_cast<Cardinal>(GetTickCount() - t0) < 15000 && DownloadCount <= 2 &&
         !(env_.Terminated && env_.Terminated()))
    env_.ProcessMessages();
  BuildingPage = false;
  return true;
}

void TMapCapture::KeepPositionOnPage() {
  const TPagePosition p = KeepOnPage(MapSource, {MapLat, MapLon, MapZoom});
  MapLat = p.Lat;
  MapLon = p.Lon;
  MapZoom = p.MapZoom;
}

void TMapCapture::ApplyPosition() {
  // The page does not move to a position outside what it shows; every
  // capture's world file names the position the page was sent.
  KeepPositionOnPage();
  captureBitmap_.reset();
  capturedPlace_.reset();
  if (!RecentrePending) return;
  if (schedule_.InRebuild()) {
    TraceMapInput("move to " + PlaceText(MapLat, MapLon, MapZoom) + " held: the page is built anew");
    return;
  }
  TraceMapInput("move to " + PlaceText(MapLat, MapLon, MapZoom) +
                (env_.Web && env_.Web->HasDocument() ? " sent" : " not sent: the page has no document"));
  ExecuteScript(PositionScript(MapLat, MapLon, MapZoom, MapSource));
  RecentrePending = false;
  SentLat = MapLat;
  SentLon = MapLon;
  schedule_.RestartAfterPosition();
  // Captured once the page has shown it: a snapshot taken before may still
  // show the place before.
  ExpectShown({MapLat, MapLon, MapZoom}, true);
  ResumeCapture();
}

void TMapCapture::ExecuteScript(const std::string& text) {
  if (text.empty() || !env_.Web->HasDocument()) return;
  env_.Web->ExecScript(text);
}
