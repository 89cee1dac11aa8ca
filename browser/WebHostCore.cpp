/*
 * Wraps a web engine host in a windowed control that answers the engine the way a document host
 * answers its browser. The constructor creates the engine and a document view over it, connects
 * the engine's callbacks in WireEngine, and pushes the control's options to the engine. Each
 * engine event then runs through a host method: ShowContextMenu, Exec, EvaluateNewWindow,
 * Download, the window services or PageDialog. Each of these calls the matching user event when
 * one is assigned and otherwise returns a fixed HRESULT that the wiring turns into the engine's
 * answer. UpdateEngineOptions runs on construction, after the download, interface and
 * drop-handling setters, and before each Navigate.
 */
#include "browser/WebHostCore.h"

#include "platform/forms/Properties.h"
#include "platform/rtl/Strings.h"
#include "platform/web/WebDialogBoxes.h"
#include "platform/web/WebEngineHost.h"

namespace {

// Walks the Parent chain to the outermost windowed control, which is the form that window requests
// compare against and move; returns null for a control without a parent.
TWinControl* TopParent(TControl* control) {
  TWinControl* top = control->Parent();
  while (top && top->Parent())
    top = top->Parent();
  return top;
}

} // namespace

// Order matters: engine_ exists from the initializer list before document_ is built over it. Both
// flag words are derived before UpdateEngineOptions, which reads hostUIFlags_ through GetHostInfo.
TCustomWebHost::TCustomWebHost(TComponent* owner)
    : TWinControl(owner), engine_(std::make_unique<web::WebEngineHost>()) {
  RegisterWebHostCoreProperties();
  document_ = std::make_unique<WebDocument>(*engine_);
  downloadOptions_ = {TDownloadControlOption::DownloadImages,
                      TDownloadControlOption::DownloadVideos,
                      TDownloadControlOption::DownloadBGSounds};
  downloadFlags_ = DownloadControlFlags(downloadOptions_);
  hostUIFlags_ = UserInterfaceFlags(uiOptions_);
  WireEngine();
  UpdateEngineOptions();
}

TCustomWebHost::~TCustomWebHost() {
  // The engine's events must not reach a half-destroyed control.
  engine_->ClearEvents();
  engine_.reset();
}

// Every callback captures this, which is why the destructor clears the engine's events first. Both
// a terminated render process and a page the engine gave up on raise OnRenderProcessGone.
void TCustomWebHost::WireEngine() {
  web::WebEngineHost& e = *engine_;
  e.OnDownloadComplete = [this] {
    if (OnDownloadComplete) OnDownloadComplete(this);
  };
  e.OnRenderProcessTerminated = [this] {
    if (OnRenderProcessGone) OnRenderProcessGone(this);
  };
  e.OnPageGivenUp = [this] {
    if (OnRenderProcessGone) OnRenderProcessGone(this);
  };
  // Routed through Exec so that an assigned OnUnload handler fires; without one, Exec passes the
  // command on to OnCommandExec.
  e.OnUnload = [this] {
    TWebVariant out;
    Exec(CGID_Explorer, kCmdUnload, 0, {}, out);
  };
  // True only when an OnRefresh handler set cancel. Without a handler, Exec returns
  // OLECMDERR_E_NOTSUPPORTED, so the engine gets false.
  e.OnRefresh = [this] {
    TWebVariant out;
    return Exec(CGID_DocHostCommandHandler, kCmdRefresh, 0, {}, out) == S_OK;
  };
  e.OnScriptError = [this](const web::WebScriptError& error) { PageScriptError(error); };
  // Only the key and the Ctrl state are passed on; the other two modifier flags are dropped. True
  // tells the engine the key was consumed.
  e.OnKeyDown = [this](int key, bool ctrl, bool, bool) { return EngineKey(key, ctrl); };
  e.OnContextMenu = [this](web::WebContextMenuRequest& r) { return EngineContextMenu(r); };
  e.OnDialog = [this](const web::WebDialogRequest& r) { return PageDialog(r); };
  // The window is allowed only when OnEvaluateNewWindow returns S_OK; with no handler, E_FAIL
  // makes this false. A user-initiated request becomes userActionFlags 1.
  e.OnNewWindow = [this](const std::string& url, bool userInitiated) {
    return EvaluateNewWindow(url, "", "", "", false, 0, userInitiated ? 1u : 0u) == S_OK;
  };
  // The handler's path is kept only on S_OK. A missing handler (E_NOTIMPL) or a failing one gives
  // the engine an empty path.
  e.OnDownload = [this](const std::string& url, const std::string& name) {
    std::string path;
    if (Download(url, name, path) != S_OK) path.clear();
    return path;
  };
  // Ignored unless window services are answered (floating hosting or a move or resize handler).
  // Only the parts that differ from the top form are applied. Example: form at 10,20 sized 800x600
  // and request 10,20,1024,768 → only resizeTo(1024,768). Without a form, both calls run.
  e.OnGeometryChangeRequested = [this](int x, int y, int w, int h) {
    if (!QueryServiceIntf(SID_IHTMLOMWindowServices, SID_IHTMLOMWindowServices)) return;
    TWinControl* form = TopParent(this);
    if (!form || form->Left() != x || form->Top() != y) moveTo(x, y);
    if (!form || form->Width() != w || form->Height() != h) resizeTo(w, h);
  };
  e.OnWindowRequest = [this](web::WebWindowRequest kind, int a, int b) {
    if (!QueryServiceIntf(SID_IHTMLOMWindowServices, SID_IHTMLOMWindowServices)) return;
    switch (kind) {
    case web::WebWindowRequest::MoveTo:
      moveTo(a, b);
      break;
    case web::WebWindowRequest::MoveBy:
      moveBy(a, b);
      break;
    case web::WebWindowRequest::ResizeTo:
      resizeTo(a, b);
      break;
    case web::WebWindowRequest::ResizeBy:
      resizeBy(a, b);
      break;
    }
  };
  // dropTarget_ is set only by SetDropHandlingType. A null target refuses the drag. Enter, Over
  // and Drop succeed only with S_OK and a nonzero effect; Leave succeeds on S_OK alone.
  e.OnDrag = [this](web::WebDragEvent kind, int x, int y, const std::string& text) {
    IWebDropTarget* target = dropTarget_;
    if (!target) return false;
    std::uint32_t effect = 0;
    HRESULT hr = S_OK;
    switch (kind) {
    case web::WebDragEvent::Enter:
      hr = target->DragEnter(x, y, text, effect);
      break;
    case web::WebDragEvent::Over:
      hr = target->DragOver(x, y, text, effect);
      break;
    case web::WebDragEvent::Leave:
      return target->DragLeave() == S_OK;
    case web::WebDragEvent::Drop:
      hr = target->Drop(x, y, text, effect);
      break;
    }
    return hr == S_OK && effect != 0;
  };
  // Reports the activation first, then shows the UI with id 0 on focus in or hides it on focus
  // out.
  e.OnFocusChanged = [this](bool in) {
    OnDocWindowActivate(in);
    if (in)
      ShowUI(0);
    else
      HideUI();
  };
  e.OnWindowActivationChanged = [this](bool active) { OnFrameWindowActivate(active); };
  e.OnSelectionChanged = [this] { UpdateUI(); };
}

// ---- properties ------------------------------------------------------------------

void TCustomWebHost::SetDownloadOptions(TDownloadControlOptions value) {
  // Each option setter stores the set, recomputes its flag word and pushes the result to the
  // engine immediately.
  downloadOptions_ = value;
  downloadFlags_ = DownloadControlFlags(value);
  UpdateEngineOptions();
}

void TCustomWebHost::SetUserInterfaceOptions(TUserInterfaceOptions value) {
  uiOptions_ = value;
  hostUIFlags_ = UserInterfaceFlags(value);
  UpdateEngineOptions();
}

void TCustomWebHost::SetDropHandlingType(TDragDropHandlingType value) {
  // Returns early when unchanged, so the drop target is not asked again. Passing this makes the
  // control itself the candidate target for ddtMy and ddtCustom.
  if (value == dropHandling_) return;
  dropHandling_ = value;
  GetDropTarget(this, dropTarget_);
  UpdateEngineOptions();
}

// Starts from the engine's current options, so fields not set here keep their values. The UI flags
// and CSS come from GetHostInfo, which OnGetHostInfo or an override may change. Example: NoJava
// alone in the download set turns plugins off, and Silent suppresses the engine's dialogs.
void TCustomWebHost::UpdateEngineOptions() {
  TDocHostUIInfo info;
  GetHostInfo(info);
  web::WebEngineOptions o = engine_->Options();
  using D = TDownloadControlOption;
  const TDownloadControlOptions d = downloadOptions_;
  o.AutoLoadImages = d.Contains(D::DownloadImages);
  o.JavascriptEnabled = !d.Contains(D::DontExecuteScripts);
  o.PluginsEnabled =
      !(d.Contains(D::NoJava) || d.Contains(D::NoRunActiveXCtls) || d.Contains(D::NoDlActiveXCtls));
  o.SuppressDialogs = d.Contains(D::Silent);
  // Scroll bars are shown unless the ScrollNo bit is set in the flags returned by GetHostInfo.
  o.ShowScrollBars = (info.dwFlags & kUserInterfaceFlags[int(TUserInterfaceOption::ScrollNo)]) == 0;
  std::string css;
  // The selection-blocking rule goes first; the host's own CSS is appended after it.
  if (info.dwFlags & kUserInterfaceFlags[int(TUserInterfaceOption::DisableTextSelect)])
    css = "html, body { -webkit-user-select: none !important; user-select: none !important; }\n";
  css += info.pchHostCss;
  o.UserStyleSheet = css;
  // ddtMy and ddtCustom both hand drops to the host, which routes them through OnDrag to
  // dropTarget_.
  switch (dropHandling_) {
  case TDragDropHandlingType::ddtMS:
    o.DropHandling = web::WebDropHandling::Engine;
    break;
  case TDragDropHandlingType::ddtNo:
    o.DropHandling = web::WebDropHandling::None;
    break;
  default:
    o.DropHandling = web::WebDropHandling::Host;
    break;
  }
  engine_->SetOptions(o);
}

// ---- browser ---------------------------------------------------------------------

void TCustomWebHost::Navigate(const std::string& url) {
  // Pushes the options again, so changes that GetHostInfo returns since the last setter call reach
  // the engine before the page loads.
  UpdateEngineOptions();
  engine_->Navigate(url);
}

WebDocument* TCustomWebHost::Document() {
  // Null until the engine has a document. The same WebDocument object is returned across
  // navigations.
  return engine_->HasDocument() ? document_.get() : nullptr;
}

void TCustomWebHost::Stop() {
  engine_->Stop();
}

// The engine view fills the control from 0,0 at its current size; BoundsChanged keeps that size in
// step.
QWidget* TCustomWebHost::CreateWidget(QWidget* parent) {
  QWidget* container = web::CreateContainer(*engine_, parent);
  engine_->SetBounds(0, 0, Width(), Height());
  engine_->SetVisible(true);
  return container;
}

void TCustomWebHost::BoundsChanged(bool sizeChanged) {
  inherited::BoundsChanged(sizeChanged);
  // Only size changes matter, because the engine view sits at 0,0 inside the control.
  if (sizeChanged) engine_->SetBounds(0, 0, Width(), Height());
}

// ---- the host's answers -------------------------------------------------------------

HRESULT TCustomWebHost::GetHostInfo(TDocHostUIInfo& info) {
  // The structure is reset on every call so that fields left over from an earlier handler call do
  // not persist. OnGetHostInfo may change any field, and its HRESULT is returned in place of S_OK.
  info = TDocHostUIInfo();
  info.cbSize = 20;
  info.dwFlags = hostUIFlags_;
  info.dwDoubleClick = 0;
  if (OnGetHostInfo) return OnGetHostInfo(this, info);
  return S_OK;
}

// The one stored path goes to exactly one of the two getters, chosen by overrideOptionKeyPath_; an
// empty path leaves both empty.
HRESULT TCustomWebHost::GetOptionKeyPath(std::optional<std::string>& key) const {
  key.reset();
  if (!optionKeyPath_.empty() && !overrideOptionKeyPath_) key = optionKeyPath_;
  return S_OK;
}

HRESULT TCustomWebHost::GetOverrideKeyPath(std::optional<std::string>& key) const {
  key.reset();
  if (!optionKeyPath_.empty() && overrideOptionKeyPath_) key = optionKeyPath_;
  return S_OK;
}

// These forwarders return S_FALSE when no handler is assigned, meaning the host does nothing;
// EnableModeless instead defaults to S_OK.
HRESULT TCustomWebHost::ShowUI(std::uint32_t id) {
  return OnShowUI ? OnShowUI(this, id) : S_FALSE;
}
HRESULT TCustomWebHost::HideUI() {
  return OnHideUI ? OnHideUI(this) : S_FALSE;
}
HRESULT TCustomWebHost::UpdateUI() {
  return OnUpdateUI ? OnUpdateUI(this) : S_FALSE;
}
HRESULT TCustomWebHost::OnDocWindowActivate(bool activate) {
  return OnOnDocWindowActivate ? OnOnDocWindowActivate(this, activate) : S_FALSE;
}
HRESULT TCustomWebHost::OnFrameWindowActivate(bool activate) {
  return OnOnFrameWindowActivate ? OnOnFrameWindowActivate(this, activate) : S_FALSE;
}
HRESULT TCustomWebHost::EnableModeless(bool enable) {
  return OnEnableModeless ? OnEnableModeless(this, enable) : S_OK;
}
HRESULT TCustomWebHost::ResizeBorder(TRect border, bool frameWindow) {
  return OnResizeBorder ? OnResizeBorder(this, border, frameWindow) : S_FALSE;
}
HRESULT TCustomWebHost::TranslateUrl(std::uint32_t translate, const std::string& in,
                                     std::string& out) {
  return OnTranslateUrl ? OnTranslateUrl(this, translate, in, out) : S_FALSE;
}
HRESULT TCustomWebHost::FilterDataObject(const TWebVariant& in, TWebVariant& out) {
  // The output is cleared first, so a missing handler or one that does not set it leaves it empty.
  out = std::monostate();
  return OnFilterDataObject ? OnFilterDataObject(this, in, out) : S_FALSE;
}
HRESULT TCustomWebHost::GetExternal(TWebVariant& dispatch) {
  dispatch = std::monostate();
  return OnGetExternal ? OnGetExternal(this, dispatch) : S_FALSE;
}
HRESULT TCustomWebHost::ZoomPercentChanged(std::uint32_t percent) {
  return OnZoomPercentChange ? OnZoomPercentChange(this, percent) : S_FALSE;
}

// S_FALSE without a handler makes AnsweredByShowMessage fall back to the standard dialog box.
HRESULT TCustomWebHost::ShowMessage(const std::string& text, const std::string& caption,
                                    std::uint32_t type, int& result) {
  if (OnShowMessage) return OnShowMessage(this, text, caption, type, result);
  return S_FALSE;
}

HRESULT TCustomWebHost::ShowHelp(const std::string& helpFile, std::uint32_t command,
                                 std::uint32_t data, TPoint pt) {
  if (OnShowHelpRequest) return OnShowHelpRequest(this, helpFile, command, data, pt);
  return S_FALSE;
}

// Priority: an OnShowContextMenu handler decides alone. Otherwise a context id in
// disabledPopupMenus_ suppresses the menu with S_OK. Without a filter or an item list the result
// is S_FALSE, the engine's own menu. Otherwise the items are filtered in place and reported as
// shown.
HRESULT TCustomWebHost::ShowContextMenu(std::uint32_t id, TPoint pt, std::vector<int>* menuItems,
                                        bool* menuShown) {
  if (menuShown) *menuShown = false;
  if (OnShowContextMenu) return OnShowContextMenu(this, id, pt);
  if (IsPopupMenuDisabled(disabledPopupMenus_, int(id))) return S_OK;
  if (!HasPopupFilter() || !menuItems) return S_FALSE;
  FilterPopupMenu(int(id), *menuItems);
  if (menuShown) *menuShown = true;
  return S_OK;
}

bool TCustomWebHost::HasPopupFilter() {
  return bool(OnFilterPopupMenu);
}

void TCustomWebHost::FilterPopupMenu(int contextId, std::vector<int>& menuItems) {
  if (OnFilterPopupMenu) OnFilterPopupMenu(this, contextId, menuItems);
}

// The engine shows its menu when the items were filtered or the host declined with S_FALSE.
// Example: a disabled context returns S_OK with shown false → no menu.
bool TCustomWebHost::EngineContextMenu(web::WebContextMenuRequest& r) {
  bool shown = false;
  const HRESULT hr =
      ShowContextMenu(std::uint32_t(r.ContextId), TPoint{r.ScreenX, r.ScreenY}, &r.ItemIds, &shown);
  return shown || hr == S_FALSE;
}

// Swallows Ctrl key-downs whose code, from 1 to 255, appears as a character in ctrlCharMask_.
// Example: 'N' in the mask and Ctrl with key code 0x4E → OnMaskedCtrlChar('N') and S_OK.
HRESULT TCustomWebHost::FilterCtrlKey(const TMessage& msg, bool ctrlDown) {
  if (!ctrlCharMask_.empty() && msg.Msg == WM_KEYDOWN && ctrlDown && msg.WParam > 0 &&
      msg.WParam < 256 && ctrlCharMask_.find(char(msg.WParam)) != std::string::npos) {
    if (OnMaskedCtrlChar) OnMaskedCtrlChar(this, char(msg.WParam));
    return S_OK;
  }
  return S_FALSE;
}

HRESULT TCustomWebHost::TranslateAccelerator(const TMessage& msg, bool ctrlDown) {
  // The mask is checked first; OnTranslateAccelerator sees only keys the mask did not swallow.
  HRESULT hr = FilterCtrlKey(msg, ctrlDown);
  if (hr == S_FALSE && OnTranslateAccelerator) hr = OnTranslateAccelerator(this, msg);
  return hr;
}

// A key with no virtual-key mapping (0) is left to the engine. True only when a translation
// returned S_OK.
bool TCustomWebHost::EngineKey(int key, bool ctrl) {
  TMessage msg;
  msg.Msg = WM_KEYDOWN;
  msg.WParam = WPARAM(web::VirtualKeyOfEngineKey(key));
  if (msg.WParam == 0) return false;
  return TranslateAccelerator(msg, ctrl) == S_OK;
}

HRESULT TCustomWebHost::EvaluateNewWindow(const std::string& url, const std::string& name,
                                          const std::string& urlContext,
                                          const std::string& features, bool replace,
                                          std::uint32_t flags, std::uint32_t userActionFlags) {
  if (OnEvaluateNewWindow)
    return OnEvaluateNewWindow(this, url, name, urlContext, features, replace, flags,
                               userActionFlags);
  return E_FAIL;
}

HRESULT TCustomWebHost::Download(const std::string& url, const std::string& suggestedName,
                                 std::string& savePath) {
  if (OnFileDownload) return OnFileDownload(this, url, suggestedName, savePath);
  return E_NOTIMPL;
}

// ddtMS reports E_NOTIMPL with no target, and ddtNo gives no target. ddtMy returns the passed
// target. ddtCustom starts from it and lets OnGetDropTarget replace it.
HRESULT TCustomWebHost::GetDropTarget(IWebDropTarget* dropTarget, IWebDropTarget*& result) {
  switch (dropHandling_) {
  case TDragDropHandlingType::ddtMS:
    result = nullptr;
    return E_NOTIMPL;
  case TDragDropHandlingType::ddtMy:
    result = dropTarget;
    return S_OK;
  case TDragDropHandlingType::ddtCustom:
    result = dropTarget;
    if (OnGetDropTarget) OnGetDropTarget(this, dropTarget, result);
    return S_OK;
  default:
    result = nullptr;
    return S_OK;
  }
}

HRESULT TCustomWebHost::GetIDsOfNames(const std::vector<std::string>& names, int localeId,
                                      std::vector<int>& dispIds) {
  // Every id is preset to DISPID_UNKNOWN, so names a handler leaves alone stay unknown.
  dispIds.assign(names.size(), DISPID_UNKNOWN);
  if (OnGetIDsOfNames) return OnGetIDsOfNames(this, names, localeId, dispIds);
  return DISP_E_UNKNOWNNAME;
}

HRESULT TCustomWebHost::GetTypeInfo(int index, int localeId, TWebVariant& typeInfo) {
  typeInfo = std::monostate();
  if (OnGetTypeInfo) return OnGetTypeInfo(this, index, localeId, typeInfo);
  return E_NOTIMPL;
}

HRESULT TCustomWebHost::GetTypeInfoCount(int& count) {
  count = 0;
  if (OnGetTypeInfoCount) return OnGetTypeInfoCount(this, count);
  return S_OK;
}

HRESULT TCustomWebHost::DragEnter(int x, int y, const std::string& text, std::uint32_t& effect) {
  return OnDragEnter ? OnDragEnter(this, x, y, text, effect) : S_OK;
}
HRESULT TCustomWebHost::DragOver(int x, int y, const std::string& text, std::uint32_t& effect) {
  return OnDragOver2 ? OnDragOver2(this, x, y, text, effect) : S_OK;
}
HRESULT TCustomWebHost::DragLeave() {
  return OnDragLeave ? OnDragLeave(this) : S_OK;
}
HRESULT TCustomWebHost::Drop(int x, int y, const std::string& text, std::uint32_t& effect) {
  return OnDropEvent ? OnDropEvent(this, x, y, text, effect) : S_OK;
}

// Acts only with floating hosting and a top form. Kind 0 moves to, 1 moves by, 2 resizes to, and
// any other kind resizes by. Example: moveBy(5,-10) on a form at 100,100 → 105,90, size unchanged.
void TCustomWebHost::ApplyWindowService(int kind, int a, int b) {
  if (!floatingHosting_) return;
  TWinControl* form = TopParent(this);
  if (!form) return;
  switch (kind) {
  case 0:
    form->SetBounds(a, b, form->Width(), form->Height());
    break;
  case 1:
    form->SetBounds(form->Left() + a, form->Top() + b, form->Width(), form->Height());
    break;
  case 2:
    form->SetBounds(form->Left(), form->Top(), a, b);
    break;
  default:
    form->SetBounds(form->Left(), form->Top(), form->Width() + a, form->Height() + b);
    break;
  }
}

// Each window request first applies to the form, then notifies its handler, and always returns
// S_OK.
HRESULT TCustomWebHost::moveTo(int x, int y) {
  ApplyWindowService(0, x, y);
  if (OnMove) OnMove(this, x, y);
  return S_OK;
}
HRESULT TCustomWebHost::moveBy(int x, int y) {
  ApplyWindowService(1, x, y);
  if (OnMoveBy) OnMoveBy(this, x, y);
  return S_OK;
}
HRESULT TCustomWebHost::resizeTo(int w, int h) {
  ApplyWindowService(2, w, h);
  if (OnResize) OnResize(this, w, h);
  return S_OK;
}
HRESULT TCustomWebHost::resizeBy(int w, int h) {
  ApplyWindowService(3, w, h);
  if (OnResizeBy) OnResizeBy(this, w, h);
  return S_OK;
}

// A service is answered only when something would act on it: the matching handler, or for window
// services floating hosting or any move or resize handler.
bool TCustomWebHost::QueryServiceIntf(const std::string& service, const std::string&) {
  if (SameGuid(service, SID_INewWindowManager)) return bool(OnEvaluateNewWindow);
  if (SameGuid(service, SID_IDownloadManager)) return bool(OnFileDownload);
  if (SameGuid(service, SID_IHTMLOMWindowServices))
    return floatingHosting_ || OnMove || OnMoveBy || OnResize || OnResizeBy;
  return false;
}

// Services answered here return S_OK at once; otherwise OnQueryService decides, and the default is
// E_NOINTERFACE.
HRESULT TCustomWebHost::QueryService(const std::string& service, const std::string& iid,
                                     bool& answered) {
  answered = QueryServiceIntf(service, iid);
  if (answered) return S_OK;
  if (OnQueryService) return OnQueryService(this, service, iid);
  return E_NOINTERFACE;
}

HRESULT TCustomWebHost::Exec(const std::string& group, std::uint32_t cmdId, std::uint32_t options,
                             const TWebVariant& in, TWebVariant& out) {
  // The unload command is consumed only when OnUnload is assigned; otherwise OnCommandExec gets
  // it.
  if (SameGuid(group, CGID_Explorer) && cmdId == kCmdUnload && OnUnload) {
    OnUnload(this);
    return S_OK;
  }
  HRESULT result = OLECMDERR_E_NOTSUPPORTED;
  if (SameGuid(group, CGID_DocHostCommandHandler)) {
    if (cmdId == kCmdShowScriptError) return HandleScriptError(lastScriptError_, out);
    // The refresh commands never reach OnCommandExec. They return S_OK only when the handler
    // cancels, and OLECMDERR_E_NOTSUPPORTED otherwise.
    if (cmdId == kCmdRefresh || cmdId == kCmdRefresh2 || cmdId == kCmdRefresh3) {
      if (OnRefresh) {
        bool cancel = false;
        OnRefresh(this, cmdId, cancel);
        if (cancel) result = S_OK;
      }
      return result;
    }
  }
  // Any other command starts as unsupported; OnCommandExec may answer it by changing result.
  if (OnCommandExec) OnCommandExec(this, group, cmdId, options, in, out, result);
  return result;
}

HRESULT TCustomWebHost::Invoke(int dispId, std::uint16_t flags, const TWebVariant* arg,
                               TWebVariant* result) {
  // Answers the ambient download-control flags and the user mode for property gets that supply a
  // result.
  if ((flags & DISPATCH_PROPERTYGET) && result) {
    if (dispId == DISPID_AMBIENT_DLCONTROL) {
      *result = std::int64_t(downloadFlags_);
      return S_OK;
    }
    if (dispId == DISPID_AMBIENT_USERMODE) {
      // The negation of the stored value, as the ambient Boolean.
      *result = bool(~userMode_ != 0);
      return S_OK;
    }
  }
  // A Boolean put stores -1 for true and 0 for false; an integer is stored as given. Any other
  // variant is ignored but still returns S_OK.
  if ((flags & DISPATCH_PROPERTYPUT) && arg && dispId == DISPID_AMBIENT_USERMODE) {
    if (const bool* b = std::get_if<bool>(arg))
      userMode_ = *b ? -1 : 0;
    else if (const std::int64_t* i = std::get_if<std::int64_t>(arg))
      userMode_ = int(*i);
    return S_OK;
  }
  // Every other dispatch id is reported to OnInvoke and answered DISP_E_MEMBERNOTFOUND.
  if (OnInvoke) OnInvoke(this, dispId, flags);
  return DISP_E_MEMBERNOTFOUND;
}

// ---- script errors and dialogs ---------------------------------------------------------

HRESULT TCustomWebHost::HandleScriptError(const TScriptErrorInfo& in, TWebVariant& out) {
  // eaContinue sets out to true and eaCancel to false. eaAskUser leaves out empty and returns
  // S_FALSE so the caller shows the dialog. OnScriptError is told the action afterwards.
  HRESULT hr = S_OK;
  switch (scriptErrorAction_) {
  case TScriptErrorAction::eaContinue:
    out = true;
    break;
  case TScriptErrorAction::eaCancel:
    out = false;
    break;
  case TScriptErrorAction::eaAskUser:
    hr = S_FALSE;
    break;
  }
  if (OnScriptError) OnScriptError(this, in, scriptErrorAction_);
  return hr;
}

// The engine reports only the line, message and URL, so character and code are fixed at "0".
// S_FALSE (ask the user) shows the dialog; a false answer (cancel) stops the page; continue does
// nothing more.
void TCustomWebHost::PageScriptError(const web::WebScriptError& error) {
  lastScriptError_.Line = IntToStr(error.Line);
  lastScriptError_.Character = "0";
  lastScriptError_.Code = "0";
  lastScriptError_.Message = error.Message;
  lastScriptError_.Url = error.Url;
  TWebVariant out;
  const HRESULT hr = Exec(CGID_DocHostCommandHandler, kCmdShowScriptError, 0, {}, out);
  if (hr == S_FALSE) {
    ShowScriptErrorDialog(lastScriptError_);
  } else if (const bool* keepRunning = std::get_if<bool>(&out); keepRunning && !*keepRunning) {
    engine_->Stop();
  }
}

// Puts the message, line and URL into one alert; the URL is also used as the page URL.
web::WebDialogRequest TCustomWebHost::ScriptErrorRequest(const TScriptErrorInfo& error) {
  web::WebDialogRequest request;
  request.Kind = web::WebDialogKind::Alert;
  request.Message = error.Message + "\nLine: " + error.Line + "\nURL: " + error.Url;
  request.PageUrl = error.Url;
  return request;
}

void TCustomWebHost::ShowScriptErrorDialog(const TScriptErrorInfo& error) {
  // Modeless UI is disabled around the modal box and re-enabled after it returns.
  EnableModeless(false);
  web::ShowWebDialogBox(ScriptErrorRequest(error), "Script Error");
  EnableModeless(true);
}

// File choosers never go through ShowMessage. Alerts use type 0x30 and all other kinds 0x21.
// Accepted is true only when the handler sets result to 1. Fields other than Accepted keep their
// defaults, so a prompt answered here returns no text.
bool TCustomWebHost::AnsweredByShowMessage(const web::WebDialogRequest& request,
                                           web::WebDialogAnswer& answer) {
  if (request.Kind == web::WebDialogKind::ChooseFiles) return false;
  int result = 0;
  const std::uint32_t type = request.Kind == web::WebDialogKind::Alert ? 0x30u : 0x21u;
  if (ShowMessage(request.Message, request.PageTitle, type, result) != S_OK) return false;
  answer = web::WebDialogAnswer();
  answer.Accepted = result == 1;
  return true;
}

// Virtual so a subclass can present dialogs itself. The fallback box uses the page title as
// caption and is bracketed by EnableModeless.
web::WebDialogAnswer TCustomWebHost::PageDialog(const web::WebDialogRequest& request) {
  web::WebDialogAnswer answer;
  if (AnsweredByShowMessage(request, answer)) return answer;
  EnableModeless(false);
  web::WebDialogAnswer shown = web::ShowWebDialogBox(request, request.PageTitle);
  EnableModeless(true);
  return shown;
}

// ---- published properties ----------------------------------------------------------

void RegisterWebHostCoreProperties() {
  // The static flag makes registration happen once, however many controls are constructed.
  static bool done = false;
  if (done) return;
  done = true;
  auto names = [](const char* const* list, int n) {
    return std::vector<std::string>(list, list + n);
  };
  // The DownloadOptions default matches the set the constructor assigns. Drop handling defaults to
  // ddtMS, script errors to eaContinue, and both Boolean properties to false.
  RegisterProperties<TCustomWebHost>()
      .SetOf<TDownloadControlOption>(
          "DownloadOptions", "TDownloadControlOptions", &TCustomWebHost::DownloadOptions,
          &TCustomWebHost::SetDownloadOptions,
          names(kDownloadControlOptionNames, kDownloadControlOptionCount),
          {TDownloadControlOption::DownloadImages, TDownloadControlOption::DownloadVideos,
           TDownloadControlOption::DownloadBGSounds})
      .SetOf<TUserInterfaceOption>("UserInterfaceOptions", "TUserInterfaceOptions",
                                   &TCustomWebHost::UserInterfaceOptions,
                                   &TCustomWebHost::SetUserInterfaceOptions,
                                   names(kUserInterfaceOptionNames, kUserInterfaceOptionCount))
      .String("HelpFile", &TCustomWebHost::HelpFile, &TCustomWebHost::SetHelpFile)
      .String("OptionKeyPath", &TCustomWebHost::OptionKeyPath, &TCustomWebHost::SetOptionKeyPath)
      .Boolean("OverrideOptionKeyPath", &TCustomWebHost::OverrideOptionKeyPath,
               &TCustomWebHost::SetOverrideOptionKeyPath, false)
      .Enum<TDragDropHandlingType>(
          "DropHandlingType", "TDragDropHandlingType", &TCustomWebHost::DropHandlingType,
          &TCustomWebHost::SetDropHandlingType, {"ddtMS", "ddtMy", "ddtCustom", "ddtNo"},
          TDragDropHandlingType::ddtMS)
      .SetOf<TIEPopupMenu>("DisabledPopupMenus", "TIEPopupMenus",
                           &TCustomWebHost::DisabledPopupMenus,
                           &TCustomWebHost::SetDisabledPopupMenus, names(kPopupMenuNames, 11))
      .Boolean("FloatingHosting", &TCustomWebHost::FloatingHosting,
               &TCustomWebHost::SetFloatingHosting, false)
      .Enum<TScriptErrorAction>(
          "ScriptErrorAction", "TScriptErrorAction", &TCustomWebHost::ScriptErrorAction,
          &TCustomWebHost::SetScriptErrorAction, {"eaContinue", "eaCancel", "eaAskUser"},
          TScriptErrorAction::eaContinue);
}
