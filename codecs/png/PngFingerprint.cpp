// The fingerprint of a picture's savable state: a 64-bit hash of everything
// the chunk writers and the encoder read. Loading takes it; saving compares
// it to tell a picture nobody changed (write the file back as it was) from
// one that was changed through its pixels, its chunk list or its parameters
// (encode it).
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "codecs/png/PngInternal.h"

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full,
                        kP3 = 0x165667B19E3779F9ull, kP4 = 0x85EBCA77C2B2AE63ull,
                        kP5 = 0x27D4EB2F165667C5ull;

inline std::uint64_t Rotl(std::uint64_t v, int n) {
  return (v << n) | (v >> (64 - n));
}

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline std::uint64_t Round(std::uint64_t acc, std::uint64_t input) {
  return Rotl(acc + input * kP2, 31) * kP1;
}

inline std::uint64_t Merge(std::uint64_t acc, std::uint64_t v) {
  return (acc ^ Round(0, v)) * kP1 + kP4;
}

/// A 64-bit multiply-rotate hash of one block of bytes, four lanes wide
/// (`p` may be null when `n` is 0).
std::uint64_t HashBlock(const std::uint8_t* p, std::size_t n, std::uint64_t seed) {
  std::size_t i = 0;
  std::uint64_t h;
  if (n >= 32) {
    std::uint64_t v1 = seed + kP1 + kP2, v2 = seed + kP2, v3 = seed, v4 = seed - kP1;
    for (; i + 32 <= n; i += 32) {
      v1 = Round(v1, Load64(p + i));
      v2 = Round(v2, Load64(p + i + 8));
      v3 = Round(v3, Load64(p + i + 16));
      v4 = Round(v4, Load64(p + i + 24));
    }
    h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
    h = Merge(Merge(Merge(Merge(h, v1), v2), v3), v4);
  } else {
    h = seed + kP5;
  }
  h += std::uint64_t(n);
  for (; i + 8 <= n; i += 8) h = Rotl(h ^ Round(0, Load64(p + i)), 27) * kP1 + kP4;
  if (i + 4 <= n) {
    h = Rotl(h ^ (std::uint64_t(Load32(p + i)) * kP1), 23) * kP2 + kP3;
    i += 4;
  }
  for (; i < n; ++i) h = Rotl(h ^ (p[i] * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

/// Blocks fed in order; each block's length counts, so the fields of
/// neighbouring blocks cannot trade bytes.
class TStateHash {
public:
  void Add(const void* data, std::size_t n) {
    const std::uint64_t block = HashBlock(static_cast<const std::uint8_t*>(data), n, count_++);
    value_ = Rotl(value_ ^ block, 29) * kP1 + kP4;
  }
  template <typename T> void AddValue(const T& v) {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
    Add(&v, sizeof v);
  }
  void AddText(const std::string& s) { Add(s.data(), s.size()); }
  std::uint64_t Value() const { return value_; }

private:
  std::uint64_t value_ = kP5;
  std::uint64_t count_ = 0;
};

/// The chunk classes whose writers read nothing but what AddChunk hashes;
/// a class registered from outside may write fields of its own.
int KnownClass(const TChunk& c) {
  const std::type_info& t = typeid(c);
  const std::type_info* known[] = {&typeid(TChunk),     &typeid(TChunkIEND), &typeid(TChunkIHDR),
                                   &typeid(TChunkIDAT), &typeid(TChunkPLTE), &typeid(TChunkgAMA),
                                   &typeid(TChunktRNS), &typeid(TChunktIME), &typeid(TChunktEXt),
                                   &typeid(TChunkzTXt)};
  for (int i = 0; i < int(std::size(known)); ++i)
    if (t == *known[i]) return i;
  return -1;
}

void AddHeader(TStateHash& h, const TChunkIHDR& c) {
  h.AddValue(c.Width);
  h.AddValue(c.Height);
  const std::uint8_t fields[] = {c.BitDepth, c.ColorType, c.CompressionMethod, c.FilterMethod,
                                 c.InterlaceMethod, std::uint8_t(c.PaletteFlag())};
  h.Add(fields, sizeof fields);
  const BITMAPINFOHEADER& b = c.BitmapInfo().bmiHeader;
  h.AddValue(b.biSize);
  h.AddValue(b.biWidth);
  h.AddValue(b.biHeight);
  h.AddValue(b.biPlanes);
  h.AddValue(b.biBitCount);
  h.AddValue(b.biCompression);
  static_assert(sizeof(RGBQUAD) == 4);
  h.Add(c.BitmapInfo().bmiColors, sizeof c.BitmapInfo().bmiColors);
  h.AddValue(c.BytesPerRow());
  const std::size_t imageBytes =
      c.ImageData() == nullptr ? 0 : std::size_t(c.BytesPerRow()) * std::size_t(c.Height);
  h.AddValue(std::uint8_t(c.ImageData() != nullptr));
  if (imageBytes != 0) h.Add(c.ImageData(), imageBytes);
  const bool alpha = c.ImageAlpha() != nullptr;
  h.AddValue(std::uint8_t(alpha));
  if (alpha) h.Add(c.ImageAlpha(), std::size_t(c.Width) * std::size_t(c.Height));
  h.Add(c.KeyMask.data(), c.KeyMask.size());
  h.Add(c.WideSamples.data(), c.WideSamples.size() * sizeof(std::uint16_t));
}

bool AddChunk(TStateHash& h, const TChunk& c) {
  const int kind = KnownClass(c);
  if (kind < 0) return false;
  h.AddValue(kind);
  h.Add(c.ChunkType().data(), 4);
  h.Add(c.Data(), c.DataSize());
  if (const auto* ihdr = dynamic_cast<const TChunkIHDR*>(&c)) AddHeader(h, *ihdr);
  if (const auto* plte = dynamic_cast<const TChunkPLTE*>(&c)) h.AddValue(plte->Count);
  if (const auto* trns = dynamic_cast<const TChunktRNS*>(&c)) {
    h.AddValue(std::uint8_t(trns->OneKey));
    h.Add(trns->AlphaTable.data(), trns->AlphaTable.size());
  }
  if (const auto* time = dynamic_cast<const TChunktIME*>(&c)) {
    h.AddValue(time->Year);
    const std::uint8_t fields[] = {time->Month, time->Day, time->Hour, time->Minute,
                                   time->Second};
    h.Add(fields, sizeof fields);
  }
  if (const auto* text = dynamic_cast<const TChunktEXt*>(&c)) {
    h.AddText(text->Keyword);
    h.AddText(text->Text);
  }
  return true;
}

} // namespace

bool TPngPicture::Fingerprint(std::uint64_t& value) const {
  TStateHash h;
  const std::uint8_t parameters[] = {RowFilterSet, DeflateLevel, Interlacing};
  h.Add(parameters, sizeof parameters);
  h.AddValue(idatLimit_);
  h.Add(DecodingGamma.data(), DecodingGamma.size());
  h.Add(EncodingGamma.data(), EncodingGamma.size());
  h.AddValue(chunkList_.Count());
  for (std::uint32_t i = 0; i < chunkList_.Count(); ++i) {
    const TChunk* c = chunkList_.Item(i);
    if (c == nullptr) {
      h.AddValue(std::uint8_t(0));
      continue;
    }
    if (!AddChunk(h, *c)) return false;
  }
  value = h.Value();
  return true;
}
