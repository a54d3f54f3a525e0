#include "gateway/jobs/JobContext.h"

#include "foundation/base/Exception.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/JobTable.h"
#include "gateway/jobs/SubJobsThread.h"

namespace qgx::gateway {

const std::string& JobContext::WebServiceHost() const { return thread_.WebServiceHost; }
bool JobContext::qbQGX_Flag() const { return thread_.qbQGX_Flag; }
std::int32_t JobContext::ScheduleIntervalMinutes() const { return thread_.ScheduleIntervalMinutes; }
std::uint32_t& JobContext::LastScheduleWordTick() const { return thread_.LastScheduleWordTick; }
double& JobContext::LastScheduleUploadTime() const { return thread_.LastScheduleUploadTime; }
std::string& JobContext::LinkCustomerID() const { return thread_.LinkCustomerID; }
std::string& JobContext::LinkAuthCode() const { return thread_.LinkAuthCode; }
std::uint32_t& JobContext::LastExecQgxUpdate() const { return thread_.LastExecQgxUpdate; }
BackEndLogin JobContext::LinkLogin() const {
  return {thread_.WebServiceHost, thread_.LinkCustomerID, thread_.LinkAuthCode};
}

TSubJobsEvents& JobContext::Events() const { return thread_.events_; }
platform::Clock& JobContext::clock() const { return *thread_.clock_; }
platform::TEvent& JobContext::StopFlag() const { return thread_.stop_; }
bool JobContext::Terminated() const { return thread_.Terminated(); }

void JobContext::CustomerCheck(bool Upload) const { thread_.jobs_.CustomerCheck(*this, Upload); }
void JobContext::RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code,
                                     std::int32_t ReqAmount) const {
  thread_.RequestWaybillTopUp(CustomerID, Code, ReqAmount);
}
void JobContext::EnsureLinkCustomer() const {
  if (LinkCustomerID().empty() || LinkAuthCode().empty()) CustomerCheck(false);
  if (LinkCustomerID().empty() || LinkAuthCode().empty())
    throw qgx::Exception("沒有完整的 customer_id 與 auth_code. (customer_id=" + LinkCustomerID() + ")");
}
std::map<std::pair<std::string, std::string>, std::int32_t> JobContext::TakeQueuedWaybillTopUps() const {
  std::map<std::pair<std::string, std::string>, std::int32_t> queued;
  platform::LockGuard lock(thread_.queuedTopUpsMutex_);
  queued.swap(thread_.queuedTopUps_);
  return queued;
}

const JobCoreContext& JobContext::Core() const { return thread_.Core().Context(); }

}  // namespace qgx::gateway
