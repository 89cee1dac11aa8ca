// The extension blocks in front of a frame: the label and application
// registries, the list that reads them, and the five extension classes.
#include <algorithm>
#include <cstring>

#include "codecs/gif/GifInternal.h"
#include "platform/rtl/Streams.h"

using namespace gif;

namespace gifext {

// One registry row: an extension label byte and the class whose factory reads blocks with that
// label.
struct LabelRow {
  TGIFExtensionClassRef cls;
  std::uint8_t label;
};
// One application registry row: the 11 identifier bytes as they appear in the block, meaning
// identifier plus authentication code, and the class that reads such a block.
struct AppRow {
  TGIFExtensionClassRef cls;
  std::array<std::uint8_t, 11> identifier;
};

// Rows live in a function-local static, so registration works whenever it runs. Lookups scan from
// the back, so a row added later for a label already present takes over from the built-in one.
std::vector<LabelRow>& Labels() {
  static std::vector<LabelRow> rows = {{&TGIFTextExtension::Class, 0x01},
                                       {&TGIFGraphicControlExtension::Class, 0xF9},
                                       {&TGIFCommentExtension::Class, 0xFE},
                                       {&TGIFApplicationExtension::Class, 0xFF}};
  return rows;
}

// Copies at most 11 bytes of text and pads the rest with zeros. So "AB" gives 'A', 'B' and nine
// zero bytes, and a longer string is cut at 11.
std::array<std::uint8_t, 11> IdentifierOf(const std::string& text) {
  std::array<std::uint8_t, 11> id{};
  std::memcpy(id.data(), text.data(), std::min<std::size_t>(11, text.size()));
  return id;
}

// Both identifiers map to the loop class, so either block is read as a loop count and buffer size.
std::vector<AppRow>& Apps() {
  static std::vector<AppRow> rows = {{&TGIFAppExtNSLoop::Class, IdentifierOf("NETSCAPE2.0")},
                                     {&TGIFAppExtNSLoop::Class, IdentifierOf("ANIMEXTS1.0")}};
  return rows;
}

// Returns nullptr for a label no row has; the list loader treats that as a fatal unknown
// extension.
TGIFExtensionClassRef FindLabel(std::uint8_t label) {
  const auto& rows = Labels();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (it->label == label) return it->cls;
  return nullptr;
}

// identifier must point at 11 bytes; the match compares all 11, padding included, newest row
// first.
TGIFExtensionClassRef FindApp(const std::uint8_t* identifier) {
  const auto& rows = Apps();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (std::memcmp(it->identifier.data(), identifier, 11) == 0) return it->cls;
  return nullptr;
}

// The application extension picks its reader from the block size and the
// identifier.
TGIFExtensionClassRef FindAppSubExtension(TStream& stream) {
  // FindExtension calls this with the stream just past the label byte and restores the position
  // afterwards, so what is read here is only peeked. A 10-byte block goes to the unknown reader
  // without a lookup, and an 11-byte block is looked up. An unreadable size byte or a short
  // 10-byte read gives nullptr. Any other size, or a short 11-byte read, falls back to the generic
  // application class, which FindExtension takes as final because it is the class asking.
  std::uint8_t size = 0;
  if (!ReadByte(stream, size)) return nullptr;
  std::uint8_t id[11];
  if (size == 10) {
    if (stream.Read(id, 10) != 10) return nullptr;
    return &TGIFUnknownAppExtension::Class;
  }
  if (size == 11 && stream.Read(id, 11) == 11) {
    TGIFExtensionClassRef cls = FindApp(id);
    return cls != nullptr ? cls : &TGIFUnknownAppExtension::Class;
  }
  return &TGIFApplicationExtension::Class;
}

} // namespace gifext

// Appended after the built-in rows, so it wins over them in FindLabel for the same label.
void RegisterExtension(std::uint8_t label, TGIFExtensionClassRef cls) {
  gifext::Labels().push_back({cls, label});
}

// The identifier is padded or cut to 11 bytes, and as with labels the newest registration for an
// identifier wins.
void RegisterAppExtension(const std::string& identifier, TGIFExtensionClassRef cls) {
  gifext::Apps().push_back({cls, gifext::IdentifierOf(identifier)});
}

// Each descriptor holds a name, a factory taking the owning frame, and an optional finder for a
// more specific class; only the application class sets a finder.
const TGIFExtensionClass TGIFGraphicControlExtension::Class = {
    "TGIFGraphicControlExtension",
    [](TGIFSubImage* f) -> TGIFExtension* { return new TGIFGraphicControlExtension(f); }, nullptr};
const TGIFExtensionClass TGIFTextExtension::Class = {
    "TGIFTextExtension", [](TGIFSubImage* f) -> TGIFExtension* { return new TGIFTextExtension(f); },
    nullptr};
const TGIFExtensionClass TGIFCommentExtension::Class = {
    "TGIFCommentExtension",
    [](TGIFSubImage* f) -> TGIFExtension* { return new TGIFCommentExtension(f); }, nullptr};
// Its finder lets FindExtension swap in the loop or unknown-application class after reading the
// identifier.
const TGIFExtensionClass TGIFApplicationExtension::Class = {
    "TGIFApplicationExtension",
    [](TGIFSubImage* f) -> TGIFExtension* { return new TGIFApplicationExtension(f); },
    gifext::FindAppSubExtension};
const TGIFExtensionClass TGIFUnknownAppExtension::Class = {
    "TGIFUnknownAppExtension",
    [](TGIFSubImage* f) -> TGIFExtension* { return new TGIFUnknownAppExtension(f); }, nullptr};
const TGIFExtensionClass TGIFAppExtNSLoop::Class = {
    "TGIFAppExtNSLoop", [](TGIFSubImage* f) -> TGIFExtension* { return new TGIFAppExtNSLoop(f); },
    nullptr};

// ---- the list -----------------------------------------------------------------------

TGIFExtensionList::TGIFExtensionList(TGIFSubImage* frame)
    : TGIFList(frame->Image()) {}

// Casts without checking, so every item put in this list has to be a TGIFExtension.
TGIFExtension* TGIFExtensionList::Extension(int index) const {
  return static_cast<TGIFExtension*>(Item(index));
}

// Expects the stream at an introducer byte. Each pass peeks the class, then steps back over the
// '!' so the extension's own loader re-reads and checks introducer and label, then adds it; the
// unique_ptr deletes the extension if loading throws. The loop ends at an image separator ',' or
// trailer ';', or with a warning at any other byte.
void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage* parent) {
  std::uint8_t b = 0;
  if (!ReadByte(stream, b)) return;
  while (b != ',' && b != ';') {
    if (b != '!') {
      Warning(1, GifTexts::InvalidIntroducer);
      break;
    }
    TGIFExtensionClassRef cls = TGIFExtension::FindExtension(stream);
    if (cls == nullptr) Fail(GifTexts::UnknownExtension);
    Skip(stream, -1);
    std::unique_ptr<TGIFExtension> ext(cls->Create(parent));
    ext->LoadFromStream(stream);
    Add(ext.release());
    if (!ReadByte(stream, b)) return;
  }
  // Leaves the separator, trailer or stray byte unread for the caller. An end of stream right
  // after an extension instead returns above without stepping back.
  Skip(stream, -1);
}

// ---- the base class -----------------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage* frame)
    : TGIFItem(frame != nullptr ? frame->Image() : nullptr), frame_(frame) {}

// Takes itself out of the owning frame's list so the list never holds a deleted item.
TGIFExtension::~TGIFExtension() {
  if (frame_ != nullptr) frame_->ExtensionItems().Remove(this);
}

// Peeks with the stream just past '!'. It reads the label and looks it up, then lets each class
// with a finder narrow the choice until a finder returns its own class or the class has none. For
// label 0xFF with identifier NETSCAPE2.0 this goes from the application class to the loop class.
// The position is restored in every case, and nullptr means an unreadable or unregistered label.
TGIFExtensionClassRef TGIFExtension::FindExtension(TStream& stream) {
  const std::int64_t start = stream.Position();
  std::uint8_t label = 0;
  TGIFExtensionClassRef cls = nullptr;
  if (ReadByte(stream, label)) {
    cls = gifext::FindLabel(label);
    while (cls != nullptr && cls->FindSubExtension != nullptr) {
      TGIFExtensionClassRef sub = cls->FindSubExtension(stream);
      if (sub == cls) break;
      cls = sub;
    }
  }
  stream.SetPosition(start);
  return cls;
}

// Writes the introducer and this class's label; subclasses call it first, then write their body.
void TGIFExtension::SaveToStream(TStream& stream) {
  const std::uint8_t b[2] = {'!', ExtensionType()};
  stream.WriteBuffer(b, 2);
}

// Re-reads the two bytes FindExtension only peeked and fails if the label differs from the one
// this class writes.
void TGIFExtension::LoadFromStream(TStream& stream) {
  std::uint8_t b[2];
  ReadCheck(stream, b, 2);
  if (b[0] != '!') Fail(GifTexts::InvalidIntroducer);
  if (b[1] != ExtensionType()) Fail(GifTexts::ExtensionMismatch);
}

// ---- graphic control ------------------------------------------------------------------

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* frame)
    : TGIFExtension(frame) {
  // Only the first control extension built for a frame becomes its governing one. Later ones are
  // kept in the list but change nothing on the frame.
  if (frame != nullptr && frame->ControlExt() == nullptr) frame->SetControlExt(this);
}

bool TGIFGraphicControlExtension::Governs() const {
  return frame_ != nullptr && frame_->ControlExt() == this;
}

// Only the governing extension resets the frame: it drops the transparency flag it had set and
// leaves the frame with no control extension.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (frame_ == nullptr || frame_->ControlExt() != this) return;
  if (Transparent()) frame_->SetTransparentFlag(false);
  frame_->SetControlExt(nullptr);
}

// Bit 0 of the packed byte holds the flag; the frame's own flag follows it only while this
// extension governs.
void TGIFGraphicControlExtension::SetTransparent(bool value) {
  rec_.PackedFields = std::uint8_t(value ? rec_.PackedFields | 1 : rec_.PackedFields & ~1);
  if (Governs()) frame_->SetTransparentFlag(value);
}

// An index outside the active colour table warns and stores 0, e.g. 20 against a 16-entry table.
// With no frame or an empty table, any value is stored as its low byte.
void TGIFGraphicControlExtension::SetTransparentColorIndex(int index) {
  const int count = frame_ != nullptr ? frame_->ActiveColorMap().Count() : 0;
  if ((index < 0 || index >= count) && count > 0) {
    Warning(1, GifTexts::InvalidColorIndex);
    index = 0;
  }
  rec_.TransparentColorIndex = std::uint8_t(index);
}

// A short body only warns and keeps the previous record, unlike the text and application loaders,
// which fail through ReadCheck.
void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  std::uint8_t b[6];
  if (stream.Read(b, 6) != 6) {
    Warning(1, GifTexts::PrematureEnd);
    return;
  }
  // Delay is little-endian: bytes 0x2C, 0x01 give 300.
  rec_ = TGIFGCERec{b[0], b[1], std::uint16_t(b[2] | (b[3] << 8)), b[4], b[5]};
  // a later control extension before the same image is kept but governs
  // nothing: flag and index both come from the first
  if (Transparent() && Governs()) frame_->SetTransparentFlag(true);
}

// Block size and terminator are written back as read, not recomputed.
void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  const std::uint8_t b[6] = {rec_.BlockSize,
                             rec_.PackedFields,
                             std::uint8_t(rec_.DelayTime),
                             std::uint8_t(rec_.DelayTime >> 8),
                             rec_.TransparentColorIndex,
                             rec_.Terminator};
  stream.WriteBuffer(b, 6);
}

// ---- plain text and comments ----------------------------------------------------------

void TGIFTextExtension::LoadFromStream(TStream& stream) {
  // Thirteen header bytes follow the label, then data sub-blocks that go into Text.
  TGIFExtension::LoadFromStream(stream);
  std::uint8_t b[13];
  ReadCheck(stream, b, 13);
  rec_.BlockSize = b[0];
  rec_.Left = std::uint16_t(b[1] | (b[2] << 8));
  rec_.Top = std::uint16_t(b[3] | (b[4] << 8));
  rec_.Width = std::uint16_t(b[5] | (b[6] << 8));
  rec_.Height = std::uint16_t(b[7] | (b[8] << 8));
  rec_.CellWidth = b[9];
  rec_.CellHeight = b[10];
  rec_.TextFGColorIndex = b[11];
  rec_.TextBGColorIndex = b[12];
  ReadStrings(stream, Text);
}

// Field order and byte order mirror the loader, so a block round-trips unchanged.
void TGIFTextExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  const std::uint8_t b[13] = {rec_.BlockSize,
                              std::uint8_t(rec_.Left),
                              std::uint8_t(rec_.Left >> 8),
                              std::uint8_t(rec_.Top),
                              std::uint8_t(rec_.Top >> 8),
                              std::uint8_t(rec_.Width),
                              std::uint8_t(rec_.Width >> 8),
                              std::uint8_t(rec_.Height),
                              std::uint8_t(rec_.Height >> 8),
                              rec_.CellWidth,
                              rec_.CellHeight,
                              rec_.TextFGColorIndex,
                              rec_.TextBGColorIndex};
  stream.WriteBuffer(b, 13);
  WriteStrings(stream, Text);
}

// The whole body is data sub-blocks, kept in Comment.
void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  ReadStrings(stream, Comment);
}

void TGIFCommentExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteStrings(stream, Comment);
}

// ---- application extensions --------------------------------------------------------------

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  std::uint8_t size = 0;
  ReadCheck(stream, &size, 1);
  // For a 10-byte block, 11 bytes are still read into Identifier and the skip below steps back one
  // byte, so the net read is the 10 declared; any other size below 11 fails.
  if (size == 10)
    Identifier.fill(0);
  else if (size < 11)
    Fail(GifTexts::UnsupportedAppBlockSize);
  ReadCheck(stream, Identifier.data(), 11);
  // Moves by size minus 11: back one for size 10, past 3 extra bytes for size 14, not at all for
  // 11.
  Skip(stream, std::int64_t(size) - 11);
  ReadData(stream);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  // Always writes an 11-byte identifier block, so a 10-byte or longer block read earlier is saved
  // in the 11-byte form.
  WriteByte(stream, 11);
  stream.WriteBuffer(Identifier.data(), 11);
  WriteData(stream);
}

// Keeps the data sub-blocks as raw strings, so an application block this code does not interpret
// is saved back unchanged.
void TGIFApplicationExtension::ReadData(TStream& stream) { ReadStrings(stream, blocks_); }

// Each block is written after its length byte, and a zero byte ends the sequence.
void TGIFApplicationExtension::WriteData(TStream& stream) {
  for (const std::string& b : blocks_) {
    WriteByte(stream, std::uint8_t(b.size()));
    stream.WriteBuffer(b.data(), std::int64_t(b.size()));
  }
  WriteByte(stream, 0);
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {
  // A loop block made in code, as MoveLooping does, saves as NETSCAPE2.0. One loaded from a stream
  // keeps whatever identifier it had, since the loader overwrites this.
  Identifier = gifext::IdentifierOf("NETSCAPE2.0");
}

// Each sub-block starts with its length a, which counts the id byte. The low three bits of the id
// pick the loop count (1, two little-endian bytes) or the buffer size (2, four bytes); any rest is
// skipped, and a zero length ends the data. Example: 03 01 05 00 00 sets Loops to 5 and stops.
void TGIFAppExtNSLoop::ReadData(TStream& stream) {
  std::uint8_t a = 0;
  while (true) {
    ReadCheck(stream, &a, 1);
    if (a == 0) return;
    std::uint8_t id = 0;
    ReadCheck(stream, &id, 1);
    if ((id & 7) == 1) {
      if (a < 3) Fail(GifTexts::InvalidData);
      std::uint8_t b[2];
      ReadCheck(stream, b, 2);
      Loops = std::uint16_t(b[0] | (b[1] << 8));
      Skip(stream, a - 3);
    } else if ((id & 7) == 2) {
      if (a < 5) Fail(GifTexts::InvalidData);
      std::uint8_t b[4];
      ReadCheck(stream, b, 4);
      BufferSize = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                   (std::uint32_t(b[3]) << 24);
      Skip(stream, a - 5);
    } else {
      Skip(stream, a - 1);
    }
  }
}

// Always writes the loop sub-block, e.g. 03 01 05 00 for five loops. It adds the buffer-size
// sub-block only when that is non-zero, then the terminating zero.
void TGIFAppExtNSLoop::WriteData(TStream& stream) {
  const std::uint8_t loop[5] = {3, 1, std::uint8_t(Loops), std::uint8_t(Loops >> 8)};
  stream.WriteBuffer(loop, 4);
  if (BufferSize != 0) {
    const std::uint8_t b[6] = {5, 2, std::uint8_t(BufferSize), std::uint8_t(BufferSize >> 8),
                               std::uint8_t(BufferSize >> 16), std::uint8_t(BufferSize >> 24)};
    stream.WriteBuffer(b, 6);
  }
  WriteByte(stream, 0);
}
