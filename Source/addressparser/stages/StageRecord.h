// StageRecord: how the matching stages read and write the result record:
// the unconsumed part of the working text, and columns of a query row copied
// into fields, where a NULL column is never copied so that the field keeps
// what a coarser level wrote before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/record/ParseResult.h"

namespace qgx::addressparser {

// WorkAddress from Position to its end (empty when Position lies beyond it).
inline std::u16string_view UnconsumedText(const ParseResult& r) {
  const std::u16string_view work = FieldText(r.WorkAddress);
  return work.substr(std::min<std::size_t>(static_cast<std::size_t>(std::max(r.Position, 0)), work.size()));
}

template <std::size_t N>
void SetFieldUnlessNull(char16_t (&field)[N], const QueryRows& rows, std::size_t row, int column) {
  if (!rows.IsNull(row, column)) SetField(field, rows.Text(row, column));
}

}  // namespace qgx::addressparser
