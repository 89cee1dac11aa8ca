// TGIS_LayerVector: the base of every vector layer and an in-memory layer in
// its own right (part of the GisLayerVector module; see GisLayerVector.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gis/core/GisDefsKeptTexts.h"
#include "gis/core/GisFieldInfo.h"
#include "gis/core/GisParamsQuery.h"
#include "gis/core/GisRTree.h"
#include "gis/vector/GisShape.h"
#include "gis/viewer/GisViewerLayer.h"
#include "platform/graphics/GdiTypes.h"

/// Virtual field numbers.
inline constexpr int GIS_FIELD_ID_UID = 100000;
inline constexpr int GIS_FIELD_ID_SELECTED = 100001;
inline constexpr int GIS_FIELD_ID_AREA = 100002;
inline constexpr int GIS_FIELD_ID_LENGTH = 100003;
inline constexpr int GIS_FIELD_ID_JOINED = 10000;

/// Replaces the drawing of one shape, its label or its chart.
using TGIS_ShapePaintEvent = std::function<void(TGIS_Viewer* viewer, TGIS_Shape* shape)>;
/// Sees each placement of a label, position by position in the order they
/// are tried, and may move the origin or the label's local rectangle (pixels).
using TGIS_PlaceLabelEvent =
    std::function<void(TGIS_Viewer* viewer, TGIS_Shape* shape, TGIS_LabelPosition position,
                       TPoint& origin, TRect& rect)>;

/// The kinds of shape whose paint margins differ: lines and polygons (pens,
/// outlines, labels), points (markers, a render size counting as 1000
/// pixels) and multipoints (markers).
enum class TGIS_PaintMarginsKind { Outline, Point, MultiPoint };

class TGIS_LayerVector : public TGIS_LayerAbstract,
                         public TGIS_SqlFieldSource,
                         public TGIS_FieldOwner,
                         public TGIS_EditorSnapLayer {
public:
  TGIS_LayerVector();
  ~TGIS_LayerVector() override;

  // ---- settings -------------------------------------------------------------
  const std::string& Scope() const { return scope_; }
  void SetScope(const std::string& v) { scope_ = v; }
  const TGIS_Extent& ScopeExtent() const { return scopeExtent_; }
  void SetScopeExtent(const TGIS_Extent& v) { scopeExtent_ = v; }
  TGIS_ShapeTypes SupportedShapes() const { return supportedShapes_; }
  void SetSupportedShapes(TGIS_ShapeTypes v) { supportedShapes_ = v; }
  TGIS_ShapeType DefaultShapeType() const { return defaultShapeType_; }
  void SetDefaultShapeType(TGIS_ShapeType type);
  const std::string& JoinPrimary() const { return joinPrimary_; }
  void SetJoinPrimary(const std::string& v) { joinPrimary_ = v; }
  const std::string& JoinForeign() const { return joinForeign_; }
  void SetJoinForeign(const std::string& v) { joinForeign_ = v; }
  /// The R-tree in use, nullptr when none.
  TGIS_RTree* RTree() const { return rtree_.get(); }
  /// The in-memory shapes in ascending UID order.
  int ShapeCount() const { return static_cast<int>(shapes_.size()); }
  TGIS_Shape* ShapeAt(int position) const { return shapes_[position].get(); }

  // ---- the root's virtual operations ------------------------------------------------
  void Open() override;
  void AfterOpen() override;
  void ReadConfig(TGIS_Ini& ini) override;
  void WriteConfig(TGIS_Ini& ini) override;
  // ---- drawing (GisLayerVectorDraw.cpp) ---------------------------------------------
  /// Draws the shapes of the drawing extent, each with the section chosen
  /// for it, thematic styles applied; with LabelsOnTop and the viewer's
  /// overlays also their charts and labels. True when any shape was drawn.
  bool DrawDefault() override;
  /// The shape under edit in the viewer's editor draws its vertex labels.
  void DrawEditor() override;
  /// Nothing without a viewer or with zoom 0; else the root's rule.
  void DrawLabels() override;
  void DrawCharts() override;
  /// The label and chart passes; they have work only when the shape pass
  /// found some (or the target is a device context). True when any label or
  /// chart was drawn.
  bool DrawLabelsDefault() override;
  bool DrawChartsDefault() override;
  void DiscardChanges() override;
  void SaveData() override;
  bool IsModified() const override;
  void RecalcExtent() override;
  bool CanLocate() const override { return true; }
  /// Over the shapes of the R-tree, as last measured (FindFirst measures
  /// them anew once the viewer's conversion, the tree or the layer's extent
  /// changed).
  bool LargestShapeOnMap(TGIS_Point& size, TGIS_Point& roundTrip) const override;
  void ApplyIndexSetting() override;
  bool HoldsSelectedShape() const override;

  // ---- new virtual operations -----------------------------------------------------
  virtual TGIS_ShapeType GetDefaultShapeType() const;
  virtual std::string GetIndexPath() const { return ""; }
  virtual bool IsIndexed() const { return indexed_; }
  virtual void SetIndexed(bool on);
  virtual void CursorFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                           const std::string& pattern, TGIS_Shape* shape);
  virtual void CursorNext();
  virtual bool CursorEof() const;
  virtual TGIS_Shape* CursorShape() const;
  virtual bool FindUidIndex(std::int32_t uid, int& position) const;
  virtual Variant FetchFieldValue(std::int32_t uid, const std::string& storedName);
  virtual Variant ReadFieldValue(TGIS_Shape* shape, int index);
  /// True while a failed read of a stored value must reach the caller
  /// instead of reading as Null: a layer that writes back the values it reads
  /// (a database layer saving) would otherwise store the Null over the value.
  virtual bool RaisesFieldReadErrors() const { return false; }
  /// The bytes the text value of field `field` (by current name) of the
  /// shape `uid` had in the file it was read from, where that file's code
  /// page is `codePage` and the bytes read as something else (shown with
  /// U+FFFD): a writer in that code page puts them back while the value is
  /// still `text`. Found by the value (uid and field), never by the text
  /// (TGIS_KeptTexts). The base looks in the texts the layer kept as it read.
  virtual bool StoredTextBytes(std::int32_t uid, const std::string& field,
                               const std::string& text, int codePage,
                               std::string& bytes) const;
  int FindField(const std::string& name) override;
  virtual int FindFieldByStoredName(const std::string& name);
  Variant GetFieldValue(TGIS_ShapeAbstract* shape, int number) override;
  virtual bool MatchesFilter(TGIS_Shape* shape);
  /// Prepares a new empty layer; the base ignores the shape type (writers use it).
  virtual void Build(const std::string& path, const TGIS_Extent& extent,
                     TGIS_ShapeType shapeType = gisShapeTypeUnknown);
  virtual void ImportStructure(TGIS_LayerVector& layer);
  virtual void ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent,
                           TGIS_ShapeType shapeType, const std::string& query, bool clip);
  virtual void MoveFirst(const TGIS_Extent& extent, const std::string& query = "",
                         bool skipDeleted = true, const std::string& pattern = "",
                         TGIS_Shape* shape = nullptr);
  virtual void MoveNext();
  virtual bool Eof() const { return CursorEof(); }
  virtual TGIS_Shape* FindFirst(const TGIS_Extent& extent, const std::string& query = "",
                                bool skipDeleted = true, const std::string& pattern = "",
                                TGIS_Shape* shape = nullptr);
  virtual TGIS_Shape* GetCurrentShape() const { return CursorShape(); }
  virtual TGIS_Shape* GetShape(std::int32_t uid);
  virtual std::int32_t GetLastUid() const;
  virtual std::int32_t GetNewUid() const { return GetLastUid() + 1; }
  virtual Variant GetFieldByUid(std::int32_t uid, const std::string& name);
  virtual Variant GetFieldByUidEx(std::int32_t uid, const std::string& name);
  virtual void DeleteShape(std::int32_t uid);
  /// Undoes the edits of a shape: one the layer holds as read from (or last
  /// saved to) its storage comes back as it was before its first edit since
  /// (MakeEditable keeps that state), one made since goes.
  virtual void RevertShape(std::int32_t uid);
  /// Undoes every edit: each shape as last read from or saved to the
  /// layer's storage (RevertShape of every shape in memory, the last first).
  virtual void RevertAll();
  /// The shapes in memory and the extent are now those of the layer's
  /// storage (after its file was read whole or saved): edits from here on
  /// can be undone to them.
  void MarkStored();
  virtual void Deselect(std::int32_t uid);
  virtual void DeselectAll();
  /// The shape nearest to the point within the precision (LocateEx with no
  /// UID excluded), or nullptr.
  virtual TGIS_Shape* Locate(const TGIS_Point& point, double precision, bool visibleOnly = false);
  /// The shape nearest to the point within the precision, skipping the UID
  /// `uid`; a polygon holding the point wins over shapes merely near it.
  /// distance, part and proj (the nearest point) describe the best
  /// candidate; nullptr (distance 1.7e308 when nothing was near) otherwise.
  virtual TGIS_Shape* LocateEx(const TGIS_Point& point, double precision, int uid, double& distance,
                               int& part, TGIS_Point& proj, bool visibleOnly = false);
  TGIS_ShapeAbstract* LocateShape(const TGIS_Point& point, double precision, bool visibleOnly,
                                  double& distance) override;
  /// The editor's snap target: the visible shape nearest to the point within
  /// the margin (LocateEx with no UID excluded), or nullptr.
  const TGIS_EditableShape* LocateSnapShape(const TGIS_Point& point, double margin) override;
  /// The section a shape is drawn or located with: the last active section
  /// whose query holds for it, made current. nullptr when none holds;
  /// endPass is set when that section is the only one, has no query and is
  /// invisible (nothing of the layer is shown).
  TGIS_ParamsSectionVector* ChooseParamsSection(TGIS_Shape& shape, bool& endPass);
  virtual int FindFieldIndex(const std::string& name);
  int FindFieldIndexByStoredName(const std::string& name) override;
  virtual void AddField(const std::string& name, std::uint8_t type, int width, int decimals);
  void AddFieldEx(const std::string& name, std::uint8_t type, int width, int decimals, bool stored,
                  int binaryWidth) override;
  virtual void ChangeField(const std::string& name, const std::string& newName, int width,
                           int decimals);
  virtual void DeleteField(const std::string& name);
  TGIS_FieldInfo* GetFieldInfo(int index) override;
  /// Unique export names of at most maxLength (at least 4) characters. With
  /// a code page, a letter of any script that the page holds is kept (else
  /// only A-Z and a-z are), and with `countBytes` the length counts the
  /// bytes the name takes in that page, cut on a character boundary.
  virtual void PrepareExportNames(int maxLength, bool all = true, int codePage = 0,
                                  bool countBytes = false);

  // ---- non-virtual operations ------------------------------------------------------------
  /// Replace the shape's own Draw, DrawLabel and DrawChart when set.
  TGIS_ShapePaintEvent PaintShapeHook, PaintShapeLabelHook, PaintShapeChartHook;
  /// Asked with every label placement (TGIS_Shape::DrawLabel).
  TGIS_PlaceLabelEvent PlaceLabelHook;
  /// Thematic rendering of the current section for a shape (for `value`
  /// when shape is nullptr): puts the computed size and colour into the
  /// style values holding GIS_RENDER_SIZE or GIS_RENDER_COLOR and the chart
  /// expressions' values into the chart. False when the shape must not be
  /// drawn: the expression failed, or gave a size or colour that is no
  /// number, while the defaults are the render markers themselves.
  bool ApplyRender(TGIS_Shape* shape, double value);
  /// Undoes ApplyRender: the styles it changed and the section's change
  /// counter are as before.
  void RestoreRenderedStyles();
  /// One shape: its drawing, then, with LabelsOnTop and the viewer's
  /// overlays in use, its chart and label into the overlays.
  void DrawShape(TGIS_Shape* shape);
  /// Whether the label and chart passes have work; whether a pass runs.
  bool LabelsPending() const { return labelsPending_; }
  bool ChartsPending() const { return chartsPending_; }
  bool IsDrawing() const { return drawing_; }
  /// Empties the shape list, the cursor, the pending list and the search.
  void ClearShapes();
  /// Puts back the cursor, the pending list and the search (the shapes stay).
  void ResetSearch();
  /// Empties the field list and the name caches.
  void ClearFields() override;
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  int GetCodePage() const override { return TGIS_LayerAbstract::GetCodePage(); }
  int GetOutCodePage() const override { return TGIS_LayerAbstract::GetOutCodePage(); }
  bool IsCodePageNamed() const override { return TGIS_LayerAbstract::IsCodePageNamed(); }
  Variant ShapeFieldValue(TGIS_ShapeAbstract* shape, const std::string& name) override;
  bool ShapeOwnsFieldValue(TGIS_ShapeAbstract* shape, const std::string& name) override;
  TGIS_ParamsSectionVector& GetParamsSection();
  /// How far a shape of the kind drawn with `section` in `viewer` reaches
  /// beyond its extent (GisPaintMargins, GisMarkerPaintMargins). The last
  /// margins of each kind are kept while the section's stamp, the viewer,
  /// its zoom and resolution and the size of the marker's symbol stay the
  /// same: the paint extents of a search's hits cost one computation.
  TGIS_Point PaintMargins(TGIS_ParamsSectionVector& section, TGIS_Viewer& viewer,
                          TGIS_PaintMarginsKind kind);
  /// A new shape of the type (0: the default type), or nullptr.
  TGIS_Shape* CreateShape(TGIS_ShapeType type = gisShapeTypeUnknown);
  TGIS_Shape* AddShapeCopy(TGIS_Shape& shape, bool copyFields);
  TGIS_Shape* FindEditedShape(TGIS_Shape* shape);
  TGIS_Shape* FindNext();
  void QueueMemoryShapes();
  void UnqueueShape(TGIS_Shape* shape);
  TGIS_Shape* PopQueuedShape();

protected:
  /// Texts read with bytes the file's code page does not read, by shape
  /// and field (StoredTextBytes); a reader of a file it holds in memory
  /// keeps them as it reads, and clears them when it opens.
  TGIS_KeptTexts& KeptTexts() { return keptTexts_; }
  /// Whether the shape of this UID is as last read or saved: a stored shape
  /// neither edited nor deleted since.
  bool IsStoredUnedited(std::int32_t uid) const {
    return uid > 0 && uid <= storedLastUid_ && revertCopies_.count(uid) == 0;
  }
  /// Whether every shape is as last read or saved: none edited, deleted or
  /// added since (all undone, or none made).
  bool ShapesAsStored() const {
    return hasStoredExtent_ && revertCopies_.empty() && GetLastUid() <= storedLastUid_;
  }
  /// The stored shape of this UID as last read or saved, where it was
  /// edited since (nullptr: unedited, new, or no stored shape).
  TGIS_Shape* StoredCopy(std::int32_t uid) const {
    const auto it = revertCopies_.find(uid);
    return it == revertCopies_.end() ? nullptr : it->second.get();
  }
  // Shared by the cursor, the filter and the format layers.
  const TGIS_Extent& CursorExtent() const { return cursorExtent_; }
  const std::string& CursorQueryText() const { return cursorQueryText_; }
  bool CursorSkipDeleted() const { return cursorSkipDeleted_; }
  /// The filter's test of place, for a layer in a viewer: the shape's box on
  /// the map as its pen draws it (GetPaintExtent) meets the search extent
  /// (false outside the scope, and without a viewer).
  bool MeetsPaintedSearch(TGIS_Shape& shape);
  /// The filter's search extent widened by the paint margins of the layer's
  /// style (as GetPaintExtent widens a shape drawn with it): every shape of
  /// that style whose paint extent meets the search extent has a bare
  /// extent that meets this one.
  TGIS_Extent PaintSearchExtent();
  /// For a layer that reads its file itself, once the file is done: the next
  /// shape added in memory, the cursor already past it (edited copies of file
  /// shapes are passed over: they came with their records); null at the end.
  TGIS_Shape* NextNewShape();
  /// For a layer that reads its file itself, its MoveNext: the file's shapes,
  /// then the new in-memory ones (NextNewShape), until one is not passed over
  /// as deleted and matches the filter. `readFile` gives the file's next
  /// shape, nullptr once the file is done; `current` is the layer's own
  /// current shape: each shape while it is tested, the one found, or nullptr
  /// at the end.
  template <class TReadFile> void MoveNextInFile(TGIS_Shape*& current, TReadFile&& readFile) {
    for (;;) {
      TGIS_Shape* shape = readFile();
      if (shape == nullptr) shape = NextNewShape();
      current = shape;
      if (shape == nullptr) return;
      if (CursorSkipDeleted() && shape->IsDeleted()) continue;
      if (MatchesFilter(shape)) return;
    }
  }
  /// For a layer that reads its file itself: the UID of the last shape of a
  /// pass over the whole layer, deleted ones included (0 when empty).
  std::int32_t ScanLastUid() const;
  /// Appends a shape made by this layer (UID above every listed one).
  TGIS_Shape* AppendShape(std::unique_ptr<TGIS_Shape> shape);
  /// The UID of a shape made in memory (GetNewUid); a layer that hands out
  /// none (a negative UID) refuses the shape with an error.
  std::int32_t NewShapeUid();
  /// A progress step of a long pass through the viewer (none without one).
  void BusyShake(int pos, int end, bool& abort);
  /// Forgets the name lookups (after field names changed in place).
  void FreeNameCaches();

private:
  TGIS_KeptTexts keptTexts_;
  friend class TGIS_Shape;
  /// Inserts an edited copy at its sorted place; moves the raw cursor along.
  TGIS_Shape* InsertEditedCopy(std::unique_ptr<TGIS_Shape> copy, const TGIS_Shape* source);
  /// Removes and frees the shape at a position, clearing every reference.
  void RemoveShapeAt(int position);
  /// Before the first edit of a shape held in memory as stored: keeps a copy
  /// of it for RevertShape.
  void KeepRevertCopy(const TGIS_Shape& shape);
  /// A shape about to be freed (nullptr: the edited shape of this layer,
  /// if any) leaves the viewer's editor.
  void ReleaseEditedShape(const TGIS_Shape* shape);
  int FindInCache(const std::string& name, bool stored);
  bool PassesExtent(TGIS_Shape* shape);
  /// Asks the memory for the in-memory shapes of the next hits of FindNext.
  void PrefetchFoundShapes() const;
  /// The next batch of FindNext's UIDs; false when none is left.
  bool FetchFoundUids();
  /// After the R-tree's walk: the shapes with a style of their own that it
  /// did not give.
  void FindOwnStyledRest();
  void BuildFreshIndex(bool& abort);
  void RefreshIndex(bool& abort);
  void ImportShapes(TGIS_LayerVector& other, const TGIS_Extent& extent, TGIS_ShapeType shapeType,
                    const std::string& query, bool clip);
  // Drawing (GisLayerVectorDraw.cpp).
  /// The label pass (labels) or the chart pass.
  bool DrawOverlayPass(bool labels);
  /// The shape the viewer's editor edits in this layer; nullptr when none.
  TGIS_Shape* EditedShape() const;
  /// The shape is the edited one (or its UID's other copy).
  bool IsEditedShape(const TGIS_Shape& shape) const;
  /// Puts the rendered size and colour into the style values of the current
  /// section that hold the render markers, saving each changed object first.
  void ApplyRenderedStyles(std::int32_t size, std::uint32_t color);
  /// Calls `body` for every shape of the drawing extent whose chosen section
  /// is visible; polls the hourglass at shapes 1, 1001 ... and stops when it
  /// reports an interrupt, when an incremental paint leaves this layer out,
  /// or when a lone section without query is invisible.
  void ForEachDrawnShape(const std::function<void(TGIS_Shape&)>& body);

  std::string scope_;
  TGIS_Extent scopeExtent_{1, 1, -1, -1};
  std::vector<std::unique_ptr<TGIS_Shape>> shapes_;
  /// Stored shapes held in memory as they were before their first edit, by
  /// UID; the UIDs up to storedLastUid_ are those of stored shapes.
  std::map<std::int32_t, std::unique_ptr<TGIS_Shape>> revertCopies_;
  std::int32_t storedLastUid_ = 0;
  /// The layer's extent as last read or saved (MarkStored), for RevertAll.
  TGIS_Extent storedExtent_{1, 1, -1, -1};
  bool hasStoredExtent_ = false;
  std::vector<std::unique_ptr<TGIS_FieldInfo>> fields_;
  TGIS_ShapeType defaultShapeType_ = gisShapeTypeUnknown;
  std::string joinPrimary_, joinForeign_;
  TGIS_Shape* current_ = nullptr;
  int position_ = -1;
  std::unique_ptr<TGIS_SqlQueryAbstract> query_;
  /// A sorted, case-insensitive table of names with their positions; it
  /// remembers the position it returned last.
  struct TNameCache {
    std::vector<std::pair<std::string, int>> Entries; // upper-cased name, position
    int Last = -1;
  };
  std::unique_ptr<TNameCache> nameCache_, storedNameCache_;
  TGIS_ShapeTypes supportedShapes_ = 0;
  bool indexed_ = false;
  std::unique_ptr<TGIS_RTree> rtree_;
  TGIS_Extent cursorExtent_{1, 1, -1, -1};
  std::string cursorQueryText_;
  TGIS_Shape* relationShape_ = nullptr;
  std::string relationPattern_;
  bool cursorSkipDeleted_ = false;
  bool scopeDisjoint_ = false;
  bool lastImportAborted_ = false;
  std::unique_ptr<TGIS_RelateEngine> topology_;
  std::vector<TGIS_Shape*> pending_;
  // Drawing: what the passes have to do, and the styles that thematic
  // rendering changed (line, area, marker, label, chart) with the change
  // counters to go back to.
  bool labelsPending_ = false, chartsPending_ = false, drawing_ = false;
  struct TSavedStyle {
    std::unique_ptr<TGIS_ParamsAbstract> Copy;
    bool Saved = false;
    std::int32_t Serial = 0;
  };
  std::array<TSavedStyle, 5> savedStyles_;
  std::int32_t savedSectionSerial_ = 0;
  /// PaintMargins of each kind as last computed, with what they depend on.
  struct TPaintMarginsMemo {
    std::uint64_t Stamp = 0; // 0: none
    const TGIS_Viewer* Viewer = nullptr;
    double Zoom = 0;
    int PixelsPerInch = 0;
    int SymbolSize = 0;
    TGIS_Point Margins;
  };
  std::array<TPaintMarginsMemo, 3> paintMargins_;
  // FindFirst: the R-tree mode, the batch of UIDs being visited, the index
  // whose walk gives the next batches (none once it ended), and, while the
  // shapes with a style of their own are still to come after the walk, the
  // UIDs the walk gave.
  bool findUsesRTree_ = false;
  /// LargestShapeOnMap with what it was measured under. A rotation of the
  /// map turns every shape's points on it alike and changes no shape's
  /// size there: the measure holds under every rotation (State has none),
  /// each box turned from the one measured under `Rotation`. The few
  /// shapes far larger on the map than the rest, or whose points move far
  /// on their way to the map and back (a huge shape, a stray vertex), are
  /// kept `Outsized` (sorted UIDs): the tree's searches are widened by the
  /// rest alone (`RestSize`, `RestRoundTrip`) and put those to the filter
  /// apart.
  struct TLargestOnMap {
    bool Known = false;
    TGIS_ViewerStepsState State;
    double Rotation = 0;
    std::uint64_t Generation = 0;
    TGIS_Extent Extent{1, 1, -1, -1};
    TGIS_Point Size, RoundTrip, RestSize, RestRoundTrip;
    std::vector<std::int32_t> Outsized;
  } largestOnMap_;
  /// Whether largestOnMap_ holds for the viewer's conversions now.
  bool LargestOnMapHolds() const;
  /// A measured size and round trip under the viewer's rotation now.
  TGIS_Point TurnedSize(const TGIS_Point& size) const;
  TGIS_Point PaddedRoundTrip(const TGIS_Point& roundTrip) const;
  /// What a search's pass through the shapes saw of each shape on the map
  /// (its box there as the filter tested it, and the first vertex), for the
  /// measure of LargestShapeOnMap: `Kind` 0 no place (an empty box), 1 one
  /// place (the box a point, at `Corner`), 2 a box and its first vertex, 3
  /// a box alone.
  /// Kind: 0 nothing on the map, 1 a place (`First` its image on the map
  /// where the box took it from the corner, else not a number), 2 a box
  /// whose `First` is the
  /// shape's first vertex, 3 a box of a shape without vertices, 4 a box
  /// taken from the stored box's corners, `First` the image of `Corner` on
  /// the map as the box took it.
  struct TSeenOnMap {
    std::int32_t Uid;
    std::uint8_t Kind;
    /// The filter takes the shape's box otherwise than from `Box` and the
    /// margins of its kind (a class of its own): a search answered from
    /// the notes puts it to the filter whatever its box.
    bool Always;
    TGIS_Extent Box;
    TGIS_Point First, Corner; // Corner: the stored box's lower left
  };
  /// The shapes a pass through the shapes saw, with what they were seen
  /// under (`State` with the rotation of the map). `Recording` while the
  /// pass runs; `Complete` once it went through to the end unchanged.
  struct TSeenPass {
    bool Recording = false, Complete = false;
    /// Each shape noted once, in increasing UIDs (as a pass over a layer
    /// gives them).
    bool Ordered = false;
    /// The notes of shapes that are not one place (nor put to the filter
    /// always): on a hemisphere's disc their boxes follow the vertices.
    std::size_t Boxes = 0;
    TGIS_ViewerStepsState State;
    std::uint64_t Generation = 0;
    TGIS_Extent Extent{1, 1, -1, -1};
    std::vector<TSeenOnMap> Shapes;
  } seenPass_;
  /// Whether the last complete pass's notes hold for the viewer's
  /// conversions now, but for the map's rotation about the same point, and
  /// for the layer's shapes as they are (the index's generation, the
  /// layer's extent): a search is then answered from them. On a
  /// hemisphere's disc only the notes of places hold (what it shows of
  /// another shape follows its vertices, which an edit may change within
  /// the same stored box): the notes serve there while all but a
  /// sixteenth of them are places, the other shapes going to the filter.
  /// `turn` is what the map turned since the pass (0: the notes are the
  /// boxes as the filter takes them now).
  bool NotesServe(double& turn) const;
  /// FindFirst's candidates from the notes: each noted shape whose box on
  /// the map meets `e` (the filter's search extent widened by the widest
  /// margins of the layer's style), in UID order. Under a `turn` since the
  /// pass a noted box no longer is the filter's: the candidates are the
  /// shapes whose noted box, turned with the map, may meet `e`, and the
  /// filter converts each of them as the scan does.
  void CandidatesFromNotes(const TGIS_Extent& e, double turn);
  /// The note of each of findUids_'s first hits (those CandidatesFromNotes
  /// gave), an index into seenPass_.Shapes; and the note of the shape
  /// FindNext now puts to the filter (-1: none).
  std::vector<std::uint32_t> findNoteOf_;
  std::int64_t filterNote_ = -1;
  /// The filter's box of `shape` from its box on the map `box` (noted or
  /// just converted): widened by the margins of its kind, an empty box as
  /// it is. Only for a shape of exactly a point's, a multipoint's, a
  /// line's or a polygon's class.
  TGIS_Extent PaintExtentFromBox(TGIS_Shape& shape, const TGIS_Extent& box);
  /// Set by FindFirst for the pass it starts: CursorFirst then records it.
  bool recordNextPass_ = false;
  /// Measures LargestShapeOnMap unless what it was measured under stays:
  /// true when it holds (or none is needed), false when nothing seen yet
  /// under the viewer's conversions now serves (the search then goes
  /// through the shapes and records what it sees, FindFirst's pass).
  bool MeasureLargestShapeOnMap();
  /// The filter's box of `shape` on the map while a pass records it: the
  /// box is converted once for the filter and the record.
  TGIS_Extent RecordedPaintExtent(TGIS_Shape& shape);
  /// Adds a shape's note to the recording pass.
  void NoteSeen(const TSeenOnMap& seen);
  /// At the end of a recording pass: keeps it when nothing changed meanwhile.
  void FinishRecordedPass();
  /// FindFirst's candidates where nothing measured under the viewer's
  /// conversions now serves: the shapes below the tree's pages whose box on
  /// the map may meet `e` (the filter's search extent widened by the
  /// widest margins of the layer's style), in UID order, into findUids_.
  /// A page's box on the map holds the image of every point of the page,
  /// so of every point any shape below it is measured from; each shape's
  /// box on the map is taken from such points and padded by at most three
  /// ten-thousandths of its size: a page whose box, widened by two
  /// thousandths of its size and the rounding, does not meet `e` holds no
  /// shape that does; a page whose box lies in `e` gives every shape below
  /// it unasked. False (nothing given) where the walk would convert more
  /// pages than a thirty-second of the layer's shapes or give more than a
  /// quarter of them (the pass through the shapes costs about as much, and
  /// notes them for the searches after it), and where the layer reaches
  /// the antimeridian of a viewer other than a polar stereographic one. On
  /// a hemisphere's disc only a page wholly in front of the horizon is
  /// taken to the map (ExtentToViewerInFront); any other is entered.
  bool CandidatesFromPages(const TGIS_Extent& e);
  /// FindFirst's window into the tree for the filter's search extent `e`;
  /// sets findOutsized_ where the walk leaves the outsized shapes out and
  /// puts them to the filter after it.
  TGIS_Extent TreeWindow(const TGIS_Extent& e);
  /// After the R-tree's walk: the outsized shapes, then the shapes with a
  /// style of their own that the walk did not give.
  void FindRestApart();
  bool findOutsized_ = false;
  std::vector<std::int32_t> findOutsizedUids_;
  std::vector<std::int32_t> findUids_;
  TGIS_RTree* findTree_ = nullptr;
  bool findOwnStyles_ = false;
  std::vector<std::int32_t> findTreeUids_;
  /// Set once a shape of this layer took a style of its own (sticky): the
  /// R-tree search then also visits the in-memory shapes that hold one.
  bool ownStyles_ = false;
  std::size_t findNext_ = 0;
};
