// ManualClock: a clock for tests whose time moves only when told. Sleeps
// advance the simulated time at once (so nothing waits out a real delay) and
// are recorded, so a test can check the pauses a routine took and in which
// order things happened. A hook run after each sleep lets a test make
// something happen at a point of simulated time (another thread's work, say).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"

namespace qgx::test {

class ManualClock final : public platform::Clock {
 public:
  explicit ManualClock(double now = 45658.5 /* 2025-01-01 12:00 */, std::uint32_t tick = 1000)
      : now_(now), tick_(tick) {}

  std::uint32_t TickCount() override {
    std::lock_guard lock(mutex_);
    return tick_;
  }
  double Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  bool SleepOrStop(std::chrono::milliseconds duration, platform::TEvent* stop) override {
    if (stop != nullptr && stop->IsSet()) return true;
    std::function<void()> onSleep;
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
      AdvanceLocked(duration);
      onSleep = onSleep_;
    }
    if (onSleep) onSleep();  // outside the lock: the hook may read the clock
    return stop != nullptr && stop->IsSet();
  }

  void Advance(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    AdvanceLocked(duration);
  }
  void SetTick(std::uint32_t tick) {
    std::lock_guard lock(mutex_);
    tick_ = tick;
  }
  void SetNow(double now) {
    std::lock_guard lock(mutex_);
    now_ = now;
  }
  // Runs after every sleep, on the sleeping thread, once the time has moved.
  void OnSleep(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onSleep_ = std::move(hook);
  }
  std::vector<std::chrono::milliseconds> Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  void AdvanceLocked(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return;
    tick_ += static_cast<std::uint32_t>(duration.count());
    now_ += static_cast<double>(duration.count()) / 86400000.0;
  }

  mutable std::mutex mutex_;
  double now_;
  std::uint32_t tick_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::function<void()> onSleep_;
};

}  // namespace qgx::test
