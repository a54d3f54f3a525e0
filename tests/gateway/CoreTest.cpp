// The core module in this process: start-up, routing, status page, stop.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "GatewayFixture.h"
#include "gateway/commands/CommandProtocol.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/JobContext.h"
#include "gateway/jobs/SubJobsThread.h"
#include "platform/HttpServer.h"
#include "support/WaitUntil.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Counts every match, overlaps included, since each search restarts one character past the last
// hit.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

using CoreTest = GatewayTest;

TEST_F(CoreTest, FirstStartWritesUploadObtAndTheSecondOnlyLooks) {
  {
    // The first start finds no UploadOBT, writes 300 into the settings and logs both the check and
    // the add.
    TdmQGX_SERVICE_Core core(Settings());
    EXPECT_EQ(core.Settings().FUploadOBT, 300);
    EXPECT_TRUE(core.HttpActive());
  }
  const std::string saved = (*file_)[{"Admin", "UploadOBT"}];
  EXPECT_EQ(saved, "300");
  std::string log = LogText();
  EXPECT_EQ(Count(log, "REC> 判斷是否增加 uploadobt\r\n"), 1u) << log;
  EXPECT_EQ(Count(log, "REC> 增加 uploadobt  = 300\r\n"), 1u);
  EXPECT_NE(log.find("REC> Http Server Start. (Port=" + std::to_string(port_) + ")"), std::string::npos);
  EXPECT_NE(log.find("REC> QGX Core Module is allocated."), std::string::npos);
  EXPECT_NE(log.find("REC> Http Server Stop."), std::string::npos);
  EXPECT_NE(log.find("REC> QGX Core Module is released."), std::string::npos);

  { TdmQGX_SERVICE_Core core(Settings()); }
  log = LogText();
  EXPECT_EQ(Count(log, "REC> 判斷是否增加 uploadobt\r\n"), 2u);
  EXPECT_EQ(Count(log, "REC> 增加 uploadobt  = 300\r\n"), 1u);
}

TEST_F(CoreTest, SettingsReadAtStart) {
  struct Case {
    const char* low;
    const char* max;
    int running;
  };
  // In both cases the larger value runs: low 5 with max 20 runs as 20, while low 50 with max 20
  // stays 50.
  for (const Case& c : {Case{"5", "20", 20}, Case{"50", "20", 50}}) {
    (*file_)[{"Admin", "WaybillRemainLow"}] = c.low;
    (*file_)[{"Admin", "MaxCountWaybillAlloc"}] = c.max;
    TdmQGX_SERVICE_Core core(Settings());
    EXPECT_EQ(core.Settings().FWaybillRemainLow, c.running) << c.low;
  }

  (*file_)[{"Admin", "IsSandBoxMode"}] = "true";
  (*file_)[{"Admin", "WebServiceHost"}] = "prod.example:80";
  (*file_)[{"Admin", "WebServiceHostSandBox"}] = "sandbox.example:8080";
  (*file_)[{"Admin", "InternetOnline"}] = "false";
  // Sandbox mode picks the sandbox host and its own database file, which the start creates.
  TdmQGX_SERVICE_Core core(Settings());
  EXPECT_TRUE(core.Settings().FIsSandBoxMode);
  EXPECT_EQ(core.Settings().FWebServiceHost, "sandbox.example:8080");
  EXPECT_EQ(core.Settings().FQgxSqliteFileName, "qgx_sandbox.sqlite");
  EXPECT_TRUE(fs::exists(DbPath("qgx_sandbox.sqlite")));
  ASSERT_TRUE(core.JobThread());
  EXPECT_EQ(JobContext(*core.JobThread()).WebServiceHost(), "");  // offline: the jobs get no host
  EXPECT_NE(LogText().find("QGX 服務器啟動於「沙箱測試模式」."), std::string::npos);
}

TEST_F(CoreTest, PortInUseLeavesTheModuleWithoutListener) {
  // A server started first owns the port, so the core's own listener cannot bind.
  platform::HttpServer other([](const platform::HttpRequest&, platform::HttpResponse&) {});
  other.Start(port_);
  {
    TdmQGX_SERVICE_Core core(Settings());
    EXPECT_FALSE(core.HttpActive());
    EXPECT_TRUE(core.JobThread());  // the job thread and the database are in place
    EXPECT_TRUE(core.MainDbIsOpen());
  }
  // Neither the start line nor the allocation line is logged when the bind fails.
  const std::string log = LogText();
  EXPECT_EQ(log.find("Http Server Start."), std::string::npos);
  EXPECT_EQ(log.find("QGX Core Module is allocated."), std::string::npos);
}

TEST_F(CoreTest, APortOutsideTheRangeIsABindFailure) {
  // 0, 65536, -1 and an empty value all leave the core without a listener, just as a busy port
  // does.
  for (const char* port : {"0", "65536", "-1", ""}) {
    auto settings = Settings();
    (*file_)[{"Admin", "QGXPort"}] = port;  // read by Load in Prepare
    TdmQGX_SERVICE_Core core(std::move(settings));
    EXPECT_FALSE(core.HttpActive()) << port;
  }
}

TEST_F(CoreTest, RoutingMatrix) {
  TdmQGX_SERVICE_Core core(Settings());
  ASSERT_TRUE(core.HttpActive());
  struct Case {
    const char* method;
    const char* target;
    const char* source;
    int status;
    const char* body;  // nullptr: not checked
  };
  const Case cases[] = {
      {"GET", "/favicon.ico", "127.0.0.1", 200, ""},
      {"GET", "/internal/update_local_address_db", "127.0.0.1", 200, ""},
      {"GET", "/internal/update_local_address_db", "127.0.0.2", 403, "Unidentified Command."},
      {"GET", "/internal/anything", "127.0.0.1", 200, ""},
      {"GET", "/nothing/here", "127.0.0.1", 403, "Unidentified Command."},
      {"GET", "/qgx?cmd=no_such_command", "127.0.0.1", 403, "Unidentified Command."},
      {"GET", "/qgx", "127.0.0.1", 403, "Unidentified Command."},
      {"GET", "/QGX?cmd=%20QUERY_QGX_INFO%20", "127.0.0.1", 200, nullptr},
      {"GET", "/", "127.0.0.1", 200, nullptr},
  };
  for (const auto& c : cases) {
    // The last argument sets the client's source address, which decides the internal routes.
    const Reply r = HttpExchange(port_, c.method, c.target, "", "", c.source);
    EXPECT_EQ(r.status, c.status) << c.target << " from " << c.source;
    if (c.body) {
      EXPECT_EQ(r.body, c.body) << c.target;
    }
    if (c.status == 403) {
      EXPECT_EQ(r.statusLine, "HTTP/1.1 403 Unidentified Command.");
    }
    // Every reply, refusals included, names the server in its headers.
    EXPECT_NE(r.headers.find("Server: Quoba Gateway System"), std::string::npos);
  }
  // The local update request from loopback set its event; no request so far set the schedule
  // event.
  EXPECT_TRUE(core.JobThread()->Events().Event_UpdateLocalAddressDB.IsSet());
  EXPECT_FALSE(core.JobThread()->Events().Event_ScheduleWork.IsSet());
  HttpExchange(port_, "GET", "/internal/update_from_internet", "", "", "127.0.0.2");
  EXPECT_FALSE(core.JobThread()->Events().Event_ScheduleWork.IsSet());
  HttpExchange(port_, "GET", "/internal/UPDATE_FROM_INTERNET", "", "", "127.0.0.1");
  EXPECT_TRUE(core.JobThread()->Events().Event_ScheduleWork.IsSet());
}

// A command that fails answers an error, never "OK"; its message is
// percent-encoded and the failure is logged with the whole reply.
TEST_F(CoreTest, AFailingCommandAnswersAnEncodedError) {
  TdmQGX_SERVICE_Core core(Settings());
  // DispatchInfo without a customer_id fails. The query's extra=1 joins the body's pieces, and the
  // brackets of the message come out as %5B and %5D.
  const Reply r = HttpExchange(port_, "POST", "/qgx?extra=1", "cmd=DispatchInfo&address_1=a+b",
                               "application/x-www-form-urlencoded");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.headers.find("Content-Type: text/html;Charset=UTF-8"), std::string::npos);
  EXPECT_EQ(r.body, "status=ERROR&message=%5Bcustomer_id%5D" + EncodeReplyMessage("契約客戶必須先設定在QGX內."));
  const std::string log = LogText();
  // The request is logged as comma text: the piece with a blank is quoted and the query piece
  // comes last.
  EXPECT_NE(log.find("REC> Http Request=cmd=DispatchInfo,\"address_1=a b\",extra=1"), std::string::npos) << log;
  // The error line shows the reply as lines, with CR LF written as &#xD;&#xA; and the message
  // decoded.
  EXPECT_NE(log.find("ERR> Http Server Process has error message. Response=[status=ERROR&#xD;&#xA;message="
                     "[customer_id]契約客戶必須先設定在QGX內.]"),
            std::string::npos)
      << log;
  // The logged response has its '&' escaped as &amp;.
  EXPECT_NE(log.find("REC> Http Response=status=ERROR&amp;message=%5Bcustomer_id%5D"), std::string::npos);
}

TEST_F(CoreTest, StatusPageEscapesEveryInsertedText) {
  // Markup is planted in a customer name, a configured limit and an update note, and the page's
  // address field gets more markup from the query.
  ExecSql(
      "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer, create_time) "
      "values (1, 'C1', '<script>x</script>', 'code', 1, 0, '2024-01-01');"
      "insert into system_config values ('C1A', '{\"data\":[{\"Code\":\"A\",\"D_Flag\":\"true\",\"Limit\":\"<9>\"}]}');"
      "insert into system_config values ('C1TA', '{\"data\":[{\"Code\":\"A\",\"Taken\":\"5\"}]}');"
      "insert into update_log values ('2024-01-02 03:04:05', 1, 'new <b>db</b> & more');");
  TdmQGX_SERVICE_Core core(Settings());
  const Reply r = HttpExchange(port_, "GET", "/?address=%3Cimg%20src%3Dx%3E");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  const std::string& page = r.body;
  EXPECT_NE(page.find("<title>Quoba Gateway System Service</title>"), std::string::npos);
  EXPECT_NE(page.find("value=\"&lt;img src=x&gt;\""), std::string::npos);
  EXPECT_NE(page.find("<td>&lt;script&gt;x&lt;/script&gt;</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>A 一般託運單</td><td></td><td>限制配號</td><td>&lt;9&gt;</td><td>5</td>"), std::string::npos)
      << page;
  EXPECT_NE(page.find("<td>new &lt;b&gt;db&lt;/b&gt; &amp; more</td>"), std::string::npos);
  // No raw tag from the planted text survives anywhere on the page.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find('\n'), std::string::npos);  // lines end with CR only
}

// The status page's two queries stay compiled on the main database's
// connection between requests.
TEST_F(CoreTest, StatusPageKeepsItsStatementsCompiled) {
  TdmQGX_SERVICE_Core core(Settings());
  ASSERT_EQ(HttpExchange(port_, "GET", "/").status, 200);
  std::vector<std::string> kept;
  // sqlite3_next_stmt walks every statement still prepared on the connection, so the list shows
  // what the page left compiled after its reply.
  core.WithMainDb([&](platform::sqlite::Database& db) {
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st != nullptr;
         st = sqlite3_next_stmt(db.handle(), st))
      kept.push_back(sqlite3_sql(st));
  });
  const auto keeps = [&](const std::string& what) {
    return std::any_of(kept.begin(), kept.end(),
                       [&](const std::string& sql) { return sql.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(keeps("from customer_waybill_remain w")) << ::testing::PrintToString(kept);
  EXPECT_TRUE(keeps("from update_log order by update_time desc limit 10")) << ::testing::PrintToString(kept);
}

TEST_F(CoreTest, AStatusPageThatCannotBeBuiltAnswers500) {
  // Without the view the page's query fails, so the reply is a 500.
  ExecSql("drop view customer_waybill_remain");
  TdmQGX_SERVICE_Core core(Settings());
  const Reply r = HttpExchange(port_, "GET", "/");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(r.statusLine.starts_with("HTTP/1.1 500 QGX Internal Error. 20")) << r.statusLine;
  // The body repeats the status line without "HTTP/1.1 500 ", which is 13 characters.
  EXPECT_EQ(r.body, r.statusLine.substr(13));
  EXPECT_NE(LogText().find("ERR> Http Server Error."), std::string::npos);
}

// A request that is running when the service stops finishes first; one that
// arrives meanwhile is turned away and reopens nothing.
TEST_F(CoreTest, RequestsDuringTheStopDoNotReopenWhatItCloses) {
  auto core = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
  // Another thread holds the main database, so the status page waits inside its query.
  std::promise<void> held, release;
  // The holder keeps the main database until release, so the page request below stays in flight.
  auto holder = std::async(std::launch::async, [&, raw = core.get()] {
    raw->WithMainDb([&](platform::sqlite::Database&) {
      held.set_value();
      release.get_future().wait();
    });
  });
  held.get_future().wait();
  auto running = std::async(std::launch::async, [&] { return HttpExchange(port_, "GET", "/"); });
  // Waiting for one request in flight ensures the page is inside the core before the stop begins.
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return core->RequestsInFlight() == 1; }));
  TdmQGX_SERVICE_Core* const raw = core.get();
  // Destroying the core in another thread lets the test watch the stop wait.
  auto stopping = std::async(std::launch::async, [&] { core.reset(); });
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return raw->Stopping(); }));
  // After 100 ms the stop must still be pending, since the running request has not finished.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(stopping.wait_for(0ms), std::future_status::timeout);  // waits for the running request
  const Reply late = HttpExchange(port_, "GET", "/");
  // A request that arrives during the stop is refused with 503 instead of reaching the database.
  EXPECT_EQ(late.status, 503);
  // Releasing the database lets the held request finish with 200, and only then does the stop
  // return.
  release.set_value();
  holder.get();
  EXPECT_EQ(running.get().status, 200);
  stopping.get();
  // Status 0 means the exchange got no reply because the listener is closed.
  EXPECT_EQ(HttpExchange(port_, "GET", "/").status, 0);  // nobody listens any more
}

// A take against the locks' ranks aborts on the first path that runs it,
// naming both locks: here the allocation lock under the main database's.
TEST_F(CoreTest, ATakeAgainstTheLockOrderAbortsNamingBothLocks) {
  // The threadsafe style runs the death statement in a fresh run of the test program, which a
  // process with threads of its own needs.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the core runs threads of its own
  // The allocation lock (rank 20) taken inside WithMainDb, which holds rank 50, breaks the order;
  // the pattern escapes the parentheses for the regular expression.
  EXPECT_DEATH(
      {
        TdmQGX_SERVICE_Core core(Settings());
        core.WithMainDb(
            [&](platform::sqlite::Database&) { const TWaybillNumbers::AllocationLock idLock(core.Numbers()); });
      },
      "lock order broken: taking FWaybillID_Lock \\(rank 20\\) while holding FQgxSqlite_Lock \\(rank 50\\)");
  // The order itself holds: the allocation lock first, then the database.
  TdmQGX_SERVICE_Core core(Settings());
  // Taking rank 20 first and rank 50 inside it keeps the ranks rising, so this passes.
  const TWaybillNumbers::AllocationLock idLock(core.Numbers());
  EXPECT_TRUE(core.WithMainDb([](platform::sqlite::Database& db) { return db.IsOpen(); }));
}

}  // namespace
}  // namespace qgx::gateway::test
