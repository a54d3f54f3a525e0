/*
 * Carries out what only the pass does through its context by reaching into the thread that made
 * it: the job table's customer check and the thread's queued top-ups.
 */
#include "gateway/jobs/JobThreadContext.h"

#include "foundation/base/Exception.h"
#include "gateway/jobs/JobTable.h"
#include "gateway/jobs/SubJobsThread.h"

namespace qgx::gateway {

void JobThreadContext::CustomerCheck(bool Upload) { thread().jobs_.CustomerCheck(*this, Upload); }

void JobThreadContext::EnsureLinkCustomer() {
  // The check may still leave either field empty, so the test is repeated and that case raises.
  if (LinkCustomerID().empty() || LinkAuthCode().empty()) CustomerCheck(false);
  if (LinkCustomerID().empty() || LinkAuthCode().empty())
    throw qgx::Exception("沒有完整的 customer_id 與 auth_code. (customer_id=" + LinkCustomerID() + ")");
}

std::map<std::pair<std::string, std::string>, std::int32_t> JobThreadContext::TakeQueuedWaybillTopUps() const {
  std::map<std::pair<std::string, std::string>, std::int32_t> queued;
  TSubJobsThread& jobs = thread();
  platform::LockGuard lock(jobs.queuedTopUpsMutex_);
  // The swap empties the queue under its lock, so each queued top-up reaches one caller only.
  queued.swap(jobs.queuedTopUps_);
  return queued;
}

}  // namespace qgx::gateway
