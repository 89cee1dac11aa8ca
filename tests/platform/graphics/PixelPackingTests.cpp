// Packing 32-bit pixels into 24-bit rows, whole and sampled through index
// tables: both loops (plain and byte shuffles) against a byte-by-byte pack
// followed by a pixel-by-pixel copy through the tables. Every row is a block
// of its own of exactly its size, so that a read or write past a row's end
// shows under the sanitizers.
#include "platform/graphics/PixelPacking.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using TRows = std::vector<std::vector<std::uint8_t>>;

/// `height` rows of width x bytesPerPixel bytes, every byte unlike its
/// neighbours (a pixel taken from the wrong place shows).
TRows NoiseRows(int width, int height, int bytesPerPixel) {
  TRows rows(std::size_t(height), std::vector<std::uint8_t>(std::size_t(width * bytesPerPixel)));
  std::uint32_t state = 2654435761u ^ std::uint32_t(width * 7919 + height * 31 + bytesPerPixel);
  for (auto& row : rows)
    for (std::uint8_t& b : row) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b = std::uint8_t(state >> 24);
    }
  return rows;
}

/// The pixels (2, size) stretched onto (0, size) by nearest sample, twice
/// over, kept below `limit`: the capture's sampling of a page picture.
std::vector<int> TwiceStretched(int size, int limit) {
  auto once = [](int i, int n) {
    return 2 + int((2 * std::int64_t(i) + 1) * (n - 2) / (2 * std::int64_t(n)));
  };
  std::vector<int> table(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i)
    table[std::size_t(i)] = std::min(std::max(once(once(i, size), size), 0), limit - 1);
  return table;
}

/// The expected picture: each pixel's source bytes B, G, R, or white
/// outside the source.
TRows PackThenCrop(const TRows& source, int width, int bytesPerPixel, const TPixelTables& t) {
  TRows out;
  for (int row : t.Rows) {
    std::vector<std::uint8_t> line;
    for (int column : t.Columns) {
      const bool inside = row >= 0 && row < int(source.size()) && column >= 0 && column < width;
      for (int b = 0; b < 3; ++b)
        line.push_back(inside ? source[std::size_t(row)][std::size_t(column * bytesPerPixel + b)]
                              : 0xFF);
    }
    out.push_back(line);
  }
  return out;
}

TRows Sampled(const TRows& source, int width, int bytesPerPixel, const TPixelTables& t,
              TPackLoop loop) {
  TRows out(t.Rows.size(), std::vector<std::uint8_t>(t.Columns.size() * 3, 0x5A));
  const TPixelSource picture{width, int(source.size()), bytesPerPixel,
                             [&](int y) { return source.at(std::size_t(y)).data(); }};
  SamplePixels(
      picture, t, [&](int y) { return out.at(std::size_t(y)).data(); }, loop);
  return out;
}

TEST(PixelPacking, RowsPackToTheirFirstThreeBytesInBothLoops) {
  for (TPackLoop loop : {TPackLoop::Plain, TPackLoop::Fastest})
    for (int width = 0; width <= 70; ++width) {
      const std::vector<std::uint8_t> src = NoiseRows(width, 1, 4)[0];
      std::vector<std::uint8_t> dst(std::size_t(width) * 3);
      PackRow32(src.data(), dst.data(), width, loop);
      std::vector<std::uint8_t> expected;
      for (int x = 0; x < width; ++x)
        expected.insert(expected.end(), src.begin() + 4 * x, src.begin() + 4 * x + 3);
      EXPECT_EQ(dst, expected) << "width " << width << ", loop " << int(loop);
    }
}

TEST(PixelPacking, SampledInOnePassEqualsPackedThenCropped) {
  struct TCase {
    const char* Name;
    int SourceWidth, SourceHeight;
    TPixelTables Tables;
  };
  const auto capture = [](int width, int height, int extra) {
    return TPixelTables{TwiceStretched(width, width + extra),
                        TwiceStretched(height, height + extra)};
  };
  const TCase cases[] = {
      {"1 x 1", 1, 1, {{0}, {0}}},
      {"3 x 3 capture", 3, 3, capture(3, 3, 0)},
      {"3 x 3 capture of a larger picture", 33, 33, capture(3, 3, 30)},
      {"17 x 9 capture", 47, 39, capture(17, 9, 30)},
      {"odd 31 x 7 capture", 31, 7, capture(31, 7, 0)},
      {"796 x 613 capture", 826, 643, capture(796, 613, 30)},
      {"1600 x 1000 capture", 1630, 1030, capture(1600, 1000, 30)},
      {"1600 x 1000 capture of its own size", 1600, 1000, capture(1600, 1000, 0)},
      {"identity, 37 x 5",
       37,
       5,
       {{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36},
        {0, 1, 2, 3, 4}}},
      {"last column and row, repeated", 19, 4, {{18, 18, 18, 17, 18}, {3, 3, 3}}},
      {"backwards and jumping",
       40,
       6,
       {{39, 0, 20, 21, 22, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 38},
        {5, 0, 0, 4}}},
      {"outside the picture: white", 20, 3, {{-1, 0, 1, 2, 19, 20, 21, 3}, {-1, 0, 2, 3, 1, 1}}},
      {"no rows", 5, 5, {{0, 1}, {}}},
      {"no columns", 5, 5, {{}, {0, 1}}},
  };
  for (const TCase& c : cases)
    for (int bytesPerPixel : {3, 4}) {
      SCOPED_TRACE(testing::Message() << c.Name << ", " << bytesPerPixel << " bytes a pixel");
      const TRows source = NoiseRows(c.SourceWidth, c.SourceHeight, bytesPerPixel);
      const TRows expected = PackThenCrop(source, c.SourceWidth, bytesPerPixel, c.Tables);
      for (TPackLoop loop : {TPackLoop::Plain, TPackLoop::Fastest}) {
        const TRows got = Sampled(source, c.SourceWidth, bytesPerPixel, c.Tables, loop);
        int wrongRows = 0;
        for (std::size_t y = 0; y < got.size(); ++y)
          wrongRows += got[y] != expected[y];
        EXPECT_EQ(wrongRows, 0) << "loop " << int(loop);
      }
    }
}

TEST(PixelPacking, OnlyThreeAndFourBytePixelsAreSampled) {
  const TRows source = NoiseRows(4, 2, 2);
  std::vector<std::uint8_t> out(6, 0x5A);
  const TPixelSource picture{4, 2, 2, [&](int y) { return source[std::size_t(y)].data(); }};
  EXPECT_THROW(SamplePixels(picture, {{0, 1}, {0}}, [&](int) { return out.data(); }), Exception);
  EXPECT_EQ(out, std::vector<std::uint8_t>(6, 0x5A));
}

} // namespace
