// ProgramFolder: the start of a program folder for a test: Data/ with the
// build's settings defaults, which every program reads its settings file
// against, and the Admin keys a test starts a program with.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qgx::test {

// Creates folder/Data (when missing) and copies the build's settings
// defaults into it as Data/QGX_Config_Default.xi.
void LayOutProgramFolder(const std::filesystem::path& folder);

// Writes the (key, value) pairs into the Admin section of the settings file
// of the program folder that QGX_APP_DIR names, keeping its other keys.
void SetAdminSettings(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace qgx::test
