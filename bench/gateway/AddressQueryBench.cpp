// query_kemu5 with 100 addresses in one request, over HTTP on loopback, as
// a shipping program sends it: a form POST of percent-encoded UTF-8 on a
// fresh connection. The core module runs in this process on a temporary
// program folder with the build's libMapulo.so and the full-size address
// database converted from the postal directory; the addresses are the first
// 100 check cases of that conversion, each request the same. The database
// and its cases come from QGX_FULLSCALE_DIR (the environment overrides the
// build's folder); without them the benchmarks are skipped. Besides the
// mean time, the counters give the median and the 99th percentile of the
// request times (milliseconds). query_base of 100 codes (lookups without a
// parse) shows the cost of the gateway's own path: HTTP, the parameter list,
// one hold of the binding's lock and one library call per item.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchGateway.h"
#include "foundation/requests/URLEncodeUtils.h"

namespace {

namespace fs = std::filesystem;

struct Gateway : qgx::bench::BenchGateway {
  Gateway() : BenchGateway("qgx_bench_address") {
    fs::copy_file(fs::path(QGX_DIST_DIR) / "libMapulo.so", Dir().path() / "libMapulo.so");
    fs::copy_file(qgx::bench::FullScaleDir() / "address.sqlite", Dir().path() / "Data/address.sqlite");
    CreateMainDatabase();
    kemu5Body = "cmd=query_kemu5";
    baseBody = "cmd=query_base";
    int i = 0;
    for (const auto& c : qgx::bench::FullScaleCases(100)) {
      baseBody += "&kemu5_" + std::to_string(++i) + "=" + c.code;
      kemu5Body += "&address_" + std::to_string(i) + "=" + qgx::UrlEncode(c.address);
    }
    Start({{"MaxCountAddrParsing", "100"}});
  }

  std::string kemu5Body, baseBody;
};

Gateway& TheGateway() {
  static Gateway gateway;
  return gateway;
}

// Times each request; reports the median and 99th percentile.
void Requests(benchmark::State& state, const std::string Gateway::*body, const std::string& expect) {
  if (!qgx::bench::HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  Gateway& gateway = TheGateway();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = qgx::bench::PostForm(gateway.Port(), gateway.*body);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!reply.starts_with(expect)) {
      state.SkipWithError(("query failed: " + reply.substr(0, 200)).c_str());
      break;
    }
  }
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.SetItemsProcessed(state.iterations() * 100);
}

void QueryKemu5Of100(benchmark::State& state) { Requests(state, &Gateway::kemu5Body, "status=OK&kemu5_1="); }
void QueryBaseOf100(benchmark::State& state) { Requests(state, &Gateway::baseBody, "status=OK"); }

BENCHMARK(QueryKemu5Of100)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QueryBaseOf100)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
