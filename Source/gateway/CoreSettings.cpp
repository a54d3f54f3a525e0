// CoreSettings: one settings update with its save.
#include "gateway/CoreSettings.h"

namespace qgx::gateway {

void CoreSettings::Update(const std::vector<TConfigChange>& changes) {
  std::lock_guard lock(changeLock_);
  for (const TConfigChange& change : changes) SetText(change.Section, change.Key, change.Value);
  Save();
}

}  // namespace qgx::gateway
