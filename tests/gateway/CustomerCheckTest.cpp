// The customer check against the fake back end: which customers are checked,
// the link-customer choice, the verified and zqv flags, the stored dispatch
// rules, the columns it adds and the daily version report.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FirstPassJob.h"
#include "GatewayFixture.h"
#include "HeldReply.h"
#include "foundation/backend/BackEndQueries.h"
#include "foundation/backend/WebService.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/SubJobsThread.h"
#include "support/FakeBackEnd.h"
#include "support/ManualClock.h"

namespace qgx::gateway::test {
namespace {

using qgx::test::FakeBackEnd;
using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Param(const FakeBackEnd::Request& r, const std::string& name) {
  for (const auto& [key, value] : FakeBackEnd::DecodeForm(r.query))
    if (key == name) return value;
  return {};
}

// The job thread; the tests run its customer check and read its link
// customer as a job of its pass does.
using CheckingThread = TSubJobsThread;

void CustomerCheck(CheckingThread& jobs, bool upload) {
  jobs.WithPassContext([upload](JobThreadContext& ctx) { ctx.CustomerCheck(upload); });
}
void EnsureLinkCustomer(CheckingThread& jobs) {
  jobs.WithPassContext([](JobThreadContext& ctx) { ctx.EnsureLinkCustomer(); });
}
BackEndLogin Link(CheckingThread& jobs) {
  BackEndLogin login;
  jobs.WithPassContext([&login](JobThreadContext& ctx) { login = ctx.LinkLogin(); });
  return login;
}

// One customer as the fake back end knows it: its zqv answer, its dispatch
// types, or a refusal of its login.
struct BackEndCustomer {
  bool refused = false;
  bool zqv = false;
  std::string types = R"({"STATUS":"OK","data":[{"Code":"A","D_Flag":"false"}]})";
};

class CustomerCheckTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    // Each path answers by the request's login (and type): rules that name
    // the customer, so that a row stored for the wrong customer shows.
    backEnd_.SetResponder("/quoba_tracking_numbers/is_zqv.json", [this](const FakeBackEnd::Request& r) {
      const BackEndCustomer c = Known(Param(r, "login"));
      if (c.refused) return FakeBackEnd::Reply{401, "{}"};
      return FakeBackEnd::Reply{200, c.zqv ? R"({"zqv": true})" : R"({"zqv":false})"};
    });
    backEnd_.SetResponder("/Customers/GetDispatchType_3G", [this](const FakeBackEnd::Request& r) {
      const BackEndCustomer c = Known(Param(r, "login"));
      if (c.refused) return FakeBackEnd::Reply{401, "{}"};
      return FakeBackEnd::Reply{200, c.types};
    });
    backEnd_.SetResponder("/Customers/DispatchInfo_3G", [](const FakeBackEnd::Request& r) {
      const std::string type = Param(r, "Type");
      return FakeBackEnd::Reply{200, R"({"STATUS":"OK","data":[{"Code":")" + type +
                                         R"(","Single":"500","Safe":"200","R_Day":"30","T_Day":"60",)"
                                         R"("D_Flag":"false","Owner":")" +
                                         Param(r, "login") + R"("}]})"};
    });
    backEnd_.SetResponder("/Customers/DispatchLimit_3G", [](const FakeBackEnd::Request& r) {
      return FakeBackEnd::Reply{
          200, R"({"STATUS":"OK","data":[{"Code":")" + Param(r, "Type") + R"(","Limit":"1000","Taken":"10"}]})"};
    });
    backEnd_.SetJson("/customer_connections", R"({"status":"ok"})");
  }
  void TearDown() override {
    jobs_.reset();
    core_.reset();
    GatewayTest::TearDown();
  }

  BackEndCustomer Known(const std::string& login) {
    std::lock_guard lock(mutex_);
    return customers_[login];
  }
  void Know(const std::string& login, BackEndCustomer c) {
    std::lock_guard lock(mutex_);
    customers_[login] = std::move(c);
  }

  CheckingThread& Jobs(bool qbQGX = false) {
    jobs_.reset();
    core_.reset();
    core_ = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
    jobs_ = std::make_unique<CheckingThread>(backEnd_.Host(), 1, qbQGX,
                                             TSubJobsThreadOptions{&clock_, [this] { return core_.get(); }, false});
    return *jobs_;
  }
  // The tag of a stored rule row (row code, type letter).
  std::string Rule(const std::string& code, const std::string& type, const std::string& tag) const {
    std::string value;
    GetDispatchValue(QueryText("select data from system_config where code = '" + code + "'"), type, tag, value);
    return value;
  }
  std::vector<std::string> Logins(const std::string& path) const {
    std::vector<std::string> logins;
    for (const auto& r : backEnd_.RequestsTo(path)) logins.push_back(Param(r, "login"));
    return logins;
  }

  FakeBackEnd backEnd_;
  qgx::test::ManualClock clock_;
  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
  std::unique_ptr<CheckingThread> jobs_;
  std::mutex mutex_;
  std::map<std::string, BackEndCustomer> customers_;
};

// In the order of the row id: a refused login is set unverified and the next
// customer is still checked; a customer without a code is left alone; the
// answered customer with the lowest id becomes the link.
TEST_F(CustomerCheckTest, ChecksEveryCustomerWithACodeAndLinksTheLowestIdAnswered) {
  ExecSql(
      "insert into customer (id, customer_id, auth_code, verified, is_zqv_customer, dispatchinfo) values "
      "(1, 'C5', 'K5', 0, 1, ''), (2, 'C2', 'K2', 1, 1, 'old'), (3, 'C3', '', 1, 1, 'kept'), "
      "(4, 'C1', 'K1', 0, 0, '');"
      "insert into system_config (code, data) values ('C2A', 'old rules')");
  Know("C5", {});
  Know("C2", {.refused = true});
  Know("C1", {.zqv = true, .types = R"({"STATUS":"OK","data":[{"Code":"A"},{"Code":"B"}]})"});
  CheckingThread& jobs = Jobs();
  CustomerCheck(jobs, false);

  EXPECT_EQ(Link(jobs).customerId, "C5");
  EXPECT_EQ(Link(jobs).authCode, "K5");
  EXPECT_EQ(QueryText("select customer_id, verified, is_zqv_customer, dispatchinfo from customer order by id"),
            "C5,1,0," + Known("C5").types + ";C2,0,1,old;C3,1,1,kept;C1,1,1," + Known("C1").types);
  EXPECT_EQ(Logins("/quoba_tracking_numbers/is_zqv.json"), (std::vector<std::string>{"C5", "C2", "C1"}));
  const auto zqv = backEnd_.RequestsTo("/quoba_tracking_numbers/is_zqv.json");
  EXPECT_EQ(Param(zqv.at(2), "token"), MakeToken("C1", "K1"));
  EXPECT_EQ(Logins("/customer_connections"), std::vector<std::string>{});  // no report without Upload

  // The rows that the allocation, the top-up and the recall read, per type.
  EXPECT_EQ(QueryText("select code from system_config order by code"), "C1A;C1B;C1TA;C1TB;C2A;C5A;C5TA");
  EXPECT_EQ(QueryText("select data from system_config where code = 'C2A'"), "old rules");
  for (const auto& [code, type] : {std::pair{"C5", "A"}, {"C1", "A"}, {"C1", "B"}}) {
    const std::string row = std::string(code) + type;
    EXPECT_EQ(Rule(row, type, "Owner"), code);
    EXPECT_EQ(Rule(row, type, "Single"), "500");
    EXPECT_EQ(Rule(row, type, "Safe"), "200");
    EXPECT_EQ(Rule(row, type, "R_Day"), "30");
    EXPECT_EQ(Rule(row, type, "T_Day"), "60");
    EXPECT_EQ(Rule(row, type, "D_Flag"), "false");
    const std::string limits = std::string(code) + "T" + type;
    EXPECT_EQ(Rule(limits, type, "Limit"), "1000");
    EXPECT_EQ(Rule(limits, type, "Taken"), "10");
  }
  std::string safe;
  core_->GetSystemConfigTag("C1", "B", "Safe", safe);
  EXPECT_EQ(safe, "200");

  const std::string log = LogText();
  EXPECT_NE(log.find("ERR> SubJobsThread.CustomerCheck() CheckIsZQVCustomer() Failed."), std::string::npos);
  EXPECT_NE(log.find("ERR> SubJobsThread.CustomerCheck() getDispatchType() Failed."), std::string::npos);
  EXPECT_NE(log.find("REC> update dispatchtype data"), std::string::npos);
  EXPECT_NE(log.find("REC> clear dispatchinfo C1B"), std::string::npos);
  EXPECT_NE(log.find("REC> add dispatchtaken C1TB"), std::string::npos);
  EXPECT_NE(log.find("REC> Check_dispatchinfo have dispatchinfo"), std::string::npos);
  // Neither a code nor a token in the log; the folder's random name may hold
  // any two letters, so it is taken out first.
  const std::string folder = dir_.path().string();
  std::string withoutFolder = log;
  for (auto at = withoutFolder.find(folder); at != std::string::npos; at = withoutFolder.find(folder, at))
    withoutFolder.erase(at, folder.size());
  EXPECT_EQ(withoutFolder.find("K5"), std::string::npos);
  EXPECT_EQ(log.find(MakeToken("C5", "K5")), std::string::npos);
}

// A dispatch-type reply that passes the status test verifies the customer
// even with an empty type list; one that does not leaves its rules alone.
TEST_F(CustomerCheckTest, TheStatusTextOfTheDispatchTypesDecidesTheVerification) {
  struct Case {
    const char* reply;
    const char* customer;  // verified, dispatchinfo
    const char* rows;      // none written, none removed
  };
  for (const Case& c : {Case{R"({"STATUS":"OK","data":[]})", "1,{\"STATUS\":\"OK\",\"data\":[]}", "C9A,x"},
                        Case{R"({"data":[{"Code":"A"}]})", "0,before", "C9A,x"},
                        Case{R"({"STATUS":"ERROR","data":[{"Code":"A"}]})", "0,before", "C9A,x"}}) {
    ExecSql(
        "delete from customer; delete from system_config;"
        "insert into customer (id, customer_id, auth_code, verified, dispatchinfo) values (1, 'C9', 'K9', 1, "
        "'before'); insert into system_config (code, data) values ('C9A', 'x')");
    Know("C9", {.types = c.reply});
    backEnd_.ClearRequests();
    CustomerCheck(Jobs(), false);
    EXPECT_EQ(QueryText("select verified, dispatchinfo from customer"), c.customer) << c.reply;
    EXPECT_EQ(QueryText("select code, data from system_config"), c.rows) << c.reply;
    EXPECT_EQ(backEnd_.RequestsTo("/Customers/DispatchInfo_3G").size(), 0u) << c.reply;
  }
}

// A main database without the two columns gets them at the first check and
// adds nothing at the next one.
TEST_F(CustomerCheckTest, AddsTheTwoColumnsOnce) {
  ExecSql(
      "drop table customer; create table customer (id integer primary key, customer_id text, "
      "customer_name text, auth_code text, verified integer, is_zqv_customer integer);"
      "insert into customer (id, customer_id, auth_code) values (1, 'C5', 'K5')");
  Know("C5", {});
  CheckingThread& jobs = Jobs();
  CustomerCheck(jobs, false);
  EXPECT_EQ(QueryText("select verified, dispatchinfo, ifnull(dispatchflag, '-') from customer"),
            "1," + Known("C5").types + ",-");
  CustomerCheck(jobs, false);
  const std::string log = LogText();
  for (const char* line : {"REC> Check_dispatchType() Begin.", "REC> Check_dispatchinfo count => 0",
                           "REC> Check_dispatchinfo not have dispatchinfo", "REC> Check_dispatchType()  End.",
                           "REC> Create_dispatchinfo Added dispatchinfo column", "REC> Create_dispatchType()  End.",
                           "REC> Check_dispatch_flag count => 0", "REC> Check_dispatchflag not have dispatch_flag",
                           "REC> Create_dispatchflag Added dispatchflag column", "REC> Check_dispatchinfo count => 1",
                           "REC> Check_dispatchinfo have dispatchinfo", "REC> Check_dispatchflag have dispatch_flag"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  const auto added = log.find("Added dispatchinfo column");
  EXPECT_EQ(log.find("Added dispatchinfo column", added + 1), std::string::npos);
}

// In qbQGX mode an unanswered customer makes the test customer the link,
// even after an answered one; outside it, and without both test settings,
// the first answered customer stays the link.
TEST_F(CustomerCheckTest, TheTestCustomerStandsInForAnUnansweredLoginInQbqgxMode) {
  struct Case {
    bool qbQGX;
    const char* testAuth;
    const char* link;
  };
  ExecSql(
      "insert into customer (id, customer_id, auth_code) values (1, 'C1', 'K1'), (2, 'C2', 'K2'), "
      "(3, 'C3', 'K3')");
  Know("C1", {});
  Know("C2", {.refused = true});
  Know("C3", {});
  for (const Case& c : {Case{true, "TK", "TEST9"}, Case{false, "TK", "C1"}, Case{true, "", "C1"}}) {
    (*file_)[{"Admin", "TestCustomerID"}] = "TEST9";
    (*file_)[{"Admin", "TestAuthCode"}] = c.testAuth;
    CheckingThread& jobs = Jobs(c.qbQGX);
    CustomerCheck(jobs, false);
    EXPECT_EQ(Link(jobs).customerId, c.link) << c.qbQGX << c.testAuth;
    EXPECT_EQ(Link(jobs).authCode, std::string(c.link) == "TEST9" ? "TK" : "K1");
  }
}

// The daily report: one POST per verified customer, login and token in the
// URL, the form fields in their order with the remaining counts per type.
TEST_F(CustomerCheckTest, TheVersionReportCarriesItsFieldsInOrder) {
  ExecSql(
      "insert into customer (id, customer_id, auth_code) values (1, 'C5', 'K5'), (2, 'C2', 'K2');"
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current, full) values ('C5', 'A', 1, 100, 11, 0), ('C5', 'A', 200, 209, 200, 0), "
      "('C5', 'G', 1, 5, 1, 1), ('C5', 'E', 1, 3, 3, 0), ('C2', 'B', 1, 9, 1, 0)");
  Know("C5", {});
  Know("C2", {.refused = true});
  for (const bool qbQGX : {false, true}) {
    backEnd_.ClearRequests();
    CustomerCheck(Jobs(qbQGX), true);
    const auto posts = backEnd_.RequestsTo("/customer_connections");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(Param(posts[0], "login"), "C5");
    EXPECT_EQ(Param(posts[0], "token"), MakeToken("C5", "K5"));
    Fields form = FakeBackEnd::DecodeForm(posts[0].body);
    ASSERT_EQ(form.size(), 11u);
    for (int i : {2, 3, 4}) {
      EXPECT_FALSE(form[i].second.empty());
      EXPECT_EQ(form[i].second.find_first_not_of("0123456789"), std::string::npos) << form[i].second;
      form[i].second = "n";
    }
    const std::string product = qbQGX ? "qbqgx" : "qgx";
    EXPECT_EQ(form, (Fields{{"browser", product},
                            {"product_name", product},
                            {"major_version", "n"},
                            {"minor_version", "n"},
                            {"tiny_version", "n"},
                            {"dbversion", ""},
                            {"remanent_type_a_tracking_nos", "100"},
                            {"remanent_type_b_tracking_nos", "0"},
                            {"remanent_type_c_tracking_nos", "0"},
                            {"remanent_type_e_tracking_nos", "1"},
                            {"remanent_type_g_tracking_nos", "0"}}));
  }
}

// With the back end out of reach no link is chosen: a job that needs one
// fails with its message, and the customers are set unverified.
TEST_F(CustomerCheckTest, WithoutAnsweredLoginAJobFindsNoLinkCustomer) {
  ExecSql("insert into customer (id, customer_id, auth_code, verified) values (1, 'C5', 'K5', 1)");
  Know("C5", {.refused = true});
  CheckingThread& jobs = Jobs();
  try {
    EnsureLinkCustomer(jobs);
    ADD_FAILURE() << "no link customer, yet no failure";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "沒有完整的 customer_id 與 auth_code. (customer_id=)");
  }
  EXPECT_EQ(QueryText("select verified from customer"), "0");

  // The job of query_customers runs the same check and resets its event.
  Know("C5", {});
  jobs.Events().Event_CheckCustomerInfo.SetEvent();
  jobs.RunJob("CheckCustomerInfo");
  EXPECT_FALSE(jobs.Events().Event_CheckCustomerInfo.IsSet());
  EXPECT_EQ(QueryText("select verified from customer"), "1");
  EnsureLinkCustomer(jobs);
  EXPECT_EQ(Link(jobs).customerId, "C5");
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> SubJobsThread.CheckCustomerInfo() Begin."), std::string::npos);
  EXPECT_NE(log.find("REC> SubJobsThread.CheckCustomerInfo() End."), std::string::npos);
}

// A stop while the check waits for a customer's dispatch types, with the
// process-wide reference to the core module already emptied as the service
// stop does: the request gets its reply and the types are stored with the
// module the thread started with, but no further request goes out (no rule
// of a type, no other customer), and no customer's verification flag is
// written, neither the one whose check was cut short nor the next one's.
TEST_F(CustomerCheckTest, AStopInTheMiddleWritesNoVerificationFlag) {
  ExecSql("insert into customer (id, customer_id, auth_code, verified) values (1, 'C1', 'K1', 1), (2, 'C2', 'K2', 0)");
  Know("C1", {});
  Know("C2", {});
  HeldReply held;
  backEnd_.SetResponder("/Customers/GetDispatchType_3G", [&](const FakeBackEnd::Request&) {
    held.HoldFirst();
    return FakeBackEnd::Reply{200, BackEndCustomer{}.types};
  });
  core_ = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
  std::atomic<TdmQGX_SERVICE_Core*> published{core_.get()};
  auto jobs = std::make_unique<FirstPassJob>(
      backEnd_.Host(), clock_, [&] { return published.load(); },
      [](TSubJobsThread& t) { t.Events().Event_CheckCustomerInfo.SetEvent(); });
  jobs->Start();
  ASSERT_TRUE(held.Arrived());
  published = nullptr;
  jobs->Terminate();
  held.Release();
  jobs.reset();

  EXPECT_EQ(QueryText("select customer_id, verified from customer order by id"), "C1,1;C2,0");
  EXPECT_EQ(Logins("/quoba_tracking_numbers/is_zqv.json"), std::vector<std::string>{"C1"});
  EXPECT_TRUE(backEnd_.RequestsTo("/Customers/DispatchInfo_3G").empty());
  EXPECT_TRUE(backEnd_.RequestsTo("/Customers/DispatchLimit_3G").empty());
  EXPECT_EQ(QueryText("select ifnull(dispatchinfo, '') from customer where id = 1"), BackEndCustomer{}.types);
  EXPECT_EQ(LogText().find("The core module is not ready."), std::string::npos) << LogText();
}

}  // namespace
}  // namespace qgx::gateway::test
