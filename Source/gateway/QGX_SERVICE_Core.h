// TdmQGX_SERVICE_Core: the core module of the gateway service. It owns what
// the gateway does at run time: the settings, the database connections, the
// HTTP command server, the five locks, the address-parser binding and the
// job thread. It exists between a start and the next stop of the service.
//
// Lock order: FWaybillID_Lock may be taken before FQgxSqlite_Lock; no other
// two of the five locks are held at once. Each is held only around the
// guarded calls. Fields set by Prepare are read-only afterwards.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/CoreSettings.h"
#include "platform/HttpServer.h"
#include "platform/Sqlite.h"

namespace qgx::gateway {

class TKemu5Qel_DLL;
class TSubJobsThread;
class NameValueList;

// The SQL of the view of remaining numbers, as the service creates it.
extern const char* const kCustomerWaybillRemainViewSql;

class TdmQGX_SERVICE_Core {
 public:
  // Creates the components and runs DataModuleCreate (and with it Prepare)
  // on settings (the system settings file when none are given). A failure of
  // Prepare goes to the system event log and leaves the module in place.
  explicit TdmQGX_SERVICE_Core(std::unique_ptr<CoreSettings> settings = nullptr);
  // DataModuleDestroy: StopServer, then the locks and the settings go.
  ~TdmQGX_SERVICE_Core();
  TdmQGX_SERVICE_Core(const TdmQGX_SERVICE_Core&) = delete;
  TdmQGX_SERVICE_Core& operator=(const TdmQGX_SERVICE_Core&) = delete;

  // The HTTP request handler; runs on the connection's thread.
  void httpServerCommandGet(const platform::HttpRequest& request, platform::HttpResponse& response);

  // ---- main-database helpers -------------------------------------------
  // Inserts one update_log row (type 1 done, 2 failed). Failures pass on.
  void AddUpdateLog(int logType, const std::string& text);
  // Integrity checks; they set their flags and never raise.
  void CheckQgxDBIntegrity();
  void CheckAddressDBIntegrity();
  bool CustomerExists(const std::string& customerId);
  std::vector<std::string> GetCustomerDispatchTypes(const std::string& customerId);
  void GetSystemConfigTag(const std::string& customerId, const std::string& type, const std::string& tag,
                          std::string& value);

  // ---- start-up migrations (run by Prepare) -----------------------------
  bool Check_WaybillID_DataType();
  bool Alert_WaybillID_DataType();
  bool Check_SystemConfig_Table();
  bool Create_SystemConfig_Table();
  bool Check_View();
  bool ReBiuld_View();
  void CopyCompanionAccounts();

  // The main database, opened on first use. REQUIRES: FQgxSqlite_Lock held.
  // Raises once StopServer has begun, so that nothing reopens it.
  platform::sqlite::Database& QgxDb();
  std::string QgxDbPath() const;
  // Whether the HTTP server listens (false after a bind failure).
  bool HttpActive() const { return httpServer->IsActive(); }
  // Requests admitted and not yet answered, and whether the stop has closed
  // the gate (for diagnostics and tests).
  int RequestsInFlight();
  bool Stopping() const { return FStopping; }
  std::uint16_t HttpPort() const { return httpServer->Port(); }

  // ---- fields, in declaration order -------------------------------------
  std::unique_ptr<CoreSettings> FConfigXI;
  bool FIsSandBoxMode = false;
  std::string FWebServiceHost;
  bool FInternetOnline = false;
  bool FOBTActive = false;
  std::int32_t FScheduleIntervalMinutes = 0;
  std::int32_t FWaybillRemainLow = 0;
  std::int32_t FMaxCountWaybillAlloc = 0;
  std::int32_t FMaxCountAddrParsing = 0;
  bool FqbQGX_Flag = false;
  bool FreView_Flag = false;
  std::int32_t FUploadOBT = 0;
  std::string FQgxSqliteFileName;
  std::recursive_mutex FKemu5Qel_DLL_Lock;
  std::recursive_mutex FQgxSqlite_Lock;
  std::recursive_mutex FWaybillID_Lock;
  std::recursive_mutex FVornVersions_Lock;
  std::recursive_mutex FquobaDevDB_Lock;
  std::atomic<bool> FQgxDBIntegrityCheckFail{false};
  std::atomic<bool> FAddressDBIntegrityCheckFail{false};
  std::string FQgxCheckVersion;
  std::string FVornMajorVersion, FVornMinorVersion, FVornTinyVersion, FVornUrl, FVornLastestVersionUrl;
  std::string FNewAddressDBVersion;
  std::unique_ptr<TSubJobsThread> FSubJobsThread;
  bool FqbOBTmask_Flag = false;

  // ---- components -------------------------------------------------------
  platform::sqlite::Database conQgxSqlite;      // under FQgxSqlite_Lock
  platform::sqlite::Database conAddressSqlite;  // under FKemu5Qel_DLL_Lock
  platform::sqlite::Database conDevSqlite;      // under FquobaDevDB_Lock
  std::unique_ptr<platform::HttpServer> httpServer;

 private:
  void DataModuleCreate();
  void Prepare();
  void StopServer();
  // Opens the main database for a migration step, logging a failure.
  void ConnectQgxForStep();
  // The command path /qgx and the status page.
  void ProcessCommand(const platform::HttpRequest& request, platform::HttpResponse& response);
  void BuildStatusPage(const platform::HttpRequest& request, platform::HttpResponse& response);
  std::string BuildAddressLookup(const std::string& address);
  std::string BuildStatusTables();

  // Requests in flight; StopServer waits for them after closing the gate.
  std::atomic<bool> FStopping{false};
  std::mutex FRequestsMutex;
  std::condition_variable FRequestsDone;
  int FRequestsInFlight = 0;
  friend class RequestGate;
};

// The one core module, empty until ServiceStart has created it, emptied
// before it is freed.
extern std::atomic<TdmQGX_SERVICE_Core*> dmQGX_SERVICE_Core;
// The one address-parser binding; empty when none could be created.
// REQUIRES: FKemu5Qel_DLL_Lock of the core module held.
extern std::unique_ptr<TKemu5Qel_DLL> Kemu5Qel_DLL;

// "YYYY-MM-DD HH:NN:SS" of the current local time.
std::string NowText();

}  // namespace qgx::gateway
