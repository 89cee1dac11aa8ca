#include "platform/rtl/CodePages.h"

#include "platform/rtl/ResetHooks.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <QString>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// ---- UTF-8 --------------------------------------------------------------------

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ---- Windows-1252, kept in the runtime so that it maps every byte ----------------

constexpr char16_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decode1252(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    appendUtf8(out, (b >= 0x80 && b < 0xA0) ? char32_t(k1252High[b - 0x80]) : char32_t(b));
  }
  return out;
}

int encode1252Char(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (k1252High[i] == c) return 0x80 + i;
  return -1;
}

// ---- iconv ----------------------------------------------------------------------

// Converters each thread keeps open once it has used them: opening one
// costs more than converting a value, and a table converts value by value
// (a narrow standard's table two converters a value, its own and its
// Windows page's). A converter serves one conversion at a time: one in use
// is out of the pool until its conversion ends, so a conversion inside
// another opens its own. Only the last few used stay open.
class TConverterPool {
public:
  TConverterPool() = default;
  TConverterPool(const TConverterPool&) = delete;
  TConverterPool& operator=(const TConverterPool&) = delete;
  ~TConverterPool() {
    for (const Kept& kept : kept_)
      iconv_close(kept.cd);
  }

  /// An open converter of the page to UTF-8 (`toUtf8`) or back, in its
  /// initial state and out of the pool until Give; (iconv_t)-1 where the
  /// converter does not know the page's name.
  iconv_t Take(int codePage, bool toUtf8) {
    for (Kept& kept : kept_) {
      if (kept.busy || kept.codePage != codePage || kept.toUtf8 != toUtf8) continue;
      kept.busy = true;
      kept.used = ++clock_;
      iconv(kept.cd, nullptr, nullptr, nullptr, nullptr);
      return kept.cd;
    }
    const iconv_t cd = open(codePage, toUtf8);
    if (cd != reinterpret_cast<iconv_t>(-1)) kept_.push_back(Kept{codePage, toUtf8, cd, true, ++clock_});
    return cd;
  }

  static iconv_t open(int codePage, bool toUtf8) {
    const std::string name = CodePageName(codePage);
    return toUtf8 ? iconv_open("UTF-8", name.c_str()) : iconv_open(name.c_str(), "UTF-8");
  }

  /// Puts back a converter Take handed out; beyond the few kept, the one
  /// left unused longest is closed.
  void Give(iconv_t cd) {
    for (Kept& kept : kept_)
      if (kept.cd == cd) kept.busy = false;
    if (kept_.size() <= kKept) return;
    auto oldest = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (!it->busy && (oldest == kept_.end() || it->used < oldest->used)) oldest = it;
    if (oldest == kept_.end()) return;
    iconv_close(oldest->cd);
    kept_.erase(oldest);
  }

private:
  static constexpr std::size_t kKept = 8;
  struct Kept {
    int codePage;
    bool toUtf8;
    iconv_t cd;
    bool busy;
    unsigned long long used; ///< when it was last taken
  };
  std::vector<Kept> kept_;
  unsigned long long clock_ = 0;
};

// This thread's pool; null once the thread's objects are being destroyed
// (a conversion then opens and closes its own converter).
TConverterPool* converterPool() {
  // Plain pointers: they outlive the owner, so a conversion from another
  // object's destructor finds no pool rather than a destroyed one.
  thread_local TConverterPool* pool = nullptr;
  thread_local bool gone = false;
  struct TOwner {
    ~TOwner() {
      delete pool;
      pool = nullptr;
      gone = true;
    }
  };
  if (pool == nullptr && !gone) {
    thread_local TOwner owner;
    pool = new TConverterPool;
  }
  return pool;
}

// A converter of this thread's pool for one conversion: of the page to
// UTF-8 (`toUtf8`) or back.
struct Iconv {
  iconv_t cd;
  Iconv(int codePage, bool toUtf8) {
    TConverterPool* pool = converterPool();
    cd = pool != nullptr ? pool->Take(codePage, toUtf8) : TConverterPool::open(codePage, toUtf8);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() {
    if (!ok()) return;
    if (TConverterPool* pool = converterPool(); pool != nullptr)
      pool->Give(cd);
    else
      iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

enum class Decode { Ok, Invalid, Unknown };

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// The length of the character of the converter's page that starts at `in`
// (it converts by itself, in at most four bytes), its UTF-8 in `out`; 0
// where none starts there. The converter's state is reset.
size_t characterAt(iconv_t cd, const char* in, size_t inLeft, std::string* out = nullptr) {
  for (size_t n = 1; n <= std::min<size_t>(4, inLeft); ++n) {
    char scratch[32];
    char* from = const_cast<char*>(in);
    size_t fromLeft = n;
    char* to = scratch;
    size_t toLeft = sizeof scratch;
    const size_t r = iconv(cd, &from, &fromLeft, &to, &toLeft);
    // A try that took nothing (a character longer than n) left the state
    // as it was.
    if (r != static_cast<size_t>(-1) || fromLeft != n) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (r != static_cast<size_t>(-1) && fromLeft == 0) {
      if (out != nullptr) out->assign(scratch, to);
      return n;
    }
  }
  return 0;
}

bool startsCharacter(iconv_t cd, const char* in, size_t inLeft) {
  return characterAt(cd, in, inLeft) > 0;
}

// Bytes of a code page to UTF-8 through iconv, the whole text at once. A
// narrow standard reads a code only its Windows page has as that page does
// (see CodePageSuperset). With `lenient` a byte that starts no valid
// sequence (a character cut off at the end among them) becomes U+FFFD and
// the rest is decoded as before.
Decode iconvDecode(std::string_view text, int codePage, std::string& out, bool lenient = false) {
  Iconv conv(codePage, true);
  if (!conv.ok()) return Decode::Unknown;
  // The Windows page's converter is taken only where the standard's stops
  // on a code: a text of the standard's own codes costs one converter, as a
  // text of any other page does.
  const int superset = CodePageSuperset(codePage);
  std::optional<Iconv> wider;
  bool widerTried = false;
  out.clear();
  std::vector<char> buf(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  std::string character;
  for (;;) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    const size_t r = iconv(conv.cd, inLeft ? &in : nullptr, &inLeft, &dst, &dstLeft);
    out.append(buf.data(), dst);
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) continue;
    if (superset != 0 && !widerTried && inLeft > 0) {
      widerTried = true;
      wider.emplace(superset, true);
      if (!wider->ok()) wider.reset();
    }
    if (wider.has_value() && inLeft > 0) {
      if (const size_t n = characterAt(wider->cd, in, inLeft, &character); n > 0) {
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
        out += character;
        in += n;
        inLeft -= n;
        if (inLeft == 0) break;
        continue;
      }
    }
    if (!lenient) return Decode::Invalid; // EILSEQ, or EINVAL: a cut-off sequence at the end
    out += kReplacement;
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr); // a fresh shift state
    // Some of the C library's decoders (949's among them) pass over a bad
    // pair themselves and report it at the byte after, even at the end of
    // the text: the byte there is passed over only where no character
    // starts at it.
    if (inLeft == 0) break;
    if (!startsCharacter(conv.cd, in, inLeft)) {
      ++in;
      --inLeft;
    }
  }
  // Flush a stateful decoder.
  char* dst = buf.data();
  size_t dstLeft = buf.size();
  iconv(conv.cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf.data(), dst);
  return Decode::Ok;
}

// ---- single-byte code pages -----------------------------------------------------
// A single-byte page may leave a few bytes undefined (0x98 in 1251). Such a
// byte decodes on its own, to the character of the same number (as the
// Windows-1252 table above does for its five), and the rest of the text in
// its real page; the same character encodes back to the byte.

bool isSingleBytePage(int codePage) {
  return IsSingleByteCodePage(codePage);
}

using ByteSet = std::array<bool, 256>;

// The bytes the page leaves undefined, asked of iconv once per page.
const ByteSet& undefinedBytes(int codePage) {
  static std::mutex lock;
  static std::map<int, ByteSet> pages;
  const std::lock_guard<std::mutex> hold(lock);
  auto [it, added] = pages.try_emplace(codePage);
  if (added) {
    it->second.fill(false);
    std::string out;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char byte = static_cast<char>(b);
      it->second[size_t(b)] = iconvDecode(std::string_view(&byte, 1), codePage, out) != Decode::Ok;
    }
  }
  return it->second;
}

// Decodes the defined runs in the page and every undefined byte on its own.
Decode decodeSingleByte(const std::string& text, int codePage, std::string& out) {
  const ByteSet& undefined = undefinedBytes(codePage);
  auto isUndefined = [&](char c) { return undefined[static_cast<unsigned char>(c)]; };
  if (std::none_of(text.begin(), text.end(), isUndefined)) return iconvDecode(text, codePage, out);
  std::string result, run;
  for (size_t at = 0; at < text.size();) {
    if (isUndefined(text[at])) {
      appendUtf8(result, static_cast<unsigned char>(text[at++]));
      continue;
    }
    size_t end = at;
    while (end < text.size() && !isUndefined(text[end]))
      ++end;
    const Decode d = iconvDecode(std::string_view(text).substr(at, end - at), codePage, run);
    if (d != Decode::Ok) return d;
    result += run;
    at = end;
  }
  out = std::move(result);
  return Decode::Ok;
}

// The byte a character that the page cannot encode goes back to: its own
// number when that byte is one the page leaves undefined; else '?'.
char unencodableByte(char32_t c, int codePage) {
  if (c >= 0x80 && c <= 0xFF && isSingleBytePage(codePage) && undefinedBytes(codePage)[c])
    return static_cast<char>(c);
  return '?';
}

// Bytes of a code page to UTF-8.
Decode decodeToUtf8(const std::string& text, int codePage, std::string& out) {
  if (codePage == CP_UTF8) {
    if (!IsValidUtf8(text)) return Decode::Invalid;
    out = text;
    return Decode::Ok;
  }
  if (codePage == 1252) {
    out = decode1252(text);
    return Decode::Ok;
  }
  if (isSingleBytePage(codePage)) return decodeSingleByte(text, codePage, out);
  return iconvDecode(text, codePage, out);
}

// ---- composing -------------------------------------------------------------------
// NFC runs in two steps of its own before the platform's: every character is
// decomposed and each run of combining marks put in canonical order by a
// stable sort (the platform orders a run by moving each mark back one place
// at a time, which takes time in the square of the run); the platform then
// composes text whose order is right already.

void appendDecomposed(std::u32string& out, char32_t c, int depth = 0) {
  if (c >= 0xC0 && depth < 8 && QChar::decompositionTag(c) == QChar::Canonical) {
    const QString parts = QChar::decomposition(c);
    if (!parts.isEmpty()) {
      for (qsizetype i = 0; i < parts.size(); ++i) {
        char32_t part = parts[i].unicode();
        if (parts[i].isHighSurrogate() && i + 1 < parts.size() && parts[i + 1].isLowSurrogate()) {
          part = QChar::surrogateToUcs4(parts[i], parts[i + 1]);
          ++i;
        }
        appendDecomposed(out, part, depth + 1);
      }
      return;
    }
  }
  out += c;
}

std::u32string canonicallyOrdered(const std::string& utf8) {
  std::u32string text;
  text.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = 0;
    const size_t len = Utf8DecodeAt(utf8, pos, c);
    appendDecomposed(text, c);
    pos += len == 0 ? 1 : len;
  }
  auto byClass = [](char32_t a, char32_t b) {
    return QChar::combiningClass(a) < QChar::combiningClass(b);
  };
  for (size_t at = 0; at < text.size();) {
    if (QChar::combiningClass(text[at]) == 0) {
      ++at;
      continue;
    }
    size_t end = at + 1;
    while (end < text.size() && QChar::combiningClass(text[end]) != 0)
      ++end;
    if (end - at > 1) std::stable_sort(text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(end), byClass);
    at = end;
  }
  return text;
}

std::string composed(const std::u32string& text) {
  const QByteArray bytes = QString::fromUcs4(text.data(), qsizetype(text.size()))
                               .normalized(QString::NormalizationForm_C)
                               .toUtf8();
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// ---- encoding ---------------------------------------------------------------------

// Valid UTF-8 into a code page, as it is, through an open converter (none for
// 1252): each character the page has no byte for becomes its byte (see
// unencodableByte) and, where that is '?', is counted in `lost`. What the
// converter gives is taken as it gives it (see encodeAsGiven).
void encodeByConverter(std::string_view utf8, int codePage, iconv_t cd, std::string& out,
                       size_t& lost) {
  if (codePage == 1252) {
    size_t pos = 0;
    while (pos < utf8.size()) {
      char32_t c = 0;
      size_t len = Utf8DecodeAt(utf8, pos, c);
      if (len == 0) len = 1, c = 0xFFFD;
      const int b = encode1252Char(c);
      out += b < 0 ? '?' : static_cast<char>(b);
      if (b < 0) ++lost;
      pos += len;
    }
    return;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> buf(std::min<size_t>(utf8.size() * 4 + 16, 1 << 16));
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(buf.data(), dst);
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // A character the code page has no byte for: one '?' for it (a
    // converter that passed over it itself leaves nothing to pass over).
    char32_t c = 0;
    if (inLeft == 0) {
      ++lost;
      out += '?';
      break;
    }
    size_t len = Utf8DecodeAt(std::string_view(in, std::min<size_t>(inLeft, 4)), 0, c);
    if (len == 0) len = 1;
    in += len;
    inLeft -= len;
    const char b = unencodableByte(c, codePage);
    if (b == '?') ++lost;
    out += b;
  }
  char* dst = buf.data();
  size_t dstLeft = buf.size();
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf.data(), dst);
}

// Valid UTF-8 into a code page, as it is (see encodeByConverter), each
// character only where the page reads its bytes back as that character: a
// converter writes some characters a page lacks as the bytes of another
// (Shift_JIS's converter writes '\\' as the byte of its yen sign), and
// such a character is one the page has no byte for.
void encodeAsGiven(std::string_view utf8, int codePage, iconv_t cd, std::string& out,
                   size_t& lost) {
  if (codePage == 1252) return encodeByConverter(utf8, codePage, cd, out, lost);
  std::string bytes, back;
  size_t missing = 0;
  encodeByConverter(utf8, codePage, cd, bytes, missing);
  if (missing == 0 && decodeToUtf8(bytes, codePage, back) == Decode::Ok && back == utf8) {
    out += bytes;
    return;
  }
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = 0;
    const size_t len = std::max<size_t>(1, Utf8DecodeAt(utf8, pos, c));
    const std::string_view one = utf8.substr(pos, len);
    bytes.clear();
    size_t lostHere = 0;
    encodeByConverter(one, codePage, cd, bytes, lostHere);
    if (lostHere == 0 && (decodeToUtf8(bytes, codePage, back) != Decode::Ok || back != one)) {
      bytes = "?";
      lostHere = 1;
    }
    out += bytes;
    lost += lostHere;
    pos += len;
  }
}

// Whether the character `c` (composing class 0) may compose with `previous`,
// the character before it, so that the two belong to one piece of text to
// compose: conjoining Hangul and the vowel signs of some scripts do.
bool composesWithPrevious(char32_t previous, char32_t c) {
  if (c < 0x300 || previous < 0x80 || QChar::combiningClass(previous) != 0) return false;
  // A trailing consonant after a vowel: the vowel has joined its leading
  // consonant (the pair of them composes), the consonant joins the syllable.
  if (c >= 0x11A8 && c <= 0x11C2 && previous >= 0x1161 && previous <= 0x1175) return true;
  const char32_t pair[2] = {previous, c};
  return QString::fromUcs4(pair, 2).normalized(QString::NormalizationForm_C).size() <
         QString::fromUcs4(pair, 2).size();
}

// Valid UTF-8 to a code page; false when the code page is unknown. Each
// character the page has no byte for becomes '?' and is counted in `lost`.
// A value is written as it is: a page holds CJK compatibility ideographs,
// the Angstrom sign and the like as their own codes, which composing would
// turn into their twins. Only a piece of text (a character, the marks on it
// and what composes with it) that the page cannot take as it is goes
// composed, where that loses less: a letter typed as a base and a combining
// mark becomes the one character the page holds.
bool encodeFromUtf8(const std::string& text, int codePage, std::string& out,
                    size_t* lost = nullptr) {
  out.clear();
  if (codePage == CP_UTF8) {
    out = text;
    return true;
  }
  std::unique_ptr<Iconv> conv;
  if (codePage != 1252) {
    conv = std::make_unique<Iconv>(codePage, false);
    if (!conv->ok()) return false;
  }
  iconv_t cd = conv ? conv->cd : iconv_t(nullptr);
  size_t missing = 0;
  encodeAsGiven(text, codePage, cd, out, missing);
  if (missing > 0 && IsValidUtf8(text)) {
    // Piece by piece: a piece starts at a character of composing class 0
    // that composes with nothing before it.
    std::string result, alone, together;
    missing = 0;
    auto flush = [&](size_t from, size_t to) {
      const std::string_view given = std::string_view(text).substr(from, to - from);
      alone.clear();
      size_t lostAlone = 0;
      encodeAsGiven(given, codePage, cd, alone, lostAlone);
      if (lostAlone > 0) {
        const std::string whole = ComposeUtf8(std::string(given));
        if (whole != given) {
          together.clear();
          size_t lostTogether = 0;
          encodeAsGiven(whole, codePage, cd, together, lostTogether);
          if (lostTogether < lostAlone) alone.swap(together), lostAlone = lostTogether;
        }
      }
      result += alone;
      missing += lostAlone;
    };
    size_t start = 0;
    char32_t previous = 0;
    for (size_t pos = 0; pos < text.size();) {
      char32_t c = 0;
      const size_t len = std::max<size_t>(1, Utf8DecodeAt(text, pos, c));
      if (pos > start && QChar::combiningClass(c) == 0 && !composesWithPrevious(previous, c)) {
        flush(start, pos);
        start = pos;
      }
      previous = c;
      pos += len;
    }
    flush(start, text.size());
    out.swap(result);
  }
  if (lost != nullptr) *lost += missing;
  return true;
}

// Whether `rest` is the beginning of a well-formed multi-byte sequence that
// its text ends before (a character cut off by its column).
bool isCutSequence(std::string_view rest) {
  if (rest.empty() || rest.size() > 3) return false;
  // Completed with continuation bytes, some completion must be well formed
  // (the second byte's range depends on the lead byte).
  for (const char second : {'\x80', '\x90', '\xA0'}) {
    std::string whole(rest);
    while (whole.size() < 4)
      whole += whole.size() == 1 ? second : '\x80';
    char32_t c = 0;
    const size_t len = Utf8DecodeAt(whole, 0, c);
    if (len > rest.size()) return true;
  }
  return false;
}

// The length of the piece of `text` at `pos` that starts no valid sequence:
// the longest beginning of a well-formed sequence there (a character cut off
// by the end of its text or by a byte that does not continue it), else one
// byte.
size_t badPieceAt(std::string_view text, size_t pos) {
  for (size_t n = std::min<size_t>(3, text.size() - pos); n > 1; --n)
    if (isCutSequence(text.substr(pos, n))) return n;
  return 1;
}

// UTF-8 with every valid character as itself and each piece that is no valid
// sequence (see badPieceAt) as one U+FFFD, wherever it stands.
std::string repairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    const size_t len = Utf8DecodeAt(text, pos, c);
    if (len == 0) {
      out += kReplacement;
      pos += badPieceAt(text, pos);
    } else {
      out.append(text.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

// What the bytes of a text whose code page nobody names say of UTF-8 (see
// TUtf8Evidence in the header). A piece that starts no valid sequence and
// runs to the text's end as the beginning of one is a character cut off
// there (by its column); any other is a byte no UTF-8 writer makes.
TUtf8Evidence utf8EvidenceOf(std::string_view text) {
  size_t multiByte = 0, inner = 0, tail = 0;
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    const size_t len = Utf8DecodeAt(text, pos, c);
    if (len == 0) {
      const size_t piece = badPieceAt(text, pos);
      if (pos + piece == text.size() && isCutSequence(text.substr(pos)))
        tail = piece;
      else
        inner += piece;
      pos += piece;
      continue;
    }
    if (len > 1) ++multiByte;
    pos += len;
  }
  if (inner > 0) return multiByte > 0 ? TUtf8Evidence::Mixed : TUtf8Evidence::Single;
  if (tail > 0) return multiByte > 0 ? TUtf8Evidence::Utf8 : TUtf8Evidence::Cut;
  return multiByte > 0 ? TUtf8Evidence::Utf8 : TUtf8Evidence::Ascii;
}

// Text whose code page nobody names and that is not valid UTF-8: UTF-8 with
// U+FFFD where the text by itself is UTF-8 (well-formed but for a character
// cut off at its end after a multi-byte one); single-byte text, read as
// Windows-1252, which maps every byte, where it holds bytes no UTF-8 writer
// makes and no valid multi-byte sequence. Otherwise (Latin-1 capitals before
// a sign of 80-BF or a no-break space form valid pairs by chance, as do the
// characters of a UTF-8 text beside a damaged byte) the table decides
// (`table` 1: it reads as UTF-8, 0: not); a text of no table (-1) is UTF-8
// where its valid multi-byte sequences outnumber its bad bytes.
std::string utf8OrWindows1252(const std::string& text, int table) {
  const TUtf8Evidence evidence = utf8EvidenceOf(text);
  if (table < 0 && evidence == TUtf8Evidence::Mixed) {
    size_t multiByte = 0, bad = 0;
    for (size_t pos = 0; pos < text.size();) {
      char32_t c = 0;
      const size_t len = Utf8DecodeAt(text, pos, c);
      const size_t step = len == 0 ? badPieceAt(text, pos) : len;
      if (len == 0) bad += step;
      if (len > 1) ++multiByte;
      pos += step;
    }
    table = multiByte > bad ? 1 : 0;
  }
  switch (evidence) {
  case TUtf8Evidence::Ascii:
  case TUtf8Evidence::Utf8:
    return repairUtf8(text);
  case TUtf8Evidence::Single:
    return decode1252(text);
  default:
    return table > 0 ? repairUtf8(text) : decode1252(text);
  }
}

// UTF-8 of any code page's bytes. In a multi-byte page a byte that is no
// valid sequence becomes U+FFFD and every valid character is kept.
bool toUtf8(const std::string& text, int codePage, std::string& out) {
  switch (decodeToUtf8(text, codePage, out)) {
  case Decode::Ok:
    return true;
  case Decode::Invalid:
    if (codePage == CP_UTF8) {
      // Text handed over as UTF-8 names no page of its own: decided as
      // such text is (a file that names UTF-8 repairs it first).
      out = utf8OrWindows1252(text, -1);
      return true;
    }
    return iconvDecode(text, codePage, out, true) == Decode::Ok;
  case Decode::Unknown:
    break;
  }
  out.clear();
  return false;
}

int resolve(int codePage) {
  return codePage == CP_ACP ? GetACP() : codePage;
}

int environmentCodePage() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return CodePageFromLocale(value);
  }
  return CP_UTF8;
}

std::atomic<int>& systemCodePage() {
  static std::atomic<int> value{environmentCodePage()};
  return value;
}

} // namespace

namespace {
const TResetHookRegistrar resetCodePage("CodePages", &ResetACP);
} // namespace

int GetACP() {
  return systemCodePage().load();
}

void SetACP(int codePage) {
  systemCodePage().store(codePage == CP_ACP ? CP_UTF8 : codePage);
}

void ResetACP() {
  systemCodePage().store(environmentCodePage());
}

int CodePageFromLocale(const std::string& locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string::npos) return CP_UTF8;
  std::string codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  const int codePage = CodePageFromName(codeset);
  return codePage != 0 ? codePage : CP_UTF8;
}

std::string ToValidUtf8(const std::string& text) {
  return IsValidUtf8(text) ? text : utf8OrWindows1252(text, -1);
}

std::string ToValidUtf8(const std::string& text, bool tableUtf8) {
  return IsValidUtf8(text) ? text : utf8OrWindows1252(text, tableUtf8 ? 1 : 0);
}

TUtf8Evidence Utf8EvidenceOf(const std::string& text) {
  return utf8EvidenceOf(text);
}

void TUtf8Tally::Add(const std::string& text) {
  switch (utf8EvidenceOf(text)) {
  case TUtf8Evidence::Utf8:
    ++utf8_;
    break;
  case TUtf8Evidence::Single:
  case TUtf8Evidence::Mixed:
    ++single_;
    break;
  default:
    break;
  }
}

std::string RepairUtf8(const std::string& text) {
  return IsValidUtf8(text) ? text : repairUtf8(text);
}

std::string ComposeUtf8(const std::string& text) {
  // ASCII is composed already; so is text that holds no valid UTF-8.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }) ||
      !IsValidUtf8(text))
    return text;
  return composed(canonicallyOrdered(text));
}

std::string ConvertCodePage(const std::string& text, int fromCodePage, int toCodePage) {
  fromCodePage = resolve(fromCodePage);
  toCodePage = resolve(toCodePage);
  if (fromCodePage == toCodePage) return text;
  std::string utf8, out;
  if (!toUtf8(text, fromCodePage, utf8)) return std::string();
  if (!encodeFromUtf8(utf8, toCodePage, out)) return std::string();
  return out;
}

bool TryConvertCodePage(const std::string& text, int fromCodePage, int toCodePage,
                        std::string& out) {
  fromCodePage = resolve(fromCodePage);
  toCodePage = resolve(toCodePage);
  out.clear();
  if (fromCodePage == toCodePage) {
    out = text;
    return true;
  }
  std::string utf8;
  size_t lost = 0;
  if (!toUtf8(text, fromCodePage, utf8) || !encodeFromUtf8(utf8, toCodePage, out, &lost)) {
    out.clear();
    return text.empty();
  }
  return lost == 0;
}

std::string CodePageToUtf8(const std::string& text, int codePage) {
  return ConvertCodePage(text, codePage, CP_UTF8);
}

std::string Utf8ToCodePage(const std::string& text, int codePage) {
  return ConvertCodePage(text, CP_UTF8, codePage);
}

std::u16string CodePageToWide(const std::string& text, int codePage) {
  std::string utf8;
  if (!toUtf8(text, resolve(codePage), utf8)) return std::u16string();
  return Utf8ToUtf16(utf8);
}

std::string WideToCodePage(const std::u16string& text, int codePage) {
  std::string out;
  if (!encodeFromUtf8(Utf16ToUtf8(text), resolve(codePage), out)) return std::string();
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  const std::string& utf8 = IsValidUtf8(text) ? text : decode1252(text);
  std::u16string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = 0;
    pos += Utf8DecodeAt(utf8, pos, c);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

