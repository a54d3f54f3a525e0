// The real QGX_SERVICE program against what the machine around it brings:
// other local users (what it creates is the owner's alone under the usual
// umask) and the usual open-file limit of 1024 (thousands of connections at
// once are all answered, each with the program's version).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GatewayFixture.h"
#include "ServiceProcess.h"
#include "support/FileText.h"
#include "support/LargePostLoad.h"
#include "support/LoopbackHttp.h"
#include "support/PeakRss.h"
#include "support/ToolOutput.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPrlimit = "/usr/bin/prlimit";

class ServiceLimitsEndToEndTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    WriteServiceSettings(Dir(), port_);
  }
  void TearDown() override {
    if (!service_.Stop(15s)) service_.Process().Kill();
    GatewayTest::TearDown();
  }
  ServiceProcess service_;
};

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01;
}

// The main database (customers' authorisation codes), the log folder and the
// service's log (receivers' names and addresses) that the service creates
// are the owner's alone, though the umask would let every user read them.
TEST_F(ServiceLimitsEndToEndTest, WhatTheServiceCreatesIsTheOwnersAloneUnderUmask022) {
  fs::remove(DbPath());
  fs::remove_all(dir_.path() / "Log");
  const mode_t previous = ::umask(022);
  service_.Start(port_, 15s);
  ::umask(previous);
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_customers").status, 200);
  ASSERT_TRUE(service_.Stop(15s));

  EXPECT_EQ(ModeOf(DbPath()), 0600u);
  EXPECT_EQ(ModeOf(dir_.path() / "Log"), 0700u);
  EXPECT_EQ(ModeOf(dir_.path() / "Data/.locks"), 0700u);
  std::size_t logs = 0;
  for (const auto& e : fs::directory_iterator(dir_.path() / "Log")) {
    if (!e.path().filename().string().starts_with("QGX_SERVICE_")) continue;
    ++logs;
    EXPECT_EQ(ModeOf(e.path()), 0600u) << e.path();
  }
  EXPECT_EQ(logs, 1u);
}

// What the user nobody does, by argument vector (setpriv drops every
// privilege of root first).
int AsNobody(const std::vector<std::string>& command) {
  std::vector<std::string> args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  args.insert(args.end(), command.begin(), command.end());
  return qgx::test::RunTool("setpriv", args).exitCode;
}

// Another local user, finding the service's folders left open to all, puts
// a link where the service writes today's log, pointing at a file of root.
// The service, running as root, does not write through it (its start
// record included), tightens its folders to 0700 before its first line and
// still serves.
TEST_F(ServiceLimitsEndToEndTest, AnotherUserCannotMakeTheServiceWriteThroughALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path dir = dir_.path();
  fs::create_directories(dir / "Log");
  fs::create_directories(dir / "Data/.locks");
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  for (const char* open : {"Log", "Data", "Data/.locks"}) fs::permissions(dir / open, fs::perms::all);
  const fs::path victim = dir / "victim";
  qgx::test::WriteFile(victim, "root's own\n");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  char day[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
  const fs::path todaysLog = dir / "Log" / ("QGX_SERVICE_" + std::string(day) + ".log");
  ASSERT_EQ(AsNobody({"ln", "-s", victim.string(), todaysLog.string()}), 0);

  service_.Start(port_, 15s);
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
  ASSERT_TRUE(service_.Stop(15s));

  EXPECT_EQ(qgx::test::ReadFile(victim), "root's own\n");
  EXPECT_TRUE(fs::is_symlink(todaysLog));
  for (const char* closed : {"Log", "Data", "Data/.locks"}) EXPECT_EQ(ModeOf(dir / closed), 0700u) << closed;
}

// Twenty-four form POSTs of the largest size at once, from four peers: the
// service holds no more than its budget of 256 MiB and 64 MB beside it at
// the peak (the handlers make no copies of a body beyond what the budget
// counts), answers every one 200 or 503, and gives the memory back after.
TEST_F(ServiceLimitsEndToEndTest, ABurstOfTheLargestRequestsStaysInTheBudgetAndGivesItBack) {
  if (!qgx::test::kPeakRssBoundsHold) GTEST_SKIP() << "the sanitizers keep freed memory";
  service_.Start(port_, 15s);
  const auto figures = qgx::test::RunLargePostLoad(port_, service_.Process().Id(), {});
  SCOPED_TRACE(qgx::test::Describe(figures));
  EXPECT_EQ(figures.failed, 0);
  EXPECT_GT(figures.answered200, 0);
  EXPECT_LT(figures.peakKb, (256L + 64) * 1024);
  EXPECT_LT(figures.afterKb - figures.startKb, 64L * 1024);
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
}

// Sends `count` requests at once, each on its own connection, and answers
// how many replies came back whole with a non-empty qgx_version within
// `within`.
int AnsweredWithVersion(int port, int count, std::chrono::seconds within) {
  const std::string request = qgx::test::HttpRequestText("GET", "/qgx?cmd=query_qgx_info");
  const qgx::test::LoopbackOptions options{.connectTimeout = within};
  std::vector<std::unique_ptr<qgx::test::LoopbackConnection>> connections;
  for (int i = 0; i < count; ++i) {
    auto c = std::make_unique<qgx::test::LoopbackConnection>(port, options);
    if (c->connected() && c->Send(request)) connections.push_back(std::move(c));
  }
  // The replies wait in the sockets while the others are read; past the
  // end, a connection gives only what has come already.
  const auto end = std::chrono::steady_clock::now() + within;
  int answered = 0;
  for (auto& c : connections) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    c->SetReadTimeout(std::max(left, 1ms));
    const Reply reply = qgx::test::ParseHttpReply(c->ReadAll());
    if (reply.statusLine.starts_with("HTTP/1.1 200") && reply.body.starts_with("status=OK&qgx_version=") &&
        reply.body.size() > 22 && reply.body[22] != '&')
      ++answered;
  }
  return answered;
}

// Under the usual soft limit of 1024 open files (the service raises it to
// the hard one), and where the hard limit is 1024 too (the service stops
// accepting before its log and databases run out), 4,000 connections at
// once are all answered, each with the version.
TEST_F(ServiceLimitsEndToEndTest, ThousandsOfConnectionsUnderALimitOf1024AreAllAnswered) {
  if (!fs::exists(kPrlimit)) GTEST_SKIP() << kPrlimit << " is not installed";
  constexpr int kConnections = 4000;
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max < kConnections + 1024) GTEST_SKIP() << "the test itself needs more descriptors";
  const rlimit saved = own;
  own.rlim_cur = own.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
  for (const std::string& limit : {"--nofile=1024:" + std::to_string(saved.rlim_max), std::string("--nofile=1024:1024")}) {
    SCOPED_TRACE(limit);
    service_.Start(port_, 15s, {kPrlimit, limit});
    EXPECT_EQ(AnsweredWithVersion(port_, kConnections, 60s), kConnections);
    EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
    ASSERT_TRUE(service_.Stop(15s));
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace qgx::gateway::test
