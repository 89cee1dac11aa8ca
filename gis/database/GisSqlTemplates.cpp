/*
 * Expands "<#NAME#>" macros in SQL templates, supplies the dialect texts those macros are looked
 * up in, and checks and builds SQL names. A dialect text is a set of "key=value" lines, read from
 * a support file when one exists and taken from built-in tables otherwise. A small tokenizer lets
 * identifier replacement and lookup pass over quoted names, string literals, numbers and
 * operators. Further functions decide which values a configuration may give each macro, by
 * comparing them with what the shipped dialects use, and they also test, escape or quote names and
 * literals.
 */
#include "gis/database/GisSqlTemplates.h"

#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisDefsSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

std::string GisExpandTemplate(const std::string& text, const TStrings* list,
                              const TGIS_TemplateCallback& callback) {
  // Text copies characters through, Open has seen a '<', Name collects a macro name, and Hash has
  // just seen a '#' that ends the name if a '>' follows.
  enum { Text, Open, Name, Hash } state = Text;
  std::string result, buffer;
  for (char c : text) {
    switch (state) {
    case Text:
      if (c == '<') {
        buffer = "<";
        state = Open;
      } else {
        result += c;
      }
      break;
    case Open:
      if (c == '#') {
        buffer.clear();
        state = Name;
      } else {
        // A '<' that is not followed by '#' is copied through along with the next character, so
        // "a<b" stays "a<b".
        result += buffer;
        result += c;
        buffer.clear();
        state = Text;
      }
      break;
    case Name:
      buffer += c;
      // The closing '#' goes into the buffer too and is removed at the '>'.
      if (c == '#') state = Hash;
      break;
    case Hash:
      if (c == '>') {
        // The buffer ends with the closing '#', so dropping its last character leaves the name:
        // "<#NAME#>" gives "NAME".
        const std::string name = buffer.substr(0, buffer.size() - 1);
        if (list != nullptr) {
          const int i = list->IndexOfName(name);
          // With a list, an unknown name expands to itself without its brackets. With only a
          // callback, its result is used. With neither, the macro is left out.
          result += i >= 0 ? list->ValueFromIndex(i) : name;
        } else if (callback) {
          result += callback(name);
        }
        buffer.clear();
        state = Text;
      } else {
        buffer += c;
        // A '#' after a '#' stays in Hash, so "<#A##>" yields the name "A#".
        if (c != '#') state = Name;
      }
      break;
    }
  }
  // Text that ends inside an unfinished macro, or just after a '<', leaves that tail out of the
  // result.
  return result;
}

namespace {

// Each line ends in "\r\n", giving the key=value text that TStringList looks up by name.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

} // namespace

std::string GisSqlBuiltinDialect(const std::string& name) {
  static const std::string msjet = Lines({
      "ENGINE=MSJET", "POSTRESTRUCTURE=", "ALTER=ALTER COLUMN", "VARCHAR_LEN=", "VARCHAR(2048)=MEMO",
      "BIGINT=DOUBLE", "LOGICAL=CHAR(1)", "BLOB=LONGBINARY", "OPERATOR=AS", "DESC_IB=",
      "MAX_NAMELENGTH=32", "ENGINEOPTIONS=0"});
  static const std::string mssql = Lines({
      "ENGINE=MSSQL", "POSTRESTRUCTURE=", "ALTER=ALTER COLUMN", "VARCHAR_LEN=", "VARCHAR=NVARCHAR",
      "BYTE=SMALLINT", "DOUBLE=DOUBLE PRECISION", "DATE=DATETIME", "LOGICAL=CHAR(1)", "BLOB=IMAGE",
      "COUNTER=INTEGER IDENTITY(1,1)", "OPERATOR=AS", "DESC_IB=", "MAX_NAMELENGTH=32", "ENGINEOPTIONS=0"});
  static const std::string interbase = Lines({
      "ENGINE=INTERBASE", "POSTRESTRUCTURE=COMMIT", "VARCHAR_LEN=", "BIGINT=DOUBLE PRECISION",
      "DOUBLE=DOUBLE PRECISION", "LOGICAL=CHAR(1)", "OPERATOR= ", "DESC_IB=DESC", "DESC=",
      "MAX_NAMELENGTH=32", "ENGINEOPTIONS=0"});
  static const std::string mysql = Lines({
      "ENGINE=MYSQL", "POSTRESTRUCTURE=", "VARCHAR_LEN=", "DOUBLE=DOUBLE PRECISION", "LOGICAL=CHAR(1)",
      "BLOB=MEDIUMBLOB", "OPERATOR= ", "DESC_IB=", "MAX_NAMELENGTH=32", "ENGINEOPTIONS=0"});
  static const std::string db2 = Lines({
      "ENGINE=DB2", "POSTRESTRUCTURE=", "VARCHAR_LEN=SET DATA TYPE", "LOGICAL=CHAR(1)", "BLOB=BLOB(50 K)",
      "OPERATOR= ", "DESC_IB=", "vrkGISLayerSQL=vrkGIS", "vrkGISPixelStore=vrkGISPS",
      "vrkGISPixelStore2=vrkGISPS2", "_IDX_=_", "MAX_NAMELENGTH=18", "ENGINEOPTIONS=0"});
  static const std::string oracle = Lines({
      "ENGINE=ORACLE", "POSTRESTRUCTURE=", "VARCHAR_LEN=", "BIGINT=NUMERIC(18,0)", "INTEGER=NUMERIC(9,0)",
      "DOUBLE=DOUBLE PRECISION", "LOGICAL=CHAR(1)", "OPERATOR= ", "DESC_IB=", "UID=FUID",
      ":WKB_GEOMETRY=empty_blob()", ":GEOMETRY=empty_blob()", "MAX_NAMELENGTH=32", "ENGINEOPTIONS=1"});
  static const std::string advantage = Lines({
      "ENGINE=ADVANTAGE", "POSTRESTRUCTURE=", "VARCHAR_LEN=", "SMALLINT=INTEGER", "LOGICAL=CHAR(1)",
      "OPERATOR= ", "DESC_IB=", "UID=FUID", "MAX_NAMELENGTH=32", "ENGINEOPTIONS=0"});
  static const std::string sapdb = Lines({
      "ENGINE=SAPDB", "POSTRESTRUCTURE=", "VARCHAR_LEN=", "DOUBLE=FLOAT(38)", "LOGICAL=CHAR(1)",
      "BLOB=LONG BYTE", "OPERATOR= ", "DESC_IB=", "UID=FUID", "MAX_NAMELENGTH=32", "ENGINEOPTIONS=0"});
  const std::pair<const char*, const std::string*> table[] = {
      {"MSJET", &msjet}, {"MSSQL", &mssql}, {"INTERBASE", &interbase}, {"MYSQL", &mysql},
      {"DB2", &db2},     {"ORACLE", &oracle}, {"ADVANTAGE", &advantage}, {"SAPDB", &sapdb}};
  for (const auto& [n, text] : table)
    if (SameText(name, n)) return *text;
  // A name matching no entry, including an empty one, gets the MSJET dialect.
  return msjet;
}

std::string GisSqlDialect(const std::string& name) {
  // A support file with the dialect's name takes the place of the built-in text; an empty name
  // skips the file lookup.
  const std::string file = name.empty() ? std::string() : GisLoadSupportFile("SQLDIALECT", name);
  if (!file.empty()) return file;
  return GisSqlBuiltinDialect(name);
}

std::string GisLoadSupportFile(const std::string& subfolder, const std::string& name) {
  if (name.empty()) return "";
  // The name is tried first as a path relative to the executable's folder, then by its file name
  // alone under the subfolder of the common files.
  const std::string first = GisPathAbsolute(ExtractFileDir(ExeName()), name);
  const std::string second = GisCommonFilesDir() + "/" + subfolder + "/" + ExtractFileName(ToSlashes(name));
  for (const std::string& candidate : {first, second}) {
    // a folder at the name is none
    if (candidate.empty() || !FileExists(candidate)) continue;
    TStringList lines;
    try {
      lines.LoadFromFile(candidate);
    } catch (const Exception&) {
      // A candidate that exists but cannot be read gives empty text at once, without trying the
      // second one; GisSqlDialect then falls back to the built-in text.
      return "";
    }
    std::string text;
    // The lines are joined again with "\r\n", so the result has the same line form as the built-in
    // texts.
    for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\r\n";
    return text;
  }
  return "";
}

namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsIdentChar(char c) {
  // After the first letter an identifier may also hold '#', '$', '.' and '@', so "a.b" is one
  // token and a dotted name is matched whole.
  return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '#' || c == '$' || c == '.' || c == '@';
}
bool IsOperatorChar(char c) {
  return c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' || c == '>';
}

// Walks the tokens of `sql`; `visit` gets each token and whether it is a bare
// identifier, and returns false to stop.
template <class F> void ScanSql(const std::string& sql, F visit) {
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    const std::size_t start = i;
    const char c = sql[i];
    bool ident = false;
    // Only tokens that start with a letter count as identifiers, so a double-quoted name is never
    // replaced or matched.
    if (IsLetter(c)) {
      ident = true;
      ++i;
      while (i < n && IsIdentChar(sql[i])) ++i;
    } else if (c == '"') {
      ++i;
      while (i < n && sql[i] != '"') ++i;
      // An unclosed quote makes the token run to the end of the text.
      if (i < n) ++i;
    } else if (c == '\'') {
      ++i;
      while (i < n) {
        if (sql[i] == '\'') {
          // A doubled quote inside a literal stands for one quote, so 'it''s' stays one token.
          if (i + 1 < n && sql[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else if (c == '=') {
      // A lone '=' is its own token. Other operator runs stop before an '=' and then take a single
      // '=', so "<=" is one token and "=<" is two.
      ++i;
    } else if (IsOperatorChar(c)) {
      ++i;
      while (i < n && IsOperatorChar(sql[i]) && sql[i] != '=') ++i;
      if (i < n && sql[i] == '=' ) ++i;
    } else if ((c >= '0' && c <= '9') || c == '.') {
      // A number may start with '.' and may contain 'E' or 'e', but not a sign after it, so "1E-5"
      // splits at the '-'.
      ++i;
      while (i < n && ((sql[i] >= '0' && sql[i] <= '9') || sql[i] == '.' || sql[i] == 'E' || sql[i] == 'e')) ++i;
    } else {
      // Any other character, blanks included, is a token of one character, so the tokens together
      // always cover the whole text.
      ++i;
    }
    if (!visit(sql.substr(start, i - start), ident)) return;
  }
}

} // namespace

std::string GisSqlReplaceIdentifier(const std::string& sql, const std::string& name,
                                    const std::string& replacement) {
  std::string out;
  ScanSql(sql, [&](const std::string& token, bool ident) {
    // Because the tokens cover the text, putting them back together keeps everything except the
    // replaced names.
    out += ident && SameText(token, name) ? replacement : token;
    return true;
  });
  return out;
}

bool GisSqlUsesIdentifier(const std::string& sql, const std::string& names) {
  TStringList list;
  // `names` holds one identifier per line.
  list.SetText(names);
  bool found = false;
  ScanSql(sql, [&](const std::string& token, bool ident) {
    if (!ident) return true;
    for (int i = 0; i < list.Count(); ++i)
      if (SameText(token, list[i])) {
        found = true;
        // Returning false stops the scan at the first match.
        return false;
      }
    return true;
  });
  return found;
}

std::string GisSafeIdentifier(const std::string& text, const std::string& fallback) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // '_' is a name character of its own: "road_2004" keeps its name.
  int replaced = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Lower-case letters were upcased first, so only digits in the first place and characters
    // other than letters, digits and '_' are replaced.
    const bool ok = (c >= 'A' && c <= 'Z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) {
      s[i] = '_';
      ++replaced;
    }
  }
  // Example: "road 2004" becomes "ROAD 2004" with one replacement out of 9, fewer than 9/4, so the
  // result is "ROAD_2004". "a-b-c" has 2 replacements out of 5, at least 1.25, so it gets the
  // hashed name.
  if (s.empty() || static_cast<double>(replaced) >= static_cast<double>(s.size()) / 4.0) {
    // A name of the text itself (FNV-1a), so that the same text always gets
    // the same name and different texts different ones.
    std::uint32_t hash = 2166136261u;
    for (const char c : text)
      hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // The result is the fallback, then '_', then the hash in lower-case hex.
    return Format("%s_%x", {fallback, static_cast<unsigned>(hash)});
  }
  return s;
}

namespace {

// Words the engines reserve: as a bare name they would read as SQL.
const char* const kReservedWords[] = {
    "ABORT", "ADD", "ALL", "ALTER", "ANALYSE", "ANALYZE", "AND", "ANY", "ARRAY", "AS", "ASC", "ASYMMETRIC",
    "AUTHORIZATION", "BEGIN", "BETWEEN", "BINARY", "BOTH", "BY", "CASCADE", "CASE", "CAST", "CHECK", "COLLATE",
    "COLUMN", "COMMIT", "CONCURRENTLY", "CONSTRAINT", "CREATE", "CROSS", "CURRENT_CATALOG", "CURRENT_DATE",
    "CURRENT_ROLE", "CURRENT_SCHEMA", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "DEFAULT",
    "DEFERRABLE", "DELETE", "DESC", "DISTINCT", "DO", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXISTS",
    "EXPLAIN", "FALSE", "FETCH", "FOR", "FOREIGN", "FREEZE", "FROM", "FULL", "GLOB", "GRANT", "GROUP", "HAVING",
    "IF", "ILIKE", "IN", "INDEX", "INITIALLY", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN",
    "KEY", "LATERAL", "LEADING", "LEFT", "LIKE", "LIMIT", "LOCALTIME", "LOCALTIMESTAMP", "MATCH", "NATURAL",
    "NO", "NOT", "NOTNULL", "NULL", "OF", "OFFSET", "ON", "ONLY", "OR", "ORDER", "OUTER", "OVERLAPS",
    "PLACING", "PRAGMA", "PRIMARY", "RAISE", "REFERENCES", "REGEXP", "REPLACE", "RETURNING", "RIGHT",
    "ROLLBACK", "SELECT", "SESSION_USER", "SET", "SIMILAR", "SOME", "SYMMETRIC", "TABLE", "TABLESAMPLE",
    "THEN", "TO", "TRAILING", "TRANSACTION", "TRUE", "UNION", "UNIQUE", "UPDATE", "USER", "USING", "VACUUM",
    "VALUES", "VARIADIC", "VERBOSE", "VIEW", "WHEN", "WHERE", "WINDOW", "WITH"};

} // namespace

bool GisIsSqlReservedWord(const std::string& name) {
  for (const char* w : kReservedWords)
    if (SameText(name, w)) return true;
  return false;
}

bool GisIsSafeIdentifier(const std::string& name) {
  // Reserved words are rejected whatever their case.
  if (name.empty() || name.size() > GIS_SQL_MAX_NAME) return false;
  if (GisIsSqlReservedWord(name)) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    // Unlike GisSafeIdentifier, this accepts lower-case letters as they are.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

bool GisIsSqlWordPhrase(const std::string& text) {
  // Accepts words and blanks with comma lists in brackets that are not nested. "NUMERIC(18,0)"
  // passes, but "A(B(C))", a comma outside brackets or an unclosed '(' fails.
  bool inList = false;
  for (const char c : text) {
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == ' ';
    if (word) continue;
    if (c == '(' && !inList) {
      inList = true;
    } else if (c == ')' && inList) {
      inList = false;
    } else if (c != ',' || !inList) {
      return false;
    }
  }
  return !inList;
}

std::string GisSqlEscapeLiteral(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += c;
    // Each single quote is doubled, so "it's" becomes "it''s" and can stand between quotes as one
    // literal.
    if (c == '\'') out += '\'';
  }
  return out;
}

// ---- what a configuration may give a macro -------------------------------------------------

namespace {

// Type macros: each takes any type the shipped dialects use for a type macro.
const char* const kTypeMacros[] = {"VARCHAR", "VARCHAR(2048)", "BIGINT", "INTEGER", "SMALLINT", "BYTE", "DOUBLE",
                                   "DATE",    "LOGICAL",       "BLOB",   "COUNTER", "BIT",      "TEXT"};
// Keyword macros: each takes what the shipped dialects use for it.
const char* const kKeywordMacros[] = {"VARCHAR_LEN", "ALTER",         "OPERATOR",     "DESC_IB",
                                      "DESC",        ":WKB_GEOMETRY", ":GEOMETRY",    "NOT NULL PRIMARY KEY",
                                      "UNIQUE INDEX", "UNIQUE",       "DROP COLUMN", "ENGINE"};
const char* const kNumberMacros[] = {"MAX_NAMELENGTH", "ENGINEOPTIONS"};
const char* const kStatementMacros[] = {"POSTRESTRUCTURE"};
const char* const kBuiltinDialects[] = {"MSJET", "MSSQL", "INTERBASE", "MYSQL", "DB2", "ORACLE", "ADVANTAGE", "SAPDB"};

template <std::size_t N> bool OneOf(const char* const (&list)[N], const std::string& key) {
  for (const char* k : list)
    if (SameText(key, k)) return true;
  return false;
}

// A value as the lists compare it: trimmed, upper case, blanks inside
// collapsed to one.
std::string Normalized(const std::string& value) {
  // Example: "  double   precision " becomes "DOUBLE PRECISION".
  std::string out;
  for (const char c : UpperCase(Trim(value))) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

bool PlainDialectName(const std::string& name) {
  // Only names of at most 64 letters, digits or underscores count, so a file name with a dot or a
  // path in it is never taken as a dialect.
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

} // namespace

TGIS_SqlMacroKind GisSqlMacroKind(const std::string& key) {
  const std::string k = Trim(key);
  if (OneOf(kStatementMacros, k)) return TGIS_SqlMacroKind::Statement;
  if (OneOf(kTypeMacros, k)) return TGIS_SqlMacroKind::Type;
  if (OneOf(kKeywordMacros, k)) return TGIS_SqlMacroKind::Keyword;
  if (OneOf(kNumberMacros, k)) return TGIS_SqlMacroKind::Number;
  // Any key outside the four lists is a Name macro.
  return TGIS_SqlMacroKind::Name;
}

std::vector<std::string> GisSqlShippedDialects() {
  std::vector<std::string> names(std::begin(kBuiltinDialects), std::end(kBuiltinDialects));
  std::vector<std::string> files;
  TSearchRec rec;
  // files and links to them; folders are not listed
  for (int found = FindFirst(GisCommonFilesDir() + "/SQLDIALECT/*", faAnyFile & ~faDirectory, rec);
       found == 0; found = FindNext(rec))
    if (PlainDialectName(rec.Name)) files.push_back(UpperCase(rec.Name));
  // The search is closed once the listing ends.
  FindClose(rec);
  // File dialects come after the built-in ones, sorted, and a name that is already built in is
  // listed once.
  std::sort(files.begin(), files.end());
  for (const std::string& f : files)
    if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);
  return names;
}

bool GisSqlIsShippedDialect(const std::string& name) {
  // The name is checked before the folder is listed, so a name that cannot be a dialect costs no
  // listing.
  if (!PlainDialectName(name)) return false;
  const std::vector<std::string> names = GisSqlShippedDialects();
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); });
}

std::vector<std::string> GisSqlMacroChoices(const std::string& key) {
  const TGIS_SqlMacroKind kind = GisSqlMacroKind(key);
  // Only type and keyword macros have choices; every other kind gets an empty list.
  if (kind != TGIS_SqlMacroKind::Type && kind != TGIS_SqlMacroKind::Keyword) return {};
  std::vector<std::string> keys;
  // A type macro gathers what every dialect gives any type macro, so a value one dialect uses for
  // BLOB is also accepted for DOUBLE.
  if (kind == TGIS_SqlMacroKind::Type)
    keys.assign(std::begin(kTypeMacros), std::end(kTypeMacros));
  else
    keys.push_back(Trim(key));
  std::vector<std::string> choices;
  auto add = [&](const std::string& v) {
    const std::string n = Normalized(v);
    if (std::find(choices.begin(), choices.end(), n) == choices.end()) choices.push_back(n);
  };
  // The shipped dialects' texts, read once per support folder.
  static std::string cachedFolder;
  static std::vector<std::string> cachedTexts;
  // The texts are read again whenever the support folder changes.
  if (cachedTexts.empty() || cachedFolder != GisCommonFilesDir()) {
    cachedFolder = GisCommonFilesDir();
    cachedTexts.clear();
    for (const std::string& dialect : GisSqlShippedDialects()) cachedTexts.push_back(GisSqlDialect(dialect));
  }
  for (const std::string& text : cachedTexts) {
    TStringList lines;
    lines.SetText(text);
    for (const std::string& k : keys) {
      const int i = lines.IndexOfName(k);
      // A dialect without the key leaves the macro's own name.
      add(i >= 0 ? lines.ValueFromIndex(i) : k);
    }
  }
  return choices;
}

bool GisSqlMacroAccepts(const std::string& key, const std::string& value) {
  switch (GisSqlMacroKind(key)) {
  case TGIS_SqlMacroKind::Statement:
    // A statement macro accepts no configured value.
    return false;
  case TGIS_SqlMacroKind::Number: {
    const std::string v = Trim(value);
    if (v.empty() || v.size() > 4) return false;
    // A number macro takes one to four digits with no sign.
    return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  case TGIS_SqlMacroKind::Type:
  case TGIS_SqlMacroKind::Keyword: {
    const std::vector<std::string> choices = GisSqlMacroChoices(key);
    return std::find(choices.begin(), choices.end(), Normalized(value)) != choices.end();
  }
  case TGIS_SqlMacroKind::Name:
    break;
  }
  // A name macro must hold a safe identifier once it is trimmed.
  return GisIsSafeIdentifier(Trim(value));
}

// ---- names quoted -------------------------------------------------------------------------

std::string GisSqlQuoteName(const std::string& name, bool fold) {
  // Doubles each inner double quote; with fold, ASCII capitals become lower case, so "Road" gives
  // "\"road\"".
  std::string out = "\"";
  out.reserve(name.size() + 2);
  for (char c : name) {
    if (fold && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Returns empty text for an acceptable name, and otherwise a phrase giving the reason, ready for a
// message.
std::string GisSqlNameProblem(const std::string& name, std::size_t limit) {
  if (name.empty()) return "it is empty";
  if (name.find('\0') != std::string::npos) return "it holds a NUL character";
  // Example: a 40-byte name with a limit of 32 gives "it has 40 bytes, more than the 32 the
  // database keeps whole".
  if (name.size() > limit)
    return "it has " + IntToStr(static_cast<long long>(name.size())) + " bytes, more than the " +
           IntToStr(static_cast<long long>(limit)) + " the database keeps whole";
  return "";
}
