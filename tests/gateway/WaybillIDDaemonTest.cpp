// Allocation through the real QGX_SERVICE program on a temporary program
// folder: many clients at once, and a service killed in the middle of a
// stream of allocations.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "GatewayFixture.h"
#include "ServiceProcess.h"
#include "platform/Process.h"
#include "platform/Sqlite.h"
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
    WriteServiceSettings(Dir(), port_, {{"MaxCountWaybillAlloc", "100"}});
  }
  void TearDown() override {
    if (service_.Process().Id() != 0 && service_.Process().Running()) StopService();
    GatewayTest::TearDown();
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
  // Counts 1, 2, ... 25, 1, 2, ... until 2,000 numbers, taken by whichever client is free.
  std::vector<int> plan;
  for (int total = 0, n = 1; total < 2000; n = n % 25 + 1) {
    plan.push_back(std::min(n, 2000 - total));
    total += plan.back();
  }
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  std::mutex mutex;
  std::vector<std::string> all;
  std::vector<std::thread> clients;
  for (int c = 0; c < 32; ++c)
    clients.emplace_back([&] {
      for (std::size_t i; (i = next++) < plan.size();) {
        const Allocation a = Allocate(plan[i]);
        if (!a.ok || static_cast<int>(a.numbers.size()) != plan[i]) {
          ++failures;
          continue;
        }
        std::lock_guard lock(mutex);
        all.insert(all.end(), a.numbers.begin(), a.numbers.end());
      }
    });
  for (auto& t : clients) t.join();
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

}  // namespace
}  // namespace qgx::gateway::test
