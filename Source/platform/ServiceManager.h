// ServiceManager: registers, starts, stops, removes and queries the
// machine's background services (the gateway service and its control panel
// use it in place of the Windows service manager).
//
// Two back ends stand behind one interface. Where systemd runs (PID 1 is
// systemd) a service is a unit file driven through systemctl. Elsewhere, and
// whenever QGX_SERVICE_ROOT is set (the tests), our own supervisor keeps one
// folder per service under a root folder: the registration, the state that
// the service writes (ServiceHost) and a life lock that the service holds
// for as long as its process lives, so that a reused process id can never
// pass for a running service.
//
// Start and Stop only ask for the change and return; callers poll
// QueryState. Failures raise ServiceManagerError with the reason.
// Objects are safe to use from one thread at a time; several processes may
// drive the same services at once (each operation is serialised between
// processes by the back end).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qgx::platform {

class ServiceManagerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ServiceState { NotExists, Stopped, StartPending, StopPending, Running };

struct ServiceConfig {
  std::string name;         // e.g. "svcQGX_SERVICE"
  std::string displayName;  // e.g. "Quoba Gateway System Service"
  std::string programPath;  // absolute path of the program, started without arguments
  bool autoStart = true;    // started when the machine boots (systemd back end)
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // The back end of this machine: the supervisor under QGX_SERVICE_ROOT when
  // that is set, else systemd when PID 1 is systemd, else the supervisor
  // under /var/lib/qgx/services/. Raises when the back end cannot be used.
  static std::unique_ptr<ServiceManager> Open();
  // Our own supervisor with its folders under root (created when missing).
  static std::unique_ptr<ServiceManager> OpenSupervisor(const std::string& root);
  // Runs one command by argument vector; answers its exit code and fills
  // its standard output. Replaceable so that tests can see the calls.
  using CommandRunner = std::function<int(const std::vector<std::string>& argv, std::string& out)>;
  // systemd with its unit files in unitDir, systemctl run through runner
  // (the real one when empty).
  static std::unique_ptr<ServiceManager> OpenSystemd(const std::string& unitDir = "/etc/systemd/system",
                                                     CommandRunner runner = {});

  // NotExists when the service is not registered.
  virtual ServiceState QueryState(const std::string& name) = 0;
  // The registration, or nothing when not registered.
  virtual std::optional<ServiceConfig> QueryConfig(const std::string& name) = 0;
  // Registers a service. Raises when it exists already or the program file does not exist.
  virtual void Create(const ServiceConfig& config) = 0;
  // Removes a registration. Raises while the service is not stopped; a
  // service that is not registered is no error.
  virtual void Remove(const std::string& name) = 0;
  // Asks the service to start; returns at once when it runs already.
  // Raises when it is not registered or its program cannot be started.
  virtual void Start(const std::string& name) = 0;
  // Asks the service to stop (SIGTERM); returns at once when it is stopped.
  virtual void Stop(const std::string& name) = 0;
};

// The systemd unit file text for config (used by the systemd back end).
std::string SystemdUnitText(const ServiceConfig& config);

}  // namespace qgx::platform
