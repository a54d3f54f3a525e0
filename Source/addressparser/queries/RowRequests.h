// RowRequests: what a stage asks of the address database, as values. The
// request is the query's one description: its statement is built from it
// (RowStatements, NumberRangeQuery), and AddressRows runs that statement or
// lets AddressIndex answer the request from memory; both give the same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qgx::addressparser {

enum class StreetTable { Road, Section, Lane, Alley };

// The street statements, by their columns and conditions.
enum class StreetQuery {
  // Rows whose name occurs in the text. Road and section: name, number,
  // English name, zip code, post code, district; lane and alley: the same
  // with the city number before the district.
  Candidates,
  // Candidates whose name's length is not length (columns of Candidates).
  OtherLength,
  // Candidates grouped by name, one row per name (road; columns of Candidates).
  Grouped,
  // Candidates whose name without trailing blanks is the longest (section,
  // lane, alley): name, number, English name, zip code, post code, district.
  Longest,
  // Lanes or alleys whose number is number: number key, post code, zip
  // code, district (no text).
  Numbered,
};

struct StreetRequest {
  StreetTable table;
  StreetQuery query;
  // Keys and key lists as the statement holds them; an empty area or list
  // is no condition.
  std::string_view city;
  std::string_view area;
  std::string_view roads;
  std::string_view sections;
  std::string_view lanes;
  std::u16string_view text;  // searched for the names
  std::size_t length = 0;    // OtherLength
  std::int64_t number = 0;   // Numbered
};

// The neighbourhood query: the rows of the city (district, village: when
// not empty) whose number rule admits number. Columns: neighbourhood
// number, post code, zip code.
struct NeighborRequest {
  std::u16string_view city;
  std::u16string_view area;
  std::u16string_view village;
  std::int64_t number = 0;
};

// The narrowing of several matching house-number ranges (MatchHouseNumber):
// to the ranges on no section, to the ranges that name a dash, or both.
struct RangeNarrowing {
  bool onNoSection = false;
  bool withDash = false;
};

}  // namespace qgx::addressparser
