// The address-database swap through the real QGX_SERVICE program and the
// real libMapulo.so: the local trigger reaches the job that swaps in a
// delivered Data/address.sqlite.new, also while 16 clients keep sending
// query_kemu5 requests of 100 addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "AddressFixture.h"
#include "ServiceProcess.h"
#include "support/FixtureAddressDb.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kNewVersion[] = "11100101";

class AddressDBSwapDaemonTest : public AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    WriteServiceSettings(Dir(), port_, {{"MaxCountAddrParsing", "100"}});
  }
  void TearDown() override {
    if (!service_.Stop(30s)) service_.Process().Kill();
    AddressGatewayTest::TearDown();
  }
  // The fixture database at kNewVersion, put in place whole as the control
  // panel would: built under another name, then renamed to .new.
  void DeliverNewDB() {
    const std::string building = DbPath("address.sqlite.building");
    qgx::test::BuildFixtureAddressDb(building);
    ExecSql(std::string("update DBVersion set Version = '") + kNewVersion + "'", "address.sqlite.building");
    fs::rename(building, DbPath("address.sqlite.new"));
  }
  void Trigger() const { EXPECT_EQ(HttpExchange(port_, "GET", "/internal/update_local_address_db").status, 200); }
  std::string Version() const { return Command(Form({{"cmd", "query_address_version"}})); }
  bool SwappedIn() const { return Version() == std::string("status=OK&DBVer=") + kNewVersion; }

  ServiceProcess service_;
};

TEST_F(AddressDBSwapDaemonTest, TheLocalTriggerSwapsInADeliveredDatabase) {
  service_.Start(port_, 30s);
  ASSERT_EQ(Version(), "status=OK&DBVer=11053112");
  Trigger();  // no new file: nothing changes
  ASSERT_TRUE(qgx::test::WaitUntil(
      [&] { return LogText().find("SubJobsThread.UpdateLocalAddressDB() End.") != std::string::npos; }));
  EXPECT_NE(LogText().find("New AddressDB File \"" + DbPath("address.sqlite.new") + "\" not found."),
            std::string::npos);
  EXPECT_EQ(Version(), "status=OK&DBVer=11053112");

  DeliverNewDB();
  Trigger();
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return SwappedIn(); }));
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return QueryText("select count(*) from update_log") == "1"; }));
  EXPECT_EQ(QueryText("select log_type, log from update_log"),
            std::string("1,更新Tovu五碼郵號地址庫(") + kNewVersion + ")");
  EXPECT_FALSE(fs::exists(DbPath("address.sqlite.new")));
  EXPECT_FALSE(fs::exists(DbPath("address.sqlite.bak")));
  EXPECT_EQ(QueryText("select count(*) from City where CityName = '竹北市'", "address.sqlite"), "0");
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", "台北市中山區一江街19號"}})),
            "status=OK&kemu5_1=10409");
}

// Every request during the swap is answered from the old or the new
// database (both give the same codes); none fails, and afterwards the
// service answers the new version.
TEST_F(AddressDBSwapDaemonTest, RequestsDuringTheSwapAllSucceed) {
  const char* const addresses[] = {"台北市中山區一江街19號", "臺北市大安區通化街37號", "火星市"};
  const char* const codes[] = {"10409", "10604", ""};
  std::string body = "cmd=query_kemu5", expected = "status=OK";
  for (int i = 1; i <= 100; ++i) {
    body += "&" + Form({{"address_" + std::to_string(i), addresses[i % 3]}});
    expected += "&kemu5_" + std::to_string(i) + "=" + codes[i % 3];
  }
  service_.Start(port_, 30s);
  ASSERT_EQ(Command(body), expected);

  constexpr int kClients = 16;
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::mutex failuresMutex;
  std::map<std::string, int> failures;  // reply -> count
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      while (!stop) {
        const std::string reply = Command(body);
        ++answered;
        if (reply != expected) {
          std::lock_guard lock(failuresMutex);
          ++failures[reply.substr(0, 200)];
        }
      }
    });
  }
  // Wait until every client is under way, swap, and keep the load on for a
  // few more requests per client afterwards.
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return answered >= kClients; }));
  DeliverNewDB();
  Trigger();
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return SwappedIn(); }));
  const int afterSwap = answered;
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return answered >= afterSwap + 2 * kClients; }));
  stop = true;
  for (auto& t : clients) t.join();

  EXPECT_TRUE(failures.empty()) << failures.size() << " different failed replies, e.g. "
                                << (failures.empty() ? "" : failures.begin()->first);
  EXPECT_TRUE(SwappedIn());
  EXPECT_NE(LogText().find("Update AddressDB Success (Current=" + std::string(kNewVersion) + ")."), std::string::npos);
}

}  // namespace
}  // namespace qgx::gateway::test
