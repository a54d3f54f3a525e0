// The address path at 64 clients beside the library alone, in one run, so
// that the share of the library's speed the gateway keeps is measured in
// the same minutes (this machine's load changes from minute to minute).
//
//   BM_LibraryAlone: the measured folder's libMapulo.so in this process on
//     one thread, ParseAddressRetPostCode (the entry behind query_kemu5) of
//     the first 100 check cases in CP950, parse log off: addresses_per_s is
//     the library's single-thread rate.
//   BM_GatewayAt64Clients: that folder's QGX_SERVICE on a temporary program
//     folder with the full-size database; 64 clients on keep-alive
//     connections each send query_kemu5 of the same 100 addresses, one
//     request after the other, for QGX_BENCH_SECONDS (15) after 2 s of
//     warm-up. Counters: addresses_per_s, p50_ms, p99_ms, failed, and
//     share (addresses_per_s over the library's rate measured just before).
//
// QGX_BENCH_DIST names the program folder measured (the build's dist by
// default), so that one binary measures two builds in turn; the database
// and its cases come from QGX_FULLSCALE_DIR.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchDaemon.h"
#include "BenchGateway.h"
#include "addressparser/exports/Mapulo.h"
#include "platform/CodePage.h"
#include "support/LoopbackHttp.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kAddresses = 100;
constexpr int kClients = 64;

fs::path MeasuredDist() {
  const char* dist = std::getenv("QGX_BENCH_DIST");
  return dist != nullptr && *dist != '\0' ? fs::path(dist) : fs::path(QGX_DIST_DIR);
}

int Seconds() {
  const char* seconds = std::getenv("QGX_BENCH_SECONDS");
  return seconds != nullptr && std::atoi(seconds) > 0 ? std::atoi(seconds) : 15;
}

// The library's rate of the last BM_LibraryAlone, for the gateway's share.
double libraryRate = 0;

struct CloseLibrary {
  void operator()(void* handle) const { ::dlclose(handle); }
};

void BM_LibraryAlone(benchmark::State& state) {
  if (!qgx::bench::HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  qgx::test::TempDir dir("qgx_bench_library");
  fs::copy_file(MeasuredDist() / "libMapulo.so", dir.path() / "libMapulo.so");
  const std::unique_ptr<void, CloseLibrary> handle(
      ::dlopen((dir.path() / "libMapulo.so").c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) {
    state.SkipWithError(::dlerror());
    return;
  }
  const auto prepare = reinterpret_cast<decltype(&::Kemu5PrepareW)>(::dlsym(handle.get(), "Kemu5PrepareW"));
  const auto close = reinterpret_cast<decltype(&::Kemu5CloseW)>(::dlsym(handle.get(), "Kemu5CloseW"));
  const auto parse =
      reinterpret_cast<decltype(&::ParseAddressRetPostCode)>(::dlsym(handle.get(), "ParseAddressRetPostCode"));
  std::vector<std::string> ansi;
  for (const auto& c : qgx::bench::FullScaleCases(kAddresses)) ansi.push_back(qgx::platform::Utf8ToAnsi(c.address));
  const std::string db = (qgx::bench::FullScaleDir() / "address.sqlite").string();
  if (prepare(db.c_str(), "", "AddressBench.txt") != 1) {
    state.SkipWithError("prepare failed");
    return;
  }
  char postCode[1024];
  char zipCode[1024];
  const Clock::time_point start = Clock::now();
  for (auto _ : state)
    for (const std::string& address : ansi) benchmark::DoNotOptimize(parse(address.c_str(), postCode, zipCode));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close();
  libraryRate = static_cast<double>(state.iterations()) * kAddresses / seconds;
  state.counters["addresses_per_s"] = libraryRate;
}

// One keep-alive client: the request's bytes, and the reply read by its length.
class Client {
 public:
  Client(int port, std::string request) : port_(port), request_(std::move(request)) {}

  // The reply body of one exchange; "" when the connection failed (it is made again next time).
  std::string Exchange() {
    if (!connection_) connection_ = std::make_unique<qgx::test::LoopbackConnection>(port_);
    if (!connection_->connected() || !connection_->Send(request_)) return Fail();
    std::string got;
    std::size_t headEnd;
    while ((headEnd = got.find("\r\n\r\n")) == std::string::npos)
      if (!Read(got)) return Fail();
    const std::string head = got.substr(0, headEnd);
    const std::size_t at = head.find("Content-Length: ");
    if (at == std::string::npos) return Fail();
    const std::size_t length = std::stoul(head.substr(at + 16));
    while (got.size() < headEnd + 4 + length)
      if (!Read(got)) return Fail();
    return got.substr(headEnd + 4, length);
  }

 private:
  bool Read(std::string& got) {
    char buffer[16384];
    const ssize_t n = ::recv(connection_->fd(), buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  std::string Fail() {
    connection_.reset();
    return {};
  }

  int port_;
  std::string request_;
  std::unique_ptr<qgx::test::LoopbackConnection> connection_;
};

void BM_GatewayAt64Clients(benchmark::State& state) {
  if (!qgx::bench::HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  const std::string body = qgx::bench::FullScaleKemu5Form(kAddresses);
  const std::string request =
      "POST /qgx HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  for (auto _ : state) {
    qgx::bench::BenchDaemon daemon("qgx_bench_load", MeasuredDist());
    const Clock::time_point start = Clock::now() + 2s;
    const Clock::time_point end = start + std::chrono::seconds(Seconds());
    std::mutex mutex;
    std::vector<double> ms;
    std::atomic<long> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&] {
        Client client(daemon.Port(), request);
        std::vector<double> mine;
        for (Clock::time_point sent = Clock::now(); sent < end; sent = Clock::now()) {
          const bool ok = client.Exchange().starts_with("status=OK&kemu5_1=");
          const Clock::time_point got = Clock::now();
          if (sent < start || got > end) continue;
          if (!ok) ++failed;
          mine.push_back(std::chrono::duration<double, std::milli>(got - sent).count());
        }
        std::lock_guard lock(mutex);
        ms.insert(ms.end(), mine.begin(), mine.end());
      });
    for (auto& t : clients) t.join();
    std::sort(ms.begin(), ms.end());
    const double rate = static_cast<double>(ms.size()) * kAddresses / Seconds();
    state.counters["addresses_per_s"] = rate;
    state.counters["p50_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["p99_ms"] = ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["failed"] = static_cast<double>(failed.load());
    if (libraryRate > 0) state.counters["share"] = rate / libraryRate;
  }
}

BENCHMARK(BM_LibraryAlone)->MinTime(3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatewayAt64Clients)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
