/*
 * A flag under a mutex with a condition variable: SetEvent wakes every waiter, and WaitFor's
 * predicate rechecks the flag, so a set made before the wait still counts.
 */
#include "platform/Event.h"

namespace qgx::platform {

void TEvent::SetEvent() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool TEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return set_; });
}

bool TEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

}  // namespace qgx::platform
