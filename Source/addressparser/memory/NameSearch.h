// NameSearch: the rows of a table snapshot whose name occurs in a text, as
// the statements' test "? like '%%' || Name || '%%'" finds them.
//
// Plain names are found by one pass of a NameAutomaton over the text; the
// few names that are LIKE patterns themselves (holding "%" or "_") or empty
// are tested one by one. Read-only once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "addressparser/memory/NameAutomaton.h"
#include "addressparser/memory/TableSnapshot.h"

namespace qgx::addressparser {

class NameSearch {
 public:
  NameSearch() = default;
  // Indexes the names in column of table (a ColumnUse::Text column).
  NameSearch(const TableSnapshot& table, std::size_t column, const StringPool& pool);

  // Appends, in ascending order, every row whose name the test finds in
  // text. REQUIRES: IsReadAsWritten(text).
  void Find(std::u16string_view text, std::vector<std::uint32_t>& rows) const;

  // The same in two steps, for callers that may rather test the rows of a
  // key one by one: the names found in text, then their rows, or whether
  // one row's name is among them.
  struct Found {
    std::u16string_view text;
    std::vector<std::uint32_t> names;  // automaton ids, ascending
  };
  Found Search(std::u16string_view text) const;
  // How many rows AppendRows would append.
  std::size_t CountRows(const Found& found) const;
  void AppendRows(const Found& found, std::vector<std::uint32_t>& rows) const;
  bool RowMatches(std::uint32_t row, const Found& found) const;

 private:
  static constexpr std::uint32_t kNoName = UINT32_MAX;       // a NULL name: never found
  static constexpr std::uint32_t kPattern = UINT32_MAX - 1;  // tested with LikeContains

  NameAutomaton automaton_;
  // The rows of each automaton name, ascending: rows_[offsets_[id] .. offsets_[id + 1]).
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> rows_;
  // Rows whose name is a pattern or empty (ascending), with their names.
  std::vector<std::uint32_t> patternRows_;
  std::vector<std::u16string_view> patternNames_;
  // The automaton id of each row's name, or kNoName or kPattern.
  std::vector<std::uint32_t> nameOfRow_;
};

}  // namespace qgx::addressparser
