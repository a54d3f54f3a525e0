// The recall of the gateway's own number ranges (outside qbQGX mode): a
// range that has lain untouched for R_Day days goes back while the
// customer keeps more than Safe + Single numbers of its type; whatever is
// left of a range after T_Day days goes back in any case, and the type is
// then marked in customer.dispatchflag until clearblack clears it.
//
// A range is taken out of allocation before it travels: under the
// allocation lock it is closed by its row id where it still stands as it
// was chosen (two customers may hold ranges that start or stand at the same
// number), and only a range so taken is sent. It is opened again, at the
// current it was sent with, only where the numbers surely did not go back
// (NumbersSurelyNotTaken: no connection, an HTTP error status, a refusal, a
// count that does not match). After a time-out, an "ok" without a count or
// any other answer that leaves it open, the range stays closed, as after a
// stop or a kill in between: those numbers are lost, and none is ever
// handed out while the back end may count it as returned. The customer's
// FRangeExchange_Lock keeps its top-ups and other recalls out from the
// choice of a range to its end. The numbers go back under the login of the
// customer whose range it is, and the stop is tested before each exchange.
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/base/LogScope.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"
#include "gateway/jobs/RecallRules.h"
#include "gateway/numbers/RecallSenders.h"
#include "gateway/numbers/WaybillNumbers.h"
#include "maindb/Customers.h"
#include "maindb/Schema.h"
#include "maindb/WaybillRanges.h"
#include "platform/Event.h"
#include "platform/ScopeExit.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;

const std::string kStep = "SubJobsThread.Retrieve_TrackingNumber_qgx.";

using Range = maindb::RangeToRecall;

// The newest open range of the customer and type dated on or before date,
// for the age rule only one nobody has taken from. Logged as logPrefix +
// " ==> " + its numbers from current to end, or + " ==> no data".
std::optional<Range> ChooseRange(Database& db, const std::string& customerId, const std::string& type,
                                 const std::string& date, bool untouchedOnly, const std::string& logPrefix) {
  auto range = maindb::NewestRangeDatedBy(db, customerId, type, date, untouchedOnly);
  LogRec(range ? logPrefix + " ==> " + range->current + "," + range->end : logPrefix + " ==> no data");
  return range;
}

// Sends the two bounds of a range under the customer's own login; true once
// the back end has confirmed them.
bool SendRange(const CommandContext& core, const std::string& customerId, const std::string& from,
               const std::string& to) {
  NameValueList request;
  NameValueList reply;
  request.Add("customer_id=" + customerId);
  request.Add("tracking_number=" + from + "," + to);
  return ProcessCmd_RetrieveTrackingNumber_qgx(core, request, reply, 2);
}

// Takes the chosen range out of allocation; false (logged) when an
// allocation has moved it since it was chosen, or the statement failed.
bool TakeRange(const CommandContext& core, const Range& range) {
  bool taken = false;
  try {
    const TWaybillNumbers::AllocationLock idLock(core.Numbers());
    taken = core.WithMainDb([&](Database& db) { return maindb::TakeRangeForRecall(db, range.id, range.currentValue); });
  } catch (const std::exception& e) {
    LogException(e, std::string("更新tsTracking_number狀態失敗。") + maindb::kTakeRangeForRecallSql);
    return false;
  }
  if (!taken)
    LogErr("waybill_range id=" + std::to_string(range.id) + " changed before it was returned; left as it stands.");
  return taken;
}

// Gives a taken range back to allocation, at the current it was sent with.
// A failure is logged: the range then stays out of use (numbers lost, never
// handed out twice).
void ReopenRange(const CommandContext& core, const Range& range) {
  try {
    const TWaybillNumbers::AllocationLock idLock(core.Numbers());
    core.WithMainDb([&](Database& db) { maindb::ReopenRecalledRange(db, range.id, range.currentValue); });
    LogRec("waybill_range id=" + std::to_string(range.id) + " was not taken back; open again at " + range.current +
           ".");
  } catch (const std::exception& e) {
    LogException(e, std::string("更新tsTracking_number狀態失敗。") + maindb::kReopenRecalledRangeSql);
  }
}

// The range stays closed though the back end did not confirm it.
void LogKeptClosed(const Range& range) {
  LogErr("waybill_range id=" + std::to_string(range.id) + " stays closed from " + range.current +
         ": the back end may have taken it back.");
}

// After a failed exchange the range opens again only where its numbers
// surely did not go back.
void AfterFailedExchange(const CommandContext& core, const Range& range, const std::exception& failure) {
  if (NumbersSurelyNotTaken(failure))
    ReopenRange(core, range);
  else
    LogKeptClosed(range);
}

class RangeRecall {
 public:
  RangeRecall(const CommandContext& core, platform::Clock& clock, std::function<bool()> stopRequested)
      : core_(core), clock_(clock), stopRequested_(std::move(stopRequested)) {}

  // Whether waybill_range has its create_time column; adds it when not.
  bool Check_CreateTime() {
    const LogScope scope(kStep + "Check_CreateTime", LogScope::EndOn::Return);
    bool present = false;
    try {
      present = core_.WithMainDb([](Database& db) { return maindb::WaybillRangeHasCreateTime(db); });
    } catch (const std::exception& e) {
      LogException(e, kStep + "Check_CreateTime Failed.");
    }
    if (!present) Create_CreateTime();
    return present;
  }

  // Ranges the recall sees for the first time are dated today (local date,
  // as the rules count the days in local dates).
  void Set_CreateTime() {
    const LogScope scope(kStep + "Set_CreateTime", LogScope::EndOn::Return);
    try {
      core_.WithMainDb([&](Database& db) { maindb::DateUndatedRanges(db, LocalDateBefore(clock_, 0)); });
      LogRec("Set_CreateTime OK");
    } catch (const std::exception& e) {
      LogException(e, kStep + "Set_CreateTime Failed.");
    }
  }

  // The customer of the first open range, whose types are then recalled.
  // A rule that is not an integer leaves the job.
  void getRaminData() {
    const LogScope scope(kStep + "getRaminData", LogScope::EndOn::Return);
    std::string customerId;
    try {
      customerId = core_.WithMainDb([](Database& db) { return maindb::FirstOpenRangeCustomer(db); });
    } catch (const std::exception& e) {
      LogException(e, kStep + "getRaminData Failed.");
    }
    if (!customerId.empty()) {
      for (const std::string& type : core_.GetCustomerDispatchTypes(customerId)) {
        if (stopRequested_()) return;
        const RecallRules rules = ReadRecallRules(core_, customerId, type);
        Retrieve(customerId, type, rules.Safe, rules.Single, rules.R_Day);
        if (stopRequested_()) return;
        Retrieve_Terminate(customerId, type, rules.T_Day);
      }
    }
  }

 private:
  void Create_CreateTime() {
    try {
      core_.WithMainDb([](Database& db) { maindb::AddWaybillRangeCreateTime(db); });
      LogRec("Create_CreateTime Added Create_time column");
    } catch (const std::exception& e) {
      LogException(e, kStep + "Create_CreateTime Failed.");
    }
  }

  // The age rule: at most one untouched range, the newest of those old
  // enough, while the customer keeps a whole batch above the safety level.
  void Retrieve(const std::string& C, const std::string& T, std::int32_t Safe, std::int32_t Single,
                std::int32_t R_Day) {
    try {
      const TWaybillNumbers::ExchangeLock exchange(core_.Numbers(), C);
      const auto range = core_.WithMainDb([&](Database& db) -> std::optional<Range> {
        const std::int64_t remain = OpenRemain(db, C, T);
        if (remain - Safe < Single) {
          LogRec("SubJobsThread.TrackingNumber_Retrieve_qbqgx.Retrieve Current=" + std::to_string(remain) +
                 " Safe=" + std::to_string(Safe) + " Section=" + std::to_string(Single) + "  Exit.");
          return std::nullopt;
        }
        return ChooseRange(db, C, T, LocalDateBefore(clock_, R_Day), true, "retriveve tracking_number");
      });
      if (!range || !TakeRange(core_, *range)) return;
      bool confirmed = false;
      try {
        confirmed = SendRange(core_, C, range->start, range->end);
      } catch (const std::exception& e) {
        AfterFailedExchange(core_, *range, e);
        throw;
      }
      if (!confirmed) {
        LogRec("SubJobsThread.TrackingNumber_Retrieve_qbqgx.Retrieve Server connect error ");
        LogKeptClosed(*range);
        return;
      }
      LogRec("set tracking_number Retrieve => " + range->start);
    } catch (const std::exception& e) {
      LogException(e, kStep + "Retrieve(" + C + "," + T + ") Failed.");
    }
  }

  // The deadline rule: the rest of the newest range older than T_Day days,
  // taken from or not; the type is then marked for the customer. An "ok"
  // without a count marks as a confirmed one does; a failed exchange marks
  // nothing.
  void Retrieve_Terminate(const std::string& C, const std::string& T, std::int32_t T_Day) {
    try {
      const TWaybillNumbers::ExchangeLock exchange(core_.Numbers(), C);
      const auto range = core_.WithMainDb([&](Database& db) {
        return ChooseRange(db, C, T, LocalDateBefore(clock_, T_Day), false, "Retrieve_Terminate tracking_number");
      });
      if (!range || !TakeRange(core_, *range)) return;
      try {
        if (!SendRange(core_, C, range->current, range->end))
          LogRec("SubJobsThread.TrackingNumber_Retrieve_qbqgx.Retrieve_Terminate Server connect error ");
      } catch (const std::exception& e) {
        AfterFailedExchange(core_, *range, e);
        throw;
      }
      LogRec("set tracking_number Retrieve_Terminate => " + range->current);
      core_.WithMainDb([&](Database& db) {
        try {
          maindb::AppendDispatchFlag(db, C, T);
          LogRec("set dispatch_flag => " + C + "," + T);
        } catch (const std::exception& e) {
          LogException(e, std::string("更新不配號失敗。") + maindb::kAppendDispatchFlagSql);
        }
      });
    } catch (const std::exception& e) {
      LogException(e, kStep + "Retrieve_Terminate(" + C + "," + T + ") Failed.");
    }
  }

  // The numbers left in the customer's open ranges of the type; raises when
  // there is no open range.
  static std::int64_t OpenRemain(Database& db, const std::string& C, const std::string& T) {
    const auto remain = maindb::RemainingNumbers(db, C, T);
    if (!remain) throw qgx::Exception("No open range of type " + T + " for " + C + ".");
    return *remain;
  }

  const CommandContext& core_;
  platform::Clock& clock_;
  std::function<bool()> stopRequested_;
};

}  // namespace

void jobs::TrackingNumber_Retrieve_qgx(JobThreadContext& ctx) {
  platform::TEvent& event = ctx.Events().Event_RetrieveTrackingNumber_qgx;
  if (!event.IsSet()) return;
  // The event is reset on every path.
  const platform::ScopeExit reset([&event] { event.ResetEvent(); });
  const LogScope scope("SubJobsThread.TrackingNumber_Retrieve_qgx()", LogScope::EndOn::Return);
  RangeRecall recall(ctx.Core(), ctx.clock(), [&ctx] { return ctx.Terminated(); });
  // A run that had to add the column finds every range undated; the next
  // run dates them and recalls from then on.
  if (recall.Check_CreateTime()) {
    recall.Set_CreateTime();
    recall.getRaminData();
  }
}

}  // namespace qgx::gateway
