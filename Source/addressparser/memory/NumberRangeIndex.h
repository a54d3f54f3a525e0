// NumberRangeIndex: the AddressNumber ranges in memory, keyed by the street
// unit they lie in (city, road, lane, alley; the section is tested row by
// row, as a road's sections are listed together), answering the
// house-number stage's range query (NumberRangeQuery) as the statement
// would: the ranges whose number test passes, joined with their district,
// in AddressNo order.
//
// It stands in for the statement only where AddressNo orders the rows
// completely (each AddressNo once) and each district number names one
// district; otherwise Ready() is false. Read-only once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/memory/TableSnapshot.h"
#include "addressparser/queries/NumberRangeQuery.h"

struct sqlite3;

namespace qgx::addressparser {

class NumberRangeIndex {
 public:
  NumberRangeIndex(sqlite3* db, StringPool& pool);

  bool Ready() const { return ready_; }

  // The query's rows, narrowed as the statement would be; nullopt where the statement must answer (a key that
  // is not an integer).
  std::optional<QueryRows> Answer(const NumberRangeFilter& filter, RangeNarrowing narrowing) const;

 private:
  struct Row {
    std::int64_t addressNo = 0;
    std::int64_t area = 0;
    std::int64_t flag = 0, number1 = 0, dash1 = 0, number2 = 0, dash2 = 0, section = 0;
    std::uint8_t present = 0;  // kHas... bits of the columns that are not NULL
    // Pool ids of the texts the query yields as they are stored.
    std::uint32_t postCode = 0, zipCode = 0, areaName = 0;
  };

  // A street unit: the city and three unit columns (null or a key).
  struct Unit {
    std::int64_t city = 0, road = 0, lane = 0, alley = 0;
    std::uint8_t present = 0;
    bool operator==(const Unit&) const = default;
  };
  struct UnitHash {
    std::size_t operator()(const Unit& u) const;
  };

  const StringPool* pool_;
  // Adds one AddressNumber row; false when the table does not qualify.
  bool Add(std::span<const Cell> cells, const std::unordered_map<std::int64_t, std::uint32_t>& districtName,
           std::unordered_set<std::int64_t>& addressNos);

  bool ready_ = false;
  std::vector<Row> rows_;
  std::unordered_map<Unit, std::vector<std::uint32_t>, UnitHash> units_;
};

}  // namespace qgx::addressparser
