/*
 * Converts between doubles and text without depending on the process locale. Parsing tries the
 * decimal separator that last succeeded and falls back to the other one, while output always uses
 * '.'. GisNumbersInit seeds the remembered separator from the process settings. The parse settings
 * are one object per thread whose separator is overwritten on every call.
 */
#include "gis/core/GisDefsNumbers.h"

#include "platform/rtl/Format.h"

namespace {

// Written by GisNumbersInit and by each fallback in GisStrToFloat.
char gRememberedSeparator = '.';

// Settings used only for their decimal separator.
TFormatSettings& ParseSettings(char separator) {
  // Thread-local, so another thread cannot change the separator between setting it and using it;
  // each call reassigns it, so the reference holds its separator only until the next call on this
  // thread.
  thread_local TFormatSettings settings;
  settings.DecimalSeparator = separator;
  return settings;
}

} // namespace

void GisNumbersInit() {
  gRememberedSeparator = FormatSettings().DecimalSeparator;
}

const TFormatSettings& GisDotFormatSettings() {
  static const TFormatSettings settings = [] {
    TFormatSettings s;
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    return s;
  }();
  return settings;
}

char GisRememberedDecimalSeparator() {
  return gRememberedSeparator;
}

double GisStrToFloat(const std::string& text) {
  const char first = gRememberedSeparator;
  double value = 0;
  if (TryStrToFloat(text, value, ParseSettings(first))) return value;
  // Any first separator other than '.' falls back to '.'; the second is remembered before parsing,
  // so it stays remembered even when StrToFloat raises.
  const char second = first == '.' ? ',' : '.';
  gRememberedSeparator = second;
  return StrToFloat(text, ParseSettings(second));
}

std::string GisFloatToStr(double value) {
  return FloatToStr(value, ParseSettings('.'));
}

std::string GisFloatToStrExact(double value) {
  const TFormatSettings& dot = ParseSettings('.');
  std::string text = FloatToStr(value, dot);
  // Tries precisions 16, 17 and 18 in turn after the default text; after 18 the loop ends without
  // a read-back check, so the 18-digit text is returned as it is.
  for (int precision = 16; precision <= 18; ++precision) {
    double back = 0;
    // (a text rounded past the largest double reads as none: more digits)
    if (TryStrToFloat(text, back, dot) && back == value) break;
    text = FloatToStrF(value, ffGeneral, precision, 0, dot);
  }
  return text;
}

std::string GisNumberToStrExact(const Variant& value) {
  // Ordinal variants are written as integers, keeping digits an Int64 holds beyond what a double
  // can represent.
  if (VarIsOrdinal(value)) return VarToStr(value, ParseSettings('.'));
  return GisFloatToStrExact(value.AsDouble());
}
