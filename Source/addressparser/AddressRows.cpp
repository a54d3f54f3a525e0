/*
 * Puts an optional in-memory AddressIndex in front of a SQLite connection: each query first asks
 * the index, and the SQL statement runs on the connection only when the index answers nullopt.
 * counts_ records how many answers came from memory and how many from statements. House-number
 * range conditions go to the index only when their text is one ReadNarrowing recognises.
 */
#include "AddressRows.h"

#include <cstdlib>

#include "SqliteAddressConnection.h"

namespace qgx::addressparser {
namespace {

// Must equal, character for character, the text RefineNumberMatch appends in MatchHouseNumber, or
// its narrowed range queries always go to the statements.
constexpr std::string_view kOnNoSection = "sectionno is null and ";
constexpr std::string_view kWithDash = " NumberDash1 is not null AND ";

// The house-number stage's conditions, read back; nullopt for any other text.
std::optional<NumberRangeIndex::Narrowing> ReadNarrowing(std::string_view condition) {
  NumberRangeIndex::Narrowing narrowing;
  // Each piece is accepted once, in either order; an empty condition gives both flags false, and
  // both pieces together give both true.
  while (!condition.empty()) {
    if (!narrowing.onNoSection && condition.starts_with(kOnNoSection)) {
      narrowing.onNoSection = true;
      condition.remove_prefix(kOnNoSection.size());
    } else if (!narrowing.withDash && condition.starts_with(kWithDash)) {
      narrowing.withDash = true;
      condition.remove_prefix(kWithDash.size());
    } else {
      return std::nullopt;
    }
  }
  return narrowing;
}

}  // namespace

RowSource RowSourceFromEnvironment() {
  // Unset, or any value other than exactly "statements", selects Memory.
  const char* source = std::getenv("QGX_ADDRESS_ROWS");
  return source != nullptr && std::string_view(source) == "statements" ? RowSource::Statements
                                                                       : RowSource::Memory;
}

// With a null index every query runs as a statement; the connection is held by reference.
AddressRows::AddressRows(SqliteAddressConnection& connection, std::unique_ptr<AddressIndex> index)
    : connection_(connection), index_(std::move(index)) {}

AddressRows::~AddressRows() = default;

QueryRows AddressRows::Answered(std::optional<QueryRows>&& rows) {
  // Callers pass only an engaged optional.
  ++counts_.fromMemory;
  return std::move(*rows);
}

QueryRows AddressRows::RunPrepared(StatementId id, std::initializer_list<SqlParam> params) {
  const std::span<const SqlParam> bound(params.begin(), params.size());
  // A statement that failed to prepare answers no rows; so does it here.
  if (index_ != nullptr && connection_.IsPrepared(id)) {
    if (auto rows = index_->Prepared(id, bound)) return Answered(std::move(rows));
  }
  ++counts_.statements;
  return connection_.RunPrepared(id, bound);
}

QueryRows AddressRows::Query(const StreetRequest& request, std::string_view sql,
                             std::initializer_list<SqlParam> params) {
  if (index_ != nullptr) {
    if (auto rows = index_->Street(request)) return Answered(std::move(rows));
  }
  ++counts_.statements;
  return connection_.Query(sql, std::span<const SqlParam>(params.begin(), params.size()));
}

QueryRows AddressRows::Query(const NeighborRequest& request, std::string_view sql,
                             std::span<const SqlParam> params) {
  if (index_ != nullptr) {
    if (auto rows = index_->Neighbors(request)) return Answered(std::move(rows));
  }
  ++counts_.statements;
  return connection_.Query(sql, params);
}

// An empty condition reads as no narrowing, so it can still be answered from memory.
QueryRows AddressRows::Ranges(const NumberRangeQuery& query, std::string_view condition) {
  if (index_ != nullptr) {
    if (const auto narrowing = ReadNarrowing(condition)) {
      if (auto rows = index_->Ranges(query.Filter(), *narrowing)) return Answered(std::move(rows));
    }
  }
  ++counts_.statements;
  return query.Run(connection_, condition);
}

}  // namespace qgx::addressparser
