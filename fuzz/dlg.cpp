// The DLG layer: the same bytes are read as an optional-format file (".opt")
// and as a ".dlg" (standard, or optional when no line feed comes early);
// opening reads them whole or raises the kernel's errors, then the shapes,
// their fields and the extent are read back, the layer is drawn, and it
// saves itself (in its own format, keeping its header records and the
// elements it did not change, after deleting its first shape and typing a
// code into its last, so that numbers, lists and codes are rewritten) and
// reopens what it wrote.
//
// Input: the bytes of the file.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzDraw.h"
#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/FuzzLayers.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerDLG.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skfuzz;
  for (const char* name : {"f.opt", "f.dlg"}) {
    Put(name, data, size);
    try {
      TGIS_LayerDLG layer;
      layer.SetPath(Folder() + name);
      layer.Open();
      ReadBackShapes(layer);
      DrawLayer(layer);
      if (layer.ShapeCount() > 0 && layer.ShapeCount() < 200) {
        if (layer.ShapeCount() > 1) {
          if (TGIS_Shape* first = layer.GetShape(1)) first->MakeEditable()->Delete();
          if (TGIS_Shape* last = layer.GetShape(layer.GetLastUid()))
            last->MakeEditable()->SetField("DLG_MINOR1", Variant(7));
        }
        layer.SetModified(true);
        layer.SaveData();
        TGIS_LayerDLG again;
        again.SetPath(Folder() + name);
        again.Open();
        ReadBackShapes(again);
      }
    } catch (const Exception&) {
    }
    Remove(name);
  }
  return 0;
}
