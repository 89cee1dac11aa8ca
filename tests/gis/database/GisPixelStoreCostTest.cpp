// What drawing a pixel store costs: cells without an image (missing, or
// stored empty) are presented at one pixel of their colour, so a view of a
// million of them makes the output's pixels, not a million cell-sized
// bitmaps; they draw what the same cells stored as images of that colour
// draw. Both store versions over both engines.
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisLayerPixelStore.h"
#include "gis/database/GisLayerPixelStoreAdo2.h"
#include "gis/database/GisPixelStoreCells.h"

#include "platform/data/DataAccess.h"
#include "platform/rtl/Streams.h"
#include "tests/gis/raster/RasterTestSupport.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pixelstorecost_test {

std::vector<std::uint8_t> FilledBmp(int w, int h, std::uint32_t color) {
  TBitmap cell;
  GisPixelStoreFillCell(cell, w, h, color);
  TMemoryStream stream;
  cell.SaveToStream(stream);
  const auto* p = stream.Memory();
  return {p, p + stream.Size()};
}

class PixelStoreCostTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    const char* share = std::getenv("SK_SHARE_DIR");
    ASSERT_NE(share, nullptr);
    ::setenv("CommonFilesDir", share, 1);
    GisDatabaseRegisterLayers();
    SK_MAKE_TEST_ENGINE(engine_, GetParam());
  }
  /// A first-version store (in place of the one before) of `columns` x
  /// `rows` cells of 512 x 512 pixels of one unit from the cardinal point
  /// (0, 0); the cells of `stored` (column, row) hold a white BMP.
  std::string Store1(int columns, int rows, const std::vector<std::pair<int, int>>& stored) {
    sktest::TTestEngine& engine = engine_;
    const bool pg = engine.Engine == data::TEngine::PostgreSQL;
    data::Connection c;
    c.Open(engine.ConnectionString);
    c.Execute("DROP TABLE IF EXISTS vrkGISPixelStore");
    c.Execute("DROP TABLE IF EXISTS vrkGISPixelStore_CELL");
    const std::string q = pg ? "\"" : "";
    c.Execute("CREATE TABLE vrkGISPixelStore (" + q + "XMin" + q + " DOUBLE PRECISION, " + q + "XMax" + q +
              " DOUBLE PRECISION, YMin DOUBLE PRECISION, YMax DOUBLE PRECISION, CellWidth INTEGER, "
              "CellHeight INTEGER, PixelWidth DOUBLE PRECISION, PixelHeight DOUBLE PRECISION, "
              "Compress INTEGER, ImgType INTEGER, MaxFactor INTEGER)");
    c.Execute(std::string("CREATE TABLE vrkGISPixelStore_CELL (Factor INTEGER, Col INTEGER, Row INTEGER, Img ") +
              (pg ? "BYTEA" : "LONGBINARY") + ", ImgType INTEGER)");
    c.Execute("INSERT INTO vrkGISPixelStore VALUES (0, " + IntToStr(512 * columns) + ", 0, " + IntToStr(512 * rows) +
              ", 512, 512, 1, 1, 0, 0, 1)");
    const std::vector<std::uint8_t> white = FilledBmp(512, 512, 0xFFFFFF);
    for (const auto& [col, row] : stored) {
      data::Recordset rs;
      rs.Open("SELECT * FROM vrkGISPixelStore_CELL", c, 2, 3);
      rs.AddNew();
      rs.Item("Factor").SetValue(Variant(1));
      rs.Item("Col").SetValue(Variant(col));
      rs.Item("Row").SetValue(Variant(row));
      rs.Item("Img").SetValue(Variant(white));
      rs.Item("ImgType").SetValue(Variant(0));
      rs.Update();
    }
    return files_.Write("store1.VRKPS",
                        "[Vornakel Layer]\r\nPixelStore=\"" + engine.ConnectionString +
                            "\"\r\nCardinalPoint.X=0\r\nCardinalPoint.Y=0\r\n");
  }
  /// A second-version store `name` over (0, 0)-(512 columns, 512 rows) with
  /// the cells of `stored` (column, row from the north) black.
  std::string Store2(const std::string& name, int columns, int rows, const std::vector<std::pair<int, int>>& stored) {
    sktest::TTestEngine& engine = engine_;
    const std::string dialect = engine.Engine == data::TEngine::PostgreSQL ? "POSTGRES" : "MSJET";
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore("Storage=PixelStore2\\nLayer=" + name + "\\nDialect=" + dialect + "\\nADO=" + engine.ConnectionString,
                      TGIS_Extent{0, 0, 512.0 * columns, 512.0 * rows}, 1, 0, 75);
    TBitmap black;
    GisPixelStoreFillCell(black, 512, 512, 0x000000);
    for (const auto& [col, row] : stored) store.WriteBitmap(512 * col, 512 * row, black);
    return files_.Write(name + ".VRKPS",
                        "[Vornakel Layer]\r\nStorage=PixelStore2\r\nLayer=" + name + "\r\nDialect=" + dialect + "\r\nADO=\"" +
                            engine.ConnectionString + "\"\r\n");
  }
  /// The picture of the layer's whole extent in w x h over a red background,
  /// and the pixels the layer presented for it.
  std::vector<std::uint8_t> Draw(const std::string& path, int w, int h, std::int64_t& presented,
                                 int* queries = nullptr) {
    auto made = GisCreateLayer("store", path);
    auto* layer = dynamic_cast<TGIS_LayerPixelStoreTiled*>(made.get());
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr) return {};
    made.release();
    TRasterView view(w, h);
    view.Viewer().SetColor(TColor(0x0000FF));
    view.Show(layer);
    view.Viewer().DropCache();
    const std::int64_t before = layer->PresentedPixels();
    std::vector<std::uint8_t> drawn = Render(view.Viewer(), w, h);
    presented = layer->PresentedPixels() - before;
    if (auto* first = dynamic_cast<TGIS_LayerPixelStore*>(layer); first != nullptr && queries != nullptr)
      *queries = first->Store()->CellQueries();
    return drawn;
  }

  sktest::TTestEngine engine_;
  sktest::TTempDir files_{"pixelstorecost"};
};

int PixelsOf(const std::vector<std::uint8_t>& picture, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  int n = 0;
  for (std::size_t i = 0; i + 2 < picture.size(); i += 3)
    n += picture[i] == b && picture[i + 1] == g && picture[i + 2] == r;
  return n;
}

// Cells without an image draw what the same cells stored as images of
// their colour draw, in views at, below and above the cells' resolution.
TEST_P(PixelStoreCostTest, CellsWithoutAnImageDrawAsStoredCellsOfTheirColour) {
  const struct {
    int W, H;
  } views[] = {{96, 72}, {300, 200}, {2048, 1536}};
  std::vector<std::pair<int, int>> all;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) all.push_back({c, r});
  // each store's pictures: the missing cells' first, the stored cells' then
  std::vector<std::uint8_t> pictures[2][3];
  std::int64_t presented[2][3] = {};
  for (int stored = 0; stored < 2; ++stored) {
    const std::string path = Store1(4, 3, stored ? all : std::vector<std::pair<int, int>>{});
    for (int k = 0; k < 3; ++k) pictures[stored][k] = Draw(path, views[k].W, views[k].H, presented[stored][k]);
  }
  std::vector<std::uint8_t> pictures2[2][3];
  std::int64_t presented2[2][3] = {};
  for (int stored = 0; stored < 2; ++stored) {
    const std::string path = Store2(stored ? "FULL" : "SPARSE", 4, 3, stored ? all : std::vector<std::pair<int, int>>{{0, 0}});
    for (int k = 0; k < 3; ++k) pictures2[stored][k] = Draw(path, views[k].W, views[k].H, presented2[stored][k]);
  }
  for (int k = 0; k < 3; ++k) {
    const auto& v = views[k];
    SCOPED_TRACE(IntToStr(v.W) + " x " + IntToStr(v.H));
    const std::vector<std::uint8_t>& white = pictures[0][k];
    EXPECT_TRUE(white == pictures[1][k]) << "first version";
    // the layer's 4:3 extent fills the view's width or height, the red
    // background the rest
    const int shown = std::min(v.W, v.H * 4 / 3) * std::min(v.H, v.W * 3 / 4);
    EXPECT_NEAR(PixelsOf(white, 255, 255, 255), shown, v.W + v.H);
    EXPECT_EQ(PixelsOf(white, 255, 255, 255) + PixelsOf(white, 0, 0, 255), v.W * v.H);
    // the cells walked: those of the view (the drawing extent's edges may
    // take a row or column more, missing)
    EXPECT_LE(presented[0][k], 20) << "one pixel a missing cell";
    EXPECT_GE(presented[1][k], 12 * 512 * 512);
    const std::vector<std::uint8_t>& black = pictures2[0][k];
    EXPECT_TRUE(black == pictures2[1][k]) << "second version";
    EXPECT_NEAR(PixelsOf(black, 1, 1, 1), shown, v.W + v.H) << "black is drawn as (1, 1, 1)";
    EXPECT_LE(presented2[0][k], 20 + 512 * 512) << "one pixel a missing cell";
  }
}

// A catalogue that puts a million cells without an image in view (cells of
// 512 x 512 pixels far below a screen pixel) makes no more pixels than
// there are cells (the cell-sized fills would be 2^38 pixels) and asks the
// database for the cells it holds, not for each cell.
TEST_P(PixelStoreCostTest, AMillionMissingCellsMakeOnePixelEach) {
  const std::string path = Store1(1000, 1000, {{5, 7}});
  std::int64_t presented = 0;
  int queries = -1;
  const std::vector<std::uint8_t> drawn = Draw(path, 160, 120, presented, &queries);
  EXPECT_LE(presented, std::int64_t(1001) * 1001 + 512 * 512);
  // the cells the table holds are listed once: only the stored one is asked
  EXPECT_GE(queries, 0);
  EXPECT_LE(queries, 1);
  EXPECT_NEAR(PixelsOf(drawn, 255, 255, 255), 120 * 120, 300);
  EXPECT_EQ(PixelsOf(drawn, 255, 255, 255) + PixelsOf(drawn, 0, 0, 255), 160 * 120);
}

INSTANTIATE_TEST_SUITE_P(Engines, PixelStoreCostTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace pixelstorecost_test
