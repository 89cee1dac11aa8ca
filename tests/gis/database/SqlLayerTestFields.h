// Test helper of the SQL layer tests: the field texts of every shape a
// layer's cursor gives.
#pragma once

#include "gis/core/GisDefsGeometry.h"
#include "gis/vector/GisLayerVector.h"

#include <initializer_list>
#include <map>
#include <string>

namespace sqltest_support {

/// Each shape's UID with the texts of `fields`, each followed by '/', read
/// through the cursor over the whole world.
inline std::map<int, std::string> SqlFieldTexts(TGIS_LayerVector& layer,
                                                std::initializer_list<const char*> fields) {
  std::map<int, std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    std::string& text = out[s->Uid()];
    for (const char* name : fields) text += s->GetField(name).AsString() + "/";
  }
  return out;
}

} // namespace sqltest_support
