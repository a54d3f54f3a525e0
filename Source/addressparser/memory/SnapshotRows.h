// SnapshotRows: what the in-memory answers share: the keys of a request in
// the form the statements compare them, the English names of the
// Translation join, and the copying of snapshot values into QueryRows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/memory/TableSnapshot.h"

struct sqlite3;

namespace qgx::addressparser {

// A key written into a statement text (decimal digits, as KeyList makes
// them); nullopt for one the answers do not read as SQLite would.
std::optional<std::int64_t> KeyFromSql(std::string_view key);
// A key list written into a statement text ("1,2,3"); nullopt as above.
std::optional<std::vector<std::int64_t>> KeysFromSql(std::string_view list);
// A bound text compared with an integer column: only a plain decimal
// (no sign, no leading zero, no blank) is read; SQLite would also take
// " 5" or "5.0" as 5, which is left to the statements.
std::optional<std::int64_t> KeyFromBoundText(std::u16string_view text);
std::optional<std::int64_t> KeyFromParam(const SqlParam& param);

bool Contains(std::span<const std::int64_t> keys, std::int64_t key);

// The Translation table's English names, by the pool id of the Chinese text.
class Translations {
 public:
  struct Entry {
    std::uint32_t rows = 0;     // Translation rows of that text
    std::uint32_t english = 0;  // the first one's EnglishSentence (0 = NULL)
  };
  static std::optional<Translations> Read(sqlite3* db, StringPool& pool);

  // The English name a left join on name gives: nullopt when several rows
  // translate it (the join then yields a row for each, in an order of the
  // query plan's choosing, which the answers leave to the statements);
  // otherwise the pool id, 0 for NULL.
  std::optional<std::uint32_t> English(std::uint32_t name) const;

 private:
  std::unordered_map<std::uint32_t, Entry> entries_;
};

// One output column: a column of the snapshot, or the joined English name.
inline constexpr int kEnglishColumn = -1;

// Appends the rows (ascending snapshot rows) to out, column by column; the
// English name is that of the text in nameColumn. False when a name has
// several translations (out is then partly filled and must be dropped).
bool AppendRows(QueryRows& out, const TableSnapshot& table, const StringPool& pool, const Translations* translations,
                std::size_t nameColumn, std::span<const int> columns, std::span<const std::uint32_t> rows);

// A cell's text as a statement reads it (NULL for a NULL cell).
void AppendCell(QueryRows& out, const StringPool& pool, const Cell& cell);
void AppendText(QueryRows& out, const StringPool& pool, std::uint32_t id);

}  // namespace qgx::addressparser
