/*
 * Jobs from other threads go into queue_ under mutex_. Each caller blocks on finished_ until the
 * main thread has run or refused its job in RunQueued or Close. The shared TJob keeps the job's
 * flags and failure alive for both the waiter and the runner.
 */
#include "client/PrintJobQueue.h"

namespace qgx::client {

TPrintJobQueue::TPrintJobQueue(std::function<void()> wake)
    : wake_(std::move(wake)), mainThread_(std::this_thread::get_id()) {}

bool TPrintJobQueue::RunAndWait(std::function<void()> job) {
  // The main thread runs the job directly and never waits on itself.
  if (std::this_thread::get_id() == mainThread_) {
    job();
    return true;
  }
  auto entry = std::make_shared<TJob>();
  entry->run = std::move(job);
  {
    std::lock_guard lock(mutex_);
    // Because closed_ is checked under the lock, a job is either refused here or queued where
    // Close will finish it.
    if (closed_) return false;
    queue_.push_back(entry);
  }
  wake_();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return entry->done; });
  // failure is set before Finish marks the job done under the lock, so it is visible here.
  if (entry->failure) std::rethrow_exception(entry->failure);
  return entry->ran;
}

std::shared_ptr<TPrintJobQueue::TJob> TPrintJobQueue::Next() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return nullptr;
  std::shared_ptr<TJob> job = std::move(queue_.front());
  queue_.pop_front();
  return job;
}

void TPrintJobQueue::Finish(TJob& job, bool ran) {
  {
    std::lock_guard lock(mutex_);
    job.done = true;
    job.ran = ran;
  }
  finished_.notify_all();
}

void TPrintJobQueue::RunQueued() {
  // running_ stops a job whose message box re-enters the event loop from starting the next job.
  if (holds_ > 0 || running_) return;
  running_ = true;
  while (std::shared_ptr<TJob> job = Next()) {
    try {
      job->run();
    } catch (...) {
      job->failure = std::current_exception();
    }
    // A job that threw still counts as ran; its waiter rethrows the failure.
    Finish(*job, true);
  }
  running_ = false;
}

void TPrintJobQueue::Hold() { ++holds_; }

void TPrintJobQueue::Release() {
  // A Release without a Hold does nothing.
  if (holds_ > 0 && --holds_ == 0) RunQueued();
}

void TPrintJobQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // When something holds the queue or a job is running, the queued jobs finish as not run and
  // their callers get false.
  if (holds_ == 0 && !running_) {
    RunQueued();
    return;
  }
  while (std::shared_ptr<TJob> job = Next()) Finish(*job, false);
}

void TPrintJobQueue::Open() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

}  // namespace qgx::client
