/*
 * Opens and inspects the program's files and folders so that only a regular file of the effective
 * user with exactly one link is ever used. The one test, IsOwn, decides for OpenOwnFile,
 * IsOwnFileOrMissing, ForeignEntries and OwnFileNames. The last two walk a folder through
 * ForEachEntry, which stats each entry without following links. MakeOwnPrivateFolder creates a
 * folder or tightens an existing one, and reports failure as a message rather than an error code.
 */
#include "platform/OwnFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileHandle.h"

namespace qgx::platform {
namespace {

// All three must hold; st_nlink == 1 refuses a second hard-linked name, so a regular file of ours
// with two links is not taken.
bool IsOwn(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1; }

// What an entry that IsOwn refuses is, for a person to read.
std::string WhatIsForeign(const struct stat& st) {
  const std::string uid = std::to_string(st.st_uid);
  // Checks run from the file type down, so a link is reported as such whatever its owner; a
  // regular file of ours that reaches the last line has more than one link.
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISDIR(st.st_mode)) return "a folder of uid " + uid;
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != ::geteuid()) return "a file of uid " + uid;
  return "a file with " + std::to_string(st.st_nlink) + " links";
}

}  // namespace

int OpenOwnFile(const char* path, int flags, mode_t mode) {
  // O_NOFOLLOW makes open fail with ELOOP on a final link, and that errno passes through unchanged
  // below.
  const int fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  // The test is made on the opened descriptor, not the path again, so the file tested is the file
  // kept; every refusal becomes EPERM.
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
  // lstat inspects a link itself, which then fails IsOwn; only ENOENT counts as missing, and any
  // other error (EACCES, say) gives false.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return IsOwn(st);
}

std::string MakeOwnPrivateFolder(const std::string& path) {
  const std::string name = path.empty() ? std::string(".") : path;
  // EEXIST is accepted so that an existing folder goes on to be checked and tightened.
  if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST)
    return "Cannot create " + name + ": " + std::strerror(errno) + ".";
  // O_DIRECTORY and O_NOFOLLOW refuse a link or a non-folder; owner and mode are then read through
  // this descriptor.
  const UniqueFd dir(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid())
    return name + (errno == ELOOP || errno == ENOTDIR
                       ? " is not a folder (a link or a file)."
                       : std::string(" cannot be opened: ") + std::strerror(errno) + ".");
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return name + " cannot be read: " + std::strerror(errno) + ".";
  if (st.st_uid != ::geteuid()) return name + " belongs to another user (uid " + std::to_string(st.st_uid) + ").";
  // All 07777 bits are compared, so 02700 or 01700 is reset to 0700 too.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0)
    return "Cannot set the mode of " + name + " to 0700: " + std::strerror(errno) + ".";
  return {};
}

namespace {

// Calls each(name, st) for every entry directly in folder, links not
// followed. False, with errno, when the folder cannot be read.
template <typename Each>
bool ForEachEntry(const std::string& folder, Each each) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    // errno is saved across close so that the caller sees why the open or fdopendir failed.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // An entry whose fstatat fails, for example one removed after readdir listed it, is skipped.
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) each(name, st);
  }
  ::closedir(dir);
  return true;
}

}  // namespace

std::vector<ForeignEntry> ForeignEntries(const std::string& folder) {
  std::vector<ForeignEntry> found;
  const bool read = ForEachEntry(folder, [&](const std::string& name, const struct stat& st) {
    if (IsOwn(st) || (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())) return;
    found.push_back({folder + "/" + name, WhatIsForeign(st)});
  });
  // errno still holds the value ForEachEntry restored.
  if (!read) found.push_back({folder, std::string("a folder that cannot be read: ") + std::strerror(errno)});
  return found;
}

std::vector<std::string> OwnFileNames(const std::string& folder) {
  std::vector<std::string> names;
  // The result is ignored: an unreadable folder simply yields no names.
  ForEachEntry(folder, [&](const std::string& name, const struct stat& st) {
    if (IsOwn(st)) names.push_back(name);
  });
  return names;
}

}  // namespace qgx::platform
