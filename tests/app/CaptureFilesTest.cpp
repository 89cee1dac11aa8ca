// The capture's crop and its two image files.
#include "app/CaptureFiles.h"
#include "app/AppFiles.h"
#include "app/WebMercator.h"

#include "platform/graphics/Dib.h"
#include "platform/graphics/Jpeg.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "tests/app/CodedPage.h"
#include "tests/app/GdalOracle.h"
#include "tests/browser/FakeWebHost.h"
#include "tests/support/Oracles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

using namespace apptest;

constexpr int kWidth = 796;
constexpr int kHeight = 613;

TEST(CaptureFiles, CropShowsTheCompositeSourceOfBothStretches) {
  struct TCase {
    int Width, Height;
    TPixelFormat Snapshot; // the browser's picture
  };
  const TCase cases[] = {{kWidth, kHeight, pf24bit}, {kWidth, kHeight, pf32bit},
                         {1600, 1000, pf24bit},      {11, 7, pf24bit},
                         {3, 3, pf32bit}};
  for (const TCase& c : cases) {
    auto snapshot = CodedSnapshot(6, 46, 14, c.Width, c.Height);
    snapshot->SetPixelFormat(c.Snapshot);
    auto capture = CropSnapshot(*snapshot, c.Width, c.Height);
    ShiftStretchInPlace(*capture);
    ASSERT_EQ(capture->Width(), c.Width);
    ASSERT_EQ(capture->Height(), c.Height);
    ASSERT_EQ(capture->PixelFormat(), pf24bit);
    const TPageFrame frame = PageFrame(6, 46, 14, c.Width, c.Height);
    int wrong = 0;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) {
        const TRgb expected = PixelCode(frame.Gx(CaptureSource(x, c.Width)),
                                        frame.Gy(CaptureSource(y, c.Height)));
        const TRgb got = PixelAt(*capture, x, y);
        if (got.R != expected.R || got.G != expected.G || got.B != expected.B) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.Width << " x " << c.Height << " from " << int(c.Snapshot);
  }
}

TEST(CaptureFiles, CropDrawsIntoTheLastCaptureOnlyWhenItFits) {
  auto snapshot = CodedSnapshot(6, 46, 14, 100, 80);
  auto first = CropSnapshot(*snapshot, 100, 80);
  TBitmap* kept = first.get();
  auto second = CropSnapshot(*snapshot, 100, 80, std::move(first));
  EXPECT_EQ(second.get(), kept);
  auto resized = CropSnapshot(*snapshot, 90, 80, std::move(second));
  EXPECT_EQ(resized->Width(), 90);
  // A browser picture smaller than the capture still gives the capture's size.
  auto small = CodedSnapshot(6, 46, 14, 40, 30);
  auto fromSmall = CropSnapshot(*small, 100, 80);
  EXPECT_EQ(fromSmall->Width(), 100);
  EXPECT_EQ(fromSmall->Height(), 80);
}

// A picture whose every byte differs from its neighbours': a wrong source
// pixel anywhere shows.
std::unique_ptr<TBitmap> NoisePicture(int width, int height, TPixelFormat format) {
  auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
  std::uint32_t state = 2463534242u + std::uint32_t(width * 131 + height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < 3 * width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      row[x] = static_cast<std::uint8_t>(state >> 24);
    }
  }
  bitmap->SetPixelFormat(format);
  return bitmap;
}

int RowsThatDiffer(TBitmap& a, TBitmap& b) {
  int differ = 0;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + 3 * a.Width(), b.ScanLine(y))) ++differ;
  return differ;
}

TEST(CaptureFiles, TheShiftedCropInOnePassEqualsTheCropThenTheShift) {
  struct TCase {
    int Width, Height;
    int ExtraWidth, ExtraHeight; // the snapshot beyond the capture (negative: smaller)
    TPixelFormat Snapshot;
  };
  const TCase cases[] = {{kWidth, kHeight, 30, 30, pf24bit},
                         {1600, 1000, 30, 30, pf24bit},
                         {kWidth, kHeight, 0, 0, pf24bit},
                         {11, 7, 1, 0, pf24bit},
                         {11, 7, 0, 2, pf24bit},
                         {3, 3, 0, 0, pf24bit},
                         {2, 2, 5, 5, pf24bit},
                         {1, 1, 0, 0, pf24bit},
                         {1, 5, 3, 0, pf24bit},
                         {kWidth, kHeight, 30, 30, pf32bit},
                         {40, 30, -10, 5, pf24bit},
                         {40, 30, 5, -1, pf24bit}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Width << " x " << c.Height << ", snapshot + " << c.ExtraWidth << " x "
                 << c.ExtraHeight << ", format " << int(c.Snapshot));
    auto snapshot = NoisePicture(c.Width + c.ExtraWidth, c.Height + c.ExtraHeight, c.Snapshot);
    auto expected = CropSnapshot(*snapshot, c.Width, c.Height);
    ShiftStretchInPlace(*expected);
    auto fused = CropSnapshotShifted(*snapshot, c.Width, c.Height);
    ASSERT_EQ(fused->Width(), c.Width);
    ASSERT_EQ(fused->Height(), c.Height);
    ASSERT_EQ(fused->PixelFormat(), pf24bit);
    EXPECT_EQ(RowsThatDiffer(*fused, *expected), 0);
    // Drawn over the last capture of its size, whatever that held: the part
    // a smaller snapshot does not cover is white, as in a new bitmap.
    TBitmap* kept = fused.get();
    auto again = CropSnapshotShifted(
        *NoisePicture(c.Width + c.ExtraWidth + 2, c.Height + c.ExtraHeight + 2, pf24bit), c.Width,
        c.Height, std::move(fused));
    again = CropSnapshotShifted(*snapshot, c.Width, c.Height, std::move(again));
    EXPECT_EQ(again.get(), kept);
    EXPECT_EQ(RowsThatDiffer(*again, *expected), 0);
  }
}

// The browser's page drawn straight into the capture gives the bytes of the
// crop of its snapshot on every path: a page picture that covers the
// capture (one pass), a smaller or 32-bit one (the crop's way, white where
// it does not reach, also over the last capture), a picture of another size
// than the browser's own (a view that grabs at another size), the first
// capture and a change of size (a new bitmap, bottom-up), and no picture
// (nothing drawn, the last capture kept as it was).
TEST(CaptureFiles, PageDrawnIntoTheCaptureEqualsTheCropOfItsSnapshot) {
  struct TCase {
    int Width, Height;               // the capture
    int PageWidth, PageHeight;       // the browser's picture
    int BrowserWidth, BrowserHeight; // the browser's own size
    TPixelFormat Format;
  };
  const TCase cases[] = {
      {1, 1, 1, 1, 1, 1, pf24bit},
      {3, 3, 3, 3, 3, 3, pf24bit},
      {3, 3, 33, 33, 33, 33, pf24bit},
      {11, 7, 12, 7, 12, 7, pf24bit},
      {kWidth, kHeight, kWidth + 30, kHeight + 30, kWidth + 30, kHeight + 30, pf24bit},
      {1600, 1000, 1630, 1030, 1630, 1030, pf24bit},
      {1599, 999, 1599, 999, 1599, 999, pf24bit},
      {40, 30, 30, 35, 30, 35, pf24bit},
      {40, 30, 45, 29, 45, 29, pf24bit},
      {kWidth, kHeight, kWidth + 30, kHeight + 30, kWidth + 30, kHeight + 30, pf32bit},
      {kWidth, kHeight, kWidth + 30, kHeight + 30, 900, 700, pf24bit},
      {kWidth, kHeight, kWidth + 30, kHeight + 30, 700, 500, pf24bit}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Width << " x " << c.Height << " from " << c.PageWidth << " x " << c.PageHeight
                 << " of a browser of " << c.BrowserWidth << " x " << c.BrowserHeight << ", format "
                 << int(c.Format));
    FakeWebHost web(3, 1);
    web.SetBounds(0, 0, c.BrowserWidth, c.BrowserHeight);
    web.cannedSnapshot = NoisePicture(c.PageWidth, c.PageHeight, c.Format);
    std::unique_ptr<TBitmap> capture;
    EXPECT_FALSE(DrawCaptureFromPage(web, c.Width, c.Height, capture)); // no page yet
    EXPECT_EQ(capture, nullptr);
    web.Complete();
    auto expected = CropSnapshotShifted(*web.Snapshot(), c.Width, c.Height);

    ASSERT_TRUE(DrawCaptureFromPage(web, c.Width, c.Height, capture));
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(capture->Width(), c.Width);
    ASSERT_EQ(capture->Height(), c.Height);
    ASSERT_EQ(capture->PixelFormat(), pf24bit);
    EXPECT_TRUE(capture->Dib()->BottomUp());
    EXPECT_EQ(RowsThatDiffer(*capture, *expected), 0);

    // Over the last capture, whatever that held.
    TBitmap* kept = capture.get();
    auto page = std::move(web.cannedSnapshot);
    web.cannedSnapshot = NoisePicture(c.PageWidth + 2, c.PageHeight + 2, pf24bit);
    ASSERT_TRUE(DrawCaptureFromPage(web, c.Width, c.Height, capture));
    web.cannedSnapshot = std::move(page);
    ASSERT_TRUE(DrawCaptureFromPage(web, c.Width, c.Height, capture));
    EXPECT_EQ(capture.get(), kept);
    EXPECT_EQ(RowsThatDiffer(*capture, *expected), 0);

    // No picture: the last capture stays, also when the size has changed.
    page = std::move(web.cannedSnapshot);
    EXPECT_FALSE(DrawCaptureFromPage(web, c.Width, c.Height, capture));
    EXPECT_FALSE(DrawCaptureFromPage(web, c.Width + 1, c.Height, capture));
    EXPECT_EQ(capture.get(), kept);
    EXPECT_EQ(capture->Width(), c.Width);
    EXPECT_EQ(RowsThatDiffer(*capture, *expected), 0);

    // A new size: a new bitmap.
    web.cannedSnapshot = std::move(page);
    auto resized = CropSnapshotShifted(*web.Snapshot(), c.Width + 1, c.Height);
    ASSERT_TRUE(DrawCaptureFromPage(web, c.Width + 1, c.Height, capture));
    EXPECT_EQ(capture->Width(), c.Width + 1);
    EXPECT_TRUE(capture->Dib()->BottomUp());
    EXPECT_EQ(RowsThatDiffer(*capture, *resized), 0);
  }
}

// A smooth picture, like a map's areas, for the JPEG's quality.
std::unique_ptr<TBitmap> Gradient(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x * 255 / width);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
      row[3 * x + 2] = static_cast<std::uint8_t>((x + y) * 127 / (width + height) + 64);
    }
  }
  return bitmap;
}

// The JPEG's frame type and its first luminance quantiser.
struct TJpegMarkers {
  bool Baseline = false;
  int FirstQuantiser = -1;
};

TJpegMarkers ReadMarkers(const std::string& bytes) {
  TJpegMarkers m;
  for (std::size_t i = 2; i + 4 < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) != 0xFF) break;
    const unsigned marker = static_cast<unsigned char>(bytes[i + 1]);
    const std::size_t length =
        static_cast<unsigned char>(bytes[i + 2]) * 256u + static_cast<unsigned char>(bytes[i + 3]);
    if (marker == 0xC0) m.Baseline = true;
    if (marker == 0xDB && m.FirstQuantiser < 0)
      m.FirstQuantiser = static_cast<unsigned char>(bytes[i + 5]);
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return m;
}

TEST(CaptureFiles, WritesA24BitBitmapAndAQuality90Jpeg) {
  sktest::TTempDir dir("app-capture");
  auto capture = Gradient(kWidth, kHeight);
  const std::string folder = dir.Path() + "/";
  WriteCaptureImages(*capture, folder);

  // 54-byte header and rows of 796 * 3 = 2388 bytes (already a multiple of 4).
  EXPECT_EQ(std::filesystem::file_size(folder + "image1.bmp"), 1463898u);
  TBitmap bmp;
  bmp.LoadFromFile(folder + "image1.bmp");
  EXPECT_EQ(bmp.PixelFormat(), pf24bit);
  const TJpegMarkers markers = ReadMarkers(sktest::TTempDir::Read(folder + "image1.jpg"));
  EXPECT_TRUE(markers.Baseline);
  EXPECT_EQ(markers.FirstQuantiser, 3); // 16 scaled to quality 90
  TJPEGImage jpeg;
  jpeg.LoadFromFile(folder + "image1.jpg");
  ASSERT_EQ(jpeg.Width(), kWidth);
  ASSERT_EQ(jpeg.Height(), kHeight);
  TBitmap decoded;
  decoded.Assign(&jpeg.Bitmap());
  double squares = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const TRgb a = PixelAt(bmp, x, y), b = PixelAt(decoded, x, y);
      const TRgb c = PixelAt(*capture, x, y);
      ASSERT_EQ(a.R, c.R);
      ASSERT_EQ(a.G, c.G);
      ASSERT_EQ(a.B, c.B);
      squares += (a.R - b.R) * (a.R - b.R) + (a.G - b.G) * (a.G - b.G) + (a.B - b.B) * (a.B - b.B);
    }
  const double mse = squares / (3.0 * kWidth * kHeight);
  EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)), 30.0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            2);
}
TEST(CaptureFiles, WorldFilePlacesThePictureForGdal) {
  sktest::TTempDir dir("app-gdal");
  auto capture = Gradient(kWidth, kHeight);
  WriteCaptureImages(*capture, dir.Path() + "/");
  dir.Write("image1.jgw", "1\r\n0\r\n0\r\n-1\r\n0\r\n0\r\n");
  const TGlobalPixel topLeft = RewriteWorldFile(dir / "image1.jgw", 6, 46, 14, kWidth, kHeight);
  const std::string origin = GdalOrigin(dir / "image1.jpg");
  if (origin.empty()) SK_ORACLE_MISSING(sktest::MissingOracle("gdalinfo", "gdal-bin"));
  const std::size_t comma = origin.find(',');
  ASSERT_NE(comma, std::string::npos) << origin;
  // The world file names the top-left pixel's centre; its corner lies half a
  // pixel west and north.
  EXPECT_NEAR(StrToFloat(origin.substr(0, comma)), static_cast<double>(topLeft.X) - 0.5, 1e-6);
  EXPECT_NEAR(StrToFloat(origin.substr(comma + 1)), static_cast<double>(topLeft.Y) + 0.5, 1e-6);
}

} // namespace

// The capture's files are rewritten at every tick through one kept
// temporary: each rewrite shows the new contents whole (cut to their
// length) and keeps the previous ones in the temporary; a reader holding
// the file keeps reading what it opened; a second name of the temporary, a
// link in its place and a folder at the file's name are never written
// through or moved; a failed write leaves the file and no temporary.
TEST(CaptureFiles, RewritesGoThroughOneKeptTemporaryAndNoOneElsesFile) {
  namespace fs = std::filesystem;
  using sktest::TTempDir;
  TTempDir dir("app-recycle");
  const std::string file = dir / "image1.jgw", kept = file + ".new";
  SaveTextRecycling(file, std::string(300, 'a'));
  EXPECT_FALSE(fs::exists(kept));
  SaveTextRecycling(file, "bb");
  EXPECT_EQ(TTempDir::Read(file), "bb");
  EXPECT_EQ(TTempDir::Read(kept), std::string(300, 'a'));
  SaveTextRecycling(file, "ccc");
  EXPECT_EQ(TTempDir::Read(file), "ccc");
  EXPECT_EQ(TTempDir::Read(kept), "bb");
  {
    TFileStream reader(file, fmOpenRead | fmShareDenyNone);
    SaveTextRecycling(file, "dddd");
    SaveTextRecycling(file, "eeeee"); // the temporary is the reader's file now
    char held[4] = {};
    reader.ReadBuffer(held, 3);
    EXPECT_STREQ(held, "ccc");
    EXPECT_EQ(TTempDir::Read(file), "eeeee");
  }
  fs::create_hard_link(kept, dir / "other");
  SaveTextRecycling(file, "ffffff");
  EXPECT_EQ(TTempDir::Read(dir / "other"), "dddd");
  EXPECT_EQ(TTempDir::Read(file), "ffffff");
  fs::remove(kept);
  dir.Write("secret", "secret bytes");
  fs::create_symlink("secret", kept);
  SaveTextRecycling(file, "g");
  EXPECT_EQ(TTempDir::Read(dir / "secret"), "secret bytes");
  EXPECT_EQ(TTempDir::Read(file), "g");
  EXPECT_THROW(SaveFileRecycling(file,
                                 [](TStream& s) {
                                   s.WriteBuffer("partial", 7);
                                   throw EWriteError("Stream write error");
                                 }),
               EWriteError);
  EXPECT_EQ(TTempDir::Read(file), "g");
  EXPECT_FALSE(fs::exists(fs::symlink_status(kept)));
  const std::string folder = dir / "image1.bmp";
  fs::create_directory(folder);
  EXPECT_THROW(SaveTextRecycling(folder, "x"), Exception);
  EXPECT_TRUE(fs::is_directory(folder));
}
