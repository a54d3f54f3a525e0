// NamedMutex: threads of one process meet in a shared State (owner thread and
// recursion count); the thread that owns it then takes the flock of the
// process on a freshly opened description of the lock file, which fork()ed
// children never share.
#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/AppDir.h"
#include "platform/OwnFile.h"

namespace qgx::platform {

struct NamedMutex::State {
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;  // default-constructed: nobody in this process
  int count = 0;
  int fd = -1;  // the description that carries the flock while held
};

namespace {

std::shared_ptr<NamedMutex::State> StateOf(const std::string& name) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::weak_ptr<NamedMutex::State>> registry;
  std::lock_guard<std::mutex> guard(registry_mutex);
  auto& slot = registry[name];
  auto state = slot.lock();
  if (!state) {
    state = std::make_shared<NamedMutex::State>();
    slot = state;
  }
  return state;
}

std::uint64_t Fnv1a64(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Lock files are the owner's alone: a lock file another user could open
// would let that user hold the settings of the service and the panel.
// A lock file someone else left (a link, another user's file) is never
// opened: its owner could hold the lock for as long as it likes.
int OpenLockFile(const std::filesystem::path& path) { return OpenOwnFile(path.c_str(), O_RDWR | O_CREAT); }

}  // namespace

std::string EncodeObjectName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || (c == '.' && i > 0);
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  if (out.empty()) out = "%";
  constexpr std::size_t kMaxLength = 200;  // well below NAME_MAX with room for suffixes
  if (out.size() > kMaxLength) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
    out = out.substr(0, 150) + "~" + hash;
  }
  return out;
}

std::filesystem::path NamedMutex::LockFolder() {
  const char* env = std::getenv("QGX_LOCK_DIR");
  const std::filesystem::path folder = (env != nullptr && *env != '\0')
                                           ? std::filesystem::path(env)
                                           : std::filesystem::path(ProgramDir()) / "Data" / ".locks";
  // The folder and its parent (Data/ of the program folder) are the owner's
  // alone when they are made here, whatever the umask.
  std::error_code ec;
  const auto parent = folder.parent_path();
  if (!std::filesystem::exists(parent, ec)) {
    std::filesystem::create_directories(parent.parent_path(), ec);
    if (::mkdir(parent.c_str(), 0700) == 0) ::chmod(parent.c_str(), 0700);
  }
  if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
  return folder;
}

NamedMutex::NamedMutex(std::string_view name)
    : name_(name), path_(LockFolder() / EncodeObjectName(name)), state_(StateOf(name_)) {
  const int fd = OpenLockFile(path_);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open lock file " + path_.string());
  }
  ::close(fd);
}

NamedMutex::~NamedMutex() {
  while (held_ > 0 && Unlock()) {
  }
}

bool NamedMutex::Lock(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const bool unlimited = timeout.count() < 0;
  const auto deadline = Clock::now() + (unlimited ? std::chrono::milliseconds(0) : timeout);
  const auto me = std::this_thread::get_id();

  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->owner == me) {
    ++state_->count;
    ++held_;
    return true;
  }
  while (state_->owner != std::thread::id()) {
    if (unlimited) {
      state_->released.wait(lock);
    } else if (state_->released.wait_until(lock, deadline) == std::cv_status::timeout &&
               state_->owner != std::thread::id()) {
      return false;
    }
  }
  state_->owner = me;  // claimed within the process; now the other processes
  lock.unlock();

  const int fd = OpenLockFile(path_);
  bool acquired = false;
  if (fd >= 0) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        acquired = true;
        break;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (!unlimited && Clock::now() >= deadline) break;
      std::this_thread::sleep_for(pause);
      if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
  }

  lock.lock();
  if (!acquired) {
    if (fd >= 0) ::close(fd);
    state_->owner = std::thread::id();
    state_->released.notify_one();
    return false;
  }
  state_->fd = fd;
  state_->count = 1;
  ++held_;
  return true;
}

bool NamedMutex::Unlock() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (held_ == 0 || state_->owner != std::this_thread::get_id() || state_->count == 0) return false;
  --held_;
  if (--state_->count == 0) {
    ::flock(state_->fd, LOCK_UN);
    ::close(state_->fd);
    state_->fd = -1;
    state_->owner = std::thread::id();
    state_->released.notify_one();
  }
  return true;
}

}  // namespace qgx::platform
