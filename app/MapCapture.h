// The map window's capture engine: it builds the map page from its template,
// sends positions to the page, and on every tick of its timer captures the
// page, writes the capture files and shows them in the viewer.
//
// Files: MapCapture.cpp (page rebuild, position step, script), MapCaptureTick.cpp
// (timer tick, publication of a capture, the capture layer, read-outs),
// MapCaptureInput.cpp (mouse, drag and web zoom step, navigation steps).
#pragma once

#include "app/CaptureSchedule.h"
#include "app/MapPage.h"
#include "app/PictureTie.h"
#include "app/WebMercator.h"
#include "gis/core/GisDefsGeometry.h"
#include "platform/forms/Controls.h"
#include "platform/rtl/Types.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class IWebHost;
class TBitmap;
class TGIS_LayerAbstract;
class TGIS_Viewer;
class TTimer;

/// A view position: global pixel, latitude/longitude and viewer client pixel.
struct TViewPoint {
  Extended X = 0, Y = 0;
  Extended Lat = 0, Lon = 0;
  Extended ClientX = 0, ClientY = 0;
};

/// What the tool window's "Map position" page shows.
struct TPositionReadouts {
  TViewPoint TopLeft, Centre, BottomRight;
  int Width = 0, Height = 0; // the viewer's client size
};

/// Where a capture was taken: the position the page showed (its centre and
/// web zoom) and the capture's size in pixels.
struct TCapturePlace {
  int Zoom = 0;
  Extended Lat = 0, Lon = 0;
  int Width = 0, Height = 0;
};

/// What the capture needs of the map window and the program.
struct TCaptureEnvironment {
  std::string AppDir;      // with a trailing "/"
  IWebHost* Web = nullptr; // the browser under the viewer
  TGIS_Viewer* Viewer = nullptr;
  /// A modal message (the program's message box).
  std::function<void(const std::string& text)> ShowMessage;
  /// The layer factory: a layer named `name` for the file `path`, or none.
  std::function<std::unique_ptr<TGIS_LayerAbstract>(const std::string& name,
                                                    const std::string& path)>
      CreateLayer;
  /// An empty vector layer (the draggable room around the capture).
  std::function<std::unique_ptr<TGIS_LayerAbstract>()> CreateEmptyLayer;
  /// Shows the map window (and brings it forward).
  std::function<void()> ShowMapWindow;
  /// Runs first in every page rebuild (the window empties its state data set).
  std::function<void()> BeforeRebuild;
  /// One turn of the message loop, and whether the program is closing.
  std::function<void()> ProcessMessages;
  std::function<bool()> Terminated;
  /// The read-outs changed (the tool window shows them).
  std::function<void(const TPositionReadouts&)> OnReadouts;
  /// The zoom label of the status bar changed.
  std::function<void(const std::string&)> OnZoomText;
  /// The status bar's texts for the mouse: pixels, degrees, client position.
  std::function<void(const std::string& pixels, const std::string& degrees,
                     const std::string& client)>
      OnCursorTexts;
  /// The web zoom changed in the viewer: the tool window's zoom bar follows.
  std::function<void(int mapZoom)> OnMapZoom;
  /// The map was taken to a place the tile counters named otherwise (it
  /// stayed at the place before a step, or a step's map landed late): the
  /// tool window's counters move by dx, dy.
  std::function<void(Int64 dx, Int64 dy)> OnTileCounters;
};

/// The message when a page that went with its render process could not be
/// built anew.
inline constexpr const char* kMapPageNotRebuilt =
    "The map page stopped and could not be loaded again. Choose the map source to try again.";

/// The message when the page's map cannot say where it is: no capture can
/// be known to show a position.
inline constexpr const char* kMapDoesNotReportPosition =
    "The map of the page template mapgd.htm does not report its position (it has no getCenter "
    "and getZoom): no capture can be taken.";

/// How long a page must keep saying that its map cannot report its
/// position before the user is told (tick clock).
inline constexpr UInt64 kNoMapReportMs = 2000;

/// The message when the page answers where its map is but none of its
/// pictures shows the mark drawn with the answer (a template that scales,
/// moves, fades or hides the page's margin below the map): no picture can
/// be known to show the position.
inline constexpr const char* kMapPicturesNotTied =
    "The pictures of the page template mapgd.htm do not show the mark drawn below its map (the "
    "page's margin is transformed or hidden): they cannot be tied to the map's position and no "
    "capture can be taken.";

/// How long a page may answer where its map is without a picture that
/// shows the answer's mark before the user is told (tick clock; the bound
/// of the map window's wait, kMapNotAnsweringMs). It runs only while the
/// page keeps answering and its pictures keep coming without any mark: a
/// page that has not drawn since it answered is not told.
inline constexpr UInt64 kUntiedPicturesMs = 15000;

/// The longest pause between two pictures without a mark, each taken after
/// an answer of the page's, that keeps the count of kUntiedPicturesMs
/// running: after a longer one (a page busy drawing, a machine that let it
/// stand) it starts again.
inline constexpr UInt64 kUntiedPauseMs = 5000;

/// How long the capture waits for the page's answer to a question before it
/// asks the next one (tick clock): an answer lost on the way does not hold
/// the capture for ever; a late one is still heeded when no later one came
/// first.
inline constexpr UInt64 kQuestionLostMs = 5000;

/// A page built anew for one that went is on trial for this long (tick
/// clock): when it goes as well in that time, it is not built again on its
/// own (a page that stops a while after every load would be built for ever).
inline constexpr UInt64 kRebuiltPageTrialMs = 300000;

/// How often the capture asks a page that has not shown the position yet
/// where its map is: every kWaitFirstAskMs just after a send, then at an
/// eighth of the wait so far, up to kWaitLongestAskMs (tick clock).
inline constexpr UInt64 kWaitFirstAskMs = 50;
inline constexpr UInt64 kWaitLongestAskMs = 400;

/// With SK_TRACE_INPUT set in the environment, writes "input: " and the
/// line to the standard error: every move the user asks for (an arrow, the
/// zoom bar, Apply position) and what became of it (sent to the page, held
/// while the page is built anew, or why not sent), each new place the page
/// answers, every send again, every place the map is taken at, and the
/// pictures taken after a move that no answer ties to its place. A test
/// prints it when a move never showed, to tell a lost click from a dropped
/// move.
void TraceMapInput(const std::string& line);

class TMapCapture {
public:
  explicit TMapCapture(TCaptureEnvironment environment);
  ~TMapCapture();
  TMapCapture(const TMapCapture&) = delete;
  TMapCapture& operator=(const TMapCapture&) = delete;

  // ---- the web map's state ----------------------------------------------------
  Extended MapLat = 46.0L;
  Extended MapLon = 14.0L;
  Extended SentLat = 0, SentLon = 0;
  int MapZoom = 6;
  std::string MapSource = "yahoo";
  std::string MapType = "YAHOO_MAP_REG";
  bool RecentrePending = false;
  bool BuildingPage = true;
  int CaptureWidth = 0, CaptureHeight = 0;
  Extended CaptureTopY = 0;
  bool ResizePending = false;
  Cardinal ResizeTick = 0;
  int DownloadCount = 0;
  TPositionReadouts Readouts;

  /// The start page: the regular Yahoo map at the current centre and the zoom
  /// bar's `zoom`, after the browser has gone to "gmaps.htm". Without that
  /// file a message, and nothing is built (capturing stays off). The map
  /// window is shown first (ShowMapWindow).
  void OpenStartPage(int zoom);
  /// The page rebuild; a rebuild asked for during another one's wait runs
  /// once more after it instead of inside it.
  void BtInicClick();
  /// Fills the template, saves and loads the page and waits for it (more
  /// than two download completions, or 15 s). False when the template is
  /// missing (a message; capturing stays off).
  bool BuildMapPage();
  /// Keeps MapLat, MapLon and MapZoom inside what the page shows for the
  /// source (KeepOnPage): the longitude taken into [-180, 180), the latitude
  /// and the zoom bounded.
  void KeepPositionOnPage();
  /// The position step: keeps the position on the page, then sends the
  /// position script when a recentre is pending. During a rebuild's wait it keeps the request, and the rebuild
  /// sends it once the new page has loaded.
  void ApplyPosition();
  /// Runs a script in the loaded page; nothing without a page or text.
  void ExecuteScript(const std::string& text);
  /// The browser's download-complete event. A page that the browser loaded
  /// again on its own (outside a rebuild: its watchdog ended a render
  /// process that stopped answering) shows the position it was built with:
  /// the next tick sends it the current one.
  void webDownloadComplete();
  /// The browser's page went with its render process, or the browser's
  /// watchdog gave it up: the next tick builds it anew at the current
  /// position. When that fails (the new page goes while it loads, or within
  /// kRebuiltPageTrialMs), the user is told (kMapPageNotRebuilt) and nothing
  /// is built until a rebuild of the user's (a source chosen).
  void PageGone();
  /// True while the capture files hold a capture of the current position:
  /// taken since the last position step or page build, after the page had
  /// shown that position, and the page has not gone since.
  bool HasCurrentCapture() const {
    return capturedPlace_.has_value() && positionShown_ && !pageGone_ && !pageReloaded_;
  }
  /// Where the capture in the capture files was taken, while
  /// HasCurrentCapture.
  std::optional<TCapturePlace> CurrentCapture() const {
    return HasCurrentCapture() ? capturedPlace_ : std::nullopt;
  }
  /// True once the page has said that it shows the position last sent to it
  /// or built into it: only then do the ticks capture (a snapshot taken
  /// earlier may show the place before), and they publish only a picture
  /// that shows the mark the page drew with that answer (ShownQueryScript).
  bool PositionShown() const { return positionShown_; }
  /// True once a picture of the page with that mark has been captured.
  bool PictureShown() const { return positionShown_ && pictureShown_; }
  /// The bound after which a page that answers without a picture that
  /// shows the answer's mark is reported (kUntiedPicturesMs; tests set a
  /// shorter one).
  void SetUntiedPicturesMs(UInt64 ms) { untiedBoundMs_ = ms; }

  /// The timer's tick: a pending resize rebuilds the page, else the page is
  /// captured and published. A tick that cannot take a snapshot publishes
  /// nothing and the ticks go on.
  void googleTimerTimer();
  /// The viewer's resize: the browser follows it, 30 pixels larger.
  void gisResize();
  /// Writes the capture files and shows the capture in the viewer.
  void PublishCapture(int zoom, Extended lat, Extended lon);
  /// Replaces the viewer's layer named after the file by one opened from it.
  void LoadImageLayer(const std::string& path);
  /// Reads the view's corners and centre into the read-outs.
  void UpdatePositionReadouts();

  /// A mouse button went down in the viewer / came up: no tick runs in
  /// between.
  void BeginDrag();
  void EndDrag();

  // ---- interaction (MapCaptureInput.cpp) ------------------------------------------
  Extended CursorLat = 0, CursorLon = 0;
  TGlobalPixel CursorPixel;
  Cardinal DragTick = 0;
  int MouseDownX = 0, MouseDownY = 0;

  void gisMouseMove(TShiftState shift, int x, int y);
  void gisMouseDown(TMouseButton button, int x, int y);
  /// Ends the drag; a left release within 500 ms of the last drag move
  /// recentres the web map on the viewer's centre (the times the user made
  /// them, GetMessageTime, however late a busy program handles them).
  void gisMouseUp(TMouseButton button, int x, int y);
  /// The viewer's zoom change: a zoom beyond 1.3 (4.0) steps the web zoom up
  /// by 1 (3), one below 0.97 (0.5) down by 1 (3). One between is held: the
  /// next capture's fit keeps it, and the next notch adds to it.
  void gisZoomChange();
  /// Takes a zoom of the viewer's that no paint has reported yet (before a
  /// capture refits the viewer): true when it moved the map.
  bool TakeUnseenZoom();
  /// One view in direction `code` from the web map's centre, the capture's
  /// size less 4 pixels each way; the tile counters move with it. Nothing
  /// before the first read-outs, nor where the view cannot move that way
  /// (kept on the page where it is). The counters go with the place sent:
  /// when the map is taken to another place (TakeOwnPosition), they are set
  /// to those that place was sent with (OnTileCounters).
  void StepMap(const std::string& code, Extended& nx, Extended& ny);
  /// The program is closing: the rebuild's wait ends and no tick runs again.
  void Terminate();

  TTimer& googleTimer() { return *timer_; }
  TBitmap* CaptureBitmap() { return captureBitmap_.get(); }
  const TCaptureSchedule& Schedule() const { return schedule_; }
  int CaptureCount() const { return schedule_.CaptureCount(); }
  /// When the last capture was counted (tick clock; 0 before the first):
  /// the page had said then that it shows the position.
  UInt64 LastCountedCaptureAt() const { return lastCountedCaptureAt_; }

private:
  /// Lets the timer run when nothing is in progress, at the schedule's interval.
  void ResumeCapture();
  /// The interval of the ticks while the page has not shown the position.
  Cardinal WaitInterval() const;
  void CaptureSnapshot();
  void ShowDraggableRoom(const TGIS_Extent& capture);
  TViewPoint ViewPointAt(int clientX, int clientY);
  /// The latitude/longitude of a viewer map point.
  TLatLon MapPointToLatLon(const TGIS_Point& p) const;
  void RecentreOnViewer();
  /// The page was sent `position` (`moved`) or built at it: the ticks ask
  /// it what it shows, and publish a picture only once the answers tie it
  /// to that place (TPictureTie).
  void ExpectShown(const TPagePosition& position, bool moved);
  /// The page is being replaced, went, or was loaded again: what it said
  /// it shows no longer holds, nor does the capture of it.
  void ForgetShown();
  /// Asks the page what it shows, unless a question is on its way: after
  /// every position and page build, and at every tick after a picture is
  /// taken (the answer says whether the map stood while it was drawn).
  void AskShown();
  void ShownAnswer(unsigned serial, unsigned mark, const std::optional<std::string>& answer);
  /// The page kept a place of its own (`page`, the web zoom, TPictureTie
  /// decides when): the map is taken to be there and the capture describes
  /// it; the tile counters go back to those it was sent with (the place
  /// before a step), or on to them (a step's map that landed late).
  void TakeOwnPosition(const TPagePosition& page);
  /// The tile counters of the steps the page was sent `place` with.
  void CountPlace(const TPagePosition& place);
  /// Publishes the picture taken at the last tick when the answer to the
  /// question asked after it says that the map stood at its place.
  void PublishPendingPicture();
  /// A picture without any mark was taken: tells the user once of a page
  /// that keeps answering while its pictures keep coming without the mark
  /// for the bound.
  void ReportUntiedPictures();

  TCaptureEnvironment env_;
  std::unique_ptr<TTimer> timer_;
  std::unique_ptr<TBitmap> captureBitmap_;
  TWorldFileMemo worldFileMemo_;
  TCaptureSchedule schedule_;
  bool rebuildAgain_ = false;
  /// The page went; the next tick builds it anew.
  bool pageGone_ = false;
  /// The browser loaded the page again; the next tick sends the position.
  bool pageReloaded_ = false;
  /// When the page on trial was built anew for one that went (see
  /// kRebuiltPageTrialMs); none while no page is on trial.
  std::optional<UInt64> rebuiltForGoneAt_;
  /// Which place the page's pictures show: the position it was last sent or
  /// built with, and what it answered since. The source then, and the
  /// number of that question (ShownQueryScript): an answer to an earlier one
  /// is not heeded.
  TPictureTie tie_;
  /// The viewer's zoom last taken by gisZoomChange or set by a capture's
  /// fit; none before the first.
  std::optional<double> seenZoom_;
  /// The viewer's zoom and centre as the user's wheel (or band) left them
  /// under a step's threshold since the last capture's fit: no step was sent
  /// for them, so the next fit keeps them over the new picture and the next
  /// notch adds to them. None once a step was taken (or refused at the
  /// page's bound) since the fit, or while the page is built.
  struct THeldZoom {
    double Zoom = 0;
    TGIS_Point Centre;
  };
  std::optional<THeldZoom> heldZoom_;
  bool steppedSinceFit_ = false;
  /// The last capture's fit: the viewer's zoom then and the capture's extent.
  struct TFit {
    double Zoom = 0;
    TGIS_Extent Capture;
  };
  std::optional<TFit> fit_;
  /// Fits the viewer to the capture's extent, keeping a held zoom of the
  /// user's over the same part of the new picture.
  void FitViewer(const TGIS_Extent& capture);
  std::string shownSource_;
  unsigned shownSerial_ = 0;
  bool shownAsked_ = false;
  /// When the last question was asked, its number and that of the last
  /// question answered (in the order asked).
  UInt64 askedAt_ = 0;
  UInt64 lastQuestion_ = 0;
  UInt64 lastAnswered_ = 0;
  /// The place of the last answer traced (TraceMapInput): a place is traced
  /// once for a run of answers naming it.
  std::string tracedAnswer_;
  /// The pictures taken since the last expectation that no answer ties to
  /// the place expected (traced at the first and every 64th).
  unsigned untiedPictures_ = 0;
  bool positionShown_ = false;
  /// The mark of the last question asked; whether the page's pictures
  /// carry marks (a capture too narrow for the mark has none); whether the
  /// browser cannot answer at all (a stand-in: it shows what it is sent at
  /// once); and whether a picture of the position has been published since.
  unsigned lastMark_ = 0;
  bool marked_ = false;
  bool answerless_ = false;
  bool pictureShown_ = false;
  /// The picture in captureBitmap_ taken at the last tick, waiting for the
  /// answer to the question asked after it: the mark it shows (the last
  /// answer's where pictures carry none) and that question's mark.
  struct TPendingPicture {
    unsigned Mark = 0;
    unsigned After = 0;
  };
  std::optional<TPendingPicture> pending_;
  /// Since when the page has said that its map cannot report its position
  /// (none while it has not), and whether the user was told for this page.
  std::optional<UInt64> noMapSince_;
  bool noMapTold_ = false;
  /// The answers of this page build that named a place, and at how many of
  /// them the last picture without a mark was taken; since when such
  /// pictures have kept coming (none before the first), the last one's time,
  /// and whether the user was told for this page.
  unsigned answers_ = 0;
  unsigned answersAtUntied_ = 0;
  std::optional<UInt64> untiedSince_;
  UInt64 untiedLast_ = 0;
  bool untiedTold_ = false;
  /// Whether a picture of this page build has shown a mark, any answer's: a
  /// page whose pictures can carry the mark is never told it cannot (on a
  /// loaded machine the picture of an answer may come late).
  bool markSeen_ = false;
  UInt64 untiedBoundMs_ = kUntiedPicturesMs;
  /// Where the capture in the capture files was taken, from the moment its
  /// picture was written until the next position step or page build.
  std::optional<TCapturePlace> capturedPlace_;
  UInt64 lastCountedCaptureAt_ = 0;
  /// The tile counters as the steps moved them (a sum of steps from 0; the
  /// user may set the tool window's, which these move by differences), and
  /// the counters each place was sent or taken with, the latest ones last:
  /// a place the map is taken to names the tile it was sent for.
  struct TCountedPlace {
    TPagePosition Place;
    Int64 Nx = 0, Ny = 0;
  };
  Int64 stepsX_ = 0, stepsY_ = 0;
  std::deque<TCountedPlace> countedPlaces_;
  /// Expires with the capture: the page's late answers touch nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
