// The HTTP server against clients that try to end it or make it hold more
// than a request is worth: oversized chunk trailers, endless trailers,
// many almost-complete bodies, refusals sent to clients still sending,
// requests waiting for a worker, and handlers that sleep.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestClient.h"
#include "platform/HeapMemory.h"
#include "platform/HttpServer.h"
#include "support/OpenFileLimit.h"
#include "support/PeakRss.h"
#include "support/TcpSockets.h"
#include "support/WaitUntil.h"

namespace qgx::platform {
namespace {

using namespace std::chrono_literals;
using test::Client;
using test::StatusLine;

std::string ChunkedHead() { return "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"; }

// Waits (at most 20 s) until the server on port has taken all that its
// clients sent: read what it reads, or closed the connections it refused.
bool AllTaken(std::uint16_t port) {
  return qgx::test::WaitUntil([&] { return qgx::test::AllReadOnPort(port); }, 20s);
}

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
      c.SendWhileTaken(ChunkedHead() + "1\r\na\r\n0\r\nX-T: " + std::string(65534, 't') + "\r\n\r\n");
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
    while (sent < 64u * 1024 * 1024 && c.SendWhileTaken(piece) == piece.size()) sent += piece.size();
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
    if (clients.back()->SendWhileTaken(body) < body.size()) ++refused;
  }
  ASSERT_TRUE(AllTaken(port));
  const long grown = qgx::test::PeakRssKb() - start;
  int answered503 = 0;
  for (auto& c : clients) {
    c->ShutdownWrite();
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

// What the held servers below share: their held handlers wait in
// WaitForRelease() until ReleaseHandlers() lets them all return (once; a
// later call does nothing). Each server's owner releases them before its
// server stops, which waits for the handlers that run.
class HeldHandlers {
 protected:
  void WaitForRelease() const { released_.wait(); }
  void ReleaseHandlers() {
    if (releasedOnce_) return;
    release_.set_value();
    releasedOnce_ = true;
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  bool releasedOnce_ = false;
};

// A server of one request slot, taken by a request whose handler waits
// until Release(); entered counts the handler's calls.
class OneHeldSlot : private HeldHandlers {
 public:
  explicit OneHeldSlot(std::chrono::milliseconds headTimeout)
      : server_(
            [this](const HttpRequest& req, HttpResponse& res) {
              ++entered;
              if (req.target == "/held") WaitForRelease();
              res.body = "ok";
            },
            {.maxConnections = 1, .headTimeout = headTimeout}),
        port_(server_.StartOnFreePort()),
        held_(port_) {
    held_.Send("GET /held HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(qgx::test::WaitUntil([&] { return entered == 1; }));
  }
  ~OneHeldSlot() { Release(); }
  // Lets the held handler return; the held request's reply ends in "ok".
  bool Release() {
    ReleaseHandlers();
    return held_.ReadAll().ends_with("ok");
  }

  std::uint16_t Port() const { return port_; }

  std::atomic<int> entered = 0;

 private:
  HttpServer server_;
  std::uint16_t port_;
  Client held_;
};

// A POST of a few bytes on a fresh connection from peer: its status line.
std::string SmallPost(std::uint16_t port, const char* from) {
  Client c(port, from);
  c.SetReadTimeout(20s);
  c.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nConnection: close\r\n\r\nsmall");
  return StatusLine(c.ReadAll());
}

// Heads that declare large bodies and send one byte of each hold a few
// kilobytes, and count as that: they turn away no small POST, from the same
// peer or another, where the budget counted what the heads declared (heads
// of the largest size, then of half, a quarter ... filled it to the byte).
TEST(HttpServerLimitsTest, StalledBodiesCountWhatTheyHoldNotWhatTheyDeclare) {
  constexpr std::size_t kBody = 8 * 1024 * 1024;
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; },
                    {.maxBodyBytes = kBody, .maxBufferedBytes = 32 * kBody, .bodyTimeout = 60s});
  const auto port = server.StartOnFreePort();
  std::vector<std::size_t> declared(36, kBody);
  for (std::size_t half = kBody / 2; half >= 64; half /= 2) declared.push_back(half);
  std::vector<std::unique_ptr<Client>> stalled;
  for (std::size_t bytes : declared) {
    stalled.push_back(std::make_unique<Client>(port));
    stalled.back()->Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\nb");
    ASSERT_TRUE(AllTaken(port));  // in order, so that the smaller ones fill what the larger left
  }
  EXPECT_EQ(SmallPost(port, "127.0.0.1"), "HTTP/1.1 200 OK");
  EXPECT_EQ(SmallPost(port, "127.0.0.2"), "HTTP/1.1 200 OK");
}

// One peer that fills what it may hold with real, stalled bodies is refused
// beyond its share; another peer's request of the largest size still goes
// through.
TEST(HttpServerLimitsTest, OnePeerGetsNoMoreThanItsShareOfTheBudget) {
  constexpr std::size_t kBody = 1024 * 1024;
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; },
                    {.maxBodyBytes = kBody, .maxBufferedBytes = 8 * kBody, .bodyTimeout = 60s});
  const auto port = server.StartOnFreePort();
  const std::string head = "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
  std::vector<std::unique_ptr<Client>> greedy;
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    greedy.push_back(std::make_unique<Client>(port, "127.0.0.1"));
    greedy.back()->SetReadTimeout(20s);
    greedy.back()->Send(head);
    if (greedy.back()->SendWhileTaken(std::string(kBody - 1, 'b')) < kBody - 1) ++refused;
  }
  ASSERT_TRUE(AllTaken(port));
  Client other(port, "127.0.0.2");
  other.SetReadTimeout(20s);
  other.Send(head + std::string(kBody, 'o'));
  EXPECT_EQ(StatusLine(other.ReadAll()), "HTTP/1.1 200 OK");
  int answered503 = 0;
  for (auto& c : greedy) {
    c->ShutdownWrite();
    if (StatusLine(c->ReadAll()) == "HTTP/1.1 503 Service Unavailable") ++answered503;
  }
  EXPECT_GE(answered503, 5) << refused << " refused while sending";
}

// Unfinished heads hold their read buffers, which count too: a peer
// sending hundreds of heads of 60 KiB is refused once its share is spent,
// and the server's peak stays near that share.
TEST(HttpServerLimitsTest, UnfinishedHeadsCountTowardsTheBudget) {
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; },
                    {.maxBodyBytes = 64 * 1024, .maxBufferedBytes = 4 * 1024 * 1024, .headTimeout = 60s});
  const auto port = server.StartOnFreePort();
  qgx::test::ResetPeakRss();
  const long start = qgx::test::PeakRssKb();
  const std::string head = "GET / HTTP/1.1\r\nHost: h\r\nX-Filler: " + std::string(60 * 1024, 'h');
  std::vector<std::unique_ptr<Client>> heads;
  for (int i = 0; i < 300; ++i) {
    heads.push_back(std::make_unique<Client>(port));
    heads.back()->SetReadTimeout(20s);
    heads.back()->SendWhileTaken(head);
  }
  ASSERT_TRUE(AllTaken(port));
  const long grown = qgx::test::PeakRssKb() - start;
  int answered503 = 0;
  for (auto& c : heads) {
    c->ShutdownWrite();
    if (StatusLine(c->ReadAll()) == "HTTP/1.1 503 Service Unavailable") ++answered503;
  }
  EXPECT_GE(answered503, 200);
  if (qgx::test::kPeakRssBoundsHold) {
    EXPECT_LT(grown, 16L * 1024) << "kB more at the peak for 300 heads";
  }
  EXPECT_EQ(SmallPost(port, "127.0.0.2"), "HTTP/1.1 200 OK");
}

// The sockets of this process in CLOSE_WAIT on local port port: closed by
// their client, not yet by the server.
int CloseWaitSockets(std::uint16_t port) {
  int count = 0;
  for (const qgx::test::TcpSocket& s : qgx::test::SocketsOnPort(port)) count += s.state == "08" ? 1 : 0;
  return count;
}

// Complete requests that wait for a worker and whose clients close are
// dropped at once, not at their deadline: their sockets do not linger in
// CLOSE_WAIT, and the handler never sees them.
TEST(HttpServerLimitsTest, ARequestWaitingForAWorkerIsDroppedWhenItsClientCloses) {
  OneHeldSlot slot(20s);
  const auto port = slot.Port();
  for (int i = 0; i < 50; ++i) {
    Client gone(port);
    gone.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  }
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return CloseWaitSockets(port) == 0; }, 3s))
      << CloseWaitSockets(port) << " sockets in CLOSE_WAIT";
  EXPECT_TRUE(slot.Release());
  EXPECT_EQ(SmallPost(port, "127.0.0.1"), "HTTP/1.1 200 OK");
  EXPECT_EQ(slot.entered, 2);  // the held request and the last one, none of the closed
}

// The resident size of this process now, in kB.
long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// After a burst of large requests whose handlers copy the body about, the
// memory goes back to the system: the resident size falls back to near
// where it began within a few seconds.
TEST(HttpServerLimitsTest, MemoryGoesBackAfterABurstOfLargeRequests) {
  if (!qgx::test::kPeakRssBoundsHold) GTEST_SKIP() << "the sanitizers keep freed memory";
  BoundFreedMemory();
  constexpr std::size_t kBody = 8 * 1024 * 1024;
  HttpServer server(
      [](const HttpRequest& req, HttpResponse& res) {
        std::vector<std::string> pieces;  // what a handler makes of a body
        for (std::size_t at = 0; at < req.body.size(); at += 4096) pieces.push_back(req.body.substr(at, 4096));
        res.body = std::to_string(pieces.size());
      },
      {.maxBodyBytes = kBody, .workerThreads = 8});
  const auto port = server.StartOnFreePort();
  const long start = RssKb();
  std::atomic<int> answered = 0;
  {
    const std::string request =
        "POST / HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n" +
        std::string(kBody, 'b');
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
      clients.emplace_back([&] {
        for (int k = 0; k < 3; ++k) {
          Client c(port);
          c.SetReadTimeout(20s);
          if (c.SendWhileTaken(request) == request.size() && c.ReadAll().ends_with("2048")) ++answered;
        }
      });
    for (auto& t : clients) t.join();
  }  // the test's own copy of the request goes too
  EXPECT_GT(answered, 0);
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return RssKb() - start < 24L * 1024; }, 5s))
      << RssKb() - start << " kB more than before the burst";
}

// Whether the server has written to the client what it has not read yet.
bool ReplyWaiting(const Client& c) {
  pollfd wait{c.fd(), POLLIN, 0};
  return ::poll(&wait, 1, 0) == 1;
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
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return ReplyWaiting(c); }, 20s)) << "no refusal came";
  EXPECT_EQ(c.SendWhileTaken(std::string(kBody - 1024, 'b')), kBody - 1024);
  EXPECT_EQ(StatusLine(c.ReadAll()), "HTTP/1.1 413 Payload Too Large");
}

// A complete request that finds no free slot waits for one until its
// deadline, then is answered 503, and is forgotten.
TEST(HttpServerLimitsTest, ARequestWaitingForASlotIsAnswered503AtItsDeadline) {
  OneHeldSlot slot(300ms);
  const auto port = slot.Port();
  Client waiting(port);
  waiting.SetReadTimeout(20s);
  waiting.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusLine(waiting.ReadAll()), "HTTP/1.1 503 Service Unavailable");
  EXPECT_TRUE(slot.Release());
  EXPECT_EQ(slot.entered, 1);  // the refused request never reached the handler
  Client next(port);
  next.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(next.ReadAll().ends_with("ok"));
}

// A server whose handler holds every request for /wait until Release();
// waiting counts the requests it holds.
class HeldRequests : private HeldHandlers {
 public:
  explicit HeldRequests(HttpServerOptions options)
      : server_(
            [this](const HttpRequest& req, HttpResponse& res) {
              if (req.target == "/wait") {
                ++waiting;
                WaitForRelease();
              }
              res.body = "ok";
            },
            std::move(options)),
        port_(server_.StartOnFreePort()) {}
  ~HeldRequests() { Release(); }
  void Release() { ReleaseHandlers(); }
  std::uint16_t Port() const { return port_; }
  // Sends count requests for /wait, each on a connection of its own, from
  // the peers in turn.
  std::vector<std::unique_ptr<Client>> SendHeld(int count, const std::vector<const char*>& peers) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<Client>(port_, peers[static_cast<std::size_t>(i) % peers.size()]));
      clients.back()->SetReadTimeout(20s);
      clients.back()->Send("GET /wait HTTP/1.1\r\nConnection: close\r\n\r\n");
    }
    return clients;
  }

  std::atomic<int> waiting = 0;

 private:
  HttpServer server_;
  std::uint16_t port_;
};

// Four peers, each within its share of the handlers.
const std::vector<const char*> kFourPeers = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};

// Handlers that wait (an allocation waiting for its top-up) do not hold up a
// request that does not: the pool grows past its first threads.
TEST(HttpServerLimitsTest, HandlersThatWaitDoNotHoldUpAFreshRequest) {
  HeldRequests held({.maxConnections = 64, .workerThreads = 2});
  const auto sleepers = held.SendHeld(40, kFourPeers);
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return held.waiting == 40; }, 20s)) << held.waiting;
  Client fresh(held.Port());
  fresh.SetReadTimeout(20s);
  fresh.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(fresh.ReadAll().ends_with("ok"));
  held.Release();
  for (auto& c : sleepers) EXPECT_TRUE(c->ReadAll().ends_with("ok"));
}

// Eight peers that fill what they may hold with stalled bodies leave room
// for the commands of the others: a form POST of 600 KB (a few thousand
// addresses) from yet another peer goes through, where the stalled bodies
// took the whole budget before, but for less than one of them.
TEST(HttpServerLimitsTest, StalledBodiesOfManyPeersLeaveRoomForAnotherPeersCommand) {
  constexpr std::size_t kBody = 1024 * 1024;
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; },
                    {.maxBodyBytes = kBody, .maxBufferedBytes = 64 * kBody, .bodyTimeout = 60s});
  const auto port = server.StartOnFreePort();
  const std::string head = "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
  const std::string part(kBody / 4, 'b');  // what each has sent of its body
  std::vector<std::unique_ptr<Client>> stalled;
  for (int peer = 2; peer <= 9; ++peer) {
    const std::string from = "127.0.0." + std::to_string(peer);
    for (int i = 0; i < 36; ++i) {
      stalled.push_back(std::make_unique<Client>(port, from.c_str()));
      stalled.back()->Send(head);
      stalled.back()->SendWhileTaken(part);
    }
  }
  ASSERT_TRUE(AllTaken(port));
  Client command(port, "127.0.0.20");
  command.SetReadTimeout(20s);
  const std::string body = "cmd=query_kemu5&" + std::string(600 * 1000, 'a');
  command.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_EQ(StatusLine(command.ReadAll()), "HTTP/1.1 200 OK");
}

// A client that sends a whole request and then ends its side of the
// connection (a half-close) while every worker is busy is answered, 503 at
// once, rather than closed on without a word; the handler never sees it.
TEST(HttpServerLimitsTest, AWholeRequestAndAHalfCloseWhileTheWorkersAreBusyIsAnswered) {
  OneHeldSlot slot(20s);
  Client c(slot.Port());
  c.SetReadTimeout(20s);
  c.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  c.ShutdownWrite();
  EXPECT_EQ(StatusLine(c.ReadAll()), "HTTP/1.1 503 Service Unavailable");
  EXPECT_TRUE(slot.Release());
  EXPECT_EQ(slot.entered, 1);
}

// One peer runs at most a quarter of the request slots at once: its
// requests that wait (on a stalled back end) leave the other slots to other
// peers, and its further requests wait their turn.
TEST(HttpServerLimitsTest, OnePeerRunsNoMoreThanItsShareOfTheHandlers) {
  HeldRequests held({.maxConnections = 8, .workerThreads = 2, .headTimeout = 5s});
  const auto port = held.Port();
  const auto greedy = held.SendHeld(8, {"127.0.0.2"});
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return held.waiting >= 2; }, 20s));
  ASSERT_TRUE(AllTaken(port));
  Client other(port, "127.0.0.3");
  other.SetReadTimeout(20s);
  other.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(other.ReadAll().ends_with("ok"));
  EXPECT_EQ(held.waiting, 2);
  held.Release();
  for (auto& c : greedy) EXPECT_TRUE(c->ReadAll().ends_with("ok"));
}

// One address that opens connections and sends nothing cannot keep the
// others out once the open connections reach their limit: its slowest ones
// are closed for the new, and a request from another address, which waits
// behind hundreds of them, is answered.
TEST(HttpServerLimitsTest, OneAddressFillingTheOpenConnectionsDoesNotShutOutAnother) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max < 2048) GTEST_SKIP() << "the test needs more descriptors";
  rlimit limit = saved;
  limit.rlim_cur = 216;  // the server allows 216 - 16 open connections
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; },
                    {.reservedDescriptors = 16, .idleTimeout = 60s, .headTimeout = 60s});
  const auto port = server.StartOnFreePort();
  limit.rlim_cur = saved.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::vector<std::unique_ptr<Client>> silent;
  for (int i = 0; i < 400; ++i) silent.push_back(std::make_unique<Client>(port, "127.0.0.2"));
  Client other(port, "127.0.0.3");
  other.SetReadTimeout(20s);
  other.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(other.ReadAll().ends_with("ok"));
  silent.clear();
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

// The threads of this process.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// The workers a burst of waiting handlers started end once they have had
// nothing to do for their idle time, down to the first ones; the server
// goes on serving.
TEST(HttpServerLimitsTest, TheWorkersOfABurstEndOnceIdle) {
  HeldRequests held({.maxConnections = 64, .workerThreads = 2, .workerIdleTimeout = 100ms});
  const std::size_t first = ThreadCount();  // with the I/O thread and the first two workers
  const auto sleepers = held.SendHeld(40, kFourPeers);
  ASSERT_TRUE(qgx::test::WaitUntil([&] { return held.waiting == 40; }, 20s)) << held.waiting;
  EXPECT_GE(ThreadCount(), first + 38);
  held.Release();
  for (auto& c : sleepers) EXPECT_TRUE(c->ReadAll().ends_with("ok"));
  EXPECT_TRUE(qgx::test::WaitUntil([&] { return ThreadCount() <= first; }, 20s)) << ThreadCount() - first;
  Client next(held.Port());
  next.SetReadTimeout(20s);
  next.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(next.ReadAll().ends_with("ok"));
}

// Refused clients that go on sending are read on for a little while, all
// into one buffer of the server: a thousand of them, from ten peers, cost
// it little, and what they cost goes back once they have gone.
TEST(HttpServerLimitsTest, RefusedClientsStillSendingCostLittleAndGiveItBack) {
  if (!qgx::test::kPeakRssBoundsHold) GTEST_SKIP() << "the sanitizers keep freed memory";
  constexpr int kClients = 1000;
  const qgx::test::OpenFileLimitRaised limit;
  ASSERT_TRUE(limit.Raised());
  if (limit.Hard() < 3 * kClients) GTEST_SKIP() << "the test needs more descriptors";
  BoundFreedMemory();
  {
    HttpServer server([](const HttpRequest&, HttpResponse& res) { res.body = "ok"; });
    const auto port = server.StartOnFreePort();
    const long start = RssKb();
    qgx::test::ResetPeakRss();
    const std::string more(32 * 1024, 'x');
    std::vector<std::unique_ptr<Client>> refused;
    for (int i = 0; i < kClients; ++i) {
      const std::string from = "127.0.0." + std::to_string(2 + i % 10);
      refused.push_back(std::make_unique<Client>(port, from.c_str()));
      refused.back()->Send("GET / HTTP/1.1\r\nno colon\r\n\r\n");  // a malformed head
      refused.back()->SendWhileTaken(more);                        // and on, after its refusal
    }
    ASSERT_TRUE(AllTaken(port));
    const long grown = qgx::test::PeakRssKb() - start;
    EXPECT_LT(grown, 8L * 1024) << "kB more at the peak for " << kClients << " refused clients";
    refused.clear();
    EXPECT_TRUE(qgx::test::WaitUntil([&] { return RssKb() - start < 4L * 1024; }, 10s))
        << RssKb() - start << " kB more than before";
  }
}

}  // namespace
}  // namespace qgx::platform
