// The pause that an address-database swap costs the gateway's clients: the
// real QGX_SERVICE runs on a temporary program folder with the build's
// libMapulo.so and the full-size address database; 16 clients send
// query_kemu5 with the first 100 addresses of the check cases, each request
// on a fresh connection, while a new database (the same one at a higher
// version) is delivered as Data/address.sqlite.new and the local trigger
// starts the swap. The swap holds the binding's lock from the check of the
// new file to the new binding, so the requests in flight wait for it.
//
// Counters (milliseconds): longest_ms, the longest request of any client
// that was in flight while the swap ran (from the trigger until the new
// version answers); median_ms, the median request before the swap;
// swap_ms, trigger to the new version; failed, requests not answered OK
// (must be 0). Runs once; the database and its cases come from
// QGX_FULLSCALE_DIR (the environment overrides the build's folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchDaemon.h"
#include "BenchGateway.h"
#include "platform/Sqlite.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClients = 16;
constexpr char kNewVersion[] = "99999999";

using qgx::bench::Get;
using qgx::bench::PostForm;

struct Request {
  Clock::time_point start, end;
  bool ok;
};

// The service on its program folder, with a way to deliver a new database.
class Daemon : public qgx::bench::BenchDaemon {
 public:
  Daemon() : BenchDaemon("qgx_bench_swap", QGX_DIST_DIR) {}
  // The full-size database at kNewVersion, put in place whole as .new.
  void DeliverNewDB() const {
    const fs::path data = Dir() / "Data";
    fs::copy_file(qgx::bench::FullScaleDir() / "address.sqlite", data / "address.sqlite.building");
    qgx::platform::sqlite::Database::Open((data / "address.sqlite.building").string(),
                                          qgx::platform::sqlite::OpenMode::ReadWrite)
        .Exec(std::string("update DBVersion set Version = '") + kNewVersion + "'");
    fs::rename(data / "address.sqlite.building", data / "address.sqlite.new");
  }
};

void SwapUnderLoad(benchmark::State& state) {
  if (!qgx::bench::HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  const std::string body = qgx::bench::FullScaleKemu5Form(100);

  for (auto _ : state) {
    Daemon daemon;
    const std::string version = "status=OK&DBVer=" + std::string(kNewVersion);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Request> requests;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        while (!stop) {
          Request r{Clock::now(), {}, false};
          r.ok = PostForm(daemon.Port(), body).starts_with("status=OK&kemu5_1=");
          r.end = Clock::now();
          std::lock_guard lock(mutex);
          requests.push_back(r);
        }
      });
    }
    std::this_thread::sleep_for(2s);  // the load settles
    daemon.DeliverNewDB();
    const Clock::time_point trigger = Clock::now();
    Get(daemon.Port(), "/internal/update_local_address_db");
    while (PostForm(daemon.Port(), "cmd=query_address_version") != version && Clock::now() < trigger + 120s)
      std::this_thread::sleep_for(5ms);
    const Clock::time_point swapped = Clock::now();
    std::this_thread::sleep_for(2s);
    stop = true;
    for (auto& t : clients) t.join();

    std::vector<double> before;
    double longest = 0;
    int failed = 0;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (const Request& r : requests) {
      failed += r.ok ? 0 : 1;
      if (r.end < trigger) before.push_back(ms(r.end - r.start));
      if (r.start < swapped && r.end > trigger) longest = std::max(longest, ms(r.end - r.start));
    }
    std::sort(before.begin(), before.end());
    state.counters["longest_ms"] = longest;
    state.counters["median_ms"] = before.empty() ? 0 : before[before.size() / 2];
    state.counters["swap_ms"] = ms(swapped - trigger);
    state.counters["failed"] = failed;
    state.counters["requests"] = static_cast<double>(requests.size());
  }
}

BENCHMARK(SwapUnderLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
