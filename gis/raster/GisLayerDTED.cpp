// TGIS_LayerDTED: the header records, column-gathered rows and the value
// range.
#include "gis/raster/GisLayerDTED.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// the UHL, DSI and ACC records in front of the first column record
constexpr int kDtedHeaders = 3428;
// each column record: 8 bytes of record header before the elevations
constexpr int kDtedRecordHead = 8;

/// A fixed-width number field of a DTED header record.
double DtedField(const std::uint8_t* record, int at, int width) {
  // The field is exactly `width` bytes from `at`, whatever they hold. Blanks are trimmed before it
  // is parsed with a dot as the decimal mark.
  const std::string text(reinterpret_cast<const char*>(record) + at, std::size_t(width));
  return GisHeaderNumber(Trim(text), TGIS_HeaderDecimal::Dot);
}

// At Open the origin from GisLongitudeFromDMS and GisLatitudeFromDMS is divided by this, so those
// values are taken in radians and the extent comes out in degrees.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

} // namespace

TGIS_LayerDTED::TGIS_LayerDTED() {
  SetGridLayerDefaults();
}

TGIS_LayerDTED::~TGIS_LayerDTED() {
  MakeDormant();
}

// Signed magnitude, high byte first. For example, 0x01 0x2C reads as 300 and 0x80 0x05 as -5; 0x80
// 0x00 reads as 0.
int TGIS_LayerDTED::DecodeElevation(const std::uint8_t* p) {
  const int magnitude = (p[0] & 0x7F) << 8 | p[1];
  return (p[0] & 0x80) != 0 ? -magnitude : magnitude;
}

void TGIS_LayerDTED::Open() {
  try {
    // Everything set by an earlier Open is reset first, so a failed reopen does not leave old
    // sizes behind.
    extent_ = GisExtent(0, 0, 0, 0);
    projectedExtent_ = extent_;
    pixelSizeX_ = pixelSizeY_ = 0;
    SetGridLayerFormat();
    // Both start at 1 so that Gather's cache test compares like scales.
    scale_.Value = cachedScale_ = 1.0;
    fileStream_ = std::make_unique<TFileStream>(path_, fmOpenRead | fmShareDenyNone);
    fileSize_ = fileStream_->Size();
    std::uint8_t h[160];
    // The 160 bytes hold the UHL record and the start of the next one, whose tag must be DSI at
    // byte 80.
    if (!GisReadExactly(*fileStream_, fileSize_, 0, h, sizeof h)) throw EReadError("no header");
    if (std::string(reinterpret_cast<const char*>(h), 3) != "UHL" ||
        std::string(reinterpret_cast<const char*>(h) + 80, 3) != "DSI")
      throw EReadError("not a DTED file");
    // Rounding and the `!(x > 0)` tests reject zero, negative and unparsable sizes before they
    // become ints.
    const double columns = Round(DtedField(h, 47, 4)), rows = Round(DtedField(h, 51, 4));
    if (!(columns > 0) || !(rows > 0)) throw EReadError("no size");
    width_ = int(columns);
    height_ = int(rows);
    // Each column record holds 2 bytes per row plus 12 more, 8 of which come before the
    // elevations. For example, 1201 rows give 2414 bytes.
    recordSize_ = height_ * 2 + 12;
    // Checked before any offset is used, so that every column record that ValueOffset can name
    // lies inside the file.
    if (!GisGridFits(fileSize_, kDtedHeaders, width_, recordSize_, 1))
      throw EReadError("the header announces more values than the file holds");
    lineBytes_ = outLineBytes_ = 3 * width_;
    rowBuffer_.assign(std::size_t(width_), 0);
    // A row of -1 forces the first Gather to read.
    cachedRow_ = -1;
    cachedCount_ = 0;
    // the origin is the south-west post
    const double x = GisLongitudeFromDMS(h[11] == 'W' ? -1 : 1, DtedField(h, 4, 3),
                                         DtedField(h, 7, 2), DtedField(h, 9, 2));
    const double y = GisLatitudeFromDMS(h[19] == 'S' ? -1 : 1, DtedField(h, 12, 3),
                                        DtedField(h, 15, 2), DtedField(h, 17, 2));
    // placed in degrees of WGS 84, as the posts are given
    const double dx = DtedField(h, 20, 4) / 10 / 3600;
    const double dy = DtedField(h, 24, 4) / 10 / 3600;
    if (!(dx > 0) || !(dy > 0)) throw EReadError("no post spacing");
    pixelSizeX_ = dx;
    pixelSizeY_ = -dy;
    // every post is the centre of its cell: the extent reaches half a post
    // beyond the outer ones
    const double x0 = x / kRadiansPerDegree - dx / 2, y0 = y / kRadiansPerDegree - dy / 2;
    SetExtent(GisExtent(x0, y0, x0 + width_ * dx, y0 + height_ * dy));
    // The range starts inverted so that the first value read sets both ends. A fraction of 1 scans
    // every column.
    maxValue_ = -32768;
    minValue_ = 32767;
    ComputeMinMax(1);
    TGIS_LayerPixel::Open();
  } catch (const std::exception&) {
    MakeDormant();
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  SetFileInfo(Format("DTED - Digital Terrain Elevation Data %d x %d, 2 byte integers",
                     {width_, height_}));
}

// For example, column 2, row 3 with 2414-byte records is at 3428 + 8 + 4828 + 6 = 8270.
std::int64_t TGIS_LayerDTED::ValueOffset(int column, int rowFromBottom) const {
  return kDtedHeaders + kDtedRecordHead + std::int64_t(column) * recordSize_ +
         std::int64_t(rowFromBottom) * 2;
}

void TGIS_LayerDTED::ComputeMinMax(double fraction) {
  if (width_ <= 0 || height_ <= 0) return;
  std::vector<std::uint8_t> record(std::size_t(height_) * 2);
  // Each sampled column is read whole in one read, and every value in it widens the range,
  // including any void codes.
  GisSampleRows(width_, fraction, 200, [&](int c) {
    ReadValueBytes(ValueOffset(c, 0), record.data(), std::int64_t(record.size()));
    for (int r = 0; r < height_; ++r) {
      const float v = float(DecodeElevation(&record[std::size_t(r) * 2]));
      minValue_ = std::min(minValue_, v);
      maxValue_ = std::max(maxValue_, v);
    }
  });
}

int TGIS_LayerDTED::Gather(int r) {
  // A cached row is reused only at the scale it was gathered at.
  if (r == cachedRow_ && scale_.Value == cachedScale_) return cachedCount_;
  if (!fileStream_) WakeUp();
  // The cache is cleared before gathering, so if a read throws, a half-filled buffer is never
  // taken for row `r`.
  cachedRow_ = -1;
  int n = 0;
  GisWalkScaledColumns(0, width_, scale_.Value, width_,
                       [&](int c) { rowBuffer_[std::size_t(n++)] = BandValue(c, r); });
  cachedRow_ = r;
  cachedScale_ = scale_.Value;
  cachedCount_ = n;
  return n;
}

int TGIS_LayerDTED::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  if (width_ <= 0 || height_ <= 0 || count <= 0 || offset < 0) return 0;
  // The file stores rows from south to north, so the drawing row is turned into a row counted from
  // the bottom.
  const int r = scale_.RowFromBottom(row, height_);
  const int n = Gather(r);
  // `offset` and `count` are in bytes, 3 per pixel. For example, offset 30 and count 300 ask for
  // 100 pixels from column 10.
  const int first = offset / 3;
  const int pixels = std::min(count / 3, n - first);
  for (int i = 0; i < pixels; ++i)
    PutGridPixel(buffer + 3 * i, rowBuffer_[std::size_t(first + i)], false);
  // `pixels` is negative when `first` lies past the gathered values, and then nothing is returned.
  return std::max(pixels, 0) * 3;
}

int TGIS_LayerDTED::ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) {
  if (width_ <= 0 || height_ <= 0 || count <= 0 || firstColumn < 0) return 0;
  const int r = scale_.RowFromBottom(row, height_);
  // The count is capped by the request, by the values held past `firstColumn` and by the room in
  // `values`.
  const int n = std::min({count, Gather(r) - firstColumn, int(values.size())});
  if (n <= 0) return 0;
  std::copy_n(rowBuffer_.begin() + firstColumn, n, values.begin());
  return n;
}

bool TGIS_LayerDTED::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  if (cell.x < 0 || cell.x >= width_ || cell.y < 0 || cell.y >= height_) return false;
  std::uint8_t b[2];
  // This reads straight from the file and bypasses the row cache. `cell.y` counts from the top, so
  // with 1201 rows, y = 0 is row 1200 from the bottom.
  ReadValueBytes(ValueOffset(cell.x, height_ - cell.y - 1), b, 2);
  if (values.empty()) values.resize(1);
  values[0] = DecodeElevation(b);
  return true;
}
