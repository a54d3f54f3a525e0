// GatewayEndpoint: where the desktop client finds the gateway: the host and
// port of the settings, the probe of that port and a gateway client set to
// them. The import and the printing reach the gateway only through it.
#pragma once

#include <string>

#include "client/ClientSettings.h"
#include "client/QGX_Connect.h"

namespace qgx::client {

struct TGatewayEndpoint {
  std::string host;
  int port = kDefaultQGXPort;

  // GatewayAddress of host and port.
  std::string Address() const;
  // Whether the gateway's TCP port takes a connection.
  bool IsOpen() const;
  // A gateway client for this host and port.
  TQGX_Connect Connect() const;
};

// The host of the settings as it stands (empty when none is set) and their
// port text read as a decimal integer, 8800 when it is not one.
TGatewayEndpoint GatewayEndpointOf(const TClientSettings& s);

}  // namespace qgx::client
