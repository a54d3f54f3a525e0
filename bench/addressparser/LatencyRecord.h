// LatencyRecord: the time of every timed call of a benchmark, kept as counts
// in buckets (10 ns wide below 1 µs, then 0.5 % wide up to 10 s), so that
// recording a call allocates nothing and touches one counter: a growing list
// of times would reallocate and copy between two calls and leave the next
// one with cold caches.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qgx::bench {

class LatencyRecord {
 public:
  using Clock = std::chrono::steady_clock;

  LatencyRecord() : counts_(kBuckets, 0) {}

  void Add(Clock::duration elapsed) {
    const double ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    ++counts_[Bucket(ns)];
    ++total_;
  }

  // The time within which the share p of the calls ended, in microseconds.
  double PercentileMicros(double p) const {
    if (total_ == 0) return 0;
    const auto wanted = static_cast<std::uint64_t>(p * static_cast<double>(total_ - 1)) + 1;
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      seen += counts_[b];
      if (seen >= wanted) return MiddleNs(b) / 1000.0;
    }
    return MiddleNs(kBuckets - 1) / 1000.0;
  }

  // p50_us and p99_us counters, and the items processed.
  void Report(benchmark::State& state) const {
    state.counters["p50_us"] = PercentileMicros(0.50);
    state.counters["p99_us"] = PercentileMicros(0.99);
    state.SetItemsProcessed(state.iterations());
  }

 private:
  static constexpr std::size_t kLinear = 100;  // 0 to 1 µs in 10 ns
  static constexpr double kStep = 1.005;
  static constexpr std::size_t kBuckets = kLinear + 3300;  // 1.005^3300 µs > 10 s

  static std::size_t Bucket(double ns) {
    if (ns < 1000) return static_cast<std::size_t>(std::max(ns, 0.0) / 10);
    const auto b = kLinear + static_cast<std::size_t>(std::log(ns / 1000) / std::log(kStep));
    return std::min(b, kBuckets - 1);
  }
  static double MiddleNs(std::size_t b) {
    if (b < kLinear) return static_cast<double>(b) * 10 + 5;
    return 1000 * std::pow(kStep, static_cast<double>(b - kLinear) + 0.5);
  }

  std::vector<std::uint64_t> counts_;
  std::uint64_t total_ = 0;
};

// Runs call(i) once per benchmark iteration, i going round 0 .. count - 1,
// times each call, and reports the percentiles. REQUIRES: count > 0.
template <typename Call>
void TimeEachCall(benchmark::State& state, std::size_t count, Call call) {
  LatencyRecord latency;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto start = LatencyRecord::Clock::now();
    call(i);
    latency.Add(LatencyRecord::Clock::now() - start);
    benchmark::ClobberMemory();
    i = (i + 1) % count;
  }
  latency.Report(state);
}

}  // namespace qgx::bench
