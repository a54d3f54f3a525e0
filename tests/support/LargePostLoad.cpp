#include "support/LargePostLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

namespace qgx::test {
namespace {

long StatusField(int pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

// One POST from peer; the status code, 0 when none came back.
int Post(int port, const std::string& peer, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, peer.c_str(), &local.sin_addr);
  (void)::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  timeval tv{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // A refused request is answered before its body is all sent: the send
    // stops there, the answer is read.
    for (std::size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::send(fd, request.data() + sent, std::min<std::size_t>(request.size() - sent, 256 * 1024),
                               MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  int status = 0;
  if (std::sscanf(reply.c_str(), "HTTP/1.%*d %d", &status) != 1) return 0;
  return status;
}

}  // namespace

long ResidentKb(int pid) { return StatusField(pid, "VmRSS"); }
long PeakResidentKb(int pid) { return StatusField(pid, "VmHWM"); }

LargePostFigures RunLargePostLoad(int port, int pid, const LargePostLoad& load) {
  const std::string form = "cmd=query_qgx_info&memo=";
  const std::string request = "POST /qgx HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(load.bodyBytes) + "\r\n\r\n" + form +
                              std::string(load.bodyBytes - std::min(form.size(), load.bodyBytes), 'x');
  LargePostFigures figures;
  figures.startKb = ResidentKb(pid);
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";  // the peak from now on
  std::atomic<int> ok = 0;
  std::atomic<int> refused = 0;
  std::atomic<int> failed = 0;
  std::vector<std::thread> clients;
  for (int i = 0; i < load.posts; ++i) {
    const std::string peer = "127.0.0." + std::to_string(1 + i % std::max(1, load.peers));
    clients.emplace_back([&, peer] {
      const int status = Post(port, peer, request);
      (status == 200 ? ok : status == 503 ? refused : failed)++;
    });
  }
  for (auto& c : clients) c.join();
  figures.peakKb = PeakResidentKb(pid);
  figures.answered200 = ok;
  figures.answered503 = refused;
  figures.failed = failed;
  const auto end = std::chrono::steady_clock::now();
  for (;;) {
    figures.afterKb = ResidentKb(pid);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - end);
    figures.fellBackIn = took;
    if (figures.afterKb - figures.startKb < load.fallBackKb || took >= load.settle) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return figures;
}

std::string Describe(const LargePostFigures& f) {
  char text[256];
  std::snprintf(text, sizeof text, "start %ld MB, peak %ld MB, after %ld MB (in %.1f s); 200: %d, 503: %d, failed: %d",
                f.startKb / 1024, f.peakKb / 1024, f.afterKb / 1024, f.fellBackIn.count() / 1000.0, f.answered200,
                f.answered503, f.failed);
  return text;
}

}  // namespace qgx::test
