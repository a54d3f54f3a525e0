#include "platform/CombiningGate.h"

namespace qgx::platform {

void CombiningGate::Run(const std::function<void()>& turn) {
  Caller self{&turn};
  std::unique_lock lock(mutex_);
  queue_.push_back(&self);
  if (led_) {
    self.wake.wait(lock, [&self] { return self.done || self.lead; });
    if (!self.lead) {  // the leader ran the turn
      lock.unlock();
      if (self.failure) std::rethrow_exception(self.failure);
      return;
    }
  } else {
    led_ = true;
  }
  // The lead is handed to the caller at the front, so its own turn comes first.
  int after = 0;
  while (!self.done || (after < kTurnsAfterOwn && !queue_.empty())) {
    Caller* next = queue_.front();
    queue_.pop_front();
    lock.unlock();
    try {
      (*next->turn)();
    } catch (...) {
      next->failure = std::current_exception();
    }
    lock.lock();
    if (self.done) ++after;
    next->done = true;
    if (next != &self) next->wake.notify_one();
  }
  if (queue_.empty()) {
    led_ = false;
  } else {
    queue_.front()->lead = true;
    queue_.front()->wake.notify_one();
  }
  lock.unlock();
  if (self.failure) std::rethrow_exception(self.failure);
}

std::size_t CombiningGate::Waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace qgx::platform
