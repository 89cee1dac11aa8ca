// The WKB reader: any bytes give a shape or the kernel's error; a shape read
// exports to the three exchange forms, and its binary form reads back. The
// reading for a view (GisWkbShapeRecord) gives the shape's type and bytes,
// or the same error.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/support/ShapeExports.h"
#include "gis/core/GisKernel.h"
#include "gis/vector/GisGeometryWkb.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::vector<std::uint8_t> record;
  std::string viewError;
  TGIS_ShapeType viewType = gisShapeTypeUnknown;
  try {
    viewType = GisWkbShapeRecord(bytes, record);
  } catch (const Exception& e) {
    viewError = e.Message();
  }
  try {
    auto shape = GisCreateShapeFromWKB(bytes);
    if (shape) {
      if (!viewError.empty() || viewType != shape->ShapeType()) __builtin_trap();
      std::vector<std::uint8_t> held;
      if (!shape->IsEmpty()) {
        const auto h = static_cast<std::size_t>(shape->GetHeaderSize());
        const auto p = static_cast<std::size_t>(shape->GetPointsSize());
        held.assign(shape->HeaderBlock().Data, shape->HeaderBlock().Data + h);
        held.insert(held.end(), shape->PointsBlock().Data, shape->PointsBlock().Data + p);
      }
      if (held != record) __builtin_trap();
      skfuzz::ExportAndReadBack(*shape);
    }
  } catch (const Exception& e) {
    if (viewError != e.Message()) __builtin_trap();
  }
  return 0;
}
