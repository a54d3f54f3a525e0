#include "support/TcpSockets.h"

#include <cstdio>
#include <fstream>

namespace qgx::test {
namespace {

// The port of an address as /proc/net/tcp writes it ("0100007F:1F90").
unsigned long PortOf(const char* address) {
  const std::string text(address);
  return std::stoul(text.substr(text.find(':') + 1), nullptr, 16);
}

// The sockets whose local (or, with remote, remote) port is port.
std::vector<TcpSocket> Sockets(std::uint16_t port, bool remote) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);  // the column names
  std::vector<TcpSocket> sockets;
  char local[64];
  char peer[64];
  char state[8];
  unsigned long sending = 0;
  unsigned long unread = 0;
  while (std::getline(tcp, line)) {
    if (std::sscanf(line.c_str(), "%*d: %63s %63s %7s %lx:%lx", local, peer, state, &sending, &unread) != 5) continue;
    if (PortOf(remote ? peer : local) == port) sockets.push_back({state, sending, unread});
  }
  return sockets;
}

}  // namespace

std::vector<TcpSocket> SocketsOnPort(std::uint16_t port) { return Sockets(port, false); }

std::vector<TcpSocket> SocketsToPort(std::uint16_t port) { return Sockets(port, true); }

bool AllReadOnPort(std::uint16_t port) {
  for (const TcpSocket& s : SocketsOnPort(port))
    if (s.unread != 0) return false;
  for (const TcpSocket& s : SocketsToPort(port))
    if (s.unsent != 0) return false;
  return true;
}

}  // namespace qgx::test
