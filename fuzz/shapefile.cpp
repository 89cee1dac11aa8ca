// The shapefile layer over a main file, its index and its table: whatever the
// three files hold, opening, a full pass, access by UID, every attribute and
// every vertex, the extent and drawing the layer (fitted and zoomed in)
// either work or raise the kernel's errors. A 3-D or measured file is then
// saved over itself with one shape moved and one added (the save reads the
// heights and measures of the old records from the file), then clipped to
// the lower left quarter of its extent over itself (cut vertices take the
// heights and measures of the segments they cut); each save opens again.
//
// Input: two little-endian 32-bit lengths, then the .shp bytes of the first
// length, the .shx bytes of the second (none when 0: the layer reads without
// an index) and the .dbf bytes (the rest). The last 16 bytes of the input are
// also the ".cpg" companion, the code page the table's text is read in.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzDraw.h"
#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/FuzzLayers.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerSHP.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  using namespace skfuzz;
  std::size_t shpSize = Length(data), shxSize = Length(data + 4);
  const std::uint8_t* p = data + 8;
  std::size_t left = size - 8;
  if (shpSize > left) shpSize = left;
  if (shxSize > left - shpSize) shxSize = left - shpSize;
  Put("f.shp", p, shpSize);
  Remove("f.shx");
  if (shxSize > 0) Put("f.shx", p + shpSize, shxSize);
  Put("f.dbf", p + shpSize + shxSize, left - shpSize - shxSize);
  const std::size_t cpgSize = size < 16 ? size : 16;
  Put("f.cpg", data + size - cpgSize, cpgSize);
  try {
    TGIS_LayerSHP layer;
    layer.SetPath(Folder() + "f.shp");
    layer.Open();
    int n = 0;
    long vertices = 1 << 20;
    for (layer.MoveFirst(GisWholeWorldExtent(), "", false); !layer.Eof(); layer.MoveNext()) {
      TGIS_Shape* s = layer.GetCurrentShape();
      ReadVertices(*s, vertices);
      for (int f = 0; f < layer.FieldCount(); ++f)
        s->GetField(layer.GetFieldInfo(f)->NewName);
      if (++n > 100000) break;
    }
    for (int uid = 0; uid <= n + 2; ++uid)
      if (TGIS_Shape* s = layer.GetShape(uid)) s->GetExtentRaw();
    layer.RecalcExtent();
    DrawLayer(layer);
    // The file's type code: a 3-D (11-18) or measured (21-28) one is saved
    // over itself.
    const std::uint32_t code = shpSize >= 36 ? std::uint32_t(Length(p + 32)) : 0;
    if (code < 11 || code > 28 || code % 10 == 0 || code % 10 == 9) return 0;
    const TGIS_ShapeType kind = code % 10 == 1   ? gisShapeTypePoint
                                : code % 10 == 3 ? gisShapeTypeArc
                                : code % 10 == 5 ? gisShapeTypePolygon
                                : code % 10 == 8 ? gisShapeTypeMultiPoint
                                                 : gisShapeTypeUnknown;
    if (kind == gisShapeTypeUnknown) return 0;
    if (TGIS_Shape* s = layer.GetShape(1); s != nullptr && s->GetNumParts() > 0) {
      s = s->MakeEditable();
      for (int i = 0; i < s->GetPartSize(0); ++i) {
        const TGIS_Point pt = s->GetPoint(0, i);
        s->SetPoint(0, i, {pt.X + 1, pt.Y});
      }
    }
    if (TGIS_Shape* added = layer.CreateShape(kind)) {
      added->AddPart();
      added->AddPoint({1, 2});
      if (kind != gisShapeTypePoint) added->AddPoint({3, 1});
      if (kind == gisShapeTypePolygon) added->AddPoint({2, 4});
    }
    const auto opensAgain = [](const char* what) {
      TGIS_LayerSHP again;
      again.SetPath(Folder() + "f.shp");
      try {
        again.Open();
      } catch (const Exception&) {
        Check(false, what);
      }
    };
    try {
      layer.SaveData();
    } catch (const Exception&) {
      return 0;
    }
    opensAgain("a 3-D or measured file saved over itself that does not open again");
    const TGIS_Extent e = layer.Extent();
    const TGIS_Extent quarter{e.XMin, e.YMin, e.XMin + (e.XMax - e.XMin) / 2,
                              e.YMin + (e.YMax - e.YMin) / 2};
    try {
      layer.ImportLayer(&layer, quarter, gisShapeTypeUnknown, "", true);
    } catch (const Exception&) {
      return 0;
    }
    opensAgain("a clipped save over itself that does not open again");
  } catch (const Exception&) {
  }
  return 0;
}
