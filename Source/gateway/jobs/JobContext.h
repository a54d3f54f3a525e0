// JobContext: what a job may use on whichever thread it runs, the job
// thread's or a command's (the top-up and the companion recall a command
// runs at once): the values the thread keeps fixed (the back-end host, the
// mode, the schedule's interval), its events, its stop flag and its clock,
// the top-up as a command asks for it, and through Core() what it may use
// of the core module. It is made from the thread and refers to it; it owns
// nothing.
//
// What belongs to the job thread alone (the link customer, the schedule's
// times) is not here: a job of the pass reaches it through the
// JobThreadContext (JobThreadContext.h) that only the pass makes.
//
// JobCoreContext: what a job may use of the core module: what a command may
// (CommandContext, which takes the module's locks as the module's own
// accessors do), and the integrity checks, the companion database and the
// upload switch, which only jobs touch. An interface, implemented once by
// the module (core/CoreContext.h).
#pragma once

#include <cstdint>
#include <string>

#include "gateway/base/CommandContext.h"
#include "gateway/base/JobEvents.h"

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

  // ---- what the thread keeps fixed ---------------------------------------
  // Empty when the internet connection was off at start: the jobs that call
  // the back end then do nothing.
  const std::string& WebServiceHost() const;
  bool qbQGX_Flag() const;
  std::int32_t ScheduleIntervalMinutes() const;

  // ---- what is safe from any thread ---------------------------------------
  TSubJobsEvents& Events() const;
  platform::Clock& clock() const;
  // The stop flag, for a job's own pauses on the clock (set: cut short).
  platform::TEvent& StopFlag() const;
  bool Terminated() const;
  // The top-up, as a command asks for it (JobRequests::RequestWaybillTopUp).
  void RequestWaybillTopUp(const std::string& CustomerID, const std::string& Code, std::int32_t ReqAmount) const;

  // ---- the core module ----------------------------------------------------
  // The module the thread works on, the first one its look-up gave; raises
  // "The core module is not ready." while there is none yet. The context
  // belongs to the module and lives as long as it.
  const JobCoreContext& Core() const;

 protected:
  TSubJobsThread& thread() const { return thread_; }

 private:
  TSubJobsThread& thread_;
};

}  // namespace qgx::gateway
