// TGIS_Shape: attribute values (reading, typed writing, copying between
// layers) and per-shape style sections.
#include <cmath>

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisResource.h"
#include "gis/vector/GisLayerVector.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsTextVariant(const Variant& v) {
  const TVarType t = v.VarType();
  return t == varString || t == varOleStr || t == varStrArg;
}

/// A virtual field's value, or empty for another name.
Variant VirtualField(const TGIS_Shape& s, const std::string& name) {
  if (SameText(name, "GIS_UID")) return Variant(static_cast<std::int32_t>(s.Uid()));
  if (SameText(name, "GIS_SELECTED")) return Variant(s.IsSelected());
  if (SameText(name, "GIS_AREA")) return Variant(s.GetArea());
  if (SameText(name, "GIS_LENGTH")) return Variant(s.GetLength());
  return Variant();
}

/// The Windows pages of one or two bytes a character.
bool IsDoubleBytePage(int codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
         codePage == 1361;
}

/// The pages whose converter writes some letters as a base and its marks,
/// two or three bytes for one character (Vietnamese "ế", Hebrew "שׁ").
bool WritesLettersAsMarks(int codePage) { return codePage == 1255 || codePage == 1258; }

constexpr int kGB18030 = 54936;

/// Widens a text column to hold `text`, a value given to it in the layer's
/// output page, by the bytes it takes in the layer's own page (its file's):
/// "Zürich" given as UTF-8 fits six bytes of Windows-1252. A text that page
/// does not hold counts as given.
void WidenTextColumnFor(const TGIS_LayerVector& layer, TGIS_FieldInfo& info,
                        std::string_view text) {
  const int from = layer.GetOutCodePage(), to = layer.GetCodePage();
  // A text given as UTF-8 takes no more bytes in any page but GB18030,
  // whose four-byte codes hold characters of two and three bytes in UTF-8;
  // one given in another page may take more in the layer's.
  if (static_cast<int>(text.size()) <= info.NewWidth &&
      (from == to || (from == CP_UTF8 && to != kGB18030)))
    return;
  // A page of one byte a character, or of at most two (the Windows
  // double-byte pages and the standards they extend), takes no more for a
  // character than that nor than its UTF-8 (a base and its marks may go as
  // one): a text that fits so is not converted. The pages that write a
  // letter as a base and its marks are measured by converting.
  const int most = from != CP_UTF8 || to == CP_UTF8         ? 0
                   : WritesLettersAsMarks(to)               ? 0
                   : IsDoubleBytePage(to)                   ? 2
                   : IsSingleByteCodePage(to)               ? 1
                   : IsDoubleBytePage(CodePageSuperset(to)) ? 2
                                                            : 0;
  if (most > 0) {
    int bound = 0;
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if ((b & 0xC0) != 0x80) bound += b < 0x80 ? 1 : most; // each character's first byte
    }
    if (bound <= info.NewWidth) return;
  }
  std::string bytes;
  const int length = from != to && TryConvertCodePage(std::string(text), from, to, bytes)
                         ? static_cast<int>(bytes.size())
                         : static_cast<int>(text.size());
  if (length > info.NewWidth) info.NewWidth = length;
}

double ToFloat(const Variant& value) {
  try {
    const double d = IsTextVariant(value) ? GisStrToFloat(Trim(VarToStr(value))) : value.AsDouble();
    if (!std::isfinite(d)) throw EGIS_Exception(GIS_RS_ERR_WRONGFLOAT, VarToStr(value));
    return d;
  } catch (const EGIS_Exception&) {
    throw;
  } catch (const Exception&) {
    throw EGIS_Exception(GIS_RS_ERR_WRONGFLOAT, VarToStr(value));
  }
}

/// A whole number of 32 or 64 bits as the smallest of the two kinds.
Variant WholeNumber(std::int64_t i) {
  if (i >= -2147483647 && i <= 2147483647) return Variant(static_cast<std::int32_t>(i));
  return Variant(i);
}

Variant ToNumber(const Variant& value, int decimals) {
  // A text of digits keeps every one of them (a double holds 15 to 17).
  if (decimals == 0 && IsTextVariant(value)) {
    std::string text = Trim(VarToStr(value));
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    Int64 i = 0;
    if (TryDecimalToInt64(text, i)) return WholeNumber(i);
  }
  const double d = ToFloat(value);
  if (decimals != 0) return Variant(d);
  if (value.VarType() == varInt64 || value.VarType() == varInteger ||
      value.VarType() == varSmallint || value.VarType() == varShortInt) {
    return WholeNumber(value.AsInt64());
  }
  const double r = std::nearbyint(d); // half to even
  // Beyond Int64 a whole number stays a real (as tables read a 20-digit
  // value); a column too narrow for it refuses it on a save, naming both.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return Variant(r);
  return WholeNumber(static_cast<std::int64_t>(r));
}

Variant ToBoolean(const Variant& value) {
  if (IsTextVariant(value)) {
    const std::string text = UpperCase(VarToStr(value));
    if (!text.empty()) {
      const char c = text[0];
      if (c == '0' || c == 'F' || c == 'N') return Variant(false);
      if (c == '1' || c == 'T' || c == 'Y') return Variant(true);
    }
    throw EGIS_Exception(GIS_RS_ERR_WRONGBOOLEAN, VarToStr(value));
  }
  try {
    return Variant(value.AsBoolean());
  } catch (const Exception&) {
    throw EGIS_Exception(GIS_RS_ERR_WRONGBOOLEAN, VarToStr(value));
  }
}

/// "yyyy-mm-dd" with an optional "[T ]hh:nn[:ss]".
bool TryIsoDate(const std::string& text, TDateTime& out) {
  auto digits = [&](std::size_t at, std::size_t n, int& v) {
    if (at + n > text.size()) return false;
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, m, d, hh = 0, nn = 0, ss = 0;
  if (!digits(0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(5, 2, m) ||
      text[7] != '-' || !digits(8, 2, d))
    return false;
  if (text.size() > 10) {
    if ((text[10] != ' ' && text[10] != 'T') || !digits(11, 2, hh) || text.size() < 16 ||
        text[13] != ':' || !digits(14, 2, nn))
      return false;
    if (text.size() > 16 && (text.size() != 19 || text[16] != ':' || !digits(17, 2, ss)))
      return false;
  }
  TDateTime date, time;
  if (!TryEncodeDate(Word(y), Word(m), Word(d), date)) return false;
  if (!TryEncodeTime(Word(hh), Word(nn), Word(ss), 0, time)) return false;
  out = ComposeDateTime(date, time);
  return true;
}

Variant ToDate(const Variant& value) {
  if (!IsTextVariant(value)) return value;
  const std::string text = Trim(VarToStr(value));
  TDateTime d = 0;
  if (TryIsoDate(text, d) || TryStrToDateTime(text, d)) return Variant::FromDate(d);
  throw EGIS_Exception(GIS_RS_ERR_WRONGDATE, VarToStr(value));
}

} // namespace

// ---- reading -------------------------------------------------------------------------------

Variant TGIS_Shape::GetFieldEx(const std::string& name) {
  Variant v = VirtualField(*this, name);
  if (!v.IsEmpty() || layer_ == nullptr) return v;
  const int i = layer_->FindFieldIndex(name);
  if (i < 0) return Variant();
  if (i < values_.Count()) {
    Variant own = values_.Get(i);
    if (!own.IsEmpty()) return own;
  }
  const TGIS_FieldInfo* info = layer_->GetFieldInfo(i);
  if (info == nullptr || !info->Stored) return Variant();
  try {
    return layer_->FetchFieldValue(uid_, info->Name);
  } catch (const Exception&) {
    if (layer_->RaisesFieldReadErrors()) throw;
    return Variant();
  }
}

Variant TGIS_Shape::GetField(const std::string& name) {
  Variant v = GetFieldEx(name);
  if (!VarIsClear(v) || layer_ == nullptr) return v;
  const int i = layer_->FindFieldIndex(name);
  if (i < 0) return Variant();
  GisDefaultFieldValue(layer_->GetFieldInfo(i)->FieldType, v);
  return v;
}

// ---- writing ---------------------------------------------------------------------------------

void TGIS_Shape::SetField(const std::string& name, const Variant& value) {
  const int i = layer_ == nullptr ? -1 : layer_->FindFieldIndex(name);
  if (i < 0) {
    if (!SameText(name, "GIS_SELECTED")) throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name);
    selected_ = ToBoolean(value).AsBoolean();
    return;
  }
  TGIS_FieldInfo& info = *layer_->GetFieldInfo(i);
  if (info.Hidden || info.ReadOnly) throw EGIS_Exception(GIS_RS_ERR_FIELDREADONLY, name);

  KeepUndoCopy();
  Variant v = value;
  if (v.IsEmpty() || (IsTextVariant(v) && VarToStr(v).empty())) v = Variant::MakeNull();
  // One value per field at once: the list never grows past what the layer has.
  if (values_.Count() == 0) values_.Reserve(layer_->FieldCount());
  while (values_.Count() <= i)
    values_.Add(Variant());

  if (!v.IsNull()) {
    switch (info.FieldType) {
    case gisFieldTypeString:
      WidenTextColumnFor(*layer_, info, VarToStr(v));
      break;
    case gisFieldTypeNumber:
      v = ToNumber(v, info.NewDecimal);
      break;
    case gisFieldTypeFloat:
      v = Variant(ToFloat(v));
      break;
    case gisFieldTypeBoolean:
      v = ToBoolean(v);
      break;
    case gisFieldTypeDate:
      v = ToDate(v);
      break;
    default:
      break;
    }
  }
  values_.Put(i, v);
  MarkModified();
}

void TGIS_Shape::SetFieldText(int index, std::string_view text) {
  TGIS_FieldInfo* info = layer_ == nullptr ? nullptr : layer_->GetFieldInfo(index);
  if (info == nullptr) throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, IntToStr(index));
  // An empty text (Null) and the conversions of typed fields: as SetField.
  if (text.empty() || info->FieldType != gisFieldTypeString) {
    SetField(info->NewName, Variant(text));
    return;
  }
  if (info->Hidden || info->ReadOnly) throw EGIS_Exception(GIS_RS_ERR_FIELDREADONLY, info->NewName);
  KeepUndoCopy();
  if (values_.Count() == 0) values_.Reserve(layer_->FieldCount());
  while (values_.Count() <= index)
    values_.Add(Variant());
  WidenTextColumnFor(*layer_, *info, text);
  values_.PutText(index, text);
  MarkModified();
}

void TGIS_Shape::CopyFields(TGIS_Shape& source) {
  TGIS_LayerVector* from = source.Layer();
  if (from == nullptr || layer_ == nullptr) return;
  for (int f = 0; f < from->FieldCount(); ++f) {
    const TGIS_FieldInfo* src = from->GetFieldInfo(f);
    if (src->Hidden) continue;
    const int t = layer_->FindFieldIndex(src->NewName);
    if (t < 0) continue;
    TGIS_FieldInfo* target = layer_->GetFieldInfo(t);
    if (target->Hidden) continue;
    // Saves write what the source holds: a Null stays Null.
    Variant value = source.GetFieldEx(src->NewName);
    if (value.IsEmpty()) value = Variant::MakeNull();
    struct TRestore {
      TGIS_FieldInfo* f;
      bool readOnly;
      ~TRestore() { f->ReadOnly = readOnly; }
    } restore{target, target->ReadOnly};
    target->ReadOnly = false;
    SetField(target->NewName, value);
  }
}

// ---- styles ------------------------------------------------------------------------------------

TGIS_ParamsSectionVector& TGIS_Shape::GetParamsSection() {
  if (ownParams_ == nullptr && layer_ == nullptr)
    ownParams_ = TGIS_ParamsSectionHold(new TGIS_ParamsSectionVector());
  TGIS_ParamsSectionVector& section =
      ownParams_ != nullptr ? *ownParams_ : layer_->GetParamsSection();
  section.SetCurrentShape(this);
  return section;
}

TGIS_ParamsSectionVector* TGIS_Shape::GetOwnSection() {
  if (ownParams_ != nullptr && ownParams_->IsShared()) {
    // The shared section keeps this shape as its current one: a change made
    // through it later (a reference the caller still holds) comes here too.
    TGIS_ParamsSectionHold copy(ownParams_->Clone().release());
    copy->SetCurrentShape(this);
    ownParams_ = std::move(copy);
  }
  return ownParams_.get();
}

void TGIS_Shape::SetOwnSection(std::unique_ptr<TGIS_ParamsSectionVector> section) {
  DropOwnParams();
  ownParams_ = TGIS_ParamsSectionHold(section.release());
  NoteOwnStyle();
}

void TGIS_Shape::ShareParams(TGIS_ParamsSectionPool& pool) {
  if (ownParams_ != nullptr) ownParams_ = pool.Intern(std::move(ownParams_));
}

void TGIS_Shape::DropOwnParams() {
  if (ownParams_ != nullptr && ownParams_->CurrentShape() == this)
    ownParams_->SetCurrentShape(nullptr);
  ownParams_.reset();
}

void TGIS_Shape::UseOwnParams(bool on) {
  if (on && ownParams_ == nullptr) {
    auto section = std::make_unique<TGIS_ParamsSectionVector>();
    if (layer_ != nullptr) section->Assign(layer_->GetParamsSection());
    ownParams_ = TGIS_ParamsSectionHold(section.release());
    NoteOwnStyle();
    return;
  }
  DropOwnParams();
}

void TGIS_Shape::AttachParams(std::unique_ptr<TGIS_ParamsSectionVector> section) {
  DropOwnParams();
  ownParams_ = TGIS_ParamsSectionHold(section.release());
  NoteOwnStyle();
}

void TGIS_Shape::NoteOwnStyle() {
  if (ownParams_ != nullptr && layer_ != nullptr) layer_->ownStyles_ = true;
}
