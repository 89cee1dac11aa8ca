// The OpenGIS layer's read path over rows a database hands it. The first
// byte picks the storage:
//   - even: binary storage, the rest is the well-known binary of shape 1;
//   - odd: normalized storage, the rest is a list of rows of shape 1, each
//     ESEQ, ETYPE, SEQ and a pair count (one byte each) and that many pairs
//     of doubles (the other pairs NULL); a second byte of the row list caps
//     the catalogue's points per row.
// The cursor and GetShape read the shape back: extent, points, attribute
// and its exchange forms; the layer is drawn.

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
#include "gis/database/GisLayerSqlOgis.h"
#include "gis/database/GisSharedConnections.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace {

struct TOgisFuzzLayers {
  std::unique_ptr<TGIS_LayerSqlOgisAdo> Binary, Normalized;
  std::string File;
};

TOgisFuzzLayers& OgisFuzz() {
  // The connection registry is made first, so that it is destroyed after
  // the layers that hold its connections.
  GisSharedConnections();
  static TOgisFuzzLayers layers;
  return layers;
}

std::unique_ptr<TGIS_LayerSqlOgisAdo> OgisFuzzLayer(const std::string& storage, const std::string& name) {
  const std::string config = "Storage=" + storage + "\\nLayer=" + name +
                             "\\nDialect=MSJET\\nADO=Provider=SQLite;Data Source=" + OgisFuzz().File;
  return skfuzz::SeededSqlLayer<TGIS_LayerSqlOgisAdo>(config);
}

void OgisFuzzRead(TGIS_LayerSqlOgisAdo& layer) {
  try {
    skfuzz::ReadSqlCursor(layer);
    skfuzz::DrawLayer(layer);
    layer.MakeDormant();
    if (TGIS_Shape* s = layer.GetShape(1)) s->GetField("NAME");
  } catch (const Exception&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  OgisFuzz().File = skfuzz::ScratchPath("ogis_layer.db");
  std::remove(OgisFuzz().File.c_str());
  data::CreateDatabaseFile(OgisFuzz().File);
  OgisFuzz().Binary = OgisFuzzLayer("OpenGisBlob", "FZB");
  OgisFuzz().Normalized = OgisFuzzLayer("OpenGisNormalized", "FZN");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool binary = data[0] % 2 == 0;
  TGIS_LayerSqlOgisAdo& layer = binary ? *OgisFuzz().Binary : *OgisFuzz().Normalized;
  layer.MakeDormant();
  const std::string geo = layer.GeometryTableName();
  try {
    if (binary) {
      layer.TableOpenRow(2, geo, 1);
      layer.TableSetField(2, "WKB_GEOMETRY", Variant(std::vector<std::uint8_t>(data + 1, data + size)));
      layer.TablePost(2);
      layer.TableClose(2);
    } else {
      layer.DbExecute("DELETE FROM " + geo + " WHERE GID=1");
      layer.DbExecute("UPDATE GEOMETRY_COLUMNS SET MAX_PPR=" + IntToStr(static_cast<int>(data[1] % 20) - 1) +
                      " WHERE G_TABLE_NAME='FZN'");
      std::size_t at = 2;
      for (int rows = 0; at + 4 <= size && rows < 64; ++rows) {
        const int eseq = data[at], etype = data[at + 1] % 5, seq = data[at + 2], pairs = data[at + 3] % 17;
        at += 4;
        layer.TableAppend(2, geo);
        layer.TableSetField(2, "GID", 1);
        layer.TableSetField(2, "ESEQ", eseq);
        layer.TableSetField(2, "ETYPE", etype);
        layer.TableSetField(2, "SEQ", seq);
        for (int k = 1; k <= pairs && at + 16 <= size; ++k, at += 16) {
          double xy[2];
          std::memcpy(xy, data + at, 16);
          layer.TableSetField(2, "X" + IntToStr(k), xy[0]);
          layer.TableSetField(2, "Y" + IntToStr(k), xy[1]);
        }
        layer.TablePost(2);
      }
      layer.TableClose(2);
    }
  } catch (const Exception&) {
    layer.TableClose(2);
    return 0;
  }
  if (binary) {
    OgisFuzzRead(layer);
    return 0;
  }
  // The catalogue's points per row are read on open.
  try {
    TGIS_LayerSqlOgisAdo reader;
    reader.SetPath(layer.Path());
    reader.Open();
    OgisFuzzRead(reader);
  } catch (const Exception&) {
  }
  return 0;
}
