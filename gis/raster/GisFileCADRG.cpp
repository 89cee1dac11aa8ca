#include "gis/raster/GisFileCADRG.h"

#include <algorithm>
#include <cstring>

#include "gis/raster/GisGridFiles.h"
#include "gis/raster/GisLayerPixel.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// a table of contents or frame file larger than this is not one
constexpr std::int64_t kRpfMaxFileBytes = std::int64_t(64) << 20;

// The frame file index numbers rectangles, rows and columns with 16 bits.
bool IsFramePlace(int rectangle, int row, int column) {
  return rectangle >= 0 && rectangle <= 0xFFFF && row >= 0 && row <= 0xFFFF && column >= 0 &&
         column <= 0xFFFF;
}

std::uint64_t FramePlace(int rectangle, int row, int column) {
  return std::uint64_t(rectangle) << 32 | std::uint64_t(row) << 16 | std::uint64_t(column);
}
constexpr std::uint32_t kRpfNone = 0xFFFFFFFFu;
constexpr int kRpfSubframeBytes = 6144;
constexpr int kRpfLookupBytes = 16384;

/// The bytes of an RPF file with reads in its byte order, each checked
/// against the size (EReadError past the end). A table of contents is held
/// whole; a frame file is read through a window of a few kilobytes moved
/// to each field read, and its large parts (lookup tables, subframes) are
/// read straight to where they are kept (ReadInto), so that a frame costs
/// the bytes it uses and no copy of the file.
class TRpfBytes {
public:
  TRpfBytes(const std::string& path, bool whole) {
    auto f = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
    // (positioned reads only: the position is never used)
    size_ = f->Seek(0, soEnd);
    if (size_ <= 0 || size_ > kRpfMaxFileBytes) throw EReadError("not an RPF file");
    if (whole) {
      window_.resize(std::size_t(size_));
      if (f->ReadAt(window_.data(), size_, 0) != size_) throw EReadError("RPF file cut short");
    } else {
      file_ = std::move(f);
    }
  }
  bool big = true;
  std::int64_t Size() const { return size_; }
  /// `n` bytes at `offset`, valid until the next read.
  const std::uint8_t* At(std::int64_t offset, std::int64_t n) {
    Check(offset, n);
    if (offset < windowAt_ || offset + n > windowAt_ + std::int64_t(window_.size())) {
      // the window moves to the field, with what follows it
      const std::int64_t length = std::min(std::max<std::int64_t>(n, kWindowBytes), size_ - offset);
      window_.resize(std::size_t(length));
      windowAt_ = offset;
      ReadExactly(window_.data(), length, offset);
    }
    return window_.data() + (offset - windowAt_);
  }
  /// Copies `n` bytes at `offset` to `out`.
  void ReadInto(std::uint8_t* out, std::int64_t offset, std::int64_t n) {
    Check(offset, n);
    if (offset >= windowAt_ && offset + n <= windowAt_ + std::int64_t(window_.size()))
      std::memcpy(out, window_.data() + (offset - windowAt_), std::size_t(n));
    else
      ReadExactly(out, n, offset);
  }
  std::uint8_t U8(std::int64_t o) { return *At(o, 1); }
  std::uint16_t U16(std::int64_t o) { return gis_grid_bytes::Load16(At(o, 2), big); }
  std::uint32_t U32(std::int64_t o) { return gis_grid_bytes::Load32(At(o, 4), big); }
  double F64(std::int64_t o) { return gis_grid_bytes::LoadDouble(At(o, 8), big); }
  std::string Text(std::int64_t o, int n) {
    const std::uint8_t* p = At(o, n);
    return std::string(reinterpret_cast<const char*>(p), std::size_t(n));
  }
  /// The bytes from `offset` to the end of a file held whole.
  std::vector<std::uint8_t> Tail(std::int64_t offset) const {
    const std::int64_t from = std::clamp<std::int64_t>(offset, 0, std::int64_t(window_.size()));
    return {window_.begin() + from, window_.end()};
  }

private:
  static constexpr std::int64_t kWindowBytes = 4096;
  void Check(std::int64_t offset, std::int64_t n) const {
    if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset)
      throw EReadError("RPF field outside the file");
  }
  void ReadExactly(std::uint8_t* out, std::int64_t n, std::int64_t offset) {
    if (!file_ || file_->ReadAt(out, n, offset) != n) throw EReadError("RPF file cut short");
  }
  std::unique_ptr<TFileStream> file_; // null for a file held whole
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> window_;
  std::int64_t windowAt_ = 0;
};

/// Finds the RPF header (after "RPFHDR00048" in a NITF 2.0 file, else at
/// 0), sets the byte order and gives the location section's offset.
std::int64_t RpfLocationSection(TRpfBytes& b) {
  std::int64_t header = 0;
  if (b.Size() >= 7 && std::memcmp(b.At(0, 7), "NITF02.", 7) == 0) {
    const std::int64_t from = 360, n = std::min<std::int64_t>(1024, b.Size() - from);
    if (n <= 0) throw EReadError("NITF file without an RPF header");
    const std::uint8_t* p = b.At(from, n);
    static const char tag[] = "RPFHDR00048";
    const auto* end = p + n;
    const auto* hit = std::search(p, end, tag, tag + 11);
    if (hit == end) throw EReadError("NITF file without an RPF header");
    header = from + (hit - p) + 11;
  }
  b.big = b.U8(header) == 0;
  b.U16(header + 1); // header length
  return b.U32(header + 44);
}

/// Offsets and lengths of the wanted components (0 for those absent).
std::vector<std::pair<std::uint32_t, std::uint32_t>>
RpfFindComponents(TRpfBytes& b, std::int64_t location, const std::vector<int>& ids) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found(ids.size(), {0, 0});
  const int count = b.U16(location + 6);
  const int recordLength = b.U16(location + 8);
  const std::int64_t records = location + 14;
  const int step = recordLength >= 10 ? recordLength : 10;
  for (int i = 0; i < count; ++i) {
    const std::int64_t r = records + std::int64_t(i) * step;
    const int id = b.U16(r);
    for (std::size_t k = 0; k < ids.size(); ++k)
      if (ids[k] == id) found[k] = {b.U32(r + 6), b.U32(r + 2)};
  }
  return found;
}

std::string TrimmedText(const std::string& s) {
  std::string t = Trim(s);
  const auto z = t.find('\0');
  return z == std::string::npos ? t : Trim(t.substr(0, z));
}

} // namespace

TGIS_FileCADRGDecoder::TGIS_FileCADRGDecoder(const std::string& tocPath) : path_(tocPath) {
  folder_ = ExtractFilePath(tocPath);
  finder_ = std::make_unique<TFileFinderNoCase>();
  slots_.resize(kSlots);
  for (auto& s : slots_)
    s = std::make_unique<TGIS_RPFFrameSlot>();
  ReadToc();
}

TGIS_FileCADRGDecoder::~TGIS_FileCADRGDecoder() = default;

void TGIS_FileCADRGDecoder::ReadToc() {
  TRpfBytes b(path_, true);
  const std::int64_t location = RpfLocationSection(b);
  bigEndian_ = b.big;
  const auto c = RpfFindComponents(b, location, {148, 149, 150, 151});
  if (c[0].first == 0 || c[2].first == 0 || c[3].first == 0) throw EReadError("no table of contents");
  // boundary rectangles
  const std::int64_t rectCount = b.U16(c[0].first + 4);
  const std::int64_t rectTable = c[1].first != 0 ? c[1].first : c[0].first + 8 + b.U32(c[0].first);
  rectangles_.clear();
  if (rectCount * 132 > b.Size()) throw EReadError("too many rectangles");
  for (std::int64_t i = 0; i < rectCount; ++i) {
    const std::int64_t r = rectTable + i * 132;
    TGIS_RPFRectangle t;
    t.ProductType = b.Text(r, 5);
    t.Compression = b.Text(r + 5, 5);
    t.Scale = b.Text(r + 10, 12);
    t.Zone = b.Text(r + 22, 1);
    t.Producer = b.Text(r + 23, 5);
    double* d[12] = {&t.NWLatitude,         &t.NWLongitude,          &t.SWLatitude,
                     &t.SWLongitude,        &t.NELatitude,           &t.NELongitude,
                     &t.SELatitude,         &t.SELongitude,          &t.VerticalResolution,
                     &t.HorizontalResolution, &t.VerticalInterval,   &t.HorizontalInterval};
    for (int k = 0; k < 12; ++k)
      *d[k] = b.F64(r + 28 + 8 * k);
    t.FramesNS = b.U32(r + 124);
    t.FramesEW = b.U32(r + 128);
    rectangles_.push_back(t);
  }
  productKind_ = 0;
  if (!rectangles_.empty()) {
    if (rectangles_[0].ProductType == "CADRG")
      productKind_ = 0;
    else if (TrimmedText(rectangles_[0].ProductType) == "CIB")
      productKind_ = 1;
  }
  // frame file index
  const std::int64_t indexOffset = b.U32(c[2].first + 1);
  const std::int64_t indexCount = b.U32(c[2].first + 5);
  const std::int64_t indexStart = std::int64_t(c[3].first) + indexOffset;
  if (indexCount * 33 > b.Size()) throw EReadError("too many frames");
  frames_.clear();
  framePlaces_.clear();
  for (std::int64_t i = 0; i < indexCount; ++i) {
    const std::int64_t r = indexStart + i * 33;
    TGIS_RPFFrameEntry f;
    f.Rectangle = b.U16(r);
    f.Row = b.U16(r + 2);
    f.Column = b.U16(r + 4);
    f.PathOffset = b.U32(r + 6);
    f.FileName = TrimmedText(b.Text(r + 10, 12));
    // a frame outside the rectangles the table draws cannot exist
    const std::size_t rect = std::size_t(f.Rectangle);
    if (rect >= rectangles_.size() || std::uint32_t(f.Row) >= rectangles_[rect].FramesNS ||
        std::uint32_t(f.Column) >= rectangles_[rect].FramesEW)
      throw EReadError("a frame outside its boundary rectangle");
    framePlaces_.emplace(FramePlace(f.Rectangle, f.Row, f.Column), int(frames_.size()));
    frames_.push_back(f);
  }
  pathRecords_ = b.Tail(c[3].first);
  framePaths_.clear();
  finder_ = std::make_unique<TFileFinderNoCase>();
  for (auto& s : slots_) {
    if (s == nullptr) continue;
    s->Frame = -1;
    s->Loaded = false;
    s->LoadTime = clock_;
  }
}

std::string TGIS_FileCADRGDecoder::PathOf(std::uint32_t pathOffset) const {
  if (std::uint64_t(pathOffset) + 2 > pathRecords_.size()) return {};
  const std::uint8_t* p = pathRecords_.data() + pathOffset;
  const std::size_t n = bigEndian_ ? std::size_t(p[0] << 8 | p[1]) : std::size_t(p[1] << 8 | p[0]);
  if (std::uint64_t(pathOffset) + 2 + n > pathRecords_.size()) return {};
  return TrimmedText(std::string(reinterpret_cast<const char*>(p + 2), n));
}

int TGIS_FileCADRGDecoder::FindFrame(int rectangle, int row, int column) const {
  if (!IsFramePlace(rectangle, row, column)) return -1;
  const auto hit = framePlaces_.find(FramePlace(rectangle, row, column));
  return hit == framePlaces_.end() ? -1 : hit->second;
}

int TGIS_FileCADRGDecoder::NextFrameInRow(int rectangle, int row, int column, int& found) const {
  found = -1;
  if (!IsFramePlace(rectangle, row, std::max(column, 0))) return -1;
  const auto hit = framePlaces_.lower_bound(FramePlace(rectangle, row, std::max(column, 0)));
  if (hit == framePlaces_.end() || (hit->first >> 16) != FramePlace(rectangle, row, 0) >> 16)
    return -1;
  found = int(hit->first & 0xFFFF);
  return hit->second;
}

std::string TGIS_FileCADRGDecoder::FrameFileName(int frame) const {
  if (frame < 0 || frame >= int(frames_.size())) return {};
  const TGIS_RPFFrameEntry& f = frames_[std::size_t(frame)];
  std::string rel = PathOf(f.PathOffset);
  if (!rel.empty() && rel.back() != '/' && rel.back() != '\\') rel += '/';
  return folder_ + rel + f.FileName;
}

std::string TGIS_FileCADRGDecoder::FrameFilePath(int frame) const {
  if (frame < 0 || frame >= int(frames_.size())) return {};
  // a frame's file found is kept while it is there; one not found, or gone
  // since (renamed, even only in letter case, or a folder on its way), is
  // looked for again, each part of its path without regard to letter case
  // (a folder listed once for all the frames in it, again once changed)
  std::string& known = framePaths_[frame];
  if (!known.empty() && FileExists(known)) return known;
  const std::string name = FrameFileName(frame);
  std::string found = name.empty() ? std::string() : finder_->Find(name);
  if (!FileExists(found)) found.clear();
  if (!found.empty()) known = found;
  return found;
}

int TGIS_FileCADRGDecoder::FolderListings() const {
  return finder_->Listings();
}

void TGIS_FileCADRGDecoder::LoadFrame(int frame) {
  TGIS_RPFFrameSlot& s = *slots_[std::size_t(current_)];
  s.Frame = frame;
  s.Loaded = false;
  s.ColorCount = 0;
  // (a missing file leaves the slot not loaded, and absent until the next
  // load looks for it again)
  s.Absent = true;
  const auto known = framePaths_.find(frame);
  std::string file = known != framePaths_.end() && !known->second.empty() ? known->second
                                                                            : FrameFilePath(frame);
  if (file.empty()) return;
  try {
    ++frameReads_;
    std::unique_ptr<TRpfBytes> opened;
    try {
      opened = std::make_unique<TRpfBytes>(file, false);
    } catch (const Exception&) {
      // a file found before that no longer opens is looked for again
      const std::string again = FrameFilePath(frame);
      if (again.empty() || again == file) throw;
      file = again;
      opened = std::make_unique<TRpfBytes>(file, false);
    }
    s.Absent = false;
    TRpfBytes& b = *opened;
    const std::int64_t location = RpfLocationSection(b);
    const auto c = RpfFindComponents(b, location, {131, 136, 132, 140, 137, 138, 134, 135, 139, 130});
    const std::int64_t compression = c[0].first, description = c[1].first,
                       spatial = c[3].first, mask = c[5].first, colour = c[6].first,
                       colormap = c[7].first;
    if (compression == 0 || description == 0 || spatial == 0) return;
    if (c[9].first != 0) b.At(c[9].first, 96); // the coverage section
    // lookup tables (one read where they follow one another)
    const std::int64_t lookup = c[2].first != 0 ? std::int64_t(c[2].first) : compression + 6;
    std::array<std::int64_t, 4> tables{};
    for (int t = 0; t < 4; ++t)
      tables[std::size_t(t)] = lookup + b.U32(lookup + 6 + 14 * t + 10);
    if (!s.Lookup) s.Lookup = std::make_unique_for_overwrite<std::uint8_t[]>(4 * kRpfLookupBytes);
    if (tables[1] == tables[0] + kRpfLookupBytes && tables[2] == tables[1] + kRpfLookupBytes &&
        tables[3] == tables[2] + kRpfLookupBytes) {
      b.ReadInto(s.Lookup.get(), tables[0], 4 * kRpfLookupBytes);
    } else {
      for (int t = 0; t < 4; ++t)
        b.ReadInto(s.Lookup.get() + t * kRpfLookupBytes, tables[std::size_t(t)], kRpfLookupBytes);
    }
    // subframes and their mask
    const std::uint32_t maskOffset = b.U32(description + 20);
    s.Missing.fill(false);
    if (maskOffset != kRpfNone) {
      if (mask == 0) return;
      for (int k = 0; k < 36; ++k)
        s.Missing[std::size_t(k)] = b.U32(mask + std::int64_t(maskOffset) + 4 * k) == kRpfNone;
    }
    b.U32(c[4].first != 0 ? c[4].first : description); // display parameters (rows)
    // The present subframes follow one another from the spatial data on:
    // read in one go, then each moved to its place (from the last, whose
    // place is furthest on).
    const int present = int(std::count(s.Missing.begin(), s.Missing.end(), false));
    if (!s.Subframes)
      s.Subframes = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(36) * kRpfSubframeBytes);
    b.ReadInto(s.Subframes.get(), spatial, std::int64_t(present) * kRpfSubframeBytes);
    for (int k = 35, from = present; k >= 0; --k) {
      if (s.Missing[std::size_t(k)]) continue;
      --from;
      if (from != k)
        std::memmove(s.Subframes.get() + std::size_t(k) * kRpfSubframeBytes,
                     s.Subframes.get() + std::size_t(from) * kRpfSubframeBytes, kRpfSubframeBytes);
    }
    // the palette
    if (colour != 0 && colormap != 0) {
      const int tables = b.U8(colour);
      for (int t = 0; t < tables; ++t) {
        const std::int64_t rec = colormap + 6 + 17 * t;
        const std::uint32_t count = b.U32(rec + 2);
        if (count != 216 && count != 217) continue;
        const int element = b.U8(rec + 6);
        const std::int64_t table = colormap + b.U32(rec + 9);
        for (std::uint32_t i = 0; i < count; ++i) {
          auto& e = s.Palette[i];
          if (element == 1) {
            const std::uint8_t g = b.U8(table + i);
            e = {g, g, g, 0};
          } else {
            const std::uint8_t* p = b.At(table + std::int64_t(i) * 4, 4);
            e = {p[0], p[1], p[2], p[3]};
            if (e[0] == transparent_[0] && e[1] == transparent_[1] && e[2] == transparent_[2])
              e[2] = e[2] == 0 ? 1 : std::uint8_t(e[2] - 1);
          }
        }
        if (count == 217) s.Palette[216] = {transparent_[0], transparent_[1], transparent_[2], 0};
        s.ColorCount = int(count);
        break;
      }
    }
    s.Loaded = true;
  } catch (const Exception&) {
    s.Loaded = false; // a damaged frame draws in the transparent colour
  }
}

void TGIS_FileCADRGDecoder::ForgetAbsentFrames() {
  for (auto& s : slots_)
    if (s != nullptr && s->Frame >= 0 && s->Absent) {
      s->Frame = -1;
      s->Absent = false;
    }
}

void TGIS_FileCADRGDecoder::SetSlotCount(int count) {
  count = std::max(count, int(kSlots));
  const std::size_t old = slots_.size();
  slots_.resize(std::size_t(count));
  // slots past the old count take memory when a frame first goes there
  for (std::size_t i = old; i < slots_.size(); ++i)
    slots_[i] = nullptr;
  if (current_ >= count) current_ = 0;
}

void TGIS_FileCADRGDecoder::SelectFrame(int frame) {
  // the pixels of a row read one after another mostly stay in one frame
  if (current_ < int(slots_.size()) && slots_[std::size_t(current_)] != nullptr &&
      slots_[std::size_t(current_)]->Frame == frame)
    return;
  const int n = int(slots_.size());
  for (int i = 0; i < n; ++i)
    if (slots_[std::size_t(i)] != nullptr && slots_[std::size_t(i)]->Frame == frame) {
      current_ = i;
      return;
    }
  int target = -1;
  for (int i = 0; i < n && target < 0; ++i)
    if (slots_[std::size_t(i)] == nullptr || slots_[std::size_t(i)]->Frame < 0) target = i;
  if (target < 0) {
    target = 0;
    for (int i = 1; i < n; ++i)
      if (slots_[std::size_t(i)]->LoadTime < slots_[std::size_t(target)]->LoadTime) target = i;
  }
  if (slots_[std::size_t(target)] == nullptr) {
    slots_[std::size_t(target)] = std::make_unique<TGIS_RPFFrameSlot>();
    slots_[std::size_t(target)]->LoadTime = clock_;
  }
  current_ = target;
  LoadFrame(frame);
  slots_[std::size_t(target)]->LoadTime = ++clock_;
}

int TGIS_FileCADRGDecoder::DecodeFrameRow(int frame, int row, std::uint8_t* buffer, int count,
                                          int firstColumn) {
  if (row < 0 || row >= kFrameSide || firstColumn < 0 || firstColumn >= kFrameSide || count <= 0)
    return 0;
  SelectFrame(frame);
  const TGIS_RPFFrameSlot& s = *slots_[std::size_t(current_)];
  const int subRow = row / 256, codeRow = (row / 4) % 64, lutRow = row % 4;
  int written = 0;
  auto put = [&](int index) {
    std::uint8_t* p = buffer + written;
    if (index >= 216 || index >= s.ColorCount || s.ColorCount == 0) {
      p[0] = transparent_[2], p[1] = transparent_[1], p[2] = transparent_[0];
    } else {
      const auto& e = s.Palette[std::size_t(index)];
      p[0] = e[2], p[1] = e[1], p[2] = e[0];
    }
    written += 3;
  };
  const int usable = count / 3 * 3;
  for (int sub = firstColumn / 256; sub < 6 && written < usable; ++sub) {
    const int k = subRow * 6 + sub;
    const int skip = std::max(0, firstColumn - sub * 256); // pixels left of the first column
    if (!s.Loaded || s.Missing[std::size_t(k)]) {
      // a missing subframe (or frame) is passed over
      const int n = std::min(256 - skip, (usable - written) / 3);
      for (int i = 0; i < n; ++i) {
        std::uint8_t* p = buffer + written;
        p[0] = transparent_[2], p[1] = transparent_[1], p[2] = transparent_[0];
        written += 3;
      }
      continue;
    }
    const std::uint8_t* codes = s.Subframes.get() + std::size_t(k) * kRpfSubframeBytes + codeRow * 96;
    const int from = written;
    // from the code of the first pixel wanted: each names four pixels
    for (int column = skip; column < 256 && written < usable;) {
      const int index = column / 4;
      const std::uint8_t* t = codes + 3 * (index / 2);
      const int code = index % 2 == 0 ? t[0] << 4 | t[1] >> 4 : (t[1] & 0x0F) << 8 | t[2];
      const std::uint8_t* lut = s.Lookup.get() + lutRow * kRpfLookupBytes + std::size_t(code) * 4;
      for (int x = column % 4; x < 4 && written < usable; ++x, ++column)
        put(lut[x]);
    }
    pixelsDecoded_ += (written - from) / 3;
  }
  return written;
}
