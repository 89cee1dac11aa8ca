/*
 * Tests the text-to-number parsers. The 32- and 64-bit integer parsers accept decimal or hex text,
 * and a stricter decimal-only form accepts just a minus sign and digits. Float parsers honour the
 * decimal separator from a TFormatSettings or from the process-wide settings. Each Try form
 * returns success, the Def form returns its default on failure, and the plain form throws
 * EConvertError with a fixed message.
 */
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(StrToInt, AcceptsDecimalAndWrappingHex) {
  struct Row {
    const char* text;
    bool ok;
    Integer value;
  };
  // Leading blanks are accepted but trailing ones are not. Leading zeros stay decimal
  // ("0217"→217). Hex with '$' or "0x" wraps into 32 bits, so "$FFFFFFFF"→-1 and
  // "$FF00000D"→-16777203. Nine hex digits are accepted while the value fits, so "$000000001"
  // passes and "$100000000" fails.
  const std::vector<Row> rows = {
      {"0", true, 0},
      {"42", true, 42},
      {"+42", true, 42},
      {"-42", true, -42},
      {"  7", true, 7},
      {"\t7", true, 7},
      {"008", true, 8},
      {"0080", true, 80},
      {"0217", true, 217},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<Integer>::min()},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"$FF00000D", true, -16777203},
      {"$000000001", true, 1},
      {"$100000000", false, 0},
      {"7 ", false, 0},
      {"7a", false, 0},
      {"1.0", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"$G", false, 0},
      {"- 5", false, 0},
      {"++5", false, 0},
  };
  for (const Row& row : rows) {
    // The preset 12345 is only compared when parsing succeeds.
    Integer v = 12345;
    EXPECT_EQ(TryStrToInt(row.text, v), row.ok) << '"' << row.text << '"';
    if (row.ok) {
      EXPECT_EQ(v, row.value) << row.text;
      EXPECT_EQ(StrToInt(row.text), row.value);
    } else {
      EXPECT_EQ(StrToIntDef(row.text, -99), -99);
    }
  }
  try {
    StrToInt("12x");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12x' is not a valid integer value");
  }
}

TEST(StrToInt, SixtyFourBits) {
  struct Row {
    const char* text;
    bool ok;
    Int64 value;
  };
  // Hex wraps at 64 bits here, so "$FFFFFFFF" is 4294967295 rather than -1, and 17 significant hex
  // digits overflow.
  const std::vector<Row> rows = {
      {"9223372036854775807", true, std::numeric_limits<Int64>::max()},
      {"-9223372036854775808", true, std::numeric_limits<Int64>::min()},
      {"9223372036854775808", false, 0},
      {"2147483648", true, 2147483648LL},
      {"0012345678901", true, 12345678901LL},
      {"$FFFFFFFF", true, 4294967295LL},
      {"$FFFFFFFFFFFFFFFF", true, -1},
      {"$1FFFFFFFFFFFFFFFF", false, 0},
      {"12 ", false, 0},
  };
  for (const Row& row : rows) {
    Int64 v = 0;
    EXPECT_EQ(TryStrToInt64(row.text, v), row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(v, row.value) << row.text;
    }
    EXPECT_EQ(StrToInt64Def(row.text, 77), row.ok ? row.value : 77);
  }
  EXPECT_THROW(StrToInt64("x"), EConvertError);
}

TEST(TryDecimalToInt, OnlyAMinusAndDigits) {
  struct Row {
    const char* text;
    bool ok;
    Int64 value;
  };
  // Only an optional '-' and digits are accepted, with any number of leading zeros: no blanks,
  // '+', hex or exponent.
  const std::vector<Row> rows = {
      {"0", true, 0},
      {"-0", true, 0},
      {"80", true, 80},
      {"-42", true, -42},
      {"000000000000000000000000000000012", true, 12},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", true, 2147483648LL},
      {"9223372036854775807", true, std::numeric_limits<Int64>::max()},
      {"-9223372036854775808", true, std::numeric_limits<Int64>::min()},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"\t1", false, 0},
      {"1 ", false, 0},
      {"0x10", false, 0},
      {"$10", false, 0},
      {"--1", false, 0},
      {"1e3", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Int64 v64 = 77;
    EXPECT_EQ(TryDecimalToInt64(row.text, v64), row.ok);
    // On failure the output keeps its prior value of 77.
    EXPECT_EQ(v64, row.ok ? row.value : 77);
    // The 32-bit form accepts the same text only when the value fits Integer; "2147483648" passes
    // in 64 bits and fails in 32.
    const bool fits32 = row.ok && row.value >= std::numeric_limits<Integer>::min() &&
                        row.value <= std::numeric_limits<Integer>::max();
    Integer v32 = 77;
    EXPECT_EQ(TryDecimalToInt(row.text, v32), fits32);
    EXPECT_EQ(v32, fits32 ? Integer(row.value) : 77);
  }
}

TEST(StrToFloat, OnlyTheCurrentSeparatorIntroducesTheFraction) {
  struct Row {
    const char* text;
    char separator;
    bool ok;
    double value;
  };
  // Only the given DecimalSeparator starts a fraction, and the other character, although set as
  // ThousandSeparator, is rejected ("1,000.5"). Underflow to zero is accepted but overflow is not.
  // Trailing blanks pass here, unlike in the integer parsers. Words such as INF or nan are
  // rejected, and so is hex.
  const std::vector<Row> rows = {
      {"1.5", '.', true, 1.5},
      {"1,5", ',', true, 1.5},
      {"1,5", '.', false, 0},
      {"1.5", ',', false, 0},
      {"  -2.25  ", '.', true, -2.25},
      {"\t+2.25", '.', true, 2.25},
      {"1e3", '.', true, 1000},
      {"1,5E-2", ',', true, 0.015},
      {"2.5e+2", '.', true, 250},
      {".5", '.', true, 0.5},
      {"5.", '.', true, 5},
      {"0.1", '.', true, 0.1},
      {"8829.155555555555", '.', true, 8829.155555555555},
      {"1e-400", '.', true, 0}, // below the smallest double
      {"-1e-400", '.', true, -0.0},
      {"1e5000", '.', false, 0},
      {"1.7976931348623157e308", '.', true, 1.7976931348623157e308},
      {"1,000.5", '.', false, 0},
      {"1.000,5", ',', false, 0},
      {"", '.', false, 0},
      {".", '.', false, 0},
      {"e5", '.', false, 0},
      {"1e", '.', false, 0},
      {"1e+", '.', false, 0},
      {"INF", '.', false, 0},
      {"nan", '.', false, 0},
      {"0x10", '.', false, 0},
      {"1 5", '.', false, 0},
      {"abc", '.', false, 0},
      {"1.5x", '.', false, 0},
      {"1..5", '.', false, 0},
      {"-.5", '.', true, -0.5},
      {"-0", '.', true, -0.0},
      {"1.5 ", '.', true, 1.5},
      {"-", '.', false, 0},
      {"-.", '.', false, 0},
      {"--1", '.', false, 0},
      {"-inf", '.', false, 0},
      {"1e5x", '.', false, 0},
  };
  for (const Row& row : rows) {
    TFormatSettings fs;
    fs.DecimalSeparator = row.separator;
    fs.ThousandSeparator = row.separator == ',' ? '.' : ',';
    double v = 999;
    EXPECT_EQ(TryStrToFloat(row.text, v, fs), row.ok) << '"' << row.text << "\" " << row.separator;
    if (row.ok) {
      EXPECT_EQ(v, row.value) << row.text;
    }
    long double e = 999;
    EXPECT_EQ(TryStrToFloat(row.text, e, fs), row.ok) << row.text;
    if (row.ok) {
      float f = 999;
      // The float overload may fail only where the value lies beyond the float range.
      EXPECT_TRUE(TryStrToFloat(row.text, f, fs) || std::fabs(row.value) > 3.5e38) << row.text;
    }
    EXPECT_EQ(StrToFloatDef(row.text, -7.0, fs), row.ok ? row.value : -7.0);
  }
}

TEST(StrToFloat, ProcessSeparatorAndErrors) {
  EXPECT_EQ(StrToFloat("1.5"), 1.5);
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  {
    // The guard sets the process-wide separator to ',' for this block; the check after the block
    // shows '.' is back.
    TDecimalSeparatorGuard guard(',');
    EXPECT_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
  }
  try {
    StrToFloat("abc");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
  }
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(StrToExtended("46.12346"), 46.12346L);
  EXPECT_EQ(StrToExtendedDef("x", 2.5L), 2.5L);
  EXPECT_THROW(StrToExtended("1e5000"), EConvertError);
  // 1e400 fits Extended although it overflows a double; 1e5000 overflows both.
  EXPECT_EQ(StrToExtended("1e400"), 1e400L);
  float f = 0;
  EXPECT_TRUE(TryStrToFloat("0.1", f));
  EXPECT_EQ(f, 0.1f);
  EXPECT_FALSE(TryStrToFloat("1e39", f)) << "beyond Single";
}

TEST(StrToFloat, RoundTripsFloatToStrWithinFifteenDigits) {
  const std::vector<double> values = {8829.155555555555, 1.0 / 3.0, -2.5e-7,   1e15,
                                      6.02214076e23,     0.00001,   123456.789};
  for (const double v : values) {
    // Text from FloatToStr must parse back to within a relative error of 1e-14.
    const double back = StrToFloat(FloatToStr(v));
    EXPECT_LE(std::fabs(back - v), std::fabs(v) * 1e-14) << v;
  }
}
