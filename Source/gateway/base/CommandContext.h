// CommandContext: what a command handler of /qgx may use of the core module,
// and nothing else: the settings value, the settings file, the main database,
// the address binding, the tracking-number locks, the print state, the job
// thread's requests, the run-time flags and the clock.
//
// An interface: the core module implements it once (core/CoreContext.h), and
// tests run commands on a small fake of their own. An implementation is safe
// for concurrent use by the command threads; the With... accessors run fn
// with the lock of what they hand out held for exactly the call
// (WithMainDb: FQgxSqlite_Lock; WithBinding: FKemu5Qel_DLL_Lock, and
// WithBindingBetweenRequests the same between two address requests;
// WithVornVersions: FVornVersions_Lock), so the module's lock order holds.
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

class CommandContext {
 public:
  virtual ~CommandContext() = default;

  virtual const TServiceSettings& Settings() const = 0;
  virtual CoreSettings& Config() const = 0;
  virtual TWaybillNumbers& Numbers() const = 0;
  virtual TDirectPrint& DirectPrint() const = 0;
  virtual platform::Clock& clock() const = 0;
  // What a command may ask of the job thread; null when none is running.
  virtual JobRequests* Jobs() const = 0;

  // The last integrity checks failed (FQgxDBIntegrityCheckFail,
  // FAddressDBIntegrityCheckFail), and whether uploads are switched on.
  virtual bool QgxDbDamaged() const = 0;
  virtual bool AddressDbDamaged() const = 0;
  virtual bool OBTActive() const = 0;

  // The thread on which the address commands walk their items, taking
  // FKemu5Qel_DLL_Lock there for each.
  virtual platform::TurnThread& AddressTurns() const = 0;

  // fn(platform::sqlite::Database&) on the main database, opened on first
  // use; returns fn's result. Raises what the opening raises.
  template <class Fn>
  decltype(auto) WithMainDb(Fn&& fn) const {
    return RunReturning<platform::sqlite::Database>(&CommandContext::RunOnMainDb, fn);
  }
  // fn(TBindingState&) with FKemu5Qel_DLL_Lock held.
  template <class Fn>
  decltype(auto) WithBinding(Fn&& fn) const {
    return RunReturning<TBindingState>(&CommandContext::RunOnBinding, fn);
  }
  // fn(TBindingState&) with FKemu5Qel_DLL_Lock held, between two address
  // requests (for what replaces the binding).
  template <class Fn>
  decltype(auto) WithBindingBetweenRequests(Fn&& fn) const {
    return RunReturning<TBindingState>(&CommandContext::RunOnBindingBetweenRequests, fn);
  }
  // fn(TVornVersions&) with FVornVersions_Lock held.
  template <class Fn>
  decltype(auto) WithVornVersions(Fn&& fn) const {
    return RunReturning<TVornVersions>(&CommandContext::RunOnVornVersions, fn);
  }

  // The module's main-database helpers, as the module documents them.
  virtual bool CustomerExists(const std::string& customerId) const = 0;
  virtual std::vector<std::string> GetCustomerDispatchTypes(const std::string& customerId) const = 0;
  virtual bool GetSystemConfigTag(const std::string& customerId, const std::string& type, const std::string& tag,
                                  std::string& value) const = 0;
  // The tag read (GetSystemConfigTag) as a signed 32-bit integer; any other
  // text, an empty or missing one included, raises "'<text>' is not a valid
  // integer value".
  std::int32_t GetSystemConfigInteger(const std::string& customerId, const std::string& type,
                                      const std::string& tag) const;
  virtual void AddUpdateLog(int logType, const std::string& text) const = 0;

 protected:
  template <class State>
  using Body = std::function<void(State&)>;

  // body on the state, with its lock held for the call.
  virtual void RunOnMainDb(const Body<platform::sqlite::Database>& body) const = 0;
  virtual void RunOnBinding(const Body<TBindingState>& body) const = 0;
  virtual void RunOnBindingBetweenRequests(const Body<TBindingState>& body) const = 0;
  virtual void RunOnVornVersions(const Body<TVornVersions>& body) const = 0;

  // fn on the state through run, its result handed back through the body:
  // the one shape of every With... accessor, here and in the contexts that
  // add state of their own.
  template <class State, class Self, class Fn>
  decltype(auto) RunReturning(void (Self::*run)(const Body<State>&) const, Fn& fn) const {
    using Result = std::invoke_result_t<Fn&, State&>;
    const Self& self = static_cast<const Self&>(*this);
    if constexpr (std::is_void_v<Result>) {
      (self.*run)([&](State& state) { fn(state); });
    } else {
      std::optional<Result> result;
      (self.*run)([&](State& state) { result.emplace(fn(state)); });
      return Result(std::move(*result));
    }
  }
};

}  // namespace qgx::gateway
