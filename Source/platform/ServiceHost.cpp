// ServiceHost: switches, the run under a service manager, the foreground run.
//
// Signals reach the waiting thread through a pipe written by the handler
// (async-signal-safe), not through a blocked signal mask, which every child
// process would inherit.
#include "platform/ServiceHost.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "platform/FileHandle.h"
#include "platform/ServiceManager.h"
#include "platform/SupervisorProtocol.h"
#include "platform/Text.h"

namespace qgx::platform {
namespace {

// Read end [0] is what WaitForStopSignal blocks on, write end [1] is what the handler writes; -1
// means not yet created.
int g_signalPipe[2] = {-1, -1};

// One byte per signal; errno is saved and restored because write may change it under the code the
// signal interrupted.
extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

// The pipe is made once and reused by later calls; O_CLOEXEC keeps it out of child programs.
// Without it no stop could arrive, hence abort. sa_flags stay zero, so a blocked read returns
// EINTR, which WaitForStopSignal retries.
void InstallStopSignals(bool withSigint) {
  if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC) != 0) std::abort();
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  if (withSigint) ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a peer that hangs up must not end the service
}

// Returns after one byte, or on any read error other than EINTR; bytes from further signals stay
// in the pipe.
void WaitForStopSignal() {
  char byte = 0;
  while (::read(g_signalPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

// Only presence counts, even with an empty value.
bool UnderSystemd() { return std::getenv("NOTIFY_SOCKET") != nullptr; }

// The systemd notification protocol: one datagram to $NOTIFY_SOCKET.
void NotifySystemd(const char* text) {
  const char* path = std::getenv("NOTIFY_SOCKET");
  // Only a path or an abstract name starting with "@" is used; anything else sends nothing.
  if (path == nullptr || (path[0] != '/' && path[0] != '@')) return;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::size_t len = std::strlen(path);
  // The name must leave room in sun_path; the address length later counts exactly len bytes past
  // sun_path, with no trailing NUL, as the abstract form needs.
  if (len >= sizeof addr.sun_path) return;
  std::memcpy(addr.sun_path, path, len);
  if (path[0] == '@') addr.sun_path[0] = '\0';  // abstract socket
  const UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return;
  (void)!::sendto(fd.get(), text, std::strlen(text), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len));
}

// Strips one leading "/" or "-" and then one more "-", so "INSTALL", "/INSTALL", "-install" and
// "--install" all match "INSTALL", while "---install" does not.
bool IsSwitch(const std::string& arg, const char* name) {
  std::string a = arg;
  if (!a.empty() && (a[0] == '/' || a[0] == '-')) a.erase(0, 1);
  if (!a.empty() && a[0] == '-') a.erase(0, 1);
  return SameText(a, name);
}

bool HasSwitch(const std::vector<std::string>& args, const char* name) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return IsSwitch(a, name); });
}

// Empty when /proc/self/exe cannot be read.
std::string ProgramPath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// Registers with autoStart true; any std::exception becomes exit code 1, with its text unless
// silent.
int Install(const std::string& name, const std::string& displayName, bool silent) {
  try {
    ServiceManager::Open()->Create({name, displayName, ProgramPath(), true});
    if (!silent) std::cout << "Service installed successfully" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    if (!silent) std::cerr << "Service failed to install with error: " << e.what() << std::endl;
    return 1;
  }
}

int Uninstall(const std::string& name, bool silent) {
  try {
    ServiceManager::Open()->Remove(name);
    if (!silent) std::cout << "Service uninstalled successfully" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    if (!silent) std::cerr << "Service failed to uninstall with error: " << e.what() << std::endl;
    return 1;
  }
}

// Under our own supervisor: keep the life lock, report each state.
int RunSupervised(const std::string& dir, const ServiceHandlers& handlers) {
  // The supervisor hands down the life lock by descriptor number; FD_CLOEXEC keeps programs this
  // service starts from holding it after it exits. Numbers 0 to 2, which atoi also gives for bad
  // text, are left alone.
  if (const char* fdText = std::getenv(supervisor::kLockFdEnv)) {
    const int fd = std::atoi(fdText);
    if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // held for life, never handed on
  }
  ::unsetenv(supervisor::kDirEnv);
  ::unsetenv(supervisor::kLockFdEnv);
  const std::string stateFile = dir + "/" + supervisor::kStateFile;
  // A failed state write is logged, not thrown, so the run goes on.
  auto report = [&](const char* state) {
    try {
      supervisor::WriteFileAtomic(stateFile, std::string(state) + "\n");
    } catch (const std::exception& e) {
      WriteEventLogError(e.what());
    }
  };
  // Handlers go in before start pending, so a SIGTERM during the start handler waits in the pipe
  // and the stop follows right after running.
  InstallStopSignals(false);
  report("start pending");
  handlers.start();
  report("running");
  WaitForStopSignal();
  report("stop pending");
  handlers.stop();
  report("stopped");
  return 0;
}

int RunUnderSystemd(const ServiceHandlers& handlers) {
  InstallStopSignals(false);
  handlers.start();
  // READY=1 is sent only after the start handler returns, matching the Type=notify in the unit
  // that SystemdUnitText writes.
  NotifySystemd("READY=1");
  WaitForStopSignal();
  NotifySystemd("STOPPING=1");
  handlers.stop();
  return 0;
}

int RunForeground(const ServiceHandlers& handlers) {
  InstallStopSignals(true);
  handlers.start();
  WaitForStopSignal();
  handlers.stop();
  return 0;
}

std::once_flag g_syslogOpen;
// openlog keeps this pointer rather than a copy, so the ident must live for the whole process.
std::string g_syslogIdent;

}  // namespace

void RaiseOpenFileLimit() {
  rlimit limit{};
  // Nothing to do when getrlimit fails or the soft limit equals the hard one; a failing setrlimit
  // is ignored.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void WriteEventLogError(const std::string& message) {
  std::call_once(g_syslogOpen, [] {
    // The ident defaults to the program's file name; it is set once, on the first call.
    if (g_syslogIdent.empty()) g_syslogIdent = std::filesystem::path(ProgramPath()).filename().string();
    ::openlog(g_syslogIdent.c_str(), LOG_PID | (UnderSystemd() ? 0 : LOG_PERROR), LOG_DAEMON);
  });
  ::syslog(LOG_ERR, "%s", message.c_str());
}

int RunServiceHost(const std::string& name, const std::string& displayName, const ServiceHandlers& handlers,
                   const std::vector<std::string>& args) {
  // The order decides ties: INSTALL wins over UNINSTALL, both over FOREGROUND, and the
  // supervisor's folder variable over systemd's socket. SILENT is read first so both registration
  // paths can use it.
  const bool silent = HasSwitch(args, "SILENT");
  if (HasSwitch(args, "INSTALL")) return Install(name, displayName, silent);
  if (HasSwitch(args, "UNINSTALL")) return Uninstall(name, silent);
  if (HasSwitch(args, "FOREGROUND")) return RunForeground(handlers);
  if (const char* dir = std::getenv(supervisor::kDirEnv); dir != nullptr && *dir != '\0')
    return RunSupervised(dir, handlers);
  if (UnderSystemd()) return RunUnderSystemd(handlers);
  std::cerr << name << ": not started by a service manager (use INSTALL, or --foreground)" << std::endl;
  return 1;
}

}  // namespace qgx::platform
