// The MrSID and ECW layers over this platform's JPEG 2000 adapters: the input
// is opened as a ".jp2" (or ".j2k") image with a world file beside it, by both
// layers, with a band order the input chooses; every layer reads its rows
// through its strip cache at full and half scale (middle rows of large
// images sampled), its grid values, and is drawn fitted and zoomed in; the
// placement embedded in the file's boxes is read on its own too. The
// kernel's errors are fine.
//
// Input: byte 0 picks the extension (bit 0) and the band order (bits 1-6:
// red, green, blue band 0..3 each two bits wide), byte 1 the world file's
// length (0: no world file, so the embedded placement is used), the world
// file text, then the image bytes.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/RasterFuzz.h"
#include "gis/core/GisParams.h"
#include "gis/raster/GisDecoderLibrary.h"
#include "gis/raster/GisLayerECW.h"
#include "gis/raster/GisLayerMrSID.h"
#include "platform/rtl/DynLib.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  RasterFuzzInit(argc, argv);
  SetLibrarySearchFolder(SK_DECODERS_DIR);
  // The layers unload the adapters with their last instance: kept loaded
  // here, so that every input does not map them again.
  for (const char* lib : {"/libvrkMrSID4.so", "/libNCSEcw.so"})
    ::dlopen((std::string(SK_DECODERS_DIR) + lib).c_str(), RTLD_NOW | RTLD_NODELETE);
  return 0;
}

namespace {

template <class TLayer> void ReadLayer(const std::string& path, int bands) {
  try {
    TLayer layer;
    layer.SetPath(path);
    layer.Open();
    layer.PixelParams().SetRedBand(bands & 3);
    layer.PixelParams().SetGreenBand((bands >> 2) & 3);
    layer.PixelParams().SetBlueBand((bands >> 4) & 3);
    layer.Prepare();
    RasterFuzzReadRows(layer);
    layer.GetOverviewScale(layer.Width(), layer.Width() / 2.0);
    RasterFuzzReadRows(layer, false);
  } catch (const Exception&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool codestream = (data[0] & 1) != 0;
  const int bands = data[0] >> 1;
  const std::size_t world = std::min<std::size_t>(data[1], size - 2);
  const std::string worldPath = RasterFuzzFile(codestream ? "input.jkw" : "input.j2w", data + 2, world);
  if (world == 0) std::remove(worldPath.c_str());
  const std::string path =
      RasterFuzzFile(codestream ? "input.j2k" : "input.jp2", data + 2 + world, size - 2 - world);
  TGIS_Jp2Georeference placement;
  GisReadJp2Georeference(std::vector<std::uint8_t>(data + 2 + world, data + size), placement);
  ReadLayer<TGIS_LayerMrSID>(path, bands);
  ReadLayer<TGIS_LayerECW>(path, bands);
  return 0;
}
