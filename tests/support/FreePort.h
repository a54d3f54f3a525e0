// FreePort: a loopback TCP port that nothing listens on at the moment of
// asking, for tests and benchmarks that start a server of their own later.
//
// The port is taken from below the kernel's ephemeral range: a port from
// that range could be handed to some client connection of another test
// between the asking and the server's bind.
#pragma once

namespace qgx::test {

int FreePort();

}  // namespace qgx::test
