// AddressConnection: the address parser's link to one open address database.
//
// The SQLite kind (a file opened by Kemu5PrepareW) and the SQL Server and
// Access kinds of ConnectDatabase (OdbcConnection, over ODBC) stand behind
// this interface. The stages choose their statement texts by the
// database kind and run them through Query; every value that comes from an
// address reaches SQL as a bound parameter, never as part of the text.
//
// Results are read whole into QueryRows, so that a stage can count the rows,
// take the first and walk them all, the way the statements are specified.
// Not thread-safe: the library has one caller at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qgx::addressparser {

enum class DatabaseKind { None, SQLite, SqlServer, Access };

// "SQLite", "SQL" or "Access" as the kind texts of the library; None for any other.
DatabaseKind DatabaseKindFromText(std::u16string_view text);

// A value bound to one "?" of a statement, by position (the first is 1).
using SqlParam = std::variant<std::u16string_view, std::int64_t>;

// All rows of one query, every column read as text (integers as decimal text).
// The texts of all cells share one buffer, so that filling a result costs no
// allocation per cell.
class QueryRows {
 public:
  QueryRows() = default;
  explicit QueryRows(int columns) : columns_(columns) {}

  std::size_t size() const { return columns_ > 0 ? cells_.size() / columns_ : 0; }
  bool empty() const { return cells_.empty(); }
  int columns() const { return columns_; }

  bool IsNull(std::size_t row, int column) const { return Cell(row, column).length == kNull; }
  // The column's text; empty for NULL. Valid until the next Append (a move
  // of the rows keeps it valid).
  std::u16string_view Text(std::size_t row, int column) const {
    const CellRef& cell = Cell(row, column);
    if (cell.length == kNull) return {};
    return std::u16string_view(text_.data() + cell.offset, cell.length);
  }
  // The column as a decimal integer; nullopt for NULL or a text that is not one.
  std::optional<std::int64_t> Int(std::size_t row, int column) const;

  // Room for rows more rows of short texts, so that filling them does not
  // reallocate on the way.
  void Reserve(std::size_t rows) {
    const std::size_t cells = rows * static_cast<std::size_t>(columns_);
    cells_.reserve(cells_.size() + cells);
    text_.reserve(text_.size() + cells * 4);
  }
  // Filled by the connections, cell by cell, row after row.
  void AppendNull() { cells_.push_back({0, kNull}); }
  void AppendText(std::u16string_view text);
  void AppendDecimal(std::int64_t value);
  void Append(const std::optional<std::u16string>& cell) {
    if (cell) {
      AppendText(*cell);
    } else {
      AppendNull();
    }
  }

 private:
  static constexpr std::uint32_t kNull = UINT32_MAX;
  struct CellRef {
    std::uint32_t offset;
    std::uint32_t length;  // kNull for NULL
  };
  const CellRef& Cell(std::size_t row, int column) const {
    return cells_.at(row * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column));
  }
  int columns_ = 0;
  std::vector<CellRef> cells_;
  // A vector, not a string: a string keeps short texts inside itself, and a
  // move would then leave the views Text gave pointing at the old object.
  std::vector<char16_t> text_;
};

class AddressConnection {
 public:
  virtual ~AddressConnection() = default;
  AddressConnection() = default;
  AddressConnection(const AddressConnection&) = delete;
  AddressConnection& operator=(const AddressConnection&) = delete;

  virtual DatabaseKind Kind() const = 0;

  // Prepares sql, binds params by position, reads every row and releases the
  // statement. Raises an exception carrying the database's message when the
  // statement cannot be run.
  virtual QueryRows Query(std::string_view sql, std::span<const SqlParam> params) = 0;

  // Appends one ErrorLog row (code, address, description) where the kind keeps
  // one; the SQLite kind keeps none. Raises on a database error.
  virtual void WriteErrorLog(std::u16string_view code, std::u16string_view address,
                             std::u16string_view description) = 0;

  // Between BeginRead and EndRead the queries of one parse share one read
  // snapshot of the database (and, for a file, one lock). Never raise; a
  // connection that cannot do so simply runs each query on its own.
  virtual void BeginRead() {}
  virtual void EndRead() {}
};

// Holds a read snapshot of connection (may be null) for its lifetime.
class ReadScope {
 public:
  explicit ReadScope(AddressConnection* connection) : connection_(connection) {
    if (connection_ != nullptr) connection_->BeginRead();
  }
  ~ReadScope() {
    if (connection_ != nullptr) connection_->EndRead();
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  AddressConnection* connection_;
};

}  // namespace qgx::addressparser
