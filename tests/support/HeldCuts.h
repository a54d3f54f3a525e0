// HeldCuts: a runner for a log's background cuts that holds each copy
// until the test lets it run, so that a test sees what the writer does
// while a cut is under way. Run() runs the held copies, each on a thread
// of its own, and waits for them. Run or destroy the HeldCuts before the
// log that was given its Runner() goes.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/BackgroundLogCut.h"

namespace qgx::test {

class HeldCuts {
 public:
  platform::BackgroundLogCut::Runner Runner() {
    return [this](std::function<void()> copy) {
      held_.push_back(std::move(copy));
      ++started_;
    };
  }
  // The cuts started so far.
  std::size_t Started() const { return started_; }
  void Run() {
    for (auto& copy : std::exchange(held_, {})) std::thread(std::move(copy)).join();
  }

 private:
  std::vector<std::function<void()>> held_;
  std::size_t started_ = 0;
};

}  // namespace qgx::test
