/*
 * Wraps one Qt WebEngine view and its page behind the Qt-free WebEngineHost facade.
 * WebEngineHostImpl builds the widget, the page and the watchdog, connects the page's signals to
 * the owner's std::function hooks, and keeps the load state (loadState, hasDocument, lastError,
 * contentType) that the facade's getters read. Navigate goes through LoadUrl, which bumps
 * generation and records pendingUrl so that OnLoadingChanged can drop the end of a replaced load.
 * Each end it accepts updates that state, and ReportLoadEnd then fires the finish hooks. Script
 * calls are wrapped by the watchdog's Watch. Snapshots grab the view, bring it to opaque 32-bit
 * pixels at the view's size and pack its rows.
 */
#include "platform/web/WebEngineHost.h"

#include "platform/graphics/PixelPacking.h"
#include "platform/web/WebEngineEnvironment.h"
#include "platform/web/WebEngineQt.h"
#include "platform/web/WebWatchdog.h"

#include <QAuthenticator>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeDatabase>
#include <QNetworkProxy>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cstring>

namespace web {

namespace {

// Name under which ApplyOptions installs the style-sheet script, so that the next call can find
// and remove it before inserting the new one.
const char* const kHostStyleScript = "sk-host-style-sheet";

bool SameUrl(const QUrl& a, const QUrl& b) {
  const auto opts = QUrl::NormalizePathSegments | QUrl::StripTrailingSlash;
  return a.adjusted(opts) == b.adjusted(opts);
}

/// The engine actions behind the menu item ids.
struct MenuItemAction {
  int id;
  QWebEnginePage::WebAction action;
};
// The single mapping between menu ids and engine actions: ShowContextMenu finds the ids of the
// standard menu's actions here, and TriggerMenuItem finds the action of an id. An id not listed
// here is neither reported nor triggerable.
constexpr MenuItemAction kMenuItemActions[] = {
    {wmiBack, QWebEnginePage::Back},
    {wmiForward, QWebEnginePage::Forward},
    {wmiReload, QWebEnginePage::Reload},
    {wmiViewSource, QWebEnginePage::ViewSource},
    {wmiSelectAll, QWebEnginePage::SelectAll},
    {wmiPaste, QWebEnginePage::Paste},
    {wmiOpenLink, QWebEnginePage::OpenLinkInThisWindow},
    {wmiOpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewWindow},
    {wmiInspectElement, QWebEnginePage::InspectElement},
};

// An invalid or null variant (undefined, or a failed script) gives none. Maps and lists become
// compact JSON, a bool becomes "true" or "false", and anything else goes through
// QVariant::toString.
std::optional<std::string> VariantText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  switch (v.typeId()) {
  case QMetaType::QVariantMap:
  case QMetaType::QVariantList:
  case QMetaType::QStringList:
    return QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact).toStdString();
  case QMetaType::Bool:
    return std::string(v.toBool() ? "true" : "false");
  default:
    return v.toString().toStdString();
  }
}

/// The engine's picture as opaque 32-bit pixels at exactly width x height;
/// a null image when there is none.
QImage PreparedImage(QImage image, int width, int height) {
  // A zero or negative size gives a null image, which callers treat as "no snapshot".
  if (image.isNull() || width <= 0 || height <= 0) return {};
  // (Only when needed: setting it copies the engine's picture.)
  if (image.devicePixelRatio() != 1.0) image.setDevicePixelRatio(1.0);
  // The grab may differ from the widget's size; scaling ignores the aspect ratio so that the
  // result is exactly width x height.
  if (image.width() != width || image.height() != height)
    image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // 32-bit pixels are B, G, R, A in memory on little-endian machines; the
  // page is opaque, so dropping A gives the rows of a device-independent
  // bitmap (24-bit B, G, R) directly.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
      image.format() != QImage::Format_ARGB32_Premultiplied)
    image.convertTo(QImage::Format_RGB32);
  // If the size still differs (for example, a failed scale or conversion), no image is returned,
  // so callers never get rows of the wrong length.
  if (image.width() != width || image.height() != height) return {};
  return image;
}

/// Packs the first height rows, width pixels each, into the rows row(y) gives.
void PackRows(const QImage& image, int width, int height,
              const std::function<uint8_t*(int y)>& row) {
  // Every destination row gets the first width pixels (4 bytes each) of source row y. width and
  // height must not exceed the image's, which SnapshotInto and SnapshotSampled ensure with
  // std::min.
  for (int y = 0; y < height; ++y)
    PackRow32(image.constScanLine(y), row(y), width);
}

/// The view's picture at the view's size (a null image when the engine
/// gives none).
QImage ViewImage(const WebEngineHostImpl& impl) {
  // Grabs at the widget's current size, so the picture is always as large as the view, whatever
  // size a caller asks for.
  return PreparedImage(impl.widget->View()->grab().toImage(), impl.widget->width(),
                       impl.widget->height());
}

} // namespace

// Reads B at +0, G at +1 and R at +2 of pixel x in row y. For example, bytes 0x10, 0x20, 0x30 give
// 0x302010. x and y must lie within Width and Height; they are not checked.
uint32_t WebSnapshot::Rgb(int x, int y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * 3;
  return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// ---------------------------------------------------------------------------
// WebEngineHostImpl

WebEngineHostImpl::WebEngineHostImpl(WebEngineHost& ownerHost) : owner(ownerHost) {
  // The widget comes first because CreatePage needs its view.
  widget = new WebHostWidget(*this);
  QWebEngineView* view = widget->View();
  // CustomContextMenu routes right-clicks to ShowContextMenu instead of the view's built-in menu,
  // so that the OnContextMenu hook can see and trim the items before anything is shown.
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(view, &QWidget::customContextMenuRequested, view,
                   [this](const QPoint& pos) { ShowContextMenu(pos); });
  CreatePage();
  // The watchdog is made after the first page, which is why the renderProcessTerminated and
  // urlChanged handlers test it for null. OnLoadingChanged and the script calls use it directly.
  watchdog = std::make_unique<WebWatchdog>(*this);
}

void WebEngineHostImpl::CreatePage() {
  QWebEngineView* view = widget->View();
  // The old page is deleted only after the view holds the new one. Every connection below uses the
  // page as its context, so the connections go with the page.
  WebEnginePage* old = page;
  page = new WebEnginePage(WebProfile(), view, *this);
  view->setPage(page);
  if (old) {
    // The new page starts empty.
    delete old;
    hasDocument = false;
    loadState = WebLoadState::None;
  }
  QObject::connect(page, &QWebEnginePage::loadingChanged, page,
                   [this](const QWebEngineLoadingInfo& info) { OnLoadingChanged(info); });
  QObject::connect(page, &QWebEnginePage::loadProgress, page, [this](int percent) {
    if (owner.OnLoadProgress) owner.OnLoadProgress(percent);
  });
  QObject::connect(page, &QWebEnginePage::titleChanged, page, [this](const QString& title) {
    if (owner.OnTitleChanged) owner.OnTitleChanged(title.toStdString());
  });
  // hasDocument is cleared whoever ended the process. RenderProcessEnded returns true for an end
  // the watchdog caused, and then the owner hears nothing.
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                   [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                     hasDocument = false;
                     // The watchdog loads the page again after an end of its own.
                     const bool byWatchdog = watchdog && watchdog->RenderProcessEnded();
                     if (!byWatchdog && owner.OnRenderProcessTerminated)
                       owner.OnRenderProcessTerminated();
                   });
  QObject::connect(page, &QWebEnginePage::urlChanged, page, [this](const QUrl&) {
    if (watchdog) watchdog->DocumentChanged();
  });
  QObject::connect(page, &QWebEnginePage::selectionChanged, page, [this] {
    if (owner.OnSelectionChanged) owner.OnSelectionChanged();
  });
  QObject::connect(page, &QWebEnginePage::geometryChangeRequested, page, [this](const QRect& r) {
    if (owner.OnGeometryChangeRequested)
      owner.OnGeometryChangeRequested(r.x(), r.y(), r.width(), r.height());
  });
  // The engine is never given a page for the request. At most the URL goes to the desktop's
  // default program, and only when the hook returns true.
  QObject::connect(page, &QWebEnginePage::newWindowRequested, page,
                   [this](QWebEngineNewWindowRequest& request) {
                     // Not opening the request refuses it.
                     const QUrl url = request.requestedUrl();
                     if (owner.OnNewWindow &&
                         owner.OnNewWindow(url.toString().toStdString(), request.isUserInitiated()))
                       QDesktopServices::openUrl(url);
                   });
  // Authentication is cancelled by leaving the authenticator empty; the
  // proxy's comes from the process's proxy settings.
  QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                   [](const QUrl&, QAuthenticator* auth, const QString&) {
                     // The credentials are read on each request, so proxy settings changed after
                     // the page was made still apply.
                     const WebProxy proxy = CurrentWebProxy();
                     if (proxy.UserName.empty()) return;
                     auth->setUser(QString::fromStdString(proxy.UserName));
                     auth->setPassword(QString::fromStdString(proxy.Password));
                   });
  // Every certificate error is rejected; no hook is asked.
  QObject::connect(page, &QWebEnginePage::certificateError, page,
                   [](QWebEngineCertificateError error) { error.rejectCertificate(); });
  QObject::connect(page->profile(), &QWebEngineProfile::downloadRequested, page,
                   [this](QWebEngineDownloadRequest* download) {
                     // downloadRequested belongs to the profile that all pages on it share, so a
                     // request for another page is left to that page's own handler.
                     if (download->page() != page) return;
                     std::string path;
                     if (owner.OnDownload)
                       path = owner.OnDownload(download->url().toString().toStdString(),
                                               download->suggestedFileName().toStdString());
                     // An unset hook and an empty answer both cancel.
                     if (path.empty()) {
                       download->cancel();
                       return;
                     }
                     // The request takes the folder and the file name separately. QFileInfo makes
                     // a relative path absolute against the current directory.
                     const QFileInfo info(QString::fromStdString(path));
                     download->setDownloadDirectory(info.absolutePath());
                     download->setDownloadFileName(info.fileName());
                     download->accept();
                   });
  // Settings and scripts belong to the page, so every new page (for example, one made for a new
  // profile) gets the current options again.
  ApplyOptions();
}

WebEngineHostImpl::~WebEngineHostImpl() {
  // A menu still referred to by lastMenu goes with the host.
  if (lastMenu) delete lastMenu.data();
  // The page goes before the view that parents it, as the engine asks.
  if (widget) {
    // Detaching the page first leaves the view without a page while the page is deleted.
    widget->View()->setPage(nullptr);
    delete page;
    delete widget.data();
  }
  // A page that goes answers its waiting script calls (with nothing): the
  // watchdog that watches them goes after it.
  watchdog.reset();
}

// Can run any number of times: the style script is removed by name before one is inserted, so
// repeated SetOptions calls never stack copies.
void WebEngineHostImpl::ApplyOptions() {
  QWebEngineSettings* s = page->settings();
  s->setAttribute(QWebEngineSettings::AutoLoadImages, options.AutoLoadImages);
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, options.JavascriptEnabled);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, options.PluginsEnabled);
  s->setAttribute(QWebEngineSettings::ShowScrollBars, options.ShowScrollBars);
  // A size of 0 or less resets to the default rather than setting a size.
  if (options.DefaultFontSize > 0)
    s->setFontSize(QWebEngineSettings::DefaultFontSize, options.DefaultFontSize);
  else
    s->resetFontSize(QWebEngineSettings::DefaultFontSize);

  QWebEngineScriptCollection& scripts = page->scripts();
  InstallWindowBridge(scripts);
  for (const QWebEngineScript& old : scripts.find(kHostStyleScript))
    scripts.remove(old);
  if (!options.UserStyleSheet.empty()) {
    // A one-element JSON array gives a correctly quoted JavaScript string for any text, including
    // quotes, backslashes and line breaks. The script reads element [0]. For example,
    // a{content:"x"} becomes ["a{content:\"x\"}"].
    const QByteArray css = QJsonDocument(QJsonArray{QString::fromStdString(options.UserStyleSheet)})
                               .toJson(QJsonDocument::Compact);
    QWebEngineScript script;
    script.setName(kHostStyleScript);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    // Only the top document gets the style, from a script run apart from the page's own scripts.
    // The style element it adds is part of the shared document.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(
        QStringLiteral("(function(){var s=document.createElement('style');"
                       "s.textContent=%1[0];"
                       "(document.head||document.documentElement).appendChild(s);})();")
            .arg(QString::fromUtf8(css)));
    scripts.insert(script);
  }
  // Engine and Host both accept drops on the view; only None refuses them.
  if (widget) widget->View()->setAcceptDrops(options.DropHandling != WebDropHandling::None);
}

void WebEngineHostImpl::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
  // At a load start, contentTypeSerial is bumped so that any answer to an older
  // document.contentType query is discarded. OnUnload fires only if a document was shown.
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    watchdog->LoadStarted();
    ++contentTypeSerial;
    if (hasDocument && owner.OnUnload) owner.OnUnload();
    loadState = WebLoadState::Loading;
    if (owner.OnLoadStarted) owner.OnLoadStarted();
    return;
  }
  // A load that ends while a newer navigation is pending was replaced by it.
  if (navigationPending && !SameUrl(info.url(), pendingUrl) &&
      !SameUrl(page->requestedUrl(), pendingUrl))
    return;
  // The load of a render process the watchdog ended: the page loads again.
  if (watchdog->SwallowLoadEnd()) return;
  // From here on the end counts: the pending navigation is over and the watchdog stops timing the
  // load.
  navigationPending = false;
  watchdog->LoadEnded();
  bool ok = false;
  switch (info.status()) {
  case QWebEngineLoadingInfo::LoadSucceededStatus:
    ok = true;
    loadState = WebLoadState::Succeeded;
    hasDocument = true;
    lastError.clear();
    // The content type is learned only for a successful load. A failed or stopped load leaves
    // contentType as it was, but DocumentContentType hides it when there is no document.
    LearnContentType(info.url());
    break;
  case QWebEngineLoadingInfo::LoadFailedStatus:
    loadState = WebLoadState::Failed;
    hasDocument = false;
    lastError = info.errorString().toStdString();
    break;
  default: // stopped: whatever was shown stays
    loadState = WebLoadState::Stopped;
    lastError = info.errorString().toStdString();
    break;
  }
  ReportLoadEnd(ok);
}

void WebEngineHostImpl::LearnContentType(const QUrl& url) {
  // A local file is known at once: a folder is shown as the engine's
  // listing page, which is no document of the site's; a file by its name
  // and content. The document's own answer follows for every other URL.
  contentType.clear();
  folderListing = false;
  if (url.isLocalFile()) {
    const QFileInfo file(url.toLocalFile());
    if (file.isDir()) {
      folderListing = true;
      contentType = "inode/directory";
      return;
    }
    if (file.isFile()) contentType = QMimeDatabase().mimeTypeForFile(file).name().toStdString();
  }
  // The captured serial must still be current when the answer arrives. For example, if the query
  // is asked as 7 and a new load makes the serial 8, the late answer is ignored. An empty or
  // invalid answer keeps the guess made from the local file.
  const uint64_t asked = ++contentTypeSerial;
  page->runJavaScript(QStringLiteral("document.contentType"), QWebEngineScript::ApplicationWorld,
                      watchdog->Watch([this, asked](const QVariant& v) {
                        if (asked == contentTypeSerial && v.isValid() && !v.toString().isEmpty())
                          contentType = v.toString().toStdString();
                      }));
}

void WebEngineHostImpl::ReportLoadEnd(bool ok) {
  // If a handler navigates, LoadUrl bumps generation and the remaining completions stop. For
  // example, a navigation in the second OnDownloadComplete leaves the third unfired.
  const uint64_t gen = generation;
  if (owner.OnLoadFinished) owner.OnLoadFinished(ok);
  for (int i = 0; i < kDownloadCompletesPerLoad && gen == generation; ++i)
    if (owner.OnDownloadComplete) owner.OnDownloadComplete();
}

void WebEngineHostImpl::LoadUrl(const QUrl& url) {
  // generation counts the host's navigations. pendingUrl lets OnLoadingChanged tell this load's
  // end from the end of the load it replaces.
  ++generation;
  navigationPending = true;
  pendingUrl = url;
  page->load(url);
}

// duringLoad reports the failure like any load end, completions included, before OnPageGivenUp.
void WebEngineHostImpl::GiveUpLoad(bool duringLoad) {
  hasDocument = false;
  navigationPending = false;
  loadState = WebLoadState::Failed;
  lastError = kPageDidNotRespond;
  const uint64_t gen = generation;
  if (duringLoad) ReportLoadEnd(false);
  // The owner is told that the page is gone for good (it would see an
  // empty view otherwise), unless it navigated on already.
  if (gen == generation && owner.OnPageGivenUp) owner.OnPageGivenUp();
}

void WebEngineHostImpl::ShowContextMenu(const QPoint& pos) {
  QWebEngineView* view = widget->View();
  WebContextMenuRequest request;
  if (const QWebEngineContextMenuRequest* data = view->lastContextMenuRequest()) {
    // The first match wins: an image, then editable content, then a selection, then a link. A link
    // with selected text therefore reports 4; anything else stays 0.
    if (data->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage)
      request.ContextId = 1;
    else if (data->isContentEditable())
      request.ContextId = 2;
    else if (!data->selectedText().isEmpty())
      request.ContextId = 4;
    else if (data->linkUrl().isValid())
      request.ContextId = 5;
  }
  const QPoint global = view->mapToGlobal(pos);
  request.ScreenX = global.x();
  request.ScreenY = global.y();

  // The standard menu is built before the hook is asked, so ItemIds lists only items that really
  // appear.
  QMenu* menu = view->createStandardContextMenu();
  // Gives 0 for actions missing from kMenuItemActions (such as separators), which always stay in
  // the menu.
  auto idOf = [&](QAction* action) {
    for (const MenuItemAction& m : kMenuItemActions)
      if (view->pageAction(m.action) == action) return m.id;
    return 0;
  };
  for (QAction* action : menu->actions())
    if (int id = idOf(action)) request.ItemIds.push_back(id);
  // A refused menu is deleted unshown, and lastMenuItems keeps the ids of the previous menu.
  if (owner.OnContextMenu && !owner.OnContextMenu(request)) {
    delete menu;
    return;
  }
  lastMenuItems.clear();
  for (QAction* action : menu->actions()) {
    const int id = idOf(action);
    if (id == 0) continue;
    // Ids the hook erased are removed from the menu. The kept ids are recorded in menu order, and
    // ids the hook added that are not in the menu do nothing.
    if (std::find(request.ItemIds.begin(), request.ItemIds.end(), id) == request.ItemIds.end())
      menu->removeAction(action);
    else
      lastMenuItems.push_back(id);
  }
  // The previous menu goes if it is still referred to. The new one deletes itself when it closes.
  if (lastMenu) delete lastMenu.data();
  lastMenu = menu;
  menu->setAttribute(Qt::WA_DeleteOnClose, true);
  menu->popup(global);
}

bool WebEngineHostImpl::KeyPress(int key, Qt::KeyboardModifiers modifiers) {
  // The hook sees every key first, and true means handled.
  if (owner.OnKeyDown &&
      owner.OnKeyDown(key, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier,
                      modifiers & Qt::AltModifier))
    return true;
  // F5 reloads when pressed alone or with Shift; Ctrl or Alt leave it to the caller.
  if (key == Qt::Key_F5 && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
    page->triggerAction(QWebEnginePage::Reload);
    return true;
  }
  return false;
}

bool WebEngineHostImpl::Refresh() {
  // True means the reload goes ahead: no hook is set, or the hook returned false. This inverts the
  // hook's "true cancels".
  return !(owner.OnRefresh && owner.OnRefresh());
}

WebDialogRequest WebEngineHostImpl::DialogRequest(WebDialogKind kind,
                                                  const QString& message) const {
  // DefaultText and MultipleFiles keep their defaults for the caller to fill.
  WebDialogRequest r;
  r.Kind = kind;
  r.Message = message.toStdString();
  r.PageTitle = page->title().toStdString();
  r.PageUrl = page->url().toString().toStdString();
  return r;
}

QWidget* HostWidget(WebEngineHost& host) {
  return host.Impl().widget;
}
QWebEngineView* HostView(WebEngineHost& host) {
  return host.Impl().widget->View();
}

void AttachTo(WebEngineHost& host, QWidget* parent) {
  QWidget* w = host.Impl().widget;
  // Qt hides a widget when its parent changes, so the visibility is read first and restored
  // afterwards.
  const bool visible = !w->isHidden();
  w->setParent(parent);
  if (visible) w->show();
}

int VirtualKeyOfEngineKey(int key) {
  // Qt codes for upper-case letters, digits and space equal their character codes and are returned
  // as they are. Lower-case letters give 0.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ' ') return key;
  // F1 to F12 are consecutive in both schemes. For example, Key_F3 gives 0x70 + 2 = 0x72.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return 0x0D;
  case Qt::Key_Escape:
    return 0x1B;
  case Qt::Key_Tab:
    return 0x09;
  case Qt::Key_Backspace:
    return 0x08;
  default:
    return 0;
  }
}

QWidget* CreateContainer(WebEngineHost& host, QWidget* parent) {
  auto* container = new QWidget(parent);
  AttachTo(host, container);
  return container;
}

// ---------------------------------------------------------------------------
// WebEngineHost

WebEngineHost::WebEngineHost() : impl_(std::make_unique<WebEngineHostImpl>(*this)) {}
WebEngineHost::~WebEngineHost() = default;

void WebEngineHost::ClearEvents() {
  OnLoadStarted = nullptr;
  OnLoadProgress = nullptr;
  OnLoadFinished = nullptr;
  OnDownloadComplete = nullptr;
  OnUnload = nullptr;
  OnRenderProcessTerminated = nullptr;
  OnPageGivenUp = nullptr;
  OnTitleChanged = nullptr;
  OnScriptError = nullptr;
  OnConsoleMessage = nullptr;
  OnDialog = nullptr;
  OnContextMenu = nullptr;
  OnKeyDown = nullptr;
  OnRefresh = nullptr;
  OnNewWindow = nullptr;
  OnDownload = nullptr;
  OnGeometryChangeRequested = nullptr;
  OnWindowRequest = nullptr;
  OnDrag = nullptr;
  OnCloseRequested = nullptr;
  OnFocusChanged = nullptr;
  OnWindowActivationChanged = nullptr;
  OnSelectionChanged = nullptr;
}

void WebEngineHost::SetBounds(int left, int top, int width, int height) {
  // Negative sizes are clamped to 0.
  impl_->widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}
int WebEngineHost::Left() const {
  return impl_->widget->x();
}
int WebEngineHost::Top() const {
  return impl_->widget->y();
}
int WebEngineHost::Width() const {
  return impl_->widget->width();
}
int WebEngineHost::Height() const {
  return impl_->widget->height();
}
void WebEngineHost::SetVisible(bool visible) {
  impl_->widget->setVisible(visible);
}
bool WebEngineHost::Visible() const {
  return impl_->widget->isVisible();
}

std::string WebEngineHost::UrlFromText(const std::string& text) {
  // "://" anywhere, or "about:" only at the start (rfind from 0), marks a URL.
  if (text.find("://") != std::string::npos || text.rfind("about:", 0) == 0) return text;
  QString path = QString::fromStdString(text);
  // Backslashes become slashes before the path is made absolute against the current directory.
  // FullyEncoded percent-encodes the result, so "my page.html" ends in "my%20page.html".
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

void WebEngineHost::Navigate(const std::string& urlOrPath) {
  // A proxy change made a new profile: this view moves to it now.
  if (impl_->page->profile() != WebProfile()) impl_->CreatePage();
  const QUrl url = QUrl::fromUserInput(QString::fromStdString(UrlFromText(urlOrPath)));
  // The watchdog hears of the navigation before the load starts, so that its counts start afresh
  // for it.
  impl_->watchdog->NavigationRequested();
  impl_->LoadUrl(url);
}

void WebEngineHost::Stop() {
  impl_->page->triggerAction(QWebEnginePage::Stop);
}
void WebEngineHost::Reload() {
  impl_->page->triggerAction(QWebEnginePage::Reload);
}
WebLoadState WebEngineHost::LoadState() const {
  return impl_->loadState;
}
bool WebEngineHost::HasDocument() const {
  return impl_->hasDocument;
}
std::string WebEngineHost::Url() const {
  return impl_->page->url().toString().toStdString();
}
std::string WebEngineHost::Title() const {
  return impl_->page->title().toStdString();
}
std::string WebEngineHost::DocumentContentType() const {
  return impl_->hasDocument ? impl_->contentType : std::string();
}

bool WebEngineHost::HasHtmlDocument() const {
  // A folder listing is never HTML, and an unknown (empty) type counts as HTML.
  if (!impl_->hasDocument || impl_->folderListing) return false;
  const std::string& type = impl_->contentType;
  return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

std::string WebEngineHost::LastError() const {
  return impl_->lastError;
}
double WebEngineHost::ZoomFactor() const {
  return impl_->page->zoomFactor();
}

void WebEngineHost::RunScript(const std::string& script) {
  // Watch(nullptr) discards the result while the watchdog still counts the call as waiting for an
  // answer.
  impl_->page->runJavaScript(QString::fromStdString(script), impl_->watchdog->Watch(nullptr));
}

void WebEngineHost::EvaluateScript(const std::string& script,
                                   std::function<void(std::optional<std::string>)> done) {
  impl_->page->runJavaScript(QString::fromStdString(script),
                             impl_->watchdog->Watch([done = std::move(done)](const QVariant& v) {
                               if (done) done(VariantText(v));
                             }));
}

std::optional<std::string> WebEngineHost::EvaluateScriptAndWait(const std::string& script,
                                                                int timeoutMs) {
  struct Shared {
    bool finished = false;
    std::optional<std::string> result;
    QEventLoop loop;
  };
  // The state is shared because the callback may outlive this call. After a timeout, a late answer
  // still writes into Shared, which the callback's copy keeps alive.
  auto shared = std::make_shared<Shared>();
  EvaluateScript(script, [shared](std::optional<std::string> r) {
    shared->finished = true;
    shared->result = std::move(r);
    shared->loop.quit();
  });
  // If the answer came during EvaluateScript, exec is skipped: a quit before exec would not end a
  // later exec. A timeout leaves result empty.
  if (!shared->finished) {
    QTimer::singleShot(timeoutMs, &shared->loop, &QEventLoop::quit);
    shared->loop.exec();
  }
  return shared->result;
}

std::optional<WebSnapshot> WebEngineHost::GrabView() const {
  const int width = impl_->widget->width(), height = impl_->widget->height();
  const QImage image = PreparedImage(impl_->widget->View()->grab().toImage(), width, height);
  if (image.isNull()) return std::nullopt;
  WebSnapshot shot;
  shot.Width = width;
  shot.Height = height;
  // Rows are padded to a multiple of four bytes. For example, width 5 gives 15 bytes, and (15 + 3)
  // & ~3 = 16.
  shot.BytesPerLine = ((width * 3) + 3) & ~3;
  shot.Pixels.resize(static_cast<size_t>(shot.BytesPerLine) * height);
  PackRows(image, width, height,
           [&](int y) { return shot.Pixels.data() + size_t(y) * shot.BytesPerLine; });
  return shot;
}

bool WebEngineHost::SnapshotInto(int width, int height,
                                 const std::function<uint8_t*(int y)>& row) const {
  if (!SnapshotPossible()) return false;
  const QImage image = ViewImage(*impl_);
  if (image.isNull()) return false;
  // The caller's size is clamped to the picture, so rows and columns beyond it are left unwritten.
  PackRows(image, std::min(width, image.width()), std::min(height, image.height()), row);
  return true;
}

bool WebEngineHost::SnapshotSampled(int width, int height, const TPixelTables& tables,
                                    const std::function<uint8_t*(int y)>& row) const {
  if (!SnapshotPossible()) return false;
  const QImage image = ViewImage(*impl_);
  if (image.isNull()) return false;
  // Of a view larger than width x height only that much is the picture; of
  // a smaller one, the rest of it is white.
  const TPixelSource view{std::min(width, image.width()), std::min(height, image.height()), 4,
                          [&](int y) { return image.constScanLine(y); }};
  SamplePixels(view, tables, row);
  return true;
}

bool WebEngineHost::SnapshotPossible() const {
  // Without a document, or before the watchdog reports a frame, there is nothing current to grab.
  if (!impl_->hasDocument || !impl_->watchdog->FrameReady()) return false;
  // A view that is not shown is not drawn by the engine: what it holds is a
  // stale frame (or nothing but the background).
  const QWidget* view = impl_->widget->View();
  return view->isVisible() && !view->window()->isMinimized();
}

std::optional<WebSnapshot> WebEngineHost::Snapshot() const {
  if (!SnapshotPossible()) return std::nullopt;
  return GrabView();
}

void WebEngineHost::SetOptions(const WebEngineOptions& options) {
  // The options apply to the current page now, and CreatePage applies them again to any later
  // page.
  impl_->options = options;
  impl_->ApplyOptions();
}
const WebEngineOptions& WebEngineHost::Options() const {
  return impl_->options;
}

bool WebEngineHost::TriggerMenuItem(int itemId) {
  // The action is triggered whether or not the last menu showed that item.
  for (const MenuItemAction& m : kMenuItemActions)
    if (m.id == itemId) {
      impl_->page->triggerAction(m.action);
      return true;
    }
  return false;
}

std::vector<int> WebEngineHost::LastShownMenuItems() const {
  return impl_->lastMenuItems;
}
int64_t WebEngineHost::RenderProcessId() const {
  return impl_->page->renderProcessPid();
}

void WebEngineHost::SetWatchdogLimits(const WebWatchdogLimits& limits) {
  impl_->watchdog->SetLimits(limits);
}
const WebWatchdogLimits& WebEngineHost::WatchdogLimits() const {
  return impl_->watchdog->Limits();
}
int WebEngineHost::WatchdogRecoveries() const {
  return impl_->watchdog->Recoveries();
}
bool WebEngineHost::ScriptAnswerPending() const {
  return impl_->watchdog->AnswerPending();
}

} // namespace web
