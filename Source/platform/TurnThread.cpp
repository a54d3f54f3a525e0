#include "platform/TurnThread.h"

#include <exception>
#include <stdexcept>

namespace qgx::platform {

struct TurnThread::Entry {
  const std::function<void()>* work;
  bool onCaller;  // RunBetweenTurns: the caller runs it
  std::exception_ptr failure;
  bool started = false;
  bool done = false;
  std::condition_variable wake;
};

TurnThread::TurnThread() : thread_([this] { Loop(); }) {}

TurnThread::~TurnThread() { Stop(); }

void TurnThread::Run(const std::function<void()>& turn) {
  Entry entry{&turn, false};
  std::unique_lock lock(mutex_);
  Hand(entry, lock);
  entry.wake.wait(lock, [&entry] { return entry.done; });
  lock.unlock();
  if (entry.failure) std::rethrow_exception(entry.failure);
}

void TurnThread::RunBetweenTurns(const std::function<void()>& work) {
  Entry entry{&work, true};
  std::unique_lock lock(mutex_);
  Hand(entry, lock);
  entry.wake.wait(lock, [&entry] { return entry.started; });
  lock.unlock();
  std::exception_ptr failure;
  try {
    work();
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  callerRuns_ = false;
  ready_.notify_one();
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

void TurnThread::Stop() {
  std::lock_guard one(stopMutex_);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ready_.notify_one();
  }
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::size_t TurnThread::Waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

// REQUIRES: lock holds mutex_.
void TurnThread::Hand(Entry& entry, std::unique_lock<std::mutex>& lock) {
  (void)lock;
  if (stopping_) throw std::runtime_error("The turn thread has stopped.");
  queue_.push_back(&entry);
  ready_.notify_one();
}

// Only this thread waits on ready_, so one notification always reaches it.
void TurnThread::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Entry* entry = queue_.front();
    queue_.pop_front();
    if (entry->onCaller) {
      // The entry may be gone once its caller is done: only the flag is read.
      callerRuns_ = true;
      entry->started = true;
      entry->wake.notify_one();
      ready_.wait(lock, [this] { return !callerRuns_; });
      continue;
    }
    lock.unlock();
    try {
      (*entry->work)();
    } catch (...) {
      entry->failure = std::current_exception();
    }
    lock.lock();
    entry->done = true;
    entry->wake.notify_one();  // under the lock: the caller cannot leave, and take the entry with it, before
  }
}

}  // namespace qgx::platform
