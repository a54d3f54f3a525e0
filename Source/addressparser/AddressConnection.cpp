/*
 * Turns a database kind's text into DatabaseKind and reads a query cell as a signed decimal
 * integer.
 */
#include "AddressConnection.h"

namespace qgx::addressparser {

// Matches are exact and case-sensitive; any other text, an empty one included, gives None.
DatabaseKind DatabaseKindFromText(std::u16string_view text) {
  if (text == u"SQLite") return DatabaseKind::SQLite;
  if (text == u"SQL") return DatabaseKind::SqlServer;
  if (text == u"Access") return DatabaseKind::Access;
  return DatabaseKind::None;
}

// Null, empty, a lone minus or any non-digit, a leading plus included, gives nullopt; with at most
// 18 digits the sum cannot overflow int64. For "-42" the minus is stripped, 4 then 42 is built,
// and it is negated to -42.
std::optional<std::int64_t> QueryRows::Int(std::size_t row, int column) const {
  const auto& cell = Cell(row, column);
  if (!cell || cell->empty()) return std::nullopt;
  std::u16string_view text = *cell;
  bool negative = false;
  if (text.front() == u'-') {
    negative = true;
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
  }
  if (text.size() > 18) return std::nullopt;  // beyond any key or number of an address database
  std::int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return negative ? -value : value;
}

}  // namespace qgx::addressparser
