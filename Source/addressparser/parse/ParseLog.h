// ParseLog: the daily parse log of the SQLite kind, one line per parse.
//
// A line holds 19 fields, each in double quotes, separated by commas, ended
// by CR LF, in UTF-8 (a new file starts with the byte-order mark). A field is
// written as it stands except that a double quote inside it is doubled and a
// control character becomes a blank, so that an address can neither add
// fields to its line nor start a line of its own.
//
// ParseLogFile keeps the file of one preparation open. A parse hands its
// line to the log's own writer thread (BackgroundLineWriter) and goes on:
// the parses run under the host's one lock, and a system call for every
// line would hold that lock as long as the parse itself. The thread appends
// the lines in the order they came, those that came meanwhile in one write
// on an O_APPEND descriptor, so lines of several writers never interleave;
// a line is in the file within a few milliseconds, and all of them once the
// log is flushed or closed. A process that is killed loses only the lines
// of its last moment; a part of a line that the kill left at the file's
// end is taken back when the file is opened again.
// The file is created 0600 (its folder 0700), whatever the umask: its lines
// hold receivers' addresses. It keeps a day of a busy desk: once it has
// grown past 96 MB it is cut to its newest 64 MB of whole lines. The writer
// only counts what it writes; the cut runs on a thread of its own while the
// parses go on, and the lines written meanwhile are in the cut file (see
// BackgroundLogCut). Once a second the file is checked: one moved away is
// reopened at its name.
//
// Write belongs to the library's one parser (one thread at a time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "addressparser/record/ParseResult.h"
#include "platform/BackgroundLineWriter.h"
#include "platform/Clock.h"
#include "platform/LogAppender.h"

namespace qgx::addressparser {

// One line, with its CR LF. databaseVersion is UTF-8 text.
std::string FormatParseLogLine(const ParseResult& record, std::string_view databaseVersion,
                               std::string_view libraryVersion);

class ParseLogFile {
 public:
  // What a cut keeps of the newest lines (the byte-order mark not counted),
  // and the size past which the file is cut.
  static constexpr std::int64_t kKeptBytes = 64 * 1024 * 1024;
  static constexpr std::int64_t kCutAtBytes = 96 * 1024 * 1024;

  // folder and fileName as the host gave them (UTF-8); the path is the two
  // joined as they are. The versions go into every line. clock paces the
  // checks and must outlive the object; cutRunner runs the cuts' copies
  // (the default: a thread of the cut's own).
  ParseLogFile(std::string folder, std::string fileName, std::string databaseVersion, std::string libraryVersion,
               platform::Clock& clock = platform::SystemClock(), platform::BackgroundLogCut::Runner cutRunner = {});
  ParseLogFile(const ParseLogFile&) = delete;
  ParseLogFile& operator=(const ParseLogFile&) = delete;

  // Hands over the line of record. The folder is created (one level) when
  // it is missing; a file that cannot be opened or written loses the line,
  // silently.
  void Write(const ParseResult& record);
  // Returns once every line handed over is in the file (or lost, as above).
  void Flush() { writer_.Flush(); }

  const std::string& Path() const { return path_; }

 private:
  void Append(std::string_view lines);  // on the writer thread

  std::string folder_;
  std::string path_;
  std::string databaseField_;  // the two version fields, quoted once
  std::string libraryField_;
  platform::LogAppender file_;             // the writer thread's
  std::string line_;                       // the line being built, kept for its capacity
  platform::BackgroundLineWriter writer_;  // last: it writes to file_ until it ends
};

}  // namespace qgx::addressparser
