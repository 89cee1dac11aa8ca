// The native SQL layer's read path over values a database hands it: the
// input becomes the row of one shape (its type from the first byte, its
// bound point from the next sixteen, the rest as its geometry value) in a
// SQLite file, and the layer's cursor reads it back: every shape's extent,
// points and attribute, and its exchange forms; the layer is drawn. Then
// the shape is read again by its uid, from the row the layer keeps in
// memory.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/FuzzDraw.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/SqlLayerFuzz.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisKernel.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::string& FuzzSqlConfig() {
  static std::string config;
  return config;
}

std::unique_ptr<TGIS_LayerSqlAdo>& FuzzSqlLayer() {
  static std::unique_ptr<TGIS_LayerSqlAdo> layer;
  return layer;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  const std::string file = skfuzz::ScratchPath("sql_layer.db");
  std::remove(file.c_str());
  data::CreateDatabaseFile(file);
  FuzzSqlConfig() = "Storage=Native\\nLayer=FZ\\nDialect=MSJET\\nADO=Provider=SQLite;Data Source=" + file;
  FuzzSqlLayer() = skfuzz::SeededSqlLayer<TGIS_LayerSqlAdo>(FuzzSqlConfig());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 17) return 0;
  TGIS_LayerSqlAdo& layer = *FuzzSqlLayer();
  layer.MakeDormant();
  try {
    double xy[2];
    std::memcpy(xy, data + 1, 16);
    layer.TableOpenRow(2, layer.GeometryTableName(), 1);
    layer.TableSetField(2, "SHAPETYPE", static_cast<int>(data[0] % 8));
    layer.TableSetField(2, "XMIN", xy[0]);
    layer.TableSetField(2, "YMIN", xy[1]);
    layer.TableSetField(2, "GEOMETRY", Variant(std::vector<std::uint8_t>(data + 17, data + size)));
    layer.TablePost(2);
    layer.TableClose(2);
  } catch (const Exception&) {
    layer.TableClose(2);
    return 0;
  }
  try {
    skfuzz::ReadSqlCursor(layer);
    skfuzz::DrawLayer(layer);
  } catch (const Exception&) {
  }
  try {
    layer.MakeDormant();
    if (TGIS_Shape* s = layer.GetShape(1)) {
      skfuzz::Check(s->Uid() == 1, "the read by uid gave another shape");
      s->GetExtentRaw();
      for (int p = 0; p < s->GetNumParts(); ++p)
        for (int i = 0; i < s->GetPartSize(p); ++i)
          s->GetPoint(p, i);
      s->GetField("NAME");
    }
  } catch (const Exception&) {
  }
  return 0;
}
