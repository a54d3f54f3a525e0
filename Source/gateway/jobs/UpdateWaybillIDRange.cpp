// The tracking-number top-up: for every customer (the schedule step's run
// "ALL") or for one customer (an allocation that needs numbers), each
// dispatch type whose D_Flag allows automatic allocation gets new ranges from
// the back end while fewer numbers than its Safe level, or than the
// allocation asks for, are open.
//
// The loop counts its progress from what the database holds after each
// grant, ends at the first grant that stored nothing (none, a single number,
// an inverted range, a repeated one) and makes at most
// kMaxRangeRequestsPerType requests per type and run, and none once the
// stop flag is set. Each customer's turn
// holds the customer's FRangeExchange_Lock, so top-ups and recalls of one
// customer never overlap; the
// allocation lock is held only to count and to store, so allocations and
// counts go on while a top-up waits for the back end.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/backend/BackEndQueries.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/LogScope.h"
#include "gateway/base/SqlFailText.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/Jobs.h"
#include "gateway/numbers/WaybillID.h"
#include "gateway/numbers/WaybillNumbers.h"
#include "maindb/Customers.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;

using Customer = maindb::CustomerLoginRow;

// The customers of the view with their first authorisation code, those with
// the fewest open numbers (none at all first) leading. A failed read is
// logged, and what was read until then is served.
std::vector<Customer> CustomersByRemain(const CommandContext& core) {
  std::vector<Customer> customers;
  try {
    core.WithMainDb([&](Database& db) {
      std::set<std::string> seen;
      maindb::VisitLoginsByRemain(db, [&](const maindb::CustomerLoginRow& login) {
        if (seen.insert(login.customerId).second) customers.push_back(login);
      });
    });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(maindb::kLoginsByRemainSql));
  }
  return customers;
}

void LogRemainSummary(const CommandContext& core, const std::string& customerId) {
  try {
    core.WithMainDb([&](Database& db) {
      maindb::VisitRemainByType(db, customerId, [&](const std::string& type, std::optional<std::int64_t> remain) {
        LogRec("已更新" + customerId + "託運單號，" + type + "類託運單剩餘" + (remain ? std::to_string(*remain) : "") +
               "個.");
      });
    });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(maindb::kRemainByTypeSql));
  }
}

// The top-up of one customer over all its dispatch types; logs its own
// failure, so that the next customer is still served.
void UpdateCustomerWaybillIDRange_New(const JobContext& ctx, const CommandContext& core, const std::string& CustomerID,
                                      const std::string& AuthCode, const std::string& /*Code*/,
                                      std::int32_t ReqAmount) {
  const TWaybillNumbers::ExchangeLock exchange(core.Numbers(), CustomerID);
  // The allocation lock only to count and to store, never over a request.
  const auto CountOpen = [&](const std::string& Type) {
    const TWaybillNumbers::AllocationLock idLock(core.Numbers());
    return GetWaybillRemain(core, CustomerID, Type);
  };
  // One range request for Type; true when a range was stored. The explicit
  // top-up sends 0 as the remaining count, the periodic one what is open.
  const auto RequestNewRange = [&](const std::string& Type, std::int32_t Amount, std::int64_t Remain) {
    std::int64_t StartNo = 0, EndNo = 0, Kind = 1;
    RequestDispatchNew3G(ctx.WebServiceHost(), CustomerID, AuthCode, Type, Amount != 0 ? 0 : Remain, StartNo, EndNo,
                         Kind);
    const std::string range = std::to_string(StartNo) + "~" + std::to_string(EndNo);
    LogRec("Update Customer waybill range. Customer=[" + CustomerID + "], " + Type + "=" + range);
    bool stored = false;
    {
      const TWaybillNumbers::AllocationLock idLock(core.Numbers());
      stored = AddWaybillRange(core, CustomerID, Type, StartNo, EndNo, Kind);
    }
    core.AddUpdateLog(1, "自動補充託運單號(契客代號=[" + CustomerID + "]" + Type + "," + range + ")");
    return stored;
  };

  try {
    // The code does not narrow the run: an explicit top-up looks at every
    // dispatch type of the customer with the amount it asks for.
    for (const std::string& type : core.GetCustomerDispatchTypes(CustomerID)) {
      std::int64_t remain = CountOpen(type);
      const std::int32_t safe = core.GetSystemConfigInteger(CustomerID, type, "Safe");
      std::string dFlag;
      core.GetSystemConfigTag(CustomerID, type, "D_Flag", dFlag);
      if (dFlag != "false" || !(safe > remain || remain < ReqAmount)) continue;

      const bool explicitTopUp = ReqAmount != 0 && remain < ReqAmount;
      const std::int64_t wanted = explicitTopUp ? ReqAmount : safe;
      // A stop lets the request on the wire finish and store its grant, but
      // starts no other.
      for (int requests = 0; remain < wanted && requests < jobs::kMaxRangeRequestsPerType && !ctx.Terminated();
           ++requests) {
        if (!RequestNewRange(type, explicitTopUp ? ReqAmount : 0, remain)) break;
        // Counted again: a range of a new kind has closed the old ones, and
        // allocations go on meanwhile.
        remain = CountOpen(type);
      }
    }
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread.UpdateCustomerWaybillIDRange_New() Failed.");
    return;
  }
  LogRemainSummary(core, CustomerID);
}

}  // namespace

// Runs on the job thread and on command threads alike, so it sees only
// what any thread may use of the job thread (its host, its event and its
// stop flag are what it touches).
void jobs::UpdateWaybillIDRange_New(const JobContext& ctx, const std::string& CustomerID, const std::string& Code,
                                    std::int32_t ReqAmount) {
  try {
    {
      const LogScope scope("SubJobsThread.UpdateWaybillIDRange_New()", LogScope::EndOn::Return);
      LogRec("CustomerID =>" + CustomerID + ",Code=>" + Code + ",ReqAmount=>" + std::to_string(ReqAmount));
      if (!ctx.WebServiceHost().empty()) {
        const std::string only = CustomerID == "ALL" ? std::string() : CustomerID;
        const bool oneCustomer = !only.empty() && !Code.empty() && ReqAmount != 0;
        const JobCoreContext& core = ctx.Core();
        for (const Customer& customer : CustomersByRemain(core)) {
          if (ctx.Terminated()) break;
          if (!oneCustomer) {
            UpdateCustomerWaybillIDRange_New(ctx, core, customer.customerId, customer.authCode, "", 0);
          } else if (customer.customerId == only) {
            UpdateCustomerWaybillIDRange_New(ctx, core, customer.customerId, customer.authCode, Code, ReqAmount);
          }
        }
      }
    }
    ctx.Events().Event_UpdateWaybillIDRange_New.ResetEvent();
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread.UpdateWaybillIDRange_New() Failed.");
  }
}

// The top-ups the commands left, whatever the event says now (a run on a
// command thread may have reset it since).
void jobs::RunQueuedWaybillTopUps(JobThreadContext& ctx) {
  for (const auto& [key, amount] : ctx.TakeQueuedWaybillTopUps()) {
    if (ctx.Terminated()) return;
    UpdateWaybillIDRange_New(ctx, key.first, key.second, amount);
  }
}

}  // namespace qgx::gateway
