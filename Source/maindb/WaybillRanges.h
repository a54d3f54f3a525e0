// WaybillRanges: the statements on waybill_range, the number ranges the
// customers hold. A range is open while full is 0; waybill_id_current is
// the next number it hands out; waybill_id_returned, where set, the first of
// the numbers a recall took for return (they run to waybill_id_end): they
// were sent back, or were on their way when the exchange broke off, so it
// records no confirmation (the log has the confirmed returns).
//
// Every function runs one statement on the connection it is given; the
// caller holds the main database's lock and opens any transaction that
// several of them share. Failures raise SqliteError unchanged. Number
// columns read as signed 64-bit numbers, 0 where they hold no decimal number.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Sqlite.h"

namespace qgx::maindb {

// Stores an open range with its current at its start. Without a kind the
// column's default applies (1 in every schema the programs create).
void InsertRange(platform::sqlite::Database& db, const std::string& customerId, const std::string& type,
                 std::int64_t start, std::int64_t end, std::optional<std::int64_t> kind);

// The numbers left in the customer's open ranges of the type; nullopt when
// it has no open range of that type.
std::optional<std::int64_t> RemainingNumbers(platform::sqlite::Database& db, const std::string& customerId,
                                             const std::string& type);

// The customer of the first range (by row id) of the kind that holds a
// number of start..end, whichever customer it belongs to: a tracking number
// names one parcel. Ranges of another kind make other numbers from the same
// serials (a missing kind counts as 0, as the allocation reads it). An open
// range of any type holds all its numbers, a closed one those before the
// ones taken for return, or where none were those handed out (a closed
// range whose current stands at its end was used up); nullopt when none
// does. Numbers taken for return may come again: the back end grants only
// numbers it holds, so a grant of them shows that they went back.
std::optional<std::string> HolderOfNumbers(platform::sqlite::Database& db, std::int64_t start, std::int64_t end,
                                           std::int64_t kind);

// Whether a range of the customer and type (and kind, when given) shares a
// number with first..last: any overlap counts, also a range inside it.
bool OverlapsRangeOfType(platform::sqlite::Database& db, const std::string& customerId, const std::string& type,
                         std::optional<std::int64_t> kind, std::int64_t first, std::int64_t last);

// Closes every range of the customer, of any type, whose kind differs
// (a missing kind counts as 0).
void CloseRangesOfOtherKind(platform::sqlite::Database& db, const std::string& customerId, std::int64_t kind);

struct OpenRange {
  std::int64_t id = 0;
  std::int64_t current = 0;
  std::int64_t end = 0;
  std::int64_t kind = 0;
};

// Calls visit with each open range of the customer and type, in ascending
// order of start (then row id), until it returns false.
void VisitOpenRanges(platform::sqlite::Database& db, const std::string& customerId, const std::string& type,
                     const std::function<bool(const OpenRange&)>& visit);
// Closes a range with its current at its end.
void MarkRangeUsedUp(platform::sqlite::Database& db, std::int64_t id);
void MoveRangeCurrent(platform::sqlite::Database& db, std::int64_t id, std::int64_t current);

// Dates every range that has no create_time yet.
void DateUndatedRanges(platform::sqlite::Database& db, const std::string& date);
// The customer of the open range with the lowest row id; "" when none is open.
std::string FirstOpenRangeCustomer(platform::sqlite::Database& db);

// A range chosen for a recall, its bounds as stored.
struct RangeToRecall {
  std::int64_t id = 0;
  std::string start, current, end;
  std::int64_t currentValue = 0;  // as stored, for the closing's condition
};
// The open range of the customer and type with the highest start (then
// row id) that is dated on or before date; with untouchedOnly, only one
// that nothing was taken from (the age rule's choice).
std::optional<RangeToRecall> NewestRangeDatedBy(platform::sqlite::Database& db, const std::string& customerId,
                                                const std::string& type, const std::string& date, bool untouchedOnly);
// The statement of TakeRangeForRecall, for the log.
extern const char kTakeRangeForRecallSql[];
// Closes the range where it is still open with the current it had when it
// was chosen, so that no allocation takes from it while it travels back,
// and records its current as the first number taken for return; false when
// it has changed meanwhile (nothing closed).
bool TakeRangeForRecall(platform::sqlite::Database& db, std::int64_t id, std::int64_t currentValue);
// The statement of ReopenRecalledRange, for the log.
extern const char kReopenRecalledRangeSql[];
// Opens a range taken for a recall again, at the current it was sent with
// and with nothing taken for return, after the back end surely did not
// take it back.
void ReopenRecalledRange(platform::sqlite::Database& db, std::int64_t id, std::int64_t currentValue);

void DeleteCustomerRanges(platform::sqlite::Database& db, const std::string& customerId);
void DeleteAllRanges(platform::sqlite::Database& db);

}  // namespace qgx::maindb
