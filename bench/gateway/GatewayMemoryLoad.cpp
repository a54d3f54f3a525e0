// The gateway's memory under a burst of the largest requests, run by hand
// against a running QGX_SERVICE:
//   gateway_memory_load <port> <pid> [posts=200] [MiB=8] [peers=8]
// Sends the POSTs at once (form bodies of MiB each, from peers loopback
// addresses) and reports the service's resident size before, at the peak
// and after it fell back, and how the requests were answered. The service
// should stay below its budget (256 MiB) and 64 MB at the peak, and fall
// back to within 64 MB of the start.
#include <cstdio>
#include <cstdlib>

#include "support/LargePostLoad.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <port> <pid> [posts=200] [MiB=8] [peers=8]\n", argv[0]);
    return 2;
  }
  qgx::test::LargePostLoad load;
  load.posts = argc > 3 ? std::atoi(argv[3]) : 200;
  load.bodyBytes = static_cast<std::size_t>(argc > 4 ? std::atoi(argv[4]) : 8) * 1024 * 1024;
  load.peers = argc > 5 ? std::atoi(argv[5]) : 8;
  load.settle = std::chrono::milliseconds(10000);
  const auto figures = qgx::test::RunLargePostLoad(std::atoi(argv[1]), std::atoi(argv[2]), load);
  std::printf("%s\n", qgx::test::Describe(figures).c_str());
  return figures.failed == 0 ? 0 : 1;
}
