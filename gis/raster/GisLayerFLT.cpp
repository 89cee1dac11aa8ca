// TGIS_LayerFLT: the companion header, rows on demand and the value range.
#include "gis/raster/GisLayerFLT.h"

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

TGIS_LayerFLT::TGIS_LayerFLT() {
  SetGridLayerDefaults();
}

TGIS_LayerFLT::~TGIS_LayerFLT() = default;

// Reads the EHdr companion through the shared grid-header reader. The callback stores the extra
// keys it knows and returns true for them, and returns false for any other key. Its numbers are
// read in dot notation only, although the header reader itself is told to accept a dot or a comma.
void TGIS_LayerFLT::ReadHdr(const std::string& path) {
  TGIS_GridHeader h;
  // the keys of the EHdr header place the grid too: the centre of the
  // top-left cell and the cell sizes, and its no-data value
  double ulx = 0, uly = 0, xdim = 0, ydim = 0;
  bool hasUlx = false, hasUly = false;
  GisReadGridHeader(path, TGIS_HeaderDecimal::DotOrComma, h, [&](const std::string& key, const std::string& value) {
    auto number = [&] { return GisHeaderNumber(value, TGIS_HeaderDecimal::Dot); };
    if (key == "ULXMAP") ulx = number(), hasUlx = true;
    else if (key == "ULYMAP") uly = number(), hasUly = true;
    else if (key == "XDIM") xdim = number();
    else if (key == "YDIM") ydim = number();
    else if (key == "NODATA") h.NoData = number(), h.HasNoData = true;
    else return false;
    return true;
  });
  width_ = h.Columns;
  height_ = h.Rows;
  swapBytes_ = h.MsbFirst;
  // A no-data value reaches three places: the float that each cell is compared against, the pixel
  // parameters, and transparency slot 0 for all three channels.
  if (h.HasNoData) {
    noDataValue_ = float(h.NoData);
    PixelParams().SetGridNoValue(h.NoData);
    transparentMask_[0] = {true, true, true};
  }
  // Without a cell size, XDIM and YDIM give it. Rows run downward, so the Y size is negated, and a
  // missing YDIM repeats XDIM: XDIM 30 alone gives 30 and -30.
  if (h.CellSize == 0 && xdim != 0) {
    pixelSizeX_ = xdim;
    pixelSizeY_ = -(ydim != 0 ? ydim : xdim);
  } else {
    pixelSizeX_ = h.CellSize;
    pixelSizeY_ = -pixelSizeX_;
  }
  const double cellY = std::fabs(pixelSizeY_);
  double x = h.LowerLeftX(pixelSizeX_), y = h.LowerLeftY(cellY);
  // ULXMAP and ULYMAP place the centre of the top-left cell and are used only when the header gave
  // neither centre nor corner keys. For example, ulx 100, uly 500, cells of 10 and 20 rows give x
  // 95 and y 500 + 5 - 200 = 305.
  if (hasUlx && hasUly && !h.HasCentre && !h.HasCorner) {
    x = ulx - pixelSizeX_ / 2;
    y = uly + cellY / 2 - height_ * cellY;
  }
  SetExtent(GisExtent(x, y, x + width_ * pixelSizeX_, y + height_ * cellY));
}

void TGIS_LayerFLT::Open() {
  try {
    // Only a .flt path reads a header. A missing or failing header leaves zero pixel sizes and a
    // zero extent, and Open goes on.
    if (SameText(ExtractFileExt(path_), ".flt")) {
      const std::string hdr = GisFindCompanionFile(path_, ".hdr");
      if (!hdr.empty()) {
        try {
          ReadHdr(hdr);
        } catch (const Exception&) {
          pixelSizeX_ = pixelSizeY_ = 0;
          SetExtent(GisExtent(0, 0, 0, 0));
        }
      } else {
        SetExtent(GisExtent(0, 0, 0, 0));
      }
    }
    SetGridLayerFormat();
    fileStream_ = std::make_unique<TFileStream>(path_, fmOpenRead | fmShareDenyNone);
    fileSize_ = fileStream_->Size();
    // the announced grid must be in the file before anything is sized by it
    if (!GisGridFits(fileSize_, 0, width_, height_, 4))
      throw EReadError("the header announces more values than the file holds");
    // Each drawn pixel is three bytes; ReadRow keeps one row of floats and its raw four bytes a
    // value.
    lineBytes_ = outLineBytes_ = width_ * 3;
    rowBuffer_.assign(std::size_t(width_), 0);
    rowBytes_.assign(std::size_t(width_) * 4, 0);
    cachedRow_ = -1;
    // The range starts inverted so the first sampled value sets both ends.
    maxValue_ = -3.4e38f;
    minValue_ = 3.4e38f;
    ComputeMinMax();
    TGIS_LayerPixel::Open();
  } catch (const std::exception&) {
    MakeDormant();
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  SetFileInfo(Format("Arc/Info Float(Binary) Grid Format (FLT)\r\n%d x %d", {width_, height_}));
}

// Keeps one decoded row, so asking for the cached row again costs nothing. The cache is cleared
// before reading so a failed read leaves no stale row; row 3 of a 1000-wide grid starts at byte
// 12,000.
void TGIS_LayerFLT::ReadRow(int row) {
  if (row == cachedRow_) return;
  if (!fileStream_) WakeUp();
  cachedRow_ = -1;
  if (!fileStream_ ||
      !GisReadExactly(*fileStream_, fileSize_, std::int64_t(row) * width_ * 4, rowBytes_.data(),
                      std::int64_t(rowBytes_.size())))
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  for (int i = 0; i < width_; ++i)
    rowBuffer_[std::size_t(i)] = gis_grid_bytes::LoadFloat(&rowBytes_[std::size_t(i) * 4], swapBytes_);
  cachedRow_ = row;
}

void TGIS_LayerFLT::ComputeMinMax(double fraction) {
  GisSampleRows(height_, fraction, 750, [&](int row) {
    ReadRow(row);
    // Cells equal to the no-data value, and NaN, do not widen the range; each sampled row passes
    // through the one-row cache and replaces it.
    for (float v : rowBuffer_) {
      if (v == noDataValue_ || std::isnan(v)) continue;
      minValue_ = std::min(minValue_, v);
      maxValue_ = std::max(maxValue_, v);
    }
  });
}

int TGIS_LayerFLT::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  // Offset and count are bytes of 3-byte output pixels: offset 300 and count 600 on a 250-wide
  // grid give first 100 and 150 pixels.
  const int first = offset / 3;
  const int pixels = std::min(count / 3, width_ - first);
  if (pixels <= 0 || first < 0 || row < 0 || row >= height_) return 0;
  ReadRow(row);
  return GisPutGridValues(*this, buffer, rowBuffer_.data() + first, pixels);
}

bool TGIS_LayerFLT::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  if (cell.x < 0 || cell.x >= width_ || cell.y < 0 || cell.y >= height_) return false;
  if (!fileStream_) WakeUp();
  // A single cell is read straight from the file, bypassing the row cache. The value is stored
  // even when it is no data; only the return value says so.
  std::uint8_t b[4];
  if (!fileStream_ ||
      !GisReadExactly(*fileStream_, fileSize_, (std::int64_t(cell.y) * width_ + cell.x) * 4, b, 4))
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  const float v = gis_grid_bytes::LoadFloat(b, swapBytes_);
  if (values.empty()) values.resize(1);
  values[0] = v;
  return v != noDataValue_;
}

int TGIS_LayerFLT::ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) {
  if (row < 0 || row >= height_ || firstColumn < 0) return 0;
  const int n = std::min({count, width_ - firstColumn, int(values.size())});
  if (n <= 0) return 0;
  ReadRow(row);
  std::copy_n(rowBuffer_.begin() + firstColumn, n, values.begin());
  return n;
}
