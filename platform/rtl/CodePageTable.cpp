// The one table of code pages: each page by every name and number it goes
// by in files, settings and the converter (see CodePages.h).
#include "platform/rtl/CodePages.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <deque>
#include <algorithm>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/rtl/Strings.h"

namespace {

/// One code page. Names are lists separated by '|'; where a list holds
/// several, the first is the one written. `Drivers` ends at its first 0.
struct TPageRow {
  int CodePage;
  const char* Converter; ///< the converter's name
  const char* File;      ///< written in a ".cpg"; '' for the number
  const char* Aliases;   ///< further names other programs write
  const char* MapInfo;   ///< MapInfo "Charset" names
  std::array<std::uint8_t, 12> Drivers; ///< dBASE language driver bytes
  int Charset;           ///< GDI character set (1: none)
  bool SingleByte;
  int Superset = 0; ///< the Windows page whose further codes a narrow standard reads
};

// EUC-JP's MapInfo name is written as the GIS programs that read and write
// it spell it, "PackedEUCJapaese"; MapInfo's own spelling reads too.
// Windows and DOS pages are written by their number, which other programs
// read; the rest by a name they read ("UTF-8", "GB18030", "ISO-8859-13").
// `SingleByte`: a page of one byte a character whose few undefined bytes
// stand for themselves (see CodePages.cpp); ASCII leaves half the bytes
// undefined, and they read as no character instead.
constexpr TPageRow PAGES[] = {
    {65001, "UTF-8", "UTF-8", "UTF8", "UTF-8|UTF8", {}, 1, false},
    {1252, "CP1252", "", "WINDOWS-1252", "WindowsLatin1", {0x57, 0x03, 0x58, 0x59}, 0, true},
    {1250, "CP1250", "", "", "WindowsLatin2", {0xC8}, 238, true},
    {1251, "CP1251", "", "", "WindowsCyrillic", {0xC9}, 204, true},
    {1253, "CP1253", "", "", "WindowsGreek", {0xCB}, 161, true},
    {1254, "CP1254", "", "", "WindowsTurkish", {0xCA}, 162, true},
    {1255, "CP1255", "", "", "WindowsHebrew", {0x7D}, 177, true},
    {1256, "CP1256", "", "", "WindowsArabic", {0x7E}, 178, true},
    {1257, "CP1257", "", "", "WindowsBalticRim", {0xCC}, 186, true},
    {1258, "CP1258", "", "", "WindowsVietnamese", {}, 163, true},
    {874, "CP874", "", "WINDOWS-874", "WindowsThai", {0x50, 0x7C}, 222, true},
    {932, "CP932", "", "WINDOWS-31J|MS932", "WindowsJapanese", {0x13, 0x7B}, 128, false},
    {936, "CP936", "", "GBK|X-GBK", "WindowsSimpChinese", {0x4D, 0x7A}, 134, false},
    // The standards the Windows pages above extend, each read as its own
    // converter reads it (Shift_JIS has a yen sign and an overline at 5C
    // and 7E); a code only the Windows page has reads as that page does.
    // Windows numbers the GB2312 page 20936; the other two have no number
    // of their own and take one past the range Windows uses.
    {20936, "EUC-CN", "GB2312", "EUC-CN|CSGB2312", "", {}, 1, false, 936},
    {100932, "SHIFT_JIS", "Shift_JIS", "SJIS|SHIFT-JIS|MS_KANJI|CSSHIFTJIS", "", {}, 1, false,
     932},
    {100874, "TIS-620", "TIS-620", "TIS620", "", {}, 1, true, 874},
    {949, "CP949", "", "UHC|KS_C_5601-1987|KSC5601|KSC_5601|KS_C_5601", "WindowsKorean",
     {0x4E, 0x79}, 129, false},
    {950, "CP950", "", "BIG5|BIG-5|CSBIG5|X-X-BIG5", "WindowsTradChinese", {0x4F, 0x78}, 136, false},
    {951, "BIG5-HKSCS", "Big5-HKSCS", "BIG5HKSCS", "", {}, 1, false},
    {1361, "CP1361", "JOHAB", "", "", {}, 130, false},
    {54936, "GB18030", "GB18030", "", "", {}, 1, false},
    {51932, "EUC-JP", "EUC-JP", "EUCJP|X-EUC-JP", "PackedEUCJapaese|PackedEUCJapanese", {}, 1,
     false},
    {51949, "EUC-KR", "EUC-KR", "EUCKR|CSEUCKR", "", {}, 1, false},
    {20127, "ASCII", "ASCII", "US-ASCII|ANSI_X3.4-1968", "", {}, 1, false},
    {20866, "KOI8-R", "KOI8-R", "CSKOI8R", "", {}, 1, true},
    {21866, "KOI8-U", "KOI8-U", "", "", {}, 1, true},
    {10000, "MACINTOSH", "MACINTOSH", "MAC|MACROMAN|APPLE ROMAN|X-MAC-ROMAN|CSMACINTOSH",
     "MacRoman", {0x04}, 77, true},
    {10007, "CP10007", "", "X-MAC-CYRILLIC", "", {0x96}, 1, true},
    {10029, "MAC-CENTRALEUROPE", "MAC-CENTRALEUROPE", "MACCENTRALEUROPE|X-MAC-CE|MACCE", "",
     {0x97}, 1, true},
    {10006, "MACGREEK", "MACGREEK", "X-MAC-GREEK", "", {0x98}, 1, true},
    {10079, "MAC-IS", "MAC-IS", "MACICELAND|X-MAC-ICELANDIC", "", {}, 1, true},
    {10017, "MACUKRAINIAN", "MACUKRAINIAN", "X-MAC-UKRAINIAN", "", {}, 1, true},
    {28591, "ISO-8859-1", "ISO-8859-1", "LATIN1|ISO_8859-1", "ISO8859_1", {}, 1, true},
    {28592, "ISO-8859-2", "ISO-8859-2", "LATIN2|ISO_8859-2", "ISO8859_2", {}, 1, true},
    {28593, "ISO-8859-3", "ISO-8859-3", "LATIN3|ISO_8859-3", "ISO8859_3", {}, 1, true},
    {28594, "ISO-8859-4", "ISO-8859-4", "LATIN4|ISO_8859-4", "ISO8859_4", {}, 1, true},
    {28595, "ISO-8859-5", "ISO-8859-5", "ISO_8859-5", "ISO8859_5", {}, 1, true},
    {28596, "ISO-8859-6", "ISO-8859-6", "ISO_8859-6", "ISO8859_6", {}, 1, true},
    {28597, "ISO-8859-7", "ISO-8859-7", "ISO_8859-7", "ISO8859_7", {}, 1, true},
    {28598, "ISO-8859-8", "ISO-8859-8", "ISO_8859-8", "ISO8859_8", {}, 1, true},
    {28599, "ISO-8859-9", "ISO-8859-9", "LATIN5|ISO_8859-9", "ISO8859_9", {}, 1, true},
    {28600, "ISO-8859-10", "ISO-8859-10", "LATIN6|ISO_8859-10", "", {}, 1, true},
    {28601, "ISO-8859-11", "ISO-8859-11", "ISO_8859-11", "", {}, 1, true},
    {28603, "ISO-8859-13", "ISO-8859-13", "LATIN7|ISO_8859-13", "", {}, 1, true},
    {28604, "ISO-8859-14", "ISO-8859-14", "LATIN8|ISO_8859-14", "", {}, 1, true},
    {28605, "ISO-8859-15", "ISO-8859-15", "LATIN9|LATIN0|ISO_8859-15", "", {}, 1, true},
    {28606, "ISO-8859-16", "ISO-8859-16", "LATIN10|ISO_8859-16", "", {}, 1, true},
    {437, "CP437", "", "", "CodePage437",
     {0x01, 0x09, 0x0B, 0x0D, 0x0F, 0x11, 0x15, 0x18, 0x19, 0x1B}, 255, true},
    {850, "CP850", "", "", "CodePage850",
     {0x02, 0x0A, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x1A, 0x1D, 0x25, 0x37}, 255, true},
    {852, "CP852", "", "", "CodePage852", {0x64, 0x1F, 0x22, 0x23, 0x40, 0x87}, 255, true},
    {855, "CP855", "", "", "CodePage855", {}, 255, true},
    {857, "CP857", "", "", "CodePage857", {0x6B, 0x88}, 255, true},
    {860, "CP860", "", "", "CodePage860", {0x24}, 255, true},
    {861, "CP861", "", "", "CodePage861", {0x67}, 255, true},
    {863, "CP863", "", "", "CodePage863", {0x6C, 0x1C}, 255, true},
    {864, "CP864", "", "", "CodePage864", {}, 255, true},
    {865, "CP865", "", "", "CodePage865", {0x66, 0x08, 0x17}, 255, true},
    {866, "CP866", "", "", "", {0x65, 0x26}, 255, true},
    {869, "CP869", "", "", "CodePage869", {}, 255, true},
    {737, "CP737", "", "", "", {0x6A, 0x86}, 255, true},
    {775, "CP775", "", "", "", {}, 255, true},
    {858, "CP858", "", "", "", {}, 255, true},
    {862, "CP862", "", "", "", {}, 255, true},
    {720, "CP720", "CP720", "", "", {}, 255, true},
    // Named by other programs, but no page of bytes that hold ASCII as
    // ASCII: listed so that their names are known, and refused.
    {1200, "UTF-16LE", "UTF-16LE", "UTF-16|UTF16|UCS-2|UTF16LE", "UTF-16", {}, 1, false},
    {1201, "UTF-16BE", "UTF-16BE", "UTF16BE", "", {}, 1, false},
    {12000, "UTF-32LE", "UTF-32LE", "UTF-32|UTF32|UTF32LE", "", {}, 1, false},
    {12001, "UTF-32BE", "UTF-32BE", "UTF32BE", "", {}, 1, false},
};

int Resolve(int codePage) {
  return codePage == CP_ACP ? GetACP() : codePage;
}

const TPageRow* RowOf(int codePage) {
  for (const TPageRow& row : PAGES)
    if (row.CodePage == codePage) return &row;
  return nullptr;
}

/// Letters upper-cased and digits, nothing else: names compare so, as
/// programs write them in any case and with any punctuation.
std::string Key(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c >= 'a' && c <= 'z')
      out += static_cast<char>(c - 32);
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out += c;
  }
  return out;
}

/// Whether one of the '|'-separated names of `list` gives `key`.
bool ListHas(std::string_view list, const std::string& key, bool exact = false) {
  while (!list.empty()) {
    const std::size_t bar = list.find('|');
    const std::string_view name = list.substr(0, bar);
    if (exact ? SameText(std::string(name), key) : Key(name) == key) return true;
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  return false;
}

std::string FirstOf(std::string_view list) {
  return std::string(list.substr(0, list.find('|')));
}

int ParseNumber(std::string_view s) {
  int value = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size()) return 0;
  return value;
}

/// One conversion through the converter, the whole text at once; false
/// where the converter does not know a name or a text does not convert.
bool Convert(const std::string& to, const std::string& from, std::string_view text,
             std::string& out) {
  const iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string buffer(text.size() * 8 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* dst = buffer.data();
  std::size_t dstLeft = buffer.size();
  const std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
  const bool ok = r != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  out.assign(buffer.data(), dst);
  return ok && inLeft == 0;
}

/// Whether the converter converts the page both ways and it is a page of
/// bytes that hold ASCII: every byte below 80 reads by itself as one
/// character, and letters, digits, white space and the punctuation file
/// formats are written in read as themselves and go back so. A national
/// page may give the rest its own signs (a yen sign at '\\', an Arabic
/// percent sign at '%'); a page of two bytes a character (UTF-16) holds no
/// ASCII byte at all.
bool ConverterTakes(const std::string& name) {
  std::string syntax = " \t\r\n\"',.-+()/:;=_";
  for (char c = '0'; c <= '9'; ++c)
    syntax += c;
  for (char c = 'A'; c <= 'Z'; ++c)
    syntax += {c, char(c + 32)};
  std::string encoded, decoded;
  if (!Convert(name, "UTF-8", syntax, encoded) || encoded != syntax ||
      !Convert("UTF-8", name, encoded, decoded) || decoded != syntax)
    return false;
  for (int b = 1; b < 0x80; ++b) {
    const char byte = char(b);
    if (!Convert("UTF-32LE", name, std::string_view(&byte, 1), decoded) || decoded.size() != 4)
      return false;
  }
  return true;
}

/// What the converter reads each byte and each pair of bytes of a page as
/// (a pair only where a byte of its own reads as nothing), told by a hash;
/// 0 where the converter does not know the name. Two names the converter
/// reads alike give one page. `single` tells whether every byte reads by
/// itself.
struct TReading {
  std::uint64_t Bytes = 0, Pairs = 0;
  bool Single = true;
  bool operator==(const TReading&) const = default;
};

/// The reading of the bytes alone, and of the pairs too where `pairs`.
TReading ReadingOf(const std::string& name, bool pairs) {
  TReading reading;
  const iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return reading;
  auto decode = [cd](const unsigned char* bytes, std::size_t n, std::uint64_t& hash) {
    char out[64];
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
    std::size_t inLeft = n;
    char* dst = out;
    std::size_t dstLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    const bool ok = r != static_cast<std::size_t>(-1) && inLeft == 0;
    if (ok) iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    auto mix = [&hash](unsigned char c) { hash = (hash ^ c) * 1099511628211ULL; };
    if (!ok) mix(0xFF), mix(0xFE);
    for (char* p = out; ok && p < dst; ++p)
      mix(static_cast<unsigned char>(*p));
    mix(0);
    return ok;
  };
  reading.Bytes = 1469598103934665603ULL;
  reading.Pairs = 1469598103934665603ULL;
  std::array<bool, 256> alone{};
  for (int b = 0; b < 256; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    alone[std::size_t(b)] = decode(&byte, 1, reading.Bytes);
    reading.Single = reading.Single && alone[std::size_t(b)];
  }
  for (int b = 0; pairs && b < 256; ++b) {
    if (alone[std::size_t(b)]) continue;
    for (int c = 0; c < 256; ++c) {
      const unsigned char pair[2] = {static_cast<unsigned char>(b), static_cast<unsigned char>(c)};
      decode(pair, 2, reading.Pairs);
    }
  }
  iconv_close(cd);
  return reading;
}

/// A page the table does not hold but the converter knows by the name a
/// file gives: it goes by that name, under a number of its own.
struct TNamedPage {
  int CodePage;
  std::string Converter;
  bool SingleByte;
};

// Numbers of pages known only by the converter's name: past the table's and
// past Windows' numbers, from what the converter reads them as (so a page
// has one number from run to run).
constexpr int NAMED_PAGE_FIRST = 0x40000000;

struct TNameCache {
  std::mutex Lock;
  std::map<std::string, int> Pages;             ///< a name's key to its page
  std::map<std::string, TReading> Bytes, Whole; ///< a converter's name to its reading
  std::deque<TNamedPage> Named; ///< a deque: an entry handed out stays where it is
};

TNameCache& Cache() {
  static TNameCache cache;
  return cache;
}

/// Whether the converter reads two names alike (the pairs are read only
/// where the bytes alone read alike).
const TReading& CachedReading(TNameCache& cache, const std::string& name, bool pairs) {
  // Kept only for names the converter knows (in any case), of which there
  // are so many: a file's or a user's name it does not know is asked again.
  static const TReading unknown;
  auto& readings = pairs ? cache.Whole : cache.Bytes;
  const std::string upper = UpperCase(name);
  auto it = readings.find(upper);
  if (it != readings.end()) return it->second;
  const TReading reading = ReadingOf(name, pairs);
  if (reading.Bytes == 0) return unknown;
  return readings.emplace(upper, reading).first->second;
}

bool ReadAlike(TNameCache& cache, const std::string& a, const std::string& b) {
  const TReading& first = CachedReading(cache, a, false);
  return first.Bytes != 0 && first == CachedReading(cache, b, false) &&
         CachedReading(cache, a, true) == CachedReading(cache, b, true);
}

/// The page a name the table does not hold gives, asked of the converter:
/// the table's page it reads as (the one its number names first), else a
/// page of its own; 0 where the converter does not know the name or
/// converts no page of bytes that hold ASCII.
int PageOfConverterName(const std::string& name, int numbered) {
  TNameCache& cache = Cache();
  const std::lock_guard<std::mutex> hold(cache.Lock);
  const std::string key = Key(name);
  if (const auto it = cache.Pages.find(key); it != cache.Pages.end()) return it->second;
  int page = 0;
  const TReading reading = CachedReading(cache, name, false);
  if (reading.Bytes != 0 && ConverterTakes(name)) {
    std::vector<const TPageRow*> rows;
    if (const TPageRow* row = RowOf(numbered); row != nullptr) rows.push_back(row);
    for (const TPageRow& row : PAGES)
      rows.push_back(&row);
    for (const TPageRow* row : rows) {
      if (page != 0) break;
      if (ReadAlike(cache, name, row->Converter)) page = row->CodePage;
    }
    for (const TNamedPage& named : cache.Named)
      if (page == 0 && ReadAlike(cache, name, named.Converter)) page = named.CodePage;
    if (page == 0) {
      const TReading& whole = CachedReading(cache, name, true);
      page = NAMED_PAGE_FIRST + int((whole.Bytes ^ whole.Pairs) % 0x3FFFFFFF);
      while (RowOf(page) != nullptr ||
             std::any_of(cache.Named.begin(), cache.Named.end(),
                         [page](const TNamedPage& n) { return n.CodePage == page; }))
        page = page == 0x7FFFFFFF ? NAMED_PAGE_FIRST : page + 1;
      cache.Named.push_back({page, name, reading.Single});
    }
  }
  if (reading.Bytes != 0) cache.Pages.emplace(key, page);
  return page;
}

/// The page the converter alone knows by the number (see PageOfConverterName).
const TNamedPage* NamedPage(int codePage) {
  if (codePage < NAMED_PAGE_FIRST) return nullptr;
  TNameCache& cache = Cache();
  const std::lock_guard<std::mutex> hold(cache.Lock);
  for (const TNamedPage& named : cache.Named)
    if (named.CodePage == codePage) return &named;
  return nullptr;
}

} // namespace

int CodePageFromName(const std::string& name) {
  const std::string key = Key(name);
  if (key.empty()) return 0;
  for (const TPageRow& row : PAGES)
    if (Key(row.Converter) == key || Key(row.File) == key || ListHas(row.Aliases, key) ||
        ListHas(row.MapInfo, key))
      return row.CodePage;
  // "ISO-8859-2", "ISO8859_13", and the short "8859-2" / "88592".
  int numbered = 0;
  for (const std::string_view prefix : {"ISO8859", "8859"}) {
    if (numbered != 0 || key.rfind(prefix, 0) != 0) continue;
    const int n = ParseNumber(std::string_view(key).substr(prefix.size()));
    if (n >= 1 && n <= 16 && n != 12) numbered = 28590 + n;
  }
  // "CP1251", "WINDOWS-1250", "ANSI 1252", "IBM850", or the number alone.
  for (const std::string_view prefix : {"CP", "WINDOWS", "ANSI", "IBM", "DOS", "OEM", "MS", ""}) {
    if (numbered != 0 || key.rfind(prefix, 0) != 0) continue;
    const int n = ParseNumber(std::string_view(key).substr(prefix.size()));
    if (n > 0) numbered = n;
  }
  // A name the converter knows is the page the converter reads it as, as
  // other programs (which convert through it) read a file that names it:
  // "L2", "CYRILLIC", "UJIS", "EUC-TW", "CP10007".
  const std::string trimmed = Trim(name);
  if (trimmed.find_first_of("/\\") == std::string::npos) {
    if (const int page = PageOfConverterName(trimmed, numbered); page != 0) return page;
  }
  return numbered;
}

std::string CodePageName(int codePage) {
  codePage = Resolve(codePage);
  const TPageRow* row = RowOf(codePage);
  if (row != nullptr) return row->Converter;
  if (const TNamedPage* named = NamedPage(codePage); named != nullptr) return named->Converter;
  return "CP" + IntToStr(codePage);
}

std::string CodePageFileName(int codePage) {
  codePage = Resolve(codePage);
  const TPageRow* row = RowOf(codePage);
  if (row != nullptr && *row->File != '\0') return row->File;
  if (const TNamedPage* named = NamedPage(codePage); named != nullptr) return named->Converter;
  return IntToStr(codePage);
}

int CodePageSuperset(int codePage) {
  const TPageRow* row = RowOf(Resolve(codePage));
  return row != nullptr ? row->Superset : 0;
}

int CodePageFromMapInfoCharset(const std::string& name) {
  const std::string bare = Trim(name);
  for (const TPageRow& row : PAGES)
    if (ListHas(row.MapInfo, bare, true)) return row.CodePage;
  return 0;
}

std::string CodePageMapInfoCharset(int codePage) {
  const TPageRow* row = RowOf(Resolve(codePage));
  return row != nullptr ? FirstOf(row->MapInfo) : std::string();
}

int CodePageFromLanguageDriver(int languageDriver) {
  if (languageDriver <= 0 || languageDriver > 0xFF) return 0;
  for (const TPageRow& row : PAGES)
    for (const std::uint8_t d : row.Drivers) {
      if (d == 0) break;
      if (d == languageDriver) return row.CodePage;
    }
  return 0;
}

int CodePageLanguageDriver(int codePage) {
  const TPageRow* row = RowOf(Resolve(codePage));
  return row != nullptr ? row->Drivers[0] : 0;
}

bool IsCodePageSupported(int codePage) {
  codePage = Resolve(codePage);
  if (codePage == CP_UTF8 || codePage == 1252) return true;
  if (codePage <= 0) return false;
  // What the converter does with a page does not change while we run: the
  // table's pages are asked once.
  static std::array<std::atomic<signed char>, std::size(PAGES)> known{};
  for (std::size_t i = 0; i < std::size(PAGES); ++i) {
    if (PAGES[i].CodePage != codePage) continue;
    signed char state = known[i].load();
    if (state == 0) {
      state = ConverterTakes(PAGES[i].Converter) ? 1 : -1;
      known[i].store(state);
    }
    return state > 0;
  }
  if (const TNamedPage* named = NamedPage(codePage); named != nullptr)
    return ConverterTakes(named->Converter);
  return ConverterTakes("CP" + IntToStr(codePage));
}

std::vector<int> KnownCodePages() {
  std::vector<int> out;
  for (const TPageRow& row : PAGES)
    out.push_back(row.CodePage);
  return out;
}

std::vector<std::string> CodePageNames(int codePage) {
  std::vector<std::string> out;
  const TPageRow* row = RowOf(Resolve(codePage));
  if (row == nullptr) return out;
  auto add = [&out](std::string_view list) {
    while (!list.empty()) {
      const std::size_t bar = list.find('|');
      out.emplace_back(list.substr(0, bar));
      if (bar == std::string_view::npos) break;
      list.remove_prefix(bar + 1);
    }
  };
  add(row->Converter);
  add(row->File);
  add(row->Aliases);
  add(row->MapInfo);
  return out;
}

bool IsSingleByteCodePage(int codePage) {
  const TPageRow* row = RowOf(Resolve(codePage));
  if (row != nullptr) return row->SingleByte;
  const TNamedPage* named = NamedPage(Resolve(codePage));
  return named != nullptr && named->SingleByte;
}

int CodePageToCharset(int codePage) {
  const TPageRow* row = RowOf(Resolve(codePage));
  // The DOS pages have the OEM character set, which names no page of its own.
  return row != nullptr && row->Charset != 255 ? row->Charset : 1;
}

int CodePageFromCharset(int charset) {
  if (charset == 1 || charset == 255) return 0;
  for (const TPageRow& row : PAGES)
    if (row.Charset == charset) return row.CodePage;
  return 0;
}
