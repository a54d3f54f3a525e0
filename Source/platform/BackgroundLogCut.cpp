#include "platform/BackgroundLogCut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace qgx::platform {

namespace {

// Below this the copier stops catching up and leaves the rest to the writer.
constexpr std::int64_t kCatchUpBytes = 256 * 1024;
// The copy is synced again (after catching up) while the writer wrote more
// than kCatchUpBytes during its last sync, at most this often: what the
// rename puts on the disk on the writer's thread stays little.
constexpr int kMostSyncs = 4;
// The most the writer copies itself when it puts the cut file in place;
// more (lines of a long sync, a burst) goes back to the copier for another
// round, at most kMostRounds times, so that no line waits for a long copy.
constexpr std::int64_t kFinishBytes = 1024 * 1024;
constexpr int kMostRounds = 4;
// The copy goes in pieces of this size, so that a stop is seen soon.
constexpr std::int64_t kCopyPiece = 8 * 1024 * 1024;
constexpr std::size_t kScanPiece = 64 * 1024;

// Copies the bytes [from, to) of in to the end of what out holds so far.
// False when a copy failed or the file was shorter; stop ends it early.
bool CopyRange(int in, std::int64_t from, std::int64_t to, int out, const std::atomic<bool>* stop) {
  bool kernelCopy = true;
  std::vector<char> buffer;
  while (from < to) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    const auto want = static_cast<std::size_t>(std::min(to - from, kCopyPiece));
    if (kernelCopy) {
      off_t offset = static_cast<off_t>(from);
      const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, want, 0);
      if (n > 0) {
        from += n;
        continue;
      }
      if (n == 0) return false;  // the file is shorter than it was
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
      kernelCopy = false;  // a file system that cannot: read and write
    }
    buffer.resize(std::min<std::size_t>(want, kScanPiece));
    const ssize_t n = ::pread(in, buffer.data(), std::min(want, buffer.size()), static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!WriteAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
    from += n;
  }
  return true;
}

// Where the newest whole lines within the last kept of the first end bytes
// begin: after the first line end at or beyond end - kept - 1 (the byte
// before them tells whether the first of them begins a line); end when no
// line begins there. -1 when a read failed.
std::int64_t KeptStart(int in, std::int64_t end, std::int64_t kept) {
  if (end <= kept) return 0;
  std::vector<char> buffer(kScanPiece);
  for (std::int64_t at = end - kept - 1; at < end;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - at, kScanPiece));
    const ssize_t n = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    const auto* lf = static_cast<const char*>(std::memchr(buffer.data(), '\n', static_cast<std::size_t>(n)));
    if (lf != nullptr) return at + (lf - buffer.data()) + 1;
    at += n;
  }
  return end;
}

bool SameFile(const struct stat& a, dev_t dev, ino_t ino) { return a.st_dev == dev && a.st_ino == ino; }

}  // namespace

struct BackgroundLogCut::Copy {
  // A copy that never ran still waits for the close it was handed.
  ~Copy() {
    if (previousClose.joinable()) previousClose.join();
  }
  std::thread previousClose;  // of the file cut before: joined by the copier
  std::string path;
  std::string head;
  std::int64_t kept = 0;
  mode_t mode = 0600;
  dev_t dev = 0;
  ino_t ino = 0;
  // Set by the copier:
  std::string temporary;  // empty until made, and again once gone
  UniqueFd in;
  UniqueFd out;
  std::int64_t start = 0;   // where the kept part begins in the old file
  std::int64_t copied = 0;  // the old file up to here is in the new one
  int rounds = 1;
  bool ok = false;
  std::atomic<bool> done{false};
};

BackgroundLogCut::BackgroundLogCut(Runner runner) : runner_(std::move(runner)) {}

BackgroundLogCut::~BackgroundLogCut() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (close_.joinable()) close_.join();
  if (copy_ != nullptr && !copy_->temporary.empty()) ::unlink(copy_->temporary.c_str());
}

void BackgroundLogCut::Start(const std::string& path, int fd, std::int64_t size, std::int64_t keptBytes,
                             std::string_view head, mode_t mode) {
  if (copy_ != nullptr) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  auto copy = std::make_unique<Copy>();
  copy->previousClose = std::move(close_);  // may still run: the copier waits for it, not the writer
  copy->path = path;
  copy->head = std::string(head);
  copy->kept = keptBytes;
  copy->mode = mode;
  copy->dev = st.st_dev;
  copy->ino = st.st_ino;
  written_.store(size, std::memory_order_release);
  stop_.store(false);
  failed_ = false;
  copy_ = std::move(copy);
  Run(*copy_);
}

void BackgroundLogCut::Run(Copy& copy) {
  Copy* job = &copy;
  if (runner_) {
    runner_([this, job] { RunCopy(*job); });
  } else {
    thread_ = std::thread([this, job] { RunCopy(*job); });
  }
}

// On the copier's thread; the writer reads the results once done is set.
// A later round finds the new file made and only catches up.
void BackgroundLogCut::RunCopy(Copy& c) {
  const auto finish = [&c](bool ok) {
    if (!ok && !c.temporary.empty()) {
      ::unlink(c.temporary.c_str());
      c.temporary.clear();
    }
    c.ok = ok;
    c.done.store(true, std::memory_order_release);
  };
  if (c.previousClose.joinable()) c.previousClose.join();
  if (!c.out.valid()) {
    c.in = UniqueFd(::open(c.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!c.in.valid() || ::fstat(c.in.get(), &st) != 0 || !SameFile(st, c.dev, c.ino)) return finish(false);
    const std::int64_t end = written_.load(std::memory_order_acquire);
    c.start = KeptStart(c.in.get(), end, c.kept);
    if (c.start < 0) return finish(false);
    std::string temporary = c.path + ".XXXXXX";
    c.out = UniqueFd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!c.out.valid()) return finish(false);
    c.temporary = std::move(temporary);
    if (::fchmod(c.out.get(), c.mode) != 0 || !WriteAll(c.out.get(), c.head) ||
        !CopyRange(c.in.get(), c.start, end, c.out.get(), &stop_))
      return finish(false);
    c.copied = end;
  }
  // The writer went on meanwhile: catch up until what is left is little,
  // then sync; what it wrote during a long sync is caught up and synced too.
  for (int sync = 1;; ++sync) {
    for (;;) {
      const std::int64_t now = written_.load(std::memory_order_acquire);
      if (now - c.copied <= kCatchUpBytes) break;
      if (!CopyRange(c.in.get(), c.copied, now, c.out.get(), &stop_)) return finish(false);
      c.copied = now;
    }
    if (::fdatasync(c.out.get()) != 0) return finish(false);
    if (written_.load(std::memory_order_acquire) - c.copied <= kCatchUpBytes || sync == kMostSyncs) break;
  }
  finish(true);
}

std::optional<std::int64_t> BackgroundLogCut::Finish(UniqueFd& fd) {
  if (copy_ == nullptr || !copy_->done.load(std::memory_order_acquire)) return std::nullopt;
  if (thread_.joinable()) thread_.join();
  // The writer's file as it is now: still the one copied, and not shorter.
  struct stat st {};
  const bool same =
      copy_->ok && ::fstat(fd.get(), &st) == 0 && SameFile(st, copy_->dev, copy_->ino) && st.st_size >= copy_->copied;
  if (same && st.st_size - copy_->copied > kFinishBytes && copy_->rounds < kMostRounds) {
    ++copy_->rounds;
    copy_->done.store(false, std::memory_order_relaxed);
    failed_ = false;
    Run(*copy_);
    return std::nullopt;
  }
  const std::unique_ptr<Copy> c = std::move(copy_);
  failed_ = true;
  const auto drop = [&c] {
    if (!c->temporary.empty()) ::unlink(c->temporary.c_str());
    return std::nullopt;
  };
  if (!same) return drop();
  const int flags = ::fcntl(c->out.get(), F_GETFL);
  if (!CopyRange(c->in.get(), c->copied, st.st_size, c->out.get(), nullptr) || flags < 0 ||
      ::fcntl(c->out.get(), F_SETFL, flags | O_APPEND) != 0 || ::rename(c->temporary.c_str(), c->path.c_str()) != 0)
    return drop();
  failed_ = false;
  UniqueFd old = std::move(fd);
  fd = std::move(c->out);
  if (close_.joinable()) close_.join();  // not in practice: the next cut's copier takes it
  close_ = std::thread([old = std::move(old), in = std::move(c->in)]() mutable {
    in.Close();
    old.Close();
  });
  return static_cast<std::int64_t>(c->head.size()) + st.st_size - c->start;
}

}  // namespace qgx::platform
