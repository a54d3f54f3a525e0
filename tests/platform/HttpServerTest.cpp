#include "platform/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestClient.h"
#include "support/WaitUntil.h"

namespace qgx::platform {
namespace {

using namespace std::chrono_literals;
using test::Client;
using test::StatusLine;

TEST(HttpServerTest, RoundTripGivesTheHandlerTheRawRequestAndSendsItsOwnStatusLine) {
  HttpRequest seen;
  HttpServer server(
      [&](const HttpRequest& req, HttpResponse& res) {
        seen = req;
        res.statusCode = 403;
        res.statusText = "Unidentified Command.";
        res.contentType = "text/html;Charset=UTF-8";
        res.headers.emplace_back("X-Extra", "1");
        res.body = "Unidentified Command.";
      },
      {.serverName = "Quoba Gateway System"});
  const auto port = server.StartOnFreePort();
  ASSERT_TRUE(server.IsActive());

  Client c(port);
  ASSERT_TRUE(c.connected());
  const std::string body = "cmd=query_kemu5&address_1=a+b%22";
  c.Send(
      "POST /QGX?x=%41&y HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  const std::string reply = c.ReadAll();

  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/QGX?x=%41&y");
  EXPECT_EQ(seen.Path(), "/QGX");
  EXPECT_EQ(seen.Query(), "x=%41&y");
  EXPECT_EQ(seen.body, body);
  EXPECT_EQ(seen.Header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.peerAddress, "127.0.0.1");
  EXPECT_NE(seen.peerPort, 0);

  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 403 Unidentified Command.");
  EXPECT_NE(reply.find("\r\nServer: Quoba Gateway System\r\n"), std::string::npos);
  EXPECT_NE(reply.find("\r\nContent-Type: text/html;Charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(reply.find("\r\nX-Extra: 1\r\n"), std::string::npos);
  EXPECT_NE(reply.find("\r\nContent-Length: 21\r\n"), std::string::npos);
  EXPECT_TRUE(reply.ends_with("\r\n\r\nUnidentified Command."));
}

TEST(HttpServerTest, KeepAliveServesSeveralRequestsAndAnswersExpectContinue) {
  std::atomic<int> calls = 0;
  HttpServer server([&](const HttpRequest& req, HttpResponse& res) {
    ++calls;
    res.body = req.body.empty() ? "get" : req.body;
  });
  Client c(server.StartOnFreePort());
  c.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(c.ReadUntil("get").ends_with("get"));
  c.Send("POST / HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  EXPECT_EQ(StatusLine(c.ReadUntil("\r\n\r\n")), "HTTP/1.1 100 Continue");
  c.Send("body");
  EXPECT_TRUE(c.ReadUntil("body").ends_with("\r\n\r\nbody"));
  EXPECT_EQ(calls, 2);
}

// The request bound and malformed input, read the way a connection reads them.
TEST(HttpServerTest, OversizedAndMalformedRequestsAreRefusedBeforeTheHandler) {
  std::atomic<int> calls = 0;
  HttpServer server(
      [&](const HttpRequest&, HttpResponse& res) {
        ++calls;
        res.body = "x";
      },
      {.maxHeaderBytes = 512, .maxBodyBytes = 100});
  struct Case {
    const char* name;
    std::string input;
    std::string statusLine;  // "" when the server just closes
    int handlerCalls;
  };
  const Case cases[] = {
      {"body at the bound", "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'a'), "HTTP/1.1 200 OK",
       1},
      {"declared body above the bound", "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n" + std::string(101, 'a'),
       "HTTP/1.1 413 Payload Too Large", 0},
      {"chunked body above the bound",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'a') + "\r\n40\r\n" +
           std::string(64, 'a') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", 0},
      {"headers above the bound", "GET / HTTP/1.1\r\nX: " + std::string(600, 'h') + "\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", 0},
      // A chunked body's own lines are bounded like the head: none of them
      // may make the server hold more than a head.
      {"trailer above the bound",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX-T: " + std::string(600, 't') + "\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", 0},
      {"chunk extension above the bound",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;x=" + std::string(600, 'e') + "\r\na\r\n0\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", 0},
      {"chunk-size line above the bound",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(600, '0') + "1\r\na\r\n0\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", 0},
      {"chunked body with a trailer",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;x=y\r\na\r\n0\r\nX-T: t\r\n\r\n", "HTTP/1.1 200 OK", 1},
      // Codings that do not end in chunked leave the body without a length
      // every reader agrees on, whatever Content-Length says beside them.
      {"codings ending in identity",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\nContent-Length: 5\r\n\r\nabcde",
       "HTTP/1.1 400 Bad Request", 0},
      {"a coding that only looks like chunked",
       "POST / HTTP/1.1\r\nTransfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\nabcde", "HTTP/1.1 400 Bad Request",
       0},
      {"codings ending in chunked in a second field",
       "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: Chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
       "HTTP/1.1 200 OK", 1},
      {"garbage request line", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request", 0},
      {"bad header line", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request", 0},
      {"bad content length", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400 Bad Request", 0},
      {"truncated headers", "GET / HTTP/1.1\r\nHost: h", "", 0},
      {"truncated body", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", "", 0},
      {"nothing at all", "", "", 0},
  };
  for (const auto& c : cases) {
    calls = 0;
    const std::string out = server.ServeBytes(c.input);
    EXPECT_EQ(StatusLine(out), c.statusLine) << c.name;
    EXPECT_EQ(calls, c.handlerCalls) << c.name;
  }
}

// A reply to HEAD carries the length its body would have, and no body:
// a client reading it would take the body for the start of the next reply.
TEST(HttpServerTest, AHeadRequestGetsTheLengthButNoBody) {
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "twelve bytes"; });
  const std::string out = server.ServeBytes("HEAD / HTTP/1.1\r\nHost: h\r\n\r\nGET / HTTP/1.1\r\nHost: h\r\n\r\n");
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n";
  EXPECT_EQ(out, head + head + "twelve bytes");
}

TEST(HttpServerTest, PortInUseOrOutOfRangeIsABindFailure) {
  HttpServer first([](const HttpRequest&, HttpResponse&) {});
  const auto port = first.StartOnFreePort();
  HttpServer second([](const HttpRequest&, HttpResponse&) {});
  EXPECT_THROW(second.Start(port), HttpBindError);
  EXPECT_FALSE(second.IsActive());
  for (int bad : {0, -1, 65536, 100000}) EXPECT_THROW(second.Start(bad), HttpBindError) << bad;
  // The port is free again once the first server stops.
  first.Stop();
  EXPECT_NO_THROW(second.Start(port));
  EXPECT_EQ(second.Port(), port);
}

TEST(HttpServerTest, HandlerExceptionGives500AndTheServerGoesOn) {
  HttpServer server([](const HttpRequest& req, HttpResponse& res) {
    if (req.target == "/boom") throw std::runtime_error("boom");
    res.body = "fine";
  });
  const auto port = server.StartOnFreePort();
  {
    Client c(port);
    c.Send("GET /boom HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(StatusLine(c.ReadAll()), "HTTP/1.1 500 Internal Server Error");
  }
  Client c(port);
  c.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(c.ReadAll().ends_with("fine"));
}

// Only requests being served count against the cap: with one allowed, a
// silent connection does not keep a second client waiting, while a second
// complete request waits for the one in the handler.
TEST(HttpServerTest, TheCapCountsRequestsBeingServedOnly) {
  std::mutex gate;
  std::unique_lock held(gate);
  std::atomic<int> entered = 0;
  HttpServer server(
      [&](const HttpRequest& req, HttpResponse& res) {
        ++entered;
        if (req.target == "/held") std::lock_guard wait(gate);
        res.body = "ok";
      },
      {.maxConnections = 1});
  const auto port = server.StartOnFreePort();
  Client idle(port);
  {
    Client second(port);
    second.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(second.ReadAll().ends_with("ok"));
  }
  Client first(port);
  first.Send("GET /held HTTP/1.1\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return entered == 2; })) << entered;
  EXPECT_EQ(server.ConnectionCount(), 1u);
  Client third(port);
  third.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(entered, 2);  // waits for the slot
  held.unlock();
  EXPECT_TRUE(first.ReadAll().ends_with("ok"));
  EXPECT_TRUE(third.ReadAll().ends_with("ok"));
  EXPECT_EQ(entered, 3);
}

// The head has one deadline for all of it, however steadily its bytes
// trickle in; a connection silent after its reply has the keep-alive idle time.
TEST(HttpServerTest, AHeadHasATotalDeadlineAndAnIdleConnectionAShortOne) {
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; },
                    {.idleTimeout = 200ms, .headTimeout = 500ms});
  const auto port = server.StartOnFreePort();
  Client slow(port);
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  for (int i = 0; i < 600 && !closed; ++i) {  // a byte every 50 ms for up to 30 s
    closed = slow.SendWhileTaken("G") != 1;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(closed);
  // Closed near its 0.5 s however busy the machine, far from the 30 s the
  // trickle would have lasted without a total deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);

  Client kept(port);
  kept.Send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(kept.ReadUntil("ok").ends_with("ok"));
  EXPECT_EQ(kept.ReadAll(), "");  // then closed for its silence
}

// Hundreds of slow heads and idle connections tie up no thread: a fresh
// request beside them is answered without waiting for any of them to time
// out (which would take a minute here).
TEST(HttpServerTest, SlowAndIdleConnectionsDoNotHoldUpAFreshRequest) {
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "fresh"; },
                    {.idleTimeout = 60s, .headTimeout = 60s});
  const auto port = server.StartOnFreePort();
  std::vector<std::unique_ptr<Client>> idle;
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 1500; ++i) idle.push_back(std::make_unique<Client>(port));
  for (int i = 0; i < 520; ++i) {
    slow.push_back(std::make_unique<Client>(port));
    slow.back()->Send("GET / HTTP/1.1\r\nX-Slow: ");
  }
  const auto start = std::chrono::steady_clock::now();
  Client fresh(port);
  fresh.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(fresh.ReadAll().ends_with("fresh"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  for (auto& c : slow) c->Send("a");  // still being read, nothing was dropped for them
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(HttpServerTest, StopEndsOpenConnectionsAndWaitsForRunningHandlers) {
  std::atomic<bool> handlerStarted = false;
  std::atomic<bool> handlerDone = false;
  HttpServer server([&](const HttpRequest& req, HttpResponse&) {
    if (req.target == "/slow") {
      handlerStarted = true;
      std::this_thread::sleep_for(200ms);
      handlerDone = true;
    }
  });
  const auto port = server.StartOnFreePort();
  Client idle(port);
  Client slow(port);
  slow.Send("GET /slow HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return handlerStarted.load(); }));
  server.Stop();
  EXPECT_TRUE(handlerDone);
  EXPECT_EQ(server.ConnectionCount(), 0u);
  EXPECT_FALSE(server.IsActive());
  EXPECT_EQ(idle.ReadAll(), "");
  Client late(port);
  EXPECT_FALSE(late.connected());
}

// A handler that ran during the stop has done its work (numbers handed out,
// a page printed), so its reply must reach the client whole, even one far
// larger than the socket buffers that the client only reads after the stop
// began.
TEST(HttpServerTest, StopStillWritesTheRepliesOfTheHandlersItWaitedFor) {
  const std::string body(16 * 1024 * 1024, 'x');
  std::promise<void> started, release;
  auto released = release.get_future().share();
  HttpServer server([&](const HttpRequest&, HttpResponse& res) {
    started.set_value();
    released.wait();
    res.body = body;
  });
  const auto port = server.StartOnFreePort();
  Client client(port);
  client.Send("GET /big HTTP/1.1\r\n\r\n");
  started.get_future().wait();
  auto stopping = std::async(std::launch::async, [&] { server.Stop(); });
  release.set_value();
  const std::string reply = client.ReadAll();
  stopping.get();
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
  const auto head = reply.find("\r\n\r\n");
  ASSERT_NE(head, std::string::npos);
  EXPECT_EQ(reply.size() - head - 4, body.size());
  EXPECT_FALSE(server.IsActive());
}

}  // namespace
}  // namespace qgx::platform
