// TGIS_LayerDEM: record A and the profiles.
#include "gis/raster/GisLayerDEM.h"

#include <algorithm>
#include <cmath>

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

constexpr int kDemBlock = 1024;
// the most cells the layer holds in memory (256 MB of values)
constexpr std::int64_t kDemMaxCells = std::int64_t(1) << 26;

/// The text of a fixed-width field, blanks trimmed.
std::string DemText(const std::uint8_t* block, int at, int width) {
  return Trim(std::string(reinterpret_cast<const char*>(block) + at, std::size_t(width)));
}

/// A fixed-width number; a "D" exponent letter reads as "E".
double DemNumber(const std::uint8_t* block, int at, int width) {
  std::string text = DemText(block, at, width);
  for (char& c : text)
    if (c == 'D' || c == 'd') c = 'E';
  return GisHeaderNumber(text, TGIS_HeaderDecimal::Dot);
}

/// An elevation field: blanks, an optional sign and digits read straight
/// from the block; anything else (a decimal point, an exponent) through
/// DemNumber. `blank` tells a field of blanks only.
double DemElevation(const std::uint8_t* block, int at, bool& blank) {
  const std::uint8_t* p = block + at;
  const std::uint8_t* end = p + 6;
  while (p < end && *p == ' ')
    ++p;
  blank = p == end;
  if (blank) return 0;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int value = 0, digits = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
    value = value * 10 + (*p - '0');
  while (p < end && *p == ' ')
    ++p;
  if (p != end || digits == 0) {
    blank = DemText(block, at, 6).empty();
    return blank ? 0 : DemNumber(block, at, 6);
  }
  return negative ? -value : value;
}

} // namespace

TGIS_LayerDEM::TGIS_LayerDEM() {
  SetGridLayerDefaults();
}

TGIS_LayerDEM::~TGIS_LayerDEM() = default;

const TGIS_GridArray& TGIS_LayerDEM::Values() const {
  return GisGridOrEmpty(inMemoryGrid_.get());
}

void TGIS_LayerDEM::ReadBlock(std::int64_t k, std::uint8_t* block) {
  if (!GisReadExactly(*fileStream_, fileSize_, kDemBlock + k * kDemBlock, block, kDemBlock))
    throw EReadError("a profile lies past the end of the file");
}

void TGIS_LayerDEM::ReadHeader() {
  std::uint8_t a[kDemBlock];
  if (!GisReadExactly(*fileStream_, fileSize_, 0, a, kDemBlock)) throw EReadError("no record A");
  levelCode_ = int(DemNumber(a, 144, 6));
  // a geographic DEM gives its coordinates in arc-seconds: the layer
  // places it in degrees
  unitScale_ = !DemText(a, 528, 6).empty() && DemNumber(a, 528, 6) == 3 ? 1.0 / 3600 : 1.0;
  // the corners bound the rows; the first profile's posts place the columns
  double y[4];
  for (int i = 0; i < 4; ++i)
    y[i] = DemNumber(a, 546 + 48 * i + 24, 24);
  minValue_ = float(DemNumber(a, 738, 24));
  maxValue_ = float(DemNumber(a, 762, 24));
  const std::string accuracy = DemText(a, 810, 6);
  accuracyCode_ = accuracy.empty() ? 0 : int(DemNumber(a, 810, 6));
  const double xResolution = DemNumber(a, 816, 12);
  const double yResolution = DemNumber(a, 828, 12);
  zResolution_ = DemNumber(a, 840, 12);
  const double profiles = DemNumber(a, 858, 6);
  const double yMin = *std::min_element(y, y + 4), yMax = *std::max_element(y, y + 4);
  if (!(yResolution > 0) || !(xResolution > 0) || !std::isfinite(yMin) || !std::isfinite(yMax))
    throw EReadError("bad geometry");
  // every profile takes at least one block after record A
  const std::int64_t blocks = fileSize_ / kDemBlock;
  if (!(profiles >= 1) || profiles > double(blocks - 1))
    throw EReadError("the header announces more profiles than the file holds");
  // The rows are the posts between the southern and northern corners, on
  // the lattice of the first profile's first post (posts need not lie on
  // multiples of the resolution).
  std::uint8_t b[kDemBlock];
  ReadBlock(0, b);
  const double firstX = DemNumber(b, 24, 24), firstY = DemNumber(b, 48, 24);
  if (!std::isfinite(firstX) || !std::isfinite(firstY)) throw EReadError("bad first profile");
  constexpr double kSlack = 1e-6; // of a cell: corners written on a post
  const double lowest = std::ceil((yMin - firstY) / yResolution - kSlack);
  const double highest = std::floor((yMax - firstY) / yResolution + kSlack);
  const double rows = highest - lowest + 1;
  // One profile holds at most 146 elevations in its first block and 170 in
  // each further one; the rows may exceed one profile's elevations (profiles
  // start at different heights), but not twice what the file could hold.
  const double mostInOneProfile = 146 + 170 * double(blocks - 1 - std::int64_t(profiles));
  if (!(rows >= 1) || rows > 2 * mostInOneProfile || rows * profiles > double(kDemMaxCells))
    throw EReadError("the header announces more values than the file holds");
  width_ = int(profiles);
  height_ = int(rows);
  pixelSizeX_ = xResolution * unitScale_;
  pixelSizeY_ = -yResolution * unitScale_;
  // the cells are centred on the posts
  southPost_ = (firstY + lowest * yResolution) * unitScale_;
  const double west = firstX * unitScale_ - pixelSizeX_ / 2, south = southPost_ + pixelSizeY_ / 2;
  SetExtent(GisExtent(west, south, west + width_ * pixelSizeX_, south - height_ * pixelSizeY_));
}

void TGIS_LayerDEM::ReadProfiles() {
  inMemoryGrid_ = std::make_unique<TGIS_GridArray>(std::size_t(height_),
                                                   std::vector<float>(std::size_t(width_), 0.0f));
  TGIS_GridArray& v = *inMemoryGrid_;
  std::uint8_t block[kDemBlock];
  const double zScale = zResolution_;
  std::int64_t k = 0;
  for (int i = 0; i < width_; ++i, ++k) {
    ReadBlock(k, block);
    const double count = DemNumber(block, 12, 6);
    const double firstY = DemNumber(block, 48, 24) * unitScale_;
    const double rise = std::fabs((firstY - southPost_) / pixelSizeY_);
    const int c = int(std::min<double>(Round(std::min(rise, 2e9)), height_));
    for (int r = height_ - c; r < height_; ++r)
      v[std::size_t(r)][std::size_t(i)] = noDataValue_;
    const int n = int(std::clamp<double>(count, 0, height_ - c));
    int at = 144;
    for (int j = 0; j < n; ++j) {
      const int row = height_ - 1 - c - j;
      bool blank = false;
      const double stored = DemElevation(block, at, blank);
      if (blank) {
        for (int r = row; r >= 0; --r)
          v[std::size_t(r)][std::size_t(i)] = noDataValue_;
        break;
      }
      // heights are stored in steps of the z resolution; the void code stays
      v[std::size_t(row)][std::size_t(i)] =
          stored == noDataValue_ || !(zScale > 0) ? float(stored) : float(stored * zScale);
      // the elevations go on in the next block (only when more follow)
      if (at + 12 > kDemBlock) {
        if (j + 1 < n) ReadBlock(++k, block);
        at = 0;
      } else {
        at += 6;
      }
    }
  }
}

void TGIS_LayerDEM::Open() {
  try {
    if (ExtractFileExt(path_) == ".dem") dataPath_ = path_;
    if (!dataPath_.empty() && FileExists(dataPath_)) {
      fileStream_ = std::make_unique<TFileStream>(dataPath_, fmOpenRead | fmShareDenyNone);
      fileSize_ = fileStream_->Size();
      ReadHeader();
    } else {
      SetExtent(GisExtent(0, 0, 0, 0));
    }
    SetGridLayerFormat();
    noDataValue_ = -32767;
    PixelParams().SetGridNoValue(noDataValue_);
    lineBytes_ = outLineBytes_ = 3 * width_;
    if (fileStream_) ReadProfiles();
    transparentMask_[0] = {true, true, true};
    TGIS_LayerPixel::Open();
  } catch (const std::exception&) {
    MakeDormant();
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  SetFileInfo(Format("USGS Digital Elevation Model ASCII Grid (DEM)\r\n%d x %d", {width_, height_}));
}

bool TGIS_LayerDEM::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  return GisGridCellValue(inMemoryGrid_.get(), cell.x, cell.y, noDataValue_, values);
}

const float* TGIS_LayerDEM::PeekGridValues(int row, int first, int count, int& got, bool& noDataTested) {
  return PeekMemoryGrid(row, first, count, got, noDataTested);
}
