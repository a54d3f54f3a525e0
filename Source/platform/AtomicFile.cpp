// AtomicFile: the permission bits around FileHandle's ReplaceFileContents.
#include "platform/AtomicFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/FileHandle.h"

namespace qgx::platform {
namespace {

// The umask without changing it (umask() itself would race with other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  struct stat old {};
  if (!mode) mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  errno = 0;
  if (!ReplaceFileContents(path.string(), bytes, *mode, true)) {
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "cannot write " + path.string());
  }
}

}  // namespace qgx::platform
