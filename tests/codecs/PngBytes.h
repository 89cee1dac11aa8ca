// A PNG picture saved to and loaded from bytes in memory, for the codec's
// tests.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/PngPicture.h"
#include "platform/rtl/Streams.h"

namespace png_test {

inline std::vector<std::uint8_t> Save(TPngPicture& png) {
  TMemoryStream s;
  png.SaveToStream(s);
  return std::vector<std::uint8_t>(s.Memory(), s.Memory() + s.Size());
}

inline void Load(TPngPicture& png, const std::vector<std::uint8_t>& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
  s.SetPosition(0);
  png.LoadFromStream(s);
}

} // namespace png_test
