// The tracking-number top-up against the fake back end on prepared
// databases: which customers and types are served with which amounts, what
// a granted range changes in waybill_range and update_log, and how grants of
// nothing, refusals and broken rules end a loop or a customer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "FirstPassJob.h"
#include "GatewayFixture.h"
#include "HeldReply.h"
#include "RangeGrants.h"
#include "foundation/backend/WebService.h"
#include "foundation/requests/NameValueList.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/Jobs.h"
#include "gateway/jobs/SubJobsThread.h"
#include "gateway/numbers/WaybillID.h"
#include "support/FakeBackEnd.h"
#include "support/ManualClock.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
using qgx::test::FakeBackEnd;
using Lines = std::vector<std::string>;

class TopUpTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    (*file_)[{"Admin", "MaxCountWaybillAlloc"}] = "20";
    core_ = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
    jobs_ = std::make_unique<TSubJobsThread>(backEnd_.Host(), 1, false,
                                             TSubJobsThreadOptions{&clock_, [this] { return core_.get(); }, false});
  }
  void TearDown() override {
    jobs_.reset();
    core_.reset();
    GatewayTest::TearDown();
  }

  // A customer with its dispatch types ("" stores an empty reply).
  void Customer(const std::string& id, const std::string& authCode, const Lines& types) const {
    std::string dispatchinfo;
    for (const auto& t : types)
      dispatchinfo += std::string(dispatchinfo.empty() ? "" : ",") + R"({"Code":")" + t + "\"}";
    if (!types.empty()) dispatchinfo = R"({"STATUS":"OK","data":[)" + dispatchinfo + "]}";
    ExecSql(
        "insert into customer (customer_id, customer_name, auth_code, verified, is_zqv_customer, dispatchinfo) "
        "values ('" +
        id + "', 'name', '" + authCode + "', 1, 0, '" + dispatchinfo + "')");
  }
  // The rule row of a customer and type as the customer check stores it.
  void Rules(const std::string& id, const std::string& type, const std::string& safe, const std::string& dFlag) const {
    ExecSql("insert into system_config (code, data) values ('" + id + type + R"(', '{"STATUS":"OK","data":[{"Code":")" +
            type + R"(","Single":"500","Safe":")" + safe + R"(","D_Flag":")" + dFlag + R"("}]}'))");
  }
  // An open range of kind 1 with count numbers left.
  void Open(const std::string& id, const std::string& type, int start, int count, int kind = 1) const {
    ExecSql(
        "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current, waybill_id_kind) values ('" +
        id + "', '" + type + "', " + std::to_string(start) + ", " + std::to_string(start + count + 9) + ", " +
        std::to_string(start + 10) + ", " + std::to_string(kind) + ")");
  }
  std::string Remain(const std::string& id, const std::string& type) const {
    return std::to_string(GetWaybillRemain(core_->Context(), id, type));
  }
  std::string UpdateLog() const { return QueryText("select log_type, log from update_log order by rowid"); }
  std::size_t Count(const std::string& text) const {
    const std::string log = LogText();
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  FakeBackEnd backEnd_;
  RangeGrants grants_{backEnd_};
  qgx::test::ManualClock clock_;
  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
  std::unique_ptr<TSubJobsThread> jobs_;
};

// For ten numbers of A the customer's other types with D_Flag "false" are
// topped up to ten as well; a type with any other D_Flag is left alone, and
// so is every other customer.
TEST_F(TopUpTest, AnExplicitTopUpServesEveryTypeWhoseDFlagIsFalse) {
  Customer("C1", "k1", {"A", "C", "G", "E"});
  Rules("C1", "A", "0", "false");
  Rules("C1", "C", "0", "false");
  Rules("C1", "G", "0", "true");
  Rules("C1", "E", "0", "");
  Open("C1", "A", 1, 2);
  Open("C1", "C", 50, 3);
  Customer("C2", "k2", {"A"});
  Rules("C2", "A", "100", "false");
  grants_.Queue("C1", "A", RangeLine(100, 104));
  grants_.Queue("C1", "A", RangeLine(200, 209));
  grants_.Queue("C1", "C", RangeLine(300, 311));
  grants_.Always("C1", "G", RangeLine(400, 499));
  grants_.Always("C2", "A", RangeLine(500, 599));

  jobs_->RequestWaybillTopUp("C1", "A", 10);

  // The explicit top-up sends 0 as its remaining count.
  EXPECT_EQ(RangeRequests(backEnd_), (Lines{"C1,A,0", "C1,A,0", "C1,C,0"}));
  EXPECT_EQ(QueryParam(backEnd_.RequestsTo(kNewRangePath).at(0), "token"), MakeToken("C1", "k1"));
  EXPECT_EQ(Remain("C1", "A"), "17");
  EXPECT_EQ(Remain("C1", "C"), "15");
  EXPECT_EQ(Remain("C1", "G"), "0");
  EXPECT_EQ(Remain("C2", "A"), "0");
  EXPECT_EQ(QueryText("select waybill_type, waybill_id_start, waybill_id_end, waybill_id_current, full, "
                      "waybill_id_kind from waybill_range where waybill_id_start >= 100 order by id"),
            "A,100,104,100,0,1;A,200,209,200,0,1;C,300,311,300,0,1");
  EXPECT_EQ(UpdateLog(),
            "1,自動補充託運單號(契客代號=[C1]A,100~104);1,自動補充託運單號(契客代號=[C1]A,200~209);"
            "1,自動補充託運單號(契客代號=[C1]C,300~311)");
  const std::string log = LogText();
  for (const char* line :
       {"REC> SubJobsThread.UpdateWaybillIDRange_New() Begin.", "REC> CustomerID =>C1,Code=>A,ReqAmount=>10",
        "REC> Update Customer waybill range. Customer=[C1], A=100~104", "REC> 更新 C1 單據種類改為 =>1",
        "REC> 已更新C1託運單號，A類託運單剩餘17個.", "REC> 已更新C1託運單號，C類託運單剩餘15個.",
        "REC> 已更新C1託運單號，G類託運單剩餘個.", "REC> SubJobsThread.UpdateWaybillIDRange_New() End."})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("WaybillIDRange_New() Failed."), std::string::npos) << log;
  EXPECT_FALSE(jobs_->Events().Event_UpdateWaybillIDRange_New.IsSet());
}

// The first range of kind 2 closes every open kind-1 range of the customer,
// of every type, before it is stored; other customers keep theirs. The
// count is read again afterwards, so the customer's type C, now empty, is
// topped up too.
TEST_F(TopUpTest, AKindTwoGrantClosesTheCustomersOpenKindOneRanges) {
  Customer("C1", "k1", {"A", "C"});
  Rules("C1", "A", "0", "false");
  Rules("C1", "C", "0", "false");
  Open("C1", "A", 1, 3);
  Open("C1", "C", 1000, 100);
  ExecSql("update waybill_range set full = 1 where id = 1");
  Open("C1", "A", 2000, 3);
  Customer("C2", "k2", {"A"});
  Open("C2", "A", 5000, 50);
  grants_.Queue("C1", "A", RangeLine(201, 300, 2));
  grants_.Queue("C1", "C", RangeLine(301, 400, 2));

  jobs_->RequestWaybillTopUp("C1", "A", 10);

  EXPECT_EQ(RangeRequests(backEnd_), (Lines{"C1,A,0", "C1,C,0"}));
  EXPECT_EQ(QueryText("select customer_id, waybill_type, waybill_id_start, waybill_id_current, full, waybill_id_kind "
                      "from waybill_range order by id"),
            "C1,A,1,11,1,1;C1,C,1000,1010,1,1;C1,A,2000,2010,1,1;C2,A,5000,5010,0,1;"
            "C1,A,201,201,0,2;C1,C,301,301,0,2");
  EXPECT_EQ(Remain("C1", "A"), "100");
  EXPECT_EQ(Remain("C1", "C"), "100");
  EXPECT_EQ(Remain("C2", "A"), "50");
  EXPECT_NE(LogText().find("REC> 更新 C1 單據種類改為 =>2"), std::string::npos);
  EXPECT_EQ(UpdateLog(), "1,自動補充託運單號(契客代號=[C1]A,201~300);1,自動補充託運單號(契客代號=[C1]C,301~400)");

  // A number of the new kind is twelve characters long.
  NameValueList request, reply;
  for (const char* item : {"customer_id=C1", "waybill_type=A", "count=2"}) request.Add(item);
  ProcessCmd_QueryWaybillIDRange(core_->Context(), request, reply);
  EXPECT_EQ(reply.Values("waybill_id"), "000000002013,000000002024");
}

// A grant of nothing, a zero, an inverted or a single-number range stores
// nothing and ends the loop after its one request, with its update_log row,
// in an explicit and in a periodic run; the back end would answer the same
// for ever.
TEST_F(TopUpTest, AGrantThatStoresNothingEndsTheLoopAtOnce) {
  Customer("C1", "k1", {"A"});
  Rules("C1", "A", "50", "false");
  Open("C1", "A", 1, 4);
  struct Case {
    std::string message, range;
  };
  const Case cases[] = {{"", "0~0"},
                        {RangeLine(0, 0), "0~0"},
                        {RangeLine(500, 100), "500~100"},
                        {RangeLine(7, 7), "7~7"},
                        {"not a range line", "0~0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range + " from " + c.message);
    ExecSql("delete from update_log");
    backEnd_.ClearRequests();
    grants_.Always("C1", "A", c.message);
    jobs_->RequestWaybillTopUp("C1", "A", 10);
    jobs_->RequestWaybillTopUp("ALL", "", 0);
    // The periodic run sends what is open.
    EXPECT_EQ(RangeRequests(backEnd_), (Lines{"C1,A,0", "C1,A,4"}));
    const std::string row = "1,自動補充託運單號(契客代號=[C1]A," + c.range + ")";
    EXPECT_EQ(UpdateLog(), row + ";" + row);
    EXPECT_EQ(QueryText("select count(*) from waybill_range"), "1");
    EXPECT_EQ(Remain("C1", "A"), "4");
    EXPECT_FALSE(jobs_->Events().Event_UpdateWaybillIDRange_New.IsSet());
  }
  EXPECT_EQ(Count("REC> 已更新C1託運單號，A類託運單剩餘4個."), 2 * std::size(cases));
  EXPECT_EQ(LogText().find("WaybillIDRange_New() Failed."), std::string::npos);
}

// A back end that grants two numbers at a time never brings a Safe level of
// 1000 within reach: the type gets its bounded number of requests, each
// sending the count the last grant left, and the next type is served.
TEST_F(TopUpTest, RequestsPerTypeAndRunAreBounded) {
  Customer("C1", "k1", {"A", "C"});
  Rules("C1", "A", "1000", "false");
  Rules("C1", "C", "5", "false");
  for (int i = 0; i < 30; ++i) grants_.Queue("C1", "A", RangeLine(1000 + 10 * i, 1001 + 10 * i));
  grants_.Queue("C1", "C", RangeLine(100, 199));

  jobs_->RequestWaybillTopUp("ALL", "", 0);

  Lines expected;
  for (int i = 0; i < jobs::kMaxRangeRequestsPerType; ++i) expected.push_back("C1,A," + std::to_string(2 * i));
  expected.push_back("C1,C,0");
  EXPECT_EQ(RangeRequests(backEnd_), expected);
  EXPECT_EQ(Remain("C1", "A"), std::to_string(2 * jobs::kMaxRangeRequestsPerType));
  EXPECT_EQ(Remain("C1", "C"), "100");
}

// A periodic run serves the customers in the order of their lowest count,
// one without any open range first. A customer whose Safe rule is missing,
// or whom the back end refuses, ends with its failure logged before its next
// type, and the customers after it are still served; a customer without an
// authorisation code is never served.
TEST_F(TopUpTest, AFailingCustomerIsLoggedAndTheNextOneStillServed) {
  const Lines types = {"A", "C", "E", "G"};
  Customer("C1", "k1", {"A"});
  for (const auto& t : types) Open("C1", t, 100, 10);
  Rules("C1", "A", "50", "false");
  Customer("C2", "k2", {"A", "C"});
  Rules("C2", "C", "50", "false");
  Customer("C3", "k3", {"A"});
  for (const auto& t : types) Open("C3", t, 100, 5);
  Rules("C3", "A", "20", "false");
  Customer("C4", "", {"A"});
  Rules("C4", "A", "20", "false");
  grants_.Always("C1", "A", RangeLine(1000, 1099));
  grants_.Always("C2", "C", RangeLine(2000, 2099));
  grants_.Always("C3", "A", "refuse:no quota");
  grants_.Always("C4", "A", RangeLine(4000, 4099));

  jobs_->RequestWaybillTopUp("ALL", "", 0);

  EXPECT_EQ(RangeRequests(backEnd_), (Lines{"C3,A,5", "C1,A,10"}));
  EXPECT_EQ(Remain("C1", "A"), "110");
  EXPECT_EQ(Remain("C2", "C"), "0");
  const std::string log = LogText();
  const auto c2 = log.find("REC> C2 data =>");
  const auto c3 = log.find("REC> C3 data =>");
  const auto c1 = log.find("REC> C1 data =>");
  ASSERT_NE(c1, std::string::npos);
  EXPECT_LT(c2, c3);
  EXPECT_LT(c3, c1);
  EXPECT_EQ(log.find("REC> C4 data =>"), std::string::npos);
  EXPECT_EQ(Count("SubJobsThread.UpdateCustomerWaybillIDRange_New() Failed."), 2u);
  EXPECT_NE(log.find("'' is not a valid integer value"), std::string::npos) << log;
  EXPECT_NE(log.find(R"(WebService Response: "no quota")"), std::string::npos) << log;
  EXPECT_NE(log.find("REC> 已更新C1託運單號，A類託運單剩餘110個."), std::string::npos);
  EXPECT_EQ(log.find("REC> 已更新C2"), std::string::npos);
  EXPECT_EQ(log.find("REC> 已更新C3"), std::string::npos);
  EXPECT_EQ(log.find("UpdateWaybillIDRange_New() Failed."), std::string::npos);
}

// A grant that holds a number any customer already has is refused: the
// back end's repeat of a grant (a retry after a lost reply), a range that
// overlaps an open one of any type, or numbers handed out of a closed one,
// the customer's own or another's (a tracking number names one parcel).
// Numbers the back end took back unused may come again, and the same
// serials of another kind are other numbers. A grant whose serials make no
// number of its kind (below 1, or longer than its numbers keep) is refused
// too. A refused grant keeps its update_log row and ends the loop like a
// grant of nothing.
TEST_F(TopUpTest, AGrantOfNumbersAnyCustomerHoldsIsRefused) {
  Customer("C1", "k1", {"A"});
  Rules("C1", "A", "1000", "false");
  struct Case {
    const char* what;
    std::string held;  // rows of waybill_range before the run
    Lines grants;
    std::string stored;  // start, end of the rows the run added
  };
  const std::string row =
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, waybill_id_current, "
      "full) values ";
  const Case cases[] = {
      {"the same grant twice",
       "",
       {RangeLine(340000001, 340000010), RangeLine(340000001, 340000010)},
       "340000001,340000010"},
      {"inside an open range of another type", row + "('C1', 'C', 500, 599, 520, 0)", {RangeLine(550, 650)}, ""},
      {"overlapping a used-up range", row + "('C1', 'A', 100, 199, 199, 1)", {RangeLine(150, 249)}, ""},
      {"numbers handed out of a recalled range", row + "('C1', 'A', 100, 199, 120, 1)", {RangeLine(110, 130)}, ""},
      {"a range recalled untouched", row + "('C1', 'A', 100, 199, 100, 1)", {RangeLine(100, 199)}, "100,199"},
      {"the returned rest of a range", row + "('C1', 'A', 100, 199, 150, 1)", {RangeLine(150, 199)}, "150,199"},
      {"another customer's open range", row + "('C2', 'A', 100, 199, 100, 0)", {RangeLine(150, 249)}, ""},
      {"numbers handed out of another customer's closed range",
       row + "('C2', 'C', 100, 199, 120, 1)",
       {RangeLine(110, 130)},
       ""},
      {"the returned rest of another customer's range",
       row + "('C2', 'A', 100, 199, 150, 1)",
       {RangeLine(150, 199)},
       "150,199"},
      // Serials of another kind make other numbers.
      {"the same serials of another kind",
       "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, waybill_id_current, "
       "full, waybill_id_kind) values ('C2', 'A', 100, 199, 120, 0, 2)",
       {RangeLine(150, 249)},
       "150,249"},
      // Serials that make no number of their kind.
      {"a start below 1", "", {"X-00000005X000000100X1"}, ""},
      {"more digits than a number of kind 1 keeps", "", {"X00000000001X10000000000X1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecSql("delete from waybill_range; delete from update_log;" + c.held);
    backEnd_.ClearRequests();
    for (const auto& grant : c.grants) grants_.Queue("C1", "A", grant);
    const std::string before = QueryText("select ifnull(max(id), 0) from waybill_range");
    jobs_->RequestWaybillTopUp("ALL", "", 0);
    EXPECT_EQ(QueryText("select waybill_id_start, waybill_id_end from waybill_range where id > " + before), c.stored);
    // One request more than was stored: the loop ended at the refusal (or
    // at the grant of nothing after a stored one).
    EXPECT_EQ(backEnd_.RequestsTo(kNewRangePath).size(), c.stored.empty() ? 1u : 2u);
    EXPECT_EQ(QueryText("select count(*) from update_log"), c.stored.empty() ? "1" : "2");
  }
  EXPECT_NE(LogText().find("ERR> Refused waybill range. Customer=[C1], A=340000001~340000010 overlaps numbers the "
                           "customer already holds."),
            std::string::npos)
      << LogText();
  EXPECT_NE(
      LogText().find("ERR> Refused waybill range. Customer=[C1], A=150~249 overlaps numbers customer [C2] holds."),
      std::string::npos)
      << LogText();
  EXPECT_NE(LogText().find("ERR> Refused waybill range. Customer=[C1], A=-5~100 makes no tracking numbers of kind 1."),
            std::string::npos)
      << LogText();
  EXPECT_NE(LogText().find("ERR> Refused waybill range. Customer=[C1], A=1~10000000000 makes no tracking numbers of "
                           "kind 1."),
            std::string::npos)
      << LogText();
  EXPECT_EQ(LogText().find("UpdateCustomerWaybillIDRange_New() Failed."), std::string::npos);
}

// A stop while the job thread's range request is on the wire: the request
// gets its reply and the grant is stored, but the top-up asks for no more
// (15 wanted, 10 stored); then the thread ends.
TEST_F(TopUpTest, AStopLetsTheTopUpOfTheJobThreadFinish) {
  Customer("C1", "k1", {"A"});
  Rules("C1", "A", "15", "false");
  HeldReply held;
  std::atomic<int> requests{0};
  backEnd_.SetResponder(kNewRangePath, [&](const FakeBackEnd::Request&) {
    const int n = ++requests;
    held.HoldFirst();
    const std::string line = n == 1 ? RangeLine(1000, 1009) : n == 2 ? RangeLine(2000, 2009) : "";
    return FakeBackEnd::Reply{200, R"({"state":true,"message":")" + line + "\"}"};
  });
  auto jobs = std::make_unique<FirstPassJob>(
      backEnd_.Host(), clock_, [this] { return core_.get(); },
      [](TSubJobsThread& t) { t.RequestWaybillTopUp("ALL", "", 0); });
  jobs->Start();
  ASSERT_TRUE(held.Arrived());
  jobs->Terminate();
  held.Release();
  jobs.reset();
  // The grant on the wire is stored; no further request follows the stop.
  EXPECT_EQ(requests.load(), 1);
  EXPECT_EQ(QueryText("select waybill_id_start, waybill_id_end from waybill_range order by id"), "1000,1009");
  EXPECT_EQ(Remain("C1", "A"), "10");
}

// Each customer has its own exchange lock: while one customer's exchange is
// under way (a recall on the wire holds it so), another customer's top-up
// gets its range at once; the same customer's waits until it is over.
TEST_F(TopUpTest, AnotherCustomersExchangeDoesNotHoldATopUp) {
  Customer("C1", "k1", {"A"});
  Rules("C1", "A", "10", "false");
  Customer("C2", "k2", {"A"});
  Rules("C2", "A", "10", "false");
  grants_.Queue("C1", "A", RangeLine(1000, 1019));
  grants_.Queue("C2", "A", RangeLine(2000, 2019));
  TWaybillNumbers::ExchangeLock exchange(core_->Numbers(), "C1");

  auto other = std::async(std::launch::async, [&] { jobs_->RequestWaybillTopUp("C2", "A", 10); });
  ASSERT_EQ(other.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(Remain("C2", "A"), "20");

  auto same = std::async(std::launch::async, [&] { jobs_->RequestWaybillTopUp("C1", "A", 10); });
  EXPECT_EQ(same.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(Remain("C1", "A"), "0");
  exchange.unlock();
  ASSERT_EQ(same.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(Remain("C1", "A"), "20");
}

// Without a back-end host only the Begin and End lines are written; without
// a queued top-up the pass's job does nothing at all, the event set or not.
TEST_F(TopUpTest, NothingIsRequestedOfflineOrWithoutTheEvent) {
  Customer("C1", "k1", {"A"});
  Rules("C1", "A", "50", "false");
  grants_.Always("C1", "A", RangeLine(1000, 1099));

  jobs_->RunJob("UpdateWaybillIDRange_New");
  EXPECT_EQ(Count("UpdateWaybillIDRange_New() Begin."), 0u);
  jobs_->Events().Event_UpdateWaybillIDRange_New.SetEvent();
  jobs_->RunJob("UpdateWaybillIDRange_New");
  EXPECT_EQ(Count("UpdateWaybillIDRange_New() Begin."), 0u);
  EXPECT_TRUE(jobs_->Events().Event_UpdateWaybillIDRange_New.IsSet());

  TSubJobsThread offline("", 1, false, {&clock_, [this] { return core_.get(); }, false});
  offline.RequestWaybillTopUp("ALL", "", 0);
  EXPECT_EQ(Count("REC> SubJobsThread.UpdateWaybillIDRange_New() Begin."), 1u);
  EXPECT_EQ(Count("REC> SubJobsThread.UpdateWaybillIDRange_New() End."), 1u);
  EXPECT_TRUE(backEnd_.RequestsTo(kNewRangePath).empty());
  EXPECT_EQ(UpdateLog(), "");

  // A queued top-up is run with its customer, and the event reset.
  jobs_->QueueWaybillTopUp("C1", "A", 10);
  jobs_->RunJob("UpdateWaybillIDRange_New");
  EXPECT_EQ(RangeRequests(backEnd_), Lines{"C1,A,0"});
  EXPECT_FALSE(jobs_->Events().Event_UpdateWaybillIDRange_New.IsSet());
}

}  // namespace
}  // namespace qgx::gateway::test
