#include "platform/HeapMemory.h"

#include <malloc.h>

namespace qgx::platform {
namespace {

// Arenas beside the main one: enough that the workers seldom wait for one
// another in the allocator (with 4, 64 clients of the address commands
// spent a sixth of their rate there), few enough that their free memory
// stays small. Blocks over the threshold are mapped on their own, so a
// large body never stays behind in an arena whatever their number.
constexpr int kArenas = 16;
constexpr int kMapThreshold = 256 * 1024;

}  // namespace

void BoundFreedMemory() {
  (void)::mallopt(M_ARENA_MAX, kArenas);
  // A fixed threshold also ends glibc's raising of it after each large free.
  (void)::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

void GiveBackFreeMemory() { (void)::malloc_trim(0); }

}  // namespace qgx::platform
