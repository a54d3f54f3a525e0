#include "platform/LockOrder.h"

#if !defined(QGX_NO_LOCK_ORDER_CHECK)

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qgx::platform::lock_order {
namespace {

struct Held {
  const void* lock;
  LockRank rank;
};

// The ranked locks this thread holds, in the order taken (a re-entered lock
// once per take).
std::vector<Held>& HeldByThisThread() {
  thread_local std::vector<Held> held;
  return held;
}

[[noreturn]] void Abort(const char* what, const LockRank& taking, const LockRank& holding) {
  std::fprintf(stderr, "lock order broken: %s %s (rank %d) while holding %s (rank %d)\n", what,
               taking.name ? taking.name : "?", taking.rank, holding.name ? holding.name : "?", holding.rank);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void BeforeTake(const void* lock, const LockRank& rank, bool reentrant) {
  if (rank.rank == 0) return;
  const std::vector<Held>& held = HeldByThisThread();
  for (const Held& entry : held) {
    if (entry.lock == lock) {
      // The same lock again: a re-entrant lock lets its holder in (and is
      // then no new step in the order); any other would wait for itself.
      if (reentrant) return;
      Abort("taking again", rank, entry.rank);
    }
  }
  for (const Held& entry : held) {
    if (entry.rank.rank >= rank.rank) Abort("taking", rank, entry.rank);
  }
}

void Taken(const void* lock, const LockRank& rank) {
  if (rank.rank == 0) return;
  HeldByThisThread().push_back(Held{lock, rank});
}

void Released(const void* lock, const LockRank& rank) {
  if (rank.rank == 0) return;
  std::vector<Held>& held = HeldByThisThread();
  // Locks need not be given up in the reverse order of their takes.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    if (it->lock == lock) {
      held.erase(std::next(it).base());
      return;
    }
  }
}

}  // namespace qgx::platform::lock_order

#endif
