// Must fail the thread-safety pass: the companion database's lock comes
// before the main database's.
// expect: mutex 'FquobaDevDB_Lock' must be acquired before 'FQgxSqlite_Lock'
#include "gateway/core/QGX_SERVICE_Core.h"

namespace qgx::gateway {

void TdmQGX_SERVICE_Core::CopyCompanionAccounts() {
  platform::LockGuard mainDb(FQgxSqlite_Lock);
  platform::LockGuard devDb(FquobaDevDB_Lock);
}

}  // namespace qgx::gateway
