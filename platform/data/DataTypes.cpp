// Declared types to field types, ISO dates, the error texts.
#include "platform/data/DataBackend.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include <atomic>
#include <cmath>

namespace data::detail {
namespace {

// "NAME(a,b)" -> base "NAME", a, b (0 when absent).
void SplitDecl(const std::string& decl, std::string& base, int& a, int& b) {
  // The text is trimmed and upper-cased first, so matching is case-blind: "numeric(10, 2)" gives
  // base "NUMERIC", a 10 and b 2. Without '(' the whole text is the base and both numbers stay 0.
  const std::string u = Trim(UpperCase(decl));
  const std::size_t open = u.find('(');
  base = Trim(u.substr(0, open));
  a = b = 0;
  if (open == std::string::npos) return;
  const std::size_t close = u.find(')', open);
  // A missing ')' lets the rest of the text count, so "VARCHAR(40" still yields 40.
  const std::string inside = u.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  const std::size_t comma = inside.find(',');
  // An empty or non-numeric size falls back to 0 through StrToIntDef.
  a = StrToIntDef(Trim(inside.substr(0, comma)), 0);
  if (comma != std::string::npos) b = StrToIntDef(Trim(inside.substr(comma + 1)), 0);
}

} // namespace

// Chooses the field type by the base name alone; the sizes in parentheses are used only for
// numeric and character types.
TColumn SqliteColumnType(const std::string& name, const std::string& declType) {
  TColumn c;
  c.Name = name;
  std::string base;
  int a = 0, b = 0;
  SplitDecl(declType, base, a, b);
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (base == n) return true;
    return false;
  };
  // An empty declaration leaves Type at TColumn's default, as an unknown name does.
  if (base.empty()) return c;
  if (is({"SMALLINT", "SHORT"})) c.Type = FieldType::SmallInt;
  else if (is({"INT", "INTEGER", "COUNTER", "LONG", "AUTOINCREMENT"})) c.Type = FieldType::Integer;
  else if (is({"BYTE", "TINYINT"})) c.Type = FieldType::UnsignedTinyInt;
  else if (is({"BIGINT"})) c.Type = FieldType::BigInt;
  else if (is({"SINGLE"})) c.Type = FieldType::Single;
  else if (is({"REAL", "FLOAT", "DOUBLE", "DOUBLE PRECISION"})) c.Type = FieldType::Double;
  else if (is({"NUMERIC", "DECIMAL"})) {
    c.Type = FieldType::Numeric;
    c.DefinedSize = a;
    c.Scale = b;
  } else if (is({"DATE"})) c.Type = FieldType::DBDate;
  else if (is({"TIME"})) c.Type = FieldType::DBTime;
  else if (is({"DATETIME", "TIMESTAMP"})) c.Type = FieldType::DBTimeStamp;
  else if (is({"BIT", "BOOLEAN", "YESNO"})) c.Type = FieldType::Boolean;
  else if (is({"CHAR", "CHARACTER", "NCHAR"})) {
    c.Type = FieldType::Char;
    // A CHAR without a positive size holds one character.
    c.DefinedSize = a > 0 ? a : 1;
  } else if (is({"VARCHAR", "NVARCHAR", "CHARACTER VARYING", "TEXT"})) {
    c.Type = FieldType::VarWChar;
    // A VARCHAR or TEXT without a positive size is given 255.
    c.DefinedSize = a > 0 ? a : 255;
  } else if (is({"MEMO", "CLOB", "LONGTEXT", "LONGCHAR"})) c.Type = FieldType::LongVarWChar;
  else if (is({"BLOB", "LONGBINARY", "BYTEA", "IMAGE", "BINARY", "VARBINARY"})) c.Type = FieldType::LongVarBinary;
  return c; // another declared type: decided by the first value
}

// Maps the server's type number and type modifier to a field type; any number not listed keeps
// TColumn's default type.
TColumn PostgresColumnType(const std::string& name, unsigned oid, int typmod) {
  TColumn c;
  c.Name = name;
  switch (oid) {
  case 21: c.Type = FieldType::SmallInt; break;
  case 23: c.Type = FieldType::Integer; break;
  case 20: c.Type = FieldType::BigInt; break;
  case 700: c.Type = FieldType::Single; break;
  case 701: c.Type = FieldType::Double; break;
  case 1700:
    c.Type = FieldType::Numeric;
    if (typmod >= 4) {
      // The modifier less 4 packs precision above scale: 655366 gives 655362 = 10·65536 + 2, so
      // size 10 and scale 2. A modifier below 4, such as -1, leaves both unset.
      c.DefinedSize = ((typmod - 4) >> 16) & 0xFFFF;
      c.Scale = (typmod - 4) & 0xFFFF;
    }
    break;
  case 16: c.Type = FieldType::Boolean; break;
  case 1082: c.Type = FieldType::DBDate; break;
  case 1083: c.Type = FieldType::DBTime; break;
  case 1114:
  case 1184: c.Type = FieldType::DBTimeStamp; break;
  case 1042:
    c.Type = FieldType::Char;
    // The length is the modifier less 4, so 14 gives 10; a modifier below 4 gives 1 here and 255
    // for the varying types.
    c.DefinedSize = typmod >= 4 ? typmod - 4 : 1;
    break;
  case 1043:
  case 25:
    c.Type = FieldType::VarWChar;
    c.DefinedSize = typmod >= 4 ? typmod - 4 : 255;
    break;
  case 17: c.Type = FieldType::LongVarBinary; break;
  default: break;
  }
  return c;
}

// Accepts "YYYY-MM-DD", "HH:MM[:SS][.fff]" or both joined by a space or 'T'. Any other form
// returns false and leaves days untouched.
bool IsoToDays(const std::string& text, double& days) {
  const std::string t = Trim(text);
  auto num = [&](std::size_t pos, std::size_t len, int& out) {
    // The field must be exactly len ASCII digits lying inside the text.
    if (pos + len > t.size()) return false;
    for (std::size_t i = pos; i < pos + len; ++i)
      if (t[i] < '0' || t[i] > '9') return false;
    out = StrToIntDef(t.substr(pos, len), -1);
    return out >= 0;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  std::size_t p = 0;
  double date = 0;
  bool haveDate = false;
  // A date is recognised only by dashes at positions 4 and 7; otherwise the whole text is read as
  // a time.
  if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
    TDateTime v = 0;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d)) return false;
    // TryEncodeDate refuses impossible dates such as a 30 February.
    if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(mo), static_cast<Word>(d), v)) return false;
    date = v;
    haveDate = true;
    p = 10;
    if (p < t.size() && (t[p] == ' ' || t[p] == 'T')) ++p;
  }
  double time = 0;
  if (p < t.size()) {
    // Once anything follows the date, hours and minutes are both required.
    if (!num(p, 2, h) || p + 2 >= t.size() || t[p + 2] != ':' || !num(p + 3, 2, mi)) return false;
    p += 5;
    if (p < t.size() && t[p] == ':') {
      if (!num(p + 1, 2, s)) return false;
      p += 3;
    }
    double frac = 0, scale = 0.1;
    if (p < t.size() && t[p] == '.') {
      // Each fraction digit weighs a tenth of the one before, so ".25" adds 0.25 s; any number of
      // digits is read.
      for (++p; p < t.size() && t[p] >= '0' && t[p] <= '9'; ++p, scale /= 10) frac += (t[p] - '0') * scale;
    }
    // Trailing characters or an hour, minute or second out of range reject the whole text.
    if (p != t.size() || h > 23 || mi > 59 || s > 59) return false;
    // For example, 12:00:00 gives 43200 / 86400 = 0.5 day.
    time = (h * 3600.0 + mi * 60.0 + s + frac) / 86400.0;
  } else if (!haveDate) {
    // A text that is empty after trimming has neither part and fails.
    return false;
  }
  // Dates before 1899-12-30 count their time towards the past.
  days = date < 0 ? date - time : date + time;
  return true;
}

// Writes "YYYY-MM-DD HH:MM:SS" and appends ".mmm" only when the milliseconds are nonzero, a form
// that IsoToDays reads back.
std::string DaysToIso(double days) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDate(days, y, mo, d);
  DecodeTime(days, h, mi, s, ms);
  std::string text = Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", {y, mo, d, h, mi, s});
  if (ms != 0) text += Format(".%.3d", {ms});
  return text;
}

namespace {
// Each thread keeps its own record, and ThreadLockWaits returns only the caller's.
thread_local TLockWaits tLockWaits;
// A process-wide count read with relaxed ordering; nothing else is ordered by it.
std::atomic<std::uint64_t> gLockWaitsBegun{0};
} // namespace

void NoteLockWaitBegun(std::chrono::steady_clock::time_point at) {
  ++tLockWaits.Begun;
  tLockWaits.LastBegan = at;
  // Only begun waits reach the global count; giving up updates just the thread's record.
  gLockWaitsBegun.fetch_add(1, std::memory_order_relaxed);
}

void NoteLockWaitGaveUp(std::chrono::steady_clock::time_point began, std::chrono::steady_clock::time_point at) {
  ++tLockWaits.GivenUp;
  tLockWaits.LastBegan = began;
  tLockWaits.LastGaveUp = at;
}

void RaiseDataError(const std::string& engine, const std::string& text, const std::string& sqlState) {
  std::string message = engine + ": " + text;
  if (!sqlState.empty()) message += " (SQLSTATE " + sqlState + ")";
  // The lock-timeout state raises the narrower exception. Either way the message carries the
  // SQLSTATE suffix when one is given.
  if (sqlState == kLockTimeoutState) throw EDataLockTimeout(message, sqlState);
  throw EDataError(message, sqlState);
}

void RaiseConnectionLost(const std::string& text) {
  throw EDataConnectionLost("database connection lost: " + text + "; the last statement was not confirmed",
                            "08006");
}

} // namespace data::detail

namespace data {

// Returns a copy of the calling thread's record, not one shared across threads.
TLockWaits ThreadLockWaits() {
  return detail::tLockWaits;
}

std::uint64_t LockWaitsBegun() {
  return detail::gLockWaitsBegun.load(std::memory_order_relaxed);
}

} // namespace data
