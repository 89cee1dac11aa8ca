#include "gis/formats/GisLayerDXFText.h"

#include <algorithm>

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

namespace {

/// At a "%%" special character at `at`: appends what it stands for, moves
/// past it and answers true; false (nothing done) for anything else.
bool DxfSpecialCharacter(const std::string& text, std::size_t& at, std::string& out) {
  if (at + 2 >= text.size() || text[at] != '%' || text[at + 1] != '%') return false;
  switch (text[at + 2]) {
  case 'c':
  case 'C': out += "\u2300"; break; // diameter
  case 'd':
  case 'D': out += "\u00b0"; break; // degree
  case 'p':
  case 'P': out += "\u00b1"; break; // plus-minus
  case '%': out += '%'; break;
  case 'u':
  case 'U':
  case 'o':
  case 'O':
  case 'k':
  case 'K':
    break; // underline, overline and strike-through toggles
  default: return false;
  }
  at += 3;
  return true;
}

bool DxfDigit(char c) {
  return c >= '0' && c <= '9';
}

/// The end of the number an MTEXT code's argument begins with at `at`
/// (signed, with a fraction and an exponent; with `factor`, an "x" after
/// it makes it a factor); `at` when there is none.
std::size_t DxfNumberEnd(const std::string& text, std::size_t at, bool factor) {
  std::size_t i = at;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && DxfDigit(text[i]))
    ++i;
  bool any = i > digits;
  if (i < text.size() && text[i] == '.') {
    std::size_t f = i + 1;
    while (f < text.size() && DxfDigit(text[f]))
      ++f;
    if (any || f > i + 1) any = true, i = f;
  }
  if (!any) return at;
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    const std::size_t first = e;
    while (e < text.size() && DxfDigit(text[e]))
      ++e;
    if (e > first) i = e;
  }
  if (factor && i < text.size() && text[i] == 'x') ++i;
  return i;
}

/// The text of a stack, `body` being what stands between "\S" and its ";".
std::string DxfStackText(const std::string& body) {
  std::string upper, lower;
  char divider = 0;
  for (std::size_t i = 0; i < body.size();) {
    std::string& part = divider == 0 ? upper : lower;
    if (body[i] == '\\' && i + 1 < body.size()) {
      part += body[i + 1]; // an escaped "^", "/", "#" or ";"
      i += 2;
    } else if (divider == 0 && (body[i] == '^' || body[i] == '/' || body[i] == '#')) {
      divider = body[i++];
    } else if (!DxfSpecialCharacter(body, i, part)) {
      part += body[i++];
    }
  }
  if (upper.empty()) return lower;
  if (lower.empty()) return upper; // a superscript or subscript alone
  return upper + (divider == '#' ? '/' : divider) + lower;
}

} // namespace

std::string GisDxfTextPlain(const std::string& utf8) {
  if (utf8.find("%%") == std::string::npos) return utf8;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();)
    if (!DxfSpecialCharacter(utf8, i, out)) out += utf8[i++];
  return out;
}

std::string GisDxfTextSpecialEscape(const std::string& text) {
  if (text.find("%%") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = i;
    while (run < text.size() && text[run] == '%')
      ++run;
    if (run - i >= 2) {
      for (; i < run; ++i)
        out += "%%%";
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string GisDxfMTextPlain(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const char c = utf8[i];
    if (c == '{' || c == '}') { // a group of formatting
      ++i;
      continue;
    }
    if (c != '\\') {
      if (!DxfSpecialCharacter(utf8, i, out)) out += utf8[i++];
      continue;
    }
    if (i + 1 >= n) { // a backslash at the very end
      out += c;
      break;
    }
    const char code = utf8[i + 1];
    switch (code) {
    case '\\':
    case '{':
    case '}':
      out += code;
      i += 2;
      break;
    case 'P': // paragraph, column and dimension-line breaks
    case 'N':
    case 'X':
      out += '\r';
      i += 2;
      break;
    case '~': // a no-break space
      out += "\u00a0";
      i += 2;
      break;
    case 'L':
    case 'l':
    case 'O':
    case 'o':
    case 'K':
    case 'k':
      i += 2; // underline, overline and strike-through toggles
      break;
    case 'A': // alignment, colours, height, slant, tracking, width
    case 'C':
    case 'c':
    case 'H':
    case 'Q':
    case 'T':
    case 'W':
      i = DxfNumberEnd(utf8, i + 2, code == 'H' || code == 'T' || code == 'W');
      if (i < n && utf8[i] == ';') ++i;
      break;
    case 'f': // font and paragraph properties: up to their ";"
    case 'F':
    case 'p': {
      const std::size_t end = utf8.find(';', i + 2);
      i = end == std::string::npos ? n : end + 1;
      break;
    }
    case 'S': { // a stack, up to its first ";" not escaped
      std::size_t end = i + 2;
      while (end < n && utf8[end] != ';')
        end += utf8[end] == '\\' && end + 1 < n ? 2 : 1;
      out += DxfStackText(utf8.substr(i + 2, std::min(end, n) - (i + 2)));
      i = end < n ? end + 1 : n;
      break;
    }
    default: // no code: the backslash stays, and what follows is read on
      out += c;
      ++i;
      break;
    }
  }
  return out;
}
