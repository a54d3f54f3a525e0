// ScheduleWork: the schedule step of the job thread. Once an interval (or
// when forced through Event_ScheduleWork) it checks both databases, renews
// the address-parser binding in the small hours (so the library's parse log
// gets the new day's name), runs the daily customer check and signals the
// periodic jobs of the mode.
#include <cmath>
#include <cstdint>
#include <exception>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/base/LogScope.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/SubJobsThread.h"

namespace qgx::gateway {
namespace {

// The calendar day of a local date-time value.
std::int64_t DayOf(double value) { return static_cast<std::int64_t>(std::floor(value)); }

// True when three hours ago was another day, that is before 03:00.
bool BeforeThreeInTheMorning(double now) { return DayOf(now - 180.0 / (24 * 60)) != DayOf(now); }

// Frees the binding and creates it again, under the binding lock.
void RecreateBinding(TdmQGX_SERVICE_Core& core) {
  core.WithBinding([](TBindingState& state) {
    try {
      auto old = std::move(state.Kemu5Qel_DLL);  // the reference is emptied first
      old.reset();
    } catch (const std::exception& e) {
      LogException(e, "Free GenKemu5 module fail.");
    }
    const std::string database = GetAppDir() + "Data/address.sqlite";
    LogRec("Load GenKemu5 => " + database);
    try {
      state.Kemu5Qel_DLL = std::make_unique<TKemu5Qel_DLL>(database, GetAppDir() + "Log/");
    } catch (const std::exception& e) {
      throw qgx::Exception("Create GenKemu5 module fail. " + ExceptionClassName(e) + ":" + e.what());
    }
  });
}

}  // namespace

void TSubJobsThread::ScheduleWork() {
  const std::uint32_t now = JobClock().TickCount();
  // Unsigned difference: a wrap of the tick counter between two steps is harmless.
  const std::uint32_t elapsed = now - LastScheduleWordTick;
  const bool due = Event_ScheduleWork.IsSet() || LastScheduleWordTick == 0 ||
                   static_cast<std::int64_t>(elapsed) >= static_cast<std::int64_t>(ScheduleIntervalMinutes) * 60000;
  if (!due) return;

  LastScheduleWordTick = now;
  Event_ScheduleWork.ResetEvent();
  std::exception_ptr failure;
  {
    const LogScope scope("SubJobsThread.ScheduleWork()");
    try {
      TdmQGX_SERVICE_Core& core = Core();
      core.CheckQgxDBIntegrity();
      core.CheckAddressDBIntegrity();

      // Every step before 03:00 renews it, not only the first of the night.
      if (BeforeThreeInTheMorning(JobClock().Now())) RecreateBinding(core);

      if (!WebServiceHost.empty()) {
        const double today = std::floor(JobClock().Now());
        if (LastScheduleUploadTime == 0 || today > LastScheduleUploadTime || LinkCustomerID.empty() ||
            LinkAuthCode.empty()) {
          CustomerCheck(true);
          LastScheduleUploadTime = today;
        }

        Event_UpdateSystemConfig.SetEvent();
        Event_CheckAndDownloadQgx.SetEvent();
        Event_CheckAndDownloadAddressDB.SetEvent();
        if (!qbQGX_Flag) Event_CheckVornVersion.SetEvent();
        if (qbQGX_Flag) {
          Event_UploadOBT.SetEvent();
          Event_RetrieveTrackingNumber_qbqgx.SetEvent();
        }
        if (!qbQGX_Flag) {
          Event_RetrieveTrackingNumber_qgx.SetEvent();
          // The periodic top-up of every customer, at once; it runs whether or
          // not a command's top-up has reset the event meanwhile.
          RequestWaybillTopUp("ALL", "", 0);
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      LogException(e, "SubJobsThread.ScheduleWork() Failed.");
    } catch (...) {
      LogErr("SubJobsThread.ScheduleWork() Failed.");
    }
  }
}

}  // namespace qgx::gateway
