// OpenSystemSettings: the core module's settings on the system settings file.
#include "foundation/Exception.h"
#include "gateway/CoreSettings.h"

namespace qgx::gateway {
namespace {

// Settings that hold nothing: every read gives false, 0 or empty text, and writes are dropped.
// Load and Save raise instead of touching any file.
class UnavailableSettings final : public CoreSettings {
 public:
  void Load() override { throw qgx::Exception("設定檔案內容不正確."); }
  void Save() override { throw qgx::Exception("設定檔案內容不正確."); }
  bool HasKey(const std::string&, const std::string&) override { return false; }
  std::string Text(const std::string&, const std::string&) override { return {}; }
  bool AsBool(const std::string&, const std::string&) override { return false; }
  std::int32_t AsInteger(const std::string&, const std::string&) override { return 0; }
  void SetText(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace

// Each call returns a new UnavailableSettings object; no settings file is opened here.
std::unique_ptr<CoreSettings> OpenSystemSettings() { return std::make_unique<UnavailableSettings>(); }

}  // namespace qgx::gateway
