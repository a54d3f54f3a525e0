// TcpProbe: whether a TCP port accepts connections, for the desktop client's
// check of the gateway before each order file. Safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace qgx::platform {

// True when a TCP connection to ipv4Address (dotted form; host names are not
// resolved) and port can be opened. The connection is closed again at once.
// No time-out of its own: an unreachable address takes as long as the
// system's connect attempt.
bool TcpPortIsOpen(const std::string& ipv4Address, std::uint16_t port);

}  // namespace qgx::platform
