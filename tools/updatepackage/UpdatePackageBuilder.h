// UpdatePackageBuilder: makes a signed program package (QGX_ProgPkg) from a
// folder laid out as the program folder. The tool qgx_make_update_package
// and the tests of the self-update build their packages with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ZipArchive.h"

namespace qgx::tools {

// The files below folder, relative and "/" separated, sorted; the lists and
// signatures of a package are left out (a package gets fresh ones). Raises
// qgx::Exception for a link or any other entry that is no file or folder.
std::vector<std::string> PackageFilesOf(const std::string& folder);

// The entries of the package of folder: FilesMD5.txt over every file of
// folder and its signature by the private key (PEM), FilesSHA256.txt and its
// signature, then the files with their modes.
std::vector<platform::ZipWriteEntry> UpdatePackageEntries(const std::string& folder, std::string_view privateKeyPem);

// Writes packageFile of UpdatePackageEntries. Raises qgx::Exception or
// platform::ZipError.
void BuildUpdatePackage(const std::string& folder, std::string_view privateKeyPem, const std::string& packageFile);

}  // namespace qgx::tools
