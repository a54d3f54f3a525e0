// ServiceManager: the choice of back end, and the systemd back end (unit
// files driven through systemctl by argument vector, never a shell).
#include "platform/ServiceManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/FileHandle.h"
#include "platform/SupervisorProtocol.h"

// Passed to posix_spawnp so that systemctl gets this process's environment.
extern char** environ;

namespace qgx::platform {
namespace {

namespace fs = std::filesystem;

// /proc/1/comm ends in a newline, which is stripped before comparing.
bool Pid1IsSystemd() {
  std::string comm = supervisor::ReadFileText("/proc/1/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm == "systemd";
}

// The child's standard output goes to the pipe, standard input to /dev/null, and standard error is
// inherited. Answers the exit status, or -1 when the pipe or spawn fails or the child ends by a
// signal.
int RunCommand(const std::vector<std::string>& argv, std::string& out) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  UniqueFd readEnd(pipeFds[0]);
  UniqueFd writeEnd(pipeFds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto 1 drops close-on-exec for the copy, so the child keeps its output while the original
  // pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // A copy gives posix_spawnp the non-const char pointers it takes.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closed before reading, on success or failure, so read sees end of file once the child and
  // anything holding its output have closed it.
  writeEnd.Close();
  if (rc != 0) return -1;
  char buf[4096];
  // Reads until end of file; a read error other than EINTR stops reading, but the child is still
  // waited for.
  for (ssize_t n; (n = ::read(readEnd.get(), buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  readEnd.Close();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // For example, "systemctl is-enabled" exiting 1 answers 1; a child killed by a signal answers
  // -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A value of a unit file: specifiers are doubled, line breaks refused.
std::string UnitValue(const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos)
    throw ServiceManagerError("A line break cannot stand in a unit file.");
  std::string out;
  for (char c : value) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

class SystemdServiceManager final : public ServiceManager {
 public:
  // An empty runner falls back to RunCommand.
  SystemdServiceManager(std::string unitDir, CommandRunner runner)
      : unitDir_(std::move(unitDir)), runner_(runner ? std::move(runner) : CommandRunner(RunCommand)) {}

  // Any nonzero exit of systemctl show raises. Lines are matched by prefix; a missing line leaves
  // its string empty.
  ServiceState QueryState(const std::string& name) override {
    std::string out;
    if (Systemctl({"show", Unit(name), "--property=LoadState,ActiveState"}, out) != 0)
      throw ServiceManagerError("Can not open Service Control Manager");
    std::string load, active;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("LoadState=")) load = line.substr(10);
      if (line.starts_with("ActiveState=")) active = line.substr(12);
    }
    // Any LoadState but "loaded", e.g. "not-found", counts as not registered.
    if (load != "loaded") return ServiceState::NotExists;
    if (active == "active" || active == "reloading") return ServiceState::Running;
    if (active == "activating") return ServiceState::StartPending;
    if (active == "deactivating") return ServiceState::StopPending;
    return ServiceState::Stopped;  // inactive, failed
  }

  // Read from the unit file, not from systemd; autoStart is true only when "is-enabled" exits 0.
  std::optional<ServiceConfig> QueryConfig(const std::string& name) override {
    std::ifstream in(UnitPath(name));
    if (!in) return std::nullopt;
    ServiceConfig config{name, "", "", false};
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Description=")) config.displayName = Unescape(line.substr(12));
      if (line.starts_with("ExecStart=")) config.programPath = Unescape(line.substr(10));
    }
    std::string out;
    config.autoStart = Systemctl({"is-enabled", Unit(name)}, out) == 0;
    return config;
  }

  void Create(const ServiceConfig& config) override {
    CheckName(config.name);
    // Every check comes before the write, so a refusal leaves no file; the daemon-reload result is
    // not checked, only enable's.
    if (fs::exists(UnitPath(config.name))) throw ServiceManagerError("The service exists already.");
    if (!fs::is_regular_file(config.programPath)) throw ServiceManagerError("File not exists.");
    supervisor::WriteFileAtomic(UnitPath(config.name), SystemdUnitText(config));
    std::string out;
    Systemctl({"daemon-reload"}, out);
    if (config.autoStart && Systemctl({"enable", Unit(config.name)}, out) != 0)
      throw ServiceManagerError("systemctl enable failed: " + out);
  }

  void Remove(const std::string& name) override {
    CheckName(name);
    const ServiceState state = QueryState(name);
    // QueryState raises when systemctl fails. Returns quietly when systemd does not know the unit
    // and no file exists; a file that systemd has not loaded yet is still removed.
    if (state == ServiceState::NotExists && !fs::exists(UnitPath(name))) return;
    if (state != ServiceState::Stopped && state != ServiceState::NotExists)
      throw ServiceManagerError("The service is running.");
    std::string out;
    Systemctl({"disable", Unit(name)}, out);
    std::error_code ec;
    fs::remove(UnitPath(name), ec);
    if (ec) throw ServiceManagerError("Cannot remove " + UnitPath(name) + ": " + ec.message());
    Systemctl({"daemon-reload"}, out);
  }

  void Start(const std::string& name) override {
    std::string out;
    if (Systemctl({"start", "--no-block", Unit(name)}, out) != 0)
      throw ServiceManagerError("systemctl start failed: " + out);
  }

  void Stop(const std::string& name) override {
    std::string out;
    if (Systemctl({"stop", "--no-block", Unit(name)}, out) != 0)
      throw ServiceManagerError("systemctl stop failed: " + out);
  }

 private:
  // Rejects empty names, "/", "\", spaces, line breaks and a leading dot, so "../x" and "a b" fail
  // and a unit path stays one file in unitDir_.
  static void CheckName(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\ \r\n") != std::string::npos || name[0] == '.')
      throw ServiceManagerError("Bad service name \"" + name + "\".");
  }
  static std::string Unit(const std::string& name) {
    CheckName(name);
    return name + ".service";
  }
  std::string UnitPath(const std::string& name) const { return unitDir_ + "/" + Unit(name); }
  // Undoes SystemdUnitText: outer quotes are stripped and a backslash keeps only the character
  // after it, then "%%" becomes "%", so a quoted /opt/50%% gives /opt/50%. A backslash right
  // before the closing quote stays as it is.
  static std::string Unescape(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      std::string out;
      for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        out += value[i];
      }
      value = out;
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += value[i];
      if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
    }
    return out;
  }
  // out is cleared so it holds only this command's output.
  int Systemctl(std::vector<std::string> args, std::string& out) {
    args.insert(args.begin(), "systemctl");
    out.clear();
    return runner_(args, out);
  }

  std::string unitDir_;
  CommandRunner runner_;
};

}  // namespace

std::string SystemdUnitText(const ServiceConfig& config) {
  std::string exec;
  // programPath first gets each % doubled, then a backslash before each " and \, and the whole is
  // quoted so spaces stay in one argument: /opt/my app/gw becomes ExecStart="/opt/my app/gw".
  for (char c : UnitValue(config.programPath)) {
    if (c == '"' || c == '\\') exec += '\\';
    exec += c;
  }
  // Type=notify: the service reports "running" once its start handler has
  // returned. KillMode=process: a stop signals the service alone, so that
  // an updater it started survives the stop it asks for. LimitNOFILE: the
  // soft default of 1024 descriptors is far too few for the connections a
  // gateway serves.
  return "[Unit]\n"
         "Description=" +
         UnitValue(config.displayName) +
         "\n"
         "After=network.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=\"" +
         exec +
         "\"\n"
         "KillMode=process\n"
         "LimitNOFILE=65536\n"
         "TimeoutStartSec=120\n"
         "TimeoutStopSec=120\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::unique_ptr<ServiceManager> ServiceManager::Open() {
  // An empty QGX_SERVICE_ROOT counts as unset.
  if (const char* root = std::getenv("QGX_SERVICE_ROOT"); root != nullptr && *root != '\0') return OpenSupervisor(root);
  if (Pid1IsSystemd()) return OpenSystemd();
  return OpenSupervisor("/var/lib/qgx/services");
}

std::unique_ptr<ServiceManager> ServiceManager::OpenSystemd(const std::string& unitDir, CommandRunner runner) {
  return std::make_unique<SystemdServiceManager>(unitDir, std::move(runner));
}

}  // namespace qgx::platform
