// The PostgreSQL engine: UTF-8 sessions with a 10 s lock wait, binary
// results streamed (plain SELECTs through a server-side cursor read in
// batches, the cursor declared and its first batch asked in one round trip,
// and held past the commit of its transaction while the walk goes on;
// other queries in single-row mode), statement-level rollback inside a
// transaction (each statement in its own savepoint), and lost connections
// reported once and re-established on the next call without re-sending.
#include "platform/data/DataBackend.h"
#include "platform/data/SqlWords.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <unordered_map>

namespace data::detail {
namespace {

constexpr double kDays2000 = 36526.0;
constexpr double kMicrosPerDay = 86400.0e6;

std::uint64_t ReadBig(const char* p, int n) {
  // The widths of the binary numbers read whole (a walk reads several a row).
  if (n == 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  }
  if (n == 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
  }
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
void PutBig(std::string& out, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string TrimMessage(const char* text) {
  return Trim(text != nullptr ? text : "");
}

/// The session's lock_timeout (SetPostgresLockTimeout).
std::atomic<long long> gLockTimeoutMs{10000};

/// The name that starts at character `position` (1-based, as the server
/// counts) of a statement: a quoted name whole, else the run of name
/// characters (a qualified name with its schema).
std::string NameAt(const std::string& sql, long position) {
  std::size_t at = 0;
  for (long chars = 1; at < sql.size() && chars < position; ++chars) {
    ++at;
    while (at < sql.size() && (static_cast<unsigned char>(sql[at]) & 0xC0) == 0x80) ++at;
  }
  std::string name;
  while (at < sql.size()) {
    const char c = sql[at];
    if (c == '"') {
      std::size_t end = at + 1;
      for (; end < sql.size(); ++end) {
        if (sql[end] != '"') continue;
        if (end + 1 < sql.size() && sql[end + 1] == '"') {
          ++end;
          continue;
        }
        break;
      }
      name += sql.substr(at, end + 1 - at);
      at = end + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' ||
               (static_cast<unsigned char>(c) & 0x80) != 0) {
      name += c;
      ++at;
    } else {
      break;
    }
  }
  return name;
}

/// What a lock timeout's result tells of the object waited for: the
/// relation its context names (a row lock), else the name at the error's
/// position in the statement (a table lock), else the statement itself.
std::string LockedObject(const PGresult* res, const std::string& sql) {
  if (const char* context = PQresultErrorField(res, PG_DIAG_CONTEXT)) {
    const std::string text = context;
    const std::size_t rel = text.find("relation \"");
    if (rel != std::string::npos) {
      const std::size_t end = text.find('"', rel + 10);
      if (end != std::string::npos) return "the table " + text.substr(rel + 9, end + 1 - (rel + 9));
    }
  }
  if (const char* position = PQresultErrorField(res, PG_DIAG_STATEMENT_POSITION)) {
    const std::string name = NameAt(sql, StrToInt64Def(position, 0));
    if (!name.empty()) return "the table " + (name[0] == '"' ? name : "\"" + name + "\"");
  }
  return "what the statement needs (" + (sql.size() > 200 ? sql.substr(0, 200) + "..." : sql) + ")";
}

double NumericValue(const char* p, int len) {
  if (len < 8) return 0;
  const int ndigits = static_cast<std::int16_t>(ReadBig(p, 2));
  const int weight = static_cast<std::int16_t>(ReadBig(p + 2, 2));
  const unsigned sign = static_cast<unsigned>(ReadBig(p + 4, 2));
  if (sign == 0xC000) return std::nan("");
  double v = 0;
  for (int i = 0; i < ndigits && 8 + 2 * i + 1 < len; ++i)
    v += static_cast<double>(ReadBig(p + 8 + 2 * i, 2)) * std::pow(10000.0, weight - i);
  return sign == 0x4000 ? -v : v;
}

// Bytes of a fixed-width binary value of type `type` (0: any width).
int FixedWidth(Oid type) {
  switch (type) {
  case 21: return 2;
  case 23:
  case 700:
  case 1082: return 4;
  case 20:
  case 701:
  case 1083:
  case 1114:
  case 1184: return 8;
  default: return 0;
  }
}

// One value of a result as the client library hands it over: NULL, or
// `Size` bytes at `Data`, text (format 0) or the binary form of `Type`.
struct TPgValue {
  const char* Data = nullptr;
  int Size = 0;
  bool Null = true;
  Oid Type = 0;
  int Format = 0;
};

// A value of a column whose type and format the caller knows (they are the
// same in every row of a result).
TPgValue ResultValue(const PGresult* res, int row, int col, Oid type, int format) {
  TPgValue v;
  v.Null = PQgetisnull(res, row, col) != 0;
  v.Data = PQgetvalue(res, row, col);
  v.Size = PQgetlength(res, row, col);
  v.Type = type;
  v.Format = format;
  return v;
}

TPgValue ResultValue(const PGresult* res, int row, int col) {
  return ResultValue(res, row, col, PQftype(res, col), PQfformat(res, col));
}

// The kind of cell (see TCell) a value that is not NULL gives, by its
// column's type and format.
TCell::TKind CellKindOf(Oid type, int format) {
  switch (format == 0 ? Oid{25} : type) {
  case 21:
  case 23:
  case 20: return TCell::TKind::Integer;
  case 701: return TCell::TKind::Float;
  case 25:
  case 1042:
  case 1043:
  case 19: return TCell::TKind::Text;
  case 700:
  case 1700:
  case 16:
  case 1082:
  case 1083:
  case 1114:
  case 1184: return TCell::TKind::Other;
  default: return TCell::TKind::Bytes;
  }
}

Variant ReadValue(const TPgValue& value, const TColumn& column) {
  if (value.Null) return Variant::MakeNull();
  const char* p = value.Data;
  const int len = value.Size;
  // Results are asked for in binary; a text value is kept as the text it is.
  if (value.Format == 0) return Variant(std::string(p, static_cast<std::size_t>(len)));
  const int width = FixedWidth(value.Type);
  if (width != 0 && len != width)
    RaiseDataError("PostgreSQL",
                   "a value of type " + IntToStr(static_cast<long long>(value.Type)) + " has " +
                       IntToStr(static_cast<long long>(len)) + " bytes, not " + IntToStr(static_cast<long long>(width)),
                   "");
  switch (value.Type) {
  case 21: return Variant(static_cast<std::int16_t>(ReadBig(p, 2)));
  case 23: return Variant(static_cast<std::int32_t>(ReadBig(p, 4)));
  case 20: return Variant(static_cast<std::int64_t>(ReadBig(p, 8)));
  case 700: {
    const std::uint32_t bits = static_cast<std::uint32_t>(ReadBig(p, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return Variant(f);
  }
  case 701: {
    const std::uint64_t bits = ReadBig(p, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return Variant(d);
  }
  case 1700: return Variant(NumericValue(p, len));
  case 16: return Variant(len > 0 && p[0] != 0);
  case 1082: return Variant::FromDate(kDays2000 + static_cast<std::int32_t>(ReadBig(p, 4)));
  case 1083: return Variant::FromDate(static_cast<double>(static_cast<std::int64_t>(ReadBig(p, 8))) / kMicrosPerDay);
  case 1114:
  case 1184:
    return Variant::FromDate(kDays2000 + static_cast<double>(static_cast<std::int64_t>(ReadBig(p, 8))) / kMicrosPerDay);
  case 25:
  case 1042:
  case 1043:
  case 19:
    return Variant(std::string(p, static_cast<std::size_t>(len)));
  default: {
    (void)column;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
    return Variant(std::vector<std::uint8_t>(bytes, bytes + len));
  }
  }
}

Variant ReadValue(const PGresult* res, int row, int col, const TColumn& column) {
  return ReadValue(ResultValue(res, row, col), column);
}

// A value of a result row as the engine holds it (see TCell).
TCell ResultCell(const TPgValue& value, const TColumn& info) {
  TCell cell;
  if (value.Null) return cell;
  const char* p = value.Data;
  const int len = value.Size;
  const Oid type = value.Type;
  switch (const TCell::TKind kind = CellKindOf(type, value.Format)) {
  case TCell::TKind::Integer:
  case TCell::TKind::Float: {
    // ReadValue's numbers, read as it reads them but without its Variant
    // (a walk reads several such cells a row); a value of the wrong width
    // raises as there.
    if (len != FixedWidth(type)) {
      (void)ReadValue(value, info);
      return cell;
    }
    if (type == 701) {
      const std::uint64_t bits = ReadBig(p, 8);
      cell.Kind = TCell::TKind::Float;
      std::memcpy(&cell.Float, &bits, 8);
    } else {
      cell.Kind = TCell::TKind::Integer;
      cell.Int = type == 21   ? std::int64_t{static_cast<std::int16_t>(ReadBig(p, 2))}
                 : type == 23 ? std::int64_t{static_cast<std::int32_t>(ReadBig(p, 4))}
                              : static_cast<std::int64_t>(ReadBig(p, 8));
    }
    return cell;
  }
  case TCell::TKind::Other:
    cell.Kind = kind;
    return cell;
  default:
    cell.Kind = kind;
    break;
  }
  cell.Data = reinterpret_cast<const std::uint8_t*>(p);
  cell.Size = static_cast<std::size_t>(len);
  return cell;
}

TCell ResultCell(const PGresult* res, int row, int column, const TColumn& info) {
  return ResultCell(ResultValue(res, row, column), info);
}

// ReadValue's Variant of a value ResultCell gave as `cell`: integers come
// from the binary forms of smallint, integer and bigint, floats from double
// precision (the other binary types give Other cells).
Variant KeptCellValue(const TCell& cell, const TColumn& info) {
  switch (cell.Kind) {
  case TCell::TKind::Integer:
    if (info.Type == FieldType::SmallInt) return Variant(static_cast<std::int16_t>(cell.Int));
    if (info.Type == FieldType::Integer) return Variant(static_cast<std::int32_t>(cell.Int));
    return Variant(cell.Int);
  default:
    return PlainCellValue(cell);
  }
}

struct TParams {
  std::vector<Oid> types;
  std::vector<std::string> storage;
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;

  explicit TParams(const std::vector<Variant>& params) {
    storage.reserve(params.size());
    for (const Variant& v : params) {
      const TVarType t = v.VarType() & varTypeMask;
      std::string s;
      Oid oid = 0;
      int format = 1;
      bool null = false;
      if (v.IsNull() || v.IsEmpty()) {
        null = true;
      } else if (v.VarType() == (varArray | varByte)) {
        const auto& b = v.Bytes();
        s.assign(b.begin(), b.end());
        oid = 17;
      } else if (t == varDate) {
        oid = 1114;
        PutBig(s, static_cast<std::uint64_t>(std::llround((v.AsDouble() - kDays2000) * kMicrosPerDay)), 8);
      } else if (t == varBoolean) {
        oid = 16;
        s += static_cast<char>(v.AsBoolean() ? 1 : 0);
      } else if (VarIsOrdinal(v)) {
        oid = 20;
        PutBig(s, static_cast<std::uint64_t>(v.AsInt64()), 8);
      } else if (VarIsNumeric(v)) {
        oid = 701;
        const double d = v.AsDouble();
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        PutBig(s, bits, 8);
      } else {
        s = v.AsString();
        format = 0;
      }
      types.push_back(oid);
      storage.push_back(std::move(s));
      values.push_back(null ? nullptr : storage.back().c_str());
      lengths.push_back(static_cast<int>(storage.back().size()));
      formats.push_back(format);
    }
  }
};

/// " (in the database "<name>" at <host>:<port>)": every error of a
/// statement, and a refused connection, names the database, so that of
/// several databases the one at fault shows.
std::string PgWhere(const PGconn* conn) {
  const char* db = PQdb(conn);
  const char* host = PQhost(conn);
  const char* port = PQport(conn);
  std::string where = " (in the database \"" + std::string(db != nullptr ? db : "") + "\"";
  if (host != nullptr && *host != '\0')
    where += " at " + std::string(host) + (port != nullptr && *port != '\0' ? ":" + std::string(port) : "");
  return where + ")";
}

class TPostgresBackend;

// The server-side cursor a stream reads: its name (one per stream, so that
// several walks of one transaction each keep their own), whether it lives
// in a transaction of its own, whether it still holds the savepoint it was
// declared in (inside the caller's transaction), and the session it was
// declared in (a connection made again has none of it). A cursor declared
// WITH HOLD (`Hold`: every one whose query allows it) outlives the commit
// of its transaction, the server keeping the rows it has not given; once
// that transaction committed it is `Held`, outside any transaction.
struct TCursor {
  std::string Name;
  bool Own = false;
  bool Savepoint = false;
  bool Hold = false;
  bool Held = false;
  long long Session = 0;
  // The caller's transaction it was declared in (its number).
  long long Transaction = 0;
};

class TPostgresStream : public TStream {
public:
  TPostgresStream(TPostgresBackend& owner, PGresult* first);
  ~TPostgresStream() override;
  const std::vector<TColumn>& Columns() const override { return columns_; }

protected:
  bool StepEngine() override;
  Variant EngineValue(int column) const override;
  TCell EngineCell(int column) const override;
  Variant KeptValue(int column, const TCell& cell) const override {
    return KeptCellValue(cell, columns_[static_cast<std::size_t>(column)]);
  }
  void EndEngine() override;

private:
  TPostgresBackend& owner_;
  std::vector<TColumn> columns_;
  // The first row, fetched while the stream was made.
  PGresult* pending_ = nullptr;
  // The current row (a single-row result).
  PGresult* row_ = nullptr;
  bool done_ = false;
};

// A plain query read in batches through a server-side cursor: one result
// per batch instead of one per row, the next batch asked for while the
// current one is read. Batches hold about kBatchBytes (at most kBatchRows
// rows). The cursor lives in a transaction of its own, or inside the
// caller's transaction, declared in a savepoint of its own. There it stays
// open beside the transaction's other statements: before one runs, the
// batch on its way is received and held as the stream's next one (Settle),
// the next batch asked once the stream reaches it, and the savepoint is
// released (a rollback to it would undo what the statements beside the
// walk did): a later batch that fails leaves the caller's transaction
// aborted. At the commit of either transaction a cursor declared WITH HOLD
// stays open (KeepPastCommit), the server keeping its rest, and the walk
// goes on outside any transaction.
class TPostgresCursorStream : public TStream {
public:
  static constexpr int kFirstBatch = 8;
  static constexpr int kBatchRows = 4096;
  static constexpr std::size_t kBatchBytes = 64u << 10;

  /// The cursor is declared; the first batch, of `firstRows`, is read here
  /// (errors surface). `first`: its result, asked with the declaration
  /// (nullptr: asked here); the stream owns it.
  TPostgresCursorStream(TPostgresBackend& owner, TCursor cursor, int firstRows, PGresult* first);
  ~TPostgresCursorStream() override;
  const std::vector<TColumn>& Columns() const override { return columns_; }

protected:
  bool StepEngine() override;
  Variant EngineValue(int column) const override { return PlacedValue(batch_, row_, column); }
  TCell EngineCell(int column) const override { return PlacedCell(batch_, row_, column); }
  Variant KeptValue(int column, const TCell& cell) const override {
    return KeptCellValue(cell, columns_[static_cast<std::size_t>(column)]);
  }
  void EndEngine() override;
  bool Settle() override;
  bool KeepPastCommit() override;
  // Buffered rows stay in their batches, which the stream then keeps.
  bool KeepsInPlace() const override { return true; }
  void DropPlacedRows() override {
    for (PGresult* kept : keptBatches_)
      if (kept != batch_) PQclear(kept);
    keptBatches_.clear();
    batchKept_ = false;
  }
  std::uint64_t PlaceEngineRow() override;
  std::size_t EngineRowBytes() const override;
  TCell PlacedCell(std::uint64_t place, int column) const override {
    return PlacedCell(keptBatches_[place >> 32], static_cast<int>(place & 0xFFFFFFFFu), column);
  }
  Variant PlacedValue(std::uint64_t place, int column) const override {
    return PlacedValue(keptBatches_[place >> 32], static_cast<int>(place & 0xFFFFFFFFu), column);
  }

private:
  TCell PlacedCell(const PGresult* batch, int row, int column) const {
    const TForm& f = forms_[static_cast<std::size_t>(column)];
    return ResultCell(ResultValue(batch, row, column, f.Type, f.Format), columns_[static_cast<std::size_t>(column)]);
  }
  Variant PlacedValue(const PGresult* batch, int row, int column) const {
    const TForm& f = forms_[static_cast<std::size_t>(column)];
    return ReadValue(ResultValue(batch, row, column, f.Type, f.Format), columns_[static_cast<std::size_t>(column)]);
  }
  /// Frees the current batch unless rows of it are kept.
  void DropBatch() {
    if (batch_ != nullptr && !batchKept_) PQclear(batch_);
    batch_ = nullptr;
    batchKept_ = false;
  }
  void Ask();
  /// The asked batch; nullptr at the end (the cursor is then closed).
  PGresult* Receive();
  /// The batch `r` received (its failure raised).
  PGresult* Took(PGresult* r);
  /// The bytes of a batch's rows as EngineRowBytes counts them.
  std::size_t BatchBytes(const PGresult* batch) const;
  /// Receives the batch on its way and holds it as the next one (a
  /// failure held to be raised where the walk reaches it); false when the
  /// cursor ended with it.
  bool HoldBatchOnItsWay();
  TPostgresBackend& owner_;
  TCursor cursor_;
  std::vector<TColumn> columns_;
  // Each column's type and format (the same in every batch), and the
  // columns whose values are texts or byte strings.
  struct TForm {
    Oid Type = 0;
    int Format = 0;
  };
  std::vector<TForm> forms_;
  std::vector<int> byteColumns_;
  PGresult* batch_ = nullptr;
  // Whether rows of batch_ are kept in place (it is then in keptBatches_).
  bool batchKept_ = false;
  std::vector<PGresult*> keptBatches_;
  int row_ = 0;
  int rows_ = 0;
  int asked_ = kFirstBatch;
  bool inFlight_ = false;
  // The batch received before a statement beside the walk (Settle): the
  // next one, not asked for yet.
  PGresult* held_ = nullptr;
  // A batch that failed while it was received for a statement beside the
  // walk: raised where the walk reaches it.
  std::exception_ptr failed_;
  bool lastBatch_ = false;
  bool done_ = false;
};

class TPostgresBackend : public TBackend {
public:
  explicit TPostgresBackend(PGconn* conn) : conn_(conn) {
    PQsetNoticeReceiver(conn_, &TPostgresBackend::Notice, this);
  }
  ~TPostgresBackend() override {
    // Streams are closed by their recordsets before the connection goes.
    PQfinish(conn_);
  }
  TEngine Engine() const override { return TEngine::PostgreSQL; }
  // A statement beside an open read would run in the read's transaction,
  // or wait for its result (inside the caller's transaction, where it
  // belongs, it runs beside the read: see FreeFor).
  bool RunsBesideReads() const override { return false; }

  // Frees the connection for `sql`: inside the caller's transaction the
  // walks' cursors stay open beside it (SettleStreams), save for a change
  // of a table's definition, which the server refuses while a cursor of
  // the session reads the table; otherwise the open streams are read into
  // memory.
  void FreeFor(const std::string& sql) {
    if (inTrans_ && !TakesTablesAlone(sql))
      SettleStreams();
    else
      BufferStreams();
  }
  // Frees the connection for the rollback of the transaction: the open
  // streams are read into memory (a walk's cursor ends with the
  // transaction, held or not); in a transaction a failed statement
  // aborted, which gives no more rows, the walks keep what is on its way
  // and fail at their next batch.
  void FreeForEnd() {
    if (inTrans_ && Aborted())
      SettleStreams();
    else
      BufferStreams();
  }
  bool Aborted() const { return PQtransactionStatus(conn_) == PQTRANS_INERROR; }
  // Whether the cursor is still there: declared in a transaction of its
  // own, or in the caller's transaction, which is still open, or held past
  // the commit of either.
  bool Holds(const TCursor& cursor) const {
    return cursor.Session == session_ &&
           (cursor.Own || cursor.Held || (inTrans_ && cursor.Transaction == transaction_));
  }
  // The cursors of the open streams (their transactions' commits hold them).
  void Track(TCursor* cursor) { cursors_.push_back(cursor); }
  void Untrack(TCursor* cursor) { std::erase(cursors_, cursor); }
  // Commits the transaction of its own a cursor declared WITH HOLD lives
  // in: the server keeps the rows it has not given, and the cursor keeps
  // no table from another session's change of its definition.
  void CommitOwnCursor(TCursor& cursor) {
    Simple("COMMIT");
    cursor.Own = false;
    cursor.Held = true;
  }
  // Outside the caller's transaction the open walks' cursors are held past
  // the commit of their own transactions (the server keeps their rest); in
  // it their locks last until it ends, and the walks are read into memory.
  void ReleaseTables() override {
    if (inTrans_)
      BufferStreams();
    else
      KeepStreamsPastCommit();
  }
  [[noreturn]] void RaiseWalkEnded() const {
    Raise("the transaction the walk read in ended before its last row: the walk has no more rows to give", "34000");
  }
  // Frees the connection for a command of the cursor of `stream` inside the
  // caller's transaction: only one command is ever under way.
  void FreeForCursor(const TStream* stream) { SettleStreams(stream); }
  bool KeepsReadersOut(const std::string& sql) const override { return TakesTablesAlone(sql); }

  static void Notice(void* self, const PGresult* res) {
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    if (state != nullptr && std::strcmp(state, "42622") == 0) {
      auto* b = static_cast<TPostgresBackend*>(self);
      b->truncated_ = TrimMessage(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
    }
  }

  void Session() {
    ++session_;
    lockTimeoutMs_ = std::max(1LL, gLockTimeoutMs.load());
    PGresult* r = PQexec(conn_, ("SET lock_timeout = " + IntToStr(lockTimeoutMs_)).c_str());
    PQclear(r);
    // Streams read their cursors to the end: plan them for the whole result.
    PQclear(PQexec(conn_, "SET cursor_tuple_fraction = 1.0"));
  }

  // Reconnects after a lost connection (never re-sends anything).
  void Ensure() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    prepared_.clear();
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
      Lost(TrimMessage(PQerrorMessage(conn_)));
    Session();
  }

  [[noreturn]] void Raise(const std::string& text, const std::string& state) const {
    // The server's wait gave up (it began unseen, on the server).
    if (state == kLockTimeoutState) NoteLockWaitGaveUp({}, std::chrono::steady_clock::now());
    RaiseDataError("PostgreSQL", text + PgWhere(conn_), state);
  }
  [[noreturn]] void Lost(const std::string& text) const { RaiseConnectionLost(text + PgWhere(conn_)); }

  // The error of a failed result: a lost connection or the engine's error.
  [[noreturn]] void Fail(PGresult* res) {
    std::string text = res ? TrimMessage(PQresultErrorMessage(res)) : TrimMessage(PQerrorMessage(conn_));
    const char* st = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = st ? st : "";
    if (res && state == kLockTimeoutState) text = LockTimeoutText(res);
    if (res) PQclear(res);
    if (PQstatus(conn_) != CONNECTION_OK || state.rfind("57P", 0) == 0 || state.rfind("08", 0) == 0) {
      inTrans_ = false;
      savepoint_ = false;
      prepared_.clear();
      if (PQstatus(conn_) == CONNECTION_OK) PQreset(conn_), Session();
      Lost(text.empty() ? "the server closed the connection" : text);
    }
    UndoSavepoint();
    Raise(text, state);
  }

  // A lock timeout's message: what was waited for, and how long.
  std::string LockTimeoutText(const PGresult* res) const {
    return TrimMessage(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) + ": another session holds a lock on " +
           LockedObject(res, statement_) + " and kept it past the lock timeout of " + IntToStr(lockTimeoutMs_) +
           " ms; the statement did nothing";
  }

  void Simple(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(r);
    PQclear(r);
  }

  // The statement's own savepoint, in a transaction whose caller may carry
  // on after a failure (`always`: one the backend itself recovers from).
  void OpenSavepoint(bool always = false) {
    if (!inTrans_ || (!recoverable_ && !always)) return;
    Simple("SAVEPOINT sk_statement");
    savepoint_ = true;
  }
  void ReleaseSavepoint() {
    if (!savepoint_) return;
    savepoint_ = false;
    Simple("RELEASE SAVEPOINT sk_statement");
  }
  void UndoSavepoint() {
    if (!savepoint_) return;
    savepoint_ = false;
    PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT sk_statement"));
    PQclear(PQexec(conn_, "RELEASE SAVEPOINT sk_statement"));
  }
  void CheckTruncation() {
    if (truncated_.empty()) return;
    const std::string text = truncated_;
    truncated_.clear();
    Raise(text, "42622");
  }

  std::unique_ptr<TStream> Query(const std::string& sql, const std::vector<Variant>& params,
                                 bool fetchAll, int firstRows) override {
    Ensure();
    FreeFor(sql);
    statement_ = sql;
    if (!fetchAll && params.empty() && IsPlainSelect(sql)) {
      TCursor cursor;
      cursor.Own = !inTrans_;
      cursor.Name = "sk_stream_" + IntToStr(++cursorNumber_);
      cursor.Session = session_;
      cursor.Transaction = transaction_;
      // A query that locks the rows it reads may not be held past its commit.
      cursor.Hold = !LocksRows(sql);
      const int rows = firstRows > 0 ? std::min(firstRows, TPostgresCursorStream::kBatchRows)
                                     : TPostgresCursorStream::kFirstBatch;
      PGresult* first = nullptr;
      if (DeclareCursor(sql, cursor, rows, first)) {
        cursor.Savepoint = !cursor.Own;
        return std::make_unique<TPostgresCursorStream>(*this, std::move(cursor), rows, first);
      }
    }
    OpenSavepoint();
    TParams p(params);
    truncated_.clear();
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), p.types.data(),
                           p.values.data(), p.lengths.data(), p.formats.data(), 1))
      Fail(nullptr);
    PQsetSingleRowMode(conn_);
    PGresult* first = PQgetResult(conn_);
    const ExecStatusType st = PQresultStatus(first);
    if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
      Drain();
      Fail(first);
    }
    return std::make_unique<TPostgresStream>(*this, first);
  }

  void Drain() {
    while (PGresult* r = PQgetResult(conn_)) PQclear(r);
  }

  // Declares the stream's cursor, in a transaction of its own or in a
  // savepoint of its own (named as the cursor), and asks for its first
  // batch of `rows`: the three statements go in one round trip (pipeline
  // mode; one after another where the connection cannot enter it), and
  // `first` receives the batch's result (nullptr: not asked; the stream
  // asks). False when the server
  // refuses the query: the plain path then runs it and reports the engine's
  // own error. A lock the declaration waited for in vain is raised here: the
  // query sent again would wait for it a second time.
  bool DeclareCursor(const std::string& sql, const TCursor& cursor, int rows, PGresult*& first) {
    first = nullptr;
    const bool own = cursor.Own;
    truncated_.clear();
    const std::string savepoint = "SAVEPOINT " + cursor.Name;
    const std::string declare =
        "DECLARE " + cursor.Name + " NO SCROLL CURSOR" + (cursor.Hold ? " WITH HOLD" : "") + " FOR " + sql;
    PGresult* r = nullptr;
    if (PQenterPipelineMode(conn_) == 1) {
      // Each statement's result (then a null), and the sync's. A statement
      // after a failed one is not run (its result says so).
      const std::string fetch = "FETCH " + IntToStr(rows) + " FROM " + cursor.Name;
      const bool sent = PQsendQueryParams(conn_, own ? "BEGIN" : savepoint.c_str(), 0, nullptr, nullptr,
                                          nullptr, nullptr, 0) == 1 &&
                        PQsendQueryParams(conn_, declare.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                        PQsendQueryParams(conn_, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) == 1 &&
                        PQpipelineSync(conn_) == 1;
      PGresult* results[3] = {nullptr, nullptr, nullptr};
      for (int i = 0; sent && i < 3; ++i) {
        results[i] = PQgetResult(conn_);
        if (results[i] == nullptr) break;
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
      }
      if (sent && PQstatus(conn_) == CONNECTION_OK) {
        while (PGresult* sync = PQgetResult(conn_)) {
          const bool done = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
          PQclear(sync);
          if (done) break;
        }
      }
      PQexitPipelineMode(conn_);
      if (results[0] == nullptr || PQresultStatus(results[0]) != PGRES_COMMAND_OK) {
        if (results[1] != nullptr) PQclear(results[1]);
        if (results[2] != nullptr) PQclear(results[2]);
        Fail(results[0]);
      }
      PQclear(results[0]);
      r = results[1];
      if (PQresultStatus(r) == PGRES_COMMAND_OK) {
        PQclear(r);
        // A batch the server refused or that is missing is the stream's to
        // report, as a later batch's failure is.
        first = results[2] != nullptr ? results[2] : PQmakeEmptyPGresult(conn_, PGRES_FATAL_ERROR);
        return true;
      }
      if (results[2] != nullptr) PQclear(results[2]);
    } else {
      Simple(own ? "BEGIN" : savepoint.c_str());
      r = PQexec(conn_, declare.c_str());
      if (PQresultStatus(r) == PGRES_COMMAND_OK) {
        PQclear(r);
        return true;
      }
    }
    if (PQstatus(conn_) != CONNECTION_OK) Fail(r);
    const char* st = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const bool lockRefused = st != nullptr && st == std::string(kLockTimeoutState);
    // The error's position counts in the declaration's text.
    statement_ = declare;
    const std::string text = lockRefused ? LockTimeoutText(r) : std::string();
    statement_ = sql;
    PQclear(r);
    if (own)
      PQclear(PQexec(conn_, "ROLLBACK"));
    else
      UndoCursorSavepoint(cursor.Name);
    if (lockRefused) Raise(text, kLockTimeoutState);
    return false;
  }
  void UndoCursorSavepoint(const std::string& name) {
    PQclear(PQexec(conn_, ("ROLLBACK TO SAVEPOINT " + name).c_str()));
    PQclear(PQexec(conn_, ("RELEASE SAVEPOINT " + name).c_str()));
  }

  // The cursor's stream ended (or failed with `error`): the cursor closed
  // with its transaction or savepoint, or on its own. A batch that failed
  // after the cursor's savepoint was released leaves the caller's
  // transaction aborted (its commit fails naming it).
  void EndCursor(TCursor& cursor, PGresult* error) {
    if (error != nullptr) {
      Drain();
      if ((cursor.Own || cursor.Savepoint) && PQstatus(conn_) == CONNECTION_OK) {
        const char* st = PQresultErrorField(error, PG_DIAG_SQLSTATE);
        const std::string state = st ? st : "";
        if (state.rfind("57P", 0) != 0 && state.rfind("08", 0) != 0) {
          const std::string text =
              state == kLockTimeoutState ? LockTimeoutText(error) : TrimMessage(PQresultErrorMessage(error));
          PQclear(error);
          if (cursor.Own)
            PQclear(PQexec(conn_, "ROLLBACK"));
          else
            UndoCursorSavepoint(cursor.Name);
          cursor.Savepoint = false;
          Raise(text, state);
        }
      }
      cursor.Savepoint = false;
      // A held cursor stays in the session until closed.
      if (cursor.Held && Holds(cursor) && PQstatus(conn_) == CONNECTION_OK)
        PQclear(PQexec(conn_, ("CLOSE " + cursor.Name).c_str()));
      Fail(error);
    }
    if (cursor.Own) {
      // A held cursor would outlive the commit.
      Simple(("CLOSE " + cursor.Name + "; COMMIT").c_str());
    } else if (cursor.Held) {
      if (Holds(cursor)) Simple(("CLOSE " + cursor.Name).c_str());
    } else if (!Holds(cursor) || Aborted()) {
      // Every row was given; the cursor goes (or went) with the rollback.
      cursor.Savepoint = false;
    } else {
      FreeForCursor(nullptr);
      Simple(("CLOSE " + cursor.Name).c_str());
      if (std::exchange(cursor.Savepoint, false)) Simple(("RELEASE SAVEPOINT " + cursor.Name).c_str());
    }
    CheckTruncation();
  }
  // An abandoned cursor's stream (no longer registered): its batch in
  // flight read, the cursor gone with its transaction or savepoint; once
  // statements ran beside it, closed on its own (a rollback to its
  // savepoint would undo what they did).
  // Raises nothing (a stream's destructor calls it): where another walk's
  // batch on its way cannot be received, the cursor is left to end with the
  // transaction.
  void AbandonCursor(TCursor& cursor, bool inFlight) {
    if (inFlight) {
      Drain();
    } else if (!cursor.Own && PQstatus(conn_) == CONNECTION_OK && Holds(cursor)) {
      try {
        FreeForCursor(nullptr);
      } catch (const EDataError&) {
        return;
      }
    }
    if (PQstatus(conn_) != CONNECTION_OK || !Holds(cursor)) return;
    if (cursor.Own)
      PQclear(PQexec(conn_, "ROLLBACK"));
    else if (std::exchange(cursor.Savepoint, false))
      UndoCursorSavepoint(cursor.Name);
    else
      PQclear(PQexec(conn_, ("CLOSE " + cursor.Name).c_str()));
  }
  // Releases the savepoint a cursor of the caller's transaction was
  // declared in, before a statement runs beside it.
  void ReleaseCursorSavepoint(TCursor& cursor) {
    // In an aborted transaction it goes with the rollback.
    if (!std::exchange(cursor.Savepoint, false) || cursor.Session != session_ || Aborted()) return;
    Simple(("RELEASE SAVEPOINT " + cursor.Name).c_str());
  }

  // A stream ended (or was dropped): the rest of its results read, its
  // savepoint released.
  void EndStream(bool failed, PGresult* error) {
    if (failed) {
      Drain();
      Fail(error);
    }
    Drain();
    ReleaseSavepoint();
    CheckTruncation();
  }
  void CancelStream() {
    if (PGcancel* c = PQgetCancel(conn_)) {
      char buf[256];
      PQcancel(c, buf, sizeof buf);
      PQfreeCancel(c);
    }
    Drain();
    if (PQstatus(conn_) != CONNECTION_OK) return;
    if (savepoint_) UndoSavepoint();
  }
  PGconn* Conn() { return conn_; }

  std::int64_t Execute(const std::string& sql, const std::vector<Variant>& params,
                       TRow* returning) override {
    Ensure();
    if (inTrans_ && TakesTablesAlone(sql) && HoldsEngine()) {
      // Inside the caller's transaction the walks' cursors stay open beside
      // a change of a table they do not read. The server refuses the change
      // of one they read (the object is in use), before it did anything, in
      // a savepoint of its own: it runs again once they are read into
      // memory.
      SettleStreams();
      try {
        return Run(sql, params, returning, true);
      } catch (const EDataConnectionLost&) {
        throw;
      } catch (const EDataError& e) {
        if (e.SqlState() != "55006") throw;
      }
      BufferStreams();
      return Run(sql, params, returning, true);
    }
    FreeFor(sql);
    return Run(sql, params, returning, false);
  }

  // Runs a statement (`savepoint`: in a savepoint of its own even where
  // the caller does not ask for one).
  std::int64_t Run(const std::string& sql, const std::vector<Variant>& params, TRow* returning,
                   bool savepoint) {
    statement_ = sql;
    TParams p(params);
    truncated_.clear();
    PGresult* r = nullptr;
    const std::string* name = params.empty() ? nullptr : PreparedName(sql, p);
    if (name != nullptr && inTrans_ && recoverable_) {
      r = ExecInSavepoint(*name, p);
    } else {
      OpenSavepoint(savepoint);
      r = params.empty()
              ? PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1)
              : ExecPrepared(sql, p);
    }
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(r);
    if (returning != nullptr && st == PGRES_TUPLES_OK && PQntuples(r) > 0) {
      for (int c = 0; c < PQnfields(r); ++c)
        returning->push_back(ReadValue(r, 0, c, PostgresColumnType(PQfname(r, c), PQftype(r, c), PQfmod(r, c))));
    }
    const char* n = PQcmdTuples(r);
    const std::int64_t affected = (n != nullptr && *n != '\0') ? StrToInt64Def(n, -1) : -1;
    PQclear(r);
    ReleaseSavepoint();
    CheckTruncation();
    return affected;
  }

  // A statement with parameters runs as a named prepared statement, made
  // on its first use for its text and parameter types: a save sends the
  // same few statements for every shape. The server forgets them when the
  // connection is made again.
  PGresult* ExecPrepared(const std::string& sql, const TParams& p) {
    std::string key = PreparedKey(sql, p);
    auto it = prepared_.find(key);
    if (it == prepared_.end()) {
      if (prepared_.size() >= kPreparedCount) {
        PQclear(PQexec(conn_, "DEALLOCATE ALL"));
        prepared_.clear();
      }
      const std::string name = "sk_" + IntToStr(static_cast<long long>(++preparedNumber_));
      PGresult* made = PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(p.types.size()), p.types.data());
      if (PQresultStatus(made) != PGRES_COMMAND_OK) return made;
      PQclear(made);
      it = prepared_.emplace(std::move(key), name).first;
    }
    return PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(p.values.size()), p.values.data(),
                          p.lengths.data(), p.formats.data(), 1);
  }

  // The name of the statement prepared for `sql` and these parameter
  // types; nullptr when it is not prepared yet.
  const std::string* PreparedName(const std::string& sql, const TParams& p) const {
    const auto it = prepared_.find(PreparedKey(sql, p));
    return it == prepared_.end() ? nullptr : &it->second;
  }
  static std::string PreparedKey(const std::string& sql, const TParams& p) {
    std::string key = sql;
    key += '\0';
    for (const Oid t : p.types)
      key += IntToStr(static_cast<long long>(t)) + ",";
    return key;
  }

  // A prepared statement in a savepoint of its own, the savepoint made and
  // released in the same round trip (pipeline mode): the statement's
  // result, or the first failure. A failed statement leaves the savepoint
  // open (savepoint_) for Fail to roll back to.
  PGresult* ExecInSavepoint(const std::string& name, const TParams& p) {
    if (PQenterPipelineMode(conn_) != 1) {
      OpenSavepoint();
      return PQexecPrepared(conn_, name.c_str(), static_cast<int>(p.values.size()), p.values.data(),
                            p.lengths.data(), p.formats.data(), 1);
    }
    const bool sent =
        PQsendQueryParams(conn_, "SAVEPOINT sk_statement", 0, nullptr, nullptr, nullptr, nullptr,
                          0) == 1 &&
        PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(p.values.size()), p.values.data(),
                            p.lengths.data(), p.formats.data(), 1) == 1 &&
        PQsendQueryParams(conn_, "RELEASE SAVEPOINT sk_statement", 0, nullptr, nullptr, nullptr,
                          nullptr, 0) == 1 &&
        PQpipelineSync(conn_) == 1;
    // Each statement's result (then a null), and the sync's.
    PGresult* results[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; sent && i < 3; ++i) {
      results[i] = PQgetResult(conn_);
      if (results[i] == nullptr) break;
      while (PGresult* more = PQgetResult(conn_))
        PQclear(more);
    }
    if (sent && PQstatus(conn_) == CONNECTION_OK) {
      while (PGresult* sync = PQgetResult(conn_)) {
        const bool done = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (done) break;
      }
    }
    PQexitPipelineMode(conn_);
    const auto ok = [](PGresult* r) {
      return r != nullptr && PQresultStatus(r) == PGRES_COMMAND_OK;
    };
    PGresult* out = nullptr;
    if (!ok(results[0])) {
      out = results[0];
      results[0] = nullptr;
    } else {
      savepoint_ = true;
      const ExecStatusType st = PQresultStatus(results[1]);
      out = results[1];
      results[1] = nullptr;
      if ((st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) && ok(results[2])) savepoint_ = false;
    }
    for (PGresult* r : results)
      if (r != nullptr) PQclear(r);
    return out;
  }

  // Parses and analyses the statement as the unnamed prepared statement
  // (the server resolves tables and columns of queries and changes; other
  // statements it only parses).
  void Prepare(const std::string& sql) override {
    Ensure();
    FreeFor(sql);
    OpenSavepoint();
    PGresult* r = PQprepare(conn_, "", sql.c_str(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(r);
    PQclear(r);
    ReleaseSavepoint();
    CheckTruncation();
  }

  void Begin() override {
    Ensure();
    BufferStreams();
    Simple("BEGIN");
    inTrans_ = true;
    ++transaction_;
  }
  // A transaction a failed statement aborted ends at COMMIT as a rollback,
  // which the server reports as done ("ROLLBACK", no error): that is a
  // failure of the commit, nothing was stored.
  //
  // The walks open at the commit go on past it: each reads ahead by a
  // window (one that ends within it is read into memory), and the cursors
  // of the others are held past the commit, the server keeping their rest
  // (KeepStreamsPastCommit; a walk whose cursor cannot be held is read into
  // memory). An error the server meets reading that rest fails the
  // commit: the transaction is rolled back, and the commit says so.
  void Commit() override {
    Ensure();
    if (inTrans_ && Aborted()) {
      SettleStreams();
    } else {
      FreeEngine();
      KeepStreamsPastCommit();
    }
    inTrans_ = false;
    PGresult* r = PQexec(conn_, "COMMIT");
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      const char* st = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
      const std::string state = st != nullptr ? st : "";
      if (r != nullptr && PQstatus(conn_) == CONNECTION_OK && state.rfind("57P", 0) != 0 && state.rfind("08", 0) != 0) {
        // A commit the server refused rolled the transaction back.
        const std::string text = "the transaction was rolled back, not committed: " + TrimMessage(PQresultErrorMessage(r));
        PQclear(r);
        Raise(text, state);
      }
      Fail(r);
    }
    const bool rolledBack = std::string(PQcmdStatus(r)) == "ROLLBACK";
    PQclear(r);
    if (rolledBack)
      Raise("the transaction was rolled back, not committed: a statement in it had failed", "25P02");
    for (TCursor* c : cursors_)
      if (c->Hold && !c->Own && !c->Held && c->Session == session_ && c->Transaction == transaction_) {
        c->Held = true;
        c->Savepoint = false;
      }
  }
  void Rollback() override {
    // Without the caller's transaction there is nothing to roll back: the
    // walks held past a commit, and a walk's own transaction, stay.
    if (!inTrans_) return;
    FreeForEnd();
    inTrans_ = false;
    if (PQstatus(conn_) != CONNECTION_OK) return;
    Simple("ROLLBACK");
  }
  bool InTransaction() const override { return inTrans_; }
  void SetRecoverable(bool on) override { recoverable_ = on; }
  std::string KeyColumn() const override { return "ctid::text"; }
  std::string KeyCompare(int n) const override { return "ctid = $" + IntToStr(n) + "::tid"; }
  std::string Placeholder(int n) const override { return "$" + IntToStr(n); }
  std::string ReturningKey() const override { return " RETURNING ctid::text"; }
  Variant LastInsertKey() override { return Variant::MakeNull(); }

private:
  static constexpr std::size_t kPreparedCount = 200;
  PGconn* conn_;
  bool inTrans_ = false;
  // Prepared statements by text and parameter types.
  std::unordered_map<std::string, std::string> prepared_;
  long long preparedNumber_ = 0;
  bool savepoint_ = false;
  bool recoverable_ = true;
  // Cursors declared, and sessions made (a connection made again is a new
  // session).
  long long cursorNumber_ = 0;
  long long session_ = 0;
  std::vector<TCursor*> cursors_;
  long long transaction_ = 0;
  std::string truncated_;
  // The statement last sent (a lock timeout's message names its table).
  std::string statement_;
  // The session's lock timeout: every statement waits this long for a lock
  // (a holder that releases it in time is waited for, each time).
  long long lockTimeoutMs_ = 10000;
};

TPostgresStream::TPostgresStream(TPostgresBackend& owner, PGresult* first) : owner_(owner) {
  for (int c = 0; c < PQnfields(first); ++c)
    columns_.push_back(PostgresColumnType(PQfname(first, c), PQftype(first, c), PQfmod(first, c)));
  if (PQresultStatus(first) == PGRES_SINGLE_TUPLE) {
    pending_ = first;
  } else {
    PQclear(first);
    done_ = true;
    owner_.EndStream(false, nullptr);
  }
  owner_.Register(this);
}

TPostgresStream::~TPostgresStream() {
  owner_.Unregister(this);
  if (pending_ != nullptr) PQclear(pending_);
  if (row_ != nullptr) PQclear(row_);
  if (!done_) owner_.CancelStream();
}

bool TPostgresStream::StepEngine() {
  if (row_ != nullptr) {
    PQclear(row_);
    row_ = nullptr;
  }
  if (pending_ != nullptr) {
    row_ = pending_;
    pending_ = nullptr;
    return true;
  }
  if (done_) return false;
  PGresult* r = PQgetResult(owner_.Conn());
  const ExecStatusType st = PQresultStatus(r);
  if (st == PGRES_SINGLE_TUPLE) {
    row_ = r;
    return true;
  }
  done_ = true;
  if (st == PGRES_TUPLES_OK) {
    PQclear(r);
    owner_.EndStream(false, nullptr);
    return false;
  }
  owner_.EndStream(true, r);
  return false;
}

void TPostgresStream::EndEngine() {
  if (pending_ != nullptr) PQclear(pending_);
  if (row_ != nullptr) PQclear(row_);
  pending_ = row_ = nullptr;
  if (done_) return;
  done_ = true;
  owner_.CancelStream();
}

Variant TPostgresStream::EngineValue(int column) const {
  return ReadValue(row_, 0, column, columns_[static_cast<std::size_t>(column)]);
}

TCell TPostgresStream::EngineCell(int column) const {
  return ResultCell(row_, 0, column, columns_[static_cast<std::size_t>(column)]);
}

TPostgresCursorStream::TPostgresCursorStream(TPostgresBackend& owner, TCursor cursor, int firstRows,
                                             PGresult* first)
    : owner_(owner), cursor_(std::move(cursor)), asked_(firstRows) {
  if (first != nullptr) {
    batch_ = Took(first);
  } else {
    Ask();
    batch_ = Receive();
  }
  // The columns come with every batch, the last empty one too.
  for (int c = 0; c < PQnfields(batch_); ++c) {
    columns_.push_back(PostgresColumnType(PQfname(batch_, c), PQftype(batch_, c), PQfmod(batch_, c)));
    forms_.push_back({PQftype(batch_, c), PQfformat(batch_, c)});
    const TCell::TKind kind = CellKindOf(forms_.back().Type, forms_.back().Format);
    if (kind == TCell::TKind::Text || kind == TCell::TKind::Bytes) byteColumns_.push_back(c);
  }
  rows_ = PQntuples(batch_);
  row_ = -1;
  if (rows_ == 0) {
    DropBatch();
    done_ = true;
    owner_.EndCursor(cursor_, nullptr);
  } else if (!lastBatch_) {
    Ask();
  }
  owner_.Register(this);
  owner_.Track(&cursor_);
}

TPostgresCursorStream::~TPostgresCursorStream() {
  owner_.Untrack(&cursor_);
  owner_.Unregister(this);
  DropBatch();
  for (PGresult* kept : keptBatches_) PQclear(kept);
  if (held_ != nullptr) PQclear(held_);
  if (!done_) owner_.AbandonCursor(cursor_, inFlight_);
}

std::size_t TPostgresCursorStream::BatchBytes(const PGresult* batch) const {
  const int rows = PQntuples(batch);
  std::size_t bytes = static_cast<std::size_t>(rows) * columns_.size() * sizeof(Variant);
  for (int r = 0; r < rows; ++r)
    for (const int c : byteColumns_) bytes += static_cast<std::size_t>(PQgetlength(batch, r, c));
  return bytes;
}

bool TPostgresCursorStream::HoldBatchOnItsWay() {
  if (done_) return false;
  if (!inFlight_) return true;
  PGresult* r = nullptr;
  try {
    r = Receive();
  } catch (const EDataConnectionLost&) {
    throw;
  } catch (const EDataError&) {
    failed_ = std::current_exception();
    return false;
  }
  if (PQntuples(r) == 0) {
    // The cursor is at its end: closed now, the stream ends after the
    // rows it has.
    PQclear(r);
    done_ = true;
    owner_.EndCursor(cursor_, nullptr);
    return false;
  }
  held_ = r;
  NoteHeld(static_cast<std::size_t>(PQntuples(r)), BatchBytes(r));
  return true;
}

bool TPostgresCursorStream::Settle() {
  if (cursor_.Own) return false;
  if (HoldBatchOnItsWay()) owner_.ReleaseCursorSavepoint(cursor_);
  return true;
}

bool TPostgresCursorStream::KeepPastCommit() {
  if (!cursor_.Hold) return false;
  if (!HoldBatchOnItsWay()) return true;
  if (!cursor_.Own) {
    owner_.ReleaseCursorSavepoint(cursor_);
    return true;
  }
  // The cursor's own transaction commits: the server keeps its rest. A
  // failure the server meets reading it is raised where the walk reaches
  // it.
  try {
    owner_.CommitOwnCursor(cursor_);
  } catch (const EDataConnectionLost&) {
    throw;
  } catch (const EDataError&) {
    done_ = true;
    failed_ = std::current_exception();
  }
  return true;
}

std::uint64_t TPostgresCursorStream::PlaceEngineRow() {
  if (!batchKept_) {
    keptBatches_.push_back(batch_);
    batchKept_ = true;
  }
  return (static_cast<std::uint64_t>(keptBatches_.size() - 1) << 32) | static_cast<std::uint32_t>(row_);
}

std::size_t TPostgresCursorStream::EngineRowBytes() const {
  // What the row's cells count (a NULL's length is 0).
  std::size_t bytes = columns_.size() * sizeof(Variant);
  for (const int c : byteColumns_) bytes += static_cast<std::size_t>(PQgetlength(batch_, row_, c));
  return bytes;
}

void TPostgresCursorStream::Ask() {
  if (!cursor_.Own && !owner_.Holds(cursor_)) {
    done_ = true;
    owner_.RaiseWalkEnded();
  }
  if (!cursor_.Own) owner_.FreeForCursor(this);
  const std::string sql = "FETCH " + IntToStr(asked_) + " FROM " + cursor_.Name;
  if (!PQsendQueryParams(owner_.Conn(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1)) {
    done_ = true;
    owner_.EndCursor(cursor_, PQmakeEmptyPGresult(owner_.Conn(), PGRES_FATAL_ERROR));
  }
  inFlight_ = true;
}

PGresult* TPostgresCursorStream::Receive() {
  inFlight_ = false;
  PGresult* r = PQgetResult(owner_.Conn());
  // A failed batch's results are read by EndCursor.
  if (PQresultStatus(r) == PGRES_TUPLES_OK) owner_.Drain();
  return Took(r);
}

PGresult* TPostgresCursorStream::Took(PGresult* r) {
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    done_ = true;
    owner_.EndCursor(cursor_, r);
  }
  const int n = PQntuples(r);
  lastBatch_ = n < asked_;
  if (n > 0) {
    // The next batch holds about kBatchBytes.
    const std::size_t perRow = std::max<std::size_t>(1, PQresultMemorySize(r) / static_cast<std::size_t>(n));
    asked_ = static_cast<int>(std::clamp<std::size_t>(kBatchBytes / perRow, 1, kBatchRows));
  }
  return r;
}

bool TPostgresCursorStream::StepEngine() {
  if (batch_ != nullptr && ++row_ < rows_) return true;
  DropBatch();
  PGresult* r = std::exchange(held_, nullptr);
  NoteHeld(0, 0);
  if (r == nullptr && failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
  if (r == nullptr && done_) return false;
  if (r == nullptr && inFlight_) {
    r = Receive();
    if (PQntuples(r) == 0) {
      PQclear(r);
      r = nullptr;
    }
  }
  if (r == nullptr) {
    done_ = true;
    owner_.EndCursor(cursor_, nullptr);
    return false;
  }
  batch_ = r;
  rows_ = PQntuples(r);
  row_ = 0;
  if (!lastBatch_) Ask();
  return true;
}

void TPostgresCursorStream::EndEngine() {
  DropBatch();
  rows_ = row_ = 0;
  if (held_ != nullptr) PQclear(held_);
  held_ = nullptr;
  NoteHeld(0, 0);
  if (done_) return;
  done_ = true;
  owner_.AbandonCursor(cursor_, inFlight_);
}


} // namespace

std::unique_ptr<TBackend> OpenPostgres(const std::vector<TConnectionPair>& pairs,
                                       const std::string& user, const std::string& password) {
  std::vector<std::string> keys, values;
  auto set = [&](const std::string& k, const std::string& v) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k) {
        values[i] = v;
        return;
      }
    keys.push_back(k);
    values.push_back(v);
  };
  set("connect_timeout", "10");
  PQconninfoOption* known = PQconndefaults();
  auto freeKnown = ScopeExit([&] { PQconninfoFree(known); });
  for (const TConnectionPair& p : pairs) {
    const std::string k = LowerCase(p.Key);
    if (k == "provider") continue;
    if (k == "host" || k == "server") set("host", p.Value);
    else if (k == "port") set("port", p.Value);
    else if (k == "database" || k == "initial catalog") set("dbname", p.Value);
    else if (k == "user id" || k == "uid" || k == "user") set("user", p.Value);
    else if (k == "password" || k == "pwd") set("password", p.Value);
    else
      for (PQconninfoOption* o = known; o != nullptr && o->keyword != nullptr; ++o)
        if (k == o->keyword) set(k, p.Value);
  }
  if (!user.empty()) set("user", user);
  if (!password.empty()) set("password", password);
  set("client_encoding", "UTF8");
  std::vector<const char*> k, v;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    k.push_back(keys[i].c_str());
    v.push_back(values[i].c_str());
  }
  k.push_back(nullptr);
  v.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(k.data(), v.data(), 0);
  if (conn == nullptr) RaiseDataError("PostgreSQL", "out of memory", "");
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string text = TrimMessage(PQerrorMessage(conn)) + PgWhere(conn);
    PQfinish(conn);
    RaiseDataError("PostgreSQL", text, "08001");
  }
  auto backend = std::make_unique<TPostgresBackend>(conn);
  backend->Session();
  return backend;
}

TPostgresRows DecodePostgresRecording(const std::string& recording) {
  std::size_t at = 0;
  const auto take = [&](std::size_t n) {
    if (recording.size() - at < n) RaiseDataError("PostgreSQL", "the recorded result is cut short", "");
    const char* p = recording.data() + at;
    at += n;
    return p;
  };
  if (recording.compare(0, 8, "SKPGROWS") != 0) RaiseDataError("PostgreSQL", "not a recorded result", "");
  at = 8;
  const int columns = static_cast<int>(ReadBig(take(2), 2));
  std::vector<std::string> names(static_cast<std::size_t>(columns));
  std::vector<PGresAttDesc> attrs(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    PGresAttDesc& a = attrs[static_cast<std::size_t>(c)];
    std::memset(&a, 0, sizeof a);
    a.typid = static_cast<Oid>(ReadBig(take(4), 4));
    a.atttypmod = static_cast<std::int32_t>(ReadBig(take(4), 4));
    a.format = static_cast<unsigned char>(*take(1)) == 0 ? 0 : 1;
    const std::size_t n = static_cast<unsigned char>(*take(1));
    names[static_cast<std::size_t>(c)].assign(take(n), n);
    a.typlen = -1;
  }
  for (int c = 0; c < columns; ++c) attrs[static_cast<std::size_t>(c)].name = names[static_cast<std::size_t>(c)].data();
  PGresult* res = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
  if (res == nullptr) RaiseDataError("PostgreSQL", "out of memory", "");
  auto freeResult = ScopeExit([&] { PQclear(res); });
  if (columns > 0 && !PQsetResultAttrs(res, columns, attrs.data())) RaiseDataError("PostgreSQL", "out of memory", "");
  const std::uint64_t rows = ReadBig(take(4), 4);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (columns == 0) break;
    for (int c = 0; c < columns; ++c) {
      const std::int32_t len = static_cast<std::int32_t>(ReadBig(take(4), 4));
      if (len < -1) RaiseDataError("PostgreSQL", "a recorded value has a negative length", "");
      const char* value = len < 0 ? nullptr : take(static_cast<std::size_t>(len));
      if (!PQsetvalue(res, static_cast<int>(r), c, const_cast<char*>(value), len))
        RaiseDataError("PostgreSQL", "out of memory", "");
    }
  }
  TPostgresRows out;
  for (int c = 0; c < PQnfields(res); ++c)
    out.Columns.push_back(PostgresColumnType(PQfname(res, c), PQftype(res, c), PQfmod(res, c)));
  for (int r = 0; r < PQntuples(res); ++r) {
    TRow row;
    for (int c = 0; c < PQnfields(res); ++c) {
      const TColumn& info = out.Columns[static_cast<std::size_t>(c)];
      // The value read from a copy of its own exact size: the library keeps
      // the values of a result side by side in its blocks, where reading
      // past one value reads the next unseen.
      TPgValue value = ResultValue(res, r, c);
      const std::unique_ptr<char[]> exact(new char[static_cast<std::size_t>(value.Null ? 0 : value.Size)]);
      if (!value.Null && value.Size > 0) std::memcpy(exact.get(), value.Data, static_cast<std::size_t>(value.Size));
      value.Data = exact.get();
      row.push_back(ReadValue(value, info));
      const TCell cell = ResultCell(value, info);
      // The engine cell and the value agree, as the stream's typed reads rely on.
      if ((cell.Kind == TCell::TKind::Null) != row.back().IsNull())
        RaiseDataError("PostgreSQL", "a cell and its value disagree on NULL", "");
      // A number cell is the value's number, and the value a row kept as
      // that cell gives is the value itself.
      const bool number = cell.Kind == TCell::TKind::Integer || cell.Kind == TCell::TKind::Float;
      if (number) {
        const Variant& v = row.back();
        bool same = false;
        if (cell.Kind == TCell::TKind::Integer) {
          same = v.AsInt64() == cell.Int;
        } else {
          const double d = v.AsDouble();
          same = std::memcmp(&d, &cell.Float, sizeof d) == 0;
        }
        const Variant kept = KeptCellValue(cell, info);
        if (!same || kept.VarType() != v.VarType() || kept.AsString() != v.AsString())
          RaiseDataError("PostgreSQL", "a number cell and its value disagree", "");
      }
    }
    out.Rows.push_back(std::move(row));
  }
  return out;
}

} // namespace data::detail

namespace data {

std::chrono::milliseconds SetPostgresLockTimeout(std::chrono::milliseconds timeout) {
  return std::chrono::milliseconds(detail::gLockTimeoutMs.exchange(timeout.count()));
}

std::chrono::milliseconds PostgresLockTimeout() { return std::chrono::milliseconds(detail::gLockTimeoutMs.load()); }

} // namespace data
