// HttpServer on Boost.Beast. Beast stays in the implementation's files (this
// one, HttpServerConnection and HttpServerMessages): the header is light.
//
// One I/O thread owns every socket: it accepts, reads request heads and
// bodies and writes replies, all asynchronously, so a slow or silent client
// costs a socket and a few kilobytes, never a thread. Each connection has one
// timer standing for its current deadline (first byte, whole head, body,
// waiting for a worker, reply); when it fires the connection is closed (or,
// waiting for a worker, answered 503). The connection reads into its own
// buffer and feeds the parser itself, so that every byte it holds is counted
// and any failure of the parser (Beast's field store throws on an oversized
// trailer) ends that connection alone. A complete request goes to the worker
// pool, which grows while every worker is busy; the reply comes back to the
// I/O thread to be written. This file holds the server: the listener, the
// budgets, the request slots and the workers; HttpServerConnection holds a
// connection, which reaches the server through HttpConnectionHost.
//
// ServeBytes reads with the same parser steps synchronously from memory.
#include "platform/HttpServer.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/HeapMemory.h"
#include "platform/HttpServerConnection.h"
#include "platform/HttpServerMessages.h"
#include "platform/Text.h"

namespace qgx::platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using http_server::Answer;
using http_server::ExpectsContinue;
using http_server::Feed;
using http_server::HttpServerConnection;
using http_server::kHandlerShare;
using http_server::kReadPiece;
using http_server::NewParser;
using http_server::SimpleResponse;
using http_server::Step;
using http_server::ToRequest;
using http_server::Waiting;

// A peer holding no more than this (ordinary commands) may use the whole
// budget; peers holding more leave its last kReserveShare-th to them.
constexpr std::size_t kLittlePeer = 1024 * 1024;
constexpr std::size_t kReserveShare = 8;
// One peer runs at most the kPeerShare-th part of the request slots at once.
constexpr std::size_t kPeerShare = 4;
// Past this part of the open connections allowed, one peer holding more
// than its share (the kPeerShare-th) gives up its slowest connection for
// each new one, and at the limit itself the biggest holder does (slow: see
// HttpServerConnection::Slow).
constexpr std::size_t kNearCapShare = 4;  // the last quarter
constexpr std::chrono::milliseconds kCapRecheck{250};
// Once this much that requests held has been let go, the allocator gives
// its free memory back to the system, at most once per kGiveBackPause.
constexpr std::size_t kGiveBackBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kGiveBackPause{1000};

// Reads from a byte string in small pieces and collects what is written.
class MemoryStream {
 public:
  explicit MemoryStream(std::string_view input) : input_(input) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, error_code& ec) {
    if (input_.empty()) {
      ec = asio::error::eof;
      return 0;
    }
    // Small pieces so that the parser meets every split point it would meet
    // on a slow network.
    const std::size_t piece = std::min<std::size_t>(input_.size(), 1 + input_.size() % 97);
    const std::size_t n = asio::buffer_copy(buffers, asio::buffer(input_.data(), piece));
    input_.remove_prefix(n);
    return n;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, error_code&) {
    const std::size_t size = asio::buffer_size(buffers);
    const std::size_t start = output_.size();
    output_.resize(start + size);
    asio::buffer_copy(asio::buffer(output_.data() + start, size), buffers);
    return size;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    error_code ec;
    return write_some(buffers, ec);
  }
  const std::string& output() const { return output_; }

 private:
  std::string_view input_;
  std::string output_;
};

}  // namespace

std::string HttpRequest::Path() const { return target.substr(0, target.find('?')); }

std::string HttpRequest::Query() const {
  const auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameText(n, name)) return v;
  return {};
}

class HttpServer::Impl : public http_server::HttpConnectionHost {
 public:
  Impl(HttpHandler handler, HttpServerOptions options) : handler_(std::move(handler)), options_(std::move(options)) {
    if (options_.maxConnections == 0) options_.maxConnections = 1;
    if (options_.workerThreads == 0) options_.workerThreads = 1;
    options_.workerThreads = std::min(options_.workerThreads, options_.maxConnections);
    if (options_.maxHeaderBytes == 0) options_.maxHeaderBytes = 1;
    // A peer may always send one request of the largest size.
    const std::size_t oneRequest = kHandlerShare * (options_.maxBodyBytes + options_.maxHeaderBytes) + kReadPiece;
    if (options_.maxPeerBufferedBytes == 0)
      options_.maxPeerBufferedBytes = std::max(options_.maxBufferedBytes / 4, oneRequest);
  }

  void Listen(std::uint16_t port) {
    if (acceptor_) throw HttpBindError("The server is already listening.");
    error_code ec;
    const auto address = asio::ip::make_address_v4(options_.bindAddress, ec);
    if (ec) throw HttpBindError("Bad listen address " + options_.bindAddress + ".");
    ioc_.restart();
    auto acceptor = std::make_unique<tcp::acceptor>(ioc_);
    const tcp::endpoint endpoint(address, port);
    acceptor->open(endpoint.protocol(), ec);
    // SO_REUSEADDR only lets a restarted server bind past connections in
    // TIME_WAIT; on Linux it never lets two listeners share a port.
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw HttpBindError(ec.message());
    port_ = acceptor->local_endpoint().port();
    acceptor_ = std::move(acceptor);
    stopping_ = false;
    openCap_ = OpenConnectionCap(options_.reservedDescriptors);
    acceptPaused_ = false;
    acceptPause_ = std::make_unique<asio::steady_timer>(ioc_);
    giveBack_ = std::make_unique<asio::steady_timer>(ioc_);
    capCheck_ = std::make_unique<asio::steady_timer>(ioc_);
    freedSinceGiveBack_ = 0;
    work_.emplace(asio::make_work_guard(ioc_));
    Accept();
    ioThread_ = std::thread([this] { RunIo(); });
    std::lock_guard lock(queueMutex_);
    for (std::size_t i = 0; i < options_.workerThreads; ++i) AddWorker();
  }

  void Stop() {
    if (!acceptor_) return;
    {
      std::lock_guard lock(queueMutex_);
      stopping_ = true;
      queue_.clear();  // complete but never started: closed unanswered below
      queueReady_.notify_all();
    }
    // No worker is added, nor ends on its own, once stopping_ is set
    // (under queueMutex_).
    for (auto& w : workers_) w.join();  // the running handlers return first
    for (auto& w : retired_) w.join();
    workers_.clear();
    retired_.clear();
    idleWorkers_ = 0;
    asio::dispatch(ioc_, [this] {
      error_code ec;
      acceptor_->close(ec);
      acceptPause_->cancel();
      giveBack_->cancel();
      capCheck_->cancel();
      // A reply already on its way is written to its end (its handler has
      // done the work; within writeTimeout), then its connection closes.
      std::set<std::shared_ptr<HttpServerConnection>> open;
      open.swap(connections_);
      for (const auto& c : open) {
        if (c->Writing())
          connections_.insert(c);
        else
          c->Close();
      }
      waiting_.clear();
      work_.reset();
    });
    ioThread_.join();
    ioc_.stop();
    acceptor_.reset();
    acceptPause_.reset();
    giveBack_.reset();
    capCheck_.reset();
    inFlight_ = 0;
    buffered_ = 0;
    peerHeld_.clear();
    bigHolders_ = 0;
    peerSlots_.clear();
    peerConnections_.clear();
    port_ = 0;
  }

  bool IsActive() const { return acceptor_ != nullptr; }
  std::uint16_t Port() const { return port_; }
  std::size_t ConnectionCount() const { return inFlight_.load(); }

  std::string ServeBytes(std::string_view input) const {
    MemoryStream stream(input);
    beast::flat_buffer buffer;
    for (;;) {
      auto parser = NewParser(options_);
      Step step;
      while ((step = Feed(*parser, buffer, options_.maxHeaderBytes)) == Step::More || step == Step::Head) {
        error_code ec;
        if (step == Step::Head) {
          if (ExpectsContinue(*parser)) {
            http::response<http::empty_body> cont{http::status::continue_, parser->get().version()};
            http::write(stream, cont, ec);
          }
        } else {
          const std::size_t room = options_.maxHeaderBytes - buffer.size();
          buffer.commit(stream.read_some(buffer.prepare(std::min(room, kReadPiece)), ec));
        }
        if (ec) return stream.output();  // the input ended: the connection closes
      }
      error_code ec;
      if (step != Step::Done) {
        auto res = SimpleResponse(options_,
                                  step == Step::TooLarge ? http::status::payload_too_large : http::status::bad_request);
        http::write(stream, res, ec);
        break;
      }
      const bool keepAlive = parser->get().keep_alive();
      const HttpRequest request = ToRequest(*parser, "127.0.0.1", 0);
      auto res = Answer(handler_, options_, request, keepAlive);
      http::write(stream, res, ec);
      if (ec || !keepAlive) break;
    }
    return stream.output();
  }

 private:
  // The open connections allowed beside the descriptors the rest of the
  // process needs: the soft limit of open files less the reserve (half the
  // limit when it is smaller than twice the reserve).
  static std::size_t OpenConnectionCap(std::size_t reserved) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const auto soft = static_cast<std::size_t>(limit.rlim_cur);
    return std::max<std::size_t>(1, soft > 2 * reserved ? soft - reserved : soft / 2);
  }

  // The I/O thread. A completion that throws ends its own connection (see
  // Guarded); whatever else escapes is dropped and the loop goes on.
  void RunIo() {
    for (;;) {
      try {
        ioc_.run();
        return;
      } catch (...) {
      }
    }
  }

  // I/O thread: accepts the next connection. Accepting never stops for
  // good: when even arming the accept fails (no memory), it is tried again
  // shortly, or, failing that too, when a connection closes.
  void Accept() noexcept {
    if (connections_.size() >= openCap_ && !CloseSlowest(true)) {
      acceptPaused_ = true;  // until a connection closes, or one turns slow
      CheckCapSoon();
      return;
    }
    try {
      acceptor_->async_accept([this](const error_code& ec, tcp::socket socket) {
        if (stopping_ || !acceptor_->is_open()) return;
        // Out of descriptors or a connection reset before accept: try again
        // shortly rather than spin.
        if (ec) return AcceptSoon();
        try {
          auto connection = std::make_shared<HttpServerConnection>(*this, std::move(socket));
          ++peerConnections_[connection->Peer()];
          try {
            connections_.insert(connection);
          } catch (...) {
            LeavePeer(connection->Peer());
            throw;
          }
          if (connections_.size() >= openCap_ - openCap_ / kNearCapShare) CloseSlowest(false);
          connection->Start();
        } catch (...) {
          // No memory for one more connection: it is dropped.
        }
        Accept();
      });
    } catch (...) {
      AcceptSoon();
    }
  }

  void AcceptSoon() noexcept {
    try {
      acceptPause_->expires_after(std::chrono::milliseconds(20));
      acceptPause_->async_wait([this](const error_code& wec) {
        if (!wec && !stopping_) Accept();
      });
    } catch (...) {
      acceptPaused_ = true;
    }
  }

  // I/O thread: near the limit of open connections, closes the slowest
  // connection of the peer holding the most (see kNearCapShare) when it
  // holds more than its share, or, atTheCap, whatever it holds; true when
  // one was closed. An address cannot keep the others out with
  // connections that send nothing.
  bool CloseSlowest(bool atTheCap) noexcept {
    try {
      const std::string* biggest = nullptr;
      std::size_t most = 0;
      for (const auto& [peer, count] : peerConnections_)
        if (count > most) biggest = &peer, most = count;
      if (biggest == nullptr || (!atTheCap && most <= std::max<std::size_t>(1, openCap_ / kPeerShare))) return false;
      const auto now = std::chrono::steady_clock::now();
      std::shared_ptr<HttpServerConnection> slowest;
      for (const auto& c : connections_)
        if (c->Peer() == *biggest && c->Slow(now) && (!slowest || c->WaitingSince() < slowest->WaitingSince()))
          slowest = c;
      if (!slowest) return false;
      slowest->Close();
      return true;
    } catch (...) {
      return false;
    }
  }

  // I/O thread: at the cap with no connection slow enough to close yet,
  // accepting is tried again shortly (a close resumes it sooner).
  void CheckCapSoon() noexcept {
    try {
      capCheck_->expires_after(kCapRecheck);
      capCheck_->async_wait([this](const error_code& ec) {
        if (ec || stopping_ || !acceptPaused_) return;
        acceptPaused_ = false;
        Accept();
      });
    } catch (...) {
      // Resumed by the next close.
    }
  }

  const HttpServerOptions& Options() const override { return options_; }
  const HttpHandler& Handler() const override { return handler_; }
  bool Stopping() const override { return stopping_; }

  Waiting::iterator StartWaiting(std::shared_ptr<HttpServerConnection> connection) override {
    return waiting_.insert(waiting_.end(), std::move(connection));
  }
  void StopWaiting(Waiting::iterator entry) noexcept override { waiting_.erase(entry); }

  asio::mutable_buffer DrainScratch() override { return asio::buffer(drainScratch_); }

  // I/O thread: a connection closed; its peer has one fewer, and accepting
  // goes on if it had paused.
  void Closed(const std::shared_ptr<HttpServerConnection>& connection) override {
    if (connections_.erase(connection) != 0) LeavePeer(connection->Peer());
    ResumeAccept();
  }

  void LeavePeer(const std::string& peer) noexcept {
    const auto it = peerConnections_.find(peer);
    if (it != peerConnections_.end() && --it->second == 0) peerConnections_.erase(it);
  }

  // I/O thread: a connection closed; accepting goes on if it had paused.
  void ResumeAccept() noexcept {
    if (!acceptPaused_ || stopping_ || !acceptor_ || connections_.size() >= openCap_) return;
    acceptPaused_ = false;
    Accept();
  }

  // I/O thread: a complete request takes a slot, or waits for one. One
  // peer runs at most its share of the slots at a time, so that one client
  // waiting on a stalled back end does not take every handler.
  void Admit(const std::shared_ptr<HttpServerConnection>& connection) override {
    if (!SlotFree(connection->Peer())) return connection->Wait();
    TakeSlot(connection->Peer());
    connection->Dispatch();
  }

  bool SlotFree(const std::string& peer) const {
    if (inFlight_.load() >= options_.maxConnections) return false;
    const auto it = peerSlots_.find(peer);
    return it == peerSlots_.end() || it->second < PeerSlotCap();
  }
  std::size_t PeerSlotCap() const { return std::max<std::size_t>(1, options_.maxConnections / kPeerShare); }

  // May throw (no memory for the peer's count), then having taken nothing.
  void TakeSlot(const std::string& peer) {
    ++peerSlots_[peer];
    ++inFlight_;
  }

  // I/O thread: a request left the workers (or never reached them).
  void ReturnSlot(const std::string& peer) noexcept override {
    --inFlight_;
    const auto it = peerSlots_.find(peer);
    if (it != peerSlots_.end() && --it->second == 0) peerSlots_.erase(it);
  }

  // I/O thread: a request left the workers; the next waiting ones whose
  // peers are within their share go, in the order they came.
  void SlotDone(const std::string& peer) noexcept override {
    ReturnSlot(peer);
    for (auto it = waiting_.begin(); it != waiting_.end() && inFlight_.load() < options_.maxConnections;) {
      const std::shared_ptr<HttpServerConnection> next = *it;
      ++it;  // Dispatch takes next off the list
      if (!SlotFree(next->Peer())) continue;
      try {
        TakeSlot(next->Peer());
      } catch (...) {
        continue;
      }
      next->Dispatch();
    }
  }

  // I/O thread: whether a peer that now holds peer bytes stays within the
  // budgets. A peer holding little (ordinary commands) may use the whole
  // budget; one holding more is kept out of its last kReserveShare-th, so
  // that stalled bodies never turn away the others' commands, and gets a
  // share that leaves room for one more such peer.
  bool WithinBudget(std::size_t peer) const override {
    const std::size_t all = options_.maxBufferedBytes;
    if (peer <= LittlePeer()) return buffered_ <= all;
    const std::size_t share = std::min(options_.maxPeerBufferedBytes, all / (bigHolders_ + 1));
    return buffered_ <= all - all / kReserveShare && peer <= std::max(share, LittlePeer());
  }
  std::size_t LittlePeer() const { return std::min(kLittlePeer, options_.maxBufferedBytes / 64); }

  // I/O thread: a connection's bytes count towards the budget of all
  // connections and towards its peer's.
  std::size_t Hold(const std::string& peer, std::size_t before, std::size_t now) override {
    buffered_ = buffered_ - before + now;
    return HoldForPeer(peer, before, now);
  }

  // I/O thread: the bytes held for peer go from before to now; answers
  // what the peer holds now.
  std::size_t HoldForPeer(const std::string& peer, std::size_t before, std::size_t now) {
    auto it = peerHeld_.find(peer);
    if (it == peerHeld_.end()) {
      if (now == 0) return 0;
      it = peerHeld_.emplace(peer, 0).first;
    }
    const bool wasBig = it->second > LittlePeer();
    it->second = it->second >= before ? it->second - before + now : now;
    const std::size_t held = it->second;
    const bool isBig = held > LittlePeer();
    if (isBig != wasBig) isBig ? ++bigHolders_ : --bigHolders_;
    if (held == 0) peerHeld_.erase(it);
    return held;
  }

  // I/O thread: requests let go of bytes. Once kGiveBackBytes have gone,
  // the allocator's free memory goes back to the system within
  // kGiveBackPause (at most once per pause), so that a burst of large
  // requests leaves no peak behind.
  void NoteFreed(std::size_t bytes) noexcept override {
    freedSinceGiveBack_ += bytes;
    if (freedSinceGiveBack_ < kGiveBackBytes || giveBackArmed_ || !giveBack_) return;
    try {
      giveBack_->expires_after(kGiveBackPause);
      giveBack_->async_wait([this](const error_code& ec) {
        giveBackArmed_ = false;
        if (ec) return;
        freedSinceGiveBack_ = 0;
        GiveBackFreeMemoryAside();  // the walk of the heap takes milliseconds: not on this thread
      });
      giveBackArmed_ = true;
    } catch (...) {
      // Given back at a later release.
    }
  }

  // A job for the workers. When none is idle one more is started, up to one
  // per request slot, so that no request queues behind handlers that wait.
  void Enqueue(std::function<void()> job) override {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
    if (idleWorkers_ < queue_.size() && workers_.size() < options_.maxConnections) {
      try {
        AddWorker();
      } catch (...) {
        // No thread to be had: the job waits for a running worker.
      }
    }
    queueReady_.notify_one();
  }

  // REQUIRES: queueMutex_ held.
  void AddWorker() {
    const auto self = workers_.emplace(workers_.end());
    try {
      *self = std::thread([this, self] { RunWorker(self); });
    } catch (...) {
      workers_.erase(self);
      throw;
    }
    ++idleWorkers_;
  }

  // A worker runs jobs until the server stops. Past the first
  // workerThreads, a worker that found no job for workerIdleTimeout ends:
  // it moves its thread to retired_, whose earlier entries it joins, so
  // that a burst leaves no threads behind (Stop joins the last).
  void RunWorker(std::list<std::thread>::iterator self) {
    std::unique_lock lock(queueMutex_);
    for (;;) {
      const bool ready =
          queueReady_.wait_for(lock, options_.workerIdleTimeout, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      if (!ready) {
        if (workers_.size() <= options_.workerThreads) continue;
        std::list<std::thread> done;
        done.splice(done.end(), retired_);
        retired_.splice(retired_.end(), workers_, self);
        --idleWorkers_;
        lock.unlock();
        for (std::thread& t : done) t.join();
        return;
      }
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      --idleWorkers_;
      lock.unlock();
      try {
        job();
      } catch (...) {
        // Out of memory for the reply: that request goes unanswered, the
        // worker stays.
      }
      job = nullptr;
      lock.lock();
      ++idleWorkers_;
    }
  }

  HttpHandler handler_;
  HttpServerOptions options_;
  asio::io_context ioc_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::unique_ptr<tcp::acceptor> acceptor_;
  std::unique_ptr<asio::steady_timer> acceptPause_;
  std::thread ioThread_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> inFlight_{0};  // requests queued for or run by a worker
  // I/O thread only:
  std::set<std::shared_ptr<HttpServerConnection>> connections_;
  Waiting waiting_;                                               // complete, no slot yet
  std::size_t buffered_ = 0;                                      // request bytes the connections hold
  std::unordered_map<std::string, std::size_t> peerHeld_;         // of buffered_, by peer address
  std::size_t bigHolders_ = 0;                                    // peers in peerHeld_ holding more than LittlePeer()
  std::unordered_map<std::string, std::size_t> peerSlots_;        // of inFlight_, by peer address
  std::unordered_map<std::string, std::size_t> peerConnections_;  // of connections_, by peer address
  std::unique_ptr<asio::steady_timer> capCheck_;
  std::array<char, 16 * 1024> drainScratch_{};  // what refused clients still send goes here
  std::unique_ptr<asio::steady_timer> giveBack_;
  std::size_t freedSinceGiveBack_ = 0;
  bool giveBackArmed_ = false;
  std::size_t openCap_ = SIZE_MAX;  // open connections allowed
  bool acceptPaused_ = false;
  // Workers, under queueMutex_:
  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<std::function<void()>> queue_;
  std::list<std::thread> workers_;
  std::list<std::thread> retired_;  // ended workers, joined by the next to end or by Stop
  std::size_t idleWorkers_ = 0;
};

HttpServer::HttpServer(HttpHandler handler, HttpServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(options))) {}

HttpServer::~HttpServer() { impl_->Stop(); }

void HttpServer::Start(int port) {
  if (port < 1 || port > 65535) throw HttpBindError("Port " + std::to_string(port) + " is outside 1 to 65535.");
  impl_->Listen(static_cast<std::uint16_t>(port));
}

std::uint16_t HttpServer::StartOnFreePort() {
  impl_->Listen(0);
  return impl_->Port();
}

void HttpServer::Stop() { impl_->Stop(); }
bool HttpServer::IsActive() const { return impl_->IsActive(); }
std::uint16_t HttpServer::Port() const { return impl_->Port(); }
std::size_t HttpServer::ConnectionCount() const { return impl_->ConnectionCount(); }
std::string HttpServer::ServeBytes(std::string_view input) const { return impl_->ServeBytes(input); }

}  // namespace qgx::platform
