// TGIS_WorkShapes: the shapes a layer that reads its records itself fills
// again for every record it reads (part of the GisLayerVector module; see
// GisLayerVector.h).
#pragma once

#include <array>
#include <memory>

#include "gis/vector/GisShape.h"

/// A point, a multipoint, an arc and a polygon, made empty and of no layer;
/// the layer gives one its record with TGIS_Shape::Recreate.
class TGIS_WorkShapes {
public:
  TGIS_WorkShapes();
  /// The work shape of `type`; nullptr for another type.
  TGIS_Shape* Of(TGIS_ShapeType type) const;
  /// Each shape lets go of the bytes it views (before they go).
  void Reset();

private:
  std::array<std::unique_ptr<TGIS_Shape>, 4> shapes_;
};
