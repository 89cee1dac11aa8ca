// TGIS_LayerPixel: the colour pipeline (Prepare, colour tables, zones,
// histogram, transparency) and grid colouring.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisKeywords.h"
#include "gis/core/GisParams.h"
#include "gis/raster/GisLayerPixel.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// Byte 0 is the lowest eight bits, so ByteAt(0x123456, 2) gives 0x12 and ByteAt(0x123456, 0) gives
// 0x56.
std::uint8_t ByteAt(std::uint32_t color, int position) {
  return std::uint8_t((color >> (8 * position)) & 0xFF);
}

/// Splits a zone line at commas (double quotes group).
std::vector<std::string> SplitZone(const std::string& line) {
  // Quotes switch grouping on and off and are dropped from the text. The last part is always
  // pushed, so an empty line gives one empty part and a trailing comma gives an empty last part.
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted) {
      parts.push_back(cur);
      cur.clear();
    } else
      cur += c;
  }
  parts.push_back(cur);
  return parts;
}

bool HasLines(TStringList& list) {
  return list.Count() > 0;
}

/// Non-finite values count as no data; infinities clamp.
double SafeValue(double value, double noData) {
  // NaN becomes the layer's no-data value. Infinities become ±3.4e38, so the arithmetic that
  // follows stays finite.
  if (std::isnan(value)) return noData;
  if (std::isinf(value)) return value > 0 ? 3.4e38 : -3.4e38;
  return value;
}

} // namespace

// ---- pure steps --------------------------------------------------------------------------------

int GisAdjustChannel(int value, int brightness, int contrast) {
  // Brightness is added as a percentage of 255, then the distance from 128 is stretched by
  // contrast percent. For example, value 100 with brightness 0 and contrast 50 gives t=100, d=1400
  // and 100-14=86, while value 200 gives 200+36=236.
  const int t = value + int(idiv(Int64(brightness) * 255, 100));
  const int d = std::abs(128 - t) * contrast;
  const Int64 r = t < 128 ? Trunc(t - d / 100.0) : Trunc(t + d / 100.0);
  // Results below zero give 1, not 0, so this step never yields a zero byte.
  if (r < 0) return 1;
  if (r > 255) return 255;
  return int(r);
}

// At most three colours are parsed. Values records how many were read; it is set even when the
// line is rejected for holding fewer than two.
bool GisParseMapZone(const std::string& line, TGIS_MapZone& zone) {
  std::vector<std::uint32_t> v;
  const int n = GisParseColorList(line, v, 3);
  zone = TGIS_MapZone{};
  zone.Values = n;
  if (n < 2) return false;
  // An input end whose low 24 bits are zero is taken as 0x010101.
  zone.From = (v[0] & 0xFFFFFF) == 0 ? 0x010101 : v[0];
  zone.To = (v[1] & 0xFFFFFF) == 0 ? 0x010101 : v[1];
  // With three values, both output ends take the third value, so the zone maps its whole input
  // range to one byte.
  if (n == 3) {
    zone.OutFrom = zone.OutTo = v[2];
  } else if (n >= 4) {
    zone.OutFrom = v[2];
    zone.OutTo = v[3];
  }
  return true;
}

void GisApplyZoneRamp(TGIS_ByteTable& table, int position, const TGIS_MapZone& zone) {
  // a two-value line gives no output range: it counts, but changes nothing
  if (zone.Values < 3) return;
  // Only the low byte of each end is used. Swapping from and to leaves the outputs in place, so
  // the ramp always starts at outFrom at the lower input.
  int from = int(zone.From & 0xFF), to = int(zone.To & 0xFF);
  const int outFrom = int(zone.OutFrom & 0xFF), outTo = int(zone.OutTo & 0xFF);
  if (from > to) std::swap(from, to);
  const int width = to - from;
  const int step = outTo >= outFrom ? 1 : -1;
  const int delta = std::abs(outTo - outFrom);
  // The output is stepped with an integer error term, with no division. For example, inputs 0..4
  // (width 4) and outputs 0..8 (delta 8) give 0, 2, 4, 6, 8. A zero width writes only outFrom at
  // that single entry.
  int out = outFrom, acc = 0;
  for (int i = from; i <= to; ++i) {
    table[std::size_t(i)][std::size_t(position)] = std::uint8_t(out);
    if (width == 0) break;
    acc += delta;
    while (acc >= width) {
      acc -= width;
      out += step;
    }
  }
}

// ---- grid colouring ---------------------------------------------------------------------------

void TGIS_LayerPixel::ParseAltitudeZones() {
  // The version changes only when the zones do: colours remembered under
  // the same zones stay valid from one drawing to the next.
  TStringList& lines = PixelParams().AltitudeMapZone();
  // With no zone lines the zones are cleared, and the version moves only if there were zones
  // before. hasAltitudeZones_ keeps its value; ComputeGridColor also checks the list for
  // emptiness.
  if (!HasLines(lines)) {
    if (!altitudeZones_.empty()) {
      ++zonesVersion_;
      altitudeZones_.clear();
    }
    return;
  }
  // Zones replace histogram colouring, so any earlier equalisation is marked stale.
  histogramEqualised_ = false;
  hasAltitudeZones_ = true;
  // Each zone's upper bound is widened by 1e-13 of the layer's value range; for min 0 and max 1000
  // that is 1e-10.
  const double eps = (double(maxValue_) - double(minValue_)) * 1e-13;
  std::vector<TGIS_AltitudeZone> zones;
  zones.reserve(std::size_t(lines.Count()));
  for (int i = 0; i < lines.Count(); ++i) {
    const std::vector<std::string> parts = SplitZone(lines.Get(i));
    TGIS_AltitudeZone z;
    // If Min fails to parse, Max is not read and both keep their defaults. The colour is still
    // parsed below.
    try {
      if (parts.size() > 0) z.Min = GisStrToFloat(Trim(parts[0]));
      if (parts.size() > 1) z.Max = GisStrToFloat(Trim(parts[1])) + eps;
    } catch (const Exception&) {
    }
    if (parts.size() > 2) z.Color = GisStrToColor(Trim(parts[2]), z.Color);
    zones.push_back(z);
  }
  // Equal zones leave the version unchanged, so memoised colours survive.
  if (zones == altitudeZones_) return;
  altitudeZones_ = std::move(zones);
  ++zonesVersion_;
}

// The key holds everything ComputeGridColor depends on. Any change clears every hash slot and
// rebuilds the span table before the memo is handed out.
TGIS_LayerPixel::TGridColorMemo& TGIS_LayerPixel::CurrentGridColorMemo() {
  // Colours are remembered by value while what colours them stays the
  // same: a grid repeats its values, and the ramp costs far more than a look-up.
  const TGridColorKey key{minValue_, maxValue_, minColor_, maxColor_, noDataColor_, hasAltitudeZones_,
                          zonesVersion_};
  if (!gridColorMemo_) gridColorMemo_ = std::make_unique<TGridColorMemo>();
  TGridColorMemo& memo = *gridColorMemo_;
  if (!(key == memo.Key)) {
    memo.Key = key;
    std::fill(memo.Slots.begin(), memo.Slots.end(), TGridColorMemo::TSlot{});
    BuildGridSpanColors(memo);
  }
  return memo;
}

// Splits [min, max] into kSpans equal spans and colours each end. Each channel of the ramp changes
// monotonically with the value, so a span whose two ends share a colour has that colour
// throughout.
void TGIS_LayerPixel::BuildGridSpanColors(TGridColorMemo& memo) {
  memo.SpanColors.clear();
  memo.SpanColorsInside.clear();
  memo.SpanEnds.clear();
  const double lo = minValue_, hi = maxValue_;
  // With altitude zones, an empty or reversed range, or an infinite width, no spans are built, and
  // MemoGridColor falls back to the hash slots alone.
  if ((hasAltitudeZones_ && !altitudeZones_.empty()) || !(hi > lo) || !std::isfinite(hi - lo)) return;
  constexpr int n = TGridColorMemo::kSpans;
  memo.SpanEnds.resize(n + 1);
  std::vector<std::uint32_t> endColors(n + 1);
  for (int k = 0; k <= n; ++k) {
    // The last end is set to hi itself rather than computed, so rounding cannot leave the top
    // value outside every span.
    memo.SpanEnds[std::size_t(k)] = k == n ? hi : lo + (hi - lo) * k / n;
    endColors[std::size_t(k)] = ComputeGridColor(memo.SpanEnds[std::size_t(k)]);
  }
  memo.SpanColors.resize(n);
  for (int k = 0; k < n; ++k)
    memo.SpanColors[std::size_t(k)] = endColors[std::size_t(k)] == endColors[std::size_t(k) + 1]
                                          ? endColors[std::size_t(k)]
                                          : TGridColorMemo::kMixed;
  memo.SpanColorsInside.assign(n, TGridColorMemo::kMixed);
  // A span is filled here only when both of its neighbours share its colour. The first and last
  // spans therefore stay mixed.
  for (int k = 1; k + 1 < n; ++k) {
    const std::uint32_t c = memo.SpanColors[std::size_t(k)];
    if (c == memo.SpanColors[std::size_t(k) - 1] && c == memo.SpanColors[std::size_t(k) + 1])
      memo.SpanColorsInside[std::size_t(k)] = c;
  }
  // Multiplying by this scale turns an offset from the first end into a span index.
  memo.SpanScale = n / (hi - lo);
}

// A span lookup comes first, then a direct-mapped hash table keyed by the float's bit pattern. A
// colliding value overwrites the slot.
inline std::uint32_t TGIS_LayerPixel::MemoGridColor(TGridColorMemo& memo, float value) {
  if (!memo.SpanColors.empty()) {
    // the span is found by scaling, which may miss by one span where a
    // value lies on an end: inside a run of one colour that does not matter;
    // elsewhere the span's ends are checked
    const double v = value;
    const double at = (v - memo.SpanEnds[0]) * memo.SpanScale;
    // Values below the first end or at or above the last fall through to the hash slots.
    if (at >= 0 && at < TGridColorMemo::kSpans) {
      const std::size_t k = std::size_t(at);
      // A span marked inside needs no end check: a miss by one span still lands on a neighbour of
      // the same colour.
      if (const std::uint32_t inside = memo.SpanColorsInside[k]; inside != TGridColorMemo::kMixed) return inside;
      const std::uint32_t c = memo.SpanColors[k];
      if (c != TGridColorMemo::kMixed && memo.SpanEnds[k] <= v && v <= memo.SpanEnds[k + 1]) return c;
    }
  }
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  // The bits are multiplied by an odd constant, and the top kBits bits of the product choose the
  // slot.
  auto& slot = memo.Slots[std::size_t((bits * 0x9E3779B1u) >> (32 - TGridColorMemo::kBits))];
  if (slot.Bits == bits) return slot.Color;
  slot.Bits = bits;
  slot.Color = ComputeGridColor(value);
  return slot.Color;
}

// NaN returns the no-data colour before any memo is touched.
std::uint32_t TGIS_LayerPixel::GridToColor(double value) {
  if (std::isnan(value)) return noDataColor_;
  // values a float holds exactly (those of every grid) are remembered
  if (!(std::fabs(value) <= double(std::numeric_limits<float>::max())) || double(float(value)) != value)
    return ComputeGridColor(value);
  // Doubles that survive a round trip through float are memoised by their float bits; anything
  // else was computed directly above.
  return MemoGridColor(CurrentGridColorMemo(), float(value));
}

// Altitude zones, when present, take priority. Otherwise each channel is a linear ramp from
// minColor_ to maxColor_ across [minValue_, maxValue_].
std::uint32_t TGIS_LayerPixel::ComputeGridColor(double value) {
  if (std::isnan(value)) return noDataColor_;
  value = SafeValue(value, noDataValue_);
  auto swapRB = [](std::uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  };
  // The first zone whose [Min, Max] holds the value wins. Values above the last zone take its
  // colour; anything else unmatched, below all zones or in a gap, takes the first zone's colour.
  if (hasAltitudeZones_ && !altitudeZones_.empty()) {
    for (const TGIS_AltitudeZone& z : altitudeZones_)
      if (z.Min <= value && value <= z.Max) return swapRB(z.Color);
    if (value >= altitudeZones_.back().Max) return swapRB(altitudeZones_.back().Color);
    return swapRB(altitudeZones_.front().Color);
  }
  // A flat range cannot be ramped and gives the no-data colour.
  if (maxValue_ == minValue_) return noDataColor_;
  const double span = double(maxValue_) - double(minValue_);
  std::uint32_t out = 0;
  // For example, with min 0, max 255, colours 0x202020 to 0xFFFFFF and value 100: each channel
  // gives 100·223/255 = 87.45, rounded to 87, plus 32, which is 119, so the result is 0x777777.
  for (int shift : {0, 8, 16}) {
    const int lo = int((minColor_ >> shift) & 0xFF), hi = int((maxColor_ >> shift) & 0xFF);
    const double v = (value - minValue_) * (hi - lo) / span;
    const double clamped = std::clamp(v, -1e6, 1e6);
    const int c = std::clamp(int(lo + RoundDouble(clamped)), 0, 255);
    // red in bits 16-23 (the bitmap's byte order): the colour's low byte goes high
    out |= std::uint32_t(c) << (16 - shift);
  }
  return out;
}

// Writes three bytes, low byte first. A no-data pixel also turns transparency on for the layer.
void TGIS_LayerPixel::PutGridPixel(std::uint8_t* pixel, double value, bool noData) {
  std::uint32_t c;
  if (noData) {
    c = noDataColor_;
    hasTransparency_ = true;
  } else {
    c = GridToColor(value);
  }
  pixel[0] = std::uint8_t(c);
  pixel[1] = std::uint8_t(c >> 8);
  pixel[2] = std::uint8_t(c >> 16);
}

// pick, when given, maps each output pixel to an index into values. out must hold 3·n bytes.
void TGIS_LayerPixel::PutGridPixels(std::uint8_t* out, const float* values, const int* pick, int n,
                                    bool noDataTested) {
  if (n <= 0) return;
  TGridColorMemo& memo = CurrentGridColorMemo();
  const float noData = noDataValue_;
  bool noDataSeen = false;
  auto colourOf = [&](float v) {
    // The exact no-data comparison runs only when the caller asks for it. A NaN counts as no data
    // for transparency only under the same condition.
    if (noDataTested && v == noData) {
      noDataSeen = true;
      return noDataColor_;
    }
    if (std::isnan(v)) {
      noDataSeen = noDataSeen || noDataTested;
      return noDataColor_;
    }
    return MemoGridColor(memo, v);
  };
  // each pixel but the last as four bytes (the fourth is the next pixel's
  // first, written over by that pixel)
  for (int i = 0; i + 1 < n; ++i) {
    // The four-byte copy writes one byte into the next pixel, which is then overwritten. The last
    // pixel is written separately below so that nothing goes past 3·n bytes.
    const std::uint32_t c = colourOf(values[pick != nullptr ? pick[i] : i]);
    std::memcpy(out + 3 * i, &c, 4);
  }
  const std::uint32_t c = colourOf(values[pick != nullptr ? pick[n - 1] : n - 1]);
  std::uint8_t* last = out + 3 * (n - 1);
  last[0] = std::uint8_t(c);
  last[1] = std::uint8_t(c >> 8);
  last[2] = std::uint8_t(c >> 16);
  // The transparency flag is only ever set here, never cleared, and only once per call.
  if (noDataSeen) hasTransparency_ = true;
}

// Turns an RGB row back into grid colours: one byte per pixel is taken as the value, while pixels
// matching the transparent mask become no data.
void TGIS_LayerPixel::ColorizeGridLine(std::uint8_t* row, int byteCount) {
  // Band 2 reads the second byte and band 3 the third; any other band reads the first.
  const int band = gridBand_ == 2 ? 1 : gridBand_ == 3 ? 2 : 0;
  for (int i = 0; i + 2 < byteCount; i += 3) {
    std::uint8_t* p = row + i;
    // The mask is tested on colour-tabled bytes. An all-zero result is never treated as marked.
    const std::uint8_t b0 = colorTable_[p[0]][0], b1 = colorTable_[p[1]][1],
                       b2 = colorTable_[p[2]][2];
    const bool marked = transparentMask_[b0][0] && transparentMask_[b1][1] &&
                        transparentMask_[b2][2] && !(b0 == 0 && b1 == 0 && b2 == 0);
    const double value = marked ? double(noDataValue_) : double(p[band]);
    // A band byte equal to the no-data value is also drawn in the no-data colour.
    const std::uint32_t c = value == noDataValue_ ? noDataColor_ : GridToColor(value);
    p[0] = std::uint8_t(c);
    p[1] = std::uint8_t(c >> 8);
    p[2] = std::uint8_t(c >> 16);
  }
}

// ---- palettes
// ------------------------------------------------------------------------------------

void TGIS_LayerPixel::SetGrayPalette() {
  // Steps use integer division. With 16 entries the step is 17 and the last entry is 255; with 3
  // entries the step is 127, giving 0, 127 and 254.
  const int n = std::clamp(paletteCount_, 2, 256);
  const int step = 255 / (n - 1);
  for (int i = 0; i < n; ++i) {
    RGBQUAD& q = info_.Info.bmiColors[i];
    q.rgbBlue = q.rgbGreen = q.rgbRed = std::uint8_t(std::min(255, i * step));
  }
}

// Every palette entry that is pure black becomes 1,1,1.
void TGIS_LayerPixel::MakePaletteNonBlack() {
  for (RGBQUAD& q : info_.Info.bmiColors)
    if (q.rgbBlue == 0 && q.rgbGreen == 0 && q.rgbRed == 0) q.rgbBlue = q.rgbGreen = q.rgbRed = 1;
}

void TGIS_LayerPixel::InvertPalette() {
  for (RGBQUAD& q : info_.Info.bmiColors) {
    q.rgbBlue = std::uint8_t(255 - q.rgbBlue);
    q.rgbGreen = std::uint8_t(255 - q.rgbGreen);
    q.rgbRed = std::uint8_t(255 - q.rgbRed);
  }
}

// ---- Prepare
// ---------------------------------------------------------------------------------------

void TGIS_LayerPixel::Prepare() {
  // The drawing state advances even when the method returns early for lack of a viewer or
  // parameters.
  ++drawingState_;
  if (viewer_ == nullptr || paramsSection_ == nullptr) return;
  TGIS_ParamsPixel& px = PixelParams();
  SetUpLineReader();
  useColorTable_ = false;
  if (isGrid_) ParseAltitudeZones();
  // Transparency is switched on by zone lines but never switched off here.
  if (HasLines(px.TransparentZone())) hasTransparency_ = true;
  hasGrayZones_ = HasLines(px.GrayMapZone());
  hasRedZones_ = HasLines(px.RedMapZone());
  hasGreenZones_ = HasLines(px.GreenMapZone());
  hasBlueZones_ = HasLines(px.BlueMapZone());
  hasFullRgbZones_ = HasLines(px.FullRGBMapZone());
  // Transparency is built from raw colours before the histogram is sampled, because AddToHistogram
  // skips transparent pixels. At this point useColorTable_ is still false.
  if (hasTransparency_ && !histogramReady_) BuildTransparency();
  if (px.Histogram() && !histogramReady_) ComputeHistogram();
  // The full-RGB table must exist before transparency is rebuilt at the end, since ApplyPipeline
  // reads it.
  if (hasFullRgbZones_) BuildFullRgbTable();
  hasColorAdjust_ = hasRedZones_ || hasGreenZones_ || hasBlueZones_ || px.Red() != 0 ||
                    px.Blue() != 0 || px.Green() != 0 || px.Brightness() != 0 || px.Contrast() != 0;
  useColorTable_ =
      hasTransparency_ || hasColorAdjust_ || px.Inversion() || px.Histogram() || px.GrayScale();
  // A change of inversion makes any equalised table stale.
  if (px.Inversion() != inversionApplied_) {
    histogramEqualised_ = false;
    inversionApplied_ = px.Inversion();
  }
  if (useColorTable_) PrepareColorTables();
  if (isGrid_) {
    // Grid defaults: a flat value range becomes 0..255, and equal colours become a ramp from
    // 0x202020 to white with no data drawn as 0.
    if (minValue_ == maxValue_) {
      minValue_ = 0;
      maxValue_ = 255;
    }
    if (minColor_ == maxColor_) {
      minColor_ = 0x202020;
      maxColor_ = 0xFFFFFF;
      noDataColor_ = 0;
    }
    if (float(px.GridNoValue()) != noDataValue_) noDataValue_ = float(px.GridNoValue());
  }
  // Bands are chosen for pictures, and for grids only when they are not a grid source and no grid
  // band is in use.
  if (!isGrid_ || (!isGridSource_ && gridBandInUse_ == 0)) ApplyBandSelection();
  // The mask is rebuilt last, so zone colours pass through the colour tables that are final for
  // this drawing.
  if (hasTransparency_) BuildTransparency();
}

void TGIS_LayerPixel::ApplyBandSelection() {
  TGIS_ParamsPixel& px = PixelParams();
  const int wanted[3] = {px.RedBand(), px.GreenBand(), px.BlueBand()};
  for (int k = 0; k < 3; ++k) {
    // An out-of-range band number leaves bandIndex_ alone but is still recorded, so it is not
    // retried until the parameter changes.
    if (wanted[k] != appliedBands_[std::size_t(k)] && wanted[k] >= 1 && wanted[k] <= bandCount_)
      bandIndex_[std::size_t(k)] = wanted[k] - 1;
    appliedBands_[std::size_t(k)] = wanted[k];
  }
}

void TGIS_LayerPixel::PrepareColorTables() {
  TGIS_ParamsPixel& px = PixelParams();
  // Order matters: the identity or inverted table comes first, equalisation overwrites it, and the
  // adjust table is then composed on top of whichever is there.
  BuildInversionTable();
  if (px.Histogram() && histogramReady_) EqualizeHistogram();
  if (hasColorAdjust_) BuildAdjustTable();
  if (px.GrayScale()) SetGrayWeights();
  if (hasGrayZones_ && (px.GrayScale() || flagGrayZonesAlways_)) BuildGrayZoneTable();
}

void TGIS_LayerPixel::BuildInversionTable() {
  const bool inv = PixelParams().Inversion();
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k)
      colorTable_[std::size_t(i)][std::size_t(k)] = std::uint8_t(inv ? 255 - i : i);
}

// Each input level maps to the middle of the output steps its count spans, at one step per
// total/255 pixels. A level holding half of all pixels spans about 127 steps and takes the value
// a+63.
void TGIS_LayerPixel::EqualizeHistogram() {
  std::uint64_t total = 0;
  for (std::uint32_t c : histogram_)
    total += c;
  const std::uint64_t q = total / 255;
  // Fewer than 255 counted pixels leave the colour table as it was.
  if (q == 0) return;
  std::uint64_t acc = 0;
  int a = 0;
  for (int i = 0; i < 256; ++i) {
    acc += histogram_[std::size_t(i)];
    int b = a;
    while (acc > q) {
      acc -= q;
      ++b;
    }
    const std::uint8_t v = std::uint8_t(std::min((a + b) / 2, 255));
    for (int k = 0; k < 3; ++k)
      colorTable_[std::size_t(i)][std::size_t(k)] = v;
    a = b;
  }
  // Inversion is applied again because equalisation replaced the inverted table.
  if (inversionApplied_)
    for (auto& e : colorTable_)
      for (auto& v : e)
        v = std::uint8_t(255 - v);
  histogramEqualised_ = true;
}

void TGIS_LayerPixel::BuildAdjustTable() {
  TGIS_ParamsPixel& px = PixelParams();
  // Index 0 is blue and index 2 is red, matching the byte order of the rows.
  const int bright[3] = {px.Blue() + px.Brightness(), px.Green() + px.Brightness(),
                         px.Red() + px.Brightness()};
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k)
      adjustTable_[std::size_t(i)][std::size_t(k)] =
          std::uint8_t(GisAdjustChannel(i, bright[k], px.Contrast()));
  // Zone lines overwrite parts of each channel's curve after brightness and contrast, so a zone
  // wins inside its range.
  TStringList* lists[3] = {&px.BlueMapZone(), &px.GreenMapZone(), &px.RedMapZone()};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < lists[k]->Count(); ++i) {
      TGIS_MapZone z;
      if (GisParseMapZone(lists[k]->Get(i), z)) GisApplyZoneRamp(adjustTable_, k, z);
    }
  }
  // Each colour-table entry is passed through the adjust table, so adjustment applies after
  // inversion or equalisation.
  for (auto& e : colorTable_)
    for (int k = 0; k < 3; ++k)
      e[std::size_t(k)] = adjustTable_[e[std::size_t(k)]][std::size_t(k)];
}

void TGIS_LayerPixel::SetGrayWeights() {
  paletteCount_ = 256;
  // integers: in double, trunc(0.35 * 180) would give 62
  for (int i = 0; i < 256; ++i) {
    // At 255 the weights sum to 51+114+89 = 254.
    grayWeights_[std::size_t(i)][0] = std::uint8_t(i * 20 / 100);
    grayWeights_[std::size_t(i)][1] = std::uint8_t(i * 45 / 100);
    grayWeights_[std::size_t(i)][2] = std::uint8_t(i * 35 / 100);
  }
}

// Starts as identity with no entries marked. Each line marks, per channel, the bytes between its
// first two colours and maps them to the third colour's byte.
void TGIS_LayerPixel::BuildFullRgbTable() {
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) {
      fullRgbTable_[std::size_t(i)][std::size_t(k)] = std::uint8_t(i);
      fullRgbMask_[std::size_t(i)][std::size_t(k)] = false;
    }
  TStringList& lines = PixelParams().FullRGBMapZone();
  for (int i = 0; i < lines.Count(); ++i) {
    std::vector<std::uint32_t> c;
    GisParseColorList(lines.Get(i), c, 2);
    for (int k = 0; k < 3; ++k) {
      int lo = ByteAt(c[0], k), hi = ByteAt(c[1], k);
      if (lo > hi) std::swap(lo, hi);
      for (int v = lo; v <= hi; ++v) {
        fullRgbMask_[std::size_t(v)][std::size_t(k)] = true;
        // A later line overwrites an earlier one where their ranges overlap.
        fullRgbTable_[std::size_t(v)][std::size_t(k)] = ByteAt(c[2], k);
      }
    }
  }
}

// Starts as gray-to-gray identity. Each valid zone ramps the gray range given by the low bytes of
// From and To to a separate output ramp on each channel.
void TGIS_LayerPixel::BuildGrayZoneTable() {
  for (int g = 0; g < 256; ++g)
    for (int k = 0; k < 3; ++k)
      grayZoneTable_[std::size_t(g)][std::size_t(k)] = std::uint8_t(g);
  TStringList& lines = PixelParams().GrayMapZone();
  for (int i = 0; i < lines.Count(); ++i) {
    TGIS_MapZone z;
    if (!GisParseMapZone(lines.Get(i), z)) continue;
    for (int k = 0; k < 3; ++k) {
      TGIS_MapZone part = z;
      part.From = z.From & 0xFF;
      part.To = z.To & 0xFF;
      part.OutFrom = ByteAt(z.OutFrom, k);
      part.OutTo = ByteAt(z.OutTo, k);
      GisApplyZoneRamp(grayZoneTable_, k, part);
    }
  }
}

// For grids, the no-data colour is marked after passing through the same pipeline that the pixels
// go through.
void TGIS_LayerPixel::BuildTransparency() {
  for (auto& e : transparentMask_)
    e = {false, false, false};
  if (isGrid_) {
    const std::uint32_t c = ProcessColor(noDataColor_);
    for (int k = 0; k < 3; ++k)
      transparentMask_[ByteAt(c, k)][std::size_t(k)] = true;
  }
  TStringList& lines = PixelParams().TransparentZone();
  for (int i = 0; i < lines.Count(); ++i) {
    std::vector<std::uint32_t> c;
    // Each line gives a colour range. Both ends are passed through the pipeline so that the mask
    // matches the bytes actually drawn.
    GisParseColorList(lines.Get(i), c, 1);
    std::uint8_t px[6] = {ByteAt(c[0], 0), ByteAt(c[0], 1), ByteAt(c[0], 2),
                          ByteAt(c[1], 0), ByteAt(c[1], 1), ByteAt(c[1], 2)};
    // Black in the file is drawn as $010101 (pictures never draw pure
    // black), so a zone that holds black holds that colour too.
    bool holdsBlack = !isGrid_;
    for (int k = 0; k < 3; ++k)
      holdsBlack = holdsBlack && std::min(px[k], px[3 + k]) == 0;
    std::uint8_t drawnBlack[3] = {1, 1, 1};
    // 1,1,1 is passed through too, so black is marked as it is drawn after adjustment.
    ApplyPipeline(px, 6);
    ApplyPipeline(drawnBlack, 3);
    for (int k = 0; k < 3; ++k) {
      int lo = px[k], hi = px[3 + k];
      if (lo > hi) std::swap(lo, hi);
      for (int v = lo; v <= hi; ++v)
        transparentMask_[std::size_t(v)][std::size_t(k)] = true;
      if (holdsBlack) transparentMask_[drawnBlack[k]][std::size_t(k)] = true;
    }
  }
}

// Refreshes the same tables that Prepare builds, then runs one colour through the pipeline. The
// result keeps byte 0 low.
std::uint32_t TGIS_LayerPixel::ProcessColor(std::uint32_t color) {
  TGIS_ParamsPixel& px = PixelParams();
  if (isGrid_) ParseAltitudeZones();
  hasGrayZones_ = HasLines(px.GrayMapZone());
  if (HasLines(px.FullRGBMapZone())) BuildFullRgbTable();
  // The histogram is read again until an equalisation has used it.
  if (px.Histogram() && !histogramEqualised_) ComputeHistogram();
  const bool use = HasLines(px.TransparentZone()) || hasTransparency_ || hasColorAdjust_ ||
                   px.Inversion() || px.Histogram() || px.GrayScale();
  if (use) PrepareColorTables();
  std::uint8_t p[3] = {ByteAt(color, 0), ByteAt(color, 1), ByteAt(color, 2)};
  ApplyPipeline(p, 3);
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}

// ---- per-row steps -----------------------------------------------------------------------------

void TGIS_LayerPixel::ApplyColorTable(std::uint8_t* row, int byteCount) const {
  for (int i = 0; i + 2 < byteCount; i += 3) {
    row[i] = colorTable_[row[i]][0];
    row[i + 1] = colorTable_[row[i + 1]][1];
    row[i + 2] = colorTable_[row[i + 2]][2];
  }
}

void TGIS_LayerPixel::ApplyGrayScale(std::uint8_t* row, int byteCount) const {
  for (int i = 0; i + 2 < byteCount; i += 3) {
    // as the weights are laid out: the first byte through the red weight
    int g = grayWeights_[colorTable_[row[i]][2]][2] + grayWeights_[colorTable_[row[i + 1]][1]][1] +
            grayWeights_[colorTable_[row[i + 2]][0]][0];
    // A gray of zero is raised to 1, as elsewhere, where pure black is avoided.
    if (g == 0) g = 1;
    g = std::min(g, 255);
    if (hasGrayZones_) {
      row[i] = grayZoneTable_[std::size_t(g)][0];
      row[i + 1] = grayZoneTable_[std::size_t(g)][1];
      row[i + 2] = grayZoneTable_[std::size_t(g)][2];
    } else {
      row[i] = row[i + 1] = row[i + 2] = std::uint8_t(g);
    }
  }
}

void TGIS_LayerPixel::ApplyFullRgbMap(std::uint8_t* row, int byteCount) const {
  for (int i = 0; i + 2 < byteCount; i += 3) {
    // Only pixels whose three bytes all fall in marked ranges are remapped; those ranges may come
    // from different lines.
    if (fullRgbMask_[row[i]][0] && fullRgbMask_[row[i + 1]][1] && fullRgbMask_[row[i + 2]][2]) {
      row[i] = fullRgbTable_[row[i]][0];
      row[i + 1] = fullRgbTable_[row[i + 1]][1];
      row[i + 2] = fullRgbTable_[row[i + 2]][2];
    }
  }
}

void TGIS_LayerPixel::ApplyPipeline(std::uint8_t* row, int byteCount) const {
  // Grayscale reads through the colour table itself, so it replaces ApplyColorTable. The full-RGB
  // map always runs last.
  TGIS_ParamsPixel& px = const_cast<TGIS_LayerPixel*>(this)->PixelParams();
  if (px.GrayScale())
    ApplyGrayScale(row, byteCount);
  else if (useColorTable_)
    ApplyColorTable(row, byteCount);
  if (hasFullRgbZones_) ApplyFullRgbMap(row, byteCount);
}

// A pixel is transparent only when all three of its bytes are marked.
bool TGIS_LayerPixel::IsTransparentPixel(const std::uint8_t* p) const {
  return transparentMask_[p[0]][0] && transparentMask_[p[1]][1] && transparentMask_[p[2]][2];
}

// ---- histogram
// ------------------------------------------------------------------------------------

void TGIS_LayerPixel::AddToHistogram(const std::uint8_t* row, int byteCount) {
  // Per-channel counts accumulate across calls; only ComputeHistogram clears them.
  for (int i = 0; i + 2 < byteCount; i += 3) {
    if (hasTransparency_ && IsTransparentPixel(row + i)) continue;
    for (int k = 0; k < 3; ++k)
      ++channelHistograms_[std::size_t(k)][row[i + k]];
  }
  // The combined histogram is recomputed from all rows so far, weighting byte 2 by 0.35, byte 1 by
  // 0.45 and byte 0 by 0.2.
  for (int i = 0; i < 256; ++i) {
    const double v = 0.35 * channelHistograms_[2][std::size_t(i)] +
                     0.45 * channelHistograms_[1][std::size_t(i)] +
                     0.2 * channelHistograms_[0][std::size_t(i)];
    histogram_[std::size_t(i)] = std::uint32_t(Round(v));
  }
}

// Samples n rows, 200 when fraction is negative, spread evenly down the image. The ready flag is
// set only when the sampling loop has run.
void TGIS_LayerPixel::ComputeHistogram(double fraction) {
  WakeUp();
  for (auto& h : channelHistograms_)
    h.fill(0);
  histogram_.fill(0);
  histogramReady_ = false;
  histogramEqualised_ = false;
  if (readHeight_ <= 0 || outLineBytes_ <= 0 || lineReader_ == nullptr) return;
  int n = fraction >= 0 ? int(Trunc(readHeight_ * std::min(fraction, 1.0))) : 200;
  n = std::min(n, readHeight_);
  const double s = GetOverviewScale(readHeight_, n);
  std::vector<std::uint8_t> row(std::size_t(outLineBytes_) + 3);
  const int bytes = std::min(int(Trunc(s * outLineBytes_)), readWidth_ * 3);
  // acc starts at readHeight_, so the first row is always taken. Adding n per row then takes rows
  // evenly; for example, height 1000 with n 200 takes every fifth row.
  Int64 acc = readHeight_;
  int taken = 0;
  for (int d = 0; d < readHeight_ && taken < n; ++d) {
    if (acc >= readHeight_) {
      const int r = std::min(int(Trunc(s * d)), readHeight_ - 1);
      const int got = CallLineReader(row.data(), r, bytes, 0);
      AddToHistogram(row.data(), got);
      acc -= readHeight_;
      ++taken;
    }
    acc += n;
  }
  histogramReady_ = true;
}
