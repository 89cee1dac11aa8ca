#include "gis/database/GisLayerConfig.h"

#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisKeywords.h"
#include "gis/core/GisResource.h"
#include "gis/database/GisSqlTemplates.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// One pair of enclosing double or single quotes removed.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

void ReadSection(const std::string& file, TStringList& lines) {
  TMemIniFile ini(file);
  TStringList keys;
  ini.ReadSection(GIS_LAYER_CONFIG_SECTION, keys);
  lines.Clear();
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string key = Trim(keys[i]);
    lines.Add(key + "=" + Unquote(Trim(ini.ReadString(GIS_LAYER_CONFIG_SECTION, keys[i], ""))));
  }
}

// A configuration value as a message shows it: quoted, and cut after 40
// characters.
std::string Shown(const std::string& value) {
  constexpr std::size_t kLongest = 40;
  if (value.size() <= kLongest) return "\"" + value + "\"";
  return "\"" + value.substr(0, kLongest) + "...\" (" + IntToStr(static_cast<long long>(value.size())) +
         " characters)";
}

} // namespace

int GisReadLayerConfig(const std::string& path, TStrings* list) {
  TStringList lines;
  lines.SetText(GisUnescapeStr(path, ""));
  int result = 0;
  if (!Trim(lines.Values("Storage")).empty()) {
    result = 2;
  } else {
    const std::string ext = UpperCase(ExtractFileExt(path));
    if (ext == ".VRKLS" || ext == ".VRKPS") {
      result = 1;
      const std::string file = GisPathAbsolute("", path);
      if (FileExists(file)) {
        ReadSection(file, lines);
        if (Trim(lines.Values("ADO")).empty()) result = 2;
      }
    }
  }
  if (list != nullptr) list->Assign(lines);
  return result;
}

int GisReadLayerConfigValue(const std::string& path, const std::string& key, std::string& value) {
  TStringList lines;
  const int result = GisReadLayerConfig(path, &lines);
  value = Trim(lines.Values(key));
  return result;
}

std::string GisCreateJetDatabase(const std::string& fileName) {
  if (!FileExists(fileName)) data::CreateDatabaseFile(fileName);
  return "\"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ExtractFileName(ToSlashes(fileName)) + "\"";
}

std::string GisLayerConfigSource(const std::string& path, const std::string& layerName) {
  TStringList lines;
  lines.SetText(GisUnescapeStr(path, ""));
  if (!path.empty() && Trim(lines.Values("Storage")).empty()) return path;
  if (!layerName.empty()) return layerName;
  return "inline configuration";
}

void GisRaiseConfigError(const std::string& source, const std::string& key, const std::string& what) {
  throw EGIS_Exception(source + ": " + what + " (key " + key + ")");
}

void GisCheckConfigName(const std::string& source, const std::string& key, const std::string& value) {
  if (GisIsSafeIdentifier(value)) return;
  GisRaiseConfigError(source, key,
                      "the name " + Shown(value) + " cannot be used in SQL: a name has 1 to " +
                          IntToStr(static_cast<long long>(GIS_SQL_MAX_NAME)) +
                          " letters, digits and \"_\" and does not start with a digit");
}

void GisCheckConfigWords(const std::string& source, const std::string& key, const std::string& value) {
  if (GisIsSqlWordPhrase(value)) return;
  GisRaiseConfigError(source, key,
                      "the value " + Shown(value) +
                          " cannot be used in SQL: it may hold only words, blanks and lists in parentheses");
}
