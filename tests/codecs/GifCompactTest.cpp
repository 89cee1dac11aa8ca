// Making pictures smaller never changes what they show; turning bitmaps and
// other pictures into frames.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/GifPicture.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"
#include "tests/codecs/GifAnimation.h"

namespace gif_compact_test {

using gif_anim::FrameSpec;

// Eight colours, so indices 0 to 7 are valid; Pattern below is only ever asked for up to 6
// colours, which leaves 6 and 7 free for pixels that must differ from any pattern pixel.
const std::vector<TGIFColor> kPalette = {{0, 0, 0},     {200, 30, 30},  {30, 200, 30},  {30, 30, 200},
                                         {220, 220, 0}, {0, 220, 220},  {240, 240, 240}, {100, 100, 100}};

// Each index is (i * 7 + seed * 3 + row) % colours, where the row term shifts each line. For
// example, w = 12, seed 0, 6 colours, pixel 13 (row 1) gives (91 + 0 + 1) % 6 = 2.
std::vector<std::uint8_t> Pattern(int w, int h, int seed, int colours) {
  std::vector<std::uint8_t> p(std::size_t(w) * std::size_t(h));
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::uint8_t((i * 7 + std::size_t(seed) * 3 + i / std::size_t(w)) % std::size_t(colours));
  return p;
}

// The name goes into the trace. make builds a fresh picture on each call, because Compact changes
// a picture in place and every option set needs an untouched one.
struct Animation {
  std::string name;
  std::function<std::unique_ptr<TGifPicture>()> make;
};

// WriteBuffer leaves the position at the end, so the stream is rewound first; LoadFromStream reads
// from the stream's current position.
std::unique_ptr<TGifPicture> FromBytes(const std::vector<std::uint8_t>& bytes) {
  auto gif = std::make_unique<TGifPicture>();
  TMemoryStream in;
  in.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
  in.SetPosition(0);
  gif->LoadFromStream(in);
  return gif;
}

std::vector<Animation> Animations() {
  std::vector<Animation> list;
  // Each lambda captures the file name and rereads the sample on every call, so every picture
  // comes from the same bytes.
  for (const char* sample : {"good-disposals.gif", "good-blocks.gif", "good-local-tables.gif", "good-photo.gif"})
    list.push_back({sample, [sample] { return FromBytes(gif_oracle::ReadFile(gif_oracle::Sample(sample))); }});
  // frames that repeat much of the one before
  list.push_back({"repeats", [] {
                    std::vector<FrameSpec> frames;
                    std::vector<std::uint8_t> base = Pattern(12, 10, 0, 6);
                    // The sixth frame repeats the fifth exactly, and frames 2 to 5 change only 8
                    // of the 120 pixels.
                    frames.push_back(FrameSpec{0, 0, 12, 10, base, 0, 1, 5});
                    for (int k = 1; k < 5; ++k) {
                      std::vector<std::uint8_t> next = base;
                      // (k * 13 + i * 5) % 120 stays inside the 12 x 10 frame. For k = 1 it hits
                      // pixels 13, 18, ... 48. The value 6 + k % 2 (7 or 6) is outside the
                      // pattern's 0 to 5, so each hit pixel really changes.
                      for (int i = 0; i < 8; ++i) next[std::size_t((k * 13 + i * 5) % 120)] = std::uint8_t(6 + k % 2);
                      // The fourth frame has disposal 3 (restore to previous), and the third frame
                      // declares index 7 transparent; -1 gives the other frames none.
                      frames.push_back(FrameSpec{0, 0, 12, 10, next, 0, k == 3 ? 3 : 1, 5, k == 2 ? 7 : -1});
                      // After a restore-to-previous frame the screen goes back to the frame before
                      // it, so the fifth frame builds on the third frame's pixels, not the
                      // fourth's.
                      if (k != 3) base = next;
                    }
                    // Equal to the frame before it, so merging can turn it wholly transparent.
                    frames.push_back(FrameSpec{0, 0, 12, 10, base, 0, 1, 5});
                    return gif_anim::MakeAnimation(12, 10, kPalette, frames, 0);
                  }});
  // fault: another frame's transparent index reused by a frame that draws it
  list.push_back({"foreign transparent index", [] {
                    // The upper 24 pixels take index 1 and the lower 24 take index 5. The second
                    // frame therefore draws index 5 opaquely, while the third frame declares 5
                    // transparent.
                    std::vector<std::uint8_t> b(8 * 6, 1);
                    for (std::size_t i = 24; i < b.size(); ++i) b[i] = 5;
                    return gif_anim::MakeAnimation(8, 6, kPalette,
                                                   {FrameSpec{0, 0, 8, 6, {}, 1, 1, 2},
                                                    FrameSpec{0, 0, 8, 6, b, 0, 1, 2},
                                                    FrameSpec{2, 2, 3, 3, {5, 2, 5, 2, 5, 2, 5, 2, 5}, 0, 1, 2, 5}});
                  }});
  // fault: a frame cleared to the background, then a smaller opaque one
  list.push_back({"clear under a smaller frame", [] {
                    return gif_anim::MakeAnimation(8, 6, kPalette,
                                                   {FrameSpec{0, 0, 8, 6, {}, 1, 2, 2},
                                                    FrameSpec{2, 2, 3, 3, {}, 4, 1, 2},
                                                    FrameSpec{0, 0, 4, 4, {}, 3, 2, 2},
                                                    FrameSpec{0, 0, 6, 6, {}, 2, 3, 2},
                                                    FrameSpec{4, 2, 4, 4, {}, 6, 0, 2}});
                  }});
  // a transparent frame that shows nothing but clears its area afterwards
  list.push_back({"empty frame that clears", [] {
                    // The second frame's transparent index is 0; its disposal 2 clears the area it
                    // covers once its delay ends.
                    return gif_anim::MakeAnimation(8, 6, kPalette,
                                                   {FrameSpec{0, 0, 8, 6, {}, 1, 1, 2},
                                                    FrameSpec{1, 1, 5, 4, {}, 0, 2, 2, 0},
                                                    FrameSpec{6, 0, 2, 2, {}, 4, 1, 2}});
                  }});
  return list;
}

// For each animation the expected screens are computed once from the uncompacted saved bytes. Each
// option is then tried alone and finally all together, each time on a fresh picture.
TEST(GifCompact, NeverChangesWhatIsShown) {
  // The options are bits of one mask, so GifCompactAll and single options pass through the same
  // parameter.
  const std::uint8_t optionSets[] = {GifCompactOption(coCrop), GifCompactOption(coMerge),
                                     GifCompactOption(coCleanup), GifCompactOption(coColorTables),
                                     GifCompactOption(coReduceColors), GifCompactAll};
  for (const Animation& a : Animations()) {
    auto original = a.make();
    const std::vector<std::uint8_t> before = gif_anim::SavedBytes(*original);
    const auto expected = gif_anim::Distinct(gif_anim::Coalesce(gif_oracle::Slurp(before)));
    for (std::uint8_t options : optionSets) {
      SCOPED_TRACE(testing::Message() << a.name << " options " << int(options));
      auto gif = a.make();
      gif->Compact(options);
      const std::vector<std::uint8_t> after = gif_anim::SavedBytes(*gif);
      const auto file = gif_oracle::Slurp(after);
      // A file the reference reader rejects ends the test here, since the screen comparison would
      // mean nothing.
      ASSERT_TRUE(file.ok);
      EXPECT_EQ(gif_anim::Distinct(gif_anim::Coalesce(file)), expected);
      // Equal size is allowed; growth is not.
      EXPECT_LE(after.size(), before.size());
    }
  }
}

TEST(GifCompact, EdgeCases) {
  // two equal frames: the second becomes transparent, then is cropped away
  // and its delay goes to the first, which is transparent
  auto twins = [] {
    return gif_anim::MakeAnimation(6, 4, kPalette,
                                   {FrameSpec{0, 0, 6, 4, Pattern(6, 4, 1, 5), 0, 1, 20, 7},
                                    FrameSpec{0, 0, 6, 4, Pattern(6, 4, 1, 5), 0, 1, 30}});
  };
  auto merged = twins();
  // Merge alone keeps the frame count but replaces every pixel of the repeated frame with its
  // transparent index.
  merged->Compact(GifCompactOption(coMerge));
  ASSERT_EQ(merged->Frames().Count(), 2);
  ASSERT_TRUE(merged->Frame(1)->Transparent());
  const int t = merged->Frame(1)->ControlExt()->TransparentColorIndex();
  for (std::uint8_t v : merged->Frame(1)->Data()) EXPECT_EQ(v, t);
  auto cropped = twins();
  // With crop added, the empty second frame is dropped and its 30 is added to the first frame's
  // 20, giving 50.
  cropped->Compact(GifCompactOption(coMerge) | GifCompactOption(coCrop));
  ASSERT_EQ(cropped->Frames().Count(), 1);
  EXPECT_EQ(cropped->Frame(0)->ControlExt()->Delay(), 50);

  // a frame after a restore-to-previous frame is merged against the one before
  auto skip = gif_anim::MakeAnimation(4, 4, kPalette,
                                      {FrameSpec{0, 0, 4, 4, {}, 2, 1, 1},
                                       FrameSpec{0, 0, 4, 4, {}, 3, 3, 1},
                                       FrameSpec{0, 0, 4, 4, {}, 2, 1, 1}});
  // The third frame is specified like the first. The second frame's disposal 3 brings the first
  // frame's screen back, so the third frame changes nothing and turns transparent, while the
  // second stays opaque.
  skip->Compact(GifCompactOption(coMerge));
  EXPECT_TRUE(skip->Frame(2)->Transparent());
  EXPECT_FALSE(skip->Frame(1)->Transparent());

  // cleanup: comments go, the looping block stays on the first frame of an
  // animation; a one-frame picture loses it and its plain control block
  std::vector<FrameSpec> commented = {FrameSpec{0, 0, 4, 4, {}, 1, 1, 1}, FrameSpec{0, 0, 4, 4, {}, 2, 1, 1}};
  commented[0].comment = "made by hand";
  commented[1].comment = "and again";
  auto animation = gif_anim::MakeAnimation(4, 4, kPalette, commented, 2);
  animation->Compact(GifCompactOption(coCleanup));
  ASSERT_EQ(animation->Frames().Count(), 2);
  for (int i = 0; i < 2; ++i)
    for (int e = 0; e < animation->Frame(i)->ExtensionItems().Count(); ++e)
      EXPECT_EQ(dynamic_cast<TGIFCommentExtension*>(animation->Frame(i)->ExtensionItems().Extension(e)), nullptr);
  // The looping extension must also be the first item of the first frame.
  EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(animation->Frame(0)->ExtensionItems().Extension(0)), nullptr);
  auto single = gif_anim::MakeAnimation(4, 4, kPalette, {FrameSpec{0, 0, 4, 4, {}, 1, 2, 9}}, 0);
  single->Compact(GifCompactOption(coCleanup));
  // Every extension goes, even though the frame sets delay 9 and disposal 2.
  EXPECT_EQ(single->Frame(0)->ExtensionItems().Count(), 0);
  auto keeps = gif_anim::MakeAnimation(4, 4, kPalette, {FrameSpec{0, 0, 4, 4, Pattern(4, 4, 0, 3), 0, 0, 9, 2}}, 0);
  keeps->Compact(GifCompactOption(coCleanup));
  // Transparent index 2 lies inside the pattern's 0 to 2, so the control block carries real
  // information and survives as the only extension.
  ASSERT_EQ(keeps->Frame(0)->ExtensionItems().Count(), 1);
  EXPECT_NE(keeps->Frame(0)->ControlExt(), nullptr);

  // colour reduction by a given palette is refused, unless cleaning up
  auto reduce = gif_anim::MakeAnimation(4, 4, kPalette, {FrameSpec{0, 0, 4, 4, {}, 1}});
  // Reduction to a given palette with coReduceColors alone throws GIFException; adding coCleanup
  // makes the same call succeed.
  EXPECT_THROW(reduce->Compact(GifCompactOption(coReduceColors), rdPalette), GIFException);
  EXPECT_NO_THROW(reduce->Compact(GifCompactOption(coReduceColors) | GifCompactOption(coCleanup), rdPalette));

  // an empty picture: nothing, not even progress
  TGifPicture empty;
  int progress = 0;
  // The handler counts every progress call, whatever its stage, so any progress report from an
  // empty picture would fail the test.
  empty.OnProgress = [&](TGraphic*, TProgressStage, int, bool, const TRect&, const std::string&) { ++progress; };
  empty.Compact(GifCompactAll);
  EXPECT_EQ(progress, 0);
}

// What a player shows and for how long: each screen with its delay, 0-delay
// screens left out (never seen), repeats in a row joined.
std::vector<std::pair<gif_anim::Screen, int>> Timeline(const gif_oracle::File& file) {
  // Screens and file.frames are indexed together, one screen per frame. For example, delays 10, 0
  // and 5 over screens A, B, A give just (A, 15): B is never seen and the two A's join.
  const std::vector<gif_anim::Screen> screens = gif_anim::Coalesce(file);
  std::vector<std::pair<gif_anim::Screen, int>> out;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const int delay = file.frames[i].delay;
    if (delay == 0) continue;
    if (!out.empty() && out.back().first == screens[i]) {
      out.back().second += delay;
      continue;
    }
    out.emplace_back(screens[i], delay);
  }
  return out;
}

// Cropping keeps what a frame that shows nothing carries: the only frame of
// a picture, the looping block of a first frame, a pause that the frame
// before cannot take over.
TEST(GifCompact, CropKeepsWhatAnEmptyFrameCarries) {
  // Sixteen zeros drawn with transparent index 0 make a 4 x 4 frame that shows nothing.
  const std::vector<std::uint8_t> clear16(16, 0);
  struct Row {
    const char* name;
    std::function<std::unique_ptr<TGifPicture>()> make;
    // The expected count differs per row. A pause survives cropping when the frame before clears
    // itself (disposal 2) or has no control block to take the delay over.
    int frames; // after compaction
  } rows[] = {
      {"a transparent spacer",
       [&] { return gif_anim::MakeAnimation(4, 4, kPalette, {FrameSpec{0, 0, 4, 4, clear16, 0, 1, 0, 0}}); }, 1},
      {"a looping animation starting with an empty frame",
       [&] {
         return gif_anim::MakeAnimation(4, 4, kPalette,
                                        {FrameSpec{0, 0, 4, 4, clear16, 0, 1, 0, 0},
                                         FrameSpec{0, 0, 4, 4, Pattern(4, 4, 1, 5), 0, 1, 10},
                                         FrameSpec{0, 0, 4, 4, Pattern(4, 4, 2, 5), 0, 1, 10}},
                                        0);
       },
       2},
      {"an empty first frame that waits",
       [&] {
         return gif_anim::MakeAnimation(4, 4, kPalette,
                                        {FrameSpec{0, 0, 4, 4, clear16, 0, 1, 40, 0},
                                         FrameSpec{0, 0, 4, 4, Pattern(4, 4, 1, 5), 0, 1, 10}},
                                        3);
       },
       2},
      {"a pause after an opaque frame",
       [&] {
         return gif_anim::MakeAnimation(4, 4, kPalette,
                                        {FrameSpec{0, 0, 4, 4, Pattern(4, 4, 1, 5), 0, 1, 10},
                                         FrameSpec{0, 0, 4, 4, clear16, 0, 1, 50, 0},
                                         FrameSpec{0, 0, 4, 4, Pattern(4, 4, 2, 5), 0, 1, 10}},
                                        0);
       },
       2},
      {"a pause after a frame that clears itself",
       [&] {
         return gif_anim::MakeAnimation(4, 4, kPalette,
                                        {FrameSpec{0, 0, 4, 4, Pattern(4, 4, 1, 5), 0, 2, 10},
                                         FrameSpec{0, 0, 4, 4, clear16, 0, 1, 50, 0},
                                         FrameSpec{0, 0, 4, 4, Pattern(4, 4, 2, 5), 0, 1, 10}});
       },
       3},
      {"a pause after a frame without a control block",
       [&] {
         std::vector<FrameSpec> frames = {FrameSpec{0, 0, 4, 4, Pattern(4, 4, 1, 5), 0, 1, 0},
                                          FrameSpec{0, 0, 4, 4, clear16, 0, 1, 50, 0}};
         frames[0].control = false;
         return gif_anim::MakeAnimation(4, 4, kPalette, frames);
       },
       2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto original = r.make();
    const gif_oracle::File before = gif_oracle::Slurp(gif_anim::SavedBytes(*original));
    ASSERT_TRUE(before.ok);
    auto gif = r.make();
    // The same full compaction is used for every row, with reduction rdNone and dkNearest, so only
    // cropping and merging decide the frame count.
    gif->Compact(GifCompactAll, rdNone, 8, dkNearest);
    EXPECT_EQ(gif->Frames().Count(), r.frames);
    const gif_oracle::File after = gif_oracle::Slurp(gif_anim::SavedBytes(*gif));
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.loops, before.loops);
    // The timelines compare what is shown and for how long, so moving a delay from a cropped frame
    // onto the one before still passes.
    EXPECT_TRUE(Timeline(after) == Timeline(before));
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
  }
  // stored in a form stream, the spacer compacts and still writes
  GIFCompactOnStream = true;
  // The guard resets the global switch even when an assertion ends the test early.
  auto restore = ScopeExit([] { GIFCompactOnStream = false; });
  auto spacer = rows[0].make();
  TMemoryStream out;
  EXPECT_NO_THROW(spacer->WriteData(out));
  EXPECT_EQ(spacer->Frames().Count(), 1);
  // WriteData writes a 4-byte length before the data, so more than 4 bytes means some GIF data was
  // written.
  EXPECT_GT(out.Size(), 4);
}

// A picture stored in a form stream is written as it is, or compacted
// first with every option when GIFCompactOnStream is set; the switch is off
// by default.
TEST(GifCompact, CompactOnStream) {
  // The switch is global, so this test checks that it starts off.
  EXPECT_FALSE(GIFCompactOnStream);
  auto make = [] {
    return FromBytes(gif_oracle::ReadFile(gif_oracle::Sample("good-disposals.gif")));
  };
  auto block = [](TGifPicture& gif) {
    TMemoryStream out;
    gif.WriteData(out);
    // The block is a 32-bit length in host byte order followed by the GIF bytes. memcpy reads the
    // length without an unaligned access, and the length must cover the rest of the stream
    // exactly.
    const auto* p = static_cast<const std::uint8_t*>(out.Memory());
    std::int32_t size = 0;
    std::memcpy(&size, p, 4);
    EXPECT_EQ(std::int64_t(size) + 4, out.Size());
    return std::vector<std::uint8_t>(p + 4, p + out.Size());
  };
  auto plain = make();
  const std::vector<std::uint8_t> saved = gif_anim::SavedBytes(*plain);
  EXPECT_EQ(block(*plain), saved);
  auto compacted = make();
  compacted->Compact(GifCompactAll, rdNone, 8, dkNearest);
  const std::vector<std::uint8_t> small = gif_anim::SavedBytes(*compacted);
  // Without this the sample would compact to its own bytes, and the final check could not tell a
  // compacted write from a plain one.
  ASSERT_NE(small, saved);
  GIFCompactOnStream = true;
  auto restore = ScopeExit([] { GIFCompactOnStream = false; });
  auto stored = make();
  EXPECT_EQ(block(*stored), small);
}

TEST(GifImport, BitmapsBecomeFrames) {
  // an 8-bit bitmap keeps its indices and its palette
  TBitmap paletted(5, 3, pf8bit);
  std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
  // RGBQUAD holds blue, green, red, so entry i is the colour RGB(i / 2, 255 - i, i). Pixel (2, 1)
  // = 81, for example, must map to RGB(40, 174, 81).
  for (int i = 0; i < 256; ++i) table[std::size_t(i)] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  paletted.SetPaletteEntries(table);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) paletted.ScanLine(y)[x] = std::uint8_t(x * 40 + y);
  TGifPicture gif;
  gif.AppendFrame(&paletted);
  TGIFSubImage& f = *gif.Frame(0);
  ASSERT_EQ(f.Width(), 5);
  ASSERT_EQ(f.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const int v = f.Pixels(x, y);
      EXPECT_EQ(v, x * 40 + y);
      EXPECT_EQ(f.LocalColors().Colors(v), RGB(BYTE(v / 2), BYTE(255 - v), BYTE(v)));
    }
  // a 24-bit bitmap of 3 colours without reduction: exactly those colours,
  // in the order first seen
  TBitmap rgb(4, 2, pf24bit);
  const COLORREF colours[8] = {RGB(9, 8, 7), RGB(9, 8, 7), RGB(200, 0, 1), RGB(9, 8, 7),
                               RGB(0, 77, 0), RGB(200, 0, 1), RGB(0, 77, 0), RGB(9, 8, 7)};
  for (int i = 0; i < 8; ++i) {
    // Four 3-byte pixels per scan line, stored blue, green, red.
    std::uint8_t* p = rgb.ScanLine(i / 4) + (i % 4) * 3;
    p[0] = GetBValue(colours[i]);
    p[1] = GetGValue(colours[i]);
    p[2] = GetRValue(colours[i]);
  }
  TGifPicture plain;
  plain.ReductionMethod = rdNone;
  plain.AppendFrame(&rgb);
  TGIFSubImage& g = *plain.Frame(0);
  // Three colours, indexed in the order they first appear in the pixels.
  ASSERT_EQ(g.LocalColors().Count(), 3);
  EXPECT_EQ(g.LocalColors().Colors(0), RGB(9, 8, 7));
  EXPECT_EQ(g.LocalColors().Colors(1), RGB(200, 0, 1));
  EXPECT_EQ(g.LocalColors().Colors(2), RGB(0, 77, 0));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g.LocalColors().Colors(g.Pixels(i % 4, i / 4)), colours[i]);
  // the same bitmap marked transparent: its key colour becomes a black entry
  // appended after the re-sorted colours
  rgb.SetTransparent(true);
  // RGB(200, 0, 1) is colours[2], so pixel (2, 0) must map to the transparent index and pixel (0,
  // 0), which is RGB(9, 8, 7), must not.
  rgb.SetTransparentColor(TColor(RGB(200, 0, 1)));
  TGifPicture masked;
  masked.ReductionMethod = rdNone;
  masked.Assign(&rgb);
  TGIFSubImage& m = *masked.Frame(0);
  ASSERT_TRUE(m.Transparent());
  const int t = m.ControlExt()->TransparentColorIndex();
  // Index 3 comes right after the three real colours.
  EXPECT_EQ(t, 3);
  EXPECT_EQ(m.LocalColors().Colors(t), RGB(0, 0, 0));
  EXPECT_EQ(m.Pixels(2, 0), t);
  EXPECT_NE(m.Pixels(0, 0), t);
  // a true-colour photo through the web palette
  TBitmap photo(16, 16, pf24bit);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = photo.ScanLine(y) + x * 3;
      // Blue = x * 16 and green = y * 16 give 256 different colours with red fixed at 128, so the
      // web palette and dithering cannot reproduce the picture exactly.
      p[0] = std::uint8_t(x * 16);
      p[1] = std::uint8_t(y * 16);
      p[2] = 128;
    }
  TGifPicture web;
  web.DitherKind = dkFloydSteinberg;
  web.AppendFrame(&photo);
  EXPECT_EQ(web.Frame(0)->Width(), 16);
  EXPECT_LE(web.Frame(0)->LocalColors().Count(), 256);
  // frames copy their extensions as new objects
  TGIFSubImage copy(&masked);
  copy.Assign(m);
  // Resetting the source frees its frames, so the copy passing the next checks shows that its
  // control extension is its own object.
  masked.Reset();
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.ControlExt()->TransparentColorIndex(), 3);
}

} // namespace gif_compact_test
