// TGIS_LayerIMG: the HFA tree, block reading, band mapping and grids.
#include "gis/raster/GisLayerIMG.h"

#include "gis/raster/GisFileTIFF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Streams.h"

namespace {

// The message of every unsupported or damaged layout.
const char* const kUnsupported = "0997 Unsupported IMG format";
// Caps the number of entries the tree walk may visit.
constexpr int kMaxNodes = 100000;
// 2^24 = 16,777,216 is the largest accepted width or height.
constexpr std::int64_t kMaxSide = std::int64_t(1) << 24;

// Reads little-endian bytes whatever the host's byte order.
std::uint32_t LE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t LE16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | p[1] << 8);
}
double LEDouble(const std::uint8_t* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}
// Stops at the first zero byte, or after n bytes when there is none.
std::string Text(const std::uint8_t* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len] != 0)
    ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

/// Copies `count` bits from bit `from` of `src` to bit `to` of `dst`, bits
/// counted from each byte's least significant one, as the file packs samples
/// of fewer than 8 bits; the other bits of `dst` stay.
void CopyBits(const std::uint8_t* src, std::int64_t from, std::uint8_t* dst, std::int64_t to,
              std::int64_t count) {
  // When both ends fall on byte boundaries, whole bytes are copied at once and only the rest goes
  // bit by bit: 20 bits from bit 0 to bit 8 copy 2 bytes, then 4 single bits.
  if (from % 8 == 0 && to % 8 == 0) {
    const std::int64_t whole = count / 8;
    std::memcpy(dst + to / 8, src + from / 8, std::size_t(whole));
    from += 8 * whole, to += 8 * whole, count -= 8 * whole;
  }
  for (; count > 0; --count, ++from, ++to) {
    const int bit = (src[from >> 3] >> (from & 7)) & 1;
    std::uint8_t& d = dst[to >> 3];
    // Clears the target bit, then sets it from the source bit, leaving the neighbouring bits of
    // dst as they were.
    d = std::uint8_t((d & ~(1 << (to & 7))) | (bit << (to & 7)));
  }
}

[[noreturn]] void Unsupported() {
  throw EGIS_Exception(kUnsupported);
}

/// Blocks stored compressed: the layer reads only uncompressed ones.
class EImgCompressed : public Exception {
public:
  using Exception::Exception;
};

/// The value of an HFA base-data object of one cell (the no-data value of
/// a band) at `p`: rows, columns, data type, object type, then the value;
/// false for a type that is not a plain number.
bool BaseDataValue(const std::uint8_t* p, std::size_t size, double& value) {
  // At least the 12 bytes of rows, columns, data type and object type must be present, with at
  // least one row and one column. Each type then checks the room its value needs.
  if (size < 12 || LE32(p) < 1 || LE32(p + 4) < 1) return false;
  const std::uint8_t* v = p + 12;
  const std::size_t room = size - 12;
  auto fits = [&](std::size_t n) { return room >= n; };
  // Types 3 to 8 read unsigned and signed 8, 16 and 32-bit integers; 9 reads a 32-bit float and 10
  // a double.
  switch (LE16(p + 8)) {
  case 3: if (!fits(1)) return false; value = v[0]; return true;
  case 4: if (!fits(1)) return false; value = std::int8_t(v[0]); return true;
  case 5: if (!fits(2)) return false; value = LE16(v); return true;
  case 6: if (!fits(2)) return false; value = std::int16_t(LE16(v)); return true;
  case 7: if (!fits(4)) return false; value = LE32(v); return true;
  case 8: if (!fits(4)) return false; value = std::int32_t(LE32(v)); return true;
  case 9: {
    if (!fits(4)) return false;
    const std::uint32_t u = LE32(v);
    float f;
    std::memcpy(&f, &u, 4);
    value = f;
    return true;
  }
  case 10: if (!fits(8)) return false; value = LEDouble(v); return true;
  default: return false;
  }
}

} // namespace

// The layer keeps its own file. No data defaults to 32768, with transparency on slot 0, until the
// file or the parameters give another value.
TGIS_LayerIMG::TGIS_LayerIMG() {
  capabilities_ |= GIS_CAPABILITY_OWN_FILE;
  minColor_ = 0x202020;
  maxColor_ = 0xFFFFFF;
  noDataColor_ = 0;
  hasAltitudeZones_ = false;
  noDataValue_ = 32768;
  PixelParams().SetGridNoValue(32768);
  transparentMask_[0] = {true, true, true};
}

std::vector<std::uint8_t> TGIS_LayerIMG::ReadAt(std::int64_t offset, std::int64_t count) {
  if (!fileStream_) WakeUp();
  // Opens a dormant stream first. A range past the file end is unsupported; it is tested as count
  // > fileSize - offset so the sum cannot overflow. A short read is unsupported too.
  if (!fileStream_ || offset < 0 || count < 0 || offset > fileSize_ || count > fileSize_ - offset)
    Unsupported();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  fileStream_->SetPosition(offset);
  if (count > 0 && fileStream_->Read(bytes.data(), count) != count) Unsupported();
  return bytes;
}

TGIS_HfaEntry TGIS_LayerIMG::ReadEntry(std::uint32_t offset) {
  // An entry is 124 bytes: next, previous, parent, child, data offset and data size as 32-bit
  // words, then a 64-byte name at 24 and a 32-byte type at 88.
  const std::vector<std::uint8_t> b = ReadAt(offset, 124);
  TGIS_HfaEntry e;
  e.Next = LE32(b.data());
  e.Prev = LE32(b.data() + 4);
  e.Parent = LE32(b.data() + 8);
  e.Child = LE32(b.data() + 12);
  e.Data = LE32(b.data() + 16);
  e.DataSize = LE32(b.data() + 20);
  e.Name = Text(b.data() + 24, 64);
  e.Type = Text(b.data() + 88, 32);
  return e;
}

void TGIS_LayerIMG::ReadHfaNode(const TGIS_HfaEntry& node, TBand& band) {
  // Edms_State holds the block count at 0 and the block table's offset at 18. The table is read,
  // and so bounded by the file size, before any block list is sized by the count.
  if (node.Type == "Edms_State") {
    const std::vector<std::uint8_t> d = ReadAt(node.Data, 26);
    const std::uint32_t count = LE32(d.data());
    const std::vector<std::uint8_t> table = ReadAt(LE32(d.data() + 18), std::int64_t(count) * 14);
    band.Blocks.assign(count, {});
    for (std::uint32_t i = 0; i < count; ++i) {
      // Each 14-byte record holds the offset at 2, the size at 6, the valid flag at 10 and the
      // compression type at 12.
      const std::uint8_t* r = table.data() + 14 * std::size_t(i);
      TBand::TBlock& b = band.Blocks[i];
      b.Offset = LE32(r + 2);
      b.Size = LE32(r + 6);
      b.Valid = LE16(r + 10) != 0;
      // A valid compressed block stops Open with its own message; a valid block reaching past the
      // file end is unsupported.
      if (b.Valid && LE16(r + 12) != 0)
        throw EImgCompressed(Format("the blocks are compressed (compression type %d), which this layer does "
                                    "not read",
                                    {int(LE16(r + 12))}));
      if (b.Valid && b.Offset + b.Size > fileSize_) Unsupported();
    }
  } else if (node.Type == "Eprj_MapInfo") {
    // five pointers (count, offset), each followed by its data
    std::int64_t at = node.Data;
    // Each pointer is a count and an offset. Its data is read, count bytes or a fixed size, and
    // the next pointer is looked for right after that data.
    auto pointer = [&](std::int64_t size) {
      const std::vector<std::uint8_t> p = ReadAt(at, 8);
      const std::int64_t count = LE32(p.data()), offset = LE32(p.data() + 4);
      const std::vector<std::uint8_t> data = ReadAt(offset, size < 0 ? count : size);
      at = offset + std::int64_t(data.size());
      return data;
    };
    pointer(-1); // the projection name
    // Only the two X corners, the upper-left Y and the pixel sizes are kept.
    const std::vector<std::uint8_t> ul = pointer(16), lr = pointer(16), size = pointer(16);
    upperLeftX_ = LEDouble(ul.data());
    upperLeftY_ = LEDouble(ul.data() + 8);
    lowerRightX_ = LEDouble(lr.data());
    pixelWidth_ = LEDouble(size.data());
    pixelHeight_ = LEDouble(size.data() + 8);
    hasMapInfo_ = true;
  } else if (node.Type == "Eimg_NonInitializedValue") {
    // a pointer (count, offset) to the one-cell base data of the value
    const std::vector<std::uint8_t> d = ReadAt(node.Data, 8);
    // Up to 20 bytes are read, fewer near the file end. A value that is not a plain number, or not
    // finite, leaves the band without no data.
    if (LE32(d.data()) >= 1) {
      const std::int64_t at = LE32(d.data() + 4);
      const std::vector<std::uint8_t> value = ReadAt(at, std::min<std::int64_t>(20, fileSize_ - at));
      double v = 0;
      if (BaseDataValue(value.data(), value.size(), v) && std::isfinite(v)) {
        band.NoData = v;
        band.HasNoData = true;
      }
    }
  } else if (node.Type == "Esta_Statistics") {
    // The minimum sits at 0 and the maximum at 8.
    const std::vector<std::uint8_t> d = ReadAt(node.Data, 48);
    band.Min = LEDouble(d.data());
    band.Max = LEDouble(d.data() + 8);
    band.HasStatistics = true;
  }
}

bool TGIS_LayerIMG::ReadHfaTree() {
  // A file that is too short, or lacks the header tag, returns false, and Open then leaves the
  // sizes at 0.
  if (fileSize_ < 20) return false;
  const std::vector<std::uint8_t> head = ReadAt(0, 20);
  if (Text(head.data(), 16) != "EHFA_HEADER_TAG") return false;
  // The 32-bit word at 16 points to a record whose word at 8 is the root entry's offset.
  const std::vector<std::uint8_t> record = ReadAt(LE32(head.data() + 16), 18);
  std::set<std::uint32_t> seen;
  // The set of seen offsets lasts for the whole walk, over bands and their children alike, so no
  // entry is read twice.
  auto visit = [&](std::uint32_t offset) {
    if (offset == 0 || offset >= fileSize_ || !seen.insert(offset).second ||
        int(seen.size()) > kMaxNodes)
      Unsupported(); // a loop, a node outside the file or a runaway tree
  };
  const std::uint32_t rootOffset = LE32(record.data() + 8);
  visit(rootOffset);
  const TGIS_HfaEntry root = ReadEntry(rootOffset);
  bands_.clear();
  for (std::uint32_t off = root.Child; off != 0;) {
    visit(off);
    const TGIS_HfaEntry e = ReadEntry(off);
    // Only Eimg_Layer children of the root become bands, numbered from 1 in sibling order.
    if (e.Type == "Eimg_Layer") {
      bands_.emplace_back();
      bands_.back().Entry = e;
    }
    off = e.Next;
  }
  if (bands_.empty()) Unsupported();
  for (TBand& band : bands_) {
    const std::vector<std::uint8_t> d = ReadAt(band.Entry.Data, 20);
    // The band record gives the width at 0, the height at 4, the pixel type at 10, the block width
    // at 12 and the block height at 16.
    const std::int64_t w = LE32(d.data()), h = LE32(d.data() + 4);
    const std::int64_t bw = LE32(d.data() + 12), bh = LE32(d.data() + 16);
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0 || w > kMaxSide || h > kMaxSide || bw > 65536 ||
        bh > 65536)
      Unsupported();
    // The first band sets the layout, and each later band must match it.
    if (&band != &bands_.front() && (w != width_ || h != height_ || bw != blockWidth_ || bh != blockHeight_))
      Unsupported(); // bands of different layouts
    width_ = int(w);
    height_ = int(h);
    blockWidth_ = int(bw);
    blockHeight_ = int(bh);
    pixelType_ = LE16(d.data() + 10);
    // every child of the band, in sibling order
    for (std::uint32_t off = band.Entry.Child; off != 0;) {
      visit(off);
      const TGIS_HfaEntry c = ReadEntry(off);
      ReadHfaNode(c, band);
      off = c.Next;
    }
  }
  bandCount_ = int(bands_.size());
  // Blocks across and down round up: 1000 columns in 64-wide blocks give 16 blocks.
  blocksAcross_ = (width_ + blockWidth_ - 1) / blockWidth_;
  const int blocksDown = (height_ + blockHeight_ - 1) / blockHeight_;
  const TBand& first = bands_.front();
  isGrid_ = isGridSource_ = false;
  switch (pixelType_) {
  // Types 0 to 4 are 1, 2, 4 and 8-bit samples, 6 is a signed 16-bit grid and 9 a 32-bit float
  // grid; any other type is unsupported.
  case 0: bitsPerSample_ = 1; bytesPerSample_ = 1; break;
  case 1: bitsPerSample_ = 2; bytesPerSample_ = 1; break;
  case 2: bitsPerSample_ = 4; bytesPerSample_ = 1; break;
  case 3: case 4: bitsPerSample_ = 8; bytesPerSample_ = 1; break;
  case 5:
    // Type 5 is read as a 16-bit grid only when the first block holds two bytes a pixel. A 64 by
    // 64 block of 8192 bytes does; one of 4096 bytes is read as 8-bit.
    if (!first.Blocks.empty() &&
        first.Blocks[0].Size / (std::int64_t(blockWidth_) * blockHeight_) == 2) {
      isGrid_ = true;
      bitsPerSample_ = 16;
      bytesPerSample_ = 2;
    } else {
      bitsPerSample_ = 8;
      bytesPerSample_ = 1;
    }
    break;
  case 6: // signed 16-bit values: elevations, read as a grid
    isGrid_ = true;
    bitsPerSample_ = 16;
    bytesPerSample_ = 2;
    break;
  case 9: isGrid_ = true; bitsPerSample_ = 32; bytesPerSample_ = 4; break;
  default: Unsupported();
  }
  // every band's blocks must be there and hold a full block
  for (const TBand& band : bands_) {
    // A short block table, or a valid block smaller than BlockBytes, is refused, so reading
    // BlockBytes from any valid block stays inside it.
    if (std::int64_t(band.Blocks.size()) < std::int64_t(blocksAcross_) * blocksDown) Unsupported();
    for (const TBand::TBlock& b : band.Blocks)
      if (b.Valid && b.Size < BlockBytes()) Unsupported();
  }
  // The first band's statistics give the range, but only for grids and 8-bit images.
  if (isGrid_ || bitsPerSample_ == 8) {
    minValue_ = float(first.Min);
    maxValue_ = float(first.Max);
  }
  // the no-data value the file gives for its first band
  if (isGrid_ && first.HasNoData) {
    noDataValue_ = float(first.NoData);
    PixelParams().SetGridNoValue(first.NoData);
  }
  // 2-bit samples are shown as 4-bit ones (0, 5, 10, 15 of a 16-grey palette)
  bitsPerPixel_ = isGrid_ ? 24 : bitsPerSample_ == 2 ? 4 : bitsPerSample_;
  outLineBytes_ = width_ * 3;
  DefaultMapping();
  return true;
}

void TGIS_LayerIMG::DefaultMapping() {
  // Bands are numbered from 1 and listed blue, green, red, as in Prepare's defaults. Three bands
  // show as 3, 2, 1, four or more as 2, 3, 4, and fewer as grey from band 1.
  if (bandCount_ >= 4)
    bufferBand_ = {2, 3, 4};
  else if (bandCount_ == 3)
    bufferBand_ = {3, 2, 1};
  else
    bufferBand_ = {1, 1, 1};
  // For each output byte, outputBuffer_ picks which of the three bufferBand_ entries feeds it.
  outputBuffer_ = {0, 1, 2};
}

void TGIS_LayerIMG::ApplyMapInfo() {
  // With usable map information, the extent is set to the upper-left corner alone.
  if (hasMapInfo_ && pixelWidth_ != 0 && pixelHeight_ != 0 && std::isfinite(upperLeftX_) &&
      std::isfinite(upperLeftY_)) {
    // The X size spreads the corner X values over width - 1 steps: 1000 to 1990 over 100 columns
    // gives 10.
    pixelSizeY_ = -pixelHeight_;
    // one pixel wide: the map information's own pixel width
    pixelSizeX_ = width_ > 1 ? (lowerRightX_ - upperLeftX_) / (width_ - 1) : pixelWidth_;
    extent_ = GisExtent(upperLeftX_, upperLeftY_, upperLeftX_, upperLeftY_);
    projectedExtent_ = extent_;
  } else {
    // Without map information the layer has no placement: zero sizes and a zero extent.
    pixelSizeX_ = pixelSizeY_ = 0;
    extent_ = GisExtent(0, 0, 0, 0);
    projectedExtent_ = extent_;
  }
}

void TGIS_LayerIMG::Open() {
  bool tagged = false;
  try {
    fileStream_ = std::make_unique<TFileStream>(path_, fmOpenRead | fmShareDenyNone);
    fileSize_ = fileStream_->Size();
    tagged = ReadHfaTree();
    if (tagged) {
      ResetPictureHeader(bitsPerPixel_);
      // Packed line bytes round up: 10 pixels of 4 bits take 5 bytes, and of 1 bit, 2 bytes.
      lineBytes_ = int((std::int64_t(width_) * bitsPerPixel_ + 7) / 8);
      // Images of 8 bits or fewer get a grey palette of 2^bits entries and are then drawn as
      // 24-bit, with the palette count reset afterwards.
      if (bitsPerPixel_ <= 8) {
        paletteCount_ = 1 << bitsPerPixel_;
        SetGrayPalette();
        outBitsPerPixel_ = 24;
        outLineBytes_ = width_ * 3;
        info_.Info.bmiHeader.biBitCount = 24;
        paletteCount_ = 0;
      } else {
        outBitsPerPixel_ = bitsPerPixel_;
        outLineBytes_ = lineBytes_;
      }
    } else {
      width_ = height_ = 0;
    }
    // A .IGW world file takes precedence over the file's own map information.
    if (!ReadWorldFile(".IGW")) ApplyMapInfo();
    TGIS_LayerPixel::Open();
  } catch (const EImgCompressed& e) {
    fileStream_.reset();
    RaiseReadError(e);
  } catch (const std::exception&) {
    fileStream_.reset();
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  SetFileInfo(Format("IMG Erdas Layer\r\n%d x %d", {width_, height_}));
}

void TGIS_LayerIMG::SetLineReader(TLineReader& reader) {
  // Grids are drawn through ReadLineColored, and all other images through the base reader.
  if (isGrid_ && bitsPerSample_ == 8)
    reader = static_cast<TLineReader>(&TGIS_LayerIMG::ReadGridLineColored8);
  else if (isGrid_)
    reader = static_cast<TLineReader>(&TGIS_LayerIMG::ReadLineColored);
  else
    reader = &TGIS_LayerPixel::ReadLine;
}

// ---- rows -------------------------------------------------------------------------------------

void TGIS_LayerIMG::LoadBlockRow(TBand& b, int blockRow, std::int64_t blockBytes) {
  // The index is cleared first so a failed load leaves no stale block row, and the buffer is
  // zeroed so invalid blocks read as 0.
  b.BlockRowIndex = -1;
  b.BlockRowBytes.assign(std::size_t(blockBytes * blocksAcross_), 0);
  if (!fileStream_) WakeUp();
  if (!fileStream_) Unsupported();
  const std::size_t base = std::size_t(blockRow) * std::size_t(blocksAcross_);
  // blocks that follow each other in the file are read in one go
  for (int c = 0; c < blocksAcross_;) {
    const TBand::TBlock& first = b.Blocks[base + std::size_t(c)];
    if (!first.Valid) {
      ++c;
      continue;
    }
    // A run grows while the next block is valid, starts where the previous one ends, and the
    // previous block is exactly blockBytes long. Blocks at 1000, 1000 + B and 1000 + 2B are
    // fetched in one read of 3B bytes.
    int end = c + 1;
    for (std::int64_t next = first.Offset + blockBytes; end < blocksAcross_; ++end, next += blockBytes) {
      const TBand::TBlock& k = b.Blocks[base + std::size_t(end)];
      if (!k.Valid || k.Offset != next || b.Blocks[base + std::size_t(end - 1)].Size != blockBytes) break;
    }
    const std::int64_t n = (end - c) * blockBytes;
    // Block offsets come from the file, so the run is checked against the file size before
    // reading.
    if (first.Offset < 0 || first.Offset > fileSize_ || n > fileSize_ - first.Offset) Unsupported();
    fileStream_->SetPosition(first.Offset);
    if (fileStream_->Read(b.BlockRowBytes.data() + std::size_t(c) * std::size_t(blockBytes), n) != n)
      Unsupported();
    c = end;
  }
  b.BlockRowIndex = blockRow;
}

std::int64_t TGIS_LayerIMG::BlockRowBits() const {
  // Samples under 8 bits take their bit width and others take whole bytes: 64 columns of 4 bits
  // make 256 bits.
  return std::int64_t(blockWidth_) * (bitsPerSample_ < 8 ? bitsPerSample_ : 8 * bytesPerSample_);
}

// A 64 by 64 block of 2-bit samples packs 8192 bits into 1024 bytes; 3 by 3 one-bit samples need 9
// bits, so 2 bytes.
std::int64_t TGIS_LayerIMG::BlockBytes() const {
  // samples of fewer than 8 bits run on from one block row to the next
  return (BlockRowBits() * blockHeight_ + 7) / 8;
}

const std::uint8_t* TGIS_LayerIMG::BandRow(int band, int row) {
  // The band number is clamped to 1 .. bandCount, and each band caches one assembled row.
  TBand& b = bands_[std::size_t(std::clamp(band, 1, bandCount_) - 1)];
  if (b.RowIndex == row) return b.Row.data();
  const std::int64_t rowBits = BlockRowBits(), blockBytes = BlockBytes();
  // the image row: each block's part of it, side by side and packed as in the blocks
  b.Row.resize(std::size_t((rowBits * blocksAcross_ + 7) / 8));
  b.RowIndex = -1;
  // Row 70 with 64-row blocks is block row 1, row 6 inside it, starting at bit 6 * rowBits of each
  // block.
  const int blockRow = row / blockHeight_, rowIn = row % blockHeight_;
  const std::int64_t firstBit = rowIn * rowBits;
  // a block row of moderate size is read whole: the next rows come from it
  constexpr std::int64_t kMostBlockRowBytes = std::int64_t(64) << 20;
  try {
    if (blockBytes * blocksAcross_ <= kMostBlockRowBytes) {
      if (b.BlockRowIndex != blockRow) LoadBlockRow(b, blockRow, blockBytes);
      for (int c = 0; c < blocksAcross_; ++c)
        CopyBits(b.BlockRowBytes.data() + std::size_t(c) * std::size_t(blockBytes), firstBit, b.Row.data(),
                 c * rowBits, rowBits);
    } else {
      // Larger block rows read only this row's bytes from each valid block, starting at the byte
      // that holds firstBit; invalid blocks stay 0.
      std::fill(b.Row.begin(), b.Row.end(), std::uint8_t(0));
      for (int c = 0; c < blocksAcross_; ++c) {
        const TBand::TBlock& block =
            b.Blocks[std::size_t(blockRow) * std::size_t(blocksAcross_) + std::size_t(c)];
        if (!block.Valid) continue;
        const std::int64_t skip = firstBit % 8;
        const std::vector<std::uint8_t> bytes = ReadAt(block.Offset + firstBit / 8, (skip + rowBits + 7) / 8);
        CopyBits(bytes.data(), skip, b.Row.data(), c * rowBits, rowBits);
      }
    }
  } catch (const Exception&) {
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  b.RowIndex = row;
  return b.Row.data();
}

int TGIS_LayerIMG::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  if (row < 0 || row >= height_ || count <= 0 || offset < 0) return 0;
  // Below 8 bits a pixel, offset and count are bytes of the packed 1 or 4-bit output line, bounded
  // by lineBytes_.
  if (bitsPerPixel_ < 8) {
    const int n = std::min(count, lineBytes_ - offset);
    if (n <= 0) return 0;
    const std::uint8_t* packed = BandRow(bufferBand_[0], row);
    if (bitsPerSample_ == 2) {
      // two samples a byte, first in the high nibble, stretched to 0 .. 15
      for (int i = 0; i < n; ++i) {
        const int x = 2 * (offset + i);
        const int hi = PackedSample(packed, x), lo = x + 1 < width_ ? PackedSample(packed, x + 1) : 0;
        // Samples 0 to 3 become 0, 5, 10 and 15, so samples 3 and 1 give 0xF5. An odd width pads
        // the last low nibble with 0.
        buffer[i] = std::uint8_t((5 * hi) << 4 | (5 * lo));
      }
      return n;
    }
    // For 1 and 4-bit images, output and file bytes match one for one, so the byte offset applies
    // to the band row directly.
    const std::uint8_t* src = packed + offset;
    for (int i = 0; i < n; ++i) // the file's first pixel is the low bit or nibble, the base's the high one
      buffer[i] = bitsPerPixel_ == 1 ? GisReverseBits(src[i]) : std::uint8_t(src[i] << 4 | src[i] >> 4);
    return n;
  }
  if (bitsPerPixel_ != 8) return 0; // 16-bit images deliver nothing
  // At 8 bits, offset and count are bytes of 3-byte pixels.
  const int first = offset / 3;
  const int pixels = std::min(count / 3, width_ - first);
  if (pixels <= 0) return 0;
  // each channel's byte from its band's sample through one table (the
  // band's look-up and its stretch to the band's maximum), all three
  // channels of a pixel in one pass
  std::uint8_t table[3][256];
  const std::uint8_t* src[3];
  for (int k = 0; k < 3; ++k) {
    // Output byte k takes the band named by the bufferBand_ entry that outputBuffer_[k] selects.
    const int buffer0 = outputBuffer_[std::size_t(k)];
    const int band = bufferBand_[std::size_t(buffer0)];
    src[k] = BandRow(band, row) + first;
    const double max = bands_[std::size_t(band - 1)].Max;
    // The band maximum, rounded and capped at 1e9, rescales the look-up value to 0 .. 255. With
    // maximum 200, a value of 100 gives 127 and 200 gives 255; a maximum of 0 or less leaves the
    // value unchanged.
    const int divisor = max > 0 ? int(Round(std::min(max, 1e9))) : 0;
    for (int s = 0; s < 256; ++s) {
      int v = bandLut_[std::size_t(s)][std::size_t(buffer0)];
      if (divisor > 0) {
        v = v * 255 / divisor;
        if (v > 254) v = 255;
      }
      table[k][s] = std::uint8_t(v);
    }
  }
  const std::uint8_t *s0 = src[0], *s1 = src[1], *s2 = src[2];
  for (int i = 0; i < pixels; ++i) {
    std::uint8_t* out = buffer + 3 * i;
    out[0] = table[0][s0[i]];
    out[1] = table[1][s1[i]];
    out[2] = table[2][s2[i]];
  }
  return pixels * 3;
}

int TGIS_LayerIMG::GridBandIndex() const {
  // A grid band set in the parameters is used when in range; otherwise the first bufferBand_ entry
  // is used.
  return gridBandInUse_ >= 1 && gridBandInUse_ <= bandCount_ ? gridBandInUse_ : bufferBand_[0];
}

int TGIS_LayerIMG::PackedSample(const std::uint8_t* row, int column) const {
  const std::int64_t bit = std::int64_t(column) * bitsPerSample_;
  // Samples are taken from the low bits up: 4-bit column 3 is bit 12, which is byte 1 shifted by 4
  // and masked to 15.
  return (row[bit >> 3] >> (bit & 7)) & ((1 << bitsPerSample_) - 1);
}

float TGIS_LayerIMG::GridValue(int band, int column, int row) {
  const std::uint8_t* p = BandRow(band, row);
  if (bitsPerSample_ < 8) return float(PackedSample(p, column));
  // 16-bit samples are signed for pixel type 6 and unsigned otherwise; 32-bit samples are float
  // bit patterns.
  if (bitsPerSample_ == 16)
    return pixelType_ == 6 ? float(std::int16_t(LE16(p + 2 * column))) : float(LE16(p + 2 * column));
  if (bitsPerSample_ == 32) {
    const std::uint32_t u = LE32(p + 4 * column);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  return float(p[column]);
}

int TGIS_LayerIMG::ReadLineColored(std::uint8_t* buffer, int row, int count, int offset) {
  const int first = offset / 3;
  const int pixels = std::min(count / 3, width_ - first);
  if (pixels <= 0 || row < 0 || row >= height_) return 0;
  const int band = GridBandIndex();
  for (int i = 0; i < pixels; ++i) {
    float v = GridValue(band, first + i, row);
    // Values above the range's maximum are drawn at the maximum; only an exact match with the
    // no-data value is drawn as no data.
    if (v > maxValue_) v = maxValue_;
    PutGridPixel(buffer + 3 * i, v, v == noDataValue_);
  }
  return pixels * 3;
}

int TGIS_LayerIMG::ReadGridLineColored8(std::uint8_t* buffer, int row, int count, int offset) {
  return ReadLineColored(buffer, row, count, offset);
}

bool TGIS_LayerIMG::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  // A cell outside the grid, or a layer without bands, gives false without reading.
  if (cell.x < 0 || cell.x >= width_ || cell.y < 0 || cell.y >= height_ || bands_.empty())
    return false;
  const float v = GridValue(GridBandIndex(), cell.x, cell.y);
  // The value is stored even when it is no data; only the return reports it, and values is resized
  // only when it is empty.
  if (values.empty()) values.resize(1);
  values[0] = v;
  return v != noDataValue_;
}

int TGIS_LayerIMG::ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) {
  if (row < 0 || row >= height_ || firstColumn < 0 || bands_.empty()) return 0;
  // n is bounded by the request, the columns left and the room in values.
  const int n = std::min({count, width_ - firstColumn, int(values.size())});
  if (n <= 0) return 0;
  const int band = GridBandIndex();
  for (int i = 0; i < n; ++i)
    values[std::size_t(i)] = GridValue(band, firstColumn + i, row);
  return n;
}

void TGIS_LayerIMG::ScanGridRange(double share) {
  // Wakes the file first, starts the range inverted and samples rows through ReadGridLine,
  // skipping no data and NaN.
  WakeUp();
  minValue_ = 3.4e38f;
  maxValue_ = -3.4e38f;
  std::vector<float> row(static_cast<std::size_t>(width_));
  GisSampleRows(height_, share, 900, [&](int r) {
    const int n = ReadGridLine(row, r, width_, 0);
    for (int i = 0; i < n; ++i) {
      const float v = row[std::size_t(i)];
      if (v == noDataValue_ || std::isnan(v)) continue;
      minValue_ = std::min(minValue_, v);
      maxValue_ = std::max(maxValue_, v);
    }
  });
}

// ---- Prepare ----------------------------------------------------------------------------------

void TGIS_LayerIMG::Prepare() {
  TGIS_ParamsPixel& px = PixelParams();
  const int bandBefore = gridBandInUse_;
  // A grid band chosen in the parameters feeds all three outputs from bufferBand_ entry 0, as
  // grey. Switching that band off again restores the default mapping.
  ApplyGridBandParameter();
  if (gridBandInUse_ != 0) {
    bufferBand_ = {gridBandInUse_, gridBandInUse_, gridBandInUse_};
    outputBuffer_ = {0, 0, 0};
  } else if (bandBefore != 0) {
    DefaultMapping();
  }
  // The parameters' no-data value replaces the file's when the two differ.
  if (float(px.GridNoValue()) != noDataValue_) noDataValue_ = float(px.GridNoValue());
  const bool gridMode = isGrid_ && (isGridSource_ || gridBandInUse_ != 0);
  // In grid mode the range is rescanned on every Prepare.
  if (gridMode && width_ > 0 && height_ > 0) ScanGridRange(-1);
  // For multi-band colour, a parameter changes its channel only when it differs from the last one
  // applied; channels are taken in blue, green, red order.
  if (!gridMode && bandCount_ > 1) {
    const int wanted[3] = {px.BlueBand(), px.GreenBand(), px.RedBand()};
    const int defaults[3] = {bandCount_ >= 4 ? 2 : bandCount_ == 3 ? 3 : 1,
                             bandCount_ >= 4 ? 3 : bandCount_ == 3 ? 2 : 1,
                             bandCount_ >= 4 ? 4 : 1};
    for (int k = 0; k < 3; ++k) {
      if (wanted[k] == appliedParams_[std::size_t(k)]) continue;
      appliedParams_[std::size_t(k)] = wanted[k];
      // A value of -1 switches a channel off by zeroing its look-up; the next band chosen for that
      // channel restores the identity look-up.
      if (wanted[k] == -1) {
        ZeroBandLut(k);
        channelOff_[std::size_t(k)] = true;
        continue;
      }
      if (channelOff_[std::size_t(k)]) {
        IdentityBandLut(k);
        channelOff_[std::size_t(k)] = false;
      }
      // A positive band is capped at the band count, so red 5 with 3 bands gives 3. Zero, or a
      // negative value other than -1, takes the default.
      bufferBand_[std::size_t(k)] = wanted[k] > 0 ? std::min(wanted[k], bandCount_) : defaults[k];
    }
  }
  TGIS_LayerPixel::Prepare();
  bandIndex_ = {0, 1, 2}; // the bands are mapped while reading
}
