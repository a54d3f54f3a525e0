// StageRows: where every matching stage gets its rows, whatever the kind of
// the database. The parser chooses the source once, when the database is
// prepared: AddressRows for the SQLite kind (memory or statements),
// OdbcRows for "SQL" and "Access"; none while nothing is open, and then the
// stages find nothing.
//
// A stage asks for its rows as values (RowRequests, NumberRangeQuery and the
// division statements of AddressStatements); each source renders them in
// its own dialect (RowStatements, OdbcStatements). Where the kinds measure,
// bind or narrow differently, the source answers for its kind.
//
// A database error raises out of a call; the parse driver turns it into
// error code "D".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/db/AddressStatements.h"
#include "addressparser/queries/NumberRangeQuery.h"
#include "addressparser/queries/RowRequests.h"

namespace qgx::addressparser {

class StageRows {
 public:
  virtual ~StageRows() = default;

  // The kind whose statements answer. Only a stage whose own choice differs
  // by kind asks (the road's and the village's).
  virtual DatabaseKind Dialect() const = 0;

  // A division statement (AddressStatements, numbers 7 to 18), its values
  // in the statement's order.
  virtual QueryRows Division(StatementId id, std::initializer_list<SqlParam> params) = 0;

  // False when some key of request is one the source cannot bind: the
  // stage then runs no statement.
  virtual bool BindsKeys(const StreetRequest& request) const = 0;
  // A street stage's query.
  virtual QueryRows Street(const StreetRequest& request) = 0;
  // True when the query has a row.
  virtual bool AnyStreet(const StreetRequest& request) = 0;
  // The length of a name as the source's SQL counts it (StreetRequest::length).
  virtual std::size_t NameLength(std::u16string_view name) const = 0;

  // The neighbourhood query.
  virtual QueryRows Neighbor(const NeighborRequest& request) = 0;

  // How the source writes the house-number range query.
  virtual const RangeDialect& RangeWords() const = 0;
  // The range query's rows, narrowed.
  virtual QueryRows Ranges(const NumberRangeQuery& query, RangeNarrowing narrowing) = 0;
  // True when some range of the query names a dash; all holds its rows.
  virtual bool AnyRangeWithDash(const NumberRangeQuery& query, const QueryRows& all) = 0;
  // The query's rows once more, when the narrowed ones are none.
  virtual QueryRows UnnarrowedRanges(const NumberRangeQuery& query, const QueryRows& all) = 0;
};

}  // namespace qgx::addressparser
