// OdbcConnection: the connection of the "SQL" (SQL Server) and "Access"
// kinds, which ConnectDatabase opens; what the stages of these kinds ask of
// their database.
//
// Query reads a static cursor whole, so that a stage can count its rows,
// take the first one and walk them all; HasRows opens a forward-only cursor
// and looks at its first row only; Execute runs a command that yields no
// rows. Clones of a record set filtered by a column are made from the rows
// read (FilterRows). Every value reaches SQL as a bound parameter.
//
// The ODBC connection (OdbcAddressConnection) stands behind it; tests put a
// recording one in its place. Not thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

#include "addressparser/db/AddressConnection.h"

namespace qgx::addressparser {

class OdbcConnection : public AddressConnection {
 public:
  // kind is DatabaseKind::SqlServer, DatabaseKind::Access, or None for a
  // kind text the library does not know (its stages then run nothing).
  explicit OdbcConnection(DatabaseKind kind) : kind_(kind) {}

  DatabaseKind Kind() const final { return kind_; }

  // True when the statement yields at least one row (only the first is read).
  // Raises like Query.
  virtual bool HasRows(std::string_view sql, std::span<const SqlParam> params) = 0;
  // Runs a statement that yields no rows. Raises on a database error.
  virtual void Execute(std::string_view sql, std::span<const SqlParam> params) = 0;
  // Closes the connection; false when the database reported an error while
  // closing. The connection is unusable afterwards either way.
  virtual bool Close() = 0;

  // The kind's ErrorLog rows: one into ErrorLog for Access; one into each of
  // Address..ErrorLog, AddressMT..ErrorLog and AddressBK..ErrorLog, in this
  // order, for SQL Server; none for an unknown kind. The time comes from the
  // database. Raises at the first insert that fails.
  void WriteErrorLog(std::u16string_view code, std::u16string_view address, std::u16string_view description) final;

  QueryRows Query(std::string_view sql, std::initializer_list<SqlParam> params) {
    return Query(sql, std::span<const SqlParam>(params.begin(), params.size()));
  }
  using AddressConnection::Query;

 private:
  DatabaseKind kind_;
};

// A clone of rows holding the rows for which keep(row) is true, in order
// (the filtered clone of an open record set that the kinds' first implementation used).
QueryRows FilterRows(const QueryRows& rows, const std::function<bool(std::size_t)>& keep);

}  // namespace qgx::addressparser
