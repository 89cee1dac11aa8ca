// TGIS_LayerTIFF: header and pages, GeoTIFF placement, reading of stored and
// compressed rows, planar images, 16-bit RGB and grid data.
#include "gis/raster/GisLayerTIFF.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gis/core/GisMappedFiles.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/raster/GisGridFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

const char* const kUnsupportedTIFF = "0997 Unsupported TIFF format";

// The largest compressed row the layer decodes (bytes of one stored row of
// one plane: its decoder holds rows of that size) and the largest image
// side: beyond them the header is taken as damaged. Uncompressed rows are
// read from the file in pieces, as wide as the side allows.
constexpr std::int64_t kMaxRowBytes = std::int64_t(8) << 20;
constexpr std::int64_t kMaxTIFFSide = std::int64_t(1) << 22;
// The most stored bytes of a row one read takes at once.
constexpr std::int64_t kPieceBytes = std::int64_t(1) << 20;

/// Whether a stored row of `rowBytes` is more than the layer decodes.
bool RowTooWide(int kind, std::int64_t rowBytes) {
  // Uncompressed rows never count as too wide, since ForStoredPieces reads them in pieces.
  return kind != GIS_TIFF_DECODER_NONE && rowBytes > kMaxRowBytes;
}

// Thrown for any damaged or unreadable directory. Open and ReadPage turn it into the
// unsupported-format error, and ReadGeoTiffPlacement into false.
[[noreturn]] void Invalid() {
  throw EReadError("invalid TIFF directory");
}

// Byte sizes of the TIFF field types: 8-bit, ASCII and undefined take 1, 16-bit 2, 32-bit and
// float 4, and rationals and double 8; unknown types give 0.
int TypeSize(int type) {
  switch (type) {
  case 1: case 2: case 6: case 7:
    return 1;
  case 3: case 8:
    return 2;
  case 4: case 9: case 11:
    return 4;
  case 5: case 10: case 12:
    return 8;
  default:
    return 0;
  }
}

std::uint16_t Get16(const std::uint8_t* p, bool be) {
  // Big-endian files put the high byte first, so 0x12 0x34 reads as 0x1234 there and as 0x3412 in
  // little-endian files.
  return be ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
}

std::uint32_t Get32(const std::uint8_t* p, bool be) {
  return be ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                  p[3]
            : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 |
                  p[0];
}

double GetDouble(const std::uint8_t* p, bool be) {
  // The eight bytes are put into little-endian order before being copied into the double.
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i)
    b[i] = be ? p[7 - i] : p[i];
  double d;
  std::memcpy(&d, b, 8);
  return d;
}

float GetFloat(const std::uint8_t* p, bool be) {
  // The four bytes are read as an integer in file order, and their bits are taken as a float.
  const std::uint32_t u = Get32(p, be);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

} // namespace

// ---- TGIS_LayerTIFF ----------------------------------------------------------------------------

TGIS_LayerTIFF::TGIS_LayerTIFF() {
  // The layer owns its file.
  capabilities_ |= GIS_CAPABILITY_OWN_FILE;
}

TGIS_LayerTIFF::~TGIS_LayerTIFF() {
  // Decoders hold a raw pointer to the mapped stream, so they are released before the mapping.
  decoders_.clear();
  mapping_.reset();
}

void TGIS_LayerTIFF::ReadFailure() const {
  throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
}

void TGIS_LayerTIFF::OpenFile() {
  fileStream_ = std::make_unique<TFileStream>(path_, fmOpenRead | fmShareDenyNone);
  // The file size read here bounds every later read.
  fileSize_ = fileStream_->Size();
}

std::vector<std::uint8_t> TGIS_LayerTIFF::ReadBytesAt(std::int64_t offset, std::int64_t count) {
  // The file is opened on first use, unless the data lies in memory.
  if (!memory_ && !fileStream_) OpenFile();
  // The check never adds offset and count, so huge values cannot overflow: with size 100, offset
  // 96 and count 8 it fails because 8 > 4.
  if (offset < 0 || count < 0 || offset > fileSize_ || count > fileSize_ - offset) Invalid();
  if (memory_)
    return std::vector<std::uint8_t>(memory_->begin() + offset, memory_->begin() + offset + count);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  fileStream_->SetPosition(offset);
  // A short read counts as a damaged directory.
  if (count > 0 && fileStream_->Read(bytes.data(), count) != count) Invalid();
  return bytes;
}

// ---- header and pages ----------------------------------------------------------------------

void TGIS_LayerTIFF::ReadHeader() {
  const std::vector<std::uint8_t> head = ReadBytesAt(0, 8);
  // The two bytes are equal in both marks, so reading them little-endian works for either order.
  const std::uint16_t order = std::uint16_t(head[0] | head[1] << 8);
  if (order != 0x4949 && order != 0x4D4D) Invalid();
  bigEndian_ = order == 0x4D4D;
  // The magic number 42 follows, in the file's byte order.
  if (Get16(head.data() + 2, bigEndian_) != 42) Invalid();
  // The first directory's offset is checked only when it is read.
  firstIfd_ = Get32(head.data() + 4, bigEndian_);
}

bool TGIS_LayerTIFF::ReadGeoTiffPlacement(const std::vector<std::uint8_t>& tiff, double& x,
                                          double& y, double& sizeX, double& sizeY) {
  // A temporary layer parses the buffer without touching this layer or any file.
  TGIS_LayerTIFF t;
  t.memory_ = &tiff;
  t.fileSize_ = std::int64_t(tiff.size());
  try {
    t.ReadHeader();
    t.ReadDirectory(t.firstIfd_);
    t.ReadGeoTiff();
  } catch (const std::exception&) {
    // Any parse failure means no placement.
    return false;
  }
  // Zero pixel sizes mean the GeoTIFF tags gave no placement.
  if (t.pixelSizeX_ == 0 || t.pixelSizeY_ == 0) return false;
  // x and y are the reference point ReadGeoTiff set, and sizeY keeps its negative sign.
  x = t.extent_.XMin, y = t.extent_.YMax;
  sizeX = t.pixelSizeX_, sizeY = t.pixelSizeY_;
  return true;
}

void TGIS_LayerTIFF::Open() {
  try {
    OpenFile();
    ReadHeader();
    // Each open starts as a three-band picture; ReadPage may turn it into a grid.
    isGrid_ = false;
    bandCount_ = 3;
    pageCount_ = CountPages();
    currentPage_ = 1;
  } catch (const std::exception&) {
    fileStream_.reset();
    throw EGIS_Exception(kUnsupportedTIFF, path_);
  }
  // The first page is read outside this try; ReadPage reports its own failures.
  ReadPage(1);
}

int TGIS_LayerTIFF::CountPages() {
  int count = 1;
  std::int64_t offset = firstIfd_;
  for (;;) {
    const std::vector<std::uint8_t> n = ReadBytesAt(offset, 2);
    // The next-directory offset follows the entry count and 12 bytes per entry.
    const std::int64_t at = offset + 2 + 12 * std::int64_t(Get16(n.data(), bigEndian_));
    // A pointer beyond the file ends the chain.
    if (at + 4 > fileSize_) break;
    const std::int64_t next = Get32(ReadBytesAt(at, 4).data(), bigEndian_);
    // Zero, out-of-file, backward and repeated offsets all end the chain, so a chain that points
    // back cannot loop.
    if (next <= 0 || next >= fileSize_ || next <= offset) break;
    ++count;
    offset = next;
  }
  return count;
}

std::int64_t TGIS_LayerTIFF::PageOffset(int page) {
  std::int64_t offset = firstIfd_;
  for (int i = 1; i < page; ++i) {
    const std::vector<std::uint8_t> n = ReadBytesAt(offset, 2);
    const std::int64_t next =
        Get32(ReadBytesAt(offset + 2 + 12 * std::int64_t(Get16(n.data(), bigEndian_)), 4).data(),
              bigEndian_);
    // A zero link stops the walk, so a page past the last gives the last directory.
    if (next == 0) break;
    offset = next;
  }
  return offset;
}

void TGIS_LayerTIFF::ReadDirectory(std::int64_t offset) {
  const int count = Get16(ReadBytesAt(offset, 2).data(), bigEndian_);
  // A directory with no entries is damaged.
  if (count < 1) Invalid();
  // Each entry is 12 bytes: tag, type, count and a 4-byte value or offset.
  const std::vector<std::uint8_t> raw = ReadBytesAt(offset + 2, 12 * std::int64_t(count));
  entries_.assign(std::size_t(count), TGIS_TIFFEntry{});
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = raw.data() + 12 * i;
    TGIS_TIFFEntry& e = entries_[std::size_t(i)];
    e.Tag = Get16(p, bigEndian_);
    e.Type = Get16(p + 2, bigEndian_);
    e.Count = Get32(p + 4, bigEndian_);
    // The value field is kept raw, in file order; ReadValues decodes it.
    std::memcpy(e.Value, p + 8, 4);
  }
}

const TGIS_TIFFEntry* TGIS_LayerTIFF::FindTag(int tag) const {
  // The first entry with the tag wins.
  for (const TGIS_TIFFEntry& e : entries_)
    if (e.Tag == tag) return &e;
  return nullptr;
}

std::vector<std::uint64_t> TGIS_LayerTIFF::ReadValues(const TGIS_TIFFEntry& e, std::size_t atMost) {
  const int size = TypeSize(e.Type);
  // Only types of up to 4 bytes are read here; rationals and doubles are rejected, and doubles go
  // through ReadDoubles.
  if (size == 0 || size > 4) Invalid();
  const std::int64_t total = std::int64_t(e.Count) * size;
  const std::size_t n = std::min<std::size_t>(e.Count, atMost);
  std::vector<std::uint8_t> bytes;
  // Values whose total size fits in 4 bytes sit in the entry itself; otherwise the field is their
  // offset, and only the first atMost are read.
  if (total <= 4)
    bytes.assign(e.Value, e.Value + 4);
  else
    bytes = ReadBytesAt(Get32(e.Value, bigEndian_), std::int64_t(n) * size);
  std::vector<std::uint64_t> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = bytes.data() + i * std::size_t(size);
    // Signed types are returned as their unsigned bit pattern.
    values[i] = size == 1 ? *p : size == 2 ? Get16(p, bigEndian_) : Get32(p, bigEndian_);
  }
  return values;
}

std::vector<double> TGIS_LayerTIFF::ReadDoubles(const TGIS_TIFFEntry& e) {
  // Only DOUBLE entries are read; others give an empty list.
  if (e.Type != 12 || e.Count == 0) return {};
  const std::vector<std::uint8_t> bytes =
      ReadBytesAt(Get32(e.Value, bigEndian_), std::int64_t(e.Count) * 8);
  std::vector<double> values(e.Count);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = GetDouble(bytes.data() + 8 * i, bigEndian_);
  return values;
}

std::uint32_t TGIS_LayerTIFF::Scalar(int tag, std::uint32_t fallback) {
  const TGIS_TIFFEntry* e = FindTag(tag);
  // Absent or empty tags give the fallback; otherwise the first value is returned.
  if (e == nullptr || e->Count == 0) return fallback;
  return std::uint32_t(ReadValues(*e, 1)[0]);
}

void TGIS_LayerTIFF::ReadPage(int page) {
  try {
    if (!fileStream_) OpenFile();
    // Page 1 uses the header's offset; other pages are found by walking the chain.
    ReadDirectory(page == 1 ? firstIfd_ : PageOffset(page));
    ReadPageFields();
    // Fields come before the strip table, which needs the tile sizes and planes they set.
    ReadStripTable();
    // A .TFW world file sets the placement; without one, the pixel sizes are cleared so that the
    // GeoTIFF tags are tried.
    if (!ReadWorldFile(".TFW")) {
      pixelSizeX_ = pixelSizeY_ = 0;
    }
    // The divisor is computed only after the strip table, since it reads sample rows.
    if (rgb16_) sampleDivisor_ = ComputeSampleDivisor();
    hasTiePoint_ = false;
    if (pixelSizeX_ == 0 && pixelSizeY_ == 0) ReadGeoTiff();
    // The Software tag is read as at most 50 characters, stopping at the first NUL.
    const TGIS_TIFFEntry* soft = FindTag(305);
    software_.clear();
    if (soft != nullptr && soft->Count > 0) {
      std::vector<std::uint64_t> chars = ReadValues(*soft, 50);
      for (std::uint64_t c : chars) {
        if (c == 0) break;
        software_ += char(c);
      }
    }
    infoText_ = Description();
    if (gridData_) {
      gridRow_.assign(std::size_t(width_), 0.0f);
      gridRowIndex_ = -1;
      // the grid is the layer's grid: voids, the user's no-data value, the
      // shared value range and value units follow from it
      isGrid_ = true;
      // Default no-data is -32768 for signed 16-bit samples and 32768 for all others.
      noDataValue_ = gridBits_ == 16 && gridFormat_ == 2 ? -32768.0f : 32768.0f;
      // A GDAL_NODATA tag overrides it; fileNoData_ records whether one was found.
      fileNoData_ = ReadFileNoData(noDataValue_);
      PixelParams().SetGridNoValue(noDataValue_);
      minColor_ = 0x202020;
      maxColor_ = 0xFFFFFF;
      noDataColor_ = 0;
      hasAltitudeZones_ = false;
      transparentMask_[0] = {true, true, true};
      // The value range is scanned at once, so the grid's colours have a range from the start.
      ScanGridRange(-1);
    }
    // The stream is released before the base open; later reads reopen the file when needed.
    fileStream_.reset();
    TGIS_LayerPixel::Open();
  } catch (const std::exception&) {
    fileStream_.reset();
    throw EGIS_Exception(kUnsupportedTIFF, path_);
  }
  SetFileInfo(infoText_);
}

bool TGIS_LayerTIFF::ReadFileNoData(float& value) {
  // GDAL_NODATA: the no-data value as ASCII text
  const TGIS_TIFFEntry* e = FindTag(42113);
  // Only an ASCII entry is read, and at most its first 64 characters.
  if (e == nullptr || e->Type != 2 || e->Count == 0) return false;
  std::string text;
  for (std::uint64_t c : ReadValues(*e, 64)) {
    if (c == 0) break;
    text += char(c);
  }
  try {
    const double v = GisHeaderNumber(Trim(text), TGIS_HeaderDecimal::Dot);
    // Infinite values, and values beyond about the float range, are not taken.
    if (!std::isfinite(v) || std::fabs(v) > 3.5e38) return false;
    value = float(v);
    return true;
  } catch (const Exception&) {
    return false; // "nan" and other texts that are no number
  }
}

void TGIS_LayerTIFF::ReadPageFields() {
  // Compression defaults to 1, none; any scheme not listed makes the page unsupported.
  const std::uint32_t compression = Scalar(259, 1);
  switch (compression) {
  case 1: kind_ = GIS_TIFF_DECODER_NONE; break;
  case 2: kind_ = GIS_TIFF_DECODER_HUFFMAN; break;
  case 4: kind_ = GIS_TIFF_DECODER_GROUP4; break; // uncompressed mode allowed or not
  case 5: kind_ = GIS_TIFF_DECODER_LZW; break;
  case 7: kind_ = GIS_TIFF_DECODER_JPEG; break;
  case 32773: kind_ = GIS_TIFF_DECODER_PACKBITS; break;
  default: Invalid();
  }
  fillOrder_ = std::uint16_t(Scalar(266, 1));
  // The predictor is read only for LZW; for other schemes it counts as 1, none.
  const std::uint32_t predictor = kind_ == GIS_TIFF_DECODER_LZW ? Scalar(317, 1) : 1;
  if (predictor == 3) Invalid(); // floating-point differencing
  // Predictor 2 is horizontal differencing.
  predictor_ = predictor == 2;
  const TGIS_TIFFEntry* photoEntry = FindTag(262);
  // A page without a photometric interpretation is rejected.
  if (photoEntry == nullptr) Invalid();
  std::uint32_t photometric = Scalar(262, 0);
  const TGIS_TIFFEntry* bpsEntry = FindTag(258);
  // At most 64 bits-per-sample values are counted and only the first is read, so all samples are
  // taken to have that size; without the tag the size is 1.
  const int bpsCount = bpsEntry != nullptr ? int(std::min<std::uint32_t>(bpsEntry->Count, 64)) : 0;
  bitsPerSample_ = bpsEntry != nullptr && bpsCount > 0 ? int(ReadValues(*bpsEntry, 1)[0]) : 1;
  // Samples per pixel default to the number of bits-per-sample values.
  samples_ = int(Scalar(277, std::uint32_t(std::max(bpsCount, 1))));
  if (samples_ < 1 || samples_ > 64) Invalid();
  // Sample format defaults to 1, unsigned integers.
  const std::uint32_t sampleFormat = Scalar(339, 1);
  extraBytes_ = 0;
  // Per-page state is reset so that fields of an earlier page do not carry over.
  rgb16_ = grayscale_ = gridData_ = false;
  isGrid_ = false;
  gridRow_.clear();
  jpegTables_.clear();
  jpegRawColours_ = 0;
  // JPEG tables are kept only for JPEG pages, one byte per value.
  if (const TGIS_TIFFEntry* t = FindTag(347); t != nullptr && kind_ == GIS_TIFF_DECODER_JPEG) {
    const std::vector<std::uint64_t> v = ReadValues(*t, t->Count);
    jpegTables_.assign(v.begin(), v.end());
    // For grey pages, the tables are cut after the first 0xFF 0xD9 end-of-image marker.
    if (photometric == 1) // keep the first set of tables only
      for (std::size_t i = 0; i + 1 < jpegTables_.size(); ++i)
        if (jpegTables_[i] == 0xFF && jpegTables_[i + 1] == 0xD9) {
          jpegTables_.resize(i + 2);
          break;
        }
  }
  int depth = 0;
  // JPEG planes: each strip or tile one plane's samples, a JPEG image of one
  // component (the RGB samples are drawn as those of a chunky image)
  const bool planes = Scalar(284, 1) == 2 && samples_ > 1;
  // jpegPlanes uses the photometric value as stored, before it is set to 2 below.
  const bool jpegPlanes = kind_ == GIS_TIFF_DECODER_JPEG && planes && photometric == 2;
  if (kind_ == GIS_TIFF_DECODER_JPEG) {
    if (photometric != 1 && photometric != 2 && photometric != 6) Invalid();
    if (bitsPerSample_ != 8) Invalid();
    // planes of luma and subsampled chroma are not read, nor luma and
    // chroma with further samples
    if (photometric == 6 && (planes || samples_ != 3)) Invalid();
    // pixels of grey or red, green, blue and alpha (an extra sample):
    // JPEG images of two or four components without a colour transform,
    // the alpha left out as that of an uncompressed image is. Grey planes
    // need nothing of this: the first plane's strips are the grey.
    const int colours = photometric == 1 ? 1 : 3;
    // Grey with alpha (2 samples) gives jpegRawColours_ 1, and RGB with alpha gives 3; exact
    // colour counts leave it at 0.
    if (!planes && samples_ > colours) jpegRawColours_ = colours;
    photometric = 2; // decoded to B,G,R whatever the colour space
    samples_ = 3;
    depth = 24;
  } else if (photometric == 0 || photometric == 1) {
    if (bitsPerSample_ == 1 || bitsPerSample_ == 4 || bitsPerSample_ == 8) {
      // Signed 8-bit grey is rejected.
      if (sampleFormat == 2 && bitsPerSample_ == 8) Invalid(); // signed bytes
      // Grey of 1 or 4 bits must have one sample; extra 8-bit samples become extra bytes to skip.
      if (samples_ > 1 && bitsPerSample_ != 8) Invalid();
      depth = bitsPerSample_;
      extraBytes_ = samples_ - 1;
    } else if ((bitsPerSample_ == 16 || bitsPerSample_ == 32) && samples_ == 1) {
      // Single-sample grey of 16 or 32 bits is grid data, as unsigned, signed or float samples,
      // but 16-bit floats are rejected.
      if (sampleFormat < 1 || sampleFormat > 3 || (bitsPerSample_ == 16 && sampleFormat == 3))
        Invalid();
      gridData_ = true;
      gridBits_ = bitsPerSample_;
      gridFormat_ = int(sampleFormat);
      // Grids are drawn as 24-bit colour.
      depth = 24;
    } else {
      Invalid();
    }
  } else if (photometric == 2) {
    // RGB needs at least three unsigned integer samples.
    if (samples_ < 3 || sampleFormat != 1) Invalid();
    if (bitsPerSample_ == 8) {
      extraBytes_ = samples_ - 3;
    } else if (bitsPerSample_ == 16) {
      rgb16_ = true;
      // Each extra 16-bit sample adds two bytes to skip per pixel.
      extraBytes_ = 2 * (samples_ - 3);
    } else {
      Invalid();
    }
    depth = 24;
  } else if (photometric == 3) {
    // Palette images have one sample of 1, 4 or 8 bits.
    if (samples_ != 1 || (bitsPerSample_ != 1 && bitsPerSample_ != 4 && bitsPerSample_ != 8))
      Invalid();
    depth = bitsPerSample_;
  } else {
    Invalid();
  }
  // Pixels are chunky unless the planes are separate. Separate JPEG planes count as chunky unless
  // the page was stored as RGB, since a grey page's first plane is the picture.
  chunky_ = !(planes && (kind_ != GIS_TIFF_DECODER_JPEG || jpegPlanes));
  // Separate planes are read only as three 8-bit RGB planes.
  if (!chunky_ && (photometric != 2 || bitsPerSample_ != 8)) Invalid();
  planes_ = chunky_ ? 1 : 3;
  // Bits of one stored pixel in one plane: chunky 8-bit RGBA gives 32, and a planar RGB plane
  // gives 8.
  storedPixelBits_ = chunky_ ? bitsPerSample_ * samples_ : bitsPerSample_;
  // CCITT schemes are read only for 1-bit pixels.
  if ((kind_ == GIS_TIFF_DECODER_HUFFMAN || kind_ == GIS_TIFF_DECODER_GROUP4) &&
      storedPixelBits_ != 1)
    Invalid();
  bitsPerPixel_ = depth;
  const std::int64_t w = Scalar(256, 0), h = Scalar(257, 0);
  // Sides over 2^22 pixels count as damage.
  if (w <= 0 || h <= 0 || w > kMaxTIFFSide || h > kMaxTIFFSide) Invalid();
  width_ = int(w);
  height_ = int(h);
  readWidth_ = readHeight_ = 0;
  // A compressed row wider than the decoders hold is rejected.
  if (RowTooWide(kind_, (w * storedPixelBits_ + 7) / 8)) Invalid();
  // Bytes of an output row at the picture's depth: width 10 at 1 bit gives 2.
  lineBytes_ = int((w * depth + 7) / 8);
  ResetPictureHeader(depth);
  paletteCount_ = depth <= 8 ? 1 << depth : 0;
  // Depths of 8 bits or less get a palette and are drawn as 24-bit rows, three bytes a pixel.
  if (depth <= 8) {
    const TGIS_TIFFEntry* map = FindTag(320);
    // A colour map is used only for palette images; others get a grey palette.
    if (map != nullptr && photometric == 3) {
      ReadColorMap(*map);
    } else {
      SetGrayPalette();
      if (depth == 8) grayscale_ = true;
      if (photometric == 0) InvertPalette(); // WhiteIsZero: 0 is white at every depth
    }
    outBitsPerPixel_ = 24;
    outLineBytes_ = width_ * 3;
    info_.Info.bmiHeader.biBitCount = 24;
    paletteCount_ = 0;
  } else {
    // Deeper pictures keep their depth and row size.
    outBitsPerPixel_ = depth;
    outLineBytes_ = lineBytes_;
  }
}

void TGIS_LayerTIFF::ReadStripTable() {
  strips_.clear();
  // Separate planes store a strip or tile list per sample, though only three planes are read.
  const int planesInFile = chunky_ ? 1 : samples_;
  const TGIS_TIFFEntry* offsets = FindTag(273);
  const TGIS_TIFFEntry* counts = FindTag(279);
  if (offsets != nullptr) {
    tiled_ = false;
    // RowsPerStrip defaults to the whole height and is clamped to it.
    const std::int64_t rps = Scalar(278, std::uint32_t(height_));
    if (rps <= 0) Invalid();
    rowsPerStrip_ = int(std::min<std::int64_t>(rps, height_));
    tileWidth_ = width_;
    tileLength_ = rowsPerStrip_;
    tilesAcross_ = 1;
    // Strips are tiles one image wide: height 1000 with 64 rows a strip gives 16 strips.
    tilesDown_ = (height_ + rowsPerStrip_ - 1) / rowsPerStrip_;
  } else {
    offsets = FindTag(324);
    counts = FindTag(325);
    if (offsets == nullptr) Invalid();
    tiled_ = true;
    const std::int64_t tw = Scalar(322, 0), tl = Scalar(323, 0);
    // Tile sides are bounded like image sides.
    if (tw <= 0 || tl <= 0 || tw > kMaxTIFFSide || tl > kMaxTIFFSide) Invalid();
    if (RowTooWide(kind_, (tw * storedPixelBits_ + 7) / 8)) Invalid();
    tileWidth_ = int(tw);
    tileLength_ = int(tl);
    rowsPerStrip_ = tileLength_;
    // Partial tiles at the right and bottom count as whole: width 1000 with tiles of 256 gives 4
    // across.
    tilesAcross_ = int((width_ + tw - 1) / tw);
    tilesDown_ = int((height_ + tl - 1) / tl);
  }
  // One offset is needed per tile and plane; extra entries are ignored, and too few make the page
  // invalid.
  const std::int64_t needed = std::int64_t(tilesAcross_) * tilesDown_ * planesInFile;
  if (offsets->Count < needed) Invalid();
  // A byte-count list must match the offset list entry for entry.
  if (counts != nullptr && counts->Count != offsets->Count) Invalid();
  const std::vector<std::uint64_t> off = ReadValues(*offsets, std::size_t(needed));
  std::vector<std::uint64_t> cnt;
  if (counts != nullptr) {
    cnt = ReadValues(*counts, std::size_t(needed));
  } else if (tiled_) {
    // Without byte counts on a tiled page, each tile is taken to hold a full uncompressed tile's
    // bytes.
    cnt.assign(off.size(), std::uint64_t((std::int64_t(tileWidth_) * storedPixelBits_ + 7) / 8 *
                                         tileLength_));
  } else {
    cnt = off; // the offsets stand in for the counts (clamped to the file)
  }
  strips_.resize(off.size());
  for (std::size_t i = 0; i < off.size(); ++i)
    strips_[i] = TGIS_FileTIFFStrip{std::int64_t(off[i]), std::int64_t(cnt[i])};
}

void TGIS_LayerTIFF::ReadColorMap(const TGIS_TIFFEntry& e) {
  const std::vector<std::uint64_t> v = ReadValues(e, e.Count);
  // The map holds three equal tables, red then green then blue, with n entries each.
  const std::size_t n = v.size() / 3;
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 256); ++i) {
    RGBQUAD& q = info_.Info.bmiColors[i];
    // 16-bit entries keep their high byte: 0xFFFF gives 0xFF and 0x8000 gives 0x80.
    q.rgbRed = std::uint8_t(v[i] >> 8);
    q.rgbGreen = std::uint8_t(v[n + i] >> 8);
    q.rgbBlue = std::uint8_t(v[2 * n + i] >> 8);
  }
}

void TGIS_LayerTIFF::ReadGeoTiff() {
  std::vector<double> tie, scale;
  // The ModelTiepoint (I, J, K, X, Y, Z) and ModelPixelScale tags, read as doubles.
  if (const TGIS_TIFFEntry* e = FindTag(33922)) tie = ReadDoubles(*e);
  if (const TGIS_TIFFEntry* e = FindTag(33550)) scale = ReadDoubles(*e);
  // hasTiePoint_ is set when the tie point exists, even if the placement below is not taken.
  hasTiePoint_ = !tie.empty();
  // the raster type key (1025): 1 PixelIsArea (also when absent), 2 PixelIsPoint
  int rasterType = 1;
  if (const TGIS_TIFFEntry* e = FindTag(34735); e != nullptr && e->Type == 3) {
    const std::vector<std::uint64_t> keys = ReadValues(*e, e->Count);
    // The GeoKey directory starts with a four-value header. Each key after it is four values (id,
    // location, count, value), where location 0 means the value is stored in place.
    for (std::size_t i = 4; i + 3 < keys.size(); i += 4)
      if (keys[i] == 1025 && keys[i + 1] == 0) rasterType = int(keys[i + 3]);
  }
  // Without both scales and a full tie point, the placement stays unset.
  if (scale.size() < 2 || tie.size() < 6) return;
  const double sx = scale[0], sy = scale[1];
  if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return;
  // The map position of pixel (0, 0), found from the tie pixel (I, J): I 10, X 1000 and sx 5 give
  // 950.
  double x0 = tie[3] - tie[0] * sx, y0 = tie[4] + tie[1] * sy;
  if (rasterType != 2) { // the tie point is the corner of its pixel
    // Half a pixel moves the corner to the centre of the first pixel, so 950 becomes 952.5.
    x0 += sx / 2;
    y0 -= sy / 2;
  }
  if (!std::isfinite(x0) || !std::isfinite(y0)) return;
  // The extent is set to that single point.
  SetExtent(GisExtent(x0, y0, x0, y0));
  pixelSizeX_ = sx;
  // pixelSizeY_ is negative because rows go down from the top.
  pixelSizeY_ = -sy;
}

std::string TGIS_LayerTIFF::Description() {
  // Bits shown: 48 for 16-bit RGB, the sample size for grids, and otherwise the depth drawn.
  const int bits = rgb16_ ? 48 : gridData_ ? gridBits_ : bitsPerPixel_;
  std::string text =
      Format(hasTiePoint_ ? "GeoTIFF - Tag Image File Format (TIF)\r\n%d x %d; %d bit "
                          : "TIFF - Tag Image File Format (TIF)\r\n%d x %d; %d bit",
             {width_, height_, bits});
  if (grayscale_) text += "; Grayscale";
  if (extraBytes_ > 0) text += Format("; %d byte(s) Alfa Associated", {extraBytes_});
  // JPEG, and any other kind not listed, shows as Unknown.
  const char* name = "Unknown";
  switch (kind_) {
  case GIS_TIFF_DECODER_NONE: name = "None"; break;
  case GIS_TIFF_DECODER_PACKBITS: name = "Packbits"; break;
  case GIS_TIFF_DECODER_HUFFMAN: name = "CCITT Huffman RLE"; break;
  case GIS_TIFF_DECODER_LZW: name = "LZW"; break;
  case GIS_TIFF_DECODER_GROUP4: name = "CCITT Fax Group 4"; break;
  default: break;
  }
  text += std::string("; Compression: ") + name;
  text += Format("; %d/%d Page", {currentPage_, pageCount_});
  if (!software_.empty()) text += "\r\n +Software: " + software_;
  return text;
}

void TGIS_LayerTIFF::ClosePage() {
  // Decoders are released before the mapping they point into.
  decoders_.clear();
  mapping_.reset();
  entries_.clear();
  strips_.clear();
  pixelSizeX_ = pixelSizeY_ = 0;
  readWidth_ = readHeight_ = 0;
  gridRowIndex_ = -1;
  extent_ = GisExtent(0, 0, 0, 0);
  infoText_.clear();
}

void TGIS_LayerTIFF::SetPage(int page) {
  // Out-of-range pages and the current page are ignored.
  if (page < 1 || page > pageCount_ || page == currentPage_) return;
  ClosePage();
  currentPage_ = page;
  ReadPage(page);
}

void TGIS_LayerTIFF::Prepare() {
  TGIS_ParamsPixel& px = PixelParams();
  // A valid page parameter switches pages before the base preparation runs.
  if (pageCount_ > 1 && px.Page() >= 1 && px.Page() <= pageCount_ && px.Page() != currentPage_)
    SetPage(px.Page());
  ApplyGridBandParameter();
  TGIS_LayerPixel::Prepare();
}

void TGIS_LayerTIFF::SetLineReader(TLineReader& reader) {
  // Unlike the base version, this always chooses a reader, overriding one already set; grid data
  // is checked first, then 8-bit, then separate planes.
  if (gridData_)
    reader = static_cast<TLineReader>(&TGIS_LayerTIFF::ReadLineColored);
  else if (bitsPerPixel_ == 8)
    reader = &TGIS_LayerPixel::ReadLine8Bit;
  else if (!chunky_)
    reader = static_cast<TLineReader>(&TGIS_LayerTIFF::ReadPlanarLine);
  else
    reader = &TGIS_LayerPixel::ReadLine;
}

// ---- wake-up and decoders ----------------------------------------------------------------

void TGIS_LayerTIFF::WakeUp() {
  // An open stream means the layer is awake, and its decoders are kept.
  if (fileStream_) return;
  try {
    OpenFile();
  } catch (const std::exception&) {
    fileStream_.reset(); // the reads report the failure
  }
  // Decoders are dropped on wake-up and rebuilt on first use.
  decoders_.clear();
}

void TGIS_LayerTIFF::MakeDormant() {
  // Decoders are released before the mapping, then the base layer sleeps.
  decoders_.clear();
  mapping_.reset();
  TGIS_LayerPixel::MakeDormant();
}

std::int64_t TGIS_LayerTIFF::DecodedRows() const {
  std::int64_t n = 0;
  for (const auto& d : decoders_)
    if (d) n += d->DecodedRows();
  return n;
}

void TGIS_LayerTIFF::CreateDecoders() {
  decoders_.clear();
  // One slot per plane and tile column, each created on first use in Decoder.
  decoders_.resize(std::size_t(planes_) * std::size_t(tilesAcross_));
  // The mapping is opened once and shared by all decoders.
  if (!mapping_) mapping_ = std::make_unique<TGIS_MappedStream>(path_, false);
}

TGIS_FileTIFFDecoder& TGIS_LayerTIFF::Decoder(int plane, int tileColumn) {
  if (decoders_.empty() || !mapping_) CreateDecoders();
  // Plane 1 of a picture 4 tiles across uses slots 4 to 7.
  const std::size_t index = std::size_t(plane) * std::size_t(tilesAcross_) + std::size_t(tileColumn);
  if (index >= decoders_.size()) ReadFailure();
  std::unique_ptr<TGIS_FileTIFFDecoder>& d = decoders_[index];
  if (!d) {
    TGIS_FileTIFFDecodeState s;
    s.Kind = kind_;
    s.RowPixels = tileWidth_;
    // Bytes of one stored tile row in one plane, rounded up.
    s.RowBytes = int((std::int64_t(tileWidth_) * storedPixelBits_ + 7) / 8);
    s.RowsPerStrip = rowsPerStrip_;
    s.ImageHeight = height_;
    s.Strips = strips_;
    s.JpegTables = jpegTables_;
    s.JpegRawColours = jpegRawColours_;
    s.PageCount = pageCount_;
    s.CurrentPage = currentPage_;
    s.FillOrder = fillOrder_;
    s.Predictor = predictor_ ? 1 : 0;
    // Decoders of separate planes see one sample per pixel.
    s.SamplesPerPixel = chunky_ ? samples_ : 1;
    s.BitsPerSample = bitsPerSample_;
    s.BigEndian = bigEndian_;
    // This is a raw pointer, so decoders must be released before mapping_.
    s.Stream = mapping_.get();
    d = std::make_unique<TGIS_FileTIFFDecoder>();
    d->SetState(s);
    d->AllocateBuffers();
  }
  return *d;
}

// ---- reading --------------------------------------------------------------------------------

void TGIS_LayerTIFF::FetchStored(int plane, int row, std::int64_t byteOffset,
                                 std::int64_t byteCount, std::uint8_t* out) {
  try {
    // byteOffset and byteCount are bytes within one stored row of one plane.
    if (row < 0 || row >= height_ || byteOffset < 0 || byteCount <= 0) ReadFailure();
    if (!fileStream_) OpenFile();
    const std::int64_t planeRowBytes = (std::int64_t(width_) * storedPixelBits_ + 7) / 8;
    // The range must end inside the row's stored bytes.
    if (byteOffset + byteCount > planeRowBytes) ReadFailure();
    const std::int64_t tileRowBytes = (std::int64_t(tileWidth_) * storedPixelBits_ + 7) / 8;
    const int tileRow = row / tileLength_, rowIn = row % tileLength_;
    // All strips of plane p follow those of the planes before it.
    const std::int64_t planeBase = std::int64_t(plane) * tilesAcross_ * tilesDown_;
    // These are the tile columns the bytes span. With tile rows of 256 bytes, offset 200 and count
    // 100 take bytes 200–255 of column 0 and bytes 0–43 of column 1, the latter landing at out +
    // 56.
    const int firstCol = int(byteOffset / tileRowBytes);
    const int lastCol = int((byteOffset + byteCount - 1) / tileRowBytes);
    for (int col = firstCol; col <= lastCol; ++col) {
      const std::int64_t colStart = std::int64_t(col) * tileRowBytes;
      const std::int64_t from = std::max(byteOffset, colStart);
      const std::int64_t to = std::min(byteOffset + byteCount, colStart + tileRowBytes);
      const std::int64_t index = planeBase + std::int64_t(tileRow) * tilesAcross_ + col;
      if (index >= std::int64_t(strips_.size())) ReadFailure();
      std::uint8_t* target = out + (from - byteOffset);
      if (kind_ != GIS_TIFF_DECODER_NONE) {
        TGIS_FileTIFFDecoder& d = Decoder(plane, col);
        // The decoder for this plane and column decodes row rowIn of the strip or tile.
        d.DecodeRow(rowIn, int(index));
        std::memcpy(target, d.RowBuffer() + (from - colStart), std::size_t(to - from));
      } else {
        // Uncompressed rows lie at the strip's offset plus whole tile rows.
        const std::int64_t at =
            strips_[std::size_t(index)].Offset + rowIn * tileRowBytes + (from - colStart);
        // Reads past the end of the file fail rather than reading short.
        if (at < 0 || at > fileSize_ || to - from > fileSize_ - at) ReadFailure();
        fileStream_->SetPosition(at);
        if (fileStream_->Read(target, to - from) != to - from) ReadFailure();
      }
    }
  } catch (const EGIS_Exception&) {
    ReadFailure();
  } catch (const std::exception&) {
    ReadFailure();
  }
}

void TGIS_LayerTIFF::CompactPixels(const std::uint8_t* stored, int pixels, std::uint8_t* out) const {
  // For 16-bit RGB, each pixel's red, green and blue samples become blue, green and red bytes,
  // each divided by sampleDivisor_ and capped at 255; 1000 with divisor 4 gives 250.
  if (rgb16_) {
    const int step = 6 + extraBytes_;
    for (int i = 0; i < pixels; ++i) {
      const std::uint8_t* p = stored + std::size_t(i) * std::size_t(step);
      for (int k = 0; k < 3; ++k)
        out[3 * i + k] = std::uint8_t(std::min(255, Get16(p + 2 * (2 - k), bigEndian_) / sampleDivisor_));
    }
    return;
  }
  // 8-bit pixels keep their first keep bytes in reverse order and skip the extra bytes, so R, G,
  // B, A becomes B, G, R.
  const int keep = bitsPerPixel_ / 8;
  const int step = keep + extraBytes_;
  for (int i = 0; i < pixels; ++i) {
    const std::uint8_t* p = stored + std::size_t(i) * std::size_t(step);
    for (int k = 0; k < keep; ++k)
      out[keep * i + k] = p[keep - 1 - k];
  }
}

void TGIS_LayerTIFF::ForStoredPieces(int row, int first, int count,
                                     const std::function<void(const std::uint8_t*, int, int)>& use) {
  // Pixels narrower than a byte count as one byte.
  const int stored = std::max(1, storedPixelBits_ / 8);
  // Pixels per piece: 6-byte pixels give 174762 per piece of about a megabyte.
  const int per = int(std::max<std::int64_t>(1, kPieceBytes / stored));
  for (int done = 0; done < count;) {
    const int n = std::min(per, count - done);
    // scratch_ is reused, so the bytes passed to use are valid only during that call.
    scratch_.resize(std::size_t(n) * std::size_t(stored));
    FetchStored(0, row, std::int64_t(first + done) * stored, std::int64_t(n) * stored,
                scratch_.data());
    // use gets the bytes, the first pixel's index counted from first, and the number of pixels.
    use(scratch_.data(), done, n);
    done += n;
  }
}

int TGIS_LayerTIFF::ReadLine(std::uint8_t* buffer, int row, int count, int offset) {
  // Rows outside the picture and empty requests read nothing.
  if (count <= 0 || offset < 0 || row < 0 || row >= height_) return 0;
  // the planes of a planar image are pixels only once interleaved
  if (!chunky_ && !gridData_) return ReadPlanarLine(buffer, row, count, offset);
  if (bitsPerPixel_ < 8) {
    // Packed pixels under 8 bits are copied as stored, and count and offset are then bytes of the
    // packed row.
    const int n = std::min(count, lineBytes_ - offset);
    if (n <= 0) return 0;
    FetchStored(0, row, offset, n, buffer);
    return n;
  }
  const int keep = bitsPerPixel_ / 8;
  const int stored = storedPixelBits_ / 8;
  // The first pixel, found from the byte offset at the output's bytes per pixel.
  const int first = offset / keep;
  // A grid's cells come as stored, offset and count counted three bytes a
  // cell as for a pixel (the coloured cells are ReadLineColored's); a cell
  // wider than three bytes takes no more cells than the buffer holds.
  const int fit = gridData_ && stored > keep ? count / stored : count / keep;
  // Pixels are limited to the row's end.
  const int pixels = std::min(fit, width_ - first);
  if (pixels <= 0) return 0;
  // Pixels with extra samples or 16-bit samples are read in pieces and compacted into the output.
  if (extraBytes_ > 0 || rgb16_) {
    ForStoredPieces(row, first, pixels, [&](const std::uint8_t* p, int at, int n) {
      CompactPixels(p, n, buffer + std::size_t(at) * std::size_t(keep));
    });
  } else {
    FetchStored(0, row, std::int64_t(first) * stored, std::int64_t(pixels) * stored, buffer);
    // Only uncompressed 3-byte pixels have red and blue swapped here.
    if (keep == 3 && kind_ == GIS_TIFF_DECODER_NONE && !gridData_)
      for (int i = 0; i < pixels; ++i)
        std::swap(buffer[3 * i], buffer[3 * i + 2]);
  }
  // The result counts output bytes.
  return pixels * keep;
}

int TGIS_LayerTIFF::ReadPlanarLine(std::uint8_t* buffer, int row, int count, int offset) {
  if (count <= 0 || offset < 0) return 0;
  const int first = offset / 3;
  const int pixels = std::min(count / 3, width_ - first);
  if (pixels <= 0 || row < 0 || row >= height_) return 0;
  // The three planes land one after another in scratch_, one byte per pixel each.
  scratch_.resize(std::size_t(pixels) * 3);
  for (int p = 0; p < 3; ++p)
    FetchStored(p, row, first, pixels, scratch_.data() + std::size_t(p) * std::size_t(pixels));
  for (int i = 0; i < pixels; ++i) {
    // Blue comes from the third plane, green from the second and red from the first.
    buffer[3 * i] = scratch_[std::size_t(2 * pixels + i)];
    buffer[3 * i + 1] = scratch_[std::size_t(pixels + i)];
    buffer[3 * i + 2] = scratch_[std::size_t(i)];
  }
  return pixels * 3;
}

// ---- 16-bit RGB and grid data ----------------------------------------------------------------

int TGIS_LayerTIFF::ComputeSampleDivisor() {
  // The limit doubles plus one (255, 511, 1023, ...) while the factor doubles, until every sampled
  // value fits: a largest sample of 1000 gives factor 4.
  int limit = 255, factor = 1;
  const int stored = storedPixelBits_ / 8;
  // Rows are chosen by GisSampleRows with 200, and only the first three samples of each pixel are
  // looked at.
  GisSampleRows(height_, -1, 200, [&](int r) {
    ForStoredPieces(r, 0, width_, [&](const std::uint8_t* p, int, int n) {
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
          const int v = Get16(p + std::size_t(i) * std::size_t(stored) + 2 * k, bigEndian_);
          while (v > limit) {
            limit = 2 * limit + 1;
            factor *= 2;
          }
        }
    });
  });
  return factor;
}

void TGIS_LayerTIFF::LoadGridRow(int row) {
  // The last row read is cached, so repeated reads of it cost nothing.
  if (row == gridRowIndex_) return;
  const int bytes = storedPixelBits_ / 8;
  // The cache is marked empty first, so a failed read does not leave a stale row marked as loaded.
  gridRowIndex_ = -1;
  ForStoredPieces(row, 0, width_, [&](const std::uint8_t* p, int at, int n) {
    for (int i = at; i < at + n; ++i, p += bytes) {
      float v;
      // 16-bit samples are signed or unsigned; 32-bit samples are float, signed or unsigned
      // integers.
      if (gridBits_ == 16)
        v = gridFormat_ == 2 ? float(std::int16_t(Get16(p, bigEndian_))) : float(Get16(p, bigEndian_));
      else if (gridFormat_ == 3)
        v = GetFloat(p, bigEndian_);
      else if (gridFormat_ == 2)
        v = float(std::int32_t(Get32(p, bigEndian_)));
      else
        v = float(Get32(p, bigEndian_));
      gridRow_[std::size_t(i)] = v;
    }
  });
  gridRowIndex_ = row;
}

void TGIS_LayerTIFF::ScanGridRange(double share) {
  // The range starts inverted so that the first value sets both ends.
  minValue_ = 3.4e38f;
  maxValue_ = -3.4e38f;
  GisSampleRows(height_, share, 900, [&](int r) {
    LoadGridRow(r);
    for (float v : gridRow_) {
      // The no-data value is left out for 32-bit grids and whenever the file names it; a 16-bit
      // default no-data counts as a value.
      if (v == noDataValue_ && (gridBits_ == 32 || fileNoData_)) continue;
      if (gridBits_ == 32) {
        // NaN cells are left out.
        if (std::isnan(v)) continue;
        // A 32-bit value at the float minimum with no file no-data becomes the no-data value, and
        // the rest of that row is skipped.
        if (v <= -3.4e38f && !fileNoData_) { // the file's no-data value
          noDataValue_ = v;
          PixelParams().SetGridNoValue(v);
          break;
        }
      }
      minValue_ = std::min(minValue_, v);
      maxValue_ = std::max(maxValue_, v);
    }
  });
}

int TGIS_LayerTIFF::ReadLineColored(std::uint8_t* buffer, int row, int count, int offset) {
  if (!gridData_) return TGIS_LayerPixel::ReadLineColored(buffer, row, count, offset);
  const int first = offset / 3;
  const int pixels = std::min(count / 3, width_ - first);
  if (pixels <= 0 || row < 0 || row >= height_) return 0;
  LoadGridRow(row);
  // Whether the no-data value is still the format's default: -32768 for signed samples, 32768
  // otherwise.
  const bool defaultNoData = noDataValue_ == (gridFormat_ == 2 ? -32768.0f : 32768.0f);
  for (int i = 0; i < pixels; ++i) {
    const float v = gridRow_[std::size_t(first + i)];
    // 16-bit samples are coloured unless the file or the user names a no-data value
    PutGridPixel(buffer + 3 * i, v, v == noDataValue_ && (gridBits_ == 32 || fileNoData_ || !defaultNoData));
  }
  return pixels * 3;
}

bool TGIS_LayerTIFF::GetGridValue(const TPoint& cell, std::vector<double>& values) {
  // Cells outside the picture give false.
  if (cell.x < 0 || cell.x >= width_ || cell.y < 0 || cell.y >= height_) return false;
  if (gridData_) {
    LoadGridRow(cell.y);
    const float v = gridRow_[std::size_t(cell.x)];
    if (values.empty()) values.resize(1);
    values[0] = v;
    // A no-data cell still gets its value, but the call returns false.
    return v != noDataValue_;
  }
  // 16-bit RGB gives its three stored samples unscaled, blue first.
  if (rgb16_ && !isGrid_) {
    const int stored = storedPixelBits_ / 8;
    std::vector<std::uint8_t> p(static_cast<std::size_t>(stored));
    FetchStored(0, cell.y, std::int64_t(cell.x) * stored, stored, p.data());
    values.assign(3, 0);
    for (int k = 0; k < 3; ++k)
      values[std::size_t(k)] = Get16(p.data() + 2 * (2 - k), bigEndian_);
    return true;
  }
  return TGIS_LayerPixel::GetGridValue(cell, values);
}

int TGIS_LayerTIFF::ReadGridLine(std::vector<float>& values, int row, int count, int firstColumn) {
  if (gridData_) {
    if (row < 0 || row >= height_ || firstColumn < 0) return 0;
    // Cells are limited by count, the row's end and the room in values, and the number copied is
    // returned.
    const int n = std::min({count, width_ - firstColumn, int(values.size())});
    if (n <= 0) return 0;
    LoadGridRow(row);
    std::copy_n(gridRow_.begin() + firstColumn, n, values.begin());
    return n;
  }
  // 16-bit RGB gives three raw samples per cell, in stored order; cellPerPixel_ sends reads
  // through the base path instead.
  if (rgb16_ && !isGrid_ && !cellPerPixel_) {
    if (row < 0 || row >= height_ || firstColumn < 0) return 0;
    // Room for n cells takes 3 * n values.
    const int n = std::min({count, width_ - firstColumn, int(values.size()) / 3});
    if (n <= 0) return 0;
    const int stored = storedPixelBits_ / 8;
    ForStoredPieces(row, firstColumn, n, [&](const std::uint8_t* p, int at, int count) {
      for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
          values[std::size_t(3 * (at + i) + k)] =
              Get16(p + std::size_t(i) * std::size_t(stored) + 2 * k, bigEndian_);
    });
    // The result counts values, three per cell.
    return n * 3;
  }
  return TGIS_LayerPixel::ReadGridLine(values, row, count, firstColumn);
}

bool TGIS_LayerTIFF::GetGrid(const TGIS_Extent& extent, TGIS_GridArray& grid) {
  // A grid holds one value a cell: the cells of a 16-bit RGB picture are
  // its pixels' bytes as shown, as those of any RGB picture (its three
  // samples a pixel stay ReadGridLine's and GetGridValue's).
  if (!rgb16_ || isGrid_) return TGIS_LayerPixel::GetGrid(extent, grid);
  // While this is set, ReadGridLine gives one value per pixel through the base path.
  cellPerPixel_ = true;
  // The flag is cleared on leaving, even when GetGrid throws.
  const auto restore = ScopeExit([&] { cellPerPixel_ = false; });
  return TGIS_LayerPixel::GetGrid(extent, grid);
}
