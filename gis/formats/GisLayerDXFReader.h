// The DXF layer's reader (private to GisLayerDXF*.cpp): one per Open, holding
// the per-file lists, the transforms and the block index.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerDXFGroups.h"
#include "gis/formats/GisLayerDXFText.h"
#include "platform/rtl/MappedFile.h"

class TGIS_LayerDXF::TReader {
public:
  TReader(TGIS_LayerDXF& layer, const std::uint8_t* data, std::int64_t size,
          const std::string& path);
  /// Reads the drawing into the layer's shapes; raises 0090 on malformed
  /// input (the shapes read so far stay).
  void Run();
  /// The drawing's version for the description ("R11 or R12", ...).
  const std::string& Version() const { return version_; }
  /// The mapping `data` lies in, if it does: the pages of entities read are
  /// given back to the system as the reader goes on.
  void SetView(const TSharedView* view) { view_ = view; }
  TGIS_DxfGroups& Groups() { return g_; }
  /// The damaged entities left out (see ReadEntity), and a message for
  /// each of the first of them.
  std::int64_t Skipped() const { return skipped_; }
  std::vector<std::string>& Refusals() { return refusals_; }

private:
  struct TVertex {
    double X = 0, Y = 0, Z = 0, Bulge = 0;
  };
  /// What a collecting reader keeps until its shape is made.
  struct TCommon {
    std::string Handle, Layer, LineType, Weight;
    int Color = 0;
    double Elevation = 0;
  };
  struct TBlock {
    std::int64_t Position = 0;
    TGIS_DxfVec Base;
  };

  // Groups.
  void Next();
  /// The drawing layer of the current (8, name) group: inside a block,
  /// layer "0" is the layer of the insert that brought the block in.
  std::string EntityLayer() const;
  /// EntityLayer in the layer's output code page.
  std::string LayerValue() const;
  /// A text of the drawing in the layer's output code page (valid UTF-8
  /// where that is UTF-8). Into UTF-8: the texts of a drawing that is UTF-8
  /// under the name of a one-byte code page are taken as they are, and the
  /// "\U+XXXX" escapes become their characters.
  std::string Decode(const std::string& text) const;
  /// The handle of the current group 5: as it stands where it is ASCII (a
  /// handle is hex), else decoded as the drawing's other text is, as a save
  /// writes it back.
  std::string HandleValue() const;
  /// Whether the drawing's text beyond ASCII reads as UTF-8 in the layer's
  /// code page (GisDxfTextReadsAsUtf8; found on first use, with one pass
  /// over the file).
  bool TextIsUtf8() const;
  /// Whether every text of the drawing is ASCII (found with TextIsUtf8).
  bool TextIsAscii() const;
  /// Whether the drawing's texts, taken as a whole, read as UTF-8 (see
  /// TUtf8Tally): for a text of a drawing that names no code page and that
  /// by itself reads both ways. Counted once, when first asked.
  bool TextReadsAsUtf8() const;

  /// Gives the pages read so far back to the system (see SetView).
  void DropReadPages();

  // The walk, the header and the tables.
  void Walk();
  void ReadVersion();
  /// $DWGCODEPAGE: the code page of a drawing older than AC1021 (later ones
  /// are UTF-8 whatever it says).
  void ReadCodePage();
  void ReadExtentCorner(bool maximum);
  void RegisterBlock();
  void ReadTables();
  void ReadLayerEntry();
  void ReadLineTypeEntry();
  void ClipToHeader();
  /// Reads the entity at the current (0, name) group; false when the name is
  /// no entity read here. Ends on the next code-0 group. A damaged entity
  /// (a value that is no number, a point beyond the finite) is left out
  /// whole and counted, and the drawing reads on; a group that cannot be
  /// read, or inserts past their budget, still end the drawing.
  bool ReadEntity(bool inBlock);
  bool ReadEntityOfKind(bool inBlock);

  // Drawing layers and styles.
  bool AcceptLayer(const std::string& name);
  bool IsLayerHidden(const std::string& name);
  /// The current shape's own style section (made from the layer's on first use).
  TGIS_ParamsSectionVector& Own();
  void ApplyColor(const std::string& name, int index);
  void ApplyLineType(const std::string& name);
  void ApplyLayerWeight(const std::string& name);
  void ApplyWeight(int width);
  void ReadXData();

  // Transforms.
  void SetEntityOCS(const TGIS_DxfVec& extrusion);
  TGIS_DxfVec Transform(const TGIS_DxfVec& p) const { return DxfApply(entityT_, p); }
  void AddPoint(const TGIS_DxfVec& p);
  void ReadInsert();

  // Entities (GisLayerDXFEntities.cpp).
  TGIS_Shape* StartShape(TGIS_ShapeType type, const char* kind);
  void EndShape();
  /// Groups 5, 8 and 62 of the simple entities: handle, drawing layer, colour.
  void SimpleCommonGroup();
  /// Groups 210, 220 and 230: the extrusion direction.
  void ExtrusionGroup(TGIS_DxfVec& extrusion);
  void ReadSimple(const char* name);
  void ReadText();
  void ReadCircle();
  void ReadEllipse();
  void ReadSpline();
  void ReadPolyline();
  void ReadVertex(std::vector<TVertex>& vertices, std::vector<std::array<int, 4>>& faces);
  void ReadLWPolyline();
  void ReadMPolygon();
  void ReadHatch();
  bool CommonGroup(TCommon& common, bool& stop);
  TGIS_Shape* MakeCollected(TGIS_ShapeType type, const char* kind, const TCommon& common,
                            bool elevation);
  void AddVertices(const std::vector<TVertex>& vertices, bool closed);
  /// Points P(t) = C + cos t·U + sin t·V for t from `start` over `sweep`, through
  /// the entity transform.
  void AddArc(const TGIS_DxfVec& c, const TGIS_DxfVec& u, const TGIS_DxfVec& v, double start,
              double sweep);
  void AddBulgeArc(const TVertex& a, const TVertex& b);

  TGIS_LayerDXF& layer_;
  TGIS_DxfGroups g_;
  std::string path_;
  const std::uint8_t* data_;
  std::int64_t size_;
  mutable int textIsUtf8_ = -1; // not known yet
  mutable int textIsAscii_ = -1;
  mutable int textReadsAsUtf8_ = -1; // not counted yet
  std::string version_ = "Unknown";
  bool utf8Drawing_ = false; // AC1021 or later: text is UTF-8
  TGIS_DxfNameList lineTypes_, layerLineTypes_, layerWeights_, layerColors_;
  std::map<std::string, TBlock, TGIS_DxfNameLess> blocks_;
  std::vector<std::string> blockStack_;
  std::string blockLayer_; // the layer of the insert being expanded
  TGIS_DxfMatrix entityT_ = DxfIdentity(), blockT_ = DxfIdentity();
  int depth_ = 0;
  std::int64_t blockItems_ = 0, blockBudget_ = 0, nextShake_ = 5000;
  bool overBudget_ = false;
  /// Within an entity's extended data (from its first 1001 on).
  bool xdata_ = false;
  /// Among a section's own groups: from its group 0 SECTION to the next
  /// group 0 (a HEADER's variables are all of them).
  bool inSectionHead_ = false;
  std::int64_t skipped_ = 0;
  std::vector<std::string> refusals_;
  /// The inserts of the ENTITIES section whose block was not known yet:
  /// where each starts and its kept entity.
  std::vector<std::pair<std::int64_t, std::size_t>> lateInserts_;
  bool resolvingLate_ = false;
  bool haveMin_ = false, haveMax_ = false;
  TGIS_Extent3D header_;
  std::uint32_t background_ = 0;
  TGIS_Shape* shape_ = nullptr;
  /// The finished entities' styles, each held once.
  TGIS_ParamsSectionPool styles_;
  const TSharedView* view_ = nullptr;
  std::int64_t droppedTo_ = 0;
  /// The vertices of the LWPOLYLINE or HATCH being read (their room kept
  /// from entity to entity; neither holds another entity).
  std::vector<TVertex> vertices_;
};
