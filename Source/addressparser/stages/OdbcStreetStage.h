// OdbcStreetStage: what the street and house-number branches of the "SQL"
// and "Access" kinds share: the record's keys as the numbers their
// statements bind, and name lengths as Len() counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/db/OdbcDialect.h"
#include "addressparser/record/ParseResult.h"
#include "addressparser/stages/StreetStage.h"

namespace qgx::addressparser {

// CityNo, and CityAreaNo when set, as numbers; nullopt when either is no
// key (the stage then runs no statement, as the SQLite kind does).
struct OdbcDivisionKeys {
  std::int64_t city = 0;
  std::optional<std::int64_t> area;
};

inline std::optional<OdbcDivisionKeys> ReadOdbcDivisionKeys(const ParseResult& record) {
  OdbcDivisionKeys keys;
  const auto city = KeyValue(FieldText(record.CityNo));
  if (!city) return std::nullopt;
  keys.city = *city;
  if (!IsEmpty(record.CityAreaNo)) {
    keys.area = KeyValue(FieldText(record.CityAreaNo));
    if (!keys.area) return std::nullopt;
  }
  return keys;
}

// A list field as its keys: empty for an empty field, nullopt when the field
// is not a key list.
inline std::optional<std::vector<std::int64_t>> ReadKeyList(std::u16string_view field) {
  if (field.empty()) return std::vector<std::int64_t>();
  return KeyValues(field);
}

// "IN (?,?)" for keys, their values appended to params.
inline std::string InList(const std::vector<std::int64_t>& keys, std::vector<SqlParam>& params) {
  for (std::int64_t key : keys) params.emplace_back(key);
  return "IN (" + Placeholders(keys.size()) + ")";
}

// The length of name as Len() counts it: without trailing blanks.
inline std::size_t TrimmedNameLength(std::u16string_view name) {
  const std::size_t end = name.find_last_not_of(u' ');
  return NameLength(end == std::u16string_view::npos ? std::u16string_view() : name.substr(0, end + 1));
}

}  // namespace qgx::addressparser
