// TGIS_LayerGDF: the two passes of Open, features, geometry and attributes.
#include "gis/formats/GisLayerGDF.h"

#include <algorithm>

#include "gis/core/GisDefsSystem.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisLayerGDFReader.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char GDF_DESCRIPTION[] = "Geographic Data File";

/// Attribute types whose values are name ids ("41" records): official and
/// alternate names and route numbers. Other values are never replaced by
/// names, however numeric they are.
bool GdfIsNameType(const std::string& type) {
  static const char* const types[] = {"ON", "AN", "RN"};
  return std::any_of(std::begin(types), std::end(types),
                     [&](const char* t) { return type == t; });
}

/// An id as an index key: letter case ignored; a numeric id by its decimal
/// text, so that "0012" and "12" meet.
std::string GdfKey(const std::string& id) {
  Int64 v = 0;
  const std::string t = Trim(id);
  if (TryStrToInt64(t, v)) return IntToStr(v);
  return UpperCase(t);
}

} // namespace

TGIS_LayerGDF::TReader::TReader(TGIS_LayerGDF& layer) : layer_(layer) {}

TGIS_LayerGDF::TReader::~TReader() = default;

void TGIS_LayerGDF::TReader::Run() {
  TGIS_LayerGDF& l = layer_;
  // The stream is created per Run and released by the exit guard, so the file is held open only
  // while the two passes read it.
  stream_ = std::make_unique<TGIS_BufferedFileStream>(l.path_, false, l.OnAfterRead);
  TGIS_Viewer* viewer = l.viewer_;
  if (viewer != nullptr) viewer->BusyPrepare(&l);
  // The guard also runs when an exception escapes, so the busy state is released and the stream
  // dropped on every way out of Run.
  auto done = ScopeExit([&] {
    l.modified_ = false;
    l.MarkStored();
    if (viewer != nullptr) viewer->BusyRelease(&l);
    stream_.reset();
  });
  size_ = stream_->Size();
  // An empty file is at its end before any record is read.
  eof_ = size_ == 0;
  // The separator is detected before the first record is read, so that every ReadRecord splits
  // fields the same way.
  DetectSeparator();
  ReadRecord();
  try {
    // The definition section runs to the first "16" or "23" record.
    bool data = true;
    // Definitions run until the first "16" or "23" record; if the file ends first, `data` turns
    // false and neither pass runs, leaving a layer with only FEATURE_NAME.
    while (!IsRecordType("16") && !IsRecordType("23")) {
      ReadDefinition();
      if (eof_) {
        data = false;
        break;
      }
      ReadRecord();
    }
    // FEATURE_NAME is added before any shape exists, so SetFeatureName can always fill it.
    l.AddFieldEx("FEATURE_NAME", gisFieldTypeString, 255, 0, true, 0);
    // The "16" records are skipped; reaching the end on one of them clears `data`, and the loop
    // stops after that last read.
    while (data && IsRecordType("16")) {
      if (eof_) data = false;
      ReadRecord();
    }
    if (data) {
      // The first record after the skipped ones; the second pass seeks back here, so both passes
      // see the same records.
      const std::int64_t first = recordStart_;
      firstPass_ = true;
      for (;;) {
        IndexRecord();
        if (eof_) break;
        ReadRecord();
      }
      firstPass_ = false;
      // Rewinds to the first data record and reads it, so that FeatureRecord starts where
      // IndexRecord started.
      ReadAt(first);
      for (;;) {
        FeatureRecord();
        // Adding size_ makes the second pass report from size_ up to twice size_, after the first
        // pass's range.
        progress_ = size_ + stream_->GetPosition();
        if (eof_) break;
        ReadRecord();
      }
    }
  } catch (const Exception&) {
    // Any runtime exception from either pass is handed to Fail.
    Fail();
  }
  // Runs the clean-up here, before the info text is set.
  done.Run();
  l.SetInfoText(std::string(GDF_DESCRIPTION) + " " + description_);
}

// ---- random access ---------------------------------------------------------------------------

TGIS_LayerGDF::TReader::TSaved TGIS_LayerGDF::TReader::Save() const {
  // Feature handlers jump elsewhere through ReadAt; Save and Restore bring the stream back so the
  // main loop's next ReadRecord continues after the feature record.
  return TSaved{stream_->GetPosition(), eof_};
}

void TGIS_LayerGDF::TReader::Restore(const TSaved& saved) {
  stream_->Seek(saved.Position, 0);
  eof_ = saved.Eof;
}

void TGIS_LayerGDF::TReader::ReadAt(std::int64_t position) {
  stream_->Seek(position, 0);
  // A position at or past the size marks the end, so a record at the file's tail still reads once.
  eof_ = position >= size_;
  ReadRecord();
}

// ---- the first pass: indexes and names -------------------------------------------------------

void TGIS_LayerGDF::TReader::IndexRecord() {
  // Taken before ReadLayout moves on, so the index points at the record's own start.
  const std::int64_t start = recordStart_;
  auto index = [&](int type, const char* id, std::map<std::string, std::int64_t>& target) {
    const TRecord r = ReadLayout(type, id);
    const std::string key = GdfKey(r.Text(id));
    // An empty key is not indexed; emplace keeps the first record of a repeated id, so later
    // duplicates are ignored.
    if (!key.empty()) target.emplace(key, start);
  };
  if (IsRecordType("23"))
    index(23, "XYZ_ID", coordinates_);
  else if (IsRecordType("25"))
    index(25, "KNOT_ID", knots_);
  else if (IsRecordType("24"))
    index(24, "EDGE_ID", edges_);
  else if (IsRecordType("44"))
    index(44, "SATT_ID", attributes_);
  else if (IsRecordType("41")) {
    try {
      const TRecord r = ReadLayout(41);
      // Names are keyed by the numeric NAME_ID, matched later in DecodeValue.
      names_.emplace(r.Number("NAME_ID"), r.Text("TEXT"));
    } catch (const Exception&) {
      // A name record that cannot be read is dropped.
    }
  }
}

// ---- the second pass: features ----------------------------------------------------------------

void TGIS_LayerGDF::TReader::FeatureRecord() {
  if (IsRecordType("51"))
    HandlePointFeature();
  else if (IsRecordType("52"))
    HandleLineFeature();
  else if (IsRecordType("54"))
    HandleComplexFeature();
}

void TGIS_LayerGDF::TReader::AddCoordinates(const std::string& xyzId,
                                            std::vector<TGIS_Point3D>& points) {
  // An unknown XYZ_ID adds no points and raises nothing.
  auto it = coordinates_.find(GdfKey(xyzId));
  if (it == coordinates_.end()) return;
  ReadAt(it->second);
  const TRecord r = ReadLayout(23);
  // Each group entry is one x, y, z triple; a component that is not an integer stays 0 and the
  // fourth coordinate is always 0.
  for (const auto& c : r.Groups[0]) {
    Int64 x = 0, y = 0, z = 0;
    TryStrToInt64(c[0], x);
    TryStrToInt64(c[1], y);
    TryStrToInt64(c[2], z);
    points.push_back(TGIS_Point3D{double(x), double(y), double(z), 0});
  }
}

std::string TGIS_LayerGDF::TReader::KnotCoordinates(const std::string& knotId) {
  auto it = knots_.find(GdfKey(knotId));
  // An unknown knot gives an empty id, which AddCoordinates then finds in no index.
  if (it == knots_.end()) return std::string();
  ReadAt(it->second);
  return ReadLayout(25).Text("XYZ_ID");
}

bool TGIS_LayerGDF::TReader::ReadEdge(const std::string& edgeId, std::string& xyz,
                                      std::string& from, std::string& to) {
  auto it = edges_.find(GdfKey(edgeId));
  // False only when the edge is not indexed; from and to may still come back empty when the edge's
  // knots are not indexed.
  if (it == edges_.end()) return false;
  ReadAt(it->second);
  const TRecord r = ReadLayout(24);
  xyz = r.Text("XYZ_ID");
  const std::string fromKnot = r.Text("FKNOT_ID"), toKnot = r.Text("TKNOT_ID");
  from = KnotCoordinates(fromKnot);
  to = KnotCoordinates(toKnot);
  return true;
}

void TGIS_LayerGDF::TReader::AddPointFeature(const std::string& pointId,
                                             std::vector<TGIS_Point3D>& points) {
  // points_ is filled only by HandlePointFeature in the second pass, so only point features
  // earlier in the file are found here.
  auto it = points_.find(GdfKey(pointId));
  if (it == points_.end()) return;
  ReadAt(it->second);
  const TRecord r = ReadLayout(51);
  for (const auto& knot : r.Groups[0])
    AddCoordinates(KnotCoordinates(knot[0]), points);
}

void TGIS_LayerGDF::TReader::AddLineFeature(const std::string& lineId,
                                            std::vector<TGIS_Point3D>& points) {
  // As with points_, lines_ holds only line features already met in the second pass.
  auto it = lines_.find(GdfKey(lineId));
  if (it == lines_.end()) return;
  ReadAt(it->second);
  AddLineGeometry(ReadLayout(52), points);
}

void TGIS_LayerGDF::TReader::AddLineGeometry(const TRecord& line,
                                             std::vector<TGIS_Point3D>& points) {
  // A line is its FROM_ID point, then each edge with its knots, then its TO_ID point.
  AddPointFeature(line.Text("FROM_ID"), points);
  for (const auto& edge : line.Groups[0]) {
    std::string xyz, from, to;
    if (!ReadEdge(edge[0], xyz, from, to)) continue;
    // For an edge with from-knot A, vertices P1, P2 and to-knot B, a "-" direction adds B, P2, P1,
    // A; otherwise A, P1, P2, B.
    if (Trim(edge[1]) == "-") {
      // Walked against its direction: to-knot, the edge reversed, from-knot.
      AddCoordinates(to, points);
      std::vector<TGIS_Point3D> own;
      AddCoordinates(xyz, own);
      points.insert(points.end(), own.rbegin(), own.rend());
      AddCoordinates(from, points);
    } else {
      AddCoordinates(from, points);
      AddCoordinates(xyz, points);
      AddCoordinates(to, points);
    }
  }
  AddPointFeature(line.Text("TO_ID"), points);
}

namespace {

/// A new shape of the layer holding the points in one part (locked at level 3).
TGIS_Shape* GdfShape(TGIS_LayerVector& layer, TGIS_ShapeType type,
                     const std::vector<TGIS_Point3D>& points) {
  TGIS_Shape* shape = layer.CreateShape(type);
  // A null shape is passed on; Describe ignores it.
  if (shape == nullptr) return nullptr;
  shape->Lock(3);
  // The shape is unlocked even if adding a point throws.
  auto unlock = ScopeExit([&] { shape->Unlock(); });
  shape->AddPart();
  for (const TGIS_Point3D& p : points)
    shape->AddPoint3D(p);
  return shape;
}

} // namespace

void TGIS_LayerGDF::TReader::HandlePointFeature() {
  // The record is indexed after its shape is built, by its start, so later complex features can
  // reach it through AddPointFeature.
  const std::int64_t start = recordStart_;
  const TSaved saved = Save();
  const TRecord r = ReadLayout(51);
  std::vector<TGIS_Point3D> points;
  for (const auto& knot : r.Groups[0])
    AddCoordinates(KnotCoordinates(knot[0]), points);
  Describe(GdfShape(layer_, gisShapeTypeMultiPoint, points), r);
  // Geometry lookups moved the stream; restoring puts it back after this record.
  Restore(saved);
  points_.emplace(GdfKey(r.Text("POINT_ID")), start);
}

void TGIS_LayerGDF::TReader::HandleLineFeature() {
  const std::int64_t start = recordStart_;
  const TSaved saved = Save();
  const TRecord r = ReadLayout(52);
  std::vector<TGIS_Point3D> points;
  AddLineGeometry(r, points);
  Describe(GdfShape(layer_, gisShapeTypeArc, points), r);
  Restore(saved);
  lines_.emplace(GdfKey(r.Text("LIFE_ID")), start);
}

void TGIS_LayerGDF::TReader::HandleComplexFeature() {
  const TSaved saved = Save();
  const TRecord r = ReadLayout(54, nullptr, true);
  for (const auto& part : r.Groups[0]) {
    Int64 category = 0;
    TryStrToInt64(part[0], category);
    // Category 4 ends the part list; categories other than 1, 2 and 3 are skipped.
    if (category == 4) break;
    std::vector<TGIS_Point3D> points;
    TGIS_ShapeType type = gisShapeTypeUnknown;
    if (category == 1) {
      AddPointFeature(part[1], points);
      type = gisShapeTypePoint;
    } else if (category == 2 || category == 3) {
      AddLineFeature(part[1], points);
      type = gisShapeTypeArc;
    } else {
      continue;
    }
    // Each part becomes a shape of its own, every one described with the complex record's feature
    // code and attributes.
    Describe(GdfShape(layer_, type, points), r);
  }
  Restore(saved);
}

void TGIS_LayerGDF::TReader::Describe(TGIS_Shape* shape, const TRecord& feature) {
  if (shape == nullptr) return;
  SetFeatureName(*shape, feature.Number("FEAT_CODE"));
  // Every feature record keeps its attribute ids in its second group.
  for (const auto& a : feature.Groups[1])
    ApplyAttributes(*shape, a[0]);
}

void TGIS_LayerGDF::TReader::SetFeatureName(TGIS_Shape& shape, std::int64_t code) {
  auto it = featureClasses_.find(code);
  if (it != featureClasses_.end()) shape.SetField("FEATURE_NAME", Variant(it->second));
}

void TGIS_LayerGDF::TReader::ApplyAttributes(TGIS_Shape& shape, const std::string& attributeId) {
  auto it = attributes_.find(GdfKey(attributeId));
  if (it == attributes_.end()) return;
  ReadAt(it->second);
  const TRecord r = ReadLayout(44);
  for (const auto& a : r.Groups[0]) {
    const std::string& type = a[0];
    std::string name = type;
    // An attribute code without a definition is used as the field name itself.
    for (const T_AttrDefobj& d : attributeDefinitions_)
      if (d.Code == type) {
        name = d.Name;
        break;
      }
    // A field is added the first time its name is met, so shapes read earlier hold no value for
    // it.
    if (!name.empty() && layer_.FindFieldIndex(name) < 0)
      layer_.AddFieldEx(name, gisFieldTypeString, 1, 0, true, 0);
    shape.SetField(name, Variant(DecodeValue(type, a[2])));
  }
}

std::string TGIS_LayerGDF::TReader::DecodeValue(const std::string& type,
                                                const std::string& value) {
  if (value.empty()) return value;
  const char first = char(UpperCase(value.substr(0, 1))[0]);
  // Only name types whose value does not start with a letter are looked up as name ids: type "ON"
  // with value "17" gives the text of name 17 when one was read.
  if ((first < 'A' || first > 'Z') && GdfIsNameType(type)) {
    Int64 id = 0;
    if (TryStrToInt64(value, id)) {
      auto it = names_.find(id);
      if (it != names_.end()) return it->second;
    }
  }
  // Value descriptions are keyed by type and value joined: type "AB" with value "2" looks up
  // "AB2"; with no match the raw value is kept.
  auto it = valueDescriptions_.find(type + value);
  return it != valueDescriptions_.end() ? it->second : value;
}

// ---- the layer -------------------------------------------------------------------------------

TGIS_LayerGDF::TGIS_LayerGDF() {
  capabilities_ = GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_READS_WHOLE;
}

TGIS_LayerGDF::~TGIS_LayerGDF() = default;

void TGIS_LayerGDF::Open() {
  TGIS_LayerVector::Open();
  // Without a path the base Open is all that runs: no reader and no extent.
  if (path_.empty()) return;
  TReader reader(*this);
  reader.Run();
  RecalcExtent();
  // The file's age is stored only when the file exists.
  if (FileExists(path_)) openTime_ = GisFileAge(path_);
}

void GisRegisterLayerGDF() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerGDF", GDF_DESCRIPTION,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerGDF>();
      });
}
