// FirstPassJob: a job thread for the tests of a stop in the middle of a
// job. Its schedule step does one given thing in the first pass (signal a
// job, run a top-up) and nothing else; the other jobs are the real ones.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "gateway/jobs/JobTable.h"
#include "gateway/jobs/SubJobsThread.h"

namespace qgx::gateway::test {

class FirstPassJob {
 public:
  // Not started: the test starts it once the object is whole.
  FirstPassJob(std::string host, platform::Clock& clock, std::function<TdmQGX_SERVICE_Core*()> core,
               std::function<void(TSubJobsThread&)> first)
      : first_(std::move(first)),
        table_(WithFirstPassStep()),
        thread_(std::move(host), 1, false, {&clock, std::move(core), false, &table_}) {}

  void Start() { thread_.Start(); }
  void Terminate() { thread_.Terminate(); }
  TSubJobsThread& Thread() { return thread_; }

 private:
  JobTable WithFirstPassStep() {
    JobTable table = StandardJobTable();
    for (JobEntry& job : table.pass)
      if (std::string_view(job.name) == "ScheduleWork")
        job.run = [this](JobThreadContext&) {
          if (thread_.Passes() == 0) first_(thread_);
        };
    return table;
  }

  std::function<void(TSubJobsThread&)> first_;
  JobTable table_;
  TSubJobsThread thread_;  // last: it stops before the table goes
};

}  // namespace qgx::gateway::test
