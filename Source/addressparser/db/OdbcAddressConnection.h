// OdbcAddressConnection: the "SQL" and "Access" kinds of the address
// database reached through unixODBC.
//
// Each call prepares its statement, binds every value (text as UTF-16,
// integers as 64-bit numbers), reads what it needs and frees the statement
// before it returns, so no cursor stays open between calls. Time-outs are
// those ADO applies by default: 15 seconds to connect, 30 per statement.
#pragma once

#include <memory>
#include <string_view>

#include "addressparser/db/OdbcConnection.h"
#include "addressparser/db/OdbcHandles.h"

namespace qgx::addressparser {

class OdbcAddressConnection final : public OdbcConnection {
 public:
  static constexpr int kLoginTimeoutSeconds = 15;
  static constexpr int kQueryTimeoutSeconds = 30;

  // Connects with an ODBC connection string (see OdbcConnectionText).
  // Raises odbc::OdbcError, which never carries the string, on failure.
  static std::unique_ptr<OdbcAddressConnection> Open(DatabaseKind kind, std::u16string_view connectionString);

  QueryRows Query(std::string_view sql, std::span<const SqlParam> params) override;
  bool HasRows(std::string_view sql, std::span<const SqlParam> params) override;
  void Execute(std::string_view sql, std::span<const SqlParam> params) override;
  bool Close() override;

 private:
  OdbcAddressConnection(DatabaseKind kind, odbc::Connection connection)
      : OdbcConnection(kind), connection_(std::move(connection)) {}

  odbc::Statement Run(std::string_view sql, std::span<const SqlParam> params);

  odbc::Connection connection_;
};

}  // namespace qgx::addressparser
