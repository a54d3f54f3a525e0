#include "platform/LogAppender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/LogTail.h"
#include "platform/OwnFile.h"

namespace qgx::platform {
namespace {

struct OpenedFile {
  UniqueFd fd;
  bool created = false;
};

// Opens path for appending and tells whether this call created the file.
// Only the program's own regular file is taken (see OwnFile.h): a link that
// another user left in the folder gets ELOOP, any other file EPERM. errno
// holds the reason of a failure.
OpenedFile OpenForAppend(const std::string& path, const LogFileRules& rules) {
  OpenedFile file;
  file.fd = UniqueFd(OpenOwnFile(path.c_str(), O_WRONLY | O_APPEND));
  if (file.fd.valid() || errno != ENOENT) return file;
  file.fd = UniqueFd(OpenOwnFile(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL, rules.mode));
  if (file.fd.valid()) {
    file.created = true;
    if (rules.exactMode) (void)::fchmod(file.fd.get(), rules.mode);
    return file;
  }
  if (errno != EEXIST) return file;
  file.fd = UniqueFd(OpenOwnFile(path.c_str(), O_WRONLY | O_APPEND));
  return file;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool LogAppender::Append(const std::string& path, std::string_view line, int& error) {
  error = 0;
  if (!rules_.keepOpen) return AppendOnce(path, line, error);
  if (!fd_.valid() || path != path_) {
    fd_.Close();
    path_ = path;
    if (!Open(error)) return false;
  } else if (static_cast<std::uint32_t>(Tick() - checkedAt_) >= rules_.checkIntervalMs) {
    if (!Check(error)) return false;
  }
  if (!Write(fd_.get(), line, markNext_, error)) return false;
  markNext_ = false;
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
  return Write(file.fd.get(), line, mark, error);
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
  markNext_ = rules_.mark == LogFileRules::Mark::NewFile ? file.created
                                                         : rules_.mark == LogFileRules::Mark::EmptyFile && known &&
                                                               st.st_size == 0;
  checkedAt_ = Tick();
  if (rules_.keptBytes > 0 && st.st_size > rules_.keptBytes) Cut();
  if (!fd_.valid()) error = errno;
  return fd_.valid();
}

bool LogAppender::Check(int& error) {
  checkedAt_ = Tick();
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_.get(), &open) != 0 || ::lstat(path_.c_str(), &named) != 0 || !SameFile(open, named)) {
    fd_.Close();
    return Open(error);
  }
  if (open.st_size == 0 && rules_.mark == LogFileRules::Mark::EmptyFile) markNext_ = true;
  if (rules_.keptBytes > 0 && open.st_size > rules_.keptBytes) Cut();
  if (!fd_.valid()) error = errno;
  return fd_.valid();
}

// The cut file replaces the open one, which is reopened at the name; a cut
// that failed leaves the file open as it was.
void LogAppender::Cut() {
  const std::string_view head = rules_.mark == LogFileRules::Mark::Never ? std::string_view() : kUtf8ByteOrderMark;
  const std::optional<mode_t> mode = rules_.exactMode ? std::optional<mode_t>(rules_.mode) : std::nullopt;
  if (!KeepNewestLogLines(path_, rules_.keptBytes, head, mode, false)) return;
  fd_ = OpenForAppend(path_, rules_).fd;
  markNext_ = false;
}

std::uint32_t LogAppender::Tick() const { return clock_ != nullptr ? clock_->TickCount() : SystemClock().TickCount(); }

bool LogAppender::Write(int fd, std::string_view line, bool mark, int& error) const {
  std::string marked;
  if (mark) {
    marked.reserve(kUtf8ByteOrderMark.size() + line.size());
    marked.append(kUtf8ByteOrderMark).append(line);
    line = marked;
  }
  struct stat before {};
  if (rules_.takeBackTornLine && ::fstat(fd, &before) != 0) {
    error = errno;
    return false;
  }
  errno = 0;
  if (WriteAll(fd, line)) return true;
  error = errno;
  if (rules_.takeBackTornLine) (void)!::ftruncate(fd, before.st_size);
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
        return WriteAll(out, head) &&
               WriteKeptLogTail(in.get(), static_cast<std::int64_t>(st.st_size), keptBytes,
                                [out](std::string_view piece) { return WriteAll(out, piece); });
      },
      mode.value_or(st.st_mode & 07777), sync);
}

}  // namespace qgx::platform
