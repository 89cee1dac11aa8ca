// TPngPicture: loading and saving the chunk list, copying to and from
// pictures and bitmaps, the clipboard.
#include <algorithm>
#include <cstring>

#include "codecs/png/PngInternal.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"

using namespace png;

namespace {

// The fixed 8-byte PNG signature, checked on load and written first on every encoded save.
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

bool TypeIs(const std::uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

/// Reads through another stream and keeps every byte read, so that the
/// loader sees the file once and the picture can keep what it was made of.
/// Skipping forward reads the skipped bytes too; any other move away from
/// the end of what was kept (the loader makes none) spoils the copy. The
/// bytes are kept in blocks of at most 64 KiB, so that the copy costs the
/// file's size and not twice that while it grows.
class TKeepingStream : public TStream {
public:
  explicit TKeepingStream(TStream& source)
      : source_(source), start_(source.Position()), position_(start_) {}

  // A read that does not continue from the end of the kept bytes spoils the copy, though it still
  // returns the data.
  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (position_ != start_ + kept_) spoiled_ = true;
    const std::int64_t n = source_.Read(buffer, count);
    if (n > 0) {
      if (!spoiled_) Keep(static_cast<const std::uint8_t*>(buffer), std::size_t(n));
      position_ += n;
    }
    return n;
  }
  // The stream is read-only, and writing reports 0 bytes.
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  // A forward skip reads through Read in 4096-byte steps so the skipped bytes are kept. If the
  // source ends first, the rest falls through to a real seek, and the next read then spoils the
  // copy.
  std::int64_t Seek(std::int64_t offset, int origin) override {
    if (origin == soCurrent && offset > 0 && !spoiled_) {
      std::uint8_t block[4096];
      while (offset > 0) {
        const std::int64_t n = Read(block, std::min<std::int64_t>(offset, sizeof block));
        if (n <= 0) break;
        offset -= n;
      }
      if (offset == 0) return position_;
    }
    position_ = source_.Seek(offset, origin);
    return position_;
  }
  /// The bytes read, or none when they are not the whole stretch.
  TPngFileBlocks TakeKept() {
    // Returns nothing unless reading stopped exactly at the end of what was kept.
    if (spoiled_ || position_ != start_ + kept_) return {};
    return std::move(blocks_);
  }

private:
  // Each new block reserves twice the last one's capacity, clamped to 4096..65536. The blocks go
  // 4096, 8192, 16384, 32768, 65536, then 65536 each.
  void Keep(const std::uint8_t* p, std::size_t n) {
    kept_ += std::int64_t(n);
    while (n > 0) {
      if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        const std::size_t last = blocks_.empty() ? 0 : blocks_.back().capacity();
        blocks_.emplace_back();
        blocks_.back().reserve(std::clamp<std::size_t>(2 * last, 4096, 65536));
      }
      std::vector<std::uint8_t>& b = blocks_.back();
      const std::size_t take = std::min(n, b.capacity() - b.size());
      b.insert(b.end(), p, p + take);
      p += take;
      n -= take;
    }
  }

  TStream& source_;
  // start_ is the source position at construction, position_ follows every read and seek, and
  // kept_ counts the bytes kept.
  std::int64_t start_, position_, kept_ = 0;
  TPngFileBlocks blocks_;
  bool spoiled_ = false;
};

} // namespace

TPngPicture::TPngPicture() {
  ResetGamma();
}

TPngPicture::~TPngPicture() {
  RemoveAllChunks();
  DropPalette();
}

// Identity tables, so a value like 37 decodes and encodes as 37.
void TPngPicture::ResetGamma() {
  for (int i = 0; i < 256; ++i) {
    DecodingGamma[i] = std::uint8_t(i);
    EncodingGamma[i] = std::uint8_t(i);
  }
}

// Also drops the kept file bytes, so any later save encodes from the chunks.
void TPngPicture::RemoveAllChunks() {
  ResetGamma();
  loadedBytes_.reset();
  for (std::uint32_t i = 0; i < chunkList_.Count(); ++i)
    delete chunkList_.Item(i);
  chunkList_.SetCount(0);
}

// A header counts only at index 0 of the list.
bool TPngPicture::HasHeader() const {
  return chunkList_.Count() > 0 && dynamic_cast<TChunkIHDR*>(chunkList_.Item(0)) != nullptr;
}

TChunkIHDR& TPngPicture::HeaderChunk() const {
  if (!HasHeader()) Fail<EPNGHeaderNotPresent>(PngTexts::HeaderNotPresent);
  return *static_cast<TChunkIHDR*>(chunkList_.Item(0));
}

int TPngPicture::Width() const {
  return HasHeader() ? int(HeaderChunk().Width) : 0;
}

int TPngPicture::Height() const {
  return HasHeader() ? int(HeaderChunk().Height) : 0;
}

void TPngPicture::SetWidth(int) {
  Fail<EPngError>(PngTexts::CannotResize);
}

void TPngPicture::SetHeight(int) {
  Fail<EPngError>(PngTexts::CannotResize);
}

// Values below 65535 are raised to it, so 1000 becomes 65535 while 100000 stays.
void TPngPicture::SetIdatLimit(std::uint32_t n) {
  idatLimit_ = std::max<std::uint32_t>(n, 65535);
}

// rowBytes is a file row without its filter byte. offset is the byte distance to the left
// neighbour the filters use, at least 1. For grey depth 2 and width 10, rowBytes is (20 + 7) / 8 =
// 3 and offset is 1; for colour depth 16 it is 60 and 6. The 64-bit product avoids overflow.
void TPngPicture::RowLayoutOf(int colorType, int bitDepth, std::uint32_t width,
                              std::uint32_t& rowBytes, std::uint32_t& offset) {
  const std::uint64_t n = width, d = std::uint64_t(bitDepth);
  rowBytes = offset = 0;
  if (TChunkIHDR::BufferBitsOf(colorType, bitDepth) == 0) return;
  switch (colorType) {
  case 0:
    rowBytes = std::uint32_t((n * d + 7) / 8);
    offset = d == 16 ? 2 : 1;
    break;
  case 3:
    rowBytes = std::uint32_t((n * d + 7) / 8);
    offset = 1;
    break;
  case 2:
    rowBytes = std::uint32_t(n * d * 3 / 8);
    offset = std::uint32_t(d * 3 / 8);
    break;
  case 4:
    rowBytes = std::uint32_t(n * d * 2 / 8);
    offset = std::uint32_t(d / 4);
    break;
  case 6:
    rowBytes = std::uint32_t(n * d * 4 / 8);
    offset = std::uint32_t(d / 2);
    break;
  default: break;
  }
}

// Both are 0 when there is no header.
void TPngPicture::RowLayout(std::uint32_t& rowBytes, std::uint32_t& offset) const {
  rowBytes = offset = 0;
  if (!HasHeader()) return;
  const TChunkIHDR& h = HeaderChunk();
  RowLayoutOf(h.ColorType, h.BitDepth, h.Width, rowBytes, offset);
}

void TPngPicture::LoadFromStream(TStream& source) {
  RemoveAllChunks();
  TKeepingStream stream(source);
  std::uint8_t signature[8];
  if (stream.Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0)
    Fail<EPNGInvalidFileHeader>(PngTexts::InvalidFileHeader);
  bool imageData = false;
  for (;;) {
    std::uint8_t head[8];
    if (stream.Read(head, 8) != 8) Fail<EPngUnexpectedEnd>(PngTexts::UnexpectedEnd);
    const std::uint32_t length = GetU32(head);
    const std::uint8_t* type = head + 4;
    const bool first = chunkList_.Count() == 0;
    if (first && !TypeIs(type, "IHDR")) Fail<EPNGIHDRNotFirst>(PngTexts::IHDRNotFirst);
    // one header only: a second would make buffers of its own
    if (!first && TypeIs(type, "IHDR")) Fail<EPngInvalidIHDR>(PngTexts::InvalidIHDR);
    if ((imageData && TypeIs(type, "IDAT")) || TypeIs(type, "cHRM")) {
      // the first IDAT chunk read the ones after it; cHRM is dropped
      if (std::int64_t(length) + 4 > BytesLeft(stream))
        Fail<EPngUnexpectedEnd>(PngTexts::UnexpectedEnd);
      stream.Seek(std::int64_t(length) + 4, soCurrent);
      continue;
    }
    // The chunk joins the list before its body is read, so if reading throws, RemoveAllChunks
    // still deletes it.
    std::unique_ptr<TChunk> made = CreateChunk(this, type);
    TChunk* chunk = made.release();
    chunkList_.Add(chunk);
    // A first letter in upper case (bit 5 clear) marks a critical chunk, and one with an empty
    // TypeName stops the load.
    if (chunk->TypeName().empty() && (type[0] & 32) == 0)
      Fail<EPNGUnknownCriticalChunk>(PngTexts::UnknownCriticalChunk);
    const bool ok = chunk->ReadBody(stream, type, length);
    if (TypeIs(type, "IDAT")) imageData = true;
    // Reading stops at IEND or when ReadBody returns false.
    if (!ok || TypeIs(type, "IEND")) break;
  }
  if (!imageData) Fail<EPNGNoImageData>(PngTexts::NoImageData);
  // The bytes are kept only when the whole file was captured and Fingerprint succeeds. A picture
  // holding an unknown chunk class therefore always encodes.
  TPngFileBlocks kept = stream.TakeKept();
  if (!kept.empty() && Fingerprint(loadedFingerprint_))
    loadedBytes_ = std::make_shared<const TPngFileBlocks>(std::move(kept));
  Changed();
}

// When the fingerprint differs, each chunk writes itself in list order after the signature, and
// IDAT encodes from the header's buffers.
void TPngPicture::SaveToStream(TStream& stream) {
  std::uint64_t now = 0;
  if (loadedBytes_ && Fingerprint(now) && now == loadedFingerprint_) {
    // nothing changed since loading: the file as it was, without the losses
    // of decoding and encoding again
    for (const std::vector<std::uint8_t>& block : *loadedBytes_)
      stream.WriteBuffer(block.data(), std::int64_t(block.size()));
    return;
  }
  stream.WriteBuffer(kSignature, 8);
  for (std::uint32_t i = 0; i < chunkList_.Count(); ++i)
    chunkList_.Item(i)->WriteTo(stream);
}

void TPngPicture::CopyFromPNG(const TPngPicture& source) {
  // Without this check, RemoveAllChunks would delete the source's own chunks before they were
  // copied.
  if (&source == this) return;
  Interlacing = source.Interlacing;
  SetIdatLimit(source.IdatLimit());
  DeflateLevel = source.DeflateLevel;
  RowFilterSet = source.RowFilterSet;
  RemoveAllChunks();
  // The tables are copied after RemoveAllChunks, because that call resets them to identity.
  DecodingGamma = source.DecodingGamma;
  EncodingGamma = source.EncodingGamma;
  for (std::uint32_t i = 0; i < source.chunkList_.Count(); ++i) {
    const TChunk* from = source.chunkList_.Item(i);
    // Each copy is made with the source chunk's class and added to the list before CopyFrom, so a
    // throwing copy is still freed.
    TChunk* chunk = from->NewOfClass(this).release();
    chunkList_.Add(chunk);
    chunk->CopyFrom(*from);
  }
  // a faithful copy of an unchanged picture writes the same file; any
  // difference the copy makes shows in its fingerprint
  if (source.loadedBytes_) {
    // The shared pointer shares the blocks instead of copying the file.
    loadedBytes_ = source.loadedBytes_;
    loadedFingerprint_ = source.loadedFingerprint_;
  }
  Changed();
}

// 1-, 4- and 8-bit bitmaps become palette images of the same depth, and every other format becomes
// 8-bit RGB. The chunks are listed in the order IHDR, PLTE, tRNS, IDAT, IEND.
void TPngPicture::BuildFromBitmap(TBitmap& bitmap, bool transparent, COLORREF keyColor) {
  const TPixelFormat format = bitmap.PixelFormat();
  int bits = 24;
  if (format == pf1bit) bits = 1;
  else if (format == pf4bit) bits = 4;
  else if (format == pf8bit) bits = 8;
  const int width = bitmap.Width(), height = std::abs(bitmap.Height());
  RemoveAllChunks();
  auto header = MakeChunk<TChunkIHDR>(this);
  auto* ihdr = static_cast<TChunkIHDR*>(header.get());
  chunkList_.Add(header.release());
  TChunkPLTE* plte = nullptr;
  if (bits < 16) {
    plte = static_cast<TChunkPLTE*>(MakeChunk<TChunkPLTE>(this).release());
    chunkList_.Add(plte);
  }
  TChunktRNS* trns = nullptr;
  if (transparent) {
    trns = static_cast<TChunktRNS*>(MakeChunk<TChunktRNS>(this).release());
    chunkList_.Add(trns);
  }
  chunkList_.Add(MakeChunk<TChunkIDAT>(this).release());
  chunkList_.Add(MakeChunk<TChunkIEND>(this).release());
  ihdr->Width = std::uint32_t(width);
  ihdr->Height = std::uint32_t(height);
  ihdr->BitDepth = std::uint8_t(bits < 16 ? bits : 8);
  ihdr->ColorType = bits < 16 ? 3 : 2;
  ihdr->CompressionMethod = 0;
  ihdr->InterlaceMethod = 0;
  // The size is checked before PrepareBuffers allocates anything.
  if (TChunkIHDR::ImageBytesOf(ihdr->Width, ihdr->Height, ihdr->ColorType, ihdr->BitDepth) >
      PngMaxImageBytes)
    Fail<EPNGSizeExceeds>(PngTexts::SizeExceeds);
  ihdr->PrepareBuffers();
  if (bits < 16) {
    const std::vector<RGBQUAD> entries = bitmap.PaletteEntries();
    std::copy_n(entries.begin(), std::min<std::size_t>(entries.size(), 256),
                ihdr->BitmapInfo().bmiColors);
    // The count is 2^bits, so a 4-bit bitmap gets 16 entries.
    plte->Count = 1 << bits;
    for (int y = 0; y < height; ++y)
      std::memcpy(ihdr->ImageRow(std::uint32_t(y)), bitmap.ScanLine(y),
                  std::size_t(DibRowBytes(width, bits)));
  } else {
    const auto& dib = *bitmap.Dib();
    for (int y = 0; y < height; ++y) {
      std::uint8_t* out = ihdr->ImageRow(std::uint32_t(y));
      if (format == pf24bit) {
        std::memcpy(out, bitmap.ScanLine(y), std::size_t(width) * 3);
        continue;
      }
      // Pixels of formats other than 24-bit are read one at a time and stored as blue, green, red.
      for (int x = 0; x < width; ++x) {
        const COLORREF c = dib.PixelColor(x, y);
        out[3 * x] = GetBValue(c);
        out[3 * x + 1] = GetGValue(c);
        out[3 * x + 2] = GetRValue(c);
      }
    }
  }
  // The key is set only after the pixels and palette are in place.
  if (trns != nullptr) trns->SetKeyColor(keyColor);
  Changed();
}

void TPngPicture::Assign(const TGraphic* source) {
  if (source == nullptr) {
    RemoveAllChunks();
    Changed();
    return;
  }
  if (const auto* png = dynamic_cast<const TPngPicture*>(source)) {
    CopyFromPNG(*png);
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    // BuildFromBitmap takes a non-const bitmap, which is why the const is cast away.
    auto* b = const_cast<TBitmap*>(bitmap);
    BuildFromBitmap(*b, b->Transparent(), ColorToRGB(b->TransparentColor()));
    return;
  }
  TGraphic::Assign(source);
}

void TPngPicture::AssignTo(TGraphic* destination) const {
  if (auto* png = dynamic_cast<TPngPicture*>(destination)) {
    png->CopyFromPNG(*this);
    return;
  }
  auto* bitmap = dynamic_cast<TBitmap*>(destination);
  if (bitmap == nullptr || !HasHeader()) {
    if (destination != nullptr) destination->Assign(this); // raises EConvertError
    return;
  }
  const TChunkIHDR& h = HeaderChunk();
  const int bits = h.BufferBits();
  // The bitmap format follows the buffer bits, and 24-bit buffers get no palette.
  const TPixelFormat format = bits == 1   ? pf1bit
                              : bits == 4 ? pf4bit
                              : bits == 8 ? pf8bit
                                          : pf24bit;
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(int(h.Width), int(h.Height));
  if (bits <= 8)
    bitmap->SetPaletteEntries(std::vector<RGBQUAD>(h.BitmapInfo().bmiColors,
                                                   h.BitmapInfo().bmiColors + (1 << bits)));
  auto& header = const_cast<TChunkIHDR&>(h);
  for (std::uint32_t y = 0; y < h.Height; ++y)
    std::memcpy(bitmap->ScanLine(int(y)), header.ImageRow(y), std::size_t(h.BytesPerRow()));
  // Only transparency kind 1 is carried over, as a fixed transparent colour.
  if (TransparencyKind() == 1) {
    bitmap->SetTransparentMode(tmFixed);
    bitmap->SetTransparentColor(TColor(TransparentKeyColor()));
    bitmap->SetTransparent(true);
  }
}

// The picture is drawn onto a 24-bit bitmap, whose clipboard format is used.
TClipboardData TPngPicture::SaveToClipboardFormat() {
  TBitmap bitmap(Width(), Height(), pf24bit);
  Draw(bitmap.Canvas(), TRect{0, 0, Width(), Height()});
  return bitmap.SaveToClipboardFormat();
}

void TPngPicture::LoadFromClipboardFormat(const TClipboardData& data) {
  TBitmap bitmap;
  bitmap.LoadFromClipboardFormat(data);
  // Clipboard data is rebuilt without transparency.
  BuildFromBitmap(bitmap, false, 0);
}
