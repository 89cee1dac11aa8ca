// TGIS_FileSHPInternal, TGIS_FileSHP, TGIS_FileSHX: headers, records, index
// entries and the checks that keep reading inside what the file holds.
#include "gis/formats/GisFileSHP.h"

#include <algorithm>
#include <cstring>

#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"

namespace {

// The header fills bytes 0 to 99 of both files, so records and index entries start at this offset.
constexpr std::int64_t HeaderSize = 100;
// Exclusive upper bound on a record's content bytes after its type word. It is checked before any
// buffer is sized from a length read from the file.
constexpr std::int64_t MaxContent = 33554432; // 32 MiB
constexpr std::size_t FlushSize = 1 << 18;

// Builds the value most significant byte first. Header length words, record headers and index
// entries use this order.
std::uint32_t LoadBE(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}
void StoreBE(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}
void StoreLE(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}
// Writes the double's IEEE bits least significant byte first, the inverse of LoadDouble.
void StoreDouble(std::uint8_t* p, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i)
    p[i] = std::uint8_t(bits >> (8 * i));
}

} // namespace

std::int32_t TGIS_FileSHPInternal::LoadLE(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                      (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
}

double TGIS_FileSHPInternal::LoadDouble(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  // The loop runs from p[7] down to p[0], so p[0] ends in the low byte and the bytes are read as
  // little-endian.
  for (int i = 7; i >= 0; --i)
    bits = (bits << 8) | p[i];
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// ---- TGIS_FileSHPInternal -----------------------------------------------------------------

TGIS_FileSHPInternal::TGIS_FileSHPInternal(const std::string& path, TGIS_ReadWriteEvent afterRead,
                                           TGIS_ReadWriteEvent beforeWrite, bool create)
    : TGIS_BufferedFileStream(path, create, std::move(afterRead), std::move(beforeWrite)),
      path_(path) {}

TGIS_FileSHPInternal::~TGIS_FileSHPInternal() = default;

// Releases the record buffer and resets capacity_ to 0, so a later ReadRecordContent allocates
// again instead of reusing the rejected file's buffer.
void TGIS_FileSHPInternal::BadFormat() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  capacity_ = 0;
  throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, path_, 0);
}

void TGIS_FileSHPInternal::ReadExact(void* buffer, std::int64_t count) {
  // A short read becomes the bad-format error rather than leaving stale bytes in the buffer.
  if (Read(buffer, count) != count) BadFormat();
}

std::int32_t TGIS_FileSHPInternal::ReadIntBE() {
  // Zero-filled, so bytes past the end of the file read as zero. Unlike ReadExact, a short read
  // here is not reported.
  std::uint8_t b[4] = {};
  Read(b, 4);
  return std::int32_t(LoadBE(b));
}

std::int32_t TGIS_FileSHPInternal::ReadIntLE() {
  std::uint8_t b[4] = {};
  Read(b, 4);
  return LoadLE(b);
}

TGIS_Extent TGIS_FileSHPInternal::ReadExtent() {
  std::uint8_t b[32] = {};
  Read(b, 32);
  return {LoadDouble(b), LoadDouble(b + 8), LoadDouble(b + 16), LoadDouble(b + 24)};
}

void TGIS_FileSHPInternal::Append(const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  pending_.insert(pending_.end(), p, p + count);
  if (pending_.size() >= FlushSize) Flush();
}

// writeBase_ is the file offset where the pending bytes belong, and seeking there first stops
// earlier reads from misplacing them. Example: with writeBase_ 100 and 262144 bytes pending, the
// bytes go to 100 and writeBase_ becomes 262244.
void TGIS_FileSHPInternal::Flush() {
  if (pending_.empty()) return;
  Seek(writeBase_, 0);
  Write(pending_.data(), std::int64_t(pending_.size()));
  writeBase_ += std::int64_t(pending_.size());
  pending_.clear();
}

void TGIS_FileSHPInternal::WriteIntBE(std::int32_t v) {
  std::uint8_t b[4];
  StoreBE(b, std::uint32_t(v));
  Append(b, 4);
}

void TGIS_FileSHPInternal::WriteIntLE(std::int32_t v) {
  std::uint8_t b[4];
  StoreLE(b, std::uint32_t(v));
  Append(b, 4);
}

void TGIS_FileSHPInternal::WriteDouble(double v) {
  std::uint8_t b[8];
  StoreDouble(b, v);
  Append(b, 8);
}

void TGIS_FileSHPInternal::WriteExtent(const TGIS_Extent& e) {
  WriteDouble(e.XMin);
  WriteDouble(e.YMin);
  WriteDouble(e.XMax);
  WriteDouble(e.YMax);
}

void TGIS_FileSHPInternal::ReadHeader() {
  Seek(0, 0);
  std::uint8_t h[HeaderSize] = {};
  Read(h, HeaderSize);
  fileCode_ = std::int32_t(LoadBE(h));
  for (int i = 0; i < 5; ++i)
    unused_[i] = std::int32_t(LoadBE(h + 4 + 4 * i));
  // The length is stored in 16-bit words, so 590 becomes 1180 bytes.
  fileLength_ = std::int64_t(LoadBE(h + 24)) * 2;
  version_ = LoadLE(h + 28);
  typeCode_ = LoadLE(h + 32);
  boundingBox_ = {LoadDouble(h + 36), LoadDouble(h + 44), LoadDouble(h + 52), LoadDouble(h + 60)};
  // Bytes 68 to 99 hold the Z and M ranges as four doubles but are kept as eight big-endian words.
  // WriteHeader stores them back with StoreBE, so they return to the file byte for byte.
  for (int i = 0; i < 8; ++i)
    zmRange_[i] = LoadBE(h + 68 + 4 * i);
  Seek(HeaderSize, 0);
}

void TGIS_FileSHPInternal::WriteHeader() {
  // Writes pending records first so that Size counts them in the length word.
  Flush();
  // An empty file still records 100 bytes (50 words), and a 1180-byte file records 590.
  const std::int64_t size = std::max(Size(), HeaderSize);
  std::uint8_t h[HeaderSize] = {};
  StoreBE(h, 9994);
  for (int i = 0; i < 5; ++i)
    StoreBE(h + 4 + 4 * i, std::uint32_t(unused_[i]));
  StoreBE(h + 24, std::uint32_t(size / 2));
  // Always writes version 1000, whatever ReadHeader found.
  StoreLE(h + 28, 1000);
  StoreLE(h + 32, std::uint32_t(typeCode_));
  StoreDouble(h + 36, boundingBox_.XMin);
  StoreDouble(h + 44, boundingBox_.YMin);
  StoreDouble(h + 52, boundingBox_.XMax);
  StoreDouble(h + 60, boundingBox_.YMax);
  for (int i = 0; i < 8; ++i)
    StoreBE(h + 68 + 4 * i, zmRange_[i]);
  Seek(0, 0);
  Write(h, HeaderSize);
  // Raised to at least 100 so the first appended record lands after the header, not over it.
  writeBase_ = std::max<std::int64_t>(writeBase_, HeaderSize);
  Seek(writeBase_, 0);
}

// Point, Unknown and every other kind give 1.
std::int32_t TGIS_FileSHPInternal::ShapeTypeToCode(TGIS_ShapeType kind) {
  switch (kind) {
  case gisShapeTypeMultiPoint:
    return 8;
  case gisShapeTypeArc:
    return 3;
  case gisShapeTypePolygon:
    return 5;
  default:
    return 1;
  }
}

// Z codes (11, 13, 15, 18) and M codes (21, 23, 25, 28) map to the same kind as their plain code.
// Code 0 and unlisted codes give gisShapeTypeUnknown.
TGIS_ShapeType TGIS_FileSHPInternal::CodeToShapeType(std::int32_t code) {
  switch (code) {
  case 1:
  case 11:
  case 21:
    return gisShapeTypePoint;
  case 8:
  case 18:
  case 28:
    return gisShapeTypeMultiPoint;
  case 3:
  case 13:
  case 23:
    return gisShapeTypeArc;
  case 5:
  case 15:
  case 25:
    return gisShapeTypePolygon;
  default:
    return gisShapeTypeUnknown;
  }
}

void TGIS_FileSHPInternal::WriteRecordHeader(const TGIS_SHPRecordHeader& header) {
  std::uint8_t b[12];
  StoreBE(b, std::uint32_t(header.RecordNumber));
  StoreBE(b + 4, std::uint32_t(header.ContentLength));
  // A record without geometry is a null record (code 0).
  const bool null = header.ShapeKind == gisShapeTypeUnknown && header.ContentLength == 2;
  // An unknown kind whose content is longer than the type word gets code 1 from ShapeTypeToCode,
  // not 0.
  StoreLE(b + 8, std::uint32_t(null ? 0 : ShapeTypeToCode(header.ShapeKind)));
  Append(b, 12);
}

void TGIS_FileSHPInternal::WriteRecordHeader(const TGIS_SHPRecordHeader& header,
                                             std::int32_t code) {
  std::uint8_t b[12];
  StoreBE(b, std::uint32_t(header.RecordNumber));
  StoreBE(b + 4, std::uint32_t(header.ContentLength));
  StoreLE(b + 8, std::uint32_t(code));
  Append(b, 12);
}

void TGIS_FileSHPInternal::SetZMRange(double zMin, double zMax, double mMin, double mMax) {
  // Kept as the header's words, so that a range taken over stays its bytes.
  std::uint8_t b[32];
  StoreDouble(b, zMin);
  StoreDouble(b + 8, zMax);
  StoreDouble(b + 16, mMin);
  StoreDouble(b + 24, mMax);
  // The doubles were stored little-endian. Reading them as big-endian words and storing those
  // words back with StoreBE reproduces the same bytes.
  for (int i = 0; i < 8; ++i)
    zmRange_[i] = LoadBE(b + 4 * i);
}

void TGIS_FileSHPInternal::WriteShape(const TGIS_Shape& shape) {
  const int headerSize = shape.GetHeaderSize(), pointsSize = shape.GetPointsSize();
  if (headerSize > 0) Append(shape.HeaderBlock().Data, std::size_t(headerSize));
  if (pointsSize > 0) Append(shape.PointsBlock().Data, std::size_t(pointsSize));
}

// ---- TGIS_FileSHP -------------------------------------------------------------------------

const TGIS_SHPRecordHeader& TGIS_FileSHP::ReadRecordHeader() {
  // Remembered so ReadRecordBytes can seek back to this record's content.
  recordStart_ = GetPosition();
  std::uint8_t b[12];
  ReadExact(b, 12);
  record_.RecordNumber = std::int32_t(LoadBE(b));
  record_.ContentLength = std::int32_t(LoadBE(b + 4));
  // The length counts 16-bit words including the 4-byte type word. Computing it in 64 bits keeps
  // huge or negative lengths from overflowing.
  const std::int64_t content = std::int64_t(record_.ContentLength) * 2;
  // Rejects content shorter than the type word, and any remainder of 32 MiB or more.
  if (content - 4 < 0 || content - 4 >= MaxContent) BadFormat();
  // The 8-byte header plus the content must end inside the file. A record at 100 with length 10
  // words ends at 128, so the file needs at least 128 bytes.
  if (recordStart_ + 8 + content > Size()) BadFormat();
  record_.ShapeKind = CodeToShapeType(LoadLE(b + 8));
  return record_;
}

std::span<const std::uint8_t> TGIS_FileSHP::ReadRecordContent() {
  const std::int64_t n = std::int64_t(record_.ContentLength) * 2 - 4;
  if (n > capacity_) {
    // Rounds up to the next multiple of 64 KiB above n: n of 70000 gives 131072. The buffer never
    // shrinks here.
    capacity_ = std::int32_t(((n / 65536) + 1) * 65536);
    buffer_.resize(std::size_t(capacity_));
  }
  ReadExact(buffer_.data(), n);
  const std::uint8_t* p = buffer_.data();
  // The counts must fit the content (the type word is not in the buffer).
  switch (record_.ShapeKind) {
  case gisShapeTypePoint:
    if (n < 16) BadFormat();
    break;
  case gisShapeTypeMultiPoint: {
    // A 32-byte box and the point count at 32 come first, then 16-byte points from 36, so 3 points
    // need 84 bytes.
    if (n < 36) BadFormat();
    const std::int64_t points = LoadLE(p + 32);
    if (points < 0 || 36 + 16 * points > n) BadFormat();
    break;
  }
  case gisShapeTypeArc:
  case gisShapeTypePolygon: {
    // The layout is a box, the part count at 32, the point count at 36, 4-byte part starts from
    // 40, then the points. So 2 parts and 5 points need 40 + 8 + 80 = 128 bytes.
    if (n < 40) BadFormat();
    const std::int64_t parts = LoadLE(p + 32), points = LoadLE(p + 36);
    if (parts < 0 || points < 0 || 40 + 4 * parts + 16 * points > n) BadFormat();
    if (parts == 0 && points > 0) BadFormat();
    std::int64_t previous = 0;
    for (std::int64_t i = 0; i < parts; ++i) {
      const std::int64_t start = LoadLE(p + 40 + 4 * i);
      // The first part must start at point 0, starts never decrease, and each must index an
      // existing point. With 0 points, any part is therefore rejected.
      if ((i == 0 && start != 0) || start < previous || start >= points) BadFormat();
      previous = start;
    }
    break;
  }
  // Null and unrecognized records get no count check. Bytes beyond the counted ones, such as Z or
  // M data, are never checked.
  default:
    break;
  }
  return {p, std::size_t(n)};
}

// Seeks from recordStart_ of the last ReadRecordHeader, so it may also follow ReadRecordContent.
// The output holds the content's words times 2 bytes, type word first.
void TGIS_FileSHP::ReadRecordBytes(std::vector<std::uint8_t>& out) {
  out.resize(std::size_t(record_.ContentLength) * 2);
  Seek(recordStart_ + 8, 0);
  ReadExact(out.data(), std::int64_t(out.size()));
}

// ---- TGIS_FileSHX -------------------------------------------------------------------------

void TGIS_FileSHX::ReadHeader() {
  TGIS_FileSHPInternal::ReadHeader();
  headerEnd_ = std::int32_t(GetPosition());
  // Counts whole 8-byte entries after the header: 180 bytes gives 10, and 184 still gives 10. A
  // file shorter than the header gives a negative count, which is clamped to 0.
  const std::int64_t count = (Size() - HeaderSize) / 8;
  recordCount_ = count < 0 ? 0 : count > 0x7FFFFFFF ? 0x7FFFFFFF : std::int32_t(count);
}

TGIS_SHXIndexEntry TGIS_FileSHX::ReadEntry(std::int32_t n) {
  SK_ASSERT(n >= 1, "TGIS_FileSHX.ReadEntry", "GisFileSHP", __LINE__);
  // Entry 1 lies at byte 100. The 64-bit arithmetic keeps a large n from overflowing the offset.
  Seek(HeaderSize + 8 * std::int64_t(n - 1), 0);
  std::uint8_t b[8];
  ReadExact(b, 8);
  TGIS_SHXIndexEntry e;
  // Offsets are stored in 16-bit words and returned in bytes.
  e.Offset = std::int64_t(LoadBE(b)) * 2;
  e.ContentLength = std::int32_t(LoadBE(b + 4));
  return e;
}

void TGIS_FileSHX::WriteEntry(std::int64_t offset, const TGIS_SHPRecordHeader& header) {
  std::uint8_t b[8];
  // The byte offset is written as words and the length as the record header's word count.
  StoreBE(b, std::uint32_t(offset / 2));
  StoreBE(b + 4, std::uint32_t(header.ContentLength));
  Append(b, 8);
}
