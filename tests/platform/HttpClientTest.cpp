#include "platform/HttpClient.h"

#include <gtest/gtest.h>

#include "support/FakeBackEnd.h"
#include "support/FreePort.h"

namespace qgx::platform {
namespace {

TEST(HttpClient, RedirectsAreNotFollowedAndStatusLinesSurvive) {
  test::FakeBackEnd backEnd;
  backEnd.SetReply("/moved", {302, "", "text/plain"});
  backEnd.SetJson("/elsewhere", "{}");
  HttpClient client;
  try {
    client.Get("http://" + backEnd.Host() + "/moved");
    FAIL() << "no failure";
  } catch (const HttpStatusError& e) {
    EXPECT_EQ(e.statusCode(), 302);
    EXPECT_STREQ(e.what(), "HTTP/1.1 302 Status 302");
  }
  EXPECT_TRUE(backEnd.RequestsTo("/elsewhere").empty());

  // Bodies come back byte for byte, NUL and non-UTF-8 bytes included.
  const std::string bytes("a\0b\xff\xfe", 5);
  backEnd.SetReply("/bytes", {200, bytes, "application/octet-stream"});
  EXPECT_EQ(client.Get("http://" + backEnd.Host() + "/bytes"), bytes);
  EXPECT_EQ(client.Post("http://" + backEnd.Host() + "/bytes", bytes, "text/plain"), bytes);
  EXPECT_EQ(backEnd.RequestsTo("/bytes").back().body, bytes);
}

TEST(HttpClient, WholeRequestLimitsFailTheRequest) {
  test::FakeBackEnd backEnd;
  backEnd.SetReply("/big", {200, std::string(10000, 'b'), "application/octet-stream"});
  backEnd.SetReply("/slow", {200, "late", "text/plain", std::chrono::milliseconds(5000)});

  HttpClientOptions options;
  options.maxBodyBytes = 10000;
  EXPECT_EQ(HttpClient(options).Get("http://" + backEnd.Host() + "/big").size(), 10000u);
  options.maxBodyBytes = 9999;
  EXPECT_THROW(HttpClient(options).Get("http://" + backEnd.Host() + "/big"), HttpClientError);

  // The peer is connected and silent: only the total limit ends the wait.
  options = {};
  options.totalTimeout = std::chrono::milliseconds(200);
  EXPECT_THROW(HttpClient(options).Get("http://" + backEnd.Host() + "/slow"), HttpClientError);
}

// A caller that must know whether its request may have arrived (a post of
// numbers that go back) learns it from the failure's class: only a request
// that never got a connection fails with HttpNotConnected; a reply that is
// not awaited in time may come from a peer that took the request.
TEST(HttpClient, OnlyARequestWithoutAConnectionFailsAsNotConnected) {
  const auto kind = [](HttpClient& client, const std::string& url) -> std::string {
    try {
      client.Post(url, "x=1", "text/plain");
    } catch (const HttpNotConnected&) {
      return "not connected";
    } catch (const HttpStatusError&) {
      return "status";
    } catch (const HttpClientError& e) {
      return e.what();
    }
    return "answered";
  };
  test::FakeBackEnd backEnd;
  backEnd.SetReply("/late", {200, "late", "text/plain", std::chrono::milliseconds(5000)});
  HttpClientOptions options;
  options.readTimeout = std::chrono::milliseconds(1000);
  HttpClient client(options);
  EXPECT_EQ(kind(client, "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/"), "not connected");
  EXPECT_EQ(kind(client, "http://" + backEnd.Host() + "/late"), "Read timed out.");
  EXPECT_EQ(backEnd.RequestsTo("/late").size(), 1u);
  EXPECT_EQ(kind(client, "http://" + backEnd.Host() + "/none"), "status");
}

}  // namespace
}  // namespace qgx::platform
