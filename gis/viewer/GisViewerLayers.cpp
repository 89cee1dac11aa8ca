// TGIS_Viewer: construction, the layer list, Close, Locate, locking and
// invalidation, and the busy and hourglass protocol.
#include <algorithm>

#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsPasswords.h"
#include "gis/core/GisIni.h"
#include "gis/core/GisResource.h"
#include "gis/viewer/GisGDI.h"
#include "gis/viewer/GisViewer.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Ticks.h"

namespace {

/// The control's canvas: during a paint it draws through the paint DC; at
/// any other time through a DC on the window's back buffer, so that flushes
/// and rubber bands reach the window.
class T_ViewerCanvas : public TCanvas {
public:
  // The control is not owned; the canvas only reads its handle and parent.
  explicit T_ViewerCanvas(TWinControl* control) : control_(control) {}
  // Destruction hands a still-held window DC back, the same as an explicit release.
  ~T_ViewerCanvas() override { ReleaseWindowDC(); }
  /// Gives the window's DC back (before the window goes or is re-created).
  void ReleaseWindowDC() {
    if (windowDC_ == nullptr) return;
    // Detaches the canvas first when it currently draws through that DC, so it keeps no handle
    // that has been released.
    if (HandleAllocated() && Handle() == windowDC_) SetHandle(nullptr);
    ReleaseDC(window_, windowDC_);
    windowDC_ = nullptr;
    window_ = 0;
  }

protected:
  void CreateHandle() override {
    // With no window yet and no parent, no handle is made and the canvas stays without one.
    if (!control_->HandleAllocated() && control_->Parent() == nullptr) return;
    HWND h = control_->Handle();
    // A DC is kept across calls and fetched again only when the control's window handle differs
    // from the one it came from, for example after the window is re-created.
    if (windowDC_ == nullptr || window_ != h) {
      if (windowDC_ != nullptr) ReleaseDC(window_, windowDC_);
      window_ = h;
      windowDC_ = GetDC(h);
    }
    AttachHandle(windowDC_);
  }

private:
  TWinControl* control_;
  HWND window_ = 0;
  HDC windowDC_ = nullptr;
};

// Reports whether the resource loaded; on failure the bitmap is left as it was and construction
// goes on.
bool RegisteredSelectionPattern(TBitmap& pattern) {
  try {
    pattern.LoadFromResourceName(0, "SELECTEDFILL");
    return true;
  } catch (const Exception&) {
    return false;
  }
}

} // namespace

TGIS_Viewer::TGIS_Viewer(TComponent* owner)
    : TCustomControl(owner), restrictedExtent_(GisWholeWorldExtent()) {
  // Registration runs before any member that may rely on the registered classes or resources is
  // created.
  GisViewerRegisterClasses();
  GisViewerRegisterResources();
  canvas_ = std::make_unique<T_ViewerCanvas>(this);
  units_.SetType(gisUnitsMeter);
  labelsArea_ = std::make_unique<TGIS_LabelsArea>(this);
  gdiCache_ = TGIS_GDI::Create();
  gdiLabels_ = TGIS_GDI::Create();
  gdiCharts_ = TGIS_GDI::Create();
  gdiBlend_ = TGIS_GDI::Create();
  tilePicture_ = std::make_unique<TBitmap>();
  editor_ = std::make_unique<TGIS_Editor>(this);
  printTitleFont_ = std::make_unique<TFont>();
  printTitleFont_->SetName("Arial");
  printTitleFont_->SetStyle(TFontStyles{fsBold});
  printTitleFont_->SetSize(18);
  printSubtitleFont_ = std::make_unique<TFont>();
  printSubtitleFont_->SetName("Arial");
  printSubtitleFont_->SetStyle(TFontStyles{fsBold});
  printSubtitleFont_->SetSize(14);
  printFooterFont_ = std::make_unique<TFont>();
  printFooterFont_->SetName("Arial");
  printFooterFont_->SetStyle(TFontStyles{});
  printFooterFont_->SetSize(10);
  selectionPattern_ = std::make_unique<TBitmap>();
  // Only a pattern that loaded is made transparent; otherwise the bitmap stays empty.
  if (RegisteredSelectionPattern(*selectionPattern_)) selectionPattern_->SetTransparent(true);
  // The window GDI is made last, after the canvas it draws through exists.
  gdiWindow_ = TGIS_GDI::CreateForCanvas(canvas_.get());
}

TGIS_Viewer::~TGIS_Viewer() {
  // Set before Close so that Close skips Update on a control being torn down.
  destroying_ = true;
  // A failure in Close is swallowed so the layers and GDI objects below are still freed.
  try {
    Close();
  } catch (...) {
  }
  // Layers still listed (Close frees them all; this is the safety net).
  while (!layers_.empty()) {
    TGIS_LayerAbstract* layer = layers_.back();
    layers_.pop_back();
    ++layersVersion_;
    // The layer is unhooked from the viewer before it is deleted.
    layer->SetViewer(nullptr);
    delete layer;
  }
  gdiBitmap_.reset();
  gdiDC_.reset();
  gdiWindow_.reset();
  gdiBlend_.reset();
  gdiCharts_.reset();
  gdiLabels_.reset();
  gdiCache_.reset();
}

void TGIS_Viewer::Dispatch(TMessage& message) {
  // The window DC is handed back while the window still exists, before the base class handles its
  // destruction.
  if (message.Msg == WM_DESTROY) static_cast<T_ViewerCanvas*>(canvas_.get())->ReleaseWindowDC();
  TCustomControl::Dispatch(message);
}

// ---------------------------------------------------------------- layer list

bool TGIS_Viewer::IsEmpty() const {
  // Also counts as empty when layers exist but their combined extent is empty.
  return layers_.empty() || GisIsEmptyExtent(extent_);
}

TGIS_LayerAbstract* TGIS_Viewer::Get(const std::string& name) const {
  // The first listed layer whose name matches under CompareText is returned; nullptr when none
  // does.
  for (TGIS_LayerAbstract* layer : layers_)
    if (CompareText(layer->Name(), name) == 0) return layer;
  return nullptr;
}

// Adds or replaces a " [n]" suffix until no layer has the name. With "roads" and "roads [1]"
// taken: i=0 gives "roads [1]"; at i=1 the 4 characters of " [1]" are cut and "roads [2]" results.
std::string TGIS_Viewer::UniqueLayerName(const std::string& name) const {
  std::string result = name;
  int i = 0;
  while (Get(result) != nullptr) {
    std::string stem = result;
    if (i != 0) {
      // The length of the previous suffix is cut, so " [9]" (4 chars) and " [10]" (5 chars) are
      // both removed whole.
      const size_t cut = Format(" [%d]", {i}).size();
      stem = result.substr(0, result.size() >= cut ? result.size() - cut : 0);
    }
    ++i;
    result = Format("%s [%d]", {stem, i});
  }
  return result;
}

void TGIS_Viewer::Add(TGIS_LayerAbstract* layer) {
  if (layer == nullptr) return;
  // The layer gets its viewer before naming and opening, which may need it.
  layer->SetViewer(this);
  // On failure the layer stays the caller's: it must not point at a viewer
  // that does not list it.
  auto release = ScopeExit([layer] { layer->SetViewer(nullptr); });
  // A nameless layer takes its file name without directory or extension: "C:/data/roads.shp"
  // becomes "roads", made unique if taken.
  if (layer->Name().empty()) {
    std::string base = layer->Path();
    std::replace(base.begin(), base.end(), '/', '\\');
    const size_t slash = base.find_last_of('\\');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    layer->SetName(UniqueLayerName(base));
  }
  // The handler runs before the layer is opened.
  if (OnLayerAdd) OnLayerAdd(this, layer);
  layer->EnsureOpen();
  if (layer->Caption().empty()) layer->SetCaption(layer->Name());
  // A given name that is already listed is refused after opening, and the guard then unhooks the
  // layer.
  if (Get(layer->Name()) != nullptr)
    throw EGIS_Exception(GIS_RS_ERR_LAYEREXIST, layer->Name(), 0);
  release.Dismiss();
  // Every change to the list bumps layersVersion_.
  layers_.push_back(layer);
  ++layersVersion_;
  if (projectConfig_) {
    projectConfig_->SetLayer(layer);
    projectConfig_->SelectSection(0);
    // With a project open, the layer reads its coordinate system from section 0 of the project
    // configuration before the extent is recomputed.
    layer->ReadCoordinateSystem(*projectConfig_);
  }
  // The layer is listed first so the recomputed extent includes it; its own configuration is then
  // loaded, applied and indexed in that order.
  RecalcExtent();
  layer->LoadConfig();
  layer->AfterConfig();
  layer->ApplyIndexSetting();
  layersChanged_ = true;
}

void TGIS_Viewer::SetProjectConfig(std::unique_ptr<TGIS_Ini> config) {
  // The path is read before the move, after which config is empty.
  projectPath_ = config ? config->Path() : std::string();
  projectConfig_ = std::move(config);
}

void TGIS_Viewer::RemoveLayer(TGIS_LayerAbstract* layer) {
  // Only the first occurrence is taken off; the layer is not deleted, and an unlisted pointer
  // changes nothing.
  auto it = std::find(layers_.begin(), layers_.end(), layer);
  if (it != layers_.end()) {
    layers_.erase(it);
    ++layersVersion_;
  }
}

void TGIS_Viewer::Close() {
  // Editing ends before any layer it may be working on is deleted.
  editor_->EndEdit();
  // Stored layer passwords are dropped only when there were layers to close.
  if (!layers_.empty()) GisLayerPasswords().Clear();
  while (!layers_.empty()) {
    TGIS_LayerAbstract* layer = layers_.back();
    if (OnLayerDelete) OnLayerDelete(this, layer);
    // The destructor takes the layer off the list.
    delete layer;
    // When the layer is still last after deletion it is popped here, so the loop moves on either
    // way.
    if (!layers_.empty() && layers_.back() == layer) layers_.pop_back();
  }
  projectPath_.clear();
  projectConfig_.reset();
  zoom_ = GIS_VIEWER_INITIAL_ZOOM;
  // Skipped during destruction, when the window is not to be repainted.
  if (!destroying_) Update();
}

TGIS_ShapeAbstract* TGIS_Viewer::Locate(const TGIS_Point& point, double precision,
                                        bool visibleOnly) {
  FollowConversions();
  double best = 1.7e308;
  TGIS_ShapeAbstract* result = nullptr;
  // Layers are searched from last listed (top) to first; with the strict < below a tie keeps the
  // shape from the higher layer.
  for (int i = int(layers_.size()) - 1; i >= 0; --i) {
    TGIS_LayerAbstract* layer = layers_[size_t(i)];
    if (!layer->Active() || !layer->CanLocate()) continue;
    try {
      double distance = 1.7e308;
      TGIS_ShapeAbstract* shape = layer->LocateShape(point, precision, visibleOnly, distance);
      if (shape != nullptr && distance < best) {
        best = distance;
        result = shape;
      }
    } catch (...) {
    }
  }
  return result;
}

// ------------------------------------------------------- locking, invalidation

void TGIS_Viewer::Lock() {
  ++lockDepth_;
}

void TGIS_Viewer::Unlock() {
  // Unlock at depth zero stays at zero instead of going negative.
  if (lockDepth_ > 0) --lockDepth_;
  // Only the outermost unlock replays what was collected, as one invalidation of the union extent,
  // full if any collected call was full.
  if (lockDepth_ == 0 && collected_) {
    const TGIS_Extent e = collectedExtent_;
    const bool full = collectedFull_;
    // The collection is cleared before the replay, so the replay starts from nothing.
    collected_ = false;
    collectedFull_ = false;
    collectedExtent_ = GisEmptyExtent();
    InvalidateExtent(e, full);
  }
}

void TGIS_Viewer::CollectRepaint(const TGIS_Extent& extent, bool full) {
  // Outside a lock nothing is collected; the invalidation has already been acted on.
  if (lockDepth_ <= 0) return;
  if (!collected_)
    collectedExtent_ = extent;
  else
    collectedExtent_ = GisExtentUnion(collectedExtent_, extent);
  collected_ = true;
  collectedFull_ = collectedFull_ || full;
}

void TGIS_Viewer::InvalidateExtent(const TGIS_Extent& extent, bool full) {
  // Off-screen targets (DC, bitmap, metafile) are left alone.
  if (target_ == gisTargetDC || target_ == gisTargetBitmap || target_ == gisTargetMetafile) return;
  cacheStamp_.valid = false; // something in view changed: a rendering paints
  bool fullRepaint = false;
  if (full) {
    DropCache();
    fullRepaint = fullPaint_;
  }
  // A full invalidation repaints the whole control only when full painting is on; otherwise just
  // the affected rectangle is invalidated.
  if (fullRepaint) {
    Invalidate();
  } else if (target_ == gisTargetWindow && HandleAllocated()) {
    // With no data or no zoom the extent cannot be mapped, so the whole client area is
    // invalidated.
    if (IsEmpty() || zoom_ <= 0) {
      InvalidateRect(Handle(), nullptr, true);
    } else {
      TRect r = MapToScreenRect(extent);
      // The mapped rectangle is widened by 2 pixels on each side, e.g. (10,10,50,40) becomes
      // (8,8,52,42).
      r = TRect(r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2);
      InvalidateRect(Handle(), &r, true);
    }
  }
  CollectRepaint(extent, full);
}

void TGIS_Viewer::DropCache() {
  CollectRepaint(GisEmptyExtent(), true);
  // The stored offset is made one more than the current one, so the two can no longer match.
  cachedOffX_ = offX_ + 1;
  cacheStamp_.valid = false;
}

void TGIS_Viewer::Invalidate() {
  if (target_ == gisTargetBitmap || target_ == gisTargetMetafile) return;
  cacheStamp_.valid = false;
  // The background is erased only when neither full nor incremental painting is on.
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, !fullPaint_ && !incremental_);
  if (!IsEmpty()) CollectRepaint(GisEmptyExtent(), false);
}

void TGIS_Viewer::Update() {
  // Labels are cleared and the whole visible extent is invalidated as a full change.
  labelsArea_->Clear();
  InvalidateExtent(GetVisibleExtent(), true);
  // A locked viewer paints nothing: its area stays invalid for the paint
  // that follows the unlock, instead of being taken as painted.
  if (HandleAllocated() && !IsLocked()) UpdateWindow(Handle());
}

// ------------------------------------------------------------ busy, hourglass

namespace {

/// Milliseconds modulo $7FFFFFFF from the runtime's (replaceable) clock.
std::int32_t ViewerTicks() {
  // The modulo keeps the value in 0..$7FFFFFFE.
  return std::int32_t(GetTickCount64() % 0x7FFFFFFFu);
}

HWND TopWindowOf(TControl* control) {
  TControl* top = control;
  while (top->Parent() != nullptr)
    top = top->Parent();
  auto* win = dynamic_cast<TWinControl*>(top);
  return win != nullptr && win->HandleAllocated() ? win->Handle() : 0;
}

} // namespace

bool TGIS_Viewer::HourglassPrepare() {
  // State is captured only at the outermost prepare; nested calls just deepen the count.
  if (hourglassDepth_ == 0) {
    topWindow_ = TopWindowOf(this);
    savedCursor_ = Screen()->Cursor();
    hourglassStart_ = ViewerTicks();
    lastFlush_ = hourglassStart_;
    interrupted_ = false;
  }
  ++hourglassDepth_;
  return interrupted_;
}

bool TGIS_Viewer::HourglassRelease() {
  if (hourglassDepth_ <= 0) throw EGIS_Exception(GIS_RS_ERR_BAD_CALL, "HourglassRelease", 0);
  --hourglassDepth_;
  // The saved cursor comes back only when the outermost release is reached, and the interrupt flag
  // is cleared then.
  if (hourglassDepth_ == 0) {
    if (ScreenCursorHook)
      ScreenCursorHook(savedCursor_);
    else
      Screen()->SetCursor(savedCursor_);
    interrupted_ = false;
  }
  return interrupted_;
}

bool TGIS_Viewer::HourglassShake() {
  if (hourglassDepth_ > 0) {
    const std::int32_t now = ViewerTicks();
    // Ticks wrap at $7FFFFFFF.
    auto since = [now](std::int32_t then) {
      // Example: then = 2147483632, now = 100 gives d = -2147483532, plus $7FFFFFFF = 115 ms.
      std::int64_t d = std::int64_t(now) - then;
      if (d < 0) d += 0x7FFFFFFF;
      return d;
    };
    // The hourglass cursor appears only after 500 ms of work.
    if (since(hourglassStart_) > 500) {
      if (ScreenCursorHook)
        ScreenCursorHook(crHourGlass);
      else
        Screen()->SetCursor(crHourGlass);
    }
    // At most once a second, partial results are flushed and, if enabled, Esc is polled in the top
    // window.
    if (since(lastFlush_) > 1000) {
      FlushPartial();
      lastFlush_ = now;
      if (interruptByEsc_ && topWindow_ != 0) {
        const bool esc = KeyPoll ? KeyPoll(topWindow_) : PollKeys(topWindow_);
        if (esc) RequestInterrupt();
      }
    }
  }
  return interrupted_;
}

// The busy handler gets a 0..100 start report; an abort set there is ignored.
void TGIS_Viewer::BusyPrepare(void* sender) {
  HourglassPrepare();
  ++busyDepth_;
  bool abort = false;
  if (OnBusy) OnBusy(sender, 0, 100, abort);
}

void TGIS_Viewer::BusyShake(void* sender, int pos, int end, bool& abort) {
  // A shake without a matching prepare is a bad call.
  if (busyDepth_ <= 0) throw EGIS_Exception(GIS_RS_ERR_BAD_CALL, "BusyShake", 0);
  HourglassShake();
  if (OnBusy) OnBusy(sender, pos, end, abort);
}

void TGIS_Viewer::BusyRelease(void* sender) {
  (void)sender;
  if (busyDepth_ <= 0) throw EGIS_Exception(GIS_RS_ERR_BAD_CALL, "BusyRelease", 0);
  // The -1, -1 report tells the handler the work has ended; its abort flag is ignored.
  HourglassRelease();
  --busyDepth_;
  bool abort = false;
  if (OnBusy) OnBusy(static_cast<TGIS_Viewer*>(this), -1, -1, abort);
}

// ------------------------------------------------------------------ settings

void TGIS_Viewer::SetIncrementalPaint(bool v) {
  incrementalPaint_ = v;
  // Incremental painting needs full painting, so turning it on turns full painting on.
  if (v) fullPaint_ = true;
}

void TGIS_Viewer::SetFullPaint(bool v) {
  fullPaint_ = v;
  // Turning full painting off also turns incremental painting off.
  if (!v) incrementalPaint_ = false;
}

void TGIS_Viewer::SetSelectionTransparency(int v) {
  // Kept in 0..100: 150 becomes 100, -5 becomes 0.
  selectionTransparency_ = std::clamp(v, 0, 100);
}

void TGIS_Viewer::SetPrinterTileSize(int v) {
  // Kept in 128..8192: 64 becomes 128.
  printerTileSize_ = std::clamp(v, 128, 8192);
}

void TGIS_Viewer::SetBigExtentMargin(int m) {
  // Kept in -50..50.
  bigExtentMargin_ = std::clamp(m, -50, 50);
}

void TGIS_Viewer::SetViewerCodePage(int v) {
  // Every layer that names no page of its own reads in it: a page no text
  // can be converted from or to is refused, the page in effect kept.
  GisCheckCodePage("CodePage", v);
  codePage_ = v;
}

void TGIS_Viewer::SetOutCodePage(int cp) {
  GisCheckCodePage("OutCodePage", cp);
  outCodePage_ = cp;
  // The output charset follows the output code page, checked first.
  const int cs = GisCodePageToCharset(cp);
  charset_ = cs;
}

void TGIS_Viewer::SetTilePicture(const TBitmap* picture) {
  // A null picture leaves a fresh empty bitmap rather than no bitmap.
  if (picture == nullptr)
    tilePicture_ = std::make_unique<TBitmap>();
  else
    tilePicture_->Assign(picture);
}

void TGIS_Viewer::SetPrintTitleFont(const TFont* font) {
  if (font != nullptr) printTitleFont_->Assign(*font);
}

void TGIS_Viewer::SetPrintSubtitleFont(const TFont* font) {
  if (font != nullptr) printSubtitleFont_->Assign(*font);
}

void TGIS_Viewer::SetPrintFooterFont(const TFont* font) {
  if (font != nullptr) printFooterFont_->Assign(*font);
}

void TGIS_Viewer::SetEditor(const TGIS_Editor* editor) {
  // Assigning the viewer's own editor to itself is skipped.
  if (editor != nullptr && editor != editor_.get()) editor_->Assign(*editor);
}

void TGIS_Viewer::SetSelectionPattern(const TBitmap* pattern) {
  if (pattern == nullptr)
    selectionPattern_ = std::make_unique<TBitmap>();
  else
    selectionPattern_->Assign(pattern);
}

void TGIS_Viewer::SetProjection(const TGIS_ProjectionAbstract* projection) {
  projection_.reset();
  // The viewer keeps its own copy; the caller's projection stays with the caller, and null leaves
  // no projection.
  if (projection != nullptr) projection_ = projection->CreateCopy();
}

void TGIS_Viewer::ExtentChanged() {
  // Fires only when a handler is set.
  if (OnExtentChange) OnExtentChange(this);
}
