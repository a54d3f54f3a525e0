// SqliteOdbc: the connection text of the "SQL" kind over a fixture address
// database for the tests: the SQLite ODBC driver named by its path (no data
// source, nothing in /etc), the fixture file (never created by the driver),
// and the test extension that supplies the SQL Server functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qgx::test {

// True when the SQLite ODBC driver was found at build time and is still there.
inline bool HaveSqliteOdbcDriver() {
  const std::string_view driver = QGX_SQLITE_ODBC_DRIVER;
  return !driver.empty() && std::filesystem::exists(driver);
}

// extra is appended as it stands ("User ID=sa;Pwd=...").
inline std::string SqlKindConnectionText(const std::string& dbPath, std::string_view extra = {}) {
  std::string text = "Driver=" + std::string(QGX_SQLITE_ODBC_DRIVER) + ";Database=" + dbPath +
                     ";NoCreat=1;LoadExt=" + std::string(QGX_SQLSERVER_FUNCTIONS);
  if (!extra.empty()) text += ";" + std::string(extra);
  return text;
}

}  // namespace qgx::test
