// Must fail the thread-safety pass: the allocation lock comes before the
// main database's, and a customer's exchange lock before the allocation lock.
// expect: mutex 'FWaybillID_Lock' must be acquired before 'FQgxSqlite_Lock'
// expect: mutex 'FRangeExchange_Lock' must be acquired before 'FWaybillID_Lock'
#include "gateway/core/QGX_SERVICE_Core.h"

namespace qgx::gateway {

void TdmQGX_SERVICE_Core::CopyCompanionAccounts() {
  platform::LockGuard mainDb(FQgxSqlite_Lock);
  TWaybillNumbers::AllocationLock idLock(FNumbers);
}

void TdmQGX_SERVICE_Core::CheckQgxDBIntegrity() {
  TWaybillNumbers::AllocationLock idLock(FNumbers);
  TWaybillNumbers::ExchangeLock exchange(FNumbers, "C1");
}

}  // namespace qgx::gateway
