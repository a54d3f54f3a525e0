// Tracking-number allocation through the gateway's HTTP command path: one
// request per allocation on a fresh connection (as the desktop client sends
// them), single numbers and batches of 100, from one and from eight clients.
// The core module runs in this process on a temporary program folder; every
// allocation commits its own transaction, so the figures include the
// database's sync to disk.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchGateway.h"

namespace {

// The program folder, its main database with one customer and one very
// large range, and the core module listening on a free port.
struct AllocGateway : qgx::bench::BenchGateway {
  AllocGateway() : BenchGateway("qgx_bench_alloc") {
    CreateMainDatabase(
        "insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer) values "
        "(1, 'B1', 'Bench', 'k', 1, 0);"
        "insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
        "waybill_id_current) values ('B1', 'A', 1, 999999999, 1);");
    Start({{"MaxCountWaybillAlloc", "100"}});
  }
};

// Built once.
AllocGateway& TheGateway() {
  static AllocGateway gateway;
  return gateway;
}

void Allocate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int port = TheGateway().Port();
  const std::string target =
      "/qgx?cmd=query_waybill_id_range&customer_id=B1&waybill_type=A&count=" + std::to_string(count);
  for (auto _ : state) {
    const std::string body = qgx::bench::Get(port, target);
    if (!body.starts_with("status=OK")) {
      state.SkipWithError(("allocation failed: " + body).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);  // numbers per second
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(Allocate)->Arg(1)->Arg(100)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
