// SQL command templates and dialects: "<#NAME#>" macros expanded against
// name=value lines, the built-in dialects (replaceable by support files),
// and the routines that find, replace and make SQL identifiers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TStrings;

/// The value of a macro name when no list is given.
using TGIS_TemplateCallback = std::function<std::string(const std::string& name)>;

/// Expands the "<#NAME#>" macros of `text`: with `list`, the value of its
/// first line of that name (case-insensitive; the name itself when none);
/// without a list, the callback's value (nothing without a callback).
/// Values are not expanded again. A "<" not followed by "#" is copied; a
/// pending "<", "<#" or unfinished macro at the end is dropped.
std::string GisExpandTemplate(const std::string& text, const TStrings* list,
                              const TGIS_TemplateCallback& callback = nullptr);
/// The dialect text of `name`: a support file "SQLDIALECT/<name>" when it
/// exists and is not empty, else the built-in table (MSJET, MSSQL, INTERBASE,
/// MYSQL, DB2, ORACLE, ADVANTAGE, SAPDB; any other name gives MSJET's).
std::string GisSqlDialect(const std::string& name);
/// The built-in dialect text of `name` (MSJET's for an unknown name).
std::string GisSqlBuiltinDialect(const std::string& name);
/// The text of a support file (lines joined with CR LF, a final CR LF
/// included): `name` resolved against the program's folder, else
/// GisCommonFilesDir()/<subfolder>/<file part of name>; '' when neither
/// exists or cannot be read.
std::string GisLoadSupportFile(const std::string& subfolder, const std::string& name);
/// `sql` with every bare identifier equal to `name` (case-insensitive)
/// replaced; literals and quoted identifiers are left alone.
std::string GisSqlReplaceIdentifier(const std::string& sql, const std::string& name,
                                    const std::string& replacement);
/// Whether a bare identifier of `sql` equals one of the lines of `names`.
bool GisSqlUsesIdentifier(const std::string& sql, const std::string& names);
/// An upper-case identifier of A-Z, 0-9 and "_" ("_" is kept as it is); the
/// fallback + "_" + a hash of the text in hexadecimal (the same for the same
/// text) when a quarter or more of the characters had to be replaced.
std::string GisSafeIdentifier(const std::string& text, const std::string& fallback);
/// The longest name a configuration may give a table or column (PostgreSQL
/// cuts longer names short, and two cut names may meet).
inline constexpr std::size_t GIS_SQL_MAX_NAME = 63;
/// Whether `name` is a word the engines reserve (SELECT, ORDER, ...; any
/// letter case).
bool GisIsSqlReservedWord(const std::string& name);
/// Whether `name` stands in SQL text as it is: 1 to GIS_SQL_MAX_NAME
/// letters, digits and "_", not starting with a digit (what GisSafeIdentifier
/// keeps, in either letter case), and not a reserved word.
bool GisIsSafeIdentifier(const std::string& name);
/// Whether `text` is a run of SQL words (a type or keyword phrase such as
/// "DOUBLE PRECISION", "NUMERIC(18,0)" or "empty_blob()"): letters, digits,
/// "_" and blanks, with parenthesised lists of letters, digits, blanks and
/// commas; no quote, operator, comment or statement separator. Empty is a
/// run of none.
bool GisIsSqlWordPhrase(const std::string& text);
/// `text` for the inside of a SQL string literal: each single quote doubled
/// (the rule of both engines; backslashes have no meaning there).
std::string GisSqlEscapeLiteral(const std::string& text);

/// What the value of a macro key is: a table or column name, a type, a
/// keyword, a number, or a statement run as a command.
enum class TGIS_SqlMacroKind { Name, Type, Keyword, Number, Statement };
/// The kind of the macro `key` (any key the lists do not know names a table
/// or a column).
TGIS_SqlMacroKind GisSqlMacroKind(const std::string& key);
/// The dialects the program ships: the built-in ones, then the files of the
/// support folder "SQLDIALECT" (plain names, upper case, sorted).
std::vector<std::string> GisSqlShippedDialects();
/// Whether `name` (any letter case) is one of GisSqlShippedDialects.
bool GisSqlIsShippedDialect(const std::string& name);
/// The values a configuration may give a type or keyword macro: for a type
/// macro every type the shipped dialects give any type macro, for a keyword
/// macro what they give that key; a dialect without the key counts with the
/// macro's own name. Upper case, blanks collapsed. Empty for other kinds.
std::vector<std::string> GisSqlMacroChoices(const std::string& key);
/// Whether a configuration line may give `key` the `value`: never for a
/// statement, 1 to 4 digits for a number, one of GisSqlMacroChoices for a
/// type or keyword (letter case and blanks aside), a safe identifier for a
/// name.
bool GisSqlMacroAccepts(const std::string& key, const std::string& value);

/// `name` as a quoted SQL identifier: in double quotes, each inner double
/// quote doubled, so that no name can become SQL. With `fold`, the ASCII
/// capitals are lowered first: PostgreSQL folds unquoted names so, and the
/// tables earlier builds made unquoted carry the folded name.
std::string GisSqlQuoteName(const std::string& name, bool fold);
/// The longest table or index name PostgreSQL keeps whole, in bytes.
inline constexpr std::size_t GIS_SQL_PG_MAX_NAME = 63;
/// The longest table or index name made for SQLite, in bytes (the engine
/// has no limit; statements stay bounded).
inline constexpr std::size_t GIS_SQL_SQLITE_MAX_NAME = 1000;
/// Why `name` cannot name a table or an index of an engine whose longest
/// name has `limit` bytes ('' when it can): empty, a NUL, or too long.
std::string GisSqlNameProblem(const std::string& name, std::size_t limit);
