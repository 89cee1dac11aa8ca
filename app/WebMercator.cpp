/*
 * Converts latitude and longitude to global Web-Mercator pixels and back, and places a capture in
 * that frame by rewriting its world file. Both projections scale by WorldSize and the radius r = s
 * / 2π. CaptureTopLeft projects the centre and steps back half the capture, and RewriteWorldFile
 * validates that corner before it reads or writes the file.
 */
#include "app/WebMercator.h"

#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"

#include <cmath>

namespace {

constexpr Extended kTwoPi = 6.283185307179586477L;
constexpr Extended kPi = 3.1415926535897932385L;
constexpr Extended kHalfPi = 1.5707963267948966193L;

// Zoom 0 gives 256, zoom 3 gives 2048.
Extended WorldSize(int zoom) {
  return 256.0L * std::pow(2.0L, static_cast<Extended>(zoom));
}

} // namespace

TGlobalPixel LatLonToPixel(int zoom, Extended lat, Extended lon) {
  const Extended s = WorldSize(zoom);
  const Extended r = s / kTwoPi;
  const Extended phi = lat * kPi / 180;
  const Extended sinPhi = std::sin(phi);
  // Latitude 0, longitude 0 lands at (s/2, s/2). At latitude ±90 the logarithm's argument is
  // infinite or zero, so Y is not finite.
  return {lon * kPi / 180 * r + s / 2, s / 2 - std::log((1 + sinPhi) / (1 - sinPhi)) * r / 2};
}

TLatLon PixelToLatLon(int zoom, Extended px, Extended py) {
  const Extended s = WorldSize(zoom);
  const Extended r = s / kTwoPi;
  const Extended x = px - s / 2;
  const Extended y = s / 2 - py;
  // For y = 0, atan(exp(0)) = π/4, giving latitude 0.
  return {(kHalfPi - 2 * std::atan(std::exp(-y / r))) * 180 / kPi, x / r * 180 / kPi};
}

TGlobalPixel CaptureTopLeft(int zoom, Extended lat, Extended lon, int width, int height) {
  const TGlobalPixel centre = LatLonToPixel(zoom, lat, lon);
  // For width 796 at centre X 1024, X is 626.
  return {centre.X - static_cast<Extended>(width) / 2,
          centre.Y - static_cast<Extended>(height) / 2};
}

TGlobalPixel RewriteWorldFile(const std::string& fileName, int zoom, Extended lat, Extended lon,
                              int width, int height) {
  const TGlobalPixel topLeft = CaptureTopLeft(zoom, lat, lon, width, height);
  // This is checked before the file is opened, so a bad position leaves it untouched.
  if (!std::isfinite(topLeft.X) || !std::isfinite(topLeft.Y))
    throw Exception("The capture's position is outside the map frame");
  if (!FileExists(fileName)) throw Exception("World file " + fileName + " not found");
  TStringList lines;
  lines.LoadFromFile(fileName);
  if (lines.Count() < 6) throw Exception("World file " + fileName + " has fewer than six lines");
  // Indices 4 and 5 are the fifth and sixth lines.
  lines.SetStrings(4, GeneralNumber(topLeft.X));
  lines.SetStrings(5, GeneralNumber(topLeft.Y));
  SaveTextRecycling(fileName, lines.Text());
  return topLeft;
}
