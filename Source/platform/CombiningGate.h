// CombiningGate: lets one caller at a time run its turn, in the order the
// callers came, without waking a thread for every turn.
//
// A lock handed from one waiter to the next wakes a sleeping thread each
// time, and the work stands still until that thread runs. Here the caller
// whose turn comes also runs the turns queued behind it (up to a few more
// after its own), on its running thread, and then hands the lead to the
// next caller; each other caller sleeps until its own turn has run, on
// whichever thread, and wakes once. A turn's failure reaches its own caller.
//
// Safe for concurrent use from any number of threads. A turn must not enter
// the same gate again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace qgx::platform {

class CombiningGate {
 public:
  // The turns a leader runs after its own before it hands the lead on.
  static constexpr int kTurnsAfterOwn = 8;

  CombiningGate() = default;
  CombiningGate(const CombiningGate&) = delete;
  CombiningGate& operator=(const CombiningGate&) = delete;

  // Runs turn once every turn that came before it has run, on this thread
  // or on that of a caller in front; returns when it has run, raising what
  // it raised.
  void Run(const std::function<void()>& turn);

  // The callers whose turn has not run yet (for tests).
  std::size_t Waiting();

 private:
  struct Caller {
    const std::function<void()>* turn;
    std::exception_ptr failure;
    bool done = false;
    bool lead = false;
    std::condition_variable wake;
  };

  std::mutex mutex_;             // guards the fields below
  std::deque<Caller*> queue_;    // in the order they came; each lives on its caller's stack
  bool led_ = false;             // a caller runs the turns
};

}  // namespace qgx::platform
