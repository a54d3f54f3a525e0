#include "platform/BackgroundLineWriter.h"

#include <utility>

namespace qgx::platform {

BackgroundLineWriter::BackgroundLineWriter(Sink sink, std::chrono::milliseconds lingerFor, std::size_t heldBytes)
    : sink_(std::move(sink)), lingerFor_(lingerFor), heldBytes_(heldBytes), thread_([this] { Run(); }) {}

BackgroundLineWriter::~BackgroundLineWriter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void BackgroundLineWriter::Add(std::string_view line) {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return pending_.size() < heldBytes_; });
  // Only a sleeping thread needs waking (a system call); one that writes
  // or lingers takes the line on its own.
  bool wake = asleep_ && pending_.empty();
  pending_.append(line);
  added_ += line.size();
  if (pending_.size() >= heldBytes_) wake = true;  // full: no linger
  lock.unlock();
  if (wake) work_.notify_one();
}

void BackgroundLineWriter::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t until = added_;
  if (writtenBytes_ >= until) return;
  ++flushes_;
  lock.unlock();
  work_.notify_one();
  lock.lock();
  written_.wait(lock, [&] { return writtenBytes_ >= until; });
  --flushes_;
}

void BackgroundLineWriter::Run() {
  std::unique_lock lock(mutex_);
  std::string taken;
  bool woken = true;  // at the start there is nothing to linger for
  for (;;) {
    // Lines that come while the last ones went out gather for a moment, to
    // go out together; a line that woke the thread goes out at once.
    if (!woken)
      work_.wait_for(lock, lingerFor_, [&] { return ending_ || flushes_ > 0 || pending_.size() >= heldBytes_; });
    woken = false;
    if (pending_.empty()) {
      if (ending_) return;
      asleep_ = true;
      work_.wait(lock, [&] { return !pending_.empty() || ending_; });
      asleep_ = false;
      woken = true;
      continue;
    }
    taken.swap(pending_);
    lock.unlock();
    written_.notify_all();  // room for the callers that wait in Add
    try {
      sink_(taken);
    } catch (...) {
      // The sink loses what it cannot write; the writer goes on.
    }
    lock.lock();
    writtenBytes_ += taken.size();
    taken.clear();
    if (flushes_ > 0) written_.notify_all();
  }
}

}  // namespace qgx::platform
