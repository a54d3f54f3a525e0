// Must fail the thread-safety pass: a granted range is stored only with the
// allocation lock held, and the lock given up before the call does not count.
// expect: calling function 'AddWaybillRange' requires holding mutex 'core.Numbers().FWaybillID_Lock' exclusively
// expect: calling function 'AddWaybillRange' requires holding mutex 'ctx.Numbers().FWaybillID_Lock' exclusively
#include "gateway/numbers/WaybillID.h"

namespace qgx::gateway {

bool StoreWithoutTheLock(const CommandContext& core) { return AddWaybillRange(core, "C1", "A", 1000, 1099, 1); }

bool StoreAfterGivingTheLockUp(const CommandContext& ctx) {
  TWaybillNumbers::AllocationLock idLock(ctx.Numbers());
  idLock.unlock();
  return AddWaybillRange(ctx, "C1", "A", 1000, 1099, 1);
}

}  // namespace qgx::gateway
