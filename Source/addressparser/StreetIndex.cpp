/*
 * Answers street-table requests (road, section, lane and alley names, or lanes and alleys by
 * number) from in-memory snapshots of the four tables, giving the rows the matching statement
 * would. The constructor reads each table once and indexes it by name, by city, by road, section
 * and lane key, and by number. Answer takes the smallest candidate set those indexes offer, tests
 * every condition of the request on each row, orders the rows by the plan ranks when given, and
 * shapes them for the query kind. A nullopt answer means the request is not answered here.
 */
#include "StreetIndex.h"

#include <algorithm>

#include "SqlTextRules.h"

namespace qgx::addressparser {
namespace {

// The snapshot columns every street table starts with.
enum Column { kCity = 0, kArea = 1, kName = 2, kNo = 3, kZip = 4, kPost = 5 };

// Columns 0 to 5 follow the Column enum in every table. The key columns after them are placed by
// Source in the constructor: road at 6, section at 7, lane at 8, and the table's own number last.
constexpr ColumnSpec kRoadColumns[] = {
    {"CityNo", ColumnUse::Key},   {"CityAreaNo", ColumnUse::Key}, {"RoadName", ColumnUse::Text},
    {"RoadNo", ColumnUse::Value}, {"ZipCode", ColumnUse::Value},  {"PostCode", ColumnUse::Value}};
constexpr ColumnSpec kSectionColumns[] = {
    {"CityNo", ColumnUse::Key},       {"CityAreaNo", ColumnUse::Key},
    {"SectionName", ColumnUse::Text}, {"SectionNo", ColumnUse::Value},
    {"ZipCode", ColumnUse::Value},    {"PostCode", ColumnUse::Value},
    {"RoadNo", ColumnUse::Key}};
constexpr ColumnSpec kLaneColumns[] = {
    {"CityNo", ColumnUse::Key},   {"CityAreaNo", ColumnUse::Key}, {"LaneName", ColumnUse::Text},
    {"LaneNo", ColumnUse::Value}, {"ZipCode", ColumnUse::Value},  {"PostCode", ColumnUse::Value},
    {"RoadNo", ColumnUse::Key},   {"SectionNo", ColumnUse::Key},  {"LaneNumber", ColumnUse::Key}};
constexpr ColumnSpec kAlleyColumns[] = {
    {"CityNo", ColumnUse::Key},     {"CityAreaNo", ColumnUse::Key}, {"AlleyName", ColumnUse::Text},
    {"AlleyNo", ColumnUse::Value},  {"ZipCode", ColumnUse::Value},  {"PostCode", ColumnUse::Value},
    {"RoadNo", ColumnUse::Key},     {"SectionNo", ColumnUse::Key},  {"LaneNo", ColumnUse::Key},
    {"AlleyNumber", ColumnUse::Key}};

constexpr int kE = kEnglishColumn;
constexpr int kNameRowsOut[] = {kName, kNo, kE, kZip, kPost, kArea};  // road, section; longest
constexpr int kNameRowsWithCityOut[] = {kName, kNo, kE, kZip, kPost, kCity, kArea};  // lane, alley
constexpr int kNumberedOut[] = {kNo, kPost, kZip, kArea};

// As in SQL, a NULL cell equals no key.
bool KeyIs(const Cell& cell, std::int64_t key) { return !cell.IsNull() && cell.integer == key; }

// No list means no condition, and a NULL cell is in no list.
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
std::optional<std::optional<std::vector<std::int64_t>>> ReadList(std::string_view list,
                                                                 int column) {
  // An empty list text is no condition on the column.
  if (list.empty()) return std::optional<std::vector<std::int64_t>>();
  // A list on a column this table lacks, or one that KeysFromSql cannot read, leaves the request
  // unanswered.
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
  // Column positions for each table, with -1 where the table has no such column; level t is read
  // from sources[t].
  const Source sources[] = {{"Road", kRoadColumns, -1, -1, -1, -1},
                            {"Section", kSectionColumns, 6, -1, -1, -1},
                            {"Lane", kLaneColumns, 6, 7, -1, 8},
                            {"Alley", kAlleyColumns, 6, 7, 8, 9}};
  for (std::size_t t = 0; t < levels_.size(); ++t) {
    Level& level = levels_[t];
    const Source& source = sources[t];
    level.table = TableSnapshot::Read(db, source.table, source.columns, true, pool);
    // A table that cannot be read leaves its level empty; Answer then declines it and Tables omits
    // it.
    if (!level.table) continue;
    level.road = source.road;
    level.section = source.section;
    level.lane = source.lane;
    level.number = source.number;
    level.order = ScanOrder(db, source.table, *level.table);
    level.names = NameSearch(*level.table, kName, pool);
    // Cities are renumbered densely from 1 in the order first met, with 0 for NULL, so passes
    // compares one small integer per row. For example, cities 63, 64, 63 get ids 1, 2, 1.
    level.cityOfRow.assign(level.table->RowCount(), 0);
    for (std::size_t row = 0; row < level.table->RowCount(); ++row) {
      const Cell& city = level.table->At(row, kCity);
      if (city.IsNull()) continue;
      const auto id = static_cast<std::uint32_t>(level.cityIds.size() + 1);
      level.cityOfRow[row] = level.cityIds.emplace(city.integer, id).first->second;
    }
    // byKey[0] to byKey[3] hold the rows of each city, road, section and lane key, each bucket
    // ascending. A column the table lacks leaves its map empty.
    const int keyColumns[] = {kCity, level.road, level.section, level.lane};
    for (std::size_t k = 0; k < level.byKey.size(); ++k) {
      if (keyColumns[k] < 0) continue;
      for (std::size_t row = 0; row < level.table->RowCount(); ++row) {
        const Cell& key = level.table->At(row, static_cast<std::size_t>(keyColumns[k]));
        if (!key.IsNull()) level.byKey[k][key.integer].push_back(static_cast<std::uint32_t>(row));
      }
    }
    // Only lanes and alleys have a number column, indexed for the Numbered query.
    if (level.number >= 0) {
      for (std::size_t row = 0; row < level.table->RowCount(); ++row) {
        const Cell& number = level.table->At(row, static_cast<std::size_t>(level.number));
        if (!number.IsNull())
          level.numbered[number.integer].push_back(static_cast<std::uint32_t>(row));
      }
    }
  }
}

std::optional<QueryRows> StreetIndex::Answer(const StreetRequest& request,
                                             ScanOrder::Ranks ranks) const {
  const Level& level = LevelOf(request.table);
  if (!level.table) return std::nullopt;
  // Every name query joins the Translation table.
  if (request.query != StreetQuery::Numbered && translations_ == nullptr) return std::nullopt;
  const TableSnapshot& table = *level.table;
  const bool road = request.table == StreetTable::Road;
  const bool laneOrAlley =
      request.table == StreetTable::Lane || request.table == StreetTable::Alley;
  // Grouped is asked only of roads, Longest of any table but roads, and Numbered only of lanes and
  // alleys. Any other combination goes unanswered.
  switch (request.query) {
    case StreetQuery::Grouped:
      if (!road) return std::nullopt;
      break;
    case StreetQuery::Longest:
      if (road) return std::nullopt;
      break;
    case StreetQuery::Numbered:
      if (!laneOrAlley) return std::nullopt;
      break;
    default:
      break;
  }

  Conditions where;
  // Every request has a city condition. A city or area key that KeyFromSql cannot read leaves the
  // request unanswered.
  const std::optional<std::int64_t> city = KeyFromSql(request.city);
  if (!city) return std::nullopt;
  where.city = *city;
  if (!request.area.empty()) {
    where.area = KeyFromSql(request.area);
    if (!where.area) return std::nullopt;
  }
  const auto roads = ReadList(request.roads, level.road);
  const auto sections = ReadList(request.sections, level.section);
  const auto lanes = ReadList(request.lanes, level.lane);
  if (!roads || !sections || !lanes) return std::nullopt;
  where.roads = *roads;
  where.sections = *sections;
  where.lanes = *lanes;

  // A city no row has matches no row (ids start at 1, NULL is 0).
  const auto cityId = level.cityIds.find(where.city);
  const std::uint32_t wantedCity = cityId == level.cityIds.end() ? UINT32_MAX : cityId->second;
  // The whole condition of the request, tested row by row once the candidate rows are chosen.
  const auto passes = [&](std::uint32_t row) {
    if (level.cityOfRow[row] != wantedCity) return false;
    if (where.area && !KeyIs(table.At(row, kArea), *where.area)) return false;
    if (where.roads && !KeyIn(table.At(row, static_cast<std::size_t>(level.road)), where.roads)) {
      return false;
    }
    if (where.sections &&
        !KeyIn(table.At(row, static_cast<std::size_t>(level.section)), where.sections)) {
      return false;
    }
    if (where.lanes && !KeyIn(table.At(row, static_cast<std::size_t>(level.lane)), where.lanes)) {
      return false;
    }
    return true;
  };

  // The rows of the most selective key condition: of the city, or of the
  // keys of one list. Their count, and the rows (ascending) on request.
  struct KeyRows {
    // SIZE_MAX, so that the city, which is considered first, always sets a candidate.
    std::size_t count = SIZE_MAX;
    std::vector<const std::vector<std::uint32_t>*> buckets;
  } keyRows;
  // Sums the bucket sizes of the given keys and keeps them when they are fewer than the best so
  // far; a tie keeps the earlier one. For example, with 500 rows in the city and roads 3 and 7
  // holding 4 and 2 rows, the 6 road rows are taken.
  const auto consider = [&](std::size_t k, std::span<const std::int64_t> keys) {
    KeyRows candidate;
    candidate.count = 0;
    for (std::int64_t key : keys) {
      const auto it = level.byKey[k].find(key);
      if (it == level.byKey[k].end()) continue;
      candidate.count += it->second.size();
      candidate.buckets.push_back(&it->second);
    }
    if (candidate.count < keyRows.count) keyRows = std::move(candidate);
  };
  consider(0, std::span<const std::int64_t>(&where.city, 1));
  if (where.roads) consider(1, *where.roads);
  if (where.sections) consider(2, *where.sections);
  if (where.lanes) consider(3, *where.lanes);
  const auto appendKeyRows = [&](std::vector<std::uint32_t>& rows) {
    for (const auto* bucket : keyRows.buckets)
      rows.insert(rows.end(), bucket->begin(), bucket->end());
    // A single bucket is already ascending; several buckets are merged into ascending order.
    if (keyRows.buckets.size() > 1) {
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());  // a key listed twice
    }
  };

  // The rows as the statement's plan meets them.
  const auto inPlanOrder = [&](std::vector<std::uint32_t>& rows) {
    // Without ranks the rows stay in ascending row order.
    if (ranks != nullptr) {
      std::sort(rows.begin(), rows.end(),
                [&](std::uint32_t a, std::uint32_t b) { return (*ranks)[a] < (*ranks)[b]; });
    }
  };
  std::vector<std::uint32_t> rows;
  if (request.query == StreetQuery::Numbered) {
    const auto it = level.numbered.find(request.number);
    if (it == level.numbered.end()) {
      // No row has the number.
    } else if (it->second.size() <= keyRows.count) {
      std::copy_if(it->second.begin(), it->second.end(), std::back_inserter(rows), passes);
    } else {
      appendKeyRows(rows);
      const auto number = static_cast<std::size_t>(level.number);
      std::erase_if(rows, [&](std::uint32_t row) {
        return !KeyIs(table.At(row, number), request.number) || !passes(row);
      });
    }
    inPlanOrder(rows);
    QueryRows out(static_cast<int>(std::size(kNumberedOut)));
    AppendRows(out, table, pool_, nullptr, kName, kNumberedOut, rows);
    return out;
  }

  // Text that IsReadAsWritten rejects goes unanswered.
  if (!IsReadAsWritten(request.text)) return std::nullopt;
  const NameSearch::Found found = level.names.Search(request.text);
  // The same choice as for numbers: the name matches are used when they are no more than the key
  // rows; otherwise the key rows are tested for the name.
  if (level.names.CountRows(found) <= keyRows.count) {
    level.names.AppendRows(found, rows);
    std::erase_if(rows, [&](std::uint32_t row) { return !passes(row); });
  } else {
    appendKeyRows(rows);
    std::erase_if(rows, [&](std::uint32_t row) {
      return !level.names.RowMatches(row, found) || !passes(row);
    });
  }
  inPlanOrder(rows);
  const auto name = [&](std::uint32_t row) { return pool_.Text(table.At(row, kName).text); };

  switch (request.query) {
    case StreetQuery::OtherLength:
      // Keeps only the rows whose name has a SqlLength different from the requested length.
      std::erase_if(rows,
                    [&](std::uint32_t row) { return SqlLength(name(row)) == request.length; });
      break;
    case StreetQuery::Grouped: {
      // One row per name, in name order; of the rows of one name the first
      // one met (SQLite's sorter keeps the rows of one name in their order,
      // and an index that gives the names in order gives the first one first).
      std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareBinary(name(a), name(b)) < 0;
      });
      // After the stable sort, the rows of one name are adjacent and still in plan order, so
      // unique keeps the first one met.
      rows.erase(std::unique(rows.begin(), rows.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return name(a) == name(b); }),
                 rows.end());
      break;
    }
    case StreetQuery::Longest: {
      // Two passes: the greatest length after right-trimming, then every row of that length, with
      // all ties kept. For example, trimmed lengths 2, 3 and 3 keep the two rows of length 3.
      std::size_t longest = 0;
      for (std::uint32_t row : rows) longest = std::max(longest, SqlLength(SqlRTrim(name(row))));
      std::erase_if(rows,
                    [&](std::uint32_t row) { return SqlLength(SqlRTrim(name(row))) != longest; });
      break;
    }
    default:
      break;
  }

  // Lane and alley name queries, except Longest, also give the city column.
  const std::span<const int> columns = laneOrAlley && request.query != StreetQuery::Longest
                                           ? std::span<const int>(kNameRowsWithCityOut)
                                           : std::span<const int>(kNameRowsOut);
  QueryRows out(static_cast<int>(columns.size()));
  // When AppendRows reports failure, nothing is answered.
  if (!AppendRows(out, table, pool_, translations_, kName, columns, rows)) return std::nullopt;
  return out;
}

// Names of the tables that were read, in level order; none are listed when no translations were
// given.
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
