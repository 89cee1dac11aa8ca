#include "platform/graphics/PixelPacking.h"

#include "platform/rtl/Exceptions.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

/// Four pixels at a time as three 32-bit words, the rest one by one.
void PackRowPlain(const std::uint8_t* src, std::uint8_t* dst, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4, src += 16, dst += 12) {
    std::uint32_t p0, p1, p2, p3;
    std::memcpy(&p0, src, 4);
    std::memcpy(&p1, src + 4, 4);
    std::memcpy(&p2, src + 8, 4);
    std::memcpy(&p3, src + 12, 4);
    const std::uint32_t w0 = (p0 & 0xFFFFFFu) | (p1 << 24);
    const std::uint32_t w1 = ((p1 >> 8) & 0xFFFFu) | (p2 << 16);
    const std::uint32_t w2 = ((p2 >> 16) & 0xFFu) | (p3 << 8);
    std::memcpy(dst, &w0, 4);
    std::memcpy(dst + 4, &w1, 4);
    std::memcpy(dst + 8, &w2, 4);
  }
  for (; x < width; ++x, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

#if defined(__x86_64__) || defined(__i386__)
/// Sixteen pixels at a time with byte shuffles: four 16-byte loads give
/// exactly three 16-byte stores; the rest the plain way.
__attribute__((target("ssse3"))) void PackRowSsse3(const std::uint8_t* src, std::uint8_t* dst,
                                                   int width) {
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 16 <= width; x += 16, src += 64, dst += 48) {
    const __m128i a =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), drop);
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)), drop);
    const __m128i c =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32)), drop);
    const __m128i d =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48)), drop);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16),
                     _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32),
                     _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  PackRowPlain(src, dst, width - x);
}
#endif

using TPackRow = void (*)(const std::uint8_t*, std::uint8_t*, int);

/// The packing loop asked for, chosen once for this processor.
TPackRow PackRowLoop(TPackLoop loop) {
#if defined(__x86_64__) || defined(__i386__)
  static const TPackRow fastest = __builtin_cpu_supports("ssse3") ? PackRowSsse3 : PackRowPlain;
  return loop == TPackLoop::Fastest ? fastest : PackRowPlain;
#else
  (void)loop;
  return PackRowPlain;
#endif
}

/// Neighbouring target pixels whose sources are neighbours in the source
/// row (Inside), or whose sources all lie outside it (white).
struct TSampleRun {
  int Target, Source, Length;
  bool Inside;
};

/// The column table as runs, left to right, for a source `width` pixels wide.
std::vector<TSampleRun> SampleRuns(const std::vector<int>& columns, int width) {
  std::vector<TSampleRun> runs;
  for (int x = 0; x < int(columns.size()); ++x) {
    const int s = columns[std::size_t(x)];
    const bool inside = s >= 0 && s < width;
    if (!runs.empty()) {
      TSampleRun& last = runs.back();
      if (inside == last.Inside && (!inside || last.Source + last.Length == s)) {
        ++last.Length;
        continue;
      }
    }
    runs.push_back({x, inside ? s : 0, 1, inside});
  }
  return runs;
}

} // namespace

void PackRow32(const std::uint8_t* src, std::uint8_t* dst, int width, TPackLoop loop) {
  PackRowLoop(loop)(src, dst, width);
}

void SamplePixels(const TPixelSource& source, const TPixelTables& tables,
                  const std::function<std::uint8_t*(int y)>& target, TPackLoop loop) {
  if (source.BytesPerPixel != 3 && source.BytesPerPixel != 4)
    throw Exception("A sampled picture's pixels have 3 or 4 bytes");
  const std::vector<TSampleRun> runs = SampleRuns(tables.Columns, source.Width);
  const std::size_t rowBytes = tables.Columns.size() * 3;
  const TPackRow pack = PackRowLoop(loop);
  const std::uint8_t* last = nullptr; // the previous target row
  int lastSource = -1;                // and its source row
  for (int y = 0; y < int(tables.Rows.size()); ++y) {
    std::uint8_t* to = target(y);
    const int s = tables.Rows[std::size_t(y)];
    if (s < 0 || s >= source.Height) {
      std::memset(to, 0xFF, rowBytes);
      last = nullptr;
      continue;
    }
    if (last && s == lastSource) {
      std::memcpy(to, last, rowBytes);
    } else {
      const std::uint8_t* from = source.Row(s);
      for (const TSampleRun& run : runs) {
        std::uint8_t* out = to + std::size_t(run.Target) * 3;
        const std::size_t length = std::size_t(run.Length);
        if (!run.Inside)
          std::memset(out, 0xFF, length * 3);
        else if (source.BytesPerPixel == 4)
          pack(from + std::size_t(run.Source) * 4, out, run.Length);
        else // the target may be the source itself (see the header)
          std::memmove(out, from + std::size_t(run.Source) * 3, length * 3);
      }
    }
    last = to;
    lastSource = s;
  }
}
