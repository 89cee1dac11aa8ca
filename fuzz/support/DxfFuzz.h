// The DXF harnesses' common pass: open a drawing (an error keeps what was
// read), then read back every shape's extent and values, and draw it (the
// harness calls StartDrawing); and the edits made before a save over it.
#pragma once

#include <string>

#include "fuzz/support/FuzzDraw.h"
#include "gis/formats/GisLayerDXF.h"
#include "platform/rtl/Exceptions.h"

namespace skfuzz {

/// Opens the drawing into `layer` and walks it; raises nothing of the project's own.
inline void OpenAndWalkDxf(TGIS_LayerDXF& layer, const std::string& path) {
  try {
    layer.SetPath(path);
    try {
      layer.Open();
    } catch (const Exception&) {
      // What was read before the error stays and is walked below.
    }
    for (int i = 0; i < layer.ShapeCount(); ++i) {
      TGIS_Shape* s = layer.ShapeAt(i);
      s->GetExtentRaw();
      for (int f = 0; f < layer.FieldCount(); ++f)
        s->GetField(layer.GetFieldInfo(f)->NewName);
    }
    layer.RecalcExtent();
    DrawLayer(layer);
  } catch (const Exception&) {
  }
}

/// The edits a save over the file writes into the entities they change:
/// values typed (a colour, a drawing layer, a label, the last field), a
/// vertex moved, a vertex added, each to another of the first shapes.
inline void EditDxfShapes(TGIS_LayerDXF& layer) {
  auto shape = [&](int i) -> TGIS_Shape* {
    return i < layer.ShapeCount() ? layer.ShapeAt(i)->MakeEditable() : nullptr;
  };
  try {
    if (TGIS_Shape* s = shape(1)) s->SetField("DXF_COLOR", 1);
    if (TGIS_Shape* s = shape(0)) s->SetField("DXF_LAYER", "Typed");
    if (TGIS_Shape* s = shape(2); s != nullptr && s->GetNumPoints() > 0) {
      const TGIS_Point3D p = s->GetPoint3D(0, 0);
      if (s->ShapeType() == gisShapeTypePoint) {
        s->Reset();
        s->AddPart();
        s->AddPoint3D(TGIS_Point3D{p.X + 1, p.Y - 1, p.Z, 0});
      } else {
        s->SetPoint(0, 0, TGIS_Point{p.X + 1, p.Y - 1});
      }
    }
    if (TGIS_Shape* s = shape(3); s != nullptr && s->ShapeType() == gisShapeTypeArc)
      s->AddPoint(TGIS_Point{1, 2});
    if (TGIS_Shape* s = shape(4)) {
      s->SetField("DXF_LABEL", "a^b\\{c}%%d");
      if (layer.FieldCount() > 0)
        s->SetField(layer.GetFieldInfo(layer.FieldCount() - 1)->NewName, "typed");
    }
  } catch (const Exception&) {
  }
}

} // namespace skfuzz
