/*
 * Reads a pixel store's catalogue row, then for an extent and zoom chooses a reduction factor and
 * the range of cells covering the extent, and walks them row by row from the top, left to right.
 * Open must come first and StartCells before NextCell; after each successful NextCell, CellExtent
 * and CellBitmap describe the current cell. Each cell's bytes come from the cell table, through a
 * small most-recently-used cache and, for ranges of more than 64 cells, a set of the cells that
 * exist, read up front.
 */
#include "gis/database/GisPixelStore.h"

#include "gis/database/GisPixelStoreCells.h"

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisResource.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cmath>

TGIS_PixelStore::TGIS_PixelStore() = default;

TGIS_PixelStore::~TGIS_PixelStore() {
  Close();
}

void TGIS_PixelStore::Close() {
  // The connection is closed only when its state is nonzero, then released; Open and the
  // destructor both go through here.
  if (connection_ && connection_->State() != 0) connection_->Close();
  connection_.reset();
}

void TGIS_PixelStore::Open() {
  Close();
  connection_ = std::make_unique<data::Connection>();
  connection_->Open(GisDequote(ConnectionString, '"'));
  data::Recordset rs;
  rs.Open("SELECT * FROM vrkGISPixelStore", *connection_);
  // Only the first catalogue row is read; an empty catalogue throws.
  if (rs.Eof()) throw EGIS_Exception("Not exist");
  auto f = [&](const char* name) { return rs.Item(name).Value(); };
  extent_.XMin = f("XMin").AsDouble();
  extent_.XMax = f("XMax").AsDouble();
  extent_.YMin = f("YMin").AsDouble();
  extent_.YMax = f("YMax").AsDouble();
  cellWidth_ = f("CellWidth").AsInteger();
  cellHeight_ = f("CellHeight").AsInteger();
  pixelWidth_ = f("PixelWidth").AsDouble();
  pixelHeight_ = f("PixelHeight").AsDouble();
  compress_ = f("Compress").AsInteger();
  imageType_ = f("ImgType").AsInteger();
  maxFactor_ = f("MaxFactor").AsInteger();
  // The size check runs after every field is read, so a rejected catalogue still leaves its values
  // in the members.
  if (cellWidth_ > MostCellSide || cellHeight_ > MostCellSide)
    throw EGIS_Exception(Format("the catalogue's cells of %d x %d pixels are larger than %d x %d",
                                {cellWidth_, cellHeight_, MostCellSide, MostCellSide}));
}

int TGIS_PixelStore::CellIndex(double v, double origin, double pixelSize, int cellPixels, int factor) {
  // With origin 1000, pixel size 0.5, 100-pixel cells and factor 1, v = 1050 gives t = 1 and cell
  // 1, while v = 999 gives t = -0.02 and cell -1; a non-finite t gives 0, and the clamp keeps the
  // cast within int.
  const double t = (v - origin) / pixelSize / cellPixels / factor;
  if (!std::isfinite(t)) return 0;
  return static_cast<int>(std::clamp(std::floor(t), -2147483647.0, 2147483647.0));
}

void TGIS_PixelStore::StartCells(const TGIS_Extent& extent, double zoom) {
  // eof_ is set first, so a flat extent or an unset cell or pixel size leaves no cells to walk.
  eof_ = true;
  if (extent.XMax - extent.XMin == 0 || extent.YMax - extent.YMin == 0) return;
  if (pixelWidth_ <= 0 || pixelHeight_ <= 0 || cellWidth_ <= 0 || cellHeight_ <= 0) return;
  int f = std::max(maxFactor_, 1);
  const double s = std::max(pixelWidth_, pixelHeight_) * zoom;
  while (f > 1 && f > 1 / s) f /= 2;
  factor_ = f;
  firstColumn_ = CellIndex(extent.XMin, CardinalX, pixelWidth_, cellWidth_, f);
  lastColumn_ = CellIndex(extent.XMax, CardinalX, pixelWidth_, cellWidth_, f);
  // Rows count upward from CardinalY, so the walk starts at YMax's row and goes down to YMin's.
  topRow_ = CellIndex(extent.YMax, CardinalY, pixelHeight_, cellHeight_, f);
  bottomRow_ = CellIndex(extent.YMin, CardinalY, pixelHeight_, cellHeight_, f);
  // column_ starts one before the first column, so the first NextCell lands on firstColumn_.
  column_ = firstColumn_ - 1;
  row_ = topRow_;
  eof_ = false;
  ListStoredCells();
}

void TGIS_PixelStore::ListStoredCells() {
  listed_ = false;
  stored_.clear();
  // a few cells are asked one by one (and cached); a range of many, as a
  // damaged catalogue gives, costs the cells that exist, not a query each
  constexpr std::int64_t kListedFrom = 64;
  // A range of 64 cells or fewer leaves listed_ false, so LoadCell asks for each cell on its own.
  if (CellCount() <= kListedFrom) return;
  data::Recordset rs;
  rs.Open(Format("SELECT Col, Row FROM vrkGISPixelStore_CELL WHERE (Factor = %d) and (Col >= %d) and "
                 "(Col <= %d) and (Row >= %d) and (Row <= %d)",
                 {factor_, firstColumn_, lastColumn_, bottomRow_, topRow_}),
          *connection_, 0, 1);
  for (; !rs.Eof(); rs.MoveNext())
    stored_.insert({rs.Item("Col").Value().AsInteger(), rs.Item("Row").Value().AsInteger()});
  listed_ = true;
}

bool TGIS_PixelStore::NextCell() {
  if (eof_) return false;
  // stepped in 64 bits: the last column an index reaches may be the largest int
  std::int64_t column = std::int64_t(column_) + 1, row = row_;
  // Past the last column, the walk wraps to the first column of the next lower row.
  if (column > lastColumn_) {
    column = firstColumn_;
    --row;
  }
  if (row < bottomRow_) {
    eof_ = true;
    return false;
  }
  column_ = static_cast<int>(column);
  row_ = static_cast<int>(row);
  LoadCell();
  return true;
}

std::int64_t TGIS_PixelStore::CellCount() const {
  if (eof_ || lastColumn_ < firstColumn_ || topRow_ < bottomRow_) return 0;
  return (std::int64_t(lastColumn_) - firstColumn_ + 1) * (std::int64_t(topRow_) - bottomRow_ + 1);
}

TGIS_Extent TGIS_PixelStore::CellExtent() const {
  const double w = static_cast<double>(cellWidth_) * pixelWidth_ * factor_;
  const double h = static_cast<double>(cellHeight_) * pixelHeight_ * factor_;
  // the indices as doubles: the last column or row an index reaches has no successor among ints
  const double column = column_, row = row_;
  return {CardinalX + column * w, CardinalY + row * h, CardinalX + (column + 1) * w, CardinalY + (row + 1) * h};
}

void TGIS_PixelStore::CacheStore() {
  // The newest cell is kept at the front, so when the cache is full the least recently used one at
  // the back is dropped.
  if (static_cast<int>(cache_.size()) >= CacheCapacity) cache_.pop_back();
  cache_.push_front({factor_, column_, row_, cellKind_, cellImageType_, cellBytes_});
}

void TGIS_PixelStore::LoadCell() {
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (it->Factor == factor_ && it->Column == column_ && it->Row == row_) {
      cellKind_ = it->Kind;
      cellImageType_ = it->ImageType;
      cellBytes_ = it->Bytes;
      // A hit moves to the front without a copy, so cells used again stay cached.
      cache_.splice(cache_.begin(), cache_, it);
      return;
    }
  // Cells missing from the listed set are not cached, since the set already answers for them.
  if (listed_ && stored_.count({column_, row_}) == 0) { // a missing cell is white
    cellBytes_.clear();
    cellImageType_ = 0;
    cellKind_ = TGIS_PixelStoreCellKind::White;
    return;
  }
  ++cellQueries_;
  data::Recordset rs;
  rs.Open(Format("SELECT * FROM vrkGISPixelStore_CELL WHERE (Factor = %d) and (Col = %d ) and (Row = %d)",
                 {factor_, column_, row_}),
          *connection_, 0, 3);
  cellBytes_.clear();
  cellImageType_ = 0;
  cellKind_ = TGIS_PixelStoreCellKind::White;
  if (rs.Eof()) { // a missing cell is white, and stays so
    CacheStore();
    return;
  }
  const Variant img = rs.Item("Img").Value();
  // An Img that is not a byte array, or is empty, leaves the cell white and uncached.
  if (img.VarType() != (varArray | varByte) || img.Bytes().empty()) return; // read again next time
  cellBytes_ = img.Bytes();
  cellImageType_ = rs.Item("ImgType").Value().AsInteger();
  SK_ASSERT(cellImageType_ >= 0 && cellImageType_ <= 2, "not supported", "GisPixelStore", __LINE__);
  cellKind_ = TGIS_PixelStoreCellKind::Data;
  CacheStore();
}

void TGIS_PixelStore::CellBitmap(TBitmap& cell) const {
  if (cellKind_ == TGIS_PixelStoreCellKind::White) {
    GisPixelStoreFillCell(cell, cellWidth_, cellHeight_, 0xFFFFFF);
    return;
  }
  const TGIS_PixelStoreCellCodec codecs[] = {TGIS_PixelStoreCellCodec::Bmp, TGIS_PixelStoreCellCodec::Jpeg,
                                              TGIS_PixelStoreCellCodec::Png};
  // cellImageType_ picks the codec: 0 Bmp, 1 Jpeg, 2 Png, the range LoadCell asserts.
  GisPixelStoreDecodeCell(cellBytes_, codecs[cellImageType_], cell);
}
