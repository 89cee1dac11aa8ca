// The SQLite engine: sessions in write-ahead logging with a busy wait that
// lasts while the lock's holder makes progress,
// one statement per call, streams over sqlite3_step, and the Jet forms the
// layers write (the multi-column ALTER TABLE ... ADD).
#include "platform/data/DataBackend.h"

#include "platform/rtl/OsError.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace data::detail {
namespace {

constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

/// The name the engine opens for `path`: every symbolic link in it followed,
/// as the engine itself resolves it (its journal, log and index files lie
/// beside that name, not beside a link). `path` when it cannot be resolved.
std::string ResolvedPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out = real;
  std::free(real);
  return out;
}

/// Why the name `path` leads to no file ('' when it leads to one).
std::string MissingReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return "";
  const int code = errno;
  struct stat link {};
  const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  switch (code) {
  case ENOENT: return isLink ? path + " is a symbolic link to nothing" : path + " does not exist";
  case ELOOP: return path + " leads through a loop of symbolic links";
  case EACCES: return "a folder on the way to " + path + " may not be entered";
  case ENOTDIR: return "a part of the path " + path + " is not a folder";
  default: return path + ": " + OsErrorText(code);
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

/// " is a folder", " is a FIFO", ... for a file that is not a regular one.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return " is a folder";
  if (S_ISFIFO(mode)) return " is a FIFO";
  if (S_ISSOCK(mode)) return " is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return " is a device";
  return "";
}

/// The number of names (hard links) of the file at `path`, 0 when there is
/// none.
long long NamesOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_nlink) : 0;
}

/// "The file <file> has <n> names (hard links): <why>".
std::string SeveralNames(const std::string& file, long long names, const std::string& why) {
  return "The file " + file + " has " + IntToStr(names) + " names (hard links): " + why;
}

/// Why a database file with several names is not written: the engine keeps
/// its journal, log, index and locks beside each name, so two programs
/// writing through two names would not see each other's locks.
constexpr const char* kSeveralNamesWhy =
    "the locks, journal and log of a database are kept beside each of its names, so a program writing through "
    "another name would not see this one's, and the file would be damaged; it is opened for reading only";

/// What is wrong with a database file that the engine could not open or
/// write (`file`: the name it opened, links followed): the file, one of its
/// journal, log and index files, or the folder they are made in; '' when
/// nothing shows.
std::string DatabaseTrouble(const std::string& file) {
  std::string missing = MissingReason(file);
  if (!missing.empty()) return missing;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return file + (KindOf(st.st_mode).empty() ? " is not a regular file" : KindOf(st.st_mode));
  if (::access(file.c_str(), R_OK) != 0) return file + " may not be read";
  if (::access(file.c_str(), W_OK) != 0) return file + " may not be written";
  if (const long long names = NamesOf(file); names > 1) return SeveralNames(file, names, kSeveralNamesWhy);
  for (const char* suffix : kCompanions) {
    const std::string companion = file + suffix;
    struct stat c {};
    if (::lstat(companion.c_str(), &c) != 0) continue;
    if (!S_ISREG(c.st_mode) && !S_ISLNK(c.st_mode)) return companion + KindOf(c.st_mode);
    if (::access(companion.c_str(), R_OK | W_OK) != 0) return companion + " may not be read and written";
  }
  const std::string folder = FolderOf(file);
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder " + folder + " may not be written: the journal beside " + file + " cannot be made";
  return "";
}

/// "<file>" or "<file> (<what is wrong>)".
std::string NamedTrouble(const std::string& file) {
  const std::string trouble = DatabaseTrouble(file);
  return trouble.empty() ? file : file + " (" + trouble + ")";
}

/// Raises the engine's error `text` of a statement run in `db`, naming the
/// database it happened in (a damaged file, a table gone), so that of
/// several databases the one at fault shows; a text that names the file
/// already is left as it is.
[[noreturn]] void RaiseSqliteText(sqlite3* db, std::string text, const std::string& state) {
  const char* file = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
  if (file != nullptr && *file != '\0' && text.find(file) == std::string::npos)
    text += " (in the database " + std::string(file) + ")";
  RaiseDataError("SQLite", text, state);
}

[[noreturn]] void RaiseSqlite(sqlite3* db, int rc) {
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // A write refused by the file says which file.
  const char* file = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
  // So does one the file, its journal or their folder refused.
  const int primary = extended & 0xFF;
  if ((primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR ||
       primary == SQLITE_PERM) &&
      file != nullptr && *file != '\0')
    text += ": " + NamedTrouble(file);
  // So does a wait for another program's lock that gave up.
  if ((extended & 0xFF) == SQLITE_BUSY && file != nullptr && *file != '\0')
    text += ": another program holds " + std::string(file) + " and made no progress for a long time";
  std::string state;
  if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE)
    state = "23505";
  // A lock that was not had is no reason to try the statement again.
  if ((extended & 0xFF) == SQLITE_BUSY) state = kLockTimeoutState;
  RaiseSqliteText(db, text, state);
}

bool IsBlankTail(const char* tail) {
  for (; tail != nullptr && *tail != '\0'; ++tail)
    if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';')
      return false;
  return true;
}

class TSqliteBackend;
bool WalHeader(const std::string& path);

class TSqliteStream : public TStream {
public:
  TSqliteStream(TSqliteBackend& owner, sqlite3* db, sqlite3_stmt* stmt);
  ~TSqliteStream() override;
  const std::vector<TColumn>& Columns() const override { return columns_; }

protected:
  bool StepEngine() override;
  Variant EngineValue(int column) const override;
  TCell EngineCell(int column) const override;
  Variant KeptValue(int column, const TCell& cell) const override;
  bool ConvertsNumbers(int column) const override {
    const int type = columns_[static_cast<std::size_t>(column)].Type;
    return type == FieldType::SmallInt || type == FieldType::Single || type == FieldType::Boolean;
  }
  void EndEngine() override {
    done_ = true;
    havePending_ = false;
    Finish();
  }

private:
  void Finish() {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  TSqliteBackend& owner_;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::vector<TColumn> columns_;
  // The first row, stepped while the stream was made (errors surface then).
  bool havePending_ = false;
  bool done_ = false;
};

Variant ReadValue(sqlite3_stmt* stmt, int i, const TColumn& column) {
  const int kind = sqlite3_column_type(stmt, i);
  if (kind == SQLITE_NULL) return Variant::MakeNull();
  switch (column.Type) {
  case FieldType::DBDate:
  case FieldType::DBTime:
  case FieldType::DBTimeStamp:
    if (kind == SQLITE_TEXT) {
      double days = 0;
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      if (IsoToDays(t, days)) return Variant::FromDate(days);
      return Variant(std::string(t));
    }
    if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
      return Variant::FromDate(sqlite3_column_double(stmt, i));
    break;
  case FieldType::Boolean:
    if (kind == SQLITE_INTEGER) return Variant(sqlite3_column_int64(stmt, i) != 0);
    break;
  case FieldType::SmallInt:
    if (kind == SQLITE_INTEGER) return Variant(static_cast<std::int16_t>(sqlite3_column_int(stmt, i)));
    break;
  case FieldType::Integer:
    if (kind == SQLITE_INTEGER) {
      const std::int64_t v = sqlite3_column_int64(stmt, i);
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<std::int32_t>(v));
      return Variant(v);
    }
    break;
  case FieldType::UnsignedTinyInt:
    if (kind == SQLITE_INTEGER) {
      const std::int64_t v = sqlite3_column_int64(stmt, i);
      if (v >= 0 && v <= 255) return Variant(static_cast<std::uint8_t>(v));
      return Variant(v);
    }
    break;
  case FieldType::Single:
  case FieldType::Double:
  case FieldType::Numeric:
    if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) {
      if (column.Type == FieldType::Single)
        return Variant(static_cast<float>(sqlite3_column_double(stmt, i)));
      return Variant(sqlite3_column_double(stmt, i));
    }
    break;
  default:
    break;
  }
  switch (kind) {
  case SQLITE_INTEGER:
    return Variant(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
  case SQLITE_FLOAT:
    return Variant(sqlite3_column_double(stmt, i));
  case SQLITE_BLOB: {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
    const int n = sqlite3_column_bytes(stmt, i);
    return Variant(std::vector<std::uint8_t>(p, p + n));
  }
  default: {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return Variant(std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
  }
  }
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Variant>& params) {
  for (std::size_t k = 0; k < params.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    const Variant& v = params[k];
    int rc = SQLITE_OK;
    const TVarType t = v.VarType() & varTypeMask;
    if (v.IsNull() || v.IsEmpty()) {
      rc = sqlite3_bind_null(stmt, i);
    } else if (v.VarType() == (varArray | varByte)) {
      const auto& b = v.Bytes();
      rc = sqlite3_bind_blob64(stmt, i, b.data(), b.size(), SQLITE_TRANSIENT);
    } else if (t == varDate) {
      rc = sqlite3_bind_text(stmt, i, DaysToIso(v.AsDouble()).c_str(), -1, SQLITE_TRANSIENT);
    } else if (t == varBoolean) {
      rc = sqlite3_bind_int(stmt, i, v.AsBoolean() ? 1 : 0);
    } else if (VarIsOrdinal(v)) {
      rc = sqlite3_bind_int64(stmt, i, v.AsInt64());
    } else if (VarIsNumeric(v)) {
      rc = sqlite3_bind_double(stmt, i, v.AsDouble());
    } else {
      const std::string s = v.AsString();
      rc = sqlite3_bind_text64(stmt, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) RaiseSqlite(db, rc);
  }
}

// "ALTER TABLE t ADD a T, b T": the pieces after ADD at top-level commas
// (empty when the statement is not of that form or adds one column).
std::vector<std::string> SplitMultiAdd(const std::string& sql, std::string& head) {
  std::vector<std::string> parts;
  const std::string upper = UpperCase(sql);
  std::size_t p = upper.find_first_not_of(" \t\r\n");
  if (p == std::string::npos || upper.compare(p, 5, "ALTER") != 0) return parts;
  const std::size_t add = upper.find(" ADD ");
  if (add == std::string::npos) return parts;
  if (upper.find(" TABLE ") == std::string::npos || upper.find(" TABLE ") > add) return parts;
  head = sql.substr(0, add + 5);
  const std::string rest = sql.substr(add + 5);
  int depth = 0;
  bool quote = false;
  std::string cur;
  for (char c : rest) {
    if (c == '\'') quote = !quote;
    if (!quote && c == '(') ++depth;
    if (!quote && c == ')') --depth;
    if (!quote && depth == 0 && c == ',') {
      parts.push_back(Trim(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  parts.push_back(Trim(cur));
  if (parts.size() < 2) return {};
  for (const std::string& s : parts) // "ADD a T, ADD b T" is left to the engine
    if (s.empty() || UpperCase(s.substr(0, 4)) == "ADD ") return {};
  return parts;
}

/// The wait for another connection's lock: it goes on while the holder
/// makes progress (the database file or its write-ahead log changes, as a
/// long save on a busy machine does), and gives up after a stall of
/// gBusyStallMs. Every statement that meets a lock waits so: a refusal
/// ends the action that met it (EDataLockTimeout), and nothing of an
/// earlier refusal shortens the wait of a later statement, whose holder may
/// well be another one or working again.
///
/// The stall is the time the wait watched the holder: of the time from one
/// call of the wait to the next (a nap and a try of the lock) at most
/// kMostWatched counts. A nap the machine
/// stretched (the thread not run while others were) may have slept through
/// the holder letting go and taking the lock again, as a program that works
/// in short transactions does; it is not taken for the holder's stall.
std::atomic<long long> gBusyStallMs{60000};

class TBusyWait {
public:
  explicit TBusyWait(const char* file) : file_(file != nullptr ? file : "") {}
  static int Handler(void* self, int count) { return static_cast<TBusyWait*>(self)->Wait(count); }
  /// The waits begun so far (a statement that met a lock and was not let
  /// wait, inside a read of its connection, shows as none begun).
  std::uint64_t Begun() const { return begun_; }

private:
  /// The longest nap, and the most of one try's interval that counts.
  static constexpr std::chrono::milliseconds kLongestNap{50};
  static constexpr std::chrono::milliseconds kMostWatched{2 * kLongestNap};
  struct TMark {
    long long Size = -1;
    long long Nanos = 0;
    bool operator==(const TMark&) const = default;
  };
  static TMark MarkOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
  }
  int Wait(int count) {
    const auto now = std::chrono::steady_clock::now();
    const auto stall = std::chrono::milliseconds(gBusyStallMs.load());
    const TMark db = file_.empty() ? TMark{} : MarkOf(file_);
    const TMark wal = file_.empty() ? TMark{} : MarkOf(file_ + "-wal");
    const bool same = db == db_ && wal == wal_;
    if (count == 0) {
      began_ = now;
      ++begun_;
      NoteLockWaitBegun(now);
    }
    if (count == 0 || !same) {
      db_ = db;
      wal_ = wal;
      watched_ = {};
    } else {
      watched_ += std::min<std::chrono::steady_clock::duration>(now - asked_, kMostWatched);
      if (watched_ > stall) {
        NoteLockWaitGaveUp(began_, now);
        return 0;
      }
    }
    // Short naps first: most locks are held for a moment.
    static constexpr int kNaps[] = {1, 2, 5, 10, 20, static_cast<int>(kLongestNap.count())};
    asked_ = now;
    sqlite3_sleep(kNaps[std::min<std::size_t>(static_cast<std::size_t>(count), std::size(kNaps) - 1)]);
    return 1;
  }
  std::string file_;
  TMark db_, wal_;
  std::chrono::steady_clock::time_point began_, asked_;
  std::chrono::steady_clock::duration watched_{};
  std::uint64_t begun_ = 0;
};

class TSqliteBackend : public TBackend {
public:
  explicit TSqliteBackend(sqlite3* db) : db_(db), busy_(sqlite3_db_filename(db, "main")) {
    sqlite3_busy_handler(db_, &TBusyWait::Handler, &busy_);
  }
  ~TSqliteBackend() override {
    DropCache();
    sqlite3_close_v2(db_);
  }
  TEngine Engine() const override { return TEngine::SQLite; }
  bool RunsBesideReads() const override { return true; }

  /// NORMAL syncing, set before the next statement compiles.
  void SyncNormalFirst() { syncNormal_ = true; }

  sqlite3_stmt* Compile(const std::string& sql) {
    if (syncNormal_) {
      // Waits, and gives up, as the statement itself would.
      const int rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) RaiseSqlite(db_, rc);
      syncNormal_ = false;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) RaiseSqlite(db_, rc);
    if (stmt == nullptr) RaiseSqliteText(db_, "empty statement", "");
    if (!IsBlankTail(tail)) {
      sqlite3_finalize(stmt);
      RaiseSqliteText(db_, "only one statement per call", "");
    }
    return stmt;
  }

  std::unique_ptr<TStream> Query(const std::string& sql, const std::vector<Variant>& params,
                                 bool /*fetchAll*/, int /*firstRows*/) override {
    sqlite3_stmt* stmt = Compile(sql);
    auto fin = ScopeExit([&] { sqlite3_finalize(stmt); });
    Bind(db_, stmt, params);
    fin.Dismiss();
    return std::make_unique<TSqliteStream>(*this, db_, stmt);
  }

  // Statements that run to their end are compiled once and kept: a save
  // sends the same few statements for every shape.
  sqlite3_stmt* Cached(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    if (cache_.size() >= kCacheSize) DropCache();
    sqlite3_stmt* stmt = Compile(sql);
    cache_.emplace(sql, stmt);
    return stmt;
  }
  void DropCache() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
  }

  std::int64_t RunOnce(const std::string& sql, const std::vector<Variant>& params, TRow* returning) {
    sqlite3_stmt* stmt = Cached(sql);
    auto fin = ScopeExit([&] {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    });
    Bind(db_, stmt, params);
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc == SQLITE_ROW) {
        if (returning != nullptr && returning->empty()) {
          const int n = sqlite3_column_count(stmt);
          for (int i = 0; i < n; ++i) returning->push_back(ReadValue(stmt, i, TColumn{}));
        }
        continue;
      }
      RaiseSqlite(db_, rc);
    }
    return sqlite3_changes64(db_);
  }

  std::int64_t Execute(const std::string& sql, const std::vector<Variant>& params,
                       TRow* returning) override {
    std::string head;
    const std::vector<std::string> adds = params.empty() ? SplitMultiAdd(sql, head) : std::vector<std::string>{};
    if (!adds.empty()) {
      // One ADD per column, all or none.
      RunOnce("SAVEPOINT sk_multi_add", {}, nullptr);
      auto undo = ScopeExit([&] {
        sqlite3_exec(db_, "ROLLBACK TO sk_multi_add", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE sk_multi_add", nullptr, nullptr, nullptr);
      });
      for (const std::string& a : adds) RunWithRetry(head + a, {}, nullptr);
      undo.Dismiss();
      RunOnce("RELEASE sk_multi_add", {}, nullptr);
      return 0;
    }
    return RunWithRetry(sql, params, returning);
  }

  void Prepare(const std::string& sql) override {
    std::string head;
    const std::vector<std::string> adds = SplitMultiAdd(sql, head);
    if (adds.empty()) {
      sqlite3_finalize(Compile(sql));
      return;
    }
    for (const std::string& a : adds) sqlite3_finalize(Compile(head + a));
  }

  // DROP TABLE meets SQLITE_LOCKED while a statement is mid-way: the open
  // streams are read into memory and the statement runs once more.
  //
  // A write that meets another connection's lock while a read of this one
  // is open is refused at once, without a wait (the engine lets no
  // connection that reads wait for a writer, which might be waiting for its
  // read to end; and a read that began before the holder's write could not
  // write after it): the read has to end. The open streams are read ahead
  // by a window (FreeEngine); where they end within it, the statement runs
  // once more, waiting its turn as any other. Where they do not, in a
  // database in write-ahead logging (whose readers keep no writer out) the
  // statement goes to a session of its own (EEngineHeld), outside a
  // transaction; otherwise the streams are read into memory whole.
  std::int64_t RunWithRetry(const std::string& sql, const std::vector<Variant>& params,
                            TRow* returning) {
    const std::uint64_t begun = busy_.Begun();
    try {
      return RunOnce(sql, params, returning);
    } catch (const EDataError&) {
      const int code = sqlite3_errcode(db_) & 0xFF;
      if (streams_.empty() || !(code == SQLITE_LOCKED || (code == SQLITE_BUSY && busy_.Begun() == begun)))
        throw;
    }
    if (!FreeEngine()) {
      const char* file = sqlite3_db_filename(db_, "main");
      if (!inTrans_ && file != nullptr && *file != '\0' && WalHeader(file)) throw EEngineHeld{};
      BufferStreams();
    }
    return RunOnce(sql, params, returning);
  }

  // A transaction takes the write lock at once: one that started as a
  // reader and writes later could not upgrade while another writer works,
  // and would fail at once instead of waiting its turn.
  void Begin() override {
    RunWithRetry("BEGIN IMMEDIATE", {}, nullptr);
    inTrans_ = true;
  }
  void Commit() override {
    if (!inTrans_) RaiseSqliteText(db_, "no transaction is active", "");
    inTrans_ = false;
    if (sqlite3_get_autocommit(db_) != 0)
      RaiseSqliteText(db_, "the transaction was rolled back by the engine", "");
    RunOnce("COMMIT", {}, nullptr);
  }
  void Rollback() override {
    inTrans_ = false;
    if (sqlite3_get_autocommit(db_) == 0) RunOnce("ROLLBACK", {}, nullptr);
  }
  bool InTransaction() const override { return inTrans_; }
  std::string KeyColumn() const override { return "rowid"; }
  std::string KeyCompare(int n) const override { return "rowid = ?" + IntToStr(n); }
  std::string Placeholder(int n) const override { return "?" + IntToStr(n); }
  std::string ReturningKey() const override { return ""; }
  Variant LastInsertKey() override { return Variant(static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_))); }

private:
  static constexpr std::size_t kCacheSize = 64;
  sqlite3* db_;
  TBusyWait busy_;
  bool syncNormal_ = false;
  bool inTrans_ = false;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

TSqliteStream::TSqliteStream(TSqliteBackend& owner, sqlite3* db, sqlite3_stmt* stmt)
    : owner_(owner), db_(db), stmt_(stmt) {
  const int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) {
    const char* decl = sqlite3_column_decltype(stmt, i);
    columns_.push_back(SqliteColumnType(sqlite3_column_name(stmt, i), decl ? decl : ""));
  }
  // Step once so that errors surface at open and columns without a declared
  // type get one from their first value.
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    havePending_ = true;
    for (int i = 0; i < n; ++i) {
      if (columns_[i].Type != 0) continue;
      switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER: columns_[i].Type = FieldType::Integer; break;
      case SQLITE_FLOAT: columns_[i].Type = FieldType::Double; break;
      case SQLITE_BLOB: columns_[i].Type = FieldType::LongVarBinary; break;
      default: columns_[i].Type = FieldType::VarWChar; columns_[i].DefinedSize = 255; break;
      }
    }
  } else if (rc == SQLITE_DONE) {
    done_ = true;
  } else {
    Finish();
    RaiseSqlite(db, rc);
  }
  for (TColumn& c : columns_)
    if (c.Type == 0) {
      c.Type = FieldType::VarWChar;
      c.DefinedSize = 255;
    }
  owner_.Register(this);
}

TSqliteStream::~TSqliteStream() {
  owner_.Unregister(this);
  Finish();
}

bool TSqliteStream::StepEngine() {
  if (done_ || stmt_ == nullptr) return false;
  if (!havePending_) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
      done_ = true;
      Finish();
      return false;
    }
    if (rc != SQLITE_ROW) {
      done_ = true;
      Finish();
      RaiseSqlite(db_, rc);
    }
  }
  havePending_ = false;
  return true;
}

Variant TSqliteStream::EngineValue(int column) const {
  return ReadValue(stmt_, column, columns_[static_cast<std::size_t>(column)]);
}

TCell TSqliteStream::EngineCell(int column) const {
  TCell cell;
  // The column's value read once, then its parts from it: each
  // sqlite3_column_ call finds the column again and checks the statement
  // (a buffered row reads every column this way). The connection is used by
  // one thread at a time (it is opened without a mutex), so the value may be
  // read so.
  sqlite3_value* value = sqlite3_column_value(stmt_, column);
  const int kind = sqlite3_value_type(value);
  if (kind == SQLITE_NULL) return cell;
  switch (columns_[static_cast<std::size_t>(column)].Type) {
  case FieldType::DBDate:
  case FieldType::DBTime:
  case FieldType::DBTimeStamp:
    // Values that ReadValue converts from text.
    cell.Kind = TCell::TKind::Other;
    return cell;
  default:
    break;
  }
  switch (kind) {
  case SQLITE_INTEGER:
    cell.Kind = TCell::TKind::Integer;
    cell.Int = sqlite3_value_int64(value);
    break;
  case SQLITE_FLOAT:
    cell.Kind = TCell::TKind::Float;
    cell.Float = sqlite3_value_double(value);
    break;
  case SQLITE_BLOB:
    cell.Kind = TCell::TKind::Bytes;
    cell.Data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
    cell.Size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    break;
  default:
    cell.Kind = TCell::TKind::Text;
    cell.Data = sqlite3_value_text(value);
    cell.Size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    break;
  }
  return cell;
}

// ReadValue's Variant of a value EngineCell gave as `cell` (dates, which it
// reads from text, give Other cells).
Variant TSqliteStream::KeptValue(int column, const TCell& cell) const {
  const int type = columns_[static_cast<std::size_t>(column)].Type;
  switch (cell.Kind) {
  case TCell::TKind::Integer:
    switch (type) {
    case FieldType::Boolean:
      return Variant(cell.Int != 0);
    case FieldType::SmallInt:
      // As sqlite3_column_int reads it: the low 32 bits, then 16.
      return Variant(static_cast<std::int16_t>(static_cast<int>(cell.Int)));
    case FieldType::Single:
      return Variant(static_cast<float>(static_cast<double>(cell.Int)));
    case FieldType::Integer:
      if (cell.Int >= INT32_MIN && cell.Int <= INT32_MAX) return Variant(static_cast<std::int32_t>(cell.Int));
      return Variant(cell.Int);
    case FieldType::UnsignedTinyInt:
      if (cell.Int >= 0 && cell.Int <= 255) return Variant(static_cast<std::uint8_t>(cell.Int));
      return Variant(cell.Int);
    case FieldType::Double:
    case FieldType::Numeric:
      // As sqlite3_column_double reads an integer.
      return Variant(static_cast<double>(cell.Int));
    default:
      return Variant(cell.Int);
    }
  case TCell::TKind::Float:
    if (type == FieldType::Single) return Variant(static_cast<float>(cell.Float));
    return Variant(cell.Float);
  default:
    return PlainCellValue(cell);
  }
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const std::string text = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    RaiseSqliteText(db, text, "");
  }
}

// A file the process may not write: no write permission, or a folder that
// is not writable (read-only media).
bool Writable(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

/// The size of the header of a write-ahead log: a log this long holds no
/// transaction.
constexpr long long kWalHeaderBytes = 32;

/// The size of a file, -1 when there is none.
long long FileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

/// Whether a database file's header says write-ahead logging (its read and
/// write versions, bytes 18 and 19, are 2).
bool WalHeader(const std::string& path) {
  char head[20] = {};
  const int fd = OpenRegularFile(path, ofRead); // never waits on a FIFO
  if (fd < 0) return false;
  const int64_t got = THandleStream(fd).Read(head, sizeof head);
  CloseFile(fd);
  return got == sizeof head && head[18] == 2 && head[19] == 2;
}

sqlite3* OpenHandle(const std::string& name, int flags, const std::string& shownPath) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    const std::string trouble = DatabaseTrouble(ResolvedPath(shownPath));
    RaiseDataError("SQLite", text + ": " + shownPath + (trouble.empty() ? "" : " (" + trouble + ")"), "");
  }
  // No wait until the backend's own (TBusyWait) takes over: what the open
  // itself reads must not wait for a lock that the action's first statement
  // waits for again.
  sqlite3_busy_timeout(db, 0);
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// Whether the schema of an opened database can be read (a write-ahead-log
// database in a folder nobody may write cannot make its index file). A
// lock in the way is not that: the action's first statement waits for it.
bool SchemaReadable(sqlite3* db) {
  const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK || (rc & 0xFF) == SQLITE_BUSY;
}

// A file name as a URI path ('%', '?' and '#' escaped).
std::string UriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The engine opens the journal, log and index files itself, beside the name
// it reaches with every link followed, and would wait for ever on a FIFO
// there, write through a link into the file it names, or into every other
// name of a file with several: only a regular file of one name (or none)
// serves.
void CheckCompanions(const std::string& path) {
  const std::string opened = ResolvedPath(path);
  const std::string reached = opened == path ? std::string() : " (the database " + path + " leads to " + opened + ")";
  for (const char* suffix : kCompanions) {
    const std::string companion = opened + suffix;
    struct stat st {};
    if (::lstat(companion.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      struct stat target {};
      throw EDataError(::stat(companion.c_str(), &target) != 0
                           ? "Not a regular file: " + companion + " is a symbolic link to nothing" + reached
                           : "Not a regular file: " + companion + " is a symbolic link" + reached,
                       "");
    }
    if (!S_ISREG(st.st_mode)) throw EDataError("Not a regular file: " + companion + KindOf(st.st_mode) + reached, "");
    if (st.st_nlink > 1)
      throw EDataError(SeveralNames(companion, static_cast<long long>(st.st_nlink),
                                    "the database would write into each of them") +
                           reached,
                       "");
  }
}

} // namespace

std::unique_ptr<TBackend> OpenSqlite(const std::string& path, bool readOnlyWanted) {
  if (path != ":memory:") {
    // Through the runtime's opener: a FIFO or a device at the name is
    // refused at once instead of stalling the read (a missing file is left
    // to the engine's own message).
    char head[24] = {};
    int64_t got = 0;
    const int fd = OpenRegularFile(path, ofRead);
    if (fd < 0 && IsNotRegularFileError(GetLastError())) {
      struct stat st {};
      throw EDataError("Not a regular file: " + path +
                           (::stat(path.c_str(), &st) != 0 ? " (" + MissingReason(path) + ")" : KindOf(st.st_mode)),
                       "");
    }
    if (fd >= 0) {
      got = THandleStream(fd).Read(head, sizeof head);
      CloseFile(fd);
    }
    if (got >= 19 && (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 ||
                      std::memcmp(head + 4, "Standard ACE DB", 15) == 0))
      throw EDataError("Jet/Access database files are not supported: " + path, "");
    CheckCompanions(path);
  }
  const bool memory = path == ":memory:";
  // The engine's own name of the file: its companions and their folder.
  const std::string opened = memory ? path : ResolvedPath(path);
  const std::string folder = memory ? std::string() : FolderOf(opened);
  // Read-only where asked, or where the file may not be written: opening a
  // file for writing would fail or later refuse every statement; or where
  // the file has another name (a hard link), whose writers' locks this
  // connection would not see (a write then says so, DatabaseTrouble). So is a
  // write-ahead-log file in a folder the user may not write when its log
  // and index files are not there to be written: they cannot be made.
  const bool readOnly =
      !memory && (readOnlyWanted || !Writable(path) || NamesOf(opened) > 1 ||
                  (!Writable(folder) && WalHeader(path) && !(Writable(opened + "-wal") && Writable(opened + "-shm"))));
  sqlite3* db = OpenHandle(path,
                           (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX |
                               (memory ? SQLITE_OPEN_CREATE : 0),
                           path);
  if (readOnly && !SchemaReadable(db) && !Writable(folder)) {
    sqlite3_close_v2(db);
    // The log's index file cannot be made, so the log cannot be read: a
    // log that holds transactions would be passed over, and the file read
    // as it was before them.
    if (FileBytes(opened + "-wal") > kWalHeaderBytes)
      RaiseDataError("SQLite", path + " has unsaved journal content and its folder is not writable (" + folder + ")",
                     "");
    // Read-only media without a log: nothing can change the file, so it is
    // read as it stands, without the log's index file.
    db = OpenHandle("file:" + UriPath(path) + "?immutable=1",
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, path);
  }
  auto backend = std::make_unique<TSqliteBackend>(db);
  // The journal mode stays the file's own (a database made here uses
  // write-ahead logging, CreateDatabaseFile); NORMAL syncing is safe only
  // with the log. The mode is read from the file's header, which takes no
  // lock, and the setting, which reads the schema, goes with the first
  // statement: a statement of the open would wait for another program's
  // lock, and the action's own first statement then again.
  if (!readOnly && WalHeader(opened)) backend->SyncNormalFirst();
  return backend;
}

} // namespace data::detail

namespace data {

std::chrono::milliseconds SetSqliteBusyStall(std::chrono::milliseconds stall) {
  return std::chrono::milliseconds(detail::gBusyStallMs.exchange(stall.count()));
}

void CreateDatabaseFile(const std::string& path) {
  // The file is made here, never over an existing one.
  const int fd = CreateNewFile(path);
  if (fd < 0) detail::RaiseDataError("SQLite", "cannot create the database file: " + path, "");
  CloseFile(fd);
  // A file the engine would open beside it is refused now, not at every
  // open after; the new file goes again.
  auto unmade = ScopeExit([&] { ::unlink(path.c_str()); });
  detail::CheckCompanions(path);
  unmade.Dismiss();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  auto close = ScopeExit([&] { sqlite3_close_v2(db); });
  if (rc != SQLITE_OK)
    detail::RaiseDataError("SQLite", std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " + path, "");
  detail::Exec(db, "PRAGMA journal_mode=WAL");
}

} // namespace data
