// The block objects of the stream: items, lists, the screen header, the
// frame list with its reading loop, and the trailer.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "codecs/gif/GifInternal.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Streams.h"

using namespace gif;

// ---- items and lists ----------------------------------------------------------------

void TGIFItem::Warning(int severity, const std::string& message) {
  // Notices go to the owning picture; an item without one drops them and nothing is raised.
  if (image_ != nullptr) image_->RaiseNotice(this, severity, message);
}

void TGIFItem::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

void TGIFItem::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGIFList::Warning(int severity, const std::string& message) {
  if (image_ != nullptr) image_->RaiseNotice(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream) {
  for (TGIFItem* item : items_) item->SaveToStream(stream);
}

// Returns the new item's index, which is the last one, e.g. 0 for the first item in an empty list.
int TGIFList::Add(TGIFItem* item) {
  items_.push_back(item);
  return int(items_.size()) - 1;
}

void TGIFList::Insert(int index, TGIFItem* item) {
  // The index is clamped to 0..Count(): -3 inserts at the front, and any index past the end
  // appends.
  items_.insert(items_.begin() + std::clamp(index, 0, Count()), item);
}

// Only the first occurrence is unlinked, and the item is not freed, unlike Delete.
void TGIFList::Remove(TGIFItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it != items_.end()) items_.erase(it);
}

void TGIFList::Delete(int index) {
  // The index must lie in 0..Count()-1. The item is erased from the list before it is deleted.
  TGIFItem* item = items_[std::size_t(index)];
  items_.erase(items_.begin() + index);
  delete item;
}

// Goes through Delete, so every item is freed as well as unlinked.
void TGIFList::Clear() {
  while (!items_.empty()) Delete(0);
}

// ---- the screen header --------------------------------------------------------------

TGIFHeader::TGIFHeader(TGifPicture* image) : TGIFItem(image) {}

void TGIFHeader::Clear() {
  colorMap_.Clear();
  descriptor_ = TLogicalScreenDescriptor{};
}

void TGIFHeader::Assign(const TGIFHeader& source) {
  if (&source == this) return;
  colorMap_.Assign(source.colorMap_);
  descriptor_ = source.descriptor_;
}

// Clear runs first, so the descriptor is zeroed and only the colour map comes from `source`.
void TGIFHeader::AssignColors(TGIFColorMap& source) {
  Clear();
  colorMap_.Assign(source);
}

// Returns 2 (GIF89a) when the map is sorted or an aspect ratio is set, and 1 otherwise.
int TGIFHeader::Version() const {
  return colorMap_.Sorted() || descriptor_.AspectRatio != 0 ? 2 : 1;
}

COLORREF TGIFHeader::BackgroundColor() { return colorMap_.Colors(descriptor_.BackgroundColorIndex); }

// Bit 7 marks a global map, bit 3 a sorted map, bits 4-6 the colour resolution less one, and bits
// 0-2 the map size less one. For example, a 256-colour map with 8 as the widest depth gives
// 0x80|0x70|0x07 = 0xF7.
void TGIFHeader::Prepare() {
  std::uint8_t packed = 0;
  if (colorMap_.Count() > 0) {
    packed |= 0x80;
    if (colorMap_.Sorted()) packed |= 0x08;
  }
  const int maxBits = image_ != nullptr ? image_->MaxBitsPerPixel() : colorMap_.BitsPerPixel();
  packed |= std::uint8_t(((maxBits - 1) & 7) << 4);
  // With no map, the size field still holds maxBits - 1.
  const int bits = colorMap_.Count() > 0 ? colorMap_.BitsPerPixel() : maxBits;
  packed |= std::uint8_t((bits - 1) & 7);
  descriptor_.PackedFields = packed;
}

void TGIFHeader::LoadFromStream(TStream& stream) {
  const std::int64_t start = stream.Position();
  char sig[6];
  auto isGif = [&] {
    // Only the first three letters are tested, ignoring case; the version letters are not checked.
    return std::toupper(static_cast<unsigned char>(sig[0])) == 'G' &&
           std::toupper(static_cast<unsigned char>(sig[1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(sig[2])) == 'F';
  };
  ReadCheck(stream, sig, 6);
  if (!isGif()) {
    // A second try 4 bytes past the start accepts data with a 4-byte prefix before the signature.
    stream.SetPosition(start + 4);
    ReadCheck(stream, sig, 6);
    if (!isGif()) Fail(GifTexts::InvalidSignature);
  }
  std::uint8_t d[7];
  ReadCheck(stream, d, 7);
  descriptor_.ScreenWidth = std::uint16_t(d[0] | (d[1] << 8));
  descriptor_.ScreenHeight = std::uint16_t(d[2] | (d[3] << 8));
  descriptor_.PackedFields = d[4];
  descriptor_.BackgroundColorIndex = d[5];
  descriptor_.AspectRatio = d[6];
  // The map holds 2 << n entries: n = 0 gives 2 and n = 7 gives 256.
  if ((d[4] & 0x80) != 0)
    colorMap_.LoadFromStream(stream, 2 << (d[4] & 7));
  else
    colorMap_.Clear();
}

void TGIFHeader::SaveToStream(TStream& stream) {
  // A picture that requires no version, or an item without a picture, raises UnsupportedVersion
  // before anything is written.
  const int version = image_ != nullptr ? image_->RequiredVersion() : 0;
  if (version == 0) Fail(GifTexts::UnsupportedVersion);
  stream.WriteBuffer(version == 1 ? "GIF87a" : "GIF89a", 6);
  // Prepare runs before the descriptor bytes are built, so the flags written match the map written
  // next.
  Prepare();
  const std::uint8_t d[7] = {std::uint8_t(descriptor_.ScreenWidth),
                             std::uint8_t(descriptor_.ScreenWidth >> 8),
                             std::uint8_t(descriptor_.ScreenHeight),
                             std::uint8_t(descriptor_.ScreenHeight >> 8),
                             descriptor_.PackedFields,
                             descriptor_.BackgroundColorIndex,
                             descriptor_.AspectRatio};
  stream.WriteBuffer(d, 7);
  if ((descriptor_.PackedFields & 0x80) != 0) colorMap_.SaveToStream(stream);
}

// ---- the frame list ---------------------------------------------------------------------

TGIFSubImage* TGIFFrameList::Frame(int index) const {
  return static_cast<TGIFSubImage*>(Item(index));
}

void TGIFFrameList::LoadFromStream(TStream& stream, TGifPicture* parent) {
  std::uint8_t b = 0;
  if (!NextNonZeroByte(stream, b)) return;
  // Each '!' (extension) or ',' (image) starts one sub-image. Skip(-1) steps back so the sub-image
  // reads its own introducer. Any other byte warns and stops reading.
  while (b != ';') {
    Skip(stream, -1);
    if (b != '!' && b != ',') {
      Warning(1, GifTexts::UnknownBlockType);
      return;
    }
    // Until Add, the unique_ptr owns the frame, so a frame whose load throws is freed and never
    // listed.
    auto frame = std::make_unique<TGIFSubImage>(parent);
    frame->LoadFromStream(stream);
    Add(frame.release());
    if (parent != nullptr) {
      const std::int64_t size = stream.Size();
      // The percentage is the share of the stream read, e.g. position 500 of 2000 gives 25; a
      // stream of size 0 reports 0.
      parent->ReportProgress(psRunning,
                             size > 0 ? int(std::int64_t(stream.Position()) * 100 / size) : 0,
                             GIFRenderOnLoad, GifTexts::Loading);
    }
    if (!NextNonZeroByte(stream, b)) return;
  }
  // Steps back onto ';' so that the trailer reads it.
  Skip(stream, -1);
}

// ---- the trailer --------------------------------------------------------------------

void TGIFTrailer::SaveToStream(TStream& stream) { WriteByte(stream, ';'); }

void TGIFTrailer::LoadFromStream(TStream& stream) {
  std::uint8_t b = 0;
  // A failed read passes silently; only a byte other than ';' warns.
  if (ReadByte(stream, b) && b != ';') Warning(1, GifTexts::InvalidTrailer);
}
