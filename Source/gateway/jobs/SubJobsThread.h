// TSubJobsThread: the background job thread of the gateway service. It
// waits until the core module is assigned, then makes one pass a second
// through the job table (gateway/jobs/JobTable.h), each job gated by its event
// and its mode, until it is told to stop. The core module creates it in
// Prepare and frees it in StopServer; the destructor waits until the thread
// has left its loop.
//
// Other threads reach it only through JobRequests (its events, and the
// three jobs a command runs at once); those jobs see it through a
// JobContext, which holds what is fixed or safe from any thread. Everything
// else (the link customer, the schedule's times: JobThreadState) belongs to
// the job thread, and only the jobs of its pass reach it, through the
// JobThreadContext the pass makes.
//
// A test may stand jobs of its own in (options.jobs); a test that drives the
// passes itself creates the thread without starting it and calls RunPass,
// on a ManualClock (tests/support).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "gateway/base/JobEvents.h"
#include "gateway/base/JobRequests.h"
#include "gateway/base/LockRanks.h"
#include "gateway/jobs/JobThreadState.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace qgx::gateway {

struct JobEntry;
class JobThreadContext;
struct JobTable;
class TdmQGX_SERVICE_Core;

struct TSubJobsThreadOptions {
  // Tick count, local time and pauses; the system clock when null.
  platform::Clock* clock = nullptr;
  // Where the jobs find their core module (the service's: the process-wide
  // dmQGX_SERVICE_Core); none ever when empty. The start-up wait ends once it gives a
  // module, and the jobs keep that module from then on: a stop empties the
  // process-wide reference before the thread has ended, and a job must not
  // lose its module half-way.
  std::function<TdmQGX_SERVICE_Core*()> core;
  // False: the thread is not started and the caller drives RunPass.
  bool start = true;
  // The jobs; StandardJobTable() when null. Must outlive the thread.
  const JobTable* jobs = nullptr;
};

class TSubJobsThread final : public JobRequests {
 public:
  // Stores the values and, unless options.start is false, starts the thread.
  TSubJobsThread(std::string WebServiceHost, std::int32_t ScheduleIntervalMinutes, bool qbQGX_Flag,
                 TSubJobsThreadOptions options = {});
  ~TSubJobsThread();  // Stop
  TSubJobsThread(const TSubJobsThread&) = delete;
  TSubJobsThread& operator=(const TSubJobsThread&) = delete;

  // Starts the thread (once); for objects created with options.start false.
  void Start();
  // Sets the stop flag. The thread sees it between jobs and within a second
  // in its pauses, and a download on the job thread (address database,
  // program package) is aborted; every other request to the back end (a
  // range granted, numbers returned) runs to its reply or its time-out.
  void Terminate();
  // Terminate, then wait until Execute has returned.
  void Stop();
  bool Terminated() const { return stop_.IsSet(); }

  // One pass through the job table in its order, each job in the modes its
  // entry names. A failure that escapes a job ends the pass, logged as
  // "SubJobsThread Error."; nothing leaves RunPass.
  void RunPass();
  // How many passes the thread has made (for tests and diagnostics).
  std::uint64_t Passes() const { return passes_; }
  // Runs the job of the table named name in its form, as a pass would, its
  // mode aside; a failure that escapes it passes on. False when the table
  // has no such job.
  bool RunJob(std::string_view name);
  // Runs fn on the calling thread with the context the pass gives its jobs,
  // for a caller that drives the passes itself; raises std::logic_error once
  // the thread is started, as the state is then the job thread's alone.
  void WithPassContext(const std::function<void(JobThreadContext&)>& fn);

  // ---- JobRequests ----------------------------------------------------------
  TSubJobsEvents& Events() override { return events_; }
  void RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount) override;
  void QueueWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount) override;
  std::string RequestTrackingNumberRetrieve_qbqgx(const std::string& Mode) override;
  platform::TEvent& StopEvent() override { return stop_; }

 private:
  friend class JobContext;
  friend class JobThreadContext;

  void Execute();
  // The kept core module, or the one the look-up gives now (then kept);
  // null while there is none.
  TdmQGX_SERVICE_Core* KeepCore();
  // The kept core module; raises while there is none yet.
  TdmQGX_SERVICE_Core& Core();
  // Pauses up to ms on the clock; true once the stop flag is set.
  bool SleepOrStop(int ms);
  // One entry of the table, in its form.
  void RunEntry(const JobEntry& job, JobThreadContext& ctx);
  void RunCommonForm(const JobEntry& job, JobThreadContext& ctx);
  JobThreadContext PassContext();

  // ---- the fields: fixed for the life of the thread, then its own ----------
  const std::string WebServiceHost;
  const std::int32_t ScheduleIntervalMinutes;
  const bool qbQGX_Flag;
  JobThreadState state_;  // touched only through the pass's JobThreadContext
  TSubJobsEvents events_;

  platform::Clock* clock_;
  std::function<TdmQGX_SERVICE_Core*()> core_;
  const JobTable& jobs_;
  std::atomic<TdmQGX_SERVICE_Core*> keptCore_{nullptr};
  platform::TEvent stop_;
  std::atomic<std::uint64_t> passes_{0};
  platform::Mutex queuedTopUpsMutex_{lock_ranks::kQueuedTopUps};
  // customer, code -> amount
  std::map<std::pair<std::string, std::string>, std::int32_t> queuedTopUps_ QGX_GUARDED_BY(queuedTopUpsMutex_);
  std::thread thread_;
};

}  // namespace qgx::gateway
