// The HTTP server against clients that try to end it or make it hold more
// than a request is worth: oversized chunk trailers, endless trailers,
// many almost-complete bodies, refusals sent to clients still sending,
// requests waiting for a worker, and handlers that sleep.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestClient.h"
#include "platform/HttpServer.h"
#include "support/PeakRss.h"
#include "support/WaitUntil.h"

namespace qgx::platform {
namespace {

using namespace std::chrono_literals;
using test::Client;
using test::StatusLine;

// Sends as much of bytes as the server takes (it may refuse half-way and
// close); the number of bytes sent.
std::size_t SendWhileTaken(Client& c, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(c.fd(), bytes.data() + sent, std::min<std::size_t>(bytes.size() - sent, 64 * 1024),
                             MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

std::string ChunkedHead() { return "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"; }

// A trailer field of 65,534 bytes or more makes Beast's field store throw
// on the I/O thread. The server refuses it (with the limits of a head, or
// when the limit lets it through to the store) and serves the next client.
TEST(HttpServerLimitsTest, AnOversizedChunkTrailerIsRefusedAndTheServerGoesOn) {
  for (std::size_t maxHeaderBytes : {std::size_t{64 * 1024}, std::size_t{256 * 1024}}) {
    SCOPED_TRACE(maxHeaderBytes);
    HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; },
                      {.maxHeaderBytes = maxHeaderBytes});
    const auto port = server.StartOnFreePort();
    {
      Client c(port);
      c.SetReadTimeout(20s);
      SendWhileTaken(c, ChunkedHead() + "1\r\na\r\n0\r\nX-T: " + std::string(65534, 't') + "\r\n\r\n");
      EXPECT_EQ(StatusLine(c.ReadAll()), "HTTP/1.1 413 Payload Too Large");
    }
    Client next(port);
    next.SetReadTimeout(20s);
    next.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(next.ReadAll().ends_with("ok"));
  }
}

// An endless trailer ends at the head's limit: one connection makes the
// server hold no more than a head.
TEST(HttpServerLimitsTest, AnEndlessTrailerEndsAtTheHeadsLimit) {
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; });
  const auto port = server.StartOnFreePort();
  const std::string piece(64 * 1024, 't');

  qgx::test::ResetPeakRss();
  const long before = qgx::test::PeakRssKb();
  {
    Client c(port);
    c.Send(ChunkedHead() + "1\r\na\r\n0\r\nX-T: ");
    std::size_t sent = 0;
    while (sent < 64u * 1024 * 1024 && ::send(c.fd(), piece.data(), piece.size(), MSG_NOSIGNAL) > 0)
      sent += piece.size();
    EXPECT_LT(sent, 64u * 1024 * 1024) << "the server read a 64 MiB trailer";
  }
  if (qgx::test::kPeakRssBoundsHold) {
    EXPECT_LT(qgx::test::PeakRssKb() - before, 16L * 1024) << "kB more at the peak for one trailer";
  }
}

// Sixteen clients each send all but the last byte of a body at the limit:
// beyond the budget of all connections they are answered 503 after their
// head, and the server holds no more than the budget.
TEST(HttpServerLimitsTest, BodiesBeyondTheBudgetOfAllConnectionsAreRefused) {
  std::atomic<int> calls = 0;
  constexpr std::size_t kBody = 2 * 1024 * 1024;
  HttpServer server([&](const HttpRequest&, HttpResponse& res) { ++calls, res.body = "ok"; },
                    {.maxBodyBytes = kBody, .maxBufferedBytes = 4 * kBody, .bodyTimeout = 60s});
  const auto port = server.StartOnFreePort();
  qgx::test::ResetPeakRss();
  const long start = qgx::test::PeakRssKb();
  const std::string head = "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
  const std::string body(kBody - 1, 'b');
  std::vector<std::unique_ptr<Client>> clients;
  int refused = 0;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    clients.back()->SetReadTimeout(20s);
    clients.back()->Send(head);
    if (SendWhileTaken(*clients.back(), body) < body.size()) ++refused;
  }
  std::this_thread::sleep_for(300ms);  // what the sockets hold has reached the server
  const long grown = qgx::test::PeakRssKb() - start;
  int answered503 = 0;
  for (auto& c : clients) {
    ::shutdown(c->fd(), SHUT_WR);
    if (StatusLine(c->ReadAll()) == "HTTP/1.1 503 Service Unavailable") ++answered503;
  }
  EXPECT_GE(answered503, 12) << refused << " refused while sending";
  // The budget (8 MiB) and the client's own body, where 16 bodies are 32 MiB.
  if (qgx::test::kPeakRssBoundsHold) {
    EXPECT_LT(grown, 16L * 1024) << "kB more at the peak for 16 bodies of 2 MiB";
  }
  EXPECT_EQ(calls, 0);

  Client next(port);
  next.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(next.ReadAll().ends_with("ok"));
}

// A refused client that sends its whole body before it reads (as most do)
// gets to send it and then reads the refusal; closing at once would make
// its sending fail and it would never read the answer.
TEST(HttpServerLimitsTest, ARefusedClientStillSendingGetsToReadTheRefusal) {
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; }, {.maxBodyBytes = 64 * 1024});
  const auto port = server.StartOnFreePort();
  constexpr std::size_t kBody = 900 * 1024;
  Client c(port);
  c.SetReadTimeout(20s);
  c.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n" +
         std::string(1024, 'b'));
  std::this_thread::sleep_for(100ms);  // the refusal is out by now
  EXPECT_EQ(SendWhileTaken(c, std::string(kBody - 1024, 'b')), kBody - 1024);
  EXPECT_EQ(StatusLine(c.ReadAll()), "HTTP/1.1 413 Payload Too Large");
}

// A complete request that finds no free slot waits for one until its
// deadline, then is answered 503, and is forgotten.
TEST(HttpServerLimitsTest, ARequestWaitingForASlotIsAnswered503AtItsDeadline) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> entered = 0;
  HttpServer server(
      [&](const HttpRequest& req, HttpResponse& res) {
        ++entered;
        if (req.target == "/held") released.wait();
        res.body = "ok";
      },
      {.maxConnections = 1, .headTimeout = 300ms});
  const auto port = server.StartOnFreePort();
  Client held(port);
  held.Send("GET /held HTTP/1.1\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return entered == 1; }));
  Client waiting(port);
  waiting.SetReadTimeout(20s);
  waiting.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusLine(waiting.ReadAll()), "HTTP/1.1 503 Service Unavailable");
  release.set_value();
  EXPECT_TRUE(held.ReadAll().ends_with("ok"));
  EXPECT_EQ(entered, 1);  // the refused request never reached the handler
  Client next(port);
  next.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(next.ReadAll().ends_with("ok"));
}

// Handlers that wait (an allocation waiting for its top-up) do not hold up a
// request that does not: the pool grows past its first threads.
TEST(HttpServerLimitsTest, HandlersThatWaitDoNotHoldUpAFreshRequest) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> waiting = 0;
  HttpServer server(
      [&](const HttpRequest& req, HttpResponse& res) {
        if (req.target == "/wait") {
          ++waiting;
          released.wait();
        }
        res.body = "ok";
      },
      {.maxConnections = 64, .workerThreads = 2});
  const auto port = server.StartOnFreePort();
  std::vector<std::unique_ptr<Client>> sleepers;
  for (int i = 0; i < 40; ++i) {
    sleepers.push_back(std::make_unique<Client>(port));
    sleepers.back()->Send("GET /wait HTTP/1.1\r\nConnection: close\r\n\r\n");
  }
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return waiting == 40; }, 20s)) << waiting;
  Client fresh(port);
  fresh.SetReadTimeout(20s);
  fresh.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(fresh.ReadAll().ends_with("ok"));
  release.set_value();
  for (auto& c : sleepers) EXPECT_TRUE(c->ReadAll().ends_with("ok"));
}

}  // namespace
}  // namespace qgx::platform
