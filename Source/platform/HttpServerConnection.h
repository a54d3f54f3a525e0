// HttpServerConnection: one client connection of the HTTP server, and what
// it needs of the server (HttpConnectionHost). Part of HttpServer's
// implementation: only its own files include this header.
//
// A connection lives on the server's I/O thread: it waits for a request,
// reads it into a buffer of its own under one deadline at a time (first
// byte, whole head, body, waiting for a worker, reply), counts the bytes it
// holds towards the server's budgets, hands the complete request to the
// server, and writes the reply a worker posts back. A worker only holds it
// to post that reply.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/status.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "platform/HttpServer.h"
#include "platform/HttpServerMessages.h"

namespace qgx::platform::http_server {

class HttpServerConnection;
using Waiting = std::list<std::shared_ptr<HttpServerConnection>>;

// The server as its connections see it. Every call but Options, Handler and
// Stopping (which a worker makes too) comes from the I/O thread.
class HttpConnectionHost {
 public:
  virtual ~HttpConnectionHost() = default;

  virtual const HttpServerOptions& Options() const = 0;
  virtual const HttpHandler& Handler() const = 0;
  virtual bool Stopping() const = 0;

  // A complete request: it takes a worker slot (connection->Dispatch) or
  // waits for one (connection->Wait).
  virtual void Admit(const std::shared_ptr<HttpServerConnection>& connection) = 0;
  // A job for the workers.
  virtual void Enqueue(std::function<void()> job) = 0;
  // A request's slot goes back: it never reached a worker (ReturnSlot), or
  // its handler is done and the next waiting request may go (SlotDone).
  virtual void ReturnSlot(const std::string& peer) noexcept = 0;
  virtual void SlotDone(const std::string& peer) noexcept = 0;
  // The list of complete requests waiting for a slot.
  virtual Waiting::iterator StartWaiting(std::shared_ptr<HttpServerConnection> connection) = 0;
  virtual void StopWaiting(Waiting::iterator entry) noexcept = 0;

  // The bytes a connection of peer holds go from before to now; answers
  // what the peer holds now.
  virtual std::size_t Hold(const std::string& peer, std::size_t before, std::size_t now) = 0;
  // Whether every connection, and a peer that now holds peer bytes, stay
  // within the budgets.
  virtual bool WithinBudget(std::size_t peer) const = 0;
  // Bytes were let go (for giving memory back to the system).
  virtual void NoteFreed(std::size_t bytes) noexcept = 0;

  // The one buffer that what refused clients still send is read into.
  virtual boost::asio::mutable_buffer DrainScratch() = 0;
  // The connection has closed: the server forgets it.
  virtual void Closed(const std::shared_ptr<HttpServerConnection>& connection) = 0;
};

class HttpServerConnection : public std::enable_shared_from_this<HttpServerConnection> {
 public:
  HttpServerConnection(HttpConnectionHost& server, boost::asio::ip::tcp::socket socket);

  // Waits for the first byte of the next request, then reads its head.
  void Start();
  void Close();

  // Called on the I/O thread when a worker slot has been taken for this
  // request. Whatever fails gives the slot back and ends the connection.
  void Dispatch() noexcept;
  // Called on the I/O thread when no worker slot is free: the request
  // waits at most headTimeout for one, then it is answered 503. A client
  // that closes meanwhile takes its request with it.
  void Wait();

  bool Writing() const { return writing_; }
  const std::string& Peer() const { return peerAddress_; }
  // Waiting for (the rest of) a request since before now - kSlowAfter:
  // idle between requests or sending its head or body slowly.
  bool Slow(std::chrono::steady_clock::time_point now) const;
  std::chrono::steady_clock::time_point WaitingSince() const { return waitingSince_; }

 private:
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

  static void PostReply(const std::shared_ptr<HttpServerConnection>& self, std::shared_ptr<Response> res);
  void WatchWhileWaiting();
  void Deadline(std::chrono::milliseconds after, std::function<void()> expired = {});
  void ReadHead();
  void Parse();
  void ReadSome();
  void Continue();
  bool Account();
  bool Hold(std::size_t now);
  void Release() { Hold(0); }
  void Refuse(boost::beast::http::status status, bool drain);
  void Drain();
  void DrainSome(std::size_t drained);
  void LeaveWaiting();
  void Write(const std::shared_ptr<Response>& res);

  HttpConnectionHost& server_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  boost::beast::flat_buffer buffer_;
  std::unique_ptr<Parser> parser_;
  std::string peerAddress_;
  std::uint16_t peerPort_ = 0;
  std::size_t held_ = 0;       // bytes counted towards the server's budgets
  Waiting::iterator waiting_;  // valid while isWaiting_
  bool isWaiting_ = false;
  bool closed_ = false;
  bool writing_ = false;
  bool readingRequest_ = false;  // from Start until the request is complete or refused
  std::chrono::steady_clock::time_point waitingSince_;
};

}  // namespace qgx::platform::http_server
