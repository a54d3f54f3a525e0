/*
 * Finds the running program's path, file name, directory and arguments through Linux's /proc/self.
 * The path is resolved once and kept in a function-local static, and the name and directory are
 * derived from it. The environment variable QGX_APP_DIR overrides the directory. The arguments are
 * read again from cmdline on every call. A failed read gives empty text or no arguments; nothing
 * raises.
 */
#include "platform/AppDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qgx::platform {

namespace {

std::string ReadProgramPath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Any error from read_symlink gives an empty path instead of an exception.
  return ec ? std::string() : path.string();
}

}  // namespace

const std::string& ProgramPath() {
  // The static is initialised on the first call only, and thread-safely, so later calls reuse that
  // result.
  static const std::string path = ReadProgramPath();
  return path;
}

std::string ProgramFileName() {
  const std::string& path = ProgramPath();
  // With no slash, npos + 1 wraps to 0, so the whole path is returned, or "" for an empty path.
  return path.substr(path.find_last_of('/') + 1);
}

std::string ProgramDir() {
  std::string dir;
  // A variable that is set but empty is ignored.
  if (const char* env = std::getenv("QGX_APP_DIR"); env != nullptr && *env != '\0') {
    dir = env;
  } else {
    const std::string& path = ProgramPath();
    std::size_t slash = path.find_last_of('/');
    dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  // The result always ends in a slash, so an empty directory becomes "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::vector<std::string> ProgramArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    // cmdline separates arguments with NUL and ends with one, so the final NUL ends the loop
    // without adding an empty argument.
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program name itself
  return args;
}

}  // namespace qgx::platform
