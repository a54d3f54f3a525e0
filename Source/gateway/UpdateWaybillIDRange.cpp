// UpdateWaybillIDRange_New: the job thread's tracking-number top-up in the
// form it has while the back end is out of reach: it keeps its event
// protocol and its log lines, and requests nothing. The back-end half comes
// with the top-up job.
#include <exception>
#include <string>

#include "foundation/LogFunc.h"
#include "gateway/SubJobsThread.h"

namespace qgx::gateway {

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

void TSubJobsThread::RunWaybillTopUp(const std::string& CustomerID, const std::string& Code,
                                     std::int32_t ReqAmount) {
  try {
    LogRec("SubJobsThread.UpdateWaybillIDRange_New() Begin.");
    LogRec("CustomerID =>" + CustomerID + ",Code=>" + Code + ",ReqAmount=>" + std::to_string(ReqAmount));
    LogRec("SubJobsThread.UpdateWaybillIDRange_New() End.");
    Event_UpdateWaybillIDRange_New.ResetEvent();
  } catch (const std::exception& e) {
    LogException(e, "SubJobsThread.UpdateWaybillIDRange_New() Failed.");
  }
}

}  // namespace qgx::gateway
