// Tracking-number format, remaining counts and the two allocation commands.
// Every statement binds the customer id, the type and the row ids.
#include "gateway/numbers/WaybillID.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "foundation/base/Exception.h"
#include "foundation/base/NumberText.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/JobRequests.h"
#include "gateway/base/UserMessages.h"
#include "gateway/numbers/WaybillNumbers.h"
#include "maindb/Customers.h"
#include "maindb/WaybillRanges.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace qgx::gateway {

using platform::sqlite::Database;
using platform::sqlite::Transaction;

namespace {

// The collect-on-delivery right of a customer: is_zqv_customer reads as 1,
// or the customer has no row.
bool MayUseTypeB(const CommandContext& ctx, const std::string& customerId) {
  const TWaybillNumbers::AllocationLock idLock(ctx.Numbers());
  const auto flag = ctx.WithMainDb([&](Database& db) { return maindb::ZqvCustomerFlag(db, customerId); });
  return !flag || *flag == 1;
}

// Signals the top-up and runs it in this thread; it logs its own failures.
// FWaybillID_Lock must not be held: the top-up talks to the back end.
void TopUp(const CommandContext& ctx, const std::string& customerId, const std::string& type, std::int64_t count)
    QGX_EXCLUDES(ctx.Numbers().AllocationMutex()) {
  if (!ctx.Jobs()) return;
  ctx.Jobs()->RequestWaybillTopUp(customerId, type, static_cast<std::int32_t>(count));
}

// One open range as the walk leaves it.
struct TouchedRange {
  std::int64_t id;
  bool usedUp;
  std::int64_t current;
};

// Takes count numbers from the customer's open ranges in ascending order
// and stores the new state of every touched range, all in one transaction:
// either every touched row changes or none does.
// REQUIRES: FWaybillID_Lock and FQgxSqlite_Lock held (db is the main database).
std::vector<std::string> TakeNumbersFrom(Database& db, const std::string& customerId, const std::string& type,
                                         std::int64_t count) {
  Transaction tx(db, Transaction::Kind::Immediate);

  std::vector<std::string> numbers;
  numbers.reserve(static_cast<std::size_t>(count));
  std::vector<TouchedRange> touched;
  // Nothing asked, no range visited (each visit stores its range).
  if (count > 0) {
    maindb::VisitOpenRanges(db, customerId, type, [&](const maindb::OpenRange& range) {
      std::int64_t current = range.current;
      // Counted without overflow, also for ranges at the ends of 64 bits.
      bool usedUp = current > range.end;
      while (!usedUp && static_cast<std::int64_t>(numbers.size()) < count) {
        std::string number = std::to_string(current);
        FormatTrackingNumber(number, range.kind);
        numbers.push_back(std::move(number));
        if (current == range.end)
          usedUp = true;
        else
          ++current;
      }
      touched.push_back({range.id, usedUp, current});
      return static_cast<std::int64_t>(numbers.size()) < count;
    });
  }
  if (static_cast<std::int64_t>(numbers.size()) != count) throw qgx::Exception(kShortage);

  for (const TouchedRange& range : touched) {
    if (range.usedUp) {
      maindb::MarkRangeUsedUp(db, range.id);
    } else {
      maindb::MoveRangeCurrent(db, range.id, range.current);
    }
  }
  tx.Commit();
  return numbers;
}

std::vector<std::string> TakeNumbers(const CommandContext& ctx, const std::string& customerId, const std::string& type,
                                     std::int64_t count) QGX_REQUIRES(ctx.Numbers().AllocationMutex()) {
  return ctx.WithMainDb([&](Database& db) { return TakeNumbersFrom(db, customerId, type, count); });
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ',';
    out += item;
  }
  return out;
}

// How many digits of its serial a number of the kind keeps (1: 9, 2: 11);
// 0 for a kind whose numbers are written as they are.
std::size_t SerialDigits(std::int64_t Kind) { return Kind == 1 ? 9 : Kind == 2 ? 11 : 0; }

}  // namespace

bool IsWaybillType(std::string_view type) {
  return type == "A" || type == "B" || type == "C" || type == "E" || type == "G";
}

void FormatTrackingNumber(std::string& Number, std::int64_t Kind) {
  const std::size_t digits = SerialDigits(Kind);
  if (digits == 0) return;
  std::string serial = Number.size() < digits ? std::string(digits - Number.size(), '0') + Number
                                              : Number.substr(Number.size() - digits);
  int sum = 0;
  for (char c : serial)
    if (c >= '0' && c <= '9') sum += c - '0';
  Number = serial + static_cast<char>('0' + sum % 7);
}

std::int64_t GetWaybillRemain(const CommandContext& ctx, const std::string& CustomerID,
                              const std::string& WaybillType) {
  return ctx.WithMainDb(
      [&](Database& db) { return maindb::RemainingNumbers(db, CustomerID, WaybillType).value_or(0); });
}

bool AddWaybillRange(const CommandContext& ctx, const std::string& CustomerID, const std::string& WaybillType,
                     std::int64_t StartNo, std::int64_t EndNo, std::int64_t Kind) {
  if (!(StartNo < EndNo) || StartNo == 0 || EndNo == 0) return false;
  // A serial below 1 would be handed out with its sign inside the number,
  // and one with more digits than the kind's numbers keep would lose its
  // leading digits and repeat a shorter one.
  const std::size_t digits = SerialDigits(Kind);
  std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  if (digits != 0) {
    largest = 1;
    for (std::size_t i = 0; i < digits; ++i) largest *= 10;
    largest -= 1;
  }
  if (StartNo < 1 || EndNo > largest) {
    LogErr("Refused waybill range. Customer=[" + CustomerID + "], " + WaybillType + "=" + std::to_string(StartNo) +
           "~" + std::to_string(EndNo) + " makes no tracking numbers of kind " + std::to_string(Kind) + ".");
    return false;
  }
  return ctx.WithMainDb([&](Database& db) {
    // Both changes or neither: old ranges closed without the new one would
    // leave the customer without numbers. A kind that is no number reads as
    // 0, as the allocation reads it.
    Transaction tx(db, Transaction::Kind::Immediate);
    // A back end that repeats a grant (a retry after a lost reply), or that
    // grants numbers another customer holds, must not make one tracking
    // number name two parcels.
    if (const auto holder = maindb::HolderOfNumbers(db, StartNo, EndNo, Kind)) {
      LogErr(
          "Refused waybill range. Customer=[" + CustomerID + "], " + WaybillType + "=" + std::to_string(StartNo) + "~" +
          std::to_string(EndNo) + " overlaps numbers " +
          (*holder == CustomerID ? std::string("the customer already holds.") : "customer [" + *holder + "] holds."));
      return false;
    }
    maindb::CloseRangesOfOtherKind(db, CustomerID, Kind);
    LogRec("更新 " + CustomerID + " 單據種類改為 =>" + std::to_string(Kind));
    maindb::InsertRange(db, CustomerID, WaybillType, StartNo, EndNo, Kind);
    tx.Commit();
    return true;
  });
}

void ProcessCmd_QueryWaybillIDRange(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply) {
  ProcessCmd_QueryWaybillIDRange(ctx, Request, Reply, TopUpWait{});
}

void ProcessCmd_QueryWaybillIDRange(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply,
                                    const TopUpWait& wait) {
  if (ctx.QgxDbDamaged()) throw qgx::Exception(kQgxDbDamaged);
  const std::string customerId = platform::UpperCase(platform::Trim(Request.Values("customer_id")));
  Request.SetValue("customer_id", customerId);
  if (customerId.empty()) throw qgx::Exception(kCustomerIdMissing);
  const std::string type = Request.Values("waybill_type");
  if (!IsWaybillType(type)) throw qgx::Exception(kWaybillTypeWrong);
  const std::int64_t count = ReadInt64(Request.Values("count")).value_or(0);
  if (count < 1) throw qgx::Exception(kCountTooLow);
  if (count > ctx.Settings().FMaxCountWaybillAlloc)
    throw qgx::Exception("[count]必須小於等於" + std::to_string(ctx.Settings().FMaxCountWaybillAlloc) + ".");
  if (!ctx.CustomerExists(customerId)) throw qgx::Exception(kCustomerUnknown);
  if (type == "B" && !MayUseTypeB(ctx, customerId)) throw qgx::Exception(kNotZqvCustomer);

  // Held exactly once from here on, so that unlocking it in the wait below
  // really lets other allocations and the top-up in.
  TWaybillNumbers::AllocationLock idLock(ctx.Numbers());
  std::int64_t remain = GetWaybillRemain(ctx, customerId, type);

  if (ctx.Settings().FInternetOnline && remain < count) {
    LogRec("Remain =========> " + std::to_string(remain) + "/" + std::to_string(count));
    // Other allocations and counts go on while the top-up talks to the back end.
    idLock.unlock();
    TopUp(ctx, customerId, type, count);
    idLock.lock();
    platform::Clock& clock = ctx.clock();
    const std::uint32_t since = clock.TickCount();
    // Unsigned difference: correct across the tick count's wrap.
    // A stop of the service ends the wait: the top-ups it waits for start
    // no request from then on.
    platform::TEvent* stop = ctx.Jobs() ? &ctx.Jobs()->StopEvent() : nullptr;
    while (remain < count &&
           std::chrono::milliseconds(static_cast<std::uint32_t>(clock.TickCount() - since)) < wait.limit) {
      idLock.unlock();
      const bool stopping = clock.SleepFor(wait.sleep, stop);
      idLock.lock();
      remain = GetWaybillRemain(ctx, customerId, type);
      if (stopping) break;
    }
  }

  const std::vector<std::string> numbers = TakeNumbers(ctx, customerId, type, count);
  // Filled only once the ranges are committed.
  Reply.SetValue("waybill_type", type);
  Reply.SetValue("waybill_id", Join(numbers));
  Reply.SetValue("status", "OK");

  // The numbers are committed: the client gets them now, and the job thread
  // tops the customer up after the reply has gone.
  if (ctx.Settings().FWaybillRemainLow > remain - count && ctx.Jobs())
    ctx.Jobs()->QueueWaybillTopUp(customerId, type, static_cast<std::int32_t>(count));
}

void ProcessCmd_QueryWaybillIDRemain(const CommandContext& ctx, NameValueList& Request, NameValueList& Reply) {
  if (ctx.QgxDbDamaged()) throw qgx::Exception(kQgxDbDamaged);
  const std::string customerId = platform::UpperCase(platform::Trim(Request.Values("customer_id")));
  Request.SetValue("customer_id", customerId);
  const std::string type = platform::UpperCase(platform::Trim(Request.Values("waybill_type")));
  Request.SetValue("waybill_type", type);
  if (customerId.empty()) throw qgx::Exception(kCustomerIdMissing);
  if (!IsWaybillType(type)) throw qgx::Exception(kWaybillTypeWrong);
  if (!ctx.CustomerExists(customerId)) throw qgx::Exception(kCustomerUnknown);

  const TWaybillNumbers::AllocationLock idLock(ctx.Numbers());
  const std::int64_t remain = GetWaybillRemain(ctx, customerId, type.substr(0, 1));
  Reply.SetValue("waybill_id_remain", std::to_string(remain));
  Reply.SetValue("waybill_type", Request.Values("waybill_type"));
  Reply.SetValue("status", "OK");
}

}  // namespace qgx::gateway
