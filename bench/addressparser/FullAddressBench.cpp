// Microseconds per full address (median and 99th percentile), through the
// exports, on the fixture database and on the full-size database converted
// from the post office's directory; and, at full size, the time each
// matching stage and the house-number range query take per address.
//
// The full-size database and its addresses come from QGX_FULLSCALE_DIR (the
// environment overrides the build's folder); its benchmarks are skipped
// when the folder holds no converted database. The converted database has
// no index, so that most statements scan their whole table; the *_Indexed
// runs use a copy with indexes on the key columns the statements test.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LatencyRecord.h"
#include "addressparser/exports/Mapulo.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/ParseDriver.h"
#include "addressparser/queries/NumberRangeQuery.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"
#include "platform/Sqlite.h"
#include "support/FixtureAddressDb.h"
#include "support/TempDir.h"

namespace {

namespace ap = qgx::addressparser;
using Clock = std::chrono::steady_clock;

// Fixture addresses whose house number decides the code, and a few that end
// at the street or the district.
const std::vector<std::u16string> kFixtureAddresses = {
    u"臺北市中山區八德路二段93號",     u"臺北市中山區八德路二段120號3樓之1",
    u"臺北市八德路二段51號",           u"臺北市中正區八德路一段23號",
    u"臺北市大安區一江街50號",         u"臺北市中山區一江街41巷",
    u"臺北市大安區通化街39巷50弄39號", u"臺北市大安區通化街101巷2號",
    u"台北市大安區通化街140之5號5樓",  u"10047臺北市中正區重慶南路一段122號",
    u"臺中市北屯區崇德路二段46之3號",  u"新竹縣竹北市光明六路10號",
};

std::string FullScaleDir() {
  const char* dir = std::getenv("QGX_FULLSCALE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : QGX_FULLSCALE_DIR;
}

bool HaveFullScale() {
  return std::filesystem::exists(FullScaleDir() + "/address.sqlite") &&
         std::filesystem::exists(FullScaleDir() + "/cases.tsv");
}

// A copy of the full-size database with indexes on the key columns.
const std::string& IndexedFullScaleDb() {
  static qgx::test::TempDir dir("qgx_fullscale_indexed");
  static const std::string path = [] {
    const std::string copy = dir / "address.sqlite";
    std::filesystem::copy_file(FullScaleDir() + "/address.sqlite", copy);
    namespace sq = qgx::platform::sqlite;
    sq::Database db = sq::Database::Open(copy, sq::OpenMode::ReadWrite);
    db.Exec(
        "CREATE INDEX ix_AddressNumber_RoadNo ON AddressNumber(RoadNo);"
        "CREATE INDEX ix_AddressNumber_LaneNo ON AddressNumber(LaneNo);"
        "CREATE INDEX ix_CityArea_CityAreaNo ON CityArea(CityAreaNo);"
        "CREATE INDEX ix_Village_CityNo ON Village(CityNo, CityAreaNo);"
        "CREATE INDEX ix_Road_CityNo ON Road(CityNo, CityAreaNo);"
        "CREATE INDEX ix_Section_RoadNo ON Section(RoadNo);"
        "CREATE INDEX ix_Lane_RoadNo ON Lane(RoadNo);"
        "CREATE INDEX ix_Alley_LaneNo ON Alley(LaneNo);"
        "ANALYZE;");
    return copy;
  }();
  return path;
}

std::string FullScaleDb(bool indexed) { return indexed ? IndexedFullScaleDb() : FullScaleDir() + "/address.sqlite"; }

// Every 50th check address of the converted directory (about 2,000).
const std::vector<std::u16string>& FullScaleAddresses() {
  static const std::vector<std::u16string> addresses = [] {
    std::vector<std::u16string> out;
    std::ifstream in(FullScaleDir() + "/cases.tsv");
    std::string line;
    std::getline(in, line);
    for (long i = 0; std::getline(in, line); ++i) {
      if (i % 50 != 0) continue;
      std::istringstream fields(line);
      std::string lineNo, side, address;
      std::getline(fields, lineNo, '\t');
      std::getline(fields, side, '\t');
      std::getline(fields, address, '\t');
      out.push_back(qgx::platform::Utf8ToUtf16(address));
    }
    return out;
  }();
  return addresses;
}

// One address per iteration through ParseAddressUTF8, each parse timed.
void ParseThroughExports(benchmark::State& state, const std::string& dbPath,
                         const std::vector<std::u16string>& addresses) {
  if (Kemu5PrepareW(dbPath.c_str(), "", "") != 1) {
    state.SkipWithError("prepare failed");
    return;
  }
  ap::ParseResult record;
  qgx::bench::TimeEachCall(state, addresses.size(), [&](std::size_t i) {
    benchmark::DoNotOptimize(ParseAddressUTF8(addresses[i].c_str(), &record));
  });
  Kemu5CloseW();
}

void BM_FullAddress_Fixture(benchmark::State& state) {
  qgx::test::FixtureAddressDb db;
  ParseThroughExports(state, db.DbPath(), kFixtureAddresses);
}

void BM_FullAddress_FullSize(benchmark::State& state, bool indexed) {
  if (!HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  ParseThroughExports(state, FullScaleDb(indexed), FullScaleAddresses());
}

// The real stages, each call timed; the totals per stage name.
class TimedStages final : public ap::MatchingStages {
 public:
  explicit TimedStages(ap::AddressParser& parser) : parser_(parser) {}

  bool MatchCityArea(ap::ParseResult& r) override { return Time("city", &P::MatchCityArea, r); }
  bool MatchVillage(ap::ParseResult& r) override { return Time("village", &P::MatchVillage, r); }
  bool MatchNeighbor(ap::ParseResult& r) override { return Time("neighbor", &P::MatchNeighbor, r); }
  bool MatchRoad(ap::ParseResult& r) override { return Time("road", &P::MatchRoad, r); }
  bool MatchSection(ap::ParseResult& r) override { return Time("section", &P::MatchSection, r); }
  bool MatchLane(ap::ParseResult& r) override { return Time("lane", &P::MatchLane, r); }
  bool MatchAlley(ap::ParseResult& r) override { return Time("alley", &P::MatchAlley, r); }
  bool MatchHouseNumber(ap::ParseResult& r) override { return Time("house", &P::MatchHouseNumber, r); }

  std::map<std::string, double> micros;

 private:
  using P = ap::AddressParser;
  bool Time(const char* name, bool (P::*stage)(ap::ParseResult&), ap::ParseResult& r) {
    const auto start = Clock::now();
    const bool result = (parser_.*stage)(r);
    micros[name] += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return result;
  }
  ap::AddressParser& parser_;
};

void BM_Stages_FullSize(benchmark::State& state, bool indexed) {
  if (!HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  ap::AddressParser parser;
  if (!parser.OpenAddressDatabase(qgx::platform::Utf8ToUtf16(FullScaleDb(indexed)), u"", u"")) {
    state.SkipWithError("open failed");
    return;
  }
  TimedStages stages(parser);
  const auto& addresses = FullScaleAddresses();
  ap::ParseResult record;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ap::ParseAddressCore(parser, stages, addresses[i], record));
    i = (i + 1) % addresses.size();
  }
  for (const auto& [name, total] : stages.micros) {
    state.counters[name + "_us"] = total / static_cast<double>(state.iterations());
  }
  parser.CloseAddressDatabase();
}

// The house-number range query alone (it scans AddressNumber when the
// database has no index on it), for records the street stages left.
void BM_RangeQuery_FullSize(benchmark::State& state, bool indexed) {
  if (!HaveFullScale()) {
    state.SkipWithError("no converted database in QGX_FULLSCALE_DIR");
    return;
  }
  ap::AddressParser parser;
  if (!parser.OpenAddressDatabase(qgx::platform::Utf8ToUtf16(FullScaleDb(indexed)), u"", u"")) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<ap::NumberRangeQuery> queries;
  for (const auto& address : FullScaleAddresses()) {
    ap::ParseResult record;
    ap::ParseAddressCore(parser, address, record);
    if (!ap::IsEmpty(record.RoadNoList) || !ap::IsEmpty(record.LaneNoList)) {
      queries.emplace_back(record);
    }
  }
  if (queries.empty()) {
    state.SkipWithError("no address reached the house-number stage");
    return;
  }
  qgx::bench::TimeEachCall(state, queries.size(), [&](std::size_t i) {
    benchmark::DoNotOptimize(queries[i].Run(*parser.Connection()).size());
  });
  parser.CloseAddressDatabase();
}

BENCHMARK(BM_FullAddress_Fixture)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullAddress_FullSize, Plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullAddress_FullSize, Indexed, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Stages_FullSize, Plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Stages_FullSize, Indexed, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RangeQuery_FullSize, Plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RangeQuery_FullSize, Indexed, true)->Unit(benchmark::kMicrosecond);

}  // namespace
