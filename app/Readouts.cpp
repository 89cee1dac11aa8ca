#include "app/Readouts.h"

#include "app/MapPage.h"
#include "app/WebMercator.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cmath>

namespace {

std::string Picture(std::string_view picture, Extended value) {
  FormatSettings().DecimalSeparator = '.';
  return FormatFloat(picture, value);
}

std::string Pair(std::string_view format, Extended a, Extended b) {
  FormatSettings().DecimalSeparator = '.';
  return Format(format, {a, b});
}

} // namespace

std::string FormatPixelReadout(Extended value) {
  return Picture("######0.###", value);
}
std::string FormatDegreesReadout(Extended value) {
  return Picture("######0.#####", value);
}
int DescriptionDegreeDecimals() {
  static const int decimals = [] {
    int deepest = 0;
    for (const TMapSourceRow& row : MapSourceRows())
      deepest = std::max(deepest, LastPageZoom(row.Source));
    // A pixel spans the fewest degrees in the first row of the frame: at the
    // frame's edge a degree of latitude is widest.
    const Extended span = PixelToLatLon(deepest, 0, 0).Lat - PixelToLatLon(deepest, 0, 1).Lat;
    // Rounding to d decimals moves a value by up to half of 10^-d.
    int d = 0;
    while (0.5L * std::pow(10.0L, -Extended(d)) > span / 10) ++d;
    return d;
  }();
  return decimals;
}
std::string FormatDescriptionDegrees(Extended value) {
  static const std::string picture = "######0." + std::string(std::size_t(DescriptionDegreeDecimals()), '#');
  return Picture(picture, value);
}
std::string FormatClientReadout(Extended value) {
  return Picture("######0.##", value);
}
std::string FormatStatusPixels(Extended x, Extended y) {
  return Pair("%.2f | %.2f", x, y);
}
std::string FormatStatusDegrees(Extended lat, Extended lon) {
  return Pair("%.5f | %.5f", lat, lon);
}
std::string FormatClipboardPair(Extended a, Extended b) {
  return GeneralNumber(a) + ";" + GeneralNumber(b);
}
