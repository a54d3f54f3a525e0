// SupervisorProtocol: what our own service supervisor (ServiceManager) and
// the service side (ServiceHost) agree on. Internal to the platform folder.
//
// Each service has a folder <root>/<name>/ holding registration.json (the
// ServiceConfig), state (one line the service writes: "start pending",
// "running", "stop pending" or "stopped"), pid (the service's process id and
// start time, written by the supervisor), life.lock (flock'ed by the service
// process for its whole life) and output.log (its standard output and
// error). The supervisor starts the program with QGX_SERVICE_DIR naming that
// folder and QGX_SERVICE_LOCK_FD naming the inherited, already locked
// descriptor of life.lock.
#pragma once

#include <string>

namespace qgx::platform::supervisor {

inline constexpr const char* kDirEnv = "QGX_SERVICE_DIR";
inline constexpr const char* kLockFdEnv = "QGX_SERVICE_LOCK_FD";
inline constexpr const char* kRegistrationFile = "registration.json";
inline constexpr const char* kStateFile = "state";
inline constexpr const char* kPidFile = "pid";
inline constexpr const char* kLifeLockFile = "life.lock";
inline constexpr const char* kOutputFile = "output.log";

// Writes text to path through a temporary file and a rename, so that a
// reader sees either the old or the new content. Raises ServiceManagerError.
void WriteFileAtomic(const std::string& path, const std::string& text);
// The whole file, or "" when it cannot be read.
std::string ReadFileText(const std::string& path);

}  // namespace qgx::platform::supervisor
