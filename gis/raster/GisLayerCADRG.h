// The GisLayerCADRG module: TGIS_LayerCADRG, a CADRG or CIB product set
// opened through its table of contents (".toc") as one raster layer. Each
// boundary rectangle of the table (a chart series and zone) that lists
// frames draws as a child layer, T_LayerCADRG_Child; rectangles that differ
// in their place only (the same frames, scale and size) share one child,
// set to each in turn, so that a table repeating a rectangle costs its
// records, not a layer each. The rectangles with frames in view draw
// coarsest scale first. Frames are read and decoded by
// TGIS_FileCADRGDecoder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gis/raster/GisFileCADRG.h"
#include "gis/raster/GisLayerPixel.h"

class TGIS_LayerCADRG;

/// The part of a product set of one boundary rectangle.
class T_LayerCADRG_Child : public TGIS_LayerPixel {
public:
  T_LayerCADRG_Child(TGIS_FileCADRGDecoder* decoder, TGIS_LayerCADRG* parent, int rectangle);
  void Open() override;
  int ReadLine(std::uint8_t* buffer, int row, int count, int offset) override;
  /// Every pixel read is a decoding: a row drawn far smaller than it is
  /// reads the columns shown, not all that lie between them.
  int RowPieceGap() const override;
  double ScaleDenominator() const { return scale_; }
  int Rectangle() const { return rectangle_; }
  /// Whether the pixel at `point` lies in a frame the index lists.
  bool HasFrameAt(const TGIS_Point& point) const;
  /// Sets the child to another rectangle of the same frames, scale and
  /// size, at `extent` (its extent once opened).
  void Retarget(int rectangle, const TGIS_Extent& extent);

private:
  TGIS_FileCADRGDecoder* decoder_;
  TGIS_LayerCADRG* parent_;
  int rectangle_;
  double scale_ = 0;
};

class TGIS_LayerCADRG : public TGIS_LayerPixel {
public:
  TGIS_LayerCADRG();
  ~TGIS_LayerCADRG() override;

  void Open() override;
  void LoadConfig() override;
  bool DrawDefault() override;
  void SetGridMode(bool on) override;
  bool Locate(const TGIS_Point& point, std::uint32_t& rgb, bool& transparent,
              std::vector<double>& values) override;
  bool GetGrid(const TGIS_Extent& extent, TGIS_GridArray& grid) override;
  bool GetBitmap(const TGIS_Extent& extent, TBitmap& bitmap) override;
  int ReadLine(std::uint8_t* buffer, int row, int count, int offset) override;

  TGIS_FileCADRGDecoder* Decoder() const { return decoder_.get(); }
  /// One child for each kind of rectangle drawn, in the order their first
  /// rectangle draws, each set to the last rectangle of its kind.
  const std::vector<std::unique_ptr<T_LayerCADRG_Child>>& Children() const { return children_; }
  /// The rectangles drawn, in drawing order: of the same rectangles only
  /// the last listed.
  int RectangleCount() const { return int(drawn_.size()); }

private:
  /// A rectangle drawn: the child of its kind and its own place.
  struct TDrawn {
    T_LayerCADRG_Child* Child;
    int Rectangle;
    TGIS_Extent Extent;
  };
  /// The child of `d`, set to it (without a viewer).
  T_LayerCADRG_Child* Point(const TDrawn& d);
  /// The child of `d`, set to it and given the viewer and a copy of this
  /// layer's pixel parameters.
  T_LayerCADRG_Child* Set(const TDrawn& d);
  /// The rectangles overlapping the viewer's visible extent.
  std::vector<const TDrawn*> ChildrenInView() const;
  /// The rectangles that change a drawing of `extent`, in drawing order:
  /// those with frames there, and of those showing the same frames at the
  /// same place only the last (it draws over the others with the same
  /// pixels).
  std::vector<const TDrawn*> ChildrenToDraw(const TGIS_Extent& extent);
  /// Calls `use` for each index entry of `child` whose frame touches
  /// `extent` (a hundredth of a frame around it counts).
  void ForFramesShown(const T_LayerCADRG_Child& child, const TGIS_Extent& extent,
                      const std::function<void(const TGIS_RPFFrameEntry&)>& use) const;
  /// The box of the frames of `child` that show in `extent` (none when no
  /// frame does).
  std::optional<TGIS_Extent> FramesBox(const T_LayerCADRG_Child& child, const TGIS_Extent& extent) const;
  /// Draws `child` over the part of the drawing its frames there cover.
  bool DrawChild(T_LayerCADRG_Child& child);
  /// The most frames of `child` in one frame row that show in `extent`.
  int FramesAcross(const T_LayerCADRG_Child& child, const TGIS_Extent& extent) const;
  /// Room in the decoder for every frame a row of `child` meets in `extent`
  /// (the reads down it then read each frame once), kMostSlots at most.
  void MakeRoom(const T_LayerCADRG_Child& child, const TGIS_Extent& extent);
  /// The most frames a drawing keeps decoded at once (some 285 kB each).
  static constexpr int kMostSlots = 512;

public:
  /// The most children kept for rectangles alike but for their place (4 MB
  /// of them); rectangles at places past them share a child of their kind.
  static constexpr std::size_t kMostPlacedChildren = 256;

private:

  // the index entries of each rectangle
  std::vector<std::vector<int>> framesOf_;

  std::unique_ptr<TGIS_FileCADRGDecoder> decoder_;
  std::vector<std::unique_ptr<T_LayerCADRG_Child>> children_;
  std::vector<TDrawn> drawn_;
};
