#include "platform/decoders/Jp2Core.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skdec {
namespace {

int OpenRegularJp2(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void QuietHandler(const char*, void*) {}

} // namespace

/// A decoder, its stream and the image its header gave, released together.
struct TCodecScope {
  opj_stream_t* Stream = nullptr;
  opj_codec_t* Codec = nullptr;
  opj_image_t* Image = nullptr;
  ~TCodecScope() { Reset(); }
  void Reset() {
    if (Image) opj_image_destroy(Image);
    if (Codec) opj_destroy_codec(Codec);
    if (Stream) opj_stream_destroy(Stream);
    Image = nullptr, Codec = nullptr, Stream = nullptr;
  }
};

namespace {

/// The decoded tiles a tiled image keeps (samples).
constexpr std::int64_t kKeptSamples = std::int64_t(1) << 25;

/// Opens the file and reads the main header at `level` (reduce factor).
bool StartDecoding(const std::string& path, bool codestream, int level, TCodecScope& s) {
  s.Stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
  if (!s.Stream) return false;
  s.Codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  if (!s.Codec) return false;
  opj_set_error_handler(s.Codec, QuietHandler, nullptr);
  opj_set_warning_handler(s.Codec, QuietHandler, nullptr);
  opj_set_info_handler(s.Codec, QuietHandler, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  params.cp_reduce = OPJ_UINT32(level);
  if (!opj_setup_decoder(s.Codec, &params)) return false;
  return opj_read_header(s.Stream, s.Codec, &s.Image) != 0 && s.Image != nullptr;
}

int CeilShift(std::int64_t v, int level) {
  return int((v + (std::int64_t(1) << level) - 1) >> level);
}

std::uint64_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v = (v << 8) | p[i];
  return v;
}

/// The image and tile grid of a codestream's SIZ segment, read before the
/// decoder sees the file, and the bytes the codestream spans.
struct TSiz {
  std::uint64_t Xsiz = 0, Ysiz = 0, XOsiz = 0, YOsiz = 0, XTsiz = 0, YTsiz = 0, XTOsiz = 0,
                YTOsiz = 0, Components = 0, Bytes = 0;
  std::uint64_t Start = 0; // the codestream's first byte in the file
  int Precision = 0;       // of component 0
  bool Signed = false;
  bool Subsampled = false; // a component sampled at other than every pixel
  int Resolutions = 0;     // of component 0, from COD or its COC; 0 when not read
};

/// Tiled images of more tiles than this are opened from the main header as
/// read here: the decoder's own reading of it builds tables for every tile,
/// costly for many small tiles, and waits for the first decode.
constexpr std::uint64_t kHeaderTiles = 256;

/// Finds the codestream (the file itself, or a JP2 file's contiguous
/// codestream box) and reads its SIZ; false when there is none.
bool ReadSiz(std::FILE* f, bool codestream, TSiz& siz) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(f);
  if (end < 0) return false;
  std::uint64_t at = 0, size = std::uint64_t(end);
  if (!codestream) {
    // top-level boxes until the codestream box
    bool found = false;
    for (int box = 0; box < 256 && at + 8 <= std::uint64_t(end); ++box) {
      std::uint8_t head[16];
      if (std::fseek(f, long(at), SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8) return false;
      std::uint64_t length = BigEndian(head, 4), header = 8;
      if (length == 1) {
        if (std::fread(head + 8, 1, 8, f) != 8) return false;
        length = BigEndian(head + 8, 8), header = 16;
      } else if (length == 0) {
        length = std::uint64_t(end) - at;
      }
      if (length < header || length > std::uint64_t(end) - at) return false;
      if (std::memcmp(head + 4, "jp2c", 4) == 0) {
        at += header, size = length - header, found = true;
        break;
      }
      at += length;
    }
    if (!found) return false;
  }
  std::uint8_t m[42];
  if (size < sizeof m || std::fseek(f, long(at), SEEK_SET) != 0 || std::fread(m, 1, sizeof m, f) != sizeof m)
    return false;
  if (m[0] != 0xFF || m[1] != 0x4F || m[2] != 0xFF || m[3] != 0x51) return false;
  siz.Xsiz = BigEndian(m + 8, 4), siz.Ysiz = BigEndian(m + 12, 4);
  siz.XOsiz = BigEndian(m + 16, 4), siz.YOsiz = BigEndian(m + 20, 4);
  siz.XTsiz = BigEndian(m + 24, 4), siz.YTsiz = BigEndian(m + 28, 4);
  siz.XTOsiz = BigEndian(m + 32, 4), siz.YTOsiz = BigEndian(m + 36, 4);
  siz.Components = BigEndian(m + 40, 2);
  siz.Bytes = size;
  siz.Start = at;
  return true;
}

/// Reads the components of the SIZ segment and the main header's COD and
/// COC segments up to the first tile (number of resolutions of component
/// 0); false on a damaged or incomplete main header.
bool ReadMainHeader(std::FILE* f, TSiz& siz) {
  if (siz.Components < 1 || siz.Components > 16384) return false;
  std::uint8_t head[4];
  if (std::fseek(f, long(siz.Start + 2), SEEK_SET) != 0 || std::fread(head, 1, 4, f) != 4) return false;
  const std::uint64_t sizLength = BigEndian(head + 2, 2);
  if (sizLength != 38 + 3 * siz.Components || 2 + 2 + sizLength > siz.Bytes) return false;
  std::vector<std::uint8_t> comps(std::size_t(3 * siz.Components));
  if (std::fseek(f, long(siz.Start + 42), SEEK_SET) != 0 || std::fread(comps.data(), 1, comps.size(), f) != comps.size())
    return false;
  siz.Precision = (comps[0] & 0x7F) + 1;
  siz.Signed = (comps[0] & 0x80) != 0;
  for (std::size_t c = 0; c < comps.size(); c += 3)
    if (comps[c + 1] != 1 || comps[c + 2] != 1) siz.Subsampled = true;
  // the markers after SIZ, each with its length, until the first tile-part
  int fromCod = 0, fromCoc = 0;
  std::uint64_t at = 4 + sizLength;
  for (int marker = 0; marker < 4096; ++marker) {
    std::uint8_t m[4];
    if (at + 4 > siz.Bytes || std::fseek(f, long(siz.Start + at), SEEK_SET) != 0 || std::fread(m, 1, 4, f) != 4)
      return false;
    if (m[0] != 0xFF) return false;
    if (m[1] == 0x90) break; // SOT
    const std::uint64_t length = BigEndian(m + 2, 2);
    if (length < 2 || at + 2 + length > siz.Bytes) return false;
    if (m[1] == 0x52 || m[1] == 0x53) {
      std::uint8_t b[12];
      const std::size_t n = std::size_t(std::min<std::uint64_t>(length - 2, sizeof b));
      if (std::fread(b, 1, n, f) != n) return false;
      if (m[1] == 0x52 && n >= 6) fromCod = b[5] + 1; // Scod, progression, layers (2), MCT, levels
      const std::size_t index = siz.Components < 257 ? 1 : 2;
      if (m[1] == 0x53 && n >= index + 2 && BigEndian(b, int(index)) == 0) fromCoc = b[index + 1] + 1;
    }
    at += 2 + length;
  }
  siz.Resolutions = fromCoc ? fromCoc : fromCod;
  return siz.Resolutions >= 1 && siz.Resolutions <= 33;
}

/// Whether the tile grid can be decoded within the limits: every tile needs
/// a tile-part of at least 14 bytes (SOT and SOD), a tile index has 16
/// bits, and a tile of a tiled image is decoded whole.
bool TileGridWithinLimits(const TSiz& s) {
  if (s.XTsiz == 0 || s.YTsiz == 0 || s.Components == 0) return false;
  if (s.Xsiz <= s.XOsiz || s.Ysiz <= s.YOsiz || s.XTOsiz > s.XOsiz || s.YTOsiz > s.YOsiz)
    return false;
  const std::uint64_t across = (s.Xsiz - s.XTOsiz + s.XTsiz - 1) / s.XTsiz;
  const std::uint64_t down = (s.Ysiz - s.YTOsiz + s.YTsiz - 1) / s.YTsiz;
  const std::uint64_t tiles = across * down; // each at most 2^32
  if (tiles == 0 || tiles > 65535 || tiles * 14 > s.Bytes) return false;
  const std::uint64_t w = std::min(s.XTsiz, s.Xsiz - s.XOsiz), h = std::min(s.YTsiz, s.Ysiz - s.YOsiz);
  return tiles == 1 || w * h * s.Components <= std::uint64_t(kJp2MaxTileSamples);
}

/// A decoded tile at one level: its place in level pixels and its samples.
struct TKeptTile {
  int Level = 0;
  std::uint32_t Index = 0;
  int X0 = 0, Y0 = 0, Width = 0, Height = 0;
  std::vector<std::vector<std::int32_t>> Planes;
  std::int64_t Samples() const { return std::int64_t(Width) * Height * std::int64_t(Planes.size()); }
};

/// The samples of an area assembled from tiles, which an area keeps.
struct TOwnedPlanes {
  std::vector<std::vector<std::int32_t>> Planes;
};

} // namespace

/// The decoder of a tiled image: the header read once, tiles decoded one by
/// one at the level asked, the most recent kept and found by level and
/// index.
struct TJp2State {
  TCodecScope Scope;
  bool Ready = false;
  bool Fresh = false; // the header read, nothing decoded yet
  bool Unreadable = false; // the decoder refused the header: nothing decodes
  int Level = 0;
  std::uint32_t Tx0 = 0, Ty0 = 0, Tdx = 1, Tdy = 1, Tw = 1, Th = 1;
  std::list<TKeptTile> Kept; // most recent first
  std::unordered_map<std::uint64_t, std::list<TKeptTile>::iterator> KeptAt; // by KeptKey
  std::int64_t KeptSamples = 0;
  std::set<std::uint32_t> Failed; // tiles that did not decode
  TJp2DecodeCounts Counts;
  std::mutex Lock;

  static std::uint64_t KeptKey(int level, std::uint32_t index) { return std::uint64_t(level) << 32 | index; }
  const TKeptTile* Find(int level, std::uint32_t index) {
    const auto it = KeptAt.find(KeptKey(level, index));
    if (it == KeptAt.end()) return nullptr;
    Kept.splice(Kept.begin(), Kept, it->second); // the iterator stays valid
    return &*it->second;
  }
  void Keep(TKeptTile&& t) {
    KeptSamples += t.Samples();
    Kept.push_front(std::move(t));
    KeptAt[KeptKey(Kept.front().Level, Kept.front().Index)] = Kept.begin();
  }
  /// Lets the least recent tiles go down to `samples` (one stays).
  void Trim(std::int64_t samples) {
    while (KeptSamples > samples && Kept.size() > 1) {
      KeptSamples -= Kept.back().Samples();
      KeptAt.erase(KeptKey(Kept.back().Level, Kept.back().Index));
      Kept.pop_back();
    }
  }
};

TJp2Source::TJp2Source() = default;
TJp2Source::~TJp2Source() = default;

bool TJp2Source::Open(const std::string& path) {
  path_ = path;
  info_ = TJp2Info{};
  state_.reset();
  std::uint8_t sig[12] = {0};
  {
    // A regular file only, opened without waiting (a FIFO is refused here,
    // before the decoder opens the name itself). This library stands alone,
    // so it checks as the runtime's opener does.
    const int fd = OpenRegularJp2(path);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    const std::size_t n = std::fread(sig, 1, sizeof sig, f);
    static const std::uint8_t jp2[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    bool known = true;
    if (n == 12 && std::memcmp(sig, jp2, 12) == 0)
      codestream_ = false;
    else if (n >= 4 && sig[0] == 0xFF && sig[1] == 0x4F && sig[2] == 0xFF && sig[3] == 0x51)
      codestream_ = true;
    else
      known = false;
    // The tile grid is checked before the decoder builds its tile tables.
    TSiz siz;
    known = known && ReadSiz(f, codestream_, siz) && TileGridWithinLimits(siz);
    const std::uint64_t across = known ? (siz.Xsiz - siz.XTOsiz + siz.XTsiz - 1) / siz.XTsiz : 0;
    const std::uint64_t down = known ? (siz.Ysiz - siz.YTOsiz + siz.YTsiz - 1) / siz.YTsiz : 0;
    if (known && across * down > kHeaderTiles) {
      // many tiles: the image as the main header gives it, the decoder read at the first decode
      const bool whole = ReadMainHeader(f, siz);
      std::fclose(f);
      const std::uint64_t w = siz.Xsiz - siz.XOsiz, h = siz.Ysiz - siz.YOsiz;
      if (!whole || siz.Subsampled || siz.Precision > 32 || w > 0x7FFFFFFF || h > 0x7FFFFFFF ||
          siz.Xsiz > 0x7FFFFFFF || siz.Ysiz > 0x7FFFFFFF || std::int64_t(w * h) > kJp2MaxPixels)
        return false;
      originX_ = int(siz.XOsiz), originY_ = int(siz.YOsiz);
      info_.Width = int(w), info_.Height = int(h);
      info_.Components = int(siz.Components);
      info_.Precision = siz.Precision;
      info_.Signed = siz.Signed;
      info_.Resolutions = siz.Resolutions;
      auto state = std::make_unique<TJp2State>();
      state->Tx0 = std::uint32_t(siz.XTOsiz), state->Ty0 = std::uint32_t(siz.YTOsiz);
      state->Tdx = std::uint32_t(siz.XTsiz), state->Tdy = std::uint32_t(siz.YTsiz);
      state->Tw = std::uint32_t(across), state->Th = std::uint32_t(down);
      state_ = std::move(state);
      return true;
    }
    std::fclose(f);
    if (!known) return false;
  }
  TCodecScope s;
  if (!StartDecoding(path, codestream_, 0, s)) return false;
  const opj_image_t* im = s.Image;
  if (im->numcomps < 1 || im->numcomps > 16384 || !im->comps) return false;
  if (im->x1 <= im->x0 || im->y1 <= im->y0) return false;
  for (OPJ_UINT32 c = 0; c < im->numcomps; ++c) {
    const opj_image_comp_t& k = im->comps[c];
    if (k.dx != 1 || k.dy != 1 || k.prec < 1 || k.prec > 32) return false;
  }
  const std::int64_t w = std::int64_t(im->x1) - im->x0, h = std::int64_t(im->y1) - im->y0;
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || w * h > kJp2MaxPixels) return false;
  originX_ = int(im->x0);
  originY_ = int(im->y0);
  info_.Width = int(w);
  info_.Height = int(h);
  info_.Components = int(im->numcomps);
  info_.Precision = int(im->comps[0].prec);
  info_.Signed = im->comps[0].sgnd != 0;
  opj_codestream_info_v2_t* cs = opj_get_cstr_info(s.Codec);
  if (!cs) return false;
  int resolutions = int(cs->m_default_tile_info.tccp_info ? cs->m_default_tile_info.tccp_info[0].numresolutions : 1);
  auto state = std::make_unique<TJp2State>();
  state->Tx0 = cs->tx0, state->Ty0 = cs->ty0, state->Tdx = cs->tdx, state->Tdy = cs->tdy;
  state->Tw = cs->tw, state->Th = cs->th;
  opj_destroy_cstr_info(&cs);
  if (resolutions < 1 || resolutions > 33) return false;
  if (state->Tdx == 0 || state->Tdy == 0 || std::uint64_t(state->Tw) * state->Th > 65535) return false;
  info_.Resolutions = resolutions;
  if (std::uint64_t(state->Tw) * state->Th > 1) {
    // A tiled image keeps this decoder: its header is not read again.
    std::swap(state->Scope.Stream, s.Stream);
    std::swap(state->Scope.Codec, s.Codec);
    std::swap(state->Scope.Image, s.Image);
    state->Ready = state->Fresh = true;
    state_ = std::move(state);
  }
  return true;
}

int TJp2Source::LevelWidth(int level) const {
  return CeilShift(std::int64_t(originX_) + info_.Width, level) - CeilShift(originX_, level);
}

int TJp2Source::LevelHeight(int level) const {
  return CeilShift(std::int64_t(originY_) + info_.Height, level) - CeilShift(originY_, level);
}

bool TJp2Source::Decode(int level, int x0, int y0, int x1, int y1, TJp2Area& out) const {
  out = TJp2Area{};
  if (level < 0 || level >= info_.Resolutions) return false;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, info_.Width), y1 = std::min(y1, info_.Height);
  if (x1 <= x0 || y1 <= y0) return false;
  const std::int64_t w = CeilShift(std::int64_t(originX_) + x1, level) - CeilShift(std::int64_t(originX_) + x0, level);
  const std::int64_t h = CeilShift(std::int64_t(originY_) + y1, level) - CeilShift(std::int64_t(originY_) + y0, level);
  if (w <= 0 || h <= 0 || w * h * info_.Components > kJp2MaxDecodeSamples) return false;
  return state_ ? DecodeTiles(level, x0, y0, x1, y1, out) : DecodeArea(level, x0, y0, x1, y1, out);
}

bool TJp2Source::DecodeArea(int level, int x0, int y0, int x1, int y1, TJp2Area& out) const {
  TCodecScope s;
  if (!StartDecoding(path_, codestream_, level, s)) return false;
  return DecodeAreaWith(s, level, x0, y0, x1, y1, out);
}

bool TJp2Source::DecodeAreaWith(TCodecScope& s, int level, int x0, int y0, int x1, int y1, TJp2Area& out) const {
  if (s.Image->numcomps != OPJ_UINT32(info_.Components)) return false;
  if (!opj_set_decode_area(s.Codec, s.Image, originX_ + x0, originY_ + y0, originX_ + x1,
                           originY_ + y1))
    return false;
  if (!opj_decode(s.Codec, s.Stream, s.Image)) return false;
  opj_end_decompress(s.Codec, s.Stream);
  // The decoder leaves the component origin in full-resolution units: the
  // area's place at the level is computed here, its size checked.
  out.X0 = CeilShift(std::int64_t(originX_) + x0, level) - CeilShift(originX_, level);
  out.Y0 = CeilShift(std::int64_t(originY_) + y0, level) - CeilShift(originY_, level);
  out.Width = CeilShift(std::int64_t(originX_) + x1, level) - CeilShift(originX_, level) - out.X0;
  out.Height = CeilShift(std::int64_t(originY_) + y1, level) - CeilShift(originY_, level) - out.Y0;
  out.Planes.resize(std::size_t(info_.Components));
  out.Strides.resize(std::size_t(info_.Components));
  for (int c = 0; c < info_.Components; ++c) {
    const opj_image_comp_t& k = s.Image->comps[c];
    if (!k.data || int(k.w) != out.Width || int(k.h) != out.Height) return false;
    out.Planes[std::size_t(c)] = k.data;
    out.Strides[std::size_t(c)] = k.w;
  }
  // the area keeps the decoded image; the scope lets it go
  out.Owner = std::shared_ptr<void>(s.Image, [](void* image) {
    opj_image_destroy(static_cast<opj_image_t*>(image));
  });
  s.Image = nullptr;
  return true;
}

TJp2DecodeCounts TJp2Source::Counts() const {
  if (!state_) return {};
  std::lock_guard<std::mutex> hold(state_->Lock);
  return state_->Counts;
}

bool TJp2Source::DecodeOneTile(TJp2State& st, int level, std::uint32_t index, int x0, int y0, int w,
                               int h) const {
  if (!st.Ready) {
    // A decoder that failed on a tile, or decoded an area, is read afresh.
    st.Scope.Reset();
    if (!StartDecoding(path_, codestream_, 0, st.Scope)) {
      st.Unreadable = true;
      return false;
    }
    st.Ready = true;
    st.Level = 0;
  }
  st.Fresh = false;
  if (level != st.Level) {
    if (!opj_set_decoded_resolution_factor(st.Scope.Codec, OPJ_UINT32(level))) return false;
    st.Level = level;
  }
  ++st.Counts.TileDecodes;
  opj_image_t* im = st.Scope.Image;
  const std::size_t comps = std::size_t(info_.Components);
  if (!opj_get_decoded_tile(st.Scope.Codec, st.Scope.Stream, im, index) || im->numcomps != comps) {
    st.Failed.insert(index);
    st.Ready = false;
    return false;
  }
  TKeptTile t;
  t.Level = level, t.Index = index, t.X0 = x0, t.Y0 = y0, t.Width = w, t.Height = h;
  for (std::size_t c = 0; c < comps; ++c) {
    const opj_image_comp_t& k = im->comps[c];
    if (!k.data || int(k.w) != w || int(k.h) != h) {
      st.Failed.insert(index);
      return false;
    }
    t.Planes.emplace_back(k.data, k.data + std::size_t(k.w) * k.h);
  }
  st.Keep(std::move(t));
  return true;
}

bool TJp2Source::DecodeTiles(int level, int x0, int y0, int x1, int y1, TJp2Area& out) const {
  TJp2State& st = *state_;
  std::lock_guard<std::mutex> hold(st.Lock);
  if (st.Unreadable) return false;
  // the tiles the area meets, in reference grid units
  const std::int64_t ax0 = std::int64_t(originX_) + x0, ax1 = std::int64_t(originX_) + x1;
  const std::int64_t ay0 = std::int64_t(originY_) + y0, ay1 = std::int64_t(originY_) + y1;
  const std::int64_t c0 = std::max<std::int64_t>(0, (ax0 - st.Tx0) / st.Tdx);
  const std::int64_t c1 = std::min<std::int64_t>(st.Tw - 1, (ax1 - 1 - st.Tx0) / st.Tdx);
  const std::int64_t r0 = std::max<std::int64_t>(0, (ay0 - st.Ty0) / st.Tdy);
  const std::int64_t r1 = std::min<std::int64_t>(st.Th - 1, (ay1 - 1 - st.Ty0) / st.Tdy);
  if (c1 < c0 || r1 < r0) return false;
  const int lox = CeilShift(originX_, level), loy = CeilShift(originY_, level);
  const std::int64_t imageX1 = std::int64_t(originX_) + info_.Width;
  const std::int64_t imageY1 = std::int64_t(originY_) + info_.Height;
  // tile column or row -> its first and end reference grid coordinate inside the image
  auto left = [&](std::int64_t c) { return std::max<std::int64_t>(st.Tx0 + c * st.Tdx, originX_); };
  auto right = [&](std::int64_t c) { return std::min<std::int64_t>(st.Tx0 + (c + 1) * st.Tdx, imageX1); };
  auto top = [&](std::int64_t r) { return std::max<std::int64_t>(st.Ty0 + r * st.Tdy, originY_); };
  auto bottom = [&](std::int64_t r) { return std::min<std::int64_t>(st.Ty0 + (r + 1) * st.Tdy, imageY1); };
  const std::int64_t comps64 = info_.Components;
  struct TPlace {
    std::uint32_t Index;
    int X0, Y0, Width, Height; // at the level
    std::int64_t Column, Row;
  };
  std::vector<TPlace> places, missing;
  std::int64_t missingWork = 0;
  std::int64_t mc0 = c1, mc1 = c0, mr0 = r1, mr1 = r0; // the columns and rows of the missing tiles
  for (std::int64_t r = r0; r <= r1; ++r)
    for (std::int64_t c = c0; c <= c1; ++c) {
      const TPlace p{std::uint32_t(r * st.Tw + c), CeilShift(left(c), level) - lox, CeilShift(top(r), level) - loy,
                     CeilShift(right(c), level) - CeilShift(left(c), level),
                     CeilShift(bottom(r), level) - CeilShift(top(r), level), c, r};
      if (p.Width <= 0 || p.Height <= 0) continue;
      if (st.Failed.count(p.Index)) return false;
      places.push_back(p);
      if (st.KeptAt.count(TJp2State::KeptKey(level, p.Index))) continue;
      missing.push_back(p);
      missingWork += std::int64_t(p.Width) * p.Height * comps64 + kJp2TileWork;
      mc0 = std::min(mc0, c), mc1 = std::max(mc1, c), mr0 = std::min(mr0, r), mr1 = std::max(mr1, r);
    }
  if (missingWork > workLimit_) return false;

  // Many missing tiles: one pass over the file decodes the whole tiles
  // holding them, as one area; a failure there leaves them to be decoded
  // one by one, which finds the tile at fault. The header of an image of
  // many tiles costs about what decoding some of them does: a decoder read
  // afresh for the area pays when the area holds half the tiles or more,
  // the decoder of Open when it has decoded nothing yet.
  TJp2Area area;
  bool inArea = false;
  const std::int64_t allTiles = std::int64_t(st.Tw) * st.Th;
  const bool fresh = st.Ready && st.Fresh;
  if (int(missing.size()) > kJp2FewTiles && (fresh || 2 * std::int64_t(missing.size()) >= allTiles)) {
    const std::int64_t bx0 = left(mc0), bx1 = right(mc1), by0 = top(mr0), by1 = bottom(mr1);
    const std::int64_t areaWork =
        std::int64_t(CeilShift(bx1, level) - CeilShift(bx0, level)) * (CeilShift(by1, level) - CeilShift(by0, level)) *
            comps64 +
        (mc1 - mc0 + 1) * (mr1 - mr0 + 1) * kJp2TileWork;
    if (areaWork <= workLimit_) {
      ++st.Counts.AreaDecodes;
      const int x0 = int(bx0 - originX_), y0 = int(by0 - originY_), x1 = int(bx1 - originX_),
                y1 = int(by1 - originY_);
      if (fresh) {
        // the decoder of Open is spent by the area: read afresh for the next tiles
        st.Ready = st.Fresh = false;
        inArea = opj_set_decoded_resolution_factor(st.Scope.Codec, OPJ_UINT32(level)) &&
                 DecodeAreaWith(st.Scope, level, x0, y0, x1, y1, area);
        st.Scope.Reset();
      } else {
        inArea = DecodeArea(level, x0, y0, x1, y1, area);
      }
    }
  }
  if (!inArea) {
    for (const TPlace& p : missing)
      if (!DecodeOneTile(st, level, p.Index, p.X0, p.Y0, p.Width, p.Height)) {
        out = TJp2Area{};
        return false;
      }
  }

  auto owned = std::make_shared<TOwnedPlanes>();
  out.X0 = CeilShift(ax0, level) - lox, out.Y0 = CeilShift(ay0, level) - loy;
  out.Width = CeilShift(ax1, level) - lox - out.X0, out.Height = CeilShift(ay1, level) - loy - out.Y0;
  const std::size_t comps = std::size_t(info_.Components);
  owned->Planes.assign(comps, std::vector<std::int32_t>(std::size_t(out.Width) * std::size_t(out.Height)));
  // the part of each tile inside the area, from the tile kept or the area decoded
  for (const TPlace& p : places) {
    const TKeptTile* kept = st.Find(level, p.Index);
    if (!kept && !inArea) {
      out = TJp2Area{};
      return false;
    }
    const int cx0 = std::max(p.X0, out.X0), cx1 = std::min(p.X0 + p.Width, out.X0 + out.Width);
    const int cy0 = std::max(p.Y0, out.Y0), cy1 = std::min(p.Y0 + p.Height, out.Y0 + out.Height);
    for (std::size_t c = 0; c < comps && cx0 < cx1; ++c) {
      const std::int32_t* from = kept ? kept->Planes[c].data() : area.Planes[c];
      const std::size_t stride = kept ? std::size_t(p.Width) : area.Strides[c];
      const int fx = kept ? p.X0 : area.X0, fy = kept ? p.Y0 : area.Y0;
      for (int y = cy0; y < cy1; ++y)
        std::copy_n(from + std::size_t(y - fy) * stride + std::size_t(cx0 - fx), cx1 - cx0,
                    owned->Planes[c].data() + std::size_t(y - out.Y0) * std::size_t(out.Width) +
                        std::size_t(cx0 - out.X0));
    }
  }
  // the tiles of the area decoded stay too, as far as the tiles kept take them
  if (inArea && std::int64_t(area.Width) * area.Height * comps64 <= kKeptSamples) {
    for (const TPlace& p : missing) {
      TKeptTile t;
      t.Level = level, t.Index = p.Index, t.X0 = p.X0, t.Y0 = p.Y0, t.Width = p.Width, t.Height = p.Height;
      t.Planes.resize(comps);
      for (std::size_t c = 0; c < comps; ++c) {
        std::vector<std::int32_t>& plane = t.Planes[c];
        plane.resize(std::size_t(p.Width) * std::size_t(p.Height));
        for (int y = 0; y < p.Height; ++y)
          std::copy_n(area.Planes[c] + std::size_t(p.Y0 + y - area.Y0) * area.Strides[c] + std::size_t(p.X0 - area.X0),
                      p.Width, plane.data() + std::size_t(y) * std::size_t(p.Width));
      }
      st.Keep(std::move(t));
    }
  }
  // the most recent tiles stay
  st.Trim(kKeptSamples);
  out.Planes.resize(comps);
  out.Strides.assign(comps, std::size_t(out.Width));
  for (std::size_t c = 0; c < comps; ++c)
    out.Planes[c] = owned->Planes[c].data();
  out.Owner = owned;
  return true;
}

const TJp2Area* TJp2LevelCache::Level(const TJp2Source& source, int level) {
  if (level == level_) return failed_ ? nullptr : &area_;
  const std::int64_t pixels = std::int64_t(source.LevelWidth(level)) * source.LevelHeight(level);
  if (pixels * source.Info().Components > 3 * kJp2LevelCachePixels) return nullptr;
  level_ = level;
  failed_ = !source.Decode(level, 0, 0, source.Info().Width, source.Info().Height, area_);
  return failed_ ? nullptr : &area_;
}

} // namespace skdec
