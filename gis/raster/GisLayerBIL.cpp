// TGIS_LayerBIL: the header, colour and grey rows, and the grid readers.
#include "gis/raster/GisLayerBIL.h"

#include <algorithm>
#include <cmath>

#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// Header values replace these defaults only in Open, so a layer that is never opened keeps the
// grid-layer defaults with a no-data value of -9999.
TGIS_LayerBIL::TGIS_LayerBIL() {
  SetGridLayerDefaults();
  isGrid_ = false; // images of several bands; one band turns it on at Open
  noDataValue_ = -9999;
}

TGIS_LayerBIL::~TGIS_LayerBIL() = default;

// Reads at most 64 kB of the companion ".hdr" and splits it at each '\n' into key and value pairs.
// Keys it does not know are skipped, and a repeated key keeps its last value. It then derives the
// extent, pixel sizes and row byte counts from whatever was read. It returns false when no ".hdr"
// exists, or at a LAYOUT other than "BIL"; keys read before that LAYOUT line stay set.
bool TGIS_LayerBIL::ReadBilHeader() {
  // Zeroed first, so a missing header leaves no pixel size from an earlier read.
  pixelSizeX_ = pixelSizeY_ = 0;
  const std::string hdr = GisFindCompanionFile(path_, ".hdr");
  if (hdr.empty()) return false;
  std::string text;
  {
    TFileStream f(hdr, fmOpenRead | fmShareDenyNone);
    // a header is a few lines: more than 64 kB is not one
    text.resize(std::size_t(std::min<std::int64_t>(f.Size(), 65536)));
    if (!text.empty()) f.ReadBuffer(text.data(), std::int64_t(text.size()));
  }
  // Zero means the header gave no positive TOTALROWBYTES, and the row length is then computed from
  // the bands.
  std::int64_t totalRowBytes = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string key, value;
    GisHeaderKeyValue(text.substr(at, end - at), key, value);
    // On the last line `end` equals the text size, so `at` moves past the end and the loop stops.
    at = end + 1;
    try {
      auto number = [&] { return GisHeaderNumber(value, TGIS_HeaderDecimal::Dot); };
      auto integer = [&] {
        Int64 v = 0;
        if (!TryStrToInt64(value, v)) throw EConvertError("not an integer");
        return v;
      };
      // Clamped into [-1, INT32_MAX] so a huge count cannot overflow an int. Any negative becomes
      // -1, which Open rejects through its size, band and bit checks.
      auto count = [&] { return int(std::clamp<Int64>(integer(), -1, INT32_MAX)); };
      // Only "M" selects big-endian; any other value, such as "I", leaves samples little-endian.
      if (key == "BYTEORDER") bigEndian_ = value == "M";
      else if (key == "LAYOUT") {
        if (value != "BIL") return false;
      } else if (key == "NROWS") rows_ = count();
      else if (key == "NCOLS") columns_ = count();
      else if (key == "ULXMAP") ulx_ = number();
      else if (key == "ULYMAP") uly_ = number();
      else if (key == "XDIM") xdim_ = number();
      else if (key == "YDIM") ydim_ = number();
      else if (key == "NODATA") noDataValue_ = float(number());
      else if (key == "NBANDS") bands_ = count();
      else if (key == "NBITS") bits_ = count();
      else if (key == "TOTALROWBYTES") totalRowBytes = integer();
    } catch (const EConvertError&) {
      // a value that is no number leaves the key at its default
    }
  }
  // The extent starts as the upper-left corner alone, a single point.
  extent_ = GisExtent(ulx_, uly_, ulx_, uly_);
  projectedExtent_ = extent_;
  pixelSizeX_ = xdim_;
  // Negated because rows run downwards. A YDIM of 0.5 gives a y step of -0.5.
  pixelSizeY_ = -ydim_;
  // One band's samples of one row, rounded up to whole bytes; negative counts count as 0. For
  // example, 1001 columns of 16 bits give (16016 + 7) / 8 = 2002 bytes.
  bandLineBytes_ = (std::int64_t(std::max(columns_, 0)) * std::max(bits_, 0) + 7) / 8;
  // Without TOTALROWBYTES, a file row is one band line per band: 3 bands of 2002 bytes give 6006.
  fileRowBytes_ = totalRowBytes > 0 ? totalRowBytes : bandLineBytes_ * std::max(bands_, 0);
  return true;
}

void TGIS_LayerBIL::Open() {
  try {
    if (ReadBilHeader()) {
      if (bits_ != 8 && bits_ != 16 && bits_ != 32) throw EReadError("unknown sample size");
      if (bits_ == 32 && bands_ != 1) throw EReadError("32-bit samples only in single-band grids");
      if (bands_ < 1 || columns_ <= 0 || rows_ <= 0) throw EReadError("no size");
      // the bands drawn must lie inside a file row, and every row in the file
      if (bandLineBytes_ * std::min(bands_, 3) > fileRowBytes_)
        throw EReadError("the bands are longer than a file row");
      fileStream_ = std::make_unique<TFileStream>(path_, fmOpenRead | fmShareDenyNone);
      fileSize_ = fileStream_->Size();
      if (!GisGridFits(fileSize_, 0, fileRowBytes_, rows_, 1))
        throw EReadError("the header announces more rows than the file holds");
      width_ = columns_;
      height_ = rows_;
      lineBytes_ = int(bandLineBytes_);
      // One or two bands are drawn grey from band 1; three or more are drawn in colour.
      bitsPerPixel_ = bands_ < 3 ? 8 : 24;
      info_.Info.bmiHeader.biSize = 40;
      ResetPictureHeader(bitsPerPixel_);
      info_.Info.bmiHeader.biWidth = width_;
      info_.Info.bmiHeader.biHeight = height_;
      SetGrayPalette();
      // both depths are delivered as 3 bytes a pixel
      outBitsPerPixel_ = 24;
      outLineBytes_ = width_ * 3;
      if (bitsPerPixel_ == 8) {
        info_.Info.bmiHeader.biBitCount = 24;
        paletteCount_ = 0;
      }
      // The world file is chosen by extension and read only when it exists: ".BLW" for ".BIL",
      // ".DMW" for ".DEM".
      const std::string ext = UpperCase(ExtractFileExt(path_));
      if (ext == ".BIL" && !GisFindCompanionFile(path_, ".BLW").empty())
        ReadWorldFile(".BLW");
      else if (ext == ".DEM" && !GisFindCompanionFile(path_, ".DMW").empty())
        ReadWorldFile(".DMW");
      // Identity tables, so each colour image draws its stored bytes unchanged; images of more
      // than three bands replace them through SetBrightTables.
      for (int i = 0; i < 256; ++i)
        for (auto& t : bandTables_)
          t[std::size_t(i)] = std::uint8_t(i);
      // A single band makes the layer a grid. The row caches are reset, and the range starts
      // inverted so that the first counted value sets both ends.
      if (bands_ == 1) {
        isGrid_ = true;
        rowBuffer_.assign(std::size_t(width_), 0);
        scratch_.assign(std::size_t(width_) * std::size_t(SampleBytes()), 0);
        heldRow_ = blockFirst_ = -1;
        keptRows_ = {};
        rowKept_ = {};
        minValue_ = 3.4e38f;
        maxValue_ = -3.4e38f;
        transparentMask_[0] = {true, true, true};
        // the header's no-data value (or its default) stays the grid's when
        // it is drawn: drawing takes it from the style
        PixelParams().SetGridNoValue(noDataValue_);
        // Runs after the no-data value is settled, because the scan skips that value when it
        // widens the range.
        ScanGridRange(-1);
      } else if (bands_ > 3) {
        SetBrightTables();
      }
    }
    // The base Open also runs when no header was found, since ReadBilHeader then returned false
    // without throwing.
    TGIS_LayerPixel::Open();
  } catch (const std::exception&) {
    MakeDormant();
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  // The reported depth is 16 for 16-bit samples, 32 for 32-bit grids, and otherwise the drawn
  // depth: a 3-band 8-bit image reports 24.
  const int bits = bits_ == 16 ? 16 : (bits_ == 32 && bands_ == 1) ? 32 : bitsPerPixel_;
  SetFileInfo(Format("Band Interleaved by Line Format - (BIL/SPOT)\r\n%d x %d; %d bit; %d band(s)",
                     {width_, height_, bits, bands_}));
}

// Each entry is cut at 255 after integer division. In table 2, i = 40 gives 4400 / 21 = 209 and i
// = 50 gives 261, cut to 255. In table 0, i = 100 gives 11000 / 46 = 239.
void TGIS_LayerBIL::SetBrightTables() {
  for (int i = 0; i < 256; ++i) {
    bandTables_[2][std::size_t(i)] = std::uint8_t(std::min(255, i * 110 / 21));
    bandTables_[1][std::size_t(i)] = std::uint8_t(std::min(255, i * 110 / 18));
    bandTables_[0][std::size_t(i)] = std::uint8_t(std::min(255, i * 110 / 46));
  }
}

// Grid sources get ReadLineColored; PeekGridValues serves values only while exactly this reader is
// set.
void TGIS_LayerBIL::SetLineReader(TLineReader& reader) {
  if (isGridSource_)
    reader = static_cast<TLineReader>(&TGIS_LayerBIL::ReadLineColored);
  else
    TGIS_LayerPixel::SetLineReader(reader);
}

std::uint8_t TGIS_LayerBIL::SampleByte(const std::uint8_t* p) const {
  if (bits_ == 8) return p[0];
  // The high byte of the 16-bit value in the file's byte order: 0x1234 gives 0x12.
  return std::uint8_t(gis_grid_bytes::Load16(p, bigEndian_) >> 8);
}

int TGIS_LayerBIL::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  if (row < 0 || row >= height_ || count <= 0 || offset < 0 || width_ <= 0) return 0;
  // A dormant layer reopens its file here; if it is still closed afterwards, the read fails.
  if (!fileStream_) WakeUp();
  if (!fileStream_) throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  const std::int64_t rowAt = std::int64_t(row) * fileRowBytes_;
  const int sampleBytes = SampleBytes();
  // For colour, count and offset are bytes of 3-byte pixels. Offset 30 and count 300 on a 120-wide
  // image give first = 10 and n = min(100, 110) = 100. Each band is read as its own plane into
  // scratch_.
  if (bands_ >= 3) {
    const int first = offset / 3;
    const int n = std::min(count / 3, width_ - first);
    if (n <= 0) return 0;
    scratch_.resize(std::size_t(n) * std::size_t(sampleBytes) * 3);
    for (int b = 0; b < 3; ++b) {
      std::uint8_t* band = scratch_.data() + std::size_t(b) * std::size_t(n) * std::size_t(sampleBytes);
      if (!GisReadExactly(*fileStream_, fileSize_,
                          rowAt + b * bandLineBytes_ + std::int64_t(first) * sampleBytes, band,
                          std::int64_t(n) * sampleBytes))
        throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
    }
    const std::size_t plane = std::size_t(n) * std::size_t(sampleBytes);
    for (int i = 0; i < n; ++i) {
      const std::size_t s = std::size_t(i) * std::size_t(sampleBytes);
      // Bytes are written B,G,R, so band 3 goes to byte 0 and band 1 to byte 2, each through its
      // table.
      buffer[3 * i] = bandTables_[2][SampleByte(&scratch_[2 * plane + s])];
      buffer[3 * i + 1] = bandTables_[1][SampleByte(&scratch_[plane + s])];
      buffer[3 * i + 2] = bandTables_[0][SampleByte(&scratch_[s])];
    }
    return n * 3;
  }
  // fewer bands: `count` samples of band 1 from sample `offset`
  const int n = std::min(count, width_ - offset);
  if (n <= 0) return 0;
  if (bits_ == 16) {
    scratch_.resize(std::size_t(n) * 2);
    if (!GisReadExactly(*fileStream_, fileSize_, rowAt + 2 * std::int64_t(offset), scratch_.data(),
                        std::int64_t(n) * 2))
      throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
    for (int i = 0; i < n; ++i) {
      const int v = gis_grid_bytes::Load16(&scratch_[std::size_t(i) * 2], bigEndian_);
      // For example, v = 16364 gives 0 / 256 + 128 = 128, and v = 0 gives -127 + 128 = 1, because
      // the division truncates towards zero. Only the low byte is kept.
      buffer[i] = std::uint8_t(((2 * v - 32728) / 256 + 128) & 0xFF);
    }
    return n;
  }
  // 8-bit samples go straight into the caller's buffer with no conversion.
  if (!GisReadExactly(*fileStream_, fileSize_, rowAt + offset, buffer, n))
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  return n;
}

float TGIS_LayerBIL::Sample(const std::uint8_t* p) const {
  using namespace gis_grid_bytes;
  if (bits_ == 8) return float(p[0]);
  // 16-bit samples are signed; 32-bit samples are floats.
  if (bits_ == 16) return float(std::int16_t(Load16(p, bigEndian_)));
  return LoadFloat(p, bigEndian_);
}

// Returns a pointer into rowBlock_ that stays valid until a row outside the current block is asked
// for.
const std::uint8_t* TGIS_LayerBIL::GridRowBytes(int row) {
  const std::int64_t rowBytes = std::int64_t(width_) * SampleBytes();
  if (blockFirst_ < 0 || row < blockFirst_ || row >= blockFirst_ + blockRows_) {
    // Cleared before reading, so a read that throws leaves no block marked valid.
    blockFirst_ = -1;
    // Rows are read about 64 kB at a time, aligned to the block: a drawing
    // takes rows top down, and one read serves the rows that follow.
    constexpr std::int64_t kBlockBytes = 65536;
    // Rows per block: with 2000-byte rows, 65536 / 2000 = 32, clamped to the range 1 to height_.
    const int per = int(std::clamp<std::int64_t>(kBlockBytes / std::max<std::int64_t>(fileRowBytes_, 1), 1,
                                                 std::max(height_, 1)));
    // Row 70 then loads rows 64 to 95, or fewer at the bottom of the image.
    int first = row / per * per;
    int rows = std::min(per, height_ - first);
    // The last row of the block contributes only its sample bytes, so file padding after it need
    // not exist.
    rowBlock_.resize(std::size_t((rows - 1) * fileRowBytes_ + rowBytes));
    if (!GisReadExactly(*fileStream_, fileSize_, std::int64_t(first) * fileRowBytes_, rowBlock_.data(),
                        std::int64_t(rowBlock_.size()))) {
      // the file changed since it was opened: the row alone, as far as it is there
      first = row, rows = 1;
      rowBlock_.resize(std::size_t(rowBytes));
      if (!GisReadExactly(*fileStream_, fileSize_, std::int64_t(row) * fileRowBytes_, rowBlock_.data(),
                          rowBytes))
        throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
    }
    blockFirst_ = first;
    blockRows_ = rows;
  }
  // Rows within the block are fileRowBytes_ apart.
  return rowBlock_.data() + std::int64_t(row - blockFirst_) * fileRowBytes_;
}

void TGIS_LayerBIL::MakeDormant() {
  // The caches and held_, which can point into keptRows_, are dropped together, so no pointer
  // outlives its storage.
  keptRows_ = {};
  rowKept_ = {};
  heldRow_ = -1;
  held_ = nullptr;
  TGIS_LayerPixel::MakeDormant();
}

void TGIS_LayerBIL::ReadGridRow(int row) {
  // The same row twice costs nothing; held_ already points at its values.
  if (row == heldRow_) return;
  if (!fileStream_) {
    WakeUp();
    blockFirst_ = -1; // read again: the file may have changed meanwhile
    keptRows_ = {};
    rowKept_ = {};
  }
  // Cleared before any read, so a throw leaves no stale row counted as held.
  heldRow_ = -1;
  if (!fileStream_) throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  constexpr std::int64_t kBilKeptCells = std::int64_t(1) << 24;
  float* out = rowBuffer_.data();
  // Grids of at most 2^24 = 16,777,216 cells keep every converted row. A 4000 x 4000 grid
  // qualifies; a 5000 x 4000 grid converts each row into rowBuffer_, and that row is overwritten
  // by the next read.
  if (std::int64_t(width_) * height_ <= kBilKeptCells && width_ > 0) {
    // The kept storage is allocated at the first row read after Open or a wake-up.
    if (rowKept_.empty()) {
      keptRows_.resize(std::size_t(width_) * std::size_t(height_));
      rowKept_.assign(std::size_t(height_), false);
    }
    out = keptRows_.data() + std::size_t(row) * std::size_t(width_);
    if (rowKept_[std::size_t(row)]) {
      held_ = out;
      heldRow_ = row;
      return;
    }
  }
  const std::uint8_t* p = GridRowBytes(row);
  using namespace gis_grid_bytes;
  // one loop for each sample layout
  if (bits_ == 8) {
    for (int i = 0; i < width_; ++i)
      out[i] = float(p[i]);
  } else if (bits_ == 16 && bigEndian_) {
    for (int i = 0; i < width_; ++i)
      out[i] = float(std::int16_t(LoadBE16(p + 2 * i)));
  } else if (bits_ == 16) {
    for (int i = 0; i < width_; ++i)
      out[i] = float(std::int16_t(LoadLE16(p + 2 * i)));
  } else if (bigEndian_) {
    for (int i = 0; i < width_; ++i)
      out[i] = LoadFloat(p + 4 * i, true);
  } else {
    for (int i = 0; i < width_; ++i)
      out[i] = LoadFloat(p + 4 * i, false);
  }
  if (!rowKept_.empty()) rowKept_[std::size_t(row)] = true;
  held_ = out;
  heldRow_ = row;
}

void TGIS_LayerBIL::ScanGridRange(double share) {
  if (!fileStream_) WakeUp();
  // GisSampleRows picks the rows. The range only widens here; Open resets it.
  GisSampleRows(height_, share, 900, [&](int row) {
    ReadGridRow(row);
    // in locals: the row's floats could otherwise be the members themselves
    const float noData = noDataValue_;
    float lo = minValue_, hi = maxValue_;
    const float* values = held_;
    for (int i = 0; i < width_; ++i) {
      const float v = values[i];
      // No-data cells and NaNs are left out of the range.
      if (v == noData || std::isnan(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    minValue_ = lo;
    maxValue_ = hi;
  });
}

int TGIS_LayerBIL::ReadLineColored(std::uint8_t* buffer, int row, int count, int offset) {
  // Byte count and offset are turned into pixels: offset 30 and count 300 give pixels 10 to 109,
  // cut at the row end.
  const int first = offset / 3;
  const int pixels = std::min(count / 3, width_ - first);
  if (pixels <= 0 || first < 0 || row < 0 || row >= height_) return 0;
  ReadGridRow(row);
  return GisPutGridValues(*this, buffer, held_ + first, pixels);
}

// Unlike ReadLineColored, first and count here are in values, not bytes. The pointer lasts until
// the next row read.
const float* TGIS_LayerBIL::PeekGridValues(int row, int first, int count, int& got, bool& noDataTested) {
  // the values ReadLineColored colours
  got = 0;
  noDataTested = true;
  if (!isGridSource_ || lineReader_ != static_cast<TLineReader>(&TGIS_LayerBIL::ReadLineColored))
    return nullptr;
  const int pixels = std::min(count, width_ - first);
  if (pixels <= 0 || first < 0 || row < 0 || row >= height_) return nullptr;
  ReadGridRow(row);
  got = pixels;
  return held_ + first;
}

int TGIS_LayerBIL::ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) {
  if (!isGridSource_) return TGIS_LayerPixel::ReadGridLine(values, row, count, firstColumn);
  if (count <= 0 || row < 0 || row >= height_ || firstColumn < 0) return 0;
  // Limited by the columns left and the room in `values`: 10 values asked from column 95 of a
  // 100-wide grid give 5.
  const int n = std::min({count, width_ - firstColumn, int(values.size())});
  if (n <= 0) return 0;
  ReadGridRow(row);
  std::copy_n(held_ + firstColumn, n, values.begin());
  return n;
}

bool TGIS_LayerBIL::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  if (!isGridSource_) return TGIS_LayerPixel::GetGridValue(cell, values);
  if (cell.x < 0 || cell.x >= width_ || cell.y < 0 || cell.y >= height_) return false;
  // Reads the one sample straight from the file, bypassing the row caches.
  if (!fileStream_) WakeUp();
  std::uint8_t b[4];
  const int sampleBytes = SampleBytes();
  if (!fileStream_ ||
      !GisReadExactly(*fileStream_, fileSize_,
                      std::int64_t(cell.y) * fileRowBytes_ + std::int64_t(cell.x) * sampleBytes, b,
                      sampleBytes))
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  const float v = Sample(b);
  // The value is stored even for no-data cells; only the return value marks them.
  if (values.empty()) values.resize(1);
  values[0] = v;
  return v != noDataValue_;
}
