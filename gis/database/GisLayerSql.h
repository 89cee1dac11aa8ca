// The native SQL vector layer: shapes and attributes kept in three tables of
// a relational database (a catalogue row per layer, a geometry table and a
// feature table), reached through 56 SQL commands expanded from templates
// with the layer's configuration and its dialect (GisSqlTemplates.h).
//
// TGIS_LayerSqlAbstract owns the SQL and the shape logic; the database work
// goes through the abstract primitives DbConnect ... TableEof, which
// TGIS_LayerSqlAdo (GisLayerSqlAdo.h) supplies over platform/data.
//
// Files: GisLayerSql.cpp (commands, connecting, opening, the read cursor,
// the schema operations), GisLayerSqlSave.cpp (UIDs, writing shapes, field
// synchronisation, saving, building, importing), GisLayerSqlTables.cpp
// (which tables the catalogues give: the SQL storages' rows of
// GisTableOwners.h and the checks before a layer's tables are replaced).
//
// Geometry column: the shape's blocks as the kernel keeps them (header block
// then point block, little-endian); point shapes are read from XMIN/YMIN.
//
// Saving keeps what a failed or aborted save did not write: the in-memory
// list stays and the layer stays modified, and a second save writes each
// shape's rows again by key (feature rows are updated when they exist, and
// appended otherwise), so nothing is stored twice.
#pragma once

#include "gis/core/GisDefsPasswords.h"
#include "gis/database/GisTableOwners.h"
#include "gis/vector/GisLayerVector.h"
#include "gis/vector/GisWorkShapes.h"
#include "platform/rtl/StringList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

/// The commands the shared cursor, schema and save code asks for by role;
/// each SQL layer class maps them onto its own numbered command list.
enum class TGIS_SqlRole {
  SelectAll,       ///< "SELECT * FROM %s"
  SelectWhere,     ///< "SELECT * FROM %s WHERE %s"
  DropColumn,      ///< table, column
  WidenString,     ///< table, column, width
  AddString,       ///< table, column, width
  AddDate,         ///< table, column
  AddBoolean,      ///< table, column
  AddInteger,      ///< table, column
  AddBigInteger,   ///< table, column
  AddDouble,       ///< table, column
  PostRestructure, ///< after every change of structure
  KeyCondition,    ///< "%s=%d"
  UidWindow,       ///< "(%s>=%d) and (%s<=%d)"
  MaxNameLength,   ///< the longest column name
};
/// The column-change and UID-condition command templates the native and
/// OpenGIS schemas share, in their order (native 32-42, OpenGIS 38-48): drop
/// a column; add a text column; widen it; add a date, logical, integer, big
/// integer and double column; the statement after a change of structure; the
/// UID condition; the UID window.
extern const std::array<const char*, 11> GisSqlFieldCommandTemplates;
/// A schema's command number of each role, in the order of TGIS_SqlRole.
using TGIS_SqlRoleCommands = std::array<int, static_cast<std::size_t>(TGIS_SqlRole::MaxNameLength) + 1>;

/// Registers the native storage's row of the table owners (GisTableOwners.h).
void GisRegisterLayerSqlTableOwners();

class TGIS_LayerSqlAbstract : public TGIS_LayerVector {
public:
  static constexpr int CommandCount = 56;
  /// The description text of an opened layer.
  static constexpr const char* Description = "Vornakel SQL Vector Coverage (VRKLS)";

  TGIS_LayerSqlAbstract();
  ~TGIS_LayerSqlAbstract() override;

  // ---- the vector layer's operations ---------------------------------------------------
  void Open() override;
  void SaveData() override;
  /// Also deletes the rows reserving UIDs for the new shapes it drops.
  void DiscardChanges() override;
  bool IsModified() const override;
  void MakeDormant() override;
  TGIS_ShapeType GetDefaultShapeType() const override;
  /// No index file: nothing to switch.
  void SetIndexed(bool) override {}
  Variant FetchFieldValue(std::int32_t uid, const std::string& storedName) override;
  void Build(const std::string& path, const TGIS_Extent& extent,
             TGIS_ShapeType shapeType = gisShapeTypeUnknown) override;
  void ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, TGIS_ShapeType shapeType,
                   const std::string& query, bool clip) override;
  void MoveFirst(const TGIS_Extent& extent, const std::string& query = "", bool skipDeleted = true,
                 const std::string& pattern = "", TGIS_Shape* shape = nullptr) override;
  void MoveNext() override;
  bool Eof() const override { return eof_; }
  TGIS_Shape* GetCurrentShape() const override;
  TGIS_Shape* GetShape(std::int32_t uid) override;
  std::int32_t GetLastUid() const override;
  std::int32_t GetNewUid() const override;
  /// The largest box on the map of the layer's shapes that may meet the
  /// cursor's search (CursorExtent), from the largest box its bound
  /// columns hold (one aggregate query, kept until the next save, import,
  /// build or connection, or until the database changed: DbChangeStamp)
  /// and the shapes held in memory, as the viewer
  /// converts boxes of that size where they may lie (the places the viewer
  /// cannot measure left out: the cursor reads their rows beside its
  /// window); false where the storage has no bound columns or no place of
  /// the layer can be measured.
  bool LargestShapeOnMap(TGIS_Point& size, TGIS_Point& roundTrip) const override;
  /// The rows the read cursor took from the database since the layer was made.
  std::uint64_t RowsRead() const { return rowsRead_; }

  // ---- added operations ------------------------------------------------------------------
  virtual void FillCommands();
  /// The command templates, by number (FillCommands expands them; an empty
  /// entry stays empty).
  virtual std::vector<std::string> CommandTemplates() const;
  virtual void DbConnect() = 0;
  virtual void DbDisconnect() = 0;
  virtual void DbBeginTrans() = 0;
  virtual void DbCommitTrans() = 0;
  /// Rolls back the transaction DbBeginTrans opened (a failed batch).
  virtual void DbRollbackTrans() = 0;
  virtual void DbExecute(const std::string& sql) = 0;
  /// A text that stays the same while the rows this connection reads stay
  /// as they were when it was given (no other program committed a change
  /// to the database, nor did this connection write); '' where the engine
  /// cannot tell, and inside a transaction (its rows may be rolled back).
  /// What the layer keeps across statements (the largest
  /// stored box, a window of rows read by uid) is kept with it and read
  /// again when it changed.
  virtual std::string DbChangeStamp() { return {}; }
  /// Whether a statement that fails leaves the open transaction usable for
  /// the next (true by default). Turned off around statements whose failure
  /// fails the whole batch, so that the engine need not guard each one.
  /// Returns the setting it replaces.
  virtual bool DbRecoverable(bool on) { return on; }
  /// Opens `sql` (again, when it is the open query). An engine that pages
  /// through a cursor reads QueryFirstBatch() rows in its first batch.
  virtual void QueryOpen(const std::string& sql) = 0;
  /// The rows the query QueryOpen opens reads in its engine's first batch
  /// (0: the engine's own choice, a small one): set while a window of uids
  /// whose rows are read at once is opened.
  int QueryFirstBatch() const { return queryFirstBatch_; }
  virtual void QueryClose() = 0;
  /// Reads the rest of the open query's rows into memory: the engine's read
  /// ends there (its transaction and its locks), the rows stay to be walked.
  /// With `maxBytes`, only the rows that fit in that many bytes (the current
  /// one whatever its size; the query then ends with the last row kept).
  /// Returns the bytes of the rows kept.
  virtual std::size_t QueryBuffer(std::size_t maxBytes = static_cast<std::size_t>(-1)) = 0;
  virtual void QueryFirst() = 0;
  virtual void QueryNext() = 0;
  virtual bool QueryEof() = 0;
  virtual void QueryReadGeometry(std::int32_t uid, TGIS_ShapeType type) = 0;
  virtual Variant QueryField(const std::string& name) = 0;
  virtual Variant QueryFieldByIndex(int position) = 0;
  /// The column names of the open query's result, as the engine gives them.
  virtual std::vector<std::string> QueryColumnNames() = 0;
  virtual std::string QueryUidColumn() = 0;
  virtual Variant QueryUid() = 0;
  virtual Variant QueryShapeType() = 0;
  virtual Variant QueryXMin() = 0;
  virtual Variant QueryYMin() = 0;
  virtual void QueryReadFields(const std::string& keyColumn) = 0;
  virtual void TableAppend(int cursor, const std::string& table) = 0;
  virtual void TableOpen(int cursor, const std::string& table, const std::string& condition) = 0;
  virtual void TableOpenRow(int cursor, const std::string& table, std::int32_t uid) = 0;
  virtual void TablePost(int cursor) = 0;
  /// Writes the row started with TableAppend over the stored row of `uid`
  /// (one UPDATE by key); false when there is none: the row then stays
  /// started, for TablePost to append.
  virtual bool TablePostOver(int cursor, std::int32_t uid) = 0;
  virtual void TableClose(int cursor) = 0;
  virtual void TableWriteGeometry(int cursor, const std::string& column, TGIS_Shape& shape) = 0;
  virtual Variant TableField(int cursor, const std::string& column) = 0;
  virtual void TableSetField(int cursor, const std::string& column, const Variant& value) = 0;
  virtual bool TableEof(int cursor) = 0;
  virtual void Connect();
  virtual void Disconnect();
  virtual void BeginBatch();
  virtual void EndBatch();
  virtual void CreateCatalogue();
  virtual void UpdateCatalogue(const TGIS_Extent& extent, TGIS_ShapeType shapeType);
  /// The type an import of any type records in the catalogue when every
  /// shape it wrote is of type `uniform` (gisShapeTypeUnknown for a mixed or
  /// empty import): by default it records none.
  virtual TGIS_ShapeType ImportedCatalogueType(TGIS_ShapeType uniform) const {
    (void)uniform;
    return gisShapeTypeUnknown;
  }
  virtual void CreateTables(const TGIS_Extent& extent, TGIS_ShapeType shapeType);
  virtual void SyncFields(TGIS_LayerVector& source);
  /// The name a new column of `name` is made under on this engine.
  std::string StoredColumnName(const std::string& name) const;
  /// The name a column of `field` would be made under, before clashes.
  std::string WantedColumnName(const TGIS_FieldInfo& field) const;
  /// Whether `key` (ColumnKey) is the name of a field of `source` other
  /// than `index`, as the source gave it or (`wanted`) as it would be made.
  bool NameOfAnother(TGIS_LayerVector& source, int index, const std::string& key, bool wanted) const;
  /// The first name from `counter` on (the field's name cut, and two hex
  /// digits) that is not `taken` and no other field's; '' past 255.
  std::string NewColumnName(TGIS_LayerVector& source, int index, int longest, int& counter,
                            const std::set<std::string>& taken) const;
  /// The names SyncFields makes the new columns of `source` under (by field
  /// index; '' for a field it makes no column for). `own`: the keys
  /// (ColumnKey) of the storage's own columns, which no field's column takes.
  std::vector<std::string> PlanColumnNames(TGIS_LayerVector& source, bool self, int longest,
                                           const std::set<std::string>& own = {}) const;
  /// The keys (ColumnKey) of the columns of the geometry and attribute
  /// tables that hold no field of `source` (the key, the geometry, the
  /// extents): a row read joins them with the fields' columns.
  std::set<std::string> StorageColumnKeys(TGIS_LayerVector& source, bool self);
  virtual void DropTables();
  /// Writes the storage's own column `name` (its key, extent, geometry
  /// columns) of the row at `cursor`; a field's value is written under the
  /// field's stored name, never found through a column's name.
  virtual void TableSetFieldByName(int cursor, const std::string& name, const Variant& value);
  virtual void DeleteStoredShape(std::int32_t uid);
  /// Writes the geometry row and, with the layer's own feature table, the
  /// feature row. `isNew`: a new UID is taken and new rows are appended
  /// (importing); otherwise the rows of the shape's UID are rewritten, and a
  /// missing row is appended.
  virtual void WriteShape(TGIS_Shape& shape, bool isNew);
  virtual std::int32_t GetStoredLastUid();
  virtual std::int32_t GetStoredNewUid();
  virtual std::int32_t NextStoredUid(bool& noRetry);

  // ---- non-virtual operations --------------------------------------------------------------
  /// The expanded text of command n.
  std::string Command(int n) const;
  /// The layer's tables as SQL text: quoted (SqlName).
  virtual std::string GeometryTableName() const;
  virtual std::string FeatureTableName() const;
  std::string AttributeTableName() const;
  /// `name` quoted as a table or index name of the layer's engine
  /// (GisSqlQuoteName; folded on PostgreSQL, where the tables of earlier
  /// builds carry folded names).
  std::string SqlName(const std::string& name) const;
  /// The longest table or index name of the layer's engine, in bytes.
  std::size_t NameLimit() const;
  /// Whether the storage quotes the names it puts in SQL text (any name
  /// the engine can store serves); a storage that does not takes only
  /// names that stand in SQL as they are (GisCheckConfigName).
  virtual bool QuotesNames() const { return true; }
  /// Whether the configuration's connection reaches a PostgreSQL server.
  bool OnPostgres() const { return postgres_; }
  /// The UID column, plain (UID) or qualified with the geometry alias (GEO.UID).
  virtual std::string UidColumn(bool qualified) const;
  /// The UID column of the table the cursor's query joins to the geometry
  /// table by UID, qualified with its alias (FEA.UID); '' where the query
  /// joins none by it.
  virtual std::string JoinedUidColumn() const;
  virtual std::string SelectFrom(const std::string& table, const std::string& condition) const;
  virtual std::string UidEquals(std::int32_t uid) const;
  std::string ConfigValue(const std::string& key) const;
  /// The configuration lines (name=value); keys set here win over the file's.
  TStringList& Config() { return config_; }
  const TStringList& Commands() const { return commands_; }
  const std::string& LayerName() const { return layerName_; }
  bool IsReadOnly() const { return readOnly_; }
  /// A stored value that cannot be read (a lock given up on, a lost
  /// connection) is an error, never a blank that would be shown or saved.
  bool RaisesFieldReadErrors() const override { return true; }
  int EngineOptions() const { return engineOptions_; }
  const std::string& EngineName() const { return engine_; }
  bool IsOracle() const { return oracle_; }
  bool IsMySql() const { return mySql_; }

  std::function<void(TGIS_LayerSqlAbstract*)> OnBeforeFillCommands;
  std::function<void(TGIS_LayerSqlAbstract*)> OnAfterFillCommands;

protected:
  /// Runs after the configuration and the dialect are read and before the
  /// database is connected (a schema reads its own keys here).
  virtual void ConfigureConnect() {}
  /// Refuses, before anything is sent, a configuration whose names cannot
  /// stand in SQL text: the layer name, the attribute table, and every key
  /// that replaces a macro of the command templates.
  void CheckConfigNames();
  /// The part of CheckConfigNames that checks the Layer key (`source`: how
  /// messages name the configuration).
  virtual void CheckLayerName(const std::string& source);
  /// Refuses, before anything is dropped or made, a layer whose new tables
  /// or indexes would have a name the engine cannot hold whole.
  virtual void CheckNewNames();
  /// The query of the layer names the storage's catalogue holds and the
  /// column that gives them (empty texts: the storage makes no such list).
  virtual std::pair<std::string, std::string> CatalogueNamesQuery() const;
  /// Refuses, before anything is dropped or made, a layer name that the
  /// engine takes for another catalogued layer's: the engines fold the case
  /// of ASCII letters in table names, the catalogue compares names exactly.
  void CheckCatalogueSpelling();
  /// Refuses, before any statement of the layer runs, a configuration key
  /// that renames the catalogue table or one of its columns so that the
  /// catalogue's statements would reach a table that is no catalogue: an
  /// existing table of that name must have the catalogue's columns (one
  /// more of an older catalogue aside, but not a layer table's key or
  /// geometry). Storages of another catalogue override it.
  virtual void CheckCatalogueKeys();
  /// Refuses the configuration `key` when it renames the catalogue of the
  /// macro `macro` (the table `table` now) onto a table any catalogue of
  /// the database gives to a layer or store, or another storage's catalogue,
  /// whatever its columns (GisCheckRenamedCatalogue; `what` names the
  /// catalogue in the message).
  void CheckRenamedCatalogue(const std::string& key, const std::string& table, const std::string& macro,
                             const std::string& what);
  /// Who this layer is among the owners of the database's tables.
  virtual TGIS_TableOwner TableOwner() const;
  /// How the table owners' rows name this storage's catalogue tables.
  virtual std::string CatalogueStorage() const;
  /// A catalogue `table` kept under its own name that is not one (its
  /// columns lack `want`) is refused when another storage holds it
  /// (GisCheckCatalogueOwner); `key` is the configuration key that would
  /// rename it.
  void CheckCatalogueOwner(const std::string& table, const std::string& key,
                           const std::vector<std::vector<std::string>>& want, const std::string& what);
  /// The tables a build or an import of this layer drops, makes or writes,
  /// each with whether the layer's own catalogue gives it to this layer and
  /// the columns its storage gives it.
  virtual std::vector<TGIS_NewTable> NewTables();
  /// Refuses, before anything is dropped or made, a build or an import
  /// whose tables another layer, store or catalogue of the database owns,
  /// or that would replace a table its own catalogue does not give it
  /// (GisCheckNewTables).
  void CheckNewTables();
  /// The layer's connection as the table owners' rows read it.
  std::unique_ptr<TGIS_DatabaseProbe> DatabaseProbe();
  /// The check of CheckCatalogueKeys for one catalogue table: `probe` (a
  /// query of no rows on `table`) gives the existing table's columns, which
  /// must be a catalogue's (GisIsCatalogueTable of `want`, `older` and
  /// `refused`); otherwise `key` of the configuration is refused, the text
  /// calling the catalogue `what`. A table that does not exist passes.
  void CheckCatalogueTable(const std::string& key, const std::string& probe, const std::string& table,
                           const std::vector<std::string>& want, std::size_t older,
                           const std::vector<std::string>& refused, const std::string& what);
  /// `text` with its macros expanded as the commands were.
  std::string ExpandMacros(const std::string& text) const;
  /// The name of the index of table `table` (unquoted, as stored) on the
  /// column of the macro `column` ("<#XMIN#>"): the table, "<#_IDX_#>" and
  /// the column.
  std::string IndexName(const std::string& table, const std::string& column) const;
  /// Index command `n` of table `table` (unquoted) on the column of the
  /// macro `column`, with the index's and the table's names quoted.
  std::string IndexCommand(int n, const std::string& table, const std::string& column) const;
  /// The layer's tables, unquoted: the layer name and a suffix.
  std::string GeometryTable() const;
  std::string FeatureTable() const;
  /// How messages name the configuration (GisLayerConfigSource).
  std::string ConfigSource() const;
  /// Fills the geometry row open on table cursor 0 (key already set).
  virtual void WriteGeometryValues(TGIS_Shape& shape);
  /// Fills a placeholder row that reserves a UID (key already set).
  virtual void WritePlaceholderValues();
  /// Writes the geometry row of an existing shape (`uid`), appending it
  /// when it went away, and stores it.
  virtual void RewriteGeometryRow(TGIS_Shape& shape, std::int32_t uid);
  /// Writes the geometry row of an existing shape (`uid`) over the stored
  /// one, with one statement whose failure fails the batch; false when
  /// there is no stored row to write over (RewriteGeometryRow then runs,
  /// with the UID retry) or the storage rewrites its rows another way.
  virtual bool OverwriteGeometryRow(TGIS_Shape& shape, std::int32_t uid);
  /// Makes what building or importing to `path` needs before connecting
  /// (a configuration file and its database for a file that names no
  /// layer); nothing by default.
  virtual void PrepareBuild(const std::string& /*path*/) {}
  /// A new unopened layer of the same class (Build's second instance).
  virtual std::unique_ptr<TGIS_LayerSqlAbstract> CreateSibling() const = 0;
  /// The number of the command that plays `role`.
  /// The command number of a role in this layer's schema.
  int RoleCommand(TGIS_SqlRole role) const { return RoleCommands()[static_cast<std::size_t>(role)]; }
  /// The schema's command numbers of the roles.
  virtual const TGIS_SqlRoleCommands& RoleCommands() const;
  /// Integer columns wider than this many digits are made big integers.
  virtual int WideIntegerWidth() const { return 9; }
  /// Loads the dialect lines while connecting (the configuration is read).
  virtual void LoadDialect(TStringList& dialect);
  /// The cursor's SQL for a window (`extent` in viewer units), an optional
  /// condition and an order column. `filterInMemory` set: the database does
  /// not apply the window, so the cursor filters every row.
  virtual std::string CursorSql(const TGIS_Extent& extent, const std::string& condition,
                                const std::string& order, bool& filterInMemory);
  /// Builds the current row's shape (CurrentRowShape) for the row's UID.
  virtual void ReadRowGeometry(std::int32_t uid);
  /// The table (as SQL text) and the bound columns (x min, x max, y min,
  /// y max, as SQL text) whose window the cursor's query applies; false
  /// when the storage's query applies none.
  virtual bool BoundColumns(std::string& table, std::array<std::string, 4>& columns) const;
  /// Measures what LargestShapeOnMap answers, unless what it was measured
  /// under stays (called before a cursor's query asks SearchWindow).
  void MeasureLargestOnMap();
  /// The window in layer units for the cursor's search `search` (viewer
  /// units): SearchWindow of it, and the stored boxes of the outsized
  /// shapes that may meet it.
  TGIS_Extent CursorSearchWindow(const TGIS_Extent& search) const;
  /// The cursor's condition on the bound columns for the rows of each size
  /// class (empty: none): a row of a class meets the window its class's
  /// bound gives. Plain arithmetic on the bound columns, after the coarse
  /// window the index serves.
  /// `top`: the query's window (CursorWindow).
  std::string SizeTiersCondition(const TGIS_Extent& top);
  /// `condition` (empty: none) and SizeTiersCondition of `window`, as one
  /// condition.
  std::string WithSizeTiers(const std::string& condition, const TGIS_Extent& window);
  /// The search window of the database query: the extent cut to the range
  /// the engines handle.
  static TGIS_Extent SqlWindow(const TGIS_Extent& e);
  /// Forgets the largest stored box (its rows were written).
  void ForgetLargestStoredBox() { largestStored_ = {}; }
  /// The table whose columns are the layer's attribute fields.
  virtual std::string FieldTableName() const { return FeatureTableName(); }
  /// Called after SyncFields added or dropped a column.
  virtual void ColumnAdded(const std::string& /*name*/, const TGIS_FieldInfo& /*field*/) {}
  virtual void ColumnDropped(const std::string& /*name*/) {}
  /// A value of a shape's field made ready for a table (code pages applied).
  Variant FeatureValue(const TGIS_FieldInfo& field, TGIS_Shape& shape);
  /// The shape whose attributes are written (the source of a clipped copy).
  TGIS_Shape& ValuesOf(TGIS_Shape& shape) { return valuesFrom_ != nullptr ? *valuesFrom_ : shape; }
  /// The name length limit of the dialect (16 when not a number).
  int LongestName() const;
  TStringList& DialectLines() { return dialect_; }
  /// The last UID a batch handed out (-1: ask the database).
  std::int32_t& CachedLastUid() { return cachedLastUid_; }
  /// The macro value asked on the second expansion of the commands.
  std::string AskMacroValue(const std::string& name);
  /// The work shape of a type (2, 3, 4, 5), nullptr for others.
  TGIS_Shape* WorkShape(TGIS_ShapeType type) const;
  /// The shape the cursor reads now (set by QueryReadGeometry).
  TGIS_Shape* CurrentRowShape() const { return rowShape_; }
  void SetCurrentRowShape(TGIS_Shape* shape) { rowShape_ = shape; }
  /// The UID of the query row the cursor read last (-1 when none).
  std::int32_t CurrentRowUid() const { return rowUid_; }
  /// The kind of the query's UID column: 0 not yet known, 1 plain, 2 qualified.
  int UidKind() const { return uidKind_; }
  void SetUidKind(int kind) { uidKind_ = kind; }
  /// The layer's code page and output code page, taken when a cursor starts
  /// and when saving.
  int LayerCodePage() const { return layerCodePage_; }
  int OutputCodePage() const { return outputCodePage_; }

protected:
  void ReadCurrentShape();
  /// GetShape's read of `uid` from the open cursor: a uid ahead in the
  /// uid window is reached by moving the cursor on to it; from another
  /// cursor, its next shape if it is the one asked. nullptr: not read so
  /// (a window starting at the uid is read next).
  TGIS_Shape* AdvanceUidWindow(std::int32_t uid);
  /// Whether a shape read from the database meets the cursor's window (for
  /// storages whose query cannot apply it, and viewers that bend the
  /// layer's boxes): in a viewer, as the vector layer's filter judges a
  /// shape (its box on the map as the pen draws it); without one, by its
  /// stored box.
  bool MeetsCursorWindow(TGIS_Shape& shape);
  /// Whether the current row, read from the database as stored, goes to
  /// MatchesFilter (a condition or relation the query could not apply, the
  /// smallest size of a paint); otherwise it is taken as the query gives it.
  bool FilterJudgesRow() const;
  /// The window of the bound columns for the cursor's search, in layer
  /// units cut to the range the engines handle: it holds every stored box
  /// whose shape the pen draws into the search extent.
  TGIS_Extent CursorWindow();
  /// `window` (the measured cells' window, layer units) and the boxes of
  /// the rows whose centres lie in the cells the viewer could not measure;
  /// `window` itself where every cell was measured.
  TGIS_Extent WithUnmeasuredAreas(const TGIS_Extent& window) const;
  /// Whether the cursor's query reads the rows of unmeasured cells beside
  /// its window.
  bool ReadsUnmeasuredAreas() const;
  /// The window of the measured cells CursorWindow made last.
  TGIS_Extent measuredWindow_{1, 1, -1, -1};
  /// Ends the read cursor after a failure: no current shape, the query
  /// closed, Eof; the next MoveFirst opens a new query.
  void AbandonCursor();
  void TakeCodePages();
  /// Keeps `uid` as reserved by this layer for a new shape (its placeholder
  /// row is stored) until a save writes the shape.
  void NoteReservedUid(std::int32_t uid);
  /// Deletes the rows of the UIDs reserved for new shapes that no save
  /// wrote (the shapes were discarded, or the layer goes with them).
  /// Most derived classes call it in their destructors.
  void ReleaseReservedUids();
  /// Rolls back the transaction DbBeginTrans opened, cursors closed first;
  /// raises nothing (the failure that led here is the one to report).
  void RollbackQuietly();
  /// The feature row of a shape (F1/F2: always, by key).
  void WriteFeatureRow(TGIS_Shape& shape, std::int32_t uid, bool append);

  TStringList config_, dialect_, commands_;
  TGIS_PasswordList passwords_;
  std::string layerName_, features_;
  /// The macro values the commands were expanded with.
  TStringList lookup_;
  bool postgres_ = false;
  bool readOnly_ = false;
  int engineOptions_ = 0;
  std::string engine_;
  bool oracle_ = false, mySql_ = false;
  TGIS_ShapeType storedType_ = gisShapeTypeUnknown;
  // False when Open found no catalogue row: the layer has no tables yet.
  bool catalogued_ = true;
  // The read cursor.
  bool eof_ = true, firstPending_ = false, memoryFilter_ = false, relation_ = false;
  // The cursor's window is applied here, not by its query.
  bool windowFilter_ = false;
  TGIS_Shape* current_ = nullptr;
  TGIS_Shape* rowShape_ = nullptr;
  std::int32_t rowUid_ = -1;
  // The last window GetShape(uid) read: its first and last uid, its span of
  // uids and the bytes of its rows kept (span 0: none yet); whether it is
  // the cursor now (no MoveFirst since); the last uid asked.
  std::int32_t uidWindowFirst_ = 0, uidWindowLast_ = 0;
  int uidWindowSpan_ = 0;
  std::size_t uidWindowBytes_ = 0;
  bool uidWindowOpen_ = false;
  int queryFirstBatch_ = 0;
  std::int32_t uidLastAsked_ = -1;
  // The point of the current row, viewed by the point work shape.
  std::array<std::uint8_t, 16> pointRaw_{};
  TGIS_WorkShapes work_;
  int uidKind_ = 0;
  int layerCodePage_ = 0, outputCodePage_ = 0;
  // The batch.
  std::int32_t cachedLastUid_ = -1;
  // UIDs reserved for new shapes no save has written yet.
  std::set<std::int32_t> reservedUids_;
  // Importing with clipping: the source shape whose attributes the clipped
  // copy carries.
  TGIS_Shape* valuesFrom_ = nullptr;
  // The largest stored box and the extent of the stored boxes (aggregate
  // query; Known false: not asked since the last write; None: the storage
  // has no bound columns or the query failed).
  // `Size`: the largest box but for the few far larger than the rest
  // (`Outsized`, their stored boxes), which each search takes apart.
  // `Stamp`: DbChangeStamp as the measure began; `NoColumns`: the storage
  // has no bound columns (nothing to measure again).
  struct TLargestStored {
    bool Known = false, None = false, NoColumns = false;
    std::string Stamp;
    TGIS_Point Size{0, 0};
    TGIS_Extent Extent{1, 1, -1, -1};
    // The smallest width and the smallest height of a stored row's box.
    TGIS_Point Smallest{0, 0};
    // Per size class (Size halved, halved again ...): whether a stored row
    // belongs to it and to no smaller class (true where the storage cannot
    // tell).
    std::array<bool, 4> ClassHolds{true, true, true, true};
    std::vector<TGIS_Extent> Outsized;
  } largestStored_;
  // LargestShapeOnMap with what it was measured under: the viewer's state,
  // the largest box and the extent the boxes lie in.
  // The bound of each cell of a grid over that extent (nx x ny cells, row
  // by row): the largest size on the map of a box of that size centred in
  // the cell. `Local`: the bound for the cursor's search now (over the
  // cells whose boxes may meet it).
  struct TSqlLargestOnMap {
    bool Known = false;
    TGIS_ViewerStepsState State;
    TGIS_Point Box{0, 0};
    TGIS_Extent Extent{1, 1, -1, -1};
    TGIS_Point Size{0, 0}, RoundTrip{0, 0}, Local{0, 0};
    int Nx = 0, Ny = 0;
    std::vector<TGIS_Point> Cells;
    /// Per cell: 1 where the viewer could not measure it (its bound in
    /// Cells means nothing); the places of those cells' boxes' centres, by
    /// runs of cells (layer units). Their rows are read by every search.
    std::vector<std::uint8_t> Unmeasured;
    std::vector<TGIS_Extent> UnmeasuredAreas;
    /// The outsized shapes' boxes on the map, and the union of the stored
    /// boxes of those that may meet the cursor's search (empty: none).
    std::vector<TGIS_Extent> OutsizedOnMap;
    TGIS_Extent Extra{1, 1, -1, -1};
  } sqlOnMap_;
  /// The largest cell bound of `m` over the cells holding a centre of a box
  /// of its size that meets `window` (layer units).
  static TGIS_Point CellsBound(const TSqlLargestOnMap& m, const TGIS_Extent& window);
  /// Keeps the few rows far larger than the rest apart (their boxes in
  /// `stored.Outsized`, `stored.Size` then the rest's), by two queries of
  /// the (k+1)-th widest and tallest and one of those rows.
  void KeepOutsizedApart(TLargestStored& stored, const std::string& table,
                         const std::array<std::string, 4>& columns);
  /// Tells which size classes hold stored rows of their own
  /// (`stored.ClassHolds`), by one aggregate query.
  void CountSizeClasses(TLargestStored& stored, const std::string& table,
                        const std::array<std::string, 4>& columns);
  /// The size classes below the largest box (each half the one before) and
  /// their bounds on the map, measured as sqlOnMap_ is; empty where a
  /// class's size on the map is not bounded.
  static constexpr int kSizeTiers = 4;
  std::vector<TSqlLargestOnMap> sqlTiers_;
  /// Measures a box of size `box` placed across `ext` as the viewer shows
  /// it (the cells' bounds, their largest and the round trip); false where
  /// the size on the map is not bounded.
  bool MeasureBoxOnMap(const TGIS_Point& box, const TGIS_Extent& ext, TSqlLargestOnMap& now) const;
  /// Narrows m.Local to the cells the window of search `e` can reach; gives
  /// the last window it took (it holds every row whose box on the map
  /// meets `e`; the whole world: none).
  TGIS_Extent NarrowBound(TSqlLargestOnMap& m, const TGIS_Extent& e) const;
  /// Sets sqlOnMap_.Local and sqlOnMap_.Extra (and each size class's
  /// Local) for the cursor's search.
  void LocalBound();
  std::uint64_t rowsRead_ = 0;
  // Set while FeatureValue reads a value to write it back.
};
