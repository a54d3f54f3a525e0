/*
 * Starts, finds and ends processes on top of the platform process layer. RunApp either drives a
 * TApplicationExec and returns its exit code and printed lines, or spawns a detached child in its
 * own session and returns at once. FindProcessByExeName matches names without regard to letter
 * case. KillProcessByName uses the exact match of FindExact, ends each hit and waits briefly for
 * it to vanish before searching again.
 */
#include "foundation/programs/ProcUtils.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/base/Exception.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace qgx {
namespace {

// Splits at CR, LF or CR LF; a final line end adds no entry, but an inner empty line does:
// "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// A name holding "/" is compared with the full program path, any other with the file name only,
// both exactly and with letter case. Returns the first match in list order, or 0.
int FindExact(const std::string& ExeName, bool SkipSelf) {
  const bool byPath = ExeName.find('/') != std::string::npos;
  const int self = platform::CurrentProcessId();
  for (const auto& p : platform::ListProcesses()) {
    if (SkipSelf && p.pid == self) continue;
    if ((byPath ? p.exePath : p.fileName) == ExeName) return p.pid;
  }
  return 0;
}

// Waits a moment for an ended process to be gone, so that the next search
// does not find it again while the system still tears it down.
void WaitGone(int pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Polls every 5 ms for at most one second; a process still alive then may be found again by the
  // next search.
  while (platform::ProcessIsAlive(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int RunApp(const std::string& CommandLine, bool Show, std::uint32_t WaitMs, std::vector<std::string>* Output,
           bool ProcessMessages) {
  // The input pipe is always on here; the output pipe only when Output is wanted.
  if (WaitMs > 0) {
    TApplicationExec exec;
    exec.SetCommandLine(CommandLine);
    exec.SetShow(Show);
    exec.SetUseInputPipe(true);
    exec.SetUseOutputPipe(Output != nullptr);
    exec.Execute();
    // A failed start is rethrown here. On a timeout the child keeps running until exec's
    // destructor stops the monitor, so ExitCode below still reads -1.
    exec.WaitFor(ProcessMessages, WaitMs);
    if (Output != nullptr) {
      std::string text;
      // Read takes whatever the monitor has cached so far.
      exec.Read(text);
      *Output = SplitLines(text);
    }
    return exec.ExitCode();
  }

  std::string exe, params;
  SplitExeAndParameters(CommandLine, exe, params);
  platform::SpawnOptions options;
  options.program = exe;
  options.arguments.push_back(exe);
  for (auto& a : platform::SplitCommandLine(params)) options.arguments.push_back(std::move(a));
  // Only a SpawnError is converted below; any other exception from Spawn passes through unchanged.
  options.newSession = true;
  try {
    platform::ChildProcess::Spawn(options).Detach();
  } catch (const platform::SpawnError& e) {
    throw Exception(CreateProcessFailMessage(CommandLine, e.code()));
  }
  return 0;
}

int FindProcessByExeName(const std::string& ExeName, bool SkipSelf) {
  if (ExeName.empty()) return 0;
  // Both sides are upper-cased, so "APP" matches a process whose path contains "/app/".
  const std::string wanted = platform::UpperCase(ExeName);
  const int self = platform::CurrentProcessId();
  for (const auto& p : platform::ListProcesses()) {
    if (SkipSelf && p.pid == self) continue;
    if (platform::UpperCase(p.exePath).find(wanted) != std::string::npos || platform::UpperCase(p.fileName) == wanted)
      return p.pid;
  }
  return 0;
}

void KillProcessByName(const std::string& ExeName, bool All, bool SkipSelf) {
  if (ExeName.empty()) return;
  int last = 0;
  // Stops when the search finds nothing or the same pid as last round; without All only the first
  // hit is ended.
  for (int pid = FindExact(ExeName, SkipSelf); pid != 0 && pid != last; pid = FindExact(ExeName, SkipSelf)) {
    TerminateProcessById(pid);
    WaitGone(pid);
    last = pid;
    if (!All) break;
  }
}

void TerminateProcessById(int ProcessId) { platform::TerminateProcess(ProcessId); }

}  // namespace qgx
