// DXF: a save of a drawing another program made, over its own file, at every
// door (the layer alone, the layer factory, a viewer's Add, an import of the
// layer into itself), after one edit of one entity: everything the edit did
// not touch stays byte for byte (the header, the tables, the blocks, the
// objects, and every other entity, those the reader does not read or that lie
// beyond the header's extent among them), and reads back alike here and by
// GDAL. A second edit and save keep the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerDXFGroups.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ErrorText.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/TempDir.h"

namespace dxfkept {

using sktest::TTempDir;

/// A drawing as text, cut where a save keeps or replaces: everything up to
/// the first entity of the ENTITIES section, each entity with the vertices,
/// attributes and SEQEND that follow it, and everything from the section's
/// ENDSEC on.
struct TCut {
  std::string Head, Tail;
  std::vector<std::string> Entities;
};

/// A drawing's groups, each given by `next(code, value, bytes)` until it
/// answers false, cut into a TCut: the code as the group's (0 and 2 are the
/// ones looked at), its value and the bytes it takes.
template <class Next> TCut CutGroups(Next next) {
  TCut out;
  std::string* into = &out.Head;
  bool inSection = false, sawEntities = false;
  int code = -1;
  std::string value, group;
  while (next(code, value, group)) {
    if (inSection && code == 0) {
      if (value == "ENDSEC") {
        inSection = false;
        into = &out.Tail;
      } else if (value != "VERTEX" && value != "ATTRIB" && value != "SEQEND") {
        out.Entities.emplace_back();
        into = &out.Entities.back();
      }
    }
    *into += group;
    if (!sawEntities && code == 2 && value == "ENTITIES") inSection = sawEntities = true;
  }
  return out;
}

TCut Cut(const std::string& bytes) {
  std::size_t at = 0;
  return CutGroups([&](int& code, std::string& value, std::string& group) {
    if (at >= bytes.size()) return false;
    // one group: the code line and the value line
    std::size_t end = bytes.find('\n', at);
    end = bytes.find('\n', end == std::string::npos ? bytes.size() : end + 1);
    end = end == std::string::npos ? bytes.size() : end + 1;
    group = bytes.substr(at, end - at);
    const auto lines = fmttest::Split(group, '\n');
    const std::string text = lines.size() > 0 ? Trim(lines[0]) : "";
    code = text == "0" ? 0 : text == "2" ? 2 : -1;
    value = lines.size() > 1 ? Trim(lines[1]) : "";
    at = end;
    return true;
  });
}

/// The handle (group 5) an entity's text gives; "" for none.
std::string HandleOf(const std::string& entity) {
  const auto lines = fmttest::Split(entity, '\n');
  for (std::size_t i = 2; i + 1 < lines.size(); i += 2)
    if (Trim(lines[i]) == "5") return Trim(lines[i + 1]);
  return "";
}

/// The header with the values of $EXTMIN's and $EXTMAX's X and Y blanked.
std::string WithoutExtent(const std::string& head) {
  auto lines = fmttest::Split(head, '\n');
  for (std::size_t i = 0; i + 4 < lines.size(); ++i)
    if (Trim(lines[i]) == "$EXTMIN" || Trim(lines[i]) == "$EXTMAX")
      lines[i + 2] = lines[i + 4] = "";
  std::string out;
  for (const std::string& l : lines)
    out += l + "\n";
  return out;
}

/// The shapes of a layer as text by handle: type, each vertex's bits, and
/// every field's value.
std::multimap<std::string, std::string> OurShapes(TGIS_LayerVector& layer) {
  std::multimap<std::string, std::string> out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape& shape = *layer.GetCurrentShape();
    if (shape.IsDeleted()) continue;
    std::string text = IntToStr(int(shape.ShapeType())) + ":";
    shape.Lock(2);
    for (int part = 0; part < shape.GetNumParts(); ++part)
      for (int i = 0; i < shape.GetPartSize(part); ++i) {
        const TGIS_Point3D p = shape.GetPoint3D(part, i);
        text += " " + fmttest::Hex16(fmttest::BitsOf(p.X)) + "," +
                fmttest::Hex16(fmttest::BitsOf(p.Y)) + "," + fmttest::Hex16(fmttest::BitsOf(p.Z));
      }
    shape.Unlock();
    for (int f = 0; f < layer.FieldCount(); ++f) {
      const TGIS_FieldInfo& info = *layer.GetFieldInfo(f);
      const Variant v = shape.GetField(info.NewName);
      text += " |" + info.NewName + "=" + (v.IsNull() ? std::string("<null>") : VarToStr(v));
    }
    out.emplace(VarToStr(shape.GetField("DXF_HANDLE")), text);
  }
  return out;
}

/// GDAL's features of each file by handle: geometry, every field and the style.
std::vector<std::multimap<std::string, std::string>>
GdalShapes(const std::vector<std::string>& paths) {
  std::vector<std::multimap<std::string, std::string>> out;
  for (const auto& lines : fmttest::GdalFeatureLines(
           paths,
           "    g = f.GetGeometryRef()\n"
           "    line = f.GetFieldAsString('EntityHandle') + '\\t' + (g.ExportToIsoWkt() if g else "
           "'')\n"
           "    line += '\\t' + '|'.join(f.GetFieldAsString(i) for i in range(f.GetFieldCount()))\n"
           "    line += '\\t' + (f.GetStyleString() or '')\n")) {
    out.emplace_back();
    for (const std::string& line : lines)
      out.back().emplace(line.substr(0, line.find('\t')), line);
  }
  return out;
}

/// The entries of `all` but those of the handles `left`.
std::multimap<std::string, std::string> Without(std::multimap<std::string, std::string> all,
                                                const std::vector<std::string>& left) {
  for (const std::string& h : left)
    all.erase(h);
  return all;
}

/// The handles whose entries differ between two readings, each with its
/// entries' beginnings ("" when they agree).
std::string Diff(const std::multimap<std::string, std::string>& was,
                 const std::multimap<std::string, std::string>& now) {
  std::set<std::string> keys;
  for (const auto& e : was)
    keys.insert(e.first);
  for (const auto& e : now)
    keys.insert(e.first);
  std::string out;
  auto entries = [](const std::multimap<std::string, std::string>& m, const std::string& k) {
    std::vector<std::string> v;
    for (auto [i, end] = m.equal_range(k); i != end; ++i)
      v.push_back(i->second);
    return v;
  };
  for (const std::string& k : keys) {
    const auto a = entries(was, k), b = entries(now, k);
    if (a == b) continue;
    out += "[" + k + "] was";
    for (const std::string& x : a)
      out += " {" + x.substr(0, 120) + "}";
    out += " now";
    for (const std::string& x : b)
      out += " {" + x.substr(0, 120) + "}";
    out += "\n";
  }
  return out;
}

/// The failed assertions of the running test so far.
int FailedParts() {
  const ::testing::TestResult& r =
      *::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < r.total_part_count(); ++i)
    failed += r.GetTestPartResult(i).failed() ? 1 : 0;
  return failed;
}

enum class TDoor { Layer, Factory, Viewer, Import };
enum class TEdit { None, Value, Vertex, VertexOut, Delete, Add };

struct TCase {
  TDoor Door;
  TEdit Edit;
  const char* Name;
};

/// A drawing opened at a door, and its save there.
struct TOpened {
  std::unique_ptr<TGIS_Viewer> Viewer;
  std::unique_ptr<TGIS_LayerAbstract> Own;
  TGIS_LayerVector* Layer = nullptr;
  TDoor Door = TDoor::Layer;

  void Save() {
    if (Door == TDoor::Import)
      Layer->ImportLayer(Layer, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    else
      Layer->SaveData();
  }
};

TOpened OpenAt(TDoor door, const std::string& path) {
  GisFormatsRegisterLayers();
  TOpened out;
  out.Door = door;
  if (door == TDoor::Viewer) {
    out.Viewer = std::make_unique<TGIS_Viewer>(nullptr);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
    if (layer == nullptr) return out;
    out.Viewer->Add(layer);
    out.Layer = layer;
  } else if (door == TDoor::Factory) {
    out.Own = GisCreateLayer("kept", path);
    out.Layer = dynamic_cast<TGIS_LayerVector*>(out.Own.get());
    if (out.Layer != nullptr) out.Layer->Open();
  } else {
    auto layer = std::make_unique<TGIS_LayerDXF>();
    layer->SetPath(path);
    layer->Open();
    out.Layer = layer.get();
    out.Own = std::move(layer);
  }
  return out;
}

TGIS_Shape* ByHandle(TGIS_LayerVector& layer, const std::string& handle) {
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext())
    if (VarToStr(layer.GetCurrentShape()->GetField("DXF_HANDLE")) == handle)
      return layer.GetShape(layer.GetCurrentShape()->Uid());
  return nullptr;
}

/// Applies the edit to the entity of `handle`; the number of entities the
/// save then writes anew (an edited entity keeps its groups but those the
/// edit changed: none).
int Apply(TGIS_LayerVector& layer, TEdit edit, const std::string& handle) {
  TGIS_Shape* found = ByHandle(layer, handle);
  if (found == nullptr) return -1;
  if (edit == TEdit::None) return 0;
  TGIS_Shape* shape = edit == TEdit::Add ? nullptr : found->MakeEditable();
  switch (edit) {
  case TEdit::None:
    return 0;
  case TEdit::Value:
    shape->SetField("DXF_COLOR", 5);
    return 0;
  case TEdit::Vertex:
    shape->SetPoint(0, 1, TGIS_Point{11, 93});
    return 0;
  case TEdit::VertexOut:
    shape->SetPoint(0, 1, TGIS_Point{500, 520});
    return 0;
  case TEdit::Delete:
    shape->Delete();
    return 0;
  case TEdit::Add: {
    TGIS_Shape* added = layer.CreateShape(gisShapeTypePoint);
    added->AddPart();
    added->AddPoint(TGIS_Point{5, 7});
    added->SetField("DXF_LAYER", "Added");
    return 1;
  }
  }
  return -1;
}

const std::vector<TCase> CASES = [] {
  std::vector<TCase> out;
  const std::pair<TDoor, const char*> doors[] = {{TDoor::Layer, "layer"},
                                                 {TDoor::Factory, "factory"},
                                                 {TDoor::Viewer, "viewer"},
                                                 {TDoor::Import, "import into itself"}};
  const std::pair<TEdit, const char*> edits[] = {
      {TEdit::None, "no edit"},
      {TEdit::Value, "one value"},
      {TEdit::Vertex, "a vertex moved"},
      {TEdit::VertexOut, "a vertex moved beyond the header's extent"},
      {TEdit::Delete, "one deleted"},
      {TEdit::Add, "a point added"}};
  for (const auto& door : doors)
    for (const auto& [edit, name] : edits)
      out.push_back({door.first, edit, name});
  return out;
}();

const char* DoorName(TDoor d) {
  switch (d) {
  case TDoor::Layer:
    return "layer";
  case TDoor::Factory:
    return "factory";
  case TDoor::Viewer:
    return "viewer";
  case TDoor::Import:
    return "import into itself";
  }
  return "";
}

// The drawing: GDAL's writer's (a 2004 drawing with its full tables, blocks
// and objects) with entities of another program put in: a line with heights,
// a line weight and another application's extended data, a circle, a styled
// text, a dimension, a leader, a 3-D solid, a region (none of these four is
// read), an insert with its attribute, an ellipse and a light polyline.
const char* FENCE = "3BB"; // the light polyline: the entity edited first

/// A change of one group of an entity: where the group (Code, its text
/// `Was`, or its number `WasNumber` for a coordinate) stands, its value
/// becomes `Now` (NewCode == Code), or a group (NewCode, Now) follows it
/// (NewCode < 0: the ASCII groups `Now`).
struct TGroupEdit {
  int Code;
  std::string Was;
  double WasNumber;
  int NewCode;
  std::string Now;
};

/// `entity` (an ASCII entity, or a binary one whose codes take two bytes)
/// with each of `edits` made at the first group it names, as a save writes
/// it: the code of a changed group as it stands, a group put in as the
/// writer writes one, every other byte as it was.
std::string WithGroups(const std::string& entity, const std::vector<TGroupEdit>& edits,
                       bool binary) {
  const std::string sentinel =
      binary ? std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 25) : std::string();
  const std::string whole = sentinel + entity;
  TGIS_DxfGroups g(reinterpret_cast<const std::uint8_t*>(whole.data()), std::int64_t(whole.size()),
                   "entity");
  // (past the sentinel and the empty group that makes codes take two bytes)
  g.Seek(binary ? 25 : 0);
  std::vector<bool> done(edits.size(), false);
  auto group = [&](int code, const std::string& value, const std::string& codeLine) {
    return binary ? GisDxfBinaryGroup(code, value, false) : codeLine + value + "\n";
  };
  std::string out;
  while (!g.EndOfData()) {
    const std::int64_t start = g.Position();
    g.Read();
    const std::string bytes = whole.substr(std::size_t(start), std::size_t(g.Position() - start));
    std::string written = bytes;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const TGroupEdit& e = edits[i];
      const bool numeric = e.Code >= 10 && e.Code < 60;
      if (done[i] || g.Code() != e.Code ||
          (numeric ? g.Double() != e.WasNumber : std::string(g.Raw()) != e.Was))
        continue;
      done[i] = true;
      if (e.NewCode == e.Code)
        written = group(e.Code, e.Now, bytes.substr(0, bytes.find('\n') + 1));
      else if (e.NewCode < 0) // (groups of an ASCII drawing as they are given)
        written += e.Now;
      else
        written += group(e.NewCode, e.Now, Format("%3d\n", {e.NewCode}));
      break; // (one edit a group: the next of the same names the next group)
    }
    out += written;
  }
  return out;
}

/// The groups an edit of the fence changes: a colour where it took its
/// layer's, or its second vertex (10, 92).
std::vector<TGroupEdit> FenceEdits(TEdit edit) {
  switch (edit) {
  case TEdit::Value:
    return {{8, "Fences", 0, 62, "5"}};
  case TEdit::Vertex:
    return {{10, "", 10, 10, "11"}, {20, "", 92, 20, "93"}};
  case TEdit::VertexOut:
    return {{10, "", 10, 10, "500"}, {20, "", 92, 20, "520"}};
  default:
    return {};
  }
}

/// The entities a save after `edit` of the fence must write: each of the
/// drawing's `entities` as it stands, the fence with the groups the edit
/// changed, or left out where deleted, and "" at the end for an added shape.
std::vector<std::string> WantedEntities(const std::vector<std::string>& entities, TEdit edit,
                                        std::string (*handleOf)(const std::string&),
                                        bool binary = false) {
  std::vector<std::string> wanted;
  for (const std::string& e : entities)
    if (handleOf(e) != FENCE || edit == TEdit::None || edit == TEdit::Add)
      wanted.push_back(e);
    else if (edit != TEdit::Delete)
      wanted.push_back(WithGroups(e, FenceEdits(edit), binary));
  if (edit == TEdit::Add) wanted.push_back("");
  return wanted;
}
const char* PIPE = "3B0";  // the line: the entity edited by the second save

TEST(DxfKeptDrawing, ASaveOverItsOwnFileKeepsEveryEntityItDidNotChangeAtEveryDoor) {
  const std::string original = TTempDir::Read(fmttest::DataFile("dxf/other_program.dxf"));
  const TCut before = Cut(original);
  ASSERT_EQ(before.Entities.size(), 14u);
  int failedCases = 0;
  for (const TCase& c : CASES) {
    SCOPED_TRACE(std::string(DoorName(c.Door)) + ", " + c.Name);
    const int partsBefore = FailedParts();
    // (an assertion ends its case only)
    [&] {
      TTempDir dir("dxf-kept");
      const std::string path = dir.Write("drawing.dxf", original);
      std::multimap<std::string, std::string> oursBefore;
      std::string once;
      {
        TOpened opened = OpenAt(c.Door, path);
        ASSERT_NE(opened.Layer, nullptr);
        oursBefore = OurShapes(*opened.Layer);
        const int fresh = Apply(*opened.Layer, c.Edit, FENCE);
        ASSERT_GE(fresh, 0);
        opened.Save();
        once = TTempDir::Read(path);
        const TCut after = Cut(once);
        // Outside the entities nothing changes (but the header's extent, which
        // grows to hold a shape moved beyond it).
        if (c.Edit == TEdit::VertexOut) {
          EXPECT_TRUE(after.Head != before.Head) << "the header's extent grows";
          EXPECT_TRUE(WithoutExtent(after.Head) == WithoutExtent(before.Head)) << "the header";
        } else {
          EXPECT_TRUE(after.Head == before.Head) << "everything before the entities";
        }
        EXPECT_TRUE(after.Tail == before.Tail) << "everything after the entities";
        // Every other entity as it was, in its place; the edited one there
        // with only the groups the edit changed, or gone; an added shape at
        // the end.
        std::vector<std::string> expected = WantedEntities(before.Entities, c.Edit, HandleOf);
        if (c.Edit == TEdit::Add) {
          expected.pop_back();
          ASSERT_FALSE(after.Entities.empty());
          EXPECT_TRUE(HandleOf(after.Entities.back()).empty());
          expected.push_back(after.Entities.back());
        }
        ASSERT_EQ(after.Entities.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
          EXPECT_TRUE(after.Entities[i] == expected[i])
              << "entity " << i << " (" << HandleOf(expected[i]) << ")";
        }
        EXPECT_EQ(std::count_if(after.Entities.begin(), after.Entities.end(),
                                [](const std::string& x) { return HandleOf(x).empty(); }),
                  fresh)
            << "entities written anew";
        // a second edit of another entity and a second save keep the same
        ASSERT_NE(ByHandle(*opened.Layer, PIPE), nullptr);
        ByHandle(*opened.Layer, PIPE)->MakeEditable()->SetField("DXF_COLOR", 2);
        opened.Save();
      }
      const std::string twice = TTempDir::Read(path);
      const TCut second = Cut(twice), first = Cut(once);
      EXPECT_TRUE(second.Head == first.Head) << "the second save: everything before the entities";
      EXPECT_TRUE(second.Tail == first.Tail) << "the second save: everything after the entities";
      ASSERT_EQ(second.Entities.size(), first.Entities.size());
      for (std::size_t i = 0; i < first.Entities.size(); ++i)
        if (HandleOf(first.Entities[i]) != PIPE) {
          EXPECT_TRUE(second.Entities[i] == first.Entities[i]) << "the second save: entity " << i;
        }

      // Read back here: every shape but those of the two edited entities as
      // before (the header's extent still holds a shape moved beyond it).
      std::unique_ptr<TGIS_LayerAbstract> back = GisCreateLayer("back", path);
      auto* backLayer = dynamic_cast<TGIS_LayerVector*>(back.get());
      ASSERT_NE(backLayer, nullptr);
      backLayer->Open();
      const auto oursAfter = OurShapes(*backLayer);
      EXPECT_EQ(Diff(Without(oursBefore, {FENCE, PIPE}), Without(oursAfter, {FENCE, PIPE, ""})),
                "");
      // (a shape written anew keeps its handle as a value of its extended data)
      const int delta = c.Edit == TEdit::Delete ? -1 : c.Edit == TEdit::Add ? 1 : 0;
      EXPECT_EQ(int(oursAfter.size()), int(oursBefore.size()) + delta);
      if (c.Edit == TEdit::VertexOut) {
        bool found = false;
        for (const auto& entry : oursAfter)
          found = found ||
                  (entry.second.find(fmttest::Hex16(fmttest::BitsOf(500.0)) + "," +
                                     fmttest::Hex16(fmttest::BitsOf(520.0))) != std::string::npos);
        EXPECT_TRUE(found) << "the shape moved beyond the header's extent is read back";
      }
    }();
    if (FailedParts() > partsBefore) ++failedCases;
  }
  EXPECT_EQ(failedCases, 0) << "of " << CASES.size() << " cases";
}

TEST(DxfKeptDrawing, EntitiesBeyondTheHeadersExtentStayWhereTheOpenLeftThemOut) {
  // The header's extent narrowed to GDAL's features: an open leaves the
  // other entities out, and a save after an edit of one feature keeps them.
  std::string original = TTempDir::Read(fmttest::DataFile("dxf/other_program.dxf"));
  const std::string wide = "$EXTMAX\n 10\n120\n 20\n120\n";
  ASSERT_NE(original.find(wide), std::string::npos);
  original.replace(original.find(wide), wide.size(), "$EXTMAX\n 10\n40\n 20\n40\n");
  TTempDir dir("dxf-kept-clip");
  const std::string path = dir.Write("narrow.dxf", original);
  const TCut before = Cut(original);
  for (const TDoor door : {TDoor::Factory, TDoor::Import}) {
    SCOPED_TRACE(DoorName(door));
    dir.Write("narrow.dxf", original);
    TOpened opened = OpenAt(door, path);
    ASSERT_NE(opened.Layer, nullptr);
    EXPECT_EQ(ByHandle(*opened.Layer, FENCE), nullptr)
        << "the fence lies beyond the header's extent";
    TGIS_Shape* well = ByHandle(*opened.Layer, "20000");
    ASSERT_NE(well, nullptr);
    well->MakeEditable()->SetField("DXF_COLOR", 4);
    opened.Save();
    const TCut after = Cut(TTempDir::Read(path));
    EXPECT_TRUE(after.Head == before.Head);
    EXPECT_TRUE(after.Tail == before.Tail);
    ASSERT_EQ(after.Entities.size(), before.Entities.size());
    for (std::size_t i = 0; i < before.Entities.size(); ++i) {
      // (the point edited gains its colour after its layer)
      const std::string& e = before.Entities[i];
      const std::string wanted =
          HandleOf(e) == "20000" ? WithGroups(e, {{8, "Wells", 0, 62, "4"}}, false) : e;
      EXPECT_TRUE(after.Entities[i] == wanted)
          << "entity " << i << " (" << HandleOf(before.Entities[i]) << ")";
    }
  }
}

TEST(DxfKeptDrawing, GdalReadsEveryUntouchedEntityAsBefore) {
  if (!fmttest::HaveGdal()) GTEST_SKIP() << "GDAL's Python bindings are not installed";
  const std::string original = TTempDir::Read(fmttest::DataFile("dxf/other_program.dxf"));
  TTempDir dir("dxf-kept-gdal");
  std::vector<std::string> paths = {dir.Write("before.dxf", original)};
  std::vector<TEdit> edits;
  for (const TEdit edit :
       {TEdit::None, TEdit::Value, TEdit::VertexOut, TEdit::Delete, TEdit::Add}) {
    const std::string path = dir.Write("edit" + IntToStr(int(edit)) + ".dxf", original);
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    ASSERT_GE(Apply(*opened.Layer, edit, FENCE), 0);
    opened.Save();
    paths.push_back(path);
    edits.push_back(edit);
  }
  const auto gdal = GdalShapes(paths);
  ASSERT_EQ(gdal.size(), paths.size());
  // GDAL reads the drawing's entities, the ones this reader leaves out too.
  ASSERT_GE(gdal[0].size(), 16u);
  int failedCases = 0;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    SCOPED_TRACE(paths[i + 1]);
    const int partsBefore = FailedParts();
    [&] {
      const auto& after = gdal[i + 1];
      if (edits[i] == TEdit::None) {
        EXPECT_EQ(Diff(gdal[0], after), "");
        return;
      }
      // (an added shape leaves the edited entity as it was; an edited one
      // keeps its handle)
      const bool kept = edits[i] == TEdit::Add;
      const std::vector<std::string> edited =
          kept ? std::vector<std::string>{} : std::vector<std::string>{FENCE};
      EXPECT_EQ(Diff(Without(gdal[0], edited), Without(Without(after, edited), {""})), "");
      EXPECT_EQ(after.count(FENCE), edits[i] == TEdit::Delete ? 0u : 1u);
      EXPECT_EQ(after.count(""), edits[i] == TEdit::Add ? 1u : 0u);
      if (edits[i] == TEdit::Value) {
        const auto fence = after.find(FENCE);
        ASSERT_NE(fence, after.end());
        EXPECT_NE(fence->second.find("c:#0000ff"), std::string::npos) << fence->second;
      }
    }();
    if (FailedParts() > partsBefore) ++failedCases;
  }
  EXPECT_EQ(failedCases, 0) << "of " << edits.size() << " edits";
}

/// The drawing with text in code page 1252 where a save keeps it: a block's
/// attribute prompt (before the entities), a text entity and a comment after
/// the objects.
std::string DrawingIn1252() {
  std::string d = TTempDir::Read(fmttest::DataFile("dxf/other_program.dxf"));
  const std::pair<std::string, std::string> changes[] = {
      {"  3\nId\n", "  3\nGr\xF6\xDF"
                    "e \x8A\x9E\n"},
      {"  1\nNorth gate\n", "  1\nN\xF6rdliche Pforte \x8A\x9E\n"},
      {"  0\nEOF", "999\nNotiz f\xFCr \x8E"
                   "aneta\n  0\nEOF"}};
  for (const auto& [from, to] : changes) {
    const auto at = d.find(from);
    if (at == std::string::npos) return "";
    d.replace(at, from.size(), to);
  }
  return d;
}

/// `bytes` (in 1252) as a drawing in `page` holds them, line by line; the
/// header naming the page (and AC1021 for UTF-8).
std::string InPage(const std::string& bytes, int page) {
  std::string out;
  for (const std::string& line : fmttest::Split(bytes, '\n'))
    out += GisConvertCodePage(line, 1252, page) + "\n";
  out.pop_back();
  auto set = [&](const std::string& from, const std::string& to) {
    const auto at = out.find(from);
    if (at != std::string::npos) out.replace(at, from.size(), to);
  };
  set("$DWGCODEPAGE\n  3\nANSI_1252\n", "$DWGCODEPAGE\n  3\nANSI_" + IntToStr(page) + "\n");
  if (page == CP_UTF8) set("$ACADVER\n  1\nAC1018\n", "$ACADVER\n  1\nAC1021\n");
  return out;
}

TEST(DxfKeptDrawing, ASaveInAnotherCodePageWritesTheKeptTextInThatPage) {
  const std::string original = DrawingIn1252();
  ASSERT_FALSE(original.empty());
  const TCut before = Cut(original);
  ASSERT_EQ(before.Entities.size(), 14u);
  struct TPageCase {
    TDoor Door;
    TEdit Edit;
    int Page;
  };
  std::vector<TPageCase> cases;
  for (const TDoor door : {TDoor::Layer, TDoor::Factory, TDoor::Viewer, TDoor::Import})
    for (const int page : {CP_UTF8, 1257, 1251})
      for (const TEdit edit : {TEdit::None, TEdit::Value, TEdit::Vertex, TEdit::Delete, TEdit::Add})
        if (page != 1251 || edit == TEdit::Value) cases.push_back({door, edit, page});
  int failedCases = 0;
  // (the first entry is a place holder: the saved drawings follow)
  std::vector<std::string> forGdal = {""};
  TTempDir gdalDir("dxf-page-gdal");
  for (const TPageCase& c : cases) {
    const TDoor door = c.Door;
    SCOPED_TRACE(std::string(DoorName(door)) + ", page " + IntToStr(c.Page) + ", edit " +
                 IntToStr(int(c.Edit)));
    const int partsBefore = FailedParts();
    [&] {
      TTempDir dir("dxf-page");
      const std::string path = dir.Write("drawing.dxf", original);
      TOpened opened = OpenAt(door, path);
      ASSERT_NE(opened.Layer, nullptr);
      ASSERT_EQ(opened.Layer->GetCodePage(), 1252);
      const auto oursBefore = OurShapes(*opened.Layer);
      ASSERT_NE(oursBefore.find("3B2"), oursBefore.end());
      EXPECT_NE(oursBefore.find("3B2")->second.find("Nördliche Pforte Šž"), std::string::npos);
      const int fresh = Apply(*opened.Layer, c.Edit, FENCE);
      ASSERT_GE(fresh, 0);
      opened.Layer->SetCodePage(c.Page);
      if (c.Page == 1251) {
        // a character the page lacks fails the save, naming the line; the
        // file stays as it was
        std::string message;
        try {
          opened.Save();
        } catch (const Exception& e) {
          message = e.Message();
        }
        EXPECT_NE(message.find("(the character \"ö\" (U+00F6) has no byte in code page 1251)"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("Line "), std::string::npos) << message;
        EXPECT_TRUE(TTempDir::Read(path) == original);
        return;
      }
      opened.Save();
      const std::string saved = TTempDir::Read(path);
      const TCut after = Cut(saved), expected = Cut(InPage(original, c.Page));
      EXPECT_TRUE(after.Head == expected.Head) << "everything before the entities, in the page";
      EXPECT_TRUE(after.Tail == expected.Tail) << "everything after the entities, in the page";
      const std::vector<std::string> want = WantedEntities(expected.Entities, c.Edit, HandleOf);
      ASSERT_EQ(after.Entities.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i].empty())
          EXPECT_TRUE(HandleOf(after.Entities[i]).empty()) << "entity " << i << " written anew";
        else
          EXPECT_TRUE(after.Entities[i] == want[i])
              << "entity " << i << " (" << HandleOf(want[i]) << ")";
      }
      // read back here, and saved again unchanged
      std::unique_ptr<TGIS_LayerAbstract> back = GisCreateLayer("back", path);
      auto* backLayer = dynamic_cast<TGIS_LayerVector*>(back.get());
      ASSERT_NE(backLayer, nullptr);
      backLayer->Open();
      EXPECT_EQ(backLayer->GetCodePage(), c.Page);
      const auto oursAfter = OurShapes(*backLayer);
      EXPECT_EQ(Diff(Without(oursBefore, {FENCE}), Without(oursAfter, {FENCE, ""})), "");
      backLayer->SaveData();
      EXPECT_TRUE(TTempDir::Read(path) == saved) << "a second save in the same page";
      if (c.Edit == TEdit::Value && door == TDoor::Factory)
        forGdal.push_back(gdalDir.Write("page" + IntToStr(c.Page) + ".dxf", saved));
    }();
    if (FailedParts() > partsBefore) ++failedCases;
  }
  EXPECT_EQ(failedCases, 0) << "of " << cases.size() << " cases";

  // The output page left as it is: the drawing is written in its own page.
  for (const TDoor door : {TDoor::Layer, TDoor::Viewer}) {
    SCOPED_TRACE(std::string("OutCodePage at ") + DoorName(door));
    TTempDir dir("dxf-page-out");
    const std::string path = dir.Write("drawing.dxf", original);
    TOpened opened = OpenAt(door, path);
    ASSERT_NE(opened.Layer, nullptr);
    if (door == TDoor::Viewer)
      opened.Viewer->SetOutCodePage(1257);
    else
      opened.Layer->SetOutCodePage(1257);
    opened.Save();
    EXPECT_TRUE(TTempDir::Read(path) == original);
  }

  // A drawing that names no page, read in the viewer's (1252), saved after
  // a page was set: by the layer or its configuration read again, the header
  // gains the page's name where it begins (and UTF-8 the version it needs);
  // the viewer's page after Add leaves the layer's, so the drawing's page.
  const std::string named = "  9\n$DWGCODEPAGE\n  3\nANSI_1252\n";
  std::string unnamed = original;
  ASSERT_NE(unnamed.find(named), std::string::npos);
  unnamed.erase(unnamed.find(named), named.size());
  enum class TSetter { Layer, Configuration, Viewer };
  const struct {
    TSetter Setter;
    int Page;
    const char* Name;
  } setters[] = {{TSetter::Layer, CP_UTF8, "the layer's CodePage"},
                 {TSetter::Configuration, 1257, "a configuration's CodePage read again"},
                 {TSetter::Viewer, CP_UTF8, "the viewer's CodePage after Add"}};
  int failedSetters = 0;
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.Name);
    const int partsBefore = FailedParts();
    [&] {
      TTempDir dir("dxf-page-unnamed");
      const std::string path = dir.Write("drawing.dxf", unnamed);
      TGIS_Viewer viewer(nullptr);
      viewer.SetViewerCodePage(1252);
      auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
      ASSERT_NE(layer, nullptr);
      viewer.Add(layer);
      ASSERT_EQ(layer->GetCodePage(), 1252);
      const auto oursBefore = OurShapes(*layer);
      ASSERT_EQ(Apply(*layer, TEdit::Value, FENCE), 0);
      int page = setter.Page;
      if (setter.Setter == TSetter::Layer) {
        layer->SetCodePage(setter.Page);
      } else if (setter.Setter == TSetter::Configuration) {
        dir.Write("drawing.dxf.ini", "[Vornakel Layer]\nCodePage=" + IntToStr(setter.Page) + "\n");
        layer->ReloadConfig();
      } else {
        viewer.SetViewerCodePage(setter.Page);
        page = 1252;
      }
      ASSERT_EQ(layer->GetCodePage(), page);
      layer->SaveData();
      std::string expected = unnamed;
      if (page != 1252) {
        expected = InPage(unnamed, page);
        const std::string header = "  2\nHEADER\n";
        ASSERT_NE(expected.find(header), std::string::npos);
        expected.insert(expected.find(header) + header.size(),
                        "  9\n$DWGCODEPAGE\n  3\nANSI_" + IntToStr(page) + "\n");
      }
      const std::string saved = TTempDir::Read(path);
      const TCut after = Cut(saved), want = Cut(expected);
      EXPECT_TRUE(after.Head == want.Head) << after.Head.substr(0, 200);
      EXPECT_TRUE(after.Tail == want.Tail);
      ASSERT_EQ(after.Entities.size(), want.Entities.size());
      for (std::size_t i = 0; i < want.Entities.size(); ++i)
        if (HandleOf(want.Entities[i]) != FENCE) {
          EXPECT_TRUE(after.Entities[i] == want.Entities[i]) << "entity " << i;
        }
      DeleteFile(path + ".ini");
      std::unique_ptr<TGIS_LayerAbstract> back = GisCreateLayer("back", path);
      auto* backLayer = dynamic_cast<TGIS_LayerVector*>(back.get());
      ASSERT_NE(backLayer, nullptr);
      if (page == 1252) backLayer->SetCodePage(1252);
      backLayer->Open();
      EXPECT_EQ(Diff(Without(oursBefore, {FENCE}), Without(OurShapes(*backLayer), {FENCE, ""})),
                "");
      backLayer->SaveData();
      EXPECT_TRUE(TTempDir::Read(path) == saved) << "a second save in the same page";
    }();
    if (FailedParts() > partsBefore) ++failedSetters;
  }
  EXPECT_EQ(failedSetters, 0) << "of 3 doors";

  // GDAL reads every untouched entity of the saved drawings as it reads the
  // drawing written in that page from the start (it reads 1252's "Šž" as
  // control characters), the text entity's text as it is.
  if (!fmttest::HaveGdal()) GTEST_SKIP() << "GDAL's Python bindings are not installed";
  ASSERT_EQ(forGdal.size(), 3u);
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < forGdal.size(); ++i) {
    const int page = i == 1 ? CP_UTF8 : 1257;
    paths.push_back(gdalDir.Write("reference" + IntToStr(page) + ".dxf", InPage(original, page)));
    paths.push_back(forGdal[i]);
  }
  const auto gdal = GdalShapes(paths);
  ASSERT_EQ(gdal.size(), paths.size());
  for (std::size_t i = 0; i + 1 < gdal.size(); i += 2) {
    SCOPED_TRACE(paths[i + 1]);
    ASSERT_GE(gdal[i].size(), 16u);
    EXPECT_EQ(Diff(Without(gdal[i], {FENCE}), Without(Without(gdal[i + 1], {FENCE}), {""})), "");
    ASSERT_NE(gdal[i + 1].find("3B2"), gdal[i + 1].end());
    EXPECT_NE(gdal[i + 1].find("3B2")->second.find("Nördliche Pforte Šž"), std::string::npos)
        << gdal[i + 1].find("3B2")->second;
  }
}
/// A binary drawing cut as Cut cuts an ASCII one (its groups read by the
/// layer's group reader).
TCut CutBinary(const std::string& bytes) {
  TGIS_DxfGroups g(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::int64_t(bytes.size()),
                   "cut");
  return CutGroups([&](int& code, std::string& value, std::string& group) {
    if (g.EndOfData()) return false;
    const std::int64_t start = g.Position();
    g.Read();
    code = g.Code();
    value = g.IsNumeric() ? "" : std::string(g.Raw());
    group = bytes.substr(std::size_t(start), std::size_t(g.Position() - start));
    return true;
  });
}

/// The handle (group 5) of a binary entity; "" for none.
std::string BinaryHandleOf(const std::string& entity) {
  TGIS_DxfGroups g(reinterpret_cast<const std::uint8_t*>(entity.data()),
                   std::int64_t(entity.size()), "entity");
  // (the entity is cut from a drawing whose codes take two bytes)
  const std::string sentinel = std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 25);
  const std::string whole = sentinel + entity;
  TGIS_DxfGroups w(reinterpret_cast<const std::uint8_t*>(whole.data()), std::int64_t(whole.size()),
                   "entity");
  w.Seek(22);
  while (!w.EndOfData()) {
    w.Read();
    if (w.Code() == 5 && !w.IsNumeric()) return std::string(w.Raw());
  }
  return "";
}

/// A binary drawing's text groups converted from 1252 to `page`.
std::string BinaryInPage(const std::string& bytes, int page) {
  TGIS_DxfGroups g(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::int64_t(bytes.size()),
                   "page");
  std::string out = bytes.substr(0, std::size_t(g.Position()));
  while (!g.EndOfData()) {
    const std::int64_t start = g.Position();
    g.Read();
    if (!g.IsNumeric() && GisDxfIsTextCode(g.Code()))
      out += GisDxfBinaryGroup(g.Code(), GisConvertCodePage(std::string(g.Raw()), 1252, page),
                               g.ShortCodes());
    else
      out += bytes.substr(std::size_t(start), std::size_t(g.Position() - start));
  }
  return out;
}

TEST(DxfKeptDrawing, ABinaryDrawingSavedOverItselfKeepsEveryEntityItDidNotChange) {
  // ezdxf's binary copy of the drawing, with text in 1252; codes of two bytes
  const std::string original = TTempDir::Read(fmttest::DataFile("dxf/other_program_1252_bin.dxf"));
  ASSERT_GT(original.size(), 25u);
  ASSERT_EQ(original.substr(0, 18), "AutoCAD Binary DXF");
  const TCut before = CutBinary(original);
  ASSERT_EQ(before.Entities.size(), 14u);
  struct TBinaryCase {
    TDoor Door;
    TEdit Edit;
    int Page; // 0: the drawing's
  };
  std::vector<TBinaryCase> cases;
  for (const TDoor door : {TDoor::Layer, TDoor::Factory, TDoor::Viewer, TDoor::Import}) {
    for (const TEdit edit :
         {TEdit::None, TEdit::Value, TEdit::Vertex, TEdit::VertexOut, TEdit::Delete, TEdit::Add})
      cases.push_back({door, edit, 0});
    cases.push_back({door, TEdit::Value, CP_UTF8});
  }
  // the drawings saved through the factory, for ezdxf
  TTempDir oracleDir("dxf-binary-ezdxf");
  std::vector<std::string> forEzdxf = {oracleDir.Write("before.dxf", original)};
  std::vector<int> ezdxfDelta = {0};
  int failedCases = 0;
  for (const TBinaryCase& c : cases) {
    SCOPED_TRACE(std::string(DoorName(c.Door)) + ", edit " + IntToStr(int(c.Edit)) + ", page " +
                 IntToStr(c.Page));
    const int partsBefore = FailedParts();
    [&] {
      TTempDir dir("dxf-binary");
      const std::string path = dir.Write("drawing.dxf", original);
      TOpened opened = OpenAt(c.Door, path);
      ASSERT_NE(opened.Layer, nullptr);
      const auto oursBefore = OurShapes(*opened.Layer);
      ASSERT_NE(oursBefore.find("3B2"), oursBefore.end());
      EXPECT_NE(oursBefore.find("3B2")->second.find("Nördliche Pforte Šž"), std::string::npos);
      const int fresh = Apply(*opened.Layer, c.Edit, FENCE);
      ASSERT_GE(fresh, 0);
      if (c.Page != 0) opened.Layer->SetCodePage(c.Page);
      opened.Save();
      const std::string saved = TTempDir::Read(path);
      ASSERT_EQ(saved.substr(0, 25), original.substr(0, 25)) << "a binary drawing still";
      const std::string want = c.Page == 0 ? original : BinaryInPage(original, c.Page);
      const TCut after = CutBinary(saved), expected = CutBinary(want);
      if (c.Page != 0) {
        // the header names the page (and the version UTF-8 needs), else as it was
        std::string head = expected.Head;
        auto set = [&head](const std::string& from, const std::string& to) {
          const auto at = head.find(from);
          if (at != std::string::npos) head.replace(at, from.size(), to);
        };
        set(std::string("\3\0ANSI_1252\0", 12), std::string("\3\0ANSI_65001\0", 13));
        set(std::string("\1\0AC1018\0", 9), std::string("\1\0AC1021\0", 9));
        EXPECT_TRUE(after.Head == head) << "everything before the entities, in the page";
      } else if (c.Edit == TEdit::VertexOut) {
        EXPECT_TRUE(after.Head != expected.Head) << "the header's extent grows";
        EXPECT_EQ(after.Head.size(), expected.Head.size());
      } else {
        EXPECT_TRUE(after.Head == expected.Head) << "everything before the entities";
      }
      EXPECT_TRUE(after.Tail == expected.Tail) << "everything after the entities";
      const std::vector<std::string> wanted =
          WantedEntities(expected.Entities, c.Edit, BinaryHandleOf, true);
      ASSERT_EQ(after.Entities.size(), wanted.size());
      int anew = 0;
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i].empty()) {
          EXPECT_TRUE(BinaryHandleOf(after.Entities[i]).empty()) << "entity " << i << " anew";
          ++anew;
        } else {
          EXPECT_TRUE(after.Entities[i] == wanted[i])
              << "entity " << i << " (" << BinaryHandleOf(wanted[i]) << ")";
        }
      }
      EXPECT_EQ(anew, fresh);
      // read back here, the shape moved beyond the extent among them; saved
      // again unchanged
      std::unique_ptr<TGIS_LayerAbstract> back = GisCreateLayer("back", path);
      auto* backLayer = dynamic_cast<TGIS_LayerVector*>(back.get());
      ASSERT_NE(backLayer, nullptr);
      backLayer->Open();
      const auto oursAfter = OurShapes(*backLayer);
      EXPECT_EQ(Diff(Without(oursBefore, {FENCE}), Without(oursAfter, {FENCE, ""})), "");
      const int delta = c.Edit == TEdit::Delete ? -1 : c.Edit == TEdit::Add ? 1 : 0;
      EXPECT_EQ(int(oursAfter.size()), int(oursBefore.size()) + delta);
      if (c.Edit == TEdit::Value) {
        const auto edited = oursAfter.find(FENCE);
        ASSERT_NE(edited, oursAfter.end());
        EXPECT_NE(edited->second.find("|DXF_COLOR=5"), std::string::npos) << edited->second;
      }
      backLayer->SaveData();
      EXPECT_TRUE(TTempDir::Read(path) == saved) << "a second save";
      if (c.Door == TDoor::Factory) {
        forEzdxf.push_back(oracleDir.Write(
            "edit" + IntToStr(int(c.Edit)) + "page" + IntToStr(c.Page) + ".dxf", saved));
        ezdxfDelta.push_back(delta);
      }
    }();
    if (FailedParts() > partsBefore) ++failedCases;
  }
  EXPECT_EQ(failedCases, 0) << "of " << cases.size() << " cases";

  // ezdxf (GDAL reads no binary drawing) reads every saved drawing whole: each
  // entity's handle, kind, layer and text as in the drawing before but the
  // edited one's; the drawing in UTF-8 gives the same text.
  const std::string probe = sktest::RunTool("/usr/bin/python3 -c \"import ezdxf; print(1)\"");
  if (!sktest::OracleAvailable(probe == "1\n", "ezdxf")) return;
  const std::string listing = std::string("/usr/bin/python3 -c \"import ezdxf,sys\n") +
                              "for p in sys.argv[1:]:\n"
                              "  d = ezdxf.readfile(p)\n"
                              "  print('file')\n"
                              "  for e in d.modelspace():\n"
                              "    t = e.dxf.get('text', '') if e.dxftype() in ('TEXT',) else ''\n"
                              "    print(e.dxf.handle, e.dxftype(), e.dxf.layer, t)\n\"";
  std::string args;
  for (const std::string& p : forEzdxf)
    args += " '" + p + "'";
  const auto files = fmttest::Split(sktest::RunTool(listing + args), '\n');
  std::vector<std::vector<std::string>> read;
  for (const std::string& line : files)
    if (line == "file")
      read.emplace_back();
    else if (!read.empty() && !line.empty())
      read.back().push_back(line);
  ASSERT_EQ(read.size(), forEzdxf.size());
  ASSERT_GE(read[0].size(), 14u);
  EXPECT_NE(std::find(read[0].begin(), read[0].end(), "3B2 TEXT Names Nördliche Pforte Šž"),
            read[0].end());
  for (std::size_t i = 1; i < read.size(); ++i) {
    SCOPED_TRACE(forEzdxf[i]);
    // every entity as before, the edited one too (its handle, kind and
    // layer), but where deleted (ezdxf gives an added one a handle of its own)
    std::multiset<std::string> now(read[i].begin(), read[i].end());
    for (const std::string& line : read[0]) {
      if (ezdxfDelta[i] < 0 && line.rfind(std::string(FENCE) + " ", 0) == 0) continue;
      const auto at = now.find(line);
      EXPECT_NE(at, now.end()) << line;
      if (at != now.end()) now.erase(at);
    }
    EXPECT_EQ(int(read[i].size()), int(read[0].size()) + ezdxfDelta[i]);
  }
}

// A drawing of one entity of each kind the layer reads alone, each with the
// groups another program writes beside the ones read: handles, owners,
// subclass markers, linetypes, line weights, a thickness, an extrusion,
// another application's extended data.
const char* KINDS_DRAWING =
    "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$DWGCODEPAGE\n  3\nANSI_1252\n"
    "  9\n$EXTMIN\n 10\n0.0\n 20\n0.0\n  9\n$EXTMAX\n 10\n100.0\n 20\n100.0\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLTYPE\n 70\n1\n  0\nLTYPE\n  2\nDASHED\n 70\n0\n"
    "  3\n__ __\n 72\n65\n 73\n0\n 40\n0.0\n  0\nENDTAB\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\nPOINT\n  5\nA1\n330\n1F\n100\nAcDbEntity\n  8\nWells\n  6\nDASHED\n 62\n3\n370\n25\n"
    "100\nAcDbPoint\n 10\n10.0\n 20\n20.0\n 30\n0.0\n1001\nOTHERAPP\n1000\nkeep me\n"
    "1001\nADE\n1002\n{\n1000\nNAME=Old well\n1002\n}\n"
    "  0\nLINE\n  5\nA2\n330\n1F\n100\nAcDbEntity\n  8\nPipes\n  6\nDASHED\n 62\n1\n370\n50\n"
    "100\nAcDbLine\n 39\n2.5\n 10\n1.0\n 20\n2.0\n 30\n0.0\n 11\n30.0\n 21\n40.0\n 31\n0.0\n"
    "210\n0.0\n220\n0.0\n230\n1.0\n1001\nOTHERAPP\n1000\npipe data\n"
    "  0\nLWPOLYLINE\n  5\nA3\n330\n1F\n100\nAcDbEntity\n  8\nFences\n  6\nDASHED\n 62\n4\n"
    "100\nAcDbPolyline\n 90\n3\n 70\n0\n 43\n0.0\n 10\n0.0\n 20\n50.0\n 10\n10.0\n 20\n52.0\n"
    " 10\n20.0\n 20\n54.0\n"
    "  0\nPOLYLINE\n  5\nA4\n330\n1F\n100\nAcDbEntity\n  8\nRoads\n 62\n2\n100\nAcDb2dPolyline\n"
    " 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n0\n"
    "  0\nVERTEX\n  5\nA5\n330\nA4\n100\nAcDbEntity\n  8\nRoads\n100\nAcDbVertex\n 10\n40.0\n"
    " 20\n40.0\n 30\n0.0\n"
    "  0\nVERTEX\n  5\nA6\n330\nA4\n100\nAcDbEntity\n  8\nRoads\n100\nAcDbVertex\n 10\n50.0\n"
    " 20\n45.0\n 30\n0.0\n"
    "  0\nVERTEX\n  5\nA7\n330\nA4\n100\nAcDbEntity\n  8\nRoads\n100\nAcDbVertex\n 10\n60.0\n"
    " 20\n40.0\n 30\n0.0\n"
    "  0\nSEQEND\n  5\nA8\n330\nA4\n100\nAcDbEntity\n  8\nRoads\n"
    "  0\nTEXT\n  5\nA9\n330\n1F\n100\nAcDbEntity\n  8\nNames\n 62\n5\n100\nAcDbText\n"
    " 10\n70.0\n 20\n70.0\n 30\n0.0\n 40\n2.5\n  1\nNorth gate\n 72\n1\n 11\n71.0\n 21\n70.0\n"
    " 31\n0.0\n100\nAcDbText\n 73\n0\n"
    "  0\nCIRCLE\n  5\nAA\n330\n1F\n100\nAcDbEntity\n  8\nTrees\n 62\n3\n100\nAcDbCircle\n"
    " 10\n80.0\n 20\n80.0\n 30\n0.0\n 40\n5.0\n"
    "  0\nMTEXT\n  5\nAB\n330\n1F\n100\nAcDbEntity\n  8\nNames\n 62\n1\n100\nAcDbMText\n"
    " 10\n60.0\n 20\n90.0\n 30\n0.0\n 40\n2.0\n 71\n1\n  1\nLong wall\n"
    "  0\nENDSEC\n  0\nEOF\n";

TEST(DxfKeptDrawing, AChangedEntityKeepsEveryGroupTheEditDidNotTouch) {
  const std::string original = KINDS_DRAWING;
  const TCut before = Cut(original);
  ASSERT_EQ(before.Entities.size(), 7u);
  enum class TChange { Colour, Layer, Attribute, Label, Moved, Added };
  struct TKindCase {
    const char* Handle;
    TChange Change;
    // the groups the save changes; none: the entity is written anew
    std::vector<TGroupEdit> Groups;
    // a vertex moved: which, and where to
    int Vertex = 0;
    TGIS_Point To{0, 0};
  };
  const std::vector<TGroupEdit> roadsLayer(5, TGroupEdit{8, "Roads", 0, 8, "Moved"});
  const std::vector<TKindCase> kinds = {
      {"A1", TChange::Colour, {{62, "3", 0, 62, "6"}}},
      {"A2", TChange::Colour, {{62, "1", 0, 62, "6"}}},
      {"A3", TChange::Colour, {{62, "4", 0, 62, "6"}}},
      {"A4", TChange::Colour, {{62, "2", 0, 62, "6"}}},
      {"A9", TChange::Colour, {{62, "5", 0, 62, "6"}}},
      {"AA", TChange::Colour, {{62, "3", 0, 62, "6"}}},
      {"A1", TChange::Layer, {{8, "Wells", 0, 8, "Moved"}}},
      {"A3", TChange::Layer, {{8, "Fences", 0, 8, "Moved"}}},
      {"A4", TChange::Layer, roadsLayer},
      {"AB", TChange::Layer, {{8, "Names", 0, 8, "Moved"}}},
      {"A1", TChange::Attribute, {{1000, "NAME=Old well", 0, 1000, "NAME=New well"}}},
      {"A2", TChange::Attribute, {}}, // no attribute of its own to hold it
      {"A9", TChange::Label, {{1, "North gate", 0, 1, "South gate"}}},
      {"AB", TChange::Label, {{1, "Long wall", 0, 1, "South gate"}}},
      {"A1", TChange::Moved, {{10, "", 10, 10, "12"}, {20, "", 20, 20, "22"}}, 0, {12, 22}},
      {"A2", TChange::Moved, {{11, "", 30, 11, "33"}, {21, "", 40, 21, "44"}}, 1, {33, 44}},
      {"A3", TChange::Moved, {{10, "", 10, 10, "11"}, {20, "", 52, 20, "53"}}, 1, {11, 53}},
      {"A4", TChange::Moved, {{10, "", 50, 10, "51"}, {20, "", 45, 20, "46"}}, 1, {51, 46}},
      // (a text's alignment point moves with it)
      {"A9",
       TChange::Moved,
       {{10, "", 70, 10, "75"}, {20, "", 70, 20, "72"}, {11, "", 71, 11, "76"},
        {21, "", 70, 21, "72"}},
       0,
       {75, 72}},
      {"AA", TChange::Moved, {}, 1, {90, 81}}, // a circle moved is no circle
      {"A3", TChange::Added, {{90, "3", 0, 90, "4"}, {20, "", 54, -1, " 10\n30\n 20\n55\n"}}},
      {"A2", TChange::Added, {}}, // a line of three vertices is no line
      {"A4", TChange::Added, {}},
  };
  auto change = [](TGIS_Shape& shape, const TKindCase& k) {
    switch (k.Change) {
    case TChange::Colour: shape.SetField("DXF_COLOR", 6); break;
    case TChange::Layer: shape.SetField("DXF_LAYER", "Moved"); break;
    case TChange::Attribute: shape.SetField("NAME", "New well"); break;
    case TChange::Label: shape.SetField("DXF_LABEL", "South gate"); break;
    case TChange::Moved:
      if (shape.ShapeType() == gisShapeTypePoint) {
        // (a point shape is moved by making it anew)
        const TGIS_Point3D p = shape.GetPoint3D(0, 0);
        shape.Reset();
        shape.AddPart();
        shape.AddPoint3D(TGIS_Point3D{k.To.X, k.To.Y, p.Z, 0});
      } else {
        shape.SetPoint(0, k.Vertex, k.To);
      }
      break;
    case TChange::Added: shape.AddPoint(TGIS_Point{30, 55}); break;
    }
  };
  // (the factory's saves, for GDAL and ezdxf: the file and the case)
  TTempDir oracleDir("dxf-kinds-oracles");
  std::vector<std::string> forOracles = {oracleDir.Write("before.dxf", original)};
  std::vector<const TKindCase*> oracleCases = {nullptr};
  int failedCases = 0, cases = 0;
  for (const TDoor door : {TDoor::Layer, TDoor::Factory, TDoor::Viewer, TDoor::Import})
    for (const TKindCase& k : kinds) {
      ++cases;
      SCOPED_TRACE(std::string(DoorName(door)) + ", " + k.Handle + ", change " +
                   IntToStr(int(k.Change)));
      const int partsBefore = FailedParts();
      [&] {
        TTempDir dir("dxf-kinds");
        const std::string path = dir.Write("kinds.dxf", original);
        TOpened opened = OpenAt(door, path);
        ASSERT_NE(opened.Layer, nullptr);
        TGIS_Shape* found = ByHandle(*opened.Layer, k.Handle);
        ASSERT_NE(found, nullptr);
        change(*found->MakeEditable(), k);
        const auto edited = OurShapes(*opened.Layer);
        opened.Save();
        const std::string saved = TTempDir::Read(path);
        const TCut after = Cut(saved);
        EXPECT_TRUE(after.Head == before.Head) << "everything before the entities";
        EXPECT_TRUE(after.Tail == before.Tail) << "everything after the entities";
        ASSERT_EQ(after.Entities.size(), before.Entities.size());
        for (std::size_t i = 0; i < before.Entities.size(); ++i) {
          const std::string& e = before.Entities[i];
          if (HandleOf(e) != k.Handle) {
            EXPECT_TRUE(after.Entities[i] == e) << "entity " << HandleOf(e);
          } else if (k.Groups.empty()) {
            EXPECT_EQ(HandleOf(after.Entities[i]), "") << "written anew:\n" << after.Entities[i];
          } else {
            EXPECT_EQ(after.Entities[i], WithGroups(e, k.Groups, false));
          }
        }
        // read back here: the shapes as the layer held them
        std::unique_ptr<TGIS_LayerAbstract> back = GisCreateLayer("back", path);
        auto* backLayer = dynamic_cast<TGIS_LayerVector*>(back.get());
        ASSERT_NE(backLayer, nullptr);
        backLayer->Open();
        const auto read = OurShapes(*backLayer);
        if (!k.Groups.empty()) {
          EXPECT_EQ(Diff(edited, read), "");
        } else {
          EXPECT_EQ(Diff(Without(edited, {k.Handle}), Without(read, {k.Handle, ""})), "");
        }
        // a save of the drawing read back writes it as it is
        backLayer->SaveData();
        EXPECT_TRUE(TTempDir::Read(path) == saved) << "a second save";
        if (door == TDoor::Factory) {
          forOracles.push_back(oracleDir.Write(
              std::string(k.Handle) + "-" + IntToStr(int(k.Change)) + ".dxf", saved));
          oracleCases.push_back(&k);
        }
      }();
      if (FailedParts() > partsBefore) ++failedCases;
    }
  EXPECT_EQ(failedCases, 0) << "of " << cases << " cases";

  // ezdxf reads each changed entity kept with its handle, kind, linetype,
  // and its layer and colour as typed; every other entity as before.
  const std::string probe = sktest::RunTool("/usr/bin/python3 -c \"import ezdxf; print(1)\"");
  if (sktest::OracleAvailable(probe == "1\n", "ezdxf")) {
    std::string command = std::string("/usr/bin/python3 -c \"import ezdxf,sys\n") +
                          "for p in sys.argv[1:]:\n"
                          "  print('file')\n"
                          "  for e in ezdxf.readfile(p).modelspace():\n"
                          "    print(e.dxf.handle, e.dxftype(), e.dxf.layer, e.dxf.color,"
                          " e.dxf.linetype)\n\"";
    for (const std::string& p : forOracles)
      command += " '" + p + "'";
    std::vector<std::vector<std::string>> read;
    for (const std::string& line : fmttest::Split(sktest::RunTool(command), '\n'))
      if (line == "file")
        read.emplace_back();
      else if (!read.empty() && !line.empty())
        read.back().push_back(line);
    ASSERT_EQ(read.size(), forOracles.size());
    ASSERT_EQ(read[0].size(), 7u);
    EXPECT_NE(std::find(read[0].begin(), read[0].end(), "A2 LINE Pipes 1 DASHED"), read[0].end());
    for (std::size_t i = 1; i < read.size(); ++i) {
      const TKindCase& k = *oracleCases[i];
      if (k.Groups.empty()) continue;
      SCOPED_TRACE(forOracles[i]);
      std::vector<std::string> wanted;
      for (std::string line : read[0]) {
        if (line.rfind(std::string(k.Handle) + " ", 0) == 0) {
          auto cells = fmttest::Split(line, ' ');
          if (k.Change == TChange::Layer) cells[2] = "Moved";
          if (k.Change == TChange::Colour) cells[3] = "6";
          line = cells[0];
          for (std::size_t c = 1; c < cells.size(); ++c)
            line += " " + cells[c];
        }
        wanted.push_back(line);
      }
      EXPECT_EQ(read[i], wanted);
    }
  }

  // GDAL reads every entity but the changed one as before, and the changed
  // one by its handle, with its linetype.
  if (!fmttest::HaveGdal()) GTEST_SKIP() << "GDAL's Python bindings are not installed";
  const auto gdal = GdalShapes(forOracles);
  ASSERT_EQ(gdal.size(), forOracles.size());
  ASSERT_EQ(gdal[0].size(), 7u);
  for (std::size_t i = 1; i < gdal.size(); ++i) {
    const TKindCase& k = *oracleCases[i];
    if (k.Groups.empty()) continue;
    SCOPED_TRACE(forOracles[i]);
    EXPECT_EQ(Diff(Without(gdal[0], {k.Handle}), Without(gdal[i], {k.Handle})), "");
    ASSERT_EQ(gdal[i].count(k.Handle), 1u);
    const std::string& was = gdal[0].find(k.Handle)->second;
    const std::string& now = gdal[i].find(k.Handle)->second;
    EXPECT_EQ(was.find("DASHED") != std::string::npos, now.find("DASHED") != std::string::npos)
        << now;
    // the value typed, as GDAL reads it
    const std::string typed =
        k.Change == TChange::Layer    ? "Moved"
        : k.Change == TChange::Colour ? "#ff00ff"
        : k.Change == TChange::Label  ? "South gate"
        : k.Change == TChange::Moved  ? IntToStr(int(k.To.X)) + " " + IntToStr(int(k.To.Y))
        : k.Change == TChange::Added  ? "30 55"
                                      : "";
    EXPECT_NE(now.find(typed), std::string::npos) << now;
  }
}

// A drawing without a header saved over itself in another page: a header
// naming the page (and the version UTF-8 needs) goes at its start; the
// tables and every entity the save did not change are kept, in the page.
TEST(DxfKeptDrawing, ADrawingWithoutAHeaderSavedInAnotherPageIsKept) {
  std::string ascii = KINDS_DRAWING;
  const std::string header = ascii.substr(0, ascii.find("  0\nSECTION\n  2\nTABLES\n"));
  ascii.erase(0, header.size());
  // (a text the page must take)
  ascii.replace(ascii.find("North gate"), 10, "N\xF6rdliche Pforte");
  int failedCases = 0, cases = 0;
  for (const TDoor door : {TDoor::Layer, TDoor::Factory, TDoor::Viewer, TDoor::Import})
    for (const int page : {CP_UTF8, 1250}) {
      ++cases;
      SCOPED_TRACE(std::string(DoorName(door)) + ", page " + IntToStr(page));
      const int partsBefore = FailedParts();
      [&] {
        TTempDir dir("dxf-no-header");
        const std::string path = dir.Write("bare.dxf", ascii);
        // read in 1252 (the drawing names no page): the layer's page set
        // before the open, or the viewer's
        GisFormatsRegisterLayers();
        TOpened opened;
        opened.Door = door;
        if (door == TDoor::Viewer) {
          opened.Viewer = std::make_unique<TGIS_Viewer>(nullptr);
          opened.Viewer->SetViewerCodePage(1252);
          opened.Layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
          ASSERT_NE(opened.Layer, nullptr);
          opened.Viewer->Add(opened.Layer);
        } else {
          opened.Own = door == TDoor::Factory ? GisCreateLayer("bare", path)
                                              : std::make_unique<TGIS_LayerDXF>();
          opened.Layer = dynamic_cast<TGIS_LayerVector*>(opened.Own.get());
          ASSERT_NE(opened.Layer, nullptr);
          opened.Layer->SetPath(path);
          opened.Layer->SetCodePage(1252);
          opened.Layer->Open();
        }
        ASSERT_EQ(opened.Layer->GetCodePage(), 1252);
        const auto readBefore = OurShapes(*opened.Layer);
        TGIS_Shape* well = ByHandle(*opened.Layer, "A1");
        ASSERT_NE(well, nullptr);
        well->MakeEditable()->SetField("DXF_COLOR", 6);
        opened.Layer->SetCodePage(page);
        opened.Save();
        const std::string saved = TTempDir::Read(path);
        // the header, then the drawing as it was in the page, the point's
        // colour changed
        std::string expected = "  0\nSECTION\n  2\nHEADER\n  9\n$DWGCODEPAGE\n  3\nANSI_" +
                               IntToStr(page) + "\n" +
                               (page == CP_UTF8 ? "  9\n$ACADVER\n  1\nAC1021\n" : "") +
                               "  0\nENDSEC\n" + GisConvertCodePage(ascii, 1252, page);
        expected.replace(expected.find(" 62\n3\n"), 6, " 62\n6\n");
        EXPECT_EQ(saved, expected);
        // read back in the page named: the same shapes
        std::unique_ptr<TGIS_LayerAbstract> back = GisCreateLayer("back", path);
        auto* backLayer = dynamic_cast<TGIS_LayerVector*>(back.get());
        ASSERT_NE(backLayer, nullptr);
        backLayer->Open();
        EXPECT_EQ(backLayer->GetCodePage(), page);
        EXPECT_EQ(Diff(Without(readBefore, {"A1"}), Without(OurShapes(*backLayer), {"A1"})), "");
        backLayer->SaveData();
        EXPECT_TRUE(TTempDir::Read(path) == saved) << "a second save";
      }();
      if (FailedParts() > partsBefore) ++failedCases;
    }
  EXPECT_EQ(failedCases, 0) << "of " << cases << " cases";
}

// A page only the viewer gives every layer tells how to read a drawing
// that names none, never what its bytes are: a save of a drawing read under
// the viewer's page leaves its text and header as they were (no
// $DWGCODEPAGE written, no text written anew in the viewer's page).
TEST(DxfKeptDrawing, TheViewersPageIsNotWrittenIntoADrawingThatNamesNone) {
  std::string ascii = KINDS_DRAWING;
  const std::string header = ascii.substr(0, ascii.find("  0\nSECTION\n  2\nTABLES\n"));
  ascii.erase(0, header.size());
  ascii.replace(ascii.find("North gate"), 10, "N\xF6rdliche Pforte");
  for (const int page : {CP_UTF8, 1250}) {
    SCOPED_TRACE("viewer page " + IntToStr(page));
    TTempDir dir("dxf-viewer-page");
    const std::string path = dir.Write("bare.dxf", ascii);
    GisFormatsRegisterLayers();
    TGIS_Viewer viewer(nullptr);
    viewer.SetViewerCodePage(page);
    auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", path).release());
    ASSERT_NE(layer, nullptr);
    viewer.Add(layer);
    ASSERT_EQ(layer->GetCodePage(), page);
    TGIS_Shape* well = ByHandle(*layer, "A1");
    ASSERT_NE(well, nullptr);
    well->MakeEditable()->SetField("DXF_COLOR", 6);
    EXPECT_EQ(fmttest::ErrorText([&] { layer->SaveData(); }), "");
    std::string expected = ascii;
    expected.replace(expected.find(" 62\n3\n"), 6, " 62\n6\n");
    EXPECT_TRUE(TTempDir::Read(path) == expected) << TTempDir::Read(path).substr(0, 300);
  }
}

/// The lines ezdxf prints for each file: "file", then `body`'s lines for
/// each entity `e` of the model space ("" where ezdxf is missing).
std::vector<std::vector<std::string>> EzdxfLines(const std::vector<std::string>& paths,
                                                 const std::string& body) {
  const std::string script = std::string("/usr/bin/python3 -c \"import ezdxf,sys\n") +
                             "for p in sys.argv[1:]:\n"
                             "  d = ezdxf.readfile(p)\n"
                             "  print('file')\n"
                             "  for e in d.modelspace():\n" +
                             body + "\"";
  std::string args;
  for (const std::string& p : paths)
    args += " '" + p + "'";
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : fmttest::Split(sktest::RunTool(script + args), '\n'))
    if (line == "file")
      out.emplace_back();
    else if (!out.empty() && !line.empty())
      out.back().push_back(line);
  return out;
}

bool HaveEzdxf() {
  static const bool have =
      sktest::RunTool("/usr/bin/python3 -c \"import ezdxf; print(1)\"") == "1\n";
  return have;
}

/// Each entity ezdxf reads: handle, kind, layer, colour where the entity
/// names one ('-': its layer's), text.
const char* EZDXF_ENTITY =
    "    c = e.dxf.color if e.dxf.hasattr('color') else '-'\n"
    "    t = e.dxf.get('text', '') if e.dxftype() in ('TEXT', 'MTEXT') else ''\n"
    "    print(e.dxf.handle, e.dxftype(), e.dxf.layer, c, t)\n";

/// other_program.dxf with extended data of this program on the point 20000
/// (two attributes).
std::string DrawingWithAttributes() {
  std::string d = TTempDir::Read(fmttest::DataFile("dxf/other_program.dxf"));
  const std::string point = "  5\n20000\n100\nAcDbEntity\n  8\nWells\n100\nAcDbPoint\n 10\n10\n"
                            " 20\n20\n 30\n5\n";
  const auto at = d.find(point);
  if (at == std::string::npos) return "";
  d.insert(at + point.size(),
           "1001\nADE\n1002\n{\n1000\nOWNER=Town\n1000\nNOTE=old\n1002\n}\n");
  return d;
}

TEST(DxfKeptDrawing, ALayersStyleAndFieldListNeverCostTheDrawing) {
  // Whatever draws the layer (a configuration's style read at Add,
  // UseFileParams=NO, a style set since the open) and a field renamed or
  // deleted: a save after one value typed keeps every entity it did not
  // change, the header, tables, blocks and objects byte for byte; a field
  // renamed or deleted changes the extended data holding it, nothing else.
  const std::string original = DrawingWithAttributes();
  ASSERT_FALSE(original.empty());
  const TCut before = Cut(original);
  ASSERT_EQ(before.Entities.size(), 14u);
  enum class TSetting { Configuration, NoFileParams, StyleSet, Renamed, Deleted };
  const struct {
    TSetting Setting;
    const char* Name;
  } settings[] = {{TSetting::Configuration, "Line.Color and Line.Width of a configuration"},
                  {TSetting::NoFileParams, "UseFileParams=NO"},
                  {TSetting::StyleSet, "the layer's style set after the open"},
                  {TSetting::Renamed, "a field renamed"},
                  {TSetting::Deleted, "a field deleted"}};
  TTempDir oracleDir("dxf-settings-oracle");
  std::vector<std::string> saves = {oracleDir.Write("before.dxf", original)};
  int failedCases = 0;
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.Name);
    const int partsBefore = FailedParts();
    [&] {
      TTempDir dir("dxf-settings");
      const std::string path = dir.Write("drawing.dxf", original);
      if (setting.Setting == TSetting::Configuration)
        dir.Write("drawing.dxf.ini", "[Vornakel Layer]\nLine.Color=RED\nLine.Width=4\n");
      if (setting.Setting == TSetting::NoFileParams)
        dir.Write("drawing.dxf.ini", "[Vornakel Layer]\nUseFileParams=NO\n");
      TOpened opened = OpenAt(TDoor::Viewer, path);
      ASSERT_NE(opened.Layer, nullptr);
      TGIS_LayerVector& layer = *opened.Layer;
      const auto oursBefore = OurShapes(layer);
      if (setting.Setting == TSetting::StyleSet)
        layer.GetParamsSection().GetArea().SetColor(GisColorRGB(0, 128, 0));
      if (setting.Setting == TSetting::Renamed) layer.ChangeField("OWNER", "KEEPER", 1, 0);
      if (setting.Setting == TSetting::Deleted) layer.DeleteField("NOTE");
      ASSERT_EQ(Apply(layer, TEdit::Value, FENCE), 0);
      // (the viewer draws the layer, as a user's map does)
      layer.MoveFirst(GisWholeWorldExtent());
      layer.SaveData();
      const std::string saved = TTempDir::Read(path);
      const TCut after = Cut(saved);
      EXPECT_TRUE(after.Head == before.Head) << "everything before the entities";
      EXPECT_TRUE(after.Tail == before.Tail) << "everything after the entities";
      std::vector<std::string> wanted = WantedEntities(before.Entities, TEdit::Value, HandleOf);
      for (std::string& e : wanted)
        if (HandleOf(e) == "20000" && setting.Setting == TSetting::Renamed)
          e.replace(e.find("OWNER=Town"), 10, "KEEPER=Town");
        else if (HandleOf(e) == "20000" && setting.Setting == TSetting::Deleted)
          e.erase(e.find("1000\nNOTE=old\n"), 14);
      ASSERT_EQ(after.Entities.size(), wanted.size());
      for (std::size_t i = 0; i < wanted.size(); ++i)
        EXPECT_TRUE(after.Entities[i] == wanted[i])
            << "entity " << i << " (" << HandleOf(wanted[i]) << ")\n"
            << after.Entities[i].substr(0, 300);
      saves.push_back(oracleDir.Write("setting" + IntToStr(int(setting.Setting)) + ".dxf", saved));
      // read back here: every shape as before but the fence's colour and
      // the attributes renamed or deleted
      DeleteFile(path + ".ini");
      std::unique_ptr<TGIS_LayerAbstract> back = GisCreateLayer("back", path);
      auto* backLayer = dynamic_cast<TGIS_LayerVector*>(back.get());
      ASSERT_NE(backLayer, nullptr);
      backLayer->Open();
      TGIS_Shape* well = ByHandle(*backLayer, "20000");
      ASSERT_NE(well, nullptr);
      if (setting.Setting == TSetting::Renamed) {
        EXPECT_EQ(backLayer->FindField("OWNER"), -1);
        EXPECT_EQ(VarToStr(well->GetField("KEEPER")), "Town");
      } else if (setting.Setting == TSetting::Deleted) {
        EXPECT_EQ(backLayer->FindField("NOTE"), -1);
        EXPECT_EQ(VarToStr(well->GetField("OWNER")), "Town");
      } else {
        EXPECT_EQ(Diff(Without(oursBefore, {FENCE}), Without(OurShapes(*backLayer), {FENCE})), "");
      }
      TGIS_Shape* fence = ByHandle(*backLayer, FENCE);
      ASSERT_NE(fence, nullptr);
      EXPECT_EQ(VarToStr(fence->GetField("DXF_COLOR")), "5");
      EXPECT_EQ(backLayer->ShapeCount(), int(oursBefore.size()));
    }();
    if (FailedParts() > partsBefore) ++failedCases;
  }
  EXPECT_EQ(failedCases, 0) << "of " << std::size(settings) << " settings";

  // ezdxf and OGR read every entity of every save as in the drawing before,
  // but the fence's colour.
  if (sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) {
    const auto read = EzdxfLines(saves, EZDXF_ENTITY);
    ASSERT_EQ(read.size(), saves.size());
    ASSERT_GE(read[0].size(), 14u);
    for (std::size_t i = 1; i < read.size(); ++i) {
      SCOPED_TRACE(saves[i]);
      std::vector<std::string> want = read[0];
      for (std::string& line : want)
        if (line.rfind(std::string(FENCE) + " ", 0) == 0)
          line = std::string(FENCE) + " LWPOLYLINE Fences 5 ";
      EXPECT_EQ(read[i], want);
    }
  }
  if (fmttest::HaveGdal()) {
    const auto gdal = GdalShapes(saves);
    ASSERT_EQ(gdal.size(), saves.size());
    for (std::size_t i = 1; i < gdal.size(); ++i)
      EXPECT_EQ(Diff(Without(gdal[0], {FENCE}), Without(gdal[i], {FENCE})), "") << saves[i];
  }
}

/// The header variable naming the page of other_program.dxf.
const char* const kPageVariable = "  9\n$DWGCODEPAGE\n  3\nANSI_1252\n";

/// A drawing without the header variable naming its page (a drawing naming
/// none, which other programs read as 1252).
std::string WithoutPageName(std::string drawing) {
  const std::string variable = kPageVariable;
  const std::size_t at = drawing.find(variable);
  if (at != std::string::npos) drawing.erase(at, variable.size());
  return drawing;
}

TEST(DxfKeptDrawing, TextTypedGoesInThePageTheHeaderNames) {
  // A drawing before AC1021 whose text is all ASCII, under ANSI_1252 or
  // naming no page (which other programs read as 1252): a label and a
  // layer name typed with letters beyond ASCII are written in 1252, and
  // read so here, by ezdxf and by OGR; a character 1252 lacks fails the
  // save, naming the entity and the text, the file as it was. So is a
  // drawing naming no page whose letters are 1252's.
  const std::string named = TTempDir::Read(fmttest::DataFile("dxf/other_program.dxf"));
  const std::string unnamed = WithoutPageName(named);
  ASSERT_NE(unnamed, named);
  // The same drawings with UTF-8 letters (a program that wrote UTF-8
  // whatever its header says): every untouched text reads after the save
  // as before, here and in ezdxf, so what is typed goes in UTF-8.
  auto withText = [](std::string drawing, const std::string& text) {
    drawing.replace(drawing.find("North gate"), 10, text);
    return drawing;
  };
  const struct {
    const char* Name;
    std::string Drawing;
    bool Utf8; // the typed text goes in UTF-8, else in 1252
  } cases[] = {
      {"ASCII text under ANSI_1252", named, false},
      {"UTF-8 text under ANSI_1252", withText(named, "N\xC3\xB6rdliche Pforte"), true},
      {"ASCII text, no page named", unnamed, false},
      {"1252 text, no page named", withText(unnamed, "N\xF6rdliche Pforte"), false},
      {"UTF-8 text, no page named", withText(unnamed, "N\xC3\xB6rdliche Pforte"), true},
  };
  // (a drawing naming no page is read in the system's page; this one names
  // none either)
  const int systemPage = GetACP();
  SetACP(CP_UTF8);
  struct TRestore {
    int Page;
    ~TRestore() { SetACP(Page); }
  } restore{systemPage};
  const std::string typedLabel = "Stra\xC3\x9F" "e 7 \xC2\xB0"; // "Straße 7 °"
  const std::string typedLayer = "Gr\xC3\xBCn";                 // "Grün"
  TTempDir dir("dxf-typed-page");
  std::vector<std::string> paths; // each case's drawing before and after
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string& original = c.Drawing;
    const std::string path = dir.Write(IntToStr(int(i)) + ".dxf", original);
    paths.push_back(dir.Write(IntToStr(int(i)) + "-before.dxf", original));
    paths.push_back(path);
    std::multimap<std::string, std::string> oursBefore;
    {
      TOpened opened = OpenAt(TDoor::Factory, path);
      ASSERT_NE(opened.Layer, nullptr);
      if (original.find(kPageVariable) != std::string::npos)
        ASSERT_EQ(opened.Layer->GetCodePage(), 1252);
      oursBefore = OurShapes(*opened.Layer);
      // a character 1252 lacks: the save fails naming the entity and the text
      ByHandle(*opened.Layer, "3B2")->MakeEditable()->SetField("DXF_LABEL", "\xD0\x94om");
      if (!c.Utf8) {
        std::string message;
        try {
          opened.Save();
        } catch (const Exception& e) {
          message = e.Message();
        }
        EXPECT_NE(message.find("Entity TEXT 3B2"), std::string::npos) << message;
        EXPECT_NE(message.find("\xD0\x94om"), std::string::npos) << message;
        EXPECT_TRUE(TTempDir::Read(path) == original) << "the file as it was";
      }
      ByHandle(*opened.Layer, "3B2")->MakeEditable()->SetField("DXF_LABEL", typedLabel);
      ByHandle(*opened.Layer, FENCE)->MakeEditable()->SetField("DXF_LAYER", typedLayer);
      opened.Save();
    }
    const std::string saved = TTempDir::Read(path);
    const std::string label = c.Utf8 ? typedLabel : GisConvertCodePage(typedLabel, CP_UTF8, 1252);
    const std::string layer = c.Utf8 ? typedLayer : GisConvertCodePage(typedLayer, CP_UTF8, 1252);
    EXPECT_NE(saved.find("  1\n" + label + "\n"), std::string::npos) << "the label's bytes";
    EXPECT_NE(saved.find("  8\n" + layer + "\n"), std::string::npos) << "the layer's bytes";
    // every entity but the two edited byte for byte
    const TCut was = Cut(original), now = Cut(saved);
    EXPECT_TRUE(now.Head == was.Head);
    EXPECT_TRUE(now.Tail == was.Tail);
    ASSERT_EQ(now.Entities.size(), was.Entities.size());
    for (std::size_t e = 0; e < was.Entities.size(); ++e) {
      if (HandleOf(was.Entities[e]) != "3B2" && HandleOf(was.Entities[e]) != FENCE) {
        EXPECT_TRUE(now.Entities[e] == was.Entities[e]) << "entity " << e;
      }
    }
    // read back here: the typed values as typed, every other as before
    std::unique_ptr<TGIS_LayerAbstract> back = GisCreateLayer("back", path);
    auto* backLayer = dynamic_cast<TGIS_LayerVector*>(back.get());
    ASSERT_NE(backLayer, nullptr);
    backLayer->Open();
    EXPECT_EQ(VarToStr(ByHandle(*backLayer, "3B2")->GetField("DXF_LABEL")), typedLabel);
    EXPECT_EQ(VarToStr(ByHandle(*backLayer, FENCE)->GetField("DXF_LAYER")), typedLayer);
    EXPECT_EQ(Diff(Without(oursBefore, {"3B2", FENCE}),
                   Without(OurShapes(*backLayer), {"3B2", FENCE})),
              "");
  }
  // ezdxf: every untouched entity as before the save; the typed text as
  // typed where the drawing's text is in the page its header names (or
  // 1252, where it names none).
  if (sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) {
    const auto read = EzdxfLines(paths, EZDXF_ENTITY);
    ASSERT_EQ(read.size(), paths.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::string(cases[i].Name) + ": " + paths[2 * i + 1]);
      const auto& before = read[2 * i];
      const auto& after = read[2 * i + 1];
      auto untouched = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& l : lines)
          if (l.rfind("3B2 ", 0) != 0 && l.rfind(std::string(FENCE) + " ", 0) != 0)
            out.push_back(l);
        return out;
      };
      ASSERT_GE(before.size(), 14u);
      EXPECT_EQ(untouched(after), untouched(before));
      if (cases[i].Utf8) continue;
      EXPECT_NE(std::find(after.begin(), after.end(), "3B2 TEXT Names - " + typedLabel),
                after.end());
      EXPECT_NE(std::find(after.begin(), after.end(),
                          std::string(FENCE) + " LWPOLYLINE " + typedLayer + " - "),
                after.end());
    }
  }
  if (fmttest::HaveGdal()) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (cases[i].Utf8) continue;
      SCOPED_TRACE(cases[i].Name);
      const auto gdal = GdalShapes({paths[2 * i + 1]});
      ASSERT_EQ(gdal.size(), 1u);
      ASSERT_NE(gdal[0].find("3B2"), gdal[0].end());
      EXPECT_NE(gdal[0].find("3B2")->second.find(typedLabel), std::string::npos)
          << gdal[0].find("3B2")->second;
    }
  }
}

TEST(DxfKeptDrawing, TextOfAOneBytePageThatFormsUtf8ReadsBackAsWritten) {
  // A drawing before AC1021 under ANSI_1252 whose bytes are all UTF-8 reads
  // as UTF-8 where the letters it gives are 1252's or of another script
  // than Latin (a program that wrote UTF-8 whatever its header says), else
  // in 1252. A save whose drawing would read otherwise than it was written
  // fails, naming the entity and the text, the file as it was: 1252 text
  // whose bytes form such UTF-8 by chance ("Ã¼" is the bytes of "ü"). 1252
  // text whose bytes form UTF-8 of Latin letters 1252 lacks ("É" and a
  // no-break space are "ɠ") reads back as written, here and in ezdxf, saved
  // or exported; Cyrillic typed into a drawing of UTF-8 reads as typed, and
  // a drawing of UTF-8 with letters of a Central European page reads as
  // UTF-8, but a letter no page holds typed into one would make it 1252.
  const std::string named = TTempDir::Read(fmttest::DataFile("dxf/other_program.dxf"));
  const std::string unnamed = WithoutPageName(named);
  ASSERT_NE(unnamed, named);
  std::string utf8 = named; // the label of 3B2 in UTF-8
  const std::string utf8Label = "N\xC3\xB6rdliche Pforte \xE2\x82\xAC";
  utf8.replace(utf8.find("North gate"), 10, utf8Label);
  std::string polish = named; // UTF-8 of letters of another Latin page
  const std::string polishLabel = "\xC5\xBAr\xC3\xB3" "d\xC5\x82o brama"; // "źródło brama"
  polish.replace(polish.find("North gate"), 10, polishLabel);
  const int systemPage = GetACP();
  SetACP(CP_UTF8);
  struct TRestore {
    int Page;
    ~TRestore() { SetACP(Page); }
  } restore{systemPage};
  const std::string chance = "\xC3\x83\xC2\xBC" "ber";   // "Ã¼ber": C3 BC in 1252
  const std::string closed = "FERM\xC3\x89\xC2\xA0!";     // "FERMÉ\u00a0!": C9 A0 in 1252
  const std::string street = "Stra\xC3\x9F" "e";          // "Straße"
  const std::string house = "\xD0\x94\xD0\xBE\xD0\xBC";   // "Дом"
  const struct {
    const char* Name;
    std::string Drawing; // "": a drawing written anew, in 1252, of the typed label
    std::string Typed;   // the fence's layer (a label where written anew)
    bool Refused;
    std::string Label;   // 3B2's label as read, before the save and after
    bool Ezdxf;          // ezdxf reads the text as we do (the drawing's page is 1252)
  } cases[] = {
      {"bytes of UTF-8 typed into ASCII text under ANSI_1252", named, chance, true, "North gate",
       true},
      {"bytes of UTF-8 typed into ASCII text, no page named", unnamed, chance, true,
       "North gate", true},
      {"1252 letters typed into ASCII text under ANSI_1252", named, street, false, "North gate",
       true},
      {"bytes of UTF-8 of no 1252 letters, typed", named, closed, false, "North gate", true},
      {"1252 letters typed into UTF-8 text under ANSI_1252", utf8, street, false, utf8Label,
       false},
      {"1252 letters typed into UTF-8 text of another Latin page", polish, street, false,
       polishLabel, false},
      {"letters of another script typed into UTF-8 text under ANSI_1252", utf8, house, false,
       utf8Label, false},
      {"a letter no page holds typed into UTF-8 text under ANSI_1252", utf8, "\xC9\xA0", true,
       utf8Label, false},
      {"written anew: bytes of UTF-8 of no 1252 letters", "", closed, false, "", true},
      {"written anew: bytes of UTF-8 of 1252 letters", "", chance, true, "", true},
  };
  TTempDir dir("dxf-chance-utf8");
  std::vector<std::string> saved;   // the drawings saved, for ezdxf
  // what each holds as typed, as ezdxf prints it: the entity, the text last
  std::vector<std::pair<std::string, std::string>> typed;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string path = dir / (IntToStr(int(i)) + ".dxf");
    std::string message;
    if (c.Drawing.empty()) {
      TGIS_LayerVector source;
      source.Open();
      source.SetName("Plans");
      source.AddField("DXF_LABEL", gisFieldTypeString, 40, 0);
      TGIS_Shape* p = source.CreateShape(gisShapeTypePoint);
      p->Lock(2);
      p->AddPoint({1, 2});
      p->Unlock();
      p->SetField("DXF_LABEL", c.Typed);
      GisFormatsRegisterLayers();
      std::unique_ptr<TGIS_LayerAbstract> target = GisCreateLayer("export", path);
      auto* out = dynamic_cast<TGIS_LayerVector*>(target.get());
      ASSERT_NE(out, nullptr);
      out->SetCodePage(1252);
      message = fmttest::ErrorText([&] {
        out->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      });
      if (c.Refused) {
        EXPECT_NE(message.find("DXF_LABEL = \"" + c.Typed + "\""), std::string::npos) << message;
        EXPECT_FALSE(FileExists(path)) << "nothing written";
        continue;
      }
      ASSERT_EQ(message, "");
      const std::string bytes = TTempDir::Read(path);
      EXPECT_NE(bytes.find("ANSI_1252"), std::string::npos);
      EXPECT_NE(bytes.find(GisConvertCodePage(c.Typed, CP_UTF8, 1252)), std::string::npos);
      auto back = OpenAt(TDoor::Factory, path);
      ASSERT_NE(back.Layer, nullptr);
      ASSERT_EQ(back.Layer->ShapeCount(), 1);
      EXPECT_EQ(VarToStr(back.Layer->ShapeAt(0)->GetField("DXF_LABEL")), c.Typed);
      saved.push_back(path);
      typed.push_back({" TEXT Plans ", " " + c.Typed});
      continue;
    }
    dir.Write(ExtractFileName(path), c.Drawing);
    {
      TOpened opened = OpenAt(TDoor::Factory, path);
      ASSERT_NE(opened.Layer, nullptr);
      ASSERT_NE(ByHandle(*opened.Layer, "3B2"), nullptr);
      EXPECT_EQ(VarToStr(ByHandle(*opened.Layer, "3B2")->GetField("DXF_LABEL")), c.Label);
      ByHandle(*opened.Layer, FENCE)->MakeEditable()->SetField("DXF_LAYER", c.Typed);
      message = fmttest::ErrorText([&] { opened.Save(); });
    }
    if (c.Refused) {
      EXPECT_NE(message.find(std::string("Entity LWPOLYLINE ") + FENCE), std::string::npos)
          << message;
      EXPECT_NE(message.find("= \"" + c.Typed + "\""), std::string::npos) << message;
      EXPECT_TRUE(TTempDir::Read(path) == c.Drawing) << "the file as it was";
      continue;
    }
    ASSERT_EQ(message, "");
    TOpened back = OpenAt(TDoor::Factory, path);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(VarToStr(ByHandle(*back.Layer, FENCE)->GetField("DXF_LAYER")), c.Typed);
    EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "3B2")->GetField("DXF_LABEL")), c.Label);
    if (c.Ezdxf) {
      saved.push_back(path);
      typed.push_back({std::string(FENCE) + " LWPOLYLINE " + c.Typed + " ", " - "});
    }
  }
  // ezdxf reads the drawings in 1252 as we do: the typed text as typed
  if (!sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) return;
  const auto read = EzdxfLines(saved, EZDXF_ENTITY);
  ASSERT_EQ(read.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(saved[i]);
    const std::string& entity = typed[i].first;
    const std::string& last = typed[i].second;
    EXPECT_TRUE(std::any_of(read[i].begin(), read[i].end(), [&](const std::string& line) {
      return line.find(entity) != std::string::npos && line.size() >= last.size() &&
             line.compare(line.size() - last.size(), last.size(), last) == 0;
    })) << entity << "..." << last;
  }
}

TEST(DxfKeptDrawing, AValueHeldInAGroupAndInExtendedDataReadsAlikeHereAndInEzdxf) {
  // An entity written anew by a save carries its colour and layer in its
  // groups and in its extended data: both say the same (a shape of a
  // drawing layer without a colour of its own takes its layer's, as it did),
  // and a colour typed into it later changes both.
  const std::string original = TTempDir::Read(fmttest::DataFile("dxf/other_program.dxf"));
  TTempDir dir("dxf-two-places");
  const std::string path = dir.Write("drawing.dxf", original);
  {
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    TGIS_Shape* added = opened.Layer->CreateShape(gisShapeTypePoint);
    added->AddPart();
    added->AddPoint(TGIS_Point{5, 7});
    added->SetField("DXF_LAYER", "Added");
    added->SetField("DXF_COLOR", 2);
    TGIS_Shape* label = opened.Layer->CreateShape(gisShapeTypePoint);
    label->AddPart();
    label->AddPoint(TGIS_Point{6, 8});
    label->SetField("DXF_LAYER", "Gatesigns");
    label->SetField("DXF_LABEL", "Gate");
    opened.Save();
  }
  const std::string first = dir.Write("first.dxf", TTempDir::Read(path));
  {
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    bool found = false;
    for (opened.Layer->MoveFirst(GisWholeWorldExtent()); !opened.Layer->Eof();
         opened.Layer->MoveNext())
      if (VarToStr(opened.Layer->GetCurrentShape()->GetField("DXF_LAYER")) == "Added") {
        opened.Layer->GetCurrentShape()->MakeEditable()->SetField("DXF_COLOR", 5);
        found = true;
        break;
      }
    ASSERT_TRUE(found);
    opened.Save();
  }
  const std::string second = dir.Write("second.dxf", TTempDir::Read(path));
  // here: the colour by drawing layer
  auto ours = [](const std::string& file) {
    TGIS_LayerDXF layer;
    layer.SetPath(file);
    layer.Open();
    std::map<std::string, std::string> out;
    for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
      TGIS_Shape& s = *layer.GetCurrentShape();
      const std::string name = VarToStr(s.GetField("DXF_LAYER"));
      if (name == "Added" || name == "Gatesigns")
        out[name] = VarToStr(s.GetField("DXF_COLOR"));
    }
    return out;
  };
  const auto atFirst = ours(first), atSecond = ours(second);
  ASSERT_EQ(atFirst.size(), 2u);
  ASSERT_EQ(atSecond.size(), 2u);
  EXPECT_EQ(atFirst.at("Added"), "2");
  EXPECT_EQ(atSecond.at("Added"), "5");
  if (!sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) return;
  const auto read = EzdxfLines(
      {first, second},
      "    if e.dxf.layer in ('Added', 'Gatesigns'):\n"
      "      print(e.dxf.layer, e.dxf.color)\n");
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& here = i == 0 ? atFirst : atSecond;
    ASSERT_EQ(read[i].size(), 2u);
    for (const std::string& line : read[i]) {
      const auto words = fmttest::Split(line, ' ');
      ASSERT_GE(words.size(), 2u);
      // (by layer: ezdxf's 256, our none or 0)
      const std::string mine = here.at(words[0]);
      EXPECT_EQ(mine.empty() || mine == "0" ? "256" : mine, words[1]) << line;
    }
  }
}

/// Groups given as "code value" pairs on one line, as an ASCII drawing's lines.
std::string Groups(const std::string& pairs) {
  const auto words = fmttest::Split(pairs, ' ');
  std::string out;
  for (const std::string& w : words)
    if (!w.empty()) out += w + "\n";
  return out;
}

TEST(DxfKeptDrawing, OnlyTheFirstEntitiesSectionGivesShapesSaveAfterSave) {
  // Entities past the first ENTITIES section's end (a block defined after
  // it, a second ENTITIES section, an entity inside OBJECTS) are no shapes
  // of the drawing; a block defined after the entities is drawn through the
  // insert naming it. Save after save the shape count stays, here, in
  // ezdxf and in OGR, and nothing but the edited entity changes.
  const std::string late = Groups(
      "0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
      "0 SECTION 2 TABLES 0 TABLE 2 LAYER 70 1 0 LAYER 2 0 70 0 62 7 6 CONTINUOUS 0 ENDTAB "
      "0 ENDSEC 0 SECTION 2 ENTITIES "
      "0 LINE 5 A1 8 0 10 0 20 0 30 0 11 10 21 10 31 0 "
      "0 INSERT 5 A2 8 0 2 LATE 10 100 20 100 30 0 "
      "0 ENDSEC 0 SECTION 2 BLOCKS "
      "0 BLOCK 5 B1 8 0 2 LATE 70 0 10 0 20 0 30 0 3 LATE "
      "0 CIRCLE 5 B2 8 0 10 0 20 0 30 0 40 5 "
      "0 POINT 5 B3 8 0 10 1 20 1 30 0 "
      "0 ENDBLK 5 B4 8 0 0 ENDSEC "
      "0 SECTION 2 ENTITIES 0 POINT 5 C1 8 0 10 50 20 50 30 0 0 ENDSEC 0 EOF");
  // (ezdxf reads no drawing with an entity inside OBJECTS)
  std::string objects = late;
  objects.insert(objects.rfind("0\nEOF"),
                 Groups("0 SECTION 2 OBJECTS 0 POINT 5 D1 8 0 10 60 20 60 30 0 0 ENDSEC"));
  // (the fuzzing corpus's drawing: an insert of a block whose blocks insert
  // each other)
  const std::string cycle = Groups(
      "0 SECTION 2 ENTITIES 0 INSERT 2 A 0 ENDSEC 0 SECTION 2 BLOCKS 0 BLOCK 2 A 10 1 "
      "0 INSERT 2 B 0 CIRCLE 40 1 0 ENDBLK 0 BLOCK 2 B 0 INSERT 2 A 0 ENDBLK 0 ENDSEC 0 EOF");
  const struct {
    const char* Name;
    std::string Drawing;
    int Shapes;
    bool Oracles; // (OGR reads no insert of blocks that insert each other)
  } drawings[] = {{"blocks after the entities", late, 3, true},
                  {"an entity inside OBJECTS", objects, 3, true},
                  {"blocks inserting each other", cycle, 1, false}};
  TTempDir dir("dxf-late-blocks");
  std::vector<std::string> before, after;
  for (const auto& d : drawings) {
    SCOPED_TRACE(d.Name);
    const std::string name = IntToStr(int(&d - drawings));
    const std::string path = dir.Write(name + ".dxf", d.Drawing);
    const std::string copy = dir.Write(name + "-before.dxf", d.Drawing);
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("save " + IntToStr(round));
      TOpened opened = OpenAt(TDoor::Factory, path);
      ASSERT_NE(opened.Layer, nullptr);
      ASSERT_EQ(opened.Layer->ShapeCount(), d.Shapes);
      opened.Layer->MoveFirst(GisWholeWorldExtent());
      ASSERT_FALSE(opened.Layer->Eof());
      opened.Layer->GetCurrentShape()->MakeEditable()->SetField("DXF_COLOR", round);
      opened.Save();
    }
    TOpened back = OpenAt(TDoor::Factory, path);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(back.Layer->ShapeCount(), d.Shapes);
    const std::string saved = TTempDir::Read(path);
    if (d.Oracles) {
      before.push_back(copy);
      after.push_back(path);
    }
    const TCut was = Cut(d.Drawing), now = Cut(saved);
    EXPECT_TRUE(now.Head == was.Head);
    EXPECT_TRUE(now.Tail == was.Tail) << now.Tail;
    ASSERT_EQ(now.Entities.size(), was.Entities.size());
  }
  // the insert draws the block: a circle about its insertion point
  {
    TGIS_LayerDXF layer;
    layer.SetPath(dir.Write("check.dxf", late));
    layer.Open();
    bool circle = false;
    for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
      const TGIS_Extent e = layer.GetCurrentShape()->GetExtent();
      circle = circle || (std::abs(e.XMin - 95) < 1e-6 && std::abs(e.XMax - 105) < 1e-6 &&
                          std::abs(e.YMin - 95) < 1e-6 && std::abs(e.YMax - 105) < 1e-6);
    }
    EXPECT_TRUE(circle);
  }
  // OGR and ezdxf count as many features after the saves as before
  if (sktest::OracleAvailable(sktest::HasTool("ogrinfo"), "ogrinfo")) {
    for (std::size_t i = 0; i < before.size(); ++i) {
      auto count = [](const std::string& p) {
        const std::string text = sktest::RunTool("ogrinfo -ro -al -so '" + p + "' 2>/dev/null");
        const auto at = text.find("Feature Count: ");
        return at == std::string::npos ? std::string("none") : text.substr(at, text.find('\n', at) - at);
      };
      EXPECT_EQ(count(after[i]), count(before[i])) << after[i];
      EXPECT_NE(count(before[i]), "none");
    }
  }
  if (sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) {
    std::vector<std::string> all = before;
    all.insert(all.end(), after.begin(), after.end());
    // (the first drawing only)
    const auto read = EzdxfLines({before[0], after[0]}, "    print(e.dxftype())\n");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1], read[0]) << after[0];
    EXPECT_FALSE(read[0].empty());
  }
}

/// A drawing of R2000 with a curve of each kind, a light polyline with
/// widths and arcs, an insert of a block (a circle and a line) with its
/// attribute, and a line no case edits.
std::string CurvesAndInsertDrawing() {
  return Groups(
      "0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
      "0 SECTION 2 TABLES 0 TABLE 2 LAYER 70 1 0 LAYER 2 0 70 0 62 7 6 CONTINUOUS 0 ENDTAB "
      "0 ENDSEC 0 SECTION 2 BLOCKS 0 BLOCK 5 B1 8 0 2 MARK 70 2 10 0 20 0 30 0 3 MARK "
      "0 CIRCLE 5 B2 8 0 10 0 20 0 30 0 40 2 "
      "0 LINE 5 B3 8 0 10 -2 20 0 30 0 11 2 21 0 31 0 "
      "0 ATTDEF 5 B5 8 0 10 0 20 3 30 0 40 1 1 X 3 Tag 2 TAG 70 0 "
      "0 ENDBLK 5 B4 8 0 0 ENDSEC 0 SECTION 2 ENTITIES "
      "0 CIRCLE 5 C1 100 AcDbEntity 8 0 62 3 370 35 100 AcDbCircle 10 10 20 20 30 0 40 5 "
      "0 ARC 5 C2 100 AcDbEntity 8 0 100 AcDbCircle 10 30 20 20 30 0 40 4 100 AcDbArc 50 10 "
      "51 170 "
      "0 ELLIPSE 5 C3 100 AcDbEntity 8 0 100 AcDbEllipse 10 50 20 20 30 0 11 6 21 2 31 0 "
      "40 0.5 41 0 42 6.283185307179586 "
      "0 LWPOLYLINE 5 C4 100 AcDbEntity 8 0 100 AcDbPolyline 90 4 70 0 "
      "10 0 20 40 40 0.5 41 1 42 0.5 10 10 20 40 40 1 41 1 "
      "10 20 20 45 40 1 41 0.25 42 -0.3 10 30 20 40 "
      "0 INSERT 5 C5 100 AcDbEntity 8 0 100 AcDbBlockReference 66 1 2 MARK 10 70 20 20 30 0 "
      "41 1 42 1 50 30 "
      "0 ATTRIB 5 C6 100 AcDbEntity 8 0 100 AcDbText 10 70 20 23 30 0 40 1 1 A-17 "
      "100 AcDbAttribute 2 TAG 70 0 "
      "0 SEQEND 5 C7 100 AcDbEntity 8 0 "
      "0 LINE 5 C8 100 AcDbEntity 8 0 100 AcDbLine 10 0 20 0 30 0 11 5 21 5 31 0 "
      "0 ENDSEC 0 EOF");
}

/// Whether a point lies within 1e-6 of one of `points`.
bool NearOneOf(const TGIS_Point& p, const std::vector<TGIS_Point>& points) {
  return std::any_of(points.begin(), points.end(), [&](const TGIS_Point& q) {
    return std::abs(p.X - q.X) < 1e-6 && std::abs(p.Y - q.Y) < 1e-6;
  });
}

/// The coordinates (x y pairs, a third number of a point skipped) of a
/// well-known text.
std::vector<TGIS_Point> WktPoints(const std::string& wkt) {
  std::vector<TGIS_Point> out;
  const bool z = wkt.find(" Z ") != std::string::npos || wkt.find(" Z(") != std::string::npos;
  std::string cleaned;
  for (char c : wkt)
    cleaned += (c == '(' || c == ')') ? ',' : c;
  for (const std::string& cell : fmttest::Split(cleaned, ',')) {
    std::vector<double> numbers;
    for (const std::string& w : fmttest::Split(Trim(cell), ' ')) {
      Extended v = 0;
      if (!w.empty() && TryStrToFloat(w, v)) numbers.push_back(double(v));
    }
    if (numbers.size() >= (z ? 3u : 2u)) out.push_back({numbers[0], numbers[1]});
  }
  return out;
}

TEST(DxfKeptDrawing, AnEditedEntityKeepsItsKind) {
  // A circle, an arc or an ellipse moved whole is the same curve about its
  // centre moved; a light polyline with a vertex moved keeps its widths and
  // its bulges (an arc whose end moved follows it); an insert whose every
  // shape moved by one offset has its insertion point moved, its attribute
  // with it. Only those groups change; every other group and entity stays
  // byte for byte; ours, ezdxf and OGR read the new places. Where the kind
  // cannot hold the edit (a point inside a polyline's arc moved, one shape
  // of an insert moved) the entity is written anew, the others kept.
  const std::string original = CurvesAndInsertDrawing();
  const TCut before = Cut(original);
  ASSERT_EQ(before.Entities.size(), 6u);
  const TGIS_Point by{3, -2};
  const double s30 = 0.5, c30 = std::sqrt(3.0) / 2, d10 = M_PI / 18;
  // moved whole by `by`, the vertex (20, 45) to (22, 47), or the third
  // point (inside an arc) by `by`
  enum class TMove { Whole, Vertex, Inner };
  struct TKindCase {
    const char* Name;
    const char* Handle; // the entity in the file
    std::vector<std::string> Shapes; // the handles its shapes carry here
    TMove Move;
    // the groups the save changes; none: the entity is written anew
    std::vector<TGroupEdit> Groups;
    std::vector<std::string> Changed; // the entities OGR reads otherwise
    std::vector<TGIS_Point> Points; // points the entity passes through now
    const char* Ezdxf;              // how ezdxf reads it now
    std::vector<std::string> Anew = {}; // handles of shapes written anew here
  };
  const std::vector<TKindCase> kinds = {
      {"a circle moved",
       "C1",
       {"C1"},
       TMove::Whole,
       {{10, "", 10, 10, "13"}, {20, "", 20, 20, "18"}},
       {"C1"},
       {{18, 18}}, // (where the strokes of both readers start)
       "C1 CIRCLE 13 18"},
      {"an arc moved",
       "C2",
       {"C2"},
       TMove::Whole,
       {{10, "", 30, 10, "33"}, {20, "", 20, 20, "18"}},
       {"C2"},
       {{33 + 4 * std::cos(d10), 18 + 4 * std::sin(d10)},
        {33 - 4 * std::cos(d10), 18 + 4 * std::sin(d10)}},
       "C2 ARC 33 18"},
      {"an ellipse moved",
       "C3",
       {"C3"},
       TMove::Whole,
       {{10, "", 50, 10, "53"}, {20, "", 20, 20, "18"}},
       {"C3"},
       {{59, 20}},
       "C3 ELLIPSE 53 18"},
      {"a light polyline's vertex moved",
       "C4",
       {"C4"},
       TMove::Vertex,
       {{10, "", 20, 10, "22"}, {20, "", 45, 20, "47"}},
       {"C4"},
       {{0, 40}, {10, 40}, {22, 47}, {30, 40}},
       "C4 LWPOLYLINE 0,40,0.5,1,0.5 10,40,1,1,0 22,47,1,0.25,-0.3 30,40,0,0,0"},
      {"a light polyline moved whole",
       "C4",
       {"C4"},
       TMove::Whole,
       {{10, "", 0, 10, "3"},
        {20, "", 40, 20, "38"},
        {10, "", 10, 10, "13"},
        {20, "", 40, 20, "38"},
        {10, "", 20, 10, "23"},
        {20, "", 45, 20, "43"},
        {10, "", 30, 10, "33"},
        {20, "", 40, 20, "38"}},
       {"C4"},
       {{3, 38}, {13, 38}, {23, 43}, {33, 38}},
       "C4 LWPOLYLINE 3,38,0.5,1,0.5 13,38,1,1,0 23,43,1,0.25,-0.3 33,38,0,0,0"},
      {"an insert moved whole",
       "C5",
       {"B2", "B3"},
       TMove::Whole,
       {{10, "", 70, 10, "73"}, {20, "", 20, 20, "18"}, {10, "", 70, 10, "73"},
        {20, "", 23, 20, "21"}},
       {"C5", "C6"},
       {{73 + 2 * c30, 18 + 2 * s30}, {73 - 2 * c30, 18 - 2 * s30}},
       "C5 INSERT 73 18 TAG=A-17@73,21"},
      {"a point inside a light polyline's arc moved", "C4", {"C4"}, TMove::Inner, {}, {}, {}, "",
       {""}},
      {"one shape of an insert moved", "C5", {"B2"}, TMove::Whole, {}, {}, {}, "", {"B3", ""}},
  };
  auto move = [&](TGIS_Shape& shape, TMove how) {
    for (int part = 0; part < shape.GetNumParts(); ++part)
      for (int i = 0; i < shape.GetPartSize(part); ++i) {
        TGIS_Point3D p = shape.GetPoint3D(part, i);
        if (how == TMove::Whole || (how == TMove::Inner && i == 2)) {
          p.X += by.X, p.Y += by.Y;
        } else if (how == TMove::Vertex && std::abs(p.X - 20) < 1e-9 &&
                   std::abs(p.Y - 45) < 1e-9) {
          p.X = 22, p.Y = 47;
        } else {
          continue;
        }
        shape.SetPoint(part, i, TGIS_Point{p.X, p.Y});
      }
  };
  TTempDir dir("dxf-kinds-kept");
  std::vector<std::string> forOracles = {dir.Write("before.dxf", original)};
  for (const TKindCase& k : kinds) {
    SCOPED_TRACE(k.Name);
    const std::string name = IntToStr(int(&k - kinds.data()));
    const std::string path = dir.Write(name + ".dxf", original);
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    const int shapes = opened.Layer->ShapeCount();
    std::vector<TGIS_Shape*> edited;
    for (opened.Layer->MoveFirst(GisWholeWorldExtent()); !opened.Layer->Eof();
         opened.Layer->MoveNext()) {
      TGIS_Shape* s = opened.Layer->GetCurrentShape();
      const std::string handle = VarToStr(s->GetField("DXF_HANDLE"));
      if (std::find(k.Shapes.begin(), k.Shapes.end(), handle) != k.Shapes.end())
        edited.push_back(opened.Layer->GetShape(s->Uid()));
    }
    ASSERT_EQ(edited.size(), k.Shapes.size());
    for (TGIS_Shape* s : edited) {
      TGIS_Shape& e = *s->MakeEditable();
      e.Lock(2);
      move(e, k.Move);
      e.Unlock();
    }
    const auto was = OurShapes(*opened.Layer);
    opened.Save();
    const std::string saved = TTempDir::Read(path);
    forOracles.push_back(dir.Write(name + "-saved.dxf", saved));
    const TCut after = Cut(saved);
    EXPECT_TRUE(after.Head == before.Head);
    EXPECT_TRUE(after.Tail == before.Tail);
    // every other entity as it stood, the edited one with the groups the
    // edit changed, or written anew (with no handle) in its place
    std::vector<std::string> others, othersNow, changed, wanted, anew;
    for (const std::string& e : before.Entities)
      (HandleOf(e) == k.Handle ? wanted : others).push_back(e);
    for (const std::string& e : after.Entities)
      (HandleOf(e) == k.Handle ? changed : HandleOf(e).empty() ? anew : othersNow).push_back(e);
    EXPECT_TRUE(othersNow == others);
    if (k.Groups.empty()) {
      EXPECT_TRUE(changed.empty());
      EXPECT_FALSE(anew.empty());
    } else {
      ASSERT_EQ(changed.size(), 1u);
      EXPECT_TRUE(anew.empty());
      EXPECT_EQ(changed[0], WithGroups(wanted[0], k.Groups, false));
    }
    // ours: the same shapes, the untouched ones bit for bit, the edited
    // entity's through its new places
    TOpened back = OpenAt(TDoor::Factory, path);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(back.Layer->ShapeCount(), shapes);
    const auto read = OurShapes(*back.Layer);
    std::vector<std::string> left = k.Shapes;
    left.insert(left.end(), k.Anew.begin(), k.Anew.end());
    EXPECT_EQ(Diff(Without(was, left), Without(read, left)), "");
    std::vector<TGIS_Point> found;
    for (back.Layer->MoveFirst(GisWholeWorldExtent()); !back.Layer->Eof();
         back.Layer->MoveNext()) {
      TGIS_Shape& s = *back.Layer->GetCurrentShape();
      const std::string handle = VarToStr(s.GetField("DXF_HANDLE"));
      if (std::find(k.Shapes.begin(), k.Shapes.end(), handle) == k.Shapes.end()) continue;
      s.Lock(2);
      for (int part = 0; part < s.GetNumParts(); ++part)
        for (int i = 0; i < s.GetPartSize(part); ++i)
          found.push_back(s.GetPoint(part, i));
      s.Unlock();
    }
    for (const TGIS_Point& p : k.Points)
      EXPECT_TRUE(NearOneOf(p, found)) << p.X << " " << p.Y;
  }
  if (sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) {
    const auto read = EzdxfLines(
        forOracles,
        "    t = e.dxftype()\n"
        "    if t in ('CIRCLE', 'ARC', 'ELLIPSE'):\n"
        "      print(e.dxf.handle, t, '%.12g %.12g' % (e.dxf.center.x, e.dxf.center.y))\n"
        "    elif t == 'LWPOLYLINE':\n"
        "      print(e.dxf.handle, t, ' '.join('%.12g,%.12g,%g,%g,%g' % p"
        " for p in e.get_points('xyseb')))\n"
        "    elif t == 'INSERT':\n"
        "      print(e.dxf.handle, t, '%.12g %.12g' % (e.dxf.insert.x, e.dxf.insert.y),"
        " ' '.join('%s=%s@%.12g,%.12g' % (a.dxf.tag, a.dxf.text, a.dxf.insert.x,"
        " a.dxf.insert.y) for a in e.attribs))\n"
        "    else:\n"
        "      print(e.dxf.handle, t)\n");
    ASSERT_EQ(read.size(), forOracles.size());
    ASSERT_EQ(read[0].size(), 6u);
    for (std::size_t i = 1; i < read.size(); ++i) {
      const TKindCase& k = kinds[i - 1];
      if (k.Groups.empty()) continue;
      SCOPED_TRACE(k.Name);
      std::vector<std::string> wanted;
      for (const std::string& line : read[0])
        wanted.push_back(line.rfind(std::string(k.Handle) + " ", 0) == 0 ? k.Ezdxf : line);
      EXPECT_EQ(read[i], wanted);
    }
  }
  if (!fmttest::HaveGdal()) GTEST_SKIP() << "GDAL's Python bindings are not installed";
  const auto gdal = GdalShapes(forOracles);
  ASSERT_EQ(gdal.size(), forOracles.size());
  for (std::size_t i = 1; i < gdal.size(); ++i) {
    const TKindCase& k = kinds[i - 1];
    if (k.Groups.empty()) continue;
    SCOPED_TRACE(k.Name);
    EXPECT_EQ(Diff(Without(gdal[0], k.Changed), Without(gdal[i], k.Changed)), "");
    ASSERT_EQ(gdal[i].count(k.Handle), 1u);
    // (the geometry: the second of the line's cells)
    const auto cells = fmttest::Split(gdal[i].find(k.Handle)->second, '\t');
    ASSERT_GE(cells.size(), 2u);
    const auto points = WktPoints(cells[1]);
    for (const TGIS_Point& p : k.Points)
      EXPECT_TRUE(NearOneOf(p, points)) << p.X << " " << p.Y << " in " << cells[1].substr(0, 200);
  }
}

TEST(DxfKeptDrawing, AnEntityWrittenAnewKeepsThePageOfTheDrawingsText) {
  // A drawing whose text is UTF-8 under an ANSI_1252 header: an entity that
  // must be written anew (a label typed into a light polyline) writes its
  // untouched layer name in UTF-8 as a patched entity would, not in 1252,
  // which lacks the letters and refused the save.
  const std::string drawing = Groups(
      "0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
      "0 SECTION 2 ENTITIES "
      "0 LWPOLYLINE 5 B1 8 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "
      "90 2 70 0 10 0 20 0 10 5 20 5 "
      "0 POINT 5 B2 8 0 10 1 20 1 30 0 0 ENDSEC 0 EOF");
  const std::string moscow = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";
  TTempDir dir("dxf-fresh-page");
  const std::string path = dir.Write("drawing.dxf", drawing);
  {
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    TGIS_Shape* line = ByHandle(*opened.Layer, "B1");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(VarToStr(line->GetField("DXF_LAYER")), moscow);
    line->MakeEditable()->SetField("DXF_LABEL", "Gate 7");
    opened.Save();
  }
  const std::string saved = TTempDir::Read(path);
  EXPECT_NE(saved.find(moscow), std::string::npos) << "the layer's name in UTF-8";
  const TCut was = Cut(drawing), now = Cut(saved);
  EXPECT_EQ(now.Head, was.Head);
  EXPECT_EQ(now.Tail, was.Tail);
  TOpened back = OpenAt(TDoor::Factory, path);
  ASSERT_NE(back.Layer, nullptr);
  EXPECT_EQ(back.Layer->ShapeCount(), 2);
  TGIS_Shape* line = ByHandle(*back.Layer, "B1");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(VarToStr(line->GetField("DXF_LAYER")), moscow);
  EXPECT_EQ(VarToStr(line->GetField("DXF_LABEL")), "Gate 7");
}

TEST(DxfKeptDrawing, AHandleBeyondAsciiReadsBackThroughAnEntityWrittenAnew) {
  // A damaged handle with a byte beyond ASCII (a handle's hex digits are
  // ASCII) reads as the drawing's other text does, in the page its header
  // names ("0\xA9*" in 1252 is "0©*"), as a save writes it back: a line
  // given a label is written anew with the handle in its extended data, and
  // reads back with it. (Read as its raw bytes, the handle came back as
  // another text and no shape had it.) ASCII and binary drawings alike.
  const std::string ascii =
      Groups("0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
             "0 SECTION 2 ENTITIES "
             "0 LINE 5 0\xA9* 8 roads 10 0 20 0 30 0 11 10 21 10 31 0 "
             "0 POINT 5 A2 8 0 10 5 20 5 30 0 0 ENDSEC 0 EOF");
  const std::string handle = "0\xC2\xA9*";
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    const std::string drawing =
        binary ? std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + GisDxfBinaryGroups(ascii, false)
               : ascii;
    TTempDir dir("dxf-handle-beyond-ascii");
    const std::string path = dir.Write("drawing.dxf", drawing);
    {
      TOpened opened = OpenAt(TDoor::Factory, path);
      ASSERT_NE(opened.Layer, nullptr);
      ASSERT_EQ(opened.Layer->ShapeCount(), 2);
      TGIS_Shape* line = ByHandle(*opened.Layer, handle);
      ASSERT_NE(line, nullptr) << "the handle read as the drawing's text";
      line->MakeEditable()->SetField("DXF_LABEL", "Gate 7");
      opened.Save();
    }
    TOpened back = OpenAt(TDoor::Factory, path);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(back.Layer->ShapeCount(), 2);
    TGIS_Shape* line = ByHandle(*back.Layer, handle);
    ASSERT_NE(line, nullptr) << "the line written anew reads back with its handle";
    EXPECT_EQ(VarToStr(line->GetField("DXF_LABEL")), "Gate 7");
    EXPECT_NE(ByHandle(*back.Layer, "A2"), nullptr);
  }
}

TEST(DxfKeptDrawing, GroupsBeforeTheFirstEntityStayThroughASave) {
  // Groups between the section's name and its first entity belong to no
  // entity (an odd or damaged drawing); a save over the drawing after a
  // colour typed keeps them with everything before the entities.
  const std::string drawing = Groups(
      "0 SECTION 2 ENTITIES 5 INSERT 2 A 0 LINE 5 A1 8 0 10 0 20 0 30 0 11 10 21 10 31 0 "
      "0 POINT 5 A2 8 0 10 5 20 5 30 0 0 ENDSEC 0 EOF");
  TTempDir dir("dxf-stray-groups");
  const std::string path = dir.Write("drawing.dxf", drawing);
  {
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    ASSERT_EQ(opened.Layer->ShapeCount(), 2);
    TGIS_Shape* point = ByHandle(*opened.Layer, "A2");
    ASSERT_NE(point, nullptr);
    point->MakeEditable()->SetField("DXF_COLOR", 3);
    opened.Save();
  }
  const TCut was = Cut(drawing), now = Cut(TTempDir::Read(path));
  EXPECT_EQ(now.Head, was.Head);
  EXPECT_EQ(now.Tail, was.Tail);
  ASSERT_EQ(now.Entities.size(), 2u);
  EXPECT_EQ(now.Entities[0], was.Entities[0]);
  TOpened back = OpenAt(TDoor::Factory, path);
  ASSERT_NE(back.Layer, nullptr);
  EXPECT_EQ(back.Layer->ShapeCount(), 2);
  TGIS_Shape* point = ByHandle(*back.Layer, "A2");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(VarToStr(point->GetField("DXF_COLOR")), "3");
}

TEST(DxfKeptDrawing, AColourAfterALightPolylinesVerticesReadsAsTheSaveWritesIt) {
  // The colour group of a light polyline after its vertices is its colour,
  // as read and as a colour typed into it is saved there.
  const std::string drawing =
      Groups("0 SECTION 2 ENTITIES 0 LWPOLYLINE 5 32 8 roads 90 2 10 0 20 0 10 1 20 1 62 1 "
             "0 POINT 5 33 8 0 10 5 20 5 0 ENDSEC 0 EOF");
  TTempDir dir("dxf-late-colour");
  const std::string path = dir.Write("drawing.dxf", drawing);
  {
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    TGIS_Shape* line = ByHandle(*opened.Layer, "32");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(VarToStr(line->GetField("DXF_COLOR")), "1");
    EXPECT_EQ(line->GetNumPoints(), 2);
    line->MakeEditable()->SetField("DXF_COLOR", 186);
    opened.Save();
  }
  TOpened back = OpenAt(TDoor::Factory, path);
  ASSERT_NE(back.Layer, nullptr);
  TGIS_Shape* line = ByHandle(*back.Layer, "32");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(VarToStr(line->GetField("DXF_COLOR")), "186");
  EXPECT_EQ(back.Layer->ShapeCount(), 2);
}

/// Opens the drawing at `path` through the factory, types `value` into the
/// field of the shape of `handle` and saves it; the save's error ("": none,
/// "no shape": the drawing gave none of that handle).
std::string TypeAndSave(const std::string& path, const std::string& handle,
                        const std::string& field, const Variant& value) {
  TOpened opened = OpenAt(TDoor::Factory, path);
  TGIS_Shape* shape = opened.Layer != nullptr ? ByHandle(*opened.Layer, handle) : nullptr;
  if (shape == nullptr) return "no shape";
  shape->MakeEditable()->SetField(field, value);
  return fmttest::ErrorText([&] { opened.Save(); });
}

TEST(DxfKeptDrawing, AValueAnEntityHoldsTwiceIsTypedIntoEveryPlace) {
  // An entity may hold one value in two groups of its own: two colour
  // groups, a second text, one after a group of an unknown code. The reader
  // takes the last it meets, ezdxf the first or the last; a value typed
  // goes into every place, so that it reads back as typed here and in
  // ezdxf, and nothing else of the drawing changes. A group after the
  // extended data is none of the entity's, nor a text in a subclass another
  // program added: it stays, and a colour typed goes in after the layer.
  struct TTwice {
    const char* Name;
    const char* Was; // the entity (handle A1), as groups
    const char* Field;
    const char* Typed;
    const char* Now; // the entity the save writes
  };
  const TTwice cases[] = {
      {"two colour groups",
       "0 LINE 5 A1 100 AcDbEntity 8 Roads 62 1 100 AcDbLine 62 2 10 0 20 0 30 0 11 9 21 9 31 0",
       "DXF_COLOR", "5",
       "0 LINE 5 A1 100 AcDbEntity 8 Roads 62 5 100 AcDbLine 62 5 10 0 20 0 30 0 11 9 21 9 31 0"},
      {"two texts",
       "0 TEXT 5 A1 100 AcDbEntity 8 0 100 AcDbText 10 0 20 0 30 0 40 2.5 1 Old 1 Older "
       "100 AcDbText",
       "DXF_LABEL", "Gate7",
       "0 TEXT 5 A1 100 AcDbEntity 8 0 100 AcDbText 10 0 20 0 30 0 40 2.5 1 Gate7 1 Gate7 "
       "100 AcDbText"},
      {"a second text in another program's subclass, which stays",
       "0 MTEXT 5 A1 100 AcDbEntity 8 0 100 AcDbMText 10 0 20 0 30 0 40 2.5 1 Level04 "
       "100 AcDbEntity 8 0 100 AcDbM5 1 \\A1;Parking",
       "DXF_LABEL", "Gate7",
       "0 MTEXT 5 A1 100 AcDbEntity 8 0 100 AcDbMText 10 0 20 0 30 0 40 2.5 1 Gate7 "
       "100 AcDbEntity 8 0 100 AcDbM5 1 \\A1;Parking"},
      {"a colour after a group of an unknown code",
       "0 LINE 5 A1 100 AcDbEntity 8 Roads 100 AcDbLine 10 0 20 0 30 0 11 9 21 9 31 0 1071 5 "
       "62 7",
       "DXF_COLOR", "38",
       "0 LINE 5 A1 100 AcDbEntity 8 Roads 100 AcDbLine 10 0 20 0 30 0 11 9 21 9 31 0 1071 5 "
       "62 38"},
      {"a layer after a group of an unknown code",
       "0 LINE 5 A1 100 AcDbEntity 8 Roads 100 AcDbLine 10 0 20 0 30 0 11 9 21 9 31 0 1071 5 "
       "8 Other",
       "DXF_LAYER", "Typed",
       "0 LINE 5 A1 100 AcDbEntity 8 Typed 100 AcDbLine 10 0 20 0 30 0 11 9 21 9 31 0 1071 5 "
       "8 Typed"},
      {"a layer after the extended data",
       "0 LWPOLYLINE 5 A1 100 AcDbEntity 8 roads 100 AcDbPolyline 90 2 70 0 10 0 20 0 10 1 20 1 "
       "1001 ADE 1002 { 1000 NOTE=x 1002 } 8 Other",
       "DXF_LAYER", "Typed",
       "0 LWPOLYLINE 5 A1 100 AcDbEntity 8 Typed 100 AcDbPolyline 90 2 70 0 10 0 20 0 10 1 20 1 "
       "1001 ADE 1002 { 1000 NOTE=x 1002 } 8 Other"},
      {"a colour after another application's extended data",
       "0 LWPOLYLINE 5 A1 100 AcDbEntity 8 roads 100 AcDbPolyline 90 2 70 0 10 0 20 0 10 1 20 1 "
       "1001 ACAD 1000 x 62 7",
       "DXF_COLOR", "38",
       "0 LWPOLYLINE 5 A1 100 AcDbEntity 8 roads ~62 38 100 AcDbPolyline 90 2 70 0 10 0 20 0 "
       "10 1 20 1 1001 ACAD 1000 x 62 7"},
  };
  // ('~': the blank before the code of a group the save puts in)
  auto drawing = [](const char* entity) {
    std::string groups = Groups(entity);
    std::replace(groups.begin(), groups.end(), '~', ' ');
    return Groups("0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
                  "0 SECTION 2 ENTITIES") +
           groups +
           Groups("0 POINT 5 B1 100 AcDbEntity 8 0 100 AcDbPoint 10 5 20 5 30 0 0 ENDSEC 0 EOF");
  };
  TTempDir dir("dxf-held-twice");
  std::vector<std::string> saved;
  for (const TTwice& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.Write(IntToStr(int(saved.size())) + ".dxf", drawing(c.Was));
    EXPECT_EQ(TypeAndSave(path, "A1", c.Field, std::string(c.Typed)), "");
    EXPECT_EQ(TTempDir::Read(path), drawing(c.Now));
    TOpened back = OpenAt(TDoor::Factory, path);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(back.Layer->ShapeCount(), 2);
    TGIS_Shape* shape = ByHandle(*back.Layer, "A1");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(VarToStr(shape->GetField(c.Field)), c.Typed);
    saved.push_back(path);
  }
  // ezdxf reads the typed value too
  if (!sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) return;
  const auto read =
      EzdxfLines(saved, "    if e.dxf.handle == 'A1':\n"
                        "      k = e.dxftype()\n"
                        "      t = e.text if k == 'MTEXT' else e.dxf.text if k == 'TEXT' else '-'\n"
                        "      print(e.dxf.get('color', 256), e.dxf.layer, t)\n");
  ASSERT_EQ(read.size(), std::size(cases));
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    ASSERT_EQ(read[i].size(), 1u);
    const auto words = fmttest::Split(read[i][0], ' ');
    ASSERT_EQ(words.size(), 3u) << read[i][0];
    const std::string field = cases[i].Field;
    const std::size_t word = field == "DXF_COLOR" ? 0 : field == "DXF_LAYER" ? 1 : 2;
    EXPECT_EQ(words[word], cases[i].Typed) << read[i][0];
  }
}

TEST(DxfKeptDrawing, AValueTypedGoesIntoEachOfItsGroupsAheadOfTheExtendedDataOnly) {
  // One value held by one or three groups of the entity's own ahead of its
  // extended data, and by none, one or two groups after it (none of the
  // entity's): for every value the save patches (colour, line weight,
  // handle, text, height, angle), a value typed goes into each group ahead,
  // the groups after stay as they were, and it reads back as typed here and
  // in ezdxf, which both take the last group ahead.
  struct TValue {
    int Code;
    const char* Field;
    const char* Ahead[3]; // the values of the groups ahead, in turn
    const char* After[2];
    const char* Typed;
  };
  const TValue values[] = {
      {62, "DXF_COLOR", {"1", "2", "3"}, {"4", "6"}, "9"},
      {370, "DXF_WEIGHT", {"13", "25", "35"}, {"50", "53"}, "70"},
      {5, "DXF_HANDLE", {"A1", "A1", "A1"}, {"B7", "B8"}, "C1"},
      {1, "DXF_LABEL", {"Old", "Older", "Oldest"}, {"After1", "After2"}, "Gate7"},
      {40, "DXF_LABEL_HEIGHT", {"1", "2", "3"}, {"5", "6"}, "4"},
      {50, "DXF_LABEL_ANGLE", {"10", "20", "30"}, {"40", "50"}, "45"},
  };
  const struct {
    int Ahead, After;
  } counts[] = {{1, 0}, {1, 2}, {3, 0}, {3, 1}};
  // The entity (handle A1 where the value is no handle) holding `ahead`
  // values ahead of its extended data and `after` after it.
  auto entity = [](const TValue& v, const std::vector<std::string>& ahead,
                   const std::vector<std::string>& after) {
    auto groups = [&](const std::vector<std::string>& values, std::size_t from) {
      std::string out;
      for (std::size_t i = from; i < values.size(); ++i)
        out += " " + IntToStr(v.Code) + " " + values[i];
      return out;
    };
    const std::string own = groups(ahead, 0), late = groups(after, 0);
    const std::string xdata = " 1001 ADE 1002 { 1000 NOTE=x 1002 }";
    switch (v.Code) {
    case 5: // the first is the entity's handle where it stands
      return "0 LINE 5 " + ahead[0] + " 100 AcDbEntity 8 Roads" + groups(ahead, 1) +
             " 100 AcDbLine 10 0 20 0 30 0 11 9 21 9 31 0" + xdata + late;
    case 62:
      return "0 LINE 5 A1 100 AcDbEntity 8 Roads" + own +
             " 100 AcDbLine 10 0 20 0 30 0 11 9 21 9 31 0" + xdata + late;
    case 370:
      return "0 LWPOLYLINE 5 A1 100 AcDbEntity 8 Roads" + own +
             " 100 AcDbPolyline 90 2 70 0 10 0 20 0 10 1 20 1" + xdata + late;
    default: // a text: its other values in one group each
      return "0 TEXT 5 A1 100 AcDbEntity 8 0 100 AcDbText 10 0 20 0 30 0" +
             (v.Code == 40 ? own : std::string(" 40 2.5")) +
             (v.Code == 1 ? own : std::string(" 1 Old")) +
             (v.Code == 50 ? own : std::string(" 50 10")) + " 100 AcDbText" + xdata + late;
    }
  };
  auto drawing = [](const std::string& groups) {
    return Groups("0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
                  "0 SECTION 2 ENTITIES " +
                  groups +
                  " 0 POINT 5 B1 100 AcDbEntity 8 0 100 AcDbPoint 10 5 20 5 30 0 0 ENDSEC 0 EOF");
  };
  TTempDir dir("dxf-held-ahead");
  std::vector<std::string> saved;
  std::vector<const TValue*> savedValue;
  for (const TValue& v : values)
    for (const auto& count : counts) {
      SCOPED_TRACE(std::string(v.Field) + ": " + IntToStr(count.Ahead) + " ahead, " +
                   IntToStr(count.After) + " after");
      const std::vector<std::string> ahead(v.Ahead, v.Ahead + count.Ahead),
          after(v.After, v.After + count.After), typed(std::size_t(count.Ahead), v.Typed);
      const std::string path =
          dir.Write(IntToStr(int(saved.size())) + ".dxf", drawing(entity(v, ahead, after)));
      EXPECT_EQ(TypeAndSave(path, "A1", v.Field, std::string(v.Typed)), "");
      EXPECT_EQ(TTempDir::Read(path), drawing(entity(v, typed, after)));
      TOpened back = OpenAt(TDoor::Factory, path);
      ASSERT_NE(back.Layer, nullptr);
      EXPECT_EQ(back.Layer->ShapeCount(), 2);
      TGIS_Shape* shape = ByHandle(*back.Layer, v.Code == 5 ? v.Typed : "A1");
      ASSERT_NE(shape, nullptr);
      EXPECT_EQ(VarToStr(shape->GetField(v.Field)), v.Typed);
      saved.push_back(path);
      savedValue.push_back(&v);
    }
  if (!sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) return;
  const auto read = EzdxfLines(
      saved, "    if e.dxftype() != 'POINT':\n"
             "      get = lambda a, dflt: e.dxf.get(a, dflt) if e.dxf.is_supported(a) else dflt\n"
             "      print(e.dxf.handle, get('color', 256), get('lineweight', -1),\n"
             "            '%g' % get('height', 0), '%g' % get('rotation', 0), get('text', '-'))\n");
  ASSERT_EQ(read.size(), saved.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    const TValue& v = *savedValue[i];
    SCOPED_TRACE(saved[i] + ": " + v.Field);
    ASSERT_EQ(read[i].size(), 1u);
    const auto words = fmttest::Split(read[i][0], ' ');
    ASSERT_EQ(words.size(), 6u) << read[i][0];
    const std::size_t word = v.Code == 5    ? 0
                             : v.Code == 62  ? 1
                             : v.Code == 370 ? 2
                             : v.Code == 40  ? 3
                             : v.Code == 50  ? 4
                                             : 5;
    EXPECT_EQ(words[word], v.Typed) << read[i][0];
  }
}

TEST(DxfKeptDrawing, AnotherProgramsSubclassInATextHoldsNoneOfItsValues) {
  // An MTEXT's values are those of its own subclasses (AcDbEntity,
  // AcDbMText). A subclass the program that wrote the drawing adds after
  // them may hold a text, leading chunks, a height and an angle of its own:
  // none of them is the MTEXT's, as ezdxf reads it. A value typed goes into
  // the MTEXT's own group, the other subclass stays byte for byte; where the
  // MTEXT holds no group of the value itself, the entity is written anew
  // rather than the other subclass's group typed into. A TEXT's groups are
  // its own in every subclass, as ezdxf reads them.
  const std::string mtext = "0 MTEXT 5 A1 100 AcDbEntity 8 0 100 AcDbMText 10 1 20 2 30 0 "
                            "40 3 50 30 1 Mine 100 AcDbXyz 3 Pre 1 Theirs 40 9 50 60";
  const std::string text = "0 TEXT 5 A1 100 AcDbEntity 8 0 100 AcDbText 10 1 20 2 30 0 40 3 "
                           "1 Mine 50 30 100 AcDbText 73 0 100 AcDbXyz 1 Theirs 40 9 50 60";
  const std::string textless = "0 MTEXT 5 A1 100 AcDbEntity 8 0 100 AcDbMText 10 1 20 2 30 0 "
                               "40 3 50 30 100 AcDbXyz 1 Theirs";
  auto with = [](std::string groups, const std::string& was, const std::string& now) {
    return groups.replace(groups.find(was), was.size(), now);
  };
  struct TText {
    const char* Name;
    std::string Was;                    // the entity (handle A1), as groups
    const char *Label, *Height, *Angle; // as read
    const char *Field, *Typed;
    std::string Now; // the entity the save writes; "": written anew
  };
  const TText cases[] = {
      {"an MTEXT's text", mtext, "Mine", "3", "30", "DXF_LABEL", "Gate7",
       with(mtext, " 1 Mine ", " 1 Gate7 ")},
      {"an MTEXT's height", mtext, "Mine", "3", "30", "DXF_LABEL_HEIGHT", "4",
       with(mtext, " 40 3 ", " 40 4 ")},
      {"an MTEXT's angle", mtext, "Mine", "3", "30", "DXF_LABEL_ANGLE", "45",
       with(mtext, " 50 30 ", " 50 45 ")},
      // a TEXT's groups are its own in every subclass, the last read holding
      // (as ezdxf reads them), and a value typed goes into each of them
      {"a TEXT's text", text, "Theirs", "9", "60", "DXF_LABEL", "Gate7",
       with(with(text, " 1 Mine ", " 1 Gate7 "), " 1 Theirs ", " 1 Gate7 ")},
      {"an MTEXT whose text only the other subclass holds", textless, "", "3", "30", "DXF_LABEL",
       "Gate7", ""},
  };
  auto drawing = [](const std::string& entity) {
    return Groups("0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
                  "0 SECTION 2 ENTITIES " +
                  entity +
                  " 0 POINT 5 B1 100 AcDbEntity 8 0 100 AcDbPoint 10 5 20 5 30 0 0 ENDSEC 0 EOF");
  };
  TTempDir dir("dxf-other-subclass");
  std::vector<std::string> read, saved;
  for (const TText& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = IntToStr(int(saved.size()));
    read.push_back(dir.Write(name + "-was.dxf", drawing(c.Was)));
    const std::string path = dir.Write(name + ".dxf", drawing(c.Was));
    {
      TOpened opened = OpenAt(TDoor::Factory, path);
      ASSERT_NE(opened.Layer, nullptr);
      TGIS_Shape* shape = ByHandle(*opened.Layer, "A1");
      ASSERT_NE(shape, nullptr);
      EXPECT_EQ(VarToStr(shape->GetField("DXF_LABEL")), c.Label);
      EXPECT_EQ(VarToStr(shape->GetField("DXF_LABEL_HEIGHT")), c.Height);
      EXPECT_EQ(VarToStr(shape->GetField("DXF_LABEL_ANGLE")), c.Angle);
      EXPECT_EQ(shape->GetPoint3D(0, 0).X, 1);
      EXPECT_EQ(shape->GetPoint3D(0, 0).Y, 2);
    }
    EXPECT_EQ(TypeAndSave(path, "A1", c.Field, std::string(c.Typed)), "");
    const std::string bytes = TTempDir::Read(path);
    if (!c.Now.empty()) {
      EXPECT_EQ(bytes, drawing(c.Now));
    } else {
      const TCut was = Cut(drawing(c.Was)), now = Cut(bytes);
      ASSERT_EQ(now.Entities.size(), 2u);
      EXPECT_EQ(now.Entities[1], was.Entities[1]);
      EXPECT_EQ(now.Entities[0].find(Groups("100 AcDbXyz 1 Gate7")), std::string::npos)
          << now.Entities[0];
    }
    TOpened back = OpenAt(TDoor::Factory, path);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(back.Layer->ShapeCount(), 2);
    TGIS_Shape* shape = ByHandle(*back.Layer, "A1");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(VarToStr(shape->GetField(c.Field)), c.Typed);
    saved.push_back(path);
  }
  // ezdxf reads the texts' values as read here, and the values typed
  if (!sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) return;
  const char* values =
      "    if e.dxftype() == 'MTEXT':\n"
      "      print('|'.join([e.text, '%g' % e.dxf.char_height, '%g' % e.dxf.rotation]))\n"
      "    elif e.dxftype() == 'TEXT':\n"
      "      print('|'.join([e.dxf.text, '%g' % e.dxf.height, '%g' % e.dxf.rotation]))\n";
  const auto before = EzdxfLines(read, values), after = EzdxfLines(saved, values);
  ASSERT_EQ(before.size(), std::size(cases));
  ASSERT_EQ(after.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TText& c = cases[i];
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(before[i].size(), 1u);
    ASSERT_EQ(after[i].size(), 1u);
    EXPECT_EQ(before[i][0], std::string(c.Label) + "|" + c.Height + "|" + c.Angle);
    const auto words = fmttest::Split(after[i][0], '|');
    ASSERT_EQ(words.size(), 3u) << after[i][0];
    const std::string field = c.Field;
    EXPECT_EQ(words[field == "DXF_LABEL" ? 0 : field == "DXF_LABEL_HEIGHT" ? 1 : 2], c.Typed);
  }
}

TEST(DxfKeptDrawing, ALineReadsItsExtendedDataAndWeightAndTakesValuesTyped) {
  // A LINE holds its attributes in its own extended data (text values among
  // numbers of other codes) and its line weight in 370, as a light polyline
  // does: both read, in an ASCII and in a binary drawing. A value typed into
  // an attribute and a weight typed go into those groups, nothing else of
  // the drawing changes, and they read back as typed here and in ezdxf.
  auto drawing = [](const std::string& owner, const std::string& weight) {
    return Groups("0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
                  "0 SECTION 2 ENTITIES "
                  "0 LINE 5 A1 100 AcDbEntity 8 Roads 370 " +
                  weight +
                  " 100 AcDbLine 10 0 20 0 30 0 11 9 21 9 31 0 1001 ADE 1002 { 1011 0 1021 0 "
                  "1031 0 1000 OWNER=" +
                  owner +
                  " 1040 2.5 1070 3 1071 70000 1000 NOTE=old 1002 } "
                  "0 POINT 5 B1 100 AcDbEntity 8 0 100 AcDbPoint 10 5 20 5 30 0 "
                  "1001 ADE 1002 { 1000 OWNER=Park 1000 NOTE=new 1002 } 0 ENDSEC 0 EOF");
  };
  auto inForm = [](const std::string& ascii, bool binary) {
    return binary ? std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + GisDxfBinaryGroups(ascii, false)
                  : ascii;
  };
  TTempDir dir("dxf-line-values");
  std::vector<std::string> saved;
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    const std::string path =
        dir.Write(binary ? "binary.dxf" : "ascii.dxf", inForm(drawing("Town", "35"), binary));
    {
      TOpened opened = OpenAt(TDoor::Factory, path);
      ASSERT_NE(opened.Layer, nullptr);
      ASSERT_EQ(opened.Layer->ShapeCount(), 2);
      TGIS_Shape* line = ByHandle(*opened.Layer, "A1");
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(VarToStr(line->GetField("DXF_TYPE")), "LINE");
      EXPECT_EQ(VarToStr(line->GetField("OWNER")), "Town");
      EXPECT_EQ(VarToStr(line->GetField("NOTE")), "old");
      EXPECT_EQ(VarToStr(line->GetField("DXF_WEIGHT")), "35");
      EXPECT_EQ(line->GetParamsSection().GetLine().Width(), 35);
      EXPECT_EQ(VarToStr(ByHandle(*opened.Layer, "B1")->GetField("OWNER")), "Park");
    }
    EXPECT_EQ(TypeAndSave(path, "A1", "OWNER", std::string("Harbour")), "");
    EXPECT_EQ(TypeAndSave(path, "A1", "DXF_WEIGHT", 50), "");
    EXPECT_TRUE(TTempDir::Read(path) == inForm(drawing("Harbour", "50"), binary))
        << "the two groups typed into, nothing else";
    TOpened back = OpenAt(TDoor::Factory, path);
    ASSERT_NE(back.Layer, nullptr);
    EXPECT_EQ(back.Layer->ShapeCount(), 2);
    TGIS_Shape* line = ByHandle(*back.Layer, "A1");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(VarToStr(line->GetField("OWNER")), "Harbour");
    EXPECT_EQ(VarToStr(line->GetField("NOTE")), "old");
    EXPECT_EQ(VarToStr(line->GetField("DXF_WEIGHT")), "50");
    EXPECT_EQ(line->GetParamsSection().GetLine().Width(), 50);
    saved.push_back(path);
  }
  if (!sktest::OracleAvailable(HaveEzdxf(), "ezdxf")) return;
  const auto read = EzdxfLines(
      saved, "    if e.dxftype() == 'LINE':\n"
             "      x = [v for c, v in e.get_xdata('ADE') if c == 1000] if e.has_xdata('ADE') "
             "else []\n"
             "      print(e.dxf.handle, e.dxf.lineweight, ' '.join(x))\n");
  ASSERT_EQ(read.size(), saved.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(saved[i]);
    ASSERT_EQ(read[i].size(), 1u);
    EXPECT_EQ(read[i][0], "A1 50 OWNER=Harbour NOTE=old");
  }
}

TEST(DxfKeptDrawing, AShapeWithoutVerticesIsNeverDroppedByASave) {
  // A polyline without vertices gives a shape by its extended data alone. A
  // value its groups hold (a colour) is patched into it; one they cannot
  // hold (a label) would write it anew, which a shape without vertices
  // cannot be. So is a shape whose every vertex an edit removed (a point, a
  // light polyline, a polyline): the save fails naming the entity, the file
  // stays as it was, and the shape is still there. (Written anew as nothing,
  // the entity and its values were gone.)
  const std::string drawing =
      Groups("0 SECTION 2 ENTITIES 0 POLYLINE 5 2 8 pipes 66 1 70 0 1001 ADE 1002 { "
             "1000 NOTE=x 1002 } 0 SEQEND 0 POINT 5 A1 8 0 10 1 20 2 1001 ADE 1002 { 1000 OWNER=A "
             "1002 } 0 LWPOLYLINE 5 A3 8 0 90 2 70 0 10 0 20 0 10 1 20 1 0 POLYLINE 5 A4 8 0 66 1 "
             "70 0 0 VERTEX 8 0 10 0 20 0 0 VERTEX 8 0 10 2 20 2 0 SEQEND 0 POINT 5 B1 8 0 10 5 "
             "20 5 0 ENDSEC 0 EOF");
  const std::string cleared = "\"Entity %s %s: every vertex removed; a shape without vertices "
                              "makes no entity (delete the shape to leave the entity out)\"";
  const struct {
    const char* Handle;
    const char* Field; // the field typed into, "": every vertex removed
    const char* Error;
  } cases[] = {
      {"2", "DXF_LABEL",
       "0110 Invalid parameter \"Entity POLYLINE 2: a shape without vertices takes no "
       "value its groups cannot hold\""},
      {"A1", "", "POINT"},
      {"A3", "", "LWPOLYLINE"},
      {"A4", "", "POLYLINE"},
  };
  TTempDir dir("dxf-no-vertices");
  const std::string path = dir.Write("drawing.dxf", drawing);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Handle) + (*c.Field != '\0' ? " typed" : " cleared"));
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    ASSERT_EQ(opened.Layer->ShapeCount(), 5);
    TGIS_Shape* shape = ByHandle(*opened.Layer, c.Handle);
    ASSERT_NE(shape, nullptr);
    if (*c.Field != '\0')
      shape->MakeEditable()->SetField(c.Field, std::string("Gate"));
    else
      shape->MakeEditable()->Reset();
    const std::string error =
        *c.Field != '\0' ? std::string(c.Error)
                         : "0110 Invalid parameter " +
                               Format(cleared, {std::string(c.Error), std::string(c.Handle)});
    EXPECT_EQ(fmttest::ErrorText([&] { opened.Save(); }), error);
    EXPECT_TRUE(TTempDir::Read(path) == drawing) << "the file as it was";
    EXPECT_EQ(opened.Layer->ShapeCount(), 5);
    EXPECT_NE(ByHandle(*opened.Layer, c.Handle), nullptr);
  }
  EXPECT_EQ(TypeAndSave(path, "2", "DXF_COLOR", 3), "");
  TOpened back = OpenAt(TDoor::Factory, path);
  ASSERT_NE(back.Layer, nullptr);
  EXPECT_EQ(back.Layer->ShapeCount(), 5);
  TGIS_Shape* empty = ByHandle(*back.Layer, "2");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(VarToStr(empty->GetField("DXF_COLOR")), "3");
  EXPECT_EQ(VarToStr(empty->GetField("NOTE")), "x");
  EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A1")->GetField("OWNER")), "A");
}

TEST(DxfKeptDrawing, AFieldNameBeyondAsciiIsRenamedAndDeletedInTheDrawingsPage) {
  // A field of the extended data whose name has a byte beyond ASCII
  // ("\xFF", which is no UTF-8) is the name as the reader decoded it, in the
  // page the drawing's header names (1252 or 1251), or in the page taken for
  // a drawing that names none; renamed or deleted, the save finds its value
  // in every entity that holds it, and the old value never reads back.
  struct TPageCase {
    const char* Name;
    const char* Header;
  };
  const TPageCase pages[] = {
      {"no header", ""},
      {"ANSI_1252", "0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "},
      {"ANSI_1251", "0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1251 0 ENDSEC "},
  };
  TTempDir dir("dxf-field-beyond-ascii");
  int n = 0;
  for (const TPageCase& page : pages)
    for (const bool binary : {false, true})
      for (const bool deleted : {false, true}) {
        SCOPED_TRACE(std::string(page.Name) + (binary ? ", binary" : ", ASCII") +
                     (deleted ? ", deleted" : ", renamed"));
        const std::string ascii =
            Groups(std::string(page.Header) +
                   "0 SECTION 2 ENTITIES 0 POINT 5 A1 8 0 10 0 20 0 30 0 "
                   "1001 ADE 1002 { 1000 \xFF=3 1000 NOTE=x 1002 } "
                   "0 LINE 5 B1 8 0 10 0 20 0 30 0 11 9 21 9 31 0 0 ENDSEC 0 EOF");
        const std::string drawing =
            binary ? std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) +
                         GisDxfBinaryGroups(ascii, false)
                   : ascii;
        const std::string path = dir.Write(IntToStr(n++) + ".dxf", drawing);
        std::string name;
        {
          TOpened opened = OpenAt(TDoor::Factory, path);
          ASSERT_NE(opened.Layer, nullptr);
          ASSERT_EQ(opened.Layer->ShapeCount(), 2);
          for (int i = 0; i < opened.Layer->FieldCount(); ++i) {
            const std::string f = opened.Layer->GetFieldInfo(i)->NewName;
            if (f.rfind("DXF_", 0) != 0 && f != "NOTE") name = f;
          }
          ASSERT_FALSE(name.empty());
          TGIS_Shape* point = ByHandle(*opened.Layer, "A1");
          ASSERT_NE(point, nullptr);
          ASSERT_EQ(VarToStr(point->GetField(name)), "3");
          if (deleted) {
            opened.Layer->DeleteField(name);
          } else {
            const TGIS_FieldInfo& info = *opened.Layer->GetFieldInfo(opened.Layer->FindField(name));
            opened.Layer->ChangeField(name, "RENAMED", info.NewWidth, info.NewDecimal);
          }
          opened.Save();
        }
        TOpened back = OpenAt(TDoor::Factory, path);
        ASSERT_NE(back.Layer, nullptr);
        EXPECT_EQ(back.Layer->ShapeCount(), 2);
        TGIS_Shape* point = ByHandle(*back.Layer, "A1");
        ASSERT_NE(point, nullptr);
        EXPECT_TRUE(back.Layer->FindField(name) < 0 || VarToStr(point->GetField(name)).empty())
            << "the old field's value reads back";
        if (!deleted) {
          EXPECT_EQ(VarToStr(point->GetField("RENAMED")), "3");
        }
        EXPECT_EQ(VarToStr(point->GetField("NOTE")), "x");
      }
}

TEST(DxfKeptDrawing, AnApplicationNamedWithAControlByteAtItsEndIsFoundByTheSave) {
  // In a binary drawing the name of this program's extended data ("ADE")
  // and its closing brace may end in a control byte; the reader takes them
  // as they are without it, and so does the save: a field renamed or
  // deleted is renamed or left out in that data, and a group after the
  // brace, which is none of it, stays. (Compared by its bytes, the name was
  // missed and the old value read back.)
  const struct {
    const char* Name;
    std::string App, Brace;
  } cases[] = {
      {"ADE\\x01", std::string("ADE\x01"), "}"},
      {"}\\x01", "ADE", std::string("}\x01")},
      {"ADE\\x01 and }\\x01", std::string("ADE\x01"), std::string("}\x01")},
  };
  // the entities A1 and A2 holding `field` with the values A and B ("": none)
  auto drawing = [](const std::string& app, const std::string& brace, const std::string& field) {
    auto groups = [](const std::string& pairs) { return GisDxfBinaryGroups(Groups(pairs), false); };
    const std::string owner1 = field.empty() ? "" : "1000 " + field + "=A ",
                      owner2 = field.empty() ? "" : "1000 " + field + "=B ";
    return std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) +
           groups("0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
                  "0 SECTION 2 ENTITIES 0 POINT 5 A1 8 0 10 1 20 2 30 0") +
           GisDxfBinaryGroup(1001, app, false) + groups("1002 { " + owner1 + "1000 NOTE=n") +
           GisDxfBinaryGroup(1002, brace, false) +
           groups("1000 OWNER=Z 0 POINT 5 A2 8 0 10 3 20 4 30 0 1001 ADE 1002 { " + owner2 +
                  "1002 } 0 ENDSEC 0 EOF");
  };
  TTempDir dir("dxf-app-control-byte");
  int n = 0;
  for (const auto& c : cases)
    for (const bool deleted : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (deleted ? ", deleted" : ", renamed"));
      const std::string path = dir.Write(IntToStr(n++) + ".dxf", drawing(c.App, c.Brace, "OWNER"));
      {
        TOpened opened = OpenAt(TDoor::Factory, path);
        ASSERT_NE(opened.Layer, nullptr);
        ASSERT_EQ(opened.Layer->ShapeCount(), 2);
        ASSERT_EQ(VarToStr(ByHandle(*opened.Layer, "A1")->GetField("OWNER")), "A");
        if (deleted) {
          opened.Layer->DeleteField("OWNER");
        } else {
          const TGIS_FieldInfo& info =
              *opened.Layer->GetFieldInfo(opened.Layer->FindField("OWNER"));
          opened.Layer->ChangeField("OWNER", "KEEPER", info.NewWidth, info.NewDecimal);
        }
        EXPECT_EQ(fmttest::ErrorText([&] { opened.Save(); }), "");
      }
      EXPECT_TRUE(TTempDir::Read(path) == drawing(c.App, c.Brace, deleted ? "" : "KEEPER"))
          << "only OWNER's groups of the extended data";
      TOpened back = OpenAt(TDoor::Factory, path);
      ASSERT_NE(back.Layer, nullptr);
      ASSERT_EQ(back.Layer->ShapeCount(), 2);
      EXPECT_LT(back.Layer->FindField("OWNER"), 0);
      EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A1")->GetField("NOTE")), "n");
      if (!deleted) {
        EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A1")->GetField("KEEPER")), "A");
        EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A2")->GetField("KEEPER")), "B");
      }
    }
}

TEST(DxfKeptDrawing, AGroup1001OutsideAnEntityOpensNoExtendedData) {
  // A group 1001 opens an entity's extended data, which runs to the
  // entity's end; one outside an entity (a damaged header) opens nothing:
  // the header's variables after it are read, the drawing's text in the
  // page they name, and a label typed goes in that page. (Taken as
  // extended data, the rest of the header was passed over: the text read
  // as UTF-8 or 1252 and the label went in UTF-8.) ASCII and binary alike.
  const struct {
    const char* Name;
    const char* Header;
  } cases[] = {
      {"1001 before the page", "9 $ACADVER 1 AC1015 1001 X 9 $DWGCODEPAGE 3 ANSI_1251"},
      {"1001 right after the section's name",
       "1001 X 9 $ACADVER 1 AC1015 9 $DWGCODEPAGE 3 ANSI_1251"},
      {"1001 with its extended data", "1001 X 1000 y 9 $ACADVER 1 AC1015 1001 X 1070 1 "
                                      "9 $DWGCODEPAGE 3 ANSI_1251"},
  };
  // A1's text, "ИМЯ" in 1251, and the label typed into A2, "Дом"
  const std::string name = "\xC8\xCC\xDF", typed = "\xD0\x94\xD0\xBE\xD0\xBC";
  auto drawing = [&name](const char* header, const std::string& label, bool binary) {
    const std::string ascii =
        Groups(std::string("0 SECTION 2 HEADER ") + header +
               " 0 ENDSEC 0 SECTION 2 ENTITIES 0 TEXT 5 A1 8 0 10 0 20 0 40 2.5 1 " + name +
               " 0 TEXT 5 A2 8 0 10 5 20 0 40 2.5 1 " + label + " 0 ENDSEC 0 EOF");
    return binary
               ? std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + GisDxfBinaryGroups(ascii, false)
               : ascii;
  };
  TTempDir dir("dxf-1001-outside");
  int n = 0;
  for (const auto& c : cases)
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (binary ? ", binary" : ", ASCII"));
      const std::string path = dir.Write(IntToStr(n++) + ".dxf", drawing(c.Header, "Old", binary));
      {
        TOpened opened = OpenAt(TDoor::Factory, path);
        ASSERT_NE(opened.Layer, nullptr);
        EXPECT_EQ(opened.Layer->GetCodePage(), 1251);
        TGIS_Shape* a1 = ByHandle(*opened.Layer, "A1");
        ASSERT_NE(a1, nullptr);
        EXPECT_EQ(VarToStr(a1->GetField("DXF_LABEL")), GisConvertCodePage(name, 1251, CP_UTF8));
      }
      EXPECT_EQ(TypeAndSave(path, "A2", "DXF_LABEL", typed), "");
      EXPECT_TRUE(TTempDir::Read(path) ==
                  drawing(c.Header, GisConvertCodePage(typed, CP_UTF8, 1251), binary))
          << "the label in 1251, every other byte as it was";
      TOpened back = OpenAt(TDoor::Factory, path);
      ASSERT_NE(back.Layer, nullptr);
      ASSERT_EQ(back.Layer->ShapeCount(), 2);
      EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A2")->GetField("DXF_LABEL")), typed);
      EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A1")->GetField("DXF_LABEL")),
                GisConvertCodePage(name, 1251, CP_UTF8));
    }
}

TEST(DxfKeptDrawing, AFieldRenamedBySaveAfterSaveIsFoundByTheNameTheFileHolds) {
  // Two saves in one session, each after a change of the field OWNER: the
  // second finds the field's values by the name the first wrote (a delete
  // after a rename left the values under the new name, the deleted field
  // came back at the next open; a second rename was lost). Every other
  // byte stays; the file reads back with the fields as the layer has them.
  enum class TStep { Rename, Delete, Type };
  struct TChange {
    TStep Step;
    const char* Name; // the field's name at the change
    const char* To;   // its new name, or the value typed into A1
  };
  const struct {
    const char* Name;
    TChange First, Second;
    const char* Owner1; // A1's and A2's groups of the field after both saves
    const char* Owner2;
    const char* Field; // the field's name then ("" where deleted)
  } cases[] = {
      {"renamed, then deleted",
       {TStep::Rename, "OWNER", "R1"},
       {TStep::Delete, "R1", ""},
       "",
       "",
       ""},
      {"renamed twice",
       {TStep::Rename, "OWNER", "R1"},
       {TStep::Rename, "R1", "R2"},
       "1000 R2=A ",
       "1000 R2=B ",
       "R2"},
      {"renamed and back",
       {TStep::Rename, "OWNER", "R1"},
       {TStep::Rename, "R1", "OWNER"},
       "1000 OWNER=A ",
       "1000 OWNER=B ",
       "OWNER"},
      {"renamed, then a value typed",
       {TStep::Rename, "OWNER", "R1"},
       {TStep::Type, "R1", "Typed"},
       "1000 R1=Typed ",
       "1000 R1=B ",
       "R1"},
  };
  auto drawing = [](const std::string& owner1, const std::string& owner2) {
    return Groups("0 SECTION 2 ENTITIES 0 POINT 5 A1 8 0 10 1 20 2 1001 ADE 1002 { " + owner1 +
                  "1000 NOTE=n 1002 } 0 POINT 5 A2 8 0 10 3 20 4 1001 ADE 1002 { " + owner2 +
                  "1002 } 0 ENDSEC 0 EOF");
  };
  TTempDir dir("dxf-rename-twice");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path =
        dir.Write(IntToStr(n++) + ".dxf", drawing("1000 OWNER=A ", "1000 OWNER=B "));
    {
      TOpened opened = OpenAt(TDoor::Factory, path);
      ASSERT_NE(opened.Layer, nullptr);
      TGIS_LayerVector& layer = *opened.Layer;
      for (const TChange& change : {c.First, c.Second}) {
        ASSERT_GE(layer.FindField(change.Name), 0) << change.Name;
        if (change.Step == TStep::Rename) {
          const TGIS_FieldInfo& info = *layer.GetFieldInfo(layer.FindField(change.Name));
          layer.ChangeField(change.Name, change.To, info.NewWidth, info.NewDecimal);
        } else if (change.Step == TStep::Delete) {
          layer.DeleteField(change.Name);
        } else {
          ByHandle(layer, "A1")->MakeEditable()->SetField(change.Name, std::string(change.To));
        }
        EXPECT_EQ(fmttest::ErrorText([&] { opened.Save(); }), "");
      }
    }
    EXPECT_EQ(TTempDir::Read(path), drawing(c.Owner1, c.Owner2));
    TOpened back = OpenAt(TDoor::Factory, path);
    ASSERT_NE(back.Layer, nullptr);
    ASSERT_EQ(back.Layer->ShapeCount(), 2);
    for (const char* gone : {"OWNER", "R1", "R2"})
      if (std::string(gone) != c.Field) EXPECT_LT(back.Layer->FindField(gone), 0) << gone;
    EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A1")->GetField("NOTE")), "n");
    if (*c.Field == '\0') continue;
    const std::string owner1 = c.Owner1;
    EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A1")->GetField(c.Field)),
              owner1.substr(owner1.find('=') + 1, owner1.size() - owner1.find('=') - 2));
    EXPECT_EQ(VarToStr(ByHandle(*back.Layer, "A2")->GetField(c.Field)), "B");
  }
}

TEST(DxfKeptDrawing, AVertexNamedWithAControlByteAtItsEndStaysTheVertexOfItsPolyline) {
  // In a binary drawing an entity's name may end in a control byte
  // ("VERTEX\x01"); the polyline reads it as its vertex, and a save over the
  // drawing takes it so too: a vertex moved changes that vertex's X and Y
  // and nothing else, the names as they stand. (Taken by its raw bytes the
  // polyline had no vertex of its own and was written anew.)
  auto drawing = [](const char* x, const char* y) {
    auto groups = [](const std::string& pairs) { return GisDxfBinaryGroups(Groups(pairs), false); };
    const std::string vertex = GisDxfBinaryGroup(0, std::string("VERTEX\x01"), false);
    return std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) +
           groups("0 SECTION 2 HEADER 9 $ACADVER 1 AC1009 9 $DWGCODEPAGE 3 ANSI_1252 0 ENDSEC "
                  "0 SECTION 2 ENTITIES 0 POLYLINE 5 A1 8 pipes 66 1 70 0 10 0 20 0 30 0") +
           vertex + groups("8 pipes 10 1 20 2 30 0") + vertex +
           groups(std::string("8 pipes 10 ") + x + " 20 " + y + " 30 0") +
           groups("0 SEQEND 8 pipes 0 POINT 5 B1 8 0 10 5 20 5 30 0 0 ENDSEC 0 EOF");
  };
  TTempDir dir("dxf-vertex-control-byte");
  const std::string path = dir.Write("drawing.dxf", drawing("5", "6"));
  {
    TOpened opened = OpenAt(TDoor::Factory, path);
    ASSERT_NE(opened.Layer, nullptr);
    ASSERT_EQ(opened.Layer->ShapeCount(), 2);
    TGIS_Shape* line = ByHandle(*opened.Layer, "A1");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetNumParts(), 1);
    ASSERT_EQ(line->GetPartSize(0), 2);
    line->MakeEditable()->SetPoint(0, 1, TGIS_Point{7, 8});
    opened.Save();
  }
  EXPECT_EQ(TTempDir::Read(path), drawing("7", "8"));
  TOpened back = OpenAt(TDoor::Factory, path);
  ASSERT_NE(back.Layer, nullptr);
  EXPECT_EQ(back.Layer->ShapeCount(), 2);
  TGIS_Shape* line = ByHandle(*back.Layer, "A1");
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->GetPartSize(0), 2);
  EXPECT_EQ(line->GetPoint(0, 1).X, 7);
  EXPECT_EQ(line->GetPoint(0, 1).Y, 8);
}

} // namespace dxfkept
