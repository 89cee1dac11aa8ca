/*
 * Loads a run-time decoder library and resolves its entry points, keeps a count of layer instances
 * that unloads the library when it reaches 0, and reads the placement embedded in a JPEG 2000
 * file. The placement reader checks the signature box and then walks the boxes, recursing into
 * association boxes. It hands the first matching uuid box to the GeoTIFF reader and parses each
 * xml box as GML until one yields a grid. Both public entry points read only through a
 * bounds-checked callback, over the bytes in memory or over an open file.
 */
#include "gis/raster/GisDecoderLibrary.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "gis/coords/GisEpsgAxisOrder.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/raster/GisLayerTIFF.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/xml/Sax.h"

TGIS_DecoderLibrary::TGIS_DecoderLibrary(std::string name, std::vector<std::string> required,
                                         std::vector<std::string> optional)
    : name_(std::move(name)), required_(std::move(required)), optional_(std::move(optional)) {}

bool TGIS_DecoderLibrary::Load() {
  // A loaded library is kept as it is: its entry points are not looked up again.
  if (module_) return true;
  HMODULE m = LoadLibrary(name_);
  if (!m) return false;
  std::vector<void*> entries;
  // Any missing required entry point frees the module again, so a failed Load leaves Loaded()
  // false and entries_ empty.
  for (const std::string& e : required_) {
    void* p = GetProcAddress(m, e);
    if (!p) {
      FreeLibrary(m);
      return false;
    }
    entries.push_back(p);
  }
  // Optional entry points may be null; they follow the required ones, which is why Entry finds
  // optional i at required_.size() + i.
  for (const std::string& e : optional_)
    entries.push_back(GetProcAddress(m, e));
  module_ = m;
  entries_ = std::move(entries);
  return true;
}

void* TGIS_DecoderLibrary::Entry(const std::string& name) const {
  if (!module_) return nullptr;
  // Required names are searched first, so a name listed in both lists gives the required address.
  for (std::size_t i = 0; i < required_.size(); ++i)
    if (required_[i] == name) return entries_[i];
  for (std::size_t i = 0; i < optional_.size(); ++i)
    if (optional_[i] == name) return entries_[required_.size() + i];
  return nullptr;
}

bool TGIS_DecoderLibrary::DropInstance() {
  // The count never goes below 0; a surplus drop is reported instead.
  if (instances_ <= 0) return false;
  --instances_;
  // Only the drop of the last instance unloads; a direct Unload frees the module whatever the
  // count.
  if (instances_ == 0) Unload();
  return true;
}

void TGIS_DecoderLibrary::Unload() {
  if (!module_) return;
  FreeLibrary(module_);
  module_ = nullptr;
  entries_.clear();
}

// ---- placement embedded in a JPEG 2000 file -----------------------------------------------

namespace {

// The boxes read whole (an embedded TIFF or GML document) are at most this
// large, and boxes nest at most this deep.
constexpr std::int64_t kMaxGeoBoxBytes = std::int64_t(4) << 20;
constexpr int kMaxBoxDepth = 8;
constexpr int kMaxBoxes = 4096;

const std::uint8_t kGeoJp2Uuid[16] = {0xb1, 0x4b, 0xf8, 0xbd, 0x08, 0x3d, 0x4b, 0x43,
                                      0xa5, 0xae, 0x8c, 0xd7, 0xd5, 0xa6, 0xce, 0x03};

/// Reads `count` bytes at `offset`; false when they are not all there.
using TBoxRead = std::function<bool(std::int64_t offset, std::int64_t count, std::uint8_t* out)>;

// Most significant byte first: bytes 00 00 00 0C give 12.
std::uint64_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

/// Numbers separated by blanks; false on anything else.
bool ParseNumbers(const std::string& text, std::vector<double>& values) {
  values.clear();
  std::size_t at = 0;
  // Leading blanks are skipped and an empty token ends the loop, so "" or blanks alone give true
  // with no values. "10 20" gives {10, 20}, and "10 x" gives false.
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at == start) break;
    double v = 0;
    if (!TryStrToFloat(std::string_view(text).substr(start, at - start), v, GisDotFormatSettings()) ||
        !std::isfinite(v))
      return false;
    values.push_back(v);
  }
  return true;
}

/// Collects the origin and the offset vectors of the first rectified grid,
/// and the first reference system named inside it.
class TGmlGridHandler : public IVBSAXContentHandler {
public:
  std::string Origin, SrsName;
  std::vector<std::string> Offsets;

  void putref_documentLocator(IVBSAXLocator*) override {}
  void startDocument() override {}
  void endDocument() override {}
  void startPrefixMapping(const std::string&, const std::string&) override {}
  void endPrefixMapping(const std::string&) override {}
  void startElement(const std::string&, const std::string& localName, const std::string&,
                    const IVBSAXAttributes& attributes) override {
    // Only the first RectifiedGrid counts. inGrid_ holds the depth before the increment, and
    // endElement compares against it after its decrement.
    if (localName == "RectifiedGrid" && grids_++ == 0) inGrid_ = depth_;
    if (inGrid_ >= 0 && localName == "origin") inOrigin_ = true;
    // The srsName of the grid element or of any element inside it is taken, the first one met
    // only.
    if (inGrid_ >= 0 && SrsName.empty())
      for (int i = 0; i < attributes.length(); ++i)
        if (attributes.getLocalName(i) == "srsName") SrsName = attributes.getValue(i);
    // Clearing at every start and end keeps only the text of the innermost element.
    text_.clear();
    ++depth_;
  }
  void endElement(const std::string&, const std::string& localName, const std::string&) override {
    --depth_;
    if (inGrid_ >= 0) {
      // Only the first pos or coordinates inside origin becomes the origin.
      if (inOrigin_ && (localName == "pos" || localName == "coordinates") && Origin.empty())
        Origin = text_;
      else if (localName == "origin")
        inOrigin_ = false;
      else if (localName == "offsetVector")
        Offsets.push_back(text_);
      // Back at the grid's own depth the grid is closed, and grids_ keeps any later grid out.
      if (depth_ == inGrid_) inGrid_ = -1;
    }
    text_.clear();
  }
  void characters(const std::string& text) override {
    if (inGrid_ >= 0) text_ += text;
  }
  void ignorableWhitespace(const std::string&) override {}
  void processingInstruction(const std::string&, const std::string&) override {}
  void skippedEntity(const std::string&) override {}

private:
  int depth_ = 0, inGrid_ = -1, grids_ = 0;
  bool inOrigin_ = false;
  std::string text_;
};

bool ReadGmlGrid(const std::string& document, TGIS_Jp2Georeference& placement) {
  TGmlGridHandler handler;
  try {
    TSAXXMLReader reader;
    reader.putref_contentHandler(&handler);
    reader.parse(document);
  } catch (const Exception&) {
    return false;
  }
  std::vector<double> origin, first, second;
  // Exactly two offset vectors are needed, and the origin and both vectors must hold two numbers
  // each.
  if (handler.Offsets.size() != 2 || !ParseNumbers(handler.Origin, origin) ||
      !ParseNumbers(handler.Offsets[0], first) || !ParseNumbers(handler.Offsets[1], second) ||
      origin.size() != 2 || first.size() != 2 || second.size() != 2)
    return false;
  if (GisSrsNameNorthingFirst(handler.SrsName)) {
    // (latitude, longitude) or (northing, easting) pairs become (x, y)
    std::swap(origin[0], origin[1]);
    std::swap(first[0], first[1]);
    std::swap(second[0], second[1]);
  }
  // a rotated or sheared grid has no extent of this kind
  if (first[1] != 0 || second[0] != 0 || first[0] == 0 || second[1] == 0) return false;
  placement = {origin[0], origin[1], first[0], second[1]};
  return true;
}

struct TBoxWalk {
  explicit TBoxWalk(const TBoxRead& read) : Read(read) {}
  const TBoxRead& Read;
  int Boxes = 0;
  bool HasGeoJp2 = false, HasGml = false;
  TGIS_Jp2Georeference GeoJp2, Gml;

  void Walk(std::int64_t at, std::int64_t end, int depth) {
    // Boxes is shared by every nesting level, so kMaxBoxes bounds the whole walk.
    while (at + 8 <= end && ++Boxes <= kMaxBoxes) {
      std::uint8_t head[16];
      if (!Read(at, 8, head)) return;
      // A length of 1 means a 64-bit length follows the type, and 0 means the box runs to the end
      // of the enclosing range.
      std::int64_t length = std::int64_t(BigEndian(head, 4)), headLength = 8;
      if (length == 1) {
        if (at + 16 > end || !Read(at + 8, 8, head + 8)) return;
        const std::uint64_t xl = BigEndian(head + 8, 8);
        // The 64-bit length is compared with what is left before it is converted, so a huge value
        // cannot become negative.
        if (xl > std::uint64_t(end - at)) return;
        length = std::int64_t(xl), headLength = 16;
      } else if (length == 0) {
        length = end - at;
      }
      if (length < headLength || length > end - at) return; // damaged: stop here
      const std::int64_t body = at + headLength, bodyLength = length - headLength;
      // Association boxes are entered up to kMaxBoxDepth levels; a deeper one is passed over.
      if (std::memcmp(head + 4, "asoc", 4) == 0 && depth < kMaxBoxDepth) {
        Walk(body, body + bodyLength, depth + 1);
      } else if (std::memcmp(head + 4, "uuid", 4) == 0 && !HasGeoJp2 && bodyLength > 16 &&
                 bodyLength <= kMaxGeoBoxBytes) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bodyLength));
        if (Read(body, bodyLength, bytes.data()) &&
            std::memcmp(bytes.data(), kGeoJp2Uuid, 16) == 0) {
          // Only the bytes after the identifier reach the TIFF reader.
          bytes.erase(bytes.begin(), bytes.begin() + 16);
          HasGeoJp2 = TGIS_LayerTIFF::ReadGeoTiffPlacement(bytes, GeoJp2.X, GeoJp2.Y,
                                                           GeoJp2.SizeX, GeoJp2.SizeY);
        }
      } else if (std::memcmp(head + 4, "xml ", 4) == 0 && !HasGml && bodyLength > 0 &&
                 bodyLength <= kMaxGeoBoxBytes) {
        std::string document(std::size_t(bodyLength), '\0');
        if (Read(body, bodyLength, reinterpret_cast<std::uint8_t*>(document.data()))) {
          // writers end the document with a NUL
          while (!document.empty() && document.back() == '\0') document.pop_back();
          // A document that fails to parse leaves HasGml false, so the next xml box is tried.
          HasGml = ReadGmlGrid(document, Gml);
        }
      }
      at += length;
    }
  }
};

bool ReadJp2Georeference(const TBoxRead& read, std::int64_t size,
                         TGIS_Jp2Georeference& placement) {
  std::uint8_t signature[12];
  static const std::uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
  // The file must open with the 12-byte signature box.
  if (size < 12 || !read(0, 12, signature) || std::memcmp(signature, kSignature, 12) != 0)
    return false; // a bare codestream carries no placement
  TBoxWalk walk(read);
  walk.Walk(0, size, 0);
  // When both are found, the GeoJP2 placement wins over the GML one.
  if (walk.HasGeoJp2)
    placement = walk.GeoJp2;
  else if (walk.HasGml)
    placement = walk.Gml;
  return walk.HasGeoJp2 || walk.HasGml;
}

} // namespace

bool GisReadJp2Georeference(const std::vector<std::uint8_t>& file,
                            TGIS_Jp2Georeference& placement) {
  // A zero-byte read inside the data succeeds without copying, and any read past the end fails,
  // which ends the walk.
  const TBoxRead read = [&file](std::int64_t offset, std::int64_t count, std::uint8_t* out) {
    if (offset < 0 || count < 0 || offset > std::int64_t(file.size()) ||
        count > std::int64_t(file.size()) - offset)
      return false;
    if (count > 0) std::memcpy(out, file.data() + offset, std::size_t(count));
    return true;
  };
  return ReadJp2Georeference(read, std::int64_t(file.size()), placement);
}

bool GisReadJp2Georeference(const std::string& path, TGIS_Jp2Georeference& placement) {
  // An exception from opening, sizing or reading the file makes the result false.
  try {
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    const std::int64_t size = f.Size();
    const TBoxRead read = [&f, size](std::int64_t offset, std::int64_t count, std::uint8_t* out) {
      if (offset < 0 || count < 0 || offset > size || count > size - offset) return false;
      f.SetPosition(offset);
      // A short read counts as a failure.
      return f.Read(out, count) == count;
    };
    return ReadJp2Georeference(read, size, placement);
  } catch (const Exception&) {
    return false;
  }
}
