/*
 * The browser control built on the engine host: construction creates its option objects and
 * registers its properties once, Loaded pushes the stored settings (script error action, user
 * agent, proxy, engine options) into the engine's process-wide settings, and every page dialog and
 * script error passes through PresentDialog. There the caption is built, the dialog may be
 * suppressed, and it is shown by the presenter when one is set, or else by the default dialog box.
 * The text size is a setting of the whole process, so the destructor puts it back.
 */
#include "browser/WebHost.h"

#include "platform/forms/Properties.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/web/WebDialogBoxes.h"
#include "platform/web/WebEngineEnvironment.h"
#include "platform/web/WebEngineHost.h"

#include <algorithm>
#include <cctype>

namespace {

// The cast through unsigned char keeps bytes above 127 valid arguments to toupper; only ASCII
// letters change.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// Only the first occurrence is replaced; without a match the string stays as it is.
void ReplaceFirst(std::string& s, const std::string& what, const std::string& with) {
  const size_t at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}

// Any kind other than the three listed maps to wdChooseFiles.
TWebDialogKind DialogKind(web::WebDialogKind kind) {
  switch (kind) {
  case web::WebDialogKind::Alert:
    return TWebDialogKind::wdAlert;
  case web::WebDialogKind::Confirm:
    return TWebDialogKind::wdConfirm;
  case web::WebDialogKind::Prompt:
    return TWebDialogKind::wdPrompt;
  default:
    return TWebDialogKind::wdChooseFiles;
  }
}

/// "host:port" into its parts; no port (or a bad one): 80.
web::WebProxy ParseProxyAddress(const std::string& address) {
  web::WebProxy proxy;
  proxy.Address = address;
  proxy.Port = 80;
  const size_t colon = address.rfind(':');
  // A ']' after the last colon means that colon sits inside a bracketed address such as "[::1]",
  // which then has no port and keeps 80.
  if (colon != std::string::npos && address.find(']', colon) == std::string::npos) {
    Integer port = 0;
    // "proxy:3128" gives Address "proxy" and Port 3128; "proxy:0", "proxy:70000" or "proxy:x" keep
    // the whole text as the address, with port 80.
    if (TryDecimalToInt(std::string_view(address).substr(colon + 1), port) && port > 0 &&
        port < 65536) {
      proxy.Address = address.substr(0, colon);
      proxy.Port = port;
    }
  }
  return proxy;
}

} // namespace

// "Microsoft Internet Explorer" with an empty new caption becomes "Web Browser"; a page title
// "Maps" holds no replacement, so it becomes "Web Browser:  Maps".
std::string ReplaceDialogCaption(const std::string& caption, const std::string& newCaption) {
  const std::string replacement = newCaption.empty() ? "Web Browser" : newCaption;
  std::string result = caption;
  ReplaceFirst(result, "Microsoft ", "");
  ReplaceFirst(result, "Internet Explorer", replacement);
  if (result.find(replacement) == std::string::npos) result = replacement + ":  " + result;
  return result;
}

TWebHost::TWebHost(TComponent* owner)
    : TCustomWebHost(owner), shortCuts_(std::make_unique<TShortCuts>(*this)),
      disableErrors_(std::make_unique<TDisableErrors>()),
      dialogBoxes_(std::make_unique<TDialogBoxes>()),
      printOptions_(std::make_unique<TPrintOptions>()),
      proxySettings_(std::make_unique<TProxySettings>()),
      visualEffects_(std::make_unique<TVisualEffects>()) {
  // Guarded by a static flag, so only the first construction registers.
  RegisterWebHostProperties();
  // The engine's window being closed is the control's WM_CLOSE.
  engine_->OnCloseRequested = [this] {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
  };
}

// 2 is the middle entry of ApplyTextSize's table, 16 pixels.
TWebHost::~TWebHost() {
  // The text size belongs to the whole process: it goes back even when this
  // browser has no document left (a failed load), or it would stay with
  // every other browser of the process.
  if (visualEffects_->TextSize() != 2) ApplyTextSize(2);
}

void TWebHost::SetHostCSS(const std::string& v) {
  hostCSS_ = v;
  UpdateEngineOptions();
}

// The inherited Loaded runs first. A proxy is set only when AutoLoadProxy is on and an address is
// stored; without a user name, Address "proxy" and Port 3128 go out as "proxy:3128", which
// ParseProxyAddress splits again.
void TWebHost::Loaded() {
  inherited::Loaded();
  enableMessageHandler_ = true;
  if (disableErrors_->ScriptErrorsSuppressed())
    SetScriptErrorAction(TScriptErrorAction::eaContinue);
  SetUserAgent(userAgent_);
  const TProxySettings& p = *proxySettings_;
  if (p.AutoLoadProxy() && !p.Address().empty()) {
    if (!p.UserName().empty()) {
      SetProxyWithLogin(userAgent_, p.Address(), p.Port(), p.UserName(), p.Password());
    } else {
      SetProxy(userAgent_, p.Address() + ":" + IntToStr(p.Port()));
    }
  }
  if (visualEffects_->DisableSounds()) SetNavigationSound(true);
  UpdateEngineOptions();
}

// The base's values win: the control's CSS and namespace fill in only the fields it leaves empty.
HRESULT TWebHost::GetHostInfo(TDocHostUIInfo& info) {
  const HRESULT hr = inherited::GetHostInfo(info);
  if (info.pchHostCss.empty() && !hostCSS_.empty()) info.pchHostCss = hostCSS_;
  if (info.pchHostNS.empty() && !hostNS_.empty()) info.pchHostNS = hostNS_;
  return hr;
}

void TWebHost::WndProc(TMessage& message) {
  inherited::WndProc(message);
  // The base handler runs first, so this result overrides what it set for Enter.
  if (enableMessageHandler_ && message.Msg == CN_KEYDOWN && message.WParam == VK_RETURN) {
    message.Result = 0; // the key goes on to the page
  } else if (message.Msg == WM_CLOSE) {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
  }
}

// ---- settings of this process ----------------------------------------------------------

void TWebHost::SetProxy(const std::string&, const std::string& address) {
  web::SetWebProxy(ParseProxyAddress(address));
}

void TWebHost::SetProxyWithLogin(const std::string&, const std::string& address, int,
                                 const std::string& user, const std::string& password) {
  web::WebProxy proxy = ParseProxyAddress(address);
  proxy.UserName = user;
  proxy.Password = password;
  web::SetWebProxy(proxy);
}

// The about text is appended unless the token equals it: token "X" with about "Y" gives "X Y",
// which is stored and sent to the engine.
void TWebHost::SetUserAgent(const std::string& token) {
  std::string text = token;
  if (text != about_) text += " " + about_;
  userAgent_ = text;
  web::SetWebUserAgentToken(text);
}

void TWebHost::SetNavigationSound(bool) {}

// Ignored while no document is loaded.
void TWebHost::SetTextSize(int size) {
  if (!Document()) return;
  ApplyTextSize(size);
}

void TWebHost::ApplyTextSize(int size) {
  static const int kPixels[] = {12, 14, 16, 18, 20};
  // The size is clamped to the table: 7 gives 20 pixels, -1 gives 12.
  web::SetWebDefaultFontSize(kPixels[std::clamp(size, 0, 4)]);
}

// ---- context menu --------------------------------------------------------------------

bool TWebHost::HasPopupFilter() {
  return bool(OnFilterPopupMenu) || !disabledItems_.Empty();
}

// kPopupMenuItemIds is indexed in the order of TIEPopupMenuItem; each disabled item removes the
// first matching id, if the menu holds one.
void TWebHost::FilterPopupMenu(int contextId, std::vector<int>& menuItems) {
  inherited::FilterPopupMenu(contextId, menuItems);
  for (int i = 0; i < kPopupMenuItemCount; ++i)
    if (disabledItems_.Contains(static_cast<TIEPopupMenuItem>(i))) {
      auto it = std::find(menuItems.begin(), menuItems.end(), kPopupMenuItemIds[i]);
      if (it != menuItems.end()) menuItems.erase(it);
    }
}

// ---- dialogs ---------------------------------------------------------------------------

bool TWebHost::PresentDialog(TWebDialogKind kind, const web::WebDialogRequest& request,
                             web::WebDialogAnswer& answer) {
  // The page title is used, or the URL when the title is empty; a script error always gets the
  // caption "Script Error".
  std::string caption = request.PageTitle.empty() ? request.PageUrl : request.PageTitle;
  if (kind == TWebDialogKind::wdScriptError) caption = "Script Error";
  if (dialogBoxes_->ReplaceCaption()) {
    // An empty new caption is stored back as "Web Browser", so later reads see it too.
    if (dialogBoxes_->NewCaption().empty()) dialogBoxes_->SetNewCaption("Web Browser");
    caption = ReplaceDialogCaption(caption, dialogBoxes_->NewCaption());
  }
  if (disableErrors_->ScriptErrorsSuppressed()) {
    // Suppression goes by the caption alone, without case: any caption containing "script" or
    // "error" is dropped before OnShowDialog fires.
    const std::string upper = Upper(caption);
    if (upper.find("SCRIPT") != std::string::npos || upper.find("ERROR") != std::string::npos)
      return false;
  }
  // OnShowDialog fires even when DisableAll then stops the dialog.
  if (OnShowDialog) OnShowDialog(this, kind, caption);
  if (dialogBoxes_->DisableAll()) return false;
  // Modeless windows are disabled only while the dialog is up and enabled again after it.
  EnableModeless(false);
  answer =
      presenter_ ? presenter_->Present(request, caption) : web::ShowWebDialogBox(request, caption);
  EnableModeless(true);
  return true;
}

web::WebDialogAnswer TWebHost::PageDialog(const web::WebDialogRequest& request) {
  web::WebDialogAnswer answer;
  if (AnsweredByShowMessage(request, answer)) return answer;
  // A dialog that was not shown answers with a default-constructed answer.
  if (!PresentDialog(DialogKind(request.Kind), request, answer)) answer = web::WebDialogAnswer();
  return answer;
}

void TWebHost::ShowScriptErrorDialog(const TScriptErrorInfo& error) {
  web::WebDialogAnswer answer;
  // The answer is not used; only the showing matters.
  PresentDialog(TWebDialogKind::wdScriptError, ScriptErrorRequest(error), answer);
}

// ---- the map window's stored definition -------------------------------------------------

void ApplyMapWindowWebDefinition(TWebHost& web) {
  // The stored settings are applied first; Loaded, called last, pushes them into the engine.
  TPrintOptions& print = *web.PrintOptions();
  TMargins& margins = *print.Margins();
  margins.SetLeft(19.05);
  margins.SetRight(19.05);
  margins.SetTop(19.05);
  margins.SetBottom(19.05);
  print.SetHeader("&w&bPage &p of &P");
  print.SetFooter("&u&b&d");
  print.SetOrientation(TPrintOrientationOption::poPortrait);
  web.SetUserAgentText(kWebHostProductText);
  web.Loaded();
}

// ---- properties --------------------------------------------------------------------------

void RegisterWebHostProperties() {
  static bool done = false;
  if (done) return;
  done = true;
  // The core and option properties are registered before the control's own list.
  RegisterWebHostCoreProperties();
  RegisterWebHostOptionProperties();
  RegisterProperties<TWebHost>()
      .String("About", &TWebHost::About, &TWebHost::SetAbout, kWebHostProductText)
      .String("UserAgent", &TWebHost::UserAgent, &TWebHost::SetUserAgentText, kWebHostProductText)
      .String("HostCSS", &TWebHost::HostCSS, &TWebHost::SetHostCSS)
      .String("HostNS", &TWebHost::HostNS, &TWebHost::SetHostNS)
      .Boolean("EnableMessageHandler", &TWebHost::EnableMessageHandler,
               &TWebHost::SetEnableMessageHandler, true)
      .SetOf<TIEPopupMenuItem>(
          "DisabledPopupMenuItems", "TIEPopupMenuItems", &TWebHost::DisabledPopupMenuItems,
          &TWebHost::SetDisabledPopupMenuItems,
          std::vector<std::string>(kPopupMenuItemNames, kPopupMenuItemNames + kPopupMenuItemCount))
      .Object("ShortCuts", "TShortCuts", &TWebHost::ShortCuts)
      .Object("DisableErrors", "TDisableErrors", &TWebHost::DisableErrors)
      .Object("DialogBoxes", "TDialogBoxes", &TWebHost::DialogBoxes)
      .Object("PrintOptions", "TPrintOptions", &TWebHost::PrintOptions)
      .Object("ProxySettings", "TProxySettings", &TWebHost::ProxySettings)
      .Object("VisualEffects", "TVisualEffects", &TWebHost::VisualEffects);
  RegisterComponentClass<TWebHost>();
}
