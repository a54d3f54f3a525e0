// The files of the program folder that the gateway opens by name, each named
// here once: the address database with the download that waits for the swap
// (.new) and the database before the last swap (.bak), the companion
// product's database, the main database and the log folder. Every path is
// below the program folder (GetAppDir()).
#pragma once

#include <string>

namespace qgx::gateway::program_files {

std::string DataDir();  // Data/
std::string LogDir();   // Log/
std::string AddressDb();
std::string AddressDbNew();
std::string AddressDbBak();
// The companion product's database (Data/development.sqlite3); never created here.
std::string CompanionDb();
// The main database of the mode: qgx.sqlite, or qgx_sandbox.sqlite in the sandbox.
std::string MainDb(const std::string& fileName);

}  // namespace qgx::gateway::program_files
