// At full scale the matching stages answer the same from memory as from
// their statements: every check case of the converted directory, and a
// variant of each (AddressVariants), gives a byte-identical ParseResult
// through both row sources.
//
// By default every QGX_FULLSCALE_EVERY-th case is parsed (100 unless the
// environment says otherwise); QGX_FULLSCALE_EVERY=1 runs the whole set (a
// few minutes on eight cores: the statements take milliseconds a parse).
// The parses are spread over the machine's cores, each with its own pair of
// parsers. A copy of the database with indexes on its key columns (whose
// plans meet the rows in the indexes' order) is checked the same way on a
// quarter of the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "addressparser/RecordDifference.h"
#include "addressparser/fullscale/FullScaleCases.h"
#include "addressparser/memory/AddressIndex.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/ParseDriver.h"
#include "platform/CodePage.h"
#include "platform/Sqlite.h"
#include "support/TempDir.h"

namespace qgx::addressparser {
namespace {

// Parses every address through both row sources on the database at path.
void ExpectSameRecords(const std::string& path, const std::vector<std::u16string>& addresses, int every) {
  const std::u16string db = platform::Utf8ToUtf16(path);

  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::mutex mutex;
  std::vector<std::string> differences;
  std::atomic<std::size_t> differing{0};
  std::atomic<std::size_t> fromMemory{0};
  std::atomic<std::size_t> statements{0};
  AddressIndex::Summary summary;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      AddressParser memory;
      AddressParser reference;
      memory.SetRowSource(RowSource::Memory);
      reference.SetRowSource(RowSource::Statements);
      if (!memory.OpenAddressDatabase(db, u"", u"") || !reference.OpenAddressDatabase(db, u"", u"")) {
        const std::lock_guard lock(mutex);
        differences.push_back("cannot open " + path);
        ++differing;
        return;
      }
      if (t == 0) summary = memory.Rows()->Index()->Describe();
      for (std::size_t i = t; i < addresses.size(); i += threads) {
        ParseResult a;
        ParseResult b;
        ParseAddressCore(memory, addresses[i], a);
        ParseAddressCore(reference, addresses[i], b);
        const std::string difference = RecordDifference(a, b);
        if (difference.empty()) continue;
        ++differing;
        const std::lock_guard lock(mutex);
        if (differences.size() < 10) {
          differences.push_back(platform::Utf16ToUtf8(addresses[i]) + "\n" + difference);
        }
      }
      fromMemory += memory.Rows()->Tally().fromMemory;
      statements += memory.Rows()->Tally().statements;
    });
  }
  for (std::thread& w : workers) w.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::cout << addresses.size() << " addresses (every " << every << ". case and a variant of "
            << "each) in " << seconds << " s on " << threads << " threads; " << differing
            << " differ\nfrom memory: " << fromMemory << " queries, by statement: " << statements << "\nindex read in "
            << summary.milliseconds << " ms, tables:";
  for (std::string_view table : summary.tables) std::cout << " " << table;
  std::cout << "\n";
  for (const std::string& d : differences) ADD_FAILURE() << "(memory / statements) " << d;
  EXPECT_EQ(differing, 0u);
}

TEST(FullScaleDifferential, CasesAndVariantsGiveTheSameRecordsThroughBothRowSources) {
  const int every = SampleEvery(100);
  const std::vector<std::u16string> addresses = CaseAddresses(FullScaleDir() + "/cases.tsv", every, 12);
  ASSERT_FALSE(addresses.empty()) << "no check cases in " << FullScaleDir();
  ExpectSameRecords(FullScaleDir() + "/address.sqlite", addresses, every);
}

TEST(FullScaleDifferential, AnIndexedCopyGivesTheSameRecordsThroughBothRowSources) {
  const int every = 4 * SampleEvery(100);
  const std::vector<std::u16string> addresses = CaseAddresses(FullScaleDir() + "/cases.tsv", every, 12);
  ASSERT_FALSE(addresses.empty()) << "no check cases in " << FullScaleDir();
  test::TempDir dir("qgx_fullscale_indexed");
  const std::string path = dir / "address.sqlite";
  std::filesystem::copy_file(FullScaleDir() + "/address.sqlite", path);
  platform::sqlite::Database::Open(path, platform::sqlite::OpenMode::ReadWrite)
      .Exec(
          "CREATE INDEX ix_AddressNumber_RoadNo ON AddressNumber(RoadNo);"
          "CREATE INDEX ix_AddressNumber_LaneNo ON AddressNumber(LaneNo);"
          "CREATE INDEX ix_CityArea_CityAreaNo ON CityArea(CityAreaNo);"
          "CREATE INDEX ix_Village_CityNo ON Village(CityNo, CityAreaNo);"
          "CREATE INDEX ix_Road_CityNo ON Road(CityNo, CityAreaNo);"
          "CREATE INDEX ix_Section_RoadNo ON Section(RoadNo);"
          "CREATE INDEX ix_Lane_RoadNo ON Lane(RoadNo);"
          "CREATE INDEX ix_Alley_LaneNo ON Alley(LaneNo);");
  ExpectSameRecords(path, addresses, every);
}

}  // namespace
}  // namespace qgx::addressparser
