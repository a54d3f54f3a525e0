/*
 * Serves the stages' rows over an ODBC connection for the SQL Server and Access kinds. Each
 * request is rendered by OdbcStatementOf in the kind taken from the connection at construction,
 * and each call runs a statement; nothing is answered from memory. Whether a range names a dash,
 * and the unnarrowed ranges, are taken from rows already read rather than queried again.
 */
#include "addressparser/rows/OdbcRows.h"

#include "addressparser/queries/OdbcStatements.h"
#include "addressparser/text/NameLength.h"

namespace qgx::addressparser {

OdbcRows::OdbcRows(OdbcConnection& connection) : connection_(connection), kind_(connection.Kind()) {}

QueryRows OdbcRows::Division(StatementId id, std::initializer_list<SqlParam> params) {
  return connection_.Query(OdbcDivisionText(kind_, id), OdbcDivisionParams(id, params));
}

bool OdbcRows::BindsKeys(const StreetRequest& request) const { return OdbcBindsKeys(request); }

QueryRows OdbcRows::Street(const StreetRequest& request) {
  const RowStatement statement = OdbcStatementOf(request, kind_);
  return connection_.Query(statement.text, statement.params);
}

bool OdbcRows::AnyStreet(const StreetRequest& request) {
  const RowStatement statement = OdbcStatementOf(request, kind_);
  // HasRows asks only whether a row exists rather than reading all the rows.
  return connection_.HasRows(statement.text, statement.params);
}

std::size_t OdbcRows::NameLength(std::u16string_view name) const { return TrimmedNameLength(name); }

QueryRows OdbcRows::Neighbor(const NeighborRequest& request) {
  const RowStatement statement = OdbcStatementOf(request, kind_);
  return connection_.Query(statement.text, statement.params);
}

const RangeDialect& OdbcRows::RangeWords() const {
  // Access gets its own range words; every other kind gets the SQL ones.
  return kind_ == DatabaseKind::Access ? kAccessRangeDialect : kSqlRangeDialect;
}

QueryRows OdbcRows::Ranges(const NumberRangeQuery& query, RangeNarrowing narrowing) {
  return query.Run(connection_, narrowing);
}

bool OdbcRows::AnyRangeWithDash(const NumberRangeQuery&, const QueryRows& all) {
  // A range names a dash when its NumberDash1 column is not null; only the rows passed in are
  // checked.
  return !FilterRows(all, [&](std::size_t i) { return !all.IsNull(i, kRangeNumberDash1); }).empty();
}

// The rows already read are returned as they are; the query is not run again.
QueryRows OdbcRows::UnnarrowedRanges(const NumberRangeQuery&, const QueryRows& all) { return all; }

}  // namespace qgx::addressparser
