#include "platform/Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/OwnFile.h"

namespace qgx::platform::sqlite {
namespace {

[[noreturn]] void Raise(sqlite3* db, int rc) {
  std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw SqliteError(rc, message);
}

}  // namespace

// The idle statements of one connection, by their text. Shared with the
// statements handed out, so that one that outlives Close (or its Database)
// finds the cache closed and finalizes itself.
class StatementCache {
 public:
  // Far more than the fixed texts of any program; a full cache gives up one
  // of its statements for the newcomer.
  static constexpr std::size_t kMaxIdle = 64;

  sqlite3_stmt* Take(const std::string& text) {
    std::lock_guard lock(mutex_);
    const auto it = idle_.find(text);
    if (it == idle_.end()) return nullptr;
    sqlite3_stmt* stmt = it->second;
    idle_.erase(it);
    return stmt;
  }

  // False when the statement is not kept (the caller finalizes it).
  bool Give(const std::string& text, sqlite3_stmt* stmt) {
    std::lock_guard lock(mutex_);
    if (closed_ || idle_.contains(text)) return false;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (idle_.size() >= kMaxIdle) {
      sqlite3_finalize(idle_.begin()->second);
      idle_.erase(idle_.begin());
    }
    idle_.emplace(text, stmt);
    return true;
  }

  // Finalizes every idle statement; nothing is kept from now on.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& [text, stmt] : idle_) sqlite3_finalize(stmt);
    idle_.clear();
  }

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::unordered_map<std::string, sqlite3_stmt*> idle_;
};

// ---- Database ---------------------------------------------------------------

Database::Database(sqlite3* db) : db_(db), cache_(std::make_shared<StatementCache>()) {}

namespace {

bool IsFilePath(const std::string& path) {
  return !path.empty() && !path.starts_with(":") && !path.starts_with("file:");
}

// A database the program creates is the owner's alone (it holds customers'
// authorisation codes), whatever the umask: the empty file is made here, and
// SQLite, finding it empty, writes a new database into it and gives its
// journals the same mode. An existing file, and a name that is no file path
// (":memory:", a URI), are left alone.
void CreatePrivateFile(const std::string& path) {
  if (!IsFilePath(path)) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;  // there already, or SQLite's own open reports the reason
  ::fchmod(fd, 0600);
  ::close(fd);
}

// A database that a program writes is its own regular file: a link (which
// another local user may once have left in the folder) or another user's
// file is refused rather than followed. One opened to be read is refused
// only when it is a link or no regular file.
void RefuseForeignFile(const std::string& path, OpenMode mode) {
  if (!IsFilePath(path)) return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;  // missing: created, or SQLite reports it
  const bool refused = mode == OpenMode::ReadOnly ? !S_ISREG(st.st_mode) : !IsOwnFileOrMissing(path);
  if (refused) throw SqliteError(SQLITE_CANTOPEN, "not a database file of this program: " + path);
}

}  // namespace

Database Database::Open(const std::string& path, OpenMode mode, std::chrono::milliseconds busyTimeout) {
  int flags = SQLITE_OPEN_FULLMUTEX;
  switch (mode) {
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
  }
  RefuseForeignFile(path, mode);
  if (mode == OpenMode::ReadWriteCreate) CreatePrivateFile(path);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Database db(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) {
    std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    throw SqliteError(rc, message + ": " + path);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(busyTimeout.count()));
  return db;
}

Database::~Database() { Close(); }

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

void Database::Close() {
  // The kept statements first: with any left, the connection (and its file)
  // would stay open until they went.
  if (cache_) {
    cache_->Close();
    cache_.reset();
  }
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void Database::Exec(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw SqliteError(rc, message);
  }
}

Statement Database::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    Raise(db_, rc);
  }
  return Statement(db_, stmt, nullptr, {});
}

Statement Database::PrepareCached(std::string_view sql) {
  std::string text(sql);
  if (cache_) {
    if (sqlite3_stmt* kept = cache_->Take(text)) return Statement(db_, kept, cache_, std::move(text));
  }
  Statement fresh = Prepare(sql);
  fresh.cache_ = cache_;
  fresh.text_ = std::move(text);
  return fresh;
}

std::int64_t Database::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int Database::Changes() const { return sqlite3_changes(db_); }

bool Database::TableExists(std::string_view name) {
  Statement st = Prepare("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?");
  st.Bind(1, name);
  return st.Step();
}

// ---- Statement --------------------------------------------------------------

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt, std::shared_ptr<StatementCache> cache, std::string text)
    : db_(db), stmt_(stmt), cache_(std::move(cache)), text_(std::move(text)) {}

Statement::~Statement() { Release(); }

void Statement::Release() {
  if (stmt_ == nullptr) return;
  // A statement of Prepare, or one the cache does not keep (closed, or
  // already holding one of the text), is finalized.
  if (!cache_ || !cache_->Give(text_, stmt_)) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  cache_.reset();
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      done_(other.done_),
      cache_(std::move(other.cache_)),
      text_(std::move(other.text_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    Release();
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    done_ = other.done_;
    cache_ = std::move(other.cache_);
    text_ = std::move(other.text_);
  }
  return *this;
}

void Statement::Check(int rc) const {
  if (rc != SQLITE_OK) Raise(db_, rc);
}

Statement& Statement::Bind(int index, std::string_view text) {
  Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::Bind(int index, std::u16string_view text) {
  Check(sqlite3_bind_text16(stmt_, index, text.data(), static_cast<int>(text.size() * sizeof(char16_t)),
                            SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::BindNull(int index) {
  Check(sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::ClearBindings() {
  sqlite3_clear_bindings(stmt_);
  return *this;
}

bool Statement::Step() {
  if (done_) {
    sqlite3_reset(stmt_);
    done_ = false;
  }
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    done_ = true;
    return false;
  }
  sqlite3_reset(stmt_);
  Raise(db_, rc);
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  done_ = false;
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name != nullptr ? name : "";
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::ColumnText(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  const int bytes = sqlite3_column_bytes(stmt_, column);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text), bytes) : std::string();
}

std::u16string Statement::ColumnText16(int column) const {
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column));
  const int bytes = sqlite3_column_bytes16(stmt_, column);
  return text != nullptr ? std::u16string(text, static_cast<std::size_t>(bytes) / 2) : std::u16string();
}

std::int64_t Statement::ColumnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::string> Statement::ColumnTextOrNull(int column) const {
  if (IsNull(column)) return std::nullopt;
  return ColumnText(column);
}

// ---- Transaction ------------------------------------------------------------

Transaction::Transaction(Database& db, Kind kind) : db_(db) {
  switch (kind) {
    case Kind::Deferred: db_.Exec("BEGIN DEFERRED"); break;
    case Kind::Immediate: db_.Exec("BEGIN IMMEDIATE"); break;
    case Kind::Exclusive: db_.Exec("BEGIN EXCLUSIVE"); break;
  }
}

Transaction::~Transaction() {
  if (open_) {
    try {
      db_.Exec("ROLLBACK");
    } catch (...) {
      // The transaction may already have been rolled back by SQLite itself.
    }
  }
}

void Transaction::Commit() {
  db_.Exec("COMMIT");
  open_ = false;
}

}  // namespace qgx::platform::sqlite
