// TWaybillNumbers: the two locks of the tracking numbers the gateway holds.
// Callers take them only through the scoped locks below (AllocationLock,
// ExchangeLock), which name what each one serialises and which clang's
// thread-safety analysis follows.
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
  class AllocationLock;
  class ExchangeLock;

  // FWaybillID_Lock as the analysis names it, for the QGX_REQUIRES of the
  // functions that count or store numbers under it. Callers take it through
  // AllocationLock, never by hand.
  platform::RecursiveMutex& AllocationMutex() QGX_RETURN_CAPABILITY(FWaybillID_Lock) { return FWaybillID_Lock; }

 private:
  // The analysis's name for the FRangeExchange_Lock that a thread holds,
  // whichever customer's it is: the per-customer locks live in a map, which
  // the analysis cannot name, and a thread holds at most one of them (they
  // share one rank). It orders the exchange before FWaybillID_Lock for the
  // analysis as the ranks do at run time; nothing ever waits on it.
  struct QGX_CAPABILITY("mutex") AnyExchange {};

  // The customer's FRangeExchange_Lock, made on first use.
  platform::Mutex& ExchangeMutex(const std::string& customerId) {
    const platform::LockGuard guard(FRangeExchange_Locks_Mutex);
    auto& slot = FRangeExchange_Locks[customerId];
    if (!slot) slot = std::make_unique<platform::Mutex>(lock_ranks::kRangeExchange);
    return *slot;  // stays in the map as long as this object
  }

  AnyExchange FRangeExchange_Lock QGX_ACQUIRED_BEFORE(FWaybillID_Lock);
  platform::RecursiveMutex FWaybillID_Lock{lock_ranks::kWaybillID};
  // One FRangeExchange_Lock per customer id, made on first use; the list is
  // short (the gateway's customers) and each lock lives as long as this.
  // Each one is taken before FWaybillID_Lock, which their rank
  // (gateway/base/LockRanks.h) checks where they are taken, and the
  // analysis through FRangeExchange_Lock.
  platform::Mutex FRangeExchange_Locks_Mutex{lock_ranks::kRangeExchangeList};
  std::map<std::string, std::unique_ptr<platform::Mutex>> FRangeExchange_Locks
      QGX_GUARDED_BY(FRangeExchange_Locks_Mutex);
};

// FWaybillID_Lock of numbers, held from construction to the end of the
// scope unless given up (an allocation gives it up while it waits for a
// top-up, and takes it again). The analysis follows each take.
class QGX_SCOPED_CAPABILITY TWaybillNumbers::AllocationLock {
 public:
  explicit AllocationLock(TWaybillNumbers& numbers) QGX_ACQUIRE(numbers.FWaybillID_Lock)
      : lock_(numbers.FWaybillID_Lock) {}
  // The same without waiting; owns_lock() says whether it was free. For
  // tests, which hold the lock from outside (the service always waits);
  // the analysis does not follow it.
  AllocationLock(TWaybillNumbers& numbers, std::try_to_lock_t) : lock_(numbers.FWaybillID_Lock, std::try_to_lock) {}
  ~AllocationLock() QGX_RELEASE() = default;
  AllocationLock(const AllocationLock&) = delete;
  AllocationLock& operator=(const AllocationLock&) = delete;

  // REQUIRES: given up before (by unlock).
  void lock() QGX_ACQUIRE() { lock_.lock(); }
  // REQUIRES: held.
  void unlock() QGX_RELEASE() { lock_.unlock(); }
  bool owns_lock() const { return lock_.owns_lock(); }

 private:
  std::unique_lock<platform::RecursiveMutex> lock_;
};

// The FRangeExchange_Lock of one customer for one top-up or recall
// exchange, held from construction to the end of the scope unless given up.
class QGX_SCOPED_CAPABILITY TWaybillNumbers::ExchangeLock {
 public:
  ExchangeLock(TWaybillNumbers& numbers, const std::string& customerId) QGX_ACQUIRE(numbers.FRangeExchange_Lock)
      : lock_(numbers.ExchangeMutex(customerId)) {}
  ~ExchangeLock() QGX_RELEASE() = default;
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

  // REQUIRES: held.
  void unlock() QGX_RELEASE() { lock_.unlock(); }

 private:
  std::unique_lock<platform::Mutex> lock_;
};

}  // namespace qgx::gateway
