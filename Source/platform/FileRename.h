// FileRename: renaming a file without ever replacing one that is already
// there. POSIX rename() silently replaces its target; a swap that must keep
// a file which appeared under the target name (another program put it there,
// or an earlier swap left it) cannot use it.
//
// Safe on any thread; the result says what happened, nothing is raised.
#pragma once

#include <filesystem>
#include <system_error>

namespace qgx::platform {

// Renames from to to when to does not exist. Success: an empty error, from
// is gone and to is the file that was from. Failure: the error (EEXIST when
// to exists), and both names are as they were. Uses renameat2 with
// RENAME_NOREPLACE; on a file system without it, a hard link to the new name
// followed by removing the old one (only where hard links exist).
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qgx::platform
