// The data module's database upkeep: schema upgrade of the main databases
// and the integrity checks before the service starts.
#include <filesystem>

#include "controlpanel/DatabaseChecks.h"
#include "controlpanel/QGX_SETUP_Data.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/settings/QGX_Common.h"
#include "maindb/SchemaUpgrade.h"

namespace qgx::controlpanel {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

// The schema comes from the shipped defaults alone, never from the settings
// file: whatever reached that (a settings package, a restored backup) must
// not run its own SQL on the database or pin its version.
void TdmQGX_SETUP::PrepareDatabaseFile(const std::string& fileName) {
  TXmlIni defaults;
  LoadConfigDefaults(defaults);
  conQgxSqlite = Database::Open(fileName, OpenMode::ReadWriteCreate);
  try {
    maindb::UpgradeSchema(fileName, conQgxSqlite, "sqlite", defaults.ReadString("DB_qgx.sqlite", "CreateViewSQL", ""),
                          defaults.ReadString("DB_qgx.sqlite", "CreateTableSQL", ""),
                          defaults.ReadString("DB_qgx.sqlite", "Tables", ""),
                          defaults.ReadString("DB_qgx.sqlite", "Version", ""), FClock);
  } catch (...) {
    conQgxSqlite.Close();
    throw;
  }
  conQgxSqlite.Close();
}

void TdmQGX_SETUP::PrepareMainDatabase() {
  PrepareDatabaseFile(ProductionDatabaseFile());
  if (Admin_IsSandBoxMode()) PrepareDatabaseFile(SandboxDatabaseFile());
}

void TdmQGX_SETUP::CheckAddressDatabase() {
  if (!std::filesystem::exists(AddressDatabaseFile())) return;
  conAddressSqlite = Database::Open(AddressDatabaseFile(), OpenMode::ReadOnly);
  try {
    CheckIntegrity(conAddressSqlite);
  } catch (...) {
    conAddressSqlite.Close();
    throw;
  }
  conAddressSqlite.Close();
}

void TdmQGX_SETUP::CheckDatabaseFile(const std::string& FileName, const std::string& Label) {
  if (!std::filesystem::exists(FileName)) throw Exception(Label + "檔案不存在.");
  bool ok = false;
  try {
    conSqliteTest = Database::Open(FileName, OpenMode::ReadOnly);
    ok = IntegrityOk(conSqliteTest);
  } catch (const platform::sqlite::SqliteError&) {
    ok = false;
  }
  conSqliteTest.Close();
  if (!ok) throw Exception(Label + "完整性檢核失敗，資料檔案可能已經損毀。");
}

void TdmQGX_SETUP::Sys_Prepare() {
  try {
    PrepareMainDatabase();
    CheckAddressDatabase();
    if (std::filesystem::exists(ProductionDatabaseFile())) CheckDatabaseFile(ProductionDatabaseFile(), "QGX 主資料檔");
    if (Admin_IsSandBoxMode() && std::filesystem::exists(SandboxDatabaseFile()))
      CheckDatabaseFile(SandboxDatabaseFile(), "QGX 主資料檔(沙箱)");
    if (std::filesystem::exists(AddressDatabaseFile())) CheckDatabaseFile(AddressDatabaseFile(), "Tovu五碼郵號資料檔");
  } catch (const std::exception& e) {
    LogException(e, "檢查系統失敗.");
    throw;
  }
}

}  // namespace qgx::controlpanel
