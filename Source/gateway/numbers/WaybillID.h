// WaybillID: the tracking numbers the gateway hands out: the waybill type
// letters, the number format with its check digit, the count of numbers left
// in a customer's open ranges, the storing of a granted range, and the
// commands query_waybill_id_range (allocation) and query_waybill_id_remain.
//
// An allocation is exact under concurrency and crashes: FWaybillID_Lock
// serialises allocations, and the range updates of one allocation commit in
// one transaction before the reply is filled, so a number that reached a
// client is never handed out again and a failed allocation changes no row.
// No allocation holds the lock while a top-up talks to the back end: the
// top-up before an allocation runs with the lock given up, and the one after
// it is left to the job thread, so the reply does not wait for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"
#include "gateway/numbers/WaybillNumbers.h"
#include "platform/ThreadSafety.h"

namespace qgx::gateway {

// True for exactly "A", "B", "C", "E" or "G" (case-sensitive, no blanks).
bool IsWaybillType(std::string_view type);

// Replaces the decimal serial in Number by its tracking number. Kind 1: the
// rightmost 9 digits of the zero-padded serial and their digit sum modulo 7;
// kind 2 the same with 11 digits; any other kind leaves Number unchanged.
void FormatTrackingNumber(std::string& Number, std::int64_t Kind);

// Numbers left in the customer's open ranges of that type (0 when there are
// none). Takes FQgxSqlite_Lock; a database failure is raised unchanged.
std::int64_t GetWaybillRemain(const CommandContext& ctx, const std::string& CustomerID, const std::string& WaybillType);

// Stores a granted range (open, current at its start) and closes every
// range of the customer, of any type, whose kind differs, in one
// transaction. Only a range with StartNo < EndNo, neither of them 0, is
// stored, only when every serial of it makes a number of its kind (none
// below 1; at most 9 digits for kind 1, 11 for kind 2; a refusal is
// logged), and only when none of its numbers is one that any customer holds
// (in an open range of any type, or handed out already); a refused grant is
// logged. True when the range was stored. Takes FQgxSqlite_Lock; a database
// failure is raised unchanged and stores nothing. REQUIRES: FWaybillID_Lock
// held, which serialises storing with allocation.
bool AddWaybillRange(const CommandContext& ctx, const std::string& CustomerID, const std::string& WaybillType,
                     std::int64_t StartNo, std::int64_t EndNo, std::int64_t Kind)
    QGX_REQUIRES(ctx.Numbers().AllocationMutex());

// The bounded wait for a top-up before an allocation: the command gives up
// FWaybillID_Lock for each sleep and goes on with what there is once the
// limit has passed. Tests shorten it.
struct TopUpWait {
  std::chrono::milliseconds sleep{1000};
  std::chrono::milliseconds limit{30000};
};

// query_waybill_id_range: request customer_id, waybill_type, count; reply
// waybill_type, waybill_id (the numbers joined by ","), status "OK".
void ProcessCmd_QueryWaybillIDRange(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply);
void ProcessCmd_QueryWaybillIDRange(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply,
                                    const TopUpWait& wait);

// query_waybill_id_remain: request customer_id, waybill_type; reply
// waybill_id_remain, waybill_type, status "OK".
void ProcessCmd_QueryWaybillIDRemain(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply);

}  // namespace qgx::gateway
