#include "gis/core/GisDefsCodePages.h"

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
  throw EGIS_Exception(GIS_RS_ERR_BADPARAM,
                       Format("%s = \"%s\" (a character has no byte in code page %d)",
                              {field, ConvertCodePage(text, fromCodePage, CP_UTF8), toCodePage}));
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
