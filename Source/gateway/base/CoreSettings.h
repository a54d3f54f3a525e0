// CoreSettings: the settings document of the core module (FConfigXI), seen
// through the few calls the gateway makes on it: load and save the system
// settings file, and read and write keys by section and name. Keeping the
// gateway behind this seam lets tests run the core on settings in memory.
//
// Reads follow the settings store: a missing key is created empty on the
// path, and an empty text reads as false or 0. Implementations are safe for
// concurrent use (the settings store locks each document).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/settings/QGX_Common.h"
#include "gateway/base/LockRanks.h"
#include "platform/Mutex.h"

namespace qgx::gateway {

class CoreSettings {
 public:
  virtual ~CoreSettings() = default;
  // LoadConfigFile: the settings file merged with its defaults. Raises
  // "設定檔案內容不正確." when the file exists but cannot be read.
  virtual void Load() = 0;
  // SaveConfigFile. Raises when the file cannot be written.
  virtual void Save() = 0;
  virtual bool HasKey(const std::string& section, const std::string& key) = 0;
  virtual std::string Text(const std::string& section, const std::string& key) = 0;
  virtual bool AsBool(const std::string& section, const std::string& key) = 0;
  virtual std::int32_t AsInteger(const std::string& section, const std::string& key) = 0;
  virtual void SetText(const std::string& section, const std::string& key, const std::string& value) = 0;
  // Writes the changes and saves the settings file as one step, so that two
  // updates never interleave; the system settings do it under the file's
  // mutex on a fresh load, keeping what another process saved meanwhile.
  // Saves also when there is no change. Raises what Save raises.
  virtual void Update(const std::vector<TConfigChange>& changes);

 private:
  platform::RecursiveMutex changeLock_{lock_ranks::kSettingsChange};
};

// The system settings file of the program folder (Data/QGX_Config.xi).
std::unique_ptr<CoreSettings> OpenSystemSettings();

}  // namespace qgx::gateway
