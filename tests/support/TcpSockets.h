// TcpSockets: the machine's IPv4 TCP sockets on one port as the kernel
// lists them (/proc/net/tcp), for tests that wait until a server has read
// what its clients sent, or see sockets it left half closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qgx::test {

struct TcpSocket {
  std::string state;         // as the kernel writes it: "08" is CLOSE_WAIT
  unsigned long unsent = 0;  // a connection's bytes written that its peer has not acknowledged
  unsigned long unread = 0;  // bytes that wait in it unread
};

// The sockets whose local port is port (a server's accepted connections
// and its listener).
std::vector<TcpSocket> SocketsOnPort(std::uint16_t port);
// The sockets connected to port: the clients' ends of those connections.
std::vector<TcpSocket> SocketsToPort(std::uint16_t port);

// Whether nothing sent to port waits on its way: no socket on port holds
// bytes its owner has not read (nor its listener a connection it has not
// accepted), and no client of port holds bytes the server has not taken.
bool AllReadOnPort(std::uint16_t port);

}  // namespace qgx::test
