#include "gis/formats/GisLayerDXFText.h"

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
