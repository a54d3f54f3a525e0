#include "controlpanel/DatabaseChecks.h"

#include "foundation/base/Exception.h"

namespace qgx::controlpanel {

bool IntegrityOk(platform::sqlite::Database& db) {
  try {
    auto st = db.Prepare("PRAGMA integrity_check");
    // A sound database answers with a single row reading ok.
    return st.Step() && st.ColumnText(0) == "ok";
  } catch (const platform::sqlite::SqliteError&) {
    return false;  // "file is not a database", "database disk image is malformed"
  }
}

void CheckIntegrity(platform::sqlite::Database& db) {
  if (!IntegrityOk(db)) throw Exception("Tovu五碼郵號資料檔檢核失敗，資料檔案可能已經損毀.");
}

std::string ReadAddressDBVersion(platform::sqlite::Database& db) {
  auto st = db.Prepare("select Version from DBVersion order by Version desc");
  // Empty when the DBVersion table has no rows.
  return st.Step() ? st.ColumnText(0) : std::string();
}

}  // namespace qgx::controlpanel
