/*
 * Parses text into integers and floating-point values for the StrTo*, TryStrTo* and *Def families,
 * which differ only in how failure is reported. Try returns false, Def returns the given default,
 * and the plain form throws EConvertError naming the text. Integers go through one parser that
 * accepts leading blanks, a sign, and decimal or '$'/'0x' hexadecimal digits, with the range set
 * by a bit width. Floats take a direct std::from_chars path for the common '.'-separated form.
 * Anything else goes through a grammar check that rewrites the text for from_chars and records the
 * decimal exponent of the leading digit, which tells underflow from overflow.
 */
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Only space and tab count as blanks; any other whitespace makes the text invalid.
bool isParseBlank(char c) {
  return c == ' ' || c == '\t';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses an integer of `bits` (32 or 64) bits.
bool parseInteger(std::string_view s, int bits, Int64& value) {
  // Leading blanks and one sign are accepted. Trailing blanks are not, since every remaining
  // character must be a digit.
  std::size_t i = 0;
  while (i < s.size() && isParseBlank(s[i]))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with nothing after it is rejected, as is empty or all-blank text.
  if (i >= s.size()) return false;
  UInt64 magnitude = 0;
  if (hex) {
    int significant = 0;
    for (; i < s.size(); ++i) {
      const int h = hexValue(s[i]);
      if (h < 0) return false;
      // Leading zeros do not count toward the limit of bits/4 significant digits (8 for 32 bits,
      // 16 for 64), so "$000000FF" is accepted. The digits form a bit pattern, so "$FFFFFFFF" for
      // 32 bits gives -1.
      if (magnitude != 0 || h != 0) ++significant;
      if (significant > bits / 4) return false;
      magnitude = (magnitude << 4) | static_cast<UInt64>(h);
    }
    // A minus in front of a hex value negates the pattern in two's complement.
    if (negative) magnitude = UInt64(0) - magnitude;
    if (bits == 32)
      value = static_cast<Integer>(static_cast<std::uint32_t>(magnitude));
    else
      value = static_cast<Int64>(magnitude);
    return true;
  }
  // The allowed magnitude is one larger for negatives, so the most negative value of the width
  // parses.
  const UInt64 limit = bits == 32 ? (negative ? 0x80000000ull : 0x7FFFFFFFull)
                                  : (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<UInt64>(c - '0');
    // Overflow is rejected before multiplying. For 32 bits, "2147483648" fails at the last digit
    // since 214748364 > (2147483647 - 8) / 10 = 214748363, while "-2147483648" passes because
    // (2147483648 - 8) / 10 = 214748364.
    if (magnitude > (limit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  value = negative ? static_cast<Int64>(UInt64(0) - magnitude) : static_cast<Int64>(magnitude);
  return true;
}

[[noreturn]] void notAnInteger(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

[[noreturn]] void notAFloat(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

// Checks the grammar and rewrites the number with '.' for from_chars. Sets
// `leadingExponent` to the decimal exponent of the first significant digit
// (value ~ 10^leadingExponent), or INT_MIN for zero.
bool normalizeFloat(std::string_view s, char separator, std::string& out, bool& negative,
                    long& leadingExponent) {
  // Blanks are trimmed at both ends here, unlike in the integer parser.
  std::size_t i = 0, n = s.size();
  while (i < n && isParseBlank(s[i]))
    ++i;
  while (n > i && isParseBlank(s[n - 1]))
    --n;
  negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  out.clear();
  int integerDigits = 0, fractionDigits = 0;
  constexpr long kNone = std::numeric_limits<long>::min();
  long lead = kNone; // decimal exponent of the first significant digit, before the exponent part
  int firstInteger = -1;
  // firstInteger records the index of the first non-zero integer digit, from which the leading
  // digit's decimal exponent follows: "0123.4" has integerDigits 4 and firstInteger 1, so lead is
  // 2.
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0' && firstInteger < 0) firstInteger = integerDigits;
    out.push_back(s[i++]);
    ++integerDigits;
  }
  if (firstInteger >= 0) lead = integerDigits - 1 - firstInteger;
  if (i < n && s[i] == separator) {
    ++i;
    // The locale separator is replaced by '.' so that from_chars can read the text.
    out.push_back('.');
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      // With no non-zero integer digit, the first non-zero fraction digit sets lead: ".0012" gives
      // lead -3.
      if (s[i] != '0' && lead == kNone) lead = -(fractionDigits + 1);
      out.push_back(s[i++]);
      ++fractionDigits;
    }
  }
  // At least one mantissa digit is needed, so "." or "e5" alone fail.
  if (integerDigits + fractionDigits == 0) return false;
  long exp10 = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    out.push_back('e');
    ++i;
    bool expNegative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      expNegative = s[i] == '-';
      out.push_back(s[i++]);
    }
    const std::size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      // Clamped at 100000000 so that a long run of exponent digits cannot overflow long.
      exp10 = std::min<long>(exp10 * 10 + (s[i] - '0'), 100000000L);
      out.push_back(s[i++]);
    }
    if (i == start) return false;
    if (expNegative) exp10 = -exp10;
  }
  // Anything left after the number, other than the trimmed blanks, fails the parse.
  if (i != n) return false;
  // A zero mantissa keeps the INT_MIN marker whatever the exponent. Otherwise the exponents add:
  // "0.0012e-3" gives -3 + -3 = -6.
  leadingExponent = lead == kNone ? kNone : lead + exp10;
  return true;
}

template <typename F> bool parseFloat(std::string_view s, F& value, const TFormatSettings& fs) {
  // The common plain form (no blanks, no '+', '.' as the separator) is read
  // in place; anything else, or a value out of range, takes the checked path.
  if (fs.DecimalSeparator == '.' && !s.empty()) {
    const char* first = s.data();
    const char* last = first + s.size();
    // from_chars accepts neither blanks nor '+', so only text starting with a digit or '.' (after
    // an optional '-') tries the direct path. "inf" and "nan", which from_chars would accept,
    // never take it.
    const char lead = *first == '-' && s.size() > 1 ? first[1] : *first;
    if ((lead >= '0' && lead <= '9') || lead == '.') {
      F result{};
      const auto r = std::from_chars(first, last, result);
      // Any failure here, including underflow such as "1e-400" for a double, simply falls through
      // to the checked path.
      if (r.ec == std::errc() && r.ptr == last && std::isfinite(result)) {
        value = result;
        return true;
      }
    }
  }
  std::string text;
  bool negative = false;
  long leadingExponent = 0;
  if (!normalizeFloat(s, fs.DecimalSeparator, text, negative, leadingExponent)) return false;
  F result{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), result);
  if (r.ptr != text.data() + text.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range with a negative leading exponent is underflow and reads as zero; with a
    // non-negative one it is overflow and fails.
    if (leadingExponent >= 0 || leadingExponent == std::numeric_limits<long>::min()) return false;
    result = 0; // below the smallest magnitude
  } else if (r.ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(result)) return false;
  // The sign was kept out of the normalized text, so it is applied last, and "-1e-400" becomes
  // negative zero.
  value = negative ? -result : result;
  return true;
}

} // namespace

Integer StrToInt(std::string_view s) {
  Integer v;
  if (!TryStrToInt(s, v)) notAnInteger(s);
  return v;
}
bool TryStrToInt(std::string_view s, Integer& value) {
  Int64 v;
  if (!parseInteger(s, 32, v)) return false;
  // parseInteger with 32 bits has already range-checked the value, so the narrowing keeps it.
  value = static_cast<Integer>(v);
  return true;
}
Integer StrToIntDef(std::string_view s, Integer def) {
  Integer v;
  return TryStrToInt(s, v) ? v : def;
}
Int64 StrToInt64(std::string_view s) {
  Int64 v;
  if (!TryStrToInt64(s, v)) notAnInteger(s);
  return v;
}
bool TryStrToInt64(std::string_view s, Int64& value) {
  return parseInteger(s, 64, value);
}
bool TryDecimalToInt(std::string_view s, Integer& value) {
  Int64 v;
  // Parsed as 64 bits and then range-checked, so values beyond Integer fail instead of wrapping.
  if (!TryDecimalToInt64(s, v) || v < std::numeric_limits<Integer>::min() ||
      v > std::numeric_limits<Integer>::max())
    return false;
  value = static_cast<Integer>(v);
  return true;
}
bool TryDecimalToInt64(std::string_view s, Int64& value) {
  // Stricter than TryStrToInt64: only an optional '-' followed by decimal digits is allowed, so
  // blanks, '+' and hex prefixes are refused before parsing.
  const std::size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
  if (s.size() == digits) return false;
  for (std::size_t i = digits; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return parseInteger(s, 64, value);
}
Int64 StrToInt64Def(std::string_view s, Int64 def) {
  Int64 v;
  return TryStrToInt64(s, v) ? v : def;
}

double StrToFloat(std::string_view s) {
  return StrToFloat(s, FormatSettings());
}
double StrToFloat(std::string_view s, const TFormatSettings& settings) {
  double v;
  // On failure the message quotes the original text, blanks included.
  if (!parseFloat(s, v, settings)) notAFloat(s);
  return v;
}
bool TryStrToFloat(std::string_view s, double& value) {
  return parseFloat(s, value, FormatSettings());
}
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings) {
  return parseFloat(s, value, settings);
}
bool TryStrToFloat(std::string_view s, Single& value) {
  return parseFloat(s, value, FormatSettings());
}
bool TryStrToFloat(std::string_view s, Single& value, const TFormatSettings& settings) {
  return parseFloat(s, value, settings);
}
bool TryStrToFloat(std::string_view s, Extended& value) {
  return parseFloat(s, value, FormatSettings());
}
bool TryStrToFloat(std::string_view s, Extended& value, const TFormatSettings& settings) {
  return parseFloat(s, value, settings);
}
double StrToFloatDef(std::string_view s, double def) {
  return StrToFloatDef(s, def, FormatSettings());
}
double StrToFloatDef(std::string_view s, double def, const TFormatSettings& settings) {
  double v;
  // The default is returned for any text parseFloat rejects, including overflow but not underflow.
  return parseFloat(s, v, settings) ? v : def;
}
Extended StrToExtended(std::string_view s) {
  return StrToExtended(s, FormatSettings());
}
Extended StrToExtended(std::string_view s, const TFormatSettings& settings) {
  Extended v;
  if (!parseFloat(s, v, settings)) notAFloat(s);
  return v;
}
Extended StrToExtendedDef(std::string_view s, Extended def) {
  return StrToExtendedDef(s, def, FormatSettings());
}
Extended StrToExtendedDef(std::string_view s, Extended def, const TFormatSettings& settings) {
  Extended v;
  return parseFloat(s, v, settings) ? v : def;
}
