// AddressDBInstall: the swap that takes Data/address.sqlite.new in as the
// gateway's address database, with Data/address.sqlite.bak holding the old
// one until the new one is in place, and the re-creation of the
// address-parser binding on whatever address.sqlite is afterwards. Runs on
// the job thread (UpdateLocalAddressDB), whoever delivered the new file.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/FileRename.h"

namespace qgx::gateway {

class JobCoreContext;

// The body of UpdateLocalAddressDB. Without a new file it logs that as an
// error and changes nothing. Otherwise, holding FKemu5Qel_DLL_Lock between
// two address requests (none is answered partly from each database): checks
// the new file's integrity (a failure raises and leaves the database and the
// binding as they were), deletes its city rows named 竹北市, frees the
// binding, swaps the files without ever replacing one by a rename, and
// re-creates the binding; when the new file cannot be bound, the old one is
// put back and bound again (recorded as a failed update). Then deletes .new
// on every path, and .bak where the current file is bound (elsewhere .bak is
// kept and that is logged: it may be the only good database), and when all
// of that ran without error records the outcome in the update log and runs
// the address-database integrity check. The files are renamed by rename
// (tests stand in one that fails where they want it to).
using AddressDBRename = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;
void InstallNewAddressDB(const JobCoreContext& core, const AddressDBRename& rename = platform::RenameNoReplace);

}  // namespace qgx::gateway
