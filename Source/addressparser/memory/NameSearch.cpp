/*
 * Indexes one name column of a snapshot so that the rows whose name occurs in a text can be found
 * in one pass. Plain names go into a NameAutomaton, and their rows are grouped by automaton id in
 * offsets_ and rows_. Empty names and names holding LIKE wildcards are kept apart and tested with
 * LikeContains. Search finds the automaton ids for a text, and AppendRows or RowMatches turns
 * those ids, plus the pattern tests, into rows.
 */
#include "addressparser/memory/NameSearch.h"

#include <algorithm>

#include "addressparser/memory/SqlTextRules.h"

namespace qgx::addressparser {

NameSearch::NameSearch(const TableSnapshot& table, std::size_t column, const StringPool& pool)
    : nameOfRow_(table.RowCount(), kNoName) {
  for (std::size_t row = 0; row < table.RowCount(); ++row) {
    const Cell& cell = table.At(row, column);
    if (cell.IsNull()) continue;  // a NULL name makes the test NULL: never found
    const std::u16string_view name = pool.Text(cell.text);
    // Empty and wildcard names cannot go into the automaton, which takes non-empty names and
    // matches literally. They are kept in row order, so patternRows_ is ascending.
    if (name.empty() || HasLikeWildcard(name)) {
      patternRows_.push_back(static_cast<std::uint32_t>(row));
      patternNames_.push_back(name);
      nameOfRow_[row] = kPattern;
    } else {
      nameOfRow_[row] = automaton_.Add(name);
    }
  }
  automaton_.Build();
  // Counting sort by id: rows with ids {0,1,0} give counts [0,2,1], offsets [0,2,3] and rows_
  // [0,2,1].
  offsets_.assign(automaton_.NameCount() + 1, 0);
  for (std::uint32_t id : nameOfRow_) {
    if (id < kPattern) ++offsets_[id + 1];
  }
  for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
  rows_.resize(offsets_.back());
  // next holds each id's write cursor. Filling in row order keeps each id's rows ascending.
  std::vector<std::uint32_t> next(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t row = 0; row < nameOfRow_.size(); ++row) {
    const std::uint32_t id = nameOfRow_[row];
    if (id < kPattern) rows_[next[id]++] = static_cast<std::uint32_t>(row);
  }
}

void NameSearch::Find(std::u16string_view text, std::vector<std::uint32_t>& rows) const {
  AppendRows(Search(text), rows);
}

NameSearch::Found NameSearch::Search(std::u16string_view text) const {
  Found found{text, {}};
  automaton_.Find(text, found.names);
  return found;
}

std::size_t NameSearch::CountRows(const Found& found) const {
  std::size_t count = patternRows_.size();  // an upper bound: each is tested when appended
  for (std::uint32_t id : found.names) count += offsets_[id + 1] - offsets_[id];
  return count;
}

void NameSearch::AppendRows(const Found& found, std::vector<std::uint32_t>& rows) const {
  const std::size_t start = rows.size();
  for (std::uint32_t id : found.names) {
    rows.insert(rows.end(), rows_.begin() + offsets_[id], rows_.begin() + offsets_[id + 1]);
  }
  for (std::size_t i = 0; i < patternRows_.size(); ++i) {
    if (LikeContains(found.text, patternNames_[i])) rows.push_back(patternRows_[i]);
  }
  // Sorting is needed only when more than one source contributed, because one name's rows, or the
  // pattern rows alone, are already ascending.
  if (found.names.size() + (patternRows_.empty() ? 0 : 1) > 1) {
    std::sort(rows.begin() + static_cast<std::ptrdiff_t>(start), rows.end());
  }
}

bool NameSearch::RowMatches(std::uint32_t row, const Found& found) const {
  const std::uint32_t id = nameOfRow_[row];
  if (id == kNoName) return false;
  if (id == kPattern) {
    // patternRows_ is ascending, so lower_bound finds the index of the row's own pattern name.
    const auto at = std::lower_bound(patternRows_.begin(), patternRows_.end(), row);
    return LikeContains(found.text, patternNames_[static_cast<std::size_t>(at - patternRows_.begin())]);
  }
  // found.names is sorted by the automaton's Find, so binary search applies.
  return std::binary_search(found.names.begin(), found.names.end(), id);
}

}  // namespace qgx::addressparser
