// Rendering parameters: line, area, marker, label and chart styles.

#include <cmath>
#include <tuple>

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisIni.h"
#include "gis/core/GisKeywords.h"
#include "gis/core/GisParams.h"
#include "gis/core/GisParamsItems.h"

namespace {

// Value stored by SetValues for an item that is empty.
constexpr double MISSING_VALUE = 1.7e308;

// Makes a private copy through Assign, so a params object never shares a bitmap with the object it
// got it from. Null input gives null.
std::unique_ptr<TGIS_Bitmap> CopyOf(const TGIS_Bitmap* bitmap) {
  if (!bitmap) return nullptr;
  auto copy = std::make_unique<TGIS_Bitmap>();
  copy->Assign(bitmap);
  return copy;
}

} // namespace

// ------------------------------------------------------------------ feature

TGIS_ParamsFeature::TGIS_ParamsFeature() = default;
TGIS_ParamsFeature::~TGIS_ParamsFeature() = default;

// GisNonBlackColor is applied before SetMember stores the value. SetOutlineColor below follows the
// same rule.
void TGIS_ParamsFeature::SetColor(uint32_t v) {
  SetMember(&TGIS_ParamsFeature::color_, GisNonBlackColor(v));
}

void TGIS_ParamsFeature::SetOutlineColor(uint32_t v) {
  SetMember(&TGIS_ParamsFeature::outlineColor_, GisNonBlackColor(v));
}

// Shared setter for bitmap_ and outlineBitmap_. It works on the object GetWritable returns, which
// need not be this one. It stores a private copy of the bitmap, or null to clear it, and then
// calls Change on that object.
void TGIS_ParamsFeature::SetPicture(std::unique_ptr<TGIS_Bitmap> TGIS_ParamsFeature::*member,
                                    const TGIS_Bitmap* bitmap) {
  auto* w = static_cast<TGIS_ParamsFeature*>(GetWritable());
  // The test compares pointers, not content. Passing the pointer the object already holds does
  // nothing, but a different bitmap with equal content is still copied and still calls Change.
  if ((w->*member).get() == bitmap) return;
  w->*member = CopyOf(bitmap);
  w->Change();
}

void TGIS_ParamsFeature::SetBitmap(const TGIS_Bitmap* bitmap) {
  SetPicture(&TGIS_ParamsFeature::bitmap_, bitmap);
}

void TGIS_ParamsFeature::SetOutlineBitmap(const TGIS_Bitmap* bitmap) {
  SetPicture(&TGIS_ParamsFeature::outlineBitmap_, bitmap);
}

// Feature fields are copied only when source is a TGIS_ParamsFeature, which includes any of the
// kinds below. Whatever the kind, the base CopyFrom runs afterwards. Both bitmaps are copied
// through CopyOf, so after the copy the two objects hold separate pictures.
void TGIS_ParamsFeature::CopyFrom(const TGIS_ParamsVector& source) {
  if (auto* s = dynamic_cast<const TGIS_ParamsFeature*>(&source)) {
    showLegend_ = s->showLegend_;
    smartSize_ = s->smartSize_;
    smartSizeField_ = s->smartSizeField_;
    color_ = s->color_;
    bitmap_ = CopyOf(s->bitmap_.get());
    pattern_ = s->pattern_;
    outlineStyle_ = s->outlineStyle_;
    outlineWidth_ = s->outlineWidth_;
    outlineColor_ = s->outlineColor_;
    outlineBitmap_ = CopyOf(s->outlineBitmap_.get());
    outlinePattern_ = s->outlinePattern_;
  }
  TGIS_ParamsVector::CopyFrom(source);
}

// Gives true only when SameCounters holds, neither side has pictures and all nine listed fields
// are equal. Bitmaps are never compared, so an object holding a picture is never the same as any
// other.
bool TGIS_ParamsFeature::SameFeature(const TGIS_ParamsFeature& o) const {
  return SameCounters(o) && !HasPictures() && !o.HasPictures() &&
         std::tie(showLegend_, smartSize_, smartSizeField_, color_, pattern_, outlineStyle_,
                  outlineWidth_, outlineColor_, outlinePattern_) ==
             std::tie(o.showLegend_, o.smartSize_, o.smartSizeField_, o.color_, o.pattern_,
                      o.outlineStyle_, o.outlineWidth_, o.outlineColor_, o.outlinePattern_);
}

// The reading and writing of one shared key, by its suffix.
void TGIS_ParamsFeature::ReadCommon(TGIS_Ini& ini, const char* key) {
  // The text after the first dot picks the field, so "Area.OutlineColor" gives "OutlineColor".
  // With no dot, find gives npos, npos + 1 wraps to 0, and the whole key becomes the suffix. An
  // unknown suffix reads nothing. Each read passes the current field as the default, so an absent
  // key keeps the value, and the result goes through the setter.
  const std::string k = key;
  const std::string suffix = k.substr(k.find('.') + 1);
  if (suffix == "ShowLegend")
    SetShowLegend(ini.ReadBoolean(k, showLegend_));
  else if (suffix == "SmartSize")
    SetSmartSize(ini.ReadInteger(k, smartSize_));
  else if (suffix == "SmartSizeField")
    SetSmartSizeField(ini.ReadString(k, smartSizeField_));
  else if (suffix == "Color")
    SetColor(ini.ReadColor(k, color_));
  else if (suffix == "Bitmap") {
    // ReadBitmap gets the current bitmap as its default. SetBitmap is skipped when both sides are
    // null, or when both exist with equal Path and Picture. Reloading the same picture therefore
    // makes no copy and calls no Change.
    std::unique_ptr<TGIS_Bitmap> b = ini.ReadBitmap(k, bitmap_.get());
    if (!(b == nullptr && bitmap_ == nullptr) &&
        !(b && bitmap_ && b->Path() == bitmap_->Path() && b->Picture() == bitmap_->Picture()))
      SetBitmap(b.get());
  } else if (suffix == "Pattern")
    SetPattern(ini.ReadBrushStyle(k, pattern_));
  else if (suffix == "OutlineStyle")
    SetOutlineStyle(ini.ReadPenStyle(k, outlineStyle_));
  else if (suffix == "OutlineWidth")
    SetOutlineWidth(ini.ReadInteger(k, outlineWidth_));
  else if (suffix == "OutlineColor")
    SetOutlineColor(ini.ReadColor(k, outlineColor_));
  else if (suffix == "OutlineBitmap") {
    // Same rule as for Bitmap, applied to outlineBitmap_ and SetOutlineBitmap.
    std::unique_ptr<TGIS_Bitmap> b = ini.ReadBitmap(k, outlineBitmap_.get());
    if (!(b == nullptr && outlineBitmap_ == nullptr) &&
        !(b && outlineBitmap_ && b->Path() == outlineBitmap_->Path() &&
          b->Picture() == outlineBitmap_->Picture()))
      SetOutlineBitmap(b.get());
  } else if (suffix == "OutlinePattern")
    SetOutlinePattern(ini.ReadBrushStyle(k, outlinePattern_));
}

// Mirrors ReadCommon. The same suffix rule writes the current field under the full key, and an
// unknown suffix writes nothing.
void TGIS_ParamsFeature::WriteCommon(TGIS_Ini& ini, const char* key) {
  const std::string k = key;
  const std::string suffix = k.substr(k.find('.') + 1);
  if (suffix == "ShowLegend")
    ini.WriteBoolean(k, showLegend_);
  else if (suffix == "SmartSize")
    ini.WriteInteger(k, smartSize_);
  else if (suffix == "SmartSizeField")
    ini.WriteString(k, smartSizeField_);
  else if (suffix == "Color")
    ini.WriteColor(k, color_);
  else if (suffix == "Bitmap")
    ini.WriteBitmap(k, bitmap_.get());
  else if (suffix == "Pattern")
    ini.WriteBrushStyle(k, pattern_);
  else if (suffix == "OutlineStyle")
    ini.WritePenStyle(k, outlineStyle_);
  else if (suffix == "OutlineWidth")
    ini.WriteInteger(k, outlineWidth_);
  else if (suffix == "OutlineColor")
    ini.WriteColor(k, outlineColor_);
  else if (suffix == "OutlineBitmap")
    ini.WriteBitmap(k, outlineBitmap_.get());
  else if (suffix == "OutlinePattern")
    ini.WriteBrushStyle(k, outlinePattern_);
}

// --------------------------------------------------------------------- line

TGIS_ParamsLine::TGIS_ParamsLine() = default;

// Gives a new object of this kind with its constructor defaults. The other kinds follow the same
// pattern.
std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsLine::CreateNew() const {
  return std::make_unique<TGIS_ParamsLine>();
}

// Gives the section's line entry when the section has one, else null.
TGIS_ParamsVector* TGIS_ParamsLine::KindIn(TGIS_ParamsSectionVector& section) const {
  return section.HasLine() ? &section.GetLine() : nullptr;
}

// Line fields are copied only from a line source. The feature part and the base part are copied by
// TGIS_ParamsFeature::CopyFrom for any source.
void TGIS_ParamsLine::CopyFrom(const TGIS_ParamsVector& source) {
  if (auto* s = dynamic_cast<const TGIS_ParamsLine*>(&source)) {
    style_ = s->style_;
    width_ = s->width_;
    symbol_ = s->symbol_;
    symbolGap_ = s->symbolGap_;
    symbolRotate_ = s->symbolRotate_;
  }
  TGIS_ParamsFeature::CopyFrom(source);
}

// Feature equality, with all its picture and counter rules, plus equality of the five line fields.
bool TGIS_ParamsLine::Same(const TGIS_ParamsLine& o) const {
  return SameFeature(o) && std::tie(style_, width_, symbol_, symbolGap_, symbolRotate_) ==
                               std::tie(o.style_, o.width_, o.symbol_, o.symbolGap_, o.symbolRotate_);
}

// Each key is read with the current value as its default, so a missing key leaves the field as it
// was. Line.Bitmap and Line.OutlineBitmap are read here, but SaveToIni writes neither of them.
void TGIS_ParamsLine::LoadFromIni(TGIS_Ini& ini) {
  SetStyle(ini.ReadPenStyle("Line.Style", style_));
  SetWidth(ini.ReadInteger("Line.Width", width_));
  ReadCommon(ini, "Line.Color");
  ReadCommon(ini, "Line.Bitmap");
  ReadCommon(ini, "Line.Pattern");
  SetSymbol(ini.ReadSymbol("Line.Symbol", symbol_));
  SetSymbolGap(ini.ReadInteger("Line.SymbolGap", symbolGap_));
  SetSymbolRotate(ini.ReadFloat("Line.SymbolRotate", symbolRotate_));
  for (const char* k :
       {"Line.OutlineStyle", "Line.OutlineWidth", "Line.OutlineColor", "Line.OutlineBitmap",
        "Line.OutlinePattern", "Line.SmartSize", "Line.SmartSizeField", "Line.ShowLegend"})
    ReadCommon(ini, k);
}

// Writes the keys LoadFromIni reads, in the same order, but without the two bitmap keys.
void TGIS_ParamsLine::SaveToIni(TGIS_Ini& ini) {
  ini.WritePenStyle("Line.Style", style_);
  ini.WriteInteger("Line.Width", width_);
  WriteCommon(ini, "Line.Color");
  WriteCommon(ini, "Line.Pattern"); // pictures of lines are not written
  ini.WriteSymbol("Line.Symbol", symbol_);
  ini.WriteInteger("Line.SymbolGap", symbolGap_);
  ini.WriteFloat("Line.SymbolRotate", symbolRotate_);
  for (const char* k :
       {"Line.OutlineStyle", "Line.OutlineWidth", "Line.OutlineColor", "Line.OutlinePattern",
        "Line.SmartSize", "Line.SmartSizeField", "Line.ShowLegend"})
    WriteCommon(ini, k);
}

// --------------------------------------------------------------------- area

TGIS_ParamsArea::TGIS_ParamsArea() {
  // Area's constructor replaces the feature defaults for color and outline width.
  color_ = 0x808080;
  outlineWidth_ = 1;
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsArea::CreateNew() const {
  return std::make_unique<TGIS_ParamsArea>();
}

TGIS_ParamsVector* TGIS_ParamsArea::KindIn(TGIS_ParamsSectionVector& section) const {
  return section.HasArea() ? &section.GetArea() : nullptr;
}

void TGIS_ParamsArea::CopyFrom(const TGIS_ParamsVector& source) {
  if (auto* s = dynamic_cast<const TGIS_ParamsArea*>(&source)) {
    symbol_ = s->symbol_;
    symbolSize_ = s->symbolSize_;
    symbolGap_ = s->symbolGap_;
    symbolRotate_ = s->symbolRotate_;
    outlineSymbol_ = s->outlineSymbol_;
    outlineGap_ = s->outlineGap_;
    outlineRotate_ = s->outlineRotate_;
  }
  TGIS_ParamsFeature::CopyFrom(source);
}

bool TGIS_ParamsArea::Same(const TGIS_ParamsArea& o) const {
  return SameFeature(o) &&
         std::tie(symbol_, symbolSize_, symbolGap_, symbolRotate_, outlineSymbol_, outlineGap_,
                  outlineRotate_) == std::tie(o.symbol_, o.symbolSize_, o.symbolGap_,
                                              o.symbolRotate_, o.outlineSymbol_, o.outlineGap_,
                                              o.outlineRotate_);
}

// Reads the key groups in this order: feature fill keys, area symbol keys, feature outline keys,
// area outline-symbol keys, and then the smart-size and legend keys.
void TGIS_ParamsArea::LoadFromIni(TGIS_Ini& ini) {
  ReadCommon(ini, "Area.Color");
  ReadCommon(ini, "Area.Bitmap");
  ReadCommon(ini, "Area.Pattern");
  SetSymbol(ini.ReadSymbol("Area.Symbol", symbol_));
  SetSymbolSize(ini.ReadInteger("Area.SymbolSize", symbolSize_));
  SetSymbolGap(ini.ReadInteger("Area.SymbolGap", symbolGap_));
  SetSymbolRotate(ini.ReadFloat("Area.SymbolRotate", symbolRotate_));
  for (const char* k : {"Area.OutlineStyle", "Area.OutlineWidth", "Area.OutlineColor",
                        "Area.OutlineBitmap", "Area.OutlinePattern"})
    ReadCommon(ini, k);
  SetOutlineSymbol(ini.ReadSymbol("Area.OutlineSymbol", outlineSymbol_));
  SetOutlineGap(ini.ReadInteger("Area.OutlineGap", outlineGap_));
  SetOutlineRotate(ini.ReadFloat("Area.OutlineRotate", outlineRotate_));
  for (const char* k : {"Area.SmartSize", "Area.SmartSizeField", "Area.ShowLegend"})
    ReadCommon(ini, k);
}

// Writes the same keys in the same order as LoadFromIni, including both bitmap keys.
void TGIS_ParamsArea::SaveToIni(TGIS_Ini& ini) {
  WriteCommon(ini, "Area.Color");
  WriteCommon(ini, "Area.Bitmap");
  WriteCommon(ini, "Area.Pattern");
  ini.WriteSymbol("Area.Symbol", symbol_);
  ini.WriteInteger("Area.SymbolSize", symbolSize_);
  ini.WriteInteger("Area.SymbolGap", symbolGap_);
  ini.WriteFloat("Area.SymbolRotate", symbolRotate_);
  for (const char* k : {"Area.OutlineStyle", "Area.OutlineWidth", "Area.OutlineColor",
                        "Area.OutlineBitmap", "Area.OutlinePattern"})
    WriteCommon(ini, k);
  ini.WriteSymbol("Area.OutlineSymbol", outlineSymbol_);
  ini.WriteInteger("Area.OutlineGap", outlineGap_);
  ini.WriteFloat("Area.OutlineRotate", outlineRotate_);
  for (const char* k : {"Area.SmartSize", "Area.SmartSizeField", "Area.ShowLegend"})
    WriteCommon(ini, k);
}

// ------------------------------------------------------------------- marker

TGIS_ParamsMarker::TGIS_ParamsMarker() {
  // Marker's constructor replaces only the color default.
  color_ = 0x0000FF;
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsMarker::CreateNew() const {
  return std::make_unique<TGIS_ParamsMarker>();
}

TGIS_ParamsVector* TGIS_ParamsMarker::KindIn(TGIS_ParamsSectionVector& section) const {
  return section.HasMarker() ? &section.GetMarker() : nullptr;
}

// Marker fields are copied only from a marker source. Feature and base fields are copied for any
// source.
void TGIS_ParamsMarker::CopyFrom(const TGIS_ParamsVector& source) {
  if (auto* s = dynamic_cast<const TGIS_ParamsMarker*>(&source)) {
    style_ = s->style_;
    size_ = s->size_;
    symbol_ = s->symbol_;
    symbolRotate_ = s->symbolRotate_;
  }
  TGIS_ParamsFeature::CopyFrom(source);
}

bool TGIS_ParamsMarker::Same(const TGIS_ParamsMarker& o) const {
  return SameFeature(o) && std::tie(style_, size_, symbol_, symbolRotate_) ==
                               std::tie(o.style_, o.size_, o.symbol_, o.symbolRotate_);
}

// No Marker.OutlineStyle key is read, and SaveToIni writes none, so outlineStyle_ is never loaded
// or saved for markers.
void TGIS_ParamsMarker::LoadFromIni(TGIS_Ini& ini) {
  SetStyle(ini.ReadMarkerStyle("Marker.Style", style_));
  SetSize(ini.ReadInteger("Marker.Size", size_));
  ReadCommon(ini, "Marker.Color");
  ReadCommon(ini, "Marker.Bitmap");
  ReadCommon(ini, "Marker.Pattern");
  SetSymbol(ini.ReadSymbol("Marker.Symbol", symbol_));
  SetSymbolRotate(ini.ReadFloat("Marker.SymbolRotate", symbolRotate_));
  for (const char* k :
       {"Marker.OutlineWidth", "Marker.OutlineColor", "Marker.OutlineBitmap",
        "Marker.OutlinePattern", "Marker.SmartSize", "Marker.SmartSizeField", "Marker.ShowLegend"})
    ReadCommon(ini, k);
}

// Writes the same keys in the same order as LoadFromIni.
void TGIS_ParamsMarker::SaveToIni(TGIS_Ini& ini) {
  ini.WriteMarkerStyle("Marker.Style", style_);
  ini.WriteInteger("Marker.Size", size_);
  WriteCommon(ini, "Marker.Color");
  WriteCommon(ini, "Marker.Bitmap");
  WriteCommon(ini, "Marker.Pattern");
  ini.WriteSymbol("Marker.Symbol", symbol_);
  ini.WriteFloat("Marker.SymbolRotate", symbolRotate_);
  for (const char* k :
       {"Marker.OutlineWidth", "Marker.OutlineColor", "Marker.OutlineBitmap",
        "Marker.OutlinePattern", "Marker.SmartSize", "Marker.SmartSizeField", "Marker.ShowLegend"})
    WriteCommon(ini, k);
}

// -------------------------------------------------------------------- label

TGIS_ParamsLabel::TGIS_ParamsLabel() {
  // Label's constructor sets a clear pattern, a clear outline style, its own color and an outline
  // width of 1.
  color_ = 0x00FFFF;
  pattern_ = bsClear;
  outlineStyle_ = psClear;
  outlineWidth_ = 1;
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsLabel::CreateNew() const {
  return std::make_unique<TGIS_ParamsLabel>();
}

// Gives the section's label entry when the section has one, else null.
TGIS_ParamsVector* TGIS_ParamsLabel::KindIn(TGIS_ParamsSectionVector& section) const {
  return section.HasLabel() ? &section.GetLabel() : nullptr;
}

// Label fields, including font_, are copied only from a label source. The feature part is copied
// for any source.
void TGIS_ParamsLabel::CopyFrom(const TGIS_ParamsVector& source) {
  if (auto* s = dynamic_cast<const TGIS_ParamsLabel*>(&source)) {
    visible_ = s->visible_;
    allocator_ = s->allocator_;
    duplicates_ = s->duplicates_;
    field_ = s->field_;
    value_ = s->value_;
    font_ = s->font_;
    width_ = s->width_;
    height_ = s->height_;
    position_ = s->position_;
    alignment_ = s->alignment_;
    rotate_ = s->rotate_;
  }
  TGIS_ParamsFeature::CopyFrom(source);
}

// Feature equality plus equality of the eleven label fields, with the font compared as one value.
bool TGIS_ParamsLabel::Same(const TGIS_ParamsLabel& o) const {
  return SameFeature(o) &&
         std::tie(visible_, allocator_, duplicates_, field_, value_, font_, width_, height_,
                  position_, alignment_, rotate_) ==
             std::tie(o.visible_, o.allocator_, o.duplicates_, o.field_, o.value_, o.font_,
                      o.width_, o.height_, o.position_, o.alignment_, o.rotate_);
}

// Loading always happens on the object Unshared returns. When that object differs from this one,
// the whole load is passed to it and this object is left unchanged.
void TGIS_ParamsLabel::LoadFromIni(TGIS_Ini& ini) {
  // The font and the rotation are stored directly: into the object a change
  // goes to.
  if (auto* w = static_cast<TGIS_ParamsLabel*>(Unshared()); w != this) {
    w->LoadFromIni(ini);
    return;
  }
  // Each label key that has a setter is read with the current value as its default.
  SetVisible(ini.ReadBoolean("Label.Visible", visible_));
  SetAllocator(ini.ReadBoolean("Label.Allocator", allocator_));
  SetDuplicates(ini.ReadBoolean("Label.Duplicates", duplicates_));
  SetField(ini.ReadString("Label.Field", field_));
  SetValue(ini.ReadString("Label.Value", value_));
  // The font and the rotation have no change rule.
  font_.Name = ini.ReadString("Label.Font.Name", font_.Name);
  font_.Size = ini.ReadInteger("Label.Font.Size", font_.Size);
  font_.Style = ini.ReadFontStyle("Label.Font.Style", font_.Style);
  font_.Color = ini.ReadColor("Label.Font.Color", font_.Color);
  SetWidth(ini.ReadInteger("Label.Width", width_));
  SetHeight(ini.ReadInteger("Label.Height", height_));
  SetPosition(ini.ReadLabelPosition("Label.Position", position_));
  SetAlignment(ini.ReadLabelAlignment("Label.Alignment", alignment_));
  // Like the font parts, rotate_ is assigned directly without a setter, so it takes no Change call
  // here.
  rotate_ = ini.ReadFloat("Label.Rotate", rotate_);
  // The shared feature keys are read last for labels, after all the label keys.
  for (const char* k :
       {"Label.Color", "Label.Bitmap", "Label.Pattern", "Label.OutlineStyle", "Label.OutlineWidth",
        "Label.OutlineColor", "Label.OutlineBitmap", "Label.OutlinePattern", "Label.SmartSize",
        "Label.SmartSizeField", "Label.ShowLegend"})
    ReadCommon(ini, k);
}

// Writes the same keys in the same order as LoadFromIni, including the font parts and the
// rotation.
void TGIS_ParamsLabel::SaveToIni(TGIS_Ini& ini) {
  ini.WriteBoolean("Label.Visible", visible_);
  ini.WriteBoolean("Label.Allocator", allocator_);
  ini.WriteBoolean("Label.Duplicates", duplicates_);
  ini.WriteString("Label.Field", field_);
  ini.WriteString("Label.Value", value_);
  ini.WriteString("Label.Font.Name", font_.Name);
  ini.WriteInteger("Label.Font.Size", font_.Size);
  ini.WriteFontStyle("Label.Font.Style", font_.Style);
  ini.WriteColor("Label.Font.Color", font_.Color);
  ini.WriteInteger("Label.Width", width_);
  ini.WriteInteger("Label.Height", height_);
  ini.WriteLabelPosition("Label.Position", position_);
  ini.WriteLabelAlignment("Label.Alignment", alignment_);
  ini.WriteFloat("Label.Rotate", rotate_);
  for (const char* k :
       {"Label.Color", "Label.Bitmap", "Label.Pattern", "Label.OutlineStyle", "Label.OutlineWidth",
        "Label.OutlineColor", "Label.OutlineBitmap", "Label.OutlinePattern", "Label.SmartSize",
        "Label.SmartSizeField", "Label.ShowLegend"})
    WriteCommon(ini, k);
}

// -------------------------------------------------------------------- chart

TGIS_ParamsChart::TGIS_ParamsChart() = default;

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsChart::CreateNew() const {
  return std::make_unique<TGIS_ParamsChart>();
}

TGIS_ParamsVector* TGIS_ParamsChart::KindIn(TGIS_ParamsSectionVector& section) const {
  // Gives the section's chart entry when the section has one, else null.
  return section.HasChart() ? &section.GetChart() : nullptr;
}

void TGIS_ParamsChart::CopyFrom(const TGIS_ParamsVector& source) {
  // Chart fields are copied only from a chart source. The feature part is copied for any source.
  if (auto* s = dynamic_cast<const TGIS_ParamsChart*>(&source)) {
    style_ = s->style_;
    size_ = s->size_;
    values_ = s->values_;
    legend_ = s->legend_;
  }
  TGIS_ParamsFeature::CopyFrom(source);
}

// Feature equality plus equality of style, size, values_ and legend_ text.
bool TGIS_ParamsChart::Same(const TGIS_ParamsChart& o) const {
  return SameFeature(o) &&
         std::tie(style_, size_, values_, legend_) == std::tie(o.style_, o.size_, o.values_, o.legend_);
}

// Joins values_ with ':' between the items, so three values give "a:b:c" and an empty vector gives
// an empty string. Stored missing values are formatted like any other number.
std::string TGIS_ParamsChart::GetValues() const {
  std::string text;
  for (size_t k = 0; k < values_.size(); ++k) {
    if (k) text += ':';
    text += GisFloatToStr(values_[k]);
  }
  return text;
}

// Returns early when text matches the formatted current values. Each item from SplitItems becomes
// MISSING_VALUE when empty, 0 when it does not parse and the number when it does. The whole list
// is kept only if an item at index 2 or later parsed; for example items "", "", "5" give
// {MISSING_VALUE, MISSING_VALUE, 5}, while "1", "2" leave values_ empty.
void TGIS_ParamsChart::SetValues(const std::string& text) {
  auto* w = static_cast<TGIS_ParamsChart*>(GetWritable());
  if (text == w->GetValues()) return;
  std::vector<double> values;
  bool anyValue = false;
  std::vector<std::string> items = gis_params::SplitItems(text);
  for (size_t i = 0; i < items.size(); ++i) {
    double v = MISSING_VALUE;
    if (!items[i].empty()) {
      // The fallback passed in is NaN, so a NaN result marks an item that did not parse.
      double parsed = GisIniStrToFloat(items[i], std::nan(""));
      v = std::isnan(parsed) ? 0 : parsed;
      // Only items from index 2 onward count, so the first two alone never keep the list.
      if (i >= 2 && !std::isnan(parsed)) anyValue = true;
    }
    values.push_back(v);
  }
  if (!anyValue) values.clear();
  w->values_ = std::move(values);
  w->Change();
}

// legend_ keeps the text only when some item from index 2 onward is non-empty; otherwise it is
// cleared. The early return compares the raw text, so text that ends up cleared still calls
// Change.
void TGIS_ParamsChart::SetLegend(const std::string& text) {
  auto* w = static_cast<TGIS_ParamsChart*>(GetWritable());
  if (text == w->legend_) return;
  std::vector<std::string> items = gis_params::SplitItems(text);
  bool anyCaption = false;
  for (size_t i = 2; i < items.size(); ++i)
    if (!items[i].empty()) anyCaption = true;
  w->legend_ = anyCaption ? text : std::string();
  w->Change();
}

void TGIS_ParamsChart::LoadFromIni(TGIS_Ini& ini) {
  SetStyle(ini.ReadChartStyle("Chart.Style", style_));
  SetSize(ini.ReadInteger("Chart.Size", size_));
  // The default is the formatted current values, so an absent key gives text equal to GetValues
  // and SetValues returns early.
  SetValues(ini.ReadString("Chart.Values", GetValues()));
  SetLegend(ini.ReadString("Chart.Legend", legend_));
  ReadCommon(ini, "Chart.ShowLegend");
}

// Values are saved in their formatted text form, and the legend as its stored text.
void TGIS_ParamsChart::SaveToIni(TGIS_Ini& ini) {
  ini.WriteChartStyle("Chart.Style", style_);
  ini.WriteInteger("Chart.Size", size_);
  ini.WriteString("Chart.Values", GetValues());
  ini.WriteString("Chart.Legend", legend_);
  WriteCommon(ini, "Chart.ShowLegend");
}
