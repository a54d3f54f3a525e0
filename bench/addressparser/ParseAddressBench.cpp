// A whole parse through the exports (ParseAddressUTF8) on the fixture
// address database, with and without the parse log.
#include <benchmark/benchmark.h>

#include <array>
#include <stdexcept>
#include <string>

#include "addressparser/exports/Mapulo.h"
#include "addressparser/record/ParseResult.h"
#include "support/FixtureAddressDb.h"

namespace {

// One address per iteration, taken in turn.
constexpr std::array<const char16_t*, 6> kAddresses = {
    u"10047臺北市中正區重慶南路一段122號", u"台北市大安區羅斯福路三段 283 巷 14 弄 5 號 3 樓",
    u"臺中市北屯區崇德路二段46之3號",      u"高雄市苓雅區四維三路2號12樓之1",
    u"新竹縣竹北市光明六路10號",           u"嘉義市東區中山路199號",
};

void ParseAll(benchmark::State& state, bool withLog) {
  qgx::test::FixtureAddressDb db;
  // The run without the log passes an empty folder name; the log file name is passed either way.
  const std::string logFolder = withLog ? db.LogFolder() : std::string();
  // Prepare has to return 1 before any parse. A failure throws instead of skipping the benchmark.
  if (Kemu5PrepareW(db.DbPath().c_str(), logFolder.c_str(), "Address20240102.txt") != 1) {
    throw std::runtime_error("prepare failed");
  }
  qgx::addressparser::ParseResult record;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseAddressUTF8(kAddresses[i], &record));
    // Makes the writes into record count as used, so the parse is not optimized away.
    benchmark::ClobberMemory();
    i = (i + 1) % kAddresses.size();
  }
  // Items per second are parses per second, one address per iteration.
  state.SetItemsProcessed(state.iterations());
  // Closed only after the loop, so every iteration parses against the same prepared database.
  Kemu5CloseW();
}

void BM_ParseAddressUTF8_WithParseLog(benchmark::State& state) { ParseAll(state, true); }
void BM_ParseAddressUTF8_WithoutParseLog(benchmark::State& state) { ParseAll(state, false); }

BENCHMARK(BM_ParseAddressUTF8_WithParseLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAddressUTF8_WithoutParseLog)->Unit(benchmark::kMicrosecond);

}  // namespace
