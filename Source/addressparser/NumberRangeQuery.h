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

class NumberRangeQuery {
 public:
  // The query for record (the SQLite dialect). REQUIRES: CityNo is set.
  explicit NumberRangeQuery(const ParseResult& record);

  // Runs the query, with condition (such as "sectionno is null and ")
  // inserted after its "WHERE " when not empty.
  QueryRows Run(AddressConnection& connection, std::string_view condition = {}) const;

  const std::string& Text() const { return text_; }

 private:
  using Param = std::variant<std::u16string, std::int64_t>;

  void AddKey(std::u16string_view key);
  void AddKeyList(std::u16string_view list);
  void AddNumberTest(std::int64_t key, std::int64_t parityNumber, bool keyed);

  std::string text_;
  std::vector<Param> params_;
};

}  // namespace qgx::addressparser
