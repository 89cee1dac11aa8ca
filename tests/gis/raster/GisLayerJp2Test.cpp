// The MrSID and ECW layers over this platform's decoder adapters: lossless
// JPEG 2000 files made by GDAL, read back at full and reduced resolution
// against the source and OpenJPEG's own decoder.
#include "tests/gis/raster/Jp2TestSupport.h"

#include "gis/core/GisResource.h"
#include "gis/raster/GisDecoderLibrary.h"
#include "gis/raster/GisRasterLayers.h"
#include "gis/viewer/GisRegistredLayers.h"

#include <cmath>
#include <filesystem>
#include "tests/support/GdalBatch.h"
#include "tests/support/Oracles.h"

namespace jp2real {

using jp2test::TDecoderTest;

// Holds a picture as 3 bytes a pixel in B, G, R order, with rows packed without padding.
struct TSource {
  int W = 0, H = 0;
  std::vector<std::uint8_t> Bgr; // top row first
};

// Keeps a BGR copy for comparisons and writes the same pixels as an RGB PPM for the GDAL tools.
TSource MakeSourcePpm(const std::string& path, int w, int h) {
  TSource s{w, h, {}};
  auto photo = MakePhoto(w, h, 11);
  s.Bgr = RowsOf(*photo);
  std::vector<std::uint8_t> rgb(s.Bgr.size());
  // This swaps the first and third byte of each triple. The i + 2 bound stops before a partial
  // triple.
  for (std::size_t i = 0; i + 2 < s.Bgr.size(); i += 3)
    rgb[i] = s.Bgr[i + 2], rgb[i + 1] = s.Bgr[i + 1], rgb[i + 2] = s.Bgr[i];
  jp2test::WritePpm(path, w, h, rgb);
  return s;
}

// REVERSIBLE=YES with QUALITY=100 makes the wavelet lossless. RESOLUTIONS=6 gives levels 0 to 5,
// so MaxZoomLevel is 5. The extra options go before the paths, and dst is returned so that calls
// can be chained.
std::string Lossless(const std::string& src, const std::string& dst, const std::string& extra = "") {
  RunTool("gdal_translate -q -of JP2OpenJPEG -co REVERSIBLE=YES -co QUALITY=100 -co RESOLUTIONS=6 " +
          extra + " " + src + " " + dst);
  return dst;
}

/// The rows of `layer` at the current level: `w` x `h` pixels.
std::vector<std::uint8_t> RowsAt(TGIS_LayerPixel& layer, int w, int h) {
  // The row buffer has 4 spare bytes beyond w * 3, but only the first w * 3 bytes of each row are
  // kept.
  std::vector<std::uint8_t> out, row(std::size_t(w) * 3 + 4);
  for (int y = 0; y < h; ++y) {
    // Each call asks for w * 3 bytes of row y from offset 0 and must report that it returned all
    // of them.
    EXPECT_EQ(layer.ReadLine(row.data(), y, w * 3, 0), w * 3) << "row " << y;
    out.insert(out.end(), row.begin(), row.begin() + w * 3);
  }
  return out;
}

class LayerJp2 : public TDecoderTest {
protected:
  // When either tool is missing the test is skipped before the adapter libraries are installed.
  void SetUp() override {
    SK_REQUIRE_TOOL("gdal_translate", "gdal-bin");
    SK_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
    UseLibraries(jp2test::kAdapters);
  }
};

TEST_F(LayerJp2, LosslessFilesEqualTheirSourceAtEveryLevel) {
  TTempFolder dir;
  const int w = 240, h = 180;
  const TSource src = MakeSourcePpm(dir.File("src.ppm"), w, h);
  const std::string jp2 = Lossless(dir.File("src.ppm"), dir.File("a.jp2"));
  {
    TGIS_LayerMrSID sid;
    sid.SetPath(jp2);
    sid.Open();
    EXPECT_EQ(sid.Width(), w);
    EXPECT_EQ(sid.Height(), h);
    EXPECT_EQ(sid.ColorSpace(), 3);
    EXPECT_EQ(sid.DataType(), 1);
    EXPECT_EQ(sid.MaxZoomLevel(), 5);
    EXPECT_NE(sid.InfoText().find("JPEG 2000 File Format\r\n240 x 180; 24 bit"), std::string::npos);
    // GetOverviewScale also picks the resolution level that later ReadLine calls use, so it must
    // come before RowsAt.
    EXPECT_EQ(sid.GetOverviewScale(w, w), 1.0);
    EXPECT_TRUE(RowsAt(sid, w, h) == src.Bgr) << "full resolution differs from the source";
    // reduced levels are what OpenJPEG itself decodes there
    for (int level : {1, 2, 3}) {
      // With -r level, OpenJPEG drops that many resolution levels, which gives the reference for
      // the reduced read.
      RunTool("opj_decompress -i " + jp2 + " -o " + dir.File("r.ppm") + " -r " + IntToStr(level));
      int rw = 0, rh = 0;
      const auto expected = jp2test::ReadPnmAsBgr(dir.File("r.ppm"), rw, rh);
      ASSERT_FALSE(expected.empty());
      // For level 2, a request of 240 >> 2 = 60 columns gives scale 0.25 and resolution factor 4.
      EXPECT_DOUBLE_EQ(sid.GetOverviewScale(w, w >> level), 1.0 / (1 << level));
      EXPECT_EQ(sid.ResolutionFactor(), 1 << level);
      // The reduced size is taken from the file OpenJPEG wrote rather than computed, so odd
      // divisions match its rounding.
      EXPECT_TRUE(RowsAt(sid, rw, rh) == expected) << "level " << level;
    }
  }
  {
    // the ECW layer over the same file: exact at full size, and the
    // documented nearest sampling at half size
    TGIS_LayerECW ecw;
    ecw.SetPath(jp2);
    ecw.Open();
    EXPECT_EQ(ecw.Width(), w);
    EXPECT_EQ(ecw.BandsUsed(), 3);
    EXPECT_EQ(ecw.GetOverviewScale(w, w), 1.0);
    EXPECT_TRUE(RowsAt(ecw, w, h) == src.Bgr);
    EXPECT_EQ(ecw.GetOverviewScale(w, w / 2), 0.5);
    const int ow = w / 2, oh = h / 2;
    const auto half = RowsAt(ecw, ow, oh);
    int wrong = 0;
    // For ow = 120, span = 239, the widest column index the half-size sampling can reach.
    const int span = 2 * (ow - 1) + 1; // columns 0 .. trunc((ow - 1) / 0.5)
    // Checking stops after 5 mismatches to keep the failure output short.
    for (int j = 0; j < oh && wrong < 5; ++j)
      for (int i = 0; i < ow && wrong < 5; ++i) {
        // For columns, i = 0 gives 239 / 240 = 0, i = 1 gives 717 / 240 = 2, and i = 119 gives
        // 57121 / 240 = 238. For rows h / oh is 2, so y = 2j + 1, which takes the odd rows.
        const int x = (2 * i + 1) * span / (2 * ow), y = (2 * j + 1) * h / (2 * oh);
        for (int k = 0; k < 3; ++k)
          if (half[std::size_t((j * ow + i) * 3 + k)] != src.Bgr[std::size_t((y * w + x) * 3 + k)]) {
            ADD_FAILURE() << "pixel " << i << "," << j;
            ++wrong;
            break;
          }
      }
  }
}

TEST_F(LayerJp2, CodestreamsGridsAndWorldFiles) {
  TTempFolder dir;
  const int w = 64, h = 48;
  const TSource src = MakeSourcePpm(dir.File("src.ppm"), w, h);
  // a bare codestream, placed by its ".JKW" world file
  Lossless(dir.File("src.ppm"), dir.File("b.j2k"), "-co CODEC=J2K");
  // Pixel size 2 by -3 with its centre at (1001, 2001) gives XMin 1000, YMax 2001 + 1.5 = 2002.5
  // and XMax 1000 + 2 * 64.
  WriteFile(dir.File("b.jkw"), "2\n0\n0\n-3\n1001\n2001\n");
  TGIS_LayerMrSID j2k;
  j2k.SetPath(dir.File("b.j2k"));
  j2k.Open();
  EXPECT_TRUE(RowsAt(j2k, w, h) == src.Bgr);
  EXPECT_DOUBLE_EQ(j2k.Extent().XMin, 1000);
  EXPECT_DOUBLE_EQ(j2k.Extent().YMax, 2002.5);
  EXPECT_DOUBLE_EQ(j2k.Extent().XMax, 1000 + 2 * w);
  // without one the library's origin (0, 0) and resolution 1 place it
  Lossless(dir.File("src.ppm"), dir.File("c.j2c"), "-co CODEC=J2K");
  TGIS_LayerMrSID bare;
  bare.SetPath(dir.File("c.j2c"));
  bare.Open();
  // Without a world file one map unit is one pixel, so the extent is 64 by 48.
  EXPECT_DOUBLE_EQ(bare.Extent().XMax - bare.Extent().XMin, w);
  EXPECT_DOUBLE_EQ(bare.Extent().YMax - bare.Extent().YMin, h);
  // an unsigned 16-bit grid: samples as they were written
  std::string pgm = "P5\n" + IntToStr(w) + " " + IntToStr(h) + "\n65535\n";
  std::vector<int> values;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Mixing x and y with these factors spreads the samples over the full 16-bit range. Each
      // value is written high byte first, as PGM requires when the maximum exceeds 255.
      const int v = (x * 397 + y * 1013) % 65536;
      values.push_back(v);
      pgm += char(v >> 8);
      pgm += char(v & 0xFF);
    }
  WriteFile(dir.File("g.pgm"), pgm);
  Lossless(dir.File("g.pgm"), dir.File("g.jp2"), "-ot UInt16");
  TGIS_LayerMrSID grid;
  grid.SetPath(dir.File("g.jp2"));
  grid.Open();
  EXPECT_TRUE(grid.IsGridSource());
  // The 16-bit file reports data type 3, while the 8-bit RGB file above reports 1.
  EXPECT_EQ(grid.DataType(), 3);
  std::vector<float> row(static_cast<std::size_t>(w));
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(grid.ReadGridLine(row, y, w, 0), w);
    for (int x = 0; x < w; ++x)
      if (row[std::size_t(x)] != float(values[std::size_t(y * w + x)])) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(LayerJp2, ImagesTheAdaptersCannotDecodeAndTheFactoryRows) {
  TTempFolder dir;
  WriteFile(dir.File("x.sid"), "msid\x01 not a picture this adapter can decode");
  // The length is given explicitly so that the leading zero byte stays in the 17-byte string.
  WriteFile(dir.File("x.ecw"), std::string("\x00\x01\x02 an ECW stream", 17));
  TGIS_LayerMrSID sid;
  sid.SetPath(dir.File("x.sid"));
  try {
    sid.Open();
    ADD_FAILURE() << ".sid opened";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.ErrorNumber(), 3);
    // For the MrSID layer the error text is exactly the path of the file.
    EXPECT_EQ(e.ErrorText(), dir.File("x.sid"));
  }
  TGIS_LayerECW ecw;
  ecw.SetPath(dir.File("x.ecw"));
  try {
    ecw.Open();
    ADD_FAILURE() << ".ecw opened";
  } catch (const EGIS_Exception& e) {
    // For the ECW layer the test only requires the file name to appear somewhere in the message.
    EXPECT_NE(std::string(e.what()).find("x.ecw"), std::string::npos) << e.what();
  }
  // The factory has to be registered before GisCreateLayer can route files to layer classes.
  GisRasterRegisterLayers();
  struct TRoute {
    const char* File;
    bool (*Is)(TGIS_LayerAbstract*);
  } routes[] = {
      {"a.jp2", [](TGIS_LayerAbstract* l) { return dynamic_cast<TGIS_LayerMrSID*>(l) != nullptr; }},
      {"a.sid", [](TGIS_LayerAbstract* l) { return dynamic_cast<TGIS_LayerMrSID*>(l) != nullptr; }},
      {"a.ecw", [](TGIS_LayerAbstract* l) { return dynamic_cast<TGIS_LayerECW*>(l) != nullptr; }},
  };
  for (const TRoute& r : routes) {
    auto layer = GisCreateLayer("r", dir.File(r.File));
    EXPECT_TRUE(layer && r.Is(layer.get())) << r.File;
  }
}

// A dormant JPEG 2000 layer frees its image and buffer; drawn again it shows
// the same picture.
TEST_F(LayerJp2, DrawsTheSameAfterGoingDormant) {
  TTempFolder dir;
  MakeSourcePpm(dir.File("src.ppm"), 96, 64);
  Lossless(dir.File("src.ppm"), dir.File("d.jp2"));
  auto* sid = new TGIS_LayerMrSID;
  sid->SetPath(dir.File("d.jp2"));
  sid->Open();
  ExpectSameDrawAfterDormancy(sid);
  auto* ecw = new TGIS_LayerECW;
  ecw->SetPath(dir.File("d.jp2"));
  ecw->Open();
  ExpectSameDrawAfterDormancy(ecw);
}

// The stored JPEG 2000 picture through both decoder layers paints the same
// read in pieces as read whole.
TEST_F(LayerJp2, TheStoredPicturePaintsTheSameReadInPiecesOrWhole) {
  // SK_TEST_DATA overrides the data root. Without it, the relative tests/data folder is used.
  const char* root = std::getenv("SK_TEST_DATA");
  const std::string file = std::string(root != nullptr ? root : "tests/data") + "/jp2/good.jp2";
  auto* sid = new TGIS_LayerMrSID;
  sid->SetPath(file);
  sid->Open();
  EXPECT_EQ(ExpectSamePaintReadInPieces(sid), 3);
  auto* ecw = new TGIS_LayerECW;
  ecw->SetPath(file);
  ecw->Open();
  EXPECT_EQ(ExpectSamePaintReadInPieces(ecw), 3);
}

} // namespace jp2real

namespace jp2real {

std::string Jp2Sample(const std::string& name) {
  const char* root = std::getenv("SK_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/jp2/" + name;
}

/// The stored samples: a lossless JP2 of a photo-like picture and the same
/// cut short. SK_WRITE_JP2_SAMPLES=<source folder> makes them (and the fuzz
/// seeds) again.
TEST_F(LayerJp2, StoredSamples) {
  TTempFolder dir;
  const TSource src = MakeSourcePpm(dir.File("src.ppm"), 32, 24);
  // The samples are written only when this variable names a source folder. Otherwise the stored
  // copies are read as they are.
  if (const char* out = std::getenv("SK_WRITE_JP2_SAMPLES")) {
    const std::filesystem::path root(out);
    std::filesystem::create_directories(root / "tests/data/jp2");
    std::filesystem::create_directories(root / "fuzz/corpus/jp2_adapter");
    Lossless(dir.File("src.ppm"), (root / "tests/data/jp2/good.jp2").string());
    const std::string good = ReadFile((root / "tests/data/jp2/good.jp2").string());
    // The damaged sample is the first half of the good file's bytes.
    WriteFile((root / "tests/data/jp2/damaged-cut.jp2").string(), good.substr(0, good.size() / 2));
    Lossless(dir.File("src.ppm"), dir.File("s.j2k"), "-co CODEC=J2K");
    WriteFile((root / "fuzz/corpus/jp2_adapter/good.jp2").string(), good);
    WriteFile((root / "fuzz/corpus/jp2_adapter/damaged-cut.jp2").string(), good.substr(0, good.size() / 2));
    WriteFile((root / "fuzz/corpus/jp2_adapter/good.j2k").string(), ReadFile(dir.File("s.j2k")));
  }
  TGIS_LayerMrSID good;
  good.SetPath(Jp2Sample("good.jp2"));
  good.Open();
  // The call picks the full resolution level before rows are read.
  good.GetOverviewScale(32, 32);
  EXPECT_TRUE(RowsAt(good, 32, 24) == src.Bgr);
  // a file cut short opens (its header is whole) but its rows fail cleanly
  TGIS_LayerMrSID damaged;
  damaged.SetPath(Jp2Sample("damaged-cut.jp2"));
  // A damaged file may open or read without throwing. The only requirement is that any error it
  // raises names the file.
  try {
    damaged.Open();
    damaged.GetOverviewScale(32, 32);
    std::vector<std::uint8_t> row(32 * 3);
    for (int y = 0; y < 24; ++y)
      damaged.ReadLine(row.data(), y, 96, 0);
  } catch (const EGIS_Exception& e) {
    EXPECT_NE(std::string(e.what()).find("damaged-cut.jp2"), std::string::npos);
  }
}

// ---- placement embedded in the file ----------------------------------------------------------

/// A 4 x 3 GeoTIFF of 2.5 x 2 map units a pixel, made into a GeoJP2 or a
/// GMLJP2 file.
std::string GeoreferencedJp2(TTempFolder& dir, const std::string& name, bool geoJp2) {
  std::string rgb;
  // 36 bytes give 4 x 3 pixels of 3 channels each, in a repeating pattern.
  for (int i = 0; i < 4 * 3 * 3; ++i) rgb += char(i * 37);
  WriteFile(dir.File("geo.ppm"), "P6\n4 3\n255\n" + rgb);
  // The outer corners span 10 units over 4 columns, which is 2.5 a pixel, and 4100003.5 -
  // 4099997.5 = 6 units over 3 rows, which is -2 a pixel.
  RunTool("gdal_translate -q -a_srs EPSG:32633 -a_ullr 500000.25 4100003.5 500010.25 4099997.5 " +
          dir.File("geo.ppm") + " " + dir.File("geo.tif"));
  // Each option pair leaves exactly one kind of placement box in the file.
  return Lossless(dir.File("geo.tif"), dir.File(name),
                  geoJp2 ? "-co GeoJP2=YES -co GMLJP2=NO" : "-co GeoJP2=NO -co GMLJP2=YES");
}

/// The extent GDAL gives the file (from its origin and pixel size).
TGIS_Extent GdalExtent(const std::string& path, int w, int h) {
  const std::string info = RunTool("gdalinfo " + path);
  double x = 0, y = 0, sx = 0, sy = 0;
  // Both lines must be present, or the function returns an empty extent after the expectation
  // fails.
  const std::size_t o = info.find("Origin = ("), s = info.find("Pixel Size = (");
  EXPECT_TRUE(o != std::string::npos && s != std::string::npos) << info;
  if (o == std::string::npos || s == std::string::npos) return {};
  std::sscanf(info.c_str() + o, "Origin = (%lf,%lf)", &x, &y);
  std::sscanf(info.c_str() + s, "Pixel Size = (%lf,%lf)", &sx, &sy);
  // The pixel height sy is negative, so y + h * sy is the bottom edge: 4100003.5 + 3 * -2 =
  // 4099997.5.
  return GisExtent(x, y + h * sy, x + w * sx, y);
}

void ExpectNear(const TGIS_Extent& ours, const TGIS_Extent& gdal, const std::string& what) {
  // The tolerance scales with the coordinates' size, about 0.004 for northings near 4100000, so
  // large projected values are not failed on rounding.
  const double tolerance = 1e-9 * std::max(std::fabs(gdal.XMax), std::fabs(gdal.YMax));
  EXPECT_NEAR(ours.XMin, gdal.XMin, tolerance) << what;
  EXPECT_NEAR(ours.YMin, gdal.YMin, tolerance) << what;
  EXPECT_NEAR(ours.XMax, gdal.XMax, tolerance) << what;
  EXPECT_NEAR(ours.YMax, gdal.YMax, tolerance) << what;
}

// Opens a fresh layer of the given class and returns its extent. The layer is destroyed on return.
template <class TLayer> TGIS_Extent OpenedExtent(const std::string& path) {
  TLayer layer;
  layer.SetPath(path);
  layer.Open();
  return layer.Extent();
}

TEST_F(LayerJp2, EmbeddedPlacementAsGdalReadsIt) {
  TTempFolder dir;
  for (const bool geoJp2 : {true, false}) {
    const std::string kind = geoJp2 ? "GeoJP2" : "GMLJP2";
    const std::string path = GeoreferencedJp2(dir, geoJp2 ? "geo.jp2" : "gml.jp2", geoJp2);
    const TGIS_Extent gdal = GdalExtent(path, 4, 3);
    // An extent in pixel coordinates would start near 0, so a west edge above 1000 shows that GDAL
    // read the placement.
    ASSERT_GT(gdal.XMin, 1000) << kind << ": GDAL did not place the file";
    ExpectNear(OpenedExtent<TGIS_LayerMrSID>(path), gdal, kind + " MrSID layer");
    ExpectNear(OpenedExtent<TGIS_LayerECW>(path), gdal, kind + " ECW layer");
    TGIS_Jp2Georeference p;
    ASSERT_TRUE(GisReadJp2Georeference(path, p)) << kind;
    EXPECT_NEAR(p.SizeX, 2.5, 1e-12) << kind;
    EXPECT_NEAR(p.SizeY, -2, 1e-12) << kind;
  }
  {
    // GML in a latitude-first geographic system: (latitude, longitude) pairs
    std::string rgb(4 * 3 * 3, '\x40');
    WriteFile(dir.File("ll.ppm"), "P6\n4 3\n255\n" + rgb);
    // In EPSG:4326 the -a_ullr values are west 10, north 50, east 12 and south 48.5.
    RunTool("gdal_translate -q -a_srs EPSG:4326 -a_ullr 10 50 12 48.5 " + dir.File("ll.ppm") + " " +
            dir.File("ll.tif"));
    const std::string path =
        Lossless(dir.File("ll.tif"), dir.File("ll.jp2"), "-co GeoJP2=NO -co GMLJP2=YES");
    const TGIS_Extent gdal = GdalExtent(path, 4, 3);
    ASSERT_NEAR(gdal.XMin, 10, 1e-9) << "GDAL did not place the geographic file";
    ExpectNear(OpenedExtent<TGIS_LayerMrSID>(path), gdal, "geographic GMLJP2 MrSID layer");
    ExpectNear(OpenedExtent<TGIS_LayerECW>(path), gdal, "geographic GMLJP2 ECW layer");
  }
  // a world file still wins over the boxes
  WriteFile(dir.File("geo.j2w"), "2\n0\n0\n-3\n1001\n2001\n");
  for (const TGIS_Extent& e : {OpenedExtent<TGIS_LayerMrSID>(dir.File("geo.jp2")),
                               OpenedExtent<TGIS_LayerECW>(dir.File("geo.jp2"))}) {
    EXPECT_DOUBLE_EQ(e.XMin, 1000);
    EXPECT_DOUBLE_EQ(e.YMax, 2002.5);
    EXPECT_DOUBLE_EQ(e.XMax, 1008);
  }
}

/// GMLJP2 files (no GeoJP2 box) in systems of every axis order, placed as
/// gdalinfo places them: the URN names (first version) and URL names (second
/// version) of latitude-first geographic systems (also outside the 4000
/// block), northing-first projected systems, and easting-first projected
/// systems numbered among the geographic ones or elsewhere.
TEST_F(LayerJp2, GmlAxisOrderOfEverySystemAsGdalReadsIt) {
  TTempFolder dir;
  // Each case's West value is the west edge GDAL must report, which is checked before comparing
  // with the layers.
  const struct {
    int Code;
    double West;
    const char* Corners; // -a_ullr: west north east south
  } cases[] = {
      {4326, 10, "10 50 12 48.5"},
      {4258, 5, "5 55 7 53.5"},
      {6318, -100, "-100 40 -98 38.5"},
      {7844, 140, "140 -30 142 -31.5"},
      {4619, 15, "15 60 17 58.5"},
      {4093, 200000, "200000 6200000 200010 6199994"},
      {4082, 400000, "400000 3100000 400010 3099994"},
      {3035, 4000000, "4000000 3000000 4000010 2999994"},
      {2193, 1700000, "1700000 5900000 1700010 5899994"},
      {2180, 500000, "500000 600000 500010 599994"},
      {3844, 500000, "500000 400000 500010 399994"},
      {31466, 2500000, "2500000 5600000 2500010 5599994"},
      {27700, 400000, "400000 300000 400010 299994"},
      {32633, 400000, "400000 5300000 400010 5299994"},
  };
  // A uniform 4 x 3 picture is enough, because only placement is compared.
  WriteFile(dir.File("src.ppm"), "P6\n4 3\n255\n" + std::string(4 * 3 * 3, '\x50'));
  std::vector<sktest::TGdalTranslateJob> jobs;
  // the first GMLJP2 (URN names) and its second version (URL names)
  for (const bool second : {false, true})
    for (const auto& c : cases)
      jobs.push_back({dir.File("src.ppm"),
                      dir.File((second ? "v2-" : "v1-") + IntToStr(c.Code) + ".jp2"),
                      std::string("-of JP2OpenJPEG -co GeoJP2=NO ") +
                          (second ? "-co GMLJP2=NO -co GMLJP2V2_DEF=YES" : "-co GMLJP2=YES") +
                          " -a_srs EPSG:" + IntToStr(c.Code) + " -a_ullr " + c.Corners});
  // The batch returns an empty string when every conversion succeeds.
  EXPECT_EQ(sktest::GdalTranslateBatch(jobs), "");
  // gdalinfo's origin and pixel size of every file, from one process
  std::string files;
  for (const auto& job : jobs) files += " " + job.Target;
  // One Python process prints the six geotransform numbers of each file, one line per file, in the
  // order the files were listed.
  const std::string info = RunTool(
      "/usr/bin/python3 -c 'import sys\nfrom osgeo import gdal\nfor p in sys.argv[1:]:\n"
      "    print(*gdal.Open(p).GetGeoTransform())'" + files);
  std::vector<std::string> lines;
  // Each newline-terminated line becomes one entry.
  for (std::size_t at = 0, end; (end = info.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(info.substr(at, end - at));
  ASSERT_EQ(lines.size(), jobs.size()) << info;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // The first-version jobs were queued first, so the first std::size(cases) entries are version
    // one.
    const bool second = i >= std::size(cases);
    const auto& c = cases[i % std::size(cases)];
    const std::string path = jobs[i].Target;
    const std::string what = std::string(second ? "GMLJP2 v2" : "GMLJP2") + " EPSG:" + IntToStr(c.Code);
    const std::string gml = ReadFile(path);
    // The file must name the system in the expected form: the URN for the first version, the URL
    // for the second.
    ASSERT_NE(gml.find((second ? "http://www.opengis.net/def/crs/EPSG/0/" : "urn:ogc:def:crs:EPSG::") +
                       IntToStr(c.Code)),
              std::string::npos)
        << what;
    double x = 0, rx = 0, ry = 0, y = 0, sx = 0, sy = 0;
    // GDAL's geotransform order is x origin, pixel width, row rotation, y origin, column rotation,
    // pixel height, so the reads are mapped in that order.
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %lf %lf %lf %lf %lf", &x, &sx, &rx, &y, &ry, &sy), 6);
    // The picture is 4 pixels wide and 3 high, and sy is negative, so y + 3 * sy is the south
    // edge.
    const TGIS_Extent gdal = GisExtent(x, y + 3 * sy, x + 4 * sx, y);
    ASSERT_NEAR(gdal.XMin, c.West, 1e-6) << what << ": GDAL did not place it";
    ExpectNear(OpenedExtent<TGIS_LayerMrSID>(path), gdal, what + " MrSID layer");
    ExpectNear(OpenedExtent<TGIS_LayerECW>(path), gdal, what + " ECW layer");
  }
}

/// Stored georeferenced samples (SK_WRITE_JP2_SAMPLES=<source folder>
/// makes them and the fuzz seeds again); damaged boxes give no placement
/// and the image still opens, at pixel coordinates.
TEST_F(LayerJp2, DamagedPlacementBoxes) {
  if (const char* out = std::getenv("SK_WRITE_JP2_SAMPLES")) {
    TTempFolder dir;
    const std::filesystem::path root(out);
    for (const bool geoJp2 : {true, false}) {
      const std::string name = geoJp2 ? "geojp2.jp2" : "gmljp2.jp2";
      const std::string bytes = ReadFile(GeoreferencedJp2(dir, name, geoJp2));
      WriteFile((root / "tests/data/jp2" / name).string(), bytes);
      WriteFile((root / "fuzz/corpus/jp2_adapter" / name).string(), bytes);
      WriteFile((root / "fuzz/corpus/jp2_layers" / name).string(), std::string(2, '\0') + bytes);
    }
  }
  // These stored samples are the ones regenerated above when SK_WRITE_JP2_SAMPLES is set.
  const std::string geo = ReadFile(Jp2Sample("geojp2.jp2")), gml = ReadFile(Jp2Sample("gmljp2.jp2"));
  const auto placed = [](const std::string& bytes) {
    TGIS_Jp2Georeference p;
    return GisReadJp2Georeference(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), p);
  };
  ASSERT_TRUE(placed(geo));
  ASSERT_TRUE(placed(gml));
  // every cut: no placement before the box is whole, never a crash
  for (const std::string* file : {&geo, &gml}) {
    // The 4 bytes before the "jp2c" type are that box's length field, so boxEnd is where the
    // codestream box starts. Any prefix reaching it holds the whole placement box.
    const std::size_t boxEnd = file->find("jp2c") - 4; // the placement box comes before it
    // Every prefix length from 0 to one byte short of the file is tried, and placement must appear
    // exactly from boxEnd on.
    for (std::size_t n = 0; n < file->size(); ++n)
      EXPECT_EQ(placed(file->substr(0, n)), n >= boxEnd) << n;
  }
  // damaged contents of whole boxes (same length, so the boxes still nest)
  const auto replaced = [](std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(from.size(), to.size());
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  const std::size_t xml = gml.find("<gml:FeatureCollection");
  std::string garbage = gml;
  // The 24 added to the last match is the length of "</gml:FeatureCollection>", so the closing tag
  // is overwritten too.
  for (std::size_t i = xml; i < gml.rfind("</gml:FeatureCollection>") + 24; ++i) garbage[i] = char(i * 7 + 1);
  std::string tiffGarbage = geo;
  // The TIFF data starts 20 bytes after the "uuid" type: 4 type bytes followed by the 16-byte
  // UUID.
  const std::size_t tiff = geo.find("uuid") + 20;
  for (std::size_t i = tiff; i < tiff + 16; ++i) tiffGarbage[i] = '\xFF';
  // Its replacement is "<!--" plus size - 7 spaces plus "-->", which has the same length and
  // leaves only one offset vector.
  const std::string offsetVector =
      "<gml:offsetVector srsName=\"urn:ogc:def:crs:EPSG::32633\">2.5 0</gml:offsetVector>";
  std::string hugeBox = geo;
  // The 4 bytes before "uuid" are that box's length field. It is set to 0xFFFFFFF0, far past the
  // end of the file.
  hugeBox.replace(geo.find("uuid") - 4, 4, "\xFF\xFF\xFF\xF0");
  // the decoder refuses a file whose boxes run past its end: a clear error
  const struct {
    const char* What;
    std::string Bytes;
    bool Opens;
  } damaged[] = {
      {"garbage GML", garbage, true},
      {"GML not closed", replaced(gml, "</gml:RectifiedGrid>", "<gml:RectifiedGrid/>"), true},
      {"rotated grid", replaced(gml, ">2.5 0<", ">2.5 1<"), true},
      {"a word for a number", replaced(gml, ">0 -2<", ">0 -x<"), true},
      {"one offset vector",
       replaced(gml, offsetVector, "<!--" + std::string(offsetVector.size() - 7, ' ') + "-->"), true},
      {"garbage TIFF header", tiffGarbage, true},
      {"box longer than the file", hugeBox, false},
  };
  TTempFolder dir;
  for (const auto& c : damaged) {
    // No damaged box may yield a placement, whether or not the file can still be opened.
    EXPECT_FALSE(placed(c.Bytes)) << c.What;
    WriteFile(dir.File("d.jp2"), c.Bytes);
    if (!c.Opens) {
      // Only the box that runs past the end stops Open itself.
      EXPECT_THROW(OpenedExtent<TGIS_LayerMrSID>(dir.File("d.jp2")), EGIS_Exception) << c.What;
      continue;
    }
    const TGIS_Extent e = OpenedExtent<TGIS_LayerMrSID>(dir.File("d.jp2"));
    // Without a placement the layer falls back to pixel coordinates: 4 wide and 3 high.
    EXPECT_DOUBLE_EQ(e.XMax - e.XMin, 4) << c.What;
    EXPECT_DOUBLE_EQ(e.YMax - e.YMin, 3) << c.What;
  }
}

/// The axis order of GML pairs by the reference system named: EPSG URN and
/// URI forms of a geographic system run latitude first, the short form and
/// projected systems in the order written.
TEST(Jp2Georeference, GmlAxisOrderFollowsTheReferenceSystem) {
  struct TCase {
    const char* What;
    const char* Srs;
    const char *Origin, *First, *Second;
  };
  const TCase cases[] = {
      {"URN, no version", "urn:ogc:def:crs:EPSG::4326", "49.975 10.025", "0 0.05", "-0.05 0"},
      {"URN with a version", "urn:ogc:def:crs:EPSG:6.6:4258", "49.975 10.025", "0 0.05", "-0.05 0"},
      {"URI", "http://www.opengis.net/def/crs/EPSG/0/4269", "49.975 10.025", "0 0.05", "-0.05 0"},
      {"short form", "EPSG:4326", "10.025 49.975", "0.05 0", "0 -0.05"},
      {"projected", "urn:ogc:def:crs:EPSG::32633", "10.025 49.975", "0.05 0", "0 -0.05"},
      {"none", "", "10.025 49.975", "0.05 0", "0 -0.05"},
  };
  for (const TCase& c : cases) {
    // An empty Srs leaves out the srsName attribute altogether.
    const std::string srs = *c.Srs ? std::string(" srsName=\"") + c.Srs + "\"" : std::string();
    const std::string gml =
        "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\"><gml:RectifiedGrid dimension=\"2\">"
        "<gml:origin><gml:Point" + srs + "><gml:pos>" + c.Origin + "</gml:pos></gml:Point></gml:origin>"
        "<gml:offsetVector" + srs + ">" + c.First + "</gml:offsetVector>"
        "<gml:offsetVector" + srs + ">" + c.Second + "</gml:offsetVector>"
        "</gml:RectifiedGrid></gml:FeatureCollection>";
    // A 12-byte JP2 signature box comes first, followed by an "xml " box whose big-endian length
    // counts its own 8-byte header.
    std::vector<std::uint8_t> file = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    const std::uint32_t n = std::uint32_t(gml.size() + 8);
    file.insert(file.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                             std::uint8_t(n), 'x', 'm', 'l', ' '});
    file.insert(file.end(), gml.begin(), gml.end());
    TGIS_Jp2Georeference p;
    ASSERT_TRUE(GisReadJp2Georeference(file, p)) << c.What;
    // In every form the result is x 10.025 and y 49.975. The latitude-first forms list 49.975
    // first and swap the offset vectors, which the reader undoes.
    EXPECT_DOUBLE_EQ(p.X, 10.025) << c.What;
    EXPECT_DOUBLE_EQ(p.Y, 49.975) << c.What;
    EXPECT_DOUBLE_EQ(p.SizeX, 0.05) << c.What;
    EXPECT_DOUBLE_EQ(p.SizeY, -0.05) << c.What;
  }
}

} // namespace jp2real
