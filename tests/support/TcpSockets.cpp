#include "support/TcpSockets.h"

#include <cstdio>
#include <fstream>

namespace qgx::test {

std::vector<TcpSocket> SocketsOnPort(std::uint16_t port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);  // the column names
  std::vector<TcpSocket> sockets;
  char local[64];
  char state[8];
  unsigned long sending = 0;
  unsigned long unread = 0;
  while (std::getline(tcp, line)) {
    if (std::sscanf(line.c_str(), "%*d: %63s %*s %7s %lx:%lx", local, state, &sending, &unread) != 4) continue;
    const std::string address(local);
    const unsigned long localPort = std::stoul(address.substr(address.find(':') + 1), nullptr, 16);
    if (localPort == port) sockets.push_back({state, unread});
  }
  return sockets;
}

bool AllReadOnPort(std::uint16_t port) {
  for (const TcpSocket& s : SocketsOnPort(port))
    if (s.unread != 0) return false;
  return true;
}

}  // namespace qgx::test
