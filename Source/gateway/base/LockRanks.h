// The order of the gateway's locks. A thread that holds one of them takes
// only locks ranked after it (platform/LockOrder.h checks every take and
// aborts, naming both locks, on one against the order), so no two threads
// can each hold a lock the other waits for.
//
// Outermost first. The nestings that the code has:
// - FRangeExchange_Lock (one per customer) is held across a top-up or recall
//   exchange with the back end; inside it the numbers are counted and stored
//   (FWaybillID_Lock, then FQgxSqlite_Lock) and the companion database's free
//   numbers are read (FquobaDevDB_Lock).
// - FWaybillID_Lock is held around counting and storing numbers, which read
//   and write the main database (FQgxSqlite_Lock).
// The others are held alone: the binding (FKemu5Qel_DLL_Lock: a swap writes
// its update_log row after giving it up), the companion database (its jobs
// read inside it and send and log after it), the main database, the
// announced versions, one settings update with its save, one print, and the
// short locks that guard a counter or a list. They are ranked all the same,
// so that a new nesting has to fit the order.
#pragma once

#include "platform/LockOrder.h"

namespace qgx::gateway::lock_ranks {

inline constexpr platform::LockRank kRangeExchange{"FRangeExchange_Lock", 10};
inline constexpr platform::LockRank kWaybillID{"FWaybillID_Lock", 20};
inline constexpr platform::LockRank kKemu5QelDll{"FKemu5Qel_DLL_Lock", 30};
inline constexpr platform::LockRank kQuobaDevDB{"FquobaDevDB_Lock", 40};
inline constexpr platform::LockRank kQgxSqlite{"FQgxSqlite_Lock", 50};
inline constexpr platform::LockRank kVornVersions{"FVornVersions_Lock", 60};
inline constexpr platform::LockRank kSettingsChange{"CoreSettings::changeLock_", 70};
inline constexpr platform::LockRank kDirectPrint{"FDirectPrint_Lock", 80};
inline constexpr platform::LockRank kRangeExchangeList{"FRangeExchange_Locks_Mutex", 90};
inline constexpr platform::LockRank kQueuedTopUps{"queuedTopUpsMutex_", 91};
inline constexpr platform::LockRank kRequests{"FRequestsMutex", 92};

}  // namespace qgx::gateway::lock_ranks
