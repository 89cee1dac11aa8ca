// A Latin-1 shapefile that names no code page, opened in a viewer (whose
// configuration fills in the system page), exported into every SQLite
// storage: its letters arrive, never U+FFFD.
#include "gis/formats/GisFormatsLayers.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/gis/formats/ByteShapefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>


namespace sqlcodepage_test {

// Engine chooses the test database that engine_ connects to, while Dialect and Storage go into the
// layer configuration, so one engine can run several storages; the suite names each case
// Engine_Storage.
struct TStorageCase {
  const char* Engine;
  const char* Dialect;
  const char* Storage;
};

class SqlCodePageTest : public sqltest_support::TSqlEngineTest<TStorageCase> {};

TEST_P(SqlCodePageTest, ALatin1TableOfAViewerArrivesWithItsLetters) {
  GisFormatsRegisterLayers();
  sktest::TTempDir dir("sql-latin1");
  // Each escaped byte is the single-byte Latin-1 form of the letter listed in expected, so the
  // file holds no multi-byte text.
  cptest::WriteByteShapefile(dir, "latin1", {{"NAME", 40}},
                             {{"Z\xFCrich"}, {"M\xFCller"}, {"Gen\xE8ve"}, {"S\xE3o Paulo"}}, 0, "");
  const std::vector<std::string> expected = {"Zürich", "Müller", "Genève", "São Paulo"};
  // The layer is released from its unique_ptr before Add, so the viewer holds it; adding it to a
  // viewer is what lets the viewer's configuration fill in the code page the file leaves unnamed.
  TGIS_Viewer viewer(nullptr);
  auto* source = dynamic_cast<TGIS_LayerVector*>(GisCreateLayer("", dir / "latin1.shp").release());
  ASSERT_NE(source, nullptr);
  viewer.Add(source);
  // Unlike the other storage tests, the keys here are split by a real newline; the ADO key comes
  // last and takes the whole connection string.
  const std::string config = std::string("Storage=") + GetParam().Storage +
                             "\nLayer=latin1\nDialect=" + GetParam().Dialect +
                             "\nADO=" + engine_.ConnectionString;
  sqltest_support::SqlStorageLayer(GetParam().Storage, config, "latin1")
      ->ImportLayer(source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  // A second, fresh layer reads the table back, so the comparison goes through what the storage
  // wrote, not what the importing layer still holds.
  auto back = sqltest_support::SqlStorageLayer(GetParam().Storage, config, "latin1");
  back->Open();
  std::vector<std::string> read;
  for (back->MoveFirst(GisWholeWorldExtent()); !back->Eof(); back->MoveNext())
    read.push_back(back->GetCurrentShape()->GetField("NAME").AsString());
  // Both lists are sorted before the comparison, so the test does not depend on the order in which
  // the storage hands back its rows.
  std::sort(read.begin(), read.end());
  std::vector<std::string> want = expected;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(read, want);
}

INSTANTIATE_TEST_SUITE_P(
    Storages, SqlCodePageTest,
    ::testing::Values(TStorageCase{"sqlite", "MSJET", "Native"},
                      TStorageCase{"sqlite", "MSJET", "Geomedia"},
                      TStorageCase{"sqlite", "MSJET", "OpenGisBlob"},
                      TStorageCase{"sqlite", "SQLITE", "OpenGisNormalized"}),
    [](const auto& info) { return std::string(info.param.Engine) + "_" + info.param.Storage; });

} // namespace sqlcodepage_test
