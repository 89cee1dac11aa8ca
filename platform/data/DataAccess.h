// The data-access layer: a small connection / recordset / field interface
// over SQLite files and PostgreSQL servers, with the cursor, transaction and
// value rules the database layers rely on. The only code that talks to the
// engines' client libraries.
//
// Files: DataAccess.cpp (connection strings, Connection, Recordset, Field),
// DataSqlite.cpp and DataPostgres.cpp (the two engines behind the internal
// interface of DataBackend.h), DataTypes.cpp (declared types to field types,
// dates), SqlWords.cpp (a query's words past its literals and comments: which
// queries PostgreSQL reads through a cursor, held past the commit or not).
//
// Connection strings are "key=value" pairs separated by ';' (keys trimmed and
// compared without regard to case; a double-quoted value may hold ';'):
//   - Provider = Microsoft.Jet.OLEDB.*, Microsoft.ACE.OLEDB.* or SQLite, with
//     Data Source = a SQLite file (relative names resolve against the
//     runtime's current folder: the exact name first, then a case-blind match
//     in that folder; ":memory:" is allowed). Mode = Read opens the file
//     read-only, as does a file the process may not write; the file's
//     journal mode is never changed. Other keys are ignored.
//   - Provider = PostgreSQL: Host/Server, Port, Database/Initial Catalog,
//     User ID/UID, Password/PWD, and any other key libpq knows (sslmode,
//     options, connect_timeout, default 10 s); what is missing comes from
//     the PG* environment variables.
//   - anything else raises "Provider not supported: <name>".
//
// Cursors: a recordset opened with lock type 3 and cursor type 1, 2 or 3 on
// "SELECT * FROM <table> [WHERE <condition>]" is updatable (fully fetched,
// with the engine's hidden row key); every other recordset is a forward-only
// stream whose MoveFirst runs the query again. A stream's current row stays
// in the engine's memory: a field reads its column when asked (Value, or the
// typed IsNull, AsInt64, AsDouble and ByteView), never the whole row.
//
// Sessions: a statement beside an open stream keeps at most a window of the
// stream in memory; where the stream goes on past it, the statement runs on
// another session of the same database, which takes the statements after it
// (see Connection::Session and ReadsBeside). Inside a transaction the
// statements stay on its session; there PostgreSQL keeps the transaction's
// walks open beside them, holding the batch of rows on its way, and past
// its commit (the server keeps their rest: a cursor held past it).
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace data {

enum class TEngine { None, SQLite, PostgreSQL };

/// Field type codes (the classic data-access numbering).
namespace FieldType {
inline constexpr int SmallInt = 2;
inline constexpr int Integer = 3;
inline constexpr int Single = 4;
inline constexpr int Double = 5;
inline constexpr int Boolean = 11;
inline constexpr int TinyInt = 16;
inline constexpr int UnsignedTinyInt = 17;
inline constexpr int BigInt = 20;
inline constexpr int Numeric = 131;
inline constexpr int DBDate = 133;
inline constexpr int DBTime = 134;
inline constexpr int DBTimeStamp = 135;
inline constexpr int Char = 129;
inline constexpr int VarWChar = 202;
inline constexpr int LongVarWChar = 203;
inline constexpr int LongVarBinary = 205;
} // namespace FieldType

/// An engine error: "<engine>: <text> (SQLSTATE x)". SqlState is the
/// five-character state ('' when the engine gives none; SQLite's unique and
/// primary-key violations report 23505).
class EDataError : public EOleException {
public:
  EDataError(std::string message, std::string sqlState)
      : EOleException(std::move(message)), sqlState_(std::move(sqlState)) {}
  const std::string& SqlState() const noexcept { return sqlState_; }
  bool IsDuplicateKey() const noexcept { return sqlState_ == "23505"; }

private:
  std::string sqlState_;
};

/// The database could not be reached for a statement: whatever the caller
/// does next, it does not retry the statement or carry on past it as if the
/// statement itself had been refused (a missing table, a duplicate key).
class EDataUnavailable : public EDataError {
public:
  using EDataError::EDataError;
};

/// The connection went away while a statement ran: "database connection lost:
/// <text>; the last statement was not confirmed". The next call reconnects;
/// nothing is sent again.
class EDataConnectionLost : public EDataUnavailable {
public:
  using EDataUnavailable::EDataUnavailable;
};

/// Another program or session held a lock the statement needed, and the wait
/// for it gave up (SQLSTATE 55P03 on both engines): on SQLite after a stall
/// of the holder (SetSqliteBusyStall), naming the file; on PostgreSQL after
/// the lock timeout (SetPostgresLockTimeout), naming the table. The
/// statement did nothing.
class EDataLockTimeout : public EDataUnavailable {
public:
  using EDataUnavailable::EDataUnavailable;
};

/// The failure a hook injects.
enum class TInjectedFailure { DuplicateKey, Generic, ConnectionLost };

/// Test and diagnosis hooks of one connection.
struct TDataHooks {
  /// Called with the text of every statement before it is sent.
  std::function<void(const std::string& sql)> StatementLog;
  /// The statement with this number (counted from Open, see
  /// Connection::StatementCount; 0 = none) fails with FailKind instead of
  /// being sent.
  int FailAt = 0;
  TInjectedFailure FailKind = TInjectedFailure::Generic;
  /// Renames result columns (the name as the engine gives it in, the field's
  /// name out).
  std::function<std::string(const std::string& name)> RenameColumn;
};

/// One "key=value" pair of a connection string.
struct TConnectionPair {
  std::string Key;
  std::string Value;
};
/// The pairs in order (keys and values trimmed; double quotes around a value
/// removed).
std::vector<TConnectionPair> ParseConnectionString(const std::string& text);

/// The absolute file a connection string of a file provider (Jet, ACE,
/// SQLite) names, resolved as Open resolves it; '' for other providers and
/// for ":memory:".
std::string DataSourceFile(const std::string& connectionString);

/// Creates an empty SQLite database file (switched to write-ahead logging at
/// once so that its header is written; the only place that sets the mode). Raises EDataError when it cannot.
void CreateDatabaseFile(const std::string& path);

/// The longest a SQLite connection waits for another connection's lock while
/// the holder makes no progress (neither the database file nor its log
/// changes): 60 s; a holder that keeps writing is waited for as long as it
/// writes. Returns the value it replaces (tests shorten it).
///
/// Every statement that meets a lock waits so, on both engines: a wait that
/// gave up raises EDataLockTimeout, which ends the action that met it, and
/// leaves no shorter wait behind for the statements that come later (the
/// holder may have moved on, or be another one).
std::chrono::milliseconds SetSqliteBusyStall(std::chrono::milliseconds stall);

/// The waits for another program's lock that the calling thread's
/// statements met, as the engines' drivers count them since the thread
/// started: `Begun` (SQLite's own waits; a PostgreSQL server waits where the
/// client cannot see it, and tells only of a wait that gave up), `GivenUp`
/// (waits that gave up, each raised as EDataLockTimeout, on both engines),
/// and when the last wait that gave up began (SQLite) and gave up. For a caller that shows
/// what its actions waited for, and for tests that judge waits by what
/// happened rather than by how long an action took.
struct TLockWaits {
  std::uint64_t Begun = 0;
  std::uint64_t GivenUp = 0;
  std::chrono::steady_clock::time_point LastBegan{}, LastGaveUp{};
};
TLockWaits ThreadLockWaits();
/// The SQLite waits begun by every thread of the process so far (another
/// thread may watch it, e.g. a test's holder that lets go once a wait
/// began).
std::uint64_t LockWaitsBegun();

/// The longest a PostgreSQL statement waits for a lock another session holds
/// (the session's lock_timeout): 10 s. Connections opened afterwards take
/// it. Returns the value it replaces (tests shorten it).
std::chrono::milliseconds SetPostgresLockTimeout(std::chrono::milliseconds timeout);
/// The lock timeout that connections opened now take.
std::chrono::milliseconds PostgresLockTimeout();

namespace detail {
class TBackend;
class TStream;
struct TCell;
} // namespace detail

class Recordset;

/// What statements beside an open read had the engines read into memory
/// (Connection::ReadsBeside): the rows and their bytes, as the streams
/// count them (a word a column, and each text's and byte string's
/// length), and the most bytes one session's streams held at once after
/// such a statement. `Sessions`: the engine sessions the connection opened.
struct TReadsBeside {
  std::uint64_t Rows = 0;
  std::uint64_t Bytes = 0;
  std::size_t PeakBytes = 0;
  int Sessions = 0;
};

class Connection {
public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Opens the connection string; `user` and `password`, when not empty,
  /// override the string's.
  void Open(const std::string& connectionString, const std::string& user = "",
            const std::string& password = "", int options = 0);
  /// 0 closed, 1 open.
  int State() const;
  void Close();
  /// Runs one statement; returns the number of rows it changed (-1 when the
  /// engine gives none).
  std::int64_t Execute(const std::string& sql);
  /// Checks one statement on the engine without running it: SQLite prepares
  /// it (the multi-column ADD one ADD at a time, as Execute runs it),
  /// PostgreSQL parses and analyses it. Raises EDataError as Execute would
  /// for a statement the engine refuses. Not counted as a statement.
  void Prepare(const std::string& sql);
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const;
  /// Whether a statement that fails inside a transaction leaves the
  /// transaction usable (true, the default): on PostgreSQL each statement
  /// then runs in a savepoint of its own, two more round trips. A caller
  /// that rolls back on any failure of its statements turns it off around
  /// them; a failed statement then leaves the rollback as the only way on
  /// (PostgreSQL refuses every other statement until then). Returns the
  /// setting it replaces.
  bool SetRecoverable(bool on);
  bool Recoverable() const { return recoverable_; }
  int CursorLocation() const { return cursorLocation_; }
  /// Kept for callers that set it; it changes nothing.
  void SetCursorLocation(int value) { cursorLocation_ = value; }
  TEngine Engine() const;
  TDataHooks& Hooks() { return hooks_; }
  /// Statements counted since Open (those the hooks see).
  int StatementCount() const { return statementNumber_; }
  /// What statements beside open reads read into memory since Open.
  TReadsBeside ReadsBeside() const;

  // ---- used by Recordset ------------------------------------------------------
  /// The session that takes statements.
  detail::TBackend& Backend();
  /// Counts the statement, logs it and raises an injected failure.
  void BeforeStatement(const std::string& sql);
  /// Runs `run` with the session that takes the statement `sql` (see
  /// Session); a statement the session's open reads keep from the engine
  /// runs again on another.
  template <class F> decltype(auto) OnSession(const std::string& sql, F&& run);

private:
  /// The session for the statement `sql`: the current one, unless reads of
  /// it are open outside a transaction that do not end within a window and
  /// its engine runs nothing beside them; the statement then goes to
  /// another session, which takes the statements after it.
  detail::TBackend& Session(const std::string& sql);
  /// Another session without open reads (one opened when there is none).
  detail::TBackend& Aside();

  // The engine sessions: the first opened by Open, the others for
  // statements beside open reads (each keeps its own reads); active_ takes
  // statements.
  std::vector<std::unique_ptr<detail::TBackend>> backends_;
  std::size_t active_ = 0;
  std::function<std::unique_ptr<detail::TBackend>()> opener_;
  TDataHooks hooks_;
  int statementNumber_ = 0;
  int cursorLocation_ = 2;
  bool recoverable_ = true;
};

class Field {
public:
  const std::string& Name() const { return name_; }
  int Type() const { return type_; }
  int DefinedSize() const { return definedSize_; }
  int NumericScale() const { return numericScale_; }
  /// The value of the current (or pending) row; Null for NULL.
  Variant Value() const;
  /// Sets the value of the pending row (starts editing the current row when
  /// no row is pending).
  void SetValue(const Variant& value);
  /// Appends bytes to the pending value; the first call after the row was
  /// started replaces what the field held.
  void AppendChunk(const std::vector<std::uint8_t>& bytes);
  /// The same, taking the bytes over where they start the value.
  void AppendChunk(std::vector<std::uint8_t>&& bytes);
  /// The next `count` bytes of a byte or text value (fewer at its end).
  std::vector<std::uint8_t> GetChunk(std::int64_t count);
  /// The length in bytes of the value.
  std::int64_t ActualSize() const;

  // Typed reads of the current (or pending) row: what Value() gives, read
  // straight from the engine's row where it holds the value in that form.
  /// Whether the value is NULL (Value().IsNull()).
  bool IsNull() const;
  /// Value().AsInt64() (raises as it does).
  std::int64_t AsInt64() const;
  /// Value().AsDouble() (raises as it does).
  double AsDouble() const;
  /// Whether the engine holds the value as an integer that Value() gives
  /// as that number (in `value`); false for anything else (NULL, text,
  /// a number Value() converts), which Value() reads.
  bool IntegerValue(std::int64_t& value) const;
  /// The bytes of a byte value (Value().Bytes()), viewed where they lie:
  /// valid until the recordset moves, closes or is buffered, or another
  /// statement runs on the connection. Empty for NULL and for values that
  /// are not bytes.
  std::span<const std::uint8_t> ByteView() const;

private:
  friend class Recordset;
  Recordset* owner_ = nullptr;
  int column_ = 0;
  std::string name_;
  int type_ = 0;
  int definedSize_ = 0;
  int numericScale_ = 0;
  std::int64_t chunkPos_ = 0;
};

class TFields {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  Field& operator[](int index);
  /// The first field whose name matches without regard to case; raises
  /// EDataError when there is none.
  Field& Item(const std::string& name);
  /// nullptr when there is none.
  Field* Find(const std::string& name);

private:
  friend class Recordset;
  std::vector<std::unique_ptr<Field>> items_;
};

class Recordset {
public:
  Recordset();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  void Open(const std::string& sql, Connection& connection, int cursorType = 0, int lockType = 1,
            int options = 0);
  /// 0 closed, 1 open.
  int State() const { return connection_ ? 1 : 0; }
  bool Eof() const;
  bool Bof() const;
  void MoveFirst();
  void MoveNext();
  void Close();
  void AddNew();
  void Update();
  /// Writes the changed columns of a row started with AddNew over the
  /// stored rows whose `keyColumn` (a field of the recordset) equals `key`,
  /// with one UPDATE; returns the number of rows it changed. With none the
  /// row stays pending (Update then inserts it); otherwise the recordset
  /// has no current row.
  std::int64_t UpdateWhere(const std::string& keyColumn, const Variant& key);
  void CancelUpdate();
  void Requery(int options = -1);
  TFields& Fields() { return fields_; }
  Field& Item(const std::string& name) { return fields_.Item(name); }
  bool Updatable() const { return updatable_; }

  // ---- used by Field ------------------------------------------------------------
  const Variant& ColumnValue(int column) const;
  void SetColumnValue(int column, const Variant& value);
  Variant& PendingValue(int column);
  /// Whether this is the first chunk written to the column of the pending row.
  bool TakeFirstChunk(int column);

  /// Makes the stream independent of the engine: the current row and the
  /// rows after it read into memory while all kept take at most `maxBytes`
  /// (the current row whatever its size; the engine's read of any rest is
  /// ended, and the recordset then ends with the last row kept). Returns the
  /// bytes of the rows kept.
  std::size_t BufferStream(std::size_t maxBytes = static_cast<std::size_t>(-1));
  /// As above, ending only where the integer column `key` changes value:
  /// the rows of one key are kept whole (see TStream::Buffer).
  std::size_t BufferStream(std::size_t maxBytes, const Field& key);
  /// The rows the engine reads in the first batch of the next Open,
  /// MoveFirst or Requery of a stream (0, the default: the engine's own
  /// small first batch, which gives the first row soon). A caller that
  /// reads every row at once and knows about how large they are asks for
  /// as many as make a batch of its size: one round trip instead of two.
  /// Only an engine that pages through a cursor (PostgreSQL) reads it.
  void SetFirstBatch(int rows) { firstBatch_ = rows; }

private:
  friend class Field;
  enum class TEdit { None, Editing, Adding };
  /// The value of a column of the current (or pending) row.
  Variant CurrentValue(int column) const;
  /// A column of the current stream row as the engine holds it (Kind Other
  /// for pending and updatable rows: read those through CurrentValue).
  detail::TCell CurrentCell(int column) const;
  void Run();
  void Fetch();
  void BuildFields();
  void ResetChunks();
  void RequireOpen() const;
  void RequireRow() const;

  Connection* connection_ = nullptr;
  std::string sql_;
  bool updatable_ = false;
  std::string table_;
  std::string condition_;
  std::unique_ptr<detail::TStream> stream_;
  TFields fields_;
  // The result's column names as the engine gives them (the hidden key
  // first in an updatable recordset).
  std::vector<std::string> columnNames_;
  // Stream: the columns of the current row that ColumnValue has read (the
  // row itself stays in the stream), with the row number each was read at.
  mutable std::vector<Variant> row_;
  mutable std::vector<std::uint32_t> rowRead_;
  std::uint32_t rowNumber_ = 0;
  int firstBatch_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  // Updatable: all rows (column 0 = the key).
  std::vector<std::vector<Variant>> rows_;
  int index_ = -1;
  TEdit edit_ = TEdit::None;
  std::vector<Variant> pending_;
  std::vector<bool> changed_;
  std::vector<bool> chunked_;
};

} // namespace data
