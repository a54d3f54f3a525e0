// TurnThread: one long-lived thread that runs the turns its callers hand
// it, one at a time, in the order they came, while each caller waits for
// its own.
//
// Work that must never run on two threads at once (a library that keeps one
// object and shared buffers) runs fastest on one thread of its own: its data
// stays in that thread's caches, and nothing is handed from thread to thread
// between two turns. A caller sleeps until its turn has run and wakes once;
// a turn's failure reaches its own caller. A caller may also run work of
// its own between two turns (RunBetweenTurns): once the turns that came
// before it have run, with no turn running until it is done.
//
// Safe for concurrent use from any number of threads. A turn must not hand
// the same thread work of its own (it would wait for itself).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qgx::platform {

class TurnThread {
 public:
  // Starts the thread.
  TurnThread();
  // Stop().
  ~TurnThread();
  TurnThread(const TurnThread&) = delete;
  TurnThread& operator=(const TurnThread&) = delete;

  // Runs turn on the thread once every turn handed over before it has run;
  // returns when it has run, raising what it raised. After Stop it raises
  // std::runtime_error and runs nothing.
  void Run(const std::function<void()>& turn);
  // Runs work on the calling thread once every turn handed over before it
  // has run; no turn runs until work returns. Raises what work raised, and
  // std::runtime_error after Stop (work then does not run).
  void RunBetweenTurns(const std::function<void()>& work);
  // Lets what was handed over before it run, then ends the thread and
  // waits for it; what comes later is refused. Idempotent.
  void Stop();

  // Turns and works handed over and not started yet (for tests).
  std::size_t Waiting();

 private:
  struct Entry;
  void Hand(Entry& entry, std::unique_lock<std::mutex>& lock);
  void Loop();

  std::mutex mutex_;               // guards the fields below
  std::condition_variable ready_;  // the thread waits here for work or for a caller's own work to end
  std::deque<Entry*> queue_;       // in the order they came; each lives on its caller's stack
  bool callerRuns_ = false;        // a caller's work runs between two turns
  bool stopping_ = false;
  std::mutex stopMutex_;  // one Stop at a time joins the thread
  std::thread thread_;    // last: it starts once the fields above are made
};

}  // namespace qgx::platform
