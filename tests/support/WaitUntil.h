// WaitUntil: polls a condition until it holds or a time limit passes, for
// tests that wait on another thread or process. The limit is generous (a
// loaded CI machine may be slow); a test that passes returns as soon as the
// condition holds, so the limit costs nothing then.
#pragma once

#include <chrono>
#include <thread>

namespace qgx::test {

// True as soon as condition() is true; false when it is still false after timeout.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace qgx::test
