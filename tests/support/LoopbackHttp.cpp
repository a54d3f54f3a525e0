/*
 * Implements the raw loopback client. A connection opens a non-blocking socket and can bind it to
 * a chosen 127.x source address. It connects within a timeout, then turns blocking so that sends
 * and receives wait normally. Each read call computes one deadline and hands it to every ReadSome,
 * so ReadAll and ReadUntil are limited in total time rather than per chunk. LoopbackExchange
 * chains the steps: connect, send what the peer accepts, read until close, parse.
 */
#include "support/LoopbackHttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qgx::test {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll (at least 0).
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped so a passed deadline polls without waiting and a distant one still fits poll's int
  // argument.
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Connects fd (non-blocking) within timeout, then makes it blocking again.
bool ConnectWithin(int fd, int port, std::chrono::milliseconds timeout) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error fails at once.
    if (errno != EINPROGRESS) return false;
    const auto deadline = Clock::now() + timeout;
    pollfd wait{fd, POLLOUT, 0};
    int ready;
    // Retried after a signal, with the remaining time recomputed on each pass.
    while ((ready = ::poll(&wait, 1, MillisecondsLeft(deadline))) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t size = sizeof error;
    // ready 0 means the timeout ran out. Writability alone does not mean success: SO_ERROR holds
    // the outcome, such as a refused connection.
    if (ready != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  }
  // Blocking again so that send and recv wait; ReadSome bounds its waits with poll instead.
  return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
}

}  // namespace

HttpReply ParseHttpReply(const std::string& raw) {
  HttpReply reply;
  const auto lineEnd = raw.find("\r\n");
  const auto headEnd = raw.find("\r\n\r\n");
  // Without both the first line end and the blank line, the reply stays empty with status 0.
  if (lineEnd == std::string::npos || headEnd == std::string::npos) return reply;
  reply.statusLine = raw.substr(0, lineEnd);
  // The three characters after "HTTP/1.1 " (offset 9): "HTTP/1.1 503 Service Unavailable" gives
  // 503. On a line shorter than 9 characters the substring starts at the CR, so atoi gives 0.
  reply.status = std::atoi(reply.statusLine.substr(std::min<std::size_t>(9, lineEnd), 3).c_str());
  // The lines between the status line and the blank line, without either one's CRLF.
  reply.headers = raw.substr(lineEnd + 2, headEnd - lineEnd - 2);
  reply.body = raw.substr(headEnd + 4);
  return reply;
}

// With no CRLF, find gives npos and the whole of raw is returned.
std::string StatusLine(const std::string& raw) { return raw.substr(0, raw.find("\r\n")); }

LoopbackConnection::LoopbackConnection(int port, const LoopbackOptions& options)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)), readTimeout_(options.readTimeout) {
  // connected_ stays false, and the destructor skips close.
  if (fd_ < 0) return;
  if (!options.from.empty()) {
    // The port is still chosen at the connect, as for an unbound socket.
    const int noPort = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPort, sizeof noPort);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, options.from.c_str(), &local.sin_addr);
    (void)::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  connected_ = ConnectWithin(fd_, port, options.connectTimeout);
}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool LoopbackConnection::Send(std::string_view bytes) { return SendWhileTaken(bytes) == bytes.size(); }

std::size_t LoopbackConnection::SendWhileTaken(std::string_view bytes) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a peer that closed mid-send return an error instead of raising SIGPIPE,
    // so the loop ends with the partial count. An 8 MiB body takes at least 128 calls.
    const ssize_t n = ::send(fd_, bytes.data() + sent, std::min(kPiece, bytes.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

// Half-close: the server reads end of input, and its reply can still be read.
void LoopbackConnection::ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

Clock::time_point LoopbackConnection::Deadline() const {
  // A timeout of 0 gives time_point::max, which ReadSome takes as: skip poll and block in recv.
  return readTimeout_.count() > 0 ? Clock::now() + readTimeout_ : Clock::time_point::max();
}

bool LoopbackConnection::ReadSome(std::string& out, Clock::time_point deadline) {
  if (deadline != Clock::time_point::max()) {
    pollfd wait{fd_, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&wait, 1, MillisecondsLeft(deadline))) < 0 && errno == EINTR) {
    }
    // 0 (time up) or a poll error ends the reading.
    if (ready != 1) return false;
  }
  char buf[16384];
  ssize_t n;
  while ((n = ::recv(fd_, buf, sizeof buf, 0)) < 0 && errno == EINTR) {
  }
  // 0 is the peer's close, negative is a failure; both end the reading.
  if (n <= 0) return false;
  out.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::string LoopbackConnection::ReadAll() {
  const auto deadline = Deadline();
  std::string out;
  while (ReadSome(out, deadline)) {
  }
  return out;
}

std::string LoopbackConnection::ReadUntil(std::string_view marker) {
  const auto deadline = Deadline();
  std::string out;
  // The whole buffer is searched each pass, so a marker split across two reads is still found.
  while (out.find(marker) == std::string::npos && ReadSome(out, deadline)) {
  }
  return out;
}

std::string HttpRequestText(const std::string& method, const std::string& target, const std::string& body,
                            const std::string& contentType) {
  // Connection: close makes the server close after replying, which ReadAll needs in order to end.
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!contentType.empty()) request += "Content-Type: " + contentType + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request += body;
  return request;
}

HttpReply LoopbackExchange(int port, std::string_view request, const LoopbackOptions& options) {
  LoopbackConnection connection(port, options);
  // A failed connect gives an empty reply with status 0.
  if (!connection.connected()) return {};
  // A server that refuses a request half-way answers before it closes:
  // what it says is read however much of the request it took.
  connection.SendWhileTaken(request);
  return ParseHttpReply(connection.ReadAll());
}

HttpReply HttpExchange(int port, const std::string& method, const std::string& target, const std::string& body,
                       const std::string& contentType, const std::string& sourceAddress) {
  // An empty sourceAddress leaves from empty, so no bind happens.
  return LoopbackExchange(port, HttpRequestText(method, target, body, contentType), {.from = sourceAddress});
}

}  // namespace qgx::test
