// Must fail the thread-safety pass: the core module's own code touching the
// state of a lock without holding it.
// expect: reading variable 'conQgxSqlite' requires holding mutex 'FQgxSqlite_Lock'
// expect: reading variable 'FBinding' requires holding mutex 'FKemu5Qel_DLL_Lock'
// expect: reading variable 'FVornVersions' requires holding mutex 'FVornVersions_Lock'
// expect: reading variable 'conDevSqlite' requires holding mutex 'FquobaDevDB_Lock'
#include "gateway/core/QGX_SERVICE_Core.h"

namespace qgx::gateway {

bool TdmQGX_SERVICE_Core::MainDbIsOpen() {
  // The binding, the Vorn versions and the companion database as well.
  if (FBinding.Kemu5Qel_DLL == nullptr || FVornVersions.FVornUrl.empty()) return conDevSqlite.IsOpen();
  return conQgxSqlite.IsOpen();
}

}  // namespace qgx::gateway
