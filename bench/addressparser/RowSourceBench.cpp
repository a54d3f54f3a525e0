// The parser's two row sources at full size, through the exports: answers
// from memory (the default) against the statements (QGX_ADDRESS_ROWS =
// "statements"), microseconds per full address (median and 99th
// percentile); and what preparing the full-size database costs with the
// memory source: milliseconds and resident memory.
//
// The addresses are every 20th check case of the converted directory and a
// variant of each (AddressVariants), but for the variants with an unpaired
// surrogate or a leading byte-order mark, which the memory source leaves to
// the statements (SQLite reads such a text its own way). The database and
// cases come from
// QGX_FULLSCALE_DIR (the environment overrides the build's folder); the
// benchmarks are skipped when it holds none.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "LatencyRecord.h"
#include "addressparser/AddressVariants.h"
#include "addressparser/exports/Mapulo.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "support/TempDir.h"

namespace {

namespace ap = qgx::addressparser;

std::string FullScaleDir() {
  const char* dir = std::getenv("QGX_FULLSCALE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : QGX_FULLSCALE_DIR;
}

std::string DatabasePath() { return FullScaleDir() + "/address.sqlite"; }

bool HaveFullScale() {
  return std::filesystem::exists(DatabasePath()) && std::filesystem::exists(FullScaleDir() + "/cases.tsv");
}

// As SqlTextRules' test of the library (which the benchmark, linking the
// library's exports only, cannot call).
bool IsReadAsWritten(std::u16string_view text) {
  if (!text.empty() && (text.front() == u'\uFEFF' || text.front() == u'\uFFFE')) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

const std::vector<std::u16string>& Addresses() {
  static const std::vector<std::u16string> addresses = [] {
    std::vector<std::u16string> out;
    std::mt19937 rng(20);
    std::ifstream in(FullScaleDir() + "/cases.tsv");
    std::string line;
    std::getline(in, line);
    for (long i = 0; std::getline(in, line); ++i) {
      if (i % 20 != 0) continue;
      std::istringstream fields(line);
      std::string lineNo, side, address;
      std::getline(fields, lineNo, '\t');
      std::getline(fields, side, '\t');
      std::getline(fields, address, '\t');
      out.push_back(qgx::platform::Utf8ToUtf16(address));
      std::u16string variant = ap::AddressVariant(out.back(), rng);
      if (IsReadAsWritten(variant)) out.push_back(std::move(variant));
    }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
  }();
  return addresses;
}

// Prepares the full-size database with the row source `rows` names, and the
// parse log in logFolder when one is given.
bool Prepare(benchmark::State& state, const char* rows, const std::string& logFolder = {}) {
  if (!HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return false;
  }
  setenv("QGX_ADDRESS_ROWS", rows, 1);
  const bool prepared =
      Kemu5PrepareW(DatabasePath().c_str(), logFolder.c_str(), logFolder.empty() ? "" : "Address20260101.txt") == 1;
  unsetenv("QGX_ADDRESS_ROWS");
  if (!prepared) state.SkipWithError("prepare failed");
  return prepared;
}

void ParseEach(benchmark::State& state, const char* rows, const std::string& logFolder = {}) {
  if (!Prepare(state, rows, logFolder)) return;
  const auto& addresses = Addresses();
  ap::ParseResult record;
  qgx::bench::TimeEachCall(state, addresses.size(), [&](std::size_t i) {
    benchmark::DoNotOptimize(ParseAddressUTF8(addresses[i].c_str(), &record));
  });
  Kemu5CloseW();
}

void BM_Parse_FullSize_Memory(benchmark::State& state) { ParseEach(state, "memory"); }
void BM_Parse_FullSize_Statements(benchmark::State& state) { ParseEach(state, "statements"); }

// As the gateway prepares the library: with the parse log on, one line
// appended to a file per address.
void BM_Parse_FullSize_Memory_ParseLog(benchmark::State& state) {
  const qgx::test::TempDir dir("qgx_parse_log");
  ParseEach(state, "memory", (dir / "Log") + "/");
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// Bytes the process holds from malloc (small blocks and mapped ones).
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Kemu5PrepareW of the full-size database with the memory source, and
// Kemu5CloseW (not timed). heap_MiB: the heap the prepared library holds
// beyond what the statements' prepare holds; resident_MiB: the growth of the
// process's resident memory over the first prepare (run this benchmark
// first, in a fresh process, for that figure to mean something).
void BM_Prepare_FullSize_Memory(benchmark::State& state) {
  const long residentBefore = ResidentKiB();
  const double heapBefore = HeapInUse();
  if (!Prepare(state, "statements")) return;
  const double statementsHeap = HeapInUse() - heapBefore;
  Kemu5CloseW();
  double memoryHeap = 0;
  long resident = 0;
  for (auto _ : state) {
    const double heap = HeapInUse();
    if (!Prepare(state, "memory")) return;
    state.PauseTiming();
    memoryHeap = HeapInUse() - heap;
    resident = std::max(resident, ResidentKiB() - residentBefore);
    Kemu5CloseW();
    state.ResumeTiming();
  }
  state.counters["heap_MiB"] = MiB(memoryHeap - statementsHeap);
  state.counters["resident_MiB"] = static_cast<double>(resident) / 1024.0;
}

BENCHMARK(BM_Prepare_FullSize_Memory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Parse_FullSize_Memory)->Unit(benchmark::kMicrosecond)->MinTime(3);
BENCHMARK(BM_Parse_FullSize_Statements)->Unit(benchmark::kMicrosecond)->MinTime(20);
BENCHMARK(BM_Parse_FullSize_Memory_ParseLog)->Unit(benchmark::kMicrosecond)->MinTime(3);

}  // namespace
