/*
 * Runs one child program for TApplicationExec. Execute creates a TAppExecMonitorThread, which
 * copies the owner's settings, spawns the child and hands the child's input pipe to the owner. It
 * then polls every 100 ms, moving output into the owner's read cache, until the child ends or Stop
 * is called. Read, ReadLn and ReadBuf consume that cache under FReadCacheLock from a read position
 * that TrimCache moves back to 0, while Write and WriteBuf go to the input pipe under
 * FInputPipeLock. Destroying the monitor (Terminate, the destructor or the next Execute) stops and
 * joins it, and the monitor calls Kill on the child; a failure inside the monitor is stored and
 * rethrown by WaitFor.
 */
#include "foundation/programs/ApplicationExec.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <thread>

#include "foundation/base/Exception.h"
#include "platform/AppDir.h"
#include "platform/CommandLine.h"
#include "platform/Text.h"

namespace qgx {
namespace {

using Clock = std::chrono::steady_clock;

// Empty paths are rejected without asking the filesystem; the error_code overload turns a missing
// or unreadable path into false instead of an exception.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// aepNormal, and any value outside the listed cases, falls through to Normal.
platform::ProcessPriority PlatformPriority(TAppExecPriority p) {
  switch (p) {
    case TAppExecPriority::aepIdel: return platform::ProcessPriority::Idle;
    case TAppExecPriority::aepHigh: return platform::ProcessPriority::High;
    case TAppExecPriority::aepRealTime: return platform::ProcessPriority::RealTime;
    case TAppExecPriority::aepNormal: break;
  }
  return platform::ProcessPriority::Normal;
}

// Always quotes exe: exe "a b.exe" with params "-x" gives "\"a b.exe\" -x"; empty params leave a
// trailing blank that Trim removes.
std::string BuildCommandLine(const std::string& exe, const std::string& params) {
  return platform::Trim("\"" + exe + "\" " + params);
}

}  // namespace

// A leading quote takes the text up to the next quote as the name, even an empty one, e.g.
// "\"C:\\a b\\x.exe\" -v" gives that path and "-v". Both outputs are cleared first, so a blank
// line leaves both empty.
void SplitExeAndParameters(const std::string& CommandLine, std::string& ExeFileName, std::string& Parameters) {
  const std::string text = platform::Trim(CommandLine);
  ExeFileName.clear();
  Parameters.clear();
  if (text.empty()) return;
  if (text.front() == '"') {
    const auto close = text.find('"', 1);
    if (close != std::string::npos) {
      ExeFileName = text.substr(1, close - 1);
      Parameters = platform::Trim(text.substr(close + 1));
      return;
    }
  }
  // Unquoted text, or a quote that never closes, splits at the first space, so an unclosed quote
  // stays in ExeFileName: "tool -a -b" gives "tool" and "-a -b".
  const auto blank = text.find(' ', 1);
  if (blank != std::string::npos) {
    ExeFileName = text.substr(0, blank);
    Parameters = platform::Trim(text.substr(blank + 1));
  } else {
    ExeFileName = text;
  }
}

// ErrorCode is read as an errno value by strerror; the parts are joined with CR characters.
std::string CreateProcessFailMessage(const std::string& CommandLine, int ErrorCode) {
  return "Create process fail.\rCommand Line=" + CommandLine + "\rError Code=" + std::to_string(ErrorCode) +
         "\rError Message=" + std::strerror(ErrorCode);
}

// Starts the child, fills the owner's read cache while the child runs and
// collects its exit code. Created running; the owner joins and frees it.
class TApplicationExec::TAppExecMonitorThread {
 public:
  // Settings are copied here, so the run uses the values in force at Execute; for the events only
  // their presence is copied, and they are called through FOwner.
  explicit TAppExecMonitorThread(TApplicationExec& owner)
      : FOwner(owner),
        FApplicationName(owner.FApplicationName),
        FExeFileName(owner.FExeFileName),
        FParameters(owner.FParameters),
        FPriority(owner.FPriority),
        FEnvironment(owner.FEnvironment),
        FCurrentDirectory(owner.FCurrentDirectory),
        FUseInputPipe(owner.FUseInputPipe),
        FUseOutputPipe(owner.FUseOutputPipe),
        FOnExecuteNotify(static_cast<bool>(owner.FOnExecute)),
        FOnTerminateNotify(static_cast<bool>(owner.FOnTerminate)),
        FOnReadPipeHasDataNotify(static_cast<bool>(owner.FOnReadPipeHasData)) {
    FThread = std::thread([this] { Run(); });
  }

  // Stop makes the polling loop leave within one 100 ms wait; join then waits for the final drain,
  // OnTerminate and Kill, so destroying the monitor blocks until the run is over.
  ~TAppExecMonitorThread() {
    Stop();
    if (FThread.joinable()) FThread.join();
  }

  // Setting the flag under FStateLock keeps it from slipping between the loop's predicate check
  // and its wait.
  void Stop() {
    std::lock_guard lock(FStateLock);
    FStopRequested = true;
    FStateChanged.notify_all();
  }

  // Waits until the child has been started (or its start has failed).
  void WaitStarted() {
    std::unique_lock lock(FStateLock);
    // FFinished also ends the wait, so a spawn that threw does not leave Execute blocked.
    FStateChanged.wait(lock, [this] { return FStarted || FFinished; });
  }

  bool Finished() {
    std::lock_guard lock(FStateLock);
    return FFinished;
  }

  // True when finished within timeout (nullopt: no limit).
  bool WaitFinished(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(FStateLock);
    if (!timeout) {
      FStateChanged.wait(lock, [this] { return FFinished; });
      return true;
    }
    // wait_for with a predicate returns the predicate's value, so a timeout with the run still
    // going gives false.
    return FStateChanged.wait_for(lock, *timeout, [this] { return FFinished; });
  }

  // The failure of the run, handed out once.
  std::exception_ptr TakeException() {
    std::lock_guard lock(FStateLock);
    // exchange leaves null behind, so a second WaitFor does not rethrow the same failure.
    return std::exchange(FException, nullptr);
  }

 private:
  // Any exception from Execute is stored rather than leaving the thread; the failure is stored
  // before FFinished is set, so a waiter that sees FFinished also sees it.
  void Run() {
    try {
      Execute();
    } catch (...) {
      std::lock_guard lock(FStateLock);
      FException = std::current_exception();
    }
    std::lock_guard lock(FStateLock);
    FFinished = true;
    FStateChanged.notify_all();
  }

  void Execute() {
    // Reset before the spawn, so a failed start, or a run whose exit is unknown, reads -1 and not
    // the previous run's code.
    FOwner.FExitCode = -1;
    FOwner.ClearReadCache();

    platform::SpawnOptions options;
    std::vector<std::string> args{FExeFileName};
    for (auto& a : platform::SplitCommandLine(FParameters)) args.push_back(std::move(a));
    options.program = FApplicationName.empty() ? FExeFileName : FApplicationName;
    options.arguments = std::move(args);
    if (!FEnvironment.empty()) options.environment = FEnvironment;
    const std::string exeFolder = std::filesystem::path(FExeFileName).parent_path().string();
    // For a bare exe name the folder part is empty, which IsFolder rejects, so the program folder
    // is used.
    options.workingDirectory =
        IsFolder(FCurrentDirectory) ? FCurrentDirectory : (IsFolder(exeFolder) ? exeFolder : platform::ProgramDir());
    options.priority = PlatformPriority(FPriority);
    options.pipeInput = FUseInputPipe;
    options.pipeOutput = FUseOutputPipe;

    platform::ChildProcess child;
    try {
      // Spawn errors become the foundation's Exception, which Run stores and WaitFor rethrows; the
      // message uses the rebuilt command line, not FCommandLine.
      child = platform::ChildProcess::Spawn(options);
    } catch (const platform::PipeError&) {
      throw Exception("CreatePipe() Fail.");
    } catch (const platform::SpawnError& e) {
      throw Exception(CreateProcessFailMessage(BuildCommandLine(FExeFileName, FParameters), e.code()));
    }
    {
      std::lock_guard lock(FOwner.FInputPipeLock);
      // The pipe is in place before FStarted is set, so once WaitStarted returns a Write can reach
      // the child.
      FOwner.FInputPipe = std::move(child.Input());
    }
    {
      std::lock_guard lock(FStateLock);
      FStarted = true;
      FStateChanged.notify_all();
    }
    // The event runs on the monitor thread before any output is drained.
    if (FOnExecuteNotify) FOwner.FOnExecute(FOwner);

    // Each round checks the child, drains up to 1 MiB of output, then waits 100 ms; a stop request
    // ends the loop even while the child still runs.
    for (;;) {
      if (!child.Running()) break;
      Drain(child, false);
      std::unique_lock lock(FStateLock);
      if (FStateChanged.wait_for(lock, std::chrono::milliseconds(100), [this] { return FStopRequested; })) break;
    }
    // A forced drain picks up output written just before the exit and fires a pending
    // OnReadPipeHasData at once.
    Drain(child, true);

    // The exit code is read before the input pipe closes, so that a child
    // that only waits for its input counts as still running when stopped.
    if (!child.Running() && child.ExitCode()) FOwner.FExitCode = *child.ExitCode();
    {
      std::lock_guard lock(FOwner.FInputPipeLock);
      FOwner.FInputPipe.Close();
    }
    // The input pipe is already closed here, so a Write from this handler returns false.
    if (FOnTerminateNotify) FOwner.FOnTerminate(FOwner);
    child.Kill();  // a child that still runs when the owner stops the monitor
  }

  // Reads 1,024-byte chunks until nothing is available or 1 MiB has moved. FLastData marks the
  // newest data, and the event fires once that mark is older than 500 ms, or on force. Output at 0
  // ms and 300 ms fires on the first poll after 800 ms.
  void Drain(platform::ChildProcess& child, bool force) {
    // Bounded, so that a child that never stops printing cannot keep the
    // monitor from its stop request.
    constexpr std::size_t kMaxPerDrain = 1 << 20;
    std::size_t drained = 0;
    std::string bytes;
    while (drained < kMaxPerDrain && child.ReadAvailable(bytes, 1024) > 0) {
      drained += bytes.size();
      FOwner.AppendToCache(bytes);
      bytes.clear();
      if (FOnReadPipeHasDataNotify) FLastData = Clock::now();
    }
    if (FOnReadPipeHasDataNotify && FLastData &&
        (force || Clock::now() - *FLastData > std::chrono::milliseconds(500))) {
      FLastData.reset();
      FOwner.FOnReadPipeHasData(FOwner);
    }
  }

  TApplicationExec& FOwner;
  const std::string FApplicationName, FExeFileName, FParameters;
  const TAppExecPriority FPriority;
  const std::vector<std::string> FEnvironment;
  const std::string FCurrentDirectory;
  const bool FUseInputPipe, FUseOutputPipe;
  const bool FOnExecuteNotify, FOnTerminateNotify, FOnReadPipeHasDataNotify;
  // Time of the newest data not yet reported through OnReadPipeHasData; empty when nothing is
  // pending.
  std::optional<Clock::time_point> FLastData;

  // Guards FStopRequested, FStarted, FFinished and FException; FStateChanged is notified on each
  // change of the three flags.
  std::mutex FStateLock;
  std::condition_variable FStateChanged;
  bool FStopRequested = false;
  bool FStarted = false;
  bool FFinished = false;
  std::exception_ptr FException;
  std::thread FThread;  // last: starts after every other member exists
};

TApplicationExec::TApplicationExec() = default;

TApplicationExec::~TApplicationExec() { Terminate(); }

void TApplicationExec::SetApplicationName(const std::string& Value) {
  if (!Active()) FApplicationName = Value;
}

void TApplicationExec::SetCommandLine(const std::string& Value) {
  if (Active()) return;
  SplitExeAndParameters(Value, FExeFileName, FParameters);
  // A quoted empty name, e.g. "\"\" -x", leaves FExeFileName empty with "-x" as parameters; the
  // parameters and FCommandLine are then cleared too.
  if (FExeFileName.empty()) {
    FCommandLine.clear();
    FParameters.clear();
    return;
  }
  RebuildCommandLine();
}

void TApplicationExec::SetExeFileName(const std::string& Value) {
  if (Active()) return;
  FExeFileName = platform::Trim(Value);
  RebuildCommandLine();
}

void TApplicationExec::SetParameters(const std::string& Value) {
  if (Active()) return;
  FParameters = platform::Trim(Value);
  RebuildCommandLine();
}

void TApplicationExec::RebuildCommandLine() {
  // With no exe name FCommandLine keeps its earlier value.
  if (!FExeFileName.empty()) FCommandLine = BuildCommandLine(FExeFileName, FParameters);
}

void TApplicationExec::SetPriority(TAppExecPriority Value) {
  if (!Active()) FPriority = Value;
}
void TApplicationExec::SetEnvironment(const std::vector<std::string>& Value) {
  if (!Active()) FEnvironment = Value;
}
void TApplicationExec::SetCurrentDirectory(const std::string& Value) {
  if (!Active()) FCurrentDirectory = platform::Trim(Value);
}
void TApplicationExec::SetShow(bool Value) {
  if (!Active()) FShow = Value;
}
void TApplicationExec::SetUseInputPipe(bool Value) {
  if (!Active()) FUseInputPipe = Value;
}
void TApplicationExec::SetUseOutputPipe(bool Value) {
  if (!Active()) FUseOutputPipe = Value;
}
void TApplicationExec::SetOnExecute(TNotifyEvent Event) {
  if (!Active()) FOnExecute = std::move(Event);
}
void TApplicationExec::SetOnTerminate(TNotifyEvent Event) {
  if (!Active()) FOnTerminate = std::move(Event);
}
void TApplicationExec::SetOnReadPipeHasData(TNotifyEvent Event) {
  if (!Active()) FOnReadPipeHasData = std::move(Event);
}

int TApplicationExec::ExitCode() const { return FExitCode; }

// A finished monitor object stays until the next Execute or Terminate, so Active turns false when
// the run ends while a pending failure can still be taken.
bool TApplicationExec::Active() const { return FAppExecMonitorThread && !FAppExecMonitorThread->Finished(); }

void TApplicationExec::Execute() {
  if (Active()) return;
  FAppExecMonitorThread.reset();  // a finished monitor of an earlier run
  FAppExecMonitorThread = std::make_unique<TAppExecMonitorThread>(*this);
  // Returning only once the child runs lets a Write right after Execute reach it.
  FAppExecMonitorThread->WaitStarted();
}

void TApplicationExec::Terminate() { FAppExecMonitorThread.reset(); }

// With no monitor, e.g. before the first Execute, it returns true at once. The failure is rethrown
// only when the monitor finished within the limit.
bool TApplicationExec::WaitFor(bool /*ProcessMessages*/, std::uint32_t TimeOut) {
  if (!FAppExecMonitorThread) return true;
  std::optional<std::chrono::milliseconds> limit;
  // Any value other than INFINITE, 0 included, is a timed wait, so 0 only polls.
  if (TimeOut != INFINITE) limit = std::chrono::milliseconds(TimeOut);
  if (FAppExecMonitorThread->WaitFinished(limit)) {
    if (auto failure = FAppExecMonitorThread->TakeException()) std::rethrow_exception(failure);
  }
  return !Active();
}

// Called from Drain on the monitor thread, under the same lock the readers take.
void TApplicationExec::AppendToCache(const std::string& bytes) {
  std::lock_guard lock(FReadCacheLock);
  FReadCache += bytes;
}

// Frees the cache once everything is read and drops a consumed part of more
// than 2,048 bytes, so that a long-running child does not grow it for ever.
void TApplicationExec::TrimCache() {
  // Callers hold FReadCacheLock. A 5,000-byte cache with 3,000 bytes read keeps the 2,000 unread
  // bytes at position 0; with 1,000 read, nothing moves.
  if (FReadCachePos >= FReadCache.size()) {
    std::string().swap(FReadCache);
    FReadCachePos = 0;
  } else if (FReadCachePos > 2048) {
    FReadCache = FReadCache.substr(FReadCachePos);
    FReadCachePos = 0;
  }
}

// Takes everything from the read position on and empties the cache, so ReadLn and ReadBuf find
// nothing until the monitor adds more.
bool TApplicationExec::Read(std::string& Str) {
  std::lock_guard lock(FReadCacheLock);
  if (FReadCachePos >= FReadCache.size()) return false;
  Str = FReadCache.substr(FReadCachePos);
  std::string().swap(FReadCache);
  FReadCachePos = 0;
  return true;
}

// A CR at the very end of the cache cannot yet tell whether an LF follows. FSkipLineFeed makes the
// next call drop that LF instead of returning an empty line. Cache "ab\r" returns "ab"; after
// "\ncd\n" arrives, the next call skips "\n" and returns "cd".
bool TApplicationExec::ReadLn(std::string& Ln) {
  std::lock_guard lock(FReadCacheLock);
  if (FSkipLineFeed && FReadCachePos < FReadCache.size()) {
    if (FReadCache[FReadCachePos] == '\n') ++FReadCachePos;
    FSkipLineFeed = false;
  }
  const auto end = FReadCache.find_first_of("\r\n", FReadCachePos);
  if (end == std::string::npos) return false;
  Ln = FReadCache.substr(FReadCachePos, end - FReadCachePos);
  // Steps past the line end character; for CR LF the LF is skipped just below.
  FReadCachePos = static_cast<std::uint32_t>(end + 1);
  if (FReadCache[end] == '\r') {
    if (FReadCachePos < FReadCache.size()) {
      if (FReadCache[FReadCachePos] == '\n') ++FReadCachePos;
    } else {
      FSkipLineFeed = true;  // its LF may still be on the way
    }
  }
  TrimCache();
  return true;
}

bool TApplicationExec::ReadBuf(void* Data, std::uint32_t& Size) {
  std::lock_guard lock(FReadCacheLock);
  if (Size < 1 || FReadCachePos >= FReadCache.size()) return false;
  // Clamped to the unread count: Size 100 with 40 unread copies 40 and sets Size to 40.
  Size = std::min<std::uint32_t>(Size, static_cast<std::uint32_t>(FReadCache.size() - FReadCachePos));
  std::memcpy(Data, FReadCache.data() + FReadCachePos, Size);
  FReadCachePos += Size;
  TrimCache();
  return true;
}

std::uint32_t TApplicationExec::CurrentReadCacheSize() {
  std::lock_guard lock(FReadCacheLock);
  return static_cast<std::uint32_t>(FReadCache.size() - FReadCachePos);
}

void TApplicationExec::ClearReadCache() {
  std::lock_guard lock(FReadCacheLock);
  // Swapping with an empty string releases the buffer's memory, which clear() need not do. The
  // monitor calls this at the start of every run.
  std::string().swap(FReadCache);
  FReadCachePos = 0;
  FSkipLineFeed = false;
}

bool TApplicationExec::Write(const std::string& Str) {
  return WriteBuf(Str.data(), static_cast<std::uint32_t>(Str.size()));
}

bool TApplicationExec::WriteLn(const std::string& Ln) { return !Ln.empty() && Write(Ln + "\r\n"); }

bool TApplicationExec::WriteBuf(const void* Data, std::uint32_t Size) {
  std::lock_guard lock(FInputPipeLock);
  // False when the pipe is not open, e.g. after the monitor closed it at the end of a run.
  if (!FInputPipe.IsOpen()) return false;
  const char* p = static_cast<const char*>(Data);
  while (Size > 0) {
    // 10,000 bytes go as 4,096, 4,096 and 1,808; a failed piece returns false with the earlier
    // pieces already sent.
    const std::uint32_t piece = std::min<std::uint32_t>(Size, 4096);
    if (!FInputPipe.Write(std::string_view(p, piece))) return false;
    p += piece;
    Size -= piece;
  }
  return true;
}

}  // namespace qgx
