// DatabaseChecks: the two checks the control panel runs on a database
// through an open connection: SQLite's integrity check and the version of
// an address database.
#pragma once

#include <string>

#include "platform/Sqlite.h"

namespace qgx::controlpanel {

// True when "PRAGMA integrity_check" answers "ok"; false for any other
// answer and for a file SQLite cannot read at all.
bool IntegrityOk(platform::sqlite::Database& db);

// Raises "Tovu五碼郵號資料檔檢核失敗，資料檔案可能已經損毀." unless IntegrityOk.
void CheckIntegrity(platform::sqlite::Database& db);

// The newest Version of table DBVersion; empty when it has no row.
std::string ReadAddressDBVersion(platform::sqlite::Database& db);

}  // namespace qgx::controlpanel
