// The DXF layer over ASCII drawings: whatever the text holds, opening reads it
// into shapes or raises the kernel's errors within bounded time and memory;
// the shapes and their values then read back, the layer is drawn, and it is
// written out as a drawing of its own; then, with shapes changed (values
// typed, a vertex moved, one added), saved over its own file (the entities
// it did not change kept as they stand, the changed ones keeping the groups
// the edits did not touch) and read again, then saved over it in another
// code page (the kept text written in that page, or the save refused) and
// read again. Before that a colour is typed into one entity of the drawing
// as given and saved over it: every entity it did not touch must stay byte
// for byte, as many shapes be read again, and the colour read back as typed
// (the harness stops where not).
//
// Input: the drawing's bytes.

#include <cstdint>
#include <string>

#include "fuzz/support/DxfFuzz.h"
#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerDXF.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skfuzz;
  CheckColourTypedKeepsDrawing(Text(data, size), "k.dxf");
  Put("f.dxf", data, size);
  TGIS_LayerDXF layer;
  OpenAndWalkDxf(layer, Folder() + "f.dxf");
  try {
    Remove("out.dxf");
    TGIS_LayerDXF out;
    out.SetPath(Folder() + "out.dxf");
    out.ImportLayer(&layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  } catch (const Exception&) {
  }
  try {
    EditDxfShapes(layer);
    layer.SaveData();
    TGIS_LayerDXF again;
    OpenAndWalkDxf(again, Folder() + "f.dxf");
  } catch (const Exception&) {
  }
  try {
    layer.SetCodePage(size > 0 && (data[size - 1] & 1) != 0 ? 65001 : 1251);
    layer.SaveData();
    TGIS_LayerDXF again;
    OpenAndWalkDxf(again, Folder() + "f.dxf");
  } catch (const Exception&) {
  }
  return 0;
}
