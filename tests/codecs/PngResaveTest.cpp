// Saving a loaded picture: unchanged, it writes the file it was loaded from
// (every valid PngSuite file, gamma and 16-bit samples included); changed
// through its pixels, its buffers, its chunk list or its parameters, it is
// encoded and the change reaches the file (libpng reads it back).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "codecs/PngPicture.h"
#include "platform/rtl/Streams.h"
#include "tests/codecs/PngBytes.h"
#include "tests/codecs/PngOracle.h"
#include "tests/support/TempDir.h"

namespace png_resave_test {
namespace {

using png_test::Load;
using png_test::Save;

// Finds the first chunk of the given type by walking from byte 8 with 12 bytes of overhead per
// chunk, and copies its data into data when that pointer is given. CRCs are not checked.
bool HasChunk(const std::vector<std::uint8_t>& file, const std::string& type,
              std::vector<std::uint8_t>* data = nullptr) {
  std::size_t p = 8;
  while (p + 12 <= file.size()) {
    const std::uint32_t n = (std::uint32_t(file[p]) << 24) | (std::uint32_t(file[p + 1]) << 16) |
                            (std::uint32_t(file[p + 2]) << 8) | file[p + 3];
    if (std::string(file.begin() + std::ptrdiff_t(p + 4), file.begin() + std::ptrdiff_t(p + 8)) ==
        type) {
      if (data != nullptr)
        data->assign(file.begin() + std::ptrdiff_t(p + 8), file.begin() + std::ptrdiff_t(p + 8 + n));
      return true;
    }
    p += 12 + n;
  }
  return false;
}

// Returns the first chunk in the picture's list whose type text equals type, or null when there is
// none.
TChunk* FirstOfType(TPngPicture& png, const std::string& type) {
  for (std::uint32_t i = 0; i < png.ChunkList().Count(); ++i)
    if (png.ChunkList().Item(i)->ChunkTypeText() == type) return png.ChunkList().Item(i);
  return nullptr;
}

} // namespace

TEST(PngResave, AnUnchangedPictureWritesTheFileItWasLoadedFrom) {
  int files = 0, withGamma = 0, wide = 0;
  for (const auto& e : std::filesystem::directory_iterator(PngSuiteDir())) {
    const std::string name = e.path().filename().string();
    // PngSuite names its invalid files with a leading x; those are skipped.
    if (e.path().extension() != ".png" || name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const auto source = ReadBytes(e.path().string());
    TPngPicture png;
    ASSERT_NO_THROW(png.LoadFromFile(e.path().string()));
    EXPECT_TRUE(Save(png) == source);
    // reading it changes nothing
    png.ReadPixel(0, 0);
    png.TransparencyKind();
    // a copy is the same picture and writes the same file
    TPngPicture copy;
    copy.Assign(&png);
    EXPECT_TRUE(Save(copy) == source);
    ++files;
    // These counts show that gamma and 16-bit files were among those checked.
    withGamma += png.ChunkList().ItemFromClass<TChunkgAMA>() != nullptr;
    wide += png.HeaderChunk().BitDepth == 16;
  }
  // The lower bounds make the test fail when the suite directory is missing or holds fewer files.
  EXPECT_GE(files, 150);
  EXPECT_GE(withGamma, 70);
  EXPECT_GE(wide, 20);
}

TEST(PngResave, TheFileIsTheStretchReadFromAStreamAndSurvivesSaveToFile) {
  const auto source = ReadBytes(PngSuiteDir() + "g03n2c08.png");
  // the picture starts and ends inside a larger stream
  std::vector<std::uint8_t> framed = {1, 2, 3};
  framed.insert(framed.end(), source.begin(), source.end());
  framed.insert(framed.end(), {9, 9, 9, 9});
  TMemoryStream in;
  in.WriteBuffer(framed.data(), std::int64_t(framed.size()));
  // The picture starts at offset 3, after three filler bytes, and four more bytes follow it.
  in.SetPosition(3);
  TPngPicture png;
  png.LoadFromStream(in);
  // Loading stops at the end of the PNG data and leaves the trailing bytes unread.
  EXPECT_EQ(in.Position(), std::int64_t(3 + source.size()));
  EXPECT_TRUE(Save(png) == source);
  sktest::TTempDir dir("png-resave");
  const std::string path = dir / "again.png";
  png.SaveToFile(path);
  // The file written by SaveToFile must equal the source as well.
  EXPECT_TRUE(ReadBytes(path) == source);
}

// Each case loads a file, applies its change and saves. It checks that the bytes differ from the
// source and that libpng sees the change, then checks the same again for a copy made by Assign.
TEST(PngResave, AChangedPictureIsEncodedWithTheChange) {
  struct TCase {
    const char* name;
    const char* file;
    std::function<void(TPngPicture&)> change;
    std::function<void(const TLibpngImage& before, const TLibpngImage& after,
                       const std::vector<std::uint8_t>& saved)>
        check;
  };
  const TCase cases[] = {
      {"a pixel written", "exif2c08",
       [](TPngPicture& png) { png.WritePixel(0, 0, RGB(1, 2, 3)); },
       [](const TLibpngImage& before, const TLibpngImage& after, const std::vector<std::uint8_t>& saved) {
         EXPECT_EQ(after.Sample(0, 0, 0), 1u);
         EXPECT_EQ(after.Sample(0, 0, 1), 2u);
         EXPECT_EQ(after.Sample(0, 0, 2), 3u);
         EXPECT_EQ(after.Sample(5, 7, 1), before.Sample(5, 7, 1));
         // The eXIf chunk is kept when the image is encoded again.
         EXPECT_TRUE(HasChunk(saved, "eXIf"));
       }},
      {"the image buffer changed in place", "exif2c08",
       [](TPngPicture& png) { png.HeaderChunk().ImageRow(0)[0] ^= 0xFF; }, // blue of (0, 0)
       [](const TLibpngImage& before, const TLibpngImage& after, const std::vector<std::uint8_t>&) {
         EXPECT_EQ(after.Sample(0, 0, 2), before.Sample(0, 0, 2) ^ 0xFFu);
         EXPECT_EQ(after.Sample(0, 0, 0), before.Sample(0, 0, 0));
       }},
      {"an unknown chunk's data changed through the chunk list", "basn3p04",
       [](TPngPicture& png) { FirstOfType(png, "sBIT")->Data()[0] = 2; },
       [](const TLibpngImage&, const TLibpngImage&, const std::vector<std::uint8_t>& saved) {
         std::vector<std::uint8_t> sbit;
         ASSERT_TRUE(HasChunk(saved, "sBIT", &sbit));
         EXPECT_EQ(sbit.at(0), 2);
       }},
      {"a chunk taken out of the list", "basn3p04",
       [](TPngPicture& png) { delete static_cast<TChunk*>(png.ChunkList().Remove(FirstOfType(png, "sBIT"))); },
       [](const TLibpngImage&, const TLibpngImage& after, const std::vector<std::uint8_t>& saved) {
         EXPECT_FALSE(HasChunk(saved, "sBIT"));
         EXPECT_TRUE(after.ok);
       }},
      {"a palette colour changed", "ccwn3p08",
       [](TPngPicture& png) { png.HeaderChunk().BitmapInfo().bmiColors[0] = RGBQUAD{30, 20, 10, 0}; },
       [](const TLibpngImage& before, const TLibpngImage& after, const std::vector<std::uint8_t>&) {
         ASSERT_GE(after.palette.size(), 3u);
         EXPECT_NE(std::vector<std::uint8_t>(after.palette.begin(), after.palette.begin() + 3),
                   std::vector<std::uint8_t>(before.palette.begin(), before.palette.begin() + 3));
       }},
      {"a text changed through the chunk list", "ct1n0g04",
       [](TPngPicture& png) { png.ChunkList().ItemFromClass<TChunktEXt>()->Text = "changed"; },
       [](const TLibpngImage&, const TLibpngImage& after, const std::vector<std::uint8_t>&) {
         ASSERT_FALSE(after.texts.empty());
         EXPECT_EQ(after.texts[0].text, "changed");
       }},
      {"interlacing asked for", "basn0g08",
       [](TPngPicture& png) { png.Interlacing = 1; },
       [](const TLibpngImage&, const TLibpngImage& after, const std::vector<std::uint8_t>&) {
         EXPECT_EQ(after.interlace, 1);
       }},
      {"a coding parameter changed: the time is written from its fields", "cm7n0g04",
       [](TPngPicture& png) { png.DeflateLevel = 9; },
       [](const TLibpngImage& before, const TLibpngImage& after, const std::vector<std::uint8_t>&) {
         ASSERT_TRUE(after.hasTime);
         EXPECT_EQ(after.year, before.year);
         EXPECT_EQ(after.month, before.month);
         EXPECT_EQ(after.second, before.second);
       }},
      {"a coding parameter changed", "basn0g08",
       [](TPngPicture& png) { png.DeflateLevel = 9; },
       [](const TLibpngImage& before, const TLibpngImage& after, const std::vector<std::uint8_t>&) {
         EXPECT_EQ(after.rows, before.rows); // 8-bit grey has no gamma to lose
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = ReadBytes(PngSuiteDir() + c.file + ".png");
    TPngPicture png;
    Load(png, source);
    c.change(png);
    const auto saved = Save(png);
    // Every change must lead to new bytes rather than the loaded file.
    EXPECT_FALSE(saved == source);
    const TLibpngImage before = ReadWithLibpng(source), after = ReadWithLibpng(saved);
    ASSERT_TRUE(after.ok) << after.error;
    c.check(before, after, saved);
    // the copy of the changed picture writes the same change
    TPngPicture copy;
    copy.Assign(&png);
    const auto copied = Save(copy);
    EXPECT_FALSE(copied == source);
    c.check(before, ReadWithLibpng(copied), copied);
  }
}

TEST(PngResave, AChangeUndoneWritesTheFileAgain) {
  const auto source = ReadBytes(PngSuiteDir() + "g03n2c08.png");
  TPngPicture png;
  Load(png, source);
  const COLORREF was = png.ReadPixel(3, 4);
  // XOR with 0x010101 flips the lowest bit of each channel, so the colour differs from the one
  // read.
  png.WritePixel(3, 4, was ^ 0x010101);
  EXPECT_FALSE(Save(png) == source);
  png.WritePixel(3, 4, was);
  // Writing the old colour back makes Save return the loaded bytes again.
  EXPECT_TRUE(Save(png) == source);
  // a picture built from a bitmap or emptied has no file to write back
  png.Assign(nullptr);
  TMemoryStream empty;
  png.SaveToStream(empty);
  EXPECT_EQ(empty.Size(), 8);
}

} // namespace png_resave_test

namespace png_resave_test {
namespace {

/// A 16-bit colour picture (libpng's) with a tRNS key: every third pixel
/// shows the key, the others share its high bytes with other low bytes.
std::vector<std::uint8_t> WideColourWithKey(const std::uint16_t key[3]) {
  // 17 by 20 pixels of 16-bit RGB, 6 bytes per pixel, with samples stored big-endian.
  const std::uint32_t w = 17, h = 20;
  std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(w * 6));
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // Pixels where (x + y) % 3 == 0 hold the key. The others keep each key sample's high byte
        // and take a low byte from their position, so with lowKey, red 0x1234 becomes 0x120D at
        // pixel (1, 0). Only low bytes separate them from the key.
        const bool isKey = (x + y) % 3 == 0;
        const unsigned v = isKey ? key[c] : (key[c] & 0xFF00u) | ((x * 13 + y * 7 + unsigned(c)) & 0xFFu);
        rows[y][6 * x + 2 * std::uint32_t(c)] = std::uint8_t(v >> 8);
        rows[y][6 * x + 2 * std::uint32_t(c) + 1] = std::uint8_t(v);
      }
  // Written by libpng as colour type 2 at depth 16, without a key.
  std::vector<std::uint8_t> file = WriteWithLibpng(w, h, 16, 2, rows, 6, 0x08, 0);
  // the tRNS chunk after the header (8 + 25 bytes)
  std::vector<std::uint8_t> chunk = {0, 0, 0, 6, 't', 'R', 'N', 'S'};
  // The tRNS data is the three 16-bit key samples, big-endian, which is why the length field is 6.
  for (int c = 0; c < 3; ++c) {
    chunk.push_back(std::uint8_t(key[c] >> 8));
    chunk.push_back(std::uint8_t(key[c]));
  }
  // Bitwise CRC-32 with the reflected polynomial 0xEDB88320 that PNG uses. It runs over the type
  // and data from index 4 onward, leaving out the length.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 4; i < chunk.size(); ++i) {
    crc ^= chunk[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int s = 24; s >= 0; s -= 8)
    chunk.push_back(std::uint8_t(crc >> s));
  // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk, so tRNS comes right after the
  // header.
  file.insert(file.begin() + 33, chunk.begin(), chunk.end());
  return file;
}

/// Whether libpng reads pixel (x, y) as showing the tRNS key.
bool ShowsKey(const TLibpngImage& img, std::uint32_t x, std::uint32_t y) {
  // Grey images compare sample 0 with the grey key; colour images need all three samples to equal
  // the key.
  if (img.colorType == 0) return int(img.Sample(x, y, 0)) == img.trnsGrey;
  return int(img.Sample(x, y, 0)) == img.trnsR && int(img.Sample(x, y, 1)) == img.trnsG &&
         int(img.Sample(x, y, 2)) == img.trnsB;
}

} // namespace

// Editing a 16-bit grey or colour picture with a key colour re-encodes it
// from its 8-bit buffer: every pixel that showed the key still does and
// every other does not (also where the written sample alone would meet the
// key). Straight and interlaced.
TEST(PngResave, AnEditedWidePictureKeepsWhichPixelsShowTheKey) {
  // lowKey has non-zero low bytes; evenKey's low bytes are all 0.
  const std::uint16_t lowKey[3] = {0x1234, 0x5678, 0x9ABC}, evenKey[3] = {0x1200, 0x5600, 0x9A00};
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> File;
  } cases[] = {
      {"tbbn2c16", ReadBytes(PngSuiteDir() + "tbbn2c16.png")},
      {"tbgn2c16", ReadBytes(PngSuiteDir() + "tbgn2c16.png")},
      {"tbwn0g16", ReadBytes(PngSuiteDir() + "tbwn0g16.png")},
      {"colour, a key with low bytes", WideColourWithKey(lowKey)},
      {"colour, a key of high bytes only", WideColourWithKey(evenKey)},
  };
  for (const TCase& c : cases)
    for (int interlacing : {0, 1}) {
      SCOPED_TRACE(std::string(c.Name) + (interlacing ? ", interlaced" : ""));
      const TLibpngImage before = ReadWithLibpng(c.File);
      ASSERT_TRUE(before.ok) << before.error;
      ASSERT_EQ(before.depth, 16);
      TPngPicture png;
      Load(png, c.File);
      // the edit: one pixel that did not show the key gets another colour
      std::uint32_t ex = 0, ey = 0;
      // Scans row by row for the first pixel that does not show the key; ex wraps to 0 at the end
      // of each row.
      while (ey < before.height && ShowsKey(before, ex, ey))
        if (++ex == before.width) ex = 0, ++ey;
      ASSERT_LT(ey, before.height) << "every pixel shows the key";
      // After the edit, Interlacing chooses straight output (0) or Adam7 output (1) for the
      // encode.
      png.WritePixel(int(ex), int(ey), RGB(7, 8, 9));
      png.Interlacing = interlacing;
      const TLibpngImage after = ReadWithLibpng(Save(png));
      ASSERT_TRUE(after.ok) << after.error;
      ASSERT_EQ(after.depth, 16);
      int keyed = 0, wrong = 0;
      for (std::uint32_t y = 0; y < before.height; ++y)
        for (std::uint32_t x = 0; x < before.width; ++x) {
          if (x == ex && y == ey) {
            EXPECT_FALSE(ShowsKey(after, x, y)) << "the edited pixel";
            continue;
          }
          const bool was = ShowsKey(before, x, y);
          keyed += was;
          // wrong counts every mismatch, but only the first three are reported one by one.
          if (ShowsKey(after, x, y) != was && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << (was ? " lost" : " took") << " the key";
        }
      EXPECT_EQ(wrong, 0);
      // keyed > 0 makes sure each case had key pixels to check.
      EXPECT_GT(keyed, 0) << "no pixel showed the key";
    }
}

} // namespace png_resave_test
