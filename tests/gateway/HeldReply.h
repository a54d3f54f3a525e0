// HeldReply: holds the first reply of a fake back end's route until the test
// lets it go, so that a test can act while a request is on the wire. Later
// replies pass at once. Safe to use from the fake's threads and the test's.
#pragma once

#include <atomic>
#include <chrono>
#include <future>

namespace qgx::gateway::test {

class HeldReply {
 public:
  // Called by the responder before it answers: the first call waits for Release.
  void HoldFirst() {
    if (!first_.exchange(false)) return;
    arrived_.set_value();
    released_.wait();
  }
  // Whether the first request has arrived within the limit.
  bool Arrived(std::chrono::seconds limit = std::chrono::seconds(30)) {
    return arrivedFuture_.wait_for(limit) == std::future_status::ready;
  }
  void Release() { release_.set_value(); }

 private:
  std::atomic<bool> first_{true};
  std::promise<void> arrived_;
  std::future<void> arrivedFuture_ = arrived_.get_future();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

}  // namespace qgx::gateway::test
