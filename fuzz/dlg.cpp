// The DLG layer: the same bytes are read as an optional-format file (".opt")
// and as a ".dlg" (standard, or optional when no line feed comes early);
// opening reads them whole or raises the kernel's errors, then the shapes,
// their fields and the extent are read back, the layer is drawn, and it
// saves itself (in its own format, keeping its header records and the
// elements it did not change, after deleting its first shape and typing a
// code into its last, so that numbers, lists and codes are rewritten, and
// the records it passed over before the first element and after the last
// one's) and reopens what it wrote: the file holds one shape for each shape
// with points the layer saved, never a record it passed over read as one.
//
// Input: the bytes of the file.

#include <cstdint>
#include <cstdlib>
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

namespace {

/// The shapes a save writes: those not deleted that hold points.
int WrittenShapes(TGIS_LayerDLG& layer) {
  int n = 0;
  for (std::int32_t uid = 1; uid <= layer.GetLastUid(); ++uid) {
    TGIS_Shape* s = layer.GetShape(uid);
    if (s == nullptr || s->IsDeleted()) continue;
    s->Lock(2);
    n += s->GetNumPoints() > 0 ? 1 : 0;
    s->Unlock();
  }
  return n;
}

} // namespace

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
        const int saved = WrittenShapes(layer);
        TGIS_LayerDLG again;
        again.SetPath(Folder() + name);
        again.Open();
        ReadBackShapes(again);
        if (WrittenShapes(again) != saved) std::abort();
      }
    } catch (const Exception&) {
    }
    Remove(name);
  }
  return 0;
}
