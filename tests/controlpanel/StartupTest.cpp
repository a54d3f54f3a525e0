// The data module's start over damaged files: each failure is reported and
// the administrator can still stop the service, log in and repair.
#include <gtest/gtest.h>

#include <filesystem>

#include "PanelFixture.h"
#include "support/FileText.h"
#include "support/ToolOutput.h"

namespace qgx::controlpanel::test {
namespace {

class StartupTest : public PanelFixture {};

TEST_F(StartupTest, DamagedFilesAreReportedAndTheDataModuleStillWorks) {
  MakeDm();  // a sound installation first: settings and main database
  const std::string garbage(4096, 'x');
  struct Case {
    std::string file, report;
  };
  const Case cases[] = {
      {"Data/address.sqlite", "Tovu五碼郵號資料檔檢核失敗，資料檔案可能已經損毀."},
      {"Data/qgx.sqlite", "執行資料庫升級作業失敗."},
      {"Data/QGX_Config.xi", "設定檔案內容不正確."},
  };
  for (const Case& c : cases) {
    const std::string before = qgx::test::ReadFile(Dir() + c.file);
    qgx::test::WriteFile(Dir() + c.file, garbage);
    std::unique_ptr<TdmQGX_SETUP> dm;
    ASSERT_NO_THROW(dm = MakeDm()) << c.file;
    EXPECT_EQ(dm->StartupFailure(), c.report) << c.file;
    EXPECT_NO_THROW(dm->Sys_Stop()) << c.file;
    EXPECT_TRUE(dm->Admin_VerifyPassword("vxq")) << c.file << ": the default password of the shipped settings";
    EXPECT_EQ(qgx::test::ReadFile(Dir() + c.file), garbage) << c.file << ": left for the administrator to repair";
    if (before.empty())
      std::filesystem::remove(Dir() + c.file);
    else
      qgx::test::WriteFile(Dir() + c.file, before);
  }
}

TEST_F(StartupTest, AFolderThePanelCannotWriteIsReportedAsSuchNotAsADamagedFile) {
  // Another local user runs the panel on this program folder: it may read
  // the folder but not write Data/ and its lock folder.
  MakeDm();
  namespace fs = std::filesystem;
  for (const fs::path& folder : {app_.path(), app_.path() / "Data", app_.path() / "Data/.locks"})
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const auto run =
      qgx::test::RunTool("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", QGX_SETUP_PROGRAM, "stop"});
  EXPECT_NE(run.output.find("資料夾 \"" + Dir() + "Data/.locks\" 無法寫入，無法讀取設定檔案."), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("設定檔案內容不正確."), std::string::npos) << run.output;
}

// Another local user whom Data/ (the owner's alone) does not let in: the
// settings file there is not taken as missing (which would leave no login
// password and name none), the folder is named.
TEST_F(StartupTest, ASettingsFileInAFolderThePanelCannotEnterNamesThatFolder) {
  MakeDm();
  namespace fs = std::filesystem;
  fs::permissions(app_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(app_.path() / "Data", fs::perms::owner_all);
  const auto run =
      qgx::test::RunTool("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", QGX_SETUP_PROGRAM, "stop"});
  EXPECT_NE(run.output.find("資料夾 \"" + Dir() + "Data\" 無法讀取，無法讀取設定檔案."), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("設定檔案中沒有登入密碼."), std::string::npos) << run.output;
}

}  // namespace
}  // namespace qgx::controlpanel::test
