// The core module's main-database helpers, the integrity checks, the
// start-up migrations and the copy of the companion product's accounts.
// Every outside value reaches SQL as a bound parameter.
#include <exception>
#include <functional>

#include "foundation/backend/BackEndQueries.h"
#include "foundation/base/DateTime.h"
#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/ProgramFiles.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "maindb/Customers.h"
#include "maindb/Schema.h"
#include "maindb/SystemConfig.h"
#include "maindb/UpdateLog.h"
#include "platform/ScopeExit.h"

namespace qgx::gateway {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;
using platform::sqlite::Statement;
using platform::sqlite::Transaction;

// Builds the log text for a failed statement from the SQL as given, so callers pass the statement
// text, not the values bound to it.
std::string SqlFailText(const std::string& sql) { return "Execute Sqlite SQL Command fail. SQL=\"" + sql + "\"."; }

// Runs body on the main connection under FQgxSqlite_Lock and answers what body answers, or false
// when body throws; the scope's Begin and End records enclose only the locked part.
bool TdmQGX_SERVICE_Core::RunMigrationStep(const std::string& name, const std::function<bool(Database&)>& body) {
  bool answer = false;
  std::exception_ptr failure;
  {
    const LogScope scope(name + "() Begin.", name + "()  End.");
    platform::LockGuard lock(FQgxSqlite_Lock);
    try {
      // Opened up front so that an open failure is logged with the database path; body calls
      // QgxDb() again, and a second failure there is caught below as the step's failure.
      QgxDb();
    } catch (const std::exception& e) {
      LogException(e, "Open database \"" + QgxDbPath() + "\" fail.");
    }
    try {
      answer = body(QgxDb());
    } catch (...) {
      failure = std::current_exception();  // reported below, after the lock and the End record
    }
  }
  // Only std::exception types are caught here; any other exception propagates to the caller, with
  // the lock already released.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      LogException(e, name + "() Failed.");
    }
    return false;
  }
  return answer;
}

void TdmQGX_SERVICE_Core::AddUpdateLog(int logType, const std::string& text) {
  // The row's time is clock().Now() formatted by DateTimeText.
  WithMainDb([&](Database& db) { maindb::InsertUpdateLog(db, DateTimeText(clock().Now()), logType, text); });
}

// Uses its own ReadWrite connection, not QgxDb(), under the same lock; FQgxDBIntegrityCheckFail
// ends false only when the check passes, and any exception, an open failure included, sets it
// true.
void TdmQGX_SERVICE_Core::CheckQgxDBIntegrity() {
  try {
    platform::LockGuard lock(FQgxSqlite_Lock);
    // The check opens its own connection, closed on every path.
    Database db = Database::Open(QgxDbPath(), OpenMode::ReadWrite);
    if (!maindb::IntegrityOk(db)) throw qgx::Exception("QGX主資料檔完整性檢核失敗，資料檔案可能已經損毀。");
    FQgxDBIntegrityCheckFail = false;
  } catch (const std::exception& e) {
    LogException(e, "檢查QGX主資料檔失敗.");
    FQgxDBIntegrityCheckFail = true;
  }
}

void TdmQGX_SERVICE_Core::CheckAddressDBIntegrity() {
  try {
    WithBinding([](TBindingState& state) {
      // Read-only: a missing address database is a failed check, never a new empty file.
      state.conAddressSqlite = Database::Open(program_files::AddressDb(), OpenMode::ReadOnly);
      const platform::ScopeExit close([&] { state.conAddressSqlite.Close(); });
      Statement st = state.conAddressSqlite.Prepare("PRAGMA integrity_check");
      if (!st.Step() || st.ColumnText(0) != "ok")
        throw qgx::Exception("Tovu五碼郵號資料檔完整性檢核失敗，資料檔案可能已經損毀。");
    });
    FAddressDBIntegrityCheckFail = false;
  } catch (const std::exception& e) {
    LogException(e, "檢查Tovu五碼郵號資料檔失敗.");
    FAddressDBIntegrityCheckFail = true;
  }
}

bool TdmQGX_SERVICE_Core::CustomerExists(const std::string& customerId) {
  try {
    // A database error answers false, the same as an unknown customer, and is logged with the
    // look-up's SQL.
    return WithMainDb([&](Database& db) { return maindb::CustomerIdStored(db, customerId); });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(maindb::kCustomerIdSql));
    return false;
  }
}

std::vector<std::string> TdmQGX_SERVICE_Core::GetCustomerDispatchTypes(const std::string& customerId) {
  std::string dispatchinfo;
  try {
    dispatchinfo = WithMainDb([&](Database& db) { return maindb::DispatchInfo(db, customerId); });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(maindb::kDispatchInfoSql));
    // On a database error the list is empty, as for a customer without dispatch types; on success
    // the raw text is logged before parsing.
    return {};
  }
  LogRec(customerId + " data => " + dispatchinfo);
  return ParseDispatchTypes(dispatchinfo);
}

bool TdmQGX_SERVICE_Core::GetSystemConfigTag(const std::string& customerId, const std::string& type,
                                             const std::string& tag, std::string& value) {
  std::string data;
  try {
    // The config key is the customer ID and the type joined with no separator: customer "C01" and
    // type "A" read the row for "C01A".
    data = WithMainDb([&](Database& db) { return maindb::SystemConfigData(db, customerId + type); });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(maindb::kSystemConfigDataSql));
    return false;
  }
  // Answers true once the read succeeded, whatever GetDispatchValue puts in value; only a database
  // error gives false.
  GetDispatchValue(data, type, tag, value);
  LogRec("Tag , Result => " + tag + " , " + value);
  return true;
}

bool TdmQGX_SERVICE_Core::Check_WaybillID_DataType() {
  return RunMigrationStep("Check_WaybillID_DataType", [](Database& db) {
    const auto count = maindb::CountQuotedNumericWaybillIds(db);
    LogRec("Check_WaybillID_DataType count => " + std::to_string(count));
    LogRec(count > 0 ? "Check_WaybillID_DataType is numeric" : "Check_WaybillID_DataType is not numeric");
    // Answers true only when no quoted numeric waybill IDs are counted, so a count of 3 gives
    // false.
    return count == 0;
  });
}

bool TdmQGX_SERVICE_Core::Alert_WaybillID_DataType() {
  // The rebuild's outcome is only logged: this answers false whether the rebuild ran or threw.
  RunMigrationStep("Alert_WaybillID_DataType", [](Database& db) {
    maindb::RebuildWaybillRangeTable(db);
    return false;
  });
  return false;
}

bool TdmQGX_SERVICE_Core::Check_SystemConfig_Table() {
  return RunMigrationStep("Check_SystemConfig_Table", [](Database& db) {
    const bool have = maindb::HasSystemConfigTable(db);
    LogRec(have ? "Check_SystemConfig_Table have system_config" : "Check_SystemConfig_Table not have system_config");
    return have;
  });
}

bool TdmQGX_SERVICE_Core::Create_SystemConfig_Table() {
  return RunMigrationStep("Create_SystemConfig_Table", [](Database& db) {
    maindb::CreateSystemConfigTable(db);
    LogRec("Create_SystemConfig_Table Added system_config table");
    return true;
  });
}

bool TdmQGX_SERVICE_Core::Check_View() {
  return RunMigrationStep("Check_View", [](Database& db) {
    const auto count = maindb::CountRemainViewsWithTypeG(db);
    LogRec("Check_View count => " + std::to_string(count));
    LogRec(count > 0 ? "Check_View have G waybill_type " : "Check_View not have G waybill_type ");
    return count > 0;
  });
}

bool TdmQGX_SERVICE_Core::ReBiuld_View() {
  const bool rebuilt = RunMigrationStep("ReBiuld_View", [](Database& db) {
    maindb::RebuildRemainView(db);
    return true;
  });
  if (!rebuilt) return false;
  try {
    // The Admin.reView flag is written only after the rebuild succeeded; a failure to save it
    // makes the step answer false although the view is already rebuilt.
    FConfigXI->SetText("Admin", "reView", "true");
    FConfigXI->Save();
  } catch (const std::exception& e) {
    LogException(e, "ReBiuld_View() Failed.");
    return false;
  }
  return true;
}

void TdmQGX_SERVICE_Core::CopyCompanionAccounts() {
  struct Account {
    std::int64_t id;
    std::string login, password, createdAt;
  };
  const std::string devPath = program_files::CompanionDb();
  const std::string accountSql =
      "select id, login, password, created_at from webservice_accounts where default_account = 't'";
  std::vector<Account> accounts;
  // Set only when the account query ran to its end; an open failure or a query error leaves it
  // false, while an empty result still counts as readable.
  bool readable = false;
  WithDevDb([&](Database& devDb) {
    try {
      // Only read here: a missing companion database is not created.
      devDb = Database::Open(devPath, OpenMode::ReadOnly);
    } catch (const std::exception& e) {
      LogException(e, "Open database \"" + devPath + "\" fail.");
    }
    if (devDb.IsOpen()) {
      try {
        Statement st = devDb.Prepare(accountSql);
        while (st.Step()) accounts.push_back({st.ColumnInt64(0), st.ColumnText(1), st.ColumnText(2), st.ColumnText(3)});
        readable = true;
      } catch (const std::exception& e) {
        LogException(e, SqlFailText(accountSql));
      }
    }
    // Closed on every path through the lambda, before the main database lock is taken below.
    devDb.Close();
  });
  // Without the companion's accounts the customer table stays as it is.
  if (!readable) return;

  // Held to the end of the function, the Close of conQgxSqlite included.
  platform::LockGuard lock(FQgxSqlite_Lock);
  try {
    Database& db = QgxDb();
    // One commit replaces the table, or none when the step fails; a row that
    // fails is logged and left out, and the others still go in.
    Transaction tx(db);
    LogRec("1.先清空 qgx.sqlite 裡 customer 的資料");
    try {
      // A failed delete is logged, and the inserts still run in the same transaction.
      maindb::DeleteAllCustomers(db);
    } catch (const std::exception& e) {
      LogException(e, "清空 qgx.sqlite 裡的 customer資料失敗。");
    }
    const std::string testId = FConfigXI->Text("Admin", "TestCustomerID");
    const std::string testCode = FConfigXI->Text("Admin", "TestAuthCode");
    // The test account from Admin.TestCustomerID and Admin.TestAuthCode goes in with id 1 only
    // when the companion has no default accounts and both settings are non-empty.
    if (accounts.empty() && !testId.empty() && !testCode.empty()) {
      try {
        maindb::InsertCompanionAccount(db, 1, testId, testCode, "2012/08/19");
      } catch (const std::exception& e) {
        LogException(e, "塞入 Dev 預設契客資料失敗。");
      }
    }
    LogRec("2.開始塞 dev 的 webservice_account 資料 , 進 qgx.sqlite 的 customer");
    for (const auto& a : accounts) {
      try {
        maindb::InsertCompanionAccount(db, a.id, a.login, a.password, a.createdAt);
      } catch (const std::exception& e) {
        LogException(e, std::string("同步 Dev 契客資料失敗。") + maindb::kInsertCompanionAccountSql);
      }
      // Logged for every account, including one whose insert failed just above.
      LogRec("同步 CustomerID=[" + a.login + "]");
    }
    tx.Commit();
  } catch (const std::exception& e) {
    LogException(e, "Open or close database \"" + devPath + "\" fail.");
  }
  // Runs after a success and after a caught failure alike.
  conQgxSqlite.Close();
}

}  // namespace qgx::gateway
