// ServiceHost: the service side of a background program: the switches that
// register and remove it, and the run under a service manager (systemd or
// our own supervisor) or in the foreground, with start and stop handlers.
//
// The stop handler runs on the thread that called RunServiceHost, after
// SIGTERM (or SIGINT in the foreground). The state the service manager reads
// follows the handlers: start pending until the start handler returns, then
// running; stop pending until the stop handler returns, then stopped. There
// is no pause. The system event log is syslog.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qgx::platform {

struct ServiceHandlers {
  std::function<void()> start;  // ServiceStart: must not throw
  std::function<void()> stop;   // ServiceStop: must not throw
};

// Runs the program as its arguments ask and answers the exit code:
//   INSTALL [SILENT]    register name (display name, this program, automatic start)
//   UNINSTALL [SILENT]  remove the registration
//   --foreground        start, wait for SIGTERM or SIGINT, stop; exit 0
//   (none)              run under the service manager that started the program
// Switches ignore letter case and may begin with "/" or "-". Messages go to
// standard output (errors to standard error) unless SILENT is given.
int RunServiceHost(const std::string& name, const std::string& displayName, const ServiceHandlers& handlers,
                   const std::vector<std::string>& args);

// Writes an error entry to the system event log (and to standard error when
// the program does not run under systemd, whose journal keeps that already).
void WriteEventLogError(const std::string& message);

// Raises the soft limit of open files to the hard one, so that a service
// serving thousands of connections does not run out of descriptors at the
// usual soft default of 1024. Harmless when they are equal.
void RaiseOpenFileLimit();

}  // namespace qgx::platform
