// The GisLayerDXF module: TGIS_LayerDXF, the vector layer over a DXF drawing.
// Open reads the whole drawing, ASCII or binary, into in-memory shapes: every
// supported entity becomes a point, an arc or a polygon with the DXF_ fields,
// a style of its own (colour, pen style, width, label) and the attributes its
// "ADE" extended data carries. Blocks are expanded where they are inserted,
// through the object coordinate systems and the insert transforms.
//
// Saving writes a minimal ASCII drawing (POINT, TEXT and POLYLINE entities
// with the attributes as extended data) through TGIS_FileSet, so the old file
// stays whole until the new one is complete, and is kept as the backup. A
// save of a drawing, ASCII or binary, over itself writes back, byte for
// byte, every entity whose shapes it did not change (and those that give
// none) and every section but the entities'. A changed entity that gave one
// shape keeps every group the edit did not touch: only the groups carrying
// a value typed or a vertex moved are written (a light polyline's vertices
// where some were added or removed); one whose shape no longer fits its kind
// is written anew in its place, as new shapes are at the end (in binary
// groups in a binary drawing). A save in another code page writes the kept
// text in that page, a character it lacks failing the save, and the header
// names the page (a drawing without a header gets one at its start).
//
// Group reading, matrices and the palette are GisLayerDXFGroups.h; the
// entity readers live in GisLayerDXFEntities.cpp, the writer in
// GisLayerDXFWriter.cpp (its helpers GisLayerDXFWriter.h), the save over a
// kept drawing in GisLayerDXFKept.cpp (its unit, TKeptWriter, in
// GisLayerDXFKept.h), the escape of line breaks in string values
// GisLayerDXFText.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gis/vector/GisLayerVector.h"

class TDxfText;
class TGIS_MappedStream;
class TGIS_SourcePass;

/// Case-blind ordering of drawing-layer, linetype and block names.
struct TGIS_DxfNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using TGIS_DxfNameList = std::map<std::string, int, TGIS_DxfNameLess>;

class TGIS_LayerDXF : public TGIS_LayerVector {
public:
  TGIS_LayerDXF();
  ~TGIS_LayerDXF() override;

  void Open() override;
  void SaveData() override;
  /// An empty drawing; 0033 when the file exists.
  void Build(const std::string& path, const TGIS_Extent& extent,
             TGIS_ShapeType shapeType = gisShapeTypeUnknown) override;
  void ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, TGIS_ShapeType shapeType,
                   const std::string& query, bool clip) override;
  void MoveFirst(const TGIS_Extent& extent, const std::string& query = "",
                 bool skipDeleted = true, const std::string& de9im = "",
                 TGIS_Shape* shape = nullptr) override;
  TGIS_Shape* GetShape(std::int32_t uid) override;

  /// Whether Open keeps only the shapes that meet the header's extent (on by default).
  bool ClipToHeaderExtent() const { return clipToHeader_; }
  void SetClipToHeaderExtent(bool on) { clipToHeader_ = on; }
  /// Drawing layers to read (1) or to leave out (0); the first entry of a name
  /// wins. Filled from the visibility list when empty at open.
  TGIS_DxfNameList& LayerFilter() { return layerFilter_; }
  /// Drawing layers shown (1) or hidden (0): the LAYER table, or the
  /// "DXF_LAYER" values of a drawing without one.
  const TGIS_DxfNameList& LayerVisibility() const { return layerVisibility_; }
  /// The damaged entities the last Open left out (a value that is no
  /// number, a point beyond the finite); the layer's description says how
  /// many on a second line. The rest of the drawing was read.
  std::int64_t SkippedEntities() const { return skippedEntities_; }
  /// A message for each of the first entities left out: its kind and the
  /// error naming the file and the line where it broke.
  const std::vector<std::string>& Refusals() const { return refusals_; }
  /// Whether a save over the file keeps the drawing as read (the places of
  /// the ENTITIES section's entities are known): a drawing that broke off,
  /// or whose section does not end, is written anew.
  bool HasKeptDrawing() const { return kept_.HeadEnd >= 0; }

private:
  class TReader;
  friend class TReader;
  class TKeptWriter;
  friend class TKeptWriter;

  /// The style serials of the layer's line, area, marker and label now.
  void StyleSerials(std::int32_t (&out)[4]);
  bool StyleUnchanged();
  /// Drops the own style of a shape whose style was changed after the open.
  void ResetShapeStyle(TGIS_Shape* shape);

  /// An entity of the ENTITIES section of a drawing as last read or
  /// saved: where it lies in the file and the UIDs of the shapes it gave
  /// (Last < First: none).
  struct TKeptEntity {
    std::int64_t Start = 0, End = 0;
    std::int32_t First = 0, Last = -1;
  };
  /// What a save over the same file writes back as the file holds it.
  struct TKeptDrawing {
    std::vector<TKeptEntity> Entities;
    /// Where the section's first entity starts; -1: nothing is kept.
    std::int64_t HeadEnd = -1;
    /// Where the section's ENDSEC starts.
    std::int64_t TailStart = 0;
    /// The file's size and age, and the code page it was written in.
    std::int64_t Size = 0;
    double Age = 0;
    int CodePage = 0;
    /// Whether the drawing's text is UTF-8 whatever page its header names
    /// (its version says so, or no text reads otherwise).
    bool TextUtf8 = false, VersionUtf8 = false;
    /// Whether nothing names the page of a drawing before AC1021 (no
    /// $DWGCODEPAGE the runtime knows, no page of the layer's, the viewer's
    /// or the system's but UTF-8): other programs read its text as 1252,
    /// the page it is kept in unless its text reads as UTF-8 (TextUtf8).
    bool PageUnnamed = false;
    /// A binary drawing, and whether its codes take one byte.
    bool Binary = false, ShortCodes = false;
    /// The starts of the value groups of $ACADVER and of $DWGCODEPAGE, and
    /// where the group naming the HEADER section ends (-1: none).
    std::int64_t VersionAt = -1, PageAt = -1, HeaderAt = -1;
    /// The starts of the groups 10 and 20 of $EXTMIN and of $EXTMAX (-1:
    /// none), and the extent they give.
    std::int64_t Corners[4] = {-1, -1, -1, -1};
    TGIS_Extent Box{1, 1, -1, -1};
    /// Each field of the extended data by the name the reader decoded: the
    /// names the drawing holds it by, as their bytes stand (unescaped).
    std::map<std::string, std::vector<std::string>> FieldNames;
    /// Each field a save renamed, by the name the reader decoded: the name
    /// the file holds it by since.
    std::map<std::string, std::string> SavedNames;
  };
  /// Whether a save of this layer into its own file writes the kept drawing.
  bool KeepsDrawing(TGIS_LayerVector* source, const TGIS_Extent& extent,
                    TGIS_ShapeType shapeType, const std::string& query, bool clip);
  /// Writes the kept drawing with the layer's shapes to `out` (a save over
  /// the same file): `next` says where the new file holds what a later save
  /// keeps, `pageOfNext` its page; true where the save was aborted.
  bool WriteKeptDrawing(TDxfText& out, TGIS_SourcePass& pass, const TGIS_Extent& extent,
                        TKeptDrawing& next, int& pageOfNext, bool& written);
  /// Narrows each kept entity to the UIDs of the shapes the open left.
  void TrimKeptEntities();
  /// The whole drawing of `stream`: its mapping, or, where the layer reads
  /// through its own reading event, a copy in `copy`; nullptr when empty.
  const std::uint8_t* DrawingBytes(TGIS_MappedStream& stream,
                                   std::vector<std::uint8_t>& copy) const;

  TKeptDrawing kept_;
  TGIS_DxfNameList layerFilter_;
  TGIS_DxfNameList layerVisibility_;
  bool clipToHeader_ = true;
  bool styleUnchangedBefore_ = true;
  std::int32_t serials_[4] = {};
  std::int64_t skippedEntities_ = 0;
  std::vector<std::string> refusals_;
};

/// Fills the factory's ".dxf" row.
void GisRegisterLayerDXF();
