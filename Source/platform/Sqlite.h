// Sqlite: a thin RAII wrapper over the sqlite3 C API.
//
// Every database is opened with explicitly stated flags (a file that must
// exist is never created by accident), every value from outside reaches SQL
// as a bound parameter, and every handle frees itself. Errors raise
// SqliteError with SQLite's own message.
//
// A Database or Statement must not be used by two threads at once
// (REQUIRES: external synchronization); distinct objects are independent.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qgx::platform::sqlite {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

enum class OpenMode {
  ReadOnly,         // the file must exist; no writes
  ReadWrite,        // the file must exist
  ReadWriteCreate,  // created when missing, with mode 0600
};

class Statement;
class StatementCache;

class Database {
 public:
  // Opens path with the given mode. Raises SqliteError when it cannot be opened
  // (for ReadOnly and ReadWrite: also when the file does not exist).
  static Database Open(const std::string& path, OpenMode mode,
                       std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(5000));

  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool IsOpen() const { return db_ != nullptr; }
  void Close();

  // Runs one or more statements without parameters (schema texts, pragmas).
  void Exec(std::string_view sql);
  Statement Prepare(std::string_view sql);
  // The same for a fixed text run again and again (a gateway's per-request
  // queries): once done with, the statement goes back to this database,
  // reset and with its bindings cleared, and the next PrepareCached of the
  // same text takes it instead of compiling it anew (compiling a query over
  // the view of remaining numbers costs more than running it). Results are
  // always those of the current schema; column names and counts are those
  // of the first compilation until the first Step. Close finalizes what is
  // kept.
  Statement PrepareCached(std::string_view sql);

  std::int64_t LastInsertRowId() const;
  int Changes() const;
  bool TableExists(std::string_view name);
  // The raw connection, for the one reader that needs the C API itself: the
  // address parser's index, which reads whole tables once with
  // sqlite3_column_* into its own structures (no copy per cell) and asks for
  // query plans and column metadata this wrapper does not offer. It stays
  // owned by this object; nobody else closes it or keeps it past Close().
  sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db);
  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> cache_;
};

// A prepared statement. Bind indexes start at 1, column indexes at 0.
// After Step() has returned false the statement restarts on the next Step().
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, std::u16string_view text);
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
  Statement& BindNull(int index);
  Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Statement& ClearBindings();

  // Advances to the next row: true while a row is available. Raises on error.
  bool Step();
  // Runs a statement that returns no rows (or ignores them) and resets it.
  void Run();
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  bool IsNull(int column) const;
  std::string ColumnText(int column) const;
  std::u16string ColumnText16(int column) const;
  std::int64_t ColumnInt64(int column) const;
  std::optional<std::string> ColumnTextOrNull(int column) const;

  // The raw statement (for the same reader as Database::handle); owned here.
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt, std::shared_ptr<StatementCache> cache, std::string text);
  void Check(int rc) const;
  // Hands the statement back to its database's cache, or finalizes it.
  void Release();
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool done_ = false;
  std::shared_ptr<StatementCache> cache_;
  std::string text_;  // as given to Prepare: the cache's key
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  enum class Kind { Deferred, Immediate, Exclusive };
  explicit Transaction(Database& db, Kind kind = Kind::Immediate);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace qgx::platform::sqlite
