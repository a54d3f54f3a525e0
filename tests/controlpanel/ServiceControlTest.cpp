// Registering, starting, stopping and removing the gateway service: the
// real QGX_SERVICE through "QGX_SETUP start" and "stop", and the failures
// the data module reports (missing program, a service that hangs in stop,
// no service manager).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "PanelFixture.h"
#include "foundation/settings/QGX_Common.h"
#include "platform/HttpClient.h"
#include "platform/HttpServer.h"
#include "platform/Process.h"
#include "platform/ServiceManager.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/WaitUntil.h"

namespace qgx::controlpanel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platform::ServiceManager;
using platform::ServiceState;

// Adds a teardown that clears the fixed service name, a helper that runs the built setup program,
// and a probe of the gateway's HTTP answer.
class ServiceControlTest : public PanelFixture {
 protected:
  void TearDown() override {
    // A service a failed test left behind ends here, so it holds no port.
    auto sm = ServiceManager::Open();
    // Stop, wait for Stopped, then remove; a timed-out wait still goes on to Remove.
    if (sm->QueryState(kServiceName) != ServiceState::NotExists) {
      sm->Stop(kServiceName);
      qgx::test::WaitUntil([&] { return sm->QueryState(kServiceName) == ServiceState::Stopped; });
      sm->Remove(kServiceName);
    }
  }
  // Runs QGX_SETUP with one argument; its exit code and standard output/error.
  int RunSetup(const std::string& argument, std::string& output) {
    // Output is drained every 50 ms while the child runs, so a full pipe cannot hold it up, and
    // once more after exit; a missing exit code gives -1.
    auto child = platform::ChildProcess::Spawn(
        {.program = QGX_SETUP_PROGRAM, .arguments = {"QGX_SETUP", argument}, .pipeOutput = true});
    while (!child.WaitFor(50ms)) child.ReadAvailable(output);
    child.ReadAvailable(output);
    return child.ExitCode().value_or(-1);
  }
  // Gives 200 for any non-empty body from the root path, and 0 for an empty body or any exception
  // such as a refused connection or timeout; no status code is read.
  int Status(int port) {
    try {
      platform::HttpClient client({.connectTimeout = 2000ms, .readTimeout = 5000ms});
      return client.Get("http://127.0.0.1:" + std::to_string(port) + "/").empty() ? 0 : 200;
    } catch (const std::exception&) {
      return 0;
    }
  }
};

TEST_F(ServiceControlTest, StartAndStopWordsRegisterRunStopAndUnregisterTheRealService) {
  LinkServiceProgram(QGX_SERVICE_PROGRAM);
  const int port = qgx::test::FreePort();
  SetAdmin({{"QGXPort", std::to_string(port)}, {"InternetOnline", "false"}, {"reView", "true"}});
  std::string output;
  // The word is in mixed case and padded with blanks, so the setup program must trim it and ignore
  // case.
  ASSERT_EQ(RunSetup("  StArT ", output), 0) << output;
  auto sm = ServiceManager::Open();
  const auto config = sm->QueryConfig(kServiceName);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->displayName, "Quoba Gateway System Service");
  EXPECT_EQ(config->programPath, Dir() + "QGX_SERVICE");
  EXPECT_TRUE(config->autoStart);
  EXPECT_EQ(sm->QueryState(kServiceName), ServiceState::Running);
  EXPECT_TRUE(fs::exists(Dir() + "Data/qgx.sqlite")) << "the panel prepared the main database first";
  // The gateway may take a while to open its listener, hence up to 20 s of polling.
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return Status(port) == 200; }, 20s));

  // stop both halts and unregisters, so the state afterwards is NotExists rather than Stopped.
  ASSERT_EQ(RunSetup("stop", output), 0) << output;
  EXPECT_EQ(sm->QueryState(kServiceName), ServiceState::NotExists);
  EXPECT_FALSE(sm->QueryConfig(kServiceName));
  EXPECT_EQ(Status(port), 0);
  ASSERT_EQ(RunSetup("STOP", output), 0) << "stopping a service that is not registered is no error: " << output;
}

// A gateway that runs without a listener fails the start word with the
// reason it logged, and is stopped again: a second start starts it anew and
// fails the same way, also over one that runs already (started elsewhere).
TEST_F(ServiceControlTest, StartWordFailsAndStopsAGatewayThatDoesNotListenEveryTime) {
  LinkServiceProgram(QGX_SERVICE_PROGRAM);
  const int port = qgx::test::FreePort();
  SetAdmin({{"QGXPort", std::to_string(port)}, {"InternetOnline", "false"}, {"reView", "true"}});
  // Each case spoils the setup in its own way and gives the location text and logged reason that
  // the failure message must contain.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string where, reason;
  };
  // Answers every request with a non-empty body, so Status alone would report 200 although the
  // gateway has no listener.
  platform::HttpServer squatter([](const platform::HttpRequest&, platform::HttpResponse& res) { res.body = "other"; });
  const Case cases[] = {
      // Another program answers on the port, so an answer alone proves nothing.
      {"the port taken", [&] { squatter.Start(port); }, "在連接埠 " + std::to_string(port),
       "服務器記錄的原因：Open Listen Port " + std::to_string(port) + " Fail. "},
      // The settings key set after the settings were saved: the panel cannot
      // read the port either, and does not name the defaults'.
      {"unreadable settings",
       [&] {
         // Frees the port first, so this case fails through the settings only.
         squatter.Stop();
         qgx::test::WriteFile(SettingsKeyFileName(), "a key of its own\n");
       },
       "在它的連接埠（設定檔案無法讀取，連接埠不明）", "服務器記錄的原因：設定檔案內容不正確."},
  };
  auto sm = ServiceManager::Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    // The first start over a gateway the service manager started, which
    // runs without a listener.
    sm->Create({kServiceName, kServiceDisplayName, Dir() + "QGX_SERVICE", true});
    sm->Start(kServiceName);
    ASSERT_TRUE(qgx::test::WaitUntil([&] { return sm->QueryState(kServiceName) == ServiceState::Running; }));
    // The first run meets the gateway the service manager started; the second must start it again
    // after the first stopped it. Both must exit 1 and leave the service Stopped.
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      std::string output;
      EXPECT_EQ(RunSetup("start", output), 1) << output;
      EXPECT_NE(output.find("啟動服務器失敗.\n\nQGX 服務器已經啟動，但是沒有" + c.where + "提供服務，已經停止服務器。"),
                std::string::npos)
          << output;
      EXPECT_NE(output.find(c.reason), std::string::npos) << output;
      EXPECT_EQ(output.find("連接埠 8800 "), std::string::npos) << "not the defaults' port: " << output;
      EXPECT_EQ(sm->QueryState(kServiceName), ServiceState::Stopped) << "the gateway that does not serve is stopped";
    }
    std::string output;
    // stop unregisters the service, so the next case can Create it again.
    ASSERT_EQ(RunSetup("stop", output), 0) << output;
  }
}

TEST_F(ServiceControlTest, StopWordStopsTheServiceOverADamagedAddressDatabaseAndReportsIt) {
  ASSERT_TRUE(StartHangingService(QGX_HANGING_SERVICE, "0"));
  auto sm = ServiceManager::Open();
  // 4096 bytes of one letter overwrite the address database, so its check fails while the stop
  // still goes through with exit code 0.
  qgx::test::WriteFile(Dir() + "Data/address.sqlite", std::string(4096, 'x'));
  std::string output;
  EXPECT_EQ(RunSetup("stop", output), 0) << output;
  EXPECT_NE(output.find("Tovu五碼郵號資料檔檢核失敗，資料檔案可能已經損毀."), std::string::npos) << output;
  EXPECT_EQ(sm->QueryState(kServiceName), ServiceState::NotExists);
}

TEST_F(ServiceControlTest, MissingServiceProgramFailsStartAndRestart) {
  auto dm = MakeDm();
  // Each pair holds a member-function pointer and the message prefix its exception must carry; the
  // same missing-program text follows both.
  for (auto [operation, text] : {std::pair{&TdmQGX_SETUP::Sys_Start, "啟動服務器失敗."},
                                 std::pair{&TdmQGX_SETUP::Sys_Restart, "重新啟動服務器失敗."}}) {
    try {
      ((*dm).*operation)();
      ADD_FAILURE() << text;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string(text) + "\n\nQGX 服務器不存在，系統結構不完整.");
    }
  }
  EXPECT_EQ(ServiceManager::Open()->QueryState(kServiceName), ServiceState::NotExists);
  std::string output;
  EXPECT_EQ(RunSetup("start", output), 1);
  EXPECT_NE(output.find("QGX 服務器不存在，系統結構不完整."), std::string::npos) << output;
}

TEST_F(ServiceControlTest, ServiceHangingInStopFailsAfterTheSixtyOnePollsAndStaysRegistered) {
  // The service is started to take 4000 ms over its stop, long enough that Sys_Stop gives up
  // first.
  ASSERT_TRUE(StartHangingService(QGX_HANGING_SERVICE, "4000"));
  auto sm = ServiceManager::Open();

  auto dm = MakeDm();
  EXPECT_TRUE(dm->Sys_Active());
  try {
    dm->Sys_Stop();
    ADD_FAILURE() << "stop passed";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "停止服務器失敗.\n\n停止 QGX 服務器失敗.");
  }
  // Only the last 61 sleeps are checked, each 1000 ms, so earlier sleeps of the data module do not
  // matter.
  const auto sleeps = clock_.Sleeps();
  ASSERT_GE(sleeps.size(), 61u);
  EXPECT_EQ(std::vector<std::chrono::milliseconds>(sleeps.end() - 61, sleeps.end()),
            std::vector<std::chrono::milliseconds>(61, 1000ms));
  EXPECT_TRUE(sm->QueryConfig(kServiceName)) << "the registration stays";
  // The service still stops later, after its delay, so the teardown can remove it.
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return sm->QueryState(kServiceName) == ServiceState::Stopped; }));
}

TEST_F(ServiceControlTest, WithoutServiceManagerEveryOperationNamesTheUserRights) {
  const std::string hint =
      "\n\n這問題似乎是因為使用者權限不足所導致，請您確定您已使用最高權限的使用者登入Windows系統。";
  // The factory throws instead of opening a service manager, so each operation meets that failure.
  TdmQGX_SETUP dm(clock_, []() -> std::unique_ptr<ServiceManager> { throw platform::ServiceManagerError("denied"); });
  // A program is linked so the missing-program message does not take the place of the
  // service-manager one.
  LinkServiceProgram(QGX_HANGING_SERVICE);
  for (auto [operation, text] :
       {std::pair{&TdmQGX_SETUP::Sys_Start, "啟動服務器失敗"}, std::pair{&TdmQGX_SETUP::Sys_Stop, "停止服務器失敗"},
        std::pair{&TdmQGX_SETUP::Sys_Restart, "重新啟動服務器失敗"}}) {
    try {
      (dm.*operation)();
      ADD_FAILURE() << text;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string(text) + "，無法開啟服務器管理員." + hint);
    }
  }
  // Sys_Active has a message prefix of its own but the same hint.
  try {
    dm.Sys_Active();
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "取得系統執行狀態失敗，無法開啟服務器管理員." + hint);
  }
}

}  // namespace
}  // namespace qgx::controlpanel::test
