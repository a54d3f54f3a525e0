// FirstPassJob: a job thread for the tests of a stop in the middle of a
// job. Its schedule step does one given thing in the first pass (signal a
// job, run a top-up) and nothing else; the other jobs are the real ones.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "gateway/jobs/SubJobsThread.h"

namespace qgx::gateway::test {

class FirstPassJob final : public TSubJobsThread {
 public:
  // Not started: the test starts it once the object is whole.
  FirstPassJob(std::string host, platform::Clock& clock, std::function<TdmQGX_SERVICE_Core*()> core,
               std::function<void(TSubJobsThread&)> first)
      : TSubJobsThread(std::move(host), 0, 1, false, {&clock, std::move(core), false}), first_(std::move(first)) {}
  ~FirstPassJob() override { Stop(); }
  void ScheduleWork() override {
    if (Passes() == 0) first_(*this);
  }

 private:
  std::function<void(TSubJobsThread&)> first_;
};

}  // namespace qgx::gateway::test
