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
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/queries/RowRequests.h"
#include "addressparser/record/ParseResult.h"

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

// How a kind writes the flag parts, the parity tests and a null default:
// SQLite and SQL Server write %, / and Case When; Access writes Mod, \ and IIf.
struct RangeDialect {
  std::string_view range;  // Flag % 16
  std::string_view side;   // Flag / 16
  std::string_view odd;    // after the number: odd
  std::string_view even;   // after the number: even
  bool iif;                // IIf(c is null, n, c) instead of Case When
};

inline constexpr RangeDialect kSqlRangeDialect{"Flag%16", "Flag/16", " % 2 = 1", " %2 = 0", false};
inline constexpr RangeDialect kAccessRangeDialect{"Flag Mod 16", "Flag\\16", " Mod 2 = 1", " Mod 2 = 0", true};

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
  // The query for record in dialect. REQUIRES: CityNo is set.
  explicit NumberRangeQuery(const ParseResult& record, const RangeDialect& dialect = kSqlRangeDialect);

  // Runs the query, narrowed by the conditions of narrowing.
  QueryRows Run(AddressConnection& connection, RangeNarrowing narrowing = {}) const;

  const std::string& Text() const { return text_; }
  const NumberRangeFilter& Filter() const { return filter_; }

 private:
  using Param = NumberRangeFilter::Key;

  Param AddKey(std::u16string_view key);
  // "AND column IN (?,?) " with each entry of list bound, or orNull for an
  // empty list (whose keys are then nullopt).
  std::optional<std::vector<Param>> AddListOrNull(std::string_view column, std::u16string_view list,
                                                  std::string_view orNull);
  void AddNumber(std::int64_t value);
  // Appends texts[0], then for each further text one bound value and the
  // text: a condition of the dialect (DialectTexts) with its values.
  void AddCondition(std::span<const std::string> texts, std::int64_t value);
  void AddPlainTest(const RangeDialect& d, std::int64_t number);
  void AddKeyedTest(const RangeDialect& d, std::int64_t key, std::int64_t number);
  void AddSideTest(const RangeDialect& d, std::int64_t number);

  std::string text_;
  std::vector<Param> params_;
  NumberRangeFilter filter_;
};

}  // namespace qgx::addressparser
