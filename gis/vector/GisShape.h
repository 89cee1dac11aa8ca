// TGIS_Shape: the base of every feature of a vector layer (part of the
// GisLayerVector module; see GisLayerVector.h). The four shape classes are
// GisShapePoint.h, GisShapeArc.h and GisShapePolygon.h.
//
// Geometry lives in two blocks whose bytes are a shapefile record body
// without its type word: a header (box, counts, part starts) and the points
// (X/Y doubles). A block is either owned (zeroed bytes with a capacity that
// follows the growth steps of GrowGeometry) or mapped (a read-only span of a
// file reader's buffer that the shape never frees or changes).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsVariants.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisRTree.h"
#include "gis/viewer/GisEditor.h"
#include "gis/viewer/GisShapeAbstract.h"

class TBitmap;
class TGIS_DrawableCopy;
class TGIS_LayerVector;
class TGIS_PointList;
class TGIS_SegmentStrips;
class TGIS_Viewer;
class TGIS_Shape;
struct TGIS_LabelPlacement;

// ---- exchange forms: byte arrays -------------------------------------------------------------
/// A byte array of the binary geometry forms (well-known binary, warehouse blobs).
using TBytes = std::vector<std::uint8_t>;
// ---- end of exchange forms ---------------------------------------------------------------------

/// The shape types (one byte).
enum TGIS_ShapeType : std::uint8_t {
  gisShapeTypeUnknown = 0,
  gisShapeTypePoint = 2,
  gisShapeTypeMultiPoint = 3,
  gisShapeTypeArc = 4,
  gisShapeTypePolygon = 5,
};
/// A set of shape types: bit n for type n (60 = all four).
using TGIS_ShapeTypes = std::uint8_t;
inline constexpr TGIS_ShapeTypes GisShapeTypeBit(TGIS_ShapeType t) {
  return static_cast<TGIS_ShapeTypes>(1u << t);
}
inline constexpr TGIS_ShapeTypes GIS_ALL_SHAPE_TYPES = 60;

/// Frees an owned geometry block (its bytes come from malloc, so that a
/// block can shrink or grow in place).
struct TGIS_ShapeBlockFree {
  void operator()(std::uint8_t* bytes) const;
};

/// One geometry block: owned bytes with their capacity, or a mapped span.
struct TGIS_ShapeBlock {
  // The address and the size first: reading a shape's box touches them only.
  /// The bytes (Owned.get() or the mapped memory); nullptr for no block.
  const std::uint8_t* Data = nullptr;
  std::size_t Capacity = 0;
  std::unique_ptr<std::uint8_t[], TGIS_ShapeBlockFree> Owned;
  /// Renewed (never to a value used before) whenever the bytes or the
  /// reference change, so caches of derived data can tell they are stale.
  std::uint64_t Stamp = 0;
  void Allocate(std::size_t capacity); // zeroed
  /// Owned bytes holding a copy of exactly these (at least one byte).
  void AllocateCopy(const std::uint8_t* bytes, std::size_t size);
  void Grow(std::size_t capacity);     // keeps the bytes, zeroes the rest
  /// An owned block with more than `size` bytes gives the rest back (the
  /// first `size` bytes kept).
  void Trim(std::size_t size);
  void Forget();                       // drops the reference (frees owned bytes)
  void Touch();                        // a new stamp
};

/// The DE-9IM relate side of the topology engine (GisTopology.h), with the
/// normalising of edited shapes, which GisCreateTopology makes; tests can
/// install another (GisSetTopologyFactory).
class TGIS_RelateEngine {
public:
  virtual ~TGIS_RelateEngine() = default;
  /// Primes the engine with a shape that will be related many times.
  virtual void SetPreparedShape(TGIS_Shape* shape);
  virtual bool Relate(TGIS_Shape* a, TGIS_Shape* b, const std::string& pattern);
  /// Normalises a line or polygon: the shape itself is rewritten (nullptr
  /// returned), or with makeNew a normalised copy is returned.
  virtual std::unique_ptr<TGIS_Shape> FixShape(TGIS_Shape* shape, bool makeNew);
};
using TGIS_TopologyFactory = std::function<std::unique_ptr<TGIS_RelateEngine>()>;
/// Installs the maker of relate engines (nullptr: the default one).
void GisSetTopologyFactory(TGIS_TopologyFactory factory);
std::unique_ptr<TGIS_RelateEngine> GisCreateTopology();

/// The text and byte geometry formats. The default parser is the readers of
/// GisGeometry.h; another can be installed (nullptr: the default again).
enum class TGIS_GeometryFormat { WKT, WKB, GDO };
using TGIS_GeometryParser = std::function<std::unique_ptr<TGIS_Shape>(
    TGIS_GeometryFormat format, const std::string& text, std::span<const std::uint8_t> bytes,
    TGIS_LayerVector* layer)>;
void GisSetGeometryParser(TGIS_GeometryParser parser);

/// Every shape is an editable shape of the viewer's editor (GisShapeEdit.cpp):
/// it reads and writes its vertices in viewer coordinates below lock level 2,
/// as GetPoint and AddPoint do.
class TGIS_Shape : public TGIS_ShapeAbstract, public TGIS_ParamsShape, public TGIS_EditableShape {
public:
  /// Create (Source, Raw, Mapped, Uid, Layer) of the concrete class `type`.
  /// Raw is validated: a record that does not fit its length raises
  /// EGIS_Exception 0040.
  TGIS_Shape(TGIS_ShapeType type, const TGIS_Shape* source, std::span<const std::uint8_t> raw,
             bool mapped, std::int32_t uid, TGIS_LayerVector* layer);
  ~TGIS_Shape() override;
  TGIS_Shape(const TGIS_Shape&) = delete;
  TGIS_Shape& operator=(const TGIS_Shape&) = delete;

  void Recreate(const TGIS_Shape* source, std::span<const std::uint8_t> raw, bool mapped,
                std::int32_t uid, TGIS_LayerVector* layer);

  /// The object's first bytes, which hold all that a spatial search reads
  /// of a hit (up to the blocks' addresses and sizes); checked in GisShape.cpp.
  static constexpr std::size_t kSearchedBytes = 112;

  // ---- fields -----------------------------------------------------------------
  bool IsEmpty() const { return isEmpty_; }
  TGIS_LayerVector* Layer() const { return layer_; }
  void SetLayer(TGIS_LayerVector* layer) {
    layer_ = layer;
    NoteOwnStyle();
  }
  std::uint8_t LockLevel() const { return lockLevel_; }
  const TGIS_Extent& IndexedExtent() const { return indexedExtent_; }
  bool IsIndexed() const { return indexed_; }
  std::int32_t Uid() const { return uid_; }
  void SetUid(std::int32_t uid) { uid_ = uid; }
  TGIS_ShapeType ShapeType() const { return shapeType_; }
  bool IsMapped() const { return mapped_; }
  bool IsDeleted() const { return deleted_; }
  bool IsFixed() const { return fixed_; }
  void SetIsFixed(bool v) { fixed_ = v; }
  bool IsHidden() const { return hidden_; }
  void SetIsHidden(bool v) { hidden_ = v; }
  bool IsSelected() const { return selected_; }
  void SetIsSelected(bool v) { selected_ = v; }
  bool IsInMemory() const { return inMemory_; }
  void SetIsInMemory(bool v) { inMemory_ = v; }
  bool IsNewShape() const { return newShape_; }
  void SetIsNewShape(bool v) { newShape_ = v; }
  bool IsModified() const { return modified_; }
  bool GeometryChanged() const { return geometryChanged_; }
  /// The blocks (for tests and format writers).
  const TGIS_ShapeBlock& HeaderBlock() const { return header_; }
  const TGIS_ShapeBlock& PointsBlock() const { return points_; }

  TGIS_Viewer* GetViewer() const;
  int GetHeaderSize() const;
  int GetPointsSize() const;
  int GetGeometrySize() const { return GetHeaderSize() + GetPointsSize(); }
  bool IsEditable() const { return inMemory_ || layer_ == nullptr; }
  /// The editable in-memory version; nullptr without a layer.
  TGIS_Shape* MakeEditable();
  /// Marks the shape deleted (out of the index; kept in its layer's list).
  void Delete() override;
  void CopyGeometry(TGIS_Shape& source);
  void MarkModified();
  /// Before a change of a stored shape its layer holds in memory, made on
  /// the shape itself (without MakeEditable): the layer keeps the shape as
  /// it was, for RevertShape and "undo all". Every door that changes a
  /// shape's vertices, values or deletion calls it first.
  void KeepUndoCopy();

  // ---- virtual operations -------------------------------------------------------------
  virtual TGIS_Extent GetExtentRaw() const;
  /// In viewer units below lock level 2 with a viewer (in one that shows
  /// one hemisphere, of the part it shows: empty when nothing is), else the
  /// stored box.
  virtual TGIS_Extent GetExtent() const;
  virtual int GetPartStart(int part) const;
  virtual void SetPoint(int part, int index, const TGIS_Point& point);
  virtual void SetPoint3D(int part, int index, const TGIS_Point3D& point);
  /// While the viewer paints in full: the extent in viewer units; otherwise
  /// GetPaintExtentEx (GisShapeDraw.cpp).
  TGIS_Extent GetPaintExtent() const override;
  /// The extent in viewer units widened for pens, outlines and labels drawn
  /// beyond the geometry.
  virtual TGIS_Extent GetPaintExtentEx() const;
  virtual int GetSmartSize() = 0;
  virtual void ExtendExtent(const TGIS_Point& point);
  /// The part of the shape inside the extent, locked at level 4 while built
  /// when forDrawing, else 3; nullptr when nothing is left.
  virtual std::unique_ptr<TGIS_Shape> CreateClippedCopy(const TGIS_Extent& extent,
                                                        bool forDrawing) = 0;
  virtual std::unique_ptr<TGIS_Shape> CreateCopy() const = 0;
  virtual void Lock(std::uint8_t level);
  virtual void Unlock();
  /// Unlock of a line or polygon whose box is known (that of its vertices,
  /// as RecalcBox finds it): the box is taken instead of recomputed.
  void UnlockWithBox(const TGIS_Extent& box);
  virtual void AddPoint(const TGIS_Point& point) = 0;
  virtual void AddPoint3D(const TGIS_Point3D& point);
  bool AddPointPolar(bool absolute, double angle, double distance);
  virtual void AddPart();
  /// Room for `count` more vertices in one step: the points block grows to
  /// the capacity GrowGeometry's steps give at that size, so vertices added
  /// one by one after it copy the block at most once more instead of every
  /// 256 bytes. A shape with no owned points block is left as it is.
  void ReservePoints(int count);
  TGIS_Point GetPoint(int part, int index) const override;
  /// The vertices of one part as GetPoint reads them, into `out` (replaced;
  /// its storage is kept): the counts and the viewer are looked up once.
  void GetPartPoints(int part, std::vector<TGIS_Point>& out) const;
  virtual TGIS_Point3D GetPoint3D(int part, int index) const;
  TGIS_Point GetFirstPoint() const { return GetPoint(0, 0); }
  TGIS_Point GetLastPoint() const;
  TGIS_Point3D GetFirstPoint3D() const { return GetPoint3D(0, 0); }
  TGIS_Point3D GetLastPoint3D() const;
  /// By type: a point has one vertex and one part once it has a block; a
  /// multipoint one part.
  virtual int GetNumPoints() const;
  int GetNumParts() const override;
  int GetPartSize(int part) const override;
  virtual void FindNearestVertex(const TGIS_Point& point, double& distance, TGIS_Point& nearest,
                                 double tolerance) const;
  virtual void FindNearestVertex3D(const TGIS_Point3D& point, double& distance,
                                   TGIS_Point3D& nearest, double tolerance) const;
  /// Forgets the geometry (mapped or owned) and becomes empty.
  virtual void Reset();
  /// Forgets the geometry as Reset does, without counting as an edit (a
  /// reader's work shape letting go of the buffer it views).
  void ForgetGeometry();
  virtual void ResetParams() { DropOwnParams(); }
  // ---- drawing (GisShapeDraw.cpp; the classes' Draw in GisShapeDraw<Class>.cpp) ----
  /// Draws the shape `count` times (at most 20) in red and in yellow on the
  /// window, `delay` ms (at most 10 s) apart, then repaints what it covered;
  /// on any other target draws it once in red.
  virtual void Flash(int count, int delay);
  virtual void Draw() = 0;
  /// The editor's vertex squares.
  virtual void DrawVertices();
  /// The vertex marks and numbers of the shape being edited.
  virtual void DrawVertexLabels() = 0;
  /// Repaints the paint extent (with the viewer's cache dropped when full).
  virtual void Invalidate(bool full = false);
  /// The chart of the chart style at the label point.
  virtual void DrawChart();
  /// A marker of the marker style at a screen point with the caller's pen and
  /// brush (nothing when selectedOnly), then the selection frame when asked or
  /// selected. Size 0 draws nothing.
  void DrawMarker(int size, const TPoint& point, bool selectedOnly);
  /// The shape to draw from: kind 0 the shape itself unless it spans 16000
  /// pixels or more, kind 1 clipped to the visible extent widened by one inch,
  /// kind 2 clipped to the visible extent. Empty when nothing is left.
  TGIS_DrawableCopy GetDrawableCopy(int kind);
  /// Frees the copy unless it is the shape itself; `copy` becomes empty.
  void FreeDrawableCopy(TGIS_DrawableCopy& copy);
  /// Whether the shape is seen through a viewer whose projection shows one
  /// hemisphere (a shape with geometry, of a layer, below lock level 2):
  /// what such a viewer draws, labels, locates and measures of the shape is
  /// CreateShownCopy.
  bool SeenOnDisc() const;
  /// The part of the shape that such a viewer shows, as it draws it, in
  /// viewer units (lock level 4): points beyond the horizon left out, lines
  /// ended and rings closed along it. Nullptr when nothing of it is shown.
  /// `sourceParts`, when given, gets for each part of the copy the part of
  /// the shape it comes from.
  std::unique_ptr<TGIS_Shape> CreateShownCopy(std::vector<int>* sourceParts = nullptr) const;
  /// The same copy, made once for the shape's geometry and the viewer's
  /// state and kept by the shape until either changes; nullptr when nothing
  /// is shown or the shape is not SeenOnDisc. Shared, to be read only: what
  /// draws, labels, locates and measures the shape in such a viewer works on
  /// it. `sourceParts`, when given, points to its parts' sources (valid
  /// while the shape keeps the copy).
  std::shared_ptr<TGIS_Shape> SharedShownCopy(const std::vector<int>** sourceParts = nullptr) const;
  /// False for a vertex beyond the horizon of such a viewer.
  bool IsVertexShown(int part, int index) const override;
  /// Vertex squares and numbers of points and multipoints.
  void DrawVertexLabelsSimple();
  /// The dotted outline of lines and polygons, then their vertex squares and
  /// numbers.
  void DrawVertexLabelsOutline();
  // ---- end of drawing ------------------------------------------------------------------

  // ---- labels (GisShapeLabel.cpp) ------------------------------------------------------
  /// Draws the label at the first position around the label point that the
  /// viewer's labels area accepts.
  virtual void DrawLabel();
  /// The text the label shows: the label's Value, or a field's value, or a
  /// template (a Value or Field starting with ':') of text, escapes ("\n" a
  /// carriage return, "\x" the character x) and fields "<format:NAME>"
  /// formatted by the runtime's Format. Never raises: a value that does not
  /// format gives nothing.
  std::string GetLabelText();
  /// Where the label and the chart stand: in a full paint with FLOW among
  /// the label positions, the label point of the part of the shape in view;
  /// otherwise GetLabelPoint. False when nothing of the shape is in view.
  bool GetLabelAnchor(TGIS_Point& point);
  // ---- end of labels --------------------------------------------------------------------

  virtual Variant GetField(const std::string& name);
  virtual Variant GetFieldEx(const std::string& name);
  virtual double Distance(const TGIS_Point& point, double tolerance) const;
  virtual double DistanceToPart(const TGIS_Point& point, int part, TGIS_Point& nearest,
                                double tolerance) const;
  virtual double DistanceToShape(TGIS_Shape* other);
  virtual TGIS_Point GetCentroid() const { return {0, 0}; }
  virtual TGIS_Point GetLabelPoint() const { return GetCentroid(); }
  virtual double GetArea() const { return 0; }
  virtual double GetLength() const { return 0; }
  virtual double GetPartLength(int part) const { return (void)part, 0; }
  virtual bool IsNear(const TGIS_Point& point, int mode, double distance) const {
    return (void)point, (void)mode, (void)distance, false;
  }
  virtual bool IsInExtent(const TGIS_Extent& extent, int mode);
  virtual bool IsInsideShape(TGIS_Shape* other, int mode) { return (void)other, (void)mode, false; }
  virtual bool Intersects(TGIS_Shape* other) { return (void)other, false; }

  // ---- geometry of the shape classes (GisShapePoint, GisShapeArc, GisShapePolygon) ----
  /// The points where the other shape meets this one; nullptr when none.
  virtual std::unique_ptr<TGIS_PointList> GetIntersectionPoints(TGIS_Shape* other);
  /// Draws the shape scaled into the bitmap inside a margin of pixels; scale
  /// gets the pixels per map unit, (0, 0) when nothing is drawn.
  virtual void DrawToBitmap(TBitmap& bitmap, int margin, TGIS_Point& scale);
  // ---- end of the shape-class geometry ----------------------------------------------------
  std::unique_ptr<TGIS_Shape> GetClipped(const TGIS_Extent& extent) {
    return CreateClippedCopy(extent, false);
  }
  std::unique_ptr<TGIS_Shape> CreateFromWKT(const std::string& text) const;
  std::unique_ptr<TGIS_Shape> CreateFromWKB(std::span<const std::uint8_t> bytes) const;
  std::unique_ptr<TGIS_Shape> CreateFromGDO(std::span<const std::uint8_t> bytes) const;
  void ImportFromWKT(const std::string& text);
  void ImportFromWKB(std::span<const std::uint8_t> bytes);
  void ImportFromGDO(std::span<const std::uint8_t> bytes);

  // ---- exchange forms (GisGeometryWkt.cpp, GisGeometryWkb.cpp, GisGeometryGdo.cpp) ----------
  // The stored layer coordinates are written (the shape is locked at level 2
  // meanwhile and unlocked afterwards, also on failure).
  /// Well-known text; "" for an empty shape.
  virtual std::string ExportToWKT();
  /// Well-known binary, little-endian; `out` is left untouched for an empty shape.
  virtual void ExportToWKB(TBytes& out);
  /// A warehouse geometry blob; `out` is left untouched for an empty shape.
  virtual void ExportToGDO(TBytes& out);
  // ---- end of exchange forms ------------------------------------------------------------------
  /// Copies the blob into owned blocks (values and flags cleared; the type stays).
  void SetGeometryBlob(std::span<const std::uint8_t> bytes);
  /// Header, points, then one zero byte; empty for an empty shape.
  std::vector<std::uint8_t> GetGeometryBlob() const;

  // ---- further operations --------------------------------------------------------------
  void UnmapGeometry();
  /// UnmapGeometry with owned blocks of the exact stored sizes (a shape made
  /// whole from a record it viewed; the next growth starts from there).
  void UnmapGeometryExact();
  bool HasIndexEntry() const;
  void AddToIndex();
  /// What AddToIndex does to the shape, for a layer that puts the entry into
  /// its index with the others at once: the shape is marked indexed under
  /// its extent (an empty shape under (0, 0, 0, 0)) and modified; returns
  /// the index entry.
  TGIS_RTreeEntry TakeIndexEntry();
  void UpdateIndex();
  bool Relate(TGIS_Shape* other, const std::string& pattern);

  // ---- the editor's view of the shape (GisShapeEdit.cpp) --------------------------------
  int EditKind() const override { return shapeType_; }
  /// Empties the shape and adds the parts again with AddPart and AddPoint,
  /// so the extent, the layer's extent and the index entry follow.
  void SetParts(const std::vector<std::vector<TGIS_Point>>& parts) override;
  TGIS_LayerAbstract* EditLayer() const override;
  /// The topology engine's normalising of the shape in place.
  void FixShape() override;
  /// The vertex marks and numbers, through the layer's DrawEditor.
  void DrawEditing(const TGIS_Editor& editor) override;
  /// MakeEditable; the shape itself when it has no layer.
  TGIS_EditableShape* GetEditable() override;
  // ---- end of the editor's view -----------------------------------------------------------

  // ---- attribute values and styles ------------------------------------------------------
  void SetField(const std::string& name, const Variant& value);
  /// SetField of the field of that index (as FindFieldIndex gives it) with
  /// a text value: a text field takes it without a variant made of it.
  void SetFieldText(int index, std::string_view text);
  void CopyFields(TGIS_Shape& source);
  /// The values the shape holds itself (nullptr before the first write).
  const TGIS_VariantList* Values() const { return values_.Count() == 0 ? nullptr : &values_; }
  TGIS_ParamsSectionVector& GetParamsSection();
  bool HasOwnParams() const { return ownParams_ != nullptr; }
  void UseOwnParams(bool on);
  void AttachParams(std::unique_ptr<TGIS_ParamsSectionVector> section);
  /// The own section, copied first when it is shared with other shapes.
  TGIS_ParamsSectionVector* GetOwnSection() override;
  /// The own section as it stands (possibly shared), to read; null without one.
  const TGIS_ParamsSectionVector* OwnSection() const { return ownParams_.get(); }
  void SetOwnSection(std::unique_ptr<TGIS_ParamsSectionVector> section) override;
  /// Holds the section of `pool` equal to the own one instead of it: shapes
  /// of one style share one section (invisibly: see GisParams.h).
  void ShareParams(TGIS_ParamsSectionPool& pool);

protected:
  // Storage helpers for the shape classes.
  // The header reads are inline: drawing reads the counts and the box of
  // every shape it meets.
  std::int32_t HeaderInt(int offset) const {
    if (header_.Data == nullptr || offset + 4 > static_cast<int>(header_.Capacity))
      HeaderReadFailed(__LINE__);
    std::int32_t v;
    std::memcpy(&v, header_.Data + offset, 4);
    return v;
  }
  void SetHeaderInt(int offset, std::int32_t value);
  /// The first stored vertex of an arc's or polygon's `part` and its count
  /// (0 for an empty shape), checked as GetPartStart and GetPartSize check.
  void ArealPartSpan(int part, int& start, int& count) const;
  double HeaderDouble(int offset) const {
    if (header_.Data == nullptr || offset + 8 > static_cast<int>(header_.Capacity))
      HeaderReadFailed(__LINE__);
    double v;
    std::memcpy(&v, header_.Data + offset, 8);
    return v;
  }
  /// The failed assertion of a header read past the block.
  [[noreturn]] static void HeaderReadFailed(int line);
  void SetBox(const TGIS_Extent& box);
  TGIS_Point RawPoint(int index) const; // asserts the index is stored
  void WriteRawPoint(int index, const TGIS_Point& p);
  void SetNumPoints(int n);
  /// Owned copies of the blocks: with room to grow, or at their exact sizes.
  void CopyGeometryBlocks(bool exact = false);
  void GrowGeometry();
  /// Owned blocks give back what lies beyond the stored header and points:
  /// a batch of edits (Unlock) leaves the shape no larger than it needs. The
  /// next growth starts from the exact sizes.
  void TrimGeometry();
  void RecalcBox();
  void ComputeIsEmpty();
  void ClearIsEmpty() { isEmpty_ = false; }
  /// Layer coordinates of a viewer point (below level 2 with a layer).
  TGIS_Point ToLayer(const TGIS_Point& p) const;
  TGIS_Point ToViewer(const TGIS_Point& p) const;
  /// Runs the final step of Unlock also when `body` raises.
  void UnlockWith(const std::function<void()>& body);
  /// Unlock with the box recomputed (nullptr) or the one given.
  void UnlockBoxed(const TGIS_Extent* box);
  /// The shape's smart size from a feature style (0 on any failure).
  int SmartSizeOf(const TGIS_ParamsFeature& style, bool fieldOnly);
  void ImportFrom(TGIS_GeometryFormat format, const std::string& text,
                  std::span<const std::uint8_t> bytes);
  /// One placement attempt of DrawLabel at a position; false when the labels
  /// area refuses it.
  bool PlaceLabel(TGIS_LabelPosition position, TGIS_LabelPlacement& placement);

private:
  // What a spatial search reads of each hit lies together, in the object's
  // first 112 bytes (two or three cache lines): the bases' table pointers,
  // the layer, the own style, the UID, the type, the flags, then the blocks'
  // addresses and sizes (the box). The rest follows.
  TGIS_LayerVector* layer_ = nullptr;
  TGIS_ParamsSectionHold ownParams_;
  std::int32_t uid_ = 0;
  TGIS_ShapeType shapeType_ = gisShapeTypeUnknown;
  bool isEmpty_ = true;
  bool indexed_ = false;
  // One byte for the eight flags.
  bool mapped_ : 1 = false, deleted_ : 1 = false, fixed_ : 1 = false, hidden_ : 1 = false,
                 selected_ : 1 = false, inMemory_ : 1 = false, newShape_ : 1 = false,
                 modified_ : 1 = false;

protected:
  std::uint8_t lockLevel_ = 0;
  bool geometryChanged_ = false;
  TGIS_ShapeBlock header_, points_;
  /// The edge index of the point-in-polygon test (GisGeometryPlanar.cpp),
  /// made on the second test of the same geometry and valid while both
  /// blocks keep the stamps it was made for.
  struct TPointTestIndex {
    std::uint64_t HeaderStamp = 0, PointsStamp = 0;
    const std::uint8_t* HeaderData = nullptr;
    const std::uint8_t* PointsData = nullptr;
    int Tests = 0; // tests of this geometry so far
    std::unique_ptr<TGIS_SegmentStrips> Strips;
  };
  mutable std::unique_ptr<TPointTestIndex> pointTestIndex_;
  friend struct TGIS_PointTestAccess;
  /// The shown copy of SharedShownCopy with what it was made for
  /// (GisShapeDraw.cpp).
  struct TShownCopyMemo;
  struct TShownCopyMemoFree {
    void operator()(TShownCopyMemo* memo) const;
  };
  mutable std::unique_ptr<TShownCopyMemo, TShownCopyMemoFree> shownCopy_;
  /// The memo, made or made again when the geometry or the view changed;
  /// only while SeenOnDisc.
  const TShownCopyMemo& ShownCopyMemo() const;
  /// The extent of the shown copy (empty when nothing is shown).
  TGIS_Extent ShownExtent() const;

private:
  /// Tells the layer that one of its shapes holds a style of its own (its
  /// paint extent may be widened beyond the layer style's).
  void NoteOwnStyle();
  /// Steps 1 to 3 of the vertex labels: squares and numbers of every part
  /// and the editor's current vertex.
  void DrawVertexNumbers();
  void AttachGeometry(std::span<const std::uint8_t> raw);
  /// The extent an index entry of the shape holds: (0, 0, 0, 0) when empty.
  TGIS_Extent IndexExtent() const;
  static void ValidateRaw(TGIS_ShapeType type, std::span<const std::uint8_t> raw);

  /// Lets go of the own section (and of being a shared one's current shape).
  void DropOwnParams();

  TGIS_VariantList values_;
  TGIS_Extent indexedExtent_{0, 0, 0, 0};

  friend class TGIS_LayerVector;
};

/// The shape a drawing routine draws from (TGIS_Shape::GetDrawableCopy): the
/// shape itself, or a clipped copy that this object owns. Empty (false) when
/// nothing of the shape is left to draw.
class TGIS_DrawableCopy {
public:
  TGIS_DrawableCopy() = default;
  /// The shape itself (not owned).
  explicit TGIS_DrawableCopy(TGIS_Shape* self) : shape_(self) {}
  /// A copy of its own (empty for nullptr).
  explicit TGIS_DrawableCopy(std::unique_ptr<TGIS_Shape> copy)
      : shape_(copy.get()), owned_(std::move(copy)) {}
  /// A copy it shares with the shape that keeps it (a shown copy).
  explicit TGIS_DrawableCopy(std::shared_ptr<TGIS_Shape> copy)
      : shape_(copy.get()), owned_(std::move(copy)) {}
  TGIS_Shape* Get() const { return shape_; }
  TGIS_Shape* operator->() const { return shape_; }
  TGIS_Shape& operator*() const { return *shape_; }
  explicit operator bool() const { return shape_ != nullptr; }
  /// Whether it holds a copy (and not the shape itself).
  bool IsCopy() const { return owned_ != nullptr; }
  /// Frees a copy; empties either way.
  void Reset() {
    shape_ = nullptr;
    owned_.reset();
  }

private:
  TGIS_Shape* shape_ = nullptr;
  std::shared_ptr<TGIS_Shape> owned_;
};

/// A new empty shape of a type (nullptr for another value than 2..5).
std::unique_ptr<TGIS_Shape> GisCreateShapeOfType(TGIS_ShapeType type, std::int32_t uid,
                                                 TGIS_LayerVector* layer);
