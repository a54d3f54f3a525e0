// UploadOBT over a small companion database: which waybills go, how each is
// marked sent, and what a refusal, a back end that goes down, the batch
// size, a busy or a missing database do.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "GatewayFixture.h"
#include "HeldReply.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/jobs/JobThreadContext.h"
#include "gateway/jobs/SubJobsThread.h"
#include "platform/Sqlite.h"
#include "support/FakeBackEnd.h"

namespace qgx::gateway::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr char kDevSchema[] =
    "create table waybills (id integer primary key, customer_name text, customer_no text, customer_address text, "
    "customer_postcode text, customer_mobile text, customer_phone text, sender_name text, sender_address text, "
    "sender_postcode text, sender_phone text, tracking_no text, order_no text, production_name text, comment text, "
    "temperature text, distance text, package_size text, deliver_date text, deliver_time text, price integer, "
    "is_notify_sms text, is_notify_email text, sender_code text, created_at datetime, paper_id text, taxin "
    "integer, taxout integer, insurance integer, visa_print text, state text)";

const qgx::test::FakeBackEnd::Reply kAccepted{200, R"({"status":"ok"})"};

class UploadOBTTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ExecSql(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
        "(1, 'LINK1', 'Link', 'lk', 1, 0)");
    ExecSql(kDevSchema, "development.sqlite3");
    (*file_)[{"Admin", "WebServiceHost"}] = fake_.Host();
    (*file_)[{"Admin", "OBTActive"}] = "false";  // the job uploads all the same
    fake_.SetReply("/quoba_waybills", kAccepted);
    Start();
  }
  // A core module on the settings as they are now (the one before goes first).
  void Start() {
    jobs_.reset();
    dmQGX_SERVICE_Core = nullptr;
    core_.reset();
    core_ = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
    dmQGX_SERVICE_Core = core_.get();
    // The upload runs on a job thread of its own that the test drives (the
    // upload posts to the module's host, so the thread needs none); the
    // module's own thread serves the commands.
    jobs_ = std::make_unique<TSubJobsThread>("", 1, core_->Settings().FqbQGX_Flag,
                                             TSubJobsThreadOptions{nullptr, [this] { return core_.get(); }, false});
    jobs_->WithPassContext([](JobThreadContext& ctx) { ctx.LinkCustomerID() = "LINK1"; });
  }
  void TearDown() override {
    jobs_.reset();
    dmQGX_SERVICE_Core = nullptr;
    core_.reset();
    GatewayTest::TearDown();
  }

  // A waybill of the companion product; created is an SQLite time expression.
  void AddWaybill(const std::string& trackingNo, const std::string& state = "printed",
                  const std::string& created = "datetime('now')") {
    platform::sqlite::Database db =
        platform::sqlite::Database::Open(DbPath("development.sqlite3"), platform::sqlite::OpenMode::ReadWrite);
    auto st = db.Prepare(
        "insert into waybills (customer_name, customer_no, customer_address, customer_postcode, customer_mobile, "
        "customer_phone, sender_name, sender_address, sender_postcode, sender_phone, tracking_no, order_no, "
        "production_name, comment, temperature, distance, package_size, deliver_date, deliver_time, price, "
        "is_notify_sms, is_notify_email, sender_code, created_at, paper_id, taxin, taxout, insurance, visa_print, "
        "state) values ('王小明', 'M7', '台中市北區', '40401', '0911000111', '0422000111', '店家', '台北市', '10001', "
        "'0200000000', ?, 'O-7', '禮盒', '輕放', '0002', '01', '0002', '2024-06-01', '02', 350, '0', '1', 'S01', " +
        created + ", 'P2', 1, 2, 3, 'VP', ?)");
    if (trackingNo == "<null>")
      st.BindNull(1);
    else
      st.Bind(1, trackingNo);
    st.Bind(2, state).Run();
  }
  std::string States() const {
    return QueryText("select tracking_no, state from waybills order by id", "development.sqlite3");
  }
  void RunUpload() {
    jobs_->Events().Event_UploadOBT.SetEvent();
    jobs_->RunJob("UploadOBT");
    EXPECT_FALSE(jobs_->Events().Event_UploadOBT.IsSet());
  }
  std::vector<Json> Uploaded() const {
    std::vector<Json> records;
    for (const auto& post : fake_.RequestsTo("/quoba_waybills")) {
      const auto form = qgx::test::FakeBackEnd::DecodeForm(post.body);
      records.push_back(Json::parse(form.at(2).second).at(0));
      records.back()["login"] = form.at(0).second;
    }
    return records;
  }
  std::vector<std::string> UploadedNumbers() const {
    std::vector<std::string> numbers;
    for (const Json& r : Uploaded()) numbers.push_back(r.at("tracking_number"));
    return numbers;
  }

  qgx::test::FakeBackEnd fake_;
  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
  std::unique_ptr<TSubJobsThread> jobs_;
};

TEST_F(UploadOBTTest, SendsRecentPrintedWaybillsAndMarksEachAcceptedOne) {
  AddWaybill("T001");
  AddWaybill("T002", "printed", "datetime('now','-15 day')");  // too old: never
  AddWaybill("T003", "sent");
  AddWaybill("");
  AddWaybill("<null>");
  AddWaybill("T'05");  // refused by the back end
  AddWaybill("T006");
  fake_.QueueReply("/quoba_waybills", kAccepted);
  fake_.QueueReply("/quoba_waybills", {200, R"({"status":"error","waybill_statuses":[{"error_text":"重複"}]})"});
  (*file_)[{"Admin", "OBTmask"}] = "true";
  Start();

  RunUpload();
  EXPECT_EQ(UploadedNumbers(), (std::vector<std::string>{"T001", "T'05", "T006"}));
  // A refusal holds neither the others back nor the accepted ones in "printed".
  EXPECT_EQ(States(), "T001,sent;T002,printed;T003,sent;,printed;null,printed;T'05,printed;T006,sent");

  const Json r = Uploaded().front();
  EXPECT_EQ(r.at("login"), "LINK1");
  EXPECT_EQ(r.at("distributor_shop_name"), "LINK1");
  EXPECT_EQ(r.at("distributor_name"), "qbqgx");
  EXPECT_EQ(r.at("distributor_prod_seq"), "1.9.6");
  EXPECT_EQ(r.at("distributor_prod_no"), "");
  EXPECT_EQ(r.at("receiver_name"), "王**");
  EXPECT_EQ(r.at("receiver_phone"), "***");
  EXPECT_EQ(r.at("receiver_mobile"), "0911000111");
  EXPECT_EQ(r.at("receiver_email"), "");
  EXPECT_EQ(r.at("customer_code"), "S01");
  EXPECT_EQ(r.at("price"), 350);
  EXPECT_EQ(r.at("is_collect"), true);
  EXPECT_EQ(r.at("is_notify_sms"), false);
  EXPECT_EQ(r.at("temp_column2"), "VP");
  EXPECT_EQ(r.at("product_name"), "禮盒");
  const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(r.at("printed_at").get<std::string>(), time)) << r.at("printed_at");
  EXPECT_TRUE(std::regex_match(r.at("customer_waybill_created_at").get<std::string>(), time));

  const std::string log = LogText();
  EXPECT_NE(log.find("REC> SubJobsThread.UploadOBT() Begin."), std::string::npos);
  EXPECT_NE(log.find("REC> SubJobsThread.UploadOBT() End."), std::string::npos);
  EXPECT_EQ(log.find("SubJobsThread.UploadOBT() Failed."), std::string::npos);
  EXPECT_NE(log.find("REC> tsWaybill.CommaText=>receiver_name=王**"), std::string::npos) << log;
  EXPECT_NE(log.find("傳輸失敗，原因：重複"), std::string::npos);
  EXPECT_EQ(log.find("小明"), std::string::npos);
  EXPECT_EQ(log.find("台中市北區"), std::string::npos);

  // The run switched the upload on, in memory only, for the clients too:
  // transfer_waybill no longer answers that the upload is off.
  EXPECT_TRUE(core_->Context().OBTActive());
  EXPECT_EQ(HttpExchange(port_, "GET", "/qgx?cmd=transfer_waybill&customer_id=LINK1").body.find("%E8%A8%97%E9%81%8B"),
            std::string::npos);
}

TEST_F(UploadOBTTest, ABackEndThatGoesDownEndsTheRunAndTheRestFollowLater) {
  for (const char* n : {"T1", "T2", "T3"}) AddWaybill(n);
  fake_.QueueReply("/quoba_waybills", kAccepted);
  fake_.QueueReply("/quoba_waybills", {503, "down"});
  RunUpload();
  EXPECT_EQ(UploadedNumbers(), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(States(), "T1,sent;T2,printed;T3,printed");
  EXPECT_NE(LogText().find("SubJobsThread.UploadOBT() Failed."), std::string::npos);

  fake_.ClearRequests();
  RunUpload();
  EXPECT_EQ(UploadedNumbers(), (std::vector<std::string>{"T2", "T3"}));  // T1 is not sent twice
  EXPECT_EQ(States(), "T1,sent;T2,sent;T3,sent");
}

TEST_F(UploadOBTTest, ABatchHoldsAtMostTheSettingAndTheRestGoNextRun) {
  for (const char* n : {"T1", "T2", "T3"}) AddWaybill(n);
  (*file_)[{"Admin", "UploadOBT"}] = "2";
  Start();
  RunUpload();
  EXPECT_EQ(UploadedNumbers().size(), 2u);
  RunUpload();
  EXPECT_EQ(UploadedNumbers().size(), 3u);
  EXPECT_EQ(States(), "T1,sent;T2,sent;T3,sent");
}

// The companion product may hold its database for a moment: the run waits.
TEST_F(UploadOBTTest, ABusyCompanionDatabaseIsWaitedFor) {
  AddWaybill("T1");
  auto other = platform::sqlite::Database::Open(DbPath("development.sqlite3"), platform::sqlite::OpenMode::ReadWrite);
  other.Exec("begin exclusive");
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    other.Exec("commit");
  });
  RunUpload();
  release.join();
  EXPECT_EQ(States(), "T1,sent");
}

// While a waybill is on its way the companion database is not held, so the
// command that recalls its numbers is answered meanwhile.
TEST_F(UploadOBTTest, AWaybillOnItsWayHoldsNoLockACommandNeeds) {
  AddWaybill("T1");
  HeldReply held;
  fake_.SetResponder("/quoba_waybills", [&](const qgx::test::FakeBackEnd::Request&) {
    held.HoldFirst();
    return kAccepted;
  });
  auto upload = std::async(std::launch::async, [&] { RunUpload(); });
  ASSERT_TRUE(held.Arrived());
  auto command =
      std::async(std::launch::async, [&] { return HttpExchange(port_, "GET", "/qgx?cmd=terminate_trackingnumber"); });
  const bool answered = command.wait_for(20s) == std::future_status::ready;
  held.Release();
  upload.get();
  EXPECT_TRUE(answered);
  EXPECT_EQ(command.get().status, 200);
  EXPECT_EQ(States(), "T1,sent");
}

TEST_F(UploadOBTTest, AMissingCompanionDatabaseIsLoggedAndNeverCreated) {
  fs::remove(DbPath("development.sqlite3"));
  RunUpload();
  EXPECT_FALSE(fs::exists(DbPath("development.sqlite3")));
  EXPECT_TRUE(fake_.Requests().empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("ERR> Quoba Develop Sqlite File \"" + DbPath("development.sqlite3") + "\" not found."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("REC> SubJobsThread.UploadOBT() End."), std::string::npos);

  // Not signalled: nothing at all, not even a log line.
  const std::size_t size = LogText().size();
  jobs_->RunJob("UploadOBT");
  EXPECT_EQ(LogText().find("UploadOBT", size), std::string::npos);
}

}  // namespace
}  // namespace qgx::gateway::test
