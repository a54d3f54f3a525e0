// OdbcDialect: the pieces in which the statements of the "SQL" (SQL Server)
// and "Access" kinds differ: where the SQLite kind tests a name with
// "? like '%%' || Name || '%%'", these test whether the name without its
// trailing blanks stands in the bound text, with CharIndex or Instr.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "addressparser/db/AddressConnection.h"

namespace qgx::addressparser {

// True for the kinds whose stages run statements of their own dialect.
inline bool IsOdbcDialect(DatabaseKind kind) { return kind == DatabaseKind::SqlServer || kind == DatabaseKind::Access; }

// The test that column, right-trimmed, occurs in the text bound to its one
// "?": "CharIndex(RTrim(column), ?) > 0" for SQL Server,
// "Instr(?, RTrim(column)) > 0" for Access.
inline std::string ContainmentTest(DatabaseKind kind, std::string_view column) {
  const std::string name(column);
  if (kind == DatabaseKind::Access) return "Instr(?, RTrim(" + name + ")) > 0";
  return "CharIndex(RTrim(" + name + "), ?) > 0";
}

// A database key of the record (CityNo, RoadNo, ...) as the number the
// statements bind; nullopt when text is not one decimal key of at most 18
// digits.
inline std::optional<std::int64_t> KeyValue(std::u16string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// "?,?,?": one placeholder per key.
inline std::string Placeholders(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ",?";
  return text;
}

}  // namespace qgx::addressparser
