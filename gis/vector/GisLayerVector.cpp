// TGIS_LayerVector: construction and destruction, settings, configuration
// keys, the extent, progress and busy phases.
#include "gis/vector/GisLayerVector.h"

#include "gis/core/GisIni.h"
#include "gis/core/GisParams.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Files.h"

TGIS_LayerVector::TGIS_LayerVector() = default;

// The R-tree is committed with true only when the layer holds no unsaved changes (IsModified
// false), then freed before the shape list.
TGIS_LayerVector::~TGIS_LayerVector() {
  if (rtree_ != nullptr) {
    try {
      rtree_->Commit(!IsModified());
    } catch (...) {
      // Destructors never throw: an index left inconsistent is rebuilt next time.
    }
    rtree_.reset();
  }
  // Shapes refer to the layer: the list goes before the rest, and the
  // viewer's editor lets go of what it edits or snaps to here.
  ReleaseEditedShape(nullptr);
  // The editor's snap layer is cleared so it keeps no pointer to this layer once it is destroyed.
  if (viewer_ != nullptr && viewer_->Editor() != nullptr && viewer_->Editor()->SnapLayer() == this)
    viewer_->Editor()->SetSnapLayer(nullptr);
  // current_ and pending_ hold raw pointers to shapes owned by shapes_, so they are emptied before
  // shapes_ frees those shapes.
  current_ = nullptr;
  pending_.clear();
  shapes_.clear();
}

void TGIS_LayerVector::SetDefaultShapeType(TGIS_ShapeType type) {
  // A type outside supportedShapes_ is ignored and the old default stays; supportedShapes_ is 0
  // until Open, so every call before Open is ignored.
  if (supportedShapes_ & GisShapeTypeBit(type)) defaultShapeType_ = type;
}

TGIS_ShapeType TGIS_LayerVector::GetDefaultShapeType() const {
  if (defaultShapeType_ != gisShapeTypeUnknown) return defaultShapeType_;
  // Without an explicit default, the first supported type in this order wins: a layer supporting
  // only arcs and polygons answers arc.
  for (TGIS_ShapeType t :
       {gisShapeTypePoint, gisShapeTypeMultiPoint, gisShapeTypeArc, gisShapeTypePolygon})
    if (supportedShapes_ & GisShapeTypeBit(t)) return t;
  return gisShapeTypeUnknown;
}

TGIS_ParamsSectionVector& TGIS_LayerVector::GetParamsSection() {
  // This assumes the root's section is always a TGIS_ParamsSectionVector; the static_cast does not
  // check it.
  return static_cast<TGIS_ParamsSectionVector&>(TGIS_LayerAbstract::GetParamsSection());
}

void TGIS_LayerVector::Open() {
  TGIS_LayerAbstract::Open();
  // What a reader makes is stored once it is read whole (MarkStored).
  revertCopies_.clear();
  // With storedLastUid_ at 0, IsStoredUnedited is false for every UID until MarkStored records the
  // stored state.
  storedLastUid_ = 0;
  hasStoredExtent_ = false;
  supportedShapes_ = GIS_ALL_SHAPE_TYPES;
  SetInfoText("Generic Vector Layer");
}

void TGIS_LayerVector::AfterOpen() {
  TGIS_LayerAbstract::AfterOpen();
  const std::string index = GetIndexPath();
  // An index file on disk turns indexing on whatever the viewer says; with no file and no viewer
  // the setting is left unchanged.
  if (!index.empty() && FileExists(index))
    SetIndexed(true);
  else if (viewer_ != nullptr)
    SetIndexed(viewer_->UseRTree());
}

void TGIS_LayerVector::ApplyIndexSetting() {
  if (viewer_ != nullptr) SetIndexed(viewer_->UseRTree());
}

void TGIS_LayerVector::ReadConfig(TGIS_Ini& ini) {
  TGIS_LayerAbstract::ReadConfig(ini);
  // Each key falls back to the current value, so a missing key keeps the setting.
  scope_ = ini.ReadString("Scope", scope_);
  scopeExtent_.XMin = ini.ReadFloat("ScopeExtent.XMin", scopeExtent_.XMin);
  scopeExtent_.XMax = ini.ReadFloat("ScopeExtent.XMax", scopeExtent_.XMax);
  scopeExtent_.YMin = ini.ReadFloat("ScopeExtent.YMin", scopeExtent_.YMin);
  scopeExtent_.YMax = ini.ReadFloat("ScopeExtent.YMax", scopeExtent_.YMax);
  joinPrimary_ = ini.ReadString("JoinPrimary", joinPrimary_);
  joinForeign_ = ini.ReadString("JoinForeign", joinForeign_);
}

void TGIS_LayerVector::WriteConfig(TGIS_Ini& ini) {
  TGIS_LayerAbstract::WriteConfig(ini);
  ini.WriteString("Scope", scope_);
  ini.WriteFloat("ScopeExtent.XMin", scopeExtent_.XMin);
  ini.WriteFloat("ScopeExtent.XMax", scopeExtent_.XMax);
  ini.WriteFloat("ScopeExtent.YMin", scopeExtent_.YMin);
  ini.WriteFloat("ScopeExtent.YMax", scopeExtent_.YMax);
  ini.WriteString("JoinPrimary", joinPrimary_);
  ini.WriteString("JoinForeign", joinForeign_);
}

bool TGIS_LayerVector::IsModified() const {
  return TGIS_LayerAbstract::IsModified() || modified_;
}

void TGIS_LayerVector::RecalcExtent() {
  LockExtent();
  // The guard unlocks the extent even when the scan throws, and swallows its own errors because it
  // runs in a destructor.
  struct TUnlock {
    TGIS_LayerVector* l;
    ~TUnlock() {
      try {
        l->UnlockExtent();
      } catch (...) {
      }
    }
  } unlock{this};
  // For a layer with no shapes left after deleted ones are skipped, e stays extent_, so the extent
  // is unchanged.
  TGIS_Extent e = extent_;
  MoveFirst(GisWholeWorldExtent(), "", true);
  bool first = true;
  while (!Eof()) {
    const TGIS_Extent s = GetCurrentShape()->GetExtentRaw();
    e = first ? s : GisExtentUnion(e, s);
    first = false;
    MoveNext();
  }
  SetExtent(e);
}

void TGIS_LayerVector::Build(const std::string& path, const TGIS_Extent& extent,
                             TGIS_ShapeType shapeType) {
  (void)shapeType;
  SetExtent(extent);
  SetPath(path);
}

bool TGIS_LayerVector::HoldsSelectedShape() const {
  for (const auto& s : shapes_)
    if (s->IsSelected()) return true;
  return false;
}

void TGIS_LayerVector::BusyShake(int pos, int end, bool& abort) {
  // Without a viewer, abort is never set and the pass runs to its end.
  if (viewer_ != nullptr) viewer_->BusyShake(this, pos, end, abort);
}
