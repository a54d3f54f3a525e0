// ImportSettingsCheck: what an import run needs from the settings before it
// can take a single order file, so that a client whose settings leave the
// import out says so at its start instead of watching nothing in silence.
#pragma once

#include <string>
#include <vector>

#include "client/ClientSettings.h"

namespace qgx::client {

// One text per missing piece, in the import page's order: the import
// folder (unset, or not a folder), the file type and the import column
// list. Empty when the import can run.
std::vector<std::string> MissingImportSettings(const TClientSettings& s);

}  // namespace qgx::client
