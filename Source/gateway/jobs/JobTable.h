// JobTable: the jobs of the job thread. The pass runs its entries once a
// second in their order: each entry names the job (its log lines say
// "SubJobsThread." + name + "()"), the event that runs it, the modes it runs
// in and the form it takes, and gives its function, which runs on the job
// thread. Beside the pass stand the jobs that other jobs and the commands
// call: the customer check, on the job thread only, and the top-up and the
// companion recall, which a command also runs at once on its own thread
// (JobRequests) and which therefore see only a JobContext.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gateway/base/JobEvents.h"

namespace qgx::gateway {

class JobContext;
class JobThreadContext;

// The modes (qbQGX_Flag off: qgx; on: qbqgx) in which the pass runs a job.
enum class JobMode { Both, qgx, qbqgx };

// How the pass runs a job. In the common form it returns at once unless the
// event is set; logs "SubJobsThread." + name + "() Begin."; runs the
// function unless what it needs is missing; logs "... End." and resets the
// event whatever happened; a failure is logged "... Failed." afterwards and
// does not leave the job. Own: the function does all that in its own way.
enum class JobForm {
  Own,
  Common,             // runs also without a back-end host
  CommonHost,         // skipped (Begin./End. only) without a host
  CommonHostAndLink,  // as CommonHost, and a link customer for its login
};

using JobFunction = std::function<void(JobThreadContext& ctx)>;

struct JobEntry {
  const char* name;
  platform::TEvent TSubJobsEvents::*event;
  JobMode mode;
  JobForm form;
  JobFunction run;
};

struct JobTable {
  std::vector<JobEntry> pass;
  std::function<void(JobThreadContext& ctx, bool Upload)> CustomerCheck;
  std::function<void(const JobContext& ctx, const std::string& CustomerID, const std::string& Code,
                     std::int32_t ReqAmount)>
      WaybillTopUp;
  // Answers as JobRequests::RequestTrackingNumberRetrieve_qbqgx does.
  std::function<std::string(const JobContext& ctx, const std::string& Mode)> CompanionRecall;
};

// The gateway's jobs; tests stand jobs of their own in (TSubJobsThreadOptions).
const JobTable& StandardJobTable();

// Whether the pass runs a job of mode when qbQGX_Flag is as given.
inline bool RunsInMode(JobMode mode, bool qbQGX_Flag) {
  return mode == JobMode::Both || (mode == JobMode::qbqgx) == qbQGX_Flag;
}

}  // namespace qgx::gateway
