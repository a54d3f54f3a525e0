// JobThreadContext: what a job of the job thread's pass may use: all that a
// job may use on any thread (JobContext), and besides the thread's own
// state, the customer check that chooses the link customer, and the top-ups
// the commands queued. Only the thread makes one, for a pass or a run of
// one job, on the thread that drives the passes; the jobs take it by a
// non-const reference, as they may change the state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "gateway/jobs/BackEndLogin.h"
#include "gateway/jobs/JobContext.h"
#include "gateway/jobs/JobThreadState.h"

namespace qgx::gateway {

class JobThreadContext : public JobContext {
 public:
  // Not copied: a context stays with the pass that made it.
  JobThreadContext(const JobThreadContext&) = delete;
  JobThreadContext& operator=(const JobThreadContext&) = delete;

  // ---- the thread's own state ----------------------------------------------
  std::uint32_t& LastScheduleWordTick() { return state_.LastScheduleWordTick; }
  double& LastScheduleUploadTime() { return state_.LastScheduleUploadTime; }
  std::string& LinkCustomerID() { return state_.LinkCustomerID; }
  std::string& LinkAuthCode() { return state_.LinkAuthCode; }
  std::uint32_t& LastExecQgxUpdate() { return state_.LastExecQgxUpdate; }
  // The host and the link customer's login.
  BackEndLogin LinkLogin() const { return {WebServiceHost(), state_.LinkCustomerID, state_.LinkAuthCode}; }

  // ---- what only the pass does -----------------------------------------------
  // The customer check (with Upload also the daily version report).
  void CustomerCheck(bool Upload);
  // Makes sure a link customer is known (CustomerCheck(False) when not);
  // raises "沒有完整的 customer_id 與 auth_code. (customer_id=...)" otherwise.
  void EnsureLinkCustomer();
  // The top-ups the commands queued since the last call, by customer and code.
  std::map<std::pair<std::string, std::string>, std::int32_t> TakeQueuedWaybillTopUps() const;

 private:
  friend class TSubJobsThread;
  JobThreadContext(TSubJobsThread& thread, JobThreadState& state) : JobContext(thread), state_(state) {}

  JobThreadState& state_;
};

}  // namespace qgx::gateway
