// The gateway's load test, run by hand against a running QGX_SERVICE:
//   gateway_load <port> [pid] [seconds=10] [clients=64]
// Each client alternates the status page and an unknown command on fresh
// connections, for the given time. Reports requests, failures, the rate,
// and (given the service's pid) its thread count before, right after and a
// few seconds after the run, so that a leaked connection thread shows.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackHttp.h"

namespace {

int Threads(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <port> [pid] [seconds=10] [clients=64]\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int pid = argc > 2 ? std::atoi(argv[2]) : 0;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
  const int clients = argc > 4 ? std::atoi(argv[4]) : 64;
  const int before = pid > 0 ? Threads(pid) : -1;

  std::atomic<long> ok{0}, failed{0}, peakThreads{0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> workers;
  for (int c = 0; c < clients; ++c)
    workers.emplace_back([&, c] {
      for (long i = c; std::chrono::steady_clock::now() < end; ++i) {
        const bool page = i % 2 == 0;
        const int status = qgx::test::HttpExchange(port, "GET", page ? "/" : "/qgx?cmd=no_such_command").status;
        (status == (page ? 200 : 403) ? ok : failed)++;
      }
    });
  std::thread sampler([&] {
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
      const long t = Threads(pid);
      if (t > peakThreads) peakThreads = t;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (auto& w : workers) w.join();
  sampler.join();
  const int right = pid > 0 ? Threads(pid) : -1;
  // Connection threads outlive their connection by a few seconds, waiting
  // for the next one; then they end.
  int after = right;
  const auto settle = std::chrono::steady_clock::now();
  while (pid > 0 && after > before && std::chrono::steady_clock::now() - settle < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = Threads(pid);
  }
  const double settled = std::chrono::duration<double>(std::chrono::steady_clock::now() - settle).count();
  std::printf("clients=%d seconds=%d requests=%ld failed=%ld rate=%.0f/s\n", clients, seconds, ok + failed,
              failed.load(), static_cast<double>(ok + failed) / seconds);
  if (pid > 0)
    std::printf("service threads: before=%d peak=%ld right after=%d settled=%d (after %.1f s)\n", before,
                peakThreads.load(), right, after, settled);
  return failed == 0 && (pid <= 0 || after <= before) ? 0 : 1;
}
