// Degrees to global Web-Mercator pixels and back, and the world file rewrite.
#include "app/WebMercator.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tests/support/TempDir.h"
#include "tests/support/Oracles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// One expected global pixel position per zoom and coordinate. The world is 256·2^Zoom pixels wide,
// so at zoom 6 it is 16384 pixels: longitude 14 gives (14+180)/360·16384 = 8829.1555…, and the
// equator gives y = 8192.
struct TPixelCase {
  int Zoom;
  double Lat, Lon;
  double X, Y;
};

// Exact values where the formulas give them; else the reference computed
// separately with a tolerance.
const TPixelCase kPixelCases[] = {
    {0, 0, 0, 128, 128},
    {1, 0, -180, 0, 256},
    {1, 0, 180, 512, 256},
    {6, 46, 14, 8829.155555555555, 5828.80094339771},
    {6, 0, 14, 8829.155555555555, 8192},
};

// Rows are checked to 1e-9 of a pixel. The row index in a failure message comes from the pointer
// difference to the table's start.
TEST(WebMercator, LatLonToPixelTable) {
  for (const TPixelCase& c : kPixelCases) {
    const TGlobalPixel p = LatLonToPixel(c.Zoom, c.Lat, c.Lon);
    EXPECT_NEAR(static_cast<double>(p.X), c.X, 1e-9) << "row " << (&c - kPixelCases);
    EXPECT_NEAR(static_cast<double>(p.Y), c.Y, 1e-9) << "row " << (&c - kPixelCases);
  }
}

// Pixel Y grows southwards, so at zoom 6 northern latitudes lie below the equator's 8192 and
// southern ones above it.
TEST(WebMercator, NorthernLatitudesLieAboveTheEquator) {
  EXPECT_LT(LatLonToPixel(6, 46, 14).Y, 8192);
  EXPECT_GT(LatLonToPixel(6, -46, 14).Y, 8192);
}

// Steps of 8.5° and 22.5° are exact binary fractions, so the loops reach ±85 and ±180 exactly
// without drift. Latitude stays within ±85, where the projection is finite.
TEST(WebMercator, RoundTripWithinRounding) {
  for (int zoom = 0; zoom <= 22; ++zoom)
    for (double lat = -85; lat <= 85; lat += 8.5)
      for (double lon = -180; lon <= 180; lon += 22.5) {
        const TGlobalPixel p = LatLonToPixel(zoom, lat, lon);
        // Each case is checked both ways: pixel to degrees must give the start, and degrees to
        // pixel again must give the same pixel. ASSERT stops at the first zoom that fails.
        const TLatLon back = PixelToLatLon(zoom, p.X, p.Y);
        const TGlobalPixel again = LatLonToPixel(zoom, back.Lat, back.Lon);
        ASSERT_NEAR(static_cast<double>(back.Lat), lat, 1e-9) << zoom;
        ASSERT_NEAR(static_cast<double>(back.Lon), lon, 1e-9) << zoom;
        ASSERT_NEAR(static_cast<double>(again.X - p.X), 0, 1e-9) << zoom;
        ASSERT_NEAR(static_cast<double>(again.Y - p.Y), 0, 1e-9) << zoom;
      }
}

/// The spherical Mercator metres of lon/lat from cs2cs (empty without it).
std::string Cs2csMercator(const std::string& lonLat) {
  // Pipes "lon lat" through cs2cs onto a sphere of radius 6378137 with six decimals. Errors are
  // discarded, so a missing program simply yields no output.
  const std::string command =
      "echo '" + lonLat +
      "' | cs2cs +proj=longlat +datum=WGS84 +to +proj=merc +a=6378137 +b=6378137 +k=1 "
      "+units=m +no_defs -f %.6f 2>/dev/null";
  std::string out;
  // A failed popen leaves `out` empty, the same as a missing program.
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    // Gathers every line of output, not only the first buffer's worth.
    while (std::fgets(buf, sizeof buf, p))
      out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(WebMercator, AgreesWithCs2csSphericalMercator) {
  // halfWorld is π·r, the Mercator x in metres at longitude 180, so x/halfWorld runs from -1 to 1
  // across the world.
  const double r = 6378137.0, halfWorld = 3.14159265358979323846 * r;
  struct TSpot {
    const char* LonLat;
    double Lon, Lat;
  };
  for (const TSpot s : {TSpot{"14 46", 14, 46}, TSpot{"-122.5 37.75", -122.5, 37.75},
                        TSpot{"151.2 -33.9", 151.2, -33.9}, TSpot{"0 84", 0, 84}}) {
    const std::string out = Cs2csMercator(s.LonLat);
    // An empty answer goes to the missing-oracle path instead of failing the comparison.
    if (out.empty()) SK_ORACLE_MISSING(sktest::MissingOracle("cs2cs", "proj-bin"));
    TStringList fields;
    // cs2cs separates fields with tabs and spaces. Both become newlines so each field is a list
    // entry; fields after the first two are not used.
    fields.SetText(
        StringReplace(StringReplace(out, "\t", "\n", {rfReplaceAll}), " ", "\n", {rfReplaceAll}));
    ASSERT_GE(fields.Count(), 2) << out;
    const double x = StrToFloat(Trim(fields[0])), y = StrToFloat(Trim(fields[1]));
    for (int zoom : {0, 6, 18}) {
      // The world size in pixels at this zoom, e.g. 256·64 = 16384 at zoom 6.
      const double size = 256.0 * (1 << zoom);
      const TGlobalPixel p = LatLonToPixel(zoom, s.Lat, s.Lon);
      // One metre is size/(2·halfWorld) pixels. At zoom 18 that is 67108864/40075016.7 ≈ 1.67
      // pixels, so the tolerance there is about 0.0017 pixels.
      const double millimetre = 1e-3 * size / (2 * halfWorld); // in pixels
      // Metres map to [0,1] by shifting and halving, then scale to the world. Y is flipped because
      // pixel Y grows south while Mercator y grows north.
      EXPECT_NEAR(static_cast<double>(p.X), (x / halfWorld + 1) / 2 * size, millimetre) << s.LonLat;
      EXPECT_NEAR(static_cast<double>(p.Y), (1 - y / halfWorld) / 2 * size, millimetre) << s.LonLat;
    }
  }
}

// A CRLF world file with a seventh line that a rewrite must keep untouched.
const char* const kWorldFileWithExtraLine = "1\r\n0\r\n0\r\n-1\r\n0\r\n0\r\nkept line\r\n";

TEST(WorldFile, RewritesLinesFiveAndSixOnly) {
  sktest::TTempDir dir("app-jgw");
  const std::string file = dir.Write("image1.jgw", kWorldFileWithExtraLine);
  // The top-left pixel is the centre minus half the image: 8829.1555… − 398 = 8431.1555… and
  // 5828.8009… − 613/2 = 5522.3009…. These are the values written as lines five and six.
  const TGlobalPixel topLeft = RewriteWorldFile(file, 6, 46, 14, 796, 613);
  EXPECT_EQ(sktest::TTempDir::Read(file),
            "1\r\n0\r\n0\r\n-1\r\n8431.15555555556\r\n5522.30094339771\r\nkept line\r\n");
  const TGlobalPixel centre = LatLonToPixel(6, 46, 14);
  EXPECT_EQ(topLeft.X, centre.X - 398);
  EXPECT_EQ(topLeft.Y, centre.Y - 306.5L);
}

TEST(WorldFile, RefusedRewritesLeaveTheFileAsItWas) {
  sktest::TTempDir dir("app-jgw");
  const std::string missing = dir / "image1.jgw";
  // A missing file is refused, and the refusal does not create it.
  EXPECT_THROW(RewriteWorldFile(missing, 6, 46, 14, 796, 613), Exception);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A file of only five lines has no sixth line to rewrite; it must come back byte for byte.
  const std::string shortFile = dir.Write("short.jgw", "1\r\n0\r\n0\r\n-1\r\n5\r\n");
  EXPECT_THROW(RewriteWorldFile(shortFile, 6, 46, 14, 796, 613), Exception);
  EXPECT_EQ(sktest::TTempDir::Read(shortFile), "1\r\n0\r\n0\r\n-1\r\n5\r\n");

  // A latitude of 90 lies outside the frame: no "INF" is written, and a later
  // valid position rewrites the file as usual.
  const std::string file = dir.Write("image1.jgw", kWorldFileWithExtraLine);
  // At latitude 90 the Mercator y is infinite, so the rewrite throws before touching the file.
  EXPECT_THROW(RewriteWorldFile(file, 6, 90, 14, 796, 613), Exception);
  EXPECT_EQ(sktest::TTempDir::Read(file), kWorldFileWithExtraLine);
  // Only short.jgw and image1.jgw may remain in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            2); // no temporary file left behind by the refusals
  RewriteWorldFile(file, 6, 46, 14, 796, 613);
  EXPECT_NE(sktest::TTempDir::Read(file).find("8431.15555555556"), std::string::npos);
  // the temporary the rewrite keeps for the next one holds the old lines
  EXPECT_EQ(sktest::TTempDir::Read(file + ".new"), kWorldFileWithExtraLine);
}

} // namespace
