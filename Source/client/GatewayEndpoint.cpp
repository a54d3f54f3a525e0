/*
 * Builds the gateway's endpoint from the settings and derives its address, its port probe and its
 * client from the host and port. IsOpen narrows the port to 16 bits, which fits the ports
 * GatewayEndpointOf produces.
 */
#include "client/GatewayEndpoint.h"

#include <cstdint>

#include "foundation/base/API_Common.h"

namespace qgx::client {

std::string TGatewayEndpoint::Address() const { return GatewayAddress(host, port); }

bool TGatewayEndpoint::IsOpen() const { return TAPI_Common().PortTCP_IsOpen(static_cast<std::uint16_t>(port), host); }

TQGX_Connect TGatewayEndpoint::Connect() const {
  TQGX_Connect connect;
  connect.FQGX_Host = host;
  connect.FQGX_Port = port;
  return connect;
}

TGatewayEndpoint GatewayEndpointOf(const TClientSettings& s) {
  return {s.Import_QGXHOST, PortOrDefault(s.Import_QGXPORT, kDefaultQGXPort)};
}

}  // namespace qgx::client
