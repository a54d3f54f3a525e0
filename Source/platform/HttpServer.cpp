// HttpServer on Boost.Beast. Beast stays in this file: the header is light.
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
// I/O thread to be written.
//
// ServeBytes reads with the same parser steps synchronously from memory.
#include "platform/HttpServer.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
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
#include <vector>

#include "platform/HeapMemory.h"
#include "platform/Text.h"

namespace qgx::platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Parser = http::request_parser<http::string_body>;
using Response = http::response<http::string_body>;

bool IsLimitError(const error_code& ec) {
  return ec == http::error::header_limit || ec == http::error::body_limit || ec == http::error::buffer_overflow;
}

// How much a refused client may still send before the connection closes, and
// for how long: enough for the refusal to reach a client that writes its
// whole request before it reads, bounded so that refusing costs little.
constexpr std::size_t kDrainBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kDrainTime{2000};
// One read from a socket at most, and at least while a head is read.
constexpr std::size_t kReadPiece = 32 * 1024;
constexpr std::size_t kHeadPiece = 2 * 1024;
// A connection holding no more than this (a fresh head's buffer) is never
// refused for the budget: the number of connections is bounded already.
constexpr std::size_t kSmallHold = 2 * kHeadPiece;
// A peer holding no more than this (ordinary commands) may use the whole
// budget; peers holding more leave its last kReserveShare-th to them.
constexpr std::size_t kLittlePeer = 1024 * 1024;
constexpr std::size_t kReserveShare = 8;
// One peer runs at most the kPeerShare-th part of the request slots at once.
constexpr std::size_t kPeerShare = 4;
// Past this part of the open connections allowed, one peer holding more
// than its share (the kPeerShare-th) gives up its slowest connection for
// each new one, and at the limit itself the biggest holder does; a
// connection counts as slow once it has waited this long for a request.
constexpr std::size_t kNearCapShare = 4;  // the last quarter
constexpr std::chrono::milliseconds kSlowAfter{1000};
constexpr std::chrono::milliseconds kCapRecheck{250};
// What an open connection costs beside the bytes it holds (socket, timer,
// parser, the connection itself): counted as freed when it closes, so that
// a burst of closed connections gives its memory back too.
constexpr std::size_t kConnectionBytes = 4 * 1024;
// A request counts this many times its bytes while its handler runs: the
// handler's parameter list, or whatever it makes of the body, takes about
// as much again.
constexpr std::size_t kHandlerShare = 2;
// Once this much that requests held has been let go, the allocator gives
// its free memory back to the system, at most once per kGiveBackPause.
constexpr std::size_t kGiveBackBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kGiveBackPause{1000};

// What the parser needs next after it was fed what the buffer holds.
enum class Step {
  More,       // more bytes
  Head,       // the head has just been parsed: the body follows
  Done,       // the request is complete
  TooLarge,   // 413: a limit was passed
  Malformed,  // 400
};

// Whether the head's transfer codings, if it names any, end in chunked: a
// body in any other coding has no length the server could read it by (a
// Content-Length beside it would be taken by one reader and not another).
bool CodingsEndInChunked(const Parser& parser) {
  std::string_view last;
  bool any = false;
  for (const auto& field : parser.get()) {
    if (field.name() != http::field::transfer_encoding) continue;
    any = true;
    const std::string_view value(field.value().data(), field.value().size());
    std::size_t from = 0;
    while (from <= value.size()) {
      const std::size_t comma = std::min(value.find(',', from), value.size());
      std::string_view coding = value.substr(from, comma - from);
      coding = coding.substr(0, coding.find(';'));
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      if (!coding.empty()) last = coding;
      from = comma + 1;
    }
  }
  return !any || SameText(last, "chunked");
}

// Feeds the parser what the buffer holds and consumes what it took. A head,
// chunk line or trailer that does not fit into bufferMax is too large, as is
// any field Beast's store refuses (it throws std::length_error from 64 KiB).
Step Feed(Parser& parser, beast::flat_buffer& buffer, std::size_t bufferMax) noexcept {
  try {
    for (;;) {
      if (parser.is_done()) return Step::Done;
      const bool hadHead = parser.is_header_done();
      error_code ec;
      const std::size_t used = parser.put(buffer.data(), ec);
      buffer.consume(used);
      if (ec && ec != http::error::need_more) return IsLimitError(ec) ? Step::TooLarge : Step::Malformed;
      if (!hadHead && parser.is_header_done() && !CodingsEndInChunked(parser)) return Step::Malformed;
      if (parser.is_done()) return Step::Done;
      if (!hadHead && parser.is_header_done()) return Step::Head;
      if (ec || used == 0) return buffer.size() >= bufferMax ? Step::TooLarge : Step::More;
    }
  } catch (...) {
    return Step::TooLarge;
  }
}

std::unique_ptr<Parser> NewParser(const HttpServerOptions& options) {
  auto parser = std::make_unique<Parser>();
  parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(options.maxHeaderBytes, UINT32_MAX)));
  parser->body_limit(options.maxBodyBytes);
  return parser;
}

bool ExpectsContinue(const Parser& parser) {
  const auto expect = parser.get()[http::field::expect];
  return SameText(std::string_view(expect.data(), expect.size()), "100-continue");
}

// The bytes of a request as its handler gets it: what the budget counts for
// it (kHandlerShare times) while the handler runs.
std::size_t RequestBytes(const HttpRequest& request) {
  std::size_t bytes = request.method.size() + request.target.size() + request.body.size();
  for (const auto& [name, value] : request.headers) bytes += name.size() + value.size();
  return bytes;
}

HttpRequest ToRequest(Parser& parser, const std::string& peerAddress, std::uint16_t peerPort) {
  auto req = parser.release();
  HttpRequest request;
  request.method = std::string(req.method_string());
  request.target = std::string(req.target());
  request.version = static_cast<int>(req.version());
  for (const auto& field : req)
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  request.body = std::move(req.body());
  request.peerAddress = peerAddress;
  request.peerPort = peerPort;
  return request;
}

Response SimpleResponse(const HttpServerOptions& options, http::status status) {
  Response res{status, 11};
  if (!options.serverName.empty()) res.set(http::field::server, options.serverName);
  res.set(http::field::content_type, "text/plain");
  res.body() = std::string(http::obsolete_reason(status));
  res.keep_alive(false);
  res.prepare_payload();
  return res;
}

// Runs the handler; a handler that throws gives 500.
Response Answer(const HttpHandler& handler, const HttpServerOptions& options, const HttpRequest& request,
                bool keepAlive) {
  HttpResponse response;
  try {
    handler(request, response);
  } catch (...) {
    response = HttpResponse{500, "Internal Server Error", "text/plain", {}, "Internal Server Error"};
  }
  Response res;
  res.version(static_cast<unsigned>(request.version));
  res.result(static_cast<unsigned>(response.statusCode));
  res.reason(response.statusText);
  if (!options.serverName.empty()) res.set(http::field::server, options.serverName);
  if (!response.contentType.empty()) res.set(http::field::content_type, response.contentType);
  for (const auto& [name, value] : response.headers) res.insert(name, value);
  res.body() = std::move(response.body);
  res.keep_alive(keepAlive);
  res.prepare_payload();
  // A reply to HEAD says how long its body would be and sends none.
  if (request.method == "HEAD") {
    const std::size_t length = res.body().size();
    res.body().clear();
    res.content_length(length);
  }
  return res;
}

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

class HttpServer::Impl {
 public:
  Impl(HttpHandler handler, HttpServerOptions options)
      : handler_(std::move(handler)), options_(std::move(options)) {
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
      std::set<std::shared_ptr<Connection>> open;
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
        auto res = SimpleResponse(
            options_, step == Step::TooLarge ? http::status::payload_too_large : http::status::bad_request);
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
  class Connection;
  using Waiting = std::list<std::shared_ptr<Connection>>;

  // One client connection. Lives on the I/O thread; a worker only holds it
  // to post the reply back.
  class Connection : public std::enable_shared_from_this<Connection> {
   public:
    Connection(Impl& server, tcp::socket socket)
        : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()) {
      error_code ec;
      const auto peer = socket_.remote_endpoint(ec);
      if (!ec) {
        peerAddress_ = peer.address().to_string();
        peerPort_ = peer.port();
      }
    }

    // fn as a completion handler that keeps the connection alive and ends
    // it, rather than the I/O thread, when anything in fn throws.
    template <class Fn>
    auto Guarded(Fn fn) {
      return [self = shared_from_this(), fn = std::move(fn)](auto&&... args) mutable {
        if (self->closed_) return;
        try {
          fn(std::forward<decltype(args)>(args)...);
        } catch (...) {
          self->Close();
        }
      };
    }

    // Waits for the first byte of the next request, then reads its head.
    void Start() {
      waitingSince_ = std::chrono::steady_clock::now();
      readingRequest_ = true;
      parser_ = NewParser(server_.options_);
      if (buffer_.size() > 0) {  // a pipelined request is already here
        ReadHead();
        return;
      }
      buffer_.shrink_to_fit();  // an idle connection holds no buffer
      Account();
      Deadline(server_.options_.idleTimeout);
      socket_.async_wait(tcp::socket::wait_read, Guarded([this](const error_code& ec) {
        if (ec) return Close();
        ReadHead();
      }));
    }

    void Close() {
      if (closed_) return;
      closed_ = true;
      error_code ec;
      timer_.cancel();
      socket_.shutdown(tcp::socket::shutdown_both, ec);
      socket_.close(ec);
      LeaveWaiting();
      Release();
      buffer_.clear();
      buffer_.shrink_to_fit();
      parser_.reset();
      server_.NoteFreed(kConnectionBytes);
      auto self = shared_from_this();  // the pending handlers hold it to their end
      if (server_.connections_.erase(self) != 0) server_.LeavePeer(peerAddress_);
      server_.ResumeAccept();
    }

    // Called on the I/O thread when a worker slot has been taken for this
    // request. Whatever fails gives the slot back and ends the connection.
    void Dispatch() noexcept {
      LeaveWaiting();
      if (closed_) return server_.ReturnSlot(peerAddress_);
      try {
        error_code ec;
        timer_.cancel();     // no deadline while the handler runs
        socket_.cancel(ec);  // nor a watch for the client's close
        const bool keepAlive = parser_->get().keep_alive();
        auto request = std::make_shared<HttpRequest>(ToRequest(*parser_, peerAddress_, peerPort_));
        Hold(buffer_.capacity() + kHandlerShare * RequestBytes(*request));
        server_.Enqueue([self = shared_from_this(), request, keepAlive]() mutable {
          std::shared_ptr<Response> res;
          try {
            res = std::make_shared<Response>(Answer(self->server_.handler_, self->server_.options_, *request,
                                                    keepAlive && !self->server_.stopping_));
          } catch (...) {
            // No memory for the reply: the connection closes unanswered.
          }
          request.reset();
          PostReply(self, std::move(res));
        });
      } catch (...) {
        server_.ReturnSlot(peerAddress_);
        Close();
      }
    }

    // Called on the I/O thread when no worker slot is free: the request
    // waits at most headTimeout for one, then it is answered 503. A client
    // that closes meanwhile takes its request with it.
    void Wait() {
      waiting_ = server_.waiting_.insert(server_.waiting_.end(), shared_from_this());
      isWaiting_ = true;
      Deadline(server_.options_.headTimeout, [this] {
        LeaveWaiting();
        Refuse(http::status::service_unavailable, false);
      });
      WatchWhileWaiting();
    }

    bool Writing() const { return writing_; }
    const std::string& Peer() const { return peerAddress_; }
    // Waiting for (the rest of) a request since before now - kSlowAfter:
    // idle between requests or sending its head or body slowly.
    bool Slow(std::chrono::steady_clock::time_point now) const {
      return readingRequest_ && !closed_ && now - waitingSince_ >= kSlowAfter;
    }
    std::chrono::steady_clock::time_point WaitingSince() const { return waitingSince_; }

   private:
    // Worker: hands the reply (none when there was no memory for it) back to
    // the I/O thread, which frees the request's slot and bytes and writes
    // it. Posting needs memory too: it is tried again for a little while
    // rather than leave the slot taken for good.
    static void PostReply(const std::shared_ptr<Connection>& self, std::shared_ptr<Response> res) {
      for (int attempt = 0;; ++attempt) {
        try {
          asio::post(self->socket_.get_executor(), [self, res] {
            try {
              self->Release();  // the request's bytes have gone with its handler
              self->server_.SlotDone(self->peerAddress_);
              if (!res) return self->Close();
              self->Write(res);
            } catch (...) {
              self->Close();
            }
          });
          return;
        } catch (...) {
          if (attempt == 100) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    }

    // While the request waits for a worker its socket is watched: an error
    // means the client went, and the request is dropped there and then; an
    // end of the stream ends the client's input (it may still read: a
    // client that half-closes after its request), so the request is
    // answered 503 at once, without its handler, and the connection closes;
    // bytes of a next request mean it is still there.
    void WatchWhileWaiting() {
      socket_.async_wait(tcp::socket::wait_read, Guarded([this](const error_code& ec) {
        if (!isWaiting_) return;  // dispatched meanwhile, the watch cancelled
        if (ec) return Close();
        char byte = 0;
        const ssize_t n = ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Close();
        if (n == 0) {
          LeaveWaiting();
          return Refuse(http::status::service_unavailable, false);
        }
        if (n < 0) WatchWhileWaiting();
      }));
    }

    // From now on `expired` runs (by default the connection closes) when
    // `after` has passed.
    void Deadline(std::chrono::milliseconds after, std::function<void()> expired = {}) {
      timer_.expires_after(after);
      timer_.async_wait([weak = weak_from_this(), expired = std::move(expired)](const error_code& ec) {
        if (ec) return;  // cancelled or moved on
        auto self = weak.lock();
        if (!self || self->closed_) return;
        try {
          if (expired)
            expired();
          else
            self->Close();
        } catch (...) {
          self->Close();
        }
      });
    }

    void ReadHead() {
      Deadline(server_.options_.headTimeout);
      Parse();
    }

    // Feeds the parser until it needs more bytes, the head is complete (the
    // body's deadline, a 100-continue) or the request is.
    void Parse() {
      for (;;) {
        const Step step = Feed(*parser_, buffer_, server_.options_.maxHeaderBytes);
        if (!Account()) return Refuse(http::status::service_unavailable, true);
        switch (step) {
          case Step::More:
            return ReadSome();
          case Step::Done:
            readingRequest_ = false;
            return server_.Admit(shared_from_this());
          case Step::TooLarge:
            return Refuse(http::status::payload_too_large, true);
          case Step::Malformed:
            return Refuse(http::status::bad_request, true);
          case Step::Head:
            Deadline(server_.options_.bodyTimeout);
            if (ExpectsContinue(*parser_)) return Continue();
            break;
        }
      }
    }

    void ReadSome() {
      // A head is read into what the buffer has (a slow client keeps a small
      // one); a body, which the parser takes out at once, in large pieces.
      const std::size_t room = server_.options_.maxHeaderBytes - buffer_.size();
      const std::size_t piece = parser_->is_header_done()
                                    ? kReadPiece
                                    : std::max<std::size_t>(kHeadPiece, buffer_.capacity() - buffer_.size());
      socket_.async_read_some(buffer_.prepare(std::min({room, piece, kReadPiece})),
                              Guarded([this](const error_code& ec, std::size_t n) {
                                if (ec) return Close();  // an end before the request is complete
                                buffer_.commit(n);
                                Parse();
                              }));
    }

    void Continue() {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                     parser_->get().version());
      http::async_write(socket_, *cont, Guarded([this, cont](const error_code& ec, std::size_t) {
                          if (ec) return Close();
                          Parse();
                        }));
    }

    // Counts what the connection holds of the request being read (its read
    // buffer and the body as far as it has come, not what the head declares)
    // towards the budgets; false when this passes the budget of all
    // connections or that of the peer.
    bool Account() { return Hold(buffer_.capacity() + (parser_ ? parser_->get().body().size() : 0)); }

    // Counts now bytes held for this connection instead of what it held;
    // false when more than a fresh head's buffer passes a budget.
    bool Hold(std::size_t now) {
      server_.buffered_ = server_.buffered_ - held_ + now;
      const std::size_t peer = server_.HoldForPeer(peerAddress_, held_, now);
      if (now < held_) server_.NoteFreed(held_ - now);
      held_ = now;
      return now <= kSmallHold || server_.WithinBudget(peer);
    }

    void Release() { Hold(0); }

    // Answers status without running the handler. A client whose request
    // was not read to its end (drain) is read on a little after the answer.
    void Refuse(http::status status, bool drain) {
      readingRequest_ = false;
      parser_.reset();
      Release();
      auto res = std::make_shared<Response>(SimpleResponse(server_.options_, status));
      if (!drain) return Write(res);
      Deadline(server_.options_.writeTimeout);
      writing_ = true;
      http::async_write(socket_, *res, Guarded([this, res](const error_code& ec, std::size_t) {
                          writing_ = false;
                          if (ec || server_.stopping_) return Close();
                          Drain();
                        }));
    }

    // After a refusal the reply is sent whole, then what the client still
    // sends is read and dropped, up to kDrainBytes within kDrainTime, so that
    // closing with unread bytes (a reset) does not take the reply with it.
    void Drain() {
      error_code ec;
      socket_.shutdown(tcp::socket::shutdown_send, ec);
      buffer_.clear();
      buffer_.shrink_to_fit();
      Deadline(kDrainTime);
      DrainSome(0);
    }

    // Every draining connection reads into the server's one scratch buffer:
    // the reads complete on the I/O thread one at a time and their bytes are
    // dropped, so thousands of refused clients cost no buffer each.
    void DrainSome(std::size_t drained) {
      socket_.async_read_some(asio::buffer(server_.drainScratch_),
                              Guarded([this, drained](const error_code& ec, std::size_t n) {
                                if (ec || drained + n >= kDrainBytes) return Close();
                                DrainSome(drained + n);
                              }));
    }

    void LeaveWaiting() {
      if (!isWaiting_) return;
      isWaiting_ = false;
      server_.waiting_.erase(waiting_);
    }

    void Write(const std::shared_ptr<Response>& res) {
      if (closed_) return;
      Deadline(server_.options_.writeTimeout);
      writing_ = true;
      http::async_write(socket_, *res, Guarded([this, res](const error_code& ec, std::size_t) {
                          writing_ = false;
                          if (ec || !res->keep_alive() || server_.stopping_) return Close();
                          Start();
                        }));
    }

    Impl& server_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::unique_ptr<Parser> parser_;
    std::string peerAddress_;
    std::uint16_t peerPort_ = 0;
    std::size_t held_ = 0;            // bytes counted towards the server's budgets
    Waiting::iterator waiting_;       // valid while isWaiting_
    bool isWaiting_ = false;
    bool closed_ = false;
    bool writing_ = false;
    bool readingRequest_ = false;     // from Start until the request is complete or refused
    std::chrono::steady_clock::time_point waitingSince_;
  };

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
          auto connection = std::make_shared<Connection>(*this, std::move(socket));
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
      std::shared_ptr<Connection> slowest;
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
  void Admit(const std::shared_ptr<Connection>& connection) {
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
  void ReturnSlot(const std::string& peer) noexcept {
    --inFlight_;
    const auto it = peerSlots_.find(peer);
    if (it != peerSlots_.end() && --it->second == 0) peerSlots_.erase(it);
  }

  // I/O thread: a request left the workers; the next waiting ones whose
  // peers are within their share go, in the order they came.
  void SlotDone(const std::string& peer) noexcept {
    ReturnSlot(peer);
    for (auto it = waiting_.begin(); it != waiting_.end() && inFlight_.load() < options_.maxConnections;) {
      const std::shared_ptr<Connection> next = *it;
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
  bool WithinBudget(std::size_t peer) const {
    const std::size_t all = options_.maxBufferedBytes;
    if (peer <= LittlePeer()) return buffered_ <= all;
    const std::size_t share = std::min(options_.maxPeerBufferedBytes, all / (bigHolders_ + 1));
    return buffered_ <= all - all / kReserveShare && peer <= std::max(share, LittlePeer());
  }
  std::size_t LittlePeer() const { return std::min(kLittlePeer, options_.maxBufferedBytes / 64); }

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
  void NoteFreed(std::size_t bytes) noexcept {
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
  void Enqueue(std::function<void()> job) {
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
      const bool ready = queueReady_.wait_for(lock, options_.workerIdleTimeout,
                                              [this] { return stopping_ || !queue_.empty(); });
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
  std::set<std::shared_ptr<Connection>> connections_;
  Waiting waiting_;                 // complete, no slot yet
  std::size_t buffered_ = 0;        // request bytes the connections hold
  std::unordered_map<std::string, std::size_t> peerHeld_;  // of buffered_, by peer address
  std::size_t bigHolders_ = 0;      // peers in peerHeld_ holding more than LittlePeer()
  std::unordered_map<std::string, std::size_t> peerSlots_;  // of inFlight_, by peer address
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
  if (port < 1 || port > 65535)
    throw HttpBindError("Port " + std::to_string(port) + " is outside 1 to 65535.");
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
