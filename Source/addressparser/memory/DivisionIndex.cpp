/*
 * Reads the City, CityArea, Village and Neighbor tables into snapshots once, with their scan
 * orders and name searches, and answers their statements from those snapshots. Prepared dispatches
 * on the statement id to Cities, Districts or Villages. Each one checks its parameters, collects
 * the matching row indices in ascending order from a name search, a key scan or the per-city
 * lists, and filters them by key. Emit then puts the rows into the plan's order and copies out the
 * statement's columns. TransferChar and DBVersion are read whole by their own statements. Any
 * table that was not read makes its queries return nullopt, and Tables lists only what is
 * answered.
 */
#include "addressparser/memory/DivisionIndex.h"

#include <algorithm>

#include "addressparser/db/SqliteAddressConnection.h"
#include "addressparser/memory/NumberRule.h"
#include "addressparser/memory/SqlTextRules.h"

namespace qgx::addressparser {
namespace {

// Snapshot columns of each table.
enum CityColumn { kCityNo, kCityName, kCityName1, kCityPostCode, kCityNoFix };
// Each array lists its table's columns in the order of the matching enum above, so an enum value
// is also the snapshot column index.
constexpr ColumnSpec kCityColumns[] = {{"CityNo", ColumnUse::Key},
                                       {"CityName", ColumnUse::Text},
                                       {"CityName1", ColumnUse::Text},
                                       {"PostCode", ColumnUse::Value},
                                       {"NoFix", ColumnUse::Value}};

enum AreaColumn { kAreaCityNo, kAreaNo, kAreaName, kAreaName1, kAreaZip, kAreaPost, kAreaNoFix };
// NoFix is a Text column here, unlike in City, because CityAreaByNo compares it with "Y" as text
// through the pool.
constexpr ColumnSpec kAreaColumns[] = {{"CityNo", ColumnUse::Key},        {"CityAreaNo", ColumnUse::Key},
                                       {"CityAreaName", ColumnUse::Text}, {"CityAreaName1", ColumnUse::Text},
                                       {"ZipCode", ColumnUse::Value},     {"PostCode", ColumnUse::Value},
                                       {"NoFix", ColumnUse::Text}};

enum VillageColumn { kVillageCityNo, kVillageAreaNo, kVillageName, kVillageNo, kVillageZip, kVillagePost };
constexpr ColumnSpec kVillageColumns[] = {{"CityNo", ColumnUse::Key},       {"CityAreaNo", ColumnUse::Key},
                                          {"VillageName", ColumnUse::Text}, {"VillageNo", ColumnUse::Value},
                                          {"ZipCode", ColumnUse::Value},    {"PostCode", ColumnUse::Value}};

enum NeighborColumn {
  kNeighborCityNo,
  kNeighborAreaNo,
  kNeighborVillageNo,
  kNeighborNo,
  kNeighborPost,
  kNeighborZip,
  kNeighborFlag,
  kNeighborNumber1,
  kNeighborNumber2
};
// VillageNo is read as text because Neighbors compares it with the request's village string. Flag,
// Number1 and Number2 are keys so that NumberOf can read them as integers.
constexpr ColumnSpec kNeighborColumns[] = {
    {"CityNo", ColumnUse::Key},       {"CityAreaNo", ColumnUse::Key}, {"VillageNo", ColumnUse::Text},
    {"NeighborNo", ColumnUse::Value}, {"PostCode", ColumnUse::Value}, {"ZipCode", ColumnUse::Value},
    {"Flag", ColumnUse::Key},         {"Number1", ColumnUse::Key},    {"Number2", ColumnUse::Key}};

// The columns each statement yields.
constexpr int kE = kEnglishColumn;
// Each array gives, in the statement's own column order, the snapshot columns it yields. kE marks
// the English-name slot, and every array that holds it is emitted with translations and the
// table's name column.
constexpr int kAreaByNoOut[] = {kAreaName, kE, kAreaPost, kAreaZip};
constexpr int kCityByNameOut[] = {kCityName, kCityNo, kE, kCityPostCode, kCityNoFix};
constexpr int kAreaByNameOut[] = {kAreaName, kAreaNo, kE, kAreaZip, kAreaPost, kAreaCityNo};
constexpr int kCityByNoOut[] = {kCityName, kE, kCityNoFix};
constexpr int kCityByAltNameOut[] = {kCityName, kCityName1, kCityNo, kE, kCityPostCode, kCityNoFix};
constexpr int kAreaByAltNameOut[] = {kAreaName, kAreaName1, kAreaNo, kE, kAreaZip, kAreaPost, kAreaCityNo};
constexpr int kVillageOut[] = {kVillageName, kVillageNo, kVillageZip, kVillagePost, kVillageAreaNo};
constexpr int kNeighborOut[] = {kNeighborNo, kNeighborPost, kNeighborZip};

// The text a LIKE test searches; nullopt for one the answers do not read.
std::optional<std::u16string_view> SearchText(const SqlParam& param) {
  // Only a text parameter can be searched. A number or NULL, or text that IsReadAsWritten rejects,
  // gives nullopt, and the caller then runs the statement.
  const auto* text = std::get_if<std::u16string_view>(&param);
  if (text == nullptr || !IsReadAsWritten(*text)) return std::nullopt;
  return *text;
}

// A NULL cell never equals a key, as SQL's = on NULL is not true.
bool KeyIs(const Cell& cell, std::int64_t key) { return !cell.IsNull() && cell.integer == key; }

// A NULL cell becomes an empty OptionalNumber, so AdmitsPlainNumber sees the value as absent
// rather than zero.
OptionalNumber NumberOf(const Cell& cell) { return cell.IsNull() ? OptionalNumber() : OptionalNumber(cell.integer); }

// The rows (ascending) in the order ranks gives, as the statement yields them.
std::optional<QueryRows> Emit(const TableSnapshot& table, const StringPool& pool, const Translations* translations,
                              std::size_t nameColumn, std::span<const int> columns, std::vector<std::uint32_t>& rows,
                              ScanOrder::Ranks ranks) {
  // Rows arrive ascending, which is snapshot order. With ranks they are reordered to the plan's
  // scan order: rows {2,5} with ranks[2]=7 and ranks[5]=1 become {5,2}. With nullptr ranks they
  // stay ascending.
  if (ranks != nullptr) {
    std::sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return (*ranks)[a] < (*ranks)[b]; });
  }
  QueryRows out(static_cast<int>(columns.size()));
  // If any row cannot be written, the whole answer becomes nullopt rather than a partial result.
  if (!AppendRows(out, table, pool, translations, nameColumn, columns, rows)) return std::nullopt;
  return out;
}

}  // namespace

DivisionIndex::DivisionIndex(SqliteAddressConnection& connection, StringPool& pool, const Translations* translations)
    : pool_(pool), translations_(translations) {
  sqlite3* db = connection.Handle();
  // The normaliser's rows and the database version (every parse-log line
  // carries it) do not depend on the address: read them once, by their own
  // statements. One that fails keeps answering, and failing, per parse.
  const auto readWhole = [&](StatementId id, std::optional<QueryRows>& rows) {
    // A statement that was never prepared leaves the optional empty, so Prepared answers nullopt
    // and Tables leaves its name out.
    if (!connection.IsPrepared(id)) return;
    try {
      rows = connection.RunPrepared(id);
    } catch (const std::exception&) {
      rows.reset();
    }
  };
  readWhole(StatementId::TransferChar, transferChar_);
  readWhole(StatementId::DatabaseVersion, databaseVersion_);
  // An empty result from Read (a table that does not qualify) means no order and no name search
  // are built, and every statement on that table answers nullopt.
  city_ = TableSnapshot::Read(db, "City", kCityColumns, true, pool);
  if (city_) {
    cityOrder_ = ScanOrder(db, "City", *city_);
    // A second search over the Name1 column serves the AltName statements.
    cityNames_ = NameSearch(*city_, kCityName, pool);
    cityAltNames_ = NameSearch(*city_, kCityName1, pool);
  }
  area_ = TableSnapshot::Read(db, "CityArea", kAreaColumns, true, pool);
  if (area_) {
    areaOrder_ = ScanOrder(db, "CityArea", *area_);
    areaNames_ = NameSearch(*area_, kAreaName, pool);
    areaAltNames_ = NameSearch(*area_, kAreaName1, pool);
  }
  village_ = TableSnapshot::Read(db, "Village", kVillageColumns, true, pool);
  if (village_) {
    villageOrder_ = ScanOrder(db, "Village", *village_);
    villageNames_ = NameSearch(*village_, kVillageName, pool);
  }
  neighbor_ = TableSnapshot::Read(db, "Neighbor", kNeighborColumns, true, pool);
  if (neighbor_) {
    neighborOrder_ = ScanOrder(db, "Neighbor", *neighbor_);
    // Groups Neighbor rows by CityNo so that Neighbors scans only one city's rows. Rows are pushed
    // in order, so each list stays ascending. Rows with a NULL CityNo are left out because they
    // can never match a city key.
    for (std::size_t row = 0; row < neighbor_->RowCount(); ++row) {
      const Cell& city = neighbor_->At(row, kNeighborCityNo);
      if (!city.IsNull()) neighborsOfCity_[city.integer].push_back(static_cast<std::uint32_t>(row));
    }
  }
}

// TransferChar and DatabaseVersion fall to nullptr because they are answered whole, not from a
// scanned table.
const ScanOrder* DivisionIndex::Order(StatementId id) const {
  switch (id) {
    case StatementId::CityByName:
    case StatementId::CityByShortForm:
    case StatementId::CityByNo:
    case StatementId::CityByAltName: return city_ ? &cityOrder_ : nullptr;
    case StatementId::CityAreaByNo:
    case StatementId::CityAreaInCity:
    case StatementId::CityAreaAnywhere:
    case StatementId::CityAreaInKnownCity:
    case StatementId::CityAreaByAltName: return area_ ? &areaOrder_ : nullptr;
    case StatementId::VillageInArea:
    case StatementId::VillageInCity: return village_ ? &villageOrder_ : nullptr;
    default: return nullptr;
  }
}

std::optional<QueryRows> DivisionIndex::Prepared(StatementId id, std::span<const SqlParam> params,
                                                 ScanOrder::Ranks ranks) const {
  switch (id) {
    // Returns what was read at construction whatever the parameters are.
    case StatementId::TransferChar: return transferChar_;
    case StatementId::DatabaseVersion: return databaseVersion_;
    case StatementId::CityByName:
    case StatementId::CityByShortForm:
    case StatementId::CityByNo:
    case StatementId::CityByAltName: return Cities(id, params, ranks);
    case StatementId::CityAreaByNo:
    case StatementId::CityAreaInCity:
    case StatementId::CityAreaAnywhere:
    case StatementId::CityAreaInKnownCity:
    case StatementId::CityAreaByAltName: return Districts(id, params, ranks);
    case StatementId::VillageInArea:
    case StatementId::VillageInCity: return Villages(id, params, ranks);
    default: return std::nullopt;  // the lookups keep their statements
  }
}

std::optional<QueryRows> DivisionIndex::Cities(StatementId id, std::span<const SqlParam> params,
                                               ScanOrder::Ranks ranks) const {
  // Every city statement takes exactly one parameter. Translations are required because every city
  // output array holds kE.
  if (!city_ || translations_ == nullptr || params.size() != 1) return std::nullopt;
  std::vector<std::uint32_t> rows;
  // CityByNo tests every row, since City has no key index.
  if (id == StatementId::CityByNo) {
    const std::optional<std::int64_t> city = KeyFromParam(params[0]);
    if (!city) return std::nullopt;
    for (std::size_t row = 0; row < city_->RowCount(); ++row) {
      if (KeyIs(city_->At(row, kCityNo), *city)) rows.push_back(static_cast<std::uint32_t>(row));
    }
    return Emit(*city_, pool_, translations_, kCityName, kCityByNoOut, rows, ranks);
  }
  // CityByName and CityByShortForm share the main-name search and the same output columns.
  const std::optional<std::u16string_view> text = SearchText(params[0]);
  if (!text) return std::nullopt;
  if (id == StatementId::CityByAltName) {
    cityAltNames_.Find(*text, rows);
    return Emit(*city_, pool_, translations_, kCityName, kCityByAltNameOut, rows, ranks);
  }
  cityNames_.Find(*text, rows);
  return Emit(*city_, pool_, translations_, kCityName, kCityByNameOut, rows, ranks);
}

std::optional<QueryRows> DivisionIndex::Districts(StatementId id, std::span<const SqlParam> params,
                                                  ScanOrder::Ranks ranks) const {
  if (!area_ || translations_ == nullptr) return std::nullopt;
  std::vector<std::uint32_t> rows;
  if (id == StatementId::CityAreaByNo) {
    if (params.size() != 2) return std::nullopt;
    const std::optional<std::int64_t> city = KeyFromParam(params[0]);
    const std::optional<std::int64_t> area = KeyFromParam(params[1]);
    if (!city || !area) return std::nullopt;
    for (std::size_t row = 0; row < area_->RowCount(); ++row) {
      // A row passes only when both keys match and NoFix is non-NULL text other than "Y". For
      // example, "N" passes, while "Y" or NULL does not.
      const Cell& noFix = area_->At(row, kAreaNoFix);
      // NoFix<>'Y' is not true for a NULL NoFix either.
      if (KeyIs(area_->At(row, kAreaCityNo), *city) && KeyIs(area_->At(row, kAreaNo), *area) && !noFix.IsNull() &&
          pool_.Text(noFix.text) != u"Y") {
        rows.push_back(static_cast<std::uint32_t>(row));
      }
    }
    return Emit(*area_, pool_, translations_, kAreaName, kAreaByNoOut, rows, ranks);
  }
  // Only CityAreaAnywhere lacks the city parameter; the others take the city key first, and the
  // search text is always last.
  const bool inCity = id != StatementId::CityAreaAnywhere;
  if (params.size() != (inCity ? 2u : 1u)) return std::nullopt;
  const std::optional<std::u16string_view> text = SearchText(params.back());
  if (!text) return std::nullopt;
  std::optional<std::int64_t> city;
  if (inCity) {
    city = KeyFromParam(params[0]);
    if (!city) return std::nullopt;
  }
  // The AltName statement searches the Name1 column, but it still emits with kAreaName as the name
  // column.
  const bool altName = id == StatementId::CityAreaByAltName;
  (altName ? areaAltNames_ : areaNames_).Find(*text, rows);
  if (inCity) {
    // The name search returns matches in every city, so the rows of other cities are erased
    // afterwards. Erasing keeps the rest ascending.
    std::erase_if(rows, [&](std::uint32_t row) { return !KeyIs(area_->At(row, kAreaCityNo), *city); });
  }
  return altName ? Emit(*area_, pool_, translations_, kAreaName, kAreaByAltNameOut, rows, ranks)
                 : Emit(*area_, pool_, translations_, kAreaName, kAreaByNameOut, rows, ranks);
}

std::optional<QueryRows> DivisionIndex::Villages(StatementId id, std::span<const SqlParam> params,
                                                 ScanOrder::Ranks ranks) const {
  if (!village_) return std::nullopt;
  // VillageInArea takes city, area and text; VillageInCity takes city and text.
  const bool inArea = id == StatementId::VillageInArea;
  if (params.size() != (inArea ? 3u : 2u)) return std::nullopt;
  const std::optional<std::int64_t> city = KeyFromParam(params[0]);
  std::optional<std::int64_t> area;
  if (inArea) area = KeyFromParam(params[1]);
  const std::optional<std::u16string_view> text = SearchText(params.back());
  if (!city || (inArea && !area) || !text) return std::nullopt;
  std::vector<std::uint32_t> rows;
  villageNames_.Find(*text, rows);
  std::erase_if(rows, [&](std::uint32_t row) {
    return !KeyIs(village_->At(row, kVillageCityNo), *city) ||
           (inArea && !KeyIs(village_->At(row, kVillageAreaNo), *area));
  });
  // Village output has no kE slot, so no translations are passed.
  return Emit(*village_, pool_, nullptr, kVillageName, kVillageOut, rows, ranks);
}

std::optional<QueryRows> DivisionIndex::Neighbors(const NeighborRequest& request, ScanOrder::Ranks ranks) const {
  if (!neighbor_) return std::nullopt;
  // City and area come as bound text and are turned into keys. An empty area means no area filter,
  // but a non-empty area that is not a key gives nullopt.
  const std::optional<std::int64_t> city = KeyFromBoundText(request.city);
  std::optional<std::int64_t> area;
  if (!request.area.empty()) area = KeyFromBoundText(request.area);
  // The village is compared as text, so it must read as written. An empty village means no village
  // filter.
  if (!city || (!request.area.empty() && !area) || !IsReadAsWritten(request.village)) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> rows;
  const auto it = neighborsOfCity_.find(*city);
  if (it != neighborsOfCity_.end()) {
    for (std::uint32_t row : it->second) {
      if (area && !KeyIs(neighbor_->At(row, kNeighborAreaNo), *area)) continue;
      if (!request.village.empty()) {
        const Cell& village = neighbor_->At(row, kNeighborVillageNo);
        if (village.IsNull() || pool_.Text(village.text) != request.village) continue;
      }
      // The row's Flag, Number1 and Number2, with NULLs passed as absent, decide whether
      // request.number lies in this neighbourhood.
      if (AdmitsPlainNumber(NumberOf(neighbor_->At(row, kNeighborFlag)), NumberOf(neighbor_->At(row, kNeighborNumber1)),
                            NumberOf(neighbor_->At(row, kNeighborNumber2)), request.number)) {
        rows.push_back(row);
      }
    }
  }
  // Column 0 and nullptr translations suffice because kNeighborOut has no kE slot. Rows are
  // ascending because each city's list is.
  return Emit(*neighbor_, pool_, nullptr, 0, kNeighborOut, rows, ranks);
}

// City and CityArea are listed only with translations, which matches Cities and Districts refusing
// to answer without them.
std::vector<std::string_view> DivisionIndex::Tables() const {
  std::vector<std::string_view> tables;
  if (transferChar_) tables.push_back("TransferChar");
  if (databaseVersion_) tables.push_back("DBVersion");
  if (city_ && translations_ != nullptr) tables.push_back("City");
  if (area_ && translations_ != nullptr) tables.push_back("CityArea");
  if (village_) tables.push_back("Village");
  if (neighbor_) tables.push_back("Neighbor");
  return tables;
}

}  // namespace qgx::addressparser
