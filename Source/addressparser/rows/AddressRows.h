// AddressRows: where the matching stages of the SQLite kind get their rows
// (StageRows).
//
// Each call names a stage's query once, as a request of values
// (RowRequests), from which its statement is built (RowStatements,
// NumberRangeQuery). With an AddressIndex the request is answered from
// memory wherever the index can tell the statement's rows; otherwise, and
// always without an index, the statement runs. Either way the stage gets the
// same rows in the same order.
//
// Which source answers is chosen when the database is prepared: from memory
// unless the environment variable QGX_ADDRESS_ROWS is "statements" (the
// reference path, for tests and measurements).
//
// Not thread-safe (the library has one caller at a time).
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/db/AddressStatements.h"
#include "addressparser/memory/AddressIndex.h"
#include "addressparser/queries/NumberRangeQuery.h"
#include "addressparser/queries/RowRequests.h"
#include "addressparser/rows/StageRows.h"

namespace qgx::addressparser {

class SqliteAddressConnection;

enum class RowSource {
  Memory,      // the AddressIndex answers where it can
  Statements,  // every query runs its statement
};

// The source QGX_ADDRESS_ROWS asks for (Memory unless it is "statements").
RowSource RowSourceFromEnvironment();

class AddressRows final : public StageRows {
 public:
  // index may be null: every query then runs its statement.
  AddressRows(SqliteAddressConnection& connection, std::unique_ptr<AddressIndex> index);
  ~AddressRows() override;
  AddressRows(const AddressRows&) = delete;
  AddressRows& operator=(const AddressRows&) = delete;

  // A statement prepared at open (SqliteAddressConnection::RunPrepared).
  QueryRows RunPrepared(StatementId id, std::initializer_list<SqlParam> params = {});
  // A street stage's query.
  QueryRows Query(const StreetRequest& request);
  // The neighbourhood query.
  QueryRows Query(const NeighborRequest& request);
  // The house-number range query, narrowed (NumberRangeQuery::Run).
  QueryRows Ranges(const NumberRangeQuery& query, RangeNarrowing narrowing) override;

  // StageRows: the statements above; a query has a row when it gives one,
  // a dash is asked with a narrowed query and every key binds.
  DatabaseKind Dialect() const override { return DatabaseKind::SQLite; }
  QueryRows Division(StatementId id, std::initializer_list<SqlParam> params) override {
    return RunPrepared(id, params);
  }
  bool BindsKeys(const StreetRequest&) const override { return true; }
  QueryRows Street(const StreetRequest& request) override { return Query(request); }
  bool AnyStreet(const StreetRequest& request) override { return !Query(request).empty(); }
  std::size_t NameLength(std::u16string_view name) const override;
  QueryRows Neighbor(const NeighborRequest& request) override { return Query(request); }
  const RangeDialect& RangeWords() const override { return kSqlRangeDialect; }
  bool AnyRangeWithDash(const NumberRangeQuery& query, const QueryRows&) override {
    return !Ranges(query, {.withDash = true}).empty();
  }
  QueryRows UnnarrowedRanges(const NumberRangeQuery& query, const QueryRows&) override { return Ranges(query, {}); }

  // nullptr when every query runs its statement.
  const AddressIndex* Index() const { return index_.get(); }

  // How many queries were answered from memory and how many ran their
  // statement (tests and benchmarks read it; the parses do not).
  struct Counts {
    std::size_t fromMemory = 0;
    std::size_t statements = 0;
  };
  const Counts& Tally() const { return counts_; }

 private:
  QueryRows Answered(std::optional<QueryRows>&& rows);

  // The order in which the statement sql() meets the rows of its table
  // (order); nullopt when that cannot be told. Plans are read once per form
  // of statement (form() names it; both are only asked for where the table
  // has indexes, sql() only for a form not seen yet).
  std::optional<ScanOrder::Ranks> PlanOrder(const ScanOrder* order, const std::function<std::string()>& form,
                                            const std::function<std::string_view()>& sql);

  SqliteAddressConnection& connection_;
  std::unique_ptr<AddressIndex> index_;
  Counts counts_;
  std::unordered_map<std::string, std::optional<ScanOrder::Ranks>> plans_;
};

}  // namespace qgx::addressparser
