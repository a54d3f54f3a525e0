#include "platform/OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileHandle.h"

namespace qgx::platform {
namespace {

bool IsOwn(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

}  // namespace

int OpenOwnFile(const char* path, int flags, mode_t mode) {
  const int fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !IsOwn(st)) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  // Back to blocking writes: a full pipe is no concern of a regular file,
  // but the flag would stay on the descriptor for whoever inherits it.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

bool IsOwnFileOrMissing(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return IsOwn(st);
}

std::string MakeOwnPrivateFolder(const std::string& path) {
  const std::string name = path.empty() ? std::string(".") : path;
  if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST)
    return "Cannot create " + name + ": " + std::strerror(errno) + ".";
  const UniqueFd dir(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid())
    return name + (errno == ELOOP || errno == ENOTDIR ? " is not a folder (a link or a file)."
                                                       : std::string(" cannot be opened: ") + std::strerror(errno) + ".");
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return name + " cannot be read: " + std::strerror(errno) + ".";
  if (st.st_uid != ::geteuid()) return name + " belongs to another user (uid " + std::to_string(st.st_uid) + ").";
  if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0)
    return "Cannot set the mode of " + name + " to 0700: " + std::strerror(errno) + ".";
  return {};
}

}  // namespace qgx::platform
