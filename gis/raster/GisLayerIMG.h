// The GisLayerIMG module: TGIS_LayerIMG, Erdas IMAGINE (".img") files as
// raster layers: one to many bands of 1, 2, 4 and 8 bits drawn as grey or
// colour images, and single bands of 16-bit unsigned or 32-bit float values
// drawn as elevation grids. The HFA node tree gives the bands, their block
// tables, statistics and map information.
//
// The tree walk stops at a repeated or out-of-file node offset and after
// 100,000 nodes; every block a band names must lie in the file, stored
// uncompressed (compressed blocks are refused at Open). Samples of fewer
// than 8 bits are packed from each byte's low bits up and run on from one
// row of a block to the next; a row is assembled packed the same way, and
// 2-bit samples are shown as 4-bit ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gis/raster/GisLayerPixel.h"

/// One HFA node entry as read.
struct TGIS_HfaEntry {
  std::uint32_t Next = 0, Prev = 0, Parent = 0, Child = 0, Data = 0, DataSize = 0;
  std::string Name, Type;
};

class TGIS_LayerIMG : public TGIS_LayerPixel {
public:
  TGIS_LayerIMG();

  void Open() override;
  void Prepare() override;
  void SetLineReader(TLineReader& reader) override;
  int ReadLine(std::uint8_t* buffer, int row, int count, int offset) override;
  bool GetGridValue(const TPoint& cell, std::vector<double>& values) override;
  int ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) override;

  int ReadLineColored(std::uint8_t* buffer, int row, int count, int offset);
  int ReadGridLineColored8(std::uint8_t* buffer, int row, int count, int offset);
  int PixelType() const { return pixelType_; }
  /// The band loaded into each row buffer (1-based) and the buffer feeding
  /// each output byte (blue, green, red).
  const std::array<int, 3>& BufferBands() const { return bufferBand_; }

private:
  struct TBand {
    TGIS_HfaEntry Entry;
    struct TBlock {
      std::int64_t Offset = 0, Size = 0;
      bool Valid = false;
    };
    std::vector<TBlock> Blocks;
    double Min = 0, Max = 0;
    bool HasStatistics = false;
    double NoData = 0; // the value the file names as not initialised
    bool HasNoData = false;
    std::vector<std::uint8_t> Row; // the last row read (whole width of blocks)
    int RowIndex = -1;
    std::vector<std::uint8_t> BlockRowBytes; // the blocks of one block row, side by side
    int BlockRowIndex = -1;
  };
  bool ReadHfaTree();
  TGIS_HfaEntry ReadEntry(std::uint32_t offset);
  void ReadHfaNode(const TGIS_HfaEntry& node, TBand& band);
  /// Reads the blocks of block row `blockRow` of a band into its
  /// BlockRowBytes (missing blocks stay 0).
  void LoadBlockRow(TBand& b, int blockRow, std::int64_t blockBytes);
  void ApplyMapInfo();
  void DefaultMapping();
  /// The bits of one row of a block, and the bytes of one block.
  std::int64_t BlockRowBits() const;
  std::int64_t BlockBytes() const;
  /// The band's row `row` over all block columns (samples of fewer than 8
  /// bits packed as in the file).
  const std::uint8_t* BandRow(int band, int row);
  /// Sample `column` of a packed row of fewer than 8 bits a sample.
  int PackedSample(const std::uint8_t* row, int column) const;
  float GridValue(int band, int column, int row);
  int GridBandIndex() const;
  void ScanGridRange(double share);
  std::vector<std::uint8_t> ReadAt(std::int64_t offset, std::int64_t count);

  std::int64_t fileSize_ = 0;
  std::vector<TBand> bands_;
  int blockWidth_ = 0, blockHeight_ = 0, blocksAcross_ = 0, pixelType_ = 0;
  int bitsPerSample_ = 8, bytesPerSample_ = 1;
  bool hasMapInfo_ = false;
  double upperLeftX_ = 0, upperLeftY_ = 0, lowerRightX_ = 0, pixelWidth_ = 0, pixelHeight_ = 0;
  std::array<int, 3> bufferBand_{1, 1, 1}; // band per buffer
  std::array<int, 3> outputBuffer_{0, 0, 0}; // buffer per output byte
  std::array<int, 3> appliedParams_{0, 0, 0};
  std::array<bool, 3> channelOff_{false, false, false};
};
