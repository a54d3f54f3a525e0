// The statements on waybill_range. The allocation's and the remaining
// count's statements are kept compiled (they run on every request); the
// others are compiled where they are used.
#include "maindb/WaybillRanges.h"

#include "foundation/base/NumberText.h"

namespace qgx::maindb {

using platform::sqlite::Database;
using platform::sqlite::Statement;

namespace {

// Reads the column as text and parses it; null, or text that does not parse, gives 0.
std::int64_t ColumnNumber(const Statement& st, int column) {
  if (st.IsNull(column)) return 0;
  return ReadInt64(st.ColumnText(column)).value_or(0);
}

// count(*) always yields one row, so this is true only when the count is above 0.
bool CountsAny(Statement& st) { return st.Step() && st.ColumnInt64(0) > 0; }

}  // namespace

// full = 0 and the chosen current act as a compare-and-set: if an allocation moved current or
// closed the range after it was chosen, no row matches. For range 100..199 with current 150, it
// records 150, so 150..199 count as taken for return.
const char kTakeRangeForRecallSql[] =
    "update waybill_range set full = 1, waybill_id_returned = waybill_id_current "
    "where id = ? and full = 0 and waybill_id_current = ?";
// Matches only a closed range. It restores the current it is given and clears the return mark.
const char kReopenRecalledRangeSql[] =
    "update waybill_range set full = 0, waybill_id_current = ?, waybill_id_returned = null where id = ? and full = 1";

void InsertRange(Database& db, const std::string& customerId, const std::string& type, std::int64_t start,
                 std::int64_t end, std::optional<std::int64_t> kind) {
  // With no kind, the column is left out of the insert so that its default applies. Each new range
  // starts open, with current equal to start.
  if (!kind) {
    db.Prepare(
          "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
          "waybill_id_current, full) values (?, ?, ?, ?, ?, 0)")
        .Bind(1, customerId)
        .Bind(2, type)
        .Bind(3, start)
        .Bind(4, end)
        .Bind(5, start)
        .Run();
    return;
  }
  db.Prepare(
        "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current, full, waybill_id_kind) values (?, ?, ?, ?, ?, 0, ?)")
      .Bind(1, customerId)
      .Bind(2, type)
      .Bind(3, start)
      .Bind(4, end)
      .Bind(5, start)
      .Bind(6, *kind)
      .Run();
}

std::optional<std::int64_t> RemainingNumbers(Database& db, const std::string& customerId, const std::string& type) {
  Statement st = db.PrepareCached(
      "select sum(waybill_id_end - waybill_id_current + 1) from waybill_range "
      "where waybill_type = ? and full = 0 and customer_id = ?");
  st.Bind(1, type).Bind(2, customerId);
  // sum over no rows is null, which gives nullopt. For ranges 100..199 at current 150 and 300..309
  // at current 300, the result is 50 + 10 = 60.
  if (!st.Step() || st.IsNull(0)) return std::nullopt;
  return st.ColumnInt64(0);
}

std::optional<std::string> HolderOfNumbers(Database& db, std::int64_t start, std::int64_t end, std::int64_t kind) {
  Statement st = db.Prepare(
      "select customer_id from waybill_range where ifnull(waybill_id_kind, 0) = ? and waybill_id_start <= ? and ? <= "
      "case when full = 0 then waybill_id_end when waybill_id_returned is not null then waybill_id_returned - 1 "
      "when waybill_id_current >= waybill_id_end then waybill_id_end else waybill_id_current - 1 end "
      "order by id limit 1");
  // The query's end is compared with each range's start, and its start with the range's upper
  // bound from the case. For closed range 100..199 with returned 150, the bound is 149, so a query
  // for 140..160 finds it. With no return mark and current 120, the bound is 119. A range closed
  // by MarkRangeUsedUp has current 199, so the bound is 199.
  st.Bind(1, kind).Bind(2, end).Bind(3, start);
  if (!st.Step()) return std::nullopt;
  return st.ColumnText(0);
}

bool OverlapsRangeOfType(Database& db, const std::string& customerId, const std::string& type,
                         std::optional<std::int64_t> kind, std::int64_t first, std::int64_t last) {
  // Without a kind, ranges of every kind are counted. With a kind, the column is compared without
  // ifnull, so a range whose kind is null never matches.
  if (!kind) {
    Statement st = db.Prepare(
        "select count(*) from waybill_range where customer_id = ? and waybill_type = ? "
        "and waybill_id_start <= ? and waybill_id_end >= ?");
    // last is bound against start and first against end, the usual interval test: stored 100..199
    // and 150..300 overlap because 100 <= 300 and 199 >= 150.
    st.Bind(1, customerId).Bind(2, type).Bind(3, last).Bind(4, first);
    return CountsAny(st);
  }
  Statement st = db.Prepare(
      "select count(*) from waybill_range where customer_id = ? and waybill_type = ? and waybill_id_kind = ? "
      "and waybill_id_start <= ? and waybill_id_end >= ?");
  st.Bind(1, customerId).Bind(2, type).Bind(3, *kind).Bind(4, last).Bind(5, first);
  return CountsAny(st);
}

void CloseRangesOfOtherKind(Database& db, const std::string& customerId, std::int64_t kind) {
  // ifnull counts a null kind as 0. Only full is set, so current and the other columns stay as
  // they were.
  db.Prepare("update waybill_range set full = 1 where customer_id = ? and ifnull(waybill_id_kind, 0) <> ?")
      .Bind(1, customerId)
      .Bind(2, kind)
      .Run();
}

void VisitOpenRanges(Database& db, const std::string& customerId, const std::string& type,
                     const std::function<bool(const OpenRange&)>& visit) {
  Statement st = db.PrepareCached(
      "select id, waybill_id_current, waybill_id_end, waybill_id_kind from waybill_range "
      "where waybill_type = ? and full = 0 and customer_id = ? order by waybill_id_start, id");
  st.Bind(1, type).Bind(2, customerId);
  // Stops as soon as visit returns false. id is read directly; the other columns go through
  // ColumnNumber, so a null kind reads as 0.
  while (st.Step())
    if (!visit({st.ColumnInt64(0), ColumnNumber(st, 1), ColumnNumber(st, 2), ColumnNumber(st, 3)})) return;
}

void MarkRangeUsedUp(Database& db, std::int64_t id) {
  // Setting current to end is the state that HolderOfNumbers reads as used up, with the whole
  // range held.
  db.PrepareCached("update waybill_range set waybill_id_current = waybill_id_end, full = 1 where id = ?")
      .Bind(1, id)
      .Run();
}

void MoveRangeCurrent(Database& db, std::int64_t id, std::int64_t current) {
  // Leaves full unchanged; closing the range is a separate call.
  db.PrepareCached("update waybill_range set waybill_id_current = ? where id = ?").Bind(1, current).Bind(2, id).Run();
}

void DateUndatedRanges(Database& db, const std::string& date) {
  // An empty string counts as undated, the same as null.
  db.Prepare("update waybill_range set create_time = ? where create_time is null or create_time = ''")
      .Bind(1, date)
      .Run();
}

std::string FirstOpenRangeCustomer(Database& db) {
  Statement st = db.Prepare("select customer_id from waybill_range where full = 0 order by id limit 1");
  return st.Step() ? st.ColumnText(0) : std::string();
}

std::optional<RangeToRecall> NewestRangeDatedBy(Database& db, const std::string& customerId, const std::string& type,
                                                const std::string& date, bool untouchedOnly) {
  // create_time is compared as stored, so date must be in the same form. A null create_time never
  // matches, because comparing null yields no truth.
  Statement st = db.Prepare(std::string("select id, waybill_id_start, waybill_id_current, waybill_id_end "
                                        "from waybill_range where customer_id = ? and waybill_type = ? and full = 0 ") +
                            (untouchedOnly ? "and waybill_id_start = waybill_id_current " : "") +
                            "and create_time <= ? order by waybill_id_start desc, id desc limit 1");
  st.Bind(1, customerId).Bind(2, type).Bind(3, date);
  if (!st.Step()) return std::nullopt;
  // The bounds are returned as their stored text, and current also as a number for
  // TakeRangeForRecall's condition.
  return RangeToRecall{st.ColumnInt64(0), st.ColumnText(1), st.ColumnText(2), st.ColumnText(3), st.ColumnInt64(2)};
}

bool TakeRangeForRecall(Database& db, std::int64_t id, std::int64_t currentValue) {
  db.Prepare(kTakeRangeForRecallSql).Bind(1, id).Bind(2, currentValue).Run();
  // Changes is read right after the update on the same connection. It is 0 when the
  // compare-and-set matched no row.
  return db.Changes() > 0;
}

void ReopenRecalledRange(Database& db, std::int64_t id, std::int64_t currentValue) {
  // The number of rows changed is not checked, so a range that is no longer closed is silently
  // left as it is.
  db.Prepare(kReopenRecalledRangeSql).Bind(1, currentValue).Bind(2, id).Run();
}

void DeleteCustomerRanges(Database& db, const std::string& customerId) {
  db.Prepare("delete from waybill_range where customer_id = ?").Bind(1, customerId).Run();
}

void DeleteAllRanges(Database& db) { db.Exec("delete from waybill_range"); }

}  // namespace qgx::maindb
