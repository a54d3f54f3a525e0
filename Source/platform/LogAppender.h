// LogAppender: how the system's logs append their lines to a file. A line
// goes out with one write on an O_APPEND descriptor, so lines of several
// writers never interleave and nothing waits in a buffer for a killed
// process to lose. What differs between the logs is in their rules: the
// mode of a file they create, when a line brings the UTF-8 byte-order mark,
// whether the file stays open between lines, and the size a file keeps of
// its newest lines.
//
// An appender belongs to one thread at a time (its owner's lock or thread);
// a cut it runs in the background has a thread of its own (BackgroundLogCut).
// KeepNewestLogLines is safe on any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/BackgroundLogCut.h"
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
  // does not begin in the middle of it; so is a torn last line that a
  // killed process left, when the file is opened. Only for a writer that
  // holds the file alone meanwhile: another writer's line could follow the
  // torn one.
  bool takeBackTornLine = false;
  // The file stays open between lines, and once every checkIntervalMs it is
  // checked: one moved away is reopened at its name, an emptied one gets the
  // mark again. Otherwise every line opens and closes the file, so another
  // program may read or rotate it meanwhile.
  bool keepOpen = false;
  std::uint32_t checkIntervalMs = 1000;
  // Of a file kept open, before each line: one that is no longer at its
  // name (another writer cut it, or it was deleted) is reopened there, and
  // its size is read anew (for a file other processes write too).
  bool checkEachLine = false;
  // A file kept open that has grown past cutAtBytes (0: past keptBytes)
  // keeps its newest whole lines within keptBytes; the appender counts what
  // it writes, so it notices at the line that takes the file past.
  std::int64_t keptBytes = 0;  // 0: the file is never cut
  std::int64_t cutAtBytes = 0;
  // The cut runs on another thread while the lines go on (BackgroundLogCut,
  // which writes the cut file to the disk before it replaces the old one),
  // or else within the line that took the file past, the cut file synced
  // to the disk first when syncCut says so.
  bool cutInBackground = false;
  bool syncCut = false;
};

class LogAppender {
 public:
  // For a file opened for every line, or checked by the system's time.
  explicit LogAppender(LogFileRules rules) : rules_(rules) {}
  // clock paces the checks of a file kept open and must outlive the
  // appender; cutRunner runs the background cuts' copies (tests hold them).
  LogAppender(LogFileRules rules, Clock& clock, BackgroundLogCut::Runner cutRunner = {})
      : rules_(rules), clock_(&clock), cutRunner_(std::move(cutRunner)) {}
  ~LogAppender();
  LogAppender(const LogAppender&) = delete;
  LogAppender& operator=(const LogAppender&) = delete;

  // Appends line (with its line end) to the file at path, which it creates
  // when it is missing (not its folder). False when the line was not
  // written; error then holds the system's reason (ENOENT for a missing
  // folder).
  bool Append(const std::string& path, std::string_view line, int& error);
  // Closes a file kept open (a cut under way is dropped); the next line opens it again.
  void Close();
  // Of the file kept open at path: starts its cut when it holds more than
  // keptBytes, as a line past cutAtBytes starts it (in the background
  // where the rules say so; a later line finishes it). For a writer's
  // checks between the lines, at a lower bound than the lines'. False when
  // path is not the file kept open: the caller cuts that one itself.
  bool CutIfPastKept(const std::string& path);

 private:
  bool AppendOnce(const std::string& path, std::string_view line, int& error) const;
  bool AppendKeptOpen(const std::string& path, std::string_view line, int& error);
  bool Open(int& error);
  bool Check(int& error);
  bool CheckLink(int& error);
  void StartCut();
  void FinishCut();
  void Cut();
  std::string_view CutHead() const;
  std::uint32_t Tick() const;
  // knownSize: the file's size before the line, when the caller has it.
  bool Write(int fd, std::string_view line, bool mark, std::optional<std::int64_t> knownSize, int& error) const;

  LogFileRules rules_;
  Clock* clock_ = nullptr;
  BackgroundLogCut::Runner cutRunner_;
  // Of a file kept open:
  std::string path_;
  UniqueFd fd_;
  std::int64_t size_ = 0;  // its size, as far as the appender knows
  bool markNext_ = false;
  bool cutHeld_ = false;  // a cut failed: tried again at the next check
  std::uint32_t checkedAt_ = 0;
  std::unique_ptr<BackgroundLogCut> cut_;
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
