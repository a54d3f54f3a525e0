#include "platform/LogAppender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/LogTail.h"
#include "platform/OwnFile.h"

namespace qgx::platform {
namespace {

struct OpenedFile {
  UniqueFd fd;
  bool created = false;
};

// A process killed in the middle of a write can leave its last line torn:
// a write of many lines to a file stops at a page boundary once a fatal
// signal is pending. What follows the file's last line end is cut off, so
// that the next line does not continue the torn one. A file that cannot be
// read or cut is written on as it is: a line glued to a torn one is better
// than a lost one.
void TakeBackTornTail(int fd) {
  struct stat st {};
  off_t end = ::fstat(fd, &st) == 0 ? st.st_size : 0;
  char last = '\n';
  if (end == 0 || ::pread(fd, &last, 1, end - 1) != 1 || last == '\n') return;
  constexpr off_t kPiece = 64 * 1024;
  std::vector<char> buffer(kPiece);
  while (end > 0) {
    const off_t want = std::min(end, kPiece);
    const ssize_t n = ::pread(fd, buffer.data(), static_cast<std::size_t>(want), end - want);
    if (n < 0 && errno == EINTR) continue;
    if (n != want) return;
    const void* lf = ::memrchr(buffer.data(), '\n', static_cast<std::size_t>(n));
    end -= want;
    if (lf != nullptr) {
      end += static_cast<const char*>(lf) - buffer.data() + 1;
      break;
    }
  }
  (void)!::ftruncate(fd, end);
}

// Opens path for appending and tells whether this call created the file.
// Only the program's own regular file is taken (see OwnFile.h): a link that
// another user left in the folder gets ELOOP, any other file EPERM. errno
// holds the reason of a failure.
OpenedFile OpenForAppend(const std::string& path, const LogFileRules& rules) {
  // A torn line is found by reading the file's end.
  const int access = rules.takeBackTornLine ? O_RDWR : O_WRONLY;
  OpenedFile file;
  file.fd = UniqueFd(OpenOwnFile(path.c_str(), access | O_APPEND));
  if (!file.fd.valid() && errno == ENOENT) {
    file.fd = UniqueFd(OpenOwnFile(path.c_str(), access | O_APPEND | O_CREAT | O_EXCL, rules.mode));
    if (file.fd.valid()) {
      file.created = true;
      if (rules.exactMode) (void)::fchmod(file.fd.get(), rules.mode);
      return file;
    }
    if (errno != EEXIST) return file;
    file.fd = UniqueFd(OpenOwnFile(path.c_str(), access | O_APPEND));
  }
  if (file.fd.valid() && rules.takeBackTornLine) TakeBackTornTail(file.fd.get());
  return file;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

LogAppender::~LogAppender() = default;

bool LogAppender::Append(const std::string& path, std::string_view line, int& error) {
  error = 0;
  return rules_.keepOpen ? AppendKeptOpen(path, line, error) : AppendOnce(path, line, error);
}

void LogAppender::Close() {
  cut_.reset();
  fd_.Close();
}

bool LogAppender::CutIfPastKept(const std::string& path) {
  if (!rules_.keepOpen || !fd_.valid() || path != path_ || rules_.keptBytes <= 0) return false;
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0 || st.st_nlink == 0) return false;
  size_ = st.st_size;
  if (size_ > rules_.keptBytes && !cutHeld_) StartCut();
  return true;
}

bool LogAppender::AppendOnce(const std::string& path, std::string_view line, int& error) const {
  const OpenedFile file = OpenForAppend(path, rules_);
  if (!file.fd.valid()) {
    error = errno;
    return false;
  }
  bool mark = rules_.mark == LogFileRules::Mark::NewFile && file.created;
  if (rules_.mark == LogFileRules::Mark::EmptyFile) {
    struct stat st {};
    mark = ::fstat(file.fd.get(), &st) == 0 && st.st_size == 0;
  }
  return Write(file.fd.get(), line, mark, std::nullopt, error);
}

bool LogAppender::AppendKeptOpen(const std::string& path, std::string_view line, int& error) {
  if (!fd_.valid() || path != path_) {
    fd_.Close();
    path_ = path;
    if (!Open(error)) return false;
  } else if (static_cast<std::uint32_t>(Tick() - checkedAt_) >= rules_.checkIntervalMs) {
    if (!Check(error)) return false;
  } else if (rules_.checkEachLine && !CheckLink(error)) {
    return false;
  }
  if (cut_ != nullptr && cut_->Pending()) FinishCut();
  const std::optional<std::int64_t> before = rules_.checkEachLine ? std::optional<std::int64_t>(size_) : std::nullopt;
  if (!Write(fd_.get(), line, markNext_, before, error)) return false;
  size_ += static_cast<std::int64_t>(line.size() + (markNext_ ? kUtf8ByteOrderMark.size() : 0));
  markNext_ = false;
  if (cut_ != nullptr) cut_->Written(size_);
  const std::int64_t cutAt = rules_.cutAtBytes > 0 ? rules_.cutAtBytes : rules_.keptBytes;
  if (rules_.keptBytes > 0 && size_ > cutAt && !cutHeld_) StartCut();
  return true;
}

bool LogAppender::Open(int& error) {
  OpenedFile file = OpenForAppend(path_, rules_);
  if (!file.fd.valid()) {
    error = errno;
    return false;
  }
  fd_ = std::move(file.fd);
  struct stat st {};
  const bool known = ::fstat(fd_.get(), &st) == 0;
  size_ = known ? st.st_size : 0;
  markNext_ = rules_.mark == LogFileRules::Mark::NewFile
                  ? file.created
                  : rules_.mark == LogFileRules::Mark::EmptyFile && known && st.st_size == 0;
  checkedAt_ = Tick();
  cutHeld_ = false;
  return true;
}

bool LogAppender::Check(int& error) {
  checkedAt_ = Tick();
  cutHeld_ = false;
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_.get(), &open) != 0 || ::lstat(path_.c_str(), &named) != 0 || !SameFile(open, named)) {
    fd_.Close();
    return Open(error);
  }
  size_ = open.st_size;
  if (open.st_size == 0 && rules_.mark == LogFileRules::Mark::EmptyFile) markNext_ = true;
  return true;
}

// One fstat: a file no longer linked (cut by another writer, or deleted) is
// reopened at its name.
bool LogAppender::CheckLink(int& error) {
  struct stat open {};
  if (::fstat(fd_.get(), &open) != 0 || open.st_nlink == 0) {
    fd_.Close();
    return Open(error);
  }
  size_ = open.st_size;
  return true;
}

void LogAppender::StartCut() {
  if (!rules_.cutInBackground) return Cut();
  if (cut_ == nullptr) cut_ = std::make_unique<BackgroundLogCut>(cutRunner_);
  if (cut_->Pending()) return;
  struct stat st {};
  const mode_t mode =
      rules_.exactMode ? rules_.mode : (::fstat(fd_.get(), &st) == 0 ? st.st_mode & 07777 : rules_.mode);
  cut_->Start(path_, fd_.get(), size_, rules_.keptBytes, CutHead(), mode);
}

// The cut file takes the place of the open one, as it took the name; a cut
// that failed is tried again after the next check.
void LogAppender::FinishCut() {
  const std::optional<std::int64_t> size = cut_->Finish(fd_);
  if (size) {
    size_ = *size;
    markNext_ = false;
  } else if (cut_->failed()) {
    cutHeld_ = true;
  }
}

// The cut file replaces the open one, which is reopened at the name; a cut
// that failed leaves the file open as it was, until the next check.
void LogAppender::Cut() {
  const std::optional<mode_t> mode = rules_.exactMode ? std::optional<mode_t>(rules_.mode) : std::nullopt;
  if (!KeepNewestLogLines(path_, rules_.keptBytes, CutHead(), mode, rules_.syncCut)) {
    cutHeld_ = true;
    return;
  }
  UniqueFd cut = OpenForAppend(path_, rules_).fd;
  struct stat st {};
  if (!cut.valid() || ::fstat(cut.get(), &st) != 0) {
    cutHeld_ = true;
    return;
  }
  fd_ = std::move(cut);
  size_ = st.st_size;
  markNext_ = false;
}

std::string_view LogAppender::CutHead() const {
  return rules_.mark == LogFileRules::Mark::Never ? std::string_view() : kUtf8ByteOrderMark;
}

// Without a clock of its own the appender reads the steady clock directly:
// logging during static destruction must not touch a clock object.
std::uint32_t LogAppender::Tick() const {
  if (clock_ != nullptr) return clock_->TickCount();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool LogAppender::Write(int fd, std::string_view line, bool mark, std::optional<std::int64_t> knownSize,
                        int& error) const {
  std::string marked;
  if (mark) {
    marked.reserve(kUtf8ByteOrderMark.size() + line.size());
    marked.append(kUtf8ByteOrderMark).append(line);
    line = marked;
  }
  off_t before = 0;
  if (rules_.takeBackTornLine) {
    struct stat st {};
    if (knownSize) {
      before = static_cast<off_t>(*knownSize);
    } else if (::fstat(fd, &st) == 0) {
      before = st.st_size;
    } else {
      error = errno;
      return false;
    }
  }
  errno = 0;
  if (WriteAll(fd, line)) return true;
  error = errno;
  if (rules_.takeBackTornLine) (void)!::ftruncate(fd, before);
  return false;
}

bool KeepNewestLogLines(const std::string& path, std::int64_t keptBytes, std::string_view head,
                        std::optional<mode_t> mode, bool sync) {
  // The file is read only when it is the program's own: the tail of a file
  // that a link points to must not turn up in a log.
  const UniqueFd in(OpenOwnFile(path.c_str(), O_RDONLY));
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0) return false;
  return ReplaceFileContents(
      path,
      [&](int out) {
        return WriteAll(out, head) && WriteKeptLogTail(in.get(), static_cast<std::int64_t>(st.st_size), keptBytes,
                                                       [out](std::string_view piece) { return WriteAll(out, piece); });
      },
      mode.value_or(st.st_mode & 07777), sync);
}

}  // namespace qgx::platform
