// The stand-in browser for the application's tests behaves like the real one
// where the application relies on it.
#include "tests/browser/FakeWebHost.h"

#include "platform/forms/Forms.h"
#include "platform/graphics/PixelPacking.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

TEST(FakeWebHost, CompletesAfterItsDelayAndRecordsScripts) {
  TManualTimerClock clock;
  FakeWebHost fake(3, 500);
  int completions = 0;
  fake.OnDownloadComplete = [&] { ++completions; };
  fake.ExecScript("ignored();"); // no document yet
  EXPECT_EQ(fake.Snapshot(), nullptr);
  fake.Navigate("/app/mapg.htm");
  clock.Advance(499);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(fake.HasDocument());
  clock.Advance(1);
  EXPECT_EQ(completions, 3);
  EXPECT_TRUE(fake.HasDocument());
  clock.Advance(5000);
  EXPECT_EQ(completions, 3); // once per navigation
  fake.ExecScript("map.setCenter(new OpenLayers.LonLat(14, 46), 6 );");
  EXPECT_EQ(fake.scripts,
            std::vector<std::string>{"map.setCenter(new OpenLayers.LonLat(14, 46), 6 );"});
  EXPECT_EQ(fake.navigations, std::vector<std::string>{"/app/mapg.htm"});

  // The canned snapshot comes as a copy of the host's size.
  EXPECT_EQ(fake.Snapshot(), nullptr);
  fake.cannedSnapshot = std::make_unique<TBitmap>(826, 643, pf24bit);
  fake.SetBounds(0, 0, 826, 643);
  auto shot = fake.Snapshot();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->Width(), 826);
  EXPECT_EQ(shot->Height(), 643);
  EXPECT_NE(shot.get(), fake.cannedSnapshot.get());
}

TEST(FakeWebHost, WithoutCompletionsNothingEverArrives) {
  TManualTimerClock clock;
  FakeWebHost fake(0, 100);
  int completions = 0;
  fake.OnDownloadComplete = [&] { ++completions; };
  fake.Navigate("/app/mapg.htm");
  clock.Advance(20000);
  EXPECT_EQ(completions, 0);
}

// A host without a sampling of its own samples its Snapshot's bitmap through
// the tables made for that bitmap's size, and draws nothing when it has no
// page, when the tables are none or when the bitmap is not 24-bit.
TEST(FakeWebHost, SampledSnapshotSamplesTheSnapshotsBitmap) {
  TManualTimerClock clock;
  FakeWebHost fake(3, 1);
  fake.SetBounds(0, 0, 826, 643); // the picture's own size counts, not the host's
  auto canned = std::make_unique<TBitmap>(7, 5, pf24bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 21; ++x)
      canned->ScanLine(y)[x] = std::uint8_t(10 * y + x);
  fake.cannedSnapshot = std::move(canned);
  TBitmap target(4, 3, pf24bit);
  const std::vector<std::uint8_t> blank(12, 0x5A);
  for (int y = 0; y < 3; ++y)
    std::fill(target.ScanLine(y), target.ScanLine(y) + 12, 0x5A);
  auto rowOf = [&](int y) {
    return std::vector<std::uint8_t>(target.ScanLine(y), target.ScanLine(y) + 12);
  };
  std::vector<std::pair<int, int>> asked;
  auto tables = [&](int width, int height) {
    asked.emplace_back(width, height);
    return std::optional<TPixelTables>({{0, 6, 6, 7}, {4, 0, 9}});
  };

  EXPECT_EQ(fake.SnapshotSampled(target, tables), TSampledSnapshot::None); // no page yet
  EXPECT_TRUE(asked.empty());
  fake.Complete();
  EXPECT_EQ(fake.SnapshotSampled(target, [](int, int) { return std::optional<TPixelTables>(); }),
            TSampledSnapshot::Declined);
  EXPECT_EQ(rowOf(0), blank);

  ASSERT_EQ(fake.SnapshotSampled(target, tables), TSampledSnapshot::Drawn);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{7, 5}}));
  // Column 7 and row 9 lie outside the 7 x 5 picture: white.
  EXPECT_EQ(rowOf(0),
            (std::vector<std::uint8_t>{40, 41, 42, 58, 59, 60, 58, 59, 60, 255, 255, 255}));
  EXPECT_EQ(rowOf(1), (std::vector<std::uint8_t>{0, 1, 2, 18, 19, 20, 18, 19, 20, 255, 255, 255}));
  EXPECT_EQ(rowOf(2), std::vector<std::uint8_t>(12, 255));

  // Rows past the target's height go into the rows below, from the same
  // picture; without them such tables are refused.
  auto longer = [](int, int) { return std::optional<TPixelTables>({{0, 6, 6, 7}, {4, 0, 9, 0, 4}}); };
  std::vector<std::uint8_t> below;
  ASSERT_EQ(fake.SnapshotSampled(target, longer, &below), TSampledSnapshot::Drawn);
  EXPECT_EQ(rowOf(0),
            (std::vector<std::uint8_t>{40, 41, 42, 58, 59, 60, 58, 59, 60, 255, 255, 255}));
  EXPECT_EQ(below, (std::vector<std::uint8_t>{0, 1, 2, 18, 19, 20, 18, 19, 20, 255, 255, 255,
                                              40, 41, 42, 58, 59, 60, 58, 59, 60, 255, 255, 255}));
  EXPECT_THROW(fake.SnapshotSampled(target, longer), Exception);
  // A bitmap of another size than the tables' is refused.
  TBitmap wrong(5, 3, pf24bit);
  EXPECT_THROW(fake.SnapshotSampled(wrong, tables), Exception);
  EXPECT_THROW(fake.SnapshotSampled(wrong, tables, &below), Exception);
  // A picture that is not 24-bit is to be taken whole.
  fake.cannedSnapshot->SetPixelFormat(pf32bit);
  asked.clear();
  EXPECT_EQ(fake.SnapshotSampled(target, tables), TSampledSnapshot::Declined);
  EXPECT_TRUE(asked.empty());
}
