// TWaybillNumbers: the two locks of the tracking numbers the gateway holds.
// Callers take them only through the scoped locks below, which name what
// each one serialises.
//
// FWaybillID_Lock serialises allocation, counting and storing numbers; it is
// taken before FQgxSqlite_Lock and held only around counting and storing, so
// that allocations go on while a top-up waits for the back end.
// FRangeExchange_Lock serialises the exchanges that move one customer's
// numbers between the gateway and the back end (top-ups and recalls, from
// the job thread and the command threads alike); there is one per customer,
// so that a recall on the wire for one customer keeps no other customer's
// top-up waiting. It is held across the exchange and taken before any other
// lock of the core module.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "gateway/base/LockRanks.h"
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
  // The same without waiting; owns_lock() says whether it was free (tests
  // hold the lock from outside with it; the service always waits).
  AllocationLock TryLockAllocation() { return AllocationLock(FWaybillID_Lock, std::try_to_lock); }
  // FRangeExchange_Lock of the customer for one top-up or recall exchange.
  ExchangeLock LockExchange(const std::string& customerId) {
    platform::Mutex* exchange = nullptr;
    {
      const platform::LockGuard guard(FRangeExchange_Locks_Mutex);
      auto& slot = FRangeExchange_Locks[customerId];
      if (!slot) slot = std::make_unique<platform::Mutex>(lock_ranks::kRangeExchange);
      exchange = slot.get();  // stays in the map as long as this object
    }
    return ExchangeLock(*exchange);
  }

 private:
  platform::RecursiveMutex FWaybillID_Lock{lock_ranks::kWaybillID};
  // One FRangeExchange_Lock per customer id, made on first use; the list is
  // short (the gateway's customers) and each lock lives as long as this.
  // Each one is taken before FWaybillID_Lock: the analysis cannot name the
  // locks of a map, so their rank (gateway/base/LockRanks.h) checks it.
  platform::Mutex FRangeExchange_Locks_Mutex{lock_ranks::kRangeExchangeList};
  std::map<std::string, std::unique_ptr<platform::Mutex>> FRangeExchange_Locks
      QGX_GUARDED_BY(FRangeExchange_Locks_Mutex);
};

}  // namespace qgx::gateway
