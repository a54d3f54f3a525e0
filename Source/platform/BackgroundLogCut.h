// BackgroundLogCut: the cut of a log file that its writer keeps open, made
// off the writer's thread, so that no line waits for the copy.
//
// The writer starts a cut when it notices that its file has grown past its
// bound. Another thread then finds where the newest keptBytes begin (the
// first whole line in them), copies the file from there to its end after a
// head into a new file in the same folder, in one pass, and catches up with
// what the writer appends meanwhile. The writer finishes the cut at one of
// its next lines: it copies the few bytes written since the copier's last
// round, renames the new file over the old one and writes on in it. Every
// line written while the copy ran is in the new file; a process that dies
// meanwhile leaves the old file whole and a temporary beside it.
//
// Belongs to its writer (one thread at a time); the copy runs on its own.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/FileHandle.h"

namespace qgx::platform {

class BackgroundLogCut {
 public:
  // Runs copy on a thread other than the writer's. The default starts a
  // thread of the cut's own; tests hold the copy to see what the writer does
  // meanwhile. A runner given here must have run, or dropped, every copy it
  // was handed before the object goes.
  using Runner = std::function<void(std::function<void()> copy)>;

  explicit BackgroundLogCut(Runner runner = {});
  // A copy still running is stopped and waited for; its file is removed.
  ~BackgroundLogCut();
  BackgroundLogCut(const BackgroundLogCut&) = delete;
  BackgroundLogCut& operator=(const BackgroundLogCut&) = delete;

  // Starts cutting the file at path that the writer holds open as fd and
  // has written up to size bytes, to head and its newest whole lines within
  // keptBytes; the new file gets mode. The copy is on the disk before the
  // writer puts it in place (the few lines written since reach it as every
  // line does): renamed over the old file while still in memory, the file
  // system would write it out in the rename, on the writer's thread. Does
  // nothing while a cut is under way.
  void Start(const std::string& path, int fd, std::int64_t size, std::int64_t keptBytes, std::string_view head,
             mode_t mode);
  // The writer's file now ends at size (whole lines): what the copy catches up with.
  void Written(std::int64_t size) { written_.store(size, std::memory_order_release); }
  bool Pending() const { return copy_ != nullptr; }

  // Once the copy is done: the rest of the file open as fd after it goes
  // into the new file, which replaces the old one at the path; fd is then
  // the new file, open for appending, and the answer its size. The old file
  // is closed on another thread: freeing a large file takes the file system
  // tens of milliseconds. Nothing while the copy runs, nor when much was
  // written since its last round: the copier then catches up once more (a
  // few times at most), so that the writer copies only a little itself. A
  // cut that failed, or whose file was moved away or emptied meanwhile, is
  // dropped (failed() tells), and fd stays the file.
  std::optional<std::int64_t> Finish(UniqueFd& fd);
  // The last Finish dropped its cut.
  bool failed() const { return failed_; }

 private:
  struct Copy;
  void Run(Copy& copy);  // a round of the copy, on the runner
  void RunCopy(Copy& copy);

  Runner runner_;
  std::unique_ptr<Copy> copy_;
  std::thread thread_;  // the default runner's copy
  std::thread close_;   // the close of the file cut last, until the next cut's copier takes it
  std::atomic<std::int64_t> written_{0};
  std::atomic<bool> stop_{false};
  bool failed_ = false;
};

}  // namespace qgx::platform
