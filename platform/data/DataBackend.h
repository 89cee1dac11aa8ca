// The engines behind Connection and Recordset (internal to platform/data).
#pragma once

#include "platform/data/DataAccess.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace data::detail {

/// A result column as the field list shows it. Type 0: a type the layer does
/// not read (the column gets no field).
struct TColumn {
  std::string Name;
  int Type = 0;
  int DefinedSize = 0;
  int Scale = 0;
};

using TRow = std::vector<Variant>;

/// The most bytes of blocks and cells a connection keeps for its next
/// stream.
inline constexpr std::size_t kSpareBytes = 4u << 20;

/// A value of the current row as the engine holds it, read without making a
/// Variant. Text and Bytes view the engine's memory: valid until the stream
/// moves or is buffered. Other: a value only Value() reads right (dates,
/// decimals, PostgreSQL booleans).
///
/// A cell holds one value of its kind only: Int (Integer; an Other cell kept
/// in memory: its index there), Float (Float) or Data (Text, Bytes) share
/// their memory, so that a window of rows read into memory takes 24 bytes a
/// column. Read the member of the cell's kind.
struct TCell {
  enum class TKind : std::uint8_t { Null, Integer, Float, Text, Bytes, Other };
  TKind Kind = TKind::Null;
  union {
    std::int64_t Int = 0;
    double Float;
    const std::uint8_t* Data;
  };
  std::size_t Size = 0;
};
static_assert(sizeof(TCell) == 24);

/// The Variant of a cell whose engine reads it as it stands: a float, a
/// text, bytes or Null (an integer is the engine's to read by its column).
inline Variant PlainCellValue(const TCell& cell) {
  switch (cell.Kind) {
  case TCell::TKind::Float:
    return Variant(cell.Float);
  case TCell::TKind::Text:
    return Variant(cell.Size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(cell.Data), cell.Size));
  case TCell::TKind::Bytes:
    return Variant(cell.Size == 0 ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(cell.Data, cell.Data + cell.Size));
  default:
    return Variant::MakeNull();
  }
}

/// A forward-only result. Rows come from the engine one at a time; the
/// current row stays in the engine's memory and its columns are read on
/// demand, until Buffer() reads it and every remaining row into memory (the
/// engine is then free for other statements).
class TStream {
public:
  virtual ~TStream() = default;
  virtual const std::vector<TColumn>& Columns() const = 0;
  /// Moves to the next row; false at the end.
  bool Next() {
    if (!buffered_) return live_ = StepEngine();
    live_ = false;
    if (readRows_ >= keptRows_) {
      current_ = kNoRow;
      // A failure met while the rows were read for another statement ends
      // them (HoldFailure).
      if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
      if (!enginePending_) return false;
      // The rows read ahead are given: the engine's row after them is next.
      Resume();
      return live_ = true;
    }
    current_ = inPlace_ ? readRows_++ : readRows_++ * Columns().size();
    return true;
  }
  /// The next row as Variants; false at the end.
  bool NextRow(TRow& row) {
    if (!Next()) return false;
    row.clear();
    for (std::size_t c = 0; c < Columns().size(); ++c) row.push_back(Value(static_cast<int>(c)));
    return true;
  }
  /// A column of the current row.
  Variant Value(int column) const {
    if (live_) return EngineValue(column);
    if (current_ == kNoRow) return Variant();
    if (inPlace_) return PlacedValue(places_[current_], column);
    const TCell& cell = kept_[current_ + static_cast<std::size_t>(column)];
    if (cell.Kind == TCell::TKind::Other) return keptOthers_[static_cast<std::size_t>(cell.Int)];
    return KeptValue(column, cell);
  }
  /// A column of the current row as a cell; a number that the engine's
  /// Value converts by its column (see ConvertsNumbers) is an Other cell,
  /// read through Value.
  TCell Cell(int column) const {
    TCell cell;
    if (live_)
      cell = EngineCell(column);
    else if (current_ != kNoRow)
      cell = inPlace_ ? PlacedCell(places_[current_], column) : kept_[current_ + static_cast<std::size_t>(column)];
    if ((cell.Kind == TCell::TKind::Integer || cell.Kind == TCell::TKind::Float) && ConvertsNumbers(column))
      cell.Kind = TCell::TKind::Other;
    return cell;
  }
  /// Reads the current row and the rows after it into memory; the engine is
  /// then free for other statements. With `maxBytes`, the rows kept (the
  /// current one, kept whatever its size, counted) take at most that many
  /// bytes: the engine's read of the rest ends at the first row that would
  /// pass it, and the stream ends with the last row kept. With `keyColumn`
  /// (an integer column; -1: none) the read ends only where the key
  /// changes: the rows of one key (one shape stored in several rows) are
  /// kept whole, past `maxBytes` if need be. Returns the bytes of the rows
  /// kept.
  ///
  /// Rows read ahead (ReadAhead) are kept, and the read goes on from the
  /// engine's row after them.
  std::size_t Buffer(std::size_t maxBytes = static_cast<std::size_t>(-1), int keyColumn = -1) {
    return Keep(maxBytes, keyColumn, false);
  }
  /// Reads the rows after the current one into memory while they take at
  /// most `maxBytes`, for a statement that needs the engine: true when the
  /// engine's read ended within them (the engine is then free, and the
  /// stream ends with the last row kept). Otherwise the engine stays on the
  /// first row not read (its read open) and the stream, once it has given
  /// the rows kept, reads on from there; a second ReadAhead before then
  /// reads nothing more.
  bool ReadAhead(std::size_t maxBytes) {
    if (!buffered_) Keep(maxBytes, -1, true);
    return !enginePending_;
  }
  /// Whether the engine's read is open: rows are read from it on demand,
  /// or after the rows read ahead.
  bool EngineOpen() const { return !buffered_ || enginePending_; }
  /// The rows and bytes kept in memory now (Buffer, ReadAhead), not yet
  /// given.
  /// Rows held for a statement beside the read (Settle) count with them.
  std::size_t KeptRows() const { return keptRows_ - std::min(readRows_, keptRows_) + heldRows_; }
  std::size_t KeptBytes() const { return keptBytes_ + heldBytes_; }

private:
  std::size_t Keep(std::size_t maxBytes, int keyColumn, bool keepEngine) {
    if (buffered_ && !enginePending_) return 0;
    const bool resumed = enginePending_;
    enginePending_ = false;
    if (!buffered_) inPlace_ = KeepsInPlace();
    // The engine's current row is read (its cells appended to kept_ at
    // `row`, viewing the engine's memory; kept in place, only counted),
    // then kept or left.
    std::size_t row = 0;
    const auto read = [&] {
      row = kept_.size();
      return inPlace_ ? EngineRowBytes() : ReadEngineCells();
    };
    const auto keep = [&] {
      if (inPlace_) {
        places_.push_back(PlaceEngineRow());
        keptRows_ = places_.size();
      } else {
        KeepEngineCells(row);
      }
    };
    const auto keyOf = [&] {
      const TCell k = keyColumn < 0 ? TCell{}
                      : inPlace_    ? EngineCell(keyColumn)
                                    : kept_[row + static_cast<std::size_t>(keyColumn)];
      return std::pair<TCell::TKind, std::int64_t>{k.Kind, k.Kind == TCell::TKind::Integer ? k.Int : 0};
    };
    std::size_t bytes = 0;
    std::pair<TCell::TKind, std::int64_t> lastKey{TCell::TKind::Other, 0};
    bool keyed = false;
    if (live_) {
      bytes += read();
      lastKey = keyOf();
      keyed = true;
      current_ = inPlace_ ? places_.size() : row;
      keep();
      readRows_ = keptRows_;
      live_ = false;
    }
    buffered_ = true;
    // The engine's row read ahead earlier comes first.
    bool pending = resumed;
    try {
      while (std::exchange(pending, false) || StepEngine()) {
        const std::size_t size = read();
        const auto key = keyOf();
        const bool sameKey = keyColumn >= 0 && keyed && key.first == TCell::TKind::Integer && key == lastKey;
        lastKey = key;
        keyed = true;
        if (size > maxBytes - std::min(bytes, maxBytes) && !sameKey) {
          kept_.resize(row);
          if (keepEngine)
            enginePending_ = true;
          else
            EndEngine();
          break;
        }
        bytes += size;
        keep();
      }
    } catch (...) {
      // The rows kept before the engine failed stay counted.
      keptBytes_ += bytes;
      throw;
    }
    keptBytes_ += bytes;
    return bytes;
  }

public:
  bool Buffered() const { return buffered_; }

protected:
  /// Leaves the engine free for another statement of the transaction the
  /// read belongs to while the read stays open in the engine, holding at
  /// most the rows already on their way from it (noted with NoteHeld);
  /// false when the engine's read cannot stay open beside a statement (the
  /// stream is then read into memory).
  virtual bool Settle() { return false; }
  /// Readies the read to outlive the transaction it reads in, its rest
  /// kept by the engine past the commit (a cursor held past it), the
  /// stream holding at most the rows already on their way (as Settle); a
  /// read in a transaction of its own has that transaction committed, so
  /// that it keeps no table from a change of its definition. False when
  /// the engine cannot keep it so (the stream is then read into memory).
  virtual bool KeepPastCommit() { return false; }
  /// The rows and bytes a stream holds for a statement beside it (Settle),
  /// not yet given; counted as kept.
  void NoteHeld(std::size_t rows, std::size_t bytes) {
    heldRows_ = rows;
    heldBytes_ = bytes;
  }
  /// Takes a failure the engine met while the stream was read for another
  /// statement (TBackend::Tally) as the stream's own: its engine read ends
  /// there, and the stream raises it where it reaches it, after the rows it
  /// kept, instead of ending early.
  void HoldFailure(std::exception_ptr failure) {
    failure_ = std::move(failure);
    buffered_ = true;
    enginePending_ = false;
    live_ = false;
  }
  /// Drops the rows a stream kept of the engine's memory (KeepsInPlace),
  /// save the engine's current row: a stream that read ahead and gave its
  /// rows reads on from the engine.
  virtual void DropPlacedRows() {}
  /// Moves the engine to its next row; false at the end.
  virtual bool StepEngine() = 0;
  /// A column of the engine's current row.
  virtual Variant EngineValue(int column) const = 0;
  virtual TCell EngineCell(int column) const = 0;
  /// The Variant EngineValue gives for a value whose cell (EngineCell) is
  /// `cell`, of kind Null, Integer, Float, Text or Bytes; its Data may lie
  /// elsewhere than the engine's memory (a row read into memory).
  virtual Variant KeptValue(int column, const TCell& cell) const = 0;
  /// Whether the engine's Value gives an Integer or Float cell of the
  /// column as another number than the cell's own (a SQLite SMALLINT,
  /// SINGLE or BOOLEAN): such a cell is kept as it stands and converted by
  /// KeptValue, and the typed reads take the Value.
  virtual bool ConvertsNumbers(int /*column*/) const { return false; }
  /// Ends the engine's read before its last row (the rows left are not
  /// read): the statement, cursor or transaction that held it is gone.
  virtual void EndEngine() = 0;

  // An engine whose rows stay in memory of their own once read (a batch of
  // rows the client library hands over whole) keeps them there when the
  // stream is buffered: a kept row is then its place in that memory, and
  // its cells are read from there when asked, as the engine's current row
  // is. Nothing is copied and no cell is read that nobody asks for.
  /// Whether Buffer keeps the engine's rows in place.
  virtual bool KeepsInPlace() const { return false; }
  /// Keeps the engine's current row where it lies (valid until the stream
  /// goes) and returns its place.
  virtual std::uint64_t PlaceEngineRow() { return 0; }
  /// The bytes Buffer counts for the engine's current row: a word for each
  /// column, and the length of each text and byte string (as the row's
  /// cells count).
  virtual std::size_t EngineRowBytes() const { return 0; }
  /// EngineCell and EngineValue of a row kept at `place`.
  virtual TCell PlacedCell(std::uint64_t /*place*/, int /*column*/) const { return TCell{}; }
  virtual Variant PlacedValue(std::uint64_t /*place*/, int /*column*/) const { return Variant(); }

private:
  /// Back to reading from the engine, whose current row is the one after
  /// the rows read ahead; their memory is dropped (the blocks kept for the
  /// next read ahead).
  void Resume() {
    buffered_ = enginePending_ = false;
    kept_.clear();
    keptOthers_.clear();
    keptRows_ = readRows_ = keptBytes_ = 0;
    current_ = kNoRow;
    if (inPlace_) DropPlacedRows();
    places_.clear();
    if (spare_ != nullptr)
      SpareBlocks(*spare_, blocks_);
    else
      blocks_.clear();
  }
  /// Appends the cells of the engine's current row to kept_ (viewing the
  /// engine's memory until KeepEngineCells) and returns the row's bytes: its
  /// texts and byte strings, and a word for each column.
  std::size_t ReadEngineCells() {
    std::size_t bytes = 0;
    const std::size_t columns = Columns().size();
    for (std::size_t c = 0; c < columns; ++c) {
      kept_.push_back(EngineCell(static_cast<int>(c)));
      bytes += sizeof(Variant) + kept_.back().Size;
    }
    return bytes;
  }

  // Rows read into memory are kept as their cells, one after another (a
  // cell per column, row after row): a row costs no allocation of its own
  // and no Variant; Value() makes one when a column is asked. Text and
  // byte values (geometries) are copied into the stream's blocks, the
  // cells viewing them there. A value only the engine's Value() reads
  // right (an Other cell: dates, decimals, PostgreSQL booleans) is kept as that
  // Variant in keptOthers_, the cell's Int its index there.
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  // A block of memory that byte values are copied into one after another:
  // a row costs a copy, not an allocation of its own, and the blocks are
  // used again by the connection's next stream (see TBackend).
  struct TBlock {
    std::unique_ptr<std::uint8_t[]> Data;
    std::size_t Size = 0;
    std::size_t Used = 0;
  };
  /// Keeps the row whose cells ReadEngineCells appended at `row`: its
  /// texts and byte strings copied into the blocks, its Other values read
  /// as Variants.
  void KeepEngineCells(std::size_t row);
  /// A copy of `size` bytes in the stream's blocks.
  const std::uint8_t* KeepBytes(const std::uint8_t* data, std::size_t size);
  /// Moves `blocks` into `spare` while all kept there take at most
  /// kSpareBytes (the rest is freed): a window of rows fits in them, and the
  /// memory an idle connection holds stays small.
  static void SpareBlocks(std::vector<TBlock>& spare, std::vector<TBlock>& blocks);

  friend class TBackend;
  bool buffered_ = false;
  // Whether the engine stays on a row not yet given after the rows kept
  // (ReadAhead).
  bool enginePending_ = false;
  std::size_t keptBytes_ = 0;
  std::size_t heldRows_ = 0, heldBytes_ = 0;
  // A failure met reading the stream for another statement (HoldFailure).
  std::exception_ptr failure_;
  // Whether the current row is the engine's (else the kept row at current_).
  bool live_ = false;
  // The cells of the rows kept, the rows kept and those moved to; the
  // first cell of the current kept row (kNoRow: none).
  std::vector<TCell> kept_;
  std::vector<Variant> keptOthers_;
  std::size_t keptRows_ = 0, readRows_ = 0;
  std::size_t current_ = kNoRow;
  // Rows kept in place (KeepsInPlace): their places, current_ an index
  // among them.
  bool inPlace_ = false;
  std::vector<std::uint64_t> places_;
  std::vector<TBlock> blocks_;
  // The connection's blocks kept for its next stream (null when the stream
  // is not registered).
  std::vector<TBlock>* spare_ = nullptr;
};

/// Raised, before it did anything, by a statement that needs the engine
/// while reads of the connection are open that did not end within their
/// window (TBackend::FreeEngine): the connection runs it on a session of
/// its own.
struct EEngineHeld {};

class TBackend {
public:
  virtual ~TBackend() = default;
  virtual TEngine Engine() const = 0;
  /// A query's rows; `params` bound to $1.. / ?. `fetchAll`: the caller
  /// reads every row at once (an engine need not page through a cursor).
  /// `firstRows`: the rows an engine that pages through a cursor reads in
  /// its first batch (0: its own choice; see Recordset::SetFirstBatch).
  virtual std::unique_ptr<TStream> Query(const std::string& sql, const std::vector<Variant>& params,
                                         bool fetchAll = false, int firstRows = 0) = 0;
  /// A statement; `returning` (when given) receives the first row it returns.
  virtual std::int64_t Execute(const std::string& sql, const std::vector<Variant>& params,
                               TRow* returning) = 0;
  /// Checks one statement without running it (raises as Execute would for
  /// a statement the engine refuses).
  virtual void Prepare(const std::string& sql) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
  /// Whether a failed statement must leave the transaction usable (see
  /// Connection::SetRecoverable); engines that keep it usable anyway
  /// ignore it.
  virtual void SetRecoverable(bool) {}
  /// The select list item of the hidden row key ("rowid" / "ctid").
  virtual std::string KeyColumn() const = 0;
  /// The condition that picks the row whose key is parameter n.
  virtual std::string KeyCompare(int n) const = 0;
  /// The placeholder of parameter n (1-based).
  virtual std::string Placeholder(int n) const = 0;
  /// A column name as the engine returned it, quoted so that a statement
  /// takes it exactly, keywords (WHEN, ORDER) and letter case included.
  /// Both engines follow standard SQL: double quotes, an inner one doubled.
  virtual std::string QuoteIdentifier(const std::string& name) const {
    std::string out = "\"";
    for (const char ch : name) {
      if (ch == '"') out += '"';
      out += ch;
    }
    return out + '"';
  }
  /// The suffix of an INSERT or UPDATE that returns the new key ('' when
  /// the engine gives the key otherwise).
  virtual std::string ReturningKey() const = 0;
  /// The key of the row the last INSERT made (engines without RETURNING).
  virtual Variant LastInsertKey() = 0;

  /// Streams register themselves so that a statement that needs the engine
  /// alone can buffer them first.
  void Register(TStream* stream) {
    streams_.push_back(stream);
    stream->spare_ = &spare_;
    stream->kept_ = std::move(spareCells_);
    stream->kept_.clear();
  }
  /// Also takes back the stream's blocks and cells for the next stream: a
  /// walk that reads its rows a window at a time copies them into the same
  /// memory.
  void Unregister(TStream* stream) {
    stream->spare_ = nullptr;
    TStream::SpareBlocks(spare_, stream->blocks_);
    if (stream->kept_.capacity() * sizeof(TCell) <= kSpareBytes) spareCells_ = std::move(stream->kept_);
    stream->kept_ = {};
    for (std::size_t i = 0; i < streams_.size(); ++i)
      if (streams_[i] == stream) {
        streams_.erase(streams_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  /// Reads every open stream into memory (the engine is then free).
  void BufferStreams() {
    for (TStream* s : streams_) Tally(*s, [](TStream& t) { t.Buffer(); });
  }
  /// Frees the engine for another statement of the transaction the open
  /// streams but `except` read in: each stream whose read stays open beside
  /// it holds only what was on its way (Settle); the others are read into
  /// memory.
  void SettleStreams(const TStream* except = nullptr) {
    for (TStream* s : streams_) {
      if (s == except) continue;
      Tally(*s, [](TStream& t) {
        if (!t.Settle()) t.Buffer();
      });
    }
  }
  /// Readies the open streams for the commit of the transaction they read
  /// in: each whose rest the engine keeps past it holds only what was on
  /// its way (KeepPastCommit); the others are read into memory.
  void KeepStreamsPastCommit() {
    for (TStream* s : streams_)
      Tally(*s, [](TStream& t) {
        if (!t.KeepPastCommit()) t.Buffer();
      });
  }
  /// Lets go of the tables the open reads keep from a statement that takes
  /// a table alone (KeepsReadersOut) on another session: by default the
  /// reads are read into memory.
  virtual void ReleaseTables() { BufferStreams(); }
  /// The most a statement beside an open read has the engine read into
  /// memory ahead of each stream (see FreeEngine).
  static constexpr std::size_t kBesideWindow = 1u << 20;
  /// Reads ahead each open stream by at most kBesideWindow (ReadAhead), for
  /// a statement that needs the engine: true when every read ended within
  /// its window (the engine is free). Otherwise the reads stay open and the
  /// statement runs elsewhere (EEngineHeld).
  bool FreeEngine() {
    bool free = true;
    for (TStream* s : streams_) Tally(*s, [&](TStream& t) { free = t.ReadAhead(kBesideWindow) && free; });
    return free;
  }
  /// Whether a stream's read is open in the engine.
  bool HoldsEngine() const {
    for (const TStream* s : streams_)
      if (s->EngineOpen()) return true;
    return false;
  }
  /// Whether a statement may run in the engine while a read of this
  /// connection is open (SQLite: yes, unless it needs a lock another program
  /// holds; PostgreSQL: never).
  virtual bool RunsBesideReads() const = 0;
  /// Whether `sql` takes tables that the open reads of the connection's
  /// other sessions would keep it from (PostgreSQL: a change of a table's
  /// definition waits for every reader of the table).
  virtual bool KeepsReadersOut(const std::string& /*sql*/) const { return false; }
  /// What statements beside open reads read into memory: the rows and
  /// bytes, and the most bytes the streams held at once after one of them.
  struct TBeside {
    std::uint64_t Rows = 0;
    std::uint64_t Bytes = 0;
    std::size_t PeakBytes = 0;
  };
  const TBeside& Beside() const { return beside_; }

protected:
  std::vector<TStream*> streams_;

private:
  /// Runs `read` on a stream and counts what it read into memory.
  // A failure the engine meets reading a stream for another statement
  // (its query failing further on, its transaction gone) is the stream's:
  // the walk raises it where it reaches it, and the statement goes on. A
  // database out of reach (a lost connection, a lock waited for in vain)
  // fails the statement too.
  template <class F> void Tally(TStream& s, F&& read) {
    const std::size_t rows = s.KeptRows(), bytes = s.KeptBytes();
    try {
      read(s);
    } catch (const EDataUnavailable&) {
      throw;
    } catch (const EDataError&) {
      s.HoldFailure(std::current_exception());
    }
    if (s.KeptBytes() > bytes) {
      beside_.Rows += s.KeptRows() - std::min(rows, s.KeptRows());
      beside_.Bytes += s.KeptBytes() - bytes;
    }
    std::size_t held = 0;
    for (const TStream* t : streams_) held += t->KeptBytes();
    beside_.PeakBytes = std::max(beside_.PeakBytes, held);
  }
  TBeside beside_;
  std::vector<TStream::TBlock> spare_;
  std::vector<TCell> spareCells_;
};

/// Opens a SQLite file; read-only when `readOnly` or when the file may not
/// be written. The file's journal mode is left as it is.
std::unique_ptr<TBackend> OpenSqlite(const std::string& path, bool readOnly);
std::unique_ptr<TBackend> OpenPostgres(const std::vector<TConnectionPair>& pairs,
                                       const std::string& user, const std::string& password);

/// Field type of a SQLite declared type (0: decide by value).
TColumn SqliteColumnType(const std::string& name, const std::string& declType);
/// Field type of a PostgreSQL type OID and modifier (Type 0: not read).
TColumn PostgresColumnType(const std::string& name, unsigned oid, int typmod);

/// A result recorded as the PostgreSQL client hands it over, decoded without a
/// server by the engine's own row decoding. The recording's bytes: "SKPGROWS",
/// a big-endian u16 column count, per column its type OID (u32), modifier
/// (i32), format (u8: 0 text, 1 binary) and name (u8 length, bytes); then a
/// u32 row count and, per row and column, an i32 length (-1: NULL) and that
/// many bytes. Raises EDataError for a damaged recording or value. Each value
/// is read from a copy of its own exact size, so that a read past it shows
/// under the sanitizers (in the client's result it would read the next one).
struct TPostgresRows {
  std::vector<TColumn> Columns;
  std::vector<TRow> Rows;
};
TPostgresRows DecodePostgresRecording(const std::string& recording);

/// OLE days of an ISO text "YYYY-MM-DD[ HH:MM:SS[.fff]]" or "HH:MM:SS";
/// false when the text is not one.
bool IsoToDays(const std::string& text, double& days);
/// "YYYY-MM-DD HH:MM:SS[.fff]" of OLE days.
std::string DaysToIso(double days);

/// The state of a wait for another connection's lock that gave up
/// (PostgreSQL's lock_not_available; SQLite's busy takes it too).
inline constexpr const char* kLockTimeoutState = "55P03";

/// Counts a SQLite wait for another connection's lock begun at `at`.
void NoteLockWaitBegun(std::chrono::steady_clock::time_point at);
/// Counts a wait for another connection's lock that gives up now, and
/// records when it began (SQLite) and gave up.
void NoteLockWaitGaveUp(std::chrono::steady_clock::time_point began, std::chrono::steady_clock::time_point at);
/// "<engine>: <text> (SQLSTATE x)" ('' state: no parenthesis); the lock
/// timeout's state raises EDataLockTimeout.
[[noreturn]] void RaiseDataError(const std::string& engine, const std::string& text,
                                 const std::string& sqlState);
[[noreturn]] void RaiseConnectionLost(const std::string& text);

} // namespace data::detail
