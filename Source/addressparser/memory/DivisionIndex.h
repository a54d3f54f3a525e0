// DivisionIndex: the city, district, village and neighbourhood tables (and
// the TransferChar rows of the normaliser) in memory, answering the
// statements prepared at open (7 to 18) and the neighbourhood query as
// those would: the same rows, in the order the statement's plan meets them
// (ScanOrder).
//
// Built once when the database is prepared; read-only afterwards.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/db/AddressStatements.h"
#include "addressparser/memory/NameSearch.h"
#include "addressparser/memory/ScanOrder.h"
#include "addressparser/memory/SnapshotRows.h"
#include "addressparser/memory/TableSnapshot.h"
#include "addressparser/queries/RowRequests.h"

struct sqlite3;

namespace qgx::addressparser {

class SqliteAddressConnection;

class DivisionIndex {
 public:
  DivisionIndex(SqliteAddressConnection& connection, StringPool& pool, const Translations* translations);

  // The rows of a prepared statement, in the order ranks gives (the
  // statement's plan, for Order(id)); nullopt where the statements must
  // answer (a table that did not qualify, a value the answers do not read).
  std::optional<QueryRows> Prepared(StatementId id, std::span<const SqlParam> params, ScanOrder::Ranks ranks) const;
  std::optional<QueryRows> Neighbors(const NeighborRequest& request, ScanOrder::Ranks ranks) const;

  // The orders in which statement id (the neighbourhood query) may meet the
  // rows of its table; nullptr when the index does not answer it.
  const ScanOrder* Order(StatementId id) const;
  const ScanOrder* NeighborOrder() const { return neighbor_ ? &neighborOrder_ : nullptr; }

  // The tables answered from memory.
  std::vector<std::string_view> Tables() const;

 private:
  std::optional<QueryRows> Cities(StatementId id, std::span<const SqlParam> params, ScanOrder::Ranks ranks) const;
  std::optional<QueryRows> Districts(StatementId id, std::span<const SqlParam> params, ScanOrder::Ranks ranks) const;
  std::optional<QueryRows> Villages(StatementId id, std::span<const SqlParam> params, ScanOrder::Ranks ranks) const;

  const StringPool& pool_;
  const Translations* translations_;
  std::optional<QueryRows> transferChar_;
  std::optional<QueryRows> databaseVersion_;
  std::optional<TableSnapshot> city_;
  ScanOrder cityOrder_;
  NameSearch cityNames_, cityAltNames_;
  std::optional<TableSnapshot> area_;
  ScanOrder areaOrder_;
  NameSearch areaNames_, areaAltNames_;
  std::optional<TableSnapshot> village_;
  ScanOrder villageOrder_;
  NameSearch villageNames_;
  std::optional<TableSnapshot> neighbor_;
  ScanOrder neighborOrder_;
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> neighborsOfCity_;
};

}  // namespace qgx::addressparser
