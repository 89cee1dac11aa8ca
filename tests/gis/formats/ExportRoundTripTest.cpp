// The round trip of every vector sample through every vector writer: each
// good sample the layer factory opens is exported to every format that
// writes, and the output is read back by our reader and by GDAL. Either the
// export keeps the features, their vertices and their attribute text and
// numbers, or it fails with a message naming what it could not keep.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gis/core/GisDefsNumbers.h"
#include "gis/formats/GisFileTAB.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/support/Oracles.h"

namespace roundtrip {

using fmttest::DataFile;
using sktest::TTempDir;

/// One feature as a reader gives it: its geometry's kind, parts and
/// vertices, and its values by field position.
struct TFeatureRead {
  std::string kind;
  int parts = 0;
  int vertices = 0;
  std::vector<std::string> values;
  std::vector<bool> nulls;
};

struct TLayerRead {
  std::vector<std::string> names;
  std::vector<std::uint8_t> types;
  std::vector<int> decimals;
  std::vector<TFeatureRead> features;
  std::string error;
};

std::string KindOf(TGIS_ShapeType type) {
  switch (type) {
  case gisShapeTypePoint: return "point";
  case gisShapeTypeMultiPoint: return "multipoint";
  case gisShapeTypeArc: return "line";
  case gisShapeTypePolygon: return "polygon";
  default: return "none";
  }
}

/// A layer as our reader gives it (every shape that is not deleted).
TLayerRead ReadOurs(TGIS_LayerVector& layer) {
  TLayerRead out;
  std::vector<int> fields;
  for (int i = 0; i < layer.FieldCount(); ++i) {
    const TGIS_FieldInfo& f = *layer.GetFieldInfo(i);
    if (f.Deleted || f.Hidden) continue;
    fields.push_back(i);
    out.names.push_back(f.NewName);
    out.types.push_back(f.FieldType);
    out.decimals.push_back(f.NewDecimal);
  }
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* shape = layer.GetCurrentShape();
    if (shape == nullptr || shape->IsDeleted()) continue;
    TFeatureRead f;
    f.kind = shape->IsEmpty() ? "none" : KindOf(shape->ShapeType());
    f.parts = shape->GetNumParts();
    f.vertices = shape->GetNumPoints();
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const Variant v = shape->GetFieldEx(out.names[k]);
      const bool null = v.IsNull() || v.IsEmpty();
      f.nulls.push_back(null);
      f.values.push_back(null ? std::string() : v.AsString());
    }
    out.features.push_back(std::move(f));
  }
  return out;
}

/// The layer the factory makes of `path`, opened (null with `error` set when
/// it makes none or the open fails).
std::unique_ptr<TGIS_LayerVector> OpenThroughFactory(const std::string& path, std::string& error) {
  auto made = GisCreateLayer("rt", path);
  auto* vector = dynamic_cast<TGIS_LayerVector*>(made.get());
  if (vector == nullptr) {
    error = "no vector layer for " + path;
    return nullptr;
  }
  made.release();
  std::unique_ptr<TGIS_LayerVector> layer(vector);
  error = fmttest::MessageOf([&] { layer->Open(); });
  if (!error.empty()) return nullptr;
  return layer;
}

/// GDAL's reading of several files (dump_ogr.py --summary), by path.
std::map<std::string, TLayerRead> ReadByGdal(const std::vector<std::string>& paths) {
  std::map<std::string, TLayerRead> out;
  if (paths.empty()) return out;
  std::string command = "/usr/bin/python3 " + DataFile("dump_ogr.py") + " --summary";
  for (const std::string& p : paths)
    command += " '" + p + "'";
  // GDAL warns of the MIF charset "UTF-8" it has no converter for (the text
  // is compared all the same); a file it cannot read is an "#error" line.
  command += " 2>/dev/null";
  TLayerRead* current = nullptr;
  for (const std::string& line : fmttest::Split(sktest::RunTool(command), '\n')) {
    if (line.rfind("## ", 0) == 0) {
      current = &out[line.substr(3)];
      continue;
    }
    if (current == nullptr || line.empty()) continue;
    if (line.rfind("#error ", 0) == 0) {
      current->error = line.substr(7);
      continue;
    }
    auto cells = fmttest::Split(line, '\t');
    if (cells[0] == "#fields") {
      current->names.assign(cells.begin() + 1, cells.end());
      continue;
    }
    const auto geometry = fmttest::Split(cells[0], '|');
    TFeatureRead f;
    f.kind = geometry[0];
    f.parts = geometry.size() > 1 ? StrToInt(geometry[1]) : 0;
    f.vertices = geometry.size() > 2 ? StrToInt(geometry[2]) : 0;
    for (std::size_t c = 1; c < cells.size(); ++c) {
      const bool null = cells[c] == "<null>";
      f.nulls.push_back(null);
      f.values.push_back(null ? std::string() : StringReplace(StringReplace(cells[c], "\\n", "\n", rfReplaceAll), "\\t", "\t", rfReplaceAll));
    }
    current->features.push_back(std::move(f));
  }
  // GDAL's own identifier of a GML feature ("fid" or "gml_id", from the
  // element's attribute) is no field of the file.
  for (auto& [path, read] : out) {
    if (ExtractFileExt(path) != ".gml" || read.names.empty()) continue;
    if (read.names[0] != "fid" && read.names[0] != "gml_id") continue;
    read.names.erase(read.names.begin());
    for (auto& f : read.features)
      if (!f.values.empty()) {
        f.values.erase(f.values.begin());
        f.nulls.erase(f.nulls.begin());
      }
  }
  return out;
}


/// A field name as the writers may have to store it: upper case, letters
/// and digits only.
std::string NameKey(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

/// The output field that holds each source field (-1 for none), each output
/// field taken once, in the source's order: the same name in any case; else
/// the longest name that the writer made of it (characters it cannot store
/// replaced, cut to its longest name); else, where names cut short met and
/// the writer told them apart by a number at the end, the first free field
/// whose name shares the longest beginning with it (at least 4 characters).
std::vector<int> FieldsFor(const TLayerRead& out, const std::vector<std::string>& sourceNames) {
  std::vector<int> field(sourceNames.size(), -1);
  std::vector<bool> taken(out.names.size(), false);
  auto take = [&](std::size_t s, int k) {
    if (k < 0) return;
    field[s] = k;
    taken[std::size_t(k)] = true;
  };
  for (std::size_t s = 0; s < sourceNames.size(); ++s)
    for (std::size_t k = 0; k < out.names.size() && field[s] < 0; ++k)
      if (!taken[k] && SameText(out.names[k], sourceNames[s])) take(s, int(k));
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t s = 0; s < sourceNames.size(); ++s) {
      if (field[s] >= 0) continue;
      const std::string key = NameKey(sourceNames[s]);
      int best = -1;
      std::size_t bestLength = pass == 0 ? 0 : 3;
      for (std::size_t k = 0; k < out.names.size(); ++k) {
        if (taken[k]) continue;
        const std::string other = NameKey(out.names[k]);
        std::size_t length = 0;
        if (pass == 0) {
          if (other.empty() || key.rfind(other, 0) != 0) continue;
          length = other.size();
        } else {
          while (length < key.size() && length < other.size() && key[length] == other[length])
            ++length;
        }
        if (length > bestLength) {
          best = int(k);
          bestLength = length;
        }
      }
      take(s, best);
    }
  }
  return field;
}

/// A value in the form the comparison uses: dates with '-', truth values as
/// "true"/"false" (each format spells them its own way).
std::string Canonical(std::uint8_t type, std::string text) {
  if (type == gisFieldTypeDate) return StringReplace(text, "/", "-", rfReplaceAll);
  if (type == gisFieldTypeBoolean && !text.empty()) {
    const std::string t = UpperCase(text);
    if (t == "TRUE" || t == "T" || t == "Y" || t == "1") return "true";
    if (t == "FALSE" || t == "F" || t == "N" || t == "0") return "false";
  }
  return text;
}

/// Whether a value reads as its source did: text byte for byte, numbers to
/// the source's decimals (or to 1e-9 of their size without).
bool SameValue(std::uint8_t type, int decimals, const std::string& expected,
               const std::string& got) {
  if (type != gisFieldTypeNumber && type != gisFieldTypeFloat)
    return Canonical(type, expected) == Canonical(type, got);
  if (expected.empty() || got.empty()) return expected.empty() && got.empty();
  double a = 0, b = 0;
  if (!TryStrToFloat(expected, a) || !TryStrToFloat(got, b)) return expected == got;
  const double tolerance = decimals > 0 ? 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::fabs(a)
                                        : 1e-9 * std::max(1.0, std::fabs(a));
  return std::fabs(a - b) <= tolerance;
}

/// What a writer holds and who reads it back.
struct TWriter {
  const char* extension;
  /// Each part of a shape (each point of a multipoint) is an element of its
  /// own: the parts and vertices are compared, not the features.
  bool splitsParts;
  /// The source's fields come back by name (DLG holds only its own codes).
  bool keepsFields;
  /// GDAL reads the output (it has no reader of DLG)...
  bool gdalReads;
  /// ... and its fields (GDAL's DXF reader gives no extended data).
  bool gdalReadsFields;
  /// The format has no empty number: GDAL reads one as 0 (MIF).
  bool blankNumberIsZero;
};

/// The differences of an output (as `reader` read it) from its source.
std::vector<std::string> Differences(const TLayerRead& src, const TLayerRead& out,
                                     const TWriter& writer, const std::string& reader) {
  std::vector<std::string> found;
  auto say = [&](const std::string& text) { found.push_back(reader + ": " + text); };
  if (!out.error.empty()) {
    say("cannot read the output: " + out.error);
    return found;
  }
  int srcVertices = 0, outVertices = 0;
  for (const auto& f : src.features)
    srcVertices += f.vertices;
  for (const auto& f : out.features)
    outVertices += f.vertices;
  if (writer.splitsParts) {
    int expected = 0;
    for (const auto& f : src.features)
      expected += f.kind == "multipoint" ? f.vertices : std::max(1, f.parts);
    if (int(out.features.size()) != expected)
      say(IntToStr(int(out.features.size())) + " features, the source has " +
          IntToStr(expected) + " parts");
  } else if (out.features.size() != src.features.size()) {
    say(IntToStr(int(out.features.size())) + " features, the source has " +
        IntToStr(int(src.features.size())));
  }
  if (outVertices != srcVertices)
    say(IntToStr(outVertices) + " vertices, the source has " + IntToStr(srcVertices));
  if (writer.splitsParts || out.features.size() != src.features.size()) return found;
  for (std::size_t i = 0; i < src.features.size(); ++i)
    if (src.features[i].vertices != out.features[i].vertices)
      say("feature " + IntToStr(int(i)) + " has " + IntToStr(out.features[i].vertices) +
          " vertices, the source " + IntToStr(src.features[i].vertices));
  if (!writer.keepsFields || (reader == "GDAL" && !writer.gdalReadsFields)) return found;
  const std::vector<int> fields = FieldsFor(out, src.names);
  for (std::size_t k = 0; k < src.names.size(); ++k) {
    const std::string& name = src.names[k];
    const int field = fields[k];
    // One example per field.
    for (std::size_t i = 0; i < src.features.size(); ++i) {
      const std::string& expected = src.features[i].values[k];
      if (field < 0) {
        if (expected.empty()) continue;
        say("no field " + name + " (feature " + IntToStr(int(i)) + " held \"" + expected + "\")");
        break;
      }
      const std::string& got = out.features[i].values[std::size_t(field)];
      const bool number = src.types[k] == gisFieldTypeNumber || src.types[k] == gisFieldTypeFloat;
      if (writer.blankNumberIsZero && reader == "GDAL" && number && expected.empty() &&
          (got.empty() || StrToFloatDef(got, 1) == 0))
        continue;
      if (!SameValue(src.types[k], src.decimals[k], expected, got)) {
        say(name + " of feature " + IntToStr(int(i)) + " reads \"" + got + "\", the source \"" +
            expected + "\"");
        break;
      }
    }
  }
  return found;
}

/// The features of one kind of a source read.
TLayerRead OfKind(const TLayerRead& src, const std::string& kind) {
  TLayerRead out = src;
  out.features.clear();
  for (const auto& f : src.features)
    if (f.kind == kind) out.features.push_back(f);
  return out;
}

} // namespace roundtrip

using namespace roundtrip;

TEST(ExportRoundTrip, EverySampleThroughEveryWriterKeepsItOrSaysWhatItCannot) {
  GisFormatsRegisterLayers();
  GisRegisterRasterRegistration();
  // The good samples of every format the layer factory opens (the damaged
  // ones have tests of their own).
  const char* sources[] = {
      "shp/points.shp", "shp/lines.shp", "shp/polygons.shp", "shp/multipoints.shp",
      "shp/withnull.shp", "shp/latin1-cpg.shp", "shp/zm.shp", "shp/linez.shp",
      "mif/mixed.mif", "mif/objects.mif", "mif/latin1.mif",
      "tab/objects.tab", "tab/text.tab", "tab/wide.tab", "tab/latin1.tab", "tab/smallint.tab",
      "tab/dbftable.tab",
      "dxf/drawing.dxf", "dxf/r12.dxf", "dxf/entities.dxf", "dxf/inserts.dxf",
      "dxf/world_layers.dxf", "dxf/ansi1252.dxf", "dxf/drawing_bin.dxf",
      "dgn/gdal2d.dgn", "dgn/gdal3d.dgn", "dgn/colors.dgn",
      "e00/square.e00", "e00/points.e00", "e00/export.e00", "e00/square-packed.e00",
      "gml/gdal2.gml", "gml/gdal3.gml", "gml/gdal3multi.gml", "gml/gdal32multi.gml",
      "gml/gdal2z.gml", "gml/gdal2epsg.gml", "gml/gml3curves.gml", "gml/wfs11.gml",
      "gml/wfs20.gml",
      "dlg/good.dlg", "gdf/good.gdf", "sdts/tvp/TVPTCATD.DDF", "tiger/TGR06001.RT1",
      "vpf/good/roads/roadl.lft",
  };
  // The formats whose layers write (those that replace ImportLayer); the
  // factory makes each of its extension.
  const TWriter writers[] = {
      {".shp", false, true, true, true, false},  {".mif", false, true, true, true, true},
      {".dxf", true, true, true, false, false},  {".dlg", true, false, false, false, false},
      {".gml", false, true, true, true, false},
  };
  // What a writer refuses, in the words of its message: a shapefile holds one
  // shape type (each is then exported on its own), DLG no polygons.
  const struct {
    const char* writer;
    const char* message;
  } refusals[] = {
      {".shp", "export one shape type at a time"},
      {".dlg", "a DLG file cannot hold "},
  };
  // Differences known today, each a loss to mend; the row goes when the
  // loss is mended (the test then fails on it).
  // None is known now.
  struct TKnown {
    const char* source;
    const char* writer;
    const char* difference;
  };
  const std::vector<TKnown> known = {};
  const bool gdal = sktest::OracleAvailable(sktest::HaveGdalPython(), "GDAL");

  TTempDir dir("roundtrip");
  struct TOutput {
    std::string source, writer, path;
    const TWriter* format;
    TLayerRead expected, ours;
  };
  std::vector<TOutput> outputs;
  int n = 0;
  for (const char* s : sources) {
    SCOPED_TRACE(s);
    std::string error;
    auto layer = OpenThroughFactory(DataFile(s), error);
    ASSERT_NE(layer, nullptr) << error;
    const TLayerRead src = ReadOurs(*layer);
    ASSERT_FALSE(src.features.empty());
    for (const TWriter& w : writers) {
      SCOPED_TRACE(w.extension);
      auto Export = [&](TGIS_ShapeType type, const TLayerRead& expected) {
        const std::string path = dir / ("o" + IntToStr(++n) + w.extension);
        auto made = GisCreateLayer("out", path);
        auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
        if (out == nullptr) {
          ADD_FAILURE() << "the factory makes no vector layer of " << path;
          return std::string("no layer");
        }
        const std::string refused = fmttest::MessageOf(
            [&] { out->ImportLayer(layer.get(), GisWholeWorldExtent(), type, "", false); });
        if (!refused.empty()) return refused;
        TOutput o{s, w.extension, path, &w, expected, {}};
        auto back = OpenThroughFactory(path, error);
        if (back == nullptr) o.ours.error = error;
        else o.ours = ReadOurs(*back);
        outputs.push_back(std::move(o));
        return std::string();
      };
      const std::string refused = Export(gisShapeTypeUnknown, src);
      if (refused.empty()) continue;
      bool expected = false;
      for (const auto& r : refusals)
        expected = expected || (r.writer == std::string(w.extension) &&
                                refused.find(r.message) != std::string::npos);
      EXPECT_TRUE(expected) << "refused: " << refused;
      // A shapefile refuses a source of several shape types: each type then
      // goes into a file of its own, whole.
      if (std::string(w.extension) != ".shp" || !expected) continue;
      const struct {
        TGIS_ShapeType type;
        const char* kind;
      } kinds[] = {{gisShapeTypePoint, "point"},
                   {gisShapeTypeMultiPoint, "multipoint"},
                   {gisShapeTypeArc, "line"},
                   {gisShapeTypePolygon, "polygon"}};
      for (const auto& k : kinds) {
        const TLayerRead part = OfKind(src, k.kind);
        if (part.features.empty()) continue;
        EXPECT_EQ(Export(k.type, part), "") << k.kind;
      }
    }
  }

  std::map<std::string, TLayerRead> byGdal;
  if (gdal) {
    std::vector<std::string> paths;
    for (const auto& o : outputs)
      if (o.format->gdalReads) paths.push_back(o.path);
    byGdal = ReadByGdal(paths);
  }
  std::vector<bool> knownSeen(known.size(), false);
  for (const TOutput& o : outputs) {
    SCOPED_TRACE(o.source + " -> " + o.writer);
    auto differences = Differences(o.expected, o.ours, *o.format, "ours");
    if (gdal && o.format->gdalReads) {
      auto g = Differences(o.expected, byGdal[o.path], *o.format, "GDAL");
      differences.insert(differences.end(), g.begin(), g.end());
    }
    for (const std::string& d : differences) {
      bool isKnown = false;
      for (std::size_t k = 0; k < known.size(); ++k)
        if (o.source == known[k].source && o.writer == known[k].writer &&
            d == known[k].difference) {
          isKnown = true;
          knownSeen[k] = true;
        }
      EXPECT_TRUE(isKnown) << d;
    }
  }
  for (std::size_t k = 0; k < known.size(); ++k) {
    if (!gdal && std::string(known[k].difference).rfind("GDAL", 0) == 0) continue;
    EXPECT_TRUE(knownSeen[k]) << "mended: " << known[k].source << " -> " << known[k].writer
                              << ": " << known[k].difference << " (remove the row)";
  }
}

TEST(ExportRoundTrip, AnEmptyLayerGivesAnEmptyFileEveryReaderOpens) {
  // A layer without shapes (a query that matched nothing) is exported as a
  // valid file without features, never as no file at all; a file already
  // at the name stays as it was.
  GisFormatsRegisterLayers();
  TGIS_LayerVector empty;
  empty.Open();
  empty.AddField("NAME", gisFieldTypeString, 10, 0);
  empty.AddField("N", gisFieldTypeNumber, 5, 0);
  TGIS_LayerVector one;
  one.Open();
  one.AddField("NAME", gisFieldTypeString, 10, 0);
  TGIS_Shape* point = one.CreateShape(gisShapeTypePoint);
  point->Lock(2);
  point->AddPoint({1, 2});
  point->Unlock();
  point->SetField("NAME", "old");
  const bool gdal = sktest::OracleAvailable(sktest::HaveGdalPython(), "GDAL");
  TTempDir dir("empty-export");
  std::vector<std::string> gdalPaths;
  for (const char* extension : {".shp", ".mif", ".dxf", ".dlg", ".gml"}) {
    SCOPED_TRACE(extension);
    for (const bool over : {false, true}) {
      const std::string path = dir / (std::string(over ? "over" : "new") + extension);
      auto Export = [&](TGIS_LayerVector& source) {
        auto made = GisCreateLayer("out", path);
        auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
        ASSERT_NE(out, nullptr);
        out->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
      };
      std::string before;
      if (over) {
        Export(one);
        ASSERT_TRUE(FileExists(path));
        before = TTempDir::Read(path);
      }
      Export(empty);
      ASSERT_TRUE(FileExists(path)) << path;
      std::string error;
      auto back = OpenThroughFactory(path, error);
      ASSERT_NE(back, nullptr) << error;
      EXPECT_EQ(ReadOurs(*back).features.size(), over ? 1u : 0u) << path;
      if (over) EXPECT_EQ(TTempDir::Read(path), before);
      else if (std::string(extension) != ".dlg") gdalPaths.push_back(path);
    }
  }
  const auto byGdal = gdal ? ReadByGdal(gdalPaths) : std::map<std::string, TLayerRead>();
  for (const auto& [path, read] : byGdal) {
    EXPECT_EQ(read.error, "") << path;
    EXPECT_EQ(read.features.size(), 0u) << path;
  }
  if (gdal) {
    EXPECT_EQ(byGdal.size(), gdalPaths.size());
  }
}

namespace roundtrip {

/// GDAL's reading of files with its field types (dump_ogr.py --typed): per
/// path the names, the types and each feature's values.
struct TTypedRead {
  std::vector<std::string> names, types;
  std::vector<std::vector<std::string>> rows;
  std::string error;
};

std::map<std::string, TTypedRead> ReadTypedByGdal(const std::vector<std::string>& paths) {
  std::map<std::string, TTypedRead> out;
  std::string command = "/usr/bin/python3 " + DataFile("dump_ogr.py") + " --typed";
  for (const std::string& p : paths)
    command += " '" + p + "'";
  command += " 2>/dev/null";
  TTypedRead* current = nullptr;
  for (const std::string& line : fmttest::Split(sktest::RunTool(command), '\n')) {
    if (line.rfind("## ", 0) == 0) {
      current = &out[line.substr(3)];
      continue;
    }
    if (current == nullptr || line.empty()) continue;
    if (line.rfind("#error ", 0) == 0) {
      current->error = line.substr(7);
      continue;
    }
    auto cells = fmttest::Split(line, '\t');
    const std::vector<std::string> rest(cells.begin() + 1, cells.end());
    if (cells[0] == "#fields") current->names = rest;
    else if (cells[0] == "#types") current->types = rest;
    else current->rows.push_back(rest);
  }
  return out;
}

/// The double a text holds exactly as C reads it in any locale (a point for
/// decimals); false where it holds none.
bool ExactDouble(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == end;
}

} // namespace roundtrip

// Whole numbers of 64 bits keep every digit through every writer, and reals
// every bit: each writer's own reader reads back what it wrote, and so does
// GDAL (a whole number exactly where it reads the column as integers, as
// the double nearest to it where it reads the column as reals).
TEST(ExportRoundTrip, WholeNumbersOf64BitsAndWideRealsComeBackAsTheyWere) {
  GisFormatsRegisterLayers();
  const std::int64_t p53 = std::int64_t(1) << 53, top = std::numeric_limits<std::int64_t>::max();
  const std::vector<std::int64_t> whole = {
      0, 1, -1, 2147483647, 2147483648LL, -2147483648LL,
      p53 - 1, p53, p53 + 1, -(p53 - 1), -(p53 + 1),
      top, -top, top - 1, 1712345678901234567LL, -1712345678901234567LL,
      1000000000000000001LL, 9007199254740993LL, 9199999999999999999LL, -9200000000000000001LL};
  const std::vector<double> reals = {
      0.1, 1.0 / 3, -2.0 / 3, 123456789.12345679, -9.8765432109876543e-7,
      1.7976931348623157e308, 4.9406564584124654e-324, 9007199254740994.0, 1e22, -1e-300,
      0.30000000000000004, 2.2250738585072014e-308, 6.02214076e23, 1.0000000000000002,
      -123.456, 2.5, 299792458.0, 3.141592653589793, 1e15 + 0.3, -7e-5};
  ASSERT_EQ(whole.size(), reals.size());
  TGIS_LayerVector source;
  source.Open();
  source.AddField("ID", gisFieldTypeNumber, 20, 0);
  source.AddField("R", gisFieldTypeFloat, 24, 0);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    TGIS_Shape* point = source.CreateShape(gisShapeTypePoint);
    point->Lock(2);
    point->AddPoint({double(i), double(i) / 2});
    point->Unlock();
    point->SetField("ID", Variant(whole[i]));
    point->SetField("R", Variant(reals[i]));
  }
  // What a reading of the value `got` at row i of `field` misses ('' for none).
  auto Lost = [&](std::size_t i, bool integer, const std::string& got) -> std::string {
    const std::string want = integer ? IntToStr(whole[i]) : FloatToShortestStr(reals[i]);
    double d = 0;
    if (integer ? got == want : ExactDouble(got, d) && d == reals[i]) return "";
    return "reads \"" + got + "\", written " + want;
  };
  auto Expect = [&](const std::string&, bool integer, std::size_t i, const std::string& lost,
                    const std::string& who) {
    EXPECT_EQ(lost, "") << who << ", row " << i << (integer ? " ID" : " R");
  };
  const bool gdal = sktest::OracleAvailable(sktest::HaveGdalPython(), "GDAL");
  TTempDir dir("whole-numbers");
  std::vector<std::string> gdalPaths;
  for (const char* extension : {".shp", ".mif", ".dxf", ".gml"}) {
    SCOPED_TRACE(extension);
    const std::string path = dir / (std::string("out") + extension);
    auto made = GisCreateLayer("out", path);
    auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(fmttest::MessageOf([&] {
                out->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
              }),
              "");
    std::string error;
    auto back = OpenThroughFactory(path, error);
    ASSERT_NE(back, nullptr) << error;
    std::size_t i = 0;
    for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext(), ++i) {
      TGIS_Shape* shape = back->GetCurrentShape();
      ASSERT_LT(i, whole.size());
      for (const bool integer : {true, false}) {
        const Variant v = shape->GetFieldEx(integer ? "ID" : "R");
        ASSERT_FALSE(v.IsNull() || v.IsEmpty()) << "row " << i;
        // whole numbers as whole numbers or their text, reals as doubles or
        // their text
        std::string got;
        if (VarIsStr(v)) got = v.AsString();
        else if (VarIsOrdinal(v)) got = VarToStr(v);
        else got = integer ? "(a real) " + FloatToShortestStr(v.AsDouble()) : FloatToShortestStr(v.AsDouble());
        Expect(extension, integer, i, Lost(i, integer, got), "ours");
      }
    }
    EXPECT_EQ(i, whole.size());
    // GDAL's DXF reader gives no extended data
    if (std::string(extension) != ".dxf") gdalPaths.push_back(path);
  }
  if (!gdal) return;
  const auto byGdal = ReadTypedByGdal(gdalPaths);
  ASSERT_EQ(byGdal.size(), gdalPaths.size());
  for (const auto& [path, read] : byGdal) {
    SCOPED_TRACE(path);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.rows.size(), whole.size());
    for (const bool integer : {true, false}) {
      int field = -1;
      for (std::size_t k = 0; k < read.names.size(); ++k)
        if (SameText(read.names[k], integer ? "ID" : "R")) field = int(k);
      ASSERT_GE(field, 0);
      const std::string type = read.types[std::size_t(field)];
      for (std::size_t i = 0; i < whole.size(); ++i) {
        const std::string& got = read.rows[i][std::size_t(field)];
        std::string lost;
        if (integer && type == "Real") {
          // a column GDAL reads as reals: the double nearest to the number
          double d = 0;
          if (!ExactDouble(got, d) || d != double(whole[i]))
            lost = "reads " + got + " (a real), written " + IntToStr(whole[i]);
        } else {
          lost = Lost(i, integer, got);
        }
        Expect(ExtractFileExt(path), integer, i, lost, "GDAL (" + type + ")");
      }
    }
  }
}

namespace roundtrip {

/// A layer's shapes in reading order, each as "x y" of its first vertex and
/// its values ("" for none), one line each.
std::string ShapesText(TGIS_LayerVector& layer) {
  const TLayerRead read = ReadOurs(layer);
  std::string out;
  int i = 0;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* shape = layer.GetCurrentShape();
    if (shape == nullptr || shape->IsDeleted()) continue;
    shape->Lock(2);
    const TGIS_Point p = shape->IsEmpty() ? TGIS_Point{0, 0} : shape->GetPoint(0, 0);
    shape->Unlock();
    out += GisFloatToStr(p.X) + " " + GisFloatToStr(p.Y);
    for (const std::string& v : read.features[std::size_t(i)].values)
      out += "|" + v;
    out += "\n";
    ++i;
  }
  return out;
}

/// GDAL's reading of a file: the features' kinds and values, one line each.
std::string GdalText(const TLayerRead& read) {
  std::string out = read.error;
  for (const TFeatureRead& f : read.features) {
    out += f.kind;
    for (const std::string& v : f.values)
      out += "|" + v;
    out += "\n";
  }
  return out;
}

/// Gives a shape another place and, where the layer has it, another name.
void EditShape(TGIS_Shape& shape, double x, const std::string& name) {
  shape.Reset();
  shape.Lock(2);
  shape.AddPart();
  shape.AddPoint({x, x + 0.5});
  shape.Unlock();
  if (shape.Layer()->FindFieldIndex("NAME") >= 0) shape.SetField("NAME", name);
}

} // namespace roundtrip

// Undone edits, deletions and new shapes of a layer of any format that
// writes (held whole in memory or read from its file record by record)
// leave the layer as it was, and a save then writes what the same file
// with only the edits that were kept writes, as we and GDAL read it; an
// undo after a save gives back the shape as saved.
TEST(ExportRoundTrip, AnUndoGivesBackTheShapeAsItWasAndTheSaveKeepsIt) {
  GisFormatsRegisterLayers();
  const TWriter writers[] = {
      {".shp", false, true, true, true, false},  {".mif", false, true, true, true, true},
      {".dxf", true, true, true, false, false},  {".dlg", true, false, false, false, false},
      {".gml", false, true, true, true, false},
  };
  const int count = 6;
  TGIS_LayerVector source;
  source.Open();
  source.AddField("NAME", gisFieldTypeString, 12, 0);
  source.AddField("ID", gisFieldTypeNumber, 6, 0);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({10.0 + i, 20.0 - i});
    s->Unlock();
    s->SetField("NAME", "p" + IntToStr(i));
    s->SetField("ID", i + 1);
  }
  for (const TWriter& w : writers) {
    SCOPED_TRACE(w.extension);
    TTempDir dir("undo");
    const std::string undonePath = dir / ("undone" + std::string(w.extension));
    const std::string plainPath = dir / ("plain" + std::string(w.extension));
    for (const std::string& path : {undonePath, plainPath}) {
      auto made = GisCreateLayer("out", path);
      auto* out = dynamic_cast<TGIS_LayerVector*>(made.get());
      ASSERT_NE(out, nullptr);
      out->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    }
    std::string error;
    auto undone = OpenThroughFactory(undonePath, error);
    ASSERT_NE(undone, nullptr) << error;
    auto plain = OpenThroughFactory(plainPath, error);
    ASSERT_NE(plain, nullptr) << error;
    const std::string asRead = ShapesText(*undone);
    std::vector<std::int32_t> uids;
    for (undone->MoveFirst(GisWholeWorldExtent()); !undone->Eof(); undone->MoveNext())
      uids.push_back(undone->GetCurrentShape()->Uid());
    ASSERT_EQ(int(uids.size()), count) << asRead;

    // Each undo on its own gives back the layer as read.
    const struct {
      const char* name;
      std::function<void(TGIS_LayerVector&)> act;
    } undos[] = {
        {"an edit",
         [&](TGIS_LayerVector& l) {
           EditShape(*l.GetShape(uids[1])->MakeEditable(), 100, "moved");
           l.RevertShape(uids[1]);
         }},
        {"two edits of one shape",
         [&](TGIS_LayerVector& l) {
           EditShape(*l.GetShape(uids[2])->MakeEditable(), 101, "once");
           EditShape(*l.GetShape(uids[2])->MakeEditable(), 102, "twice");
           l.RevertShape(uids[2]);
         }},
        {"a deletion",
         [&](TGIS_LayerVector& l) {
           l.DeleteShape(uids[3]);
           l.RevertShape(uids[3]);
         }},
        {"an edit, then a deletion",
         [&](TGIS_LayerVector& l) {
           EditShape(*l.GetShape(uids[0])->MakeEditable(), 103, "gone");
           l.DeleteShape(uids[0]);
           l.RevertShape(uids[0]);
         }},
        {"a new shape",
         [&](TGIS_LayerVector& l) {
           TGIS_Shape* added = l.CreateShape(gisShapeTypePoint);
           ASSERT_NE(added, nullptr);
           EditShape(*added, 104, "new");
           l.RevertShape(added->Uid());
         }},
        {"an undo of a shape never edited",
         [&](TGIS_LayerVector& l) { l.RevertShape(uids[5]); }},
    };
    for (const auto& undo : undos) {
      SCOPED_TRACE(undo.name);
      undo.act(*undone);
      EXPECT_EQ(ShapesText(*undone), asRead);
    }
    // One edit kept, in both files; then saved and read back.
    EditShape(*undone->GetShape(uids[4])->MakeEditable(), 105, "kept");
    EditShape(*plain->GetShape(uids[4])->MakeEditable(), 105, "kept");
    ASSERT_EQ(fmttest::MessageOf([&] { undone->SaveData(); }), "");
    ASSERT_EQ(fmttest::MessageOf([&] { plain->SaveData(); }), "");
    // An undo after the save gives back the shape as saved, in memory and
    // in the next save.
    std::vector<std::int32_t> saved;
    for (undone->MoveFirst(GisWholeWorldExtent()); !undone->Eof(); undone->MoveNext())
      saved.push_back(undone->GetCurrentShape()->Uid());
    ASSERT_EQ(int(saved.size()), count);
    const std::string asSaved = ShapesText(*undone);
    EditShape(*undone->GetShape(saved[1])->MakeEditable(), 106, "after");
    undone->RevertShape(saved[1]);
    EXPECT_EQ(ShapesText(*undone), asSaved);
    ASSERT_EQ(fmttest::MessageOf([&] { undone->SaveData(); }), "");
    undone.reset();
    plain.reset();

    auto undoneBack = OpenThroughFactory(undonePath, error);
    ASSERT_NE(undoneBack, nullptr) << error;
    auto plainBack = OpenThroughFactory(plainPath, error);
    ASSERT_NE(plainBack, nullptr) << error;
    const std::string expected = ShapesText(*plainBack);
    EXPECT_EQ(int(ReadOurs(*plainBack).features.size()), count);
    EXPECT_NE(expected, asRead); // the kept edit is there
    EXPECT_EQ(ShapesText(*undoneBack), expected);
    if (w.gdalReads && sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL")) {
      auto gdal = ReadByGdal({undonePath, plainPath});
      EXPECT_EQ(int(gdal[plainPath].features.size()), count) << gdal[plainPath].error;
      EXPECT_EQ(GdalText(gdal[undonePath]), GdalText(gdal[plainPath]));
    }
  }
}
