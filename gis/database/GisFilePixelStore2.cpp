/*
 * Keeps a tiled raster in a database: a catalogue table holds one row per store (extent, pixel
 * size, image type, compression, level count), and each store has its own table of square cells
 * keyed by level factor, column and row. SQL text comes from numbered templates that FillCommands
 * expands against configuration and dialect, with macro values filled in by Connect.
 * CreateStoreObjects makes or replaces a store, WriteCellBitmap and WriteCell add cells,
 * BuildPyramid derives the coarser levels and Complete ends a replacement's transaction. Reading
 * goes through StartCells, which picks the factor and cell range and lists the stored cells, then
 * FirstCell and NextCell, whose LoadCell asks a small recent-cell cache and the listing before
 * querying. The current position (factor_, column_, row_ and the range) is state shared by all of
 * these, and BuildPyramid swaps it out and back while it walks.
 */
#include "gis/database/GisFilePixelStore2.h"

#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisKeywords.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisPixelStoreCells.h"
#include "platform/data/DataAccess.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Gdi.h"
#include "gis/database/GisSqlTemplates.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The code names these templates by their slot number: 9 reads one catalogue row, 19 is the cell
// condition, 20 to 33 are single table and column names, and 35 lists the cells of a range. The
// slot order must therefore match every Command(n) use below. The <#...#> macros are expanded by
// FillCommands, and the %s and %d fields by Format.
const char* const kCommands[TGIS_FilePixelStoreAbstract2::CommandCount] = {
    "CREATE TABLE <#vrkGISPixelStore2#> ( <#NAME#> <#VARCHAR#>(64),<#XMIN#> <#DOUBLE#>, <#XMAX#> "
    "<#DOUBLE#>,<#YMIN#> <#DOUBLE#>, <#YMAX#> <#DOUBLE#>,<#PIXELSIZE#> <#DOUBLE#>, <#IMAGETYPE#> "
    "<#SMALLINT#>,<#NCOMPRESS#> <#SMALLINT#>, <#NLEVEL#> <#SMALLINT#>,<#SRTEXT#> <#VARCHAR(2048)#>)",
    "CREATE TABLE %s (<#NLEVEL#> <#INTEGER#>, <#NROW#> <#INTEGER#>, <#NCOL#> <#INTEGER#>,<#CELL#> <#BLOB#> )",
    "DROP TABLE %s",
    "CREATE UNIQUE INDEX <#vrkGISPixelStore2#><#_IDX_#><#NAME#> ON <#vrkGISPixelStore2#> (<#NAME#>)",
    "CREATE INDEX %s<#_IDX_#><#NLEVEL#> ON %s (<#NLEVEL#>)",
    "CREATE INDEX %s<#_IDX_#><#NROW#> ON %s (<#NROW#>)",
    "CREATE INDEX %s<#_IDX_#><#NCOL#> ON %s (<#NCOL#>)",
    "INSERT INTO <#vrkGISPixelStore2#> VALUES('%s',%s,%s,%s,%s,%s,%d,%d,%d,'%s')",
    "UPDATE <#vrkGISPixelStore2#> SET <#NLEVEL#>=%D WHERE <#NAME#>='%s'",
    "SELECT * FROM <#vrkGISPixelStore2#> WHERE <#NAME#>='%s'",
    "DELETE FROM <#vrkGISPixelStore2#> WHERE <#NAME#>='%s'",
    "SELECT * FROM %s",
    "SELECT * FROM %s WHERE %s",
    "<#NLEVEL#>,<#NROW#>,<#NCOL#>,<#CELL#>",
    ":<#NLEVEL#>,:<#NROW#>,:<#NCOL#>,:<#CELL#>",
    "INSERT INTO %s ( %s ) VALUES ( %s ) %s",
    "<#NLEVEL#>=:<#NLEVEL#>,<#NROW#>=:<#NROW#>,<#NCOL#>=:<#NCOL#>,<#CELL#>=:<#CELL#>",
    "returning <#CELL#> into :<#CELL#>",
    "UPDATE %s SET %s WHERE ((<#NLEVEL#>=:<#NLEVEL#>) AND  (<#NROW#>=:<#NROW#>) AND  (<#NCOL#>=:<#NCOL#> ) %s",
    "(<#NLEVEL#>=%d) AND (<#NCOL#>=%d) AND (<#NROW#>=%d)",
    "<#vrkGISPixelStore2#>",
    "<#NAME#>",
    "<#XMIN#>",
    "<#XMAX#>",
    "<#YMIN#>",
    "<#YMAX#>",
    "<#PIXELSIZE#>",
    "<#IMAGETYPE#>",
    "<#NCOMPRESS#>",
    "<#NLEVEL#>",
    "<#WKT#>",
    "<#NCOL#>",
    "<#NROW#>",
    "<#CELL#>",
    "<#POSTRESTRUCTURE#>",
    "SELECT <#NCOL#>,<#NROW#> FROM %s WHERE (<#NLEVEL#>=%d) AND (<#NCOL#>>=%d) AND (<#NCOL#><%d) AND "
    "(<#NROW#>>=%d) AND (<#NROW#><%d)",
};

// The tolerance on cell borders: a position within 1e-7 of a border counts as lying on it, so
// rounding noise neither adds nor drops a row or column of cells.
constexpr long double kBorder = 0.0000001L;

// A cell index within the int range (a damaged catalogue may give any
// number, or none).
int CellIndexOf(long double v) {
  // NaN has no cell, so it maps to 0; other values are clamped so that the cast to int is defined
  // even for huge positions.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -2147483647.0L, 2147483647.0L));
}
// First index of a range: round, one less when the position lies before it.
int FirstIndex(long double u) {
  const long double r = std::nearbyintl(u);
  // Values round to the nearest index and drop one only when they lie clearly below it. For
  // example, 2.3 rounds to 2 and stays 2; 2.6 rounds to 3, which lies more than kBorder above it,
  // so the result is 2; 2.99999999 rounds to 3 and stays 3.
  return CellIndexOf(u < r - kBorder ? r - 1 : r);
}
// Exclusive end of a range: trunc, one more past a border.
int EndIndex(long double u) {
  const long double t = std::truncl(u);
  // The whole part is taken, and one more only when the fraction exceeds the tolerance. For
  // example, 4.2 gives 5, while 2.00000001 gives 2, so a range ending on a border takes no extra
  // cell.
  return CellIndexOf(u - t > kBorder ? t + 1 : t);
}

} // namespace

// CreateNew picks one of these entries by its identifier, and ImageTypeOf turns the chosen entry
// into the catalogue's image type, 1 to 5 in this list's order.
TGIS_FilePixelStoreAbstract2::TGIS_FilePixelStoreAbstract2()
    : capabilities_{{pf24bit, 1, 0, false},
                    {pf8bit, 1, 1, true},
                    {pf24bit, 2, 100, false},
                    {pf8bit, 2, 101, false},
                    {pf1bit, 2, 102, false}} {}

TGIS_FilePixelStoreAbstract2::~TGIS_FilePixelStoreAbstract2() = default;

std::string TGIS_FilePixelStoreAbstract2::ConfigValue(const std::string& name) const {
  return config_.Values(name);
}

void TGIS_FilePixelStoreAbstract2::SetConfigValue(const std::string& name, const std::string& value) {
  config_.SetValues(name, value);
}

int TGIS_FilePixelStoreAbstract2::ConfigKind(const std::string& path) const {
  return GisPixelStore2ConfigKind(path);
}

std::string TGIS_FilePixelStoreAbstract2::SelectSql(const std::string& table,
                                                    const std::string& condition) const {
  // Without a condition the whole table is selected (slot 11); otherwise the condition goes after
  // WHERE (slot 12).
  if (condition.empty()) return Format(Command(11), {table});
  return Format(Command(12), {table, condition});
}

std::string TGIS_FilePixelStoreAbstract2::CellCondition(int factor, int column, int row) const {
  // The arguments go in the order slot 19 expects: level factor, then column, then row.
  return Format(Command(19), {factor, column, row});
}

// Builds commands_ fresh from the templates, one slot per template. Statement-kind entries of the
// configuration are left out, so a configuration can rename tables and columns but cannot replace
// statements. The index separator is expanded from the same list, which lets IndexCommand and
// IndexNames find the names they build.
void TGIS_FilePixelStoreAbstract2::FillCommands() {
  if (OnBeforeFillCommands) OnBeforeFillCommands(this);
  const std::vector<std::string> templates = CommandTemplates();
  commands_.Clear();
  for (int i = 0; i < CommandCount; ++i) commands_.Add("");
  // Statements come from the dialect only.
  TStringList list;
  for (int i = 0; i < config_.Count(); ++i)
    if (GisSqlMacroKind(config_.Names(i)) != TGIS_SqlMacroKind::Statement) list.Add(config_[i]);
  list.AddStrings(dialect_);
  indexSeparator_ = GisExpandTemplate("<#_IDX_#>", &list);
  for (int i = 0; i < CommandCount; ++i) {
    // Each slot starts empty after the refill above; a filled slot here would mean a template was
    // expanded twice.
    SK_ASSERT(commands_[i].empty(), "command slot filled twice", "GisFilePixelStore2", __LINE__);
    commands_.SetStrings(i, GisExpandTemplate(templates[static_cast<std::size_t>(i)], &list));
  }
  if (OnAfterFillCommands) OnAfterFillCommands(this);
}

std::vector<std::string> TGIS_FilePixelStoreAbstract2::CommandTemplates() {
  return {std::begin(kCommands), std::end(kCommands)};
}

std::string TGIS_FilePixelStoreAbstract2::Command(int n) const {
  SK_ASSERT(n >= 0 && n < commands_.Count(), "no such command", "GisFilePixelStore2", __LINE__);
  return commands_[n];
}

// Supplies the value of a macro left in the commands. The value comes from the stored passwords
// under KeyPrefix, or under the store name when KeyPrefix is empty; failing that, it is the
// macro's own name, which OnPassword may change. The value is checked and then recorded in
// passwords_, which Connect merges into the shared store only after a successful connect.
std::string TGIS_FilePixelStoreAbstract2::MacroValue(const std::string& name) {
  const std::string& prefix = KeyPrefix.empty() ? name_ : KeyPrefix;
  std::string value = GisLayerPasswords().Get(prefix, name);
  if (value.empty()) {
    value = name;
    if (OnPassword) OnPassword(this, name, value);
  }
  GisCheckSecondPassValue(GisLayerConfigSource(ConfigPath, KeyPrefix), name, value);
  passwords_.Add(prefix, name, value);
  return value;
}

void TGIS_FilePixelStoreAbstract2::Connect() {
  GisCheckConfigFileKeys(ConfigPath);
  TStringList lines;
  GisReadLayerConfig(ConfigPath, &lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string name = lines.Names(i);
    // Values already in config_ (set through SetConfigValue before Connect) win over those in the
    // file; lines without a name are skipped.
    if (name.empty() || !config_.Values(name).empty()) continue;
    config_.SetValues(name, lines.ValueFromIndex(i));
  }
  passwords_.Clear();
  for (int i = 0; i < commands_.Count(); ++i)
    commands_.SetStrings(i, GisExpandTemplate(commands_[i], nullptr,
                                              [this](const std::string& n) { return MacroValue(n); }));
  name_ = Trim(ConfigValue("Layer"));
  const std::string source = GisLayerConfigSource(ConfigPath, KeyPrefix);
  dialect_.SetText(GisConfigDialect(source, ConfigValue("Dialect")));
  readOnly_ = GisStrToBoolean(Trim(ConfigValue("ReadOnly")), false);
  // Commands are filled from the templates here only when none exist yet; a later Connect keeps
  // the expanded ones.
  if (commands_.Count() == 0) FillCommands();
  // The configuration's ENGINEOPTIONS wins, then the dialect's, then 0. Bit 1 makes WriteCell wrap
  // each cell in its own transaction.
  engineOptions_ = GisStrToSize(Trim(ConfigValue("ENGINEOPTIONS")), GisStrToSize(Trim(dialect_.Values("ENGINEOPTIONS")), 0));
  engine_ = UpperCase(Trim(dialect_.Values("ENGINE")));
  mySql_ = engine_ == "MYSQL";
  postgres_ = false;
  // postgres_ follows the Provider key of the ADO connection string, the last such key deciding.
  // It selects the name quoting and the name length limit.
  for (const data::TConnectionPair& p : data::ParseConnectionString(ConfigValue("ADO")))
    if (SameText(Trim(p.Key), "Provider")) postgres_ = SameText(Trim(p.Value), "PostgreSQL");
  CheckConfig(source);
  const std::string file = GisPathAbsolute("", ConfigPath);
  // The connection is made with the configuration file's folder as the current directory, so
  // relative paths in it resolve there; TCurrentDirGuard restores the previous directory
  // afterwards.
  if (!file.empty() && FileExists(file) && DirectoryExists(ExtractFileDir(file))) {
    TCurrentDirGuard keep;
    SetCurrentDir(ExtractFileDir(file));
    DbConnect();
  } else {
    DbConnect();
  }
  // Reached only when DbConnect did not raise, so passwords of a failed connection are not kept.
  GisLayerPasswords().Merge(&passwords_);
  CheckCatalogueKeys();
}

void TGIS_FilePixelStoreAbstract2::CheckCatalogueKeys() {
  // Keys of the configuration only: the shipped dialects' own names stand.
  const std::string key =
      GisFirstConfigKey(config_, {"vrkGISPixelStore2", "NAME", "XMIN", "XMAX", "YMIN", "YMAX", "PIXELSIZE",
                                  "IMAGETYPE", "NCOMPRESS", "NLEVEL", "SRTEXT"});
  // Only a configuration that renames the catalogue or its columns gets the column check below;
  // with the shipped names, the owner check alone runs.
  if (key.empty()) {
    // Another storage's table under the catalogue's own name.
    CheckCatalogueOwner();
    return;
  }
  CheckRenamedCatalogue(key);
  std::vector<std::string> have;
  try {
    // The condition 1=0 returns no rows, only the columns, so even a large table costs nothing
    // here.
    QueryOpen(Format(Command(12), {Command(20), "1=0"}));
    have = QueryColumns();
  } catch (const data::EDataUnavailable&) {
    QueryClose();
    throw; // a lock given up on ends the action: its next statement would wait again
  } catch (const Exception&) { // no such table: the catalogue is made new
    QueryClose();
    return;
  }
  QueryClose();
  std::vector<std::string> want;
  // Slots 21 to 29 are the catalogue's column names, from NAME to NLEVEL.
  for (int n = 21; n <= 29; ++n) want.push_back(Command(n));
  if (GisIsCatalogueTable(have, want, 1, {Command(31), Command(32), Command(33)})) return;
  GisRaiseConfigError(GisLayerConfigSource(ConfigPath, KeyPrefix), key,
                      "the catalogue " + Command(20) +
                          " would be a table that is no pixel store catalogue (its columns are not the "
                          "catalogue's); nothing was changed");
}

namespace {

// The index commands 4-6 and the commands of their columns.
constexpr std::pair<int, int> kIndexColumns[] = {{4, 29}, {5, 32}, {6, 31}};

} // namespace

std::string TGIS_FilePixelStoreAbstract2::SqlName(const std::string& name) const {
  return GisSqlQuoteName(name, postgres_);
}

std::vector<std::string> TGIS_FilePixelStoreAbstract2::IndexNames() const {
  std::vector<std::string> names;
  // Each name is the store name, the separator and the column name, in the form IndexCommand
  // builds, so CreateStoreObjects can check their length before anything is made.
  for (const auto& [command, column] : kIndexColumns) names.push_back(name_ + indexSeparator_ + Command(column));
  return names;
}

// Looks up the index slot in kIndexColumns and rewrites its name part. In "CREATE INDEX
// %s<sep>NLEVEL ON %s (...)", the text "%s<sep>NLEVEL" becomes one %s, which is filled with
// SqlName of the whole index name, so the table name and the suffix are quoted together instead of
// quoting the table part alone. This works only while the expanded template holds that exact text,
// which the assert checks.
std::string TGIS_FilePixelStoreAbstract2::IndexCommand(int n) const {
  // "CREATE INDEX %s<sep><column> ON %s (...)": the index's name is the
  // table's and a suffix, quoted as one name.
  for (const auto& [command, column] : kIndexColumns) {
    if (command != n) continue;
    std::string text = Command(n);
    const std::string pattern = "%s" + indexSeparator_ + Command(column);
    const std::size_t at = text.find(pattern);
    SK_ASSERT(at != std::string::npos, "index command without its name", "GisFilePixelStore2", __LINE__);
    text.replace(at, pattern.size(), "%s");
    return Format(text, {SqlName(name_ + indexSeparator_ + Command(column)), SqlName(name_)});
  }
  SK_ASSERT(false, "no such index command", "GisFilePixelStore2", __LINE__);
  return "";
}

void TGIS_FilePixelStoreAbstract2::CheckConfig(const std::string& source) const {
  // Any name the engine can store serves: it stands in SQL text quoted.
  GisCheckConfigMacros(source, config_, CommandTemplates());
  // A store without a name could not be found in the catalogue, whose rows are selected by NAME.
  if (name_.empty()) GisRaiseConfigError(source, "Layer", "the store has no name in its database");
  GisCheckConfigTableName(source, "Layer", name_, name_, NameLimit());
}

std::size_t TGIS_FilePixelStoreAbstract2::NameLimit() const {
  return postgres_ ? GIS_SQL_PG_MAX_NAME : GIS_SQL_SQLITE_MAX_NAME;
}

void TGIS_FilePixelStoreAbstract2::Disconnect() {
  DbDisconnect();
}

// Creates the catalogue table and the unique index on its NAME column, then runs slot 34.
// CreateStoreObjects ignores the failure of this step when the catalogue already exists.
void TGIS_FilePixelStoreAbstract2::CreateCatalogue() {
  DbExecute(Command(0));
  DbExecute(Command(3));
  DbExecute(Command(34));
}

// Drops the cell table, deletes the catalogue row and runs slot 34. Failures of the first two are
// swallowed, except EDataUnavailable, because a lock given up on must end the whole action.
void TGIS_FilePixelStoreAbstract2::DropStore() {
  // A store that is not there is nothing to drop; a database another
  // program holds stops the drop.
  try {
    DbExecute(Format(Command(2), {SqlName(name_)}));
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
  }
  try {
    DbExecute(Format(Command(10), {GisSqlEscapeLiteral(name_)}));
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
  }
  DbExecute(Command(34));
}

namespace {

// Upper case of the ASCII letters alone: how both engines fold table names.
std::string FoldAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

} // namespace

// Refuses to make a store over a table of its name that is not clearly an older store of the same
// name. A missing table is accepted. So is a table whose columns are exactly the four cell
// columns, in any order or case, and whose name appears in the catalogue spelled exactly alike.
// Anything else raises a configuration error before anything is dropped.
void TGIS_FilePixelStoreAbstract2::CheckOlderStore() {
  const std::string table = SqlName(name_);
  std::vector<std::string> columns;
  bool found = false;
  try {
    // As in CheckCatalogueKeys, the condition 1=0 fetches only the column names.
    QueryOpen(Format(Command(12), {table, "1=0"}));
    columns = QueryColumns();
    found = true;
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) { // no table of that name
  }
  QueryClose();
  if (!found) return;
  const std::string source = GisLayerConfigSource(ConfigPath, KeyPrefix);
  // The catalogue's names the engine would take for this one.
  std::vector<std::string> catalogued;
  try {
    QueryOpen(Format("SELECT %s FROM %s", {Command(21), Command(20)}));
    for (; !QueryEof(); QueryNext()) {
      const std::string n = QueryField(Command(21)).AsString();
      // Catalogue names equal to this one once ASCII letters are upper-cased, the same way both
      // engines fold table names.
      if (FoldAscii(n) == FoldAscii(name_)) catalogued.push_back(n);
    }
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) { // no catalogue: no older store
  }
  QueryClose();
  std::vector<std::string> have, want{Command(29), Command(32), Command(31), Command(33)};
  for (const std::string& c : columns) have.push_back(UpperCase(c));
  for (std::string& c : want) c = UpperCase(c);
  std::sort(have.begin(), have.end());
  std::sort(want.begin(), want.end());
  const bool cells = have == want;
  if (cells && std::find(catalogued.begin(), catalogued.end(), name_) != catalogued.end()) return;
  // A cell table that the catalogue knows only under another spelling, such as "Ortho" for
  // "ORTHO", belongs to that other store, so making this one would replace it.
  if (cells && !catalogued.empty())
    GisRaiseConfigError(source, "Layer",
                        "the store \"" + name_ + "\" would replace the store \"" + catalogued.front() +
                            "\" (the database does not tell the names apart); replacing it needs the name \"" +
                            catalogued.front() + "\"; nothing was changed");
  GisRaiseConfigError(source, "Layer",
                      "the database holds a table \"" + name_ + "\" that is not a pixel store of this name" +
                          StoreTableOwnerNote() + "; the store was not made and nothing was changed");
}

// Creates the cell table, its three indexes and the catalogue row, then runs slot 34. The row
// starts with one level, which BuildPyramid and UpdateLevels raise later.
void TGIS_FilePixelStoreAbstract2::CreateStoreTables(const TGIS_Extent& extent, int imageType,
                                                     const std::string& spatialText, long double pixelSize,
                                                     int compress) {
  DbExecute(Format(Command(1), {SqlName(name_)}));
  for (int n = 4; n <= 6; ++n) DbExecute(IndexCommand(n));
  DbExecute(Format(Command(7), {GisSqlEscapeLiteral(name_), GisFloatToStr(extent.XMin), GisFloatToStr(extent.XMax),
                                GisFloatToStr(extent.YMin), GisFloatToStr(extent.YMax),
                                GisFloatToStr(static_cast<double>(pixelSize)), imageType, compress, 1,
                                GisSqlEscapeLiteral(spatialText)}));
  DbExecute(Command(34));
}

void TGIS_FilePixelStoreAbstract2::ReadCatalogue() {
  Connect();
  ReadCatalogueRow();
}

// Only EDataUnavailable propagates; any other error is taken to mean that there is no catalogue
// yet, and so no store.
bool TGIS_FilePixelStoreAbstract2::CatalogueHasStore() {
  bool found = false;
  try {
    QueryOpen(Format(Command(9), {GisSqlEscapeLiteral(name_)}));
    found = !QueryEof();
  } catch (const data::EDataUnavailable&) {
    QueryClose();
    throw;
  } catch (const Exception&) { // no catalogue yet
  }
  QueryClose();
  return found;
}

// Ends a replacement. The flags are cleared first, so a second call does nothing. The commit
// happens only when this object began the transaction; if the commit raises, the guard attempts a
// rollback and the error propagates.
void TGIS_FilePixelStoreAbstract2::FinishReplacement() {
  if (!building_) return;
  building_ = false;
  if (!ownsBuild_) return;
  ownsBuild_ = false;
  auto undo = ScopeExit([this] {
    try {
      DbRollbackTrans();
    } catch (const Exception&) {
    }
  });
  DbCommitTrans();
  undo.Dismiss();
}

// Never raises. With commit true it behaves as FinishReplacement, whose failure has already
// cleared the flags and rolled back. With commit false, the transaction is rolled back when this
// object owns it.
void TGIS_FilePixelStoreAbstract2::EndReplacementQuietly(bool commit) noexcept {
  try {
    if (commit) {
      FinishReplacement();
      return;
    }
  } catch (const Exception&) {
    return; // rolled back by FinishReplacement
  }
  if (!building_) return;
  building_ = false;
  if (!ownsBuild_) return;
  ownsBuild_ = false;
  try {
    DbRollbackTrans();
  } catch (const Exception&) {
  }
}

void TGIS_FilePixelStoreAbstract2::ReadCatalogueRow() {
  QueryOpen(Format(Command(9), {GisSqlEscapeLiteral(name_)}));
  auto close = ScopeExit([this] { QueryClose(); });
  // When the catalogue has no row for the name, extent, pixel size and levels keep their previous
  // values.
  if (QueryEof()) return;
  extent_.XMin = QueryField(Command(22)).AsDouble();
  extent_.XMax = QueryField(Command(23)).AsDouble();
  extent_.YMin = QueryField(Command(24)).AsDouble();
  extent_.YMax = QueryField(Command(25)).AsDouble();
  pixelSize_ = QueryField(Command(26)).AsDouble();
  compress_ = QueryField(Command(28)).AsInteger();
  imageType_ = QueryField(Command(27)).AsInteger();
  levels_ = QueryField(Command(29)).AsInteger();
}

void TGIS_FilePixelStoreAbstract2::CreateStore(const std::string& path, const TGIS_Extent& extent,
                                               long double pixelSize, int imageType, int quality) {
  CreateStoreObjects(path, extent, pixelSize, imageType, quality, true);
}

// Makes a store, or replaces one of the same name, under path. Name lengths and older-table
// ownership are checked before anything changes. All later steps run in one transaction when none
// is open already: catalogue, drop, cell table, indexes and row. A new store is committed here,
// while a replacement stays open with its connection until Complete. Any error rolls back whatever
// this call began.
void TGIS_FilePixelStoreAbstract2::CreateStoreObjects(const std::string& path, const TGIS_Extent& extent,
                                                      long double pixelSize, int imageType, int quality,
                                                      bool dropOlder) {
  ConfigPath = path;
  Connect();
  // Every name the store makes fits before anything is dropped or made.
  for (const std::string& index : IndexNames())
    GisCheckConfigTableName(GisLayerConfigSource(ConfigPath, KeyPrefix), "Layer", name_, index, NameLimit());
  {
    // A replacement keeps its connection (and transaction) open.
    auto disconnect = ScopeExit([this] {
      // A replacement keeps its connection, because its transaction must outlive this call; any
      // other outcome disconnects.
      if (!building_) Disconnect();
    });
    // Refused before anything is made or dropped.
    if (dropOlder) CheckOlderStore();
    CheckStoreTables();
    // An older store of the name is replaced in one transaction, from the
    // drop to the last cell and pyramid level: until the new one is done,
    // every other connection, and a run after the program was killed, finds
    // the older store whole (it lost its cells to a kill between the drop
    // and the cells, or kept a cell without its level).
    const bool replacing = dropOlder && CatalogueHasStore();
    // A new store's catalogue, cell table, indexes and catalogue row go in
    // one transaction as well: a failure or a kill between them leaves no
    // table without its row (which refused every later store of the name).
    const bool owns = !DbInTransaction();
    if (owns) DbBeginTrans();
    if (replacing) {
      ownsBuild_ = owns;
      building_ = true;
    }
    // On any error before Dismiss, a replacement is ended quietly with a rollback, and a new
    // store's own transaction is rolled back.
    auto undo = ScopeExit([this, owns] {
      if (building_) {
        EndReplacementQuietly(false);
      } else if (owns) {
        try {
          DbRollbackTrans();
        } catch (const Exception&) {
        }
      }
    });
    try {
      CreateCatalogue();
    } catch (const data::EDataUnavailable&) {
      throw;
    } catch (const Exception&) { // the catalogue may exist
    }
    if (dropOlder) DropStore();
    CreateStoreTables(extent, imageType, "", pixelSize, quality);
    // A replacement reads its new catalogue row within the open transaction, so the cells written
    // next use the new extent and pixel size; Complete commits later.
    if (building_)
      ReadCatalogueRow();
    else if (owns)
      DbCommitTrans();
    undo.Dismiss();
  }
  // The connection was closed when the block ended, so ReadCatalogue connects again and reads the
  // committed row.
  if (!building_) ReadCatalogue();
}

// Maps an entry of capabilities_ to the catalogue's image type. Compression class 1 gives 1, or 2
// with the flag set; class 2 gives 3, 4 or 5 for 24-bit, 8-bit or 1-bit pixels; any other class
// gives 0.
int TGIS_FilePixelStoreAbstract2::ImageTypeOf(const TGIS_PixelCapabilities& capability) {
  switch (capability.CompressionClass) {
  case 1:
    SK_ASSERT(capability.PixelFormat == (capability.Flag ? pf8bit : pf24bit), GIS_RS_ERR_UNTESTED,
              "GisFilePixelStore2", __LINE__);
    return capability.Flag ? 2 : 1;
  case 2:
    SK_ASSERT(!capability.Flag, GIS_RS_ERR_UNTESTED, "GisFilePixelStore2", __LINE__);
    switch (capability.PixelFormat) {
    case pf24bit: return 3;
    case pf8bit: return 4;
    case pf1bit: return 5;
    default: SK_ASSERT(false, GIS_RS_ERR_UNTESTED, "GisFilePixelStore2", __LINE__);
    }
    return 3;
  default: return 0;
  }
}

void TGIS_FilePixelStoreAbstract2::CreateNew(const std::string& path, int width, int height,
                                             const TGIS_Extent& extent, int quality, int subFormat) {
  const TGIS_PixelCapabilities* chosen = nullptr;
  for (const TGIS_PixelCapabilities& c : capabilities_)
    if (c.Identifier == subFormat) chosen = &c;
  if (chosen == nullptr) throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT);
  capability_ = *chosen;
  width_ = width;
  height_ = height;
  quality_ = std::clamp(quality, 0, 100);
  // The ground width of one pixel. For example, an extent 1000 units wide and a width of 500 give
  // 2; a width of 0 or less gives 0, which later makes StartCells and BuildPyramid do nothing.
  const long double pixelSize =
      width > 0 ? (static_cast<long double>(extent.XMax) - extent.XMin) / width : 0.0L;
  // quality_ is stored as the catalogue's compression value. An empty path replaces no older
  // store.
  CreateStoreObjects(path, extent, pixelSize, ImageTypeOf(capability_), quality_, !path.empty());
}

// The factor-1 cell whose top-left pixel lies x pixels right of the left edge and y pixels down
// from the top. For example, x = 10, pixelSize_ = 2 and extent_.XMin = 100 give an XMin of 120.
// The cell spans CellSize pixels each way.
TGIS_Extent TGIS_FilePixelStoreAbstract2::PixelCellExtent(int x, int y) const {
  TGIS_Extent e;
  e.XMin = static_cast<double>(x * pixelSize_ + extent_.XMin);
  e.XMax = static_cast<double>(e.XMin + CellSize * pixelSize_);
  e.YMin = static_cast<double>(extent_.YMax - (y + CellSize) * pixelSize_);
  e.YMax = static_cast<double>(e.YMin + CellSize * pixelSize_);
  return e;
}

void TGIS_FilePixelStoreAbstract2::WriteBitmap(int x, int y, TBitmap& bitmap) {
  WriteCellBitmap(bitmap, PixelCellExtent(x, y));
}

// ---- cells ------------------------------------------------------------------------------

void TGIS_FilePixelStoreAbstract2::StartCells(const TGIS_Extent& extent, long double scale) {
  // The walk is marked over first, so each early return below leaves no cells to visit.
  eof_ = true;
  listed_ = false;
  stored_.clear();
  if (extent.XMax - extent.XMin == 0 || extent.YMax - extent.YMin == 0) return;
  if (pixelSize_ == 0) return;
  int f;
  long double s;
  // A positive scale is one of display, combined with the pixel size. A negative scale gives the
  // ground fraction directly, starting from twice the levels so the pyramid build can reach one
  // level above those stored.
  if (scale > 0) {
    f = levels_;
    s = pixelSize_ * scale;
  } else {
    f = 2 * levels_;
    s = std::fabs(scale);
  }
  while (f > 1 && f > 1 / s) f /= 2;
  if (f < 1) f = 1;
  SetRange(extent, f);
  ListStoredCells();
}

void TGIS_FilePixelStoreAbstract2::ListStoredCells() {
  // a few cells are asked one by one (and cached); a range of many, as a
  // damaged catalogue gives, costs the cells that exist, not a query each
  if (CellCount() <= ListedFrom) return;
  ++cellQueries_;
  // The arguments match slot 35: factor, then the column range, then the row range, each with an
  // exclusive end.
  QueryOpen(Format(Command(35), {SqlName(name_), factor_, firstColumn_, endColumn_, firstRow_, endRow_}));
  auto close = ScopeExit([this] { QueryClose(); });
  std::vector<std::pair<int, int>> stored;
  for (; !QueryEof(); QueryNext()) {
    // A row the cell condition finds has whole numbers there; another (a
    // damaged value) is a cell no query finds.
    const Variant column = QueryField(Command(31)), row = QueryField(Command(32));
    if (column.IsNull() || row.IsNull()) continue;
    double c = 0, r = 0;
    try {
      c = column.AsDouble();
      r = row.AsDouble();
    } catch (const data::EDataUnavailable&) {
      throw;
    } catch (const Exception&) {
      continue;
    }
    // Keeps only whole numbers inside the range, so each pair in stored_ is a cell that the cell
    // condition could find.
    if (c != std::trunc(c) || r != std::trunc(r) || c < firstColumn_ || c >= endColumn_ || r < firstRow_ ||
        r >= endRow_)
      continue;
    stored.push_back({static_cast<int>(c), static_cast<int>(r)});
  }
  std::sort(stored.begin(), stored.end());
  // Sorted and unique, so LoadCell and WriteCell can use binary search on it.
  stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
  stored_ = std::move(stored);
  // Records the range the listing covers; ListingCovers trusts stored_ for cells inside this range
  // alone.
  listed_ = true;
  listedFactor_ = factor_;
  listedFirstColumn_ = firstColumn_;
  listedEndColumn_ = endColumn_;
  listedFirstRow_ = firstRow_;
  listedEndRow_ = endRow_;
}

bool TGIS_FilePixelStoreAbstract2::ListingCovers(int factor, int column, int row) const {
  return listed_ && factor == listedFactor_ && column >= listedFirstColumn_ && column < listedEndColumn_ &&
         row >= listedFirstRow_ && row < listedEndRow_;
}

void TGIS_FilePixelStoreAbstract2::SetRange(const TGIS_Extent& extent, int factor) {
  // a new range is listed anew (StartCells)
  listed_ = false;
  stored_.clear();
  factor_ = factor;
  const long double span = pixelSize_ * CellSize * factor;
  firstColumn_ = FirstIndex((extent.XMin - extent_.XMin) / span);
  endColumn_ = EndIndex((extent.XMax - extent_.XMin) / span);
  firstRow_ = FirstIndex((extent_.YMax - extent.YMax) / span);
  endRow_ = EndIndex((extent_.YMax - extent.YMin) / span);
  // The position starts one column before the first, so the first NextCell lands on the first
  // cell.
  column_ = firstColumn_ - 1;
  row_ = firstRow_;
  eof_ = false;
}

// Advances row by row and loads the cell it lands on. An empty column range ends the walk at once,
// instead of stepping through rows with no cells.
bool TGIS_FilePixelStoreAbstract2::NextCell() {
  if (eof_) return false;
  ++column_;
  if (column_ >= endColumn_) {
    column_ = firstColumn_;
    ++row_;
  }
  if (row_ >= endRow_ || firstColumn_ >= endColumn_) {
    eof_ = true;
    return false;
  }
  LoadCell();
  return true;
}

std::int64_t TGIS_FilePixelStoreAbstract2::CellCount() const {
  if (eof_ || endColumn_ <= firstColumn_ || endRow_ <= firstRow_) return 0;
  // Computed in 64 bits, because clamped indexes can make the product overflow int.
  return (std::int64_t(endColumn_) - firstColumn_) * (std::int64_t(endRow_) - firstRow_);
}

// The ground extent of the current cell at the current factor. For example, with a span of 100,
// XMin 0, YMax 1000 and column 2, row 1, this gives x from 200 to 300 and y from 800 to 900.
TGIS_Extent TGIS_FilePixelStoreAbstract2::CellExtent() const {
  const long double span = pixelSize_ * CellSize * factor_;
  TGIS_Extent e;
  e.XMin = static_cast<double>(extent_.XMin + column_ * span);
  e.XMax = static_cast<double>(extent_.XMin + (column_ + 1) * span);
  e.YMin = static_cast<double>(extent_.YMax - (row_ + 1) * span);
  e.YMax = static_cast<double>(extent_.YMax - row_ * span);
  return e;
}

const std::vector<std::uint8_t>& TGIS_FilePixelStoreAbstract2::CellBytes() const {
  static const std::vector<std::uint8_t> none;
  // A missing cell has no bytes; a shared empty vector stands for them, so callers need no null
  // check.
  return cellBytes_ ? *cellBytes_ : none;
}

// Searches linearly by factor, column and row; a hit moves to the front, so the back holds the
// cell used least recently.
bool TGIS_FilePixelStoreAbstract2::CacheFetch() {
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (it->Factor == factor_ && it->Column == column_ && it->Row == row_) {
      cellState_ = it->State;
      cellBytes_ = it->Bytes;
      cache_.splice(cache_.begin(), cache_, it);
      return true;
    }
  return false;
}

// Updates an entry that is already cached, or adds one at the front, evicting the back entry once
// CacheCapacity is reached.
void TGIS_FilePixelStoreAbstract2::CacheStore() {
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (it->Factor == factor_ && it->Column == column_ && it->Row == row_) {
      it->State = cellState_;
      it->Bytes = cellBytes_;
      cache_.splice(cache_.begin(), cache_, it);
      return;
    }
  if (static_cast<int>(cache_.size()) >= CacheCapacity) cache_.pop_back();
  cache_.push_front({factor_, column_, row_, cellState_, cellBytes_});
}

// Sets cellState_ and cellBytes_ for the current position. A cell inside the listed range but
// absent from stored_ is Missing without any query. Cells found missing by a query are not cached,
// so they are asked again on the next visit.
void TGIS_FilePixelStoreAbstract2::LoadCell() {
  if (CacheFetch()) return;
  if (ListingCovers(factor_, column_, row_) &&
      !std::binary_search(stored_.begin(), stored_.end(), std::make_pair(column_, row_))) {
    cellState_ = TGIS_PixelStoreCellState::Missing; // no row, as the listing found
    cellBytes_.reset();
    return;
  }
  ++cellQueries_;
  QueryOpen(SelectSql(SqlName(name_), CellCondition(factor_, column_, row_)));
  auto close = ScopeExit([this] { QueryClose(); });
  if (QueryEof()) {
    cellState_ = TGIS_PixelStoreCellState::Missing;
    cellBytes_.reset();
    return;
  }
  cellBytes_ = std::make_shared<const std::vector<std::uint8_t>>(QueryBlob(Command(33)));
  // A row with an empty blob is Empty, which CellBitmap paints white; any other row is Data.
  cellState_ = cellBytes_->empty() ? TGIS_PixelStoreCellState::Empty : TGIS_PixelStoreCellState::Data;
  CacheStore();
}

void TGIS_FilePixelStoreAbstract2::WriteBitmapBytes(int x, int y, const std::vector<std::uint8_t>& bytes) {
  WriteCellBytes(PixelCellExtent(x, y), bytes);
}

void TGIS_FilePixelStoreAbstract2::WriteCellBytes(const TGIS_Extent& extent, const std::vector<std::uint8_t>& bytes) {
  if (readOnly_) return;
  // Always the cell of factor 1 (a scale of 1 would pick a pyramid level
  // when the pixel size is below 1 and the store has levels).
  eof_ = true;
  // A zero-size extent, or a store without a pixel size, writes nothing.
  if (extent.XMax - extent.XMin == 0 || extent.YMax - extent.YMin == 0 || pixelSize_ == 0) return;
  SetRange(extent, 1);
  // Only the first cell of the range receives the bytes, so the extent should cover a single cell,
  // as PixelCellExtent gives.
  if (!FirstCell()) return;
  WriteCell(bytes);
}

// Writes bytes into the current position's row, appending the row with its factor, column and row
// values first when none exists. The cache and listing are updated, the blob is posted, and the
// level count is raised when needed.
void TGIS_FilePixelStoreAbstract2::WriteCell(std::vector<std::uint8_t> bytes) {
  if (readOnly_) return;
  TableOpenForWrite(SqlName(name_), CellCondition(factor_, column_, row_));
  // A replacement's cells go in its own transaction.
  const bool ownTransaction = (engineOptions_ & 1) != 0 && !building_;
  if (ownTransaction) DbBeginTrans();
  if (TableEof()) {
    try {
      TableAppend(SqlName(name_));
      TableSetField(Command(29), Variant(factor_));
      TableSetField(Command(31), Variant(column_));
      TableSetField(Command(32), Variant(row_));
    } catch (const Exception&) {
      // The statement's own error: the cell written next would only say
      // that the row has no cell column.
      TableClose();
      if (ownTransaction) {
        try {
          DbRollbackTrans();
        } catch (const Exception&) {
        }
      }
      throw;
    }
  }
  cellState_ = bytes.empty() ? TGIS_PixelStoreCellState::Empty : TGIS_PixelStoreCellState::Data;
  cellBytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  CacheStore();
  // Once the written cell is inserted into the listing, a later LoadCell no longer takes it for
  // missing.
  if (ListingCovers(factor_, column_, row_)) { // the listed range holds it now
    const std::pair<int, int> cell{column_, row_};
    const auto at = std::lower_bound(stored_.begin(), stored_.end(), cell);
    if (at == stored_.end() || *at != cell) stored_.insert(at, cell);
  }
  {
    auto close = ScopeExit([this] { TableClose(); });
    const auto written = cellBytes_;
    // Empty bytes leave the blob column unset; LoadCell later reads that back as an Empty cell.
    if (!written->empty()) TableSetBlob(Command(33), *written);
    TablePost();
    if (ownTransaction) DbCommitTrans();
  }
  UpdateLevels();
}

// The catalogue's level count only grows, to the largest factor written, and slot 8 stores it.
// StartCells starts from this count, so BuildPyramid's levels become reachable only through this
// update.
void TGIS_FilePixelStoreAbstract2::UpdateLevels() {
  if (levels_ >= factor_) return;
  levels_ = factor_;
  DbExecute(Format(Command(8), {levels_, GisSqlEscapeLiteral(name_)}));
}

void TGIS_FilePixelStoreAbstract2::WriteCellBitmap(TBitmap& bitmap, const TGIS_Extent& extent) {
  // Only a bitmap of exactly CellSize × CellSize pixels can be encoded as one cell.
  if (bitmap.Width() != CellSize || bitmap.Height() != CellSize)
    throw EGIS_Exception(GIS_RS_ERR_PIXELSTORE_WRONGSOURCE);
  WriteCellBytes(extent, GisPixelStore2EncodeCell(bitmap, imageType_, compress_));
}

// Missing cells draw black, empty cells draw white, and data cells are decoded with the image
// type's codec.
void TGIS_FilePixelStoreAbstract2::CellBitmap(TBitmap& cell) const {
  switch (cellState_) {
  case TGIS_PixelStoreCellState::Missing:
    GisPixelStoreFillCell(cell, CellSize, CellSize, 0x000000);
    break;
  case TGIS_PixelStoreCellState::Empty:
    GisPixelStoreFillCell(cell, CellSize, CellSize, 0xFFFFFF);
    break;
  case TGIS_PixelStoreCellState::Data:
    GisPixelStoreDecodeCell(CellBytes(), GisPixelStore2Codec(imageType_), cell);
    break;
  }
}

// Counts the cells of every pyramid level above a range, used as the progress total. For example,
// (0, 4, 0, 4) gives 3 × 3 = 9, then (0, 2, 0, 2) gives 2 × 2 = 4, then (0, 1, 0, 1) gives 1, for
// 14 in all.
int TGIS_FilePixelStoreAbstract2::PyramidCellCount(int a, int b, int c, int d) {
  const int n = (b / 2 - a / 2 + 1) * (d / 2 - c / 2 + 1);
  if (n <= 1) return 1;
  return n + PyramidCellCount(a / 2, b / 2, c / 2, d / 2);
}

void TGIS_FilePixelStoreAbstract2::Complete() {
  BuildPyramid();
  // The pyramid is the last of a replacement: the new store is done.
  FinishReplacement();
}

// Builds each level from the one below, one level per pass. A scale of -x with x = 0.5 makes
// StartCells pick factor 2 over the whole extent. For each parent cell, the 2 × 2 children at
// factor lround(1/(2x)) = 1 are drawn into work, shrunk into parent and written, and WriteCell
// raises levels_. The next pass halves x, so factor 4 is built from factor 2, and so on. The loop
// stops when a pass writes at most one cell, or as many as the pass before.
void TGIS_FilePixelStoreAbstract2::BuildPyramid() {
  if (readOnly_ || pixelSize_ == 0) return;
  TBitmap work(2 * CellSize, 2 * CellSize, pf24bit);
  // Every parent is drawn whole over the one before.
  TBitmap parent(CellSize, CellSize, pf24bit);
  bool abort = false;
  SetRange(extent_, 1);
  const int total = PyramidCellCount(firstColumn_, endColumn_, firstRow_, endRow_);
  int done = 0;
  // OnBusy gets the closing call (-1, -1) on every exit, including an abort.
  auto finish = ScopeExit([&] {
    if (OnBusy) {
      bool last = true;
      OnBusy(-1, -1, last);
    }
  });
  if (OnBusy) OnBusy(0, total, abort);
  long double x = 0.5L;
  int count = 0;
  for (;;) {
    const int previous = count;
    count = 0;
    StartCells(extent_, -x);
    FirstCell();
    while (!eof_) {
      // The child walk below uses the shared position fields, so the parent's position and range
      // are saved here and restored afterwards.
      const int pf = factor_, pc = column_, pr = row_;
      const int pfc = firstColumn_, pec = endColumn_, pfr = firstRow_, per = endRow_;
      factor_ = static_cast<int>(std::lround(1 / (2 * x)));
      firstColumn_ = 2 * pc;
      endColumn_ = 2 * pc + 2;
      firstRow_ = 2 * pr;
      endRow_ = 2 * pr + 2;
      column_ = firstColumn_ - 1;
      row_ = firstRow_;
      eof_ = false;
      int i = 0;
      TBitmap child;
      // The child range is always 2 × 2, so at most four children are drawn, into the quadrant
      // given by i; missing children draw black.
      while (NextCell()) {
        SK_ASSERT(i < 4, "Prepare Quads - to many cells in quad", "GisFilePixelStore2", __LINE__);
        if (OnBusy) {
          abort = false;
          OnBusy(std::min(done, total), total, abort);
          // An abort returns at once; the levels already written stay in the store.
          if (abort) return;
        }
        CellBitmap(child);
        BitBlt(work.Canvas()->Handle(), (i % 2) * CellSize, (i / 2) * CellSize, CellSize, CellSize,
               child.Canvas()->Handle(), 0, 0, SRCCOPY);
        ++i;
      }
      factor_ = pf;
      column_ = pc;
      row_ = pr;
      firstColumn_ = pfc;
      endColumn_ = pec;
      firstRow_ = pfr;
      endRow_ = per;
      // The child walk ended with eof_ set, which would otherwise also end the parent walk.
      eof_ = false;
      // HALFTONE makes the 2:1 shrink average the pixels instead of dropping them.
      SetStretchBltMode(parent.Canvas()->Handle(), HALFTONE);
      StretchBlt(parent.Canvas()->Handle(), 0, 0, CellSize, CellSize, work.Canvas()->Handle(), 0, 0,
                 2 * CellSize, 2 * CellSize, SRCCOPY);
      WriteCell(GisPixelStore2EncodeCell(parent, imageType_, compress_));
      ++done;
      ++count;
      // Moves to the next parent cell, which also loads it; the value returned is not needed
      // because eof_ ends the loop.
      NextCell();
    }
    x /= 2;
    // One cell means the top of the pyramid is reached; an unchanged count means halving x chose
    // no coarser factor.
    if (count <= 1 || count == previous) break;
  }
}
