// transfer_waybill against the fake back end: the form body and the JSON
// record, masking, the login, the reading of the reply, and the logs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "FakeCommandContext.h"
#include "GatewayFixture.h"
#include "foundation/base/DateTime.h"
#include "foundation/requests/URLEncodeUtils.h"
#include "gateway/commands/TransferWaybill.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "support/FakeBackEnd.h"
#include "support/ManualClock.h"

namespace qgx::gateway::test {
namespace {

using Json = nlohmann::ordered_json;

// Checked two ways below: the posted body must carry it whole after login=C1, and the request log
// must never contain it.
constexpr char kTokenC1[] = "368edf875dd9de1716522a1d3ef465c5";  // MD5 of "C1secret"

// The request items of one waybill, in the order the desktop client sends them.
const std::vector<std::pair<std::string, std::string>> kWaybill = {
    {"receiver_name", "王小明"},
    {"member_no", "M01"},
    {"receiver_address", "台北市信義路5段7號"},
    {"receiver_kemu5", "11049"},
    {"receiver_mobile", "0912345678"},
    {"receiver_phone", "0227201234"},
    {"receiver_email", "a@b.tw"},
    {"sender_name", "寄件人"},
    {"sender_address", "新北市"},
    {"sender_kemu5", "22001"},
    {"sender_phone", "0288888888"},
    {"tracking_number", "1234567893"},
    {"order_no", "ORD-1"},
    {"product_name", "茶葉"},
    {"comment", "易碎\"品\\<>&"},
    {"temperature", "0001"},
    {"distance", "00"},
    {"package_size", "0001"},
    {"delivery_date", "2024-05-06"},
    {"delivery_timezone", "01"},
    {"product_price", "120"},
    {"notify_sms", "0"},
    {"notify_email", ""},
    {"account_id", ""},
    {"create_time", "2024-05-05 10:11:12"},
    {"print_time", "2024-05-05 10:12:13"},
    {"upload_type", ""},
    {"customer_id", " c1 "},
    {"client_version", "1.2.3"},
    {"client_ip", "10.0.0.5"},
    {"paper_id", "P1"},
    {"taxin", "5"},
    {"taxout", "abc"},
    {"insurance", "-7"},
    {"temp_column2", "V"},
};

// The record the back end must receive for kWaybill, upload_date aside.
const char* const kRecord =
    R"({"receiver_name":"王小明","receiver_member":"M01","receiver_address":"台北市信義路5段7號",)"
    R"("receiver_postcode":"11049","receiver_mobile":"0912345678","receiver_phone":"0227201234",)"
    R"("receiver_email":"a@b.tw","sender_name":"寄件人","sender_address":"新北市","sender_postcode":"22001",)"
    R"("sender_phone":"0288888888","tracking_number":"1234567893","order_no":"ORD-1","product_name":"茶葉",)"
    R"("comment":"易碎品","temperature":"0001","distance":"00","package_size":"0001",)"
    R"("delivery_date":"2024-05-06","delivery_time":"01","price":120,"is_notify_sms":false,)"
    R"("is_notify_email":true,"customer_code":"C1","customer_waybill_created_at":"2024-05-05 10:11:12",)"
    R"("is_collect":true,"upload_date":"UPLOAD_DATE","printed_at":"2024-05-05 10:12:13","distributor_name":"QgxWaybill",)"
    R"("distributor_shop_name":"C1","distributor_prod_seq":"1.2.3","distributor_prod_no":"10.0.0.5",)"
    R"("paper_id":"P1","taxin":5,"taxout":0,"insurance":-7,"temp_column2":"V"})";

// Fixture for transfer_waybill. C1 has an authorisation code, C2 has an empty one, and uploads are
// switched on and aimed at the fake back end. A test runs the command through a full core module
// (Start, which also serves the HTTP port) or on a bare fake context (StartOnFake). Ctx() hands
// the command whichever of the two exists.
class TransferTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    // C2's empty auth_code is what makes TheLoginComesFromTheViewOrTheTestCustomer expect C2 to be
    // refused like an unknown customer.
    ExecSql(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
        "(1, 'C1', 'One', 'secret', 1, 0), (2, 'C2', 'Two', '', 1, 0)");
    (*file_)[{"Admin", "WebServiceHost"}] = fake_.Host();
    (*file_)[{"Admin", "OBTActive"}] = "true";
    // Default answer, so every upload succeeds unless a test sets another reply for this path.
    fake_.SetJson("/quoba_waybills", R"({"status":"ok","waybill_statuses":[]})");
  }
  // A core module on the settings as they are now (the one before goes first).
  void Start() {
    core_.reset();
    // Settings() is read at construction, so any change written into file_ before Start() takes
    // effect only through this rebuild.
    core_ = std::make_unique<TdmQGX_SERVICE_Core>(Settings());
  }
  // The command alone on a fake context, uploads switched on, posting to
  // host (the fake back end's unless given).
  void StartOnFake(const std::string& host = "") {
    // Dropping the core makes Ctx() fall through to the fake context built here.
    core_.reset();
    onFake_ = std::make_unique<FakeCommandContext>(DbPath(), file_);
    onFake_->settings.FWebServiceHost = host.empty() ? fake_.Host() : host;
    onFake_->obtActive = true;
  }
  // The core is preferred whenever it exists, so StartOnFake must reset it for the fake context to
  // be used.
  const CommandContext& Ctx() const {
    if (core_) return core_->Context();
    return *onFake_;
  }
  void SetMasking(bool on) {
    (*file_)[{"Admin", "OBTmask"}] = on ? "true" : "false";
    // Masking is a setting, so the core is rebuilt for the new value to be read.
    Start();
  }

  // The command called directly; its error message, "" on success.
  std::string Transfer(const std::vector<std::pair<std::string, std::string>>& items) {
    // Items are added as name=value text, the same shape the HTTP form produces.
    NameValueList request, reply;
    for (const auto& [name, value] : items) request.Add(name + "=" + value);
    // The reply starts as ERROR, so success is seen only if the command overwrites status with OK;
    // a command that returns without doing so gives "no OK".
    reply.Add("status=ERROR");
    try {
      ProcessCmd_TransferWaybill(Ctx(), request, reply);
      return reply.Values("status") == "OK" ? "" : "no OK";
    } catch (const std::exception& e) {
      // Refusals come back as exceptions, and their message is what the tests compare against the
      // user-facing text.
      return e.what();
    }
  }
  // Replaces only an item kWaybill already has; a name not in kWaybill leaves the list unchanged.
  std::string Transfer(const std::string& name, const std::string& value) {
    auto items = kWaybill;
    for (auto& item : items)
      if (item.first == name) item.second = value;
    return Transfer(items);
  }
  // The form of the last upload, and its one record parsed.
  std::vector<std::pair<std::string, std::string>> LastForm() const {
    const auto posts = fake_.RequestsTo("/quoba_waybills");
    // With no upload yet the form is empty, which LastRecord then treats as no record.
    return posts.empty() ? decltype(LastForm()){} : qgx::test::FakeBackEnd::DecodeForm(posts.back().body);
  }
  Json LastRecord() const {
    const auto form = LastForm();
    // A form is taken as login, token and waybills, in that order. The third value is a JSON array
    // whose first element is the record. Any other form gives a null Json, on which a caller's
    // at() throws.
    return form.size() == 3 ? Json::parse(form[2].second).at(0) : Json();
  }

  qgx::test::FakeBackEnd fake_;
  std::unique_ptr<TdmQGX_SERVICE_Core> core_;
  std::unique_ptr<FakeCommandContext> onFake_;
};

// Sends the waybill the way the desktop client would, as a URL-encoded form through the HTTP port,
// then checks the exact body forwarded to the back end.
TEST_F(TransferTest, FormBodyCarriesLoginTokenAndTheRecordInItsOrder) {
  Start();
  std::string body = "cmd=transfer_waybill";
  for (const auto& [name, value] : kWaybill) body += "&" + name + "=" + UrlEncode(value);
  const Reply r = HttpExchange(port_, "POST", "/qgx", body, "application/x-www-form-urlencoded");
  EXPECT_EQ(r.body, "status=OK");

  const auto posts = fake_.RequestsTo("/quoba_waybills");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].query, "");
  EXPECT_EQ(posts[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  const auto form = LastForm();
  ASSERT_EQ(form.size(), 3u);
  const std::string waybills = form[2].second;
  const std::smatch date = [&] {
    std::smatch m;
    // Only this pattern is accepted: a local date and time ending in a fixed +08:00 offset.
    std::regex_search(waybills, m, std::regex(R"re("upload_date":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+08:00)")re"));
    return m;
  }();
  // Two entries means the whole match plus the one captured date, so the date was found.
  ASSERT_EQ(date.size(), 2u) << waybills;
  std::string record = kRecord;
  // 11 is the length of "UPLOAD_DATE", the placeholder in kRecord.
  record.replace(record.find("UPLOAD_DATE"), 11, date[1].str());
  // The whole waybills value is the record wrapped in a one-element array and URL-encoded; login
  // and token go in plain.
  EXPECT_EQ(posts[0].body, std::string("login=C1&token=") + kTokenC1 + "&waybills=" + UrlEncode("[" + record + "]"));

  // The upload date is the local time of the upload.
  std::tm tm{};
  // The format stops before the offset, so the time is read as local wall time.
  strptime(date[1].str().c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  // -1 lets mktime choose daylight saving itself, so the comparison with time(nullptr) holds in
  // any zone.
  tm.tm_isdst = -1;
  // Two minutes of slack allows for a slow run between the upload and this check.
  EXPECT_LT(std::abs(std::difftime(std::time(nullptr), std::mktime(&tm))), 120.0);
}

TEST_F(TransferTest, TheUploadDateIsTheLocalTimeOfTheServicesClock) {
  // A leap day one second before midnight: advancing by one second must roll the date to
  // 2024-03-01, not to 2024-02-30.
  qgx::test::ManualClock clock(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 0));
  core_ = std::make_unique<TdmQGX_SERVICE_Core>(Settings(), clock);
  ASSERT_EQ(Transfer(kWaybill), "");
  EXPECT_EQ(LastRecord().at("upload_date"), "2024-02-29T23:59:59+08:00");
  clock.Advance(std::chrono::seconds(1));
  ASSERT_EQ(Transfer(kWaybill), "");
  EXPECT_EQ(LastRecord().at("upload_date"), "2024-03-01T00:00:00+08:00");
  core_.reset();  // before the clock goes
}

TEST_F(TransferTest, NumbersBooleansAndDefaultsOfTheRecord) {
  Start();
  struct Case {
    const char* name;
    const char* value;
    const char* member;
    Json expected;
  };
  const Case cases[] = {
      {"product_price", "120", "price", 120},
      {"product_price", "120", "is_collect", true},
      {"product_price", "abc", "price", 0},
      {"product_price", "abc", "is_collect", false},
      {"product_price", "-5", "is_collect", true},
      {"product_price", "2147483648", "price", 0},
      {"product_price", "0", "is_collect", false},
      {"insurance", "12", "insurance", 12},
      {"notify_sms", "0", "is_notify_sms", false},
      {"notify_sms", "1", "is_notify_sms", true},
      {"notify_sms", "", "is_notify_sms", true},
      {"notify_sms", "no", "is_notify_sms", true},
      {"notify_email", "0", "is_notify_email", false},
      {"upload_type", "qbqgx", "distributor_name", "qbqgx"},
      {"account_id", "ACC9", "customer_code", "ACC9"},
      {"receiver_email", "<x>&\"y\\", "receiver_email", "xy"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Transfer(c.name, c.value), "") << c.name << "=" << c.value;
    EXPECT_EQ(LastRecord().at(c.member), c.expected) << c.name << "=" << c.value;
  }
  // A missing item counts as empty.
  ASSERT_EQ(Transfer({{"customer_id", "C1"}}), "");
  const Json bare = LastRecord();
  // The record always has 37 members, so every missing item still yields its member.
  ASSERT_EQ(bare.size(), 37u);
  EXPECT_EQ(bare.at("receiver_name"), "");
  EXPECT_EQ(bare.at("price"), 0);
  EXPECT_EQ(bare.at("is_notify_sms"), true);
  EXPECT_EQ(bare.at("customer_code"), "C1");
  EXPECT_EQ(bare.at("distributor_name"), "QgxWaybill");
}

TEST_F(TransferTest, MaskingHidesNameAndPhoneInTheRecordAndReceiverDataInTheLog) {
  Start();
  struct Case {
    bool mask;
    const char* name;
    const char* phone;
    const char* sentName;
    const char* sentPhone;
  };
  // The first character of the name is kept and the rest becomes "**"; "王" alone stays as it is.
  // Any non-empty phone, even "1", becomes "***", and an empty one stays empty. With masking off
  // both go through unchanged.
  for (const Case& c :
       {Case{true, "王小明", "0212345678", "王**", "***"}, Case{true, "王", "", "王", ""},
        Case{true, "AB", "1", "A**", "***"}, Case{false, "王小明", "0212345678", "王小明", "0212345678"}}) {
    SetMasking(c.mask);
    auto items = kWaybill;
    for (auto& [name, value] : items) {
      if (name == "receiver_name") value = c.name;
      if (name == "receiver_phone") value = c.phone;
    }
    ASSERT_EQ(Transfer(items), "");
    const Json record = LastRecord();
    EXPECT_EQ(record.at("receiver_name"), c.sentName) << c.name;
    EXPECT_EQ(record.at("receiver_phone"), c.sentPhone) << c.phone;
    EXPECT_EQ(record.at("receiver_mobile"), "0912345678");  // masking leaves the rest of the record alone
  }

  // Through the command path: with masking on the request log shows no
  // receiver data; off, it does. The token and the code never show.
  std::string body = "cmd=transfer_waybill";
  for (const auto& [name, value] : kWaybill) body += "&" + name + "=" + UrlEncode(value);
  for (bool mask : {true, false}) {
    SetMasking(mask);
    const std::size_t from = LogText().size();
    ASSERT_EQ(HttpExchange(port_, "POST", "/qgx", body, "application/x-www-form-urlencoded").body, "status=OK");
    const std::string log = LogText().substr(from);
    // The request line is logged in both modes; only its receiver values differ.
    ASSERT_NE(log.find("Http Request=cmd=transfer_waybill"), std::string::npos);
    for (const char* secret : {"小明", "信義路", "0912345678", "0227201234"})
      EXPECT_EQ(log.find(secret) == std::string::npos, mask) << secret << " mask " << mask;
    EXPECT_EQ(log.find(kTokenC1), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);

    // The status page logs its request list the same way.
    const std::size_t page = LogText().size();
    // A GET on the status page with a receiver item in its query, whose request list must follow
    // the same masking rule.
    ASSERT_EQ(HttpExchange(port_, "GET", "/?receiver_phone=0227201234").status, 200);
    const std::string pageLog = LogText().substr(page);
    ASSERT_NE(pageLog.find("Http Request="), std::string::npos);
    EXPECT_EQ(pageLog.find("0227201234") == std::string::npos, mask) << pageLog;
  }
}

TEST_F(TransferTest, TheLoginComesFromTheViewOrTheTestCustomer) {
  (*file_)[{"Admin", "TestCustomerID"}] = "T1";
  (*file_)[{"Admin", "TestAuthCode"}] = "tc";
  Start();
  // Lowercase "t1" still matches the test customer T1, and the login is sent as T1.
  EXPECT_EQ(Transfer("customer_id", "t1"), "");
  auto form = LastForm();
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"login", "T1"}));
  EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"token", "4bb856c3dc044ed00c508a38c93d0626"}));

  fake_.ClearRequests();
  // C9 is unknown and the empty id matches nobody; all three get the same refusal.
  for (const char* unknown : {"C2", "C9", ""})  // C2 has no authorisation code
    EXPECT_EQ(Transfer("customer_id", unknown), "[customer_id]契約客戶必須先設定在QGX內.") << unknown;
  (*file_)[{"Admin", "TestAuthCode"}] = "";
  // Reloading the configuration after clearing TestAuthCode means T1 no longer has a code and is
  // refused too.
  core_->Config().Load();
  EXPECT_EQ(Transfer("customer_id", "T1"), "[customer_id]契約客戶必須先設定在QGX內.");

  (*file_)[{"Admin", "OBTActive"}] = "false";
  Start();
  EXPECT_EQ(Transfer("customer_id", "C1"), "託運單傳輸功能已經被關閉了，請您使用控制台啟用託運單傳輸功能.");
  (*file_)[{"Admin", "OBTActive"}] = "true";
  Start();
  // The database is damaged and the integrity check run, so the next transfer is refused before
  // any upload.
  CheckDamagedDb([&] { core_->CheckQgxDBIntegrity(); });
  EXPECT_EQ(Transfer("customer_id", "C1"), "系統資料檔發生異常，資料庫檔案完整性檢核失敗.");
  // Requests were cleared earlier, so this shows that none of the refused calls since then posted
  // anything.
  EXPECT_TRUE(fake_.RequestsTo("/quoba_waybills").empty());
}

// Success is the top-level "status":"ok" written exactly so; a refusal
// names the last error_text of waybill_statuses, in its own UTF-8.
TEST_F(TransferTest, TheReplyDecidesAndARefusalGivesItsReason) {
  // The fake context here needs no customer table lookup through a core, only the reply handling.
  StartOnFake();
  struct Case {
    int status;
    const char* body;
    const char* error;  // "" for success; a prefix for HTTP failures
  };
  // Only the exact bytes "status":"ok" at the top level mean success. A space after the colon, or
  // a status nested under "result", does not count. error_text loses its spaces, inner ones too,
  // and the last entry that has one wins (B over A). waybill_statuses given as an object, or a
  // body that is not JSON, gives 不明. An HTTP 500 fails on its status even with an ok body.
  const Case cases[] = {
      {200, R"({"status":"ok"})", ""},
      {200, R"({"status": "ok"})", "傳輸失敗，原因：不明"},
      {200, R"({"status":"error","waybill_statuses":[{"status":"ok","error_text":" 單號 重複 "}]})",
       "傳輸失敗，原因：單號重複"},
      {200, R"({"result":{"status":"ok"},"waybill_statuses":[{"error_text":"格式錯誤"}]})", "傳輸失敗，原因：格式錯誤"},
      {200, R"({"status":"fail","waybill_statuses":[{"error_text":"A"},{"code":1},{"error_text":"B"}]})",
       "傳輸失敗，原因：B"},
      {200, R"({"status":"fail","waybill_statuses":{"error_text":"A"}})", "傳輸失敗，原因：不明"},
      {200, "<html>busy</html>", "傳輸失敗，原因：不明"},
      {500, R"({"status":"ok"})", "HTTP/1.1 500"},
  };
  for (const Case& c : cases) {
    fake_.SetReply("/quoba_waybills", {c.status, c.body});
    const std::string error = Transfer("customer_id", "C1");
    // A case passes when the error starts with the expected prefix and is empty exactly when the
    // expected one is.
    EXPECT_TRUE(error.starts_with(c.error) && (error.empty() == std::string(c.error).empty()))
        << c.body << " gave " << error;
  }
  // The raw reply body is logged as received.
  EXPECT_NE(LogText().find("REC> Resp: {\"status\":\"fail\""), std::string::npos);

  // The back end down: the HTTP client's own failure, no "OK".
  StartOnFake("127.0.0.1:" + std::to_string(FreePort()));
  const std::string down = Transfer("customer_id", "C1");
  EXPECT_FALSE(down.empty());
  EXPECT_FALSE(down.starts_with("傳輸失敗")) << down;
  const std::string log = LogText();
  EXPECT_NE(log.rfind("REC> ProcessCmd_TransferWaybill() End."), std::string::npos);
  // The End line must come after the Begin line, so the command's closing log is written even when
  // the post fails.
  EXPECT_GT(log.rfind("REC> ProcessCmd_TransferWaybill() End."), log.rfind("REC> ProcessCmd_TransferWaybill() Begin."));
}

}  // namespace
}  // namespace qgx::gateway::test
