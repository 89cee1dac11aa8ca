// TGIS_LayerAbstract: the root of every layer (part of the GisViewer module;
// see GisViewer.h for the map of the module).
//
// Files: GisViewerLayer.cpp (construction, properties, life cycle,
// EnsureOpen), GisViewerLayerConfig.cpp (configuration files, style sections),
// GisViewerLayerCoords.cpp (conversions between the layer's and the viewer's
// coordinate systems).
//
// Later layer families answer the viewer's questions through the virtual
// operations at the end of the class (location, spatial index, selected
// in-memory shapes), so that the viewer never tests a layer's class.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsStyles.h"
#include "gis/core/GisDefsUnits.h"
#include "gis/core/GisMappedFiles.h"
#include "platform/rtl/DateTime.h"

#include "gis/coords/GisProjectionAbstract.h"

class TGIS_Viewer;
class TGIS_Ini;
class TGIS_ParamsList;
class TGIS_ParamsSection;
class TGIS_ProjectionAbstract;
class TGIS_ShapeAbstract;
class TGIS_LayerAbstract;

/// The kernel's plain root object.
class TGIS_BaseObject {
public:
  virtual ~TGIS_BaseObject() = default;
};

/// Capability bits of a layer (set by the format layers' constructors).
inline constexpr std::uint8_t GIS_CAPABILITY_OWN_FILE = 0x01;      // data of its own file or store
inline constexpr std::uint8_t GIS_CAPABILITY_WRITES_FORMAT = 0x02; // writes its format
inline constexpr std::uint8_t GIS_CAPABILITY_READS_WHOLE = 0x04;   // reads the whole file at open

/// What a layer's points in viewer units depend on besides the points
/// (TGIS_LayerAbstract::ViewerStepsState): what was converted under one
/// state still holds while the state compares equal.
struct TGIS_ViewerStepsState {
  const TGIS_Viewer* Viewer = nullptr;
  /// The projections' StateStamp (0: none) and parameters (a field
  /// written without SetUp changes them too).
  std::uint64_t ViewerProjection = 0, LayerProjection = 0;
  TGIS_ProjectionSetUp ViewerParameters{}, LayerParameters{};
  double ViewerFactor = 0, LayerFactor = 0;
  int ViewerUnits = 0, LayerUnits = 0;
  double Rotation = 0, RotationX = 0, RotationY = 0;
  bool operator==(const TGIS_ViewerStepsState&) const = default;
};

using TGIS_LayerPaintHook = std::function<void(TGIS_Viewer* viewer, TGIS_LayerAbstract* layer)>;
using TGIS_LayerPasswordEvent =
    std::function<void(TGIS_LayerAbstract* sender, const std::string& key, std::string& password)>;

class TGIS_LayerAbstract : public TGIS_BaseObject {
public:
  TGIS_LayerAbstract();
  /// Leaves its viewer's list (without being freed twice), then frees what it owns.
  ~TGIS_LayerAbstract() override;
  TGIS_LayerAbstract(const TGIS_LayerAbstract&) = delete;
  TGIS_LayerAbstract& operator=(const TGIS_LayerAbstract&) = delete;

  // ---- identity -----------------------------------------------------------
  TGIS_Viewer* Viewer() const { return viewer_; }
  /// Set by the viewer's Add (and cleared when the layer leaves it).
  void SetViewer(TGIS_Viewer* viewer) { viewer_ = viewer; }
  const std::string& Path() const { return path_; }
  void SetPath(const std::string& v) { path_ = v; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v) { caption_ = v; }
  const std::string& Name() const { return name_; }
  /// EGIS_Exception 0080 when the viewer already holds the name (any case).
  void SetName(const std::string& name);
  const std::string& Comments() const { return comments_; }
  void SetComments(const std::string& v) { comments_ = v; }

  // ---- extents and units ----------------------------------------------------
  const TGIS_Extent& Extent() const { return extent_; }
  virtual void SetExtent(const TGIS_Extent& extent);
  const TGIS_Extent& ProjectedExtent() const { return projectedExtent_; }
  TGIS_Units& Units() { return *units_; }
  const TGIS_Units& Units() const { return *units_; }
  TGIS_Units& ValueUnits() { return *valueUnits_; }
  bool ExtentLocked() const { return extentLocked_; }
  bool Opened() const { return opened_; }

  // ---- switches --------------------------------------------------------------
  bool Active() const { return active_; }
  void SetActive(bool v) { active_ = v; }
  bool LabelsOnTop() const { return labelsOnTop_; }
  void SetLabelsOnTop(bool v) { labelsOnTop_ = v; }
  bool HideFromLegend() const { return hideFromLegend_; }
  void SetHideFromLegend(bool v) { hideFromLegend_ = v; }
  bool UseFileParams() const { return useFileParams_; }
  void SetUseFileParams(bool v) { useFileParams_ = v; }
  bool UseConfig() const { return useConfig_; }
  void SetUseConfig(bool v) { useConfig_ = v; }
  bool IncrementalPaint() const { return incrementalPaint_; }
  void SetIncrementalPaint(bool v) { incrementalPaint_ = v; }
  bool CachedPaint() const { return cachedPaint_; }
  void SetCachedPaint(bool v) { cachedPaint_ = v; }
  int Transparency() const { return transparency_; }
  void SetTransparency(int v);
  int Addition() const { return addition_; }
  void SetAddition(int v);
  TGIS_DormantMode DormantMode() const { return dormantMode_; }
  void SetDormantMode(TGIS_DormantMode v) { dormantMode_ = v; }
  bool Modified() const { return modified_; }
  void SetModified(bool v) { modified_ = v; }

  // ---- code pages ------------------------------------------------------------
  int CodePage() const { return codePage_; }
  /// The user's code page for the layer (0: inherit): it counts as named and
  /// wins over the one the layer's file names. A page this build cannot
  /// convert raises EGIS_Exception naming it, and the page stays as it was.
  void SetCodePage(int v);
  /// The code page the layer's own file names (a ".cpg", a language driver
  /// byte, a "Charset", "$DWGCODEPAGE"): taken unless the user has named one,
  /// and only when this build knows it (a name it does not know names none).
  /// False when not taken.
  bool SetFileCodePage(int v);
  int OutCodePage() const { return outCodePage_; }
  int OutCharset() const { return outCharset_; }
  int GetCodePage() const;
  /// Whether GetCodePage is a code page named for the layer: by its file, or
  /// by the user (for the layer, in its configuration or by SetCodePage, or
  /// for the viewer); never a page a configuration without one filled in.
  bool IsCodePageNamed() const;
  /// Whether a save over the layer's file may name GetCodePage as the page
  /// the file's bytes are in: the file named it, or the user named it for
  /// the layer. A page only the viewer gives every layer tells how to read
  /// the file, never what its bytes are.
  bool MayNameCodePage() const {
    return codePage_ > 0 && codePageOrigin_ != TCodePageOrigin::None;
  }
  /// Whether the page is one the user named for the layer (SetCodePage, a
  /// configuration's key): it tells how to read the file, and a save names
  /// it only where every value is written in it.
  bool IsCodePageUserNamed() const {
    return codePage_ > 0 && codePageOrigin_ == TCodePageOrigin::User;
  }
  int GetOutCodePage() const;
  void SetOutCodePage(int cp);

  // ---- configuration -----------------------------------------------------------
  TGIS_Ini* ConfigFile() const { return configFile_.get(); }
  const std::string& ConfigPath() const { return configPath_; }
  void SetConfigPath(const std::string& path);
  TGIS_ProjectionAbstract* Projection() const { return projection_.get(); }
  /// Keeps a copy of the projection (none for nullptr).
  void SetProjection(const TGIS_ProjectionAbstract* projection);
  TGIS_ParamsList& ParamsList() { return *paramsList_; }
  /// The current style section with its current shape cleared.
  TGIS_ParamsSection& GetParamsSection();
  void SetParamsSection(const TGIS_ParamsSection& section);
  const std::vector<TGIS_ParamsSection*>& ActiveSections() const { return activeSections_; }
  void SelectParamsSections(const std::string& style);
  void UseParamsSection(int index);

  // ---- hooks and informational members --------------------------------------------
  TGIS_LayerPaintHook PaintHook, PaintLabelsHook, PaintChartsHook;
  TGIS_LayerPasswordEvent PasswordEvent;
  /// Stream hooks handed to the streams a format layer opens; unassigned here.
  TGIS_ReadWriteEvent OnAfterRead, OnBeforeWrite;
  TDateTime OpenTime() const { return openTime_; }
  const std::string& InfoText() const { return infoText_; }
  void SetInfoText(const std::string& v) { infoText_ = v; }
  std::uint8_t Capabilities() const { return capabilities_; }
  void SetCapabilities(std::uint8_t v) { capabilities_ = v; }

  // ---- life cycle ------------------------------------------------------------------
  /// Opens the layer once (the viewer's Add calls it).
  void EnsureOpen();
  virtual void Open();
  virtual void AfterOpen() {}
  virtual void AfterConfig() {}
  virtual void ReadCoordinateSystem(TGIS_Ini& ini);
  virtual void ReadConfig(TGIS_Ini& ini);
  virtual void WriteConfig(TGIS_Ini& ini);
  virtual void LoadConfig();
  virtual void ReloadConfig();
  virtual void SaveConfig();
  virtual void SaveData() {}
  virtual void SaveAll();
  virtual bool IsModified() const;
  virtual void RecalcExtent() {}
  virtual void RecalcProjectedExtent();
  virtual void LockExtent() { extentLocked_ = true; }
  virtual void UnlockExtent();
  virtual void WakeUp() {}
  virtual void MakeDormant() {}
  virtual void DiscardChanges() = 0;

  // ---- drawing -------------------------------------------------------------------------
  /// With a non-zero viewer zoom: PaintHook when set, else DrawDefault.
  virtual void Draw();
  virtual bool DrawDefault() = 0;
  virtual void DrawEditor() {}
  virtual void DrawLabels();
  virtual void DrawCharts();
  virtual bool DrawLabelsDefault() { return false; }
  virtual bool DrawChartsDefault() { return false; }
  bool HourglassShake();
  void GetDrawExtent(TGIS_Extent& extent) const;
  void GetDrawExtentClipped(TGIS_Extent& extent) const;

  // ---- coordinate conversions -----------------------------------------------------------
  TGIS_Point PointToViewer(const TGIS_Point& p) const;
  TGIS_Point3D Point3DToViewer(const TGIS_Point3D& p) const;
  TGIS_Point PointFromViewer(const TGIS_Point& p) const;
  /// The box on the map (viewer units) of a box in layer units: it holds
  /// the image of every point of `e`, so a shape's stored box gives a box
  /// that holds all that is drawn of the shape, in every viewer (what the
  /// drawing's cull, the cursor's filter, Locate and the index's measure
  /// test). Exact from the corners and edge middles where the conversion
  /// keeps the box's edges straight (units, rotation, a normal cylindrical
  /// projection of degrees); from the edges walked where they bend; in a
  /// viewer whose projection shows one hemisphere, that of the part it
  /// shows. Empty when `e` is empty or none of it is shown.
  TGIS_Extent ExtentToViewer(const TGIS_Extent& e) const;
  /// The same box, and in `corner` the image of the lower-left corner of
  /// `e` as it was converted for the box, where the box is taken from the
  /// corners (the lower-left one's image lies in it); not a number where it
  /// is not (a hemisphere's disc, a conversion that keeps every point).
  TGIS_Extent ExtentToViewer(const TGIS_Extent& e, TGIS_Point& corner) const;
  /// In a viewer that shows one hemisphere (an orthographic map) of a layer
  /// in degrees without a projection of its own and a datum that shifts
  /// nothing: whether every point of `e` lies well in front of the horizon
  /// (told from its corners: less than a right angle of longitude from the
  /// centre, the least distance to the centre's side is at a corner), and
  /// then in `out` the box on the map of its image, from its edges walked
  /// as where no horizon cuts (the image of the box is bounded by theirs).
  /// False where that cannot be told so: `e` may hold places beyond or on
  /// the horizon, or the viewer is another.
  bool ExtentToViewerInFront(const TGIS_Extent& e, TGIS_Extent& out) const;
  /// A box in layer units holding every point the viewer shows within `e`
  /// (viewer units): the edges of `e` sampled densely and widened by a step
  /// and by what the datums' shifts move; the whole world when `e` holds a
  /// pole, crosses the layer's antimeridian or has a point no conversion
  /// takes back. The last eight windows made are given again, the same
  /// numbers, while ViewerStepsState and the layer's extent hold.
  TGIS_Extent ExtentFromViewer(const TGIS_Extent& e) const;
  /// Whether the viewer maps the layer's x to its x and y to its y alone,
  /// each growing with the other, over the whole layer (no rotation; units
  /// alone, or a normal cylindrical projection of a layer in degrees without
  /// a projection of its own, short of the viewer's antimeridian): a box in
  /// the layer then has the box of its eight points as its image, up to the
  /// datums' shifts.
  bool ViewerFollowsLayerAxes() const;
  /// The window in layer units through which a search of `e` (viewer
  /// units) asks the layer's own index (an R-tree, a file's tiles, a
  /// database's bound columns): the box in layer units of every shape whose
  /// box on the map meets `e` meets it. Where the viewer keeps the layer's
  /// boxes (ViewerFollowsLayerAxes, or a normal cylindrical projection of a
  /// layer in degrees) that is ExtentFromViewer of `e`; elsewhere (an edge
  /// drawn as a chord of what is a bent line in the layer, a rotated box)
  /// ExtentFromViewer of `e` widened on each side by the layer's largest
  /// shape on the map (LargestShapeOnMap), which holds the whole box on the
  /// map of every shape that meets `e`, and so a shown vertex of each, then
  /// by how far a vertex's way to the map and back moves it (a projection
  /// that shows two places at one point takes only one of them back). The
  /// whole world (every shape) where the layer cannot tell these or no
  /// narrower window holds them.
  TGIS_Extent SearchWindow(const TGIS_Extent& e) const;
  /// Whether a shape's box on the map is the box of the image of its box
  /// in layer units (up to the datums' shifts and, across the antimeridian,
  /// the map's width), so that SearchWindow asks no LargestShapeOnMap: no
  /// viewer, units alone (ViewerFollowsLayerAxes), or a normal cylindrical
  /// projection of a layer in degrees, all without a rotation.
  bool ViewerKeepsLayerBoxes() const;
  /// The width and height of the largest box on the map (viewer units) of
  /// the shapes the layer's index holds, as the viewer converts them now,
  /// and the most a shown vertex of them moves on its way to the map and
  /// back (layer units, each axis); false when the layer does not know.
  virtual bool LargestShapeOnMap(TGIS_Point& size, TGIS_Point& roundTrip) const {
    (void)size, (void)roundTrip;
    return false;
  }
  /// Whether the layer is in degrees without a projection of its own and
  /// its extent reaches the antimeridian of the viewer's projection.
  bool LayerReachesViewerAntimeridian() const;
  /// Whether the viewer's projection takes every point of `e` (layer
  /// units) as a place of its own: true but for a layer in degrees without
  /// a projection of its own whose box spans more than one turn of
  /// longitude or reaches beyond a pole's latitude (a vertex written in
  /// metres by mistake). The projection takes such a box's places round
  /// and round the globe, and no box its edges give holds them all.
  bool ExtentWithinOneTurn(const TGIS_Extent& e) const;
  /// Whether PointToViewer and PointFromViewer give every point back as it
  /// is: no viewer, or no rotation and no unit step (or unit factors of
  /// exactly 1 without a projection step).
  bool ConvertsPointsAsTheyAre() const;
  /// Whether the viewer's projection shows one hemisphere as a disc (the
  /// layer's points beyond its horizon have no place on the map).
  bool ViewerHasHorizon() const;
  /// The disc of such a viewer in viewer units (false without one).
  bool ViewerHorizon(TGIS_Point& centre, double& radius) const;
  /// How PointToViewerOnDisc placed a point.
  enum class TOnDisc { Visible, OnHorizon, Refused };
  /// PointToViewer that tells a point the viewer's projection refuses:
  /// Visible (out = PointToViewer), OnHorizon (beyond the horizon; out =
  /// the point of the horizon in its direction) or Refused (no direction,
  /// or refused by a projection without a horizon; out as PointToViewer).
  TOnDisc PointToViewerOnDisc(const TGIS_Point& p, TGIS_Point& out) const;
  /// The last point towards `hidden` of segment (shown, hidden), in layer
  /// units, that the viewer shows (shown must be shown, hidden not): the
  /// place where the segment passes the horizon, found by halving.
  TGIS_Point LastShownPoint(const TGIS_Point& shown, const TGIS_Point& hidden) const;
  /// What PointToViewer depends on now besides the point.
  TGIS_ViewerStepsState ViewerStepsState() const;

  // ---- questions the viewer asks of layer families -----------------------------------------
  /// Whether the layer takes part in the viewer's Locate (vector layers).
  virtual bool CanLocate() const { return false; }
  /// The nearest shape within precision, its distance in `distance`; nullptr when none.
  virtual TGIS_ShapeAbstract* LocateShape(const TGIS_Point& point, double precision,
                                          bool visibleOnly, double& distance) {
    (void)point, (void)precision, (void)visibleOnly, (void)distance;
    return nullptr;
  }
  /// Re-applies the layer's spatial-index setting (vector layers).
  virtual void ApplyIndexSetting() {}
  /// Holds an in-memory shape marked selected (vector layers).
  virtual bool HoldsSelectedShape() const { return false; }
  /// Whether visibility is judged against the live visible extent (raster layers).
  virtual bool UsesLiveVisibleExtent() const { return false; }
  /// Whether the layer's own drawing puts the same pixels into every 24-bit
  /// target at the same view: no labels, charts, selection or text that
  /// depend on the target (raster layers).
  virtual bool DrawsAlikeOnEveryTarget() const { return false; }
  /// A count that moves whenever the layer's drawing may have changed
  /// without the viewer being told (its style prepared anew, what it reads
  /// let go): a copy of an earlier paint is then no longer current.
  virtual std::uint64_t DrawingState() const { return 0; }
  /// Whether Draw takes the background the viewer still owes over
  /// (TGIS_Viewer::TakeOwedBackground) before it draws anything; the viewer
  /// fills it first for any other layer (raster layers).
  virtual bool TakesOwedBackground() const { return false; }

protected:
  /// Projects a point with the given steps; the viewer side ignores failures.
  TGIS_Point3D ToViewerSteps(TGIS_Point3D v) const;
  /// ToViewerSteps that reports a refusal of the viewer's projection
  /// (`refused`), with the point of the horizon in its direction when
  /// `ontoHorizon` and the projection has one (`placed` then true).
  TGIS_Point3D ToViewerStepsChecked(TGIS_Point3D v, bool& refused, bool ontoHorizon,
                                    bool& placed) const;
  TGIS_Point3D FromViewerSteps(TGIS_Point3D v) const;
  /// PointFromViewer that reports a point no step takes back (or one that
  /// comes out not finite); the datums' shifts only when `shifts`.
  /// With `geodetic`, the point as the viewer's projection takes it back
  /// (before the datums and the layer's own projection) is kept there.
  bool PointFromViewerChecked(const TGIS_Point& p, bool shifts, TGIS_Point& out,
                              TGIS_Point3D* geodetic = nullptr) const;
  /// SearchWindow of `e` (neither empty nor the whole world, in a viewer
  /// that may bend the layer's boxes) for shapes whose boxes on the map are
  /// at most `size` and whose shown vertices move at most `roundTrip` on
  /// their way to the map and back: the whole world where no narrower
  /// window holds them.
  TGIS_Extent SearchWindowFor(const TGIS_Extent& e, const TGIS_Point& size,
                              const TGIS_Point& roundTrip) const;

  TGIS_Viewer* viewer_ = nullptr;
  std::string path_, caption_, name_, comments_;
  TGIS_Extent projectedExtent_{0, 0, 0, 0};
  std::unique_ptr<TGIS_Units> units_, valueUnits_;
  bool active_ = true, labelsOnTop_ = true, hideFromLegend_ = false, useFileParams_ = true,
       useConfig_ = true, incrementalPaint_ = false, cachedPaint_ = true;
  int transparency_ = 100, addition_ = 0;
  TGIS_DormantMode dormantMode_ = gisDormantStandard;
  bool extentLocked_ = false, opened_ = false;
  std::unique_ptr<TGIS_Ini> configFile_;
  int codePage_ = 0, outCodePage_ = 0, outCharset_ = 0;
  /// Who named codePage_: nobody (0 or a page filled in), the file, the user.
  enum class TCodePageOrigin : std::uint8_t { None, File, User } codePageOrigin_ =
      TCodePageOrigin::None;
  std::string configPath_;
  std::unique_ptr<TGIS_ProjectionAbstract> projection_;
  TGIS_ParamsSection* paramsSection_ = nullptr;
  std::unique_ptr<TGIS_ParamsList> paramsList_;
  TDateTime openTime_ = 0;
  std::string infoText_;
  std::uint8_t capabilities_ = 0;
  TGIS_Extent extent_{1, 1, -1, -1};
  bool modified_ = false;
  std::vector<TGIS_ParamsSection*> activeSections_;

private:
  /// ExtentFromViewer of `e` as made from the view's edges.
  TGIS_Extent ExtentFromViewerMade(const TGIS_Extent& e) const;
  /// The last windows ExtentFromViewer made (each view asked and the window
  /// it gave), valid for the conversions' state and the layer's extent they
  /// were made under: a change of either forgets them all.
  struct TKeptFromViewer {
    TGIS_ViewerStepsState State;
    TGIS_Extent Layer{1, 1, -1, -1};
    std::array<std::pair<TGIS_Extent, TGIS_Extent>, 8> Windows{};
    std::size_t Count = 0, Next = 0;
  };
  mutable TKeptFromViewer keptFromViewer_;
};
