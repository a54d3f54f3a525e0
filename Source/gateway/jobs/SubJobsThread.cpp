// The thread body, the pass of the eleven jobs and the common form that the
// jobs share. The jobs themselves live in files of their own.
#include "gateway/jobs/SubJobsThread.h"

#include <chrono>
#include <exception>

#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/LogScope.h"
#include "gateway/core/QGX_SERVICE_Core.h"

namespace qgx::gateway {

TSubJobsThread::TSubJobsThread(std::string host, std::int32_t remainLow, std::int32_t intervalMinutes, bool qbQGX,
                               TSubJobsThreadOptions options)
    : WebServiceHost(std::move(host)),
      WaybillRemainLow(remainLow),
      ScheduleIntervalMinutes(intervalMinutes),
      qbQGX_Flag(qbQGX),
      clock_(options.clock != nullptr ? options.clock : &platform::SystemClock()),
      core_(options.core ? std::move(options.core) : [] { return dmQGX_SERVICE_Core.load(); }) {
  if (options.start) Start();
}

TSubJobsThread::~TSubJobsThread() { Stop(); }

void TSubJobsThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TSubJobsThread::Terminate() { stop_.SetEvent(); }

void TSubJobsThread::Stop() {
  Terminate();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TSubJobsThread::SleepOrStop(int ms) { return clock_->SleepFor(std::chrono::milliseconds(ms), &stop_); }

TdmQGX_SERVICE_Core* TSubJobsThread::KeepCore() {
  if (TdmQGX_SERVICE_Core* kept = keptCore_.load()) return kept;
  TdmQGX_SERVICE_Core* found = core_();
  if (found == nullptr) return nullptr;
  // The first module found stays, whichever thread found it.
  TdmQGX_SERVICE_Core* expected = nullptr;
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
    if (SleepOrStop(1000)) break;
    try {
      if (KeepCore() != nullptr) break;
    } catch (const std::exception& e) {
      LogException(e, "SubJobsThread Error pre.");
    }
  }
  if (!stop_.IsSet() && !SleepOrStop(2000)) {
    LogRec("SubJobsThread Execute.");
    LastScheduleWordTick = 0;
    while (!stop_.IsSet()) {
      RunPass();
      if (SleepOrStop(1000)) break;
    }
  }
  LogRec("SubJobsThread Terminate.");
}

void TSubJobsThread::RunPass() {
  // A stop ends the pass after the job that is running: the core module
  // goes once the thread has left, and the jobs after it would only fail.
  const std::function<void()> jobs[] = {
      [this] { ScheduleWork(); },
      [this] { CheckAndDownloadAddressDB(); },
      [this] { UpdateSystemConfig(); },
      [this] { CheckCustomerInfo(); },
      [this] { if (!qbQGX_Flag) CheckVornVersion(); },
      [this] { UpdateLocalAddressDB(); },
      [this] { if (qbQGX_Flag) UploadOBT(); },
      [this] { if (qbQGX_Flag) TrackingNumber_Retrieve_qbqgx(""); },
      [this] { if (!qbQGX_Flag) TrackingNumber_Retrieve_qgx(); },
      [this] {
        if (!qbQGX_Flag) UpdateWaybillIDRange_New("", "", 0);
        RunQueuedWaybillTopUps();
      },
      [this] { CheckAndDownloadQgx(); },
  };
  try {
    for (const auto& job : jobs) {
      if (stop_.IsSet()) break;
      job();
    }
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread Error.");
  } catch (...) {
    LogErr("SubJobsThread Error.");
  }
  ++passes_;
}

void TSubJobsThread::RunJob(platform::TEvent& event, std::string_view name, JobNeeds needs,
                            const std::function<void()>& body) {
  if (!event.IsSet()) return;
  const std::string prefix = "SubJobsThread." + std::string(name) + "()";
  std::exception_ptr failure;
  {
    const LogScope scope(prefix);
    try {
      if (needs == JobNeeds::Nothing || !WebServiceHost.empty()) {
        if (needs == JobNeeds::HostAndLink) EnsureLinkCustomer();
        body();
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  try {
    event.ResetEvent();
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    LogException(e, prefix + " Failed.");
  } catch (...) {
    LogErr(prefix + " Failed.");
  }
}

void TSubJobsThread::EnsureLinkCustomer() {
  if (LinkCustomerID.empty() || LinkAuthCode.empty()) CustomerCheck(false);
  if (LinkCustomerID.empty() || LinkAuthCode.empty())
    throw qgx::Exception("沒有完整的 customer_id 與 auth_code. (customer_id=" + LinkCustomerID + ")");
}

}  // namespace qgx::gateway
