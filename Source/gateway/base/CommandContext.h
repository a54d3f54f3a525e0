// CommandContext: what a command handler of /qgx may use of the core module,
// and nothing else: the settings value, the settings file, the main database,
// the address binding, the tracking-number locks, the print state, the job
// thread's requests, the run-time flags and the clock. It is made from the
// module for one command and refers to it; it owns nothing.
//
// The accessors take the module's locks exactly as the module's own do
// (WithMainDb: FQgxSqlite_Lock for the call; WithBinding: FKemu5Qel_DLL_Lock,
// and WithBindingBetweenRequests the same between two address requests;
// WithVornVersions: FVornVersions_Lock), so the lock order of the module
// holds unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "gateway/base/CoreState.h"
#include "gateway/base/ServiceSettings.h"

namespace qgx::platform {
class Clock;
class TurnThread;
}  // namespace qgx::platform

namespace qgx::gateway {

class CoreSettings;
class TDirectPrint;
class JobRequests;
class TWaybillNumbers;
class TdmQGX_SERVICE_Core;

class CommandContext {
 public:
  // Implicit: a command, and the jobs that share a command's helpers, pass the module itself.
  CommandContext(TdmQGX_SERVICE_Core& core) : core_(core) {}  // NOLINT(google-explicit-constructor)

  const TServiceSettings& Settings() const;
  CoreSettings& Config() const;
  TWaybillNumbers& Numbers() const;
  TDirectPrint& DirectPrint() const;
  platform::Clock& clock() const;
  // What a command may ask of the job thread; null when none is running.
  JobRequests* Jobs() const;

  // The last integrity checks failed (FQgxDBIntegrityCheckFail,
  // FAddressDBIntegrityCheckFail), and whether uploads are switched on.
  bool QgxDbDamaged() const;
  bool AddressDbDamaged() const;
  bool OBTActive() const;

  // The thread on which the address commands walk their items, taking
  // FKemu5Qel_DLL_Lock there for each.
  platform::TurnThread& AddressTurns() const;

  // fn(platform::sqlite::Database&) on the main database; see the module.
  template <class Fn>
  decltype(auto) WithMainDb(Fn&& fn) const {
    return Run<platform::sqlite::Database>(&CommandContext::RunOnMainDb, fn);
  }
  // fn(TBindingState&) with FKemu5Qel_DLL_Lock held.
  template <class Fn>
  decltype(auto) WithBinding(Fn&& fn) const {
    return Run<TBindingState>(&CommandContext::RunOnBinding, fn);
  }
  // fn(TBindingState&) with FKemu5Qel_DLL_Lock held, between two address
  // requests (for what replaces the binding).
  template <class Fn>
  decltype(auto) WithBindingBetweenRequests(Fn&& fn) const {
    return Run<TBindingState>(&CommandContext::RunOnBindingBetweenRequests, fn);
  }
  // fn(TVornVersions&) with FVornVersions_Lock held.
  template <class Fn>
  decltype(auto) WithVornVersions(Fn&& fn) const {
    return Run<TVornVersions>(&CommandContext::RunOnVornVersions, fn);
  }

  // The module's main-database helpers, as the module documents them.
  bool CustomerExists(const std::string& customerId) const;
  std::vector<std::string> GetCustomerDispatchTypes(const std::string& customerId) const;
  bool GetSystemConfigTag(const std::string& customerId, const std::string& type, const std::string& tag,
                          std::string& value) const;
  std::int32_t GetSystemConfigInteger(const std::string& customerId, const std::string& type,
                                      const std::string& tag) const;
  void AddUpdateLog(int logType, const std::string& text) const;

 private:
  template <class State>
  using Body = std::function<void(State&)>;

  // fn on the state under its lock, its result handed back through the body.
  template <class State, class Fn>
  decltype(auto) Run(void (CommandContext::*run)(const Body<State>&) const, Fn& fn) const {
    using Result = std::invoke_result_t<Fn&, State&>;
    if constexpr (std::is_void_v<Result>) {
      (this->*run)([&](State& state) { fn(state); });
    } else {
      std::optional<Result> result;
      (this->*run)([&](State& state) { result.emplace(fn(state)); });
      return Result(std::move(*result));
    }
  }
  void RunOnMainDb(const Body<platform::sqlite::Database>& body) const;
  void RunOnBinding(const Body<TBindingState>& body) const;
  void RunOnBindingBetweenRequests(const Body<TBindingState>& body) const;
  void RunOnVornVersions(const Body<TVornVersions>& body) const;

 protected:
  TdmQGX_SERVICE_Core& core_;  // for JobCoreContext, which adds what only jobs use
};

}  // namespace qgx::gateway
