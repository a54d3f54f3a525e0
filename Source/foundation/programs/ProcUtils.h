// ProcUtils: starting child programs and finding and ending running processes
// by program name. Programs start from an argument vector, never through a
// shell. Safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/programs/ApplicationExec.h"

namespace qgx {

// WaitMs above 0: runs CommandLine through TApplicationExec, waits up to WaitMs
// and returns the child's exit code, or -1 when it has not ended in time (it is
// then ended). With Output, what the child printed (standard output and error)
// is stored in it, one entry a line.
// WaitMs 0: starts the child on its own (own session, no pipes, none of our
// descriptors) and returns 0 at once; its exit is collected in the background.
// A start that fails raises "Create process fail." with the command line,
// the error code and the system's text for it.
// Show and ProcessMessages are kept for callers; there is no window or message
// loop to serve here.
int RunApp(const std::string& CommandLine, bool Show, std::uint32_t WaitMs, std::vector<std::string>* Output = nullptr,
           bool ProcessMessages = false);

// The id of the first process whose program path contains ExeName or whose
// program file name equals it (letter case ignored); 0 when none. With
// SkipSelf the calling process does not count.
int FindProcessByExeName(const std::string& ExeName, bool SkipSelf);

// Ends the process whose program file name is exactly ExeName (or whose
// program path is exactly ExeName when it holds a "/"); with All, every such
// process. With SkipSelf the calling process is never ended. Always returns:
// a process that survives its termination ends the repetition.
void KillProcessByName(const std::string& ExeName, bool All, bool SkipSelf);

// Ends the process at once; nothing when it cannot be ended. (The exit code
// of another process cannot be chosen here: it reads as ended by SIGKILL.)
void TerminateProcessById(int ProcessId);

}  // namespace qgx
