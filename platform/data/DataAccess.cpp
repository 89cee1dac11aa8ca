// Connection strings, Connection, Recordset and Field over the engines of
// DataBackend.h.
#include "platform/data/DataBackend.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace data {

using detail::TRow;

namespace detail {

// Copies one row's engine-owned cells into memory the stream owns. Text and bytes are copied by
// KeepBytes. An Other value goes into keptOthers_, and the cell's Int becomes its index there. row
// is the index in kept_ of the row's first cell.
void TStream::KeepEngineCells(std::size_t row) {
  const std::size_t columns = Columns().size();
  for (std::size_t c = 0; c < columns; ++c) {
    TCell& cell = kept_[row + c];
    switch (cell.Kind) {
    case TCell::TKind::Text:
    case TCell::TKind::Bytes:
      cell.Data = KeepBytes(cell.Data, cell.Size);
      break;
    case TCell::TKind::Other:
      cell.Int = static_cast<std::int64_t>(keptOthers_.size());
      keptOthers_.push_back(EngineValue(static_cast<int>(c)));
      break;
    default:
      break;
    }
  }
  ++keptRows_;
}

const std::uint8_t* TStream::KeepBytes(const std::uint8_t* data, std::size_t size) {
  // Values up to a quarter of a block share blocks (a block wastes at most
  // that); a larger one has a block of its own, kept before the shared one.
  constexpr std::size_t kBlockBytes = 256u << 10;
  // An empty value gets a null pointer, so readers must rely on Size.
  if (size == 0) return nullptr;
  const bool own = size > kBlockBytes / 4;
  // A new block is needed for an oversized value, for the first value, or when the last block
  // lacks room.
  if (own || blocks_.empty() || blocks_.back().Size - blocks_.back().Used < size) {
    // An oversized value may take any spare block big enough. A shared value takes only one no
    // larger than kBlockBytes, so shared blocks keep their size.
    TBlock block;
    // A spare block the value fits in, else a new one.
    if (spare_ != nullptr)
      for (std::size_t i = 0; i < spare_->size(); ++i)
        if ((*spare_)[i].Size >= size && (own || (*spare_)[i].Size <= kBlockBytes)) {
          block = std::move((*spare_)[i]);
          spare_->erase(spare_->begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
    if (block.Data == nullptr) {
      block.Size = own ? size : kBlockBytes;
      block.Data = std::make_unique_for_overwrite<std::uint8_t[]>(block.Size);
    }
    block.Used = 0;
    // The oversized block goes before the last one, so the shared block stays last and keeps
    // filling.
    if (own && !blocks_.empty())
      blocks_.insert(blocks_.end() - 1, std::move(block));
    else
      blocks_.push_back(std::move(block));
  }
  // With blocks [S] and a 100 KB value (more than 64 KB), a new block O gives [O, S] and the value
  // is copied into O. A following 5 KB value goes into S if it fits.
  TBlock& b = own && blocks_.size() > 1 ? blocks_[blocks_.size() - 2] : blocks_.back();
  std::uint8_t* out = b.Data.get() + b.Used;
  std::memcpy(out, data, size);
  b.Used += size;
  return out;
}

// Blocks move to spare while the total stays within kSpareBytes, earliest first. The rest are
// freed by clear.
void TStream::SpareBlocks(std::vector<TBlock>& spare, std::vector<TBlock>& blocks) {
  std::size_t kept = 0;
  for (const TBlock& b : spare) kept += b.Size;
  for (TBlock& b : blocks)
    if (kept + b.Size <= kSpareBytes) {
      kept += b.Size;
      spare.push_back(std::move(b));
    }
  blocks.clear();
}

} // namespace detail

// Splits key=value pairs at ';'. Outer double quotes are stripped, keys and values are trimmed,
// and empty keys are dropped. Duplicates stay in order, and PairValue returns the first. A quoted
// value runs to its matching quote, and text after it up to ';' is dropped. Provider=X; Data
// Source='a;b.db' gives {Provider, X} and {Data Source, a;b.db}. A part with no '=' gives its key
// with an empty value.
std::vector<TConnectionPair> ParseConnectionString(const std::string& text) {
  std::vector<TConnectionPair> pairs;
  std::string s = Trim(text);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  std::size_t i = 0;
  while (i < s.size()) {
    std::string key;
    while (i < s.size() && s[i] != '=' && s[i] != ';') key += s[i++];
    std::string value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        const char q = s[i++];
        while (i < s.size() && s[i] != q) value += s[i++];
        if (i < s.size()) ++i;
        while (i < s.size() && s[i] != ';') ++i;
      } else {
        while (i < s.size() && s[i] != ';') value += s[i++];
      }
    }
    if (i < s.size() && s[i] == ';') ++i;
    key = Trim(key);
    if (!key.empty()) pairs.push_back({key, Trim(value)});
  }
  return pairs;
}

namespace {

std::string PairValue(const std::vector<TConnectionPair>& pairs, const std::string& key) {
  // Keys match case-insensitively. A missing key gives an empty string.
  for (const TConnectionPair& p : pairs)
    if (SameText(p.Key, key)) return p.Value;
  return "";
}

bool StartsWithText(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// A relative file against the runtime's current folder: the exact name, then
// a case-blind match of the file name in its folder.
std::string ResolveFile(const std::string& source) {
  // The in-memory name and an empty source are returned as they are, never turned into paths.
  if (source == ":memory:" || source.empty()) return source;
  std::string path = ToSlashes(source);
  if (path.front() != '/') {
    std::string dir = GetCurrentDir();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    path = dir + path;
  }
  // The exact path is tried first, then a case-blind scan of its folder. error_code keeps a
  // missing folder from throwing. With no match the built path is returned.
  if (FileExists(path)) return path;
  namespace fs = std::filesystem;
  const fs::path p(path);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(p.parent_path(), ec))
    if (SameText(entry.path().filename().string(), p.filename().string())) return entry.path().string();
  return path;
}

bool IsFileProvider(const std::string& provider) {
  return StartsWithText(provider, "Microsoft.Jet.OLEDB") || StartsWithText(provider, "Microsoft.ACE.OLEDB") ||
         SameText(provider, "SQLite");
}

} // namespace

std::string DataSourceFile(const std::string& connectionString) {
  const std::vector<TConnectionPair> pairs = ParseConnectionString(connectionString);
  // An empty result means the provider is not file-based or the database is in memory.
  if (!IsFileProvider(PairValue(pairs, "Provider"))) return "";
  const std::string source = PairValue(pairs, "Data Source");
  if (source == ":memory:") return "";
  return ResolveFile(source);
}

// ---- Connection -------------------------------------------------------------------

Connection::Connection() = default;
Connection::~Connection() = default;

void Connection::Open(const std::string& connectionString, const std::string& user,
                      const std::string& password, int /*options*/) {
  // Opening again drops all sessions of the previous open first.
  Close();
  const std::vector<TConnectionPair> pairs = ParseConnectionString(connectionString);
  const std::string provider = PairValue(pairs, "Provider");
  if (IsFileProvider(provider)) {
    const std::string source = PairValue(pairs, "Data Source");
    if (source.empty()) detail::RaiseDataError("SQLite", "the connection string names no Data Source", "");
    const std::string file = ResolveFile(source);
    const bool readOnly = SameText(Trim(PairValue(pairs, "Mode")), "Read");
    // opener_ keeps how to open a session, so Aside can open more with the same settings. A Mode
    // of Read opens read-only.
    opener_ = [file, readOnly] { return detail::OpenSqlite(file, readOnly); };
  } else if (SameText(provider, "PostgreSQL")) {
    opener_ = [pairs, user, password] { return detail::OpenPostgres(pairs, user, password); };
  } else {
    throw EDataError("Provider not supported: " + provider, "");
  }
  // If the first open throws, opener_ is cleared and State stays 0.
  auto unopened = ScopeExit([&] { opener_ = nullptr; });
  backends_.push_back(opener_());
  unopened.Dismiss();
  active_ = 0;
  backends_[0]->SetRecoverable(recoverable_);
  statementNumber_ = 0;
}

int Connection::State() const {
  // 0 when closed, 1 when at least one session is open.
  return backends_.empty() ? 0 : 1;
}

void Connection::Close() {
  // The sessions opened last go first.
  while (!backends_.empty()) backends_.pop_back();
  active_ = 0;
  opener_ = nullptr;
}

detail::TBackend& Connection::Backend() {
  if (backends_.empty()) throw EDataError("the connection is not open", "");
  // Statements go to the active session, which Aside may change.
  return *backends_[active_];
}

TEngine Connection::Engine() const {
  return backends_.empty() ? TEngine::None : backends_[0]->Engine();
}

// Rows and bytes are summed over the sessions, while the peak is the largest single one.
TReadsBeside Connection::ReadsBeside() const {
  TReadsBeside out;
  for (const auto& b : backends_) {
    out.Rows += b->Beside().Rows;
    out.Bytes += b->Beside().Bytes;
    out.PeakBytes = std::max(out.PeakBytes, b->Beside().PeakBytes);
  }
  out.Sessions = static_cast<int>(backends_.size());
  return out;
}

detail::TBackend& Connection::Session(const std::string& sql) {
  detail::TBackend& current = Backend();
  // A statement that other sessions' reads of its table would hold up
  // (their transactions keep their locks) has them let go of their tables
  // (ReleaseTables): it would wait for this program's own reads.
  if (current.KeepsReadersOut(sql))
    for (const auto& b : backends_)
      if (b.get() != &current) b->ReleaseTables();
  // The statements of a transaction go where it began; an engine that runs
  // statements beside its reads asks for another session itself
  // (EEngineHeld).
  if (current.InTransaction() || current.RunsBesideReads() || !current.HoldsEngine()) return current;
  // Reads that end within a window are read into memory.
  if (current.FreeEngine()) return current;
  // Before a statement that would wait for them, the reads let go of their
  // tables; where they stay open, the statement goes to another session.
  if (current.KeepsReadersOut(sql)) {
    // If releasing its tables frees the current session's engine, the statement stays there.
    // Otherwise Aside picks another session.
    current.ReleaseTables();
    if (!current.HoldsEngine()) return current;
  }
  return Aside();
}

// Picks the first session other than the current one that neither holds its engine nor is in a
// transaction, and makes it active. Failing that, it opens a new one with opener_.
detail::TBackend& Connection::Aside() {
  for (std::size_t i = 0; i < backends_.size(); ++i)
    if (i != active_ && !backends_[i]->HoldsEngine() && !backends_[i]->InTransaction()) {
      active_ = i;
      return *backends_[i];
    }
  try {
    backends_.push_back(opener_());
  } catch (const EDataError&) {
    // No other session to be had (a server that takes no more
    // connections): the open reads are read into memory, as they were
    // before sessions of their own.
    detail::TBackend& current = Backend();
    current.BufferStreams();
    return current;
  }
  // New sessions take the connection's recoverable setting.
  backends_.back()->SetRecoverable(recoverable_);
  active_ = backends_.size() - 1;
  return *backends_.back();
}

// Runs once on the routed session. On EEngineHeld it runs once more on Aside, and a second
// EEngineHeld propagates. Other exceptions propagate at once.
template <class F> decltype(auto) Connection::OnSession(const std::string& sql, F&& run) {
  detail::TBackend* session = &Session(sql);
  try {
    return run(*session);
  } catch (const detail::EEngineHeld&) {
    session = &Aside();
  }
  return run(*session);
}

void Connection::BeforeStatement(const std::string& sql) {
  // Backend() throws when closed, so a closed connection counts no statement.
  Backend();
  ++statementNumber_;
  if (hooks_.StatementLog) hooks_.StatementLog(sql);
  // Statements are numbered from 1 since Open. FailAt 3 makes the third statement fail with
  // FailKind, after the log has seen it. FailAt 0 never fails.
  if (hooks_.FailAt > 0 && statementNumber_ == hooks_.FailAt) {
    switch (hooks_.FailKind) {
    case TInjectedFailure::DuplicateKey:
      detail::RaiseDataError("injected", "duplicate key value", "23505");
    case TInjectedFailure::ConnectionLost:
      detail::RaiseConnectionLost("injected failure");
    default:
      detail::RaiseDataError("injected", "statement failed", "");
    }
  }
}

std::int64_t Connection::Execute(const std::string& sql) {
  BeforeStatement(sql);
  return OnSession(sql, [&](detail::TBackend& b) { return b.Execute(sql, {}, nullptr); });
}

// Not counted by BeforeStatement, so it never triggers the failure hook.
void Connection::Prepare(const std::string& sql) {
  // Checked where the next statement would run (no table is taken).
  OnSession("", [&](detail::TBackend& b) { b.Prepare(sql); });
}

void Connection::BeginTrans() {
  // Routing may start the transaction on another session, which becomes active. Commit and
  // rollback go to the active session.
  OnSession("BEGIN", [](detail::TBackend& b) { b.Begin(); });
}
void Connection::CommitTrans() {
  Backend().Commit();
}
void Connection::RollbackTrans() {
  Backend().Rollback();
}
bool Connection::InTransaction() const {
  // Reports only the active session.
  return !backends_.empty() && backends_[active_]->InTransaction();
}
bool Connection::SetRecoverable(bool on) {
  // Returns the previous setting. The new one applies to every open session and to those opened
  // later.
  const bool was = recoverable_;
  recoverable_ = on;
  for (const auto& b : backends_) b->SetRecoverable(on);
  return was;
}

// ---- Fields -------------------------------------------------------------------------

Field& TFields::operator[](int index) {
  // Any index outside 0..Count()-1 throws.
  if (index < 0 || index >= Count()) throw EDataError("field index out of range", "");
  return *items_[static_cast<std::size_t>(index)];
}

Field* TFields::Find(const std::string& name) {
  for (auto& f : items_)
    if (SameText(f->Name(), name)) return f.get();
  return nullptr;
}

Field& TFields::Item(const std::string& name) {
  // Names match case-insensitively, and the first match wins.
  Field* f = Find(name);
  if (f == nullptr) throw EDataError("Item cannot be found in the collection: " + name, "");
  return *f;
}

Variant Field::Value() const {
  return owner_->CurrentValue(column_);
}

bool Field::IsNull() const {
  const detail::TCell cell = owner_->CurrentCell(column_);
  // Cell kinds other than Other answer without building a Variant.
  if (cell.Kind != detail::TCell::TKind::Other) return cell.Kind == detail::TCell::TKind::Null;
  return Value().IsNull();
}

std::int64_t Field::AsInt64() const {
  const detail::TCell cell = owner_->CurrentCell(column_);
  if (cell.Kind == detail::TCell::TKind::Integer) return cell.Int;
  return Value().AsInt64();
}

bool Field::IntegerValue(std::int64_t& value) const {
  const detail::TCell cell = owner_->CurrentCell(column_);
  // No conversion: anything but an Integer cell gives false and leaves value untouched.
  if (cell.Kind != detail::TCell::TKind::Integer) return false;
  value = cell.Int;
  return true;
}

double Field::AsDouble() const {
  const detail::TCell cell = owner_->CurrentCell(column_);
  if (cell.Kind == detail::TCell::TKind::Float) return cell.Float;
  if (cell.Kind == detail::TCell::TKind::Integer) return static_cast<double>(cell.Int);
  return Value().AsDouble();
}

std::span<const std::uint8_t> Field::ByteView() const {
  const detail::TCell cell = owner_->CurrentCell(column_);
  // The span points at the cell's data rather than a copy. A value that is not a byte array gives
  // an empty span.
  if (cell.Kind == detail::TCell::TKind::Bytes) return {cell.Data, cell.Size};
  if (cell.Kind != detail::TCell::TKind::Other) return {};
  // A pending or fetched row: the Variant the recordset keeps.
  const Variant& v = owner_->ColumnValue(column_);
  if (v.VarType() != (varArray | varByte)) return {};
  return {v.Bytes().data(), v.Bytes().size()};
}

void Field::SetValue(const Variant& value) {
  owner_->SetColumnValue(column_, value);
}

void Field::AppendChunk(const std::vector<std::uint8_t>& bytes) {
  AppendChunk(std::vector<std::uint8_t>(bytes));
}

void Field::AppendChunk(std::vector<std::uint8_t>&& bytes) {
  Variant& v = owner_->PendingValue(column_);
  // PendingValue must run first, because it starts the edit that sets up chunked_. The first chunk
  // of an edit replaces the value, and later chunks append: "ab" then "cd" give "abcd".
  if (!owner_->TakeFirstChunk(column_) && v.VarType() == (varArray | varByte)) {
    std::vector<std::uint8_t> all = v.Bytes();
    all.insert(all.end(), bytes.begin(), bytes.end());
    v = Variant(std::move(all));
  } else {
    v = Variant(std::move(bytes));
  }
}

namespace {
std::vector<std::uint8_t> ValueBytes(const Variant& v) {
  // A byte array is returned as is, a clear value gives no bytes, and anything else gives its
  // string form's bytes.
  if (v.VarType() == (varArray | varByte)) return v.Bytes();
  if (VarIsClear(v)) return {};
  const std::string s = VarIsStr(v) ? v.AsString() : VarToStr(v);
  return {s.begin(), s.end()};
}
} // namespace

// Reads on from chunkPos_, which ResetChunks sets to 0 on row moves. A 10-byte value read with
// GetChunk(4) three times gives 4, 4 and 2 bytes, then empty. A negative count gives empty.
std::vector<std::uint8_t> Field::GetChunk(std::int64_t count) {
  const Variant v = Value();
  if (v.VarType() == (varArray | varByte)) {
    const auto& b = v.Bytes();
    const std::int64_t size = static_cast<std::int64_t>(b.size());
    const std::int64_t from = std::min(chunkPos_, size);
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, size - from));
    chunkPos_ = from + n;
    return {b.begin() + from, b.begin() + from + n};
  }
  const std::vector<std::uint8_t> b = ValueBytes(v);
  const std::int64_t size = static_cast<std::int64_t>(b.size());
  const std::int64_t from = std::min(chunkPos_, size);
  const std::int64_t n = std::max<std::int64_t>(0, std::min(count, size - from));
  chunkPos_ = from + n;
  return {b.begin() + from, b.begin() + from + n};
}

std::int64_t Field::ActualSize() const {
  // The size counts the same bytes GetChunk would return.
  const Variant v = Value();
  if (v.VarType() == (varArray | varByte)) return static_cast<std::int64_t>(v.Bytes().size());
  return static_cast<std::int64_t>(ValueBytes(v).size());
}

// ---- Recordset ------------------------------------------------------------------------

Recordset::Recordset() = default;
Recordset::~Recordset() {
  Close();
}

namespace {

// "SELECT * FROM <table> [WHERE <condition>]": table and condition.
bool ParseSelectFrom(const std::string& sql, std::string& table, std::string& condition) {
  // Keywords match in any case, but the table and condition are cut from the original text and
  // keep their case. select * from "A ""B""" where id=1 gives table "A ""B""" and condition id=1.
  // Anything else after the table makes it return false.
  const std::string s = Trim(sql);
  const std::string u = UpperCase(s);
  std::size_t p = 0;
  auto word = [&](const char* w) {
    while (p < u.size() && (u[p] == ' ' || u[p] == '\t' || u[p] == '\r' || u[p] == '\n')) ++p;
    const std::size_t n = std::char_traits<char>::length(w);
    if (u.compare(p, n, w) != 0) return false;
    p += n;
    return true;
  };
  if (!word("SELECT") || !word("*") || !word("FROM")) return false;
  while (p < u.size() && (u[p] == ' ' || u[p] == '\t')) ++p;
  const std::size_t start = p;
  if (p < u.size() && u[p] == '"') {
    // A quoted name runs to its closing quote; a doubled quote is inside it.
    for (++p; p < u.size(); ++p)
      if (u[p] == '"') {
        if (p + 1 < u.size() && u[p + 1] == '"')
          ++p;
        else
          break;
      }
    if (p >= u.size()) return false;
    ++p;
  }
  while (p < u.size() && u[p] != ' ' && u[p] != '\t' && u[p] != '\r' && u[p] != '\n') ++p;
  table = s.substr(start, p - start);
  if (table.empty()) return false;
  const std::string rest = Trim(s.substr(p));
  if (rest.empty()) {
    condition.clear();
    return true;
  }
  // WHERE( is accepted, and substr(5) keeps the parenthesis in the condition.
  if (UpperCase(rest.substr(0, 6)) != "WHERE " && UpperCase(rest.substr(0, 6)) != "WHERE(") return false;
  condition = Trim(rest.substr(5));
  return !condition.empty();
}

} // namespace

void Recordset::RequireOpen() const {
  if (connection_ == nullptr) throw EDataError("the recordset is closed", "");
}

void Recordset::RequireRow() const {
  RequireOpen();
  // A row started with AddNew has no stored row but can still be read and written.
  if (edit_ == TEdit::Adding) return;
  if (eof_ || bof_) throw EDataError("Either BOF or EOF is True, or the current record has been deleted", "");
}

void Recordset::Open(const std::string& sql, Connection& connection, int cursorType, int lockType,
                     int /*options*/) {
  Close();
  sql_ = sql;
  connection_ = &connection;
  connection.Backend();
  // A recordset is updatable only for lockType 2 or more and cursorType 1 or more, and only then
  // must the SQL be a plain SELECT * FROM.
  updatable_ = lockType >= 2 && cursorType >= 1;
  if (updatable_ && !ParseSelectFrom(sql, table_, condition_)) {
    connection_ = nullptr;
    throw EDataError("an updatable recordset needs SELECT * FROM <table> [WHERE <condition>]: " + sql, "");
  }
  // A failed run leaves the recordset closed.
  auto fail = ScopeExit([&] {
    stream_.reset();
    connection_ = nullptr;
  });
  Run();
  fail.Dismiss();
}

void Recordset::Run() {
  stream_.reset();
  edit_ = TEdit::None;
  pending_.clear();
  rows_.clear();
  connection_->BeforeStatement(sql_);
  // A read-only result streams one row at a time. An updatable one reads all its rows into memory.
  if (!updatable_) {
    stream_ = connection_->OnSession(
        sql_, [&](detail::TBackend& b) { return b.Query(sql_, {}, false, firstBatch_); });
    BuildFields();
    Fetch();
    // An empty result is both Bof and Eof.
    bof_ = eof_;
    return;
  }
  // The key column comes first, so BuildFields skips column 0 and Update finds the key in
  // rows_[i][0].
  std::string query = "SELECT " + connection_->Backend().KeyColumn() + ", * FROM " + table_;
  if (!condition_.empty()) query += " WHERE " + condition_;
  stream_ = connection_->OnSession(query, [&](detail::TBackend& b) { return b.Query(query, {}, true); });
  BuildFields();
  TRow row;
  while (stream_->NextRow(row)) rows_.push_back(std::move(row));
  // With every row in memory the stream is dropped, which frees the session's engine.
  stream_.reset();
  index_ = 0;
  eof_ = bof_ = rows_.empty();
  ResetChunks();
}

void Recordset::BuildFields() {
  fields_.items_.clear();
  columnNames_.clear();
  const auto& columns = stream_->Columns();
  for (const detail::TColumn& col : columns) columnNames_.push_back(col.Name);
  row_.assign(columns.size(), Variant());
  rowRead_.assign(columns.size(), 0);
  // Columns of Type 0 get no Field but stay in columnNames_ and row_, so each Field's column_
  // still indexes the stream's columns.
  for (std::size_t c = updatable_ ? 1 : 0; c < columns.size(); ++c) {
    const detail::TColumn& col = columns[c];
    if (col.Type == 0) continue;
    auto f = std::make_unique<Field>();
    f->owner_ = this;
    f->column_ = static_cast<int>(c);
    // The rename changes only the Field's name. The SQL that Update builds uses the server's name
    // from columnNames_.
    f->name_ = connection_->Hooks().RenameColumn ? connection_->Hooks().RenameColumn(col.Name) : col.Name;
    f->type_ = col.Type;
    f->definedSize_ = col.DefinedSize;
    f->numericScale_ = col.Scale;
    fields_.items_.push_back(std::move(f));
  }
}

void Recordset::ResetChunks() {
  for (auto& f : fields_.items_) f->chunkPos_ = 0;
}

void Recordset::Fetch() {
  ResetChunks();
  if (stream_ && stream_->Next()) {
    eof_ = false;
    // rowNumber_ tags the row that row_ values were read for. On wrap-around 0 is skipped and the
    // tags are cleared, because a tag of 0 always means not read.
    if (++rowNumber_ == 0) {
      rowNumber_ = 1;
      std::fill(rowRead_.begin(), rowRead_.end(), 0);
    }
    return;
  }
  eof_ = true;
  // The engine is free again once the stream has ended.
  stream_.reset();
}

std::size_t Recordset::BufferStream(std::size_t maxBytes) {
  return stream_ ? stream_->Buffer(maxBytes) : 0;
}

std::size_t Recordset::BufferStream(std::size_t maxBytes, const Field& key) {
  // The key column is passed only for a field of this recordset, otherwise -1.
  return stream_ ? stream_->Buffer(maxBytes, key.owner_ == this ? key.column_ : -1) : 0;
}

bool Recordset::Eof() const {
  // A closed recordset is at both Eof and Bof.
  return connection_ == nullptr || eof_;
}

bool Recordset::Bof() const {
  return connection_ == nullptr || bof_;
}

void Recordset::MoveFirst() {
  RequireOpen();
  // A pending edit is written first. If Update throws, the cursor does not move.
  if (edit_ != TEdit::None) Update();
  if (updatable_) {
    index_ = 0;
    eof_ = bof_ = rows_.empty();
    ResetChunks();
    return;
  }
  // A forward-only result is never replayed: the query runs again.
  Run();
}

void Recordset::MoveNext() {
  RequireOpen();
  if (edit_ != TEdit::None) Update();
  // Moving past the end throws.
  if (eof_) throw EDataError("Either BOF or EOF is True, or the current record has been deleted", "");
  bof_ = false;
  if (updatable_) {
    ++index_;
    eof_ = index_ >= static_cast<int>(rows_.size());
    ResetChunks();
    return;
  }
  Fetch();
}

void Recordset::Close() {
  stream_.reset();
  rows_.clear();
  row_.clear();
  pending_.clear();
  edit_ = TEdit::None;
  fields_.items_.clear();
  columnNames_.clear();
  connection_ = nullptr;
  eof_ = bof_ = true;
}

void Recordset::Requery(int /*options*/) {
  RequireOpen();
  Run();
}

const Variant& Recordset::ColumnValue(int column) const {
  const std::size_t c = static_cast<std::size_t>(column);
  // While editing or adding, the pending values are read instead of the stored row.
  if (edit_ != TEdit::None) return pending_[c];
  RequireRow();
  if (updatable_) return rows_[static_cast<std::size_t>(index_)][c];
  // Each column is fetched from the stream once per row and kept in row_, so the reference stays
  // valid for the row.
  if (rowRead_[c] != rowNumber_) {
    row_[c] = stream_->Value(column);
    rowRead_[c] = rowNumber_;
  }
  return row_[c];
}

Variant Recordset::CurrentValue(int column) const {
  const std::size_t c = static_cast<std::size_t>(column);
  if (edit_ != TEdit::None) return pending_[c];
  RequireRow();
  if (updatable_) return rows_[static_cast<std::size_t>(index_)][c];
  // Unlike ColumnValue, this does not cache the value it reads.
  if (rowRead_[c] == rowNumber_) return row_[c];
  return stream_->Value(column);
}

detail::TCell Recordset::CurrentCell(int column) const {
  // Only a read-only recordset outside an edit has raw cells. Kind Other sends Field through the
  // Variant path.
  if (edit_ != TEdit::None || updatable_) {
    detail::TCell other;
    other.Kind = detail::TCell::TKind::Other;
    return other;
  }
  RequireRow();
  return stream_->Cell(column);
}

Variant& Recordset::PendingValue(int column) {
  RequireOpen();
  if (!updatable_) throw EDataError("the recordset is read-only", "");
  // The first change copies the current row into pending_. Later calls keep editing the same
  // pending row.
  if (edit_ == TEdit::None) {
    RequireRow();
    pending_ = rows_[static_cast<std::size_t>(index_)];
    changed_.assign(pending_.size(), false);
    chunked_.assign(pending_.size(), false);
    edit_ = TEdit::Editing;
  }
  changed_[static_cast<std::size_t>(column)] = true;
  return pending_[static_cast<std::size_t>(column)];
}

bool Recordset::TakeFirstChunk(int column) {
  const std::size_t c = static_cast<std::size_t>(column);
  // Gives true once per column per edit.
  const bool first = !chunked_[c];
  chunked_[c] = true;
  return first;
}

void Recordset::SetColumnValue(int column, const Variant& value) {
  PendingValue(column) = value;
}

void Recordset::AddNew() {
  RequireOpen();
  if (!updatable_) throw EDataError("the recordset is read-only", "");
  // A pending edit is written first. The new row starts all Null with no column marked changed.
  if (edit_ != TEdit::None) Update();
  const std::size_t columns = columnNames_.size();
  pending_.assign(columns, Variant::MakeNull());
  changed_.assign(columns, false);
  chunked_.assign(columns, false);
  edit_ = TEdit::Adding;
  ResetChunks();
}

void Recordset::CancelUpdate() {
  // chunked_ is left as it is, because the next edit assigns it again.
  edit_ = TEdit::None;
  pending_.clear();
  changed_.clear();
}

// Writes a row begun with AddNew as an UPDATE matched on keyColumn rather than an INSERT. The key
// column is left out of SET and its value goes last. With name and size changed and key id: UPDATE
// t SET name = placeholder 1, size = placeholder 2 WHERE id = placeholder 3.
std::int64_t Recordset::UpdateWhere(const std::string& keyColumn, const Variant& key) {
  RequireOpen();
  if (edit_ != TEdit::Adding) throw EDataError("UpdateWhere needs a row started with AddNew", "");
  detail::TBackend& b = connection_->Backend();
  const Field& keyField = Item(keyColumn);
  std::vector<Variant> params;
  std::string sets;
  for (auto& f : fields_.items_) {
    const std::size_t c = static_cast<std::size_t>(f->column_);
    if (!changed_[c] || f.get() == &keyField) continue;
    params.push_back(pending_[c]);
    if (!sets.empty()) sets += ", ";
    sets += b.QuoteIdentifier(columnNames_[c]) + " = " + b.Placeholder(static_cast<int>(params.size()));
  }
  if (sets.empty()) throw EDataError("UpdateWhere has no value to write", "");
  params.push_back(key);
  const std::string sql = "UPDATE " + table_ + " SET " + sets + " WHERE " +
                          b.QuoteIdentifier(columnNames_[static_cast<std::size_t>(keyField.column_)]) + " = " +
                          b.Placeholder(static_cast<int>(params.size()));
  connection_->BeforeStatement(sql);
  const std::int64_t changed =
      connection_->OnSession(sql, [&](detail::TBackend& s) { return s.Execute(sql, params, nullptr); });
  // If no row matched, the pending row stays for a later Update to insert. If one matched, the
  // pending row is dropped and the recordset is at Eof/Bof, since that row is not in rows_.
  if (changed > 0) {
    CancelUpdate();
    eof_ = bof_ = true;
  }
  return changed;
}

// Builds the INSERT or UPDATE from the changed columns only. An added row with no changes is
// inserted with DEFAULT VALUES.
void Recordset::Update() {
  RequireOpen();
  if (edit_ == TEdit::None) return;
  detail::TBackend& b = connection_->Backend();
  std::vector<Variant> params;
  std::string sql;
  std::string names, values, sets;
  for (auto& f : fields_.items_) {
    const std::size_t c = static_cast<std::size_t>(f->column_);
    if (!changed_[c]) continue;
    params.push_back(pending_[c]);
    const std::string ph = b.Placeholder(static_cast<int>(params.size()));
    // Server-returned names, quoted: a caller's table name is never quoted.
    const std::string name = b.QuoteIdentifier(columnNames_[c]);
    if (!names.empty()) {
      names += ", ";
      values += ", ";
      sets += ", ";
    }
    names += name;
    values += ph;
    sets += name + " = " + ph;
  }
  if (edit_ == TEdit::Adding) {
    sql = names.empty() ? "INSERT INTO " + table_ + " DEFAULT VALUES"
                        : "INSERT INTO " + table_ + " (" + names + ") VALUES (" + values + ")";
  } else {
    // An edit that changed nothing writes nothing.
    if (sets.empty()) {
      CancelUpdate();
      return;
    }
    // The stored row's key (column 0) is the last parameter.
    params.push_back(rows_[static_cast<std::size_t>(index_)][0]);
    sql = "UPDATE " + table_ + " SET " + sets + " WHERE " + b.KeyCompare(static_cast<int>(params.size()));
  }
  // ReturningKey is a suffix the backend supplies, so the written row's key may come back with the
  // statement.
  sql += b.ReturningKey();
  // A failure leaves the pending row as it is: the caller may change it and
  // try again.
  connection_->BeforeStatement(sql);
  // The key of a new row comes from the session that wrote it.
  Variant key = pending_[0];
  // A returned key is preferred. An add without one asks the same session for its last insert key.
  // An edit keeps the old key.
  connection_->OnSession(sql, [&](detail::TBackend& s) {
    TRow returned;
    s.Execute(sql, params, &returned);
    if (!returned.empty())
      key = returned[0];
    else if (edit_ == TEdit::Adding)
      key = s.LastInsertKey();
  });
  pending_[0] = key;
  if (edit_ == TEdit::Adding) {
    // The new row is appended and becomes current.
    rows_.push_back(std::move(pending_));
    index_ = static_cast<int>(rows_.size()) - 1;
  } else {
    rows_[static_cast<std::size_t>(index_)] = std::move(pending_);
  }
  eof_ = bof_ = false;
  // Only after success is the pending row dropped.
  CancelUpdate();
  ResetChunks();
}

} // namespace data
