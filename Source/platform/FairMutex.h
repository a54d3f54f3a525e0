// FairMutex: a lock handed to its waiters in the order they came, re-entrant
// for the thread that holds it (a critical section that is fair).
//
// A std::mutex lets the thread that releases it take it straight back, so a
// thread that locks in a loop can keep another out for as long as the loop
// runs. Here a release with waiters hands the lock to the longest waiter,
// and the releasing thread queues behind it to have it again. Each waiter
// sleeps on a condition of its own, so a release wakes exactly one thread.
//
// Meets the Lockable requirements (std::lock_guard, std::unique_lock). Safe
// for concurrent use from any number of threads. A lock for clang's
// thread-safety analysis (platform/ThreadSafety.h).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/LockOrder.h"
#include "platform/ThreadSafety.h"

namespace qgx::platform {

class QGX_CAPABILITY("mutex") FairMutex {
 public:
  FairMutex() = default;
  // A lock whose takes are checked against the other ranked locks
  // (platform/LockOrder.h).
  explicit FairMutex(LockRank rank) : rank_(rank) {}
  FairMutex(const FairMutex&) = delete;
  FairMutex& operator=(const FairMutex&) = delete;

  void lock() QGX_ACQUIRE();
  // Takes the lock when it is free and nobody waits for it, or when the
  // calling thread holds it already.
  bool try_lock() QGX_TRY_ACQUIRE(true);
  // REQUIRES: the calling thread holds the lock.
  void unlock() QGX_RELEASE();

  // The threads waiting for the lock now (for diagnostics and tests).
  std::size_t Waiting();

 private:
  struct Waiter {
    std::thread::id thread;
    std::condition_variable turn;
    bool granted = false;
  };

  std::mutex mutex_;             // guards the fields below
  std::deque<Waiter*> waiters_;  // in the order they came; each lives on its waiter's stack
  std::thread::id owner_;
  int depth_ = 0;  // how often the owner holds the lock
  const LockRank rank_{};
};

}  // namespace qgx::platform
