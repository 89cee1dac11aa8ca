// The read-outs' picture formats, the status bar and the clipboard texts.
#include "app/Readouts.h"

#include "app/MapPage.h"
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct TFormatCase {
  const char* Name;
  std::string (*FormatValue)(Extended);
  Extended Value;
  const char* Expected;
};

const TFormatCase kFormatCases[] = {
    {"pixel", FormatPixelReadout, 8829.155555L, "8829.156"},
    {"pixel, whole", FormatPixelReadout, 8430, "8430"},
    {"pixel, tie away from zero", FormatPixelReadout, 0.0625L, "0.063"},
    {"pixel, negative tie", FormatPixelReadout, -0.0625L, "-0.063"},
    {"degrees, whole", FormatDegreesReadout, 46, "46"},
    {"degrees", FormatDegreesReadout, 50.488262L, "50.48826"},
    {"degrees, below one", FormatDegreesReadout, 0.5L, "0.5"},
    {"client", FormatClientReadout, 398, "398"},
    {"client, half", FormatClientReadout, 306.5L, "306.5"},
    {"no grouping", FormatPixelReadout, 1234567.5L, "1234567.5"},
    {"description degrees, whole", FormatDescriptionDegrees, 46, "46"},
    {"description degrees", FormatDescriptionDegrees, 50.48826212345678L, "50.488262123"},
    {"description degrees, rounded up", FormatDescriptionDegrees, 5.2438999996L, "5.2439"},
    {"description degrees, north edge", FormatDescriptionDegrees, 85.05112877980659L,
     "85.05112878"},
    {"description degrees, west", FormatDescriptionDegrees, -179.9999999996L, "-180"},
    {"description degrees, below one", FormatDescriptionDegrees, 0.000000001L, "0.000000001"},
    {"description degrees, below the last digit", FormatDescriptionDegrees, 0.0000000004L, "0"},
};

TEST(Readouts, PictureFormats) {
  FormatSettings().DecimalSeparator = ',';
  for (const TFormatCase& c : kFormatCases)
    EXPECT_EQ(c.FormatValue(c.Value), c.Expected) << c.Name;
}

/// Global pixels of a point at a level, computed here on their own.
struct TTestPixel {
  long double X, Y;
};
TTestPixel PixelOf(int zoom, long double lat, long double lon) {
  const long double size = 256.0L * std::ldexp(1.0L, zoom);
  const long double pi = std::numbers::pi_v<long double>;
  return {(lon + 180) / 360 * size,
          (0.5L - std::log(std::tan(pi / 4 + lat * pi / 360)) / (2 * pi)) * size};
}
long double LatitudeOf(int zoom, long double y) {
  const long double size = 256.0L * std::ldexp(1.0L, zoom);
  const long double pi = std::numbers::pi_v<long double>;
  return 360 / pi * std::atan(std::exp(pi * (1 - 2 * y / size))) - 90;
}

int DeepestLevel() {
  int deepest = 0;
  for (const TMapSourceRow& row : MapSourceRows())
    deepest = std::max(deepest, LastPageZoom(row.Source));
  return deepest;
}

// The description's decimals are the fewest that keep a corner's rounding
// within a tenth of a pixel where a pixel spans the fewest degrees: in the
// frame's first row at the deepest level offered.
TEST(Readouts, DescriptionDegreesAreTheFewestThatPlaceATileToATenthOfAPixel) {
  const int deepest = DeepestLevel();
  EXPECT_EQ(deepest, LastPageZoom("ve"));
  const long double span = LatitudeOf(deepest, 0) - LatitudeOf(deepest, 1);
  const int d = DescriptionDegreeDecimals();
  EXPECT_LE(0.5L * std::pow(10.0L, -d), span / 10) << d;
  EXPECT_GT(0.5L * std::pow(10.0L, -(d - 1)), span / 10) << d;
}

// Corners at the deepest level of each source, written and read back: the
// description's degrees land within a tenth of a pixel of the corner, at the
// frame's edges, on the antimeridian and near the prime meridian; the
// read-outs' five decimals do not.
TEST(Readouts, DescriptionDegreesReadBackToATenthOfAPixel) {
  FormatSettings().DecimalSeparator = ',';
  struct TCorner {
    const char* What;
    long double X, Y; // fractions of the level's width
  };
  const TCorner corners[] = {
      {"the north edge", 0.3L, 0},
      {"the first rows", 0.7L, 1e-9L},
      {"the south edge", 0.123456789L, 1},
      {"the antimeridian, west", 0, 0.25L},
      {"the antimeridian, east", 1 - 1e-10L, 0.75L},
      {"the prime meridian", 0.5L + 3e-10L, 0.5L - 7e-10L},
      {"a middle latitude", 0.538888L, 0.3577777L},
  };
  for (const char* source : {"google", "yahoo", "ve"}) {
    const int zoom = LastPageZoom(source);
    const long double size = 256.0L * std::ldexp(1.0L, zoom);
    long double worstReadout = 0;
    for (const TCorner& c : corners) {
      // A corner at a pixel's edge less half a pixel, as a description gives it.
      const long double x = std::floor(c.X * size) + 0.5L, y = std::floor(c.Y * size) - 0.5L;
      const long double lon = x / size * 360 - 180, lat = LatitudeOf(zoom, y);
      const TTestPixel back =
          PixelOf(zoom, StrToFloat(FormatDescriptionDegrees(lat)), StrToFloat(FormatDescriptionDegrees(lon)));
      EXPECT_NEAR(double(back.X - x), 0, 0.1) << source << " " << c.What;
      EXPECT_NEAR(double(back.Y - y), 0, 0.1) << source << " " << c.What;
      const TTestPixel readout =
          PixelOf(zoom, StrToFloat(FormatDegreesReadout(lat)), StrToFloat(FormatDegreesReadout(lon)));
      worstReadout = std::max({worstReadout, std::fabs(readout.X - x), std::fabs(readout.Y - y)});
    }
    EXPECT_GT(double(worstReadout), 1.0) << source;
  }
}

TEST(Readouts, StatusBarAndClipboard) {
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(FormatStatusPixels(8829.1556L, 5828.8009L), "8829.16 | 5828.80");
  EXPECT_EQ(FormatStatusDegrees(46, 14.123456L), "46.00000 | 14.12346");
  EXPECT_EQ(FormatClipboardPair(46.25L, 14), "46.25;14");
  EXPECT_EQ(FormatClipboardPair(8829.155555555555L, -3), "8829.15555555556;-3");
}

} // namespace
