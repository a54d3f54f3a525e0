#include "platform/FairMutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"

namespace qgx::platform {
namespace {

// Waits until lock has count waiters (a thread that queued for it).
void WaitForWaiters(FairMutex& lock, std::size_t count) {
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return lock.Waiting() >= count; })) << lock.Waiting() << " waiting";
}

TEST(FairMutexTest, WaitersHaveTheLockInTheOrderTheyCame) {
  FairMutex lock;
  std::vector<int> order;  // written under lock
  std::vector<std::thread> threads;
  lock.lock();
  for (int i = 0; i < 5; ++i) {
    threads.emplace_back([&lock, &order, i] {
      std::lock_guard guard(lock);
      order.push_back(i);
    });
    WaitForWaiters(lock, static_cast<std::size_t>(i) + 1);
  }
  lock.unlock();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The fault of a plain mutex: the thread that releases it takes it straight
// back, and the one that waits stays out.
TEST(FairMutexTest, AThreadThatLocksAgainQueuesBehindTheWaiter) {
  FairMutex lock;
  std::vector<const char*> order;
  lock.lock();
  std::thread waiter([&] {
    std::lock_guard guard(lock);
    order.push_back("waiter");
  });
  WaitForWaiters(lock, 1);
  lock.unlock();
  lock.lock();
  order.push_back("again");
  lock.unlock();
  waiter.join();
  EXPECT_EQ(order, (std::vector<const char*>{"waiter", "again"}));
}

TEST(FairMutexTest, TheHolderMayLockAgain) {
  FairMutex lock;
  std::lock_guard outer(lock);
  {
    std::lock_guard inner(lock);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
  }
  bool other = true;
  std::thread([&] { other = lock.try_lock(); }).join();
  EXPECT_FALSE(other);  // still held once
}

}  // namespace
}  // namespace qgx::platform
