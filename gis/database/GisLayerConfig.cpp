/*
 * Reads a layer's configuration and checks its values before they are put into SQL. A
 * configuration is either inline text of key=value lines with a Storage key, or a .VRKLS or .VRKPS
 * file whose layer section is read. GisReadLayerConfig tells these apart, and
 * GisReadLayerConfigValue builds on it. Failed checks raise EGIS_Exception, mostly through
 * GisRaiseConfigError, so messages start with the given source and name the key at fault; Shown
 * cuts long values in them. GisCheckConfigFileKeys reads the file's raw lines, catching a folder
 * or broken link at the name and a key given twice with different values.
 */
#include "gis/database/GisLayerConfig.h"

#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisKeywords.h"
#include "gis/core/GisResource.h"
#include "gis/database/GisSqlTemplates.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

#include <algorithm>

namespace {

// One pair of enclosing double or single quotes removed.
std::string Unquote(const std::string& value) {
  // Only a matching pair counts: "a" becomes a, while "a' and a lone " are kept as they are.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

void ReadSection(const std::string& file, TStringList& lines) {
  TMemIniFile ini(file);
  TStringList keys;
  ini.ReadSection(GIS_LAYER_CONFIG_SECTION, keys);
  // The lines are replaced, not merged, so path text read into them earlier is dropped.
  lines.Clear();
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string key = Trim(keys[i]);
    // Keys are trimmed, and values are trimmed and then unquoted, giving lines such as Layer=dem.
    // The lookup uses the key exactly as the section lists it.
    lines.Add(key + "=" + Unquote(Trim(ini.ReadString(GIS_LAYER_CONFIG_SECTION, keys[i], ""))));
  }
}

// A configuration value as a message shows it: quoted, and cut after 40
// characters.
std::string Shown(const std::string& value) {
  constexpr std::size_t kLongest = 40;
  // For example, a 50-character value shows as its first 40 characters in quotes, followed by ...
  // and (50 characters).
  if (value.size() <= kLongest) return "\"" + value + "\"";
  return "\"" + value.substr(0, kLongest) + "...\" (" + IntToStr(static_cast<long long>(value.size())) +
         " characters)";
}

bool IsOneMacro(const std::string& value) {
  // The value needs at least five characters, as in <#T#>, and the text between <# and #> must
  // itself be a safe identifier.
  if (value.size() < 5 || value.rfind("<#", 0) != 0 || value.compare(value.size() - 2, 2, "#>") != 0) return false;
  return GisIsSafeIdentifier(value.substr(2, value.size() - 4));
}

} // namespace

int GisReadLayerConfig(const std::string& path, TStrings* list) {
  TStringList lines;
  lines.SetText(GisUnescapeStr(path, ""));
  int result = 0;
  // A Storage line in the path text itself marks an inline configuration, which is kind 2.
  if (!Trim(lines.Values("Storage")).empty()) {
    result = 2;
  } else {
    const std::string ext = UpperCase(ExtractFileExt(path));
    // Only these extensions give kind 1. An existing file without an ADO value turns it into kind
    // 2, and a missing file stays kind 1 with the path text as its lines. Any other path gives 0.
    if (ext == ".VRKLS" || ext == ".VRKPS") {
      result = 1;
      const std::string file = GisPathAbsolute("", path);
      if (FileExists(file)) {
        ReadSection(file, lines);
        if (Trim(lines.Values("ADO")).empty()) result = 2;
      }
    }
  }
  // The list receives the file's section when one was read, and otherwise the path text split into
  // lines.
  if (list != nullptr) list->Assign(lines);
  return result;
}

int GisReadLayerConfigValue(const std::string& path, const std::string& key, std::string& value) {
  TStringList lines;
  const int result = GisReadLayerConfig(path, &lines);
  // The value is trimmed, and empty when the key is absent.
  value = Trim(lines.Values(key));
  return result;
}

std::string GisCreateJetDatabase(const std::string& fileName) {
  // An existing database file is kept. The returned connection text is in double quotes and names
  // the file without its folder.
  if (!FileExists(fileName)) data::CreateDatabaseFile(fileName);
  return "\"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ExtractFileName(ToSlashes(fileName)) + "\"";
}

std::string GisLayerConfigSource(const std::string& path, const std::string& layerName) {
  TStringList lines;
  lines.SetText(GisUnescapeStr(path, ""));
  // A file path names itself. Inline text is named by the layer name, or by a fixed phrase when
  // there is no layer name.
  if (!path.empty() && Trim(lines.Values("Storage")).empty()) return path;
  if (!layerName.empty()) return layerName;
  return "inline configuration";
}

std::string GisFirstConfigKey(const TStrings& config, std::initializer_list<const char*> keys) {
  // Keys are tried in the order given, and the first one present wins; if none is present, the
  // result is an empty string.
  for (const char* k : keys)
    if (config.IndexOfName(k) >= 0) return k;
  return {};
}

bool GisIsCatalogueTable(const std::vector<std::string>& have, const std::vector<std::string>& want,
                         std::size_t older, const std::vector<std::string>& refused) {
  // Names are compared in upper case, so the case of a column does not matter.
  std::vector<std::string> columns, wanted, extra;
  for (const std::string& c : have) columns.push_back(UpperCase(c));
  for (const std::string& c : want) wanted.push_back(UpperCase(c));
  // Every wanted column must be present.
  for (const std::string& c : wanted)
    if (std::find(columns.begin(), columns.end(), c) == columns.end()) return false;
  for (const std::string& c : columns)
    if (std::find(wanted.begin(), wanted.end(), c) == wanted.end()) extra.push_back(c);
  // The size test catches repeated names: have A, A, B against want A, B leaves no extra column,
  // yet 3 is not 2, so the result is false. Extra columns may number at most `older`.
  if (columns.size() != wanted.size() + extra.size() || extra.size() > older) return false;
  // For example, have a, b, c with want A, B and older 1 gives the extra column C, which is
  // accepted unless `refused` lists c in any case.
  for (const std::string& c : extra)
    for (const std::string& r : refused)
      if (c == UpperCase(r)) return false;
  return true;
}

void GisRaiseConfigError(const std::string& source, const std::string& key, const std::string& what) {
  // Always throws, with a message such as "dem.vrkps: what (key Layer)".
  throw EGIS_Exception(source + ": " + what + " (key " + key + ")");
}

void GisCheckConfigName(const std::string& source, const std::string& key, const std::string& value) {
  if (GisIsSafeIdentifier(value)) return;
  GisRaiseConfigError(source, key,
                      "the name " + Shown(value) + " cannot be used in SQL: a name has 1 to " +
                          IntToStr(static_cast<long long>(GIS_SQL_MAX_NAME)) +
                          " letters, digits and \"_\", does not start with a digit and is not a word SQL "
                          "reserves");
}

void GisCheckConfigWords(const std::string& source, const std::string& key, const std::string& value) {
  if (GisIsSqlWordPhrase(value)) return;
  GisRaiseConfigError(source, key,
                      "the value " + Shown(value) +
                          " cannot be used in SQL: it may hold only words, blanks and lists in parentheses");
}

void GisCheckConfigMacros(const std::string& source, const TStrings& config, const std::vector<std::string>& templates) {
  std::string macros;
  // The templates are joined in upper case, so a key's placeholder is found whatever the case of
  // the key.
  for (const std::string& t : templates) macros += UpperCase(t) + "\n";
  for (int i = 0; i < config.Count(); ++i) {
    const std::string key = Trim(config.Names(i));
    // Lines without a key name are skipped.
    if (key.empty()) continue;
    const std::string value = config.ValueFromIndex(i);
    const TGIS_SqlMacroKind kind = GisSqlMacroKind(key);
    if (kind == TGIS_SqlMacroKind::Statement) {
      // A statement key is accepted only when it is empty.
      if (!Trim(value).empty())
        GisRaiseConfigError(source, key,
                            "a configuration may not hold a statement: the value " + Shown(value) +
                                " is taken from the dialect only");
      continue;
    }
    // Pos gives 0 when no template holds <#KEY#>. Such keys are skipped unless they are Number
    // keys, which are checked whether a template uses them or not.
    if (Pos("<#" + UpperCase(key) + "#>", macros) == 0 && kind != TGIS_SqlMacroKind::Number) continue;
    // A value that is one macro is asked for when the layer connects again
    // (GisCheckSecondPassValue).
    if (IsOneMacro(Trim(value))) continue;
    switch (kind) {
    case TGIS_SqlMacroKind::Type:
    case TGIS_SqlMacroKind::Keyword:
      // A type or keyword must pass GisSqlMacroAccepts. The message lists every choice, each
      // quoted and separated by commas.
      if (!GisSqlMacroAccepts(key, value)) {
        std::string list;
        for (const std::string& c : GisSqlMacroChoices(key)) list += (list.empty() ? "" : ", ") + ("\"" + c + "\"");
        GisRaiseConfigError(source, key,
                            "the value " + Shown(value) + " is not one of the " +
                                (kind == TGIS_SqlMacroKind::Type ? "types" : "keywords") + " it may name (" + list +
                                ")");
      }
      break;
    case TGIS_SqlMacroKind::Number:
      // An empty number is allowed; any other value must pass GisSqlMacroAccepts.
      if (!Trim(value).empty() && !GisSqlMacroAccepts(key, value))
        GisRaiseConfigError(source, key, "the value " + Shown(value) + " is not a number of 1 to 4 digits");
      break;
    default:
      // Any other key's non-empty value must be a safe identifier; an empty value is left alone.
      if (!value.empty()) GisCheckConfigName(source, key, value);
      break;
    }
  }
}

std::string GisConfigDialect(const std::string& source, const std::string& name) {
  const std::string n = UpperCase(Trim(name));
  // An empty name is accepted and passed on as it is. Any other name must be a shipped dialect,
  // compared in upper case.
  if (!n.empty() && !GisSqlIsShippedDialect(n)) {
    std::string list;
    for (const std::string& d : GisSqlShippedDialects()) list += (list.empty() ? "" : ", ") + d;
    GisRaiseConfigError(source, "Dialect", "no SQL dialect is named " + Shown(Trim(name)) + " (known: " + list + ")");
  }
  return GisSqlDialect(n);
}

namespace {

/// What is wrong with the entry at a configuration file's name ('' when it
/// is a regular file, or a link to one, or nothing).
std::string ConfigFileProblem(const std::string& file) {
  const TFileEntry entry = GetFileEntry(file);
  // A missing or regular entry gives no problem; the caller handles a missing file.
  switch (entry.Kind) {
  case TFileEntry::Missing:
  case TFileEntry::Regular:
    return "";
  case TFileEntry::Folder:
    return "is a folder";
  case TFileEntry::Link:
    if (DirectoryExists(file)) return "is a symbolic link to a folder";
    if (!FileExists(file)) return "is a symbolic link to nothing";
    break;
  case TFileEntry::Other:
    return "is not a regular file";
  }
  // A link to a file: it is read when it leads to a regular one.
  const int fd = OpenRegularFile(file, ofRead);
  // Only an error saying the target is not a regular file produces a message. Any other open
  // failure is left for the later read to report.
  if (fd < 0) return IsNotRegularFileError(GetLastError()) ? "is a symbolic link to something not a regular file" : "";
  CloseFile(fd);
  return "";
}

} // namespace

void GisCheckConfigFileKeys(const std::string& path) {
  TStringList lines;
  lines.SetText(GisUnescapeStr(path, ""));
  // Only file paths are checked: an empty path, or inline text with a Storage key, returns at
  // once.
  if (path.empty() || !Trim(lines.Values("Storage")).empty()) return;
  const std::string file = GisPathAbsolute("", path);
  // A folder or a link to nothing at the name is no configuration: said so,
  // instead of a layer read as one without a name.
  if (const std::string problem = ConfigFileProblem(file); !problem.empty())
    throw EGIS_Exception(file + ": the layer's configuration file " + problem);
  if (!FileExists(file)) return;
  TStringList text;
  try {
    text.LoadFromFile(file);
  } catch (const Exception&) {
    return; // reading it again says what is wrong
  }
  TStringList seen;
  bool inSection = false;
  for (int i = 0; i < text.Count(); ++i) {
    std::string line = Trim(text[i]);
    // A UTF-8 byte-order mark at the start of a line is removed before the line is examined.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line = Trim(line.substr(3));
    // Blank lines and lines starting with ; are skipped.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // Each header switches the scan on or off. A second header for the layer section turns it on
      // again, so keys are compared across both blocks.
      inSection = SameText(Trim(line.substr(1, line.size() - 2)), GIS_LAYER_CONFIG_SECTION);
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    // Values are trimmed and unquoted as ReadSection does, so Layer="dem" and Layer=dem count as
    // equal.
    const std::string value = Unquote(Trim(line.substr(eq + 1)));
    const int at = seen.IndexOfName(key);
    // A repeated key with the same value is allowed. A different value raises an error, as with
    // Layer=a followed by Layer=b.
    if (at < 0) {
      seen.Add(key + "=" + value);
    } else if (seen.ValueFromIndex(at) != value) {
      GisRaiseConfigError(path, key, "the key is given twice, with different values");
    }
  }
}

void GisCheckSecondPassValue(const std::string& source, const std::string& name, const std::string& value) {
  // Accepts either a safe identifier or a phrase of SQL words.
  if (GisIsSafeIdentifier(value) || GisIsSqlWordPhrase(value)) return;
  GisRaiseConfigError(source, name,
                      "the value " + Shown(value) +
                          " given for the macro cannot be used in SQL: it may hold only words and blanks");
}

void GisCheckConfigTableName(const std::string& source, const std::string& key, const std::string& value,
                             const std::string& table, std::size_t limit) {
  const std::string problem = GisSqlNameProblem(table, limit);
  if (problem.empty()) return;
  // When the table name built from the value is the value itself, the message names it once;
  // otherwise it shows both names.
  if (table == value) GisRaiseConfigError(source, key, "the name " + Shown(value) + " cannot be used: " + problem);
  GisRaiseConfigError(source, key,
                      "the name " + Shown(value) + " makes the name " + Shown(table) + ", which cannot be used: " +
                          problem);
}
