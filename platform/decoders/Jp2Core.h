// The JPEG 2000 core of the decoder adapters: a JP2 or J2K file opened by
// its signature, and areas of it decoded at a resolution level. Both
// adapter libraries ("libvrkMrSID4.so", "libNCSEcw.so") are built over it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skdec {

struct TJp2Info {
  int Width = 0, Height = 0; // full resolution, pixels
  int Components = 0;
  int Precision = 8; // bits of component 0
  bool Signed = false;
  int Resolutions = 1; // levels 0 .. Resolutions - 1
};

/// Decoded samples of an area at one level, in level pixels, the area
/// starting at (X0, Y0) of the level: At(c, row, column). The samples stay
/// in the decoder's own image, which the area keeps.
struct TJp2Area {
  int X0 = 0, Y0 = 0, Width = 0, Height = 0;
  std::vector<const std::int32_t*> Planes;
  std::vector<std::size_t> Strides;
  std::shared_ptr<void> Owner;
  std::int32_t At(int c, int row, int column) const {
    return Planes[std::size_t(c)][std::size_t(row) * Strides[std::size_t(c)] + std::size_t(column)];
  }
};

/// The largest image the adapters accept (pixels of the full resolution).
inline constexpr std::int64_t kJp2MaxPixels = std::int64_t(1) << 36;
/// The most samples (pixels x components) of one tile of a tiled image: a
/// tile is decoded whole.
inline constexpr std::int64_t kJp2MaxTileSamples = std::int64_t(1) << 26;
/// The most samples one Decode of a tiled image decodes (the tiles it meets
/// that are not kept from an earlier call) or returns.
inline constexpr std::int64_t kJp2MaxDecodeSamples = std::int64_t(1) << 27;
/// What one tile costs the decoder beside its samples (its headers, code
/// block tables and buffers), counted as this many samples against
/// kJp2MaxDecodeSamples: a call meeting many small tiles is bounded by their
/// number as well as by their samples.
inline constexpr std::int64_t kJp2TileWork = 1024;
/// An area that meets more tiles than this that are not kept is decoded in
/// one pass over the file instead of tile by tile.
inline constexpr int kJp2FewTiles = 4;

/// What the decoder did for a source so far (for tests).
struct TJp2DecodeCounts {
  int AreaDecodes = 0; // passes decoding an area of several tiles at once
  int TileDecodes = 0; // tiles decoded one at a time
};

struct TJp2State;
struct TCodecScope;

class TJp2Source {
public:
  TJp2Source();
  ~TJp2Source();
  TJp2Source(const TJp2Source&) = delete;
  TJp2Source& operator=(const TJp2Source&) = delete;

  /// Reads the header; false when the file is not a JP2 or J2K file, or
  /// is damaged, or has subsampled components, or announces more tiles
  /// than its bytes can hold or tiles larger than kJp2MaxTileSamples. An
  /// image of more than 256 tiles is opened from its main header as read
  /// here; the decoder reads it at the first decode (its tables for every
  /// tile cost about as much as decoding many of them).
  bool Open(const std::string& path);
  const TJp2Info& Info() const { return info_; }
  /// The size of level `level` (ceil(size / 2^level)).
  int LevelWidth(int level) const;
  int LevelHeight(int level) const;
  /// Decodes the full-resolution area [x0, x1) x [y0, y1) at `level`; false
  /// on a decoding failure, an empty area, or an area beyond
  /// kJp2MaxDecodeSamples. A tiled image keeps one decoder (its header read
  /// once) and its most recently decoded tiles across calls; the tiles an
  /// area meets that are not kept are decoded one by one when they are few,
  /// else in one pass over the smallest run of whole tiles holding them,
  /// whose tiles are kept too. Their work (samples and kJp2TileWork a tile)
  /// is bounded by the work limit.
  bool Decode(int level, int x0, int y0, int x1, int y1, TJp2Area& out) const;
  /// The bound of one Decode's work (kJp2MaxDecodeSamples unless set; for
  /// tests).
  void SetWorkLimit(std::int64_t samples) { workLimit_ = samples; }
  TJp2DecodeCounts Counts() const;

private:
  bool DecodeArea(int level, int x0, int y0, int x1, int y1, TJp2Area& out) const;
  /// The same with a decoder whose header is read.
  bool DecodeAreaWith(TCodecScope& s, int level, int x0, int y0, int x1, int y1, TJp2Area& out) const;
  bool DecodeTiles(int level, int x0, int y0, int x1, int y1, TJp2Area& out) const;
  bool DecodeOneTile(TJp2State& st, int level, std::uint32_t index, int x0, int y0, int w, int h) const;

  std::string path_;
  bool codestream_ = false;
  int originX_ = 0, originY_ = 0;
  TJp2Info info_;
  std::int64_t workLimit_ = kJp2MaxDecodeSamples;
  std::unique_ptr<TJp2State> state_; // of a tiled image
};

/// One resolution level decoded whole and kept, for levels of at most
/// kJp2LevelCachePixels pixels of three components (fewer with more): the adapters serve strips and windows of
/// such a level from it instead of decoding overlapping areas again.
inline constexpr std::int64_t kJp2LevelCachePixels = std::int64_t(1) << 22;

class TJp2LevelCache {
public:
  /// The whole level, decoded on first use; null when the level is larger
  /// than the cache takes or does not decode.
  const TJp2Area* Level(const TJp2Source& source, int level);
  void Clear() { level_ = -1, area_ = TJp2Area{}; }

private:
  int level_ = -1;
  bool failed_ = false;
  TJp2Area area_;
};

/// A sample scaled to 8 bits (signed samples offset to unsigned first).
inline std::uint8_t Jp2ToByte(std::int32_t v, int precision, bool isSigned) {
  std::int64_t u = v;
  if (isSigned) u += std::int64_t(1) << (precision - 1);
  if (precision > 8) u >>= (precision - 8);
  if (u < 0) u = 0;
  if (u > 255) u = 255;
  return std::uint8_t(u);
}

} // namespace skdec
