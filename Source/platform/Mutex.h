// Locks and lock guards that clang's thread-safety analysis can follow
// (platform/ThreadSafety.h): Mutex over std::mutex, RecursiveMutex over
// std::recursive_mutex, and LockGuard, held for its scope. They behave
// exactly as the standard types and meet the same Lockable requirements
// (std::unique_lock takes them too, unseen by the analysis); what they add
// is the annotation. Safe for concurrent use, as the standard ones.
#pragma once

#include <mutex>

#include "platform/ThreadSafety.h"

namespace qgx::platform {

// A standard lock (std::mutex, std::recursive_mutex) as a capability.
template <class StandardLock>
class QGX_CAPABILITY("mutex") AnnotatedLock {
 public:
  AnnotatedLock() = default;
  AnnotatedLock(const AnnotatedLock&) = delete;
  AnnotatedLock& operator=(const AnnotatedLock&) = delete;

  void lock() QGX_ACQUIRE() { lock_.lock(); }
  bool try_lock() QGX_TRY_ACQUIRE(true) { return lock_.try_lock(); }
  void unlock() QGX_RELEASE() { lock_.unlock(); }

 private:
  StandardLock lock_;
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

}  // namespace qgx::platform
