// The TIFF layer over any bytes: open, every page (up to four), and the rows
// of each page through the line reader and the public row read, and a small
// grid of each; the kernel's errors are fine.

#include <algorithm>
#include <vector>

#include "fuzz/support/RasterFuzz.h"
#include "gis/raster/GisLayerTIFF.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  RasterFuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = RasterFuzzFile("input.tif", data, size);
  try {
    TGIS_LayerTIFF layer;
    layer.SetPath(path);
    layer.Open();
    const int pages = std::min(layer.PageCount(), 4);
    for (int p = 1; p <= pages; ++p) {
      try {
        layer.SetPage(p);
        RasterFuzzReadRows(layer);
        // the public row read and a small grid of the picture
        const int w = std::min(layer.Width(), 1 << 16);
        std::vector<std::uint8_t> row(std::size_t(std::max(w, 0)) * 3 + 8);
        layer.ReadLine(row.data(), layer.Height() / 2, w * 3, 0);
        TGIS_GridArray grid(8, std::vector<float>(8, 0.0f));
        layer.GetGrid(layer.Extent(), grid);
      } catch (const Exception&) {
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
