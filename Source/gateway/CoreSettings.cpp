// CoreSettings: the one step of a settings change with its save.
#include "gateway/CoreSettings.h"

namespace qgx::gateway {

void CoreSettings::ChangeAndSave(const std::function<void(CoreSettings&)>& change) {
  std::lock_guard lock(changeLock_);
  change(*this);
  Save();
}

}  // namespace qgx::gateway
