// TSubJobsThread: the background job thread of the gateway service. It
// waits until the core module is assigned, then makes one pass a second
// through its eleven jobs, each gated by a manual-reset event, until it is
// told to stop. The core module creates it in Prepare and frees it in
// StopServer; the destructor waits until the thread has left its loop.
//
// Other threads touch the object only through its events (thread-safe),
// the two direct entry points RequestWaybillTopUp and
// RequestTrackingNumberRetrieve_qbqgx, and QueueWaybillTopUp. Everything
// else (the link customer, the schedule fields) belongs to the job thread;
// WaybillRemainLow is written by top-ups, which run for several customers
// at once (each under its own FRangeExchange_Lock), hence atomic.
//
// The job operations are virtual so that tests can stand recording jobs in
// for the real ones; a test that does so creates the thread without starting
// it and drives RunPass itself, on a ManualClock (tests/support).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/Clock.h"
#include "platform/Event.h"

namespace qgx::gateway {

class TdmQGX_SERVICE_Core;

struct TSubJobsThreadOptions {
  // Tick count, local time and pauses; the system clock when null.
  platform::Clock* clock = nullptr;
  // Where the jobs find their core module; the process-wide
  // dmQGX_SERVICE_Core when empty. The start-up wait ends once it gives a
  // module, and the jobs keep that module from then on: a stop empties the
  // process-wide reference before the thread has ended, and a job must not
  // lose its module half-way.
  std::function<TdmQGX_SERVICE_Core*()> core;
  // False: the thread is not started and the caller drives RunPass.
  bool start = true;
};

class TSubJobsThread {
 public:
  // Stores the values and, unless options.start is false, starts the thread.
  TSubJobsThread(std::string WebServiceHost, std::int32_t WaybillRemainLow, std::int32_t ScheduleIntervalMinutes,
                 bool qbQGX_Flag, TSubJobsThreadOptions options = {});
  virtual ~TSubJobsThread();  // Stop
  TSubJobsThread(const TSubJobsThread&) = delete;
  TSubJobsThread& operator=(const TSubJobsThread&) = delete;

  // Starts the thread (once); for objects created with options.start false.
  void Start();
  // Sets the stop flag. The thread sees it between jobs and within a second
  // in its pauses, and a download on the job thread (address database,
  // program package) is aborted; every other request to the back end (a
  // range granted, numbers returned) runs to its reply or its time-out.
  void Terminate();
  // Terminate, then wait until Execute has returned. A derived class that
  // overrides jobs calls it first thing in its own destructor.
  void Stop();
  bool Terminated() const { return stop_.IsSet(); }

  // One pass through the eleven jobs in their fixed order (qbQGX gating
  // included). A failure that escapes a job ends the pass, logged as
  // "SubJobsThread Error."; nothing leaves RunPass.
  void RunPass();
  // How many passes the thread has made (for tests and diagnostics).
  std::uint64_t Passes() const { return passes_; }

  // ---- job operations (each returns at once unless its event is set) ----
  virtual void ScheduleWork();
  virtual void CheckAndDownloadAddressDB();
  virtual void UpdateSystemConfig();
  virtual void CheckCustomerInfo();
  virtual void CheckVornVersion();
  virtual void UpdateLocalAddressDB();
  virtual void UploadOBT();
  virtual void TrackingNumber_Retrieve_qbqgx(const std::string& Mode);
  virtual void TrackingNumber_Retrieve_qgx();
  // The tracking-number top-up. The pass calls it with an empty customer
  // every second, which leaves the event alone; runs with a customer reset it.
  virtual void UpdateWaybillIDRange_New(const std::string& CustomerID, const std::string& Code,
                                        std::int32_t ReqAmount);
  // Range requests per type and run at most; a back end that grants in
  // small steps serves the rest at the next run.
  static constexpr int kMaxRangeRequestsPerType = 20;
  virtual void CheckAndDownloadQgx();

  // The customer check: verifies every customer with an authorisation code,
  // stores its dispatch rules and chooses the link customer; with Upload it
  // also sends the daily version report. Never raises.
  virtual void CustomerCheck(bool Upload);

  // ---- direct entry points of the command threads -----------------------
  // Signal the job's event and run the job at once in the calling thread.
  // The run does not depend on the event still being set when it starts, so
  // a pass that resets it in between cannot swallow the request.
  virtual void RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount);
  // Leaves a top-up for the job thread's next pass (in either mode), for a
  // command that must not wait for it: its event is signalled, and requests
  // for the same customer and code before that pass become one, with the
  // largest amount.
  void QueueWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount);
  // Answers why the recall did not return everything it should have: the
  // message of the first step that failed or, in Mode "Y", that there is no
  // customer to return them for, or how many numbers of a type (any type)
  // stayed free; empty when all went well.
  virtual std::string RequestTrackingNumberRetrieve_qbqgx(const std::string& Mode);

  // ---- fields, in declaration order -------------------------------------
  std::string WebServiceHost;
  std::atomic<std::int32_t> WaybillRemainLow;
  std::int32_t ScheduleIntervalMinutes;
  std::uint32_t LastScheduleWordTick = 0;
  double LastScheduleUploadTime = 0;  // a date (midnight value); 0 = never
  std::string LinkCustomerID;
  std::string LinkAuthCode;
  bool qbQGX_Flag;
  std::uint32_t LastExecQgxUpdate = 0;

  platform::TEvent Event_ScheduleWork;
  platform::TEvent Event_CheckAndDownloadQgx;
  platform::TEvent Event_CheckAndDownloadAddressDB;
  platform::TEvent Event_CheckCustomerInfo;
  platform::TEvent Event_CheckVornVersion;
  platform::TEvent Event_UpdateLocalAddressDB;
  platform::TEvent Event_UpdateWaybillIDRange_New;
  platform::TEvent Event_UploadOBT;
  platform::TEvent Event_RetrieveTrackingNumber_qbqgx;
  platform::TEvent Event_RetrieveTrackingNumber_qgx;
  platform::TEvent Event_UpdateSystemConfig;

 protected:
  // What a job needs before its body may run.
  enum class JobNeeds {
    Nothing,      // runs also without a back-end host
    Host,         // skipped (Begin./End. only) without a host
    HostAndLink,  // as Host, and a link customer for its login
  };
  // The common form of a job: returns at once unless event is set; logs
  // "SubJobsThread." + name + "() Begin."; runs body unless needs rule it
  // out; logs "... End." and resets event whatever happened; a failure is
  // logged "... Failed." afterwards and does not leave the job.
  void RunJob(platform::TEvent& event, std::string_view name, JobNeeds needs, const std::function<void()>& body);
  // Makes sure a link customer is known (CustomerCheck(False) when not);
  // raises "沒有完整的 customer_id 與 auth_code. (customer_id=...)" otherwise.
  void EnsureLinkCustomer();

  // The core module the jobs work on: the first one the look-up gave, kept
  // for the life of the thread; raises while there is none yet.
  TdmQGX_SERVICE_Core& Core();
  platform::Clock& JobClock() { return *clock_; }
  // The stop flag, for a job's own pauses on the clock (set: cut short).
  platform::TEvent& StopFlag() { return stop_; }

 private:
  void Execute();
  // The kept core module, or the one the look-up gives now (then kept);
  // null while there is none.
  TdmQGX_SERVICE_Core* KeepCore();
  // Pauses up to ms on the clock; true once the stop flag is set.
  bool SleepOrStop(int ms);
  // The bodies of the two direct entry points; they do not test the event.
  void RunWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount);
  // The top-ups QueueWaybillTopUp left, whatever the event says now (a run
  // on a command thread may have reset it since).
  void RunQueuedWaybillTopUps();
  std::string RunTrackingNumberRetrieve_qbqgx(const std::string& Mode);
  // The top-up of one customer over all its dispatch types; logs its own
  // failure, so that the next customer is still served.
  void UpdateCustomerWaybillIDRange_New(const std::string& CustomerID, const std::string& AuthCode,
                                        const std::string& Code, std::int32_t ReqAmount);
  // The steps of CustomerCheck: the rules of one customer (true when the
  // dispatch types were stored), of one type, the limits of one type, and
  // the daily version report.
  bool getDispatchType(const std::string& CustomerID, const std::string& AuthCode);
  bool getDispatchInfo(const std::string& CustomerID, const std::string& AuthCode, const std::string& Type);
  bool getDispatchTaken(const std::string& CustomerID, const std::string& AuthCode, const std::string& Type);
  void SendVersionReport(TdmQGX_SERVICE_Core& core, const std::string& CustomerID, const std::string& AuthCode);

  platform::Clock* clock_;
  std::function<TdmQGX_SERVICE_Core*()> core_;
  std::atomic<TdmQGX_SERVICE_Core*> keptCore_{nullptr};
  platform::TEvent stop_;
  std::atomic<std::uint64_t> passes_{0};
  std::mutex queuedTopUpsMutex_;
  std::map<std::pair<std::string, std::string>, std::int32_t> queuedTopUps_;  // customer, code -> amount
  std::thread thread_;
};

}  // namespace qgx::gateway
