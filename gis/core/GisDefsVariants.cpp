#include "gis/core/GisDefsVariants.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gis/core/GisDefsCodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

[[noreturn]] void VariantIndexError(int index) {
  throw EListError(Format("List index out of bounds (%d)", {index}));
}

bool IsWideText(TVarType type) {
  return type == varOleStr || type == varStrArg;
}

} // namespace

// ---- the boxes of TGIS_VariantList ------------------------------------------------------------
//
// Byte 0 of a box is its kind. A value kept in the box: its VarType in bytes
// 2-3 and an Int64 (Booleans and integers) or the bits of a Double (Single,
// Double, Date) in bytes 8-15. A short text: its length in byte 1, its
// bytes from byte 2. A long text: its length in bytes 4-7 and the pointer to
// its bytes (malloc) in bytes 8-15. A boxed variant: the pointer to a heap
// copy in bytes 8-15.

namespace {

enum : std::uint8_t { kEmpty, kNull, kScalar, kShortText, kLongText, kBoxed };
constexpr std::size_t kShortTextMax = 14;

std::uint8_t BoxKind(const T_Variant& box) {
  return box.Bytes[0];
}

template <class T> T BoxRead(const T_Variant& box, std::size_t at) {
  T v;
  std::memcpy(&v, box.Bytes + at, sizeof(T));
  return v;
}

template <class T> void BoxWrite(T_Variant& box, std::size_t at, T v) {
  std::memcpy(box.Bytes + at, &v, sizeof(T));
}

/// Whether an integer of kind `type` holding `v` is rebuilt exactly from
/// the C++ type of that kind.
bool FitsIntegerKind(TVarType type, std::int64_t v) {
  switch (type) {
  case varShortInt: return v >= INT8_MIN && v <= INT8_MAX;
  case varSmallint: return v >= INT16_MIN && v <= INT16_MAX;
  case varInteger: return v >= INT32_MIN && v <= INT32_MAX;
  case varInt64: return true;
  case varByte: return v >= 0 && v <= UINT8_MAX;
  case varWord: return v >= 0 && v <= UINT16_MAX;
  case varLongWord: return v >= 0 && v <= UINT32_MAX;
  default: return false;
  }
}

/// The box of a text value (varString): false for a text too long for a
/// box of its own (it is boxed as a variant then).
bool MakeTextBox(std::string_view text, T_Variant& box) {
  if (text.size() <= kShortTextMax) {
    box.Bytes[0] = kShortText;
    box.Bytes[1] = static_cast<std::uint8_t>(text.size());
    if (!text.empty()) std::memcpy(box.Bytes + 2, text.data(), text.size());
    return true;
  }
  if (text.size() > UINT32_MAX) return false;
  void* bytes = std::malloc(text.size());
  if (bytes == nullptr) throw std::bad_alloc();
  std::memcpy(bytes, text.data(), text.size());
  box.Bytes[0] = kLongText;
  BoxWrite<std::uint32_t>(box, 4, static_cast<std::uint32_t>(text.size()));
  BoxWrite<void*>(box, 8, bytes);
  return true;
}

/// The box of a value (may allocate; the box is whole when it returns).
T_Variant MakeBox(const Variant& value) {
  T_Variant box;
  const TVarType type = value.VarType();
  switch (type) {
  case varEmpty:
    box.Bytes[0] = kEmpty;
    return box;
  case varNull:
    box.Bytes[0] = kNull;
    return box;
  case varBoolean:
    box.Bytes[0] = kScalar;
    BoxWrite<TVarType>(box, 2, type);
    BoxWrite<std::int64_t>(box, 8, value.AsBoolean() ? 1 : 0);
    return box;
  case varShortInt:
  case varSmallint:
  case varInteger:
  case varInt64:
  case varByte:
  case varWord:
  case varLongWord: {
    const std::int64_t v = value.AsInt64();
    if (!FitsIntegerKind(type, v)) break;
    box.Bytes[0] = kScalar;
    BoxWrite<TVarType>(box, 2, type);
    BoxWrite<std::int64_t>(box, 8, v);
    return box;
  }
  case varSingle:
  case varDouble:
  case varDate:
    box.Bytes[0] = kScalar;
    BoxWrite<TVarType>(box, 2, type);
    BoxWrite<double>(box, 8, value.AsDouble());
    return box;
  case varString:
    if (MakeTextBox(value.AsString(), box)) return box;
    break;
  default:
    break;
  }
  box = T_Variant{};
  box.Bytes[0] = kBoxed;
  BoxWrite<Variant*>(box, 8, new Variant(value));
  return box;
}

Variant OpenBox(const T_Variant& box) {
  switch (BoxKind(box)) {
  case kNull:
    return Variant::MakeNull();
  case kScalar: {
    const TVarType type = BoxRead<TVarType>(box, 2);
    const std::int64_t i = BoxRead<std::int64_t>(box, 8);
    switch (type) {
    case varBoolean: return Variant(i != 0);
    case varShortInt: return Variant(static_cast<std::int8_t>(i));
    case varSmallint: return Variant(static_cast<std::int16_t>(i));
    case varInteger: return Variant(static_cast<std::int32_t>(i));
    case varInt64: return Variant(i);
    case varByte: return Variant(static_cast<std::uint8_t>(i));
    case varWord: return Variant(static_cast<std::uint16_t>(i));
    case varLongWord: return Variant(static_cast<std::uint32_t>(i));
    case varSingle: return Variant(static_cast<float>(BoxRead<double>(box, 8)));
    case varDouble: return Variant(BoxRead<double>(box, 8));
    case varDate: return Variant::FromDate(BoxRead<double>(box, 8));
    default: return Variant();
    }
  }
  case kShortText:
    return Variant(std::string(reinterpret_cast<const char*>(box.Bytes + 2), box.Bytes[1]));
  case kLongText:
    return Variant(std::string(BoxRead<const char*>(box, 8), BoxRead<std::uint32_t>(box, 4)));
  case kBoxed:
    return *BoxRead<const Variant*>(box, 8);
  default:
    return Variant();
  }
}

/// Frees what a box holds on the heap; the box is left empty.
void EmptyBox(T_Variant& box) {
  if (BoxKind(box) == kLongText) std::free(BoxRead<void*>(box, 8));
  if (BoxKind(box) == kBoxed) delete BoxRead<Variant*>(box, 8);
  box = T_Variant{};
}

/// A box of its own with the value of another.
T_Variant CopyBox(const T_Variant& box) {
  return BoxKind(box) == kLongText || BoxKind(box) == kBoxed ? MakeBox(OpenBox(box)) : box;
}

} // namespace

TGIS_VariantList::TGIS_VariantList(const TGIS_VariantList& other) {
  *this = other;
}

TGIS_VariantList& TGIS_VariantList::operator=(const TGIS_VariantList& other) {
  if (this == &other) return *this;
  Clear();
  Reserve(other.count_);
  for (int i = 0; i < other.count_; ++i)
    items_[count_++] = CopyBox(other.items_[i]);
  return *this;
}

TGIS_VariantList::~TGIS_VariantList() {
  Clear();
}

void TGIS_VariantList::Clear() {
  for (int i = 0; i < count_; ++i)
    EmptyBox(items_[i]);
  count_ = 0;
  std::free(items_);
  items_ = nullptr;
  capacity_ = 0;
}

void TGIS_VariantList::Reserve(int count) {
  if (count <= capacity_) return;
  // The boxes are plain bytes: moving them moves what they own.
  void* grown = std::realloc(static_cast<void*>(items_), sizeof(T_Variant) * std::size_t(count));
  if (grown == nullptr) throw std::bad_alloc();
  items_ = static_cast<T_Variant*>(grown);
  capacity_ = count;
}

Variant TGIS_VariantList::Get(int index) const {
  if (index < 0 || index >= Count()) VariantIndexError(index);
  return OpenBox(items_[index]);
}

void TGIS_VariantList::Put(int index, const Variant& value) {
  if (index < 0 || index >= Count()) VariantIndexError(index);
  T_Variant box = MakeBox(value);
  EmptyBox(items_[index]);
  items_[index] = box;
}

void TGIS_VariantList::PutText(int index, std::string_view text) {
  if (index < 0 || index >= Count()) VariantIndexError(index);
  T_Variant box;
  if (!MakeTextBox(text, box)) {
    Put(index, Variant(text));
    return;
  }
  EmptyBox(items_[index]);
  items_[index] = box;
}

void TGIS_VariantList::Add(const Variant& value) {
  T_Variant box = MakeBox(value);
  if (count_ == capacity_) {
    try {
      Reserve(capacity_ < 4 ? capacity_ + 1 : capacity_ + capacity_ / 2);
    } catch (...) {
      EmptyBox(box);
      throw;
    }
  }
  items_[count_++] = box;
}

void GisVariantToCodePage(const Variant& value, int fromCodePage, int toCodePage, Variant& out) {
  const TVarType type = value.VarType();
  if (IsWideText(type)) {
    out = Variant(GisWideToString(value.AsOleStr(), toCodePage));
  } else if (type == varString && fromCodePage != toCodePage) {
    out = Variant(GisConvertCodePage(value.AsString(), fromCodePage, toCodePage));
  } else {
    out = value;
  }
}

void GisVariantToWide(const Variant& value, int codePage, Variant& out) {
  if (value.VarType() != varString) return;
  out = Variant(GisStringToWide(value.AsString(), codePage));
}

void GisAdoFieldToVariant(const TGIS_AdoField& field, int layerCodePage, int outputCodePage,
                          Variant& out) {
  using namespace GisAdo;
  const Variant value = field.Value();
  if (value.IsNull()) {
    out = Null();
    return;
  }
  switch (field.DataType()) {
  case adBSTR:
  case adWChar:
  case adVarWChar:
  case adLongVarWChar:
    // UTF-8 text wanted as UTF-8 is itself: no round trip through UTF-16.
    if (outputCodePage == 65001 && value.VarType() == varString) {
      std::string text = value.AsString();
      if (IsValidUtf8(text)) {
        out = Variant(std::move(text));
        return;
      }
    }
    out = Variant(GisWideToString(value.AsOleStr(), outputCodePage));
    return;
  case adChar:
  case adVarChar:
  case adLongVarChar: {
    std::string text = value.AsString();
    if (layerCodePage != outputCodePage)
      text = GisConvertCodePage(text, layerCodePage, outputCodePage);
    out = Variant(TrimRight(text));
    return;
  }
  case adDecimal:
  case adNumeric:
  case adVarNumeric:
    if (field.NumericScale() != 0) {
      out = Variant(value.AsDouble());
      return;
    }
    try {
      out = Variant(value.AsInteger());
    } catch (const EVariantError&) {
      out = Variant(value.AsDouble());
    }
    return;
  default:
    out = value;
    return;
  }
}

void GisDefaultFieldValue(std::uint8_t fieldType, Variant& value) {
  switch (fieldType & 0x7F) {
  case gisFieldTypeString:
    value = Variant(std::string());
    break;
  case gisFieldTypeNumber:
  case gisFieldTypeFloat:
    value = Variant(0.0);
    break;
  case gisFieldTypeBoolean:
    value = Variant(false);
    break;
  case gisFieldTypeDate:
    value = Variant::FromDate(EncodeDate(1900, 1, 1));
    break;
  default:
    break;
  }
}
