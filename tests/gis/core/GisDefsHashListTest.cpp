/*
 * Tests TGIS_HashList and the variant helpers that come with it. The hash list files each key
 * under a hash from 0 to 255 and refuses a duplicate key with EAbort. ForEach walks the buckets
 * while the list is locked against change. The hash tests pin the hash, the bucket growth steps,
 * the walk order and stop, the lock, and agreement with a std::map over random steps. The variant
 * tests cover storing every Variant kind in TGIS_VariantList, default values by field type,
 * code-page conversion of text, and the mapping of database field values through a fake field.
 */
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "GisCoreTestSupport.h"
#include "gis/core/GisDefsHashList.h"
#include "gis/core/GisDefsVariants.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

using GisHashList = GisCoreTest;
using GisVariants = GisCoreTest;

// Turns a number into a distinct non-null pointer that is stored as an object and never
// dereferenced.
void* Obj(std::intptr_t n) {
  return reinterpret_cast<void*>(n);
}

TEST_F(GisHashList, HashAndBucketGrowth) {
  // h = rotl2(h) xor byte: "A" = 65, "AB" = (65 << 2) ^ 66 = 326 -> 70.
  EXPECT_EQ(TGIS_HashList::HashOf(Variant("A")), 65);
  EXPECT_EQ(TGIS_HashList::HashOf(Variant("AB")), (260 ^ 66) & 255);
  // A number hashes the same as its text.
  EXPECT_EQ(TGIS_HashList::HashOf(Variant(12)), TGIS_HashList::HashOf(Variant("12")));

  // Keys that all fall into one bucket.
  std::vector<std::string> keys;
  // Tries k0, k1, ... and keeps the first 120 names whose hash is 7, so every add goes into one
  // bucket.
  for (int i = 0; keys.size() < 120; ++i) {
    const std::string k = "k" + IntToStr(i);
    if (TGIS_HashList::HashOf(Variant(k)) == 7) keys.push_back(k);
  }
  TGIS_HashList list;
  std::vector<std::pair<int, int>> growth; // (item number, new capacity)
  int capacity = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    list.Add(Variant(keys[i]), Obj(static_cast<std::intptr_t>(i + 1)));
    // Items.size() is the bucket's capacity and Count its number of items; a change of capacity
    // between adds is recorded as a growth step.
    const int now = static_cast<int>(list.Bucket(7).Items.size());
    if (now != capacity) growth.emplace_back(static_cast<int>(i + 1), now);
    capacity = now;
  }
  // Capacity grows by 4 while it is at most 8, by 16 while it is at most 64, then by a quarter of
  // itself: 12 + 16 = 28, 76 + 19 = 95, 95 + 23 = 118, 118 + 29 = 147.
  const std::vector<std::pair<int, int>> expected = {{1, 4},    {5, 8},    {9, 12},  {13, 28},
                                                     {29, 44},  {45, 60},  {61, 76}, {77, 95},
                                                     {96, 118}, {119, 147}};
  EXPECT_EQ(growth, expected);
  EXPECT_EQ(list.Bucket(7).Count, 120);
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(list.Find(Variant(keys[i])), Obj(static_cast<std::intptr_t>(i + 1)));
}

TEST_F(GisHashList, DuplicateKeyAbortsSilently) {
  TGIS_HashList list;
  list.Add(Variant("roads"), Obj(1));
  list.Add(Variant(5), Obj(2));
  // Adding a key that is already present throws EAbort.
  EXPECT_THROW(list.Add(Variant("roads"), Obj(3)), EAbort);
  EXPECT_THROW(list.Add(Variant("5"), Obj(4)), EAbort); // a text equal to the number
  // The double 5.0 also matches the integer key 5.
  EXPECT_THROW(list.Add(Variant(5.0), Obj(4)), EAbort);
  list.Add(Variant("ROADS"), Obj(5)); // letter case counts
  void* found = nullptr;
  EXPECT_TRUE(list.Find(Variant("roads"), found));
  EXPECT_EQ(found, Obj(1));
  EXPECT_FALSE(list.Find(Variant("rivers"), found));
  EXPECT_EQ(list.Find(Variant("rivers")), nullptr);
  // The three stored keys fall into three different buckets, so the counts add up to 3 only if
  // none of the refused adds stored anything.
  EXPECT_EQ(list.Bucket(TGIS_HashList::HashOf(Variant("roads"))).Count +
                list.Bucket(TGIS_HashList::HashOf(Variant(5))).Count +
                list.Bucket(TGIS_HashList::HashOf(Variant("ROADS"))).Count,
            3);
}

TEST_F(GisHashList, ForEachOrderStopAndLocking) {
  TGIS_HashList list;
  // Records each key with its hash so that the expected walk order can be built without the list.
  std::vector<std::pair<int, std::string>> model; // (bucket, key) in insertion order
  for (int i = 0; i < 300; ++i) {
    const std::string k = "key" + IntToStr(i * 7);
    list.Add(Variant(k), Obj(i + 1));
    model.emplace_back(TGIS_HashList::HashOf(Variant(k)), k);
  }
  // Buckets ascending, each bucket's items from the last added to the first.
  std::vector<std::string> expected;
  for (int b = 0; b < 256; ++b)
    for (auto it = model.rbegin(); it != model.rend(); ++it)
      if (it->first == b) expected.push_back(it->second);
  std::vector<std::string> seen;
  int tag = 0;
  // ForEach passes the data pointer through unchanged and returns true when the walk reaches the
  // end.
  EXPECT_TRUE(list.ForEach(
      [&](void* data, const TGIS_HashItem& item, void* object, bool&) {
        EXPECT_EQ(data, &tag);
        EXPECT_EQ(item.Object, object);
        seen.push_back(item.Key.AsString());
      },
      &tag));
  EXPECT_EQ(seen, expected);

  int visited = 0;
  // The callback clears cont to stop: the walk ends after the tenth item and ForEach returns
  // false.
  EXPECT_FALSE(list.ForEach(
      [&](void*, const TGIS_HashItem&, void*, bool& cont) { cont = ++visited < 10; }, nullptr));
  EXPECT_EQ(visited, 10);

  // Add and Clear fail inside a walk; nested walks restore the outer lock.
  list.ForEach(
      [&](void*, const TGIS_HashItem&, void*, bool& cont) {
        EXPECT_TRUE(list.Locked());
        EXPECT_THROW(list.Add(Variant("new"), nullptr), EAssertionFailed);
        try {
          list.Clear();
          ADD_FAILURE();
        } catch (const EAssertionFailed& e) {
          EXPECT_EQ(e.Message(), "List is locked (GisDefs, line 3023)");
        }
        // A nested walk must not release the lock when it ends, so the outer walk is still locked
        // afterwards.
        list.ForEach([](void*, const TGIS_HashItem&, void*, bool& c) { c = false; }, nullptr);
        EXPECT_TRUE(list.Locked());
        cont = false;
      },
      nullptr);
  EXPECT_FALSE(list.Locked());

  // A raising callback unlocks too.
  EXPECT_THROW(
      list.ForEach([](void*, const TGIS_HashItem&, void*, bool&) { throw EConvertError("x"); },
                   nullptr),
      EConvertError);
  // The lock is released even when the callback throws, so Add and Clear work again afterwards.
  EXPECT_FALSE(list.Locked());
  list.Add(Variant("after"), Obj(9));
  list.Clear();
  EXPECT_EQ(list.Find(Variant("after")), nullptr);
}

TEST_F(GisHashList, AgreesWithAMapModel) {
  std::mt19937 rng(99);
  TGIS_HashList list;
  std::map<std::string, void*> model;
  // Keys come from 3000 names, so repeats are common. About two steps in three try to add, and a
  // repeated key must throw EAbort; the other steps look a key up and expect the model's object or
  // null.
  for (int step = 0; step < 20000; ++step) {
    const std::string k = "n" + IntToStr(rng() % 3000);
    void* object = Obj(static_cast<std::intptr_t>(step + 1));
    const bool present = model.count(k) > 0;
    if (rng() % 3 != 0) {
      if (present) {
        ASSERT_THROW(list.Add(Variant(k), object), EAbort);
      } else {
        list.Add(Variant(k), object);
        model[k] = object;
      }
    } else {
      ASSERT_EQ(list.Find(Variant(k)), present ? model[k] : nullptr) << k;
    }
  }
  // A full walk must visit exactly the model's keys, each with its object.
  std::map<std::string, void*> walked;
  list.ForEach([&](void*, const TGIS_HashItem& item, void* object,
                   bool&) { walked[item.Key.AsString()] = object; },
               nullptr);
  EXPECT_EQ(walked, model);
}

TEST_F(GisVariants, ListGivesBackEveryKindExactly) {
  // The list keeps small values in compact boxes and the others on the heap:
  // every kind comes back with its kind and value, through Put, Add, copies
  // and overwrites (a heap value replaced by a boxed one and back).
  const std::string fourteen(14, 'a'), fifteen(15, 'b'), long_(300, 'c');
  const std::vector<Variant> values = {
      Variant(), Variant::MakeNull(), Variant(true), Variant(false),
      Variant(std::int8_t(-128)), Variant(std::int16_t(-32768)),
      Variant(std::int32_t(2147483647)), Variant(std::int64_t(-9223372036854775807LL - 1)),
      Variant(std::uint8_t(255)), Variant(std::uint16_t(65535)),
      Variant(std::uint32_t(4294967295u)), Variant(std::uint64_t(18446744073709551615ull)),
      Variant(1.5f), Variant(-0.0), Variant(1e308), Variant::FromDate(45000.25),
      Variant(Currency::FromRaw(123456789)), Variant(std::string()), Variant("short"),
      Variant(fourteen), Variant(fifteen), Variant(long_), Variant(std::string("a\0b", 3)),
      Variant(u"wide"), Variant::FromStrArg(u"arg"), Variant(std::vector<std::uint8_t>{1, 2, 3})};
  // Kinds must match. Floating values are compared by their bytes, so -0.0 is told apart from 0.0;
  // byte arrays are compared by content, wide strings as wide text, and the rest as text.
  auto same = [](const Variant& got, const Variant& want) {
    if (got.VarType() != want.VarType()) return false;
    if (want.IsEmpty() || want.IsNull()) return true;
    const TVarType t = want.VarType();
    if (t == varDouble || t == varDate || t == varSingle) {
      const double a = got.AsDouble(), b = want.AsDouble();
      return std::memcmp(&a, &b, sizeof a) == 0;
    }
    if (t == (varArray | varByte)) return got.Bytes() == want.Bytes();
    if (t == varOleStr || t == varStrArg) return got.AsOleStr() == want.AsOleStr();
    return got.AsString() == want.AsString();
  };
  TGIS_VariantList list;
  for (const Variant& v : values)
    list.Add(v);
  ASSERT_EQ(list.Count(), int(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_TRUE(same(list.Get(int(i)), values[i])) << i;
  // The copy is taken before the overwrites, so it must still hold the original values afterwards.
  TGIS_VariantList copy(list);
  // Every slot gets every other value in turn; the copy keeps its own.
  for (std::size_t i = 0; i < values.size(); ++i)
    for (std::size_t k = 0; k < values.size(); ++k) {
      // Each slot receives every value in turn, so its kind changes from one put to the next.
      list.Put(int(i), values[k]);
      ASSERT_TRUE(same(list.Get(int(i)), values[k])) << i << " " << k;
    }
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_TRUE(same(copy.Get(int(i)), values[i])) << i;
  copy = list;
  // After the loops every slot last received values.back(), and the assignment copies that into
  // copy.
  EXPECT_TRUE(same(copy.Get(0), values.back()));
  TGIS_VariantList reserved;
  reserved.Reserve(3);
  reserved.Add(Variant(long_));
  EXPECT_EQ(reserved.Get(0).AsString(), long_);
  // Reserve adds capacity but no items, so with Count at 1 the index 1 is out of range.
  EXPECT_THROW(reserved.Put(1, Variant(1)), EListError);
}

TEST_F(GisVariants, ListAndDefaults) {
  TGIS_VariantList list;
  list.Add(Variant(1));
  list.Add(Variant("two"));
  list.Put(0, Variant(3.5));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0).AsDouble(), 3.5);
  EXPECT_EQ(list.Get(1).AsString(), "two");
  // An index outside 0..Count-1 raises EListError for both Get and Put.
  EXPECT_THROW(list.Get(2), EListError);
  EXPECT_THROW(list.Put(-1, Variant(1)), EListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);

  struct Row {
    std::uint8_t type;
    TVarType varType;
  };
  // Types 0x80 and 0x84 give the same kind as 0 and 4, and types 1 and 2 both give a double.
  for (const Row r : {Row{0, varString}, Row{1, varDouble}, Row{2, varDouble}, Row{3, varBoolean},
                      Row{4, varDate}, Row{0x80, varString}, Row{0x84, varDate}}) {
    Variant v(99);
    GisDefaultFieldValue(r.type, v);
    EXPECT_EQ(v.VarType(), r.varType) << int(r.type);
  }
  Variant date(1);
  GisDefaultFieldValue(4, date);
  EXPECT_EQ(date.AsDateTime(), EncodeDate(1900, 1, 1));
  Variant unchanged(7);
  // For type 5 the variant is left as it was.
  GisDefaultFieldValue(5, unchanged);
  EXPECT_EQ(unchanged.AsInteger(), 7);
  Variant b(true);
  GisDefaultFieldValue(3, b);
  EXPECT_FALSE(b.AsBoolean());
}

TEST_F(GisVariants, CodePageConversions) {
  Variant out;
  // Wide text becomes a one-byte string in the target page. A one-byte string is re-encoded from
  // the source page to the target page, and it is unchanged when the two pages are the same.
  GisVariantToCodePage(Variant(u"\u0160"), 1250, 1250, out); // wide -> ANSI in the to page
  EXPECT_EQ(out.VarType(), varString);
  EXPECT_EQ(out.AsString(), "\x8a");
  GisVariantToCodePage(Variant::FromStrArg(u"\u010d"), 65001, 1250, out);
  EXPECT_EQ(out.AsString(), "\xe8");
  GisVariantToCodePage(Variant(std::string("\xe8")), 1250, 65001, out);
  EXPECT_EQ(out.AsString(), "\xc4\x8d");
  GisVariantToCodePage(Variant(std::string("\xe8")), 1250, 1250, out);
  EXPECT_EQ(out.AsString(), "\xe8");
  // A non-text variant comes out with its integer kind.
  GisVariantToCodePage(Variant(42), 1250, 65001, out);
  EXPECT_EQ(out.VarType(), varInteger);

  // GisVariantToWide decodes a string in the given page into a wide string.
  GisVariantToWide(Variant(std::string("\x8a")), 1250, out);
  EXPECT_EQ(out.VarType(), varOleStr);
  EXPECT_EQ(out.AsOleStr(), u"\u0160");
  Variant keep(5);
  GisVariantToWide(Variant(1.5), 1250, keep);
  EXPECT_EQ(keep.AsInteger(), 5); // untouched
}

// A database field with a fixed value, data type and numeric scale, which is all
// GisAdoFieldToVariant reads to choose its conversion.
class FakeField : public TGIS_AdoField {
public:
  FakeField(Variant v, int type, int scale = 0) : v_(std::move(v)), type_(type), scale_(scale) {}
  Variant Value() const override { return v_; }
  int DataType() const override { return type_; }
  int NumericScale() const override { return scale_; }

private:
  Variant v_;
  int type_, scale_;
};

TEST_F(GisVariants, DatabaseFieldValues) {
  using namespace GisAdo;
  Variant out;
  // Null stays null, and integer and big-integer fields keep their 32-bit and 64-bit kinds.
  GisAdoFieldToVariant(FakeField(Null(), adInteger), 1250, 65001, out);
  EXPECT_TRUE(out.IsNull());
  GisAdoFieldToVariant(FakeField(Variant(7), adInteger), 1250, 65001, out);
  EXPECT_EQ(out.VarType(), varInteger);
  GisAdoFieldToVariant(FakeField(Variant(std::int64_t{1} << 40), adBigInt), 1250, 65001, out);
  EXPECT_EQ(out.VarType(), varInt64);
  // Character fields lose their trailing spaces but keep their leading ones.
  GisAdoFieldToVariant(FakeField(Variant(std::string("\x8a  ")), adChar), 1250, 65001, out);
  EXPECT_EQ(out.AsString(), "\xc5\xa0"); // re-encoded, then right-trimmed
  GisAdoFieldToVariant(FakeField(Variant(std::string(" ab  ")), adVarChar), 1250, 1250, out);
  EXPECT_EQ(out.AsString(), " ab");
  // A wide field comes back as a one-byte string.
  GisAdoFieldToVariant(FakeField(Variant(u"\u0160ola"), adVarWChar), 1252, 1250, out);
  EXPECT_EQ(out.VarType(), varString);
  EXPECT_EQ(out.AsString(), "\x8aola");
  // A numeric field with scale 0 becomes an integer when its value fits in 32 bits. The value 1e12
  // does not fit and stays a double, and a scale of 2 also keeps a double.
  GisAdoFieldToVariant(FakeField(Variant(12.0), adNumeric, 0), 1250, 1250, out);
  EXPECT_EQ(out.VarType(), varInteger);
  EXPECT_EQ(out.AsInteger(), 12);
  GisAdoFieldToVariant(FakeField(Variant(1e12), adDecimal, 0), 1250, 1250, out);
  EXPECT_EQ(out.VarType(), varDouble); // does not fit 32 bits
  GisAdoFieldToVariant(FakeField(Variant(12.0), adVarNumeric, 2), 1250, 1250, out);
  EXPECT_EQ(out.VarType(), varDouble);
}

} // namespace
