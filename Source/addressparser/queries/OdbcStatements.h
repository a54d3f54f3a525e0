// OdbcStatements: the row requests (RowRequests) and the division
// statements (AddressStatements) as the "SQL" (SQL Server) and "Access"
// kinds run them. The request is the one the SQLite kind's statement is
// built from (RowStatements); this is its rendering in the ODBC dialects,
// where every key is bound as the number its column holds, a name is tested
// with CharIndex or Instr (OdbcDialect) and measured with Len.
//
// Each text is fixed byte for byte (the tests compare them), so that a
// database of these kinds is sent exactly these statements.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/db/AddressStatements.h"
#include "addressparser/queries/RowRequests.h"
#include "addressparser/queries/RowStatements.h"

namespace qgx::addressparser {

// True when every key of request (city, district and the key lists, in
// statement form) is one these kinds bind: at most 18 digits (KeyValue).
bool OdbcBindsKeys(const StreetRequest& request);

// The statement of a street request in the dialect of kind. REQUIRES:
// OdbcBindsKeys(request). For the section's Longest, Access compares with
// request.length, the greatest trimmed length among the candidates, where
// SQL Server asks a sub-select.
RowStatement OdbcStatementOf(const StreetRequest& request, DatabaseKind kind);
RowStatement OdbcStatementOf(const NeighborRequest& request, DatabaseKind kind);

// The text of division statement id in the dialect of kind: the SQLite
// text with its one "? like '%%' || Name || '%%'" replaced by the kind's
// containment test of Name.
const std::string& OdbcDivisionText(DatabaseKind kind, StatementId id);
// params of division statement id as these kinds bind them: the city and
// district numbers as numbers (a text that is no key stays text and matches
// no row), the address text as text.
std::vector<SqlParam> OdbcDivisionParams(StatementId id, std::initializer_list<SqlParam> params);

}  // namespace qgx::addressparser
