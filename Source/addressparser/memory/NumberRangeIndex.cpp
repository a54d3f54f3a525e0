/*
 * Builds an in-memory copy of the AddressNumber ranges joined with CityArea and answers the range
 * query from it. The constructor first checks that CityArea lacks every unqualified column and
 * that each district number is unique. It then streams AddressNumber through Add, which refuses
 * the whole table on a NULL or repeated AddressNo or an out-of-range bound, and files each
 * joinable row under its street unit. Answer expands the filter's road, lane and alley lists into
 * unit lookups and tests each unit's rows for district, section, narrowing and the number rule. It
 * then sorts the hits by AddressNo and writes eight columns.
 */
#include "addressparser/memory/NumberRangeIndex.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "addressparser/memory/NumberRule.h"
#include "addressparser/memory/SnapshotRows.h"

namespace qgx::addressparser {
namespace {

// Positions of the cells in kRangeColumns, in the same order, so cells[kCity] is the CityNo cell;
// reordering one list without the other would read the wrong columns.
enum RangeColumn {
  kAddressNo,
  kCity,
  kArea,
  kRoad,
  kSection,
  kLane,
  kAlley,
  kFlag,
  kNumber1,
  kDash1,
  kNumber2,
  kDash2,
  kPostCode,
  kZipCode
};
// Add reads the Key columns through Cell::integer and the two Value columns through Cell::text as
// pool ids.
constexpr ColumnSpec kRangeColumns[] = {
    {"AddressNo", ColumnUse::Key},   {"CityNo", ColumnUse::Key},    {"CityAreaNo", ColumnUse::Key},
    {"RoadNo", ColumnUse::Key},      {"SectionNo", ColumnUse::Key}, {"LaneNo", ColumnUse::Key},
    {"AlleyNo", ColumnUse::Key},     {"Flag", ColumnUse::Key},      {"Number1", ColumnUse::Key},
    {"NumberDash1", ColumnUse::Key}, {"Number2", ColumnUse::Key},   {"NumberDash2", ColumnUse::Key},
    {"PostCode", ColumnUse::Value},  {"ZipCode", ColumnUse::Value}};

// Read only to map each district number to its name for the join.
constexpr ColumnSpec kDistrictColumns[] = {{"CityAreaNo", ColumnUse::Key}, {"CityAreaName", ColumnUse::Value}};

// The columns the query names without "A.": the district table must not
// have them, or they would be ambiguous and the statement would not run.
constexpr std::string_view kUnqualified[] = {"Flag",   "Number1",   "NumberDash1", "Number2", "NumberDash2",
                                             "RoadNo", "SectionNo", "LaneNo",      "AlleyNo"};

// Bounds beyond this could overflow Number * 1000 in the statement, which
// SQLite would then compute in floating point.
constexpr std::int64_t kMaxBound = 1'000'000'000'000;

// Bits of Row::present, one per nullable number column, so a stored 0 can be told from NULL.
enum Present : std::uint8_t {
  kHasFlag = 1,
  kHasNumber1 = 2,
  kHasDash1 = 4,
  kHasNumber2 = 8,
  kHasDash2 = 16,
  kHasSectionNo = 32
};

// A column that was NULL in the row is written as NULL, whatever value holds.
void AppendNumber(QueryRows& out, std::int64_t value, bool present) {
  if (present) {
    out.AppendDecimal(value);
  } else {
    out.AppendNull();
  }
}
// Bits of Unit::present: a unit with road 0 and a unit with no road differ in these bits, so they
// neither compare equal nor share rows.
enum UnitPresent : std::uint8_t { kHasRoad = 1, kHasLane = 2, kHasAlley = 4 };

// The integer keys of a bound key list, each once; nullopt when one is a text.
std::optional<std::vector<std::optional<std::int64_t>>> Options(
    const std::optional<std::vector<NumberRangeFilter::Key>>& keys) {
  // An absent list stands for the statement's IS NULL test: one empty option, which builds only
  // units lacking that column.
  std::vector<std::optional<std::int64_t>> options;
  if (!keys) {
    options.emplace_back();  // IS Null
    return options;
  }
  for (const NumberRangeFilter::Key& key : *keys) {
    const auto* number = std::get_if<std::int64_t>(&key);
    // A text key would compare with the integer column under SQLite's own rules, so the whole
    // answer falls back to the statement.
    if (number == nullptr) return std::nullopt;
    // Duplicates are dropped so that a key listed twice does not look up the same unit twice and
    // yield its rows twice; roads 5,5 give the single option 5.
    if (std::find(options.begin(), options.end(), *number) == options.end()) {
      options.emplace_back(*number);
    }
  }
  return options;
}

}  // namespace

// Mixes city, road, lane and alley by multiplying by 1000003 and xoring, then folds in the present
// bits; absent columns hold 0, so the bits keep a missing road apart from road 0.
std::size_t NumberRangeIndex::UnitHash::operator()(const Unit& u) const {
  std::size_t h = std::hash<std::int64_t>()(u.city);
  for (std::int64_t v : {u.road, u.lane, u.alley}) {
    h = h * 1'000'003u ^ std::hash<std::int64_t>()(v);
  }
  return h ^ u.present;
}

NumberRangeIndex::NumberRangeIndex(sqlite3* db, StringPool& pool) : pool_(&pool) {
  for (std::string_view column : kUnqualified) {
    // Any of these names in CityArea leaves ready_ false, so every Answer returns nullopt.
    if (TableHasColumn(db, "CityArea", column)) return;
  }
  const std::optional<TableSnapshot> districts = TableSnapshot::Read(db, "CityArea", kDistrictColumns, false, pool);
  if (!districts) return;
  // The inner join: each district number must name one district.
  std::unordered_map<std::int64_t, std::uint32_t> districtName;
  for (std::size_t row = 0; row < districts->RowCount(); ++row) {
    const Cell& no = districts->At(row, 0);
    // A NULL district number joins no range, so it is neither kept nor counted as a duplicate.
    if (no.IsNull()) continue;
    // A second row with the same number would make the join yield one row per matching district,
    // so the index gives up instead.
    if (!districtName.emplace(no.integer, districts->At(row, 1).text).second) return;
  }

  // The ranges are read row by row: the table is large, and only what the
  // query yields is kept.
  std::unordered_set<std::int64_t> addressNos;
  // Once Add has refused a row, the later rows Scan delivers are ignored.
  bool qualifies = true;
  const bool read = TableSnapshot::Scan(db, "AddressNumber", kRangeColumns, false, pool,
                                        [&](std::int64_t, std::span<const Cell> cells) {
                                          if (qualifies) qualifies = Add(cells, districtName, addressNos);
                                        });
  // A failed read or a refused row discards everything gathered, leaving the index not ready.
  if (!read || !qualifies) {
    rows_ = {};
    units_ = {};
    return;
  }
  rows_.shrink_to_fit();
  ready_ = true;
}

bool NumberRangeIndex::Add(std::span<const Cell> cells,
                           const std::unordered_map<std::int64_t, std::uint32_t>& districtName,
                           std::unordered_set<std::int64_t>& addressNos) {
  // cells follows kRangeColumns, so at(kArea) reads the CityAreaNo cell.
  const auto at = [&](RangeColumn c) -> const Cell& { return cells[c]; };
  // AddressNo orders the rows: it must do so completely.
  if (at(kAddressNo).IsNull() || !addressNos.insert(at(kAddressNo).integer).second) return false;
  for (RangeColumn c : {kNumber1, kDash1, kNumber2, kDash2}) {
    // Bounds beyond ±10^12 are refused as AdmitsKeyedNumber requires, so number × 1000 + 999 stays
    // within 64 bits.
    if (!at(c).IsNull() && (at(c).integer > kMaxBound || at(c).integer < -kMaxBound)) return false;
  }
  // A NULL city or district cannot match the query's city key or join a district, so the row is
  // skipped while the table still qualifies.
  if (at(kCity).IsNull() || at(kArea).IsNull()) return true;  // found by no query
  const auto district = districtName.find(at(kArea).integer);
  if (district == districtName.end()) return true;  // the inner join drops it

  Row row;
  row.addressNo = at(kAddressNo).integer;
  row.area = at(kArea).integer;
  const std::pair<RangeColumn, Present> numbers[] = {{kFlag, kHasFlag},   {kNumber1, kHasNumber1},
                                                     {kDash1, kHasDash1}, {kNumber2, kHasNumber2},
                                                     {kDash2, kHasDash2}, {kSection, kHasSectionNo}};
  std::int64_t* values[] = {&row.flag, &row.number1, &row.dash1, &row.number2, &row.dash2, &row.section};
  // Each non-NULL column is copied into its field and its bit is set; a NULL leaves the field 0
  // and the bit clear.
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    if (at(numbers[i].first).IsNull()) continue;
    *values[i] = at(numbers[i].first).integer;
    row.present |= numbers[i].second;
  }
  // Pool ids are kept as read; id 0 is written back as NULL by AppendText.
  row.postCode = at(kPostCode).text;
  row.zipCode = at(kZipCode).text;
  row.areaName = district->second;

  Unit unit;
  unit.city = at(kCity).integer;
  const std::pair<RangeColumn, UnitPresent> keys[] = {{kRoad, kHasRoad}, {kLane, kHasLane}, {kAlley, kHasAlley}};
  std::int64_t* unitValues[] = {&unit.road, &unit.lane, &unit.alley};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (at(keys[i].first).IsNull()) continue;
    *unitValues[i] = at(keys[i].first).integer;
    unit.present |= keys[i].second;
  }
  // The index is taken before the push, so it is exactly the new row's position in rows_.
  units_[unit].push_back(static_cast<std::uint32_t>(rows_.size()));
  rows_.push_back(row);
  return true;
}

std::optional<QueryRows> NumberRangeIndex::Answer(const NumberRangeFilter& filter, RangeNarrowing narrowing) const {
  // Not built: the statement must answer.
  if (!ready_) return std::nullopt;
  const auto* city = std::get_if<std::int64_t>(&filter.city);
  // A city given as text falls back to the statement, as other text keys do.
  if (city == nullptr) return std::nullopt;
  std::optional<std::int64_t> area;
  // With no area filter, rows of any district pass.
  if (filter.area) {
    const auto* key = std::get_if<std::int64_t>(&*filter.area);
    if (key == nullptr) return std::nullopt;
    area = *key;
  }
  const auto roads = Options(filter.roads);
  const auto sections = Options(filter.sections);
  const auto lanes = Options(filter.lanes);
  const auto alleys = Options(filter.alleys);
  if (!roads || !sections || !lanes || !alleys) return std::nullopt;
  // The section a row must lie in: one of the list's, or none ("IS Null").
  const auto inSection = [&](const Row& row) {
    // A row without a section passes only when no section list was given (IS NULL); a row with one
    // passes only if its section is in the list.
    if (!(row.present & kHasSectionNo)) return !filter.sections.has_value();
    return filter.sections.has_value() && std::find(sections->begin(), sections->end(), row.section) != sections->end();
  };

  std::vector<std::uint32_t> found;
  const auto collect = [&](const Unit& unit) {
    const auto it = units_.find(unit);
    if (it == units_.end()) return;
    for (std::uint32_t r : it->second) {
      const Row& row = rows_[r];
      if (area && row.area != *area) continue;
      if (!inSection(row)) continue;
      // onNoSection keeps only rows whose SectionNo is NULL.
      if (narrowing.onNoSection && (row.present & kHasSectionNo)) continue;
      // withDash keeps only rows with a NumberDash1.
      if (narrowing.withDash && !(row.present & kHasDash1)) continue;
      const auto value = [&](std::int64_t v, Present bit) {
        return (row.present & bit) ? OptionalNumber(v) : OptionalNumber();
      };
      const OptionalNumber flag = value(row.flag, kHasFlag);
      const OptionalNumber number1 = value(row.number1, kHasNumber1);
      const OptionalNumber number2 = value(row.number2, kHasNumber2);
      // A keyed filter tests the house-number key with the dashes against the bounds, and side
      // decides the parity; a plain one tests filter.number against Number1 and Number2 alone.
      const bool passes = filter.keyed ? AdmitsKeyedNumber(flag, number1, value(row.dash1, kHasDash1), number2,
                                                           value(row.dash2, kHasDash2), filter.number, filter.side)
                                       : AdmitsPlainNumber(flag, number1, number2, filter.number);
      if (passes) found.push_back(r);
    }
  };
  // Each combination of options is one unit lookup: roads {5,7} with an absent lane and alley list
  // look up (city,5) and (city,7) with no lane or alley. Each row lies in one unit and the options
  // hold no duplicates, so no row is found twice.
  for (const auto& road : *roads) {
    for (const auto& lane : *lanes) {
      for (const auto& alley : *alleys) {
        Unit unit;
        unit.city = *city;
        const std::pair<const std::optional<std::int64_t>*, UnitPresent> parts[] = {
            {&road, kHasRoad}, {&lane, kHasLane}, {&alley, kHasAlley}};
        std::int64_t* values[] = {&unit.road, &unit.lane, &unit.alley};
        for (std::size_t i = 0; i < std::size(parts); ++i) {
          // An empty option leaves the column absent, which matches only units whose column was
          // NULL.
          if (!*parts[i].first) continue;
          *values[i] = **parts[i].first;
          unit.present |= parts[i].second;
        }
        collect(unit);
      }
    }
  }
  // AddressNo is unique among the rows (Add checks it), so this order has no ties.
  std::sort(found.begin(), found.end(),
            [&](std::uint32_t a, std::uint32_t b) { return rows_[a].addressNo < rows_[b].addressNo; });

  // Columns: post code, zip code, Flag % 16, Number1, NumberDash1, district
  // number, district name, section number.
  QueryRows out(8);
  out.Reserve(found.size());
  for (std::uint32_t r : found) {
    const Row& row = rows_[r];
    AppendText(out, *pool_, row.postCode);
    AppendText(out, *pool_, row.zipCode);
    AppendNumber(out, row.flag % 16, true);  // a row without a Flag passes no test
    AppendNumber(out, row.number1, row.present & kHasNumber1);
    AppendNumber(out, row.dash1, row.present & kHasDash1);
    // Always present: Add skipped rows whose district was NULL.
    AppendNumber(out, row.area, true);
    AppendText(out, *pool_, row.areaName);
    AppendNumber(out, row.section, row.present & kHasSectionNo);
  }
  return out;
}

}  // namespace qgx::addressparser
