// StreetStage: what the road, section, lane and alley stages share: the
// unconsumed text and its numeral-rewritten search form, name lengths as SQL
// counts them, the positions after a name, the record's keys in statement
// form, and the copying of row values into the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/record/ParseResult.h"
#include "addressparser/stages/KeyList.h"
#include "addressparser/text/NameLength.h"

namespace qgx::addressparser {

class StageRows;

// WorkAddress from Position (a Position outside the text counts as its end
// or its start).
std::u16string_view UnconsumedText(const ParseResult& record);

// text with its Arabic numbers rewritten as Chinese numerals, the form in
// which the stages search names (中山路2段 is searched as 中山路二段).
std::u16string NumeralSearchText(std::u16string_view text);

// The last character of name (empty for an empty name).
std::u16string_view LastCharacter(std::u16string_view name);

// The index in text just after the first occurrence of needle; nullopt when
// needle is empty or does not occur.
std::optional<std::int32_t> IndexAfter(std::u16string_view text, std::u16string_view needle);

// True when the city never drops its district (NoFix "Y").
bool IsFixedDistrictCity(const ParseResult& record);

// The city and district numbers in statement form (area empty when the
// district is unknown).
struct DivisionKeys {
  std::string city;
  std::string area;
};
// nullopt when CityNo is not one key or a non-empty CityAreaNo is not: the
// stage then runs no statement.
std::optional<DivisionKeys> ReadDivisionKeys(const ParseResult& record);

// A list field in statement form: empty for an empty field, nullopt when the
// field is not a key list (the stage then runs no statement).
std::optional<std::string> OptionalKeyListSql(std::u16string_view field);

// Fills the district of record from a row's district number (LookupCityArea)
// when that number is a key; a NULL or malformed number is not looked up.
void TakeDistrict(StageRows& source, ParseResult& record, const QueryRows& rows, std::size_t row, int column);

// The row's key as a one-key list (empty when the value is no key).
std::u16string RowKey(const QueryRows& rows, std::size_t row, int column);

// field := the cell's text when it is not NULL.
template <std::size_t N>
void SetUnlessNull(char16_t (&field)[N], const QueryRows& rows, std::size_t row, int column) {
  if (!rows.IsNull(row, column)) SetField(field, rows.Text(row, column));
}

// field := the cell's text when it is neither NULL nor empty.
template <std::size_t N>
void SetUnlessEmpty(char16_t (&field)[N], const QueryRows& rows, std::size_t row, int column) {
  if (!rows.Text(row, column).empty()) SetField(field, rows.Text(row, column));
}

}  // namespace qgx::addressparser
