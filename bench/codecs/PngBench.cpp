// The PNG codec against libpng, both from memory: decoding (ours through
// LoadFromStream, libpng's raw png_read_image) and encoding with the same
// filters, level and IDAT size. Inputs are made at start by a seeded
// photo-like generator and written by libpng (level 6, adaptive filters).
// SK_PNG_BENCH_SIZE sets the side (default 1024; 4096 for the full run).
// "pngsuite20" decodes the valid files of the PngSuite test set (the ones
// whose names do not start with "x") twenty times an iteration.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "codecs/PngPicture.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Reads SK_PNG_BENCH_SIZE on every call. An unset, zero, negative or non-numeric value gives 1024,
// the side of every square test image.
int Side() {
  const char* s = std::getenv("SK_PNG_BENCH_SIZE");
  return s != nullptr && std::atoi(s) > 0 ? std::atoi(s) : 1024;
}

// type is the PNG colour type, depth the bits per sample, and interlace 0 for none or 1 for Adam7;
// all three go straight to png_set_IHDR.
struct TCase {
  const char* name;
  int type, depth, interlace;
};
// Ten inputs. Index 3, rgb8, is also the source picture for the encode benchmarks.
const TCase kCases[] = {{"grey1", 0, 1, 0},  {"grey8", 0, 8, 0},    {"grey16", 0, 16, 0},
                        {"rgb8", 2, 8, 0},   {"rgb16", 2, 16, 0},   {"palette8", 3, 8, 0},
                        {"greya8", 4, 8, 0}, {"rgba8", 6, 8, 0},    {"rgba16", 6, 16, 0},
                        {"rgb8adam7", 2, 8, 1}};

// Samples per pixel: 3 for RGB, 2 for grey with alpha, 4 for RGBA, and 1 for grey and palette.
int Channels(int type) {
  return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
}

/// Smooth colour fields with a little seeded noise, as a photo has.
std::vector<TBytes> PhotoRows(int side, int type, int depth) {
  // Every case starts from the same seed, so cases with the same channel count share their noise.
  std::uint32_t seed = 12345;
  const int channels = Channels(type);
  // Bytes per row, rounded up to whole bytes. Side 1024 gives 128 for grey1, 3072 for rgb8 and
  // 6144 for rgb16.
  const std::size_t rowBytes = (std::size_t(side) * std::size_t(channels * depth) + 7) / 8;
  // Rows start zeroed because depths below 8 OR their samples into place.
  std::vector<TBytes> rows(std::size_t(side), TBytes(rowBytes, 0));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int c = 0; c < channels; ++c) {
        seed = seed * 1103515245u + 12345u;
        // The channel index changes the frequencies, so the channels of one pixel differ.
        const double v = 0.5 + 0.25 * std::sin(x * 0.013 * (c + 1) + y * 0.007) +
                         0.2 * std::cos(y * 0.011 - x * 0.003 * c);
        const int noise = int((seed >> 24) & 7) - 4;
        // The largest sample value: 255 at depth 8 and 65535 at depth 16.
        const int max = (1 << std::min(depth, 16)) - 1;
        // Noise is scaled to the depth. At 16 bits, -4..3 becomes -1028..771.
        int s = int(v * max) + noise * max / 255;
        if (type == 3) s = int(v * 255) + noise;
        s = std::max(0, std::min(max, s));
        const std::size_t index = std::size_t(x) * std::size_t(channels) + std::size_t(c);
        TBytes& r = rows[std::size_t(y)];
        // 16-bit samples go high byte first, as PNG stores them.
        if (depth == 16) {
          r[2 * index] = std::uint8_t(s >> 8);
          r[2 * index + 1] = std::uint8_t(s);
        } else if (depth == 8) {
          r[index] = std::uint8_t(s);
        } else {
          // Samples below 8 bits pack from the top of each byte. At depth 1, sample 10 is bit 10,
          // sits in byte 1, and is shifted left by 8 - 1 - 2 = 5.
          const std::size_t bit = index * std::size_t(depth);
          r[bit / 8] |= std::uint8_t((s & ((1 << depth) - 1)) << (8 - depth - bit % 8));
        }
      }
  return rows;
}

// libpng's error handler must not return. The longjmp lands in the setjmp of whichever of
// LibpngWrite or LibpngRead is running.
void OnError(png_structp png, png_const_charp) {
  longjmp(png_jmpbuf(png), 1);
}

// Warnings are dropped, so they add no output during timed reads.
void OnWarning(png_structp, png_const_charp) {}

void WriteMem(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// There is nothing to flush: the file only ever lives in memory.
void FlushMem(png_structp) {}

// level, filters and idat are parameters so the encode benchmark can vary them per entry. idat is
// libpng's compression buffer size, which bounds the size of each IDAT chunk.
TBytes LibpngWrite(int side, const TCase& c, const std::vector<TBytes>& rows, int level,
                   int filters, std::size_t idat) {
  TBytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, nullptr);
  png_infop info = png_create_info_struct(png);
  // Any libpng error after this point comes back here and returns an empty file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, WriteMem, FlushMem);
  // Compression and filter methods are 0, the only ones PNG defines.
  png_set_IHDR(png, info, std::uint32_t(side), std::uint32_t(side), c.depth, c.type, c.interlace,
               0, 0);
  // Palette images get all 256 entries, so every 8-bit index has a colour.
  if (c.type == 3) {
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
      palette[i] = png_color{png_byte(i), png_byte(255 - i), png_byte(i * 3)};
    png_set_PLTE(png, info, palette, 256);
  }
  png_set_compression_level(png, level);
  png_set_filter(png, 0, filters);
  png_set_compression_buffer_size(png, idat);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (const TBytes& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
  // png_write_image makes the Adam7 passes itself, so interlaced cases hand over plain rows.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct TMemRead {
  const TBytes* bytes;
  std::size_t pos;
};

void ReadMem(png_structp png, png_bytep out, png_size_t count) {
  auto* m = static_cast<TMemRead*>(png_get_io_ptr(png));
  // A read past the end raises a libpng error, which OnError turns into a longjmp, so a truncated
  // file makes LibpngRead return 0.
  if (m->pos + count > m->bytes->size()) png_error(png, "end");
  std::memcpy(out, m->bytes->data() + m->pos, count);
  m->pos += count;
}

/// libpng's raw decode of the whole image into rows.
std::size_t LibpngRead(const TBytes& file, std::vector<TBytes>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  png_infop info = png_create_info_struct(png);
  TMemRead mem{&file, 0};
  // On error the structs are freed and 0 is returned; rows may be left partly resized.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  png_set_read_fn(png, &mem, ReadMem);
  png_read_info(png, info);
  png_set_interlace_handling(png); // whole rows of interlaced files too
  // Updating the info makes png_get_rowbytes reflect the transforms set above.
  png_read_update_info(png, info);
  const std::uint32_t h = png_get_image_height(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  // rows is the caller's buffer. When the sizes are unchanged, resize keeps the existing
  // allocation, so repeated decodes of one file reuse it.
  rows.resize(h);
  std::vector<png_bytep> pointers(h);
  for (std::uint32_t y = 0; y < h; ++y) {
    rows[y].resize(rowBytes);
    pointers[y] = rows[y].data();
  }
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Nonzero on success: 3072 for rgb8 at side 1024.
  return rowBytes;
}

std::map<std::string, TBytes>& Files() {
  static std::map<std::string, TBytes> files;
  return files;
}

// The first call per case generates the rows and has libpng write them at level 6 with all filters
// and 8192-byte buffers. Later calls return the cached file.
const TBytes& FileOf(const TCase& c) {
  TBytes& f = Files()[c.name];
  if (f.empty()) f = LibpngWrite(Side(), c, PhotoRows(Side(), c.type, c.depth), 6,
                                 PNG_ALL_FILTERS, 8192);
  return f;
}

// Copies the file into a memory stream once. Every iteration rewinds the stream and decodes into a
// new picture.
void BM_OursDecode(benchmark::State& state, TCase c) {
  const TBytes& file = FileOf(c);
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), std::int64_t(file.size()));
  for (auto _ : state) {
    stream.SetPosition(0);
    TPngPicture png;
    png.LoadFromStream(stream);
    benchmark::DoNotOptimize(png.Width());
  }
}

// The row buffers persist across iterations, so after the first pass libpng decodes into memory
// that is already allocated.
void BM_LibpngDecode(benchmark::State& state, TCase c) {
  const TBytes& file = FileOf(c);
  std::vector<TBytes> rows;
  for (auto _ : state) benchmark::DoNotOptimize(LibpngRead(file, rows));
}

/// The valid PngSuite files, read once.
const std::vector<TBytes>& SuiteFiles() {
  // Read once into memory, so file system time is not part of the suite benchmarks.
  // SK_PNGSUITE_DIR comes from the build.
  static const std::vector<TBytes> files = [] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(SK_PNGSUITE_DIR)) {
      const std::string name = e.path().filename().string();
      // Keeps only .png files, leaving out names starting with 'x' and PngSuite.png itself.
      if (e.path().extension() == ".png" && name[0] != 'x' && name != "PngSuite.png")
        names.push_back(e.path().string());
    }
    // Sorted by path, so the decode order is the same on every run.
    std::sort(names.begin(), names.end());
    std::vector<TBytes> out;
    for (const std::string& n : names) {
      std::ifstream in(n, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return files;
}

constexpr int kSuiteRounds = 20;

// Streams are filled once outside the loop. Each decode rewinds its stream and loads a new
// picture, 20 passes over the set per iteration.
void BM_OursSuite(benchmark::State& state) {
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  for (const TBytes& f : SuiteFiles()) {
    streams.push_back(std::make_unique<TMemoryStream>());
    streams.back()->WriteBuffer(f.data(), std::int64_t(f.size()));
  }
  for (auto _ : state)
    for (int round = 0; round < kSuiteRounds; ++round)
      for (auto& stream : streams) {
        stream->SetPosition(0);
        TPngPicture png;
        png.LoadFromStream(*stream);
        benchmark::DoNotOptimize(png.Width());
      }
  // Reports how many files were found, so an empty set shows as a count of 0.
  state.counters["files"] = double(streams.size());
}

// One rows buffer serves every file and grows to the largest image seen.
void BM_LibpngSuite(benchmark::State& state) {
  std::vector<TBytes> rows;
  for (auto _ : state)
    for (int round = 0; round < kSuiteRounds; ++round)
      for (const TBytes& f : SuiteFiles())
        benchmark::DoNotOptimize(LibpngRead(f, rows));
}

// set goes to our picture's RowFilterSet, libpngFilters to png_set_filter, and level to both
// sides. name labels the benchmarks and the size keys.
struct TEncode {
  const char* name;
  std::uint8_t set;
  int libpngFilters, level;
};
const TEncode kEncodes[] = {{"sub7", 2, PNG_FILTER_SUB, 7},
                            {"none2", 1, PNG_FILTER_NONE, 2},
                            {"all6", 31, PNG_ALL_FILTERS, 6}};

// Encoded sizes keyed "ours <name>" and "libpng <name>", read by main after the run.
std::map<std::string, std::size_t>& Sizes() {
  static std::map<std::string, std::size_t> sizes;
  return sizes;
}

void BM_OursEncode(benchmark::State& state, TEncode e) {
  const TCase c = kCases[3]; // rgb8
  TPngPicture loaded;
  TMemoryStream in;
  in.WriteBuffer(FileOf(c).data(), std::int64_t(FileOf(c).size()));
  in.SetPosition(0);
  loaded.LoadFromStream(in);
  // the same pixels built from a bitmap: a loaded picture left as it was
  // would write its file back instead of encoding
  TBitmap bitmap;
  // Copies the decoded pixels to a bitmap and back into a new picture, so SaveToStream has to
  // encode them.
  loaded.AssignTo(&bitmap);
  TPngPicture png;
  png.Assign(&bitmap);
  png.RowFilterSet = e.set;
  png.DeflateLevel = std::uint8_t(e.level);
  std::size_t size = 0;
  // Each iteration encodes into a fresh stream, and the size of the last one is recorded.
  for (auto _ : state) {
    TMemoryStream out;
    png.SaveToStream(out);
    size = std::size_t(out.Size());
  }
  Sizes()[std::string("ours ") + e.name] = size;
}

// Decodes the rgb8 file once before timing; for 8-bit RGB the rows come back in the same layout as
// PhotoRows. Each iteration rewrites them with the entry's filters and level and a 65535-byte
// buffer.
void BM_LibpngEncode(benchmark::State& state, TEncode e) {
  const TCase c = kCases[3];
  std::vector<TBytes> rows;
  LibpngRead(FileOf(c), rows);
  std::size_t size = 0;
  for (auto _ : state) size = LibpngWrite(Side(), c, rows, e.level, e.libpngFilters, 65535).size();
  Sizes()[std::string("libpng ") + e.name] = size;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<TBenchRatio> ratios;
  for (const TCase& c : kCases) {
    const std::string ours = std::string("BM_OursDecode/") + c.name,
                      base = std::string("BM_LibpngDecode/") + c.name;
    benchmark::RegisterBenchmark(ours.c_str(), BM_OursDecode, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(base.c_str(), BM_LibpngDecode, c)->Unit(benchmark::kMillisecond);
    ratios.push_back({std::string("decode ") + c.name, ours, base});
  }
  // The suite pair uses the decode prefixes with "pngsuite20" as the case name.
  benchmark::RegisterBenchmark("BM_OursDecode/pngsuite20", BM_OursSuite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LibpngDecode/pngsuite20", BM_LibpngSuite)->Unit(benchmark::kMillisecond);
  ratios.push_back({"decode pngsuite20", "BM_OursDecode/pngsuite20", "BM_LibpngDecode/pngsuite20"});
  for (const TEncode& e : kEncodes) {
    const std::string ours = std::string("BM_OursEncode/") + e.name,
                      base = std::string("BM_LibpngEncode/") + e.name;
    benchmark::RegisterBenchmark(ours.c_str(), BM_OursEncode, e)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(base.c_str(), BM_LibpngEncode, e)->Unit(benchmark::kMillisecond);
    ratios.push_back({std::string("encode rgb8 ") + e.name, ours, base});
  }
  const int status = RunBenchmarksWithRatios(argc, argv, ratios);
  // Sizes()[] gives 0 for a benchmark that was filtered out. b > 0 skips any entry libpng did not
  // encode.
  for (const TEncode& e : kEncodes) {
    const double a = double(Sizes()[std::string("ours ") + e.name]),
                 b = double(Sizes()[std::string("libpng ") + e.name]);
    if (b > 0) std::fputs(Format("size ours / libpng, encode rgb8 %s: %.3f\n", {e.name, a / b}).c_str(), stdout);
  }
  return status;
}
