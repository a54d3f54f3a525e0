// The annotated locks behave as the standard ones they wrap: LockGuard holds
// for its scope, std::unique_lock takes them, a RecursiveMutex lets its
// holder in again and keeps other threads out.
#include "platform/Mutex.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace qgx::platform {
namespace {

template <class Lock>
bool TakenByAnotherThread(Lock& lock) {
  return std::async(std::launch::async,
                    [&lock] {
                      if (!lock.try_lock()) return false;
                      lock.unlock();
                      return true;
                    })
      .get();
}

TEST(Mutex, LockGuardHoldsForItsScope) {
  Mutex lock;
  {
    LockGuard guard(lock);
    EXPECT_FALSE(TakenByAnotherThread(lock));
  }
  EXPECT_TRUE(TakenByAnotherThread(lock));
}

TEST(Mutex, UniqueLockGivesItUpAndTakesItAgain) {
  Mutex lock;
  std::unique_lock held(lock);
  held.unlock();
  EXPECT_TRUE(TakenByAnotherThread(lock));
  held.lock();
  EXPECT_FALSE(TakenByAnotherThread(lock));
}

TEST(Mutex, ARecursiveMutexLetsItsHolderInAgainAndNoOtherThread) {
  RecursiveMutex lock;
  LockGuard outer(lock);
  ASSERT_TRUE(lock.try_lock());
  EXPECT_FALSE(TakenByAnotherThread(lock));
  lock.unlock();
  EXPECT_FALSE(TakenByAnotherThread(lock));
}

}  // namespace
}  // namespace qgx::platform
