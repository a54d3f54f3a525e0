#include "platform/FairMutex.h"

namespace qgx::platform {

// lock, try_lock and unlock are the capability itself: the analysis does
// not follow them.

void FairMutex::lock() QGX_NO_THREAD_SAFETY_ANALYSIS {
  lock_order::BeforeTake(this, rank_, /*reentrant=*/true);
  lock_order::Taken(this, rank_);  // noted before the wait: only this thread reads its list
  std::unique_lock guard(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return;
  }
  if (depth_ == 0 && waiters_.empty()) {
    owner_ = self;
    depth_ = 1;
    return;
  }
  Waiter waiter{self};
  waiters_.push_back(&waiter);
  // The releasing thread makes this one the owner before it wakes it.
  waiter.turn.wait(guard, [&waiter] { return waiter.granted; });
}

bool FairMutex::try_lock() QGX_NO_THREAD_SAFETY_ANALYSIS {
  std::lock_guard guard(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    lock_order::Taken(this, rank_);
    return true;
  }
  if (depth_ > 0 || !waiters_.empty()) return false;
  owner_ = self;
  depth_ = 1;
  lock_order::Taken(this, rank_);
  return true;
}

void FairMutex::unlock() QGX_NO_THREAD_SAFETY_ANALYSIS {
  lock_order::Released(this, rank_);
  std::lock_guard guard(mutex_);
  if (--depth_ > 0) return;
  if (waiters_.empty()) {
    owner_ = std::thread::id();
    return;
  }
  Waiter* next = waiters_.front();
  waiters_.pop_front();
  owner_ = next->thread;
  depth_ = 1;
  next->granted = true;
  next->turn.notify_one();
}

std::size_t FairMutex::Waiting() {
  std::lock_guard guard(mutex_);
  return waiters_.size();
}

}  // namespace qgx::platform
