#include "platform/rtl/CodePages.h"

#include "platform/rtl/Strings.h"

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <dlfcn.h>
#include <iconv.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Strings.h"

namespace {

// The converter itself, the oracle other programs read files through: the
// whole text at once; false where it does not know a name or a text does
// not convert.
bool IconvConvert(const std::string& to, const std::string& from, const std::string& text,
                  std::string& out) {
  const iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string buffer(text.size() * 8 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* dst = buffer.data();
  std::size_t dstLeft = buffer.size();
  const bool ok = iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  out.assign(buffer.data(), dst);
  return ok && inLeft == 0;
}

} // namespace

// Every converter this program opens is counted (the C library's own
// iconv_open does the work): what a conversion costs is told by the
// converters it opens.
namespace {
std::atomic<int> convertersOpened{0};
} // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
  using Open = iconv_t (*)(const char*, const char*);
  static const Open libraryOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "iconv_open"));
  ++convertersOpened;
  return libraryOpen(to, from);
}

TEST(CodePages, ConversionTable) {
  const struct {
    const char* what;
    std::string text;
    int from, to;
    std::string expected;
    bool kept; // every character has its bytes in the target page
  } rows[] = {
      {"euro into 1252", "\xE2\x82\xAC", 65001, 1252, "\x80", true},
      {"euro out of 1252", "\x80", 1252, 65001, "\xE2\x82\xAC", true},
      {"1250 S caron", "\x8A", 1250, 65001, "\xC5\xA0", true},
      {"1252 to 1250 keeps e acute", "caf\xE9", 1252, 1250, "caf\xE9", true},
      {"1251 to UTF-8", "\xC0\xE1", 1251, 65001, "\xD0\x90\xD0\xB1", true},
      {"Latin-1 page", "\xFC", 28591, 65001, "\xC3\xBC", true},
      {"Shift-JIS", "\x93\xFA", 932, 65001, "\xE6\x97\xA5", true},
      {"cannot encode: one ? per character",
       "a\xE6\x97\xA5\xE6\x9C\xAC"
       "b",
       65001, 1252, "a??b", false},
      {"cannot encode in iconv page", "\xE6\x97\xA5x", 65001, 1250, "?x", false},
      {"bad UTF-8 read as 1252", "caf\xE9", 65001, 1250, "caf\xE9", true},
      // A byte that starts no valid sequence of a multi-byte page becomes
      // U+FFFD; every valid character around it is kept.
      {"bad Shift-JIS byte replaced", "\x81", 932, 65001, "\xEF\xBF\xBD", true},
      {"Shift-JIS cut last character", "\x93\x8C\x8B\x9E\x93\x73\x8D\x60\x8D", 932, 65001,
       "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE6\xB8\xAF\xEF\xBF\xBD", true},
      {"GBK cut last character", "\xB1\xB1\xBE\xA9\xCA", 936, 65001,
       "\xE5\x8C\x97\xE4\xBA\xAC\xEF\xBF\xBD", true},
      {"Korean cut last character", "\xBC\xAD\xBF\xEF\xC6", 949, 65001,
       "\xEC\x84\x9C\xEC\x9A\xB8\xEF\xBF\xBD", true},
      {"bad byte inside Shift-JIS", "\x93\x8C\x80\x8B\x9E", 932, 65001,
       "\xE6\x9D\xB1\xEF\xBF\xBD\xE4\xBA\xAC", true},
      {"cut Shift-JIS into 1252", "\x93\x8C\x8D", 932, 1252, "??", false},
      // 949's converter passes over this pair itself and reports it at the
      // byte after it, or past the end.
      {"949 pair passed over, at the end", "\xA2\xE8", 949, 65001, "\xEF\xBF\xBD", true},
      {"949 pair passed over, inside", "x\xA2\xE8" "A\xBC\xAD", 949, 65001,
       "x\xEF\xBF\xBD" "A\xEC\x84\x9C", true},
      // UTF-8 with a damaged byte: the same; single-byte text: read as 1252.
      {"UTF-8 cut last character", "Gr\xC3\xBCnwald Stra\xC3", 65001, 1250,
       "Gr\xFCnwald Stra?", false},
      {"UTF-8 cut last character into 1252", "\xC3\xBC\xC3", 65001, 1252, "\xFC?", false},
      {"bad bytes keep every byte through 1252", "\xFF\x80\x81\xC3", 65001, 1252,
       "\xFF\x80\x81\xC3", true},
      {"unknown source page", "abc", 12345, 65001, "", false},
      {"unknown target page", "abc", 65001, 12345, "", false},
      {"equal pages: bytes unchanged, even bad ones", "\xFF\xFE", 65001, 65001, "\xFF\xFE", true},
      {"equal unknown pages", "abc", 12345, 12345, "abc", true},
      {"empty text", "", 1252, 65001, "", true},
      {"NUL survives", std::string("a\0b", 3), 1252, 65001, std::string("a\0b", 3), true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ConvertCodePage(row.text, row.from, row.to), row.expected) << row.what;
    std::string out = "stale";
    EXPECT_EQ(TryConvertCodePage(row.text, row.from, row.to, out), row.kept) << row.what;
    EXPECT_EQ(out, row.expected) << row.what;
  }
}

// A byte a single-byte page leaves undefined decodes on its own (to the
// character of the same number); the letters around it stay in their page,
// and the round trip gives the bytes back.
TEST(CodePages, UndefinedBytesOfSingleBytePages) {
  const struct {
    int page;
    std::string bytes;
    std::string utf8;
  } rows[] = {
      {1250, "\x8A\x81\x9A", "Š\u0081š"}, {1250, "\x8A\x83\x9A", "Š\u0083š"},
      {1250, "\x8A\x88\x9A", "Š\u0088š"}, {1250, "\x8A\x90\x9A", "Š\u0090š"},
      {1250, "\x8A\x98\x9A", "Š\u0098š"}, {1251, "\xCF\xF0\xE8\x98\xE2", "При\u0098в"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CodePageToUtf8(row.bytes, row.page), row.utf8) << row.page;
    EXPECT_EQ(Utf8ToCodePage(row.utf8, row.page), row.bytes) << row.page;
  }
  // Only undefined bytes encode that way: a C1 character whose byte is a
  // letter of the page still cannot be encoded.
  EXPECT_EQ(Utf8ToCodePage("\u008A", 1250), "?");
  std::string out;
  EXPECT_FALSE(TryConvertCodePage("\u008A", CP_UTF8, 1250, out));
  EXPECT_TRUE(TryConvertCodePage("\u0081", CP_UTF8, 1250, out));
  EXPECT_EQ(out, "\x81");
}

TEST(CodePages, EveryByteSurvivesA1252RoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i)
    all += static_cast<char>(i);
  const std::string utf8 = CodePageToUtf8(all, 1252);
  EXPECT_EQ(Utf8ToCodePage(utf8, 1252), all);
  // Not valid UTF-8, so "UTF-8" text of these bytes is read as 1252 too.
  EXPECT_EQ(ConvertCodePage(all, 65001, 1252), all);
  EXPECT_EQ(WideToCodePage(CodePageToWide(all, 1252), 1252), all);
}

TEST(CodePages, SystemCodePage) {
  const struct {
    const char* locale;
    int codePage;
  } rows[] = {
      {"de_DE.UTF-8", 65001},
      {"en_US.utf8", 65001},
      {"C", 65001},
      {"POSIX", 65001},
      {"", 65001},
      {"ru_RU.CP1251", 1251},
      {"pl_PL.ISO-8859-2", 28592},
      {"en_US.iso885915@euro", 28605},
      {"ja_JP.SJIS", 100932},
      {"xx_XX.WINDOWS-1250", 1250},
      {"xx_XX.SOMETHING", 65001},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CodePageFromLocale(row.locale), row.codePage) << row.locale;

  SetACP(1250);
  EXPECT_EQ(GetACP(), 1250);
  EXPECT_EQ(ConvertCodePage("\x8A", CP_ACP, 65001), "\xC5\xA0"); // CP_ACP is the system page
  EXPECT_EQ(CodePageToCharset(CP_ACP), 238);
  ResetACP();
  EXPECT_EQ(GetACP(), CodePageFromLocale(std::getenv("LC_ALL")     ? std::getenv("LC_ALL")
                                         : std::getenv("LC_CTYPE") ? std::getenv("LC_CTYPE")
                                         : std::getenv("LANG")     ? std::getenv("LANG")
                                                                   : ""));
}

TEST(CodePages, CodePageFromName) {
  // Names as .cpg files, MapInfo tables and databases give them.
  const struct {
    const char* name;
    int codePage;
  } rows[] = {
      {"UTF-8", 65001},     {"utf8", 65001},       {"ISO-8859-1", 28591}, {"ISO8859_2", 28592},
      {"88591", 28591},     {"8859-5", 28595},     {"LATIN1", 28591},     {"ISO-8859-15", 28605},
      {"CP1251", 1251},     {"WINDOWS-1250", 1250}, {"ANSI 1252", 1252},  {"1252", 1252},
      {" 65001\r\n", 65001}, {"KOI8-R", 20866},    {"", 0},              {"Neutral", 0},
      // As other programs write the pages, in their cases and punctuation.
      {"GB18030", 54936},   {"gb18030", 54936},    {"54936", 54936},      {"EUC-KR", 51949},
      {"euckr", 51949},     {"EUC-JP", 51932},     {"EUCJP", 51932},      {"51932", 51932},
      {"ISO-8859-13", 28603}, {"ISO8859_13", 28603}, {"885913", 28603},   {"iso-8859-16", 28606},
      {"ISO-8859-10", 28600}, {"LATIN6", 28600},   {"LATIN7", 28603},     {"Big5-HKSCS", 951},
      {"BIG5HKSCS", 951},   {"big5", 950},         {"Shift_JIS", 100932}, {"SJIS", 100932},
      {"MS932", 932},       {"KSC5601", 949},      {"UHC", 949},          {"JOHAB", 1361},
      {"GBK", 936},         {"GB2312", 20936},       {"US-ASCII", 20127},   {"ASCII", 20127},
      {"20127", 20127},     {"IBM850", 850},       {"DOS866", 866},       {"macintosh", 10000},
      {"CP10007", 10007}, {"KOI8U", 21866},   {"windows-874", 874},  {"TIS-620", 100874},
      {"UTF-16", 1200},     {"1200", 1200},        {"WindowsLatin2", 1250}, {"OEM", 0},
      {"SYSTEM", 0},        {"UTF-9", 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CodePageFromName(row.name), row.codePage) << row.name;
}

// Every page of the table: known by each of its names and numbers, and
// convertible exactly where the converter converts it (it keeps the letters,
// digits and punctuation of file formats, and a text of the page goes
// through UTF-8 and back byte for byte; a national page may give '\\', '~'
// or '%' a sign of its own); a page the converter does not convert is
// listed and refused.
TEST(CodePages, EveryPageOfTheTableByEachNameAndNumberConvertsOrIsRefused) {
  std::string ascii = " \t\r\n\"',.-+()/:;=_";
  for (char c = '0'; c <= '9'; ++c)
    ascii += c;
  for (char c = 'A'; c <= 'Z'; ++c)
    ascii += {c, char(c + 32)};
  std::size_t convertible = 0;
  for (const int page : KnownCodePages()) {
    SCOPED_TRACE(page);
    std::string there, back;
    bool roundTrip = TryConvertCodePage(ascii, CP_UTF8, page, there) && there == ascii &&
                     TryConvertCodePage(there, page, CP_UTF8, back) && back == ascii;
    for (char b = 1; roundTrip && b < 0x7F; ++b)
      roundTrip = CodePageToWide(std::string(1, b), page).size() == 1;
    EXPECT_EQ(IsCodePageSupported(page), roundTrip);
    convertible += roundTrip ? 1 : 0;
    EXPECT_EQ(CodePageFromName(CodePageName(page)), page) << CodePageName(page);
    EXPECT_EQ(CodePageFromName(CodePageFileName(page)), page) << CodePageFileName(page);
    if (const std::string mapInfo = CodePageMapInfoCharset(page); !mapInfo.empty()) {
      EXPECT_EQ(CodePageFromMapInfoCharset(mapInfo), page) << mapInfo;
    }
    if (const int driver = CodePageLanguageDriver(page); driver != 0) {
      EXPECT_EQ(CodePageFromLanguageDriver(driver), page) << driver;
    }
    if (const int charset = CodePageToCharset(page); charset != 1) {
      EXPECT_EQ(CodePageFromCharset(charset), page) << charset;
    }
    // Every byte of a single-byte page reads as a character and goes back
    // (a byte the page leaves undefined reads as the character of its
    // number, which the page may hold at another byte).
    if (roundTrip && IsSingleByteCodePage(page)) {
      for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string byte(1, char(b));
        const std::string utf8 = CodePageToUtf8(byte, page);
        EXPECT_TRUE(IsValidUtf8(utf8) && !utf8.empty()) << b;
        char32_t c = 0;
        if (Utf8DecodeAt(utf8, 0, c) == utf8.size() && c == char32_t(b)) continue;
        // A code only the Windows page of a narrow standard has reads as
        // there, and is not written under the standard's name.
        std::string oracle;
        if (CodePageSuperset(page) != 0 && !IconvConvert("UTF-8", CodePageName(page), byte, oracle)) {
          EXPECT_EQ(CodePageToUtf8(byte, CodePageSuperset(page)), utf8) << b;
          EXPECT_EQ(Utf8ToCodePage(utf8, page), "?") << b;
          continue;
        }
        EXPECT_EQ(Utf8ToCodePage(utf8, page), byte) << b;
      }
    }
  }
  EXPECT_GT(convertible, 50U);

  // Texts of the pages other programs name, each way through the converter.
  const struct {
    int page;
    std::string bytes, utf8;
  } texts[] = {
      {54936, "\xB1\xB1\xBE\xA9\xCA\xD0\x94\x39\xFC\x36", "北京市😀"},
      {51949, "\xBC\xAD\xBF\xEF", "서울"},
      {51932, "\xC5\xEC\xB5\xFE", "東京"},
      {951, "\xAD\xBB\xB4\xE4\x88\x40", "香港\u31C0"},
      {28603, "\xD0iauliai", "Šiauliai"},
      {28606, "\xAA" "tefan", "Ștefan"},
      {28600, "\xAF\xBF", "Ŋŋ"},
      {20127, "plain", "plain"},
      {21866, "\xEB\xC9\xA7\xD7", "Київ"},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.page);
    EXPECT_TRUE(IsCodePageSupported(t.page));
    EXPECT_EQ(CodePageToUtf8(t.bytes, t.page), t.utf8);
    std::string out;
    EXPECT_TRUE(TryConvertCodePage(t.utf8, CP_UTF8, t.page, out));
    EXPECT_EQ(out, t.bytes);
  }
  // A byte ASCII does not define reads as no character, and no character
  // beyond ASCII is written into it.
  EXPECT_EQ(CodePageToUtf8("caf\xE9", 20127), "caf\uFFFD");
  std::string out;
  EXPECT_FALSE(TryConvertCodePage("café", CP_UTF8, 20127, out));
  // Listed, named by other programs, but no page this build converts.
  for (const int page : {1200, 1201, 12000, 12001, 10006, 720, 99999, -5})
    EXPECT_FALSE(IsCodePageSupported(page)) << page;
}

TEST(CodePages, ToValidUtf8) {
  EXPECT_EQ(ToValidUtf8("Gr\xC3\xBCnwald"), "Gr\xC3\xBCnwald"); // valid: as it stands
  EXPECT_EQ(ToValidUtf8("Gr\xFCnwald \x80"), "Gr\xC3\xBCnwald \xE2\x82\xAC"); // read as 1252
  EXPECT_EQ(ToValidUtf8("Gr\xC3\xBCnwald Stra\xC3"), "Gr\xC3\xBCnwald Stra\xEF\xBF\xBD");
  // A bad byte before the end: not cut UTF-8, so single-byte text.
  EXPECT_EQ(ToValidUtf8("\xC3\xBC\xFF\xE6\x97"), "\xC3\x83\xC2\xBC\xC3\xBF\xC3\xA6\xE2\x80\x94");
  EXPECT_EQ(ToValidUtf8(""), "");
}

TEST(CodePages, OnlyUtf8CutAtItsEndReadsAsDamagedUtf8) {
  // Text that is not valid UTF-8 is cut UTF-8 only where every byte before
  // an incomplete last sequence is valid UTF-8 with a multi-byte character
  // in it; any other text is single-byte text and reads as Windows-1252.
  const std::string bad = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      // Latin-1 values whose letters before a sign of 80-BF look like one
      // UTF-8 sequence.
      {"guillemets around CAFÉ", "\xAB" "CAF\xC9\xBB", "«CAFÉ»"},
      {"Ü³ über", "\xDC\xB3 \xFC" "ber", "Ü³ über"},
      {"ß° then ä", "Stra\xDF\xB0 \xE4rger", "Straß° ärger"},
      {"é at the end", "caf\xE9", "café"},
      {"é and a letter before a Latin-1 letter", "\xC3\xA9t\xE9x", "Ã©téx"},
      {"a valid three-byte look-alike then ÿ", "\xE2\x82\xAC \xFF", "â‚¬ ÿ"},
      // Cut UTF-8: each whole character stays, the cut one is one U+FFFD.
      {"two-byte character cut", "Gr\xC3\xBCnwald Stra\xC3", "Grünwald Stra" + bad},
      {"é then a three-byte character cut", "\xC3\xA9t\xE9", "ét" + bad},
      {"three-byte character cut after one byte", "東京\xE9", "東京" + bad},
      {"three-byte character cut after two bytes", "東京\xE9\x83", "東京" + bad},
      {"four-byte character cut after one byte", "😀\xF0", "😀" + bad},
      {"four-byte character cut after two bytes", "😀\xF0\x9F", "😀" + bad},
      {"four-byte character cut after three bytes", "😀x\xF0\x9F\x98", "😀x" + bad},
      // Not a possible start of a character at the end: single-byte text.
      {"surrogate start", "ü\xED\xA0", "Ã¼\xC3\xAD\xC2\xA0"},
      {"continuation byte alone", "ü\x80", "Ã¼€"},
      {"overlong start", "ü\xE0\x80", "Ã¼à€"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToValidUtf8(c.bytes), c.utf8);
    // Single-byte text keeps every byte through 1252.
    if (c.utf8.find(bad) == std::string::npos) {
      EXPECT_EQ(ConvertCodePage(c.bytes, CP_UTF8, 1252), c.bytes);
    }
  }
  // Every Latin-1 capital or ß before every sign of A0-BF, a blank and a
  // small letter: read as Windows-1252, as before the rule for cut text.
  for (int lead = 0xC0; lead <= 0xDF; ++lead)
    for (int sign = 0xA0; sign <= 0xBF; ++sign)
      for (int letter : {0xE4, 0xE9, 0xF6, 0xFC}) {
        const std::string text = {char(lead), char(sign), ' ', char(letter), 'x'};
        ASSERT_EQ(ToValidUtf8(text), CodePageToUtf8(text, 1252)) << lead << " " << sign;
      }
  // Every valid text cut at every byte: whole characters stay, a cut inside
  // a multi-byte character after another one is one U+FFFD.
  for (const std::string whole : {"Grünwald Straße", "東京都港区", "😀🌍 ok ü", "ab€"}) {
    std::size_t firstEnd = 0; // the end of the first multi-byte character
    while (firstEnd < whole.size() && (unsigned char)(whole[firstEnd]) < 0x80)
      ++firstEnd;
    while (firstEnd + 1 < whole.size() && ((unsigned char)(whole[firstEnd + 1]) & 0xC0) == 0x80)
      ++firstEnd;
    ++firstEnd;
    for (std::size_t cut = 1; cut <= whole.size(); ++cut) {
      SCOPED_TRACE(whole.substr(0, cut));
      const std::string text = whole.substr(0, cut);
      std::size_t start = cut;
      while (start > 0 && ((unsigned char)(whole[start]) & 0xC0) == 0x80 && start < whole.size())
        --start;
      if (start == cut || cut == whole.size()) {
        EXPECT_EQ(ToValidUtf8(text), text); // on a character boundary
      } else if (start >= firstEnd) {
        EXPECT_EQ(ToValidUtf8(text), text.substr(0, start) + bad);
      } else {
        EXPECT_EQ(ToValidUtf8(text), CodePageToUtf8(text, 1252)); // nothing whole but ASCII
      }
    }
  }
}

TEST(CodePages, NamesAndSupport) {
  EXPECT_EQ(CodePageName(65001), "UTF-8");
  EXPECT_EQ(CodePageName(28591), "ISO-8859-1");
  EXPECT_EQ(CodePageName(10000), "MACINTOSH");
  EXPECT_EQ(CodePageName(1250), "CP1250");
  for (int page : {437,  850,  874,  932,  936,  949,  950,  1250,  1251,  1252,
                   1253, 1254, 1255, 1256, 1257, 1258, 1361, 10000, 28591, 65001})
    EXPECT_TRUE(IsCodePageSupported(page)) << page;
  EXPECT_FALSE(IsCodePageSupported(12345));
  EXPECT_FALSE(IsCodePageSupported(-1));
}

TEST(CodePages, CharsetTable) {
  const int rows[][2] = {{1250, 238}, {1251, 204}, {1252, 0},   {1253, 161}, {1254, 162},
                         {1255, 177}, {1256, 178}, {1257, 186}, {1258, 163}, {874, 222},
                         {932, 128},  {936, 134},  {949, 129},  {950, 136},  {1361, 130},
                         {65001, 1},  {437, 1},    {12345, 1}};
  for (const auto& row : rows)
    EXPECT_EQ(CodePageToCharset(row[0]), row[1]) << row[0];
}

TEST(CodePages, Utf16) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xD800, u'y', 0xDC00}), "x?y?");
  EXPECT_EQ(Utf8ToUtf16("\xE9"), std::u16string{0x00E9}); // bad UTF-8 read as 1252
  EXPECT_EQ(CodePageToWide("\x80", 1252), std::u16string{0x20AC});
  EXPECT_EQ(WideToCodePage(u"\u20AC\u4E00", 1252), "\x80?");
  EXPECT_EQ(CodePageToWide("x", 12345), std::u16string());
}

TEST(CodePages, UTF8ThatNamesItselfKeepsEveryValidCharacterWhereverABadByteStands) {
  // Valid texts with a stray byte at every character boundary, and split in
  // two at every byte (the end of the first part and the start of the second
  // cut inside a character): every whole character reads as itself, each
  // stray byte, cut character's beginning or lone continuation byte as one
  // U+FFFD. Text that names no code page reads so where its table reads as
  // UTF-8.
  const std::string bad = "\xEF\xBF\xBD";
  auto continuation = [](char c) { return (std::uint8_t(c) & 0xC0) == 0x80; };
  for (const std::string whole : {"\xBCnwald 東京都", "Grünwald Straße", "😀🌍 ok ü", "ab€"}) {
    const std::string valid = whole[0] == '\xBC' ? whole.substr(1) : whole;
    for (std::size_t at = 0; at <= valid.size(); ++at) {
      if (at < valid.size() && continuation(valid[at])) continue;
      for (const char stray : {'\x80', '\xBC', '\xC3', '\xE9', '\xF0', '\xFF'}) {
        const std::string text = valid.substr(0, at) + stray + valid.substr(at);
        SCOPED_TRACE(text);
        EXPECT_EQ(RepairUtf8(text), valid.substr(0, at) + bad + valid.substr(at));
        // Text that names no code page with a character of several bytes:
        // the same where its table reads as UTF-8; else Windows-1252 where
        // the stray byte stands inside it (a cut at its end is UTF-8).
        std::size_t multiByte = 0;
        for (const char c : valid)
          multiByte += (std::uint8_t(c) & 0xC0) == 0xC0;
        if (multiByte >= 1) {
          EXPECT_EQ(ToValidUtf8(text, true), RepairUtf8(text));
        }
        if (multiByte >= 1 && at < valid.size()) {
          EXPECT_EQ(ToValidUtf8(text, false), CodePageToUtf8(text, 1252));
        }
        // Text of no table: so where it is mostly UTF-8.
        if (multiByte >= 2) {
          EXPECT_EQ(ToValidUtf8(text), RepairUtf8(text));
        }
      }
    }
    for (std::size_t cut = 1; cut < valid.size(); ++cut) {
      std::size_t start = cut; // the first byte of the character cut
      while (start > 0 && continuation(valid[start]))
        --start;
      const std::string first = valid.substr(0, cut), second = valid.substr(cut);
      SCOPED_TRACE(first + "|" + second);
      EXPECT_EQ(RepairUtf8(first), start == cut ? first : first.substr(0, start) + bad);
      std::size_t lone = 0;
      while (lone < second.size() && continuation(second[lone]))
        ++lone;
      std::string expected;
      for (std::size_t i = 0; i < lone; ++i)
        expected += bad;
      EXPECT_EQ(RepairUtf8(second), expected + second.substr(lone));
    }
  }
  // The issue's value: a bad byte at the start of a UTF-8 text.
  EXPECT_EQ(RepairUtf8("\xBCnwald 東京都"), bad + "nwald 東京都");
  EXPECT_EQ(ConvertCodePage("\xBCnwald 東京都", CP_UTF8, 932), "?nwald " + Utf8ToCodePage("東京都", 932));
  // Text that names no code page with one stray Windows-1252 byte among
  // UTF-8 characters: UTF-8 with one U+FFFD.
  EXPECT_EQ(ToValidUtf8("Müller \x96 Straße"), "Müller " + bad + " Straße");
  EXPECT_EQ(ToValidUtf8("東京都\x96港区"), "東京都" + bad + "港区");
}

TEST(CodePages, OnlyATableWhoseValuesSayMoreFor1252IsA1252Table) {
  // Values of each kind: UTF-8 by itself, bytes no UTF-8 writer makes (and a
  // value that says both, counted with them), and values that say nothing.
  const std::string utf8 = "Z\xC3\xBCrich", single = "M\xFCller", mixed = "R\xC9SERV\xC9\xA0!",
                    cut = "JO\xC3", ascii = "Bern";
  struct TCase {
    const char* name;
    int utf8, single, mixed, silent;
    bool singleByte, readsAsUtf8;
  };
  const TCase cases[] = {
      {"no values", 0, 0, 0, 0, false, false},
      {"no evidence: ASCII, blank and cut values", 0, 0, 0, 5, false, false},
      {"a tie", 1, 1, 0, 3, false, false},
      {"a tie with a value that says both", 2, 1, 1, 0, false, false},
      {"one more 1252 value", 1, 2, 0, 0, true, false},
      {"one more value that says both", 1, 1, 1, 0, true, false},
      {"one more UTF-8 value", 2, 1, 0, 0, false, true},
      {"far more 1252 values", 1, 40, 2, 10, true, false},
      {"far more UTF-8 values", 40, 1, 2, 10, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TUtf8Tally tally;
    for (int i = 0; i < c.utf8; ++i) tally.Add(utf8);
    for (int i = 0; i < c.single; ++i) tally.Add(single);
    for (int i = 0; i < c.mixed; ++i) tally.Add(mixed);
    for (int i = 0; i < c.silent; ++i) tally.Add(i % 3 == 0 ? std::string() : i % 3 == 1 ? ascii : cut);
    EXPECT_EQ(tally.IsSingleByte(), c.singleByte);
    EXPECT_EQ(tally.ReadsAsUtf8(), c.readsAsUtf8);
    // Never both.
    EXPECT_FALSE(tally.IsSingleByte() && tally.ReadsAsUtf8());
  }
}

TEST(CodePages, TextIsComposedBeforeItIsEncoded) {
  struct TCase {
    std::string typed, composed;
    int page;
    std::string bytes; // in the page; '' where the page lacks a character
  };
  const TCase cases[] = {
      {"Cafe\u0301", "Café", 1252, "Caf\xE9"},
      {"Zu\u0308rich A\u030Angstro\u0308m", "Zürich Ångström", 1252, "Z\xFCrich \xC5ngstr\xF6m"},
      {"Lo\u0301dz\u0301", "Lódź", 1250, "L\xF3" "d\x9F"},
      {"Ĭ\u0301", "Ĭ\u0301", 1252, ""},          // no composed form: stays, and 1252 lacks it
      {"e\u0301\u0323", "\u1EB9\u0301", 1252, ""}, // marks reordered; 1252 lacks the result
      {"already composed: Łódź", "already composed: Łódź", 1250, "already composed: \xA3\xF3" "d\x9F"},
      {"ASCII only", "ASCII only", 1252, "ASCII only"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ComposeUtf8(c.typed), c.composed);
    EXPECT_EQ(ComposeUtf8(c.composed), c.composed);
    std::string out;
    EXPECT_EQ(TryConvertCodePage(c.typed, CP_UTF8, c.page, out), !c.bytes.empty());
    if (!c.bytes.empty()) {
      EXPECT_EQ(out, c.bytes);
      EXPECT_EQ(CodePageToUtf8(out, c.page), c.composed);
    }
    // UTF-8 keeps the text as typed.
    EXPECT_EQ(Utf8ToCodePage(c.typed, CP_UTF8), c.typed);
  }
  // Bytes that are no UTF-8 are left as they are.
  EXPECT_EQ(ComposeUtf8("M\xFCller"), "M\xFCller");
}

TEST(CodePages, APageKeepsItsOwnCodesAndComposesOnlyWhatItCannotTakeAsItIs) {
  // Text goes into a page as it is; only a character with its marks that
  // the page cannot take so goes composed. A page's codes for compatibility
  // ideographs, the Angstrom sign and the like are the text as stored.
  const struct {
    const char* what;
    std::string text;
    int page;
    std::string bytes;
  } rows[] = {
      {"949 compatibility ideograph", "\uF900", 949, "\xCB\xD0"},
      {"949 Kim and Geum", "\uF90A\u91D1", 949, "\xD0\xDD\xD1\xD1"},
      {"932 compatibility ideograph", "\uFA10", 932, "\xFA\x9C"},
      {"950 compatibility ideograph", "\uFA0C", 950, "\xC9\x4A"},
      {"949 Angstrom sign (949 lacks the letter)", "\u212B", 949, "\xA1\xCA"},
      {"1252 Angstrom sign goes as the letter", "\u212B", 1252, "\xC5"},
      {"1253 Ohm sign goes as Omega", "\u2126", 1253, "\xD9"},
      {"932: a sound mark composed, the ideograph beside it kept", "\uFA10\u304B\u3099", 932,
       "\xFA\x9C\x82\xAA"},
      {"949: conjoining letters composed into their syllable", "\uF900 \u1100\u1161\u11A8",
       949, "\xCB\xD0 \xB0\xA2"},
      {"1252: a letter with its mark composed, the rest as it is", "Caf\u00E9 cafe\u0301 \u212B",
       1252, "Caf\xE9 caf\xE9 \xC5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string out;
    EXPECT_TRUE(TryConvertCodePage(row.text, CP_UTF8, row.page, out));
    EXPECT_EQ(out, row.bytes);
    EXPECT_EQ(Utf8ToCodePage(row.text, row.page), row.bytes);
    EXPECT_EQ(WideToCodePage(Utf8ToUtf16(row.text), row.page), row.bytes);
  }
  // Every compatibility ideograph of the three pages goes back to its own
  // code through UTF-8 (the bytes a table holds are written as they were);
  // 932's rows ED and EE repeat characters of its rows FA to FC, which are
  // the codes they go back to.
  for (const int page : {949, 932, 950}) {
    SCOPED_TRACE(page);
    int ideographs = 0, kept = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      if (page == 932 && (lead == 0xED || lead == 0xEE)) continue;
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const std::string code = {char(lead), char(trail)};
        std::string utf8;
        if (!TryConvertCodePage(code, page, CP_UTF8, utf8) || utf8.size() != 3) continue;
        char32_t c = 0;
        Utf8DecodeAt(utf8, 0, c);
        if (c < 0xF900 || c > 0xFAFF) continue;
        ++ideographs;
        std::string back;
        if (TryConvertCodePage(utf8, CP_UTF8, page, back) && back == code) {
          ++kept;
        } else {
          ADD_FAILURE() << std::hex << lead << ' ' << trail << " went to " << back.size()
                        << " other bytes";
        }
      }
    }
    EXPECT_GT(ideographs, 0);
    EXPECT_EQ(kept, ideographs);
  }
}

TEST(CodePages, ComposingAgreesWithThePlatformWhateverTheOrderOfTheMarks) {
  // Marks in any order (dot below 220, dot above 230, acute 230, a
  // two-part mark), letters that carry marks already, Hangul both ways, a
  // long alternating run: the composed text is the platform's composing of
  // the same text.
  std::string longRun = "a";
  for (int i = 0; i < 600; ++i) longRun += i % 2 == 0 ? "\u0307" : "\u0323";
  const std::string texts[] = {
      "e\u0301\u0323",          "e\u0323\u0301",       "\u1EBF\u0323",   "\u1EB9\u0302\u0301",
      "a\u0344",                "\u1100\u1161\u11A8",  "\uAC00\u11A8",   "o\u031B\u0323\u0301",
      "\u0F73\u0F71",           "A\u030A\u212B\u2126", "\uF900\u0301",   "x\u0323\u0307\u0323",
      "\u0300\u0301 leading marks", longRun};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 24));
    const QByteArray platform = QString::fromUtf8(text.data(), qsizetype(text.size()))
                                    .normalized(QString::NormalizationForm_C)
                                    .toUtf8();
    const std::string want(platform.constData(), std::size_t(platform.size()));
    EXPECT_EQ(ComposeUtf8(text), want);
    EXPECT_EQ(ComposeUtf8(want), want);
  }
}

namespace {

// Each byte, and each pair after a byte that reads as nothing by itself,
// that the converter reads by the name `name`, one a line; `rejected` gets
// those it does not read.
std::string SequencesRead(const std::string& name, std::string& rejected) {
  std::string read;
  rejected.clear();
  const iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return read;
  auto reads = [cd](const std::string& bytes) {
    char out[64];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* dst = out;
    std::size_t dstLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
           inLeft == 0;
  };
  auto one = [&](const std::string& bytes) { (reads(bytes) ? read : rejected) += bytes + "\n"; };
  std::vector<bool> alone(256);
  for (int b = 0; b < 256; ++b) {
    if (b == '\n') continue;
    alone[std::size_t(b)] = reads(std::string(1, char(b)));
    one(std::string(1, char(b)));
  }
  for (int b = 0x80; b < 256; ++b) {
    if (alone[std::size_t(b)]) continue;
    for (int c = 0x21; c < 256; ++c)
      if (c != '\n') one(std::string{char(b), char(c)});
  }
  iconv_close(cd);
  return read;
}

} // namespace

// Every page of the table by every name it goes by, the converter as the
// oracle where it knows the name: what the converter reads, ours reads
// alike; of a narrow standard, what only its Windows page reads, ours reads
// as that page does.
TEST(CodePages, EveryNameOfEveryPageReadsAsTheConverterReadsIt) {
  std::size_t swept = 0;
  for (const int page : KnownCodePages()) {
    if (!IsCodePageSupported(page)) continue;
    for (const std::string& name : CodePageNames(page)) {
      SCOPED_TRACE(name);
      EXPECT_EQ(CodePageFromName(name), page);
      std::string probe;
      if (!IconvConvert("UTF-8", name, "a", probe)) continue; // a name only files use
      std::string rejected, expected;
      const std::string read = SequencesRead(name, rejected);
      ASSERT_TRUE(IconvConvert("UTF-8", name, read, expected));
      EXPECT_EQ(CodePageToUtf8(read, page), expected);
      if (const int superset = CodePageSuperset(page); superset != 0) {
        std::string wide, both;
        for (std::size_t at = 0; at < rejected.size();) {
          const std::size_t end = rejected.find('\n', at) + 1;
          const std::string line = rejected.substr(at, end - at);
          if (IconvConvert("UTF-8", CodePageName(superset), line, wide)) both += line;
          at = end;
        }
        ASSERT_TRUE(IconvConvert("UTF-8", CodePageName(superset), both, expected));
        EXPECT_FALSE(both.empty());
        EXPECT_EQ(CodePageToUtf8(both, page), expected);
      }
      ++swept;
    }
  }
  EXPECT_GT(swept, 100U);
}

// A narrow standard is read and written as its own converter does, not as
// the Windows page that extends it: a character only the Windows page has
// is not written under the standard's name, nor one the standard's
// converter writes as the bytes of another.
TEST(CodePages, ANarrowStandardWritesOnlyWhatItsConverterReadsBackAsTyped) {
  const struct {
    const char* name;
    int superset;
    std::string kept;    // text the standard holds
    std::string refused; // text with a character only the Windows page has
  } cases[] = {
      {"GB2312", 936, "朱基", "朱镕基"},
      {"EUC-CN", 936, "北京", "镕"},
      {"SJIS", 932, "橋", "髙橋～①"},
      {"Shift_JIS", 932, "東京", "\\"},
      {"MS_KANJI", 932, "東京", "~"},
      {"TIS-620", 874, "ก", "€ … ‘ก’"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int page = CodePageFromName(c.name);
    EXPECT_NE(page, c.superset);
    EXPECT_EQ(CodePageSuperset(page), c.superset);
    EXPECT_TRUE(IsCodePageSupported(page));
    std::string bytes, oracle;
    ASSERT_TRUE(TryConvertCodePage(c.kept, CP_UTF8, page, bytes));
    ASSERT_TRUE(IconvConvert("UTF-8", c.name, bytes, oracle));
    EXPECT_EQ(oracle, c.kept);
    EXPECT_FALSE(TryConvertCodePage(c.refused, CP_UTF8, page, bytes));
    // The Windows page holds it, and a reader of the standard reads what
    // the Windows page wrote as the Windows page does.
    ASSERT_TRUE(TryConvertCodePage(c.refused, CP_UTF8, c.superset, bytes));
    if (IconvConvert("UTF-8", c.name, bytes, oracle)) {
      EXPECT_EQ(CodePageToUtf8(bytes, page), oracle);
    }
  }
  // Shift_JIS's own bytes 5C and 7E read as its converter reads them.
  EXPECT_EQ(CodePageToUtf8("\x5C\x7E", CodePageFromName("SJIS")), "¥‾");
  EXPECT_EQ(CodePageToUtf8("\x5C\x7E", 932), "\\~");
  EXPECT_EQ(CodePageToUtf8("\x87\x40", CodePageFromName("SJIS")), "①");
}

// A table's text is read value by value, each thread keeping its
// converters: a narrow standard's text of its own codes opens no more
// converters than the Windows page's same text, and one holding codes only
// the Windows page has opens that page's converter once, not once a value.
TEST(CodePages, ANarrowStandardsOwnCodesCostNoMoreConvertersThanItsWindowsPage) {
  const struct {
    const char* name;
    int superset;
    std::string own;   // the standard's own codes
    std::string wider; // codes only the Windows page has among them
  } cases[] = {{"GB2312", 936, "北京市 上海", "朱镕基 北京"},
               {"SJIS", 932, "東京 大阪", "髙橋 ①"},
               {"TIS-620", 874, "กรุงเทพ", "€ ก"}};
  constexpr int kValues = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int page = CodePageFromName(c.name);
    // Converters opened reading kValues values, each a text and its number,
    // as the page `readAs`, on a thread of their own (whose converters no
    // read before has opened).
    const auto opened = [&](const std::string& text, int readAs) {
      std::vector<std::string> values;
      for (int i = 0; i < kValues; ++i)
        values.push_back(Utf8ToCodePage(text + " " + IntToStr(i), c.superset));
      int count = 0;
      std::thread reader([&] {
        const int before = convertersOpened.load();
        for (int i = 0; i < kValues; ++i)
          EXPECT_EQ(CodePageToUtf8(values[std::size_t(i)], readAs), text + " " + IntToStr(i));
        count = convertersOpened.load() - before;
      });
      reader.join();
      return count;
    };
    const int windows = opened(c.own, c.superset);
    EXPECT_GT(windows, 0);
    EXPECT_LT(windows, 10);
    EXPECT_EQ(opened(c.own, page), windows);
    EXPECT_EQ(opened(c.wider, c.superset), windows);
    // The standard's converter and, where it stops, the Windows page's.
    EXPECT_LE(opened(c.wider, page), windows + 1);
  }
  // A code only the Windows page has still reads as that page reads it.
  EXPECT_EQ(CodePageToUtf8(Utf8ToCodePage("朱镕基", 936), CodePageFromName("GB2312")), "朱镕基");
}

// A thread keeps the converters of the last eight pages it read open, idle
// between values: a ninth page closes the one left unused longest, and a
// page read again opens none while it is among the last eight. A converter
// taken again starts afresh: a value cut in the middle of a character
// leaves nothing that the next value of its page, or of another, reads.
// Each row runs on a thread of its own, reading pages by their index in
// `pages` (one converter each); `again` is read after `first`, and costs
// `opens` converters.
TEST(CodePages, AThreadKeepsItsLastEightPagesConvertersAndEachValueReadsAsAlone) {
  const struct {
    int page;
    std::string text;
    std::string cut; // the first byte of a character ("": a page of one byte a character)
  } pages[] = {{932, "東京", "\x93"},  {936, "北京", "\xb1"},   {949, "서울", "\xbc"},
               {950, "臺北", "\xa5"},  {951, "香港", "\x8c"},   {1361, "한글", "\x88"},
               {54936, "À北", "\x81"}, {51932, "大阪", "\xc5"}, {51949, "부산", "\xba"},
               {1251, "Москва", ""}};
  const struct {
    const char* what;
    std::vector<int> first, again;
    int opens;
  } rows[] = {
      {"seven pages, each again", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, 0},
      {"eight pages, each again", {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, 0},
      {"nine pages, the first again", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0}, 1},
      {"nine pages, the last eight again", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 1, 7, 2, 6, 3, 5, 4}, 0},
      {"nine pages, the first read again before the ninth", {0, 1, 2, 3, 4, 5, 6, 7, 0, 8}, {0}, 0},
      {"nine pages, the first read again before the ninth, the second", {0, 1, 2, 3, 4, 5, 6, 7, 0, 8},
       {1}, 1},
      {"ten pages, the first two again", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1}, 2},
      {"ten pages, the last again", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 2}, 0},
  };
  std::vector<std::string> bytes;
  for (const auto& p : pages) {
    bytes.push_back(Utf8ToCodePage(p.text, p.page));
    ASSERT_EQ(CodePageToUtf8(bytes.back(), p.page), p.text) << p.page;
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    int opened = -1;
    std::thread reader([&] {
      // Each value whole, then cut in the middle of a character, then whole
      // again: the cut value's U+FFFD stands for its own bytes only.
      const auto read = [&](int i) {
        const auto& p = pages[std::size_t(i)];
        const std::string& b = bytes[std::size_t(i)];
        EXPECT_EQ(CodePageToUtf8(b, p.page), p.text) << p.page;
        if (!p.cut.empty())
          EXPECT_EQ(CodePageToUtf8(b + p.cut, p.page), p.text + "\uFFFD") << p.page;
        EXPECT_EQ(CodePageToUtf8(b, p.page), p.text) << p.page;
        EXPECT_EQ(CodePageToUtf8("ab " + IntToStr(i), p.page), "ab " + IntToStr(i)) << p.page;
      };
      for (const int i : row.first)
        read(i);
      const int before = convertersOpened.load();
      for (const int i : row.again)
        read(i);
      opened = convertersOpened.load() - before;
    });
    reader.join();
    EXPECT_EQ(opened, row.opens);
  }
}

// A name the table does not hold is the page the converter reads it as; a
// page the table has not is known by that name, written by it, and
// converted as the converter converts it.
TEST(CodePages, ANameTheTableDoesNotHoldIsAskedOfTheConverter) {
  const struct {
    const char* name;
    int page; // 0: a page of its own
  } rows[] = {
      {"L1", 28591},       {"L2", 28592},     {"L10", 28606},    {"CYRILLIC", 28595},
      {"GREEK", 28597},    {"HEBREW", 28598}, {"ARABIC", 28596}, {"UJIS", 51932},
      {"BIG-FIVE", 950},   {"CP10007", 10007}, {"ISO_8859-5:1988", 28595},
      {"KOI8", 0},         {"EUC-TW", 0},     {"VISCII", 0},     {"MAC-CYRILLIC", 10017},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int page = CodePageFromName(row.name);
    if (row.page != 0) {
      EXPECT_EQ(page, row.page);
    } else {
      EXPECT_GE(page, 0x40000000);
      EXPECT_EQ(CodePageName(page), row.name);
      EXPECT_EQ(CodePageFileName(page), row.name);
      EXPECT_EQ(CodePageFromName(CodePageFileName(page)), page);
    }
    EXPECT_TRUE(IsCodePageSupported(page));
    std::string rejected, expected;
    const std::string read = SequencesRead(row.name, rejected);
    ASSERT_TRUE(IconvConvert("UTF-8", row.name, read, expected));
    EXPECT_EQ(CodePageToUtf8(read, page), expected);
  }
  EXPECT_NE(CodePageFromName("KOI8"), CodePageFromName("KOI8-R"));
  // What Windows calls 10007 reads A2 as the cent sign.
  EXPECT_EQ(CodePageToUtf8("\xA2", 10007), "¢");
  EXPECT_EQ(CodePageFromName("NO-SUCH-PAGE"), 0);
  EXPECT_EQ(CodePageFromName("UTF-8//TRANSLIT"), 0);
}

// A page is judged by what it is, not by one byte: the Arabic DOS page
// holds ASCII but for its own percent sign at 25.
TEST(CodePages, ThePageOfANationalSignForOneAsciiByteConverts) {
  EXPECT_TRUE(IsCodePageSupported(864));
  EXPECT_EQ(CodePageFromName("CP864"), 864);
  // Arabic as the page holds it (its letters in their presentation forms).
  const std::string bytes = "\xC7\xE4\xDE\xC7\xE7\xD1\xC9 12";
  std::string oracle, back;
  ASSERT_TRUE(IconvConvert("UTF-8", "CP864", bytes, oracle));
  EXPECT_EQ(CodePageToUtf8(bytes, 864), oracle);
  ASSERT_TRUE(TryConvertCodePage(oracle, CP_UTF8, 864, back));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(CodePageToUtf8("%", 864), "٪");
  EXPECT_FALSE(TryConvertCodePage("50%", CP_UTF8, 864, back));
}
