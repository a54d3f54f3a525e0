// CoreSettings: one settings update with its save; and OpenSystemSettings,
// the core module's settings document (FConfigXI) on the system settings
// file, through LoadConfigFile and SaveConfigFile, and single-key updates
// through UpdateConfigFile.
#include "gateway/base/CoreSettings.h"

#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"

namespace qgx::gateway {

void CoreSettings::Update(const std::vector<TConfigChange>& changes) {
  const platform::LockGuard lock(changeLock_);
  for (const TConfigChange& change : changes) SetText(change.Section, change.Key, change.Value);
  Save();
}

namespace {

class XmlIniSettings final : public CoreSettings {
 public:
  void Load() override { LoadConfigFile(FConfigXI); }
  void Save() override { SaveConfigFile(FConfigXI); }
  bool HasKey(const std::string& section, const std::string& key) override {
    TXmlIniLock lock(FConfigXI);
    return FConfigXI.Exists(section, key);
  }
  std::string Text(const std::string& section, const std::string& key) override {
    TXmlIniLock lock(FConfigXI);
    return FConfigXI[section][key].Text();
  }
  bool AsBool(const std::string& section, const std::string& key) override {
    TXmlIniLock lock(FConfigXI);
    return FConfigXI[section][key].AsBool();
  }
  std::int32_t AsInteger(const std::string& section, const std::string& key) override {
    TXmlIniLock lock(FConfigXI);
    return FConfigXI[section][key].AsInteger();
  }
  void SetText(const std::string& section, const std::string& key, const std::string& value) override {
    TXmlIniLock lock(FConfigXI);
    FConfigXI[section][key].SetText(value);
  }
  // Under the settings file's mutex, on a fresh load (UpdateConfigFile).
  void Update(const std::vector<TConfigChange>& changes) override { UpdateConfigFile(FConfigXI, changes); }

 private:
  TXmlIni FConfigXI;
};

}  // namespace

std::unique_ptr<CoreSettings> OpenSystemSettings() { return std::make_unique<XmlIniSettings>(); }

}  // namespace qgx::gateway
