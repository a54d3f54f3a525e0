// TSubJobsThread: the background job thread of the gateway service. It
// waits until the core module is assigned, then makes one pass a second
// through its jobs, each gated by a manual-reset event, until it is told to
// stop. The core module creates it in Prepare and frees it in StopServer;
// the destructor waits until the thread has left its loop.
//
// Other threads touch the object only through its events (thread-safe).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/Event.h"

namespace qgx::gateway {

class TSubJobsThread {
 public:
  // Stores the values and starts the thread at once.
  TSubJobsThread(std::string WebServiceHost, std::int32_t WaybillRemainLow, std::int32_t ScheduleIntervalMinutes,
                 bool qbQGX_Flag);
  ~TSubJobsThread();  // Terminate, then wait for Execute to return
  TSubJobsThread(const TSubJobsThread&) = delete;
  TSubJobsThread& operator=(const TSubJobsThread&) = delete;

  // Sets the stop flag; the thread sees it within a second.
  void Terminate();
  // Tracking-number top-up, gated by Event_UpdateWaybillIDRange_New; also
  // run on a command thread by query_waybill_id_range right after it has
  // signalled the event.
  void UpdateWaybillIDRange_New(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount);
  // Upload of the companion product's printed waybills, gated by Event_UploadOBT.
  void UploadOBT();

  // How many passes the thread has made (for tests and diagnostics).
  std::uint64_t Passes() const { return passes_; }

  std::string WebServiceHost;
  std::int32_t WaybillRemainLow;
  std::int32_t ScheduleIntervalMinutes;
  std::uint32_t LastScheduleWordTick = 0;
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

 private:
  void Execute();
  // Sleeps up to ms, returning early (true) once the stop flag is set.
  bool SleepOrStop(int ms);
  // One pass through the jobs.
  void RunPass();

  platform::TEvent stop_;
  std::atomic<std::uint64_t> passes_{0};
  std::thread thread_;
};

}  // namespace qgx::gateway
