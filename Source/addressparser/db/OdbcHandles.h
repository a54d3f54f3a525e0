// OdbcHandles: the address parser's thin layer over the unixODBC API, for
// the "SQL" and "Access" kinds: a connection opened with a connection
// string, and statements on it whose values are bound as UTF-16 text or
// 64-bit integers and whose rows are read forward only, read only.
//
// Every handle frees itself. Every failure raises OdbcError with the
// driver's diagnostic, except a failed connect: its error carries the
// SQLSTATE alone, because a connection string can hold a password and some
// drivers repeat the string in their messages.
//
// Not thread-safe: one caller at a time, as for the whole library.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qgx::addressparser::odbc {

class OdbcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One ODBC handle of the given type (SQL_HANDLE_ENV, _DBC, _STMT); freed
// when the object goes. Movable, not copyable.
class Handle {
 public:
  Handle() = default;
  Handle(short type, void* handle) : type_(type), handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  void* get() const { return handle_; }
  short type() const { return type_; }
  void Reset();

 private:
  short type_ = 0;
  void* handle_ = nullptr;
};

// A prepared statement with a forward-only, read-only cursor.
// REQUIRES: the Connection it came from outlives it.
class Statement {
 public:
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;

  // Bind a copy of the value to the index-th "?" (the first is 1).
  void BindText(int index, std::u16string_view text);
  void BindInt(int index, std::int64_t value);

  // Runs the statement; a statement with a result stands before its first row.
  void Execute();
  // Moves to the next row; false after the last one.
  bool Fetch();
  int ColumnCount() const { return static_cast<int>(integerColumns_.size()); }
  // The value of column (from 0) in the current row: integer columns as
  // their decimal text, every other column as text; nullopt for NULL.
  // Each column may be read once per row.
  std::optional<std::u16string> Read(int column);

 private:
  friend class Connection;
  explicit Statement(Handle handle) : handle_(std::move(handle)) {}

  struct Bound {
    std::u16string text;
    std::int64_t number = 0;
    std::int32_t small = 0;
    long indicator = 0;  // SQLLEN
  };

  Handle handle_;
  std::deque<Bound> bound_;  // a deque keeps the addresses SQLBindParameter holds
  std::vector<bool> integerColumns_;
};

class Connection {
 public:
  // Connects without prompting (SQLDriverConnect) with connectionString;
  // waits at most loginTimeoutSeconds for the server. Raises OdbcError
  // (SQLSTATE only) when the connection cannot be made.
  static Connection Open(std::u16string_view connectionString, int loginTimeoutSeconds);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&&) = delete;
  ~Connection();

  // Prepares sql (ASCII: the library's statement texts never hold a value);
  // each statement gives up after queryTimeoutSeconds where the driver can.
  Statement Prepare(std::string_view sql, int queryTimeoutSeconds);

  // Disconnects; raises OdbcError when the driver reports an error (the
  // handles are freed either way). Nothing happens on a closed connection.
  void Close();
  bool IsOpen() const { return connected_; }

 private:
  Connection() = default;

  Handle env_;
  Handle dbc_;  // declared after env_: freed before it
  bool connected_ = false;
};

}  // namespace qgx::addressparser::odbc
