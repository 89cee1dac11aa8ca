// Which catalogue of a database gives a table to a layer or a pixel store.
//
// Every storage registers a row (GisRegisterTableOwners) that lists what
// its own catalogue gives: the catalogue and metadata tables themselves and
// the tables of each layer or store it holds. A row reads the catalogue
// under the names the shipped dialects give it (GisDialectExpansions),
// never under the renames of the configuration that asks: a configuration
// cannot hide another layer's tables from the check by renaming keys.
//
// One check serves every storage before it drops, makes or writes the
// tables of a new or replaced layer or store (GisCheckNewTables): a table
// another layer, store or catalogue owns is refused, naming the table and
// its owner; an existing table is taken only when the layer's own
// catalogue gives it to that very layer and it has that storage's shape.
// A configuration that renames a catalogue onto a table any catalogue owns
// is refused whatever the table's columns (GisCheckRenamedCatalogue).
//
// Tables a configuration's renamed catalogue holds are known only to that
// configuration: the rows read the catalogues of the dialects' names.
#pragma once

#include <functional>
#include <string>
#include <vector>

/// Who a catalogue gives a table to.
struct TGIS_TableOwner {
  /// How messages name the storage ("native SQL layer").
  std::string Storage;
  /// The catalogue table that gives the table, as the catalogue's rows are
  /// read (the dialect's name).
  std::string Catalogue;
  /// The layer or store the table is given to; empty for a catalogue or
  /// metadata table of the storage itself.
  std::string Owner;
};

/// A table a catalogue gives, with its owner.
struct TGIS_OwnedTable {
  std::string Table;
  TGIS_TableOwner Owner;
};

/// What the rows and the checks read of a database: the layer's or the
/// store's own connection, before it changes anything.
class TGIS_DatabaseProbe {
public:
  explicit TGIS_DatabaseProbe(bool postgres) : postgres_(postgres) {}
  virtual ~TGIS_DatabaseProbe() = default;
  TGIS_DatabaseProbe(const TGIS_DatabaseProbe&) = delete;
  TGIS_DatabaseProbe& operator=(const TGIS_DatabaseProbe&) = delete;

  /// The columns of table `table` (a name as stored); false when the
  /// database holds no such table. A database out of reach (a lost
  /// connection, another program's lock) raises: it says nothing of the
  /// table.
  bool Columns(const std::string& table, std::vector<std::string>& columns);
  /// The values of `columns` (texts, NULL as empty) of every row of `sql`;
  /// false when the query fails (its table does not exist). A database out
  /// of reach raises.
  bool Rows(const std::string& sql, const std::vector<std::string>& columns,
            std::vector<std::vector<std::string>>& rows);
  /// The column names of the result of `sql` (a query of no rows); false
  /// when the query fails. A database out of reach raises.
  bool ResultColumns(const std::string& sql, std::vector<std::string>& columns);
  /// `name` quoted as a table name of the engine (GisSqlQuoteName).
  std::string Quote(const std::string& name) const;
  /// Whether the engine takes the two names for one table: PostgreSQL
  /// compares the names as they are quoted, SQLite folds ASCII letters.
  bool SameTable(const std::string& a, const std::string& b) const;
  bool Postgres() const { return postgres_; }

protected:
  /// The query cursor of the connection read: a layer's or a store's own.
  virtual void QueryOpen(const std::string& sql) = 0;
  virtual bool QueryEof() = 0;
  virtual void QueryNext() = 0;
  /// The value of column `name` of the current row as text, NULL as empty.
  virtual std::string QueryText(const std::string& name) = 0;
  virtual std::vector<std::string> QueryColumnNames() = 0;
  virtual void QueryClose() = 0;

private:
  /// Opens `sql`, calls `read` and closes the cursor; false when the query
  /// fails, a raise when the database is out of reach.
  bool Run(const std::string& sql, const std::function<void()>& read);

  bool postgres_;
};

/// Lists what one storage's catalogues in the database give.
using TGIS_TableOwnerLister = std::function<void(TGIS_DatabaseProbe& db, std::vector<TGIS_OwnedTable>& tables)>;
/// Registers (or replaces) the row of storage `name`.
void GisRegisterTableOwners(const std::string& name, TGIS_TableOwnerLister lister);
/// What every registered storage's catalogues in the database give.
std::vector<TGIS_OwnedTable> GisTableOwners(TGIS_DatabaseProbe& db);

/// The distinct expansions of `texts` (macro templates, expanded together)
/// under every shipped dialect and under none: the names a catalogue may
/// have in any database the program made.
std::vector<std::vector<std::string>> GisDialectExpansions(const std::vector<std::string>& texts);

/// Whether the columns `have` hold every one of `want` (ASCII letters
/// folded) and, with `exact`, no other.
bool GisTableHasColumns(const std::vector<std::string>& have, const std::vector<std::string>& want, bool exact);

/// ", <owner>" naming what a catalogue of the database gives `table` to, or
/// an empty text when no catalogue gives it (for messages).
std::string GisTableOwnerNote(TGIS_DatabaseProbe& db, const std::string& table);

/// A table a new or replaced layer or store drops, makes or writes.
struct TGIS_NewTable {
  std::string Table;
  /// Whether the layer's own catalogue gives the table to this very layer.
  bool Given = false;
  /// Whether existing columns are the storage's for this table.
  std::function<bool(const std::vector<std::string>& columns)> Shape;
};

/// Refuses, before anything is changed, a new or replaced layer or store
/// (`self`) whose `tables` another layer, store or catalogue owns, or
/// existing ones its own catalogue does not give it or of another shape:
/// EGIS_Exception naming `source`, the key Layer, the table and its owner.
void GisCheckNewTables(TGIS_DatabaseProbe& db, const TGIS_TableOwner& self, const std::vector<TGIS_NewTable>& tables,
                       const std::string& source);

/// Refuses a configuration `key` that renames a catalogue onto `table`
/// when any catalogue of the database gives that table (or it is another
/// storage's catalogue), whatever its columns: `standard` are the names the
/// catalogue has without the rename (GisDialectExpansions), which pass.
void GisCheckRenamedCatalogue(TGIS_DatabaseProbe& db, const std::string& table,
                              const std::vector<std::string>& standard, const std::string& source,
                              const std::string& key, const std::string& what);

/// Refuses a catalogue kept under the name it has without renames (`table`)
/// when the database holds that table as another storage's: a table a
/// catalogue gives to a layer or store, or another storage's catalogue
/// (`storage` is how the rows name this storage's own catalogue). The
/// storage would read and write it as its catalogue. Called for a table
/// whose columns are not the catalogue's: one no storage holds is the
/// user's own, refused too. EGIS_Exception naming `source`, `key`, the
/// table and its owner.
void GisCheckCatalogueOwner(TGIS_DatabaseProbe& db, const std::string& table, const std::string& storage,
                            const std::string& source, const std::string& key, const std::string& what);
