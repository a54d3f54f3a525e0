/*
 * UniqueFd holds -1 when empty, and its moves and Close all go through Release.
 * ReplaceFileContents writes a mkostemp temporary beside path and renames it over path only when
 * every step succeeded.
 */
#include "platform/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qgx::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

bool UniqueFd::Close() {
  int fd = Release();
  // An empty holder closes successfully; the descriptor is forgotten before close runs.
  return fd < 0 || ::close(fd) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode, bool sync) {
  return ReplaceFileContents(
      path, [bytes](int fd) { return WriteAll(fd, bytes); }, mode, sync);
}

bool ReplaceFileContents(const std::string& path, const std::function<bool(int fd)>& write, mode_t mode, bool sync) {
  // mkostemp replaces the X's in place, so tmp then names the real file for rename or unlink.
  std::string tmp = path + ".XXXXXX";
  UniqueFd out(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!out.valid()) return false;
  bool ok = write(out.get()) && ::fchmod(out.get(), mode) == 0 && (!sync || ::fsync(out.get()) == 0);
  // Close runs even after a failed step, and a close error alone also fails the replace.
  ok = out.Close() && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace qgx::platform
