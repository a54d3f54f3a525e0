// Locks and lock guards that clang's thread-safety analysis can follow
// (platform/ThreadSafety.h): Mutex over std::mutex, RecursiveMutex over
// std::recursive_mutex, and LockGuard, held for its scope. They behave
// exactly as the standard types and meet the same Lockable requirements
// (std::unique_lock takes them too, unseen by the analysis); what they add
// is the annotation and, for a lock made with a rank, the check of the
// order in which a thread takes them (platform/LockOrder.h). Safe for
// concurrent use, as the standard ones.
#pragma once

#include <mutex>
#include <type_traits>

#include "platform/LockOrder.h"
#include "platform/ThreadSafety.h"

namespace qgx::platform {

// A standard lock (std::mutex, std::recursive_mutex) as a capability.
template <class StandardLock>
class QGX_CAPABILITY("mutex") AnnotatedLock {
 public:
  AnnotatedLock() = default;
  // A lock whose takes are checked against the other ranked locks.
  explicit AnnotatedLock(LockRank rank) : rank_(rank) {}
  AnnotatedLock(const AnnotatedLock&) = delete;
  AnnotatedLock& operator=(const AnnotatedLock&) = delete;

  void lock() QGX_ACQUIRE() {
    lock_order::BeforeTake(this, rank_, kReentrant);
    lock_.lock();
    lock_order::Taken(this, rank_);
  }
  bool try_lock() QGX_TRY_ACQUIRE(true) {
    if (!lock_.try_lock()) return false;
    lock_order::Taken(this, rank_);
    return true;
  }
  void unlock() QGX_RELEASE() {
    lock_order::Released(this, rank_);
    lock_.unlock();
  }

  const LockRank& Rank() const { return rank_; }

 private:
  static constexpr bool kReentrant = std::is_same_v<StandardLock, std::recursive_mutex>;

  StandardLock lock_;
  const LockRank rank_{};
};

using Mutex = AnnotatedLock<std::mutex>;
// Re-entrant for the thread that holds it. The analysis counts a second
// take in one function as an error all the same: re-entry is for calls.
using RecursiveMutex = AnnotatedLock<std::recursive_mutex>;

// Holds lock from its construction to the end of its scope.
template <class Lock>
class QGX_SCOPED_CAPABILITY LockGuard {
 public:
  explicit LockGuard(Lock& lock) QGX_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
  ~LockGuard() QGX_RELEASE() { lock_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& lock_;
};

// Holds lock from its construction to the end of its scope, and may give it
// up and take it again in between (a wait outside the lock); the analysis
// follows each of them. Meets the BasicLockable requirements, so that a
// std::condition_variable_any waits on it.
template <class Lock>
class QGX_SCOPED_CAPABILITY UniqueLock {
 public:
  explicit UniqueLock(Lock& lock) QGX_ACQUIRE(lock) : lock_(lock) {
    lock_.lock();
    held_ = true;
  }
  ~UniqueLock() QGX_RELEASE() {
    if (held_) lock_.unlock();
  }
  UniqueLock(const UniqueLock&) = delete;
  UniqueLock& operator=(const UniqueLock&) = delete;

  // REQUIRES: given up before (by unlock).
  void lock() QGX_ACQUIRE() {
    lock_.lock();
    held_ = true;
  }
  // REQUIRES: held.
  void unlock() QGX_RELEASE() {
    held_ = false;
    lock_.unlock();
  }

 private:
  Lock& lock_;
  bool held_ = false;
};

}  // namespace qgx::platform
