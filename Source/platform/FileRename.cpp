#include "platform/FileRename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace qgx::platform {

std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  // EINVAL or ENOSYS: the file system (or kernel) cannot rename without
  // replacing. link() fails with EEXIST rather than replace, so the pair
  // keeps the promise; between the two calls both names exist for a moment.
  if (error != EINVAL && error != ENOSYS) return {error, std::generic_category()};
  if (::link(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  if (::unlink(from.c_str()) != 0) {
    const int unlinkError = errno;
    ::unlink(to.c_str());
    return {unlinkError, std::generic_category()};
  }
  return {};
}

}  // namespace qgx::platform
