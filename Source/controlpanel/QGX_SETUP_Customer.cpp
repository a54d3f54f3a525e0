// The data module's settings and its checks of the contract customers
// against the back end.
#include <filesystem>

#include "controlpanel/QGX_SETUP_Data.h"
#include "foundation/backend/BackEndQueries.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/programs/FileResInfo.h"
#include "foundation/settings/QGX_Common.h"
#include "maindb/Customers.h"
#include "maindb/UpdateLog.h"

namespace qgx::controlpanel {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

// Refuses when the settings could not be read, so the shipped defaults never overwrite the file.
// After writing, the main database is prepared for the mode just saved and the settings are read
// back.
void TdmQGX_SETUP::SaveConfig() {
  RequireConfigRead();
  SaveConfigFile(FConfigXI);
  PrepareMainDatabase();
  LoadConfig();
}

void TdmQGX_SETUP::Admin_SaveConfig(const TAdminSettings& settings,
                                    const std::function<void(const std::string&)>& onlineFailure) {
  RequireConfigRead();  // before the service is stopped for nothing
  bool active = false;
  try {
    active = Sys_Active();
  } catch (const std::exception&) {
    // A service whose state cannot be read is taken as not running.
  }
  // A running service is stopped for the write and started again only at the end. When saving
  // throws, the rethrow skips the restart and the service stays stopped.
  if (active) Sys_Stop();
  try {
    FConfigXI.WriteBool("Admin", "InternetOnline", settings.InternetOnline);
    FConfigXI.WriteBool("Admin", "IsSandBoxMode", settings.IsSandBoxMode);
    FConfigXI.WriteBool("Admin", "OBTActive", settings.OBTActive);
    FConfigXI.WriteInteger("Admin", "QGXPort", settings.QGXPort);
    SaveConfig();
  } catch (const std::exception&) {
    // The form takes its pages and look from the document: what is stored,
    // not the values that could not be saved.
    try {
      LoadConfig();
    } catch (const std::exception& e) {
      LogException(e, "儲存選項設定失敗後重新載入設定失敗.");
    }
    throw;
  }
  // A failed online check of the customers does not undo the save; its message goes to
  // onlineFailure and the restart still follows.
  if (Admin_InternetOnline()) {
    try {
      Sys_OnlinePrepare();
    } catch (const std::exception& e) {
      onlineFailure(e.what());
    }
  }
  if (active) Sys_Start();
}

bool TdmQGX_SETUP::Admin_InternetOnline() { return FConfigXI.ReadBool("Admin", "InternetOnline", false); }

std::string TdmQGX_SETUP::Sys_QGX_Version() { return GetFileVersionText(ServiceProgramFile()); }

std::string TdmQGX_SETUP::Sys_LastUpdateTime() {
  if (!std::filesystem::exists(MainDatabaseFile())) {
    FSys_LastUpdateTime = "[qgx.sqlite] 檔案不存在";
    return FSys_LastUpdateTime;
  }
  try {
    Database db = Database::Open(MainDatabaseFile(), OpenMode::ReadOnly);
    // When reading fails, the cached text from the last success is returned unchanged.
    FSys_LastUpdateTime = maindb::LatestUpdateTime(db).value_or("從未執行連線更新");
  } catch (const std::exception& e) {
    LogException(e, "讀取 qgx.sqlite 資料庫失敗.");
  }
  return FSys_LastUpdateTime;
}

int TdmQGX_SETUP::Customer_Count() {
  if (!std::filesystem::exists(MainDatabaseFile())) return 0;
  Database db = Database::Open(MainDatabaseFile(), OpenMode::ReadOnly);
  return maindb::CountCustomers(db);
}

bool TdmQGX_SETUP::Customer_IsZQVCustomer(const std::string& CustomerID, const std::string& AuthCode) {
  if (!Admin_InternetOnline()) throw Exception("無法執行線上查詢契約客戶，因為「啟用網際網路連線」功能已經被關閉。");
  // The host is read from WebServiceHostSandBox or WebServiceHost, following the current mode. Any
  // failure of the query reaches the caller as the same message about the customer ID and code;
  // the original error goes only to the log.
  try {
    LogRec("連線查詢契約客戶(" + CustomerID + ")執行中...");
    const std::string host = Admin_IsSandBoxMode() ? FConfigXI.ReadString("Admin", "WebServiceHostSandBox", "")
                                                   : FConfigXI.ReadString("Admin", "WebServiceHost", "");
    const bool answer = CheckIsZQVCustomer(host, CustomerID, AuthCode);
    LogRec("連線查詢契約客戶(" + CustomerID + ")完成.");
    return answer;
  } catch (const std::exception& e) {
    LogException(e, "連線查詢契約客戶(" + CustomerID + ")失敗.");
    throw Exception("注意！\n\n您輸入的「契客代號」或是「契客授權碼」無法通過系統的驗證！\n\n請您更正或是重新輸入。");
  }
}

void TdmQGX_SETUP::Sys_OnlinePrepare() {
  if (!Admin_InternetOnline()) return;
  LogRec("檢查所有契客授權碼執行中...");
  Database db = Database::Open(MainDatabaseFile(), OpenMode::ReadWrite);
  // Every customer starts unverified, then gets 1 or 0 from its query, or is marked unverified
  // again when the query throws.
  maindb::MarkAllUnverified(db);
  const std::vector<maindb::CustomerLoginRow> customers = maindb::AllLogins(db);
  std::vector<std::string> failed;
  for (const auto& [id, code] : customers) {
    try {
      const bool zqv = Customer_IsZQVCustomer(id, code);
      maindb::MarkVerifiedById(db, id, zqv ? 1 : 0);
    } catch (const std::exception& e) {
      LogException(e, "連線查詢時發現契客授權碼不正確.");
      failed.push_back(id);
      maindb::MarkUnverifiedById(db, id);
    }
  }
  db.Close();
  // With three customers all failing, the whole-failure message is raised. With one of three
  // failing, the message lists that ID, and several IDs are joined by commas. An empty customer
  // list never throws.
  if (!failed.empty()) {
    if (failed.size() == customers.size())
      throw Exception("全部的契約客戶授權碼均無法驗證通過，請至「契客代號」頁面修正授權碼。");
    std::string ids;
    for (const std::string& id : failed) ids += (ids.empty() ? "" : ",") + id;
    throw Exception("有部分契約客戶授權碼無法驗證通過，請至「契客代號」頁面修正授權碼。\n\n驗證失敗的契客代號：" + ids);
  }
  LogRec("檢查所有契客授權碼完成.");
}

}  // namespace qgx::controlpanel
