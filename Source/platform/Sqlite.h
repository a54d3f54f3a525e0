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
  ReadWriteCreate,  // created when missing
};

class Statement;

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
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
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
  Statement& Bind(int index, double value);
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
  double ColumnDouble(int column) const;
  std::optional<std::string> ColumnTextOrNull(int column) const;

  // The raw statement (for the same reader as Database::handle); owned here.
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  void Check(int rc) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool done_ = false;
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
