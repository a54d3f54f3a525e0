// Must fail the thread-safety pass: QgxDb() REQUIRES FQgxSqlite_Lock held.
// expect: calling function 'QgxDb' requires holding mutex 'FQgxSqlite_Lock' exclusively
#include "gateway/core/QGX_SERVICE_Core.h"

namespace qgx::gateway {

void TdmQGX_SERVICE_Core::OpenMainDbAndListCustomers() { QgxDb(); }

}  // namespace qgx::gateway
