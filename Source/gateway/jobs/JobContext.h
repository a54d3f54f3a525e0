// JobContext: what a job of the job thread may use, and nothing else: the
// thread's own fields (the back-end host, the mode, the link customer, the
// schedule's times), its events, its stop flag and its clock, the two jobs
// the others call (the customer check, the top-up), and through Core() what
// it may use of the core module. It is made from the thread for one run of
// a job and refers to it; it owns nothing.
//
// The thread's fields are read and written on the job thread only; a job
// that also runs on a command thread (the top-up, the companion recall)
// touches none of them but the host and the mode, which stay fixed.
//
// JobCoreContext: what a job may use of the core module: what a command may
// (CommandContext, which takes the module's locks as the module's own
// accessors do), and the integrity checks, the companion database and the
// upload switch, which only jobs touch. An interface, implemented once by
// the module (core/CoreContext.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "gateway/base/CommandContext.h"
#include "gateway/base/JobEvents.h"
#include "gateway/jobs/BackEndLogin.h"

namespace qgx::platform {
class Clock;
class TEvent;
}  // namespace qgx::platform

namespace qgx::gateway {

class TSubJobsThread;

class JobCoreContext : public CommandContext {
 public:
  // The integrity checks of the two databases; they set the flags that
  // QgxDbDamaged and AddressDbDamaged read, and never raise.
  virtual void CheckQgxDBIntegrity() const = 0;
  virtual void CheckAddressDBIntegrity() const = 0;
  // Switches the companion product's uploads on (FOBTActive), in memory only.
  virtual void SetOBTActive() const = 0;
  // fn(platform::sqlite::Database&) on the companion database's connection
  // with FquobaDevDB_Lock held; fn opens and closes it. Returns fn's result.
  template <class Fn>
  decltype(auto) WithDevDb(Fn&& fn) const {
    return RunReturning<platform::sqlite::Database>(&JobCoreContext::RunOnDevDb, fn);
  }

 protected:
  virtual void RunOnDevDb(const Body<platform::sqlite::Database>& body) const = 0;
};

class JobContext {
 public:
  explicit JobContext(TSubJobsThread& thread) : thread_(thread) {}

  // ---- the thread's fields ----------------------------------------------
  // Empty when the internet connection was off at start: the jobs that call
  // the back end then do nothing.
  const std::string& WebServiceHost() const;
  bool qbQGX_Flag() const;  // fixed for the life of the thread
  std::int32_t ScheduleIntervalMinutes() const;
  // Tick count at the start of the last schedule step; 0 = none yet.
  std::uint32_t& LastScheduleWordTick() const;
  // The date (midnight value) of the last daily customer check; 0 = never.
  double& LastScheduleUploadTime() const;
  // The customer under whose login the jobs call the back end.
  std::string& LinkCustomerID() const;
  std::string& LinkAuthCode() const;
  // The tick of the self-update's last download.
  std::uint32_t& LastExecQgxUpdate() const;
  // The host and the link customer's login.
  BackEndLogin LinkLogin() const;

  TSubJobsEvents& Events() const;
  platform::Clock& clock() const;
  // The stop flag, for a job's own pauses on the clock (set: cut short).
  platform::TEvent& StopFlag() const;
  bool Terminated() const;

  // ---- the jobs the others call -----------------------------------------
  // The customer check (with Upload also the daily version report).
  void CustomerCheck(bool Upload) const;
  // The top-up, as a command asks for it (JobRequests::RequestWaybillTopUp).
  void RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount) const;
  // Makes sure a link customer is known (CustomerCheck(False) when not);
  // raises "沒有完整的 customer_id 與 auth_code. (customer_id=...)" otherwise.
  void EnsureLinkCustomer() const;
  // The top-ups the commands queued since the last call, by customer and code.
  std::map<std::pair<std::string, std::string>, std::int32_t> TakeQueuedWaybillTopUps() const;

  // ---- the core module ----------------------------------------------------
  // The module the thread works on, the first one its look-up gave; raises
  // "The core module is not ready." while there is none yet. The context
  // belongs to the module and lives as long as it.
  const JobCoreContext& Core() const;

 private:
  TSubJobsThread& thread_;
};

}  // namespace qgx::gateway
