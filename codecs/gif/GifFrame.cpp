// A frame: bounds, pixel buffer, colour tables, reading and writing its
// blocks, copying and cropping.
#include <algorithm>
#include <cstring>

#include "codecs/gif/GifInternal.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Streams.h"

using namespace gif;

TGIFSubImage::TGIFSubImage(TGifPicture* image) : TGIFItem(image) {}

// Removes itself from the picture's frame list. Clear then gives its pixel count back to the
// picture's total before the palette handle is freed.
TGIFSubImage::~TGIFSubImage() {
  if (image_ != nullptr) image_->Frames().Remove(this);
  Clear();
  if (palette_ != nullptr) DeleteObject(palette_);
}

// Returns 2 when the local table is marked sorted or any extension reports 2, else 1; the loop
// stops once 2 is reached.
int TGIFSubImage::Version() const {
  int v = localColors_.Sorted() ? 2 : 1;
  for (int i = 0; i < extensions_.Count() && v < 2; ++i) v = std::max(v, extensions_.Item(i)->Version());
  return v;
}

// Returns the local table if it has entries, else the picture's global table if that has any, else
// the empty local table, so callers must check Count.
TGIFColorMap& TGIFSubImage::ActiveColorMap() {
  if (localColors_.Count() > 0) return localColors_;
  if (image_ != nullptr && image_->GlobalColors().Count() > 0) return image_->GlobalColors();
  return localColors_;
}

// Gives the old buffer's size back to the picture's running total, then allocates a zeroed
// Width*Height buffer; a zero area leaves it empty. It fails when one frame exceeds
// GifMaxFramePixels or the picture total would exceed GifMaxTotalPixels. A 100x50 frame adds 5000.
void TGIFSubImage::AllocatePixels() {
  if (!pixels_.empty() && image_ != nullptr) image_->AllocatedPixels() -= DataSize();
  FreePixels();
  const std::int64_t n = std::int64_t(Width()) * std::int64_t(Height());
  if (n == 0) return;
  if (n > GifMaxFramePixels ||
      (image_ != nullptr && image_->AllocatedPixels() + n > GifMaxTotalPixels))
    Fail(GifTexts::InvalidImageDimensions);
  pixels_.assign(std::size_t(n), 0);
  if (image_ != nullptr) image_->AllocatedPixels() += n;
}

// Allocates on first use; a frame of zero area still has no buffer and fails.
void TGIFSubImage::NeedPixels() {
  if (pixels_.empty()) AllocatePixels();
  if (pixels_.empty()) Fail(GifTexts::ImageEmpty);
}

// Rows are stored top down, Width bytes each with no padding, so row y starts at y*Width.
std::uint8_t* TGIFSubImage::ScanLine(int y) {
  if (y < 0 || y >= Height()) Fail(GifTexts::InvalidPixelCoordinates);
  NeedPixels();
  return pixels_.data() + std::size_t(y) * std::size_t(Width());
}

std::uint8_t TGIFSubImage::Pixels(int x, int y) {
  if (x < 0 || x >= Width()) Fail(GifTexts::InvalidPixelCoordinates);
  return ScanLine(y)[x];
}

// A size change discards the pixels, bitmap and mask and allocates a zeroed buffer of the new
// size; a move alone keeps them. The screen then grows to hold the frame, e.g. a 100-wide screen
// with left 80 and width 40 becomes 120 wide. The warnings come only when the screen already had a
// size.
void TGIFSubImage::SetBounds(int left, int top, int width, int height) {
  if (width != Width() || height != Height()) {
    FreeBitmap();
    FreeMask();
    if (!pixels_.empty() && image_ != nullptr) image_->AllocatedPixels() -= DataSize();
    FreePixels();
    // Set before AllocatePixels so the new buffer has the new size.
    descriptor_.Width = std::uint16_t(width);
    descriptor_.Height = std::uint16_t(height);
    AllocatePixels();
  }
  descriptor_.Left = std::uint16_t(left);
  descriptor_.Top = std::uint16_t(top);
  descriptor_.Width = std::uint16_t(width);
  descriptor_.Height = std::uint16_t(height);
  if (image_ == nullptr) return;
  bool noticed = false;
  if (image_->Width() < Left() + Width()) {
    if (image_->Width() > 0) {
      Warning(1, GifTexts::WidthTooSmall);
      noticed = true;
    }
    image_->ScreenInfo().Descriptor().ScreenWidth = std::uint16_t(Left() + Width());
  }
  if (image_->Height() < Top() + Height()) {
    if (image_->Height() > 0) {
      Warning(1, GifTexts::HeightTooSmall);
      noticed = true;
    }
    image_->ScreenInfo().Descriptor().ScreenHeight = std::uint16_t(Top() + Height());
  }
  if (noticed) Warning(1, GifTexts::ExceedsScreen);
}

// Drops extensions, local table and pixels, returns the pixel count to the picture, and resets the
// transparency flag and control pointer.
void TGIFSubImage::Clear() {
  extensions_.Clear();
  localColors_.Clear();
  if (!pixels_.empty() && image_ != nullptr) image_->AllocatedPixels() -= DataSize();
  FreePixels();
  descriptor_.Width = descriptor_.Height = 0;
  transparent_ = false;
  controlExt_ = nullptr;
  FreeBitmap();
  FreeMask();
}

// Reads the extensions first. A following trailer ';' or zero byte is left unread, and the frame
// ends with extensions only.
void TGIFSubImage::LoadFromStream(TStream& stream) {
  Clear();
  extensions_.LoadFromStream(stream, this);
  std::uint8_t b = 0;
  if (!ReadByte(stream, b)) return;
  Skip(stream, -1);
  if (b == ';' || b == 0) return;
  std::uint8_t d[10];
  ReadCheck(stream, d, 10);
  descriptor_.Separator = d[0];
  descriptor_.Left = std::uint16_t(d[1] | (d[2] << 8));
  descriptor_.Top = std::uint16_t(d[3] | (d[4] << 8));
  descriptor_.Width = std::uint16_t(d[5] | (d[6] << 8));
  descriptor_.Height = std::uint16_t(d[7] | (d[8] << 8));
  descriptor_.PackedFields = d[9];
  // A zero width or height is replaced by the screen size.
  if ((descriptor_.Width == 0 || descriptor_.Height == 0) && image_ != nullptr) {
    descriptor_.Width = std::uint16_t(image_->Width());
    descriptor_.Height = std::uint16_t(image_->Height());
    Warning(1, GifTexts::ExceedsScreen);
  }
  // The table size is 2 << the low three bits: 0 gives 2 entries, 7 gives 256.
  if ((descriptor_.PackedFields & 0x80) != 0)
    localColors_.LoadFromStream(stream, 2 << (descriptor_.PackedFields & 7));
  GifDecodeFrameData(*this, stream);
  if (GIFRenderOnLoad) Bitmap();
}

void TGIFSubImage::SaveToStream(TStream& stream) {
  extensions_.SaveToStream(stream);
  // Extensions are written even for an empty frame, so a frame made only of blocks survives
  // saving.
  if (Empty()) return;
  if (localColors_.Count() > 0) {
    // With a local table this sets flag 0x80, sort flag 0x20 and the size bits; 16 colours at 4
    // bits give 0x83.
    descriptor_.PackedFields = std::uint8_t(0x80 | (localColors_.Sorted() ? 0x20 : 0) |
                                            ((localColors_.BitsPerPixel() - 1) & 7));
  } else {
    // Without a local table, only bits 0x40, 0x10 and 0x08 stay, which clears the table flag, sort
    // flag and size.
    descriptor_.PackedFields &= 0x58;
  }
  const std::uint8_t d[10] = {descriptor_.Separator,
                              std::uint8_t(descriptor_.Left),
                              std::uint8_t(descriptor_.Left >> 8),
                              std::uint8_t(descriptor_.Top),
                              std::uint8_t(descriptor_.Top >> 8),
                              std::uint8_t(descriptor_.Width),
                              std::uint8_t(descriptor_.Width >> 8),
                              std::uint8_t(descriptor_.Height),
                              std::uint8_t(descriptor_.Height >> 8),
                              descriptor_.PackedFields};
  stream.WriteBuffer(d, 10);
  localColors_.SaveToStream(stream);
  int bits, colors;
  if (localColors_.Count() > 0) {
    bits = localColors_.BitsPerPixel();
    colors = localColors_.Count();
  } else {
    // Frames on the global table encode at the picture's widest bit depth, e.g. 8 bits and 256
    // colours.
    bits = image_ != nullptr ? image_->MaxBitsPerPixel() : 8;
    colors = 1 << bits;
  }
  const bool rle = image_ != nullptr && image_->Encoding == enRLE;
  (rle ? GifEncodeRLE : GifEncodeLZW)(stream, bits, colors, pixels_.data(), Interlaced(), Width(),
                                      Height());
}

// Extensions are copied by saving them to a memory stream and loading them back with this frame as
// parent. That way the copies belong here and a control extension governs this frame. The pixel
// total is checked before the buffer is copied.
void TGIFSubImage::Assign(const TGIFSubImage& source) {
  if (&source == this) return;
  Clear();
  // the extensions are copied through their stream form
  TMemoryStream blocks;
  for (int i = 0; i < source.extensions_.Count(); ++i)
    source.extensions_.Item(i)->SaveToStream(blocks);
  descriptor_ = source.descriptor_;
  localColors_.Assign(source.localColors_);
  if (!source.pixels_.empty()) {
    if (image_ != nullptr) {
      const std::int64_t n = source.DataSize();
      if (image_->AllocatedPixels() + n > GifMaxTotalPixels) Fail(GifTexts::InvalidImageDimensions);
      image_->AllocatedPixels() += n;
    }
    pixels_ = source.pixels_;
  }
  if (blocks.Size() > 0) {
    // The trailing ',' stops the list loader at the end of the copied blocks.
    WriteByte(blocks, ',');
    blocks.SetPosition(0);
    extensions_.LoadFromStream(blocks, this);
  }
}

// Only transparent frames with a control extension are cropped. It finds the first and last
// columns holding a non-transparent pixel, then the rows within those columns, and shrinks bounds
// and buffer to that box. For example, a 10x10 frame whose only drawn pixel is at (3,4) becomes
// 1x1 at Left+3, Top+4.
void TGIFSubImage::Crop(bool keepOnePixel) {
  if (Empty() || !Transparent() || controlExt_ == nullptr) return;
  const std::uint8_t t = controlExt_->TransparentColorIndex();
  const int w = Width(), h = Height();
  auto px = [&](int x, int y) { return pixels_[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
  auto columnUsed = [&](int x) {
    for (int y = 0; y < h; ++y)
      if (px(x, y) != t) return true;
    return false;
  };
  int x0 = 0;
  while (x0 < w && !columnUsed(x0)) ++x0;
  // A fully transparent frame is cleared, extensions and local table included, unless keepOnePixel
  // asks for a single transparent pixel at the old position.
  if (x0 == w && !keepOnePixel) {
    Clear();
    return;
  }
  if (x0 == w) {
    std::vector<std::uint8_t> one(1, t);
    if (image_ != nullptr) image_->AllocatedPixels() += 1 - DataSize();
    pixels_ = std::move(one);
    descriptor_.Width = 1;
    descriptor_.Height = 1;
    FreeBitmap();
    FreeMask();
    return;
  }
  int x1 = w - 1;
  while (x1 > x0 && !columnUsed(x1)) --x1;
  auto rowUsed = [&](int y) {
    for (int x = x0; x <= x1; ++x)
      if (px(x, y) != t) return true;
    return false;
  };
  int y0 = 0;
  while (!rowUsed(y0)) ++y0;
  int y1 = h - 1;
  while (y1 > y0 && !rowUsed(y1)) --y1;
  const int nw = x1 - x0 + 1, nh = y1 - y0 + 1;
  std::vector<std::uint8_t> out(std::size_t(nw) * std::size_t(nh));
  for (int y = 0; y < nh; ++y)
    std::memcpy(out.data() + std::size_t(y) * std::size_t(nw),
                pixels_.data() + std::size_t(y + y0) * std::size_t(w) + std::size_t(x0), std::size_t(nw));
  // The picture total changes by the new size minus the old.
  if (image_ != nullptr) image_->AllocatedPixels() += std::int64_t(out.size()) - DataSize();
  pixels_ = std::move(out);
  descriptor_.Left = std::uint16_t(Left() + x0);
  descriptor_.Top = std::uint16_t(Top() + y0);
  descriptor_.Width = std::uint16_t(nw);
  descriptor_.Height = std::uint16_t(nh);
  FreeBitmap();
  FreeMask();
}
