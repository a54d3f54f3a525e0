// The self-update as the job thread runs it: on the thread's fields, the
// core module's version and settings, the program folder and the system's
// temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../GatewayFixture.h"
#include "UpdatePackages.h"
#include "foundation/programs/ProcUtils.h"
#include "foundation/programs/QGX_ProgPkg.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/SubJobsThread.h"
#include "support/FakeBackEnd.h"
#include "support/ManualClock.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Runs the job through a TSubJobsThread on a real core module, with the gateway fixture's settings
// file and program folder, a fake back end offering 1.9.7 and a manual clock.
class SelfUpdateThreadTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    qgx::test::LayOutPackageFolder(source_.path().string());
    backEnd_.SetJson("/qgxes.json",
                     R"({"release":{"major_version":1,"minor_version":9,"tiny_version":7,"url":"http://)" +
                         backEnd_.Host() + R"(/qgx.zip"}})");
    backEnd_.SetReply("/qgx.zip", {200, qgx::test::BuildPackageBytes(source_.path().string()), "application/zip"});
  }

  // The thread is built with start set to false, so jobs run only when the test calls RunJob; the
  // core getter hands back the test's core, and the link id and code are set in the thread's
  // context.
  std::unique_ptr<TSubJobsThread> Thread(TdmQGX_SERVICE_Core& core) {
    TSubJobsThreadOptions options;
    options.clock = &clock_;
    options.core = [&core] { return &core; };
    options.start = false;
    auto thread = std::make_unique<TSubJobsThread>(backEnd_.Host(), 60, false, options);
    thread->WithPassContext([](JobThreadContext& ctx) {
      ctx.LinkCustomerID() = "C0001";
      ctx.LinkAuthCode() = "AUTH01";
    });
    return thread;
  }

  qgx::test::TempDir source_{"qgx_source"};
  qgx::test::TempDir tmp_{"qgx_tmp"};
  // Points TMPDIR at tmp_, so the job's system temporary folder is this test's own folder.
  qgx::test::ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().string()};
  qgx::test::FakeBackEnd backEnd_;
  qgx::test::ManualClock clock_;
};

TEST_F(SelfUpdateThreadTest, TheJobUpdatesOnTheThreadsFieldsAndTheCoreModulesSettings) {
  (*file_)[{"Admin", "UpdatePublicKey"}] = qgx::test::TestPublicKey();
  auto core = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
  // The core's check version comes from this test program, and 1.9.6 is below the offered 1.9.7.
  ASSERT_EQ(core->Settings().FQgxCheckVersion, "1.9.6");  // this test program's version
  auto thread = Thread(*core);

  thread->Events().Event_CheckAndDownloadQgx.SetEvent();
  thread->RunJob("CheckAndDownloadQgx");
  const fs::path record = dir_.path() / "updater-record.txt";
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return fs::exists(record); })) << LogText();
  std::ifstream in(record);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("folder=" + tmp_.path().string() + "/QGX_1.9.7_"));
  // The thread's context holds the download stamp, at the manual clock's current tick.
  thread->WithPassContext([&](JobThreadContext& ctx) { EXPECT_EQ(ctx.LastExecQgxUpdate(), clock_.TickCount()); });
  EXPECT_FALSE(thread->Events().Event_CheckAndDownloadQgx.IsSet());

  const std::string log = LogText();
  EXPECT_THAT(log, HasSubstr("SubJobsThread.CheckAndDownloadQgx() Begin."));
  EXPECT_THAT(log, HasSubstr("Download Qgx Begin (New=1.9.7, Current=1.9.6)."));
  EXPECT_THAT(log, HasSubstr("Download Qgx Success (New=1.9.7, Current=1.9.6)."));
  EXPECT_THAT(log, HasSubstr("SubJobsThread.CheckAndDownloadQgx() End."));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Failed.")));

  // Within 30 s of the download the job does not even begin.
  thread->Events().Event_CheckAndDownloadQgx.SetEvent();
  // Only 10 s after the download, so the gate stops the job before the release is requested again.
  clock_.Advance(10s);
  thread->RunJob("CheckAndDownloadQgx");
  EXPECT_EQ(backEnd_.RequestsTo("/qgxes.json").size(), 1u);
  // The thread goes first because its core getter refers to the core.
  thread.reset();
  core.reset();
}

// The administrator's way to the publisher's key: the package tool writes it
// into the program folder's settings file, and a gateway started on that
// file takes a package signed with the key.
TEST_F(SelfUpdateThreadTest, AKeySetByThePackageToolLetsThePackageBeTaken) {
  // The settings file is written first, then the package tool adds the public key to it inside the
  // program folder.
  WriteServiceSettings(Dir(), port_);
  std::vector<std::string> output;
  ASSERT_EQ(RunApp(std::string("\"") + QGX_MAKE_UPDATE_PACKAGE + "\" --set-public-key " + qgx::test::TestPublicKey() +
                       " \"" + Dir() + "\"",
                   false, 60000, &output),
            0)
      << (output.empty() ? "" : output[0]);

  // The core reads the program folder's settings file, so the key can come only from what the tool
  // wrote.
  auto core = std::make_unique<TdmQGX_SERVICE_Core>(OpenSystemSettings());
  auto thread = Thread(*core);
  thread->Events().Event_CheckAndDownloadQgx.SetEvent();
  thread->RunJob("CheckAndDownloadQgx");
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return fs::exists(dir_.path() / "updater-record.txt"); })) << LogText();
  EXPECT_THAT(LogText(), HasSubstr("Download Qgx Success (New=1.9.7, Current=1.9.6)."));
  EXPECT_THAT(LogText(), ::testing::Not(HasSubstr("CheckAndDownloadQgx() Failed.")));
  thread.reset();
  core.reset();
}

// The fixture's settings hold no public key, so the job fails before any package request.
TEST_F(SelfUpdateThreadTest, WithoutThePublishersKeyTheJobFailsAndFetchesNoPackage) {
  auto core = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
  auto thread = Thread(*core);
  thread->Events().Event_CheckAndDownloadQgx.SetEvent();
  thread->RunJob("CheckAndDownloadQgx");
  const std::string log = LogText();
  EXPECT_THAT(log, HasSubstr("SubJobsThread.CheckAndDownloadQgx() End."));
  EXPECT_THAT(log, HasSubstr("SubJobsThread.CheckAndDownloadQgx() Failed."));
  EXPECT_THAT(log, HasSubstr("沒有可用的更新封裝檔簽章公鑰 (Admin.UpdatePublicKey)."));
  EXPECT_TRUE(backEnd_.RequestsTo("/qgx.zip").empty());
  // Nothing was written into the temporary folder, not even a package file.
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
  thread.reset();
  core.reset();
}

}  // namespace
}  // namespace qgx::gateway::test
