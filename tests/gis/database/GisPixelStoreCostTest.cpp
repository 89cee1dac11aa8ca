// What drawing a pixel store costs: cells without an image (missing, or
// stored empty) are presented at one pixel of their colour, so a view of a
// million of them makes the output's pixels, not a million cell-sized
// bitmaps; they draw what the same cells stored as images of that colour
// draw. Both store versions over both engines. A range of many cells asks
// the database for the cells it holds once, not for each cell.
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisLayerPixelStore.h"
#include "gis/database/GisFilePixelStoreAdo2.h"
#include "gis/database/GisLayerPixelStoreAdo2.h"
#include "gis/database/GisPixelStoreCells.h"

#include "platform/data/DataAccess.h"
#include "platform/rtl/Streams.h"
#include "tests/gis/raster/RasterTestSupport.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <tuple>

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

// ---- the second version lists the cells a range of many holds ----------------------------------

/// Counts the statements a store sends about its cell table while it lives.
class TCellStatements {
public:
  explicit TCellStatements(TGIS_FilePixelStoreAbstract2& store) {
    auto* ado = dynamic_cast<TGIS_FilePixelStoreAdo2*>(&store);
    EXPECT_NE(ado, nullptr);
    if (ado == nullptr || ado->Connection() == nullptr) return;
    connection_ = ado->Connection();
    const std::string table = store.SqlName(store.StoreName());
    connection_->Hooks().StatementLog = [this, table](const std::string& sql) {
      Count += sql.find(table) != std::string::npos;
    };
  }
  ~TCellStatements() {
    if (connection_ != nullptr) connection_->Hooks().StatementLog = nullptr;
  }
  TCellStatements(const TCellStatements&) = delete;
  TCellStatements& operator=(const TCellStatements&) = delete;
  int Count = 0;

private:
  data::Connection* connection_ = nullptr;
};

/// The cells of a store as the test wrote them: (factor, column, row) to
/// the bytes (empty for an empty cell).
using TKnownCells = std::map<std::tuple<int, int, int>, std::vector<std::uint8_t>>;

// Over ranges large and small, at both levels, inside the store and past
// its edges: every cell is what its own query finds (no row: missing;
// empty bytes: empty; else its bytes), and a range of more than
// ListedFrom cells costs one listing and the cells it holds, not a query
// per cell.
TEST_P(PixelStoreCostTest, SecondVersionRangesAskForTheCellsTheyHold) {
  sktest::TTestEngine& engine = engine_;
  const std::string dialect = engine.Engine == data::TEngine::PostgreSQL ? "POSTGRES" : "MSJET";
  const std::string config =
      "Storage=PixelStore2\\nLayer=RANGES\\nDialect=" + dialect + "\\nADO=" + engine.ConnectionString;
  constexpr int kColumns = 24, kRows = 20;
  std::mt19937 random(20261214);
  TKnownCells known;
  {
    TGIS_FilePixelStoreAdo2 writer;
    writer.CreateStore(config, TGIS_Extent{0, 0, 512.0 * kColumns, 512.0 * kRows}, 1, 0, 75);
    for (int n = 0; n < 40; ++n) {
      const int c = int(random() % kColumns), r = int(random() % kRows);
      std::vector<std::uint8_t> bytes;
      if (n % 5 != 0) bytes = {std::uint8_t(c), std::uint8_t(r), std::uint8_t(n), 7};
      writer.WriteBitmapBytes(512 * c, 512 * r, bytes);
      known[{1, c, r}] = bytes;
    }
    // the second level: a few of its cells written while its range is
    // walked (and listed)
    writer.StartCells(writer.Extent(), -0.25L);
    ASSERT_TRUE(writer.FirstCell());
    ASSERT_EQ(writer.CellFactor(), 2);
    ASSERT_GT(writer.CellCount(), TGIS_FilePixelStoreAbstract2::ListedFrom);
    do {
      if ((writer.CellColumn() * 7 + writer.CellRow() * 3) % 11 != 0) continue;
      const std::vector<std::uint8_t> bytes{std::uint8_t(writer.CellColumn()), 2, 2};
      writer.WriteCell(bytes);
      known[{2, writer.CellColumn(), writer.CellRow()}] = bytes;
    } while (writer.NextCell());
    ASSERT_EQ(writer.Levels(), 2);
  }
  TGIS_FilePixelStoreAdo2 reader;
  reader.ConfigPath = config;
  reader.ReadCatalogue();
  int listed = 0;
  for (int k = 0; k < 60; ++k) {
    // a range of a few cells to the whole store and past it, in cells
    const double x0 = double(int(random() % 30)) - 3 + (random() % 4) / 4.0;
    const double y0 = double(int(random() % 26)) - 3 + (random() % 4) / 4.0;
    const double w = k % 3 == 0 ? 1 + random() % 6 : 4 + random() % 28;
    const double h = k % 3 == 0 ? 1 + random() % 6 : 4 + random() % 24;
    const TGIS_Extent range{512 * x0, 512 * y0, 512 * (x0 + w), 512 * (y0 + h)};
    const long double scale = k % 2 == 0 ? 1.0L : 0.5L; // factor 1, factor 2
    SCOPED_TRACE("range " + IntToStr(k));
    TCellStatements statements(reader);
    reader.StartCells(range, scale);
    const std::int64_t cells = reader.CellCount();
    const int factor = reader.CellFactor();
    ASSERT_EQ(factor, k % 2 == 0 ? 1 : 2);
    int held = 0, walked = 0;
    while (reader.NextCell()) {
      ++walked;
      const auto it = known.find({factor, reader.CellColumn(), reader.CellRow()});
      if (it == known.end()) {
        EXPECT_EQ(reader.CellState(), TGIS_PixelStoreCellState::Missing)
            << reader.CellColumn() << ", " << reader.CellRow();
        continue;
      }
      ++held;
      EXPECT_EQ(reader.CellState(),
                it->second.empty() ? TGIS_PixelStoreCellState::Empty : TGIS_PixelStoreCellState::Data);
      EXPECT_TRUE(reader.CellBytes() == it->second) << reader.CellColumn() << ", " << reader.CellRow();
    }
    EXPECT_EQ(walked, cells);
    if (cells > TGIS_FilePixelStoreAbstract2::ListedFrom) {
      ++listed;
      EXPECT_LE(statements.Count, 1 + held) << cells << " cells";
    } else {
      EXPECT_LE(statements.Count, cells);
    }
  }
  EXPECT_GT(listed, 10);
}

// The pyramid builder walks a level of more than ListedFrom parents (10 x 8
// over 20 x 16 cells): each parent is written once, as the 2 x 2 mean of
// its children, the parents it wrote count as stored for the level above,
// and building again finds and replaces them.
TEST_P(PixelStoreCostTest, SecondVersionPyramidOverAListedLevel) {
  sktest::TTestEngine& engine = engine_;
  const std::string dialect = engine.Engine == data::TEngine::PostgreSQL ? "POSTGRES" : "MSJET";
  const std::string config =
      "Storage=PixelStore2\\nLayer=PYRAMID\\nDialect=" + dialect + "\\nADO=" + engine.ConnectionString;
  TGIS_FilePixelStoreAdo2 store;
  store.CreateStore(config, TGIS_Extent{0, 0, 512.0 * 20, 512.0 * 16}, 1, 0, 75);
  TBitmap cell;
  GisPixelStoreFillCell(cell, 512, 512, 0x2040C0);
  store.WriteBitmap(0, 0, cell);
  GisPixelStoreFillCell(cell, 512, 512, 0x30A050);
  store.WriteBitmap(512 * 19, 512 * 15, cell);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "built" : "built again");
    store.Complete();
    EXPECT_EQ(store.Levels(), 32);
    data::Connection c;
    c.Open(engine.ConnectionString);
    const std::string table = store.SqlName("PYRAMID");
    for (const auto& [factor, cells] : std::vector<std::pair<int, int>>{{2, 10 * 8}, {4, 5 * 4}, {8, 3 * 2}, {16, 2 * 1}, {32, 1}}) {
      data::Recordset rs;
      rs.Open("SELECT COUNT(*) FROM " + table + " WHERE NLEVEL = " + IntToStr(factor), c);
      EXPECT_EQ(rs.Fields()[0].Value().AsInt64(), cells) << "factor " << factor;
    }
    // the parents over the stored cells: a quarter of the child's colour
    // (the other three children are missing, black)
    TGIS_FilePixelStoreAdo2 reader;
    reader.ConfigPath = config;
    reader.ReadCatalogue();
    const struct {
      TGIS_Extent Area;
      int X, Y;
      std::uint8_t B, G, R;
    } parents[] = {{{0, 512.0 * 15, 512.0 * 2, 512.0 * 16}, 100, 100, 0x20, 0x40, 0xC0},
                   {{512.0 * 18, 0, 512.0 * 20, 512.0 * 2}, 400, 400, 0x30, 0xA0, 0x50},
                   {{512.0 * 18, 0, 512.0 * 20, 512.0 * 2}, 100, 100, 0, 0, 0}};
    for (const auto& p : parents) {
      reader.StartCells(p.Area, 0.5L);
      ASSERT_TRUE(reader.NextCell());
      ASSERT_EQ(reader.CellFactor(), 2);
      ASSERT_EQ(reader.CellState(), TGIS_PixelStoreCellState::Data);
      TBitmap parent;
      reader.CellBitmap(parent);
      const std::uint8_t* px = parent.ScanLine(p.Y) + 3 * p.X;
      EXPECT_EQ(px[0], p.B);
      EXPECT_EQ(px[1], p.G);
      EXPECT_EQ(px[2], p.R);
    }
  }
}

/// The second-version layer with the cells the test wrote in place of what
/// its store loads: a cell of the map is its colour, any other has no row
/// (black), as asking the database for each cell finds.
class TKnownCellsLayer : public TGIS_LayerPixelStoreAdo2 {
public:
  explicit TKnownCellsLayer(std::map<std::pair<int, int>, std::uint32_t> cells) : cells_(std::move(cells)) {}

protected:
  bool StoreCellFilled(std::uint32_t& color) const override {
    if (cells_.count(Here()) != 0) return false;
    color = 0x000000;
    return true;
  }
  void StoreCellBitmap(TBitmap& cell) override {
    GisPixelStoreFillCell(cell, TGIS_FilePixelStoreAbstract2::CellSize, TGIS_FilePixelStoreAbstract2::CellSize,
                          cells_.at(Here()));
  }

private:
  std::pair<int, int> Here() const { return {Store()->CellColumn(), Store()->CellRow()}; }
  std::map<std::pair<int, int>, std::uint32_t> cells_;
};

// A catalogue putting a million cells in view (1000 x 1000, four stored):
// a paint asks for the cells the table holds once and for each of those,
// and draws what asking for every cell draws, pixel for pixel, in the
// whole view and zoomed in on the stored cells (a range listed and one of
// a few cells).
TEST_P(PixelStoreCostTest, SecondVersionMillionMissingCellsCostTheCellsThatExist) {
  sktest::TTestEngine& engine = engine_;
  const std::string dialect = engine.Engine == data::TEngine::PostgreSQL ? "POSTGRES" : "MSJET";
  const std::map<std::pair<int, int>, std::uint32_t> stored{
      {{5, 7}, 0x2040C0}, {{6, 7}, 0x30A050}, {{500, 500}, 0xC0C0F0}, {{999, 0}, 0x8020E0}};
  {
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore("Storage=PixelStore2\\nLayer=MILLION\\nDialect=" + dialect + "\\nADO=" + engine.ConnectionString,
                      TGIS_Extent{0, 0, 512.0 * 1000, 512.0 * 1000}, 1, 0, 75);
    for (const auto& [cell, color] : stored) {
      TBitmap bitmap;
      GisPixelStoreFillCell(bitmap, 512, 512, color);
      store.WriteBitmap(512 * cell.first, 512 * cell.second, bitmap);
    }
  }
  const std::string path = files_.Write("MILLION.VRKPS", "[Vornakel Layer]\r\nStorage=PixelStore2\r\nLayer=MILLION\r\nDialect=" +
                                                            dialect + "\r\nADO=\"" + engine.ConnectionString + "\"\r\n");
  const struct {
    const char* Name;
    bool Whole; // else Visible
    TGIS_Extent Visible;
    int W, H;
    int MostQueries; // the listing and the stored cells in view, or each cell of a few
  } views[] = {
      {"the whole store", true, {}, 160, 120, 1 + 4},
      // rows 3..11, columns 0..11 (cells of 16 pixels): listed
      {"zoomed in, listed", false, {0, 512.0 * (1000 - 12), 512.0 * 12, 512.0 * (1000 - 3)}, 192, 144, 1 + 2},
      // rows 6..8, columns 4..7 (cells of 48 pixels), and the drawing
      // extent's edges: asked one by one
      {"zoomed in, a few cells", false, {512.0 * 4, 512.0 * (1000 - 9), 512.0 * 8, 512.0 * (1000 - 6)}, 192, 144,
       6 * 5},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.Name);
    std::vector<std::uint8_t> pictures[2];
    int statements = -1, queries = -1;
    for (int oracle = 0; oracle < 2; ++oracle) {
      std::unique_ptr<TGIS_LayerAbstract> made;
      if (oracle) {
        made = std::make_unique<TKnownCellsLayer>(stored);
        made->SetPath(path);
        made->SetName("store");
      } else {
        made = GisCreateLayer("store", path);
      }
      auto* layer = dynamic_cast<TGIS_LayerPixelStoreAdo2*>(made.get());
      ASSERT_NE(layer, nullptr);
      made.release();
      TRasterView view(v.W, v.H);
      view.Viewer().SetColor(TColor(0x0000FF));
      view.Show(layer);
      if (!v.Whole) view.Viewer().SetVisibleExtent(v.Visible);
      view.Viewer().DropCache();
      TCellStatements count(*layer->Store());
      const int before = layer->Store()->CellQueries();
      pictures[oracle] = Render(view.Viewer(), v.W, v.H);
      if (!oracle) {
        statements = count.Count;
        queries = layer->Store()->CellQueries() - before;
      }
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the picture of asking for each cell";
    EXPECT_GT(PixelsOf(pictures[0], 1, 1, 1), 0) << "missing cells are drawn black";
    // the stored cells (5, 7) and (6, 7) show whole where a cell takes 16 or 48 pixels a side
    if (!v.Whole) {
      const int side = v.W / int(std::lround((v.Visible.XMax - v.Visible.XMin) / 512));
      EXPECT_GE(PixelsOf(pictures[0], 0x20, 0x40, 0xC0), (side - 2) * (side - 2));
      EXPECT_GE(PixelsOf(pictures[0], 0x30, 0xA0, 0x50), (side - 2) * (side - 2));
    }
    EXPECT_GE(statements, 1);
    EXPECT_LE(statements, v.MostQueries);
    EXPECT_EQ(queries, statements) << "the store counts what it asks";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, PixelStoreCostTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace pixelstorecost_test
