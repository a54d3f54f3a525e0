/*
 * Builds in-memory indexes of the address tables from an open SQLite connection, all read under
 * one ReadScope, and answers the division, street, neighbor and number-range queries from them.
 * Only a UTF-8 database is loaded. Otherwise every index stays null, and each query method answers
 * nullopt and each order accessor null. The division and street indexes share pool_ and the
 * optional translations. summary_ lists the tables that were loaded and the time spent loading
 * them.
 */
#include "addressparser/memory/AddressIndex.h"

#include <chrono>

#include "addressparser/db/SqliteAddressConnection.h"

namespace qgx::addressparser {
namespace {

// The columns the joined statements name without a table: Translation must
// not have them, nor the joined tables EnglishSentence, or the names would
// be ambiguous and the statements would not run at all.
constexpr std::string_view kJoinedColumns[] = {"CityNo",        "CityAreaNo",  "CityName",  "CityName1", "CityAreaName",
                                               "CityAreaName1", "ZipCode",     "PostCode",  "NoFix",     "RoadName",
                                               "RoadNo",        "SectionName", "SectionNo", "LaneName",  "LaneNo",
                                               "AlleyName",     "AlleyNo"};
constexpr std::string_view kJoinedTables[] = {"City", "CityArea", "Road", "Section", "Lane", "Alley"};

// Returns false at the first clash found, so a single clashing column is enough to load no
// translations.
bool JoinIsUnambiguous(sqlite3* db) {
  for (std::string_view column : kJoinedColumns) {
    if (TableHasColumn(db, "Translation", column)) return false;
  }
  for (std::string_view table : kJoinedTables) {
    if (TableHasColumn(db, table, "EnglishSentence")) return false;
  }
  return true;
}

}  // namespace

AddressIndex::AddressIndex(SqliteAddressConnection& connection) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = connection.Handle();
  // One read snapshot for every table.
  const ReadScope snapshot(&connection);
  if (IsUtf8Database(db)) {
    // When the join would be ambiguous, translations_ stays empty and both indexes below receive
    // nullptr.
    if (JoinIsUnambiguous(db)) translations_ = Translations::Read(db, pool_);
    const Translations* translations = translations_ ? &*translations_ : nullptr;
    // DivisionIndex gets the connection itself, while the street and range indexes get only the
    // raw handle.
    divisions_ = std::make_unique<DivisionIndex>(connection, pool_, translations);
    streets_ = std::make_unique<StreetIndex>(db, pool_, translations);
    ranges_ = std::make_unique<NumberRangeIndex>(db, pool_);
    // The table list is the division tables, then the street tables, then AddressNumber, which is
    // listed only when the range index reports Ready.
    summary_.tables = divisions_->Tables();
    for (std::string_view table : streets_->Tables()) summary_.tables.push_back(table);
    if (ranges_->Ready()) summary_.tables.push_back("AddressNumber");
  }
  // The time is recorded even for a database that is not UTF-8, whose table list then stays empty.
  summary_.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::optional<QueryRows> AddressIndex::Prepared(StatementId id, std::span<const SqlParam> params,
                                                ScanOrder::Ranks ranks) const {
  // A database that was not loaded answers nullopt rather than empty rows.
  if (!divisions_) return std::nullopt;
  return divisions_->Prepared(id, params, ranks);
}

std::optional<QueryRows> AddressIndex::Street(const StreetRequest& request, ScanOrder::Ranks ranks) const {
  if (!streets_) return std::nullopt;
  return streets_->Answer(request, ranks);
}

std::optional<QueryRows> AddressIndex::Neighbors(const NeighborRequest& request, ScanOrder::Ranks ranks) const {
  if (!divisions_) return std::nullopt;
  return divisions_->Neighbors(request, ranks);
}

const ScanOrder* AddressIndex::PreparedOrder(StatementId id) const {
  return divisions_ ? divisions_->Order(id) : nullptr;
}

const ScanOrder* AddressIndex::StreetOrder(StreetTable table) const {
  return streets_ ? &streets_->Order(table) : nullptr;
}

const ScanOrder* AddressIndex::NeighborOrder() const { return divisions_ ? divisions_->NeighborOrder() : nullptr; }

std::optional<QueryRows> AddressIndex::Ranges(const NumberRangeFilter& filter, RangeNarrowing narrowing) const {
  // ranges_ exists whenever the database was loaded, even if it is not Ready, so Answer decides
  // what a range index that is not Ready returns.
  if (!ranges_) return std::nullopt;
  return ranges_->Answer(filter, narrowing);
}

}  // namespace qgx::addressparser
