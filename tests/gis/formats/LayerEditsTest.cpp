// Edits of a layer of every format that writes (held whole in memory or read
// from its file record by record) and of the formats only read: "undo all"
// gives back every shape as last read or saved, a copy of a stored shape is
// that shape, and every change of a shape's geometry is a change the save
// writes. Each save is compared byte for byte with the same file saved with
// only the edits that were kept, and read back by us and by GDAL.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gis/formats/GisFormatsLayers.h"
#include "gis/vector/GisShapeArc.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/gis/formats/ProjectedViewerSupport.h"
#include "tests/gis/viewer/ViewerTestSupport.h"
#include "tests/support/Oracles.h"

namespace edittest {

using sktest::TTempDir;

/// A format that writes: its files (the main one first) and whether GDAL
/// reads it.
struct TEditFormat {
  const char* Extension;
  std::vector<std::string> Companions;
  bool GdalReads;
};

const std::vector<TEditFormat> EDIT_FORMATS = {
    {".shp", {".shx", ".dbf"}, true}, {".mif", {".mid"}, true}, {".gml", {".xsd"}, true},
    {".dxf", {}, true},               {".dlg", {}, false},
};

constexpr int EDIT_COUNT = 5;

/// The vertices of the shape i of the fixture: a line of three.
std::vector<TGIS_Point> EditLineOf(int i) {
  const double x = 10 + 2 * i;
  return {{x, 20}, {x, 21}, {x + 1, 22}};
}

/// Five lines with a name and a number each.
std::unique_ptr<TGIS_LayerVector> EditSource() {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->Open();
  source->AddField("NAME", gisFieldTypeString, 12, 0);
  source->AddField("ID", gisFieldTypeNumber, 6, 0);
  for (int i = 0; i < EDIT_COUNT; ++i) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypeArc);
    s->Lock(2);
    s->AddPart();
    for (const TGIS_Point& p : EditLineOf(i))
      s->AddPoint(p);
    s->Unlock();
    s->SetField("NAME", "a" + IntToStr(i));
    s->SetField("ID", i + 1);
  }
  return source;
}

/// The layer the factory makes of `path`, opened.
std::unique_ptr<TGIS_LayerVector> OpenEdited(const std::string& path) {
  auto made = GisCreateLayer("edits", path);
  auto* vector = dynamic_cast<TGIS_LayerVector*>(made.get());
  if (vector == nullptr) throw Exception("no vector layer for " + path);
  made.release();
  std::unique_ptr<TGIS_LayerVector> layer(vector);
  layer->Open();
  return layer;
}

/// Writes the fixture to `path` through the factory's layer.
void WriteEdited(const std::string& path) {
  auto made = GisCreateLayer("edits", path);
  auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
  if (out == nullptr) throw Exception("no vector layer for " + path);
  auto source = EditSource();
  out->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

/// One shape as text: its vertices in layer units (every part), then NAME
/// and ID where the layer has them.
std::string EditShapeText(TGIS_Shape& shape) {
  std::string out;
  shape.Lock(2);
  for (int part = 0; part < shape.GetNumParts(); ++part) {
    out += part == 0 ? "" : " /";
    for (int i = 0; i < shape.GetPartSize(part); ++i) {
      const TGIS_Point p = shape.GetPoint(part, i);
      out += " " + GisFloatToStr(p.X) + "," + GisFloatToStr(p.Y);
    }
  }
  shape.Unlock();
  for (const char* field : {"NAME", "ID"})
    if (shape.Layer()->FindFieldIndex(field) >= 0)
      out += std::string(" |") + VarToStr(shape.GetFieldEx(field));
  return out;
}

/// The layer's shapes that are not deleted, in cursor order, a line each.
std::string EditShapesText(TGIS_LayerVector& layer) {
  std::string out;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* shape = layer.GetCurrentShape();
    if (shape != nullptr && !shape->IsDeleted()) out += EditShapeText(*shape) + "\n";
  }
  return out;
}

/// The UIDs of a pass over the layer.
std::vector<std::int32_t> EditUids(TGIS_LayerVector& layer) {
  std::vector<std::int32_t> uids;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext())
    uids.push_back(layer.GetCurrentShape()->Uid());
  return uids;
}

/// Gives a shape other vertices (all of its parts replaced by these).
void EditReshape(TGIS_Shape& shape, const std::vector<TGIS_Point>& points) {
  shape.Reset();
  shape.AddPart();
  for (const TGIS_Point& p : points)
    shape.AddPoint(p);
}

/// A line of three vertices at x, as a new shape of the layer.
TGIS_Shape* EditAddLine(TGIS_LayerVector& layer, double x) {
  TGIS_Shape* added = layer.CreateShape(gisShapeTypeArc);
  if (added == nullptr) throw Exception("the layer takes no line");
  EditReshape(*added, {{x, 30}, {x, 31}, {x + 1, 32}});
  return added;
}

/// The bytes of every file of a saved layer, the main one first.
std::string EditFiles(const std::string& path, const TEditFormat& w) {
  std::string out = TTempDir::Read(path);
  for (const std::string& c : w.Companions)
    out += "\n--" + c + "--\n" + TTempDir::Read(ChangeFileExt(path, c));
  return out;
}

} // namespace edittest

using namespace edittest;

// "Undo all" (RevertAll, and DiscardChanges that runs it) after edits in
// several orders gives back every shape as last read or saved; a new shape
// then saved is added to them: the file is byte for byte the one the same
// file gets with only that shape added, and GDAL reads the two alike.
TEST(LayerEdits, UndoAllGivesBackEveryShapeAsLastReadOrSaved) {
  GisFormatsRegisterLayers();
  const struct {
    const char* Name;
    /// Edits kept and saved before the edits that are undone (may be none).
    std::function<void(TGIS_LayerVector&, const std::vector<std::int32_t>&)> Saved;
    std::function<void(TGIS_LayerVector&, const std::vector<std::int32_t>&)> Undone;
  } orders[] = {
      {"an edit, a deletion, a new shape", nullptr,
       [](TGIS_LayerVector& l, const std::vector<std::int32_t>& u) {
         TGIS_Shape* s = l.GetShape(u[1])->MakeEditable();
         EditReshape(*s, {{50, 50}, {51, 51}});
         if (l.FindFieldIndex("NAME") >= 0) s->SetField("NAME", "moved");
         l.DeleteShape(u[3]);
         EditAddLine(l, 60);
       }},
      {"a new shape first, then two edits and a deletion of one shape", nullptr,
       [](TGIS_LayerVector& l, const std::vector<std::int32_t>& u) {
         EditAddLine(l, 61);
         EditReshape(*l.GetShape(u[0])->MakeEditable(), {{52, 52}, {53, 53}});
         EditReshape(*l.GetShape(u[0])->MakeEditable(), {{54, 54}, {55, 55}});
         l.DeleteShape(u[0]);
       }},
      {"every shape deleted", nullptr,
       [](TGIS_LayerVector& l, const std::vector<std::int32_t>& u) {
         for (const std::int32_t uid : u)
           l.DeleteShape(uid);
       }},
      {"edits after a save",
       [](TGIS_LayerVector& l, const std::vector<std::int32_t>& u) {
         EditReshape(*l.GetShape(u[2])->MakeEditable(), {{56, 56}, {57, 57}});
       },
       [](TGIS_LayerVector& l, const std::vector<std::int32_t>& u) {
         EditReshape(*l.GetShape(u[4])->MakeEditable(), {{58, 58}, {59, 59}});
         l.DeleteShape(u[1]);
         EditAddLine(l, 62);
       }},
  };
  const struct {
    const char* Name;
    std::function<void(TGIS_LayerVector&)> Undo;
  } undos[] = {{"RevertAll", [](TGIS_LayerVector& l) { l.RevertAll(); }},
               {"DiscardChanges", [](TGIS_LayerVector& l) { l.DiscardChanges(); }}};
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  for (const TEditFormat& w : EDIT_FORMATS)
    for (const auto& order : orders)
      for (const auto& undo : undos) {
        SCOPED_TRACE(std::string(w.Extension) + ", " + order.Name + ", " + undo.Name);
        // Two folders, one name: a file may name itself (GML its schema).
        TTempDir undoneDir("undo-all"), plainDir("undo-all-plain");
        const std::string undonePath = undoneDir / ("t" + std::string(w.Extension));
        const std::string plainPath = plainDir / ("t" + std::string(w.Extension));
        WriteEdited(undonePath);
        WriteEdited(plainPath);
        auto undone = OpenEdited(undonePath);
        auto plain = OpenEdited(plainPath);
        const std::vector<std::int32_t> uids = EditUids(*undone);
        ASSERT_EQ(int(uids.size()), EDIT_COUNT);
        ASSERT_EQ(EditUids(*plain), uids);
        if (order.Saved) {
          order.Saved(*undone, uids);
          order.Saved(*plain, uids);
          ASSERT_EQ(fmttest::MessageOf([&] { undone->SaveData(); }), "");
          ASSERT_EQ(fmttest::MessageOf([&] { plain->SaveData(); }), "");
        }
        const std::string before = EditShapesText(*undone);
        const std::vector<std::int32_t> now = EditUids(*undone);
        ASSERT_EQ(int(now.size()), EDIT_COUNT) << before;
        order.Undone(*undone, now);
        ASSERT_NE(EditShapesText(*undone), before);
        undo.Undo(*undone);
        EXPECT_EQ(EditShapesText(*undone), before);
        EXPECT_EQ(EditUids(*undone), now);

        // One new shape, saved: added to the shapes, as in the plain file.
        EditAddLine(*undone, 70);
        EditAddLine(*plain, 70);
        ASSERT_EQ(fmttest::MessageOf([&] { undone->SaveData(); }), "");
        ASSERT_EQ(fmttest::MessageOf([&] { plain->SaveData(); }), "");
        undone.reset();
        plain.reset();
        EXPECT_EQ(EditFiles(undonePath, w), EditFiles(plainPath, w));
        auto back = OpenEdited(undonePath);
        EXPECT_EQ(int(EditUids(*back).size()), EDIT_COUNT + 1);
        EXPECT_EQ(EditShapesText(*back), EditShapesText(*OpenEdited(plainPath)));
        if (gdal && w.GdalReads) {
          const auto dumps = fmttest::GdalDumps({undonePath, plainPath});
          ASSERT_EQ(dumps.size(), 2u);
          EXPECT_EQ(fmttest::Split(dumps.at(undonePath), '\n').size(), std::size_t(EDIT_COUNT + 2));
          EXPECT_EQ(dumps.at(undonePath), dumps.at(plainPath));
        }
      }
}

// A shape changed in place, through each door that changes one, without
// MakeEditable, found by its UID or by a cursor, in a layer opened bare or
// added to a viewer: "undo all" gives it back as read, and a new shape then
// saved is added to the file as in the same file with only that shape
// added (byte for byte, and as GDAL reads it).
TEST(LayerEdits, UndoAllGivesBackAShapeChangedWithoutMakeEditable) {
  GisFormatsRegisterLayers();
  const struct {
    const char* Name;
    std::function<void(TGIS_Shape&, TGIS_LayerVector&)> Change;
    bool Values = false; // changes a value: only where the format keeps values
  } doors[] = {
      {"SetPoint", [](TGIS_Shape& s, TGIS_LayerVector&) { s.SetPoint(0, 1, {90, 91}); }},
      {"AddPoint", [](TGIS_Shape& s, TGIS_LayerVector&) { s.AddPoint({92, 93}); }},
      {"Reset, AddPart, AddPoint",
       [](TGIS_Shape& s, TGIS_LayerVector&) { EditReshape(s, {{94, 94}, {95, 95}}); }},
      {"SetParts", [](TGIS_Shape& s, TGIS_LayerVector&) { s.SetParts({{{96, 96}, {97, 97}}}); }},
      {"SetGeometryBlob",
       [](TGIS_Shape& s, TGIS_LayerVector& l) {
         const std::vector<std::uint8_t> blob = l.GetShape(l.GetLastUid())->GetGeometryBlob();
         s.SetGeometryBlob(blob);
       }},
      {"ImportFromWKT",
       [](TGIS_Shape& s, TGIS_LayerVector&) { s.ImportFromWKT("LINESTRING (98 98, 99 99)"); }},
      {"CopyGeometry",
       [](TGIS_Shape& s, TGIS_LayerVector& l) {
         auto other = l.GetShape(l.GetLastUid())->CreateCopy();
         s.CopyGeometry(*other);
       }},
      {"SetField", [](TGIS_Shape& s, TGIS_LayerVector&) { s.SetField("ID", 77); }, true},
      {"SetFieldText",
       [](TGIS_Shape& s, TGIS_LayerVector& l) {
         const int name = l.FindFieldIndex("NAME");
         s.SetFieldText(name >= 0 ? name : l.FindFieldIndex("ID"), "78");
       },
       true},
      {"CopyFields",
       [](TGIS_Shape& s, TGIS_LayerVector& l) {
         auto other = l.GetShape(l.GetLastUid())->CreateCopy();
         s.CopyFields(*other);
       },
       true},
      {"Delete", [](TGIS_Shape& s, TGIS_LayerVector&) { s.Delete(); }},
  };
  const struct {
    const char* Name;
    std::function<TGIS_Shape*(TGIS_LayerVector&, std::int32_t)> Find;
  } finds[] = {
      {"GetShape", [](TGIS_LayerVector& l, std::int32_t uid) { return l.GetShape(uid); }},
      {"a cursor",
       [](TGIS_LayerVector& l, std::int32_t uid) -> TGIS_Shape* {
         for (l.MoveFirst(GisWholeWorldExtent()); !l.Eof(); l.MoveNext())
           if (l.GetCurrentShape()->Uid() == uid) return l.GetCurrentShape();
         return nullptr;
       }},
  };
  const bool gdal = sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL");
  struct TCompared {
    std::string Undone, Plain, Trace;
  };
  std::vector<TCompared> compared;
  std::vector<std::unique_ptr<TTempDir>> kept;
  for (const TEditFormat& w : EDIT_FORMATS)
    for (const auto& door : doors)
      for (const auto& find : finds)
        for (const bool inViewer : {false, true}) {
          const std::string trace = std::string(w.Extension) + ", " + door.Name + ", " + find.Name +
                                    (inViewer ? ", viewer Add" : ", bare");
          SCOPED_TRACE(trace);
          auto undoneDir = std::make_unique<TTempDir>("undo-inplace");
          auto plainDir = std::make_unique<TTempDir>("undo-inplace-plain");
          const std::string undonePath = *undoneDir / ("t" + std::string(w.Extension));
          const std::string plainPath = *plainDir / ("t" + std::string(w.Extension));
          WriteEdited(undonePath);
          WriteEdited(plainPath);
          std::unique_ptr<TGIS_Viewer> viewer;
          std::unique_ptr<TGIS_LayerVector> own;
          TGIS_LayerVector* undone = nullptr;
          if (inViewer) {
            // The viewer opens the factory's layer as it adds it.
            viewer = std::make_unique<TGIS_Viewer>(nullptr);
            undone = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("edits", undonePath).release());
            ASSERT_NE(undone, nullptr);
            viewer->Add(undone);
          } else {
            own = OpenEdited(undonePath);
            undone = own.get();
          }
          auto plain = OpenEdited(plainPath);
          if (door.Values && plain->FindFieldIndex("ID") < 0) continue;
          const std::string before = EditShapesText(*undone);
          const std::vector<std::int32_t> uids = EditUids(*undone);
          ASSERT_EQ(int(uids.size()), EDIT_COUNT);
          TGIS_Shape* shape = find.Find(*undone, uids[1]);
          ASSERT_NE(shape, nullptr);
          ASSERT_EQ(fmttest::MessageOf([&] { door.Change(*shape, *undone); }), "");
          // A layer held whole shows the change; a shapefile's cursor reads
          // its record again.
          if (std::string(w.Extension) != ".shp") ASSERT_NE(EditShapesText(*undone), before);
          undone->RevertAll();
          EXPECT_EQ(EditShapesText(*undone), before);
          EXPECT_EQ(EditUids(*undone), uids);

          EditAddLine(*undone, 70);
          EditAddLine(*plain, 70);
          ASSERT_EQ(fmttest::MessageOf([&] { undone->SaveData(); }), "");
          ASSERT_EQ(fmttest::MessageOf([&] { plain->SaveData(); }), "");
          viewer.reset();
          own.reset();
          plain.reset();
          EXPECT_EQ(EditFiles(undonePath, w), EditFiles(plainPath, w));
          EXPECT_EQ(EditShapesText(*OpenEdited(undonePath)), EditShapesText(*OpenEdited(plainPath)));
          if (gdal && w.GdalReads) {
            // GDAL reads them once, at the end: the folders stay till then.
            compared.push_back({undonePath, plainPath, trace});
            kept.push_back(std::move(undoneDir));
            kept.push_back(std::move(plainDir));
          }
        }
  if (compared.empty()) return;
  std::vector<std::string> paths;
  for (const auto& c : compared) {
    paths.push_back(c.Undone);
    paths.push_back(c.Plain);
  }
  const auto dumps = fmttest::GdalDumps(paths);
  for (const auto& c : compared) {
    SCOPED_TRACE(c.Trace);
    ASSERT_EQ(dumps.count(c.Undone), 1u);
    EXPECT_EQ(dumps.at(c.Undone), dumps.at(c.Plain));
  }
}

// The formats only read, held whole in memory: "undo all" after an edit, a
// deletion and a new shape gives back every shape as read.
TEST(LayerEdits, UndoAllGivesBackAReadOnlyFormatAsRead) {
  GisFormatsRegisterLayers();
  for (const char* sample :
       {"e00/points.e00", "gdf/good.gdf", "tiger/TGR06001.RT1", "sdts/tvp/TVPTCATD.DDF"})
    for (const bool discard : {false, true}) {
      SCOPED_TRACE(std::string(sample) + (discard ? ", DiscardChanges" : ", RevertAll"));
      auto layer = OpenEdited(fmttest::DataFile(sample));
      const std::string asRead = EditShapesText(*layer);
      const std::vector<std::int32_t> uids = EditUids(*layer);
      ASSERT_GE(uids.size(), 2u) << asRead;
      TGIS_Shape* edited = layer->GetShape(uids[0])->MakeEditable();
      ASSERT_NE(edited, nullptr);
      const TGIS_Shape* copy = layer->AddShapeCopy(*layer->GetShape(uids[1]), true);
      ASSERT_NE(copy, nullptr);
      edited->Reset();
      edited->AddPart();
      edited->AddPoint({-1, -1});
      layer->DeleteShape(uids[1]);
      ASSERT_NE(EditShapesText(*layer), asRead);
      if (discard)
        layer->DiscardChanges();
      else
        layer->RevertAll();
      EXPECT_EQ(EditShapesText(*layer), asRead);
      EXPECT_EQ(EditUids(*layer), uids);
    }
}

// A copy of a stored shape, the first new shape since the layer was opened,
// is that shape (vertices and values) whichever way it was found: by its
// UID, by a cursor, by a search. The save then holds it after the others.
TEST(LayerEdits, ACopyOfAStoredShapeIsThatShape) {
  GisFormatsRegisterLayers();
  const struct {
    const char* Name;
    std::function<TGIS_Shape*(TGIS_LayerVector&, std::int32_t)> Find;
  } doors[] = {
      {"GetShape", [](TGIS_LayerVector& l, std::int32_t uid) { return l.GetShape(uid); }},
      {"a cursor",
       [](TGIS_LayerVector& l, std::int32_t uid) -> TGIS_Shape* {
         for (l.MoveFirst(GisWholeWorldExtent()); !l.Eof(); l.MoveNext())
           if (l.GetCurrentShape()->Uid() == uid) return l.GetCurrentShape();
         return nullptr;
       }},
      {"FindFirst",
       [](TGIS_LayerVector& l, std::int32_t uid) -> TGIS_Shape* {
         for (TGIS_Shape* s = l.FindFirst(GisWholeWorldExtent()); s != nullptr; s = l.FindNext())
           if (s->Uid() == uid) return s;
         return nullptr;
       }},
  };
  for (const TEditFormat& w : EDIT_FORMATS)
    for (const auto& door : doors)
      for (const int which : {0, 2}) {
        SCOPED_TRACE(std::string(w.Extension) + ", " + door.Name + ", shape " + IntToStr(which));
        TTempDir dir("copy");
        const std::string path = dir / ("t" + std::string(w.Extension));
        WriteEdited(path);
        auto layer = OpenEdited(path);
        const std::string asRead = EditShapesText(*layer);
        const std::vector<std::int32_t> uids = EditUids(*layer);
        ASSERT_EQ(int(uids.size()), EDIT_COUNT);
        TGIS_Shape* source = door.Find(*layer, uids[std::size_t(which)]);
        ASSERT_NE(source, nullptr);
        const std::string expected = EditShapeText(*source);
        TGIS_Shape* copy = layer->AddShapeCopy(*source, true);
        ASSERT_NE(copy, nullptr);
        EXPECT_GT(copy->Uid(), uids.back());
        EXPECT_EQ(EditShapeText(*copy), expected);
        ASSERT_EQ(fmttest::MessageOf([&] { layer->SaveData(); }), "");
        layer.reset();
        EXPECT_EQ(EditShapesText(*OpenEdited(path)), asRead + expected + "\n");
      }
}

// Every door that changes a shape's geometry marks the shape and its layer
// modified, and the save writes the change: the files are byte for byte
// those the same change made by new vertices gives.
TEST(LayerEdits, EveryGeometryChangeIsSaved) {
  GisFormatsRegisterLayers();
  using TPoints = std::vector<TGIS_Point>;
  // The changed line of shape 1 (x0 = 12), as the door leaves it, by part.
  const double x0 = EditLineOf(1)[0].X;
  const TPoints moved = {{x0, 20}, {x0 + 0.5, 21.5}, {x0 + 1, 22}};
  auto scratch = [](const std::vector<TPoints>& parts) {
    auto line = std::make_unique<TGIS_ShapeArc>();
    for (const TPoints& part : parts) {
      line->AddPart();
      for (const TGIS_Point& p : part)
        line->AddPoint(p);
    }
    return line;
  };
  const struct {
    const char* Name;
    std::function<void(TGIS_Shape&)> Change;
    std::vector<TPoints> Parts;
  } doors[] = {
      {"SetPoint", [&](TGIS_Shape& s) { s.SetPoint(0, 1, moved[1]); }, {moved}},
      {"SetPoint under a lock",
       [&](TGIS_Shape& s) {
         s.Lock(1);
         s.SetPoint(0, 1, moved[1]);
         s.Unlock();
       },
       {moved}},
      {"AddPoint", [&](TGIS_Shape& s) { s.AddPoint({x0 + 2, 23}); },
       {{EditLineOf(1)[0], EditLineOf(1)[1], EditLineOf(1)[2], {x0 + 2, 23}}}},
      {"AddPointPolar", [&](TGIS_Shape& s) { s.AddPointPolar(true, 0, 1); },
       {{EditLineOf(1)[0], EditLineOf(1)[1], EditLineOf(1)[2], {x0 + 1, 23}}}},
      {"AddPart",
       [&](TGIS_Shape& s) {
         s.AddPart();
         s.AddPoint({x0 + 3, 24});
         s.AddPoint({x0 + 3, 25});
       },
       {EditLineOf(1), {{x0 + 3, 24}, {x0 + 3, 25}}}},
      {"SetParts", [&](TGIS_Shape& s) { s.SetParts({moved}); }, {moved}},
      {"ImportFromWKT",
       [&](TGIS_Shape& s) {
         s.ImportFromWKT(Format("LINESTRING(%s 20, %s 21.5, %s 22)",
                                {GisFloatToStr(x0), GisFloatToStr(x0 + 0.5), GisFloatToStr(x0 + 1)}));
       },
       {moved}},
      {"CopyGeometry", [&](TGIS_Shape& s) { s.CopyGeometry(*scratch({moved})); }, {moved}},
      {"SetGeometryBlob",
       [&](TGIS_Shape& s) {
         // The blob takes the shape's values with it: they are given back.
         TGIS_LayerVector& layer = *s.Layer();
         std::vector<Variant> values;
         for (int i = 0; i < layer.FieldCount(); ++i)
           values.push_back(s.GetFieldEx(layer.GetFieldInfo(i)->NewName));
         s.SetGeometryBlob(scratch({moved})->GetGeometryBlob());
         EXPECT_TRUE(layer.IsModified()) << "by the blob alone";
         for (int i = 0; i < layer.FieldCount(); ++i)
           if (!values[std::size_t(i)].IsEmpty())
             s.SetField(layer.GetFieldInfo(i)->NewName, values[std::size_t(i)]);
       },
       {moved}},
  };
  for (const TEditFormat& w : EDIT_FORMATS)
    for (const auto& door : doors) {
      SCOPED_TRACE(std::string(w.Extension) + ", " + door.Name);
      TTempDir changedDir("geometry"), plainDir("geometry-plain");
      const std::string changedPath = changedDir / ("t" + std::string(w.Extension));
      const std::string plainPath = plainDir / ("t" + std::string(w.Extension));
      WriteEdited(changedPath);
      WriteEdited(plainPath);
      auto changed = OpenEdited(changedPath);
      auto plain = OpenEdited(plainPath);
      const std::vector<std::int32_t> uids = EditUids(*changed);
      ASSERT_EQ(int(uids.size()), EDIT_COUNT);
      ASSERT_FALSE(changed->IsModified());
      TGIS_Shape* shape = changed->GetShape(uids[1])->MakeEditable();
      door.Change(*shape);
      EXPECT_TRUE(shape->IsModified());
      EXPECT_TRUE(changed->IsModified());
      // The same change, made by new vertices.
      TGIS_Shape* same = plain->GetShape(uids[1])->MakeEditable();
      same->Reset();
      for (const TPoints& part : door.Parts) {
        same->AddPart();
        for (const TGIS_Point& p : part)
          same->AddPoint(p);
      }
      const std::string expected = EditShapesText(*plain);
      EXPECT_EQ(EditShapesText(*changed), expected);
      ASSERT_EQ(fmttest::MessageOf([&] { changed->SaveData(); }), "");
      ASSERT_EQ(fmttest::MessageOf([&] { plain->SaveData(); }), "");
      changed.reset();
      plain.reset();
      EXPECT_EQ(EditFiles(changedPath, w), EditFiles(plainPath, w));
      // (DXF and DLG write each part of a line as a line of its own.)
      EXPECT_EQ(EditShapesText(*OpenEdited(changedPath)), EditShapesText(*OpenEdited(plainPath)));
    }
}

// A shape emptied of its vertices keeps its row where the writer holds a row
// without a shape (a shapefile's null record, a GML feature without a
// geometry): opened bare and in a viewer (whose search of the whole world, as
// a save makes, passes it as a bare layer's does), the save keeps all five
// rows in their order with their values, as GDAL reads them.
TEST(LayerEdits, AShapeEmptiedOfItsVerticesKeepsItsRow) {
  GisFormatsRegisterLayers();
  if (!sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) return;
  TTempDir dir("emptied");
  std::vector<std::pair<std::string, std::string>> saved; // path, trace
  for (const char* extension : {".shp", ".gml", ".mif"})
    for (const bool inViewer : {false, true}) [&] {
      const std::string trace = std::string(extension) + (inViewer ? ", viewer Add" : ", bare");
      SCOPED_TRACE(trace);
      const std::string path =
          dir / ("t" + IntToStr(int(saved.size())) + std::string(extension));
      WriteEdited(path);
      std::unique_ptr<TGIS_Viewer> viewer;
      std::unique_ptr<TGIS_LayerVector> own;
      TGIS_LayerVector* layer = nullptr;
      if (inViewer) {
        viewer = std::make_unique<TGIS_Viewer>(nullptr);
        layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("edits", path).release());
        ASSERT_NE(layer, nullptr);
        viewer->Add(layer);
      } else {
        own = OpenEdited(path);
        layer = own.get();
      }
      const std::vector<std::int32_t> uids = EditUids(*layer);
      ASSERT_EQ(int(uids.size()), EDIT_COUNT);
      layer->GetShape(uids[1])->MakeEditable()->Reset();
      ASSERT_EQ(fmttest::MessageOf([&] { layer->SaveData(); }), "");
      saved.push_back({path, trace});
    }();
  std::vector<std::string> paths;
  for (const auto& s : saved)
    paths.push_back(s.first);
  const auto dumps = fmttest::GdalDumps(paths);
  for (const auto& one : saved) [&] {
    const std::string& path = one.first;
    SCOPED_TRACE(one.second);
    ASSERT_EQ(dumps.count(path), 1u);
    const auto lines = fmttest::Split(dumps.at(path), '\n');
    std::vector<std::string> rows;
    for (const std::string& line : lines)
      if (!line.empty() && line[0] != '#') rows.push_back(line);
    ASSERT_EQ(int(rows.size()), EDIT_COUNT) << dumps.at(path);
    for (int i = 0; i < EDIT_COUNT; ++i)
      EXPECT_NE(rows[std::size_t(i)].find("\ta" + IntToStr(i) + "\t" + IntToStr(i + 1)),
                std::string::npos)
          << dumps.at(path);
  }();
}

namespace edittest {

/// A step of an edit sequence on one shape.
enum class TDeleteStep { Get, MakeEditable, Delete, Save, UndoAll, Paint };

constexpr int kSquareRows = 6;

/// The squares of the delete fixture: 6 x 6, half a degree across, a
/// degree apart from (10, 45) on.
void WriteSquares(const std::string& path) {
  TGIS_LayerVector source;
  source.SetName("source");
  source.Units().SetType(gisUnitsDegreeDecimal);
  source.Open();
  source.AddField("ID", gisFieldTypeNumber, 6, 0);
  for (int i = 0; i < kSquareRows; ++i)
    for (int j = 0; j < kSquareRows; ++j) {
      TGIS_Shape* s = source.CreateShape(gisShapeTypePolygon);
      s->AddPart();
      const double x = 10 + i, y = 45 + j;
      for (const TGIS_Point& p : std::vector<TGIS_Point>{
               {x, y}, {x, y + 0.5}, {x + 0.5, y + 0.5}, {x + 0.5, y}, {x, y}})
        s->AddPoint(p);
      s->SetField("ID", 100 * i + j);
    }
  source.RecalcExtent();
  auto made = GisCreateLayer("squares", path);
  auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
  if (out == nullptr) throw Exception("no vector layer for " + path);
  out->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

/// A square told by its place (the lower-left corner's whole degrees).
int SquareKey(TGIS_Shape& s) {
  const TGIS_Extent e = s.GetExtentRaw();
  return int(std::lround(e.XMin)) * 1000 + int(std::lround(e.YMin));
}

} // namespace edittest

// A shape taken with GetShape is deleted by Delete whether MakeEditable
// came first or not, in every order of GetShape, MakeEditable, Delete, a
// save, "undo all" and a paint, in a shapefile (read record by record) and
// a MIF file (held in memory), in four viewers that bend the layer's boxes
// (Mercator, Lambert, orthographic, polar stereographic), with the R-tree
// and without: IsDeleted, every walk, FindFirst of a view about the shape
// and Locate at it say the same, a paint changes none of it, and the index
// holds the UIDs a walk gives, no more and no fewer.
TEST(LayerEdits, ADeleteDeletesInEveryOrderAndTheIndexFollows) {
  GisFormatsRegisterLayers();
  using S = TDeleteStep;
  const struct {
    const char* Name;
    std::vector<TDeleteStep> Steps;
  } orders[] = {
      {"GetShape, Delete", {S::Get, S::Delete}},
      {"GetShape, MakeEditable, Delete", {S::Get, S::MakeEditable, S::Delete}},
      {"GetShape, Delete, MakeEditable", {S::Get, S::Delete, S::MakeEditable}},
      {"GetShape, Delete, paint", {S::Get, S::Delete, S::Paint}},
      {"GetShape, Delete, Delete", {S::Get, S::Delete, S::Delete}},
      {"GetShape, Delete, save", {S::Get, S::Delete, S::Save}},
      {"GetShape, Delete, undo all", {S::Get, S::Delete, S::UndoAll}},
      {"GetShape, MakeEditable, Delete, undo all",
       {S::Get, S::MakeEditable, S::Delete, S::UndoAll}},
      {"GetShape, Delete, save, undo all", {S::Get, S::Delete, S::Save, S::UndoAll}},
      {"GetShape, Delete, undo all, save", {S::Get, S::Delete, S::UndoAll, S::Save}},
      {"GetShape, MakeEditable, save, GetShape, Delete",
       {S::Get, S::MakeEditable, S::Save, S::Get, S::Delete}},
      {"GetShape, Delete, undo all, GetShape, Delete, paint",
       {S::Get, S::Delete, S::UndoAll, S::Get, S::Delete, S::Paint}},
  };
  const struct {
    const char* Name;
    const char* Code;
    TGIS_Point Centre;
  } viewers[] = {
      {"Mercator", "MER", {15, 50}},
      {"Lambert", "LAM", {15, 50}},
      {"orthographic", "ORT", {15, 50}},
      {"polar stereographic", "POL", {15, 90}},
  };
  const int target = 14 * 1000 + 49; // the square at (14, 49)
  constexpr int kSquares = kSquareRows * kSquareRows;
  for (const char* extension : {".shp", ".mif"})
    for (const auto& v : viewers)
      for (const bool indexed : {true, false})
        for (const auto& order : orders) {
          const std::string trace = std::string(extension) + ", " + v.Name +
                                    (indexed ? ", indexed, " : ", scanned, ") + order.Name;
          SCOPED_TRACE(trace);
          TTempDir dir("delete-orders");
          const std::string path = dir / ("squares" + std::string(extension));
          WriteSquares(path);
          TViewerForm form(120, 120);
          form.viewer->SetUseRTree(indexed);
          auto projection = fmttest::CentredProjection(v.Code, "WGE", v.Centre);
          form.viewer->Units().SetType(gisUnitsMeter);
          form.viewer->SetProjection(projection.get());
          auto* layer = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("squares", path).release());
          ASSERT_NE(layer, nullptr);
          layer->Units().SetType(gisUnitsDegreeDecimal);
          form.viewer->Add(layer);
          form.viewer->SetVisibleExtent(form.viewer->Extent());
          ASSERT_EQ(layer->RTree() != nullptr, indexed);
          const auto uidOf = [&](int key) {
            for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext())
              if (SquareKey(*layer->GetCurrentShape()) == key) return layer->GetCurrentShape()->Uid();
            return -1;
          };
          const TGIS_Point centre = layer->PointToViewer({14.25, 49.25});
          const TGIS_Point corner = layer->PointToViewer({14.25, 49.75});
          const double half = std::hypot(corner.X - centre.X, corner.Y - centre.Y);
          const TGIS_Extent view{centre.X - half, centre.Y - half, centre.X + half,
                                 centre.Y + half};
          const auto paint = [&] {
            form.viewer->SetVisibleExtent(
                {centre.X - 8 * half, centre.Y - 8 * half, centre.X + 8 * half, centre.Y + 8 * half});
            TBitmap bitmap(120, 120, pf24bit);
            form.viewer->RenderToBitmap(&bitmap);
          };
          // Whether the square is deleted, for the layer or for the file.
          bool pending = false, stored = false;
          TGIS_Shape* shape = nullptr;
          std::int32_t uid = -1;
          for (const TDeleteStep step : order.Steps) {
            switch (step) {
            case S::Get:
              uid = uidOf(target);
              ASSERT_GT(uid, 0);
              shape = layer->GetShape(uid);
              ASSERT_NE(shape, nullptr);
              break;
            case S::MakeEditable:
              shape = shape->MakeEditable();
              ASSERT_NE(shape, nullptr);
              break;
            case S::Delete:
              shape->Delete();
              EXPECT_TRUE(shape->IsDeleted());
              pending = true;
              break;
            case S::Save:
              ASSERT_EQ(fmttest::MessageOf([&] { layer->SaveData(); }), "");
              stored = stored || pending;
              pending = false;
              shape = nullptr;
              break;
            case S::UndoAll:
              layer->RevertAll();
              pending = false;
              shape = nullptr;
              break;
            case S::Paint:
              paint();
              break;
            }
          }
          const bool deleted = pending || stored;
          for (const bool painted : {false, true}) {
            SCOPED_TRACE(painted ? "after a paint" : "before a paint");
            if (painted) paint();
            // IsDeleted of the shape GetShape gives, where the layer still
            // has the UID.
            if (!stored) {
              TGIS_Shape* again = layer->GetShape(uid);
              ASSERT_NE(again, nullptr);
              EXPECT_EQ(again->IsDeleted(), deleted);
            }
            // Every walk: the cursor, a walk that keeps deleted shapes
            // apart, FindFirst of the whole world and of the view.
            int walked = 0, all = 0;
            std::set<std::int32_t> live;
            for (layer->MoveFirst(GisWholeWorldExtent()); !layer->Eof(); layer->MoveNext()) {
              TGIS_Shape* s = layer->GetCurrentShape();
              walked += SquareKey(*s) == target;
              live.insert(s->Uid());
              ++all;
            }
            EXPECT_EQ(walked, deleted ? 0 : 1);
            EXPECT_EQ(all, deleted ? kSquares - 1 : kSquares);
            int found = 0;
            for (TGIS_Shape* s = layer->FindFirst(GisWholeWorldExtent()); s != nullptr;
                 s = layer->FindNext())
              found += SquareKey(*s) == target;
            EXPECT_EQ(found, deleted ? 0 : 1);
            found = 0;
            for (TGIS_Shape* s = layer->FindFirst(view); s != nullptr; s = layer->FindNext())
              found += SquareKey(*s) == target;
            EXPECT_EQ(found, deleted ? 0 : 1);
            auto* located = dynamic_cast<TGIS_Shape*>(form.viewer->Locate(centre, half / 4, true));
            EXPECT_EQ(located != nullptr && SquareKey(*located) == target, !deleted);
            // The index holds what the walk gives.
            if (TGIS_RTree* tree = layer->RTree()) {
              std::set<std::int32_t> held;
              if (const std::int32_t first = tree->FindFirst(GisWholeWorldExtent(), -1);
                  first >= 0) {
                held.insert(first);
                std::vector<std::int32_t> batch(64);
                for (std::size_t n; (n = tree->FindNext(batch.data(), batch.size())) > 0;)
                  held.insert(batch.begin(), batch.begin() + std::ptrdiff_t(n));
              }
              EXPECT_EQ(held, live);
            }
          }
          // Saved and opened again, the file holds what the layer held.
          ASSERT_EQ(fmttest::MessageOf([&] { layer->SaveData(); }), "");
          delete layer; // leaves the viewer
          auto reopened = OpenEdited(path);
          int count = 0, kept = 0;
          for (reopened->MoveFirst(GisWholeWorldExtent()); !reopened->Eof(); reopened->MoveNext()) {
            ++count;
            kept += SquareKey(*reopened->GetCurrentShape()) == target;
          }
          EXPECT_EQ(count, deleted ? kSquares - 1 : kSquares);
          EXPECT_EQ(kept, deleted ? 0 : 1);
        }
}
