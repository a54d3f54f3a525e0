// Allocation through the real QGX_SERVICE program on a temporary program
// folder: many clients at once, a service killed in the middle of a stream
// of allocations, and allocations served by live top-ups from the fake back
// end.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "GatewayFixture.h"
#include "RangeGrants.h"
#include "ServiceProcess.h"
#include "platform/Process.h"
#include "platform/Sqlite.h"
#include "support/FakeBackEnd.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;

struct Allocation {
  int status = 0;       // HTTP status; 0 when nobody answered
  bool ok = false;      // status=OK
  std::vector<std::string> numbers;
};

// The serial of a kind-1 tracking number (its first nine digits).
std::int64_t Serial(const std::string& number) { return std::stoll(number.substr(0, 9)); }

class DaemonTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ExecSql("insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
            "(1, 'C1', 'One', 'k1', 1, 0)");
    WriteServiceSettings(Dir(), port_, ServiceSettings());
  }
  void TearDown() override {
    if (service_.Process().Id() != 0 && service_.Process().Running()) StopService();
    GatewayTest::TearDown();
  }

  // The Admin settings the service starts with (besides the port).
  virtual std::vector<std::pair<std::string, std::string>> ServiceSettings() const {
    return {{"MaxCountWaybillAlloc", "100"}};
  }

  // Starts the program on the program folder and waits until it answers.
  void StartService() { service_.Start(port_, 30s); }
  void StopService() {
    ASSERT_TRUE(service_.Stop(30s));
    EXPECT_EQ(service_.Process().ExitCode(), 0);
  }

  Allocation Allocate(int count) const {
    const Reply r = HttpExchange(port_, "POST", "/qgx",
                                 "cmd=query_waybill_id_range&customer_id=c1&waybill_type=A&count=" +
                                     std::to_string(count),
                                 "application/x-www-form-urlencoded");
    Allocation a;
    a.status = r.status;
    std::string numbers;
    for (std::size_t at = 0; at <= r.body.size();) {
      const std::size_t amp = std::min(r.body.find('&', at), r.body.size());
      const std::string item = r.body.substr(at, amp - at);
      if (item == "status=OK") a.ok = true;
      if (item.starts_with("waybill_id=")) numbers = item.substr(11);
      at = amp + 1;
    }
    for (std::size_t at = 0; a.ok && at < numbers.size();) {
      const std::size_t comma = std::min(numbers.find(',', at), numbers.size());
      a.numbers.push_back(numbers.substr(at, comma - at));
      at = comma + 1;
    }
    return a;
  }

  // `clients` clients at once draw `total` numbers in counts of 1, 2, ... 25,
  // 1, 2, ..., each count taken by whichever client is free; every number
  // delivered, and how many allocations failed or came back short.
  std::vector<std::string> DrawAtOnce(int clients, int total, int& failures) const {
    std::vector<int> plan;
    for (int sum = 0, n = 1; sum < total; n = n % 25 + 1) {
      plan.push_back(std::min(n, total - sum));
      sum += plan.back();
    }
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    std::mutex mutex;
    std::vector<std::string> all;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&] {
        for (std::size_t i; (i = next++) < plan.size();) {
          const Allocation a = Allocate(plan[i]);
          if (!a.ok || static_cast<int>(a.numbers.size()) != plan[i]) {
            ++failed;
            continue;
          }
          std::lock_guard lock(mutex);
          all.insert(all.end(), a.numbers.begin(), a.numbers.end());
        }
      });
    for (auto& t : threads) t.join();
    failures = failed;
    return all;
  }

  std::string IntegrityCheck() const {
    auto db = platform::sqlite::Database::Open(DbPath(), platform::sqlite::OpenMode::ReadWrite);
    auto st = db.Prepare("PRAGMA integrity_check");
    return st.Step() ? st.ColumnText(0) : "";
  }

  ServiceProcess service_;
};

TEST_F(DaemonTest, ThirtyTwoClientsAtOnceGetUniqueNumbersAndConsistentRanges) {
  ExecSql("insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
          "waybill_id_current) values (1, 'C1', 'A', 5000, 5999, 5000), (2, 'C1', 'A', 1000, 1599, 1000),"
          "(3, 'C1', 'A', 9000, 9999, 9000)");
  ASSERT_NO_FATAL_FAILURE(StartService());
  int failures = 0;
  const std::vector<std::string> all = DrawAtOnce(32, 2000, failures);
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(all.size(), 2000u);

  // Exactly the first 2,000 serials in order of the ranges' starts, each once.
  std::set<std::int64_t> serials;
  for (const auto& number : all) serials.insert(Serial(number));
  std::set<std::int64_t> expected;
  for (std::int64_t s = 1000; s <= 1599; ++s) expected.insert(s);
  for (std::int64_t s = 5000; s <= 5999; ++s) expected.insert(s);
  for (std::int64_t s = 9000; s < 9400; ++s) expected.insert(s);
  EXPECT_EQ(serials, expected);
  EXPECT_EQ(QueryText("select id, waybill_id_current, full from waybill_range order by id"),
            "1,5999,1;2,1599,1;3,9400,0");
  const Reply remain = HttpExchange(port_, "GET", "/qgx?cmd=query_waybill_id_remain&customer_id=C1&waybill_type=A");
  EXPECT_EQ(remain.body, "status=OK&waybill_id_remain=600&waybill_type=A");
  StopService();
  EXPECT_EQ(IntegrityCheck(), "ok");
}

TEST_F(DaemonTest, AKilledDaemonNeverHandsOutADeliveredNumberAgain) {
  ExecSql("insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
          "waybill_id_current) values (1, 'C1', 'A', 100000, 199999, 100000)");
  ASSERT_NO_FATAL_FAILURE(StartService());
  std::mutex mutex;
  std::vector<std::string> delivered;
  std::atomic<bool> down{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c)
    clients.emplace_back([&, c] {
      while (!down) {
        const Allocation a = Allocate(c + 2);
        if (a.status == 0) break;  // the service is gone
        std::lock_guard lock(mutex);
        delivered.insert(delivered.end(), a.numbers.begin(), a.numbers.end());
      }
    });
  qgx::test::WaitUntil([&] {
    std::lock_guard lock(mutex);
    return delivered.size() >= 200;
  });
  service_.Process().Kill();  // SIGKILL, with allocations in flight
  down = true;
  for (auto& t : clients) t.join();
  ASSERT_EQ(service_.Process().ExitCode(), 128 + SIGKILL);
  ASSERT_GE(delivered.size(), 200u);

  ASSERT_NO_FATAL_FAILURE(StartService());
  std::vector<std::string> after;
  for (int i = 0; i < 20; ++i) {
    const Allocation a = Allocate(5);
    ASSERT_TRUE(a.ok);
    after.insert(after.end(), a.numbers.begin(), a.numbers.end());
  }
  StopService();

  std::set<std::string> seen(delivered.begin(), delivered.end());
  EXPECT_EQ(seen.size(), delivered.size()) << "a number was delivered twice before the kill";
  for (const auto& number : after) EXPECT_TRUE(seen.insert(number).second) << number << " delivered again";
  // Numbers lost with the replies in flight are holes, never repeats: every
  // later number lies above every delivered one, and the range stands past all.
  std::int64_t highest = 0;
  for (const auto& number : delivered) highest = std::max(highest, Serial(number));
  for (const auto& number : after) EXPECT_GT(Serial(number), highest);
  EXPECT_GT(std::stoll(QueryText("select waybill_id_current from waybill_range where id = 1")),
            Serial(after.back()));
  EXPECT_EQ(IntegrityCheck(), "ok");
}

// On line against the fake back end, which grants ranges of type A to C1
// as a test queues them, and nothing otherwise. The customer check of the
// first pass stores C1's rules: type A, D_Flag "false", the Safe level of
// safe_, and recall ages far in the future.
class TopUpDaemonTest : public DaemonTest {
 protected:
  void SetUp() override {
    backEnd_.SetJson("/quoba_tracking_numbers/is_zqv.json", R"({"zqv":false})");
    backEnd_.SetJson("/Customers/GetDispatchType_3G", R"({"STATUS":"OK","data":[{"Code":"A","D_Flag":"false"}]})");
    backEnd_.SetResponder("/Customers/DispatchInfo_3G", [this](const qgx::test::FakeBackEnd::Request&) {
      return qgx::test::FakeBackEnd::Reply{200, R"({"STATUS":"OK","data":[{"Code":"A","Single":"500","Safe":")" +
                                                    std::to_string(safe_) +
                                                    R"(","R_Day":"30","T_Day":"60","D_Flag":"false"}]})"};
    });
    backEnd_.SetJson("/Customers/DispatchLimit_3G", R"({"STATUS":"OK","data":[{"Code":"A","Limit":"99999"}]})");
    backEnd_.SetJson("/customer_connections", R"({"status":"ok"})");
    DaemonTest::SetUp();
    UseStandInAddressLibrary(Dir());
  }
  std::vector<std::pair<std::string, std::string>> ServiceSettings() const override {
    return {{"MaxCountWaybillAlloc", "100"},
            {"InternetOnline", "true"},
            {"WebServiceHost", backEnd_.Host()},
            {"ScheduleIntervalMinutes", "60"}};
  }
  // Starts the service and waits for its first pass's schedule step (the
  // customer check and the periodic top-up).
  void StartAndWaitForTheFirstPass() {
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(qgx::test::WaitUntil(
        [&] { return LogText().find("REC> SubJobsThread.ScheduleWork() End.") != std::string::npos; }, 60s))
        << LogText();
  }
  // The serials handed out of the stored ranges: those before the current
  // one, or the whole range once it is closed.
  std::set<std::int64_t> UsedSerials() const {
    std::set<std::int64_t> used;
    auto db = platform::sqlite::Database::Open(DbPath(), platform::sqlite::OpenMode::ReadOnly);
    auto st = db.Prepare("select waybill_id_start, waybill_id_end, waybill_id_current, full from waybill_range");
    while (st.Step()) {
      const std::int64_t last = st.ColumnInt64(3) == 1 ? st.ColumnInt64(1) : st.ColumnInt64(2) - 1;
      for (std::int64_t s = st.ColumnInt64(0); s <= last; ++s) used.insert(s);
    }
    return used;
  }

  std::atomic<int> safe_{0};
  qgx::test::FakeBackEnd backEnd_;
  RangeGrants grants_{backEnd_};
};

// C1 holds five numbers and asks for twenty. Its own top-up is granted
// nothing, so the allocation waits; meanwhile the back end has numbers
// again, the local trigger forces a schedule step, whose periodic top-up
// stores the new range, and the waiting client is served from it.
TEST_F(TopUpDaemonTest, AClientIsServedFromARangeGrantedDuringItsWait) {
  ExecSql("insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
          "waybill_id_current) values (1, 'C1', 'A', 1, 5, 1)");
  safe_ = 50;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheFirstPass());
  // The first pass asked once for C1's five open numbers and got nothing.
  EXPECT_EQ(RangeRequests(backEnd_), std::vector<std::string>{"C1,A,5"});

  auto client = std::async(std::launch::async, [&] { return Allocate(20); });
  // The allocation's own request has been answered and logged: the client waits.
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return QueryText("select count(*) from update_log") == "2"; }));
  grants_.Queue("C1", "A", RangeLine(1000, 1099));
  EXPECT_EQ(HttpExchange(port_, "GET", "/internal/update_from_internet").status, 200);

  ASSERT_EQ(client.wait_for(60s), std::future_status::ready);
  const Allocation a = client.get();
  ASSERT_TRUE(a.ok);
  std::vector<std::int64_t> serials;
  for (const auto& number : a.numbers) serials.push_back(Serial(number));
  std::vector<std::int64_t> expected = {1, 2, 3, 4, 5};
  for (std::int64_t s = 1000; s < 1015; ++s) expected.push_back(s);
  EXPECT_EQ(serials, expected);
  EXPECT_EQ(RangeRequests(backEnd_), (std::vector<std::string>{"C1,A,5", "C1,A,0", "C1,A,5"}));
  EXPECT_EQ(QueryText("select log from update_log"),
            "自動補充託運單號(契客代號=[C1]A,0~0);自動補充託運單號(契客代號=[C1]A,0~0);"
            "自動補充託運單號(契客代號=[C1]A,1000~1099)");
  EXPECT_EQ(QueryText("select id, waybill_id_current, full from waybill_range order by id"), "1,5,1;2,1015,0");
  StopService();
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> Remain =========> 5/20"), std::string::npos);
  EXPECT_EQ(log.find("WaybillIDRange_New() Failed."), std::string::npos);
}

// Sixteen clients start from an empty table (the first pass was granted
// nothing); then the back end grants ranges of sixty numbers. The first
// allocations wait for their top-ups, and each allocation that leaves fewer
// than the Safe level of 30 has the level restored before the next one, so
// that no waiting client of at most 25 numbers is left short. Every number
// goes out once, and exactly the numbers handed out are used up in the
// stored ranges.
TEST_F(TopUpDaemonTest, SixteenClientsGetUniqueNumbersAcrossTheTopUp) {
  safe_ = 30;
  grants_.Queue("C1", "A", "");
  for (int k = 0; k < 200; ++k) grants_.Queue("C1", "A", RangeLine(10000 + 1000 * k, 10059 + 1000 * k));
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheFirstPass());
  ASSERT_EQ(RangeRequests(backEnd_), std::vector<std::string>{"C1,A,0"});
  int failures = 0;
  const std::vector<std::string> all = DrawAtOnce(16, 1500, failures);
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(all.size(), 1500u);
  std::set<std::int64_t> serials;
  for (const auto& number : all) serials.insert(Serial(number));
  EXPECT_EQ(serials.size(), all.size()) << "a number was handed out twice";
  EXPECT_EQ(serials, UsedSerials());
  const std::size_t grants = backEnd_.RequestsTo(kNewRangePath).size();
  EXPECT_GE(grants, 25u);
  EXPECT_EQ(QueryText("select count(*) from waybill_range"), std::to_string(grants - 1));
  EXPECT_EQ(QueryText("select count(*) from update_log where log like '%,0~0)'"), "1");
  // The first allocations found the table empty and waited for their top-ups.
  EXPECT_NE(LogText().find("REC> Remain =========> 0/"), std::string::npos);
  StopService();
  EXPECT_EQ(IntegrityCheck(), "ok");
}

}  // namespace
}  // namespace qgx::gateway::test
