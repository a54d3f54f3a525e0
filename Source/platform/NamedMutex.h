// NamedMutex: a mutex shared by every process of the machine that uses the
// same name, made of flock() on a lock file in one folder: Data/.locks under
// the program folder (QGX_LOCK_DIR overrides it for tests). The folder and
// its files are the owner's alone (0700, 0600), so no other local user can
// hold a lock and keep the programs of the folder from their settings.
//
// The kernel drops the lock of a process that ends, so a holder that dies
// (even by SIGKILL) never blocks the next one: its lock simply counts as free.
// Within one process the mutex is recursive for the thread that holds it and
// excludes every other thread, whichever NamedMutex object they use.
// Locks are not inherited usefully across fork(): do not fork while holding.
//
// A NamedMutex object may be used from several threads; each Lock must be
// matched by an Unlock on the same thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qgx::platform {

class NamedMutex {
 public:
  // Opens (creating when needed) the lock file of `name`. Any name may be
  // given; it is encoded into one file name inside the lock folder.
  // Throws std::system_error when the lock file cannot be created or opened,
  // or is not the owner's own (a link, another user's file: EPERM, ELOOP).
  explicit NamedMutex(std::string_view name);
  // Releases what this object still holds.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits up to `timeout` (negative: without limit) for the mutex. Returns
  // true when it is held by the calling thread afterwards.
  bool Lock(std::chrono::milliseconds timeout);
  // Releases one Lock of the calling thread; false when it holds none.
  bool Unlock();

  const std::string& name() const { return name_; }
  // The lock file that stands for this name.
  const std::filesystem::path& path() const { return path_; }

  // The folder of the lock files (created on first use).
  static std::filesystem::path LockFolder();

  struct State;

 private:
  std::string name_;
  std::filesystem::path path_;
  std::shared_ptr<State> state_;
  int held_ = 0;  // Locks taken through this object and not yet released
};

// Encodes any text as one portable file name: letters, digits, "-", "_" and
// "." (not leading) are kept, every other byte becomes %XX; long results are
// shortened and completed by a hash of the whole text so that they stay unique.
std::string EncodeObjectName(std::string_view name);

}  // namespace qgx::platform
