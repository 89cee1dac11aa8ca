// TPngPicture: loading through the picture registry, size, drawing with
// its three kinds of pixels (opaque, key colour, alpha), damaged data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "codecs/ImageCodecs.h"
#include "codecs/PngPicture.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/support/Oracles.h"

namespace {

// Path of a test file under SK_TEST_DATA, or under tests/data when that variable is unset.
std::string Sample(const std::string& name) {
  const char* root = std::getenv("SK_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/" + name;
}

// Runs ImageMagick's convert with the given arguments, leaving out the listed ancillary chunks,
// and writes to a path named by the process id. Kind is an output prefix such as PNG8: or PNG32:.
// Returns the path, or an empty string when convert fails.
std::string TempPng(const std::string& convertArgs, const std::string& kind) {
  const std::string path = "/tmp/sk_codecs_" + IntToStr(::getpid()) + ".png";
  const std::string cmd = "convert " + convertArgs +
                          " -define png:exclude-chunks=gAMA,cHRM,bKGD,date,tIME,pHYs " + kind +
                          "'" + path + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? path : std::string();
}

} // namespace

TEST(PngPicture, LoadsThroughThePictureRegistryByExtension) {
  RegisterImageCodecs();
  // Registration is counted: two registrations need two unregistrations before PNG files stop
  // loading through TPicture.
  RegisterImageCodecs();
  UnregisterImageCodecs(); // still registered: counted
  TPicture picture;
  picture.LoadFromFile(Sample("png/good.png"));
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_STREQ(picture.Graphic()->ClassName(), "TPngPicture");
  EXPECT_EQ(picture.Width(), 17);
  EXPECT_EQ(picture.Height(), 9);
  UnregisterImageCodecs();
  TPicture none;
  EXPECT_THROW(none.LoadFromFile(Sample("png/good.png")), EInvalidGraphic);
  TPngPicture damaged;
  EXPECT_THROW(damaged.LoadFromFile(Sample("png/damaged-idat.png")), Exception);
}

TEST(PngPicture, KeyColourLeavesTheDestinationAndAlphaBlends) {
  // left half blue and transparent by key (tRNS), right half red
  const std::string key = TempPng("-size 4x1 xc:red -fill blue -draw 'point 0,0' -draw 'point 1,0' "
                                  "-transparent blue",
                                  "PNG8:");
  if (key.empty()) SK_ORACLE_MISSING(sktest::MissingOracle("ImageMagick's convert", "imagemagick"));
  TPngPicture png;
  png.LoadFromFile(key);
  TBitmap target(4, 1, pf24bit);
  std::uint8_t* row = target.ScanLine(0);
  // Fills the 12 destination bytes with 0x40 to 0x4B so that untouched bytes can be recognised.
  for (int i = 0; i < 12; ++i)
    row[i] = std::uint8_t(0x40 + i);
  png.Draw(target.Canvas(), TRect{0, 0, 4, 1});
  row = target.ScanLine(0);
  // Bytes run blue, green, red for each pixel. Keyed pixels 0 and 1 keep 0x40 and 0x45, while
  // pixel 2 turns red: blue 0 at byte 6 and red 255 at byte 8.
  EXPECT_EQ(row[0], 0x40);
  EXPECT_EQ(row[5], 0x45);
  EXPECT_EQ(row[6], 0);
  EXPECT_EQ(row[8], 255);
  std::remove(key.c_str());

  const std::string alpha = TempPng("-size 1x1 xc:'rgba(255,0,0,0.50196)'", "PNG32:");
  ASSERT_FALSE(alpha.empty());
  TPngPicture half;
  half.LoadFromFile(alpha);
  TBitmap white(1, 1, pf24bit);
  std::memset(white.ScanLine(0), 0xFF, 3);
  half.Draw(white.Canvas(), TRect{0, 0, 1, 1});
  const int a = 128; // 0.50196 = 128 / 255
  // Blending over white with a = 128: blue gives (0 + 127 * 255 + 255) >> 8 = 127 and red gives
  // (255 * 128 + 127 * 255 + 255) >> 8 = 255.
  EXPECT_EQ(white.ScanLine(0)[0], (0 * a + (255 - a) * 255 + 255) >> 8);
  EXPECT_EQ(white.ScanLine(0)[2], (255 * a + (255 - a) * 255 + 255) >> 8);
  std::remove(alpha.c_str());
}
