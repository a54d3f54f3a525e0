#include "addressparser/memory/ScanOrder.h"

#include <sqlite3.h>

#include <algorithm>

#include "addressparser/memory/RawStatement.h"
#include "platform/Text.h"

namespace qgx::addressparser {
namespace {

std::string Text(sqlite3_stmt* st, int column) {
  const auto* text = sqlite3_column_text(st, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// A name in double quotes, for statement texts built from schema names.
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// With sqlite_stat4 (and a library built to read it) a plan may depend on
// the values in the statement, not only on its form.
bool PlansDependOnValues(sqlite3* db) {
  if (sqlite3_compileoption_used("ENABLE_STAT4") == 0) return false;
  StatementHandle st = PrepareOrNull(db, "SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat4'");
  return !st || sqlite3_step(st.get()) == SQLITE_ROW;
}

// The ranks of the rows in the order of index: by its columns (each with
// its collation), then by rowid. nullopt for an order not read here.
std::optional<std::vector<std::uint32_t>> IndexRanks(sqlite3* db, const std::string& table, const std::string& index,
                                                     const TableSnapshot& snapshot) {
  StatementHandle columns = PrepareOrNull(db, "PRAGMA index_xinfo(" + Quoted(index) + ")");
  if (!columns) return std::nullopt;
  std::string orderBy;
  while (sqlite3_step(columns.get()) == SQLITE_ROW) {
    if (sqlite3_column_int(columns.get(), 5) == 0) continue;  // not a key column
    // An expression, or a descending column, whose order is not read here.
    if (sqlite3_column_int(columns.get(), 1) < 0 || sqlite3_column_int(columns.get(), 3) != 0) {
      return std::nullopt;
    }
    orderBy += Quoted(Text(columns.get(), 2)) + " COLLATE " + Quoted(Text(columns.get(), 4)) + ", ";
  }
  StatementHandle rows = PrepareOrNull(db, "SELECT rowid FROM " + Quoted(table) + " ORDER BY " + orderBy + "rowid");
  if (!rows) return std::nullopt;
  const std::vector<std::int64_t>& rowids = snapshot.Rowids();
  std::vector<std::uint32_t> ranks(rowids.size(), 0);
  std::uint32_t rank = 0;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    const std::int64_t rowid = sqlite3_column_int64(rows.get(), 0);
    const auto at = std::lower_bound(rowids.begin(), rowids.end(), rowid);
    if (at == rowids.end() || *at != rowid) return std::nullopt;  // the table changed meanwhile
    ranks[static_cast<std::size_t>(at - rowids.begin())] = rank++;
  }
  if (rc != SQLITE_DONE || rank != rowids.size()) return std::nullopt;
  return ranks;
}

}  // namespace

ScanOrder::ScanOrder(sqlite3* db, std::string_view table, const TableSnapshot& snapshot)
    : table_(platform::UpperCase(table)) {
  StatementHandle indexes =
      PrepareOrNull(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE");
  if (!indexes) {
    hasIndexes_ = true;  // and none is read: every plan with one is unknown
    return;
  }
  sqlite3_bind_text(indexes.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  std::vector<std::string> names;
  while (sqlite3_step(indexes.get()) == SQLITE_ROW) names.push_back(Text(indexes.get(), 0));
  if (names.empty()) return;
  hasIndexes_ = true;
  if (PlansDependOnValues(db)) return;
  for (const std::string& name : names) {
    if (auto ranks = IndexRanks(db, std::string(table), name, snapshot)) {
      ranks_.emplace(platform::UpperCase(name), std::move(*ranks));
    }
  }
}

std::optional<ScanOrder::Ranks> ScanOrder::ForStatement(sqlite3* db, std::string_view sql) const {
  if (!hasIndexes_) return nullptr;
  StatementHandle plan = PrepareOrNull(db, "EXPLAIN QUERY PLAN " + std::string(sql));
  if (!plan) return std::nullopt;
  // Columns: id, parent, unused, detail. The statement's own loops have
  // parent 0; a subquery's loops stand below it.
  while (sqlite3_step(plan.get()) == SQLITE_ROW) {
    if (sqlite3_column_int(plan.get(), 1) != 0) continue;
    const std::string detail = platform::UpperCase(Text(plan.get(), 3));
    if (detail.starts_with("MULTI-INDEX")) return std::nullopt;
    std::string_view rest = detail;
    if (rest.starts_with("SCAN ")) {
      rest.remove_prefix(5);
    } else if (rest.starts_with("SEARCH ")) {
      rest.remove_prefix(7);
    } else {
      continue;
    }
    if (rest.starts_with("TABLE ")) rest.remove_prefix(6);  // older SQLite's wording
    const std::size_t end = rest.find(' ');
    if (rest.substr(0, end) != table_) continue;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (rest.empty() || rest.starts_with("USING INTEGER PRIMARY KEY")) return nullptr;
    for (std::string_view prefix : {"USING INDEX ", "USING COVERING INDEX "}) {
      if (!rest.starts_with(prefix)) continue;
      rest.remove_prefix(prefix.size());
      const auto it = ranks_.find(std::string(rest.substr(0, rest.find(' '))));
      if (it == ranks_.end()) return std::nullopt;
      return &it->second;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qgx::addressparser
