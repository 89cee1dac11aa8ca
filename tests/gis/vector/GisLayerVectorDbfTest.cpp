// A vector layer's fields and values through a dBASE table and back: random
// schemas survive up to the table's documented limits, export names are
// written, and every field of a record is read once.
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include <random>
#include <unistd.h>

#include "gis/core/GisFileDBF.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// The header is written before the structure, again after it, and once more after the records, so
// the last header write follows every appended record. Every shape inside the whole-world extent
// becomes one record.
void WriteTable(const std::string& path, TGIS_LayerVector& layer) {
  // Here the flag is true for writing; the readers below pass false and get the table's fields in
  // the layer they are given.
  TGIS_FileDBF dbf(path, nullptr, nullptr, true, layer);
  dbf.WriteHeader();
  dbf.WriteStructure();
  dbf.WriteHeader();
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext())
    dbf.AppendRecord(layer.GetCurrentShape());
  dbf.WriteHeader();
}

} // namespace

TEST(GisLayerVectorDbf, RandomSchemasSurviveATable) {
  // A fixed seed gives every run the same 20 schemas and values, so a failing round can be
  // reproduced.
  std::mt19937 rng(21);
  const sktest::TTempDir dir("layer-dbf");
  const std::string path = dir / "table.dbf";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TGIS_LayerVector layer;
    layer.Open();
    // Each round has 1 to 8 fields.
    const int fields = 1 + int(rng() % 8);
    for (int f = 0; f < fields; ++f) {
      const auto type = static_cast<std::uint8_t>(rng() % 5);
      // Long and clashing names: export names must make them unique.
      const std::string name = "Field number " + IntToStr(f % 3) + std::string(f, 'x');
      // Numbers get room for their values: too long a text is written as 9s.
      const bool number = type == gisFieldTypeNumber;
      // Numbers get widths 6 to 15 and 0 to 2 decimals; the largest value drawn below, 9899 / 100
      // = 98.99, needs 5 characters and fits even the narrowest. Other fields get widths 4 to 13
      // and no decimals.
      layer.AddField(name, type, (number ? 6 : 4) + int(rng() % 10), number ? int(rng() % 3) : 0);
    }
    // Export names are cut to 10 characters; the second test shows "Added later" written as
    // "Added_late".
    layer.PrepareExportNames(10, true);
    std::vector<std::vector<Variant>> expected;
    for (int r = 0; r < 5; ++r) {
      TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
      std::vector<Variant> row;
      for (int f = 0; f < fields; ++f) {
        const TGIS_FieldInfo& info = *layer.GetFieldInfo(f);
        Variant v;
        // About one value in five stays unset, to check empty fields too.
        if (rng() % 5 != 0) {
          switch (info.FieldType) {
          case gisFieldTypeString:
            v = std::string(1 + rng() % 6, char('a' + rng() % 26));
            break;
          case gisFieldTypeNumber:
            // With decimals the value is 0 to 9899 divided by 10 to the decimals, for example 9899
            // with 2 decimals gives 98.99.
            v = info.NewDecimal == 0 ? Variant(int(rng() % 999))
                                     : Variant((rng() % 9900) / std::pow(10.0, info.NewDecimal));
            break;
          case gisFieldTypeFloat:
            // Multiples of 1/64 between -781.25 and 781.234375 are exact in binary.
            v = (double(rng() % 100000) - 50000) / 64.0;
            break;
          case gisFieldTypeBoolean:
            v = rng() % 2 == 0;
            break;
          default:
            v = Variant::FromDate(
                EncodeDate(Word(1950 + rng() % 100), Word(1 + rng() % 12), Word(1 + rng() % 28)));
          }
          s->SetField(info.NewName, v);
        }
        // The row keeps what the shape reports, not the value drawn, so an unset field records the
        // layer's own empty value.
        row.push_back(s->GetFieldEx(info.NewName));
      }
      expected.push_back(row);
    }
    WriteTable(path, layer);

    TGIS_LayerVector back;
    int reads = 0;
    // The callback counts the table's reads, to show each field is read only once.
    TGIS_FileDBF dbf(
        path, [&](TGIS_StreamAbstract&, std::int64_t, std::int64_t, std::uint8_t*) { ++reads; },
        nullptr, false, back);
    ASSERT_EQ(back.FieldCount(), fields);
    ASSERT_EQ(dbf.RecordCount(), 5u);
    for (int r = 0; r < 5; ++r)
      for (int f = 0; f < fields; ++f) {
        const TGIS_FieldInfo& written = *layer.GetFieldInfo(f);
        // Read back, a field is named by its export name, not by the name it was added under.
        EXPECT_EQ(back.GetFieldInfo(f)->Name, written.ExportName);
        const int before = reads;
        // Record numbers start at 1.
        const Variant got = dbf.GetField(std::uint32_t(r + 1), f);
        (void)dbf.GetField(std::uint32_t(r + 1), f); // cached: no second read
        EXPECT_EQ(reads, before + 1);
        const Variant& want = expected[std::size_t(r)][std::size_t(f)];
        if (VarIsClear(want)) {
          // An unset field may come back clear or as empty text.
          EXPECT_TRUE(VarIsClear(got) || VarToStr(got).empty()) << f;
          continue;
        }
        switch (written.FieldType) {
        case gisFieldTypeString:
          EXPECT_EQ(VarToStr(got), VarToStr(want));
          break;
        case gisFieldTypeBoolean:
          EXPECT_EQ(got.AsBoolean(), want.AsBoolean());
          break;
        case gisFieldTypeDate:
          EXPECT_EQ(got.AsDateTime(), want.AsDateTime());
          break;
        default:
          // Numbers and floats are compared within 1e-9 relative to their size.
          EXPECT_NEAR(got.AsDouble(), want.AsDouble(), 1e-9 * (1 + std::fabs(want.AsDouble())));
        }
      }
  }
}

TEST(GisLayerVectorDbf, KeptStoredFieldsAreWrittenUnderTheirNames) {
  const sktest::TTempDir dir("layer-dbf");
  const std::string path = dir / "table.dbf";
  TGIS_LayerVector layer;
  layer.Open();
  // "ROAD" fits the 10 characters and is written unchanged.
  layer.AddFieldEx("ROAD", gisFieldTypeString, 8, 0, true, 0);
  layer.AddField("Added later", gisFieldTypeNumber, 4, 0);
  layer.CreateShape()->SetField("ROAD", "A1");
  layer.PrepareExportNames(10, false);
  WriteTable(path, layer);
  TGIS_LayerVector back;
  TGIS_FileDBF dbf(path, nullptr, nullptr, false, back);
  ASSERT_EQ(back.FieldCount(), 2);
  EXPECT_EQ(back.GetFieldInfo(0)->Name, "ROAD");
  EXPECT_EQ(back.GetFieldInfo(1)->Name, "Added_late");
  EXPECT_EQ(VarToStr(dbf.GetField(1, "ROAD")), "A1");
  // The new field was never set on the shape, so its value reads back as null.
  EXPECT_TRUE(dbf.GetField(1, "ADDED_LATE").IsNull());
}
