#include "platform/HttpClient.h"

#include <gtest/gtest.h>

#include "support/FakeBackEnd.h"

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

}  // namespace
}  // namespace qgx::platform
