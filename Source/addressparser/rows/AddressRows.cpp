/*
 * Answers the SQLite stages' queries from the AddressIndex where it can, and otherwise by running
 * their statements, counting each answer in counts_. Each query first asks PlanOrder for the order
 * in which the statement's plan scans its table; that order is read once per statement form and
 * cached in plans_. Only with that order is the index asked, and the index may still decline by
 * giving nullopt, in which case the statement runs. LazyStatement builds a statement only when a
 * plan must be read or the statement must run.
 */
#include "addressparser/rows/AddressRows.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "addressparser/db/SqliteAddressConnection.h"
#include "addressparser/queries/RowStatements.h"
#include "addressparser/text/NameLength.h"

namespace qgx::addressparser {
namespace {

// The form of a statement built from request: what its plan may depend on.
std::string FormOf(const StreetRequest& request) {
  // Counts list entries by commas: "3,7,9" gives 3 and an empty list gives 0. The form records
  // only how many keys there are, so requests that differ only in key values share one cached
  // plan.
  const auto keys = [](std::string_view list) {
    return list.empty() ? std::size_t{0} : 1 + static_cast<std::size_t>(std::count(list.begin(), list.end(), ','));
  };
  return "street " + std::to_string(static_cast<int>(request.table)) + " " +
         std::to_string(static_cast<int>(request.query)) + (request.area.empty() ? " -" : " area") + " " +
         std::to_string(keys(request.roads)) + " " + std::to_string(keys(request.sections)) + " " +
         std::to_string(keys(request.lanes));
}

// A request's statement, built when first asked for: a query that memory
// answers under a plan already read needs none.
template <class Request>
class LazyStatement {
 public:
  // Keeps a reference to the request, so it must not outlive the request.
  explicit LazyStatement(const Request& request) : request_(request) {}
  const RowStatement& Get() {
    if (!statement_) statement_ = StatementOf(request_);
    return *statement_;
  }
  std::string_view Text() { return Get().text; }

 private:
  const Request& request_;
  std::optional<RowStatement> statement_;
};

}  // namespace

RowSource RowSourceFromEnvironment() {
  const char* source = std::getenv("QGX_ADDRESS_ROWS");
  // An unset variable or any other value gives Memory.
  return source != nullptr && std::string_view(source) == "statements" ? RowSource::Statements : RowSource::Memory;
}

AddressRows::AddressRows(SqliteAddressConnection& connection, std::unique_ptr<AddressIndex> index)
    : connection_(connection), index_(std::move(index)) {}

AddressRows::~AddressRows() = default;

std::size_t AddressRows::NameLength(std::u16string_view name) const { return addressparser::NameLength(name); }

// Callers pass only rows that hold a value; each such answer counts once.
QueryRows AddressRows::Answered(std::optional<QueryRows>&& rows) {
  ++counts_.fromMemory;
  return std::move(*rows);
}

std::optional<ScanOrder::Ranks> AddressRows::PlanOrder(const ScanOrder* order, const std::function<std::string()>& form,
                                                       const std::function<std::string_view()>& sql) {
  // Here neither form nor sql is called, so no plan is read and no statement is built.
  if (order == nullptr || !order->HasIndexes()) return nullptr;
  std::string key = form();
  const auto known = plans_.find(key);
  // A cached nullopt is reused too, so the plan of a form whose order could not be told is not
  // read again.
  if (known != plans_.end()) return known->second;
  const std::optional<ScanOrder::Ranks> ranks = order->ForStatement(connection_.Handle(), sql());
  plans_.emplace(std::move(key), ranks);
  return ranks;
}

QueryRows AddressRows::RunPrepared(StatementId id, std::initializer_list<SqlParam> params) {
  const std::span<const SqlParam> bound(params.begin(), params.size());
  // A statement that failed to prepare answers no rows; so does it here.
  if (index_ != nullptr && connection_.IsPrepared(id)) {
    const auto ranks = PlanOrder(
        index_->PreparedOrder(id), [id] { return "prepared " + std::to_string(static_cast<int>(id)); },
        [id] { return kStatementTexts[static_cast<std::size_t>(id)]; });
    if (ranks) {
      if (auto rows = index_->Prepared(id, bound, *ranks)) return Answered(std::move(rows));
    }
  }
  ++counts_.statements;
  return connection_.RunPrepared(id, bound);
}

QueryRows AddressRows::Query(const StreetRequest& request) {
  // If the plan is already cached and the index answers, no statement text is ever built.
  LazyStatement statement(request);
  if (index_ != nullptr) {
    const auto ranks = PlanOrder(
        index_->StreetOrder(request.table), [&] { return FormOf(request); }, [&] { return statement.Text(); });
    if (ranks) {
      if (auto rows = index_->Street(request, *ranks)) return Answered(std::move(rows));
    }
  }
  ++counts_.statements;
  // Text() and Get() return the same cached statement, built at most once.
  return connection_.Query(statement.Text(), statement.Get().params);
}

QueryRows AddressRows::Query(const NeighborRequest& request) {
  LazyStatement statement(request);
  if (index_ != nullptr) {
    // The form depends only on whether an area or a village is given, because those decide which
    // conditions and placeholders the statement has.
    const auto form = [&] {
      return std::string("neighbor") + (request.area.empty() ? " -" : " area") +
             (request.village.empty() ? " -" : " village");
    };
    const auto ranks = PlanOrder(index_->NeighborOrder(), form, [&] { return statement.Text(); });
    if (ranks) {
      if (auto rows = index_->Neighbors(request, *ranks)) return Answered(std::move(rows));
    }
  }
  ++counts_.statements;
  return connection_.Query(statement.Text(), statement.Get().params);
}

QueryRows AddressRows::Ranges(const NumberRangeQuery& query, RangeNarrowing narrowing) {
  // No plan is read for ranges; the index answers from the query's filter alone.
  if (index_ != nullptr) {
    if (auto rows = index_->Ranges(query.Filter(), narrowing)) return Answered(std::move(rows));
  }
  ++counts_.statements;
  return query.Run(connection_, narrowing);
}

}  // namespace qgx::addressparser
