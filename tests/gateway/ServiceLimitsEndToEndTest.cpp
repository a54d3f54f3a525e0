// The real QGX_SERVICE program against what the machine around it brings:
// other local users (what it creates is the owner's alone under the usual
// umask; what they put into its folders fails its start) and the usual open-file limit of 1024 (thousands of
// connections at once are all answered, each with the program's version).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GatewayFixture.h"
#include "ServiceProcess.h"
#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"
#include "support/FileText.h"
#include "support/LargePostLoad.h"
#include "support/LoopbackHttp.h"
#include "support/OpenFileLimit.h"
#include "support/PeakRss.h"
#include "support/TcpSockets.h"
#include "support/ToolOutput.h"
#include "support/WaitUntil.h"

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
  const std::vector<fs::path> logs = ServiceLogFiles(dir_.path());
  EXPECT_FALSE(logs.empty());  // one a day: a run across midnight writes two
  for (const fs::path& log : logs) EXPECT_EQ(ModeOf(log), 0600u) << log;
}

// What the user nobody does, by argument vector (setpriv drops every
// privilege of root first).
int AsNobody(const std::vector<std::string>& command) {
  std::vector<std::string> args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  args.insert(args.end(), command.begin(), command.end());
  return qgx::test::RunTool("setpriv", args).exitCode;
}

// Loosens the program folder as an old installation or a copied folder has
// it: every user may enter it and write into Data/, its lock files' folder
// and Log/.
void LeaveFoldersOpen(const fs::path& dir) {
  fs::create_directories(dir / "Log");
  fs::create_directories(dir / "Data/.locks");
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  for (const char* open : {"Log", "Data", "Data/.locks"}) fs::permissions(dir / open, fs::perms::all);
}

// What another local user puts where the service will look, while the
// folders stand open: at entry (relative to the program folder), made from
// the world-readable file source, with victim a file of root's.
struct Planted {
  std::string what;
  std::string entry;
  std::function<int(const fs::path& source, const fs::path& entry, const fs::path& victim)> plant;
};

// Another user's file put in place of one of root's: copied in beside it
// and renamed over it, which an open folder lets anyone do.
int ReplaceAsNobody(const fs::path& source, const fs::path& entry) {
  const fs::path beside = entry.string() + ".planted";
  return AsNobody({"cp", source.string(), beside.string()}) | AsNobody({"mv", "-f", beside.string(), entry.string()});
}

std::vector<Planted> PlantedEntries() {
  const auto copy = [](const fs::path& source, const fs::path& entry, const fs::path&) {
    return AsNobody({"cp", source.string(), entry.string()});
  };
  const auto replace = [](const fs::path& source, const fs::path& entry, const fs::path&) {
    return ReplaceAsNobody(source, entry);
  };
  return {
      {"a journal beside the main database (rolled back into it at the first open)", "Data/qgx.sqlite-journal", copy},
      {"a write-ahead log beside the main database", "Data/qgx.sqlite-wal", copy},
      {"another user's settings file (naming its own port and host)", "Data/QGX_Config.xi", replace},
      {"another user's lock file of the settings (held, it stalls every reader)",
       "Data/.locks/" + platform::EncodeObjectName(TXmlIni::FileMutexName(ConfigFileName())), replace},
      {"a link where a service log goes", "Log/QGX_SERVICE_20240301.log",
       [](const fs::path&, const fs::path& entry, const fs::path& victim) {
         return AsNobody({"ln", "-s", victim.string(), entry.string()});
       }},
      {"a FIFO where a parse log goes", "Log/Address20240301.txt",
       [](const fs::path&, const fs::path& entry, const fs::path&) {
         return AsNobody({"mkfifo", entry.string()});
       }},
      {"another user's file where a parse log goes", "Log/Address20240302.txt", copy},
  };
}

// Runs the service in the foreground until it ends (within a bound) and
// answers its exit code and what it wrote to standard output and error.
std::pair<std::optional<int>, std::string> RunUntilItEnds(std::chrono::seconds within) {
  platform::ChildProcess service = platform::ChildProcess::Spawn(
      {.program = QGX_SERVICE_PROGRAM, .arguments = {"QGX_SERVICE", "--foreground"}, .pipeOutput = true});
  std::string output;
  const auto end = std::chrono::steady_clock::now() + within;
  while (service.Running() && std::chrono::steady_clock::now() < end) {
    service.ReadAvailable(output);
    service.WaitFor(50ms);
  }
  if (service.Running()) service.Kill();
  service.ReadAvailable(output);
  return {service.ExitCode(), output};
}

// Another local user, finding the service's folders left open to all, puts
// an entry where the service will look. The start fails before anything
// in the folders is opened (the main database and root's file keep their
// bytes), naming the entry on standard error (where the event log is
// copied outside systemd) and in the service log; with the entry gone the
// service starts, its folders tightened to 0700.
TEST_F(ServiceLimitsEndToEndTest, AnEntryAnotherUserPutInItsFoldersFailsTheStartAndIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path dir = dir_.path();
  const fs::path victim = dir / "victim";
  qgx::test::WriteFile(victim, "root's own\n");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const std::string settings = qgx::test::ReadFile(ConfigFileName());
  const fs::path source = dir / "planted";
  qgx::test::WriteFile(source, settings);
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const std::string database = qgx::test::ReadFile(DbPath());

  for (const Planted& p : PlantedEntries()) {
    SCOPED_TRACE(p.what);
    LeaveFoldersOpen(dir);
    const fs::path entry = dir / p.entry;
    ASSERT_EQ(p.plant(source, entry, victim), 0);
    const std::size_t logged = ServiceLogText(dir).size();

    const auto [exitCode, output] = RunUntilItEnds(20s);
    EXPECT_EQ(exitCode, std::optional<int>(1)) << output;
    EXPECT_NE(output.find(entry.string() + " is "), std::string::npos) << output;
    EXPECT_NE(ServiceLogText(dir).substr(logged).find("ERR> " + entry.string() + " is "), std::string::npos);
    EXPECT_EQ(qgx::test::ReadFile(victim), "root's own\n");
    EXPECT_EQ(qgx::test::ReadFile(DbPath()), database);
    EXPECT_TRUE(fs::exists(fs::symlink_status(entry)));

    fs::remove(entry);
    if (p.entry == "Data/QGX_Config.xi") {
      qgx::test::WriteFile(entry, settings);
      fs::permissions(entry, fs::perms::owner_read | fs::perms::owner_write);
    }
  }

  service_.Start(port_, 15s);
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
  ASSERT_TRUE(service_.Stop(15s));
  EXPECT_EQ(qgx::test::ReadFile(victim), "root's own\n");
  for (const char* closed : {"Log", "Data", "Data/.locks"}) EXPECT_EQ(ModeOf(dir / closed), 0700u) << closed;
}

// The temporaries that cuts of the service's logs have beside them now
// ("<log>.XXXXXX").
std::vector<fs::path> CutTemporaries(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir / "Log")) {
    const std::string name = e.path().filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.size() - dot == 7 && name.substr(0, dot).ends_with(".log"))
      found.push_back(e.path());
  }
  return found;
}

// A SIGKILL while the service's log is being cut leaves the cut's
// temporary beside the log, which stays whole. The next start removes it,
// and says so in the log, so that kills during cuts never pile copies up.
TEST_F(ServiceLimitsEndToEndTest, ALogCutThatASigkillEndedLeavesNoCopyPastTheNextStart) {
  const fs::path dir = dir_.path();
  std::vector<fs::path> left;
  // The kill ends the cut at a moment of its own: the cut may have been
  // put in place before it came, and then it is tried again.
  for (int attempt = 0; attempt < 10 && left.empty(); ++attempt) {
    service_.Start(port_, 15s);
    const std::vector<fs::path> logs = ServiceLogFiles(dir);
    ASSERT_FALSE(logs.empty());
    const fs::path log = logs.back();  // the day's file the service writes to
    // Past twice its cap between two checks, the next entry starts a cut.
    {
      std::ofstream out(log, std::ios::binary | std::ios::app);
      const std::string line(200, 'x');
      for (int i = 0; i < 11 * 1024 * 1024 / 202; ++i) out << line << "\r\n";
    }
    EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
    ASSERT_TRUE(
        qgx::test::WaitUntil([&] { return !CutTemporaries(dir).empty() || fs::file_size(log) < 8 << 20; }, 10s));
    service_.Process().Kill();
    left = CutTemporaries(dir);
  }
  ASSERT_FALSE(left.empty()) << "no kill came during a cut";

  service_.Start(port_, 15s);
  EXPECT_TRUE(CutTemporaries(dir).empty());
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
  ASSERT_TRUE(service_.Stop(15s));
  const std::string logs = ServiceLogText(dir);
  for (const fs::path& path : left) EXPECT_NE(logs.find("Removed " + path.string()), std::string::npos) << path;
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

// The service's resident size as it falls back: once within withinKb of
// startKb (after a second or so of the service's own give-back), else the
// figure after ten seconds.
long FallenBackKb(int pid, long startKb, long withinKb) {
  long now = qgx::test::ResidentKb(pid);
  qgx::test::WaitUntil([&] { return (now = qgx::test::ResidentKb(pid)) - startKb < withinKb; }, 10s);
  return now;
}

// "start 21 MB, peak 24 MB, after 22 MB", also kept as the test's property
// "figures" (in --gtest_output).
std::string RecordFigures(long startKb, long peakKb, long afterKb) {
  const std::string figures = "start " + std::to_string(startKb / 1024) + " MB, peak " + std::to_string(peakKb / 1024) +
                              " MB, after " + std::to_string(afterKb / 1024) + " MB";
  ::testing::Test::RecordProperty("figures", figures);
  return figures;
}

// Three thousand malformed requests from fifteen addresses at once, whose
// clients keep their connections open while the service reads on what
// they might still send: the service grows by little at the peak (no
// buffer of its own for each) and falls back once they have gone.
TEST_F(ServiceLimitsEndToEndTest, RefusedClientsOfManyAddressesCostLittleAndGiveItBack) {
  if (!qgx::test::kPeakRssBoundsHold) GTEST_SKIP() << "the sanitizers keep freed memory";
  constexpr int kClients = 3000;
  const qgx::test::OpenFileLimitRaised limit;
  if (limit.Hard() < 2 * kClients + 2048) GTEST_SKIP() << "the test needs more descriptors";
  service_.Start(port_, 15s);
  const int pid = service_.Process().Id();
  const long start = qgx::test::ResidentKb(pid);
  qgx::test::ResetPeakRss(std::to_string(pid));
  std::vector<std::unique_ptr<qgx::test::LoopbackConnection>> refused;
  for (int i = 0; i < kClients; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i % 15);
    refused.push_back(std::make_unique<qgx::test::LoopbackConnection>(port_, qgx::test::LoopbackOptions{.from = from}));
    ASSERT_TRUE(refused.back()->Send("GET / HTTP/1.1\r\nno colon\r\n\r\n"));
  }
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return qgx::test::AllReadOnPort(port_); }, 30s));
  const long peak = qgx::test::PeakResidentKb(pid);
  refused.clear();
  const long after = FallenBackKb(pid, start, 8L * 1024);
  SCOPED_TRACE(RecordFigures(start, peak, after));
  EXPECT_LT(peak - start, 24L * 1024);
  EXPECT_LT(after - start, 16L * 1024);
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
}

// Eight addresses that hold stalled bodies as far as the service lets
// them leave room for another client's command: a form POST of 900 KB (a
// few thousand addresses) from a ninth goes through, where before they
// took the whole budget of 256 MiB but for less than one stalled body.
// The service stays within its budget and falls back once they have gone.
TEST_F(ServiceLimitsEndToEndTest, StalledBodiesOfEightAddressesLeaveRoomForAnotherClientsCommand) {
  if (!qgx::test::kPeakRssBoundsHold) GTEST_SKIP() << "the sanitizers keep freed memory";
  const qgx::test::OpenFileLimitRaised limit;
  service_.Start(port_, 15s);
  const int pid = service_.Process().Id();
  const long start = qgx::test::ResidentKb(pid);
  qgx::test::ResetPeakRss(std::to_string(pid));
  const std::string declared =
      "POST /qgx HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 8388608\r\n\r\ncmd=query_qgx_info&memo=";
  const std::string part(512 * 1024, 'b');  // what each has sent of its body
  std::vector<std::unique_ptr<qgx::test::LoopbackConnection>> stalled;
  for (int address = 2; address <= 9; ++address) {
    const std::string from = "127.0.0." + std::to_string(address);
    for (int i = 0; i < 72; ++i) {
      stalled.push_back(
          std::make_unique<qgx::test::LoopbackConnection>(port_, qgx::test::LoopbackOptions{.from = from}));
      ASSERT_TRUE(stalled.back()->Send(declared));
      stalled.back()->SendWhileTaken(part);
    }
  }
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return qgx::test::AllReadOnPort(port_); }, 30s));
  const std::string body = "cmd=query_qgx_info&memo=" + std::string(900 * 1000, 'a');
  qgx::test::LoopbackConnection command(port_, {.from = "127.0.0.20"});
  command.SetReadTimeout(20s);
  ASSERT_TRUE(command.Send(qgx::test::HttpRequestText("POST", "/qgx", body, "application/x-www-form-urlencoded")));
  const Reply reply = qgx::test::ParseHttpReply(command.ReadAll());
  const long peak = qgx::test::PeakResidentKb(pid);
  stalled.clear();
  const long after = FallenBackKb(pid, start, 32L * 1024);
  SCOPED_TRACE(RecordFigures(start, peak, after));
  EXPECT_TRUE(reply.statusLine.starts_with("HTTP/1.1 200")) << reply.statusLine;
  EXPECT_TRUE(reply.body.starts_with("status=OK&qgx_version=")) << reply.body.substr(0, 200);
  EXPECT_LT(peak - start, (256L + 64) * 1024);
  EXPECT_LT(after - start, 96L * 1024);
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
  const qgx::test::OpenFileLimitRaised own;
  ASSERT_TRUE(own.Raised());
  if (own.Hard() < kConnections + 1024) GTEST_SKIP() << "the test itself needs more descriptors";
  for (const std::string& limit : {"--nofile=1024:" + std::to_string(own.Hard()), std::string("--nofile=1024:1024")}) {
    SCOPED_TRACE(limit);
    service_.Start(port_, 15s, {kPrlimit, limit});
    EXPECT_EQ(AnsweredWithVersion(port_, kConnections, 60s), kConnections);
    EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=query_qgx_info").status, 200);
    ASSERT_TRUE(service_.Stop(15s));
  }
}

}  // namespace
}  // namespace qgx::gateway::test
