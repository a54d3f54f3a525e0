// The matching stages answer the same from memory (AddressIndex) as from
// their statements: every parse gives a byte-identical ParseResult through
// both row sources, on the fixture database and on a database of awkward
// values (names that overlap, repeat, are NULL or empty, hold LIKE
// wildcards or ASCII letters of either case, trailing blanks; several
// translations of one name; ranges out of AddressNo order, NULL bounds and
// flags). Tables the index cannot answer for exactly are left to the
// statements.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "addressparser/AddressVariants.h"
#include "addressparser/ComposedAddresses.h"
#include "addressparser/RecordDifference.h"
#include "addressparser/memory/AddressIndex.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/ParseDriver.h"
#include "platform/CodePage.h"
#include "platform/Sqlite.h"
#include "support/FixtureAddressDb.h"
#include "support/TempDir.h"

namespace qgx::addressparser {
namespace {

namespace sq = platform::sqlite;

// One parser answering from memory and one running every statement, on one file.
struct ParserPair {
  AddressParser memory;
  AddressParser statements;

  explicit ParserPair(const std::string& path) {
    memory.SetRowSource(RowSource::Memory);
    statements.SetRowSource(RowSource::Statements);
    const std::u16string file = platform::Utf8ToUtf16(path);
    EXPECT_TRUE(memory.OpenAddressDatabase(file, u"", u""));
    EXPECT_TRUE(statements.OpenAddressDatabase(file, u"", u""));
  }

  std::vector<std::string_view> MemoryTables() const { return memory.Rows()->Index()->Describe().tables; }
};

// Parses each address and its variants through both parsers; reports the
// first few that differ. Returns the number of addresses parsed.
std::size_t ExpectSameRecords(ParserPair& pair, const std::vector<std::u16string>& addresses, int variantsEach,
                              std::mt19937& rng) {
  std::size_t parsed = 0;
  int failures = 0;
  const auto check = [&](const std::u16string& address) {
    ParseResult fromMemory;
    ParseResult fromStatements;
    ParseAddressCore(pair.memory, address, fromMemory);
    ParseAddressCore(pair.statements, address, fromStatements);
    ++parsed;
    const std::string difference = RecordDifference(fromMemory, fromStatements);
    if (!difference.empty() && failures++ < 10) {
      ADD_FAILURE() << platform::Utf16ToUtf8(address) << "\n(memory / statements)\n" << difference;
    }
  };
  for (const std::u16string& address : addresses) {
    check(address);
    for (int v = 0; v < variantsEach; ++v) check(AddressVariant(address, rng));
  }
  return parsed;
}

std::string SchemaSql() {
  std::ifstream in(test::FixtureAddressSqlDir() / "00_schema.sql");
  std::stringstream sql;
  sql << in.rdbuf();
  return sql.str();
}

// A database of awkward values, the same for one seed.
void BuildAwkwardDb(const std::string& path, unsigned seed) {
  std::mt19937 rng(seed);
  const auto pick = [&](std::size_t n) { return variants::Pick(rng, n); };
  sq::Database db = sq::Database::Open(path, sq::OpenMode::ReadWriteCreate);
  db.Exec(SchemaSql());
  sq::Transaction transaction(db);
  db.Exec(
      "INSERT INTO City VALUES (1, '臺北市', '北市', 'N', NULL), (2, '新竹縣', '竹縣', 'Y', NULL),"
      " (3, '高雄市', '高市', NULL, '800'), (4, '竹北市', NULL, 'N', '302'),"
      " (5, 'Ab市', 'ab', 'N', NULL), (6, NULL, NULL, 'N', NULL), (7, '嘉義%', '_義', 'N', NULL);"
      "INSERT INTO TransferChar VALUES ('台', '臺'), ('', 'x'), ('巷巷', '巷');");
  // Districts: names shared by several cities, alternative names that are
  // prefixes of roads, NoFix of every kind.
  const char16_t* areaNames[] = {u"中正區", u"中山區", u"大安區", u"北區", u"東區",
                                 u"竹東鎮", u"鳳山區", u"Ab區",   u"中區"};
  const char16_t* areaAlt[] = {u"中正", u"中山", u"大安", nullptr, u"東", u"竹東", nullptr, u"ab", u"中"};
  const char16_t* noFix[] = {u"N", u"Y", nullptr, u"y"};
  std::vector<std::pair<int, int>> districts;  // (city, district)
  {
    sq::Statement st = db.Prepare("INSERT INTO CityArea VALUES (?, ?, ?, ?, ?, ?, ?)");
    int areaNo = 100;
    for (int city = 1; city <= 5; ++city) {
      for (std::size_t a = 0; a < std::size(areaNames); ++a) {
        if (pick(3) == 0) continue;
        ++areaNo;
        districts.emplace_back(city, areaNo);
        st.Reset();
        st.ClearBindings();
        st.Bind(1, city).Bind(2, areaNo).Bind(3, std::u16string_view(areaNames[a]));
        if (areaAlt[a] != nullptr) st.Bind(4, std::u16string_view(areaAlt[a]));
        const std::string zip = std::to_string(100 + areaNo % 50);
        if (pick(4) != 0) st.Bind(5, zip);
        if (pick(3) != 0) st.Bind(6, zip + std::to_string(pick(90) + 10));
        if (const char16_t* f = noFix[pick(std::size(noFix))]) st.Bind(7, std::u16string_view(f));
        st.Run();
      }
    }
  }
  // Street names from few characters, so that they overlap and repeat.
  const char16_t* parts[] = {u"中", u"山", u"北", u"光", u"明", u"一", u"二",
                             u"十", u"A",  u"a",  u"%",  u"_",  u"新", u"德"};
  const auto name = [&](std::u16string_view suffix) {
    std::u16string n;
    const std::size_t length = 1 + pick(3);
    for (std::size_t i = 0; i < length; ++i) n += parts[pick(std::size(parts))];
    return n + std::u16string(suffix);
  };
  const auto bindCode = [&](sq::Statement& st, int index, int area) {
    const int choice = static_cast<int>(pick(5));
    if (choice == 0) return;  // NULL
    if (choice == 1) {
      st.Bind(index, "");
      return;
    }
    st.Bind(index, std::to_string(100 + area % 50) + (choice == 2 ? "" : std::to_string(pick(90) + 10)));
  };
  std::vector<std::u16string> names;
  struct Street {
    int city, area;
    std::int64_t road, section, lane, alley;  // 0: none
  };
  std::vector<Street> units;
  {
    sq::Statement st = db.Prepare("INSERT INTO Road VALUES (?, ?, ?, ?, ?, ?)");
    std::int64_t roadNo = 1000;
    for (int i = 0; i < 260; ++i) {
      const auto [city, area] = districts[pick(districts.size())];
      std::u16string roadName =
          (!names.empty() && pick(4) == 0) ? names[pick(names.size())] : name(pick(3) == 0 ? u"街" : u"路");
      if (pick(40) == 0) roadName += u" ";
      names.push_back(roadName);
      st.Reset();
      st.ClearBindings();
      st.Bind(1, city).Bind(2, area).Bind(3, ++roadNo);
      if (pick(50) != 0) st.Bind(4, std::u16string_view(pick(60) == 0 ? u"" : roadName));
      bindCode(st, 5, area);
      bindCode(st, 6, area);
      st.Run();
      units.push_back({city, area, roadNo, 0, 0, 0});
    }
  }
  const char16_t* sectionNames[] = {u"一段", u"二段", u"三段", u"十段", u"十一段", u"一段 ", u"南一段", u"%段"};
  {
    sq::Statement st = db.Prepare("INSERT INTO Section VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::int64_t sectionNo = 100000;
    const std::size_t roads = units.size();
    for (int i = 0; i < 300; ++i) {
      const Street road = units[pick(roads)];
      st.Reset();
      st.ClearBindings();
      st.Bind(1, road.city).Bind(2, pick(8) == 0 ? road.area + 1 : road.area).Bind(3, road.road);
      ++sectionNo;
      if (pick(30) != 0) st.Bind(4, sectionNo);
      st.Bind(5, std::u16string_view(sectionNames[pick(std::size(sectionNames))]));
      bindCode(st, 6, road.area);
      bindCode(st, 7, road.area);
      st.Run();
      units.push_back({road.city, road.area, road.road, sectionNo, 0, 0});
    }
  }
  {
    sq::Statement st = db.Prepare("INSERT INTO Lane VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::int64_t laneNo = 400000;
    const std::size_t streets = units.size();
    for (int i = 0; i < 400; ++i) {
      const Street street = units[pick(streets)];
      const int number = 1 + static_cast<int>(pick(30));
      st.Reset();
      st.ClearBindings();
      st.Bind(1, street.city).Bind(2, street.area).Bind(3, street.road);
      if (street.section != 0) st.Bind(4, street.section);
      st.Bind(5, ++laneNo);
      if (pick(2) == 0) {
        st.Bind(6, variants::Chinese(number) + u"巷").Bind(7, number);
      } else {
        st.Bind(6, name(u"巷"));
        if (pick(5) == 0) st.Bind(7, number);
      }
      bindCode(st, 8, street.area);
      bindCode(st, 9, street.area);
      st.Run();
      units.push_back({street.city, street.area, street.road, street.section, laneNo, 0});
    }
  }
  {
    sq::Statement st = db.Prepare("INSERT INTO Alley VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::int64_t alleyNo = 500000;
    std::vector<Street> lanes;
    for (const Street& s : units) {
      if (s.lane != 0) lanes.push_back(s);
    }
    for (int i = 0; i < 200; ++i) {
      const Street lane = lanes[pick(lanes.size())];
      const int number = 1 + static_cast<int>(pick(15));
      st.Reset();
      st.ClearBindings();
      st.Bind(1, lane.city).Bind(2, lane.area).Bind(3, lane.road);
      if (lane.section != 0) st.Bind(4, lane.section);
      st.Bind(5, lane.lane).Bind(6, ++alleyNo);
      if (pick(2) == 0) {
        st.Bind(7, variants::Chinese(number) + u"弄").Bind(8, number);
      } else {
        st.Bind(7, name(u"弄"));
      }
      bindCode(st, 9, lane.area);
      bindCode(st, 10, lane.area);
      st.Run();
      units.push_back({lane.city, lane.area, lane.road, lane.section, lane.lane, alleyNo});
    }
  }
  {
    // Ranges, inserted out of AddressNo order.
    std::vector<std::int64_t> order(2500);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int64_t>(i) + 1;
    std::shuffle(order.begin(), order.end(), rng);
    const int flags[] = {0, 1, 2, 4, 8, 17, 18, 20, 33, 34, 36, 24, 40, 3, -1, 16, 48};
    sq::Statement st = db.Prepare("INSERT INTO AddressNumber VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::int64_t addressNo : order) {
      const Street s = units[pick(units.size())];
      st.Reset();
      st.ClearBindings();
      st.Bind(1, addressNo).Bind(2, s.city).Bind(3, pick(10) == 0 ? 999 : s.area);
      if (s.road != 0) st.Bind(4, s.road);
      if (s.section != 0) st.Bind(5, s.section);
      if (s.lane != 0) st.Bind(6, s.lane);
      if (s.alley != 0) st.Bind(7, s.alley);
      if (pick(30) != 0) st.Bind(8, flags[pick(std::size(flags))]);
      const int low = 1 + static_cast<int>(pick(60));
      if (pick(20) != 0) st.Bind(9, low);
      if (pick(3) == 0) st.Bind(10, static_cast<int>(pick(6)));
      if (pick(20) != 0) st.Bind(11, low + static_cast<int>(pick(40)));
      if (pick(3) == 0) st.Bind(12, static_cast<int>(pick(6)));
      bindCode(st, 13, s.area);
      bindCode(st, 14, s.area);
      st.Run();
    }
  }
  {
    sq::Statement st = db.Prepare("INSERT INTO Village VALUES (?, ?, ?, ?, ?, ?)");
    const char16_t* villages[] = {u"光明里", u"明里", u"中山里", u"大村", u"A里"};
    for (int i = 0; i < 40; ++i) {
      const auto [city, area] = districts[pick(districts.size())];
      st.Reset();
      st.ClearBindings();
      st.Bind(1, city).Bind(2, area).Bind(3, pick(5) == 0 ? std::string("A'1") : std::to_string(i));
      st.Bind(4, std::u16string_view(villages[pick(std::size(villages))]));
      bindCode(st, 5, area);
      bindCode(st, 6, area);
      st.Run();
    }
    sq::Statement neighbor = db.Prepare("INSERT INTO Neighbor VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const int flags[] = {0, 1, 2, 4, 8, 17, 33, 3};
    for (int i = 0; i < 120; ++i) {
      const auto [city, area] = districts[pick(districts.size())];
      neighbor.Reset();
      neighbor.ClearBindings();
      neighbor.Bind(1, city).Bind(2, area).Bind(3, std::to_string(pick(40))).Bind(4, i);
      bindCode(neighbor, 5, area);
      bindCode(neighbor, 6, area);
      neighbor.Bind(7, flags[pick(std::size(flags))]);
      const int low = static_cast<int>(pick(12));
      if (pick(10) != 0) neighbor.Bind(8, low);
      if (pick(10) != 0) neighbor.Bind(9, low + static_cast<int>(pick(10)));
      neighbor.Run();
    }
  }
  {
    // One translation for many names, two for a few, and NULL English names.
    sq::Statement st = db.Prepare("INSERT INTO [Translation] VALUES (?, ?)");
    sq::Statement all = db.Prepare(
        "SELECT CityName FROM City UNION ALL SELECT CityAreaName FROM CityArea UNION ALL "
        "SELECT RoadName FROM Road UNION ALL SELECT SectionName FROM Section UNION ALL "
        "SELECT LaneName FROM Lane UNION ALL SELECT AlleyName FROM Alley");
    std::vector<std::u16string> every;
    while (all.Step()) {
      if (!all.IsNull(0)) every.push_back(all.ColumnText16(0));
    }
    std::sort(every.begin(), every.end());
    every.erase(std::unique(every.begin(), every.end()), every.end());
    for (const std::u16string& n : every) {
      const std::size_t copies = pick(30) == 0 ? 2 : pick(2);
      for (std::size_t k = 0; k < copies; ++k) {
        st.Reset();
        st.ClearBindings();
        st.Bind(1, std::u16string_view(n));
        if (pick(6) != 0) st.Bind(2, "E" + std::to_string(pick(1000)));
        st.Run();
      }
    }
  }
  transaction.Commit();
}

TEST(RowSourceDifferential, FixtureAddressesAndTheirVariants) {
  test::FixtureAddressDb db;
  ParserPair pair(db.DbPath());
  // The fixture qualifies whole: every table is answered from memory.
  const std::vector<std::string_view> tables = pair.MemoryTables();
  for (std::string_view table : {"TransferChar", "DBVersion", "City", "CityArea", "Village", "Neighbor", "Road",
                                 "Section", "Lane", "Alley", "AddressNumber"}) {
    EXPECT_NE(std::find(tables.begin(), tables.end(), table), tables.end()) << table;
  }
  std::mt19937 rng(1201);
  const std::vector<std::u16string> addresses = ComposedAddresses(db.DbPath(), 1500, 1000, rng);
  const std::size_t parsed = ExpectSameRecords(pair, addresses, 3, rng);
  EXPECT_GT(parsed, 6000u);
  // The memory path answered nearly everything itself.
  const AddressRows::Counts& counts = pair.memory.Rows()->Tally();
  EXPECT_GT(counts.fromMemory, 20 * counts.statements);
}

// A parse answered wholly from memory reads nothing from the file: a writer
// holding it (the data update, say) neither blocks nor fails it, and the
// database version of its parse-log line is the one its answers come from.
TEST(RowSourceDifferential, AWriterHoldingTheFileDoesNotStopParsesFromMemory) {
  test::FixtureAddressDb db;
  AddressParser parser;
  parser.SetRowSource(RowSource::Memory);
  ASSERT_TRUE(parser.OpenAddressDatabase(platform::Utf8ToUtf16(db.DbPath()), u"", u""));
  std::mt19937 rng(1215);
  const std::vector<std::u16string> addresses = ComposedAddresses(db.DbPath(), 40, 40, rng);
  std::vector<ParseResult> before(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    ParseAddressCore(parser, addresses[i], before[i]);
  }
  const std::string version = parser.ParsedDatabaseVersion();
  ASSERT_FALSE(version.empty());
  const std::size_t statementsBefore = parser.Rows()->Tally().statements;

  sq::Database writer = sq::Database::Open(db.DbPath(), sq::OpenMode::ReadWrite);
  writer.Exec("BEGIN EXCLUSIVE");
  writer.Exec("UPDATE DBVersion SET Version = 'changed'");
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    ParseResult during;
    ParseAddressCore(parser, addresses[i], during);
    EXPECT_EQ(RecordDifference(during, before[i]), "") << platform::Utf16ToUtf8(addresses[i]);
  }
  EXPECT_EQ(parser.ParsedDatabaseVersion(), version);
  EXPECT_EQ(parser.Rows()->Tally().statements, statementsBefore);
  writer.Exec("ROLLBACK");
}

TEST(RowSourceDifferential, AwkwardValuesOfManySeeds) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    test::TempDir dir("qgx_awkward");
    const std::string path = dir / "address.sqlite";
    BuildAwkwardDb(path, seed);
    ParserPair pair(path);
    std::mt19937 rng(seed);
    ExpectSameRecords(pair, ComposedAddresses(path, 500, 300, rng), 2, rng);
    // Some queries meet names with two translations and run their statements;
    // the others are answered from memory.
    const AddressRows::Counts& counts = pair.memory.Rows()->Tally();
    EXPECT_GT(counts.fromMemory, 2 * counts.statements);
  }
}

// Texts SQLite reads its own way (an unpaired surrogate, a leading
// byte-order mark, which it drops or takes as a sign to swap the bytes) are
// left to the statements (a stage binds the text from Position on, so a mark
// just after a name the parse consumed begins a bound text); the same
// characters elsewhere are plain text.
TEST(RowSourceDifferential, TextsSqliteReadsItsOwnWayAreLeftToTheStatements) {
  struct Case {
    std::u16string address;
    bool byStatements;
  };
  const Case cases[] = {
      {u"\uFEFF臺北市中正區重慶南路一段15巷2弄3號", true},
      {u"\uFFFE臺北市中正區重慶南路一段15巷2弄3號", true},
      {u"臺北市中正區重慶南路一段\xD800"
       u"15巷2弄3號",
       true},
      {u"\xDC00臺北市中正區重慶南路一段15巷2弄3號", true},
      {u"臺北市中正區重慶南\uFEFF路一段15巷2\uFFFE弄3號", false},
      {u"臺北市中正區重慶南路一段\U0002000B15巷2弄3號", false},
  };
  test::FixtureAddressDb db;
  ParserPair pair(db.DbPath());
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.address));
    const std::size_t before = pair.memory.Rows()->Tally().statements;
    std::mt19937 rng(1);
    ExpectSameRecords(pair, {c.address}, 0, rng);
    EXPECT_EQ(pair.memory.Rows()->Tally().statements > before, c.byStatements);
  }
}

// Indexes change the order in which a statement meets a table's rows (the
// plan searches an index, and the rows come in its order); the answers from
// memory follow the plan. An index whose order is not read (descending, on
// an expression) leaves the queries it serves to their statements.
TEST(RowSourceDifferential, IndexedDatabasesGiveTheSameRecords) {
  constexpr const char* kIndexes =
      "CREATE INDEX ix_Road_Area ON Road (CityNo, CityAreaNo);"
      "CREATE INDEX ix_Road_Name ON Road (RoadName);"
      "CREATE INDEX ix_Section_Road ON Section (RoadNo);"
      "CREATE INDEX ix_Lane_Road ON Lane (RoadNo, SectionNo);"
      "CREATE INDEX ix_Lane_Number ON Lane (LaneNumber);"
      "CREATE INDEX ix_Alley_Lane ON Alley (LaneNo DESC);"
      "CREATE INDEX ix_Alley_Name ON Alley (substr(AlleyName, 1, 1));"
      "CREATE INDEX ix_CityArea_City ON CityArea (CityNo);"
      "CREATE INDEX ix_CityArea_No ON CityArea (CityAreaNo);"
      "CREATE INDEX ix_Village_Area ON Village (CityNo, CityAreaNo);"
      "CREATE INDEX ix_Neighbor_Village ON Neighbor (VillageNo);"
      "CREATE INDEX ix_AddressNumber_Road ON AddressNumber (RoadNo);"
      "CREATE INDEX ix_AddressNumber_Lane ON AddressNumber (LaneNo);";
  for (bool analyzed : {false, true}) {
    SCOPED_TRACE(analyzed ? "with statistics" : "without statistics");
    {
      test::FixtureAddressDb db;
      db.Exec(kIndexes);
      if (analyzed) db.Exec("ANALYZE;");
      ParserPair pair(db.DbPath());
      std::mt19937 rng(31);
      ExpectSameRecords(pair, ComposedAddresses(db.DbPath(), 600, 400, rng), 2, rng);
      const AddressRows::Counts& counts = pair.memory.Rows()->Tally();
      EXPECT_GT(counts.fromMemory, 4 * counts.statements);
    }
    test::TempDir dir("qgx_awkward");
    const std::string path = dir / "address.sqlite";
    BuildAwkwardDb(path, 9);
    {
      sq::Database db = sq::Database::Open(path, sq::OpenMode::ReadWrite);
      db.Exec(kIndexes);
      if (analyzed) db.Exec("ANALYZE;");
    }
    ParserPair pair(path);
    std::mt19937 rng(9);
    ExpectSameRecords(pair, ComposedAddresses(path, 500, 300, rng), 2, rng);
  }
}

// Databases the index cannot answer for exactly: the table is left to its
// statements, and the parses still agree.
TEST(RowSourceDifferential, TablesThatDoNotQualifyAreLeftToTheirStatements) {
  struct Case {
    const char* name;
    const char* sql;
    std::vector<std::string_view> leftOut;
  };
  const Case cases[] = {
      {"a district number names two districts",
       "INSERT INTO CityArea (CityNo, CityAreaNo, CityAreaName) VALUES (9, 101, '另區');",
       {"AddressNumber"}},
      {"AddressNo does not order the ranges",
       "INSERT INTO AddressNumber SELECT * FROM AddressNumber LIMIT 1;",
       {"AddressNumber"}},
      {"a name that is no text", "INSERT INTO Section (CityNo, SectionName) VALUES (1, x'E4B880');", {"Section"}},
      {"a key that is no integer", "INSERT INTO Lane (CityNo, LaneNo) VALUES ('一', 1);", {"Lane"}},
      {"names compared without regard to case",
       "ALTER TABLE Alley RENAME TO OldAlley; CREATE TABLE Alley (CityNo INTEGER, CityAreaNo "
       "INTEGER, RoadNo INTEGER, SectionNo INTEGER, LaneNo INTEGER, AlleyNo INTEGER, AlleyName "
       "TEXT COLLATE NOCASE, AlleyNumber INTEGER, ZipCode TEXT, PostCode TEXT); INSERT INTO Alley "
       "SELECT * FROM OldAlley;",
       {"Alley"}},
      {"a Translation column that makes the joins ambiguous",
       "ALTER TABLE [Translation] ADD COLUMN PostCode TEXT;",
       {"City", "CityArea", "Road", "Section", "Lane", "Alley"}},
      {"a table without its columns", "ALTER TABLE Village DROP COLUMN ZipCode;", {"Village"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FixtureAddressDb db;
    db.Exec(c.sql);
    ParserPair pair(db.DbPath());
    const std::vector<std::string_view> tables = pair.MemoryTables();
    for (std::string_view table : c.leftOut) {
      EXPECT_EQ(std::find(tables.begin(), tables.end(), table), tables.end()) << table;
    }
    std::mt19937 rng(7);
    ExpectSameRecords(pair, ComposedAddresses(db.DbPath(), 300, 100, rng), 1, rng);
  }
}

}  // namespace
}  // namespace qgx::addressparser
