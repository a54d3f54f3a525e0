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
#include "gateway/base/ProgramFiles.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"
#include "platform/Clock.h"

namespace qgx::gateway {
namespace {

// The calendar day of a local date-time value.
std::int64_t DayOf(double value) { return static_cast<std::int64_t>(std::floor(value)); }

// True when three hours ago was another day, that is before 03:00.
bool BeforeThreeInTheMorning(double now) { return DayOf(now - 180.0 / (24 * 60)) != DayOf(now); }

// Frees the binding and creates it again, under the binding lock, between
// two address requests.
void RecreateBinding(const JobCoreContext& core) {
  core.WithBindingBetweenRequests([](TBindingState& state) {
    try {
      auto old = std::move(state.Kemu5Qel_DLL);  // the reference is emptied first
      old.reset();
    } catch (const std::exception& e) {
      LogException(e, "Free GenKemu5 module fail.");
    }
    const std::string database = program_files::AddressDb();
    LogRec("Load GenKemu5 => " + database);
    try {
      state.Kemu5Qel_DLL = MakeBinding(database, state.clock);
    } catch (const std::exception& e) {
      throw qgx::Exception("Create GenKemu5 module fail. " + ExceptionClassName(e) + ":" + e.what());
    }
  });
}

}  // namespace

void jobs::ScheduleWork(JobThreadContext& ctx) {
  TSubJobsEvents& events = ctx.Events();
  const std::uint32_t now = ctx.clock().TickCount();
  // Unsigned difference: a wrap of the tick counter between two steps is harmless.
  const std::uint32_t elapsed = now - ctx.LastScheduleWordTick();
  const bool due =
      events.Event_ScheduleWork.IsSet() || ctx.LastScheduleWordTick() == 0 ||
      static_cast<std::int64_t>(elapsed) >= static_cast<std::int64_t>(ctx.ScheduleIntervalMinutes()) * 60000;
  if (!due) return;

  ctx.LastScheduleWordTick() = now;
  events.Event_ScheduleWork.ResetEvent();
  std::exception_ptr failure;
  {
    const LogScope scope("SubJobsThread.ScheduleWork()");
    try {
      const JobCoreContext& core = ctx.Core();
      core.CheckQgxDBIntegrity();
      core.CheckAddressDBIntegrity();

      // Every step before 03:00 renews it, not only the first of the night.
      if (BeforeThreeInTheMorning(ctx.clock().Now())) RecreateBinding(core);

      if (!ctx.WebServiceHost().empty()) {
        const double today = std::floor(ctx.clock().Now());
        if (ctx.LastScheduleUploadTime() == 0 || today > ctx.LastScheduleUploadTime() || ctx.LinkCustomerID().empty() ||
            ctx.LinkAuthCode().empty()) {
          ctx.CustomerCheck(true);
          ctx.LastScheduleUploadTime() = today;
        }

        const bool qbQGX = ctx.qbQGX_Flag();
        events.Event_UpdateSystemConfig.SetEvent();
        events.Event_CheckAndDownloadQgx.SetEvent();
        events.Event_CheckAndDownloadAddressDB.SetEvent();
        if (!qbQGX) events.Event_CheckVornVersion.SetEvent();
        if (qbQGX) {
          events.Event_UploadOBT.SetEvent();
          events.Event_RetrieveTrackingNumber_qbqgx.SetEvent();
        }
        if (!qbQGX) {
          events.Event_RetrieveTrackingNumber_qgx.SetEvent();
          // The periodic top-up of every customer, at once; it runs whether or
          // not a command's top-up has reset the event meanwhile.
          ctx.RequestWaybillTopUp("ALL", "", 0);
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
