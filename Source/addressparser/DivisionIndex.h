// DivisionIndex: the city, district, village and neighbourhood tables (and
// the TransferChar rows of the normaliser) in memory, answering the
// statements prepared at open (7 to 18) and the neighbourhood query as
// those would.
//
// Built once when the database is prepared; read-only afterwards.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "AddressConnection.h"
#include "AddressStatements.h"
#include "NameSearch.h"
#include "RowRequests.h"
#include "SnapshotRows.h"
#include "TableSnapshot.h"

struct sqlite3;

namespace qgx::addressparser {

class SqliteAddressConnection;

class DivisionIndex {
 public:
  DivisionIndex(SqliteAddressConnection& connection, StringPool& pool,
                const Translations* translations);

  // The rows of a prepared statement; nullopt where the statements must
  // answer (a table that did not qualify, a value the answers do not read).
  std::optional<QueryRows> Prepared(StatementId id, std::span<const SqlParam> params) const;
  std::optional<QueryRows> Neighbors(const NeighborRequest& request) const;

  // The tables answered from memory.
  std::vector<std::string_view> Tables() const;

 private:
  std::optional<QueryRows> Cities(StatementId id, std::span<const SqlParam> params) const;
  std::optional<QueryRows> Districts(StatementId id, std::span<const SqlParam> params) const;
  std::optional<QueryRows> Villages(StatementId id, std::span<const SqlParam> params) const;

  const StringPool& pool_;
  const Translations* translations_;
  std::optional<QueryRows> transferChar_;
  std::optional<TableSnapshot> city_;
  NameSearch cityNames_, cityAltNames_;
  std::optional<TableSnapshot> area_;
  NameSearch areaNames_, areaAltNames_;
  std::optional<TableSnapshot> village_;
  NameSearch villageNames_;
  std::optional<TableSnapshot> neighbor_;
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> neighborsOfCity_;
};

}  // namespace qgx::addressparser
