// The test data of the vector formats imported into every storage on both
// engines and read back: the same shapes (count, type, every vertex) and the
// same attributes (text and numbers) as the source layer, code-page text and
// mixed shape types included.
#include "gis/formats/GisFileTAB.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/Format.h"
#include "tests/gis/database/SqlLayerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace sqlformats_test {

using sqltest_support::SqlStorageLayer;

struct TStorageCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
};

std::ostream& operator<<(std::ostream& os, const TStorageCase& c) {
  return os << c.Engine << "_" << c.Storage;
}

/// The fixtures (under tests/data) and the layer name each is imported as
/// (a few of them names that must be quoted).
struct TFixture {
  const char* File;
  const char* Layer;
};

constexpr TFixture kFixtures[] = {
    {"shp/points.shp", "shp_points"},
    {"shp/multipoints.shp", "shp_multipoints"},
    {"shp/lines.shp", "shp_lines"},
    {"shp/linez.shp", "shp_linez"},
    {"shp/pointm.shp", "shp_pointm"},
    {"shp/polygons.shp", "shp_polygons"},
    {"shp/empty.shp", "shp_empty"},
    {"shp/latin1-full.shp", "Shp_Latin1_Full"},
    {"shp/latin1-cpg.shp", "shp_latin1_cpg"},
    {"shp/latin1-ldid.shp", "shp_latin1_ldid"},
    {"mif/mixed.mif", "mif_mixed"},
    {"mif/objects.mif", "mif_objects"},
    {"mif/latin1.mif", "Łódź"},
    {"tab/objects.tab", "tab_objects"},
    {"tab/latin1.tab", "Straße 2"},
    {"tab/smallint.tab", "tab_smallint"},
    {"tab/bigwide.tab", "tab_bigwide"},
    {"dxf/drawing.dxf", "dxf_drawing"},
    {"dxf/drawing_bin.dxf", "dxf_drawing_bin"},
    {"dxf/entities.dxf", "dxf_entities"},
    {"dxf/r12.dxf", "dxf_r12"},
    {"dxf/ansi1252.dxf", "select"},
    {"dxf/world_layers.dxf", "dxf_world_layers"},
    {"gml/gdal3.gml", "gml_gdal3"},
    {"gml/gdal3multi.gml", "gml_gdal3multi"},
    {"gml/gdal3z.gml", "gml_gdal3z"},
    {"gml/wfs20.gml", "gml_wfs20"},
    {"e00/export.e00", "2e00 \"export\""},
    {"e00/points.e00", "e00_points"},
    {"e00/square.e00", "e00_square"},
    {"dlg/good.dlg", "dlg_good"},
    {"tiger/TGR06001.RT1", "tiger_tgr06001"},
    {"gdf/good.gdf", "gdf_good"},
    {"dgn/gdal2d.dgn", "dgn_gdal2d"},
    {"sdts/tvp/TVPTCATD.DDF", "sdts_tvp"},
};

/// One shape as comparable values: type, parts with their vertices, and the
/// source's fields (by the source's names) as variants.
struct TShapeRecord {
  int Type = 0;
  std::vector<std::vector<TGIS_Point3D>> Parts;
  std::vector<Variant> Values;
};

std::vector<TShapeRecord> Records(TGIS_LayerVector& layer, const std::vector<std::string>& fields,
                                  std::string& problem) {
  std::vector<std::pair<int, TShapeRecord>> byUid;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext()) {
    TGIS_Shape* s = layer.GetCurrentShape();
    TShapeRecord r;
    r.Type = static_cast<int>(s->ShapeType());
    for (int p = 0; p < s->GetNumParts(); ++p) {
      std::vector<TGIS_Point3D> part;
      for (int i = 0; i < s->GetPartSize(p); ++i)
        part.push_back(s->GetPoint3D(p, i));
      r.Parts.push_back(std::move(part));
    }
    for (const std::string& f : fields) {
      if (layer.FindField(f) < 0) {
        problem = "no field " + f;
        return {};
      }
      r.Values.push_back(s->GetField(f));
    }
    byUid.emplace_back(s->Uid(), std::move(r));
  }
  std::stable_sort(byUid.begin(), byUid.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TShapeRecord> out;
  for (auto& [uid, r] : byUid)
    out.push_back(std::move(r));
  return out;
}

bool Near(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

/// '' when `after` holds `before`, else the first difference.
std::string Difference(const std::vector<TShapeRecord>& before,
                       const std::vector<TShapeRecord>& after,
                       const std::vector<std::string>& fields, bool keepsZ, bool normalized) {
  // Normalized rows hold a multipoint as point elements; the layer's
  // geometry type tells a one-point multipoint from a point, which a layer
  // of several shape types cannot.
  bool mixed = false;
  for (const TShapeRecord& r : before)
    mixed = mixed || r.Type != before.front().Type;
  if (before.size() != after.size())
    return IntToStr(static_cast<long long>(before.size())) + " shapes became " +
           IntToStr(static_cast<long long>(after.size()));
  for (std::size_t k = 0; k < before.size(); ++k) {
    const TShapeRecord& a = before[k];
    const TShapeRecord& b = after[k];
    const std::string at = "shape " + IntToStr(static_cast<long long>(k + 1)) + ": ";
    const bool onePoint = normalized && mixed && a.Type == gisShapeTypeMultiPoint &&
                          b.Type == gisShapeTypePoint && a.Parts.size() == 1 &&
                          a.Parts[0].size() == 1;
    if (a.Type != b.Type && !onePoint)
      return at + "type " + IntToStr(a.Type) + " became " + IntToStr(b.Type);
    if (a.Parts.size() != b.Parts.size())
      return at + IntToStr(static_cast<long long>(a.Parts.size())) + " parts became " +
             IntToStr(static_cast<long long>(b.Parts.size()));
    for (std::size_t p = 0; p < a.Parts.size(); ++p) {
      if (a.Parts[p].size() != b.Parts[p].size())
        return at + "part " + IntToStr(static_cast<long long>(p)) + " had " +
               IntToStr(static_cast<long long>(a.Parts[p].size())) + " vertices, now " +
               IntToStr(static_cast<long long>(b.Parts[p].size()));
      for (std::size_t i = 0; i < a.Parts[p].size(); ++i) {
        const TGIS_Point3D& u = a.Parts[p][i];
        const TGIS_Point3D& v = b.Parts[p][i];
        if (!Near(u.X, v.X) || !Near(u.Y, v.Y) || (keepsZ && (!Near(u.Z, v.Z) || !Near(u.M, v.M))))
          return at + "vertex " + IntToStr(static_cast<long long>(i)) + " of part " +
                 IntToStr(static_cast<long long>(p)) + " (" + FloatToStr(u.X) + " " +
                 FloatToStr(u.Y) + " " + FloatToStr(u.Z) + " " + FloatToStr(u.M) + ") became (" +
                 FloatToStr(v.X) + " " + FloatToStr(v.Y) + " " + FloatToStr(v.Z) + " " +
                 FloatToStr(v.M) + ")";
      }
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const Variant& x = a.Values[f];
      const Variant& y = b.Values[f];
      const std::string was = x.IsNull() ? "NULL" : "'" + x.AsString() + "'";
      const std::string now = y.IsNull() ? "NULL" : "'" + y.AsString() + "'";
      if (x.IsNull() != y.IsNull()) return at + fields[f] + " " + was + " became " + now;
      if (x.IsNull()) continue;
      // The storages keep a truth value as the text Y or N.
      if (x.VarType() == varBoolean && y.VarType() != varBoolean) {
        if (y.AsString() != (x.AsBoolean() ? "Y" : "N"))
          return at + fields[f] + " " + was + " became " + now;
        continue;
      }
      const bool numeric = VarIsNumeric(x) && VarIsNumeric(y);
      if (numeric ? !Near(x.AsDouble(), y.AsDouble()) : x.AsString() != y.AsString())
        return at + fields[f] + " " + was + " became " + now;
    }
  }
  return "";
}

/// ASCII letters, digits and '_', not first a digit, and no word SQL keeps.
bool PlainName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) || SameText(name, "select"))
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

class SqlFormatsTest : public sqltest_support::TSqlEngineTest<TStorageCase> {};

// Every fixture imported into one database of the case's engine, each under
// its own layer name, then read back through a fresh layer and compared
// with the source.
TEST_P(SqlFormatsTest, EveryFormatsDataComesBackWhole) {
  GisFormatsRegisterLayers();
  GisRegisterRasterRegistration(); // the factory's ".tab" header parser
  const std::string root = std::getenv("SK_TEST_DATA") ? std::getenv("SK_TEST_DATA") : "tests/data";
  int compared = 0, shapes = 0, refused = 0;
  for (const TFixture& fx : kFixtures) {
    SCOPED_TRACE(fx.File);
    auto made = GisCreateLayer(fx.Layer, root + "/" + fx.File);
    auto* source = dynamic_cast<TGIS_LayerVector*>(made.get());
    if (source == nullptr) {
      ADD_FAILURE() << "the factory gives no vector layer";
      continue;
    }
    source->Open();
    std::vector<std::string> fields;
    for (int i = 0; i < source->FieldCount(); ++i) {
      const TGIS_FieldInfo* info = source->GetFieldInfo(i);
      if (!info->Deleted) fields.push_back(info->Name);
    }
    std::string problem;
    const std::vector<TShapeRecord> before = Records(*source, fields, problem);
    ASSERT_EQ(problem, "");

    const std::string config = std::string("Storage=") + GetParam().Storage +
                               "\\nLayer=" + fx.Layer + "\\nDialect=" + GetParam().Dialect +
                               "\\nADO=" + engine_.ConnectionString;
    if (SameText(GetParam().Storage, "Geomedia") && !PlainName(fx.Layer)) {
      // A warehouse takes plain names only, and refuses others before
      // anything changes.
      const std::string dump = sktest::DatabaseDump(engine_.ConnectionString);
      EXPECT_THROW(SqlStorageLayer(GetParam().Storage, config, fx.Layer)
                       ->ImportLayer(source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false),
                   Exception);
      EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), dump);
      ++refused;
      continue;
    }
    try {
      SqlStorageLayer(GetParam().Storage, config, fx.Layer)
          ->ImportLayer(source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
    } catch (const Exception& e) {
      ADD_FAILURE() << "the import failed: " << e.Message();
      continue;
    }
    // The import writes the source's fields in their order, after the
    // storage's own columns, each under its export name: letters, digits
    // and '_' (LANDUSE# is stored as LANDUSE_).
    auto back = SqlStorageLayer(GetParam().Storage, config, fx.Layer);
    back->Open();
    std::vector<std::string> stored;
    for (int i = 0; i < back->FieldCount(); ++i)
      if (!back->GetFieldInfo(i)->Deleted) stored.push_back(back->GetFieldInfo(i)->Name);
    if (stored.size() < fields.size()) {
      ADD_FAILURE() << fields.size() << " fields became " << stored.size();
      continue;
    }
    stored.erase(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(fields.size()));
    for (std::size_t f = 0; f < fields.size(); ++f) {
      std::string plain;
      for (const char c : fields[f])
        plain += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c < 0 ? c : '_';
      EXPECT_TRUE(SameText(stored[f], fields[f]) || SameText(stored[f], plain))
          << "field " << fields[f] << " is stored as " << stored[f];
    }
    const std::vector<TShapeRecord> after = Records(*back, stored, problem);
    EXPECT_EQ(problem, "");
    // Only the native storage keeps the third coordinate and the measure.
    const bool keepsZ = SameText(GetParam().Storage, "Native");
    EXPECT_EQ(Difference(before, after, fields, keepsZ,
                         SameText(GetParam().Storage, "OpenGisNormalized")),
              "");
    ++compared;
    shapes += static_cast<int>(before.size());
  }
  const std::string line = "[ formats ] " + std::string(GetParam().Engine) + "_" +
                           GetParam().Storage + ": " + IntToStr(compared) + " layers, " +
                           IntToStr(shapes) + " shapes compared, " + IntToStr(refused) +
                           " names refused\n";
  std::fputs(line.c_str(), stdout);
}

// Column names in other scripts keep their letters where the storage takes
// any name (the engine may give them back in another letter case); a
// storage that takes plain names only writes '_' for them as ever.
TEST_P(SqlFormatsTest, ColumnNamesKeepTheirLetters) {
  TGIS_LayerVector source;
  source.Open();
  const std::vector<std::string> names = {"Größe", "Код", "Höhe"};
  for (const std::string& name : names)
    source.AddField(name, gisFieldTypeString, 10, 0);
  TGIS_Shape* shape = source.CreateShape(gisShapeTypePoint);
  shape->Lock(2);
  shape->AddPart();
  shape->AddPoint({1, 2});
  shape->Unlock();
  for (const std::string& name : names)
    shape->SetField(name, "v " + name);
  const bool plain = SameText(GetParam().Storage, "Geomedia");
  const std::vector<std::string> expected =
      plain ? std::vector<std::string>{"Gr__e", "F__", "H_he"} : names;
  const std::string config = std::string("Storage=") + GetParam().Storage +
                             "\nLayer=names\nDialect=" + GetParam().Dialect +
                             "\nADO=" + engine_.ConnectionString;
  SqlStorageLayer(GetParam().Storage, config, "names")
      ->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  auto back = SqlStorageLayer(GetParam().Storage, config, "names");
  back->Open();
  std::vector<std::string> stored;
  for (int i = 0; i < back->FieldCount(); ++i)
    if (!back->GetFieldInfo(i)->Deleted) stored.push_back(back->GetFieldInfo(i)->Name);
  ASSERT_GE(stored.size(), names.size());
  stored.erase(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(AnsiSameText(stored[i], expected[i])) << expected[i] << " is stored as " << stored[i];
    back->MoveFirst(GisWholeWorldExtent());
    ASSERT_FALSE(back->Eof());
    EXPECT_EQ(back->GetCurrentShape()->GetField(stored[i]).AsString(), "v " + names[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Storages, SqlFormatsTest,
    ::testing::Values(TStorageCase{"sqlite", "MSJET", "Native"},
                      TStorageCase{"sqlite", "MSJET", "Geomedia"},
                      TStorageCase{"sqlite", "MSJET", "OpenGisBlob"},
                      TStorageCase{"sqlite", "SQLITE", "OpenGisNormalized"},
                      TStorageCase{"postgres", "POSTGRES", "Native"},
                      TStorageCase{"postgres", "POSTGRES", "OpenGisBlob2"},
                      TStorageCase{"postgres", "POSTGRES", "OpenGisNormalized"}),
    [](const auto& info) { return std::string(info.param.Engine) + "_" + info.param.Storage; });

} // namespace sqlformats_test
