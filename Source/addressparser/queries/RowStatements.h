// RowStatements: the statement text and bound values of each street and
// neighbourhood request (RowRequests). A stage describes its query once, as
// a request; the statement AddressRows runs and the answer AddressIndex
// gives from memory are both read from that one description, so the two
// cannot drift apart.
//
// The texts are those the stages have always run, byte for byte: a query
// plan, and so the order in which rows come, depends on them.
#pragma once

#include <string>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/queries/RowRequests.h"

namespace qgx::addressparser {

struct RowStatement {
  std::string text;
  std::vector<SqlParam> params;  // they view the request's texts
};

RowStatement StatementOf(const StreetRequest& request);
RowStatement StatementOf(const NeighborRequest& request);

}  // namespace qgx::addressparser
