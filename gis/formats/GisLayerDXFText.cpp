#include "gis/formats/GisLayerDXFText.h"

#include "platform/rtl/CodePages.h"

std::string GisDxfEscapeText(const std::string& text) {
  if (text.find_first_of("\r\n^") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '^') {
      out += "^ ";
    } else if (c == '\r' || c == '\n') {
      out += '^';
      out += static_cast<char>(c + 64);
    } else {
      out += c;
    }
  }
  return out;
}

std::string GisDxfUnescapeText(const std::string& text) {
  if (text.find('^') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '^' && next == ' ') {
      out += '^';
      ++i;
    } else if (text[i] == '^' && next >= '@' && next <= '_') {
      out += static_cast<char>(next - 64);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

/// The UTF-16 unit of the "\U+XXXX" escape at `at`, or -1.
int UnicodeEscapeAt(const std::string& text, std::size_t at) {
  if (at + 7 > text.size() || text.compare(at, 3, "\\U+") != 0) return -1;
  int unit = 0;
  for (std::size_t i = at + 3; i < at + 7; ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

} // namespace

std::string GisDxfUnicodeUnescape(const std::string& utf8) {
  if (utf8.find("\\U+") == std::string::npos) return utf8;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const int unit = UnicodeEscapeAt(utf8, i);
    if (unit <= 0) {
      out += utf8[i++];
      continue;
    }
    std::u16string units(1, char16_t(unit));
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = UnicodeEscapeAt(utf8, i + 7);
      if (low >= 0xDC00 && low <= 0xDFFF) units += char16_t(low);
    }
    const bool paired = units.size() == 2;
    if (!paired && unit >= 0xD800 && unit <= 0xDFFF) {
      out += utf8[i++]; // an unpaired surrogate: kept as written
      continue;
    }
    out += Utf16ToUtf8(units);
    i += paired ? 14 : 7;
  }
  return out;
}
