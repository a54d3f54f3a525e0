#include "platform/HttpServerConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <thread>
#include <utility>

namespace qgx::platform::http_server {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// How much a refused client may still send before the connection closes, and
// for how long: enough for the refusal to reach a client that writes its
// whole request before it reads, bounded so that refusing costs little.
constexpr std::size_t kDrainBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kDrainTime{2000};
// At least this much is read at once while a head is read.
constexpr std::size_t kHeadPiece = 2 * 1024;
// A connection holding no more than this (a fresh head's buffer) is never
// refused for the budget: the number of connections is bounded already.
constexpr std::size_t kSmallHold = 2 * kHeadPiece;
// A connection counts as slow once it has waited this long for a request
// (near the limit of open connections, the server closes slow ones first).
constexpr std::chrono::milliseconds kSlowAfter{1000};
// What an open connection costs beside the bytes it holds (socket, timer,
// parser, the connection itself): counted as freed when it closes, so that
// a burst of closed connections gives its memory back too.
constexpr std::size_t kConnectionBytes = 4 * 1024;

}  // namespace

HttpServerConnection::HttpServerConnection(HttpConnectionHost& server, tcp::socket socket)
    : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()) {
  error_code ec;
  const auto peer = socket_.remote_endpoint(ec);
  if (!ec) {
    peerAddress_ = peer.address().to_string();
    peerPort_ = peer.port();
  }
}

void HttpServerConnection::Start() {
  waitingSince_ = std::chrono::steady_clock::now();
  readingRequest_ = true;
  parser_ = NewParser(server_.Options());
  if (buffer_.size() > 0) {  // a pipelined request is already here
    ReadHead();
    return;
  }
  buffer_.shrink_to_fit();  // an idle connection holds no buffer
  Account();
  Deadline(server_.Options().idleTimeout);
  socket_.async_wait(tcp::socket::wait_read, Guarded([this](const error_code& ec) {
                       if (ec) return Close();
                       ReadHead();
                     }));
}

void HttpServerConnection::Close() {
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
  server_.Closed(shared_from_this());  // alive to the end of the call: the server may hold the last reference
}

void HttpServerConnection::Dispatch() noexcept {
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
        res = std::make_shared<Response>(
            Answer(self->server_.Handler(), self->server_.Options(), *request, keepAlive && !self->server_.Stopping()));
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

void HttpServerConnection::Wait() {
  waiting_ = server_.StartWaiting(shared_from_this());
  isWaiting_ = true;
  Deadline(server_.Options().headTimeout, [this] {
    LeaveWaiting();
    Refuse(http::status::service_unavailable, false);
  });
  WatchWhileWaiting();
}

bool HttpServerConnection::Slow(std::chrono::steady_clock::time_point now) const {
  return readingRequest_ && !closed_ && now - waitingSince_ >= kSlowAfter;
}

// Worker: hands the reply (none when there was no memory for it) back to
// the I/O thread, which frees the request's slot and bytes and writes it.
// Posting needs memory too: it is tried again for a little while rather
// than leave the slot taken for good.
void HttpServerConnection::PostReply(const std::shared_ptr<HttpServerConnection>& self, std::shared_ptr<Response> res) {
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
// means the client went, and the request is dropped there and then; an end
// of the stream ends the client's input (it may still read: a client that
// half-closes after its request), so the request is answered 503 at once,
// without its handler, and the connection closes; bytes of a next request
// mean it is still there.
void HttpServerConnection::WatchWhileWaiting() {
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
void HttpServerConnection::Deadline(std::chrono::milliseconds after, std::function<void()> expired) {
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

void HttpServerConnection::ReadHead() {
  Deadline(server_.Options().headTimeout);
  Parse();
}

// Feeds the parser until it needs more bytes, the head is complete (the
// body's deadline, a 100-continue) or the request is.
void HttpServerConnection::Parse() {
  for (;;) {
    const Step step = Feed(*parser_, buffer_, server_.Options().maxHeaderBytes);
    if (!Account()) return Refuse(http::status::service_unavailable, true);
    switch (step) {
      case Step::More: return ReadSome();
      case Step::Done: readingRequest_ = false; return server_.Admit(shared_from_this());
      case Step::TooLarge: return Refuse(http::status::payload_too_large, true);
      case Step::Malformed: return Refuse(http::status::bad_request, true);
      case Step::Head:
        Deadline(server_.Options().bodyTimeout);
        if (ExpectsContinue(*parser_)) return Continue();
        break;
    }
  }
}

void HttpServerConnection::ReadSome() {
  // A head is read into what the buffer has (a slow client keeps a small
  // one); a body, which the parser takes out at once, in large pieces.
  const std::size_t room = server_.Options().maxHeaderBytes - buffer_.size();
  const std::size_t piece =
      parser_->is_header_done() ? kReadPiece : std::max<std::size_t>(kHeadPiece, buffer_.capacity() - buffer_.size());
  socket_.async_read_some(buffer_.prepare(std::min({room, piece, kReadPiece})),
                          Guarded([this](const error_code& ec, std::size_t n) {
                            if (ec) return Close();  // an end before the request is complete
                            buffer_.commit(n);
                            Parse();
                          }));
}

void HttpServerConnection::Continue() {
  auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, parser_->get().version());
  http::async_write(socket_, *cont, Guarded([this, cont](const error_code& ec, std::size_t) {
                      if (ec) return Close();
                      Parse();
                    }));
}

// Counts what the connection holds of the request being read (its read
// buffer and the body as far as it has come, not what the head declares)
// towards the budgets; false when this passes the budget of all
// connections or that of the peer.
bool HttpServerConnection::Account() { return Hold(buffer_.capacity() + (parser_ ? parser_->get().body().size() : 0)); }

// Counts now bytes held for this connection instead of what it held; false
// when more than a fresh head's buffer passes a budget.
bool HttpServerConnection::Hold(std::size_t now) {
  const std::size_t peer = server_.Hold(peerAddress_, held_, now);
  if (now < held_) server_.NoteFreed(held_ - now);
  held_ = now;
  return now <= kSmallHold || server_.WithinBudget(peer);
}

// Answers status without running the handler. A client whose request was
// not read to its end (drain) is read on a little after the answer.
void HttpServerConnection::Refuse(http::status status, bool drain) {
  readingRequest_ = false;
  parser_.reset();
  Release();
  auto res = std::make_shared<Response>(SimpleResponse(server_.Options(), status));
  if (!drain) return Write(res);
  Deadline(server_.Options().writeTimeout);
  writing_ = true;
  http::async_write(socket_, *res, Guarded([this, res](const error_code& ec, std::size_t) {
                      writing_ = false;
                      if (ec || server_.Stopping()) return Close();
                      Drain();
                    }));
}

// After a refusal the reply is sent whole, then what the client still sends
// is read and dropped, up to kDrainBytes within kDrainTime, so that closing
// with unread bytes (a reset) does not take the reply with it.
void HttpServerConnection::Drain() {
  error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  buffer_.clear();
  buffer_.shrink_to_fit();
  Deadline(kDrainTime);
  DrainSome(0);
}

// Every draining connection reads into the server's one scratch buffer: the
// reads complete on the I/O thread one at a time and their bytes are
// dropped, so thousands of refused clients cost no buffer each.
void HttpServerConnection::DrainSome(std::size_t drained) {
  socket_.async_read_some(server_.DrainScratch(), Guarded([this, drained](const error_code& ec, std::size_t n) {
                            if (ec || drained + n >= kDrainBytes) return Close();
                            DrainSome(drained + n);
                          }));
}

void HttpServerConnection::LeaveWaiting() {
  if (!isWaiting_) return;
  isWaiting_ = false;
  server_.StopWaiting(waiting_);
}

void HttpServerConnection::Write(const std::shared_ptr<Response>& res) {
  if (closed_) return;
  Deadline(server_.Options().writeTimeout);
  writing_ = true;
  http::async_write(socket_, *res, Guarded([this, res](const error_code& ec, std::size_t) {
                      writing_ = false;
                      if (ec || !res->keep_alive() || server_.Stopping()) return Close();
                      Start();
                    }));
}

}  // namespace qgx::platform::http_server
