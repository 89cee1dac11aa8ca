// Saves over a DXF drawing after generated edits and reads it back. The
// edits (a colour typed, a value typed into a field, a label typed, a field
// renamed or deleted, a vertex moved, a shape deleted) go into shapes of
// entities the drawing names by a handle of their own; the save over the
// file must then keep byte for byte, in their order, every entity the edits
// did not touch (a field renamed or deleted touches the entities whose
// extended data names it) and everything after the entities (and before
// them where no vertex moved), drop the entity of a shape deleted, and read
// back as many shapes as before less those deleted, every edited value as
// typed and every moved vertex where it was moved to. A save that fails
// leaves the file as it was. The harness stops where not.
//
// Input: four edits of two bytes each (the edit and its variant, the shape),
// then the drawing's bytes (ASCII or binary).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/DxfFuzz.h"
#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisFieldInfo.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerDXF.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr std::size_t EDIT_BYTES = 8;

/// What the edits did to one shape, and what its read-back must show.
struct TEdited {
  std::string Handle;
  bool Single = false; // its entity gave this shape only
  bool Deleted = false;
  std::set<int> Typed;   // fields given a value (by index: a rename keeps it)
  std::set<int> Dropped; // fields deleted while the shape held a value
  std::vector<TGIS_Point> Moved;
};

/// Values typed: plain, with the drawing's escapes, Latin letters beyond
/// ASCII, a Cyrillic one (which an ANSI_1252 drawing cannot hold: its save
/// fails), two lines, none.
const char* const VALUES[] = {"Gate 7",     "a^b\\{c}%%d", ("Stra\xC3\x9F" "e 7 \xC2\xB0"),
                              "\xD0\x94om", "two\nlines",  ""};

bool IsOwnField(const TGIS_FieldInfo& f) {
  return !f.Deleted && f.NewName.rfind("DXF_", 0) != 0;
}

/// The fields a value may be typed into: the drawing layer and every field
/// of the extended data.
std::vector<int> TypableFields(TGIS_LayerDXF& layer) {
  std::vector<int> out;
  for (int i = 0; i < layer.FieldCount(); ++i) {
    const TGIS_FieldInfo& f = *layer.GetFieldInfo(i);
    if (!f.Deleted && (f.NewName == "DXF_LAYER" || IsOwnField(f))) out.push_back(i);
  }
  return out;
}

TGIS_Shape* ShapeOf(TGIS_LayerDXF& layer, const std::string& handle) {
  for (int i = 0; i < layer.ShapeCount(); ++i)
    if (VarToStr(layer.ShapeAt(i)->GetField("DXF_HANDLE")) == handle) return layer.ShapeAt(i);
  return nullptr;
}

bool HasVertexNear(TGIS_Shape& shape, const TGIS_Point& p) {
  const double tolerance = 1e-9 * std::max({1.0, std::fabs(p.X), std::fabs(p.Y)});
  for (int part = 0; part < shape.GetNumParts(); ++part)
    for (int i = 0; i < shape.GetPartSize(part); ++i) {
      const TGIS_Point q = shape.GetPoint(part, i);
      if (std::fabs(q.X - p.X) <= tolerance && std::fabs(q.Y - p.Y) <= tolerance) return true;
    }
  return false;
}

/// Opens the drawing with every shape, those beyond the header's extent
/// too (a vertex moved out of it grows the extent a save writes); false
/// where it does not open.
bool OpenWhole(TGIS_LayerDXF& layer, const std::string& path) {
  try {
    layer.SetClipToHeaderExtent(false);
    layer.SetPath(path);
    layer.Open();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool ContainsNoCase(const std::string& text, const std::string& word) {
  return !word.empty() && UpperCase(text).find(UpperCase(word)) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skfuzz;
  if (size <= EDIT_BYTES) return 0;
  const std::string original = Text(data + EDIT_BYTES, size - EDIT_BYTES);
  if (original.find("DXF_HANDLE") != std::string::npos) return 0; // handles given by extended data
  const TDxfCut before = CutDxf(original);
  if (!before.Whole) return 0;
  Put("e.dxf", reinterpret_cast<const std::uint8_t*>(original.data()), original.size());
  const std::string path = Folder() + "e.dxf";
  TGIS_LayerDXF layer;
  if (!OpenWhole(layer, path) || !layer.HasKeptDrawing()) return 0;

  // The shapes an edit may choose: those of an entity with a handle of its own.
  std::map<std::string, int> shapesOf;
  for (int i = 0; i < layer.ShapeCount(); ++i)
    ++shapesOf[VarToStr(layer.ShapeAt(i)->GetField("DXF_HANDLE"))];
  std::map<std::string, std::size_t> entityOf;
  for (std::size_t i = 0; i < before.Entities.size(); ++i)
    if (!before.Handles[i].empty() && before.AllHandles.at(before.Handles[i]) == 1)
      entityOf[before.Handles[i]] = i;
  std::vector<int> choosable;
  for (int i = 0; i < layer.ShapeCount(); ++i)
    if (entityOf.count(VarToStr(layer.ShapeAt(i)->GetField("DXF_HANDLE"))) != 0)
      choosable.push_back(i);
  const int shapes = layer.ShapeCount();

  std::map<int, TEdited> edited; // by position in the layer
  std::set<std::string> fieldsChanged; // names a rename or deletion touched
  bool moved = false;
  int renames = 0;
  for (std::size_t e = 0; e < EDIT_BYTES; e += 2) {
    const int kind = data[e] % 8, variant = data[e] / 8;
    if (kind == 0 || choosable.empty()) continue;
    const int position = choosable[data[e + 1] % choosable.size()];
    if (layer.ShapeAt(position)->IsDeleted()) continue;
    // (a field renamed or deleted notes the shapes holding it, not this one)
    const bool ofShape = kind != 4 && kind != 5;
    TEdited& note = ofShape ? edited[position] : edited[-1];
    note.Handle = VarToStr(layer.ShapeAt(position)->GetField("DXF_HANDLE"));
    note.Single = shapesOf[note.Handle] == 1;
    try {
      TGIS_Shape* shape = ofShape ? layer.ShapeAt(position)->MakeEditable() : nullptr;
      const std::string value = VALUES[variant % std::size(VALUES)];
      switch (kind) {
      case 1: // a colour typed
        shape->SetField("DXF_COLOR", 1 + (variant * 37) % 255);
        note.Typed.insert(layer.FindField("DXF_COLOR"));
        break;
      case 2: { // a value typed into a field
        const std::vector<int> fields = TypableFields(layer);
        const int f = fields[variant % fields.size()];
        shape->SetField(layer.GetFieldInfo(f)->NewName, value);
        note.Typed.insert(f);
        break;
      }
      case 3: // a label typed
        shape->SetField("DXF_LABEL", value);
        note.Typed.insert(layer.FindField("DXF_LABEL"));
        break;
      case 4:   // a field renamed
      case 5: { // a field deleted
        std::vector<int> own;
        for (int f : TypableFields(layer))
          if (IsOwnField(*layer.GetFieldInfo(f))) own.push_back(f);
        if (own.empty()) break;
        const int f = own[variant % own.size()];
        const std::string name = layer.GetFieldInfo(f)->NewName;
        // (as the drawing may hold the name: in UTF-8, in its page, or, in
        // one that names none, in the single-byte page its text is read in)
        fieldsChanged.insert(name);
        for (const int page : {layer.GetCodePage(), 1252}) {
          try {
            if (page != CP_UTF8)
              fieldsChanged.insert(GisFieldTextToCodePage(name, name, CP_UTF8, page));
          } catch (const Exception&) {
            // (a name the page lacks is not held in it)
          }
        }
        // every shape of a handle of its own holding a value notes it
        std::vector<int> holders;
        for (int i : choosable)
          if (!layer.ShapeAt(i)->IsDeleted() && !VarToStr(layer.ShapeAt(i)->GetField(name)).empty())
            holders.push_back(i);
        if (kind == 4) {
          const TGIS_FieldInfo& info = *layer.GetFieldInfo(f);
          layer.ChangeField(name, "RENAMED" + IntToStr(renames++), info.NewWidth, info.NewDecimal);
        } else {
          layer.DeleteField(name);
        }
        for (int i : holders) {
          TEdited& holder = edited[i];
          holder.Handle = VarToStr(layer.ShapeAt(i)->GetField("DXF_HANDLE"));
          holder.Single = shapesOf[holder.Handle] == 1;
          (kind == 4 ? holder.Typed : holder.Dropped).insert(f);
        }
        break;
      }
      case 6: { // a vertex moved
        if (shape->GetNumParts() == 0 || shape->GetPartSize(0) == 0) break;
        const int index = variant % shape->GetPartSize(0);
        const TGIS_Point3D p = shape->GetPoint3D(0, index);
        const TGIS_Point to{p.X + 1 + variant % 3, p.Y - 0.5};
        if (shape->ShapeType() == gisShapeTypePoint) {
          shape->Reset();
          shape->AddPart();
          shape->AddPoint3D(TGIS_Point3D{to.X, to.Y, p.Z, 0});
        } else {
          shape->SetPoint(0, index, to);
        }
        note.Moved.push_back(to);
        moved = true;
        break;
      }
      case 7: // the shape deleted
        shape->Delete();
        note.Deleted = true;
        break;
      }
    } catch (const Exception&) {
      // an edit the shape refuses is no edit
    }
  }

  edited.erase(-1);
  // The values the edited shapes hold now, by field index.
  std::map<int, std::map<int, std::string>> typed;
  std::map<int, std::vector<TGIS_Point>> movedTo;
  int deleted = 0;
  for (auto& [position, note] : edited) {
    TGIS_Shape* shape = layer.ShapeAt(position);
    if (note.Deleted || shape->IsDeleted()) {
      note.Deleted = true;
      ++deleted;
      continue;
    }
    for (int f : note.Typed)
      if (!layer.GetFieldInfo(f)->Deleted)
        typed[position][f] = VarToStr(shape->GetField(layer.GetFieldInfo(f)->NewName));
    // a vertex moved twice, or a point reset, stands where the last move left it
    for (const TGIS_Point& p : note.Moved)
      if (HasVertexNear(*shape, p)) movedTo[position].push_back(p);
  }

  try {
    layer.SaveData();
  } catch (const Exception&) {
    Check(ReadDxf(path) == original, "a save that fails leaves the file as it was");
    return 0;
  }
  const TDxfCut after = CutDxf(ReadDxf(path));
  Check(after.Whole, "the saved drawing's entities end");
  Check(after.Tail == before.Tail, "everything after the entities byte for byte");
  if (!moved) Check(after.Head == before.Head, "everything before the entities byte for byte");

  // Every entity no edit touched, byte for byte and in its order; at most
  // as many others as the edited entities could be written into.
  std::set<std::string> touched;
  std::size_t room = 0;
  for (const auto& [position, note] : edited)
    if (touched.insert(note.Handle).second) room += std::size_t(std::max(1, shapesOf[note.Handle]));
  std::size_t next = 0, kept = 0;
  for (std::size_t i = 0; i < before.Entities.size(); ++i) {
    bool edits = touched.count(before.Handles[i]) != 0;
    for (const std::string& name : fieldsChanged)
      edits = edits || ContainsNoCase(before.Entities[i], name);
    if (edits) {
      room += touched.count(before.Handles[i]) != 0 ? 0 : 1;
      continue;
    }
    while (next < after.Entities.size() && after.Entities[next] != before.Entities[i])
      ++next;
    Check(next < after.Entities.size(), "an untouched entity byte for byte, in its order");
    ++next;
    ++kept;
  }
  Check(after.Entities.size() <= kept + room, "no more entities than the edits could write");
  for (const auto& [position, note] : edited)
    if (note.Deleted && note.Single)
      for (const std::string& h : after.Handles)
        Check(h != note.Handle, "the entity of a shape deleted is gone");

  TGIS_LayerDXF again;
  Check(OpenWhole(again, path), "the saved drawing opens");
  Check(again.ShapeCount() == shapes - deleted, "as many shapes less those deleted");
  for (const auto& [position, note] : edited) {
    if (note.Deleted || !note.Single) continue;
    TGIS_Shape* back = ShapeOf(again, note.Handle);
    Check(back != nullptr, "an edited entity's shape reads back");
    for (const auto& [f, value] : typed[position]) {
      const std::string name = layer.GetFieldInfo(f)->NewName;
      Check(again.FindField(name) >= 0, "a field typed or renamed reads back");
      Check(VarToStr(back->GetField(name)) == value, "a value reads back as typed");
    }
    for (int f : note.Dropped) {
      const std::string name = layer.GetFieldInfo(f)->Name;
      Check(again.FindField(name) < 0 || VarToStr(back->GetField(name)).empty(),
            "a field deleted reads back without its value");
    }
    for (const TGIS_Point& p : movedTo[position])
      Check(HasVertexNear(*back, p), "a moved vertex reads back where it was moved to");
  }
  return 0;
}
