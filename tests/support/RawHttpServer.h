// RawHttpServer: a loopback server that answers each request with bytes
// given verbatim, for replies that a correct HTTP server never sends (a body
// shorter than its Content-Length, a connection closed mid-body). The reply
// is chosen by the request's path (before "?"); other paths get a 404. One
// connection at a time, each closed after its reply.
//
// Scripting is safe while requests arrive.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qgx::test {

class RawHttpServer {
 public:
  RawHttpServer();
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // "127.0.0.1:<port>".
  std::string Host() const;
  // Requests to path get bytes, written as they are, and the connection closes.
  void SetRaw(const std::string& path, std::string bytes);
  // A whole 200 reply with this body (Content-Length right).
  void SetOk(const std::string& path, const std::string& body, const std::string& contentType = "application/json");
  // A 200 reply announcing declaredLength bytes of body but sending only body.
  void SetTruncated(const std::string& path, const std::string& body, std::size_t declaredLength);
  // The paths requested so far, in order.
  std::vector<std::string> Paths() const;

 private:
  void Serve();

  int listenFd_ = -1;
  int port_ = 0;
  mutable std::mutex lock_;
  std::map<std::string, std::string> replies_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

}  // namespace qgx::test
