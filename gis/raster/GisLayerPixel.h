// The GisLayerPixel module: TGIS_LayerPixel, the base of every raster layer
// (pictures and grids of values).
//
// Which file holds what:
//   GisLayerPixel.h (this file)   the class, the colour-pipeline functions and
//                                 the module functions
//   GisLayerPixel.cpp             construction, Open, configuration, world files,
//                                 companion-file lookup, wake-up and dormancy
//   GisLayerPixelRead.cpp         line readers, ReadGridLine, Locate, GetGrid,
//                                 GetBitmap, CreateCopy, AfterConfig
//   GisLayerPixelColor.cpp        the colour pipeline: Prepare, colour tables,
//                                 zones, histogram, transparency, grid colours
//   GisLayerPixelDraw.cpp         strip drawing: DrawRaster, DrawExtent,
//                                 ComputeStripCount, FillStrip, ScaleLine,
//                                 TGIS_PixelPick
//
// A format layer overrides Open (reads its header, fills the geometry,
// calls ReadWorldFile, then TGIS_LayerPixel::Open) and ReadLine. Pixel rows
// are delivered as blue, green, red bytes, three per pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gis/viewer/GisViewer.h"
#include "platform/graphics/Gdi.h"

class TBitmap;
class TFileStream;
class TFolderNames;
class TGIS_ParamsPixel;
class TGIS_ParamsSectionPixel;
class TGIS_LayerPixel;

/// Rows of single-precision grid values.
using TGIS_GridArray = std::vector<std::vector<float>>;

/// An altitude zone of a grid layer.
struct TGIS_AltitudeZone {
  double Min = -3.4e38;
  double Max = 3.4e38;
  std::uint32_t Color = 0;
  bool operator==(const TGIS_AltitudeZone&) const = default;
};

/// A map zone parsed from a "Pixel.*MapZone" line.
struct TGIS_MapZone {
  std::uint32_t From = 0, To = 0, OutFrom = 0, OutTo = 0;
  int Values = 0; // how many values the line gave
};

/// A 256-entry table per byte position (0 blue, 1 green, 2 red).
using TGIS_ByteTable = std::array<std::array<std::uint8_t, 3>, 256>;
/// Membership per byte position.
using TGIS_ByteMask = std::array<std::array<bool, 3>, 256>;

/// The BMP file header (14 bytes) in front of the DIB header and 256 palette
/// entries: the bitmap layer reads a file's headers into it; the strips are
/// blitted with `Info`.
struct TGIS_BitmapInfoBlock {
  std::uint8_t FileHeader[14] = {0};
  BITMAPINFO Info;
};

// ---- module functions ----------------------------------------------------------------
std::uint32_t GisSwap32(std::uint32_t value);
std::uint32_t GisSwap16Pair(std::uint32_t value);
/// Sets values[0..n] to 0, then reads at most n + 1 comma-separated colours
/// (double quotes group); returns how many were read.
int GisParseColorList(const std::string& text, std::vector<std::uint32_t>& values, int n);

// ---- pure steps of the colour pipeline -----------------------------------------------
/// value + brightness% of 255, then contrast around 128; < 0 gives 1, > 255 gives 255.
int GisAdjustChannel(int value, int brightness, int contrast);
/// A zone line: false when it gives fewer than two values.
bool GisParseMapZone(const std::string& line, TGIS_MapZone& zone);
/// Ramps the zone's input range of one position of the table onto its outputs.
void GisApplyZoneRamp(TGIS_ByteTable& table, int position, const TGIS_MapZone& zone);
/// The strip count for a destination and source window (rows, columns).
/// A source row too wide for a strip of several gives one strip per
/// destination row (never more strips than destination rows).
int GisComputeStripCount(int destWidth, int destHeight, int srcWidth, int srcHeight);
/// Strip `index` of `count` over [top, bottom] by binary halving (integer form).
void GisStripRows(int count, int index, int top, int bottom, int& outTop, int& outBottom);

/// The source pixel each output pixel of a scaled row takes (the walk of
/// ScaleLine, found once for every row alike), and the copy of whole B,G,R
/// pixels along it: five output pixels at a time by one byte shuffle
/// (SSSE3, checked at run time) where their source pixels lie within
/// sixteen bytes of the row, one pixel at a time elsewhere.
class TGIS_PixelPick {
public:
  /// `width` output pixels out of a row of `srcPixels` pixels that spans
  /// `span` output pixels, the first source pixel covering `phase` of them
  /// (kept as it is when planned for the same already: the strips of one
  /// drawing).
  void Plan(double phase, int width, double span, int srcPixels);
  /// The source pixel of each output pixel (never decreasing).
  const std::vector<int>& Columns() const { return columns_; }
  int SourcePixels() const { return srcPixels_; }
  /// Whether output pixel i takes source pixel i throughout.
  bool Identity() const { return identity_; }
  /// Writes the picked pixels of `src` (SourcePixels() pixels of 3 bytes)
  /// to `out`; `shuffles` false moves one pixel at a time, as a processor
  /// without SSSE3 does.
  void Copy(const std::uint8_t* src, std::uint8_t* out, bool shuffles = ShufflesAvailable()) const;
  static bool ShufflesAvailable();

private:
  void CopyPixels(const std::uint8_t* src, std::uint8_t* out, std::size_t from) const;
  std::size_t CopyShuffled(const std::uint8_t* src, std::uint8_t* out) const;
  std::vector<int> columns_;
  double phase_ = 0, span_ = 0;
  int srcPixels_ = 0;
  bool identity_ = false, planned_ = false;
  // Per group of five output pixels with a pixel after it: the source byte
  // its shuffle loads sixteen bytes from (-1: moved pixel by pixel), and the
  // shuffle's byte order.
  std::vector<int> groupFrom_;
  std::vector<std::array<std::uint8_t, 16>> groupOrder_;
  std::size_t shuffledGroups_ = 0;
};

/// A drawing reads a source row in pieces around the columns it shows where
/// its output takes fewer than one column in `columns` (1024 by default),
/// and columns closer than that in one piece; 0 reads rows whole (tests
/// compare the two).
void GisSetRowPieceGap(int columns);
/// The steps drawings have taken so far (strips walked, output and source
/// rows and columns stepped over), for tests that bound a drawing's work.
std::int64_t GisRasterPaintSteps();

/// The rows a grid scan samples: round(share x height) rows (at least 1)
/// when 0 < share <= 1, else min(height, cap); picked evenly by a running
/// sum that starts at half a step. `visit` gets each row once, top down.
void GisSampleRows(int height, double share, int cap, const std::function<void(int)>& visit);

/// Reads the MapInfo raster registration file of a raster layer and sets its
/// extent; installed by the format reader's module (gis/formats), so that
/// the raster base needs no format module below it. Returns whether the file
/// was a raster registration that placed the layer.
using TGIS_RasterRegistrationReader =
    std::function<bool(const std::string& path, TGIS_LayerPixel& layer)>;
void GisSetRasterRegistrationReader(TGIS_RasterRegistrationReader reader);

/// The companion file of `path` with `extension` (".JGW"): the exact name,
/// then the extension in lower case, then the first name matching without
/// regard to letter case in sorted order. '' when none exists.
std::string GisFindCompanionFile(const std::string& path, const std::string& extension);
/// The same lookup in a listing of the folder of `path` already read (one
/// listing serves every companion of a file).
std::string GisFindCompanionFile(const TFolderNames& folder, const std::string& path,
                                 const std::string& extension);
/// The companion lookup for a full file name (same order as above).
std::string GisFindFileCaseless(const std::string& fileName);
/// The lookup of `name` in a listing of its folder already read.
std::string GisFindFileCaseless(const TFolderNames& folder, const std::string& name);

class TGIS_LayerPixel : public TGIS_LayerAbstract {
public:
  using TLineReader = int (TGIS_LayerPixel::*)(std::uint8_t* buffer, int row, int count,
                                               int offset);

  TGIS_LayerPixel();
  ~TGIS_LayerPixel() override;

  // ---- geometry -----------------------------------------------------------------------
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ReadWidth() const { return readWidth_; }
  int ReadHeight() const { return readHeight_; }
  double PixelSizeX() const { return pixelSizeX_; }
  double PixelSizeY() const { return pixelSizeY_; }
  int BandCount() const { return bandCount_; }
  int PageCount() const { return pageCount_; }
  int CurrentPage() const { return currentPage_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  int LineBytes() const { return lineBytes_; }
  int OutBitsPerPixel() const { return outBitsPerPixel_; }
  int OutLineBytes() const { return outLineBytes_; }
  int PaletteCount() const { return paletteCount_; }
  const BITMAPINFO& BitmapInfo() const { return info_.Info; }
  const std::string& TabPath() const { return tabPath_; }
  void SetTabPath(const std::string& v) { tabPath_ = v; }
  bool HasTransparency() const { return hasTransparency_; }
  const std::array<int, 3>& BandIndex() const { return bandIndex_; }

  // ---- grid mode ------------------------------------------------------------------------
  bool IsGrid() const { return isGrid_; }
  bool IsGridSource() const { return isGridSource_; }
  float MinValue() const { return minValue_; }
  float MaxValue() const { return maxValue_; }
  float NoDataValue() const { return noDataValue_; }
  void SetMinValue(float v) { minValue_ = v; }
  void SetMaxValue(float v) { maxValue_ = v; }
  void SetNoDataValue(float v) { noDataValue_ = v; }
  std::uint32_t MinColor() const { return minColor_; }
  std::uint32_t MaxColor() const { return maxColor_; }
  std::uint32_t NoDataColor() const { return noDataColor_; }
  void SetMinColor(std::uint32_t v) { minColor_ = v; }
  void SetMaxColor(std::uint32_t v) { maxColor_ = v; }
  void SetNoDataColor(std::uint32_t v) { noDataColor_ = v; }
  int GridBand() const { return gridBand_; }
  void SetGridBand(int v) { gridBand_ = v; }
  const std::vector<TGIS_AltitudeZone>& AltitudeZones() const { return altitudeZones_; }

  // ---- the root's operations ------------------------------------------------------------
  void SetExtent(const TGIS_Extent& extent) override;
  void Open() override;
  void AfterConfig() override;
  void ReadConfig(TGIS_Ini& ini) override;
  void WriteConfig(TGIS_Ini& ini) override;
  bool DrawDefault() override;
  /// True unless a paint hook draws the layer: its strips take the owed
  /// background over (DrawRaster) or fill it first (DrawExtent).
  bool TakesOwedBackground() const override { return !PaintHook; }
  void DiscardChanges() override {}
  bool IsModified() const override { return false; }
  void RecalcExtent() override {}
  void RecalcProjectedExtent() override {}
  void WakeUp() override;
  void MakeDormant() override;
  bool UsesLiveVisibleExtent() const override { return true; }
  bool DrawsAlikeOnEveryTarget() const override { return true; }
  std::uint64_t DrawingState() const override { return drawingState_; }
  /// The current style section's pixel parameters.
  TGIS_ParamsPixel& PixelParams();

  // ---- raster operations ----------------------------------------------------------------
  virtual void SetGridMode(bool on);
  virtual void SetPage(int page) { (void)page; }
  virtual void ResetBandLuts();
  virtual void ZeroBandLut(int position);
  virtual void IdentityBandLut(int position);
  virtual void ParseAltitudeZones();
  virtual void Prepare();
  virtual double GetOverviewScale(double wanted, double available);
  virtual void SetLineReader(TLineReader& reader);
  /// Bytes delivered for `count` bytes of `row` from byte `offset`.
  virtual int ReadLine(std::uint8_t* buffer, int row, int count, int offset);
  /// The bytes ReadLine would deliver for the same arguments, where the
  /// layer holds the row (or reads it whole into a buffer of its own):
  /// `got` gets their count; valid until the next call or a change of the
  /// layer. nullptr (the default) when the caller must read the row.
  virtual const std::uint8_t* PeekLine(int row, int count, int offset, int& got);
  /// A drawing reads a row in pieces around the columns it shows where its
  /// output takes fewer than one column in this many, and columns closer
  /// than this in one piece; 0 reads rows whole. The default is the one
  /// GisSetRowPieceGap sets: a layer whose every pixel read costs a
  /// decoding gives a smaller one (never more than the default, and 0 when
  /// that is 0).
  virtual int RowPieceGap() const;
  int ReadLineColored(std::uint8_t* buffer, int row, int count, int offset);
  /// The values behind the coloured row the line reader would deliver for
  /// `count` cells of `row` from column `first`, where the layer holds them
  /// (or reads the row whole): `got` gets their count (the cells that row
  /// would colour), `noDataTested` whether a cell equal to the no-data value
  /// (or NaN) is coloured as no data. Valid until the next read or a change
  /// of the layer; nullptr (the default) when the layer colours its rows
  /// itself.
  virtual const float* PeekGridValues(int row, int first, int count, int& got, bool& noDataTested);
  virtual bool GetGridValue(const TPoint& cell, std::vector<double>& values);
  virtual int ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn);
  /// The pixel (column, row from the top) at `point`, as Locate reads it;
  /// false outside the picture.
  bool PixelAt(const TGIS_Point& point, int& column, int& row) const;
  virtual bool Locate(const TGIS_Point& point, std::uint32_t& rgb, bool& transparent,
                      std::vector<double>& values);
  virtual bool GetGrid(const TGIS_Extent& extent, TGIS_GridArray& grid);
  virtual bool GetBitmap(const TGIS_Extent& extent, TBitmap& bitmap);
  virtual void CreateCopy(TGIS_LayerPixel& source, const TGIS_Extent& extent, int width,
                          int height);
  /// Whether CreateCopy takes this layer's histograms over (formats whose
  /// histograms cannot be copied answer false).
  virtual bool CopiesHistogram() const { return true; }

  // ---- used by the formats ----------------------------------------------------------------
  /// Reads the world file with `extension` (".JGW"). Returns whether a world
  /// file or a registration file was found.
  bool ReadWorldFile(const std::string& extension);
  /// The same with the listing of the file's folder already read.
  bool ReadWorldFile(const std::string& extension, const TFolderNames& folder);
  void SetUpLineReader();
  std::uint32_t GridToColor(double value);
  void SetGrayPalette();
  void MakePaletteNonBlack();
  void InvertPalette();
  void ColorizeGridLine(std::uint8_t* row, int byteCount);
  /// One pixel of a coloured grid row (B,G,R): the no-data colour (and the
  /// layer marked transparent) for no data, else the ramp's colour.
  void PutGridPixel(std::uint8_t* pixel, double value, bool noData);
  /// PutGridPixel for n cells: pixel i (3 bytes from out + 3 i) gets cell
  /// values[pick[i]] (values[i] without picks); with `noDataTested` a cell
  /// equal to the no-data value or NaN is no data.
  void PutGridPixels(std::uint8_t* out, const float* values, const int* pick, int n, bool noDataTested);
  /// Draws the visible part in strips. An opaque picture (not a grid, no
  /// transparency) whose strips the context would copy unchanged into the
  /// rows of a 24-bit bitmap (TGIS_GDI::PlainCopyTarget), every column of
  /// them inside its clip rectangle, is written straight into those rows;
  /// any other drawing fills a strip buffer and hands it to the context.
  bool DrawRaster(const TGIS_Extent& extent);
  /// Whether DrawRaster may write a picture straight into the target's
  /// rows (on at first); off, every strip goes through the buffer.
  bool DirectStrips() const { return directStrips_; }
  void SetDirectStrips(bool on) { directStrips_ = on; }
  /// Whether the last DrawRaster wrote its strips straight into the
  /// target's rows.
  bool DrewDirect() const { return drewDirect_; }
  bool DrawExtent(const TGIS_Extent& extent, bool frame);
  double ReadDouble();
  double ReadDoubleSwapped();

  // ---- per-row steps of the colour pipeline ---------------------------------------------------
  void ApplyColorTable(std::uint8_t* row, int byteCount) const;
  void ApplyGrayScale(std::uint8_t* row, int byteCount) const;
  void ApplyFullRgbMap(std::uint8_t* row, int byteCount) const;
  /// Grey or colour table, then the full-RGB map, as drawn pixels get them.
  void ApplyPipeline(std::uint8_t* row, int byteCount) const;
  bool IsTransparentPixel(const std::uint8_t* p) const;
  void ComputeHistogram(double fraction = -1);
  const TGIS_ByteTable& ColorTable() const { return colorTable_; }
  bool UseColorTable() const { return useColorTable_; }
  bool HistogramReady() const { return histogramReady_; }
  const std::array<std::uint32_t, 256>& CombinedHistogram() const { return histogram_; }
  int StripCount() const { return stripCount_; }

  /// Line readers (member pointers for LineReader).
  int ReadLine1Bit(std::uint8_t* buffer, int row, int count, int offset);
  int ReadLine4Bit(std::uint8_t* buffer, int row, int count, int offset);
  int ReadLine8Bit(std::uint8_t* buffer, int row, int count, int offset);
  /// The layer's line reader (ReadLine while Open has set none up).
  int CallLineReader(std::uint8_t* buffer, int row, int count, int offset) {
    if (lineReader_ == nullptr) return ReadLine(buffer, row, count, offset);
    return (this->*lineReader_)(buffer, row, count, offset);
  }

protected:
  /// Raises 0031 for the layer's file, with the cause's message after the
  /// code, so that the reason (a damaged or too large picture) is shown.
  [[noreturn]] void RaiseReadError(const std::exception& cause) const;

  // Colour pipeline: the tables Prepare builds and the per-pixel colouring
  void PrepareColorTables();
  void BuildInversionTable();
  void EqualizeHistogram();
  void BuildAdjustTable();
  void BuildFullRgbTable();
  void BuildGrayZoneTable();
  void BuildTransparency();
  void SetGrayWeights();
  void AddToHistogram(const std::uint8_t* row, int byteCount);
  std::uint32_t ProcessColor(std::uint32_t color);
  void ApplyBandSelection();
  // Drawing: the visible part cut into strips, each filled and scaled
  bool StartDrawing(const TGIS_Extent& extent);
  /// Where FillStrip puts its output: rows [First, End) of the strip, row
  /// First + k at Base + Stride * k (a negative stride goes up); the other
  /// rows of the strip are not written.
  struct TStripRows {
    std::uint8_t* Base = nullptr;
    std::int64_t Stride = 0;
    int First = 0, End = 0;
  };
  /// The w x h output of source window (x0, y0)-(x1, y1); nothing at all
  /// when the window holds no source pixel (StripHasPixels).
  void FillStrip(const TStripRows& rows, double x0, double y0, double x1, double y1, int w, int h);
  bool StripHasPixels(double x0, double y0, double x1, double y1) const;
  void ScaleLine(const std::uint8_t* src, std::uint8_t* out, double phase, int width, double span,
                 int srcPixels) const;
  /// Output pixel i = source pixel pick.Columns()[i], bands in the band order.
  void CopyPicked(const std::uint8_t* src, std::uint8_t* out, const TGIS_PixelPick& pick) const;
  /// Writes pixel at[i] of `src` as output pixel i, bands selected.
  void PutPieces(const std::uint8_t* src, std::uint8_t* out, const std::vector<int>& at) const;
  void BlitStrip(const std::uint8_t* bits, int x, int y, int w, int h, std::int64_t size);
  void MakeRowNonBlack(std::uint8_t* row, int byteCount) const;
  /// The "Pixel.GridBand" step of Prepare: a band from 1 to BandCount turns
  /// the grid mode on with that band; a value below 1 gives the band up
  /// (back to the mode the file opened in), or switches a picture's grid
  /// mode off when no band was chosen.
  void ApplyGridBandParameter();
  // steps of Open
  void PlaceAroundTopLeft(double x, double y);
  /// The set-up every grid format layer starts from: its own file, the ramp
  /// from $202020 to $FFFFFF, grid mode on, no-data colour 0, no altitude
  /// zones.
  void SetGridLayerDefaults();
  /// The format fields of a grid read as values: 24 bits, no palette, a
  /// 24-bit header and 24-bit output.
  void SetGridLayerFormat();
  /// The header of a decoded picture: sizes and the six fields after the
  /// depth 0, one plane, `bits` bits per pixel.
  void ResetPictureHeader(int bits);
  /// After a format's Open: the file's modification time and the description.
  void SetFileInfo(const std::string& description);
  /// Copies part of a row of a picture held in memory (rowBytes a row);
  /// the bytes copied.
  static int CopyBitmapRow(TBitmap& bitmap, int rowBytes, std::uint8_t* buffer, int row, int count,
                           int offset);
  /// Where CopyBitmapRow would copy from (nullptr when it copies nothing).
  static const std::uint8_t* BitmapRowAt(TBitmap& bitmap, int rowBytes, int row, int count,
                                         int offset, int& got);
  template <class TReadRow, class TPut>
  void Resample(const TGIS_Extent& extent, int rows, int cols, TReadRow readRow, TPut put);
  /// Fills one part of a row from the in-memory copies.
  int ReadMemoryLine(std::uint8_t* buffer, int row, int count, int offset);
  /// PeekGridValues for a layer whose rows ReadMemoryLine colours from the
  /// grid held in memory.
  const float* PeekMemoryGrid(int row, int first, int count, int& got, bool& noDataTested);

  // geometry and format
  int width_ = 0, height_ = 0, readWidth_ = 0, readHeight_ = 0;
  double pixelSizeX_ = 0, pixelSizeY_ = 0;
  int bandCount_ = 3, pageCount_ = 0, currentPage_ = 0;
  int bitsPerPixel_ = 24, lineBytes_ = 0, outBitsPerPixel_ = 24, outLineBytes_ = 0;
  std::int64_t dataOffset_ = 0, imageSize_ = 0;
  TGIS_BitmapInfoBlock info_;
  int paletteCount_ = 0;
  std::string tabPath_;

  // storage
  std::unique_ptr<TFileStream> fileStream_;
  std::unique_ptr<TBitmap> inMemoryBitmap_;
  std::unique_ptr<TGIS_GridArray> inMemoryGrid_;
  double overviewScale_ = 1.0;

  // grid mode
  bool isGrid_ = false, isGridSource_ = false;
  TGIS_PixelPick stripPick_; // the columns the strips of a drawing take
  float minValue_ = 0, maxValue_ = 0, noDataValue_ = 32768;
  std::uint32_t minColor_ = 0, maxColor_ = 0, noDataColor_ = 0;
  std::vector<TGIS_AltitudeZone> altitudeZones_;
  bool hasAltitudeZones_ = false;
  std::uint32_t zonesVersion_ = 0; // changes whenever altitudeZones_ may have

private:
  /// What GridToColor's result depends on besides the value.
  struct TGridColorKey {
    float Min = 0, Max = 0;
    std::uint32_t MinColor = 0, MaxColor = 0, NoDataColor = 0;
    bool Zones = false;
    std::uint32_t ZonesVersion = 0;
    bool operator==(const TGridColorKey&) const = default;
  };
  /// Colours of float values computed under one key, direct-mapped by the
  /// value's bits (8 bytes a slot: 16384 values in 128 kB).
  struct TGridColorMemo {
    static constexpr int kBits = 14;
    /// A NaN: never a key, NaN being coloured before the memo is asked.
    static constexpr std::uint32_t kEmpty = 0x7FC0DEADu;
    struct TSlot {
      std::uint32_t Bits = kEmpty;
      std::uint32_t Color = 0;
    };
    TGridColorKey Key;
    std::vector<TSlot> Slots = std::vector<TSlot>(std::size_t(1) << kBits);
    /// The ramp without zones in kSpans equal spans of [Min, Max]: the
    /// colour of every value inside a span whose two ends have one colour
    /// (each channel of the ramp only grows or only falls with the value),
    /// or kMixed where a channel steps inside the span. Values of grids with
    /// decimals then rarely reach the ramp or the value memo.
    static constexpr int kSpans = 8192;
    static constexpr std::uint32_t kMixed = 0xFFFFFFFFu;
    std::vector<std::uint32_t> SpanColors; // empty: no table (zones, no span)
    /// A span's colour where it and both neighbours have that one colour:
    /// a value the scaling puts there (one span off at most) has it without
    /// a look at the ends; kMixed elsewhere.
    std::vector<std::uint32_t> SpanColorsInside;
    std::vector<double> SpanEnds;          // kSpans + 1 ends
    double SpanScale = 0;                  // spans a unit of value
  };
  std::uint32_t ComputeGridColor(double value);
  /// The memo for the current ramp (emptied when the ramp has changed).
  TGridColorMemo& CurrentGridColorMemo();
  void BuildGridSpanColors(TGridColorMemo& memo);
  /// The colour of a value that is not NaN, through the memo.
  std::uint32_t MemoGridColor(TGridColorMemo& memo, float value);
  std::unique_ptr<TGridColorMemo> gridColorMemo_;
  // Moves on each Prepare and MakeDormant (DrawingState).
  std::uint64_t drawingState_ = 0;

protected:
  int gridBand_ = 0, gridBandInUse_ = 0;

  // band selection
  std::array<int, 3> bandIndex_{0, 1, 2};
  TGIS_ByteTable bandLut_{};
  std::array<int, 3> bandOrder_{0, 1, 2};
  std::array<int, 3> appliedBands_{0, 0, 0};

  // reading
  TLineReader lineReader_ = nullptr;
  std::array<std::uint8_t, 8> bitMasks_{};
  TRect sourceWindow_{0, 0, 0, 0};
  bool flagUseBandValues_ = false, flagGrayZonesAlways_ = false;

  // colour pipeline
  TGIS_ByteTable colorTable_{}, adjustTable_{}, fullRgbTable_{}, grayWeights_{};
  std::array<std::array<std::uint8_t, 3>, 256> grayZoneTable_{};
  TGIS_ByteMask fullRgbMask_{}, transparentMask_{};
  std::array<std::array<std::uint32_t, 256>, 3> channelHistograms_{};
  std::array<std::uint32_t, 256> histogram_{};
  bool useColorTable_ = false, hasGrayZones_ = false, hasColorAdjust_ = false,
       hasFullRgbZones_ = false, hasRedZones_ = false, hasGreenZones_ = false,
       hasBlueZones_ = false, histogramReady_ = false, histogramEqualised_ = false,
       inversionApplied_ = false, hasTransparency_ = false;

  // strips
  int stripCount_ = 1;
  bool directStrips_ = true, drewDirect_ = false;
};
