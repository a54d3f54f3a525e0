// The system settings files: the merge with the defaults, a file that cannot
// be read, the settings log, the settings password and single-key changes.
#include "foundation/settings/QGX_Common.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "foundation/settings/XmlIniMutex.h"
#include "platform/AppDir.h"
#include "support/FileText.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;

using qgx::test::ReadFile;

// Gives 0 when stat fails; a changed inode shows that the file was replaced by another file, not
// rewritten in place.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test gets its own program folder through QGX_APP_DIR, its own lock folder through
// QGX_LOCK_DIR, and an AES defaults file saved under the built-in settings password.
class QgxCommonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogStop();  // the log takes its folder from QGX_APP_DIR when it starts again
    LogStart();
    // The Data folder must exist before the defaults are saved into it.
    fs::create_directories(dir_.path() / "Data");
    // The defaults mix plain keys with several password-like keys, so the log test can check that
    // none of their values is logged. DB_qgx.sqlite Version is the schema value that follows the
    // defaults.
    WriteDefaults([](TXmlIni& d) {
      d["Admin"]["InternetOnline"].SetText("false");
      d["Admin"]["QGXPort"].SetText("8800");
      d["Admin"]["Password"].SetText("vxq");
      d["Admin"]["TestAuthCode"].SetText("secret-code");
      d["MySQL"]["Password"].SetText("db-secret");
      d["MySQL"]["PASSWORD"].SetText("db-secret-2");
      d["MySQL"]["UserPassword"].SetText("db-secret-3");
      d["MySQL"]["Host"].SetText("localhost");
      d["DB_qgx.sqlite"]["Version"].SetText("2");
    });
  }
  void TearDown() override {
    // A holder left behind by a failed assertion is killed and reaped, so it neither keeps the
    // mutex nor stays a zombie.
    if (holder_ > 0) {
      kill(holder_, SIGKILL);
      waitpid(holder_, nullptr, 0);
    }
    // Restores the mutex wait that a test may have shortened, since the setting outlives the test.
    SetXmlIniMutexTimeout(std::chrono::seconds(10));
    LogStop();
  }

  pid_t holder_ = -1;

  template <typename Fill>
  void WriteDefaults(Fill fill, const std::string& password = "tor@wn") {
    TXmlIni d;
    fill(d);
    d.SetEncryptMode(xiemAES);
    d.SetPassword(password);
    d.SetRaiseException(true);
    d.SaveToFile(ConfigDefaultFileName());
  }

  // Stops the log first, then joins the text of every file in the Log folder.
  std::string Log() {
    LogStop();
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_.path() / "Log")) all += ReadFile(e.path().string());
    return all;
  }

  // Members are built in order: the folder first, then the variables that point into it. They are
  // destroyed in reverse, so the variables are reset before the folder goes.
  test::TempDir dir_{"qgx_config"};
  test::ScopedEnv app_{"QGX_APP_DIR", dir_.path().string()};
  test::ScopedEnv locks_{"QGX_LOCK_DIR", (dir_.path() / "locks").string()};
};

TEST_F(QgxCommonTest, WithoutASettingsFileTheDefaultsAreCopiedAndSaved) {
  EXPECT_EQ(ConfigFileName(), platform::ProgramDir() + "Data/QGX_Config.xi");
  TXmlIni config;
  LoadConfigFile(config);
  EXPECT_EQ(config["Admin"]["QGXPort"].AsInteger(), 8800);
  EXPECT_EQ(config["DB_qgx.sqlite"]["Version"].Text(), "2");
  const std::string saved = ReadFile(ConfigFileName());
  // The leading EC shows that the copied defaults were saved encrypted, not as plain text.
  ASSERT_EQ(saved.substr(0, 2), "EC");

  TXmlIni reread;
  reread.SetPassword("tor@wn");
  ASSERT_TRUE(reread.LoadFromFile(ConfigFileName()));
  EXPECT_EQ(reread.EncryptMode(), xiemAES);
  EXPECT_EQ(reread["Admin"]["QGXPort"].Text(), "8800");
}

TEST_F(QgxCommonTest, UserValuesStaySchemaValuesFollowTheDefaults) {
  TXmlIni config;
  LoadConfigFile(config);
  config["Admin"]["InternetOnline"].SetText("true");
  // Version is a schema value, so the user's 1 gives way to the defaults' 2 on the next load,
  // while InternetOnline and the user's own section keep their values.
  config["DB_qgx.sqlite"]["Version"].SetText("1");
  config["Own"]["key"].SetText("mine");
  SaveConfigFile(config);

  TXmlIni again;
  LoadConfigFile(again);
  EXPECT_EQ(again["Admin"]["InternetOnline"].Text(), "true");
  EXPECT_EQ(again["DB_qgx.sqlite"]["Version"].Text(), "2");
  EXPECT_EQ(again["Own"]["key"].Text(), "mine");

  // Now the file equals the merge result: a load leaves it alone.
  const ino_t before = InodeOf(ConfigFileName());
  const std::string bytes = ReadFile(ConfigFileName());
  TXmlIni third;
  LoadConfigFile(third);
  // The same inode and bytes mean the load neither rewrote nor replaced the file.
  EXPECT_EQ(InodeOf(ConfigFileName()), before);
  EXPECT_EQ(ReadFile(ConfigFileName()), bytes);
}

TEST_F(QgxCommonTest, AFileUnderAnotherPasswordRaisesAndStaysUntouched) {
  TXmlIni foreign;
  foreign["Admin"]["QGXPort"].SetText("9999");
  foreign.SetEncryptMode(xiemAES);
  foreign.SetPassword("other");
  ASSERT_TRUE(foreign.SaveToFile(ConfigFileName()));
  const std::string bytes = ReadFile(ConfigFileName());

  // Three cases: a file under another password, a file with the EC marker and broken content, and
  // an empty file. Each raises the same message.
  for (const std::string& content : {bytes, std::string("EC damaged"), std::string()}) {
    std::ofstream(ConfigFileName(), std::ios::binary) << content;
    TXmlIni config;
    // The key set first shows that the load empties the target before it raises.
    config["Stale"]["k"].SetText("v");
    try {
      LoadConfigFile(config);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "設定檔案內容不正確.");
    }
    EXPECT_EQ(config.Count(), 0);
    EXPECT_FALSE(config.RaiseException());           // the caller's setting is back
    EXPECT_EQ(ReadFile(ConfigFileName()), content);  // no defaults saved over it
  }
}

TEST_F(QgxCommonTest, BadDefaultsCountAsNone) {
  // Defaults that cannot be read count as absent, so the load gives an empty config and writes no
  // settings file.
  WriteDefaults([](TXmlIni& d) { d["Admin"]["QGXPort"].SetText("1"); }, "not-the-password");
  TXmlIni config;
  LoadConfigFile(config);
  EXPECT_EQ(config.Count(), 0);
  EXPECT_FALSE(fs::exists(ConfigFileName()));  // nothing changed, nothing saved
}

// The key is a file of the program folder, so processes started with
// different environments agree; the shipped defaults (built-in key) still
// read under a site's own key.
TEST_F(QgxCommonTest, TheKeyComesFromTheProgramFolderWithTheBuiltInDefault) {
  EXPECT_EQ(SettingsKeyFileName(), platform::ProgramDir() + "Data/QGX_Settings.key");
  // With no key file the built-in key is used, and the environment variable below does not change
  // that.
  EXPECT_EQ(SettingsPassword(), "tor@wn");
  {
    test::ScopedEnv env("QGX_SETTINGS_PASSWORD", std::string("from-the-environment"));
    EXPECT_EQ(SettingsPassword(), "tor@wn");
  }
  std::ofstream(SettingsKeyFileName(), std::ios::binary) << "  \n";
  EXPECT_EQ(SettingsPassword(), "tor@wn");  // an empty key file counts as none
  // The trailing line end is not part of the key.
  std::ofstream(SettingsKeyFileName(), std::ios::binary) << "site-secret\n";
  EXPECT_EQ(SettingsPassword(), "site-secret");

  TXmlIni config;
  LoadConfigFile(config);
  EXPECT_EQ(config["Admin"]["QGXPort"].Text(), "8800");  // defaults under the built-in key
  config["Admin"]["QGXPort"].SetText("8801");
  // The save uses the key from the key file, so only that key reads the file back and the built-in
  // key fails.
  SaveConfigFile(config);
  TXmlIni reader;
  reader.SetPassword("site-secret");
  ASSERT_TRUE(reader.LoadFromFile(ConfigFileName()));
  EXPECT_EQ(reader["Admin"]["QGXPort"].Text(), "8801");
  reader.SetPassword("tor@wn");
  EXPECT_FALSE(reader.LoadFromFile(ConfigFileName()));
}

// A save killed between writing its temporary file and renaming it leaves
// the temporary file; the first load of a process removes such files, and
// only those.
TEST_F(QgxCommonTest, TheFirstLoadRemovesStaleTemporaryFilesOfSaves) {
  // Both names that are removed add six characters after QGX_Config.xi.; the kept ones have
  // shorter suffixes or another base name.
  const std::string data = (dir_.path() / "Data").string() + "/";
  for (const char* name :
       {"QGX_Config.xi.Ab3xQ9", "QGX_Config.xi.000000", "QGX_Config.xi.keep", "QGX_Config.xi.bak", "other.xi.Ab3xQ9"})
    std::ofstream(data + name) << "x";
  TXmlIni config;
  LoadConfigFile(config);
  EXPECT_FALSE(fs::exists(data + "QGX_Config.xi.Ab3xQ9"));
  EXPECT_FALSE(fs::exists(data + "QGX_Config.xi.000000"));
  for (const char* kept : {"QGX_Config.xi.keep", "QGX_Config.xi.bak", "other.xi.Ab3xQ9"})
    EXPECT_TRUE(fs::exists(data + kept)) << kept;
  EXPECT_TRUE(fs::exists(ConfigFileName()));
  // The removal is logged, and Log() reads it after stopping the log.
  EXPECT_NE(Log().find("Removed the stale settings save"), std::string::npos);
}

// A file another process holds past the bounded wait is busy, not damaged.
TEST_F(QgxCommonTest, AHeldFileRaisesItsOwnMessage) {
  TXmlIni first;
  LoadConfigFile(first);
  ASSERT_TRUE(fs::exists(ConfigFileName()));
  // The child holds the mutex until it is killed, so with a 50 ms wait the load gives up instead
  // of blocking.
  SetXmlIniMutexTimeout(std::chrono::milliseconds(50));
  // Forks a child that takes the file's mutex and reports the outcome over a pipe; the returned
  // read end lets the parent wait until the mutex is really held.
  const int ready_pipe = [&] {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      // The name is built from the absolute file path, which is the same name the loader waits on,
      // since the load below fails as busy.
      TMutex m(TXmlIni::FileMutexName(fs::absolute(ConfigFileName()).string()));
      // 1 means the mutex was taken within 1000 ms, 0 that it was not; pause keeps the child, and
      // with it the mutex, until SIGKILL.
      const char c = m.Get(1000) ? '1' : '0';
      if (write(fds[1], &c, 1) != 1) _exit(2);
      pause();
      _exit(0);
    }
    // Stored at once, so TearDown still kills the child if an assertion below fails.
    holder_ = child;
    // The parent closes its write end, so read sees end of file instead of blocking if the child
    // dies before writing.
    close(fds[1]);
    return fds[0];
  }();
  ASSERT_GE(ready_pipe, 0);
  char c = 0;
  ASSERT_EQ(read(ready_pipe, &c, 1), 1);
  close(ready_pipe);
  ASSERT_EQ(c, '1');
  TXmlIni config;
  try {
    LoadConfigFile(config);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "設定檔案使用中, 請稍後再試.");
  }
  // Ending the holder frees the mutex; with the wait restored, the same load succeeds.
  kill(holder_, SIGKILL);
  waitpid(holder_, nullptr, 0);
  holder_ = -1;
  SetXmlIniMutexTimeout(std::chrono::seconds(10));
  EXPECT_NO_THROW(LoadConfigFile(config));
}

TEST_F(QgxCommonTest, TheSettingsLogNeverShowsSecrets) {
  TXmlIni config;
  LoadConfigFile(config);
  // These keys are not among the defaults, so their values stay out of the log by their names
  // alone; the Other section does not appear in the dump at all.
  config["Admin"]["WebServiceToken"].SetText("tok-secret");
  config["Admin"]["auth_code"].SetText("code-secret");
  config["Other"]["NotLogged"].SetText("other-section");
  SaveConfigFile(config);
  const std::string log = Log();
  EXPECT_NE(log.find("Save Config \"" + ConfigFileName() + "\"."), std::string::npos);
  EXPECT_NE(log.find("Config: [Admin]"), std::string::npos);
  EXPECT_NE(log.find("Config: QGXPort=8800"), std::string::npos);
  EXPECT_NE(log.find("Config: [MySQL]"), std::string::npos);
  EXPECT_NE(log.find("Config: Host=localhost"), std::string::npos);
  // Each value, including every MySQL password key whatever its letter case, must be absent from
  // the whole log.
  for (const char* secret : {"vxq", "secret-code", "db-secret", "tok-secret", "code-secret", "other-section"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  // Letter case is ignored: password matches the MySQL key saved as Password.
  EXPECT_TRUE(IsSecretConfigKey("MySQL", "password"));
  EXPECT_TRUE(IsSecretConfigKey("Admin", "TestAuthCode"));
  EXPECT_FALSE(IsSecretConfigKey("Admin", "TestCustomerID"));
}

TEST_F(QgxCommonTest, SingleKeyChangesKeepWhatAnotherProcessSavedMeanwhile) {
  TXmlIni service;
  LoadConfigFile(service);

  // The child acts as a second process that saves between the service's load and its single-key
  // change.
  const pid_t panel = fork();
  ASSERT_GE(panel, 0);
  if (panel == 0) {
    TXmlIni own;
    LoadConfigFile(own);
    own["Admin"]["InternetOnline"].SetText("true");
    SaveConfigFile(own);
    _exit(0);
  }
  int status = 0;
  waitpid(panel, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // The service still holds the old copy; its single-key change must not undo the panel's.
  UpdateConfigFile(service, {{"Admin", "UploadOBT", "300"}});
  TXmlIni stored;
  LoadConfigFile(stored);
  EXPECT_EQ(stored["Admin"]["InternetOnline"].Text(), "true");
  EXPECT_EQ(stored["Admin"]["UploadOBT"].Text(), "300");
  EXPECT_EQ(service["Admin"]["InternetOnline"].Text(), "true");
}

// The first load of a process logs the file and the settings, later ones
// are silent; a process of its own shows it.
TEST_F(QgxCommonTest, OnlyTheFirstLoadOfAProcessIsLogged) {
  TXmlIni config;
  LoadConfigFile(config);  // creates the settings file
  LogStop();
  // The log folder is emptied so that only the child's lines are counted.
  fs::remove_all(dir_.path() / "Log");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fresh process image, so that the process-wide flag starts unset.
    setenv("QGX_COMMON_TEST_CHILD", "1", 1);
    // Runs this same test binary with only the child test selected.
    execl(platform::ProgramPath().c_str(), platform::ProgramPath().c_str(), "--gtest_filter=QgxCommonChild.LoadsTwice",
          static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit skips the forked copy's atexit handlers and test
    // teardown.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string log = Log();
  const std::string line = "Load Config \"" + ConfigFileName() + "\".";
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  // A second match after the first would mean the second load was logged as well.
  EXPECT_EQ(log.find(line, first + 1), std::string::npos);
  const std::size_t dump = log.find("Config: [Admin]");
  ASSERT_NE(dump, std::string::npos);
  EXPECT_EQ(log.find("Config: [Admin]", dump + 1), std::string::npos);
}

// Runs only as the child of the test above.
TEST(QgxCommonChild, LoadsTwice) {
  // Skipped unless the parent set the variable, so a normal run of the suite does nothing here.
  if (std::getenv("QGX_COMMON_TEST_CHILD") == nullptr) GTEST_SKIP() << "runs only as a child of another test";
  TXmlIni config;
  LoadConfigFile(config);
  // The second load of the process must not be logged.
  LoadConfigFile(config);
  EXPECT_EQ(config["Admin"]["QGXPort"].AsInteger(), 8800);
}

}  // namespace
}  // namespace qgx
