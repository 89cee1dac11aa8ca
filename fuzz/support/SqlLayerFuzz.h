// The SQL layer harnesses' common ground: a layer over a database that holds
// one seed shape (UID 1, an arc with the NAME "seed"), and the cursor pass
// that reads every shape back.
#pragma once

#include <memory>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/ShapeExports.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/vector/GisLayerVector.h"

namespace skfuzz {

/// Writes the seed shape through a `TLayer` over `config`, then opens
/// another one over it.
template <class TLayer> std::unique_ptr<TLayer> SeededSqlLayer(const std::string& config) {
  TGIS_LayerVector source;
  source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source.AddField("NAME", gisFieldTypeString, 10, 0);
  TGIS_Shape* s = source.CreateShape(gisShapeTypeArc);
  s->Lock(2);
  s->AddPart();
  s->AddPoint({0, 0});
  s->AddPoint({1, 1});
  s->Unlock();
  s->SetField("NAME", "seed");
  TLayer builder;
  builder.SetPath(config);
  builder.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  auto layer = std::make_unique<TLayer>();
  layer->SetPath(config);
  layer->Open();
  return layer;
}

/// The cursor over the whole layer: every shape is the seed's UID, and its
/// extent, points, NAME and exchange forms read. The project's own errors
/// pass to the caller.
inline void ReadSqlCursor(TGIS_LayerVector& layer) {
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    Check(s != nullptr && s->Uid() == 1, "the cursor gave another shape");
    s->GetExtentRaw();
    for (int p = 0; p < s->GetNumParts(); ++p)
      for (int i = 0; i < s->GetPartSize(p); ++i)
        s->GetPoint(p, i);
    s->GetField("NAME");
    ExportAndReadBack(*s);
  }
}

} // namespace skfuzz
