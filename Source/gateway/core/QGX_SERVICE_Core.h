// TdmQGX_SERVICE_Core: the core module of the gateway service. It owns what
// the gateway does at run time: the settings, the database connections, the
// HTTP command server, the five locks, the address-parser binding and the
// job thread. It exists between a start and the next stop of the service.
//
// Each lock lives with what it guards, and callers reach the guarded state
// only through the With... accessors, which hold the lock for exactly the
// call they are given: WithMainDb (FQgxSqlite_Lock: the main database),
// WithBinding (FKemu5Qel_DLL_Lock: the binding, the address connection and
// the announced address version), WithDevDb (FquobaDevDB_Lock: the companion
// database), WithVornVersions (FVornVersions_Lock). FWaybillID_Lock and
// FRangeExchange_Lock guard procedures rather than data (allocation and
// top-up; the exchanges with the back end); the scoped locks
// TWaybillNumbers::AllocationLock and ExchangeLock take them on Numbers().
//
// No lock but FRangeExchange_Lock is held across a request to the back end,
// so no command waits for the network because another one talks to it.
// Lock order: FRangeExchange_Lock before any other; FWaybillID_Lock before
// FQgxSqlite_Lock. No other two of the locks are held at once (the companion
// jobs read the companion database inside FquobaDevDB_Lock and send and log
// after it), so no other accessor's fn may call another accessor. Every lock
// has a rank (gateway/base/LockRanks.h), and a take against the ranks aborts.
// What Prepare reads is one value, Settings(), read-only afterwards.
// The address commands walk their items on the thread FAddressTurns, one
// request after another, taking FKemu5Qel_DLL_Lock for each item there.
//
// The locks and what they guard are annotated (platform/ThreadSafety.h) and
// checked by clang's thread-safety pass, with the order of FRangeExchange_Lock,
// FWaybillID_Lock and FQgxSqlite_Lock and that of FquobaDevDB_Lock before
// FQgxSqlite_Lock; the whole order is checked where each lock is taken
// (platform/LockOrder.h).
//
// The commands of /qgx see the module only through a CommandContext, which
// offers what a command needs and takes the same locks, and the jobs of the
// job thread only through a JobCoreContext (jobs/JobContext.h); both are
// interfaces, implemented once by the module's CoreContext.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/base/CoreSettings.h"
#include "gateway/base/CoreState.h"
#include "gateway/base/LockRanks.h"
#include "gateway/base/ServiceSettings.h"
#include "gateway/base/SqlFailText.h"
#include "gateway/core/CoreContext.h"
#include "gateway/numbers/WaybillNumbers.h"
#include "gateway/print/DirectPrint.h"
#include "platform/Clock.h"
#include "platform/FairMutex.h"
#include "platform/HttpServer.h"
#include "platform/Mutex.h"
#include "platform/Sqlite.h"
#include "platform/ThreadSafety.h"
#include "platform/TurnThread.h"

namespace qgx {
class NameValueList;
}

namespace qgx::gateway {

class TSubJobsThread;

class TdmQGX_SERVICE_Core {
 public:
  // Creates the components and runs DataModuleCreate (and with it Prepare)
  // on settings (the system settings file when none are given). A failure of
  // Prepare goes to the system event log and leaves the module in place.
  // The gateway's waits and pauses run on clock, which must outlive the module.
  explicit TdmQGX_SERVICE_Core(std::unique_ptr<CoreSettings> settings = nullptr,
                               platform::Clock& clock = platform::SystemClock());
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
  // False when the rule row could not be read (logged); value is then left
  // as the caller gave it.
  bool GetSystemConfigTag(const std::string& customerId, const std::string& type, const std::string& tag,
                          std::string& value);

  // ---- start-up migrations (run by Prepare) -----------------------------
  bool Check_WaybillID_DataType();
  bool Alert_WaybillID_DataType();
  bool Check_SystemConfig_Table();
  bool Create_SystemConfig_Table();
  bool Check_View();
  bool ReBiuld_View();
  void CopyCompanionAccounts();

  // ---- the guarded state -------------------------------------------------
  // fn(platform::sqlite::Database&) on the main database, opened on first
  // use, with FQgxSqlite_Lock held for the whole call; returns fn's result.
  // Raises what the opening raises, and once StopServer has begun, so that
  // nothing reopens the database.
  template <class Fn>
  decltype(auto) WithMainDb(Fn&& fn) {
    platform::LockGuard lock(FQgxSqlite_Lock);
    return std::forward<Fn>(fn)(QgxDb());
  }
  // fn(TBindingState&) with FKemu5Qel_DLL_Lock held; returns fn's result.
  template <class Fn>
  decltype(auto) WithBinding(Fn&& fn) {
    platform::LockGuard lock(FKemu5Qel_DLL_Lock);
    return std::forward<Fn>(fn)(FBinding);
  }
  // The same between two address requests, none part-way through its
  // items: for what replaces the binding, so that every request is answered
  // whole by one binding (one address database). Raises once the stop has
  // ended FAddressTurns.
  void WithBindingBetweenRequests(const std::function<void(TBindingState&)>& fn) {
    FAddressTurns.RunBetweenTurns([&] { WithBinding(fn); });
  }
  // fn(platform::sqlite::Database&) on conDevSqlite with FquobaDevDB_Lock
  // held; the caller opens and closes the connection within fn.
  template <class Fn>
  decltype(auto) WithDevDb(Fn&& fn) {
    platform::LockGuard lock(FquobaDevDB_Lock);
    return std::forward<Fn>(fn)(conDevSqlite);
  }
  // fn(TVornVersions&) with FVornVersions_Lock held.
  template <class Fn>
  decltype(auto) WithVornVersions(Fn&& fn) {
    platform::LockGuard lock(FVornVersions_Lock);
    return std::forward<Fn>(fn)(FVornVersions);
  }
  std::string QgxDbPath() const;
  // What Prepare read; fixed until the module goes.
  const TServiceSettings& Settings() const { return FSettings; }
  // The settings file (the commands change it for the next start).
  CoreSettings& Config() { return *FConfigXI; }
  // The locks of allocation, top-up and recall (FWaybillID_Lock,
  // FRangeExchange_Lock).
  TWaybillNumbers& Numbers() { return FNumbers; }
  // The print state of directprint, which takes its own lock.
  TDirectPrint& DirectPrint() { return FDirectPrint; }
  // The clock the gateway's waits and pauses run on.
  platform::Clock& clock() const { return clock_; }
  // What the commands and the jobs see of the module; lives as long as it.
  const CoreContext& Context() const { return FContext; }

  // ---- For tests and benchmarks, which look at the module from outside;
  // the service itself never calls these.
  // Whether the HTTP server listens (false after a bind failure).
  bool HttpActive() const { return httpServer->IsActive(); }
  // Whether the main database is open now (it is not opened by asking).
  bool MainDbIsOpen();
  // Requests admitted and not yet answered, and whether the stop has closed
  // the gate.
  int RequestsInFlight();
  bool Stopping() const { return FStopping; }
  // The job thread; null until Prepare has started it and after the stop.
  TSubJobsThread* JobThread() const { return FSubJobsThread.get(); }
  // Puts jobs in the place of the job thread (the one before goes); jobs
  // may be null.
  void ReplaceJobThread(std::unique_ptr<TSubJobsThread> jobs);
  // Sets the flag of the main database's integrity check as a check would.
  void SetQgxDbDamaged(bool damaged) { FQgxDBIntegrityCheckFail = damaged; }

 private:
  void DataModuleCreate();
  // Prepare: the start-up sequence, one private step per stage, in order.
  void Prepare();
  void LoadSettings();
  void RunMigrations();
  void CreateBinding();
  void OpenMainDbAndListCustomers();
  void StartJobThread();
  void StartHttpServer();
  void StopServer();
  // The main database, opened on first use. REQUIRES: FQgxSqlite_Lock held.
  platform::sqlite::Database& QgxDb() QGX_REQUIRES(FQgxSqlite_Lock);
  // One start-up migration step: its Begin record, body on the main database
  // under FQgxSqlite_Lock, its End record, then a Failed record when body
  // raised; a failed step answers false.
  bool RunMigrationStep(const std::string& name, const std::function<bool(platform::sqlite::Database&)>& body);
  // The command path /qgx and the status page.
  // Fills params from the request and logs them, cut and masked.
  void ReadRequestParams(const platform::HttpRequest& request, NameValueList& params);
  void ProcessCommand(const platform::HttpRequest& request, platform::HttpResponse& response);
  // The status page into response; answers the page as the log shows it
  // when that differs from the body (receivers' data masked).
  std::optional<std::string> BuildStatusPage(const platform::HttpRequest& request, platform::HttpResponse& response);
  // The look-up form and its result; masked, when given, receives the same
  // with the address and the result hidden.
  std::string BuildAddressLookup(const std::string& address, std::string* masked = nullptr);
  std::string BuildStatusTables();

  friend class RequestGate;
  // Hands the flags, the job thread's requests and FAddressTurns on to the
  // commands and the jobs.
  friend class CoreContext;

  // ---- fields, in declaration order -------------------------------------
  // Read by LoadSettings; UploadOBT switches it on from the job thread.
  std::atomic<bool> FOBTActive{false};
  std::atomic<bool> FQgxDBIntegrityCheckFail{false};
  std::atomic<bool> FAddressDBIntegrityCheckFail{false};
  // The one thread on which the address commands walk their items, one
  // request after another in the order they came, taking FKemu5Qel_DLL_Lock
  // for each item: a request's items follow each other without another
  // request's in between, the job thread still gets the lock between two
  // items, and the library, which allows one caller at a time anyway, runs
  // on one thread whose caches hold it. What replaces the binding waits
  // for the walk under way (WithBindingBetweenRequests).
  platform::TurnThread FAddressTurns;
  std::unique_ptr<TSubJobsThread> FSubJobsThread;

  // Requests in flight; StopServer waits for them after closing the gate.
  std::atomic<bool> FStopping{false};
  platform::Mutex FRequestsMutex{lock_ranks::kRequests};
  std::condition_variable_any FRequestsDone;
  int FRequestsInFlight QGX_GUARDED_BY(FRequestsMutex) = 0;

  platform::Clock& clock_;
  const CoreContext FContext{*this};
  std::unique_ptr<CoreSettings> FConfigXI;
  TServiceSettings FSettings;  // written only by DataModuleCreate and LoadSettings
  TDirectPrint FDirectPrint;
  TWaybillNumbers FNumbers;

  // Each lock beside what it guards.
  // Fair, so that a request taking it item after item lets a waiter in.
  // Each is ranked (gateway/base/LockRanks.h): a take against the order aborts.
  platform::FairMutex FKemu5Qel_DLL_Lock{lock_ranks::kKemu5QelDll};
  TBindingState FBinding QGX_GUARDED_BY(FKemu5Qel_DLL_Lock);
  platform::RecursiveMutex FQgxSqlite_Lock QGX_ACQUIRED_AFTER(FNumbers.AllocationMutex()){lock_ranks::kQgxSqlite};
  platform::sqlite::Database conQgxSqlite QGX_GUARDED_BY(FQgxSqlite_Lock);
  platform::RecursiveMutex FVornVersions_Lock{lock_ranks::kVornVersions};
  TVornVersions FVornVersions QGX_GUARDED_BY(FVornVersions_Lock);
  platform::RecursiveMutex FquobaDevDB_Lock QGX_ACQUIRED_BEFORE(FQgxSqlite_Lock){lock_ranks::kQuobaDevDB};
  platform::sqlite::Database conDevSqlite QGX_GUARDED_BY(FquobaDevDB_Lock);

  // Last, so that it goes first: no connection thread outlives what it uses.
  std::unique_ptr<platform::HttpServer> httpServer;
};

// The one core module, empty until ServiceStart has created it, emptied
// before it is freed.
extern std::atomic<TdmQGX_SERVICE_Core*> dmQGX_SERVICE_Core;

}  // namespace qgx::gateway
