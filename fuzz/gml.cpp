// The GML layer: whatever the file holds, opening reads it into shapes or
// raises the kernel's errors; the shapes, their values and the extent then
// read back, the layer is drawn, its own export reads again, and so does a
// save over the file itself.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzDraw.h"
#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerGML.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = skfuzz::WriteScratch("f.gml", data, size);
  try {
    TGIS_LayerGML layer;
    layer.SetPath(path);
    layer.Open();
    const int n = layer.GetLastUid();
    for (int uid = 0; uid <= n + 2; ++uid)
      if (TGIS_Shape* s = layer.GetShape(uid)) {
        s->GetExtentRaw();
        for (int f = 0; f < layer.FieldCount(); ++f)
          s->GetField(layer.GetFieldInfo(f)->NewName);
      }
    layer.RecalcExtent();
    skfuzz::DrawLayer(layer);
    if (n > 0 && n < 50) {
      // Our own export of what was read is read again.
      TGIS_LayerGML out;
      out.SetPath(skfuzz::ScratchPath("out.gml"));
      out.ImportLayer(&layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      TGIS_LayerGML again;
      again.SetPath(skfuzz::ScratchPath("out.gml"));
      again.Open();
      skfuzz::RemoveScratch("out.gml");
      skfuzz::RemoveScratch("out.~gml");
      skfuzz::RemoveScratch("out.xsd");
      skfuzz::RemoveScratch("out.~xsd");
    }
    if (n < 50) {
      // A save over the file itself (with its features without a geometry
      // and those it refused, written back as the file held them) is read
      // again.
      layer.ImportLayer(&layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      TGIS_LayerGML saved;
      saved.SetPath(path);
      saved.Open();
      skfuzz::RemoveScratch("f.~gml");
      skfuzz::RemoveScratch("f.xsd");
      skfuzz::RemoveScratch("f.~xsd");
    }
  } catch (const Exception&) {
  }
  return 0;
}
