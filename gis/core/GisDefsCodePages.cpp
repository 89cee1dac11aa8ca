/*
 * Re-encodes text between code pages over the platform's conversions, going through UTF-8 wherever
 * single characters must be examined. GisFieldTextToCodePage is the writers' path. It converts the
 * whole text, then retries with U+FFFD turned into '?', and otherwise names the first character
 * the target page lacks in the exception GisRaiseFieldValue throws. GisUnnamedFieldText and
 * GisCutToBytes build on the same conversions.
 */
#include "gis/core/GisDefsCodePages.h"

#include <algorithm>

#include "gis/core/GisResource.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

std::string GisConvertCodePage(const std::string& text, int fromCodePage, int toCodePage) {
  if (fromCodePage == toCodePage) return text;
  return ConvertCodePage(text, fromCodePage, toCodePage);
}

std::string GisFieldTextToCodePage(const std::string& field, const std::string& text,
                                   int fromCodePage, int toCodePage) {
  if (fromCodePage == toCodePage) return text;
  std::string out;
  if (TryConvertCodePage(text, fromCodePage, toCodePage, out)) return out;
  // U+FFFD stands for bytes a reader could not decode: a page without it
  // takes its '?' there, as for any text it could not read.
  const std::string replacement = "\xEF\xBF\xBD";
  if (fromCodePage == CP_UTF8 && text.find(replacement) != std::string::npos &&
      TryConvertCodePage(StringReplace(text, replacement, "?", rfReplaceAll), fromCodePage,
                         toCodePage, out))
    return out;
  // The first character the page lacks is named: a mark that composes
  // with the letter before it into one the page holds is not lacking (the
  // text goes composed), the letter after it may be.
  const std::string utf8 = fromCodePage == CP_UTF8 ? ToValidUtf8(text)
                                                   : ConvertCodePage(text, fromCodePage, CP_UTF8);
  std::string lacking;
  std::size_t base = 0; // where the last character the page took starts
  // Each character is tried alone. When it fails, the run from the last accepted character through
  // it is composed and tried, so an e followed by a combining acute passes into 1252 as é. Base
  // stays on the e, so further marks compose with it too. A failure with nothing before it to
  // compose with (i == base) is named.
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    // The max with 1 keeps the loop moving even when the decode reports no length.
    const std::size_t n = std::max<std::size_t>(1, Utf8DecodeAt(utf8, i, c));
    if (TryConvertCodePage(utf8.substr(i, n), CP_UTF8, toCodePage, out)) {
      base = i;
    } else if (i == base || !TryConvertCodePage(ComposeUtf8(utf8.substr(base, i + n - base)),
                                                CP_UTF8, toCodePage, out)) {
      lacking = Format("\"%s\" (U+%.4X) ", {utf8.substr(i, n), int(c)});
      break;
    }
    i += n;
  }
  GisRaiseFieldValue(field, text, fromCodePage,
                     Format("the character %shas no byte in code page %d", {lacking, toCodePage}));
}

std::string GisUnnamedFieldText(const std::string& field, const std::string& text,
                                int fromCodePage, int tablePage, bool storedUtf8) {
  const std::string utf8 =
      fromCodePage == CP_UTF8 ? ToValidUtf8(text) : ConvertCodePage(text, fromCodePage, CP_UTF8);
  // A UTF-8 table, or a value already stored as UTF-8, takes the UTF-8 as it is, with no 1252
  // attempt.
  if (tablePage == CP_UTF8 || storedUtf8) return utf8;
  const std::string bytes = GisFieldTextToCodePage(field, utf8, CP_UTF8, tablePage);
  // What a reader of the table makes of the bytes, against what they are.
  return ToValidUtf8(bytes, false) == ConvertCodePage(bytes, tablePage, CP_UTF8) ? bytes : utf8;
}

void GisRaiseFieldValue(const std::string& field, const std::string& text, int codePage,
                        const std::string& why) {
  const std::string shown = codePage == CP_UTF8 ? ToValidUtf8(text) : ConvertCodePage(text, codePage, CP_UTF8);
  throw EGIS_Exception(GIS_RS_ERR_BADPARAM, Format("%s = \"%s\" (%s)", {field, shown, why}));
}

std::string GisTextFromCodePage(const std::string& text, int codePage, int outCodePage,
                                bool named, bool tableUtf8) {
  // There are three readings: unnamed UTF-8 goes through ToValidUtf8, named UTF-8 is repaired
  // piece by piece, and any other page is converted straight when it differs from the output page.
  if (!named && codePage == CP_UTF8) {
    const std::string utf8 = ToValidUtf8(text, tableUtf8);
    return outCodePage == CP_UTF8 ? utf8 : ConvertCodePage(utf8, CP_UTF8, outCodePage);
  }
  if (codePage == CP_UTF8) {
    const std::string utf8 = RepairUtf8(text);
    return outCodePage == CP_UTF8 ? utf8 : ConvertCodePage(utf8, CP_UTF8, outCodePage);
  }
  if (codePage != outCodePage) return ConvertCodePage(text, codePage, outCodePage);
  return text;
}

std::string GisCutToBytes(const std::string& text, int codePage, std::size_t bytes) {
  // Text that already fits is returned unchanged. Otherwise each character is converted back into
  // the page and appended until the next one would overrun. For example, "café" in UTF-8 cut to 4
  // bytes gives "caf", because the é's two bytes do not fit.
  if (text.size() <= bytes) return text;
  const std::string utf8 = GisConvertCodePage(text, codePage, CP_UTF8);
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t n = std::max<std::size_t>(1, Utf8DecodeAt(utf8, i, c));
    const std::string next = out + GisConvertCodePage(utf8.substr(i, n), CP_UTF8, codePage);
    if (next.size() > bytes) break;
    out = next;
    i += n;
  }
  return out;
}

int GisCharacterBytes(const std::string& character, int codePage) {
  std::string out;
  // A character the page cannot take gives 0 rather than the length of a replacement.
  if (!TryConvertCodePage(character, CP_UTF8, codePage, out)) return 0;
  return static_cast<int>(out.size());
}

std::u16string GisStringToWide(const std::string& text, int codePage) {
  return CodePageToWide(text, codePage);
}

std::string GisWideToString(const std::u16string& text, int codePage) {
  return WideToCodePage(text, codePage);
}

std::string GisDequote(const std::string& text, char quote) {
  const std::string s = Trim(text);
  if (!s.empty() && s.front() == quote && s.back() == quote)
    return s.size() < 2 ? std::string() : s.substr(1, s.size() - 2);
  return s;
}

int GisSystemCodePage() {
  return GetACP();
}

int GisCodePageToCharset(int codePage) {
  // 0 names no code page here (it is not the system page's stand-in).
  return codePage == CP_ACP ? 1 : CodePageToCharset(codePage);
}

void GisCheckCodePage(const std::string& key, int codePage, const std::string& where) {
  // Pages of 0 and below pass unchecked.
  if (codePage <= 0 || IsCodePageSupported(codePage)) return;
  std::string text = Format("%s = %d (a code page this build cannot convert)", {key, codePage});
  if (!where.empty()) text += " in \"" + where + "\"";
  throw EGIS_Exception(GIS_RS_ERR_BADPARAM, text);
}
