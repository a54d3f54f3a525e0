/*
 * Tests the back-end web service client against a local fake HTTP server. Each test gets its own
 * program folder through QGX_APP_DIR, so the log is written there and Log can read it back once
 * LogStop has run. Requests carry the login and a token that is the MD5 of login and code. GET
 * puts both in the query, and POST puts them in the query or, when asked, at the front of the form
 * body. Failed replies raise Exception with fixed texts and leave the response empty.
 */
#include "foundation/backend/WebService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/backend/BackEndQueries.h"
#include "foundation/base/Exception.h"
#include "foundation/crypto/MD5.h"
#include "foundation/log/LogFunc.h"
#include "support/FakeBackEnd.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

using namespace std::chrono_literals;
using Reply = test::FakeBackEnd::Reply;

const std::string kLogin = "1234567890";
const std::string kCode = "S3cretCode";

// A program folder of its own (the log goes there) and a fake back end.
class WebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is stopped before the folder changes, so this test's logging starts under the folder
    // set next.
    LogStop();
    setenv("QGX_APP_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    // Both variables are cleared so that no later test inherits this test's folder or time-out.
    LogStop();
    unsetenv("QGX_APP_DIR");
    unsetenv("QGX_WEBSERVICE_TIMEOUT_MS");
  }

  // Joins the raw bytes of every file found under the Log folder, in the order the directory
  // iterator yields them.
  std::string Log() const {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path() / "Log")) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }

  // The message of the exception f raises, or "<none>".
  template <class F>
  static std::string Failure(F&& f) {
    // Only Exception is caught, so any other exception still escapes and fails the test.
    try {
      f();
    } catch (const Exception& e) {
      return e.what();
    }
    return "<none>";
  }

  // Declared before backEnd_, so the fake server is destroyed first and the folder last.
  test::TempDir dir_;
  test::FakeBackEnd backEnd_;
};

TEST_F(WebServiceTest, TokenIsTheMd5OfIdAndCode) {
  // With an empty code the token is the digest of the login alone.
  EXPECT_EQ(MakeToken("1234567890", ""), "e807f1fcf82d132f9bb018ca6738a19f");
  EXPECT_EQ(MakeToken(kLogin, kCode), MD5DigestToHex(MD5OfString(kLogin + kCode)));
}

TEST_F(WebServiceTest, QueriesSendLoginTokenAndTheirParameters) {
  const std::string token = MakeToken(kLogin, kCode);
  using Query = std::function<void(std::string&)>;
  struct Case {
    const char* path;
    Query query;
    const char* params;
  };
  const std::string h = backEnd_.Host();
  // Each case gives the path the query must hit and the parameters it must add after login and
  // token.
  const Case cases[] = {
      {"/Customers/GetDispatchType_3G", [&](std::string& r) { QueryDispatchType3G(h, kLogin, kCode, r); }, ""},
      {"/Customers/DispatchInfo_3G", [&](std::string& r) { QueryDispatchInfo3G(h, kLogin, kCode, "A", r); }, "&Type=A"},
      {"/Customers/DispatchLimit_3G", [&](std::string& r) { QueryDispatchLimit3G(h, kLogin, kCode, "G", r); },
       "&Type=G"},
      {"/Customers/TempCodeInfo", [&](std::string& r) { QueryTempCodeInfo(h, kLogin, kCode, r); }, ""},
      {"/Customers/SizeCodeInfo", [&](std::string& r) { QuerySizeCodeInfo(h, kLogin, kCode, r); }, ""},
      {"/Customers/DstCodeInfo", [&](std::string& r) { QueryDstCodeInfo(h, kLogin, kCode, r); }, ""},
      {"/Customers/TZoneCodeInfo", [&](std::string& r) { QueryTZoneCodeInfo(h, kLogin, kCode, r); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    backEnd_.SetJson(c.path, R"({ "data" : [ { "Code" : "A", "Name" : "一般 件" } ] })");
    std::string response;
    c.query(response);
    // Blanks go, also inside strings.
    EXPECT_EQ(response, R"({"data":[{"Code":"A","Name":"一般件"}]})");
    const auto sent = backEnd_.RequestsTo(c.path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    // The target is the path, then login, then token, then the query's own parameters, all joined
    // with "&".
    EXPECT_EQ(sent[0].target, std::string(c.path) + "?login=" + kLogin + "&token=" + token + c.params);
  }

  // Params reach the URL as given, without a trailing "&" when empty.
  std::string response;
  backEnd_.SetJson("/p", R"({"data":[]})");
  // An empty params string adds nothing, so the first target ends at the token. Given params
  // follow after "&" without being encoded again.
  WebServiceGet(backEnd_.Host(), "/p", kLogin, kCode, "", response);
  WebServiceGet(backEnd_.Host(), "/p", kLogin, kCode, "a=%20b&c", response);
  const auto sent = backEnd_.RequestsTo("/p");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].target.ends_with("&token=" + token)) << sent[0].target;
  EXPECT_TRUE(sent[1].target.ends_with("&token=" + token + "&a=%20b&c")) << sent[1].target;
}

TEST_F(WebServiceTest, FailedRepliesMapToTheSystemTexts) {
  const std::string connect = kWebServiceConnectFailed;
  struct Case {
    Reply reply;
    std::string message;  // "" = passes the check
  };
  // A 401 gives the login text alone, and any other error status gives the connect text followed
  // by the status line. A 200 body must be a JSON object with at least one member. When its first
  // member is strStatus "error", the failure is the connect text plus the login text.
  const Case cases[] = {
      {{401, R"({"message":"denied"})"}, kWebServiceLoginFailed},
      {{500, R"({"data":[]})"}, connect + "HTTP/1.1 500 Internal Server Error"},
      {{404, "no such page", "text/html"}, connect + "HTTP/1.1 404 Not Found"},
      {{200, "<html>Service down</html>", "text/html"},
       connect + "WebService reply is not a JSON object with members."},
      {{200, R"({"data":[)"}, connect + "WebService reply is not a JSON object with members."},
      {{200, R"([{"Code":"A"}])"}, connect + "WebService reply is not a JSON object with members."},
      {{200, "{}"}, connect + "WebService reply is not a JSON object with members."},
      {{200, ""}, connect + "WebService reply is not a JSON object with members."},
      {{200, R"({"strStatus":"error"})"}, connect + kWebServiceLoginFailed},
      {{200, R"({ "strStatus" : "error", "message" : "驗證失敗" })"}, connect + kWebServiceLoginFailed},
      {{200, R"({"data":[],"strStatus":"error"})"}, ""},  // only the first member counts
      {{200, R"({"strStatus":"ok"})"}, ""},
      {{200, R"({"data":[]})"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    backEnd_.SetReply("/check", c.reply);
    // Starting from "stale" shows that success overwrites the response and failure clears it.
    std::string response = "stale";
    const std::string failure = Failure([&] { WebServiceGet(backEnd_.Host(), "/check", kLogin, kCode, "", response); });
    if (c.message.empty()) {
      EXPECT_EQ(failure, "<none>");
      EXPECT_EQ(response, c.reply.body);
    } else {
      EXPECT_EQ(failure, c.message);
      EXPECT_EQ(response, "");
    }
  }
}

TEST_F(WebServiceTest, StalledOrAbsentBackEndFailsWithinTheTimeOut) {
  // Set before the calls below. TearDown removes it again.
  setenv("QGX_WEBSERVICE_TIMEOUT_MS", "500", 1);
  // The back end would answer only after two minutes (it lets go at once when
  // stopped); with time-outs of 0.5 s each call gives up in a few seconds.
  backEnd_.SetReply("/stall", Reply{200, R"({"data":[]})", "application/json", 120s});
  // Both the stalled GET and the stalled POST must give exactly this text.
  const std::string timedOut = std::string(kWebServiceConnectFailed) + "Read timed out.";
  std::string response;

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure([&] { WebServiceGet(backEnd_.Host(), "/stall", kLogin, kCode, "", response); }), timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

  // A POST is bounded the same way.
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure([&] { WebServicePost(backEnd_.Host(), "/stall", kLogin, kCode, {"a=1"}, false, response); }),
            timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

  // Nothing listens on a port that was just closed.
  std::string closedHost;
  {
    // The fake server holds its port only while it lives. Leaving the block releases it, so
    // connecting to closedHost is refused.
    test::FakeBackEnd gone;
    closedHost = gone.Host();
  }
  const std::string failure = Failure([&] { WebServiceGet(closedHost, "/x", kLogin, kCode, "", response); });
  EXPECT_TRUE(failure.starts_with(kWebServiceConnectFailed)) << failure;
  // Whatever the socket error is, some detail must follow the connect prefix.
  EXPECT_GT(failure.size(), std::string(kWebServiceConnectFailed).size());
}

TEST_F(WebServiceTest, PostSendsValuesPercentEncodedInUtf8) {
  const std::string token = MakeToken(kLogin, kCode);
  // A POST accepts a 200 body that is not JSON and returns it as it is.
  backEnd_.SetReply("/form", Reply{200, "not JSON, and not checked", "text/plain"});
  const std::vector<std::string> fields = {"name=王 小明", "note=a=b&c", "plain", "empty="};

  std::string response;
  WebServicePost(backEnd_.Host(), "/form", kLogin, kCode, fields, false, response);
  EXPECT_EQ(response, "not JSON, and not checked");
  // Passing true moves login and token from the query into the body, ahead of the fields.
  WebServicePost(backEnd_.Host(), "/form", kLogin, kCode, fields, true, response);

  const auto sent = backEnd_.RequestsTo("/form");
  ASSERT_EQ(sent.size(), 2u);
  // Only values are encoded. "=" and "&" inside a value become %3D and %26, so the form still
  // splits into four pairs, and a field without "=" stays as it is.
  const std::string form = "name=%E7%8E%8B%20%E5%B0%8F%E6%98%8E&note=a%3Db%26c&plain&empty=";
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/form?login=" + kLogin + "&token=" + token);
  EXPECT_EQ(sent[0].body, form);
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[1].target, "/form");
  EXPECT_EQ(sent[1].body, "login=" + kLogin + "&token=" + token + "&" + form);

  // The values read back as they were given.
  const auto pairs = test::FakeBackEnd::DecodeForm(sent[0].body);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].second, "王 小明");
  EXPECT_EQ(pairs[1].second, "a=b&c");

  // A 401 still fails a POST and empties the response.
  backEnd_.SetReply("/form", Reply{401, "{}"});
  EXPECT_EQ(Failure([&] { WebServicePost(backEnd_.Host(), "/form", kLogin, kCode, fields, false, response); }),
            kWebServiceLoginFailed);
  EXPECT_EQ(response, "");
}

TEST_F(WebServiceTest, TheTokenNeverReachesTheLog) {
  const std::string token = MakeToken(kLogin, kCode);
  backEnd_.SetJson("/ok", R"({"data":[]})");
  backEnd_.SetReply("/bad", Reply{500, "{}"});
  std::string response;
  WebServiceGet(backEnd_.Host(), "/ok", kLogin, kCode, "Type=A", response);
  Failure([&] { WebServiceGet(backEnd_.Host(), "/bad", kLogin, kCode, "", response); });
  Failure([&] { WebServicePost(backEnd_.Host(), "/bad", kLogin, kCode, {"x=1"}, true, response); });
  // Stopping the log here closes its files before they are read.
  LogStop();

  const std::string log = Log();
  // The log escapes "&".
  EXPECT_NE(log.find("REC> GET => http://" + backEnd_.Host() + "/ok?login=" + kLogin + "&amp;token=&amp;Type=A"),
            std::string::npos)
      << log;
  // Not in any entry, including those of the failed GET and the failed POST.
  EXPECT_EQ(log.find(token), std::string::npos) << log;
  EXPECT_EQ(log.find(kCode), std::string::npos) << log;
}

// Only the text after the first "=" is encoded: "k==v" becomes "k=%3Dv". Names keep their blanks
// and non-ASCII bytes, and lines without "=" stay as they are.
TEST(UrlEncodeValues, EncodesValuesOnly) {
  std::vector<std::string> lines = {"a b=c d", "k==v", "no value line", "=x", "中=中"};
  UrlEncodeValues(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"a b=c%20d", "k=%3Dv", "no value line", "=x", "中=%E4%B8%AD"}));
}

}  // namespace
}  // namespace qgx
