// The real QGX_SERVICE program on a temporary program folder, installed,
// started, stopped and removed through ServiceManager (our own supervisor
// under a temporary root).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "GatewayFixture.h"
#include "gateway/base/CoreSettings.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "platform/HttpServer.h"
#include "platform/ServiceManager.h"
#include "platform/Sqlite.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platform::ServiceManager;
using platform::ServiceState;

using qgx::test::ReadFile;

// Every test uses the same service name kName under a temporary supervisor root made for the
// fixture.
class ServiceEndToEndTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ::setenv("QGX_SERVICE_ROOT", (root_.path() / "services").c_str(), 1);
    WriteServiceSettings(Dir(), port_, {{"IsSandBoxMode", "false"}, {"qbQGX", "false"}});
    sm_ = ServiceManager::Open();
  }
  void TearDown() override {
    // A test that fails partway can leave the service running; it is stopped here so that later
    // tests can use the port.
    if (sm_ && sm_->QueryState(kName) == ServiceState::Running) {
      sm_->Stop(kName);
      Wait(ServiceState::Stopped);
    }
    ::unsetenv("QGX_SERVICE_ROOT");
    GatewayTest::TearDown();
  }
  bool Wait(ServiceState want) {
    // WaitUntil polls the condition and reports whether the state was reached in time.
    return qgx::test::WaitUntil([&] { return sm_->QueryState(kName) == want; });
  }
  int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    // Child: runs the program with the test's arguments, using the program path as argv[0].
    if (pid == 0) {
      std::vector<char*> argv{const_cast<char*>(QGX_SERVICE_PROGRAM)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(QGX_SERVICE_PROGRAM, argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Gives the exit code, or -1 when the child did not exit normally, for example when it was
    // killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string ServiceLog() const { return ServiceLogText(dir_.path()); }
  bool WaitForLog(const std::string& text) const {
    // The whole log is read again on each poll, so text written after the call is still found.
    return qgx::test::WaitUntil([&] { return ServiceLog().find(text) != std::string::npos; });
  }

  static constexpr const char* kName = "svcQGX_SERVICE";
  qgx::test::TempDir root_{"qgx_e2e_root"};
  std::unique_ptr<ServiceManager> sm_;
};

TEST_F(ServiceEndToEndTest, InstallStartAnswerStopUninstall) {
  // INSTALL SILENT registers the service and exits with 0 on success.
  ASSERT_EQ(RunProgram({"INSTALL", "SILENT"}), 0);
  const auto config = sm_->QueryConfig(kName);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->displayName, "Quoba Gateway System Service");
  EXPECT_TRUE(config->autoStart);
  // Both paths are canonicalised, so a relative or linked program path still compares equal.
  EXPECT_EQ(fs::canonical(config->programPath), fs::canonical(QGX_SERVICE_PROGRAM));
  EXPECT_EQ(sm_->QueryState(kName), ServiceState::Stopped);

  sm_->Start(kName);
  // On failure the supervisor's output.log is printed to show why the service did not start.
  ASSERT_TRUE(Wait(ServiceState::Running)) << ReadFile(root_.path() / "services" / kName / "output.log");
  const Reply page = HttpExchange(port_, "GET", "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<div class=title>Quoba Gateway System Service</div>"), std::string::npos);
  // An unknown command is refused with 403.
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=nothing").status, 403);

  sm_->Stop(kName);
  EXPECT_TRUE(Wait(ServiceState::Stopped));
  // Status 0 here means nothing answered on the port.
  EXPECT_EQ(HttpExchange(port_, "GET", "/").status, 0);
  EXPECT_EQ(RunProgram({"UNINSTALL", "SILENT"}), 0);
  EXPECT_EQ(sm_->QueryState(kName), ServiceState::NotExists);

  // A settings file without UploadOBT gets "300" at the first start.
  auto settings = OpenSystemSettings();
  settings->Load();
  EXPECT_EQ(settings->Text("Admin", "UploadOBT"), "300");
  const std::string log = ServiceLog();
  for (const char* line : {"REC> 增加 uploadobt  = 300", "REC> Http Server Start. (Port=", "REC> QGX Service Started.",
                           "REC> Http Server Stop.", "REC> QGX Service Stopped."})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(ServiceEndToEndTest, PortInUseReportsRunningWithTheErrorInTheEventLog) {
  // The squatter takes the port before the service starts, and its handler does nothing.
  platform::HttpServer squatter([](const platform::HttpRequest&, platform::HttpResponse&) {});
  squatter.Start(port_);
  // The service is registered directly through the manager, with a display name, program path and
  // auto-start, instead of through INSTALL.
  sm_->Create({kName, "Quoba Gateway System Service", QGX_SERVICE_PROGRAM, true});
  sm_->Start(kName);
  // The service still reaches Running even though its listen port is taken.
  ASSERT_TRUE(Wait(ServiceState::Running));
  EXPECT_TRUE(WaitForLog("REC> SubJobsThread Execute."));  // the job thread works
  const std::string log = ServiceLog();
  // No "Http Server Start." line appears, because the server never began listening.
  EXPECT_EQ(log.find("Http Server Start."), std::string::npos);
  EXPECT_NE(log.find("REC> QGX Service Started."), std::string::npos);
  // The service's own log names the failure, before the start's end.
  const std::size_t failure = log.find("ERR> Open Listen Port " + std::to_string(port_) + " Fail. ");
  EXPECT_NE(failure, std::string::npos) << log;
  EXPECT_LT(failure, log.find("REC> QGX Service Started."));
  // Our supervisor keeps the service's standard error, where the event-log
  // entry is copied when no journal takes it.
  EXPECT_NE(ReadFile(root_.path() / "services" / kName / "output.log")
                .find("Open Listen Port " + std::to_string(port_) + " Fail. "),
            std::string::npos);
  // Stop, then Remove, so the service is gone before TearDown runs.
  sm_->Stop(kName);
  EXPECT_TRUE(Wait(ServiceState::Stopped));
  sm_->Remove(kName);
}

}  // namespace
}  // namespace qgx::gateway::test
