// Which tables the pixel stores' catalogues give: the rows of both pixel
// stores in the table owners (GisTableOwners.h), and the checks a new
// second-version store runs before it replaces a table.
#include "gis/database/GisFilePixelStore2.h"
#include "gis/database/GisPixelStore.h"

#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisSqlTemplates.h"
#include "gis/database/GisTableOwners.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kStore2Storage = "pixel store";
constexpr const char* kStore1Storage = "first-version pixel store";

/// The store's connection read through its query.
class TStoreProbe : public TGIS_DatabaseProbe {
public:
  // The probe keeps a reference to the store, so it must not outlive it, and every query it runs
  // goes through the store's single query.
  TStoreProbe(TGIS_FilePixelStoreAbstract2& store, bool postgres) : TGIS_DatabaseProbe(postgres), store_(store) {}

protected:
  void QueryOpen(const std::string& sql) override { store_.QueryOpen(sql); }
  bool QueryEof() override { return store_.QueryEof(); }
  void QueryNext() override { store_.QueryNext(); }
  std::string QueryText(const std::string& name) override {
    const Variant v = store_.QueryField(name);
    // A null or empty field reads as an empty string, so callers cannot tell a missing value from
    // empty text.
    return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString();
  }
  std::vector<std::string> QueryColumnNames() override { return store_.QueryColumns(); }
  void QueryClose() override { store_.QueryClose(); }

private:
  TGIS_FilePixelStoreAbstract2& store_;
};

} // namespace

void GisRegisterPixelStore2TableOwners() {
  // The catalogue's rows name the stores; each store's cells are a table of
  // its name.
  GisRegisterTableOwners(kStore2Storage, [](TGIS_DatabaseProbe& db, std::vector<TGIS_OwnedTable>& out) {
    // Each expansion pair gives the catalogue's table name in one dialect and the column naming a
    // store. A dialect whose catalogue cannot be read adds nothing.
    for (const auto& n : GisDialectExpansions({"<#vrkGISPixelStore2#>", "<#NAME#>"})) {
      std::vector<std::vector<std::string>> rows;
      if (!db.Rows("SELECT * FROM " + db.Quote(n[0]), {n[1]}, rows)) continue;
      // The catalogue itself is recorded with an empty store name; each non-empty name in its rows
      // is a cell table owned by that store.
      out.push_back({n[0], {kStore2Storage, n[0], ""}});
      for (const auto& r : rows)
        if (!r[0].empty()) out.push_back({r[0], {kStore2Storage, n[0], r[0]}});
    }
  });
}

void GisRegisterPixelStoreTableOwners() {
  // One store per database: its catalogue and its cell table, by the names
  // its reader uses.
  GisRegisterTableOwners(kStore1Storage, [](TGIS_DatabaseProbe& db, std::vector<TGIS_OwnedTable>& out) {
    std::vector<std::string> columns;
    // Both probes fill the same vector, and only whether each succeeded is kept, so the columns
    // themselves go unused here.
    const bool catalogue = db.Columns("vrkGISPixelStore", columns);
    const bool cells = db.Columns("vrkGISPixelStore_CELL", columns);
    if (catalogue) out.push_back({"vrkGISPixelStore", {kStore1Storage, "vrkGISPixelStore", ""}});
    // The cell table is recorded as owned by the one store that the catalogue's name stands for.
    if (cells) out.push_back({"vrkGISPixelStore_CELL", {kStore1Storage, "vrkGISPixelStore", "vrkGISPixelStore"}});
  });
}

void TGIS_FilePixelStoreAbstract2::CheckRenamedCatalogue(const std::string& key) {
  std::vector<std::string> standard;
  // Gathers the catalogue's name in every dialect, so the check can tell a configured catalogue
  // name from a standard one.
  for (const auto& n : GisDialectExpansions({"<#vrkGISPixelStore2#>"})) standard.push_back(n[0]);
  TStoreProbe probe(*this, postgres_);
  GisCheckRenamedCatalogue(probe, Command(20), standard, GisLayerConfigSource(ConfigPath, KeyPrefix), key,
                           "pixel store catalogue");
}

void TGIS_FilePixelStoreAbstract2::CheckCatalogueOwner() {
  TStoreProbe probe(*this, postgres_);
  std::vector<std::string> columns;
  std::vector<std::string> want;
  // Commands 21 to 29 name the columns the catalogue is expected to have.
  for (int n = 21; n <= 29; ++n) want.push_back(Command(n));
  // Nothing is checked when the table at the catalogue's name cannot be read or its columns pass
  // GisTableHasColumns for the expected ones. Only a table that fails that test goes on to the
  // owner check.
  if (!probe.Columns(Command(20), columns) || GisTableHasColumns(columns, want, false)) return;
  GisCheckCatalogueOwner(probe, Command(20), kStore2Storage, GisLayerConfigSource(ConfigPath, KeyPrefix),
                         "vrkGISPixelStore2", "pixel store catalogue");
}

void TGIS_FilePixelStoreAbstract2::CheckStoreTables() {
  TStoreProbe probe(*this, postgres_);
  bool given = false;
  {
    std::vector<std::vector<std::string>> rows;
    // The store counts as named in the catalogue only when the lookup by its escaped name succeeds
    // and returns at least one row.
    given = probe.Rows(Format(Command(9), {GisSqlEscapeLiteral(name_)}), {Command(21)}, rows) && !rows.empty();
  }
  // These are the columns an existing table at the store's name is tested against before it may be
  // taken as this store's cell table.
  const std::vector<std::string> cells = {Command(29), Command(31), Command(32), Command(33)};
  GisCheckNewTables(probe, {kStore2Storage, Command(20), name_},
                    {{name_, given, [cells](const auto& have) { return GisTableHasColumns(have, cells, true); }}},
                    GisLayerConfigSource(ConfigPath, KeyPrefix));
}

std::string TGIS_FilePixelStoreAbstract2::StoreTableOwnerNote() {
  TStoreProbe probe(*this, postgres_);
  // Reports who owns the table at the store's name, read through the store's own connection.
  return GisTableOwnerNote(probe, name_);
}
