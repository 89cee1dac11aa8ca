// Which tables the SQL storages' catalogues give: the native, OpenGIS and
// warehouse rows of the table owners (GisTableOwners.h), and the checks a
// build or an import runs before it replaces a layer's tables.
#include "gis/database/GisLayerSql.h"
#include "gis/database/GisLayerSqlGm.h"
#include "gis/database/GisLayerSqlOgis.h"

#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisSqlTemplates.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// The same storage strings label the catalogue entries the registered owners give and the storages
// and owners the layers report, so both sides name a storage with one string.
constexpr const char* kNativeStorage = "native SQL layer";
constexpr const char* kOgisStorage = "OpenGIS layers";
// The OpenGIS rows are labelled binary or normalized one by one, from their storage type; the
// OpenGIS catalogue tables themselves carry kOgisStorage.
constexpr const char* kOgisBinaryStorage = "OpenGIS binary layer";
constexpr const char* kOgisNormalizedStorage = "OpenGIS normalized layer";
constexpr const char* kGmStorage = "GeoMedia warehouse layer";

/// The SQL layer's connection read through its query cursor.
class TLayerProbe : public TGIS_DatabaseProbe {
public:
  // Every query of the probe runs on the layer's own cursor, so probing moves that cursor and the
  // probe must not outlive the layer.
  explicit TLayerProbe(TGIS_LayerSqlAbstract& layer) : TGIS_DatabaseProbe(layer.OnPostgres()), layer_(layer) {}

protected:
  void QueryOpen(const std::string& sql) override { layer_.QueryOpen(sql); }
  bool QueryEof() override { return layer_.QueryEof(); }
  void QueryNext() override { layer_.QueryNext(); }
  std::string QueryText(const std::string& name) override {
    const Variant v = layer_.QueryField(name);
    // Null and empty fields both read as an empty string, which the row walks below treat as a row
    // without a name and skip.
    return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString();
  }
  std::vector<std::string> QueryColumnNames() override { return layer_.QueryColumnNames(); }
  void QueryClose() override { layer_.QueryClose(); }

private:
  TGIS_LayerSqlAbstract& layer_;
};

/// The catalogue entries of the tables in `names` that exist.
void AddExistingCatalogues(TGIS_DatabaseProbe& db, const std::vector<std::string>& names, const std::string& storage,
                           std::vector<TGIS_OwnedTable>& out) {
  // Only whether Columns succeeds matters: a table counts as existing when its column list can be
  // read, and the list is reused for each name.
  std::vector<std::string> columns;
  // Each existing table is listed as owned by its own catalogue entry with an empty owner, so no
  // layer owns it.
  for (const std::string& n : names)
    if (db.Columns(n, columns)) out.push_back({n, {storage, n, ""}});
}

/// The metadata tables of a warehouse, as its commands make them.
const char* const kGmMetadataTables[] = {
    "GFeatures",     "GeometryProperties", "AttributeProperties", "FieldLookup",     "GCoordSystem",
    "GAliasTable",   "GParameters",        "GFieldMapping",       "ModificationLog", "ModifiedTables",
    "GSQLOperatorTable", "GADOIndexColumns", "GDictionaryProperties"};

} // namespace

// ---- the rows ----------------------------------------------------------------------------------

void GisRegisterLayerSqlTableOwners() {
  // The catalogue's rows name the layers; each has its geometry and its
  // feature table, the name and a suffix.
  GisRegisterTableOwners(kNativeStorage, [](TGIS_DatabaseProbe& db, std::vector<TGIS_OwnedTable>& out) {
    // Each dialect expansion gives the catalogue table, its name column and the two suffixes; a
    // dialect whose catalogue cannot be read is skipped, so the others are still listed.
    for (const auto& n : GisDialectExpansions({"<#vrkGISLayerSQL#>", "<#NAME#>", "<#GEO#>", "<#FEA#>"})) {
      std::vector<std::vector<std::string>> rows;
      if (!db.Rows("SELECT * FROM " + db.Quote(n[0]), {n[1]}, rows)) continue;
      // The catalogue table itself is listed with an empty owner, like the metadata tables below.
      out.push_back({n[0], {kNativeStorage, n[0], ""}});
      for (const auto& r : rows) {
        if (r[0].empty()) continue;
        // For a row naming roads, both roads_ plus the geometry suffix and roads_ plus the feature
        // suffix are listed, both owned by roads under this catalogue.
        out.push_back({r[0] + "_" + n[2], {kNativeStorage, n[0], r[0]}});
        out.push_back({r[0] + "_" + n[3], {kNativeStorage, n[0], r[0]}});
      }
    }
  });
}

// Empty parts are kept only in the middle: ("t","","") gives "t", ("t","s","") gives "t;s",
// ("t","","c") gives "t;;c" and ("t","s","c") gives "t;s;c".
std::string GisOgisOwnerName(const std::string& table, const std::string& schema, const std::string& catalog) {
  if (schema.empty() && catalog.empty()) return table;
  return table + ";" + schema + (catalog.empty() ? "" : ";" + catalog);
}

void GisRegisterLayerSqlOgisTableOwners() {
  // The geometry catalogue's rows give each layer its geometry and feature
  // table; the storage type tells binary from normalized layers.
  GisRegisterTableOwners(kOgisStorage, [](TGIS_DatabaseProbe& db, std::vector<TGIS_OwnedTable>& out) {
    for (const auto& n : GisDialectExpansions({"<#GEOMETRY_COLUMNS#>", "<#F_TABLE_NAME#>", "<#G_TABLE_NAME#>",
                                               "<#G_TABLE_SCHEMA#>", "<#G_TABLE_CATALOG#>", "<#STORAGE_TYPE#>",
                                               "<#SPATIAL_REFERENCE_SYSTEMS#>", "<#SPATIAL_REFERENCE_SYS#>"})) {
      std::vector<std::vector<std::string>> rows;
      // Each row's columns follow the requested list: r[0] and r[1] are the two table names, r[2]
      // the schema, r[3] the catalog and r[4] the storage type.
      if (!db.Rows("SELECT * FROM " + db.Quote(n[0]), {n[1], n[2], n[3], n[4], n[5]}, rows)) continue;
      out.push_back({n[0], {kOgisStorage, n[0], ""}});
      // The spatial reference tables are listed only when they exist.
      AddExistingCatalogues(db, {n[6], n[7]}, kOgisStorage, out);
      for (const auto& r : rows) {
        const std::string owner = GisOgisOwnerName(r[1], r[2], r[3]);
        // Only a trimmed storage type of "1" marks a binary layer; any other value, an empty one
        // included, is taken as normalized.
        const std::string storage = Trim(r[4]) == "1" ? kOgisBinaryStorage : kOgisNormalizedStorage;
        // Both tables of a row get the same owner, built from r[1], r[2] and r[3]; empty table
        // names are skipped.
        for (const std::string& table : {r[1], r[0]})
          if (!table.empty()) out.push_back({table, {storage, n[0], owner}});
      }
    }
  });
}

void GisRegisterLayerSqlGmTableOwners() {
  // A warehouse's feature classes are tables of their names; its metadata
  // tables are its own. The feature name column has the naming of the
  // warehouse's version.
  GisRegisterTableOwners(kGmStorage, [](TGIS_DatabaseProbe& db, std::vector<TGIS_OwnedTable>& out) {
    std::vector<std::string> columns;
    // Without a readable GFeatures table nothing is listed, not even the metadata tables.
    if (!db.Columns("GFeatures", columns)) return;
    std::string column;
    // The first name that matches wins, so FeatureName is preferred when both columns exist.
    for (const char* c : {"FeatureName", "Name"})
      if (column.empty() && GisTableHasColumns(columns, {c}, false)) column = c;
    AddExistingCatalogues(db, std::vector<std::string>(std::begin(kGmMetadataTables), std::end(kGmMetadataTables)),
                          kGmStorage, out);
    // The metadata tables are listed even when no feature name column is found; only the feature
    // classes need the column.
    if (column.empty()) return;
    std::vector<std::vector<std::string>> rows;
    db.Rows("SELECT * FROM " + db.Quote("GFeatures"), {column}, rows);
    for (const auto& r : rows)
      if (!r[0].empty()) out.push_back({r[0], {kGmStorage, "GFeatures", r[0]}});
  });
}

// ---- the checks --------------------------------------------------------------------------------

std::unique_ptr<TGIS_DatabaseProbe> TGIS_LayerSqlAbstract::DatabaseProbe() {
  // The probe shares this layer's cursor, so callers mark the cursor at end once they are done
  // with it.
  return std::make_unique<TLayerProbe>(*this);
}

void TGIS_LayerSqlAbstract::CheckRenamedCatalogue(const std::string& key, const std::string& table,
                                                  const std::string& macro, const std::string& what) {
  std::vector<std::string> standard;
  // Only the first element of each expansion is kept: the catalogue table's name in each dialect.
  for (const auto& n : GisDialectExpansions({macro})) standard.push_back(n[0]);
  auto probe = DatabaseProbe();
  // The guard sets eof_ whether the check returns or throws, so the layer's cursor reads as
  // exhausted after the probe has used it.
  auto done = ScopeExit([this] { eof_ = true; });
  GisCheckRenamedCatalogue(*probe, table, standard, ConfigSource(), key, what);
}

std::string TGIS_LayerSqlAbstract::CatalogueStorage() const {
  return kNativeStorage;
}

std::string TGIS_LayerSqlOgisAdo::CatalogueStorage() const {
  return kOgisStorage;
}

std::string TGIS_LayerSqlGmAbstract::CatalogueStorage() const {
  return kGmStorage;
}

void TGIS_LayerSqlAbstract::CheckCatalogueOwner(const std::string& table, const std::string& key,
                                                const std::vector<std::vector<std::string>>& want,
                                                const std::string& what) {
  auto probe = DatabaseProbe();
  auto done = ScopeExit([this] { eof_ = true; });
  std::vector<std::string> columns;
  if (!probe->Columns(table, columns)) return; // made new
  // A table that has any one of the wanted column sets is taken as this layer's own catalogue, and
  // only otherwise is the owner check run.
  for (const std::vector<std::string>& w : want)
    if (GisTableHasColumns(columns, w, false)) return;
  GisCheckCatalogueOwner(*probe, table, CatalogueStorage(), ConfigSource(), key, what);
}

TGIS_TableOwner TGIS_LayerSqlAbstract::TableOwner() const {
  return {kNativeStorage, Command(45), layerName_};
}

std::vector<TGIS_NewTable> TGIS_LayerSqlAbstract::NewTables() {
  bool given = false;
  {
    std::vector<std::vector<std::string>> rows;
    auto probe = DatabaseProbe();
    // The layer counts as given only when the query succeeds and returns at least one row; a
    // failed query counts as not given.
    given = probe->Rows(Format(Command(13), {GisSqlEscapeLiteral(layerName_)}), {Command(46)}, rows) && !rows.empty();
  }
  // The geometry table must show seven columns, Command(52), Command(53) and Command(47) to
  // Command(51); the feature table needs only the key column.
  std::vector<std::string> geometry = {Command(52), Command(53)};
  for (int n = 47; n <= 51; ++n) geometry.push_back(Command(n));
  const std::string key = Command(52);
  // The lambdas hold copies of the column lists, so they stay usable after NewTables returns.
  return {{GeometryTable(), given, [geometry](const auto& have) { return GisTableHasColumns(have, geometry, true); }},
          {FeatureTable(), given, [key](const auto& have) { return GisTableHasColumns(have, {key}, false); }}};
}

void TGIS_LayerSqlAbstract::CheckNewTables() {
  // Declared before the probe, the guard runs after the probe is destroyed, even when NewTables or
  // the check throws.
  auto done = ScopeExit([this] { eof_ = true; });
  // NewTables makes and releases its own probe, so it is called before this one exists and the two
  // never use the cursor at once.
  const std::vector<TGIS_NewTable> tables = NewTables();
  auto probe = DatabaseProbe();
  GisCheckNewTables(*probe, TableOwner(), tables, ConfigSource());
}

TGIS_TableOwner TGIS_LayerSqlOgisAdo::TableOwner() const {
  return {binary_ ? kOgisBinaryStorage : kOgisNormalizedStorage, Command(51),
          GisOgisOwnerName(table_, schema_, catalog_)};
}

std::vector<TGIS_NewTable> TGIS_LayerSqlOgisAdo::NewTables() {
  // The catalogue row was looked up when connecting.
  const bool given = !geometryTable_.empty();
  const std::string key = Key();
  std::vector<std::string> geometry = {key};
  if (binary_) {
    // A binary geometry table needs the key and five more columns, six in all.
    for (const int n : {54, 55, 56, 57, 65}) geometry.push_back(Command(n));
  } else {
    for (const int n : {76, 77, 78}) geometry.push_back(Command(n));
    // A normalized one needs the key, three commands and X1, Y1 to X16, Y16: 36 columns in all.
    for (int k = 1; k <= 16; ++k) {
      geometry.push_back("X" + IntToStr(k));
      geometry.push_back("Y" + IntToStr(k));
    }
  }
  const auto geometryShape = [geometry](const std::vector<std::string>& have) {
    return GisTableHasColumns(have, geometry, true);
  };
  const auto featureShape = [key](const std::vector<std::string>& have) { return GisTableHasColumns(have, {key}, false); };
  // The layer's table and its suffixed twin are always checked; the catalogued tables are added
  // only when the catalogue row exists, and then as given.
  std::vector<TGIS_NewTable> tables = {{table_, given, geometryShape}, {table_ + Command(67), given, featureShape}};
  if (given) {
    tables.push_back({geometryTable_, true, geometryShape});
    tables.push_back({featureTable_, true, featureShape});
  }
  return tables;
}

TGIS_TableOwner TGIS_LayerSqlGmAbstract::TableOwner() const {
  return {kGmStorage, "GFeatures", LayerName()};
}

std::vector<TGIS_NewTable> TGIS_LayerSqlGmAbstract::NewTables() {
  // The warehouse's naming may differ from the configuration's Version:
  // either name of the feature name column serves, as opening takes both.
  bool given = false;
  {
    auto probe = DatabaseProbe();
    // Once a name finds the layer, the || skips the remaining queries; a failed query just leaves
    // given unchanged.
    for (const std::string& column : {ExpandWithDialect("<#FeatureName#>"), std::string("FeatureName"), std::string("Name")}) {
      std::vector<std::vector<std::string>> rows;
      // The layer name is escaped as a literal, while the column name is placed between the
      // brackets as it is.
      given = given || (probe->Rows("SELECT * FROM [GFeatures] WHERE [" + column + "]='" +
                                        GisSqlEscapeLiteral(LayerName()) + "'",
                                    {column}, rows) &&
                        !rows.empty());
    }
  }
  const std::vector<std::string> columns = {UidColumn(false), GeometryColumn(false)};
  // A warehouse layer checks one table, its own, which must have both the uid and the geometry
  // column.
  return {{LayerName(), given, [columns](const auto& have) { return GisTableHasColumns(have, columns, false); }}};
}
