// TGIS_SourcePass, GisIsSameLayerFile, GisBuildByImport and GisSaveByImport;
// the shape-type words of the writers' refusals.
#include "gis/formats/GisFormatsWriter.h"

#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFileSet.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"

TGIS_SourcePass::TGIS_SourcePass(TGIS_LayerVector& source, std::int32_t end)
    : source_(source), viewer_(source.Viewer()), end_(end) {
  // The viewer is taken from the source once and kept, so the destructor releases the same viewer
  // this constructor prepared.
  if (viewer_ != nullptr) viewer_->BusyPrepare(&source_);
}

TGIS_SourcePass::~TGIS_SourcePass() {
  // This runs first so that a Walk left early, by a user stop or an exception, still gets the
  // source's scope back. It does nothing when no scope was set aside.
  RestoreScope();
  if (viewer_ == nullptr) return;
  // Any exception from BusyRelease is swallowed, because the destructor may run while another
  // exception is unwinding.
  try {
    viewer_->BusyRelease(&source_);
  } catch (...) {
  }
}

void TGIS_SourcePass::ClearScope() {
  // Only the first call saves. A second call before RestoreScope would otherwise save the already
  // cleared empty scope over the real one.
  if (!scopeSaved_) {
    scope_ = source_.Scope();
    scopeExtent_ = source_.ScopeExtent();
    scopeSaved_ = true;
  }
  source_.SetScope("");
  source_.SetScopeExtent(GisEmptyExtent());
}

void TGIS_SourcePass::RestoreScope() {
  if (!scopeSaved_) return;
  source_.SetScope(scope_);
  source_.SetScopeExtent(scopeExtent_);
  scopeSaved_ = false;
}

// With `counter` counted from 0, the step fires at 1, 101, 201 and so on. Without a viewer nothing
// fires and the pass cannot be stopped.
bool TGIS_SourcePass::Shake(int counter, std::int32_t uid) {
  if (viewer_ == nullptr || counter % 100 != 1) return false;
  bool abort = false;
  viewer_->BusyShake(&source_, uid, end_, abort);
  return abort;
}

bool TGIS_SourcePass::Walk(
    const TGIS_Extent& extent, const std::string& query, bool clip, TGIS_ShapeType shapeType,
    const std::function<void(TGIS_Shape& shape, TGIS_Shape& values)>& write) {
  ClearScope();
  source_.MoveFirst(extent, query, true, "", nullptr);
  for (int counter = 0; !source_.Eof(); ++counter) {
    TGIS_Shape* shape = source_.GetCurrentShape();
    std::unique_ptr<TGIS_Shape> clipped;
    // A clip that returns null is skipped by the test below, so a shape wholly outside the extent
    // is not written.
    if (clip) clipped = shape->GetClipped(extent);
    TGIS_Shape* out = clip ? clipped.get() : shape;
    if (out != nullptr && !out->IsDeleted() &&
        (shapeType == gisShapeTypeUnknown || out->ShapeType() == shapeType))
      write(*out, *shape);
    // The counter counts shapes visited, not shapes written. On a stop the scope stays cleared
    // until the destructor restores it.
    if (Shake(counter, shape->Uid())) return false;
    source_.MoveNext();
  }
  RestoreScope();
  return true;
}

bool GisIsSameLayerFile(TGIS_LayerVector& source, TGIS_LayerVector& target) {
  // An empty source path never matches another layer, even one whose own path is empty.
  return &source == &target ||
         (!source.Path().empty() && GisIsSameFile(source.Path(), target.Path()));
}

void GisBuildByImport(TGIS_LayerVector& layer, const std::string& path, const TGIS_Extent& extent,
                      TGIS_ShapeType shapeType) {
  TGIS_FileSet::Recover(path);
  // The qualified call is non-virtual, so a format's own Build that calls this function does not
  // re-enter itself.
  layer.TGIS_LayerVector::Build(path, extent, shapeType);
  if (FileExists(layer.Path())) throw EGIS_Exception(GIS_RS_ERR_FILEEXIST, layer.Path(), 0);
  // The layer imports itself over the whole world with any shape type and no query. After a fresh
  // Build it holds no shapes, so this writes an empty file.
  layer.ImportLayer(&layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

void GisSaveByImport(TGIS_LayerVector& layer) {
  // Non-virtual for the same reason as in GisBuildByImport. MarkStored runs whether or not the
  // import below ran.
  layer.TGIS_LayerVector::SaveData();
  if (layer.ShapeCount() > 0)
    layer.ImportLayer(&layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  layer.MarkStored();
}

std::string GisShapeTypeWord(TGIS_ShapeType type, bool plural) {
  const char* word = "shape";
  switch (type) {
  case gisShapeTypePoint:
    word = "point";
    break;
  case gisShapeTypeMultiPoint:
    word = "multipoint";
    break;
  case gisShapeTypeArc:
    word = "arc";
    break;
  case gisShapeTypePolygon:
    word = "polygon";
    break;
  default:
    break;
  }
  return plural ? std::string(word) + "s" : std::string(word);
}

// The map iterates in key order, so the text follows the order of TGIS_ShapeType. A count other
// than 1, including 0, takes the plural: {arc: 2, polygon: 1} gives "2 arcs, 1 polygon". An empty
// map gives "".
std::string GisShapeCountsText(const std::map<TGIS_ShapeType, std::int64_t>& counts) {
  std::string text;
  for (const auto& [type, count] : counts)
    text += (text.empty() ? "" : ", ") + IntToStr(count) + " " + GisShapeTypeWord(type, count != 1);
  return text;
}
