/*
 * Adapts odbc::Connection to the OdbcConnection interface. Open builds the wrapped connection.
 * Query, HasRows and Execute all go through Run, which prepares the statement, binds the
 * parameters by position and executes it. Each caller then reads what it needs from the returned
 * statement, which is freed when it leaves that caller's scope.
 */
#include "addressparser/db/OdbcAddressConnection.h"

namespace qgx::addressparser {

std::unique_ptr<OdbcAddressConnection> OdbcAddressConnection::Open(DatabaseKind kind,
                                                                   std::u16string_view connectionString) {
  return std::unique_ptr<OdbcAddressConnection>(
      new OdbcAddressConnection(kind, odbc::Connection::Open(connectionString, kLoginTimeoutSeconds)));
}

odbc::Statement OdbcAddressConnection::Run(std::string_view sql, std::span<const SqlParam> params) {
  // Raises before anything reaches the driver once Close has run, because Close gives up the
  // connection handle.
  if (!connection_.IsOpen()) throw odbc::OdbcError("ODBC connection is closed");
  odbc::Statement st = connection_.Prepare(sql, kQueryTimeoutSeconds);
  // ODBC numbers its placeholders from 1, so the i-th value in params fills the i-th "?".
  int index = 1;
  for (const SqlParam& p : params) {
    if (const auto* text = std::get_if<std::u16string_view>(&p)) {
      st.BindText(index, *text);
    } else {
      st.BindInt(index, std::get<std::int64_t>(p));
    }
    ++index;
  }
  st.Execute();
  return st;
}

QueryRows OdbcAddressConnection::Query(std::string_view sql, std::span<const SqlParam> params) {
  odbc::Statement st = Run(sql, params);
  // Values are stored flat, row after row. Each column is read once per row, in order, as
  // Statement allows.
  QueryRows rows(st.ColumnCount());
  while (st.Fetch()) {
    for (int c = 0; c < rows.columns(); ++c) rows.Append(st.Read(c));
  }
  return rows;
}

bool OdbcAddressConnection::HasRows(std::string_view sql, std::span<const SqlParam> params) {
  odbc::Statement st = Run(sql, params);
  // Only the first row is fetched. Freeing the statement on return closes the cursor.
  return st.Fetch();
}

void OdbcAddressConnection::Execute(std::string_view sql, std::span<const SqlParam> params) { Run(sql, params); }

bool OdbcAddressConnection::Close() {
  try {
    connection_.Close();
  } catch (const odbc::OdbcError&) {
    // The connection is closed either way; only the result reports the failure.
    return false;
  }
  return true;
}

}  // namespace qgx::addressparser
