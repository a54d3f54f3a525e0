// AddressIndex: the address database read once into structures of the
// library's own when it is prepared, so that the matching stages' queries
// are answered without running their statements: name automata over the
// city, district, village, road, section, lane and alley names, the rows of
// each table in the order a scan meets them, and the house-number ranges
// keyed by the street unit they lie in.
//
// Every answer is the rows the statement would give, in the same order: the
// caller says in which (ScanOrder, from the statement's query plan). A table
// that does not qualify (see TableSnapshot), and a request whose values the
// answers do not read as SQLite would, get no answer (nullopt): the caller
// then runs the statement. The index is the database as it was when
// it was read; the library reads it again when it is prepared again.
//
// Why it exists: at the full size of the postal directory the stages'
// statements cost milliseconds an address, and the gateway holds the
// binding's one lock (FKemu5Qel_DLL_Lock) around each lookup, so a request
// of many addresses keeps every other address request and the job thread
// waiting for that long. From memory the same answers take microseconds.
// The statements stay the reference: answers from memory are byte for byte
// theirs (the differential tests compare both row sources stage by stage,
// at full scale too), and QGX_ADDRESS_ROWS=statements in the environment
// runs the statements for every address instead.
//
// Read-only once built; safe to read from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/db/AddressStatements.h"
#include "addressparser/memory/DivisionIndex.h"
#include "addressparser/memory/NumberRangeIndex.h"
#include "addressparser/memory/SnapshotRows.h"
#include "addressparser/memory/StreetIndex.h"
#include "addressparser/memory/TableSnapshot.h"
#include "addressparser/queries/NumberRangeQuery.h"
#include "addressparser/queries/RowRequests.h"

namespace qgx::addressparser {

class SqliteAddressConnection;

class AddressIndex {
 public:
  // Reads the database of connection. Raises nothing: what cannot be read
  // is left to the statements.
  explicit AddressIndex(SqliteAddressConnection& connection);
  AddressIndex(const AddressIndex&) = delete;
  AddressIndex& operator=(const AddressIndex&) = delete;

  std::optional<QueryRows> Prepared(StatementId id, std::span<const SqlParam> params, ScanOrder::Ranks ranks) const;
  std::optional<QueryRows> Street(const StreetRequest& request, ScanOrder::Ranks ranks) const;
  std::optional<QueryRows> Neighbors(const NeighborRequest& request, ScanOrder::Ranks ranks) const;
  // The house-number ranges come in AddressNo order, whatever the plan.
  std::optional<QueryRows> Ranges(const NumberRangeFilter& filter, RangeNarrowing narrowing) const;

  // What the index holds: the tables it answers for (as far as their
  // statements' plans allow), and how long reading the database took.
  struct Summary {
    std::vector<std::string_view> tables;
    double milliseconds = 0;
  };
  const Summary& Describe() const { return summary_; }

  // The orders in which a query's statement may meet the rows of its table;
  // nullptr where the index does not answer for that table.
  const ScanOrder* PreparedOrder(StatementId id) const;
  const ScanOrder* StreetOrder(StreetTable table) const;
  const ScanOrder* NeighborOrder() const;

 private:
  StringPool pool_;
  std::optional<Translations> translations_;
  std::unique_ptr<DivisionIndex> divisions_;
  std::unique_ptr<StreetIndex> streets_;
  std::unique_ptr<NumberRangeIndex> ranges_;
  Summary summary_;
};

}  // namespace qgx::addressparser
