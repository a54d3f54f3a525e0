/*
 * Implements the command-side context by forwarding each call to the core module held as core_. A
 * command reaches settings, counters, flags and guarded state only through these methods. Each
 * RunOn... method hands its body to the module's matching With... accessor, which holds that
 * state's lock for exactly the call. The flag reads return the module's atomics without taking a
 * lock.
 */
#include "gateway/base/CommandContext.h"

#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/SubJobsThread.h"

namespace qgx::gateway {

const TServiceSettings& CommandContext::Settings() const { return core_.Settings(); }
CoreSettings& CommandContext::Config() const { return core_.Config(); }
TWaybillNumbers& CommandContext::Numbers() const { return core_.Numbers(); }
TDirectPrint& CommandContext::DirectPrint() const { return core_.DirectPrint(); }
platform::Clock& CommandContext::clock() const { return core_.clock(); }
// Null until Prepare has started the job thread and again once the stop has reset it, so the
// pointer must be tested before use.
JobRequests* CommandContext::Jobs() const { return core_.FSubJobsThread.get(); }

bool CommandContext::QgxDbDamaged() const { return core_.FQgxDBIntegrityCheckFail; }
bool CommandContext::AddressDbDamaged() const { return core_.FAddressDBIntegrityCheckFail; }
bool CommandContext::OBTActive() const { return core_.FOBTActive; }
platform::TurnThread& CommandContext::AddressTurns() const { return core_.FAddressTurns; }

// The main database is opened on first use under FQgxSqlite_Lock; once StopServer has begun, the
// call raises instead, so nothing reopens it.
void CommandContext::RunOnMainDb(const Body<platform::sqlite::Database>& body) const { core_.WithMainDb(body); }
void CommandContext::RunOnBinding(const Body<TBindingState>& body) const { core_.WithBinding(body); }
void CommandContext::RunOnBindingBetweenRequests(const Body<TBindingState>& body) const {
  core_.WithBindingBetweenRequests(body);
}
void CommandContext::RunOnVornVersions(const Body<TVornVersions>& body) const { core_.WithVornVersions(body); }

bool CommandContext::CustomerExists(const std::string& customerId) const { return core_.CustomerExists(customerId); }
std::vector<std::string> CommandContext::GetCustomerDispatchTypes(const std::string& customerId) const {
  return core_.GetCustomerDispatchTypes(customerId);
}
// False when the rule row could not be read; value is then left as the caller gave it.
bool CommandContext::GetSystemConfigTag(const std::string& customerId, const std::string& type,
                                        const std::string& tag, std::string& value) const {
  return core_.GetSystemConfigTag(customerId, type, tag, value);
}
std::int32_t CommandContext::GetSystemConfigInteger(const std::string& customerId, const std::string& type,
                                                    const std::string& tag) const {
  return core_.GetSystemConfigInteger(customerId, type, tag);
}
void CommandContext::AddUpdateLog(int logType, const std::string& text) const { core_.AddUpdateLog(logType, text); }

}  // namespace qgx::gateway
