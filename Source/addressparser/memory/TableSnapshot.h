// TableSnapshot: one table of the address database read whole into memory,
// its rows in rowid order, which is the order in which a statement that
// scans the table without an index meets them.
//
// A snapshot is only taken where the statements' answers follow from the
// values alone: a table with rowids (no WITHOUT ROWID), key columns of
// INTEGER affinity holding integers, compared texts of TEXT affinity and
// BINARY collation holding valid UTF-8. Anything else gives no snapshot, and
// the statements keep answering for that table. Where the table has indexes,
// a statement may meet its rows in an index's order instead (ScanOrder).
//
// Read-only once taken; safe to read from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace qgx::addressparser {

// Every text read from the database, once. Id 0 stands for NULL.
class StringPool {
 public:
  StringPool();
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  std::uint32_t Intern(std::u16string_view text);
  // REQUIRES: id is neither 0 nor Cell::kDecimalText.
  std::u16string_view Text(std::uint32_t id) const { return *texts_[id]; }

 private:
  std::deque<std::u16string> storage_;  // stable addresses for the views below
  std::vector<const std::u16string*> texts_;
  std::unordered_map<std::u16string_view, std::uint32_t> ids_;
};

enum class ColumnUse {
  Key,    // compared with numbers: INTEGER affinity, integers or NULL
  Text,   // compared or searched as text: TEXT affinity, BINARY collation, valid text or NULL
  Value,  // only copied into rows: any value
};

struct ColumnSpec {
  std::string_view name;
  ColumnUse use;
};

// One value: the text a statement reads from it (as a pool id, 0 for NULL,
// kDecimalText for a key, whose text is its integer in decimal) and, in a
// key column, the integer.
struct Cell {
  static constexpr std::uint32_t kDecimalText = UINT32_MAX;
  std::int64_t integer = 0;
  std::uint32_t text = 0;
  bool IsNull() const { return text == 0; }
};

class TableSnapshot {
 public:
  // Reads the columns of table. scanOrder: the statements depend on the
  // order in which a scan meets the rows, so no key column may be the
  // table's rowid (and, where indexes could decide that order beyond what
  // ScanOrder can tell, the table must have none). nullopt when the table
  // does not qualify (or cannot be read).
  static std::optional<TableSnapshot> Read(sqlite3* db, std::string_view table, std::span<const ColumnSpec> columns,
                                           bool scanOrder, StringPool& pool);

  // The same checks and values, row by row, without keeping them: each row
  // goes to onRow as it is read. False when the table does not qualify
  // (possibly after some rows went to onRow already).
  static bool Scan(sqlite3* db, std::string_view table, std::span<const ColumnSpec> columns, bool scanOrder,
                   StringPool& pool, const std::function<void(std::int64_t rowid, std::span<const Cell>)>& onRow);

  std::size_t RowCount() const { return rowids_.size(); }
  // The rowid of each row, ascending.
  const std::vector<std::int64_t>& Rowids() const { return rowids_; }
  const Cell& At(std::size_t row, std::size_t column) const { return cells_[row * width_ + column]; }

 private:
  std::size_t width_ = 0;
  std::vector<Cell> cells_;
  std::vector<std::int64_t> rowids_;
};

// True when table has the column (names compared as SQL does, ignoring the
// case of ASCII letters).
bool TableHasColumn(sqlite3* db, std::string_view table, std::string_view column);

// True when the database keeps its texts in UTF-8 (the order of BINARY
// comparison and LIKE's view of a text are then those of SqlTextRules).
bool IsUtf8Database(sqlite3* db);

}  // namespace qgx::addressparser
