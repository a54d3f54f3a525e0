// The recall of the companion product's numbers (tracking_nos of
// Data/development.sqlite3) against the fake back end: batches by the Safe
// and Single rules, the deadline, what an unconfirmed batch leaves, and
// terminate_trackingnumber through the command path.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "RecallFixture.h"
#include "foundation/backend/WebService.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/commands/DispatchCommands.h"
#include "gateway/jobs/JobThreadContext.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
using qgx::test::FakeBackEnd;

constexpr char kTrackingNos[] =
    "create table tracking_nos (id integer primary key, no text, used text, style text, created_at datetime, "
    "updated_at datetime)";

class NumberRecallTest : public RecallTest {
 protected:
  void SetUp() override {
    RecallTest::SetUp();
    ExecSql(kTrackingNos, "development.sqlite3");
    Start(true);
    // The numbers are C1's all the same.
    jobs_->WithPassContext([](JobThreadContext& ctx) { ctx.LinkCustomerID() = "C2"; });
  }
  // count numbers of the style, first and on, created at created.
  void AddNumbers(int count, const std::string& style, long long first,
                  const std::string& created = "2024-11-01 09:00:00", const std::string& used = "f") {
    ExecSql("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < " + std::to_string(count) +
                ") insert into tracking_nos (no, used, style, created_at) select " + std::to_string(first) + " + i, '" +
                used + "', '" + style + "', '" + created + "' from n",
            "development.sqlite3");
  }
  void RunRecall() {
    jobs_->Events().Event_RetrieveTrackingNumber_qbqgx.SetEvent();
    jobs_->RunPass();
    EXPECT_FALSE(jobs_->Events().Event_RetrieveTrackingNumber_qbqgx.IsSet());
  }
  std::vector<Sent> Posts() const { return SentTo("/w125/Index_qbqgx"); }
  std::vector<std::size_t> Batches() const {
    std::vector<std::size_t> sizes;
    for (const Sent& s : Posts()) sizes.push_back(s.numbers.size());
    return sizes;
  }
  std::string Free(const std::string& style = "A") const {
    return QueryText("select count(*) from tracking_nos where used = 'f' and style = '" + style + "'",
                     "development.sqlite3");
  }
};

// 1,200 free numbers of type A, Safe 100, Single 500, all older than R_Day:
// two batches of 500 go back in one run, oldest first, under the login of
// the customer the numbers belong to; 200 stay and the loop ends.
TEST_F(NumberRecallTest, BatchesOfSingleGoBackWhileAWholeBatchExceedsSafe) {
  Rules("C1", "A", "500", "100", "30", "90");
  AddNumbers(700, "A", 1000000);
  AddNumbers(500, "A", 2000000, "2024-10-01 09:00:00");  // older, so they go first
  AddNumbers(5, "B", 3000000);                           // not a type of the customer
  AddNumbers(3, "A", 4000000, "2024-10-01 09:00:00", "t");
  RunRecall();

  ASSERT_EQ(Batches(), (std::vector<std::size_t>{500, 500}));
  const Sent first = Posts().front();
  EXPECT_EQ(first.numbers.front(), "2000000");
  EXPECT_EQ(first.numbers.back(), "2000499");
  EXPECT_EQ(first.login, "C1");
  EXPECT_EQ(first.token, MakeToken("C1", "k1"));
  EXPECT_EQ(Free("A"), "200");
  EXPECT_EQ(Free("B"), "5");
  EXPECT_EQ(QueryText("select count(*) from tracking_nos where updated_at = '1900/01/01'", "development.sqlite3"),
            "1000");
  const std::string log = LogText();
  EXPECT_NE(log.find("Tracking_number Remain=>A=1200"), std::string::npos);
  EXPECT_NE(log.find("SubJobsThread.TrackingNumber_Retrieve_qbqgx.Retrieve Current=200 Safe=100 Section=500  Exit."),
            std::string::npos);
  EXPECT_NE(log.find("SubJobsThread.TrackingNumber_Retrieve_qbqgx() End."), std::string::npos);
}

// Single 0: the age step takes nothing and reports no further batch.
TEST_F(NumberRecallTest, SingleZeroTakesNothingAndEndsTheLoop) {
  Rules("C1", "A", "0", "0", "0", "90");
  AddNumbers(10, "A", 1000000);
  RunRecall();
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(Free(), "10");
  EXPECT_NE(LogText().find("Retrieve Current=10 Safe=0 Section=0  Exit , not retrieve."), std::string::npos);
}

// Past T_Day every free number of the type goes in one request, whatever
// Single says; the deadline day counts whole.
TEST_F(NumberRecallTest, TheDeadlineReturnsEverythingDueInOneRequest) {
  Rules("C1", "A", "2", "100000", "0", "30");          // no surplus for the age rule
  AddNumbers(3, "A", 1000000, "2024-12-02 23:59:00");  // 30 days before 2025-01-01
  AddNumbers(2, "A", 2000000, "2024-12-03 00:01:00");
  RunRecall();
  ASSERT_EQ(Batches(), (std::vector<std::size_t>{3}));
  EXPECT_EQ(Posts().front().numbers, (std::vector<std::string>{"1000000", "1000001", "1000002"}));
  EXPECT_EQ(Free(), "2");
}

// A batch the back end miscounted or refused stays free: 499 of 500, a
// refusal or a refused login.
TEST_F(NumberRecallTest, AnUnconfirmedBatchStaysFree) {
  struct Case {
    RecallTest::Answer answer;
    std::string logged;
  };
  const Case cases[] = {
      {[](std::size_t n) { return Confirmed(n - 1); }, "傳輸失敗，原因：回傳託運單數不同步 傳出:500 回傳: 499"},
      {[](std::size_t) {
         return FakeBackEnd::Reply{200, R"({"strErr_Message":"已過期"})"};
       },
       "傳輸失敗，原因：已過期"},
      {[](std::size_t) {
         return FakeBackEnd::Reply{401, "{}"};
       },
       "HTTP/1.1 401"},
  };
  Rules("C1", "A", "500", "0", "30", "30");  // due by age and by deadline
  AddNumbers(500, "A", 1000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    SetAnswer(c.answer);
    const std::size_t before = LogText().size();
    const std::size_t posts = Posts().size();
    RunRecall();
    EXPECT_EQ(Posts().size(), posts + 2);  // both rules sent the numbers
    EXPECT_EQ(Free(), "500");
    EXPECT_NE(LogText().find(c.logged, before), std::string::npos) << LogText().substr(before);
  }
  SetAnswer(Confirmed);
  RunRecall();
  EXPECT_EQ(Free(), "0");
}

// A batch that may have gone back is marked returned by either rule, as a
// confirmed one is: the back end took the post and answered after the
// time-out, answered "ok" without a count, or answered nothing readable.
// The age rule then sends no further batch in that run.
TEST_F(NumberRecallTest, ABatchThatMayHaveGoneBackIsMarkedReturned) {
  const qgx::test::ScopedEnv shortTimeout("QGX_WEBSERVICE_TIMEOUT_MS", "1000");
  struct Case {
    const char* what;
    FakeBackEnd::Reply reply;
    bool late;         // answered only once the recall has given up
    const char* tDay;  // "90": due by age only; "0": the deadline takes what the age rule leaves
    std::vector<std::size_t> batches;
    std::string logged;
  };
  const Case cases[] = {
      {"answered after the time-out", Confirmed(500), true, "90", {500}, "Read timed out."},
      {"an ok without a count",
       {200, R"({"status":"ok"})"},
       false,
       "90",
       {500},
       "SubJobsThread.TrackingNumber_Retrieve_qbqgx.Retrieve Server connect error"},
      {"no answer at all", {200, "<html></html>", "text/html"}, false, "90", {500}, "傳輸失敗，原因：不明"},
      {"answered after the time-out, by the deadline", Confirmed(800), true, "0", {500, 800}, "Read timed out."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecSql("delete from tracking_nos", "development.sqlite3");
    fake_.ClearRequests();
    Rules("C1", "A", "500", "0", "30", c.tDay);
    AddNumbers(800, "A", 1000000);  // 61 days old
    std::atomic<int> posts{0};
    SetAnswer([&](std::size_t) {
      // There the age rule's batch is refused, and the deadline's answer is the case's.
      if (c.batches.size() > 1 && posts++ == 0) return FakeBackEnd::Reply{200, R"({"strErr_Message":"no"})"};
      FakeBackEnd::Reply reply = c.reply;
      if (c.late) reply.delay = 15s;  // well past the time-out (the transfer's low-speed check)
      return reply;
    });
    const std::size_t before = LogText().size();
    RunRecall();
    EXPECT_EQ(Batches(), c.batches);
    EXPECT_EQ(Free(), c.batches.size() > 1 ? "0" : "300");
    const std::string log = LogText().substr(before);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

// terminate_trackingnumber answers ERROR with the reason when numbers stay
// free: a back end that is down or refuses; OK once everything went back.
TEST_F(NumberRecallTest, TerminateTrackingNumberReportsNumbersThatStayedFree) {
  AddNumbers(3, "A", 1000000, "2020-01-01 09:00:00");
  struct Case {
    FakeBackEnd::Reply reply;
    std::string message;
  };
  const Case cases[] = {
      {{500, "{}"}, "HTTP/1.1 500"},
      {{200, R"({"status":"error","strErr_Message":"quota"})"}, "傳輸失敗，原因：quota"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetAnswer([&](std::size_t) { return c.reply; });
    NameValueList params, reply;
    try {
      ProcessCmd_TerminateTrackingNumber(core_->Context(), params, reply);
      ADD_FAILURE() << "no failure reported";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(Free(), "3");
  }
  const Reply failed = HttpExchange(port_, "GET", "/qgx?cmd=terminate_trackingnumber");
  EXPECT_EQ(failed.body.rfind("status=ERROR&message=", 0), 0u) << failed.body;

  SetAnswer(Confirmed);
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=terminate_trackingnumber").body, "status=OK");
  EXPECT_EQ(Free(), "0");

  // A number dated after tomorrow is not due even now: it stays, and so says the answer.
  AddNumbers(1, "A", 9000000, "2999-01-01 09:00:00");
  NameValueList params, reply;
  try {
    ProcessCmd_TerminateTrackingNumber(core_->Context(), params, reply);
    ADD_FAILURE() << "no failure reported";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "尚有 1 個 A 類託運單號未收回.");
  }
}

// terminate_trackingnumber answers ERROR whenever free numbers are left,
// counted over every type: without a customer (nothing can go back under a
// login), and with free numbers of a type that is none of the customer's
// dispatch types (only A here), which the run does not return; without a
// customer and without free numbers it answers OK.
TEST_F(NumberRecallTest, TerminateTrackingNumberCountsWhatStaysFreeOfEveryType) {
  struct Case {
    const char* what;
    std::string sql;  // on the main database before the command
    std::string style;
    std::string message;
  };
  const Case cases[] = {
      {"a type outside the dispatch types", "", "C", "尚有 3 個 C 類託運單號未收回."},
      {"no customer", "delete from customer", "A", "[customer_id]契約客戶必須先設定在QGX內."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.sql.empty()) ExecSql(c.sql);
    ExecSql("delete from tracking_nos", "development.sqlite3");
    AddNumbers(3, c.style, 1000000, "2020-01-01 09:00:00");
    NameValueList params, reply;
    try {
      ProcessCmd_TerminateTrackingNumber(core_->Context(), params, reply);
      ADD_FAILURE() << "no failure reported";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(Free(c.style), "3");
    EXPECT_TRUE(Posts().empty());
    const Reply r = HttpExchange(port_, "GET", "/qgx?cmd=terminate_trackingnumber");
    EXPECT_EQ(r.body.rfind("status=ERROR&message=", 0), 0u) << r.body;
  }
  // Without a customer but with no free number, nothing stayed.
  ExecSql("update tracking_nos set used = 't'", "development.sqlite3");
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=terminate_trackingnumber").body, "status=OK");
}

// terminate_trackingnumber returns every free number at once, also outside
// qbQGX mode and without rule rows: fewer than a batch go by the deadline
// step (T_Day 0).
TEST_F(NumberRecallTest, TerminateTrackingNumberReturnsEveryFreeNumber) {
  ExecSql(R"(update customer set dispatchinfo = '{"data":[{"Code":"A"},{"Code":"C"}]}' where customer_id = 'C1')");
  AddNumbers(300, "A", 1000000, "2020-01-01 09:00:00");
  AddNumbers(2, "C", 2000000, "2020-01-01 09:00:00");
  const Reply r = HttpExchange(port_, "GET", "/qgx?cmd=terminate_trackingnumber");
  EXPECT_EQ(r.body, "status=OK");
  EXPECT_EQ(Batches(), (std::vector<std::size_t>{300, 2}));
  EXPECT_EQ(Free("A"), "0");
  EXPECT_EQ(Free("C"), "0");
  EXPECT_NE(LogText().find("Retrieve Current=300 Safe=0 Section=500  Exit."), std::string::npos);
  EXPECT_FALSE(core_->JobThread()->Events().Event_RetrieveTrackingNumber_qbqgx.IsSet());
}

// terminate_trackingnumber while the job's own run has a batch in flight:
// the command's run waits for the batch to be confirmed and marked, so no
// number goes to the back end twice.
TEST_F(NumberRecallTest, ACommandRunBesideTheJobsRunSendsNoNumberTwice) {
  Rules("C1", "A", "500", "0", "0", "0");
  AddNumbers(1000, "A", 1000000, "2020-01-01 09:00:00");
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  SetAnswer([&](std::size_t n) {
    if (first.exchange(false)) released.wait();  // the job's first batch stays in flight
    return Confirmed(n);
  });

  auto job = std::async(std::launch::async, [&] { RunRecall(); });
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return Posts().size() == 1; }));
  auto command =
      std::async(std::launch::async, [&] { return HttpExchange(port_, "GET", "/qgx?cmd=terminate_trackingnumber"); });
  // Let the batch go once the command's run has reached its age step.
  ASSERT_TRUE(qgx::test::WaitUntil([&] {
    const std::string log = LogText();
    const std::string begin = "TrackingNumber_Retrieve_qbqgx.Retrieve(A) Begin.";
    const auto at = log.find(begin);
    return at != std::string::npos && log.find(begin, at + 1) != std::string::npos;
  }));
  release.set_value();
  job.get();
  EXPECT_EQ(command.get().body, "status=OK");

  std::set<std::string> unique;
  std::size_t sent = 0;
  for (const Sent& s : Posts()) {
    sent += s.numbers.size();
    unique.insert(s.numbers.begin(), s.numbers.end());
  }
  EXPECT_EQ(sent, 1000u);
  EXPECT_EQ(unique.size(), 1000u);
  EXPECT_EQ(Free(), "0");
}

TEST_F(NumberRecallTest, AMissingCompanionDatabaseIsLoggedAndNeverCreated) {
  std::filesystem::remove(DbPath("development.sqlite3"));
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=terminate_trackingnumber").body, "status=OK");
  EXPECT_TRUE(Posts().empty());
  EXPECT_FALSE(std::filesystem::exists(DbPath("development.sqlite3")));
  EXPECT_NE(LogText().find("ERR> Quoba Develop Sqlite File \"" + DbPath("development.sqlite3") + "\" not found."),
            std::string::npos);
}

}  // namespace
}  // namespace qgx::gateway::test
