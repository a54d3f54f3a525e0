/*
 * Starts child programs with posix_spawn and tracks each through a ChildProcess, and lists, checks
 * and kills other processes through /proc and kill. Spawn builds the file actions (pipes or
 * /dev/null on the standard descriptors, every descriptor from 3 up closed) and attributes (empty
 * signal mask, default dispositions), spawns, and keeps our pipe ends in the handle. Running,
 * WaitFor and Kill reap the child with waitpid and store its exit code once; a stored code means
 * the child has been waited for, which Reset and Detach check so that they neither kill nor wait
 * again.
 */
#include "platform/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace qgx::platform {
namespace {

// Frees the actions even when Spawn throws after creating them.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&attr_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

void MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int fds[2];
  // O_CLOEXEC on both ends keeps them out of any other program started meanwhile; the dup2 copies
  // made for this child do not carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    const int err = errno;
    throw PipeError(err, std::string("pipe: ") + std::strerror(err));
  }
  readEnd = UniqueFd(fds[0]);
  writeEnd = UniqueFd(fds[1]);
}

// Idle is the lowest nice value and RealTime the highest; Normal falls through to 0.
int NiceOf(ProcessPriority p) {
  switch (p) {
    case ProcessPriority::Idle: return 19;
    case ProcessPriority::High: return -10;
    case ProcessPriority::RealTime: return -20;
    case ProcessPriority::Normal: break;
  }
  return 0;
}

int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137; a stopped or continued status gives -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string ReadLink(const std::string& path) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(path, ec);
  return ec ? std::string() : target.string();
}

}  // namespace

ChildProcess ChildProcess::Spawn(const SpawnOptions& o) {
  UniqueFd inRead, inWrite, outRead, outWrite;
  if (o.pipeInput) MakePipe(inRead, inWrite);
  if (o.pipeOutput) MakePipe(outRead, outWrite);

  FileActions fa;
  if (o.pipeInput) {
    // The original pipe descriptors are 3 or above and are closed by the closefrom action, leaving
    // only the copy on 0.
    posix_spawn_file_actions_adddup2(fa.get(), inRead.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
  }
  if (o.pipeOutput) {
    posix_spawn_file_actions_adddup2(fa.get(), outWrite.get(), 1);
    // Standard output and error share one pipe, so their bytes interleave.
    posix_spawn_file_actions_adddup2(fa.get(), outWrite.get(), 2);
  }
  posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
  if (!o.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(fa.get(), o.workingDirectory.c_str());
  }

  SpawnAttr attr;
  sigset_t noSignals, allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  posix_spawnattr_setsigmask(attr.get(), &noSignals);
  // Every signal the parent handles is reset to its default in the child.
  posix_spawnattr_setsigdefault(attr.get(), &allSignals);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (o.newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(attr.get(), flags);

  // The child changes folder before it starts the program, so a relative
  // program path is made absolute against our own folder first.
  std::string program = o.program;
  // A name with a slash is a path run by posix_spawn; a bare name is searched in PATH by
  // posix_spawnp. "bin/tool" is made absolute here because the chdir action runs first.
  const bool hasFolder = program.find('/') != std::string::npos;
  if (hasFolder && program.front() != '/') {
    std::error_code ec;
    program = std::filesystem::absolute(program, ec).string();
  }

  std::vector<std::string> args = o.arguments;
  if (args.empty()) args.push_back(o.program);
  std::vector<char*> argv;
  // argv and envp point into args and env, which must outlive the spawn call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = o.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // An environment that is given but empty leaves the child with no variables at all.
  char** envArg = o.environment ? envp.data() : environ;
  const int rc = hasFolder ? posix_spawn(&pid, program.c_str(), fa.get(), attr.get(), argv.data(), envArg)
                           : posix_spawnp(&pid, program.c_str(), fa.get(), attr.get(), argv.data(), envArg);
  if (rc != 0) throw SpawnError(rc, std::strerror(rc));

  // The setpriority result is ignored, so a refused raise leaves the child at the priority it
  // inherited.
  if (o.priority != ProcessPriority::Normal) setpriority(PRIO_PROCESS, static_cast<id_t>(pid), NiceOf(o.priority));

  ChildProcess child;
  child.pid_ = pid;
  if (o.pipeInput) child.input_ = PipeWriter(inWrite.Release());
  if (o.pipeOutput) {
    // Our write end is closed so that reads see end of file once the child side closes; O_NONBLOCK
    // lets ReadAvailable return at once.
    outWrite.Close();
    fcntl(outRead.get(), F_SETFL, fcntl(outRead.get(), F_GETFL) | O_NONBLOCK);
    child.outputFd_ = std::move(outRead);
  }
  return child;
}

ChildProcess::~ChildProcess() { Reset(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      input_(std::move(other.input_)),
      outputFd_(std::move(other.outputFd_)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Reset();
    pid_ = std::exchange(other.pid_, 0);
    input_ = std::move(other.input_);
    outputFd_ = std::move(other.outputFd_);
    exitCode_ = std::exchange(other.exitCode_, std::nullopt);
  }
  return *this;
}

void ChildProcess::Reset() noexcept {
  // Only a child not yet waited for is killed.
  if (pid_ > 0 && !exitCode_) Kill();
  Release();
}

void ChildProcess::Release() noexcept {
  input_.Close();
  outputFd_.Close();
  pid_ = 0;
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || exitCode_) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  // A failed waitpid (ECHILD, say) stores -1 so that the handle stops counting as running.
  exitCode_ = r == pid_ ? StatusToCode(status) : -1;
  return false;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::milliseconds(1);
  while (Running()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    // Pauses grow 1, 2, 4, 8, 16 ms, then stay at 20, and never sleep past the deadline.
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || exitCode_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  exitCode_ = r == pid_ ? StatusToCode(status) : -1;
}

std::size_t ChildProcess::ReadAvailable(std::string& out, std::size_t max) {
  if (!outputFd_.valid()) return 0;
  std::size_t total = 0;
  char buffer[4096];
  while (total < max) {
    // Each read takes at most the buffer or the rest of the budget: max 5000 reads 4096, then 904.
    const ssize_t n = ::read(outputFd_.get(), buffer, std::min(sizeof buffer, max - total));
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing waiting (EAGAIN) or the writers are gone (0)
  }
  return total;
}

bool PipeWriter::Write(std::string_view data) {
  if (!fd_.valid()) return false;
  // A child that has closed its input would raise SIGPIPE on us; block it for
  // this thread and swallow the one a failed write leaves pending.
  sigset_t pipeOnly, old;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  // The mask is per thread; after EPIPE the pending SIGPIPE is consumed with a zero timeout before
  // the old mask returns, so it is never delivered.
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  const bool ok = WriteAll(fd_.get(), data);
  if (!ok && errno == EPIPE) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeOnly, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

void ChildProcess::Detach() {
  if (pid_ > 0 && !exitCode_) {
    const pid_t pid = pid_;
    // The thread only reaps; it is detached because nothing waits for it.
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  Release();
  // Clearing the code leaves an empty handle that the destructor neither kills nor waits on.
  exitCode_.reset();
}

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> list;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return list;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Only entries named entirely by digits are processes.
    if (pid <= 0 || *end != '\0') continue;
    const std::string base = std::string("/proc/") + e->d_name;
    ProcessEntry entry;
    entry.pid = static_cast<int>(pid);
    entry.exePath = ReadLink(base + "/exe");
    // A program file replaced while it runs (an update) reads "... (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (entry.exePath.ends_with(kDeleted)) entry.exePath.resize(entry.exePath.size() - kDeleted.size());
    std::string name = entry.exePath;
    if (name.empty()) {
      // Another user's process: its first argument names the program.
      std::ifstream cmdline(base + "/cmdline", std::ios::binary);
      // cmdline holds the arguments separated by NUL bytes; the first is argv[0].
      std::getline(cmdline, name, '\0');
    }
    if (name.empty()) continue;  // kernel thread or zombie
    entry.fileName = std::filesystem::path(name).filename().string();
    list.push_back(std::move(entry));
  }
  closedir(dir);
  return list;
}

bool TerminateProcess(int pid) {
  if (pid <= 0) return false;
  // kill with 0 or a negative pid would reach a group, or with -1 every process.
  return ::kill(pid, SIGKILL) == 0;
}

bool ProcessIsAlive(int pid) {
  if (pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The state follows the parenthesised command name, which may hold blanks.
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  const char state = text[close + 2];
  // Z is a zombie, X a process already dead.
  return state != 'Z' && state != 'X';
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace qgx::platform
