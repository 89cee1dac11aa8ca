/*
 * Formats floating-point and currency values as text in general, exponent, fixed, number and
 * currency styles. Each value is first split into a Decimal: a sign, a class (finite, NaN or
 * infinite), a string of significant digits and an exponent, such that the value is 0.digits ×
 * 10^exponent. The value is then rounded half away from zero in decimal and laid out with the
 * separators and currency settings of a TFormatSettings. Binary values are decomposed through
 * std::to_chars in scientific form, and currency from its raw integer. The public FloatToStr,
 * FloatToStrF and CurrToStrF overloads only choose the digit budget and format, then hand off to
 * formatDecimal.
 */
#include "platform/rtl/FormatDecimal.h"

#include "platform/rtl/Strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rtl_detail {

// Trailing zeros carry no value in this form, so they go. An all-zero digit string ends with no
// digits and exponent 0, the one shape of zero used throughout.
void stripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0')
    d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
}

// Parses the output of to_chars(..., scientific, n): "-d.ddddde+xx".
Decimal fromScientific(const char* first, const char* last) {
  Decimal d;
  if (first != last && *first == '-') {
    d.negative = true;
    ++first;
  }
  // Every digit before 'e' is collected and the '.' is skipped, so "1.2500e+02" yields digits
  // "12500" before stripping.
  const char* e = std::find(first, last, 'e');
  for (const char* p = first; p != e; ++p)
    if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
  int exp10 = 0;
  const char* q = e + 1;
  if (q != last && *q == '+') ++q;
  std::from_chars(q, last, exp10);
  // The scientific exponent counts from the first digit, and adding one gives the 0.digits form:
  // 1.25e+02 becomes digits "125" with exponent 3.
  d.exponent = exp10 + 1;
  stripTrailingZeros(d);
  return d;
}

// NaN and infinities bypass to_chars and keep no digits. For finite values a precision of
// significant - 1 after the point yields exactly `significant` digits, which formatDecimal rounds
// again to the requested precision.
template <typename F> Decimal decompose(F value, int significant) {
  Decimal d;
  if (std::isnan(value)) {
    d.cls = Decimal::NaN;
    return d;
  }
  if (std::isinf(value)) {
    d.cls = Decimal::Infinite;
    d.negative = value < 0;
    return d;
  }
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                               significant - 1);
  return fromScientific(buffer, r.ptr);
}

Decimal decomposeDouble(double v) {
  return decompose(v, 18);
}
// Extended gets a 19th digit only when more than 18 significant digits are asked for. FloatToStr
// passes 15, so it decomposes to 18 digits just like a double.
Decimal decomposeExtended(Extended v, int precision) {
  return decompose(v, precision > 18 ? 19 : 18);
}

Decimal decomposeCurrency(Currency c) {
  Decimal d;
  const Int64 raw = c.Raw();
  d.negative = raw < 0;
  // Negating in unsigned arithmetic gives the magnitude even for the most negative Int64, whose
  // positive counterpart does not fit in Int64.
  UInt64 magnitude = raw < 0 ? UInt64(0) - static_cast<UInt64>(raw) : static_cast<UInt64>(raw);
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  std::string all(buffer, r.ptr);
  // Zero returns with no digits and no sign.
  if (magnitude == 0) return d;
  d.digits = all;
  // The raw integer counts ten-thousandths, so the point sits four digits from the right: raw
  // 12345 gives digits "12345" with exponent 1, which is 1.2345.
  d.exponent = static_cast<int>(all.size()) - 4;
  // Leading zeros cannot occur: the magnitude is non-zero.
  stripTrailingZeros(d);
  return d;
}

/// Keeps the first `keep` digits, rounding half away from zero.
void roundAtDigit(Decimal& d, int keep) {
  // Non-finite values and zero are left alone, as is a value that already has no more than `keep`
  // digits.
  if (d.cls != Decimal::Finite || d.digits.empty()) return;
  if (keep >= static_cast<int>(d.digits.size())) return;
  // A cut before the first digit always rounds to zero, whatever the digits were.
  if (keep < 0) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  // Only the first dropped digit decides: "12349" kept to 3 is "123" because '4' < '5'.
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    // Carry propagates left through 9s. "1995" kept to 3 rounds "199" up to "200", then strips to
    // "2". "999" kept to 2 becomes "1" with the exponent one higher. With keep 0 the first digit
    // itself decides, so 0.5 becomes 1.
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.exponent += 1;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  stripTrailingZeros(d);
}

std::string nonFinite(const Decimal& d) {
  if (d.cls == Decimal::NaN) return "NAN";
  return d.negative ? "-INF" : "INF";
}

// Inserts the separator before each group of three, counted from the right: "1234567" with ','
// gives "1,234,567", while "123" gets none.
std::string group(const std::string& integerDigits, char separator) {
  std::string out;
  const std::size_t n = integerDigits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(separator);
    out.push_back(integerDigits[i]);
  }
  return out;
}

// The integer digits of a rounded decimal ("0" when below one).
std::string integerPart(const Decimal& d) {
  // Digits past the exponent are cut and missing ones are zero-filled: digits "12" with exponent 4
  // give "1200", and digits "12345" with exponent 3 give "123".
  if (d.exponent <= 0 || d.digits.empty()) return "0";
  std::string out = d.digits.substr(
      0, std::min<std::size_t>(d.digits.size(), static_cast<std::size_t>(d.exponent)));
  out.resize(static_cast<std::size_t>(d.exponent), '0');
  return out;
}

// The first `count` fraction digits, zero-padded.
std::string fractionPart(const Decimal& d, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // Fraction digit i sits at index exponent + i, and positions before the first digit or past
    // the last are zeros. Digits "12" with exponent -3 and count 5 give "00012".
    const int k = d.exponent + i;
    out.push_back(k >= 0 && k < static_cast<int>(d.digits.size())
                      ? d.digits[static_cast<std::size_t>(k)]
                      : '0');
  }
  return out;
}

std::string exponentText(int exp10, int minDigits, bool alwaysSign) {
  std::string out = "E";
  if (exp10 < 0)
    out.push_back('-');
  else if (alwaysSign)
    out.push_back('+');
  // The magnitude is padded with leading zeros to minDigits: exp10 -5 with minDigits 3 gives
  // "E-005", and 20 with minDigits 0 and no forced sign gives "E20".
  std::string digits = IntToStr(exp10 < 0 ? -exp10 : exp10);
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  return out + digits;
}

std::string generalText(Decimal d, int precision, int digits, const TFormatSettings& fs) {
  // Rounding to precision significant digits comes first because it can raise the exponent (9.99
  // at precision 2 becomes 10), which changes which notation is chosen.
  roundAtDigit(d, precision);
  if (d.isZero()) return "0";
  std::string out = d.negative ? "-" : "";
  // Plain notation is used while the value has at most precision integer digits and at most four
  // zeros right after the point. For example, 0.00012 has exponent -3 and prints as "0.00012",
  // while 1.5e20 at precision 15 has exponent 21 and prints as "1.5E20".
  if (d.exponent <= precision && d.exponent >= -4) {
    out += integerPart(d);
    const int fraction = static_cast<int>(d.digits.size()) - d.exponent;
    if (fraction > 0) {
      out.push_back(fs.DecimalSeparator);
      out += fractionPart(d, fraction);
    }
    return out;
  }
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    out.push_back(fs.DecimalSeparator);
    out.append(d.digits, 1);
  }
  // In scientific form the exponent counts from the first digit, hence exponent - 1. No '+' is
  // forced, and the exponent is padded to at most four digits.
  return out + exponentText(d.exponent - 1, std::clamp(digits, 0, 4), false);
}

std::string exponentFormText(Decimal d, int precision, int digits, const TFormatSettings& fs) {
  roundAtDigit(d, precision);
  std::string mantissa = d.digits.empty() ? std::string("0") : d.digits;
  // The mantissa always shows exactly precision digits, zero-padded. With digits 0, 1234 at
  // precision 3 is "1.23E+3" and 5 at precision 3 is "5.00E+0".
  mantissa.resize(static_cast<std::size_t>(precision), '0');
  // A value that rounded to zero prints unsigned, with exponent 0.
  std::string out = (d.negative && !d.isZero()) ? "-" : "";
  out.push_back(mantissa[0]);
  if (precision > 1) {
    out.push_back(fs.DecimalSeparator);
    out.append(mantissa, 1);
  }
  return out + exponentText(d.isZero() ? 0 : d.exponent - 1, std::clamp(digits, 0, 4), true);
}

// Fixed notation of an already rounded value, without sign.
std::string fixedDigits(const Decimal& d, int decimals, bool grouped, const TFormatSettings& fs) {
  std::string out = integerPart(d);
  if (grouped) out = group(out, fs.ThousandSeparator);
  if (decimals > 0) {
    out.push_back(fs.DecimalSeparator);
    out += fractionPart(d, decimals);
  }
  return out;
}

// The amount arrives without a sign. Positive layouts follow CurrencyFormat 1 to 3, and any other
// value puts the symbol straight before the amount. Negative layouts follow NegCurrFormat 1 to 15,
// and any other value, 0 included, gives "(" + symbol + amount + ")".
std::string currencyLayout(const std::string& amount, bool negative, const TFormatSettings& fs) {
  const std::string& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
    case 1:
      return amount + c;
    case 2:
      return c + " " + amount;
    case 3:
      return amount + " " + c;
    default:
      return c + amount;
    }
  }
  switch (fs.NegCurrFormat) {
  case 1:
    return "-" + c + amount;
  case 2:
    return c + "-" + amount;
  case 3:
    return c + amount + "-";
  case 4:
    return "(" + amount + c + ")";
  case 5:
    return "-" + amount + c;
  case 6:
    return amount + "-" + c;
  case 7:
    return amount + c + "-";
  case 8:
    return "-" + amount + " " + c;
  case 9:
    return "-" + c + " " + amount;
  case 10:
    return amount + " " + c + "-";
  case 11:
    return c + " " + amount + "-";
  case 12:
    return c + " -" + amount;
  case 13:
    return amount + "- " + c;
  case 14:
    return "(" + c + " " + amount + ")";
  case 15:
    return "(" + amount + " " + c + ")";
  default:
    return "(" + c + amount + ")";
  }
}

std::string formatDecimal(const Decimal& value, TFloatFormat format, int precision, int digits,
                          int maxPrec, const TFormatSettings& fs) {
  // NaN and infinities ignore the format and settings and print as "NAN", "INF" or "-INF".
  if (value.cls != Decimal::Finite) return nonFinite(value);
  // Precision is forced into 1..maxPrec, the digit count the decomposition produced: 18 for
  // double, 19 for extended and currency.
  precision = std::clamp(precision, 1, maxPrec);
  switch (format) {
  case ffGeneral:
    return generalText(value, precision, digits, fs);
  case ffExponent:
    return exponentFormText(value, precision, digits, fs);
  case ffFixed:
  case ffNumber:
  case ffCurrency: {
    // At most 18 places after the point are produced, and a negative count means none.
    digits = std::clamp(digits, 0, 18);
    Decimal d = value;
    // A value with more integer digits than precision is handed to general notation, without
    // exponent padding.
    if (d.exponent > precision && !d.isZero()) return generalText(value, precision, 0, fs);
    // Rounds to whichever is tighter, precision significant digits or `digits` places after the
    // point. 123.456 with digits 2 keeps min(p, 3 + 2) = 5 digits, giving 123.46. 0.005 keeps 0
    // digits and rounds up to 0.01. 0.0004 gets a negative keep and becomes zero.
    roundAtDigit(d, std::min(precision, d.exponent + digits));
    // A negative value that rounded to zero prints without '-', so -0.001 with two places is
    // "0.00".
    const bool negative = d.negative && !d.isZero();
    // Number and currency styles group the integer digits, while fixed does not.
    const std::string amount = fixedDigits(d, digits, format != ffFixed, fs);
    if (format == ffCurrency) return currencyLayout(amount, negative, fs);
    return negative ? "-" + amount : amount;
  }
  }
  // Reached only for a format value outside the enumerators handled above.
  return generalText(value, precision, digits, fs);
}

} // namespace rtl_detail

using namespace rtl_detail;

// std::to_chars without a format writes the shortest text that reads back to the same value.
std::string FloatToShortestStr(double value) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}
std::string FloatToShortestStr(Single value) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

std::string FloatToStr(double value) {
  return FloatToStr(value, FormatSettings());
}
std::string FloatToStr(double value, const TFormatSettings& settings) {
  // General format with 15 significant digits, taken from an 18-digit decomposition.
  return formatDecimal(decomposeDouble(value), ffGeneral, 15, 0, 18, settings);
}
std::string FloatToStr(Extended value) {
  return FloatToStr(value, FormatSettings());
}
std::string FloatToStr(Extended value, const TFormatSettings& settings) {
  return formatDecimal(decomposeExtended(value, 15), ffGeneral, 15, 0, 19, settings);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings) {
  return formatDecimal(decomposeDouble(value), format, precision, digits, 18, settings);
}
std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}
std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings) {
  return formatDecimal(decomposeExtended(value, precision), format, precision, digits, 19,
                       settings);
}
std::string CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return CurrToStrF(value, format, digits, FormatSettings());
}
std::string CurrToStrF(Currency value, TFloatFormat format, int digits,
                       const TFormatSettings& settings) {
  // Precision 19 covers every digit an Int64 can hold, so only `digits` limits rounding.
  return formatDecimal(decomposeCurrency(value), format, 19, digits, 19, settings);
}
