/*
 * Finds which rows of one snapshot column hold a name that occurs in a given text. Plain names go
 * into an automaton, and each name id owns a contiguous run of rows_ located through offsets_.
 * Empty names and names with a LIKE wildcard are kept aside and tested one by one. Find appends
 * the matching rows in ascending order.
 */
#include "NameSearch.h"

#include <algorithm>

#include "SqlTextRules.h"

namespace qgx::addressparser {

NameSearch::NameSearch(const TableSnapshot& table, std::size_t column, const StringPool& pool) {
  std::vector<std::uint32_t> nameOfRow(table.RowCount(), UINT32_MAX);
  for (std::size_t row = 0; row < table.RowCount(); ++row) {
    const Cell& cell = table.At(row, column);
    if (cell.IsNull()) continue;  // a NULL name makes the test NULL: never found
    const std::u16string_view name = pool.Text(cell.text);
    // Empty names and wildcard names are not added to the automaton; Find tests each of them
    // against the text with LikeContains.
    if (name.empty() || HasLikeWildcard(name)) {
      patternRows_.push_back(static_cast<std::uint32_t>(row));
      patternNames_.push_back(name);
    } else {
      nameOfRow[row] = automaton_.Add(name);
    }
  }
  automaton_.Build();
  // Counting sort by name id: offsets_[id + 1] first counts the rows of id, then the running sum
  // makes offsets_[id] the start of its run. For example, rows with ids 1, 0, 1 give offsets 0, 1,
  // 3 and rows_ 1, 0, 2.
  offsets_.assign(automaton_.NameCount() + 1, 0);
  for (std::uint32_t id : nameOfRow) {
    if (id != UINT32_MAX) ++offsets_[id + 1];
  }
  for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
  rows_.resize(offsets_.back());
  // A write cursor per id, starting at its run, so that each run is filled in ascending row order.
  std::vector<std::uint32_t> next(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t row = 0; row < nameOfRow.size(); ++row) {
    if (nameOfRow[row] != UINT32_MAX)
      rows_[next[nameOfRow[row]]++] = static_cast<std::uint32_t>(row);
  }
}

void NameSearch::Find(std::u16string_view text, std::vector<std::uint32_t>& rows) const {
  const std::size_t start = rows.size();
  std::vector<std::uint32_t> ids;
  automaton_.Find(text, ids);
  for (std::uint32_t id : ids) {
    rows.insert(rows.end(), rows_.begin() + offsets_[id], rows_.begin() + offsets_[id + 1]);
  }
  for (std::size_t i = 0; i < patternRows_.size(); ++i) {
    if (LikeContains(text, patternNames_[i])) rows.push_back(patternRows_[i]);
  }
  // One bucket, or the pattern rows alone, are already ascending. Rows from several sources are
  // sorted, but only those appended after what the caller already held.
  if (ids.size() + (patternRows_.empty() ? 0 : 1) > 1) {
    std::sort(rows.begin() + static_cast<std::ptrdiff_t>(start), rows.end());
  }
}

}  // namespace qgx::addressparser
