// SchemaUpgrade: brings a main database to the schema that the settings
// carry (section "DB_qgx.sqlite": Version, Tables, CreateTableSQL,
// CreateViewSQL). An older database keeps its rows: its tables are renamed
// aside, the new ones created, the rows of the listed tables copied back
// and the old tables dropped; the new version is recorded in db_version.
//
// The whole upgrade is one transaction, so a failed upgrade leaves the
// database exactly as it was. Versions compare as numbers of their digits
// ("10" is newer than "9"). Table and column names are quoted wherever
// they reach SQL.
#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Sqlite.h"

namespace qgx::maindb {

// The text with every character but 0..9 removed; "0" when none is left.
std::string DigitsOnly(std::string_view text);

// -1, 0 or 1 as the digit texts a and b compare as whole numbers.
int CompareVersionNumbers(std::string_view a, std::string_view b);

// An SQL identifier in double quotes (inner quotes doubled). Raises for a
// name that is empty or holds control characters.
std::string QuoteIdentifier(std::string_view name);

// Upgrades the database open on db ("sqlite" is the only protocol the
// panel has; any other raises "Unsupport Database Protocol."). Logs
// "執行資料庫升級作業完成. (DB:<label>, Version:<old>=><new>)" when it ran;
// a failure is logged with the SQL that failed and raised as
// "執行資料庫升級作業失敗.".
void UpgradeSchema(const std::string& DBLabel, platform::sqlite::Database& db, const std::string& Protocol,
                   const std::string& CreateViewSQL, const std::string& CreateTableSQL, const std::string& Tables,
                   const std::string& Version, platform::Clock& clock);

}  // namespace qgx::maindb
