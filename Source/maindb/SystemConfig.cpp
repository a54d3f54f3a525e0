/*
 * Each function prepares one of the statements below, binds the code (and the data for an insert)
 * and either reads the first row's single column or runs it. None opens a transaction, so a
 * replacement is DeleteSystemConfig then InsertSystemConfig inside the caller's.
 */
#include "maindb/SystemConfig.h"

namespace qgx::maindb {

using platform::sqlite::Database;
using platform::sqlite::Statement;

// ifnull makes a row whose data is null read as "", the same as a missing row.
const char kSystemConfigDataSql[] = "select ifnull(data, '') from system_config where code = ?";
const char kCodeTableDataSql[] = "select data from system_config where code = ?";
const char kDeleteSystemConfigSql[] = "delete from system_config where code = ?";
const char kInsertSystemConfigSql[] = "insert into system_config (code, data) values (?, ?)";

std::string SystemConfigData(Database& db, const std::string& code) {
  Statement st = db.Prepare(kSystemConfigDataSql);
  st.Bind(1, code);
  // Only the first matching row is read; with no order by, which row comes first among several
  // sharing a code is up to SQLite.
  return st.Step() ? st.ColumnText(0) : std::string();
}

std::string CodeTableData(Database& db, const std::string& code) {
  Statement st = db.Prepare(kCodeTableDataSql);
  st.Bind(1, code);
  return st.Step() ? st.ColumnText(0) : std::string();
}

void DeleteSystemConfig(Database& db, const std::string& code) {
  // A code with no row deletes nothing and raises nothing.
  db.Prepare(kDeleteSystemConfigSql).Bind(1, code).Run();
}

void InsertSystemConfig(Database& db, const std::string& code, const std::string& data) {
  db.Prepare(kInsertSystemConfigSql).Bind(1, code).Bind(2, data).Run();
}

}  // namespace qgx::maindb
