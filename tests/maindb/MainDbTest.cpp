// The main database's statements on an in-memory database of the schema
// the programs create: the cases where one function serves callers that
// wrote their own statement before (a range with or without its kind, the
// remaining count with and without open ranges, the login of the fewest
// remaining numbers) and the conditions the callers rely on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "maindb/Customers.h"
#include "maindb/Schema.h"
#include "maindb/SystemConfig.h"
#include "maindb/UpdateLog.h"
#include "maindb/WaybillRanges.h"
#include "platform/Sqlite.h"

namespace qgx::maindb::test {
namespace {

using platform::sqlite::Database;
using platform::sqlite::OpenMode;

class MainDbTest : public ::testing::Test {
 protected:
  // customer and update_log are written out here, while waybill_range, system_config and the
  // remain view come from the library's own SQL, so these tables match what the programs create.
  MainDbTest() {
    db_.Exec(
        "CREATE TABLE customer (\"id\" integer primary key, \"customer_id\" text, \"customer_name\" text, "
        "\"auth_code\" text, \"verified\" integer default 0, \"is_zqv_customer\" integer default 0, \"memo\" text, "
        "\"create_time\" text, \"dispatchinfo\" text, \"dispatchflag\" text);"
        "CREATE TABLE update_log (\"update_time\" text, \"log_type\" integer, \"log\" text);");
    db_.Exec(kWaybillRangeTableSql);
    db_.Exec(kSystemConfigTableSql);
    db_.Exec(kCustomerWaybillRemainViewSql);
  }
  std::string Text(const std::string& sql) {
    auto st = db_.Prepare(sql);
    return st.Step() ? st.ColumnText(0) : "<none>";
  }

  // Each test gets a fresh fixture and so a new, empty in-memory database.
  Database db_ = Database::Open(":memory:", OpenMode::ReadWriteCreate);
};

// With no kind given, the column default applies. "A1:100-0" shows kind 1, current starting at the
// first number, and full 0.
TEST_F(MainDbTest, ARangeWithoutKindTakesTheColumnDefault) {
  InsertRange(db_, "C1", "A", 100, 199, std::nullopt);
  InsertRange(db_, "C1", "B", 300, 399, 2);
  EXPECT_EQ(Text("select group_concat(waybill_type || waybill_id_kind || ':' || waybill_id_current || '-' || full, "
                 "' ') from waybill_range"),
            "A1:100-0 B2:300-0");
}

// Open ranges of this customer and type are summed as end minus current plus one: 100 + 10 = 110,
// and C2 is not counted. After current moves to 150 and range 2 closes, the sum is 199 - 150 + 1 =
// 50. With no open range left, the result is nullopt, not 0.
TEST_F(MainDbTest, RemainingNumbersAreNoneWithoutAnOpenRange) {
  EXPECT_EQ(RemainingNumbers(db_, "C1", "A"), std::nullopt);
  InsertRange(db_, "C1", "A", 100, 199, 1);
  InsertRange(db_, "C1", "A", 300, 309, 1);
  InsertRange(db_, "C2", "A", 500, 599, 1);
  EXPECT_EQ(RemainingNumbers(db_, "C1", "A"), 110);
  MoveRangeCurrent(db_, 1, 150);
  MarkRangeUsedUp(db_, 2);
  EXPECT_EQ(RemainingNumbers(db_, "C1", "A"), 50);
  MarkRangeUsedUp(db_, 1);
  EXPECT_EQ(RemainingNumbers(db_, "C1", "A"), std::nullopt);
}

// The stored range is C1 A 100–199. Reaching past its end overlaps, enclosing it overlaps, and
// starting right after its end does not. Another type does not overlap. With a kind given, only
// that kind counts, so kind 1 sharing 199 overlaps and kind 2 does not. With no kind, every kind
// counts.
TEST_F(MainDbTest, ImportOverlapsCountPerTypeAndKindWhenGiven) {
  InsertRange(db_, "C1", "A", 100, 199, 1);
  struct Case {
    const char* type;
    std::optional<std::int64_t> kind;
    std::int64_t first, last;
    bool overlaps;
  };
  const Case cases[] = {
      {"A", std::nullopt, 150, 250, true},  {"A", std::nullopt, 50, 300, true}, {"A", std::nullopt, 200, 300, false},
      {"B", std::nullopt, 150, 160, false}, {"A", 1, 199, 199, true},           {"A", 2, 150, 160, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OverlapsRangeOfType(db_, "C1", c.type, c.kind, c.first, c.last), c.overlaps)
        << c.type << " " << c.kind.value_or(-1) << " " << c.first << "~" << c.last;
  EXPECT_FALSE(OverlapsRangeOfType(db_, "C2", "A", std::nullopt, 150, 160));
}

// Each value packs current*10 + kind, so 1002 is current 100 with kind 2. Ranges come by current,
// not by insertion order. The visitor returns false after the second, so 500 is never reached.
TEST_F(MainDbTest, TheOpenRangesAreVisitedInOrderUntilTheVisitStops) {
  InsertRange(db_, "C1", "A", 300, 399, 1);
  InsertRange(db_, "C1", "A", 100, 199, 2);
  InsertRange(db_, "C1", "A", 500, 599, 1);
  std::vector<std::int64_t> seen;
  VisitOpenRanges(db_, "C1", "A", [&](const OpenRange& r) {
    seen.push_back(r.current * 10 + r.kind);
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1002, 3001}));
}

// With true, a range is found only while it still stands as chosen. Once its current moves, that
// search finds nothing, and taking it with the old current value fails. Found again without that
// flag, it can be taken once. While taken, it is out of allocation and waybill_id_returned holds
// its current, 101. Reopening clears that and gives back 199 - 101 + 1 = 99 numbers.
TEST_F(MainDbTest, ARecalledRangeIsTakenOnlyWhereItStandsAsChosenAndReopensAsSent) {
  InsertRange(db_, "C1", "A", 100, 199, 1);
  DateUndatedRanges(db_, "2025/01/01");
  const auto chosen = NewestRangeDatedBy(db_, "C1", "A", "2025/01/02", true);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->start + "," + chosen->current + "," + chosen->end, "100,100,199");
  MoveRangeCurrent(db_, chosen->id, 101);  // an allocation meanwhile
  EXPECT_FALSE(TakeRangeForRecall(db_, chosen->id, chosen->currentValue));
  EXPECT_EQ(NewestRangeDatedBy(db_, "C1", "A", "2025/01/02", true), std::nullopt);
  const auto rest = NewestRangeDatedBy(db_, "C1", "A", "2025/01/02", false);
  ASSERT_TRUE(rest);
  EXPECT_TRUE(TakeRangeForRecall(db_, rest->id, rest->currentValue));
  EXPECT_FALSE(TakeRangeForRecall(db_, rest->id, rest->currentValue));  // taken once only
  EXPECT_EQ(FirstOpenRangeCustomer(db_), "");
  EXPECT_EQ(RemainingNumbers(db_, "C1", "A"), std::nullopt);  // out of allocation while it travels
  EXPECT_EQ(Text("select waybill_id_returned from waybill_range"), "101");

  ReopenRecalledRange(db_, rest->id, rest->currentValue);
  EXPECT_EQ(FirstOpenRangeCustomer(db_), "C1");
  EXPECT_EQ(Text("select ifnull(waybill_id_returned, 'none') from waybill_range"), "none");
  EXPECT_EQ(RemainingNumbers(db_, "C1", "A"), 99);
}

// C2's closed range 100–199 with current 150 holds 100–149, so 140–160 finds C2 and its rest
// 150–199 finds no one. C3's open range holds the whole range, so 399 finds C3. These rows took
// the default kind 1, so kinds 2 and 0 find nothing.
TEST_F(MainDbTest, TheHolderOfNumbersIsAnyCustomerThatHoldsOne) {
  db_.Exec(
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current, full) values ('C2', 'C', 100, 199, 150, 1), ('C3', 'A', 300, 399, 300, 0)");
  EXPECT_EQ(HolderOfNumbers(db_, 140, 160, 1), "C2");          // handed out of a closed range
  EXPECT_EQ(HolderOfNumbers(db_, 150, 199, 1), std::nullopt);  // its returned rest
  EXPECT_EQ(HolderOfNumbers(db_, 399, 500, 1), "C3");          // the end of an open range
  EXPECT_EQ(HolderOfNumbers(db_, 200, 299, 1), std::nullopt);
  // The same serials of another kind are other numbers.
  EXPECT_EQ(HolderOfNumbers(db_, 140, 160, 2), std::nullopt);
  EXPECT_EQ(HolderOfNumbers(db_, 399, 500, 0), std::nullopt);
  db_.Exec(
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current, full, waybill_id_kind) values ('C6', 'A', 300, 399, 300, 0, 2), "
      "('C7', 'A', 300, 399, 300, 0, null)");
  EXPECT_EQ(HolderOfNumbers(db_, 350, 350, 2), "C6");
  // A row with null kind matches a search for kind 0.
  EXPECT_EQ(HolderOfNumbers(db_, 350, 350, 0), "C7");  // a missing kind reads as 0

  // A closed range that says what it returned holds the numbers before
  // those, also where the current stood at the end (one number returned);
  // one that says nothing and stands at its end was used up.
  db_.Exec(
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current, full, waybill_id_returned) values ('C4', 'A', 500, 599, 599, 1, 599), "
      "('C5', 'A', 700, 799, 799, 1, null)");
  // C4 returned from 599 on, so it holds only 500–598. C5 names no return and stands at its end,
  // so it holds every number up to 799.
  EXPECT_EQ(HolderOfNumbers(db_, 599, 650, 1), std::nullopt);
  EXPECT_EQ(HolderOfNumbers(db_, 598, 598, 1), "C4");
  EXPECT_EQ(HolderOfNumbers(db_, 799, 799, 1), "C5");
}

// An unknown customer has no login. A known one has a login even before it holds any range.
TEST_F(MainDbTest, TheLoginOfTheFewestRemainingNumbersComesFirst) {
  db_.Exec("insert into customer (customer_id, auth_code) values ('C1', 'K1')");
  EXPECT_EQ(FirstLoginByRemain(db_, "C2"), std::nullopt);
  const auto login = FirstLoginByRemain(db_, "C1");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->customerId + "/" + login->authCode, "C1/K1");
  InsertRange(db_, "C1", "A", 100, 109, 1);
  std::string remain;
  // The types come in the order A, C, E, G. A type with no open range gives nullopt, and A's one
  // range 100–109 gives 10.
  VisitRemainByType(db_, "C1", [&](const std::string& type, std::optional<std::int64_t> n) {
    remain += type + "=" + (n ? std::to_string(*n) : "-") + " ";
  });
  EXPECT_EQ(remain, "A=10 C=- E=- G=- ");
}

// The flag is passed as the text "1" but is stored as an integer, as typeof shows.
TEST_F(MainDbTest, APackageSetsEachFieldByItsOwnStatement) {
  InsertCustomerId(db_, "C1", "2025-01-01 00:00:00");
  EXPECT_TRUE(CustomerIdKnown(db_, "C1"));
  EXPECT_FALSE(CustomerIdKnown(db_, "C2"));
  SetCustomerField(db_, "C1", CustomerField::AuthCode, "K");
  SetCustomerField(db_, "C1", CustomerField::Name, "N");
  SetCustomerField(db_, "C1", CustomerField::ZqvFlag, "1");
  SetCustomerField(db_, "C1", CustomerField::Memo, "M");
  EXPECT_EQ(
      Text("select auth_code || customer_name || typeof(is_zqv_customer) || is_zqv_customer || memo from customer"),
      "KNinteger1M");
  EXPECT_EQ(ZqvCustomerFlag(db_, "C1"), 1);
  // An unknown customer has no flag, which is not the same as 0.
  EXPECT_EQ(ZqvCustomerFlag(db_, "C2"), std::nullopt);
}

// A missing or deleted config entry reads as an empty string. An empty log has no latest time, and
// with two rows the later time is returned.
TEST_F(MainDbTest, SystemConfigAndUpdateLogReadNothingAsEmpty) {
  EXPECT_EQ(SystemConfigData(db_, "TempCodeInfo"), "");
  InsertSystemConfig(db_, "TempCodeInfo", "{}");
  EXPECT_EQ(SystemConfigData(db_, "TempCodeInfo"), "{}");
  DeleteSystemConfig(db_, "TempCodeInfo");
  EXPECT_EQ(SystemConfigData(db_, "TempCodeInfo"), "");
  EXPECT_EQ(LatestUpdateTime(db_), std::nullopt);
  InsertUpdateLog(db_, "2025/01/01 10:00:00", 1, "a");
  InsertUpdateLog(db_, "2025/01/02 10:00:00", 2, "b");
  EXPECT_EQ(LatestUpdateTime(db_), "2025/01/02 10:00:00");
}

}  // namespace
}  // namespace qgx::maindb::test
