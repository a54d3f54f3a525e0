// ApplicationExec: TApplicationExec runs one child program on a monitor thread,
// with optional pipes for its standard input and output and a read cache that
// collects what it prints. RunApp (ProcUtils.h) uses it to wait for a child.
//
// Settings are made on the owner's thread and ignored while the runner is
// Active. Read*, Write* and the cache calls may be used from any thread while
// the monitor fills the cache. The events run on the monitor thread (the
// foundation has no message loop to hand them to).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace qgx {

enum class TAppExecPriority { aepNormal, aepIdel, aepHigh, aepRealTime };

class TApplicationExec {
 public:
  using TNotifyEvent = std::function<void(TApplicationExec&)>;
  // WaitFor without a limit.
  static constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

  TApplicationExec();
  // Ends a child that still runs.
  ~TApplicationExec();
  TApplicationExec(const TApplicationExec&) = delete;
  TApplicationExec& operator=(const TApplicationExec&) = delete;

  // The program to start when set; the command line then only gives its
  // arguments (ExeFileName becomes the child's argv[0]).
  const std::string& ApplicationName() const { return FApplicationName; }
  void SetApplicationName(const std::string& Value);
  // Trimmed and split into ExeFileName (the first word, or the quoted text)
  // and Parameters; read back as "\"" ExeFileName "\" " Parameters, trimmed.
  const std::string& CommandLine() const { return FCommandLine; }
  void SetCommandLine(const std::string& Value);
  const std::string& ExeFileName() const { return FExeFileName; }
  void SetExeFileName(const std::string& Value);
  // Split into arguments the way Windows programs read them (platform/CommandLine.h).
  const std::string& Parameters() const { return FParameters; }
  void SetParameters(const std::string& Value);
  TAppExecPriority Priority() const { return FPriority; }
  void SetPriority(TAppExecPriority Value);
  // "name=value" lines; when there are any they are the child's whole environment.
  const std::vector<std::string>& Environment() const { return FEnvironment; }
  void SetEnvironment(const std::vector<std::string>& Value);
  // Used when it names an existing folder; else the folder of ExeFileName,
  // else the program folder.
  const std::string& CurrentDirectory() const { return FCurrentDirectory; }
  void SetCurrentDirectory(const std::string& Value);
  // Kept for callers; a child has no window to show here.
  bool Show() const { return FShow; }
  void SetShow(bool Value);
  bool UseInputPipe() const { return FUseInputPipe; }
  void SetUseInputPipe(bool Value);
  // Standard output and standard error together.
  bool UseOutputPipe() const { return FUseOutputPipe; }
  void SetUseOutputPipe(bool Value);
  // -1 until the child's exit code is known (also for a child that had to be
  // ended); a child ended by a signal reads 128 + the signal number.
  int ExitCode() const;

  void SetOnExecute(TNotifyEvent Event);
  void SetOnTerminate(TNotifyEvent Event);
  // Runs once output has stopped arriving for more than 500 ms, and after the child ends.
  void SetOnReadPipeHasData(TNotifyEvent Event);

  // A monitor exists and has not finished.
  bool Active() const;

  // Starts the monitor thread, which starts the child at once, and returns
  // once the child runs (or its start has failed); nothing when Active.
  void Execute();
  // Stops the monitor and waits for it; a child that still runs is ended.
  void Terminate();
  // Waits up to TimeOut ms (INFINITE: no limit) for the monitor to finish and
  // returns !Active(). A failure of the monitor ("Create process fail." ...,
  // "CreatePipe() Fail.") is raised here once it has finished.
  bool WaitFor(bool ProcessMessages, std::uint32_t TimeOut);

  // All unread output; false when there is none.
  bool Read(std::string& Str);
  // The unread output up to the next line end (CR, LF or CR LF, which is
  // consumed); false when no complete line has arrived yet.
  bool ReadLn(std::string& Ln);
  // Up to Size unread bytes; Size becomes the number copied. False when Size
  // is 0 or nothing is unread.
  bool ReadBuf(void* Data, std::uint32_t& Size);
  std::uint32_t CurrentReadCacheSize();
  void ClearReadCache();

  // The text's UTF-8 bytes to the child's standard input.
  bool Write(const std::string& Str);
  // Write(Ln + CR LF); false for an empty Ln.
  bool WriteLn(const std::string& Ln);
  // In pieces of at most 4,096 bytes; false without an input pipe or when a write fails.
  bool WriteBuf(const void* Data, std::uint32_t Size);

 private:
  class TAppExecMonitorThread;
  friend class TAppExecMonitorThread;

  void RebuildCommandLine();
  void AppendToCache(const std::string& bytes);
  void TrimCache();

  std::string FApplicationName, FCommandLine, FExeFileName, FParameters;
  TAppExecPriority FPriority = TAppExecPriority::aepNormal;
  std::vector<std::string> FEnvironment;
  std::string FCurrentDirectory;
  bool FShow = false;
  bool FUseInputPipe = true;
  bool FUseOutputPipe = true;
  std::atomic<int> FExitCode{-1};
  TNotifyEvent FOnExecute, FOnTerminate, FOnReadPipeHasData;

  std::unique_ptr<TAppExecMonitorThread> FAppExecMonitorThread;

  std::mutex FInputPipeLock;
  platform::PipeWriter FInputPipe;

  std::mutex FReadCacheLock;
  std::string FReadCache;
  std::uint32_t FReadCachePos = 0;
  bool FSkipLineFeed = false;  // the last line ended in a CR at the very end of the cache
};

// Splits a command line the way TApplicationExec.CommandLine does.
void SplitExeAndParameters(const std::string& CommandLine, std::string& ExeFileName, std::string& Parameters);

// "Create process fail.\rCommand Line=...\rError Code=...\rError Message=...".
std::string CreateProcessFailMessage(const std::string& CommandLine, int ErrorCode);

}  // namespace qgx
