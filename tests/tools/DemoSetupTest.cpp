// The demo layout of `make run`: the port it is given, or the folder's own,
// and no folder made of an option.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"
#include "support/FileText.h"
#include "support/ProgramFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ToolOutput.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every test gets its own temporary folder, laid out as a program folder before any tool run, so
// the demo setup always starts from a fresh folder.
class DemoSetupTest : public ::testing::Test {
 protected:
  DemoSetupTest() { test::LayOutProgramFolder(dir_.path()); }
  // Runs the built demo-setup tool with these arguments and returns its exit code and output.
  test::ToolResult RunDemoSetup(const std::vector<std::string>& arguments) {
    return test::RunTool(QGX_DEMO_SETUP, arguments);
  }
  // Reads the port the way the program does, with QGX_APP_DIR pointing at the test folder only
  // while the settings load; a missing Admin.QGXPort reads as 0.
  int StoredPort() {
    const test::ScopedEnv app("QGX_APP_DIR", dir_.path().string());
    TXmlIni settings;
    LoadConfigFile(settings);
    return settings.ReadInteger("Admin", "QGXPort", 0);
  }

  test::TempDir dir_{"qgx_demo_setup"};
};

TEST_F(DemoSetupTest, TheGivenPortStaysUntilAnotherIsGiven) {
  const std::string folder = dir_.path().string();
  // On a fresh folder, a run given only the folder takes port 8800 and creates the main database.
  auto run = RunDemoSetup({folder});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("QGX_SERVICE on http://127.0.0.1:8800/"));
  EXPECT_TRUE(fs::exists(dir_.path() / "Data/qgx.sqlite"));

  // Giving 9123 changes the port, and the next run without a port must keep 9123 instead of going
  // back to 8800.
  run = RunDemoSetup({folder, "9123"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("QGX_SERVICE on http://127.0.0.1:9123/"));
  run = RunDemoSetup({folder});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("http://127.0.0.1:9123/")) << "a run without a port keeps the folder's";
  // Checks the stored setting as well as the printed address.
  EXPECT_EQ(StoredPort(), 9123);
}

// The shipped defaults are made under the built-in key; a folder with a key
// of its own still takes the schema from them.
TEST_F(DemoSetupTest, AFolderWithItsOwnSettingsKeyGetsItsMainDatabase) {
  test::WriteFile((dir_.path() / "Data/QGX_Settings.key").string(), "a key of its own\n");
  const auto run = RunDemoSetup({dir_.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::exists(dir_.path() / "Data/qgx.sqlite"));
  EXPECT_EQ(StoredPort(), 8800);
}

TEST_F(DemoSetupTest, OptionsAndBadPortsAreRefusedWithTheUsage) {
  const std::string folder = dir_.path().string();
  // Every list below must be refused with exit code 2 and the usage text: both help options, an
  // empty folder name, the ports 0 and 65536 (outside 1 to 65535), a port with trailing letters,
  // and no arguments.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"-h"}, {""}, {folder, "0"}, {folder, "65536"}, {folder, "80x"}, {}}) {
    const auto run = RunDemoSetup(arguments);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_THAT(run.output, HasSubstr("usage: "));
  }
  // The check is relative to the working directory, because a tool that took the option as a
  // folder name would create it there.
  EXPECT_FALSE(fs::exists("--help")) << "no folder named after the option";
  // The real folder still has no settings file, so a refusal must happen before anything is
  // written.
  EXPECT_FALSE(fs::exists(dir_.path() / "Data/QGX_Config.xi")) << "a refused run writes nothing";
}

}  // namespace
}  // namespace qgx
