// TGIS_LayerVector: locating the shape nearest to a point, and the choice of
// a shape's style section.
#include <cmath>
#include <memory>
#include <vector>

#include "gis/vector/GisGeometry.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisShapeSegments.h"
#include "platform/rtl/Exceptions.h"

namespace {
// An empty list counts as none visible, so a visible-only locate then ends at once with nothing
// found.
bool AnyVisible(const std::vector<TGIS_ParamsSection*>& sections) {
  for (const TGIS_ParamsSection* s : sections)
    if (s->Visible()) return true;
  return false;
}
} // namespace

// Walks the active sections from last to first, so a later section wins over an earlier one. A
// section with no query holds for every shape, and a query that throws counts as not holding. The
// chosen index goes to UseParamsSection before the section is returned; null means no section
// holds.
TGIS_ParamsSectionVector* TGIS_LayerVector::ChooseParamsSection(TGIS_Shape& shape, bool& endPass) {
  endPass = false;
  const auto& active = ActiveSections();
  for (int i = int(active.size()) - 1; i >= 0; --i) {
    auto* section = dynamic_cast<TGIS_ParamsSectionVector*>(active[std::size_t(i)]);
    if (section == nullptr) continue;
    bool holds = section->Query() == nullptr;
    if (!holds) {
      try {
        holds = section->Query()->EvaluateBoolean(&shape, false, *this);
      } catch (const Exception&) {
        holds = false;
      }
    }
    if (!holds) continue;
    // Set only when the one active section has no query and is invisible: every shape would then
    // pick that same hidden section.
    endPass = !section->Visible() && section->Query() == nullptr && active.size() == 1;
    UseParamsSection(i);
    return section;
  }
  return nullptr;
}

TGIS_Shape* TGIS_LayerVector::Locate(const TGIS_Point& point, double precision, bool visibleOnly) {
  double distance;
  int part;
  TGIS_Point nearest;
  // The part and the projected point are dropped; -1 is passed as the UID to skip.
  return LocateEx(point, precision, -1, distance, part, nearest, visibleOnly);
}

TGIS_ShapeAbstract* TGIS_LayerVector::LocateShape(const TGIS_Point& point, double precision,
                                                  bool visibleOnly, double& distance) {
  int part;
  TGIS_Point nearest;
  return LocateEx(point, precision, -1, distance, part, nearest, visibleOnly);
}

const TGIS_EditableShape* TGIS_LayerVector::LocateSnapShape(const TGIS_Point& point,
                                                            double margin) {
  double distance;
  int part;
  TGIS_Point nearest;
  return LocateEx(point, margin, -1, distance, part, nearest, true);
}

TGIS_Shape* TGIS_LayerVector::LocateEx(const TGIS_Point& point, double precision, int uid,
                                       double& distance, int& part, TGIS_Point& proj,
                                       bool visibleOnly) {
  distance = GIS_MAX_SHAPE_DISTANCE;
  proj = point;
  part = -1;
  std::int32_t best = -1;
  // With no visible section nothing can be found, so the search ends before any shape is read,
  // leaving distance at GIS_MAX_SHAPE_DISTANCE.
  if (visibleOnly) {
    SelectParamsSections("");
    if (!AnyVisible(ActiveSections())) return nullptr;
  }
  const double r = std::fabs(precision);
  // Only shapes found within a square of half-side |precision| around the point are measured.
  const TGIS_Extent square{point.X - r, point.Y - r, point.X + r, point.Y + r};
  for (TGIS_Shape* shape = FindFirst(square, "", true); shape != nullptr; shape = FindNext()) {
    if (visibleOnly) {
      if (shape->IsHidden()) continue;
      bool endPass;
      const TGIS_ParamsSectionVector* section = ChooseParamsSection(*shape, endPass);
      if (section == nullptr || !section->Visible()) continue;
    }
    // A viewer that shows one hemisphere finds a shape by the part it shows,
    // where it draws it; a shape wholly beyond the horizon is not found.
    TGIS_Shape* measured = shape;
    std::shared_ptr<TGIS_Shape> shown;
    const std::vector<int>* sourceParts = nullptr;
    if (shape->SeenOnDisc()) {
      shown = shape->SharedShownCopy(&sourceParts);
      if (shown == nullptr) continue;
      measured = shown.get();
    }
    // A polygon holding the point measures with the inside bonus.
    const bool holds =
        measured->ShapeType() == gisShapeTypePolygon && GisPointInPolygon(point, measured, -1);
    const double limit =
        measured->ShapeType() == gisShapeTypePolygon && !holds ? GIS_MAX_SHAPE_DISTANCE : precision;
    for (int i = 0; i < measured->GetNumParts(); ++i) {
      TGIS_Point p;
      const double d = measured->DistanceToPart(point, i, p, limit);
      // Only a strictly nearer part replaces the best, so on a tie the first one found stays.
      if (shape->Uid() == uid || !(d < distance)) continue;
      distance = d;
      // A part measured on the shown copy is mapped back to its number in the source shape.
      part = shown != nullptr ? (*sourceParts)[std::size_t(i)] : i;
      proj = p;
      best = shape->Uid();
    }
  }
  // The best must lie within |precision|: with precision 5, a part 3 away is found, one 6 away
  // gives null.
  if (best < 0 || !(r >= distance)) return nullptr;
  // GetShape also moves the layer's cursor onto the found shape.
  return GetShape(best);
}
