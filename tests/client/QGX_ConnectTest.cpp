// TQGX_Connect against a stand-in gateway that answers scripted replies and
// records the form bodies it received.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "client/GatewayEndpoint.h"
#include "client/QGX_Connect.h"
#include "foundation/requests/NameValueList.h"
#include "platform/HttpClient.h"
#include "platform/HttpServer.h"

namespace qgx::client::test {
namespace {

// StandInGateway is an in-process HTTP server whose handler records each request's body and
// Content-Type and then answers with whatever Answer last set. All fields are read and written
// under mutex_, so a test can script a reply before a call and read LastBody after it while the
// server thread runs.
class StandInGateway {
 public:
  StandInGateway()
      : server_([this](const platform::HttpRequest& request, platform::HttpResponse& response) {
          std::unique_lock lock(mutex_);
          bodies_.push_back(request.body);
          contentTypes_.push_back(request.Header("Content-Type"));
          // While stall_ is set, the handler parks here after recording the request, so the client
          // sees an accepted request with no reply. The wait gives up mutex_, which lets Release
          // take it and clear the flag.
          if (stall_) released_.wait(lock, [this] { return !stall_; });
          response.statusCode = status_;
          // A 200 reply carries the text "OK"; any other status carries "Unidentified Command.".
          response.statusText = status_ == 200 ? "OK" : "Unidentified Command.";
          response.contentType = "text/html;Charset=UTF-8";
          response.body = reply_;
        }) {
    // The port is picked once, when the server starts, and Connect copies it into every client it
    // builds.
    port_ = server_.StartOnFreePort();
  }
  ~StandInGateway() {
    // Release comes before Stop so a handler still parked by Stall can return.
    Release();
    server_.Stop();
  }
  void Answer(std::string reply, int status = 200) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
    status_ = status;
  }
  void Stall() {
    std::lock_guard lock(mutex_);
    stall_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      stall_ = false;
    }
    released_.notify_all();
  }
  std::string LastBody() {
    std::lock_guard lock(mutex_);
    // Returns "" until a first request has arrived.
    return bodies_.empty() ? "" : bodies_.back();
  }
  std::string LastContentType() {
    std::lock_guard lock(mutex_);
    return contentTypes_.empty() ? "" : contentTypes_.back();
  }
  // The customer id "C1" set here is what the customer_id fields in the expected bodies carry.
  TQGX_Connect Connect() const {
    TQGX_Connect c;
    c.FQGX_Port = port_;
    c.FCustomerID = "C1";
    return c;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<std::string> bodies_, contentTypes_;
  std::string reply_ = "status=OK";
  int status_ = 200;
  bool stall_ = false;
  // server_ is declared after the state its handler uses, so that state is built before the server
  // and destroyed after it.
  platform::HttpServer server_;
  // port_ is assigned in the constructor body, after server_ exists.
  int port_ = 0;
};

// What a call raised; "" when it did not.
template <typename Call>
std::string Failure(Call call) {
  try {
    call();
    return "";
  } catch (const std::exception& e) {
    // Only std::exception is caught; anything else still escapes and fails the test.
    return e.what();
  }
}

// Lines written with quotes, ampersands, an empty value and a tab must read back unchanged through
// DelimitedText. Values finds a name regardless of case ("STATUS" finds status) and gives "" for a
// missing one.
TEST(ReplyListTest, ReadsBackWhatTheGatewayWrites) {
  NameValueList written;
  for (const char* line : {"status=OK", "message=a b", "quote=say \"hi\"", "amp=x&y", "empty=", "tab=\tz"})
    written.Add(line);
  NameValueList read;
  read.SetDelimitedText(written.DelimitedText());
  EXPECT_EQ(read.Lines(), written.Lines());
  // Unquoted, a blank also ends an item.
  read.SetDelimitedText("status=OK&waybill_id=1 2&x=3");
  // For example, "waybill_id=1 2" becomes the two items "waybill_id=1" and "2".
  EXPECT_EQ(read.Lines(), (std::vector<std::string>{"status=OK", "waybill_id=1", "2", "x=3"}));
  EXPECT_EQ(read.Values("STATUS"), "OK");
  EXPECT_EQ(read.Values("missing"), "");
}

// Each query posts cmd plus its fields as a form, with values percent-encoded ('_' in a value
// becomes %5F, field names stay as written), and reads the reply list.
TEST(QGX_ConnectTest, RequestsCarryTheirFieldsPercentEncoded) {
  StandInGateway gateway;
  TQGX_Connect c = gateway.Connect();
  gateway.Answer("status=OK&kemu5_1=10409&kemu5_2=10604&kemu5_3=99999");
  // Leading blanks are trimmed and blank lines dropped, so two address lines give address_1 and
  // address_2. Only two results come back, joined by CRLF; kemu5_3 in the reply has no matching
  // line and is ignored.
  EXPECT_EQ(c.QueryKemu5("  台北市一江街19號\r\n<b>\"&+\r\n\r\n"), "10409\r\n10604");
  EXPECT_EQ(gateway.LastBody(),
            "cmd=query%5Fkemu5&address_1=%E5%8F%B0%E5%8C%97%E5%B8%82%E4%B8%80%E6%B1%9F%E8%A1%9719%E8%99%9F&"
            "address_2=%3Cb%3E%22%26%2B");
  EXPECT_EQ(gateway.LastContentType(), "application/x-www-form-urlencoded");

  gateway.Answer("status=OK&base_1=A01&base_3=%E4%B8%AD");
  std::vector<std::string> bases;
  c.QueryBase({"100", "99999", "40641"}, bases);
  // A missing base_2 leaves "" in its place, and values are passed on undecoded: base_3 stays
  // %E4%B8%AD.
  EXPECT_EQ(bases, (std::vector<std::string>{"A01", "", "%E4%B8%AD"}));
  EXPECT_EQ(gateway.LastBody(), "cmd=query%5Fbase&kemu5_1=100&kemu5_2=99999&kemu5_3=40641");

  gateway.Answer("status=OK&waybill_id=1000000012,1000000023");
  std::vector<std::string> numbers = {"old"};
  // The earlier "old" entry is replaced, and the comma-separated waybill_id is split into one
  // entry per number.
  c.QueryWaybillIDRange("B", 2, numbers);
  EXPECT_EQ(numbers, (std::vector<std::string>{"1000000012", "1000000023"}));
  EXPECT_EQ(gateway.LastBody(), "cmd=query%5Fwaybill%5Fid%5Frange&customer_id=C1&waybill_type=B&count=2");

  gateway.Answer("status=OK&waybill_id_remain=many");
  // A remain value that is no number reads as 0.
  EXPECT_EQ(c.QueryWaybillIDRemain("A"), 0);
  gateway.Answer("status=OK&waybill_id_remain=42");
  EXPECT_EQ(c.QueryWaybillIDRemain("A"), 42);

  gateway.Answer("status=OK&qgx_version=1.0&address_db_version=11053112&sandbox_mode=0&internet_online=1");
  std::string online, version;
  // The summary is built from four reply fields; online receives internet_online and version
  // receives address_db_version.
  EXPECT_EQ(c.QueryQGXInfo(online, version), "Ver:1.0 DBVer:11053112 Sandbox:0 Internet:1");
  EXPECT_EQ(online, "1");
  EXPECT_EQ(version, "11053112");

  // The quoted item keeps its blank and stays one line; QueryCustomer returns every reply line
  // joined by CRLF.
  gateway.Answer("status=OK&customer_0=C1,甲公司,1,0&\"customer_1=C2,Big Co,1,1\"");
  EXPECT_EQ(c.QueryCustomer(), "status=OK\r\ncustomer_0=C1,甲公司,1,0\r\ncustomer_1=C2,Big Co,1,1");

  gateway.Answer("status=OK&distance_1=00");
  std::vector<std::string> distances;
  EXPECT_EQ(c.QueryDistance({"100"}, {"10647"}, distances), "OK");
  EXPECT_EQ(gateway.LastBody(), "cmd=query%5Fdistance&kemu5_senderpostcode_1=100&kemu5_customerpostcode_1=10647");

  gateway.Answer("status=OK&waybill_id_start=1&waybill_id_end=9&count=x");
  std::string start, end;
  int count = -1;
  // A count that is no number reads as 0, while start and end are copied as given.
  c.QueryWaybillIDBetween("A", 9, start, end, count);
  EXPECT_EQ(start + end, "19");
  EXPECT_EQ(count, 0);
}

// Whatever package size and temperature the page holds, the body carries 0001 for both, distance
// 00 and delivery_timezone 4. The time argument fills both create_time and print_time, and
// account_id repeats the customer id.
TEST(QGX_ConnectTest, TransferWaybillSendsTheFixedSizeAndTemperature) {
  StandInGateway gateway;
  TQGX_Connect c = gateway.Connect();
  TWayBillPage page;
  page.set_tracking_number("1234567893");
  page.set_Receiver_Name("王 小明");
  page.set_Package_size("0003");
  page.set_Temperature("0002");
  page.set_Comment("a&b");
  EXPECT_EQ(c.transfer_waybill("C9", page, "2025/01/01 12:00:00"), "OK");
  const std::string body = gateway.LastBody();
  EXPECT_TRUE(
      body.starts_with("cmd=transfer%5Fwaybill&customer_id=C9&tracking_number=1234567893&order_no=&"
                       "receiver_name=%E7%8E%8B%20%E5%B0%8F%E6%98%8E&"))
      << body;
  EXPECT_NE(body.find("&comment=a%26b&package_size=0001&temperature=0001&distance=00&"), std::string::npos) << body;
  EXPECT_TRUE(
      body.ends_with("&delivery_timezone=4&create_time=2025%2F01%2F01%2012%3A00%3A00&"
                     "print_time=2025%2F01%2F01%2012%3A00%3A00&account_id=C9&member_no="))
      << body;
  gateway.Answer("status=ERROR&message=%E5%A4%B1%E6%95%97");
  // On an error reply, transfer_waybill returns the failure text with the decoded message instead
  // of throwing.
  EXPECT_EQ(c.transfer_waybill("C9", page, "t"), "QGX_Connect.transfer_waybill() fail, Detail: 失敗");
}

// Every query here throws its own prefix plus the decoded message, or "Unknow" when the message is
// empty. QueryQGXInfo's prefix reads query_qgx_info.
TEST(QGX_ConnectTest, FailureTexts) {
  StandInGateway gateway;
  TQGX_Connect c = gateway.Connect();
  std::vector<std::string> list;
  std::string a, b;
  int n = 0;
  struct Case {
    const char* prefix;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"QGX_Connect.QueryKemu5() fail, Detail: ", [&] { c.QueryKemu5("x"); }},
      {"QGX_Connect.query_qgx_info() fail, Detail: ", [&] { c.QueryQGXInfo(a, b); }},
      {"QGX_Connect.QueryBase() fail, Detail: ", [&] { c.QueryBase("100"); }},
      {"QGX_Connect.QueryWaybillIDRange() fail, Detail: ", [&] { c.QueryWaybillIDRange("A", 1, list); }},
      {"QGX_Connect.QueryWaybillIDRemain() fail, Detail: ", [&] { c.QueryWaybillIDRemain("A"); }},
      {"QGX_Connect.QueryWaybillIDBetween() fail, Detail: ", [&] { c.QueryWaybillIDBetween("A", 1, a, b, n); }},
      {"QGX_Connect.QueryCustomer() fail, Detail: ", [&] { c.QueryCustomer(); }},
  };
  for (const Case& k : cases) {
    gateway.Answer("status=ERROR&message=");
    EXPECT_EQ(Failure(k.call), std::string(k.prefix) + "Unknow");
    // The detail is decoded; a customer list never stands in for it.
    gateway.Answer("status=ERROR&message=%E6%9F%A5%E7%84%A1%20X&customer_0=C1");
    EXPECT_EQ(Failure(k.call), std::string(k.prefix) + "查無 X");
    gateway.Answer("status=OK");
    EXPECT_EQ(Failure(k.call), "");
  }
  std::vector<std::string> distances;
  gateway.Answer("status=ERROR&distance_1=01");
  // QueryDistance returns its failure text instead of throwing, and it still fills distances from
  // the reply.
  EXPECT_EQ(c.QueryDistance({"100"}, {"200"}, distances), "QGX_Connect.QueryDistance() fail, Detail: Unknow");
  EXPECT_EQ(distances, std::vector<std::string>{"01"});
}

// A non-200 status raises HttpStatusError, while a stalled or refused connection raises
// HttpClientError.
TEST(QGX_ConnectTest, TransportFailuresPassThrough) {
  StandInGateway gateway;
  TQGX_Connect c = gateway.Connect();
  gateway.Answer("Unidentified Command.", 403);
  TWayBillPage page;
  EXPECT_THROW(c.transfer_waybill("C1", page, "t"), platform::HttpStatusError);
  EXPECT_THROW(c.QueryCustomer(), platform::HttpStatusError);

  // A gateway that accepts and then says nothing: the call ends by its time-out.
  gateway.Answer("status=OK");
  gateway.Stall();
  // FTotalTimeout bounds the whole call, so the stalled reply ends it after about 300 ms.
  c.FTotalTimeout = std::chrono::milliseconds(300);
  EXPECT_THROW(c.QueryCustomer(), platform::HttpClientError);
  // Release lets the parked handler finish before the next client runs.
  gateway.Release();

  TQGX_Connect closed;
  closed.FQGX_Port = 1;  // nobody listens there
  EXPECT_THROW(closed.QueryCustomer(), platform::HttpClientError);
}

// An empty or non-numeric port text falls back to 8800. GatewayAddress on the client that Connect
// builds must give the same address, so the client points where Address says.
TEST(GatewayEndpointTest, TheSettingsHostAndPort) {
  TClientSettings s;
  s.Import_QGXHOST = "gw.local";
  struct Case {
    const char* portText;
    const char* address;
  };
  for (const Case& c :
       {Case{"8801", "http://gw.local:8801"}, Case{"", "http://gw.local:8800"}, Case{"88x", "http://gw.local:8800"}}) {
    s.Import_QGXPORT = c.portText;
    const TGatewayEndpoint gateway = GatewayEndpointOf(s);
    EXPECT_EQ(gateway.Address(), c.address) << c.portText;
    const TQGX_Connect connect = gateway.Connect();
    EXPECT_EQ(GatewayAddress(connect.FQGX_Host, connect.FQGX_Port), c.address) << c.portText;
  }
  s.Import_QGXHOST.clear();
  EXPECT_EQ(GatewayEndpointOf(s).host, "");  // the import fills in 127.0.0.1, the printing sends nothing
}

}  // namespace
}  // namespace qgx::client::test
