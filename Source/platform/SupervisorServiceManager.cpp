// The supervisor back end of ServiceManager (layout in SupervisorProtocol.h).
//
// Liveness is the life lock, never the process id alone: the service
// process holds an flock on life.lock from the moment it is spawned (the
// supervisor takes the lock and hands the descriptor down) until the kernel
// closes it at exit. Operations of several processes on one root are
// serialised by an flock on <root>/control.lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/FileHandle.h"
#include "platform/ServiceManager.h"
#include "platform/SupervisorProtocol.h"

extern char** environ;

namespace qgx::platform {
namespace supervisor {

void WriteFileAtomic(const std::string& path, const std::string& text) {
  if (!ReplaceFileContents(path, text, 0644, false))
    throw ServiceManagerError("Cannot write " + path + ": " + std::strerror(errno));
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace supervisor

namespace {

namespace fs = std::filesystem;
using supervisor::kDirEnv;
using supervisor::kLifeLockFile;
using supervisor::kLockFdEnv;
using supervisor::kOutputFile;
using supervisor::kPidFile;
using supervisor::kRegistrationFile;
using supervisor::kStateFile;
using supervisor::ReadFileText;
using supervisor::WriteFileAtomic;

using Fd = UniqueFd;

[[noreturn]] void RaiseErrno(const std::string& what) { throw ServiceManagerError(what + ": " + std::strerror(errno)); }

// A service name becomes a folder name: it may not climb out of the root.
void CheckName(const std::string& name) {
  const bool ok =
      !name.empty() && name.size() <= 200 && name[0] != '.' &&
      name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") == std::string::npos;
  if (!ok) throw ServiceManagerError("Bad service name \"" + name + "\".");
}

// Process start time in clock ticks since boot (field 22 of /proc/<pid>/stat);
// 0 when the process does not exist. Together with the pid it names one process.
unsigned long long ProcessStartTime(pid_t pid) {
  const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  unsigned long long start = 0;
  rest >> start;
  return start;
}

class SupervisorServiceManager final : public ServiceManager {
 public:
  explicit SupervisorServiceManager(std::string root) : root_(std::move(root)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (!fs::is_directory(root_)) throw ServiceManagerError("Can not open Service Control Manager");
    control_ = Fd(::open((root_ + "/control.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (control_.get() < 0) throw ServiceManagerError("Can not open Service Control Manager");
  }

  ServiceState QueryState(const std::string& name) override {
    CheckName(name);
    ControlLock lock(control_.get());
    return StateLocked(name);
  }

  std::optional<ServiceConfig> QueryConfig(const std::string& name) override {
    CheckName(name);
    ControlLock lock(control_.get());
    return ReadRegistration(name);
  }

  void Create(const ServiceConfig& config) override {
    CheckName(config.name);
    ControlLock lock(control_.get());
    if (ReadRegistration(config.name)) throw ServiceManagerError("The service exists already.");
    if (!fs::is_regular_file(config.programPath)) throw ServiceManagerError("File not exists.");
    std::error_code ec;
    fs::create_directories(Dir(config.name), ec);
    if (ec) throw ServiceManagerError("Cannot create " + Dir(config.name) + ": " + ec.message());
    const nlohmann::json j = {{"name", config.name},
                              {"displayName", config.displayName},
                              {"programPath", config.programPath},
                              {"autoStart", config.autoStart}};
    WriteFileAtomic(File(config.name, kStateFile), "stopped\n");
    WriteFileAtomic(File(config.name, kRegistrationFile), j.dump(2) + "\n");
  }

  void Remove(const std::string& name) override {
    CheckName(name);
    ControlLock lock(control_.get());
    const ServiceState state = StateLocked(name);
    if (state == ServiceState::NotExists) return;
    if (state != ServiceState::Stopped) throw ServiceManagerError("The service is running.");
    std::error_code ec;
    fs::remove_all(Dir(name), ec);
    if (ec) throw ServiceManagerError("Cannot remove " + Dir(name) + ": " + ec.message());
  }

  void Start(const std::string& name) override {
    CheckName(name);
    ControlLock lock(control_.get());
    const auto config = ReadRegistration(name);
    if (!config) throw ServiceManagerError("The service does not exist.");
    Fd life(::open(File(name, kLifeLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (life.get() < 0) RaiseErrno("Cannot open " + File(name, kLifeLockFile));
    if (::flock(life.get(), LOCK_EX | LOCK_NB) != 0) return;  // runs already
    WriteFileAtomic(File(name, kStateFile), "start pending\n");
    const pid_t pid = Spawn(*config, life.get());
    WriteFileAtomic(File(name, kPidFile), std::to_string(pid) + " " + std::to_string(ProcessStartTime(pid)) + "\n");
    // The service holds the lock from here on through its own descriptor.
  }

  void Stop(const std::string& name) override {
    CheckName(name);
    ControlLock lock(control_.get());
    const ServiceState state = StateLocked(name);
    if (state == ServiceState::NotExists) throw ServiceManagerError("The service does not exist.");
    if (state == ServiceState::Stopped) return;
    std::istringstream in(ReadFileText(File(name, kPidFile)));
    long long pid = 0;
    unsigned long long start = 0;
    in >> pid >> start;
    // The life lock says a service process lives; the start time makes
    // sure that the pid still names that process and no newer one.
    if (pid <= 0 || start == 0 || ProcessStartTime(static_cast<pid_t>(pid)) != start)
      throw ServiceManagerError("The service process cannot be found.");
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0) RaiseErrno("Cannot stop the service");
  }

 private:
  class ControlLock {
   public:
    explicit ControlLock(int fd) : fd_(fd) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    ~ControlLock() { ::flock(fd_, LOCK_UN); }
    ControlLock(const ControlLock&) = delete;
    ControlLock& operator=(const ControlLock&) = delete;

   private:
    int fd_;
  };

  std::string Dir(const std::string& name) const { return root_ + "/" + name; }
  std::string File(const std::string& name, const char* file) const { return Dir(name) + "/" + file; }

  std::optional<ServiceConfig> ReadRegistration(const std::string& name) const {
    const std::string text = ReadFileText(File(name, kRegistrationFile));
    if (text.empty()) return std::nullopt;
    try {
      const auto j = nlohmann::json::parse(text);
      return ServiceConfig{j.at("name").get<std::string>(), j.at("displayName").get<std::string>(),
                           j.at("programPath").get<std::string>(), j.at("autoStart").get<bool>()};
    } catch (const nlohmann::json::exception&) {
      throw ServiceManagerError("The registration of " + name + " is damaged.");
    }
  }

  bool LifeLockHeld(const std::string& name) const {
    Fd fd(::open(File(name, kLifeLockFile).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;  // never started
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      ::flock(fd.get(), LOCK_UN);
      return false;
    }
    return errno == EWOULDBLOCK;
  }

  ServiceState StateLocked(const std::string& name) const {
    if (!ReadRegistration(name)) return ServiceState::NotExists;
    if (!LifeLockHeld(name)) return ServiceState::Stopped;  // also after a crash
    std::string state = ReadFileText(File(name, kStateFile));
    while (!state.empty() && (state.back() == '\n' || state.back() == '\r')) state.pop_back();
    if (state == "running") return ServiceState::Running;
    if (state == "start pending") return ServiceState::StartPending;
    // "stop pending", or "stopped" written by a process that has not exited yet.
    return ServiceState::StopPending;
  }

  // Starts the program detached (its own session, parent init) with the
  // locked descriptor lockFd inherited; answers its pid. Raises when the
  // program cannot be executed.
  pid_t Spawn(const ServiceConfig& config, int lockFd) const {
    // Everything the children need is built before fork: after fork only
    // async-signal-safe calls are allowed.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with(std::string(kDirEnv) + "=") || entry.starts_with(std::string(kLockFdEnv) + "=")) continue;
      env.emplace_back(entry);
    }
    env.push_back(std::string(kDirEnv) + "=" + Dir(config.name));
    env.push_back(std::string(kLockFdEnv) + "=" + std::to_string(lockFd));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = config.programPath;
    char* argv[] = {program.data(), nullptr};

    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd output(::open(File(config.name, kOutputFile).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (devNull.get() < 0 || output.get() < 0) RaiseErrno("Cannot prepare the service's files");
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) RaiseErrno("Cannot start the service");
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    const pid_t child = ::fork();
    if (child < 0) RaiseErrno("Cannot start the service");
    if (child == 0) {
      ::setsid();
      const pid_t grandchild = ::fork();
      if (grandchild != 0) {
        const int value = grandchild;
        (void)!::write(writeEnd.get(), &value, sizeof value);
        ::_exit(grandchild < 0 ? 1 : 0);
      }
      ::dup2(devNull.get(), 0);
      ::dup2(output.get(), 1);
      ::dup2(output.get(), 2);
      ::fcntl(lockFd, F_SETFD, 0);  // the one descriptor the service inherits
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      if (::chdir("/") == 0) ::execve(argv[0], argv, envp.data());
      const int error = errno;
      // The lock shares its open file with the caller: release it before the
      // caller hears of the failure, so that nobody sees a starting service
      // while this process is still on its way out.
      ::flock(lockFd, LOCK_UN);
      (void)!::write(writeEnd.get(), &error, sizeof error);
      ::_exit(127);
    }
    writeEnd.Close();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int pid = -1;
    int execError = 0;
    const bool gotPid = ::read(readEnd.get(), &pid, sizeof pid) == sizeof pid && pid > 0;
    const bool execFailed = ::read(readEnd.get(), &execError, sizeof execError) == sizeof execError;
    if (!gotPid) throw ServiceManagerError("Cannot start the service.");
    if (execFailed) throw ServiceManagerError("Cannot start " + config.programPath + ": " + std::strerror(execError));
    return pid;
  }

  std::string root_;
  Fd control_;
};

}  // namespace

std::unique_ptr<ServiceManager> ServiceManager::OpenSupervisor(const std::string& root) {
  return std::make_unique<SupervisorServiceManager>(root);
}

}  // namespace qgx::platform
