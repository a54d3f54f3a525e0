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
#include "gateway/base/CommandContext.h"
#include "gateway/base/LogScope.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/SubJobsThread.h"
#include "gateway/numbers/WaybillID.h"
#include "maindb/Customers.h"

namespace qgx::gateway {
namespace {

using platform::sqlite::Database;

using Customer = maindb::CustomerLoginRow;

// The customers of the view with their first authorisation code, those with
// the fewest open numbers (none at all first) leading. A failed read is
// logged, and what was read until then is served.
std::vector<Customer> CustomersByRemain(TdmQGX_SERVICE_Core& core) {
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

void LogRemainSummary(TdmQGX_SERVICE_Core& core, const std::string& customerId) {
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

}  // namespace

void TSubJobsThread::UpdateWaybillIDRange_New(const std::string& CustomerID, const std::string& Code,
                                              std::int32_t ReqAmount) {
  if (!Event_UpdateWaybillIDRange_New.IsSet()) return;
  // The pass calls without a customer every second; only the calls with a
  // customer do work, so the pass must leave the event to them.
  if (CustomerID.empty()) return;
  RunWaybillTopUp(CustomerID, Code, ReqAmount);
}

void TSubJobsThread::RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code,
                                         std::int32_t ReqAmount) {
  Event_UpdateWaybillIDRange_New.SetEvent();
  RunWaybillTopUp(CustomerID, Code, ReqAmount);
}

void TSubJobsThread::QueueWaybillTopUp(const std::string& CustomerID, const std::string& Code,
                                       std::int32_t ReqAmount) {
  {
    std::lock_guard lock(queuedTopUpsMutex_);
    std::int32_t& amount = queuedTopUps_[{CustomerID, Code}];
    amount = std::max(amount, ReqAmount);
  }
  Event_UpdateWaybillIDRange_New.SetEvent();
}

void TSubJobsThread::RunQueuedWaybillTopUps() {
  std::map<std::pair<std::string, std::string>, std::int32_t> queued;
  {
    std::lock_guard lock(queuedTopUpsMutex_);
    queued.swap(queuedTopUps_);
  }
  for (const auto& [key, amount] : queued) {
    if (stop_.IsSet()) return;
    RunWaybillTopUp(key.first, key.second, amount);
  }
}

void TSubJobsThread::RunWaybillTopUp(const std::string& CustomerID, const std::string& Code,
                                     std::int32_t ReqAmount) {
  try {
    {
      const LogScope scope("SubJobsThread.UpdateWaybillIDRange_New()", LogScope::EndOn::Return);
      LogRec("CustomerID =>" + CustomerID + ",Code=>" + Code + ",ReqAmount=>" + std::to_string(ReqAmount));
      if (!WebServiceHost.empty()) {
        const std::string only = CustomerID == "ALL" ? std::string() : CustomerID;
        const bool oneCustomer = !only.empty() && !Code.empty() && ReqAmount != 0;
        TdmQGX_SERVICE_Core& core = Core();
        for (const Customer& customer : CustomersByRemain(core)) {
          if (Terminated()) break;
          if (!oneCustomer) {
            UpdateCustomerWaybillIDRange_New(customer.customerId, customer.authCode, "", 0);
          } else if (customer.customerId == only) {
            UpdateCustomerWaybillIDRange_New(customer.customerId, customer.authCode, Code, ReqAmount);
          }
        }
      }
    }
    Event_UpdateWaybillIDRange_New.ResetEvent();
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread.UpdateWaybillIDRange_New() Failed.");
  }
}

void TSubJobsThread::UpdateCustomerWaybillIDRange_New(const std::string& CustomerID, const std::string& AuthCode,
                                                      const std::string& /*Code*/, std::int32_t ReqAmount) {
  TdmQGX_SERVICE_Core& core = Core();
  const auto exchange = core.Numbers().LockExchange(CustomerID);
  // The allocation lock only to count and to store, never over a request.
  const auto CountOpen = [&](const std::string& Type) {
    const auto idLock = core.Numbers().LockAllocation();
    return GetWaybillRemain(core, CustomerID, Type);
  };
  // One range request for Type; true when a range was stored. The explicit
  // top-up sends 0 as the remaining count, the periodic one what is open.
  const auto RequestNewRange = [&](const std::string& Type, std::int32_t Amount, std::int64_t Remain) {
    std::int64_t StartNo = 0, EndNo = 0, Kind = 1;
    RequestDispatchNew3G(WebServiceHost, CustomerID, AuthCode, Type, Amount != 0 ? 0 : Remain, StartNo, EndNo,
                         Kind);
    const std::string range = std::to_string(StartNo) + "~" + std::to_string(EndNo);
    LogRec("Update Customer waybill range. Customer=[" + CustomerID + "], " + Type + "=" + range);
    bool stored = false;
    {
      const auto idLock = core.Numbers().LockAllocation();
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
      WaybillRemainLow = safe;
      std::string dFlag;
      core.GetSystemConfigTag(CustomerID, type, "D_Flag", dFlag);
      if (dFlag != "false" || !(safe > remain || remain < ReqAmount)) continue;

      const bool explicitTopUp = ReqAmount != 0 && remain < ReqAmount;
      const std::int64_t wanted = explicitTopUp ? ReqAmount : safe;
      // A stop lets the request on the wire finish and store its grant, but
      // starts no other.
      for (int requests = 0; remain < wanted && requests < kMaxRangeRequestsPerType && !Terminated(); ++requests) {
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

}  // namespace qgx::gateway
