// Saving an edited picture encodes it from its buffers, which hold 8 bits a
// sample after the decoding gamma table. What the edit did not touch keeps
// what the file said: a 16-bit sample comes back as it was, an edited one as
// its 8-bit value × 257 (so 255 is 65535, fully opaque), and no untouched
// pixel changes its transparency at any bit depth (a value the gamma tables
// carry onto the tRNS key, or off it). libpng reads the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "codecs/PngPicture.h"
#include "platform/rtl/Strings.h"
#include "tests/codecs/PngBytes.h"
#include "tests/codecs/PngOracle.h"

namespace png_edit_test {
namespace {

using png_test::Load;
using png_test::Save;

std::uint32_t NextRandom(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

/// The file with a chunk put in right after the header.
std::vector<std::uint8_t> WithChunk(std::vector<std::uint8_t> file, const char* type,
                                    const std::vector<std::uint8_t>& data) {
  const std::uint32_t n = std::uint32_t(data.size());
  std::vector<std::uint8_t> chunk = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                                     std::uint8_t(n)};
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const std::uint32_t crc = PngCrc(reinterpret_cast<const std::uint8_t*>(type), data.data(), data.size());
  for (int s = 24; s >= 0; s -= 8) chunk.push_back(std::uint8_t(crc >> s));
  file.insert(file.begin() + 33, chunk.begin(), chunk.end()); // signature and IHDR
  return file;
}

/// A picture of a colour type and depth: random samples, many of them near
/// the key (so the gamma tables carry some onto it), every fifth pixel the
/// key itself; alpha samples of 0, 65535 (255) and between.
struct TSpec {
  int type, depth;
  bool key, gamma;
};

std::vector<std::uint8_t> Generate(const TSpec& spec, std::uint32_t seed, std::uint32_t w,
                                   std::uint32_t h, std::vector<unsigned>& keyOut) {
  const bool gammaOne = seed % 2 != 0;
  const int channels = spec.type == 0 ? 1 : spec.type == 2 ? 3 : spec.type == 4 ? 2 : 4;
  const int colours = spec.type == 4 ? 1 : spec.type == 6 ? 3 : channels;
  const unsigned top = (1u << spec.depth) - 1;
  std::vector<unsigned> key(static_cast<std::size_t>(colours));
  for (unsigned& k : key) k = NextRandom(seed) % (top + 1);
  std::vector<std::vector<std::uint8_t>> rows(h);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::vector<unsigned> samples;
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool isKey = spec.key && (x + 2 * y) % 5 == 0;
      for (int c = 0; c < channels; ++c) {
        unsigned v;
        if (c >= colours) {
          const unsigned pick = NextRandom(seed) % 4;
          v = pick == 0 ? 0 : pick == 1 ? top : NextRandom(seed) % (top + 1);
        } else if (isKey) {
          v = key[std::size_t(c)];
        } else if (NextRandom(seed) % 2 == 0 && spec.depth >= 8) {
          // near the key: another sample of its high byte, or a neighbour
          const unsigned near = spec.depth == 16 ? (key[std::size_t(c)] & 0xFF00u) | (NextRandom(seed) & 0xFFu)
                                                 : key[std::size_t(c)] + NextRandom(seed) % 7;
          v = std::min(near < 3 ? near : near - 3, top);
        } else {
          v = NextRandom(seed) % (top + 1);
        }
        samples.push_back(v);
      }
    }
    std::vector<std::uint8_t>& row = rows[y];
    if (spec.depth == 16) {
      for (unsigned v : samples) {
        row.push_back(std::uint8_t(v >> 8));
        row.push_back(std::uint8_t(v));
      }
    } else if (spec.depth == 8) {
      for (unsigned v : samples) row.push_back(std::uint8_t(v));
    } else {
      row.assign((samples.size() * std::size_t(spec.depth) + 7) / 8, 0);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t bit = i * std::size_t(spec.depth);
        row[bit / 8] |= std::uint8_t(samples[i] << (8 - spec.depth - int(bit % 8)));
      }
    }
  }
  std::vector<std::uint8_t> file = WriteWithLibpng(w, h, spec.depth, spec.type, rows, 6, 0x08, 0);
  // a gamma of 1 (the decoding table darkens, merging neighbours) or 1 / 2.2
  if (spec.gamma) file = WithChunk(file, "gAMA", gammaOne ? std::vector<std::uint8_t>{0, 1, 0x86, 0xA0}
                                                          : std::vector<std::uint8_t>{0, 0, 0xB1, 0x8F});
  if (spec.key) {
    std::vector<std::uint8_t> data;
    for (unsigned k : key) {
      data.push_back(std::uint8_t(k >> 8));
      data.push_back(std::uint8_t(k));
    }
    file = WithChunk(file, "tRNS", data);
  }
  keyOut = spec.key ? key : std::vector<unsigned>();
  return file;
}

/// How transparent libpng reads pixel (x, y): 0 for the tRNS key or a
/// transparent palette entry, the alpha sample (scaled to 16 bits) or the
/// palette's alpha, else fully opaque (65535).
unsigned Opacity(const TLibpngImage& img, std::uint32_t x, std::uint32_t y) {
  const unsigned top = (1u << img.depth) - 1;
  auto scaled = [&](unsigned v) { return v * 65535u / top; };
  switch (img.colorType) {
  case 0: return int(img.Sample(x, y, 0)) == img.trnsGrey ? 0 : 65535;
  case 2:
    return int(img.Sample(x, y, 0)) == img.trnsR && int(img.Sample(x, y, 1)) == img.trnsG &&
                   int(img.Sample(x, y, 2)) == img.trnsB
               ? 0
               : 65535;
  case 3: {
    const unsigned i = img.Sample(x, y, 0);
    return i < img.trnsAlpha.size() ? img.trnsAlpha[i] * 257u : 65535;
  }
  case 4: return scaled(img.Sample(x, y, 1));
  case 6: return scaled(img.Sample(x, y, 3));
  default: return 65535;
  }
}

/// The first pixel that is fully opaque.
bool FirstOpaque(const TLibpngImage& img, std::uint32_t& ex, std::uint32_t& ey) {
  for (ey = 0; ey < img.height; ++ey)
    for (ex = 0; ex < img.width; ++ex)
      if (Opacity(img, ex, ey) == 65535) return true;
  return false;
}

using TPixels = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

/// Edits one opaque pixel, saves (straight or interlaced) and checks with
/// libpng that no other pixel (nor one of `alsoEdited`) changed its
/// transparency; returns the saved reading.
TLibpngImage EditAndCheckTransparency(TPngPicture& png, const TLibpngImage& before, int interlacing,
                                      std::uint32_t& ex, std::uint32_t& ey, int& keyed,
                                      const TPixels& alsoEdited = {}) {
  EXPECT_TRUE(FirstOpaque(before, ex, ey)) << "no opaque pixel to edit";
  png.WritePixel(int(ex), int(ey), RGB(7, 130, 250));
  png.Interlacing = std::uint8_t(interlacing);
  const TLibpngImage after = ReadWithLibpng(Save(png));
  EXPECT_TRUE(after.ok) << after.error;
  if (!after.ok) return after;
  int wrong = 0;
  for (std::uint32_t y = 0; y < before.height; ++y)
    for (std::uint32_t x = 0; x < before.width; ++x) {
      if (x == ex && y == ey) continue;
      if (std::find(alsoEdited.begin(), alsoEdited.end(), std::make_pair(x, y)) != alsoEdited.end()) continue;
      const unsigned was = Opacity(before, x, y), is = Opacity(after, x, y);
      keyed += was == 0;
      if (was != is && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": opacity " << was << " became " << is;
    }
  EXPECT_EQ(wrong, 0);
  return after;
}

} // namespace

// Every PngSuite picture with a tRNS chunk (grey, colour and palette, every
// depth, with and without gamma), edited in one opaque pixel: every other
// pixel keeps its transparency. 8-bit colour with gamma and a key
// (tbrn2c08) turned untouched opaque pixels transparent.
TEST(PngEdit, AnEditOfAPngSuitePictureWithTransparencyChangesNoOtherPixelsTransparency) {
  int files = 0, keyed = 0;
  for (const auto& e : std::filesystem::directory_iterator(PngSuiteDir())) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".png" || name[0] == 'x') continue;
    const std::vector<std::uint8_t> source = ReadBytes(e.path().string());
    const TLibpngImage before = ReadWithLibpng(source);
    if (!before.ok || (before.trnsGrey < 0 && before.trnsR < 0 && before.trnsAlpha.empty())) continue;
    ++files;
    for (int interlacing : {0, 1}) {
      SCOPED_TRACE(name + (interlacing ? ", interlaced" : ""));
      TPngPicture png;
      Load(png, source);
      std::uint32_t ex = 0, ey = 0;
      EditAndCheckTransparency(png, before, interlacing, ex, ey, keyed);
    }
  }
  EXPECT_GE(files, 10);
  EXPECT_GT(keyed, 0);
}

// The same over generated pictures: grey of every depth and colour of 8
// and 16 bits with a key, with and without gamma; samples near the key.
TEST(PngEdit, AnEditChangesNoOtherPixelsTransparencyAtAnyDepth) {
  const TSpec specs[] = {{0, 1, true, false}, {0, 2, true, true},  {0, 4, true, true},
                         {0, 8, true, true},  {0, 16, true, true}, {2, 8, true, false},
                         {2, 8, true, true},  {2, 16, true, false}, {2, 16, true, true}};
  int keyed = 0;
  for (const TSpec& spec : specs)
    for (std::uint32_t seed = 1; seed <= 6; ++seed)
      for (int interlacing : {0, 1}) {
        SCOPED_TRACE("type " + IntToStr(spec.type) + " depth " + IntToStr(spec.depth) +
                     (spec.gamma ? " gamma" : "") + " seed " + IntToStr(int(seed)) +
                     (interlacing ? " interlaced" : ""));
        std::vector<unsigned> key;
        const std::vector<std::uint8_t> file = Generate(spec, seed, 9 + seed, 7 + seed % 3, key);
        const TLibpngImage before = ReadWithLibpng(file);
        ASSERT_TRUE(before.ok) << before.error;
        TPngPicture png;
        Load(png, file);
        std::uint32_t ex = 0, ey = 0;
        EditAndCheckTransparency(png, before, interlacing, ex, ey, keyed);
      }
  EXPECT_GT(keyed, 0);
}

// 16-bit grey, grey + alpha, colour and colour + alpha, with and without a
// key and gamma, edited in one pixel's colour and two alpha samples: every
// sample the edit left alone comes back as the file held it, an edited one
// as its 8-bit value × 257 (an alpha of 255 is 65535 again, not 65280).
TEST(PngEdit, AnEdited16BitPictureKeepsEverySampleAndWritesEditsTimes257) {
  const TSpec specs[] = {{0, 16, false, false}, {0, 16, true, false}, {4, 16, false, false},
                         {4, 16, false, true},  {2, 16, false, false}, {2, 16, true, true},
                         {6, 16, false, false}, {6, 16, false, true}};
  for (const TSpec& spec : specs)
    for (std::uint32_t seed = 1; seed <= 4; ++seed)
      for (int interlacing : {0, 1}) {
        SCOPED_TRACE("type " + IntToStr(spec.type) + (spec.key ? " key" : "") + (spec.gamma ? " gamma" : "") +
                     " seed " + IntToStr(int(seed)) + (interlacing ? " interlaced" : ""));
        std::vector<unsigned> key;
        const std::vector<std::uint8_t> file = Generate(spec, seed * 7, 6 + seed, 5 + seed, key);
        const TLibpngImage before = ReadWithLibpng(file);
        ASSERT_TRUE(before.ok) << before.error;
        TPngPicture png;
        Load(png, file);
        TChunkIHDR& h = png.HeaderChunk();
        // the edits: a colour, an alpha made fully opaque and one made 100
        int keyed = 0;
        std::uint32_t ex = 0, ey = 0, ax = 1, ay = h.Height - 1, bx = h.Width - 1, by = 0;
        if (h.ImageAlpha() != nullptr) {
          h.ImageAlpha()[std::size_t(ay) * h.Width + ax] = 255;
          h.ImageAlpha()[std::size_t(by) * h.Width + bx] = 100;
        }
        const TLibpngImage after =
            EditAndCheckTransparency(png, before, interlacing, ex, ey, keyed, {{ax, ay}, {bx, by}});
        ASSERT_TRUE(after.ok);
        ASSERT_EQ(after.depth, 16);
        const int channels = before.Channels();
        const int colours = spec.type == 4 ? 1 : spec.type == 6 ? 3 : channels;
        int wrong = 0;
        for (std::uint32_t y = 0; y < before.height; ++y)
          for (std::uint32_t x = 0; x < before.width; ++x)
            for (int c = 0; c < channels; ++c) {
              unsigned expected = before.Sample(x, y, c);
              const bool alpha = c >= colours;
              if (alpha && x == ax && y == ay && h.ImageAlpha() != nullptr) expected = 65535;
              else if (alpha && x == bx && y == by && h.ImageAlpha() != nullptr) expected = 100 * 257;
              else if (!alpha && x == ex && y == ey) {
                // the edited colour: its buffer value through the encoding
                // table, × 257 (the key's guard may flip its last bit)
                const std::uint8_t* p = h.ImageRow(y) + (spec.type == 0 || spec.type == 4 ? x : 3 * x);
                const unsigned v = spec.type == 0 || spec.type == 4 ? p[0] : png.EncodingGamma[p[2 - c]];
                expected = v * 257;
                if (!key.empty() && after.Sample(x, y, c) == (expected ^ 1u)) expected ^= 1u;
              }
              if (after.Sample(x, y, c) != expected && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << after.Sample(x, y, c)
                              << " instead of " << expected;
            }
        EXPECT_EQ(wrong, 0);
      }
}

} // namespace png_edit_test
