#include "platform/HeapMemory.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qgx::platform {
namespace {

// Arenas beside the main one: enough that the workers seldom wait for one
// another in the allocator (with 4, 64 clients of the address commands
// spent a sixth of their rate there), few enough that their free memory
// stays small. Blocks over the threshold are mapped on their own, so a
// large body never stays behind in an arena whatever their number.
constexpr int kArenas = 16;
constexpr int kMapThreshold = 256 * 1024;

// The thread of GiveBackFreeMemoryAside; it ends with the process's
// static objects.
class GiveBackThread {
 public:
  GiveBackThread() : thread_([this] { Run(); }) {}
  ~GiveBackThread() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    asked_.notify_one();
    thread_.join();
  }
  GiveBackThread(const GiveBackThread&) = delete;
  GiveBackThread& operator=(const GiveBackThread&) = delete;

  void Ask() {
    {
      std::lock_guard lock(mutex_);
      pending_ = true;
    }
    asked_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      asked_.wait(lock, [this] { return pending_ || ending_; });
      if (ending_) return;
      pending_ = false;
      lock.unlock();
      GiveBackFreeMemory();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable asked_;
  bool pending_ = false;
  bool ending_ = false;
  std::thread thread_;  // last: it starts once the fields above are made
};

}  // namespace

void BoundFreedMemory() {
  (void)::mallopt(M_ARENA_MAX, kArenas);
  // A fixed threshold also ends glibc's raising of it after each large free.
  (void)::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

void GiveBackFreeMemory() { (void)::malloc_trim(0); }

void GiveBackFreeMemoryAside() {
  static GiveBackThread thread;
  thread.Ask();
}

}  // namespace qgx::platform
