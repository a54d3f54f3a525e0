// Must fail the thread-safety pass: the companion database's lock comes
// before the main database's, the address gate before the binding's lock.
// expect: mutex 'FquobaDevDB_Lock' must be acquired before 'FQgxSqlite_Lock'
// expect: mutex 'FAddressCommandGate' must be acquired before 'FKemu5Qel_DLL_Lock'
#include "gateway/core/QGX_SERVICE_Core.h"

namespace qgx::gateway {

void TdmQGX_SERVICE_Core::CopyCompanionAccounts() {
  platform::LockGuard mainDb(FQgxSqlite_Lock);
  platform::LockGuard devDb(FquobaDevDB_Lock);
}

void TdmQGX_SERVICE_Core::CheckAddressDBIntegrity() {
  platform::LockGuard binding(FKemu5Qel_DLL_Lock);
  platform::LockGuard gate(FAddressCommandGate);
}

}  // namespace qgx::gateway
