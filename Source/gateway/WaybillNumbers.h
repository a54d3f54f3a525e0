// TWaybillNumbers: the two locks of the tracking numbers the gateway holds.
// Callers take them only through the scoped locks below, which name what
// each one serialises.
//
// FWaybillID_Lock serialises allocation, counting and storing numbers; it is
// taken before FQgxSqlite_Lock and held only around counting and storing, so
// that allocations go on while a top-up waits for the back end.
// FRangeExchange_Lock serialises the exchanges that move numbers between the
// gateway and the back end (top-ups and recalls, from the job thread and the
// command threads alike); it is held across the exchange and taken before
// any other lock of the core module.
#pragma once

#include <mutex>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace qgx::gateway {

class TWaybillNumbers {
 public:
  using AllocationLock = std::unique_lock<platform::RecursiveMutex>;
  using ExchangeLock = std::unique_lock<platform::Mutex>;

  // FWaybillID_Lock, held until the lock goes or is given up (an allocation
  // gives it up while it waits for a top-up, and takes it again).
  AllocationLock LockAllocation() { return AllocationLock(FWaybillID_Lock); }
  // The same without waiting; owns_lock() says whether it was free.
  AllocationLock TryLockAllocation() { return AllocationLock(FWaybillID_Lock, std::try_to_lock); }
  // FRangeExchange_Lock for one top-up or recall exchange.
  ExchangeLock LockExchange() { return ExchangeLock(FRangeExchange_Lock); }

 private:
  platform::RecursiveMutex FWaybillID_Lock;
  platform::Mutex FRangeExchange_Lock QGX_ACQUIRED_BEFORE(FWaybillID_Lock);
};

}  // namespace qgx::gateway
