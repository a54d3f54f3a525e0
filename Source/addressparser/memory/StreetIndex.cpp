#include "addressparser/memory/StreetIndex.h"

#include <algorithm>

#include "addressparser/memory/SqlTextRules.h"

namespace qgx::addressparser {
namespace {

// The snapshot columns every street table starts with.
enum Column { kCity = 0, kArea = 1, kName = 2, kNo = 3, kZip = 4, kPost = 5 };

constexpr ColumnSpec kRoadColumns[] = {{"CityNo", ColumnUse::Key},    {"CityAreaNo", ColumnUse::Key},
                                       {"RoadName", ColumnUse::Text}, {"RoadNo", ColumnUse::Value},
                                       {"ZipCode", ColumnUse::Value}, {"PostCode", ColumnUse::Value}};
constexpr ColumnSpec kSectionColumns[] = {{"CityNo", ColumnUse::Key},       {"CityAreaNo", ColumnUse::Key},
                                          {"SectionName", ColumnUse::Text}, {"SectionNo", ColumnUse::Value},
                                          {"ZipCode", ColumnUse::Value},    {"PostCode", ColumnUse::Value},
                                          {"RoadNo", ColumnUse::Key}};
constexpr ColumnSpec kLaneColumns[] = {
    {"CityNo", ColumnUse::Key},   {"CityAreaNo", ColumnUse::Key}, {"LaneName", ColumnUse::Text},
    {"LaneNo", ColumnUse::Value}, {"ZipCode", ColumnUse::Value},  {"PostCode", ColumnUse::Value},
    {"RoadNo", ColumnUse::Key},   {"SectionNo", ColumnUse::Key},  {"LaneNumber", ColumnUse::Key}};
constexpr ColumnSpec kAlleyColumns[] = {{"CityNo", ColumnUse::Key},     {"CityAreaNo", ColumnUse::Key},
                                        {"AlleyName", ColumnUse::Text}, {"AlleyNo", ColumnUse::Value},
                                        {"ZipCode", ColumnUse::Value},  {"PostCode", ColumnUse::Value},
                                        {"RoadNo", ColumnUse::Key},     {"SectionNo", ColumnUse::Key},
                                        {"LaneNo", ColumnUse::Key},     {"AlleyNumber", ColumnUse::Key}};

constexpr int kE = kEnglishColumn;
constexpr int kNameRowsOut[] = {kName, kNo, kE, kZip, kPost, kArea};                 // road, section; longest
constexpr int kNameRowsWithCityOut[] = {kName, kNo, kE, kZip, kPost, kCity, kArea};  // lane, alley
constexpr int kNumberedOut[] = {kNo, kPost, kZip, kArea};

bool KeyIs(const Cell& cell, std::int64_t key) { return !cell.IsNull() && cell.integer == key; }

bool KeyIn(const Cell& cell, const std::optional<std::vector<std::int64_t>>& keys) {
  return !keys || (!cell.IsNull() && Contains(*keys, cell.integer));
}

// The conditions of a request, read.
struct Conditions {
  std::int64_t city = 0;
  std::optional<std::int64_t> area;
  std::optional<std::vector<std::int64_t>> roads, sections, lanes;
};

// nullopt for a key the answers do not read, or a condition on a column the
// table does not have.
std::optional<std::optional<std::vector<std::int64_t>>> ReadList(std::string_view list, int column) {
  if (list.empty()) return std::optional<std::vector<std::int64_t>>();
  if (column < 0) return std::nullopt;
  std::optional<std::vector<std::int64_t>> keys = KeysFromSql(list);
  if (!keys) return std::nullopt;
  return keys;
}

}  // namespace

StreetIndex::StreetIndex(sqlite3* db, StringPool& pool, const Translations* translations)
    : pool_(pool), translations_(translations) {
  struct Source {
    std::string_view table;
    std::span<const ColumnSpec> columns;
    int road, section, lane, number;
  };
  const Source sources[] = {{"Road", kRoadColumns, -1, -1, -1, -1},
                            {"Section", kSectionColumns, 6, -1, -1, -1},
                            {"Lane", kLaneColumns, 6, 7, -1, 8},
                            {"Alley", kAlleyColumns, 6, 7, 8, 9}};
  for (std::size_t t = 0; t < levels_.size(); ++t) {
    Level& level = levels_[t];
    const Source& source = sources[t];
    level.table = TableSnapshot::Read(db, source.table, source.columns, true, pool);
    if (!level.table) continue;
    level.road = source.road;
    level.section = source.section;
    level.lane = source.lane;
    level.number = source.number;
    level.order = ScanOrder(db, source.table, *level.table);
    level.names = NameSearch(*level.table, kName, pool);
    level.cityOfRow.assign(level.table->RowCount(), 0);
    for (std::size_t row = 0; row < level.table->RowCount(); ++row) {
      const Cell& city = level.table->At(row, kCity);
      if (city.IsNull()) continue;
      const auto id = static_cast<std::uint32_t>(level.cityIds.size() + 1);
      level.cityOfRow[row] = level.cityIds.emplace(city.integer, id).first->second;
    }
    const int keyColumns[] = {kCity, level.road, level.section, level.lane};
    for (std::size_t k = 0; k < level.byKey.size(); ++k) {
      if (keyColumns[k] < 0) continue;
      for (std::size_t row = 0; row < level.table->RowCount(); ++row) {
        const Cell& key = level.table->At(row, static_cast<std::size_t>(keyColumns[k]));
        if (!key.IsNull()) level.byKey[k][key.integer].push_back(static_cast<std::uint32_t>(row));
      }
    }
    if (level.number >= 0) {
      for (std::size_t row = 0; row < level.table->RowCount(); ++row) {
        const Cell& number = level.table->At(row, static_cast<std::size_t>(level.number));
        if (!number.IsNull()) level.numbered[number.integer].push_back(static_cast<std::uint32_t>(row));
      }
    }
  }
}

// One request's answer, step by step: what the request asks for, the rows
// of its most selective key condition, the candidates (of the number or of
// the name) that pass every condition, in plan order, then what the kind of
// query keeps of them.
class StreetIndex::Query {
 public:
  Query(const StreetIndex& index, const Level& level, const StreetRequest& request, ScanOrder::Ranks ranks)
      : index_(index), level_(level), table_(*level.table), request_(request), ranks_(ranks) {}

  // Whether the request's kind of query is one this table answers.
  bool Served() const {
    // Every name query joins the Translation table.
    if (request_.query != StreetQuery::Numbered && index_.translations_ == nullptr) return false;
    switch (request_.query) {
      case StreetQuery::Grouped: return Road();
      case StreetQuery::Longest: return !Road();
      case StreetQuery::Numbered: return LaneOrAlley();
      default: return true;
    }
  }

  // The request's conditions; false for a key the answers do not read or a
  // condition on a column the table does not have.
  bool ReadConditions() {
    const std::optional<std::int64_t> city = KeyFromSql(request_.city);
    if (!city) return false;
    where_.city = *city;
    if (!request_.area.empty()) {
      where_.area = KeyFromSql(request_.area);
      if (!where_.area) return false;
    }
    const auto roads = ReadList(request_.roads, level_.road);
    const auto sections = ReadList(request_.sections, level_.section);
    const auto lanes = ReadList(request_.lanes, level_.lane);
    if (!roads || !sections || !lanes) return false;
    where_.roads = *roads;
    where_.sections = *sections;
    where_.lanes = *lanes;
    // A city no row has matches no row (ids start at 1, NULL is 0).
    const auto cityId = level_.cityIds.find(where_.city);
    wantedCity_ = cityId == level_.cityIds.end() ? UINT32_MAX : cityId->second;
    return true;
  }

  // The rows of the most selective key condition: of the city, or of the
  // keys of one list.
  void ChooseKeyRows() {
    Consider(0, std::span<const std::int64_t>(&where_.city, 1));
    if (where_.roads) Consider(1, *where_.roads);
    if (where_.sections) Consider(2, *where_.sections);
    if (where_.lanes) Consider(3, *where_.lanes);
  }

  // The numbered lane or alley query.
  QueryRows NumberedRows() const {
    std::vector<std::uint32_t> rows;
    const auto it = level_.numbered.find(request_.number);
    if (it == level_.numbered.end()) {
      // No row has the number.
    } else if (it->second.size() <= keyRows_.count) {
      std::copy_if(it->second.begin(), it->second.end(), std::back_inserter(rows),
                   [&](std::uint32_t row) { return Passes(row); });
    } else {
      AppendKeyRows(rows);
      const auto number = static_cast<std::size_t>(level_.number);
      std::erase_if(rows,
                    [&](std::uint32_t row) { return !KeyIs(table_.At(row, number), request_.number) || !Passes(row); });
    }
    InPlanOrder(rows);
    QueryRows out(static_cast<int>(std::size(kNumberedOut)));
    AppendRows(out, table_, index_.pool_, nullptr, kName, kNumberedOut, rows);
    return out;
  }

  // The name queries; nullopt where the statement must answer.
  std::optional<QueryRows> NameRows() const {
    if (!IsReadAsWritten(request_.text)) return std::nullopt;
    std::vector<std::uint32_t> rows = RowsOfTheName();
    InPlanOrder(rows);
    KeepWhatTheQueryKeeps(rows);
    const std::span<const int> columns = LaneOrAlley() && request_.query != StreetQuery::Longest
                                             ? std::span<const int>(kNameRowsWithCityOut)
                                             : std::span<const int>(kNameRowsOut);
    QueryRows out(static_cast<int>(columns.size()));
    if (!AppendRows(out, table_, index_.pool_, index_.translations_, kName, columns, rows)) return std::nullopt;
    return out;
  }

 private:
  bool Road() const { return request_.table == StreetTable::Road; }
  bool LaneOrAlley() const { return request_.table == StreetTable::Lane || request_.table == StreetTable::Alley; }

  bool Passes(std::uint32_t row) const {
    if (level_.cityOfRow[row] != wantedCity_) return false;
    if (where_.area && !KeyIs(table_.At(row, kArea), *where_.area)) return false;
    if (where_.roads && !KeyIn(table_.At(row, static_cast<std::size_t>(level_.road)), where_.roads)) return false;
    if (where_.sections && !KeyIn(table_.At(row, static_cast<std::size_t>(level_.section)), where_.sections)) {
      return false;
    }
    if (where_.lanes && !KeyIn(table_.At(row, static_cast<std::size_t>(level_.lane)), where_.lanes)) return false;
    return true;
  }

  void Consider(std::size_t k, std::span<const std::int64_t> keys) {
    KeyRows candidate;
    candidate.count = 0;
    for (std::int64_t key : keys) {
      const auto it = level_.byKey[k].find(key);
      if (it == level_.byKey[k].end()) continue;
      candidate.count += it->second.size();
      candidate.buckets.push_back(&it->second);
    }
    if (candidate.count < keyRows_.count) keyRows_ = std::move(candidate);
  }

  // The rows of the chosen key condition, ascending.
  void AppendKeyRows(std::vector<std::uint32_t>& rows) const {
    for (const auto* bucket : keyRows_.buckets) rows.insert(rows.end(), bucket->begin(), bucket->end());
    if (keyRows_.buckets.size() > 1) {
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());  // a key listed twice
    }
  }

  // The rows as the statement's plan meets them.
  void InPlanOrder(std::vector<std::uint32_t>& rows) const {
    if (ranks_ != nullptr) {
      std::sort(rows.begin(), rows.end(),
                [&](std::uint32_t a, std::uint32_t b) { return (*ranks_)[a] < (*ranks_)[b]; });
    }
  }

  // The rows that bear the name and pass the conditions, from whichever of
  // the two is fewer: the name's rows or the chosen key rows.
  std::vector<std::uint32_t> RowsOfTheName() const {
    std::vector<std::uint32_t> rows;
    const NameSearch::Found found = level_.names.Search(request_.text);
    if (level_.names.CountRows(found) <= keyRows_.count) {
      level_.names.AppendRows(found, rows);
      std::erase_if(rows, [&](std::uint32_t row) { return !Passes(row); });
    } else {
      AppendKeyRows(rows);
      std::erase_if(rows, [&](std::uint32_t row) { return !level_.names.RowMatches(row, found) || !Passes(row); });
    }
    return rows;
  }

  auto Name(std::uint32_t row) const { return index_.pool_.Text(table_.At(row, kName).text); }

  void KeepWhatTheQueryKeeps(std::vector<std::uint32_t>& rows) const {
    switch (request_.query) {
      case StreetQuery::OtherLength:
        std::erase_if(rows, [&](std::uint32_t row) { return SqlLength(Name(row)) == request_.length; });
        break;
      case StreetQuery::Grouped:
        // One row per name, in name order; of the rows of one name the first
        // one met (SQLite's sorter keeps the rows of one name in their order,
        // and an index that gives the names in order gives the first one first).
        std::stable_sort(rows.begin(), rows.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return CompareBinary(Name(a), Name(b)) < 0; });
        rows.erase(
            std::unique(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return Name(a) == Name(b); }),
            rows.end());
        break;
      case StreetQuery::Longest: {
        std::size_t longest = 0;
        for (std::uint32_t row : rows) longest = std::max(longest, SqlLength(SqlRTrim(Name(row))));
        std::erase_if(rows, [&](std::uint32_t row) { return SqlLength(SqlRTrim(Name(row))) != longest; });
        break;
      }
      default: break;
    }
  }

  // The rows of the most selective key condition found so far.
  struct KeyRows {
    std::size_t count = SIZE_MAX;
    std::vector<const std::vector<std::uint32_t>*> buckets;
  };

  const StreetIndex& index_;
  const Level& level_;
  const TableSnapshot& table_;
  const StreetRequest& request_;
  ScanOrder::Ranks ranks_;
  Conditions where_;
  std::uint32_t wantedCity_ = UINT32_MAX;
  KeyRows keyRows_;
};

std::optional<QueryRows> StreetIndex::Answer(const StreetRequest& request, ScanOrder::Ranks ranks) const {
  const Level& level = LevelOf(request.table);
  if (!level.table) return std::nullopt;
  Query query(*this, level, request, ranks);
  if (!query.Served() || !query.ReadConditions()) return std::nullopt;
  query.ChooseKeyRows();
  if (request.query == StreetQuery::Numbered) return query.NumberedRows();
  return query.NameRows();
}

std::vector<std::string_view> StreetIndex::Tables() const {
  static constexpr std::string_view kNames[] = {"Road", "Section", "Lane", "Alley"};
  std::vector<std::string_view> tables;
  for (std::size_t t = 0; t < levels_.size(); ++t) {
    // Without the Translation join only the numbered lanes and alleys are answered.
    if (levels_[t].table && translations_ != nullptr) tables.push_back(kNames[t]);
  }
  return tables;
}

}  // namespace qgx::addressparser
