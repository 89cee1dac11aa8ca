// TGIS_LayerPixel: construction, Open, configuration, world files,
// companion-file lookup, wake-up and dormancy.
#include "gis/raster/GisLayerPixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisIni.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisResource.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Strings.h"

namespace {

// Holds the reader that GisSetRasterRegistrationReader installs, as a function-local static built
// on first use. It stays an empty std::function until one is set, so ReadWorldFile tests it before
// calling.
TGIS_RasterRegistrationReader& RegistrationReader() {
  static TGIS_RasterRegistrationReader reader;
  return reader;
}

/// One world-file number: the characters up to LF, without CR and blanks.
bool ReadWorldNumber(const std::string& text, std::size_t& at, double& value) {
  // Each call takes one line. At the end of the text it returns false, which ends ReadWorldFile's
  // loop on a short file. It also returns false when the line does not parse, or when it gives an
  // infinite value or NaN.
  if (at >= text.size()) return false;
  std::string digits;
  while (at < text.size() && text[at] != '\n') {
    const char c = text[at++];
    if (c != '\r' && c != ' ') digits += c;
  }
  // Stepping past the LF starts the next call on the next line. For example, "1.5\r\n2" gives 1.5,
  // and the next call reads "2".
  if (at < text.size()) ++at; // the LF
  try {
    value = GisStrToFloat(digits);
  } catch (const Exception&) {
    return false;
  }
  return std::isfinite(value);
}

} // namespace

// ---- module functions ---------------------------------------------------------------------

std::uint32_t GisSwap32(std::uint32_t v) {
  // Reverses the four bytes, so 0x11223344 becomes 0x44332211.
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::uint32_t GisSwap16Pair(std::uint32_t v) {
  // Swaps the two bytes inside each 16-bit half, so 0x11223344 becomes 0x22114433.
  return ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);
}

int GisParseColorList(const std::string& text, std::vector<std::uint32_t>& values, int n) {
  // Entries that no part fills stay 0.
  values.assign(std::size_t(n) + 1, 0);
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      // A double quote only toggles grouping and is dropped from the part. A comma inside quotes
      // stays in the part.
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  int read = 0;
  for (const std::string& p : parts) {
    // At most n + 1 parts are read. An empty part stops the reading, so "0,,$FFFFFF" reads only
    // one colour.
    if (read > n) break;
    const std::string t = Trim(p);
    if (t.empty()) break;
    // Zone bounds are read as written: black is 0 in every spelling ("0",
    // "$000000", "black", "0:0:0"), so a zone from black includes black.
    values[std::size_t(read)] = GisStrToColorAsWritten(t, 0);
    ++read;
  }
  return read;
}

void GisSampleRows(int height, double share, int cap, const std::function<void(int)>& visit) {
  if (height <= 0) return;
  // With height 100 and share 0.25, count is 25 rows. With share 0 or above 1, count is min(100,
  // cap). The clamp keeps count between 1 and height.
  int count = share > 0 && share <= 1 ? std::max(1, int(Round(share * height))) : std::min(height, cap);
  count = std::clamp(count, 1, height);
  const double step = double(height) / count;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    // Each row sits mid-step. With height 10 and count 4, the step is 2.5, giving rows
    // int(1.25)=1, 3, 6 and 8.
    const int row = std::min(height - 1, int(step / 2 + i * step));
    if (row == last) continue;
    last = row;
    visit(row);
  }
}

void GisSetRasterRegistrationReader(TGIS_RasterRegistrationReader reader) {
  // Replaces the shared reader that every later ReadWorldFile call uses.
  RegistrationReader() = std::move(reader);
}

std::string GisFindFileCaseless(const TFolderNames& folder, const std::string& name) {
  if (name.empty()) return std::string();
  // Only the extension is lowered, so "Map.PGW" becomes "Map.pgw".
  const std::string lowered = ChangeFileExt(name, LowerCase(ExtractFileExt(name)));
  if (!folder.Listed()) {
    // a folder that cannot be listed may still let a named file be opened
    for (const std::string& spelling : {name, lowered})
      if (FileExists(folder.Folder() + spelling)) return folder.Folder() + spelling;
    return std::string();
  }
  // the name as written, then with its extension in lower case, then the
  // other spellings in byte order: the first that is a file
  std::vector<std::string> spellings = folder.Spellings(name);
  // Each rotate moves the found spelling to the front and keeps the others in order. Doing lowered
  // first and name second leaves the order name, lowered, then the rest.
  for (const std::string& preferred : {lowered, name}) {
    const auto at = std::find(spellings.begin(), spellings.end(), preferred);
    if (at != spellings.end()) std::rotate(spellings.begin(), at, at + 1);
  }
  for (const std::string& spelling : spellings)
    if (FileExists(folder.Folder() + spelling)) return folder.Folder() + spelling;
  return std::string();
}

std::string GisFindFileCaseless(const std::string& fileName) {
  if (fileName.empty()) return std::string();
  // Splits the full name into a listing of its folder and the bare file name.
  return GisFindFileCaseless(TFolderNames(ExtractFilePath(fileName)), ExtractFileName(fileName));
}

std::string GisFindCompanionFile(const TFolderNames& folder, const std::string& path,
                                 const std::string& extension) {
  // Only the file name of the path, with its extension swapped, is looked up in the listing.
  return GisFindFileCaseless(folder, ExtractFileName(GisPathWithoutExt(path) + extension));
}

std::string GisFindCompanionFile(const std::string& path, const std::string& extension) {
  return GisFindFileCaseless(GisPathWithoutExt(path) + extension);
}

void TGIS_LayerPixel::RaiseReadError(const std::exception& cause) const {
  // the cause is text, not a format: its '%' signs are doubled
  const auto* own = dynamic_cast<const Exception*>(&cause);
  // The message comes from the library's Exception, or a fixed text for an allocation failure, or
  // else what(). Doubling turns "50% damaged" into "50%% damaged".
  const std::string message = own != nullptr                                  ? own->Message()
                              : dynamic_cast<const std::bad_alloc*>(&cause) ? std::string("not enough memory")
                                                                            : std::string(cause.what());
  std::string reason;
  for (char c : message)
    reason += c == '%' ? std::string("%%") : std::string(1, c);
  throw EGIS_Exception(std::string(GIS_RS_ERR_FILEREAD) + ": " + reason, Path(), 0);
}

// ---- TGIS_LayerPixel ----------------------------------------------------------------------

TGIS_LayerPixel::TGIS_LayerPixel() {
  // The default section is a pixel section. PixelParams casts to that type, and the no-data value
  // is read from it on the next lines.
  paramsList_ = std::make_unique<TGIS_ParamsList>(&paramsSection_);
  paramsList_->AddDefault(std::make_unique<TGIS_ParamsSectionPixel>());
  noDataValue_ = float(PixelParams().GridNoValue());
  ResetBandLuts();
  // 40 is the size of BITMAPINFOHEADER.
  info_.Info.bmiHeader.biSize = 40;
}

TGIS_LayerPixel::~TGIS_LayerPixel() = default;

TGIS_ParamsPixel& TGIS_LayerPixel::PixelParams() {
  return static_cast<TGIS_ParamsSectionPixel&>(*paramsSection_).GetPixel();
}

void TGIS_LayerPixel::SetExtent(const TGIS_Extent& extent) {
  TGIS_LayerAbstract::SetExtent(extent);
  if (width_ != 0 && height_ != 0) {
    // Y is negative because rows run top down. With an extent of 0..100 by 0..50 and a 50 x 25
    // picture, the sizes are 2 and -2. A zero width or height leaves the sizes unchanged.
    pixelSizeX_ = (extent.XMax - extent.XMin) / width_;
    pixelSizeY_ = -(extent.YMax - extent.YMin) / height_;
  }
}

void TGIS_LayerPixel::SetGridLayerDefaults() {
  capabilities_ |= GIS_CAPABILITY_OWN_FILE;
  minColor_ = 0x202020;
  maxColor_ = 0xFFFFFF;
  isGrid_ = true;
  noDataColor_ = 0;
  hasAltitudeZones_ = false;
}

void TGIS_LayerPixel::SetGridLayerFormat() {
  bitsPerPixel_ = 24;
  paletteCount_ = 0;
  ResetPictureHeader(24);
  outBitsPerPixel_ = 24;
}

void TGIS_LayerPixel::PlaceAroundTopLeft(double x, double y) {
  TGIS_Extent e;
  // The point is the centre of the top-left pixel. With x=10, y=20, sizes 2 and -2, and 5 x 3 read
  // pixels, the extent is XMin 9, XMax 19, YMax 21, YMin 15.
  e.XMin = x - pixelSizeX_ / 2;
  e.YMax = y - pixelSizeY_ / 2;
  e.XMax = e.XMin + readWidth_ * pixelSizeX_;
  e.YMin = e.YMax + readHeight_ * pixelSizeY_;
  SetExtent(e);
}

void TGIS_LayerPixel::Open() {
  TGIS_LayerAbstract::Open();
  // Records the mode the file opened in, which ApplyGridBandParameter returns to.
  isGridSource_ = isGrid_;
  SetUpLineReader();
  if (pageCount_ == 0) {
    pageCount_ = 1;
    currentPage_ = 1;
  }
  if (bandCount_ == 0) bandCount_ = 3;
  if (readWidth_ == 0) readWidth_ = width_;
  if (readHeight_ == 0) readHeight_ = height_;
  TGIS_Extent working = extent_;
  // Without pixel sizes, the picture gets unit pixels with Y going down, placed around the origin.
  if (pixelSizeX_ == 0 || pixelSizeY_ == 0) {
    pixelSizeX_ = 1;
    pixelSizeY_ = -1;
    working = GisExtent(0, 0, 0, 0);
  }
  // A world file leaves a point extent, which is widened here from its top-left pixel centre.
  if (GisIsEmptyExtent(extent_) || extent_.XMin == extent_.XMax)
    PlaceAroundTopLeft(working.XMin, working.YMax);
  if (bitsPerPixel_ != 24) MakePaletteNonBlack();
  // A format's override runs here. For example, the PNG layer drops the picture it decoded in
  // Open, so its WakeUp must decode it again.
  MakeDormant();
  if (isGrid_ && valueUnits_->Type() == gisUnitsNone) valueUnits_->SetType(gisUnitsMeter);
  // A format's SetFileInfo after this call replaces the text.
  if (infoText_.empty()) {
    infoText_ =
        Format(isGrid_ ? "Generic Pixel-Grid Layer\r\n%d x %d" : "Generic Pixel Layer\r\n%d x %d",
               {width_, height_});
  }
}

void TGIS_LayerPixel::ResetPictureHeader(int bits) {
  BITMAPINFOHEADER& h = info_.Info.bmiHeader;
  // The sizes and the six fields after the depth are zero, with one plane.
  h.biWidth = h.biHeight = 0;
  h.biPlanes = 1;
  h.biBitCount = WORD(bits);
  h.biCompression = h.biSizeImage = 0;
  h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
  h.biClrUsed = h.biClrImportant = 0;
}

void TGIS_LayerPixel::SetFileInfo(const std::string& description) {
  // FileAge: -1 for a missing file or a folder
  if (const double age = FileAge(path_); age != -1) openTime_ = age;
  infoText_ = description;
}

bool TGIS_LayerPixel::ReadWorldFile(const std::string& extension) {
  return ReadWorldFile(extension, TFolderNames(ExtractFilePath(path_)));
}

bool TGIS_LayerPixel::ReadWorldFile(const std::string& extension, const TFolderNames& folder) {
  // When a world file exists it is used, even if it cannot be read. The .tab lookup is reached
  // only without one.
  const std::string world = GisFindCompanionFile(folder, path_, extension);
  if (!world.empty()) {
    std::string text;
    try {
      TFileStream f(world, fmOpenRead | fmShareDenyNone);
      // A read failure empties the text, so no number is read.
      text.resize(std::size_t(f.Size()));
      if (!text.empty()) f.ReadBuffer(text.data(), std::int64_t(text.size()));
    } catch (const Exception&) {
      text.clear();
    }
    double v[6] = {0, 0, 0, 0, 0, 0};
    std::size_t at = 0;
    int read = 0;
    // Stops at the first missing or unparsable line.
    while (read < 6 && ReadWorldNumber(text, at, v[read]))
      ++read;
    pixelSizeX_ = read == 6 ? v[0] : 0;
    pixelSizeY_ = read == 6 ? v[3] : 0;
    // the extent keeps 0 where no number was read
    extent_ = GisExtent(read > 4 ? v[4] : 0, read > 5 ? v[5] : 0, read > 4 ? v[4] : 0,
                        read > 5 ? v[5] : 0);
    projectedExtent_ = extent_;
    return true;
  }
  const std::string tab =
      tabPath_.empty() ? GisFindCompanionFile(folder, path_, ".tab") : GisFindFileCaseless(tabPath_);
  if (!tab.empty() && RegistrationReader()) {
    // The reader may be missing, and it may answer false. Either way the code falls through to an
    // extent of zero.
    if (RegistrationReader()(tab, *this)) return true;
  }
  // With width_ set, this zero extent makes both pixel sizes 0. Open then uses unit pixels at the
  // origin.
  SetExtent(GisExtent(0, 0, 0, 0));
  return false;
}

void TGIS_LayerPixel::ReadConfig(TGIS_Ini& ini) {
  TGIS_LayerAbstract::ReadConfig(ini);
  // The current page is the default when the key is absent.
  SetPage(ini.ReadInteger("CurrentPage", currentPage_));
}

void TGIS_LayerPixel::WriteConfig(TGIS_Ini& ini) {
  TGIS_LayerAbstract::WriteConfig(ini);
  ini.WriteInteger("CurrentPage", currentPage_);
}

bool TGIS_LayerPixel::DrawDefault() {
  // Without a viewer nothing is drawn, and the result is false.
  if (viewer_ == nullptr) return false;
  TGIS_Extent e{0, 0, 0, 0};
  GetDrawExtent(e);
  return DrawRaster(e);
}

void TGIS_LayerPixel::WakeUp() {
  // A failed open leaves fileStream_ null. ReadDouble then raises the read error.
  if (fileStream_ || path_.empty() || !FileExists(path_)) return;
  try {
    fileStream_ = std::make_unique<TFileStream>(path_, fmOpenRead | fmShareDenyNone);
  } catch (const Exception&) {
    fileStream_.reset(); // the format's reader reports the failure
  }
}

void TGIS_LayerPixel::MakeDormant() {
  // Moving the state makes DrawingState differ after each dormancy.
  ++drawingState_;
  TGIS_LayerAbstract::MakeDormant();
  fileStream_.reset();
}

void TGIS_LayerPixel::SetGridMode(bool on) {
  // An unchanged mode skips Prepare. Switching on writes gridBand_ back into the parameters, and
  // switching off writes 0.
  if (on == isGrid_) return;
  isGrid_ = on;
  PixelParams().SetGridBand(on ? gridBand_ : 0);
  Prepare();
}

void TGIS_LayerPixel::ApplyGridBandParameter() {
  const int wanted = PixelParams().GridBand();
  if (wanted == gridBandInUse_) return;
  // With 3 bands, 2 turns grid mode on with band 2, and 5 changes nothing. A value of 0 after band
  // 2 restores the opening mode.
  if (wanted >= 1 && wanted <= bandCount_) {
    isGrid_ = true;
    gridBandInUse_ = gridBand_ = wanted;
  } else if (wanted < 1) {
    if (gridBandInUse_ != 0) {
      gridBandInUse_ = gridBand_ = 0;
      isGrid_ = isGridSource_;
    } else if (!isGridSource_) {
      isGrid_ = false;
    }
  }
}

void TGIS_LayerPixel::ResetBandLuts() {
  bandOrder_ = {0, 1, 2};
  for (int k = 0; k < 3; ++k)
    IdentityBandLut(k);
}

void TGIS_LayerPixel::ZeroBandLut(int position) {
  // Positions outside 0..2 are ignored.
  if (position < 0 || position > 2) return;
  for (auto& e : bandLut_)
    e[std::size_t(position)] = 0;
}

void TGIS_LayerPixel::IdentityBandLut(int position) {
  if (position < 0 || position > 2) return;
  for (int i = 0; i < 256; ++i)
    bandLut_[std::size_t(i)][std::size_t(position)] = std::uint8_t(i);
}

double TGIS_LayerPixel::GetOverviewScale(double wanted, double available) {
  (void)wanted, (void)available;
  // Always 1 at this level, whatever is asked.
  return 1.0;
}

double TGIS_LayerPixel::ReadDouble() {
  std::uint8_t b[8] = {0};
  // The stream exists only between WakeUp and MakeDormant. The bytes are taken in the machine's
  // order.
  if (!fileStream_) throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  fileStream_->ReadBuffer(b, 8);
  double d;
  std::memcpy(&d, b, 8);
  return d;
}

double TGIS_LayerPixel::ReadDoubleSwapped() {
  std::uint8_t b[8] = {0};
  if (!fileStream_) throw EGIS_Exception(GIS_RS_ERR_FILEREAD, path_, 0);
  fileStream_->ReadBuffer(b, 8);
  // Reverses the 8 bytes for a file stored in the other byte order.
  std::reverse(b, b + 8);
  double d;
  std::memcpy(&d, b, 8);
  return d;
}
