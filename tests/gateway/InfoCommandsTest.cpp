// The information and settings commands in this process, over HTTP, with
// the fake back end where they reach it; those that need nothing of a
// running core module run on the fake command context.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AddressFixture.h"
#include "FakeCommandContext.h"
#include "foundation/backend/WebService.h"
#include "gateway/commands/CommandProtocol.h"
#include "gateway/commands/CustomerServerCommands.h"
#include "gateway/commands/InfoCommands.h"
#include "gateway/jobs/SubJobsThread.h"
#include "platform/Event.h"
#include "support/FakeBackEnd.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Error(const std::string& message) { return "status=ERROR&message=" + EncodeReplyMessage(message); }

const std::string kQgxDbDamaged = Error("系統資料檔發生異常，資料庫檔案完整性檢核失敗.");

class InfoCommandsTest : public AddressGatewayTest {
 protected:
  void Online() {
    (*file_)[{"Admin", "InternetOnline"}] = "true";
    (*file_)[{"Admin", "WebServiceHost"}] = backEnd_.Host();
  }
  void AddCustomers() {
    ExecSql(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
        "(1, 'C2', 'Big Co', 'AUTH2', 1, 1), (2, 'C1', '甲公司', 'AUTH1', 1, 0), (3, 'C3', 'None', '', 0, 0)");
  }
  std::string Saved(const char* key) { return (*file_)[{"Admin", key}]; }
  // Simulated milliseconds since start on clock_.
  std::uint32_t Since(std::uint32_t start) { return clock_.TickCount() - start; }
  // The reply body of the command form on the fake context, its settings
  // file loaded afresh as a core module's start loads it.
  std::string OnFake(const std::string& form) { return FakeCommand(fake_, form); }
  void LoadFakeSettings() { fake_.Config().Load(); }

  qgx::test::FakeBackEnd backEnd_;
  qgx::test::ManualClock clock_;
  FakeCommandContext fake_{DbPath(), file_};
};

TEST_F(InfoCommandsTest, QgxInfo) {
  (*file_)[{"Admin", "IsSandBoxMode"}] = "true";
  (*file_)[{"Admin", "InternetOnline"}] = "true";
  (*file_)[{"Admin", "OBTActive"}] = "false";
  auto core = Start();
  EXPECT_EQ(Command("cmd=query_qgx_info"),
            "status=OK&address_db_version=11053112&sandbox_mode=1&internet_online=1&obt_online=0");
}

TEST_F(InfoCommandsTest, OnlineFlagsRunInOppositeDirections) {
  struct Case {
    const char* internet;
    const char* obt;
    const char* internetonline;
    const char* obtonline;
  };
  for (const Case& c : {Case{"true", "true", "status=OK&online=0", "status=OK&online=1"},
                        Case{"false", "false", "status=OK&online=1", "status=OK&online=0"}}) {
    (*file_)[{"Admin", "InternetOnline"}] = c.internet;
    (*file_)[{"Admin", "OBTActive"}] = c.obt;
    auto core = Start();
    EXPECT_EQ(Command("cmd=internetonline"), c.internetonline) << c.internet;
    EXPECT_EQ(Command("cmd=obtonline"), c.obtonline) << c.obt;
  }
}

TEST_F(InfoCommandsTest, CustomersOffline) {
  AddCustomers();
  auto core = Start(clock_);
  // In the order of the customer id; a name with a blank quotes its item.
  EXPECT_EQ(Command("cmd=query_customers"),
            "status=OK&customer_0=C1,甲公司,1,0&\"customer_1=C2,Big Co,1,1\"&customer_2=C3,None,1,0");
  EXPECT_TRUE(clock_.Sleeps().empty());  // offline nothing waits for the job thread
  EXPECT_FALSE(core->JobThread()->Events().Event_CheckCustomerInfo.IsSet());
  CheckDamagedDb([&] { core->CheckQgxDBIntegrity(); });
  EXPECT_EQ(Command("cmd=query_customers"), kQgxDbDamaged);
}

// Online, the command waits for the customer check and then answers what
// the check left in the database.
TEST_F(InfoCommandsTest, CustomersOnlineWaitForTheCustomerCheck) {
  Online();
  auto core = Start(clock_);
  auto& event = core->JobThread()->Events().Event_CheckCustomerInfo;
  const std::uint32_t start = clock_.TickCount();
  std::uint32_t checkEnded = 0;
  // Stands in for the job thread's customer check, which ends 1.2 s after the command asked for it.
  clock_.OnSleep([&] {
    if (checkEnded == 0 && event.IsSet() && Since(start) >= 1200) {
      AddCustomers();
      event.ResetEvent();
      checkEnded = Since(start);
    }
  });
  const std::string reply = Command("cmd=query_customers");
  const std::uint32_t answered = Since(start);
  EXPECT_TRUE(reply.starts_with("status=OK&customer_0=C1,")) << reply;
  // The answer came at the first poll after the check, long before the window closed.
  ASSERT_GT(checkEnded, 0u);
  EXPECT_EQ(answered, checkEnded);
  EXPECT_LT(answered, 30000u);
}

// With the back end stalled the check never ends: the command gives up
// after 30 seconds and answers what the database holds.
TEST_F(InfoCommandsTest, CustomersOnlineWithTheBackEndStalled) {
  backEnd_.SetReply("/quoba_tracking_numbers/is_zqv.json", {200, "{\"zqv\":true}", "application/json", 120s});
  Online();
  AddCustomers();
  auto core = Start(clock_);
  const std::uint32_t start = clock_.TickCount();
  const std::string reply = Command("cmd=query_customers");
  EXPECT_TRUE(reply.starts_with("status=OK&customer_0=C1,")) << reply;
  EXPECT_EQ(Since(start), 30000u);  // the whole window, in steps of the one-second poll
  EXPECT_EQ(clock_.Sleeps(), std::vector<std::chrono::milliseconds>(30, 1000ms));
}

TEST_F(InfoCommandsTest, WaitForJobResetGivesUpAtTheWindow) {
  using Sleeps = std::vector<std::chrono::milliseconds>;
  platform::TEvent job;
  {
    qgx::test::ManualClock clock;
    EXPECT_FALSE(WaitForJobReset(job, 300ms, 100ms, clock));
    EXPECT_EQ(clock.Sleeps(), (Sleeps{100ms, 100ms, 100ms}));
    EXPECT_TRUE(job.IsSet());
  }
  {
    qgx::test::ManualClock clock;  // the last pause only up to the window
    EXPECT_FALSE(WaitForJobReset(job, 250ms, 100ms, clock));
    EXPECT_EQ(clock.Sleeps(), (Sleeps{100ms, 100ms, 50ms}));
  }
  {
    // Reset by the job during the third pause: seen at once after it.
    qgx::test::ManualClock clock;
    clock.OnSleep([&] {
      if (clock.Sleeps().size() == 3) job.ResetEvent();
    });
    EXPECT_TRUE(WaitForJobReset(job, 5s, 50ms, clock));
    EXPECT_EQ(clock.Sleeps(), (Sleeps{50ms, 50ms, 50ms}));
  }
  {
    // Across the wrap of the tick count the window is still the window.
    qgx::test::ManualClock clock(45658.5, 0xFFFFFF00u);
    EXPECT_FALSE(WaitForJobReset(job, 1000ms, 400ms, clock));
    EXPECT_EQ(clock.Sleeps(), (Sleeps{400ms, 400ms, 200ms}));
  }
}

TEST_F(InfoCommandsTest, SettingsCommands) {
  struct Case {
    const char* body;
    const char* key;     // the key looked at afterwards
    const char* before;  // its value in the file at the start
    const char* after;   // its value once the command has saved
    const char* reply;
  };
  const Case cases[] = {
      {"cmd=set_qbqgx&qbqgx=+TRUE+", "qbQGX", "false", "true", "status=OK"},
      {"cmd=set_qbqgx&qbqgx=False", "qbQGX", "true", "false", "status=OK"},
      {"cmd=set_qbqgx&qbqgx=maybe", "qbQGX", "true", "true", "status=OK"},
      {"cmd=set_obtmask&obtmask=TRUE", "OBTmask", "false", "true", "status=OK"},
      {"cmd=set_obtmask&obtmask=no", "OBTmask", "false", "false", "status=OK"},
      {"cmd=set_uploadobt&count=+250+", "UploadOBT", "300", "250", "status=OK"},
      {"cmd=set_uploadobt&count=0250", "UploadOBT", "300", "0250", "status=OK"},
      {"cmd=set_uploadobt&count=", "UploadOBT", "300", "300", "status=OK"},
  };
  for (const Case& c : cases) {
    (*file_)[{"Admin", c.key}] = c.before;
    (*file_)[{"Admin", "OBTActive"}] = "false";
    auto core = Start();
    (*file_)[{"Admin", "Marker"}] = "not saved yet";  // gone once the document is saved
    EXPECT_EQ(Command(c.body), c.reply) << c.body;
    EXPECT_EQ(Saved(c.key), c.after) << c.body;
    EXPECT_EQ(file_->count({"Admin", "Marker"}), 0u) << c.body;
    file_->erase({"Admin", "Marker"});
    // Only the accepted true of set_qbqgx switches the upload on as well.
    EXPECT_EQ(Saved("OBTActive"), std::string(c.body) == "cmd=set_qbqgx&qbqgx=+TRUE+" ? "true" : "false");
    // The running module keeps its values until the next start.
    EXPECT_FALSE(core->Context().OBTActive());
  }
  const std::string log = LogText();
  for (const char* name : {"SetqbQGX", "SetOBTmask", "SetUploadOBT"}) {
    EXPECT_NE(log.find(std::string("REC> TdmQGX_SERVICE_Core.ProcessCmd_") + name + "() Begin."), std::string::npos);
    EXPECT_NE(log.find(std::string("REC> TdmQGX_SERVICE_Core.ProcessCmd_") + name + "() End."), std::string::npos);
  }
}

// A count that is no positive number would be read as 0, or as "no limit",
// at the next start: refused, logged to its end, and nothing is saved.
TEST_F(InfoCommandsTest, UploadCountMustBeAPositiveNumber) {
  (*file_)[{"Admin", "UploadOBT"}] = "300";
  LoadFakeSettings();
  (*file_)[{"Admin", "Marker"}] = "kept";
  for (const char* count : {"abc", "12abc", "1.5", "99999999999", "%2B", "-5", "0", "+0+", "%2B5", "1%202"}) {
    const std::size_t before = LogText().size();
    EXPECT_EQ(OnFake(std::string("cmd=set_uploadobt&count=") + count), Error("[count]必須是數字.")) << count;
    EXPECT_EQ(Saved("UploadOBT"), "300");
    EXPECT_EQ(Saved("Marker"), "kept");
    EXPECT_NE(LogText().find("REC> TdmQGX_SERVICE_Core.ProcessCmd_SetUploadOBT() End.", before), std::string::npos)
        << count;
  }
}

TEST_F(InfoCommandsTest, GetqbQGX) {
  (*file_)[{"Admin", "qbQGX"}] = "True";
  LoadFakeSettings();
  EXPECT_EQ(OnFake("cmd=get_qbqgx"), "status=OK&qbqgx=true");
  (*file_)[{"Admin", "qbQGX"}] = "";
  LoadFakeSettings();
  EXPECT_EQ(OnFake("cmd=get_qbqgx"), "status=OK");
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> TdmQGX_SERVICE_Core.ProcessCmd_GetqbQGX() Begin."), std::string::npos);
  EXPECT_NE(log.find("REC> TdmQGX_SERVICE_Core.ProcessCmd_GetqbQGX() End."), std::string::npos);
}

TEST_F(InfoCommandsTest, CodeTables) {
  const char* const commands[][2] = {{"tempcodeinfo", "TempCodeInfo"},
                                     {"sizecodeinfo", "SizeCodeInfo"},
                                     {"dstcodeinfo", "DstCodeInfo"},
                                     {"tzonecodeinfo", "TZoneCodeInfo"}};
  for (const auto& [cmd, code] : commands) EXPECT_EQ(OnFake(std::string("cmd=") + cmd), "status=OK") << cmd;
  for (const auto& [cmd, code] : commands)
    ExecSql(std::string("insert into system_config values ('") + code + "', '{\"data\":[{\"Code\":\"" + cmd +
            "\"}]}')");
  for (const auto& [cmd, code] : commands)
    EXPECT_EQ(OnFake(std::string("cmd=") + cmd),
              std::string("status=OK&\"") + code + "={\"\"data\"\":[{\"\"Code\"\":\"\"" + cmd + "\"\"}]}\"");
  // A database failure is logged and the command still succeeds.
  ExecSql("drop table system_config");
  EXPECT_EQ(OnFake("cmd=tempcodeinfo"), "status=OK");
  EXPECT_NE(LogText().find("Execute Sqlite SQL Command fail. SQL=\"select data from system_config where code = ?\"."),
            std::string::npos);
}

TEST_F(InfoCommandsTest, VornVersion) {
  EXPECT_EQ(OnFake("cmd=query_vorn_version"), "status=OK");
  fake_.WithVornVersions([](TVornVersions& v) {  // as the version job stores them
    v.FVornMajorVersion = "3";
    v.FVornMinorVersion = "1";
    v.FVornTinyVersion = "4";
    v.FVornUrl = "http://example.test/rivo";
    v.FVornLastestVersionUrl = "http://example.test/rivo/latest";
  });
  EXPECT_EQ(OnFake("cmd=query_vorn_version"),
            "status=OK&major_version=3&minor_version=1&tiny_version=4&url=http://example.test/rivo&"
            "lastest_version_url=http://example.test/rivo/latest");
}

TEST_F(InfoCommandsTest, DedupeCustomerList) {
  const std::pair<const char*, const char*> cases[] = {
      {"B|A|b", "A|B"},  // of two that differ in letter case the first met stays
      {"b|A|B", "A|b"},
      {"c  a | b", "a|b|c"},       // blanks separate items too
      {"\"x y\"|a", "a|\"x y\""},  // a quoted item keeps its blank
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DedupeCustomerList(in), out) << in;
}

class CustomersServerTest : public InfoCommandsTest {
 protected:
  void SetUp() override {
    InfoCommandsTest::SetUp();
    (*file_)[{"Admin", "WebServiceHost"}] = backEnd_.Host();  // used although the connection is off
    fake_.settings.FWebServiceHost = backEnd_.Host();
    AddCustomers();
  }
  static constexpr char kPath[] = "/quoba_tracking_numbers/is_visa_forQGX_Post";
  static constexpr char kAsk[] = "cmd=query_customers_server&customer_id=+c1+&qry_customer_id=c3|c2+C2";
};

TEST_F(CustomersServerTest, AnswersWhatTheBackEndKnows) {
  backEnd_.SetJson(kPath, R"({"strLogin":"C2%7CC3", "dicIsVisa" : {"C2": "Y", "C3": "N", "C4": 5}})");
  EXPECT_EQ(OnFake(kAsk), "status=OK&C2=Y&C3=N&C4=5");
  const auto sent = backEnd_.RequestsTo(kPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[0].body, "login=C1&token=" + MakeToken("C1", "AUTH1") + "&customerid=C2%7CC3");
  const std::string log = LogText();
  EXPECT_NE(log.find("REC> ReqParams.Values => c3|c2 C2"), std::string::npos);
  EXPECT_NE(log.find("REC> ReqParams.Values Clear => c2|c3"), std::string::npos);
  EXPECT_EQ(log.find(MakeToken("C1", "AUTH1")), std::string::npos);  // the token never reaches the log
}

// Member names come from the back end: none of them may stand for the
// reply's own status or message, or break the name=value form of a line.
TEST_F(CustomersServerTest, MemberNamesCannotForgeTheReply) {
  backEnd_.SetJson(kPath, R"({"strLogin":"C2%7CC3","dicIsVisa":{"status":"ERROR","Message":"forged","STATUS":"x",)"
                          R"("a=b":"1","c&d":"2","e\"f":"3","g\nh":"4","":"5","ok":"1&status=ERROR"}})");
  EXPECT_EQ(OnFake(kAsk), "status=OK&\"ok=1&status=ERROR\"");
}

TEST_F(CustomersServerTest, Failures) {
  struct Case {
    const char* name;
    qgx::test::FakeBackEnd::Reply reply;
    const char* body;
    std::string answer;
  };
  const Case cases[] = {
      {"no login echoed", {200, R"({"strLogin":"C2","dicIsVisa":{"C2":"Y"}})"}, kAsk, Error("傳輸失敗，原因：不明")},
      {"unknown customer",
       {200, "{}"},
       "cmd=query_customers_server&customer_id=C9&qry_customer_id=C2",
       Error("[customer_id]契約客戶必須先設定在QGX內.")},
      {"a customer without an auth code",
       {200, "{}"},
       "cmd=query_customers_server&customer_id=C3&qry_customer_id=C2",
       Error("[customer_id]契約客戶必須先設定在QGX內.")},
      {"HTTP error", {500, "oops"}, kAsk, Error("HTTP/1.1 500 Internal Server Error")},
      {"stalled", {200, "{}", "application/json", 10s}, kAsk, Error("Read timed out.")},
  };
  ::setenv("QGX_WEBSERVICE_TIMEOUT_MS", "500", 1);
  auto core = Start();
  for (const Case& c : cases) {
    backEnd_.SetReply(kPath, c.reply);
    const auto start = Clock::now();
    const std::string answer = Command(c.body);
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_LT(Clock::now() - start, 8s) << c.name;
  }
  ::unsetenv("QGX_WEBSERVICE_TIMEOUT_MS");
  CheckDamagedDb([&] { core->CheckQgxDBIntegrity(); });
  EXPECT_EQ(Command(kAsk), kQgxDbDamaged);
  const std::string log = LogText();
  std::size_t begins = 0, ends = 0;
  for (auto p = log.find("ProcessCmd_QueryCustomers_Server() Begin."); p != std::string::npos;
       p = log.find("ProcessCmd_QueryCustomers_Server() Begin.", p + 1))
    ++begins;
  for (auto p = log.find("ProcessCmd_QueryCustomers_Server() End."); p != std::string::npos;
       p = log.find("ProcessCmd_QueryCustomers_Server() End.", p + 1))
    ++ends;
  EXPECT_EQ(begins, 6u);
  EXPECT_EQ(ends, 6u);  // also after every failure
}

TEST_F(InfoCommandsTest, VornConnections) {
  (*file_)[{"Admin", "WebServiceHost"}] = backEnd_.Host();
  AddCustomers();
  ExecSql("insert into customer (id, customer_id, customer_name, auth_code) values (9, 'C1', 'later', 'AUTH9')");
  backEnd_.SetJson("/customer_connections", "{}");
  auto core = Start();
  EXPECT_EQ(Command("cmd=vorn_connections&customer_id=+c1+&product_name=rivo&browser=&major_version=1&"
                    "minor_version=2&tiny_version=+3b+"),
            "status=OK");
  const auto sent = backEnd_.RequestsTo("/customer_connections");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "login=C1&token=" + MakeToken("C1", "AUTH1"));
  EXPECT_EQ(sent[0].body,
            "product_name=RIVO&major_version=1&minor_version=2&tiny_version=3B&dbversion=%20&"
            "remanent_type_a_tracking_nos=0&remanent_type_b_tracking_nos=0&remanent_type_c_tracking_nos=0&"
            "remanent_type_e_tracking_nos=0&remanent_type_g_tracking_nos=0");
  // A customer without an auth code cannot report.
  EXPECT_EQ(Command("cmd=vorn_connections&customer_id=C3"), Error("[customer_id]契約客戶必須先設定在QGX內."));
  EXPECT_EQ(backEnd_.RequestsTo("/customer_connections").size(), 1u);
}

TEST_F(InfoCommandsTest, AutostartIsStarted) {
  auto core = Start();
  // Without the file (or with one that cannot run) the reply is still OK;
  // the failure is only logged.
  EXPECT_EQ(Command("cmd=qgxp"), "status=OK");
  std::string log = LogText();
  EXPECT_NE(log.find("REC> TdmQGX_SERVICE_Core.QGXP() filename ==>" + Dir() + "autostart.bat"), std::string::npos);
  EXPECT_NE(log.find("REC> SubJobsThread.QGXP() End."), std::string::npos);
  EXPECT_NE(log.find("ERR> SubJobsThread.QGXP() Failed."), std::string::npos);

  const std::string script = Dir() + "autostart.bat";
  std::ofstream(script) << "not a program\n";
  ::chmod(script.c_str(), 0644);
  const std::size_t before = LogText().size();
  EXPECT_EQ(Command("cmd=qgxp"), "status=OK");
  EXPECT_NE(LogText().find("ERR> SubJobsThread.QGXP() Failed.", before), std::string::npos);

  std::ofstream(script) << "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n";
  ::chmod(script.c_str(), 0755);
  EXPECT_EQ(Command("cmd=qgxp"), "status=OK");
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return fs::exists(Dir() + "started.txt"); }));
}

}  // namespace
}  // namespace qgx::gateway::test
