// The address path below HTTP on the full-size address database: the
// library alone and the gateway's binding TKemu5Qel_DLL, each with the
// parse log on and off. The addresses are the first 100 check cases of the
// conversion of the postal directory, as bench/gateway/wrk/kemu5_cases.lua
// sends them.
//
//   BM_Library_PerAddress: one ParseAddressRetPostCode (the entry behind
//     query_kemu5) per iteration, the address already in CP950; the rate is
//     the library's single-thread rate that the gateway is measured against.
//   BM_Binding_100Addresses: one client's request as the gateway walks it:
//     GetPostcode of each of the 100 addresses (UTF-8 in, code out).
//
// The database and its cases come from QGX_FULLSCALE_DIR (the environment
// overrides the build's folder); without them the benchmarks are skipped.
// Counters: p50_us and p99_us of the timed calls.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchGateway.h"
#include "LatencyRecord.h"
#include "addressparser/exports/Mapulo.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "platform/CodePage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAddresses = 100;

// A program folder (QGX_APP_DIR) holding the build's library and the
// full-size database, and the 100 addresses.
struct ProgramFolder {
  ProgramFolder() : dir("qgx_bench_binding") {
    ::setenv("QGX_APP_DIR", dir.path().c_str(), 1);
    fs::create_directories(dir.path() / "Data");
    fs::create_directories(dir.path() / "Log");
    fs::copy_file(fs::path(QGX_DIST_DIR) / "libMapulo.so", dir.path() / "libMapulo.so");
    fs::copy_file(qgx::bench::FullScaleDir() / "address.sqlite", dir.path() / "Data/address.sqlite");
    for (const auto& c : qgx::bench::FullScaleCases(kAddresses)) {
      addresses.push_back(c.address);
      ansi.push_back(qgx::platform::Utf8ToAnsi(c.address));
    }
  }

  std::string Db() const { return (dir.path() / "Data/address.sqlite").string(); }
  std::string LogFolder(bool log) const { return log ? (dir.path() / "Log").string() + "/" : ""; }

  qgx::test::TempDir dir;
  std::vector<std::string> addresses;  // UTF-8
  std::vector<std::string> ansi;       // CP950
};

ProgramFolder& Folder() {
  static ProgramFolder folder;
  return folder;
}

struct CloseLibrary {
  void operator()(void* handle) const { ::dlclose(handle); }
};

// The library's entries, bound from the program folder's copy.
struct Library {
  Library() : handle(::dlopen((Folder().dir.path() / "libMapulo.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) throw std::runtime_error(::dlerror());
    prepare = reinterpret_cast<decltype(prepare)>(::dlsym(handle.get(), "Kemu5PrepareW"));
    close = reinterpret_cast<decltype(close)>(::dlsym(handle.get(), "Kemu5CloseW"));
    parse = reinterpret_cast<decltype(parse)>(::dlsym(handle.get(), "ParseAddressRetPostCode"));
  }

  std::unique_ptr<void, CloseLibrary> handle;
  decltype(&::Kemu5PrepareW) prepare = nullptr;
  decltype(&::Kemu5CloseW) close = nullptr;
  decltype(&::ParseAddressRetPostCode) parse = nullptr;
};

void BM_Library_PerAddress(benchmark::State& state) {
  if (!qgx::bench::HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  ProgramFolder& folder = Folder();
  Library library;
  const bool log = state.range(0) != 0;
  if (library.prepare(folder.Db().c_str(), folder.LogFolder(log).c_str(), "AddressBench.txt") != 1) {
    state.SkipWithError("prepare failed");
    return;
  }
  char postCode[1024];
  char zipCode[1024];
  qgx::bench::TimeEachCall(state, folder.ansi.size(), [&](std::size_t i) {
    benchmark::DoNotOptimize(library.parse(folder.ansi[i].c_str(), postCode, zipCode));
  });
  library.close();
}

void BM_Binding_100Addresses(benchmark::State& state) {
  if (!qgx::bench::HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  ProgramFolder& folder = Folder();
  const bool log = state.range(0) != 0;
  qgx::gateway::TKemu5Qel_DLL binding(folder.Db(), folder.LogFolder(log));
  std::size_t found = 0;
  qgx::bench::TimeEachCall(state, 1, [&](std::size_t) {
    for (const std::string& address : folder.addresses) found += !binding.GetPostcode(address).empty();
  });
  state.counters["addresses_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kAddresses, benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Library_PerAddress)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Binding_100Addresses)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
