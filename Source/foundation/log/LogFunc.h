// LogFunc: the process-wide log of the service and the control panel.
//
// One UTF-8 file per program and day, <program folder>/Log/<program>_YYYYMMDD.log,
// written by every thread through the free routines below. Each entry is one
// line ended by CR LF:
//   [yyyymmdd-hhnnss.zzz <program> PID:<pid> ThreadID:<tid>] <text>
// where the text is trimmed and escaped ("&" -> "&amp;", CR -> "&#xD;",
// LF -> "&#xA;") so that an entry never spans lines; only an entry carrying
// binary data continues with a Base64 block. Key LogLevel of debug.ini in
// the program folder switches the log off when 0 or less. A file above
// 5 MiB loses its oldest lines at the next check (at most once a minute),
// or at once when it grows past 10 MiB between two checks. The file stays
// open between entries, so that an entry costs one write.
//
// The module starts at the first of LogStart() (which programs call first
// thing in main) or any log call: it creates Log/, reads debug.ini and writes
// the "Program Start" line. LogStop() writes the "Program Stop" line; it runs
// at exit by itself, and after it log calls are dropped until LogStart().
//
// Logging never raises and never fails towards its caller: an entry that
// cannot be written within 3 seconds is lost, and one that the disk cannot
// take is lost at once, whole (no torn line is left). The folder and its
// files are the owner's alone (0700, 0600): the entries name receivers.
// Writers of the same file in other processes take turns through a lock
// file beside those of the settings (Data/.locks), which nobody else can open. All routines are safe to call
// from any thread at any time, also during static initialisation and exit.
// (An entry whose folder has gone, e.g. deleted behind the program, is lost
// at once: the folder is made only at start.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace qgx {

namespace platform {
class Clock;
}

// How much of a request or reply a log line holds (CutForLog).
inline constexpr std::size_t kLogCutBytes = 4096;

// Entry texts "REC> msg", "SYS> msg" (start, stop, forced termination) and
// "ERR> msg". A non-empty logFile names a file relative to the program
// folder instead of the daily file.
void LogRec(const std::string& msg, const std::string& logFile = "");
void LogSys(const std::string& msg, const std::string& logFile = "");
void LogErr(const std::string& msg, const std::string& logFile = "");

// "ERR> msg" CR "<class name>: <message>": the class name is ClassName()
// for a qgx::Exception, else the demangled type name.
void LogException(const std::exception& e, const std::string& msg, const std::string& logFile = "");

// msg as it is, without a prefix.
void WriteLog(const std::string& msg, const std::string& logFile = "");
// msg, followed by a Base64 block of data when data is given.
void WriteLogData(const std::string& msg, std::optional<std::string_view> data, const std::string& logFile = "");

// Starts the module (see above); does nothing while it runs. The program
// folder, and so the log folder, is taken at this moment.
void LogStart();
// Writes the stop line and ends the module; does nothing unless it runs.
void LogStop();

// Today's daily log file of a program of this program folder, by its file
// name without extension (e.g. "QGX_SERVICE"), as that program writes it:
// <program folder>/Log/<program>_YYYYMMDD.log.
std::string DailyLogFileOf(const std::string& programBaseName);

// The clock a busy log file's retries pause on and measure their 3 seconds
// by, so that a test need not wait them out; nullptr (the default) gives back
// the real time. The clock must outlive every write that runs on it.
void SetLogWriteRetryClock(platform::Clock* clock);

// The clock the log reads the local date and time from: the day of the
// daily file and the entries' time stamps, so that a test runs on a day of
// its own; nullptr (the default) gives back the system's wall clock. The
// clock must outlive every entry written on it.
void SetLogDateClock(platform::Clock* clock);

// Installs the handler of invalid memory accesses (SIGSEGV): it writes the
// entry "SYS> Application Force Terminate." with async-signal-safe calls only
// and ends the process by the signal. Programs call it once at start.
void InstallCrashHandler();

// The helpers of the module, public for their callers and for tests.

// "&" -> "&amp;", and every C0 control but the tab, DEL, every C1 control
// (U+0080 to U+009F) and U+2028, U+2029 as "&#xN;" (CR -> "&#xD;",
// LF -> "&#xA;", ESC -> "&#x1B;", CSI -> "&#x9B;", U+2028 -> "&#x2028;"), so
// no entry can drive a terminal that shows the log or break a line.
std::string EscapeLogText(std::string_view text);

// text for a log line that must stay small whatever a client sends: as
// much of it as takes at most maxBytes once escaped (EscapeLogText; never
// cutting a UTF-8 character), and when that is not all of it,
// " ... (N bytes)" with its full length.
std::string CutForLog(std::string_view text, std::size_t maxBytes = kLogCutBytes);
// The same for a text of fullBytes of which only the start is at hand.
std::string CutForLog(std::string_view start, std::size_t fullBytes, std::size_t maxBytes);

// A text for a log line built piece by piece without ever holding more than
// maxBytes of it, however long the whole: Text() is CutForLog of the whole.
class LogTextCut {
 public:
  explicit LogTextCut(std::size_t maxBytes = kLogCutBytes) : maxBytes_(maxBytes) {}
  void Append(std::string_view piece);
  // Fits the sinks of NameValueList::WriteDelimited.
  void operator()(std::string_view piece) { Append(piece); }
  std::string Text() const;

 private:
  std::size_t maxBytes_;
  std::size_t full_ = 0;
  std::string kept_;
};
// Standard Base64 (with "=" padding, no line breaks).
std::string StreamToBase64(std::string_view data);
// The size check before every entry (at most once a minute): keeps the
// newest whole lines that fit into 5 MiB (the entry that takes a file past
// 10 MiB between two checks cuts it the same way). The kept tail is written to a
// temporary file that replaces the log in one rename.
void CheckLogRollover(const std::string& logFile = "");
// For each command-line argument: a blank and the argument in double quotes.
std::string GetCommandLineText();
// The level that debug.ini at iniPath sets for the program: key LogLevel of
// section "Debug.<programFileName>" when that section exists, else of
// section "Debug"; level when the file or key is missing or not a number.
int32_t LoadDebugIni(const std::string& iniPath, const std::string& programFileName, int32_t level);
// "a.b.c.d" from the program's version block, "[No Version Info]" without one.
std::string GetExeVersionText();
// The class name LogException writes for e.
std::string ExceptionClassName(const std::exception& e);

}  // namespace qgx
