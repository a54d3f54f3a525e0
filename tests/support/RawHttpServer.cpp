/*
 * Serves scripted replies on a loopback port from one background thread. The constructor binds a
 * free port and then starts Serve. Serve accepts connections one at a time, reads the request
 * head, takes the path from the request line, logs it, and writes the stored bytes or a 404.
 * SetRaw, SetOk and SetTruncated fill replies_ under lock_, which Serve and Paths also take. The
 * destructor shuts the listener down so that accept fails and the thread returns before the
 * descriptor is closed.
 */
#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qgx::test {
namespace {

// length goes into Content-Length as given: SetOk passes the body's size, while SetTruncated
// passes a larger declared one.
std::string ReplyHead(std::size_t length, const std::string& contentType) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n";
}

}  // namespace

RawHttpServer::RawHttpServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  // The zero port left in addr lets bind pick a free port, and getsockname then reads the chosen
  // one back into addr.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    if (listenFd_ >= 0) ::close(listenFd_);
    throw std::runtime_error("RawHttpServer: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // The thread starts last because Serve uses listenFd_, which must already be listening.
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  ::shutdown(listenFd_, SHUT_RDWR);  // ends the accept of Serve
  thread_.join();
  ::close(listenFd_);
}

std::string RawHttpServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

void RawHttpServer::SetRaw(const std::string& path, std::string bytes) {
  std::lock_guard lock(lock_);
  replies_[path] = std::move(bytes);
}

void RawHttpServer::SetOk(const std::string& path, const std::string& body, const std::string& contentType) {
  SetRaw(path, ReplyHead(body.size(), contentType) + body);
}

void RawHttpServer::SetTruncated(const std::string& path, const std::string& body, std::size_t declaredLength) {
  SetRaw(path, ReplyHead(declaredLength, "application/octet-stream") + body);
}

std::vector<std::string> RawHttpServer::Paths() const {
  std::lock_guard lock(lock_);
  return paths_;
}

void RawHttpServer::Serve() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string request;
    char buffer[4096];
    // The request head, or whatever arrives within five seconds.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      // A silent client ends the wait after 5000 ms, and the path is then parsed from whatever
      // part of the head arrived.
      if (::poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto start = request.find(' ');
    // For "GET /a?b=1 HTTP/1.1", start is 3 and end is the '?' at 6, so path is "/a". With no
    // space or '?' after the path, path stays empty.
    const auto end = start == std::string::npos ? start : request.find_first_of(" ?", start + 1);
    const std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    {
      std::lock_guard lock(lock_);
      // Every request is logged, including those that get the 404.
      paths_.push_back(path);
      if (const auto it = replies_.find(path); it != replies_.end()) reply = it->second;
    }
    // MSG_NOSIGNAL turns a vanished client into a send error instead of SIGPIPE. Shutting the
    // write side before close gives the client end of stream right after the last byte, even when
    // Content-Length announced more.
    for (std::size_t sent = 0; sent < reply.size();) {
      const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

}  // namespace qgx::test
