// The job thread in the real QGX_SERVICE program, on line against the fake
// back end: the first pass runs the schedule step with the daily customer
// check, and query_customers answers what the check stored.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "GatewayFixture.h"
#include "ServiceProcess.h"
#include "foundation/backend/WebService.h"
#include "support/FakeBackEnd.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
using qgx::test::FakeBackEnd;

// Returns the first value under name in the request's decoded query, or an empty string when the
// parameter is absent, so a missing login compares unequal to "C1".
std::string Param(const FakeBackEnd::Request& r, const std::string& name) {
  for (const auto& [key, value] : FakeBackEnd::DecodeForm(r.query))
    if (key == name) return value;
  return {};
}

class ServiceJobsTest : public GatewayTest {
 protected:
  // Stops only a service that was spawned and still runs, so a test that already stopped it, or
  // failed before Start, adds no second failure here.
  void TearDown() override {
    if (service_.Process().Id() != 0 && service_.Process().Running()) {
      EXPECT_TRUE(service_.Stop(30s));
    }
    GatewayTest::TearDown();
  }

  FakeBackEnd backEnd_;
  ServiceProcess service_;
};

TEST_F(ServiceJobsTest, TheFirstPassChecksTheCustomersAndQueryCustomersAnswersTheFlags) {
  // C1 has a key but is unverified, C2 is verified with a zqv flag, and C3 has an empty auth_code.
  ExecSql(
      "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
      "(1, 'C1', 'One', 'k1', 0, 0), (2, 'C2', 'Two', 'k2', 1, 1), (3, 'C3', 'Three', '', 1, 0)");
  // C2 is refused with 401 here and on the dispatch-type call below, while every other login is
  // told zqv is true.
  backEnd_.SetResponder("/quoba_tracking_numbers/is_zqv.json", [](const FakeBackEnd::Request& r) {
    if (Param(r, "login") == "C2") return FakeBackEnd::Reply{401, "{}"};
    return FakeBackEnd::Reply{200, R"({"zqv":true})"};
  });
  backEnd_.SetResponder("/Customers/GetDispatchType_3G", [](const FakeBackEnd::Request& r) {
    if (Param(r, "login") == "C2") return FakeBackEnd::Reply{401, "{}"};
    return FakeBackEnd::Reply{200, R"({"STATUS":"OK","data":[{"Code":"A","D_Flag":"false"}]})"};
  });
  backEnd_.SetJson("/Customers/DispatchInfo_3G", R"({"STATUS":"OK","data":[{"Code":"A","Safe":"0"}]})");
  backEnd_.SetJson("/Customers/DispatchLimit_3G", R"({"STATUS":"OK","data":[{"Code":"A","Limit":"9"}]})");
  backEnd_.SetJson("/customer_connections", R"({"status":"ok"})");
  WriteServiceSettings(
      Dir(), port_,
      {{"InternetOnline", "true"}, {"WebServiceHost", backEnd_.Host()}, {"ScheduleIntervalMinutes", "60"}});
  UseStandInAddressLibrary(Dir());
  service_.Start(port_, 30s);

  // The start-up wait and the first pass take a few seconds.
  ASSERT_TRUE(qgx::test::WaitUntil(
      [&] { return LogText().find("REC> SubJobsThread.ScheduleWork() End.") != std::string::npos; }, 60s))
      << LogText();
  // The requests are kept in arrival order: C1 is checked before C2, and each token is built from
  // the login and its auth_code.
  const auto zqv = backEnd_.RequestsTo("/quoba_tracking_numbers/is_zqv.json");
  ASSERT_GE(zqv.size(), 2u);
  EXPECT_EQ(Param(zqv[0], "login"), "C1");
  EXPECT_EQ(Param(zqv[0], "token"), MakeToken("C1", "k1"));
  EXPECT_EQ(Param(zqv[1], "login"), "C2");
  EXPECT_EQ(Param(zqv[1], "token"), MakeToken("C2", "k2"));
  // Only C1 is reported, and by POST, because the 401 on C2 leaves it out.
  const auto report = backEnd_.RequestsTo("/customer_connections");
  ASSERT_EQ(report.size(), 1u);  // C2's login was refused
  EXPECT_EQ(Param(report[0], "login"), "C1");
  EXPECT_EQ(report[0].method, "POST");

  // query_customers signals the check of the job thread, waits for it and
  // answers what it stored: C1 verified with the zqv right, C2 refused.
  const Reply customers =
      HttpExchange(port_, "POST", "/qgx", "cmd=query_customers", "application/x-www-form-urlencoded");
  EXPECT_EQ(customers.body, "status=OK&customer_0=C1,One,1,1&customer_1=C2,Two,1,1&customer_2=C3,Three,1,0");
  EXPECT_EQ(QueryText("select customer_id, verified, is_zqv_customer from customer order by id"),
            "C1,1,1;C2,0,1;C3,1,0");
  // Only C1 leaves rows whose code starts with C, since C2 was refused and C3 stores none.
  EXPECT_EQ(QueryText("select code from system_config where code like 'C%' order by code"), "C1A;C1TA");

  // Stops first, so the thread's Terminate line is in the log before it is read.
  ASSERT_TRUE(service_.Stop(30s));
  const std::string log = LogText();
  for (const char* line : {"REC> SubJobsThread Execute.", "REC> SubJobsThread.ScheduleWork() Begin.",
                           "REC> Check_dispatchType() Begin.", "REC> update dispatchtype data",
                           "REC> SubJobsThread.ScheduleWork() End.", "REC> SubJobsThread.CheckCustomerInfo() Begin.",
                           "REC> SubJobsThread.CheckCustomerInfo() End.", "REC> SubJobsThread Terminate."})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("ScheduleWork() Failed."), std::string::npos);
}

}  // namespace
}  // namespace qgx::gateway::test
