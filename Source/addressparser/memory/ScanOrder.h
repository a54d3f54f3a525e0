// ScanOrder: the order in which a statement meets the rows of a table: the
// rowid order of a scan, or the order of the index its query plan searches
// (the index's columns, then the rowid), so that rows found in memory can
// be given in that order too.
//
// The plan is SQLite's own, read with EXPLAIN QUERY PLAN for the statement
// text; it depends on the statement's form (which conditions it has, how
// long its lists are), not on its values, as long as the database holds no
// sqlite_stat4 table (which this unit then declines to read). Read-only
// once built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "addressparser/memory/TableSnapshot.h"

struct sqlite3;

namespace qgx::addressparser {

class ScanOrder {
 public:
  // The order in which a plan meets the rows: nullptr for rowid order,
  // otherwise each row's rank (by snapshot row).
  using Ranks = const std::vector<std::uint32_t>*;

  ScanOrder() = default;
  // Reads the indexes of table, whose rows snapshot holds.
  ScanOrder(sqlite3* db, std::string_view table, const TableSnapshot& snapshot);

  // True when a plan may meet the rows in another order than their rowids.
  bool HasIndexes() const { return hasIndexes_; }

  // The order in which the statement sql meets the rows of the table;
  // nullopt when it cannot be told (a plan of several indexes, an index
  // whose order is not read here, a plan that does not parse).
  std::optional<Ranks> ForStatement(sqlite3* db, std::string_view sql) const;

 private:
  std::string table_;
  bool hasIndexes_ = false;
  // The ranks of the rows in each index's order, by the index's name in
  // upper case; an index that is not here has an order not read (DESC or
  // expression columns).
  std::unordered_map<std::string, std::vector<std::uint32_t>> ranks_;
};

}  // namespace qgx::addressparser
