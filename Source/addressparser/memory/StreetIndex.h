// StreetIndex: the road, section, lane and alley tables in memory, answering
// the street stages' requests (RowRequests) as their statements would:
// the same rows, in the order in which the statement's plan meets them
// (ScanOrder), one row per name in name order for the grouped road query.
//
// Built once when the database is prepared; read-only afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/memory/NameSearch.h"
#include "addressparser/memory/ScanOrder.h"
#include "addressparser/memory/SnapshotRows.h"
#include "addressparser/memory/TableSnapshot.h"
#include "addressparser/queries/RowRequests.h"

struct sqlite3;

namespace qgx::addressparser {

class StreetIndex {
 public:
  StreetIndex(sqlite3* db, StringPool& pool, const Translations* translations);

  // The rows in the order ranks gives (the statement's plan, for this
  // table's Order()); nullopt where the statement must answer: a table that
  // did not qualify, a key or text the answers do not read, a name with
  // several translations.
  std::optional<QueryRows> Answer(const StreetRequest& request, ScanOrder::Ranks ranks) const;

  // The orders in which statements may meet the rows of table.
  const ScanOrder& Order(StreetTable table) const { return LevelOf(table).order; }

  std::vector<std::string_view> Tables() const;

 private:
  struct Level {
    std::optional<TableSnapshot> table;
    ScanOrder order;
    NameSearch names;
    // Where the key columns stand in the snapshot (-1: not in this table).
    int road = -1, section = -1, lane = -1, number = -1;
    // Lanes and alleys by their number, ascending.
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> numbered;
    // The rows of each city, road, section and lane (where the table has the
    // column), ascending: a query takes the fewest rows its conditions allow.
    std::array<std::unordered_map<std::int64_t, std::vector<std::uint32_t>>, 4> byKey;
    // Each row's city as a small id (0: NULL), from cityIds: the test every
    // candidate row meets first reads this compact list, not the table.
    std::vector<std::uint32_t> cityOfRow;
    std::unordered_map<std::int64_t, std::uint32_t> cityIds;
  };

  const Level& LevelOf(StreetTable table) const { return levels_[static_cast<int>(table)]; }
  // One request's answer, step by step (StreetIndex.cpp).
  class Query;

  const StringPool& pool_;
  const Translations* translations_;
  std::array<Level, 4> levels_;
};

}  // namespace qgx::addressparser
