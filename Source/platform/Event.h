// Event: a manual-reset event (the Windows event object the jobs of the
// gateway are gated by). Set stays set until Reset; waiting never consumes
// it. Safe for concurrent use from any number of threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qgx::platform {

class TEvent {
 public:
  TEvent() = default;
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // True when the event is set, waiting up to timeout for it (0: a test only).
  bool WaitFor(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
  bool IsSet() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace qgx::platform
