// TGIS_LayerAbstract: construction, properties, life cycle and EnsureOpen.
#include <cmath>

#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisIni.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"

// Both unit objects start in meters, and the params list is built over the address of
// paramsSection_ with a default vector section added.
TGIS_LayerAbstract::TGIS_LayerAbstract()
    : units_(std::make_unique<TGIS_Units>()), valueUnits_(std::make_unique<TGIS_Units>()),
      paramsList_(std::make_unique<TGIS_ParamsList>(&paramsSection_)) {
  units_->SetType(gisUnitsMeter);
  valueUnits_->SetType(gisUnitsMeter);
  paramsList_->AddDefault(std::make_unique<TGIS_ParamsSectionVector>());
}

// Clearing viewer_ before RemoveLayer means any method of this layer that checks viewer_ finds
// none while the viewer removes it.
TGIS_LayerAbstract::~TGIS_LayerAbstract() {
  if (viewer_ != nullptr) {
    TGIS_Viewer* v = viewer_;
    viewer_ = nullptr;
    v->RemoveLayer(this);
  }
}

void TGIS_LayerAbstract::SetName(const std::string& name) {
  // An unchanged name returns before the viewer is asked, so renaming a layer to its own name
  // never throws.
  if (name == name_) return;
  if (viewer_ != nullptr && viewer_->Get(name) != nullptr)
    throw EGIS_Exception(GIS_RS_ERR_LAYEREXIST, name, 0);
  name_ = name;
}

void TGIS_LayerAbstract::SetExtent(const TGIS_Extent& extent) {
  if (GisIsSameExtent(extent, extent_)) return;
  extent_ = extent;
  // The projected extent restarts as the raw extent; the viewer recalculates only while the extent
  // is unlocked.
  projectedExtent_ = extent;
  if (viewer_ != nullptr && !extentLocked_) viewer_->RecalcExtent();
}

void TGIS_LayerAbstract::SetTransparency(int v) {
  // Out-of-range values are clamped, not refused: 150 becomes 100 and -5 becomes 0.
  transparency_ = std::clamp(v, 0, 100);
}
void TGIS_LayerAbstract::SetAddition(int v) {
  addition_ = std::clamp(v, 0, 100);
}

int TGIS_LayerAbstract::GetCodePage() const {
  // Lookup order is the layer's own positive page, then the viewer's nonzero page, then the system
  // page; with codePage_ 0 and a viewer page of 1252 the result is 1252.
  if (codePage_ > 0) return codePage_;
  if (viewer_ != nullptr && viewer_->ViewerCodePage() != 0) return viewer_->ViewerCodePage();
  return GisSystemCodePage();
}

bool TGIS_LayerAbstract::IsCodePageNamed() const {
  if (codePage_ > 0 && codePageOrigin_ != TCodePageOrigin::None) return true;
  // A page filled in from the viewer's is the user's for the viewer.
  return viewer_ != nullptr && viewer_->ViewerCodePage() != 0 &&
         (codePage_ <= 0 || codePage_ == viewer_->ViewerCodePage());
}

void TGIS_LayerAbstract::SetCodePage(int v) {
  // A page no text can be converted from or to is refused, the page in
  // effect kept.
  GisCheckCodePage("CodePage", v);
  codePage_ = v;
  codePageOrigin_ = v > 0 ? TCodePageOrigin::User : TCodePageOrigin::None;
}

bool TGIS_LayerAbstract::SetFileCodePage(int v) {
  // A page the user named wins, so a file's page then returns false and changes nothing. A page of
  // 0 or less, or an unsupported one, also leaves the state as it was.
  if (codePageOrigin_ == TCodePageOrigin::User && codePage_ > 0) return false;
  if (v <= 0 || !IsCodePageSupported(v)) return false;
  codePage_ = v;
  codePageOrigin_ = TCodePageOrigin::File;
  return true;
}

int TGIS_LayerAbstract::GetOutCodePage() const {
  if (outCodePage_ > 0) return outCodePage_;
  if (viewer_ != nullptr && viewer_->OutCodePage() != 0) return viewer_->OutCodePage();
  return GisSystemCodePage();
}

void TGIS_LayerAbstract::SetOutCodePage(int cp) {
  // An unchanged page skips the check, and each accepted page recomputes outCharset_ from it.
  if (cp == outCodePage_) return;
  GisCheckCodePage("OutCodePage", cp);
  outCodePage_ = cp;
  outCharset_ = GisCodePageToCharset(cp);
}

void TGIS_LayerAbstract::SetProjection(const TGIS_ProjectionAbstract* projection) {
  projection_.reset();
  if (projection != nullptr) projection_ = projection->CreateCopy();
}

void TGIS_LayerAbstract::Open() {
  openTime_ = Now();
  // Opening stamps the time and reapplies the configuration path when configuration is in use.
  if (useConfig_) SetConfigPath(configPath_);
}

void TGIS_LayerAbstract::UnlockExtent() {
  // The viewer recalculates while extentLocked_ is still true; the flag is cleared afterwards.
  if (viewer_ != nullptr) viewer_->RecalcExtent();
  extentLocked_ = false;
}

void TGIS_LayerAbstract::SaveAll() {
  // The configuration is saved only when it has a path and has changed, and the data only when
  // modified_ is set.
  if (configFile_ && !configPath_.empty() && configFile_->Changed()) configFile_->Save();
  if (modified_) SaveData();
}

bool TGIS_LayerAbstract::IsModified() const {
  return modified_ || (configFile_ && !configPath_.empty() && configFile_->Changed());
}

void TGIS_LayerAbstract::Draw() {
  // A zero zoom skips drawing entirely, hooks included.
  if (viewer_ == nullptr || viewer_->Zoom() == 0) return;
  if (PaintHook)
    PaintHook(viewer_, this);
  else
    DrawDefault();
}

void TGIS_LayerAbstract::DrawLabels() {
  if (PaintLabelsHook)
    PaintLabelsHook(viewer_, this);
  else
    DrawLabelsDefault();
}

void TGIS_LayerAbstract::DrawCharts() {
  if (PaintChartsHook)
    PaintChartsHook(viewer_, this);
  else
    DrawChartsDefault();
}

bool TGIS_LayerAbstract::HourglassShake() {
  return viewer_ != nullptr ? viewer_->HourglassShake() : false;
}

void TGIS_LayerAbstract::GetDrawExtent(TGIS_Extent& extent) const {
  // Without a viewer the caller's extent is left untouched.
  if (viewer_ == nullptr) return;
  SK_ASSERT(viewer_->Zoom() > 0, "Zoom must be > 0", "GisViewer", __LINE__);
  extent = viewer_->ScreenToMapRect(viewer_->GetDrawingRect(true));
}

void TGIS_LayerAbstract::GetDrawExtentClipped(TGIS_Extent& extent) const {
  GetDrawExtent(extent);
  if (viewer_ == nullptr) return;
  // A full paint clips to the viewer's extent. Drawing into a cache or blend target inside a DC
  // replaces the extent with the visible extent.
  if (viewer_->FullPaint()) extent = GisExtentIntersection(extent, viewer_->Extent());
  const std::uint8_t t = viewer_->TargetKind();
  if (viewer_->OuterTargetKind() == gisTargetDC && (t == gisTargetCache || t == gisTargetBlend))
    extent = viewer_->GetVisibleExtent();
}

namespace {

bool IsBadCoordinate(double v) {
  // NaN, infinities and magnitudes above 1e100 all count as bad.
  return !std::isfinite(v) || std::fabs(v) > 1e100;
}

} // namespace

void TGIS_LayerAbstract::EnsureOpen() {
  if (opened_) return;
  // opened_ is set before any work, so a nested call returns at once.
  opened_ = true;

  const std::string abs = GisPathAbsolute(GetCurrentDir(), path_);
  std::string folder;
  // The resolved path is used only if the file exists. In that case path_ becomes absolute and the
  // current folder is switched to the file's folder for the rest of the call.
  if (!abs.empty() && FileExists(abs)) folder = ExtractFileDir(abs);

  // The current folder is the runtime's variable, never the process's.
  std::unique_ptr<TCurrentDirGuard> guard;
  if (!folder.empty() && DirectoryExists(folder)) {
    path_ = abs;
    guard = std::make_unique<TCurrentDirGuard>();
    SetCurrentDir(folder);
  }

  // An empty configuration path defaults to the layer's path.
  if (configPath_.empty()) configPath_ = path_;
  if (useConfig_) SetConfigPath(configPath_);
  // The coordinate system is read from the configuration's first section before LoadConfig, Open
  // and AfterOpen run, in that order.
  if (configFile_) {
    configFile_->SetLayer(this);
    configFile_->SelectSection(0);
    ReadCoordinateSystem(*configFile_);
  }
  LoadConfig();
  Open();
  AfterOpen();

  // A NaN corner always throws here. The NaN test is needed because comparisons with NaN are
  // false, so the inverted-extent test below would not catch it.
  if (!GisIsEmptyExtent(extent_) || std::isnan(extent_.XMin) || std::isnan(extent_.YMin) ||
      std::isnan(extent_.XMax) || std::isnan(extent_.YMax)) {
    if (IsBadCoordinate(extent_.XMin) || IsBadCoordinate(extent_.YMin) ||
        IsBadCoordinate(extent_.XMax) || IsBadCoordinate(extent_.YMax))
      throw EGIS_Exception(GIS_RS_ERR_LAYERBADEXTENT, name_, 0);
  }
  // An inverted extent, such as the initial {1,1,-1,-1}, left after opening makes the layer
  // compute its own.
  if (extent_.XMin > extent_.XMax || extent_.YMin > extent_.YMax) RecalcExtent();
  ApplyIndexSetting();
}
