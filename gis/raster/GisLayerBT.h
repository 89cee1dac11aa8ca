// The GisLayerBT module: TGIS_LayerBT, Binary Terrain grids (".bt"): a
// 256-byte little-endian header, then the values column after column from
// west to east, each column from the bottom row up (16- or 32-bit
// integers or 32-bit floats). Placed by a keyword ".prj" companion when
// there is one, else by the header's bounds. Rows are gathered on demand,
// one value per column, at full or reduced scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gis/raster/GisGridFiles.h"

class TGIS_LayerBT : public TGIS_LayerColumnGrid {
public:
  TGIS_LayerBT();
  ~TGIS_LayerBT() override;

  void Open() override;
  int ReadLine(std::uint8_t* buffer, int row, int count, int offset) override;
  bool GetGridValue(const TPoint& cell, std::vector<double>& values) override;
  const float* PeekGridValues(int row, int first, int count, int& got, bool& noDataTested) override;
  int ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) override;
  /// Widens the value range over a share of the columns (every value
  /// counts): 200 columns (or all when fewer) by default (fraction <= 0 or
  /// > 1), else round(fraction x Width).
  virtual void ComputeMinMax(double fraction = -1);

  /// Bytes of one value: 2 (16-bit integers) or 4.
  int DataSize() const { return dataSize_; }
  bool Floats() const { return floats_; }
  /// How many reads of the file for values so far (a single value, or a
  /// column's values in a band of rows).
  std::int64_t ValueReads() const { return valueReads_; }

private:
  /// Gathers `count` values of file row `r` (from the bottom) from column
  /// c0 at the read scale into the row buffer; the number held.
  int Gather(int r, int c0, int count);
  float ValueAt(std::int64_t index);
  float Decode(const std::uint8_t* p) const;
  std::int64_t ColumnStart(int column) const override;
  int StoredValueBytes() const override { return dataSize_; }
  float DecodeStored(const std::uint8_t* p) const override { return Decode(p); }

  int dataSize_ = 2;
  bool floats_ = false;
  int cachedColumn_ = -1;
};
