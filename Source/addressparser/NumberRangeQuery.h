// NumberRangeQuery: the AddressNumber range query of the house-number stage,
// built from what the street stages found.
//
// The query selects the ranges of the city (and district, when known) on
// the roads, sections, lanes and alleys found whose number test passes for
// the address's house number, in AddressNo order. Every value in it, the
// keys of the number lists included, is a bound parameter: the lists are
// split at their commas and each entry is bound on its own, so nothing that
// a database or an address put into a list can change the statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AddressConnection.h"
#include "ParseResult.h"

namespace qgx::addressparser {

// Columns of the rows the query yields.
enum NumberRangeColumn : int {
  kRangePostCode = 0,
  kRangeZipCode = 1,
  kRangeRemainder = 2,  // Flag % 16; 8 = one particular address
  kRangeNumber1 = 3,
  kRangeNumberDash1 = 4,
  kRangeCityAreaNo = 5,
  kRangeCityAreaName = 6,
  kRangeSectionNo = 7,
};

// The conditions of the query as the values it binds, so that the rows can
// also be found without running it (AddressIndex).
struct NumberRangeFilter {
  using Key = std::variant<std::u16string, std::int64_t>;
  Key city;
  std::optional<Key> area;
  // The keys of an "IN (...)" condition; nullopt for "IS Null".
  std::optional<std::vector<Key>> roads, sections, lanes, alleys;
  bool keyed = true;        // number is number × 1000 + dash, else a plain number
  std::int64_t number = 0;  // tested against the range bounds
  std::int64_t side = 0;    // its parity is tested against odd and even ranges
};

class NumberRangeQuery {
 public:
  // The query for record (the SQLite dialect). REQUIRES: CityNo is set.
  explicit NumberRangeQuery(const ParseResult& record);

  // Runs the query, with condition (such as "sectionno is null and ")
  // inserted after its "WHERE " when not empty.
  QueryRows Run(AddressConnection& connection, std::string_view condition = {}) const;

  const std::string& Text() const { return text_; }
  const NumberRangeFilter& Filter() const { return filter_; }

 private:
  using Param = NumberRangeFilter::Key;

  Param AddKey(std::u16string_view key);
  std::vector<Param> AddKeyList(std::u16string_view list);
  void AddNumberTest(std::int64_t key, std::int64_t parityNumber, bool keyed);

  std::string text_;
  std::vector<Param> params_;
  NumberRangeFilter filter_;
};

}  // namespace qgx::addressparser
