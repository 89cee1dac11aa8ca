// dBASE tables: golden bytes of what we write, reading every field type and
// the bad values, length limits, damaged files and random mutations, and
// GDAL as an outside reader and writer of the same files.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

#include "GisCoreTestSupport.h"
#include "gis/core/GisFileDBF.h"
#include "gis/core/GisResource.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/core/FakeFieldOwner.h"
#include "tests/support/TempDir.h"
#include "tests/support/Oracles.h"

namespace {

// Runs a shell command through popen and returns everything it printed on standard output, read in
// 4096-byte chunks until fread yields nothing. If popen fails the result is empty. The exit status
// from pclose is never looked at, so callers judge success only by the output or by the files left
// behind. Standard error is not captured, which is why every GDAL call sends it to /dev/null.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

// Every test below uses this fixture. Each gets a temporary directory for its files and a pinned
// clock, and Write builds a whole table from a fake field owner in one call.
class GisFileDBFTest : public GisCoreTest {
protected:
  void SetUp() override {
    GisCoreTest::SetUp();
    // The clock is fixed at 2024-05-17 so the last-update date in each written header is known in
    // advance. The golden test expects the bytes 124, 5 and 17, with the year stored as 2024 -
    // 1900.
    SetNowSourceForTests([] { return EncodeDate(2024, 5, 17); });
  }
  void TearDown() override {
    // The clock is released before the base fixture tears down, the reverse of SetUp's order.
    SetNowSourceForTests(nullptr);
    GisCoreTest::TearDown();
  }
  // Maps a bare file name into the fixture's temporary directory. A test that reuses one name
  // removes the file first.
  std::string PathOf(const std::string& name) const { return dir_ / name; }
  // Reads a whole file back as bytes, so assertions can index raw header and record offsets.
  static std::string Slurp(const std::string& path) { return sktest::TTempDir::Read(path); }

  /// Writes a table of the layer's fields with one record per value row.
  void Write(const std::string& path, TFakeLayer& layer,
             const std::vector<std::map<std::string, Variant>>& rows) {
    // The table only hands shapes back to the layer: distinct addresses do.
    std::vector<char> slots(rows.size() + 1);
    // Each pointer is the address of one byte in slots. slots is sized before the loop and never
    // grows, so the addresses stay valid and distinct while the table is in use. The extra byte
    // keeps the buffer non-empty even for zero rows.
    std::vector<TGIS_ShapeAbstract*> shapes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      shapes.push_back(reinterpret_cast<TGIS_ShapeAbstract*>(&slots[i]));
      // The fake layer stores each row's values under its shape's address. A column missing from a
      // row's map is simply absent, and the value tests expect such columns to come out blank.
      layer.Values[shapes.back()] = rows[i];
    }
    // The fourth argument is true here, where the table is then written, and false in every test
    // that reads a file back.
    TGIS_FileDBF dbf(path, nullptr, nullptr, true, layer);
    // The header is written before the structure, again after it, and once more after the records.
    // Only the last call follows every AppendRecord, and the golden test then finds the record
    // count at byte 4 and the header length at byte 8. When the structure is refused after the
    // first call, the wide-table test finds a file of only 33 bytes.
    dbf.WriteHeader();
    dbf.WriteStructure();
    dbf.WriteHeader();
    // Records go in the order of rows, so record n as read back (counted from 1) holds rows[n -
    // 1].
    for (auto* s : shapes)
      dbf.AppendRecord(s);
    dbf.WriteHeader();
  }
  sktest::TTempDir dir_{"dbf"};
};

} // namespace

// A table with no fields still gets one column, a deleted "_DUMMY" of type C and width 1. The size
// works out as follows: the 32-byte header, one 32-byte descriptor and the 0x0D terminator give 65
// bytes. Each record is the deletion flag plus one blank, 2 bytes, so two empty rows add 4. The
// 0x1A end mark brings the total to 70.
TEST_F(GisFileDBFTest, DummyTableGoldenBytesAndReadBack) {
  TFakeLayer layer;
  const std::string path = PathOf("dummy.dbf");
  Write(path, layer, {{}, {}});
  const std::string bytes = Slurp(path);
  ASSERT_EQ(bytes.size(), 65u + 2 * 2 + 1);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 124); // 2024
  EXPECT_EQ(bytes[2], 5);
  EXPECT_EQ(bytes[3], 17);
  EXPECT_EQ(bytes[4], 2);           // records
  EXPECT_EQ(uint8_t(bytes[8]), 65); // header length
  EXPECT_EQ(bytes[10], 2);          // record length
  // The descriptor starts at byte 32: its name (ending in a zero byte) at 32, its type letter at
  // 32 + 11 = 43 and its width at 32 + 16 = 48.
  EXPECT_EQ(bytes.substr(32, 7), std::string("_DUMMY\0", 7));
  EXPECT_EQ(bytes[43], 'C');
  EXPECT_EQ(bytes[48], 1);
  EXPECT_EQ(bytes[64], 0x0D);
  EXPECT_EQ(bytes.substr(65, 4), "    ");
  EXPECT_EQ(bytes.back(), 0x1A);
  // Read back, the dummy column reaches the owner marked deleted, and both records are still
  // counted.
  TFakeLayer back;
  TGIS_FileDBF dbf(path, nullptr, nullptr, false, back);
  ASSERT_EQ(back.FieldCount(), 1);
  EXPECT_TRUE(back.Fields[0].Deleted);
  EXPECT_EQ(dbf.RecordCount(), 2u);
}

TEST_F(GisFileDBFTest, ValuesAreWrittenInTheirFieldText) {
  TFakeLayer layer;
  // Not every requested width is kept. The string asks for 300, the logical column for 3, the date
  // for 3 and the float for 8. The record length below counts them as 254, 1, 8 and 20.
  layer.Add("C", gisFieldTypeString, 300, 3);
  layer.Add("N", gisFieldTypeNumber, 5, 1);
  layer.Add("W", gisFieldTypeNumber, 25, 10);
  layer.Add("Q", gisFieldTypeNumber, 5, 4);
  layer.Add("F", gisFieldTypeFloat, 8, 2);
  layer.Add("L", gisFieldTypeBoolean, 3, 0);
  layer.Add("D", gisFieldTypeDate, 3, 0);
  layer.Add("CUT", gisFieldTypeString, 5, 0);
  // Each row pairs the values handed to Write with the exact text expected in the N, F, L, D and
  // CUT columns.
  struct Row {
    std::map<std::string, Variant> values;
    std::string n, f, l, d, cut;
  } rows[] = {
      {{{"N", 123.4},
        {"F", 1.5},
        {"L", true},
        {"D", Variant::FromDate(EncodeDate(2024, 2, 29))},
        {"CUT", "abcde"}},
       "123.4",
       "1.50000000000000E+00",
       "Y",
       "20240229",
       "abcde"},
      {{{"N", -12.3}, {"F", -1.5}, {"L", false}, {"D", 1900}, {"CUT", "aaaД"}},
       "-12.3",
       "-1.5000000000000E+00",
       "N",
       "19050314",
       "aaaД"},
      {{{"N", 12}, {"F", 1e150}, {"L", Null()}, {"CUT", "ДД"}},
       "   12",
       "1.0000000000000E+150",
       " ",
       "        ",
       "ДД"},
      {{{"N", std::nan("")}, {"F", -1e-150}, {"D", "x"}},
       "     ",
       "-1.000000000000E-150",
       " ",
       "19000101",
       ""},
      {{{"N", Variant::MakeNull()}, {"F", std::numeric_limits<double>::infinity()}},
       "     ",
       "                    ",
       " ",
       "        ",
       ""},
  };
  // Write takes plain value maps, so the expected texts are stripped off here.
  std::vector<std::map<std::string, Variant>> values;
  for (const auto& r : rows)
    values.push_back(r.values);
  const std::string path = PathOf("values.dbf");
  Write(path, layer, values);
  // The string's 300 is cut to 254 and its decimals dropped.
  EXPECT_EQ(layer.Fields[0].NewWidth, 254);
  EXPECT_EQ(layer.Fields[0].NewDecimal, 0);
  // A number column keeps its width (other writers' tables hold wider ones).
  EXPECT_EQ(layer.Fields[2].NewWidth, 25);
  EXPECT_EQ(layer.Fields[2].NewDecimal, 10);
  // Q asked for 5 wide with 4 decimals and keeps only 3. That leaves room for one digit, the point
  // and three decimals: 1 + 1 + 3 = 5.
  EXPECT_EQ(layer.Fields[3].NewDecimal, 3);
  // The float column asked for 8 wide with 2 decimals and is stored as 20 wide with 5.
  EXPECT_EQ(layer.Fields[4].NewWidth, 20);
  EXPECT_EQ(layer.Fields[4].NewDecimal, 5);
  const std::string bytes = Slurp(path);
  // The header is 32 + 32 * 8 + 1 = 289 bytes and each record 324. Within a record the flag is at
  // 0, C takes 1–254, N 255–259, W 260–284, Q 285–289, F 290–309, L 310, D 311–318 and CUT
  // 319–323. These are the offsets the loop reads.
  const int header = 32 + 32 * 8 + 1;
  const int length = 1 + 254 + 5 + 25 + 5 + 20 + 1 + 8 + 5;
  ASSERT_EQ(bytes.size(), std::size_t(header + length * 5 + 1));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string rec =
        bytes.substr(std::size_t(header + length * int(i)), std::size_t(length));
    SCOPED_TRACE(i);
    // A written record always starts with a blank deletion flag.
    EXPECT_EQ(rec[0], ' ');
    // N is right-aligned: the integer 12 becomes "   12" without a decimal point, and NaN or null
    // becomes five blanks.
    EXPECT_EQ(rec.substr(255, 5), rows[i].n);
    // F always holds 20 characters in scientific form. 1.5 gets 14 decimals, while a minus sign or
    // a three-digit exponent each costs one decimal, so -1e-150 keeps 12. Infinity is written as
    // blanks.
    EXPECT_EQ(rec.substr(290, 20), rows[i].f);
    EXPECT_EQ(rec.substr(310, 1), rows[i].l);
    // The date column gives "19050314" for the plain integer 1900 and "19000101" for the text "x".
    // A null or missing date is eight blanks.
    EXPECT_EQ(rec.substr(311, 8), rows[i].d);
    // CUT is padded with blanks to 5 bytes, so the comparison trims them. "aaaД" fills it exactly:
    // three bytes plus two for Д.
    EXPECT_EQ(TrimRight(rec.substr(319, 5)), rows[i].cut);
  }
  // Written with '.' whatever the process-wide separator says.
  EXPECT_EQ(bytes.find(','), std::string::npos);
}

// The loop at 204 writes a one-column table for each row.
TEST_F(GisFileDBFTest, NumbersWiderThanTheirFieldAreRefused) {
  // Nines in place of the value would change it without a word: a value
  // whose integer part does not fit is refused; one whose integer part fits
  // gets the decimals that fit, rounded.
  const struct {
    const char* name;
    int width, decimals;
    Variant value;
    const char* text; // what fits, '' when the value must be refused
  } rows[] = {
      {"decimals", 5, 1, 123456.7, ""},
      {"negative decimals", 5, 1, -123456.7, ""},
      {"integer into a small-integer width", 4, 0, Variant(std::int32_t(2147483)), ""},
      {"the widest that fits", 11, 0, Variant(std::int32_t(-2147483647 - 1)), "-2147483648"},
      {"small integer at its width", 6, 0, Variant(std::int32_t(-32768)), "-32768"},
      {"rounded into the width", 5, 1, 999.94, "999.9"},
      {"fewer decimals", 20, 15, 1e10, "10000000000.00000000"},
      {"decimals rounded off", 5, 2, -1234.5, "-1235"},
      {"the whole part rounded", 10, 3, 123456789.5, " 123456790"},
      {"zeros down to the whole part", 9, 3, 123456789.0, "123456789"},
      {"the whole part too wide", 8, 3, 123456789.5, ""},
      {"rounding carries past the width", 3, 1, 999.6, ""},
  };
  // Take 123456789.5 in width 10 with 3 decimals. Its nine integer digits leave one place, too few
  // for the point plus a decimal, so it is rounded to 123456790 and padded to " 123456790". In
  // width 8 the nine digits alone do not fit, so the value is refused. Likewise 999.6 in width 3
  // rounds to 1000, four digits, and is refused.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TFakeLayer layer;
    layer.Add("N", gisFieldTypeNumber, row.width, row.decimals);
    const std::string path = PathOf("wide.dbf");
    // Every row writes to the same path, so the file is removed first and each row starts from no
    // file.
    std::filesystem::remove(path);
    if (*row.text == '\0') {
      try {
        Write(path, layer, {{{"N", row.value}}});
        ADD_FAILURE() << "a value wider than its field was written";
      } catch (const EGIS_Exception& e) {
        EXPECT_NE(std::string(e.what()).find("N = "), std::string::npos) << e.what();
        // Of the two 123456789.5 rows only the width-8 one is refused. Its full message is
        // matched: field name, value as given and the width it overran.
        if (row.value.AsDouble() == 123456789.5) {
          EXPECT_NE(std::string(e.what()).find("N = 123456789.5 (wider than 8 characters)"),
                    std::string::npos)
              << e.what();
        }
      }
      continue;
    }
    Write(path, layer, {{{"N", row.value}}});
    const std::string bytes = Slurp(path);
    // 32 + 32 + 1 is the header of a one-column table, and the extra 1 skips the deletion flag, so
    // the value starts at byte 66.
    EXPECT_EQ(bytes.substr(32 + 32 + 1 + 1, std::size_t(row.width)), row.text);
  }
}

TEST_F(GisFileDBFTest, TextsThatTheirFieldCannotHoldAreRefused) {
  // A cut or a '?' would change the value without a word: the field and the
  // value are named instead.
  const struct {
    const char* name;
    int codePage;
    const char* value;
    const char* bytes; // what is written, nullptr when the value is refused
    const char* why;
  } rows[] = {
      {"ASCII at its width", 65001, "abcde", "abcde", ""},
      {"ASCII one byte over", 65001, "abcdef", nullptr, "(longer than 5 bytes)"},
      {"UTF-8 at its width in bytes", 65001, "aaaД", "aaa\xD0\x94", ""},
      {"UTF-8 five characters, seven bytes", 65001, "aaaДД", nullptr, "(longer than 5 bytes)"},
      {"Latin-1 five characters, five bytes", 1252, "äöüßé", "\xE4\xF6\xFC\xDF\xE9", ""},
      {"a character Latin-1 lacks", 1252, "Łódź", nullptr,
       "(the character \"Ł\" (U+0141) has no byte in code page 1252)"},
  };
  // Limits count bytes in the layer's code page, not characters. "aaaД" is four characters but
  // five UTF-8 bytes and fits. "aaaДД" is five characters but seven bytes and is refused. In page
  // 1252, "äöüßé" takes one byte per letter and fits.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TFakeLayer layer;
    // The code page is set before the field is added and the table is written.
    layer.CodePage = row.codePage;
    layer.Add("T", gisFieldTypeString, 5, 0);
    const std::string path = PathOf("text.dbf");
    std::filesystem::remove(path);
    if (row.bytes == nullptr) {
      try {
        Write(path, layer, {{{"T", row.value}}});
        ADD_FAILURE() << "a value its field cannot hold was written";
      } catch (const EGIS_Exception& e) {
        // The message quotes the value as given and adds the reason, in the form T = "value"
        // (reason).
        EXPECT_NE(std::string(e.what()).find(std::string("T = \"") + row.value + "\" " + row.why),
                  std::string::npos)
            << e.what();
      }
      continue;
    }
    Write(path, layer, {{{"T", row.value}}});
    EXPECT_EQ(TrimRight(Slurp(path).substr(32 + 32 + 1 + 1, 5)), row.bytes);
  }
}

TEST_F(GisFileDBFTest, ARefusalNamesTheCharacterThePageLacks) {
  // A mark that composes with its letter into one the page holds is no
  // character the page lacks; the letter after it may be. A narrow standard
  // lacks what only its Windows page has.
  const struct {
    const char* name;
    const char* page;
    const char* value;
    const char* why;
  } rows[] = {
      {"decomposed accent before a letter 1252 lacks", "1252", "Cafe\u0301 \u5317\u4EAC",
       "(the character \"\u5317\" (U+5317) has no byte in code page 1252)"},
      {"a mark no letter of the page takes", "1252", "q\u0301",
       "(the character \"\u0301\" (U+0301) has no byte in code page 1252)"},
      {"a mark on a letter the page lacks", "1250", "\u0141o\u0301dz\u0301 \u0101",
       "(the character \"\u0101\" (U+0101) has no byte in code page 1250)"},
      {"a code only the Windows page has", "SJIS", "\u9AD9\u6A4B",
       "(the character \"\u9AD9\" (U+9AD9) has no byte in code page"},
      {"a sign the standard reads otherwise", "Shift_JIS", "C:\\",
       "(the character \"\\\" (U+005C) has no byte in code page"},
  };
  // The first row's e plus combining acute makes é, which 1252 holds, so the expected message
  // names U+5317. In page 1250 the expected message names U+0101, not Ł, ó or ź, nor either mark.
  // The last two expected reasons stop at "code page", so the page number reported is not part of
  // the check.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TFakeLayer layer;
    // Pages are looked up by name here, so "SJIS" and "Shift_JIS" go through CodePageFromName.
    layer.CodePage = CodePageFromName(row.page);
    // The column is 40 wide so a byte-length refusal cannot come first.
    layer.Add("T", gisFieldTypeString, 40, 0);
    const std::string path = PathOf("lacks.dbf");
    std::filesystem::remove(path);
    try {
      Write(path, layer, {{{"T", row.value}}});
      ADD_FAILURE() << "a value its page cannot hold was written";
    } catch (const EGIS_Exception& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("T = \"") + row.value + "\" " + row.why),
                std::string::npos)
          << e.what();
    }
  }
}

TEST_F(GisFileDBFTest, CodePageOfTheTable) {
  // The language driver byte names the table's code page; the text is
  // written in it and read back to the layer's output code page.
  const struct {
    int codePage;
    std::uint8_t driver;
    const char* bytes; // "Grünwald" in the table
  } rows[] = {
      {1252, 0x57, "Gr\xFCnwald"},
      {1250, 0xC8, "Gr\xFCnwald"},
      {65001, 0x00, "Gr\xC3\xBCnwald"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.codePage);
    TFakeLayer layer;
    layer.CodePage = row.codePage;
    layer.Add("NAME", gisFieldTypeString, 12, 0);
    const std::string path = PathOf("cp.dbf");
    std::filesystem::remove(path);
    Write(path, layer, {{{"NAME", "Grünwald"}}});
    const std::string bytes = Slurp(path);
    // Byte 29 of the header holds the language driver for the table's code page.
    EXPECT_EQ(std::uint8_t(bytes[29]), row.driver);
    // "Grünwald" is 8 bytes in pages 1252 and 1250 and 9 in UTF-8. Both fit the 12-wide column.
    EXPECT_EQ(TrimRight(bytes.substr(32 + 32 + 1 + 1, 12)), row.bytes);
    TFakeLayer back;
    back.CodePage = row.codePage;
    TGIS_FileDBF dbf(path, nullptr, nullptr, false, back);
    EXPECT_EQ(dbf.LanguageDriver(), row.driver);
    // A driver byte of 0 maps to code page 0. The UTF-8 row is written with driver 0x00, so it
    // expects 0 rather than 65001.
    EXPECT_EQ(GisDbfLanguageCodePage(dbf.LanguageDriver()), row.driver ? row.codePage : 0);
    EXPECT_EQ(VarToStr(dbf.GetField(1, "NAME")), "Grünwald");
  }
  // A UTF-8 table never gets bytes that are no UTF-8: a value that is not
  // is read as Windows-1252.
  TFakeLayer layer;
  // This layer keeps its default code page. The raw byte 0xFC is written as C3 BC, which is ü in
  // UTF-8.
  layer.Add("NAME", gisFieldTypeString, 12, 0);
  const std::string path = PathOf("raw.dbf");
  Write(path, layer, {{{"NAME", std::string("Gr\xFCnwald")}}});
  EXPECT_EQ(TrimRight(Slurp(path).substr(32 + 32 + 1 + 1, 12)), "Gr\xC3\xBCnwald");

  // The names of a ".cpg" companion, and what we write in one.
  const struct {
    const char* text;
    int codePage;
  } cpg[] = {{"UTF-8", 65001},     {"ISO-8859-1\n", 28591}, {"88591", 28591}, {"1252", 1252},
             {"ANSI 1251", 1251},  {"CP1250", 1250},        {"nonsense", 0},  {"", 0}};
  // These are the spellings a .cpg may hold. A trailing newline is ignored, and "88591" and
  // "ISO-8859-1" both give 28591. An "ANSI " or "CP" prefix before a number gives that Windows
  // page. Unknown or empty text gives 0.
  for (const auto& row : cpg)
    EXPECT_EQ(GisCpgCodePage(row.text), row.codePage) << row.text;
  // The text GisCpgText makes for each page must parse back to the same page, including 866, which
  // none of the spellings above uses.
  for (int page : {65001, 28591, 1252, 1250, 866})
    EXPECT_EQ(GisCpgCodePage(GisCpgText(page)), page) << page;
}

TEST_F(GisFileDBFTest, FieldsWithoutExportNamesKeepTheirColumns) {
  TFakeLayer layer;
  layer.Add("first", gisFieldTypeString, 3, 0);
  layer.Add("second", gisFieldTypeString, 3, 0);
  // Every field loses its export name, yet both columns are written and read back under their own
  // names.
  for (auto& f : layer.Fields)
    f.ExportName.clear();
  const std::string path = PathOf("noexport.dbf");
  // Only "second" gets a value. Reading "b" back under that name shows the column was neither
  // dropped nor shifted onto "first".
  Write(path, layer, {{{"second", "b"}}});
  TFakeLayer back;
  TGIS_FileDBF dbf(path, nullptr, nullptr, false, back);
  ASSERT_EQ(back.FieldCount(), 2);
  // Names keep their letters' case, as other writers keep them.
  EXPECT_EQ(back.Fields[1].Name, "second");
  EXPECT_EQ(VarToStr(dbf.GetField(1, "second")), "b");
}

TEST_F(GisFileDBFTest, WritesWithDotsUnderACommaLocale) {
  // The decimal separator is switched process-wide before writing. The check after Write shows it
  // is still a comma afterwards.
  FormatSettings().DecimalSeparator = ',';
  TFakeLayer layer;
  layer.Add("N", gisFieldTypeNumber, 8, 2);
  const std::string path = PathOf("comma.dbf");
  Write(path, layer, {{{"N", 1.25}}});
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  TFakeLayer back;
  TGIS_FileDBF dbf(path, nullptr, nullptr, false, back);
  EXPECT_EQ(dbf.GetField(1, "N").AsDouble(), 1.25);
  // N(8,2) holds 1.25 right-aligned with a dot: four blanks, then "1.25".
  EXPECT_NE(Slurp(path).find("    1.25"), std::string::npos);
}

TEST_F(GisFileDBFTest, ReadsEveryTypeAndItsBadValues) {
  // A hand-made table: C(3) N(3,0) N(12,0) N(6,2) F(8) L(1) D(8), two names
  // that clash ignoring case.
  struct D {
    const char* name;
    char type;
    int width, decimals;
  } desc[] = {{"ROAD", 'C', 3, 0}, {"road", 'N', 3, 0}, {"BIG", 'N', 12, 0}, {"DEC", 'N', 6, 2},
              {"FL", 'F', 8, 0},   {"OK", 'L', 1, 0},   {"DAY", 'D', 8, 0}};
  // Each record is the seven field texts run together in descriptor order: 3 + 3 + 12 + 6 + 8 + 1
  // + 8 = 41 bytes, or 42 with the flag added below. Record 1 holds a good value of every type,
  // record 2 and record 3 mostly texts that hold no value, and record 4 mixes blanks with more bad
  // text.
  std::string recs[] = {
      "abc"
      "  7"
      "123456789012"
      "  1.50"
      "  -2.5e3"
      "F"
      "20240229",
      "x  "
      "   "
      "           *"
      "******"
      "        "
      "y"
      "20230229",
      "   "
      "*12"
      "          xx"
      "   abc"
      "    1,25"
      "?"
      "        ",
      "   "
      "abc"
      "           0"
      "      "
      "       0"
      " "
      "2024022 ",
  };
  // The header is built by hand. Byte 0 is set to 3 as in written tables, byte 4 holds the record
  // count, bytes 8–9 the header length low byte first, and byte 10 the record length. 32 + 32 * 7
  // + 1 = 257 needs two bytes, so byte 8 gets 1 and byte 9 gets 1.
  std::string file(32, '\0');
  file[0] = 3;
  const int n = int(std::size(desc));
  const int header = 32 + 32 * n + 1, length = 1 + int(recs[0].size());
  file[4] = char(std::size(recs));
  file[8] = char(header & 0xFF);
  file[9] = char(header >> 8);
  file[10] = char(length);
  // Each 32-byte descriptor has the name from offset 0, the type letter at 11, the width at 16 and
  // the decimals at 17. All other bytes stay zero.
  for (const auto& d : desc) {
    std::string e(32, '\0');
    std::memcpy(e.data(), d.name, std::strlen(d.name));
    e[11] = d.type;
    e[16] = char(d.width);
    e[17] = char(d.decimals);
    file += e;
  }
  file += '\x0D';
  for (const auto& r : recs)
    file += " " + r;
  const std::string path = PathOf("read.dbf");
  std::ofstream(path, std::ios::binary) << file;

  TFakeLayer layer;
  TGIS_FileDBF dbf(path, nullptr, nullptr, false, layer);
  ASSERT_EQ(layer.FieldCount(), n);
  // "road" clashes with "ROAD" when case is ignored and is renamed road01. Both columns stay
  // readable under these names.
  EXPECT_EQ(layer.Fields[1].Name, "road01");
  EXPECT_EQ(VarToStr(dbf.GetField(1, "ROAD")), "abc");
  EXPECT_EQ(dbf.GetField(1, "road01").AsInteger(), 7);
  // Twelve digits exceed what 32 bits hold, so this N(12,0) value comes back as a 64-bit integer.
  EXPECT_EQ(dbf.GetField(1, "BIG").VarType(), varInt64);
  EXPECT_EQ(dbf.GetField(1, "BIG").AsInt64(), 123456789012LL);
  EXPECT_EQ(dbf.GetField(1, "DEC").AsDouble(), 1.5);
  // F accepts an exponent: "-2.5e3" reads as -2500.
  EXPECT_EQ(dbf.GetField(1, "FL").AsDouble(), -2500);
  EXPECT_EQ(dbf.GetField(1, "OK").AsBoolean(), false); // a written false reads back
  EXPECT_EQ(dbf.GetField(1, "DAY").AsDateTime(), EncodeDate(2024, 2, 29));
  // Fields can also be named by index, 0 for ROAD and 1 for road01. Trailing blanks are trimmed,
  // so "x  " reads as "x".
  EXPECT_EQ(VarToStr(dbf.GetField(2, 0)), "x");
  // Blanks, blanks ending in "*", and a column full of asterisks each read as null.
  EXPECT_TRUE(dbf.GetField(2, 1).IsNull());
  EXPECT_TRUE(dbf.GetField(2, "BIG").IsNull());
  EXPECT_TRUE(dbf.GetField(2, "DEC").IsNull());
  EXPECT_TRUE(dbf.GetField(2, "FL").IsNull());
  EXPECT_EQ(dbf.GetField(2, "OK").AsBoolean(), true);
  // An impossible date, 2023-02-29, is not null: it reads as the integer 1900. So does the
  // incomplete "2024022 " in record 4.
  EXPECT_EQ(dbf.GetField(2, "DAY").VarType(), varInteger);
  EXPECT_EQ(dbf.GetField(2, "DAY").AsInteger(), 1900);
  EXPECT_TRUE(dbf.GetField(3, "road01").IsNull());
  // BIG itself is stored in this file with no decimals.
  EXPECT_TRUE(dbf.GetField(3, "BIG").IsNull()); // a text that holds no number is no value
  // When reading, F also takes a comma as the decimal point: "    1,25" gives 1.25.
  EXPECT_EQ(dbf.GetField(3, "FL").AsDouble(), 1.25);
  // "?" in a logical column is null, while "F" and "y" read as false and true.
  EXPECT_TRUE(dbf.GetField(3, "OK").IsNull());
  EXPECT_TRUE(dbf.GetField(3, "DAY").IsNull());
  EXPECT_TRUE(dbf.GetField(4, "road01").IsNull());
  EXPECT_TRUE(dbf.GetField(4, "OK").IsNull());
  EXPECT_EQ(dbf.GetField(4, "DAY").AsInteger(), 1900);
  // Records are numbered from 1. Both 0 and one past the last give an empty value, not a null.
  EXPECT_TRUE(dbf.GetField(0, "ROAD").IsEmpty());
  EXPECT_TRUE(dbf.GetField(5, "ROAD").IsEmpty());
  // An unknown name throws, and the message carries the code 0051 and the quoted name.
  try {
    dbf.GetField(1, "NOPE");
    FAIL() << "an unknown field was read";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Message(), "0051 Field \"NOPE\" does not exist or is marked as deleted");
  }
}

TEST_F(GisFileDBFTest, BinaryValuesReadOnlyTheirOwnBytes) {
  // Descriptors: int32 (4), double (8), date (4), int16 (2), int8 (1): the
  // record is 1 + 19 bytes. `lastWidth` changes the last descriptor only.
  auto table = [](int lastWidth) {
    std::string file(32, '\0');
    file[0] = 3;
    file[4] = 2;
    const int header = 32 + 32 * 5 + 1;
    // 32 + 32 * 5 + 1 = 193 fits in byte 8 alone.
    file[8] = char(header);
    // The record length stays 20 whatever lastWidth is. With table(3) the last column starts at
    // byte 19 and runs two bytes past the record's end.
    file[10] = char(1 + 4 + 8 + 4 + 2 + 1);
    const char* names[] = {"I", "D", "T", "S", "B"};
    const char types[] = {'N', 'F', 'D', 'N', 'N'};
    const int widths[] = {4, 8, 4, 2, lastWidth};
    for (int k = 0; k < 5; ++k) {
      std::string e(32, '\0');
      e[0] = names[k][0];
      e[11] = types[k];
      e[16] = char(widths[k]);
      file += e;
    }
    file += '\x0D';
    auto record = [](std::int32_t i, double d, std::uint32_t date, std::int16_t s, std::int8_t b) {
      // The record is first filled with 0xAB. With lastWidth 1, every byte after the flag is then
      // overwritten by a value.
      std::string r(20, '\xAB');
      r[0] = ' ';
      std::memcpy(r.data() + 1, &i, 4);
      std::memcpy(r.data() + 5, &d, 8);
      std::memcpy(r.data() + 13, &date, 4);
      std::memcpy(r.data() + 17, &s, 2);
      std::memcpy(r.data() + 19, &b, 1);
      return r;
    };
    // The binary date holds the year in the low 16 bits, the month in the third byte and the day
    // in the fourth. The second record carries the impossible 2023-02-29, the smallest int16 and
    // the largest int8.
    file += record(-7, 2.5, 2024u | (2u << 16) | (29u << 24), -1, -2);
    file += record(0, 0, 2023u | (2u << 16) | (29u << 24), -32768, 127);
    return file;
  };
  const std::string path = PathOf("binary.dbf");
  std::ofstream(path, std::ios::binary) << table(1);

  TFakeLayer layer;
  TGIS_FileDBF dbf(path, nullptr, nullptr, false, layer);
  ASSERT_EQ(layer.FieldCount(), 5);
  // The owner's binary widths choose the decoding; the file's descriptors
  // place the values, whatever width the owner gives (12 for a 4-byte column).
  layer.Fields[0].BinaryWidth = 12;
  layer.Fields[1].BinaryWidth = 8;
  layer.Fields[2].BinaryWidth = 4;
  layer.Fields[3].BinaryWidth = 2;
  layer.Fields[4].BinaryWidth = 1;
  EXPECT_EQ(dbf.GetField(1, "I").AsInteger(), -7);
  EXPECT_EQ(dbf.GetField(1, "D").AsDouble(), 2.5);
  EXPECT_EQ(dbf.GetField(1, "T").AsDateTime(), EncodeDate(2024, 2, 29));
  // As with text dates, an impossible binary date reads as the integer 1900.
  EXPECT_EQ(dbf.GetField(2, "T").AsInteger(), 1900);
  // A binary date of zero is no date.
  std::string zero = table(1);
  // The offset is 193 bytes of header, plus 20 for the first record, plus 13 to reach T in the
  // second. Zeroing those four bytes stores a date of zero.
  std::memset(zero.data() + (32 + 32 * 5 + 1) + 20 + 13, 0, 4);
  const std::string zeroPath = PathOf("binary-zero.dbf");
  std::ofstream(zeroPath, std::ios::binary) << zero;
  TFakeLayer zeroLayer;
  TGIS_FileDBF zeroDbf(zeroPath, nullptr, nullptr, false, zeroLayer);
  // The binary width is set on this separate owner too, since each layer holds its own fields.
  zeroLayer.Fields[2].BinaryWidth = 4;
  EXPECT_TRUE(zeroDbf.GetField(2, "T").IsNull());
  // Short binary integers are signed.
  EXPECT_EQ(dbf.GetField(1, "S").AsInteger(), -1);
  EXPECT_EQ(dbf.GetField(2, "S").AsInteger(), -32768);
  EXPECT_EQ(dbf.GetField(1, "B").AsInteger(), -2);
  EXPECT_EQ(dbf.GetField(2, "B").AsInteger(), 127);
  // A descriptor reaching past the record end is refused.
  const std::string longer = PathOf("beyond.dbf");
  // B is now 3 wide while the record is still 20 bytes, so B reaches two bytes past its record and
  // reading it must throw.
  std::ofstream(longer, std::ios::binary) << table(3);
  TFakeLayer other;
  TGIS_FileDBF beyond(longer, nullptr, nullptr, false, other);
  other.Fields[4].BinaryWidth = 1;
  EXPECT_THROW(beyond.GetField(1, "B"), EGIS_Exception);
}

TEST_F(GisFileDBFTest, PlaceholdersKeepTheFileColumns) {
  // An owner that replaces the fields read from the file, one of them by a
  // deleted placeholder of another width, still reads every later value at
  // its file position.
  TFakeLayer source;
  source.Add("A", gisFieldTypeString, 3, 0);
  source.Add("SKIP", gisFieldTypeString, 7, 0);
  source.Add("C", gisFieldTypeString, 4, 0);
  const std::string path = PathOf("columns.dbf");
  Write(path, source, {{{"A", "abc"}, {"SKIP", "skipped"}, {"C", "cccc"}}});
  TFakeLayer owner;
  TGIS_FileDBF dbf(path, nullptr, nullptr, false, owner);
  // The owner's fields are replaced after opening. A and C become 10 wide and SKIP a deleted
  // 1-wide placeholder. C is still read at the file's offset 1 + 3 + 7 = 11, not at 1 + 10 + 1 =
  // 12 as the owner's widths would place it.
  owner.Fields.clear();
  owner.AddFieldEx("A", gisFieldTypeString, 10, 0, true, 0);
  owner.AddFieldEx("SKIP", gisFieldTypeString, 1, 0, true, 0);
  owner.Fields.back().Deleted = true;
  owner.AddFieldEx("C", gisFieldTypeString, 10, 0, true, 0);
  EXPECT_EQ(dbf.GetField(1, "A").AsString(), "abc");
  EXPECT_EQ(dbf.GetField(1, "C").AsString(), "cccc");
}

TEST_F(GisFileDBFTest, LengthsBeyondSixteenBitsAreRefusedBeforeWriting) {
  TFakeLayer wide;
  // 300 columns of 254 bytes make a record of 1 + 300 * 254 = 76201 bytes, more than the 65535
  // that 16 bits hold.
  for (int i = 0; i < 300; ++i)
    wide.Add("C" + IntToStr(i), gisFieldTypeString, 254, 0);
  const std::string path = PathOf("wide.dbf");
  {
    // The table is destroyed at the end of this scope, before the file is measured.
    TGIS_FileDBF dbf(path, nullptr, nullptr, true, wide);
    dbf.WriteHeader();
    try {
      dbf.WriteStructure();
      FAIL() << "a record of 76201 bytes was written";
    } catch (const EGIS_Exception& e) {
      // The refusal carries the code 0032.
      EXPECT_EQ(e.Message().substr(0, 4), "0032");
    }
  }
  EXPECT_EQ(Slurp(path).size(), 33u); // the placeholder header and the end mark
  TFakeLayer many;
  // 2100 one-byte columns keep the record at 2101 bytes, but the header would be 32 + 32 * 2100 +
  // 1 = 67233 bytes, also beyond 16 bits. So WriteStructure throws here too.
  for (int i = 0; i < 2100; ++i)
    many.Add("F" + IntToStr(i), gisFieldTypeBoolean, 1, 0);
  TGIS_FileDBF dbf(PathOf("many.dbf"), nullptr, nullptr, true, many);
  dbf.WriteHeader();
  EXPECT_THROW(dbf.WriteStructure(), EGIS_Exception);
}

TEST_F(GisFileDBFTest, DamagedSamplesAndRandomMutations) {
  // The sample directory comes from the environment; without it the test stops at once.
  const char* root = std::getenv("SK_TEST_DATA");
  ASSERT_NE(root, nullptr) << "SK_TEST_DATA is set by CTest";
  const std::string data = std::string(root) + "/dbf/";
  {
    TFakeLayer layer;
    TGIS_FileDBF good(data + "good.dbf", nullptr, nullptr, false, layer);
    ASSERT_GT(layer.FieldCount(), 0);
    EXPECT_GT(good.RecordCount(), 0u);
  }
  // Each damaged sample must be refused in the constructor with EGIS_Exception.
  for (const char* damaged : {"damaged_header.dbf", "damaged_type.dbf"}) {
    TFakeLayer layer;
    EXPECT_THROW(TGIS_FileDBF(data + damaged, nullptr, nullptr, false, layer), EGIS_Exception)
        << damaged;
  }
  const std::string original = Slurp(data + "good.dbf");
  // Seed 17 makes the 3000 mutations identical on every run.
  std::mt19937 rng(17);
  const std::string path = PathOf("mutated.dbf");
  for (int i = 0; i < 3000; ++i) {
    std::string bytes = original;
    // Each round overwrites 1 to 6 random bytes. One round in five also cuts the file to a random
    // shorter length, possibly zero.
    for (int k = 1 + int(rng() % 6); k > 0; --k)
      bytes[rng() % bytes.size()] = char(rng());
    if (rng() % 5 == 0) bytes.resize(rng() % bytes.size());
    // The file is truncated on open so a longer file from the previous round leaves no tail.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // A mutated file may be refused in the constructor with any Exception. Only the first five
    // records are read, and a field that throws EGIS_Exception is skipped so the rest are still
    // tried.
    try {
      TFakeLayer layer;
      TGIS_FileDBF dbf(path, nullptr, nullptr, false, layer);
      for (std::uint32_t r = 1; r <= std::min(dbf.RecordCount(), 5u); ++r)
        for (int f = 0; f < layer.FieldCount(); ++f) {
          try {
            (void)dbf.GetField(r, f);
          } catch (const EGIS_Exception&) {
          }
        }
    } catch (const Exception&) {
    }
  }
}

TEST_F(GisFileDBFTest, RecordCountIsWhatTheFileHolds) {
  const char* root = std::getenv("SK_TEST_DATA");
  ASSERT_NE(root, nullptr) << "SK_TEST_DATA is set by CTest";
  const std::string original = Slurp(std::string(root) + "/dbf/good.dbf");
  std::uint32_t count = 0;
  // The claimed record count is copied from bytes 4–7 and the header length from bytes 8–9.
  std::memcpy(&count, original.data() + 4, 4);
  ASSERT_GT(count, 1u);
  std::uint16_t headerLength = 0;
  std::memcpy(&headerLength, original.data() + 8, 2);
  // headerOnly is the number of bytes to cut so that exactly headerLength bytes, the header alone,
  // remain.
  const std::size_t headerOnly = original.size() - headerLength;
  struct Row {
    const char* name;
    std::uint32_t claim;
    std::size_t cut; // bytes taken from the file's end
    std::uint32_t expected;
  };
  // In every row, RecordCount is never more than the claim or the whole records after the header.
  // Cutting 2 bytes leaves the last record incomplete and gives count - 1. A claim of 0xFFFFFFFF
  // or of count + 1 falls back to count. HeaderRecordCount always returns the claim as written.
  const Row rows[] = {
      {"the header's own count", count, 0, count},
      {"a smaller claim stays", count - 1, 0, count - 1},
      {"four billion records claimed", 0xFFFFFFFFu, 0, count},
      {"one more than written", count + 1, 0, count},
      {"last record cut short", count, 2, count - 1},
      {"only the header", 5, headerOnly, 0},
  };
  for (const Row& r : rows) {
    std::string bytes = original;
    std::memcpy(bytes.data() + 4, &r.claim, 4);
    // The claim is patched first and the file shortened afterwards, so the count field survives
    // every cut.
    bytes.resize(bytes.size() - r.cut);
    const std::string path = PathOf("claim.dbf");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    TFakeLayer layer;
    TGIS_FileDBF dbf(path, nullptr, nullptr, false, layer);
    EXPECT_EQ(dbf.RecordCount(), r.expected) << r.name;
    EXPECT_EQ(dbf.HeaderRecordCount(), r.claim) << r.name;
    ASSERT_GT(layer.FieldCount(), 0);
    if (r.expected > 0) {
      // The last counted record must read without throwing, and the one after it must be empty.
      EXPECT_NO_THROW((void)dbf.GetField(r.expected, 0)) << r.name;
    }
    EXPECT_TRUE(dbf.GetField(r.expected + 1, 0).IsEmpty()) << r.name;
  }
}

TEST_F(GisFileDBFTest, GdalReadsWhatWeWrite) {
  SK_REQUIRE_TOOL("ogr2ogr", "gdal-bin");
  TFakeLayer layer;
  layer.Add("name", gisFieldTypeString, 9, 0);
  layer.Add("Population Count", gisFieldTypeNumber, 5, 1);
  layer.Add("f", gisFieldTypeFloat, 20, 5);
  layer.Add("ok", gisFieldTypeBoolean, 1, 0);
  layer.Add("day", gisFieldTypeDate, 8, 0);
  // "Population Count" is written under the export name POPULATION1.
  layer.Fields[1].ExportName = "POPULATION1";
  const std::string path = PathOf("ours.dbf");
  Write(path, layer,
        {{{"name", "Ljubljana"},
          {"Population Count", 123.4},
          {"f", 1e150},
          {"ok", true},
          {"day", Variant::FromDate(EncodeDate(2024, 2, 29))}},
         {{"name", "Ž"}, {"Population Count", -2.25}, {"f", std::nan("")}, {"ok", false}},
         {{"Population Count", Variant::MakeNull()}, {"f", -1.5}}});
  // ogr2ogr prints the table as CSV on standard output through /vsistdout/.
  const std::string dump = "ogr2ogr -f CSV /vsistdout/ " + path + " ";
  // N(5,1) holds -2.25 as "-2.3", rounded away from zero. The logical column reads as Y or N and
  // the date as 2024/02/29. The third row has no name, logical or date and a null number, so it is
  // all empty. The columns are selected in capitals, while the header line shows the names as
  // stored.
  EXPECT_EQ(RunCommand(dump + "-select NAME,POPULATION1,OK,DAY 2>/dev/null"),
            "name,POPULATION1,ok,day\n"
            "Ljubljana,123.4,Y,2024/02/29\n"
            "Ž,-2.3,N,\n"
            ",,,\n");
  // Floats: the huge one keeps its exponent, NaN is missing.
  EXPECT_EQ(
      RunCommand(dump + "-select NAME,OK -where \"F > 9.999e149 AND F < 1.0001e150\" 2>/dev/null"),
      "name,ok\nLjubljana,Y\n");
  // The -1.5 row has no name and no logical value, so its CSV line is a lone comma.
  EXPECT_EQ(RunCommand(dump + "-select NAME,OK -where \"F = -1.5\" 2>/dev/null"), "name,ok\n,\n");
  EXPECT_EQ(RunCommand(dump + "-select NAME,OK -where \"F IS NULL\" 2>/dev/null"),
            "name,ok\nŽ,N\n");
}

TEST_F(GisFileDBFTest, WeReadWhatGdalWrites) {
  SK_REQUIRE_TOOL("ogr2ogr", "gdal-bin");
  const std::string csv = PathOf("in.csv");
  std::ofstream(csv) << "txt,cnt,amount,day\n"
                        "Škofja Loka,12,1.5,2024/02/29\n"
                        ",,,\n"
                        "x,-7,-2.25,1999/12/31\n";
  // The .csvt companion gives ogr2ogr each column's type and width, here text of 20, integer of 6,
  // real of 12.3 and a date.
  std::ofstream(PathOf("in.csvt")) << "String(20),Integer(6),Real(12.3),Date\n";
  for (const char* encoding : {"UTF-8", "ISO-8859-1"}) {
    const std::string out = PathOf(std::string("gdal_") + encoding + ".dbf");
    // The command's output is discarded. Whether it worked is judged only by the file existing
    // afterwards.
    RunCommand("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=" + std::string(encoding) + " " + out +
               " " + csv + " 2>/dev/null");
    ASSERT_TRUE(std::filesystem::exists(out)) << encoding;
    TFakeLayer layer;
    TGIS_FileDBF dbf(out, nullptr, nullptr, false, layer);
    ASSERT_EQ(layer.FieldCount(), 4);
    ASSERT_EQ(dbf.RecordCount(), 3u);
    const std::string name = VarToStr(dbf.GetField(1, "txt"));
    // The UTF-8 table must give the exact name back, while for ISO-8859-1 only the length of the
    // 11-letter name is checked.
    if (std::string(encoding) == "UTF-8")
      EXPECT_EQ(name, "Škofja Loka");
    else
      EXPECT_EQ(name.size(), 11u); // one byte per letter in the table's code page
    EXPECT_EQ(dbf.GetField(1, "cnt").AsInteger(), 12);
    EXPECT_EQ(dbf.GetField(1, "amount").AsDouble(), 1.5);
    EXPECT_EQ(dbf.GetField(1, "day").AsDateTime(), EncodeDate(2024, 2, 29));
    // The all-empty CSV row reads back as empty text and as null for the integer, real and date
    // columns.
    EXPECT_TRUE(VarToStr(dbf.GetField(2, "txt")).empty());
    EXPECT_TRUE(dbf.GetField(2, "cnt").IsNull());
    EXPECT_TRUE(dbf.GetField(2, "amount").IsNull());
    EXPECT_TRUE(dbf.GetField(2, "day").IsNull());
    // The third row checks negative values in both the integer and real columns.
    EXPECT_EQ(dbf.GetField(3, "cnt").AsInteger(), -7);
    EXPECT_EQ(dbf.GetField(3, "amount").AsDouble(), -2.25);
  }
}
