// TGIS_LayerBT: the header and its companion, column-gathered rows and the
// value range.
#include "gis/raster/GisLayerBT.h"

#include <algorithm>
#include <cmath>

#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {
// The fixed header length in bytes; every value offset, in ValueAt and ColumnStart, is counted
// from here.
constexpr int kBinaryTerrainHeader = 256;
}

TGIS_LayerBT::TGIS_LayerBT() {
  SetGridLayerDefaults();
  // No-data stays -9999 unless a keyword companion header supplies its own value.
  noDataValue_ = -9999;
}

TGIS_LayerBT::~TGIS_LayerBT() {
  MakeDormant();
}

void TGIS_LayerBT::Open() {
  try {
    bool placed = false;
    if (ExtractFileExt(path_) == ".bt") {
      const std::string prj = GisPathWithoutExt(path_) + ".prj";
      if (FileExists(prj)) {
        try {
          TGIS_GridHeader h;
          // A companion that reads as a keyword header places the layer; one that throws while
          // being read zeroes the geometry but still counts as placed, so the .bt bounds are not
          // used either.
          GisReadGridHeader(prj, TGIS_HeaderDecimal::Locale, h);
          // a projection text (no keyword) leaves the placement to the header
          if (h.Any) {
            width_ = h.Columns;
            height_ = h.Rows;
            if (h.HasNoData) {
              noDataValue_ = float(h.NoData);
              transparentMask_[0] = {true, true, true};
            }
            pixelSizeX_ = h.CellSize;
            // Cells are square: the companion's one cell size gives both axes, and the extent
            // grows from the lower-left corner by width and height times that size.
            pixelSizeY_ = -pixelSizeX_;
            const double x = h.LowerLeftX(pixelSizeX_), y = h.LowerLeftY(pixelSizeX_);
            SetExtent(GisExtent(x, y, x + width_ * pixelSizeX_, y + height_ * pixelSizeX_));
            placed = true;
          }
        } catch (const Exception&) {
          pixelSizeX_ = pixelSizeY_ = 0;
          SetExtent(GisExtent(0, 0, 0, 0));
          placed = true;
        }
      }
    }
    SetGridLayerFormat();
    fileStream_ = std::make_unique<TFileStream>(path_, fmOpenRead | fmShareDenyNone);
    fileSize_ = fileStream_->Size();
    std::uint8_t h[kBinaryTerrainHeader];
    // Any failure from here on is caught below, makes the layer dormant and is rethrown as a
    // file-read error for path_.
    if (!GisReadExactly(*fileStream_, fileSize_, 0, h, kBinaryTerrainHeader))
      throw EReadError("no header");
    using namespace gis_grid_bytes;
    // Header fields: width at byte 10, height at 14, value size at 18, float flag at 20, then
    // left, right, bottom and top as doubles from byte 28.
    width_ = std::int32_t(LoadLE32(h + 10));
    height_ = std::int32_t(LoadLE32(h + 14));
    dataSize_ = LoadLE16(h + 18);
    const int floatFlag = LoadLE16(h + 20);
    const double left = LoadLEDouble(h + 28), right = LoadLEDouble(h + 36);
    const double bottom = LoadLEDouble(h + 44), top = LoadLEDouble(h + 52);
    // 2 bytes are 16-bit integers; 4 bytes floats, or 32-bit integers
    // when the floating-point flag is clear
    if (dataSize_ != 2 && dataSize_ != 4) throw EReadError("unknown value size");
    floats_ = dataSize_ == 4 && floatFlag != 0;
    // This check runs before any buffer is sized from width and height, so a header announcing
    // more values than the file holds never allocates or reads past the end.
    if (!GisGridFits(fileSize_, kBinaryTerrainHeader, width_, height_, dataSize_))
      throw EReadError("the header announces more values than the file holds");
    lineBytes_ = outLineBytes_ = 3 * width_;
    rowBuffer_.assign(std::size_t(width_), 0);
    cachedRow_ = cachedColumn_ = -1;
    cachedCount_ = 0;
    scale_.Value = cachedScale_ = 1.0;
    // The range starts inverted so that the first value read sets both ends.
    maxValue_ = -3.4e38f;
    minValue_ = 3.4e38f;
    // The header's bounds are the grid's outer edges. The vertical scale
    // (byte 62) scales neither the geometry nor the values.
    pixelSizeX_ = (right - left) / width_;
    // Example: left 0, right 1000, width 100 gives 10; bottom 0, top 500, height 50 gives -10.
    pixelSizeY_ = (bottom - top) / height_;
    // The header bounds are taken only when both sizes are finite, x is positive and y is
    // negative; otherwise the geometry is zeroed.
    if (!placed) {
      if (std::isfinite(pixelSizeX_) && std::isfinite(pixelSizeY_) && pixelSizeX_ > 0 &&
          pixelSizeY_ < 0)
        SetExtent(GisExtent(left, bottom, right, top));
      else
        pixelSizeX_ = pixelSizeY_ = 0, SetExtent(GisExtent(0, 0, 0, 0));
    }
    ComputeMinMax(1);
    TGIS_LayerPixel::Open();
  } catch (const std::exception&) {
    MakeDormant();
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  SetFileInfo(Format("Binary Terrian Grid Format(BT)\r\n%d x %d; ", {width_, height_}) +
              (floats_ ? "floats" : "integers"));
}

float TGIS_LayerBT::Decode(const std::uint8_t* p) const {
  using namespace gis_grid_bytes;
  // Both integer layouts are read as signed.
  if (dataSize_ == 2) return float(std::int16_t(LoadLE16(p)));
  if (floats_) return LoadFloat(p, false);
  return float(std::int32_t(LoadLE32(p)));
}

std::int64_t TGIS_LayerBT::ColumnStart(int column) const {
  // Values are stored column after column. Example: height 50, 2-byte values, column 3 starts at
  // 256 + 3*50*2 = 556.
  return kBinaryTerrainHeader + std::int64_t(column) * height_ * dataSize_;
}

float TGIS_LayerBT::ValueAt(std::int64_t index) {
  std::uint8_t b[4];
  ReadValueBytes(kBinaryTerrainHeader + index * dataSize_, b, dataSize_);
  ++valueReads_;
  return Decode(b);
}

void TGIS_LayerBT::ComputeMinMax(double fraction) {
  if (width_ <= 0 || height_ <= 0) return;
  const std::int64_t columnBytes = std::int64_t(height_) * dataSize_;
  // Where every column is taken they are read about 1 MB at a time.
  const bool every = (fraction > 0 && fraction <= 1 ? std::max(1.0, double(Round(fraction * width_)))
                                                     : double(std::min(width_, 200))) >= width_;
  // Example: height 1000 with 4-byte values gives 4000-byte columns, so 262 columns are read at a
  // time. A sampled scan reads one column at a time.
  const int perRead = every ? int(std::clamp<std::int64_t>((std::int64_t(1) << 20) / columnBytes, 1, width_)) : 1;
  std::vector<std::uint8_t> columns(std::size_t(perRead) * std::size_t(columnBytes));
  int heldFirst = -1, held = 0;
  float lo = minValue_, hi = maxValue_;
  auto widen = [&](float v) {
    // NaN compares false both ways and is passed over
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  };
  GisSampleRows(width_, fraction, 200, [&](int c) {
    // A column outside the held block triggers a read of a new block that starts at it and stops
    // at the last column.
    if (c < heldFirst || c >= heldFirst + held) {
      held = std::min(perRead, width_ - c);
      heldFirst = c;
      ReadValueBytes(ColumnStart(c), columns.data(), held * columnBytes);
    }
    const std::uint8_t* p = columns.data() + std::int64_t(c - heldFirst) * columnBytes;
    using namespace gis_grid_bytes;
    // one loop for each value layout
    if (dataSize_ == 2)
      for (int r = 0; r < height_; ++r)
        widen(float(std::int16_t(LoadLE16(p + 2 * r))));
    else if (floats_)
      for (int r = 0; r < height_; ++r)
        widen(LoadFloat(p + 4 * r, false));
    else
      for (int r = 0; r < height_; ++r)
        widen(float(std::int32_t(LoadLE32(p + 4 * r))));
  });
  // lo and hi start from the stored range, so later calls only widen it.
  minValue_ = lo;
  maxValue_ = hi;
}

int TGIS_LayerBT::Gather(int r, int c0, int count) {
  count = std::min(count, width_);
  // The cache is reused only for the same row, start column and scale, and only when no more
  // values are asked for than are held.
  if (r == cachedRow_ && c0 == cachedColumn_ && scale_.Value == cachedScale_ && count <= cachedCount_)
    return cachedCount_;
  // The cache is invalidated before filling, so a throw inside BandValue leaves no stale hit.
  cachedRow_ = -1;
  int n = 0;
  GisWalkScaledColumns(c0, width_, scale_.Value, count,
                       [&](int c) { rowBuffer_[std::size_t(n++)] = BandValue(c, r); });
  cachedRow_ = r;
  cachedColumn_ = c0;
  cachedScale_ = scale_.Value;
  cachedCount_ = n;
  return n;
}

int TGIS_LayerBT::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  if (width_ <= 0 || height_ <= 0 || count <= 0 || offset < 0) return 0;
  const int r = scale_.RowFromBottom(row, height_);
  // The offset is in RGB bytes and scaled back to a source column. Example: offset 300 at scale
  // 0.5 is pixel 100, which is column 200.
  const int c0 = int(Round((offset / 3) / scale_.Value));
  const int n = Gather(r, c0, count / 3);
  const int pixels = std::min(n, count / 3);
  PutGridPixels(buffer, rowBuffer_.data(), nullptr, pixels, false);
  // The result counts bytes written: three per pixel.
  return std::max(pixels, 0) * 3;
}

const float* TGIS_LayerBT::PeekGridValues(int row, int first, int count, int& got, bool& noDataTested) {
  // the values ReadLine colours (it tests no cell for no data)
  got = 0;
  noDataTested = false;
  // Any other line reader gives nullptr.
  if (lineReader_ != &TGIS_LayerPixel::ReadLine) return nullptr;
  if (width_ <= 0 || height_ <= 0 || count <= 0 || first < 0) return nullptr;
  const int r = scale_.RowFromBottom(row, height_);
  const int c0 = int(Round(first / scale_.Value));
  got = std::max(0, std::min(Gather(r, c0, count), count));
  return got > 0 ? rowBuffer_.data() : nullptr;
}

int TGIS_LayerBT::ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) {
  if (width_ <= 0 || height_ <= 0 || count <= 0 || firstColumn < 0) return 0;
  const int r = scale_.RowFromBottom(row, height_);
  const int c0 = int(Round(firstColumn / scale_.Value));
  // Screen columns are converted to source values and capped by the room in `values`.
  const int wanted = std::min(int(Round(scale_.Value * count)), int(values.size()));
  const int n = std::min(Gather(r, c0, wanted), wanted);
  std::copy_n(rowBuffer_.begin(), std::max(n, 0), values.begin());
  return std::max(n, 0);
}

bool TGIS_LayerBT::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  if (cell.x < 0 || cell.x >= width_ || cell.y < 0 || cell.y >= height_) return false;
  // Each column is stored bottom up while cell.y counts from the top. Example: height 50, cell
  // (2,0) gives 3*50-0-1 = 149, the top value of column 2.
  const float v = ValueAt((std::int64_t(cell.x) + 1) * height_ - cell.y - 1);
  // A non-empty vector keeps its size; only its first entry is set.
  if (values.empty()) values.resize(1);
  values[0] = v;
  return true;
}
