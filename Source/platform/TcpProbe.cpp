/*
 * Probes a TCP port with one blocking connect on a fresh socket. A bad address, a failed socket
 * call or a refused connect gives false, and UniqueFd closes the socket on return.
 */
#include "platform/TcpProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileHandle.h"

namespace qgx::platform {

bool TcpPortIsOpen(const std::string& ipv4Address, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // inet_pton returns 1 only for a valid dotted address. Both 0 (bad text) and -1 mean false here.
  if (inet_pton(AF_INET, ipv4Address.c_str(), &addr.sin_addr) != 1) return false;
  const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace qgx::platform
