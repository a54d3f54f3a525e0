#include "FreePort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace qgx::test {
namespace {

// True when port can be bound on the loopback address right now (0: any
// port, whose number is then stored in port).
bool CanBind(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (bound && port == 0) {
    socklen_t len = sizeof addr;
    bound = ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return bound;
}

// The first port of the ephemeral range (32768 where it cannot be read).
int EphemeralLow() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  int high = 0;
  return range >> low >> high && low > 0 ? low : 32768;
}

}  // namespace

int FreePort() {
  constexpr int kLowest = 10000;
  const int low = EphemeralLow();
  if (low - kLowest >= 1000) {
    std::mt19937 rng(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pick(kLowest, low - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      int port = pick(rng);
      if (CanBind(port)) return port;
    }
  }
  int port = 0;  // the kernel's choice
  CanBind(port);
  return port;
}

}  // namespace qgx::test
