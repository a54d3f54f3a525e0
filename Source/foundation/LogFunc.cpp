#include "foundation/LogFunc.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/CrashEntry.h"
#include "foundation/Exception.h"
#include "foundation/FileExt.h"
#include "foundation/FileResInfo.h"
#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/FileHandle.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace qgx {

namespace {

constexpr int64_t kSizeCap = 5242880;
constexpr uint32_t kRolloverIntervalMs = 60000;
constexpr uint32_t kWriteTimeoutMs = 3000;
constexpr std::chrono::milliseconds kWritePause(50);

uint32_t TickMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Constant-initialised and, when unset, not even the system's clock object
// is touched, so writes during static initialisation and exit stay safe.
std::atomic<platform::Clock*> writeRetryClock{nullptr};

// Keeps an object alive until the very end of the process, so that log calls
// from other static destructors and from threads still running at exit find
// the module intact.
template <typename T>
class NoDestructor {
 public:
  NoDestructor() { ::new (static_cast<void*>(storage_)) T(); }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;
  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

enum class Phase { NotStarted, Running, Stopped };

struct LogState {
  std::mutex lifecycle;  // serialises LogStart and LogStop
  std::atomic<Phase> phase{Phase::NotStarted};
  std::atomic<int32_t> level{1};
  std::atomic<uint32_t> lastCheck{0};
  std::atomic<bool> checked{false};

  std::mutex lock;  // guards the fields below, the file writes and the roll-over
  std::string appDir;
  std::string logDir;
  std::string programPath;
  std::string programFileName;
  std::string programBaseName;
  std::string pidText;
  std::string currentFile;
};

LogState& State() {
  static NoDestructor<LogState> state;
  return state.get();
}

// REQUIRES: LogState::lock held.
void PrepareCrashLine(const LogState& s) {
  PrepareCrashEntry(s.currentFile, " " + s.programFileName + " PID:" + s.pidText + " ThreadID:",
                    s.level.load());
}

std::string TimeStamp() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d.%03ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                ts.tv_nsec / 1000000);
  return buf;
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return buf;
}

// REQUIRES: LogState::lock held.
std::string DailyFileName(const LogState& s) {
  return s.logDir + s.programBaseName + "_" + Today() + ".log";
}

// REQUIRES: LogState::lock held.
std::string TargetFile(const LogState& s, const std::string& logFile) {
  return logFile.empty() ? s.currentFile : s.appDir + logFile;
}

// Is fd still the file that path names? A roll-over of another process may
// have renamed a new file over the one we opened.
bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Failures that waiting does not mend: a missing folder (the log folder is
// made only at start), a full disk, a read-only or refused folder. The
// retry is for a file that another process holds.
bool Hopeless(int error) {
  return error == ENOENT || error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES ||
         error == EPERM || error == EFBIG || error == ENOTDIR;
}

// Opens path for appending while nobody else writes it (other writers of the
// system take the same lock; readers are free to read meanwhile). error
// receives the system's reason when the file cannot be opened at all.
platform::UniqueFd OpenLockedForAppend(const std::string& path, int& error) {
  error = 0;
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    error = errno;
    return fd;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !SameFile(fd.get(), path)) return platform::UniqueFd();
  return fd;
}

// Retries a busy file for 3 seconds; a write that cannot succeed is dropped
// at once, so a full or read-only log folder does not slow its callers.
void AppendWithRetry(const std::string& path, const std::string& bytes) {
  platform::Clock* clock = writeRetryClock.load();
  auto tick = [clock] { return clock != nullptr ? clock->TickCount() : TickMs(); };
  const uint32_t start = tick();
  for (;;) {
    int error = 0;
    platform::UniqueFd fd = OpenLockedForAppend(path, error);
    if (fd.valid()) {
      errno = 0;
      if (platform::WriteAll(fd.get(), bytes)) return;
      error = errno;
    }
    fd.Close();
    if (Hopeless(error) || static_cast<uint32_t>(tick() - start) >= kWriteTimeoutMs) return;
    if (clock != nullptr)
      clock->SleepFor(kWritePause);
    else
      std::this_thread::sleep_for(kWritePause);
  }
}

// The newest whole lines of text that fit into the cap, each ended by CR LF.
// Lines end at CR LF, LF or CR; every line counts as its bytes plus 2.
std::string KeptTail(const std::string& text) {
  struct Span {
    std::size_t begin, length;
  };
  std::vector<Span> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back({pos, end - pos});
    pos = end;
    if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
  }
  int64_t remaining = 0;
  for (const Span& l : lines) remaining += static_cast<int64_t>(l.length) + 2;
  std::size_t first = 0;
  while (first < lines.size() && remaining > kSizeCap)
    remaining -= static_cast<int64_t>(lines[first++].length) + 2;
  std::string kept;
  kept.reserve(static_cast<std::size_t>(remaining));
  for (std::size_t i = first; i < lines.size(); ++i) {
    kept.append(text, lines[i].begin, lines[i].length);
    kept += "\r\n";
  }
  return kept;
}

// REQUIRES: LogState::lock held. Failures leave the log as it was.
// Only the part that can be kept is read: the last kSizeCap bytes, from the
// first line that starts inside them (one byte before them tells whether
// the first one is whole), however large the file has grown.
void RollOver(const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &st) != 0)
    return;
  const int64_t size = static_cast<int64_t>(st.st_size);
  const int64_t from = size > kSizeCap ? size - kSizeCap - 1 : 0;
  std::string text;
  text.resize(static_cast<std::size_t>(size - from));
  std::size_t got = 0;
  while (got < text.size()) {
    const auto at = static_cast<off_t>(from + static_cast<int64_t>(got));
    ssize_t n = ::pread(fd.get(), text.data() + got, text.size() - got, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  if (from > 0 && !text.empty()) {
    // The byte before the kept part ends a line, or the first line is cut.
    const std::size_t end = text[0] == '\n' ? 0 : text.find('\n');
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
  }
  // The tail goes to a new file that replaces the log in one step, so a
  // process that dies half-way leaves either the old log or the new one.
  // The lock on the old file is held until the new one is in place.
  platform::ReplaceFileContents(path, KeptTail(text), st.st_mode & 07777, true);
}

bool EnsureStarted() {
  LogState& s = State();
  Phase phase = s.phase.load();
  if (phase == Phase::NotStarted) {
    LogStart();
    phase = s.phase.load();
  }
  return phase == Phase::Running;
}

void LogStopAtExit() { LogStop(); }

}  // namespace

void SetLogWriteRetryClock(platform::Clock* clock) { writeRetryClock.store(clock); }

void LogStart() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lifecycle);
  if (s.phase.load() == Phase::Running) return;
  try {
    std::string logDir;
    {
      std::lock_guard<std::mutex> lock(s.lock);
      s.appDir = GetAppDir();
      s.logDir = s.appDir + "Log/";
      s.programPath = platform::ProgramPath();
      s.programFileName = platform::ProgramFileName();
      s.programBaseName = ExtractFileNameNoExt(s.programPath);
      s.pidText = std::to_string(::getpid());
      s.currentFile = DailyFileName(s);
      s.checked.store(false);
      logDir = s.logDir;
    }
    ForceDirs(logDir, false);
    int32_t level = LoadDebugIni(s.appDir + "debug.ini", s.programFileName, 1);
    {
      std::lock_guard<std::mutex> lock(s.lock);
      s.level.store(level);
      PrepareCrashLine(s);
    }
  } catch (...) {
    // Logging never raises; the module runs with what it has.
  }
  s.phase.store(Phase::Running);
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(LogStopAtExit); });
  WriteLog("SYS> Program Start [" + s.programPath + GetCommandLineText() + "] Ver " +
           GetExeVersionText());
}

void LogStop() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lifecycle);
  if (s.phase.load() != Phase::Running) return;
  WriteLog("SYS> Program Stop [" + s.programPath + "]");
  s.phase.store(Phase::Stopped);
  std::lock_guard<std::mutex> lock(s.lock);
  PrepareCrashEntry("", "", 0);
}

void InstallCrashHandler() {
  EnsureStarted();
  InstallCrashSignalHandler();
}

void WriteLogData(const std::string& msg, std::optional<std::string_view> data,
                  const std::string& logFile) {
  try {
    if (!EnsureStarted()) return;
    LogState& s = State();
    if (s.level.load() <= 0) return;
    CheckLogRollover(logFile);

    std::lock_guard<std::mutex> lock(s.lock);
    std::string line = "[" + TimeStamp() + " " + s.programFileName + " PID:" + s.pidText +
                       " ThreadID:" + std::to_string(gettid()) + "] " +
                       EscapeLogText(platform::Trim(msg));
    if (data) {
      line += "\r\n[Binary Data] Length=" + std::to_string(data->size()) +
              "\r\n[Binary Data Begin]\r\n" + StreamToBase64(*data) + "\r\n[Binary Data End]";
    }
    line += "\r\n";
    AppendWithRetry(TargetFile(s, logFile), line);
  } catch (...) {
    // Logging never raises to its caller.
  }
}

void WriteLog(const std::string& msg, const std::string& logFile) {
  WriteLogData(msg, std::nullopt, logFile);
}

void LogRec(const std::string& msg, const std::string& logFile) { WriteLog("REC> " + msg, logFile); }
void LogSys(const std::string& msg, const std::string& logFile) { WriteLog("SYS> " + msg, logFile); }
void LogErr(const std::string& msg, const std::string& logFile) { WriteLog("ERR> " + msg, logFile); }

void LogException(const std::exception& e, const std::string& msg, const std::string& logFile) {
  try {
    // No stack trace on this platform: the two trailing CRs fall to the trim.
    WriteLog("ERR> " + msg + "\r" + ExceptionClassName(e) + ": " + e.what() + "\r\r", logFile);
  } catch (...) {
    // Logging never raises to its caller, which is handling a failure already.
  }
}

// Every control character (C0 and DEL), not only CR and LF, is written as a
// character reference: text from a client must not drive a terminal that
// shows the log.
std::string EscapeLogText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if ((u < 0x20 && c != '\t') || u == 0x7F) {  // a tab separates fields of some entries
      out += "&#x";
      if (u >= 0x10) out += kHex[u >> 4];
      out += kHex[u & 0x0F];
      out += ';';
    } else {
      out += c;
    }
  }
  return out;
}

std::string CutForLog(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return std::string(text.substr(0, cut)) + " ... (" + std::to_string(text.size()) + " bytes)";
}

std::string StreamToBase64(std::string_view data) {
  // One padding at the end only (not the settings store's chunked form).
  std::string out(Base64EncodedLength(data.size()), '\0');
  out.resize(Base64EncodeBuffer(data.data(), data.size(), out.data()));
  return out;
}

void CheckLogRollover(const std::string& logFile) {
  LogState& s = State();
  if (s.phase.load() != Phase::Running || s.level.load() <= 0) return;
  const uint32_t now = TickMs();
  if (s.checked.load() && static_cast<uint32_t>(now - s.lastCheck.load()) < kRolloverIntervalMs)
    return;
  // Noted before the work, so that a failing check is not repeated sooner.
  s.lastCheck.store(now);
  s.checked.store(true);
  try {
    std::lock_guard<std::mutex> lock(s.lock);
    s.currentFile = DailyFileName(s);
    PrepareCrashLine(s);
    const std::string target = TargetFile(s, logFile);
    if (FileSizeOf(target) > kSizeCap) RollOver(target);
  } catch (...) {
    // A failed roll-over leaves the log as it is.
  }
}

std::string GetCommandLineText() {
  std::string text;
  for (const std::string& arg : platform::ProgramArguments()) text += " \"" + arg + "\"";
  return text;
}

int32_t LoadDebugIni(const std::string& iniPath, const std::string& programFileName,
                     int32_t level) {
  platform::IniFile ini(iniPath);
  if (!ini.Exists()) return level;
  std::string section = "Debug." + programFileName;
  if (!ini.SectionExists(section)) section = "Debug";
  return ini.ReadInteger(section, "LogLevel", level);
}

std::string GetExeVersionText() {
  const std::string version = GetFileVersionText(platform::ProgramPath());
  return version.empty() ? "[No Version Info]" : version;
}

std::string ExceptionClassName(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace qgx
