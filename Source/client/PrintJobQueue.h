// PrintJobQueue: how the print service's connection threads hand their print
// jobs to the main thread, which owns everything a print touches. A job runs
// only where the main thread runs the queue: never inside another job (a
// job's message box runs the event loop, which may come back here), never
// while an import run holds the queue (an import's message box does the
// same), and never after the print service began to stop: a stop runs or
// refuses what is queued, so that no connection thread is left waiting for
// a main thread that waits for it.
//
// RunAndWait may be called from any thread; everything else belongs to the
// main thread (the thread that created the queue).
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qgx::client {

class TPrintJobQueue {
 public:
  // wake: asks the main thread to call RunQueued soon (a posted event); it is
  // called from the connection threads and must not run the queue itself.
  explicit TPrintJobQueue(std::function<void()> wake);
  TPrintJobQueue(const TPrintJobQueue&) = delete;
  TPrintJobQueue& operator=(const TPrintJobQueue&) = delete;

  // Queues job, wakes the main thread and waits until the job has run; what
  // the job raised is raised here. Answers false, without running the job,
  // when the queue is closed or is closed before the job's turn. Called on
  // the main thread, it runs the job at once.
  bool RunAndWait(std::function<void()> job);

  // Runs the queued jobs one after another, unless the queue is held or a
  // job is running already.
  void RunQueued();
  // While held (an import run), RunQueued runs nothing; the last Release
  // runs what was queued meanwhile. Holds nest.
  void Hold();
  void Release();

  // Refuses new jobs and runs the queued ones now (refuses them too while
  // held or inside a job); after it, no caller of RunAndWait waits for the
  // main thread. Open accepts jobs again.
  void Close();
  void Open();

 private:
  struct TJob {
    std::function<void()> run;
    bool done = false, ran = false;
    std::exception_ptr failure;
  };
  // Takes the next job; null when none. REQUIRES: mutex_ not held.
  std::shared_ptr<TJob> Next();
  void Finish(TJob& job, bool ran);

  std::function<void()> wake_;
  std::thread::id mainThread_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<TJob>> queue_;
  bool closed_ = false;
  // Main thread only.
  int holds_ = 0;
  bool running_ = false;
};

}  // namespace qgx::client
