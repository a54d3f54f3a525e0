// HttpServer: a small HTTP/1.1 server for the gateway, the print service
// and the tests' fake back end.
//
// One I/O thread reads every connection asynchronously, so slow or silent
// clients tie up no thread: a connection gets idleTimeout for the first byte
// of each request (the keep-alive idle time), then headTimeout for the whole
// request head, bodyTimeout for the body and writeTimeout for the reply;
// past a deadline it is closed. Complete requests go to a pool of worker
// threads that run the handler: workerThreads of them at first, and more as
// requests come while every worker is busy, up to maxConnections, so a
// handler that waits never keeps another request from its own thread; a
// worker beyond the first ones that has had nothing to do for
// workerIdleTimeout ends. At most maxConnections requests are run by a
// worker at one time (idle connections do not count), and at most a
// quarter of them from one peer address; a further complete request waits
// for a slot, and is answered 503 when none comes within headTimeout or
// its client ends its input meanwhile (a half-close). The handler sees
// the request as it arrived (method, raw target with its query, headers,
// body, peer address) and fills the whole reply: status code, status text,
// headers and body (none for HEAD). The server parses no parameters.
//
// What one client can make the server hold is bounded: a request whose head
// (or chunk line or trailer) does not fit into maxHeaderBytes, or whose body
// exceeds maxBodyBytes, is refused with 413 before the handler runs, and
// malformed requests get 400 (so does a body in transfer codings that do
// not end in chunked). The bytes the connections actually hold (read
// buffers with the heads in them, bodies as far as they have come, and a
// request twice over while its handler runs, for what the handler makes of
// it) count towards maxBufferedBytes, and those of one peer address towards
// maxPeerBufferedBytes; a request that would pass either is answered 503.
// Peers holding more than a little share what they may hold (each no more
// than the budget over their number plus one) and leave the last eighth of
// the budget to the peers that hold little, so that stalled bodies, from
// however many peers, never turn away an ordinary command. A complete
// request that waits for a worker is dropped when its client goes. A
// refused client that is still sending is read on for a little while (into
// one buffer for all), so that it gets to see the refusal. The server stops
// accepting while the open connections come within reservedDescriptors of
// the process's limit of open files, so that the handlers, the log and the
// databases keep descriptors of their own; near that limit, the peer
// address with the most connections gives up its slowest (waiting for a
// request for a second or more) for each new one, so that one address
// cannot keep the others out.
//
// The handler runs concurrently on the worker threads and must be safe for
// that. The server object itself is not: Start, Stop and the destructor need
// external synchronization and must not be called from inside the handler.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qgx::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;   // as sent, e.g. "GET"
  std::string target;   // raw request target, e.g. "/qgx?cmd=a%20b"
  int version = 11;     // 10 or 11
  HttpHeaders headers;  // in arrival order, names as sent
  std::string body;
  std::string peerAddress;  // e.g. "127.0.0.1"
  std::uint16_t peerPort = 0;

  // The path part of target (before "?"), and the query after it ("" when none).
  std::string Path() const;
  std::string Query() const;
  // The first header of that name, compared without letter case; "" when absent.
  std::string Header(std::string_view name) const;
};

struct HttpResponse {
  int statusCode = 200;
  std::string statusText = "OK";
  std::string contentType;  // no Content-Type header when empty
  HttpHeaders headers;      // further headers, written as given
  std::string body;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// Raised by Start when the port cannot be bound (in use, out of range, no rights).
class HttpBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpServerOptions {
  std::string serverName;                  // "Server" header; none when empty
  std::string bindAddress = "0.0.0.0";     // IPv4 address to listen on
  std::size_t maxHeaderBytes = 64 * 1024;  // request line and headers
  std::size_t maxBodyBytes = 32 * 1024 * 1024;
  std::size_t maxBufferedBytes = 256 * 1024 * 1024;  // held for all requests
  // Held for the requests of one peer address; 0: a quarter of
  // maxBufferedBytes, and never less than one request of the largest size.
  std::size_t maxPeerBufferedBytes = 0;
  std::size_t maxConnections = 512;               // requests being served at one time
  std::size_t workerThreads = 32;                 // threads that run the handler at first, and at least
  std::size_t reservedDescriptors = 256;          // left to the rest of the process
  std::chrono::milliseconds idleTimeout{5000};    // until the first byte of a request
  std::chrono::milliseconds headTimeout{10000};   // for the whole request head
  std::chrono::milliseconds bodyTimeout{60000};   // for the whole body
  std::chrono::milliseconds writeTimeout{30000};  // for the whole reply
  // A worker beyond workerThreads that has had no request for this long ends.
  std::chrono::milliseconds workerIdleTimeout{30000};
};

class HttpServer {
 public:
  explicit HttpServer(HttpHandler handler, HttpServerOptions options = {});
  ~HttpServer();  // stops the server
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds port (1 to 65535) and starts serving. Raises HttpBindError with the
  // reason when the port is outside that range or cannot be bound; the port
  // is never shared with another listener. REQUIRES: not active.
  void Start(int port);
  // Binds a free port chosen by the system (for tests) and answers it.
  std::uint16_t StartOnFreePort();
  // Stops listening, waits for the running handlers to return, writes the
  // replies they gave (each within writeTimeout) and ends every open
  // connection (requests not yet started go unanswered).
  // Harmless when not active.
  void Stop();

  bool IsActive() const;
  std::uint16_t Port() const;  // 0 when not active
  // Requests being served right now: queued for or run by a worker.
  std::size_t ConnectionCount() const;

  // Serves raw request bytes the way a connection does and answers the bytes
  // written back; the peer is 127.0.0.1. For fuzzing the request reader.
  std::string ServeBytes(std::string_view input) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qgx::platform
