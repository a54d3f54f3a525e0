// The thread body, the pass over the job table, the common form of a job
// and the requests of the command threads. The jobs themselves live in
// files of their own (gateway/jobs/Jobs.h).
#include "gateway/jobs/SubJobsThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/LogScope.h"
#include "gateway/jobs/JobTable.h"
#include "gateway/jobs/JobThreadContext.h"

namespace qgx::gateway {

// Each unset option falls back: the system clock, a look-up that never finds a module, and the
// standard job table.
TSubJobsThread::TSubJobsThread(std::string host, std::int32_t intervalMinutes, bool qbQGX,
                               TSubJobsThreadOptions options)
    : WebServiceHost(std::move(host)),
      ScheduleIntervalMinutes(intervalMinutes),
      qbQGX_Flag(qbQGX),
      clock_(options.clock != nullptr ? options.clock : &platform::SystemClock()),
      core_(options.core ? std::move(options.core) : [] { return static_cast<TdmQGX_SERVICE_Core*>(nullptr); }),
      jobs_(options.jobs != nullptr ? *options.jobs : StandardJobTable()) {
  if (options.start) Start();
}

TSubJobsThread::~TSubJobsThread() { Stop(); }

void TSubJobsThread::Start() {
  // While the thread object is joinable a further call does nothing, so the thread starts once.
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TSubJobsThread::Terminate() { stop_.SetEvent(); }

void TSubJobsThread::Stop() {
  Terminate();
  // Called from the job thread itself the join is skipped, as std::thread::join would raise there;
  // the stop flag is still set.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TSubJobsThread::SleepOrStop(int ms) { return clock_->SleepFor(std::chrono::milliseconds(ms), &stop_); }

TdmQGX_SERVICE_Core* TSubJobsThread::KeepCore() {
  if (TdmQGX_SERVICE_Core* kept = keptCore_.load()) return kept;
  TdmQGX_SERVICE_Core* found = core_();
  if (found == nullptr) return nullptr;
  // The first module found stays, whichever thread found it.
  TdmQGX_SERVICE_Core* expected = nullptr;
  // Should two threads find a module at once, the loser returns the winner's module, so every
  // caller keeps the same one.
  return keptCore_.compare_exchange_strong(expected, found) ? found : expected;
}

TdmQGX_SERVICE_Core& TSubJobsThread::Core() {
  TdmQGX_SERVICE_Core* core = KeepCore();
  if (core == nullptr) throw qgx::Exception("The core module is not ready.");
  return *core;
}

void TSubJobsThread::Execute() {
  // Nothing of the core module is touched before it has been prepared and
  // assigned.
  while (!stop_.IsSet()) {
    // Polls the look-up once a second until it gives a module; a failing look-up is logged and the
    // wait goes on.
    if (SleepOrStop(1000)) break;
    try {
      if (KeepCore() != nullptr) break;
    } catch (const std::exception& e) {
      LogException(e, "SubJobsThread Error pre.");
    }
  }
  // A stop during the wait or the further two-second pause skips every pass.
  if (!stop_.IsSet() && !SleepOrStop(2000)) {
    LogRec("SubJobsThread Execute.");
    // Zero makes the first schedule step due at once.
    state_.LastScheduleWordTick = 0;
    while (!stop_.IsSet()) {
      RunPass();
      if (SleepOrStop(1000)) break;
    }
  }
  LogRec("SubJobsThread Terminate.");
}

JobThreadContext TSubJobsThread::PassContext() { return JobThreadContext(*this, state_); }

void TSubJobsThread::RunPass() {
  JobThreadContext ctx = PassContext();
  // A stop ends the pass after the job that is running: the core module
  // goes once the thread has left, and the jobs after it would only fail.
  try {
    for (const JobEntry& job : jobs_.pass) {
      if (stop_.IsSet()) break;
      if (RunsInMode(job.mode, qbQGX_Flag)) RunEntry(job, ctx);
    }
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread Error.");
  } catch (...) {
    LogErr("SubJobsThread Error.");
  }
  ++passes_;
}

bool TSubJobsThread::RunJob(std::string_view name) {
  const auto job =
      std::find_if(jobs_.pass.begin(), jobs_.pass.end(), [&](const JobEntry& entry) { return entry.name == name; });
  if (job == jobs_.pass.end()) return false;
  JobThreadContext ctx = PassContext();
  RunEntry(*job, ctx);
  return true;
}

void TSubJobsThread::WithPassContext(const std::function<void(JobThreadContext&)>& fn) {
  // Allowed before Start and again once Stop has joined the thread, when joinable is false.
  if (thread_.joinable()) throw std::logic_error("The job thread is running: its state is its own.");
  JobThreadContext ctx = PassContext();
  fn(ctx);
}

void TSubJobsThread::RunEntry(const JobEntry& job, JobThreadContext& ctx) {
  if (job.form == JobForm::Own)
    job.run(ctx);
  else
    RunCommonForm(job, ctx);
}

void TSubJobsThread::RunCommonForm(const JobEntry& job, JobThreadContext& ctx) {
  // job.event points to a member of TSubJobsEvents, applied here to this thread's events.
  platform::TEvent& event = events_.*job.event;
  if (!event.IsSet()) return;
  const std::string prefix = "SubJobsThread." + std::string(job.name) + "()";
  std::exception_ptr failure;
  {
    const LogScope scope(prefix);
    try {
      // Common runs without a host; the host forms without one log only Begin. and End.
      if (job.form == JobForm::Common || !WebServiceHost.empty()) {
        // A link customer that cannot be established raises here, so the job does not run and the
        // failure is logged below.
        if (job.form == JobForm::CommonHostAndLink) ctx.EnsureLinkCustomer();
        job.run(ctx);
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The reset comes after the log scope has closed and before the rethrow, so End. precedes
  // Failed. and a failed job waits until its event is set again.
  try {
    event.ResetEvent();
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    LogException(e, prefix + " Failed.");
  } catch (...) {
    LogErr(prefix + " Failed.");
  }
}

void TSubJobsThread::RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code,
                                         std::int32_t ReqAmount) {
  events_.Event_UpdateWaybillIDRange_New.SetEvent();
  // Runs on the calling thread through a JobContext, never touching the pass's state.
  jobs_.WaybillTopUp(JobContext(*this), CustomerID, Code, ReqAmount);
}

void TSubJobsThread::QueueWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount) {
  {
    platform::LockGuard lock(queuedTopUpsMutex_);
    std::int32_t& amount = queuedTopUps_[{CustomerID, Code}];
    // Requests for one customer and code merge into the largest: 5 then 3 leaves 5; a new entry
    // starts at 0, so a negative request queues 0.
    amount = std::max(amount, ReqAmount);
  }
  events_.Event_UpdateWaybillIDRange_New.SetEvent();
}

std::string TSubJobsThread::RequestTrackingNumberRetrieve_qbqgx(const std::string& Mode) {
  events_.Event_RetrieveTrackingNumber_qbqgx.SetEvent();
  // The recall runs on the caller's thread and its answer goes back to the command.
  return jobs_.CompanionRecall(JobContext(*this), Mode);
}

}  // namespace qgx::gateway
