/*
 * Sets up a test's program folder by copying the build's settings defaults into Data. It also
 * writes Admin keys through UpdateConfigFile.
 */
#include "support/ProgramFolder.h"

#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"

namespace qgx::test {

namespace fs = std::filesystem;

void LayOutProgramFolder(const fs::path& folder) {
  fs::create_directories(folder / "Data");
  // copy_file with default options throws when the target already exists, so each folder can be
  // laid out only once.
  fs::copy_file(fs::path(QGX_DIST_DIR) / "Data/QGX_Config_Default.xi", folder / "Data/QGX_Config_Default.xi");
}

void SetAdminSettings(const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<TConfigChange> changes;
  // Each pair becomes one change in the "Admin" section, and all of them go to a single
  // UpdateConfigFile call.
  for (const auto& [key, value] : values) changes.push_back({"Admin", key, value});
  TXmlIni settings;
  UpdateConfigFile(settings, changes);
}

}  // namespace qgx::test
