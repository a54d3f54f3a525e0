// HttpServer on Boost.Beast. Beast stays in this file: the header is light.
//
// Blocking reads and writes of Asio cannot time out on their own, so every
// read and write first waits on poll() with the idle time-out. Stop wakes the
// acceptor and every blocked connection with shutdown(); a connection thread
// gives up its descriptor under the lock before closing it, so Stop never
// touches a descriptor number that has been reused. Connection threads are
// kept for a few seconds after their connection ends and take the next one:
// creating and ending a thread per short connection costs more than serving it.
#include "platform/HttpServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace qgx::platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

bool IEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Waits until fd is ready for events; false on time-out or error.
bool WaitReady(int fd, short events, std::chrono::milliseconds timeout, error_code& ec) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r > 0) return true;
    if (r == 0) {
      ec = asio::error::timed_out;
      return false;
    }
    if (errno != EINTR) {
      ec = error_code(errno, boost::system::system_category());
      return false;
    }
  }
}

// A socket whose blocking reads and writes give up after the idle time-out.
class TimedSocket {
 public:
  TimedSocket(tcp::socket& socket, std::chrono::milliseconds timeout)
      : socket_(socket), timeout_(timeout) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, error_code& ec) {
    if (!WaitReady(socket_.native_handle(), POLLIN, timeout_, ec)) return 0;
    return socket_.read_some(buffers, ec);
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, error_code& ec) {
    if (!WaitReady(socket_.native_handle(), POLLOUT, timeout_, ec)) return 0;
    return socket_.write_some(buffers, ec);
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    error_code ec;
    const std::size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  tcp::socket& socket_;
  std::chrono::milliseconds timeout_;
};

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
    if (IEquals(n, name)) return v;
  return {};
}

class HttpServer::Impl {
 public:
  Impl(HttpHandler handler, HttpServerOptions options)
      : handler_(std::move(handler)), options_(std::move(options)) {}

  void Listen(std::uint16_t port) {
    if (acceptor_) throw HttpBindError("The server is already listening.");
    error_code ec;
    const auto address = asio::ip::make_address_v4(options_.bindAddress, ec);
    if (ec) throw HttpBindError("Bad listen address " + options_.bindAddress + ".");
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
    acceptThread_ = std::thread([this] { AcceptLoop(); });
  }

  void Stop() {
    if (!acceptor_) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Wakes the waiting acceptor and every blocked connection.
      ::shutdown(acceptor_->native_handle(), SHUT_RDWR);
      for (auto& w : workers_)
        if (w.fd >= 0) ::shutdown(w.fd, SHUT_RDWR);
    }
    slotFree_.notify_all();
    workAvailable_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    std::list<Worker> rest;
    {
      std::lock_guard lock(mutex_);
      rest.swap(workers_);
    }
    for (auto& w : rest)
      if (w.thread.joinable()) w.thread.join();
    pending_.clear();  // accepted but never served: closed unanswered
    error_code ec;
    acceptor_->close(ec);
    acceptor_.reset();
    port_ = 0;
  }

  bool IsActive() const { return acceptor_ != nullptr; }
  std::uint16_t Port() const { return port_; }
  std::size_t ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return busy_ + pending_.size();
  }

  std::string ServeBytes(std::string_view input) const {
    MemoryStream stream(input);
    Serve(stream, "127.0.0.1", 0);
    return stream.output();
  }

 private:
  // A connection thread. It serves one connection at a time and then waits
  // a few seconds for the next, so that a burst of short connections does
  // not pay for a new thread each.
  struct Worker {
    std::thread thread;
    int fd = -1;  // the connection being served, -1 between connections
    bool finished = false;
  };
  static constexpr std::chrono::seconds kWorkerKeep{3};

  void AcceptLoop() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        slotFree_.wait(lock, [this] { return stopping_ || busy_ + pending_.size() < options_.maxConnections; });
        if (stopping_) return;
        ReapFinished();
      }
      // Waits a while at most, so that finished threads are joined soon
      // even when no new connection comes.
      error_code ec;
      if (!WaitReady(acceptor_->native_handle(), POLLIN, std::chrono::milliseconds(500), ec)) {
        if (stopping_) return;
        continue;
      }
      tcp::socket socket(ioc_);
      acceptor_->accept(socket, ec);
      if (ec) {
        if (stopping_) return;
        // Out of descriptors or a connection reset before accept: try again
        // shortly rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      pending_.push_back(std::move(socket));
      if (pending_.size() > idle_) {
        auto& w = workers_.emplace_back();
        auto it = std::prev(workers_.end());
        w.thread = std::thread([this, it] { RunWorker(it); });
      }
      workAvailable_.notify_one();
    }
  }

  // REQUIRES: mutex_ held.
  void ReapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->finished) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void RunWorker(std::list<Worker>::iterator self) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      const bool woken = workAvailable_.wait_for(lock, kWorkerKeep, [this] { return stopping_ || !pending_.empty(); });
      --idle_;
      if (stopping_ || !woken) break;
      tcp::socket socket = std::move(pending_.front());
      pending_.pop_front();
      self->fd = socket.native_handle();
      ++busy_;
      lock.unlock();
      error_code ec;
      const auto peer = socket.remote_endpoint(ec);
      if (!ec) {
        TimedSocket stream(socket, options_.idleTimeout);
        Serve(stream, peer.address().to_string(), peer.port());
      }
      lock.lock();
      self->fd = -1;  // from here on Stop leaves the descriptor alone
      lock.unlock();
      socket.shutdown(tcp::socket::shutdown_both, ec);
      socket.close(ec);
      lock.lock();
      --busy_;
      slotFree_.notify_all();
    }
    self->finished = true;
  }

  template <class Stream>
  void WriteSimple(Stream& stream, http::status status, unsigned version) const {
    http::response<http::string_body> res{status, version};
    if (!options_.serverName.empty()) res.set(http::field::server, options_.serverName);
    res.set(http::field::content_type, "text/plain");
    res.body() = std::string(http::obsolete_reason(status));
    res.keep_alive(false);
    res.prepare_payload();
    error_code ec;
    http::write(stream, res, ec);
  }

  // Serves the requests of one connection until it closes, fails or stops.
  template <class Stream>
  void Serve(Stream& stream, const std::string& peerAddress, std::uint16_t peerPort) const {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(
          std::min<std::size_t>(options_.maxHeaderBytes, UINT32_MAX)));
      parser.body_limit(options_.maxBodyBytes);
      error_code ec;
      http::read_header(stream, buffer, parser, ec);
      if (!ec && !parser.is_done()) {
        const auto expect = parser.get()[http::field::expect];
        if (IEquals(std::string_view(expect.data(), expect.size()), "100-continue")) {
          http::response<http::empty_body> cont{http::status::continue_, parser.get().version()};
          http::write(stream, cont, ec);
        }
        if (!ec) http::read(stream, buffer, parser, ec);
      }
      if (ec) {
        if (ec == http::error::header_limit || ec == http::error::body_limit ||
            ec == http::error::buffer_overflow)
          WriteSimple(stream, http::status::payload_too_large, 11);
        else if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
                 ec != http::error::end_of_stream && ec != http::error::partial_message)
          WriteSimple(stream, http::status::bad_request, 11);
        return;  // closed, truncated, timed out or refused
      }

      const auto& req = parser.get();
      HttpRequest request;
      request.method = std::string(req.method_string());
      request.target = std::string(req.target());
      request.version = static_cast<int>(req.version());
      for (const auto& field : req)
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      request.body = req.body();
      request.peerAddress = peerAddress;
      request.peerPort = peerPort;

      HttpResponse response;
      try {
        handler_(request, response);
      } catch (...) {
        response = HttpResponse{500, "Internal Server Error", "text/plain", {}, "Internal Server Error"};
      }

      http::response<http::string_body> res;
      res.version(req.version());
      res.result(static_cast<unsigned>(response.statusCode));
      res.reason(response.statusText);
      if (!options_.serverName.empty()) res.set(http::field::server, options_.serverName);
      if (!response.contentType.empty()) res.set(http::field::content_type, response.contentType);
      for (const auto& [name, value] : response.headers) res.insert(name, value);
      res.body() = std::move(response.body);
      const bool keepAlive = req.keep_alive() && !stopping_;
      res.keep_alive(keepAlive);
      res.prepare_payload();
      http::write(stream, res, ec);
      if (ec || !keepAlive) return;
    }
  }

  HttpHandler handler_;
  HttpServerOptions options_;
  asio::io_context ioc_;
  std::unique_ptr<tcp::acceptor> acceptor_;
  std::thread acceptThread_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable slotFree_;       // a connection has ended
  std::condition_variable workAvailable_;  // a connection waits in pending_
  std::list<Worker> workers_;
  std::deque<tcp::socket> pending_;        // accepted, not yet taken by a worker
  std::size_t idle_ = 0;                   // workers waiting for a connection
  std::size_t busy_ = 0;                   // connections being served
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
