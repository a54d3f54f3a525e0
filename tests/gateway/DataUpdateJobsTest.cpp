// The data-update jobs' bodies in this process: the address-database check
// and download against the fake back end, the swap on a program folder with
// the real library, the code tables and the companion product's version.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "AddressFixture.h"
#include "FirstPassJob.h"
#include "foundation/base/Exception.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/jobs/AddressDBDownload.h"
#include "gateway/jobs/AddressDBInstall.h"
#include "gateway/jobs/CodeTables.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/SubJobsThread.h"
#include "gateway/jobs/VornRelease.h"
#include "platform/Event.h"
#include "support/FakeBackEnd.h"
#include "support/FileText.h"
#include "support/FixtureAddressDb.h"
#include "support/ManualClock.h"
#include "support/RawHttpServer.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

namespace fs = std::filesystem;
using qgx::test::ReadFile;
using qgx::test::WriteFile;

constexpr char kIntegrityMessage[] = "Tovu五碼郵號資料檔完整性檢核失敗，資料檔案可能已經損毀。";
constexpr char kFixtureVersion[] = "11053112";

std::string Latest(const std::string& version, const std::string& path) {
  return R"({"conversion":{"dbversion":")" + version + R"(","path":")" + path + R"("}})";
}

class DataUpdateJobsTest : public AddressGatewayTest {
 protected:
  void SetUp() override {
    AddressGatewayTest::SetUp();
    core_ = Start();
  }
  void TearDown() override {
    core_.reset();
    AddressGatewayTest::TearDown();
  }
  BackEndLogin Login(const std::string& host) const { return {host, "C1", "AUTH1"}; }
  // CheckAndDownloadAddressDB's body against host, never asked to stop.
  void CheckForNewDB(const std::string& host) {
    platform::TEvent notStopping;
    CheckForNewAddressDB(core_->Context(), Login(host), notStopping, updateLocal_);
  }
  // Login's customer as the link of a job thread that is not started yet.
  static void SetLink(TSubJobsThread& jobs) {
    jobs.WithPassContext([](JobThreadContext& ctx) {
      ctx.LinkCustomerID() = "C1";
      ctx.LinkAuthCode() = "AUTH1";
    });
  }
  // A job thread on this test's core module, not started, with a link customer.
  std::unique_ptr<TSubJobsThread> Jobs(std::string host, bool link = true) {
    auto jobs = std::make_unique<TSubJobsThread>(std::move(host), 1, false,
                                                 TSubJobsThreadOptions{nullptr, [this] { return core_.get(); }, false});
    if (link) SetLink(*jobs);
    return jobs;
  }
  std::string NewFile() const { return DbPath("address.sqlite.new"); }
  std::string BakFile() const { return DbPath("address.sqlite.bak"); }
  std::string NewDBVersion() {
    return core_->WithBinding([](TBindingState& state) { return state.FNewAddressDBVersion; });
  }
  std::string BindingVersion() {
    return core_->WithBinding([](TBindingState& state) {
      return state.Kemu5Qel_DLL ? state.Kemu5Qel_DLL->DBVersion() : std::string("no binding");
    });
  }
  // A new address database: the fixture at version, with the extra SQL.
  void PlaceNewDB(const std::string& version, const std::string& sql = "") {
    qgx::test::BuildFixtureAddressDb(NewFile());
    ExecSql("update DBVersion set Version = '" + version + "';" + sql, "address.sqlite.new");
  }

  qgx::test::ScopedEnv timeout_{"QGX_WEBSERVICE_TIMEOUT_MS", "5000"};
  qgx::test::FakeBackEnd backEnd_;
  platform::TEvent updateLocal_;
  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
};

// ---- CheckAndDownloadAddressDB --------------------------------------------

TEST_F(DataUpdateJobsTest, AnnouncedVersionDecidesTheDownload) {
  struct Case {
    const char* announced;
    bool damaged;  // the last integrity check of address.sqlite failed
    bool downloads;
  };
  const Case cases[] = {
      {kFixtureVersion, false, false},  // the version the binding has
      {"11053111", false, false},       // older
      {"", false, false},               // none announced
      {"11053113", false, true},        // newer
      {"9", false, true},               // compared character by character: "9" > "11053112"
      {"11053111", true, true},         // older, but the current file is damaged
  };
  backEnd_.SetReply("/files/address.sqlite", {200, "database bytes", "application/octet-stream"});
  const std::string kept = ReadFile(AddressDbPath());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.announced) + (c.damaged ? " damaged" : ""));
    if (c.damaged) {
      WriteFile(AddressDbPath(), "not a database");  // the binding has read it already
      core_->CheckAddressDBIntegrity();
      ASSERT_TRUE(core_->Context().AddressDbDamaged());
    }
    backEnd_.ClearRequests();
    fs::remove(NewFile());
    updateLocal_.ResetEvent();
    backEnd_.SetJson("/address_conversions/latest.json", Latest(c.announced, "/files/address.sqlite"));

    CheckForNewDB(backEnd_.Host());

    EXPECT_EQ(NewDBVersion(), c.announced);
    ASSERT_EQ(backEnd_.RequestsTo("/address_conversions/latest.json").size(), 1u);
    const auto login = backEnd_.RequestsTo("/address_conversions/latest.json")[0].query;
    EXPECT_TRUE(login.starts_with("login=C1&token=")) << login;
    const auto downloads = backEnd_.RequestsTo("/files/address.sqlite");
    EXPECT_EQ(downloads.size(), c.downloads ? 1u : 0u);
    EXPECT_EQ(updateLocal_.IsSet(), c.downloads);
    EXPECT_EQ(ReadFile(NewFile()), c.downloads ? "database bytes" : "");
    if (c.downloads) {
      EXPECT_EQ(downloads[0].query, "");  // a plain GET without the login
      EXPECT_NE(LogText().find(std::string("Download AddressDB Success (New=") + c.announced +
                               ", Current=" + kFixtureVersion + ")."),
                std::string::npos);
    }
  }
  WriteFile(AddressDbPath(), kept);
}

TEST_F(DataUpdateJobsTest, ReplyWithoutConversionObjectEmptiesTheAnnouncedVersion) {
  backEnd_.SetJson("/address_conversions/latest.json", Latest("11100101", "/files/a.sqlite"));
  backEnd_.SetReply("/files/a.sqlite", {200, "x", "application/octet-stream"});
  CheckForNewDB(backEnd_.Host());
  ASSERT_EQ(NewDBVersion(), "11100101");
  updateLocal_.ResetEvent();

  for (const char* reply :
       {R"({"conversion":"11100102","path":"/files/a.sqlite"})", R"({"other":{"dbversion":"1"}})"}) {
    backEnd_.ClearRequests();
    backEnd_.SetJson("/address_conversions/latest.json", reply);
    CheckForNewDB(backEnd_.Host());
    EXPECT_EQ(NewDBVersion(), "") << reply;
    EXPECT_TRUE(backEnd_.RequestsTo("/files/a.sqlite").empty()) << reply;
    EXPECT_FALSE(updateLocal_.IsSet()) << reply;
  }
  // A repeated key: the later one counts; blanks go before the parse.
  backEnd_.SetJson("/address_conversions/latest.json",
                   R"({"conversion":{"dbversion":"1","dbversion":"2 0","path":"/files/a.sqlite"}})");
  CheckForNewDB(backEnd_.Host());
  EXPECT_EQ(NewDBVersion(), "20");
}

TEST_F(DataUpdateJobsTest, AStopAfterTheVersionRequestEndsTheJob) {
  backEnd_.SetJson("/address_conversions/latest.json", Latest("11100101", "/files/a.sqlite"));
  platform::TEvent stopping;
  stopping.SetEvent();
  CheckForNewAddressDB(core_->Context(), Login(backEnd_.Host()), stopping, updateLocal_);
  EXPECT_EQ(NewDBVersion(), "");
  EXPECT_TRUE(backEnd_.RequestsTo("/files/a.sqlite").empty());
}

// A service stop cuts a download short: the job thread ends without waiting
// for the stalled file, and nothing is left to swap in.
TEST_F(DataUpdateJobsTest, AStopAbortsTheDownloadOfTheJobThread) {
  using namespace std::chrono_literals;
  backEnd_.SetJson("/address_conversions/latest.json", Latest("11100101", "/files/a.sqlite"));
  backEnd_.SetReply("/files/a.sqlite", {200, "database bytes", "application/octet-stream", 120s});
  qgx::test::ManualClock clock;  // the thread's own pauses take no time
  auto jobs = std::make_unique<FirstPassJob>(
      backEnd_.Host(), clock, [this] { return core_.get(); },
      [](TSubJobsThread& t) { t.Events().Event_CheckAndDownloadAddressDB.SetEvent(); });
  SetLink(jobs->Thread());
  jobs->Start();
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return !backEnd_.RequestsTo("/files/a.sqlite").empty(); }));
  const auto begin = std::chrono::steady_clock::now();
  jobs.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 60s);
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_NE(LogText().find("Transfer aborted: the thread is stopping."), std::string::npos) << LogText();
}

TEST_F(DataUpdateJobsTest, ThePathFromTheReplyCannotNameAnotherHost) {
  for (const std::string path : {"@127.0.0.2/files/a.sqlite", "files/a.sqlite", "/files/a.sqlite\\n"}) {
    SCOPED_TRACE(path);
    backEnd_.SetJson("/address_conversions/latest.json", Latest("11100101", path));
    CheckForNewDB(backEnd_.Host());
    EXPECT_FALSE(fs::exists(NewFile()));
    EXPECT_FALSE(updateLocal_.IsSet());
    EXPECT_EQ(backEnd_.RequestsTo("/address_conversions/latest.json").size(), 1u);
    EXPECT_EQ(backEnd_.Requests().size(), 1u);
    backEnd_.ClearRequests();
  }
  EXPECT_NE(LogText().find("SubJobsThread.CheckAndDownloadAddressDB() Download AddressDB Failed. (URL=\"http://" +
                           backEnd_.Host() + "@127.0.0.2/files/a.sqlite\")"),
            std::string::npos);
}

TEST_F(DataUpdateJobsTest, AFailedDownloadLeavesTheNewFileAsItWas) {
  qgx::test::RawHttpServer server;
  server.SetOk("/address_conversions/latest.json", Latest("11100101", "/files/a.sqlite"));
  const std::string whole(5000, 'd');
  WriteFile(NewFile(), "an earlier download");
  struct Case {
    const char* what;
    std::string reply;
  };
  const Case cases[] = {
      {"truncated body", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + whole.substr(0, 1200)},
      {"error status", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy"},
      {"connection closed before the reply", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.SetRaw("/files/a.sqlite", c.reply);
    CheckForNewDB(server.Host());
    EXPECT_EQ(ReadFile(NewFile()), "an earlier download");
    EXPECT_FALSE(updateLocal_.IsSet());
  }
  EXPECT_EQ(server.Paths().size(), 6u);
  EXPECT_NE(LogText().find("Download AddressDB Failed. (URL=\"http://" + server.Host() + "/files/a.sqlite\")"),
            std::string::npos);
  // The whole body does go through.
  server.SetTruncated("/files/a.sqlite", whole, whole.size());
  CheckForNewDB(server.Host());
  EXPECT_EQ(ReadFile(NewFile()), whole);
  EXPECT_TRUE(updateLocal_.IsSet());
}

// A download that stalls is given up after the back-end time-out instead of
// holding the job thread.
TEST_F(DataUpdateJobsTest, AStalledDownloadIsGivenUp) {
  const qgx::test::ScopedEnv shortTimeout("QGX_WEBSERVICE_TIMEOUT_MS", "1000");
  backEnd_.SetJson("/address_conversions/latest.json", Latest("11100101", "/files/a.sqlite"));
  backEnd_.SetReply("/files/a.sqlite", {200, "late", "application/octet-stream", std::chrono::seconds(60)});
  const auto start = std::chrono::steady_clock::now();
  CheckForNewDB(backEnd_.Host());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_FALSE(updateLocal_.IsSet());
  EXPECT_NE(LogText().find("Download AddressDB Failed."), std::string::npos);
}

// A write that the file-size limit cuts short: the old .new stays, and the
// failure is the one for a file that was not saved.
TEST_F(DataUpdateJobsTest, AShortWriteNeverBecomesTheNewFile) {
  backEnd_.SetJson("/address_conversions/latest.json", Latest("11100101", "/files/a.sqlite"));
  backEnd_.SetReply("/files/a.sqlite", {200, std::string(3 << 20, 'd'), "application/octet-stream"});
  WriteFile(NewFile(), "an earlier download");
  {
    std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending the process
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CheckForNewDB(backEnd_.Host());
    ::setrlimit(RLIMIT_FSIZE, &old);
  }
  EXPECT_EQ(ReadFile(NewFile()), "an earlier download");
  EXPECT_FALSE(updateLocal_.IsSet());
  const std::string log = LogText();
  EXPECT_NE(log.find("儲存更新的 address.sqlite 失敗."), std::string::npos);
  EXPECT_NE(log.find("Download AddressDB Failed."), std::string::npos);
  for (const auto& entry : fs::directory_iterator(fs::path(Dir()) / "Data"))  // no partial file left behind
    EXPECT_FALSE(entry.path().filename().string().starts_with("address.sqlite.new.")) << entry.path();
}

TEST_F(DataUpdateJobsTest, AReplyThatIsNoJsonObjectFailsTheJob) {
  backEnd_.SetJson("/address_conversions/latest.json", R"({"conversion":)");
  EXPECT_THROW(CheckForNewDB(backEnd_.Host()), qgx::Exception);
  EXPECT_FALSE(updateLocal_.IsSet());
}

// ---- UpdateLocalAddressDB ---------------------------------------------------

TEST_F(DataUpdateJobsTest, SwapTakesTheNewDatabaseInWithoutItsStrayCityRows) {
  PlaceNewDB("11100101", "insert into City (CityNo, CityName) values (12, '竹北市');");
  ASSERT_EQ(QueryText("select count(*) from City where CityName = '竹北市'", "address.sqlite.new"), "2");
  EXPECT_EQ(Command(Form({{"cmd", "query_address_version"}})), "status=OK&DBVer=11053112");

  InstallNewAddressDB(core_->Context());

  EXPECT_EQ(QueryText("select Version from DBVersion", "address.sqlite"), "11100101");
  EXPECT_EQ(QueryText("select count(*) from City where CityName = '竹北市'", "address.sqlite"), "0");
  EXPECT_EQ(QueryText("select count(*) from City", "address.sqlite"), "10");
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_FALSE(fs::exists(BakFile()));
  EXPECT_EQ(BindingVersion(), "11100101");
  EXPECT_EQ(Command(Form({{"cmd", "query_address_version"}})), "status=OK&DBVer=11100101");
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", "台北市中山區一江街19號"}})),
            "status=OK&kemu5_1=10409");
  EXPECT_EQ(QueryText("select log_type, log from update_log"), "1,更新Tovu五碼郵號地址庫(11100101)");
  EXPECT_FALSE(core_->Context().AddressDbDamaged());
  const std::string log = LogText();
  for (const std::string& line : std::vector<std::string>{"Kemu5Qel_DLL.Destroy", "Kemu5Qel_DLL is null",
                                                          "Update File \"" + AddressDbPath() + "\" success.",
                                                          "Load Create GenKemu5 => " + Dir() + "Data/address.sqlite",
                                                          "dll create", "Update AddressDB Success (Current=11100101)."})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DataUpdateJobsTest, ACorruptNewFileIsDeletedAndChangesNothing) {
  PlaceNewDB("11100101");
  const std::string whole = ReadFile(NewFile());
  WriteFile(NewFile(), whole.substr(0, whole.size() / 2));
  const std::string before = ReadFile(AddressDbPath());

  try {
    InstallNewAddressDB(core_->Context());
    FAIL() << "no failure";
  } catch (const qgx::Exception& e) {
    EXPECT_STREQ(e.what(), kIntegrityMessage);
  }
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_FALSE(fs::exists(BakFile()));
  EXPECT_EQ(ReadFile(AddressDbPath()), before);
  EXPECT_EQ(BindingVersion(), kFixtureVersion);
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", "台北市中山區一江街19號"}})),
            "status=OK&kemu5_1=10409");
  EXPECT_EQ(QueryText("select count(*) from update_log"), "0");
  EXPECT_EQ(LogText().find("Kemu5Qel_DLL.Destroy"), std::string::npos);
}

TEST_F(DataUpdateJobsTest, WithoutANewFileNothingChanges) {
  InstallNewAddressDB(core_->Context());
  EXPECT_NE(LogText().find("New AddressDB File \"" + NewFile() + "\" not found."), std::string::npos);
  EXPECT_EQ(BindingVersion(), kFixtureVersion);
  EXPECT_EQ(QueryText("select count(*) from update_log"), "0");
}

// A new file that passes the integrity check but cannot be bound (the
// parser's City table is missing): the old database comes back from .bak
// and is bound again, and the update log records the failure.
TEST_F(DataUpdateJobsTest, ANewFileThatCannotBeBoundGivesTheOldOneBack) {
  PlaceNewDB("11100101", "drop table City;");
  const std::string before = ReadFile(AddressDbPath());

  InstallNewAddressDB(core_->Context());

  EXPECT_EQ(ReadFile(AddressDbPath()), before);
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_FALSE(fs::exists(BakFile()));
  EXPECT_EQ(BindingVersion(), kFixtureVersion);
  EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", "台北市中山區一江街19號"}})),
            "status=OK&kemu5_1=10409");
  EXPECT_EQ(QueryText("select log_type, log from update_log"), "2,更新Tovu五碼郵號地址庫失敗.");
  EXPECT_FALSE(core_->Context().AddressDbDamaged());
  EXPECT_NE(LogText().find("Restore File \"" + AddressDbPath() + "\" from file \"" + BakFile() + "\"."),
            std::string::npos)
      << LogText();
  // The log says the old database came back, not that the update worked.
  EXPECT_NE(LogText().find("Restore old AddressDB Success (Current=" + std::string(kFixtureVersion) + ")."),
            std::string::npos)
      << LogText();
  EXPECT_EQ(LogText().find("Update AddressDB Success"), std::string::npos) << LogText();
}

// The new file cannot be bound and putting the old one back fails too, at
// either of its two renames: the current file is then no bound database,
// so .bak, the only good copy of the old database, stays, and the log says
// so. The failure is raised and nothing goes to the update log.
TEST_F(DataUpdateJobsTest, AFailedPutBackKeepsTheOldDatabaseInBak) {
  struct Case {
    const char* what;
    bool currentAway;  // the failing rename is the second one (.bak to current)
  };
  for (const Case c :
       {Case{"the new file will not move aside", false}, Case{"the old file will not come back", true}}) {
    SCOPED_TRACE(c.what);
    PlaceNewDB("11100101", "drop table City;");
    const std::string old = ReadFile(AddressDbPath());
    const std::string failingFrom = c.currentAway ? BakFile() : AddressDbPath();
    bool swapped = false;  // the put-back's renames follow the swap's
    const AddressDBRename rename = [&](const fs::path& from, const fs::path& to) -> std::error_code {
      if (from == NewFile() && to == AddressDbPath()) swapped = true;
      if (swapped && from == failingFrom && to == (c.currentAway ? AddressDbPath() : NewFile()))
        return std::make_error_code(std::errc::permission_denied);
      return qgx::platform::RenameNoReplace(from, to);
    };

    EXPECT_THROW(InstallNewAddressDB(core_->Context(), rename), std::exception);

    ASSERT_TRUE(fs::exists(BakFile()));
    EXPECT_EQ(ReadFile(BakFile()), old);
    EXPECT_EQ(BindingVersion(), "no binding");
    EXPECT_EQ(QueryText("select count(*) from update_log"), "0");
    EXPECT_NE(LogText().find("Restore File \"" + AddressDbPath() + "\" from file \"" + BakFile() + "\" fail."),
              std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("Keep File \"" + BakFile() + "\": the current address database \"" + AddressDbPath() +
                             "\" is not bound."),
              std::string::npos)
        << LogText();

    // Put right by hand for the next case: the old database back, bound.
    core_.reset();
    fs::remove(AddressDbPath());
    fs::rename(BakFile(), AddressDbPath());
    fs::remove(NewFile());
    core_ = Start();
  }
}

// After a failed put-back .bak holds the only good database and the current
// file is no bound one: a second new file that cannot be bound leaves .bak
// alone until a binding on the new file exists, so the good database comes
// back from it and is bound again.
TEST_F(DataUpdateJobsTest, ASecondUnbindableSwapKeepsTheGoodDatabase) {
  for (const bool currentAway : {false, true}) {
    SCOPED_TRACE(currentAway ? "no current file" : "the first new file is the current one");
    PlaceNewDB("11100101", "drop table City;");
    const std::string old = ReadFile(AddressDbPath());
    const std::string failingFrom = currentAway ? BakFile() : AddressDbPath();
    bool swapped = false;
    const AddressDBRename failPutBack = [&](const fs::path& from, const fs::path& to) -> std::error_code {
      if (from == NewFile() && to == AddressDbPath()) swapped = true;
      if (swapped && from == failingFrom && to == (currentAway ? AddressDbPath() : NewFile()))
        return std::make_error_code(std::errc::permission_denied);
      return qgx::platform::RenameNoReplace(from, to);
    };
    EXPECT_THROW(InstallNewAddressDB(core_->Context(), failPutBack), std::exception);
    ASSERT_EQ(ReadFile(BakFile()), old);
    ASSERT_EQ(BindingVersion(), "no binding");

    PlaceNewDB("11100102", "drop table City;");
    InstallNewAddressDB(core_->Context());

    EXPECT_EQ(ReadFile(AddressDbPath()), old);
    EXPECT_EQ(BindingVersion(), kFixtureVersion);
    EXPECT_FALSE(fs::exists(NewFile()));
    EXPECT_FALSE(fs::exists(BakFile()));
    EXPECT_EQ(Command(Form({{"cmd", "query_kemu5"}, {"address_1", "台北市中山區一江街19號"}})),
              "status=OK&kemu5_1=10409");
    EXPECT_NE(LogText().find("Restore old AddressDB Success (Current=" + std::string(kFixtureVersion) + ")."),
              std::string::npos)
        << LogText();
    ExecSql("delete from update_log");
  }
}

// The old file cannot go to .bak (a folder that cannot be deleted holds the
// name): no rename replaces it, the old database stays and is bound again,
// and the update log records the failure.
TEST_F(DataUpdateJobsTest, ARenameNeverReplacesAFile) {
  PlaceNewDB("11100101");
  fs::create_directories(fs::path(BakFile()) / "kept");
  const std::string before = ReadFile(AddressDbPath());

  InstallNewAddressDB(core_->Context());

  EXPECT_EQ(ReadFile(AddressDbPath()), before);
  EXPECT_TRUE(fs::exists(fs::path(BakFile()) / "kept"));
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_EQ(BindingVersion(), kFixtureVersion);
  EXPECT_EQ(QueryText("select log_type, log from update_log"), "2,更新Tovu五碼郵號地址庫失敗.");
  EXPECT_NE(LogText().find("Rename File \"" + BakFile() + "\" fail."), std::string::npos);
}

// ---- the jobs on the job thread ---------------------------------------------

// A download signals the swap, which the same pass then runs; the swap needs
// no host, the download does.
TEST_F(DataUpdateJobsTest, ADownloadedDatabaseIsSwappedInByTheNextJob) {
  PlaceNewDB("11100101");
  backEnd_.SetReply("/files/a.sqlite", {200, ReadFile(NewFile()), "application/octet-stream"});
  fs::remove(NewFile());
  backEnd_.SetJson("/address_conversions/latest.json", Latest("11100101", "/files/a.sqlite"));
  auto offline = Jobs("");
  offline->Events().Event_CheckAndDownloadAddressDB.SetEvent();
  offline->RunJob("CheckAndDownloadAddressDB");
  EXPECT_FALSE(offline->Events().Event_CheckAndDownloadAddressDB.IsSet());
  EXPECT_TRUE(backEnd_.Requests().empty());

  auto jobs = Jobs(backEnd_.Host());
  jobs->RunJob("UpdateLocalAddressDB");  // not signalled: nothing at all
  EXPECT_EQ(LogText().find("UpdateLocalAddressDB"), std::string::npos);
  jobs->Events().Event_CheckAndDownloadAddressDB.SetEvent();
  jobs->RunJob("CheckAndDownloadAddressDB");
  EXPECT_FALSE(jobs->Events().Event_CheckAndDownloadAddressDB.IsSet());
  ASSERT_TRUE(jobs->Events().Event_UpdateLocalAddressDB.IsSet());
  EXPECT_EQ(BindingVersion(), kFixtureVersion);

  offline->Events().Event_UpdateLocalAddressDB.SetEvent();
  offline->RunJob("UpdateLocalAddressDB");
  EXPECT_FALSE(offline->Events().Event_UpdateLocalAddressDB.IsSet());
  EXPECT_EQ(BindingVersion(), "11100101");
  const std::string log = LogText();
  for (const char* line :
       {"SubJobsThread.CheckAndDownloadAddressDB() Begin.", "SubJobsThread.CheckAndDownloadAddressDB() End.",
        "SubJobsThread.UpdateLocalAddressDB() Begin.", "SubJobsThread.UpdateLocalAddressDB() End."})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("Failed."), std::string::npos);

  // A damaged delivery: the job's failure line carries the integrity message.
  WriteFile(NewFile(), "not a database");
  offline->Events().Event_UpdateLocalAddressDB.SetEvent();
  offline->RunJob("UpdateLocalAddressDB");
  EXPECT_FALSE(offline->Events().Event_UpdateLocalAddressDB.IsSet());
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_EQ(BindingVersion(), "11100101");
  const std::string after = LogText();
  const auto failed = after.find("SubJobsThread.UpdateLocalAddressDB() Failed.");
  ASSERT_NE(failed, std::string::npos);
  EXPECT_NE(after.find(kIntegrityMessage, failed), std::string::npos);
}

// The code-table and companion-version jobs call the back end only with a
// host, and only under a link customer.
TEST_F(DataUpdateJobsTest, BackEndJobsNeedAHostAndALinkCustomer) {
  backEnd_.SetJson("/Customers/TempCodeInfo", R"({"STATUS":"OK"})");
  backEnd_.SetJson("/vorns.json", R"({"lastest_version_url":"http://h/latest"})");
  const auto latest = [this] {
    return core_->WithVornVersions([](TVornVersions& v) { return v.FVornLastestVersionUrl; });
  };
  const auto offline = Jobs(""), unlinked = Jobs(backEnd_.Host(), false);
  for (TSubJobsThread* jobs : {offline.get(), unlinked.get()}) {
    jobs->Events().Event_UpdateSystemConfig.SetEvent();
    jobs->Events().Event_CheckVornVersion.SetEvent();
    jobs->RunJob("UpdateSystemConfig");
    jobs->RunJob("CheckVornVersion");
    EXPECT_FALSE(jobs->Events().Event_UpdateSystemConfig.IsSet());
    EXPECT_FALSE(jobs->Events().Event_CheckVornVersion.IsSet());
  }
  EXPECT_TRUE(backEnd_.RequestsTo("/Customers/TempCodeInfo").empty());
  EXPECT_EQ(latest(), "");
  EXPECT_NE(LogText().find("SubJobsThread.CheckVornVersion() Failed."), std::string::npos);
  EXPECT_NE(LogText().find("沒有完整的 customer_id 與 auth_code. (customer_id=)"), std::string::npos);

  auto jobs = Jobs(backEnd_.Host());
  jobs->Events().Event_UpdateSystemConfig.SetEvent();
  jobs->Events().Event_CheckVornVersion.SetEvent();
  jobs->RunJob("UpdateSystemConfig");
  jobs->RunJob("CheckVornVersion");
  EXPECT_EQ(QueryText("select data from system_config where code = 'TempCodeInfo'"), R"({"STATUS":"OK"})");
  EXPECT_EQ(latest(), "http://h/latest");
  EXPECT_FALSE(jobs->Events().Event_UpdateSystemConfig.IsSet());
  EXPECT_FALSE(jobs->Events().Event_CheckVornVersion.IsSet());
}

// ---- UpdateSystemConfig ------------------------------------------------------

TEST_F(DataUpdateJobsTest, CodeTablesAreStoredOnlyFromRepliesThatSayOK) {
  ExecSql(
      "insert into system_config (code, data) values ('SizeCodeInfo', 'stored size'), "
      "('DstCodeInfo', 'stored dst')");
  backEnd_.SetJson("/Customers/TempCodeInfo", R"({"STATUS":"OK", "data":[{"Code":"1","Name":"常溫's"}]})");
  backEnd_.SetJson("/Customers/SizeCodeInfo", R"({"STATUS":"ERROR","data":[]})");
  backEnd_.SetReply("/Customers/DstCodeInfo", {500, "{}"});
  backEnd_.SetJson("/Customers/TZoneCodeInfo", R"({"data":[],"STATUS":"OK"})");

  UpdateCodeTables(core_->Context(), Login(backEnd_.Host()), [] { return false; });

  EXPECT_EQ(
      QueryText("select code, data from system_config order by code"),
      "DstCodeInfo,stored dst;SizeCodeInfo,stored size;"
      R"(TZoneCodeInfo,{"data":[],"STATUS":"OK"};TempCodeInfo,{"STATUS":"OK","data":[{"Code":"1","Name":"常溫's"}]})");
  const std::string log = LogText();
  EXPECT_NE(log.find("SubJobsThread.Update_DstCodeInfo Failed."), std::string::npos);
  EXPECT_EQ(log.find("SubJobsThread.Update_SizeCodeInfo() End."), std::string::npos);
  EXPECT_NE(log.find("SubJobsThread.Update_TZoneCodeInfo() End."), std::string::npos);
}

// A stop is tested before each table's request: once it is set, the table
// on the wire is stored and no other is asked for.
TEST_F(DataUpdateJobsTest, AStopEndsTheCodeTablesBeforeTheNextRequest) {
  for (const char* table : {"TempCodeInfo", "SizeCodeInfo", "DstCodeInfo", "TZoneCodeInfo"})
    backEnd_.SetJson(std::string("/Customers/") + table, R"({"STATUS":"OK"})");
  UpdateCodeTables(core_->Context(), Login(backEnd_.Host()), [&] { return !backEnd_.Requests().empty(); });
  EXPECT_EQ(backEnd_.Requests().size(), 1u);
  EXPECT_EQ(QueryText("select code from system_config where code like '%CodeInfo'"), "TempCodeInfo");
}

// ---- CheckVornVersion --------------------------------------------------------

TEST_F(DataUpdateJobsTest, CompanionReleaseFieldsFollowTheReply) {
  const auto fields = [this] {
    return core_->WithVornVersions([](TVornVersions& v) {
      return v.FVornMajorVersion + "|" + v.FVornMinorVersion + "|" + v.FVornTinyVersion + "|" + v.FVornUrl + "|" +
             v.FVornLastestVersionUrl;
    });
  };
  const auto check = [&](bool stop) {
    CheckVornRelease(core_->Context(), Login(backEnd_.Host()), [stop] { return stop; });
  };
  backEnd_.SetJson("/vorns.json", R"({"release":{"major_version":"3","minor_version":"1","tiny_version":"27",)"
                                  R"("url":"http://h/v.zip"},"lastest_version_url":"http://h/latest"})");
  check(false);
  EXPECT_EQ(fields(), "3|1|27|http://h/v.zip|http://h/latest");

  backEnd_.SetJson("/vorns.json", R"({"lastest_version_url":"http://h/newer"})");
  check(true);  // stopped after the request: nothing changes
  EXPECT_EQ(fields(), "3|1|27|http://h/v.zip|http://h/latest");
  check(false);
  EXPECT_EQ(fields(), "||||http://h/newer");

  backEnd_.SetJson("/vorns.json", R"({"release":"3.1.27"})");
  check(false);
  EXPECT_EQ(fields(), "||||");
  backEnd_.SetReply("/vorns.json", {200, "[1]"});
  EXPECT_THROW(check(false), qgx::Exception);
}

}  // namespace
}  // namespace qgx::gateway::test
