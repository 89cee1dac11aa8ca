// The grid file layers' shared readers.
#include "gis/raster/GisGridFiles.h"

#include <algorithm>
#include <cmath>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/raster/GisLayerPixel.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// Checks the whole range against the known size before seeking, and subtracts instead of adding so
// a huge offset plus n cannot overflow; a zero-length request inside the stream succeeds without
// touching it.
bool GisReadExactly(TStream& stream, std::int64_t size, std::int64_t offset, void* buffer,
                    std::int64_t n) {
  if (offset < 0 || n < 0 || offset > size || n > size - offset) return false;
  if (n == 0) return true;
  stream.SetPosition(offset);
  return stream.Read(buffer, n) == n;
}

// Every mode rejects infinities and NaN after parsing, so callers only ever receive finite numbers
// or an EConvertError.
double GisHeaderNumber(const std::string& text, TGIS_HeaderDecimal decimal) {
  double v = 0;
  switch (decimal) {
  case TGIS_HeaderDecimal::DotOrComma:
    v = GisStrToFloat(text);
    break;
  case TGIS_HeaderDecimal::Locale:
    if (!TryStrToFloat(text, v, FormatSettings())) throw EConvertError("'" + text + "' is not a number");
    break;
  case TGIS_HeaderDecimal::Dot:
    if (!TryStrToFloat(text, v, GisDotFormatSettings()))
      throw EConvertError("'" + text + "' is not a number");
    break;
  }
  if (!std::isfinite(v)) throw EConvertError("'" + text + "' is not a finite number");
  return v;
}

// Takes at most two space-separated tokens; anything after the second is ignored. For example
// "ncols  120\r" gives key NCOLS and value 120. A blank or all-space line gives an empty key,
// which the header reader treats as the end.
bool GisHeaderKeyValue(const std::string& line, std::string& key, std::string& value) {
  key.clear();
  value.clear();
  std::size_t at = 0;
  // Skips leading spaces and CRs, then copies up to the next space while dropping any CR inside
  // the token.
  auto token = [&](std::string& out) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\r'))
      ++at;
    while (at < line.size() && line[at] != ' ') {
      if (line[at] != '\r') out += line[at];
      ++at;
    }
  };
  token(key);
  token(value);
  key = UpperCase(key);
  value = UpperCase(value);
  return !key.empty();
}

// Only the cell size follows the caller's decimal mode; every other number accepts '.' or ','.
bool TGIS_GridHeader::Apply(const std::string& key, const std::string& value,
                            TGIS_HeaderDecimal cellSizeDecimal) {
  const TGIS_HeaderDecimal decimal = TGIS_HeaderDecimal::DotOrComma;
  auto integer = [&](int& out) {
    Integer v = 0;
    if (!TryStrToInt(value, v)) throw EConvertError("'" + value + "' is not an integer");
    out = v;
  };
  if (key == "NCOLS") {
    integer(Columns);
  } else if (key == "NROWS") {
    integer(Rows);
  } else if (key == "XLLCORNER") {
    CornerX = GisHeaderNumber(value, decimal);
    HasCorner = true;
  } else if (key == "YLLCORNER") {
    CornerY = GisHeaderNumber(value, decimal);
    HasCorner = true;
  } else if (key == "XLLCENTER") {
    CentreX = GisHeaderNumber(value, decimal);
    HasCentre = true;
  } else if (key == "YLLCENTER") {
    CentreY = GisHeaderNumber(value, decimal);
    HasCentre = true;
  } else if (key == "CELLSIZE") {
    CellSize = GisHeaderNumber(value, cellSizeDecimal);
  } else if (key == "NODATA_VALUE") {
    NoData = GisHeaderNumber(value, decimal);
    HasNoData = true;
  } else if (key == "BYTEORDER") {
    // Any BYTEORDER value other than MSBFIRST, compared without case, means least significant byte
    // first.
    MsbFirst = SameText(value, "MSBFIRST");
  } else {
    return false;
  }
  // Reached only for a recognised keyword, so Any stays false for a header made only of foreign
  // keys.
  Any = true;
  return true;
}

bool TGIS_GridHeader::IsKeyword(const std::string& key) {
  static const char* const keys[] = {"NCOLS",     "NROWS",     "XLLCORNER", "YLLCORNER",   "XLLCENTER",
                                     "YLLCENTER", "CELLSIZE", "NODATA_VALUE", "BYTEORDER"};
  for (const char* k : keys)
    if (key == k) return true;
  return false;
}

void GisReadGridHeader(const std::string& path, TGIS_HeaderDecimal cellSizeDecimal,
                       TGIS_GridHeader& header, const TGIS_GridHeaderKey& other) {
  TFileStream f(path, fmOpenRead | fmShareDenyNone);
  // a header is a few lines: more than 64 kB is not one
  const std::int64_t size = std::min<std::int64_t>(f.Size(), 65536);
  std::string text(std::size_t(size), '\0');
  if (size > 0) f.ReadBuffer(text.data(), size);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // When no newline remains, end equals the text size and at moves past it, ending the loop.
    at = end + 1;
    std::string key, value;
    // An empty key means a blank line, which ends the header.
    if (!GisHeaderKeyValue(line, key, value)) break;
    if (header.Apply(key, value, cellSizeDecimal)) continue;
    if (other && other(key, value)) continue;
    // key is non-empty here, so key[0] exists; a token starting with a digit or sign is taken as
    // the start of the data and ends the header.
    const char c = key[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
  }
}

int GisWalkScaledColumns(int first, int total, double scale, int count,
                         const std::function<void(int)>& take) {
  // Written as !(scale > 0) so a NaN scale also returns nothing.
  if (!(scale > 0) || count <= 0) return 0;
  double acc = scale / 2;
  int got = 0;
  for (int c = std::max(first, 0); c < total && got < count; ++c) {
    acc += scale;
    if (acc >= 1) {
      acc -= 1;
      take(c);
      ++got;
    }
  }
  return got;
}

bool GisGridFits(std::int64_t size, std::int64_t header, std::int64_t columns, std::int64_t rows,
                 std::int64_t bytes) {
  // room is how many values fit after the header. Comparing rows with room / columns avoids
  // multiplying columns by rows, which could overflow. For example size 1000, header 100 and
  // 4-byte values give room 225, so 10 columns allow at most 22 rows.
  if (columns <= 0 || rows <= 0 || bytes <= 0 || header < 0 || size < header) return false;
  const std::int64_t room = (size - header) / bytes;
  return columns <= room && rows <= room / columns;
}

bool GisGridCellValue(const std::vector<std::vector<float>>* grid, int column, int row,
                      float noData, std::vector<double>& values) {
  // Each row's own length is checked, so rows of different lengths are handled.
  if (grid == nullptr || row < 0 || row >= int(grid->size()) || column < 0 ||
      column >= int((*grid)[std::size_t(row)].size()))
    return false;
  const float v = (*grid)[std::size_t(row)][std::size_t(column)];
  if (values.empty()) values.resize(1);
  values[0] = v;
  return v != noData;
}

int TGIS_ColumnReadScale::RowFromBottom(int row, int height) const {
  // Divides by the read scale to map a drawn row to a file row counted from the top, then flips it
  // to count from the bottom. For example height 100, Value 0.5 and row 10 give file row 20, which
  // is 79 from the bottom. The quotient is clamped before rounding so it stays in a bounded range.
  const double r = height - Round(std::clamp(row / Value, -2e9, 2e9)) - 1;
  // The result is clamped into 0 .. height-1, and to 0 when height is 0 or less.
  return int(std::clamp(r, 0.0, double(std::max(height - 1, 0))));
}

int GisPutGridValues(TGIS_LayerPixel& layer, std::uint8_t* buffer, const float* values, int count) {
  layer.PutGridPixels(buffer, values, nullptr, count, true);
  // Three bytes per value; a negative count reports 0.
  return std::max(count, 0) * 3;
}

const std::vector<std::vector<float>>& GisGridOrEmpty(const std::vector<std::vector<float>>* grid) {
  // A function-local static, so the returned reference stays valid after the call.
  static const std::vector<std::vector<float>> empty;
  return grid != nullptr ? *grid : empty;
}

double TGIS_LayerColumnGrid::GetOverviewScale(double wanted, double available) {
  // Stores the chosen scale in scale_, so the row and column reading that follows uses it.
  return scale_.Choose(wanted, available);
}

bool TGIS_LayerColumnGrid::GetGrid(const TGIS_Extent& extent, TGIS_GridArray& grid) {
  // AtFullScale restores scale 1 through a destructor, so it is reset even if the base resampling
  // throws.
  return scale_.AtFullScale([&] { return TGIS_LayerPixel::GetGrid(extent, grid); });
}

void TGIS_LayerColumnGrid::ReadValueBytes(std::int64_t offset, void* buffer, std::int64_t n) {
  // A dormant layer has no stream, so WakeUp reopens it first; if the stream is still missing, the
  // read error below is raised.
  if (!fileStream_) WakeUp();
  if (!fileStream_ || !GisReadExactly(*fileStream_, fileSize_, offset, buffer, n))
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
}

void TGIS_LayerColumnGrid::MakeDormant() {
  // The cached band and the cached row both refer to file contents, so both are forgotten before
  // the base class releases the file.
  DropBand();
  cachedRow_ = -1;
  TGIS_LayerPixel::MakeDormant();
}

void TGIS_LayerColumnGrid::DropBand() {
  bandFirst_ = -1;
  bandRows_ = 0;
  bandValues_.clear();
  bandValues_.shrink_to_fit();
  bandLoaded_.clear();
  bandLoaded_.shrink_to_fit();
}

float TGIS_LayerColumnGrid::BandValue(int column, int rowFromBottom) {
  // A new band is set up only when the row falls outside the current one.
  if (bandFirst_ < 0 || rowFromBottom < bandFirst_ || rowFromBottom >= bandFirst_ + bandRows_) {
    // bands of rows aligned to their height, at most 32 MB of values
    constexpr std::int64_t kBandValues = std::int64_t(8) << 20;
    // Rows per band are 8M values divided by the width, limited to between 1 and the grid height.
    // For example width 1000 gives 8388 rows, so file row 9000 falls in the band starting at 8388.
    const int rows = int(std::clamp<std::int64_t>(kBandValues / std::max(width_, 1), 1, std::max(height_, 1)));
    bandFirst_ = rowFromBottom / rows * rows;
    // The last band can be shorter than rows.
    bandRows_ = std::min(rows, height_ - bandFirst_);
    bandValues_.resize(std::size_t(width_) * std::size_t(rows));
    // Every column is marked unread for the new band, while bandValues_ keeps its capacity for the
    // full band size.
    bandLoaded_.assign(std::size_t(width_), 0);
  }
  // Values are stored column after column, bandRows_ per column, matching the contiguous run of
  // stored values each column has in the file from ColumnStart.
  const std::size_t at = std::size_t(column) * std::size_t(bandRows_);
  if (bandLoaded_[std::size_t(column)] == 0) {
    const int size = StoredValueBytes();
    bandBytes_.resize(std::size_t(bandRows_) * std::size_t(size));
    // Reads the column's whole slice of the band in one call: bandRows_ values starting at file
    // row bandFirst_.
    ReadValueBytes(ColumnStart(column) + std::int64_t(bandFirst_) * size, bandBytes_.data(),
                   std::int64_t(bandBytes_.size()));
    ++valueReads_;
    for (int i = 0; i < bandRows_; ++i)
      bandValues_[at + std::size_t(i)] = DecodeStored(&bandBytes_[std::size_t(i) * std::size_t(size)]);
    bandLoaded_[std::size_t(column)] = 1;
  }
  return bandValues_[at + std::size_t(rowFromBottom - bandFirst_)];
}
