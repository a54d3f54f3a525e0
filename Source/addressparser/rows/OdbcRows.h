// OdbcRows: the rows of the "SQL" (SQL Server) and "Access" kinds, read on
// their ODBC connection with the statements of OdbcStatements, every value
// bound. Whether a query has a row is asked of a forward-only cursor; the
// ranges with a dash are filtered from the rows already read.
#pragma once

#include "addressparser/db/OdbcConnection.h"
#include "addressparser/rows/StageRows.h"

namespace qgx::addressparser {

class OdbcRows final : public StageRows {
 public:
  // REQUIRES: connection's kind is SqlServer or Access; it outlives this.
  explicit OdbcRows(OdbcConnection& connection);

  DatabaseKind Dialect() const override { return kind_; }
  QueryRows Division(StatementId id, std::initializer_list<SqlParam> params) override;
  bool BindsKeys(const StreetRequest& request) const override;
  QueryRows Street(const StreetRequest& request) override;
  bool AnyStreet(const StreetRequest& request) override;
  // As Len() counts it: without trailing blanks.
  std::size_t NameLength(std::u16string_view name) const override;
  QueryRows Neighbor(const NeighborRequest& request) override;
  const RangeDialect& RangeWords() const override;
  QueryRows Ranges(const NumberRangeQuery& query, RangeNarrowing narrowing) override;
  bool AnyRangeWithDash(const NumberRangeQuery& query, const QueryRows& all) override;
  QueryRows UnnarrowedRanges(const NumberRangeQuery& query, const QueryRows& all) override;

 private:
  OdbcConnection& connection_;
  DatabaseKind kind_;
};

}  // namespace qgx::addressparser
