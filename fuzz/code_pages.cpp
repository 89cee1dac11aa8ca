// Code page conversion at the file boundary: any bytes in any supported code
// page convert without a fault into valid UTF-8 (a byte no page reads
// becomes U+FFFD), and Windows-1252 keeps every byte through UTF-8; text
// composes once for all as the platform does, a text a page takes as it
// is goes as it is, and a user's text stored in a table that names no
// page reads back as typed. The first byte picks the pair of code pages.

#include <QString>
#include <cstdint>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisDefsCodePages.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kPages[] = {CP_UTF8, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
                          874,     932,  936,  949,  950,  437,  850,  866,  10000, 28591,
                          28592,   20127, 0,   12345, 54936, 51932, 51949, 951, 28603, 28606,
                          28600,   1361, 10007, 1200, 100932, 20936, 100874, 864};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int from = kPages[data[0] % std::size(kPages)];
  const int to = kPages[(data[0] / std::size(kPages)) % std::size(kPages)];
  const std::string text = skfuzz::Text(data + 1, size - 1);
  try {
    const std::string utf8 = CodePageToUtf8(text, from);
    // Equal pages give the bytes as they are: UTF-8 "decodes" unchecked.
    if (from != CP_UTF8 && from != CP_ACP) skfuzz::Check(IsValidUtf8(utf8), "decoded text is UTF-8");
    skfuzz::Check(IsValidUtf8(ToValidUtf8(text)), "ToValidUtf8 gives UTF-8");
    (void)Utf8ToCodePage(utf8, to);
    (void)ConvertCodePage(text, from, to);
    const std::u16string wide = CodePageToWide(text, from);
    (void)WideToCodePage(wide, to);
    (void)Utf16ToUtf8(wide);
    (void)Utf8ToUtf16(text);
    (void)GisConvertCodePage(text, from, to);
    (void)GisWideToString(GisStringToWide(text, from), to);
    (void)GisDequote(text, '"');
    (void)CodePageToCharset(from);
    // Any text as a page's name: a page it names is named back so.
    for (const int named : {CodePageFromName(text), CodePageFromMapInfoCharset(text)})
      if (named > 0 && IsCodePageSupported(named)) {
        skfuzz::Check(CodePageFromName(CodePageFileName(named)) == named, "a page's name gives it back");
        (void)CodePageMapInfoCharset(named);
      }
    (void)CodePageFromLanguageDriver(data[0]);
    if (from == 1252)
      skfuzz::Check(Utf8ToCodePage(utf8, 1252) == text, "1252 keeps every byte through UTF-8");
    // Composing gives UTF-8, once for all.
    const std::string typed = ToValidUtf8(text);
    const std::string composed = ComposeUtf8(typed);
    skfuzz::Check(IsValidUtf8(composed), "composed text is UTF-8");
    skfuzz::Check(ComposeUtf8(composed) == composed, "composed text stays as it is");
    // Our composing orders marks its own way: the text is the platform's
    // composing of the same text (short texts: the platform's ordering
    // takes time in the square of a run of marks).
    if (typed.size() <= 512) {
      const QByteArray platform = QString::fromUtf8(typed.data(), qsizetype(typed.size()))
                                      .normalized(QString::NormalizationForm_C)
                                      .toUtf8();
      skfuzz::Check(composed == std::string(platform.constData(), std::size_t(platform.size())),
                    "composed as the platform composes");
    }
    // A text goes into a page as it is, a piece composed only where the
    // page cannot take it so: a text the page holds composed is taken as
    // typed (the target page, and the East Asian pages whatever the pair).
    for (const int page : {to, 932, 936, 949, 950}) {
      if (page == CP_UTF8 || page == CP_ACP) continue;
      std::string given, whole;
      const bool asGiven = TryConvertCodePage(typed, CP_UTF8, page, given);
      const bool asComposed = TryConvertCodePage(composed, CP_UTF8, page, whole);
      skfuzz::Check(asGiven || !asComposed, "a text the page holds composed is taken as typed");
    }
    // A user's text in a 1252 table that names no page reads back as typed
    // (composed), or is refused.
    if (typed.find("\xEF\xBF\xBD") == std::string::npos) {
      try {
        const std::string stored = GisUnnamedFieldText("F", typed, CP_UTF8, 1252, false);
        skfuzz::Check(ComposeUtf8(ToValidUtf8(stored, false)) == composed,
                      "a user's text reads back as typed");
      } catch (const Exception&) {
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
