// The recall of the gateway's own ranges against the fake back end, on a
// job thread in simulated time (2025-01-01): the age rule with its surplus
// and batch figures, the deadline rule with its block marks, the dating of
// new ranges, the column added to an older database, and what a back end
// that does not confirm leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "FirstPassJob.h"
#include "HeldReply.h"
#include "RecallFixture.h"
#include "foundation/backend/WebService.h"
#include "foundation/base/DateTime.h"
#include "gateway/numbers/WaybillID.h"
#include "maindb/Schema.h"
#include "support/FreePort.h"
#include "support/ScopedEnv.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
using qgx::test::FakeBackEnd;
using Numbers = std::vector<std::string>;

class RangeRecallTest : public RecallTest {
 protected:
  void AddRange(int id, const std::string& customer, const std::string& type, long long start, long long end,
                long long current, const std::string& created = "2024-11-01") {
    ExecSql(
        "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current, full, create_time) values (" +
        std::to_string(id) + ", '" + customer + "', '" + type + "', " + std::to_string(start) + ", " +
        std::to_string(end) + ", " + std::to_string(current) + ", 0, " +
        (created == "<null>" ? std::string("null") : "'" + created + "'") + ")");
  }
  // One pass of the job thread with the recall due; the job resets its event.
  void RunRecall() {
    jobs_->Events().Event_RetrieveTrackingNumber_qgx.SetEvent();
    jobs_->RunPass();
    EXPECT_FALSE(jobs_->Events().Event_RetrieveTrackingNumber_qgx.IsSet());
  }
  std::vector<Numbers> Returned() const {
    std::vector<Numbers> all;
    for (const Sent& s : SentTo("/w125/Index_qgx")) all.push_back(s.numbers);
    return all;
  }
  std::string Open() const {
    return QueryText("select ifnull(group_concat(id), '') from waybill_range where full = 0");
  }
  std::string Flag(const std::string& customer) const {
    return QueryText("select ifnull(dispatchflag, '') from customer where customer_id = '" + customer + "'");
  }
};

// 1,000 open numbers, Safe 200, Single 500: an untouched range older than
// R_Day goes back, under its customer's own login; with 500 (or 600) left
// the surplus holds no batch and nothing goes.
TEST_F(RangeRecallTest, TheAgeRuleNeedsAWholeBatchAboveSafe) {
  Rules("C1", "A", "500", "200", "30", "90");
  AddRange(1, "C1", "A", 1000, 1499, 1000);
  AddRange(2, "C1", "A", 2000, 2499, 2000);
  AddRange(3, "C2", "A", 2000, 2499, 2000);  // another customer, the same start
  RunRecall();
  ASSERT_EQ(Returned(), (std::vector<Numbers>{{"2000", "2499"}}));
  const Sent sent = SentTo("/w125/Index_qgx").front();
  EXPECT_EQ(sent.login, "C1");
  EXPECT_EQ(sent.token, MakeToken("C1", "k1"));
  EXPECT_EQ(Open(), "1,3");   // C2's range of the same start stays open
  EXPECT_EQ(Flag("C1"), "");  // the age rule leaves no mark

  RunRecall();
  EXPECT_EQ(Returned().size(), 1u);
  EXPECT_NE(LogText().find("Retrieve Current=500 Safe=200 Section=500  Exit."), std::string::npos);

  ExecSql("update waybill_range set waybill_id_end = 1599 where id = 1");
  RunRecall();  // 600 open
  EXPECT_EQ(Returned().size(), 1u);
  EXPECT_NE(LogText().find("Retrieve Current=600 Safe=200 Section=500  Exit."), std::string::npos);
}

// Of the untouched ranges old enough, the one with the higher start goes
// first and the other a schedule interval later; ranges that were taken
// from or are too young stay.
TEST_F(RangeRecallTest, TheAgeRuleReturnsOneRangeARunNewestFirst) {
  Rules("C1", "A", "100", "0", "30", "90");
  AddRange(1, "C1", "A", 1000, 1499, 1000);
  AddRange(2, "C1", "A", 2000, 2499, 2000);
  AddRange(3, "C1", "A", 3000, 3499, 3001);                // taken from
  AddRange(4, "C1", "A", 4000, 4499, 4000, "2024-12-03");  // 29 days old
  AddRange(5, "C1", "A", 5000, 5499, 5000, "2024-12-02");  // 30 days old
  RunRecall();
  RunRecall();
  RunRecall();
  RunRecall();
  EXPECT_EQ(Returned(), (std::vector<Numbers>{{"5000", "5499"}, {"2000", "2499"}, {"1000", "1499"}}));
  EXPECT_EQ(Open(), "3,4");
  EXPECT_NE(LogText().find("retriveve tracking_number ==> no data"), std::string::npos);
}

// Past T_Day, what is left of the newest old range goes back whether numbers
// were taken from it or not, and each return appends the type to the mark.
TEST_F(RangeRecallTest, TheDeadlineRuleReturnsTheRestAndMarksTheTypeEachTime) {
  Rules("C1", "A", "500", "100000", "30", "60");  // no surplus: only the deadline rule
  AddRange(1, "C1", "A", 1000, 1499, 1200, "2024-10-01");
  AddRange(2, "C1", "A", 2000, 2499, 2200, "2024-11-02");  // exactly 60 days
  AddRange(3, "C1", "A", 3000, 3499, 3000, "2024-11-03");  // 59 days
  AddRange(4, "C2", "A", 5000, 5499, 2200, "2024-10-01");  // another customer, the same current
  ExecSql("update customer set dispatchflag = null");

  RunRecall();
  ASSERT_EQ(Returned(), (std::vector<Numbers>{{"2200", "2499"}}));
  EXPECT_EQ(Open(), "1,3,4");
  EXPECT_EQ(Flag("C1"), "A");
  EXPECT_EQ(Flag("C2"), "");

  RunRecall();
  EXPECT_EQ(Returned().back(), (Numbers{"1200", "1499"}));
  EXPECT_EQ(Open(), "3,4");
  EXPECT_EQ(Flag("C1"), "AA");

  RunRecall();  // the young range is not due
  EXPECT_EQ(Returned().size(), 2u);
  const std::string log = LogText();
  EXPECT_NE(log.find("set dispatch_flag => C1,A"), std::string::npos);
  EXPECT_NE(log.find("Retrieve_Terminate tracking_number ==> no data"), std::string::npos);
}

// New ranges are dated with the local date of the clock (the database's own
// date('now') is UTC, and the rules count local days).
TEST_F(RangeRecallTest, UndatedRangesGetTheLocalDateAndAreRecalledFromIt) {
  Rules("C1", "A", "100", "0", "0", "90");
  AddRange(1, "C1", "A", 1000, 1099, 1000, "<null>");
  AddRange(2, "C1", "A", 2000, 2099, 2000, "");
  clock_.SetNow(EncodeDate(2025, 3, 1) + EncodeTime(0, 30, 0, 0));  // half past midnight
  RunRecall();
  EXPECT_EQ(QueryText("select create_time from waybill_range order by id"), "2025-03-01;2025-03-01");
  EXPECT_EQ(Returned(), (std::vector<Numbers>{{"2000", "2099"}}));  // R_Day 0: due today
}

// A deadline return of a range's one last number: the row says what went
// back, so that number may be granted again (here to another customer, as
// the back end may), while the numbers handed out before it stay held.
TEST_F(RangeRecallTest, TheOneNumberADeadlineReturnGaveBackMayBeGrantedAgain) {
  Rules("C1", "A", "500", "100000", "30", "60");
  AddRange(1, "C1", "A", 1000, 1499, 1499, "2024-10-01");
  RunRecall();
  ASSERT_EQ(Returned(), (std::vector<Numbers>{{"1499", "1499"}}));
  EXPECT_EQ(QueryText("select full, waybill_id_current, waybill_id_returned from waybill_range"), "1,1499,1499");
  const TWaybillNumbers::AllocationLock idLock(core_->Numbers());
  EXPECT_FALSE(AddWaybillRange(core_->Context(), "C2", "A", 1400, 1498, 1));
  EXPECT_TRUE(AddWaybillRange(core_->Context(), "C2", "A", 1499, 1600, 1));
}

// An older database without the column: the first run adds it and returns
// nothing; the next run dates the ranges and recalls.
TEST_F(RangeRecallTest, AMissingCreateTimeColumnIsAddedFirst) {
  ExecSql(
      "drop view customer_waybill_remain; drop table waybill_range;"
      R"(create table waybill_range ("id" integer primary key, "customer_id" varchar(12) not null,)"
      R"( "waybill_type" varchar(1) not null, "waybill_id_start" numeric not null, "waybill_id_end" numeric)"
      R"( not null, "waybill_id_current" numeric not null default 0, "full" integer not null default 0,)"
      R"( "waybill_id_kind" integer default 1);)"
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current) values (1, 'C1', 'A', 1000, 1499, 1000)");
  ExecSql(maindb::kCustomerWaybillRemainViewSql);
  Rules("C1", "A", "500", "0", "0", "90");
  Start();
  // The start-up adds what a recall records of its return, the row kept.
  EXPECT_EQ(QueryText("select count(*) from pragma_table_info('waybill_range') where name = 'waybill_id_returned'"),
            "1");
  EXPECT_NE(LogText().find("Add_WaybillRange_Returned Added waybill_id_returned column"), std::string::npos);
  EXPECT_EQ(QueryText("select id, waybill_id_current from waybill_range"), "1,1000");

  RunRecall();
  EXPECT_TRUE(Returned().empty());
  EXPECT_NE(LogText().find("Create_CreateTime Added Create_time column"), std::string::npos);
  EXPECT_EQ(QueryText("select ifnull(create_time, 'none') from waybill_range"), "none");

  RunRecall();
  EXPECT_EQ(QueryText("select create_time from waybill_range"), "2025-01-01");
  EXPECT_EQ(Returned(), (std::vector<Numbers>{{"1000", "1499"}}));
}

// A return the back end surely did not take closes no range (and marks no
// type): a wrong count, a refusal, a refused login, an error status or no
// back end at all leave the range open for a later run.
TEST_F(RangeRecallTest, ARangeTheBackEndSurelyDidNotTakeStaysOpen) {
  struct Case {
    FakeBackEnd::Reply reply;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {{200, R"({"status":"ok","TrackingNumber_Count":1})"},
       {"連線至 WebService 時發生錯誤，原因：傳輸失敗，原因：回傳託運單數不同步 傳出:2 回傳: 1",
        "SubJobsThread.Retrieve_TrackingNumber_qgx.Retrieve(C1,A) Failed.",
        "SubJobsThread.Retrieve_TrackingNumber_qgx.Retrieve_Terminate(C1,A) Failed."}},
      {{200, R"({"status":"error","strErr_Message":"單號不符"})"}, {"傳輸失敗，原因：單號不符"}},
      {{200, R"({"status":"failed"})"}, {"傳輸失敗，原因：不明"}},
      {{401, "{}"}, {"契客代號與授權碼驗證失敗."}},
      {{500, "{}"}, {"連線至 WebService 時發生錯誤，原因：HTTP/1.1 500"}},
  };
  Rules("C1", "A", "500", "0", "30", "60");
  AddRange(1, "C1", "A", 1000, 1499, 1000, "2024-10-01");  // due by age and by deadline
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.body);
    SetAnswer([&](std::size_t) { return c.reply; });
    const std::size_t before = LogText().size();
    const std::size_t posts = Returned().size();
    RunRecall();
    EXPECT_EQ(Returned().size(), posts + 2);  // both rules tried it
    EXPECT_EQ(Open(), "1");                   // open again, at the current it was sent with
    EXPECT_EQ(QueryText("select waybill_id_current from waybill_range"), "1000");
    EXPECT_EQ(Flag("C1"), "");
    for (const std::string& text : c.logged)
      EXPECT_NE(LogText().find(text, before), std::string::npos) << text << "\n" << LogText().substr(before);
  }
  // Without a back end nothing went out.
  (*file_)[{"Admin", "WebServiceHost"}] = "127.0.0.1:" + std::to_string(qgx::test::FreePort());
  Start();
  RunRecall();
  EXPECT_EQ(Open(), "1");
  EXPECT_EQ(Flag("C1"), "");

  (*file_)[{"Admin", "WebServiceHost"}] = fake_.Host();
  Start();
  SetAnswer(Confirmed);
  RunRecall();
  EXPECT_EQ(Open(), "");
}

// A return whose outcome is unknown keeps its range closed, as a kill in the
// middle of the exchange would: the back end took the post and answered
// after the time-out, or answered "ok" without a count, an "ok" the exact
// text misses, a count that is no number, or something that is no answer.
// Neither rule opens the range again, and no allocation hands out a number
// of it; the age rule marks no type, the deadline rule only after an "ok".
TEST_F(RangeRecallTest, ARangeThatMayHaveGoneBackStaysClosed) {
  const qgx::test::ScopedEnv shortTimeout("QGX_WEBSERVICE_TIMEOUT_MS", "1000");
  struct Case {
    const char* what;
    FakeBackEnd::Reply reply;
    bool late;          // answered only once the recall has given up
    long long current;  // 1000: untouched, due by age (which goes first); 1200: by the deadline only
    std::string flag;
    std::string logged;
  };
  const FakeBackEnd::Reply okWithoutCount{200, R"({"status":"ok"})"};
  const Case cases[] = {
      {"answered after the time-out", Confirmed(2), true, 1000, "", "Read timed out."},
      {"answered after the time-out, by the deadline", Confirmed(2), true, 1200, "", "Read timed out."},
      {"an ok without a count", okWithoutCount, false, 1000, "",
       "SubJobsThread.TrackingNumber_Retrieve_qbqgx.Retrieve Server connect error"},
      {"an ok without a count, by the deadline", okWithoutCount, false, 1200, "A",
       "SubJobsThread.TrackingNumber_Retrieve_qbqgx.Retrieve_Terminate Server connect error"},
      {"an ok with blanks",
       {200, R"({"status": "ok","TrackingNumber_Count":2})"},
       false,
       1000,
       "",
       "傳輸失敗，原因：不明"},
      {"a count that is no number",
       {200, R"({"status":"ok","TrackingNumber_Count":"x"})"},
       false,
       1000,
       "",
       "'x' is not a valid integer value"},
      {"no answer at all", {200, "<html>gateway timeout</html>", "text/html"}, false, 1000, "", "傳輸失敗，原因：不明"},
  };
  (*file_)[{"Admin", "MaxCountWaybillAlloc"}] = "20";
  Start();
  Rules("C1", "A", "500", "0", "30", "60");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecSql("delete from waybill_range; update customer set dispatchflag = ''");
    AddRange(1, "C1", "A", 1000, 1499, c.current, "2024-10-01");
    AddRange(2, "C1", "A", 3000, 3099, 3000, "2024-12-20");  // young
    SetAnswer([&](std::size_t) {
      FakeBackEnd::Reply reply = c.reply;
      if (c.late) reply.delay = 15s;  // well past the time-out (the transfer's low-speed check)
      return reply;
    });
    const std::size_t before = LogText().size();
    const std::size_t posts = Returned().size();
    RunRecall();
    EXPECT_EQ(Returned().size(), posts + 1);  // sent once, by the first rule that chose it
    EXPECT_EQ(Open(), "2");
    const std::string current = std::to_string(c.current);
    EXPECT_EQ(QueryText("select waybill_id_current, waybill_id_returned from waybill_range where id = 1"),
              current + "," + current);
    EXPECT_EQ(Flag("C1"), c.flag);
    const std::string log = LogText().substr(before);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // (The deadline rule counts an "ok" as a return, marked and not logged as kept.)
    if (c.flag.empty()) {
      EXPECT_NE(log.find("waybill_range id=1 stays closed from " + current + ": the back end may have taken it back."),
                std::string::npos)
          << log;
    }
    const Reply allocation =
        HttpExchange(port_, "GET", "/qgx?cmd=query_waybill_id_range&customer_id=C1&waybill_type=A&count=5");
    EXPECT_EQ(allocation.body,
              "status=OK&waybill_type=A&waybill_id=0000030003,0000030014,0000030025,0000030036,0000030040");
  }
}

// A range goes out of allocation before it travels back. While the
// deadline return of range 1 waits for a slow back end, allocations go on
// (the main database is not held: the status page answers too) and are
// served from range 2 alone; once the back end has confirmed, range 1 stays
// closed at the current it was sent with and no number of it is ever handed
// out, then or later (the allocations use up range 2, and the next one is
// refused).
TEST_F(RangeRecallTest, NoNumberOfARangeOnItsWayBackIsHandedOut) {
  (*file_)[{"Admin", "MaxCountWaybillAlloc"}] = "20";
  Start();
  Rules("C1", "A", "500", "0", "30", "60");
  AddRange(1, "C1", "A", 1000, 1499, 1200, "2024-10-01");  // due by the deadline
  AddRange(2, "C1", "A", 3000, 3099, 3000, "2024-12-20");  // young
  HeldReply held;
  SetAnswer([&](std::size_t n) {
    held.HoldFirst();
    return Confirmed(n);
  });
  auto recall = std::async(std::launch::async, [&] { RunRecall(); });
  ASSERT_TRUE(held.Arrived());

  const auto allocate = [&] {
    return HttpExchange(port_, "GET", "/qgx?cmd=query_waybill_id_range&customer_id=C1&waybill_type=A&count=20").body;
  };
  auto page = std::async(std::launch::async, [&] { return HttpExchange(port_, "GET", "/").status; });
  auto during = std::async(std::launch::async, [&] {
    std::vector<std::string> replies;
    for (int i = 0; i < 4; ++i) replies.push_back(allocate());
    return replies;
  });
  const bool pageServed = page.wait_for(20s) == std::future_status::ready;
  const bool allocServed = during.wait_for(20s) == std::future_status::ready;
  held.Release();
  recall.get();
  ASSERT_TRUE(pageServed);
  ASSERT_TRUE(allocServed);
  EXPECT_EQ(page.get(), 200);
  std::vector<std::string> replies = during.get();
  replies.push_back(allocate());  // after the return
  for (const std::string& reply : replies) {
    ASSERT_EQ(reply.rfind("status=OK&waybill_type=A&waybill_id=", 0), 0u) << reply;
    const std::string ids = reply.substr(reply.find("waybill_id=") + 11);
    for (std::size_t at = 0; at < ids.size(); at += 11) {
      const long long serial = std::stoll(ids.substr(at, 9));
      EXPECT_TRUE(serial >= 3000 && serial <= 3099) << serial << " of " << reply;
    }
  }
  // Range 2 is used up; range 1 has nothing more to give.
  EXPECT_EQ(allocate().rfind("status=ERROR", 0), 0u);
  EXPECT_EQ(Returned(), (std::vector<Numbers>{{"1200", "1499"}}));
  EXPECT_EQ(Open(), "");
  EXPECT_EQ(QueryText("select waybill_id_current from waybill_range order by id"), "1200;3099");
  EXPECT_EQ(Flag("C1"), "A");
}

// A stop while the job thread's return is on the wire: that return gets its
// reply and its range stays closed, but no further request goes out (neither
// the deadline rule of the same type nor the next type), then the thread
// ends.
TEST_F(RangeRecallTest, AStopLetsTheReturnOnTheWireFinishAndSendsNoOther) {
  ExecSql(R"(update customer set dispatchinfo = '{"data":[{"Code":"A"},{"Code":"C"}]}' where customer_id = 'C1')");
  Rules("C1", "A", "100", "0", "30", "60");
  Rules("C1", "C", "100", "0", "30", "60");
  AddRange(3, "C1", "C", 5000, 5499, 5000, "2024-10-01");  // due by age and by the deadline
  AddRange(1, "C1", "A", 1000, 1499, 1000, "2024-11-15");  // due by age
  AddRange(2, "C1", "A", 2000, 2499, 2100, "2024-10-01");  // due by the deadline
  HeldReply held;
  SetAnswer([&](std::size_t n) {
    held.HoldFirst();
    return Confirmed(n);
  });
  auto jobs = std::make_unique<FirstPassJob>(
      "", clock_, [this] { return core_.get(); },
      [](TSubJobsThread& t) { t.Events().Event_RetrieveTrackingNumber_qgx.SetEvent(); });
  jobs->Start();
  ASSERT_TRUE(held.Arrived());
  jobs->Terminate();
  held.Release();
  jobs.reset();
  EXPECT_EQ(Returned(), (std::vector<Numbers>{{"1000", "1499"}}));
  EXPECT_EQ(Open(), "2,3");
  EXPECT_EQ(Flag("C1"), "");
}

// A rule that is not an integer ends the pass of the job thread; the event
// is reset all the same.
TEST_F(RangeRecallTest, ARuleThatIsNoIntegerEndsThePass) {
  Rules("C1", "A", "", "0", "30", "60");
  AddRange(1, "C1", "A", 1000, 1499, 1000);
  RunRecall();
  EXPECT_TRUE(Returned().empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("SubJobsThread Error."), std::string::npos) << log;
  EXPECT_EQ(log.find("SubJobsThread.TrackingNumber_Retrieve_qgx() End."), std::string::npos);
}

// A customer without an open range of a type logs the age step's failure;
// the deadline step finds nothing and the other type is still served.
TEST_F(RangeRecallTest, ATypeWithoutOpenRangesIsLoggedAndTheNextTypeServed) {
  ExecSql(R"(update customer set dispatchinfo = '{"data":[{"Code":"C"},{"Code":"A"}]}' where customer_id = 'C1')");
  Rules("C1", "C", "500", "0", "30", "60");
  Rules("C1", "A", "500", "0", "30", "60");
  AddRange(1, "C1", "A", 1000, 1499, 1000);
  RunRecall();
  EXPECT_EQ(Returned(), (std::vector<Numbers>{{"1000", "1499"}}));
  EXPECT_NE(LogText().find("SubJobsThread.Retrieve_TrackingNumber_qgx.Retrieve(C1,C) Failed."), std::string::npos);
}

}  // namespace
}  // namespace qgx::gateway::test
