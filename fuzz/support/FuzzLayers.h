// Harnesses of vector layers read a layer back the same way after opening
// it: every UID up to two past the last, every field of each shape found,
// and the extent; ReadVertices reads a shape's every vertex (a shape may
// decode its record only then).
#pragma once

#include "gis/vector/GisLayerVector.h"

namespace skfuzz {

inline void ReadBackShapes(TGIS_LayerVector& layer) {
  const int n = layer.GetLastUid();
  for (int uid = 0; uid <= n + 2; ++uid)
    if (TGIS_Shape* s = layer.GetShape(uid)) {
      s->GetExtentRaw();
      for (int f = 0; f < layer.FieldCount(); ++f)
        s->GetField(layer.GetFieldInfo(f)->NewName);
    }
  layer.RecalcExtent();
}

/// Reads every vertex of `shape`, at most `budget` of them (counted down).
inline void ReadVertices(TGIS_Shape& shape, long& budget) {
  const int parts = shape.GetNumParts();
  for (int part = 0; part < parts && budget > 0; ++part) {
    const int n = shape.GetPartSize(part);
    for (int i = 0; i < n && budget > 0; ++i, --budget)
      shape.GetPoint(part, i);
  }
}

} // namespace skfuzz
