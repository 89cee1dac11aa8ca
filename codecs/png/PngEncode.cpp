// Writing the image data: rows converted back to file samples, filtered by
// the picture's row filter set, deflated as one zlib stream and written as
// IDAT chunks of at most the IDAT limit.
#include <algorithm>
#include <cstring>

#include "codecs/png/PngInternal.h"
#include "platform/rtl/ZlibStream.h"

using namespace png;

namespace {

/// Collects the deflated bytes and writes an IDAT chunk each time the
/// buffer of IDAT-limit bytes fills.
class TIdatWriter {
public:
  TIdatWriter(TStream& stream, std::uint32_t limit, int level)
      : stream_(stream), buffer_(limit) {
    const int r = z_.InitDeflate(level);
    if (r < 0) Fail(r);
    z_.SetOutput(buffer_.data(), limit);
  }

  void Feed(const std::uint8_t* data, std::uint32_t count) {
    z_.SetInput(data, count);
    while (z_.AvailIn() > 0) {
      const int r = z_.Deflate(false);
      if (r < 0) Fail(r);
      if (z_.AvailOut() == 0) Flush(std::uint32_t(buffer_.size()));
    }
  }

  void Finish() {
    z_.SetInput(nullptr, 0);
    for (;;) {
      const int r = z_.Deflate(true);
      if (r < 0) Fail(r);
      const std::uint32_t used = std::uint32_t(buffer_.size()) - z_.AvailOut();
      if (r == ZStreamEnd) {
        if (used > 0) Flush(used);
        break;
      }
      Flush(used);
    }
    z_.End();
  }

private:
  [[noreturn]] static void Fail(int code) {
    throw EPNGZLIBError(std::string(PngTexts::ZLIBError) + PngTexts::ZlibResult(code));
  }

  void Flush(std::uint32_t count) {
    static const std::uint8_t kType[4] = {'I', 'D', 'A', 'T'};
    WriteU32(stream_, count);
    stream_.WriteBuffer(kType, 4);
    if (count > 0) stream_.WriteBuffer(buffer_.data(), count);
    WriteU32(stream_, PngCrc(kType, buffer_.data(), count));
    z_.SetOutput(buffer_.data(), std::uint32_t(buffer_.size()));
  }

  TStream& stream_;
  TZlibStream z_;
  std::vector<std::uint8_t> buffer_;
};

/// The key of a tRNS chunk over grey or colour samples of any depth. Written
/// from the buffers, a sample may differ from the file's (a value through
/// the gamma tables, a 16-bit one from its high byte), so every pixel keeps
/// its transparency here: a pixel that showed the key gets the key's own
/// sample again, and any other whose written sample would equal the key gets
/// its last bit flipped.
struct TKey {
  bool On = false;
  std::uint8_t Sample[6] = {};
  std::uint32_t Bytes = 0; // depths 8 and 16: 1, 2, 3 or 6
  int Depth = 0;
  unsigned Value = 0; // grey below 8 bits
  const TPngPicture* Owner = nullptr;
  COLORREF Colour = 0;

  TKey(const TPngPicture& owner, const TChunkIHDR& h) {
    const auto* trns = owner.ChunkList().ItemFromClass<TChunktRNS>();
    if (trns == nullptr || (h.ColorType != 0 && h.ColorType != 2)) return;
    const std::uint32_t channels = h.ColorType == 0 ? 1 : 3;
    Depth = h.BitDepth;
    const auto& t = trns->AlphaTable;
    if (Depth == 16) {
      Bytes = 2 * channels;
      std::copy(t.begin(), t.begin() + Bytes, Sample);
    } else if (Depth == 8) {
      Bytes = channels;
      for (std::uint32_t c = 0; c < channels; ++c) {
        if (t[2 * c] != 0) return; // beyond 8 bits: no sample shows it
        Sample[c] = t[2 * c + 1];
      }
    } else if (h.ColorType == 0 && (Depth == 1 || Depth == 2 || Depth == 4)) {
      Value = unsigned(t[0] << 8 | t[1]);
      if (Value >= (1u << Depth)) return;
    } else {
      return;
    }
    On = true;
    Owner = &owner;
    Colour = owner.TransparentKeyColor();
  }

  /// Whether pixel (x, y) shows the key: as the file's samples said, or, for
  /// a picture whose key was set on its colours, as its colour says.
  bool Shows(const TChunkIHDR& h, std::uint32_t x, std::uint32_t y) const {
    if (h.KeyMask.size() == std::size_t(h.Width) * std::size_t(h.Height))
      return h.KeyMask[std::size_t(y) * h.Width + x] != 0;
    return Owner->ReadPixel(int(x), int(y)) == Colour;
  }

  /// Pixel k of the raw row, from column x of image row y.
  void Apply(const TChunkIHDR& h, std::uint8_t* raw, std::uint32_t k, std::uint32_t x,
             std::uint32_t y) const {
    if (Bytes > 0) {
      std::uint8_t* d = raw + std::size_t(k) * Bytes;
      if (Shows(h, x, y))
        std::memcpy(d, Sample, Bytes);
      else if (std::memcmp(d, Sample, Bytes) == 0)
        d[Bytes - 1] ^= 1;
      return;
    }
    const unsigned v = SampleAt(raw, k, Depth);
    if (Shows(h, x, y))
      SetSampleAt(raw, k, Depth, Value);
    else if (v == Value)
      SetSampleAt(raw, k, Depth, v ^ 1u);
  }
};

/// The 16-bit samples of one image row as the file held them (nullptr when
/// not known), and what decoding made of each for the buffers: a colour's
/// high byte through the decoding gamma table, a grey or alpha one as it is.
struct TWideRow {
  const std::uint16_t* Samples = nullptr;
  std::uint32_t Channels = 1;
  const std::array<std::uint8_t, 256>* Decoding = nullptr;

  TWideRow(const TChunkIHDR& h, const std::array<std::uint8_t, 256>& decoding, std::uint32_t y)
      : Channels(std::uint32_t(TChunkIHDR::ChannelsOf(h.ColorType))), Decoding(&decoding) {
    const std::size_t all = std::size_t(h.Width) * std::size_t(h.Height) * Channels;
    if (h.BitDepth == 16 && h.WideSamples.size() == all)
      Samples = h.WideSamples.data() + std::size_t(y) * h.Width * Channels;
  }

  /// Writes channel c of pixel x: the file's sample while the buffer still
  /// holds what decoding made of it, else the 8-bit value `written` as
  /// written × 257 (0 → 0, 255 → 65535).
  void Put(std::uint8_t* d, std::uint32_t x, std::uint32_t c, std::uint8_t buffered,
           std::uint8_t written, bool colour) const {
    if (Samples != nullptr) {
      const std::uint16_t s = Samples[std::size_t(x) * Channels + c];
      const std::uint8_t made = colour ? (*Decoding)[s >> 8] : std::uint8_t(s >> 8);
      if (made == buffered) {
        d[0] = std::uint8_t(s >> 8);
        d[1] = std::uint8_t(s);
        return;
      }
    }
    d[0] = written;
    d[1] = written;
  }
};

/// Turns buffer pixels back into file samples: pixel k of the raw row from
/// column x0 + k × dx of image row y.
void RawRow(TChunkIHDR& h, const std::array<std::uint8_t, 256>& g,
            const std::array<std::uint8_t, 256>& decoding, const TKey& key, std::uint8_t* raw,
            std::uint32_t rowBytes, std::uint32_t n, std::uint32_t x0, std::uint32_t dx,
            std::uint32_t y) {
  const std::uint8_t* in = h.ImageRow(y);
  const std::uint8_t* alpha = h.ImageAlpha() ? h.ImageAlpha() + std::size_t(y) * h.Width : nullptr;
  const int depth = h.BitDepth;
  const TWideRow wide(h, decoding, y);
  switch (h.ColorType) {
  case 0:
  case 3:
    if (depth == 16) {
      for (std::uint32_t k = 0, x = x0; k < n; ++k, x += dx)
        wide.Put(raw + 2 * k, x, 0, in[x], in[x], false);
    } else if (depth == 8 && dx == 1) {
      std::memcpy(raw, in + x0, n);
    } else if (dx == 1 && depth == h.BufferBits()) {
      std::memcpy(raw, in, rowBytes);
    } else {
      std::memset(raw, 0, rowBytes);
      for (std::uint32_t k = 0, x = x0; k < n; ++k, x += dx)
        SetSampleAt(raw, k, depth, SampleAt(in, x, h.BufferBits()));
    }
    break;
  case 2:
    for (std::uint32_t k = 0, x = x0; k < n; ++k, x += dx) {
      const std::uint8_t* s = in + 3 * std::size_t(x);
      if (depth == 16) {
        std::uint8_t* d = raw + 6 * std::size_t(k);
        wide.Put(d, x, 0, s[2], g[s[2]], true);
        wide.Put(d + 2, x, 1, s[1], g[s[1]], true);
        wide.Put(d + 4, x, 2, s[0], g[s[0]], true);
      } else {
        std::uint8_t* d = raw + 3 * std::size_t(k);
        d[0] = g[s[2]], d[1] = g[s[1]], d[2] = g[s[0]];
      }
    }
    break;
  case 4:
    for (std::uint32_t k = 0, x = x0; k < n; ++k, x += dx) {
      if (depth == 16) {
        std::uint8_t* d = raw + 4 * std::size_t(k);
        wide.Put(d, x, 0, in[x], in[x], false);
        wide.Put(d + 2, x, 1, alpha[x], alpha[x], false);
      } else {
        raw[2 * k] = in[x];
        raw[2 * k + 1] = alpha[x];
      }
    }
    break;
  case 6:
    for (std::uint32_t k = 0, x = x0; k < n; ++k, x += dx) {
      const std::uint8_t* s = in + 3 * std::size_t(x);
      if (depth == 16) {
        std::uint8_t* d = raw + 8 * std::size_t(k);
        wide.Put(d, x, 0, s[2], g[s[2]], true);
        wide.Put(d + 2, x, 1, s[1], g[s[1]], true);
        wide.Put(d + 4, x, 2, s[0], g[s[0]], true);
        wide.Put(d + 6, x, 3, alpha[x], alpha[x], false);
      } else {
        std::uint8_t* d = raw + 4 * std::size_t(k);
        d[0] = g[s[2]], d[1] = g[s[1]], d[2] = g[s[0]], d[3] = alpha[x];
      }
    }
    break;
  default: break;
  }
  if (key.On)
    for (std::uint32_t k = 0, x = x0; k < n; ++k, x += dx) key.Apply(h, raw, k, x, y);
}

/// Scores runs: positions from 2 on equal to one of the two bytes before.
int Score(const std::uint8_t* c, std::uint32_t rowBytes) {
  int score = 0;
  for (std::uint32_t j = 2; j < rowBytes; ++j)
    if (c[j] == c[j - 1] || c[j] == c[j - 2]) ++score;
  return score;
}

/// Computes the candidates of the set and picks the filter type.
int ChooseFilter(std::uint8_t set, const std::uint8_t* r, std::vector<std::uint8_t>* cand,
                 std::uint32_t rowBytes, std::uint32_t o) {
  std::uint8_t* p = cand[0].data();
  for (int t = 1; t <= 4; ++t) {
    if ((set & (1 << t)) == 0) continue;
    std::uint8_t* c = cand[t].data();
    for (std::uint32_t i = 0; i < rowBytes; ++i) {
      const int left = i >= o ? r[i - o] : 0, upLeft = i >= o ? p[i - o] : 0;
      switch (t) {
      case 1: c[i] = std::uint8_t(r[i] - left); break;
      case 2: c[i] = std::uint8_t(r[i] - p[i]); break;
      case 3: c[i] = std::uint8_t(r[i] - ((p[i] + left) >> 1)); break;
      case 4: c[i] = std::uint8_t(r[i] - Paeth(left, p[i], upLeft)); break;
      }
    }
  }
  std::memcpy(p, r, rowBytes);
  if ((set & 0x1F) == 0 || (set & 0x1F) == 1) return 0;
  int best = 0, top = 0;
  for (int t = 0; t <= 4; ++t) {
    if ((set & (1 << t)) == 0) continue;
    if ((set & 0x1F) == (1 << t)) return t;
    const int score = Score(cand[t].data(), rowBytes);
    if (score > top) {
      best = t;
      top = score;
    }
  }
  return best;
}

} // namespace

bool TChunkIDAT::WriteTo(TStream& stream) {
  TChunkIHDR& header = Header();
  if (header.ImageData() == nullptr) TPngPicture::Fail<EPngInvalidIHDR>(PngTexts::InvalidIHDR);
  const std::uint32_t width = header.Width, height = header.Height;
  std::uint32_t rowBytes = 0, offset = 0;
  TPngPicture::RowLayoutOf(header.ColorType, header.BitDepth, width, rowBytes, offset);
  const std::uint8_t set = owner_->RowFilterSet;
  std::vector<std::uint8_t> raw(rowBytes + 1, 0), cand[5];
  cand[0].assign(rowBytes + 1, 0);
  for (int t = 1; t <= 4; ++t)
    if ((set & (1 << t)) != 0) cand[t].assign(rowBytes + 1, 0);
  TIdatWriter writer(stream, owner_->IdatLimit(), owner_->DeflateLevel);
  const auto& gamma = owner_->EncodingGamma;
  const auto& decoding = owner_->DecodingGamma;
  const TKey key(*owner_, header);
  auto sendRow = [&](std::uint32_t bytes) {
    const std::uint8_t t = std::uint8_t(ChooseFilter(set, raw.data(), cand, bytes, offset));
    writer.Feed(&t, 1);
    writer.Feed(cand[t].data(), bytes);
  };
  if (owner_->Interlacing == 0) {
    for (std::uint32_t y = 0; y < height; ++y) {
      RawRow(header, gamma, decoding, key, raw.data(), rowBytes, width, 0, 1, y);
      sendRow(rowBytes);
    }
  } else if (owner_->Interlacing == 1) {
    for (const TPass& pass : kPasses) {
      const std::uint32_t n = PassWidth(pass, width);
      std::uint32_t bytes = 0, unused = 0;
      TPngPicture::RowLayoutOf(header.ColorType, header.BitDepth, n, bytes, unused);
      std::fill(cand[0].begin(), cand[0].end(), std::uint8_t(0));
      if (bytes == 0) continue;
      for (std::uint32_t y = pass.row; y < height; y += pass.rowStep) {
        RawRow(header, gamma, decoding, key, raw.data(), bytes, n, pass.col, pass.colStep, y);
        sendRow(bytes);
      }
    }
  }
  writer.Finish();
  return true;
}
