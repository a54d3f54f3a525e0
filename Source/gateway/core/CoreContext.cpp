/*
 * Implements the context that commands and jobs see, forwarding every call to the core module it
 * refers to and owning nothing. The three flag reads go straight to the module's atomics. Each
 * RunOn... call runs its body inside the module's matching With... accessor, which holds that
 * state's lock, so a body must not call another accessor.
 */
#include "gateway/core/CoreContext.h"

#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/SubJobsThread.h"

namespace qgx::gateway {

const TServiceSettings& CoreContext::Settings() const { return core_.Settings(); }
CoreSettings& CoreContext::Config() const { return core_.Config(); }
TWaybillNumbers& CoreContext::Numbers() const { return core_.Numbers(); }
TDirectPrint& CoreContext::DirectPrint() const { return core_.DirectPrint(); }
platform::Clock& CoreContext::clock() const { return core_.clock(); }
JobRequests* CoreContext::Jobs() const { return core_.FSubJobsThread.get(); }

bool CoreContext::QgxDbDamaged() const { return core_.FQgxDBIntegrityCheckFail; }
bool CoreContext::AddressDbDamaged() const { return core_.FAddressDBIntegrityCheckFail; }
bool CoreContext::OBTActive() const { return core_.FOBTActive; }
platform::TurnThread& CoreContext::AddressTurns() const { return core_.FAddressTurns; }

void CoreContext::RunOnMainDb(const Body<platform::sqlite::Database>& body) const { core_.WithMainDb(body); }
void CoreContext::RunOnBinding(const Body<TBindingState>& body) const { core_.WithBinding(body); }
// Waits on FAddressTurns until no address request is part-way through its items, so each request
// is answered whole by one binding. Raises once the stop has ended FAddressTurns.
void CoreContext::RunOnBindingBetweenRequests(const Body<TBindingState>& body) const {
  core_.WithBindingBetweenRequests(body);
}
void CoreContext::RunOnVornVersions(const Body<TVornVersions>& body) const { core_.WithVornVersions(body); }
// FquobaDevDB_Lock is held for the call, but the body itself opens and closes the connection.
void CoreContext::RunOnDevDb(const Body<platform::sqlite::Database>& body) const { core_.WithDevDb(body); }

bool CoreContext::CustomerExists(const std::string& customerId) const { return core_.CustomerExists(customerId); }
std::vector<std::string> CoreContext::GetCustomerDispatchTypes(const std::string& customerId) const {
  return core_.GetCustomerDispatchTypes(customerId);
}
bool CoreContext::GetSystemConfigTag(const std::string& customerId, const std::string& type, const std::string& tag,
                                     std::string& value) const {
  return core_.GetSystemConfigTag(customerId, type, tag, value);
}
void CoreContext::AddUpdateLog(int logType, const std::string& text) const { core_.AddUpdateLog(logType, text); }

void CoreContext::CheckQgxDBIntegrity() const { core_.CheckQgxDBIntegrity(); }
void CoreContext::CheckAddressDBIntegrity() const { core_.CheckAddressDBIntegrity(); }
// Writes through a const method because core_ is a reference; the store is atomic, so no lock is
// taken.
void CoreContext::SetOBTActive() const { core_.FOBTActive = true; }

}  // namespace qgx::gateway
