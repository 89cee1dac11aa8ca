// Helpers shared by the files of the GIF picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/GifPicture.h"
#include "platform/rtl/Streams.h"

namespace gif {

[[noreturn]] void Fail(const char* message);
/// Reads exactly n bytes ("Premature end of data" when fewer arrive).
void ReadCheck(TStream& stream, void* buffer, std::int64_t count);
/// One byte, or false at the end of the stream.
bool ReadByte(TStream& stream, std::uint8_t& b);
void WriteByte(TStream& stream, std::uint8_t b);
/// Each string as sub-blocks of at most 255 bytes, then a 0 byte.
void WriteStrings(TStream& stream, const std::vector<std::string>& list);
/// Sub-blocks up to a 0 length (or the end of the stream), one string each.
void ReadStrings(TStream& stream, std::vector<std::string>& list);
/// Bytes left after the position.
std::int64_t Remaining(TStream& stream);
/// Skips n bytes forward (or back for a negative n).
void Skip(TStream& stream, std::int64_t n);
/// Skips a run of zero bytes, a page at a time; returns the first other
/// byte (the stream then stands after it), or false at the end of the
/// stream. A run longer than kGifMaxZeroRun is no padding but the end of
/// what the file holds: false too.
constexpr std::int64_t kGifMaxZeroRun = std::int64_t(1) << 20;
bool NextNonZeroByte(TStream& stream, std::uint8_t& b);

/// Reads another stream (a file) through a window of its own, so that the
/// reader's many small reads cost no system calls and only what is read is
/// ever held: a damaged file of any size costs one window. Reading starts at
/// the source's position; Seek moves within the whole source.
class TGifReadWindow : public TStream {
public:
  explicit TGifReadWindow(TStream& source);
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Size() override { return size_; }

private:
  static constexpr std::int64_t kWindow = 64 * 1024;
  TStream& source_;
  std::vector<std::uint8_t> window_;
  std::int64_t windowStart_ = 0; // source position of window_[0]
  std::int64_t windowLength_ = 0;
  std::int64_t sourcePosition_ = 0; // where the source stands
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
};

/// Progress of a frame operation ("Rendering...", "Converting..."): starting
/// when made, every 32nd row, and ending when it goes out of scope (100 %
/// once Done was called, else 0 %), with the picture's palette-modified flag.
class TFrameProgress {
public:
  TFrameProgress(TGifPicture* image, const char* message);
  ~TFrameProgress();
  TFrameProgress(const TFrameProgress&) = delete;
  TFrameProgress& operator=(const TFrameProgress&) = delete;
  void Row(int y, int height);
  void Done() { ok_ = true; }

private:
  TGifPicture* image_;
  const char* message_;
  bool ok_ = false;
};

} // namespace gif
