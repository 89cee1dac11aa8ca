// Exact reads and the text lists stored as data sub-blocks.
#include <algorithm>
#include <cstring>

#include "codecs/gif/GifInternal.h"
#include "platform/rtl/Streams.h"

namespace gif {

void Fail(const char* message) { throw GIFException(message); }

// Zero or negative counts return at once without touching the stream. Any other read that comes
// back short throws PrematureEnd, so a caller never has to check for partial data.
void ReadCheck(TStream& stream, void* buffer, std::int64_t count) {
  if (count <= 0) return;
  if (stream.Read(buffer, count) != count) Fail(GifTexts::PrematureEnd);
}

bool ReadByte(TStream& stream, std::uint8_t& b) { return stream.Read(&b, 1) == 1; }

void WriteByte(TStream& stream, std::uint8_t b) { stream.WriteBuffer(&b, 1); }

// Each string is cut into length-prefixed pieces of at most 255 bytes, and one zero byte ends the
// whole list. For example, a 300-byte string is written as 255, then its first 255 bytes, then 45
// and the rest. An empty string writes nothing, so it does not come back when the list is read.
void WriteStrings(TStream& stream, const std::vector<std::string>& list) {
  for (const std::string& s : list) {
    std::size_t p = 0;
    while (p < s.size()) {
      const std::size_t n = std::min<std::size_t>(255, s.size() - p);
      WriteByte(stream, std::uint8_t(n));
      stream.WriteBuffer(s.data() + p, std::int64_t(n));
      p += n;
    }
  }
  WriteByte(stream, 0);
}

void ReadStrings(TStream& stream, std::vector<std::string>& list) {
  list.clear();
  std::uint8_t n = 0;
  // Each sub-block becomes its own entry, so a string longer than 255 bytes that WriteStrings
  // split comes back as several entries. The end of the stream also ends the list quietly, but a
  // short sub-block body throws.
  while (ReadByte(stream, n) && n != 0) {
    std::string s(n, '\0');
    ReadCheck(stream, s.data(), n);
    list.push_back(std::move(s));
  }
}

// Clamped at zero, so a position past the end counts as nothing left.
std::int64_t Remaining(TStream& stream) {
  return std::max<std::int64_t>(0, stream.Size() - stream.Position());
}

void Skip(TStream& stream, std::int64_t n) {
  if (n != 0) stream.Seek(n, soCurrent);
}

// Skips at most about kGifMaxZeroRun zero bytes, read in 4096-byte pages. It returns false when
// the stream ends or the limit passes with no non-zero byte found.
bool NextNonZeroByte(TStream& stream, std::uint8_t& b) {
  if (!ReadByte(stream, b)) return false;
  if (b != 0) return true;
  static const std::uint8_t zeros[4096] = {};
  std::uint8_t page[4096];
  for (std::int64_t run = 1; run <= kGifMaxZeroRun; run += std::int64_t(sizeof page)) {
    const std::int64_t got = stream.Read(page, std::int64_t(sizeof page));
    if (got <= 0) return false;
    if (std::memcmp(page, zeros, std::size_t(got)) == 0) continue;
    const std::uint8_t* end = page + got;
    const std::uint8_t* first = page;
    const auto* hit = std::find_if(first, end, [](std::uint8_t c) { return c != 0; });
    if (hit != end) {
      b = *hit;
      // Puts the stream just after the byte that was found. For example, if a page of 4096 has its
      // hit at index 10, the stream seeks back 4085 bytes.
      Skip(stream, -(end - hit - 1));
      return true;
    }
  }
  return false;
}

// ---- the read window --------------------------------------------------------------------

TGifReadWindow::TGifReadWindow(TStream& source)
    : source_(source), sourcePosition_(source.Position()), position_(sourcePosition_),
      size_(std::max(source.Size(), sourcePosition_)) {}

// Serves bytes from the cached window where it can. Otherwise it moves the source only when its
// position differs, and refills the window from there. A short result means that the source ended
// or would not seek.
std::int64_t TGifReadWindow::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    if (position_ >= windowStart_ && position_ < windowStart_ + windowLength_) {
      const std::int64_t n = std::min(count - done, windowStart_ + windowLength_ - position_);
      std::memcpy(out + done, window_.data() + (position_ - windowStart_), std::size_t(n));
      done += n;
      position_ += n;
      continue;
    }
    if (sourcePosition_ != position_) sourcePosition_ = source_.Seek(position_, soBeginning);
    if (sourcePosition_ != position_) break;
    // A read of kWindow bytes or more skips the window, and the window keeps its old contents.
    if (count - done >= kWindow) { // a large read goes straight through
      const std::int64_t got = source_.Read(out + done, count - done);
      if (got <= 0) break;
      done += got;
      position_ += got;
      sourcePosition_ = position_;
      continue;
    }
    window_.resize(std::size_t(kWindow));
    windowStart_ = position_;
    windowLength_ = std::max<std::int64_t>(0, source_.Read(window_.data(), kWindow));
    sourcePosition_ = windowStart_ + windowLength_;
    if (windowLength_ == 0) break;
  }
  return done;
}

// The window is read-only: writes are refused and report zero bytes.
std::int64_t TGifReadWindow::Write(const void*, std::int64_t) { return 0; }

// Only the logical position changes here; the source itself is sought later, inside Read. A result
// below zero is clamped to 0, and any origin other than beginning or current counts from size_.
std::int64_t TGifReadWindow::Seek(std::int64_t offset, int origin) {
  const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
  position_ = std::max<std::int64_t>(0, base + offset);
  return position_;
}

} // namespace gif
