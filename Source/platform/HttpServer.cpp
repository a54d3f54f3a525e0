// HttpServer on Boost.Beast. Beast stays in this file: the header is light.
//
// One I/O thread owns every socket: it accepts, reads request heads and
// bodies and writes replies, all asynchronously, so a slow or silent client
// costs a socket and a few kilobytes, never a thread. Each connection has one
// timer standing for its current deadline (first byte, whole head, body,
// reply); when it fires the socket is closed. A complete request goes to a
// fixed pool of worker threads that run the handler; the reply comes back to
// the I/O thread to be written. At most maxConnections requests are in the
// hands of the workers (queued or running); a connection whose request is
// complete beyond that waits, unread further, until one is done.
//
// ServeBytes reads with the same parser synchronously from memory.
#include "platform/HttpServer.h"

#include <algorithm>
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
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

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

// A request the parser refused as malformed (not one that merely ended early).
bool IsMalformed(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_target).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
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
    acceptPause_ = std::make_unique<asio::steady_timer>(ioc_);
    work_.emplace(asio::make_work_guard(ioc_));
    Accept();
    ioThread_ = std::thread([this] { ioc_.run(); });
    for (std::size_t i = 0; i < options_.workerThreads; ++i) workers_.emplace_back([this] { RunWorker(); });
  }

  void Stop() {
    if (!acceptor_) return;
    stopping_ = true;
    {
      std::lock_guard lock(queueMutex_);
      queue_.clear();  // complete but never started: closed unanswered below
      queueReady_.notify_all();
    }
    for (auto& w : workers_) w.join();  // the running handlers return first
    workers_.clear();
    asio::dispatch(ioc_, [this] {
      error_code ec;
      acceptor_->close(ec);
      acceptPause_->cancel();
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
    inFlight_ = 0;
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
      error_code ec;
      http::read_header(stream, buffer, *parser, ec);
      if (!ec && !parser->is_done()) {
        if (ExpectsContinue(*parser)) {
          http::response<http::empty_body> cont{http::status::continue_, parser->get().version()};
          http::write(stream, cont, ec);
        }
        if (!ec) http::read(stream, buffer, *parser, ec);
      }
      if (ec) {
        if (IsLimitError(ec)) {
          auto res = SimpleResponse(options_, http::status::payload_too_large);
          http::write(stream, res, ec);
        } else if (IsMalformed(ec)) {
          auto res = SimpleResponse(options_, http::status::bad_request);
          http::write(stream, res, ec);
        }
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

    // Waits for the first byte of the next request, then reads its head.
    void Start() {
      parser_ = NewParser(server_.options_);
      if (buffer_.size() > 0) {  // a pipelined request is already here
        ReadHead();
        return;
      }
      Deadline(server_.options_.idleTimeout);
      socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const error_code& ec) {
        if (ec || self->closed_) return self->Close();
        self->ReadHead();
      });
    }

    void Close() {
      if (closed_) return;
      closed_ = true;
      error_code ec;
      timer_.cancel();
      socket_.shutdown(tcp::socket::shutdown_both, ec);
      socket_.close(ec);
      server_.connections_.erase(shared_from_this());  // the pending handlers hold it to their end
    }

    // Called on the I/O thread when a worker slot is free for this request.
    void Dispatch() {
      if (closed_) return server_.SlotDone();
      timer_.cancel();  // no deadline while the handler runs
      const bool keepAlive = parser_->get().keep_alive();
      auto request = std::make_shared<HttpRequest>(ToRequest(*parser_, peerAddress_, peerPort_));
      server_.Enqueue([self = shared_from_this(), request, keepAlive] {
        auto res = std::make_shared<Response>(
            Answer(self->server_.handler_, self->server_.options_, *request, keepAlive && !self->server_.stopping_));
        asio::post(self->socket_.get_executor(), [self, res] {
          self->server_.SlotDone();
          self->Write(res);
        });
      });
    }

    bool Writing() const { return writing_; }

   private:
    // From now on the connection closes when `after` has passed.
    void Deadline(std::chrono::milliseconds after) {
      timer_.expires_after(after);
      timer_.async_wait([weak = weak_from_this()](const error_code& ec) {
        if (ec) return;  // cancelled or moved on
        if (auto self = weak.lock()) self->Close();
      });
    }

    void ReadHead() {
      Deadline(server_.options_.headTimeout);
      http::async_read_header(socket_, buffer_, *parser_,
                              [self = shared_from_this()](const error_code& ec, std::size_t) {
                                self->OnHead(ec);
                              });
    }

    void OnHead(const error_code& ec) {
      if (closed_) return;
      if (ec) return Fail(ec);
      if (parser_->is_done()) return server_.Admit(shared_from_this());
      Deadline(server_.options_.bodyTimeout);
      if (ExpectsContinue(*parser_)) {
        auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                       parser_->get().version());
        http::async_write(socket_, *cont, [self = shared_from_this(), cont](const error_code& wec, std::size_t) {
          if (self->closed_) return;
          if (wec) return self->Close();
          self->ReadBody();
        });
        return;
      }
      ReadBody();
    }

    void ReadBody() {
      http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](const error_code& ec, std::size_t) {
        if (self->closed_) return;
        if (ec) return self->Fail(ec);
        self->server_.Admit(self);
      });
    }

    // A read that failed: refused requests get their status, the rest close.
    void Fail(const error_code& ec) {
      if (IsLimitError(ec)) {
        Write(std::make_shared<Response>(SimpleResponse(server_.options_, http::status::payload_too_large)));
      } else if (IsMalformed(ec)) {
        Write(std::make_shared<Response>(SimpleResponse(server_.options_, http::status::bad_request)));
      } else {
        Close();
      }
    }

    void Write(const std::shared_ptr<Response>& res) {
      if (closed_) return;
      Deadline(server_.options_.writeTimeout);
      writing_ = true;
      http::async_write(socket_, *res, [self = shared_from_this(), res](const error_code& ec, std::size_t) {
        self->writing_ = false;
        if (self->closed_) return;
        if (ec || !res->keep_alive() || self->server_.stopping_) return self->Close();
        self->Start();
      });
    }

    Impl& server_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::unique_ptr<Parser> parser_;
    std::string peerAddress_;
    std::uint16_t peerPort_ = 0;
    bool closed_ = false;
    bool writing_ = false;
  };

  void Accept() {
    acceptor_->async_accept([this](const error_code& ec, tcp::socket socket) {
      if (stopping_ || !acceptor_->is_open()) return;
      if (ec) {
        // Out of descriptors or a connection reset before accept: try again
        // shortly rather than spin.
        acceptPause_->expires_after(std::chrono::milliseconds(20));
        acceptPause_->async_wait([this](const error_code& wec) {
          if (!wec && !stopping_) Accept();
        });
        return;
      }
      auto connection = std::make_shared<Connection>(*this, std::move(socket));
      connections_.insert(connection);
      connection->Start();
      Accept();
    });
  }

  // I/O thread: a complete request takes a slot, or waits for one.
  void Admit(const std::shared_ptr<Connection>& connection) {
    if (inFlight_.load() >= options_.maxConnections) {
      waiting_.push_back(connection);
      return;
    }
    ++inFlight_;
    connection->Dispatch();
  }

  // I/O thread: a request left the workers; the next waiting one goes.
  void SlotDone() {
    --inFlight_;
    while (!waiting_.empty() && inFlight_.load() < options_.maxConnections) {
      auto next = waiting_.front();
      waiting_.pop_front();
      ++inFlight_;
      next->Dispatch();
    }
  }

  void Enqueue(std::function<void()> job) {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
    queueReady_.notify_one();
  }

  void RunWorker() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(queueMutex_);
        queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }

  HttpHandler handler_;
  HttpServerOptions options_;
  asio::io_context ioc_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::unique_ptr<tcp::acceptor> acceptor_;
  std::unique_ptr<asio::steady_timer> acceptPause_;
  std::thread ioThread_;
  std::vector<std::thread> workers_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> inFlight_{0};  // requests queued for or run by a worker
  // I/O thread only:
  std::set<std::shared_ptr<Connection>> connections_;
  std::deque<std::shared_ptr<Connection>> waiting_;  // complete, no slot yet
  // Workers:
  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<std::function<void()>> queue_;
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
