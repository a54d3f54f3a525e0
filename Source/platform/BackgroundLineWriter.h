// BackgroundLineWriter: lines handed over go out in the order they came,
// written by a thread of the writer's own, so that handing a line over
// costs its copy, not a system call, and a caller that holds a lock holds
// it only for the copy.
//
// The thread writes what has come as soon as it is idle; having written, it
// waits a moment (lingerFor) for more before it goes to sleep, so that under
// a steady stream lines go out in a few writes a second, many at a time,
// and no caller has to wake it. A line is in the file at the latest a
// linger after it came; Flush waits until everything handed over is
// written, and the writer's end writes what is left. A process that is
// killed loses only the lines of its last moment, those not yet written.
// Each write is of whole lines, but a kill can still cut a write of a
// regular file inside a line: the file's next opening takes that part back
// (LogFileRules::takeBackTornLine).
//
// Add and Flush may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qgx::platform {

class BackgroundLineWriter {
 public:
  // Writes lines (whole lines, one or more) to where they go; runs on the
  // writer's thread, one call at a time, and must not throw.
  using Sink = std::function<void(std::string_view lines)>;

  // heldBytes: what may wait to be written; past it Add waits for the
  // thread, so that a disk slower than the lines holds the callers back
  // rather than the memory growing.
  explicit BackgroundLineWriter(Sink sink, std::chrono::milliseconds lingerFor = std::chrono::milliseconds(2),
                                std::size_t heldBytes = 4 * 1024 * 1024);
  // Writes what was handed over, then ends the thread.
  ~BackgroundLineWriter();
  BackgroundLineWriter(const BackgroundLineWriter&) = delete;
  BackgroundLineWriter& operator=(const BackgroundLineWriter&) = delete;

  // Hands over line (with its line end).
  void Add(std::string_view line);
  // Returns once every line handed over before the call is written.
  void Flush();

 private:
  void Run();

  const Sink sink_;
  const std::chrono::milliseconds lingerFor_;
  const std::size_t heldBytes_;
  std::mutex mutex_;
  std::condition_variable work_;     // the thread: lines came, a flush or the end
  std::condition_variable written_;  // callers: room for lines, or all written
  std::string pending_;              // lines not yet taken by the thread
  std::uint64_t added_ = 0;          // bytes handed over, ever
  std::uint64_t writtenBytes_ = 0;   // bytes the sink has had, ever
  bool asleep_ = false;              // the thread waits without a time limit
  int flushes_ = 0;                  // callers waiting in Flush
  bool ending_ = false;
  std::thread thread_;  // last: it starts once everything above is set
};

}  // namespace qgx::platform
