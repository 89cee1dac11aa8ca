// TGIS_LayerAbstract: the configuration file and the style sections.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gis/coords/GisProjections.h"
#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisIni.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisParamsQuery.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

// The file is reopened only when none is open or the trimmed path differs from the trimmed current
// one. A layer with its own file but no path still gets a named configuration, "_DUMMY". A
// non-empty path gets ".ini" appended, so "roads" opens "roads.ini".
void TGIS_LayerAbstract::SetConfigPath(const std::string& path) {
  const std::string trimmed = Trim(path);
  if (configFile_ && trimmed == Trim(configPath_)) return;
  configFile_.reset();
  configPath_ = trimmed;
  if (configPath_.empty() && (capabilities_ & GIS_CAPABILITY_OWN_FILE) != 0) configPath_ = "_DUMMY";
  configFile_ =
      std::make_unique<TGIS_Ini>(this, configPath_.empty() ? std::string() : configPath_ + ".ini");
}

// The current shape is cleared before the section is handed out, so the caller gets the section
// without any shape bound from an earlier use.
TGIS_ParamsSection& TGIS_LayerAbstract::GetParamsSection() {
  paramsSection_->SetCurrentShape(nullptr);
  return *paramsSection_;
}

void TGIS_LayerAbstract::SetParamsSection(const TGIS_ParamsSection& section) {
  paramsSection_->Assign(section);
}

// The datum's load warnings are checked only after SetProjection, since they are attached to the
// projection just set; with no projection they are dropped.
void TGIS_LayerAbstract::ReadCoordinateSystem(TGIS_Ini& ini) {
  GisEllipsoidList().LoadEllipsoid(ini);
  GisDatumList().LoadDatum(ini);
  SetProjection(GisProjectionList().LoadProjection(ini));
  // A datum scale read in another unit is corrected, not refused: the
  // layer's projection carries the warning.
  if (projection_ && !GisDatumList().LoadWarnings().empty())
    projection_->AddWarning(GisDatumList().LoadWarnings());
  ini.ReadUnits("Units", *units_);
}

// Every key falls back to the field's current value, so a key missing from this file leaves the
// field as it was. That is why LoadConfig can read the layer file and then the project over it.
void TGIS_LayerAbstract::ReadConfig(TGIS_Ini& ini) {
  caption_ = ini.ReadString("Caption", caption_);
  comments_ = ini.ReadString("Comments", comments_);
  active_ = ini.ReadBoolean("Active", active_);
  labelsOnTop_ = ini.ReadBoolean("LabelsOnTop", labelsOnTop_);
  hideFromLegend_ = ini.ReadBoolean("HideFromLegend", hideFromLegend_);
  useFileParams_ = ini.ReadBoolean("UseFileParams", useFileParams_);
  cachedPaint_ = ini.ReadBoolean("CachedPaint", cachedPaint_);
  incrementalPaint_ = ini.ReadBoolean("IncrementalPaint", incrementalPaint_);
  SetTransparency(ini.ReadInteger("Transparency", transparency_));
  SetAddition(ini.ReadInteger("Addition", addition_));
  dormantMode_ = ini.ReadDormantMode("DormantMode", dormantMode_);
  // A page the configuration names is the user's; without one the layer
  // keeps the page in effect, which names nothing the file does not. The
  // system page is the one configurations of earlier builds filled in for
  // every layer: it too names nothing, so only the file or another page
  // decides (text in UTF-8, the system page here, reads so anyway). 0
  // inherits: the page the file names stays.
  // A page this build cannot convert fails the read, naming the file.
  constexpr std::int32_t unset = std::numeric_limits<std::int32_t>::min();
  // INT32_MIN marks an absent key, so an explicit 0 can still be checked and told apart from no
  // key at all.
  const std::int32_t named = ini.ReadInteger("CodePage", unset);
  if (named != unset) GisCheckCodePage("CodePage", named, ini.Path());
  // OutCodePage defaults to the current page and is always checked, even when the file has no such
  // key.
  const std::int32_t out = ini.ReadInteger("OutCodePage", GetOutCodePage());
  GisCheckCodePage("OutCodePage", out, ini.Path());
  // For example, CodePage equal to the system page falls to the else branch. There codePage_ is
  // replaced by GetCodePage() only when it is 0 or negative, so the page already in effect stays.
  if (named != unset && named != 0 && named != GisSystemCodePage())
    SetCodePage(named);
  else if (codePage_ <= 0)
    codePage_ = GetCodePage();
  SetOutCodePage(out);
}

void TGIS_LayerAbstract::WriteConfig(TGIS_Ini& ini) {
  ini.WriteString("Caption", caption_);
  ini.WriteString("Comments", comments_);
  ini.WriteBoolean("Active", active_);
  ini.WriteBoolean("LabelsOnTop", labelsOnTop_);
  ini.WriteBoolean("HideFromLegend", hideFromLegend_);
  ini.WriteBoolean("CachedPaint", cachedPaint_);
  ini.WriteBoolean("IncrementalPaint", incrementalPaint_);
  ini.WriteInteger("Transparency", transparency_);
  ini.WriteInteger("Addition", addition_);
  ini.WriteDormantMode("DormantMode", dormantMode_);
  // Only a page the user named: a filled-in one written here would read
  // back as the user's and hide the file's own choice.
  if (codePageOrigin_ == TCodePageOrigin::User) ini.WriteInteger("CodePage", GetCodePage());
  ini.WriteInteger("OutCodePage", GetOutCodePage());
  ini.WriteUnits("Units", *units_);
  // The ellipsoid and datum are written only under a projection that has them. SaveProjection is
  // called even when projection_ is null.
  if (projection_) {
    if (projection_->Ellipsoid() != nullptr)
      GisEllipsoidList().SaveEllipsoid(ini, projection_->Ellipsoid()->Code);
    if (projection_->Datum() != nullptr) GisDatumList().SaveDatum(ini, projection_->Datum()->Code);
  }
  GisProjectionList().SaveProjection(ini, projection_.get());
}

// Order matters here: the layer's own file is read first and the viewer's project configuration
// second, so project values override file values. The list is cleared first so sections from both
// are loaded fresh.
void TGIS_LayerAbstract::LoadConfig() {
  if (!configFile_) return;
  paramsList_->Clear();
  configFile_->SetLayer(this);
  configFile_->SelectSection(0);
  ReadConfig(*configFile_);
  paramsList_->LoadFromIni(*configFile_);
  if (viewer_ != nullptr && viewer_->ProjectConfig() != nullptr) {
    TGIS_Ini& project = *viewer_->ProjectConfig();
    project.SetLayer(this);
    project.SelectSection(0);
    ReadConfig(project);
    paramsList_->LoadFromIni(project);
    viewer_->InvalidateExtent(viewer_->GetVisibleExtent(), true);
  }
}

// The file is reread from disk before parsing, so edits made outside the program are picked up.
void TGIS_LayerAbstract::ReloadConfig() {
  if (!configFile_) return;
  configFile_->Reload();
  LoadConfig();
}

// Only the project configuration is written. Sub-sections are erased first so sections from an
// earlier save that no longer exist are not left behind.
void TGIS_LayerAbstract::SaveConfig() {
  if (viewer_ == nullptr || viewer_->ProjectConfig() == nullptr) return;
  TGIS_Ini& project = *viewer_->ProjectConfig();
  project.SetLayer(this);
  project.EraseSubSections();
  project.SelectSection(0);
  WriteConfig(project);
  paramsList_->SaveToIni(project);
}

namespace {

// Only vector sections carry queries. Their query, render expression and every non-null chart
// query drop cached field lookups before the section is used again.
void ResetExpressionCaches(TGIS_ParamsSection& section) {
  auto* vector = dynamic_cast<TGIS_ParamsSectionVector*>(&section);
  if (vector == nullptr) return;
  if (vector->Query() != nullptr) vector->Query()->ResetFieldCache();
  TGIS_ParamsRender& render = vector->GetRender();
  if (render.Expression() != nullptr) render.Expression()->ResetFieldCache();
  for (const auto& chart : render.ChartQueries())
    if (chart) chart->ResetFieldCache();
}

} // namespace

void TGIS_LayerAbstract::SelectParamsSections(const std::string& style) {
  if (viewer_ == nullptr) return;
  activeSections_.clear();
  for (int i = 0; i < paramsList_->GetCount(); ++i) {
    TGIS_ParamsSection& section = paramsList_->GetItem(i);
    if (!SameText(section.Style(), style)) continue;
    // A section with MinScale 0 and MaxScale above 8.5e307 counts as having no scale limits, and
    // its zoom limits decide instead.
    if (section.MinScale() != 0 || section.MaxScale() <= 8.5e307) {
      const double scale = viewer_->GetScale();
      if (!(section.MinScale() <= scale && scale <= section.MaxScale())) continue;
    } else {
      const double zoom = viewer_->Zoom();
      const double twips = viewer_->GetZoomTwips();
      // A negative limit is compared by magnitude with Zoom(); a non-negative one with the zoom in
      // twips. For example, MinZoom -2 at zoom 1.5 skips the section, since 2 > 1.5.
      if (section.MinZoom() < 0) {
        if (std::fabs(section.MinZoom()) > zoom) continue;
      } else if (twips < section.MinZoom()) {
        continue;
      }
      if (section.MaxZoom() < 0) {
        if (std::fabs(section.MaxZoom()) < zoom) continue;
      } else if (twips > section.MaxZoom()) {
        continue;
      }
    }
    ResetExpressionCaches(section);
    activeSections_.push_back(&section);
  }
  // Current is reset to the list's first item.
  paramsList_->SetCurrent(0);
}

// An out-of-range index is ignored. A chosen section is moved to the end: active [A,B,C] with
// index 1 becomes [A,C,B]. Then its position in paramsList_ is found and made current, unless it
// already is.
void TGIS_LayerAbstract::UseParamsSection(int index) {
  if (index < 0 || index >= int(activeSections_.size())) return;
  TGIS_ParamsSection* section = activeSections_[size_t(index)];
  if (index > 0) {
    activeSections_.erase(activeSections_.begin() + index);
    activeSections_.push_back(section);
  }
  if (section == paramsSection_) return;
  for (int i = 0; i < paramsList_->GetCount(); ++i) {
    if (&paramsList_->GetItem(i) == section) {
      paramsList_->SetCurrent(i);
      return;
    }
  }
  SK_ASSERT(false, "Unexpected case", "GisViewer", __LINE__);
}
