// LoopbackHttp: the one raw HTTP/1.1 client of the tests and benchmarks.
// It connects to 127.0.0.1 (from any 127.x.y.z, so that a test can play
// several peers), sends the bytes it is given unchanged (malformed ones
// included: it never builds or checks a request on its own) and reads what
// comes back. A connection is a handle: one owner, one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qgx::test {

// One reply as read off the wire.
struct HttpReply {
  int status = 0;          // 0 when no whole head came back
  std::string statusLine;  // "HTTP/1.1 200 OK"
  std::string headers;     // the header lines, "\r\n" between them
  std::string body;        // all that followed the head
};

// Splits raw, the bytes of one reply; an empty reply where the head is not
// whole.
HttpReply ParseHttpReply(const std::string& raw);

// The first line of raw ("" for none).
std::string StatusLine(const std::string& raw);

struct LoopbackOptions {
  std::string from;  // the local address to connect from; "" lets the kernel choose
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(60)};
  std::chrono::milliseconds readTimeout{0};  // for each read call; 0 waits without limit
};

class LoopbackConnection {
 public:
  // Connects to 127.0.0.1:port; connected() says whether it did in time.
  explicit LoopbackConnection(int port, const LoopbackOptions& options = {});
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  // Each later read call gives up `after` from its start (0: never).
  void SetReadTimeout(std::chrono::milliseconds after) { readTimeout_ = after; }

  // Sends all of bytes; false when the peer stopped taking them.
  [[nodiscard]] bool Send(std::string_view bytes);
  // Sends as much of bytes as the peer takes (it may refuse half-way and
  // close), in pieces of 64 KiB; the number of bytes sent.
  std::size_t SendWhileTaken(std::string_view bytes);
  // Tells the peer that nothing more comes.
  void ShutdownWrite();

  // Everything the peer writes until it closes (or the read timeout ends).
  std::string ReadAll();
  // Reads until marker has arrived (or the connection closes, or the
  // timeout ends); all that was read.
  std::string ReadUntil(std::string_view marker);

 private:
  // One read into out; false at the end (closed, failed or timed out).
  bool ReadSome(std::string& out, std::chrono::steady_clock::time_point deadline);
  std::chrono::steady_clock::time_point Deadline() const;

  int fd_ = -1;
  bool connected_ = false;
  std::chrono::milliseconds readTimeout_{0};
};

// "METHOD target HTTP/1.1" with Host, Connection: close, Content-Type when
// given and Content-Length, then body.
std::string HttpRequestText(const std::string& method, const std::string& target, const std::string& body = "",
                            const std::string& contentType = "");

// Sends request, as it is (as much as the peer takes), on a fresh connection
// and reads the reply until the peer closes (request should ask it to); an
// empty reply where none came.
HttpReply LoopbackExchange(int port, std::string_view request, const LoopbackOptions& options = {});

// The request of HttpRequestText, sent from sourceAddress (127.0.0.1 when
// none is given).
HttpReply HttpExchange(int port, const std::string& method, const std::string& target, const std::string& body = "",
                       const std::string& contentType = "", const std::string& sourceAddress = "");

}  // namespace qgx::test
