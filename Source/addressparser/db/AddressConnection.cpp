#include "addressparser/db/AddressConnection.h"

#include <iterator>
#include <stdexcept>

namespace qgx::addressparser {

DatabaseKind DatabaseKindFromText(std::u16string_view text) {
  if (text == u"SQLite") return DatabaseKind::SQLite;
  if (text == u"SQL") return DatabaseKind::SqlServer;
  if (text == u"Access") return DatabaseKind::Access;
  return DatabaseKind::None;
}

std::optional<std::int64_t> QueryRows::Int(std::size_t row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  std::u16string_view text = Text(row, column);
  if (text.empty()) return std::nullopt;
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

void QueryRows::AppendText(std::u16string_view text) {
  // Offsets and lengths are 32-bit: far beyond any query of an address database.
  if (text_.size() + text.size() >= kNull) throw std::length_error("query result too large");
  cells_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(text.size())});
  text_.insert(text_.end(), text.begin(), text.end());
}

void QueryRows::AppendDecimal(std::int64_t value) {
  char16_t digits[24];
  char16_t* end = std::end(digits);
  char16_t* at = end;
  // In unsigned arithmetic, so that the smallest value has its digits too.
  const auto magnitude = static_cast<std::uint64_t>(value);
  std::uint64_t rest = value < 0 ? 0 - magnitude : magnitude;
  do {
    *--at = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) *--at = u'-';
  AppendText(std::u16string_view(at, static_cast<std::size_t>(end - at)));
}

}  // namespace qgx::addressparser
