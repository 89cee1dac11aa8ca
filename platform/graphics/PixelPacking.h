// Pictures of opaque 32-bit pixels (B, G, R, A in memory, as the engine and
// Qt hand them over) packed into 24-bit rows (B, G, R, as a DIB holds them):
// one row whole, or a picture sampled through index tables in one pass.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

/// The loop that packs: the fastest this processor has (byte shuffles where
/// it has SSSE3), or the plain loop that it replaces (for comparisons).
enum class TPackLoop { Fastest, Plain };

/// `width` pixels of a 32-bit row into 24-bit pixels: reads exactly
/// width x 4 bytes of `src` and writes exactly width x 3 bytes of `dst`.
void PackRow32(const std::uint8_t* src, std::uint8_t* dst, int width,
               TPackLoop loop = TPackLoop::Fastest);

/// Where the pixels of a sampled picture come from: its pixel (x, y) is the
/// source's pixel (Columns[x], Rows[y]). The picture is Columns.size() x
/// Rows.size(). Tables made by stretching are non-decreasing: neighbouring
/// entries then often name neighbouring source pixels, which move together.
struct TPixelTables {
  std::vector<int> Columns;
  std::vector<int> Rows;
};

/// A picture to sample: Width x Height pixels of BytesPerPixel bytes (3:
/// B, G, R; 4: B, G, R, A), row y at Row(y).
struct TPixelSource {
  int Width = 0;
  int Height = 0;
  int BytesPerPixel = 4;
  std::function<const std::uint8_t*(int y)> Row;
};

/// Draws the 24-bit rows target(y) for y below Rows.size() (each with room
/// for Columns.size() pixels) from `source` through `tables`, in one pass:
/// each run of target pixels whose sources are neighbours in one row is
/// packed (4 bytes a pixel) or copied (3) at once, and a target row whose
/// source row is the previous target row's is a copy of that row. A pixel
/// whose source lies outside the source picture is white, as in a new
/// bitmap. Reads no byte of a source row beyond its Width pixels. A 3-byte
/// source may be the target itself when every target pixel's source lies at
/// or after it (rows go top down, runs left to right). Throws Exception for
/// a BytesPerPixel other than 3 or 4.
void SamplePixels(const TPixelSource& source, const TPixelTables& tables,
                  const std::function<std::uint8_t*(int y)>& target,
                  TPackLoop loop = TPackLoop::Fastest);
