/*
 * Gives a job the values and signals of the thread it runs on, held as thread_. The job reaches
 * the core module only through that module's shared context.
 */
#include "gateway/jobs/JobContext.h"

#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/SubJobsThread.h"

namespace qgx::gateway {

const std::string& JobContext::WebServiceHost() const { return thread_.WebServiceHost; }
bool JobContext::qbQGX_Flag() const { return thread_.qbQGX_Flag; }
std::int32_t JobContext::ScheduleIntervalMinutes() const { return thread_.ScheduleIntervalMinutes; }

TSubJobsEvents& JobContext::Events() const { return thread_.events_; }
platform::Clock& JobContext::clock() const { return *thread_.clock_; }
platform::TEvent& JobContext::StopFlag() const { return thread_.stop_; }
bool JobContext::Terminated() const { return thread_.Terminated(); }

void JobContext::RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code,
                                     std::int32_t ReqAmount) const {
  thread_.RequestWaybillTopUp(CustomerID, Code, ReqAmount);
}

// The core's own CoreContext, which lives as long as the module; a job takes the core's locks
// through it rather than through thread_.
const JobCoreContext& JobContext::Core() const { return thread_.Core().Context(); }

}  // namespace qgx::gateway
