// The pixel-store layers and their cells: the input's bytes are decoded as a
// BMP, JPEG and PNG cell, then stored as the cells of a store, first or
// second version, whose catalogue row and cell rows the input may also
// write: extents, pixel and cell sizes, image types, levels, cells at any
// level, column and row, cells missing, empty and stored twice. The layer
// over the store (the factory's from a ".VRKPS" file for the second
// version) locates a pixel in each cell, reads a bitmap of the whole store
// and is drawn (fitted and zoomed in). The kernel's errors are fine.
//
// Input: byte 0 modulo 6 is the image type (0 BMP, 1-2 JPEG, 3-5 PNG), its
// bit 6 picks the first-version store; byte 1: bits 0-2 the number of cell
// records (none: two cells side by side at level 1), bit 7 a catalogue
// record. The catalogue record is 44 bytes: five doubles (x min, x max, y
// min, y max, pixel size; the first version's pixel height is the pixel
// size too), the image type and the levels (signed bytes) and the cell
// size (little-endian, 16 bits: the first version's cell width and
// height). Each cell record is 5 bytes: level, column, row (signed
// bytes), the cell's image type (first version) and flags (bit 0: the
// cell stored empty, bit 1: stored twice). The rest is the cell's bytes.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/FuzzDraw.h"
#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisKernel.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisFilePixelStoreAdo2.h"
#include "gis/database/GisLayerPixelStore.h"
#include "gis/database/GisPixelStoreCells.h"
#include "gis/raster/GisLayerPixel.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/data/DataAccess.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::string& StoreConfig() {
  static std::string config;
  return config;
}

std::string& FirstStoreConfig() {
  static std::string config;
  return config;
}

struct TStoreCatalogue {
  double XMin = 0, XMax = 1024, YMin = 0, YMax = 512, PixelSize = 1;
  int ImageType = 0, Levels = 1, CellSize = 512;
  bool Given = false;
};

struct TStoreCell {
  int Level = 1, Column = 0, Row = 0, ImageType = 0;
  bool Empty = false, Twice = false;
};

/// Reads the records the input gives; the rest of `data` is the cell.
void ReadRecords(const std::uint8_t*& data, std::size_t& size, TStoreCatalogue& catalogue,
                 std::vector<TStoreCell>& cells, int imageType) {
  catalogue.ImageType = imageType;
  if (size < 1) return;
  const int count = data[0] & 7;
  const bool hasCatalogue = (data[0] & 0x80) != 0;
  ++data, --size;
  if (hasCatalogue && size >= 44) {
    double d[5];
    std::memcpy(d, data, sizeof d);
    catalogue = {d[0], d[1], d[2], d[3], d[4], static_cast<std::int8_t>(data[40]),
                 static_cast<std::int8_t>(data[41]), data[42] | data[43] << 8, true};
    data += 44, size -= 44;
  }
  for (int i = 0; i < count && size >= 5; ++i, data += 5, size -= 5)
    cells.push_back({static_cast<std::int8_t>(data[0]), static_cast<std::int8_t>(data[1]),
                     static_cast<std::int8_t>(data[2]), static_cast<std::int8_t>(data[3]), (data[4] & 1) != 0,
                     (data[4] & 2) != 0});
  if (cells.empty()) {
    cells.push_back({1, 0, 0, imageType % 3, false, false});
    cells.push_back({1, 1, 0, imageType % 3, false, false});
  }
}

/// A double as the store keeps it: a number that is not finite is stored as NULL.
Variant StoreDouble(double v) {
  return std::isfinite(v) ? Variant(v) : Variant();
}

/// The second-version store through its own writer, then the catalogue
/// and cell rows as the input gives them; the layer from its ".VRKPS" file.
std::unique_ptr<TGIS_LayerAbstract> SecondVersionStore(const TStoreCatalogue& catalogue,
                                                       const std::vector<TStoreCell>& cells,
                                                       const std::vector<std::uint8_t>& cell) {
  const std::string inlineConfig = "Storage=PixelStore2\\nLayer=ORTHO\\nDialect=MSJET\\nADO=" + StoreConfig();
  {
    TGIS_FilePixelStoreAdo2 store;
    store.CreateStore(inlineConfig, TGIS_Extent{0, 0, 1024, 512}, 1, catalogue.ImageType, 75);
  }
  data::Connection connection;
  connection.Open(StoreConfig());
  if (catalogue.Given) {
    data::Recordset rs;
    rs.Open("SELECT * FROM vrkGISPixelStore2 WHERE NAME='ORTHO'", connection, 2, 3);
    if (!rs.Eof()) {
      rs.Item("XMIN").SetValue(StoreDouble(catalogue.XMin));
      rs.Item("XMAX").SetValue(StoreDouble(catalogue.XMax));
      rs.Item("YMIN").SetValue(StoreDouble(catalogue.YMin));
      rs.Item("YMAX").SetValue(StoreDouble(catalogue.YMax));
      rs.Item("PIXELSIZE").SetValue(StoreDouble(catalogue.PixelSize));
      rs.Item("IMAGETYPE").SetValue(Variant(catalogue.ImageType));
      rs.Item("NLEVEL").SetValue(Variant(catalogue.Levels));
      rs.Update();
    }
  }
  {
    data::Recordset rs;
    rs.Open("SELECT * FROM ORTHO", connection, 2, 3);
    for (const TStoreCell& c : cells)
      for (int copy = 0; copy < (c.Twice ? 2 : 1); ++copy) {
        rs.AddNew();
        rs.Item("NLEVEL").SetValue(Variant(c.Level));
        rs.Item("NCOL").SetValue(Variant(c.Column));
        rs.Item("NROW").SetValue(Variant(c.Row));
        if (!c.Empty) rs.Item("CELL").SetValue(Variant(cell));
        rs.Update();
      }
  }
  connection.Close();
  const std::string file = skfuzz::ScratchPath("ortho.VRKPS");
  const std::string text = "[Vornakel Layer]\r\nStorage=PixelStore2\r\nLayer=ORTHO\r\nDialect=MSJET\r\nADO=\"" +
                           StoreConfig() + "\"\r\n";
  skfuzz::WriteScratch("ortho.VRKPS", text.data(), text.size());
  auto layer = GisCreateLayer("store", file);
  if (layer) layer->EnsureOpen();
  return layer;
}

/// The first-version store's two tables filled afresh; its layer file with
/// the cardinal point at the store's lower left corner.
std::unique_ptr<TGIS_LayerAbstract> FirstVersionStore(const TStoreCatalogue& catalogue,
                                                      const std::vector<TStoreCell>& cells,
                                                      const std::vector<std::uint8_t>& cell) {
  data::Connection connection;
  connection.Open(FirstStoreConfig());
  connection.Execute("DELETE FROM vrkGISPixelStore");
  connection.Execute("DELETE FROM vrkGISPixelStore_CELL");
  {
    data::Recordset rs;
    rs.Open("SELECT * FROM vrkGISPixelStore", connection, 2, 3);
    rs.AddNew();
    rs.Item("XMin").SetValue(StoreDouble(catalogue.XMin));
    rs.Item("XMax").SetValue(StoreDouble(catalogue.XMax));
    rs.Item("YMin").SetValue(StoreDouble(catalogue.YMin));
    rs.Item("YMax").SetValue(StoreDouble(catalogue.YMax));
    rs.Item("CellWidth").SetValue(Variant(catalogue.CellSize));
    rs.Item("CellHeight").SetValue(Variant(catalogue.CellSize));
    rs.Item("PixelWidth").SetValue(StoreDouble(catalogue.PixelSize));
    rs.Item("PixelHeight").SetValue(StoreDouble(catalogue.PixelSize));
    rs.Item("Compress").SetValue(Variant(75));
    rs.Item("ImgType").SetValue(Variant(catalogue.ImageType));
    rs.Item("MaxFactor").SetValue(Variant(catalogue.Levels));
    rs.Update();
  }
  {
    data::Recordset rs;
    rs.Open("SELECT * FROM vrkGISPixelStore_CELL", connection, 2, 3);
    for (const TStoreCell& c : cells)
      for (int copy = 0; copy < (c.Twice ? 2 : 1); ++copy) {
        rs.AddNew();
        rs.Item("Factor").SetValue(Variant(c.Level));
        rs.Item("Col").SetValue(Variant(c.Column));
        rs.Item("Row").SetValue(Variant(c.Row));
        if (!c.Empty) rs.Item("Img").SetValue(Variant(cell));
        rs.Item("ImgType").SetValue(Variant(c.ImageType));
        rs.Update();
      }
  }
  connection.Close();
  const std::string file = skfuzz::ScratchPath("first.VRKPS");
  const std::string x = std::isfinite(catalogue.XMin) ? GisFloatToStr(catalogue.XMin) : "0";
  const std::string y = std::isfinite(catalogue.YMin) ? GisFloatToStr(catalogue.YMin) : "0";
  const std::string text = "[Vornakel Layer]\r\nPixelStore=\"" + FirstStoreConfig() + "\"\r\nCardinalPoint.X=" + x +
                           "\r\nCardinalPoint.Y=" + y + "\r\n";
  skfuzz::WriteScratch("first.VRKPS", text.data(), text.size());
  auto layer = std::make_unique<TGIS_LayerPixelStore>();
  layer->SetPath(file);
  layer->Open();
  return layer;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  ::setenv("CommonFilesDir", SK_SHARE_DIR, 1);
  GisDatabaseRegisterLayers();
  const std::string file = skfuzz::ScratchPath("store.db");
  std::remove(file.c_str());
  data::CreateDatabaseFile(file);
  StoreConfig() = "Provider=SQLite;Data Source=" + file;
  const std::string first = skfuzz::ScratchPath("first.db");
  std::remove(first.c_str());
  data::CreateDatabaseFile(first);
  FirstStoreConfig() = "Provider=SQLite;Data Source=" + first;
  data::Connection connection;
  connection.Open(FirstStoreConfig());
  connection.Execute("CREATE TABLE vrkGISPixelStore (XMin DOUBLE PRECISION, XMax DOUBLE PRECISION, YMin DOUBLE "
                     "PRECISION, YMax DOUBLE PRECISION, CellWidth INTEGER, CellHeight INTEGER, PixelWidth DOUBLE "
                     "PRECISION, PixelHeight DOUBLE PRECISION, Compress INTEGER, ImgType INTEGER, MaxFactor "
                     "INTEGER)");
  connection.Execute("CREATE TABLE vrkGISPixelStore_CELL (Factor INTEGER, Col INTEGER, Row INTEGER, Img "
                     "LONGBINARY, ImgType INTEGER)");
  connection.Close();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int imageType = data[0] % 6;
  const bool firstVersion = (data[0] & 0x40) != 0;
  ++data, --size;
  TStoreCatalogue catalogue;
  std::vector<TStoreCell> cells;
  ReadRecords(data, size, catalogue, cells, imageType);
  const std::vector<std::uint8_t> cell(data, data + size);
  for (auto codec : {TGIS_PixelStoreCellCodec::Bmp, TGIS_PixelStoreCellCodec::Jpeg,
                     TGIS_PixelStoreCellCodec::Png}) {
    try {
      TBitmap decoded;
      GisPixelStoreDecodeCell(cell, codec, decoded);
    } catch (const Exception&) {
    }
  }
  try {
    auto layer = firstVersion ? FirstVersionStore(catalogue, cells, cell) : SecondVersionStore(catalogue, cells, cell);
    if (!layer) return 0;
    if (auto* pixel = dynamic_cast<TGIS_LayerPixel*>(layer.get())) {
      std::uint32_t rgb = 0;
      bool transparent = false;
      std::vector<double> values;
      for (const TGIS_Point p : {TGIS_Point{10, 10}, TGIS_Point{600, 500}}) {
        try {
          pixel->Locate(p, rgb, transparent, values);
        } catch (const Exception&) {
        }
      }
      TBitmap out(32, 16, pf24bit);
      try {
        pixel->GetBitmap(TGIS_Extent{0, 0, 1024, 512}, out);
      } catch (const Exception&) {
      }
    }
    skfuzz::DrawLayer(*layer);
  } catch (const Exception&) {
  }
  return 0;
}
