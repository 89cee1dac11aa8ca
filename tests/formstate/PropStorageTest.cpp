// Published-property storage: every kind stored and loaded through
// callbacks over an in-memory section map, lenient reading, failures, the
// count cap and list maintenance.
#include <gtest/gtest.h>
#include <map>

#include "formstate/PropStorage.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/formstate/FormStateTestSupport.h"

namespace {

// Stored and loaded by the names given at registration, not by number.
enum class TColorKind { ckRed, ckGreen, ckBlue };

// Collection item whose two properties are stored per item as ItemN_Caption and ItemN_Size.
class TKindItem : public TCollectionItem {
  SK_CLASS(TKindItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v) { caption_ = v; }
  int Size() const { return size_; }
  void SetSize(int v) { size_ = v; }

private:
  std::string caption_;
  int size_ = 0;
};

class TKinds : public TGraphicControl {
  SK_CLASS(TKinds, TGraphicControl)
public:
  // The collection's factory creates a TKindItem for each Add, including the items the loader
  // adds.
  explicit TKinds(TComponent* owner)
      : TGraphicControl(owner), items_([](TCollection* c) { return new TKindItem(c); }) {}
  int I = 0;
  std::int64_t I64 = 0;
  char Ch = 'a';
  TColorKind Kind = TColorKind::ckRed;
  long double S = 0, D = 0, E = 0, C = 0;
  std::string Str;
  std::uint64_t Bits = 0;
  TPropValue Var;
  TPersistentStrings Lines;
  TComponent* Ref = nullptr;
  bool FailOnSet = false, FailOnGet = false;
  // The const accessor hands out a mutable collection so the storage can refill it on load.
  TCollection* Items() const { return const_cast<TCollection*>(&items_); }

private:
  TCollection items_;
};

void registerKinds() {
  RegisterProperties<TKindItem>()
      .String("Caption", &TKindItem::Caption, &TKindItem::SetCaption)
      .Integer("Size", &TKindItem::Size, &TKindItem::SetSize);
  auto r = RegisterProperties<TKinds>();
  // Only I's getter and setter honour FailOnGet and FailOnSet; every other property still loads
  // when they are set.
  r.Integer(
       "I",
       [](const TKinds& k) {
         if (k.FailOnGet) throw EConvertError("no value");
         return k.I;
       },
       [](TKinds& k, int v) {
         if (k.FailOnSet) throw EConvertError("refused");
         k.I = v;
       })
      .Int64(
          "I64", [](const TKinds& k) { return k.I64; },
          [](TKinds& k, std::int64_t v) { k.I64 = v; })
      .Enum<TColorKind>(
          "Kind", "TColorKind", [](const TKinds& k) { return k.Kind; },
          [](TKinds& k, TColorKind v) { k.Kind = v; }, {"ckRed", "ckGreen", "ckBlue"})
      .Float(
          "S", [](const TKinds& k) { return k.S; }, [](TKinds& k, long double v) { k.S = v; },
          TFloatType::ftSingle)
      .Float(
          "D", [](const TKinds& k) { return k.D; }, [](TKinds& k, long double v) { k.D = v; },
          TFloatType::ftDouble)
      .Float(
          "E", [](const TKinds& k) { return k.E; }, [](TKinds& k, long double v) { k.E = v; },
          TFloatType::ftExtended)
      .Float(
          "C", [](const TKinds& k) { return k.C; }, [](TKinds& k, long double v) { k.C = v; },
          TFloatType::ftCurr)
      .String(
          "Str", [](const TKinds& k) { return k.Str; },
          [](TKinds& k, const std::string& v) { k.Str = v; })
      .Object("Lines", "TPersistentStrings",
              [](const TKinds& k) { return const_cast<TPersistentStrings*>(&k.Lines); })
      .Object("Items", "TCollection", &TKinds::Items)
      .Reference<TComponent>(
          "Ref", [](const TKinds& k) { return k.Ref; },
          [](TKinds& k, TComponent* c) { k.Ref = c; });
  // Bits, Ch and Var are built as raw property records on the class info instead of through the
  // typed builder.
  TClassInfo& info = RegisterClassInfo("TKinds", "TGraphicControl");
  TPropInfo set;
  set.Name = "Bits";
  set.Kind = TTypeKind::tkSet;
  // Names are in bit order: bit 0 is fpState, bit 1 fpPosition, bit 2 fpActiveControl. So 0b101 is
  // stored as [fpState,fpActiveControl].
  set.Names = {"fpState", "fpPosition", "fpActiveControl"};
  set.Get = [](const TPersistent& o) {
    return TPropValue((long long)static_cast<const TKinds&>(o).Bits);
  };
  set.Set = [](TPersistent& o, const TPropValue& v) {
    static_cast<TKinds&>(o).Bits = std::uint64_t(v.AsInt64());
  };
  TPropInfo ch;
  ch.Name = "Ch";
  ch.Kind = TTypeKind::tkChar;
  // The character travels through TPropValue as its integer code and is narrowed back on set.
  ch.Get = [](const TPersistent& o) { return TPropValue(int(static_cast<const TKinds&>(o).Ch)); };
  ch.Set = [](TPersistent& o, const TPropValue& v) {
    static_cast<TKinds&>(o).Ch = char(v.AsInt64());
  };
  TPropInfo var;
  var.Name = "Var";
  var.Kind = TTypeKind::tkVariant;
  var.Get = [](const TPersistent& o) { return static_cast<const TKinds&>(o).Var; };
  var.Set = [](TPersistent& o, const TPropValue& v) { static_cast<TKinds&>(o).Var = v; };
  // A record is added only when no property of that name exists. TKindsForm calls registerKinds on
  // each construction, and this keeps repeated calls from adding duplicates.
  for (TPropInfo* p : {&set, &ch, &var}) {
    bool found = false;
    for (auto& existing : info.Props)
      if (existing.Name == p->Name) found = true;
    if (!found) info.Props.push_back(*p);
  }
}

// An in-memory store: section -> key -> value.
struct TMemoryStore {
  std::map<std::string, std::map<std::string, std::string>> sections;
  // Returns a storage whose callbacks read and write this map under the given section. The map
  // must outlive the storage, because the callbacks capture this.
  TPropsStorage Storage(const std::string& section) {
    TPropsStorage s;
    s.Section = section;
    s.OnReadString = [this](const std::string& sec, const std::string& key,
                            const std::string& def) {
      auto it = sections.find(sec);
      // A missing section or key yields the caller's default. find is used so that a read never
      // creates an empty section.
      if (it == sections.end() || !it->second.count(key)) return def;
      return it->second[key];
    };
    s.OnWriteString = [this](const std::string& sec, const std::string& key, const std::string& v) {
      sections[sec][key] = v;
    };
    s.OnEraseSection = [this](const std::string& sec) { sections.erase(sec); };
    return s;
  }
};

class TKindsForm : public TForm {
  SK_CLASS(TKindsForm, TForm)
public:
  // The names KindsForm, k and Other become the key prefixes and the reference texts the tests
  // expect.
  explicit TKindsForm(TComponent* owner) : TForm(owner) {
    registerKinds();
    SetName("KindsForm");
    kinds = new TKinds(this);
    kinds->SetName("k");
    other = new TComponent(this);
    other->SetName("Other");
  }
  TKinds* kinds;
  TComponent* other;
};

void fill(TStringList& l, std::initializer_list<const char*> lines) {
  for (const char* s : lines)
    l.Add(s);
}

} // namespace

TEST(PropStorage, EveryKindStoresAndLoads) {
  TTestEnvironment env;
  std::unique_ptr<TKindsForm, TFormFree> form(new TKindsForm(nullptr));
  TKinds& k = *form->kinds;
  k.I = -42;
  k.I64 = 9000000000LL;
  k.Ch = 'Z';
  k.Kind = TColorKind::ckBlue;
  k.S = 0.1L;
  k.D = 0.1L;
  k.E = 46.12346L;
  k.C = 12.3456L;
  // Stored and loaded as "padded text": the surrounding blanks do not survive.
  k.Str = "  padded text  ";
  k.Bits = 0b101;
  k.Var = TPropValue(std::string("var text"));
  k.Lines.Lines().Add("first");
  k.Lines.Lines().Add("second");
  for (int i = 0; i < 3; ++i) {
    auto* item = static_cast<TKindItem*>(k.Items()->Add());
    item->SetCaption("item" + IntToStr(i));
    item->SetSize(i * 10);
  }
  k.Ref = form->other;
  // A nested object property, stored flattened as k_FontSize.
  k.Font()->SetSize(13);

  TStringList list;
  fill(list,
       {"k.I", "k.I64", "k.Ch", "k.Kind", "k.S", "k.D", "k.E", "k.C", "k.Str", "k.Bits", "k.Var",
        "k.Lines", "k.Items", "k.Ref", "k.Font", "missing.I", "k.Nothing", "no dot"});
  // Binding drops "missing.I" and "no dot", 18 lines down to 16. "k.Nothing" stays even though
  // TKinds has no such property.
  SyncStoredProps(form.get(), list, true);
  EXPECT_EQ(list.Count(), 16); // the missing component and the line without a dot go
  TMemoryStore store;
  TPropsStorage s = store.Storage("Sec");
  s.StoreProperties(form.get(), list);
  auto& sec = store.sections["Sec"];
  // Keys are component and property joined by "_"; Lines and Items get their own sections, checked
  // below.
  const std::map<std::string, std::string> expected = {{"k_I", "-42"},
                                                       {"k_I64", "9000000000"},
                                                       {"k_Ch", "Z"},
                                                       {"k_Kind", "ckBlue"},
                                                       {"k_S", "0.1"},
                                                       {"k_D", "0.1"},
                                                       {"k_E", "46.12346"},
                                                       {"k_C", "12.3456"},
                                                       {"k_Str", "padded text"},
                                                       {"k_Bits", "[fpState,fpActiveControl]"},
                                                       {"k_Var", "var text"},
                                                       {"k_Items.Count", "3"},
                                                       {"k_Ref", "Other"}};
  for (auto& [key, value] : expected)
    EXPECT_EQ(sec[key], value) << key;
  EXPECT_EQ(sec["k_FontSize"], "13");
  // The string list goes to its own section, named after the parent section and key, holding Count
  // and Item0..ItemN.
  EXPECT_EQ(store.sections["Sec.k_Lines"],
            (std::map<std::string, std::string>{
                {"Count", "2"}, {"Item0", "first"}, {"Item1", "second"}}));
  EXPECT_EQ(store.sections["Sec.k_Items"]["Item2_Caption"], "item2");
  EXPECT_EQ(store.sections["Sec.k_Items"]["Item1_Size"], "10");

  // Everything back into changed values; a collection of 5 is rebuilt with 3.
  k.I = 0;
  k.I64 = 0;
  k.Ch = 'a';
  k.Kind = TColorKind::ckRed;
  k.S = k.D = k.E = k.C = 0;
  k.Str.clear();
  k.Bits = 0;
  k.Var = TPropValue(std::string("x"));
  k.Lines.Lines().Clear();
  // Five items are added so the load must shrink the collection to the stored count of 3.
  k.Items()->Clear();
  for (int i = 0; i < 5; ++i)
    k.Items()->Add();
  k.Ref = nullptr;
  k.Font()->SetSize(8);
  TPropsStorage l = store.Storage("Sec");
  l.LoadProperties(form.get(), list);
  EXPECT_EQ(k.I, -42);
  EXPECT_EQ(k.I64, 9000000000LL);
  EXPECT_EQ(k.Ch, 'Z');
  EXPECT_EQ(k.Kind, TColorKind::ckBlue);
  EXPECT_NEAR(double(k.S), 0.1, 1e-15);
  EXPECT_NEAR(double(k.E), 46.12346, 1e-15);
  EXPECT_EQ(k.Str, "padded text");
  EXPECT_EQ(k.Bits, 0b101u);
  EXPECT_EQ(k.Var.AsString(), "var text");
  EXPECT_EQ(k.Lines.Lines().Count(), 2);
  EXPECT_EQ(k.Items()->Count(), 3);
  EXPECT_EQ(static_cast<TKindItem*>(k.Items()->Items(2))->Caption(), "item2");
  EXPECT_EQ(k.Ref, nullptr); // a reference that is none now is not read
  EXPECT_EQ(k.Font()->Size(), 13);
  // With "." as the separator in the file whatever the locale.
  EXPECT_EQ(sec["k_E"], "46.12346") << "comma locale: " << CommaLocale();
}

TEST(PropStorage, LenientReadingAndFailures) {
  TTestEnvironment env;
  std::unique_ptr<TKindsForm, TFormFree> form(new TKindsForm(nullptr));
  TKinds& k = *form->kinds;
  // Ref starts non-null so that "(NULL)" clearing it is visible.
  k.Ref = form->kinds;
  TMemoryStore store;
  auto& sec = store.sections["S"];
  sec = {{"k_Kind", "ckgreen"},
         {"k_Bits", "[ fpPosition , unknown,fpActiveControl ]"},
         {"k_I", "12x"},
         {"k_E", "1e5000"},
         {"k_Ch", ""},
         {"k_Ref", "(NULL)"},
         {"k_Items.Count", "2000000000"}};
  // E and the one collection item start at known values, so the rejected inputs can be seen to
  // leave them alone.
  k.E = 3;
  k.Items()->Add();
  TStringList list;
  // "k . Kind" checks that blanks around the dot are removed when the line is split.
  fill(list, {"k . Kind", "k.Bits", "k.I", "k.E", "k.Ch", "k.Ref", "k.Items"});
  SyncStoredProps(form.get(), list, true);
  TPropsStorage s = store.Storage("S");
  s.LoadProperties(form.get(), list);
  EXPECT_EQ(k.Kind, TColorKind::ckGreen); // names ignore case, blanks around the dot go
  // fpPosition is bit 1 and fpActiveControl bit 2, so 2 + 4 gives 0b110; the unknown name adds
  // nothing.
  EXPECT_EQ(k.Bits, 0b110u);              // unknown members are ignored
  EXPECT_EQ(k.I, 0);                      // a bad integer reads as 0
  EXPECT_EQ(k.E, 3.0L);                   // a bad float leaves the value
  EXPECT_EQ(k.Ch, 'a');                   // an empty character leaves it
  EXPECT_EQ(k.Ref, nullptr);              // "(null)" clears the reference
  EXPECT_EQ(k.Items()->Count(), 1);       // an unbelievable count is not believed

  // "yes" is not a name of TColorKind, so Kind keeps the ckGreen loaded above.
  sec["k_Kind"] = "yes";
  // A qualified reference names the owning form, then the component.
  sec["k_Ref"] = "KindsForm.Other";
  k.Ref = form->kinds;
  s.LoadProperties(form.get(), list);
  EXPECT_EQ(k.Kind, TColorKind::ckGreen);
  EXPECT_EQ(k.Ref, form->other); // the owner found among the screen's forms
  sec["k_Ref"] = "NoSuchForm.Other";
  k.Ref = form->kinds;
  s.LoadProperties(form.get(), list);
  EXPECT_EQ(k.Ref, form->kinds); // no such owner: unchanged
  sec["k_Ref"] = "Other";
  k.Ref = form->kinds;
  s.LoadProperties(form.get(), list);
  EXPECT_EQ(k.Ref, form->other);

  // A setter that fails leaves the property; the next one still loads.
  k.FailOnSet = true;
  sec["k_I"] = "5";
  sec["k_E"] = "7.5";
  s.LoadProperties(form.get(), list);
  EXPECT_EQ(k.I, 0);
  EXPECT_EQ(k.E, 7.5L);
  // A getter that fails while storing reaches the caller.
  k.FailOnGet = true;
  // Unlike a failing setter on load, a failing getter on store is not swallowed.
  EXPECT_THROW(s.StoreProperties(form.get(), list), EConvertError);
}

TEST(PropStorage, ListMaintenance) {
  std::unique_ptr<TKindsForm, TFormFree> form(new TKindsForm(nullptr));
  std::string component, property;
  // Blanks around both parts are trimmed; an empty component or property makes the split fail, as
  // the next two lines show.
  EXPECT_TRUE(SplitStoredPropName(" elat . Value ", component, property));
  EXPECT_EQ(component, "elat");
  EXPECT_EQ(property, "Value");
  EXPECT_FALSE(SplitStoredPropName(".Value", component, property));
  EXPECT_FALSE(SplitStoredPropName("elat.", component, property));
  // Renaming replaces only the component part; a line without a dot gives an empty result.
  EXPECT_EQ(RenameStoredProp("elat.Value", "lat"), "lat.Value");
  EXPECT_EQ(RenameStoredProp("nodot", "lat"), "");

  TStringList list;
  fill(list, {"k.I", "Other.Tag", "gone.I"});
  // Binding with true drops "gone.I", which names no component of the form.
  SyncStoredProps(form.get(), list, true);
  ASSERT_EQ(list.Count(), 2);
  form->kinds->SetName("renamed");
  // After the rename, syncing with false rewrites the bound line to the component's new name.
  SyncStoredProps(form.get(), list, false);
  EXPECT_EQ(list.Get(0), "renamed.I");
  EXPECT_EQ(list.Get(1), "Other.Tag");
  TStringList plain;
  fill(plain, {"k.I"}); // never bound: dropped
  SyncStoredProps(form.get(), plain, false);
  EXPECT_EQ(plain.Count(), 0);
}

namespace {

TEST(PropStorage, PropInfoListsNameEachListedComponentOnce) {
  std::unique_ptr<TKindsForm, TFormFree> form(new TKindsForm(nullptr));
  TStringList list;
  fill(list, {"k.I", "Other.Tag", "k.Str", "gone.I"});
  SyncStoredProps(form.get(), list, true);
  form->kinds->SetName("renamed");

  // Building the lists also rewrites the caller's lines to follow the renamed component and drops
  // the stale one.
  std::unique_ptr<TPropInfoLists> lists = BuildPropInfoLists(form.get(), list);
  ASSERT_NE(lists, nullptr);
  // The caller's lines follow the renamed component; the stale line is gone.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(0), "renamed.I");
  EXPECT_EQ(list.Get(2), "renamed.Str");
  // One entry per component, sorted by name, whatever the order of the lines.
  ASSERT_EQ(lists->Count(), 2);
  EXPECT_EQ(lists->Get(0), "Other");
  EXPECT_EQ(lists->Get(1), "renamed");
  const TPropInfoList* props = lists->ListOf("renamed");
  ASSERT_NE(props, nullptr);
  // ListOf returns the same list object that is stored beside the name at its index.
  EXPECT_EQ(props, lists->GetObject(1));
  // Every published property but the events, in alphabetical order.
  const std::vector<const TPropInfo*> all = GetPropList(*form->kinds);
  int events = 0;
  for (const TPropInfo* info : all)
    events += info->Kind == TTypeKind::tkMethod ? 1 : 0;
  // The per-component list is expected to hold every published property except those of kind
  // tkMethod.
  EXPECT_EQ(props->Count(), int(all.size()) - events);
  for (int i = 0; i + 1 < props->Count(); ++i)
    EXPECT_LT(AnsiCompareText(props->Items(i)->Name, props->Items(i + 1)->Name), 0)
        << props->Items(i)->Name;
  for (int i = 0; i < props->Count(); ++i)
    EXPECT_NE(props->Items(i)->Kind, TTypeKind::tkMethod) << props->Items(i)->Name;
  // Find matches names without regard to case.
  EXPECT_EQ(props->Find("str"), GetPropInfo(*form->kinds, "Str"));
  EXPECT_EQ(props->Find("Nothing"), nullptr);
  // An index one past the end throws EListError.
  EXPECT_THROW(props->Items(props->Count()), EListError);
  // A list of chosen kinds, and one of no object.
  TPropInfoList integers(form->kinds, {TTypeKind::tkInteger});
  ASSERT_GT(integers.Count(), 0);
  for (int i = 0; i < integers.Count(); ++i)
    EXPECT_EQ(integers.Items(i)->Kind, TTypeKind::tkInteger);
  EXPECT_EQ(TPropInfoList(nullptr).Count(), 0);

  // Freeing also resets the caller's pointer to null.
  FreePropInfoLists(lists);
  EXPECT_EQ(lists, nullptr);
  // No owner: nothing to bind, nothing listed.
  TStringList other;
  fill(other, {"k.I"});
  // With no owner nothing can be bound, yet a valid, empty list is still returned.
  std::unique_ptr<TPropInfoLists> none = BuildPropInfoLists(nullptr, other);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count(), 0);
}

} // namespace
