// TGIS_LayerSqlAbstract: the command list, connecting, opening, the read
// cursor and the schema operations.
#include "gis/database/GisLayerSql.h"

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisKeywords.h"
#include "gis/core/GisResource.h"
#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisSqlTemplates.h"
#include "gis/viewer/GisViewer.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

const std::array<const char*, 11> GisSqlFieldCommandTemplates = {
    "ALTER TABLE %s <#DROP COLUMN#> %s",
    "ALTER TABLE %s ADD %s <#VARCHAR#>(%d)",
    "ALTER TABLE %s <#ALTER#> %s <#VARCHAR_LEN#> <#VARCHAR#>(%d)",
    "ALTER TABLE %s ADD %s <#DATE#>",
    "ALTER TABLE %s ADD %s <#LOGICAL#>",
    "ALTER TABLE %s ADD %s <#INTEGER#>",
    "ALTER TABLE %s ADD %s <#BIGINT#>",
    "ALTER TABLE %s ADD %s <#DOUBLE#>",
    "<#POSTRESTRUCTURE#>",
    "%s=%d",
    "(%s>=%d) and (%s<=%d)",
};

namespace {

// The native schema's command templates, by number, without 32-42.
const char* const kNativeCommands[TGIS_LayerSqlAbstract::CommandCount - 11] = {
    /* 0 */ "CREATE TABLE <#vrkGISLayerSQL#> ( <#NAME#> <#VARCHAR#>(64),<#XMIN#> <#DOUBLE#>, "
            "<#XMAX#> <#DOUBLE#>,<#YMIN#> <#DOUBLE#>, <#YMAX#> <#DOUBLE#>,<#SHAPETYPE#> <#SMALLINT#>)",
    /* 1 */ "CREATE TABLE %s (<#UID#> <#INTEGER#> <#NOT NULL PRIMARY KEY#>,<#XMIN#> <#DOUBLE#>, "
            "<#XMAX#> <#DOUBLE#>,<#YMIN#> <#DOUBLE#>, <#YMAX#> <#DOUBLE#>,<#SHAPETYPE#> "
            "<#SMALLINT#>,<#GEOMETRY#> <#BLOB#>)",
    /* 2 */ "CREATE TABLE %s (<#UID#> <#INTEGER#> <#NOT NULL PRIMARY KEY#>)",
    /* 3 */ "DROP TABLE %s",
    /* 4 */ "CREATE UNIQUE INDEX <#vrkGISLayerSQL#><#_IDX_#><#NAME#> ON <#vrkGISLayerSQL#> (<#NAME#>)",
    /* 5 */ "CREATE UNIQUE <#DESC_IB#> INDEX %s<#_IDX_#><#UID#> ON %s (<#UID#> <#DESC#>)",
    /* 6 */ "CREATE INDEX %s<#_IDX_#><#XMIN#> ON %s (<#XMIN#>)",
    /* 7 */ "CREATE INDEX %s<#_IDX_#><#XMAX#> ON %s (<#XMAX#>)",
    /* 8 */ "CREATE INDEX %s<#_IDX_#><#YMIN#> ON %s (<#YMIN#>)",
    /* 9 */ "CREATE INDEX %s<#_IDX_#><#YMAX#> ON %s (<#YMAX#>)",
    /* 10 */ "INSERT INTO <#vrkGISLayerSQL#> VALUES('%s',%s,%s,%s,%s,%d)",
    /* 11 */ "INSERT INTO <#vrkGISLayerSQL#> VALUES('%s',%s,%s,%s,%s,%d,0)",
    /* 12 */ "UPDATE <#vrkGISLayerSQL#> SET <#XMIN#>=%s,<#XMAX#>=%s,<#YMIN#>=%s,      <#YMAX#>=%s,"
             "<#SHAPETYPE#>=%d WHERE <#NAME#>='%s'",
    /* 13 */ "SELECT * FROM <#vrkGISLayerSQL#> WHERE <#NAME#>='%s'",
    /* 14 */ "SELECT * FROM %s",
    /* 15 */ "SELECT * FROM %s WHERE %s",
    /* 16 */ "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE (<#GEO#>.<#UID#>=%d) AND "
             "(<#GEO#>.<#UID#>=<#FEA#>.<#UID#>)",
    /* 17 */ "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE  <#XMAX#>>%s AND <#XMIN#><%s AND  "
             "<#YMAX#>>%s AND <#YMIN#><%s AND (<#GEO#>.<#UID#>=<#FEA#>.<#UID#>) ORDER BY %s",
    /* 18 */ "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE (%s) AND <#XMAX#>>%s AND <#XMIN#><%s AND     "
             "<#YMAX#>>%s AND <#YMIN#><%s AND (<#GEO#>.<#UID#>=<#FEA#>.<#UID#>) ORDER BY %s",
    /* 19 */ "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE   (<#GEO#>.<#UID#>=<#FEA#>.<#UID#>) ORDER BY %s",
    /* 20 */ "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE  (<#GEO#>.<#UID#>=<#FEA#>.<#UID#>) AND (%s) "
             "ORDER BY %s",
    /* 21 */ "SELECT <#MAX#>(<#UID#>) <#OPERATOR#> <#UID#> FROM %s",
    /* 22 */ "DELETE FROM %S WHERE <#UID#>=%d",
    /* 23 */ "DELETE FROM <#vrkGISLayerSQL#> WHERE <#NAME#>='%s'",
    /* 24 */ "<#XMIN#>=:<#XMIN#>,<#XMAX#>=:<#XMAX#>,<#YMIN#>=:<#YMIN#>,<#YMAX#>=:<#YMAX#>,"
             "<#SHAPETYPE#>=:<#SHAPETYPE#>,<#GEOMETRY#>=<#:GEOMETRY#> ",
    /* 25 */ "UPDATE %s SET %s WHERE %s=:%s %s",
    /* 26 */ "<#UID#>",
    /* 27 */ ":<#UID#>",
    /* 28 */ "<#UID#>,<#XMIN#>,<#XMAX#>,<#YMIN#>,<#YMAX#>,<#SHAPETYPE#>,<#GEOMETRY#>",
    /* 29 */ ":<#UID#>,:<#XMIN#>,:<#XMAX#>,:<#YMIN#>,:<#YMAX#>,:<#SHAPETYPE#>,<#:GEOMETRY#>",
    /* 30 */ "INSERT INTO %s ( %s ) VALUES ( %s ) %s",
    /* 31 */ "returning <#GEOMETRY#> into :<#GEOMETRY#>",
    /* 32-42: GisSqlFieldCommandTemplates */
    /* 43 */ "<#NAME#>='%s'",
    /* 44 */ "<#MAX_NAMELENGTH#>",
    /* 45 */ "<#vrkGISLayerSQL#>",
    /* 46 */ "<#NAME#>",
    /* 47 */ "<#XMIN#>",
    /* 48 */ "<#XMAX#>",
    /* 49 */ "<#YMIN#>",
    /* 50 */ "<#YMAX#>",
    /* 51 */ "<#SHAPETYPE#>",
    /* 52 */ "<#UID#>",
    /* 53 */ "<#GEOMETRY#>",
    /* 54 */ "<#GEO#>",
    /* 55 */ "<#FEA#>",
};

} // namespace

TGIS_Extent TGIS_LayerSqlAbstract::SqlWindow(const TGIS_Extent& e) {
  return GisExtentIntersection(e, TGIS_Extent{-1e37, -1e37, 1e37, 1e37});
}

TGIS_LayerSqlAbstract::TGIS_LayerSqlAbstract() = default;

TGIS_LayerSqlAbstract::~TGIS_LayerSqlAbstract() {
  current_ = rowShape_ = nullptr;
}

// ---- commands and names --------------------------------------------------------------------

std::vector<std::string> TGIS_LayerSqlAbstract::CommandTemplates() const {
  constexpr std::size_t kFirstField = 32;
  std::vector<std::string> t(std::begin(kNativeCommands), std::begin(kNativeCommands) + kFirstField);
  t.insert(t.end(), GisSqlFieldCommandTemplates.begin(), GisSqlFieldCommandTemplates.end());
  t.insert(t.end(), std::begin(kNativeCommands) + kFirstField, std::end(kNativeCommands));
  return t;
}

void TGIS_LayerSqlAbstract::FillCommands() {
  if (OnBeforeFillCommands) OnBeforeFillCommands(this);
  const std::vector<std::string> templates = CommandTemplates();
  const int count = static_cast<int>(templates.size());
  commands_.Clear();
  for (int i = 0; i < count; ++i) commands_.Add("");
  // Statements come from the dialect only.
  TStringList lookup;
  for (int i = 0; i < config_.Count(); ++i)
    if (GisSqlMacroKind(config_.Names(i)) != TGIS_SqlMacroKind::Statement) lookup.Add(config_[i]);
  lookup.AddStrings(dialect_);
  lookup_.Assign(lookup);
  for (int i = 0; i < count; ++i) {
    SK_ASSERT(commands_[i].empty(), "command slot filled twice", "GisLayerSql", __LINE__);
    commands_.SetStrings(i, GisExpandTemplate(templates[static_cast<std::size_t>(i)], &lookup));
  }
  if (OnAfterFillCommands) OnAfterFillCommands(this);
}

const TGIS_SqlRoleCommands& TGIS_LayerSqlAbstract::RoleCommands() const {
  // SelectAll, SelectWhere, DropColumn, WidenString, AddString, AddDate, AddBoolean, AddInteger,
  // AddBigInteger, AddDouble, PostRestructure, KeyCondition, UidWindow, MaxNameLength.
  static constexpr TGIS_SqlRoleCommands numbers = {14, 15, 32, 34, 33, 35, 36, 37, 38, 39, 40, 41, 42, 44};
  return numbers;
}

std::string TGIS_LayerSqlAbstract::Command(int n) const {
  SK_ASSERT(n >= 0 && n < commands_.Count(), "no such command", "GisLayerSql", __LINE__);
  return commands_[n];
}

std::string TGIS_LayerSqlAbstract::GeometryTable() const {
  return layerName_ + "_" + Command(54);
}

std::string TGIS_LayerSqlAbstract::FeatureTable() const {
  return layerName_ + "_" + Command(55);
}

std::string TGIS_LayerSqlAbstract::GeometryTableName() const {
  return SqlName(GeometryTable());
}

std::string TGIS_LayerSqlAbstract::FeatureTableName() const {
  return SqlName(FeatureTable());
}

std::string TGIS_LayerSqlAbstract::AttributeTableName() const {
  if (features_.empty()) return FeatureTableName();
  return QuotesNames() ? SqlName(features_) : features_;
}

std::string TGIS_LayerSqlAbstract::SqlName(const std::string& name) const {
  return GisSqlQuoteName(name, postgres_);
}

std::size_t TGIS_LayerSqlAbstract::NameLimit() const {
  return postgres_ ? GIS_SQL_PG_MAX_NAME : GIS_SQL_SQLITE_MAX_NAME;
}

std::string TGIS_LayerSqlAbstract::ExpandMacros(const std::string& text) const {
  return GisExpandTemplate(text, &lookup_);
}

std::string TGIS_LayerSqlAbstract::IndexName(const std::string& table, const std::string& column) const {
  return table + ExpandMacros("<#_IDX_#>" + column);
}

std::string TGIS_LayerSqlAbstract::IndexCommand(int n, const std::string& table, const std::string& column) const {
  // "CREATE INDEX %s<sep><column> ON %s (...)": the index's name is the
  // table's and a suffix, quoted as one name.
  std::string command = Command(n);
  const std::string pattern = "%s" + ExpandMacros("<#_IDX_#>" + column);
  const std::size_t at = command.find(pattern);
  SK_ASSERT(at != std::string::npos, "index command without its name", "GisLayerSql", __LINE__);
  command.replace(at, pattern.size(), "%s");
  return Format(command, {SqlName(IndexName(table, column)), SqlName(table)});
}

std::string TGIS_LayerSqlAbstract::UidColumn(bool qualified) const {
  return qualified ? Command(54) + "." + Command(52) : Command(52);
}

std::string TGIS_LayerSqlAbstract::JoinedUidColumn() const {
  return Command(55) + "." + Command(52);
}

std::string TGIS_LayerSqlAbstract::SelectFrom(const std::string& table,
                                              const std::string& condition) const {
  if (condition.empty()) return Format(Command(RoleCommand(TGIS_SqlRole::SelectAll)), {table});
  return Format(Command(RoleCommand(TGIS_SqlRole::SelectWhere)), {table, condition});
}

std::string TGIS_LayerSqlAbstract::UidEquals(std::int32_t uid) const {
  return Format(Command(RoleCommand(TGIS_SqlRole::KeyCondition)), {UidColumn(false), uid});
}

std::string TGIS_LayerSqlAbstract::ConfigValue(const std::string& key) const {
  return config_.Values(key);
}

int TGIS_LayerSqlAbstract::LongestName() const {
  return GisStrToSize(Trim(Command(RoleCommand(TGIS_SqlRole::MaxNameLength))), 16);
}

std::string TGIS_LayerSqlAbstract::AskMacroValue(const std::string& name) {
  std::string value = GisLayerPasswords().Get(Name(), name);
  if (value.empty() && PasswordEvent) {
    PasswordEvent(this, name, value);
    passwords_.Add(Name(), name, value);
  } else if (value.empty()) {
    value = name;
  }
  GisCheckSecondPassValue(ConfigSource(), name, value);
  return value;
}

TGIS_Shape* TGIS_LayerSqlAbstract::WorkShape(TGIS_ShapeType type) const {
  return work_.Of(type);
}

void TGIS_LayerSqlAbstract::TakeCodePages() {
  // A PostgreSQL connection speaks UTF-8 (its client encoding): texts go
  // and come as UTF-8 whatever the layer's code page says.
  layerCodePage_ = postgres_ ? CP_UTF8 : GetCodePage();
  outputCodePage_ = GetOutCodePage();
}

// ---- connecting and opening ----------------------------------------------------------------

void TGIS_LayerSqlAbstract::Connect() {
  ForgetLargestStoredBox();
  GisCheckConfigFileKeys(path_);
  TStringList lines;
  GisReadLayerConfig(path_, &lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string key = lines.Names(i);
    if (key.empty() || !config_.Values(key).empty()) continue;
    config_.SetValues(key, lines.ValueFromIndex(i));
  }
  for (int i = 0; i < commands_.Count(); ++i)
    commands_.SetStrings(i, GisExpandTemplate(commands_[i], nullptr,
                                              [this](const std::string& n) { return AskMacroValue(n); }));
  LoadDialect(dialect_);
  layerName_ = Trim(ConfigValue("Layer"));
  features_ = Trim(ConfigValue("Features"));
  postgres_ = false;
  for (const data::TConnectionPair& p : data::ParseConnectionString(ConfigValue("ADO")))
    if (SameText(Trim(p.Key), "Provider")) postgres_ = SameText(Trim(p.Value), "PostgreSQL");
  readOnly_ = GisStrToBoolean(Trim(ConfigValue("ReadOnly")), false);
  if (readOnly_) capabilities_ &= static_cast<std::uint8_t>(~GIS_CAPABILITY_OWN_FILE);
  if (commands_.Count() == 0) FillCommands();
  engineOptions_ = GisStrToSize(Trim(ConfigValue("ENGINEOPTIONS")),
                                GisStrToSize(Trim(dialect_.Values("ENGINEOPTIONS")), 0));
  engine_ = UpperCase(Trim(dialect_.Values("ENGINE")));
  oracle_ = engine_ == "ORACLE";
  mySql_ = engine_ == "MYSQL";
  ConfigureConnect();
  CheckConfigNames();
  catalogued_ = true;
  try {
    const std::string file = path_.empty() ? std::string() : GisPathAbsolute("", path_);
    const std::string folder = file.empty() ? std::string() : ExtractFileDir(file);
    if (!folder.empty() && DirectoryExists(folder)) {
      TCurrentDirGuard keep;
      SetCurrentDir(folder);
      DbConnect();
    } else {
      DbConnect();
    }
    GisLayerPasswords().Merge(&passwords_);
  } catch (const Exception& e) {
    throw EGIS_Exception(Format("%s; %s", {path_.empty() ? Name() : path_, e.Message()}));
  }
  CheckCatalogueKeys();
}

std::string TGIS_LayerSqlAbstract::ConfigSource() const {
  return GisLayerConfigSource(path_, Name());
}

void TGIS_LayerSqlAbstract::CheckLayerName(const std::string& source) {
  // Any name the engine can store serves: it stands in SQL text quoted.
  if (layerName_.empty()) GisRaiseConfigError(source, "Layer", "the layer has no name in its database");
  for (const std::string& table : {GeometryTable(), FeatureTable()})
    GisCheckConfigTableName(source, "Layer", layerName_, table, NameLimit());
}

void TGIS_LayerSqlAbstract::CheckNewNames() {
  const std::string source = ConfigSource();
  const std::string geo = GeometryTable(), fea = FeatureTable();
  for (const std::string& index : {IndexName(geo, "<#UID#>"), IndexName(geo, "<#XMIN#>"), IndexName(geo, "<#XMAX#>"),
                                   IndexName(geo, "<#YMIN#>"), IndexName(geo, "<#YMAX#>"), IndexName(fea, "<#UID#>")})
    GisCheckConfigTableName(source, "Layer", layerName_, index, NameLimit());
}

void TGIS_LayerSqlAbstract::CheckCatalogueKeys() {
  // Keys of the configuration only: the shipped dialects' own names stand.
  const std::string key =
      GisFirstConfigKey(config_, {"vrkGISLayerSQL", "NAME", "XMIN", "XMAX", "YMIN", "YMAX", "SHAPETYPE"});
  std::vector<std::string> want;
  for (int n = 46; n <= 51; ++n) want.push_back(Command(n));
  if (key.empty()) {
    // Another storage's table under the catalogue's own name.
    CheckCatalogueOwner(Command(45), "vrkGISLayerSQL", {want}, "layer catalogue");
    return;
  }
  CheckRenamedCatalogue(key, Command(45), "<#vrkGISLayerSQL#>", "layer catalogue");
  CheckCatalogueTable(key, Format(Command(14), {Command(45)}) + " WHERE 1=0", Command(45), want, 1,
                      {Command(52), Command(53)}, "layer catalogue");
}

void TGIS_LayerSqlAbstract::CheckCatalogueTable(const std::string& key, const std::string& probe,
                                                const std::string& table, const std::vector<std::string>& want,
                                                std::size_t older, const std::vector<std::string>& refused,
                                                const std::string& what) {
  std::vector<std::string> have;
  try {
    QueryOpen(probe);
    have = QueryColumnNames();
  } catch (const data::EDataUnavailable&) {
    QueryClose();
    throw;
  } catch (const Exception&) { // no such table: the catalogue is made new
    QueryClose();
    eof_ = true;
    return;
  }
  QueryClose();
  eof_ = true;
  if (GisIsCatalogueTable(have, want, older, refused)) return;
  GisRaiseConfigError(ConfigSource(), key,
                      "the catalogue " + table + " would be a table that is no " + what +
                          " (its columns are not the catalogue's); nothing was changed");
}

std::pair<std::string, std::string> TGIS_LayerSqlAbstract::CatalogueNamesQuery() const {
  return {Format("SELECT %s FROM %s", {Command(46), Command(45)}), Command(46)};
}

void TGIS_LayerSqlAbstract::CheckCatalogueSpelling() {
  const auto [sql, column] = CatalogueNamesQuery();
  if (sql.empty()) return;
  const auto fold = [](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  std::string other;
  try {
    QueryOpen(sql);
    auto close = ScopeExit([this] {
      QueryClose();
      eof_ = true;
    });
    for (; !QueryEof() && other.empty(); QueryNext()) {
      const std::string name = QueryField(column).AsString();
      if (name != layerName_ && fold(name) == fold(layerName_)) other = name;
    }
  } catch (const data::EDataUnavailable&) {
    throw; // a lock given up on ends the action: its next statement would wait again
  } catch (const Exception&) { // no catalogue yet
    return;
  }
  if (other.empty()) return;
  GisRaiseConfigError(ConfigSource(), "Layer",
                      "the layer \"" + layerName_ + "\" would replace the layer \"" + other +
                          "\" (the database does not tell the names apart); replacing it needs the name \"" +
                          other + "\"; nothing was changed");
}

void TGIS_LayerSqlAbstract::CheckConfigNames() {
  const std::string source = ConfigSource();
  GisCheckConfigMacros(source, config_, CommandTemplates());
  // The macros are sound: the tables made from the layer's name are its own.
  CheckLayerName(source);
  if (features_.empty()) return;
  if (QuotesNames())
    GisCheckConfigTableName(source, "Features", features_, features_, NameLimit());
  else
    GisCheckConfigName(source, "Features", features_);
}

void TGIS_LayerSqlAbstract::LoadDialect(TStringList& dialect) {
  dialect.SetText(GisConfigDialect(ConfigSource(), ConfigValue("Dialect")));
}

void TGIS_LayerSqlAbstract::Disconnect() {
  DbDisconnect();
}

void TGIS_LayerSqlAbstract::Open() {
  TGIS_LayerVector::Open();
  capabilities_ |= GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_WRITES_FORMAT;
  Connect();
  storedType_ = gisShapeTypeUnknown;
  uidKind_ = 0;
  SetInfoText(Description);
  QueryOpen(Format(Command(13), {GisSqlEscapeLiteral(layerName_)}));
  if (QueryEof()) {
    // Not in the catalogue: an empty layer, with no tables to read.
    catalogued_ = false;
    QueryClose();
    return;
  }
  try {
    storedType_ = static_cast<TGIS_ShapeType>(QueryField(Command(51)).AsInteger());
  } catch (const Exception&) {
    storedType_ = gisShapeTypeUnknown;
  }
  TGIS_Extent e;
  try {
    e = {QueryField(Command(47)).AsDouble(), QueryField(Command(49)).AsDouble(),
         QueryField(Command(48)).AsDouble(), QueryField(Command(50)).AsDouble()};
  } catch (const Exception&) {
    e = GisEmptyExtent();
  }
  SetExtent(e);
  QueryClose();
  QueryOpen(SelectFrom(AttributeTableName(), Format("%s=0", {UidColumn(false)})));
  QueryReadFields(UidColumn(false));
  QueryClose();
  uidKind_ = 0;
}

void TGIS_LayerSqlAbstract::MakeDormant() {
  TGIS_LayerVector::MakeDormant();
  current_ = rowShape_ = nullptr;
  eof_ = true;
  QueryClose();
  TableClose(0);
  TableClose(1);
}

bool TGIS_LayerSqlAbstract::IsModified() const {
  return TGIS_LayerVector::IsModified() || ShapeCount() > 0;
}

TGIS_ShapeType TGIS_LayerSqlAbstract::GetDefaultShapeType() const {
  return storedType_;
}

// ---- the read cursor --------------------------------------------------------------------------

void TGIS_LayerSqlAbstract::MoveFirst(const TGIS_Extent& extent, const std::string& query,
                                      bool skipDeleted, const std::string& pattern,
                                      TGIS_Shape* shape) {
  current_ = rowShape_ = nullptr;
  eof_ = true;
  uidWindowOpen_ = false;
  TakeCodePages();
  CursorFirst(extent, query, skipDeleted, pattern, shape);
  relation_ = shape != nullptr;
  QueueMemoryShapes();
  if (!catalogued_) {
    // Only the shapes in memory.
    QueryClose();
    eof_ = false;
    firstPending_ = false;
    MoveNext();
    return;
  }
  try {
    const std::string qualified = UidColumn(true);
    std::string condition = GisSqlReplaceIdentifier(CursorQueryText(), "GIS_UID", qualified);
    memoryFilter_ = GisSqlUsesIdentifier(condition, "GIS_UID\nGIS_SELECTED\nGIS_AREA\nGIS_LENGTH");
    if (memoryFilter_) condition.clear();
    std::string order = JoinPrimary();
    if (order.empty() || SameText(order, "GIS_UID") || SameText(order, UidColumn(false)) ||
        SameText(order, qualified))
      order = qualified;
    if (!GisIsWholeWorld(extent)) MeasureLargestOnMap();
    bool filterInMemory = false;
    const std::string sql = CursorSql(extent, condition, order, filterInMemory);
    if (filterInMemory) memoryFilter_ = true;
    // In a viewer the bound columns' window holds more than the search
    // meets (widened by the pen, and where the viewer bends the layer's
    // boxes, by their bends): each row's shape on the map says.
    windowFilter_ = (filterInMemory || Viewer() != nullptr) && !GisIsWholeWorld(extent);
    QueryOpen(sql);
    eof_ = false;
    firstPending_ = true;
  } catch (const Exception&) {
    // A query the database refuses (a malformed filter, a lost connection)
    // is an error, not an empty layer; the next MoveFirst starts afresh.
    AbandonCursor();
    throw;
  }
  MoveNext();
}

std::string TGIS_LayerSqlAbstract::CursorSql(const TGIS_Extent& extent, const std::string& condition,
                                             const std::string& order, bool& filterInMemory) {
  filterInMemory = false;
  if (GisIsWholeWorld(extent)) {
    return condition.empty()
               ? Format(Command(19), {AttributeTableName(), GeometryTableName(), order})
               : Format(Command(20), {AttributeTableName(), GeometryTableName(), condition, order});
  }
  const TGIS_Extent w = CursorWindow();
  const std::string xmin = GisFloatToStr(w.XMin), xmax = GisFloatToStr(w.XMax),
                    ymin = GisFloatToStr(w.YMin), ymax = GisFloatToStr(w.YMax);
  const std::string sized = WithSizeTiers(condition, w);
  return sized.empty()
             ? Format(Command(17), {AttributeTableName(), GeometryTableName(), xmin, xmax, ymin, ymax, order})
             : Format(Command(18), {AttributeTableName(), GeometryTableName(), sized, xmin, xmax,
                                    ymin, ymax, order});
}

TGIS_Extent TGIS_LayerSqlAbstract::CursorWindow() {
  // Every row whose shape the pen draws into the search extent: the
  // extent widened by the style's margins, in the layer's units; and the
  // rows of the places the viewer could not measure.
  measuredWindow_ = SqlWindow(CursorSearchWindow(PaintSearchExtent()));
  return SqlWindow(WithUnmeasuredAreas(measuredWindow_));
}

void TGIS_LayerSqlAbstract::ReadCurrentShape() {
  HourglassShake();
  ++rowsRead_;
  const std::int32_t uid = QueryUid().AsInteger();
  rowUid_ = uid;
  ReadRowGeometry(uid);
  if (rowShape_ != nullptr) current_ = FindEditedShape(rowShape_);
}

void TGIS_LayerSqlAbstract::ReadRowGeometry(std::int32_t uid) {
  const auto type = static_cast<TGIS_ShapeType>(QueryShapeType().AsInteger());
  if (type == gisShapeTypePoint) {
    const double xy[2] = {QueryXMin().AsDouble(), QueryYMin().AsDouble()};
    std::memcpy(pointRaw_.data(), xy, pointRaw_.size());
    TGIS_Shape* point = work_.Of(gisShapeTypePoint);
    point->Recreate(nullptr, std::span<const std::uint8_t>(pointRaw_.data(), pointRaw_.size()),
                    true, uid, this);
    rowShape_ = point;
  } else {
    QueryReadGeometry(uid, type);
  }
}

void TGIS_LayerSqlAbstract::MoveNext() {
  if (eof_) return;
  try {
    for (;;) {
      current_ = rowShape_ = nullptr;
      rowUid_ = -1;
      bool fromDatabase = false;
      if (!QueryEof()) {
        if (!firstPending_) QueryNext();
        firstPending_ = false;
      }
      firstPending_ = false;
      if (!QueryEof()) {
        ReadCurrentShape();
        fromDatabase = true;
        // A row without a usable shape (a reserved UID) is passed over.
        if (current_ == nullptr) continue;
        // A window the query could not apply: the row's shape meets it or
        // the row is passed over. In a viewer, where the filter judges the
        // row below (its place among the rest), once is enough.
        if (windowFilter_ && !(Viewer() != nullptr && current_ == rowShape_ && FilterJudgesRow()) &&
            !MeetsCursorWindow(*rowShape_))
          continue;
      } else {
        current_ = PopQueuedShape();
        if (current_ == nullptr) {
          eof_ = true;
          return;
        }
      }
      UnqueueShape(current_);
      if (CursorSkipDeleted() && current_->IsDeleted()) continue;
      const bool inMemory = current_ != rowShape_;
      if (fromDatabase && !inMemory && !FilterJudgesRow()) return;
      if (MatchesFilter(current_)) return;
    }
  } catch (const Exception&) {
    // Only the end of the rows ends the cursor quietly: a failed read would
    // otherwise pass for the end of the layer.
    AbandonCursor();
    throw;
  }
}

bool TGIS_LayerSqlAbstract::FilterJudgesRow() const {
  if (memoryFilter_ || relation_) return true;
  TGIS_Viewer* v = Viewer();
  return v != nullptr && v->IsPainting() && current_->ShapeType() != gisShapeTypePoint &&
         current_->GetSmartSize() != 0;
}

bool TGIS_LayerSqlAbstract::MeetsCursorWindow(TGIS_Shape& shape) {
  // In a viewer the row is drawn, and found, where the pen reaches: the
  // same test as the shapes of any vector layer, so a row shows exactly
  // where the same shape of a file layer shows. A row without vertices is
  // passed by no search, in a viewer as outside one.
  if (Viewer() != nullptr) return MeetsPaintedSearch(shape) && !shape.IsEmpty();
  if (shape.IsEmpty()) return false;
  const TGIS_Extent e = shape.GetExtent(), w = CursorExtent();
  // The comparisons of the bound columns' query: touching is not meeting.
  return e.XMax > w.XMin && e.XMin < w.XMax && e.YMax > w.YMin && e.YMin < w.YMax;
}

void TGIS_LayerSqlAbstract::AbandonCursor() {
  current_ = rowShape_ = nullptr;
  rowUid_ = -1;
  eof_ = true;
  firstPending_ = false;
  try {
    QueryClose();
  } catch (const Exception&) {
    // The query is gone with its connection; a new one is opened next time.
  }
}

TGIS_Shape* TGIS_LayerSqlAbstract::GetCurrentShape() const {
  return current_ != nullptr ? current_ : TGIS_LayerVector::GetCurrentShape();
}

TGIS_Shape* TGIS_LayerSqlAbstract::GetShape(std::int32_t uid) {
  if (TGIS_Shape* s = TGIS_LayerVector::GetShape(uid)) return s;
  const std::int32_t lastAsked = uidLastAsked_;
  uidLastAsked_ = uid;
  if (!eof_) {
    if (TGIS_Shape* s = AdvanceUidWindow(uid)) return s;
  }
  // The window of uids read from the asked one on: one uid for a read out
  // of sequence; a walk in sequence (a uid a little past the last window's
  // first) or one that skips some (a uid a little past the last one asked:
  // every third uid, a selection in uid order) doubles it from one window
  // to the next, up to kMostUids, while the last window's rows took at most
  // half of kWindowBytes, and halves it when they took more than
  // kWindowBytes.
  constexpr int kMostUids = 4096;
  constexpr std::int64_t kMostSkip = 32;
  constexpr std::size_t kWindowBytes = 1u << 20;
  int span = 1;
  const std::int64_t ahead = std::int64_t(uid) - uidWindowFirst_;
  const std::int64_t skip = std::int64_t(uid) - lastAsked;
  if (uidWindowSpan_ > 0 && ((ahead > 0 && ahead <= 2 * std::int64_t(uidWindowSpan_)) || (skip > 0 && skip <= kMostSkip))) {
    span = uidWindowSpan_;
    if (uidWindowBytes_ <= kWindowBytes / 2)
      span = std::min(2 * span, kMostUids);
    else if (uidWindowBytes_ > kWindowBytes)
      span = std::max(1, span / 2);
  }
  const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(uid) + span - 1, INT32_MAX));
  const std::string q = UidColumn(true);
  std::string window = Format(Command(RoleCommand(TGIS_SqlRole::UidWindow)), {q, uid, q, last});
  // The same uids asked of the joined table: the engines then read only its
  // rows of the window by their keys (SQLite through the table's key, not
  // its second index on the column; PostgreSQL joins the two ranges instead
  // of reading the whole table for each window).
  if (const std::string j = JoinedUidColumn(); !j.empty())
    window += " and " + Format(Command(RoleCommand(TGIS_SqlRole::UidWindow)), {j, uid, j, last});
  // The window's rows are all read at once: where the engine reads them in
  // batches, its first batch holds about kFirstBatchBytes by the last
  // window's bytes a uid (one round trip where its small first batch and
  // the next one sized by it would take two).
  constexpr std::size_t kFirstBatchBytes = 64u << 10;
  int firstBatch = 0;
  if (span > 1 && uidWindowBytes_ > 0) {
    const std::size_t perUid = std::max<std::size_t>(
        1, uidWindowBytes_ / static_cast<std::size_t>(std::int64_t(uidWindowLast_) - uidWindowFirst_ + 1));
    firstBatch = static_cast<int>(std::clamp<std::size_t>(kFirstBatchBytes / perUid, 1, static_cast<std::size_t>(span)));
  }
  uidWindowSpan_ = 0;
  queryFirstBatch_ = firstBatch;
  auto plainBatch = ScopeExit([&] { queryFirstBatch_ = 0; });
  MoveFirst(GisWholeWorldExtent(), window, true);
  plainBatch.Run();
  // The window's rows are kept for the next uids asked, read now while they
  // fit in kWindowBytes (the asked one whatever its size; the rest is left
  // to the next window): an open read would hold its transaction, and the
  // tables' locks, for as long as the program stays idle after this call.
  uidWindowBytes_ = QueryBuffer(kWindowBytes);
  uidWindowFirst_ = uid;
  uidWindowLast_ = last;
  uidWindowSpan_ = span;
  uidWindowOpen_ = true;
  if (current_ != nullptr && current_->Uid() == uid) return current_;
  return nullptr;
}

TGIS_Shape* TGIS_LayerSqlAbstract::AdvanceUidWindow(std::int32_t uid) {
  if (!uidWindowOpen_) {
    // Another cursor: its next shape, if it is the one asked.
    MoveNext();
    return current_ != nullptr && current_->Uid() == uid ? current_ : nullptr;
  }
  // A uid behind the window's cursor or past its last: a window of its own.
  if (uid <= rowUid_ || uid > uidWindowLast_) return nullptr;
  // A uid ahead in the window: the query moves on to its first row, as
  // MoveNext steps, the rows before it passed over without making their
  // shapes (the window's rows are in uid order). A query that another read
  // put in the window's place (a row read by its uid) ends before the uid,
  // and a window of its own is read.
  try {
    if (QueryEof()) return nullptr;
    if (!firstPending_) QueryNext();
    for (; !QueryEof(); QueryNext()) {
      const std::int32_t at = QueryUid().AsInteger();
      if (at < uid) continue;
      if (at > uid) return nullptr;
      // MoveNext reads the row the query is on.
      firstPending_ = true;
      MoveNext();
      return current_ != nullptr && current_->Uid() == uid ? current_ : nullptr;
    }
  } catch (const Exception&) {
    AbandonCursor();
    throw;
  }
  return nullptr;
}

Variant TGIS_LayerSqlAbstract::FetchFieldValue(std::int32_t uid, const std::string& storedName) {
  // Only a row that is not there reads as empty: a read that failed (a lock
  // given up on, a lost connection, the engine's error) raises, as a blank
  // would be shown, and saved, as the value.
  bool onRow = !QueryEof() && QueryUid().AsInteger() == uid;
  if (!onRow) {
    QueryClose();
    QueryOpen(Format(Command(16), {AttributeTableName(), GeometryTableName(), uid}));
    // The row's read ends here (it holds its locks while open).
    QueryBuffer();
  }
  if (QueryEof()) return Variant();
  return QueryField(storedName);
}

// ---- schema operations ----------------------------------------------------------------------

void TGIS_LayerSqlAbstract::CreateCatalogue() {
  if (readOnly_) return;
  DbExecute(Command(0));
  DbExecute(Command(4));
  DbExecute(Command(RoleCommand(TGIS_SqlRole::PostRestructure)));
}

void TGIS_LayerSqlAbstract::UpdateCatalogue(const TGIS_Extent& extent, TGIS_ShapeType shapeType) {
  if (readOnly_) return;
  QueryClose();
  eof_ = true;
  TableClose(0);
  TableClose(1);
  DbExecute(Format(Command(12), {GisFloatToStr(extent.XMin), GisFloatToStr(extent.XMax),
                                 GisFloatToStr(extent.YMin), GisFloatToStr(extent.YMax),
                                 static_cast<int>(shapeType), GisSqlEscapeLiteral(layerName_)}));
}

void TGIS_LayerSqlAbstract::CreateTables(const TGIS_Extent& extent, TGIS_ShapeType shapeType) {
  if (readOnly_) return;
  CheckNewNames();
  const std::string geo = GeometryTable(), fea = FeatureTable();
  DbExecute(Format(Command(1), {SqlName(geo)}));
  try {
    DbExecute(IndexCommand(5, geo, "<#UID#>"));
  } catch (const Exception&) {
  }
  for (const auto& [n, column] : {std::pair<int, const char*>{6, "<#XMIN#>"}, {7, "<#XMAX#>"}, {8, "<#YMIN#>"},
                                  {9, "<#YMAX#>"}})
    DbExecute(IndexCommand(n, geo, column));
  DbExecute(Format(Command(2), {SqlName(fea)}));
  try {
    DbExecute(IndexCommand(5, fea, "<#UID#>"));
  } catch (const Exception&) {
  }
  const std::string xmin = GisFloatToStr(extent.XMin), xmax = GisFloatToStr(extent.XMax),
                    ymin = GisFloatToStr(extent.YMin), ymax = GisFloatToStr(extent.YMax);
  try {
    DbExecute(Format(Command(10), {GisSqlEscapeLiteral(layerName_), xmin, xmax, ymin, ymax, static_cast<int>(shapeType)}));
  } catch (const Exception&) {
    try {
      DbExecute(Format(Command(11), {GisSqlEscapeLiteral(layerName_), xmin, xmax, ymin, ymax, static_cast<int>(shapeType)}));
    } catch (const Exception&) {
      UpdateCatalogue(extent, shapeType);
    }
  }
  DbExecute(Command(RoleCommand(TGIS_SqlRole::PostRestructure)));
}

void TGIS_LayerSqlAbstract::DropTables() {
  if (readOnly_) return;
  for (const std::string& t : {GeometryTableName(), FeatureTableName()}) {
    try {
      DbExecute(Format(Command(3), {t}));
    } catch (const data::EDataUnavailable&) {
      throw;
    } catch (const Exception&) {
    }
  }
  try {
    DbExecute(Format(Command(23), {GisSqlEscapeLiteral(layerName_)}));
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
  }
  DbExecute(Command(RoleCommand(TGIS_SqlRole::PostRestructure)));
}
