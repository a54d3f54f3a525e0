// The order in which a thread takes the process's locks, checked where they
// are taken. A lock may carry a rank (a name and a number); a thread takes
// ranked locks in rising rank, so that two threads can never each hold one
// the other waits for. Taking a ranked lock while the thread holds one of a
// higher rank, or a plain (non-recursive) lock it holds already, writes both
// names to standard error and aborts: the fault shows on the first path that
// runs it, in any test, not only on the rare run that deadlocks.
//
// The check is compiled into every build unless it is configured off
// (cmake -DQGX_CHECK_LOCK_ORDER=OFF, which defines QGX_NO_LOCK_ORDER_CHECK);
// then these calls do nothing. A
// try_lock is recorded but not checked, as it never waits. Each thread keeps
// its own list: the calls are safe from any number of threads.
#pragma once

namespace qgx::platform {

// A lock's place in the order. Rank 0 is "unranked": such a lock is neither
// checked nor counted. Higher ranks are taken later (inside lower ones).
struct LockRank {
  const char* name = nullptr;
  int rank = 0;
};

namespace lock_order {

#if !defined(QGX_NO_LOCK_ORDER_CHECK)
// Before a blocking take of lock: aborts if the take breaks the order.
// reentrant: the lock lets its holder in again (no fault to take it twice).
void BeforeTake(const void* lock, const LockRank& rank, bool reentrant);
// After lock was taken (by a blocking take or a successful try).
void Taken(const void* lock, const LockRank& rank);
// After lock was given up once.
void Released(const void* lock, const LockRank& rank);
#else
inline void BeforeTake(const void*, const LockRank&, bool) {}
inline void Taken(const void*, const LockRank&) {}
inline void Released(const void*, const LockRank&) {}
#endif

}  // namespace lock_order
}  // namespace qgx::platform
