// The pixel-store layers and their cells: the input's bytes are decoded as a
// BMP, JPEG and PNG cell, then stored as two cells of a second-version store
// (in a SQLite file) of the image type the input picks; the layer the
// factory makes from the store's ".VRKPS" file locates a pixel in each cell,
// reads a bitmap of the whole store and is drawn (fitted and zoomed in).
// The kernel's errors are fine.
//
// Input: byte 0 modulo 6 is the image type (0 BMP, 1-2 JPEG, 3-5 PNG), the
// rest the cell's bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/FuzzDraw.h"
#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisKernel.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisFilePixelStoreAdo2.h"
#include "gis/database/GisPixelStoreCells.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/data/DataAccess.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::string& StoreConfig() {
  static std::string config;
  return config;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  ::setenv("CommonFilesDir", SK_SHARE_DIR, 1);
  GisDatabaseRegisterLayers();
  const std::string file = skfuzz::ScratchPath("store.db");
  std::remove(file.c_str());
  data::CreateDatabaseFile(file);
  StoreConfig() = "Provider=SQLite;Data Source=" + file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int imageType = data[0] % 6;
  const std::vector<std::uint8_t> cell(data + 1, data + size);
  for (auto codec : {TGIS_PixelStoreCellCodec::Bmp, TGIS_PixelStoreCellCodec::Jpeg,
                     TGIS_PixelStoreCellCodec::Png}) {
    try {
      TBitmap decoded;
      GisPixelStoreDecodeCell(cell, codec, decoded);
    } catch (const Exception&) {
    }
  }
  try {
    const std::string inlineConfig =
        "Storage=PixelStore2\\nLayer=ORTHO\\nDialect=MSJET\\nADO=" + StoreConfig();
    {
      TGIS_FilePixelStoreAdo2 store;
      store.CreateStore(inlineConfig, TGIS_Extent{0, 0, 1024, 512}, 1, imageType, 75);
      store.WriteBitmapBytes(0, 0, cell);
      store.WriteBitmapBytes(512, 0, cell);
    }
    const std::string file = skfuzz::ScratchPath("ortho.VRKPS");
    const std::string text = "[Vornakel Layer]\r\nStorage=PixelStore2\r\nLayer=ORTHO\r\nDialect=MSJET\r\nADO=\"" +
                             StoreConfig() + "\"\r\n";
    skfuzz::WriteScratch("ortho.VRKPS", text.data(), text.size());
    auto layer = GisCreateLayer("store", file);
    if (!layer) return 0;
    layer->EnsureOpen();
    if (auto* pixel = dynamic_cast<TGIS_LayerPixel*>(layer.get())) {
      std::uint32_t rgb = 0;
      bool transparent = false;
      std::vector<double> values;
      for (const TGIS_Point p : {TGIS_Point{10, 10}, TGIS_Point{600, 500}}) {
        try {
          pixel->Locate(p, rgb, transparent, values);
        } catch (const Exception&) {
        }
      }
      TBitmap out(32, 16, pf24bit);
      try {
        pixel->GetBitmap(TGIS_Extent{0, 0, 1024, 512}, out);
      } catch (const Exception&) {
      }
    }
    skfuzz::DrawLayer(*layer);
  } catch (const Exception&) {
  }
  return 0;
}
