// Allocation through the real QGX_SERVICE program on a temporary program
// folder: many clients at once, a service killed in the middle of a stream
// of allocations, allocations served by live top-ups from the fake back
// end, a grant that makes no numbers, a recall that timed out, and a stop
// while allocations wait for their top-ups.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "GatewayFixture.h"
#include "HeldReply.h"
#include "RangeGrants.h"
#include "ServiceProcess.h"
#include "platform/Process.h"
#include "platform/Sqlite.h"
#include "support/FakeBackEnd.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;

struct Allocation {
  int status = 0;   // HTTP status; 0 when nobody answered
  bool ok = false;  // status=OK
  std::vector<std::string> numbers;
};

// The serial of a kind-1 tracking number (its first nine digits).
std::int64_t Serial(const std::string& number) { return std::stoll(number.substr(0, 9)); }

class DaemonTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ExecSql(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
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
    const Reply r =
        HttpExchange(port_, "POST", "/qgx",
                     "cmd=query_waybill_id_range&customer_id=c1&waybill_type=A&count=" + std::to_string(count),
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
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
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
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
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
  EXPECT_GT(std::stoll(QueryText("select waybill_id_current from waybill_range where id = 1")), Serial(after.back()));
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
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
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

// A recall whose post the back end took and answered only after the
// gateway's time-out: the range stays closed, as after a kill, and the
// allocations are served from the customer's other range. Without the
// time-out's outcome counted as maybe returned, the range came back at its
// start and its numbers were handed out again.
TEST_F(TopUpDaemonTest, ARangeWhoseReturnTimedOutIsNeverHandedOut) {
  const qgx::test::ScopedEnv shortTimeout("QGX_WEBSERVICE_TIMEOUT_MS", "1000");
  ExecSql(
      "insert into waybill_range (id, customer_id, waybill_type, waybill_id_start, waybill_id_end, "
      "waybill_id_current, create_time) values (1, 'C1', 'A', 100000001, 100001000, 100000001, '2020-01-01'), "
      "(2, 'C1', 'A', 300000001, 300001000, 300000001, '2999-01-01')");
  // Well after the time-out, which the transfer's low-speed check measures
  // over a few seconds of the post's own bytes.
  backEnd_.SetReply("/w125/Index_qgx", {200, R"({"status":"ok","TrackingNumber_Count":2})", "application/json",
                                        std::chrono::milliseconds(15000)});
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_TRUE(qgx::test::WaitUntil(
      [&] { return LogText().find("REC> SubJobsThread.TrackingNumber_Retrieve_qgx() End.") != std::string::npos; },
      60s))
      << LogText();
  const auto posts = backEnd_.RequestsTo("/w125/Index_qgx");
  ASSERT_GE(posts.size(), 1u);
  EXPECT_EQ(posts.size(), 1u);  // the deadline rule finds no open range to send again
  EXPECT_NE(posts[0].body.find("trackingnumber=100000001,100001000"), std::string::npos) << posts[0].body;
  EXPECT_NE(LogText().find("Read timed out."), std::string::npos) << LogText();

  for (int i = 0; i < 4; ++i) {
    const Allocation a = Allocate(25);
    ASSERT_TRUE(a.ok);
    for (const auto& number : a.numbers) EXPECT_GE(Serial(number), 300000001) << number;
  }
  EXPECT_EQ(QueryText("select full, waybill_id_current, waybill_id_returned from waybill_range where id = 1"),
            "1,100000001,100000001");
  StopService();
}

// A grant whose start is below 1 makes no tracking numbers: it is refused
// and logged, and nothing is stored.
TEST_F(TopUpDaemonTest, ANegativeGrantIsRefused) {
  safe_ = 50;
  grants_.Queue("C1", "A", "A-00000005~000000100~1");
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheFirstPass());
  EXPECT_EQ(RangeRequests(backEnd_), std::vector<std::string>{"C1,A,0"});
  EXPECT_EQ(QueryText("select count(*) from waybill_range"), "0");
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_waybill_id_remain&customer_id=C1&waybill_type=A").body,
            "status=OK&waybill_id_remain=0&waybill_type=A");
  StopService();
  EXPECT_NE(LogText().find("ERR> Refused waybill range. Customer=[C1], A=-5~100 makes no tracking numbers of kind 1."),
            std::string::npos)
      << LogText();
}

// A SIGTERM while allocations wait for their top-ups, and one top-up waits
// for a slow back end: the request on the wire gets its reply and its
// grant is stored, but no other request starts, the waits end, every client
// gets its answer, and the service ends within seconds (its allocations
// would otherwise wait up to 30 s for numbers).
TEST_F(TopUpDaemonTest, AStopEndsTheWaitsForNumbersAndStartsNoRequest) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheFirstPass());
  ASSERT_TRUE(RangeRequests(backEnd_).empty());  // Safe 0: the first pass asked for nothing
  HeldReply held;
  std::atomic<int> asked{0};
  backEnd_.SetResponder(kNewRangePath, [&](const qgx::test::FakeBackEnd::Request&) {
    if (asked++ > 0) return qgx::test::FakeBackEnd::Reply{200, R"({"state":true,"message":""})"};
    held.HoldFirst();
    return qgx::test::FakeBackEnd::Reply{200, R"({"state":true,"message":")" + RangeLine(1000, 1009) + "\"}"};
  });
  std::vector<std::future<Allocation>> clients;
  for (int c = 0; c < 4; ++c) clients.push_back(std::async(std::launch::async, [&] { return Allocate(50); }));
  ASSERT_TRUE(held.Arrived());
  // Every client is in: each has found too few numbers and asked for its top-up.
  ASSERT_TRUE(qgx::test::WaitUntil([&] {
    const std::string log = LogText();
    std::size_t n = 0;
    for (auto at = log.find("REC> Remain =========> 0/50"); at != std::string::npos;
         at = log.find("REC> Remain =========> 0/50", at + 1))
      ++n;
    return n == 4;
  }));

  ASSERT_EQ(::kill(service_.Process().Id(), SIGTERM), 0);
  // The stop has begun: the service answers no new request.
  const bool refusing = qgx::test::WaitUntil([&] { return HttpExchange(port_, "GET", "/").status != 200; }, 30s);
  held.Release();
  ASSERT_TRUE(refusing);
  ASSERT_TRUE(service_.Process().WaitFor(20s)) << "the stop waited for the allocations";
  EXPECT_EQ(service_.Process().ExitCode(), 0);
  for (auto& client : clients) {
    ASSERT_EQ(client.wait_for(10s), std::future_status::ready);
    const Allocation a = client.get();
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.ok);  // ten numbers for four clients of fifty
  }
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(QueryText("select waybill_id_start, waybill_id_end, full from waybill_range"), "1000,1009,0");
  EXPECT_NE(LogText().find("QGX Service Stopped."), std::string::npos);
}

// The recall's soak, outside the test run (run it by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*RecallSoak*'; the
// environment's QGX_SOAK_SECONDS sets its length, 120 by default). The
// service recalls on every pass (an interval of 0, every range due at once)
// while four clients allocate and the back end grants fresh ranges. The back
// end answers each return at random: confirmed, confirmed after the
// gateway's time-out, "ok" without a count, garbage, an error status, a
// refusal, a wrong count; and now and then the service is killed while a
// return is on the wire, then started again. Every post that the back end
// may have taken counts as taken (what it answered aside). In the end no
// number may have been handed out twice, nor any number the back end took.
class RecallSoakTest : public TopUpDaemonTest {
 protected:
  // A schedule step, and so a recall, on every pass.
  std::vector<std::pair<std::string, std::string>> ServiceSettings() const override {
    auto settings = TopUpDaemonTest::ServiceSettings();
    settings.back() = {"ScheduleIntervalMinutes", "0"};
    return settings;
  }
};

TEST_F(RecallSoakTest, DISABLED_RecallSoak) {
  const char* secondsText = std::getenv("QGX_SOAK_SECONDS");
  const auto length = std::chrono::seconds(secondsText != nullptr ? std::atoi(secondsText) : 120);
  const qgx::test::ScopedEnv shortTimeout("QGX_WEBSERVICE_TIMEOUT_MS", "1000");
  using Reply = qgx::test::FakeBackEnd::Reply;
  backEnd_.SetResponder("/Customers/DispatchInfo_3G", [](const qgx::test::FakeBackEnd::Request&) {
    return Reply{200, R"({"STATUS":"OK","data":[{"Code":"A","Single":"50","Safe":"0","R_Day":"0","T_Day":"0",)"
                      R"("D_Flag":"false"}]})"};
  });
  std::mutex mutex;
  std::int64_t nextStart = 100000;
  std::vector<std::pair<std::int64_t, std::int64_t>> taken;  // ranges the back end may have taken
  std::map<std::string, int> answers;
  std::atomic<bool> killNow{false};
  std::atomic<int> kills{0};
  std::mt19937 random(20261217);
  backEnd_.SetResponder(kNewRangePath, [&](const qgx::test::FakeBackEnd::Request&) {
    std::lock_guard lock(mutex);
    const std::int64_t start = nextStart;
    nextStart += 1000;  // never a number twice
    return Reply{200, R"({"state":true,"message":")" + RangeLine(start, start + 199) + "\"}"};
  });
  backEnd_.SetResponder("/w125/Index_qgx", [&](const qgx::test::FakeBackEnd::Request& r) {
    std::string numbers;
    for (const auto& [name, value] : qgx::test::FakeBackEnd::DecodeForm(r.body))
      if (name == "trackingnumber") numbers = value;
    const std::int64_t from = std::stoll(numbers.substr(0, numbers.find(',')));
    const std::int64_t to = std::stoll(numbers.substr(numbers.find(',') + 1));
    int pick;
    {
      std::lock_guard lock(mutex);
      pick = static_cast<int>(random() % 100);
    }
    const Reply confirmed{200, R"({"status":"ok","TrackingNumber_Count":2})"};
    struct Answer {
      const char* name;
      bool took;
      Reply reply;
    };
    const Answer answer =
        pick < 35 ? Answer{"confirmed", true, confirmed}
        : pick < 50
            ? Answer{"confirmed after the time-out", true, Reply{200, confirmed.body, "application/json", 12000ms}}
        : pick < 58 ? Answer{"ok without a count", true, Reply{200, R"({"status":"ok"})"}}
        : pick < 66 ? Answer{"garbage", true, Reply{200, "<html>busy</html>", "text/html"}}
        : pick < 76 ? Answer{"error status", false, Reply{500, "{}"}}
        : pick < 86 ? Answer{"refused", false, Reply{200, R"({"status":"error","strErr_Message":"no"})"}}
        : pick < 92 ? Answer{"wrong count", false, Reply{200, R"({"status":"ok","TrackingNumber_Count":1})"}}
                    : Answer{"killed on the wire", true, Reply{200, confirmed.body, "application/json", 12000ms}};
    std::lock_guard lock(mutex);
    ++answers[answer.name];
    if (answer.took) taken.emplace_back(from, to);
    if (std::string(answer.name) == "killed on the wire") killNow = true;
    return answer.reply;
  });

  std::vector<std::int64_t> handedOut;
  std::atomic<bool> done{false};
  std::atomic<long> allocations{0};
  ASSERT_NO_FATAL_FAILURE(StartService());
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c)
    clients.emplace_back([&, c] {
      for (int n = c; !done; ++n) {
        const Allocation a = Allocate(1 + n % 20);
        if (!a.ok) continue;
        ++allocations;
        std::lock_guard lock(mutex);
        for (const auto& number : a.numbers) handedOut.push_back(Serial(number));
      }
    });
  const auto end = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < end) {
    if (!qgx::test::WaitUntil([&] { return killNow.load(); }, std::chrono::seconds(1))) continue;
    std::this_thread::sleep_for(200ms);  // the post has arrived; its reply is held
    service_.Process().Kill();
    ++kills;
    killNow = false;
    ASSERT_NO_FATAL_FAILURE(StartService());
  }
  done = true;
  for (auto& t : clients) t.join();
  StopService();

  std::lock_guard lock(mutex);
  std::set<std::int64_t> unique(handedOut.begin(), handedOut.end());
  long twice = static_cast<long>(handedOut.size() - unique.size());
  long ofTaken = 0;
  for (const std::int64_t serial : unique)
    for (const auto& [from, to] : taken)
      if (serial >= from && serial <= to) ++ofTaken;
  std::printf("soak: %lld s, %zu numbers in %ld allocations, %zu ranges granted, %d kills\n",
              static_cast<long long>(length.count()), handedOut.size(), allocations.load(),
              static_cast<std::size_t>((nextStart - 100000) / 1000), kills.load());
  for (const auto& [name, count] : answers) std::printf("soak: return %s: %d\n", name.c_str(), count);
  std::printf("soak: ranges the back end may have taken: %zu; numbers handed out twice: %ld, of a taken range: %ld\n",
              taken.size(), twice, ofTaken);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(ofTaken, 0);
  EXPECT_GT(handedOut.size(), 0u);
  EXPECT_EQ(IntegrityCheck(), "ok");
}

}  // namespace
}  // namespace qgx::gateway::test
