// The GIF codec against giflib, both from memory: decoding (ours through
// LoadFromStream, giflib's DGifSlurp) and encoding (our LZW and run-length
// encoders against EGifSpew), times and sizes. Inputs are made at start by
// a seeded photo-like generator and written by EGifSpew.
// SK_GIF_BENCH_SCALE (default 4) divides the full sizes: 4000 × 3000 at
// 256 colours, plain and interlaced, and 200 frames of 800 × 600 with local
// tables (scale 1 is the full run; the frame count is divided as well).
#include <gif_lib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "codecs/GifPicture.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Reads SK_GIF_BENCH_SCALE on every call. An unset, zero, negative or non-numeric value gives 4,
// so with no setting the photo is 1000 × 750 and the animation is 200 × 150 with 50 frames.
int Scale() {
  const char* s = std::getenv("SK_GIF_BENCH_SCALE");
  return s != nullptr && std::atoi(s) > 0 ? std::atoi(s) : 4;
}

// One input picture: its size in pixels, how many frames it has, and whether its rows are stored
// in interlaced order.
struct TGifCase {
  const char* name;
  int width, height, frames;
  bool interlaced;
};

// Indices 0 and 1 are the single-frame photo, plain and interlaced; 2 and any other index give the
// animation. All divisions are integer: with scale 3 the photo is 1333 × 1000 and the animation
// 266 × 200 with 66 frames. The frame count never drops below one.
TGifCase CaseOf(int i) {
  const int s = Scale();
  switch (i) {
  case 0: return {"photo", 4000 / s, 3000 / s, 1, false};
  case 1: return {"photo-interlaced", 4000 / s, 3000 / s, 1, true};
  default: return {"animation", 800 / s, 600 / s, std::max(1, 200 / s), false};
  }
}

/// Smooth colour fields with a little seeded noise, as a photo has,
/// quantised to 256 indices.
TBytes PhotoIndices(int w, int h, int frame) {
  // Each frame starts its own seed, so frames differ in their noise as well as in the phase of the
  // sine field.
  std::uint32_t seed = 12345u + std::uint32_t(frame);
  TBytes out(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // One linear congruential step per pixel, row by row, so the noise follows the scan order
      // and is the same on every run.
      seed = seed * 1103515245u + 12345u;
      // The field stays within 0.05..0.95, about 12..242 once scaled by 255, so the noise below
      // rarely reaches the clamp.
      const double v = 0.5 + 0.25 * std::sin(x * 0.013 + y * 0.007 + frame * 0.3) +
                       0.2 * std::cos(y * 0.011 - x * 0.003);
      // The top three bits of the state give 0..7, shifted to -4..3.
      const int noise = int((seed >> 24) & 7) - 4;
      out[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
          std::uint8_t(std::max(0, std::min(255, int(v * 255) + noise)));
    }
  return out;
}

// giflib's output callback. UserData is the vector handed to EGifOpen; every block is appended and
// the full count returned.
int WriteMem(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<TBytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// giflib's input callback over memory. UserData pairs the file with a read offset, and at most
// what is left is copied: with 10 bytes left and 256 asked it returns 10, and 0 once the end is
// reached.
int ReadMem(GifFileType* gif, GifByteType* data, int n) {
  auto* r = static_cast<std::pair<const TBytes*, std::size_t>*>(gif->UserData);
  const std::size_t take = std::min<std::size_t>(std::size_t(n), r->first->size() - r->second);
  std::memcpy(data, r->first->data() + r->second, take);
  r->second += take;
  return int(take);
}

// A 256-entry map in which shift rotates only the green channel. With shift 1, index 255 gets
// green 0, so each animation frame's local table differs.
ColorMapObject* GreyRamp(int shift) {
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i)
    map->Colors[i] = GifColorType{GifByteType(i), GifByteType((i + shift) & 255), GifByteType(255 - i)};
  return map;
}

/// EGifSpew's file of the frames (local tables when there are several).
TBytes GiflibWrite(int w, int h, const std::vector<TBytes>& frames, bool interlaced) {
  TBytes out;
  int error = 0;
  // EGifOpen gets out as its user data, so every WriteMem call lands in the vector returned below.
  GifFileType* gif = EGifOpen(&out, WriteMem, &error);
  gif->SWidth = w;
  gif->SHeight = h;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 0;
  // A single frame uses one global map. Several frames leave it empty and carry a local map each,
  // shifted by the frame number, in their image descriptors.
  gif->SColorMap = frames.size() > 1 ? nullptr : GreyRamp(0);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    image->ImageDesc = GifImageDesc{0, 0, w, h, interlaced, frames.size() > 1 ? GreyRamp(int(i)) : nullptr};
    image->RasterBits = static_cast<GifByteType*>(malloc(frames[i].size()));
    if (interlaced) {
      // giflib writes the rows as given: hand them over in interlaced order
      std::size_t row = 0;
      // The four GIF interlace passes take every 8th row from 0, every 8th from 4, every 4th from
      // 2 and every 2nd from 1. For h = 6 the rows go out as 0, 4, 2, 1, 3, 5, while row counts
      // the destination rows in order.
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = kStart[p]; y < h; y += kStep[p], ++row)
          std::memcpy(image->RasterBits + row * std::size_t(w), frames[i].data() + std::size_t(y) * std::size_t(w),
                      std::size_t(w));
    } else {
      std::memcpy(image->RasterBits, frames[i].data(), frames[i].size());
    }
  }
  // EGifSpew writes screen, images and trailer through WriteMem in one call; out holds the
  // finished file after it.
  EGifSpew(gif);
  return out;
}

// Frames are generated once per case and kept in a function-static map, so benchmark setup pays
// for them only on first use. An empty entry means not yet built, and every case has at least one
// frame.
std::vector<TBytes>& FramesOf(int i) {
  static std::map<int, std::vector<TBytes>> frames;
  std::vector<TBytes>& f = frames[i];
  if (f.empty()) {
    const TGifCase c = CaseOf(i);
    for (int k = 0; k < c.frames; ++k) f.push_back(PhotoIndices(c.width, c.height, k));
  }
  return f;
}

// The same cache for the encoded files, built from FramesOf by giflib. Returned references stay
// valid because later insertions into a std::map do not move existing entries.
const TBytes& FileOf(int i) {
  static std::map<int, TBytes> files;
  TBytes& f = files[i];
  if (f.empty()) {
    const TGifCase c = CaseOf(i);
    f = GiflibWrite(c.width, c.height, FramesOf(i), c.interlaced);
  }
  return f;
}

// Copies the file into one memory stream before timing. Each iteration decodes into a fresh
// picture, so nothing decoded earlier is reused.
void BM_OursDecode(benchmark::State& state, int i) {
  const TBytes& file = FileOf(i);
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), std::int64_t(file.size()));
  for (auto _ : state) {
    // Each load must start at offset 0, whatever position the write or the previous load left.
    stream.SetPosition(0);
    TGifPicture gif;
    gif.LoadFromStream(stream);
    benchmark::DoNotOptimize(gif.Frames().Count());
  }
}

// The reader and its offset are rebuilt every iteration. DGifSlurp reads every image and
// DGifCloseFile frees them inside the timed loop, as the picture's teardown is timed on our side.
void BM_GiflibDecode(benchmark::State& state, int i) {
  const TBytes& file = FileOf(i);
  for (auto _ : state) {
    std::pair<const TBytes*, std::size_t> reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadMem, &error);
    DGifSlurp(gif);
    benchmark::DoNotOptimize(gif->ImageCount);
    DGifCloseFile(gif, &error);
  }
}

// The photo written to a file once: both sides read it from the file system
// (ours through a file stream, giflib through its own file reading).
const std::string& PhotoPath() {
  // Built once. The process id in the name keeps simultaneous runs apart, and the ofstream closes
  // at the end of the lambda, so the file is complete before either side opens it.
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() /
                           ("bench_gif_photo_" + IntToStr(getpid()) + ".gif"))
                              .string();
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(FileOf(0).data()), std::streamsize(FileOf(0).size()));
    return p;
  }();
  return path;
}

void BM_OursDecodeFile(benchmark::State& state) {
  const std::string& path = PhotoPath();
  for (auto _ : state) {
    TGifPicture gif;
    gif.LoadFromFile(path);
    benchmark::DoNotOptimize(gif.Frames().Count());
  }
}

// giflib opens the path itself, so file reading is timed on both sides.
void BM_GiflibDecodeFile(benchmark::State& state) {
  const std::string& path = PhotoPath();
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    DGifSlurp(gif);
    benchmark::DoNotOptimize(gif->ImageCount);
    DGifCloseFile(gif, &error);
  }
}

// Encoded sizes keyed "lzw", "rle" and "giflib". Each encode benchmark writes its entry after its
// loop, and main reads them once all have run.
std::map<std::string, std::size_t>& Sizes() {
  static std::map<std::string, std::size_t> sizes;
  return sizes;
}

// The photo is decoded once before timing. Each iteration encodes the same picture into a new
// stream with the chosen encoding, and the last size is kept; any encoding other than enRLE is
// recorded under "lzw".
void BM_OursEncode(benchmark::State& state, std::uint8_t encoding) {
  TGifPicture gif;
  TMemoryStream in;
  in.WriteBuffer(FileOf(0).data(), std::int64_t(FileOf(0).size()));
  in.SetPosition(0);
  gif.LoadFromStream(in);
  gif.Encoding = encoding;
  std::size_t size = 0;
  for (auto _ : state) {
    TMemoryStream out;
    gif.SaveToStream(out);
    size = std::size_t(out.Size());
  }
  Sizes()[encoding == enRLE ? "rle" : "lzw"] = size;
}

// Times giflib's whole write over the cached frames of case 0, including building the colour map
// and copying the raster.
void BM_GiflibEncode(benchmark::State& state) {
  const TGifCase c = CaseOf(0);
  std::size_t size = 0;
  for (auto _ : state) size = GiflibWrite(c.width, c.height, FramesOf(0), false).size();
  Sizes()["giflib"] = size;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<TBenchRatio> ratios;
  // Decode benchmarks for all three cases are registered in pairs, and each ratio entry repeats
  // those names exactly: label, ours, baseline.
  for (int i = 0; i < 3; ++i) {
    const TGifCase c = CaseOf(i);
    const std::string ours = std::string("BM_OursDecode/") + c.name,
                      base = std::string("BM_GiflibDecode/") + c.name;
    benchmark::RegisterBenchmark(ours.c_str(), BM_OursDecode, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(base.c_str(), BM_GiflibDecode, i)->Unit(benchmark::kMillisecond);
    ratios.push_back({std::string("decode ") + c.name, ours, base});
  }
  benchmark::RegisterBenchmark("BM_OursDecodeFile/photo", BM_OursDecodeFile)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_GiflibDecodeFile/photo", BM_GiflibDecodeFile)
      ->Unit(benchmark::kMillisecond);
  ratios.push_back({"decode photo from a file", "BM_OursDecodeFile/photo", "BM_GiflibDecodeFile/photo"});
  benchmark::RegisterBenchmark("BM_OursEncode/lzw", BM_OursEncode, std::uint8_t(enLZW))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_OursEncode/rle", BM_OursEncode, std::uint8_t(enRLE))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_GiflibEncode", BM_GiflibEncode)->Unit(benchmark::kMillisecond);
  ratios.push_back({"encode photo lzw", "BM_OursEncode/lzw", "BM_GiflibEncode"});
  ratios.push_back({"encode photo rle", "BM_OursEncode/rle", "BM_GiflibEncode"});
  // The status is held so that removing the temporary file and printing the size lines come after
  // the report.
  const int status = RunBenchmarksWithRatios(argc, argv, ratios);
  std::error_code ignored;
  // Calling PhotoPath here writes the file if no file benchmark ran, then removes it. The
  // error_code overload keeps a failed removal from throwing.
  std::filesystem::remove(PhotoPath(), ignored);
  for (const char* e : {"lzw", "rle"}) {
    // operator[] yields 0 for an encode that did not run. When giflib's encode was filtered out, b
    // is 0 and no ratio line is printed.
    const double a = double(Sizes()[e]), b = double(Sizes()["giflib"]);
    if (b > 0) std::fputs(Format("size ours / giflib, encode photo %s: %.3f\n", {e, a / b}).c_str(), stdout);
  }
  return status;
}
