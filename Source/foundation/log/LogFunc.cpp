#include "foundation/log/LogFunc.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/base/DateTime.h"
#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/crypto/Base64.h"
#include "foundation/log/CrashEntry.h"
#include "foundation/programs/FileResInfo.h"
#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/FileHandle.h"
#include "platform/IniFile.h"
#include "platform/LogAppender.h"
#include "platform/NamedMutex.h"
#include "platform/OwnFile.h"
#include "platform/Text.h"

namespace qgx {

namespace {

constexpr int64_t kSizeCap = 5242880;
// Past this a file is cut at once, between the minute's checks.
constexpr int64_t kSizeBound = 2 * kSizeCap;
constexpr uint32_t kRolloverIntervalMs = 60000;
constexpr uint32_t kWriteTimeoutMs = 3000;
constexpr std::chrono::milliseconds kWritePause(50);
// Logs hold receivers' names, phones and addresses: the owner's alone.
constexpr mode_t kLogFileMode = 0600;

uint32_t TickMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Constant-initialised and, when unset, not even the system's clock object
// is touched, so writes during static initialisation and exit stay safe.
std::atomic<platform::Clock*> writeRetryClock{nullptr};
std::atomic<platform::Clock*> dateClock{nullptr};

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
  std::string lockDir;  // where the lock files of the log files are
  // The file and its lock file stay open between entries, so that an entry
  // costs one write. Other processes of ours write the same file and cut
  // it, each under the lock file: each entry takes it, looks whether the
  // file is still the one at its name (one fstat) and appends; the lock
  // also lets a torn entry be taken back. A file that grows past twice the
  // cap between two checks is cut at once, on a thread of its own while the
  // entries go on; the entry that puts the cut file in place holds the lock
  // file, so that no other process's entry goes into the old one.
  platform::LogAppender file{{.mode = kLogFileMode,
                              .takeBackTornLine = true,
                              .keepOpen = true,
                              .checkEachLine = true,
                              .keptBytes = kSizeCap,
                              .cutAtBytes = kSizeBound,
                              .cutInBackground = true,
                              .syncCut = true}};
  std::string lockedPath;  // the log file whose lock file lockFd is
  platform::UniqueFd lockFd;
};

LogState& State() {
  static NoDestructor<LogState> state;
  return state.get();
}

// REQUIRES: LogState::lock held.
void PrepareCrashLine(const LogState& s) {
  PrepareCrashEntry(s.currentFile, " " + s.programFileName + " PID:" + s.pidText + " ThreadID:", s.level.load());
}

TDateTime LocalNow() {
  platform::Clock* clock = dateClock.load();
  return clock != nullptr ? clock->Now() : Now();
}

std::string TimeStamp() { return FormatDateTime("yyyyMMdd-HHmmss.zzz", LocalNow()); }

std::string Today() { return FormatDateTime("yyyyMMdd", LocalNow()); }

// REQUIRES: LogState::lock held.
std::string DailyFileName(const LogState& s) { return s.logDir + s.programBaseName + "_" + Today() + ".log"; }

// REQUIRES: LogState::lock held.
std::string TargetFile(const LogState& s, const std::string& logFile) {
  return logFile.empty() ? s.currentFile : s.appDir + logFile;
}

// Failures that waiting does not mend: a missing folder (the log folder is
// made only at start), a full disk, a read-only or refused folder, a process
// or system out of descriptors (waiting would only hold every logging
// thread for seconds while the service sheds its load), a name that is no
// file of ours (a link, a FIFO, another user's file). The retry is for a
// file that another process of ours holds.
bool Hopeless(int error) {
  return error == ENOENT || error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES || error == EPERM ||
         error == EFBIG || error == ENOTDIR || error == EMFILE || error == ENFILE || error == ELOOP || error == ENXIO;
}

// The lock file that stands for the log file path: among the lock files of
// the settings (Data/.locks), which are the owner's alone, so that no other
// local user, who may be let read the logs, can take the lock and hold up
// every entry.
std::string LockFileFor(const LogState& s, const std::string& path) {
  return s.lockDir + "/" + platform::EncodeObjectName("Log " + path) + ".lock";
}

// The lock of path for writing or rolling it over, which the other
// processes of the system writing the same file take too. held is false
// when another holds it. A lock file that cannot be opened at all (its
// folder is missing or refused) gives no lock, and held true: a log that
// others may not share is better written alone than not at all.
struct LogLock {
  platform::UniqueFd fd;
  bool held = false;
  int error = 0;
};
LogLock TakeLock(const std::string& lockFile) {
  LogLock lock;
  lock.fd = platform::UniqueFd(platform::OpenOwnFile(lockFile.c_str(), O_RDWR | O_CREAT));
  if (!lock.fd.valid()) {
    lock.error = errno;
    lock.held = lock.error != EMFILE && lock.error != ENFILE;
    return lock;
  }
  lock.held = ::flock(lock.fd.get(), LOCK_EX | LOCK_NB) == 0;
  return lock;
}

// The lock file of the log file path, opened once for all its entries.
// -1 when it cannot be opened; error then holds the reason.
// REQUIRES: LogState::lock held.
int LockFileOf(LogState& s, const std::string& path, int& error) {
  if (s.lockFd.valid() && s.lockedPath == path) return s.lockFd.get();
  s.lockFd = platform::UniqueFd(platform::OpenOwnFile(LockFileFor(s, path).c_str(), O_RDWR | O_CREAT));
  s.lockedPath = s.lockFd.valid() ? path : std::string();
  error = s.lockFd.valid() ? 0 : errno;
  return s.lockFd.get();
}

// Retries a busy file for 3 seconds; a write that cannot succeed is dropped
// at once, so a full or read-only log folder does not slow its callers. A
// lock file that cannot be opened at all (its folder is missing or refused)
// gives no lock: a log that others may not share is better written alone
// than not at all.
// REQUIRES: LogState::lock held.
void AppendWithRetry(LogState& s, const std::string& path, const std::string& bytes) {
  platform::Clock* clock = writeRetryClock.load();
  auto tick = [clock] { return clock != nullptr ? clock->TickCount() : TickMs(); };
  const uint32_t start = tick();
  for (;;) {
    int error = 0;
    const int lockFd = LockFileOf(s, path, error);
    const bool held = lockFd < 0 ? error != EMFILE && error != ENFILE : ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    if (held) {
      const bool written = s.file.Append(path, bytes, error);
      if (lockFd >= 0) (void)::flock(lockFd, LOCK_UN);
      if (written) return;
    }
    if (Hopeless(error) || static_cast<uint32_t>(tick() - start) >= kWriteTimeoutMs) return;
    if (clock != nullptr)
      clock->SleepFor(kWritePause);
    else
      std::this_thread::sleep_for(kWritePause);
  }
}

// REQUIRES: LogState::lock held. Failures leave the log as it was.
// Only the part that can be kept is read, in pieces, however large the file
// has grown. The tail goes to a new file that replaces the log in one step,
// so a process that dies half-way leaves either the old log or the new one;
// the lock is held until the new one is in place.
void RollOver(const LogState& s, const std::string& path) {
  const LogLock lock = TakeLock(LockFileFor(s, path));
  if (lock.held) platform::KeepNewestLogLines(path, kSizeCap, {}, std::nullopt, true);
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

void SetLogDateClock(platform::Clock* clock) { dateClock.store(clock); }

std::string DailyLogFileOf(const std::string& programBaseName) {
  return GetAppDir() + "Log/" + programBaseName + "_" + Today() + ".log";
}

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
    ForceDirs(logDir, false, kPrivateDirMode);
    const std::string lockDir = platform::NamedMutex::LockFolder().string();
    {
      std::lock_guard<std::mutex> lock(s.lock);
      s.lockDir = lockDir;
    }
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
  LogSys("Program Start [" + s.programPath + GetCommandLineText() + "] Ver " + GetExeVersionText());
}

void LogStop() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lifecycle);
  if (s.phase.load() != Phase::Running) return;
  LogSys("Program Stop [" + s.programPath + "]");
  s.phase.store(Phase::Stopped);
  std::lock_guard<std::mutex> lock(s.lock);
  s.file.Close();
  s.lockFd.Close();
  s.lockedPath.clear();
  PrepareCrashEntry("", "", 0);
}

void InstallCrashHandler() {
  EnsureStarted();
  InstallCrashSignalHandler();
}

void WriteLogData(const std::string& msg, std::optional<std::string_view> data, const std::string& logFile) {
  try {
    if (!EnsureStarted()) return;
    LogState& s = State();
    if (s.level.load() <= 0) return;
    CheckLogRollover(logFile);

    std::lock_guard<std::mutex> lock(s.lock);
    std::string line = "[" + TimeStamp() + " " + s.programFileName + " PID:" + s.pidText +
                       " ThreadID:" + std::to_string(gettid()) + "] " + EscapeLogText(platform::Trim(msg));
    if (data) {
      line += "\r\n[Binary Data] Length=" + std::to_string(data->size()) + "\r\n[Binary Data Begin]\r\n" +
              StreamToBase64(*data) + "\r\n[Binary Data End]";
    }
    line += "\r\n";
    AppendWithRetry(s, TargetFile(s, logFile), line);
  } catch (...) {
    // Logging never raises to its caller.
  }
}

void WriteLog(const std::string& msg, const std::string& logFile) { WriteLogData(msg, std::nullopt, logFile); }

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

namespace {

// Escapes the character at text[i] onto out as EscapeLogText does; answers
// the bytes of text it took.
std::size_t EscapeOne(std::string_view text, std::size_t i, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto reference = [&out](unsigned code) {
    out += "&#x";
    bool digits = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (code >> shift) & 0x0F;
      if (digit != 0 || digits || shift == 0) {
        out += kHex[digit];
        digits = true;
      }
    }
    out += ';';
  };
  const char c = text[i];
  const auto u = static_cast<unsigned char>(c);
  const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  if (c == '&') {
    out += "&amp;";
  } else if ((u < 0x20 && c != '\t') || u == 0x7F) {  // a tab separates fields of some entries
    reference(u);
  } else if (u == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {  // U+0080 to U+009F
    reference(next(1));
    return 2;
  } else if (u == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {  // U+2028, U+2029
    reference(0x2000 + next(2) - 0x80);
    return 3;
  } else {
    out += c;
  }
  return 1;
}

// The bytes of the longest start of text (whole UTF-8 characters) whose
// escaped form takes at most maxBytes.
std::size_t EscapedPrefixBytes(std::string_view text, std::size_t maxBytes) {
  std::string scratch;
  std::size_t escaped = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    scratch.clear();
    const std::size_t n = EscapeOne(text, i, scratch);
    if (escaped + scratch.size() > maxBytes) break;
    escaped += scratch.size();
    i += n;
  }
  return platform::Utf8Prefix(text, i).size();
}

// The bytes of text without a last character that its end cuts off (text
// is the start of something longer).
std::size_t WholeCharactersOf(std::string_view text) {
  std::size_t lead = text.size();
  while (lead > 0 && text.size() - lead < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return text.size();
  const auto first = static_cast<unsigned char>(text[lead - 1]);
  if (first >= 0xC0 && lead - 1 + platform::Utf8SequenceLength(first) > text.size()) return lead - 1;
  return text.size();
}

}  // namespace

// Every control character (C0, DEL and C1), not only CR and LF, and the
// Unicode line and paragraph separators are written as character
// references: text from a client must neither drive a terminal that shows
// the log (an ESC or a CSI) nor break a line in a viewer.
std::string EscapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) i += EscapeOne(text, i, out);
  return out;
}

// The cut is measured on the escaped text, which is what the line holds: a
// text of control characters grows five times in its escape.
std::string CutForLog(std::string_view text, std::size_t maxBytes) { return CutForLog(text, text.size(), maxBytes); }

std::string CutForLog(std::string_view start, std::size_t fullBytes, std::size_t maxBytes) {
  const std::size_t fits = EscapedPrefixBytes(start, maxBytes);
  if (fits == start.size() && fullBytes == start.size()) return std::string(start);
  // The cut, or the end of a start that is all of the text at hand, may
  // fall inside a character: the line keeps whole ones only.
  const std::size_t kept = WholeCharactersOf(start.substr(0, fits));
  return std::string(start.substr(0, kept)) + " ... (" + std::to_string(fullBytes) + " bytes)";
}

void LogTextCut::Append(std::string_view piece) {
  full_ += piece.size();
  if (kept_.size() < maxBytes_) kept_.append(piece.substr(0, maxBytes_ - kept_.size()));
}

std::string LogTextCut::Text() const { return CutForLog(kept_, full_, maxBytes_); }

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
  if (s.checked.load() && static_cast<uint32_t>(now - s.lastCheck.load()) < kRolloverIntervalMs) return;
  // Noted before the work, so that a failing check is not repeated sooner.
  s.lastCheck.store(now);
  s.checked.store(true);
  try {
    std::lock_guard<std::mutex> lock(s.lock);
    s.currentFile = DailyFileName(s);
    PrepareCrashLine(s);
    const std::string target = TargetFile(s, logFile);
    // The file the entries keep open is cut beside them, on a thread of its
    // own; the entry that puts the cut file in place holds the lock file.
    if (!s.file.CutIfPastKept(target) && FileSizeOf(target) > kSizeCap) RollOver(s, target);
  } catch (...) {
    // A failed roll-over leaves the log as it is.
  }
}

std::string GetCommandLineText() {
  std::string text;
  for (const std::string& arg : platform::ProgramArguments()) text += " \"" + arg + "\"";
  return text;
}

int32_t LoadDebugIni(const std::string& iniPath, const std::string& programFileName, int32_t level) {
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
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace qgx
