// FreePort: a loopback TCP port that nothing listens on at the moment of
// asking, for tests and benchmarks that start a server of their own.
#pragma once

namespace qgx::test {

int FreePort();

}  // namespace qgx::test
