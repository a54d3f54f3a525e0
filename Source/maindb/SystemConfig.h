// SystemConfig: the statements on table system_config, which keeps the
// back end's replies by code: a customer's dispatch rules (<customer><type>),
// the numbers taken (<customer>T<type>) and the code tables (TempCodeInfo,
// SizeCodeInfo, DstCodeInfo, TZoneCodeInfo).
//
// Each function runs one statement on the connection it is given; the
// caller holds the main database's lock and puts a replacement (delete,
// then insert) into one transaction. Failures raise SqliteError unchanged.
#pragma once

#include <string>

#include "platform/Sqlite.h"

namespace qgx::maindb {

extern const char kSystemConfigDataSql[];
extern const char kCodeTableDataSql[];
extern const char kDeleteSystemConfigSql[];
extern const char kInsertSystemConfigSql[];

// The data of the code; "" when there is no such row. Two statements that
// read alike, each named in its own caller's log: the rules' reader's
// (kSystemConfigDataSql) and the code-table command's (kCodeTableDataSql).
std::string SystemConfigData(platform::sqlite::Database& db, const std::string& code);
std::string CodeTableData(platform::sqlite::Database& db, const std::string& code);
void DeleteSystemConfig(platform::sqlite::Database& db, const std::string& code);
void InsertSystemConfig(platform::sqlite::Database& db, const std::string& code, const std::string& data);

}  // namespace qgx::maindb
