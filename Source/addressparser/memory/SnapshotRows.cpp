/*
 * Turns request keys from statement text or bound parameters into integers only where SQLite would
 * read them the same way. It also reads the Translation table into a row count and first English
 * id per Chinese text, and copies snapshot rows into QueryRows. AppendRows resolves each row's
 * English name before writing it and stops with false when a name has several translations.
 */
#include "addressparser/memory/SnapshotRows.h"

#include <algorithm>

namespace qgx::addressparser {
namespace {

// Beyond 18 digits a literal may leave the 64-bit range, where SQLite reads
// it as a floating-point number.
constexpr std::size_t kMaxKeyDigits = 18;

}  // namespace

std::optional<std::int64_t> KeyFromSql(std::string_view key) {
  // At most 18 digits, so the value stays below 10^18 and the loop cannot overflow.
  if (key.empty() || key.size() > kMaxKeyDigits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Splits on commas; an empty list, an empty item as in "1,,2", or a trailing comma fails the whole
// list.
std::optional<std::vector<std::int64_t>> KeysFromSql(std::string_view list) {
  std::vector<std::int64_t> keys;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::optional<std::int64_t> key = KeyFromSql(list.substr(0, comma));
    if (!key) return std::nullopt;
    keys.push_back(*key);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return keys;
}

std::optional<std::int64_t> KeyFromBoundText(std::u16string_view text) {
  // A leading zero is refused, as in "05", while "0" alone is read.
  if (text.empty() || text.size() > kMaxKeyDigits || (text[0] == u'0' && text.size() > 1)) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

std::optional<std::int64_t> KeyFromParam(const SqlParam& param) {
  if (const auto* number = std::get_if<std::int64_t>(&param)) return *number;
  return KeyFromBoundText(std::get<std::u16string_view>(param));
}

bool Contains(std::span<const std::int64_t> keys, std::int64_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::optional<Translations> Translations::Read(sqlite3* db, StringPool& pool) {
  static constexpr ColumnSpec kColumns[] = {{"ChineseSentence", ColumnUse::Text},
                                            {"EnglishSentence", ColumnUse::Value}};
  const std::optional<TableSnapshot> table =
      TableSnapshot::Read(db, "Translation", kColumns, /*scanOrder=*/false, pool);
  if (!table) return std::nullopt;
  Translations translations;
  for (std::size_t row = 0; row < table->RowCount(); ++row) {
    const Cell& chinese = table->At(row, 0);
    // A NULL Chinese text is left out, since it matches no name.
    if (chinese.IsNull()) continue;  // joins no name
    Entry& entry = translations.entries_[chinese.text];
    // Every row is counted but only the first row's English is kept; the count lets English tell a
    // single translation from several.
    if (entry.rows++ == 0) entry.english = table->At(row, 1).text;
  }
  return translations;
}

std::optional<std::uint32_t> Translations::English(std::uint32_t name) const {
  // Id 0 is a NULL name; it and a name with no Translation row both give 0, the NULL English of a
  // left join with no match.
  if (name == 0) return 0;
  const auto it = entries_.find(name);
  if (it == entries_.end()) return 0;
  // Several rows would each yield a joined row, so no single answer exists.
  if (it->second.rows > 1) return std::nullopt;
  return it->second.english;
}

void AppendText(QueryRows& out, const StringPool& pool, std::uint32_t id) {
  if (id == 0) {
    out.AppendNull();
  } else {
    out.AppendText(pool.Text(id));
  }
}

void AppendCell(QueryRows& out, const StringPool& pool, const Cell& cell) {
  // A cell marked kDecimalText holds an integer, not a pool id.
  if (cell.text == Cell::kDecimalText) {
    out.AppendDecimal(cell.integer);
  } else {
    AppendText(out, pool, cell.text);
  }
}

bool AppendRows(QueryRows& out, const TableSnapshot& table, const StringPool& pool, const Translations* translations,
                std::size_t nameColumn, std::span<const int> columns, std::span<const std::uint32_t> rows) {
  out.Reserve(rows.size());
  for (std::uint32_t row : rows) {
    std::uint32_t english = 0;
    // Without translations, english stays 0 and a kEnglishColumn output is NULL.
    if (translations != nullptr) {
      const std::optional<std::uint32_t> found = translations->English(table.At(row, nameColumn).text);
      if (!found) return false;
      english = *found;
    }
    for (int column : columns) {
      if (column == kEnglishColumn) {
        AppendText(out, pool, english);
      } else {
        AppendCell(out, pool, table.At(row, static_cast<std::size_t>(column)));
      }
    }
  }
  return true;
}

}  // namespace qgx::addressparser
