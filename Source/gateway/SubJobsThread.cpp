// The thread body. The jobs themselves (schedule step, downloads, customer
// check, top-up, upload, recall, self-update) join RunPass as they are built.
#include "gateway/SubJobsThread.h"

#include <chrono>
#include <exception>

#include "foundation/LogFunc.h"
#include "gateway/QGX_SERVICE_Core.h"

namespace qgx::gateway {

TSubJobsThread::TSubJobsThread(std::string host, std::int32_t remainLow, std::int32_t intervalMinutes, bool qbQGX)
    : WebServiceHost(std::move(host)),
      WaybillRemainLow(remainLow),
      ScheduleIntervalMinutes(intervalMinutes),
      qbQGX_Flag(qbQGX),
      thread_([this] { Execute(); }) {}

TSubJobsThread::~TSubJobsThread() {
  Terminate();
  if (thread_.joinable()) thread_.join();
}

void TSubJobsThread::Terminate() { stop_.SetEvent(); }

bool TSubJobsThread::SleepOrStop(int ms) { return stop_.WaitFor(std::chrono::milliseconds(ms)); }

void TSubJobsThread::Execute() {
  // Nothing of the core module is touched before it has been prepared and assigned.
  while (!stop_.IsSet()) {
    if (SleepOrStop(1000)) break;
    try {
      if (dmQGX_SERVICE_Core.load() != nullptr) break;
    } catch (const std::exception& e) {
      LogException(e, "SubJobsThread Error pre.");
    }
  }
  if (!stop_.IsSet() && !SleepOrStop(2000)) {
    LogRec("SubJobsThread Execute.");
    LastScheduleWordTick = 0;
    while (!stop_.IsSet()) {
      try {
        RunPass();
      } catch (const std::exception& e) {
        LogException(e, "SubJobsThread Error.");
      }
      ++passes_;
      if (SleepOrStop(1000)) break;
    }
  }
  LogRec("SubJobsThread Terminate.");
}

void TSubJobsThread::RunPass() {
  if (qbQGX_Flag) UploadOBT();
  if (!qbQGX_Flag) UpdateWaybillIDRange_New("", "", 0);
}

}  // namespace qgx::gateway
