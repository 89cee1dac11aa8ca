// The DXF layer over binary drawings: the input follows the binary sentinel,
// so every mutation lands in the groups (two-byte codes when the input starts
// with two zero bytes, else one-byte codes); opening reads them into shapes
// or raises the kernel's errors within bounded time and memory; the shapes
// then read back, and the layer is drawn. Then, with shapes changed (values
// typed, a vertex moved, one added), it is saved over its own file (the
// entities it did not change kept as they stand, the changed ones keeping
// the groups the edits did not touch, in binary groups) and read again, and
// saved over it in another code page and read again. Before that a colour
// is typed into one entity of the drawing as given and saved over it: every
// entity it did not touch must stay byte for byte, as many shapes be read
// again, and the colour read back as typed (the harness stops where not).
//
// Input: the drawing's bytes after its 22-byte sentinel.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/DxfFuzz.h"
#include "fuzz/support/FuzzFiles.h"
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
  static const char sentinel[] = "AutoCAD Binary DXF\r\n\x1a";
  std::vector<std::uint8_t> file(sentinel, sentinel + sizeof(sentinel)); // with its NUL: 22 bytes
  file.insert(file.end(), data, data + size);
  CheckColourTypedKeepsDrawing(std::string(file.begin(), file.end()), "k.dxf");
  Put("b.dxf", file.data(), file.size());
  TGIS_LayerDXF layer;
  OpenAndWalkDxf(layer, Folder() + "b.dxf");
  for (const int page : {0, size > 0 && (data[size - 1] & 1) != 0 ? 65001 : 1251}) {
    try {
      if (page == 0) EditDxfShapes(layer);
      if (page != 0) layer.SetCodePage(page);
      layer.SaveData();
      TGIS_LayerDXF again;
      OpenAndWalkDxf(again, Folder() + "b.dxf");
    } catch (const Exception&) {
    }
  }
  return 0;
}
