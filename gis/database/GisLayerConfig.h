// Database layer configurations: ".VRKLS" / ".VRKPS" ini files whose section
// "Vornakel Layer" holds the keys, or the same key=value lines handed over
// in place of a path (an inline configuration), and the Jet database that a
// new configuration points at.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

class TStrings;

/// Reads a configuration: 2 for an inline text with a Storage value, or an
/// existing configuration file without an ADO value; 1 for a ".VRKLS" /
/// ".VRKPS" path (any letter case) that does not exist yet or has an ADO
/// value; 0 for anything else. `list`, when given, receives the lines.
int GisReadLayerConfig(const std::string& path, TStrings* list);
/// The code of GisReadLayerConfig; `value` receives the trimmed value of `key`.
int GisReadLayerConfigValue(const std::string& path, const std::string& key, std::string& value);
/// Creates the database file (an empty SQLite file) when it does not exist,
/// and returns the quoted connection string naming it without its folder:
/// "\"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<file name>\"".
std::string GisCreateJetDatabase(const std::string& fileName);
/// How messages name a layer's configuration: the file of a configuration
/// file, else the layer's name, else "inline configuration" (an inline text
/// may hold a password, so it is never shown).
std::string GisLayerConfigSource(const std::string& path, const std::string& layerName);
/// Refuses a name from a configuration that is to stand in SQL text and is
/// not a safe identifier (GisIsSafeIdentifier): EGIS_Exception naming the
/// source, the key and the value (a long value shortened).
void GisCheckConfigName(const std::string& source, const std::string& key, const std::string& value);
/// Refuses a name from a configuration (`value` of `key`) that makes the
/// table or index name `table` the engine cannot hold (GisSqlNameProblem
/// with `limit`): EGIS_Exception naming the source, the key and the names.
/// Any other name serves, quoted.
void GisCheckConfigTableName(const std::string& source, const std::string& key, const std::string& value,
                             const std::string& table, std::size_t limit);
/// Refuses a configuration value that replaces SQL words (a type or keyword
/// macro) and is not a run of words (GisIsSqlWordPhrase).
void GisCheckConfigWords(const std::string& source, const std::string& key, const std::string& value);
/// Checks the lines of a configuration before anything is sent: a key whose
/// value is a statement (POSTRESTRUCTURE) is refused whenever it has a
/// value (statements come from the dialect only); a type or keyword macro
/// takes only one of GisSqlMacroChoices, a number key 1 to 4 digits; any
/// other macro of `templates` names a table or column (GisCheckConfigName).
/// A value that is one macro "<#NAME#>" passes here: its own value is
/// checked when it is expanded (GisCheckSecondPassValue).
void GisCheckConfigMacros(const std::string& source, const TStrings& config, const std::vector<std::string>& templates);
/// Refuses a value given for a macro that arrived inside a configuration
/// value ("<#NAME#>", expanded when the layer connects again: a remembered
/// or asked value) unless it is a name or a run of words.
void GisCheckSecondPassValue(const std::string& source, const std::string& name, const std::string& value);
/// The text of the dialect a configuration names: empty for MSJET's, else a
/// dialect the program ships (GisSqlIsShippedDialect); any other name is
/// refused naming `source` and the key Dialect.
std::string GisConfigDialect(const std::string& source, const std::string& name);
/// Refuses a configuration file whose section gives one key two different
/// values (the first would win unseen), and a name that holds a folder, a
/// link to nothing or to a folder, or another entry that is not a regular
/// file, naming the file and what it is. An inline text or a missing file
/// passes.
void GisCheckConfigFileKeys(const std::string& path);
/// The first of `keys` that the configuration lines `config` set, or an
/// empty text when they set none.
std::string GisFirstConfigKey(const TStrings& config, std::initializer_list<const char*> keys);
/// Whether the columns `have` of an existing table (as the engine gives
/// them) are a catalogue's, whose columns are `want`: every one of `want`
/// and at most `older` more (an older catalogue's), none of which is one of
/// `refused` (a layer table's key or geometry). Names compare with ASCII
/// letters folded, as the engines compare them.
bool GisIsCatalogueTable(const std::vector<std::string>& have, const std::vector<std::string>& want,
                         std::size_t older, const std::vector<std::string>& refused);
/// EGIS_Exception "<source>: <what> (key <key>)": a damaged configuration.
[[noreturn]] void GisRaiseConfigError(const std::string& source, const std::string& key, const std::string& what);
/// The section of the configuration files.
inline constexpr const char* GIS_LAYER_CONFIG_SECTION = "Vornakel Layer";
