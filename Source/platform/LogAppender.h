// LogAppender: how the system's logs append their lines to a file. A line
// goes out with one write on an O_APPEND descriptor, so lines of several
// writers never interleave and nothing waits in a buffer for a killed
// process to lose. What differs between the logs is in their rules: the
// mode of a file they create, when a line brings the UTF-8 byte-order mark,
// whether the file stays open between lines, and the size a file keeps of
// its newest lines.
//
// An appender belongs to one thread at a time (its owner's lock or thread);
// KeepNewestLogLines is safe on any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/FileHandle.h"

namespace qgx::platform {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

struct LogFileRules {
  // The mode of a file the appender creates; with exactMode whatever the
  // umask (a stricter one would leave the program unable to write its own
  // log), else the umask takes bits away as usual.
  mode_t mode = 0600;
  bool exactMode = false;
  // When a line is preceded by the byte-order mark: never, as the first line
  // of a file this appender created, or as the first line of an empty file
  // (one that was emptied meanwhile too).
  enum class Mark { Never, NewFile, EmptyFile } mark = Mark::Never;
  // A line the disk does not take whole is taken back, so that the next one
  // does not begin in the middle of it. Only for a writer that holds the
  // file alone meanwhile: another writer's line could follow the torn one.
  bool takeBackTornLine = false;
  // The file stays open between lines, and once every checkIntervalMs it is
  // checked: one moved away is reopened at its name, an emptied one gets the
  // mark again, and one beyond keptBytes keeps its newest lines. Otherwise
  // every line opens and closes the file, so another program may read or
  // rotate it meanwhile.
  bool keepOpen = false;
  std::uint32_t checkIntervalMs = 1000;
  std::int64_t keptBytes = 0;  // 0: the file is never cut
};

class LogAppender {
 public:
  // For a file opened for every line.
  explicit LogAppender(LogFileRules rules) : rules_(rules) {}
  // clock paces the checks of a file kept open and must outlive the appender.
  LogAppender(LogFileRules rules, Clock& clock) : rules_(rules), clock_(&clock) {}
  LogAppender(const LogAppender&) = delete;
  LogAppender& operator=(const LogAppender&) = delete;

  // Appends line (with its line end) to the file at path, which it creates
  // when it is missing (not its folder). False when the line was not
  // written; error then holds the system's reason (ENOENT for a missing
  // folder).
  bool Append(const std::string& path, std::string_view line, int& error);

 private:
  bool AppendOnce(const std::string& path, std::string_view line, int& error) const;
  bool Open(int& error);
  bool Check(int& error);
  void Cut();
  std::uint32_t Tick() const;
  bool Write(int fd, std::string_view line, bool mark, int& error) const;

  LogFileRules rules_;
  Clock* clock_ = nullptr;
  // Of a file kept open:
  std::string path_;
  UniqueFd fd_;
  bool markNext_ = false;
  std::uint32_t checkedAt_ = 0;
};

// The newest whole lines of the file at path that fit into keptBytes (each
// counted and written with CR LF, see LogTail.h) go, after head, into a new
// file that replaces it in one rename, so that a reader or a crash sees the
// old file or the new one. The new file gets mode, or the old one's when
// none is given; sync writes it to the disk before the rename. False when
// something failed; the file is then as it was.
bool KeepNewestLogLines(const std::string& path, std::int64_t keptBytes, std::string_view head,
                        std::optional<mode_t> mode, bool sync);

}  // namespace qgx::platform
