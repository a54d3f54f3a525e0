// The state behind two of the core module's locks, reached only through the
// module's (or a command context's) WithBinding and WithVornVersions.
#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Sqlite.h"

namespace qgx::gateway {

class TKemu5Qel_DLL;

// What FKemu5Qel_DLL_Lock guards.
struct TBindingState {
  // The core's clock, whose day names the binding's parse log.
  platform::Clock& clock;
  // The one address-parser binding of the process (there is one core module
  // per process); empty when none could be created.
  std::unique_ptr<TKemu5Qel_DLL> Kemu5Qel_DLL;
  // The core's own connection to the address database, opened read-only for
  // one use (integrity check, specialzip, subbase) and closed after it.
  platform::sqlite::Database conAddressSqlite;
  // The newest address-database version the back end announced.
  std::string FNewAddressDBVersion;
};

// The companion desktop product's newest release as the back end announces
// it; what FVornVersions_Lock guards.
struct TVornVersions {
  std::string FVornMajorVersion, FVornMinorVersion, FVornTinyVersion, FVornUrl, FVornLastestVersionUrl;
};

}  // namespace qgx::gateway
