/*
 * Reads whole SQLite tables into memory once each table and column has passed the qualification
 * checks. Scan builds "SELECT rowid, [col]… FROM [table] ORDER BY rowid", checks every value
 * against its column's use, and passes each row of Cells to a callback. Read gathers those rows
 * into one flat vector, row after row of the same width. Every text is interned in a shared
 * StringPool, so equal texts get one id. Helper tests give a column's affinity, a text's UTF-8
 * validity, a column's presence and the database encoding.
 */
#include "addressparser/memory/TableSnapshot.h"

#include <sqlite3.h>

#include <algorithm>

#include "addressparser/memory/RawStatement.h"
#include "platform/Text.h"

namespace qgx::addressparser {
namespace {

// Longer names would make the statements' LIKE patterns too long for SQLite.
constexpr int kMaxTextBytes = 10000;

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

enum class Affinity { Integer, Text, Other };

// The column affinity of a declared type, by SQLite's rules.
Affinity AffinityOf(const char* declared) {
  // INT is tested first, as in SQLite's rules, so "INTEGER" gives Integer and "VARCHAR(20)" gives
  // Text; a missing declared type gives Other.
  const std::string type = platform::UpperCase(declared != nullptr ? declared : "");
  if (Contains(type, "INT")) return Affinity::Integer;
  if (Contains(type, "CHAR") || Contains(type, "CLOB") || Contains(type, "TEXT")) {
    return Affinity::Text;
  }
  return Affinity::Other;
}

// Strict UTF-8 (platform/Text's rules) without NUL.
bool IsValidUtf8(const unsigned char* text, int bytes) {
  const std::string_view view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
  std::size_t i = 0;
  while (i < view.size()) {
    const unsigned char c = text[i];
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;  // the common case, without a call
      continue;
    }
    if (platform::DecodeUtf8(view, i) < 0) return false;
  }
  return true;
}

bool TableQualifies(sqlite3* db, std::string_view table) {
  StatementHandle st =
      PrepareOrNull(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  if (!st) return false;
  sqlite3_bind_text(st.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const auto* sql = sqlite3_column_text(st.get(), 0);
  const std::string text = platform::UpperCase(sql != nullptr ? reinterpret_cast<const char*>(sql) : "");
  // The test reads the whole CREATE statement, so either phrase anywhere in it disqualifies the
  // table.
  return !Contains(text, "WITHOUT ROWID") && !Contains(text, "VIRTUAL");
}

bool ColumnQualifies(sqlite3* db, const std::string& table, const ColumnSpec& spec, bool scanOrder) {
  // Value columns are only copied, so they need no check here; a missing one still makes the
  // SELECT fail to prepare.
  if (spec.use == ColumnUse::Value) return true;
  const char* declared = nullptr;
  const char* collation = nullptr;
  int notNull = 0;
  int primaryKey = 0;
  int autoIncrement = 0;
  const std::string column(spec.name);
  if (sqlite3_table_column_metadata(db, "main", table.c_str(), column.c_str(), &declared, &collation, &notNull,
                                    &primaryKey, &autoIncrement) != SQLITE_OK) {
    return false;
  }
  if (spec.use == ColumnUse::Key) {
    // With scanOrder, a key column that is part of the primary key is refused.
    return AffinityOf(declared) == Affinity::Integer && !(scanOrder && primaryKey != 0);
  }
  // The collation name is compared without regard to case, so "binary" also qualifies.
  return AffinityOf(declared) == Affinity::Text && collation != nullptr && platform::UpperCase(collation) == "BINARY";
}

// The text a statement reads from the column (as SqliteAddressConnection does).
std::u16string_view ColumnText16(sqlite3_stmt* st, int column) {
  // sqlite3_column_text16 is called before sqlite3_column_bytes16, the order SQLite needs so that
  // the byte count is that of the UTF-16 form.
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(st, column));
  const int bytes = sqlite3_column_bytes16(st, column);
  // The count is in bytes, so it is halved to get UTF-16 units.
  return text != nullptr ? std::u16string_view(text, static_cast<std::size_t>(bytes) / 2) : std::u16string_view();
}

// Rows of the table, to size the snapshot; 0 when unknown.
std::size_t CountRows(sqlite3* db, const std::string& table) {
  // Only used to reserve space: a failed count gives 0, and the vector then grows as rows arrive.
  StatementHandle st = PrepareOrNull(db, "SELECT count(*) FROM [" + table + "]");
  if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return 0;
  return static_cast<std::size_t>(sqlite3_column_int64(st.get(), 0));
}

}  // namespace

// Slot 0 holds no text, so id 0 means NULL and the first interned text gets id 1.
StringPool::StringPool() { texts_.push_back(nullptr); }

std::uint32_t StringPool::Intern(std::u16string_view text) {
  const auto it = ids_.find(text);
  if (it != ids_.end()) return it->second;
  // A deque does not move its elements when it grows, so the views in ids_ and the pointers in
  // texts_ stay valid.
  const std::u16string& stored = storage_.emplace_back(text);
  const auto id = static_cast<std::uint32_t>(texts_.size());
  texts_.push_back(&stored);
  ids_.emplace(std::u16string_view(stored), id);
  return id;
}

std::optional<TableSnapshot> TableSnapshot::Read(sqlite3* db, std::string_view table,
                                                 std::span<const ColumnSpec> columns, bool scanOrder,
                                                 StringPool& pool) {
  TableSnapshot snapshot;
  snapshot.width_ = columns.size();
  snapshot.cells_.reserve(CountRows(db, std::string(table)) * columns.size());
  const bool read = Scan(db, table, columns, scanOrder, pool, [&](std::int64_t rowid, std::span<const Cell> row) {
    snapshot.rowids_.push_back(rowid);
    snapshot.cells_.insert(snapshot.cells_.end(), row.begin(), row.end());
  });
  // A failed scan throws away any rows already gathered.
  if (!read) return std::nullopt;
  return snapshot;
}

bool TableSnapshot::Scan(sqlite3* db, std::string_view table, std::span<const ColumnSpec> columns, bool scanOrder,
                         StringPool& pool, const std::function<void(std::int64_t, std::span<const Cell>)>& onRow) {
  const std::string name(table);
  if (!TableQualifies(db, name)) return false;
  // The rowid comes first, so spec c is result column c + 1.
  std::string sql = "SELECT rowid";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (!ColumnQualifies(db, name, columns[c], scanOrder)) return false;
    sql += ", [" + std::string(columns[c].name) + "]";
  }
  sql += " FROM [" + name + "] ORDER BY rowid";
  StatementHandle st = PrepareOrNull(db, sql);
  if (!st) return false;

  std::vector<Cell> row(columns.size());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const int column = static_cast<int>(c) + 1;
      const int type = sqlite3_column_type(st.get(), column);
      Cell cell;
      if (type != SQLITE_NULL) {
        switch (columns[c].use) {
          case ColumnUse::Key:
            // A text or real value in a key column disqualifies the whole table.
            if (type != SQLITE_INTEGER) return false;
            cell.integer = sqlite3_column_int64(st.get(), column);
            cell.text = Cell::kDecimalText;
            break;
          case ColumnUse::Text: {
            if (type != SQLITE_TEXT) return false;
            const unsigned char* utf8 = sqlite3_column_text(st.get(), column);
            const int bytes = sqlite3_column_bytes(st.get(), column);
            // A text over kMaxTextBytes or with bad UTF-8 disqualifies the table; a valid one
            // keeps text 0 and is interned below.
            if (bytes > kMaxTextBytes || !IsValidUtf8(utf8, bytes)) return false;
            break;
          }
          case ColumnUse::Value: break;
        }
        // Keys already carry kDecimalText, so only Text and Value cells are interned, as SQLite
        // presents them in UTF-16; a Value integer 5 becomes the text "5".
        if (cell.text == 0) cell.text = pool.Intern(ColumnText16(st.get(), column));
      }
      row[c] = cell;
    }
    onRow(sqlite3_column_int64(st.get(), 0), row);
  }
  // Only SQLITE_DONE means every row was read; any error code that ends the loop makes the scan
  // fail.
  return rc == SQLITE_DONE;
}

bool TableHasColumn(sqlite3* db, std::string_view table, std::string_view column) {
  const std::string t(table);
  const std::string c(column);
  // Null output pointers ask for no metadata, which leaves a pure presence test.
  return sqlite3_table_column_metadata(db, "main", t.c_str(), c.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr) ==
         SQLITE_OK;
}

bool IsUtf8Database(sqlite3* db) {
  StatementHandle st = PrepareOrNull(db, "PRAGMA encoding");
  if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const auto* text = sqlite3_column_text(st.get(), 0);
  // Only "UTF-8" counts; the UTF-16 encodings return false.
  return text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "UTF-8";
}

}  // namespace qgx::addressparser
