// CrashEntry: the log's last word when the program touches invalid memory.
//
// A SIGSEGV handler may only make async-signal-safe calls, so everything the
// entry needs (the file, the fixed middle of the line, the offset of local
// time) is prepared beforehand by the log; the handler only reads the clock,
// formats digits, appends one line with open/write/close and re-raises the
// signal with its default action, which ends the process.
#pragma once

#include <cstdint>
#include <string>

namespace qgx {

// Sets what the handler writes: the file, the text between the time stamp
// and the thread id (" <program> PID:<pid> ThreadID:"), and the log level
// (nothing is written while it is 0 or less). Also takes the current offset
// of local time. REQUIRES: one caller at a time (the log holds its lock).
void PrepareCrashEntry(const std::string& file, const std::string& head, int32_t level);

// Installs the SIGSEGV handler that writes
// "[<time><head><tid>] SYS> Application Force Terminate." and ends the process.
void InstallCrashSignalHandler();

}  // namespace qgx
