/*
 * Builds every path by appending to GetAppDir() or to another path here, so changing a folder name
 * moves every path below it.
 */
#include "gateway/base/ProgramFiles.h"

#include "foundation/base/FileExt.h"

namespace qgx::gateway::program_files {

std::string DataDir() { return GetAppDir() + "Data/"; }
std::string LogDir() { return GetAppDir() + "Log/"; }
std::string AddressDb() { return DataDir() + "address.sqlite"; }
// Example: Data/address.sqlite becomes Data/address.sqlite.new.
std::string AddressDbNew() { return AddressDb() + ".new"; }
std::string AddressDbBak() { return AddressDb() + ".bak"; }
std::string CompanionDb() { return DataDir() + "development.sqlite3"; }
std::string MainDb(const std::string& fileName) { return DataDir() + fileName; }

}  // namespace qgx::gateway::program_files
