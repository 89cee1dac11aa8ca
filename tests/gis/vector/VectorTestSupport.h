// Shared helpers of the vector tests.
#pragma once

#include <string>

#include "gis/core/GisParams.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisTopology.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

/// The relate engine the shape tests install: the topology engine itself
/// (it once was a stand-in judging by boxes; the name stays for its users).
using TBoxTopology = TGIS_Topology;

/// Every value and change counter of a shape's style, as text: whether the
/// section is the shape's own, its counter, style name, visibility and
/// query, then each part's keys and counter, and the label's rotation.
inline std::string StyleText(TGIS_Shape& shape) {
  TGIS_ParamsSectionVector& p = shape.GetParamsSection();
  std::string out = std::string(shape.HasOwnParams() ? "own " : "layer's ") + "section " +
                    IntToStr(p.Serial()) + " " + p.Style() + " " +
                    (p.Visible() ? "visible" : "hidden") + " " + p.GetQuery() + "\n";
  TGIS_ParamsSpecific* parts[] = {&p.GetLine(), &p.GetArea(), &p.GetMarker(), &p.GetLabel(),
                                  &p.GetChart()};
  for (TGIS_ParamsSpecific* part : parts) {
    TStringList lines;
    part->SaveToStrings(lines);
    out += "Serial=" + IntToStr(part->Serial()) + "\n" + lines.Text();
  }
  return out + "Rotate=" + FloatToStr(p.GetLabel().Rotate()) + "\n";
}
