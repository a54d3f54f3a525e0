// Backup, restore, packages and offline updates on a temporary program
// folder, with archives the tests build themselves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PanelFixture.h"
#include "controlpanel/Package.h"
#include "foundation/base/FileExt.h"
#include "foundation/settings/QGX_Common.h"
#include "platform/HttpServer.h"
#include "platform/ServiceManager.h"
#include "platform/Sqlite.h"
#include "platform/ZipArchive.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/ProgramFolder.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

namespace qgx::controlpanel::test {
namespace {

namespace fs = std::filesystem;
using platform::ZipWriteEntry;
using platform::sqlite::Database;
using platform::sqlite::OpenMode;

// Builds a package.inf with CRLF line ends and a [version] section holding format, product,
// package and memo. extra appends more sections, such as [address.sqlite].
std::string Inf(const std::string& format, const std::string& package, const std::string& extra = "") {
  return "[version]\r\nformat=" + format + "\r\nproduct=abc, QGX\r\npackage=" + package + "\r\nmemo=test\r\n" + extra;
}

// Encrypts the entries with AES under SettingsPassword(), as the panel's own settings files are,
// and returns the bytes to place in an archive entry.
std::string SettingsDocument(const std::vector<std::tuple<std::string, std::string, std::string>>& keys) {
  TXmlIni doc;
  doc.SetEncryptMode(xiemAES);
  doc.SetPassword(SettingsPassword());
  for (const auto& [section, key, value] : keys) doc.WriteString(section, key, value);
  return doc.SaveToStream();
}

// Joins the first column of every row with commas and returns "" when there are no rows. For
// example, two rows "1001" and "2002" give "1001,2002".
std::string Column(const std::string& file, const std::string& sql) {
  auto db = Database::Open(file, OpenMode::ReadOnly);
  auto st = db.Prepare(sql);
  std::string out;
  while (st.Step()) out += (out.empty() ? "" : ",") + st.ColumnText(0);
  return out;
}

class MaintainTest : public PanelFixture {
 protected:
  // Every test starts with one customer, 1001 with code abc, in the production database.
  void SetUp() override {
    dm_ = MakeDm();
    Exec("insert into customer (customer_id, auth_code, create_time) values ('1001', 'abc', '2025-01-01 00:00:00')");
  }
  // Opens the database ReadWrite without creating it, so the file must already exist. An empty
  // name means the production database.
  void Exec(const std::string& sql, const std::string& file = "") {
    Database::Open(file.empty() ? dm_->ProductionDatabaseFile() : file, OpenMode::ReadWrite).Exec(sql);
  }
  std::string Main(const std::string& sql) { return Column(dm_->ProductionDatabaseFile(), sql); }
  std::string Zip(const std::string& name, const std::vector<ZipWriteEntry>& entries) {
    const std::string file = work_ / name;
    platform::WriteZipArchive(file, entries);
    return file;
  }
  // A minimal address database whose DBVersion row holds version, which Sys_AddressDB_Version
  // reports. It also holds two cities.
  std::string AddressDb(const std::string& version) {
    const std::string file = work_ / ("address_" + version + ".sqlite");
    Database::Open(file, OpenMode::ReadWriteCreate)
        .Exec("create table DBVersion (Version text); insert into DBVersion values ('" + version +
              "'); create table city (cityname text); insert into city values ('竹北市'), ('新竹市');");
    return file;
  }

  qgx::test::TempDir work_{"qgx_panel_work"};
  std::unique_ptr<TdmQGX_SETUP> dm_;
};

// The range exists before the backup, yet the restore leaves waybill_range empty, and the password
// set after the backup survives the restore. Both the backup and the restored files are limited to
// mode 0600.
TEST_F(MaintainTest, BackupThenRestoreGivesTheSameDataWithoutRangesAndKeepsThePassword) {
  Exec(
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end) values ('1001', 'A', 1, "
      "9)");
  fs::copy_file(AddressDb("100"), dm_->AddressDatabaseFile());
  // A sub-folder of Data/ is included so the backup covers more than the three files.
  fs::create_directories(Dir() + "Data/sub");
  qgx::test::WriteFile(Dir() + "Data/sub/extra.txt", "x");
  const std::string backup = work_ / "site.qgx_backup";
  dm_->Maintain_Backup(backup);
  struct stat st {};
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits; 0600 is read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a backup holds secrets";

  // Deleting the customer after the backup lets the restore prove it brought 1001 back.
  Exec("delete from customer");
  ASSERT_TRUE(dm_->Admin_VerifyPassword("vxq"));
  dm_->Admin_ChangePassword("vxq", "later1");
  dm_->Maintain_Restore(backup);
  EXPECT_EQ(Main("select customer_id || auth_code from customer"), "1001abc");
  EXPECT_EQ(Main("select count(*) from waybill_range"), "0");
  EXPECT_TRUE(dm_->Admin_VerifyPassword("LATER1")) << "the password in use before the restore stays";
  EXPECT_EQ(dm_->Sys_AddressDB_Version(), "100");
  for (const char* name : {"qgx.sqlite", "address.sqlite", "QGX_Config.xi"}) {
    ASSERT_EQ(::stat((Dir() + "Data/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name << " is the owner's alone";
  }
}

// The backup of a folder with a settings key of its own goes into another
// folder (here: without one): its settings are read under the key it
// carries and written under the installation's, whose key file stays.
TEST_F(MaintainTest, BackupWithItsOwnSettingsKeyRestoresIntoAnotherFolder) {
  fs::copy_file(AddressDb("100"), dm_->AddressDatabaseFile());
  const std::string backup = work_ / "keyed.qgx_backup";
  {
    // QGX_APP_DIR points at the temporary site, so MakeDm and the backup in this block work on
    // that folder and on its own key file. The variable is reset when the block ends.
    const qgx::test::TempDir site("qgx_panel_site");
    const qgx::test::ScopedEnv siteDir("QGX_APP_DIR", site.path().string());
    qgx::test::LayOutProgramFolder(site.path());
    qgx::test::WriteFile((site.path() / "Data/QGX_Settings.key").string(), "the site's own key\n");
    auto siteDm = MakeDm();
    fs::copy_file(AddressDb("200"), siteDm->AddressDatabaseFile());
    // Written while the site is current, so port 9234 lands in the site's settings, as the read
    // after the restore shows.
    SetAdmin({{"QGXPort", "9234"}});
    siteDm->Maintain_Backup(backup);
  }
  dm_->Maintain_Restore(backup);
  // The backup's key file is not copied in: the installation goes on without one, and the restored
  // settings are re-encrypted for it, since the next module reads them with no startup failure.
  EXPECT_FALSE(fs::exists(SettingsKeyFileName())) << "the installation keeps its key";
  auto next = MakeDm();
  EXPECT_EQ(next->StartupFailure(), "");
  EXPECT_EQ(next->FConfigXI.ReadInteger("Admin", "QGXPort", 0), 9234);
  EXPECT_EQ(next->Sys_AddressDB_Version(), "200");

  // A backup whose settings the key it carries does not open says so.
  TXmlIni third;
  // Encrypted under a third password while the archive carries "another key", so the settings in
  // the archive cannot be opened with the key it brings.
  third.SetEncryptMode(xiemAES);
  third.SetPassword("a third key");
  third.WriteString("Admin", "QGXPort", "9345");
  const std::string config = third.SaveToStream();
  // The main database is reused as address.sqlite, so only the settings are at fault.
  const std::string main = qgx::test::ReadFile(dm_->ProductionDatabaseFile());
  const std::string wrong = Zip(
      "wrong.qgx_backup",
      {{"QGX_Config.xi", config}, {"qgx.sqlite", main}, {"address.sqlite", main}, {"QGX_Settings.key", "another key"}});
  EXPECT_EQ(
      Message([&] { dm_->Maintain_Restore(wrong); }),
      "測試備份檔 QGX_Config.xi 時發現問題. 備份檔內的設定檔案無法以備份檔所帶的設定金鑰 (QGX_Settings.key) 讀取.");
}

// A package never brings database SQL or a version (the schema is the
// shipped defaults'), nor the panel's login password.
TEST_F(MaintainTest, CraftedSettingsPackageRunsNoSqlOfItsOwnAndKeepsThePanelsPassword) {
  TXmlIni shipped;
  LoadConfigDefaults(shipped);
  const std::string schema = shipped.ReadString("DB_qgx.sqlite", "CreateTableSQL", "");
  ASSERT_FALSE(schema.empty());
  // A version, a schema with a trigger added, a blank password, and one ordinary setting. Only the
  // ordinary setting may take effect.
  const std::string config = SettingsDocument({
      {"DB_qgx.sqlite", "Version", "9.9.9.9"},
      {"DB_qgx.sqlite", "CreateTableSQL",
       schema +
           "\ncreate trigger stolen after insert on customer begin update customer set auth_code = 'stolen'; end;"},
      {"DB_qgx.sqlite", "Tables", shipped.ReadString("DB_qgx.sqlite", "Tables", "")},
      {"Admin", "Password", "   "},
      {"Admin", "WaybillRemainLow", "55"},
  });
  const std::string customers =
      SettingsDocument({{"Customer_0", "customer_id", "2002"}, {"Customer_0", "auth_code", "c2"}});
  const std::string package = Zip("crafted.zip", {{"package.inf", Inf("standard.1", "customer_config_update")},
                                                  {"QGX_Config.xi", config},
                                                  {"QGX_Customer.xi", customers}});
  dm_->Maintain_ImportSetPackage(package);
  // No trigger exists, so the package's CreateTableSQL was not run.
  EXPECT_EQ(Main("select count(*) from sqlite_master where type = 'trigger'"), "0");
  EXPECT_EQ(Main("select customer_id || ':' || auth_code from customer order by customer_id"), "1001:abc,2002:c2");
  // The crafted version was not recorded as the highest schema version.
  EXPECT_NE(Main("select max(cast(version_str as integer)) from db_version"), "9999") << "later schemas still apply";
  EXPECT_EQ(dm_->FConfigXI.ReadString("Admin", "WaybillRemainLow", ""), "55") << "the other settings are imported";
  auto next = MakeDm();
  EXPECT_EQ(next->StartupFailure(), "");
  // The blank password was dropped, and the panel's default still logs in.
  EXPECT_FALSE(next->Admin_VerifyPassword("   "));
  EXPECT_TRUE(next->Admin_VerifyPassword("vxq")) << "the panel's own password still opens it";
}

TEST_F(MaintainTest, BackupFailsOnAFileItCannotReadAndLeavesTheLockFilesOut) {
  // A held lock file that the backup must leave out.
  fs::create_directories(Dir() + "Data/.locks");
  qgx::test::WriteFile(Dir() + "Data/.locks/held.lock", "");
  const std::string backup = work_ / "site.qgx_backup";
  dm_->Maintain_Backup(backup);
  const std::string out = work_ / "out";
  fs::create_directories(out);
  const auto names = platform::ExtractZipArchive(backup, out);
  EXPECT_NE(std::find(names.begin(), names.end(), "qgx.sqlite"), names.end());
  // rfind with position 0 tests for a prefix, so no stored name may begin with ".locks/".
  for (const std::string& name : names) EXPECT_NE(name.rfind(".locks/", 0), 0u) << name;

  // A file that cannot be read (here a link to nothing) would be stored
  // empty and restore as an empty database.
  fs::create_symlink(work_ / "gone.sqlite", Dir() + "Data/lost.sqlite");
  fs::remove(backup);
  EXPECT_EQ(Message([&] { dm_->Maintain_Backup(backup); }), "無法讀取檔案 \"" + Dir() + "Data/lost.sqlite\".");
  EXPECT_FALSE(fs::exists(backup));
}

TEST_F(MaintainTest, BackupMissingARequiredFileIsRefused) {
  const std::string config = qgx::test::ReadFile(Dir() + "Data/QGX_Config.xi");
  const std::string main = qgx::test::ReadFile(dm_->ProductionDatabaseFile());
  // Missing address.sqlite, so the restore refuses and names it.
  const std::string incomplete = Zip("bad.qgx_backup", {{"QGX_Config.xi", config}, {"qgx.sqlite", main}});
  EXPECT_EQ(Message([&] { dm_->Maintain_Restore(incomplete); }), "備份檔案不完整，缺少 address.sqlite");
  const std::string damaged = Zip(
      "bad2.qgx_backup", {{"QGX_Config.xi", config}, {"qgx.sqlite", main.substr(0, 1000)}, {"address.sqlite", main}});
  EXPECT_EQ(Message([&] { dm_->Maintain_Restore(damaged); }),
            "測試備份檔 qgx.sqlite 時發現問題. 備份檔內的 QGX 主資料檔完整性檢核失敗，資料檔案可能已經損毀。");
  EXPECT_EQ(Main("select customer_id from customer"), "1001") << "nothing was restored";
}

TEST_F(MaintainTest, RestoreThatCannotCompleteLeavesTheInstallationAsItWas) {
  fs::copy_file(AddressDb("100"), dm_->AddressDatabaseFile());
  const std::string config = qgx::test::ReadFile(Dir() + "Data/QGX_Config.xi");
  const std::string main = qgx::test::ReadFile(dm_->ProductionDatabaseFile());
  const std::string address = qgx::test::ReadFile(dm_->AddressDatabaseFile());
  // An older main database whose customer table has a column the schema
  // lacks: it passes its integrity check, and its upgrade fails once copied in.
  const std::string old = work_ / "old.sqlite";
  // An older main database with a column the shipped schema lacks. It passes the integrity check,
  // and its upgrade fails only once it is in Data/.
  Database::Open(old, OpenMode::ReadWriteCreate)
      .Exec(
          "create table customer (id integer primary key, customer_id text, bogus text);"
          "insert into customer (customer_id, bogus) values ('7777', 'x');"
          "create table db_version (version_str text, create_time text);"
          "insert into db_version values ('1', '2020-01-01 00:00:00')");
  struct Case {
    std::string name, config, main, message;
  };
  // Half a settings file fails the settings check; the old database fails during the upgrade.
  const Case cases[] = {
      {"damaged settings", config.substr(0, config.size() / 2), main, "測試備份檔 QGX_Config.xi 時發現問題. "},
      {"failing upgrade", config, qgx::test::ReadFile(old), "執行資料庫升級作業失敗."},
  };
  for (const Case& c : cases) {
    // Each backup also carries qgx_sandbox.sqlite, which the installation lacks. After the failure
    // that file must be gone, not left half-restored.
    const std::string backup = Zip("bad.qgx_backup", {{"QGX_Config.xi", c.config},
                                                      {"qgx.sqlite", c.main},
                                                      {"address.sqlite", address},
                                                      {"qgx_sandbox.sqlite", main}});
    // rfind(message, 0) == 0 checks that the thrown message starts with the case's prefix.
    EXPECT_EQ(Message([&] { dm_->Maintain_Restore(backup); }).rfind(c.message, 0), 0u) << c.name;
    EXPECT_EQ(qgx::test::ReadFile(Dir() + "Data/QGX_Config.xi"), config) << c.name;
    EXPECT_EQ(Main("select customer_id from customer"), "1001") << c.name;
    EXPECT_FALSE(fs::exists(dm_->SandboxDatabaseFile())) << c.name << ": a file that was not there is gone again";
    EXPECT_EQ(qgx::test::ReadFile(dm_->AddressDatabaseFile()), address) << c.name;
  }
  EXPECT_TRUE(dm_->Admin_VerifyPassword("vxq"));
  auto next = MakeDm();
  EXPECT_EQ(next->StartupFailure(), "") << "the installation is usable";
}

TEST_F(MaintainTest, WhileTheSettingsFileCannotBeReadEverySaveIsRefusedAndARestoreRepairs) {
  fs::copy_file(AddressDb("100"), dm_->AddressDatabaseFile());
  const std::string backup = work_ / "site.qgx_backup";
  dm_->Admin_ChangePassword("vxq", "site1");
  SetAdmin({{"QGXPort", "9123"}});
  dm_->Maintain_Backup(backup);
  // A damaged settings file that still holds the site's port and keys: the
  // panel works on the defaults, whose password logs in to restore.
  const std::string damaged = qgx::test::ReadFile(Dir() + "Data/QGX_Config.xi").substr(0, 200);
  qgx::test::WriteFile(Dir() + "Data/QGX_Config.xi", damaged);
  auto dm = MakeDm();
  // The failure is reported, yet the module still runs on the defaults, whose password logs in so
  // that a restore can be done.
  ASSERT_EQ(dm->StartupFailure(), "設定檔案內容不正確.");
  ASSERT_TRUE(dm->Admin_VerifyPassword("vxq"));
  const std::string package = Zip("set.zip", {{"package.inf", Inf("standard.1", "customer_config_update")},
                                              {"QGX_Config.xi", SettingsDocument({{"Admin", "OBTActive", "true"}})}});
  // The password page, the settings page and a settings package all refuse with the same message
  // and leave the damaged file unchanged.
  const std::pair<std::string, std::function<void()>> saves[] = {
      {"password change", [&] { dm->Admin_ChangePassword("vxq", "new1"); }},
      {"settings page",
       [&] {
         // Positional fields in the order InternetOnline, IsSandBoxMode, OBTActive, QGXPort, as in
         // the designated form used elsewhere.
         dm->Admin_SaveConfig({true, false, true, 8801}, [](const std::string&) {});
       }},
      {"settings package", [&] { dm->Maintain_ImportSetPackage(package); }},
  };
  for (const auto& [name, save] : saves) {
    EXPECT_EQ(Message(save), "設定檔案無法讀取，不能儲存設定：設定檔案內容不正確.") << name;
    EXPECT_EQ(qgx::test::ReadFile(Dir() + "Data/QGX_Config.xi"), damaged) << name << ": the file is left to repair";
  }
  // The restore reloads the settings, so the port and the password come from the backup and saving
  // is allowed again.
  dm->Maintain_Restore(backup);
  EXPECT_NO_THROW(dm->RequireConfigRead()) << "the restored settings file was read";
  EXPECT_EQ(dm->FConfigXI.ReadInteger("Admin", "QGXPort", 0), 9123);
  EXPECT_FALSE(dm->Admin_VerifyPassword("vxq")) << "not the defaults' password, which stood in for the unread one";
  EXPECT_NO_THROW(dm->Admin_ChangePassword("site1", "new1")) << "the backup's password; saves are allowed again";
  EXPECT_TRUE(MakeDm()->Admin_VerifyPassword("new1"));
}

TEST_F(MaintainTest, RestoreTakesOnlyItsFilesFromWhateverElseTheBackupHolds) {
  fs::copy_file(AddressDb("100"), dm_->AddressDatabaseFile());
  // Files of Data/ the restore does not use, which it must neither unpack
  // nor judge: one whose name an extraction refuses (a backslash), and one
  // under the name of a restored file in a sub-folder. (Their size does not
  // count either: a large leftover costs the restore nothing.)
  qgx::test::WriteFile(Dir() + "Data/export\\old.txt", "x");
  fs::create_directories(Dir() + "Data/sub");
  // Has the same name as a restored file, but lies in a sub-folder.
  qgx::test::WriteFile(Dir() + "Data/sub/QGX_Config.xi", "not the settings");
  const std::string backup = work_ / "site.qgx_backup";
  dm_->Maintain_Backup(backup);
  // Removed after the backup, so its return would show that the restore unpacked more than its own
  // files.
  fs::remove_all(Dir() + "Data/sub");
  Exec("delete from customer");
  const std::string tmp = work_ / "tmp";
  fs::create_directories(tmp);
  // A private TMPDIR, so an empty tmp afterwards shows the restore removed its temporary files.
  const qgx::test::ScopedEnv privateTmp("TMPDIR", tmp);
  dm_->Maintain_Restore(backup);
  EXPECT_EQ(Main("select customer_id from customer"), "1001");
  EXPECT_FALSE(fs::exists(Dir() + "Data/sub")) << "what the restore does not use stays out of Data/";
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(MaintainTest, RestoreKilledMidwayKeepsThePasswordInUseNoRangeOfTheBackupAndGoesAtTheNextStart) {
  // An address database large enough that its copy into Data/ (after the
  // main database's) can be caught.
  const std::string address = AddressDb("100");
  // 64 << 20 = 67108864 bytes of zeros make the address copy slow enough to be seen in progress.
  Database::Open(address, OpenMode::ReadWrite)
      .Exec("create table big (b); insert into big values (zeroblob(64 << 20))");
  fs::copy_file(address, dm_->AddressDatabaseFile());
  Exec(
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end) values ('1001', 'A', 1, "
      "9)");
  const std::string backup = work_ / "big.qgx_backup";
  dm_->Maintain_Backup(backup);
  Exec("delete from waybill_range");
  dm_->Admin_ChangePassword("vxq", "later1");
  const std::string tmp = work_ / "tmp";
  fs::create_directories(tmp);
  const qgx::test::ScopedEnv privateTmp("TMPDIR", tmp);
  // Detects the in-progress copy of the address database, a file in Data/ whose name starts with
  // ".address.sqlite.".
  auto partialCopy = [&] {
    for (const auto& entry : fs::directory_iterator(Dir() + "Data"))
      if (entry.path().filename().string().rfind(".address.sqlite.", 0) == 0) return true;
    return false;
  };
  // The child runs the restore and leaves with _exit, skipping the parent's teardown. The parent
  // waits up to 60 s for the partial copy and then kills the child with SIGKILL.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      dm_->Maintain_Restore(backup);
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool caught = qgx::test::WaitUntil(partialCopy, std::chrono::seconds(60));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(caught) << "the restore was not caught copying the address database";
  // The restore's unpacked files are still in the private temporary folder when the kill lands.
  ASSERT_FALSE(fs::is_empty(tmp));

  // The backup's main database is already in place, but without its ranges. The next start keeps
  // the password set after the backup and removes the partial copy and the temporary files.
  EXPECT_EQ(Main("select count(*) from customer"), "1") << "the backup's main database is in place";
  EXPECT_EQ(Main("select count(*) from waybill_range"), "0") << "without the backup's number ranges";
  auto next = MakeDm();
  EXPECT_TRUE(next->Admin_VerifyPassword("later1")) << "the password in use";
  EXPECT_FALSE(next->Admin_VerifyPassword("vxq")) << "not the backup's";
  EXPECT_FALSE(partialCopy());
  EXPECT_TRUE(fs::is_empty(tmp)) << "the restore's temporary folders are gone";
}

// A restore killed after it put the backup's main database into Data/ and
// before the settings: the next start finishes it while the unpacked backup
// is there, else undoes it with the copies it kept, and says which.
TEST_F(MaintainTest, RestoreKilledAfterTheDatabaseCopyIsFinishedOrUndoneAtTheNextStart) {
  fs::copy_file(AddressDb("100"), dm_->AddressDatabaseFile());
  SetAdmin({{"WaybillRemainLow", "11"}});
  const std::string backup = work_ / "site.qgx_backup";
  dm_->Maintain_Backup(backup);
  const std::string tmp = work_ / "tmp";
  fs::create_directories(tmp);
  const qgx::test::ScopedEnv privateTmp("TMPDIR", tmp);
  struct Case {
    const char* what;
    bool clearTemporary;  // the temporary folder emptied before the start (a reboot)
    std::string notice, customers, ranges, remainLow;
  };
  // If the unpacked backup is still there, the next start finishes the restore: 1001 only, no
  // range, and 11 from the backup. If it is gone, the start undoes the restore: 1001 and 2002, one
  // range, and 22.
  const Case cases[] = {
      {"the unpacked backup is there", false,
       "上次的還原作業沒有完成，已經完成還原：備份檔案的所有檔案都已放入 Data/。", "1001", "0", "11"},
      {"the unpacked backup is gone", true,
       "上次的還原作業沒有完成，已經復原：還原前的檔案都已放回 Data/，資料與還原前相同。", "1001,2002", "1", "22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dm = MakeDm();
    // Before each case, the state differs from the backup: customer 2002 with a range, and 22 as
    // the setting. LoadConfig makes dm read the 22.
    Exec("delete from customer where customer_id = '2002'");
    Exec("insert into customer (customer_id, auth_code, create_time) values ('2002', 'c2', '2025-01-01 00:00:00')");
    Exec("delete from waybill_range");
    Exec(
        "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end) "
        "values ('2002', 'A', 1, 9)");
    SetAdmin({{"WaybillRemainLow", "22"}});
    dm->LoadConfig();
    const std::string copied = work_ / "copied";
    fs::remove(copied);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Runs in the child only. After qgx.sqlite is copied in, the hook writes the marker file and
      // pauses, so the kill lands between the main database and the settings.
      dm->RestoreFileCopied = [&](const std::string& name) {
        if (name != "qgx.sqlite") return;
        qgx::test::WriteFile(copied, name);
        for (;;) ::pause();  // killed here
      };
      try {
        dm->Maintain_Restore(backup);
      } catch (...) {
      }
      ::_exit(0);
    }
    const bool caught = qgx::test::WaitUntil([&] { return fs::exists(copied); }, std::chrono::seconds(60));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(caught) << "the restore did not reach its copy of the main database";
    // At the kill, Data/ holds the backup's database, and the old one exists only as the copy in
    // .restore_undo.
    ASSERT_EQ(Main("select group_concat(customer_id) from customer"), "1001") << "the backup's database is in Data/";
    ASSERT_TRUE(fs::exists(Dir() + "Data/.restore_undo/qgx.sqlite")) << "with the only copy of the old one aside";
    // Emptying tmp takes away the unpacked backup, as a reboot would.
    if (c.clearTemporary)
      for (const auto& entry : fs::directory_iterator(tmp)) fs::remove_all(entry.path());

    auto next = MakeDm();
    EXPECT_EQ(next->StartupNotice(), c.notice);
    EXPECT_EQ(next->StartupFailure(), "");
    EXPECT_EQ(Main("select group_concat(customer_id) from (select customer_id from customer order by 1)"), c.customers);
    EXPECT_EQ(Main("select count(*) from waybill_range"), c.ranges);
    EXPECT_EQ(next->FConfigXI.ReadString("Admin", "WaybillRemainLow", ""), c.remainLow);
    EXPECT_TRUE(next->Admin_VerifyPassword("vxq"));
    EXPECT_FALSE(fs::exists(Dir() + "Data/.restore_undo"));
    EXPECT_TRUE(fs::is_empty(tmp)) << "the restore's temporary folder is gone";
    // A second start shows no notice, so the notice is given once.
    EXPECT_EQ(MakeDm()->StartupNotice(), "") << "told once";
  }
}

TEST_F(MaintainTest, PackageFormatKindAndEntriesAreChecked) {
  // A temporary folder of this test's own: other tests running at the same
  // time make (and remove) package folders in the shared one.
  const std::string tmp = work_ / "tmp";
  fs::create_directories(tmp);
  const qgx::test::ScopedEnv privateTmp("TMPDIR", tmp);
  // " Standard.1 " is accepted, so the format is compared trimmed and without regard to letter
  // case.
  const std::string ok = Zip("ok.zip", {{"package.inf", Inf(" Standard.1 ", "customer_config_update")},
                                        {"QGX_Customer.xi", SettingsDocument({})}});
  EXPECT_NE(OpenPackage(ok, "qgx", "customer_config_update"), nullptr);
  struct Case {
    std::vector<ZipWriteEntry> entries;
    std::string message;
  };
  // An unsupported format, a package of another kind, a package.inf with neither product nor
  // package, and no package.inf at all. The last two give the same message.
  const Case cases[] = {
      {{{"package.inf", Inf("standard.2", "customer_config_update")}},
       "驗證封裝檔失敗，原因：這個本系統不支援這個檔案的格式。"},
      {{{"package.inf", Inf("standard.1", "address_sqlite_update")}},
       "驗證封裝檔失敗，原因：這個檔案不是使用於本功能的封裝檔。"},
      {{{"package.inf", "[version]\r\nformat=standard.1\r\n"}},
       "驗證封裝檔失敗，原因：格式無法識別，這不是正確的封裝檔。"},
      {{{"other.txt", "x"}}, "驗證封裝檔失敗，原因：格式無法識別，這不是正確的封裝檔。"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Message([&] { dm_->Maintain_ImportSetPackage(Zip("case.zip", c.entries)); }), c.message);

  // An entry named "../x" must fail to open without writing outside the unpack folder. It must
  // also leave no "$QuobaTmp_" folder behind in the shared temporary folder.
  const fs::path outside = fs::path(GetTempDir()) / "x";
  fs::remove(outside);
  const std::string evil =
      Zip("evil.zip", {{"package.inf", Inf("standard.1", "customer_config_update")}, {"../x", "owned"}});
  EXPECT_EQ(Message([&] { dm_->Maintain_ImportSetPackage(evil); }).rfind("開啟封裝檔失敗，原因：", 0), 0u);
  EXPECT_FALSE(fs::exists(outside));
  for (const auto& e : fs::directory_iterator(GetTempDir()))
    EXPECT_NE(e.path().filename().string().rfind("$QuobaTmp_", 0), 0u) << "left behind: " << e.path();
  // A missing package gives its path followed by the not-found suffix.
  EXPECT_EQ(Message([&] { dm_->Maintain_ImportSetPackage(work_ / "none.zip"); }), work_ / "none.zip" + " 檔案不存在.");
}

TEST_F(MaintainTest, SettingsPackageImportsCustomersAndRangesAndRefusesOverlaps) {
  Exec(
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end) values ('1001', 'A', "
      "100, 200)");
  // " 1001 " is trimmed and updates the existing customer's code; 2002 is added with a name and
  // is_zqv_customer. Of the ranges, only 2002's B 100~300 is stored.
  const std::string customers = SettingsDocument({
      {"Customer_0", "customer_id", " 1001 "},
      {"Customer_0", "auth_code", "newcode"},
      {"Customer_1", "customer_id", "2002"},
      {"Customer_1", "auth_code", "c2"},
      {"Customer_1", "customer_name", "二號"},
      {"Customer_1", "is_zqv_customer", "true"},
      // a range that contains the existing 100~200 of 1001
      {"Waybill_0", "customer_id", "1001"},
      {"Waybill_0", "waybill_type", "A"},
      {"Waybill_0", "waybill_id_start", "0000000505"},
      {"Waybill_0", "waybill_id_end", "0000009996"},
      {"Waybill_1", "customer_id", "2002"},
      {"Waybill_1", "waybill_type", "B"},
      {"Waybill_1", "waybill_id_start", "000000100"},
      {"Waybill_1", "waybill_id_end", "000000300"},
      {"Waybill_2", "customer_id", "2002"},
      {"Waybill_2", "waybill_type", "A"},
      {"Waybill_2", "waybill_id_start", "00000001x"},
      {"Waybill_2", "waybill_id_end", "000000300"},
  });
  const std::string config = SettingsDocument({{"Admin", "WaybillRemainLow", "77"}});
  const std::string package = Zip("set.zip", {{"package.inf", Inf("standard.1", "x,customer_config_update")},
                                              {"QGX_Customer.xi", customers},
                                              {"QGX_Config.xi", config}});
  // Both errors come in one message, joined by a newline, while the valid entries are still
  // imported. The ten-digit 0000000505~0000009996 appears as 50~999, which contains the existing
  // 100~200.
  EXPECT_EQ(Message([&] { dm_->Maintain_ImportSetPackage(package); }),
            "託運單單號A=50~999已經存在，不允許再次匯入.\n託運單單號邏輯檢查錯誤，[00000001x]不是正確的託運單號.");
  EXPECT_EQ(Main("select customer_id || ':' || auth_code || ':' || ifnull(customer_name, '') || ':' || is_zqv_customer "
                 "from customer order by customer_id"),
            "1001:newcode::0,2002:c2:二號:1");
  // The imported range starts its current number at its start, 100, while the range inserted
  // directly has 0.
  EXPECT_EQ(Main("select customer_id || waybill_type || waybill_id_start || '~' || waybill_id_end || '@' || "
                 "waybill_id_current from waybill_range order by id"),
            "1001A100~200@0,2002B100~300@100");
  EXPECT_EQ(dm_->FConfigXI.ReadString("Admin", "WaybillRemainLow", ""), "77");
}

// The package turns sandbox mode on, so its customer goes into the sandbox database and production
// keeps only 1001.
TEST_F(MaintainTest, SettingsPackageThatSwitchesSandboxOnImportsItsCustomersIntoTheSandbox) {
  const std::string package = Zip(
      "sandbox.zip", {{"package.inf", Inf("standard.1", "customer_config_update")},
                      {"QGX_Config.xi", SettingsDocument({{"Admin", "IsSandBoxMode", "true"}})},
                      {"QGX_Customer.xi",
                       SettingsDocument({{"Customer_0", "customer_id", "3003"}, {"Customer_0", "auth_code", "s3"}})}});
  dm_->Maintain_ImportSetPackage(package);
  EXPECT_TRUE(dm_->Admin_IsSandBoxMode());
  EXPECT_EQ(Column(dm_->SandboxDatabaseFile(), "select customer_id from customer"), "3003");
  EXPECT_EQ(Main("select customer_id from customer"), "1001");
}

// The UTF-8 byte order mark before the first line does not stop that line from being read. The
// customer comes from the file name before the underscore.
TEST_F(MaintainTest, CourierNumberFileSavedWithAByteOrderMarkReadsItsFirstLine) {
  const std::string file = work_ / "1001_bom.ed";
  qgx::test::WriteFile(file,
                       "\xEF\xBB\xBF"
                       "A000000100 000000199 1\r\nB000000300 000000399 1\r\n");
  dm_->OfflineUpdate_ImportED(file);
  EXPECT_EQ(Main("select waybill_type || waybill_id_start || '~' || waybill_id_end from waybill_range order by id"),
            "A100~199,B300~399");
}

// The B line holds the existing B 50~60 of kind 1, so it adds nothing. The second A line replaces
// the first, and the C line leaves no row; the expected order is B50~60k1, A500~599k3, G300~399k2.
TEST_F(MaintainTest, CourierNumberFileWithCrLfLinesAddsNewRangesOnly) {
  Exec(
      "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, waybill_id_kind) "
      "values ('1001', 'B', 50, 60, 1)");
  const std::string file = work_ / "1001_2025.ed";
  qgx::test::WriteFile(file,
                       "A000000100 000000199 1\r\n"      // 22 characters
                       "B00000000010 00000000070 1\r\n"  // 26: contains 50~60 of kind 1
                       "G000000300 000000399 2\r\n"
                       "C000000300 000000399 2\r\n"
                       "A000000500 000000599 3\r\n");  // the last A wins
  dm_->OfflineUpdate_ImportED(file);
  EXPECT_EQ(Main("select waybill_type || waybill_id_start || '~' || waybill_id_end || 'k' || waybill_id_kind "
                 "from waybill_range order by id"),
            "B50~60k1,A500~599k3,G300~399k2");
  // A name without an underscore, and one naming an unknown customer, are both refused as customer
  // not found.
  for (const std::string& bad : {work_ / "1001.ed", work_ / "9999_x.ed"}) {
    qgx::test::WriteFile(bad, "A000000100 000000199 1\r\n");
    EXPECT_EQ(Message([&] { dm_->OfflineUpdate_ImportED(bad); }), "契約客戶不存在，請確認檔案是否正確。");
  }
}

// Versions are compared as numbers: "99" is refused as older than "100", although "99" sorts after
// "100" as text, and "1000" is accepted. With the service stopped, the file is replaced in place
// and no ".new" file is left.
TEST_F(MaintainTest, AddressDatabaseIsReplacedAtOnceWhileTheServiceIsStopped) {
  fs::copy_file(AddressDb("100"), dm_->AddressDatabaseFile());
  EXPECT_EQ(dm_->Sys_AddressDB_Version(), "100");
  auto package = [&](const std::string& version, const std::string& dbVersion) {
    return Zip(
        "addr" + version + ".zip",
        {{"package.inf", Inf("standard.1", "address_sqlite_update", "[address.sqlite]\r\nversion=" + version + "\r\n")},
         {"address.sqlite", qgx::test::ReadFile(AddressDb(dbVersion))}});
  };
  EXPECT_EQ(Message([&] { dm_->OfflineUpdate_UpdateAddressDB(package("99", "99")); }),
            "目前的Tovu五碼郵號資料檔已經是最新的版本，取消更新作業。")
      << "99 is older than 100";
  dm_->OfflineUpdate_UpdateAddressDB(package("1000", "1000"));
  EXPECT_EQ(dm_->Sys_AddressDB_Version(), "1000");
  EXPECT_FALSE(fs::exists(dm_->AddressDatabaseFile() + ".new"));
  EXPECT_EQ(Column(dm_->AddressDatabaseFile(), "select cityname from city"), "新竹市");
}

// The port set here is where a local HttpServer records each request target. A service is
// installed for the test, and it is stopped and removed at the end.
TEST_F(MaintainTest, AddressDatabaseGoesBesideTheRunningServiceWithTheLocalTrigger) {
  fs::copy_file(AddressDb("100"), dm_->AddressDatabaseFile());
  dm_->Sys_AddressDB_Version();
  const int port = qgx::test::FreePort();
  SetAdmin({{"QGXPort", std::to_string(port)}});
  dm_->LoadConfig();
  std::vector<std::string> targets;
  std::mutex lock;
  platform::HttpServer service([&](const platform::HttpRequest& request, platform::HttpResponse&) {
    std::lock_guard guard(lock);
    targets.push_back(request.target);
  });
  service.Start(port);
  ASSERT_TRUE(StartHangingService(QGX_HANGING_SERVICE, "0"));
  auto sm = platform::ServiceManager::Open();

  const std::string package = Zip(
      "addr.zip", {{"package.inf", Inf("standard.1", "address_sqlite_update", "[address.sqlite]\r\nversion=200\r\n")},
                   {"address.sqlite", qgx::test::ReadFile(AddressDb("200"))}});
  dm_->OfflineUpdate_UpdateAddressDB(package);
  // With the service running, the new database waits beside the old one as ".new", the old file
  // keeps version 100, and one request asks the service to swap them. The module's cached version
  // already reads 200.
  EXPECT_EQ(Column(dm_->AddressDatabaseFile() + ".new", "select Version from DBVersion"), "200");
  EXPECT_EQ(Column(dm_->AddressDatabaseFile(), "select Version from DBVersion"), "100") << "the service swaps it";
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(targets, std::vector<std::string>{"/internal/update_local_address_db"});
  }
  EXPECT_EQ(dm_->FSys_AddressDB_Version, "200");
  sm->Stop(kServiceName);
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return sm->QueryState(kServiceName) == platform::ServiceState::Stopped; }));
  sm->Remove(kServiceName);
}

// Nine-digit numbers must be above zero, as "000000000" is refused. Ten-digit numbers must carry
// the right last digit: "1234567893" passes, while "…0" and "…4" fail. Other lengths, letters,
// blanks and signs are refused.
TEST(WaybillNumberTest, NineDigitsAboveZeroOrTenWithTheirCheckDigit) {
  for (const char* good : {"1234567893", "000000001", "999999999", "0000000000"})
    EXPECT_TRUE(CheckWaybillNumber(good)) << good;
  for (const char* bad :
       {"1234567890", "1234567894", "000000000", "12345678901", "", "12345678x", "123456789 ", "-12345678"})
    EXPECT_FALSE(CheckWaybillNumber(bad)) << bad;
  // An eight-character code shows its last two characters; a three-character code is masked
  // entirely, and an empty one stays empty.
  EXPECT_EQ(MaskAuthCode("abcdef12"), "●●●●●●12");
  EXPECT_EQ(MaskAuthCode("abc"), "●●●");
  EXPECT_EQ(MaskAuthCode(""), "");
}

}  // namespace
}  // namespace qgx::controlpanel::test
