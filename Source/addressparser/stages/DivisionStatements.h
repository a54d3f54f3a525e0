// DivisionStatements: how the normaliser, the city and district stage,
// LookupCityArea and the village stage run the division statements of
// AddressStatements (numbers 7 to 18) on any kind of database: the
// statement prepared at open for the SQLite kind, and the same query in the
// kind's own dialect for "SQL" and "Access" (the name tested with CharIndex
// or Instr instead of LIKE, the city and district numbers bound as numbers).
#pragma once

#include <initializer_list>
#include <string_view>

#include "addressparser/db/AddressConnection.h"
#include "addressparser/db/AddressStatements.h"

namespace qgx::addressparser {

class AddressParser;

// True when the parser has a database whose division statements can run:
// the SQLite kind with its file open, or "SQL" or "Access" connected.
bool HasDivisionStatements(const AddressParser& parser);

// Runs statement id with params in the statement's order; no rows when the
// parser has no such database. Raises on a database error.
QueryRows RunDivisionStatement(const AddressParser& parser, StatementId id,
                               std::initializer_list<SqlParam> params);

// The text of statement id in the dialect of kind ("SQL" or "Access").
const std::string& OdbcDivisionStatementText(DatabaseKind kind, StatementId id);

}  // namespace qgx::addressparser
