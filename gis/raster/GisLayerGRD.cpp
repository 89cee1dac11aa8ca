// TGIS_LayerGRD: the two text headers, the values and the value range.
#include "gis/raster/GisLayerGRD.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// An ASCII letter opens a word; ReadHeader skips such tokens when they are not keywords.
bool StartsWithLetter(const std::string& s) {
  return !s.empty() && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

/// A grid value: an optional sign, at most 15 digits and at most one
/// decimal point, the sum of whose digits a double holds exactly, is the
/// quotient of two exact doubles (rounded once, as the runtime's reading
/// rounds it); anything else goes through the runtime.
double GrdValue(const std::string& token) {
  // Every power up to 1e15 is an exact double, so the single division below rounds once.
  static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = token.data();
  const char* end = p + token.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  // A token that does not start with a digit after its sign, such as ".5", goes to the runtime.
  if (p == end || *p < '0' || *p > '9') return GisStrToFloat(token);
  std::int64_t digits = 0;
  int count = 0, fraction = -1;
  for (; p < end; ++p) {
    if (*p >= '0' && *p <= '9') {
      // More digits than a double's integer holds exactly: the runtime reads
      // it (and the sum never overflows).
      if (++count > 15) return GisStrToFloat(token);
      digits = digits * 10 + (*p - '0');
      // fraction stays -1 before any point, then counts the digits after it.
      if (fraction >= 0) ++fraction;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      // Any other character, an exponent for one, stops the scan; since that is not the end of the
      // token, the token goes to the runtime.
      break;
    }
  }
  // A trailing point such as "12." leaves fraction 0 and goes to the runtime. "-12.375" gives
  // 12375 / 1e3, negated.
  if (p != end || count == 0 || fraction == 0) return GisStrToFloat(token);
  const double value = fraction > 0 ? double(digits) / kPowers[fraction] : double(digits);
  return negative ? -value : value;
}

} // namespace

TGIS_LayerGRD::TGIS_LayerGRD() {
  SetGridLayerDefaults();
}

TGIS_LayerGRD::~TGIS_LayerGRD() = default;

const TGIS_GridArray& TGIS_LayerGRD::Values() const {
  return GisGridOrEmpty(inMemoryGrid_.get());
}

// An empty token marks the end of the stream, or a missing stream; every reader stops on it.
void TGIS_LayerGRD::NextToken() {
  token_ = stream_ && !stream_->Eof() ? stream_->ReadToken() : std::string();
}

// Reads keyword and value pairs until the first token that is neither a known keyword nor a word,
// leaving that token in token_ as the first grid value. DSAA hands the rest of the file to the
// Surfer reader.
void TGIS_LayerGRD::ReadHeader() {
  TGIS_GridHeader h;
  double ydim = 0;
  for (;;) {
    NextToken();
    if (token_.empty()) break;
    const std::string key = UpperCase(token_);
    if (key == "DSAA") {
      ReadSurferHeader();
      return;
    }
    if (TGIS_GridHeader::IsKeyword(key) || key == "XDIM" || key == "YDIM") {
      NextToken();
      // XDIM and YDIM are taken here rather than by the shared header.
      if (key == "XDIM")
        h.CellSize = GisStrToFloat(token_);
      else if (key == "YDIM")
        ydim = GisStrToFloat(token_);
      else
        h.Apply(key, token_, TGIS_HeaderDecimal::DotOrComma);
      if (key == "NODATA_VALUE") {
        noDataValue_ = float(h.NoData);
        transparentMask_[0] = {true, true, true};
      }
      continue;
    }
    if (StartsWithLetter(token_)) continue;
    break; // the first value
  }
  width_ = h.Columns;
  height_ = h.Rows;
  msbFirst_ = h.MsbFirst;
  hasCentre_ = h.HasCentre;
  centreX_ = h.CentreX;
  centreY_ = h.CentreY;
  pixelSizeX_ = h.CellSize;
  // A YDIM keeps its own sign; without one, the Y size is the negated cell size.
  pixelSizeY_ = ydim != 0 ? ydim : -pixelSizeX_;
  const double cellY = std::fabs(pixelSizeY_);
  const double x = h.LowerLeftX(pixelSizeX_), y = h.LowerLeftY(cellY);
  SetExtent(GisExtent(x, y, x + width_ * pixelSizeX_, y + height_ * cellY));
  if (h.HasNoData) PixelParams().SetGridNoValue(h.NoData);
}

void TGIS_LayerGRD::ReadSurferHeader() {
  surfer_ = true;
  double v[8];
  for (double& d : v) {
    NextToken();
    d = GisStrToFloat(token_);
  }
  // The eight numbers are the node counts and the X, Y and value limits. A count that is NaN,
  // infinite, fractional or 2e9 and above is refused before it becomes an int.
  const double nx = v[0], ny = v[1];
  if (!(std::fabs(nx) < 2e9) || !(std::fabs(ny) < 2e9) || nx != std::trunc(nx) || ny != std::trunc(ny))
    throw EConvertError("bad grid size");
  width_ = int(nx);
  height_ = int(ny);
  double xlo = v[2], xhi = v[3], ylo = v[4], yhi = v[5];
  minValue_ = float(v[6]);
  maxValue_ = float(v[7]);
  // The limits are the centres of the outer nodes: the extent reaches half
  // a node step beyond them (a single node keeps its limits).
  if (width_ >= 2) {
    // For 11 nodes from 0 to 100 the step is 10, so the extent runs from -5 to 105 and the pixel
    // size is 110 / 11 = 10.
    const double dx = (xhi - xlo) / (width_ - 1);
    xlo -= dx / 2, xhi += dx / 2;
  }
  if (height_ >= 2) {
    const double dy = (yhi - ylo) / (height_ - 1);
    ylo -= dy / 2, yhi += dy / 2;
  }
  pixelSizeX_ = width_ != 0 ? (xhi - xlo) / width_ : 0;
  // Y limits grow northward, so ylo - yhi makes the pixel height negative.
  pixelSizeY_ = height_ != 0 ? (ylo - yhi) / height_ : 0;
  // Takes the first value, where ReadValues starts.
  NextToken();
  SetExtent(GisExtent(xlo, ylo, xhi, yhi));
}

void TGIS_LayerGRD::CheckSize() const {
  if (!stream_) return;
  // every value takes at least one character; a grid has rows and columns,
  // and a drawn row of 3 bytes a cell must be addressable
  const std::int64_t size = stream_->Size(), w = width_, h = height_;
  // A width over INT32_MAX / 3 would overflow the 3-byte drawn line. The test h > size / w refuses
  // more cells than bytes: 1000 bytes at width 10 allow 100 rows, and 101 rows throw.
  if (w < 1 || h < 1 || w > std::int64_t(INT32_MAX) / 3 || h > size / w)
    throw EReadError("the header announces more values than the file holds");
}

void TGIS_LayerGRD::ReadValues() {
  const std::int64_t size = stream_ ? stream_->Size() : 0;
  if (width_ < 0 || height_ < 0) throw EReadError("a negative grid size");
  // Cells not reached, after an early end of tokens or an abort, stay 0.
  inMemoryGrid_ = std::make_unique<TGIS_GridArray>(std::size_t(height_),
                                                   std::vector<float>(std::size_t(width_), 0.0f));
  std::int64_t n = 0;
  bool abort = false;
  for (int r = 0; r < height_ && !abort; ++r) {
    // the Surfer grid's first row is the southern one
    std::vector<float>& row = (*inMemoryGrid_)[std::size_t(surfer_ ? height_ - 1 - r : r)];
    for (int c = 0; c < width_; ++c) {
      if (token_.empty()) return;
      row[std::size_t(c)] = float(GrdValue(token_));
      NextToken();
      // Progress is reported at values 0, 1000, 2000 and so on, with position and size clamped to
      // int. An abort ends both loops and keeps what was read.
      if (n++ % 1000 == 0 && viewer_ != nullptr) {
        viewer_->BusyShake(this, int(std::min<std::int64_t>(stream_->Position(), INT32_MAX)),
                           int(std::min<std::int64_t>(size, INT32_MAX)), abort);
        if (abort) break;
      }
    }
  }
}

void TGIS_LayerGRD::ComputeMinMax() {
  if (!inMemoryGrid_) return;
  for (const auto& row : *inMemoryGrid_)
    for (float v : row) {
      if (v == noDataValue_ || std::isnan(v)) continue;
      minValue_ = std::min(minValue_, v);
      maxValue_ = std::max(maxValue_, v);
    }
}

void TGIS_LayerGRD::Open() {
  // BusyPrepare is paired with BusyRelease on both the normal and the failing path.
  TGIS_Viewer* busy = viewer_;
  if (busy != nullptr) busy->BusyPrepare(this);
  try {
    const std::string ext = ExtractFileExt(path_);
    // Only a .grd or .agr path becomes the data path.
    if (SameText(ext, ".grd") || SameText(ext, ".agr")) dataPath_ = path_;
    if (!dataPath_.empty() && FileExists(dataPath_)) {
      stream_ = std::make_unique<TGIS_MappedStream>(dataPath_, false);
      // A header that throws leaves zero pixel sizes and a zero extent, and Open goes on to
      // CheckSize.
      try {
        ReadHeader();
      } catch (const Exception&) {
        pixelSizeX_ = pixelSizeY_ = 0;
        SetExtent(GisExtent(0, 0, 0, 0));
      }
    } else {
      SetExtent(GisExtent(0, 0, 0, 0));
    }
    SetGridLayerFormat();
    CheckSize();
    lineBytes_ = outLineBytes_ = width_ * 3;
    ReadValues();
    // Both limits at 0 means no range was given (only the Surfer header sets them), so the values
    // are scanned from an inverted range.
    if (minValue_ == 0 && maxValue_ == 0) {
      maxValue_ = -3.4e38f;
      minValue_ = 3.4e38f;
      ComputeMinMax();
    }
    TGIS_LayerPixel::Open();
    // All values are in memory, so the file is released once Open succeeds.
    stream_.reset();
  } catch (const std::exception&) {
    stream_.reset();
    if (busy != nullptr) busy->BusyRelease(this);
    throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  }
  if (busy != nullptr) busy->BusyRelease(this);
  SetFileInfo(Format("Arc/Info ASCII Grid Format (GRD)\r\n%d x %d", {width_, height_}));
}

bool TGIS_LayerGRD::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  return GisGridCellValue(inMemoryGrid_.get(), cell.x, cell.y, noDataValue_, values);
}

const float* TGIS_LayerGRD::PeekGridValues(int row, int first, int count, int& got, bool& noDataTested) {
  return PeekMemoryGrid(row, first, count, got, noDataTested);
}
