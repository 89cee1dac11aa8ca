/*
 * Saves and restores chosen published properties of a form's components as text, through three
 * callbacks that read a key, write a key and clear a section. A list of "Component.Property" lines
 * is first bound to components by SyncStoredProps in bind mode. StoreProperties and LoadProperties
 * then rename those lines after their components and build one TPropInfoLists of storable
 * descriptors per component. They pass each listed property to StoreProperty or LoadProperty with
 * AObject, Prefix and OwnerComponent set. Plain values go through valueText and setFromText;
 * string lists, collections and other objects are written into sub-sections or prefixed keys by
 * nested storages that share the same callbacks.
 */
#include "formstate/PropStorage.h"

#include "formstate/FsGuards.h"
#include "formstate/StrUtils.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <algorithm>

// Copies another TPersistentStrings' lines; any other source goes to the base Assign.
void TPersistentStrings::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TPersistentStrings*>(source)) {
    lines_.Assign(other->lines_);
    return;
  }
  TPersistent::Assign(source);
}

// ---- the stored-property list -----------------------------------------------------

bool SplitStoredPropName(const std::string& line, std::string& component, std::string& property) {
  // Only the first dot splits, so "Grid.Font.Size" gives component "Grid" and property
  // "Font.Size", the form that flattenedParts looks for.
  const size_t dot = line.find('.');
  if (dot == std::string::npos) return false;
  component = Trim(line.substr(0, dot));
  property = Trim(line.substr(dot + 1));
  // A line like ".Caption" or "Edit1. " splits at the dot but still returns false.
  return !component.empty() && !property.empty();
}

// Keeps the trimmed property part: " Button1 . Caption" renamed to OkBtn gives "OkBtn.Caption".
std::string RenameStoredProp(const std::string& line, const std::string& newComponent) {
  std::string component, property;
  if (!SplitStoredPropName(line, component, property)) return {};
  return newComponent + "." + property;
}

void SyncStoredProps(TComponent* owner, TStrings& list, bool bind) {
  if (owner == nullptr) return;
  // Walks from the end so that Delete does not shift lines still to be visited.
  for (int i = list.Count() - 1; i >= 0; --i) {
    std::string component, property;
    const bool splits = SplitStoredPropName(list.Get(i), component, property);
    if (bind && splits) {
      // A line naming no component of the owner falls through to Delete below.
      if (TComponent* c = owner->FindComponent(component)) {
        list.PutObject(i, c);
        continue;
      }
    } else if (!bind && splits && list.GetObject(i) != nullptr) {
      // The object set by bind mode is taken to be a TComponent.
      auto* c = static_cast<TComponent*>(list.GetObject(i));
      list.Put(i, RenameStoredProp(list.Get(i), c->Name()));
      // The object is put back after Put so the renamed line stays bound to c.
      list.PutObject(i, c);
      continue;
    }
    // Reached by unsplittable lines, by names the owner lacks in bind mode and by unbound lines in
    // rename mode.
    list.Delete(i);
  }
}

TComponent* FindFormByName(const std::string& name) {
  for (int i = 0; i < Screen()->FormCount(); ++i)
    if (AnsiSameText(Screen()->Forms(i)->Name(), name)) return Screen()->Forms(i);
  return nullptr;
}

const TPropInfo* FindPropInfo(const std::vector<const TPropInfo*>& list, const std::string& name) {
  for (const TPropInfo* info : list)
    if (AnsiSameText(info->Name, name)) return info;
  return nullptr;
}

// Event (tkMethod) properties are left out, the same set TPropInfoList keeps when given no kinds.
std::vector<const TPropInfo*> StorablePropList(const TPersistent* object) {
  std::vector<const TPropInfo*> list;
  if (object == nullptr) return list;
  for (const TPropInfo* info : GetPropList(*object))
    if (info->Kind != TTypeKind::tkMethod) list.push_back(info);
  return list;
}

TPropInfoList::TPropInfoList(const TPersistent* object, std::vector<TTypeKind> kinds) {
  if (object == nullptr) return;
  for (const TPropInfo* info : GetPropList(*object)) {
    // With kinds empty it keeps what StorablePropList keeps; otherwise only the listed kinds, so
    // {tkString} drops integers and events alike.
    const bool wanted = kinds.empty()
                            ? info->Kind != TTypeKind::tkMethod
                            : std::find(kinds.begin(), kinds.end(), info->Kind) != kinds.end();
    if (wanted) items_.push_back(info);
  }
}

const TPropInfo* TPropInfoList::Items(int index) const {
  // Count itself is out of range: with three items, Items(3) throws.
  if (index < 0 || index >= Count())
    throw EListError(Format("List index out of bounds (%d)", {index}));
  return items_[std::size_t(index)];
}

TPropInfoLists::TPropInfoLists() {
  // Sorting lets Find search by name, which ListOf and BuildPropInfoLists rely on; dupIgnore makes
  // a second add of a name do nothing, and the deleter frees each line's TPropInfoList with the
  // list.
  SetSorted(true);
  SetDuplicates(TDuplicates::dupIgnore);
  SetOwnsObjects(true, &TStringList::DeleteAs<TPropInfoList>);
}

const TPropInfoList* TPropInfoLists::ListOf(const std::string& componentName) const {
  int index = 0;
  if (!Find(componentName, index)) return nullptr;
  return static_cast<const TPropInfoList*>(GetObject(index));
}

std::unique_ptr<TPropInfoLists> BuildPropInfoLists(TComponent* owner, TStrings& list) {
  // Any Exception, also one from the rename step, gives null; lines already renamed or deleted
  // stay that way.
  try {
    // Rename mode runs first, so unbound lines are deleted and the rest carry current component
    // names before those names are used as lookup keys.
    SyncStoredProps(owner, list, false);
    auto lists = std::make_unique<TPropInfoLists>();
    for (int i = 0; i < list.Count(); ++i) {
      auto* component = static_cast<TComponent*>(list.GetObject(i));
      if (component == nullptr) continue;
      int at = 0;
      // Several properties of one component share one descriptor list.
      if (lists->Find(component->Name(), at)) continue;
      auto props = std::make_unique<TPropInfoList>(component);
      lists->AddObject(component->Name(), props.get());
      // Released only after AddObject succeeded; if AddObject throws, props still frees the
      // descriptors.
      props.release(); // the list owns it now
    }
    return lists;
  } catch (const Exception&) {
    return nullptr; // the partial lists are freed with their owner
  }
}

void FreePropInfoLists(std::unique_ptr<TPropInfoLists>& lists) {
  lists.reset();
}

// ---- values as text ------------------------------------------------------------------

namespace {

// Text kinds are written and read even when their value is empty.
bool isTextKind(TTypeKind kind) {
  return kind == TTypeKind::tkString || kind == TTypeKind::tkChar || kind == TTypeKind::tkWChar;
}

// General format with the type's digits and '.' as the decimal separator.
std::string floatText(const TPropInfo& info, long double value) {
  // A copy of the settings, so the global separator is untouched; 1.5 is written "1.5" even under
  // a comma locale.
  TFormatSettings dot = FormatSettings();
  dot.DecimalSeparator = '.';
  return FloatToStrF(static_cast<Extended>(value), ffGeneral, info.FloatDigits(), 0, dot);
}

std::string setText(const TPropInfo& info, std::int64_t bits) {
  std::string text = "[";
  bool first = true;
  // Only the first 32 names map to bits; bit i set gives Names[i], so bits 5 with names A, B, C
  // gives "[A,C]".
  for (size_t i = 0; i < info.Names.size() && i < 32; ++i) {
    if (!(std::uint64_t(bits) & (std::uint64_t(1) << i))) continue;
    if (!first) text += ",";
    text += info.Names[i];
    first = false;
  }
  return text + "]";
}

std::int64_t setFromText(const TPropInfo& info, const std::string& text) {
  const TCharSet delimiters{' ', ',', '[', ']'};
  std::int64_t bits = 0;
  // Words are split at blanks, commas and brackets and counted from 1, so "[A, C]" gives A and C,
  // bits 5; unknown words are ignored and "[]" gives 0.
  for (int n = 1, count = StrWordCount(text, delimiters); n <= count; ++n) {
    const std::string word = StrWordAt(n, text, delimiters);
    for (size_t i = 0; i < info.Names.size() && i < 32; ++i)
      if (AnsiSameText(info.Names[i], word)) bits |= std::int64_t(1) << i;
  }
  return bits;
}

// Strings, integers and floats become text; any other content gives an empty string, which
// StoreProperty does not write.
std::string variantText(const TPropValue& v) {
  if (v.IsString()) return v.AsString();
  if (v.IsInteger()) return IntToStr(v.AsInt64());
  if (v.IsFloat()) return FloatToStr(static_cast<Extended>(v.AsFloat()));
  return {};
}

// Blanks and control characters at both ends go.
std::string trimmed(const std::string& text) {
  return Trim(text);
}

// Dots are removed, so a flattened part's key "Edit1_Font.Size" becomes "Edit1_FontSize".
std::string flatKey(const std::string& name) {
  return StrRemoveChar(name, '.');
}

} // namespace

// Reads the property of AObject and renders it by kind; kinds not listed, classes and events among
// them, give an empty string.
std::string TPropsStorage::valueText(const TPropInfo& info) {
  const TPropValue v = info.Get(*AObject);
  switch (info.Kind) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64:
    return IntToStr(v.AsInt64());
  case TTypeKind::tkChar:
  case TTypeKind::tkWChar:
    // Only the first character is kept; an integer value is taken as a character code.
    return v.IsString() ? v.AsString().substr(0, 1) : std::string(1, char(v.AsInt64()));
  case TTypeKind::tkEnumeration: {
    const std::int64_t ordinal = v.AsInt64();
    // An ordinal outside the name table is written as its number, which setFromText cannot match
    // to a name when loading.
    return ordinal >= 0 && size_t(ordinal) < info.Names.size() ? info.Names[size_t(ordinal)]
                                                               : IntToStr(ordinal);
  }
  case TTypeKind::tkFloat:
    return floatText(info, v.AsFloat());
  case TTypeKind::tkString:
    return v.AsString();
  case TTypeKind::tkSet:
    return setText(info, v.AsInt64());
  case TTypeKind::tkVariant:
    return variantText(v);
  default:
    return {};
  }
}

void TPropsStorage::setFromText(const TPropInfo& info, const std::string& text) {
  // Properties without a setter are left alone.
  if (!info.Set) return;
  switch (info.Kind) {
  case TTypeKind::tkInteger:
    // Text that is not a number sets 0 rather than keeping the value.
    info.Set(*AObject, TPropValue(StrToIntDef(text, 0)));
    break;
  case TTypeKind::tkInt64:
    info.Set(*AObject, TPropValue((long long)StrToInt64Def(text, 0)));
    break;
  case TTypeKind::tkChar:
  case TTypeKind::tkWChar:
    // Empty text keeps the value; otherwise the first byte's code, 0 to 255, is set.
    if (!text.empty()) info.Set(*AObject, TPropValue(int(static_cast<unsigned char>(text[0]))));
    break;
  case TTypeKind::tkEnumeration:
    // Names match ignoring case; no match, a numeric ordinal included, leaves the value. The inner
    // break ends only the name loop.
    for (size_t i = 0; i < info.Names.size(); ++i)
      if (AnsiSameText(info.Names[i], text)) {
        info.Set(*AObject, TPropValue((long long)i));
        break;
      }
    break;
  case TTypeKind::tkFloat: {
    Extended value = 0;
    // Stored text uses '.', so it is changed to the locale's separator before parsing; text that
    // does not parse leaves the value.
    const std::string local =
        StrReplaceAll(text, ".", std::string(1, FormatSettings().DecimalSeparator));
    if (TryStrToFloat(local, value))
      info.Set(*AObject, TPropValue(static_cast<long double>(value)));
    break;
  }
  case TTypeKind::tkString:
    info.Set(*AObject, TPropValue(text));
    break;
  case TTypeKind::tkSet:
    info.Set(*AObject, TPropValue((long long)::setFromText(info, text)));
    break;
  case TTypeKind::tkVariant:
    info.Set(*AObject, TPropValue(text));
    break;
  default:
    break;
  }
}

// ---- storing and loading ------------------------------------------------------------

std::string TPropsStorage::ReadValue(const std::string& section, const std::string& key,
                                     const std::string& def) {
  // Without a read callback every key reads as empty, not as the default.
  return OnReadString ? OnReadString(section, key, def) : std::string();
}

void TPropsStorage::WriteValue(const std::string& section, const std::string& key,
                               const std::string& value) {
  // Without the matching callback, writing here and clearing in ClearSection do nothing.
  if (OnWriteString) OnWriteString(section, key, value);
}

void TPropsStorage::ClearSection(const std::string& section) {
  if (OnEraseSection) OnEraseSection(section);
}

// While a listed property is handled Prefix ends in '_', giving keys such as "Edit1_Text".
std::string TPropsStorage::KeyFor(const std::string& propName) {
  return Prefix + propName;
}

std::unique_ptr<TPropsStorage> TPropsStorage::CreateNested() {
  return std::make_unique<TPropsStorage>();
}

std::unique_ptr<TPropsStorage> TPropsStorage::nestedFor(TPersistent* object,
                                                        const std::string& prefix,
                                                        const std::string& section) {
  // The nested storage gets the object, prefix, section and the three callbacks; OwnerComponent is
  // not copied, so it stays as CreateNested made it.
  std::unique_ptr<TPropsStorage> nested = CreateNested();
  nested->AObject = object;
  nested->Prefix = prefix;
  nested->Section = section;
  nested->OnReadString = OnReadString;
  nested->OnWriteString = OnWriteString;
  nested->OnEraseSection = OnEraseSection;
  return nested;
}

void TPropsStorage::storeAllOf(TPersistent* object, const std::string& prefix,
                               const std::string& section) {
  if (object == nullptr) return;
  std::unique_ptr<TPropsStorage> nested = nestedFor(object, prefix, section);
  // Every storable property of the object, so an object property inside it recurses through
  // storeObject with a longer prefix.
  for (const TPropInfo* info : StorablePropList(object))
    nested->StoreProperty(info);
}

void TPropsStorage::loadAllOf(TPersistent* object, const std::string& prefix,
                              const std::string& section) {
  if (object == nullptr) return;
  std::unique_ptr<TPropsStorage> nested = nestedFor(object, prefix, section);
  for (const TPropInfo* info : StorablePropList(object))
    nested->LoadProperty(info);
}

void TPropsStorage::StoreProperty(const TPropInfo* info) {
  if (info == nullptr || AObject == nullptr) return;
  std::string text;
  // For object properties storeObject writes non-component values under their own keys; component
  // references are written below as a name.
  if (info->Kind == TTypeKind::tkClass)
    storeObject(*info);
  else
    text = valueText(*info);
  if (info->Kind == TTypeKind::tkClass) {
    TPersistent* value = info->Get(*AObject).AsObject();
    auto* component = dynamic_cast<TComponent*>(value);
    // A null reference or a non-component object writes no key of its own here.
    if (component == nullptr) return;
    text = component->Name();
    // A component owned elsewhere is qualified with its owner: Button1 owned by an unnamed form of
    // class TMainForm gives "MainForm.Button1"; one owned by OwnerComponent is written bare.
    if (component->Owner() != nullptr && component->Owner() != OwnerComponent) {
      std::string ownerName = component->Owner()->Name();
      if (ownerName.empty()) {
        ownerName = component->Owner()->ClassName();
        if (!ownerName.empty() && (ownerName[0] == 'T' || ownerName[0] == 't'))
          ownerName.erase(0, 1);
      }
      text = ownerName + "." + text;
    }
  }
  // Empty text is not written for non-text kinds, so a kind valueText cannot render leaves the
  // stored key alone; an empty string or character is written.
  if (text.empty() && !isTextKind(info->Kind)) return;
  WriteValue(Section, flatKey(KeyFor(info->Name)), trimmed(text));
}

void TPropsStorage::storeObject(const TPropInfo& info) {
  TPersistent* value = info.Get(*AObject).AsObject();
  // Component references return here; StoreProperty writes their name.
  if (dynamic_cast<TComponent*>(value) != nullptr) return; // a reference: written by the caller
  if (auto* strings = dynamic_cast<TPersistentStrings*>(value)) {
    const std::string sub = Format("%s.%s", {Section, KeyFor(info.Name)});
    // The sub-section is cleared first so items of a longer earlier list do not remain; an empty
    // list leaves it cleared, with no Count key.
    ClearSection(sub);
    const TStringList& lines = strings->Lines();
    if (lines.Count() > 0) {
      WriteValue(sub, "Count", IntToStr(lines.Count()));
      for (int i = 0; i < lines.Count(); ++i)
        WriteValue(sub, Format("Item%d", {i}), lines.Get(i));
    }
  } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
    // Collections use Prefix plus name without KeyFor: with Prefix "Grid_" and Columns, the count
    // goes to key "Grid_Columns.Count" in Section, and item i's properties go to keys "Item<i>_Q"
    // in section "<Section>.Grid_Columns".
    const std::string sub = Format("%s.%s", {Section, Prefix + info.Name});
    ClearSection(sub);
    WriteValue(Section, Format("%s.%s", {Prefix + info.Name, "Count"}),
               IntToStr(collection->Count()));
    for (int i = 0; i < collection->Count(); ++i)
      storeAllOf(collection->Items(i), Format("Item%d", {i}) + "_", sub);
  }
  // Runs for every non-component object, lists and collections included, adding its own published
  // properties under keys Prefix+name+property.
  storeAllOf(value, Prefix + info.Name, Section);
}

void TPropsStorage::LoadProperty(const TPropInfo* info) {
  if (info == nullptr || AObject == nullptr) return;
  try {
    // The current value serves as default, so a missing key reads it back unchanged.
    const std::string current = info->Kind == TTypeKind::tkClass ? std::string() : valueText(*info);
    std::string text;
    // A non-text kind whose current text is empty is not read, and setFromText gets empty text; an
    // integer always has text, so it is always read.
    if (!current.empty() || isTextKind(info->Kind) || info->Kind == TTypeKind::tkClass)
      text = trimmed(ReadValue(Section, flatKey(KeyFor(info->Name)), current));
    if (info->Kind == TTypeKind::tkClass)
      loadObject(*info, text);
    else
      setFromText(*info, text);
  } catch (...) {
    // A value that does not convert, or a setter that refuses it, leaves the
    // property as it was; the next property is loaded.
  }
}

void TPropsStorage::loadObject(const TPropInfo& info, const std::string& text) {
  TPersistent* value = info.Get(*AObject).AsObject();
  if (dynamic_cast<TComponent*>(value) != nullptr) {
    if (text.empty() || !info.Set) return;
    // The text "(null)", in any case, clears the reference.
    if (AnsiSameText(text, "(null)")) {
      info.Set(*AObject, TPropValue(static_cast<TPersistent*>(nullptr)));
      return;
    }
    TComponent* owner = OwnerComponent;
    std::string name = text;
    // A dotted name picks a form by name among the screen's forms; a plain name is looked up in
    // OwnerComponent, which a nested storage has only if CreateNested set it.
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
      owner = FindFormByName(Trim(text.substr(0, dot)));
      name = Trim(text.substr(dot + 1));
    }
    // A form or owner that is not found leaves the reference unchanged.
    if (owner != nullptr)
      info.Set(*AObject, TPropValue(static_cast<TPersistent*>(owner->FindComponent(name))));
    return;
  }
  if (auto* strings = dynamic_cast<TPersistentStrings*>(value)) {
    const std::string sub = Format("%s.%s", {Section, KeyFor(info.Name)});
    const int count = StrToIntDef(Trim(ReadValue(sub, "Count", "0")), 0);
    // A missing, non-numeric or zero Count, or one above kMaxStoredCount, keeps the current lines;
    // otherwise they are replaced as a whole.
    if (count > 0 && count <= kMaxStoredCount) {
      TStringList lines;
      for (int i = 0; i < count; ++i)
        lines.Add(ReadValue(sub, Format("Item%d", {i}), ""));
      strings->Lines().Assign(lines);
    }
  } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
    const std::string sub = Format("%s.%s", {Section, Prefix + info.Name});
    const int current = collection->Count();
    // The current count is the default both for a missing key and for text that is not a number.
    int count = StrToIntDef(
        Trim(ReadValue(Section, Format("%s.%s", {Prefix + info.Name, "Count"}), IntToStr(current))),
        current);
    if (count < 0 || count > kMaxStoredCount) count = current;
    collection->BeginUpdate();
    // EndUpdate runs even when loading an item throws.
    auto endUpdate = ScopeExit([collection] { collection->EndUpdate(); });
    // Items are rebuilt only when the stored count differs; with equal counts the existing items
    // are reloaded in place, otherwise fresh items from Add take the stored values.
    if (count != current) {
      collection->Clear();
      for (int i = 0; i < count; ++i)
        collection->Add();
    }
    for (int i = 0; i < collection->Count(); ++i)
      loadAllOf(collection->Items(i), Format("Item%d", {i}) + "_", sub);
  }
  loadAllOf(value, Prefix + info.Name, Section);
}

// A sub-object published as flattened names ("Font.Name", "Font.Size"): its
// parts are stored as C_FontName, C_FontSize.
std::vector<const TPropInfo*> TPropsStorage::flattenedParts(const std::string& name) const {
  std::vector<const TPropInfo*> parts;
  // A part needs a character after the dot: for "Font", "Font.Size" matches, but "Font" and
  // "FontColor" do not.
  for (const TPropInfo* info : StorablePropList(AObject))
    if (info->Name.size() > name.size() + 1 && info->Name[name.size()] == '.' &&
        AnsiSameText(info->Name.substr(0, name.size()), name))
      parts.push_back(info);
  return parts;
}

void TPropsStorage::forEachStored(TComponent* owner, TStrings& list,
                                  const std::function<void(const TPropInfo*)>& action) {
  // Building also renames or deletes lines of the list; if it fails, nothing is stored or loaded.
  std::unique_ptr<TPropInfoLists> lists = BuildPropInfoLists(owner, list);
  if (!lists) return;
  OwnerComponent = owner;
  // OwnerComponent is cleared on every exit, while AObject and Prefix keep the last line's values.
  auto clearOwner = ScopeExit([this] { OwnerComponent = nullptr; });
  for (int i = 0; i < list.Count(); ++i) {
    std::string component, property;
    if (!SplitStoredPropName(list.Get(i), component, property)) continue;
    // Line objects must be components, as bound by SyncStoredProps in bind mode.
    auto* target = static_cast<TComponent*>(list.GetObject(i));
    if (target == nullptr) continue;
    AObject = target;
    Prefix = target->Name();
    const TPropInfoList* props = lists->ListOf(target->Name());
    if (props == nullptr) continue;
    Prefix += "_";
    // A property found by name is handled alone; otherwise each flattened part is, so "Font"
    // covers "Font.Name" and "Font.Size".
    if (const TPropInfo* info = props->Find(property))
      action(info);
    else
      for (const TPropInfo* part : flattenedParts(property))
        action(part);
  }
}

void TPropsStorage::StoreProperties(TComponent* owner, TStrings& list) {
  forEachStored(owner, list, [this](const TPropInfo* info) { StoreProperty(info); });
}

void TPropsStorage::LoadProperties(TComponent* owner, TStrings& list) {
  forEachStored(owner, list, [this](const TPropInfo* info) { LoadProperty(info); });
}
