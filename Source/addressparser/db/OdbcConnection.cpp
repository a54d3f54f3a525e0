/*
 * Writes error-log rows through the subclass's Execute and makes filtered copies of rows already
 * read. WriteErrorLog picks the insert texts by kind_ and binds code, address and description to
 * their three placeholders. Now() or GetDate() in the text supplies the time.
 */
#include "addressparser/db/OdbcConnection.h"

namespace qgx::addressparser {
namespace {

constexpr std::string_view kAccessErrorLog =
    "INSERT INTO ErrorLog (LogCode, LogDate, LogAddress, LogDescription) VALUES (?, Now(), ?, ?)";

// SQL Server keeps the log in three databases of the server.
constexpr std::string_view kSqlServerErrorLogs[] = {
    "INSERT INTO Address..ErrorLog (LogCode, LogDate, LogAddress, LogDescription) "
    "VALUES (?, GetDate(), ?, ?)",
    "INSERT INTO AddressMT..ErrorLog (LogCode, LogDate, LogAddress, LogDescription) "
    "VALUES (?, GetDate(), ?, ?)",
    "INSERT INTO AddressBK..ErrorLog (LogCode, LogDate, LogAddress, LogDescription) "
    "VALUES (?, GetDate(), ?, ?)",
};

}  // namespace

void OdbcConnection::WriteErrorLog(std::u16string_view code, std::u16string_view address,
                                   std::u16string_view description) {
  // The same three bound values serve every insert of the kind.
  const SqlParam params[] = {code, address, description};
  if (kind_ == DatabaseKind::Access) {
    Execute(kAccessErrorLog, params);
  } else if (kind_ == DatabaseKind::SqlServer) {
    // Inserts run in array order. An Execute that raises stops the rest, so the databases before
    // it keep their row.
    for (std::string_view insert : kSqlServerErrorLogs) Execute(insert, params);
  }
}

QueryRows FilterRows(const QueryRows& rows, const std::function<bool(std::size_t)>& keep) {
  QueryRows clone(rows.columns());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (!keep(row)) continue;
    for (int column = 0; column < rows.columns(); ++column) {
      // A NULL stays NULL in the clone rather than becoming empty text. A row whose keep is false
      // adds nothing.
      if (rows.IsNull(row, column)) {
        clone.AppendNull();
      } else {
        clone.AppendText(rows.Text(row, column));
      }
    }
  }
  return clone;
}

}  // namespace qgx::addressparser
