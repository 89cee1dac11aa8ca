// The DXF harnesses' common pass: open a drawing (an error keeps what was
// read), then read back every shape's extent and values, and draw it (the
// harness calls StartDrawing); and the edits made before a save over it.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/FuzzDraw.h"
#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerDXFGroups.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace skfuzz {

/// Opens the drawing into `layer` and walks it; raises nothing of the project's own.
inline void OpenAndWalkDxf(TGIS_LayerDXF& layer, const std::string& path) {
  try {
    layer.SetPath(path);
    try {
      layer.Open();
    } catch (const Exception&) {
      // What was read before the error stays and is walked below.
    }
    for (int i = 0; i < layer.ShapeCount(); ++i) {
      TGIS_Shape* s = layer.ShapeAt(i);
      s->GetExtentRaw();
      for (int f = 0; f < layer.FieldCount(); ++f)
        s->GetField(layer.GetFieldInfo(f)->NewName);
    }
    layer.RecalcExtent();
    DrawLayer(layer);
  } catch (const Exception&) {
  }
}

/// The edits a save over the file writes into the entities they change:
/// values typed (a colour, a drawing layer, a label, the last field), a
/// vertex moved, a vertex added, each to another of the first shapes.
inline void EditDxfShapes(TGIS_LayerDXF& layer) {
  auto shape = [&](int i) -> TGIS_Shape* {
    return i < layer.ShapeCount() ? layer.ShapeAt(i)->MakeEditable() : nullptr;
  };
  try {
    if (TGIS_Shape* s = shape(1)) s->SetField("DXF_COLOR", 1);
    if (TGIS_Shape* s = shape(0)) s->SetField("DXF_LAYER", "Typed");
    if (TGIS_Shape* s = shape(2); s != nullptr && s->GetNumPoints() > 0) {
      const TGIS_Point3D p = s->GetPoint3D(0, 0);
      if (s->ShapeType() == gisShapeTypePoint) {
        s->Reset();
        s->AddPart();
        s->AddPoint3D(TGIS_Point3D{p.X + 1, p.Y - 1, p.Z, 0});
      } else {
        s->SetPoint(0, 0, TGIS_Point{p.X + 1, p.Y - 1});
      }
    }
    if (TGIS_Shape* s = shape(3); s != nullptr && s->ShapeType() == gisShapeTypeArc)
      s->AddPoint(TGIS_Point{1, 2});
    if (TGIS_Shape* s = shape(4)) {
      s->SetField("DXF_LABEL", "a^b\\{c}%%d");
      if (layer.FieldCount() > 0)
        s->SetField(layer.GetFieldInfo(layer.FieldCount() - 1)->NewName, "typed");
    }
  } catch (const Exception&) {
  }
}

/// A drawing cut where a save over it keeps or patches: everything up to
/// the first entity of the first ENTITIES section (outside the blocks and
/// the tables, as the reader finds it), each entity of it (with
/// its vertices, attributes and SEQEND), and everything from its ENDSEC on;
/// for each entity its kind, its handle and how many colour groups (62) it
/// has of its own; every handle of the drawing counted.
struct TDxfCut {
  std::string Head, Tail;
  std::vector<std::string> Entities, Kinds, Handles;
  std::vector<int> Colours;
  std::map<std::string, int> AllHandles;
  bool Whole = false; // the section ends, and every group reads
};

inline TDxfCut CutDxf(const std::string& bytes) {
  TDxfCut out;
  TGIS_DxfGroups g(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                   std::int64_t(bytes.size()), "cut");
  int state = 0; // before the section, in it, after it
  bool own = false;
  // (as the reader finds the section: a block's groups up to its ENDBLK and
  // the tables up to the next SECTION are passed over)
  bool inBlock = false, inTables = false;
  try {
    while (!g.EndOfData()) {
      const std::int64_t start = g.Position();
      g.Read();
      const std::string_view value = GisDxfName(g.Raw());
      if (state == 1 && g.Code() == 0) {
        if (value == "ENDSEC") {
          state = 2;
          out.Whole = true;
        } else if (value != "VERTEX" && value != "ATTRIB" && value != "SEQEND") {
          out.Entities.emplace_back();
          out.Kinds.emplace_back(value);
          out.Handles.emplace_back();
          out.Colours.push_back(0);
          own = true;
        } else {
          own = false;
        }
      }
      if (g.Code() == 1001) own = false; // the extended data runs to the entity's end
      const std::string group = bytes.substr(std::size_t(start), std::size_t(g.Position() - start));
      std::string& into = state == 0   ? out.Head
                          : state == 2 ? out.Tail
                          : out.Entities.empty() ? out.Head
                                                 : out.Entities.back();
      into += group;
      if (g.Code() == 5) ++out.AllHandles[Trim(g.Text())];
      if (state == 1 && own && !out.Entities.empty()) {
        if (g.Code() == 5 && out.Handles.back().empty()) out.Handles.back() = Trim(g.Text());
        if (g.Code() == 62) ++out.Colours.back();
      }
      if (state == 0 && g.Is(0, "BLOCK") && !inTables) inBlock = true;
      if (inBlock && (g.Is(0, "ENDBLK") || g.Is(1, "ENDBLK"))) inBlock = false;
      if (state == 0 && g.Is(2, "TABLES") && !inBlock) inTables = true;
      if (inTables && g.Is(0, "SECTION")) inTables = false;
      if (state == 0 && !inBlock && !inTables && g.Is(2, "ENTITIES")) state = 1;
      if (state == 0 && g.Is(0, "EOF")) break;
    }
  } catch (const Exception&) {
    out.Whole = false;
  }
  return out;
}

/// The bytes of the file at `path` (none where it cannot be read).
inline std::string ReadDxf(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

/// A colour typed into one entity of the drawing `bytes` that gave one
/// shape and holds one colour group, saved over its file: every other
/// entity and everything after the section byte for byte, as many entities;
/// read again, the colour as typed, and (where the header stayed) as many
/// shapes.
inline void CheckColourTypedKeepsDrawing(const std::string& bytes, const std::string& name) {
  if (bytes.find("DXF_HANDLE") != std::string::npos) return; // handles given by extended data
  const TDxfCut before = CutDxf(bytes);
  if (!before.Whole) return;
  Put(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const std::string path = Folder() + name;
  TGIS_LayerDXF layer;
  try {
    layer.SetPath(path);
    layer.Open();
  } catch (const Exception&) {
    return;
  }
  if (!layer.HasKeptDrawing()) return;
  std::map<std::string, int> shapesOf;
  for (int i = 0; i < layer.ShapeCount(); ++i)
    ++shapesOf[VarToStr(layer.ShapeAt(i)->GetField("DXF_HANDLE"))];
  static const char* const kinds[] = {"POINT", "LINE",   "TEXT",   "CIRCLE", "ARC",
                                      "LWPOLYLINE", "POLYLINE", "ELLIPSE", "SOLID", "3DFACE"};
  std::size_t chosen = before.Entities.size();
  for (std::size_t i = 0; i < before.Entities.size() && chosen == before.Entities.size(); ++i) {
    const std::string& h = before.Handles[i];
    bool kind = false;
    for (const char* k : kinds)
      kind = kind || before.Kinds[i] == k;
    if (kind && !h.empty() && before.Colours[i] == 1 && before.AllHandles.at(h) == 1 &&
        shapesOf[h] == 1)
      chosen = i;
  }
  if (chosen == before.Entities.size()) return;
  const std::string handle = before.Handles[chosen];
  TGIS_Shape* shape = nullptr;
  for (int i = 0; i < layer.ShapeCount() && shape == nullptr; ++i)
    if (VarToStr(layer.ShapeAt(i)->GetField("DXF_HANDLE")) == handle) shape = layer.ShapeAt(i);
  const int colour = VarToStr(shape->GetField("DXF_COLOR")) == "3" ? 4 : 3;
  const int shapes = layer.ShapeCount();
  try {
    shape->MakeEditable()->SetField("DXF_COLOR", colour);
    layer.SaveData();
  } catch (const Exception&) {
    Check(false, "a colour typed into a kept drawing is saved");
  }
  const TDxfCut after = CutDxf(ReadDxf(path));
  Check(after.Whole, "the saved drawing's entities end");
  Check(after.Tail == before.Tail, "everything after the entities byte for byte");
  Check(after.Entities.size() == before.Entities.size(), "as many entities");
  for (std::size_t i = 0; i < before.Entities.size(); ++i)
    if (i != chosen) Check(after.Entities[i] == before.Entities[i], "an untouched entity byte for byte");
  Check(after.Handles[chosen] == handle, "the edited entity keeps its handle");
  TGIS_LayerDXF again;
  try {
    again.SetPath(path);
    again.Open();
  } catch (const Exception&) {
    Check(false, "the saved drawing opens");
  }
  // (a header whose extent grew to hold the shapes may take in more)
  if (after.Head == before.Head) Check(again.ShapeCount() == shapes, "as many shapes");
  bool found = false;
  for (int i = 0; i < again.ShapeCount(); ++i)
    if (VarToStr(again.ShapeAt(i)->GetField("DXF_HANDLE")) == handle) {
      found = true;
      Check(VarToStr(again.ShapeAt(i)->GetField("DXF_COLOR")) == IntToStr(colour),
            "the colour typed reads back");
    }
  Check(found, "the edited entity's shape reads back");
}

} // namespace skfuzz
