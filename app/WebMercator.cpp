#include "app/WebMercator.h"

#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"

#include <cmath>

namespace {

constexpr Extended kTwoPi = 6.283185307179586477L;
constexpr Extended kPi = 3.1415926535897932385L;
constexpr Extended kHalfPi = 1.5707963267948966193L;

Extended WorldSize(int zoom) {
  return 256.0L * std::pow(2.0L, static_cast<Extended>(zoom));
}

} // namespace

TGlobalPixel LatLonToPixel(int zoom, Extended lat, Extended lon) {
  const Extended s = WorldSize(zoom);
  const Extended r = s / kTwoPi;
  const Extended phi = lat * kPi / 180;
  const Extended sinPhi = std::sin(phi);
  return {lon * kPi / 180 * r + s / 2, s / 2 - std::log((1 + sinPhi) / (1 - sinPhi)) * r / 2};
}

TLatLon PixelToLatLon(int zoom, Extended px, Extended py) {
  const Extended s = WorldSize(zoom);
  const Extended r = s / kTwoPi;
  const Extended x = px - s / 2;
  const Extended y = s / 2 - py;
  return {(kHalfPi - 2 * std::atan(std::exp(-y / r))) * 180 / kPi, x / r * 180 / kPi};
}

TGlobalPixel CaptureTopLeft(int zoom, Extended lat, Extended lon, int width, int height) {
  const TGlobalPixel centre = LatLonToPixel(zoom, lat, lon);
  return {centre.X - static_cast<Extended>(width) / 2,
          centre.Y - static_cast<Extended>(height) / 2};
}

TGlobalPixel RewriteWorldFile(const std::string& fileName, int zoom, Extended lat, Extended lon,
                              int width, int height) {
  TWorldFileMemo memo;
  return RewriteWorldFile(fileName, zoom, lat, lon, width, height, memo);
}

namespace {

bool SameIdentity(const TWorldFileMemo& memo, const std::string& fileName,
                  const TFileEntry& entry) {
  return memo.FileName == fileName && memo.Size >= 0 && entry.Kind == TFileEntry::Regular &&
         entry.Device == memo.Device && entry.Inode == memo.Inode && entry.Size == memo.Size &&
         entry.ModifiedSeconds == memo.ModifiedSeconds &&
         entry.ModifiedNanoseconds == memo.ModifiedNanoseconds;
}

} // namespace

TGlobalPixel RewriteWorldFile(const std::string& fileName, int zoom, Extended lat, Extended lon,
                              int width, int height, TWorldFileMemo& memo) {
  const TGlobalPixel topLeft = CaptureTopLeft(zoom, lat, lon, width, height);
  if (!std::isfinite(topLeft.X) || !std::isfinite(topLeft.Y))
    throw Exception("The capture's position is outside the map frame");
  if (!FileExists(fileName)) throw Exception("World file " + fileName + " not found");
  TStringList lines;
  if (SameIdentity(memo, fileName, GetFileEntry(fileName))) {
    // read as the file would be: the same bytes through the same reader
    TStringStream text(memo.Text);
    lines.LoadFromStream(text);
  } else {
    lines.LoadFromFile(fileName);
  }
  memo.Size = -1; // known again only once the write below is done
  if (lines.Count() < 6) throw Exception("World file " + fileName + " has fewer than six lines");
  const bool moved = memo.TopLeftX.empty() || memo.TopLeft.X != topLeft.X ||
                     memo.TopLeft.Y != topLeft.Y ||
                     std::signbit(memo.TopLeft.X) != std::signbit(topLeft.X) ||
                     std::signbit(memo.TopLeft.Y) != std::signbit(topLeft.Y);
  if (moved) {
    memo.TopLeftX = GeneralNumber(topLeft.X);
    memo.TopLeftY = GeneralNumber(topLeft.Y);
    memo.TopLeft = topLeft;
  }
  lines.SetStrings(4, memo.TopLeftX);
  lines.SetStrings(5, memo.TopLeftY);
  std::string text = lines.Text();
  SaveTextRecycling(fileName, text);
  const TFileEntry written = GetFileEntry(fileName);
  if (written.Kind == TFileEntry::Regular && written.Size == int64_t(text.size())) {
    memo.FileName = fileName;
    memo.Text = std::move(text);
    memo.Device = written.Device;
    memo.Inode = written.Inode;
    memo.Size = written.Size;
    memo.ModifiedSeconds = written.ModifiedSeconds;
    memo.ModifiedNanoseconds = written.ModifiedNanoseconds;
  }
  return topLeft;
}
