// The lock-order check: ranked locks taken in rising rank pass; a lower rank
// taken under a higher one, or a plain lock taken twice, aborts and names
// both locks; re-entry, tries, unranked locks and locks given up out of
// order keep the bookkeeping right.
#include "platform/LockOrder.h"

#include <gtest/gtest.h>

#include "platform/FairMutex.h"
#include "platform/Mutex.h"

namespace qgx::platform {
namespace {

#if !defined(QGX_NO_LOCK_ORDER_CHECK)

constexpr LockRank kOuter{"OuterLock", 10};
constexpr LockRank kInner{"InnerLock", 20};

TEST(LockOrderDeathTest, ALowerRankTakenUnderAHigherOneAbortsNamingBoth) {
  Mutex outer(kOuter);
  Mutex inner(kInner);
  EXPECT_DEATH(
      {
        LockGuard first(inner);
        LockGuard second(outer);
      },
      "lock order broken: taking OuterLock \\(rank 10\\) while holding InnerLock \\(rank 20\\)");
}

TEST(LockOrderDeathTest, EachKindOfLockIsChecked) {
  RecursiveMutex recursiveOuter(kOuter);
  FairMutex fairInner(kInner);
  EXPECT_DEATH(
      {
        LockGuard first(fairInner);
        LockGuard second(recursiveOuter);
      },
      "taking OuterLock .* while holding InnerLock");
  FairMutex fairOuter(kOuter);
  Mutex inner(kInner);
  EXPECT_DEATH(
      {
        LockGuard first(inner);
        LockGuard second(fairOuter);
      },
      "taking OuterLock .* while holding InnerLock");
}

TEST(LockOrderDeathTest, APlainLockTakenTwiceByItsHolderAborts) {
  Mutex lock(kOuter);
  EXPECT_DEATH(
      {
        LockGuard first(lock);
        lock.lock();
      },
      "taking again OuterLock");
}

TEST(LockOrderDeathTest, TwoLocksOfOneRankAtOnceAbort) {
  Mutex first(kInner);
  Mutex second(kInner);
  EXPECT_DEATH(
      {
        LockGuard a(first);
        LockGuard b(second);
      },
      "taking InnerLock .* while holding InnerLock");
}

TEST(LockOrder, RisingRanksReentryAndUnrankedLocksPass) {
  RecursiveMutex outer(kOuter);
  FairMutex inner(kInner);
  Mutex unranked;
  LockGuard a(outer);
  LockGuard b(inner);
  LockGuard again(outer);  // re-entry is no new step in the order
  LockGuard innerAgain(inner);
  LockGuard c(unranked);  // unranked locks are not checked
  SUCCEED();
}

TEST(LockOrder, ALockGivenUpOutOfOrderIsNoLongerCounted) {
  Mutex outer(kOuter);
  Mutex inner(kInner);
  outer.lock();
  inner.lock();
  outer.unlock();  // not the last one taken
  inner.unlock();
  // Neither is held now, so the reverse order is fine on its own.
  { LockGuard first(inner); }
  LockGuard second(outer);
  LockGuard third(inner);
  SUCCEED();
}

TEST(LockOrderDeathTest, ASuccessfulTryCountsAsHeld) {
  Mutex outer(kOuter);
  Mutex inner(kInner);
  EXPECT_DEATH(
      {
        ASSERT_TRUE(inner.try_lock());
        LockGuard second(outer);
      },
      "taking OuterLock .* while holding InnerLock");
}

TEST(LockOrder, ATryUnderAHigherRankIsNotAFault) {
  Mutex outer(kOuter);
  Mutex inner(kInner);
  LockGuard first(inner);
  ASSERT_TRUE(outer.try_lock());  // a try never waits, so it cannot deadlock
  outer.unlock();
}

#else

TEST(LockOrder, IsConfiguredOff) { GTEST_SKIP() << "built with QGX_NO_LOCK_ORDER_CHECK"; }

#endif

}  // namespace
}  // namespace qgx::platform
