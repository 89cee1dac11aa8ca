// The GisLayerGml module: TGIS_LayerGML, the vector layer over a Geography
// Markup Language file.
//
// Reading (GisLayerGML.cpp, GisLayerGMLRead.cpp): the XML reader's events
// drive T_MySimpleSaxHandler, a state machine that builds points,
// multipoints, lines and polygons in memory and keeps the properties of a
// feature as text fields. GML 2 (gml:coordinates, gml:coord) and the
// gml:pos/gml:posList forms are read.
//   - Features are found by their place, never by their names: the root is
//     the collection; its children featureMember, member, featureMembers
//     and any other "...Member" hold features (each element child is one;
//     a geometry right inside such a member makes the member the feature);
//     its other children are features themselves. A FeatureCollection or
//     SimpleFeatureCollection inside a member or the collection, and the
//     collection's additionalObjects, are collections again (WFS 2.0 answers
//     one collection per query): their members are features, their
//     attributes no field. The children of a feature are its properties
//     whatever their names (a property "boardMember" is a field). A
//     geometry outside any feature is a shape of its own.
//   - boundedBy (a Box or an Envelope) is read aside: neither a shape nor a
//     field; the feature goes on after it.
//   - The standard geometry members (pointMember, lineStringMember,
//     curveMember, surfaceMember, ...) are parts of their multi-geometry
//     and give no field.
//   - GML 3's MultiCurve reads as a MultiLineString, MultiSurface as a
//     MultiPolygon. A Curve is a line whose straight segments
//     (LineStringSegment, GeodesicString) join into one part, the point two
//     segments share read once; a Curve member of a MultiCurve is a part of
//     its own; the curves of a Ring (Curve or LineString members) join into
//     one ring, the members of a CompositeCurve into one line (or one part
//     of its multi-curve). A CompositeSurface reads as a MultiSurface. A
//     Surface is a polygon of its PolygonPatch rings. A feature holding an
//     arc or a spline (Arc, Circle, CubicSpline, ...) is left out and named
//     in Refusals(), never read as straight lines or joined to another.
//   - A MultiGeometry inside a feature is one shape of its members' kind
//     (points, lines or polygons; each member a part); a feature whose
//     MultiGeometry mixes kinds is left out and named in Refusals().
//   - A property's value keeps the white space inside and after it (line
//     breaks, tabs, runs of blanks, a trailing blank); the white space
//     before it is trimmed. Text inside a geometry is no value (the X and Y
//     of a gml:coord are its point's coordinates).
//   - A srsName in the URN or URL form ("urn:ogc:def:crs:EPSG::4326",
//     "http://www.opengis.net/def/crs/EPSG/0/3035") runs in the EPSG
//     register's axis order: for the systems that list latitude or northing
//     first (gis/coords/GisEpsgAxisOrder.h) X and Y are swapped so that X is
//     longitude or easting. The short form "EPSG:4326" keeps the order it
//     has. A srsName holds inside its feature until the next one; a
//     geometry of a later feature that names none runs in the system of the
//     collection's envelope (its boundedBy), or as written when that names
//     none either.
//   - A feature left out keeps its place for a save over the file: the
//     reader's byte offsets give where its element starts and ends, and
//     after the parse those bytes are read from the file (in UTF-8; the
//     namespace prefixes declared around it declared on its own start tag;
//     an entity the document's type declares written as the text it stands
//     for, escaped, where that text holds no markup; one that still does not
//     stand on its own is not kept). Only the refused features' bytes are
//     kept, never the document.
//   - A feature's shape ends with the feature. A feature without a
//     geometry (none, or a geometry property without one) gives no shape:
//     its values are kept aside with its place among the features (as a
//     shapefile's null records are: no cursor passes it), its properties
//     are fields of the layer, and a save over the file writes it back
//     where it was.
//   - A text node of coordinates is read whole; XML white space separates.
//   - A MultiPolygon is one shape with a part per ring; GML 3 "interior"
//     rings are parts like "innerBoundaryIs" rings.
// Writing (GisLayerGMLWrite.cpp): GML 2 text through the document writer
// (GisSaxKit.h), one line, every feature written whole or not at all, into
// a temporary file swapped in with a backup (TGIS_FileSet). A save over the
// file writes the features read without a geometry in their places, with
// their values, and the features the layer refused as the file held them
// (each element's bytes, the namespace prefixes declared around it in the
// file declared again on its own start tag; the schema beside declares
// their feature types, each property as text or a geometry). A shape without vertices is written as
// a feature without a geometry, with its values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gis/formats/GisSaxKit.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/StringList.h"

class T_MySimpleSaxHandler;

/// The namespace of the GML the layer writes (its root declares the
/// prefixes "gml" and "g" for it).
inline constexpr char GIS_GML_NAMESPACE[] = "http://www.opengis.net/gml";
class TGIS_ShapeBuilder;

class TGIS_LayerGML : public TGIS_LayerVector {
public:
  using TPendingAttributes = std::vector<std::pair<std::string, std::string>>;
  using TElementEvent =
      std::function<void(void* sender, const std::string& name, const TPendingAttributes&)>;

  TGIS_LayerGML();
  ~TGIS_LayerGML() override;

  void Open() override;
  void SaveData() override;
  /// An empty document; 0033 when the file exists.
  void Build(const std::string& path, const TGIS_Extent& extent,
             TGIS_ShapeType shapeType = gisShapeTypeUnknown) override;
  void ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, TGIS_ShapeType shapeType,
                   const std::string& query, bool clip) override;

  /// Called at the end of every element named in ElementNames (not owned).
  TElementEvent OnElement;
  TStringList* ElementNames = nullptr;
  /// gml:coordinates (on) or gml:coord with gml:X and gml:Y (off).
  bool UseCoordinates = true;
  /// Whether the attribute fields are written.
  bool WriteAttributesOption = true;

  /// The features the last open left out, one message each (a feature
  /// holding an arc or a spline, which are not read as straight lines, or
  /// coordinates that hold no number); the features after them are read.
  const std::vector<std::string>& Refusals() const;

  /// The element names of the fields at the last export, in field order of
  /// the fields written.
  const std::vector<std::string>& ExportedNames() const { return exportedNames_; }

  // Used by the parse handler.
  void ParseCoordinates(const std::string& text);
  /// A value of the feature being read; `path` names the property from the
  /// feature ("owner|Person|name"), empty for one of its own.
  void AddAttribute(const std::string& name, std::string value, bool force = false,
                    const std::string& path = {});
  void StoreAttribute(const std::string& name, const std::string& value);

private:
  friend class T_MySimpleSaxHandler;
  class TWriter;

  /// A shape collected by the parse handler, added as CreateShape adds one.
  TGIS_Shape* AddBuiltShape(const TGIS_ShapeBuilder& builder);

  std::unique_ptr<T_MySaxErrorHandler> errorHandler_;
  std::unique_ptr<T_SAXDocumentWriter> documentWriter_;
  std::unique_ptr<T_SAXContentWriter> contentWriter_;
  std::unique_ptr<T_MySimpleSaxHandler> handler_;
  /// A feature read without a shape: its place, after the shape of UID
  /// `After` (0: before every shape), and either its values by field index
  /// (a feature without a geometry) or, for a feature the layer refused,
  /// its element as the file holds it (`Raw`, in UTF-8, the namespace
  /// prefixes declared around it in the file declared on its own start tag).
  struct TWithoutGeometry {
    std::int32_t After = 0;
    std::vector<std::pair<int, std::string>> Values;
    std::string Raw;
    /// The element is a member (a geometry right inside it), written as it
    /// stands; otherwise a feature, written inside a featureMember.
    bool Member = false;
    /// The local name of a refused feature and of its properties, each
    /// with whether it holds a geometry (for the schema written beside).
    std::string Class;
    std::vector<std::pair<std::string, bool>> Properties;
    /// Where the refused element is in the file, while it is read.
    std::int64_t From = -1, To = -1;
    /// The prefixes declared around it: (prefix, namespace), "" the default.
    std::vector<std::pair<std::string, std::string>> Around;
  };

  std::vector<std::string> exportedNames_;
  std::vector<TWithoutGeometry> withoutGeometry_; // of the last open, in file order

  /// Reads the refused features' elements (From..To) from the file into
  /// their `Raw`, each reference to an entity of the document's type
  /// (`entities`: name, replacement text) that holds no markup written as its
  /// text; one that still cannot stand on its own is not kept.
  void KeepRefusedElements(const std::map<std::string, std::string>& entities);
  std::vector<TGIS_Point3D> coordinates_; // the text of coordinates being read
};

/// The schema written beside a document (same name, ".xsd"): the type of
/// each field's element, for readers that would take it from the values.
std::string GisGmlSchemaPath(const std::string& path);

/// Element names of the fields, in field order: letters of any script (with
/// their combining marks) in their case, digits after the first character
/// and "_", any other character replaced by "_"; "NAME_<index>" where a
/// quarter or more of the characters had to be replaced ("_" itself is kept,
/// not replaced), "_2", "_3" ... after a name repeated in any letter case.
std::vector<std::string> GisGmlElementNames(const std::vector<std::string>& fieldNames);

/// Text escaped for XML: the five markup characters as entities, control
/// characters other than TAB, LF and CR as blanks.
std::string GmlEscapeText(const std::string& text);

/// Fills the factory's ".gml" row.
void GisRegisterLayerGML();
