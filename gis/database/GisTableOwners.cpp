/*
 * Keeps the registry of storage rows and the probe through which those rows and the ownership
 * checks read a database before anything is changed. GisTableOwners registers the storages' rows
 * once, copies the listers under the registry lock and then calls each of them with the probe, so
 * each check sees every owned table. The probe's queries turn a failing query into false but let
 * an out-of-reach database raise. Names are compared with SameTable, so each check follows the
 * engine's own rule for when two names mean one table.
 */
#include "gis/database/GisTableOwners.h"

#include "gis/database/GisDatabaseLayers.h"
#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisSqlTemplates.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Only ASCII a-z are raised; every other byte, including those of multi-byte UTF-8 letters, passes
// unchanged, matching the ASCII-only folding that SameTable gives SQLite.
std::string FoldAsciiLetters(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A storage name appears at most once in Rows, because registering it again replaces its lister in
// place; Lock guards every access to Rows.
struct TOwnerRegistry {
  std::mutex Lock;
  std::vector<std::pair<std::string, TGIS_TableOwnerLister>> Rows;
};

// The function-local static is built on first use, so a registration made while another file's
// statics are initialised still finds it.
TOwnerRegistry& Registry() {
  static TOwnerRegistry registry;
  return registry;
}

/// How a message names an owner.
std::string Described(const TGIS_OwnedTable& t) {
  // An empty Owner marks a catalogue or metadata table; otherwise Storage "native SQL layer",
  // Owner "roads" and Catalogue "GIS" give: a table of the native SQL layer "roads" (catalogue
  // GIS).
  if (t.Owner.Owner.empty()) return "a catalogue table of the " + t.Owner.Storage;
  return "a table of the " + t.Owner.Storage + " \"" + t.Owner.Owner + "\" (catalogue " + t.Owner.Catalogue + ")";
}

} // namespace

bool TGIS_DatabaseProbe::Columns(const std::string& table, std::vector<std::string>& columns) {
  columns.clear();
  // WHERE 1=0 returns no rows but still yields the column names; a query that fails because there
  // is no such table returns false and leaves columns empty.
  return ResultColumns("SELECT * FROM " + Quote(table) + " WHERE 1=0", columns);
}

bool TGIS_DatabaseProbe::Rows(const std::string& sql, const std::vector<std::string>& columns,
                              std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  // Each row's values are read by column name, in the order of `columns`.
  return Run(sql, [&] {
    for (; !QueryEof(); QueryNext()) {
      std::vector<std::string> row;
      for (const std::string& c : columns) row.push_back(QueryText(c));
      rows.push_back(std::move(row));
    }
  });
}

bool TGIS_DatabaseProbe::ResultColumns(const std::string& sql, std::vector<std::string>& columns) {
  return Run(sql, [&] { columns = QueryColumnNames(); });
}

bool TGIS_DatabaseProbe::Run(const std::string& sql, const std::function<void()>& read) {
  // The cursor is closed on every exit, including the rethrow; an error from closing is swallowed
  // so that it cannot replace the result or the exception already in flight.
  auto close = ScopeExit([this] {
    try {
      QueryClose();
    } catch (const Exception&) {
    }
  });
  try {
    QueryOpen(sql);
    read();
    return true;
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
    return false;
  }
}

std::string TGIS_DatabaseProbe::Quote(const std::string& name) const {
  return GisSqlQuoteName(name, postgres_);
}

bool TGIS_DatabaseProbe::SameTable(const std::string& a, const std::string& b) const {
  // Both names pass through the same folding and quoting, so "Roads" and "roads" both become
  // "roads" and compare equal.
  if (postgres_) return Quote(a) == Quote(b);
  return FoldAsciiLetters(a) == FoldAsciiLetters(b);
}

void GisRegisterTableOwners(const std::string& name, TGIS_TableOwnerLister lister) {
  TOwnerRegistry& r = Registry();
  std::lock_guard<std::mutex> hold(r.Lock);
  // The name is matched exactly, including letter case; a replaced row keeps its place.
  for (auto& row : r.Rows)
    if (row.first == name) {
      row.second = std::move(lister);
      return;
    }
  r.Rows.emplace_back(name, std::move(lister));
}

std::vector<TGIS_OwnedTable> GisTableOwners(TGIS_DatabaseProbe& db) {
  // The storages' rows, registered once where the database layers are.
  static std::once_flag registered;
  std::call_once(registered, [] { GisDatabaseRegisterTableOwners(); });
  std::vector<TGIS_TableOwnerLister> listers;
  {
    TOwnerRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.Lock);
    // The listers are copied under the lock and called after it is released, so a lister that
    // queries the database does not hold the registry lock.
    for (const auto& row : r.Rows) listers.push_back(row.second);
  }
  std::vector<TGIS_OwnedTable> tables;
  for (const TGIS_TableOwnerLister& list : listers) list(db, tables);
  return tables;
}

std::vector<std::vector<std::string>> GisDialectExpansions(const std::vector<std::string>& texts) {
  std::vector<std::vector<std::string>> result;
  // All texts are expanded with one dialect's lines together, and the set is kept only if it is
  // new. With the empty list each macro gives its own name, so "<#GIS#>" becomes "GIS".
  const auto add = [&](const TStrings* lines) {
    std::vector<std::string> expanded;
    for (const std::string& t : texts) expanded.push_back(GisExpandTemplate(t, lines));
    if (std::find(result.begin(), result.end(), expanded) == result.end()) result.push_back(std::move(expanded));
  };
  TStringList none;
  add(&none);
  for (const std::string& name : GisSqlShippedDialects()) {
    TStringList lines;
    lines.SetText(GisSqlDialect(name));
    add(&lines);
  }
  return result;
}

// Both sides are folded first. With exact set, the comparison is between sets, so duplicate names
// do not count twice.
bool GisTableHasColumns(const std::vector<std::string>& have, const std::vector<std::string>& want, bool exact) {
  std::vector<std::string> h, w;
  for (const std::string& c : have) h.push_back(FoldAsciiLetters(c));
  for (const std::string& c : want) w.push_back(FoldAsciiLetters(c));
  for (const std::string& c : w)
    if (std::find(h.begin(), h.end(), c) == h.end()) return false;
  if (!exact) return true;
  for (const std::string& c : h)
    if (std::find(w.begin(), w.end(), c) == w.end()) return false;
  return true;
}

std::string GisTableOwnerNote(TGIS_DatabaseProbe& db, const std::string& table) {
  for (const TGIS_OwnedTable& o : GisTableOwners(db))
    if (db.SameTable(o.Table, table)) return ", " + Described(o);
  return "";
}

void GisCheckNewTables(TGIS_DatabaseProbe& db, const TGIS_TableOwner& self, const std::vector<TGIS_NewTable>& tables,
                       const std::string& source) {
  const std::vector<TGIS_OwnedTable> owned = GisTableOwners(db);
  // A catalogue table, which has an empty Owner, is never self, so a layer cannot claim its own
  // storage's catalogue.
  const auto isSelf = [&](const TGIS_TableOwner& o) {
    return o.Storage == self.Storage && !o.Owner.empty() && o.Owner == self.Owner &&
           db.SameTable(o.Catalogue, self.Catalogue);
  };
  for (const TGIS_NewTable& t : tables) {
    if (t.Table.empty()) continue;
    for (const TGIS_OwnedTable& o : owned)
      if (db.SameTable(o.Table, t.Table) && !isSelf(o.Owner))
        GisRaiseConfigError(source, "Layer",
                            "the " + self.Storage + " \"" + self.Owner + "\" would replace the table \"" + t.Table +
                                "\", " + Described(o) + "; nothing was changed");
    std::vector<std::string> columns;
    // When the database is out of reach, the probe raises and that error passes out of this check.
    if (!db.Columns(t.Table, columns)) continue; // made new
    if (!t.Given)
      GisRaiseConfigError(source, "Layer",
                          "the database holds a table \"" + t.Table + "\" that no catalogue gives to the " +
                              self.Storage + " \"" + self.Owner + "\"; it was not replaced and nothing was changed");
    // A table without a Shape test accepts any existing columns.
    if (t.Shape && !t.Shape(columns))
      GisRaiseConfigError(source, "Layer",
                          "the table \"" + t.Table + "\" of the " + self.Storage + " \"" + self.Owner +
                              "\" does not have the columns of its storage; it was not replaced and nothing was "
                              "changed");
  }
}

void GisCheckRenamedCatalogue(TGIS_DatabaseProbe& db, const std::string& table,
                              const std::vector<std::string>& standard, const std::string& source,
                              const std::string& key, const std::string& what) {
  // Names the catalogue has without a rename pass even though a catalogue lists them.
  for (const std::string& s : standard)
    if (db.SameTable(s, table)) return;
  for (const TGIS_OwnedTable& o : GisTableOwners(db))
    if (db.SameTable(o.Table, table))
      GisRaiseConfigError(source, key,
                          "the " + what + " " + table + " would be \"" + o.Table + "\", " + Described(o) +
                              "; nothing was changed");
}

void GisCheckCatalogueOwner(TGIS_DatabaseProbe& db, const std::string& table, const std::string& storage,
                            const std::string& source, const std::string& key, const std::string& what) {
  // Only a row of this storage's own catalogue (an empty Owner and the same storage) is allowed;
  // the first other owner found raises.
  for (const TGIS_OwnedTable& o : GisTableOwners(db))
    if (db.SameTable(o.Table, table) && !(o.Owner.Owner.empty() && o.Owner.Storage == storage))
      GisRaiseConfigError(source, key,
                          "the " + what + " " + table + " is the table \"" + o.Table + "\", " + Described(o) +
                              "; nothing was changed");
  // No storage's: a table of the user's own under the catalogue's name.
  GisRaiseConfigError(source, key,
                      "the " + what + " " + table + " is a table of the database that is not this storage's " +
                          what + " (its columns are not the catalogue's); nothing was changed");
}
