// The address-parser binding: a gateway without a usable library, the
// serialisation of every call into it, and its close.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AddressFixture.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/commands/CommandProtocol.h"
#include "gateway/jobs/AddressDBInstall.h"
#include "gateway/jobs/JobContext.h"
#include "platform/ScopeExit.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;

const std::string kNoBinding = "status=ERROR&message=" + EncodeReplyMessage("Tovu五碼郵號模組未載入.");

using BindingTest = AddressGatewayTest;

// Whether the library file of the program folder is loaded in this process.
bool Loaded(const std::string& path) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);
  return handle != nullptr;
}

// Each way of having no usable library, with the reason logged ("%s"
// stands for the program folder).
enum class Unusable { Missing, NotALibrary, AnEntryMissing, PrepareFails };

class UnusableLibraryTest : public AddressGatewayTest, public ::testing::WithParamInterface<Unusable> {
 protected:
  // Lays out the program folder; returns the reason the creation will log.
  std::string Arrange() {
    switch (GetParam()) {
      case Unusable::Missing: UseLibrary(""); return "Load library \"%slibMapulo.so\" fail.";
      case Unusable::NotALibrary:
        std::ofstream(Dir() + "libMapulo.so") << "MZ this is no library";
        return "Load library \"%slibMapulo.so\" fail.";
      case Unusable::AnEntryMissing:
        UseLibrary(QGX_FAKE_MAPULO_INCOMPLETE);
        return "The address-parser library has no entry Kemu5GetBaseDistanceW.";
      case Unusable::PrepareFails:
        // The stand-in, as the real library, cannot prepare a missing database.
        UseLibrary(QGX_FAKE_MAPULO);
        fs::remove(AddressDbPath());
        return "Execute Kemu5_Gen Kemu5Prepare() fail. Result=-1 db=>%sData/address.sqlite ver=>";
    }
    return {};
  }
};

TEST_P(UnusableLibraryTest, TheGatewayStillStartsAndAnswers) {
  std::string logged = Arrange();
  auto core = Start();
  ASSERT_TRUE(core->HttpActive());
  EXPECT_FALSE(Loaded(Dir() + "libMapulo.so"));  // nothing stays loaded
  if (const auto at = logged.find("%s"); at != std::string::npos) logged.replace(at, 2, Dir());
  const std::string log = LogText();
  EXPECT_NE(log.find("ERR> Create GenKemu5 module fail.&#xD;"), std::string::npos) << log;
  EXPECT_NE(log.find(logged), std::string::npos) << log;

  for (const char* body :
       {"cmd=query_kemu5&address_1=x", "cmd=query_kemu5_utf8&address_1=x", "cmd=query_kemu5_quoba&address_1=x",
        "cmd=query_kemu7&address_1=x", "cmd=query_kemu7_dash_utf8&address_1=x", "cmd=query_base&kemu5_1=100",
        "cmd=query_base_distance&kemu5_1=100", "cmd=query_distance&kemu5_senderpostcode_1=1&kemu5_customerpostcode_1=2",
        "cmd=test_delivery_timezone&service_type=4&kemu5_1=100", "cmd=query_board", "cmd=query_address_version"})
    EXPECT_EQ(Command(body), kNoBinding) << body;
  EXPECT_EQ(Command("cmd=query_qgx_info"), "status=OK&sandbox_mode=0&internet_online=0&obt_online=0");
  EXPECT_EQ(Command("cmd=query_address_version_server"), "status=OK");
  if (fs::exists(AddressDbPath())) {
    EXPECT_EQ(Command("cmd=specialzip"), "status=OK&SpecialZip=951,952,929");
  }
  EXPECT_EQ(HttpExchange(port_, "GET", "/?address=x").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Binding, UnusableLibraryTest,
                         ::testing::Values(Unusable::Missing, Unusable::NotALibrary, Unusable::AnEntryMissing,
                                           Unusable::PrepareFails));

// (The stand-in: the real library's per-thread text converters keep it
// loaded until every thread that called it has ended.)
TEST_F(BindingTest, TheLibraryIsUnloadedWithTheBinding) {
  UseLibrary(QGX_FAKE_MAPULO);
  auto core = Start();
  EXPECT_TRUE(Loaded(Dir() + "libMapulo.so"));
  core.reset();
  EXPECT_FALSE(Loaded(Dir() + "libMapulo.so"));
}

// A stand-in library that counts the callers inside it: whatever the
// clients do at once, the gateway lets one in at a time, and each client
// gets its own answers although the library answers in shared buffers.
TEST_F(BindingTest, TwoThreadsAreNeverInsideTheLibrary) {
  UseLibrary(QGX_FAKE_MAPULO);
  auto core = Start();
  constexpr int kClients = 16;
  constexpr int kRounds = 10;
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      const std::string a = "a" + std::to_string(t), b = "b" + std::to_string(t);
      for (int r = 0; r < kRounds; ++r) {
        const std::pair<std::string, std::string> exchanges[] = {
            {"cmd=query_kemu5&address_1=" + a + "&address_2=" + b, "status=OK&kemu5_1=" + a + "&kemu5_2=" + b},
            {"cmd=query_kemu5_utf8&address_1=" + a, "status=OK&kemu5_1=u" + a},
            {"cmd=query_kemu7&address_1=" + a + "&address_2=" + b, "status=OK&kemu7_1=+B" + a + "&kemu7_2=+B" + b},
            {"cmd=query_kemu7_dash&address_1=" + a, "status=OK&kemu7_1=B" + a + "-" + a},
            {"cmd=query_base_distance&kemu5_1=" + b, "status=OK&distance_1=D" + b},
            {"cmd=test_delivery_timezone&service_type=s" + a + "&kemu5_1=" + b,
             "status=OK&delivery_timezone_1=B" + std::to_string(t) + "/SA" + std::to_string(t)},  // upper-cased
        };
        for (const auto& [request, reply] : exchanges)
          if (const std::string got = Command(request); got != reply) {
            if (++wrong == 1) ADD_FAILURE() << request << " => " << got;
          }
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Command("cmd=query_board"), "status=OK&Board=most=1");
}

// The stand-in's trace of the ANSI parses (one address a line) and, with
// prepares, of its prepares ("#prepare").
std::vector<std::string> TracedParses(const std::string& path, bool prepares = false) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (prepares || !line.starts_with('#')) lines.push_back(line);
  return lines;
}

class GatedItemsTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    UseLibrary(QGX_FAKE_MAPULO);
    (*file_)[{"Admin", "MaxCountAddrParsing"}] = std::to_string(kItems);
    trace_ = Dir() + "parses.txt";
    ::setenv("FAKE_MAPULO_TRACE", trace_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("FAKE_MAPULO_TRACE");
    BindingTest::TearDown();
  }
  // query_kemu5 of kItems addresses "<client>-<item>".
  static std::string Request(int client) {
    std::string body = "cmd=query_kemu5";
    for (int i = 1; i <= kItems; ++i)
      body += "&address_" + std::to_string(i) + "=" + std::to_string(client) + "-" + std::to_string(i);
    return body;
  }

  static constexpr int kItems = 20;
  std::string trace_;
};

// Requests that come at once walk their items one request after the other,
// each request's items in one run, not interleaved with the others'.
TEST_F(GatedItemsTest, OneRequestAtATimeWalksItsItems) {
  auto core = Start();
  constexpr int kClients = 6;
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) clients.emplace_back([this, t] { Command(Request(t)); });
  for (auto& c : clients) c.join();
  const std::vector<std::string> parses = TracedParses(trace_);
  ASSERT_EQ(parses.size(), static_cast<std::size_t>(kClients * kItems));
  for (std::size_t run = 0; run < parses.size(); run += kItems) {
    const std::string client = parses[run].substr(0, parses[run].find('-'));
    std::vector<std::string> expected;
    for (int i = 1; i <= kItems; ++i) expected.push_back(client + "-" + std::to_string(i));
    EXPECT_EQ(std::vector<std::string>(parses.begin() + run, parses.begin() + run + kItems), expected);
  }
}

// The lock is still taken item by item: one who waits for it outside the
// gate (the job thread) gets it between two items of a running request.
// Whether the thread tid of this process sleeps (in the kernel's words).
bool Asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t name = text.rfind(')');  // the state follows the name in parentheses
  return name != std::string::npos && text.size() > name + 2 && text[name + 2] == 'S';
}

// The stand-in holds the first parse, within the lock, until the job
// thread sleeps in its wait for the lock.
TEST_F(GatedItemsTest, TheJobThreadGetsInBetweenItems) {
  auto core = Start();
  const std::string hold = Dir() + "hold";
  std::ofstream(hold).close();
  ::setenv("FAKE_MAPULO_HOLD", hold.c_str(), 1);
  std::thread client([&] { Command(Request(1)); });
  std::future<std::size_t> seen;
  const platform::ScopeExit end([&] {
    fs::remove(hold);
    if (client.joinable()) client.join();
    ::unsetenv("FAKE_MAPULO_HOLD");
  });
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return !TracedParses(trace_).empty(); }));
  std::atomic<pid_t> waiter{0};
  seen = std::async(std::launch::async, [&] {
    waiter = ::gettid();
    return core->WithBinding([&](TBindingState&) { return TracedParses(trace_).size(); });
  });
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return waiter != 0 && Asleep(waiter); }));
  fs::remove(hold);
  EXPECT_LT(seen.get(), static_cast<std::size_t>(kItems));
  client.join();
  EXPECT_EQ(TracedParses(trace_).size(), static_cast<std::size_t>(kItems));
}

// A swap of the address database that comes while a request walks its
// items waits for the walk: the request is answered whole by the old
// binding, the next one by the new. The stand-in holds the first parse
// until the swap sleeps in its wait.
TEST_F(GatedItemsTest, ASwapWaitsForTheRequestWalkingItsItems) {
  auto core = Start();
  fs::copy_file(AddressDbPath(), AddressDbPath() + ".new");
  const std::string hold = Dir() + "hold";
  std::ofstream(hold).close();
  ::setenv("FAKE_MAPULO_HOLD", hold.c_str(), 1);
  std::thread client([&] { Command(Request(1)); });
  std::thread swap;
  const platform::ScopeExit end([&] {
    fs::remove(hold);
    if (client.joinable()) client.join();
    if (swap.joinable()) swap.join();
    ::unsetenv("FAKE_MAPULO_HOLD");
  });
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return !TracedParses(trace_).empty(); }));
  std::atomic<pid_t> swapper{0};
  swap = std::thread([&] {
    swapper = ::gettid();
    InstallNewAddressDB(core->Context());
  });
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return swapper != 0 && Asleep(swapper); }));
  fs::remove(hold);
  client.join();
  swap.join();
  ASSERT_FALSE(fs::exists(AddressDbPath() + ".new"));

  const std::vector<std::string> lines = TracedParses(trace_, true);
  const auto first = std::find(lines.begin(), lines.end(), "1-1");
  ASSERT_GE(lines.end() - first, kItems);
  std::vector<std::string> expected;
  for (int i = 1; i <= kItems; ++i) expected.push_back("1-" + std::to_string(i));
  EXPECT_EQ(std::vector<std::string>(first, first + kItems), expected);
  EXPECT_GE(std::count(first + kItems, lines.end(), "#prepare"), 1);  // the swap's
}

TEST_F(BindingTest, AFailedCloseLeavesTheLibraryLoaded) {
  UseLibrary(QGX_FAKE_MAPULO);
  const std::string library = Dir() + "libMapulo.so";
  TKemu5Qel_DLL binding(AddressDbPath(), Dir() + "Log/");
  EXPECT_EQ(binding.LibVersion(), "9.8.7.6");
  EXPECT_EQ(binding.DBVersion(), "11053112");
  ::setenv("FAKE_MAPULO_CLOSE_RESULT", "-1", 1);
  try {
    binding.Destroy();
    ADD_FAILURE() << "Destroy did not raise";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Execute Kemu5_Gen Proc_Qel5Kemu5CloseW() fail. Result=-1");
  }
  EXPECT_TRUE(Loaded(library));
  EXPECT_EQ(binding.GetBaseName("100"), "B100");  // still usable
  ::unsetenv("FAKE_MAPULO_CLOSE_RESULT");
  binding.Destroy();
  EXPECT_FALSE(Loaded(library));
}

// Each look-up leaves its answer in the binding's property of that name.
TEST_F(BindingTest, EachLookUpKeepsItsLastAnswer) {
  UseLibrary(QGX_FAKE_MAPULO);
  TKemu5Qel_DLL binding(AddressDbPath(), Dir() + "Log/");
  EXPECT_EQ(binding.GetBasePostcode("X1"), "+BX1");
  EXPECT_EQ(binding.GetBaseName("100"), "B100");
  EXPECT_EQ(binding.GetDeliveryTimezone(TAnsiText("M1"), TAnsiText("S")), "M1/S");
  EXPECT_EQ(binding.GetBaseDistance(TAnsiText("300")), "D300");
  const std::string board = binding.GetBoard();
  EXPECT_EQ(binding.BasePostcode(), "+BX1");
  EXPECT_EQ(binding.Basename(), "B100");
  EXPECT_EQ(binding.DTzone(), "M1/S");
  EXPECT_EQ(binding.BaseDistance(), "D300");
  EXPECT_EQ(binding.Borad(), board);
  EXPECT_FALSE(board.empty());
  binding.Destroy();
}

// The real library under 16 clients at once: every answer is the client's own.
TEST_F(BindingTest, SixteenClientsOnTheRealLibrary) {
  ExecAddressSql("insert into Base_Mapping values ('10409', '北一', '01', '1234')");
  auto core = Start();
  const std::pair<std::string, std::string> exchanges[] = {
      {Form({{"cmd", "query_kemu5"},
             {"address_1", "台北市中山區一江街19號"},
             {"address_2", "臺北市大安區通化街37號"},
             {"address_3", "臺北市中正區八德路一段1號"}}),
       "status=OK&kemu5_1=10409&kemu5_2=10604&kemu5_3=10001"},
      {Form({{"cmd", "query_kemu5"}, {"address_1", "臺北市中山區八德路二段 203號"}, {"address_2", "火星市"}}),
       "status=OK&kemu5_1=10449&kemu5_2="},
      {Form({{"cmd", "query_kemu7"}, {"address_1", "台北市中山區一江街19號"}, {"address_2", "臺北市中正區"}}),
       "status=OK&kemu7_1=+北一10409&kemu7_2=+A01100"},
      {Form({{"cmd", "query_kemu5_utf8"}, {"address_1", "臺北市大安區通化街37號"}}), "status=OK&kemu5_1=10604"},
  };
  constexpr int kClients = 16;
  constexpr int kRounds = 15;
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        const auto& [request, reply] = exchanges[(t + r) % std::size(exchanges)];
        if (Command(request) != reply) ++wrong;
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace qgx::gateway::test
