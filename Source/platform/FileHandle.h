// FileHandle: an owned POSIX file descriptor and the two writes that the
// file units share: writing a whole buffer, and replacing a file's contents
// through a temporary file renamed over it (a reader or a crash then sees
// the old contents or the new ones, never a mix).
//
// A UniqueFd belongs to one thread at a time; the functions are safe to call
// from several threads at once on different files.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace qgx::platform {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  // Closes now; false when close() reported an error (a write may be lost).
  bool Close();

 private:
  int fd_;
};

// Writes all of bytes, resuming after interrupts and short writes.
bool WriteAll(int fd, std::string_view bytes);

// Replaces the contents of path with bytes: written to a fresh temporary
// file in path's folder, given mode, synced to disk when sync is set, then
// renamed over path. On failure path is untouched and no temporary remains.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode, bool sync);
// The same with contents of any size: write(fd) writes them to the
// temporary file and answers whether it wrote them all.
bool ReplaceFileContents(const std::string& path, const std::function<bool(int fd)>& write, mode_t mode, bool sync);

}  // namespace qgx::platform
