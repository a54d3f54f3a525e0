// Process: starting child programs and finding and ending running processes.
//
// Children are started with posix_spawn from an argument vector, never through
// a shell. A child inherits no descriptor of ours beyond the three standard
// ones (so it never holds a listening socket or a database file of the
// caller), and its signal mask and dispositions are reset to the defaults.
// Processes are found through /proc.
//
// A ChildProcess is a handle: it owns the child until the child has been
// waited for, and a handle that goes away ends a child that still runs.
// One handle must not be used by two threads at once (REQUIRES: external
// synchronization); the free functions are safe on any thread.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileHandle.h"

namespace qgx::platform {

enum class ProcessPriority { Normal, Idle, High, RealTime };

struct SpawnOptions {
  // A path (relative paths count from the caller's working folder), or a bare
  // name looked up in PATH.
  std::string program;
  // argv[0] first. Empty: argv[0] is program.
  std::vector<std::string> arguments;
  // "name=value" lines replacing the caller's environment; none: the caller's.
  std::optional<std::vector<std::string>> environment;
  // Empty: the caller's working folder.
  std::string workingDirectory;
  // A priority the caller may not raise to (High, RealTime without the
  // privilege) leaves the child at normal priority.
  ProcessPriority priority = ProcessPriority::Normal;
  // The child's standard input from a pipe of ours; otherwise /dev/null.
  bool pipeInput = false;
  // The child's standard output and error into one pipe of ours; otherwise
  // the caller's own.
  bool pipeOutput = false;
  // The child gets a session of its own (no terminal signals from ours).
  bool newSession = false;
};

// A start that failed; code() is the errno value (ENOENT for a missing program).
class SpawnError : public std::runtime_error {
 public:
  SpawnError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A pipe that could not be made for a child; code() is the errno value.
class PipeError : public SpawnError {
 public:
  using SpawnError::SpawnError;
};

// Our end of a child's input pipe. Move-only; closes itself.
class PipeWriter {
 public:
  PipeWriter() = default;
  explicit PipeWriter(int fd) : fd_(fd) {}

  bool IsOpen() const { return fd_.valid(); }
  // Sends all of data; false when the pipe is closed or the child no longer
  // reads it. Never raises SIGPIPE.
  bool Write(std::string_view data);
  void Close() { fd_.Close(); }

 private:
  UniqueFd fd_;
};

class ChildProcess {
 public:
  // Raises SpawnError when the program cannot be started.
  static ChildProcess Spawn(const SpawnOptions& options);

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Process id; 0 for an empty handle.
  int Id() const { return pid_; }

  // True while the child runs. Collects the exit status once it has ended.
  bool Running();

  // Waits up to timeout for the child to end; true when it has ended.
  bool WaitFor(std::chrono::milliseconds timeout);

  // The exit status once the child has ended: its exit code, or 128 + the
  // signal number when a signal ended it. None while it runs.
  std::optional<int> ExitCode() const { return exitCode_; }

  // Ends the child at once (SIGKILL) and waits for it.
  void Kill();

  // Appends what the output pipe holds right now (up to max bytes) to out,
  // without blocking; returns the number of bytes appended.
  std::size_t ReadAvailable(std::string& out, std::size_t max = 1 << 20);

  // Our end of the child's standard input (closed without pipeInput). It may
  // be moved out and used on another thread than the handle.
  PipeWriter& Input() { return input_; }

  // Gives the child up: it keeps running on its own, and its exit status is
  // collected in the background so that it leaves no zombie behind.
  void Detach();

 private:
  void Reset() noexcept;
  void Release() noexcept;

  int pid_ = 0;
  PipeWriter input_;
  UniqueFd outputFd_;
  std::optional<int> exitCode_;
};

struct ProcessEntry {
  int pid = 0;
  // The program file of the process (empty when it cannot be read).
  std::string exePath;
  // The program's file name without folder.
  std::string fileName;
};

// A snapshot of the running processes that have a program file (kernel
// threads and zombies are left out).
std::vector<ProcessEntry> ListProcesses();

// Ends the process at once (SIGKILL). False when there is no such process or
// it may not be ended; ids below 1 are refused (they would name groups).
bool TerminateProcess(int pid);

// True while the process exists and has not ended (a zombie has ended).
bool ProcessIsAlive(int pid);

int CurrentProcessId();

}  // namespace qgx::platform
