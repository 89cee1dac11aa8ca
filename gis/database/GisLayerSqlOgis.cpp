/*
 * Stores vector shapes in SQL tables described by a geometry_columns catalogue, in one of two
 * storages: binary, where each shape is one row holding its bounding box and a WKB blob, or
 * normalized, where a shape is spread over rows of up to sixteen coordinate pairs keyed by element
 * and sequence number. All SQL text comes from a numbered table of command templates, which the
 * base layer reads back through Command. Open reads the layer's catalogue row to learn the key
 * column and the geometry and feature tables, then computes the extent. The read cursor joins the
 * two tables and rebuilds each row's geometry into a reused work shape. Writing fills the base
 * class's table cursors, and CreateTables, UpdateCatalogue and DropTables keep the catalogue in
 * step with the tables.
 */
#include "gis/database/GisLayerSqlOgis.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisSqlTemplates.h"
#include "gis/vector/GisGeometryBuilder.h"
#include "gis/vector/GisGeometryWkb.h"
#include "gis/vector/GisShapeArc.h"
#include "gis/vector/GisShapePoint.h"
#include "gis/vector/GisShapePolygon.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "gis/core/GisDefsTokenizer.h"

#include <algorithm>
#include <cstring>

namespace {

// The index commands on the bounds of a binary geometry table.
constexpr std::pair<int, const char*> kBoundIndexes[] = {
    {70, "<#XMIN#>"}, {71, "<#XMAX#>"}, {72, "<#YMIN#>"}, {73, "<#YMAX#>"}};

constexpr const char* kOgisModule = "GisLayerSqlOgis";
constexpr int kPairsPerRow = 16;

/// "<first>" then for k = 1 .. 16 the pattern with k in place of "@", joined
/// by `separator`, then "<last>".
std::string OgisPairList(const std::string& first, const std::string& pattern,
                         const std::string& separator, const std::string& last) {
  std::string s = first;
  for (int k = 1; k <= kPairsPerRow; ++k) {
    if (k > 1) s += separator;
    // For pattern "X@,Y@" and k = 3 the piece is "X3,Y3", so command 33 ends in "...,X16,Y16".
    s += StringReplace(pattern, "@", IntToStr(k), true);
  }
  return s + last;
}

// The index of each entry is the number passed to Command, so every entry must keep its position.
// The shared field templates are copied in from slot 38, and the entries set after them start at
// 49.
std::vector<std::string> OgisTemplates() {
  std::vector<std::string> t(TGIS_LayerSqlOgisAdo::OgisCommandCount);
  t[0] = "CREATE TABLE <#GEOMETRY_COLUMNS#>( F_TABLE_CATALOG <#VARCHAR#>(255),F_TABLE_SCHEMA "
         "<#VARCHAR#>(255),F_TABLE_NAME <#VARCHAR#>(255),F_GEOMETRY_COLUMN <#VARCHAR#>(255),"
         "G_TABLE_CATALOG <#VARCHAR#>(255),G_TABLE_SCHEMA <#VARCHAR#>(255),G_TABLE_NAME "
         "<#VARCHAR#>(255),STORAGE_TYPE <#INTEGER#>,GEOMETRY_TYPE <#INTEGER#>,COORD_DIMENSION "
         "<#INTEGER#>,MAX_PPR <#INTEGER#>,SRID <#INTEGER#> )";
  t[1] = "CREATE TABLE %s( SRID <#INTEGER#> NOT NULL,AUTH_NAME <#VARCHAR#>(255),AUTH_SRID "
         "<#INTEGER#>,SRTEXT <#VARCHAR(2048)#>)";
  t[2] = "CREATE TABLE %s ( <#GID#> <#INTEGER#> <#NOT NULL PRIMARY KEY#>,<#XMIN#> <#DOUBLE#>, "
         "<#YMIN#> <#DOUBLE#>,<#XMAX#> <#DOUBLE#>, <#YMAX#> <#DOUBLE#>,<#WKB_GEOMETRY#> <#BLOB#> )";
  // The normalized geometry table holds the key, ESEQ (the element number), ETYPE (the element
  // type), SEQ (the row number within the element) and the pairs. It has no primary key because a
  // shape spans several rows; index 74 makes the key unique per (GID, ESEQ, SEQ) instead.
  t[3] = OgisPairList("CREATE TABLE %s ( <#GID#> <#INTEGER#>, ESEQ <#INTEGER#>,ETYPE <#INTEGER#>,SEQ "
                      "<#INTEGER#>,",
                      "X@ <#DOUBLE#>, Y@ <#DOUBLE#>", ",", " )");
  t[4] = "CREATE TABLE %s ( <#GID#> <#INTEGER#> <#NOT NULL PRIMARY KEY#> )";
  t[5] = "DROP TABLE %s";
  // Joins the catalogue row to the spatial reference table on SRID. A layer whose SRID has no
  // reference row is therefore not found.
  t[6] = "SELECT * FROM <#GEOMETRY_COLUMNS#> <#GC#>, %s <#SRS#> WHERE %s  AND "
         "<#GC#>.<#SRID#>=<#SRS#>.<#SRID#>";
  t[7] = "<#G_TABLE_CATALOG#>";
  t[8] = "<#G_TABLE_SCHEMA#>";
  t[9] = "<#G_TABLE_NAME#>";
  t[10] = "SELECT <#MAX#>(<#GID#>) <#OPERATOR#> <#GID#> FROM %s";
  // The extent leaves out placeholder rows (XMAX < XMIN, the empty extent).
  t[11] = "SELECT <#MIN#>(<#XMIN#>) <#OPERATOR#> <#XMIN#> FROM %s WHERE <#XMAX#>>=<#XMIN#>";
  t[12] = "SELECT <#MIN#>(YMIN) <#OPERATOR#> <#YMIN#> FROM %s WHERE <#XMAX#>>=<#XMIN#>";
  t[13] = "SELECT <#MAX#>(<#XMAX#>) <#OPERATOR#> <#XMAX#> FROM %s WHERE <#XMAX#>>=<#XMIN#>";
  t[14] = "SELECT <#MAX#>(<#YMAX#>) <#OPERATOR#> <#YMAX#> FROM %s WHERE <#XMAX#>>=<#XMIN#>";
  t[15] = "SELECT * FROM %s";
  t[16] = "SELECT * FROM %s WHERE %s";
  // Fetches one shape's attributes and geometry by key, as FetchFieldValue uses it.
  t[17] = "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE (<#GEO#>.%s=%d) AND (<#GEO#>.%s=<#FEA#>.%s)";
  // The window query keeps a row when its box overlaps the window strictly: XMAX greater than the
  // window's left edge, XMIN less than its right edge, and likewise for Y.
  t[18] = "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE  <#XMAX#>>%s AND <#XMIN#><%s AND  <#YMAX#>>%s "
          "AND <#YMIN#><%s AND (<#GEO#>.%s=<#FEA#>.%s) ORDER BY <#GEO#>.%s";
  t[19] = "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE (%s) AND <#XMAX#>>%s AND <#XMIN#><%s AND     "
          "<#YMAX#>>%s AND <#YMIN#><%s AND (<#GEO#>.%s=<#FEA#>.%s) ORDER BY %s";
  t[20] = "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE   (<#GEO#>.%s=<#FEA#>.%s) ORDER BY <#GEO#>.%s";
  t[21] = "SELECT * FROM %s <#FEA#>, %s <#GEO#> WHERE  (<#GEO#>.%s=<#FEA#>.%s) AND (%s) ORDER BY %s";
  // Orders the normalized rows by key, then ESEQ, then SEQ. Each shape's rows therefore arrive
  // together and in point order, which ReadNormalizedShape depends on.
  t[22] = "SELECT * FROM %s <#GEO#>, %s <#FEA#> WHERE   (<#GEO#>.%s=<#FEA#>.%s) ORDER BY <#GEO#>.%s, "
          "<#GEO#>.ESEQ, <#GEO#>.SEQ";
  t[23] = "SELECT * FROM %s <#GEO#>, %s <#FEA#> WHERE  (<#GEO#>.%s=<#FEA#>.%s) AND (%s) ORDER BY "
          "<#GEO#>.%s, <#GEO#>.ESEQ, <#GEO#>.SEQ";
  t[24] = "DELETE FROM %s WHERE %s=%d";
  t[25] = "DELETE FROM <#GEOMETRY_COLUMNS#> WHERE %s";
  t[26] = "UPDATE <#GEOMETRY_COLUMNS#>  SET GEOMETRY_TYPE=%d WHERE %s";
  t[27] = "<#XMIN#>=:<#XMIN#>,<#YMIN#>=:<#YMIN#>,<#XMAX#>=:<#XMAX#>,<#YMAX#>=:<#YMAX#>,"
          "<#WKB_GEOMETRY#>=<#:WKB_GEOMETRY#>";
  t[28] = OgisPairList("ESEQ=:ESEQ,ETYPE=:ETYPE,SEQ=:SEQ,", "X@=:X@,Y@=:Y@", ",", "");
  t[29] = "UPDATE %s SET %s WHERE %s=:%s %s";
  t[30] = "INSERT INTO <#GEOMETRY_COLUMNS#> VALUES('%s','%s','%s','%s','%s','%s','%s',%d,%d,%d,%d,%d)";
  t[31] = "INSERT INTO %s VALUES(%d,'%s',%d,'%s')";
  t[32] = "<#GID#>,<#XMIN#>,YMIN,<#XMAX#>,<#YMAX#>,<#WKB_GEOMETRY#>";
  t[33] = OgisPairList("<#GID#>,ESEQ,ETYPE,SEQ,", "X@,Y@", ",", "");
  t[34] = ":<#GID#>,:<#XMIN#>,:<#YMIN#>,:<#XMAX#>,:<#YMAX#>,<#:WKB_GEOMETRY#>";
  t[35] = OgisPairList(":<#GID#>,:ESEQ,:ETYPE,:SEQ,", ":X@,:Y@", ",", "");
  t[36] = "INSERT INTO %s ( %s ) VALUES ( %s ) %s";
  t[37] = "returning <#WKB_GEOMETRY#> into :<#WKB_GEOMETRY#>";
  // Slots 38 onward come from the templates shared with other SQL layers.
  for (std::size_t k = 0; k < GisSqlFieldCommandTemplates.size(); ++k) t[38 + k] = GisSqlFieldCommandTemplates[k];
  t[49] = "      <#G_TABLE_CATALOG#>='%s'  AND <#G_TABLE_SCHEMA#>='%s'  AND <#G_TABLE_NAME#>='%s'";
  t[50] = "<#MAX_NAMELENGTH#>";
  t[51] = "<#GEOMETRY_COLUMNS#>";
  t[52] = "<#SPATIAL_REFERENCE_SYSTEMS#>";
  t[53] = "<#SPATIAL_REFERENCE_SYS#>";
  t[54] = "<#XMIN#>";
  t[55] = "<#XMAX#>";
  t[56] = "<#YMIN#>";
  t[57] = "<#YMAX#>";
  t[58] = "<#GEOMETRY_TYPE#>";
  t[59] = "<#F_GEOMETRY_COLUMN#>";
  t[60] = "<#G_TABLE_NAME#>";
  t[61] = "<#F_TABLE_NAME#>";
  t[62] = "<#STORAGE_TYPE#>";
  t[63] = "<#MAX_PPR#>";
  t[64] = "<#GID#>";
  t[65] = "<#WKB_GEOMETRY#>";
  t[66] = "<#GEO#>";
  t[67] = "_FEA";
  t[68] = "<#COORD_DIMENSION#>";
  t[69] = "CREATE <#UNIQUE INDEX#> %s<#_IDX_#><#UID#> ON %s (GID)";
  t[70] = "CREATE INDEX %s<#_IDX_#><#XMIN#> ON %s (<#XMIN#>)";
  t[71] = "CREATE <#DESC_IB#> INDEX %s<#_IDX_#><#XMAX#> ON %s (<#XMAX#> <#DESC#>)";
  t[72] = "CREATE INDEX %s<#_IDX_#><#YMIN#> ON %s (<#YMIN#>)";
  t[73] = "CREATE <#DESC_IB#> INDEX %s<#_IDX_#><#YMAX#> ON %s (<#YMAX#> <#DESC#>)";
  // Unique: two clients taking the same UID at once collide on the shape's
  // first row, and the second one takes the next UID.
  t[74] = "CREATE UNIQUE INDEX %s<#_IDX_#><#NRM#> ON %s (<#GID#>, ESEQ, SEQ)";
  // Indexes the catalogue on the three columns that CatalogueCondition matches.
  t[75] = "CREATE <#UNIQUE#> INDEX <#GEOMETRY_COLUMNS#><#_IDX#> ON "
          "<#GEOMETRY_COLUMNS#>(G_TABLE_CATALOG, G_TABLE_SCHEMA, G_TABLE_NAME)";
  t[76] = "ESEQ";
  t[77] = "ETYPE";
  t[78] = "SEQ";
  return t;
}

/// Runs `statement`, ignoring its failure unless the connection was lost
/// (an unconfirmed statement must not pass for done).
template <typename F> void OgisTolerant(F&& statement) {
  try {
    statement();
  } catch (const data::EDataUnavailable&) {
    // Caught before the general handler, so a lost connection is rethrown and not swallowed with
    // the other errors.
    throw;
  } catch (const Exception&) {
  }
}

} // namespace

TGIS_LayerSqlOgisAdo::TGIS_LayerSqlOgisAdo() = default;

TGIS_LayerSqlOgisAdo::~TGIS_LayerSqlOgisAdo() {
  // While the storage's tables are still known.
  ReleaseReservedUids();
}

// Returns a fresh, unopened layer of the same kind; none of this layer's configuration or table
// names are carried over.
std::unique_ptr<TGIS_LayerSqlAbstract> TGIS_LayerSqlOgisAdo::CreateSibling() const {
  return std::make_unique<TGIS_LayerSqlOgisAdo>();
}

std::vector<std::string> TGIS_LayerSqlOgisAdo::CommandTemplates() const {
  // The table is built on the first call and kept in a function-local static; every call returns a
  // copy of it.
  static const std::vector<std::string> templates = OgisTemplates();
  return templates;
}

const TGIS_SqlRoleCommands& TGIS_LayerSqlOgisAdo::RoleCommands() const {
  // The command numbers this storage gives the base class for its roles, in the order of
  // TGIS_SqlRoleCommands's members. 15 and 16 are the plain and filtered SELECT, 38 to 48 come
  // from the shared field templates, and 50 is the name-length macro.
  static constexpr TGIS_SqlRoleCommands numbers = {15, 16, 38, 40, 39, 41, 42, 43, 44, 45, 46, 47, 48, 50};
  return numbers;
}

// ---- names ----------------------------------------------------------------------------------

std::string TGIS_LayerSqlOgisAdo::Key() const {
  // Uses the catalogue's F_GEOMETRY_COLUMN once it has been read. Until then, or when it read as
  // empty, the GID macro of command 64 is used.
  return keyColumn_.empty() ? Command(64) : keyColumn_;
}

std::string TGIS_LayerSqlOgisAdo::UidColumn(bool qualified) const {
  // Prefixes the geometry table's alias (command 66) and a dot, because the join queries name the
  // geometry table by that alias.
  return qualified ? Command(66) + "." + Key() : Key();
}

std::string TGIS_LayerSqlOgisAdo::SelectFrom(const std::string& table,
                                             const std::string& condition) const {
  // An empty condition picks command 15, the bare SELECT *, so no empty WHERE clause is produced.
  if (condition.empty()) return Format(Command(15), {table});
  return Format(Command(16), {table, condition});
}

std::string TGIS_LayerSqlOgisAdo::UidEquals(std::int32_t uid) const {
  return Format(Command(47), {Key(), uid});
}

std::string TGIS_LayerSqlOgisAdo::ReferenceTableName() const {
  // The "...2" storages use the short name for the reference table; ParseStorage sets
  // shortReference_.
  return shortReference_ ? Command(53) : Command(52);
}

// Builds the WHERE text that selects the layer's catalogue row. For catalog "", schema "s" and
// table "roads" it gives "((G_TABLE_CATALOG='') OR (G_TABLE_CATALOG IS NULL))  AND
// (G_TABLE_SCHEMA='s') AND (G_TABLE_NAME='roads')", with the column names taken from commands 7 to
// 9. An empty catalogue or schema matches rows stored with either an empty string or NULL, while
// the table name must always match exactly. The prefixed form is for command 6, which aliases the
// catalogue.
std::string TGIS_LayerSqlOgisAdo::CatalogueCondition(const std::string& catalog,
                                                     const std::string& schema,
                                                     const std::string& table, bool prefixed) const {
  const std::string prefix = prefixed ? "GC." : "";
  auto part = [&](int command, const std::string& value) {
    const std::string column = prefix + Command(command);
    if (!value.empty()) return Format("(%s='%s')", {column, GisSqlEscapeLiteral(value)});
    return Format("((%s='') OR (%s IS NULL)) ", {column, column});
  };
  return Format("%s AND %s AND %s",
                {part(7, catalog), part(8, schema),
                 Format("(%s='%s')", {prefix + Command(9), GisSqlEscapeLiteral(table)})});
}

// Gives the code written to the catalogue's GEOMETRY_TYPE. Any other shape type is written as 0,
// which ShapeTypeOfCode reads back as a point.
int TGIS_LayerSqlOgisAdo::GeometryTypeCode(TGIS_ShapeType type) {
  switch (type) {
  case gisShapeTypePoint:
    return 1;
  case gisShapeTypeMultiPoint:
    return 7;
  case gisShapeTypeArc:
    return 9;
  case gisShapeTypePolygon:
    return 11;
  default:
    return 0;
  }
}

// Two codes are accepted for lines (3 and 9) and two for polygons (5 and 11). Any unlisted code, 0
// included, opens as a point layer.
TGIS_ShapeType TGIS_LayerSqlOgisAdo::ShapeTypeOfCode(int code) {
  switch (code) {
  case 3:
  case 9:
    return gisShapeTypeArc;
  case 5:
  case 11:
    return gisShapeTypePolygon;
  case 7:
    return gisShapeTypeMultiPoint;
  default:
    return gisShapeTypePoint;
  }
}

// ---- connecting and opening ------------------------------------------------------------------

void TGIS_LayerSqlOgisAdo::ParseStorage() {
  // A Storage value takes precedence over the OpenGIS flag. Any Storage text other than the two
  // normalized names means binary: for example "OpenGisBlob2" gives binary storage with the short
  // reference table, and "OpenGisNormalized" gives normalized storage with the long one.
  const std::string storage = Trim(ConfigValue("Storage"));
  if (!storage.empty()) {
    binary_ = !SameText(storage, "OpenGisNormalized") && !SameText(storage, "OpenGisNormalized2");
    shortReference_ = SameText(storage, "OpenGisBlob2") || SameText(storage, "OpenGisNormalized2");
  } else {
    // Without Storage, binary storage is chosen only when OpenGIS is exactly "1" after trimming.
    binary_ = Trim(ConfigValue("OpenGIS")) == "1";
    shortReference_ = false;
  }
  TStringList fields;
  TGIS_Tokenizer tokenizer;
  // Layer is split on ';' into table, schema and catalogue, in that order.
  tokenizer.ExecuteFields(ConfigValue("Layer"), ';', ' ');
  fields.Assign(tokenizer.Result());
  if (fields.Count() == 0 || Trim(fields[0]).empty())
    GisRaiseConfigError(ConfigSource(), "Layer", "the layer has no table name (\"table;schema;catalog\")");
  // With more than three parts nothing is taken here and the names keep their earlier values;
  // CheckLayerName raises for that case.
  if (fields.Count() <= 3) {
    table_ = Trim(fields[0]);
    schema_ = fields.Count() > 1 ? Trim(fields[1]) : std::string();
    catalog_ = fields.Count() > 2 ? Trim(fields[2]) : std::string();
  }
}

void TGIS_LayerSqlOgisAdo::CheckLayerName(const std::string& source) {
  // Any name the engine can store serves: it stands in SQL text quoted, and
  // in the catalogue as a literal.
  TGIS_Tokenizer tokenizer;
  tokenizer.ExecuteFields(ConfigValue("Layer"), ';', ' ');
  if (tokenizer.Result().Count() > 3)
    GisRaiseConfigError(source, "Layer", "\"table;schema;catalog\" has more than three parts");
  // Both the geometry table and the feature table (the table name plus the suffix of command 67)
  // must pass the engine's name checks within NameLimit.
  for (const std::string& table : {table_, table_ + Command(67)})
    GisCheckConfigTableName(source, "Layer", table_, table, NameLimit());
  // Schema and catalogue are kept in columns of 255 characters.
  for (const std::string& part : {schema_, catalog_})
    if (part.size() > 255 || part.find('\0') != std::string::npos)
      GisRaiseConfigError(source, "Layer", "a schema or catalogue name has more than 255 bytes or a NUL");
}

// Checks every index name that CreateTables will create before it runs any statement. These are
// the UID index on both tables, plus either the four bound indexes (binary) or the one
// normalized-key index. A name that is too long therefore fails before any table exists.
void TGIS_LayerSqlOgisAdo::CheckNewNames() {
  const std::string source = ConfigSource();
  const std::string t = table_, f = t + Command(67);
  std::vector<std::string> indexes = {t + ExpandMacros("<#_IDX_#><#UID#>"), f + ExpandMacros("<#_IDX_#><#UID#>")};
  if (binary_)
    for (const auto& [n, column] : kBoundIndexes) indexes.push_back(t + ExpandMacros(std::string("<#_IDX_#>") + column));
  else
    indexes.push_back(t + ExpandMacros("<#_IDX_#><#NRM#>"));
  for (const std::string& index : indexes) GisCheckConfigTableName(source, "Layer", table_, index, NameLimit());
}

std::string TGIS_LayerSqlOgisAdo::GeometryTableName() const {
  // The table names as read from the catalogue, passed through SqlName for use in SQL text.
  return SqlName(geometryTable_);
}

std::string TGIS_LayerSqlOgisAdo::FeatureTableName() const {
  return SqlName(featureTable_);
}

// Fills the key column and the table names from the catalogue row. A missing row or a failing
// query leaves them as they were; only a lost connection propagates.
void TGIS_LayerSqlOgisAdo::LookUpCatalogue() {
  try {
    QueryOpen(Format(Command(6), {ReferenceTableName(), CatalogueCondition(catalog_, schema_, table_, true)}));
    // The scoped close also runs on the early return and when a field read throws.
    auto close = ScopeExit([this] { QueryClose(); });
    if (QueryEof()) return;
    keyColumn_ = QueryField(Command(59)).AsString();
    geometryTable_ = QueryField(Command(60)).AsString();
    featureTable_ = QueryField(Command(61)).AsString();
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
  }
}

// Runs the checks only for catalogue tables that the configuration names. With no
// geometry-catalogue key set, the default catalogue is checked for ownership. With one set, the
// renamed table must hold every wanted column; this is tested by a SELECT with WHERE 1=0, which
// yields the column list without fetching rows.
void TGIS_LayerSqlOgisAdo::CheckCatalogueKeys() {
  // The catalogue's columns as its statements name them; the columns
  // without a macro are fixed.
  const std::string srid = ExpandMacros("<#SRID#>");
  const std::string key = GisFirstConfigKey(
      config_, {"GEOMETRY_COLUMNS", "F_TABLE_NAME", "F_GEOMETRY_COLUMN", "G_TABLE_CATALOG", "G_TABLE_SCHEMA",
                "G_TABLE_NAME", "STORAGE_TYPE", "GEOMETRY_TYPE", "COORD_DIMENSION", "MAX_PPR", "SRID"});
  // Every column the catalogue's statements read and write: another
  // program's geometry_columns has the layer's table and geometry column
  // too, and is no catalogue of this storage's.
  const std::vector<std::string> want = {"F_TABLE_CATALOG", "F_TABLE_SCHEMA", Command(61), Command(59), Command(7),
                                         Command(8),        Command(9),       Command(62), Command(58), Command(68),
                                         Command(63),       srid};
  // Another storage's table under the catalogue's own name.
  if (key.empty())
    CheckCatalogueOwner(Command(51), "GEOMETRY_COLUMNS", {want}, "geometry catalogue");
  if (!key.empty()) {
    CheckRenamedCatalogue(key, Command(51), "<#GEOMETRY_COLUMNS#>", "geometry catalogue");
    CheckCatalogueTable(key, Format(Command(15), {Command(51)}) + " WHERE 1=0", Command(51), want, 0, {},
                        "geometry catalogue");
  }
  // The reference table's configuration name follows the storage: the short name for the "...2"
  // storages.
  const char* const reference = shortReference_ ? "SPATIAL_REFERENCE_SYS" : "SPATIAL_REFERENCE_SYSTEMS";
  if (const std::string key = GisFirstConfigKey(config_, {reference, "SRID"}); !key.empty()) {
    CheckRenamedCatalogue(key, ReferenceTableName(), std::string("<#") + reference + "#>", "spatial reference table");
    CheckCatalogueTable(key, Format(Command(15), {ReferenceTableName()}) + " WHERE 1=0", ReferenceTableName(),
                        {srid, "AUTH_NAME", "AUTH_SRID", "SRTEXT"}, 0, {}, "spatial reference table");
  }
}

void TGIS_LayerSqlOgisAdo::Connect() {
  TGIS_LayerSqlAbstract::Connect();
  // Reads the catalogue right after connecting, so Key and the table names are known before any
  // statement that needs them.
  LookUpCatalogue();
}

void TGIS_LayerSqlOgisAdo::Open() {
  TGIS_LayerVector::Open();
  capabilities_ |= GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_WRITES_FORMAT;
  // Cleared before Connect, so a reopened layer does not keep old names when the catalogue lookup
  // finds nothing.
  keyColumn_.clear();
  geometryTable_.clear();
  featureTable_.clear();
  Connect();
  if (readOnly_) capabilities_ &= static_cast<std::uint8_t>(~GIS_CAPABILITY_OWN_FILE);
  uidKind_ = 0;
  // Runs the same catalogue query again, but this time a row is required: without one the layer
  // does not exist.
  QueryOpen(Format(Command(6), {ReferenceTableName(), CatalogueCondition(catalog_, schema_, table_, true)}));
  if (QueryEof()) {
    QueryClose();
    throw EGIS_Exception(GIS_RS_ERR_LAYERNOEXIST, layerName_, 0);
  }
  int dimension = 0;
  try {
    dimension = QueryField(Command(68)).AsInteger();
  } catch (const Exception&) {
  }
  // A dimension that is missing, unreadable or anything other than 2 is refused.
  if (dimension != 2) {
    QueryClose();
    throw EGIS_Exception("Unsupported number of ordinates");
  }
  try {
    // An unreadable GEOMETRY_TYPE opens the layer as a point layer.
    storedType_ = ShapeTypeOfCode(QueryField(Command(58)).AsInteger());
  } catch (const Exception&) {
    storedType_ = gisShapeTypePoint;
  }
  keyColumn_ = QueryField(Command(59)).AsString();
  geometryTable_ = QueryField(Command(60)).AsString();
  featureTable_ = QueryField(Command(61)).AsString();
  try {
    // MAX_PPR is the number of pairs a normalized row holds. If it is unreadable it becomes 0, and
    // then NormalizedExtent and ReadNormalizedShape read no geometry.
    maxPpr_ = QueryField(Command(63)).AsInteger();
  } catch (const Exception&) {
    maxPpr_ = 0;
  }
  QueryClose();
  // Uses four aggregate queries, one per bound, each skipping placeholder rows. If any of them
  // finds no row or a NULL, as an empty table gives, the whole extent becomes empty rather than
  // partly set.
  if (binary_) {
    TGIS_Extent e = GisEmptyExtent();
    try {
      double v[4];
      // The commands and columns pair up: MIN(XMIN) with 54, MIN(YMIN) with 56, MAX(XMAX) with 55
      // and MAX(YMAX) with 57. So v holds xmin, ymin, xmax, ymax, which is the order the extent
      // takes.
      const int commands[4] = {11, 12, 13, 14}, columns[4] = {54, 56, 55, 57};
      for (int i = 0; i < 4; ++i) {
        QueryOpen(Format(Command(commands[i]), {GeometryTableName()}));
        auto close = ScopeExit([this] { QueryClose(); });
        if (QueryEof()) throw EGIS_Exception("empty");
        const Variant value = QueryField(Command(columns[i]));
        if (value.IsNull() || value.IsEmpty()) throw EGIS_Exception("empty");
        v[i] = value.AsDouble();
      }
      e = {v[0], v[1], v[2], v[3]};
    } catch (const data::EDataUnavailable&) {
      throw;
    } catch (const Exception&) {
      e = GisEmptyExtent();
    }
    SetExtent(e);
  } else {
    SetExtent(NormalizedExtent());
  }
  // Runs a query filtered on key 0 only for its columns, which QueryReadFields takes as the
  // layer's fields.
  QueryOpen(SelectFrom(AttributeTableName(), Format("%s=0", {Key()})));
  QueryReadFields(Key());
  QueryClose();
  uidKind_ = 0;
  SetInfoText(std::string(Description) + "\r\n" +
              (binary_ ? "Binary Geometry" : "Normalized Geometry"));
}

// ---- the read cursor ----------------------------------------------------------------------------

bool TGIS_LayerSqlOgisAdo::BoundColumns(std::string& table, std::array<std::string, 4>& columns) const {
  // Only binary storage has bound columns. When false is returned the out parameters are left
  // untouched; otherwise the columns come in the order XMIN, XMAX, YMIN, YMAX.
  if (!binary_) return false;
  table = GeometryTableName();
  columns = {Command(54), Command(55), Command(56), Command(57)};
  return true;
}

// Chooses among six queries. Normalized storage always reads every shape's rows (22 or 23),
// ignores the order argument, and filters in memory for any window short of the whole world.
// Binary storage uses 20 or 21 for the whole world and 18 or 19 with the window's bounds
// otherwise.
std::string TGIS_LayerSqlOgisAdo::CursorSql(const TGIS_Extent& extent, const std::string& condition,
                                            const std::string& order, bool& filterInMemory) {
  const std::string key = Key(), fea = AttributeTableName(), geo = GeometryTableName();
  filterInMemory = false;
  if (!binary_) {
    // No bound columns: the extent is applied in memory.
    filterInMemory = !GisIsWholeWorld(extent);
    return condition.empty() ? Format(Command(22), {geo, fea, key, key, key})
                             : Format(Command(23), {geo, fea, key, key, condition, key});
  }
  if (GisIsWholeWorld(extent))
    return condition.empty() ? Format(Command(20), {fea, geo, key, key, key})
                             : Format(Command(21), {fea, geo, key, key, condition, order});
  const TGIS_Extent w = CursorWindow();
  const std::string xmin = GisFloatToStr(w.XMin), xmax = GisFloatToStr(w.XMax),
                    ymin = GisFloatToStr(w.YMin), ymax = GisFloatToStr(w.YMax);
  // The tiered condition decides between 18 and 19. Command 19 orders by the caller's order, or by
  // the geometry key when the caller gave no condition.
  const std::string sized = WithSizeTiers(condition, w);
  return sized.empty() ? Format(Command(18), {fea, geo, xmin, xmax, ymin, ymax, key, key, key})
                       : Format(Command(19), {fea, geo, sized, xmin, xmax, ymin, ymax, key, key,
                                                     condition.empty() ? ExpandMacros("<#GEO#>.") + key : order});
}

Variant TGIS_LayerSqlOgisAdo::FetchFieldValue(std::int32_t uid, const std::string& storedName) {
  // Only a row that is not there reads as empty; a failed read raises.
  if (!binary_ && uid == valuesUid_) {
    const int index = FindFieldIndex(storedName);
    if (index >= 0 && static_cast<std::size_t>(index) < values_.size())
      return values_[static_cast<std::size_t>(index)];
  }
  // The open query is used only when it stands on this UID's row and has not read ahead into the
  // next shape. Otherwise command 17 fetches the joined row again.
  const bool onRow = !QueryEof() && QueryUid().AsInteger() == uid && !readAhead_;
  if (!onRow) {
    QueryClose();
    const std::string key = Key();
    QueryOpen(Format(Command(17), {AttributeTableName(), GeometryTableName(), key, uid, key, key}));
    // The row's read ends here (it holds its locks while open).
    QueryBuffer();
  }
  if (QueryEof()) return Variant();
  return QueryField(storedName);
}

// Tries three sources in order: the cached values of the last normalized shape; a fresh fetch by
// key for a stored normalized shape while the cursor is read ahead; and otherwise the base class
// reading the current row.
Variant TGIS_LayerSqlOgisAdo::ReadFieldValue(TGIS_Shape* shape, int index) {
  if (!binary_ && shape != nullptr && shape->Uid() == valuesUid_ && index >= 0 &&
      static_cast<std::size_t>(index) < values_.size())
    return values_[static_cast<std::size_t>(index)];
  if (!binary_ && readAhead_ && shape != nullptr && !shape->IsNewShape()) {
    const TGIS_FieldInfo* info = GetFieldInfo(index);
    // The query stands on another shape's row: ask by key.
    return info == nullptr ? Variant() : FetchFieldValue(shape->Uid(), info->Name);
  }
  return TGIS_LayerSqlAdo::ReadFieldValue(shape, index);
}

void TGIS_LayerSqlOgisAdo::QueryOpen(const std::string& sql) {
  // Opening or closing a query clears readAhead_, since the flag describes only the query that
  // ReadNormalizedShape advanced.
  readAhead_ = false;
  TGIS_LayerSqlAdo::QueryOpen(sql);
}

void TGIS_LayerSqlOgisAdo::QueryClose() {
  readAhead_ = false;
  TGIS_LayerSqlAdo::QueryClose();
}

void TGIS_LayerSqlOgisAdo::QueryNext() {
  // ReadNormalizedShape leaves the query on the next shape's first row, so this step must not move
  // again, or that shape would be skipped.
  if (readAhead_) {
    // The last normalized shape was read up to this row already.
    readAhead_ = false;
    return;
  }
  TGIS_LayerSqlAdo::QueryNext();
}

Variant TGIS_LayerSqlOgisAdo::QueryShapeType() {
  // Not stored: the geometry tells (never the point path of the native rows).
  return Variant(static_cast<int>(gisShapeTypeUnknown));
}

// Loads the bytes that fill leaves in rowGeometry_ into the layer's reused work shape for this
// type and makes it the current row's shape. With no work shape for the type, fill is never
// called.
void TGIS_LayerSqlOgisAdo::TakeRowGeometry(TGIS_ShapeType type, std::int32_t uid,
                                           const std::function<void()>& fill) {
  TGIS_Shape* work = WorkShape(type);
  if (work == nullptr) return;
  // The work shape views the copy until the next row replaces it.
  work->Recreate(nullptr, {}, true, uid, this);
  // Cleared only once the shape no longer views it, because fill may resize or swap the vector.
  rowGeometry_.clear();
  fill();
  work->Recreate(nullptr, std::span<const std::uint8_t>(rowGeometry_.data(), rowGeometry_.size()),
                 true, uid, this);
  SetCurrentRowShape(work);
}

// Copies a built shape's header block and points block end to end into rowGeometry_, the layout
// the work shape views. An empty shape leaves the bytes empty.
void TGIS_LayerSqlOgisAdo::TakeRowShape(std::unique_ptr<TGIS_Shape> shape, std::int32_t uid) {
  if (shape == nullptr) return;
  TakeRowGeometry(shape->ShapeType(), uid, [&] {
    if (shape->IsEmpty()) return;
    const int h = shape->GetHeaderSize(), p = shape->GetPointsSize();
    rowGeometry_.resize(static_cast<std::size_t>(h + p));
    if (h > 0) std::copy_n(shape->HeaderBlock().Data, h, rowGeometry_.begin());
    if (p > 0) std::copy_n(shape->PointsBlock().Data, p, rowGeometry_.begin() + h);
  });
}

void TGIS_LayerSqlOgisAdo::DropColumnCache() {
  TGIS_LayerSqlAdo::DropColumnCache();
  // The cached column pointers belong to the closed query's fields, so they are dropped together
  // with the base cache.
  eseqField_ = etypeField_ = wkbField_ = nullptr;
}

void TGIS_LayerSqlOgisAdo::QueryReadGeometry(std::int32_t uid, TGIS_ShapeType) {
  // A shape already set for this row is kept. The type argument is not used, because the blob or
  // the element type decides the shape type.
  if (CurrentRowShape() != nullptr) return;
  if (!binary_) {
    ReadNormalizedShape(uid);
    return;
  }
  TGIS_ShapeType type = gisShapeTypeUnknown;
  try {
    // Viewed in the engine's row, not copied: nothing runs on the
    // connection before it is read. Read straight into the bytes the work
    // shape views, without a shape made and copied for every row.
    const std::span<const std::uint8_t> bytes = CachedColumn(wkbField_, 65)->ByteView();
    if (bytes.empty()) return;
    type = GisWkbShapeRecord(bytes, wkbRecord_);
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
    // An unreadable blob gives no shape; the cursor reads on.
    return;
  }
  // The swap hands wkbRecord_'s buffer to rowGeometry_ without copying the bytes.
  TakeRowGeometry(type, uid, [&] { std::swap(rowGeometry_, wkbRecord_); });
}

TGIS_Extent TGIS_LayerSqlOgisAdo::NormalizedExtent() {
  // The catalogue keeps no extent for these rows: one aggregate query over
  // every coordinate column (NULL pairs of short rows are left out).
  const int pairs = std::min(maxPpr_, kPairsPerRow);
  if (pairs < 1) return GisEmptyExtent();
  std::string columns;
  for (int k = 1; k <= pairs; ++k) {
    const std::string x = "X" + IntToStr(k), y = "Y" + IntToStr(k);
    columns += std::string(k > 1 ? "," : "") + "MIN(" + x + "),MAX(" + x + "),MIN(" + y + "),MAX(" + y + ")";
  }
  TGIS_Extent e = GisEmptyExtent();
  QueryOpen("SELECT " + columns + " FROM " + GeometryTableName());
  auto close = ScopeExit([this] { QueryClose(); });
  if (QueryEof()) return e;
  bool any = false;
  // The results come four per pair, in the order MIN(X), MAX(X), MIN(Y), MAX(Y). A pair that is
  // NULL on every row gives NULL aggregates and is skipped. For example, with maxPpr_ 2 and only
  // X1/Y1 ever set, the extent is that of pair 1 alone.
  for (int k = 0; k < pairs; ++k) {
    const Variant v[4] = {QueryFieldByIndex(4 * k), QueryFieldByIndex(4 * k + 1), QueryFieldByIndex(4 * k + 2),
                          QueryFieldByIndex(4 * k + 3)};
    if (std::any_of(std::begin(v), std::end(v), [](const Variant& a) { return a.IsNull() || a.IsEmpty(); }))
      continue;
    const TGIS_Extent part{v[0].AsDouble(), v[2].AsDouble(), v[1].AsDouble(), v[3].AsDouble()};
    e = any ? GisExtentUnion(e, part) : part;
    any = true;
  }
  return e;
}

namespace {

/// The integer in a query column; 0 for NULL or a value that is none.
int NormalizedInteger(data::Field* f) {
  try {
    return f == nullptr || f->IsNull() ? 0 : static_cast<int>(f->AsInt64());
  } catch (const Exception&) {
    return 0;
  }
}

/// The number in a query column; false for NULL or a value that is none.
bool NormalizedCoordinate(data::Field& f, double& value) {
  try {
    if (f.IsNull()) return false;
    value = f.AsDouble();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Writes the value's bytes in the machine's own byte order and advances the cursor; the caller
// must size the buffer beforehand.
template <typename T> void PutRaw(std::uint8_t*& out, T value) {
  std::memcpy(out, &value, sizeof value);
  out += sizeof value;
}

} // namespace

// Reads every row of one shape, starting at the current query row, so the query must stand on that
// shape's first row in the order set by command 22 or 23. It stops on the next shape's first row
// and sets readAhead_ to say so.
void TGIS_LayerSqlOgisAdo::ReadNormalizedShape(std::int32_t uid) {
  if (maxPpr_ < 1) return;
  auto column = [this](data::Field*& slot, int command) -> data::Field* {
    try {
      return CachedColumn(slot, command);
    } catch (const Exception&) {
      return nullptr;
    }
  };
  // The element type is read from the first row only, and every element of the shape is treated as
  // that type.
  const int etype = NormalizedInteger(column(etypeField_, 77));
  // The attributes, while the query is on the shape's first row.
  valuesUid_ = -1;
  values_.assign(static_cast<std::size_t>(FieldCount()), Variant());
  for (int i = 0; i < FieldCount(); ++i) {
    const TGIS_FieldInfo* info = GetFieldInfo(i);
    if (info != nullptr && info->Stored && !info->IsUID) values_[static_cast<std::size_t>(i)] = QueryField(info->Name);
  }
  valuesUid_ = uid;
  // The elements' points, row by row, until the key changes: a new element
  // starts a part, unless the part before it is still empty (as a shape's
  // AddPart does).
  const int pairs = std::min(maxPpr_, kPairsPerRow);
  rowPoints_.clear();
  rowParts_.clear();
  int element = 0;
  std::int32_t rowUid = uid;
  data::TFields& fields = QueryRecordset().Fields();
  // Advances with the base class's QueryNext, which bypasses this class's readAhead_ check.
  while (!TGIS_LayerSqlAdo::QueryEof() && rowUid == uid) {
    const int eseq = NormalizedInteger(column(eseqField_, 76));
    // For rows with ESEQ 1, 1, 2, parts start at 0 and at the point count reached after the second
    // row. A new start is added only when the last part already holds points, so no empty part is
    // made.
    if (eseq != element || rowParts_.empty()) {
      if (rowParts_.empty() || rowParts_.back() < static_cast<std::int32_t>(rowPoints_.size()))
        rowParts_.push_back(static_cast<std::int32_t>(rowPoints_.size()));
      element = eseq;
    }
    // Fields 4 + 2k and 5 + 2k are X(k+1) and Y(k+1), after the key, ESEQ, ETYPE and SEQ columns
    // of command 3. The first NULL or unreadable pair ends the row, so points after a gap are not
    // read.
    for (int k = 0; k < pairs; ++k) {
      TGIS_Point pt;
      if (!NormalizedCoordinate(fields[4 + 2 * k], pt.X) ||
          !NormalizedCoordinate(fields[5 + 2 * k], pt.Y))
        break;
      rowPoints_.push_back(pt);
    }
    TGIS_LayerSqlAdo::QueryNext();
    if (!TGIS_LayerSqlAdo::QueryEof()) rowUid = QueryUid().AsInteger();
  }
  readAhead_ = true;
  if (etype == 1) {
    // Point elements make a multipoint in a layer of multipoints, and
    // wherever there are several of them; a multipoint is one part.
    const std::span<const std::uint8_t> none{};
    std::unique_ptr<TGIS_Shape> shape;
    if (storedType_ == gisShapeTypeMultiPoint || rowPoints_.size() > 1)
      shape = std::make_unique<TGIS_ShapeMultiPoint>(nullptr, none, false, uid, this);
    else
      shape = std::make_unique<TGIS_ShapePoint>(nullptr, none, false, uid, this);
    shape->Lock(3);
    shape->AddPart();
    GisAddPoints(*shape, rowPoints_);
    shape->Unlock();
    TakeRowShape(std::move(shape), uid);
    return;
  }
  // Lines and polygons are laid out as the shape keeps them: the box, the
  // part and point counts, the part starts, then the points. Another
  // element type gives an empty polygon.
  const TGIS_ShapeType type = etype == 2 ? gisShapeTypeArc : gisShapeTypePolygon;
  TakeRowGeometry(type, uid, [&] {
    if (etype != 2 && etype != 3) return;
    if (rowPoints_.empty()) return;
    TGIS_Extent box{rowPoints_[0].X, rowPoints_[0].Y, rowPoints_[0].X, rowPoints_[0].Y};
    for (const TGIS_Point& pt : rowPoints_) {
      box.XMin = std::min(box.XMin, pt.X);
      box.YMin = std::min(box.YMin, pt.Y);
      box.XMax = std::max(box.XMax, pt.X);
      box.YMax = std::max(box.YMax, pt.Y);
    }
    // A worked size: 2 parts and 5 points take 40 + 8 + 80 = 128 bytes, made of four doubles of
    // box plus two int32 counts, 4 bytes per part start, and 16 per point.
    rowGeometry_.resize(40 + 4 * rowParts_.size() + 16 * rowPoints_.size());
    std::uint8_t* out = rowGeometry_.data();
    for (const double v : {box.XMin, box.YMin, box.XMax, box.YMax})
      PutRaw(out, v);
    PutRaw(out, static_cast<std::int32_t>(rowParts_.size()));
    PutRaw(out, static_cast<std::int32_t>(rowPoints_.size()));
    for (const std::int32_t start : rowParts_)
      PutRaw(out, start);
    for (const TGIS_Point& pt : rowPoints_) {
      PutRaw(out, pt.X);
      PutRaw(out, pt.Y);
    }
  });
}

// ---- writing ------------------------------------------------------------------------------------

void TGIS_LayerSqlOgisAdo::WriteGeometryValues(TGIS_Shape& shape) {
  // Binary rows get the shape's raw extent in the four bound columns, which the window query and
  // the extent aggregates read, followed by the WKB blob. Normalized rows are written entirely by
  // TableWriteGeometry.
  if (!binary_) {
    TableWriteGeometry(0, "", shape);
    return;
  }
  const TGIS_Extent e = shape.GetExtentRaw();
  TableSetFieldByName(0, Command(54), e.XMin);
  TableSetFieldByName(0, Command(55), e.XMax);
  TableSetFieldByName(0, Command(56), e.YMin);
  TableSetFieldByName(0, Command(57), e.YMax);
  TableWriteGeometry(0, Command(65), shape);
}

void TGIS_LayerSqlOgisAdo::WritePlaceholderValues() {
  if (binary_) {
    // An inverted box (XMAX < XMIN) marks the row as a placeholder, which the extent queries leave
    // out.
    TableSetFieldByName(0, Command(54), 1.0);
    TableSetFieldByName(0, Command(55), -1.0);
    TableSetFieldByName(0, Command(56), 1.0);
    TableSetFieldByName(0, Command(57), -1.0);
  } else {
    // The key of a shape's first row (element 1, row 1) with no element
    // type: a UID is taken while any row holds that key, reserved or saved,
    // so a client that tries it again collides instead of sharing it.
    TableSetFieldByName(0, Command(76), 1);
    TableSetFieldByName(0, Command(77), 0);
    TableSetFieldByName(0, Command(78), 1);
  }
}

void TGIS_LayerSqlOgisAdo::RewriteGeometryRow(TGIS_Shape& shape, std::int32_t uid) {
  if (binary_) {
    TGIS_LayerSqlAbstract::RewriteGeometryRow(shape, uid);
    return;
  }
  // The shape's rows are replaced as a whole: rows and pairs of a longer
  // earlier version must not survive.
  const bool ownTransaction = (EngineOptions() & 1) == 0;
  TableClose(0);
  if (ownTransaction) DbBeginTrans();
  try {
    // Deletes all of the shape's rows and appends one with the key set, which WriteGeometryValues
    // fills and extends.
    DbExecute(Format(Command(24), {GeometryTableName(), Key(), uid}));
    TableAppend(0, GeometryTableName());
    TableSetFieldByName(0, Key(), uid);
    WriteGeometryValues(shape);
    TablePost(0);
    TableClose(0);
  } catch (const Exception&) {
    // Rolls back only a transaction begun here. Errors while closing or rolling back are
    // swallowed, so the exception rethrown is the original one.
    if (ownTransaction) {
      try {
        TableClose(0);
        DbRollbackTrans();
      } catch (const Exception&) {
      }
    }
    throw;
  }
  if (ownTransaction) DbCommitTrans();
}

void TGIS_LayerSqlOgisAdo::TableWriteGeometry(int cursor, const std::string& column, TGIS_Shape& shape) {
  // Binary storage appends the shape's WKB to the named blob column of the cursor's current row.
  // Normalized storage does not use the column name.
  if (binary_) {
    TBytes bytes;
    shape.ExportToWKB(bytes);
    TableRecordset(cursor).Item(column).AppendChunk(bytes);
    return;
  }
  WriteNormalizedRows(cursor, shape);
}

// Fills the cursor's pending row, whose key is already set, and posts full or finished rows before
// appending the next. A row still holding points at the end is left pending for the caller to
// post, as RewriteGeometryRow does.
void TGIS_LayerSqlOgisAdo::WriteNormalizedRows(int cursor, TGIS_Shape& shape) {
  // The key of the open (pending) row; every row of the shape gets it.
  const Variant key = TableRecordset(cursor).Item(Key()).Value();
  // These element-type codes are the ones ReadNormalizedShape reads back: 1 for point, 2 for line,
  // 3 for polygon.
  int code = 0;
  switch (shape.ShapeType()) {
  case gisShapeTypePoint:
  case gisShapeTypeMultiPoint:
    code = 1;
    break;
  case gisShapeTypeArc:
    code = 2;
    break;
  case gisShapeTypePolygon:
    code = 3;
    break;
  default:
    code = 0;
  }
  const std::string geo = GeometryTableName();
  const int total = shape.GetNumPoints();
  int written = 0;
  bool rowHolds = false;
  shape.Lock(3);
  auto unlock = ScopeExit([&] { shape.Unlock(); });
  if (shape.ShapeType() == gisShapeTypeMultiPoint) {
    // A multipoint is a collection of point elements, one row each.
    int element = 0;
    for (int p = 0; p < shape.GetNumParts(); ++p)
      for (int i = 0; i < shape.GetPartSize(p); ++i) {
        if (rowHolds) {
          TablePost(cursor);
          TableAppend(cursor, geo);
        }
        const TGIS_Point pt = shape.GetPoint(p, i);
        TableSetFieldByName(cursor, Key(), key);
        // ESEQ numbers the points across all parts as 1, 2, 3 and so on, one row each. On reading,
        // element type 1 puts them all back into a single part.
        TableSetFieldByName(cursor, "ESEQ", ++element);
        TableSetFieldByName(cursor, "ETYPE", code);
        TableSetFieldByName(cursor, "SEQ", 1);
        TableSetFieldByName(cursor, "X1", pt.X);
        TableSetFieldByName(cursor, "Y1", pt.Y);
        rowHolds = true;
      }
    return;
  }
  for (int p = 0; p < shape.GetNumParts(); ++p) {
    int seq = 1;
    if (rowHolds) {
      // Every element starts on a fresh row.
      TablePost(cursor);
      TableAppend(cursor, geo);
      rowHolds = false;
    }
    const int size = shape.GetPartSize(p);
    for (int i = 1; i <= size; ++i) {
      const TGIS_Point pt = shape.GetPoint(p, i - 1);
      ++written;
      TableSetFieldByName(cursor, Key(), key);
      TableSetFieldByName(cursor, "ESEQ", p + 1);
      TableSetFieldByName(cursor, "ETYPE", code);
      TableSetFieldByName(cursor, "SEQ", seq);
      // Pairs fill X1..X16 and then wrap. For example, a 20-point part writes SEQ 1 with 16 pairs,
      // posts it, then writes SEQ 2 with pairs 1 to 4.
      const int k = ((i - 1) % kPairsPerRow) + 1;
      TableSetFieldByName(cursor, "X" + IntToStr(k), pt.X);
      TableSetFieldByName(cursor, "Y" + IntToStr(k), pt.Y);
      rowHolds = true;
      if (i % kPairsPerRow == 0) {
        TablePost(cursor);
        rowHolds = false;
        if (written < total) TableAppend(cursor, geo);
        ++seq;
      }
    }
  }
}

void TGIS_LayerSqlOgisAdo::DeleteStoredShape(std::int32_t uid) {
  // Deletes the key's rows from the geometry table and the feature table separately, tolerating
  // failure in each, so a shape missing from one table is still removed from the other.
  if (readOnly_) return;
  for (const std::string& t : {GeometryTableName(), FeatureTableName()})
    OgisTolerant([&] { DbExecute(Format(Command(24), {t, Key(), uid})); });
}

// Returns the highest key in the geometry table, or 0 for an empty table or a failed query; a lost
// connection still raises. A normalized shape's several rows share one key, so they count once
// under MAX.
std::int32_t TGIS_LayerSqlOgisAdo::GetStoredLastUid() {
  try {
    QueryOpen(Format(Command(10), {GeometryTableName()}));
    auto close = ScopeExit([this] { QueryClose(); });
    if (QueryEof()) return 0;
    const Variant v = QueryField(Command(64));
    if (v.IsNull() || v.IsEmpty()) return 0;
    return v.AsInteger();
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
    return 0;
  }
}

// ---- schema -------------------------------------------------------------------------------------

void TGIS_LayerSqlOgisAdo::CreateCatalogue() {
  // Creating the catalogue and its index, and creating the reference table with its one row (SRID
  // 1, empty names), each tolerate failure, so existing tables are reused. Command 46 then runs
  // unconditionally.
  if (readOnly_) return;
  OgisTolerant([&] {
    DbExecute(Command(0));
    DbExecute(Command(75));
  });
  OgisTolerant([&] {
    const std::string reference = ReferenceTableName();
    DbExecute(Format(Command(1), {reference}));
    DbExecute(Format(Command(31), {reference, 1, std::string(), 0, std::string()}));
  });
  DbExecute(Command(46));
}

void TGIS_LayerSqlOgisAdo::UpdateCatalogue(const TGIS_Extent&, TGIS_ShapeType shapeType) {
  if (readOnly_) return;
  // Closes the query and both table cursors and marks the cursor as at its end before rewriting
  // GEOMETRY_TYPE in the catalogue row matched without a prefix.
  QueryClose();
  eof_ = true;
  TableClose(0);
  TableClose(1);
  DbExecute(Format(Command(26), {GeometryTypeCode(shapeType), CatalogueCondition(catalog_, schema_, table_, false)}));
}

void TGIS_LayerSqlOgisAdo::CreateTables(const TGIS_Extent& extent, TGIS_ShapeType shapeType) {
  if (readOnly_) return;
  CheckNewNames();
  // The geometry table takes the configured name, and the feature table takes that name plus
  // command 67's suffix.
  const std::string t = table_, f = t + Command(67);
  // These go into the catalogue's STORAGE_TYPE and MAX_PPR: 1 and 0 for binary storage, 0 and 16
  // for normalized storage.
  int storage = 1, ppr = 0;
  if (binary_) {
    DbExecute(Format(Command(2), {SqlName(t)}));
    // Only the UID index may fail here; the bound indexes, and below the normalized key index,
    // must succeed.
    OgisTolerant([&] { DbExecute(IndexCommand(69, t, "<#UID#>")); });
    for (const auto& [n, column] : kBoundIndexes) DbExecute(IndexCommand(n, t, column));
  } else {
    DbExecute(Format(Command(3), {SqlName(t)}));
    DbExecute(IndexCommand(74, t, "<#NRM#>"));
    storage = 0;
    ppr = 16;
  }
  DbExecute(Format(Command(4), {SqlName(f)}));
  OgisTolerant([&] { DbExecute(IndexCommand(69, f, "<#UID#>")); });
  try {
    DbExecute(Format(Command(30), {GisSqlEscapeLiteral(catalog_), GisSqlEscapeLiteral(schema_), GisSqlEscapeLiteral(f),
                                   Command(64), GisSqlEscapeLiteral(catalog_), GisSqlEscapeLiteral(schema_),
                                   GisSqlEscapeLiteral(t), storage, GeometryTypeCode(shapeType), 2, ppr, 1}));
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
    // A failed insert falls back to updating the geometry type of the existing catalogue row.
    UpdateCatalogue(extent, shapeType);
  }
  DbExecute(Command(46));
  // The layer writes into the tables it has just made.
  keyColumn_ = Command(64);
  geometryTable_ = t;
  featureTable_ = f;
  maxPpr_ = ppr;
}

// Takes the table names from the catalogue row rather than from the configuration. Each drop and
// the catalogue delete tolerate failure; command 46 runs at the end.
void TGIS_LayerSqlOgisAdo::DropTables() {
  if (readOnly_) return;
  std::string geo, fea;
  try {
    QueryOpen(Format(Command(6), {ReferenceTableName(), CatalogueCondition(catalog_, schema_, table_, true)}));
    auto close = ScopeExit([this] { QueryClose(); });
    if (!QueryEof()) {
      geo = QueryField(Command(60)).AsString();
      fea = QueryField(Command(61)).AsString();
    }
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
    // After a failed lookup, no table is dropped through geo.
    geo.clear();
  }
  if (!geo.empty()) OgisTolerant([&] { DbExecute(Format(Command(5), {SqlName(geo)})); });
  if (!fea.empty()) OgisTolerant([&] { DbExecute(Format(Command(5), {SqlName(fea)})); });
  OgisTolerant([&] { DbExecute(Format(Command(25), {CatalogueCondition(catalog_, schema_, table_, false)})); });
  DbExecute(Command(46));
}

void GisRegisterLayerSqlOgisAdo() {
  // Registers the layer under its class name and Description, with a factory that ignores its
  // arguments.
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerSqlOgisAdo", TGIS_LayerSqlOgisAdo::Description,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerSqlOgisAdo>();
      });
}
